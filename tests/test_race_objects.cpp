// Race objects and effects: track rings and their pick-up window, the ring magnet and its
// flying rings, the item spinners' items, the vehicle's homing shot and the rings it costs,
// the effect records the spawners fill, and the faces.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "core/collect_effect.h"
#include "core/kelvax_globals.h"
#include "core/player_struct.h"
#include "core/util.h"
#include "physics/physics_main.h"
#include "physics/physics_small.h"
#include "race/race_update.h"
#include "race_world.h"
#include "shell/game_loop.h"
#include "shell/init.h"
#include "shell/quick_race.h"
#include "test_support.h"
#include "track/track_load.h"

namespace {

const int kUnit = 4096;

int32_t s_rings[64 * 4];

class RaceObjects : public ::testing::Test {
protected:
    void SetUp() override {
        FreshRaceWorld();
        g_terrainImageLen = 0;
        ParseTerrainHeader();
        if (g_ringSpawnArray != s_rings) {   // a test may set up afresh inside its body
            s_savedRings = g_ringSpawnArray;
            s_savedCount = g_ringCount;
            s_savedStored = g_ringStoredCount;
        }
        memset(s_rings, 0, sizeof(s_rings));
        g_ringSpawnArray = s_rings;
        g_ringCount = g_ringStoredCount = 0;
        for (int i = 0; i < PLAYER_RACE_SLOTS; i++) {
            Player* o = PlayerAt(i);
            o->posX = (i * 5000 + 5000) * kUnit;
            o->posZ = -(i * 5000 + 5000) * kUnit;
            InitPlayerSlot(o, CHAR_PEXO);
            o->racePosition = static_cast<int16_t>(i + 1);
        }
    }
    void TearDown() override {
        g_ringSpawnArray = s_savedRings;
        g_ringCount = s_savedCount;
        g_ringStoredCount = s_savedStored;
    }

    // A track ring at (x, y up, z) units.
    static int AddRing(int x, int y, int z) {
        int i = g_ringCount++;
        g_ringStoredCount = g_ringCount;
        s_rings[i * 4] = x;
        s_rings[i * 4 + 1] = y;
        s_rings[i * 4 + 2] = z;
        s_rings[i * 4 + 3] = 0;
        return i;
    }

    // Racer i standing at (x, z) units on level ground.
    static Player* Place(int i, int x, int z, int charId = CHAR_PEXO) {
        Player* p = PlayerAt(i);
        ResetPlayerRecord(p);
        p->posX = x * kUnit;
        p->posZ = z * kUnit;
        InitPlayerSlot(p, charId);
        p->surfNormY = -4096;
        p->racePosition = static_cast<int16_t>(i + 1);
        return p;
    }

    int32_t* s_savedRings = nullptr;
    int s_savedCount = 0, s_savedStored = 0;
};

uint8_t* ChoiceBytes() {
    return reinterpret_cast<uint8_t*>(g_randomRingBuffer) + RANDOM_CHOICE_BASE;
}

}  // namespace

