// Start-up: command line, data directory, bring-up of every subsystem, one-time game state.
#pragma once

// Start-up from the command line: options, data directory, probe file, settings, then every
// subsystem in order and the one-time game state. 1 when the game is ready for the main
// flow; 0 when the program ends now with *exitStatus (--help, --version, a start-up failure).
// Called once by the program entry.
int StartUp(int argc, char* argv[], int* exitStatus);

// Parses the long options into the start-up state. Returns the index of the first
// non-option argument (the data directory), or argc when there is none. Sets
// *helpOrVersion to 1 for --help, 2 for --version, 3 for an unusable option value, 0 otherwise.
int ParseCommandLine(int argc, char** argv, int* helpOrVersion);

// Start-up state read back by the main flow and the tests.
int CmdFullscreen();
int CmdUnlock();
int CmdPort();
const char* CmdUsername();
// --race N: the track of a race started at once (0: the usual screens), racer 0's
// character, and the files of racer 0's input words to write or to drive from (or null).
int CmdRaceTrack();
int CmdCharacter();
const char* CmdRecordPath();
const char* CmdInputPath();
// Ticks after which that race stops (0: it runs to its end).
long CmdMaxTicks();
// --mode: that race's type and sub-mode (a grand prix, a time attack normal or reverse, or a
// grand-prix field in the balloon sub-mode).
int CmdRaceType();
int CmdSubMode();
// --replay FILE: the replay log or demo file to play at once (or null).
const char* CmdReplayPath();

// Start-up before the window opens: option defaults, the settings file over them, the
// double-width flag cleared, and the music volume from the options.
void LoadSettingsAtStartUp();
// The one-time game state: render limits, front-end memory, track storage, character data.
void LoadGameState();
// Its two halves: what the first screen needs, and the character models, animations and
// pages, which StartUp leaves to FinishStartUp.
void LoadGameStateForFirstScreen();
void LoadCharacterData();
// What StartUp left until the first logo had been shown: the characters and the sound
// effects. Called by the main flow before anything that uses them; later calls do nothing.
void FinishStartUp();
// The start-up steps that need no window, sound or network (key maps, tables, random
// streams, game state), for the headless runner, benchmarks and tests.
void StartUpWithoutWindow();
