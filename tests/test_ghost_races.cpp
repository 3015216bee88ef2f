// Ghosts, replays and demos for real: races recorded by the headless runner and the game,
// re-run from their input words to the same lap times and the same racers.
#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "ai/autopilot.h"
#include "core/kelvax_globals.h"
#include "core/player_struct.h"
#include "demos/gen_demos.h"
#include "input/input_words.h"
#include "persist/atomic_file.h"
#include "persist/ghost.h"
#include "render/fade_overlay.h"
#include "shell/game_loop.h"
#include "shell/ghost_flow.h"
#include "shell/init.h"
#include "shell/main_flow.h"
#include "shell/quick_race.h"
#include "test_support.h"

namespace {

const int kLong = 600000;   // ms: a whole race under the sanitizers

// The first line of text that starts with prefix, without its newline; "" when none does.
std::string LineStarting(const std::string& text, const std::string& prefix) {
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line))
        if (line.compare(0, prefix.size(), prefix) == 0)
            return line;
    return "";
}

std::vector<std::string> Fields(const std::string& line) {
    std::istringstream in(line);
    std::vector<std::string> f;
    std::string w;
    while (in >> w)
        f.push_back(w);
    return f;
}

// "racer <i> pos x y z lap <n> place <p> grounded <g> laps <a> <b> <c>": laps done and the times.
std::vector<std::string> RacerLaps(const std::string& out, int racer) {
    std::vector<std::string> f = Fields(LineStarting(out, "racer " + std::to_string(racer) + " "));
    if (f.size() < 16)
        return {};
    return {f[7], f[13], f[14], f[15]};
}

// The hash of a "finish <hash> ..." or "state <hash> ..." line.
std::string HashOf(const std::string& out, const char* what) {
    std::vector<std::string> f = Fields(LineStarting(out, what));
    return f.size() > 1 ? f[1] : "";
}

TEST(GhostRaces, ATimeAttackGhostRunsTheRecordedLapTimesExactly) {
    std::string data = MakeWritableDataDir("tarace");
    std::string work = MakeTempDir("tarun");
    const std::string ghost = data + "/GHOST/NORMAL/ISLAND/PEXO.GHO";

    // The autopilot sets the first record: its recording becomes the ghost at once.
    ProcResult rec = RunProgram({KELVAX_SIM_EXE, data, "--track", "1", "--mode", "time-attack", "--autopilot",
                                 "--record", work + "/run.bin"},
                                "", kLong);
    ASSERT_EQ(rec.status, 0) << rec.err;
    EXPECT_NE(rec.out.find("ghost saved ./GHOST/NORMAL/ISLAND/PEXO.GHO\n"), std::string::npos) << rec.out;
    std::vector<std::string> laps = RacerLaps(rec.out, 0);
    ASSERT_EQ(laps.size(), 4u) << rec.out;
    ASSERT_EQ(laps[0], "3") << rec.out;
    bool ok = false;
    std::vector<uint8_t> file = ReadWholeFile(ghost, &ok);
    ASSERT_TRUE(ok);
    int32_t total = 0, best = 0;
    int count = 0;
    ASSERT_EQ(DecodeGhostFile(file.data(), file.size(), &total, &best, &count, nullptr, nullptr, 0), 1);
    EXPECT_EQ(total, std::stoi(laps[1]) + std::stoi(laps[2]) + std::stoi(laps[3]));
    // The whole run fits in a ghost (from 60 ticks before the start to the finish).
    ASSERT_LT(count, GHOST_MAX_WORDS) << "the autopilot's run no longer fits a ghost";

    // Racer 0 stays on the grid: the ghost races alone and runs exactly the recorded laps.
    ProcResult alone = RunProgram({KELVAX_SIM_EXE, data, "--track", "1", "--mode", "time-attack", "--max-ticks", "7000"},
                                  "", kLong);
    ASSERT_EQ(alone.status, 0) << alone.err;
    EXPECT_NE(alone.out.find("ghost loaded ./GHOST/NORMAL/ISLAND/PEXO.GHO words " + std::to_string(count) + "\n"),
              std::string::npos)
        << alone.out;
    EXPECT_EQ(RacerLaps(alone.out, 1), laps) << alone.out;

    // Racer 0 drives the record run again: the two racers tie, and a tie is not a new record.
    ProcResult again = RunProgram({KELVAX_SIM_EXE, data, "--track", "1", "--mode", "time-attack", "--input",
                                   work + "/run.bin"},
                                  "", kLong);
    ASSERT_EQ(again.status, 0) << again.err;
    EXPECT_EQ(RacerLaps(again.out, 0), laps) << again.out;
    EXPECT_EQ(RacerLaps(again.out, 1), laps) << again.out;
    EXPECT_EQ(again.out.find("ghost saved"), std::string::npos) << again.out;
    EXPECT_EQ(ReadWholeFile(ghost), file);

    // The game races the same ghost tick for tick as the headless runner.
    const std::string ticks = "300";
    ProcResult game = RunProgram({KELVAX_EXE, data, "--race", "1", "--mode", "time-attack", "--input",
                                  work + "/run.bin", "--max-ticks", ticks},
                                 "", 120000);
    ASSERT_EQ(game.status, 0) << game.err;
    ProcResult sim = RunProgram({KELVAX_SIM_EXE, data, "--track", "1", "--mode", "time-attack", "--input",
                                 work + "/run.bin", "--max-ticks", ticks},
                                "", kLong);
    ASSERT_EQ(sim.status, 0) << sim.err;
    std::string gameState = HashOf(game.err.substr(game.err.rfind("\nstate ") + 1), "state ");
    EXPECT_EQ(gameState, HashOf(sim.out, "state ")) << game.err << "\n" << sim.out;
    EXPECT_NE(RacerLaps(sim.out, 1)[1], "0") << "the ghost is on the course";
    RemoveTree(work);
    RemoveTree(data);
}

