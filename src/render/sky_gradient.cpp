// Sky gradient page of the panorama.
#include "render/sky_gradient.h"

void GenerateSkyGradientTpage() {
}
