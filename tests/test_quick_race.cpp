// The game's quick race: --race N starts a grand prix at once; --input drives racer 0 from a
// file of input words and --record writes racer 0's words as the race runs.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "test_support.h"

namespace {

TEST(QuickRace, HelpListsTheRaceOptions) {
    ProcResult r = RunProgram({KELVAX_EXE, "--help"});
    ASSERT_EQ(r.status, 0);
    for (const char* opt : {"--race N", "--character C", "--record FILE", "--input FILE", "--max-ticks N"})
        EXPECT_NE(r.out.find(opt), std::string::npos) << opt;
}

TEST(QuickRace, RefusesUnusableValues) {
    std::string dir = MakeTempDir("quickbad");
    struct Case { std::vector<std::string> args; int status; const char* message; } cases[] = {
        {{"--race", "0"}, 2, "--race takes a track number 1-5"},
        {{"--race", "6"}, 2, "--race takes a track number 1-5"},
        {{"--race", "2x"}, 2, "--race takes a track number 1-5"},
        {{"--race", "1", "--character", "99"}, 2, "--character takes a character number"},
        {{"--race", "1", "--max-ticks", "0"}, 2, "--max-ticks takes a number of ticks"},
        {{"--race", "1", "--max-ticks", "-5"}, 2, "--max-ticks takes a number of ticks"},
        {{"--race", "1", "--input", dir + "/absent.bin"}, 1, "Cannot read input words"},
        {{"--race", "1", "--record", dir + "/no/such/dir/rec.bin"}, 1, "Cannot write input words"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> argv = {KELVAX_EXE, GameDataCopy()};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        ProcResult r = RunProgram(argv, "", 60000);
        EXPECT_EQ(r.status, c.status) << c.message << "\n" << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    }
    RemoveTree(dir);
}

// The race runs: racer 0's words come from the input file and go to the record file tick by tick.
TEST(QuickRace, InputWordsDriveRacerZeroAndAreRecorded) {
    std::string dir = MakeTempDir("quickrace");
    std::vector<uint8_t> words;
    for (int t = 0; t < 4000; t++) {
        unsigned w = 0x1000 | (t * 7919 % 5 == 0 ? 0x4000 : 0) | (t & 1 ? 0x0040 : 0);
        words.push_back(static_cast<uint8_t>(w & 0xFF));
        words.push_back(static_cast<uint8_t>(w >> 8));
    }
    ASSERT_TRUE(WriteWholeFile(dir + "/in.bin", words.data(), words.size()));
    // Stopped while the race is still running: the recording so far is on disk.
    ProcResult r = RunProgram({KELVAX_EXE, GameDataCopy(), "--race", "3", "--character", "2", "--input",
                               dir + "/in.bin", "--record", dir + "/rec.bin"},
                              "", 15000);
    EXPECT_EQ(r.status, 128 + 15) << r.err;
    bool ok = false;
    std::vector<uint8_t> rec = ReadWholeFile(dir + "/rec.bin", &ok);
    ASSERT_TRUE(ok);
    ASSERT_GT(rec.size(), 20u) << r.err;
    EXPECT_EQ(rec.size() % 2, 0u);
    ASSERT_LE(rec.size(), words.size());
    EXPECT_TRUE(std::equal(rec.begin(), rec.end(), words.begin()));
    RemoveTree(dir);
}

// The state line of a race played in the game window is the line of its headless re-run
// from the recorded words: rendering, sound and the frame loop change nothing in the racers.
TEST(QuickRace, ARecordedRaceReRunsHeadlessToTheSameState) {
    std::string dir = MakeTempDir("quickrerun");
    std::vector<uint8_t> words;
    for (int t = 0; t < 400; t++) {
        // Accelerate throughout, steer in bursts, jump now and then.
        unsigned w = 0x1000 | ((t / 40) % 3 == 1 ? 0x4000 : 0) | ((t / 40) % 3 == 2 ? 0x8000 : 0) | (t % 90 == 45 ? 0x0040 : 0);
        words.push_back(static_cast<uint8_t>(w & 0xFF));
        words.push_back(static_cast<uint8_t>(w >> 8));
    }
    ASSERT_TRUE(WriteWholeFile(dir + "/in.bin", words.data(), words.size()));
    const std::string ticks = "240";
    ProcResult game = RunProgram({KELVAX_EXE, GameDataCopy(), "--race", "4", "--character", "6", "--input",
                                  dir + "/in.bin", "--record", dir + "/rec.bin", "--max-ticks", ticks},
                                 "", 120000);
    ASSERT_EQ(game.status, 0) << game.err;
    size_t at = game.err.rfind("state ");
    ASSERT_NE(at, std::string::npos) << game.err;
    std::string line = game.err.substr(at, game.err.find('\n', at) - at);
    EXPECT_NE(line.find(" ticks 240 "), std::string::npos) << line;
    bool ok = false;
    std::vector<uint8_t> rec = ReadWholeFile(dir + "/rec.bin", &ok);
    ASSERT_TRUE(ok);
    EXPECT_EQ(rec.size(), 480u);

    // Re-run from the recording, and from the words the game was fed.
    for (const char* words : {"/rec.bin", "/in.bin"}) {
        ProcResult sim = RunProgram({KELVAX_SIM_EXE, GeneratedDataDir(), "--track", "4", "--character", "6", "--input",
                                     dir + words, "--max-ticks", ticks},
                                    "", 120000);
        ASSERT_EQ(sim.status, 0) << sim.err;
        EXPECT_NE(sim.out.find(line + "\n"), std::string::npos) << words << ": game: " << line << "\nheadless:\n"
                                                                 << sim.out;
    }
    RemoveTree(dir);
}

// An input-word file is outside data: one cut in the middle of a word, or far longer than
// the race, is read up to what the race uses and the race runs as usual.
TEST(QuickRace, InputFilesOfOddLengthOrFarTooLongAreReadSafely) {
    std::string dir = MakeTempDir("oddinput");
    std::vector<uint8_t> odd(301, 0x10), huge(4 * 1024 * 1024 + 1, 0x10);
    ASSERT_TRUE(WriteWholeFile(dir + "/odd.bin", odd.data(), odd.size()));
    ASSERT_TRUE(WriteWholeFile(dir + "/huge.bin", huge.data(), huge.size()));
    for (const char* name : {"/odd.bin", "/huge.bin"}) {
        ProcResult r = RunProgram({KELVAX_SIM_EXE, GeneratedDataDir(), "--track", "1", "--input", dir + name,
                                   "--max-ticks", "200"},
                                  "", 120000);
        EXPECT_EQ(r.status, 0) << name << ": " << r.err;
        EXPECT_NE(r.out.find(" ticks 200 "), std::string::npos) << name << ": " << r.out;
    }
    RemoveTree(dir);
}

}   // namespace
