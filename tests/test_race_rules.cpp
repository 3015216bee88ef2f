// Race rules on small synthetic courses: the grid, the computer racers' start, the
// countdown and the clocks, finish-line crossings and laps, positions and race completion.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <set>
#include <tuple>
#include <vector>

#include "render/camera.h"
#include "render/fade_overlay.h"
#include "shell/game_loop.h"
#include "input/input.h"
#include "input/input_words.h"
#include "core/kelvax_globals.h"
#include "net/network.h"
#include "physics/physics_main.h"
#include "core/player_struct.h"
#include "race/race_setup.h"
#include "persist/save.h"
#include "race/race_timing.h"
#include "level/track_init.h"
#include "track/track_load.h"
#include "ai/track_surface_ai.h"
#include "core/util.h"
#include "anim/animation.h"
#include "track/track_types.h"
#include "sound/sound.h"
#include "persist/ghost.h"
#include "race_world.h"

namespace {

// A circular course of radius R round the origin, run anticlockwise seen from above
// (angle t: position (R cos t, R sin t) in x and z), so at the finish line (t = 0,
// x = R) the race runs along +z: start heading 0, as on the Ruin track.
const double kPi = 3.14159265358979323846;
const int kRadius = 3000;
const int kSplinePoints = 120;

struct Course {
    std::vector<int32_t> spline;
    int32_t boundary[12];
    int32_t podium[33];
};

Course s_course;

void BuildCourse() {
    Course& c = s_course;
    c.spline.clear();
    for (int i = 0; i < kSplinePoints; i++) {
        // Point 0 just past the line, the last point just before it.
        double t = (i + 0.5) * 2 * kPi / kSplinePoints;
        c.spline.push_back(static_cast<int32_t>(std::lround(kRadius * std::cos(t))));
        c.spline.push_back(0);
        c.spline.push_back(static_cast<int32_t>(std::lround(kRadius * std::sin(t))));
    }
    // Finish line across the road at (R, 0), side lines running back along -z.
    const int32_t line[12] = {kRadius - 200, 0, 0, kRadius + 200, 0, 0,
                              kRadius + 200, 0, -300, kRadius - 200, 0, -300};
    memcpy(c.boundary, line, sizeof(line));
    memset(c.podium, 0, sizeof(c.podium));
    for (int k = 0; k < 5; k++) {   // podium places somewhere in the infield
        c.podium[3 * k] = 100 * k;
        c.podium[3 * k + 1] = 5;
    }
    for (int k = 5; k <= 9; k++) {   // the grid: a row across the road behind the line
        c.podium[3 * k] = kRadius - 120 + 60 * (k - 5);
        c.podium[3 * k + 1] = 0;
        c.podium[3 * k + 2] = -100;
    }
    c.podium[30] = kRadius;   // reverse start just past the line
    c.podium[32] = 100;
}

void UseCourse() {
    g_splineWaypoints = s_course.spline.data();
    g_posDataCount4 = kSplinePoints;
    g_trackBoundaryWaypoints = s_course.boundary;
    g_trackBoundaryCount = 4;
    g_podiumCenter = s_course.podium;
    g_podiumCount = 11;
}

void NoCourse() {
    g_splineWaypoints = nullptr;
    g_posDataCount4 = 0;
    g_trackBoundaryWaypoints = nullptr;
    g_trackBoundaryCount = 0;
    g_podiumCenter = nullptr;
    g_podiumCount = 0;
}

AiSegment* Segments() {
    return GetAIDataBuffer()->segments;
}

AiWaypoint* Waypoints() {
    return GetAIDataBuffer()->waypoints;
}

// A route of n waypoints in segment 0 following the circle (z stored negated).
void BuildRoute(int n) {
    memset(GetAIDataBuffer(), 0, AI_IMAGE_BYTES);
    for (int i = 0; i < n && i < AI_WAYPOINT_COUNT; i++) {
        double t = i * 2 * kPi / n;
        Waypoints()[i].x1 = static_cast<int16_t>(std::lround((kRadius - 150) * std::cos(t)));
        Waypoints()[i].z1 = static_cast<int16_t>(-std::lround((kRadius - 150) * std::sin(t)));
        Waypoints()[i].x2 = static_cast<int16_t>(std::lround((kRadius + 150) * std::cos(t)));
        Waypoints()[i].z2 = static_cast<int16_t>(-std::lround((kRadius + 150) * std::sin(t)));
    }
    Segments()[0].count = n;
    Segments()[0].first = 0;
}

Player* Racer(int i) {
    return &g_playerBase[i];
}

// Puts a racer on the circle at angle t (radians), on the ground.
void MoveTo(Player* p, double t) {
    p->posX = static_cast<int32_t>(std::lround(kRadius * std::cos(t) * 4096));
    p->posY = 0;
    p->posZ = static_cast<int32_t>(std::lround(kRadius * std::sin(t) * 4096));
}

void ResetRules() {
    FreshRaceWorld();
    InitTrackStorage();
    g_diDeviceReady = 1;
    g_trackId = TRACK_VESPIN_RUIN;
    g_netReadyFlag = 1;
    g_raceOrder[0] = 2;
    memset(GetAIDataBuffer(), 0, AI_IMAGE_BYTES);
    BuildCourse();
    UseCourse();
}

// The level set-up steps that place and prepare the racers, then the race start.
void StartRace() {
    InitPlayerSpawns();
    for (int i = 0; i < PLAYER_RACE_SLOTS; i++)
        InitPlayerSlot(Racer(i), Racer(i)->charId);
    InitPlayersForLevel();
    InitRaceStart();
}

class RaceRules : public testing::Test {
protected:
    void SetUp() override { ResetRules(); }
    void TearDown() override { NoCourse(); }
};

// Grid point k of the synthetic course in racer units.
std::tuple<int32_t, int32_t, int32_t> GridPoint(int k) {
    const int32_t* p = &s_course.podium[3 * k];
    return std::make_tuple(p[0] * 4096, -p[1] * 4096, p[2] * 4096);
}

std::tuple<int32_t, int32_t, int32_t> Midpoint(int a, int b) {
    const int32_t* p = &s_course.podium[3 * a];
    const int32_t* q = &s_course.podium[3 * b];
    return std::make_tuple((p[0] + q[0]) * 2048, -(p[1] + q[1]) * 2048, (p[2] + q[2]) * 2048);
}

std::tuple<int32_t, int32_t, int32_t> Pos(int i) {
    return std::make_tuple(Racer(i)->posX, Racer(i)->posY, Racer(i)->posZ);
}

}  // namespace

