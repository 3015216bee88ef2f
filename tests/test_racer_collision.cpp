// Racer-to-racer collision: the swept test and its velocity exchange, racers driven into
// each other by the human physics, warp-gate travellers, tag catches and loop riders.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "core/kelvax_globals.h"
#include "core/player_struct.h"
#include "physics/physics_main.h"
#include "physics/physics_small.h"
#include "race_world.h"
#include "track/track_load.h"

namespace {

const int kUnit = 4096;
const int kRadius = 20;   // each racer's collision radius in units

class RacerCollision : public ::testing::Test {
protected:
    void SetUp() override {
        FreshRaceWorld();
        g_terrainImageLen = 0;
        ParseTerrainHeader();
        // Racers not in a test wait far apart.
        for (int i = 0; i < PLAYER_RACE_SLOTS; i++) {
            Player* o = PlayerAt(i);
            o->posX = (i * 5000) * kUnit;
            InitPlayerSlot(o, CHAR_PEXO);
            o->speedCategory = kRadius;
        }
    }

    // Racer i placed at (x, z) units, facing yaw, standing.
    static Player* Place(int i, int x, int z, int yaw = 0) {
        Player* p = PlayerAt(i);
        ResetPlayerRecord(p);
        p->posX = x * kUnit;
        p->posZ = z * kUnit;
        p->angleYaw = yaw;
        InitPlayerSlot(p, CHAR_PEXO);
        p->speedCategory = kRadius;
        p->surfNormY = -4096;
        return p;
    }

    // A step from the previous position to the current one, as a movement step leaves it.
    static void Moved(Player* p, int fromX, int fromZ, int toX, int toZ) {
        p->prevPosX = fromX;
        p->prevPosZ = fromZ;
        p->posX = toX;
        p->posZ = toZ;
        p->prevPosY = p->posY = 0;
        p->velX = toX - fromX;
        p->velZ = toZ - fromZ;
    }

    // The same from a table row: from x, z to x, z in units.
    static void MovedUnits(Player* p, const int step[4]) {
        Moved(p, step[0] * kUnit, step[1] * kUnit, step[2] * kUnit, step[3] * kUnit);
    }

    static void ExpectVelocities(const Player* a, const Player* b, int aX, int aZ, int bX, int bZ) {
        EXPECT_EQ(a->velX, aX);
        EXPECT_EQ(a->velZ, aZ);
        EXPECT_EQ(b->velX, bX);
        EXPECT_EQ(b->velZ, bZ);
    }

    static void SettleOnPlane(Player* p) {
        if (p->posY >= 0) {
            p->posY = 0;
            p->velY = 0;
            p->groundedFlag = 1;
        }
    }

    static double Distance(const Player* a, const Player* b) {
        double dx = (static_cast<double>(b->posX) - a->posX) / kUnit;
        double dz = (static_cast<double>(b->posZ) - a->posZ) / kUnit;
        return std::sqrt(dx * dx + dz * dz);
    }
};

}  // namespace

// The velocity exchange of a contact: both lose an eighth, then B is pushed away from A
// along the line between their contact positions by k/64 of it, k growing with the pair's
// travel (7 slow, travel/8 between, 20 fast).
TEST_F(RacerCollision, ContactExchangesTheVelocities) {
    const struct {
        const char* name;
        int a[4], b[4];   // step from x, z to x, z (units)
        int contactAZ, contactBX, contactBZ;
        int aVelX, aVelZ, bVelX, bVelZ;
    } cases[] = {
        {"head-on, 32 a tick each (k 20)", {0, 0, 0, 32}, {0, 100, 0, 68}, 32, 0, 68, 0, 68608, 0, -68608},
        {"side by side, 4 a tick (k 16)", {0, 0, 0, 4}, {30, 0, 30, 4}, 4, 30, 4, -30720, 14336, 30720, 14336},
        {"side by side, 1 a tick (k 7)", {0, 0, 0, 1}, {30, 0, 30, 1}, 1, 30, 1, -13440, 3584, 13440, 3584},
        {"into a standing racer", {0, 0, 0, 160}, {0, 80, 0, 80}, 50, 0, 80, 0, 535040, 0, 38400},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        Player* a = PlayerAt(0);
        Player* b = PlayerAt(1);
        MovedUnits(a, c.a);
        MovedUnits(b, c.b);
        CollisionResponse(a, b, c.contactBX * kUnit, 0, c.contactBZ * kUnit, c.contactAZ * kUnit);
        ExpectVelocities(a, b, c.aVelX, c.aVelZ, c.bVelX, c.bVelZ);
    }
}

