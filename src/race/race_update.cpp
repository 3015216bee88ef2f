// Race objects and effects: rings, items, shots, effect particles, foot shadows.
#include "race/race_update.h"

#include <cstring>

#include "ai/track_surface_ai.h"
#include "anim/animation.h"
#include "anim/animation_player.h"
#include "anim/model_load.h"
#include "core/collect_effect.h"
#include "core/kelvax_globals.h"
#include "core/player_struct.h"
#include "core/util.h"
#include "persist/save.h"
#include "physics/physics_small.h"
#include "physics/player_movement.h"
#include "physics/vehicle_physics.h"
#include "race/race_setup.h"
#include "render/gl/texture.h"
#include "track/track_load.h"
#include "track/track_types.h"

// CollectEffect must stay exactly 60 bytes; adding, removing or resizing a field stops the build
// here.
static_assert(sizeof(CollectEffect) == 60, "effect record is 60 bytes");

// Effect records. NextEffect lets ordinary spawns use records 0-59 and leaves 60-63 to the four
// shots. A record is live while its lifetime is above zero.
CollectEffect g_collectEffectBuf[COLLECT_EFFECT_COUNT];
// g_bouncePosition and g_bounceVelocity hold the single water-running bob that
// UpdatePlayerAnimation steps and reads for every racer in that state.
int32_t g_bouncePosition, g_bounceVelocity, g_bouncePosition2, g_bounceVelocity2;
// Pending burst requests, each an x, y, z in 1/256 world units. An x of 0 means nothing is
// pending, and SpawnBursts zeroes x once it has drawn the request.
int32_t g_effectPosItemBurst[4], g_raceTimerB[4], g_ringCollectPos[4], g_ringRespawnPos[4];
// g_effectSlotCursor is the next record NextEffect hands out. g_particleIdx is the next ring-chase
// entry UpdateRaceObjects fills, wrapping round. All three are zeroed at race start.
int g_effectSlotCursor, g_particleIdx, g_shotSlotCursor;
// Ring-chase entry: [0..2] position and [3..5] velocity in 1/256 units, [6] ticks left (0 means
// free), [7] a flag that, when not negative, ends the chase once the magnet runs down.
int32_t g_ringChaseArray[RING_CHASE_COUNT][8];
// Racer number each chase entry flies to, checked through RacerNumbered before use.
int g_ringChaseTarget[RING_CHASE_COUNT];
// Shot slot: [0] ticks left (0 means inactive), [1] target racer number, [2] index of the effect
// record that carries the shot's position and velocity.
int64_t g_bounceStateArray[4][3];

// Item ids by race position (rows) and random byte / 13 (columns).
const uint8_t g_itemAnimTable[ITEM_TABLE_ROWS * ITEM_TABLE_COLUMNS] = {
    2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 3, 3, 3, 3, 3, 3, 4, 5, 5, 6,
    1, 1, 2, 2, 2, 2, 2, 2, 2, 2, 3, 3, 3, 3, 4, 4, 5, 5, 6, 6,
    1, 1, 1, 1, 2, 2, 2, 2, 2, 2, 3, 3, 3, 3, 4, 4, 5, 5, 6, 6,
    1, 1, 1, 1, 1, 1, 1, 1, 2, 3, 3, 4, 4, 4, 4, 4, 6, 6, 6, 6,
    1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 4, 4, 4, 4, 4, 4, 6, 6, 6, 6,
};

