// The track world on the generated tracks: triggers and what they do, the warp gate's
// journey, RUIN's collapse, FACTORY's lifts, CITY's reels, the door pictures, per-mode
// visibility, and tracks that lack the objects the tables name.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "anim/model_load.h"
#include "core/collect_effect.h"
#include "core/kelvax_globals.h"
#include "core/player_struct.h"
#include "core/util.h"
#include "level/track_anim.h"
#include "level/track_anim_init.h"
#include "level/track_per_level.h"
#include "level/track_world.h"
#include "persist/progress.h"
#include "render/gl/texture.h"
#include "physics/ground_collision.h"
#include "physics/player_movement.h"
#include "race_world.h"
#include "render/render_char_sprites.h"
#include "shell/game_loop.h"
#include "shell/init.h"
#include "shell/quick_race.h"
#include "generated_data_suite.h"
#include "test_support.h"
#include "track/moving_platforms.h"
#include "track/track_load.h"

namespace {

class TrackWorld : public GeneratedDataSuite {
protected:
    // A grand prix on the track, set up as the quick race sets it up; save block as given.
    static void Level(int track, int raceType = RACE_GP) {
        FreshRaceWorld();
        QuickRaceAssign(track, 0, 1);
        g_raceType = raceType;
        RaceSetup();
    }
};

TrackObject& Obj(int idx) {
    return g_objectStructArray[idx];
}

// Racer r standing so that its trigger point is (x, h, z) in units.
void PlaceRacer(int r, int x, int h, int z) {
    Player* p = &g_playerBase[r];
    int ch = g_modelMeta[p->charId].charHeight;
    p->posX = x * 4096;
    p->posY = ch - h * 4096;
    p->posZ = z * 4096;
}

void PlaceAtObject(int r, int idx, int dx = 0, int dh = 0) {
    const TrackObject& o = Obj(idx);
    PlaceRacer(r, o.pivot[0] + dx, o.pivot[1] + dh, o.pivot[2]);
}

// Every racer far from everything.
void ParkRacers() {
    for (int r = 0; r < 5; r++) {
        PlaceRacer(r, 30000, 30000, 30000);
        g_playerBase[r].softWallHit = 0;
    }
}

TrackPolygon Poly(int obj, int k) {
    TrackPolygon p;
    ReadStorePolygon(Obj(obj).firstPolygon + k, &p);
    return p;
}

// Whether some terrain surface lies under the fixed-point position.
bool OverTerrain(int32_t x, int32_t z) {
    for (int s = 0; s < g_terSurfaceCount; s++)
        if (PointInPolygon(x, z, s))
            return true;
    return false;
}

int TestedResponse(int response) {
    return response != TRIG_NONE && response != TRIG_BALLOON;
}

TEST_F(TrackWorld, EachTriggerFiresNextToItsObjectOnly) {
    for (int track = 1; track <= 5; track++) {
        SCOPED_TRACE(testing::Message() << "track " << track);
        Level(track);
        const TrackTrigger* table = TrackTriggerTable(track);
        ASSERT_NE(table, nullptr);
        int tested = 0;
        for (const TrackTrigger* e = table; e->objIndex >= 0; e++) {
            if (!TestedResponse(e->response))
                continue;
            SCOPED_TRACE(testing::Message() << "object " << e->objIndex);
            ASSERT_LT(e->objIndex, g_totalObjects);
            TrackObject& o = Obj(e->objIndex);
            ASSERT_NE(o.kind, OBJKIND_OBJECT);
            ASSERT_NE(o.flags, -1);
            int x = o.pivot[0], h = o.pivot[1], z = o.pivot[2];
            // Next to it: 100 units off on either side (a closer entry earlier in the table
            // would win; the generated tracks keep their pick-ups apart).
            for (int d : {0, 100, -100}) {
                g_triggeredObjectPtr = nullptr;
                EXPECT_EQ(ProcessTrackTriggers(table, x + d, h, z), e->response) << "dx " << d;
                EXPECT_EQ(g_triggeredObjectPtr, &o);
                EXPECT_EQ(ProcessTrackTriggers(table, x, h, z + d), e->response) << "dz " << d;
            }
            // Outside its range, it stays quiet (another object may still be there).
            for (int d : {130, -130}) {
                g_triggeredObjectPtr = nullptr;
                ProcessTrackTriggers(table, x + d, h, z);
                EXPECT_NE(g_triggeredObjectPtr, &o) << "dx " << d;
                g_triggeredObjectPtr = nullptr;
                ProcessTrackTriggers(table, x, h + d, z);
                if (e->flat)
                    EXPECT_EQ(g_triggeredObjectPtr, &o) << "the gate ignores height";
                else
                    EXPECT_NE(g_triggeredObjectPtr, &o) << "dh " << d;
            }
            // A hidden object never fires.
            int16_t flags = o.flags;
            o.flags = -1;
            g_triggeredObjectPtr = nullptr;
            ProcessTrackTriggers(table, x, h, z);
            EXPECT_NE(g_triggeredObjectPtr, &o);
            o.flags = flags;
            tested++;
        }
        EXPECT_EQ(tested, track == 1 ? 9 : track == 5 ? 1 : track == 2 || track == 3 || track == 4 ? 11 : 0);
    }
}

TEST_F(TrackWorld, TokensEmeraldsAndSpinnersRespondByMode) {
    Level(TRACK_TORVEN_CITY);
    const TrackTrigger* table = TrackTriggerTable(TRACK_TORVEN_CITY);
    ParkRacers();
    const int tokens[5] = {1015, 1014, 1013, 1012, 898};

    // A computer racer leaves a token where it is.
    PlaceAtObject(2, tokens[0]);
    ProcessTrackTriggerResponse(table, 2, TRIG_MODE_COMPUTER);
    EXPECT_NE(Obj(tokens[0]).flags, -1);
    EXPECT_EQ(g_p1CollectionCount, 0);
    ParkRacers();

    // The first human takes all five; the fifth plays the global sound, not the racer's.
    for (int k = 0; k < 5; k++) {
        g_playerBase[0].sfxTrigger = -1;
        PlaceAtObject(0, tokens[k]);
        ProcessTrackTriggerResponse(table, 0, TRIG_MODE_FIRST_HUMAN);
        EXPECT_EQ(Obj(tokens[k]).flags, -1) << k;
        EXPECT_EQ(g_p1CollectionCount, k + 1);
        EXPECT_EQ(g_playerBase[0].sfxTrigger, k < 4 ? 27 : -1) << k;
        EXPECT_EQ(g_playerBase[0].renderState, 0x30001);
        EXPECT_EQ(g_effectPosItemBurst[0], Obj(tokens[k]).pivot[0] * 256);
    }
    // Another human's tokens count apart.
    EXPECT_EQ(g_p2CollectionCount, 0);

    // Emeralds are taken by anyone, computer racers too.
    PlaceAtObject(3, 897);
    ProcessTrackTriggerResponse(table, 3, TRIG_MODE_COMPUTER);
    EXPECT_EQ(Obj(897).flags, -1);
    EXPECT_EQ(g_raceCheckpoint, 2);
    EXPECT_EQ(g_playerBase[3].sfxTrigger, 28);
    PlaceAtObject(1, 896);
    ProcessTrackTriggerResponse(table, 1, TRIG_MODE_OTHER_HUMAN);
    EXPECT_EQ(Obj(896).flags, -1);
    EXPECT_EQ(g_raceCheckpoint, 3);
    ParkRacers();

    // A spinner: item timer 90 and rate 256, once per timer; the rate decays by 2 per tick
    // with one sparkle each, 96 in all.
    Player* p = &g_playerBase[4];
    p->itemResponseTimer = 0;
    p->sfxTrigger = -1;
    PlaceAtObject(4, 991);
    ProcessTrackTriggerResponse(table, 4, TRIG_MODE_COMPUTER);
    EXPECT_EQ(p->itemResponseTimer, 90);
    EXPECT_EQ(g_sharedStateBlock[TAW_RATE_A + 2], 256);
    EXPECT_EQ(p->sfxTrigger, -1) << "computer racers make no spinner sound";
    g_sharedStateBlock[TAW_RATE_A + 2] = 200;
    ProcessTrackTriggerResponse(table, 4, TRIG_MODE_COMPUTER);
    EXPECT_EQ(g_sharedStateBlock[TAW_RATE_A + 2], 200) << "the timer still runs";
    g_sharedStateBlock[TAW_RATE_A + 2] = 256;
    ParkRacers();
    memset(g_collectEffectBuf, 0, sizeof(g_collectEffectBuf));
    g_effectSlotCursor = 0;
    int sparkles = 0;
    for (int t = 0; t < 200; t++) {
        int before = g_effectSlotCursor;
        SpawnEffectParticles(992, 991, 707);
        sparkles += g_effectSlotCursor != before;
    }
    EXPECT_EQ(sparkles, 96);
    EXPECT_EQ(g_sharedStateBlock[TAW_RATE_A + 2], SPINNER_REST_RATE);
    EXPECT_EQ(g_collectEffectBuf[0].spriteId, 0x0210);
    EXPECT_EQ(g_collectEffectBuf[0].lifetime, 31);
}

TEST_F(TrackWorld, WarpGateJourneyCostsRingsAndEndsOnTheCourse) {
    struct Case {
        int rings, steps, left;
    } cases[] = {{10, 10, 0}, {80, 50, 30}, {1, 1, 0}};
    for (int track = 1; track <= 5; track++) {
        Level(track);
        const TrackTrigger* table = TrackTriggerTable(track);
        int gate = TrackSignObject(track);
        ASSERT_NE(g_gateWaypointPtr, nullptr);
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << "track " << track << ", " << c.rings << " rings");
            ParkRacers();
            Player* p = &g_playerBase[0];
            p->gatePathPos = p->gateTrailLen = 0;
            p->ringCount = static_cast<int16_t>(c.rings);
            p->groundedFlag = 1;
            p->collisionLayer = 0;
            PlaceAtObject(0, gate);
            ProcessTrackTriggerResponse(table, 0, TRIG_MODE_FIRST_HUMAN);
            EXPECT_EQ(p->ringCount, c.left);
            EXPECT_EQ(p->gatePathEnd, 3 * c.steps);
            EXPECT_EQ(p->renderState, 0x30005);
            int steps = 1;
            while (p->gatePathPos != 0 && steps < 1000) {
                EXPECT_EQ(p->jumpButtonState, -1);
                ProcessTrackTriggerResponse(table, 0, TRIG_MODE_FIRST_HUMAN);
                steps++;
            }
            EXPECT_EQ(steps, c.steps);
            if (c.steps >= 3) {
                EXPECT_GT(p->gateTrailShown, 0);
            }
            // Over the road again: the terrain has a surface there and it is land.
            EXPECT_TRUE(OverTerrain(p->posX, p->posZ)) << "left the journey off the terrain at " << (p->posX >> 12) << ", "
                                      << (p->posZ >> 12);
            EXPECT_TRUE(IsOnTrackSurface(static_cast<float>(p->posX >> 12), static_cast<float>(p->posZ >> 12)));
            // It leaves with speed along its heading, and no second journey without rings.
            EXPECT_NE(static_cast<int64_t>(p->velX) * p->velX + static_cast<int64_t>(p->velZ) * p->velZ, 0);
        }
        // No rings, no journey; in the air, none either; on FACTORY, a racer on the level
        // beneath the gate passes under it.
        Player* p = &g_playerBase[0];
        p->ringCount = 0;
        PlaceAtObject(0, gate);
        ProcessTrackTriggerResponse(table, 0, TRIG_MODE_FIRST_HUMAN);
        EXPECT_EQ(p->gatePathPos, 0);
        p->ringCount = 20;
        p->groundedFlag = 0;
        ProcessTrackTriggerResponse(table, 0, TRIG_MODE_FIRST_HUMAN);
        EXPECT_EQ(p->gatePathPos, 0);
        if (track == TRACK_KORBEL_FACTORY) {
            p->groundedFlag = 1;
            g_gateMinLayer = 1;
            ProcessTrackTriggerResponse(table, 0, TRIG_MODE_FIRST_HUMAN);
            EXPECT_EQ(p->gatePathPos, 0);
            p->collisionLayer = 1;
            ProcessTrackTriggerResponse(table, 0, TRIG_MODE_FIRST_HUMAN);
            EXPECT_NE(p->gatePathPos, 0);
        }
    }
}

