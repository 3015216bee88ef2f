// The front-end screens as the main flow calls them. Each runs its own loop and returns a
// result code: -1 end the program, 0 back, 12345 back to the attract cycle, 99999 quit,
// other values per screen.
#pragma once

#include <cstdint>

#include "core/kelvax_types.h"
#include "ui/screens.h"

// Codes of the options screen besides the shared ones (SCREEN_RESULT_*).
#define SCREEN_RESULT_LOAD_SAVE 10000
#define SCREEN_RESULT_TIME_RANKING 10001

// Menu scene and pages: InitTitleScreen and InitOptionStuff (shell/frontend_scene.h).
// Prepares the renderer for a front-end screen: mirror off, one empty frame, menu fog, the
// screen camera, no demo, no tint, the post-race camera flag set.
void ResetInputState();

// Network lobby: 0 back to the menu, else a network race of g_netPlayerCount racers. Until
// the lobby is built it shows g_networkLaterLines in the glyph font and any key returns 0.
int NetworkScreen();
extern const char* const g_networkLaterLines[2];
// The lobby again after a network race's results.
int NetworkScreenReentry();


// Options pages; 10000 opens load/save, 10001 the time ranking.
int OptionsMenuScreen();
// 1 after a save, load or reset; 0 back.
int LoadSaveScreen();
int TimeRankingScreen();
// Results of the race just run by screen type (0 grand prix, 1 multiplayer, 2 multiplayer
// balloon, 3-6 time attack normal, reverse, balloon, tag): 0 replay, 1 race again, 2 leave.
int ResultsScreen(int screenType);
// The ending pictures and the staff roll; 1.
int CreditsScreen();
// The emeralds held and the ones this race brought; returns when its fade-out has ended.
void ShowEmeraldUnlockScreen();

// Written by the main flow after a race, read by the results screen.
// 1 when the race just ended was a network race.
extern int g_multiplayerWasActive;
// The humans of the race (the results screen shows one viewport and puts them back).
extern int g_savedNumHumans;
// Racer 0's results kept for the results screen shown after a replay.
extern int32_t g_replayPointsLaps[3];
extern int32_t g_replayPointsTotal;
extern int g_replayLapCount;
extern int g_replayPlacement;
