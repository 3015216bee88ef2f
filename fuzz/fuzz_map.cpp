// Fuzz target: the playfield map of ISLAND read by the level set-up's loader, then the water
// test over the whole mapped area and beyond, and a race.
#include "fuzz_support.h"

#include <cstring>

#include "core/kelvax_globals.h"
#include "physics/ground_collision.h"
#include "track/track_load.h"

namespace {

void Seeds(FuzzSeedSink* sink) {
    FuzzSeedFiles(sink, "*/*.MAP");
}

const int kStores[] = {65536, 0};

void TestWater() {
    float a = g_worldBoundsA;
    float x0 = g_worldBoundsB * a, x1 = g_worldBoundsD * a, z0 = g_worldBoundsE * a, z1 = g_worldBoundsC * a;
    const int steps = 96;
    for (int i = -2; i <= steps + 2; i++)
        for (int k = -2; k <= steps + 2; k++)
            IsOnTrackSurface(x0 + (x1 - x0) * i / steps, z0 + (z1 - z0) * k / steps);
}

}  // namespace

KELVAX_FUZZ_TARGET(map, Seeds, nullptr, kStores, 2 * 65536 + 16);

int FuzzOneInput(const uint8_t* data, size_t size) {
    // A refused map keeps the one before: every input starts from the data set's.
    static uint8_t s_loaded[sizeof(g_tileMap)];
    static bool s_saved = false;
    if (!s_saved)
        memcpy(s_loaded, g_tileMap, sizeof(s_loaded));
    s_saved = true;
    memcpy(g_tileMap, s_loaded, sizeof(s_loaded));
    FuzzPutFile(s_mapPaths[TRACK_BALMIR_ISLAND], data, size);
    LoadResource64K(s_mapPaths[TRACK_BALMIR_ISLAND]);
    TestWater();
    FuzzBeginLevel();
    FuzzStartRace(0);
    FuzzRunTicks(90, 0);
    return 0;
}
