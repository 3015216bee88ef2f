// The player's recordings: writing and reading a ghost file and a replay log (crash-safe
// writes, so the disk's flush is part of the time), reading the ghost files at start-up, and a
// whole grand prix race run headless from racer 0's input words against the same race played
// back from its replay log.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "ai/autopilot.h"
#include "core/kelvax_globals.h"
#include "core/player_struct.h"
#include "input/input_words.h"
#include "persist/ghost.h"
#include "render/fade_overlay.h"
#include "shell/game_loop.h"
#include "shell/ghost_flow.h"
#include "shell/init.h"
#include "shell/quick_race.h"
#include "bench_data.h"

// Racer 0's words of one autopilot race on Island, and that race's replay log in ./DEMOS.
static std::vector<uint16_t> s_words;

static long s_tick;
static uint16_t TickWord(uint16_t) {
    return static_cast<size_t>(s_tick) < s_words.size() ? s_words[static_cast<size_t>(s_tick)] : 0;
}
static uint16_t AutopilotRacer0(uint16_t) {
    uint16_t w = AutopilotWord(&g_playerBase[0]);
    s_words.push_back(w);
    return w;
}

// Runs a grand prix on Island to the tick that decides it; racer 0's words from the hook.
static long RunDecidedRace(uint16_t (*word)(uint16_t)) {
    QuickRaceAssign(TRACK_BALMIR_ISLAND, CHAR_PEXO, 0);
    g_weatherType = WEATHER_CLEAR;
    g_timeOfDay = TOD_DAY;
    g_racer0WordHook = word;
    AutopilotReset();
    RaceSetup();
    RaceStart();
    for (s_tick = 0; !g_raceFinished && s_tick < 20000; s_tick++) {
        UpdatePerPlayerInput();
        RunRaceTick(g_perPlayerInput, 0);
    }
    g_racer0WordHook = nullptr;
    return s_tick;
}

static bool Prepare() {
    static int state = 0;
    if (state)
        return state > 0;
    state = -1;
    if (!EnterGeneratedDataSet())
        return false;
    StartUpWithoutWindow();
    RunDecidedRace(AutopilotRacer0);   // writes ./DEMOS/ISLAND2.DEM as the race is decided
    state = g_raceFinished ? 1 : -1;
    return state > 0;
}

static void BM_WriteGhost(benchmark::State& state) {
    if (!Prepare())
        return state.SkipWithError("no data set");
    g_raceSubMode = SUBMODE_NORMAL;
    g_trackId = TRACK_BALMIR_ISLAND;
    g_playerBase[0].lap1Time = g_playerBase[0].lap2Time = g_playerBase[0].lap3Time = 3000;
    g_ghostTotalFrames = GHOST_MAX_WORDS;
    for (auto _ : state)
        benchmark::DoNotOptimize(SaveGhostData());
}
BENCHMARK(BM_WriteGhost)->Unit(benchmark::kMicrosecond);

static void BM_LoadGhost(benchmark::State& state) {
    if (!Prepare())
        return state.SkipWithError("no data set");
    g_raceSubMode = SUBMODE_NORMAL;
    g_trackId = TRACK_BALMIR_ISLAND;
    g_ghostTotalFrames = GHOST_MAX_WORDS;
    SaveGhostData();
    for (auto _ : state)
        benchmark::DoNotOptimize(LoadGhostData());
}
BENCHMARK(BM_LoadGhost)->Unit(benchmark::kMicrosecond);

// Start-up with all 100 ghost files present.
static void BM_LoadAllGhostTimes(benchmark::State& state) {
    if (!Prepare())
        return state.SkipWithError("no data set");
    g_ghostTotalFrames = GHOST_MAX_WORDS;
    for (int s = SUBMODE_NORMAL; s <= SUBMODE_REVERSE; s++)
        for (int t = TRACK_BALMIR_ISLAND; t <= TRACK_GLIMAR_EMERALD; t++)
            for (int c = 0; c < CHAR_COUNT; c++) {
                g_raceSubMode = s;
                g_trackId = t;
                g_playerBase[0].charId = static_cast<int16_t>(c);
                SaveGhostData();
            }
    g_playerBase[0].charId = CHAR_PEXO;
    for (auto _ : state)
        LoadAllGhostTimes();
}
BENCHMARK(BM_LoadAllGhostTimes)->Unit(benchmark::kMicrosecond);

// The replay log of a whole race (one channel, one word per tick).
static void BM_WriteReplayLog(benchmark::State& state) {
    if (!Prepare())
        return state.SkipWithError("no data set");
    g_trackId = TRACK_BALMIR_ISLAND;
    g_numViewports = 1;
    g_ghostMaxFrames = RECORD_BUFFER_WORDS;
    g_ghostWriteIndex = static_cast<int>(s_words.size());
    for (auto _ : state)
        benchmark::DoNotOptimize(SaveReplayLog());
    state.counters["words"] = g_ghostWriteIndex;
    // Leave the race's own log in place for the replays below.
    RunDecidedRace(TickWord);
}
BENCHMARK(BM_WriteReplayLog)->Unit(benchmark::kMicrosecond);

static void BM_LoadReplayLog(benchmark::State& state) {
    if (!Prepare())
        return state.SkipWithError("no data set");
    for (auto _ : state)
        benchmark::DoNotOptimize(LoadReplayLog("./DEMOS/ISLAND2.DEM"));
}
BENCHMARK(BM_LoadReplayLog)->Unit(benchmark::kMicrosecond);

// A whole race headless, racer 0 driven by its recorded words, to the tick that decides it.
static void BM_HeadlessRace(benchmark::State& state) {
    if (!Prepare())
        return state.SkipWithError("no data set");
    long ticks = 0;
    for (auto _ : state)
        ticks = RunDecidedRace(TickWord);
    state.counters["ticks"] = static_cast<double>(ticks);
}
BENCHMARK(BM_HeadlessRace)->Unit(benchmark::kMillisecond);

// The same race played back from its replay log, to the end of the recording.
static void BM_HeadlessReplay(benchmark::State& state) {
    if (!Prepare())
        return state.SkipWithError("no data set");
    long ticks = 0;
    for (auto _ : state) {
        ReplaySetup("./DEMOS/ISLAND2.DEM", 0);
        RaceSetup();
        RaceStart();
        for (ticks = 0; !ReplayPlaybackOver(); ticks++) {
            UpdatePerPlayerInput();
            RunRaceTick(g_perPlayerInput, 0);
        }
        ReplayFinish();
    }
    state.counters["ticks"] = static_cast<double>(ticks);
}
BENCHMARK(BM_HeadlessReplay)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
