// Race start and racer set-up: grid, character parameters, computer racers, countdown.
#include "race/race_setup.h"

#include <cstddef>
#include <cstring>

#include "render/camera.h"
#include "core/kelvax_globals.h"
#include "physics/physics_main.h"
#include "core/player_struct.h"
#include "race/race_timing.h"
#include "race/race_update.h"
#include "ai/track_surface_ai.h"
#include "core/util.h"
#include "anim/animation.h"
#include "track/track_load.h"
#include "track/track_types.h"
#include "sound/sound.h"
#include "persist/ghost.h"
#include "net/network.h"
#include "render/fade_overlay.h"



int g_playerFinishFlag[4];

// Grid point of racers 0..4.
static const int s_spawnOrder[PLAYER_RACE_SLOTS] = {7, 6, 8, 5, 9};

// Per track id 0..5: collision layer and start heading.
static const int s_trackConfigTable[6][2] = {
    {17, -1}, {0, 3072}, {2, 3648}, {0, 0}, {0, 3072}, {2, 2560}};

// Row = track id, column = character id; row 0 also gives every character's collision
// radius.
static const uint8_t s_speedModTable[96] = {
    20, 20, 28, 44, 44, 20, 20, 22, 40, 20, 0, 0, 0, 0, 0, 0,
    48, 64, 48, 64, 64, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    229, 0, 0, 16, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    38, 43, 43, 48, 48, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    16, 16, 16, 32, 32, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    8, 16, 16, 40, 48, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
};

// Base speed of difficulty tiers 1..7.
static const uint8_t s_tierBaseSpeed[7] = {56, 72, 80, 104, 128, 160, 192};

// Start waypoints built into the route of the City and Emerald tracks.
#define CITY_START_WAYPOINT 166
#define EMERALD_START_WAYPOINT 168
#define EMERALD_TAG_REVERSE_WAYPOINT 165

// Podium points: 0..4 podium places, 5..9 the grid, 10 the reverse start.
#define GRID_POINTS_NEEDED 10
// InitPlayerSpawns requires only points 0..9, so this eleventh point may be absent.
#define REVERSE_START_POINT 10

static int TrackRow() {
    // Any track id outside 0..5 reads row 0, so the per-track tables are never indexed past their
    // end.
    return (g_trackId >= 0 && g_trackId <= 5) ? g_trackId : 0;
}

static int CharRow(int charId) {
    // An unknown character id is read as CHAR_PEXO for both the stats and the radius.
    return (charId >= 0 && charId < CHAR_COUNT) ? charId : CHAR_PEXO;
}

int TrackStartHeading() {
    return s_trackConfigTable[TrackRow()][1];
}

int TrackStartLayer() {
    return s_trackConfigTable[TrackRow()][0];
}


// Track points are world units; racer positions carry 12 fraction bits. Points far
// outside any track are held to the range a position can hold.
static int32_t FixedFromUnits(int64_t units4096) {
    // Example: a point x of 600000 times 4096 is 2457600000, which exceeds the limit and is held
    // at 0x7FFFFFFF.
    const int64_t limit = INT64_C(0x7FFFFFFF);
    if (units4096 > limit)
        return static_cast<int32_t>(limit);
    if (units4096 < -limit)
        return static_cast<int32_t>(-limit);
    return static_cast<int32_t>(units4096);
}

static const int32_t* PodiumPoint(int k) {
    // Each point is three int32 words, x, y and z. The result is null when the list is missing or
    // k is past g_podiumCount, which is how callers test for optional points.
    if (!g_podiumCenter || k < 0 || k >= g_podiumCount)
        return nullptr;
    return g_podiumCenter + 3 * k;
}

