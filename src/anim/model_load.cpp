// Character models and lighting tables.
//
// Model file, little-endian, a run of limbs until end of file or a vertex count <= 0:
//   int32 V; V x 16 bytes { int16 x, y, z (1/16 unit); int16 nx, ny, nz (4096 = 1);
//                           u8 r, g, b, unused }
//   int32 T (negative = 0); T x 16 bytes { int16 a, b, c (relative to the limb);
//        u8 u, v of slot 2 (slot 3 copies it), u, v of slot 1, u, v of slot 0;
//        u8 page, unused; int16 flags }                slots 0 = c, 1 = b, 2 = a, 3 = a
//   int32 Q (negative = 0); Q x 20 bytes { int16 a, b, c, d; u8 h, l, m, o, then u, v of
//        slot 1, u, v of slot 0; u8 page, unused; int16 flags }
//        slot 3 = (h, l), slot 2 = (m, o); slots 0 = d, 1 = c, 2 = b, 3 = a
// A limb is taken only when it is whole and fits the model part of the stores; a vertex
// index outside its limb becomes the limb's first vertex, so polygon numbering is kept.
//
// Lighting file (".GRD"): 32 blocks of V (r, g, b) bytes, block k for facing direction k.
#include "anim/model_load.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "core/byte_reader.h"
#include "core/kelvax_types.h"
#include "core/vertex_struct.h"
#include "core/util.h"

// FillVertexColorsByDepth reads every sixteenth entry of this table. While it is null, every entry
// counts as 0, which means near.
const int32_t* g_lightingDepthTable = nullptr;

ModelMeta g_modelMeta[CHAR_MODEL_COUNT];
// Each limb record holds its first vertex, vertex count, first polygon, polygon count, triangle
// count and a zero; triangles come before quads in the limb's polygon run.
int32_t g_limbMetaTable[MODEL_LIMB_CAP][LIMB_META_WORDS];
int g_limbCount = 0;
uint8_t g_polyTypeTable[POLYGON_STORE_SIZE];
// Lighting codes for every model vertex. A model's codes start at vertexStart *
// LIGHT_INTS_PER_VERTEX, and inside them block k is vertexCount * 3 codes (r, g, b per vertex) at
// offset k * vertexCount * 3.
uint16_t g_charLightingTable[MODEL_VERTEX_CAP * LIGHT_INTS_PER_VERTEX];
int g_modelVertexCount = 0;
int g_modelPolygonCount = 0;
int32_t g_lightingRamp13bit[LIGHTING_RAMP_ENTRIES][3];
int32_t g_lightingRamp8bit[LIGHTING_RAMP_ENTRIES][3];
// Each glow character's V base as last applied, so the next glow step can shift V relative to it;
// ResetModelCounters sets all three back to 0.
int g_glowPrevChar5 = 0, g_glowPrevChar7 = 0, g_glowPrevChar8 = 0;

// These tables are indexed by charId; ApplyModelFixups copies them into g_modelMeta.
const int g_charBoundRadius[CHAR_MODEL_COUNT] = {114, 80, 106, 118, 194, 114, 106, 105, 165, 128};
const int g_charLightGroup[CHAR_MODEL_COUNT] = {22, 16, 26, 33, 34, 22, 20, 19, 30, 24};
const int g_charHeightTable[CHAR_MODEL_COUNT] = {35, 30, 36, 35, 10, 35, 35, 35, 35, 35};