namespace {

#define SHOT_SLOT_COUNT 4
#define SHOT_EFFECT_FIRST 60
#define SPAWNER_LAST_RECORD 59
#define STARTLED_FACE 0x30001
// Written into itemHeightMod and effectYMod at the start of every UpdatePlayerAnimation call, and
// kept unless an icon or an effect offset replaces it that frame.
#define NO_ICON 0x0FFFFFFF
#define SFX_RING 29
// Ticks a collected ring stays hidden before it comes back with a respawn burst.
#define RING_HIDE_TICKS 90
// Longest a magnet-pulled ring may fly before its chase entry is dropped.
#define MAGNET_RING_TICKS 300
// itemResponseTimer value on which the item is rolled. The timer then counts down from here, and
// the icon shows while it is between 46 and this value.
#define ITEM_TOUCHED 90

// The columns in which the spawned effect kinds differ.
struct EffectKind {
    // FillEffect copies these fields into the record. frameTicks seeds both the frame length
    // (animFrameW) and its countdown (animFrameH), and size becomes billboardSize.
    int32_t accelY;
    int16_t halfW, lifetime;
    int32_t animEnd;
    int16_t frameTicks, size;
    uint8_t uvX, uvY;
};

// Fields in struct order: accelY, halfW, lifetime, animEnd, frameTicks, size, uvX, uvY. For
// example, a bubble lives 31 ticks and holds each frame for 28 ticks.
const EffectKind kShotTrail = {-32, 16, 10, 64, 3, 32, 0, 80};
const EffectKind kBubble = {0, 16, 31, 64, 28, 12, 0, 208};
const EffectKind kSparkle = {-32, 32, 10, 64, 3, 9, 0, 96};
const EffectKind kSplash = {128, 0, 17, 96, 3, 8, 0, 224};
const EffectKind kGuide = {0, 32, 10, 64, 3, 24, 64, 96};

// Uses the per-slot pointer table when it exists and has an entry for the slot, otherwise the
// slot's own record in g_playerBase.
Player* RaceRecord(int i) {
    Player* p = g_playerPtrTable ? g_playerPtrTable[i] : nullptr;
    return p ? p : &g_playerBase[i];
}

// The racer of a stored racer number, or null when the number names no racer of a race.
Player* RacerNumbered(int64_t i) {
    return g_playerBase && i >= 0 && i < PLAYER_RACE_SLOTS ? &g_playerBase[i] : nullptr;
}

// g_numPlayers clamped to 0..PLAYER_RACE_SLOTS, so that loops indexing g_playerBase by it stay
// inside the slots.
int RacersBelowNumPlayers() {
    return g_numPlayers < 0 ? 0 : g_numPlayers > PLAYER_RACE_SLOTS ? PLAYER_RACE_SLOTS : g_numPlayers;
}

int IsOrdinaryTimeAttack() {
    return g_raceType == RACE_TIMEATTACK && g_raceSubMode <= SUBMODE_REVERSE;
}

// Fills the record at the slot cursor. The spawners keep to records 0-59 so that the four
// shots (60-63) are never overwritten; only the time-attack guide, which has no shots beside
// it, uses all 64.
CollectEffect* NextEffect(int wholeBuffer) {
    // The cursor wraps at the last allowed record, and a cursor outside the range restarts at 0.
    // Example: spawner mode with the cursor at 59 returns record 59 and sets the cursor to 0. The
    // oldest record is reused whether or not it is still live.
    int last = wholeBuffer ? COLLECT_EFFECT_COUNT - 1 : SPAWNER_LAST_RECORD;
    if (g_effectSlotCursor < 0 || g_effectSlotCursor > last)
        g_effectSlotCursor = 0;
    CollectEffect* e = &g_collectEffectBuf[g_effectSlotCursor];
    g_effectSlotCursor = g_effectSlotCursor >= last ? 0 : g_effectSlotCursor + 1;
    return e;
}

// Positions are clamped into 32 bits, and the animation starts at frame 0 with a full frame
// countdown. spriteId and type are not touched here; SpawnEffect sets them.
void FillEffect(CollectEffect* e, const EffectKind& k, int tpage, int64_t x, int64_t y, int64_t z, int32_t vx,
                int32_t vy, int32_t vz) {
    e->posX = Clamp32(x);
    e->posY = Clamp32(y);
    e->posZ = Clamp32(z);
    e->velX = vx;
    e->velY = vy;
    e->velZ = vz;
    e->accelY = k.accelY;
    e->halfW = k.halfW;
    e->lifetime = k.lifetime;
    e->timer = 0;
    e->animEnd = k.animEnd;
    e->animFrameW = k.frameTicks;
    e->animFrameH = k.frameTicks;
    e->billboardSize = k.size;
    e->animDiv = 16;
    e->uvBaseX = k.uvX;
    e->uvBaseY = k.uvY;
    e->tpage = static_cast<uint8_t>(tpage);
    e->uvSpan = 16;
}

void SpawnEffect(const EffectKind& k, int tpage, int64_t x, int64_t y, int64_t z, int32_t vx, int32_t vy,
                 int32_t vz) {
    // Ordinary spawns stay within records 0-59, so a live shot record is never reused.
    CollectEffect* e = NextEffect(0);
    FillEffect(e, k, tpage, x, y, z, vx, vy, vz);
    e->spriteId = 528;
    e->type = 1;
}

// A ground puff: its look follows the weather.
void SpawnGroundPuff(int32_t accelY, int64_t x, int64_t y, int64_t z, int32_t vx, int32_t vy, int32_t vz) {
    EffectKind k = {accelY, 16, 10, 64, 3, 10, 192, 128};
    // On any track except Glimar Emerald, rain flattens halfW and moves the texture row, and snow
    // moves the texture row only. Otherwise the default look is kept.
    if (g_trackId != TRACK_GLIMAR_EMERALD && g_weatherType == WEATHER_RAIN) {
        k.halfW = 0;
        k.uvY = 144;
    } else if (g_trackId != TRACK_GLIMAR_EMERALD && g_weatherType == WEATHER_SNOW) {
        k.uvY = 160;
    }
    SpawnEffect(k, g_tpagePlayfield2, x, y, z, vx, vy, vz);
}

// A random offset of -n..n-1 world units from the effect stream.
int64_t Jitter(int n) {
    // The mask 2n-1 gives the full -n..n-1 range only for a power-of-two n, and every call here
    // passes 8, 16 or 32. Example with n=8: the mask is 15, so 0..15 minus 8 gives -8..7.
    return static_cast<int64_t>(StreamRead() & static_cast<unsigned>(2 * n - 1)) - n;
}

// Drops the 12 fraction bits of the fixed-point position, so 0x5000 becomes 5 world units.
int64_t Units(int32_t fixed) {
    return static_cast<int64_t>(fixed >> 12);
}

// One request of bursts at the pending position p (1/256 units), then the request is done.
void SpawnBursts(int32_t* p, int kFirst, int kStep, int count, int jitterXZ, int jitterY, int respawn) {
    if (p[0] == 0)
        return;
    // Whole units, so the jitter below is in units before the result is scaled back by 256.
    const int64_t px = p[0] / 256, py = p[1] / 256, pz = p[2] / 256;
    for (int i = 0; i < count; i++) {
        const int k = kFirst + i * kStep;
        // Later bursts of a request live longer and change frame more slowly. With kFirst 8 and
        // kStep 2, the first burst (k=8) gets frameTicks 2 and lifetime 6, and the sixteenth
        // (k=38) gets frameTicks 12 and lifetime 36. Only respawn bursts get a Y acceleration; the
        // others start still and stay put.
        EffectKind kind = {respawn ? -64 : 0, 32, static_cast<int16_t>(3 * (k / 3)), 64,
                           static_cast<int16_t>(k / 3), 9, 0, 96};
        const int64_t x = (px + Jitter(jitterXZ)) * 256;
        int64_t y;
        // A respawn burst sits at the ring's height with its low 8 bits cleared plus 0xC00, with
        // no Y jitter.
        if (respawn)
            y = static_cast<int64_t>(p[1] & ~0xFF) + 0xC00;
        else
            y = (py + Jitter(jitterY)) * 256;
        const int64_t z = (pz + Jitter(jitterXZ)) * 256;
        SpawnEffect(kind, g_tpageCharBase, x, y, z, 0, 0, 0);
    }
    // Clearing x marks the request done, so each request is drawn once.
    p[0] = 0;
}

// One axis of a flying ring homing on t; returns 1 when it was close before the step.
int HomeRingAxis(int32_t* p, int32_t* v, int64_t t) {
    // Accelerates by 512 per step toward t, and halves the velocity on the step that reaches or
    // passes t, which damps the overshoot. Example: p=0, v=0, t=10000 gives v=512 and p=512, and
    // not close because the gap of 10000 is over 8191.
    int close;
    if (*p <= t) {
        *v = Clamp32(static_cast<int64_t>(*v) + 512);
        // "Close" is judged on the gap before this step moves p. Targets are in 1/256 units, so
        // 8191 is just under 32 world units.
        close = t - *p <= 8191;
        *p = Clamp32(static_cast<int64_t>(*p) + *v);
        if (*p >= t)
            *v >>= 1;
    } else {
        *v = Clamp32(static_cast<int64_t>(*v) - 512);
        close = *p - t <= 8191;
        *p = Clamp32(static_cast<int64_t>(*p) + *v);
        if (*p < t)
            *v >>= 1;
    }
    return close;
}

// One axis of a shot homing on t.
void HomeShotAxis(int32_t* m, int32_t* vel, int64_t t) {
    // Velocity changes by 128 toward t. The position is moved here only when the next step would
    // reach or pass t, and then by half the velocity. Otherwise only the velocity changes. After
    // such a half step passes t, the second test can act in the same call.
    if (*m < t) {
        int64_t v = static_cast<int64_t>(*vel) + 128;
        if (*m + v < t) {
            *vel = Clamp32(v);
        } else {
            v /= 2;
            *vel = Clamp32(v);
            *m = Clamp32(*m + v);
        }
    }
    if (t < *m) {
        int64_t v = static_cast<int64_t>(*vel) - 128;
        if (*m + v > t) {
            *vel = Clamp32(v);
        } else {
            v /= 2;
            *vel = Clamp32(v);
            *m = Clamp32(*m + v);
        }
    }
}

// The faces draw from a generator of their own, restarted with the effect stream before the
// start: the game's generator carries over from race to race (and from a race to its
// replay), and a replay must show the faces its race had.
uint32_t s_faceSeed = 1;

// The multiply and add constants of the ANSI C example rand(). Bits 16-30 give 0..32767.
int FaceRandom() {
    s_faceSeed = s_faceSeed * 1103515245u + 12345u;
    return static_cast<int>((s_faceSeed >> 16) & 0x7FFF);
}

// Inclusive at both ends.
int64_t InWindow(int64_t d, int64_t lo, int64_t hi) {
    return d >= lo && d <= hi;
}

}  // namespace

