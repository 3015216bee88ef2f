// The race HUD: screen-aligned rectangles cut from the digit, icon and ring pages, laid
// out on a 640 x 480 grid relative to the current viewport and scaled with it.
#pragma once

#include <cstdint>

struct Player;

// Course map shown in this race (from the option at race set-up).
extern int g_minimapToggle;

// Depth of the HUD rectangles (in front of the scene drawn afterwards).
#define HUD_DEPTH 10.0f

// One textured rectangle: (xPos, yPos, width, height) in layout units of the current
// viewport, (uvX, uvY, uvW, uvH) in texels of page tpage. Nothing unless the page is ready.
void DrawTexturedQuad(int xPos, int yPos, float depth, int width, int height, int tpage, int uvX,
                      int uvY, int uvW, int uvH, uint32_t color);
// The HUD of racer vpIndex in the current viewport (RenderHUD calls it per viewport).
void DrawTimerAndStatus(int vpIndex);
// Total time mm:ss:hh in the large digits (display mode 1); times beyond 99:59.99 show that.
void DrawTimer(int xPos, int yPos, float depth, int timeInFrames, int displayMode);
// One lap time word in the small digits (second colour when the flag byte is set).
void DrawLapTime(int xPos, int yPos, int lapTimeValue);
// Wrong-way detection and sign.
void DrawReverseIndicator(Player* player);
// Course map with every racer's face.
void DrawMinimapWidget(Player* vpPlayer);
