// Stands in for the sky, panorama and water drawing until it is built: the sky stays black.
#include "render/sky_render.h"

void ComputeParallaxAndPlayfieldState(int, RenderCamera*) {
}

void RenderParallaxStripsD3D(int) {
}

void RenderWaterReflectionD3D(int) {
}
