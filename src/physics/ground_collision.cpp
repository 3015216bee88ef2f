// Ground collision and terrain queries over the tables ParseTerrainHeader decodes.
// The loader already clamps every range to its table; the lookups here check each index
// again before use so a record written in place during a race, or a hostile table built in
// a test, can never send a read outside the stores. Every list walk is bounded.
#include "physics/ground_collision.h"

#include <cmath>
#include <cstdlib>

#include "core/kelvax_globals.h"
#include "core/player_struct.h"
#include "render/gl/texture.h"
#include "track/track_load.h"
#include "core/util.h"

// Answers where a racer stands on the terrain, whether it is on a loop or a wall, and what lies
// under a point. The grid cell of a position names a run of entries in g_terGridData, each a
// ground surface or a wall mesh, and WalkRun feeds that run to a callback. Ground queries test a
// surface's circle, then PointInPolygon, which stores the hit face in file-static state that the
// caller must read before the next PointInPolygon call; InterpolateGroundHeight then gives the
// height, and the smallest value wins. Loop surfaces hand the racer to LoopSurfaceCheck, and
// LoopGridInterpolate maps loop-local coordinates back to the world. SweepPlayerWalls tests the
// move from the previous position against wall segments and lets WallHit deflect it.
int g_qtSurfIdx = -1;
// Together with g_qtSurfIdx, this holds the surface and face behind the latest QueryTerrainHeight
// answer; both are reset to -1 at the start of each query and stay -1 when no surface qualified.
int g_qtEdgeIdx = -1;

// These hold the face, surface and layer of the latest successful PointInPolygon; a miss leaves
// the previous values in place, so they mean something only right after a call that returned 1.
static int s_hitEdgeIdx;
static int s_hitSurfaceIdx;
static int s_hitSurfaceLayer;

#define RUIN_TRACK 3
#define CITY_TRACK 2
// These are distances in fixed-point Y: 0x3FFFF is just under 64 track units and 0x7FFFF just
// under 128 track units.
#define LEDGE_STEP 0x3FFFF
#define HEAD_BUMP_RANGE 0x7FFFF

// Used by SegmentCrossed, where the product of two 64-bit coordinate differences can exceed 64
// bits.
__extension__ typedef __int128 Wide;


// trunc(radians * 4096 / 2pi) as the loop and wall code converts it.
static int AngleFromRadians(double r) {
    // The constant is 1/(2*pi), so pi/2 gives 1024 and -pi/2 gives -1024, because the conversion
    // truncates toward zero.
    return static_cast<int>(r * 4096.0 * 0.15915494327375637);
}

static const TerVertex s_zeroVertex = {0, 0, 0};

// Face vertex indices are byte offsets into the vertex table: an offset of 2 * TER_VERTEX_BYTES
// selects entry 2. A misaligned or out-of-range offset yields a vertex at the origin instead of a
// read outside the table.
static const TerVertex& Vtx(unsigned byteOfs) {
    unsigned i = byteOfs / TER_VERTEX_BYTES;
    if (byteOfs % TER_VERTEX_BYTES != 0 || static_cast<int>(i) >= g_terVertexCount)
        return s_zeroVertex;
    return g_terVertexTable[i];
}

// Returns null for any index outside the loaded count; every caller checks before use.
static const TerSurface* Surface(int idx) {
    return idx >= 0 && idx < g_terSurfaceCount ? &g_trackSurfaceData[idx] : nullptr;
}

// Face k of a surface, or null when it lies outside the face table.
static const TerFace* SurfaceFace(const TerSurface* s, int k) {
    if (k < 0 || k >= s->faceCount)
        return nullptr;
    int f = s->faceBase + k;
    return f >= 0 && f < g_terFaceCount ? &g_terFaceTable[f] : nullptr;
}

// Mesh and LoopCell follow the same null rule as Surface. Mesh is non-const because door and wall
// code rewrite a mesh's mask during a race.
static TerCollisionMesh* Mesh(int idx) {
    return idx >= 0 && idx < g_terCollisionMeshCount ? &g_terCollisionMesh[idx] : nullptr;
}

static const TerLoopCell* LoopCell(int idx) {
    return idx >= 0 && idx < g_terLoopCellCount ? &g_terLoopCells[idx] : nullptr;
}

// Inner side of the edge A -> B (track units) for the fixed-point point P: side >= 0.
static int64_t EdgeSide(const TerVertex& a, const TerVertex& b, int32_t px, int32_t pz) {
    int64_t ex = (static_cast<int64_t>(a.x) - b.x) * 4096;
    int64_t ez = (static_cast<int64_t>(b.z) - a.z) * 4096;
    return ex * (static_cast<int64_t>(pz) - static_cast<int64_t>(a.z) * 4096) +
           ez * (static_cast<int64_t>(px) - static_cast<int64_t>(a.x) * 4096);
}

// Converts to track units (>> 12), subtracts the grid origin and divides by the cell size; a cell
// size of zero or less is treated as 1, so there is no division by zero. Cells are numbered row by
// row along z. For example, worldX 0x50000 (80 units), origin 16 and width 32 give column 2.
int TerrainGridCell(int32_t worldX, int32_t worldZ) {
    int64_t w = g_aiGridCellWidth > 0 ? g_aiGridCellWidth : 1;
    int64_t h = g_aiGridCellHeight > 0 ? g_aiGridCellHeight : 1;
    int64_t cx = ((static_cast<int64_t>(worldX) >> 12) - g_aiGridOriginX) / w;
    int64_t cz = ((static_cast<int64_t>(worldZ) >> 12) - g_aiGridOriginZ) / h;
    if (cx < 0 || cx >= TER_GRID_CELLS || cz < 0 || cz >= TER_GRID_CELLS)
        return -1;
    return static_cast<int>(cx + TER_GRID_CELLS * cz);
}

