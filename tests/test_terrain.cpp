// Ground collision, terrain queries, the movement step and the water state: heights on the
// generated tracks against an independent plane interpolation, layers, walls, loops,
// doors, water, and hostile terrain images under the sanitizers.
#include <gtest/gtest.h>

#include <cstdlib>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "physics/ground_collision.h"
#include "core/kelvax_globals.h"
#include "physics/player_movement.h"
#include "core/player_struct.h"
#include "level/track_per_level.h"
#include "race_world.h"
#include "test_support.h"
#include "render/gl/texture.h"
#include "track/track_load.h"
#include "core/util.h"

namespace {

// ---------------------------------------------------------------------------------------
// A terrain image written in the file format, built in the test.

struct V3 {
    int x, y, z;
};
struct FaceRec {
    int v[4];   // vertex indices
    int nx, ny, nz;
};
struct SurfRec {
    int faceBase, faceCount, cx, cz, r2, misc, layer;
};
struct MeshRec {
    int base, count, bounce, soft, gate, mask, cx, cz, r2;
};
struct LoopRec {
    int vtxBase, cellCount, start1, start2, length, width, size, angle;
};
struct CellRec {
    V3 c[4];
    int nx, ny, nz, roll;
};
struct DoorRec {
    int m0, m1, s0, s1, active, cost;
};

struct TerrainFixture {
    std::vector<V3> verts;
    std::vector<FaceRec> faces;
    std::vector<SurfRec> surfaces;
    std::vector<MeshRec> meshes;
    std::vector<V3> points;
    std::vector<LoopRec> loops;
    std::vector<CellRec> cells;
    std::vector<DoorRec> doors;
    int originX = -2048, originZ = -2048, cellW = 128, cellH = 128;

    int Vertex(int x, int y, int z) {
        verts.push_back({x, y, z});
        return static_cast<int>(verts.size()) - 1;
    }
    // A flat or sloping strip of `n` faces along +z from z0, x in [x0, x1], heights given
    // per rung (y down). Returns the surface index.
    int Strip(int x0, int x1, int z0, int step, const std::vector<int>& rungY, int layer) {
        int n = static_cast<int>(rungY.size()) - 1;
        int base = static_cast<int>(faces.size());
        std::vector<int> right, left;
        for (int i = 0; i <= n; i++) {
            right.push_back(Vertex(x1, rungY[static_cast<size_t>(i)], z0 + i * step));
            left.push_back(Vertex(x0, rungY[static_cast<size_t>(i)], z0 + i * step));
        }
        for (int i = 0; i < n; i++)
            faces.push_back({{right[static_cast<size_t>(i)], left[static_cast<size_t>(i)], left[static_cast<size_t>(i + 1)],
                              right[static_cast<size_t>(i + 1)]},
                             0, -4096, 0});
        int cx = (x0 + x1) / 2, cz = z0 + n * step / 2;
        double r = std::hypot((x1 - x0) / 2.0, n * step / 2.0) + 4;
        surfaces.push_back({base, n, cx, cz, static_cast<int>(r * r), 0, layer});
        return static_cast<int>(surfaces.size()) - 1;
    }
    int Wall(const std::vector<V3>& pts, int mask, int gate = 0, int soft = 0, int bounce = 0) {
        int base = static_cast<int>(points.size());
        double x0 = 1e9, x1 = -1e9, z0 = 1e9, z1 = -1e9;
        for (const V3& p : pts) {
            points.push_back(p);
            x0 = std::min(x0, 1.0 * p.x), x1 = std::max(x1, 1.0 * p.x);
            z0 = std::min(z0, 1.0 * p.z), z1 = std::max(z1, 1.0 * p.z);
        }
        int cx = static_cast<int>((x0 + x1) / 2), cz = static_cast<int>((z0 + z1) / 2);
        double r = std::hypot((x1 - x0) / 2, (z1 - z0) / 2) + 200;
        meshes.push_back({base, static_cast<int>(pts.size()), bounce, soft, gate, mask, cx, cz, static_cast<int>(r * r)});
        return static_cast<int>(meshes.size()) - 1;
    }

