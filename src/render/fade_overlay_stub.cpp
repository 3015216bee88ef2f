// Stands in for the iris drawing until it is built: fades change their level but draw nothing.
#include "render/fade_overlay.h"

void RenderFadeOverlay() {
}

void RenderIrisQuad(float, float, float, float, float, float, float, float, float) {
}
