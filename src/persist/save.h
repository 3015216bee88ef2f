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
