// Stand-ins for other modules' render globals and calls; see stubs_hud.h.
#include "stubs_hud.h"

int g_camOrientX = 0, g_camOrientY = 0, g_camOrientZ = 0;
int g_camIntX = 0, g_camIntY = 0, g_camIntZ = 0;
// Entries 0, 4 and 8 are the diagonal under the [row * 3 + column] layout, so at 4096 = 1.0 this
// starts as the identity view; the other entries stay zero.
int g_viewMtx[16] = {4096, 0, 0, 0, 4096, 0, 0, 0, 4096};
// A full screen of 640 by 480 pixels, matching the default clip rectangle and screen centre of the
// race render state.
int g_screenWidthFull = 640;
int g_screenHeightFull = 480;
int g_viewportIndex = 0;
int g_lightingPhaseGlobal = 0;
int g_colorTintEnable = 0;
int g_colorTintR = 0, g_colorTintG = 0, g_colorTintB = 0;

void SubmitCharacterSprite(Player*, int, int) {
}
void RenderItemSprite(Player*, int, int) {
}
void RenderAirWaterEffect(int) {
}
void RenderPlayerItemEffect(Player*, int, int, int) {
}
void RenderNetworkPlayers() {
}
