// Human control: speeds, turning, jumps, the spin dash, each character's ability, launch
// surfaces, rings and weather grip, all driven through input words.
//
// The ground is a flat plane settled by the test itself (the part of the movement step a
// racer on level ground needs: stand on the plane, land on it); launch surfaces and loops
// are small hand-built terrain tables.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/collect_effect.h"
#include "core/kelvax_globals.h"
#include "physics/physics_main.h"
#include "physics/physics_small.h"
#include "race/race_timing.h"
#include "core/player_struct.h"
#include "track/ter_types.h"
#include "track/track_load.h"
#include "core/util.h"
#include "persist/save.h"
#include "level/track_init.h"
#include "race_world.h"

namespace {

const uint16_t kAccel = INPUT_ACCEL_B;
const uint16_t kJump = 0x0020;

struct CharRow {
    int charId;
    int top, accel, turn, drag, jump;
};

// The character table as a player experiences it.
const CharRow kChars[] = {
    {CHAR_PEXO, 208896, 3584, 35, 1024, 49},         {CHAR_WENDO, 184320, 4096, 45, 512, 56},
    {CHAR_BRAKKA, 208896, 4608, 35, 2048, 56},       {CHAR_OSKA, 147456, 5120, 35, 2560, 0},
    {CHAR_DORVO, 172032, 3584, 40, 512, 0},          {CHAR_METAL_PEXO, 221184, 4096, 35, 1536, 70},
    {CHAR_WENDO_DOLL, 184320, 3072, 25, 0, 0},       {CHAR_METAL_BRAKKA, 221184, 5120, 30, 1536, 70},
    {CHAR_DORVO_ROBO, 184320, 5120, 35, 1536, 0},    {CHAR_SUPER_PEXO, 245760, 5120, 40, 512, 56},
};

// The sine table's peak is 16383, so a speed turned into a velocity along an axis keeps
// 4095/4096 of itself (truncated), and the next tick reads it back the same way.
int Axis(int speed) {
    return static_cast<int>(static_cast<int64_t>(speed) * 4095 / 4096);
}

// A forward speed after one tick's round trip through the velocity, before drag.
int Carried(int speed) {
    return Axis(Axis(speed));
}

void PutLE16(std::vector<uint8_t>& b, size_t at, int v) {
    b[at] = static_cast<uint8_t>(v & 0xFF);
    b[at + 1] = static_cast<uint8_t>((v >> 8) & 0xFF);
}

void PutLE32(std::vector<uint8_t>& b, size_t at, int v) {
    PutLE16(b, at, v & 0xFFFF);
    PutLE16(b, at + 2, (v >> 16) & 0xFFFF);
}

// A small terrain file in the track format: one flat square face, one surface per launch
// code given, and one loop whose axis lies at loopAngle. Loaded through the terrain parser.
void LoadTerrainFixture(const std::vector<int>& launchCodes, int loopAngle) {
    const int vertices = TER_HEADER_BYTES, faces = vertices + 4 * TER_VERTEX_BYTES;
    const int surfaces = faces + TER_FACE_BYTES;
    const int loops = surfaces + static_cast<int>(launchCodes.size()) * TER_SURFACE_BYTES;
    const int end = loops + TER_LOOP_BYTES;
    std::vector<uint8_t> img(static_cast<size_t>(end), 0);
    const int table[10] = {vertices, faces, surfaces, end, end, loops, end, end, end, end};
    for (int i = 0; i < 10; i++)
        PutLE32(img, static_cast<size_t>(i * 4), table[i]);
    PutLE32(img, TERH_LOOPCOUNT, 1);
    PutLE32(img, TERH_CELLW, 1000);
    PutLE32(img, TERH_CELLH, 1000);
    const int corners[4][2] = {{-1000, -1000}, {1000, -1000}, {1000, 1000}, {-1000, 1000}};
    for (int v = 0; v < 4; v++) {
        PutLE16(img, static_cast<size_t>(vertices + v * 6), corners[v][0]);
        PutLE16(img, static_cast<size_t>(vertices + v * 6 + 4), corners[v][1]);
    }
    for (int k = 0; k < 4; k++)
        PutLE16(img, static_cast<size_t>(faces + k * 2), k * TER_VERTEX_BYTES);
    PutLE16(img, static_cast<size_t>(faces + 10), -4096);
    for (size_t i = 0; i < launchCodes.size(); i++) {
        const size_t at = static_cast<size_t>(surfaces) + i * TER_SURFACE_BYTES;
        PutLE16(img, at + 2, 1);   // one face
        PutLE32(img, at + 8, 2000000);
        PutLE16(img, at + 12, launchCodes[i]);
    }
    PutLE16(img, static_cast<size_t>(loops + 20), loopAngle);
    std::memcpy(g_terrainImage, img.data(), img.size());
    g_terrainImageLen = end;
    ParseTerrainHeader();
}

class HumanPhysics : public ::testing::Test {
protected:
    void SetUp() override {
        FreshRaceWorld();
        g_terrainImageLen = 0;
        ParseTerrainHeader();
        // The other racers wait far away so the vehicles find nobody by accident.
        for (int i = 1; i < PLAYER_RACE_SLOTS; i++) {
            Player* o = PlayerAt(i);
            o->posX = (i * 5000) << 12;
            o->posZ = -(i * 5000) * 4096;
            InitPlayerSlot(o, CHAR_PEXO);
        }
    }
    void TearDown() override {
        g_terrainImageLen = 0;
        ParseTerrainHeader();
    }

