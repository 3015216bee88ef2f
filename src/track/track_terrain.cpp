// Terrain file: read whole into the image, then decoded into checked host-order tables.
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "core/kelvax_globals.h"
#include "track/track_load.h"
#include "core/byte_reader.h"
#include "core/util.h"

// Holds the last terrain file read, zero-filled past g_terrainImageLen.
uint8_t g_terrainImage[TER_IMAGE_BYTES];
int g_terrainImageLen;

// Each store holds as many records as the whole image could, so a count from TableRecords, which
// never passes the image, fits without capping. Faces alone are capped, at the AI's hint count.
#define TER_MAX_VERTICES (TER_IMAGE_BYTES / TER_VERTEX_BYTES)
#define TER_MAX_FACES AI_SURFACE_HINTS
#define TER_MAX_SURFACES (TER_IMAGE_BYTES / TER_SURFACE_BYTES)
#define TER_MAX_MESHES (TER_IMAGE_BYTES / TER_MESH_BYTES)
#define TER_MAX_POINTS (TER_IMAGE_BYTES / TER_POINT_BYTES)
#define TER_MAX_LOOPS (TER_IMAGE_BYTES / TER_LOOP_BYTES)
#define TER_MAX_LOOPCELLS (TER_IMAGE_BYTES / TER_LOOPCELL_BYTES)
#define TER_MAX_DOORS (TER_IMAGE_BYTES / TER_DOOR_BYTES)
// Entry 0 is the shared empty run and run starts are stored as uint16, so the rebuilt data stays
// within 65535 entries.
#define TER_GRID_DATA_MAX 65536
// This is the number of entries kept per cell; a longer run is cut there and still ends with
// TERGRID_LAST.
#define TER_GRID_RUN_MAX 512

static TerVertex s_vertices[TER_MAX_VERTICES];
static TerFace s_faces[TER_MAX_FACES];
static TerSurface s_surfaces[TER_MAX_SURFACES];
static TerCollisionMesh s_meshes[TER_MAX_MESHES];
static TerWallPoint s_points[TER_MAX_POINTS];
static TerLoopEntry s_loops[TER_MAX_LOOPS];
static TerLoopCell s_loopCells[TER_MAX_LOOPCELLS];
static uint16_t s_gridIndex[TER_GRID_CELLS * TER_GRID_CELLS];
static uint16_t s_gridData[TER_GRID_DATA_MAX];
static TerItemState s_doors[TER_MAX_DOORS];

TerVertex* g_terVertexTable = s_vertices;
int g_terVertexCount;
TerFace* g_terFaceTable = s_faces;
int g_terFaceCount;
TerSurface* g_trackSurfaceData = s_surfaces;
int g_terSurfaceCount;
TerCollisionMesh* g_terCollisionMesh = s_meshes;
int g_terCollisionMeshCount;
int g_terCollisionMeshSize;
TerWallPoint* g_terEdgeList = s_points;
int g_terEdgeCount;
TerLoopEntry* g_terLoopTable = s_loops;
int g_terLoopCount;
TerLoopCell* g_terLoopCells = s_loopCells;
int g_terLoopCellCount;
uint16_t* g_terGridIndex = s_gridIndex;
uint16_t* g_terGridData = s_gridData;
int g_terGridDataCount;
TerItemState* g_itemStateTable = s_doors;
int g_terCollectibleCount;
int g_aiGridOriginX, g_aiGridOriginZ;
// Cell sizes start at 1, and DecodeTerrain never sets them below 1.
int g_aiGridCellWidth = 1, g_aiGridCellHeight = 1;

// Name of the file the terrain image came from, for the log.
static char s_terrainName[128];

// Returns 0 and leaves the image as it was on a read failure or an oversize file. Otherwise the
// whole image is zeroed before the copy, so bytes past the file read as 0. The path is kept, cut
// to 127 characters, for later log lines.
int LoadTerrainFile(const char* path) {
    std::vector<uint8_t> bytes;
    if (!ReadFileCapped(path, bytes, TER_IMAGE_BYTES)) {
        LogBadFile(path, "missing or unreadable; no terrain");
        return 0;
    }
    if (bytes.size() > TER_IMAGE_BYTES) {
        // Larger than the image: refused whole.
        LogBadFile(path, "longer than %d bytes; refused, no terrain", TER_IMAGE_BYTES);
        return 0;
    }
    memset(g_terrainImage, 0, sizeof(g_terrainImage));
    if (!bytes.empty())
        memcpy(g_terrainImage, bytes.data(), bytes.size());
    g_terrainImageLen = static_cast<int>(bytes.size());
    snprintf(s_terrainName, sizeof(s_terrainName), "%s", path);
    return 1;
}

