// Race objects and effects: rings, items, shots, effect particles, foot shadows.
#pragma once

#include <cstdint>

#include "core/collect_effect.h"

struct Player;

// What an item spinner gives: a speed boost, 5, 10 or 20 rings, water running, the ring
// magnet. g_itemAnimTable holds one row of 20 ids per race position 1..5; the column is the
// spinner's random byte / 13.
enum ItemId {
    ITEM_SPEED_BOOST = 1,
    ITEM_RINGS_5 = 2,
    ITEM_RINGS_10 = 3,
    ITEM_RINGS_20 = 4,
    ITEM_WATER_RUN = 5,
    ITEM_MAGNET = 6
};
#define ITEM_TABLE_ROWS 5
#define ITEM_TABLE_COLUMNS 20
extern const uint8_t g_itemAnimTable[ITEM_TABLE_ROWS * ITEM_TABLE_COLUMNS];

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
// Restarts the faces' random numbers (level set-up, and with the effect stream before the
// start).
void ResetFaceRandom();
// 60 ticks before the start, where a replay begins (its countdown is shorter than its
// race's): puts the rings, effects, faces and the racers' ring counts and foot-shadow slots
// back to how a replay finds them, so that the race from here on depends on its inputs alone.
void ResetRaceObjectsForStart();
// Level set-up: frees every foot-shadow slot, effect record, flying ring and shot slot.
void ClearRaceStateArrays();
