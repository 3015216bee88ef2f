// Computer racers: route stepping, the driver's hints and recovery, the rubber band, the
// computer racer physics, hostile route data, and whole races on the generated tracks.
#include <gtest/gtest.h>

#include <cstdlib>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "shell/game_loop.h"
#include "track/ter_types.h"
#include "shell/init.h"
#include "input/input.h"
#include "core/kelvax_globals.h"
#include "physics/physics_main.h"
#include "physics/player_movement.h"
#include "core/player_struct.h"
#include "shell/quick_race.h"
#include "race/race_update.h"
#include "race/race_setup.h"
#include "race/race_timing.h"
#include "race_world.h"
#include "test_support.h"
#include "track/track_load.h"
#include "ai/track_surface_ai.h"
#include "core/util.h"
#include "physics/vehicle_physics.h"
#include "physics/physics_small.h"
#include "core/collect_effect.h"

namespace {

const double kPi = 3.14159265358979323846;

AiImage* Image() {
    return GetAIDataBuffer();
}

Player* Racer(int i) {
    return &g_playerBase[i];
}

// The terrain's grid index as the loader set it up; the route tests run with none.
uint16_t* const s_terrainGridIndex = g_terGridIndex;

void ResetWorld() {
    FreshRaceWorld();
    InitTrackStorage();
    memset(GetAIDataBuffer(), 0, AI_IMAGE_BYTES);
    g_terSurfaceCount = 0;
    g_terGridIndex = nullptr;
    g_raceOrder[0] = 2;
}

// Segment s of n waypoints starting at absolute index first, laid along a circle of
// radius R (anticlockwise seen from above, lines 300 units wide).
void CircleSegment(int s, int first, int n, int R) {
    for (int i = 0; i < n; i++) {
        double t = i * 2 * kPi / n;
        AiWaypoint& w = Image()->waypoints[first + i];
        w.x1 = static_cast<int16_t>(std::lround((R - 150) * std::cos(t)));
        w.z1 = static_cast<int16_t>(-std::lround((R - 150) * std::sin(t)));
        w.x2 = static_cast<int16_t>(std::lround((R + 150) * std::cos(t)));
        w.z2 = static_cast<int16_t>(-std::lround((R + 150) * std::sin(t)));
    }
    Image()->segments[s].count = n;
    Image()->segments[s].first = first;
}

// The race set-up of the computer racers on the route in the AI image.
void PrepareDrivers() {
    InitAIConfig();
    InitAllPlayersForRace();
}

// Stand-in for the movement step while the terrain is not in this tree: flat ground at 0.
void FlatGround(Player* p) {
    if (p->posY >= 0) {
        p->posY = 0;
        p->velY = 0;
        p->groundedFlag = 1;
        p->airTimer = 0;
    } else {
        p->groundedFlag = 0;
    }
}

// The stand-in ground has no surfaces and so no checkpoint hints: every tick counts as one.
void FlatGroundWithCheckpoints(Player* p) {
    FlatGround(p);
    p->ring.stuckTimer = 0;
    p->respawnX = p->posX;
    p->respawnY = p->posY;
    p->respawnZ = p->posZ;
}

void DriveTick(int first, int last, void (*ground)(Player*) = FlatGround) {
    AdjustRubberBandAI();
    for (int i = first; i <= last; i++) {
        TrackSurfaceAI(Racer(i));
        PlayerPhysicsMain(Racer(i));
        ground(Racer(i));
    }
    UpdateLapCounter(0);
}

// Forward waypoint steps along segment 0 between two indices.
int StepsAlong(int from, int to, int count) {
    return ((to - from) % count + count) % count;
}

// Whether the movement step of this tree settles racers (it clamps a position below the
// ground to 0); with the empty stand-in it does not.
bool MovementStepLanded() {
    Player probe;
    memset(&probe, 0, sizeof(probe));
    probe.posY = 100 * 4096;
    probe.prevPosY = probe.posY;
    UpdatePlayerMovement(&probe);
    return probe.posY <= 0;
}

class AiDriving : public testing::Test {
protected:
    void SetUp() override { ResetWorld(); }
};

}  // namespace

// ---- Route stepping ----