    // Racer 0 standing on the plane at the origin, facing +z (yaw 0) unless told otherwise.
    Player* Racer(int charId, int yaw = 0) {
        Player* p = PlayerAt(0);
        ResetPlayerRecord(p);
        p->angleYaw = yaw;
        InitPlayerSlot(p, charId);
        p->surfNormY = -4096;
        return p;
    }

    // The part of the movement step that level ground needs.
    static void SettleOnPlane(Player* p) {
        p->groundHeight = 0;
        if (p->posY >= 0) {
            p->posY = 0;
            p->velY = 0;
            p->groundedFlag = 1;
            p->airTimer = 0;
            p->surfNormX = p->surfNormZ = 0;
            p->surfNormY = -4096;
        } else {
            p->groundedFlag = 0;
            if (p->airTimer == 0)
                p->airTimer = 1;
        }
    }

    static void Tick(Player* p, uint16_t input) {
        UpdateHumanPlayerPhysics(p, input);
        SettleOnPlane(p);
    }

    static void Ticks(Player* p, uint16_t input, int n) {
        for (int i = 0; i < n; i++)
            Tick(p, input);
    }
};

// Every record and race-wide value a racer's update may write, as bytes.
std::vector<uint8_t> RaceStateBytes() {
    std::vector<uint8_t> b;
    auto add = [&b](const void* p, size_t n) {
        const uint8_t* u = static_cast<const uint8_t*>(p);
        b.insert(b.end(), u, u + n);
    };
    for (int i = 0; i < PLAYER_RECORDS; i++)
        add(PlayerAt(i), sizeof(Player));
    add(&g_prevPrevPosX, sizeof g_prevPrevPosX);
    add(&g_prevPrevPosY, sizeof g_prevPrevPosY);
    add(&g_prevPrevPosZ, sizeof g_prevPrevPosZ);
    add(g_bounceStateArray, sizeof g_bounceStateArray);
    add(g_collectEffectBuf, sizeof g_collectEffectBuf);
    add(&g_shotSlotCursor, sizeof g_shotSlotCursor);
    add(&g_bouncePosition, sizeof g_bouncePosition);
    add(&g_bounceVelocity, sizeof g_bounceVelocity);
    add(&g_bouncePosition2, sizeof g_bouncePosition2);
    add(&g_bounceVelocity2, sizeof g_bounceVelocity2);
    add(&g_sfxCooldownTimer, sizeof g_sfxCooldownTimer);
    return b;
}

// A null racer leaves every racer and the race-wide state alone. The same calls on a real
// racer in the same state do change it, so the snapshot covers what they write.
TEST_F(HumanPhysics, NullRacerIsIgnored) {
    // A vehicle with rings and a target right ahead: each call has something to do.
    Player* p = Racer(CHAR_DORVO);
    p->ringCount = 15;
    p->forwardSpeed = 40000;
    p->velZ = 40000;
    p->loopVelZ = 40000;
    Player* t = PlayerAt(1);
    t->posX = 0;
    t->posZ = 200 << 12;
    g_prevPrevPosX = 11;
    g_prevPrevPosY = 22;
    g_prevPrevPosZ = 33;

    struct Call {
        const char* name;
        void (*run)(Player*);
    } calls[] = {
        {"UpdateHumanPlayerPhysics", [](Player* r) { UpdateHumanPlayerPhysics(r, 0xFFFF); }},
        {"ApplyDragAndSteering", [](Player* r) { ApplyDragAndSteering(r, 0xFFFF); }},
        {"VehiclePhysicsPreUpdate", [](Player* r) { VehiclePhysicsPreUpdate(r, 0x20); }},
    };
    for (const Call& c : calls) {
        const std::vector<uint8_t> before = RaceStateBytes();
        c.run(nullptr);
        EXPECT_TRUE(RaceStateBytes() == before) << c.name << " changed the race with no racer";
        c.run(p);
        EXPECT_FALSE(RaceStateBytes() == before) << c.name << " changed nothing on a racer";
    }
}

// Accelerating from a standstill gains three halves of the character's acceleration in the
// first tick; held long enough the racer reaches its top speed and stays within one step
// of it.
TEST_F(HumanPhysics, AccelerationAndTopSpeedPerCharacter) {
    for (const CharRow& c : kChars) {
        SCOPED_TRACE(c.charId);
        Player* p = Racer(c.charId);
        Tick(p, kAccel);
        const int step = c.accel * 3 / 2;
        EXPECT_EQ(p->forwardSpeed, step);
        // The sine table's unit is 16383: a move along an axis keeps 4095/4096 of the speed.
        EXPECT_EQ(p->velZ, Axis(step));
        EXPECT_EQ(p->posZ, p->velZ);
        EXPECT_EQ(p->lateralSpeed, 0);
        EXPECT_EQ(p->brakeCounter, -1);

        Ticks(p, kAccel, 300);
        int lo = p->forwardSpeed, hi = p->forwardSpeed;
        for (int i = 0; i < 60; i++) {
            Tick(p, kAccel);
            lo = std::min(lo, p->forwardSpeed);
            hi = std::max(hi, p->forwardSpeed);
        }
        EXPECT_GE(lo, c.top);
        EXPECT_LT(hi, c.top + step);
        EXPECT_EQ(p->angleYaw, 0);

        // Let go: drag takes twice its value per tick.
        const int before = p->forwardSpeed;
        Tick(p, 0);
        EXPECT_EQ(p->forwardSpeed, Carried(before) - 2 * c.drag);
        EXPECT_EQ(p->brakeCounter, 0);
    }
}

TEST_F(HumanPhysics, HeadingDecidesTheDirectionOfTravel) {
    Player* p = Racer(CHAR_PEXO, 1024);   // facing +x
    Ticks(p, kAccel, 3);
    EXPECT_GT(p->posX, 0);
    EXPECT_EQ(p->posZ, 0);
    EXPECT_EQ(p->velX, Axis(p->forwardSpeed));
}

TEST_F(HumanPhysics, NoAccelerationDuringTheCountdown) {
    Player* p = Racer(CHAR_SUPER_PEXO);
    g_introCountdown = 2;
    Ticks(p, kAccel, 5);
    EXPECT_EQ(p->forwardSpeed, 0);
    EXPECT_EQ(p->posZ, 0);
}

TEST_F(HumanPhysics, RingsRaiseTopSpeed) {
    const struct {
        int rings;
        int top;
    } cases[] = {{0, 208896}, {100, 208896 + 20889}, {250, 208896 + 52224}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rings);
        Player* p = Racer(CHAR_PEXO);
        p->ringCount = static_cast<int16_t>(c.rings);
        Ticks(p, kAccel, 400);
        int lo = p->forwardSpeed, hi = p->forwardSpeed;
        for (int i = 0; i < 30; i++) {
            Tick(p, kAccel);
            lo = std::min(lo, p->forwardSpeed);
            hi = std::max(hi, p->forwardSpeed);
        }
        EXPECT_GE(lo, c.top);
        EXPECT_LT(hi, c.top + 3584 * 3 / 2);
    }
}