// The record step on a race run from the same words writes the headless runner's ghost file,
// byte for byte; a time attack that does not finish stores nothing.
TEST(GhostRaces, TheRecordStepWritesTheGhostOfTheRunItRecorded) {
    std::string data = MakeWritableDataDir("tagame");
    std::string work = MakeTempDir("tagamerun");
    // A short run that does not finish stores nothing.
    ProcResult cut = RunProgram({KELVAX_EXE, data, "--race", "3", "--mode", "time-attack", "--max-ticks", "100"}, "",
                                120000);
    ASSERT_EQ(cut.status, 0) << cut.err;
    EXPECT_EQ(cut.err.find("New record"), std::string::npos) << cut.err;
    EXPECT_FALSE(FileExists(data + "/GHOST/NORMAL/RUIN/PEXO.GHO"));

    ProcResult rec = RunProgram({KELVAX_SIM_EXE, data, "--track", "3", "--mode", "time-attack", "--autopilot",
                                 "--record", work + "/run.bin"},
                                "", kLong);
    ASSERT_EQ(rec.status, 0) << rec.err;
    bool ok = false;
    std::vector<uint8_t> simGhost = ReadWholeFile(data + "/GHOST/NORMAL/RUIN/PEXO.GHO", &ok);
    ASSERT_TRUE(ok) << rec.out;
    // The frame cap makes a whole race in the game take minutes; the headless race stands in
    // for it, and the game's record step runs on the recording the game made of the same words.
    RemoveTree(data + "/GHOST");
    ASSERT_TRUE(MakeParentDirs((data + "/GHOST/x").c_str()));
    {
        ScopedChdir cd(data);
        StartUpWithoutWindow();
        TimeAttackAssign(TRACK_VESPIN_RUIN, CHAR_PEXO, SUBMODE_NORMAL);
        g_weatherType = WEATHER_CLEAR;
        g_timeOfDay = TOD_DAY;
        EXPECT_EQ(g_numPlayers, 1);   // no ghost yet
        InputWordFile in = {nullptr, 0};
        ASSERT_TRUE(LoadInputWordFile((work + "/run.bin").c_str(), 20000, &in));
        static InputWordFile s_in;
        static long s_tick;
        s_in = in;
        s_tick = 0;
        g_racer0WordHook = [](uint16_t) { return InputFileWord(&s_in, s_tick); };
        RaceSetup();
        RaceStart();
        while (RaceLoopCondition()) {
            if (g_fadeState != FADE_NONE)
                UpdateFade();
            UpdatePerPlayerInput();
            RunRaceTick(g_perPlayerInput, 0);
            s_tick++;
        }
        g_racer0WordHook = nullptr;
        free(in.words);
        EXPECT_EQ(TimeAttackStoreRecord(), 1);
        EXPECT_EQ(g_timeAttackResult, 0);   // no earlier record to beat
        EXPECT_EQ(g_ghostDataExists, 1);
        // A retry races the new ghost.
        TimeAttackLoadGhost();
        EXPECT_EQ(g_numPlayers, 2);
    }
    EXPECT_EQ(ReadWholeFile(data + "/GHOST/NORMAL/RUIN/PEXO.GHO"), simGhost);
    RemoveTree(work);
    RemoveTree(data);
}