// Returns the start of the cell's run in g_terGridData, or -1 when the position is off the grid,
// no terrain is loaded, the index points outside the store, or the run begins with the empty
// marker.
int TerrainCellList(int32_t worldX, int32_t worldZ) {
    int cell = TerrainGridCell(worldX, worldZ);
    if (cell < 0 || !g_terGridIndex || !g_terGridData)   // no terrain loaded yet
        return -1;
    int at = g_terGridIndex[cell];
    if (at < 0 || at >= g_terGridDataCount || g_terGridData[at] == TERGRID_EMPTY)
        return -1;
    return at;
}

// Walks a grid run: calls fn(entry) for each entry until the last one or the end of the
// store; fn returns nonzero to stop early.
template <typename Fn>
static void WalkRun(int at, Fn fn) {
    if (at < 0)
        return;
    for (int i = at; i < g_terGridDataCount; i++) {
        unsigned e = g_terGridData[i];
        // The entry that carries TERGRID_LAST is still passed to fn before the walk ends, while an
        // empty marker ends the walk without calling fn.
        if (e == TERGRID_EMPTY || fn(e))
            return;
        if (e & TERGRID_LAST)
            return;
    }
}

// Compares the squared distance in track units. With dx=3, dz=4 and r2=25, the inclusive form used
// for walls gives 1 and the strict form used for ground gives 0.
static int InCircle(int32_t x, int32_t z, int cx, int cz, int32_t r2, int inclusive) {
    int64_t dx = (static_cast<int64_t>(x) >> 12) - cx;
    int64_t dz = (static_cast<int64_t>(z) >> 12) - cz;
    int64_t d = dx * dx + dz * dz;
    return inclusive ? d <= r2 : d < r2;
}

// The surface is a strip of four-sided faces. Face 0's edge 0->1 and the last face's edge 2->3
// close its ends. A binary search over each face's start edge 0->1 finds the last face whose start
// edge has P inside, and then that face's side edges 1->2 and 3->0 must hold P as well. This
// relies on the faces being ordered along the strip.
int PointInPolygon(int32_t playerX, int32_t playerZ, int surfIdx) {
    const TerSurface* s = Surface(surfIdx);
    if (!s || s->faceCount <= 0)
        return 0;
    const TerFace* first = SurfaceFace(s, 0);
    const TerFace* last = SurfaceFace(s, s->faceCount - 1);
    if (!first || !last)
        return 0;
    if (EdgeSide(Vtx(first->vtxIdx[0]), Vtx(first->vtxIdx[1]), playerX, playerZ) < 0)
        return 0;
    if (EdgeSide(Vtx(last->vtxIdx[2]), Vtx(last->vtxIdx[3]), playerX, playerZ) < 0)
        return 0;
    int lo = 0, hi = s->faceCount;
    // With 8 faces and P between the start edges of faces 5 and 6, the search runs lo 0->4 (mid 4
    // inside), then hi 8->6 (mid 6 outside), then lo 4->5, and stops at face 5.
    while (hi - lo > 1) {
        int mid = lo + (hi - lo) / 2;
        const TerFace* f = SurfaceFace(s, mid);
        if (!f)
            return 0;
        if (EdgeSide(Vtx(f->vtxIdx[0]), Vtx(f->vtxIdx[1]), playerX, playerZ) < 0)
            hi = mid;
        else
            lo = mid;
    }
    const TerFace* f = SurfaceFace(s, lo);
    if (!f)
        return 0;
    if (EdgeSide(Vtx(f->vtxIdx[1]), Vtx(f->vtxIdx[2]), playerX, playerZ) < 0 ||
        EdgeSide(Vtx(f->vtxIdx[3]), Vtx(f->vtxIdx[0]), playerX, playerZ) < 0)
        return 0;
    s_hitEdgeIdx = lo;
    s_hitSurfaceIdx = surfIdx;
    s_hitSurfaceLayer = s->layer;
    return 1;
}

int LastHitEdgeIdx() {
    return s_hitEdgeIdx;
}
int LastHitSurfaceIdx() {
    return s_hitSurfaceIdx;
}
int LastHitSurfaceLayer() {
    return s_hitSurfaceLayer;
}