// A ring is taken when it lies within -50..49 units of the racer in x and z and -100..99 in
// height; the first racer in index order takes it. It hides for 90 ticks and comes back
// with a burst where it lies.
TEST_F(RaceObjects, RingPickUpWindow) {
    const struct {
        int dx, dy, dz;
        bool taken;
    } cases[] = {
        {49, 0, 0, true},   {50, 0, 0, false},  {-50, 0, 0, true},  {-51, 0, 0, false},
        {0, 0, 49, true},   {0, 0, 50, false},  {0, 0, -50, true},  {0, 0, -51, false},
        {0, 99, 0, true},   {0, 100, 0, false}, {0, -100, 0, true}, {0, -101, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.dx << "," << c.dy << "," << c.dz);
        SetUp();
        g_numPlayers = 5;
        Player* p = Place(0, 1000, 2000);
        p->sfxTrigger = -1;
        int r = AddRing(1000 + c.dx, c.dy, 2000 + c.dz);
        UpdateRaceObjects();
        EXPECT_EQ(p->ringCount, c.taken ? 1 : 0);
        EXPECT_EQ(s_rings[r * 4 + 3], c.taken ? 90 : 0);
        if (c.taken) {
            EXPECT_EQ(p->sfxTrigger, 29);
            EXPECT_EQ(p->renderState, 0x30001);
            EXPECT_EQ(g_ringCollectPos[0], (1000 + c.dx) * 256);
            EXPECT_EQ(g_ringCollectPos[1], -c.dy * 256);
        }
    }
    // Two racers on one ring: racer 1 (tested first) takes it; after 90 ticks it is back.
    SetUp();
    g_numPlayers = 5;
    Player* a = Place(1, 0, 0);
    Player* b = Place(2, 10, 0);
    int r = AddRing(5, 0, 0);
    UpdateRaceObjects();
    EXPECT_EQ(a->ringCount, 1);
    EXPECT_EQ(b->ringCount, 0);
    b->posX = 5000 * kUnit;   // out of the way
    a->posX = 5000 * kUnit;
    for (int t = 0; t < 89; t++)
        UpdateRaceObjects();
    EXPECT_EQ(s_rings[r * 4 + 3], 1);
    EXPECT_EQ(g_ringRespawnPos[0], 0);
    UpdateRaceObjects();
    EXPECT_EQ(s_rings[r * 4 + 3], 0);
    EXPECT_EQ(g_ringRespawnPos[0], 5 * 256);
    // Racer 0 spawns the pending bursts the next tick, then the request is done.
    SpawnPlayerParticleEffects(PlayerAt(0), 1);
    EXPECT_EQ(g_ringRespawnPos[0], 0);
}

// Rings picked up along the way raise the human racer's top speed by ringCount/1000 of it.
TEST_F(RaceObjects, CollectedRingsRaiseTopSpeed) {
    g_numPlayers = 1;
    Player* p = Place(0, 0, 0);
    for (int k = 1; k <= 60; k++)
        AddRing(0, 0, 40 * k);   // a row along the racer's path
    auto tick = [p]() {
        UpdateHumanPlayerPhysics(p, INPUT_ACCEL_B);
        p->posY = 0;
        p->velY = 0;
        p->groundedFlag = 1;
        UpdateRaceObjects();
    };
    for (int t = 0; t < 200; t++)
        tick();
    ASSERT_EQ(p->ringCount, 60);
    for (int t = 0; t < 300; t++)
        tick();
    int lo = p->forwardSpeed;
    for (int t = 0; t < 30; t++) {
        tick();
        lo = std::min(lo, p->forwardSpeed);
    }
    const int top = 208896;   // the runner's top speed without rings
    EXPECT_GE(lo, top + top * 60 / 1000);
}

// The magnet attracts rings within -500..499 units: each leaves the track and flies to the
// racer, arriving as one ring; when the magnet is about to run out every flying ring drops.
TEST_F(RaceObjects, MagnetPullsRingsAndDropsThemWhenItExpires) {
    g_numPlayers = 5;
    g_raceType = RACE_GP;
    Player* p = Place(0, 0, 0);
    p->itemEffectState = 900;
    int near = AddRing(450, 0, 0);
    int edge = AddRing(0, 0, 499);
    int far = AddRing(500, 0, 0);
    UpdateRaceObjects();
    EXPECT_EQ(s_rings[near * 4 + 3], 90);
    EXPECT_EQ(s_rings[edge * 4 + 3], 90);
    EXPECT_EQ(s_rings[far * 4 + 3], 0);
    EXPECT_EQ(p->ringCount, 0);   // not yet: they are flying
    EXPECT_EQ(p->itemEffectState, 899);
    int flying = 0;
    for (int i = 0; i < RING_CHASE_COUNT; i++)
        flying += g_ringChaseArray[i][6] > 0;
    EXPECT_EQ(flying, 2);
    EXPECT_EQ(g_ringChaseArray[0][6], 300);
    EXPECT_EQ(g_ringChaseArray[0][7], 1);
    EXPECT_EQ(g_ringChaseTarget[0], 0);
    EXPECT_EQ(g_ringChaseArray[0][0], 450 * 256);

    int t = 0;
    for (; t < 120 && p->ringCount < 2; t++) {
        UpdateRaceRings();
        p->itemEffectState = 900;
    }
    EXPECT_EQ(p->ringCount, 2) << "both rings arrived";
    EXPECT_EQ(p->sfxTrigger, 29);
    EXPECT_NE(g_raceTimerB[0], 0);   // the arrival burst is pending

    // A magnet ring still flying when the magnet has one tick left is dropped.
    memset(g_ringChaseArray, 0, sizeof(g_ringChaseArray));
    s_rings[near * 4 + 3] = 0;
    p->itemEffectState = 2;
    UpdateRaceObjects();   // attracts it, and the magnet goes down to 1
    ASSERT_EQ(g_ringChaseArray[g_particleIdx == 0 ? 31 : g_particleIdx - 1][6], 300);
    UpdateRaceRings();
    for (int i = 0; i < RING_CHASE_COUNT; i++)
        EXPECT_EQ(g_ringChaseArray[i][6], 0);
    EXPECT_EQ(p->ringCount, 2);
    // Rings sent by other writers (negative mode) keep flying without a magnet.
    g_ringChaseArray[5][6] = 300;
    g_ringChaseArray[5][7] = -1;
    g_ringChaseTarget[5] = 0;
    UpdateRaceRings();
    EXPECT_EQ(g_ringChaseArray[5][6], 299);
    // A flying ring whose target names no racer is dropped.
    g_ringChaseTarget[5] = 77;
    UpdateRaceRings();
    EXPECT_EQ(g_ringChaseArray[5][6], 0);
}