// ---- Race start and racer set-up ----

TEST_F(RaceRules, FiveRacersOnDistinctGridPointsFacingTheStartHeading) {
    struct { int track, heading, layer; } tracks[] = {
        {TRACK_BALMIR_ISLAND, 3072, 0}, {TRACK_TORVEN_CITY, 3648, 2}, {TRACK_VESPIN_RUIN, 0, 0},
        {TRACK_KORBEL_FACTORY, 3072, 0}, {TRACK_GLIMAR_EMERALD, 2560, 2}};
    const int spawnOrder[5] = {7, 6, 8, 5, 9};
    for (const auto& t : tracks) {
        ResetRules();
        g_trackId = t.track;
        for (int i = 0; i < 5; i++) {
            Racer(i)->charId = static_cast<int16_t>(i);
            Racer(i)->lap2Time = 999;
            Racer(i)->trackProgress = 12345;
        }
        StartRace();
        std::set<std::tuple<int32_t, int32_t, int32_t>> seen;
        for (int i = 0; i < 5; i++) {
            const Player* p = Racer(i);
            EXPECT_EQ(Pos(i), GridPoint(spawnOrder[i])) << "track " << t.track << " racer " << i;
            seen.insert(Pos(i));
            EXPECT_EQ(p->angleYaw, t.heading) << "track " << t.track << " racer " << i;
            EXPECT_EQ(p->moveMode, t.heading);
            EXPECT_EQ(p->collisionLayer, t.layer);
            EXPECT_EQ(p->racePosition, i + 1);
            EXPECT_EQ(p->lap1Time | p->lap2Time | p->lap3Time, 0);
            EXPECT_EQ(p->trackProgress, 0);
            EXPECT_EQ(p->lapsCompleted, 0);
            EXPECT_EQ(p->lapCrossFlag, 1);
            EXPECT_EQ(p->charId, i);
            EXPECT_EQ(p->displayCharId, i);
            EXPECT_EQ(p->prevAnimId, -1);
            EXPECT_EQ(p->sfxTrigger, -1);
            EXPECT_EQ(p->groundHeight, p->posY);
            EXPECT_EQ(p->prevPosZ, p->posZ);
        }
        EXPECT_EQ(seen.size(), 5u) << "track " << t.track;
        EXPECT_EQ(g_introCountdown, 210);
        EXPECT_EQ(g_raceOrder[0], 2);
        EXPECT_EQ(g_camStateTable[0].fovDetail, 32);
        EXPECT_EQ(g_fadeState, FADE_IN);
        EXPECT_EQ(g_fadeLevel, FADE_LEVEL_BLACK);
    }
}

TEST_F(RaceRules, LevelSetUpPlacesTheRacersAndLoadsTheBestLaps) {
    struct Case { int raceType, subMode, base; } cases[] = {
        {RACE_GP, SUBMODE_NORMAL, 147}, {RACE_CHAMPIONSHIP, SUBMODE_NORMAL, 147},
        {RACE_TIMEATTACK, SUBMODE_NORMAL, 157}, {RACE_TIMEATTACK, SUBMODE_REVERSE, 167},
        {RACE_TIMEATTACK, SUBMODE_TAG, -1}};
    for (const auto& c : cases) {
        ResetRules();
        g_raceType = c.raceType;
        g_raceSubMode = c.subMode;
        for (int k = 0; k < 10; k++) {
            g_checkpointB[k] = -7;
            for (int base : {147, 157, 167})
                g_saveBlock[base + TRACK_VESPIN_RUIN + 41 * k] = base * 100 + k;
        }
        InitLevel();
        for (int k = 0; k < 10; k++)
            EXPECT_EQ(g_checkpointB[k], c.base < 0 ? -7 : c.base * 100 + k) << c.raceType << "/" << c.subMode;
        EXPECT_EQ(g_introCountdown, 210);
        // The level set-up loads the track's own point lists (none here), so the test course
        // is gone: the racers are not placed on a previous level's grid.
        EXPECT_EQ(Pos(0), std::make_tuple(0, 0, 0));
        EXPECT_EQ(Racer(0)->lapCrossFlag, 1);
    }
    ResetRules();
    g_demoMode = DEMO_TITLE;
    InitLevel();
    EXPECT_EQ(g_introCountdown, 80);
}

