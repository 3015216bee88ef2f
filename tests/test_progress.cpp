// The progress block: its defaults and reset, the records, counters and unlocks a finished
// race earns, and the save slot files.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/kelvax_globals.h"
#include "core/player_struct.h"
#include "persist/progress.h"
#include "race/race_records.h"
#include "test_support.h"

namespace {

// Each word is written as four bytes, lowest byte first; for example -7 becomes F9 FF FF FF.
std::vector<uint8_t> Image(const int32_t* block) {
    std::vector<uint8_t> b(SAVE_BLOCK_BYTES);
    for (int w = 0; w < SAVE_BLOCK_WORDS; w++)
        for (int k = 0; k < 4; k++)
            b[4 * w + k] = static_cast<uint8_t>(static_cast<uint32_t>(block[w]) >> (8 * k));
    return b;
}

// Overwrites one word of an image in the same byte order as Image, to corrupt a single field.
void SetWord(std::vector<uint8_t>& b, int w, int32_t v) {
    for (int k = 0; k < 4; k++)
        b[4 * w + k] = static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * k));
}

// Zeroes the whole block and rebuilds the defaults with the speed multiplier at 30, the same setup
// the defaults test checks.
void FreshBlock() {
    g_raceSpeedMult = 30;
    memset(g_saveBlock, 0, sizeof(g_saveBlock));
    InitDefaultTimeTables();
}

}  // namespace

TEST(ProgressBlock, DefaultsAndTheResetKeepWordZeroAndTheUnusedWords) {
    g_raceSpeedMult = 30;
    // Every word is first set to 12345 plus its index, so any word the init leaves alone keeps a
    // value that can be recognised.
    for (int w = 0; w < SAVE_BLOCK_WORDS; w++)
        g_saveBlock[w] = 12345 + w;
    InitDefaultTimeTables();
    // word ranges and their defaults, written out from the layout
    struct Range {
        // Each range is inclusive; a single word has first equal to last.
        int first, last, value;
    } ranges[] = {
        {1, 4, 1},        {5, 5, 0},          {6, 9, 2},         {10, 10, 1},       {11, 22, 0},
        {23, 27, 10800},  {28, 32, 3600},     {33, 42, 10800},   {43, 52, 3600},    {53, 62, 18000},
        {79, 142, 0},     {553, 553, 0},
    };
    for (const Range& r : ranges)
        for (int w = r.first; w <= r.last; w++)
            EXPECT_EQ(g_saveBlock[w], r.value) << "word " << w;
    // Word 0 and words 63 to 78 are not written by the init and must keep their marker.
    EXPECT_EQ(g_saveBlock[0], 12345);
    for (int w = 63; w <= 78; w++)
        EXPECT_EQ(g_saveBlock[w], 12345 + w) << "word " << w;
    // Each of the eight categories in a character row has its own default, repeated for five
    // tracks.
    const int rowDefaults[8] = {10800, 3600, 10800, 3600, 10800, 3600, 18000, 18000};
    for (int c = 0; c < 10; c++) {
        // Character rows take 41 words each from word 143: 40 times (8 categories of 5 tracks) and
        // a final counter, so character 9 runs from 512 to 552 and word 553 comes after the last
        // row.
        int r = 143 + 41 * c;
        for (int k = 0; k < 8; k++)
            for (int t = 0; t < 5; t++)
                EXPECT_EQ(g_saveBlock[r + 5 * k + t], rowDefaults[k]) << "character " << c << " category " << k;
        // The 41st word of each row starts at 0.
        EXPECT_EQ(g_saveBlock[r + 40], 0);
    }
}

// ---- Records, counters and unlocks ----

class RaceRecords : public testing::Test {
protected:
    void SetUp() override {
        FreshBlock();
        // The players are cleared before each test so no lap or position from an earlier test
        // carries over.
        memset(g_playerBase, 0, sizeof(Player) * PLAYER_RACE_SLOTS);
        g_raceType = RACE_GP;
        g_raceSubMode = SUBMODE_NORMAL;
        g_trackId = TRACK_TORVEN_CITY;
        g_numViewports = 1;
        // Player i drives character i and finishes in place i+1, so player 0 wins unless a test
        // changes it.
        for (int i = 0; i < PLAYER_RACE_SLOTS; i++) {
            g_playerBase[i].charId = static_cast<int16_t>(i);
            g_playerBase[i].racePosition = static_cast<int16_t>(i + 1);
        }
    }
    // A racer's laps (a zero lap is not run) with the best-lap flag some of them carry.
    void Laps(int i, int a, int b, int c) {
        Player* p = &g_playerBase[i];
        // Only the first lap carries the 0x01000000 flag; the records must mask it off.
        p->lap1Time = a | 0x01000000;
        p->lap2Time = b;
        p->lap3Time = c;
        // The completed-lap count is the number of nonzero laps, so Laps(0, 4000, 0, 0) gives 1.
        p->lapsCompleted = static_cast<int16_t>((a > 0) + (b > 0) + (c > 0));
    }
};

