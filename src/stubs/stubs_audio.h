// User options the sound code reads; they belong to the settings file and move there.
#pragma once

extern int g_vocalsEnabled;      // vocal (1) or instrumental (0) race music
extern int g_optSfxVolume;       // effects volume 0..8; 0 silences all effects
extern int g_optMusicVolume;     // music volume 0..8
extern int g_musicEnabled;       // derived from the music volume (1 when above 0)