void LoadTerrain() {
    // Ids outside 1 to 5 leave the image and its name untouched.
    if (g_trackId < 1 || g_trackId > 5)
        return;
    // A track whose terrain cannot be read races on none (the floor), not on the ground of
    // the track raced before.
    if (!LoadTerrainFile(s_terPaths[g_trackId])) {
        // An empty image with no name also tells ParseTerrainHeader to log nothing further about
        // it.
        memset(g_terrainImage, 0, sizeof(g_terrainImage));
        g_terrainImageLen = 0;
        s_terrainName[0] = 0;
    }
}

// Reads a little-endian int32 at a byte offset of the image; callers pass header offsets only.
static int HeaderWord(int ofs) {
    return BR_PeekS32LE(&g_terrainImage[ofs]);
}

// A table runs from its offset to the next table offset above it (or the end of the image).
static int TableRecords(const int* offsets, int which, int len, int recordBytes, int* start) {
    // Returns how many whole records fit and sets start, or returns 0 with start 0 when the offset
    // lies below the header or past len. All ten offsets are scanned, so header order does not
    // matter, and an equal offset does not end the table. Example: a table at 92 whose next higher
    // offset is 200, with 8-byte records, gives 13 records and ignores the last 4 bytes.
    int o = offsets[which];
    *start = 0;
    if (o < TER_HEADER_BYTES || o > len)
        return 0;
    int end = len;
    for (int i = 0; i < 10; i++)
        if (offsets[i] > o && offsets[i] < end)
            end = offsets[i];
    *start = o;
    return (end - o) / recordBytes;
}

static int ClampInt(int v, int lo, int hi) {
    return v < lo ? lo : v > hi ? hi : v;
}

// Copies one cell's run into the rebuilt grid, keeping only entries naming existing records.
static int RebuildGridRun(const uint8_t* lists, int listWords, int ofs, int* used) {
    // ofs counts uint16 entries from the list table start. Returns the run's start in s_gridData,
    // or -1 when ofs is outside the list, the run opens with TERGRID_EMPTY, or no entry survives.
    // The copy stops at TERGRID_LAST, the list end, 4096 source entries or 512 kept ones.
    if (ofs < 0 || ofs >= listWords || BR_PeekU16LE(lists + ofs * 2) == TERGRID_EMPTY)
        return -1;
    int start = *used, n = 0;
    for (int i = ofs; i < listWords && i - ofs < 4096 && n < TER_GRID_RUN_MAX; i++) {
        unsigned e = BR_PeekU16LE(lists + i * 2);
        int idx = static_cast<int>(e & TERGRID_INDEX);
        // The wall bit picks the table the index must name: collision meshes with the bit set,
        // surfaces without it.
        int valid = (e & TERGRID_WALL) ? idx < g_terCollisionMeshCount : idx < g_terSurfaceCount;
        if (valid && *used < TER_GRID_DATA_MAX - 1) {
            // Only the wall and index bits are kept. A full store drops the entry, but scanning
            // goes on to the run's end.
            s_gridData[(*used)++] = static_cast<uint16_t>(e & (TERGRID_WALL | TERGRID_INDEX));
            n++;
        }
        if (e & TERGRID_LAST)
            break;
    }
    // When nothing was kept, used is unchanged, so no slot is spent.
    if (*used == start)
        return -1;
    // The last kept entry ends the run even when the source's own end marker was dropped or never
    // reached.
    s_gridData[*used - 1] |= TERGRID_LAST;
    return start;
}

// Terrain file: a header of 23 little-endian int32 (table offsets, loop and door counts, grid
// origin and cell size) followed by the tables it points at; see ter_types.h for the records.
// Ranges are clamped to the tables, bad indices dropped (-1 for doors), so the collision code
// can index every table with what it finds in another.
// The first thing found wrong in the image; one line names it after the decoding.
static char s_terrainProblem[160];

static void NoteTerrainProblem(const char* fmt, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 1, 2)))
#endif
    ;