// The quad is split along its diagonal v0-v2, and P's side of that diagonal chooses the triangle
// (v0,v2,v3) or (v0,v1,v2). The triangle's vertices are sorted by z into L (smallest), M and T
// (largest). The two triangle edges leaving S are stepped to P's z row, and the height is then
// interpolated across x between those two points. The result is in fixed point.
int32_t InterpolateGroundHeight(int32_t playerX, int32_t playerZ, int surfIdx, int edgeIdx) {
    const TerSurface* s = Surface(surfIdx);
    const TerFace* f = s ? SurfaceFace(s, edgeIdx) : nullptr;
    if (!f)
        return 0;
    const TerVertex& v0 = Vtx(f->vtxIdx[0]);
    const TerVertex& v1 = Vtx(f->vtxIdx[1]);
    const TerVertex& v2 = Vtx(f->vtxIdx[2]);
    const TerVertex& v3 = Vtx(f->vtxIdx[3]);
    const TerVertex *first = &v0, *second, *third;
    if (EdgeSide(v0, v2, playerX, playerZ) >= 0)
        second = &v2, third = &v3;
    else
        second = &v1, third = &v2;
    const TerVertex *X, *Y, *T, *R, *M, *L;
    if (first->z <= third->z)
        X = third, Y = first;
    else
        X = first, Y = third;
    if (second->z >= X->z)
        T = second, R = X;
    else
        T = X, R = second;
    if (Y->z <= R->z)
        M = R, L = Y;
    else
        M = Y, L = R;
    int64_t pz = static_cast<int64_t>(playerZ) >> 12;
    const TerVertex *S = L, *E = T;
    // Past M's row, the stepping starts from T, so both stepped edges (T->M and T->L) stay within
    // the triangle's upper half.
    if (pz >= M->z && T->z != M->z)
        S = T, E = L;
    int64_t ax = static_cast<int64_t>(S->x) * 4096, ay = static_cast<int64_t>(S->y) * 4096;
    int64_t bx = ax, by = ay;
    if (pz != S->z) {
        int64_t dz = std::llabs(pz - S->z);
        if (M->z != S->z) {
            int64_t span = std::abs(M->z - S->z);
            // Each slope is an integer step per track unit of z that is multiplied by dz, so the
            // rounding of one step grows with the distance from S.
            bx = static_cast<int64_t>(S->x) * 4096 + dz * ((static_cast<int64_t>(M->x) * 4096 - static_cast<int64_t>(S->x) * 4096) / span);
            by = static_cast<int64_t>(S->y) * 4096 + dz * ((static_cast<int64_t>(M->y) * 4096 - static_cast<int64_t>(S->y) * 4096) / span);
        }
        if (E->z != S->z) {
            int64_t span = std::abs(E->z - S->z);
            ax = static_cast<int64_t>(S->x) * 4096 + dz * (((static_cast<int64_t>(E->x) - S->x) * 4096) / span);
            ay = static_cast<int64_t>(S->y) * 4096 + dz * (((static_cast<int64_t>(E->y) - S->y) * 4096) / span);
        }
    }
    int64_t xA = ax >> 12, xB = bx >> 12, px = static_cast<int64_t>(playerX) >> 12;
    int64_t h;
    // For example, xA=0 with ay=0, xB=8 with by=8*4096, and px=2 give h = (8*4096/8)*2 = 8192,
    // which is 2 units.
    if (xA == xB) {
        h = (ay + by) / 2;
    } else {
        int64_t minX = xA < xB ? xA : xB;
        if (px == minX) {
            h = xA < xB ? ay : by;
        } else {
            int64_t d = std::llabs(px - minX);
            if (xB < xA)
                h = by + ((ay - by) / (xA - xB)) * d;
            else
                h = ay + ((by - ay) / (xB - xA)) * d;
        }
    }
    return Wrap32(h);
}

// With no face, for example the -1 that DeriveGroundState passes when nothing was found, the
// result is the unit normal (0,-4096,0).
void TerrainFaceNormal(int surfIdx, int edgeIdx, int* nx, int* ny, int* nz) {
    const TerSurface* s = Surface(surfIdx);
    const TerFace* f = s ? SurfaceFace(s, edgeIdx) : nullptr;
    if (!f) {
        *nx = 0, *ny = -4096, *nz = 0;
        return;
    }
    *nx = f->normalX, *ny = f->normalY, *nz = f->normalZ;
}

static int DoorOpen(int door) {
    // A door the terrain does not have counts as closed.
    return door >= 0 && door < g_terCollectibleCount && g_itemStateTable[door].activeFlag == 0;
}

// Ruin: the floors behind the two doors vanish while the doors stand open.
static int SurfaceHiddenByDoor(int surf) {
    if (g_trackId != RUIN_TRACK)
        return 0;
    if (surf >= 393 && surf <= 397 && DoorOpen(0))
        return 1;
    if ((surf == 63 || surf == 259 || (surf >= 303 && surf <= 305)) && DoorOpen(1))
        return 1;
    return 0;
}

// The ground surface of grid entry e when (x, z) lies on it: inside its circle, then on one of
// its faces (PointInPolygon remembers which). Null for a wall entry or a surface elsewhere.
static const TerSurface* GroundEntryUnder(unsigned e, int32_t x, int32_t z, int* surfOut) {
    if (e & TERGRID_WALL)
        return nullptr;
    int surf = static_cast<int>(e & TERGRID_INDEX);
    const TerSurface* s = Surface(surf);
    // The circle test is the cheap rejection before the face search; success also leaves
    // s_hitEdgeIdx set for the caller.
    if (!s || !InCircle(x, z, s->centerX, s->centerZ, s->radiusSq, 0) || !PointInPolygon(x, z, surf))
        return nullptr;
    *surfOut = surf;
    return s;
}

// On the city track, these surfaces never count as a ledge step when they lie on a layer above the
// racer's.
static int CityNoStepSurface(int surf) {
    return g_trackId == CITY_TRACK && surf >= 501 && surf <= 504;
}

// Clamps a fixed-point coordinate into the grid; 1 when it was moved.
static int ClampToGrid(int32_t* v, int origin, int cell) {
    int64_t lo = static_cast<int64_t>(origin) * 4096;
    int64_t hi = (static_cast<int64_t>(origin) + 32LL * cell - 1) * 4096;
    if (lo < INT32_MIN)
        lo = INT32_MIN;
    if (hi > INT32_MAX)
        hi = INT32_MAX;
    if (hi < lo)
        hi = lo;
    if (*v < lo) {
        *v = static_cast<int32_t>(lo);
        return 1;
    }
    if (*v > hi) {
        *v = static_cast<int32_t>(hi);
        return 1;
    }
    return 0;
}

