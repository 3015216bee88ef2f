// Generated tracks load back with consistent counts, and their lists agree with the terrain:
// grid and spline on the road, waypoints across it, the finish line across it, balloons in reach.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "tracks/gen_track_ai.h"
#include "tracks/gen_track_course.h"
#include "tracks/gen_track_geometry.h"
#include "tracks/gen_track_map.h"
#include "tracks/gen_track_terrain.h"
#include "core/kelvax_globals.h"
#include "anim/model_load.h"
#include "render/gl/texture.h"
#include "test_support.h"
#include "track/track_load.h"

namespace {

// Each track is built in memory from its course model (the files the generator writes are
// loaded from disk by the feature test below).
class TrackGen : public testing::TestWithParam<int> {
protected:
    void Load(int track) {
        InitTrackStorage();
        g_trackId = track;
        g_modelVertexCount = 0;
        g_modelPolygonCount = 0;
        GenCourse c;
        Gen_BuildCourse(track, &c);
        GenTerrainInfo info{};
        std::vector<uint8_t> ter = Gen_BuildTrackTerrain(c, &info);
        std::vector<uint8_t> geo = Gen_BuildTrackGeometry(c);
        std::vector<uint8_t> ai = Gen_BuildTrackAI(c, info);
        LoadTrack3FromMemory(geo.data(), geo.size());
        ASSERT_LE(ter.size(), static_cast<size_t>(TER_IMAGE_BYTES));
        memset(g_terrainImage, 0, sizeof(g_terrainImage));
        memcpy(g_terrainImage, ter.data(), ter.size());
        g_terrainImageLen = static_cast<int>(ter.size());
        ParseTerrainHeader();
        ASSERT_EQ(ai.size(), static_cast<size_t>(AI_OFS_RAMP + AiRampBytes(track)));
        LoadAIFromMemory(ai.data(), ai.size(), track);
    }
    void TearDown() override { g_trackId = 0; }
};

struct P {
    double x, z;
};

P Corner(const TerFace& f, int k) {
    const TerVertex& v = g_terVertexTable[f.vtxIdx[k] / 6];
    return P{static_cast<double>(v.x), static_cast<double>(v.z)};
}

double CornerY(const TerFace& f, int k) {
    return g_terVertexTable[f.vtxIdx[k] / 6].y;
}

// Inside edge a -> b as the ground collision decides it.
bool Inside(P a, P b, P p) {
    return (a.x - b.x) * (p.z - a.z) + (b.z - a.z) * (p.x - a.x) >= 0;
}

// Point-in-surface with the binary search over rungs; face index or -1.
int FaceUnder(int s, P p) {
    const TerSurface& sf = g_trackSurfaceData[s];
    if (sf.faceCount < 1)
        return -1;
    const TerFace* f = &g_terFaceTable[sf.faceBase];
    int n = sf.faceCount;
    if (!Inside(Corner(f[0], 0), Corner(f[0], 1), p) || !Inside(Corner(f[n - 1], 2), Corner(f[n - 1], 3), p))
        return -1;
    int lo = 0, hi = n;
    while (hi - lo > 1) {
        int mid = lo + (hi - lo) / 2;
        if (!Inside(Corner(f[mid], 0), Corner(f[mid], 1), p))
            hi = mid;
        else
            lo = mid;
    }
    if (!Inside(Corner(f[lo], 1), Corner(f[lo], 2), p) || !Inside(Corner(f[lo], 3), Corner(f[lo], 0), p))
        return -1;
    return sf.faceBase + lo;
}

// Height (world h, up positive) on a face by the triangle the point falls in.
double FaceHeight(int fi, P p) {
    const TerFace& f = g_terFaceTable[fi];
    int tri[2][3] = {{0, 1, 2}, {0, 2, 3}};
    for (auto& t : tri) {
        P a = Corner(f, t[0]), b = Corner(f, t[1]), c = Corner(f, t[2]);
        double d = (b.z - c.z) * (a.x - c.x) + (c.x - b.x) * (a.z - c.z);
        if (std::fabs(d) < 1e-9)
            continue;
        double l1 = ((b.z - c.z) * (p.x - c.x) + (c.x - b.x) * (p.z - c.z)) / d;
        double l2 = ((c.z - a.z) * (p.x - c.x) + (a.x - c.x) * (p.z - c.z)) / d;
        double l3 = 1 - l1 - l2;
        if (l1 >= -1e-3 && l2 >= -1e-3 && l3 >= -1e-3)
            return -(l1 * CornerY(f, t[0]) + l2 * CornerY(f, t[1]) + l3 * CornerY(f, t[2]));
    }
    return -(CornerY(f, 0) + CornerY(f, 2)) / 2;
}

// Road height at (x, z) among the surfaces the grid lists for that cell: the one closest to
// `near` (the highest when near < 0); -1 if none.
double RoadHeight(double x, double z, int* layer = nullptr, double near = -1) {
    int cx = static_cast<int>(std::floor((x - g_aiGridOriginX) / g_aiGridCellWidth));
    int cz = static_cast<int>(std::floor((z - g_aiGridOriginZ) / g_aiGridCellHeight));
    if (cx < 0 || cx > 31 || cz < 0 || cz > 31)
        return -1;
    int o = g_terGridIndex[cz * 32 + cx];
    if (g_terGridData[o] == TERGRID_EMPTY)
        return -1;
    double best = -1;
    for (;; o++) {
        unsigned e = g_terGridData[o];
        if (!(e & TERGRID_WALL)) {
            int s = static_cast<int>(e & TERGRID_INDEX);
            const TerSurface& sf = g_trackSurfaceData[s];
            double dx = x - sf.centerX, dz = z - sf.centerZ;
            int fi = FaceUnder(s, P{x, z});
            if (fi >= 0 && dx * dx + dz * dz < sf.radiusSq) {
                double h = FaceHeight(fi, P{x, z});
                if (best < 0 || (near < 0 ? h > best : std::fabs(h - near) < std::fabs(best - near))) {
                    best = h;
                    if (layer)
                        *layer = sf.layer;
                }
            }
        }
        if (e & TERGRID_LAST)
            break;
    }
    return best;
}

TEST_P(TrackGen, LoadsBackWithConsistentCounts) {
    int t = GetParam();
    Load(t);
    EXPECT_EQ(g_objectCount, Gen_FirstSceneryIndex(t));
    EXPECT_EQ(g_totalObjects, Gen_TotalObjectCount(t));
    EXPECT_GT(g_trackPolygonCount, 1000);
    EXPECT_LT(g_trackPolygonCount, 9000);
    EXPECT_LT(g_trackVertexCount, 20000);
    EXPECT_GT(g_ringCount, 50);
    EXPECT_LE(g_ringCount, MAX_RING_POSITIONS);
    EXPECT_EQ(g_introSplineCount, 360);
    EXPECT_EQ(g_trackBoundaryCount, 4);
    EXPECT_GE(g_posDataCount4, 150);
    EXPECT_LE(g_posDataCount4, 340);
    EXPECT_EQ(g_podiumCount, 11);
    EXPECT_GE(g_numWaypoints, 20);
    EXPECT_EQ(g_gateWaypointCount, 60);
    for (int i = 0; i < g_objectCount; i++)
        ASSERT_EQ(g_objectStructArray[i].kind, OBJKIND_OBJECT);
    for (int i = g_objectCount; i < g_totalObjects; i++)
        ASSERT_EQ(g_objectStructArray[i].kind, OBJKIND_SCENERY);
    // Objects the set-up and animation edit by index carry the polygons they need.
    static const int gate[6] = {0, 503, 899, 784, 780, 830};
    EXPECT_GE(g_objectStructArray[gate[t]].polygonCount, 72);
    struct Need {
        int track, index, polygons;
    };
    const Need needs[] = {{1, 426, 55}, {2, 696, 122}, {3, 797, 1}, {3, 1006, 1},
                          {4, 783, 105}, {4, 788, 29}, {4, 789, 37}};
    for (const Need& n : needs)
        if (n.track == t) {
            EXPECT_GE(g_objectStructArray[n.index].polygonCount, n.polygons) << n.index;
        }
    for (int i = 0; i < g_totalObjects; i++) {
        const TrackObject& o = g_objectStructArray[i];
        ASSERT_LE(o.firstPolygon + o.polygonCount, g_trackPolygonCount);
        for (int p = o.firstPolygon; p < o.firstPolygon + o.polygonCount; p++)
            for (int k = 0; k < 4; k++) {
                ASSERT_GE(g_polygonArrayBase[p].vertex[k], o.firstVertex);
                ASSERT_LT(g_polygonArrayBase[p].vertex[k], o.firstVertex + o.vertexCount);
            }
    }
    // Road faces are drivable: hardly any is steeper than the slope that pushes racers
    // downhill (normal y -3783, 22.6 degrees), and none steeper than 26 degrees.
    int steep = 0;
    for (int f = 0; f < g_terFaceCount; f++) {
        ASSERT_LE(g_terFaceTable[f].normalY, -3680) << "face " << f;
        steep += g_terFaceTable[f].normalY > -3783;
    }
    EXPECT_LE(steep * 100, g_terFaceCount) << steep << " steep faces";
    // Terrain: doors for every door group, the loop on Island and Ruin.
    static const int doors[6] = {0, 2, 3, 2, 3, 2};
    EXPECT_EQ(g_terCollectibleCount, doors[t]);
    EXPECT_GT(g_terSurfaceCount, 100);
    EXPECT_LE(g_terFaceCount, AI_SURFACE_HINTS);
    AiImage* ai = GetAIDataBuffer();
    EXPECT_GE(ai->segments[0].count, 169);
    EXPECT_EQ(ai->surfaceHints[0], 0x50);
}

TEST_P(TrackGen, ListsAgreeWithTheRoad) {
    int t = GetParam();
    Load(t);
    static const int layer[6] = {17, 0, 2, 0, 0, 2};
    static const int heading[6] = {0, 3072, 3648, 0, 3072, 2560};
    // Grid points stand on the road at its height, facing along it, on the start layer.
    for (int k = 5; k <= 10; k++) {
        const int32_t* p = &g_podiumCenter[k * 3];
        int lay = -1;
        double h = RoadHeight(p[0], p[2], &lay, p[1]);
        EXPECT_NEAR(h, p[1], 3.0) << "grid point " << k;
        if (k < 10) {
            EXPECT_EQ(lay, layer[t]) << k;
        }
    }
    // The road at the grid runs along the start heading.
    int W = g_posDataCount4;
    const int32_t* s = g_splineWaypoints;
    double dx = s[3] - s[0], dz = s[5] - s[2];
    double a = heading[t] * 2 * M_PI / 4096;
    EXPECT_GT((dx * std::sin(a) + dz * std::cos(a)) / std::hypot(dx, dz), 0.95);
    // Spline: on the road, in race order, evenly spaced, point 0 just past the line.
    for (int i = 0; i < W; i++) {
        double h = RoadHeight(s[i * 3], s[i * 3 + 2], nullptr, s[i * 3 + 1]);
        ASSERT_NEAR(h, s[i * 3 + 1], 5.0) << "spline " << i;
        double d = std::hypot(s[(i + 1) * 3] - s[i * 3], s[(i + 1) * 3 + 2] - s[i * 3 + 2]);
        ASSERT_GT(d, 60) << i;
        ASSERT_LT(d, 700) << i;
    }
    // Finish line: the grid is just before it (sector 7), the reverse start just past (6).
    double q[4][2];
    for (int k = 0; k < 4; k++)
        q[k][0] = g_trackBoundaryWaypoints[k * 3], q[k][1] = g_trackBoundaryWaypoints[k * 3 + 2];
    for (int k = 5; k <= 9; k++)
        EXPECT_EQ(Gen_SectorCode(q, g_podiumCenter[k * 3], g_podiumCenter[k * 3 + 2]), 7) << k;
    EXPECT_EQ(Gen_SectorCode(q, g_podiumCenter[30], g_podiumCenter[32]), 6);
    EXPECT_EQ(Gen_SectorCode(q, s[0], s[2]), 6);
    EXPECT_EQ(Gen_SectorCode(q, s[(W - 1) * 3], s[(W - 1) * 3 + 2]), 7);
    // Driving one lap along the spline crosses the line forwards exactly once, at the end.
    int laps = 0, prev = Gen_SectorCode(q, s[(W - 1) * 3], s[(W - 1) * 3 + 2]);
    for (int i = 0; i < W; i++) {
        int code = Gen_SectorCode(q, s[i * 3], s[i * 3 + 2]);
        laps += prev == 7 && code == 6;
        prev = code;
    }
    EXPECT_EQ(laps, 1);
    // A racer cutting the last bend over the open ground beside the road still crosses it
    // (the raised EMERALD start has no open ground beside it).
    if (t != 5) {
        double mx = (q[0][0] + q[1][0]) / 2, mz = (q[0][1] + q[1][1]) / 2;
        double ax = (q[1][0] - q[0][0]), az = (q[1][1] - q[0][1]), al = std::hypot(ax, az);
        double fx = (q[0][0] - q[3][0]), fz = (q[0][1] - q[3][1]), fl = std::hypot(fx, fz);
        for (double side : {-1300.0, 1300.0}) {
            double x = mx + ax / al * side, z = mz + az / al * side;
            EXPECT_EQ(Gen_SectorCode(q, x - fx / fl * 100, z - fz / fl * 100), 7) << side;
            EXPECT_EQ(Gen_SectorCode(q, x + fx / fl * 100, z + fz / fl * 100), 6) << side;
        }
    }
    // Its ends lie beyond the road edges.
    EXPECT_LT(RoadHeight(q[0][0], q[0][1]), 0);
    EXPECT_LT(RoadHeight(q[1][0], q[1][1]), 0);
    double finishH = g_trackBoundaryWaypoints[1];
    if (t == 2) {
        EXPECT_TRUE(finishH <= 0 || finishH > 1387);
    }
    if (t == 5) {
        EXPECT_TRUE(finishH <= 0 || finishH > 1792);
    }
    // Waypoints: lines across the road (both ends at the edges, the middle on the road).
    AiImage* ai = GetAIDataBuffer();
    const AiSegment& seg = ai->segments[0];
    for (int i = 0; i < seg.count; i++) {
        const AiWaypoint& w = ai->waypoints[seg.first + i];
        const AiWaypoint& nx = ai->waypoints[seg.first + (i + 1) % seg.count];
        const AiWaypoint& pv = ai->waypoints[seg.first + (i + seg.count - 1) % seg.count];
        double mx = (w.x1 + w.x2) / 2.0, mz = -(w.z1 + w.z2) / 2.0;
        ASSERT_GE(RoadHeight(mx, mz), 0) << "waypoint " << i;
        double lx = w.x2 - w.x1, lz = -(w.z2 - w.z1);
        // Road direction here: from the previous line's middle to the next one's.
        double fx = (nx.x1 + nx.x2 - pv.x1 - pv.x2) / 2.0, fz = -(nx.z1 + nx.z2 - pv.z1 - pv.z2) / 2.0;
        double cosang = (lx * fx + lz * fz) / (std::hypot(lx, lz) * std::hypot(fx, fz));
        ASSERT_LT(std::fabs(cosang), 0.5) << "waypoint " << i;
        // Full width, or narrower on the inside of a tight turn.
        ASSERT_GT(std::hypot(lx, lz), GEN_ROAD_HALF);
        ASSERT_LT(std::hypot(lx, lz), 2 * GEN_ROAD_HALF + 4);
    }
    int start = t == 2 ? 166 : t == 5 ? 168 : -1;
    if (start >= 0) {
        const AiWaypoint& w = ai->waypoints[start];
        double mx = (w.x1 + w.x2) / 2.0, mz = -(w.z1 + w.z2) / 2.0;
        EXPECT_LT(std::hypot(mx - g_podiumCenter[21], mz - g_podiumCenter[23]), 250.0);
    }
    // Every balloon hangs over the road within reach of a racer standing under it (a racer
    // takes it within 128 units of its feet).
    const int* b = Gen_BalloonTable(t);
    for (int k = 0; k < 17; k++) {
        double h = RoadHeight(b[k * 3], b[k * 3 + 2], nullptr, b[k * 3 + 1] - 75);
        EXPECT_GE(h, 0) << "balloon " << k;
        EXPECT_NEAR(h, b[k * 3 + 1], 115.0) << "balloon " << k;
    }
    // The gate path starts on the road at the gate and every step lands on the road.
    static const int gateObj[6] = {0, 503, 899, 784, 780, 830};
    const TrackObject& g = g_objectStructArray[gateObj[t]];
    double px = g.pivot[0], pz = g.pivot[2];
    for (int k = 0; k < g_gateWaypointCount; k++) {
        px += g_gateWaypointPtr[k * 3];
        pz += g_gateWaypointPtr[k * 3 + 1];
        ASSERT_GE(RoadHeight(px, pz), 0) << "gate step " << k;
    }
}

INSTANTIATE_TEST_SUITE_P(Tracks, TrackGen, testing::Values(1, 2, 3, 4, 5));

TEST(TrackGenFeatures, OverpassLoopDoorBranchAndWater) {
    std::string dir = MakeTempDir("trackfeat");
    ProcResult r = RunProgram({KELVAX_DATAGEN_EXE, dir + "/data"});
    ASSERT_EQ(r.status, 0) << r.err;
    ScopedChdir cd(dir + "/data");
    int overpass = 0, loops = 0, realDoors = 0, branches = 0, water = 0;
    for (int t = 1; t <= 5; t++) {
        g_trackId = t;
        ASSERT_EQ(LoadTerrainFile(s_terPaths[t]), 1);
        ParseTerrainHeader();
        loops += g_terLoopCount;
        int layers = 0;
        for (int s = 0; s < g_terSurfaceCount; s++)
            layers |= 1 << g_trackSurfaceData[s].layer;
        overpass += (layers & (layers - 1)) != 0;
        for (int d = 0; d < g_terCollectibleCount; d++) {
            const TerItemState& door = g_itemStateTable[d];
            EXPECT_EQ(door.activeFlag, 1);
            ASSERT_GE(door.meshIdx0, 0);
            realDoors += g_terCollisionMesh[door.meshIdx0].mask != 0;
        }
        for (int l = 0; l < g_terLoopCount; l++) {
            const TerLoopEntry& e = g_terLoopTable[l];
            EXPECT_GT(e.cellCount, 4);
            EXPECT_EQ(g_trackSurfaceData[e.rangeStart1].faceCount, 1);
            EXPECT_EQ(g_trackSurfaceData[e.rangeStart2].faceCount, 1);
        }
        ASSERT_EQ(LoadAIFile(s_aiPaths[t], t), 1);
        for (int w = 0; w < AI_WAYPOINT_COUNT; w++)
            branches += GetAIDataBuffer()->waypoints[w].branch != 0;
        if (s_mapPaths[t]) {
            ASSERT_EQ(LoadResource64K(s_mapPaths[t]), 1);
            for (int i = 0; i < 65536; i++)
                water += g_tileMap[i] == GEN_MAP_TILE_WATER;
        }
    }
    g_trackId = 0;
    EXPECT_GE(overpass, 1);
    EXPECT_GE(loops, 1);
    EXPECT_GE(realDoors, 1);
    EXPECT_GE(branches, 1);
    EXPECT_GT(water, 100);
    // Scenes: the title's stage object and ring of columns; the menu's 24 models (the menus
    // show entries up to 23). No lists.
    g_nextLoadFilename = TITLE_SCENE_PATH;
    LoadTrack3();
    EXPECT_EQ(g_objectCount, 1);
    EXPECT_EQ(g_sceneryCount, 6);
    g_nextLoadFilename = MENU_SCENE_PATH;
    LoadTrack3();
    EXPECT_EQ(g_objectCount, 0);
    EXPECT_EQ(g_sceneryCount, 24);
    g_nextLoadFilename = nullptr;
    RemoveTree(dir);
}

}  // namespace
