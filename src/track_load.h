// Track data files and the in-memory track model.
#pragma once

#include <cstdint>

#include "vertex_struct.h"

#define OBJECT_STORAGE_WORDS 69632
#define POLYGON_STORAGE_BYTES 786432
#define RING_SPAWN_STORAGE_WORDS 16384
#define SPLINE_WAYPOINT_STORAGE_WORDS 12288

// The track storage areas, zeroed and reused by every level load, and the bases pointing at them.
extern int32_t g_objectStructStorage[OBJECT_STORAGE_WORDS];
extern SrcVertex g_vertexArrayStorage[VERTEX_STORE_SIZE];
extern uint8_t g_polygonStorage[POLYGON_STORAGE_BYTES];
extern int32_t g_ringSpawnStorage[RING_SPAWN_STORAGE_WORDS];
extern int32_t g_splineWaypointStorage[SPLINE_WAYPOINT_STORAGE_WORDS];

extern int32_t* g_objectStructArray;
extern SrcVertex* g_vertexArrayBase;
extern uint8_t* g_polygonArrayBase;
extern int32_t* g_ringSpawnArray;
extern int32_t* g_splineWaypoints;

// Start-up: zero the storage areas (all but the polygons) and point the bases at them.
void InitTrackStorage();
