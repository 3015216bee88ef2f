// Stand-ins for records and globals that other modules own (track polygons, running store
// counters, texture page roles, the frame counter, the logo model's depth table). Drop at
// merge in favour of the owners' definitions.
#pragma once

#include <cstdint>

#include "track/track_types.h"

#define POLYGON_STORE_SIZE 16384

// Running fill counts of the shared vertex and polygon stores (models, then the track).
extern int g_vertexIndexRunning;
extern int g_polygonIndexRunning;
#include "render/gl/texture.h"
#include "race/race_timing.h"
// Vertex records of the first logo model (188 records of 16 ints), or null.
extern const int32_t* g_lightingDepthTable;

#include "core/vertex_struct.h"

// Foot-shadow ring: 16 slots per racer, four corner records and (x, y, z, life) per slot.
#define FOOT_SHADOW_SLOTS 80
extern SrcVertex g_footShadowVerts[FOOT_SHADOW_SLOTS][4];
extern int32_t g_footShadowCtrl[FOOT_SHADOW_SLOTS][4];