void GroundCollision(Player* p) {
    if (!p)
        return;
    p->overSurface = 0;
    // Without a terrain there is no grid to keep the racer in: it runs on the floor plane.
    if (g_terrainImageLen >= TER_HEADER_BYTES) {
        // The clamp runs before the grid lookup, so TerrainCellList sees a position inside the
        // grid, and the velocity on the clamped axis is stopped.
        if (ClampToGrid(&p->posX, g_aiGridOriginX, g_aiGridCellWidth))
            p->velX = 0;
        if (ClampToGrid(&p->posZ, g_aiGridOriginZ, g_aiGridCellHeight))
            p->velZ = 0;
    }
    int32_t best = 0;
    int bestLayer = 0;
    int onLoop = 0;
    WalkRun(TerrainCellList(p->posX, p->posZ), [&](unsigned e) {
        int surf = 0;
        const TerSurface* s = GroundEntryUnder(e, p->posX, p->posZ, &surf);
        if (!s || SurfaceHiddenByDoor(surf))
            return 0;
        int edge = s_hitEdgeIdx;
        int32_t h = InterpolateGroundHeight(p->posX, p->posZ, surf, edge);
        // A loop surface takes over: LoopSurfaceCheck has already set the loop state, and the
        // function returns without touching groundHeight or the layer.
        if (LoopSurfaceCheck(p, surf, h)) {
            onLoop = 1;
            return 1;
        }
        int counts = s->layer <= p->collisionLayer;
        if (!counts) {
            int64_t above = static_cast<int64_t>(p->posY) - h;
            if (p->airTimer != 0 && h < p->posY && above <= HEAD_BUMP_RANGE && p->velY < 0)
                p->velY = 0;   // head bump under a higher level
            else if (!CityNoStepSurface(surf))
                counts = above <= LEDGE_STEP;
        }
        if (!counts)
            return 0;
        p->overSurface = 1;
        // Because best starts at 0, only heights of 0 or less can become best, and among those the
        // smallest wins, with a tie going to the later entry. With no such surface the ground is 0
        // on layer 0.
        if (best >= h) {
            p->hitSurfaceIdx = surf;
            p->hitEdgeIdx = edge;
            best = h;
            bestLayer = s->layer;
        }
        return 0;
    });
    if (onLoop)
        return;
    p->groundHeight = best;
    p->loopMode = 0;
    // Dropping to a lower layer leaves the ground: a grounded racer gets savedVelocity back as
    // velY, and the air timer is started if it was idle.
    if (bestLayer < p->collisionLayer) {
        if (p->groundedFlag)
            p->velY = p->savedVelocity;
        p->groundedFlag = 0;
        if (p->airTimer == 0)
            p->airTimer = 1;
    }
    // Being at or past the ground value, meaning posY >= best, grounds the racer whatever happened
    // above.
    if (p->posY >= best) {
        p->groundedFlag = 1;
        p->airTimer = 0;
    } else if (p->groundedFlag) {
        p->airTimer = 0;
    }
    p->collisionLayer = bestLayer;
}

// Performs the same walk as GroundCollision but changes only groundHeight and the surface normal,
// for example for state derived after the physics step. A grounded racer keeps its own Y as the
// ground, and the normal comes from the best face, or is the default when none qualified.
void DeriveGroundState(Player* p) {
    if (!p)
        return;
    if (p->loopMode) {
        p->groundHeight = p->posY;
        return;
    }
    int32_t best = 0;
    int bestSurf = -1, bestEdge = 0;
    WalkRun(TerrainCellList(p->posX, p->posZ), [&](unsigned e) {
        int surf = 0;
        const TerSurface* s = GroundEntryUnder(e, p->posX, p->posZ, &surf);
        if (!s || SurfaceHiddenByDoor(surf))
            return 0;
        int edge = s_hitEdgeIdx;
        int32_t h = InterpolateGroundHeight(p->posX, p->posZ, surf, edge);
        if (s->layer > p->collisionLayer &&
            (CityNoStepSurface(surf) || static_cast<int64_t>(p->posY) - h > LEDGE_STEP))
            return 0;
        if (h <= best) {
            best = h;
            bestSurf = surf;
            bestEdge = edge;
        }
        return 0;
    });
    p->groundHeight = p->groundedFlag ? p->posY : best;
    int nx, ny, nz;
    TerrainFaceNormal(bestSurf, bestEdge, &nx, &ny, &nz);
    p->surfNormX = static_cast<int16_t>(nx);
    p->surfNormY = static_cast<int16_t>(ny);
    p->surfNormZ = static_cast<int16_t>(nz);
}

// Applies no layer or door filter. Only heights strictly between minY and 0 are considered, and
// the smallest is kept. For example, with minY -0x50000 and candidates -0x60000, -0x20000 and
// 0x10000, the result is -0x20000, and its surface and face are left in g_qtSurfIdx and
// g_qtEdgeIdx.
int32_t QueryTerrainHeight(int32_t worldX, int32_t worldZ, int32_t minY) {
    int32_t best = 0;
    g_qtSurfIdx = -1;
    g_qtEdgeIdx = -1;
    WalkRun(TerrainCellList(worldX, worldZ), [&](unsigned e) {
        int surf = 0;
        if (!GroundEntryUnder(e, worldX, worldZ, &surf))
            return 0;
        int edge = s_hitEdgeIdx;
        int32_t h = InterpolateGroundHeight(worldX, worldZ, surf, edge);
        if (minY < h && h < best) {
            best = h;
            g_qtSurfIdx = surf;
            g_qtEdgeIdx = edge;
        }
        return 0;
    });
    return best;
}

int32_t SampleTerrainGrid(int32_t worldX, int32_t worldZ, int heightThreshold) {
    int32_t best = 0;
    // Outside the grid there is nothing to sample (the cell index would leave the table).
    WalkRun(TerrainCellList(worldX, worldZ), [&](unsigned e) {
        if (e & TERGRID_WALL)
            return 0;
        int surf = static_cast<int>(e & TERGRID_INDEX);
        const TerSurface* s = Surface(surf);
        // Surfaces whose layer exceeds heightThreshold are skipped before the geometry tests.
        // Doors are not consulted, and the result is the smallest height below 0, or 0 when there
        // is none.
        if (!s || s->layer > heightThreshold)
            return 0;
        if (!InCircle(worldX, worldZ, s->centerX, s->centerZ, s->radiusSq, 0) || !PointInPolygon(worldX, worldZ, surf))
            return 0;
        int32_t h = InterpolateGroundHeight(worldX, worldZ, surf, s_hitEdgeIdx);
        if (h < best)
            best = h;
        return 0;
    });
    return best;
}

