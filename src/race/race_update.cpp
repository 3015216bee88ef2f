// Race objects and effects: rings, items, shots, effect particles, foot shadows.
#include "race/race_update.h"

#include "core/kelvax_globals.h"
#include "physics/physics_small.h"
#include "physics/player_movement.h"
#include "core/player_struct.h"
#include "race/race_setup.h"
#include "track/track_load.h"
#include "ai/track_surface_ai.h"
#include "physics/vehicle_physics.h"
#include "anim/animation_player.h"
#include "core/collect_effect.h"

static_assert(sizeof(CollectEffect) == 60, "effect record is 60 bytes");

CollectEffect g_collectEffectBuf[COLLECT_EFFECT_COUNT];
int32_t g_bouncePosition, g_bounceVelocity, g_bouncePosition2, g_bounceVelocity2;
int32_t g_effectPosItemBurst[4], g_raceTimerB[4], g_ringCollectPos[4], g_ringRespawnPos[4];
int g_effectSlotCursor, g_particleIdx, g_shotSlotCursor;
int32_t g_ringChaseArray[RING_CHASE_COUNT][8];
int g_ringChaseTarget[RING_CHASE_COUNT];
int64_t g_bounceStateArray[4][3];

void ClearRaceStateArrays() {
    for (int i = 0; i < FOOT_SHADOW_SLOTS; i++)
        g_footShadowCtrl[i][3] = 0;
    for (int i = 0; i < COLLECT_EFFECT_COUNT; i++)
        g_collectEffectBuf[i].lifetime = 0;
}

static Player* RaceRecord(int i) {
    Player* p = g_playerPtrTable ? g_playerPtrTable[i] : nullptr;
    return p ? p : &g_playerBase[i];
}

void Update5PlayerRacePhysics() {
    int countdown = g_introCountdown != 0;
    // In tag the computer racers start moving two seconds before the human.
    if (countdown && !(g_raceSubMode == SUBMODE_TAG && g_introCountdown <= 59))
        return;
    if (g_autoSteerFlag != 0)
        g_autoSteerFlag--;
    if (!countdown) {
        static const int s_pairs[10][2] = {{0, 1}, {0, 2}, {0, 3}, {0, 4}, {1, 2},
                                           {1, 3}, {1, 4}, {2, 3}, {2, 4}, {3, 4}};
        for (int k = 0; k < 10; k++)
            SweepPlayerCollision(RaceRecord(s_pairs[k][0]), RaceRecord(s_pairs[k][1]));
        for (int k = 0; k < 10; k++)
            ResolvePlayerCollision(RaceRecord(s_pairs[k][0]), RaceRecord(s_pairs[k][1]));
    }
    if (g_raceSubMode == SUBMODE_TAG && g_splineWaypoints && g_posDataCount4 > 0) {
        int slot = g_raceOrder[5];
        if (slot >= 0 && slot < PLAYER_RACE_SLOTS) {
            Player* p = RaceRecord(slot);
            p->trackProgress = FindNearestWaypoint(g_splineWaypoints, p->posX >> 12, (-p->posY) >> 12,
                                                   p->posZ >> 12, g_posDataCount4);
        }
    }
    AdjustRubberBandAI();
    for (int i = g_computerDrivesRacer0 ? 0 : 1; i < PLAYER_RACE_SLOTS; i++) {
        Player* p = RaceRecord(i);
        TrackSurfaceAI(p);
        PlayerPhysicsMain(p);
        UpdatePlayerMovement(p);
    }
}
