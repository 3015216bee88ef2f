// Level initialisation per track.
#include "track_init.h"

#include "fade_overlay.h"
#include "input/input_words.h"
#include "kelvax_globals.h"
#include "pause_menu.h"
#include "player_struct.h"
#include "race_setup.h"
#include "race_timing.h"
#include "save.h"

int g_emeraldSineOffX = 123;
int g_emeraldSineOffY = 700;
int g_emeraldSineOffZ = 2011;
int g_playerFinishFlag[4];

// The race-state reset, the racers' set-up and the best-lap records; the level loading
// steps come with the track initialisers.
// Best lap of each character for this track and mode, from the progress block; other
// modes keep the values of the race before.
static void LoadBestLapRecords() {
    int t = g_trackId;
    if (t < TRACK_BALMIR_ISLAND || t > TRACK_GLIMAR_EMERALD)
        return;
    int base;
    if (g_raceSubMode == SUBMODE_NORMAL &&
        (g_raceType == RACE_GP || g_raceType == RACE_MULTIPLAYER || g_raceType == RACE_CHAMPIONSHIP))
        base = 147;
    else if (g_raceType == RACE_TIMEATTACK && g_raceSubMode == SUBMODE_NORMAL)
        base = 157;
    else if (g_raceType == RACE_TIMEATTACK && g_raceSubMode == SUBMODE_REVERSE)
        base = 167;
    else
        return;
    for (int k = 0; k < CHAR_COUNT; k++) {
        int word = base + t + 41 * k;
        if (word < SAVE_BLOCK_WORDS)
            g_checkpointB[k] = g_saveBlock[word];
    }
}

void InitLevel() {
    g_isPaused = 0;
    g_raceResult = RACE_RESULT_NONE;
    g_exitRaceFlag = 0;
    g_pauseLatch = 0;
    g_raceFinished = 0;
    g_postRaceCameraMode = 0;
    ResetInputRecording();
    ResetPauseMenuState();

    InitPlayerSpawns();
    for (int i = 0; i < PLAYER_RACE_SLOTS; i++)
        InitPlayerSlot(&g_playerBase[i], g_playerBase[i].charId);
    if (g_ghostToggle == 1 && g_raceType == RACE_TIMEATTACK && g_raceSubMode <= SUBMODE_REVERSE &&
        g_ghostDataExists) {
        int ghostChar = (g_ghostCharId >= 0 && g_ghostCharId < CHAR_COUNT) ? g_ghostCharId : CHAR_PEXO;
        g_playerBase[1].charId = static_cast<int16_t>(ghostChar);
        g_playerBase[1].displayCharId = static_cast<int16_t>(ghostChar);
    }
    InitPlayersForLevel();
    g_introCountdown = g_demoMode != DEMO_NONE ? 80 : 210;
    InitRaceState();
    LoadBestLapRecords();
}

void InitRaceState() {
    g_introTimer = 0;
    g_raceFinished = 0;
    g_fadeLevel = FADE_LEVEL_BLACK;
    g_fadeState = FADE_IN;
    g_fadeSpeed = 4;
    for (int i = 0; i < 4; i++)
        g_playerFinishFlag[i] = 0;
    g_postRaceCameraMode = 0;
    switch (g_raceType) {
    case RACE_GP:
        g_raceOrder[0] = 2;
        break;
    case RACE_MULTIPLAYER:
        g_raceOrder[0] = 3;
        break;
    case RACE_TIMEATTACK:
        g_raceOrder[0] = g_raceSubMode == SUBMODE_TAG ? 5 : 4;
        break;
    case RACE_SPECIAL:
        g_raceOrder[0] = 1;
        break;
    default:
        break;   // the one-on-one race keeps the kind of the introduction before it
    }
}
