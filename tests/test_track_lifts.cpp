// Riding FACTORY's lifts and ring door 1 on the generated tracks: a racer on a lift goes up
// and down with it, one beside it stays on the road; a racer with the rings opens door 1 and
// the sequence behind it (RUIN's second collapse, FACTORY's lift) runs to its end, in a race
// too.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>

#include "core/kelvax_globals.h"
#include "core/player_struct.h"
#include "level/track_anim.h"
#include "level/track_per_level.h"
#include "level/track_world.h"
#include "physics/ground_collision.h"
#include "physics/player_movement.h"
#include "race_world.h"
#include "shell/game_loop.h"
#include "shell/init.h"
#include "shell/quick_race.h"
#include "test_support.h"
#include "track/moving_platforms.h"
#include "track/track_load.h"

namespace {

class TrackWorldLifts : public testing::Test {
protected:
    static void SetUpTestSuite() {
        s_cd = new ScopedChdir(GeneratedDataDir());
        StartUpWithoutWindow();
    }
    static void TearDownTestSuite() {
        delete s_cd;
        s_cd = nullptr;
    }
    static void Level(int track) {
        FreshRaceWorld();
        QuickRaceAssign(track, 0, 1);
        g_raceType = RACE_GP;
        RaceSetup();
    }
    static ScopedChdir* s_cd;
};
ScopedChdir* TrackWorldLifts::s_cd = nullptr;

TrackObject& Obj(int idx) {
    return g_objectStructArray[idx];
}

void ParkRacers() {
    for (int r = 0; r < 5; r++) {
        Player* p = &g_playerBase[r];
        p->posX = p->prevPosX = 30000 * 4096;
        p->posZ = p->prevPosZ = 30000 * 4096;
        p->posY = p->prevPosY = 0;
        p->softWallHit = 0;
    }
}

// Racer r standing still at (x, z) units with its feet at height h.
void Stand(int r, int x, int h, int z) {
    Player* p = &g_playerBase[r];
    p->posX = p->prevPosX = x * 4096;
    p->posZ = p->prevPosZ = z * 4096;
    p->posY = p->prevPosY = -h * 4096;
    p->velX = p->velY = p->velZ = 0;
    p->forwardSpeed = 0;
    p->groundedFlag = 1;
    p->airTimer = 0;
    p->loopMode = 0;
    p->ringCount = 0;
}

int Feet(int r) {
    return -g_playerBase[r].posY / 4096;
}

const MovingPlatform* PlatformOf(int obj) {
    for (int i = 0; i < g_movingPlatformCount; i++)
        if (g_movingPlatforms[i].object == obj)
            return &g_movingPlatforms[i];
    return nullptr;
}

bool OverTerrain(int x, int z) {
    for (int s = 0; s < g_terSurfaceCount; s++)
        if (PointInPolygon(x * 4096, z * 4096, s))
            return true;
    return false;
}

// One race tick as the frame loop orders it: the racers settle, then the world moves.
void Tick(int racers) {
    for (int r = 0; r < racers; r++)
        UpdatePlayerMovement(&g_playerBase[r]);
    UpdateTrackWorld();
}

TEST_F(TrackWorldLifts, ALiftCarriesARacerUpAndSetsItDownAtTheEnd) {
    Level(TRACK_KORBEL_FACTORY);
    ParkRacers();
    ASSERT_GE(g_terCollectibleCount, 2);
    const MovingPlatform* lift = PlatformOf(777);
    ASSERT_NE(lift, nullptr) << "the lift is published at set-up";
    EXPECT_EQ(lift->top, Obj(777).pivot[1]) << "its top is the slab, not the gem";
    ASSERT_GT(lift->radiusSq, 160 * 160);
    const int px = Obj(777).pivot[0], pz = Obj(777).pivot[2], top = lift->top;
    ASSERT_TRUE(OverTerrain(px, pz)) << "the lift stands on the course";
    // Racer 0 on the slab, out of the emerald's reach; racer 1 on the road beside the slab.
    Stand(0, px, top, pz + 150);
    // (The lift drifts towards -x, low enough to step onto while it passes 260 units that way.)
    const int beside[3][2] = {{0, -260}, {0, 260}, {260, 0}};
    int bx = 0, bz = 0;
    bool found = false;
    for (const auto& b : beside)
        if (!found && OverTerrain(px + b[0], pz + b[1]))
            bx = px + b[0], bz = pz + b[1], found = true;
    ASSERT_TRUE(found);
    Stand(1, bx, top, bz);
    for (int t = 0; t < 20; t++)
        Tick(2);
    EXPECT_EQ(Feet(0), top) << "standing on the slab";
    const int32_t roadY = g_playerBase[1].posY;
    ASSERT_NE(Obj(777).flags, -1) << "the emerald stays out of reach";

    SwapLinkedListNodes(1);
    int highest = Feet(0), ticks = 0;
    while (g_sharedStateBlock[TAW_LIFT1_TIMER] != 51) {
        Tick(2);
        highest = std::max(highest, Feet(0));
        EXPECT_EQ(g_playerBase[1].posY, roadY) << "tick " << ticks << ": the racer beside it stays put";
        ASSERT_LT(++ticks, 400);
    }
    Tick(2);
    EXPECT_GT(highest, top + 400) << "the racer rose with the lift";
    EXPECT_EQ(Obj(777).pivot[1], 154);
    EXPECT_EQ(Feet(0), 154) << "and ends on its top at the end height";
    EXPECT_EQ(g_playerBase[0].groundedFlag, 1);
    // Carried sideways with the lift's drift, still on the slab out of the gem's reach.
    EXPECT_EQ(g_playerBase[0].posX / 4096, Obj(777).pivot[0]);
    EXPECT_EQ(g_playerBase[0].posZ / 4096, pz + 150);
    EXPECT_NE(Obj(777).flags, -1);
}

// The platform only holds racers over it and at most a ledge below its top, and a lift whose
// object is hidden (the emerald taken) is gone.
TEST_F(TrackWorldLifts, PlatformGroundOnlyUnderAndJustBelowTheTop) {
    Level(TRACK_KORBEL_FACTORY);
    ParkRacers();
    const MovingPlatform* lift = PlatformOf(781);
    ASSERT_NE(lift, nullptr);
    const int px = Obj(781).pivot[0], pz = Obj(781).pivot[2];
    // Raise the slab by hand and publish it twice so that it stands still.
    Obj(781).pivot[1] += 40;
    PublishFactoryLifts();
    PublishFactoryLifts();
    const int top = PlatformOf(781)->top;
    struct Case {
        int dx, feet;
        bool onSlab;
    } cases[] = {{150, top - 40, true}, {150, top - 63, true}, {150, top - 64, false}, {150, top - 80, false},
                 {150, top + 30, true}, {230, top - 40, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "dx " << c.dx << " feet " << c.feet - top);
        Stand(0, px, c.feet, pz + c.dx);
        g_playerBase[0].groundedFlag = c.feet >= top ? 0 : 1;
        g_playerBase[0].airTimer = c.feet > top ? 1 : 0;
        UpdatePlayerMovement(&g_playerBase[0]);
        if (c.onSlab)
            EXPECT_EQ(g_playerBase[0].groundHeight, -top * 4096);
        else
            EXPECT_NE(g_playerBase[0].groundHeight, -top * 4096);
    }
    Obj(781).flags = -1;
    PublishFactoryLifts();
    EXPECT_EQ(PlatformOf(781), nullptr);
}

struct DoorCase {
    int track, timerWord, endTimer;
};

// A racer with the rings at door 1's place opens it and pays; the sequence behind it runs to
// its end. One without the rings leaves it shut.
TEST_F(TrackWorldLifts, RingDoorOneOpensAndItsSequenceRunsToTheEnd) {
    const DoorCase cases[] = {{TRACK_VESPIN_RUIN, TAW_COLLAPSE_1, 150}, {TRACK_KORBEL_FACTORY, TAW_LIFT1_TIMER, 51}};
    for (const DoorCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "track " << c.track);
        Level(c.track);
        ParkRacers();
        ASSERT_GE(g_terCollectibleCount, 2);
        TerItemState& door = g_itemStateTable[1];
        ASSERT_EQ(door.activeFlag, 1);
        ASSERT_GE(door.meshIdx0, 0);
        const TerCollisionMesh& m = g_terCollisionMesh[door.meshIdx0];
        ASSERT_NE(m.mask, 0) << "a door racers can open";
        int layer = 0;
        while (layer < 15 && !(m.mask & (1 << layer)))
            layer++;
        Stand(0, m.centerX, 0, m.centerZ);
        g_playerBase[0].collisionLayer = layer;
        g_playerBase[0].ringCount = static_cast<int16_t>(door.ringCost - 1);
        CheckRingDoors(&g_playerBase[0]);
        EXPECT_EQ(door.activeFlag, 1) << "too few rings";
        g_playerBase[0].ringCount = static_cast<int16_t>(door.ringCost + 3);
        CheckRingDoors(&g_playerBase[0]);
        EXPECT_EQ(door.activeFlag, 0);
        EXPECT_EQ(g_playerBase[0].ringCount, 3);
        ParkRacers();
        int ticks = 0;
        while (g_sharedStateBlock[c.timerWord] != c.endTimer) {
            UpdateTrackWorld();
            ASSERT_LT(++ticks, 1000);
        }
        if (c.track == TRACK_VESPIN_RUIN) {
            for (int idx : {789, 995, 996, 997})
                EXPECT_EQ(Obj(idx).flags, -1) << idx;
        } else {
            EXPECT_EQ(Obj(777).pivot[1], 154);
        }
    }
}

// In a grand prix the racers themselves open door 1 on both tracks, and still finish their
// laps over the floors RUIN drops behind it.
TEST_F(TrackWorldLifts, RacersOpenDoorOneInARace) {
    for (int track : {TRACK_VESPIN_RUIN, TRACK_KORBEL_FACTORY}) {
        SCOPED_TRACE(testing::Message() << "track " << track);
        Level(track);
        uint16_t input[8] = {0};
        int t = 0;
        while (g_itemStateTable[1].activeFlag != 0 && t < 7000) {
            RunRaceTick(input, 0);
            t++;
        }
        EXPECT_EQ(g_itemStateTable[1].activeFlag, 0) << "nobody opened door 1 in " << t << " ticks";
    }
}

}   // namespace
