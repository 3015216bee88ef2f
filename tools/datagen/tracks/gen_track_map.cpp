// Playfield maps: land around the course, lakes away from it, the Island patches in place.
#include "tracks/gen_track_map.h"

#include <algorithm>
#include <cmath>

void Gen_MapCellCentre(const GenCourse& c, int row, int col, double* x, double* z) {
    double a = c.boundsA;
    *x = c.boundsB * a + (col + 0.5) * (c.boundsD - c.boundsB) * a / 128.0;
    *z = c.boundsC * a - (row + 0.5) * (c.boundsC - c.boundsE) * a / 128.0;
}

// Distances are compared squared and rooted once at the end, and only every second course rung is
// sampled while every shortcut rung is, so with no rungs at all the result is 1e9.
static double CourseDistance(const GenCourse& c, double x, double z) {
    double best = 1e18;
    for (size_t i = 0; i < c.rungs.size(); i += 2) {
        double dx = c.rungs[i].x - x, dz = c.rungs[i].z - z;
        best = std::min(best, dx * dx + dz * dz);
    }
    for (const GenShortcut& sc : c.shortcuts)
        for (const GenRung& g : sc.rungs)
            best = std::min(best, (g.x - x) * (g.x - x) + (g.z - z) * (g.z - z));
    return std::sqrt(best);
}

// The buffer is 256 by 256 with a row stride of 256, but only rows and columns 0 to 127 are
// classified; the rest stays land.
std::vector<uint8_t> Gen_BuildTrackMap(const GenCourse& c) {
    std::vector<uint8_t> map(65536, GEN_MAP_TILE_LAND);
    // Island: sea beyond 2,400 units from the course; elsewhere a few lakes.
    double shore = c.trackId == 1 ? 2400.0 : 3000.0;
    for (int row = 0; row < 128; row++)
        for (int col = 0; col < 128; col++) {
            double x, z;
            Gen_MapCellCentre(c, row, col, &x, &z);
            double d = CourseDistance(c, x, z);
            double wave = std::sin(x * 0.00041 + c.trackId) * std::cos(z * 0.00037 - c.trackId);
            int tile = GEN_MAP_TILE_LAND;
            // Within 500 units is verge; on Island the shore wobbles by up to 600 (wave 0.5 puts
            // it at 2,700), elsewhere water needs both distance and wave above 0.45, giving
            // scattered lakes.
            if (d < 500)
                tile = GEN_MAP_TILE_VERGE;
            else if (c.trackId == 1 ? d > shore + 600 * wave : (d > shore && wave > 0.45))
                tile = GEN_MAP_TILE_WATER;
            map[static_cast<size_t>(row * 256 + col)] = static_cast<uint8_t>(tile);
        }
    if (c.trackId == 1) {
        // Index 9000 is row 35, column 40 at stride 256; these patches overwrite whatever tile the
        // loop chose.
        map[9000] = map[9512] = GEN_TILE_ISLAND_A;
        map[9256] = map[9768] = GEN_TILE_ISLAND_B;
        map[13844] = map[14100] = map[14356] = map[18968] = GEN_TILE_ISLAND_HOLE;
    }
    return map;
}
