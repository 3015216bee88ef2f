// The progress block and the user options of the settings file, with their defaults.
#include "persist/save.h"

int32_t g_saveBlock[SAVE_BLOCK_WORDS];

int g_ghostToggle = 1;
int g_guideToggle = 1;
int g_minimapConfig = 1;

int g_vocalsEnabled = 1;
int g_optSfxVolume = 4;
int g_optMusicVolume = 8;
int g_musicEnabled = 1;
int g_resolutionLevel = 4;
int g_splitScreenMode = 1;
int g_configLapCount;
int g_catchUpToggle = 1;