TEST(GhostRaces, AReplayLogReRunsToTheRaceItRecorded) {
    std::string data = MakeWritableDataDir("replayrace");
    std::string work = MakeTempDir("replayrun");
    ProcResult race = RunProgram({KELVAX_SIM_EXE, data, "--track", "3", "--autopilot"}, "", kLong);
    ASSERT_EQ(race.status, 0) << race.err;
    std::string finish = HashOf(race.out, "finish ");
    ASSERT_FALSE(finish.empty()) << race.out;
    bool ok = false;
    std::vector<uint8_t> log = ReadWholeFile(data + "/DEMOS/RUIN2.DEM", &ok);
    ASSERT_TRUE(ok) << race.out;
    ASSERT_GT(log.size(), 30u);
    EXPECT_EQ(log[6], 4) << "Ruin is stored as track code 4";
    int n = log[28] | (log[29] << 8);

    ProcResult replay = RunProgram({KELVAX_SIM_EXE, data, "--replay", data + "/DEMOS/RUIN2.DEM"}, "", kLong);
    ASSERT_EQ(replay.status, 0) << replay.err;
    EXPECT_EQ(HashOf(replay.out, "finish "), finish) << replay.out;
    EXPECT_EQ(HashOf(replay.out, "state "), finish) << replay.out;
    EXPECT_NE(replay.out.find(" ticks " + std::to_string(n) + " finished "), std::string::npos) << replay.out;

    // The game plays a log of the first 300 ticks of that race to the headless runner's state.
    std::vector<uint8_t> cut(log.begin(), log.begin() + 30 + 600);
    cut[28] = 300 & 0xFF;
    cut[29] = 300 >> 8;
    ASSERT_TRUE(WriteWholeFile(work + "/cut.dem", cut.data(), cut.size()));
    ProcResult game = RunProgram({KELVAX_EXE, data, "--replay", work + "/cut.dem"}, "", 120000);
    ASSERT_EQ(game.status, 0) << game.err;
    ProcResult sim = RunProgram({KELVAX_SIM_EXE, data, "--replay", work + "/cut.dem"}, "", kLong);
    ASSERT_EQ(sim.status, 0) << sim.err;
    std::string gameLine = LineStarting(game.err, "state ");
    EXPECT_EQ(gameLine, "state " + HashOf(sim.out, "state ") + " ticks 300") << game.err << "\n" << sim.out;
    RemoveTree(work);
    RemoveTree(data);
}

// The nine demos of the data set, recorded again here in the opposite order (so nothing left
// over from one race can shape the next): the same bytes, and each plays back to the state its
// race ended in.
TEST(GhostRaces, GeneratedDemosPlayBackToTheRacesTheyRecorded) {
    const std::string& data = GeneratedDataDir();
    std::vector<std::string> hashes(GEN_DEMO_COUNT);
    {
        ScopedChdir cd(data);
        StartUpWithoutWindow();
        for (int i = GEN_DEMO_COUNT - 1; i >= 0; i--) {
            std::vector<uint8_t> bytes;
            uint64_t hash = 0;
            ASSERT_EQ(Gen_RecordDemo(g_genDemos[i], &bytes, &hash), 1) << g_genDemos[i].path;
            EXPECT_EQ(bytes, ReadWholeFile(g_genDemos[i].path)) << g_genDemos[i].path;
            char buf[17];
            snprintf(buf, sizeof(buf), "%016llx", static_cast<unsigned long long>(hash));
            hashes[static_cast<size_t>(i)] = buf;
        }
    }
    for (int i = 0; i < GEN_DEMO_COUNT; i++) {
        std::string path = data + "/" + (g_genDemos[i].path + 2);
        ProcResult r = RunProgram({KELVAX_SIM_EXE, data, "--replay", path}, "", kLong);
        ASSERT_EQ(r.status, 0) << path << "\n" << r.err;
        EXPECT_EQ(HashOf(r.out, "state "), hashes[static_cast<size_t>(i)]) << path << "\n" << r.out;
        EXPECT_NE(r.out.find(" ticks " + std::to_string(g_genDemos[i].ticks) + " "), std::string::npos) << r.out;
    }
}