// Restarts the face generator so that a race and its replay roll the same faces.
void ResetFaceRandom() {
    s_faceSeed = 1;
}

// Only the liveness fields are cleared: foot-shadow control [3], effect lifetimes, chase ticks and
// shot ticks. Their other fields are rewritten whenever the entry is reused.
void ClearRaceStateArrays() {
    ResetFaceRandom();
    for (int i = 0; i < FOOT_SHADOW_SLOTS; i++)
        g_footShadowCtrl[i][3] = 0;
    for (int i = 0; i < COLLECT_EFFECT_COUNT; i++)
        g_collectEffectBuf[i].lifetime = 0;
    for (int i = 0; i < RING_CHASE_COUNT; i++)
        g_ringChaseArray[i][6] = 0;
    for (int i = 0; i < SHOT_SLOT_COUNT; i++)
        g_bounceStateArray[i][0] = 0;
}

void ResetRaceObjectsForStart() {
    ClearRaceStateArrays();
    // The ring count, limited to MAX_RING_POSITIONS, or 0 when no ring array is loaded.
    const int rings = !g_ringSpawnArray ? 0 : g_ringStoredCount < MAX_RING_POSITIONS ? g_ringStoredCount
                                                                                    : MAX_RING_POSITIONS;
    // Zeroing each hide timer makes every ring visible and collectable at the start.
    for (int i = 0; i < rings; i++)
        g_ringSpawnArray[i * 4 + 3] = 0;
    // Drops any burst request left from the last race so that none fires on the first tick.
    memset(g_effectPosItemBurst, 0, sizeof(g_effectPosItemBurst));
    memset(g_raceTimerB, 0, sizeof(g_raceTimerB));
    memset(g_ringCollectPos, 0, sizeof(g_ringCollectPos));
    memset(g_ringRespawnPos, 0, sizeof(g_ringRespawnPos));
    g_effectSlotCursor = g_particleIdx = g_shotSlotCursor = 0;
    // Each racer starts with no rings, a neutral face state and no foot-shadow slot.
    for (int i = 0; g_playerBase && i < PLAYER_RACE_SLOTS; i++) {
        Player* p = &g_playerBase[i];
        p->ringCount = 0;
        p->renderState = 0;
        p->footShadowSlot = 0;
    }
}