TEST_F(TrackWorld, RuinCollapseRunsToItsEnd) {
    Level(TRACK_VESPIN_RUIN);
    ParkRacers();
    ASSERT_GE(g_terCollectibleCount, 2);
    const int pieces[2][4] = {{786, 991, 993, 994}, {789, 995, 996, 997}};
    for (int door = 0; door < 2; door++) {
        SCOPED_TRACE(testing::Message() << "door " << door);
        int h0 = Obj(pieces[door][0]).pivot[1];
        for (int t = 0; t < 30; t++)
            UpdateTrackWorld();
        EXPECT_EQ(g_sharedStateBlock[TAW_COLLAPSE_0 + door], 0) << "nothing falls while the door is shut";
        g_itemStateTable[door].activeFlag = 0;
        int timer = 0;
        while (g_sharedStateBlock[TAW_COLLAPSE_0 + door] < 119) {
            UpdateTrackWorld();
            ASSERT_LT(++timer, 200);
        }
        for (int idx : pieces[door]) {
            EXPECT_NE(Obj(idx).flags, -1) << idx;
        }
        EXPECT_NE(Obj(pieces[door][0]).rotation[0], 0) << "the piece has tipped over";
        EXPECT_GT(Obj(pieces[door][0]).pivot[1], h0);
        UpdateTrackWorld();
        EXPECT_EQ(g_sharedStateBlock[TAW_COLLAPSE_0 + door], 120);
        for (int idx : pieces[door])
            EXPECT_EQ(Obj(idx).flags, -1) << idx;
        for (int t = 0; t < 60; t++)
            UpdateTrackWorld();
        EXPECT_EQ(g_sharedStateBlock[TAW_COLLAPSE_0 + door], 150);
    }
}

