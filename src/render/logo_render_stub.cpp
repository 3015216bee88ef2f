// Stands in for the 3D logo until it is built: no logo is drawn.
#include "render/logo_render.h"

void RenderEnvMappedModel3D(int, int, int, int, int, int, int, int) {
}