// A magnet ring is worth the catcher's place in a normal multiplayer race, one elsewhere.
TEST_F(RaceObjects, MagnetRingWorthByRace) {
    const struct {
        int raceType, subMode, expect;
    } cases[] = {{RACE_MULTIPLAYER, SUBMODE_NORMAL, 4}, {RACE_MULTIPLAYER, SUBMODE_BALLOON, 1}, {RACE_GP, 0, 1}};
    for (const auto& c : cases) {
        SetUp();
        g_raceType = c.raceType;
        g_raceSubMode = c.subMode;
        Player* p = Place(3, 0, 0);
        p->racePosition = 4;
        p->itemEffectState = 900;
        int32_t* f = g_ringChaseArray[0];
        f[0] = p->posX >> 4;
        f[1] = (p->posY >> 4) - 0x3000;
        f[2] = p->posZ >> 4;
        f[6] = 300;
        f[7] = 1;
        g_ringChaseTarget[0] = 3;
        UpdateRaceRings();
        EXPECT_EQ(p->ringCount, c.expect);
    }
}

// The item a spinner gives comes from the racer's place and the next random choice byte:
// column byte/13 of the place's row. Water running and the magnet become 20 rings for
// characters 3 to 9.
TEST_F(RaceObjects, ItemsByPlaceAndRandomByte) {
    const struct {
        int place, byte, charId;
        int item, rings, invinc, effectState;
    } cases[] = {
        {5, 0, CHAR_PEXO, 1, 0, 240, 0},        {5, 255, CHAR_PEXO, 6, 0, 0, 900},
        {5, 255, 3, 4, 20, 0, 0},               {1, 0, CHAR_PEXO, 2, 5, 0, 0},
        {1, 130, CHAR_PEXO, 3, 10, 0, 0},       {1, 208, CHAR_PEXO, 4, 20, 0, 0},
        {1, 234, 2, 5, 0, 0, -1},               {1, 234, 9, 4, 20, 0, 0},
        {4, 103, CHAR_PEXO, 1, 0, 240, 0},      {4, 104, CHAR_PEXO, 2, 5, 0, 0},
        {0, 0, CHAR_PEXO, 2, 5, 0, 0},   // no place yet: the leader's row
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "place " << c.place << " byte " << c.byte << " char " << c.charId);
        SetUp();
        Player* p = Place(0, 0, 0, c.charId);
        p->racePosition = static_cast<int16_t>(c.place);
        p->itemResponseTimer = 90;
        p->renderEnabled = 1;
        g_randomRingIdx = 17;
        ChoiceBytes()[17] = static_cast<uint8_t>(c.byte);
        UpdatePlayerAnimation(p);
        EXPECT_EQ(g_randomRingIdx, 18);
        EXPECT_EQ(p->itemEffectId, c.item);
        EXPECT_EQ(p->ringCount, c.rings);
        EXPECT_EQ(p->invincTimer, c.invinc);
        EXPECT_EQ(p->itemEffectState, c.effectState);
        EXPECT_EQ(p->itemResponseTimer, 89);
        EXPECT_EQ(p->itemHeightMod, -0x40000);   // the icon starts at the spinner
        if (c.item == 1) {
            EXPECT_EQ(p->sfxTrigger, 9);
        }
    }
    InitRandomTables();
}

