// Stands in for the race objects and effects until they are built: no rings, items, shots,
// particles or foot shadows move.
#include "race/race_update.h"

void UpdatePlayerAnimation(Player*) {
}

void SpawnTAParticles() {
}

void SpawnPlayerParticleEffects(Player*, int) {
}

void SpawnFootShadows() {
}

void UpdateTrackObjects(CollectEffect*) {
}

void UpdateMissiles() {
}

void UpdateRaceObjects() {
}

void UpdateRaceRings() {
}

void UpdateFrameTimers() {
}