TEST_F(AiDriving, AdvanceWrapsAndRemembersVisitedGround) {
    CircleSegment(0, 0, 10, 3000);
    PrepareDrivers();
    Player* p = Racer(1);
    uint32_t seg = 0;
    int32_t wp = 8;
    EXPECT_EQ(AdvanceTrackSegment(p, &seg, &wp), 1);
    EXPECT_EQ(wp, 9);
    EXPECT_EQ(AdvanceTrackSegment(p, &seg, &wp), 1);
    EXPECT_EQ(wp, 0) << "the index wraps within the segment";
    // Back to a waypoint of the current ring entry: visited ground.
    wp = 8;
    EXPECT_EQ(AdvanceTrackSegment(p, &seg, &wp), 0);
    EXPECT_EQ(wp, 9);
    // Backwards drivers walk down.
    p->directionFlip = 1;
    p->ring.head = p->ring.tail = 0;
    p->ring.segId[0] = 255;
    wp = 0;
    EXPECT_EQ(AdvanceTrackSegment(p, &seg, &wp), 1);
    EXPECT_EQ(wp, 9);
}

TEST_F(AiDriving, AdvanceRefusesInvalidPositions) {
    CircleSegment(0, 0, 10, 3000);
    PrepareDrivers();
    Player* p = Racer(1);
    struct Case { uint32_t seg; int32_t wp; };
    const Case cases[] = {{256, 1}, {0, -1}, {5, 0}, {0xFFFFFFFFu, 3}};
    for (const Case& c : cases) {
        uint32_t seg = c.seg;
        int32_t wp = c.wp;
        EXPECT_EQ(AdvanceTrackSegment(p, &seg, &wp), 0);
        EXPECT_EQ(seg, c.seg);
        EXPECT_EQ(wp, c.wp);
    }
}

TEST_F(AiDriving, LinkLeadsBackIntoTheMainCourse) {
    CircleSegment(0, 0, 40, 3000);
    // Segment 1: three waypoints whose last one links to waypoint 20 of segment 0.
    for (int i = 0; i < 3; i++)
        Image()->waypoints[40 + i] = Image()->waypoints[10 + i];
    Image()->segments[1].count = 3;
    Image()->segments[1].first = 40;
    Image()->waypoints[42].linkSegment = 1;
    Image()->waypoints[42].linkWaypoint = 20;
    PrepareDrivers();
    Player* p = Racer(1);
    uint32_t seg = 1;
    int32_t wp = 2;
    EXPECT_EQ(AdvanceTrackSegment(p, &seg, &wp), 1);
    EXPECT_EQ(seg, 0u);
    EXPECT_EQ(wp, 20);
}

// A branch whose record names a closed ring door is never taken by a racer that cannot pay
// for it; with the door open, a certain branch is always taken.
TEST_F(AiDriving, BranchBehindClosedDoor) {
    CircleSegment(0, 0, 40, 3000);
    CircleSegment(1, 40, 5, 2000);
    Image()->waypoints[10].branch = 2;   // to segment 1
    TerItemState doors[1] = {{-1, -1, 0, 0, 1, 20}};
    TerItemState* savedTable = g_itemStateTable;
    int savedCount = g_terCollectibleCount;
    g_itemStateTable = doors;
    g_terCollectibleCount = 1;
    for (int c = 0; c < 16; c++) {
        uint8_t* rec = Image()->rampSpeeds + 5 * c;   // branch segment 1, character c
        rec[0] = 100;
        rec[1] = 100;
        rec[2] = 100;
        rec[3] = 100;
        rec[4] = 1;   // ring door 0
    }
    PrepareDrivers();
    Player* p = Racer(1);
    for (int open = 0; open < 2; open++) {
        doors[0].activeFlag = static_cast<int16_t>(open ? 0 : 1);
        for (int k = 0; k < 300; k++) {
            p->ring.head = p->ring.tail = 0;
            p->ring.segId[0] = 255;
            uint32_t seg = 0;
            int32_t wp = 10;
            AdvanceTrackSegment(p, &seg, &wp);
            ASSERT_EQ(seg, open ? 1u : 0u) << "door open " << open << " roll " << k;
        }
    }
    g_itemStateTable = savedTable;
    g_terCollectibleCount = savedCount;
}