TEST_F(HumanPhysics, WaterDecidesTopSpeed) {
    const struct {
        int yOffset, mode, top;
    } cases[] = {
        {0, 1, 147456},        // skimming the water: the water-run speed
        {0x60000, 0, 98304},   // fully sunk: the swim speed
        {0x30000, 0, 49152},   // sinking: half of it
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.yOffset);
        Player* p = Racer(CHAR_PEXO);
        Ticks(p, kAccel, 200);   // well above every water limit
        p->yOffset = c.yOffset;
        p->dynamicSpeedMode = static_cast<int16_t>(c.mode);
        Ticks(p, kAccel, 200);
        // In water a racer above the limit also loses 1 unit per tick, so it hovers just
        // below it.
        EXPECT_GE(p->forwardSpeed, c.top - 2 * 1024 - 3584 * 3 / 2);
        EXPECT_LT(p->forwardSpeed, c.top + 3584 * 3 / 2);
    }
}

// Turning: the character's rate per tick, half of it standing or (for CHAR_PEXO) in the
// air, and stronger with the lean button of the same side.
TEST_F(HumanPhysics, TurningRate) {
    for (const CharRow& c : kChars) {
        SCOPED_TRACE(c.charId);
        Player* p = Racer(c.charId, 2048);
        Ticks(p, kAccel, 10);
        Tick(p, kAccel | INPUT_STEER_DEC);
        EXPECT_EQ(p->angleYaw, 2048 - c.turn);
        Tick(p, kAccel | INPUT_STEER_INC);
        EXPECT_EQ(p->angleYaw, 2048);

        Player* s = Racer(c.charId, 100);
        Tick(s, INPUT_STEER_INC);
        EXPECT_EQ(s->angleYaw, 100 + c.turn / 2);
    }
    Player* p = Racer(CHAR_PEXO, 2048);
    Ticks(p, kAccel, 10);
    Tick(p, kAccel | INPUT_STEER_DEC | INPUT_LEAN_LEFT);
    EXPECT_EQ(p->angleYaw, 2048 - (35 + 35 * 512 / 1024));
    // Wrapping below zero stays a 12-bit angle.
    Player* w = Racer(CHAR_WENDO, 10);
    Ticks(w, kAccel, 5);
    Tick(w, kAccel | INPUT_STEER_DEC);
    EXPECT_EQ(w->angleYaw, 4096 + 10 - 45);
}