// CharFilePath and the loaders read the directory, model and lighting names from these entries.
static const CharFileNames s_charFiles[CHAR_MODEL_COUNT] = {
    {"PEXO", "PEXO_H.BIN", "PEXO_H.GRD", "P", 14},
    {"WENDO", "WENDO_H.BIN", "WENDO_H.GRD", "W", 15},
    {"BRAKKA", "BRAKK_H.BIN", "BRAKK_H.GRD", "B", 15},
    {"OSKA", "OSKA_H3.BIN", "OSKA_H3.GRD", "O", 11},
    {"MALGOR", "MALGOZ.BIN", "MALGOR.GRD", "M", 9},
    {"MPEXO", "MPEXOZ.BIN", "MPEXO.GRD", "MP", 13},
    {"DWENDO", "DWENDOZ.BIN", "DWENDO.GRD", "DW", 10},
    {"MBRAKK", "MBRAKKZ.BIN", "MBRAKK.GRD", "MB", 13},
    {"MMALGO", "MMALGOZ.BIN", "MMALGO.GRD", "MM", 14},
    {"SPEXO", "SPEXOZ.BIN", "SPEXO.GRD", "SP", 14},
};

// Largest model or lighting file read; anything past it is ignored.
#define MODEL_FILE_MAX (4 * 1024 * 1024)

const CharFileNames* GetCharFileNames(int charId) {
    if (charId < 0 || charId >= CHAR_MODEL_COUNT)
        return nullptr;
    return &s_charFiles[charId];
}

// When charId is out of range the directory part is empty, which gives "./BIN/OBJECTS//file".
// snprintf cuts a longer path to fit size.
void CharFilePath(char* out, int size, int charId, const char* file) {
    const CharFileNames* n = GetCharFileNames(charId);
    snprintf(out, (size_t)size, "./BIN/OBJECTS/%s/%s", n ? n->dir : "", file);
}

// Reads a model or lighting file, cut at MODEL_FILE_MAX bytes; false when it cannot be opened.
// *cut tells that it was longer.
static bool ReadModelFile(const char* path, std::vector<uint8_t>& out, bool* cut) {
    *cut = false;
    if (!ReadFileCapped(path, out, MODEL_FILE_MAX))
        return false;
    // ReadFileCapped may return more bytes than the cap, so the size is cut here and the cut is
    // reported through *cut.
    if (out.size() > MODEL_FILE_MAX) {
        out.resize(MODEL_FILE_MAX);
        *cut = true;
    }
    return true;
}

// Odd texel coordinates address the far edge of the texel.
static int32_t UvByte(uint8_t b) { return (int32_t)b * 65536 + ((b & 1) ? 65535 : 0); }

int ReadStorePolygon(int index, TrackPolygon* out) {
    // When there is no store or the index is out of range, *out is zeroed and 0 is returned, so a
    // caller that goes on sees an empty polygon.
    if (!g_polygonArrayBase || index < 0 || index >= POLYGON_STORE_SIZE) {
        memset(out, 0, sizeof(*out));
        return 0;
    }
    *out = g_polygonArrayBase[index];
    return 1;
}

int WriteStorePolygon(int index, const TrackPolygon* in) {
    if (!g_polygonArrayBase || index < 0 || index >= POLYGON_STORE_SIZE)
        return 0;
    g_polygonArrayBase[index] = *in;
    return 1;
}

// This must run before the ten models are loaded. DecodeModel appends at these running counts, so
// the models are stored back to back in the order they are decoded.
void ResetModelCounters() {
    g_modelVertexCount = 0;
    g_modelPolygonCount = 0;
    g_limbCount = 0;
    g_vertexIndexRunning = 0;
    g_polygonIndexRunning = 0;
    memset(g_limbMetaTable, 0, sizeof(g_limbMetaTable));
    memset(g_polyTypeTable, 0, sizeof(g_polyTypeTable));
    for (int c = 0; c < CHAR_MODEL_COUNT; c++) {
        ModelMeta& m = g_modelMeta[c];
        m.vertexStart = m.vertexCount = m.polyStart = m.polyCount = 0;
        m.limbStart = m.limbCount = 0;
    }
    g_glowPrevChar5 = g_glowPrevChar7 = g_glowPrevChar8 = 0;
}