// ---- Driver ----

TEST_F(AiDriving, AvoidanceBiasFlipsEveryNinthUse) {
    CircleSegment(0, 0, 60, 3000);
    PrepareDrivers();
    Racer(1)->waypointIdx = 10;
    Racer(2)->waypointIdx = 12;   // two ahead of racer 1 in the same segment
    for (int i = 3; i < 5; i++)
        Racer(i)->waypointIdx = 40;
    int bias = g_avoidanceBias;
    g_avoidanceCounter = 8;
    std::vector<int> targets;
    for (int k = 0; k < 18; k++) {
        Racer(1)->waypointIdx = 10;
        Racer(2)->waypointIdx = 12;
        TrackSurfaceAI(Racer(1));
        targets.push_back(Racer(1)->aiSteerTarget);
    }
    for (int k = 0; k < 9; k++)
        EXPECT_EQ(targets[k], bias + 128) << k;
    for (int k = 9; k < 18; k++)
        EXPECT_EQ(targets[k], -bias + 128) << k;
}

TEST_F(AiDriving, StalledRacerBacksOffThenRecoversFromRingHead) {
    CircleSegment(0, 0, 60, 3000);
    PrepareDrivers();
    Player* p = Racer(1);
    p->posX = 3000 * 4096;
    p->laneFactor = 128;
    int sawStall = 0, sawBackOff = 0;
    for (int t = 0; t < 160; t++) {
        // Held in place: no progress towards the steering point.
        p->posX = 3000 * 4096;
        p->posZ = 0;
        TrackSurfaceAI(p);
        if (p->steerState == 1)
            sawStall = 1;
        if (p->aiAccel < 0)
            sawBackOff = 1;
        if (t == 140) {
            EXPECT_NE(p->recoverTimer, 0);
        }
    }
    EXPECT_TRUE(sawStall);
    EXPECT_TRUE(sawBackOff);
    EXPECT_EQ(p->recoverTimer, 0) << "recovery after 150 ticks";
    EXPECT_GT(p->wallIgnoreTimer, 100) << "recovery ran";
    EXPECT_EQ(p->aiSegmentIdx, 0);
}

TEST_F(AiDriving, RespawnTimerAdvancesOnlyOnOwnTurn) {
    CircleSegment(0, 0, 60, 3000);
    PrepareDrivers();
    for (int i = 1; i < 5; i++)
        Racer(i)->ring.stuckTimer = 0;
    for (int t = 0; t < 25; t++) {
        g_raceOrder[5] = t % 5;
        AdjustRubberBandAI();
    }
    for (int i = 1; i < 5; i++)
        EXPECT_EQ(Racer(i)->ring.stuckTimer, 25) << i;

    // At the limit the racer goes back to its last checkpoint and onto the route there.
    Player* p = Racer(2);
    p->respawnX = 3000 * 4096;
    p->respawnZ = 0;
    p->ring.respawnSegment = 0;
    p->posX = 9000 * 4096;
    p->posZ = 9000 * 4096;
    p->waypointIdx = 30;
    p->ring.stuckTimer = static_cast<int16_t>(960 - 2 * p->speedField - 5);
    g_raceOrder[5] = 2;
    AdjustRubberBandAI();
    EXPECT_EQ(p->posX, 3000 * 4096);
    EXPECT_EQ(p->posZ, 0);
    EXPECT_EQ(p->waypointIdx, 0);
    EXPECT_EQ(p->aiAccumDist, 2000);
    EXPECT_EQ(p->ring.stuckTimer, 0);
}

TEST_F(AiDriving, RespawnWithoutCheckpointStaysInPlace) {
    CircleSegment(0, 0, 60, 3000);
    PrepareDrivers();
    Player* p = Racer(1);
    p->posX = 2900 * 4096;
    p->posZ = 0;
    p->ring.stuckTimer = 2000;
    g_raceOrder[5] = 1;
    AdjustRubberBandAI();
    EXPECT_EQ(p->posX, 2900 * 4096) << "no checkpoint seen: not sent to the origin";
    EXPECT_EQ(p->waypointIdx, 0);
}