// A replay runs the computer racers as its race ran them, whatever the difficulty was (on this
// course the two difficulties give different races), and a race run after another in the same
// program replays in the same program.
TEST(GhostRaces, AReplayKeepsTheDifficultyOfItsRace) {
    std::string data = MakeWritableDataDir("difficulty");
    ScopedChdir cd(data);
    StartUpWithoutWindow();
    for (int difficulty : {DIFF_EASY, DIFF_HARD}) {
        QuickRaceAssign(TRACK_BALMIR_ISLAND, CHAR_OSKA, 0);
        g_weatherType = WEATHER_CLEAR;
        g_timeOfDay = TOD_DAY;
        g_difficultyConfig = difficulty;
        g_racer0WordHook = [](uint16_t) { return AutopilotWord(&g_playerBase[0]); };
        AutopilotReset();
        RaceSetup();
        RaceStart();
        uint64_t finish = 0;
        while (RaceLoopCondition() && !finish) {
            if (g_fadeState != FADE_NONE)
                UpdateFade();
            UpdatePerPlayerInput();
            RunRaceTick(g_perPlayerInput, 0);
            if (g_raceFinished)
                finish = RaceStateHash();
        }
        g_racer0WordHook = nullptr;
        ASSERT_NE(finish, 0u) << difficulty;

        g_difficultyConfig = DIFF_NORMAL;
        ASSERT_EQ(ReplaySetup(ReplayLogPath(TRACK_BALMIR_ISLAND), 0), 1);
        EXPECT_EQ(g_difficultyConfig, difficulty);
        RaceSetup();
        RaceStart();
        while (!ReplayPlaybackOver()) {
            UpdatePerPlayerInput();
            RunRaceTick(g_perPlayerInput, 0);
        }
        EXPECT_EQ(RaceStateHash(), finish) << "difficulty " << difficulty;
        ReplayFinish();
        EXPECT_EQ(g_difficultyConfig, DIFF_NORMAL);
    }
}

TEST(GhostRaces, CommandLinesThatCannotWork) {
    std::string work = MakeTempDir("ghostargs");
    std::vector<uint8_t> junk(40, 0xFF);
    ASSERT_TRUE(WriteWholeFile(work + "/junk.dem", junk.data(), junk.size()));
    // The game saves its settings when it leaves, so it runs on a copy of its own.
    const std::string data = MakeWritableDataDir("ghostargsdata");
    struct Case { std::vector<std::string> argv; int status; const char* message; } cases[] = {
        {{KELVAX_SIM_EXE, data, "--replay", work + "/junk.dem", "--track", "1"}, 2, "--replay takes its race from"},
        {{KELVAX_SIM_EXE, data, "--track", "1", "--input", work + "/junk.dem", "--autopilot"}, 2, "give one"},
        {{KELVAX_SIM_EXE, data, "--track", "1", "--record", work + "/r.bin"}, 2, "--record writes racer 0's words"},
        {{KELVAX_SIM_EXE, data, "--track", "1", "--mode", "tag"}, 2, "--mode takes grand-prix"},
        {{KELVAX_SIM_EXE, data, "--replay", work + "/junk.dem"}, 1, "cannot be played"},
        {{KELVAX_SIM_EXE, data, "--replay", work + "/absent.dem"}, 1, "cannot be played"},
        {{KELVAX_EXE, data, "--race", "1", "--mode", "tag"}, 2, "--mode takes grand-prix"},
        {{KELVAX_EXE, data, "--replay", work + "/junk.dem"}, 1, "Cannot play"},
    };
    for (const Case& c : cases) {
        ProcResult r = RunProgram(c.argv, "", 60000);
        EXPECT_EQ(r.status, c.status) << c.message << "\n" << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    }
    ProcResult help = RunProgram({KELVAX_SIM_EXE, "--help"});
    for (const char* opt : {"--autopilot", "--record FILE", "--replay FILE", "--mode MODE"})
        EXPECT_NE(help.out.find(opt), std::string::npos) << opt;
    help = RunProgram({KELVAX_EXE, "--help"});
    for (const char* opt : {"--mode MODE", "--replay FILE", "time-attack"})
        EXPECT_NE(help.out.find(opt), std::string::npos) << opt;
    RemoveTree(work);
    RemoveTree(data);
}

}  // namespace
