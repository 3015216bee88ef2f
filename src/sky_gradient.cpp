// Sky gradient page of the panorama.
#include "sky_gradient.h"

void GenerateSkyGradientTpage() {
}