    std::vector<uint8_t> Bytes() const {
        std::vector<uint8_t> f(TER_HEADER_BYTES, 0);
        auto put16 = [&](int v) {
            f.push_back(static_cast<uint8_t>(v & 0xFF));
            f.push_back(static_cast<uint8_t>((v >> 8) & 0xFF));
        };
        auto put32 = [&](int v) {
            put16(v & 0xFFFF);
            put16((v >> 16) & 0xFFFF);
        };
        auto align = [&]() {
            while (f.size() % 4)
                f.push_back(0);
        };
        int ofs[10];
        ofs[0] = static_cast<int>(f.size());
        for (const V3& v : verts)
            put16(v.x), put16(v.y), put16(v.z);
        align();
        ofs[1] = static_cast<int>(f.size());
        for (const FaceRec& fc : faces) {
            for (int k = 0; k < 4; k++)
                put16(fc.v[k] * TER_VERTEX_BYTES);
            put16(fc.nx), put16(fc.ny), put16(fc.nz);
        }
        align();
        ofs[2] = static_cast<int>(f.size());
        for (const SurfRec& s : surfaces)
            put16(s.faceBase), put16(s.faceCount), put16(s.cx), put16(s.cz), put32(s.r2), put16(s.misc), put16(s.layer);
        ofs[3] = static_cast<int>(f.size());
        for (const MeshRec& m : meshes) {
            put16(m.base);
            f.push_back(static_cast<uint8_t>(m.count));
            f.push_back(static_cast<uint8_t>(m.bounce));
            f.push_back(static_cast<uint8_t>(m.soft));
            f.push_back(static_cast<uint8_t>(m.gate));
            put16(m.mask), put16(m.cx), put16(m.cz), put32(m.r2);
        }
        ofs[4] = static_cast<int>(f.size());
        for (const V3& p : points)
            put16(p.x), put16(p.y), put16(p.z);
        align();
        ofs[5] = static_cast<int>(f.size());
        for (const LoopRec& l : loops)
            put16(l.vtxBase), put16(l.cellCount), put16(l.start1), put16(l.start2), put16(0), put16(-4096), put16(0),
                put16(l.length), put16(l.width), put16(l.size), put16(l.angle);
        align();
        ofs[6] = static_cast<int>(f.size());
        for (const CellRec& c : cells) {
            for (const V3& v : c.c)
                put16(v.x), put16(v.y), put16(v.z);
            put16(c.nx), put16(c.ny), put16(c.nz), put16(0), put16(c.roll);
        }
        align();
        // Every cell lists every surface and every wall.
        ofs[7] = static_cast<int>(f.size());
        for (int i = 0; i < 1024; i++)
            put16(0);
        ofs[8] = static_cast<int>(f.size());
        std::vector<int> run;
        for (size_t s = 0; s < surfaces.size(); s++)
            run.push_back(static_cast<int>(s));
        for (size_t m = 0; m < meshes.size(); m++)
            run.push_back(TERGRID_WALL | static_cast<int>(m));
        if (run.empty())
            put16(0xFFFF);
        for (size_t k = 0; k < run.size(); k++)
            put16(run[k] | (k + 1 == run.size() ? TERGRID_LAST : 0));
        align();
        ofs[9] = static_cast<int>(f.size());
        for (const DoorRec& d : doors)
            put16(d.m0), put16(d.m1), put16(d.s0), put16(d.s1), put16(d.active), put16(d.cost);
        auto at = [&](int pos, int v) {
            for (int k = 0; k < 4; k++)
                f[static_cast<size_t>(pos + k)] = static_cast<uint8_t>((static_cast<uint32_t>(v) >> (8 * k)) & 0xFF);
        };
        for (int i = 0; i < 10; i++)
            at(i * 4, ofs[i]);
        at(TERH_LOOPCOUNT, static_cast<int>(loops.size()));
        at(TERH_DOORCOUNT, static_cast<int>(doors.size()));
        at(TERH_ORIGINX, originX);
        at(TERH_ORIGINZ, originZ);
        at(TERH_CELLW, cellW);
        at(TERH_CELLH, cellH);
        return f;
    }
    void Load() const { LoadImage(Bytes()); }
    static void LoadImage(const std::vector<uint8_t>& b) {
        memset(g_terrainImage, 0, sizeof(g_terrainImage));
        size_t n = std::min(b.size(), sizeof(g_terrainImage));
        memcpy(g_terrainImage, b.data(), n);
        g_terrainImageLen = static_cast<int>(n);
        ParseTerrainHeader();
    }
};

const int32_t U = 4096;   // one track unit in fixed point

Player* Racer() {
    Player* p = PlayerAt(0);
    ResetPlayerRecord(p);
    return p;
}

void Place(Player* p, int x, int y, int z) {
    p->posX = p->prevPosX = x * U;
    p->posY = p->prevPosY = y * U;
    p->posZ = p->prevPosZ = z * U;
    p->groundHeight = p->posY;
    p->groundedFlag = 1;
    p->surfNormY = -4096;
}

// One tick of horizontal motion as the control physics would leave it, then the step.
void Tick(Player* p, int vx, int vz) {
    p->prevPosX = p->posX, p->prevPosY = p->posY, p->prevPosZ = p->posZ;
    p->velX = vx, p->velZ = vz;
    if (!p->loopMode) {
        p->posX += vx;
        p->posZ += vz;
        if (!p->groundedFlag) {
            p->velY = std::min(p->velY + 0x2000, 0x25800);
            p->posY += p->velY;
        }
    }
    UpdatePlayerMovement(p);
}

class TerrainTest : public ::testing::Test {
protected:
    void SetUp() override { FreshRaceWorld(); }
};

// ---------------------------------------------------------------------------------------
// Heights on the generated tracks.

// Height of a triangle's plane at (x, z) when the point lies in the triangle (barycentric).
bool TriangleHeight(const TerVertex& a, const TerVertex& b, const TerVertex& c, double x, double z, double* y) {
    double d = (b.z - c.z) * (a.x - c.x) + (c.x - b.x) * (a.z - c.z);
    if (std::fabs(d) < 1e-9)
        return false;
    double l1 = ((b.z - c.z) * (x - c.x) + (c.x - b.x) * (z - c.z)) / d;
    double l2 = ((c.z - a.z) * (x - c.x) + (a.x - c.x) * (z - c.z)) / d;
    double l3 = 1 - l1 - l2;
    const double e = -1e-6;
    if (l1 < e || l2 < e || l3 < e)
        return false;
    *y = l1 * a.y + l2 * b.y + l3 * c.y;
    return true;
}

TerVertex FaceCorner(const TerFace& f, int k) {
    return g_terVertexTable[f.vtxIdx[k] / TER_VERTEX_BYTES];
}

// A strictly convex quad, clockwise in the plan (x right, z up), as the strip test needs.
bool ConvexClockwise(const TerVertex* c) {
    for (int k = 0; k < 4; k++) {
        const TerVertex &a = c[k], &b = c[(k + 1) % 4], &d = c[(k + 2) % 4];
        double cross = 1.0 * (b.x - a.x) * (d.z - b.z) - 1.0 * (b.z - a.z) * (d.x - b.x);
        if (cross >= 0)
            return false;
    }
    return true;
}

bool SurfaceConvex(int s) {
    const TerSurface& sf = g_trackSurfaceData[s];
    for (int k = 0; k < sf.faceCount; k++) {
        const TerFace& f = g_terFaceTable[sf.faceBase + k];
        TerVertex c[4] = {FaceCorner(f, 0), FaceCorner(f, 1), FaceCorner(f, 2), FaceCorner(f, 3)};
        if (!ConvexClockwise(c))
            return false;
    }
    return true;
}

int LoadGeneratedTrack(int track) {
    g_trackId = track;
    std::string path = GeneratedDataDir() + "/" + (s_terPaths[track] + 2);
    if (!LoadTerrainFile(path.c_str()))
        return 0;
    ParseTerrainHeader();
    return 1;
}

TEST_F(TerrainTest, HeightsOnGeneratedTracksMatchThePlanesOfTheirFaces) {
    for (int track = 1; track <= 5; track++) {
        SCOPED_TRACE(track);
        ASSERT_TRUE(LoadGeneratedTrack(track));
        ASSERT_GT(g_terSurfaceCount, 10);
        int checked = 0, twisted = 0;
        for (int s = 0; s < g_terSurfaceCount; s++) {
            const TerSurface& sf = g_trackSurfaceData[s];
            // The strip test is defined for strips of convex faces only; a twisted face
            // (rungs crossing at a tight inner edge) is a fault of the data, reported below.
            bool convex = true;
            for (int k = 0; k < sf.faceCount; k++) {
                const TerFace& f = g_terFaceTable[sf.faceBase + k];
                TerVertex c[4] = {FaceCorner(f, 0), FaceCorner(f, 1), FaceCorner(f, 2), FaceCorner(f, 3)};
                convex = convex && ConvexClockwise(c);
            }
            if (!convex) {
                twisted++;
                continue;
            }
            for (int k = 0; k < sf.faceCount; k++) {
                const TerFace& f = g_terFaceTable[sf.faceBase + k];
                TerVertex c[4] = {FaceCorner(f, 0), FaceCorner(f, 1), FaceCorner(f, 2), FaceCorner(f, 3)};
                static const double uv[2][2] = {{0.5, 0.5}, {0.25, 0.7}};
                for (const auto& w : uv) {
                    // Bilinear point inside the quad.
                    double x = (1 - w[1]) * ((1 - w[0]) * c[0].x + w[0] * c[1].x) + w[1] * ((1 - w[0]) * c[3].x + w[0] * c[2].x);
                    double z = (1 - w[1]) * ((1 - w[0]) * c[0].z + w[0] * c[1].z) + w[1] * ((1 - w[0]) * c[3].z + w[0] * c[2].z);
                    int32_t px = static_cast<int32_t>(std::lround(x * U)), pz = static_cast<int32_t>(std::lround(z * U));
                    ASSERT_TRUE(PointInPolygon(px, pz, s)) << "surface " << s << " face " << k << " of " << sf.faceCount << " at " << x << "," << z
                        << " corners " << c[0].x << "," << c[0].z << " " << c[1].x << "," << c[1].z << " " << c[2].x << "," << c[2].z << " " << c[3].x << "," << c[3].z;
                    double yRef;
                    ASSERT_TRUE(TriangleHeight(c[0], c[1], c[2], x, z, &yRef) || TriangleHeight(c[0], c[2], c[3], x, z, &yRef));
                    double got = InterpolateGroundHeight(px, pz, s, LastHitEdgeIdx()) / 4096.0;
                    // Integer rounding of the query line and of its end points: about two units
                    // times the steepest gradient of the face, plus a unit.
                    double grad = 0;
                    for (int i = 0; i < 4; i++) {
                        const TerVertex &a = c[i], &b2 = c[(i + 1) % 4];
                        double run = std::hypot(b2.x - a.x, b2.z - a.z);
                        if (run > 1)
                            grad = std::max(grad, std::fabs(b2.y - a.y) / run);
                    }
                    double tol = 1.5 + 2.5 * grad;
                    EXPECT_NEAR(got, yRef, tol) << "surface " << s << " face " << k;
                    // The terrain query from just above this ground finds it (nothing higher
                    // counts), and the highest ground under the point is never below it.
                    double q = QueryTerrainHeight(px, pz, static_cast<int32_t>((yRef - 8) * U)) / 4096.0;
                    EXPECT_NEAR(q, yRef < 0 ? yRef : 0.0, tol) << "surface " << s << " face " << k;
                    EXPECT_LE(QueryTerrainHeight(px, pz, INT32_MIN) / 4096.0, std::min(0.0, yRef) + tol);
                    checked++;
                }
            }
        }
        EXPECT_GT(checked, 50);
        EXPECT_EQ(twisted, 0) << "surfaces with twisted faces (rungs crossing at a tight inner edge)";
        // Outside the grid there is nothing.
        EXPECT_EQ(QueryTerrainHeight((g_aiGridOriginX - 10) * U, g_aiGridOriginZ * U + 5 * U, INT32_MIN), 0);
        EXPECT_EQ(QueryTerrainHeight(INT32_MAX, INT32_MAX, INT32_MIN), 0);
        EXPECT_EQ(SampleTerrainGrid(INT32_MIN, INT32_MIN, 31), 0);
    }
}

TEST_F(TerrainTest, PointOnAFaceEdgeIsInsideAndHeightsFollowASlope) {
    TerrainFixture t;
    // Rises 100 units over 400 along z: y from 0 to -100.
    int s = t.Strip(-100, 100, 0, 100, {0, -25, -50, -75, -100}, 0);
    t.Load();
    EXPECT_TRUE(PointInPolygon(100 * U, 50 * U, s));    // on the right edge
    EXPECT_TRUE(PointInPolygon(-100 * U, 50 * U, s));   // on the left edge
    EXPECT_TRUE(PointInPolygon(0, 0, s));               // on the start rung
    EXPECT_TRUE(PointInPolygon(0, 400 * U, s));         // on the end rung
    EXPECT_FALSE(PointInPolygon(101 * U, 50 * U, s));
    EXPECT_FALSE(PointInPolygon(0, -1 * U, s));
    EXPECT_FALSE(PointInPolygon(0, 401 * U, s));
    EXPECT_TRUE(PointInPolygon(30 * U, 250 * U, s));
    EXPECT_EQ(LastHitEdgeIdx(), 2);
    for (int z = 0; z <= 400; z += 37) {
        ASSERT_TRUE(PointInPolygon(13 * U, z * U, s));
        EXPECT_NEAR(InterpolateGroundHeight(13 * U, z * U, s, LastHitEdgeIdx()) / 4096.0, -z / 4.0, 1.0) << z;
    }
}

// ---------------------------------------------------------------------------------------
// Layers.

TEST_F(TerrainTest, RacersKeepToTheirLevelUnderAndOnAnOverpass) {
    TerrainFixture t;
    t.Strip(-200, 200, -400, 200, {0, 0, 0, 0, 0}, 0);              // road below
    t.Strip(-200, 200, -400, 200, {-400, -400, -400, -400, -400}, 1);   // bridge 400 above
    t.Load();
    Player* p = Racer();
    Place(p, 0, -400, -300);
    p->collisionLayer = 1;
    for (int i = 0; i < 20; i++)
        Tick(p, 0, 20 * U);
    EXPECT_EQ(p->posY, -400 * U) << "the racer on the bridge fell to the road";
    EXPECT_EQ(p->collisionLayer, 1);
    EXPECT_EQ(p->groundedFlag, 1);

    p = Racer();
    Place(p, 0, 0, -300);
    p->collisionLayer = 0;
    for (int i = 0; i < 20; i++)
        Tick(p, 0, 20 * U);
    EXPECT_EQ(p->posY, 0) << "the racer under the bridge was lifted onto it";
    EXPECT_EQ(p->collisionLayer, 0);

    // Height queries: the highest ground below the asked height; the layer limit.
    EXPECT_EQ(QueryTerrainHeight(0, 0, INT32_MIN), -400 * U);
    EXPECT_EQ(g_qtSurfIdx, 1);
    EXPECT_EQ(QueryTerrainHeight(0, 0, -300 * U), 0);   // only the road is lower: the floor
    EXPECT_EQ(g_qtSurfIdx, -1);
    EXPECT_EQ(SampleTerrainGrid(0, 0, 0), 0);
    EXPECT_EQ(SampleTerrainGrid(0, 0, 1), -400 * U);
    // A networked racer on the bridge keeps its level too.
    p = Racer();
    Place(p, 0, -400, 0);
    p->collisionLayer = 1;
    p->groundedFlag = 0;
    DeriveGroundState(p);
    EXPECT_EQ(p->groundHeight, -400 * U);
}

TEST_F(TerrainTest, ALedgeWithin64UnitsIsSteppedUpAndAHigherOneIsNot) {
    struct Case {
        int ledge;
        int stepsUp;
    } cases[] = {{40, 1}, {63, 1}, {70, 0}, {200, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ledge);
        TerrainFixture t;
        t.Strip(-200, 200, -400, 200, {0, 0, 0, 0, 0}, 0);
        t.Strip(-200, 200, 0, 200, {-c.ledge, -c.ledge, -c.ledge}, 1);
        t.Load();
        Player* p = Racer();
        Place(p, 0, 0, -100);
        for (int i = 0; i < 10; i++)
            Tick(p, 0, 30 * U);
        EXPECT_EQ(p->posY == -c.ledge * U, c.stepsUp == 1);
        EXPECT_EQ(p->collisionLayer, c.stepsUp);
    }
}

TEST_F(TerrainTest, LeavingTheLevelFallsWithTheLastVerticalSpeedAndTheFloorCatches) {
    TerrainFixture t;
    t.Strip(-200, 200, -400, 200, {-300, -300, -300}, 1);
    t.Load();
    Player* p = Racer();
    Place(p, 0, -300, -100);
    p->collisionLayer = 1;
    p->savedVelocity = 0x1234;
    Tick(p, 0, 150 * U);   // off the end of the raised strip
    EXPECT_EQ(p->groundedFlag, 0);
    EXPECT_NE(p->airTimer, 0);
    EXPECT_EQ(p->collisionLayer, 0);
    for (int i = 0; i < 60 && !p->groundedFlag; i++)
        Tick(p, 0, 0);
    EXPECT_EQ(p->groundedFlag, 1);
    EXPECT_EQ(p->posY, 0);
}

TEST_F(TerrainTest, OffTheGridARacerIsPushedBackWithThatVelocityZeroed) {
    TerrainFixture t;
    t.Strip(-200, 200, -400, 200, {0, 0, 0, 0, 0}, 0);
    t.Load();
    Player* p = Racer();
    Place(p, 0, 0, 0);
    p->posX = 5000 * U;
    p->velX = 77 * U;
    p->velZ = 3 * U;
    GroundCollision(p);
    EXPECT_EQ(p->posX, (t.originX + 32 * t.cellW - 1) * U);
    EXPECT_EQ(p->velX, 0);
    EXPECT_EQ(p->velZ, 3 * U);
    p->posZ = -99999 * U;
    GroundCollision(p);
    EXPECT_EQ(p->posZ, t.originZ * U);
    // With no terrain loaded there is no grid: the racer stays where it is, on the floor.
    g_terrainImageLen = 0;
    ParseTerrainHeader();
    p->posX = 5000 * U;
    p->velX = 77 * U;
    GroundCollision(p);
    EXPECT_EQ(p->posX, 5000 * U);
    EXPECT_EQ(p->velX, 77 * U);
    EXPECT_EQ(p->groundHeight, 0);
}

TEST_F(TerrainTest, DropsAndSlopes) {
    TerrainFixture t;
    // A flat deck 30 units up that ends; the floor below.
    t.Strip(-200, 200, -400, 200, {-30, -30, -30}, 0);
    t.Load();
    Player* p = Racer();
    Place(p, 0, -30, -50);
    Tick(p, 0, 100 * U);
    EXPECT_EQ(p->airTimer, 1) << "a 30-unit drop onto flat ground is a fall";
    EXPECT_EQ(p->velY, 0);

    TerrainFixture small;
    small.Strip(-200, 200, -400, 200, {-20, -20, -20}, 0);
    small.Load();
    p = Racer();
    Place(p, 0, -20, -50);
    Tick(p, 0, 100 * U);
    EXPECT_EQ(p->groundedFlag, 1) << "a 20-unit step is followed down";
    EXPECT_NEAR(p->posY / 4096.0, 0.0, 1.0);

    // Up a 45-degree slope the 3D move keeps the horizontal length of the unscaled move.
    TerrainFixture slope;
    slope.Strip(-200, 200, 0, 100, {0, -100, -200, -300, -400}, 0);
    slope.Load();
    p = Racer();
    Place(p, 0, -100, 100);
    Tick(p, 0, 40 * U);
    double mx = (p->posX - p->prevPosX) / 4096.0, my = (p->posY - p->prevPosY) / 4096.0, mz = (p->posZ - p->prevPosZ) / 4096.0;
    EXPECT_NEAR(std::sqrt(mx * mx + my * my + mz * mz), 40.0, 0.5);
    EXPECT_NEAR(my, -mz, 1.0);
    EXPECT_LE(p->posY, 0);
}

// Coming down a slope onto level road, a grounded racer ends up standing on the road, not
// hovering a fraction of a unit over it (a finish line on level ground may count a lap only
// for a racer exactly on it).
TEST_F(TerrainTest, ARacerComingDownASlopeSitsExactlyOnTheLevelRoadBelow) {
    const int levels[] = {0, -30};
    for (int level : levels) {
        SCOPED_TRACE(level);
        TerrainFixture t;
        t.Strip(-200, 200, 0, 100, {level - 200, level - 150, level - 100, level - 50, level, level, level, level, level, level},
                0);
        t.Load();
        Player* p = Racer();
        Place(p, 0, level - 200, 0);
        int onLevel = 0;
        for (int k = 0; k < 40 && p->posZ < 850 * U; k++) {
            Tick(p, 0, 23 * U + 1234);
            if (p->posZ >= 420 * U) {
                ASSERT_EQ(p->groundedFlag, 1);
                EXPECT_EQ(p->posY, level * U) << "at z " << p->posZ / 4096.0;
                onLevel++;
            }
        }
        EXPECT_GT(onLevel, 10);
    }
}

TEST_F(TerrainTest, PositionNeverComesOutAboveTheFloorPlaneAndAttitudeRelaxesInTheAir) {
    TerrainFixture t;
    t.Load();
    Player* p = Racer();
    Place(p, 0, 0, 0);
    p->posY = 50 * U;   // below the floor
    p->anglePitch = 300;
    p->angleRoll = 4000;
    p->groundedFlag = 0;
    p->airTimer = 3;
    UpdatePlayerMovement(p);
    EXPECT_LE(p->posY, 0);
    // In the air: towards 0 by 32 a tick; grounded the flat floor brings them back too.
    p = Racer();
    Place(p, 0, -500, 0);
    p->groundedFlag = 0;
    p->airTimer = 2;
    p->anglePitch = 300;
    p->angleRoll = 4000;
    UpdatePlayerMovement(p);
    EXPECT_EQ(p->anglePitch, 268);
    EXPECT_EQ(p->angleRoll, 4032);
}

// ---------------------------------------------------------------------------------------
// Walls.

TEST_F(TerrainTest, AWallStopsARacerDrivenIntoItAtSpeed) {
    struct Case {
        int speed;    // units per tick towards +x
        int gate;     // height-gated wall
        int height;   // racer height above the floor
        int layer;
        int blocked;
    } cases[] = {
        {10, 0, 0, 0, 1}, {60, 0, 0, 0, 1}, {250, 0, 0, 0, 1},
        {60, 1, 0, 0, 1},     // gated wall, racer below its top
        {60, 1, 100, 0, 0},   // over the top of a 60-unit wall
        {60, 0, 0, 1, 0},     // the wall is not on layer 1
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.speed << " " << c.gate << " " << c.height << " " << c.layer);
        TerrainFixture t;
        t.Strip(-1000, 1000, -1000, 500, {-c.height, -c.height, -c.height, -c.height, -c.height}, c.layer);
        // Running north along x = 0: the right (east) side is the blocked one.
        t.Wall({{0, -60, -900}, {0, -60, 0}, {0, -60, 900}}, 1, c.gate);
        t.Load();
        Player* p = Racer();
        Place(p, -c.speed / 2 - 3, -c.height, -100);
        p->collisionLayer = c.layer;
        int maxX = INT_MIN;
        for (int i = 0; i < 30; i++) {
            Tick(p, c.speed * U, 0);
            maxX = std::max(maxX, p->posX);
        }
        if (c.blocked) {
            EXPECT_LT(maxX, 0) << "tunnelled through the wall";
            EXPECT_EQ(p->renderState, 0x30002);
        } else {
            EXPECT_GT(p->posX, 0);
        }
    }
}

