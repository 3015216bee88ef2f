// User options the sound code reads, with the settings file's defaults.
#include "stubs/stubs_audio.h"

int g_vocalsEnabled = 1;
int g_optSfxVolume = 4;
int g_optMusicVolume = 8;
int g_musicEnabled = 1;