// Puts a racer at the sum of the given points times scale (4096 for one point, 2048 for
// the midpoint of two).
static void PlaceAt(Player* p, const int32_t* a, const int32_t* b) {
    // In the midpoint form, x values of 100 and 140 give 240*2048 = 491520, which is 120 whole
    // units. y is negated here; the set-up and timing code undo it with -(posY >> 12).
    int64_t x = static_cast<int64_t>(a[0]) * 4096;
    int64_t y = static_cast<int64_t>(a[1]) * 4096;
    int64_t z = static_cast<int64_t>(a[2]) * 4096;
    if (b) {
        x = (static_cast<int64_t>(a[0]) + b[0]) * 2048;
        y = (static_cast<int64_t>(a[1]) + b[1]) * 2048;
        z = (static_cast<int64_t>(a[2]) + b[2]) * 2048;
    }
    p->posX = FixedFromUnits(x);
    p->posY = FixedFromUnits(-y);
    p->posZ = FixedFromUnits(z);
}

void InitPlayerSpawns() {
    // Points 5..9 from s_spawnOrder and the multiplayer placements must all exist. A shorter list
    // leaves every racer where it was.
    if (!PodiumPoint(GRID_POINTS_NEEDED - 1))
        return;
    int heading = TrackStartHeading();
    int layer = TrackStartLayer();
    // Every slot gets its grid point, the track's heading and layer, level pitch and roll, and
    // cleared lap words. The branches below move only positions, plus racer 0's heading in
    // reverse.
    for (int i = 0; i < PLAYER_RACE_SLOTS; i++) {
        Player* p = &g_playerBase[i];
        PlaceAt(p, PodiumPoint(s_spawnOrder[i]), nullptr);
        p->angleYaw = heading;
        p->collisionLayer = layer;
        p->anglePitch = 0;
        p->angleRoll = 0;
        p->lap1Time = 0;
        p->lap2Time = 0;
        p->lap3Time = 0;
    }

    // Two human racers take points 6 and 8. Four take the midpoints of the neighbouring pairs
    // (6,7), (7,8), (5,6) and (8,9). Any other count keeps s_spawnOrder.
    if (g_raceType == RACE_MULTIPLAYER && g_numPlayers == 2) {
        PlaceAt(&g_playerBase[0], PodiumPoint(6), nullptr);
        PlaceAt(&g_playerBase[1], PodiumPoint(8), nullptr);
    } else if (g_raceType == RACE_MULTIPLAYER && g_numPlayers == 4) {
        PlaceAt(&g_playerBase[0], PodiumPoint(6), PodiumPoint(7));
        PlaceAt(&g_playerBase[1], PodiumPoint(7), PodiumPoint(8));
        PlaceAt(&g_playerBase[2], PodiumPoint(5), PodiumPoint(6));
        PlaceAt(&g_playerBase[3], PodiumPoint(8), PodiumPoint(9));
    }

    if (g_raceType == RACE_TIMEATTACK && g_raceSubMode != SUBMODE_TAG) {
        Player* p0 = &g_playerBase[0];
        Player* ghost = &g_playerBase[1];
        const int32_t* reverseStart = PodiumPoint(REVERSE_START_POINT);
        if (g_raceSubMode == SUBMODE_REVERSE) {
            // A list without the reverse start keeps racer 0 on its grid point.
            PlaceAt(p0, reverseStart ? reverseStart : PodiumPoint(7), nullptr);
            // 2048 is half of the 12-bit heading circle, so reverse time attack turns racer 0
            // round.
            p0->angleYaw = (heading + 2048) & ANGLE_MASK;
        } else {
            PlaceAt(p0, PodiumPoint(7), nullptr);
        }
        // Racer 1 is copied pose for pose from racer 0, so both start from the same spot and
        // heading.
        ghost->posX = p0->posX;
        ghost->posY = p0->posY;
        ghost->posZ = p0->posZ;
        ghost->anglePitch = p0->anglePitch;
        ghost->angleYaw = p0->angleYaw;
        ghost->angleRoll = p0->angleRoll;
        ghost->collisionLayer = p0->collisionLayer;
    }

    for (int i = 0; i < PLAYER_RACE_SLOTS; i++)
        g_playerBase[i].racePosition = static_cast<int16_t>(i + 1);
}

