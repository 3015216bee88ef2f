// Stand-ins for render globals and calls whose owners (cameras and viewports, weather,
// effect sprites) have not landed yet. Dropped at merge in favour of the owners' modules.
#pragma once

#include <cstdint>

struct Player;

// Current render camera, loaded by SetViewportClipRect: 20.12 eye, unit eye and the
// 12-bit view matrix (entry [row * 3 + column]).
extern int g_camOrientX, g_camOrientY, g_camOrientZ;
extern int g_camIntX, g_camIntY, g_camIntZ;
extern int g_viewMtx[16];
// Object depth limit of the track (11008 when not positive).
#include "track_init.h"
// Current viewport's width and height, and the two-human split (1 left/right, 0 top/bottom).
extern int g_screenWidthFull;
extern int g_screenHeightFull;
extern int g_viewportIndex;
// Weather: light direction of the character lighting and the lightning flash tint.
extern int g_lightingPhaseGlobal;
extern int g_colorTintEnable;
extern int g_colorTintR, g_colorTintG, g_colorTintB;

// Effect sprites drawn with the racers.
void SubmitCharacterSprite(Player* player, int yOffset, int charId);
void RenderItemSprite(Player* player, int modelId, int itemType);
void RenderAirWaterEffect(int playerIdx);
void RenderPlayerItemEffect(Player* player, int yOffset, int effectState, int modelId);
void RenderNetworkPlayers();
