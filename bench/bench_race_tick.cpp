// One race tick of five computer-driven racers, simulation only (no window, no drawing), on
// each generated track: computer driving, physics, terrain and walls, laps and positions.
// The data set is generated into a temporary directory first; the race is started as the
// game's quick race starts it and run 1,500 ticks in, so the racers are spread over the course.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>

#include "shell/game_loop.h"
#include "shell/init.h"
#include "core/kelvax_globals.h"
#include "shell/quick_race.h"
#include "core/util.h"
#include "bench_data.h"

static bool EnterDataSet() {
    static int state = 0;
    if (state)
        return state > 0;
    state = -1;
    if (!EnterGeneratedDataSet())
        return false;
    StartUpWithoutWindow();
    state = 1;
    return true;
}

static void StartRace(int track) {
    InitRandomTables();
    ResetRandomStream();
    QuickRaceAssign(track, 0, 1);
    RaceSetup();
    RaceStart();
    uint16_t words[4] = {0, 0, 0, 0};
    for (int t = 0; t < 1500; t++)
        RunRaceTick(words, 0);
}

static void BM_RaceTick(benchmark::State& state) {
    if (!EnterDataSet()) {
        state.SkipWithError("could not generate the data set");
        return;
    }
    int track = static_cast<int>(state.range(0));
    StartRace(track);
    uint16_t words[4] = {0, 0, 0, 0};
    for (auto _ : state) {
        if (QuickRaceFinishedRacers() == 5) {
            state.PauseTiming();
            StartRace(track);
            state.ResumeTiming();
        }
        RunRaceTick(words, 0);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_RaceTick)->DenseRange(1, 5)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
