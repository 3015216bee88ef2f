// Fuzz target: the terrain file of ISLAND, read and decoded by the level set-up, then the
// terrain queries over every cell of its grid, the surfaces, loops and doors, and a race
// with the racers set down on its surfaces.
#include "fuzz_support.h"

#include "core/byte_reader.h"
#include "core/kelvax_globals.h"
#include "core/player_struct.h"
#include "core/util.h"
#include "physics/ground_collision.h"
#include "track/track_load.h"

namespace {

int Fields(const uint8_t* data, size_t size, FuzzField* out, int max) {
    int n = FuzzFixedFields(out, max, size, 0, TER_HEADER_BYTES / 4, 4, 4, 0);
    if (size < TER_HEADER_BYTES)
        return n;
    // The count and index fields of the first records of the tables the header points at.
    struct Table {
        int header, record, fieldCount, width;
    };
    static const Table kTables[] = {
        {TERH_FACES, TER_FACE_BYTES, 4, 2},    {TERH_SURFACES, TER_SURFACE_BYTES, 2, 2},
        {TERH_MESHES, TER_MESH_BYTES, 1, 2},   {TERH_LOOPS, TER_LOOP_BYTES, 11, 2},
        {TERH_DOORS, TER_DOOR_BYTES, 2, 2},    {TERH_GRIDINDEX, 2, 1, 2},
        {TERH_GRIDLISTS, 2, 1, 2},
    };
    for (const Table& t : kTables) {
        uint32_t at = BR_PeekU32LE(data + t.header);
        for (int r = 0; r < 8 && n < max; r++)
            n += FuzzFixedFields(out + n, max - n, size, at + static_cast<size_t>(r) * t.record, t.fieldCount,
                                 t.width, 2, 0);
    }
    return n;
}

void Seeds(FuzzSeedSink* sink) {
    FuzzSeedFiles(sink, "BIN/EXTRAS/*.TER");
}

const int kStores[] = {TER_IMAGE_BYTES, TER_HEADER_BYTES, TER_GRID_CELLS * TER_GRID_CELLS * 2, AI_SURFACE_HINTS,
                       65536, 4096, 0};

// A fixed-point position from track units, wrapped as the game's 32-bit arithmetic would.
int32_t Fixed(int64_t units) {
    return Wrap32(units * 4096);
}

void QueryGrid() {
    int64_t w = g_aiGridCellWidth, h = g_aiGridCellHeight;
    for (int cz = -1; cz <= TER_GRID_CELLS; cz++)
        for (int cx = -1; cx <= TER_GRID_CELLS; cx++) {
            int32_t x = Fixed(g_aiGridOriginX + cx * w + w / 2);
            int32_t z = Fixed(g_aiGridOriginZ + cz * h + h / 2);
            TerrainCellList(x, z);
            QueryTerrainHeight(x, z, INT32_MIN);
            QueryTerrainHeight(x, z, 0);
            SampleTerrainGrid(x, z, 0);
            SampleTerrainGrid(x, z, 0x7FFF);
        }
}

void QuerySurfaces() {
    for (int s = 0; s < g_terSurfaceCount; s++) {
        const TerSurface* t = &g_trackSurfaceData[s];
        int32_t x = Fixed(t->centerX), z = Fixed(t->centerZ);
        if (PointInPolygon(x, z, s))
            InterpolateGroundHeight(x, z, s, LastHitEdgeIdx());
        for (int e = -1; e <= t->faceCount; e++) {
            int nx, ny, nz;
            TerrainFaceNormal(s, e, &nx, &ny, &nz);
            InterpolateGroundHeight(x, z, s, e);
        }
    }
}

// Racers stand on surfaces spread over the table and on the loops, and the doors open.
void PlaceRacers() {
    for (int i = 0; i < PLAYER_RACE_SLOTS; i++) {
        Player* p = &g_playerBase[i];
        if (g_terSurfaceCount > 0) {
            const TerSurface* t = &g_trackSurfaceData[i * g_terSurfaceCount / PLAYER_RACE_SLOTS];
            p->posX = Fixed(t->centerX);
            p->posZ = Fixed(t->centerZ);
            p->posY = QueryTerrainHeight(p->posX, p->posZ, INT32_MIN);
        }
        GroundCollision(p);
        SweepPlayerWalls(p);
        CheckRingDoors(p);
    }
    Player* p = &g_playerBase[0];
    for (int l = 0; l < g_terLoopCount; l++) {
        LoopGridInterpolate(p, &g_terLoopTable[l]);
        LoopSurfaceCheck(p, g_terLoopTable[l].rangeStart1, 0);
    }
    for (int d = 0; d < g_terCollectibleCount; d++)
        SwapLinkedListNodes(d);
}

}  // namespace

KELVAX_FUZZ_TARGET(terrain, Seeds, Fields, kStores, TER_IMAGE_BYTES + 8192);

int FuzzOneInput(const uint8_t* data, size_t size) {
    FuzzPutFile(s_terPaths[TRACK_BALMIR_ISLAND], data, size);
    FuzzBeginLevel();
    LoadTerrain();
    FuzzStartRace(0);
    QueryGrid();
    QuerySurfaces();
    PlaceRacers();
    FuzzRunTicks(60, 60);
    return 0;
}
