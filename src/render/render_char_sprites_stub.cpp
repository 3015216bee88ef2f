// Stands in for the effect sprites and shadows until they are built: none are drawn.
#include "render/render_char_sprites.h"

void AnimateBalloons() {
}

void RenderHiddenSubEntry(int, int, int) {
}

void DrawItemBoxD3D() {
}

void DrawCollectEffectsD3D(CollectEffect*) {
}

void DrawPickupShadows() {
}

void DrawGroundParticlesD3D(int) {
}

void DrawFootShadows() {
}

void DrawSnowParticlesGate(int) {
}

void DrawOtherParticles() {
}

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