static void StoreVertex(int index, const uint8_t* p) {
    SrcVertex& v = g_vertexArrayBase[index];
    memset(&v, 0, sizeof(v));
    v.posX = BR_PeekS16LE(p);
    v.posY = BR_PeekS16LE(p + 2);
    v.posZ = BR_PeekS16LE(p + 4);
    v.normalX = BR_PeekS16LE(p + 6);
    v.normalY = BR_PeekS16LE(p + 8);
    v.normalZ = BR_PeekS16LE(p + 10);
    // A colour byte c becomes c * 8192 + 4096, the middle of its 13-bit step. For example, 255
    // gives 2093056, which fits under the 21-bit clamp of 0x1FFFFF.
    v.colorR = p[12] * 8192 + 4096;
    v.colorG = p[13] * 8192 + 4096;
    v.colorB = p[14] * 8192 + 4096;
}

// Relative index of a limb's polygon corner, kept inside the limb.
static int LimbVertex(int rel, int first, int count, bool* bad) {
    // An index outside 0..count-1 becomes 0, the limb's first vertex, and sets *bad. The polygon
    // is still stored, so later polygon numbers do not shift.
    if (rel < 0 || rel >= count) {
        *bad = true;
        rel = 0;
    }
    return first + rel;
}

static void StoreTriangle(int index, const uint8_t* p, int first, int count, bool* bad) {
    TrackPolygon t;
    memset(&t, 0, sizeof(t));
    int a = LimbVertex(BR_PeekS16LE(p), first, count, bad);
    int b = LimbVertex(BR_PeekS16LE(p + 2), first, count, bad);
    int c = LimbVertex(BR_PeekS16LE(p + 4), first, count, bad);
    // File corners a, b, c are stored in reverse, with slot 3 repeating a. This gives triangles
    // the same four-slot shape as quads.
    t.vertex[0] = (uint16_t)c;
    t.vertex[1] = (uint16_t)b;
    t.vertex[2] = (uint16_t)a;
    t.vertex[3] = (uint16_t)a;
    t.uv[2][0] = t.uv[3][0] = UvByte(p[6]);
    t.uv[2][1] = t.uv[3][1] = UvByte(p[7]);
    t.uv[1][0] = UvByte(p[8]);
    t.uv[1][1] = UvByte(p[9]);
    t.uv[0][0] = UvByte(p[10]);
    t.uv[0][1] = UvByte(p[11]);
    t.tpage = p[12];
    t.link = -1;
    // The file flags are shifted left one bit with bit 0 clear, while StoreQuad sets bit 0, so bit
    // 0 tells the two kinds apart. For example, file flags 5 become 0x0A; the file's bit 7 and
    // above are dropped.
    t.flags = (uint8_t)((BR_PeekS16LE(p + 14) * 2) & 0xFE);
    g_polyTypeTable[index] = p[12];
    WriteStorePolygon(index, &t);
}

static void StoreQuad(int index, const uint8_t* p, int first, int count, bool* bad) {
    TrackPolygon q;
    memset(&q, 0, sizeof(q));
    int a = LimbVertex(BR_PeekS16LE(p), first, count, bad);
    int b = LimbVertex(BR_PeekS16LE(p + 2), first, count, bad);
    int c = LimbVertex(BR_PeekS16LE(p + 4), first, count, bad);
    int d = LimbVertex(BR_PeekS16LE(p + 6), first, count, bad);
    // Corners are stored reversed as d, c, b, a, and bytes 8-15 fill UV slots 3, 2, 1, 0 in that
    // order.
    q.vertex[0] = (uint16_t)d;
    q.vertex[1] = (uint16_t)c;
    q.vertex[2] = (uint16_t)b;
    q.vertex[3] = (uint16_t)a;
    q.uv[3][0] = UvByte(p[8]);
    q.uv[3][1] = UvByte(p[9]);
    q.uv[2][0] = UvByte(p[10]);
    q.uv[2][1] = UvByte(p[11]);
    q.uv[1][0] = UvByte(p[12]);
    q.uv[1][1] = UvByte(p[13]);
    q.uv[0][0] = UvByte(p[14]);
    q.uv[0][1] = UvByte(p[15]);
    q.tpage = p[16];
    q.link = -1;
    q.flags = (uint8_t)(((BR_PeekS16LE(p + 18) * 2) | 1) & 0xFF);
    g_polyTypeTable[index] = p[16];
    WriteStorePolygon(index, &q);
}

