// The outer loop of screens and races. Until the front end exists it shows a black
// window that stays responsive until it is closed.
#include "shell/main_flow.h"


#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "shell/game_loop.h"
#include "shell/ghost_flow.h"
#include "persist/ghost.h"
#include "shell/init.h"
#include "core/kelvax_globals.h"
#include "platform/platform.h"
#include "core/player_struct.h"
#include "input/input_words.h"
#include "shell/quick_race.h"
#include "race/race_records.h"
#include "race/race_timing.h"
#include "render/fade_overlay.h"
#include "sound/music_sdl.h"
#include "render/gl/r_gl_backend.h"

// A quick race's input words: racer 0's words written to, or read from, a file of
// little-endian 16-bit words, one per tick.
static FILE* s_recordFile = nullptr;
static InputWordFile s_input;
static long s_quickTicks = 0;

// At most an hour of race ticks is read.
#define QUICK_RACE_INPUT_CAP (30L * 60 * 60)

// Racer 0's word of this tick from the input file, in place of the keys.
static uint16_t QuickRaceFileWord(uint16_t) {
    return InputFileWord(&s_input, s_quickTicks);
}

static void QuickRaceInput(uint16_t* words) {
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

// After a quick time attack: a record becomes the new ghost, written at once.
static void QuickTimeAttackRecord() {
    int stored = TimeAttackStoreRecord();
    char ghost[256];
    BuildGhostPath(ghost, sizeof(ghost), GHOST_BASE_DIR, g_playerBase[0].charId);
    if (stored == 1)
        fprintf(stderr, "New record: ghost saved to %s\n", ghost);
    else if (stored == 2)
        fprintf(stderr, "New record, but its ghost could not be saved to %s\n", ghost);
}

// A race on one track with racer 0 at the keyboard: a grand prix with the other four
// computer-driven, or a time attack against the ghost.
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
    if (CmdRaceType() == RACE_TIMEATTACK)
        TimeAttackAssign(track, CmdCharacter(), CmdSubMode());
    else
        QuickRaceAssign(track, CmdCharacter(), 0);
    g_raceTickLimit = CmdMaxTicks();

    g_raceInputHook = QuickRaceInput;
    g_racer0WordHook = s_input.words ? QuickRaceFileWord : nullptr;
    int exit = RunRace(RACE_ENTRY_SETUP);
    g_raceInputHook = nullptr;
    g_racer0WordHook = nullptr;
    CalculateChampionshipPoints();
    if (g_raceType == RACE_TIMEATTACK && exit == RACE_EXIT_FINISHED)
        QuickTimeAttackRecord();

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

// The state when a replay's recording has been played: the hook sees the state a tick ends
// in before the next tick starts.
static int s_replayOverBefore = 0;
static int s_replayCaught = 0;
static uint64_t s_replayHash = 0;

static void ReplayTick(uint16_t*) {
    if (s_replayOverBefore && !s_replayCaught) {
        s_replayCaught = 1;
        s_replayHash = RaceStateHash();
    }
    // Left as a title demo is left when its recording ends (once no other fade runs).
    if (s_replayCaught && g_raceResult != RACE_RESULT_ENDED && g_fadeState == FADE_NONE && !g_raceFinished) {
        g_raceResult = RACE_RESULT_ENDED;
        StartFadeOut(12);
    }
    if (!s_replayCaught)
        s_quickTicks++;
    s_replayOverBefore = ReplayPlaybackOver();
}

// Plays a replay log or demo file in the window and leaves when it ends.
static int RunReplay(const char* path) {
    if (!ReplaySetup(path, IsTitleDemoFile(path))) {
        fprintf(stderr, "Cannot play %s\n", path);
        return 1;
    }
    g_raceInputHook = ReplayTick;
    RunRace(RACE_ENTRY_SETUP);
    g_raceInputHook = nullptr;
    if (!s_replayCaught)
        s_replayHash = RaceStateHash();
    ReplayFinish();
    fprintf(stderr, "state %016llx ticks %ld\n", static_cast<unsigned long long>(s_replayHash), s_quickTicks);
    return 0;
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
    if (CmdReplayPath())
        return RunReplay(CmdReplayPath());
    if (CmdRaceTrack() > 0)
        return RunQuickRace(CmdRaceTrack());
    for (;;) {
        unsigned frameStart = platform_get_time_ms();
        platform_pump_events();
        R_ClearScreen();
        platform_gl_swap();
        WaitFrame(frameStart);
    }
}

int g_savedDemoMode = 0;
