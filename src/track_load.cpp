// Track data files and the in-memory track model.
#include "track_load.h"

#include <cstring>

int32_t g_objectStructStorage[OBJECT_STORAGE_WORDS];
SrcVertex g_vertexArrayStorage[VERTEX_STORE_SIZE];
uint8_t g_polygonStorage[POLYGON_STORAGE_BYTES];
int32_t g_ringSpawnStorage[RING_SPAWN_STORAGE_WORDS];
int32_t g_splineWaypointStorage[SPLINE_WAYPOINT_STORAGE_WORDS];

int32_t* g_objectStructArray = nullptr;
SrcVertex* g_vertexArrayBase = nullptr;
uint8_t* g_polygonArrayBase = nullptr;
int32_t* g_ringSpawnArray = nullptr;
int32_t* g_splineWaypoints = nullptr;

// Every storage area except the polygons is zeroed before its base pointer is set. The polygon
// base is only pointed at its area, whose bytes stay as they were. Every base starts null, so code
// reading through the bases needs this to run first.
void InitTrackStorage() {
    memset(g_objectStructStorage, 0, sizeof(g_objectStructStorage));
    g_objectStructArray = g_objectStructStorage;
    memset(g_vertexArrayStorage, 0, sizeof(g_vertexArrayStorage));
    g_vertexArrayBase = g_vertexArrayStorage;
    g_polygonArrayBase = g_polygonStorage;
    memset(g_ringSpawnStorage, 0, sizeof(g_ringSpawnStorage));
    g_ringSpawnArray = g_ringSpawnStorage;
    memset(g_splineWaypointStorage, 0, sizeof(g_splineWaypointStorage));
    g_splineWaypoints = g_splineWaypointStorage;
}