TEST_F(TrackWorld, FactoryLiftsRunTheirSequenceToTheEnd) {
    Level(TRACK_KORBEL_FACTORY);
    ParkRacers();
    ASSERT_GE(g_terCollectibleCount, 2);
    struct Case {
        int door, obj, timerWord, endHeight, dx;
    } cases[] = {{1, 777, TAW_LIFT1_TIMER, 154, -5}, {0, 781, TAW_LIFT0_TIMER, 0, 8}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "door " << c.door);
        int x0 = Obj(c.obj).pivot[0];
        g_itemStateTable[c.door].activeFlag = 0;
        int top = Obj(c.obj).pivot[1], ticks = 0;
        while (g_sharedStateBlock[c.timerWord] != 51) {
            UpdateTrackWorld();
            top = std::max(top, Obj(c.obj).pivot[1]);
            ASSERT_LT(++ticks, 2000);
        }
        EXPECT_EQ(Obj(c.obj).pivot[1], c.endHeight);
        EXPECT_GT(top, c.endHeight + 400) << "the lift rose";
        EXPECT_EQ((Obj(c.obj).pivot[0] - x0) % c.dx, 0);
        EXPECT_NE(Obj(c.obj).pivot[0], x0);
        int x = Obj(c.obj).pivot[0];
        for (int t = 0; t < 30; t++)
            UpdateTrackWorld();
        EXPECT_EQ(Obj(c.obj).pivot[0], x) << "and stays put";
    }
}