// Keeps the first problem only; later calls return at once until ParseTerrainHeader clears the
// text. The attribute lets GCC-style compilers check the format against its arguments.
static void NoteTerrainProblem(const char* fmt, ...) {
    if (s_terrainProblem[0])
        return;
    va_list ap;
    va_start(ap, fmt);
    vsnprintf(s_terrainProblem, sizeof(s_terrainProblem), fmt, ap);
    va_end(ap);
}

static void DecodeTerrain();

void ParseTerrainHeader() {
    // Clearing the text before decoding makes each call report at most one line, about this image
    // only.
    s_terrainProblem[0] = 0;
    DecodeTerrain();
    // Nothing more to say about the empty image a missing file left (that has been said).
    if (s_terrainProblem[0] && (g_terrainImageLen != 0 || s_terrainName[0]))
        LogBadFile(s_terrainName[0] ? s_terrainName : "(terrain image)", "%s", s_terrainProblem);
}

static void DecodeTerrain() {
    int len = g_terrainImageLen;
    // A length outside the image is treated as no data.
    if (len < 0 || len > TER_IMAGE_BYTES)
        len = 0;
    // Every count and the grid are reset before anything is read. An image shorter than the header
    // therefore leaves empty tables, and every grid cell points at entry 0, a lone TERGRID_EMPTY.
    g_terVertexCount = g_terFaceCount = g_terSurfaceCount = 0;
    g_terCollisionMeshCount = g_terCollisionMeshSize = g_terEdgeCount = 0;
    g_terLoopCount = g_terLoopCellCount = g_terCollectibleCount = 0;
    g_aiGridOriginX = g_aiGridOriginZ = 0;
    g_aiGridCellWidth = g_aiGridCellHeight = 1;
    g_terGridDataCount = 1;
    s_gridData[0] = TERGRID_EMPTY;
    for (int i = 0; i < TER_GRID_CELLS * TER_GRID_CELLS; i++)
        s_gridIndex[i] = 0;
    if (len < TER_HEADER_BYTES) {
        NoteTerrainProblem("%d bytes, shorter than the %d-byte header; no terrain", len, TER_HEADER_BYTES);
        return;
    }

    int offsets[10];
    for (int i = 0; i < 10; i++) {
        offsets[i] = HeaderWord(i * 4);
        static const char* const kTables[10] = {"vertex", "face", "surface", "wall", "wall point",
                                                "loop", "loop cell", "grid index", "grid list", "door"};
        // A bad offset is only noted here; TableRecords then gives that table no records.
        if (offsets[i] < 0 || offsets[i] > len)
            NoteTerrainProblem("the %s table starts at %d, outside the file; it is empty", kTables[i], offsets[i]);
    }
    g_aiGridOriginX = HeaderWord(TERH_ORIGINX);
    g_aiGridOriginZ = HeaderWord(TERH_ORIGINZ);
    g_aiGridCellWidth = HeaderWord(TERH_CELLW);
    g_aiGridCellHeight = HeaderWord(TERH_CELLH);
    if (g_aiGridCellWidth < 1)
        g_aiGridCellWidth = 1;
    if (g_aiGridCellHeight < 1)
        g_aiGridCellHeight = 1;
    const uint8_t* img = g_terrainImage;
    // Tables are decoded in dependency order, each checked against counts already set: vertices
    // before faces, faces before surfaces, wall points before walls, loop cells and surfaces
    // before loops, walls before doors, and surfaces and walls before the grid.
    int at = 0;

    int n = TableRecords(offsets, 0, len, TER_VERTEX_BYTES, &at);
    n = n > TER_MAX_VERTICES ? TER_MAX_VERTICES : n;
    for (int i = 0; i < n; i++) {
        const uint8_t* p = img + at + i * TER_VERTEX_BYTES;
        s_vertices[i] = {static_cast<int16_t>(BR_PeekS16LE(p)), static_cast<int16_t>(BR_PeekS16LE(p + 2)),
                         static_cast<int16_t>(BR_PeekS16LE(p + 4))};
    }
    g_terVertexCount = n;

    // Faces: the AI keeps one hint byte per face, so no more faces than hints.
    n = TableRecords(offsets, 1, len, TER_FACE_BYTES, &at);
    n = n > TER_MAX_FACES ? TER_MAX_FACES : n;
    // Without vertices a face's fallback index 0 would name nothing, so all faces are dropped.
    if (g_terVertexCount == 0)
        n = 0;
    for (int i = 0; i < n; i++) {
        const uint8_t* p = img + at + i * TER_FACE_BYTES;
        TerFace* f = &s_faces[i];
        for (int k = 0; k < 4; k++) {
            unsigned v = BR_PeekU16LE(p + k * 2);
            // Vertex references are byte offsets into the vertex table. One that is not a whole
            // record, or that lies past the last vertex, becomes 0, naming vertex 0.
            if (v % TER_VERTEX_BYTES != 0 || static_cast<int>(v / TER_VERTEX_BYTES) >= g_terVertexCount)
                v = 0;
            f->vtxIdx[k] = static_cast<uint16_t>(v);
        }
        f->normalX = static_cast<int16_t>(BR_PeekS16LE(p + 8));
        f->normalY = static_cast<int16_t>(BR_PeekS16LE(p + 10));
        f->normalZ = static_cast<int16_t>(BR_PeekS16LE(p + 12));
    }
    g_terFaceCount = n;

    n = TableRecords(offsets, 2, len, TER_SURFACE_BYTES, &at);
    for (int i = 0; i < n; i++) {
        const uint8_t* p = img + at + i * TER_SURFACE_BYTES;
        TerSurface* s = &s_surfaces[i];
        int base = BR_PeekS16LE(p), count = BR_PeekS16LE(p + 2);
        // A base outside the faces gives an empty surface. Otherwise the count is cut to the faces
        // left: with 100 faces, base 95 and count 10 keep 5 faces, and a negative count becomes 0.
        if (base < 0 || base >= g_terFaceCount)
            base = count = 0;
        count = ClampInt(count, 0, g_terFaceCount - base);
        s->faceBase = static_cast<int16_t>(base);
        s->faceCount = static_cast<int16_t>(count);
        s->centerX = static_cast<int16_t>(BR_PeekS16LE(p + 4));
        s->centerZ = static_cast<int16_t>(BR_PeekS16LE(p + 6));
        s->radiusSq = BR_PeekS32LE(p + 8);
        s->misc = static_cast<int16_t>(BR_PeekS16LE(p + 12));
        s->layer = static_cast<int16_t>(BR_PeekS16LE(p + 14));
    }
    g_terSurfaceCount = n;

    n = TableRecords(offsets, 4, len, TER_POINT_BYTES, &at);
    for (int i = 0; i < n; i++) {
        const uint8_t* p = img + at + i * TER_POINT_BYTES;
        s_points[i] = {static_cast<int16_t>(BR_PeekS16LE(p)), static_cast<int16_t>(BR_PeekS16LE(p + 2)),
                       static_cast<int16_t>(BR_PeekS16LE(p + 4))};
    }
    g_terEdgeCount = n;

    n = TableRecords(offsets, 3, len, TER_MESH_BYTES, &at);
    for (int i = 0; i < n; i++) {
        const uint8_t* p = img + at + i * TER_MESH_BYTES;
        TerCollisionMesh* m = &s_meshes[i];
        // The wall's point count is a single byte, so 0 to 255, and it is cut to the points left
        // after its base, as for surfaces.
        int base = BR_PeekS16LE(p), count = p[2];
        if (base < 0 || base >= g_terEdgeCount)
            base = count = 0;
        count = ClampInt(count, 0, g_terEdgeCount - base);
        m->vtxBase = static_cast<int16_t>(base);
        m->vtxCount = static_cast<uint8_t>(count);
        m->bounceMag = p[3];
        m->softFlag = p[4];
        m->heightGate = p[5];
        m->mask = static_cast<int16_t>(BR_PeekS16LE(p + 6));
        m->centerX = static_cast<int16_t>(BR_PeekS16LE(p + 8));
        m->centerZ = static_cast<int16_t>(BR_PeekS16LE(p + 10));
        m->radiusSq = BR_PeekS32LE(p + 12);
    }
    g_terCollisionMeshCount = n;
    g_terCollisionMeshSize = n * TER_MESH_BYTES;

    n = TableRecords(offsets, 6, len, TER_LOOPCELL_BYTES, &at);
    for (int i = 0; i < n; i++) {
        const uint8_t* p = img + at + i * TER_LOOPCELL_BYTES;
        int16_t* w = &s_loopCells[i].corner[0][0];
        for (int k = 0; k < 17; k++)
            w[k] = static_cast<int16_t>(BR_PeekS16LE(p + k * 2));
    }
    g_terLoopCellCount = n;

    n = TableRecords(offsets, 5, len, TER_LOOP_BYTES, &at);
    // The header's loop count is used only up to the records that fit: a claim of 12 with 8
    // present gives 8, and a negative claim gives 0.
    n = ClampInt(HeaderWord(TERH_LOOPCOUNT), 0, n);
    for (int i = 0; i < n; i++) {
        const uint8_t* p = img + at + i * TER_LOOP_BYTES;
        int16_t* w = &s_loops[i].vtxBase;
        for (int k = 0; k < 11; k++)
            w[k] = static_cast<int16_t>(BR_PeekS16LE(p + k * 2));
        TerLoopEntry* l = &s_loops[i];
        int size = l->rangeSize;
        // A loop whose cells or end surfaces lie outside the tables is switched off.
        int bad = l->vtxBase < 0 || l->cellCount < 0 || l->vtxBase + l->cellCount > g_terLoopCellCount ||
                  size < 0 || l->rangeStart1 < 0 || l->rangeStart1 + size > g_terSurfaceCount ||
                  l->rangeStart2 >= g_terSurfaceCount || l->rangeStart2 - size + 1 < 0;
        if (bad) {
            NoteTerrainProblem("loop %d names cells or surfaces outside the tables; it is switched off", i);
            l->vtxBase = l->cellCount = l->rangeSize = 0;
            l->rangeStart1 = l->rangeStart2 = -1;
        }
    }
    g_terLoopCount = n;

    n = TableRecords(offsets, 9, len, TER_DOOR_BYTES, &at);
    // The door count also comes from the header and is clamped the same way as the loop count.
    n = ClampInt(HeaderWord(TERH_DOORCOUNT), 0, n);
    for (int i = 0; i < n; i++) {
        const uint8_t* p = img + at + i * TER_DOOR_BYTES;
        TerItemState* d = &s_doors[i];
        int m0 = BR_PeekS16LE(p), m1 = BR_PeekS16LE(p + 2);
        // A mesh index outside the walls becomes -1; the masks, flag and ring cost are copied
        // unchecked.
        d->meshIdx0 = static_cast<int16_t>(m0 >= 0 && m0 < g_terCollisionMeshCount ? m0 : -1);
        d->meshIdx1 = static_cast<int16_t>(m1 >= 0 && m1 < g_terCollisionMeshCount ? m1 : -1);
        d->storedMask0 = static_cast<int16_t>(BR_PeekS16LE(p + 4));
        d->storedMask1 = static_cast<int16_t>(BR_PeekS16LE(p + 6));
        d->activeFlag = static_cast<int16_t>(BR_PeekS16LE(p + 8));
        d->ringCost = static_cast<int16_t>(BR_PeekS16LE(p + 10));
    }
    g_terCollectibleCount = n;

    // Grid: rebuilt so that every run ends inside the list and names existing records.
    int idxOfs = offsets[7], listOfs = offsets[8];
    // The list table counts 2-byte entries, and at is its start only when its offset was accepted.
    int listWords = TableRecords(offsets, 8, len, 2, &at);
    const uint8_t* lists = img + at;
    int used = 1;
    // The offset is compared with the room left, so an offset near INT_MAX cannot wrap past the check.
    const int gridIndexBytes = TER_GRID_CELLS * TER_GRID_CELLS * 2;
    // The whole 32 x 32 index must lie in the file: with len 10000 and 2048 index bytes, idxOfs
    // may be at most 7952.
    int idxInside = idxOfs >= TER_HEADER_BYTES && len >= gridIndexBytes && idxOfs <= len - gridIndexBytes;
    if (!idxInside && listWords > 0)
        NoteTerrainProblem("grid index at %d lies outside the file; no grid", idxOfs);
    // listOfs == at confirms the list offset passed TableRecords. Without both an index and a
    // list, every cell keeps the empty run.
    if (idxInside && listWords > 0 && listOfs == at) {
        for (int c = 0; c < TER_GRID_CELLS * TER_GRID_CELLS; c++) {
            // Index entries are read as signed values, so one at 0x8000 or above is negative and
            // leaves the cell empty.
            int ofs = BR_PeekS16LE(img + idxOfs + c * 2);
            int start = RebuildGridRun(lists, listWords, ofs, &used);
            // A cell with no run points at entry 0, the shared TERGRID_EMPTY.
            s_gridIndex[c] = static_cast<uint16_t>(start < 0 ? 0 : start);
        }
    }
    // The count includes entry 0, so an image with no grid reports 1.
    g_terGridDataCount = used;
}