TEST_F(RaceRules, GridOfMultiplayerAndTimeAttackRaces) {
    using P = std::tuple<int32_t, int32_t, int32_t>;
    struct Case {
        int raceType, subMode, players;
        std::vector<P> expected;
        int heading0;
    } cases[] = {
        {RACE_MULTIPLAYER, SUBMODE_NORMAL, 2, {GridPoint(6), GridPoint(8)}, 0},
        {RACE_MULTIPLAYER, SUBMODE_NORMAL, 3, {GridPoint(7), GridPoint(6), GridPoint(8)}, 0},
        {RACE_MULTIPLAYER, SUBMODE_BALLOON, 4, {Midpoint(6, 7), Midpoint(7, 8), Midpoint(5, 6), Midpoint(8, 9)}, 0},
        {RACE_TIMEATTACK, SUBMODE_NORMAL, 2, {GridPoint(7), GridPoint(7)}, 0},
        {RACE_TIMEATTACK, SUBMODE_REVERSE, 2, {GridPoint(10), GridPoint(10)}, 2048},
        {RACE_TIMEATTACK, SUBMODE_TAG, 5, {GridPoint(7), GridPoint(6), GridPoint(8), GridPoint(5), GridPoint(9)}, 0},
    };
    for (const Case& c : cases) {
        ResetRules();
        g_raceType = c.raceType;
        g_raceSubMode = c.subMode;
        g_numPlayers = c.players;
        StartRace();
        for (size_t i = 0; i < c.expected.size(); i++)
            EXPECT_EQ(Pos(static_cast<int>(i)), c.expected[i]) << "type " << c.raceType << " sub-mode " << c.subMode
                                                               << " players " << c.players << " racer " << i;
        EXPECT_EQ(Racer(0)->angleYaw, c.heading0);
        if (c.raceType == RACE_TIMEATTACK && c.subMode != SUBMODE_TAG) {
            EXPECT_EQ(Racer(1)->angleYaw, c.heading0);   // the ghost starts as racer 0
            EXPECT_EQ(g_raceOrder[0], 4);
        }
    }
    EXPECT_EQ(g_raceOrder[0], 5);   // the last case: tag
}

TEST_F(RaceRules, ShortOrMissingPointListsLeaveTheRacersWhereTheyAre) {
    for (int count : {0, 9}) {
        ResetRules();
        g_podiumCount = count;
        Racer(2)->posX = 777;
        Racer(0)->angleYaw = 55;
        StartRace();
        EXPECT_EQ(Racer(2)->posX, 777) << count;
        EXPECT_EQ(Racer(0)->angleYaw, 55) << count;
        EXPECT_EQ(Racer(2)->angleYaw, 55) << count;   // the computer racers face racer 0's way
    }
    ResetRules();
    g_podiumCenter = nullptr;
    g_podiumCount = 11;
    StartRace();
    EXPECT_EQ(Racer(0)->posX, 0);

    // Without the reverse start, a reverse time attack starts on grid point 7, turned.
    ResetRules();
    g_podiumCount = 10;
    g_raceType = RACE_TIMEATTACK;
    g_raceSubMode = SUBMODE_REVERSE;
    g_numPlayers = 1;
    StartRace();
    EXPECT_EQ(Pos(0), GridPoint(7));
    EXPECT_EQ(Racer(0)->angleYaw, 2048);

    // Points far outside any track are held to what a position can store.
    ResetRules();
    s_course.podium[21] = INT32_MAX;
    s_course.podium[22] = INT32_MIN;
    StartRace();
    EXPECT_EQ(Racer(0)->posX, INT32_MAX);
    EXPECT_EQ(Racer(0)->posY, INT32_MAX);
}

TEST_F(RaceRules, ComputerRacerSpeedFromDifficultyTrackAndCharacter) {
    struct Case { int track, charId, difficulty, demo, raceType, subMode; unsigned expected; } cases[] = {
        {TRACK_VESPIN_RUIN, CHAR_PEXO, DIFF_HARD, DEMO_NONE, RACE_GP, SUBMODE_NORMAL, 61},
        {TRACK_BALMIR_ISLAND, CHAR_WENDO, DIFF_HARD, DEMO_NONE, RACE_GP, SUBMODE_NORMAL, 78},
        // A title demo runs at normal difficulty and without the one-third reduction.
        {TRACK_BALMIR_ISLAND, CHAR_WENDO, DIFF_HARD, DEMO_TITLE, RACE_GP, SUBMODE_NORMAL, 72},
        {TRACK_BALMIR_ISLAND, CHAR_WENDO, DIFF_EASY, DEMO_REPLAY, RACE_GP, SUBMODE_NORMAL, 35},
        {TRACK_GLIMAR_EMERALD, CHAR_SUPER_PEXO, DIFF_EASY, DEMO_NONE, RACE_GP, SUBMODE_NORMAL, 86},
        {TRACK_KORBEL_FACTORY, CHAR_OSKA, DIFF_NORMAL, DEMO_NONE, RACE_SPECIAL, SUBMODE_NORMAL, 82},
        {TRACK_GLIMAR_EMERALD, CHAR_PEXO, DIFF_NORMAL, DEMO_NONE, RACE_TIMEATTACK, SUBMODE_TAG, 32},
        // Values from a damaged settings file or demo fall back to defaults.
        {TRACK_KORBEL_FACTORY, 42, 7, DEMO_NONE, RACE_GP, SUBMODE_NORMAL, 52},
        {9, CHAR_PEXO, DIFF_NORMAL, DEMO_NONE, RACE_GP, SUBMODE_NORMAL, 52},
    };
    for (const auto& c : cases) {
        ResetRules();
        g_trackId = c.track;
        Racer(0)->charId = static_cast<int16_t>(c.charId);
        g_difficultyConfig = c.difficulty;
        g_demoMode = c.demo;
        g_raceType = c.raceType;
        g_raceSubMode = c.subMode;
        InitAIConfig();
        EXPECT_EQ(g_baseSpeedFactor, c.expected) << "track " << c.track << " char " << c.charId;
        EXPECT_EQ(g_aiSpeedFactor, g_baseSpeedFactor);
        int f = g_aiSpeedFactor + 128;
        EXPECT_EQ(g_precompMaxSpeed, f * 4500 >> 8);
        EXPECT_EQ(g_precompSpeed4, f * 24576 >> 8);
        EXPECT_GT(g_rubberBandDivisor, 0);
    }
}