// Walls some grid cell lists. A line no cell lists is never swept: the ring doors' opening
// lines across the road.
std::vector<bool> WallsTheGridLists() {
    std::vector<bool> listed(static_cast<size_t>(g_terCollisionMeshCount), false);
    for (int i = 0; i < g_terGridDataCount; i++) {
        unsigned e = g_terGridData[i];
        if (e != TERGRID_EMPTY && (e & TERGRID_WALL) && static_cast<int>(e & TERGRID_INDEX) < g_terCollisionMeshCount)
            listed[e & TERGRID_INDEX] = true;
    }
    return listed;
}

// The lowest layer a hard wall the grid lists is tested on, or -1 for a wall no racer is
// swept against (no layer, breakable, or listed in no cell).
int SweptWallLayer(int m, const std::vector<bool>& listed) {
    const TerCollisionMesh& w = g_terCollisionMesh[m];
    int layer = 0;
    while (layer < 16 && !(w.mask & (1 << layer)))
        layer++;
    return layer == 16 || w.softFlag || !listed[static_cast<size_t>(m)] ? -1 : layer;
}

// A racer standing on the road at (px, pz) (fixed point) on the given layer, driven one tick
// by (vx, vz) units.
Player* DriveFromRoad(int32_t px, int32_t pz, double road, int layer, double vx, double vz) {
    Player* p = Racer();
    p->posX = p->prevPosX = px;
    p->posZ = p->prevPosZ = pz;
    p->posY = p->prevPosY = p->groundHeight = static_cast<int32_t>(road * U);
    p->groundedFlag = 1;
    p->collisionLayer = layer;
    Tick(p, static_cast<int32_t>(vx * U), static_cast<int32_t>(vz * U));
    return p;
}

