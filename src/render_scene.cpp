// Viewports and the composition of the race frame.
#include "render_scene.h"

void SetScreenDimensions() {
}

void ApplyViewportGeometry() {
}

int g_objectRenderEnable = 1;

void RenderHUD() {
}
