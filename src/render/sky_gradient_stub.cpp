// Stands in for the sky gradient page until it is built: the page stays as loaded.
#include "render/sky_gradient.h"

void GenerateSkyGradientTpage() {
}