void UpdatePlayerAnimation(Player* p) {
    if (!p)
        return;
    // Both offsets are reset each call. The icon step and the item-effect step below overwrite
    // them only when they apply this frame.
    p->itemHeightMod = NO_ICON;
    p->effectYMod = NO_ICON;
    // r is read before the decrement below, so the roll happens on the call that sees exactly
    // ITEM_TOUCHED.
    const int r = p->itemResponseTimer;
    if (r == ITEM_TOUCHED) {
        const int b = RandomRingByte();
        // Race position is clamped to the table's rows, so a position of 0 uses the first row. A
        // byte of 0-255 divided by 13 gives columns 0-19; for example, 200 gives column 15.
        int row = p->racePosition < 1 ? 1 : p->racePosition > ITEM_TABLE_ROWS ? ITEM_TABLE_ROWS : p->racePosition;
        int id = g_itemAnimTable[(row - 1) * ITEM_TABLE_COLUMNS + b / 13];
        // Water running and the magnet are for the runners; the others get rings instead.
        if ((id == ITEM_WATER_RUN || id == ITEM_MAGNET) && p->charId >= 3 && p->charId <= 9)
            id = ITEM_RINGS_20;
        p->itemEffectId = static_cast<int16_t>(id);
        switch (id) {
        case ITEM_SPEED_BOOST:
            p->sfxTrigger = 9;
            // Boost length scales with g_raceSpeedMult, like the other tick counts here.
            p->invincTimer = static_cast<int16_t>(8 * g_raceSpeedMult);
            break;
        case ITEM_RINGS_5:
            p->ringCount = static_cast<int16_t>(p->ringCount + 5);
            break;
        case ITEM_RINGS_10:
            p->ringCount = static_cast<int16_t>(p->ringCount + 10);
            break;
        case ITEM_RINGS_20:
            p->ringCount = static_cast<int16_t>(p->ringCount + 20);
            break;
        case ITEM_WATER_RUN:
            p->itemEffectState = -1;
            // Water running is marked by itemEffectState -1 and starts the shared bob at position
            // 384 with no velocity.
            g_bouncePosition = 384;
            g_bounceVelocity = 0;
            break;
        case ITEM_MAGNET:
            // A positive itemEffectState is the magnet's remaining ticks, counted down in
            // UpdateRaceObjects.
            p->itemEffectState = static_cast<int16_t>(30 * g_raceSpeedMult);
            break;
        default:
            break;
        }
    }
    // From 90 down to 75 the height follows SinA((r-58)*64)*16 plus 0x40000. Below 75 it holds at
    // 0x80000. It is stored negated, like the negated Y the racers use elsewhere.
    if (r >= 46 && r <= ITEM_TOUCHED && p->itemEffectId != 0) {
        // The icon rises out of the spinner, then hangs over the racer.
        const int32_t h = r >= 75 ? SinA((r - 58) * 64) * 16 + 0x40000 : 0x80000;
        p->itemHeightMod = -h;
    }
    // The timer stops at 0. Sound 27 is triggered once, on the call that sees 75.
    if (r >= 1) {
        p->itemResponseTimer = static_cast<int16_t>(r - 1);
        if (r == 75)
            p->sfxTrigger = 27;
    }

    // With no item effect, or the racer not rendered, effectYMod stays NO_ICON.
    if (p->itemEffectState == 0 || p->renderEnabled == 0)
        return;
    if (p->itemEffectState > 0) {
        p->effectYMod = 0;
        return;
    }
    // Water running: one bob shared by every racer running on water.
    int32_t pos = g_bouncePosition, vel = g_bounceVelocity;
    // A spring around 2048 that accelerates by 6 toward the middle and halves a speed over 40 when
    // it crosses. Every call for a water-running racer advances it, so two such racers step it
    // twice in one tick.
    if (pos < 2048) {
        vel += 6;
        pos += vel;
        if (vel > 40 && pos > 2047)
            vel >>= 1;
    } else {
        vel -= 6;
        pos += vel;
        if (vel < -40 && pos <= 2047)
            vel /= 2;
    }
    g_bouncePosition = pos;
    g_bounceVelocity = vel;
    p->effectYMod = SinA(pos) >> 10;
}

// All ten unordered pairs of the five race slots.
static const int s_pairs[10][2] = {{0, 1}, {0, 2}, {0, 3}, {0, 4}, {1, 2}, {1, 3}, {1, 4}, {2, 3}, {2, 4}, {3, 4}};