// After the choice the icon rises, hangs, then goes; the timer runs down to 0.
TEST_F(RaceObjects, ItemIconRisesAndHangs) {
    Player* p = Place(0, 0, 0);
    p->itemEffectId = 3;
    p->itemResponseTimer = 89;
    int rose = 0;
    while (p->itemResponseTimer > 0) {
        int r = p->itemResponseTimer;
        p->sfxTrigger = -1;
        UpdatePlayerAnimation(p);
        if (r >= 75) {
            rose = std::max(rose, -p->itemHeightMod);
        } else if (r >= 46) {
            EXPECT_EQ(p->itemHeightMod, -0x80000) << r;
        } else {
            EXPECT_EQ(p->itemHeightMod, 0x0FFFFFFF) << r;
        }
        EXPECT_EQ(p->sfxTrigger, r == 75 ? 27 : -1) << r;
        EXPECT_EQ(p->itemResponseTimer, r - 1);
    }
    EXPECT_GT(rose, 0x40000);
    EXPECT_LE(rose, 0x80000);
    UpdatePlayerAnimation(p);
    EXPECT_EQ(p->itemResponseTimer, 0);
}

// Water running bobs one shared state, once for every racer running on water; the magnet
// shows its effect level; an undrawn racer shows nothing.
TEST_F(RaceObjects, WaterRunningBobAndMagnetEffect) {
    Player* a = Place(0, 0, 0);
    Player* b = Place(1, 100, 0);
    a->itemEffectState = b->itemEffectState = -1;
    a->renderEnabled = b->renderEnabled = 1;
    g_bouncePosition = 384;
    g_bounceVelocity = 0;
    UpdatePlayerAnimation(a);
    EXPECT_EQ(g_bouncePosition, 390);
    EXPECT_EQ(a->effectYMod, g_sinTable[390] >> 10);
    UpdatePlayerAnimation(b);
    EXPECT_EQ(g_bouncePosition, 402);   // moved again for the second racer
    for (int t = 0; t < 2000; t++) {
        UpdatePlayerAnimation(a);
        ASSERT_GE(g_bouncePosition, 0);
        ASSERT_LT(g_bouncePosition, 4096);
    }
    a->itemEffectState = 5;
    UpdatePlayerAnimation(a);
    EXPECT_EQ(a->effectYMod, 0);
    a->renderEnabled = 0;
    UpdatePlayerAnimation(a);
    EXPECT_EQ(a->effectYMod, 0x0FFFFFFF);
}

// The vehicle's shot costs 10 rings; it homes on its target, who runs away, and its hit
// throws the target up with the shot's horizontal speed x 16. The target keeps its rings.
TEST_F(RaceObjects, ShotHomesAndItsHitLaunchesTheTarget) {
    g_numPlayers = 5;
    Player* v = Place(0, 0, 0, CHAR_DORVO);
    Player* t = Place(1, 0, 300);
    v->ringCount = 25;
    t->ringCount = 7;
    VehiclePhysicsPreUpdate(v, 0);
    VehiclePhysicsPreUpdate(v, 0x20);
    ASSERT_EQ(g_bounceStateArray[0][0], 450);
    EXPECT_EQ(v->ringCount, 15);
    int hitAt = -1;
    for (int tick = 0; tick < 450 && hitAt < 0; tick++) {
        t->posZ += 20 * kUnit;   // running away at 20 units a tick
        t->posX += 3 * kUnit;
        UpdateTrackObjects(g_collectEffectBuf);
        UpdateMissiles();
        if (g_bounceStateArray[0][0] == 0)
            hitAt = tick;
    }
    ASSERT_GE(hitAt, 0) << "the shot never reached its target";
    const CollectEffect& m = g_collectEffectBuf[60];
    EXPECT_EQ(m.lifetime, 0);
    EXPECT_EQ(t->velY, -0x18000);
    EXPECT_EQ(t->velX, m.velX * 16);
    EXPECT_EQ(t->velZ, m.velZ * 16);
    EXPECT_GT(t->velZ, 0);   // thrown along the shot's path
    EXPECT_EQ(t->groundedFlag, 0);
    EXPECT_EQ(t->sfxTrigger, 15);
    EXPECT_EQ(t->animId, 5);
    EXPECT_EQ(t->renderState, 0x30003);
    EXPECT_EQ(t->ringCount, 7);
    // The shot left a trail in the spawners' records.
    int trail = 0;
    for (int i = 0; i < 60; i++)
        trail += g_collectEffectBuf[i].uvBaseY == 80 && g_collectEffectBuf[i].billboardSize == 32;
    EXPECT_GT(trail, 0);
    // A slot naming no racer or no record is freed, not followed.
    g_bounceStateArray[1][0] = 10;
    g_bounceStateArray[1][1] = 9;
    g_bounceStateArray[1][2] = 61;
    g_bounceStateArray[2][0] = 10;
    g_bounceStateArray[2][1] = 1;
    g_bounceStateArray[2][2] = 1000;
    UpdateMissiles();
    EXPECT_EQ(g_bounceStateArray[1][0], 0);
    EXPECT_EQ(g_bounceStateArray[2][0], 0);
}

