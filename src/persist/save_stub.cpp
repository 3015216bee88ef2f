// Stands in for the settings file until it is built: the defaults in save.cpp stay in force.
#include "persist/save.h"

void InitInputMappings() {
}

void LoadGameSettings() {
}

void SaveGameSettings() {
}
