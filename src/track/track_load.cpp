// Track geometry file: objects (quad strips with rings), scenery, and the seven position lists.
#include "track/track_load.h"

#include <cstdio>
#include <cstring>

#include "core/kelvax_globals.h"
#include "anim/model_load.h"
#include "render/gl/texture.h"
#include "core/byte_reader.h"
#include "core/util.h"

// Backing arrays for the track; the pointers below are aimed at them by InitTrackStorage.
TrackObject g_objectStructStorage[MAX_TRACK_OBJECTS];
int32_t g_ringSpawnStorage[RING_SPAWN_STORAGE_WORDS];
int32_t g_splineWaypointStorage[SPLINE_WAYPOINT_STORAGE_WORDS];

// Null until InitTrackStorage runs; ResetGeometryState uses a null g_objectStructArray to do that
// on the first load.
TrackObject* g_objectStructArray = nullptr;
int32_t* g_ringSpawnArray = nullptr;
int32_t* g_splineWaypoints = nullptr;

float g_worldBoundsA, g_worldBoundsB, g_worldBoundsC, g_worldBoundsD, g_worldBoundsE;

int g_objectCount;
int g_sceneryCount;
int g_totalObjects;
// Every ring record read, including those that did not fit the spawn store.
int g_ringCount;
// Rings actually written to g_ringSpawnArray, at most MAX_RING_POSITIONS.
int g_ringStoredCount;
int g_doubleSidedCount;
// Track-only counts: the character model entries before the track's first index are not included.
int g_trackVertexCount;
int g_trackPolygonCount;

// The position lists are packed here one after another in file order, and their pointers point
// into it.
int32_t g_positionListBuffer[POSITION_LIST_WORDS];
int32_t* g_introSplineBase;
int g_introSplineCount;
int32_t* g_trackBoundaryWaypoints;
int g_trackBoundaryCount;
int g_posDataCount4;
int32_t* g_podiumCenter;
int g_podiumCount;
int32_t* g_waypointTablePtr;
int g_numWaypoints;
// Gate path steps as (dx, -dz, angle) int16 triples.
int16_t g_gatePathStorage[GATE_PATH_MAX_STEPS * 3];
int16_t* g_gateWaypointPtr;
int g_gateWaypointCount;

// LoadTrack3 does nothing while this is null or empty.
const char* g_nextLoadFilename = nullptr;

// Indexed by track id: entry 0 is the title scene, 1..5 the tracks.
const char* const s_trackBinPaths[6] = {TITLE_SCENE_PATH,        "./ISLAND/ISLAND_E.BIN", "./CITY/CITY_B.BIN",
                                        "./RUIN/RUIN_D.BIN",     "./FACTORY/FACTRY_E.BIN", "./EMERALD/EMRALD_B.BIN"};
const char* const s_terPaths[6] = {nullptr,
                                   "./BIN/EXTRAS/ISLAND.TER",
                                   "./BIN/EXTRAS/CITY.TER",
                                   "./BIN/EXTRAS/RUIN.TER",
                                   "./BIN/EXTRAS/FACTORY.TER",
                                   "./BIN/EXTRAS/EMERALD.TER"};
const char* const s_aiPaths[6] = {nullptr,           "./AI/AISTUFFI.BIN", "./AI/AISTUFFC.BIN",
                                  "./AI/AISTUFFR.BIN", "./AI/AISTUFFF.BIN", "./AI/AISTUFFE.BIN"};
// Entries 0 and 5 are null: neither the title scene nor Emerald has a map file here.
const char* const s_mapPaths[6] = {nullptr,           "./ISLAND/ISLAND.MAP", "./CITY/CITY.MAP",
                                   "./RUIN/RUIN.MAP", "./FACTORY/FACTORY.MAP", nullptr};

// One triple is held back so the copy of the first point, appended after the last, still fits.
#define SPLINE_MAX_POINTS (SPLINE_WAYPOINT_STORAGE_WORDS / 3 - 1)
// Anything past this cannot fit the stores.
#define GEOMETRY_FILE_MAX (64u << 20)