// Decodes a model image; problem gets the first thing found wrong ("" when none).
static int DecodeModel(const uint8_t* data, size_t len, int charId, char* problem, size_t problemSize) {
    // The character's ModelMeta records where its run begins in the global vertex, polygon and
    // limb stores; each limb then adds to both the global and per-character counts.
    problem[0] = 0;
    if (charId < 0 || charId >= CHAR_MODEL_COUNT || !g_vertexArrayBase || !g_polygonArrayBase)
        return 0;
    ModelMeta& m = g_modelMeta[charId];
    m.vertexStart = g_modelVertexCount;
    m.polyStart = g_modelPolygonCount;
    m.limbStart = g_limbCount;
    m.vertexCount = m.polyCount = m.limbCount = 0;

    ByteReader r;
    BR_Init(&r, data, len);
    bool badIndex = false;
    int limbs = 0;
    // An image under 4 bytes skips the loop entirely, so the character ends up with zero limbs at
    // the current counts and the message is reported.
    if (len < 4)
        snprintf(problem, problemSize, "%d bytes, too short for a limb; the character has no model", (int)len);
    while (BR_Left(&r) >= 4) {
        int32_t v = BR_S32LE(&r);
        // A count of zero or less ends the model normally, with no problem message.
        if (v <= 0)
            break;
        // Counts are checked against the bytes left before anything is stored.
        const uint8_t* verts = BR_Take(&r, (size_t)v * MODEL_VERTEX_BYTES);
        int32_t t = BR_S32LE(&r);
        if (t < 0)
            t = 0;
        const uint8_t* tris = BR_Take(&r, (size_t)t * MODEL_TRI_BYTES);
        int32_t q = BR_S32LE(&r);
        if (q < 0)
            q = 0;
        const uint8_t* quads = BR_Take(&r, (size_t)q * MODEL_QUAD_BYTES);
        // All three BR_Take calls run before r.error is tested once. A limb missing any of its
        // bytes therefore stores nothing, and the limbs before it stay.
        if (r.error) {
            snprintf(problem, problemSize, "limb %d is cut short; %d limbs kept", limbs, limbs);
            break;
        }

        // Counts are compared with the space left (cap minus current count) so that huge counts
        // from the file cannot overflow an addition. q is checked against the space left after
        // this limb's t triangles.
        if (v > MODEL_VERTEX_CAP - g_modelVertexCount ||
            t > MODEL_POLYGON_CAP - g_modelPolygonCount ||
            q > MODEL_POLYGON_CAP - g_modelPolygonCount - t || g_limbCount >= MODEL_LIMB_CAP) {
            snprintf(problem, problemSize, "limb %d does not fit the model stores; %d limbs kept", limbs, limbs);
            break;
        }

        int firstVertex = g_modelVertexCount;
        int firstPoly = g_modelPolygonCount;
        for (int i = 0; i < v; i++)
            StoreVertex(firstVertex + i, verts + (size_t)i * MODEL_VERTEX_BYTES);
        for (int i = 0; i < t; i++)
            StoreTriangle(firstPoly + i, tris + (size_t)i * MODEL_TRI_BYTES, firstVertex,
                          v, &badIndex);
        for (int i = 0; i < q; i++)
            StoreQuad(firstPoly + t + i, quads + (size_t)i * MODEL_QUAD_BYTES,
                      firstVertex, v, &badIndex);

        int32_t* limb = g_limbMetaTable[g_limbCount];
        limb[0] = firstVertex;
        limb[1] = v;
        limb[2] = firstPoly;
        limb[3] = t + q;
        limb[4] = t;
        limb[5] = 0;
        g_limbCount++;
        g_modelVertexCount += v;
        g_modelPolygonCount += t + q;
        m.vertexCount += v;
        m.polyCount += t + q;
        m.limbCount++;
        limbs++;
    }
    // The bad-index note is written only when no earlier problem was recorded, so problem always
    // names the first one.
    if (badIndex && !problem[0])
        snprintf(problem, problemSize, "vertex indices outside their limb name its first vertex");
    // The running indices are set equal to the model totals after every decode.
    g_vertexIndexRunning = g_modelVertexCount;
    g_polygonIndexRunning = g_modelPolygonCount;
    return limbs;
}

