// The fixed character parameter tables that the racers' physics, the driver and the
// animation player read.
#pragma once

#include <cstdint>

// Character statistics, one row per character id: top speed, acceleration, turn rate,
// grip, drag, jump power, ability top speed, spin-dash top speed, swim speed, water-run
// top speed.
#define CHAR_STATS_ROWS 10
#define CHAR_STATS_COLUMNS 10
enum CharStatColumn {
    STAT_TOP_SPEED = 0,
    STAT_ACCEL,
    STAT_TURN,
    STAT_GRIP,
    STAT_DRAG,
    STAT_JUMP,
    STAT_ABILITY_SPEED,
    STAT_SPIN_DASH_SPEED,
    STAT_SWIM_SPEED,
    STAT_WATER_RUN_SPEED
};
extern const int32_t (*const g_charStatsTable)[CHAR_STATS_COLUMNS];
// Water behaviour per character: 0 sinks, 1 floats, 2 runs on water above a speed, 3 unaffected.
extern const int32_t g_charTypeTable[10];