TEST_F(RaceRules, ComputerRacersStartParametersAndWaypoints) {
    BuildRoute(200);
    g_trackId = TRACK_TORVEN_CITY;
    Racer(0)->charId = CHAR_PEXO;
    for (int i = 1; i < 5; i++)
        Racer(i)->charId = static_cast<int16_t>(i);
    StartRace();
    for (int i = 1; i < 5; i++) {
        const Player* p = Racer(i);
        EXPECT_EQ(p->waypointIdx, 166) << i;
        EXPECT_EQ(p->aiSpeed, g_precompMaxSpeed);
        EXPECT_EQ(p->speedModifier, static_cast<uint16_t>(g_precompMaxSpeed));
        EXPECT_EQ(p->maxSpeedCap, g_precompSpeed4);
        EXPECT_EQ(p->aiSteerCurrent, 127);
        EXPECT_EQ(p->aiSteerTarget, 128);
        EXPECT_EQ(p->ring.segId[0], 255);
        EXPECT_EQ(p->angleYaw, 3648);
        EXPECT_EQ(p->targetYaw, 3648);
        EXPECT_EQ(p->speedField, g_aiSpeedFactor);
        int f = g_aiSpeedFactor + 128;
        EXPECT_EQ(p->paramMaxSpeed, f * (g_charStatsTable[i][STAT_TOP_SPEED] * 36 / 32) / 256);
        EXPECT_EQ(p->paramDrag, g_charStatsTable[i][STAT_GRIP] * 4);
        EXPECT_EQ(p->turnRateLimit, g_charStatsTable[i][STAT_TURN] * 3 / 2);
    }
    // Collision radius from row 0 of the speed table: 44 for character 3, 7/8 of it.
    EXPECT_EQ(Racer(3)->speedCategory, 38);

    // Tag on Emerald: racers 1 and 3 run the other way from waypoint 165.
    ResetRules();
    BuildRoute(200);
    g_trackId = TRACK_GLIMAR_EMERALD;
    g_raceType = RACE_TIMEATTACK;
    g_raceSubMode = SUBMODE_TAG;
    StartRace();
    const int wp[5] = {0, 165, 168, 165, 168};
    for (int i = 1; i < 5; i++) {
        EXPECT_EQ(Racer(i)->waypointIdx, wp[i]) << i;
        EXPECT_EQ(Racer(i)->directionFlip, i & 1) << i;
        EXPECT_EQ(Racer(i)->angleYaw, (i & 1) ? (2560 + 2048) & 0xFFF : 2560) << i;
        EXPECT_EQ(Racer(i)->turnTimer, 180);
    }
    EXPECT_EQ(Racer(3)->speedCategory, (20 * 9) >> 3);   // character 0 in tag
}

TEST_F(RaceRules, StartWaypointOfAShortOrDamagedRoute) {
    // Racer 0 at angle t of the circle is nearest to waypoint t * 100 / 2pi of a route
    // of 100.
    struct Case { int track, count, first; double angle; int expected; } cases[] = {
        {TRACK_TORVEN_CITY, 100, 0, 0.0, 0},            // no waypoint 166: the nearest instead
        {TRACK_TORVEN_CITY, 100, 0, kPi / 2, 25},
        {TRACK_GLIMAR_EMERALD, 168, 0, kPi / 2, 25},    // no waypoint 168
        {TRACK_TORVEN_CITY, 100, 1000, kPi / 2, 0},     // range past the 1024 waypoints
        {TRACK_TORVEN_CITY, -5, 0, kPi / 2, 0},
        {TRACK_TORVEN_CITY, 100, -1, kPi / 2, 0},
        {TRACK_BALMIR_ISLAND, 100, 25, kPi / 2, 25},    // the route stored from index 25
        {TRACK_BALMIR_ISLAND, 0, 0, kPi / 2, 0},
    };
    for (const auto& c : cases) {
        ResetRules();
        BuildRoute(100);
        if (c.first == 25)
            memmove(Waypoints() + 25, Waypoints(), 100 * sizeof(AiWaypoint));
        Segments()[0].count = c.count;
        Segments()[0].first = c.first;
        g_trackId = c.track;
        StartRace();
        MoveTo(Racer(0), c.angle);
        InitAllPlayersForRace();
        EXPECT_EQ(Racer(1)->waypointIdx, c.expected)
            << "track " << c.track << " count " << c.count << " first " << c.first << " angle " << c.angle;
    }
    // No AI image at all.
    EXPECT_EQ(AiSegmentWaypoints(0, nullptr), 0);
    EXPECT_EQ(AiSegmentWaypoints(64, nullptr), 0);
    EXPECT_EQ(AiSegmentWaypoints(-1, nullptr), 0);
}

// ---- Countdown, clocks, random stream ----

