// Calls and globals of other developers' Parts that the cameras and the race frame use before
// those modules land. Dropped at merge in favour of the owners' definitions.
#pragma once

#include "render/camera.h"
#include "core/collect_effect.h"

#include "physics/ground_collision.h"

#include "level/track_init.h"
// Weather: lightning colour tint (13-bit fixed point per channel).
extern int g_colorTintEnable;
extern int g_colorTintR, g_colorTintG, g_colorTintB;
// Settings: display size level 0-4 and the two-player split (1 side by side).
extern int g_resolutionLevel;
extern int g_splitScreenMode;
// Demo frames that skip the logo.
extern int g_skipThisFrame;
// Sky and ground plane: four corner records (12 floats) per viewport.
extern float g_playfieldVertices[4 * 48];

// Sky, parallax, water and the playfield grid.
void ComputeParallaxAndPlayfieldState(int vpIdx, RenderCamera* cam);
void RenderParallaxStripsD3D(int vpIdx);
void RenderWaterReflectionD3D(int vpIdx);
void RenderPlayfieldGridD3D(float* baseVerts, float* upperVerts, RenderCamera* vpConfig);
#include "render/hud_full.h"
#include "render/render_character_d3d.h"
// Balloons.
void AnimateBalloons();
// Effect sprites and shadows.
void RenderHiddenSubEntry(int x, int h, int z);
void DrawItemBoxD3D();
void DrawCollectEffectsD3D(CollectEffect* buf);
void DrawPickupShadows();
void DrawGroundParticlesD3D(int vpIdx);
void DrawFootShadows();
// Weather particles.
void DrawSnowParticlesGate(int viewport);
void DrawOtherParticles();
// Logo and screen quads.
void RenderEnvMappedModel3D(int xOff, int yOff, int zBase, int rotA, int rotB, int rotC, int modelIdx,
                            int zNearBias);
void RenderIrisQuad(float x0, float y0, float x1, float y1, float x2, float y2, float x3, float y3,
                    float depth);
