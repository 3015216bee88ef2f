// Sky and panorama state of the level.
#include "render/sky_render.h"

int g_parallaxWidth = 1664, g_parallaxWidthDouble = 3328;
float g_playfieldVertices[4 * 48];