TEST_F(AiDriving, RubberBandFactorFollowsTheGap) {
    CircleSegment(0, 0, 60, 3000);
    PrepareDrivers();
    g_aiTurnThreshold = 80;
    g_rubberBandLowerBound = -3;
    g_baseSpeedFactor = 100;
    struct Case { int gap; int before; int expected; };
    const Case cases[] = {
        {41, 77, 50}, {30, 77, 87}, {20, 77, 100}, {0, 77, 100}, {-5, 77, 100},
        {-6, 77, 77}, {-7, 77, 77}, {-41, 77, 150}, {-81, 77, 125},
    };
    for (const Case& c : cases) {
        g_aiSpeedFactor = static_cast<uint16_t>(c.before);
        Racer(0)->racePosition = 2;
        Racer(1)->racePosition = 1;
        Racer(0)->trackProgress = 100 << 21;
        Racer(1)->trackProgress = (100 + c.gap) << 21;
        AdjustRubberBandAI();
        EXPECT_EQ(g_aiSpeedFactor, c.expected) << "gap " << c.gap;
    }
    g_baseSpeedFactor = 40;
    Racer(1)->trackProgress = (100 + 41) << 21;
    AdjustRubberBandAI();
    EXPECT_EQ(g_aiSpeedFactor, 32) << "never below 32";
}

TEST_F(AiDriving, WaypointFlagsAskForAJump) {
    CircleSegment(0, 0, 60, 3000);
    PrepareDrivers();
    Player* p = Racer(1);
    p->charId = CHAR_WENDO;
    Image()->waypoints[0].linkWaypoint = static_cast<int16_t>(6 << 8);   // bits 1 and 2
    p->waypointIdx = 0;
    p->waypointX = 3000;
    p->waypointZ = 0;
    p->posX = 3000 * 4096;
    TrackSurfaceAI(p);
    EXPECT_EQ(p->physicsFlags, 1);
    EXPECT_EQ(p->aiAirAbilityTimer, (256 - g_aiSpeedFactor) * 90 / 256) << "bit 2 wins";
}

// The ground hint under a racer off the surfaces comes from the grid cell it stands in; a grid
// origin from the terrain file near the int32 limits puts the racer outside the grid, no overflow.
TEST_F(AiDriving, GridOriginNearTheLimitsLeavesTheRacerOffTheGrid) {
    CircleSegment(0, 0, 60, 3000);
    PrepareDrivers();
    static uint16_t gridIndex[TER_GRID_CELLS * TER_GRID_CELLS];
    g_terGridIndex = gridIndex;
    int ox = g_aiGridOriginX, oz = g_aiGridOriginZ;
    for (int32_t origin : {INT32_MIN, INT32_MIN + 5, INT32_MAX}) {
        g_aiGridOriginX = g_aiGridOriginZ = origin;
        Player* p = Racer(1);
        p->overSurface = 0;
        p->posX = 3000 * 4096;
        p->posZ = -3000 * 4096;
        TrackSurfaceAI(p);
    }
    g_aiGridOriginX = ox;
    g_aiGridOriginZ = oz;
    g_terGridIndex = nullptr;
}

// ---- Computer racer physics ----

TEST_F(AiDriving, LastLapTopSpeedDropsToFloor) {
    CircleSegment(0, 0, 60, 3000);
    PrepareDrivers();
    Player* p = Racer(1);
    p->lapsCompleted = 3;
    p->paramMaxSpeed = 70000;
    PlayerPhysicsMain(p);
    EXPECT_EQ(p->paramMaxSpeed, 68800);
    PlayerPhysicsMain(p);
    EXPECT_EQ(p->paramMaxSpeed, 67600);
    PlayerPhysicsMain(p);
    EXPECT_EQ(p->paramMaxSpeed, 67600);
}

TEST_F(AiDriving, VelocityLagsTheTurnByOneTick) {
    CircleSegment(0, 0, 60, 3000);
    PrepareDrivers();
    Player* p = Racer(1);
    p->angleYaw = 0;
    p->velZ = 100000;
    p->velX = 0;
    p->groundedFlag = 1;
    p->turnRateLimit = 50;
    p->waypointX = 3000;   // far to the +x side: turn right
    p->waypointZ = 0;
    p->posX = 0;
    p->posZ = 0;
    PlayerPhysicsMain(p);
    EXPECT_EQ(p->angleYaw, 50);
    EXPECT_EQ(p->velX, 0) << "moved along the old heading";
    EXPECT_GT(p->velZ, 0);
    PlayerPhysicsMain(p);
    EXPECT_GT(p->velX, 0);
}

