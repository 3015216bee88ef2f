// Time attacks against the ghost and replays of recorded races, around the race itself.
#include "shell/ghost_flow.h"

#include <climits>
#include <cstdlib>
#include <cstring>

#include "core/kelvax_globals.h"
#include "core/player_struct.h"
#include "input/input_words.h"
#include "persist/ghost.h"
#include "persist/save.h"
#include "race/race_timing.h"
#include "race/race_update.h"
#include "shell/quick_race.h"

int g_timeAttackResult = 0;

// The race fields set after QuickRaceAssign take precedence over anything it set for type,
// sub-mode and counts, so that call must come first.
void TimeAttackAssign(int track, int character, int subMode) {
    QuickRaceAssign(track, character, 0);
    g_raceType = RACE_TIMEATTACK;
    g_raceSubMode = subMode;
    g_numPlayers = 1;
    g_numHumans = 1;
    g_numViewports = 1;
    TimeAttackLoadGhost();
}

void TimeAttackLoadGhost() {
    // Cleared first, so a ghost loaded for an earlier race cannot add a second racer to this one.
    g_ghostDataExists = 0;
    // Only sub-modes at or below SUBMODE_REVERSE load a ghost.
    if (g_ghostToggle == 1 && g_raceType == RACE_TIMEATTACK && g_raceSubMode <= SUBMODE_REVERSE) {
        LoadGhostData();
        if (g_ghostDataExists)
            g_numPlayers = 2;
    }
    // Set whether or not a ghost loaded; TimeAttackStoreRecord compares it with racer 0's
    // character before it reports a beaten or unbeaten record.
    g_ghostCharId = g_playerBase[0].charId;
    g_netSessionActive = 0;
}

static int32_t LapValue(int32_t lap) {
    // Only the low 24 bits of a stored lap time take part in the totals and the best-lap check.
    return lap & 0xFFFFFF;
}

int TimeAttackStoreRecord() {
    // Written before any check, so the recording gets its end mark even when no record is kept.
    WriteRecordingEndMark();
    g_timeAttackResult = 0;
    const Player* p = &g_playerBase[0];
    if (g_ghostToggle != 1 || g_raceType != RACE_TIMEATTACK || g_raceSubMode > SUBMODE_REVERSE ||
        p->lapsCompleted < RACE_LAP_COUNT)
        return 0;
    int idx = TimeAttackRecordIndex(g_raceSubMode, g_trackId, p->charId);
    if (idx < 0)
        return 0;
    int32_t laps[3] = {LapValue(p->lap1Time), LapValue(p->lap2Time), LapValue(p->lap3Time)};
    int32_t total = laps[0] + laps[1] + laps[2];
    int store = 1;
    if (g_taRecordFlags[idx] == 1) {
        // Only a strictly smaller total counts: with a best total of 5400, a total of 5400 gives
        // store 0 and the old record stays.
        store = total < g_taBestTotalTime[idx];
        if (g_ghostCharId == p->charId)
            g_timeAttackResult = store ? 2 : 1;
    }
    if (!store)
        return 0;
    // Without an earlier record the lap entry holds nothing of this track yet.
    int32_t best = g_taRecordFlags[idx] == 1 ? g_taBestLapTime[idx] : INT32_MAX;
    // The best lap is the minimum of the old best and the three new laps: laps 1800, 1750 and 1790
    // against an old best of 1760 give 1750.
    for (int32_t lap : laps)
        if (lap < best)
            best = lap;
    g_taBestTotalTime[idx] = total;
    g_taBestLapTime[idx] = best;
    // The word count is clamped to 0..GHOST_MAX_WORDS; a negative write index becomes 0.
    int n = g_ghostWriteIndex < 0 ? 0 : g_ghostWriteIndex;
    if (n > GHOST_MAX_WORDS)
        n = GHOST_MAX_WORDS;
    memcpy(g_taGhostBuffer, g_taGhostSource, sizeof(g_taGhostBuffer));
    g_ghostTotalFrames = n;
    g_ghostDataExists = 1;
    g_taRecordFlags[idx] = 1;
    // The record and the ghost are already in memory, so a failed save returns 2 without undoing
    // them.
    return SaveGhostData() ? 1 : 2;
}

int IsTitleDemoFile(const char* path) {
    // Both sides go through realpath, so two spellings of the same file compare equal; a null or
    // unresolvable path is never a demo, and each realpath result is freed.
    char* want = path ? realpath(path, nullptr) : nullptr;
    if (!want)
        return 0;
    int found = 0;
    for (int i = 0; i < DEMO_FILE_COUNT && !found; i++) {
        char* demo = realpath(g_demoFilePaths[i], nullptr);
        // A demo path that does not resolve is no match; the loop stops at the first match.
        found = demo && strcmp(demo, want) == 0;
        free(demo);
    }
    free(want);
    return found;
}

int ReplaySetup(const char* path, int titleDemo) {
    // A log that fails to load leaves the demo mode and network state as they were.
    if (!LoadReplayLog(path))
        return 0;
    g_demoMode = titleDemo ? DEMO_TITLE : DEMO_REPLAY;
    g_computerDrivesRacer0 = 0;
    g_isNetworkGame = 0;
    g_netSessionActive = 0;
    return 1;
}

void ReplayFinish() {
    g_demoMode = DEMO_NONE;
    g_difficultyConfig = g_gpDifficultyLevel;
    g_numHumans = 1;
    g_numViewports = 1;
}

int ReplayPlaybackOver() {
    // True only during a playback, once the read index has reached the recording's frame count.
    return g_demoMode != DEMO_NONE && g_ghostReadIndex >= g_ghostMaxFrames;
}