// The two large stores give back what the last track used beyond what the next one fills.
void InitTrackStorage() {
    ZeroStore(g_objectStructStorage, sizeof(g_objectStructStorage));
    g_objectStructArray = g_objectStructStorage;
    ZeroStore(g_vertexArrayStorage, sizeof(g_vertexArrayStorage));
    g_vertexArrayBase = g_vertexArrayStorage;
    g_polygonArrayBase = g_polygonStorage;
    memset(g_ringSpawnStorage, 0, sizeof(g_ringSpawnStorage));
    g_ringSpawnArray = g_ringSpawnStorage;
    memset(g_splineWaypointStorage, 0, sizeof(g_splineWaypointStorage));
    g_splineWaypoints = g_splineWaypointStorage;
}

// 16.16 texel coordinate: odd texel coordinates address the far edge of the texel.
static int32_t UvFromByte(unsigned b) {
    // For example, b = 2 gives 131072 (2.0) and b = 3 gives 262143, just under 4.0.
    return static_cast<int32_t>(b * 65536u + ((b & 1) ? 65535u : 0u));
}

static int32_t ColourFromFile(unsigned c) {
    // Each file step is 8192 and sits at the middle of its step: c = 0 gives 4096, c = 1 gives
    // 12288.
    return static_cast<int32_t>(c * 8192u + 4096u);
}

static void SetVertexColour(SrcVertex* v, unsigned r, unsigned g, unsigned b) {
    if (g_trackId == 5) {
        // Emerald: every channel is random, drawn R, G, B as the file is read.
        v->colorR = Random() * 64 + 32;
        v->colorG = Random() * 64 + 32;
        v->colorB = Random() * 64 + 32;
        return;
    }
    v->colorR = ColourFromFile(r);
    v->colorG = ColourFromFile(g);
    v->colorB = ColourFromFile(b);
}

// The reader and the running store indices for one geometry load; the bases are where the
// character models ended.
struct GeomLoad {
    ByteReader r;
    int vertexBase, polygonBase;
    int vertexCount, polygonCount;   // absolute next free index
};

// Vertex index of an object-relative index; out of range points at the object's first vertex.
static uint16_t ObjectVertex(int first, int count, int rel) {
    // For example, first 100 and count 10: rel 12 becomes rel 0, giving 100. With count 0 the
    // index is 0.
    if (rel < 0 || rel >= count)
        rel = 0;
    int idx = count > 0 ? first + rel : 0;
    return static_cast<uint16_t>(idx);
}