TEST_F(HumanPhysics, SmoothedHeadingFollowsTheYaw) {
    Player* p = Racer(CHAR_PEXO, 0);
    Ticks(p, kAccel, 5);
    for (int i = 0; i < 20; i++)
        Tick(p, kAccel | INPUT_STEER_INC);
    const int yaw = p->angleYaw;
    int gap = yaw - p->moveMode;
    EXPECT_GT(gap, 0);
    for (int i = 0; i < 60; i++)
        Tick(p, kAccel);
    EXPECT_LE(std::abs(p->angleYaw - p->moveMode), 8);
}

TEST_F(HumanPhysics, BrakingStandingStillNeitherTurnsNorMoves) {
    Player* p = Racer(CHAR_BRAKKA, 300);
    Ticks(p, INPUT_LEAN_LEFT | INPUT_LEAN_RIGHT | INPUT_STEER_INC | kAccel, 10);
    EXPECT_EQ(p->angleYaw, 300);
    EXPECT_EQ(p->posX, 0);
    EXPECT_EQ(p->posZ, 0);

    // Moving, both lean buttons brake to a stop.
    p = Racer(CHAR_BRAKKA, 0);
    Ticks(p, kAccel, 60);
    const int speed = p->forwardSpeed;
    ASSERT_GT(speed, 0);
    Tick(p, INPUT_LEAN_LEFT | INPUT_LEAN_RIGHT);
    EXPECT_EQ(p->forwardSpeed, Carried(speed) - 2 * 2048 - 4608 * 3 / 2);
    EXPECT_EQ(p->brakeCounter, 0);   // from -1 (accelerating)
    Tick(p, INPUT_LEAN_LEFT | INPUT_LEAN_RIGHT);
    EXPECT_EQ(p->brakeCounter, 1);
    Ticks(p, INPUT_LEAN_LEFT | INPUT_LEAN_RIGHT, 100);
    EXPECT_EQ(p->forwardSpeed, 0);
    EXPECT_EQ(p->brakeCounter, 0);
}

// A full jump on level ground: rise, peak and landing; the peak follows from the jump
// power (CHAR_PEXO 49 / 2 = 24: take-off 24 units per tick, gravity 2 units per tick).
TEST_F(HumanPhysics, JumpHeightAndLanding) {
    Player* p = Racer(CHAR_PEXO);
    Tick(p, kJump);
    EXPECT_EQ(p->groundedFlag, 0);
    EXPECT_EQ(p->sfxTrigger, 7);
    EXPECT_EQ(p->animId, 1);
    EXPECT_EQ(p->velY, -24 * 4096 + 0x2000);
    int peak = p->posY, ticks = 1;
    while (p->groundedFlag == 0 && ticks < 100) {
        Tick(p, kJump);   // held all the way
        peak = std::min(peak, p->posY);
        ticks++;
    }
    EXPECT_EQ(peak, -0x2000 * (11 * 12 / 2));   // 11 + 10 + ... + 1 steps of 2 units
    EXPECT_EQ(ticks, 23);
    EXPECT_EQ(p->posY, 0);
    // Still held on landing: no new jump until the button is released.
    Ticks(p, kJump, 3);
    EXPECT_EQ(p->groundedFlag, 1);
    EXPECT_EQ(p->jumpButtonState, -1);
    Tick(p, 0);
    Tick(p, kJump);
    EXPECT_EQ(p->groundedFlag, 0);

    // Higher power jumps higher; no jump power, no jump.
    Player* m = Racer(CHAR_METAL_PEXO);
    int mpeak = 0;
    for (int i = 0; i < 40; i++) {
        Tick(m, kJump);
        mpeak = std::min(mpeak, m->posY);
    }
    EXPECT_LT(mpeak, peak);
    Player* o = Racer(CHAR_DORVO_ROBO);
    Ticks(o, kJump, 5);
    EXPECT_EQ(o->posY, 0);
    EXPECT_EQ(o->groundedFlag, 1);
}

TEST_F(HumanPhysics, ReleasingJumpWhileRisingCutsTheRise) {
    Player* p = Racer(CHAR_PEXO);
    Tick(p, kJump);
    const int v = p->velY;   // -90112, faster than 51200
    Tick(p, 0);
    EXPECT_EQ(p->velY, (v + 0x6000) / 2);
    EXPECT_EQ(p->jumpCounter, 0);
    // Only once: afterwards gravity as usual.
    const int v2 = p->velY;
    Tick(p, 0);
    EXPECT_EQ(p->velY, v2 + 0x2000);
}

TEST_F(HumanPhysics, NoJumpInWaterOrAWarpGate) {
    Player* p = Racer(CHAR_PEXO);
    p->gatePathPos = 9;
    Tick(p, kJump);
    EXPECT_EQ(p->groundedFlag, 1);
    EXPECT_EQ(p->jumpButtonState, 0);
    p->gatePathPos = 0;
    p->yOffset = 0x10000;
    Tick(p, kJump);
    EXPECT_EQ(p->groundedFlag, 1);
}