TEST_F(AiDriving, SideDragDoublesFarFromTheHuman) {
    CircleSegment(0, 0, 60, 3000);
    g_posDataCount4 = 0;   // no rubber band on speed
    PrepareDrivers();
    Player* p = Racer(1);
    struct Case { int gap; int factor; };
    const Case cases[] = {{0, 1}, {5, 1}, {11, 2}, {-1, 2}};
    for (const Case& c : cases) {
        p->angleYaw = 0;
        p->velX = 50000;   // all sideways
        p->velZ = 0;
        p->ring.wallPresence = 0;
        p->waypointX = 0;
        p->waypointZ = 3000;
        p->posX = p->posZ = 0;
        p->paramDrag = 1000;
        Racer(0)->trackProgress = 100 << 21;
        p->trackProgress = (100 + c.gap) << 21;
        g_rubberBandThreshold = 10;
        PlayerPhysicsMain(p);
        int side = 50000 * (g_cosTable[0] >> 2) / 4096;
        EXPECT_EQ(p->lateralSpeed, side - 1000 * c.factor) << "gap " << c.gap;
    }
}

// ---- Hostile route data ----

// A route full of out-of-range indices must not read outside the image nor hang.
TEST_F(AiDriving, HostileRouteImages) {
    for (int seed = 0; seed < 24; seed++) {
        ResetWorld();
        uint32_t x = 0x9E3779B9u * static_cast<uint32_t>(seed + 1);
        uint8_t* raw = reinterpret_cast<uint8_t*>(Image());
        for (size_t i = 0; i < AI_OFS_RAMP + AI_RAMP_BYTES_MAX; i++) {
            x ^= x << 13;
            x ^= x >> 17;
            x ^= x << 5;
            raw[i] = static_cast<uint8_t>(x);
        }
        // Some sane segments among the noise, so driving gets past the first checks.
        if (seed & 1) {
            for (int s = 0; s < AI_SEGMENT_COUNT; s++) {
                Image()->segments[s].count = 1 + (Image()->segments[s].count & 0x7F);
                Image()->segments[s].first = Image()->segments[s].first & 0x3FF;
            }
        }
        if (seed & 2)
            Image()->segments[0] = {INT32_MAX, 1000};
        PrepareDrivers();
        g_posDataCount4 = 0;
        for (int i = 1; i < 5; i++) {
            Racer(i)->waypointIdx = (seed * 37 + i * 101) % 1100 - 50;
            Racer(i)->aiSegmentIdx = seed % 70;
            Racer(i)->overSurface = static_cast<int16_t>(i & 1);
            Racer(i)->hitSurfaceIdx = seed * 1000;
            Racer(i)->charId = static_cast<int16_t>((seed + i) % 10);
        }
        for (int t = 0; t < 200; t++) {
            g_raceOrder[5] = t % 5;
            DriveTick(1, 4);
        }
    }
    SUCCEED();
}

TEST_F(AiDriving, HostileFileThroughTheLoader) {
    std::vector<uint8_t> file(22304, 0xFF);
    for (int t = 1; t <= 5; t++) {
        ResetWorld();
        g_trackId = t;
        LoadAIFromMemory(file.data(), file.size(), t);
        PrepareDrivers();
        for (int k = 0; k < 100; k++) {
            g_raceOrder[5] = k % 5;
            DriveTick(1, 4);
        }
    }
    SUCCEED();
}

// ---- Generated tracks ----

namespace {

struct TrackRun {
    int lapsMin;
    int longestStall;
    int stepsMin;
};

void LoadGeneratedTrack(int track) {
    ResetWorld();
    g_trackId = track;
    ScopedChdir cd(GeneratedDataDir());
    g_nextLoadFilename = s_trackBinPaths[track];
    LoadTrack3();
    LoadTerrain();
    ParseTerrainHeader();
    LoadAI();
    InitPlayerSpawns();
    for (int i = 0; i < PLAYER_RACE_SLOTS; i++)
        InitPlayerSlot(Racer(i), i);
    InitPlayersForLevel();
    InitRaceStart();
    g_introCountdown = 0;
}

}  // namespace

