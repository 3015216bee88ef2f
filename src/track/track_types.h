// Records of the in-memory track model and of the computer racers' route.
#pragma once

#include "core/vertex_struct.h"

#include <cstdint>


#define POLYFLAG_QUAD 0x01
#define POLYFLAG_DOUBLE_SIDED 0x02
#define POLYFLAG_NO_CULL 0x04

#define OBJKIND_OBJECT 0
#define OBJKIND_SCENERY 1
#define OBJKIND_ANIMATED 2

// One object or scenery piece; the loader sets the fields up to vertexCount.
struct TrackObject {
    int32_t position[3];
    int32_t pivot[3];
    int16_t rotation[3];   // three 12-bit angles (scenery)
    int16_t flags;         // -1 collected or disabled, else bounding radius in units
    int16_t kind;          // OBJKIND_*
    int16_t firstPolygon, polygonCount;
    int16_t firstRing, ringCount;
    int16_t firstVertex, vertexCount;
    int16_t anim[11];      // owned by the track animation
};
static_assert(sizeof(TrackObject) == 68, "TrackObject is seventeen 32-bit words");

#define MAX_TRACK_POLYGONS POLYGON_STORE_SIZE
#define MAX_TRACK_OBJECTS 4096
#define MAX_RING_POSITIONS 1024

// AI route records (host order after loading).
struct AiWaypoint {
    int16_t x1, z1, x2, z2;   // line across the track; z stored negated
    int16_t y;
    int16_t branch;           // |branch| - 1 = segment a branch leads to, 0 none
    int16_t linkSegment;      // |link| - 1 = segment the course continues in, 0 none
    int16_t linkWaypoint;     // low byte: waypoint entered there; high byte: waypoint flags
};
static_assert(sizeof(AiWaypoint) == 16, "AiWaypoint is eight words");

struct AiSegment {
    int32_t count;
    int32_t first;
};

#define AI_WAYPOINT_COUNT 1024
#define AI_SEGMENT_COUNT 64
#define AI_SURFACE_HINTS 3584
#define AI_GROUND_HINTS 1024
#define AI_RAMP_BYTES_MAX 800
#define AI_IMAGE_BYTES 131072

// The AI image: the file's parts in host order at their file offsets.
struct AiImage {
    AiWaypoint waypoints[AI_WAYPOINT_COUNT];   // offset 0
    AiSegment segments[AI_SEGMENT_COUNT];      // offset 16384
    uint8_t surfaceHints[AI_SURFACE_HINTS];    // offset 16896
    uint8_t groundHints[AI_GROUND_HINTS];      // offset 20480
    uint8_t rampSpeeds[AI_RAMP_BYTES_MAX];     // offset 21504
    uint8_t unused[AI_IMAGE_BYTES - 21504 - AI_RAMP_BYTES_MAX];
};
static_assert(sizeof(AiImage) == AI_IMAGE_BYTES, "AI image size");

#define AI_OFS_SEGMENTS 16384
#define AI_OFS_SURFACE 16896
#define AI_OFS_GROUND 20480
#define AI_OFS_RAMP 21504

// Bytes of the last AI part (ramp speeds) per track id 1-5.
inline int AiRampBytes(int trackId) {
    return trackId == 1 ? 800 : trackId == 5 ? 160 : 640;
}
