// Stand-ins for other developers' modules; dropped at merge.
#include "stubs_race.h"

void StopAmbientSounds() {
}

int g_polyCount = 0;
int g_renderEnabled = 1;
int g_renderPass = 0;
int g_processedObjectCount = 0;
int g_visibleObjectCount = 0;
// The clip edges are inclusive: 0..639 and 0..479 cover a 640 by 480 screen.
int g_clipLeft = 0, g_clipTop = 0, g_clipRight = 639, g_clipBottom = 479;
// Half the screen size: 640 / 2 and 480 / 2.
int g_screenCenterX = 320, g_screenCenterY = 240;
int g_projScaleX = 512, g_projScaleXCurrent = 512, g_projScaleY = 512;
// The double width is kept equal to twice the single one: 1664 * 2 = 3328.
int g_parallaxWidth = 1664, g_parallaxWidthDouble = 3328;