// Route following with flat stand-in ground: every computer racer runs forwards along
// segment 0 (or its branches) and is never without progress for 150 ticks.
TEST_F(AiDriving, GeneratedTracksRouteFollowing) {
    for (int track = 1; track <= 5; track++) {
        LoadGeneratedTrack(track);
        int first = 0;
        int count = AiSegmentWaypoints(0, &first);
        ASSERT_GT(count, 10) << "track " << track;
        const int ticks = 3600;
        for (int i = 1; i < 5; i++) {
            Player* p = Racer(i);
            EXPECT_EQ(p->aiSegmentIdx, 0);
        }
        int lastWp[5], steps[5] = {0}, lastProgressTick[5] = {0}, longest[5] = {0};
        for (int i = 1; i < 5; i++)
            lastWp[i] = Racer(i)->waypointIdx;
        for (int t = 0; t < ticks; t++) {
            DriveTick(1, 4, FlatGroundWithCheckpoints);
            for (int i = 1; i < 5; i++) {
                Player* p = Racer(i);
                if (p->aiSegmentIdx != 0)
                    continue;   // on a branch; progress is counted when it rejoins
                int d = StepsAlong(lastWp[i], p->waypointIdx, count);
                if (d > 0 && d < count / 2) {
                    steps[i] += d;
                    lastWp[i] = p->waypointIdx;
                    if (t - lastProgressTick[i] > longest[i])
                        longest[i] = t - lastProgressTick[i];
                    lastProgressTick[i] = t;
                }
                // The racer stays near its steering point.
                int64_t dx = (p->posX >> 12) - p->waypointX, dz = (p->posZ >> 12) - p->waypointZ;
                ASSERT_LT(dx * dx + dz * dz, INT64_C(1500) * 1500) << "track " << track << " racer " << i << " tick " << t;
            }
        }
        for (int i = 1; i < 5; i++) {
            EXPECT_GT(steps[i], count) << "track " << track << " racer " << i << ": at least one lap of waypoints";
            EXPECT_LT(longest[i], 150) << "track " << track << " racer " << i << " stuck";
        }
    }
}

// Five computer racers over three laps on every generated track, set up as the game's
// quick race sets them up (whole level initialisation, grid, countdown) and run tick by
// tick: from the start signal on, every racer moves on along its route at least every 150
// ticks (a racer on a branch counts when it is back), and all finish, not too far apart.
// The state a shot's hit leaves on its target, and how long a thrown racer may take to land
// and come back to where it was hit.
constexpr int kShotHitState = 0x30003;
constexpr int kHitRecoveryTicks = 240;

