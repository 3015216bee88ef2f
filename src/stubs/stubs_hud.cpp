// Stand-ins for other modules' render globals and calls; see stubs_hud.h.
#include "stubs/stubs_hud.h"

int g_lightingPhaseGlobal = 0;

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