// The spin dash: charge at a standstill, one level per press of the boost button, launch
// along the heading at level x spin speed / 4 on release, then roll with the spin top speed.
TEST_F(HumanPhysics, SpinDashChargeLevels) {
    for (int level = 1; level <= 5; level++) {
        SCOPED_TRACE(level);
        Player* p = Racer(CHAR_PEXO);
        Tick(p, INPUT_SPIN);
        EXPECT_EQ(p->spinDashState, 2);
        for (int k = 0; k < level; k++) {
            Tick(p, INPUT_SPIN | INPUT_ACCEL_A);
            EXPECT_EQ(p->sfxTrigger, 8);
            Tick(p, INPUT_SPIN | INPUT_ACCEL_A);   // held: no extra level
            Tick(p, INPUT_SPIN);
        }
        const int got = std::min(level, 4);
        EXPECT_EQ(p->spinDashState, 2 + got);
        EXPECT_EQ(p->posZ, 0);   // charging holds the racer in place
        Tick(p, 0);
        EXPECT_EQ(p->spinDashState, 1);
        EXPECT_EQ(p->sfxTrigger, 9);
        const int launch = got * (221184 / 4);
        EXPECT_NEAR(p->forwardSpeed, launch - 2 * 1024, launch / 1000);
        EXPECT_EQ(p->posZ, Axis(p->forwardSpeed));
        // Rolls until it stops, then the dash is over.
        Ticks(p, 0, 200);
        EXPECT_EQ(p->forwardSpeed, 0);
        EXPECT_EQ(p->spinDashState, 0);
    }
}

TEST_F(HumanPhysics, SpinDashStartAndRefusals) {
    // Steering while pressing spin does nothing.
    Player* p = Racer(CHAR_WENDO);
    Tick(p, INPUT_SPIN | INPUT_STEER_DEC);
    EXPECT_EQ(p->spinDashState, 0);
    // Released without a charge: back to idle, no launch.
    Tick(p, INPUT_SPIN);
    EXPECT_EQ(p->spinDashState, 2);
    Tick(p, 0);
    EXPECT_EQ(p->spinDashState, 0);
    EXPECT_EQ(p->posZ, 0);
    // On the move, holding spin for five ticks starts a roll.
    Ticks(p, kAccel, 20);
    for (int i = 1; i <= 4; i++) {
        Tick(p, INPUT_SPIN);
        EXPECT_EQ(p->spinDashState, -i);
    }
    Tick(p, INPUT_SPIN);
    EXPECT_EQ(p->spinDashState, 1);
    EXPECT_EQ(p->sfxTrigger, 10);
    // Characters without a spin dash ignore the bit.
    Player* o = Racer(CHAR_OSKA);
    Tick(o, INPUT_SPIN);
    EXPECT_EQ(o->spinDashState, 0);
    // During the countdown a charge is dropped.
    Player* c = Racer(CHAR_BRAKKA);
    Tick(c, INPUT_SPIN);
    Tick(c, INPUT_SPIN | INPUT_ACCEL_A);
    g_introCountdown = 2;
    Tick(c, 0);
    EXPECT_EQ(c->spinDashState, 0);
    EXPECT_EQ(c->forwardSpeed, 0);
}

// Abilities. Each test sets the ability against a character without it.

TEST_F(HumanPhysics, DoubleJumpNeedsANewPressInTheAir) {
    for (int charId : {CHAR_PEXO, CHAR_SUPER_PEXO, CHAR_METAL_PEXO}) {
        SCOPED_TRACE(charId);
        Player* p = Racer(charId);
        Tick(p, kJump);
        Ticks(p, kJump, 3);   // held: blocked
        Tick(p, 0);
        bool doubled = false;
        for (int i = 0; i < 12 && p->groundedFlag == 0; i++) {
            Tick(p, kJump);
            if (p->sfxTrigger == 13 && p->velY == -0x20000 + 0x2000)
                doubled = true;
        }
        EXPECT_EQ(doubled, charId != CHAR_METAL_PEXO);
    }
}

TEST_F(HumanPhysics, WendoFliesWhileTheButtonIsHeld) {
    Player* p = Racer(CHAR_WENDO);
    Tick(p, kJump);
    Tick(p, 0);
    Tick(p, kJump);   // new press in the air
    Tick(p, kJump);
    EXPECT_EQ(p->abilityState, 1);
    const int height = p->posY;
    Ticks(p, kJump | kAccel, 20);
    EXPECT_EQ(p->posY, height);   // flying holds the height
    EXPECT_EQ(p->velY, 0);
    // Flying speed is the ability speed, below Wendo's running speed.
    Ticks(p, kJump | kAccel, 30);
    // Flight ends once the air timer passes 60; the racer falls and lands.
    Ticks(p, kJump | kAccel, 20);
    EXPECT_EQ(p->abilityState, 0);
    Ticks(p, kAccel, 60);
    EXPECT_EQ(p->groundedFlag, 1);

    // Released: the flight stops at once.
    Player* q = Racer(CHAR_WENDO);
    Tick(q, kJump);
    Tick(q, 0);
    Ticks(q, kJump, 3);
    ASSERT_EQ(q->abilityState, 1);
    Tick(q, 0);
    Tick(q, 0);
    EXPECT_EQ(q->abilityState, 0);
    EXPECT_GT(q->velY, 0);
}

