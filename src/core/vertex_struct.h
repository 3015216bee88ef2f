// SrcVertex: the record of the shared vertex store (character models first, then the track).
#pragma once

#include <cstdint>

struct SrcVertex {
    int32_t screenX, screenY;          // projected position, written per frame
    int32_t colorR, colorG, colorB;    // 13-bit fixed point
    int32_t posX, posY, posZ;          // model or world position
    int32_t spare0, spare1;
    int32_t camX, camY, depth;         // camera space, written per frame
    int32_t normalX, normalY, normalZ; // model normals
};

static_assert(sizeof(SrcVertex) == 64, "SrcVertex is sixteen 32-bit words");

#define VERTEX_STORE_SIZE 32768

// One drawable polygon of the shared polygon store (character models first, then the track).
struct TrackPolygon {
    int32_t uv[4][2];     // 16.16 texel coordinates; UV pair k belongs to vertex k
    uint16_t vertex[4];   // indices into the vertex store
    uint8_t tpage;
    uint8_t pad0;
    int16_t link;         // -1 on load; chained by the track animation
    uint8_t flags;        // bit 0 quad, bit 1 double-sided, bits 2-7 file flag bits 1-6
    uint8_t pad1[3];
};
static_assert(sizeof(TrackPolygon) == 48, "TrackPolygon is 48 bytes");

// The shared vertex and polygon stores: the character models first, then the track.
#define POLYGON_STORE_SIZE 16384
extern SrcVertex g_vertexArrayStorage[VERTEX_STORE_SIZE];
extern TrackPolygon g_polygonStorage[POLYGON_STORE_SIZE];
extern SrcVertex* g_vertexArrayBase;
extern TrackPolygon* g_polygonArrayBase;
// Running fill counts of the two stores.
extern int g_vertexIndexRunning;
extern int g_polygonIndexRunning;

// Each frame starts with the depth of every projected vertex at zero ("not in front of the
// camera"). Projection notes the span it wrote, so the frame start clears only that span
// rather than walking the whole store (and keeping all of its pages in memory).
void VertexStoreNoteProjected(int first, int count);
// Zeroes the depth over the noted span and forgets the span.
void VertexStoreClearDepths();