void InitPlayerPhysicsParams(Player* p) {
    if (!p)
        return;
    // Zeroes every field from paramMaxSpeed through modelCharId. This depends on Player's field
    // order; fields outside that span keep their values.
    size_t from = offsetof(Player, paramMaxSpeed);
    size_t to = offsetof(Player, modelCharId) + sizeof(p->modelCharId);
    memset(reinterpret_cast<uint8_t*>(p) + from, 0, to - from);

    int c = CharRow(p->charId);
    const int32_t* row = g_charStatsTable[c];
    // f scales by g_aiSpeedFactor, which InitAIConfig must already have set. With a factor of 128,
    // f is 256, and a top speed of 64 gives 64*36/32 = 72.
    int f = g_aiSpeedFactor + 128;
    p->paramMaxSpeed = f * (row[STAT_TOP_SPEED] * 36 / 32) / 256;
    p->paramAccel = f * row[STAT_ACCEL] / 256;
    p->turnRateLimit = static_cast<int16_t>(row[STAT_TURN] * 3 / 2);
    p->paramFriction = row[STAT_DRAG] / 2;
    p->paramDrag = row[STAT_GRIP] * 4;
    int radius = s_speedModTable[c];
    // The radius comes from row 0 of s_speedModTable, scaled by 9/8 in tag and 7/8 otherwise: a
    // radius of 20 becomes 22 in tag and 17 elsewhere.
    p->speedCategory = static_cast<int16_t>(g_raceSubMode == SUBMODE_TAG ? (radius * 9) >> 3 : (radius * 7) >> 3);
}

void ComputeBaseSpeed(int difficulty) {
    if (difficulty < DIFF_EASY || difficulty > DIFF_HARD)
        difficulty = DIFF_NORMAL;
    int c = CharRow(g_playerBase[0].charId);
    int t = TrackRow();
    int tier;
    // The tier is forced to 5 for CHAR_SUPER_PEXO on TRACK_GLIMAR_EMERALD and for RACE_SPECIAL;
    // otherwise it is 2*difficulty+1, after an out-of-range difficulty has become DIFF_NORMAL.
    if ((c == CHAR_SUPER_PEXO && g_trackId == TRACK_GLIMAR_EMERALD) || g_raceType == RACE_SPECIAL)
        tier = 5;
    else
        tier = 2 * difficulty + 1;
    // Example: tier 5 with a modifier of 20 gives 128 - 6*20/32 = 125. Outside the title demo a
    // third comes off, leaving 84, and tag halves that to 42. The result is finally held to
    // 32..200.
    uint16_t speed = static_cast<uint16_t>(s_tierBaseSpeed[tier - 1] - (tier + 1) * s_speedModTable[t * 16 + c] / 32);
    if (g_demoMode != DEMO_TITLE)
        speed = static_cast<uint16_t>(speed - speed / 3);
    if (g_raceSubMode == SUBMODE_TAG)
        speed = static_cast<uint16_t>(speed / 2);
    // On this track a further quarter comes off on hard difficulty and a third otherwise.
    if (g_trackId == TRACK_VESPIN_RUIN) {
        if (difficulty == DIFF_HARD)
            speed = static_cast<uint16_t>(speed - speed / 4);
        else
            speed = static_cast<uint16_t>(speed - speed / 3);
    }
    if (speed > 200)
        speed = 200;
    else if (speed < 32)
        speed = 32;
    g_baseSpeedFactor = speed;
}

static void PointAITables() {
    AiImage* ai = GetAIDataBuffer();
    uint8_t* image = reinterpret_cast<uint8_t*>(ai);
    // Without an AI image every table pointer is nulled, so no reader keeps pointing at an earlier
    // track's tables.
    if (!image) {
        g_waypointDataBase = nullptr;
        g_segmentOffsetTable = nullptr;
        g_aiGridSurface = nullptr;
        g_aiGridGround = nullptr;
        g_charRampSpeedTable = nullptr;
        return;
    }
    g_waypointDataBase = ai->waypoints;
    g_segmentOffsetTable = ai->segments;
    // The grids and the ramp table sit at fixed byte offsets past the typed waypoint and segment
    // tables. The static_asserts below tie those offsets to the record sizes and counts.
    g_aiGridSurface = image + 0x4200;
    g_aiGridGround = image + 0x5000;
    g_charRampSpeedTable = image + 0x5400;
}

