// The ten racer records and their layout checks.
#include "core/player_struct.h"

#include <cstring>

#include "core/kelvax_types.h"
#include "race/race_timing.h"
#include "anim/animation.h"
#include "track/track_load.h"
#include "track/track_types.h"
#include "render/camera.h"
#include "sound/sound.h"
#include "persist/ghost.h"
#include "net/network.h"

// The PLAYER_RECORDS records live in static storage, zeroed at start-up; g_playerBase points at
// them, and PlayerIndex and PlayerAt treat exactly this array as the valid range.
static Player s_playerData[PLAYER_RECORDS];
Player* g_playerBase = s_playerData;

// Identity is by address, not content: a copy of a record or a pointer outside the array yields
// -1, and the scan is linear over PLAYER_RECORDS entries.
int PlayerIndex(const Player* p) {
    if (!p)
        return -1;
    // Only an address at the start of a record matches; a pointer into the middle of one returns
    // -1.
    for (int i = 0; i < PLAYER_RECORDS; i++)
        if (p == &g_playerBase[i])
            return i;
    return -1;
}

// Out-of-range indices, negative ones included, return nullptr, so callers must check before
// dereferencing.
Player* PlayerAt(int i) {
    if (i < 0 || i >= PLAYER_RECORDS)
        return nullptr;
    return &g_playerBase[i];
}

// No sound requested and no animation playing, so the first selection loads a stream.
static void ClearSoundAndAnimation(Player* p) {
    // These two fields hold -1 rather than 0, so they differ from a memset record;
    // ResetPlayerRecord relies on this running after its memset.
    p->prevAnimId = -1;
    p->sfxTrigger = -1;
    // A record outside g_playerBase gets the two fields set but leaves every g_animDataPtrs entry
    // alone.
    int idx = PlayerIndex(p);
    if (idx >= 0)
        g_animDataPtrs[idx] = nullptr;
}

// Unlike InitPlayerSlot, this wipes position, angles, character and AI state as well.
void ResetPlayerRecord(Player* p) {
    if (!p)
        return;
    // Every byte, so a reset record hashes the same whatever it held before.
    memset(p, 0, sizeof(*p));
    // This runs after the memset, so a reset record holds -1 in prevAnimId and sfxTrigger and has
    // no animation pointer.
    ClearSoundAndAnimation(p);
}

