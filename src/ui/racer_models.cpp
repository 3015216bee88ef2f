// Racers posed on the front-end screens.
#include "ui/racer_models.h"

#include "anim/animation.h"
#include "anim/animation_player.h"
#include "core/kelvax_globals.h"
#include "render/render_scene.h"
#include "core/player_struct.h"
#include "render/render_character_d3d.h"

// Feet below the model's origin, in the units of the placement.
#define RACER_FEET_BELOW 40

static int ValidRacer(int player) {
    return player >= 0 && player < PLAYER_RACE_SLOTS && g_playerBase;
}

void SetPlayerCharacter(int player, int charId, int animId) {
    if (!ValidRacer(player) || charId < 0 || charId >= CHAR_COUNT)
        return;
    Player* p = &g_playerBase[player];
    p->charId = static_cast<int16_t>(charId);
    p->displayCharId = static_cast<int16_t>(charId);
    p->modelCharId = 0;
    SetRacerAnimation(player, animId);
}

void SetRacerAnimation(int player, int animId) {
    if (!ValidRacer(player))
        return;
    Player* p = &g_playerBase[player];
    p->animId = static_cast<int16_t>(animId);
    p->prevAnimId = static_cast<int16_t>(animId);
    SetAnimStream(player, p->charId, animId);
    AdvancePlayerAnimation(player);
}

void StepRacerModel(int player) {
    if (ValidRacer(player))
        AdvancePlayerAnimation(player);
}

void DrawRacerModel(int player, int sx, int sy, int depth, int angle) {
    if (!ValidRacer(player) || depth < 64)
        return;
    // The screens draw on the whole screen whatever the last race's viewports were.
    int saved[9] = {g_clipLeft,    g_clipTop,          g_clipRight,  g_clipBottom, g_screenCenterX,
                    g_screenCenterY, g_projScaleXCurrent, g_projScaleY, g_projScaleX};
    g_clipLeft = 0;
    g_clipTop = 0;
    g_clipRight = 639;
    g_clipBottom = 479;
    g_screenCenterX = 320;
    g_screenCenterY = 240;
    g_projScaleX = g_projScaleXCurrent = 512;
    g_projScaleY = 512;
    int x = (sx - 320) * depth / 512;
    int y = (240 - sy) * depth / 512 + RACER_FEET_BELOW;
    RenderCharacterOnPodium(x, y, depth, angle & 4095, 0, 0, &g_playerBase[player]);
    g_clipLeft = saved[0];
    g_clipTop = saved[1];
    g_clipRight = saved[2];
    g_clipBottom = saved[3];
    g_screenCenterX = saved[4];
    g_screenCenterY = saved[5];
    g_projScaleXCurrent = saved[6];
    g_projScaleY = saved[7];
    g_projScaleX = saved[8];
}