TEST_F(RaceRecords, AGrandPrixWinUnlocksOnceAndSetsTheRecords) {
    // Player 0 drives character 1 here, so the records must go to character 1's row and not to row
    // 0.
    g_playerBase[0].charId = 1;
    g_playerBase[1].charId = 0;
    Laps(0, 3000, 2900, 3100);
    // With one viewport only player 0 is human, so player 1's faster laps never reach the records.
    Laps(1, 100, 100, 100);   // a computer racer: never recorded
    CalculateChampionshipPoints();
    // Word 2 moves from its default 1 to 2 on the win.
    EXPECT_EQ(g_saveBlock[2], 2);
    EXPECT_EQ(g_saveBlock[89], 1);
    EXPECT_EQ(g_saveBlock[134], 1);
    EXPECT_EQ(g_gpBeatAllFlag, 1);
    EXPECT_EQ(g_gpBestChanged[0], 1);
    EXPECT_EQ(g_racePointsLaps[0], 3000);   // the flag bits are masked off
    // The total is 3000 + 2900 + 3100 = 9000, and the best lap is 2900.
    EXPECT_EQ(g_racePointsTotal[0], 9000);
    EXPECT_EQ(g_saveBlock[SAVE_WORD_RACE_TIME(2)], 9000);
    EXPECT_EQ(g_saveBlock[SAVE_WORD_BEST_LAP(2)], 2900);
    EXPECT_EQ(g_saveBlock[SAVE_WORD_ROW_TIME(1, REC_RACE_TIME, 2)], 9000);
    EXPECT_EQ(g_saveBlock[SAVE_WORD_ROW_TIME(1, REC_BEST_LAP, 2)], 2900);
    // Character 0's row keeps its default best lap of 3600 because character 0 was driven by the
    // computer racer.
    EXPECT_EQ(g_saveBlock[SAVE_WORD_ROW_TIME(0, REC_BEST_LAP, 2)], 3600);
    // Finishing a race does not add to the races-started counter.
    EXPECT_EQ(g_saveBlock[SAVE_WORD_RACES_STARTED], 0);

    // The same win again: no unlock twice, and an equal time is no new record.
    CalculateChampionshipPoints();
    EXPECT_EQ(g_saveBlock[89], 1);
    EXPECT_EQ(g_saveBlock[134], 1);
    EXPECT_EQ(g_gpBestChanged[0], 0);
}

TEST_F(RaceRecords, TheFifthTrackOpensAfterTheFourAndItsWinFreesCharacterFour) {
    // Tracks 1 to 3 are already won (state 2), which is what lets the fourth track's win open the
    // fifth.
    for (int t = 1; t <= 3; t++)
        g_saveBlock[t] = 2;
    g_trackId = TRACK_KORBEL_FACTORY;
    Laps(0, 4000, 4000, 4000);
    CalculateChampionshipPoints();
    EXPECT_EQ(g_saveBlock[4], 2);
    // Winning the fourth track moves word 4 to 2 and raises words 5 and 10 from their defaults 0
    // and 1 to 1.
    EXPECT_EQ(g_saveBlock[5], 1);
    EXPECT_EQ(g_saveBlock[10], 1);

    g_trackId = TRACK_GLIMAR_EMERALD;
    CalculateChampionshipPoints();
    // Winning the fifth track moves word 5 to 2 and raises word 10, the state of character four,
    // to 2.
    EXPECT_EQ(g_saveBlock[5], 2);
    EXPECT_EQ(g_saveBlock[10], 2);
    EXPECT_EQ(g_gpResultFlag, 0);   // characters 5-9 are not selectable yet
    // Once characters 5 to 9 are all at state 2 the result flag is set.
    for (int c = 5; c < 10; c++)
        g_saveBlock[SAVE_WORD_CHAR_STATE(c)] = 2;
    CalculateChampionshipPoints();
    EXPECT_EQ(g_gpResultFlag, 1);
}