void LogCharacterFileProblem(const char* name, const char* kind, int charId, const char* problem) {
    // An empty problem logs nothing. With a null name, the label names the kind and the character
    // instead.
    if (!problem[0])
        return;
    char label[64];
    snprintf(label, sizeof(label), "(%s of character %d in memory)", kind, charId);
    LogBadFile(name ? name : label, "%s", problem);
}

int LoadModelImage(const uint8_t* data, size_t len, int charId, const char* name) {
    char problem[128];
    int limbs = DecodeModel(data, len, charId, problem, sizeof(problem));
    LogCharacterFileProblem(name, "model", charId, problem);
    return limbs;
}

int LoadModelData(const char* filename, int charId) {
    std::vector<uint8_t> bytes;
    bool cut = false;
    char problem[128];
    // Even on a failed read, DecodeModel runs with no bytes so the character's ModelMeta is reset
    // to an empty run at the current counts.
    if (!ReadModelFile(filename, bytes, &cut)) {
        LogBadFile(filename, "missing or unreadable; the character has no model");
        return DecodeModel(nullptr, 0, charId, problem, sizeof(problem));
    }
    // A cut file is logged once. Its decode problems are then discarded, and the limbs that fit
    // are kept.
    if (cut) {
        LogBadFile(filename, "longer than %d bytes; only those are read", MODEL_FILE_MAX);
        return DecodeModel(bytes.data(), bytes.size(), charId, problem, sizeof(problem));
    }
    return LoadModelImage(bytes.data(), bytes.size(), charId, filename);
}

// A rel outside the character's loaded polygons is ignored, so fixups on a short or missing model
// do nothing.
static void SetPolyType(int charId, int rel, uint8_t type) {
    const ModelMeta& m = g_modelMeta[charId];
    if (rel >= 0 && rel < m.polyCount)
        g_polyTypeTable[m.polyStart + rel] = type;
}

// This must follow the loading of all ten models, because it reads each model's polyStart and
// polyCount. Calling it twice rewrites the same values.
void ApplyModelFixups() {
    for (int c = 0; c < CHAR_MODEL_COUNT; c++) {
        // The loaded polygon count stays: it is what bounds every index into the model.
        g_modelMeta[c].boundRadius = g_charBoundRadius[c];
        g_modelMeta[c].lightGroup = g_charLightGroup[c];
        g_modelMeta[c].charHeight = g_charHeightTable[c];
    }
    for (int k = 113; k <= 116; k++)
        SetPolyType(CHAR_OSKA, k, 1);
    SetPolyType(CHAR_WENDO_DOLL, 0, 1);

    const ModelMeta& oska = g_modelMeta[CHAR_OSKA];
    // Polygon 34 exists only when at least 35 polygons loaded. Without this check the write would
    // land in the next character's run.
    if (34 < oska.polyCount) {
        TrackPolygon p;
        ReadStorePolygon(oska.polyStart + 34, &p);
        // These values follow UvByte's 16.16 form, where the ones ending in FFFF address the far
        // edge of an odd texel.
        p.uv[0][0] = 0x6FFFFF;
        p.uv[0][1] = 0x1EFFFF;
        p.uv[1][0] = 0x400000;
        p.uv[1][1] = 0x1EFFFF;
        p.uv[2][0] = 0x400000;
        p.uv[2][1] = 0x100000;
        p.uv[3][0] = 0x6FFFFF;
        p.uv[3][1] = 0x100000;
        p.flags |= 4;
        WriteStorePolygon(oska.polyStart + 34, &p);
    }
}

