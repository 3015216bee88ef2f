// Laps, positions, timing and race completion.
#include "race_timing.h"

int g_ringAnimFrame = 0;
int g_emeraldAnimFrame1 = 0;

void CheckRaceCompletion() {
}

void ComputeRacePositions(int) {
}

void UpdatePlayerLapSector(Player*) {
}

void UpdateLapCounter(int) {
}
