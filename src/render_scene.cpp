// Viewports and the composition of the race frame.
#include "render_scene.h"

void SetScreenDimensions() {
}

void ApplyViewportGeometry() {
}