// Resets the per-race motion, lap, ability, loop and collision fields but keeps position, angles,
// racePosition, lap times, net and AI fields, so callers place the racer first and save anything
// zeroed here that they still need.
void InitPlayerSlot(Player* p, int charId) {
    if (!p)
        return;
    // An id outside 0 to CHAR_COUNT-1, such as -1 or CHAR_COUNT itself, falls back to CHAR_PEXO
    // instead of being stored.
    if (charId < 0 || charId >= CHAR_COUNT)
        charId = CHAR_PEXO;
    // Velocities and speeds go to zero, so a slot never starts a race moving.
    p->velX = p->velY = p->velZ = 0;
    p->forwardSpeed = p->lateralSpeed = 0;
    p->trackProgress = 0;
    p->progressHighWater = 0;
    // Lap sector and animation phase start afresh too: a record that raced before, or sat
    // out the last race, must not carry them into this one.
    p->lapSector = 0;
    p->walkCycleAccum = 0;
    p->animFrameIdx = 0;
    p->animAdvanced = 0;
    p->ringCount = 0;
    p->animFrameCode = 0;
    p->yOffset = 0;
    p->brakeCounter = 0;
    p->skidDir = 0;
    p->gatePathPos = p->gateTrailLen = p->gatePathEnd = p->gateTrailShown = 0;
    p->abilityTimer = p->abilityRefused = p->abilityState = 0;
    p->itemEffectState = 0;
    p->spinDashState = 0;
    p->invincTimer = 0;
    p->loopIndex = p->loopMode = 0;
    p->loopRow = p->loopLocalX = p->loopLocalZ = 0;
    p->pitchCombo = p->loopVelX = p->loopVelZ = 0;
    p->hitSurfaceIdx = p->hitEdgeIdx = 0;
    p->overSurface = p->prevOverSurface = 0;
    p->surfNormX = p->surfNormY = p->surfNormZ = 0;
    p->yawDelta = 0;
    p->slopeYawDrift = 0;
    p->footShadowSlot = 0;
    p->collisionCount = 0;
    p->renderState = 0;
    p->animId = 0;
    p->renderEnabled = 0;
    // The rest of what a race writes: a record that raced in another slot or mode before
    // (a human, the ghost, a racer left out of a split-screen race) starts as in a fresh game.
    p->dynamicSpeedMode = 0;
    p->collisionResult = 0;
    p->sinkGraceTimer = 0;
    p->lapSector = 0;
    p->itemEffectId = p->itemResponseTimer = 0;
    p->wrongWayTimer = 0;
    p->jumpButtonState = p->jumpCounter = 0;
    p->airTimer = 0;
    p->walkCycleAccum = 0;
    p->wallContact = p->softWallHit = 0;
    p->savedVelocity = 0;
    p->itemHeightMod = p->effectYMod = 0;
    p->rampLaunched = 0;
    p->animFrameIdx = 0;
    p->animAdvanced = 0;

    // The previous position and the ground height come from the current position, which is why
    // callers place the racer before calling.
    p->prevPosX = p->posX;
    p->prevPosY = p->posY;
    p->prevPosZ = p->posZ;
    p->groundHeight = p->posY;
    // moveMode takes the yaw truncated to 16 bits.
    p->moveMode = static_cast<int16_t>(p->angleYaw);
    p->lapsCompleted = 0;
    p->lapCrossFlag = 1;   // the crossing from the grid is not a lap
    p->groundedFlag = 1;
    // Every slot gets RACE_LAP_COUNT as its starting lap count.
    p->lapCountInit = RACE_LAP_COUNT;
    p->charId = static_cast<int16_t>(charId);
    // The displayed character starts equal to the raced one, and both get the clamped id.
    p->displayCharId = static_cast<int16_t>(charId);
    ClearSoundAndAnimation(p);
}