TEST_F(RaceRules, CountdownMasksSteeringAndTheClockStartsAtTheSignal) {
    StartRace();
    ASSERT_EQ(g_introCountdown, 210);
    g_diKeyboardState[0xCB] = 0x80;   // left
    g_diKeyboardState[0xC8] = 0x80;   // accelerate
    int ticks = 0;
    int timerAtSignal = -1;
    while (g_introCountdown > 0 && ticks < 1000) {
        UpdatePerPlayerInput();
        EXPECT_EQ(g_perPlayerInput[0] & 0x4000, 0) << "countdown " << g_introCountdown;
        RunRaceTick(nullptr, 0);
        ticks++;
        if (g_introCountdown == 0)
            timerAtSignal = g_introTimer;
        for (int i = 0; i < 5; i++)
            ASSERT_EQ(Racer(i)->lap1Time, 0) << "tick " << ticks;
    }
    EXPECT_EQ(ticks, 210);
    EXPECT_EQ(timerAtSignal, 60);
    for (int t = 1; t <= 10; t++) {
        UpdatePerPlayerInput();
        EXPECT_EQ(g_perPlayerInput[0] & 0x5000, 0x5000);
        RunRaceTick(nullptr, 0);
        EXPECT_EQ(Racer(0)->lap1Time, 2 * t);
        EXPECT_EQ(Racer(4)->lap1Time, 2 * t);
        EXPECT_EQ(g_introTimer, 60 - t);
    }
}

TEST_F(RaceRules, NetworkStartHoldsAtThreeUntilEveryPeerIsReady) {
    StartRace();
    g_isNetworkGame = 1;
    g_netSessionActive = 1;
    g_netReadyFlag = 0;
    g_introCountdown = 4;
    g_totalFrames2 = 1000;
    UpdateLapCounter(1);
    EXPECT_EQ(g_introCountdown, 3);
    for (int f = 0; f < 600; f++) {
        g_totalFrames2++;
        UpdateLapCounter(1);
        ASSERT_EQ(g_introCountdown, 3);
        ASSERT_EQ(Racer(0)->lap1Time, 0);
    }
    g_totalFrames2++;
    UpdateLapCounter(1);
    EXPECT_EQ(g_introCountdown, 2);
    EXPECT_EQ(g_netReadyFlag, 1);

    // A peer that is ready ends the hold at once.
    g_introCountdown = 3;
    g_netReadyFlag = 1;
    UpdateLapCounter(1);
    EXPECT_EQ(g_introCountdown, 2);
}

TEST_F(RaceRules, RandomStreamIsResetSixtyTicksBeforeTheSignal) {
    // Two races that use the stream differently before the reset, one of them a replay
    // (its countdown starts at 60), reach the signal in the same state.
    struct State {
        long ptrBeforeReset;
        int idx;
        int totalFrames;
        std::vector<int> order;
        std::vector<unsigned> next;
    };
    auto run = [](int demo, int drawsPerTick) {
        ResetRules();
        g_demoMode = demo;
        StartRace();
        if (demo != DEMO_NONE) {
            EXPECT_EQ(g_introCountdown, 60);
        }
        State s;
        s.ptrBeforeReset = -1;
        int resetTick = -1;
        for (int t = 0; g_introCountdown > 0; t++) {
            for (int d = 0; d < drawsPerTick && g_introCountdown > 60; d++) {
                StreamRead();
                RandomRingByte();
            }
            int before = g_introCountdown;
            if (before == 60) {
                resetTick = t;
                s.ptrBeforeReset = static_cast<long>(g_ringSpawnReadPtr - reinterpret_cast<uint8_t*>(g_randomRingBuffer));
            }
            RunRaceTick(nullptr, 0);
        }
        EXPECT_GE(resetTick, 0);
        s.idx = g_randomRingIdx;
        s.totalFrames = g_totalFrames;
        s.order.assign(g_raceOrder + 1, g_raceOrder + 10);
        for (int k = 0; k < 8; k++)
            s.next.push_back(StreamRead() ^ (static_cast<unsigned>(RandomRingByte()) << 16));
        return s;
    };
    State a = run(DEMO_NONE, 0);
    State b = run(DEMO_NONE, 3);
    State c = run(DEMO_REPLAY, 0);
    EXPECT_NE(b.ptrBeforeReset, a.ptrBeforeReset);   // the streams differed until the reset
    EXPECT_EQ(a.idx, 60);
    EXPECT_EQ(a.totalFrames, 150 + 60);
    for (const State* s : {&b, &c}) {
        EXPECT_EQ(s->idx, a.idx);
        EXPECT_EQ(s->next, a.next);
        EXPECT_EQ(s->totalFrames, a.totalFrames);
        EXPECT_EQ(s->order, a.order);
    }
}

// ---- Laps ----

namespace {

// Drives racer p from angle a to angle b (radians, either way) in small steps, running
// the finish-line detector at every step.
void Drive(Player* p, double a, double b) {
    const double step = 2 * kPi / 400;
    int n = static_cast<int>(std::fabs(b - a) / step) + 1;
    for (int k = 1; k <= n; k++) {
        MoveTo(p, a + (b - a) * k / n);
        UpdatePlayerLapSector(p);
    }
}

}  // namespace

