// The outer loop of screens and races. Until the front end exists it shows a black
// window that stays responsive until it is closed.
#include "shell/main_flow.h"

#include <SDL_opengl.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "shell/game_loop.h"
#include "shell/init.h"
#include "core/kelvax_globals.h"
#include "platform/platform.h"
#include "core/player_struct.h"
#include "input/input_words.h"
#include "shell/quick_race.h"
#include "race/race_records.h"
#include "race/race_timing.h"
#include "sound/music_sdl.h"

// A quick race's input words: racer 0's words written to, or read from, a file of
// little-endian 16-bit words, one per tick.
static FILE* s_recordFile = nullptr;
static InputWordFile s_input;
static long s_quickTicks = 0;

// At most an hour of race ticks is read.
#define QUICK_RACE_INPUT_CAP (30L * 60 * 60)

static void QuickRaceInput(uint16_t* words) {
    if (s_input.words)
        words[0] = InputFileWord(&s_input, s_quickTicks);
    if (s_recordFile) {
        unsigned char b[2] = {static_cast<unsigned char>(words[0] & 0xFF), static_cast<unsigned char>(words[0] >> 8)};
        fwrite(b, 1, 2, s_recordFile);
        // Kept on disk as it goes: a race cut short by closing the window still has its words.
        fflush(s_recordFile);
    }
    s_quickTicks++;
}

uint64_t RaceStateHash() {
    uint64_t h = 0xcbf29ce484222325ull;
    if (!g_playerBase)
        return h;
    const unsigned char* p = reinterpret_cast<const unsigned char*>(g_playerBase);
    for (size_t i = 0; i < sizeof(Player) * PLAYER_RACE_SLOTS; i++) {
        h ^= p[i];
        h *= 0x100000001b3ull;
    }
    return h;
}

// A grand prix race on one track with racer 0 at the keyboard, the other four computer-driven.
static int RunQuickRace(int track) {
    if (CmdInputPath() && !LoadInputWordFile(CmdInputPath(), QUICK_RACE_INPUT_CAP, &s_input)) {
        fprintf(stderr, "Cannot read input words from %s\n", CmdInputPath());
        free(s_input.words);
        s_input.words = nullptr;
        return 1;
    }
    if (CmdRecordPath()) {
        s_recordFile = fopen(CmdRecordPath(), "wb");
        if (!s_recordFile) {
            fprintf(stderr, "Cannot write input words to %s\n", CmdRecordPath());
            free(s_input.words);
            s_input.words = nullptr;
            return 1;
        }
    }
    QuickRaceAssign(track, CmdCharacter(), 0);
    g_raceTickLimit = CmdMaxTicks();

    g_raceInputHook = QuickRaceInput;
    RunRace(RACE_ENTRY_SETUP);
    g_raceInputHook = nullptr;
    CalculateChampionshipPoints();

    g_raceTickLimit = 0;
    int finished = QuickRaceFinishedRacers();
    fprintf(stderr, "state %016llx ticks %ld finished %d\n", static_cast<unsigned long long>(RaceStateHash()),
            s_quickTicks, finished);
    int ok = 1;
    if (s_recordFile && fclose(s_recordFile) != 0) {
        fprintf(stderr, "Writing %s failed\n", CmdRecordPath());
        ok = 0;
    }
    s_recordFile = nullptr;
    free(s_input.words);
    s_input.words = nullptr;
    return ok ? 0 : 1;
}

static void WaitFrame(unsigned frameStart) {
    for (;;) {
        unsigned elapsed = platform_get_time_ms() - frameStart;
        if (elapsed >= 33)
            return;
        unsigned left = 33 - elapsed;
        platform_sleep_ms(left < 5 ? static_cast<int>(left) : 5);
        platform_pump_events();
    }
}

int RunMainFlow() {
    InitCD();
    if (CmdRaceTrack() > 0)
        return RunQuickRace(CmdRaceTrack());
    for (;;) {
        unsigned frameStart = platform_get_time_ms();
        platform_pump_events();
        glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        platform_gl_swap();
        WaitFrame(frameStart);
    }
}

int g_savedDemoMode = 0;
