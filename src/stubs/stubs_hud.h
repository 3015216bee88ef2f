// Stand-ins for render globals and calls whose owners (cameras and viewports, weather,
// effect sprites) have not landed yet. Dropped at merge in favour of the owners' modules.
#pragma once

#include <cstdint>

struct Player;

// Current render camera, loaded by SetViewportClipRect: 20.12 eye, unit eye and the
// 12-bit view matrix (entry [row * 3 + column]).
#include "render/camera.h"
#include "render/render_scene.h"
#include "stubs/stubs_camera.h"
// Object depth limit of the track (11008 when not positive).
#include "level/track_init.h"
// Current viewport's width and height, and the two-human split (1 left/right, 0 top/bottom).
// Weather: light direction of the character lighting and the lightning flash tint.
extern int g_lightingPhaseGlobal;

// Effect sprites drawn with the racers.
void SubmitCharacterSprite(Player* player, int yOffset, int charId);
void RenderItemSprite(Player* player, int modelId, int itemType);
void RenderAirWaterEffect(int playerIdx);
void RenderPlayerItemEffect(Player* player, int yOffset, int effectState, int modelId);
void RenderNetworkPlayers();