static_assert(sizeof(AiWaypoint) == 16, "route waypoint is 16 bytes");
static_assert(sizeof(AiSegment) == 8, "route segment is 8 bytes");
static_assert(0x4000 == AI_WAYPOINT_COUNT * 16 && 0x4200 == 0x4000 + AI_SEGMENT_COUNT * 8, "AI image layout");
static_assert(0x5400 + AI_RAMP_TABLE_BYTES <= AI_IMAGE_BYTES, "AI image layout");

void InitAIConfig() {
    PointAITables();
    // The title demo always runs at DIFF_NORMAL.
    int difficulty = g_demoMode == DEMO_TITLE ? DIFF_NORMAL : g_difficultyConfig;
    ComputeBaseSpeed(difficulty);
    g_autoSteerFlag = 90;
    g_aiSpeedFactor = g_baseSpeedFactor;

    struct Tuning { int turn, threshold, divisor, lowerBound; };
    static const Tuning s_tuning[6] = {
        {0, 0, 0, 0}, {78, 10, 80, -3}, {102, 12, 96, -4}, {200, 10, 80, -3}, {200, 10, 80, -3}, {49, 5, 32, -2}};
    // Track ids outside the range leave the turn and rubber-band globals as they already were.
    if (g_trackId >= TRACK_BALMIR_ISLAND && g_trackId <= TRACK_GLIMAR_EMERALD) {
        const Tuning& t = s_tuning[g_trackId];
        g_aiTurnThreshold = t.turn;
        g_rubberBandThreshold = t.threshold;
        g_rubberBandDivisor = t.divisor;
        g_rubberBandLowerBound = t.lowerBound;
    }

    // Example: a speed factor of 84 gives f = 212 and g_precompMaxSpeed = 212*4500 >> 8 = 3726.
    int f = g_aiSpeedFactor + 128;
    g_precompMaxSpeed = f * 4500 >> 8;
    g_precompSpeed2 = f * 750 >> 8;
    g_precompSpeed3 = f * 550 >> 8;
    g_precompSpeed4 = f * 24576 >> 8;
}

// A waypoint built into the track's route is used only when the route has it.
static int StartWaypoint(int builtIn, int count, int fallback) {
    // Example: a route of 160 waypoints cannot hold CITY_START_WAYPOINT (166), so the
    // nearest-segment result is used instead.
    return builtIn < count ? builtIn : fallback;
}

void InitAllPlayersForRace() {
    g_avoidanceBias = 48;
    g_avoidanceCounter = 12;
    for (int i = 0; i < PLAYER_RACE_SLOTS; i++)
        g_playerPtrStorage[i] = &g_playerBase[i];
    g_playerPtrTable = g_playerPtrStorage;

    Player* p0 = &g_playerBase[0];
    // Racer 0 always gets its character parameters; when the computer drives it, the loop below
    // computes them again.
    InitPlayerPhysicsParams(p0);

    int first = 0;
    // The start waypoint is searched on route segment 0 from racer 0's position in whole units,
    // with posY negated back. An empty segment leaves the start at 0.
    int count = AiSegmentWaypoints(0, &first);
    int start = 0;
    if (count > 0) {
        int nearest = FindNearestSegment(g_waypointDataBase + first, count,
                                         PackSegmentSearchX(p0->posX >> 12, -(p0->posY >> 12)), p0->posZ >> 12);
        if (g_trackId == TRACK_TORVEN_CITY)
            start = StartWaypoint(CITY_START_WAYPOINT, count, nearest);
        else if (g_trackId == TRACK_GLIMAR_EMERALD)
            start = StartWaypoint(EMERALD_START_WAYPOINT, count, nearest);
        else
            start = nearest;
    }

    int heading = p0->angleYaw & ANGLE_MASK;
    // Racer 0 is set up as a computer racer only when g_computerDrivesRacer0 is set. Every
    // computer racer starts on the same waypoint with racer 0's heading and the speeds precomputed
    // by InitAIConfig.
    for (int i = g_computerDrivesRacer0 ? 0 : 1; i < PLAYER_RACE_SLOTS; i++) {
        Player* p = &g_playerBase[i];
        InitPlayerPhysicsParams(p);
        p->aiSpeed = g_precompMaxSpeed;
        p->aiAccel = g_precompMaxSpeed;
        p->waypointIdx = start;
        p->aiSegmentIdx = 0;
        p->aiAccumDist = 0;
        p->aiBrakeAccel = static_cast<int16_t>(g_precompSpeed2);
        p->speedModifier = static_cast<uint16_t>(g_precompMaxSpeed);
        p->maxSpeedCap = g_precompSpeed4;
        p->stallThreshold = static_cast<int16_t>(g_precompSpeed3);
        EmptyWaypointRing(&p->ring);
        p->aiSteerCurrent = 127;
        p->aiSteerTarget = 128;
        p->angleYaw = heading;
        p->targetYaw = static_cast<int16_t>(heading);
        p->speedField = g_aiSpeedFactor;
        p->directionFlip = 0;

        if (g_raceSubMode == SUBMODE_TAG) {
            // Half the field runs the course the other way.
            p->turnTimer = 180;
            p->directionFlip = static_cast<uint8_t>(i & 1);
            // Odd slots turn by half a circle. On TRACK_GLIMAR_EMERALD they also start from
            // EMERALD_TAG_REVERSE_WAYPOINT when the route holds it.
            if (i & 1) {
                p->angleYaw = (heading + 2048) & ANGLE_MASK;
                p->targetYaw = static_cast<int16_t>(p->angleYaw);
                if (g_trackId == TRACK_GLIMAR_EMERALD && count > 0)
                    p->waypointIdx = StartWaypoint(EMERALD_TAG_REVERSE_WAYPOINT, count, start);
            }
        }
    }
}