// The order matters. Lighting runs last because LoadCharacterGouraudTables needs every model's
// vertexStart and vertexCount.
void LoadCharacterModels() {
    ResetModelCounters();
    char path[160];
    for (int c = 0; c < CHAR_MODEL_COUNT; c++) {
        CharFilePath(path, sizeof(path), c, s_charFiles[c].model);
        LoadModelData(path, c);
    }
    ApplyModelFixups();
    DebugLog("LoadCharacterModels: %d vertices, %d polygons, %d limbs\n", g_modelVertexCount,
             g_modelPolygonCount, g_limbCount);
    LoadCharacterGouraudTables();
}

int LoadLightingTable(const char* filename, int vertexStart, int vertexCount) {
    // A range that does not lie inside the model vertex store is rejected before the file is read.
    if (vertexStart < 0 || vertexCount <= 0 || vertexStart > MODEL_VERTEX_CAP ||
        vertexCount > MODEL_VERTEX_CAP - vertexStart)
        return 0;
    std::vector<uint8_t> bytes;
    bool cut = false;
    if (!ReadModelFile(filename, bytes, &cut)) {
        LogBadFile(filename, "missing or unreadable; the lighting table stays as it was");
        return 0;
    }
    size_t need = (size_t)vertexCount * LIGHT_INTS_PER_VERTEX;
    // A short file leaves the table unchanged. A longer one is used for its first need bytes only.
    if (bytes.size() < need) {
        LogBadFile(filename, "%d bytes, short of %d; the lighting table stays as it was", (int)bytes.size(),
                   (int)need);
        return 0;
    }
    if (cut || bytes.size() > need)
        LogBadFile(filename, "longer than the %d bytes its model's vertices use; the rest is ignored", (int)need);
    size_t first = (size_t)vertexStart * LIGHT_INTS_PER_VERTEX;
    for (size_t i = 0; i < need; i++)
        SetLightingValue(first + i, bytes[i] * 8192 + 4096);
    return 1;
}

// Half the table's size as 16-bit codes: about 0.75 MB less for the ten racers.
static inline int32_t DecodeLighting(uint16_t code) {
    // A code is multiple * 2 + oneBelow, which decodes to multiple * 4096 - oneBelow. For example,
    // byte 10 gives 86016 = 21 * 4096, which is stored as code 42 and decodes back exactly; 8191
    // is stored as 2 * 2 + 1 = 5 and decodes to 8191.
    return (code >> 1) * 4096 - (code & 1);
}

int32_t LightingValue(size_t index) {
    // An index past the table reads as 0.
    if (index >= sizeof(g_charLightingTable) / sizeof(g_charLightingTable[0]))
        return 0;
    return DecodeLighting(g_charLightingTable[index]);
}

void SetLightingValue(size_t index, int32_t value) {
    if (index >= sizeof(g_charLightingTable) / sizeof(g_charLightingTable[0]))
        return;
    if (value < 0)
        value = 0;
    if (value > 0x1FFFFF)
        value = 0x1FFFFF;
    // Values that are one below a multiple of 4096 keep that form exactly, and all others round to
    // the nearest multiple. For example, 0x1FFFFF is stored as 512 * 2 + 1 = 1025, which fits in
    // 16 bits.
    int oneBelow = (value & 4095) == 4095;
    int multiple = oneBelow ? (value + 1) >> 12 : (value + 2048) >> 12;
    g_charLightingTable[index] = (uint16_t)(multiple * 2 + oneBelow);
}