// ---------------------------------------------------------------------------------------
// Loops.

int ComputeDirectionalDistance(int x1, int z1, int x2, int z2, int x3, int z3) {
    // This is the offset of point 1 across the line through point 2 in the direction 2->3,
    // measured with the angle table. With 2->3 along +z (angle 0) the sine term is zero, leaving
    // only x1 - x2.
    int a = AngleFromRadians(std::atan2(static_cast<double>(x3 - x2), static_cast<double>(z3 - z2)));
    int64_t v = static_cast<int64_t>(z1 - z2) * (SinA(-a) >> 2) + static_cast<int64_t>(x1 - x2) * (CosA(-a) >> 2);
    return Wrap32(v / 4096);
}

void ComputeScaledOffset(Player* p, const TerLoopEntry* loop, int row, int alongFrac, int acrossFrac) {
    if (!p || !loop || loop->cellCount <= 0)
        return;
    // Row r covers loop-local Z from r*rowLength up to the next row. For example, heightRef 100
    // and 4 cells give rowLength 102400, and row 2 at alongFrac 2048 gives 256000; acrossFrac 4096
    // with speedRef 10 gives loopLocalX 40960. LoopGridInterpolate reverses both values.
    int64_t rowLength = static_cast<int64_t>(loop->heightRef) * 4096 / loop->cellCount;
    p->loopLocalZ = Wrap32(rowLength * row + rowLength * alongFrac / 4096);
    p->loopLocalX = Wrap32(static_cast<int64_t>(acrossFrac) * loop->speedRef);
}

static int CellLength(int ax, int az, int bx, int bz) {
    float dx = static_cast<float>(ax - bx), dz = static_cast<float>(az - bz);
    // The minimum of 1 means FracOf never divides by zero.
    int v = static_cast<int>(std::sqrt(dx * dx + dz * dz)) & 0xFFFFFF;
    return v < 1 ? 1 : v;
}

static int FracOf(int dist, int size) {
    // The half-size shift maps a distance from the cell's midline, running -size/2..size/2, onto
    // 0..4096. For example, size 200 gives 2048 at distance 0, 4096 at 100, and 0 (clamped) at
    // -150.
    int64_t f = (static_cast<int64_t>(dist) + size / 2) * 4096 / size;
    return f < 0 ? 0 : f > 4096 ? 4096 : static_cast<int>(f);
}

int LoopSurfaceCheck(Player* p, int surfaceIdx, int32_t heightThreshold) {
    // heightThreshold is the surface height found by the caller, and a racer whose posY has not
    // reached it stays off the loop.
    if (!p || p->posY < heightThreshold)
        return 0;
    int found = -1, row = 0;
    for (int i = 0; i < g_terLoopCount && found < 0; i++) {
        const TerLoopEntry& l = g_terLoopTable[i];
        if (l.cellCount <= 0 || l.rangeSize <= 0)
            continue;
        int r = -1;
        // Surfaces from rangeStart1 map to the first rows, and the rangeSize surfaces that end at
        // rangeStart2 map to the last rows. For example, 10 cells, rangeStart2 50 and rangeSize 3
        // map surfaces 48, 49 and 50 to rows 7, 8 and 9. The first loop that matches wins.
        if (surfaceIdx >= l.rangeStart1 && surfaceIdx < l.rangeStart1 + l.rangeSize)
            r = surfaceIdx - l.rangeStart1;
        else if (surfaceIdx > l.rangeStart2 - l.rangeSize && surfaceIdx <= l.rangeStart2)
            r = surfaceIdx + l.cellCount - l.rangeStart2 - 1;
        // A row outside the loop's cells (more end surfaces than cells) leads nowhere.
        if (r < 0 || r >= l.cellCount || !LoopCell(l.vtxBase + r))
            continue;
        found = i;
        row = r;
    }
    if (found < 0)
        return 0;
    const TerLoopEntry* l = &g_terLoopTable[found];
    p->loopIndex = static_cast<int16_t>(found);
    p->groundedFlag = 1;
    p->loopMode = 1;
    p->airTimer = 0;
    p->loopRow = row;
    p->overSurface = 1;
    // The racer is snapped onto the surface, and from here on its position within the cell sets
    // the loop-local coordinates.
    p->posY = heightThreshold;
    const TerLoopCell* c = LoopCell(l->vtxBase + row);
    int c0x = c->corner[0][0], c0z = c->corner[0][2], c1x = c->corner[1][0], c1z = c->corner[1][2];
    int c2x = c->corner[2][0], c2z = c->corner[2][2], c3x = c->corner[3][0], c3z = c->corner[3][2];
    // These are the midpoints of the cell's four sides. The line p32-p01 splits the width and the
    // line p03-p12 splits the length, so the offset across one midline is the distance along the
    // other.
    int p01x = (c0x + c1x) / 2, p01z = (c0z + c1z) / 2;
    int p32x = (c3x + c2x) / 2, p32z = (c3z + c2z) / 2;
    int p03x = (c0x + c3x) / 2, p03z = (c0z + c3z) / 2;
    int p12x = (c1x + c2x) / 2, p12z = (c1z + c2z) / 2;
    int width = CellLength(p01x, p01z, p32x, p32z);
    int length = CellLength(p12x, p12z, p03x, p03z);
    int x = p->posX >> 12, z = p->posZ >> 12;
    int along = ComputeDirectionalDistance(x, z, p32x, p32z, p01x, p01z);
    int across = ComputeDirectionalDistance(x, z, p03x, p03z, p12x, p12z);
    int acrossFrac = FracOf(across, width);
    int alongFrac = FracOf(along, length);
    ComputeScaledOffset(p, l, row, alongFrac, acrossFrac);
    int b = l->surfAngle;
    int64_t vx = p->velX, vz = p->velZ;
    // The world velocity is rotated into the loop's frame by the loop's surface angle and
    // quartered.
    p->loopVelX = Wrap32(((CosA(-b) * vx + SinA(-b) * vz) / 4096) >> 2);
    p->loopVelZ = Wrap32(((CosA(-b) * vz - SinA(-b) * vx) / 4096) >> 2);
    p->pitchCombo = 0;
    return 1;
}