// The walls of the generated tracks hold a racer driven at them from the road side. A wall
// blocks crossings from its left to its right; segments drawn the other way round (the road on
// their right) are a fault of the data and are counted, not driven at.
TEST_F(TerrainTest, WallsOfGeneratedTracksHoldRacersOnTheRoad) {
    for (int track = 1; track <= 5; track++) {
        SCOPED_TRACE(track);
        ASSERT_TRUE(LoadGeneratedTrack(track));
        int tested = 0, held = 0, reversed = 0;
        std::vector<bool> listed = WallsTheGridLists();
        for (int m = 0; m < g_terCollisionMeshCount; m++) {
            const TerCollisionMesh& w = g_terCollisionMesh[m];
            int layer = SweptWallLayer(m, listed);
            if (layer < 0)
                continue;
            for (int k = 0; k + 1 < w.vtxCount; k++) {
                const TerWallPoint& a = g_terEdgeList[w.vtxBase + k];
                const TerWallPoint& b = g_terEdgeList[w.vtxBase + k + 1];
                double dx = b.x - a.x, dz = b.z - a.z, len = std::hypot(dx, dz);
                if (len < 20)
                    continue;
                // A segment that doubles back on its neighbours (the inner edge of a hairpin
                // whose rungs cross) has no road side of its own.
                bool kink = false;
                for (int nb = k - 1; nb <= k + 1; nb += 2) {
                    if (nb < 0 || nb + 1 >= w.vtxCount)
                        continue;
                    const TerWallPoint& c = g_terEdgeList[w.vtxBase + nb];
                    const TerWallPoint& d = g_terEdgeList[w.vtxBase + nb + 1];
                    kink = kink || (d.x - c.x) * dx + (d.z - c.z) * dz < 0;
                }
                if (kink)
                    continue;
                double mx = (a.x + b.x) / 2.0, mz = (a.z + b.z) / 2.0, top = (a.y + b.y) / 2.0;
                double lx = -dz / len, lz = dx / len;   // towards the left side
                int32_t px = static_cast<int32_t>((mx + lx * 20) * U), pz = static_cast<int32_t>((mz + lz * 20) * U);
                double road = QueryTerrainHeight(px, pz, INT32_MIN) / 4096.0;
                if (g_qtSurfIdx >= 0 && !SurfaceConvex(g_qtSurfIdx))
                    continue;   // beside a twisted face the edge itself runs backwards
                if (std::fabs(road - (top + 60)) > 20) {
                    int32_t rx = static_cast<int32_t>((mx - lx * 20) * U), rz = static_cast<int32_t>((mz - lz * 20) * U);
                    reversed += std::fabs(QueryTerrainHeight(rx, rz, INT32_MIN) / 4096.0 - (top + 60)) <= 20;
                    continue;
                }
                Player* p = DriveFromRoad(px, pz, road, layer, -lx * 50, -lz * 50);
                double side = (p->posX / 4096.0 - mx) * lx + (p->posZ / 4096.0 - mz) * lz;
                tested++;
                held += side > 0;
                EXPECT_GT(side, 0) << "mesh " << m << " segment " << k;
            }
        }
        EXPECT_GT(tested, 20);
        EXPECT_EQ(held, tested);
        if (reversed)
            printf("track %d: %d wall segments have the road on their right\n", track, reversed);
    }
}