// Outside time attack the spawners cycle through records 0-59 and never touch the shots'
// records 60-63; the time-attack guide uses all 64.
TEST_F(RaceObjects, SpawnersLeaveTheShotRecordsAlone) {
    g_raceType = RACE_GP;
    g_numPlayers = 5;
    CollectEffect marker;
    memset(&marker, 0x5A, sizeof(marker));
    for (int i = 60; i < 64; i++)
        g_collectEffectBuf[i] = marker;
    Player* p = Place(0, 0, 0);
    p->yOffset = 0x30000;   // half sunk: splashes
    p->spinDashState = 5;   // and sparks
    Player* q = Place(1, 50, 0);
    q->invincTimer = 100;   // boost sparkles
    g_bounceStateArray[0][0] = 400;
    g_bounceStateArray[0][1] = 1;
    g_bounceStateArray[0][2] = 60;
    bool used[64] = {};
    for (int t = 0; t < 200; t++) {
        g_effectPosItemBurst[0] = 100 * 256;
        g_ringCollectPos[0] = 100 * 256;
        g_raceTimerB[0] = 100 * 256;
        g_ringRespawnPos[0] = 100 * 256;
        SpawnPlayerParticleEffects(p, 1);
        SpawnPlayerParticleEffects(q, 0);
        g_bounceStateArray[0][0] = 400;
        UpdateMissiles();   // its trail
        g_collectEffectBuf[60] = marker;   // the shot moves its own record; the spawners must not
        for (int i = 0; i < 60; i++)
            used[i] |= g_collectEffectBuf[i].lifetime > 0;
        for (int i = 61; i < 64; i++)
            ASSERT_EQ(memcmp(&g_collectEffectBuf[i], &marker, sizeof(marker)), 0) << "record " << i << " tick " << t;
        ASSERT_LT(g_effectSlotCursor, 60);
    }
    for (int i = 0; i < 60; i++)
        EXPECT_TRUE(used[i]) << i;
    // A cursor left past 59 goes back to 0 rather than into the shots.
    g_effectSlotCursor = 62;
    SpawnPlayerParticleEffects(p, 0);
    EXPECT_EQ(memcmp(&g_collectEffectBuf[62], &marker, sizeof(marker)), 0);
    EXPECT_EQ(g_collectEffectBuf[0].spriteId, 528);
}

// An effect record moves by its velocity, falls by its acceleration and steps its
// animation, and is free when its life is over.
TEST_F(RaceObjects, EffectRecordsMoveAndAnimate) {
    CollectEffect& e = g_collectEffectBuf[3];
    memset(&e, 0, sizeof(e));
    e.lifetime = 10;
    e.velX = 100;
    e.accelY = -32;
    e.animFrameW = e.animFrameH = 3;
    e.animDiv = 16;
    e.animEnd = 64;
    for (int t = 0; t < 10; t++)
        UpdateTrackObjects(g_collectEffectBuf);
    EXPECT_EQ(e.lifetime, 0);
    EXPECT_EQ(e.posX, 1000);
    EXPECT_EQ(e.velY, -320);
    EXPECT_EQ(e.posY, -32 * 55);
    EXPECT_EQ(e.timer, 48);   // three steps of 16
    UpdateTrackObjects(g_collectEffectBuf);
    EXPECT_EQ(e.posX, 1000);   // a free record stays put
}

