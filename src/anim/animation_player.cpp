// The animation entry points that take a racer record: they copy the racer's fields into
// the animation module's own record, run it, and copy the results back.
#include "anim/animation_player.h"

#include "core/player_struct.h"

#include "anim/animation.h"
#include "anim/model_load.h"
#include "render/gl/texture.h"
#include "core/char_stats.h"
#include "core/kelvax_globals.h"
#include "core/vertex_struct.h"

// Each racer 0-4 owns sixteen consecutive slots here (slot = playerIndex * 16 + k), so the five
// racers fill all FOOT_SHADOW_SLOTS.
SrcVertex g_footShadowVerts[FOOT_SHADOW_SLOTS][4];
int32_t g_footShadowCtrl[FOOT_SHADOW_SLOTS][4];

// Finds the record's index by pointer difference from g_playerBase. It gives -1 for a null record,
// a null base, or a pointer before the base or past the first ANIM_RACER_SLOTS records.
static int PlayerIndexOf(const Player* p) {
    if (!p || !g_playerBase)
        return -1;
    long idx = (long)(p - g_playerBase);
    return idx >= 0 && idx < ANIM_RACER_SLOTS ? (int)idx : -1;
}

// Copies every field the state machine reads. topSpeed is column 0 of g_charStatsTable, and it is
// 0 when charId is outside 0-9 so the table is never indexed out of range.
static void ToAnim(const Player* p, AnimRacer* r) {
    r->charId = p->charId;
    r->animId = p->animId;
    r->prevAnimId = p->prevAnimId;
    r->walkCycleAccum = p->walkCycleAccum;
    r->animFrameCode = p->animFrameCode;
    r->animFrameIdx = p->animFrameIdx;
    r->animAdvanced = p->animAdvanced;
    r->sfxTrigger = p->sfxTrigger;
    r->forwardSpeed = p->forwardSpeed;
    r->lateralSpeed = p->lateralSpeed;
    r->velY = p->velY;
    r->skidDir = p->skidDir;
    r->brakeCounter = p->brakeCounter;
    r->spinDashState = p->spinDashState;
    r->abilityState = p->abilityState;
    r->gatePathPos = p->gatePathPos;
    r->groundedFlag = p->groundedFlag;
    r->yOffset = p->yOffset;
    r->dynamicSpeedMode = p->dynamicSpeedMode;
    r->racePosition = p->racePosition;
    r->finishState = p->finishState;
    r->topSpeed = (p->charId >= 0 && p->charId < 10) ? g_charStatsTable[p->charId][0] : 0;
}

// Writes back only the fields the state machine changes. animId, prevAnimId, walkCycleAccum and
// sfxTrigger pass through int16_t on the way, so only their 16-bit values survive.
static void FromAnim(const AnimRacer& r, Player* p) {
    p->animId = (int16_t)r.animId;
    p->prevAnimId = (int16_t)r.prevAnimId;
    p->walkCycleAccum = (int16_t)r.walkCycleAccum;
    p->animFrameCode = r.animFrameCode;
    p->animFrameIdx = r.animFrameIdx;
    p->animAdvanced = r.animAdvanced;
    p->sfxTrigger = (int16_t)r.sfxTrigger;
}

void TickPlayerAnimation(Player* player) {
    int idx = PlayerIndexOf(player);
    // Only records 0-4 are ticked, the range TickAnimState handles; any other record is left
    // untouched.
    if (idx < 0 || idx >= 5)
        return;
    AnimRacer r;
    ToAnim(player, &r);
    TickAnimState(idx, &r);
    FromAnim(r, player);
}

void AdvancePlayerAnimation(int playerIndex) {
    // Unlike the race tick, any of the ten slots is accepted here.
    if (playerIndex < 0 || playerIndex >= ANIM_RACER_SLOTS || !g_playerBase)
        return;
    Player* p = &g_playerBase[playerIndex];
    AnimRacer r;
    ToAnim(p, &r);
    AdvanceAnimStream(playerIndex, &r);
    FromAnim(r, p);
}

void DispatchFaceUVAnimation(Player* player) {
    if (!player)
        return;
    // The expression is byte 2 of renderState; for example, renderState 0x00030000 gives
    // expression 3.
    ApplyFaceExpression(player->charId, (player->renderState >> 16) & 0xFF, g_tpageCharacters,
                        g_tpagePlayfield1);
}

void UpdateVertexLighting(Player* player) {
    if (player)
        UpdateVertexLightingYaw(player->displayCharId, player->angleYaw);
}

void AnimateVehicleGlow(Player* player) {
    if (player)
        AnimateVehicleGlowChar(player->displayCharId, g_totalFrames);
}

// Returns the index of the slot it filled, or 0 when the racer index is outside 0-4 or there is no
// racer base.
int BuildFootShadowQuad(int playerIndex, int mode) {
    if (playerIndex < 0 || playerIndex >= 5 || !g_playerBase)
        return 0;
    Player* p = &g_playerBase[playerIndex];
    FootShadowInput in;
    in.charId = p->charId;
    in.posX = p->posX;
    in.posY = p->posY;
    in.posZ = p->posZ;
    in.groundHeight = p->groundHeight;
    in.angleYaw = p->angleYaw;
    in.pitchCombo = p->pitchCombo;
    // On a loop the physics keeps the loop cell's normal in the surface normal.
    in.normX = p->surfNormX;
    in.normY = p->surfNormY;
    in.normZ = p->surfNormZ;
    // footShadowSlot acts as a ring cursor. Its low four bits pick the slot, and it then steps by
    // one and wraps, so the seventeenth shadow overwrites the first. Example: racer 2 with cursor
    // 15 fills slot 47 and leaves the cursor at 0.
    int k = p->footShadowSlot & 15;
    int slot = playerIndex * 16 + k;
    BuildFootShadowCorners(&in, mode, g_footShadowVerts[slot], g_footShadowCtrl[slot]);
    p->footShadowSlot = (k + 1) & 15;
    return slot;
}