static int ReadObject(GeomLoad* g, TrackObject* o) {
    ByteReader* r = &g->r;
    int32_t ox = BR_S32LE(r), oy = BR_S32LE(r), oz = BR_S32LE(r);
    int32_t flagWord = BR_S32LE(r);
    int32_t v = BR_S32LE(r);
    // Vertex counts are held in int16 fields, hence the 32767 limit, and must also fit the shared
    // vertex store. A failure here leaves g unadvanced.
    if (r->error || v < 0 || v > 32767 || g->vertexCount + v > VERTEX_STORE_SIZE)
        return 0;
    o->position[0] = ox;
    o->position[1] = oy;
    // The negation is done in int64 so that negating INT32_MIN cannot overflow before the result
    // is wrapped to 32 bits.
    o->position[2] = Wrap32(-static_cast<int64_t>(oz));
    o->flags = static_cast<int16_t>(flagWord & 0xFFFF);
    o->kind = OBJKIND_OBJECT;
    // The int16 field saturates at 32767 when models and track together pass that index.
    o->firstVertex = static_cast<int16_t>(g->vertexCount > 32767 ? 32767 : g->vertexCount);
    o->vertexCount = static_cast<int16_t>(v);
    for (int i = 0; i < v; i++) {
        int x = BR_S16LE(r), y = BR_S16LE(r), z = BR_S16LE(r);
        unsigned cr = BR_U16LE(r), cg = BR_U16LE(r), cb = BR_U16LE(r);
        if (r->error)
            return 0;
        SrcVertex* sv = &g_vertexArrayBase[g->vertexCount + i];
        memset(sv, 0, sizeof(*sv));
        // Object vertices are stored absolute: the object's origin plus the file offset, with the
        // whole z negated.
        sv->posX = Wrap32(static_cast<int64_t>(ox) + x);
        sv->posY = Wrap32(static_cast<int64_t>(oy) + y);
        sv->posZ = Wrap32(-static_cast<int64_t>(oz) - z);
        SetVertexColour(sv, cr, cg, cb);
    }
    int32_t q = BR_S32LE(r);
    if (r->error || q < 0 || q > 32767 || g->polygonCount + q > MAX_TRACK_POLYGONS)
        return 0;
    // These are the object's own vertices, since g->vertexCount has not yet been advanced by v.
    int first = g->vertexCount;
    o->firstPolygon = static_cast<int16_t>(g->polygonCount);
    o->polygonCount = static_cast<int16_t>(q);
    int doubleSided = 0;
    for (int k = 0; k < q; k++) {
        uint8_t b[12];
        BR_Bytes(r, b, sizeof(b));
        if (r->error)
            return 0;
        TrackPolygon* p = &g_polygonArrayBase[g->polygonCount + k];
        p->tpage = b[0];
        // The file's uv pairs come as uv0, uv3, uv2, uv1 (see the layout above); this maps pair s
        // to its slot.
        static const int slotOfPair[4] = {0, 3, 2, 1};
        for (int s = 0; s < 4; s++) {
            p->uv[slotOfPair[s]][0] = UvFromByte(b[2 + s * 2]);
            p->uv[slotOfPair[s]][1] = UvFromByte(b[3 + s * 2]);
        }
        // Quad k of the strip uses vertices 2k, 2k+1, 2k+3, 2k+2, so neighbours share an edge. For
        // example, k = 1 gives 2, 3, 5, 4. Indices past V fall back to the object's first vertex.
        p->vertex[0] = ObjectVertex(first, v, 2 * k);
        p->vertex[1] = ObjectVertex(first, v, 2 * k + 1);
        p->vertex[2] = ObjectVertex(first, v, 2 * k + 3);
        p->vertex[3] = ObjectVertex(first, v, 2 * k + 2);
        // The file flag byte is shifted up by one and combined with POLYFLAG_QUAD; masking to 8
        // bits drops the file's top flag bit.
        p->flags = static_cast<uint8_t>(((b[10] << 1) | POLYFLAG_QUAD) & 0xFF);
        p->link = -1;
        p->pad0 = 0;
        memset(p->pad1, 0, sizeof(p->pad1));
        if (b[10] & 1)
            doubleSided++;
    }
    // Ring list: every record counts, only the first MAX_RING_POSITIONS are stored.
    int ringFirst = g_ringCount, rings = 0, stored = g_ringStoredCount;
    // Any marker other than -1 starts a record of x, y, z; the file gives no count for this list.
    for (;;) {
        int32_t marker = BR_S32LE(r);
        if (r->error)
            return 0;
        if (marker == -1)
            break;
        int32_t x = BR_S32LE(r), y = BR_S32LE(r), z = BR_S32LE(r);
        if (r->error)
            return 0;
        if (stored < MAX_RING_POSITIONS) {
            // Four words per ring; the fourth starts at zero.
            int32_t* ring = &g_ringSpawnArray[stored * 4];
            ring[0] = x;
            ring[1] = y;
            ring[2] = Wrap32(-static_cast<int64_t>(z));
            ring[3] = 0;
            stored++;
        }
        rings++;
    }
    // firstRing takes the running count of all ring records, clamped to int16.
    o->firstRing = static_cast<int16_t>(ringFirst > 32767 ? 32767 : ringFirst);
    o->ringCount = static_cast<int16_t>(rings > 32767 ? 32767 : rings);
    // The shared counts advance only once the whole object has read, so a failed object adds
    // nothing to them.
    g_ringCount += rings;
    g_ringStoredCount = stored;
    g_doubleSidedCount += doubleSided;
    g->vertexCount += v;
    g->polygonCount += q;
    return 1;
}