TEST_F(TerrainTest, BreakableWallsGiveWayToFastRacersAndBounceSlowOnes) {
    for (int fast = 0; fast < 2; fast++) {
        SCOPED_TRACE(fast);
        TerrainFixture t;
        t.Strip(-1000, 1000, -1000, 500, {0, 0, 0, 0, 0}, 0);
        int w = t.Wall({{0, -60, -900}, {0, -60, 900}}, 1, 0, 1);
        t.Load();
        Player* p = Racer();
        Place(p, -20, 0, 0);
        p->forwardSpeed = fast ? 0x20000 : 0x8000;
        Tick(p, 40 * U, 0);
        EXPECT_EQ(p->wallContact, 1);
        if (fast) {
            EXPECT_EQ(p->softWallHit, 1);
            EXPECT_EQ(g_terCollisionMesh[w].mask, 128);
            EXPECT_GT(p->posX, 0);
        } else {
            EXPECT_EQ(p->softWallHit, 0);
            EXPECT_EQ(g_terCollisionMesh[w].mask, 1);
            EXPECT_LT(p->posX, 0);
        }
    }
}

TEST_F(TerrainTest, ARingDoorOpensForARacerWhoCanPay) {
    TerrainFixture t;
    t.Strip(-1000, 1000, -1000, 500, {0, 0, 0, 0, 0}, 0);
    int w = t.Wall({{-100, -120, 0}, {100, -120, 0}}, 1);
    t.doors.push_back({w, -1, 0, 0, 1, 20});
    t.Load();
    Player* p = Racer();
    Place(p, 0, 0, -50);
    p->ringCount = 19;
    Tick(p, 0, 0);
    EXPECT_EQ(g_itemStateTable[0].activeFlag, 1);
    p->ringCount = 25;
    Tick(p, 0, 0);
    EXPECT_EQ(g_itemStateTable[0].activeFlag, 0);
    EXPECT_EQ(p->ringCount, 5);
    EXPECT_EQ(g_terCollisionMesh[w].mask, 0);
    EXPECT_EQ(g_itemStateTable[0].storedMask0, 1);
}

// ---------------------------------------------------------------------------------------
// Loops.

// A straight road along +z with a vertical loop of radius 200 between its entry face
// (z 0..100) and its exit face (z 100..200), 200 units wide.
void BuildLoopTrack(TerrainFixture* t) {
    t->Strip(-100, 100, -400, 200, {0, 0, 0}, 0);
    int entry = t->Strip(-100, 100, 0, 100, {0, 0}, 0);
    int exit = t->Strip(-100, 100, 100, 100, {0, 0}, 0);
    t->Strip(-100, 100, 200, 200, {0, 0, 0}, 0);
    const double kPi = 3.14159265358979323846, R = 200;
    std::vector<std::pair<double, double>> rows;   // (z, height)
    rows.push_back({0, 0});
    for (int k = 0; k <= 18; k++) {
        double phi = 2 * kPi * k / 18;
        rows.push_back({100 + R * std::sin(phi), R * (1 - std::cos(phi))});
    }
    rows.push_back({200, 0});
    double length = 0;
    for (size_t k = 0; k + 1 < rows.size(); k++) {
        auto p = rows[k], q = rows[k + 1];
        double phi = (k == 0 || k + 2 >= rows.size()) ? 0.0 : 2 * kPi * (k - 0.5) / 18;
        CellRec c{};
        int y0 = static_cast<int>(std::lround(-p.second)), y1 = static_cast<int>(std::lround(-q.second));
        int z0 = static_cast<int>(std::lround(p.first)), z1 = static_cast<int>(std::lround(q.first));
        c.c[0] = {100, y0, z0};
        c.c[1] = {100, y1, z1};
        c.c[2] = {-100, y1, z1};
        c.c[3] = {-100, y0, z0};
        c.nx = 0;
        c.ny = static_cast<int>(std::lround(-std::cos(phi) * 4096));
        c.nz = static_cast<int>(std::lround(-std::sin(phi) * 4096));
        c.roll = static_cast<int>(std::lround(phi * 4096 / (2 * kPi))) & 4095;
        t->cells.push_back(c);
        length += std::hypot(q.first - p.first, q.second - p.second);
    }
    t->loops.push_back({0, static_cast<int>(t->cells.size()), entry, exit, static_cast<int>(length), 200, 1, 0});
}