void Update5PlayerRacePhysics() {
    int countdown = g_introCountdown != 0;
    // In tag the computer racers start moving two seconds before the human.
    if (countdown && !(g_raceSubMode == SUBMODE_TAG && g_introCountdown <= 59))
        return;
    // Ticks down to zero, once per call after the countdown (or in tag's last two seconds of it).
    if (g_autoSteerFlag != 0)
        g_autoSteerFlag--;
    // Every pair is swept before any pair is resolved, so each sweep sees the positions from
    // before this tick's resolutions. No collisions are checked during the countdown.
    if (!countdown) {
        for (int k = 0; k < 10; k++)
            SweepPlayerCollision(RaceRecord(s_pairs[k][0]), RaceRecord(s_pairs[k][1]));
        for (int k = 0; k < 10; k++)
            ResolvePlayerCollision(RaceRecord(s_pairs[k][0]), RaceRecord(s_pairs[k][1]));
    }
    // In tag, the racer in g_raceOrder[5] has its track progress set from the nearest spline
    // waypoint.
    if (g_raceSubMode == SUBMODE_TAG && g_splineWaypoints && g_posDataCount4 > 0) {
        int slot = g_raceOrder[5];
        if (slot >= 0 && slot < PLAYER_RACE_SLOTS) {
            Player* p = RaceRecord(slot);
            p->trackProgress = FindNearestWaypoint(g_splineWaypoints, p->posX >> 12, (-p->posY) >> 12,
                                                   p->posZ >> 12, g_posDataCount4);
        }
    }
    AdjustRubberBandAI();
    // Slot 0 is skipped unless the computer drives it. Each racer runs AI, then physics, then
    // movement.
    for (int i = g_computerDrivesRacer0 ? 0 : 1; i < PLAYER_RACE_SLOTS; i++) {
        Player* p = RaceRecord(i);
        TrackSurfaceAI(p);
        PlayerPhysicsMain(p);
        UpdatePlayerMovement(p);
    }
}

// Three guide sparkles are dropped at waypoints near racer 0, ahead of it in waypoint order, or
// behind it in order in reverse.
void SpawnTAParticles() {
    const int W = g_posDataCount4;
    if (!g_splineWaypoints || W <= 0 || !g_playerBase)
        return;
    const Player* p = &g_playerBase[0];
    const int b = FindNearestWaypoint(g_splineWaypoints, p->posX >> 12, (-p->posY) >> 12, p->posZ >> 12, W);
    for (int n = 0; n < 3; n++) {
        const int w = Random() / 1024;
        int idx = g_raceSubMode == SUBMODE_REVERSE ? b - w : b + w;
        // The offset wraps either way round the loop. Example with W=100: b=98 and w=5 give 3, and
        // in reverse b=2 and w=5 give -3, then 97.
        idx %= W;
        if (idx < 0)
            idx += W;
        const int32_t* pt = &g_splineWaypoints[idx * 3];
        // Waypoints are stored in units with Y negated. Scaling by 256 gives 1/256 units, and
        // Random()/2-8192 scatters each axis.
        const int64_t x = static_cast<int64_t>(pt[0]) * 256 + Random() / 2 - 8192;
        const int64_t y = -static_cast<int64_t>(pt[1]) * 256 + Random() / 2 - 8192;
        const int64_t z = static_cast<int64_t>(pt[2]) * 256 + Random() / 2 - 8192;
        // The guide may use all 64 records, since it runs with no shots beside it.
        CollectEffect* e = NextEffect(1);
        FillEffect(e, kGuide, g_tpageCharBase, x, y, z, 0, 0, 0);
    }
}

