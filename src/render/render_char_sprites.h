// Effect sprites and shadows: camera-facing sprites, particles, shadows, footprints, name tags
// and the balloon model.
#pragma once

#include <cstdint>

#include "core/collect_effect.h"

struct Player;

// Texture page of each quadrilateral of the built-in balloon model.
#define BALLOON_POLY_COUNT 34
extern uint8_t g_balloonPolyTpage[BALLOON_POLY_COUNT];

// Race frame, from the scene: effects, item boxes, shadows and particles of the viewport.
void AnimateBalloons();
void RenderHiddenSubEntry(int x, int h, int z);
void DrawItemBoxD3D();
void DrawCollectEffectsD3D(CollectEffect* buf);
void DrawPickupShadows();
void DrawGroundParticlesD3D(int vpIdx);
void DrawFootShadows();
void DrawSnowParticlesGate(int viewport);
void DrawOtherParticles();
// Race frame, from the character renderer: sprites drawn with the racers.
void SubmitCharacterSprite(Player* player, int yOffset, int charId);
void RenderItemSprite(Player* player, int modelId, int itemType);
void RenderAirWaterEffect(int playerIdx);
void RenderPlayerItemEffect(Player* player, int yOffset, int effectState, int modelId);
void RenderNetworkPlayers();
