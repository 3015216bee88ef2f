// What a finished race means for the player's progress: the human racers' times, the
// global and per-character records, the race counters and the grand-prix unlocks.
#pragma once

#include <cstdint>

// Three masked lap times per human racer (racer i at 3i..3i+2) and their sums.
extern int32_t g_racePointsLaps[15];
extern int32_t g_racePointsTotal[5];
// 1 when human racer i lowered one of the global track records in this race.
extern int32_t g_gpBestChanged[4];
// 1 when racer 0 finished a grand-prix race 1st to 3rd.
extern int32_t g_gpBeatAllFlag;
// 1 after a grand-prix race when all ten characters are selectable.
extern int32_t g_gpResultFlag;

// Records, counters and unlocks of the race just run, from the human racers' laps, times,
// characters and places, into the progress block. Called once when a local race has ended
// (the quick race now; the results screen and the main flow later).
void CalculateChampionshipPoints();
