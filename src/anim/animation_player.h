// Animation entry points that take a racer record.
#pragma once

struct Player;

// Race frame: the racer's animation state machine for this tick.
void TickPlayerAnimation(Player* player);
// Advances the racer's animation stream by one frame.
void AdvancePlayerAnimation(int playerIndex);
// Face expression of the racer's model from its render state.
void DispatchFaceUVAnimation(Player* player);
// Vertex lighting of the racer's model.
void UpdateVertexLighting(Player* player);
// Glow animation of the vehicle racers.
void AnimateVehicleGlow(Player* player);
// Foot-shadow quad of a racer; returns 1 when one was built.
int BuildFootShadowQuad(int playerIndex, int mode);

#include <cstdint>

#include "core/vertex_struct.h"

// Foot-shadow ring laid by the animation: 16 slots per racer, four corner records and
// (x, y, z, life) per slot.
#define FOOT_SHADOW_SLOTS 80
extern SrcVertex g_footShadowVerts[FOOT_SHADOW_SLOTS][4];
extern int32_t g_footShadowCtrl[FOOT_SHADOW_SLOTS][4];