TEST_F(TerrainTest, ALoopIsRiddenEndToEnd) {
    TerrainFixture t;
    BuildLoopTrack(&t);
    t.Load();
    ASSERT_EQ(g_terLoopCount, 1);
    const TerLoopEntry& l = g_terLoopTable[0];
    Player* p = Racer();
    Place(p, 10, 0, -100);
    const int speed = 30;
    int entered = 0, left = 0, minY = 0, maxRow = 0, prevLocal = -1;
    for (int i = 0; i < 300 && !left; i++) {
        if (p->loopMode)
            p->loopVelZ = speed * U;   // the control physics keeps it going
        Tick(p, 0, speed * U);
        if (p->loopMode) {
            if (entered) {
                EXPECT_GT(p->loopLocalZ, prevLocal);
            }
            entered = 1;
            prevLocal = p->loopLocalZ;
            minY = std::min(minY, p->posY);
            maxRow = std::max(maxRow, p->loopRow);
            EXPECT_LE(p->posY, 0);
        } else if (entered) {
            left = 1;
        }
    }
    ASSERT_TRUE(entered);
    ASSERT_TRUE(left) << "never came out of the far end";
    EXPECT_GT(p->loopLocalZ, l.heightRef * U);
    EXPECT_EQ(maxRow, l.cellCount - 1);
    EXPECT_LT(minY, -380 * U) << "the loop never reached its top";
    EXPECT_NEAR(p->posZ / 4096.0, 200.0, 2.0);
    // On along the road beyond it.
    for (int i = 0; i < 10; i++)
        Tick(p, 0, speed * U);
    EXPECT_EQ(p->loopMode, 0);
    EXPECT_GT(p->posZ, 300 * U);
    EXPECT_EQ(p->posY, 0);
}

TEST_F(TerrainTest, ASlowRacerOnALoopIsPulledBackToTheNearerEnd) {
    TerrainFixture t;
    BuildLoopTrack(&t);
    t.Load();
    const TerLoopEntry& l = g_terLoopTable[0];
    Player* p = Racer();
    p->loopMode = 1;
    p->loopIndex = 0;
    p->loopLocalZ = l.heightRef * U / 5;
    p->loopLocalX = l.speedRef * U / 2;
    p->loopVelZ = 0x8000;
    p->groundedFlag = 1;
    for (int i = 0; i < 200 && p->loopMode; i++)
        UpdatePlayerMovement(p);
    EXPECT_EQ(p->loopMode, 0);
    EXPECT_LT(p->loopLocalZ, 0) << "left by the far end";
    EXPECT_LT(p->velZ, 0);
    EXPECT_EQ(p->posY, 0);
}

// The loop of a generated track as a racer meets it: the middle of the rung that starts its
// entry face, the middle of the rung that ends its exit face, the race direction there, the
// road height and the height of the loop's top.
struct GeneratedLoop {
    double entryX, entryZ, exitX, exitZ, dirX, dirZ;
    int32_t roadY, topY;
};

GeneratedLoop DescribeLoop(const TerLoopEntry& l) {
    GeneratedLoop g{};
    const TerFace& in = g_terFaceTable[g_trackSurfaceData[l.rangeStart1].faceBase];
    const TerSurface& outS = g_trackSurfaceData[l.rangeStart2];
    const TerFace& out = g_terFaceTable[outS.faceBase + outS.faceCount - 1];
    TerVertex a = FaceCorner(in, 0), b = FaceCorner(in, 1), c = FaceCorner(out, 2), d = FaceCorner(out, 3);
    g.entryX = (a.x + b.x) / 2.0, g.entryZ = (a.z + b.z) / 2.0;
    g.exitX = (c.x + d.x) / 2.0, g.exitZ = (c.z + d.z) / 2.0;
    double len = std::hypot(g.exitX - g.entryX, g.exitZ - g.entryZ);
    g.dirX = (g.exitX - g.entryX) / len, g.dirZ = (g.exitZ - g.entryZ) / len;
    g.roadY = a.y * U;
    g.topY = INT32_MAX;
    for (int k = 0; k < l.cellCount; k++)
        for (const auto& corner : g_terLoopCells[l.vtxBase + k].corner)
            g.topY = std::min(g.topY, corner[1] * U);
    return g;
}

// A racer on the road `back` units before the loop's entry, on the centre line.
Player* RacerBeforeLoop(const GeneratedLoop& g, double back) {
    Player* p = Racer();
    p->posX = p->prevPosX = static_cast<int32_t>(std::lround((g.entryX - g.dirX * back) * U));
    p->posZ = p->prevPosZ = static_cast<int32_t>(std::lround((g.entryZ - g.dirZ * back) * U));
    p->posY = p->prevPosY = p->groundHeight = g.roadY;
    p->groundedFlag = 1;
    p->surfNormY = -4096;
    return p;
}

double Along(const Player* p, const GeneratedLoop& g, double fromX, double fromZ) {
    return (p->posX / 4096.0 - fromX) * g.dirX + (p->posZ / 4096.0 - fromZ) * g.dirZ;
}

TEST_F(TerrainTest, LoopsOfGeneratedTracksAreRiddenEndToEndAndASlowRacerRollsBack) {
    int loops = 0;
    for (int track = 1; track <= 5; track++) {
        SCOPED_TRACE(track);
        ASSERT_TRUE(LoadGeneratedTrack(track));
        for (int li = 0; li < g_terLoopCount; li++) {
            SCOPED_TRACE(li);
            loops++;
            const TerLoopEntry& l = g_terLoopTable[li];
            ASSERT_GT(l.cellCount, 4);
            GeneratedLoop g = DescribeLoop(l);
            ASSERT_LT(g.topY, g.roadY - 400 * U) << "the loop stands up";
            int32_t vx = static_cast<int32_t>(std::lround(g.dirX * 30 * U)), vz = static_cast<int32_t>(std::lround(g.dirZ * 30 * U));

            // Fast: in at the entry, round the top, out at the far end and on along the road.
            Player* p = RacerBeforeLoop(g, 300);
            int entered = 0, left = 0, maxRow = 0;
            int32_t minY = INT32_MAX, prevLocal = -1;
            for (int i = 0; i < 400 && !left; i++) {
                if (p->loopMode) {
                    // The control physics keeps it going straight round.
                    p->loopVelZ = 30 * U;
                    p->loopVelX = 0;
                }
                Tick(p, vx, vz);
                if (p->loopMode) {
                    ASSERT_EQ(p->loopIndex, li);
                    if (entered) {
                        ASSERT_GT(p->loopLocalZ, prevLocal);
                    }
                    entered = 1;
                    prevLocal = p->loopLocalZ;
                    minY = std::min(minY, p->posY);
                    maxRow = std::max(maxRow, p->loopRow);
                } else if (entered) {
                    left = 1;
                } else {
                    ASSERT_NEAR(p->posY / 4096.0, g.roadY / 4096.0, 1.0) << "the road before the loop is level";
                }
            }
            ASSERT_TRUE(entered) << "drove over the entry without entering the loop";
            ASSERT_TRUE(left) << "never came out of the far end";
            EXPECT_EQ(maxRow, l.cellCount - 1);
            EXPECT_LT(minY, g.topY + 40 * U) << "the loop never reached its top";
            EXPECT_NEAR(p->posX / 4096.0, g.exitX, 4.0);
            EXPECT_NEAR(p->posZ / 4096.0, g.exitZ, 4.0);
            for (int i = 0; i < 10; i++)
                Tick(p, vx, vz);
            EXPECT_EQ(p->loopMode, 0);
            EXPECT_GT(Along(p, g, g.exitX, g.exitZ), 250.0);
            EXPECT_NEAR(p->posY / 4096.0, g.roadY / 4096.0, 1.0) << "on the road beyond the loop";

            // Slow: the racer enters, is pulled back out of the entry and rolls back onto the
            // road behind it instead of staying on the loop.
            p = RacerBeforeLoop(g, 40);
            int32_t sx = vx / 3, sz = vz / 3;
            entered = 0;
            int ticks = 0;
            for (; ticks < 300; ticks++) {
                Tick(p, entered ? p->velX : sx, entered ? p->velZ : sz);
                entered |= p->loopMode;
                if (entered && !p->loopMode)
                    break;
            }
            ASSERT_TRUE(entered);
            ASSERT_LT(ticks, 300) << "stuck on the loop";
            EXPECT_LT(p->velX * g.dirX + p->velZ * g.dirZ, 0) << "rolling back";
            for (int i = 0; i < 20; i++)
                Tick(p, p->velX, p->velZ);
            EXPECT_EQ(p->loopMode, 0);
            EXPECT_LT(Along(p, g, g.entryX, g.entryZ), 0.0) << "back before the entry";
            EXPECT_NEAR(p->posY / 4096.0, g.roadY / 4096.0, 1.0) << "on the road";
        }
    }
    EXPECT_GE(loops, 1) << "no generated track has a loop";
}

