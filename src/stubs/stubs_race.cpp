// Stand-ins for other developers' modules; dropped at merge.
#include "stubs/stubs_race.h"

void StopAmbientSounds() {
}

int g_polyCount = 0;
int g_renderEnabled = 1;
int g_renderPass = 0;
int g_visibleObjectCount = 0;
int g_parallaxWidth = 1664, g_parallaxWidthDouble = 3328;