TEST_F(HumanPhysics, WendoFlightTopSpeedIsTheAbilitySpeed) {
    Player* p = Racer(CHAR_WENDO);
    Ticks(p, kAccel, 200);
    EXPECT_GE(p->forwardSpeed, 184320);
    Tick(p, kAccel | kJump);
    Tick(p, kAccel);
    Ticks(p, kAccel | kJump, 40);
    ASSERT_EQ(p->abilityState, 1);
    EXPECT_LT(p->forwardSpeed, 147456 + 4096 * 3 / 2);
}

TEST_F(HumanPhysics, BrakkaGlidesDownSlowly) {
    for (int charId : {CHAR_BRAKKA, CHAR_METAL_BRAKKA}) {
        Player* p = Racer(charId);
        Tick(p, kJump);
        Tick(p, 0);
        Tick(p, kJump);
        Tick(p, kJump);
        EXPECT_EQ(p->abilityState, 4);
        Ticks(p, kJump, 5);
        EXPECT_EQ(p->velY, 0x6000);   // a steady sink instead of a growing fall
        EXPECT_EQ(p->airTimer, 3);
        int ticks = 0;
        while (p->groundedFlag == 0 && ticks < 500) {
            Tick(p, kJump);
            ticks++;
        }
        EXPECT_EQ(p->groundedFlag, 1);
        Tick(p, kJump);   // landing ends the glide
        EXPECT_EQ(p->abilityState, 0);
        EXPECT_EQ(p->groundedFlag, 1);
    }
    // Pexo has no glide: the same input just falls.
    Player* d = Racer(CHAR_PEXO);
    Tick(d, kJump);
    Tick(d, 0);
    Ticks(d, kJump, 8);
    EXPECT_EQ(d->abilityState, 0);
}

TEST_F(HumanPhysics, OskaHammerDash) {
    Player* p = Racer(CHAR_OSKA);
    Tick(p, kJump);   // no accelerate bit: the dash drives by itself
    EXPECT_EQ(p->abilityState, 3);
    EXPECT_EQ(p->forwardSpeed, 5120 * 3 / 2 * 4);
    int best = 0;
    for (int i = 1; i < 90; i++) {
        Tick(p, 0);
        best = std::max(best, p->forwardSpeed);
    }
    // Faster than Oska's running top speed: the ability speed.
    EXPECT_GT(best, 147456 + 5120 * 6);
    EXPECT_GE(best, 221184);
    Tick(p, 0);
    EXPECT_EQ(p->abilityState, 0);
    // A press in the cool-down is refused.
    Tick(p, kJump);
    EXPECT_EQ(p->abilityRefused, 1);
    EXPECT_EQ(p->abilityState, 0);
    Tick(p, 0);
    EXPECT_EQ(p->abilityRefused, 0);
    // After the cool-down it works again.
    Ticks(p, 0, 300);
    Tick(p, kJump);
    EXPECT_EQ(p->abilityState, 3);

    // Steering is a quarter as strong while dashing.
    Player* q = Racer(CHAR_OSKA, 2000);
    Tick(q, kJump | INPUT_STEER_INC);
    EXPECT_EQ(q->angleYaw, 2000 + 35 / 2 / 4);
}

TEST_F(HumanPhysics, WendoDollHovers) {
    Player* p = Racer(CHAR_WENDO_DOLL);
    Tick(p, kJump);
    EXPECT_EQ(p->abilityState, 10);
    EXPECT_EQ(p->groundedFlag, 0);
    int lo = 0, hi = -0x7FFFFFFF;
    for (int i = 0; i < 100; i++) {
        Tick(p, kJump);
        if (i > 20) {
            lo = std::min(lo, p->posY);
            hi = std::max(hi, p->posY);
        }
    }
    EXPECT_EQ(p->groundedFlag, 0);   // floats above the ground
    EXPECT_LT(hi, 0);
    EXPECT_GT(lo, -0x60000 * 4);
    Ticks(p, 0, 60);
    EXPECT_EQ(p->abilityState, 0);
    EXPECT_EQ(p->groundedFlag, 1);
}

TEST_F(HumanPhysics, RunningOnWaterUsesTheWaterRunSpeed) {
    // Super Pexo skims the water at its water-run speed, below its speed on land.
    Player* p = Racer(CHAR_SUPER_PEXO);
    Ticks(p, kAccel, 200);
    EXPECT_GE(p->forwardSpeed, 245760);
    p->dynamicSpeedMode = 1;
    Ticks(p, kAccel, 200);
    EXPECT_GE(p->forwardSpeed, 172032);
    EXPECT_LT(p->forwardSpeed, 172032 + 5120 * 3 / 2);
    // Metal Brakka has no water-run speed: on water it only slows down.
    Player* m = Racer(CHAR_METAL_BRAKKA);
    Ticks(m, kAccel, 20);
    const int before = m->forwardSpeed;
    m->dynamicSpeedMode = 1;
    Tick(m, kAccel);
    EXPECT_EQ(m->forwardSpeed, Carried(before) - 2 * 1536);
}

