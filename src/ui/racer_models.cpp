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

// A record is usable only inside the race slots and once g_playerBase exists.
static int ValidRacer(int player) {
    return player >= 0 && player < PLAYER_RACE_SLOTS && g_playerBase;
}

void SetPlayerCharacter(int player, int charId, int animId) {
    if (!ValidRacer(player) || charId < 0 || charId >= CHAR_COUNT)
        return;
    Player* p = &g_playerBase[player];
    // charId and displayCharId both take the character; modelCharId is set to 0.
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
    // Both ids take the new animation before its stream is set for the racer's character and
    // advanced once.
    p->prevAnimId = static_cast<int16_t>(animId);
    SetAnimStream(player, p->charId, animId);
    AdvancePlayerAnimation(player);
}

void StepRacerModel(int player) {
    if (ValidRacer(player))
        AdvancePlayerAnimation(player);
}

void DrawRacerModel(int player, int sx, int sy, int depth, int angle) {
    // A depth under 64 draws nothing.
    if (!ValidRacer(player) || depth < 64)
        return;
    FullScreenView view;
    BeginFullScreenView(&view);
    // Undoes the projection set by BeginFullScreenView (centre 320, 240, scale 512): sx 480 at
    // depth 300 gives x 93; y is flipped because it grows upwards here.
    int x = (sx - 320) * depth / 512;
    int y = (240 - sy) * depth / 512 + RACER_FEET_BELOW;
    // The angle is masked to one turn, 0-4095.
    RenderCharacterOnPodium(x, y, depth, angle & 4095, 0, 0, &g_playerBase[player]);
    EndFullScreenView(&view);
}

void BeginFullScreenView(FullScreenView* v) {
    int* s = v->saved;
    // The nine values are saved in a fixed order that EndFullScreenView restores in the same
    // order; the two must stay in step.
    s[0] = g_clipLeft, s[1] = g_clipTop, s[2] = g_clipRight, s[3] = g_clipBottom;
    s[4] = g_screenCenterX, s[5] = g_screenCenterY;
    s[6] = g_projScaleX, s[7] = g_projScaleXCurrent, s[8] = g_projScaleY;
    // Clip to the whole 640 x 480 screen.
    g_clipLeft = 0;
    g_clipTop = 0;
    g_clipRight = 639;
    g_clipBottom = 479;
    g_screenCenterX = 320;
    g_screenCenterY = 240;
    g_projScaleX = g_projScaleXCurrent = g_projScaleY = 512;
}

void EndFullScreenView(const FullScreenView* v) {
    const int* s = v->saved;
    g_clipLeft = s[0], g_clipTop = s[1], g_clipRight = s[2], g_clipBottom = s[3];
    g_screenCenterX = s[4], g_screenCenterY = s[5];
    g_projScaleX = s[6], g_projScaleXCurrent = s[7], g_projScaleY = s[8];
}