void LoadCharacterGouraudTables() {
    DebugLog("LoadCharacterGouraudTables\n");
    char path[160];
    for (int c = 0; c < CHAR_MODEL_COUNT; c++) {
        const ModelMeta& m = g_modelMeta[c];
        // A character with no loaded vertices has no range to fill, so its lighting file is not
        // read.
        if (m.vertexCount <= 0)
            continue;
        CharFilePath(path, sizeof(path), c, s_charFiles[c].lighting);
        LoadLightingTable(path, m.vertexStart, m.vertexCount);
    }
}

static int32_t Clamp21(int64_t v) {
    if (v < 0)
        return 0;
    if (v > 0x1FFFFF)
        return 0x1FFFFF;
    return (int32_t)v;
}

// An all-zero tint leaves every offset at 0, so the loop only re-rounds the codes. Offsets add to
// the stored codes, so repeated tints accumulate. Example: r = 255 gives (31 - 16) * 8192 +
// 0x3B000 = 364544.
void TintCharacterGouraudTables(int r, int g, int b) {
    int off[3] = {0, 0, 0};
    if (r != 0 || g != 0 || b != 0) {
        off[0] = (r / 8 - 16) * 8192 + 0x3B000;
        off[1] = (g / 8 - 16) * 8192 + 0x3B000;
        off[2] = (b / 8 - 16) * 8192 + 0x3B000;
    }
    int n = g_modelVertexCount;
    if (n > MODEL_VERTEX_CAP)
        n = MODEL_VERTEX_CAP;
    for (int i = 0; i < n * LIGHT_INTS_PER_VERTEX; i++)
        SetLightingValue(i, Clamp21((int64_t)LightingValue(i) + off[i % 3]));
}

// This applies to every vertex below g_vertexIndexRunning, which includes the model vertices. The
// division truncates toward zero, so below 128 the step count differs from the character tint: for
// example, r = 1 gives -15 steps here and -16 in TintCharacterGouraudTables.
void TintTrackGourauds(int r, int g, int b) {
    if (!g_vertexArrayBase)
        return;
    int off[3] = {0, 0, 0};
    if (r != 0 || g != 0 || b != 0) {
        off[0] = ((r - 128) / 8) * 8192 + 0x3B000;
        off[1] = ((g - 128) / 8) * 8192 + 0x3B000;
        off[2] = ((b - 128) / 8) * 8192 + 0x3B000;
    }
    int n = g_vertexIndexRunning;
    if (n > VERTEX_STORE_SIZE)
        n = VERTEX_STORE_SIZE;
    for (int i = 0; i < n; i++) {
        SrcVertex& v = g_vertexArrayBase[i];
        v.colorR = Clamp21((int64_t)v.colorR + off[0]);
        v.colorG = Clamp21((int64_t)v.colorG + off[1]);
        v.colorB = Clamp21((int64_t)v.colorB + off[2]);
    }
}

void CopyLightingBlock(int charId, int block) {
    if (charId < 0 || charId >= CHAR_MODEL_COUNT || !g_vertexArrayBase)
        return;
    const ModelMeta& m = g_modelMeta[charId];
    if (m.vertexCount <= 0 || m.vertexStart < 0 || m.vertexStart + m.vertexCount > MODEL_VERTEX_CAP)
        return;
    // The block is masked into 0..LIGHT_BLOCKS-1. The chosen block's decoded codes overwrite the
    // colours of every vertex of the model.
    block &= LIGHT_BLOCKS - 1;
    // Inside the table: the model's vertices end at MODEL_VERTEX_CAP at most (checked above).
    const uint16_t* src = g_charLightingTable + (size_t)m.vertexStart * LIGHT_INTS_PER_VERTEX +
                          (size_t)block * m.vertexCount * 3;
    for (int i = 0; i < m.vertexCount; i++) {
        SrcVertex& v = g_vertexArrayBase[m.vertexStart + i];
        v.colorR = DecodeLighting(src[i * 3]);
        v.colorG = DecodeLighting(src[i * 3 + 1]);
        v.colorB = DecodeLighting(src[i * 3 + 2]);
    }
}