TEST_F(TrackWorld, ReelsStopOnSymbolsRestAndSpinAgain) {
    Level(TRACK_TORVEN_CITY);
    ParkRacers();
    int stoppedAt = -1, spunAgain = -1;
    for (int t = 0; t < 800 && spunAgain < 0; t++) {
        UpdateSlotMachineReels();
        const SlotReels& s = g_slotReels;
        for (int r = 0; r < 3; r++) {
            ASSERT_GE(s.pos[r], 0);
            ASSERT_LE(s.pos[r], 0xE00000);
        }
        if (s.state == 8 && stoppedAt < 0) {
            stoppedAt = t;
            for (int r = 0; r < 3; r++) {
                EXPECT_EQ(s.pos[r] % 0x200000, 0) << "reel " << r << " at " << (s.pos[r] >> 16);
                // The reel's picture shows that symbol.
                static const int poly[3] = {120, 121, 119};
                TrackPolygon p = Poly(696, poly[r]);
                EXPECT_EQ(r == 2 ? p.uv[0][1] : p.uv[2][1], 0xE00000 - s.pos[r]);
            }
        }
        if (stoppedAt >= 0 && s.state == 0)
            spunAgain = t;
    }
    ASSERT_GE(stoppedAt, 210);
    EXPECT_LT(stoppedAt, 210 + 60);
    EXPECT_EQ(spunAgain - stoppedAt, 91);
    UpdateSlotMachineReels();
    EXPECT_GT(g_slotReels.vel[0], 0);
}

TEST_F(TrackWorld, DoorPictureStepsOnBlinkPhaseZeroOnly) {
    Level(TRACK_TORVEN_CITY);
    int32_t* state = DoorGroupStateWord(0);
    ASSERT_NE(state, nullptr);
    ASSERT_GE(g_terCollectibleCount, 1);
    AnimateTrackGeometry(0, state);
    EXPECT_EQ(*state, 0) << "a shut door keeps its picture";
    g_itemStateTable[0].activeFlag = 0;
    int ticks = 0;
    for (int t = 0; *state < 3; t++) {
        g_raceOrder[2] = t & 1;
        int before = *state;
        AnimateTrackGeometry(0, state);
        EXPECT_EQ(*state - before, g_raceOrder[2] == 0 ? 1 : 0) << "tick " << t;
        ticks = t + 1;
        ASSERT_LT(t, 20);
    }
    EXPECT_GE(ticks, 5);
    g_raceOrder[2] = 0;
    AnimateTrackGeometry(0, state);
    EXPECT_EQ(*state, 3) << "the last picture stays";
}