static int ReadScenery(GeomLoad* g, TrackObject* o) {
    ByteReader* r = &g->r;
    int32_t ox = BR_S32LE(r), oy = BR_S32LE(r), oz = BR_S32LE(r);
    int32_t flagWord = BR_S32LE(r);
    int32_t px = BR_S32LE(r), py = BR_S32LE(r), pz = BR_S32LE(r);
    int a0 = BR_S16LE(r), a1 = BR_S16LE(r), a2 = BR_S16LE(r);
    if (r->error)
        return 0;
    o->position[0] = ox;
    o->position[1] = oy;
    o->position[2] = Wrap32(-static_cast<int64_t>(oz));
    o->pivot[0] = px;
    o->pivot[1] = py;
    // The pivot's z is negated like the origin's.
    o->pivot[2] = Wrap32(-static_cast<int64_t>(pz));
    o->rotation[0] = static_cast<int16_t>(a0);
    o->rotation[1] = static_cast<int16_t>(a1);
    o->rotation[2] = static_cast<int16_t>(a2);
    o->flags = static_cast<int16_t>(flagWord & 0xFFFF);
    o->kind = OBJKIND_SCENERY;
    o->firstPolygon = static_cast<int16_t>(g->polygonCount);
    int32_t t = BR_S32LE(r);
    // The triangle count must fit the polygons left in the store.
    if (r->error || t < 0 || t > MAX_TRACK_POLYGONS - g->polygonCount)
        return 0;
    int pc = g->polygonCount;
    // Vertex indices are kept relative until the vertex count (after the polygons) is known.
    for (int k = 0; k < t; k++) {
        int ia = BR_S16LE(r), ib = BR_S16LE(r), ic = BR_S16LE(r);
        unsigned uv[6];
        for (int i = 0; i < 6; i++)
            uv[i] = BR_U8(r);
        int32_t w = BR_S32LE(r);
        if (r->error)
            return 0;
        TrackPolygon* p = &g_polygonArrayBase[pc++];
        // Triangle corners are stored in reverse (c, b, a), and the fourth slot repeats a; without
        // POLYFLAG_QUAD the polygon is treated as a triangle.
        p->vertex[0] = static_cast<uint16_t>(ic);
        p->vertex[1] = static_cast<uint16_t>(ib);
        p->vertex[2] = static_cast<uint16_t>(ia);
        p->vertex[3] = static_cast<uint16_t>(ia);
        // The uv pairs are reversed to match the corners, and slot 3 copies slot 2, the uv of the
        // repeated corner a.
        p->uv[2][0] = UvFromByte(uv[0]);
        p->uv[2][1] = UvFromByte(uv[1]);
        p->uv[1][0] = UvFromByte(uv[2]);
        p->uv[1][1] = UvFromByte(uv[3]);
        p->uv[0][0] = UvFromByte(uv[4]);
        p->uv[0][1] = UvFromByte(uv[5]);
        p->uv[3][0] = p->uv[2][0];
        p->uv[3][1] = p->uv[2][1];
        p->tpage = static_cast<uint8_t>(w & 0xFF);
        // Bits 16..23 of the word become the flags shifted up by one, with bit 0 cleared.
        p->flags = static_cast<uint8_t>((((w >> 16) & 0xFF) << 1) & 0xFE);
        p->link = -1;
        p->pad0 = 0;
        memset(p->pad1, 0, sizeof(p->pad1));
    }
    int32_t q = BR_S32LE(r);
    // t + q must fit the int16 polygonCount of the object.
    if (r->error || q < 0 || q > MAX_TRACK_POLYGONS - pc || t + q > 32767)
        return 0;
    for (int k = 0; k < q; k++) {
        int idx[4];
        for (int i = 0; i < 4; i++)
            idx[i] = BR_S16LE(r);
        unsigned uv[8];
        for (int i = 0; i < 8; i++)
            uv[i] = BR_U8(r);
        int32_t w = BR_S32LE(r);
        if (r->error)
            return 0;
        TrackPolygon* p = &g_polygonArrayBase[pc++];
        for (int s = 0; s < 4; s++) {
            // Quad corners and their uvs are reversed: file corner s goes to slot 3 - s.
            p->vertex[s] = static_cast<uint16_t>(idx[3 - s]);
            p->uv[3 - s][0] = UvFromByte(uv[s * 2]);
            p->uv[3 - s][1] = UvFromByte(uv[s * 2 + 1]);
        }
        p->tpage = static_cast<uint8_t>(w & 0xFF);
        p->flags = static_cast<uint8_t>(((((w >> 16) & 0xFF) << 1) | POLYFLAG_QUAD) & 0xFF);
        p->link = -1;
        p->pad0 = 0;
        memset(p->pad1, 0, sizeof(p->pad1));
    }
    // The vertex count follows the polygons, which is why their indices were kept relative until
    // now.
    int32_t v = BR_S32LE(r);
    if (r->error || v < 0 || v > 32767 || g->vertexCount + v > VERTEX_STORE_SIZE)
        return 0;
    for (int i = 0; i < v; i++) {
        int x = BR_S16LE(r), y = BR_S16LE(r), z = BR_S16LE(r);
        // Scenery colours are single bytes followed by one pad byte, unlike the 16-bit colours of
        // objects.
        unsigned cr = BR_U8(r), cg = BR_U8(r), cb = BR_U8(r);
        BR_U8(r);
        if (r->error)
            return 0;
        SrcVertex* sv = &g_vertexArrayBase[g->vertexCount + i];
        memset(sv, 0, sizeof(*sv));
        // Scenery vertices stay local to the piece (no origin added); the origin, pivot and angles
        // are kept on the TrackObject instead.
        sv->posX = x;
        sv->posY = y;
        sv->posZ = -z;
        SetVertexColour(sv, cr, cg, cb);
    }
    // The relative indices are made absolute. The int16 cast turns a stored -1 (65535) back to -1,
    // so ObjectVertex sends it to the piece's first vertex.
    for (int k = g->polygonCount; k < pc; k++) {
        TrackPolygon* p = &g_polygonArrayBase[k];
        for (int s = 0; s < 4; s++)
            p->vertex[s] = ObjectVertex(g->vertexCount, v, static_cast<int16_t>(p->vertex[s]));
    }
    o->polygonCount = static_cast<int16_t>(t + q);
    o->firstVertex = static_cast<int16_t>(g->vertexCount > 32767 ? 32767 : g->vertexCount);
    o->vertexCount = static_cast<int16_t>(v);
    // Scenery has no rings; firstRing marks the store position reached so far.
    o->firstRing = static_cast<int16_t>(g_ringStoredCount);
    o->ringCount = 0;
    // pc has already passed the triangles and quads, so polygonCount jumps over both.
    g->polygonCount = pc;
    g->vertexCount += v;
    return 1;
}