TEST_F(HumanPhysics, VehicleLocksOnAndFires) {
    Player* p = Racer(CHAR_DORVO);
    Player* t = PlayerAt(1);
    t->posX = 0;
    t->posZ = 200 << 12;   // 200 units ahead
    Tick(p, 0);
    EXPECT_EQ(p->lockOnCounter, 0);   // no rings: no lock
    p->ringCount = 15;
    Tick(p, 0);
    EXPECT_EQ(p->lockOnCounter, 1);
    EXPECT_EQ(g_collectEffectBuf[60].spriteId, 0x0210);   // the lock marker over the target
    EXPECT_EQ(g_collectEffectBuf[60].posZ, (200 << 12) >> 4);
    Tick(p, kJump);
    EXPECT_EQ(p->ringCount, 5);
    EXPECT_EQ(p->abilityTimer, 89);
    EXPECT_EQ(p->sfxTrigger, 14);
    EXPECT_EQ(g_bounceStateArray[0][0], 450);
    EXPECT_EQ(g_bounceStateArray[0][1], 1);
    EXPECT_EQ(g_collectEffectBuf[60].lifetime, 450);
    EXPECT_EQ(g_shotSlotCursor, 1);
    // The cool-down and the ring cost stop a second shot.
    p->ringCount = 20;
    Tick(p, kJump);
    EXPECT_EQ(p->ringCount, 20);
    EXPECT_EQ(p->abilityTimer, 88);
    // A racer behind is no target.
    Player* q = Racer(CHAR_DORVO_ROBO);
    q->ringCount = 50;
    t->posZ = -600 * 4096;
    Tick(q, kJump);
    EXPECT_EQ(q->ringCount, 50);
}

// Launch surfaces of the terrain: power in the low 12 bits, bit 15 along the ground normal,
// bit 14 straight up.
TEST_F(HumanPhysics, LaunchSurfaces) {
    LoadTerrainFixture({0, 0x8000 | 20, 0x4000 | 30}, 0);
    ASSERT_EQ(g_terSurfaceCount, 3);

    Player* p = Racer(CHAR_PEXO);
    p->overSurface = 1;
    p->hitSurfaceIdx = 1;
    p->surfNormX = 2000;
    p->surfNormY = -3500;
    Tick(p, 0);
    EXPECT_EQ(p->groundedFlag, 0);
    EXPECT_EQ(p->animId, 16);
    EXPECT_EQ(p->velY, 20 * -3333 + 0x2000);
    EXPECT_GT(p->posX, 0);   // thrown along the normal
    int peak = 0;
    for (int i = 0; i < 60; i++) {
        UpdateHumanPlayerPhysics(p, 0);
        p->overSurface = 0;
        SettleOnPlane(p);
        peak = std::min(peak, p->posY);
    }
    EXPECT_LT(peak, -0x10000);
    EXPECT_EQ(p->groundedFlag, 1);

    Player* q = Racer(CHAR_OSKA);
    Ticks(q, kAccel, 10);
    q->overSurface = 1;
    q->hitSurfaceIdx = 2;
    Tick(q, kAccel);
    EXPECT_EQ(q->velY, 30 * -3333 + 0x2000);
    EXPECT_EQ(q->animId, 0);   // Oska keeps its animation
    EXPECT_EQ(q->forwardSpeed, 5120 * 3 / 2);   // horizontal speed was taken away

    // A surface index outside the table is ignored.
    Player* r = Racer(CHAR_PEXO);
    r->overSurface = 1;
    r->hitSurfaceIdx = 3;
    Tick(r, 0);
    EXPECT_EQ(r->groundedFlag, 1);
}

// Rain and snow make the ground slippery: less drag when coasting, least on ice. The
// vehicles keep their grip, and time attack has no weather effect.
TEST_F(HumanPhysics, WeatherGrip) {
    const struct {
        int weather, ice, charId, raceType, drag;
    } cases[] = {
        {WEATHER_CLEAR, 0, CHAR_BRAKKA, RACE_GP, 2048},
        {WEATHER_RAIN, 0, CHAR_BRAKKA, RACE_GP, 2048 * 5 / 6},
        {WEATHER_SNOW, 0, CHAR_BRAKKA, RACE_GP, 2048 * 4 / 6},
        {WEATHER_SNOW, 1, CHAR_BRAKKA, RACE_GP, 2048 / 2},
        {WEATHER_SNOW, 1, CHAR_DORVO, RACE_GP, 512},
        {WEATHER_SNOW, 1, CHAR_BRAKKA, RACE_TIMEATTACK, 2048},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.weather << " " << c.ice << " " << c.charId);
        g_weatherType = c.weather;
        g_raceType = c.raceType;
        Player* p = Racer(c.charId);
        p->collisionResult = c.ice;
        Ticks(p, kAccel, 20);
        const int before = p->forwardSpeed;
        Tick(p, 0);
        EXPECT_EQ(p->forwardSpeed, Carried(before) - 2 * c.drag);
    }
}