void InitPlayersForLevel() {
    // This order is needed because InitAIConfig sets g_aiSpeedFactor and the precomputed speeds
    // that InitAllPlayersForRace copies into each racer.
    InitAIConfig();
    InitAllPlayersForRace();
}

void InitRaceStart() {
    // StepCountdown lowers values above 4 by one per active tick, so both 60 and 210 pass through
    // 60. At that value CheckRaceCompletion resets the tick counters, the random stream and the
    // race objects.
    g_introCountdown = g_demoMode != DEMO_NONE ? 60 : 210;
    int layer = TrackStartLayer();
    // Only racers 0 and 1 are reset here; the other slots keep what InitPlayerSpawns gave them.
    for (int i = 0; i < 2; i++) {
        Player* p = &g_playerBase[i];
        p->lap1Time = 0;
        p->lap2Time = 0;
        p->lap3Time = 0;
        p->collisionLayer = layer;
    }
    // Nobody has finished a race that is only starting, whatever ran on this level before.
    g_finishOrderCounter = 0;
    InitAIConfig();
    InitAllPlayersForRace();
    BuildChaseCamera(&g_playerBase[0], &g_camStateTable[0]);
    g_camStateTable[0].fovDetail = 32;
    InitRaceState();
}

void InitRaceState() {
    g_introTimer = 0;
    g_raceFinished = 0;
    g_fadeLevel = FADE_LEVEL_BLACK;
    g_fadeState = FADE_IN;
    g_fadeSpeed = 4;
    // All four human slots are cleared, whatever the number of viewports.
    for (int i = 0; i < 4; i++) {
        g_flyoverNearest[i] = -1;
        g_flyoverMode[i] = 0;
        g_flyoverParam[i] = 0;
        g_flyoverWpIdx[i] = 0;
        g_flyoverTimer[i] = 0;
        g_playerFinishFlag[i] = 0;
    }
    g_postRaceCameraMode = 0;
    // Only element 0 is set here. UpdateLapCounter uses elements 1..9 as tick counters, and
    // ComputeRacePositions reads g_raceOrder[n] as the racer whose turn it is.
    switch (g_raceType) {
    case RACE_GP:
        g_raceOrder[0] = 2;
        break;
    case RACE_MULTIPLAYER:
        g_raceOrder[0] = 3;
        break;
    case RACE_TIMEATTACK:
        g_raceOrder[0] = g_raceSubMode == SUBMODE_TAG ? 5 : 4;
        break;
    case RACE_SPECIAL:
        g_raceOrder[0] = 1;
        break;
    default:
        break;   // the one-on-one race keeps the kind of the introduction before it
    }
}
