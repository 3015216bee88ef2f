// Cost of the player's files: loading and writing the settings file, a save slot and the key
// map, each write crash-safe (temporary file, fsync, rename). Run in a scratch directory
// under the system's temporary directory, so the figures are those of that file system.
#include <benchmark/benchmark.h>

#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "core/kelvax_globals.h"
#include "input/input.h"
#include "persist/save.h"

// Empty until the first EnterScratchDir call succeeds, which makes that function run its body once
// for the whole process.
static std::string s_dir;

// Registered with atexit; files go first because rmdir removes only empty directories, and
// anything else left inside keeps the directory.
static void RemoveScratchDir() {
    for (const char* f : {"KELVAX.INF", "SAVE/R01.SAV", "KEYS.BIN"})
        unlink((s_dir + "/" + f).c_str());
    rmdir((s_dir + "/SAVE").c_str());
    rmdir(s_dir.c_str());
}

static void EnterScratchDir() {
    if (!s_dir.empty())
        return;
    // mkdtemp rewrites the XXXXXX in place, so the template must be a writable array.
    char tmpl[] = "/tmp/kelvax-bench-persist-XXXXXX";
    // Without the directory no benchmark can run, so the process exits.
    if (!mkdtemp(tmpl) || chdir(tmpl) != 0) {
        perror("scratch directory");
        exit(1);
    }
    s_dir = tmpl;
    atexit(RemoveScratchDir);
    // Globals are set up once, after entering the directory and before any benchmark reads or
    // writes a file.
    g_raceSpeedMult = 30;
    InitInputMappings();
    InitDefaultTimeTables();
    InitKelvax_A();
}

static void BM_SettingsWrite(benchmark::State& state) {
    EnterScratchDir();
    for (auto _ : state)
        benchmark::DoNotOptimize(SaveGameSettings());
}
BENCHMARK(BM_SettingsWrite)->Unit(benchmark::kMicrosecond);

static void BM_SettingsLoad(benchmark::State& state) {
    EnterScratchDir();
    // Written once before timing, so each load reads an existing file.
    SaveGameSettings();
    for (auto _ : state)
        benchmark::DoNotOptimize(LoadGameSettings());
}
BENCHMARK(BM_SettingsLoad)->Unit(benchmark::kMicrosecond);

static void BM_SaveSlotWrite(benchmark::State& state) {
    EnterScratchDir();
    for (auto _ : state)
        benchmark::DoNotOptimize(WriteSaveSlot(0, g_saveBlock));
}
BENCHMARK(BM_SaveSlotWrite)->Unit(benchmark::kMicrosecond);

static void BM_SaveSlotLoad(benchmark::State& state) {
    EnterScratchDir();
    // Slot 0 is written first; each timed read fills the local block of SAVE_BLOCK_WORDS words.
    WriteSaveSlot(0, g_saveBlock);
    int32_t block[SAVE_BLOCK_WORDS];
    for (auto _ : state)
        benchmark::DoNotOptimize(ReadSaveSlot(0, block));
}
BENCHMARK(BM_SaveSlotLoad)->Unit(benchmark::kMicrosecond);

static void BM_KeyMapWrite(benchmark::State& state) {
    EnterScratchDir();
    for (auto _ : state)
        benchmark::DoNotOptimize(SaveKeyMappings());
}
BENCHMARK(BM_KeyMapWrite)->Unit(benchmark::kMicrosecond);

static void BM_KeyMapLoad(benchmark::State& state) {
    EnterScratchDir();
    // As for the settings, the file exists before the timed loads.
    SaveKeyMappings();
    for (auto _ : state)
        LoadKeyMappings();
}
BENCHMARK(BM_KeyMapLoad)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
