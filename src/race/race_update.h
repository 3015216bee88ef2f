// Race objects and effects: rings, items, shots, effect particles, foot shadows.
#pragma once

#include "core/collect_effect.h"

struct Player;

// Race frame, per simulated racer except in time attack: item-box response.
void UpdatePlayerAnimation(Player* player);
// Race frame: racer pairs and the four computer racers of a five-racer race.
void Update5PlayerRacePhysics();
// Race frame: time-attack guide particles.
void SpawnTAParticles();
// Race frame: particles around one racer (effectsEnabled 1 for racer 0).
void SpawnPlayerParticleEffects(Player* player, int effectsEnabled);
// Race frame: foot shadows of all racers (not during the post-race camera).
void SpawnFootShadows();
// Race frame: the 64 effect records.
void UpdateTrackObjects(CollectEffect* buf);
// Race frame: the four shot slots.
void UpdateMissiles();
// Race frame: track rings and flying rings.
void UpdateRaceObjects();
void UpdateRaceRings();
// Race frame: random face expressions.
void UpdateFrameTimers();
// Level set-up: frees every foot-shadow slot, effect record, flying ring and shot slot.
void ClearRaceStateArrays();
