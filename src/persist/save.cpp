// The settings file and the user options.
#include "persist/save.h"

void InitInputMappings() {
}

void LoadGameSettings() {
}

void SaveGameSettings() {
}

int32_t g_saveBlock[SAVE_BLOCK_WORDS];

int g_ghostToggle = 1;
int g_guideToggle = 1;
int g_minimapConfig = 1;