// The sweep finds the first of the 16 sub-steps at which the racers touch (closer than the
// sum of their radii), exchanges the velocities there, and never lets a contact end with
// the pair still closing or further into each other than where they met.
TEST_F(RacerCollision, SweepFindsTheFirstContact) {
    const struct {
        const char* name;
        int a[4], b[4];   // step from x, z to x, z (units)
        int endAZ, endBZ;
        int aVelX, aVelZ, bVelX, bVelZ;
    } cases[] = {
        // Touching only at the end of the step; the exchange leaves them closing at 2 x 68608,
        // which is taken away.
        {"head-on, 32 a tick each", {0, 0, 0, 32}, {0, 100, 0, 68}, 32, 68, 0, 0, 0, 0},
        // Touching from the first sub-step and moving apart after the exchange: as exchanged.
        {"side by side", {0, 0, 0, 4}, {30, 0, 30, 4}, 4, 4, -30720, 14336, 30720, 14336},
        // Through a standing racer within one tick: they touch at the fifth sub-step (50
        // against 80), although the end positions are 80 units apart; A stays there.
        {"through within a tick", {0, 0, 0, 160}, {0, 80, 0, 80}, 50, 80, 0, 286720, 0, 286720},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        Player* a = PlayerAt(0);
        Player* b = PlayerAt(1);
        MovedUnits(a, c.a);
        MovedUnits(b, c.b);
        g_sfxCooldownTimer = 0;
        SweepPlayerCollision(a, b);
        EXPECT_EQ(b->posZ, c.endBZ * kUnit);
        EXPECT_EQ(a->posZ, c.endAZ * kUnit);
        ExpectVelocities(a, b, c.aVelX, c.aVelZ, c.bVelX, c.bVelZ);
        EXPECT_EQ(a->renderState, 0x30001);
        EXPECT_EQ(b->renderState, 0x30001);
        EXPECT_EQ(a->sfxTrigger, 24);   // A bumps
        EXPECT_EQ(g_sfxCooldownTimer, 5);
    }
    // Apart by R or more at every sub-step: nothing happens, and the bump sound waits for
    // its cool-down.
    Player* a = PlayerAt(0);
    Player* b = PlayerAt(1);
    Moved(a, 0, 0, 0, 8 * kUnit);
    Moved(b, 40 * kUnit, 0, 40 * kUnit, 8 * kUnit);
    SweepPlayerCollision(a, b);
    EXPECT_EQ(a->velX, 0);
    EXPECT_EQ(b->velX, 0);
    Moved(b, 39 * kUnit, 0, 39 * kUnit, 8 * kUnit);
    a->sfxTrigger = -1;
    g_sfxCooldownTimer = 3;
    SweepPlayerCollision(a, b);
    EXPECT_LT(a->velX, 0);
    EXPECT_EQ(a->sfxTrigger, -1);
    EXPECT_EQ(g_sfxCooldownTimer, 3);
}