TEST_F(RaceRules, ForwardCrossingsCountBackwardOnesAreUndoneAndTheRaceIsThreeLaps) {
    StartRace();
    Player* p = Racer(0);
    const double start = std::atan2(-100.0, kRadius);   // the grid, behind the line
    UpdatePlayerLapSector(p);
    EXPECT_EQ(p->lapSector, 7);

    Drive(p, start, 0.05);   // off the grid over the start line: not a lap
    EXPECT_EQ(p->lapsCompleted, 0);
    EXPECT_EQ(p->lapCrossFlag, 0);
    EXPECT_EQ(p->lapSector, 6);

    Drive(p, 0.05, 2 * kPi + 0.05);   // one lap
    EXPECT_EQ(p->lapsCompleted, 1);

    Drive(p, 2 * kPi + 0.05, 2 * kPi - 0.05);   // back over the line
    EXPECT_EQ(p->lapsCompleted, 1);
    EXPECT_EQ(p->lapCrossFlag, 1);
    Drive(p, 2 * kPi - 0.05, 2 * kPi + 0.05);   // and forward again: no lap
    EXPECT_EQ(p->lapsCompleted, 1);
    EXPECT_EQ(p->lapCrossFlag, 0);

    Drive(p, 0.05, 4 * kPi + 0.05);
    EXPECT_EQ(p->lapsCompleted, 3);
    EXPECT_EQ(static_cast<uint32_t>(p->trackProgress), 0xFFFFFFFFu);
    EXPECT_EQ(g_finishOrderCounter, 1);
    Drive(p, 0.05, 2 * kPi + 0.05);   // the race is over for this racer
    EXPECT_EQ(p->lapsCompleted, 3);
    EXPECT_EQ(g_finishOrderCounter, 1);

    CheckRaceCompletion();
    EXPECT_EQ(g_raceFinished, RACE_FINISH_HUMAN);
    EXPECT_EQ(g_fadeState, FADE_OUT);
    EXPECT_EQ(g_fadeSpeed, 16);
}

TEST_F(RaceRules, ReverseTimeAttackCountsCrossingsTheOtherWay) {
    g_raceType = RACE_TIMEATTACK;
    g_raceSubMode = SUBMODE_REVERSE;
    g_numPlayers = 1;
    StartRace();
    Player* p = Racer(0);
    UpdatePlayerLapSector(p);   // on the reverse start, past the line: "before" when reversed
    EXPECT_EQ(p->lapSector, 7);
    const double start = std::atan2(100.0, kRadius);
    Drive(p, start, -0.05);
    EXPECT_EQ(p->lapsCompleted, 0);
    Drive(p, -0.05, -2 * kPi - 0.05);
    EXPECT_EQ(p->lapsCompleted, 1);
}

TEST_F(RaceRules, HeightGateOfTheCityFinishLine) {
    g_trackId = TRACK_TORVEN_CITY;
    StartRace();
    Player* p = Racer(0);
    struct { int32_t posY; int counts; } cases[] = {
        {0, 1}, {-1, 0}, {-5681152, 0}, {-5681153, 1}};
    for (const auto& c : cases) {
        p->lapsCompleted = 0;
        p->lapCrossFlag = 0;
        p->lapSector = 7;
        MoveTo(p, 0.05);
        p->posY = c.posY;
        UpdatePlayerLapSector(p);
        EXPECT_EQ(p->lapsCompleted, c.counts) << c.posY;
        EXPECT_EQ(p->lapSector, 6) << c.posY;   // stored whether evaluated or not
    }
}

TEST_F(RaceRules, ALapAsFastAsTheRecordIsFlaggedAsBest) {
    StartRace();
    Player* p = Racer(0);
    struct { int lapTime, record; bool best; } cases[] = {
        {1800, 1800, true}, {1799, 1800, true}, {1801, 1800, false}};
    for (const auto& c : cases) {
        g_checkpointB[p->charId] = c.record;
        p->lapsCompleted = 0;
        p->lapCrossFlag = 0;
        p->lap1Time = c.lapTime;
        p->lapSector = 7;
        MoveTo(p, 0.05);
        UpdatePlayerLapSector(p);
        ASSERT_EQ(p->lapsCompleted, 1);
        EXPECT_EQ((static_cast<uint32_t>(p->lap1Time) & LAP_FLAG_BEST) != 0, c.best) << c.lapTime;
        EXPECT_EQ(LapTimeValue(p->lap1Time), c.lapTime);
        EXPECT_EQ(g_checkpointB[p->charId], c.best ? c.lapTime : c.record);
    }
    // The race time ignores the flags.
    p->lap1Time = static_cast<int32_t>(LAP_FLAG_BEST | 100);
    p->lap2Time = 200;
    p->lap3Time = static_cast<int32_t>(0xFF000000u | 300);
    EXPECT_EQ(RaceTime(p), 600);
}

TEST_F(RaceRules, NoFinishLineOrAShortOneCountsNothing) {
    StartRace();
    Player* p = Racer(0);
    p->lapCrossFlag = 0;
    for (int count : {0, 3}) {
        g_trackBoundaryCount = count;
        p->lapSector = 7;
        MoveTo(p, 0.05);
        UpdatePlayerLapSector(p);
        EXPECT_EQ(p->lapsCompleted, 0);
    }
    // Hostile finish-line coordinates still give a code, without overflow.
    g_trackBoundaryCount = 4;
    for (int k = 0; k < 12; k++)
        s_course.boundary[k] = (k & 1) ? INT32_MIN : INT32_MAX;
    p->posX = INT32_MIN;
    p->posZ = INT32_MAX;
    UpdatePlayerLapSector(p);
    EXPECT_GE(p->lapSector, 0);
    EXPECT_LE(p->lapSector, 7);
}

// ---- Positions ----

namespace {

// Runs position ticks until every racer has been measured and a re-sort has happened.
void SettlePositions() {
    for (int t = 0; t < 2 * g_numPlayers; t++) {
        ComputeRacePositions(g_numPlayers);
        UpdateLapCounter(0);
    }
}

}  // namespace