TEST(TerrainAngles, ConvergeAngle12HalvesTheShorterWay) {
    struct Case {
        int cur, target, want;
    } cases[] = {{0, 0, 0},       {100, 200, 150},  {200, 100, 150},   {3000, 500, 154},
                   {500, 3000, 3346}, {4000, 100, 100}, {100, 4000, 4000}, {0, 2047, 1023}, {0, 2048, 3072}};
    for (const Case& c : cases)
        EXPECT_EQ(ConvergeAngle12(c.cur, c.target), c.want) << c.cur << " -> " << c.target;
}

// ---------------------------------------------------------------------------------------
// Water.

class WaterTest : public TerrainTest {
protected:
    void SetUp() override {
        TerrainTest::SetUp();
        g_worldBoundsA = 25.0f, g_worldBoundsB = -400.0f, g_worldBoundsD = 400.0f, g_worldBoundsE = -400.0f, g_worldBoundsC = 400.0f;
        memset(g_tileMap, 0, sizeof(g_tileMap));
        g_tpageUIAlt = 20;
        uint16_t* px = TpageAllocPixels(20, 256, 256, 1);
        ASSERT_NE(px, nullptr);
        for (int i = 0; i < 256 * 256; i++)
            px[i] = TpageRGB565(120, 90, 40);
        // Tile 1 is all water.
        for (int r = 0; r < 32; r++)
            for (int c = 32; c < 64; c++)
                px[r * 256 + c] = TpageRGB565(0, 255, 0);
        // Map: the west half of the mapped area is water (tile 1), the east half land.
        for (int row = 0; row < 128; row++)
            for (int col = 0; col < 64; col++)
                g_tileMap[row * 256 + col] = 1;
        TerrainFixture().Load();
    }
    void TearDown() override { TpageAllocPixels(20, 256, 256, 1); }
};

TEST_F(WaterTest, TheMapAndTilePageTellWaterFromLand) {
    EXPECT_EQ(IsOnTrackSurface(-5000.0f, 0.0f), 0);
    EXPECT_EQ(IsOnTrackSurface(5000.0f, 0.0f), 1);
    EXPECT_EQ(IsOnTrackSurface(20000.0f, 0.0f), 0) << "outside the mapped area is water";
    EXPECT_EQ(IsOnTrackSurface(0.0f, -1e30f), 0);
    EXPECT_EQ(IsOnTrackSurface(NAN, 0.0f), 0);
    g_worldBoundsD = g_worldBoundsB;   // no mapped area set up: no water anywhere
    EXPECT_EQ(IsOnTrackSurface(-5000.0f, 0.0f), 1);
}

TEST_F(WaterTest, ASinkingRacerGoesDownToTheLimitAndPopsUpOnLand) {
    Player* p = Racer();
    Place(p, -5000, 0, 0);
    p->charId = 0;   // type 0: sinks
    std::vector<int> depth;
    for (int i = 0; i < 8; i++) {
        p->sfxTrigger = -1;
        UpdatePlayerPhysicsA(p);
        UpdatePlayerPhysicsB(p);
        EXPECT_EQ(p->dynamicSpeedMode, 1);
        if (i == 0) {
            EXPECT_EQ(p->sfxTrigger, 21);
        }
        depth.push_back(p->yOffset);
    }
    EXPECT_EQ(depth[0], 0x10000);
    EXPECT_EQ(depth[5], 0x60000);
    EXPECT_EQ(depth[7], 0x60000);
    // Out on land: a fully sunk racer pops up with a grace period.
    Place(p, 5000, 0, 0);
    UpdatePlayerPhysicsA(p);
    UpdatePlayerPhysicsB(p);
    EXPECT_EQ(p->dynamicSpeedMode, 0);
    EXPECT_EQ(p->yOffset, 0x50000);
    EXPECT_EQ(p->sinkGraceTimer, 20);
    for (int i = 0; i < 6; i++) {
        UpdatePlayerPhysicsA(p);
        UpdatePlayerPhysicsB(p);
    }
    EXPECT_EQ(p->yOffset, 0);
}

TEST_F(WaterTest, CharacterTypesFloatRunOrSinkAndSnowFreezesTheWater) {
    struct Case {
        int charId;
        int speed;
        int snow;
        int wantAbility;
        int wantSunk;
        int wantIce;
    } cases[] = {
        {3, 0, 0, 2, 0, 0},         // type 1 floats
        {5, 0x8000, 0, 2, 0, 0},    // type 2 fast runs on water
        {5, 0x2000, 0, 0, 1, 0},    // type 2 slow sinks like type 0
        {6, 0, 0, 0, 0, 0},         // type 3 unaffected
        {0, 0, 1, 0, 0, 1},         // snow: ice, no sinking
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.charId);
        g_weatherType = c.snow ? WEATHER_SNOW : WEATHER_CLEAR;
        Player* p = Racer();
        Place(p, -5000, 0, 0);
        p->charId = static_cast<int16_t>(c.charId);
        p->forwardSpeed = c.speed;
        for (int i = 0; i < 3; i++) {
            UpdatePlayerPhysicsA(p);
            UpdatePlayerPhysicsB(p);
        }
        EXPECT_EQ(p->abilityState, c.wantAbility);
        EXPECT_EQ(p->yOffset != 0, c.wantSunk == 1);
        EXPECT_EQ(p->collisionResult, c.wantIce);
    }
}

TEST_F(WaterTest, OnARaisedSurfaceOrOnALoopThereIsNoWater) {
    Player* p = Racer();
    Place(p, -5000, -100, 0);   // more than 48 units above the floor
    p->charId = 0;
    UpdatePlayerPhysicsA(p);
    UpdatePlayerPhysicsB(p);
    EXPECT_EQ(p->yOffset, 0);
    Place(p, -5000, 0, 0);
    p->loopMode = 1;
    UpdatePlayerPhysicsA(p);
    UpdatePlayerPhysicsB(p);
    EXPECT_EQ(p->yOffset, 0);
}

// ---------------------------------------------------------------------------------------
// Hostile terrain.

