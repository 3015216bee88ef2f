// Stands in for the ghost files, replay logs and demos until they are built: no ghost, no replay.
#include "persist/ghost.h"

void ResetDemoCycle() {
}

void LoadAllGhostTimes() {
}

void SaveReplayLog() {
}