// Faces: a running expression counts down; then a random draw picks the next, never for
// the vehicles and the doll.
TEST_F(RaceObjects, FaceExpressions) {
    g_numPlayers = 5;
    Player* p = Place(0, 0, 0);
    Player* v = Place(1, 0, 0, CHAR_DORVO);
    p->renderState = 0x30002;
    v->renderState = 0x30002;
    UpdateFrameTimers();
    EXPECT_EQ(p->renderState, 0x30001);
    EXPECT_EQ(v->renderState, 0x30002);
    UpdateFrameTimers();
    UpdateFrameTimers();
    const int32_t allowed[] = {0, 0x10002, 0x20002, 0x30001};
    bool ok = false;
    for (int32_t a : allowed)
        ok |= p->renderState == a || p->renderState == a - 1;
    EXPECT_TRUE(ok) << std::hex << p->renderState;
}

// A whole race with collision, rings and effects on re-runs to the same state from racer 0's
// recorded words, with and without drawing its picture.
TEST(RaceObjectsRace, RecordedRaceReRunsToTheSameStateDrawnOrNot) {
    std::string dir = MakeTempDir("raceobjrerun");
    const std::string ticks = "1500";
    ProcResult first = RunProgram({KELVAX_SIM_EXE, GeneratedDataDir(), "--track", "2", "--autopilot", "--record",
                                   dir + "/rec.bin", "--max-ticks", ticks},
                                  "", 300000);
    ASSERT_EQ(first.status, 0) << first.err;
    size_t at = first.out.rfind("state ");
    ASSERT_NE(at, std::string::npos) << first.out;
    const std::string line = first.out.substr(at, first.out.find('\n', at) - at);
    for (bool png : {false, true}) {
        std::vector<std::string> argv = {KELVAX_SIM_EXE, GeneratedDataDir(), "--track", "2", "--input",
                                         dir + "/rec.bin", "--max-ticks", ticks};
        if (png) {
            argv.push_back("--png");
            argv.push_back(dir + "/frame.png");
        }
        ProcResult again = RunProgram(argv, "", 300000);
        ASSERT_EQ(again.status, 0) << again.err;
        EXPECT_NE(again.out.find(line + "\n"), std::string::npos) << (png ? "drawn" : "headless") << ": " << line
                                                                  << "\n" << again.out;
    }
    RemoveTree(dir);
}

// Grand-prix races on every generated track with every racer touching an item spinner every
// five seconds (so boosts, rings, water running and magnets all come into play, and the
// rings open the ring doors) and the racers bumping into each other: all five finish.
TEST(RaceObjectsRace, RacesWithItemsOnEveryTrackFinish) {
    ScopedChdir cd(GeneratedDataDir());
    StartUpWithoutWindow();
    for (int track = 1; track <= 5; track++) {
        SCOPED_TRACE(track);
        StartQuickGrandPrix(track);
        const int tickLimit = 30 * 60 * 10;
        int items = 0;
        uint16_t input[8] = {0};
        int t = 0;
        for (; t < tickLimit && QuickRaceFinishedRacers() < 5; t++) {
            if (g_introCountdown <= 0 && t % 150 == 0) {
                for (int i = 0; i < 5; i++) {
                    if (g_playerBase[i].lapsCompleted < 3) {
                        g_playerBase[i].itemResponseTimer = 90;
                        items++;
                    }
                }
            }
            RunRaceTick(input, 0);
        }
        EXPECT_GT(items, 20);
        EXPECT_EQ(QuickRaceFinishedRacers(), 5) << "after " << t << " ticks";
        int rings = 0;
        for (int i = 0; i < 5; i++)
            rings += g_playerBase[i].ringCount;
        EXPECT_GT(rings, 0);
    }
    g_computerDrivesRacer0 = 0;
}
