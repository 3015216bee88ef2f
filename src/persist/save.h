// The settings file "KELVAX.INF" and the user options.
#pragma once

// Sets every user option to its default.
void InitInputMappings();
// Reads "KELVAX.INF" over the defaults; a missing or short file keeps them.
void LoadGameSettings();
// Writes "KELVAX.INF"; registered with atexit and called by Shutdown.
void SaveGameSettings();

#include <cstdint>

#define SAVE_BLOCK_WORDS 554
#define SAVE_WORD_RACES_STARTED 553

// The progress block: unlocks, records and counters, stored whole in the save slots.
extern int32_t g_saveBlock[SAVE_BLOCK_WORDS];

// User options read by the race (defaults: all on).
extern int g_ghostToggle;
extern int g_guideToggle;
extern int g_minimapConfig;
// User options of the settings file that the sound, the renderers and the race read.
extern int g_vocalsEnabled;      // vocal (1) or instrumental (0) race music
extern int g_optSfxVolume;       // effects volume 0..8; 0 silences all effects
extern int g_optMusicVolume;     // music volume 0..8
extern int g_musicEnabled;       // derived from the music volume (1 when above 0)
extern int g_resolutionLevel;    // display size level 0-4
extern int g_splitScreenMode;    // two-player split: 1 side by side, 0 top and bottom
extern int g_configLapCount;     // lap count chosen in the options
extern int g_catchUpToggle;      // catch-up help for the human racers in multiplayer (0 or 1)
