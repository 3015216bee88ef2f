// Human control physics: one tick of a racer's input word.
#include "physics_main.h"

// One entry per character id, in the same order as the stats rows; by the header's codes, ids 0 to
// 2 sink, 3 and 4 float, 5 and 7 to 9 run on water above a speed, and 6 is unaffected.
const int32_t g_charTypeTable[10] = {0, 0, 0, 1, 1, 2, 3, 2, 2, 2};

void UpdateHumanPlayerPhysics(Player*, uint16_t) {
}

// Rows are character ids 0 to 9 and columns follow the header's order, from top speed to water-run
// speed.
static const int32_t s_charStatsData[CHAR_STATS_ROWS][CHAR_STATS_COLUMNS] = {
    {208896, 3584, 35, 4608, 1024, 49, 0, 221184, 98304, 147456},
    {184320, 4096, 45, 2048, 512, 56, 147456, 196608, 98304, 110592},
    {208896, 4608, 35, 3584, 2048, 56, 196608, 196608, 98304, 122880},
    {147456, 5120, 35, 3584, 2560, 0, 221184, 0, 0, 135168},
    {172032, 3584, 40, 3072, 512, 0, 0, 0, 0, 172032},
    {221184, 4096, 35, 2560, 1536, 70, 0, 0, 122880, 0},
    {184320, 3072, 25, 4096, 0, 0, 0, 0, 0, 147456},
    {221184, 5120, 30, 4096, 1536, 70, 208896, 0, 110592, 0},
    {184320, 5120, 35, 4608, 1536, 0, 0, 0, 98304, 0},
    {245760, 5120, 40, 4608, 512, 56, 0, 245760, 98304, 172032},
};

// Callers index rows through this pointer as g_charStatsTable[id][column].
const int32_t (*const g_charStatsTable)[CHAR_STATS_COLUMNS] = s_charStatsData;
