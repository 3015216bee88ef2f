// Stand-ins for level globals that level initialisation owns; dropped at merge.
#include "stubs_terrain2.h"

float g_worldBoundsA, g_worldBoundsB, g_worldBoundsC, g_worldBoundsD, g_worldBoundsE;