TEST_F(RaceRecords, NoWinWithoutFirstPlaceOrWithoutTheFinish) {
    struct Case {
        const char* name;
        int position, laps;
        int beatAll;
    } cases[] = {
        {"second place", 2, 3, 1},
        {"fourth place", 4, 3, 0},
        {"first but cut short after one lap", 1, 1, 0},
    };
    for (const Case& c : cases) {
        FreshBlock();
        // A case with fewer laps leaves the later laps at 0, so the first-place case with one lap
        // counts only one completed lap.
        Laps(0, 4000, c.laps >= 2 ? 4000 : 0, c.laps >= 3 ? 4000 : 0);
        g_playerBase[0].racePosition = static_cast<int16_t>(c.position);
        CalculateChampionshipPoints();
        // The beat-all flag is set for second place but not for fourth place or for the race cut
        // short, while no case moves word 2 or counts a win.
        EXPECT_EQ(g_gpBeatAllFlag, c.beatAll) << c.name;
        EXPECT_EQ(g_saveBlock[2], 1) << c.name;
        EXPECT_EQ(g_saveBlock[SAVE_WORD_GP_WINS(0)], 0) << c.name;
    }
}

TEST_F(RaceRecords, TimeAttackOfTwoLapsOffersTheLapsButNoRaceTime) {
    g_raceType = RACE_TIMEATTACK;
    for (int s = 0; s < 2; s++) {
        FreshBlock();
        // Sub-modes 0 and 1 each keep their own time-attack words.
        g_raceSubMode = s;
        Laps(0, 3500, 3400, 0);
        CalculateChampionshipPoints();
        // The best of the two laps, 3400, is recorded, while the race time keeps its default 10800
        // because three laps were not completed.
        EXPECT_EQ(g_saveBlock[SAVE_WORD_TA_LAP(s, 2)], 3400);
        EXPECT_EQ(g_saveBlock[SAVE_WORD_TA_TIME(s, 2)], 10800);
        EXPECT_EQ(g_saveBlock[SAVE_WORD_ROW_TIME(0, s ? REC_TA_REVERSE_LAP : REC_TA_NORMAL_LAP, 2)], 3400);
        EXPECT_EQ(g_saveBlock[SAVE_WORD_ROW_TIME(0, s ? REC_TA_REVERSE_TIME : REC_TA_NORMAL_TIME, 2)], 10800);
        // Time attack writes only its own records, so the ordinary best lap stays at 3600.
        EXPECT_EQ(g_saveBlock[SAVE_WORD_BEST_LAP(2)], 3600);   // ordinary records untouched
        EXPECT_EQ(g_saveBlock[2], 1);                          // no unlock outside the grand prix
    }
}

TEST_F(RaceRecords, FourHumansShareTheGlobalRecordsAndCountTheirRacesUpToNinetyNine) {
    g_raceType = RACE_MULTIPLAYER;
    g_numViewports = 4;
    // Totals are 9900 for players 0 and 1, 9800 for player 3, and player 2 ran only two laps; the
    // best laps are 3300, 3200, 3400 and 3000.
    Laps(0, 3300, 3300, 3300);
    Laps(1, 3200, 3350, 3350);
    Laps(2, 3500, 3400, 0);   // did not finish, and beat no global record
    Laps(3, 3400, 3400, 3000);
    // Player 1 is one race below the cap of 99 and player 3 is already at it, globally and in
    // character 3's row.
    g_saveBlock[SAVE_WORD_MP_RACES(1)] = 98;
    g_saveBlock[SAVE_WORD_MP_RACES(3)] = 99;
    g_saveBlock[SAVE_WORD_ROW_MP_RACES(3)] = 99;
    CalculateChampionshipPoints();
    // The global records end at player 3's 3000 lap and 9800 total.
    EXPECT_EQ(g_saveBlock[SAVE_WORD_BEST_LAP(2)], 3000);
    EXPECT_EQ(g_saveBlock[SAVE_WORD_RACE_TIME(2)], 9800);
    // Player 0 goes from 0 to 1, player 1 reaches the cap 99, player 2 did not finish and stays 0,
    // and player 3 stays at 99.
    const int mp[4] = {1, 99, 0, 99};
    for (int i = 0; i < 4; i++) {
        EXPECT_EQ(g_saveBlock[SAVE_WORD_MP_RACES(i)], mp[i]) << i;
        EXPECT_EQ(g_saveBlock[SAVE_WORD_ROW_MP_RACES(i)], i == 2 ? 0 : (i == 3 ? 99 : 1)) << i;
    }
    // Each character's own row gets its own racer's best.
    EXPECT_EQ(g_saveBlock[SAVE_WORD_ROW_TIME(2, REC_BEST_LAP, 2)], 3400);
    // Character 2's row takes its racer's 3400 lap but keeps the default race time, since that
    // racer did not finish.
    EXPECT_EQ(g_saveBlock[SAVE_WORD_ROW_TIME(2, REC_RACE_TIME, 2)], 10800);
    // Who lowered a global record when its turn came.
    const int changed[4] = {1, 1, 0, 1};
    for (int i = 0; i < 4; i++)
        EXPECT_EQ(g_gpBestChanged[i], changed[i]) << i;
    EXPECT_EQ(g_gpBeatAllFlag, 0);      // not a grand prix
}

