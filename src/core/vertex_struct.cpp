// The shared vertex and polygon stores.
#include "core/vertex_struct.h"

SrcVertex g_vertexArrayStorage[VERTEX_STORE_SIZE];
TrackPolygon g_polygonStorage[POLYGON_STORE_SIZE];
SrcVertex* g_vertexArrayBase = nullptr;
TrackPolygon* g_polygonArrayBase = nullptr;
int g_vertexIndexRunning = 0;
int g_polygonIndexRunning = 0;