void SpawnPlayerParticleEffects(Player* p, int effectsEnabled) {
    if (!p)
        return;
    // Racer position in whole world units, the base for every spawn below.
    const int64_t px = Units(p->posX), py = Units(p->posY), pz = Units(p->posZ);
    const int c = p->charId;
    // Four dust puffs whose yaw offsets alternate between 600 and 1448 angle units, set back from
    // the racer by the cos/sin of that angle.
    if (p->abilityState == 3 && p->groundedFlag == 1) {
        // Hammer dash dust, thrown out to both sides behind the racer.
        for (int k = 0; k < 4; k++) {
            const int a = (p->angleYaw - ((k & 1) ? 1448 : 600)) & ANGLE_MASK;
            const int64_t x = (px + Jitter(8)) * 256 - g_cosTable[a];
            const int64_t z = (pz + Jitter(8)) * 256 + g_sinTable[a];
            SpawnGroundPuff(-32, x, (py - 12) * 256, z, p->velX >> 6, 0, p->velZ >> 6);
        }
    } else if (p->animId != 2 && p->groundedFlag == 1 && p->dynamicSpeedMode == 0 && c != 4) {
        // Skid dust when sliding more sideways than forward, reversing, braking for more than four
        // ticks or refused an ability. animId 2 and character 4 never skid.
        const int64_t fwd = p->forwardSpeed, lat = p->lateralSpeed;
        const int64_t af = fwd < 0 ? -fwd : fwd, al = lat < 0 ? -lat : lat;
        if (af < al || fwd < 0 || p->brakeCounter > 4 || p->abilityRefused != 0) {
            for (int k = 0; k < 3; k++) {
                const int64_t x = (px + Jitter(8)) * 256;
                const int64_t z = (pz + Jitter(8)) * 256;
                SpawnGroundPuff(-32, x, (py - 3) * 256, z, p->velX >> 5, 0, p->velZ >> 5);
            }
            // The skid sound plays only at speed and only when no sound is already pending (-1).
            // Characters 0-2 use sound 32 and the others 16.
            if ((af >= 0x4000 || al >= 0x4000) && p->sfxTrigger == -1)
                p->sfxTrigger = c <= 2 ? 32 : 16;
        }
    }
    if (p->spinDashState > 2) {
        // A higher stored level gives a smaller divisor and so a stronger throw. Level 3 divides
        // by 7 and level 9 by 1.
        int d = 10 - (p->spinDashState & 0x7F);
        if (d == 0)
            d = 1;   // a charge the stored level never reaches; keeps the sparks finite
        const int a = (p->angleYaw - 1024) & ANGLE_MASK;
        const int C = g_cosTable[a] / d, S = g_sinTable[a] / d;
        for (int k = 0; k < 3; k++) {
            const int64_t x = (px + Jitter(16)) * 256;
            const int64_t z = (pz + Jitter(16)) * 256;
            // Sparks scatter ±256 around the throw, away from the facing, and start upward with
            // 1408 to 1919 of velocity.
            const int vx = static_cast<int>(StreamRead() & 511) - 256 - C;
            const int vy = -1408 - static_cast<int>(StreamRead() & 511);
            const int vz = S - 256 + static_cast<int>(StreamRead() & 511);
            SpawnGroundPuff(128, x, py * 256, z, vx, vy, vz);
        }
    }
    // yOffset 0 or 0x60000 counts as the normal cases; anything else, or dash state 2, falls to
    // the splash branch.
    if ((p->yOffset == 0 || p->yOffset == 0x60000) && (p->dynamicSpeedMode == 0 || p->itemEffectState >= 0) &&
        p->abilityState != 2) {
        // Bubbles appear only at yOffset 0x60000 while g_raceOrder[6] is zero, and play sound 20
        // on about half of the ticks.
        if (g_raceOrder[6] == 0 && p->yOffset == 0x60000) {
            if ((StreamRead() & 1) == 0)
                p->sfxTrigger = 20;
            const int64_t x = (px + Jitter(16)) * 256;
            const int64_t z = (pz + Jitter(16)) * 256;
            SpawnEffect(kBubble, g_tpageCharBase, x, py * 256, z, 0, 0, 0);
        }
        if (p->invincTimer != 0 && p->yOffset == 0) {
            for (int k = 0; k < 3; k++) {
                const int64_t x = (px + Jitter(16)) * 256;
                const int64_t z = (pz + Jitter(16)) * 256;
                SpawnEffect(kSparkle, g_tpageCharBase, x, (py - 12) * 256, z, p->velX >> 6, 0, p->velZ >> 6);
            }
        }
        if (c == 9 && p->yOffset == 0) {
            // Character 9's sparkles rise 70 units instead of 10 in a Grand Prix once
            // g_postRaceCameraMode is past 47, for a racer placed 1-4.
            const int high = g_raceType == RACE_GP && g_postRaceCameraMode > 47 && p->racePosition >= 1 &&
                             p->racePosition <= 4;
            const int h = high ? 70 : 10;
            for (int k = 0; k < 2; k++) {
                const int64_t x = (px + Jitter(32)) * 256;
                const int64_t y = (py - h - 3 * static_cast<int64_t>(StreamRead() & 31)) * 256;
                const int64_t z = (pz + Jitter(32)) * 256;
                SpawnEffect(kSparkle, g_tpageCharBase, x, y, z, p->velX >> 6, 0, p->velZ >> 6);
            }
        }
    } else {
        // With dash state 2, characters 0-4 push the splash along their velocity and away from
        // their facing. Everyone else gets a splash centred on the racer.
        int32_t bx = 0, bz = 0;
        if (p->abilityState == 2 && c >= 0 && c <= 4) {
            const int a = (p->angleYaw - 1024) & ANGLE_MASK;
            bx = (p->velX >> 4) - (g_cosTable[a] >> 3);
            bz = (p->velZ >> 4) + (g_sinTable[a] >> 3);
        }
        for (int k = 0; k < 3; k++) {
            const int64_t x = (px + Jitter(16)) * 256;
            const int64_t z = (pz + Jitter(16)) * 256;
            const int vx = bx - 512 + static_cast<int>(StreamRead() & 1023);
            const int vy = -1408 - static_cast<int>(StreamRead() & 1023);
            const int vz = bz - 512 + static_cast<int>(StreamRead() & 1023);
            SpawnEffect(kSplash, g_tpageCharBase, x, py * 256, z, vx, vy, vz);
        }
    }
    // Drains the four pending requests, one burst set each. The arguments are first k, k step,
    // count, XZ jitter, Y jitter and respawn.
    if (effectsEnabled) {
        SpawnBursts(g_effectPosItemBurst, 8, 2, 16, 32, 32, 0);
        SpawnBursts(g_ringCollectPos, 8, 2, 6, 8, 8, 0);
        SpawnBursts(g_raceTimerB, 8, 2, 4, 8, 8, 0);
        SpawnBursts(g_ringRespawnPos, 8, 3, 4, 16, 0, 1);
    }
}

void SpawnFootShadows() {
    const int n = RacersBelowNumPlayers();
    // With the ghost on in ordinary time attack, only slot 0 gets foot shadows.
    const int ghost = g_ghostToggle == 1 && IsOrdinaryTimeAttack();
    for (int i = 0; i < n; i++) {
        if (i == 1 && ghost)
            break;
        const Player* p = &g_playerBase[i];
        const int16_t* frame = i < ANIM_RACER_SLOTS ? g_animDataPtrs[i] : nullptr;
        // Only a grounded racer on foot, off the gates, with a valid character, an advanced
        // animation and frame data gets a shadow.
        if (p->groundedFlag == 0 || p->dynamicSpeedMode != 0 || p->gatePathPos != 0 || p->gateTrailLen != 0 ||
            p->charId < 0 || p->charId > 9 || p->animAdvanced == 0 || !frame)
            continue;
        if (p->charId == 1 && p->animId == 12)
            continue;   // flying: no foot on the ground
        // The first word of the frame picks the quad: variant 1 from 8192 up, variant 2 from 4096
        // to 8191, and none below.
        const int v = frame[0];
        if (v >= 8192)
            BuildFootShadowQuad(i, 1);
        else if (v >= 4096)
            BuildFootShadowQuad(i, 2);
    }
}

