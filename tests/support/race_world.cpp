// The race world a test starts from.
#include "race_world.h"

#include <cstring>

#include "anim/animation.h"
#include "anim/animation_player.h"
#include "core/collect_effect.h"
#include "core/kelvax_globals.h"
#include "core/player_struct.h"
#include "core/util.h"
#include "input/input.h"
#include "input/input_words.h"
#include "level/track_init.h"
#include "net/network.h"
#include "persist/ghost.h"
#include "race/race_timing.h"
#include "render/camera.h"
#include "shell/game_loop.h"
#include "shell/quick_race.h"

// The race choices are set before ResetAllRaceState. The steps after it overwrite what that call
// leaves different from a process start.
void FreshRaceWorld() {
    g_raceType = RACE_GP;
    g_raceSubMode = SUBMODE_NORMAL;
    g_trackId = TRACK_BALMIR_ISLAND;
    g_numPlayers = 5;
    g_numViewports = 1;
    g_numHumans = 1;
    g_demoMode = DEMO_NONE;
    g_difficultyConfig = DIFF_NORMAL;
    g_weatherType = WEATHER_CLEAR;
    g_weatherConfig = WC_RANDOM;
    g_mirrorMode = 0;
    g_isMultiRace = 0;
    g_ghostDataExists = 0;
    g_ghostTotalFrames = 0;
    g_isNetworkGame = 0;
    g_netSessionActive = 0;
    g_netGameStarted = 0;
    g_netReadyFlag = 0;
    g_localPlayerIndex = 0;

    InitRandomTables();
    ResetAllRaceState();
    for (int& n : g_flyoverNearest)
        n = -1;
    g_raceOrder[9] = 0;
    g_raceResult = RACE_RESULT_NONE;
    g_exitRaceFlag = 0;
    memset(g_checkpointB, 0, sizeof(g_checkpointB));
    memset(g_sharedStateBlock, 0, sizeof(g_sharedStateBlock));

    // Zero rather than ResetPlayerRecord: the -1 marks are the slot set-up's to give, and
    // tests check that it gives them.
    memset(g_playerBase, 0, sizeof(Player) * PLAYER_RECORDS);
    for (const int16_t*& stream : g_animDataPtrs)
        stream = nullptr;

    memset(g_collectEffectBuf, 0, sizeof(g_collectEffectBuf));
    memset(g_bounceStateArray, 0, sizeof(g_bounceStateArray));
    memset(g_footShadowCtrl, 0, sizeof(g_footShadowCtrl));

    // Input words and held keys are cleared after the two init calls, so they end at 0 whatever
    // those calls leave.
    InitKelvax_A();
    InitJoystickConfig();
    memset(g_diKeyboardState, 0, sizeof(g_diKeyboardState));
    g_inputBits = 0;
    g_p1ButtonState = 0;
    g_p2ButtonState = 0;
    memset(g_joySlotState, 0, sizeof(g_joySlotState));
    // All four controller pointers are null, so no racer has a controller.
    g_p1JoystickPtr = g_p2JoystickPtr = g_p3JoystickPtr = g_p4JoystickPtr = nullptr;
}

// The random tables and stream go back to their start before the race is assigned. The same track
// then gives the same race each time. RaceSetup must come before RaceStart.
void StartQuickGrandPrix(int track) {
    InitRandomTables();
    ResetRandomStream();
    QuickRaceAssign(track, 0, 1);
    RaceSetup();
    RaceStart();
}
