// The balloon race: the balloon set on the generated tracks (placement, colours, shadows,
// pick-up), network placement words, and whole balloon races in the headless runner, alone
// and between two machines.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "core/balloon_set.h"
#include "core/collect_effect.h"
#include "core/kelvax_globals.h"
#include "core/player_struct.h"
#include "core/util.h"
#include "level/collectibles.h"
#include "level/track_init.h"
#include "net/net_protocol.h"
#include "net/network.h"
#include "physics/ground_collision.h"
#include "shell/init.h"
#include "net_race_support.h"
#include "peer_process.h"
#include "race_world.h"
#include "generated_data_suite.h"
#include "test_support.h"

namespace {

// Adds nothing to GeneratedDataSuite; it only groups the balloon tests that load generated tracks.
class BalloonSet : public GeneratedDataSuite {};

// The level of a track loaded for a race of the sub-mode with `players` racers.
void LoadRace(int track, int subMode, int players) {
    // The whole race world is rebuilt before the globals are set. g_numPlayers is set again after
    // InitLevel, so the requested count is the one in force whatever InitLevel left there.
    FreshRaceWorld();
    g_trackId = track;
    g_raceType = RACE_GP;
    g_raceSubMode = subMode;
    g_numPlayers = players;
    g_numViewports = 1;
    g_numHumans = 1;
    InitLevel();
    g_numPlayers = players;
}

int PresentBalloons() {
    int n = 0;
    for (const BalloonRecord& b : g_balloonArray)
        n += b.state == BALLOON_PRESENT;
    return n;
}

// Racer r standing with its feet at (x, height h, z) in units.
void PlaceRacer(int r, int x, int h, int z) {
    // Units become fixed point with 12 fraction bits, and height goes into posY negated. For
    // example, h = 10 gives posY = −40960.
    g_playerBase[r].posX = x * 4096;
    g_playerBase[r].posY = -h * 4096;
    g_playerBase[r].posZ = z * 4096;
}

// Racers away from every balloon (far outside the course).
void PlaceRacersAway() {
    // Racers 0 to 4 stand at x from 30000 to 34000 and z = 30000, each 1000 apart.
    for (int r = 0; r < 5; r++)
        PlaceRacer(r, 30000 + 1000 * r, 0, 30000);
}

// Where no surface lies under a point the racers stand at height 0 (the water), which is also
// what the terrain query gives there.
TEST_F(BalloonSet, EveryBuiltInBalloonHangsWithinReachOfTheGroundUnderIt) {
    // Each table row is x, height and z in units. The ground is queried in fixed point and turned
    // back with a negation and >> 12, so gap is the balloon's height above the ground in units.
    for (int track = 1; track <= 5; track++) {
        LoadRace(track, SUBMODE_BALLOON, 5);
        const int32_t(*table)[3] = CollectPosTable(track);
        ASSERT_NE(table, nullptr);
        for (int i = 0; i < BALLOON_COUNT; i++) {
            int x = table[i][0], h = table[i][1], z = table[i][2];
            int32_t ground = QueryTerrainHeight(x * 4096, z * 4096, -h * 4096);
            int gap = h - (-ground >> 12);
            // A racer standing under it takes it: the pick-up reaches about 128 units.
            EXPECT_GE(gap, 0) << "track " << track << " balloon " << i;
            // gap² ≤ 0x3FFF (16383) means a gap of at most 127: 127² = 16129 passes and 128² =
            // 16384 fails.
            EXPECT_LE(gap * gap, 0x3FFF) << "track " << track << " balloon " << i << " hangs " << gap
                                         << " units above the ground";
        }
    }
}

TEST_F(BalloonSet, LocalRacesPutOutFiveNineThirteenOrAllBalloons) {
    // Racers map to balloons as follows: one puts out 5, two 9, three 13, and four or five put out
    // all 17. draws tells whether placement took numbers from Random.
    struct Case {
        int players, present;
        bool draws;
    } cases[] = {{1, 5, true}, {2, 9, true}, {3, 13, true}, {4, 17, false}, {5, 17, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.players << " racers");
        LoadRace(2, SUBMODE_BALLOON, c.players);
        const uint8_t* ringBefore = g_ringSpawnReadPtr;
        int ringIdx = g_randomRingIdx;
        // Placement is checked for drawing by seeding, running it and taking the next Random, then
        // reseeding and taking the first. If nothing was drawn, the two values are equal.
        Srand(4242);
        InitCollectibles_SP();
        int next = Random();
        Srand(4242);
        bool drew = Random() != next;
        EXPECT_EQ(drew, c.draws);
        EXPECT_EQ(PresentBalloons(), c.present);
        // The race's random byte stream is not touched.
        EXPECT_EQ(g_ringSpawnReadPtr, ringBefore);
        EXPECT_EQ(g_randomRingIdx, ringIdx);
        // Every record, present or not, gets its table position and a shadow vertex pointer.
        const int32_t(*table)[3] = CollectPosTable(2);
        for (int i = 0; i < BALLOON_COUNT; i++) {
            EXPECT_EQ(g_balloonArray[i].posX, table[i][0]);
            EXPECT_EQ(g_balloonArray[i].posY, table[i][1]);
            EXPECT_EQ(g_balloonArray[i].posZ, table[i][2]);
            ASSERT_NE(g_collectVertexPtrs[i], nullptr);
        }
    }
    // Other sub-modes put none out.
    LoadRace(2, SUBMODE_NORMAL, 1);
    InitCollectibles_SP();
    EXPECT_EQ(PresentBalloons(), 0);
}

TEST_F(BalloonSet, ColoursAreShuffledFromTheRandomGenerator) {
    LoadRace(1, SUBMODE_BALLOON, 1);
    // Takes a snapshot of each balloon's colour in array order.
    auto colours = [] {
        std::vector<std::vector<int>> c;
        for (const BalloonRecord& b : g_balloonArray)
            c.push_back({b.colorR, b.colorG, b.colorB});
        return c;
    };
    // The same seed must repeat the colours and another seed must change them. This shows the
    // colours come from the seeded generator.
    Srand(7);
    InitItems_SP();
    std::vector<std::vector<int>> first = colours();
    Srand(7);
    InitItems_SP();
    EXPECT_EQ(colours(), first) << "the same seed gives the same colours";
    Srand(8);
    InitItems_SP();
    std::vector<std::vector<int>> other = colours();
    EXPECT_NE(other, first);
    // Every colour of the table is used once: a permutation.
    std::sort(first.begin(), first.end());
    std::sort(other.begin(), other.end());
    EXPECT_EQ(first, other);
    EXPECT_EQ(std::set<std::vector<int>>(first.begin(), first.end()).size(), static_cast<size_t>(BALLOON_COUNT));
    // Outside balloon races the colours keep the table's order and nothing is drawn.
    g_raceSubMode = SUBMODE_NORMAL;
    Srand(7);
    InitItems_SP();
    int next = Random();
    Srand(7);
    EXPECT_EQ(Random(), next);
    EXPECT_EQ(g_balloonArray[1].colorR, 192);
    EXPECT_EQ(g_balloonArray[1].colorG, 32);
}

TEST_F(BalloonSet, ShadowsLieOnTheGroundUnderEachBalloon) {
    LoadRace(1, SUBMODE_BALLOON, 4);
    InitCollectibles_SP();
    for (int i = 0; i < BALLOON_COUNT; i++) {
        const BalloonRecord& b = g_balloonArray[i];
        const int32_t* q = g_collectVertexPtrs[i];
        ASSERT_NE(q, nullptr);
        // The terrain is queried at the balloon's x and z with a height 50 units above the
        // balloon.
        int32_t ground = QueryTerrainHeight(b.posX * 4096, b.posZ * 4096, -(b.posY + 50) * 4096);
        int gy = -ground >> 12;
        // The shadow is four corners of x, y and z in q[0..11]. Their x and z must span exactly
        // ±35 around the balloon, each y must lie within 35 of the ground, and their mean y within
        // 1.
        int32_t minX = q[0], maxX = q[0], minZ = q[2], maxZ = q[2], sumY = 0;
        for (int k = 0; k < 4; k++) {
            minX = std::min(minX, q[3 * k]);
            maxX = std::max(maxX, q[3 * k]);
            minZ = std::min(minZ, q[3 * k + 2]);
            maxZ = std::max(maxZ, q[3 * k + 2]);
            sumY += q[3 * k + 1];
            EXPECT_LE(std::abs(q[3 * k + 1] - gy), 35) << "balloon " << i << " corner " << k;
        }
        EXPECT_EQ(minX, b.posX - 35);
        EXPECT_EQ(maxX, b.posX + 35);
        EXPECT_EQ(minZ, b.posZ - 35);
        EXPECT_EQ(maxZ, b.posZ + 35);
        EXPECT_LE(std::abs(sumY / 4 - gy), 1) << "balloon " << i;
    }
    // Where there is no ground the square lies flat.
    int32_t quad[12];
    // A point far outside the course has no surface under it, so all four corner heights must
    // equal the first. Corners 0 and 1 must sit at x − 20 and x + 20.
    BuildGroundShadowQuad(40000, 500, 40000, quad, 20);
    for (int k = 1; k < 4; k++)
        EXPECT_EQ(quad[3 * k + 1], quad[1]);
    EXPECT_EQ(quad[0], 40000 - 20);
    EXPECT_EQ(quad[3], 40000 + 20);
}

TEST_F(BalloonSet, TwoRacersTouchingOneBalloonInOneTickBothTakeIt) {
    // Balloon 6 is out with five racers. Racer 1 is at offset (60, −60, 0), squared distance 7200,
    // and racer 3 at (0, 0, −90), squared distance 8100. Both are inside 0x3FFF, so both take it
    // in the same check.
    LoadRace(3, SUBMODE_BALLOON, 5);
    InitCollectibles_SP();
    PlaceRacersAway();
    const BalloonRecord b = g_balloonArray[6];
    ASSERT_EQ(b.state, BALLOON_PRESENT);
    PlaceRacer(1, b.posX + 60, b.posY - 60, b.posZ);
    PlaceRacer(3, b.posX, b.posY, b.posZ - 90);
    // Both triggers start at −1, so seeing 22 afterwards shows the pick-up set them.
    g_playerBase[1].sfxTrigger = -1;
    g_playerBase[3].sfxTrigger = -1;
    CollectiblePickupCheck();
    for (int r : {1, 3}) {
        const Player& p = g_playerBase[r];
        EXPECT_EQ(p.collisionCount, 1) << "racer " << r;
        // Each racer has a five-slot list starting at r × 5, and its first slot must hold balloon
        // 6.
        EXPECT_EQ(g_resultModelIndices[r * 5], 6) << "racer " << r;
        EXPECT_EQ(p.renderState, 0x30001) << "racer " << r;
        EXPECT_EQ(p.sfxTrigger, 22) << "racer " << r;
    }
    EXPECT_EQ(g_playerBase[0].collisionCount, 0);
    EXPECT_EQ(g_balloonArray[6].state, BALLOON_ABSENT);
    // The burst effect is placed at the balloon in ×256 fixed point, with Y negated.
    EXPECT_EQ(g_effectPosItemBurst[0], b.posX * 256);
    EXPECT_EQ(g_effectPosItemBurst[1], -b.posY * 256);
    EXPECT_EQ(g_effectPosItemBurst[2], b.posZ * 256);
    // Taken is taken: the next tick it is gone for everyone.
    CollectiblePickupCheck();
    EXPECT_EQ(g_playerBase[1].collisionCount, 1);
}

TEST_F(BalloonSet, ReachIsASphereOfSquaredRadius0x3FFF) {
    // Squared distances decide each case. 127² = 16129 is taken and 128² = 16384 is not. 3 × 73² =
    // 15987 is taken and 3 × 74² = 16428 is not. 2 × 90² = 16200 is taken and 2 × 91² = 16562 is
    // not. The boundary is 0x3FFF, the same whatever the direction or sign.
    struct Case {
        int dx, dy, dz;
        bool taken;
    } cases[] = {
        {0, 0, 0, true},     {127, 0, 0, true},  {128, 0, 0, false}, {0, -127, 0, true}, {0, 128, 0, false},
        {73, 73, 73, true},  {74, 74, 74, false}, {90, 90, 0, true}, {91, 91, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "offset " << c.dx << " " << c.dy << " " << c.dz);
        // Each offset gets a freshly loaded race, so earlier pick-ups cannot leave balloon 0
        // absent.
        LoadRace(4, SUBMODE_BALLOON, 5);
        InitCollectibles_SP();
        PlaceRacersAway();
        const BalloonRecord b = g_balloonArray[0];
        PlaceRacer(2, b.posX + c.dx, b.posY + c.dy, b.posZ + c.dz);
        CollectiblePickupCheck();
        EXPECT_EQ(g_playerBase[2].collisionCount, c.taken ? 1 : 0);
        EXPECT_EQ(g_balloonArray[0].state, c.taken ? BALLOON_ABSENT : BALLOON_PRESENT);
    }
}

TEST_F(BalloonSet, TheSixthBalloonCountsButIsNotListedForTheResults) {
    LoadRace(1, SUBMODE_BALLOON, 5);
    InitCollectibles_SP();
    PlaceRacersAway();
    // Racer 0 visits balloons 0 to 6, all present with five racers. Its count reaches 7, but only
    // its five list slots, 0 to 4, are written.
    for (int k = 0; k < 7; k++) {
        const BalloonRecord& b = g_balloonArray[k];
        PlaceRacer(0, b.posX, b.posY, b.posZ);
        CollectiblePickupCheck();
    }
    EXPECT_EQ(g_playerBase[0].collisionCount, 7);
    for (int k = 0; k < 5; k++)
        EXPECT_EQ(g_resultModelIndices[k], k);
    // Slot 5 is racer 1's first slot, so a sixth entry there would have spilled into another
    // racer's list.
    EXPECT_EQ(g_resultModelIndices[5], 0) << "racer 1's list is untouched";
}

TEST_F(BalloonSet, PlacementWordsArePermutationsAndEveryPeerPlacesTheSameBalloons) {
    for (unsigned seed : {1u, 99u, 31337u}) {
        SCOPED_TRACE(testing::Message() << "seed " << seed);
        LoadRace(5, SUBMODE_BALLOON, 2);
        memset(g_netGameInfoDest, 0, sizeof(g_netGameInfoDest));
        Srand(seed);
        ShuffleCollectiblePlacement();
        std::set<int> rows, colours;
        for (int i = 0; i < BALLOON_COUNT; i++) {
            // Each word holds the position row in its low byte and the colour row in its high
            // byte. Seventeen distinct values whose largest is 16 make each byte a permutation of
            // 0 to 16.
            uint16_t w = NetGetU16(g_netGameInfoDest + NET_BALLOON_WORDS_OFFSET + 2 * i);
            rows.insert(w & 0xFF);
            colours.insert(w >> 8);
        }
        EXPECT_EQ(rows.size(), static_cast<size_t>(BALLOON_COUNT));
        EXPECT_EQ(colours.size(), static_cast<size_t>(BALLOON_COUNT));
        EXPECT_EQ(*rows.rbegin(), BALLOON_COUNT - 1);
        EXPECT_EQ(*colours.rbegin(), BALLOON_COUNT - 1);

        // Each peer places from its copy of the words, whatever its own random state.
        uint8_t words[NET_GAME_INFO_BYTES];
        // Each peer starts from the same copied words but a different seed. Equal results show
        // InitItems_MP places from the words and not from its own Random state.
        memcpy(words, g_netGameInfoDest, sizeof(words));
        std::vector<std::vector<int>> placed[2];
        for (int peer = 0; peer < 2; peer++) {
            memcpy(g_netGameInfoDest, words, sizeof(words));
            Srand(seed + 1000 * (peer + 1));
            g_numViewports = 2;
            InitItems_MP();
            for (int i = 0; i < BALLOON_COUNT; i++) {
                const BalloonRecord& b = g_balloonArray[i];
                placed[peer].push_back({b.state, b.posX, b.posY, b.posZ, b.colorR, b.colorG, b.colorB});
            }
        }
        EXPECT_EQ(placed[0], placed[1]);
        const int32_t(*table)[3] = CollectPosTable(5);
        for (int i = 0; i < BALLOON_COUNT; i++) {
            uint16_t w = NetGetU16(words + NET_BALLOON_WORDS_OFFSET + 2 * i);
            // Two peers: balloons 0-8 are out.
            EXPECT_EQ(placed[0][i][0], i <= 8 ? BALLOON_PRESENT : BALLOON_ABSENT) << "balloon " << i;
            // A present balloon i sits at the table row named by the low byte of its word.
            if (i <= 8) {
                EXPECT_EQ(placed[0][i][1], table[w & 0xFF][0]) << "balloon " << i;
            }
        }
    }
}

// Words of 0x4040 name row 64 in both tables, and word 3's colour 0xFF is out of range. Word 0 is
// rewritten to 0x0102, meaning colour row 1 and position row 2, so it alone is valid.
TEST_F(BalloonSet, HostileOrEmptyPlacementWordsPlaceNothingOutsideTheTables) {
    LoadRace(2, SUBMODE_BALLOON, 4);
    for (int i = 0; i < BALLOON_COUNT; i++)
        NetPutU16(g_netGameInfoDest + NET_BALLOON_WORDS_OFFSET + 2 * i, static_cast<uint16_t>(i == 3 ? 0xFF11 : 0x4040));
    NetPutU16(g_netGameInfoDest + NET_BALLOON_WORDS_OFFSET, 0x0102);
    g_numViewports = 4;
    InitItems_MP();
    EXPECT_EQ(PresentBalloons(), 1) << "only the word with rows inside both tables places a balloon";
    EXPECT_EQ(g_balloonArray[0].state, BALLOON_PRESENT);
    EXPECT_EQ(g_balloonArray[0].posX, CollectPosTable(2)[2][0]);
    EXPECT_EQ(g_balloonArray[0].colorR, 192);   // colour row 1
    // Balloon 3's word is refused, and the record is left with no shadow vertices.
    EXPECT_EQ(g_collectVertexPtrs[3], nullptr);
    // A track without a table (the front end's) places none either.
    g_trackId = 0;
    // With g_trackId 0 neither the network path nor the single-player path places a balloon.
    InitItems_MP();
    InitCollectibles_SP();
    EXPECT_EQ(PresentBalloons(), 0);
}

// ---- whole races in the headless runner ----

std::string LineOf(const std::string& out, const std::string& prefix) {
    return LineStarting(out, prefix.c_str());
}

// The value after the word `key` on a line, or -1.
long ValueAfter(const std::string& line, const char* key) {
    // Splits the line on whitespace and reads the word after the first match of key with atol. For
    // example, "racer 0 lap 3 balloons 5" with "balloons" gives 5. If key is the last word, the
    // second read fails and the loop ends with −1.
    std::istringstream in(line);
    std::string w;
    while (in >> w)
        if (w == key && in >> w)
            return atol(w.c_str());
    return -1;
}

// Five autopilot racers run each track. Racer 0 must end the race, code 1, holding five balloons
// on lap 3, and every racer line must carry rings and balloons counts.
TEST(BalloonRace, FiveComputerDrivenRacersEndWithAWinnerHoldingFiveBalloons) {
    for (int track = 1; track <= 5; track++) {
        SCOPED_TRACE(testing::Message() << "track " << track);
        ProcResult r = RunProgram(
            {KELVAX_SIM_EXE, GeneratedDataDir(), "--track", std::to_string(track), "--mode", "balloon", "--autopilot"},
            "", 300000);
        ASSERT_EQ(r.status, 0) << r.err.substr(0, 2000);
        std::string finish = LineOf(r.out, "finish ");
        ASSERT_FALSE(finish.empty()) << r.out;
        EXPECT_EQ(ValueAfter(finish, "code"), 1) << "racer 0's fifth balloon ends the race";
        EXPECT_EQ(ValueAfter(LineOf(r.out, "racer 0 "), "balloons"), 5) << r.out;
        EXPECT_EQ(ValueAfter(LineOf(r.out, "racer 0 "), "lap"), 3);
        for (int i = 0; i < 5; i++) {
            std::string line = LineOf(r.out, "racer " + std::to_string(i) + " ");
            EXPECT_GE(ValueAfter(line, "rings"), 0) << line;
            EXPECT_GE(ValueAfter(line, "balloons"), 0) << line;
        }
        // Five racers put out all 17 balloons, matching the local placement counts above.
        EXPECT_EQ(ValueAfter(LineOf(r.out, "balloon set "), "placed"), 17);
    }
}

TEST(BalloonRace, ABalloonRaceRerunsToTheSameHashFromItsRecordedInput) {
    std::string dir = MakeTempDir("balloonrun");
    std::string words = dir + "/run.bin";
    // The seeded-input run is recorded, then replayed from the recording with the same seed. The
    // finish, state, balloon set and racer 0 lines must all match.
    ProcResult rec = RunProgram({KELVAX_SIM_EXE, GeneratedDataDir(), "--track", "4", "--mode", "balloon",
                                 "--seed", "5", "--seeded-input", "--record", words},
                                "", 300000);
    ASSERT_EQ(rec.status, 0) << rec.err.substr(0, 2000);
    ProcResult again = RunProgram(
        {KELVAX_SIM_EXE, GeneratedDataDir(), "--track", "4", "--mode", "balloon", "--seed", "5", "--input", words}, "",
        300000);
    ASSERT_EQ(again.status, 0) << again.err.substr(0, 2000);
    EXPECT_FALSE(LineOf(rec.out, "finish ").empty());
    EXPECT_EQ(LineOf(again.out, "finish "), LineOf(rec.out, "finish "));
    EXPECT_EQ(LineOf(again.out, "state "), LineOf(rec.out, "state "));
    EXPECT_EQ(LineOf(again.out, "balloon set "), LineOf(rec.out, "balloon set "));
    EXPECT_EQ(LineOf(again.out, "racer 0 "), LineOf(rec.out, "racer 0 "));
    RemoveTree(dir);
}

// Played in the game window from the recorded words, the balloon race ends in the state of
// its headless run: drawing the balloons changes nothing in the race.
TEST(BalloonRace, TheGameWindowPlaysTheRecordedBalloonRaceToTheSameState) {
    std::string dir = MakeTempDir("balloonwin");
    std::string words = dir + "/run.bin";
    // The headless run is capped at 3000 ticks and must still finish. Its state line is the
    // reference for the game window.
    ProcResult sim = RunProgram({KELVAX_SIM_EXE, GeneratedDataDir(), "--track", "5", "--mode", "balloon",
                                 "--autopilot", "--record", words, "--max-ticks", "3000"},
                                "", 300000);
    ASSERT_EQ(sim.status, 0) << sim.err.substr(0, 2000);
    std::string state = LineOf(sim.out, "state ");
    ASSERT_NE(state.find(" finished 1"), std::string::npos) << sim.out;
    ProcResult game = RunProgram({KELVAX_EXE, GameDataCopy(), "--race", "5", "--mode", "balloon", "--input", words,
                                  "--max-ticks", "3000"},
                                 "", 300000);
    ASSERT_EQ(game.status, 0) << game.err.substr(0, 3000);
    // The game window writes its state line to stderr, and rfind takes the last one it printed.
    size_t at = game.err.rfind("state ");
    ASSERT_NE(at, std::string::npos) << game.err.substr(0, 3000);
    EXPECT_EQ(game.err.substr(at, game.err.find('\n', at) - at), state);
    RemoveTree(dir);
}

TEST(BalloonRace, TheModeIsRefusedWhereItMeansNothing) {
    std::string data = GeneratedDataDir();
    struct Case {
        std::vector<std::string> args;
        const char* says;
    } cases[] = {
        {{"--track", "1", "--mode", "balloons"}, "--mode takes"},
        {{"--host", "127.0.0.1", "--mode", "balloon"}, "the host chooses"},
        {{"--soak", "2", "--mode", "balloon"}, "--soak picks"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> argv = {KELVAX_SIM_EXE, data};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        ProcResult r = RunProgram(argv, "", 30000);
        EXPECT_EQ(r.status, 2) << c.args[2];
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    }
}

TEST(BalloonRace, TwoMachinesPlaceTheSameBalloonsAndTheRaceEnds) {
    std::string dir = MakeTempDir("balloonnet");
    // The starting port depends on the process id, from 24000 up to 27996 in steps of 4. Each
    // failed attempt moves 97 further.
    int port = 24000 + static_cast<int>(getpid() % 1000) * 4;
    std::vector<PeerProcess> peers(2);
    for (int attempt = 0; attempt < 5; attempt++, port += 97) {
        std::vector<std::string> host = {KELVAX_SIM_EXE, GeneratedDataDir()};
        std::vector<std::string> a = NetHostArgs(port, 2, 2);
        host.insert(host.end(), a.begin(), a.end());
        host.insert(host.end(), {"--mode", "balloon"});
        StartPeerProcess(&peers[0], host, dir, "host");
        // The host has started once its stderr reports hosting. Otherwise it is waited out before
        // the next port is tried.
        if (WaitForFileText(peers[0].err, "net: hosting on port", 60000))
            break;
        std::vector<PeerProcess> failed = {peers[0]};
        WaitPeerProcesses(&failed, 5000);
    }
    std::vector<std::string> client = {KELVAX_SIM_EXE, GeneratedDataDir()};
    std::vector<std::string> a = NetClientArgs("127.0.0.1", port, 3);
    client.insert(client.end(), a.begin(), a.end());
    StartPeerProcess(&peers[1], client, dir, "client");
    // Both peers get up to 240000 to finish, and then must agree on one outcome.
    WaitPeerProcesses(&peers, 240000);
    ExpectOneOutcome(peers, 2);
    std::string hostSet = LineOf(FileText(peers[0].out), "balloon set ");
    ASSERT_FALSE(hostSet.empty()) << FileText(peers[0].out);
    // Two racers put out nine balloons, as in the two-player local case. The client's placement
    // line must match the host's word for word.
    EXPECT_EQ(ValueAfter(hostSet, "placed"), 9) << "two machines race for nine balloons";
    EXPECT_EQ(LineOf(FileText(peers[1].out), "balloon set "), hostSet);
    // Someone took five: the race ended on balloons.
    long best = 0;
    // The highest balloon count over both racers in both peers' outputs must be at least five,
    // showing the race ended on balloons.
    for (const PeerProcess& p : peers)
        for (int r = 0; r < 2; r++)
            best = std::max(best, ValueAfter(LineOf(FileText(p.out), "racer " + std::to_string(r) + " "), "balloons"));
    EXPECT_GE(best, 5);
    RemoveTree(dir);
}

}  // namespace