TEST_F(TrackWorld, VisibilityByRaceKindAndProgress) {
    const int tokens[5] = {606, 607, 502, 604, 605};
    // Time attack hides the pick-ups and spinners; a grand prix shows them.
    Level(TRACK_BALMIR_ISLAND, RACE_TIMEATTACK);
    for (int idx : {606, 607, 502, 604, 605, 498, 601, 500})
        EXPECT_EQ(Obj(idx).flags, -1) << idx;
    Level(TRACK_BALMIR_ISLAND);
    for (int idx : {606, 607, 502, 604, 605, 498, 601, 500})
        EXPECT_NE(Obj(idx).flags, -1) << idx;
    for (int idx : {547, 543, 541})
        EXPECT_EQ(Obj(idx).flags, -1) << "balloon objects are always hidden";

    // The rival already selectable: no tokens in the grand prix; a collected emerald stays away.
    int32_t saved[2] = {g_saveBlock[11], g_saveBlock[16]};
    g_saveBlock[11] = 2;
    g_saveBlock[16] = 2;
    Level(TRACK_BALMIR_ISLAND);
    for (int idx : tokens)
        EXPECT_EQ(Obj(idx).flags, -1) << idx;
    EXPECT_EQ(Obj(498).flags, -1);
    EXPECT_NE(Obj(601).flags, -1);
    g_saveBlock[11] = saved[0];
    g_saveBlock[16] = saved[1];

    // The pick-up shadows are listed for the drawn objects.
    Level(TRACK_BALMIR_ISLAND);
    int listed = 0;
    for (int k = 0; g_pickupShadowList[TRACK_BALMIR_ISLAND][k] >= 0; k += 2)
        listed++;
    EXPECT_EQ(listed, 8);
}

// A racer standing on the ground at (x, z) in units, over the highest road there.
bool StandOnGround(int r, int x, int z) {
    Player* p = &g_playerBase[r];
    p->posX = x * 4096;
    p->posZ = z * 4096;
    p->posY = QueryTerrainHeight(p->posX, p->posZ, -4000 * 4096);
    return OverTerrain(p->posX, p->posZ);
}

// Racer r on the road point nearest (x, h, z) within sqrt(reach2) units (h INT32_MIN: any
// height); false when the road passes nowhere within.
bool StandNearest(int r, int x, int h, int z, int64_t reach2) {
    int64_t best = -1;
    int bx = 0, bz = 0;
    for (int dx = -1100; dx <= 1100; dx += 20)
        for (int dz = -1100; dz <= 1100; dz += 20) {
            if (!StandOnGround(r, x + dx, z + dz))
                continue;
            int64_t dh = h == INT32_MIN ? 0 : -(static_cast<int64_t>(g_playerBase[r].posY) >> 12) - h;
            int64_t d = static_cast<int64_t>(dx) * dx + static_cast<int64_t>(dz) * dz + dh * dh;
            if (d <= reach2 && (best < 0 || d < best))
                best = d, bx = x + dx, bz = z + dz;
        }
    return best >= 0 && StandOnGround(r, bx, bz);
}

// FACTORY's course runs through the ring dispenser's and the proximity door's places: a racer
// on the road there gets a bouncing ring, and opens the door, which closes once it has left.
TEST_F(TrackWorld, FactoryDispenserAndDoorAnswerARacerOnTheRoad) {
    Level(TRACK_KORBEL_FACTORY);
    ParkRacers();
    ASSERT_TRUE(StandNearest(2, 7309, 944, -3829, 0x6BFFF)) << "no road within the dispenser's reach";
    memset(g_ringChaseArray, 0, sizeof(g_ringChaseArray));
    g_particleIdx = 5;
    g_raceOrder[5] = 1;
    UpdateTrackWorld();
    EXPECT_EQ(g_ringChaseArray[5][0], 0) << "only the racer whose turn it is";
    g_raceOrder[5] = 2;
    UpdateTrackWorld();
    EXPECT_EQ(g_ringChaseArray[5][0], 1871104);
    EXPECT_EQ(g_ringChaseArray[5][6], 300);
    EXPECT_EQ(g_ringChaseTarget[5], 2);
    EXPECT_EQ(g_particleIdx, 6);

    ParkRacers();
    ASSERT_TRUE(StandNearest(3, -7130, INT32_MIN, 3514, 0x11FFFF)) << "no road within the door's reach";
    TrackPolygon closed = Poly(788, 18);
    g_raceOrder[3] = 1;
    for (int t = 0; t < 5; t++)
        UpdateTrackWorld();
    EXPECT_EQ(g_sharedStateBlock[TAW_PROX_DOOR], 3);
    TrackPolygon open = Poly(788, 18);
    EXPECT_NE(open.uv[0][0] >> 22, closed.uv[0][0] >> 22) << "the door picture moved to its open cell";
    EXPECT_EQ(Poly(789, 26).uv[0][0], open.uv[0][0]);
    ParkRacers();
    for (int t = 0; t < 5; t++)
        UpdateTrackWorld();
    EXPECT_EQ(g_sharedStateBlock[TAW_PROX_DOOR], 0);
    EXPECT_EQ(Poly(788, 18).uv[0][1] >> 22, closed.uv[0][1] >> 22);
}