TEST_F(HumanPhysics, SpeedBoostRaisesTopSpeedByAFifth) {
    Player* p = Racer(CHAR_PEXO);
    p->invincTimer = 1000;
    Ticks(p, kAccel, 300);
    EXPECT_GE(p->forwardSpeed, 208896 + 208896 / 5);
    EXPECT_EQ(p->invincTimer, 700);
}

TEST_F(HumanPhysics, HardTurnWithLeanSkids) {
    Player* p = Racer(CHAR_PEXO, 0);
    Ticks(p, kAccel, 60);
    // Push the racer sideways faster than forward, then steer into it with the lean.
    p->lateralSpeed = p->forwardSpeed + 0x10000;
    Tick(p, kAccel | INPUT_STEER_DEC | INPUT_LEAN_LEFT);
    EXPECT_EQ(p->skidDir, 1);
    Ticks(p, kAccel, 5);
    EXPECT_EQ(p->skidDir, 0);
}

TEST_F(HumanPhysics, LoopRide) {
    LoadTerrainFixture({0}, 0);
    ASSERT_EQ(g_terLoopCount, 1);
    Player* p = Racer(CHAR_PEXO, 0);
    p->loopMode = 1;
    p->loopIndex = 0;
    Tick(p, kAccel);
    EXPECT_NEAR(p->loopVelZ, 0x1200 - 0x800, 1);   // push, less the drag
    EXPECT_EQ(p->loopVelX, 0);
    EXPECT_EQ(p->posZ, 0);                    // the loop moves the racer, not this step
    for (int i = 0; i < 400; i++)
        Tick(p, kAccel);
    EXPECT_LE(p->loopVelZ, 0x46000 + 0x1200);
    EXPECT_GT(p->loopVelZ, 0x40000);
    Tick(p, INPUT_STEER_INC);
    EXPECT_EQ(p->angleYaw, 20);
    // A loop index outside the table is read as angle 0, never out of bounds.
    p->loopIndex = 7;
    Tick(p, kAccel);

    // The push follows the heading relative to the loop's axis from the terrain file.
    LoadTerrainFixture({0}, 1024);
    Player* q = Racer(CHAR_PEXO, 1024);
    q->loopMode = 1;
    Tick(q, kAccel);
    EXPECT_NEAR(q->loopVelZ, 0xA00, 1);
    EXPECT_EQ(q->loopVelX, 0);
    Player* r = Racer(CHAR_PEXO, 0);
    r->loopMode = 1;
    Tick(r, kAccel);
    EXPECT_NEAR(r->loopVelX, -0xA00, 1);
    EXPECT_NEAR(r->loopVelZ, 0, 1);
}

TEST_F(HumanPhysics, CatchUpHelpsTheRacersBehindInMultiplayer) {
    const struct {
        int raceType, toggle, position, top;
    } cases[] = {
        {RACE_MULTIPLAYER, 1, 2, 245760},   // 5/4 of the top speed, capped
        {RACE_MULTIPLAYER, 1, 1, 208896},   // the leader gets no help
        {RACE_MULTIPLAYER, 0, 2, 208896},   // switched off
        {RACE_GP, 1, 2, 208896},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.raceType << " " << c.toggle << " " << c.position);
        g_raceType = c.raceType;
        g_catchUpToggle = c.toggle;
        Player* p = Racer(CHAR_PEXO);
        p->racePosition = static_cast<int16_t>(c.position);
        Ticks(p, kAccel, 300);
        EXPECT_GE(p->forwardSpeed, c.top);
        EXPECT_LT(p->forwardSpeed, c.top + 3584 * 3 / 2);
    }
    g_catchUpToggle = 1;
}

// On a slope the take-off leans away from the ground: standing still or on level ground it
// is straight up; moving across a side slope it pushes the racer off the slope; running
// into the slope it keeps the run and takes off at full power.
TEST_F(HumanPhysics, JumpOnASlope) {
    Player* p = Racer(CHAR_PEXO);
    p->surfNormX = 1000;
    p->surfNormY = -3900;
    EXPECT_EQ(CalcJumpVelocity(p, 24), -24 * 4096);
    EXPECT_EQ(p->velX, 0);
    EXPECT_EQ(p->velZ, 0);

    // Across the slope: the last move was 3 units along +z.
    g_prevPrevPosX = 0;
    g_prevPrevPosZ = 0;
    p->prevPosX = 0;
    p->prevPosZ = 3 * 4096;
    p->velZ = 3 * 4096;
    const int v = CalcJumpVelocity(p, 24);
    EXPECT_NEAR(v, -24 * 4096, 24 * 4096 / 100);
    EXPECT_GT(p->velX, 0);
    EXPECT_EQ(p->velZ, 3 * 4096);
    EXPECT_EQ(p->velY, v);

    // Into the slope: the last move was 3 units along -x, against the normal.
    p->prevPosX = -3 * 4096;
    p->prevPosZ = 0;
    p->velX = -3 * 4096;
    p->velZ = 0;
    CalcJumpVelocity(p, 24);
    EXPECT_EQ(p->velY, -24 * 4096);
    EXPECT_LT(p->velX, 0);
    EXPECT_EQ(p->velZ, 0);
}

}  // namespace
