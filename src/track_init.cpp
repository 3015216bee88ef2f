// Level initialisation per track.
#include "track_init.h"

#include "input/input_words.h"
#include "kelvax_globals.h"
#include "pause_menu.h"

int g_emeraldSineOffX = 123;
int g_emeraldSineOffY = 700;
int g_emeraldSineOffZ = 2011;

// Only the race-state reset the race loop depends on exists so far; the level loading
// steps come with the track initialisers.
void InitLevel() {
    g_isPaused = 0;
    g_raceResult = RACE_RESULT_NONE;
    g_exitRaceFlag = 0;
    g_pauseLatch = 0;
    g_raceFinished = 0;
    g_postRaceCameraMode = 0;
    ResetInputRecording();
    ResetPauseMenuState();
}