// CITY and FACTORY have breakable walls at the road's edge: a racer driven through one at
// speed breaks it and sets off CITY's knock-down object (1005 at positive x, 892 elsewhere)
// or one of FACTORY's loose crates.
TEST_F(TrackWorld, ARacerBreakingAWallSetsOffTheKnockDownObjects) {
    for (int track : {TRACK_TORVEN_CITY, TRACK_KORBEL_FACTORY}) {
        SCOPED_TRACE(testing::Message() << "track " << track);
        Level(track);
        int found = 0, codes = 0;
        for (int m = 0; m < g_terCollisionMeshCount; m++) {
            TerCollisionMesh& w = g_terCollisionMesh[m];
            if (!w.softFlag || w.vtxCount != 2)
                continue;
            Level(track);
            ParkRacers();
            const TerWallPoint& a = g_terEdgeList[w.vtxBase];
            const TerWallPoint& b = g_terEdgeList[w.vtxBase + 1];
            // The race direction crosses the wall: along (a -> b) turned a quarter to the right.
            double ux = b.x - a.x, uz = b.z - a.z, len = std::hypot(ux, uz);
            double fx = uz / len, fz = -ux / len;
            double mx = a.x + ux * 0.3, mz = a.z + uz * 0.3;
            Player* p = &g_playerBase[0];
            p->prevPosX = static_cast<int32_t>((mx - fx * 20) * 4096);
            p->prevPosZ = static_cast<int32_t>((mz - fz * 20) * 4096);
            p->posX = static_cast<int32_t>((mx + fx * 20) * 4096);
            p->posZ = static_cast<int32_t>((mz + fz * 20) * 4096);
            p->posY = p->prevPosY = a.y * 4096 + 60 * 4096;
            p->velX = static_cast<int32_t>(fx * 40 * 4096);
            p->velZ = static_cast<int32_t>(fz * 40 * 4096);
            p->forwardSpeed = 40 * 4096;
            p->collisionLayer = 0;
            while (!((1 << p->collisionLayer) & w.mask) && p->collisionLayer < 15)
                p->collisionLayer++;
            SweepPlayerWalls(p);
            ASSERT_NE(p->softWallHit, 0) << "wall " << m;
            EXPECT_EQ(w.mask, 128) << "broken open";
            found++;
            codes |= 1 << p->softWallHit;
            if (track == TRACK_TORVEN_CITY) {
                int obj = p->softWallHit == 2 ? 1005 : 892;
                int32_t x0 = Obj(obj).pivot[0], z0 = Obj(obj).pivot[2];
                UpdateTrackWorld();
                p->softWallHit = 0;
                for (int t = 0; t < 10; t++)
                    UpdateTrackWorld();
                EXPECT_TRUE(Obj(obj).pivot[0] != x0 || Obj(obj).pivot[2] != z0) << obj << " flies";
            } else {
                UpdateTrackWorld();
                int launched = 0;
                for (int k = 0; k < LOOSE_OBJECT_COUNT; k++)
                    launched += Obj(880 + k).rotation[0] != 0;
                EXPECT_EQ(launched, 1) << "one crate flies";
            }
        }
        EXPECT_GE(found, 1);
        if (track == TRACK_TORVEN_CITY) {
            EXPECT_EQ(codes, (1 << 1) | (1 << 2)) << "one wall at positive x, one elsewhere";
        }
    }
}

