// Terrain query cost: QueryTerrainHeight per call on the generated track with the most
// terrain faces, at points spread over the road (every face centre, in a fixed order).
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "tracks/gen_track_course.h"
#include "tracks/gen_track_terrain.h"
#include "physics/ground_collision.h"
#include "core/kelvax_globals.h"
#include "track/track_load.h"

// Holds x then z for each face centre, so its size is even and the index stepping by two stays on
// pairs.
static std::vector<int32_t> s_points;   // x, z pairs (fixed point)
static int s_track = 0;

static void LoadTrackTerrain(int track) {
    GenCourse c;
    Gen_BuildCourse(track, &c);
    GenTerrainInfo info{};
    std::vector<uint8_t> img = Gen_BuildTrackTerrain(c, &info);
    // Zeroed first so bytes past a shorter image stay zero; a longer image is cut to the buffer's
    // size.
    memset(g_terrainImage, 0, sizeof(g_terrainImage));
    size_t n = img.size() < sizeof(g_terrainImage) ? img.size() : sizeof(g_terrainImage);
    memcpy(g_terrainImage, img.data(), n);
    g_terrainImageLen = static_cast<int>(n);
    g_trackId = track;
    ParseTerrainHeader();
}

static void Prepare() {
    if (s_track)
        return;
    int best = 1, bestFaces = -1;
    // Strict > keeps the lowest-numbered track on ties; the best is reloaded afterwards because
    // track 5 was loaded last.
    for (int t = 1; t <= 5; t++) {
        LoadTrackTerrain(t);
        if (g_terFaceCount > bestFaces)
            bestFaces = g_terFaceCount, best = t;
    }
    LoadTrackTerrain(best);
    s_track = best;
    for (int f = 0; f < g_terFaceCount; f++) {
        int64_t x = 0, z = 0;
        for (int k = 0; k < 4; k++) {
            // vtxIdx is a byte offset, so dividing by TER_VERTEX_BYTES gives the table index.
            const TerVertex& v = g_terVertexTable[g_terFaceTable[f].vtxIdx[k] / TER_VERTEX_BYTES];
            x += v.x, z += v.z;
        }
        // For vertex x of 10, 12, 12 and 10 the sum is 44 and the point is 45,056, which is 11 ×
        // 4096.
        s_points.push_back(static_cast<int32_t>(x * 1024));   // centre * 4096 / 4
        s_points.push_back(static_cast<int32_t>(z * 1024));
    }
}

static void BM_QueryTerrainHeight(benchmark::State& state) {
    Prepare();
    size_t i = 0, n = s_points.size();
    for (auto _ : state) {
        benchmark::DoNotOptimize(QueryTerrainHeight(s_points[i], s_points[i + 1], INT32_MIN));
        i += 2;
        // Wraps to the first centre, so the points repeat in the same order.
        if (i >= n)
            i = 0;
    }
    state.SetLabel("track " + std::to_string(s_track) + ", " + std::to_string(g_terFaceCount) + " faces");
}
BENCHMARK(BM_QueryTerrainHeight);

BENCHMARK_MAIN();