TEST_F(RaceRules, PositionsRankByProgressAndEarlierFinishersStayAhead) {
    StartRace();
    // On the grid everybody has progress 0; equal racers change places on every pass of
    // the sort, which turns the order round.
    SettlePositions();
    for (int i = 0; i < 5; i++)
        EXPECT_EQ(Racer(i)->racePosition, 5 - i) << "racer " << i;

    // Everybody over the start line; racer i at angle a[i] of lap 1.
    const double a[5] = {0.4, 2.0, 1.1, 5.5, 3.0};
    for (int i = 0; i < 5; i++) {
        Racer(i)->lapCrossFlag = 0;
        MoveTo(Racer(i), a[i]);
    }
    SettlePositions();
    const int expected[5] = {5, 3, 4, 1, 2};
    for (int i = 0; i < 5; i++)
        EXPECT_EQ(Racer(i)->racePosition, expected[i]) << "racer " << i;

    // Within one spline segment the racer further along ranks ahead.
    double seg = 2 * kPi / kSplinePoints;
    MoveTo(Racer(2), 10.55 * seg);
    MoveTo(Racer(4), 10.8 * seg);
    SettlePositions();
    EXPECT_LT(Racer(4)->racePosition, Racer(2)->racePosition);
    MoveTo(Racer(2), 10.95 * seg);
    SettlePositions();
    EXPECT_LT(Racer(2)->racePosition, Racer(4)->racePosition);

    // A lap more counts more than any distance.
    Racer(1)->lapsCompleted = 1;
    MoveTo(Racer(1), 0.1);
    SettlePositions();
    EXPECT_EQ(Racer(1)->racePosition, 1);

    // Racer 3 finishes, then racer 0; racer 2 is on its last lap far ahead of both.
    for (int i : {3, 0}) {
        Racer(i)->lapsCompleted = 2;
        MoveTo(Racer(i), -0.05);
        UpdatePlayerLapSector(Racer(i));
        MoveTo(Racer(i), 0.05);
        UpdatePlayerLapSector(Racer(i));
        ASSERT_EQ(Racer(i)->lapsCompleted, 3);
    }
    Racer(2)->lapsCompleted = 2;
    MoveTo(Racer(2), 6.0);
    SettlePositions();
    EXPECT_EQ(Racer(3)->racePosition, 1);
    EXPECT_EQ(Racer(0)->racePosition, 2);
    EXPECT_EQ(Racer(2)->racePosition, 3);
}

TEST_F(RaceRules, ProgressKeepsGrowingOverTheFinishLine) {
    // Round once and on, with the lap detector (the lap counts) and without it (a line
    // jumped over): progress grows all the way and ends at the same spline index.
    for (bool detector : {true, false}) {
        ResetRules();
        g_numPlayers = 1;
        StartRace();
        Player* p = Racer(0);
        p->lapCrossFlag = 0;
        uint32_t last = 0;
        double end = 1.0;
        for (double t = 1.0; t < 2 * kPi + 0.3; t += 0.02) {
            end = t;
            MoveTo(p, t);
            if (detector)
                UpdatePlayerLapSector(p);
            ComputeRacePositions(1);
            uint32_t now = static_cast<uint32_t>(p->trackProgress);
            ASSERT_GE(now, last) << "angle " << t << " detector " << detector;
            last = now;
        }
        EXPECT_EQ(p->lapsCompleted, detector ? 1 : 0);
        EXPECT_EQ(last >> 21, static_cast<uint32_t>(kSplinePoints + 5)) << detector;
        EXPECT_EQ(static_cast<uint32_t>(p->progressHighWater), last);

        if (detector) {
            // Backing over the line loses the lap again; the high-water mark stays.
            for (double t = end; t > 2 * kPi - 0.3; t -= 0.02) {
                MoveTo(p, t);
                UpdatePlayerLapSector(p);
                ComputeRacePositions(1);
            }
            EXPECT_EQ(p->lapCrossFlag, 1);
            EXPECT_EQ(static_cast<uint32_t>(p->trackProgress) >> 21, static_cast<uint32_t>(kSplinePoints - 6));
            EXPECT_EQ(static_cast<uint32_t>(p->progressHighWater), last);
        }
    }

    // Behind the start line before the first crossing: no progress.
    Player* p = Racer(0);
    p->lapsCompleted = 0;
    p->lapCrossFlag = 1;
    MoveTo(p, -0.02);
    ComputeRacePositions(1);
    EXPECT_EQ(p->trackProgress, 0);
}

TEST_F(RaceRules, PositionsWithoutOrWithATinySplineDoNothingHarmful) {
    StartRace();
    for (int i = 0; i < 5; i++) {
        Racer(i)->lapCrossFlag = 0;
        MoveTo(Racer(i), 0.3 * (i + 1));
    }
    for (int count : {0, -4}) {
        g_posDataCount4 = count;
        Racer(2)->racePosition = 3;
        SettlePositions();
        EXPECT_EQ(Racer(2)->racePosition, 3) << count;
    }
    g_posDataCount4 = kSplinePoints;
    g_splineWaypoints = nullptr;
    SettlePositions();
    // One to ten points: positions still come out, nothing is read past the list.
    for (int count = 1; count <= 10; count++) {
        std::vector<int32_t> tiny(s_course.spline.begin(), s_course.spline.begin() + 3 * count);
        g_splineWaypoints = tiny.data();
        g_posDataCount4 = count;
        SettlePositions();
        std::set<int> places;
        for (int i = 0; i < 5; i++)
            places.insert(Racer(i)->racePosition);
        EXPECT_EQ(places.size(), 5u) << count;
    }
    // Hostile coordinates in the list and extreme positions: no overflow anywhere.
    std::vector<int32_t> wild;
    for (int k = 0; k < 3 * 40; k++)
        wild.push_back((k * 7919) % 3 == 0 ? INT32_MIN : ((k & 1) ? INT32_MAX : k));
    g_splineWaypoints = wild.data();
    g_posDataCount4 = 40;
    Racer(1)->posX = INT32_MIN;
    Racer(1)->posY = INT32_MIN;
    Racer(1)->posZ = INT32_MAX;
    Racer(1)->lapsCompleted = 2;
    SettlePositions();
    g_splineWaypoints = s_course.spline.data();
    g_posDataCount4 = kSplinePoints;
    // Counts outside the racer table are refused.
    ComputeRacePositions(0);
    ComputeRacePositions(6);
    ComputeRacePositions(-1);
}

