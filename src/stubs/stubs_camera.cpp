// Stand-ins for other developers' Parts called by the cameras and the race frame; dropped at
// merge in favour of the owners' definitions.
#include "stubs/stubs_camera.h"


int g_colorTintEnable = 0;
int g_colorTintR = 0, g_colorTintG = 0, g_colorTintB = 0;
int g_resolutionLevel = 4;
int g_splitScreenMode = 1;
int g_skipThisFrame = 0;
float g_playfieldVertices[4 * 48];

void ComputeParallaxAndPlayfieldState(int, RenderCamera*) {
}
void RenderParallaxStripsD3D(int) {
}
void RenderWaterReflectionD3D(int) {
}
void RenderPlayfieldGridD3D(float*, float*, RenderCamera*) {
}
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
void RenderEnvMappedModel3D(int, int, int, int, int, int, int, int) {
}
void RenderIrisQuad(float, float, float, float, float, float, float, float, float) {
}