TEST_F(TrackWorld, TracksWithoutTheObjectsStillRace) {
    for (int track = 1; track <= 5; track++) {
        SCOPED_TRACE(testing::Message() << "track " << track);
        Level(track);
        // Every scenery piece gone, and the objects left with few polygons.
        int keep = g_objectCount;
        g_totalObjects = keep;
        for (int i = 0; i < keep; i++)
            if (Obj(i).polygonCount > 4)
                Obj(i).polygonCount = 4;
        testing::internal::CaptureStderr();
        InitTrackAnimObjects();
        uint16_t input[8] = {0};
        int32_t x0 = g_playerBase[2].posX, z0 = g_playerBase[2].posZ;
        for (int t = 0; t < 400; t++)
            RunRaceTick(input, 0);
        std::string log = testing::internal::GetCapturedStderr();
        // Logged once per missing object, not once per tick.
        int sign = TrackSignObject(track);
        std::string line = "track object " + std::to_string(sign) + " ";
        size_t first = log.find(line);
        EXPECT_NE(first, std::string::npos) << log.substr(0, 2000);
        EXPECT_EQ(log.find(line, first + 1), std::string::npos) << "logged twice";
        // The racers still run.
        EXPECT_TRUE(g_playerBase[2].posX != x0 || g_playerBase[2].posZ != z0);
    }
    // A gate object too short for its sign face leaves the other polygons alone.
    Level(TRACK_TORVEN_CITY);
    Obj(696).polygonCount = 100;
    int next = Obj(696).firstPolygon + 120;
    TrackPolygon before;
    ReadStorePolygon(next, &before);
    InitTrackAnimObjects();
    for (int t = 0; t < 300; t++)
        UpdateTrackWorld();
    TrackPolygon after;
    ReadStorePolygon(next, &after);
    EXPECT_EQ(memcmp(&before, &after, sizeof(before)), 0);
}

}   // namespace

namespace {

// The spinners stand where the computer racers drive: in a race each computer racer passes
// one within its first lap and a half.
TEST_F(TrackWorld, ComputerRacersPassTheSpinners) {
    for (int track = 1; track <= 4; track++) {
        SCOPED_TRACE(testing::Message() << "track " << track);
        Level(track);
        uint16_t input[8] = {0};
        int hit[5] = {0};
        for (int t = 0; t < 210 + 2400; t++) {
            RunRaceTick(input, 0);
            for (int r = 1; r < 5; r++) {
                hit[r] |= g_playerBase[r].itemResponseTimer == 90;
                if (g_playerBase[r].itemResponseTimer)
                    g_playerBase[r].itemResponseTimer--;   // as the item step counts it down
            }
        }
        for (int r = 1; r < 5; r++)
            EXPECT_TRUE(hit[r]) << "racer " << r << " passed no spinner";
    }
}

}   // namespace

namespace {

// A polygon inside descriptor 0's rectangle on the extra page takes that page and then each
// frame's picture, on every track, EMERALD too; one outside the rectangle is left alone.
TEST_F(TrackWorld, TextureAnimationMovesRegisteredPolygons) {
    for (int track : {1, 5}) {
        SCOPED_TRACE(testing::Message() << "track " << track);
        Level(track);
        int obj = TrackSignObject(track);
        int inside = Obj(obj).firstPolygon, outside = inside + 1;
        const int32_t uv[4][2] = {{240 << 16, 32 << 16}, {247 << 16, 32 << 16}, {247 << 16, 47 << 16}, {240 << 16, 47 << 16}};
        TrackPolygon p;
        ReadStorePolygon(inside, &p);
        memcpy(p.uv, uv, sizeof(uv));
        p.tpage = static_cast<uint8_t>(g_tpageExtra);
        WriteStorePolygon(inside, &p);
        ReadStorePolygon(outside, &p);
        memcpy(p.uv, uv, sizeof(uv));
        p.uv[1][0] = 0;   // one corner outside
        p.tpage = static_cast<uint8_t>(g_tpageExtra);
        WriteStorePolygon(outside, &p);
        TrackPolygon outsideBefore = p;
        InitTrackAnimObjects();
        int seen = 0;
        for (int t = 0; t < 40; t++) {
            UpdateTrackWorld();
            const AnimDesc& d = g_animDescTable[0];
            TrackPolygon q;
            ReadStorePolygon(inside, &q);
            if (!d.changed)
                continue;
            seen++;
            EXPECT_EQ(q.uv[0][0], d.curU);
            EXPECT_EQ(q.uv[0][1], d.curV);
            EXPECT_EQ(q.uv[2][0], d.curU + (7 << 16));
            EXPECT_EQ(q.uv[2][1], d.curV + (15 << 16));
            EXPECT_EQ(d.curU, 128 << 16);
        }
        EXPECT_GE(seen, 10);
        ReadStorePolygon(outside, &p);
        EXPECT_EQ(memcmp(&p, &outsideBefore, sizeof(p)), 0);
    }
}

}   // namespace

