// Records, ghost files, replay logs and demo files.
#include "ghost.h"

void ResetDemoCycle() {
}

void InitDefaultTimeTables() {
}

void LoadAllGhostTimes() {
}
