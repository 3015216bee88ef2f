// Effect sprites and shadows: camera-facing sprites, shadows, footprints, water splashes, the
// warp ribbon, name tags and the balloon model.
#pragma once

#include <cstdint>

#include "core/collect_effect.h"

struct Player;

// Texture page of each quadrilateral of the built-in balloon model.
#define BALLOON_POLY_COUNT 34
#define BALLOON_VERTEX_COUNT 52
extern uint8_t g_balloonPolyTpage[BALLOON_POLY_COUNT];

// Pickup-shadow quads: four world corners (x, y up, z in units) per quad, built by the level
// set-up, and per track a list of (object index, quad index) pairs ended by -1; a pair is drawn
// while the object's flags are not -1.
#define PICKUP_SHADOW_QUADS 10
extern int32_t g_pickupShadowVerts[PICKUP_SHADOW_QUADS][12];
extern int16_t g_pickupShadowList[6][2 * PICKUP_SHADOW_QUADS + 1];
// The two moving objects of the FACTORY whose shadows follow them (-1: none).
extern int g_factoryShadowObjects[2];

// Gate history: 16 entries of 32 words per racer, the racer's position (x, y up, z in units)
// at words 5-7; entry 0 is the newest. Written by the track world while a racer warps.
#define GATE_HISTORY_ENTRIES 16
extern int32_t g_gateHistoryBuf[5][GATE_HISTORY_ENTRIES][32];

// Race frame, from the scene: effects, item boxes, shadows and particles of the viewport.
// AnimateBalloons draws the balloon set in balloon races.
void AnimateBalloons();
void RenderHiddenSubEntry(int x, int h, int z);
void DrawItemBoxD3D();
void DrawCollectEffectsD3D(CollectEffect* buf);
void DrawPickupShadows();
void DrawMovingPickupShadow(int worldX, int worldY, int worldZ, int scale);
// A square of half size `half` on the ground under (x, z), searched from height y (units,
// height up), tilted to the ground's normal (flat where no ground is found): four corners
// x, y, z into quad. The moving pick-up shadows and the level's fixed shadows share it.
void GroundSquareCorners(int worldX, int worldY, int worldZ, int half, int32_t quad[12]);
// Four world corners (x, y up, z in units: 12 ints) of a shadow lying on the ground.
void SubmitGroundShadow(const int32_t* quad);
void DrawGroundParticlesD3D(int vpIdx);
void DrawFootShadows();
// Race frame, from the character renderer: sprites drawn with the racers.
void SubmitCharacterSprite(Player* player, int yOffset, int charId);
void RenderItemSprite(Player* player, int modelId, int itemType);
void RenderAirWaterEffect(int playerIdx);
void RenderPlayerItemEffect(Player* player, int yOffset, int effectState, int effectYMod);
void RenderNetworkPlayers();
// One balloon at a world position (units, y up), turned by the three angles and lit by the
// colour (lightX, lightY, lightZ) = (R, G, B, 0-255). Called per balloon by the balloon set.
void RenderBalloonModelForRace(int posX, int posY, int posZ, int pitchAngle, int yawAngle, int rollAngle,
                               int lightX, int lightY, int lightZ);
// The same model for the results screen, at a camera-space offset (units) in front of the eye.
void RenderBalloonModelForResultsScreen(int xOff, int yOff, int zOff, int pitchAngle, int yawAngle,
                                        int rollAngle, int lightX, int lightY, int lightZ);

// Name tags: glyph id of a name character (letters 0-25, digits 26-35, others -1) and the
// platform icon's column for a platform name and region (224: the "none" icon).
int NameTagGlyph(char ch);
int NameTagPlatformColumn(const char* platform, int region);

// Shared by the sprite draws and the weather particle draws.
// Camera-space (x, y, depth) in units of a point given relative to the eye in units.
void SpriteToCamera(int64_t dx, int64_t dy, int64_t dz, int64_t out[3]);
// Screen rectangle (x0, y0, x1, y1) of a camera-facing quad of half size (hw, hh) units at the
// camera-space point, projected at `depth`; 0 when it lies wholly outside the viewport.
int SpriteScreenRect(const int64_t cam[3], int64_t depth, int hw, int hh, float rect[4]);
// One sprite quad, white with the alpha, texel rectangle (u, v, w, h) through the texel centres.
void SpriteDrawTexels(const float rect[4], float sz, float rhw, uint32_t alpha, int u, int v, int w, int h);
// Fog alpha of the fraction q of the far distance: m to 70 %, 0 beyond 90 %, |(q - 0.9) f| between.
int SpriteFogAlpha(double q, int m, double factor);
// Far distance as a float (88064 without one) and eight times the far clip depth.
float SpriteFar();
int64_t SpriteFarTimes8();
// 1 when the page index is valid and its texture is ready.
int SpritePageReady(int tpage);