TEST_F(RaceRecords, BalloonTagAndTheRivalIntroduction) {
    struct Case {
        int type, sub;
        int globalWord;   // -1: none
        int cat;
    } cases[] = {
        {RACE_MULTIPLAYER, SUBMODE_BALLOON, SAVE_WORD_BALLOON_TIME(2), REC_BALLOON_TIME},
        {RACE_GP, SUBMODE_TAG, SAVE_WORD_TAG_TIME(2), REC_TAG_TIME},
        {RACE_SPECIAL, SUBMODE_NORMAL, -1, -1},
        {RACE_GP, SUBMODE_REVERSE, -1, -1},
    };
    for (const Case& c : cases) {
        FreshBlock();
        g_raceType = c.type;
        g_raceSubMode = c.sub;
        g_playerBase[0].racePosition = 2;
        Laps(0, 3000, 3000, 3000);
        // Every word is snapshotted so the check below can demand that only the listed words
        // change.
        std::vector<int32_t> before(g_saveBlock, g_saveBlock + SAVE_BLOCK_WORDS);
        CalculateChampionshipPoints();
        for (int w = 0; w < SAVE_BLOCK_WORDS; w++) {
            int32_t want = before[w];
            // Only the mode's global time for track 2 and character 0's row in the same category
            // take the 9000 total; the special race and the reverse grand prix change no time.
            if (w == c.globalWord || (c.cat >= 0 && w == SAVE_WORD_ROW_TIME(0, c.cat, 2)))
                want = 9000;
            // A multiplayer race also counts one race for player 0, both in the global counter and
            // in character 0's row.
            if (c.type == RACE_MULTIPLAYER && (w == SAVE_WORD_MP_RACES(0) || w == SAVE_WORD_ROW_MP_RACES(0)))
                want = 1;
            EXPECT_EQ(g_saveBlock[w], want) << "race type " << c.type << " sub-mode " << c.sub << " word " << w;
        }
    }
}

// ---- Save slots ----

class SaveSlots : public testing::Test {
protected:
    void SetUp() override {
        FreshBlock();
    }
    // The slot paths are relative and the files appear under dir, so the tests run with dir as the
    // working directory.
    ScopedTempWorkDir work{"slots"};
    // dir is declared after work, so it binds to a member that has already been constructed.
    const std::string& dir = work.dir;
};

TEST_F(SaveSlots, RawImageRoundTripIntoAMissingDirectory) {
    char path[32];
    // Slot n maps to R followed by n+1 in two digits, so slots 0 to 9 are valid and 10 or -1 are
    // refused.
    ASSERT_TRUE(SaveSlotPath(0, path, sizeof(path)));
    EXPECT_STREQ(path, "SAVE/R01.SAV");
    ASSERT_TRUE(SaveSlotPath(9, path, sizeof(path)));
    EXPECT_STREQ(path, "SAVE/R10.SAV");
    EXPECT_FALSE(SaveSlotPath(10, path, sizeof(path)));
    EXPECT_FALSE(SaveSlotPath(-1, path, sizeof(path)));

    // Word 0 and the unused words are stored exactly as given, even -7 and INT32_MIN.
    g_saveBlock[0] = -7;      // word 0 and the unused words may hold anything
    g_saveBlock[70] = INT32_MIN;
    g_saveBlock[2] = 2;
    g_saveBlock[SAVE_WORD_ROW_TIME(9, REC_TAG_TIME, 5)] = 1234;
    g_saveBlock[SAVE_WORD_RACES_STARTED] = 77;
    // The SAVE directory does not exist yet, and the write must create it.
    ASSERT_EQ(WriteSaveSlot(3, g_saveBlock), 1);
    EXPECT_EQ(ReadWholeFile("SAVE/R04.SAV"), Image(g_saveBlock));
    // The save leaves just the slot file behind, with no temporary file.
    EXPECT_EQ(ListFiles(dir), std::vector<std::string>{"SAVE/R04.SAV"});

    int32_t back[SAVE_BLOCK_WORDS];
    // The buffer is filled with 0x55 so that any word the read fails to fill would show in the
    // comparison.
    memset(back, 0x55, sizeof(back));
    ASSERT_EQ(ReadSaveSlot(3, back), 1);
    EXPECT_EQ(memcmp(back, g_saveBlock, sizeof(back)), 0);
    // A slot with no file returns 0, which is distinct from the -1 returned for a refused file.
    EXPECT_EQ(ReadSaveSlot(4, back), 0);   // an empty slot
}

