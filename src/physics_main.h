// Human control physics: one tick of a racer's input word.
#pragma once

#include <cstdint>

struct Player;

// Per-character parameters, one row per character id: top speed, acceleration, turn rate,
// grip, drag, jump power, ability top speed, spin-dash top speed, swim speed, water-run speed.
#define CHAR_STAT_COLUMNS 10
extern const int32_t s_charStatsData[10][CHAR_STAT_COLUMNS];
extern const int32_t (*const g_charStatsTable)[CHAR_STAT_COLUMNS];
// Water behaviour per character: 0 sinks, 1 floats, 2 runs on water above a speed, 3 unaffected.
extern const int32_t g_charTypeTable[10];

// Race frame: heading, speeds and horizontal move of a human racer or the ghost.
void UpdateHumanPlayerPhysics(Player* p_player, uint16_t input);