TEST_F(AiDriving, GeneratedTracksFullRace) {
    if (!MovementStepLanded())
        GTEST_SKIP() << "movement step not in this tree yet";
    ScopedChdir cd(GeneratedDataDir());
    g_terGridIndex = s_terrainGridIndex;
    StartUpWithoutWindow();
    for (int track = 1; track <= 5; track++) {
        SCOPED_TRACE(track);
        StartQuickGrandPrix(track);
        int first = 0;
        int count = AiSegmentWaypoints(0, &first);
        ASSERT_GT(count, 10);
        const int tickLimit = 30 * 60 * 10;
        int finishTick[5] = {0}, lastWp[5], lastMove[5] = {0}, longest[5] = {0}, longestAt[5] = {0};
        int hitUntil[5] = {0};
        for (int i = 0; i < 5; i++)
            lastWp[i] = Racer(i)->waypointIdx;
        uint16_t input[8] = {0};
        for (int t = 0; t < tickLimit && QuickRaceFinishedRacers() < 5; t++) {
            RunRaceTick(input, 0);
            for (int i = 0; i < 5; i++) {
                Player* p = Racer(i);
                if (p->lapsCompleted >= 3) {
                    if (!finishTick[i])
                        finishTick[i] = t;
                    continue;
                }
                // A shot's hit throws a racer back along its way; the time it takes to come
                // back is the item's doing, not a stall.
                if (p->renderState == kShotHitState)
                    hitUntil[i] = t + kHitRecoveryTicks;
                int d = StepsAlong(lastWp[i], p->waypointIdx, count);
                if (t < hitUntil[i]) {
                    lastMove[i] = t;
                } else if (g_introCountdown > 0 || p->aiSegmentIdx != 0 || (d > 0 && d < count / 2)) {
                    if (p->aiSegmentIdx == 0)
                        lastWp[i] = p->waypointIdx;
                    lastMove[i] = t;
                } else if (t - lastMove[i] > longest[i]) {
                    longest[i] = t - lastMove[i];
                    longestAt[i] = t;
                }
            }
        }
        int lo = tickLimit, hi = 0;
        for (int i = 0; i < 5; i++) {
            EXPECT_LT(longest[i], 150) << "racer " << i << " made no way along its route for " << longest[i]
                                       << " ticks up to tick " << longestAt[i];
            ASSERT_NE(finishTick[i], 0) << "racer " << i << " did not finish";
            lo = std::min(lo, finishTick[i]);
            hi = std::max(hi, finishTick[i]);
        }
        EXPECT_LT(hi - lo, lo / 2) << "finishing times far apart";
    }
    g_computerDrivesRacer0 = 0;
}

// With its ring door open, the generated shortcut (segment 1) is taken by chance, and the
// racers that take it come back onto the main course and keep making progress.
TEST_F(AiDriving, GeneratedShortcutRejoinsTheCourse) {
    int tracksWithShortcut = 0;
    for (int track = 1; track <= 5; track++) {
        LoadGeneratedTrack(track);
        if (AiSegmentWaypoints(1, nullptr) <= 0 || !g_itemStateTable || g_terCollectibleCount < 1)
            continue;
        tracksWithShortcut++;
        g_itemStateTable[0].activeFlag = 0;
        // The human far ahead: the generated records give no chance in a close race.
        Racer(0)->trackProgress = 20 << 21;
        int tookShortcut[5] = {0}, rejoined[5] = {0};
        for (int t = 0; t < 3600; t++) {
            DriveTick(1, 4, FlatGroundWithCheckpoints);
            for (int i = 1; i < 5; i++) {
                Player* p = Racer(i);
                ASSERT_TRUE(p->aiSegmentIdx == 0 || p->aiSegmentIdx == 1) << "track " << track;
                if (p->aiSegmentIdx == 1)
                    tookShortcut[i] = 1;
                else if (tookShortcut[i])
                    rejoined[i] = 1;
                int64_t dx = (p->posX >> 12) - p->waypointX, dz = (p->posZ >> 12) - p->waypointZ;
                ASSERT_LT(dx * dx + dz * dz, INT64_C(1500) * 1500) << "track " << track << " racer " << i << " tick " << t;
            }
        }
        int took = 0;
        for (int i = 1; i < 5; i++) {
            took += tookShortcut[i];
            if (tookShortcut[i]) {
                EXPECT_TRUE(rejoined[i]) << "track " << track << " racer " << i;
            }
        }
        EXPECT_GT(took, 0) << "track " << track << ": nobody took the open shortcut";
    }
    if (tracksWithShortcut == 0)
        GTEST_SKIP() << "no generated track has a shortcut";
}

// A driver whose waypoint lies outside the route keeps running its distance without
// wrapping it, and its steering point is left alone.
TEST_F(AiDriving, DistanceHeldOffTheRouteDoesNotWrap) {
    CircleSegment(0, 0, 60, 3000);
    PrepareDrivers();
    Player* p = Racer(1);
    p->waypointIdx = 5000;
    p->aiAccumDist = INT32_MAX - 10;
    p->aiSpeed = p->maxSpeedCap;
    p->waypointX = 1234;
    p->waypointZ = 5678;
    for (int t = 0; t < 5; t++)
        TrackSurfaceAI(p);
    EXPECT_EQ(p->aiAccumDist, INT32_MAX);
    EXPECT_EQ(p->waypointX, 1234);
    EXPECT_EQ(p->waypointZ, 5678);
}