// Reverses ComputeScaledOffset. The row is loopLocalZ / rowLength, and e is the fraction through
// that row. Both the near (0-1) and far (3-2) corner edges are interpolated by e, and the result
// is blended by the across fraction loopLocalX / speedRef. For example, 4 rows with rowLength
// 102400 and loopLocalZ 256000 give row 2 with e = 2048.
void LoopGridInterpolate(Player* p, const TerLoopEntry* loop) {
    if (!p || !loop)
        return;
    int rows = loop->cellCount;
    if (rows <= 0)
        return;
    int64_t rowLength = static_cast<int64_t>(loop->heightRef) * 4096 / rows;
    if (rowLength <= 0)
        return;
    int64_t lz = p->loopLocalZ;
    int64_t row = lz / rowLength, rem = lz % rowLength;
    // Past the last row the racer is held at that row's end edge.
    if (row > rows - 1) {
        row = rows - 1;
        rem = rowLength - 1;
    } else if (lz < 0) {
        // Before the first row: its start edge.
        row = 0;
        rem = 0;
    }
    const TerLoopCell* c = LoopCell(loop->vtxBase + static_cast<int>(row));
    if (!c)
        return;
    p->loopRow = static_cast<int32_t>(row);
    int64_t e = rem * 4096 / rowLength;
    int64_t g = loop->speedRef > 0 ? static_cast<int64_t>(p->loopLocalX) * 4096 / (static_cast<int64_t>(loop->speedRef) * 4096) : 0;
    int32_t out[3];
    for (int k = 0; k < 3; k++) {
        int64_t nearV = c->corner[0][k] + (static_cast<int64_t>(c->corner[1][k]) - c->corner[0][k]) * e / 4096;
        int64_t farV = c->corner[3][k] + (static_cast<int64_t>(c->corner[2][k]) - c->corner[3][k]) * e / 4096;
        // The corners are in track units, so the blend is scaled by 4096 back to fixed-point world
        // coordinates.
        out[k] = Wrap32((nearV + (farV - nearV) * g / 4096) * 4096);
    }
    p->posX = out[0];
    p->posY = out[1];
    p->posZ = out[2];
}

// ---------------------------------------------------------------------------------------
// Water.

int IsOnTrackSurface(float x, float z) {
    float a = g_worldBoundsA, b = g_worldBoundsB, c = g_worldBoundsC, d = g_worldBoundsD, e = g_worldBoundsE;
    // No mapped area (bounds not set up for this level): no map, so no water.
    if ((d - b) * a == 0.0f || (c - e) * a == 0.0f)
        return 1;
    // This maps the bounds onto a 4096-wide map axis: x = b*a gives 0 and x = d*a gives 4096. Z is
    // mapped the same way between e and c.
    float fx = (x - b * a) / ((d - b) * a * 0.0078125f) * 32.0f;
    float fz = (z - e * a) / ((c - e) * a * 0.0078125f) * 32.0f;
    // Degenerate bounds or points far away give no map position: water, like the outside.
    if (!(fx > -1.0f && fx < 4096.0f && fz > -1.0f && fz < 4096.0f))
        return 0;
    int gx = static_cast<int>(fx), gz = static_cast<int>(fz);
    if (gx < 0 || gx > 4095 || gz < 0 || gz > 4095)
        return 0;
    // The map's z runs the opposite way, so it is flipped before indexing the 128-by-128 grid of
    // 32-unit tiles, which has a row stride of 256.
    int t = g_tileMap[((4095 - gz) >> 5) * 256 + (gx >> 5)];
    // Only the two playfield tile pages hold tiles; other indices name no tile.
    if (t >= 128)
        return 1;
    // Each page holds 64 tiles in an 8-by-8 grid of 32-pixel squares, 256 texels wide, and the
    // position inside the tile picks the texel.
    int page = g_tpageUIAlt + (t >> 6);
    if (page < 0 || page >= TPAGE_COUNT || !g_tpagePixelBuf[page])
        return 1;
    int w = 0, h = 0;
    TpageSize(page, &w, &h);
    int row = ((t >> 3) & 7) * 32 + ((4095 - gz) & 31);
    int col = (t & 7) * 32 + (gx & 31);
    if (w < 256 || row >= h)
        return 1;
    unsigned texel = g_tpagePixelBuf[page][row * 256 + col];
    // A texel with every bit of 0xF800 and 0x1F clear and every bit of 0x7C0 set marks water.
    if ((texel & 0xF800) == 0 && (texel & 0x1F) == 0 && (texel & 0x7C0) == 0x7C0)
        return 0;
    return 1;
}

// ---------------------------------------------------------------------------------------
// Ring doors and walls.

static int LayerMask(const Player* p) {
    int layer = p->collisionLayer;
    // Layers outside 0..15 give mask 0, which matches no mesh, so every wall and door check skips
    // such a racer.
    return layer >= 0 && layer < 16 ? (1 << layer) : 0;
}