// Reads one list of int32 triples into the shared buffer; keeps what fits, skips the rest.
static int32_t* ReadPositionList(ByteReader* r, int* used, int* outCount, int shift) {
    int32_t count = BR_S32LE(r);
    *outCount = 0;
    if (r->error || count <= 0)
        return nullptr;
    // avail is the number of whole triples left in the data. For example, count 100 with 600 bytes
    // left reads 50.
    size_t avail = BR_Left(r) / 12;
    size_t n = static_cast<size_t>(count) < avail ? static_cast<size_t>(count) : avail;
    // Triples past the buffer's room are still read, to keep the reader in step, but they are
    // dropped.
    size_t room = static_cast<size_t>(POSITION_LIST_WORDS - *used) / 3;
    size_t keep = n < room ? n : room;
    int32_t* base = &g_positionListBuffer[*used];
    for (size_t i = 0; i < n; i++) {
        int32_t x = BR_S32LE(r), y = BR_S32LE(r), z = BR_S32LE(r);
        if (i < keep) {
            // Arithmetic shift: with shift 12, 8192 becomes 2 and -1 stays -1.
            base[i * 3 + 0] = x >> shift;
            base[i * 3 + 1] = y >> shift;
            // z is negated after the shift.
            base[i * 3 + 2] = Wrap32(-static_cast<int64_t>(z >> shift));
        }
    }
    // A list cut short marks the reader failed, so the lists after it read as empty.
    if (n < static_cast<size_t>(count))
        r->error = 1;
    *used += static_cast<int>(keep * 3);
    *outCount = static_cast<int>(keep);
    // Null when nothing was kept, even if the file gave a count.
    return keep ? base : nullptr;
}

// Only the pointers and counts are reset; the position and spline buffers keep their old contents.
void ClearTrackPointLists() {
    g_introSplineBase = nullptr;
    g_introSplineCount = 0;
    g_trackBoundaryWaypoints = nullptr;
    g_trackBoundaryCount = 0;
    g_posDataCount4 = 0;
    g_podiumCenter = nullptr;
    g_podiumCount = 0;
    g_waypointTablePtr = nullptr;
    g_numWaypoints = 0;
    g_gateWaypointPtr = nullptr;
    g_gateWaypointCount = 0;
}