void UpdateTrackObjects(CollectEffect* buf) {
    if (!buf)
        return;
    // Steps every live record in the given buffer, shot records included.
    for (int i = 0; i < COLLECT_EFFECT_COUNT; i++) {
        CollectEffect& e = buf[i];
        if (e.lifetime <= 0)
            continue;
        e.lifetime--;
        // Acceleration goes into Y velocity before the move. Positions wrap on overflow rather
        // than clamp.
        e.velY = Wrap32(static_cast<int64_t>(e.velY) + e.accelY);
        e.posX = Wrap32(static_cast<int64_t>(e.posX) + e.velX);
        e.posY = Wrap32(static_cast<int64_t>(e.posY) + e.velY);
        e.posZ = Wrap32(static_cast<int64_t>(e.posZ) + e.velZ);
        // animFrameH counts down each tick. At zero it reloads from animFrameW and the timer
        // advances by animDiv, restarting when it equals animEnd exactly. For a bubble that is
        // frames 0, 16, 32 and 48, each held for 28 ticks.
        e.animFrameH--;
        if (e.animFrameH <= 0) {
            e.animFrameH = e.animFrameW;
            e.timer += e.animDiv;
            if (e.timer == e.animEnd)
                e.timer = 0;
        }
    }
}

void UpdateMissiles() {
    for (int s = 0; s < SHOT_SLOT_COUNT; s++) {
        int64_t* slot = g_bounceStateArray[s];
        // Inactive slot.
        if (slot[0] <= 0)
            continue;
        slot[0]--;
        Player* T = RacerNumbered(slot[1]);
        if (!T || slot[2] < 0 || slot[2] >= COLLECT_EFFECT_COUNT) {
            slot[0] = 0;   // a slot that names no racer or record flies nowhere
            continue;
        }
        CollectEffect& M = g_collectEffectBuf[slot[2]];
        // Targets in 1/256 units, aimed 0x4000 (64 units) above the racer on Y.
        HomeShotAxis(&M.posX, &M.velX, T->posX >> 4);
        HomeShotAxis(&M.posY, &M.velY, static_cast<int64_t>(T->posY >> 4) - 0x4000);
        HomeShotAxis(&M.posZ, &M.velZ, T->posZ >> 4);

        // Each tick of flight leaves a trail puff within ±16 units of the shot.
        const int64_t tx = M.posX + (static_cast<int64_t>(StreamRead() & 31) - 16) * 256;
        const int64_t ty = M.posY + (static_cast<int64_t>(StreamRead() & 31) - 16) * 256;
        const int64_t tz = M.posZ + (static_cast<int64_t>(StreamRead() & 31) - 16) * 256;
        SpawnEffect(kShotTrail, g_tpageCharBase, tx, ty, tz, 0, 0, 0);

        // The hit test is in whole units with a 30-unit Y offset. A squared distance of 12287 or
        // less, about 111 units, counts as a hit.
        const int64_t dx = (M.posX >> 8) - (T->posX >> 12);
        const int64_t dy = (M.posY >> 8) - (T->posY >> 12) + 30;
        const int64_t dz = (M.posZ >> 8) - (T->posZ >> 12);
        if (dx * dx + dy * dy + dz * dz <= 12287) {
            // The hit throws the target up and along the shot's path.
            T->velY = -0x18000;
            // The target takes the shot's velocity times 16 and leaves the ground.
            T->velX = Clamp32(static_cast<int64_t>(M.velX) * 16);
            T->velZ = Clamp32(static_cast<int64_t>(M.velZ) * 16);
            T->groundedFlag = 0;
            T->sfxTrigger = 15;
            T->airTimer = 1;
            T->animId = 5;
            T->renderState = 0x30003;
            // Ending both the record and the slot stops the shot from hitting twice.
            M.lifetime = 0;
            slot[0] = 0;
        }
    }
}

