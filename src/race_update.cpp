// Race objects and effects: rings, items, shots, effect particles, foot shadows.
#include "race_update.h"

static_assert(sizeof(CollectEffect) == 60, "effect record is 60 bytes");

CollectEffect g_collectEffectBuf[COLLECT_EFFECT_COUNT];

void UpdatePlayerAnimation(Player*) {
}

void Update5PlayerRacePhysics() {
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