static void ResetGeometryState() {
    g_objectCount = 0;
    g_sceneryCount = 0;
    g_totalObjects = 0;
    g_ringCount = 0;
    g_ringStoredCount = 0;
    g_doubleSidedCount = 0;
    g_trackVertexCount = 0;
    g_trackPolygonCount = 0;
    ClearTrackPointLists();
    // This runs only on the first load; after that only the object store is cleared each time.
    if (!g_objectStructArray)
        InitTrackStorage();
    // Slots the new track does not fill must not keep the previous track's objects.
    ZeroStore(g_objectStructStorage, sizeof(g_objectStructStorage));
}

// For example, ClampBase(-5, cap) gives 0 and ClampBase(cap + 9, cap) gives cap.
static int ClampBase(int v, int cap) {
    return v < 0 ? 0 : v > cap ? cap : v;
}

// Geometry file layout (little-endian; every z stored negated):
//   int32 N, N x 128 bytes skipped
//   int32 objects; per object: origin x y z, flag word, V, V x {i16 x y z r g b},
//        Q, Q x 12-byte quads (page, -, uv0, uv3, uv2, uv1, flags, -), ring records
//        {int32 marker, x, y, z} ended by marker -1
//   int32 scenery; per piece: origin, flag word, pivot, i16 angles x3, T x 16-byte
//        triangles, Q x 20-byte quads, V x {i16 x y z, u8 r g b -}
//   seven lists {int32 count, count x int32 x y z}; the last one int16 (dx, dz, angle)
// A record that is cut short or does not fit its store ends the load: the objects before it
// stay, the lists after it are not read.
void LoadTrack3FromMemory(const uint8_t* data, size_t len, const char* name) {
    if (!name)
        name = "(track geometry in memory)";
    ResetGeometryState();
    GeomLoad g;
    BR_Init(&g.r, data, len);
    // Track geometry continues after the character models in the shared vertex and polygon stores.
    g.vertexBase = ClampBase(g_modelVertexCount, VERTEX_STORE_SIZE);
    g.polygonBase = ClampBase(g_modelPolygonCount, MAX_TRACK_POLYGONS);
    g.vertexCount = g.vertexBase;
    g.polygonCount = g.polygonBase;
    ByteReader* r = &g.r;

    int32_t skip = BR_S32LE(r);
    // The skip is checked in 64 bits, so a huge count times 128 cannot overflow; a negative count
    // is refused.
    if (skip < 0 || static_cast<uint64_t>(skip) * 128u > BR_Left(r)) {
        r->error = 1;
        LogBadFile(name, "%zu bytes, too short for its header (%d records of 128 bytes); no track geometry", len,
                   static_cast<int>(skip));
        return;
    }
    BR_Skip(r, static_cast<size_t>(skip) * 128u);

    // A record that does not load ends the load; the line says which and why.
    int32_t counts[2] = {BR_S32LE(r), 0};
    // One loop serves both passes: objects with ReadObject, then scenery with ReadScenery.
    int (*const readers[2])(GeomLoad*, TrackObject*) = {ReadObject, ReadScenery};
    int* loaded[2] = {&g_objectCount, &g_sceneryCount};
    static const char* const kinds[2] = {"object", "scenery piece"};
    for (int kind = 0; kind < 2; kind++) {
        // The scenery count sits after the last object, so it can only be read once every object
        // is done.
        if (kind == 1)
            counts[1] = BR_S32LE(r);
        for (int32_t i = 0; !r->error && i < counts[kind]; i++) {
            // The capacity test comes first, so a reader is never handed a slot past the array.
            if (g_totalObjects >= MAX_TRACK_OBJECTS || !readers[kind](&g, &g_objectStructArray[g_totalObjects])) {
                // A partly written record is zeroed so it cannot be mistaken for a loaded one.
                if (g_totalObjects < MAX_TRACK_OBJECTS)
                    memset(&g_objectStructArray[g_totalObjects], 0, sizeof(TrackObject));
                if (g_totalObjects >= MAX_TRACK_OBJECTS)
                    LogBadFile(name, "more than %d objects and scenery pieces; the rest are left out",
                               MAX_TRACK_OBJECTS);
                else
                    LogBadFile(name, "%s %d %s; it and the rest of the file are left out", kinds[kind],
                               static_cast<int>(i), r->error ? "is cut short" : "has a count that does not fit");
                // The counts cover only the records that loaded, because g advances only on
                // success.
                g_trackVertexCount = g.vertexCount - g.vertexBase;
                g_trackPolygonCount = g.polygonCount - g.polygonBase;
                g_vertexIndexRunning = g.vertexCount;
                return;
            }
            (*loaded[kind])++;
            g_totalObjects++;
        }
    }
    g_trackVertexCount = g.vertexCount - g.vertexBase;
    g_trackPolygonCount = g.polygonCount - g.polygonBase;
    g_vertexIndexRunning = g.vertexCount;   // every loaded vertex takes the weather tint
    // Reaching here with an error means a count word itself was cut short, since the loop stops at
    // the first error.
    if (r->error) {
        LogBadFile(name, "is cut short before its scenery count; no scenery and no position lists");
        return;
    }

    int used = 0, count = 0;
    // The first list is read only to step past it; its count and pointer are not kept.
    ReadPositionList(r, &used, &count, 0);
    g_introSplineBase = ReadPositionList(r, &used, &g_introSplineCount, 0);
    // The boundary points are shifted down by 12 bits on reading.
    g_trackBoundaryWaypoints = ReadPositionList(r, &used, &g_trackBoundaryCount, 12);
    // The spline is copied into its own storage with the first point repeated after the last. For
    // example, 5 points write 18 words, and words 15..17 repeat 0..2.
    int32_t* spline = ReadPositionList(r, &used, &count, 0);
    // Points beyond the spline storage are dropped.
    if (count > SPLINE_MAX_POINTS)
        count = SPLINE_MAX_POINTS;
    if (spline && count > 0) {
        memcpy(g_splineWaypointStorage, spline, static_cast<size_t>(count) * 3 * sizeof(int32_t));
        memcpy(&g_splineWaypointStorage[count * 3], spline, 3 * sizeof(int32_t));
    }
    g_splineWaypoints = g_splineWaypointStorage;
    g_posDataCount4 = count;
    g_podiumCenter = ReadPositionList(r, &used, &g_podiumCount, 0);
    g_waypointTablePtr = ReadPositionList(r, &used, &g_numWaypoints, 0);

    // The gate path stops early at the end of the file.
    int32_t gate = BR_S32LE(r);
    int steps = 0;
    // A negative count reads nothing; steps past GATE_PATH_MAX_STEPS are left unread.
    for (int32_t i = 0; !r->error && i < gate && steps < GATE_PATH_MAX_STEPS; i++) {
        int dx = BR_S16LE(r), dz = BR_S16LE(r), ang = BR_S16LE(r);
        if (r->error)
            break;
        g_gatePathStorage[steps * 3 + 0] = static_cast<int16_t>(dx);
        g_gatePathStorage[steps * 3 + 1] = static_cast<int16_t>(-dz);
        g_gatePathStorage[steps * 3 + 2] = static_cast<int16_t>(ang);
        steps++;
    }
    g_gateWaypointCount = steps;
    g_gateWaypointPtr = steps ? g_gatePathStorage : nullptr;
    // Only one note is logged, in this order: a cut-short file, then dropped gate steps, then
    // bytes left over.
    if (r->error)
        LogBadFile(name, "is cut short in its position lists; the lists after the cut are empty");
    else if (gate > steps)
        LogBadFile(name, "the gate path has %d steps, %d are kept", static_cast<int>(gate), steps);
    else if (BR_Left(r) > 0)
        LogBadFile(name, "%zu bytes after the gate path are ignored", BR_Left(r));
}

void LoadTrack3() {
    const char* name = g_nextLoadFilename;
    // An unset or empty name is left silent, with no log line.
    if (!name || !*name)
        return;
    std::vector<uint8_t> bytes;
    // Geometry files are read whole; anything past 64 MB cannot fit the stores anyway.
    if (!ReadFileCapped(name, bytes, GEOMETRY_FILE_MAX)) {
        LogBadFile(name, "missing or unreadable; the level has no track geometry");
        return;
    }
    // If more than the cap came back, it is cut to the cap and logged before parsing.
    if (bytes.size() > GEOMETRY_FILE_MAX) {
        LogBadFile(name, "longer than %u bytes; only those are read", GEOMETRY_FILE_MAX);
        bytes.resize(GEOMETRY_FILE_MAX);
    }
    LoadTrack3FromMemory(bytes.data(), bytes.size(), name);
}