// Two racers driven by the human physics into each other, head-on, side by side (steering
// together) and one running into the back of the other, at several speeds: they touch,
// are pushed apart, never pass through or into each other (no closer than where they met,
// within two units of the sum of their radii) and end apart.
TEST_F(RacerCollision, DrivenRacersBumpAndEndApart) {
    const uint16_t kAccel = INPUT_ACCEL_B;
    const uint16_t kLeft = 0x4000, kRight = 0x8000;
    enum Layout { HEAD_ON, SIDE_BY_SIDE, BEHIND };
    const struct {
        const char* name;
        Layout layout;
        int speed;   // starting forward speed of the moving racers
    } cases[] = {
        {"head-on, walking", HEAD_ON, 0x4000},   {"head-on, running", HEAD_ON, 0x18000},
        {"head-on, top speed", HEAD_ON, 0x33000}, {"side by side, slow", SIDE_BY_SIDE, 0x8000},
        {"side by side, fast", SIDE_BY_SIDE, 0x30000}, {"behind, slow", BEHIND, 0x10000},
        {"behind, fast", BEHIND, 0x33000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        Player *a, *b;
        uint16_t inA = kAccel, inB = kAccel;
        if (c.layout == HEAD_ON) {
            a = Place(0, 0, 0, 0);
            b = Place(1, 0, 600, 2048);
        } else if (c.layout == SIDE_BY_SIDE) {
            a = Place(0, 0, 0, 0);
            b = Place(1, 60, 0, 0);
            inA = kAccel | kRight;   // A turns towards B, B towards A
            inB = kAccel | kLeft;
        } else {
            a = Place(0, 0, 0, 0);   // A runs into the back of B, who walks
            b = Place(1, 0, 200, 0);
            inB = 0;
        }
        for (Player* p : {a, b}) {
            p->forwardSpeed = c.speed;
            p->velZ = p->angleYaw == 2048 ? -c.speed : c.speed;
        }
        if (c.layout == BEHIND)
            b->forwardSpeed = b->velZ = c.speed / 4;
        int contacts = 0;
        const double sepX = static_cast<double>(b->posX) - a->posX, sepZ = static_cast<double>(b->posZ) - a->posZ;
        for (int t = 0; t < 240; t++) {
            // Both keep their input until the first bump, then let go.
            UpdateHumanPlayerPhysics(a, contacts ? 0 : inA);
            SettleOnPlane(a);
            UpdateHumanPlayerPhysics(b, contacts ? 0 : inB);
            SettleOnPlane(b);
            a->renderState = b->renderState = 0;
            SweepPlayerCollision(a, b);
            if (a->renderState == 0x30001)
                contacts++;
            // B stays on its own side of A: nobody passes through.
            const double side = (static_cast<double>(b->posX) - a->posX) * sepX +
                                (static_cast<double>(b->posZ) - a->posZ) * sepZ;
            ASSERT_GT(side, 0.0) << "tick " << t << ": passed through";
            ASSERT_GT(Distance(a, b), 2 * kRadius - 2) << "tick " << t << ": inside each other";
        }
        EXPECT_GE(contacts, 1);
        EXPECT_GE(Distance(a, b), 2 * kRadius) << "they end apart";
    }
}

// A racer travelling a warp gate passes through everybody, either as A or as B.
TEST_F(RacerCollision, WarpGateTravellerPassesThrough) {
    for (int gateOnA = 0; gateOnA < 2; gateOnA++) {
        SetUp();
        Player* a = PlayerAt(0);
        Player* b = PlayerAt(1);
        Moved(a, 0, 0, 0, 32 * kUnit);
        Moved(b, 0, 100 * kUnit, 0, 68 * kUnit);
        (gateOnA ? a : b)->gatePathPos = 9;
        SweepPlayerCollision(a, b);
        EXPECT_EQ(a->velZ, 32 * kUnit);
        EXPECT_EQ(b->velZ, -32 * kUnit);
        EXPECT_EQ(a->renderState, 0);
    }
}

// In tag the human (racer 0, always A) catches each computer racer once; a caught racer
// still bumps. Racers other than 0 catch nobody.
TEST_F(RacerCollision, TagCatchesOnce) {
    g_raceSubMode = SUBMODE_TAG;
    Player* a = PlayerAt(0);
    Player* b = PlayerAt(2);
    Moved(a, 0, 0, 0, 4 * kUnit);
    Moved(b, 30 * kUnit, 0, 30 * kUnit, 4 * kUnit);
    SweepPlayerCollision(a, b);
    EXPECT_EQ(b->finishState, 2);
    EXPECT_EQ(g_p1CollectionCount, 1);
    Moved(a, 0, 0, 0, 4 * kUnit);
    Moved(b, 30 * kUnit, 0, 30 * kUnit, 4 * kUnit);
    SweepPlayerCollision(a, b);
    EXPECT_EQ(g_p1CollectionCount, 1);
    EXPECT_EQ(a->velX, -30720);   // the bump itself still happens

    Player* c = PlayerAt(1);
    Moved(c, 60 * kUnit, 0, 60 * kUnit, 4 * kUnit);
    Player* d = PlayerAt(3);
    Moved(d, 90 * kUnit, 0, 90 * kUnit, 4 * kUnit);
    SweepPlayerCollision(c, d);
    EXPECT_EQ(d->finishState, 0);
    EXPECT_EQ(g_p1CollectionCount, 1);
    EXPECT_NE(c->velX, 0);
}

// Two riders of one loop push apart in the loop's coordinates; riders of different loops,
// or a rider and a racer off the loop, never interact.
TEST_F(RacerCollision, LoopRiders) {
    const struct {
        const char* name;
        int modeB, loopB, dz;
        bool touch;
    } cases[] = {
        {"same loop, 50 apart", 1, 0, 50, true},
        {"same loop, out of reach", 1, 0, 100, false},
        {"different loops", 1, 1, 50, false},
        {"B off the loop", 0, 0, 50, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        Player* a = PlayerAt(0);
        Player* b = PlayerAt(1);
        a->loopMode = 1;
        a->loopIndex = 0;
        b->loopMode = static_cast<int16_t>(c.modeB);
        b->loopIndex = static_cast<int16_t>(c.loopB);
        a->loopLocalX = b->loopLocalX = 0;
        a->loopLocalZ = 0;
        b->loopLocalZ = c.dz * kUnit;
        a->loopVelZ = 0x10000;
        b->loopVelZ = -0x10000;
        ResolvePlayerCollision(a, b);
        if (c.touch) {
            // Closing at 16 units a tick each, 50 apart: 50000 of push, then both lose an eighth.
            EXPECT_EQ(a->loopVelZ, 13594);
            EXPECT_EQ(b->loopVelZ, -13594);
            EXPECT_EQ(a->loopVelX, 0);
            EXPECT_EQ(b->renderState, 0x30001);
        } else {
            EXPECT_EQ(a->loopVelZ, 0x10000);
            EXPECT_EQ(b->loopVelZ, -0x10000);
            EXPECT_EQ(b->renderState, 0);
        }
    }
}