void UpdateRaceObjects() {
    const int n = RacersBelowNumPlayers();
    // Racer positions cached in units. Y is measured up from the character's model height, negated
    // to match the ring coordinates.
    int64_t pos[PLAYER_RACE_SLOTS][3];
    for (int i = 0; i < n; i++) {
        const Player* p = &g_playerBase[i];
        // A character id outside the model table uses model 0's height.
        const int c = p->charId >= 0 && p->charId < CHAR_MODEL_COUNT ? p->charId : 0;
        pos[i][0] = p->posX >> 12;
        pos[i][1] = (static_cast<int64_t>(g_modelMeta[c].charHeight) - p->posY) >> 12;
        pos[i][2] = p->posZ >> 12;
    }
    const int rings = !g_ringSpawnArray ? 0 : g_ringStoredCount < MAX_RING_POSITIONS ? g_ringStoredCount
                                                                                    : MAX_RING_POSITIONS;
    // Only rings below both g_ringCount and the stored count are checked.
    const int count = g_ringCount < rings ? g_ringCount : rings;
    for (int ri = 0; ri < count; ri++) {
        int32_t* ring = &g_ringSpawnArray[ri * 4];
        const int64_t x = ring[0], y = ring[1], z = ring[2];
        // A hidden ring counts down and is skipped. On the tick it reaches zero it queues a
        // respawn burst, but it can be taken only from the next tick.
        if (ring[3] != 0) {
            if (--ring[3] == 0) {
                g_ringRespawnPos[0] = Clamp32(x * 256);
                g_ringRespawnPos[1] = Clamp32(-y * 256);
                g_ringRespawnPos[2] = Clamp32(z * 256);
            }
            continue;
        }
        // Racers are tried in slot order, and the first one that takes or pulls the ring ends the
        // search for that ring.
        for (int i = 0; i < n; i++) {
            Player* p = &g_playerBase[i];
            const int64_t dx = x - pos[i][0], dy = y - pos[i][1], dz = z - pos[i][2];
            // With no magnet (water running included), a ring is taken inside a box of 100 by 200
            // by 100 units centred on the racer.
            if (p->itemEffectState <= 0) {
                if (!InWindow(dx, -50, 49) || !InWindow(dy, -100, 99) || !InWindow(dz, -50, 49))
                    continue;
                p->ringCount = static_cast<int16_t>(p->ringCount + 1);
                p->renderState = STARTLED_FACE;
                g_ringCollectPos[0] = Clamp32(x * 256);
                g_ringCollectPos[1] = Clamp32(-y * 256);
                g_ringCollectPos[2] = Clamp32(z * 256);
                ring[3] = RING_HIDE_TICKS;
                p->sfxTrigger = SFX_RING;
                break;
            }
            // With a magnet, the box grows to 1000 units on each axis, and the ring flies to the
            // racer instead of being taken at once.
            if (!InWindow(dx, -500, 499) || !InWindow(dy, -500, 499) || !InWindow(dz, -500, 499))
                continue;
            // The magnet lifts the ring off the track and sends it flying to the racer.
            ring[3] = 3 * g_raceSpeedMult;
            // An out-of-range chase index restarts at 0. Entries are reused round-robin whether or
            // not they are still flying.
            const int e = g_particleIdx >= 0 && g_particleIdx < RING_CHASE_COUNT ? g_particleIdx : 0;
            int32_t* f = g_ringChaseArray[e];
            f[0] = Clamp32(x * 256);
            f[1] = Clamp32(-y * 256);
            f[2] = Clamp32(z * 256);
            f[3] = f[4] = f[5] = 0;
            f[6] = MAGNET_RING_TICKS;
            f[7] = 1;
            g_ringChaseTarget[e] = i;
            g_particleIdx = (e + 1) % RING_CHASE_COUNT;
            break;
        }
    }
    // Every slot's magnet ticks down here, whatever g_numPlayers is.
    for (int i = 0; i < PLAYER_RACE_SLOTS; i++) {
        Player* p = &g_playerBase[i];
        if (p->itemEffectState > 0)
            p->itemEffectState--;
    }
}

void UpdateRaceRings() {
    for (int i = 0; i < RING_CHASE_COUNT; i++) {
        int32_t* f = g_ringChaseArray[i];
        if (f[6] <= 0)
            continue;
        f[6]--;
        Player* T = RacerNumbered(g_ringChaseTarget[i]);
        // Flag [7] is set to 1 on every chase, so a chase ends when its racer's magnet is down to
        // 1 or less.
        if (!T || (f[7] >= 0 && T->itemEffectState <= 1)) {
            f[6] = 0;   // no racer to fly to, or its magnet has run out
            continue;
        }
        // All three axes step every tick. The ring is caught only when each axis was within about
        // 32 units before its step. The Y target is 0x3000 (48 units) above the racer.
        const int cx = HomeRingAxis(&f[0], &f[3], T->posX >> 4);
        const int cy = HomeRingAxis(&f[1], &f[4], static_cast<int64_t>(T->posY >> 4) - 0x3000);
        const int cz = HomeRingAxis(&f[2], &f[5], T->posZ >> 4);
        if (!(cx && cy && cz))
            continue;
        f[6] = 0;
        // In a normal multiplayer race a ring is worth more the further behind its catcher is.
        const int worth = g_raceType == RACE_MULTIPLAYER && g_raceSubMode == SUBMODE_NORMAL && T->racePosition > 0
                              ? T->racePosition
                              : 1;
        // Example: in a normal multiplayer race a catcher placed 3rd gains 3 rings. Anywhere else
        // a ring is worth 1.
        T->ringCount = static_cast<int16_t>(T->ringCount + worth);
        // Queues the catch point as a burst request for the next effects pass.
        g_raceTimerB[0] = f[0];
        g_raceTimerB[1] = f[1];
        g_raceTimerB[2] = f[2];
        T->sfxTrigger = SFX_RING;
        T->renderState = STARTLED_FACE;
    }
}

void UpdateFrameTimers() {
    const int n = RacersBelowNumPlayers();
    for (int i = 0; i < n; i++) {
        Player* p = &g_playerBase[i];
        if (p->charId == 4 || p->charId == 6 || p->charId == 8)
            continue;   // the vehicles and the doll have no faces
        // The low 16 bits count down the ticks the current value holds. When they reach zero, a
        // new value is rolled.
        if (p->renderState & 0xFFFF) {
            p->renderState--;
            continue;
        }
        const int r = FaceRandom();
        // Of 32768 outcomes, 100 give 0x10002, 100 give 0x20002, 500 give 0x30001 and the rest
        // give 0. A nonzero roll holds for two or one more ticks before the next roll.
        p->renderState = r <= 99 ? 0x10002 : r <= 199 ? 0x20002 : r <= 699 ? 0x30001 : 0;
    }
}