// Field offsets other modules (network field table, renderers) rely on.
static_assert(offsetof(Player, posX) == 0, "Player layout");
static_assert(offsetof(Player, posY) == 4, "Player layout");
static_assert(offsetof(Player, posZ) == 8, "Player layout");
static_assert(offsetof(Player, anglePitch) == 12, "Player layout");
// The three angles follow the position at 12, 16 and 20, four bytes each.
static_assert(offsetof(Player, angleYaw) == 16, "Player layout");
static_assert(offsetof(Player, angleRoll) == 20, "Player layout");
static_assert(offsetof(Player, ringCount) == 24, "Player layout");
static_assert(offsetof(Player, animFrameCode) == 28, "Player layout");
static_assert(offsetof(Player, prevPosX) == 32, "Player layout");
static_assert(offsetof(Player, prevPosY) == 36, "Player layout");
static_assert(offsetof(Player, prevPosZ) == 40, "Player layout");
static_assert(offsetof(Player, velX) == 44, "Player layout");
static_assert(offsetof(Player, velY) == 48, "Player layout");
static_assert(offsetof(Player, velZ) == 52, "Player layout");
static_assert(offsetof(Player, groundHeight) == 56, "Player layout");
// lapCountInit at 60 and dynamicSpeedMode at 62 leave two bytes each.
static_assert(offsetof(Player, lapCountInit) == 60, "Player layout");
static_assert(offsetof(Player, dynamicSpeedMode) == 62, "Player layout");
static_assert(offsetof(Player, collisionResult) == 64, "Player layout");
static_assert(offsetof(Player, sinkGraceTimer) == 68, "Player layout");
static_assert(offsetof(Player, forwardSpeed) == 72, "Player layout");
static_assert(offsetof(Player, lateralSpeed) == 76, "Player layout");
static_assert(offsetof(Player, trackProgress) == 80, "Player layout");
// The three lap times are contiguous four-byte fields from 84 to 96.
static_assert(offsetof(Player, lap1Time) == 84, "Player layout");
static_assert(offsetof(Player, lap2Time) == 88, "Player layout");
static_assert(offsetof(Player, lap3Time) == 92, "Player layout");
// racePosition takes two bytes, matching the int16_t value written into it.
static_assert(offsetof(Player, racePosition) == 96, "Player layout");
static_assert(offsetof(Player, lapsCompleted) == 98, "Player layout");
static_assert(offsetof(Player, lapCrossFlag) == 100, "Player layout");
static_assert(offsetof(Player, lapSector) == 102, "Player layout");
static_assert(offsetof(Player, itemEffectId) == 104, "Player layout");
static_assert(offsetof(Player, itemResponseTimer) == 106, "Player layout");
// progressHighWater at 108 and wrongWayTimer at 112 leave four bytes for the former.
static_assert(offsetof(Player, progressHighWater) == 108, "Player layout");
static_assert(offsetof(Player, wrongWayTimer) == 112, "Player layout");
static_assert(offsetof(Player, yOffset) == 116, "Player layout");
static_assert(offsetof(Player, brakeCounter) == 120, "Player layout");
static_assert(offsetof(Player, skidDir) == 122, "Player layout");
static_assert(offsetof(Player, moveMode) == 124, "Player layout");
static_assert(offsetof(Player, groundedFlag) == 126, "Player layout");
static_assert(offsetof(Player, jumpButtonState) == 128, "Player layout");
static_assert(offsetof(Player, jumpCounter) == 130, "Player layout");
// The three gate fields at 132, 134 and 136 take two bytes each.
static_assert(offsetof(Player, gatePathPos) == 132, "Player layout");
static_assert(offsetof(Player, gateTrailLen) == 134, "Player layout");
static_assert(offsetof(Player, gatePathEnd) == 136, "Player layout");
static_assert(offsetof(Player, abilityTimer) == 138, "Player layout");
static_assert(offsetof(Player, abilityRefused) == 140, "Player layout");
static_assert(offsetof(Player, itemEffectState) == 142, "Player layout");
static_assert(offsetof(Player, spinDashState) == 144, "Player layout");
static_assert(offsetof(Player, invincTimer) == 146, "Player layout");
static_assert(offsetof(Player, loopIndex) == 148, "Player layout");
static_assert(offsetof(Player, airTimer) == 150, "Player layout");
static_assert(offsetof(Player, animId) == 152, "Player layout");
static_assert(offsetof(Player, prevAnimId) == 154, "Player layout");
static_assert(offsetof(Player, walkCycleAccum) == 156, "Player layout");
static_assert(offsetof(Player, loopMode) == 158, "Player layout");
static_assert(offsetof(Player, collisionLayer) == 160, "Player layout");
static_assert(offsetof(Player, hitSurfaceIdx) == 164, "Player layout");
static_assert(offsetof(Player, hitEdgeIdx) == 168, "Player layout");
static_assert(offsetof(Player, overSurface) == 172, "Player layout");
static_assert(offsetof(Player, prevOverSurface) == 174, "Player layout");
static_assert(offsetof(Player, surfNormX) == 176, "Player layout");
static_assert(offsetof(Player, surfNormY) == 178, "Player layout");
static_assert(offsetof(Player, surfNormZ) == 180, "Player layout");
static_assert(offsetof(Player, wallContact) == 182, "Player layout");
// loopRow to loopVelZ are four bytes apart, from 184 to 208.
static_assert(offsetof(Player, loopRow) == 184, "Player layout");
static_assert(offsetof(Player, loopLocalX) == 188, "Player layout");
static_assert(offsetof(Player, loopLocalZ) == 192, "Player layout");
static_assert(offsetof(Player, pitchCombo) == 196, "Player layout");
static_assert(offsetof(Player, loopVelX) == 200, "Player layout");
static_assert(offsetof(Player, loopVelZ) == 204, "Player layout");
static_assert(offsetof(Player, yawDelta) == 208, "Player layout");
static_assert(offsetof(Player, softWallHit) == 210, "Player layout");
static_assert(offsetof(Player, slopeYawDrift) == 212, "Player layout");
static_assert(offsetof(Player, savedVelocity) == 216, "Player layout");
// sfxTrigger, renderEnabled, charId and abilityState share 220 to 228 at two bytes each.
static_assert(offsetof(Player, sfxTrigger) == 220, "Player layout");
static_assert(offsetof(Player, renderEnabled) == 222, "Player layout");
static_assert(offsetof(Player, charId) == 224, "Player layout");
static_assert(offsetof(Player, abilityState) == 226, "Player layout");
// itemHeightMod and effectYMod take four bytes, and rampLaunched and displayCharId two each,
// before animFrameIdx at 240.
static_assert(offsetof(Player, itemHeightMod) == 228, "Player layout");
static_assert(offsetof(Player, effectYMod) == 232, "Player layout");
static_assert(offsetof(Player, rampLaunched) == 236, "Player layout");
static_assert(offsetof(Player, displayCharId) == 238, "Player layout");
// animFrameIdx through renderState run four bytes apart, from 240 to 264.
static_assert(offsetof(Player, animFrameIdx) == 240, "Player layout");
static_assert(offsetof(Player, animAdvanced) == 244, "Player layout");
static_assert(offsetof(Player, footShadowSlot) == 248, "Player layout");
static_assert(offsetof(Player, gateTrailShown) == 252, "Player layout");
static_assert(offsetof(Player, collisionCount) == 256, "Player layout");
static_assert(offsetof(Player, renderState) == 260, "Player layout");
// Net state occupies 264 to 271, and the parameter block that follows runs four bytes per field up
// to targetYaw at 288.
static_assert(offsetof(Player, netActive) == 264, "Player layout");
static_assert(offsetof(Player, netConnected) == 268, "Player layout");
static_assert(offsetof(Player, paramMaxSpeed) == 272, "Player layout");
static_assert(offsetof(Player, paramAccel) == 276, "Player layout");
static_assert(offsetof(Player, paramFriction) == 280, "Player layout");
static_assert(offsetof(Player, paramDrag) == 284, "Player layout");
static_assert(offsetof(Player, targetYaw) == 288, "Player layout");
static_assert(offsetof(Player, lockOnCounter) == 290, "Player layout");
static_assert(offsetof(Player, aiSegmentIdx) == 292, "Player layout");
// waypointIdx to segWaypointCount step four bytes from 296 to 352, where ring starts.
static_assert(offsetof(Player, waypointIdx) == 296, "Player layout");
static_assert(offsetof(Player, aiAccumDist) == 300, "Player layout");
static_assert(offsetof(Player, aiSpeed) == 304, "Player layout");
static_assert(offsetof(Player, aiAccel) == 308, "Player layout");
static_assert(offsetof(Player, respawnX) == 312, "Player layout");
static_assert(offsetof(Player, respawnY) == 316, "Player layout");
static_assert(offsetof(Player, respawnZ) == 320, "Player layout");
static_assert(offsetof(Player, waypointX) == 324, "Player layout");
static_assert(offsetof(Player, waypointY) == 328, "Player layout");
static_assert(offsetof(Player, waypointZ) == 332, "Player layout");
static_assert(offsetof(Player, lapCheckX) == 336, "Player layout");
static_assert(offsetof(Player, lapCheckZ) == 340, "Player layout");
static_assert(offsetof(Player, lapCounter) == 344, "Player layout");
static_assert(offsetof(Player, segWaypointCount) == 348, "Player layout");
// ring spans 352 to 432, the 80 bytes that sizeof(WaypointRing) asserts below; a larger ring
// struct breaks both checks.
static_assert(offsetof(Player, ring) == 352, "Player layout");
static_assert(offsetof(Player, distanceAccum) == 432, "Player layout");
static_assert(offsetof(Player, maxSpeedCap) == 436, "Player layout");
static_assert(offsetof(Player, stallThreshold) == 440, "Player layout");
// From stallThreshold at 440 to aiAirAbilityTimer at 476, every field takes two bytes.
static_assert(offsetof(Player, wallSteerDir) == 442, "Player layout");
static_assert(offsetof(Player, speedField) == 444, "Player layout");
static_assert(offsetof(Player, lastSurfaceRef) == 446, "Player layout");
static_assert(offsetof(Player, speedModifier) == 448, "Player layout");
static_assert(offsetof(Player, aiBrakeAccel) == 450, "Player layout");
static_assert(offsetof(Player, finishState) == 452, "Player layout");
static_assert(offsetof(Player, turnTimer) == 454, "Player layout");
static_assert(offsetof(Player, turnRateLimit) == 456, "Player layout");
static_assert(offsetof(Player, speedCategory) == 458, "Player layout");
static_assert(offsetof(Player, aiSteerCurrent) == 460, "Player layout");
static_assert(offsetof(Player, aiSteerTarget) == 462, "Player layout");
static_assert(offsetof(Player, aiWobbleSin) == 464, "Player layout");
static_assert(offsetof(Player, directionFlip) == 466, "Player layout");
static_assert(offsetof(Player, steerState) == 468, "Player layout");
static_assert(offsetof(Player, laneFactor) == 470, "Player layout");
static_assert(offsetof(Player, wobbleCounter) == 472, "Player layout");
static_assert(offsetof(Player, recoverTimer) == 474, "Player layout");
static_assert(offsetof(Player, aiAirAbilityTimer) == 476, "Player layout");
// physicsFlags and physicsFlags2 are one byte each, at 478 and 479, before wallIgnoreTimer at 480.
static_assert(offsetof(Player, physicsFlags) == 478, "Player layout");
static_assert(offsetof(Player, physicsFlags2) == 479, "Player layout");
static_assert(offsetof(Player, wallIgnoreTimer) == 480, "Player layout");
static_assert(offsetof(Player, modelCharId) == 482, "Player layout");
// charRot spans 484 to 528, the 44 bytes of one RotMatrix3x3 as asserted at the end.
static_assert(offsetof(Player, charRot) == 484, "Player layout");
// boneRot fills the last 108 bytes, from 528 to the 636 total.
static_assert(offsetof(Player, boneRot) == 528, "Player layout");
// A field grown, or one added after boneRot, changes the total and fails the build here.
static_assert(sizeof(Player) == 636, "Player layout");
// head and tail take four bytes each, and stuckTimer to respawnPhase two bytes each, from 8 to 16.
static_assert(offsetof(WaypointRing, head) == 0, "Player layout");
static_assert(offsetof(WaypointRing, tail) == 4, "Player layout");
static_assert(offsetof(WaypointRing, stuckTimer) == 8, "Player layout");
static_assert(offsetof(WaypointRing, respawnSegment) == 10, "Player layout");
static_assert(offsetof(WaypointRing, wallPresence) == 12, "Player layout");
static_assert(offsetof(WaypointRing, respawnPhase) == 14, "Player layout");
// wpBase spans 16 to 48, segId 48 to 64 and wpCount 64 to 80.
static_assert(offsetof(WaypointRing, wpBase) == 16, "Player layout");
static_assert(offsetof(WaypointRing, segId) == 48, "Player layout");
static_assert(offsetof(WaypointRing, wpCount) == 64, "Player layout");
static_assert(sizeof(WaypointRing) == 80, "Player layout");
// Both the ring and the matrix sizes feed the Player offsets above, so changing either shifts
// every field after ring or charRot.
static_assert(sizeof(RotMatrix3x3) == 44, "Player layout");