// ---- Race completion ----

TEST_F(RaceRules, WhyARaceEnds) {
    struct Case {
        const char* what;
        int raceType, subMode, demo;
        void (*arrange)();
        int code;
    } cases[] = {
        {"racer 0 finished", RACE_GP, SUBMODE_NORMAL, DEMO_NONE, [] { Racer(0)->lapsCompleted = 3; }, 1},
        {"computer racer finished", RACE_GP, SUBMODE_NORMAL, DEMO_NONE, [] { Racer(2)->lapsCompleted = 3; }, 0},
        {"four finishers", RACE_GP, SUBMODE_NORMAL, DEMO_NONE, [] { g_finishOrderCounter = 4; }, 2},
        {"59 minutes", RACE_GP, SUBMODE_NORMAL, DEMO_NONE,
         [] { Racer(0)->lap1Time = 100000; Racer(0)->lap2Time = 100000; Racer(0)->lap3Time = 12401; }, 2},
        {"just under 59 minutes", RACE_GP, SUBMODE_NORMAL, DEMO_NONE,
         [] { Racer(0)->lap1Time = 100000; Racer(0)->lap2Time = 100000; Racer(0)->lap3Time = 12400; }, 0},
        {"rival finished", RACE_CHAMPIONSHIP, SUBMODE_NORMAL, DEMO_NONE, [] { Racer(1)->lapsCompleted = 3; }, 1},
        {"start in a replay", RACE_GP, SUBMODE_NORMAL, DEMO_REPLAY, [] { g_inputBits = 0x08; }, 3},
        {"start in a race", RACE_GP, SUBMODE_NORMAL, DEMO_NONE, [] { g_inputBits = 0x08; }, 0},
        {"four tag catches", RACE_TIMEATTACK, SUBMODE_TAG, DEMO_NONE, [] { g_p1CollectionCount = 4; }, 1},
        {"five balloons", RACE_TIMEATTACK, SUBMODE_BALLOON, DEMO_NONE, [] { Racer(0)->collisionCount = 5; }, 1},
        {"four balloons", RACE_TIMEATTACK, SUBMODE_BALLOON, DEMO_NONE, [] { Racer(0)->collisionCount = 4; }, 0},
        {"post-race camera", RACE_GP, SUBMODE_NORMAL, DEMO_NONE, [] { g_postRaceCameraMode = 240; }, 4},
    };
    for (const Case& c : cases) {
        ResetRules();
        g_raceType = c.raceType;
        g_raceSubMode = c.subMode;
        g_demoMode = c.demo;
        StartRace();
        g_fadeState = FADE_NONE;
        c.arrange();
        CheckRaceCompletion();
        EXPECT_EQ(g_raceFinished, c.code) << c.what;
        EXPECT_EQ(g_fadeState, c.code ? FADE_OUT : FADE_NONE) << c.what;
    }
}

TEST_F(RaceRules, PostRaceCameraOrbits) {
    StartRace();
    g_raceFinished = 1;
    g_postRaceCameraMode = 1;
    g_orbitAngle = 4090;
    CheckRaceCompletion();
    EXPECT_EQ(g_postRaceCameraMode, 2);
    EXPECT_EQ(g_orbitAngle, (4090 + 15) & 0xFFF);
    EXPECT_EQ(g_raceFinished, 1);
}

// A whole headless race: racer 0 driven round the course by hand through the race tick.
TEST_F(RaceRules, HeadlessGrandPrixOfThreeLaps) {
    StartRace();
    const double start = std::atan2(-100.0, kRadius);
    double angle = start;
    int ticks = 0, racing = 0;
    while (g_raceFinished == 0 && ticks < 5000) {
        if (g_introCountdown == 0) {
            angle += 2 * kPi / 150;   // five seconds a lap
            MoveTo(Racer(0), angle);
            racing++;
        }
        RunRaceTick(nullptr, 0);
        ticks++;
        if (racing == 20) {
            EXPECT_EQ(Racer(0)->racePosition, 1);
        }
    }
    EXPECT_EQ(g_raceFinished, RACE_FINISH_HUMAN);
    EXPECT_EQ(Racer(0)->lapsCompleted, 3);
    EXPECT_EQ(Racer(0)->racePosition, 1);
    // Three laps of the circle plus the way from the grid, two 60ths per racing tick.
    // The ticks of the last crossing and of the completion check run no clock.
    EXPECT_EQ(RaceTime(Racer(0)), 2 * (racing - 2));
    EXPECT_NEAR(LapTimeValue(Racer(0)->lap2Time), 300, 2);
    for (int i = 1; i < 5; i++) {
        EXPECT_EQ(Racer(i)->lapsCompleted, 0);
        EXPECT_GT(Racer(i)->racePosition, 1);
    }
}