// Riding FACTORY's lifts and ring door 1 on the generated tracks: a racer on a lift goes up
// and down with it, one beside it stays on the road; a racer with the rings opens door 1 and
// the sequence behind it (RUIN's second collapse, FACTORY's lift) runs to its end, in a race
// too.
namespace {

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

// One race tick as the frame loop orders it: the racers settle, then the world moves.
void Tick(int racers) {
    for (int r = 0; r < racers; r++)
        UpdatePlayerMovement(&g_playerBase[r]);
    UpdateTrackWorld();
}

TEST_F(TrackWorld, ALiftCarriesARacerUpAndSetsItDownAtTheEnd) {
    Level(TRACK_KORBEL_FACTORY);
    ParkRacers();
    ASSERT_GE(g_terCollectibleCount, 2);
    const MovingPlatform* lift = PlatformOf(777);
    ASSERT_NE(lift, nullptr) << "the lift is published at set-up";
    EXPECT_EQ(lift->top, Obj(777).pivot[1]) << "its top is the slab, not the gem";
    ASSERT_GT(lift->radiusSq, 160 * 160);
    const int px = Obj(777).pivot[0], pz = Obj(777).pivot[2], top = lift->top;
    ASSERT_TRUE(OverTerrain(px * 4096, pz * 4096)) << "the lift stands on the course";
    // Racer 0 on the slab, out of the emerald's reach; racer 1 on the road beside the slab.
    Stand(0, px, top, pz + 150);
    // (The lift drifts towards -x, low enough to step onto while it passes 260 units that way.)
    const int beside[3][2] = {{0, -260}, {0, 260}, {260, 0}};
    int bx = 0, bz = 0;
    bool found = false;
    for (const auto& b : beside)
        if (!found && OverTerrain((px + b[0]) * 4096, (pz + b[1]) * 4096))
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
TEST_F(TrackWorld, PlatformGroundOnlyUnderAndJustBelowTheTop) {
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
    int track, door, timerWord, endTimer;
    int pieces[4];   // hidden at the end (RUIN), or the lift and its end height (FACTORY)
};

// A racer with the rings at a ring door's place on RUIN and FACTORY opens it and pays; the
// sequence behind that door runs to its end, and the other door's stays put. One without the
// rings leaves it shut.
TEST_F(TrackWorld, RingDoorsOpenAndTheirSequencesRunToTheEnd) {
    const DoorCase cases[] = {{TRACK_VESPIN_RUIN, 0, TAW_COLLAPSE_0, 150, {786, 991, 993, 994}},
                              {TRACK_VESPIN_RUIN, 1, TAW_COLLAPSE_1, 150, {789, 995, 996, 997}},
                              {TRACK_KORBEL_FACTORY, 0, TAW_LIFT0_TIMER, 51, {781, 0}},
                              {TRACK_KORBEL_FACTORY, 1, TAW_LIFT1_TIMER, 51, {777, 154}}};
    for (const DoorCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "track " << c.track << " door " << c.door);
        Level(c.track);
        ParkRacers();
        ASSERT_GE(g_terCollectibleCount, 2);
        TerItemState& door = g_itemStateTable[c.door];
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
        EXPECT_EQ(g_itemStateTable[1 - c.door].activeFlag, 1) << "one door at a time";
        ParkRacers();
        int ticks = 0;
        while (g_sharedStateBlock[c.timerWord] != c.endTimer) {
            UpdateTrackWorld();
            ASSERT_LT(++ticks, 1000);
        }
        if (c.track == TRACK_VESPIN_RUIN) {
            for (int idx : c.pieces)
                EXPECT_EQ(Obj(idx).flags, -1) << idx;
            EXPECT_EQ(g_sharedStateBlock[c.door ? TAW_COLLAPSE_0 : TAW_COLLAPSE_1], 0);
        } else {
            EXPECT_EQ(Obj(c.pieces[0]).pivot[1], c.pieces[1]);
            EXPECT_EQ(g_sharedStateBlock[c.door ? TAW_LIFT0_TIMER : TAW_LIFT1_TIMER], 0);
        }
    }
}

// In a grand prix the computer racers open both doors on both tracks themselves.
TEST_F(TrackWorld, RacersOpenTheRingDoorsInARace) {
    for (int track : {TRACK_VESPIN_RUIN, TRACK_KORBEL_FACTORY}) {
        SCOPED_TRACE(testing::Message() << "track " << track);
        Level(track);
        uint16_t input[8] = {0};
        int t = 0;
        while ((g_itemStateTable[0].activeFlag != 0 || g_itemStateTable[1].activeFlag != 0) && t < 7000) {
            RunRaceTick(input, 0);
            t++;
        }
        EXPECT_EQ(g_itemStateTable[0].activeFlag, 0) << "nobody opened door 0 in " << t << " ticks";
        EXPECT_EQ(g_itemStateTable[1].activeFlag, 0) << "nobody opened door 1 in " << t << " ticks";
        printf("track %d: both ring doors open by tick %d\n", track, t);
    }
}

}   // namespace
