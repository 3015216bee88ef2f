// Replay logs and demo files: the writer and the reader, the channel layout, the track code,
// damaged files and the title sequence's demo cycle.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/kelvax_globals.h"
#include "core/player_struct.h"
#include "persist/atomic_file.h"
#include "persist/ghost.h"
#include "test_support.h"

namespace {

// A log image with the given header words and n words per channel.
std::vector<uint8_t> LogImage(std::vector<int> header, size_t channelWords) {
    // Each header word goes in as two bytes, low byte first, so GoodHeader's fifteen words take 30
    // bytes. Channel word i is the byte i and then 0x10, which makes 0x1000 plus the low eight
    // bits of i. An image with 10 channel words is therefore 30 + 20 = 50 bytes.
    std::vector<uint8_t> b;
    for (int w : header) {
        b.push_back(static_cast<uint8_t>(w & 0xFF));
        b.push_back(static_cast<uint8_t>((w >> 8) & 0xFF));
    }
    for (size_t i = 0; i < channelWords; i++) {
        b.push_back(static_cast<uint8_t>(i));
        b.push_back(0x10);
    }
    return b;
}

// One channel of ten words: a one-human grand prix on Island.
std::vector<int> GoodHeader() {
    // The damaged-log cases below use these words by index: word 0 is the channel count, 1 the
    // racers, 2 the humans, 3 the track code, 4 to 8 the race type, sub-mode, difficulty, weather
    // and time of day, 9 to 13 the five characters, and 14 the words per channel. Word 14 must
    // match the channel words given to LogImage.
    return {1, 5, 1, TRACK_BALMIR_ISLAND, RACE_GP, SUBMODE_NORMAL, DIFF_NORMAL, WEATHER_RAIN, TOD_NIGHT, 0, 1, 2, 3, 4, 10};
}

// Each test runs inside a fresh temporary directory, so the relative ./DEMOS and ./BIN/DEMOS paths
// are its own. Each test also starts with the demo cycle reset, whose index the cycle test expects
// to be -1.
struct ReplayFiles : testing::Test {
    std::string dir;
    std::unique_ptr<ScopedChdir> cd;
    void SetUp() override {
        dir = MakeTempDir("replay");
        cd.reset(new ScopedChdir(dir));
        ResetDemoCycle();
    }
    void TearDown() override {
        // The working directory is restored before the tree is removed, so the removal never
        // deletes the directory the process stands in.
        cd.reset();
        RemoveTree(dir);
    }
    // Race settings a refused file must leave untouched.
    void Sentinels() {
        // Every value differs from GoodHeader's: Factory against Island, hard against normal,
        // clear against rain, day against night, and characters 9 down to 5 against 0 to 4. Any
        // field that a refused load wrote would therefore show.
        g_numViewports = 1;
        g_numPlayers = 5;
        g_numHumans = 1;
        g_trackId = TRACK_KORBEL_FACTORY;
        g_raceType = RACE_GP;
        g_raceSubMode = SUBMODE_NORMAL;
        g_difficultyConfig = DIFF_HARD;
        g_weatherType = WEATHER_CLEAR;
        g_timeOfDay = TOD_DAY;
        g_ghostMaxFrames = 32768;
        g_taGhostSource[0] = 0xABCD;
        for (int i = 0; i < 5; i++)
            g_playerBase[i].charId = static_cast<int16_t>(9 - i);
    }
    void ExpectSentinels(const char* what) {
        // Sentinels never sets g_gpDifficultyLevel. These checks expect the loader to copy the
        // DIFF_HARD held in g_difficultyConfig into it before reading the file. The missing-file
        // case sets it to DIFF_EASY first, to show that the copy happens there too.
        EXPECT_EQ(g_trackId, TRACK_KORBEL_FACTORY) << what;
        EXPECT_EQ(g_difficultyConfig, DIFF_HARD) << what;
        EXPECT_EQ(g_weatherType, WEATHER_CLEAR) << what;
        EXPECT_EQ(g_ghostMaxFrames, 32768) << what;
        EXPECT_EQ(g_taGhostSource[0], 0xABCD) << what;
        EXPECT_EQ(g_playerBase[0].charId, 9) << what;
        EXPECT_EQ(g_gpDifficultyLevel, DIFF_HARD) << what;   // kept whatever the file
    }
};

// Three viewports record three channels of g_ghostWriteIndex words each; the loader puts them
// at 0, n and 2n of the recording buffer.
TEST_F(ReplayFiles, AThreeViewportRaceRoundTrips) {
    g_numViewports = 3;
    g_numPlayers = 3;
    g_numHumans = 3;
    g_trackId = TRACK_TORVEN_CITY;
    g_raceType = RACE_MULTIPLAYER;
    g_raceSubMode = SUBMODE_NORMAL;
    g_difficultyConfig = DIFF_HARD;
    g_weatherType = WEATHER_SNOW;
    g_timeOfDay = TOD_SUNSET;
    for (int i = 0; i < 5; i++)
        g_playerBase[i].charId = static_cast<int16_t>(4 + i);
    // While recording, each viewport's channel takes a third of the buffer, so channel k starts at
    // k times this stride. The save writes only the first g_ghostWriteIndex words of each channel.
    g_ghostMaxFrames = RECORD_BUFFER_WORDS / 3;
    const int n = 500;
    g_ghostWriteIndex = n;
    // Each word carries its channel in the top four bits and its position in the low twelve, so a
    // word that lands at the wrong place in the buffer is caught.
    for (int k = 0; k < 3; k++)
        for (int t = 0; t < g_ghostMaxFrames; t++)
            g_taGhostSource[k * g_ghostMaxFrames + t] = static_cast<uint16_t>((k << 12) | (t & 0xFFF));
    ASSERT_EQ(SaveReplayLog(), 1);
    std::vector<uint8_t> file = ReadWholeFile("./DEMOS/CITY2.DEM");
    // 30 header bytes plus three channels of 500 two-byte words makes 3030 bytes.
    ASSERT_EQ(file.size(), 30u + 3 * n * 2);

    // The loaded values are compared against the Sentinels, so they can only have come from the
    // file.
    Sentinels();
    ASSERT_EQ(LoadReplayLog("./DEMOS/CITY2.DEM"), 1);
    EXPECT_EQ(g_numViewports, 3);
    EXPECT_EQ(g_numPlayers, 3);
    EXPECT_EQ(g_numHumans, 3);
    EXPECT_EQ(g_trackId, TRACK_TORVEN_CITY);
    EXPECT_EQ(g_raceType, RACE_MULTIPLAYER);
    EXPECT_EQ(g_difficultyConfig, DIFF_HARD);
    EXPECT_EQ(g_gpDifficultyLevel, DIFF_HARD);   // the option before the file
    EXPECT_EQ(g_weatherType, WEATHER_SNOW);
    EXPECT_EQ(g_timeOfDay, TOD_SUNSET);
    // After loading, the channel stride is the file's words per channel, 500, which is why channel
    // k is read back at k * n.
    EXPECT_EQ(g_ghostMaxFrames, n);
    for (int i = 0; i < 5; i++) {
        EXPECT_EQ(g_playerBase[i].charId, 4 + i);
        EXPECT_EQ(g_replayCharIds[i], 4 + i);
    }
    for (int k = 0; k < 3; k++)
        for (int t = 0; t < n; t++)
            ASSERT_EQ(g_taGhostSource[k * n + t], (k << 12) | t) << k << " " << t;
}

// The track word exchanges Ruin and Factory: the demo files were written that way, and the
// game's own logs are written the same way so that they play on the track they recorded.
TEST_F(ReplayFiles, TracksThreeAndFourAreExchangedInTheFile) {
    std::vector<int> h = GoodHeader();
    // Codes 1 to 5 are written straight into header word 3: 3 and 4 come back swapped and the rest
    // come back unchanged.
    for (int code = 1; code <= 5; code++) {
        h[3] = code;
        std::vector<uint8_t> img = LogImage(h, 10);
        ASSERT_TRUE(WriteWholeFile("t.dem", img.data(), img.size()));
        ASSERT_EQ(LoadReplayLog("t.dem"), 1);
        EXPECT_EQ(g_trackId, code == 3 ? 4 : code == 4 ? 3 : code) << code;
    }
    g_numViewports = 1;
    // One channel owns the whole buffer, with ten words recorded.
    g_ghostMaxFrames = RECORD_BUFFER_WORDS;
    g_ghostWriteIndex = 10;
    g_trackId = TRACK_VESPIN_RUIN;
    ASSERT_EQ(SaveReplayLog(), 1);
    std::vector<uint8_t> ruin = ReadWholeFile("./DEMOS/RUIN2.DEM");
    ASSERT_GE(ruin.size(), 8u);
    // Byte 6 is the low byte of header word 3, the track code. Ruin is written as 4 and, swapped
    // again on loading, comes back as Ruin.
    EXPECT_EQ(ruin[6], 4);
    ASSERT_EQ(LoadReplayLog("./DEMOS/RUIN2.DEM"), 1);
    EXPECT_EQ(g_trackId, TRACK_VESPIN_RUIN);
}

TEST_F(ReplayFiles, DamagedLogsCannotBePlayed) {
    std::vector<uint8_t> good = LogImage(GoodHeader(), 10);
    std::vector<uint8_t> longByOne = good;
    longByOne.push_back(0);
    // Builds the good header with one word changed. The default of 10 channel words matches word
    // 14, so the file size stays right and only the changed word is at fault.
    auto with = [](int word, int value, size_t words = 10) {
        std::vector<int> h = GoodHeader();
        h[static_cast<size_t>(word)] = value;
        return LogImage(h, words);
    };
    // 29 bytes stops one short of the 30-byte header. The five-channel and viewport cases carry 5
    // and 3 channels of ten words, so that only the count itself is wrong.
    struct Case { const char* what; std::vector<uint8_t> bytes; } cases[] = {
        {"empty", {}},
        {"cut inside the header", std::vector<uint8_t>(good.begin(), good.begin() + 29)},
        {"short by one byte", std::vector<uint8_t>(good.begin(), good.end() - 1)},
        {"long by one byte", longByOne},
        {"no channels", with(0, 0, 0)},
        {"five channels", with(0, 5, 50)},
        {"no words", with(14, 0, 0)},
        {"more words than the buffer holds", with(14, 32769, 32769)},
        {"two channels too long for the buffer", [] {
             // Two channels of 16385 words make 32770 words together, one more than the refused
             // single-channel case above.
             std::vector<int> h = GoodHeader();
             h[0] = 2;
             h[1] = 2;
             h[14] = 16385;
             return LogImage(h, 2 * 16385);
         }()},
        {"more viewports than racers", [] {
             std::vector<int> h = GoodHeader();
             h[0] = 3;
             h[1] = 2;
             return LogImage(h, 30);
         }()},
        {"no racers", with(1, 0)},
        {"six racers", with(1, 6)},
        {"no humans", with(2, 0)},
        {"track 0", with(3, 0)},
        {"track 6", with(3, 6)},
        {"race type 5", with(4, 5)},
        {"sub-mode 4", with(5, 4)},
        {"difficulty 3", with(6, 3)},
        {"weather 3", with(7, 3)},
        {"time of day 4", with(8, 4)},
        {"character 10", with(11, 10)},
        {"character 65535", with(13, 0xFFFF)},
    };
    // The Sentinels are set again before every case, so each refusal is checked against untouched
    // values. Each refusal must also be reported on stderr, naming the file.
    for (const Case& c : cases) {
        ASSERT_TRUE(WriteWholeFile("bad.dem", c.bytes.data(), c.bytes.size()));
        Sentinels();
        testing::internal::CaptureStderr();
        EXPECT_EQ(LoadReplayLog("bad.dem"), 0) << c.what;
        std::string err = testing::internal::GetCapturedStderr();
        EXPECT_NE(err.find("Replay bad.dem cannot be played"), std::string::npos) << c.what << ": " << err;
        ExpectSentinels(c.what);
    }
    // A missing file is no demo, silently; the difficulty option is kept all the same.
    Sentinels();
    g_gpDifficultyLevel = DIFF_EASY;
    testing::internal::CaptureStderr();
    EXPECT_EQ(LoadReplayLog("absent.dem"), 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    ExpectSentinels("missing");
    // The largest log: one channel filling the buffer.
    std::vector<int> h = GoodHeader();
    // The boundary that must still load: exactly RECORD_BUFFER_WORDS words in a single channel.
    h[14] = RECORD_BUFFER_WORDS;
    std::vector<uint8_t> full = LogImage(h, RECORD_BUFFER_WORDS);
    ASSERT_TRUE(WriteWholeFile("full.dem", full.data(), full.size()));
    EXPECT_EQ(LoadReplayLog("full.dem"), 1);
    EXPECT_EQ(g_ghostMaxFrames, RECORD_BUFFER_WORDS);
}

TEST_F(ReplayFiles, NoLogWithoutATrackOrSomeoneAtTheControls) {
    // Everything is valid except the one value each step breaks. Track 6 lies past the five track
    // codes the file allows.
    g_ghostMaxFrames = RECORD_BUFFER_WORDS;
    g_ghostWriteIndex = 10;
    g_numViewports = 1;
    g_trackId = TRACK_NONE;
    EXPECT_EQ(SaveReplayLog(), 0);
    g_trackId = 6;
    EXPECT_EQ(SaveReplayLog(), 0);
    g_trackId = TRACK_BALMIR_ISLAND;
    g_numViewports = 0;   // every racer computer-driven
    EXPECT_EQ(SaveReplayLog(), 0);
    g_numViewports = 1;
    g_ghostWriteIndex = 0;   // nothing recorded
    EXPECT_EQ(SaveReplayLog(), 0);
    // None of the refused saves may create the DEMOS directory.
    EXPECT_FALSE(FileExists("./DEMOS"));
    g_ghostWriteIndex = 10;
    EXPECT_EQ(SaveReplayLog(), 1);   // the directory is made when missing
    EXPECT_TRUE(FileExists("./DEMOS/ISLAND2.DEM"));
}

TEST_F(ReplayFiles, TheDemoCycleSkipsMissingAndDamagedFiles) {
    // All nine missing: nine tries, no demo.
    EXPECT_EQ(g_demoCycleIndex, -1);
    // Starting from -1, nine tries over nine missing files leave the index at 8.
    EXPECT_EQ(AutoSelectDemo(), 0);
    EXPECT_EQ(g_demoCycleIndex, 8);
    // A second call tries all nine again, wraps round, and ends on 8 once more.
    EXPECT_EQ(AutoSelectDemo(), 0);
    EXPECT_EQ(g_demoCycleIndex, 8);

    std::vector<uint8_t> good = LogImage(GoodHeader(), 10);
    // Two bytes short means one channel word is missing, so the size no longer matches the header.
    std::vector<uint8_t> damaged(good.begin(), good.end() - 2);
    // The trailing x only names a file inside ./BIN/DEMOS, so this call creates that directory.
    ASSERT_TRUE(MakeParentDirs("./BIN/DEMOS/x"));
    ASSERT_TRUE(WriteWholeFile("./BIN/DEMOS/CITY.DEM", good.data(), good.size()));
    ASSERT_TRUE(WriteWholeFile("./BIN/DEMOS/RUIN.DEM", damaged.data(), damaged.size()));
    ASSERT_TRUE(WriteWholeFile("./BIN/DEMOS/FACTORY2.DEM", good.data(), good.size()));
    ResetDemoCycle();
    // Captures the "cannot be played" message that the damaged RUIN.DEM produces.
    testing::internal::CaptureStderr();
    int order[3];
    for (int& i : order) {
        EXPECT_EQ(AutoSelectDemo(), 1);
        i = g_demoCycleIndex;
    }
    testing::internal::GetCapturedStderr();
    // Slot 1 is CITY.DEM and slot 7 is FACTORY2.DEM. The first call skips missing slot 0, and the
    // second skips slots 2 to 6, among them the damaged RUIN.DEM. The third passes slots 8 and 0
    // and wraps back to 1.
    EXPECT_EQ(order[0], 1);
    EXPECT_EQ(order[1], 7);
    EXPECT_EQ(order[2], 1);
    EXPECT_STREQ(g_demoFilePaths[0], "./BIN/DEMOS/ISLAND.DEM");
    EXPECT_STREQ(g_demoFilePaths[8], "./BIN/DEMOS/EMERALD2.DEM");
}

}  // namespace
