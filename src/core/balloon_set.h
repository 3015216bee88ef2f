// The balloon set of the balloon race: its records, built-in positions and the results
// screen's list of each racer's balloons. The level set-up and the pick-up test write them;
// the race frame and the results screen draw from them.
#pragma once

#include <cstdint>

#define BALLOON_COUNT 17
#define BALLOON_PRESENT 95
#define BALLOON_ABSENT (-1)
// Balloons a racer needs to win, and the most the results screen lists per racer.
#define BALLOONS_TO_WIN 5

// Position in track units (height up), state (BALLOON_ABSENT or BALLOON_PRESENT) and colour
// (0-255 per channel, the renderer's light components).
struct BalloonRecord {
    int32_t posX, posY, posZ;
    int32_t state;
    int32_t colorR, colorG, colorB;
};

extern BalloonRecord g_balloonArray[BALLOON_COUNT];
// Balloon i's ground shadow: four corners x, y, z (units, height up), or null.
extern int32_t* g_collectVertexPtrs[BALLOON_COUNT];
// Entry racer * 5 + k: the balloon index of the racer's k-th balloon (k 0-4).
extern int g_resultModelIndices[5 * BALLOONS_TO_WIN];

// The 17 built-in balloon positions (x, height, z in units) of track 1-5, or null for any
// other track. The data-set generator lays its courses under the same positions.
const int32_t (*CollectPosTable(int trackId))[3];