// Opens door nodeIndex. Clearing activeFlag makes DoorOpen true and stops CheckRingDoors from
// charging for the door again. Each of the door's meshes that exists swaps its live mask with the
// stored one, so the mesh takes on the stored layer set.
void SwapLinkedListNodes(int nodeIndex) {
    if (nodeIndex < 0 || nodeIndex >= g_terCollectibleCount)
        return;
    TerItemState* d = &g_itemStateTable[nodeIndex];
    d->activeFlag = 0;
    if (TerCollisionMesh* m = Mesh(d->meshIdx0)) {
        int16_t t = m->mask;
        m->mask = d->storedMask0;
        d->storedMask0 = t;
    }
    if (TerCollisionMesh* m = Mesh(d->meshIdx1)) {
        int16_t t = m->mask;
        m->mask = d->storedMask1;
        d->storedMask1 = t;
    }
}

// Only the first active door that the racer can pay for and whose mesh circle it touches on its
// layer is opened, with at most one per call. For example, 30 rings against a cost of 20 leave 10.
void CheckRingDoors(Player* p) {
    if (!p)
        return;
    int m = LayerMask(p);
    for (int i = 0; i < g_terCollectibleCount; i++) {
        const TerItemState& d = g_itemStateTable[i];
        if (d.activeFlag != 1 || p->ringCount < d.ringCost)
            continue;
        int touch = 0;
        for (int k = 0; k < 2 && !touch; k++) {
            const TerCollisionMesh* w = Mesh(k == 0 ? d.meshIdx0 : d.meshIdx1);
            if (w && (m & w->mask) && InCircle(p->posX, p->posZ, w->centerX, w->centerZ, w->radiusSq, 0))
                touch = 1;
        }
        if (!touch)
            continue;
        p->ringCount = static_cast<int16_t>(p->ringCount - d.ringCost);
        SwapLinkedListNodes(i);
        return;
    }
}

struct WallSeg {
    int64_t x0, y0, z0, x1, y1, z1;   // track units
};

// Crossing of the move from (ox, oz) to (x, z) over the segment, from its left side to its
// right side; the segment is stretched and the move widened by 1/4096 of its length.
static int SegmentCrossed(const WallSeg& s, int64_t x, int64_t z, int64_t ox, int64_t oz) {
    int64_t dx = s.x1 - s.x0, dz = s.z1 - s.z0;
    // The segment is stretched by its own (dx, dz) at both ends, and the new and old points are
    // pushed sideways by its perpendicular, in opposite directions.
    int64_t ax = s.x0 * 4096 - dx, az = s.z0 * 4096 - dz;
    int64_t bx = s.x1 * 4096 + dx, bz = s.z1 * 4096 + dz;
    int64_t qx = x + dz, qz = z - dx;
    int64_t px = ox - dz, pz = oz + dx;
    // A move that ends on the left of the stretched segment is not a crossing. After that, all
    // three cross products built from the old point, the new point and the segment ends must be at
    // least 0.
    if (static_cast<Wide>(bz - az) * (qx - ax) < static_cast<Wide>(bx - ax) * (qz - az))
        return 0;
    Wide c1 = static_cast<Wide>(qx - px) * (bz - pz) - static_cast<Wide>(qz - pz) * (bx - px);
    Wide c2 = static_cast<Wide>(qx - ax) * (pz - az) - static_cast<Wide>(qz - az) * (px - ax);
    Wide c3 = static_cast<Wide>(az - bz) * (px - bx) - static_cast<Wide>(ax - bx) * (pz - bz);
    return c1 >= 0 && c2 >= 0 && c3 >= 0;
}

// Segment k joins points vtxBase+k and vtxBase+k+1 of the edge list, so a mesh of n points has n-1
// segments. A 0 result, when either point is outside the list, ends the caller's segment loop.
static int GetSegment(const TerCollisionMesh& w, int k, WallSeg* s) {
    int i = w.vtxBase + k;
    if (i < 0 || i + 1 >= g_terEdgeCount)
        return 0;
    const TerWallPoint& a = g_terEdgeList[i];
    const TerWallPoint& b = g_terEdgeList[i + 1];
    *s = WallSeg{a.x, a.y, a.z, b.x, b.y, b.z};
    return 1;
}

// 1 when the top of a height-gated wall lies below the middle of the move.
static int PassesOverWall(const Player* p, const WallSeg& s, int64_t x, int64_t z) {
    int64_t mid = (static_cast<int64_t>(p->prevPosY) + p->posY) >> 1;
    int64_t dx = s.x1 - s.x0, dz = s.z1 - s.z0;
    int a = AngleFromRadians(std::atan2(static_cast<double>(dx), static_cast<double>(dz)));
    int64_t sn = SinA(-a), cs = CosA(-a);
    // t is the midpoint of the move projected along the segment from its start, and it is clamped
    // to the segment so the wall top is read between y0 and y1. For example, y0=10, y1=20 and t =
    // len/2 give a top of 15 units.
    int64_t t = (sn * (s.x0 * 4096 - ((x + p->prevPosX) >> 1)) + (((z + p->prevPosZ) >> 1) - s.z0 * 4096) * cs) / 4096;
    int64_t len = ((dz * 4096) * cs - dx * 4096 * sn) >> 12;
    if (t > len)
        t = len;
    if (t < 0)
        t = 0;
    int64_t top = s.y0 * 4096 + (len > 0 ? (s.y1 - s.y0) * ((t * 4096) / len) : 0);
    return mid < top;
}