TEST_F(SaveSlots, DamagedSlotsAreRefusedAndKeptAsideWhenSavedOver) {
    std::vector<uint8_t> good = Image(g_saveBlock);
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
    };
    std::vector<Case> cases = {
        {"empty", {}},
        {"short by one byte", std::vector<uint8_t>(good.begin(), good.end() - 1)},
        {"long by one byte", good},
        {"96 bytes", std::vector<uint8_t>(good.begin(), good.begin() + 96)},
    };
    // The third case is the good image with one extra zero byte.
    cases[2].bytes.push_back(0);
    struct Bad {
        const char* name;
        int word;
        int32_t value;
    } bad[] = {
        {"track state 3", 2, 3},
        {"character state -1", 7, -1},
        {"race time above its default", 23, 10801},
        {"row lap time negative", SAVE_WORD_ROW_TIME(4, REC_BEST_LAP, 1), -1},
        {"race counter 100", SAVE_WORD_MP_RACES(2), 100},
        {"row race counter 100", SAVE_WORD_ROW_MP_RACES(9), 100},
        {"first-win mark 2", SAVE_WORD_GP_FIRST_WIN(3, 3), 2},
        {"grand-prix wins 6", SAVE_WORD_GP_WINS(0), 6},
        {"races started negative", SAVE_WORD_RACES_STARTED, -1},
    };
    for (const Bad& b : bad) {
        Case c{b.name, good};
        SetWord(c.bytes, b.word, b.value);
        cases.push_back(c);
    }
    int32_t marker[SAVE_BLOCK_WORDS];
    for (int w = 0; w < SAVE_BLOCK_WORDS; w++)
        marker[w] = w;
    // The directory is made by hand because WriteWholeFile writes the file directly rather than
    // going through the slot code.
    ASSERT_EQ(mkdir((dir + "/SAVE").c_str(), 0755), 0);
    for (const Case& c : cases) {
        ASSERT_TRUE(WriteWholeFile(dir + "/SAVE/R02.SAV", c.bytes.data(), c.bytes.size()));
        int32_t block[SAVE_BLOCK_WORDS];
        memcpy(block, marker, sizeof(block));
        testing::internal::CaptureStderr();
        // Slot 1 is R02.SAV; every damaged file must be refused with -1 and reported on stderr.
        EXPECT_EQ(ReadSaveSlot(1, block), -1) << c.name;
        std::string err = testing::internal::GetCapturedStderr();
        EXPECT_NE(err.find("SAVE/R02.SAV refused"), std::string::npos) << c.name << ": " << err;
        // A refused read must leave the caller's block untouched, and the file itself unchanged.
        EXPECT_EQ(memcmp(block, marker, sizeof(block)), 0) << c.name;
        EXPECT_EQ(ReadWholeFile("SAVE/R02.SAV"), c.bytes) << c.name;

        // Saving over it keeps the damaged file aside.
        testing::internal::CaptureStderr();
        EXPECT_EQ(WriteSaveSlot(1, g_saveBlock), 1) << c.name;
        testing::internal::GetCapturedStderr();
        // The write moves the damaged bytes to R02.SAV.bad and puts the good image in their place.
        EXPECT_EQ(ReadWholeFile("SAVE/R02.SAV.bad"), c.bytes) << c.name;
        EXPECT_EQ(ReadWholeFile("SAVE/R02.SAV"), good) << c.name;
    }
}

TEST_F(SaveSlots, AFailedSaveIsReportedAndKeepsTheOldSlot) {
    ASSERT_EQ(WriteSaveSlot(0, g_saveBlock), 1);
    std::vector<uint8_t> old = ReadWholeFile("SAVE/R01.SAV");
    // The temporary file's name taken by a directory: the write cannot even start.
    ASSERT_EQ(RunProgram({"/bin/mkdir", dir + "/SAVE/R01.SAV.tmp"}).status, 0);
    // The block is changed so that an overwritten slot file would differ from the old one.
    g_saveBlock[1] = 2;
    testing::internal::CaptureStderr();
    // A failed save returns 0 and reports the path on stderr.
    EXPECT_EQ(WriteSaveSlot(0, g_saveBlock), 0);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("Could not save SAVE/R01.SAV"), std::string::npos) << err;
    EXPECT_EQ(ReadWholeFile("SAVE/R01.SAV"), old);
}
