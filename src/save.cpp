// The settings file and the user options.
#include "save.h"

void InitInputMappings() {
}

void LoadGameSettings() {
}

void SaveGameSettings() {
}