void UpdateVertexLightingYaw(int charId, int angleYaw) {
    // The masked yaw, shifted right by 7, picks the block in reverse order. For example, masked
    // yaw 0 gives block 31 and yaw 128 gives block 30.
    CopyLightingBlock(charId, 31 - ((angleYaw & ANGLE_MASK) >> 7));
}

void FillVertexColorsByDepth(int r1, int g1, int b1, int r2, int g2, int b2) {
    // A depth entry beyond ±4000 picks the first colour, and any other entry picks the second. The
    // 8-bit ramp maps c to c / 2 + 128; for example, 255 gives 127 + 128 = 255.
    for (int k = 0; k < LIGHTING_RAMP_ENTRIES; k++) {
        int32_t e = g_lightingDepthTable ? g_lightingDepthTable[k * 16] : 0;
        bool far = e > 4000 || e < -4000;
        int c[3] = {far ? r1 : r2, far ? g1 : g2, far ? b1 : b2};
        for (int ch = 0; ch < 3; ch++) {
            g_lightingRamp13bit[k][ch] = c[ch] * 8192 + 4096;
            g_lightingRamp8bit[k][ch] = c[ch] * 128 / 256 + 128;
        }
    }
}

// This rewrites polygon UVs, not vertices. U keeps its low 19 bits with uBase added, and V moves
// by newBase - oldBase. The range is clipped to the loaded polygons.
void RelocateModelVertices(int first, int count, int newBase, int oldBase, int uBase) {
    if (first < 0 || count <= 0 || first >= g_modelPolygonCount)
        return;
    if (count > g_modelPolygonCount - first)
        count = g_modelPolygonCount - first;
    int dv = newBase - oldBase;
    for (int i = first; i < first + count; i++) {
        TrackPolygon p;
        ReadStorePolygon(i, &p);
        for (int s = 0; s < 4; s++) {
            p.uv[s][0] = uBase + (p.uv[s][0] & 0x7FFFF);
            p.uv[s][1] += dv;
        }
        WriteStorePolygon(i, &p);
    }
}

int GetGlowPolygons(int charId, int* first) {
    switch (charId) {
    // The first polygon is the byte offset divided by 48: 2304 / 48 = 48, 1344 / 48 = 28 and 2688
    // / 48 = 56.
    case CHAR_METAL_PEXO: *first = 2304 / 48; return 4;
    case CHAR_METAL_BRAKKA: *first = 1344 / 48; return 4;
    case CHAR_DORVO_ROBO: *first = 2688 / 48; return 8;
    default: *first = 0; return 0;
    }
}

void AnimateVehicleGlowChar(int charId, int frameCounter) {
    int first = 0;
    int count = GetGlowPolygons(charId, &first);
    if (count == 0)
        return;
    const ModelMeta& m = g_modelMeta[charId];
    // A model that loaded too few polygons gets no glow.
    if (first + count > m.polyCount)
        return;
    int* prev = charId == CHAR_METAL_PEXO ? &g_glowPrevChar5
              : charId == CHAR_METAL_BRAKKA ? &g_glowPrevChar7 : &g_glowPrevChar8;
    // The V base is 0x500000 on every third frame and 0x400000 otherwise. The U base is ((frame &
    // 3) | 16) << 19; for example, frame 5 gives 17 << 19 = 0x880000.
    int newBase = frameCounter % 3 == 0 ? 0x500000 : 0x400000;
    int uBase = ((frameCounter & 3) | 16) << 19;
    RelocateModelVertices(m.polyStart + first, count, newBase, *prev, uBase);
    *prev = newBase;
}