void PokeEverything(uint32_t seed) {
    uint32_t s = seed;
    auto next = [&]() {
        s = s * 1103515245u + 12345u;
        return static_cast<int32_t>(s);
    };
    for (int i = 0; i < 60; i++) {
        int32_t x = next() >> (next() & 15), z = next() >> (next() & 15), y = -(next() & 0x3FFFFFF);
        QueryTerrainHeight(x, z, next());
        SampleTerrainGrid(x, z, next() & 63);
        for (int k = 0; k < 8; k++)
            PointInPolygon(x, z, next() & 0x1FFF), InterpolateGroundHeight(x, z, next() & 0x1FFF, next() & 63);
        Player* p = Racer();
        p->posX = x, p->posZ = z, p->posY = y;
        p->prevPosX = static_cast<int32_t>(static_cast<int64_t>(x) - (next() >> 8));
        p->prevPosZ = static_cast<int32_t>(static_cast<int64_t>(z) - (next() >> 8));
        p->prevPosY = y;
        p->velX = next() >> 8, p->velZ = next() >> 8, p->velY = next() >> 12;
        p->collisionLayer = next() & 63;
        p->loopMode = static_cast<int16_t>(next() & 1);
        p->loopIndex = static_cast<int16_t>(next());
        p->loopRow = next();
        p->loopLocalX = next(), p->loopLocalZ = next(), p->loopVelX = next() >> 4, p->loopVelZ = next() >> 4;
        p->hitSurfaceIdx = next(), p->hitEdgeIdx = next();
        p->overSurface = static_cast<int16_t>(next() & 1);
        p->charId = static_cast<int16_t>(next() & 15);
        p->ringCount = static_cast<int16_t>(next());
        p->forwardSpeed = next(), p->lateralSpeed = next();
        p->yawDelta = static_cast<int16_t>(next());
        p->angleYaw = next();
        p->airTimer = static_cast<int16_t>(next() & 3);
        p->groundedFlag = static_cast<int16_t>(next() & 1);
        UpdatePlayerPhysicsA(p);
        UpdatePlayerPhysicsB(p);
        UpdatePlayerMovement(p);
        UpdatePlayerMovement(p);
        DeriveGroundState(p);
        EXPECT_LE(p->posY, 0);
    }
}

TEST_F(TerrainTest, HostileTerrainImagesAreReadSafely) {
    g_trackId = 3;   // the Ruin door rules read doors 0 and 1
    // Hand-made faults: every index in every table out of range.
    TerrainFixture t;
    int s = t.Strip(-100, 100, 0, 100, {0, -10, -20}, 0);
    t.faces[0].v[2] = 9999;
    t.surfaces.push_back({3000, 500, 0, 0, 0x7FFFFFFF, 0, -5});
    t.surfaces.push_back({-7, 40, 0, 0, 0x7FFFFFFF, 0, 40});
    t.Wall({{0, 0, 0}, {10, 0, 10}}, -1, 1, 1, 255);
    t.meshes.push_back({5000, 250, 9, 1, 1, -1, 0, 0, 0x7FFFFFFF});
    t.meshes.push_back({-30, 200, 9, 1, 1, -1, 0, 0, 0x7FFFFFFF});
    t.cells.push_back({{{0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}}, 0, 0, 0, 0});
    t.loops.push_back({0, 90, s, s, 0, 0, 5, 0});
    t.loops.push_back({-4, 3, -2, 7000, 100, 0, 2000, 7});
    t.loops.push_back({0, 1, 0, 0, 0, -5, 1, 0});
    t.doors.push_back({77, -9, 1, 1, 1, 0});
    t.doors.push_back({0, 1, -1, -1, 1, -5});
    t.originX = INT_MIN / 2, t.originZ = INT_MAX - 5, t.cellW = 0x7FFFFFF, t.cellH = -3;
    std::vector<uint8_t> img = t.Bytes();
    TerrainFixture::LoadImage(img);
    PokeEverything(1);
    // A sane grid over the same tables.
    t.originX = -2048, t.originZ = -2048, t.cellW = 128, t.cellH = 128;
    TerrainFixture::LoadImage(t.Bytes());
    PokeEverything(2);
    // Header offsets, counts and grid offsets scrambled.
    img = t.Bytes();
    for (int k = 0; k < 23; k++) {
        std::vector<uint8_t> bad = img;
        uint32_t v = 0x9E3779B9u * static_cast<uint32_t>(k + 1);
        memcpy(&bad[static_cast<size_t>(k * 4)], &v, 4);
        TerrainFixture::LoadImage(bad);
        PokeEverything(static_cast<uint32_t>(k));
    }
}

TEST_F(TerrainTest, MutatedGeneratedTerrainIsReadSafely) {
    for (int track = 1; track <= 4; track += 3) {
        ASSERT_TRUE(LoadGeneratedTrack(track));
        std::vector<uint8_t> img(g_terrainImage, g_terrainImage + g_terrainImageLen);
        uint32_t s = 77u * static_cast<uint32_t>(track);
        for (int round = 0; round < 12; round++) {
            std::vector<uint8_t> bad = img;
            for (int k = 0; k < 200; k++) {
                s = s * 1103515245u + 12345u;
                bad[(s >> 8) % bad.size()] = static_cast<uint8_t>(s >> 24);
            }
            TerrainFixture::LoadImage(bad);
            PokeEverything(s);
        }
    }
}

}  // namespace

// A fast racer driven across the end of a wall, where the next wall of the road's edge takes
// over, is held like one driven at the middle of a wall: a whole tick's travel past the wall
// still finds the wall from the cell and the circle of its new position.
TEST_F(TerrainTest, WallEndsHoldFastRacers) {
    const double speeds[] = {40, 75};
    for (int track = 1; track <= 5; track++) {
        SCOPED_TRACE(track);
        ASSERT_TRUE(LoadGeneratedTrack(track));
        int tested = 0;
        std::vector<bool> listed = WallsTheGridLists();
        for (int m = 0; m < g_terCollisionMeshCount; m++) {
            const TerCollisionMesh& w = g_terCollisionMesh[m];
            int layer = SweptWallLayer(m, listed);
            if (layer < 0 || w.vtxCount < 2)
                continue;
            for (int end = 0; end < 2; end++) {
                int k = end == 0 ? 0 : w.vtxCount - 2;
                const TerWallPoint& a = g_terEdgeList[w.vtxBase + k];
                const TerWallPoint& b = g_terEdgeList[w.vtxBase + k + 1];
                double dx = b.x - a.x, dz = b.z - a.z, len = std::hypot(dx, dz);
                if (len < 20)
                    continue;
                const TerWallPoint& e = end == 0 ? a : b;
                double ux = dx / len, uz = dz / len, lx = -uz, lz = ux;
                // Just inside the wall's last few units, on its road side.
                double along = end == 0 ? 3.0 : -3.0;
                double sx = e.x + ux * along + lx * 20, sz = e.z + uz * along + lz * 20;
                int32_t px = static_cast<int32_t>(sx * U), pz = static_cast<int32_t>(sz * U);
                double road = QueryTerrainHeight(px, pz, INT32_MIN) / 4096.0;
                if (std::fabs(road - (e.y + 60)) > 20)
                    continue;   // not the road's edge on this side
                for (double v : speeds) {
                    Player* p = DriveFromRoad(px, pz, road, layer, -lx * v, -lz * v);
                    double side = (p->posX / 4096.0 - e.x) * lx + (p->posZ / 4096.0 - e.z) * lz;
                    tested++;
                    EXPECT_GT(side, 0) << "mesh " << m << " end " << end << " at speed " << v;
                }
            }
        }
        EXPECT_GT(tested, 20);
    }
}