// 1 when any wall of the cell of (x, z) is crossed by the move from the previous position.
static int AnyWallCrossed(const Player* p, int64_t x, int64_t z, int m) {
    int crossed = 0;
    WalkRun(TerrainCellList(Wrap32(x), Wrap32(z)), [&](unsigned e) {
        if (!(e & TERGRID_WALL))
            return 0;
        const TerCollisionMesh* w = Mesh(static_cast<int>(e & TERGRID_INDEX));
        if (!w || !(m & w->mask) || !InCircle(Wrap32(x), Wrap32(z), w->centerX, w->centerZ, w->radiusSq, 1))
            return 0;
        WallSeg s;
        for (int k = 0; k + 1 < w->vtxCount && GetSegment(*w, k, &s); k++)
            if (SegmentCrossed(s, x, z, p->prevPosX, p->prevPosZ)) {
                crossed = 1;
                return 1;
            }
        return 0;
    });
    return crossed;
}

static void WallHit(Player* p, TerCollisionMesh* w, const WallSeg& s) {
    p->wallContact = 1;
    p->renderState = 0x30002;
    int16_t broken = static_cast<int16_t>(g_trackId == CITY_TRACK && p->posX > 0 ? 2 : 1);
    // A soft wall in time attack sub-modes 0 and 1 is broken only by the racer at index 0, and no
    // racer is bounced. Elsewhere, a racer faster than 0x18000 or airborne breaks through at 3/4
    // of its velocity, and only slower grounded racers fall through to the bounce.
    if (w->softFlag) {
        if (g_raceType == RACE_TIMEATTACK && (g_raceSubMode == 0 || g_raceSubMode == 1)) {
            if (PlayerIndex(p) == 0) {
                w->mask = 128;
                p->softWallHit = broken;
            }
            return;
        }
        if (p->forwardSpeed > 0x18000 || p->airTimer != 0) {
            p->velX = Wrap32(static_cast<int64_t>(p->velX) * 3 / 4);
            p->velZ = Wrap32(static_cast<int64_t>(p->velZ) * 3 / 4);
            w->mask = 128;
            p->softWallHit = broken;
            return;
        }
    }
    int64_t dx = s.x1 - s.x0, dz = s.z1 - s.z0;
    int d = AngleFromRadians(std::atan2(static_cast<double>(dx), static_cast<double>(dz)));
    int64_t mx = static_cast<int64_t>(p->posX) - p->prevPosX, mz = static_cast<int64_t>(p->posZ) - p->prevPosZ;
    // The move is split into n, across the segment, and q, along it. The across part is replaced:
    // any n below 0x9000 becomes -0x3000, and a larger one is reversed at a third, so 0x12000
    // becomes -0x6000. The result is then rotated back.
    int64_t n = (mz * (SinA(-d) >> 2) + mx * (CosA(-d) >> 2)) / 4096;
    int64_t q = (mz * (CosA(-d) >> 2) - (SinA(-d) >> 2) * mx) / 4096;
    int64_t n2 = n < 0x9000 ? -0x3000 : n / -3;
    int64_t vx = (n2 * (CosA(d) >> 2) + q * (SinA(d) >> 2)) / 4096;
    int64_t vz = (q * (CosA(d) >> 2) - n2 * (SinA(d) >> 2)) / 4096;
    if (w->bounceMag > 0) {
        float fl = static_cast<float>(dx * dx + dz * dz);
        int64_t L = static_cast<int64_t>(std::sqrt(fl)) & 0xFFFFFF;
        if (L > 0) {
            // This adds bounceMag times the segment's unit perpendicular (-dz, dx), scaled to
            // 4096.
            vx += w->bounceMag * ((-dz * 4096) / L);
            vz += w->bounceMag * ((dx * 4096) / L);
        }
        if (g_trackId == CITY_TRACK)
            p->sfxTrigger = static_cast<int16_t>(51 + (StreamRead() & 1));
    }
    p->velX = Wrap32(vx);
    p->velZ = Wrap32(vz);
    int64_t x = static_cast<int64_t>(p->prevPosX) + p->velX;
    int64_t z = static_cast<int64_t>(p->prevPosZ) + p->velZ;
    // The rebound is applied from the previous position. If that crosses any wall, the racer stays
    // at the previous position.
    if (AnyWallCrossed(p, x, z, LayerMask(p))) {
        p->posX = p->prevPosX;
        p->posZ = p->prevPosZ;
    } else {
        p->posX = Wrap32(x);
        p->posZ = Wrap32(z);
    }
}

void SweepPlayerWalls(Player* p) {
    if (!p)
        return;
    // softWallHit is reset each call, so it reports only the latest sweep. Only the wall entries
    // of the current position's cell are tested against the move from prevPosX and prevPosZ.
    p->softWallHit = 0;
    int m = LayerMask(p);
    int64_t x = p->posX, z = p->posZ;
    int hit = 0;
    WalkRun(TerrainCellList(p->posX, p->posZ), [&](unsigned e) {
        if (!(e & TERGRID_WALL))
            return 0;
        TerCollisionMesh* w = Mesh(static_cast<int>(e & TERGRID_INDEX));
        if (!w || !(m & w->mask) || !InCircle(p->posX, p->posZ, w->centerX, w->centerZ, w->radiusSq, 1))
            return 0;
        WallSeg s;
        for (int k = 0; k + 1 < w->vtxCount && GetSegment(*w, k, &s); k++) {
            if (!SegmentCrossed(s, x, z, p->prevPosX, p->prevPosZ))
                continue;
            if (w->heightGate && PassesOverWall(p, s, x, z))
                return 0;   // over this wall: on with the next entry
            WallHit(p, w, s);
            hit = 1;
            return 1;
        }
        return 0;
    });
    // WallHit sets wallContact to 1, so it is cleared only after a sweep that hit nothing.
    if (!hit)
        p->wallContact = 0;
}
