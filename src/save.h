// The settings file "KELVAX.INF" and the user options.
#pragma once

// Sets every user option to its default.
void InitInputMappings();
// Reads "KELVAX.INF" over the defaults; a missing or short file keeps them.
void LoadGameSettings();
// Writes "KELVAX.INF"; registered with atexit and called by Shutdown.
void SaveGameSettings();
