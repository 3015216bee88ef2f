// Stand-ins for globals other modules own; see stubs_chars.h.
#include "stubs/stubs_chars.h"

int g_vertexIndexRunning = 0;
int g_polygonIndexRunning = 0;
const int32_t* g_lightingDepthTable = nullptr;
SrcVertex g_footShadowVerts[FOOT_SHADOW_SLOTS][4];
int32_t g_footShadowCtrl[FOOT_SHADOW_SLOTS][4];
