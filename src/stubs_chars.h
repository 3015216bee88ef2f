// Stand-ins for records and globals that other modules own (track polygons, running store
// counters, texture page roles, the frame counter, the logo model's depth table). Drop at
// merge in favour of the owners' definitions.
#pragma once

#include <cstdint>

// The polygon record of the shared polygon store (48 bytes, the track model's layout).
struct TrackPolygon {
    int32_t uv[4][2];      // 16.16 texel coordinates per vertex slot (u, v)
    uint16_t vertex[4];    // indices into the shared vertex store
    uint8_t tpage;
    uint8_t pad0;
    int16_t link;          // -1 on load
    uint8_t flags;         // bit 0 quad, bit 1 double-sided, bit 2 never culled
    uint8_t pad1[3];
};
static_assert(sizeof(TrackPolygon) == 48, "TrackPolygon is 48 bytes");

#define POLYGON_STORE_SIZE 16384

// Running fill counts of the shared vertex and polygon stores (models, then the track).
extern int g_vertexIndexRunning;
extern int g_polygonIndexRunning;
// Texture page of the second character page (PLAYER01).
extern int g_tpagePlayfield1;
// Frame counter of the race loop.
extern int g_totalFrames;
// Vertex records of the first logo model (188 records of 16 ints), or null.
extern const int32_t* g_lightingDepthTable;

#include "vertex_struct.h"

// Foot-shadow ring: 16 slots per racer, four corner records and (x, y, z, life) per slot.
#define FOOT_SHADOW_SLOTS 80
extern SrcVertex g_footShadowVerts[FOOT_SHADOW_SLOTS][4];
extern int32_t g_footShadowCtrl[FOOT_SHADOW_SLOTS][4];
