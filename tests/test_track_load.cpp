// Track loaders on small hand-built files: exact values, edge cases and hostile input.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/kelvax_globals.h"
#include "anim/model_load.h"
#include "render/gl/texture.h"
#include "test_support.h"
#include "track/track_load.h"
#include "core/byte_reader.h"
#include "core/util.h"

namespace {

// Builds test files byte by byte. Every writer appends, apart from put32At, which overwrites bytes
// that already exist, so `at + 4` must not exceed the current size.
struct Buf {
    std::vector<uint8_t> b;
    // Keeps only the low eight bits of v, so callers can pass values wider than a byte.
    void u8(unsigned v) { b.push_back(static_cast<uint8_t>(v)); }
    // Writes the low byte first. A negative value is written as its low 16 two's-complement bits,
    // so -6 becomes FA FF.
    void le16(int v) {
        u8(v & 0xFF);
        u8((v >> 8) & 0xFF);
    }
    // Casts to unsigned before shifting so that negative values shift without sign extension. -1
    // is written as FF FF FF FF.
    void le32(int32_t v) {
        uint32_t u = static_cast<uint32_t>(v);
        for (int i = 0; i < 4; i++)
            u8((u >> (i * 8)) & 0xFF);
    }
    // Big-endian order, high byte first, as the AI file tests below need.
    void be16(int v) {
        u8((v >> 8) & 0xFF);
        u8(v & 0xFF);
    }
    void be32(int32_t v) {
        uint32_t u = static_cast<uint32_t>(v);
        for (int i = 3; i >= 0; i--)
            u8((u >> (i * 8)) & 0xFF);
    }
    // Patches a little-endian word in place. This is how the hostile tests damage counts and
    // offsets inside a valid file.
    void put32At(size_t at, int32_t v) {
        uint32_t u = static_cast<uint32_t>(v);
        for (int i = 0; i < 4; i++)
            b[at + i] = static_cast<uint8_t>((u >> (i * 8)) & 0xFF);
    }
};

// One object (4 vertices, 1 quad, `rings` rings), one scenery piece (1 triangle, 1 quad,
// 4 vertices) and the seven lists.
std::vector<uint8_t> SmallGeometry(int skip, int rings = 2) {
    // The layout this builds is the one whose offsets the hostile test adds up by hand, so
    // inserting or reordering fields here also shifts those offsets.
    Buf f;
    // The header word counts 128-byte blocks to skip. With skip 2, 256 filler bytes of 0xEE
    // follow, and the loader must step over them to reach the object count.
    f.le32(skip);
    for (int i = 0; i < skip * 128; i++)
        f.u8(0xEE);
    // Object count, then the object's three position words and a flags word. The test expects the
    // flags to read back as 0x64, the low byte of 0x12340064, and the third position word to come
    // back negated as -300.
    f.le32(1);
    f.le32(1000), f.le32(20), f.le32(300), f.le32(0x12340064);
    // Each vertex is six 16-bit values: x, y, z, then three colour values.
    f.le32(4);
    // The last vertex, {-10, 1, 25}, is the one the test traces. Offset by the position (1000, 20,
    // 300) with z negated, it gives (990, 21, -325).
    const int verts[4][6] = {{10, 0, 5, 1, 2, 3}, {-10, 0, 5, 4, 5, 6}, {10, 0, 25, 7, 8, 9}, {-10, 1, 25, 200, 100, 50}};
    for (auto& v : verts)
        for (int k = 0; k < 6; k++)
            f.le16(v[k]);
    // One quad: four vertex indices, six texel bytes, then the texture page 3 and a zero byte.
    f.le32(1);
    const uint8_t quad[12] = {3, 0, 1, 2, 10, 11, 20, 21, 30, 31, 0x03, 0};
    for (uint8_t q : quad)
        f.u8(q);
    // Each ring is a zero word followed by x, y, z, and the loader stores four words per ring.
    // With the default two rings, ring 1's z word is -201 in the file.
    for (int i = 0; i < rings; i++) {
        f.le32(0);
        f.le32(100 + i), f.le32(40), f.le32(-200 - i);
    }
    // This word follows the ring list. The hostile-offset sum counts it as 4 bytes.
    f.le32(-1);
    // Scenery.
    f.le32(1);
    // The scenery count is one, followed by four words. Next come three position words, whose
    // third, -400, is expected back as pivot[2] = 400. Then three 16-bit rotation values follow.
    f.le32(50), f.le32(60), f.le32(70), f.le32(200);
    f.le32(500), f.le32(10), f.le32(-400);
    f.le16(100), f.le16(200), f.le16(300);
    // One triangle: three 16-bit indices, six texel bytes, then a word carrying tpage 7 in its low
    // half and 0x02 in its high half.
    f.le32(1);
    f.le16(0), f.le16(1), f.le16(2);
    for (int i = 0; i < 6; i++)
        f.u8(40 + i);
    // The test expects this triangle's polygon flags to read 0x04, not the 0x02 written here.
    f.le32(7 | (0x02 << 16));
    f.le32(1);
    f.le16(0), f.le16(1), f.le16(2), f.le16(3);
    for (int i = 0; i < 8; i++)
        f.u8(60 + i);
    // The quad's word: tpage 9 in the low half, 0x01 in the high half, expected back as flags
    // 0x03.
    f.le32(9 | (0x01 << 16));
    // Scenery vertices are three 16-bit coordinates plus four colour bytes. The test reads vertex
    // 2's z, 3*2 = 6, back as -6, which is not offset by the scenery position.
    f.le32(4);
    for (int i = 0; i < 4; i++) {
        f.le16(i), f.le16(2 * i), f.le16(3 * i);
        f.u8(10), f.u8(20), f.u8(30), f.u8(0);
    }
    // Lists 1-6 and the gate path.
    f.le32(0);
    // The first list holds two points of three words each: 1 to 6.
    f.le32(2), f.le32(1), f.le32(2), f.le32(3), f.le32(4), f.le32(5), f.le32(6);
    // Boundary points are written in fixed point shifted by 12. The test reads them back shifted
    // down, so point 1's x is 101 and its negated z is -8.
    f.le32(4);
    for (int i = 0; i < 4; i++)
        f.le32((100 + i) << 12), f.le32(5 << 12), f.le32((7 + i) << 12);
    // Three spline points (i*10, 0, i*20). The test expects a fourth, wrapped copy of point 0
    // after them.
    f.le32(3);
    for (int i = 0; i < 3; i++)
        f.le32(i * 10), f.le32(0), f.le32(i * 20);
    // Eleven points (i, 0, -i). Point 10's z of -10 is expected back negated as 10.
    f.le32(11);
    for (int i = 0; i < 11; i++)
        f.le32(i), f.le32(0), f.le32(-i);
    // A count of one, followed by three words.
    f.le32(1), f.le32(9), f.le32(8), f.le32(7);
    // Two gate steps of three 16-bit values each. The test expects each step's middle value
    // negated, giving -4 and -7.
    f.le32(2);
    f.le16(3), f.le16(4), f.le16(5), f.le16(-6), f.le16(7), f.le16(8);
    return f.b;
}

// Each test starts from freshly initialised stores. The model counts are zero, so track vertices
// and polygons are numbered from 0. g_trackId is 1, so vertex colours come from the file; track 5
// replaces them with random colours, as tested below.
class TrackLoad : public testing::Test {
protected:
    void SetUp() override {
        InitTrackStorage();
        g_trackId = 1;
        g_modelVertexCount = 0;
        g_modelPolygonCount = 0;
    }
    // Resets the globals the tests change, so a later suite does not inherit track 1 or leftover
    // model counts.
    void TearDown() override {
        g_trackId = 0;
        g_modelVertexCount = 0;
        g_modelPolygonCount = 0;
    }
};

TEST_F(TrackLoad, GeometryFieldsLandWhereTheModelExpectsThem) {
    // Skip 0 and skip 2 must give identical results. This proves the header's block count is
    // honoured exactly.
    for (int skip : {0, 2}) {
        std::vector<uint8_t> file = SmallGeometry(skip);
        LoadTrack3FromMemory(file.data(), file.size());
        ASSERT_EQ(g_objectCount, 1) << skip;
        ASSERT_EQ(g_sceneryCount, 1);
        // The total counts objects and scenery pieces together: 1 + 1.
        ASSERT_EQ(g_totalObjects, 2);
        const TrackObject& o = g_objectStructArray[0];
        EXPECT_EQ(o.position[2], -300);
        EXPECT_EQ(o.flags, 0x64);
        EXPECT_EQ(o.kind, OBJKIND_OBJECT);
        EXPECT_EQ(o.vertexCount, 4);
        EXPECT_EQ(o.polygonCount, 1);
        const SrcVertex& v3 = g_vertexArrayBase[3];
        // Traced from the file: 1000 + (-10) = 990, 20 + 1 = 21, and -(300 + 25) = -325.
        EXPECT_EQ(v3.posX, 990);
        EXPECT_EQ(v3.posY, 21);
        EXPECT_EQ(v3.posZ, -325);
        // The colour byte 200 is scaled by 8192 and raised by half a step, 4096.
        EXPECT_EQ(v3.colorR, 200 * 8192 + 4096);
        const TrackPolygon& p = g_polygonArrayBase[0];
        // The file lists the quad's corners as 3, 0, 1, 2. The polygon is expected to hold 0, 1,
        // 3, 2.
        EXPECT_EQ(p.vertex[0], 0);
        EXPECT_EQ(p.vertex[1], 1);
        EXPECT_EQ(p.vertex[2], 3);
        EXPECT_EQ(p.vertex[3], 2);
        // An odd texel byte maps to the far edge of its texel (n*65536 + 65535). An even byte maps
        // to the start (n*65536), as 2, 10 and 20 show.
        EXPECT_EQ(p.uv[0][0], 1 * 65536 + 65535);   // odd texel: far edge
        EXPECT_EQ(p.uv[0][1], 2 * 65536);
        EXPECT_EQ(p.uv[3][0], 10 * 65536);
        EXPECT_EQ(p.uv[2][0], 20 * 65536);
        EXPECT_EQ(p.uv[1][1], 31 * 65536 + 65535);
        EXPECT_EQ(p.tpage, 3);
        EXPECT_EQ(p.flags, 0x07);
        EXPECT_EQ(p.link, -1);
        EXPECT_EQ(g_doubleSidedCount, 1);
        EXPECT_EQ(g_ringCount, 2);
        // Ring 1 starts at word 4, and its third word is z: -(-200 - 1) = 201.
        EXPECT_EQ(g_ringSpawnArray[4 + 2], 201);

        const TrackObject& s = g_objectStructArray[1];
        EXPECT_EQ(s.kind, OBJKIND_SCENERY);
        EXPECT_EQ(s.pivot[2], 400);
        EXPECT_EQ(s.rotation[2], 300);
        EXPECT_EQ(s.polygonCount, 2);
        // Scenery vertices are numbered after the object's four, so the triangle's local index 2
        // becomes polygon vertex 6.
        EXPECT_EQ(s.firstVertex, 4);
        const TrackPolygon& t = g_polygonArrayBase[1];
        // Triangle corners are stored in reverse order. The fourth corner repeats the last one,
        // and its texel copies that corner's too (uv[3] equals uv[2]).
        EXPECT_EQ(t.vertex[0], 4 + 2);
        EXPECT_EQ(t.vertex[1], 4 + 1);
        EXPECT_EQ(t.vertex[2], 4 + 0);
        EXPECT_EQ(t.vertex[3], 4 + 0);
        EXPECT_EQ(t.uv[2][0], 40 * 65536);
        // 45 is odd, so it maps to the far edge, just as the object quad's texels did.
        EXPECT_EQ(t.uv[0][1], 45 * 65536 + 65535);
        EXPECT_EQ(t.uv[3][0], t.uv[2][0]);
        EXPECT_EQ(t.tpage, 7);
        EXPECT_EQ(t.flags, 0x04);
        const TrackPolygon& q = g_polygonArrayBase[2];
        EXPECT_EQ(q.vertex[0], 4 + 3);
        EXPECT_EQ(q.vertex[3], 4 + 0);
        EXPECT_EQ(q.uv[3][0], 60 * 65536);
        EXPECT_EQ(q.uv[0][1], 67 * 65536 + 65535);
        EXPECT_EQ(q.flags, 0x03);
        EXPECT_EQ(g_vertexArrayBase[4 + 2].posZ, -6);

        // Each list is checked for its count and for one z value negated on load.
        ASSERT_EQ(g_introSplineCount, 2);
        EXPECT_EQ(g_introSplineBase[5], -6);
        ASSERT_EQ(g_trackBoundaryCount, 4);
        EXPECT_EQ(g_trackBoundaryWaypoints[3], 101);
        EXPECT_EQ(g_trackBoundaryWaypoints[5], -8);
        ASSERT_EQ(g_posDataCount4, 3);
        // Word 2*3+2 is point 2's z, -(2*20) = -40. Word 9 repeats point 0, so the store needs
        // count*3+3 words, the bound the damage test checks.
        EXPECT_EQ(g_splineWaypoints[2 * 3 + 2], -40);
        EXPECT_EQ(g_splineWaypoints[3 * 3 + 0], g_splineWaypoints[0]);   // wrap copy of point 0
        ASSERT_EQ(g_podiumCount, 11);
        EXPECT_EQ(g_podiumCenter[10 * 3 + 2], 10);
        ASSERT_EQ(g_numWaypoints, 1);
        ASSERT_EQ(g_gateWaypointCount, 2);
        EXPECT_EQ(g_gateWaypointPtr[4], -7);
        EXPECT_EQ(g_gateWaypointPtr[1], -4);
    }
}

// Character models already occupy 100 vertices and 30 polygons, so the track's indices must start
// there rather than at 0.
TEST_F(TrackLoad, TrackIndicesContinueFromTheCharacterModels) {
    g_modelVertexCount = 100;
    g_modelPolygonCount = 30;
    std::vector<uint8_t> file = SmallGeometry(0);
    LoadTrack3FromMemory(file.data(), file.size());
    EXPECT_EQ(g_objectStructArray[0].firstVertex, 100);
    EXPECT_EQ(g_objectStructArray[0].firstPolygon, 30);
    // The quad's third corner is local vertex 3, giving 100 + 3. The triangle's first corner is
    // reversed local 2 of the scenery piece, giving 100 + 4 + 2 = 106.
    EXPECT_EQ(g_polygonArrayBase[30].vertex[2], 103);
    EXPECT_EQ(g_polygonArrayBase[31].vertex[0], 106);
    // The track counts cover only the track's own data (4 + 4 vertices, 1 + 1 + 1 polygons), not
    // the models before it.
    EXPECT_EQ(g_trackVertexCount, 8);
    EXPECT_EQ(g_trackPolygonCount, 3);
}

TEST_F(TrackLoad, RingsPastTheStoreAreCountedButNotStored) {
    std::vector<uint8_t> file = SmallGeometry(0, MAX_RING_POSITIONS + 6);
    // A marker in the word just after the last stored ring's slot. It must survive, which shows
    // the excess rings write nothing past the store.
    g_ringSpawnStorage[MAX_RING_POSITIONS * 4] = 0x5A5A;
    LoadTrack3FromMemory(file.data(), file.size());
    EXPECT_EQ(g_objectStructArray[0].ringCount, MAX_RING_POSITIONS + 6);
    EXPECT_EQ(g_ringCount, MAX_RING_POSITIONS + 6);
    // All rings are counted, but only MAX_RING_POSITIONS are stored. The last stored ring has the
    // expected x, 100 + MAX_RING_POSITIONS - 1.
    EXPECT_EQ(g_ringStoredCount, MAX_RING_POSITIONS);
    EXPECT_EQ(g_ringSpawnArray[(MAX_RING_POSITIONS - 1) * 4], 100 + MAX_RING_POSITIONS - 1);
    EXPECT_EQ(g_ringSpawnStorage[MAX_RING_POSITIONS * 4], 0x5A5A);
    // The lists after the rings are still read correctly, so the loader stepped over the unstored
    // rings by their full size.
    EXPECT_EQ(g_posDataCount4, 3);
}

// On track 5 every vertex colour is replaced by three draws of Random()*64 + 32, in R, G, B order,
// covering the object's four vertices and then the scenery's four.
TEST_F(TrackLoad, EmeraldColoursAreRandomInRGBOrder) {
    g_trackId = 5;
    std::vector<uint8_t> file = SmallGeometry(0);
    // Seeding the same value before loading and before the expected draws makes the two sequences
    // match. They match only if the loader makes no other Random calls before colouring these
    // vertices.
    Srand(777);
    LoadTrack3FromMemory(file.data(), file.size());
    Srand(777);
    for (int i = 0; i < 8; i++) {
        int r = Random() * 64 + 32, g = Random() * 64 + 32, b = Random() * 64 + 32;
        EXPECT_EQ(g_vertexArrayBase[i].colorR, r) << i;
        EXPECT_EQ(g_vertexArrayBase[i].colorG, g) << i;
        EXPECT_EQ(g_vertexArrayBase[i].colorB, b) << i;
    }
}

TEST_F(TrackLoad, MissingGeometryFileChangesNothing) {
    std::vector<uint8_t> file = SmallGeometry(0);
    LoadTrack3FromMemory(file.data(), file.size());
    // A file that cannot be opened, and a null name, both return without touching what is already
    // loaded, so the two objects from the first load remain.
    g_nextLoadFilename = "/nonexistent/track.bin";
    LoadTrack3();
    EXPECT_EQ(g_totalObjects, 2);
    g_nextLoadFilename = nullptr;
    LoadTrack3();
    EXPECT_EQ(g_totalObjects, 2);
}

// Every prefix of a valid file, and files whose counts point far past the stores.
TEST_F(TrackLoad, HostileGeometryStaysInsideTheStores) {
    // Skip 1 puts a 128-byte block before the object count. Every prefix, including an empty one,
    // must load no more than the full file holds.
    std::vector<uint8_t> file = SmallGeometry(1);
    for (size_t n = 0; n <= file.size(); n++) {
        std::vector<uint8_t> cut(file.begin(), file.begin() + static_cast<long>(n));
        LoadTrack3FromMemory(cut.data(), cut.size());
        ASSERT_LE(g_totalObjects, 2);
        ASSERT_LE(g_posDataCount4, 3);
    }
    struct Patch {
        size_t at;
        int32_t v;
    };
    // 4 + 128 is the object count's offset with skip 1. Adding 20 (count plus four words) reaches
    // the vertex count. Adding a further 4 + 4*12 reaches the quad count.
    const size_t base = 4 + 128;
    const Patch patches[] = {
        {0, 0x7FFFFFFF},           // header skip past the end
        {0, -1},                   // negative skip
        {base, 0x7FFFFFFF},        // object count
        {base + 20, 40000},        // vertex count past the store
        {base + 20, -5},           // negative vertex count
        {base + 24 + 48, 20000},   // quad count past the polygon store
    };
    // Each patch damages a copy of the valid file in one word. None may raise the counts above
    // those of the intact file.
    for (const Patch& p : patches) {
        Buf b;
        b.b = file;
        b.put32At(p.at, p.v);
        LoadTrack3FromMemory(b.b.data(), b.b.size());
        EXPECT_LE(g_totalObjects, 2) << p.at;
        EXPECT_LE(g_trackPolygonCount, 3);
    }
    // A scenery polygon naming vertices past its own is pointed at its first vertex.
    Buf b;
    b.b = SmallGeometry(0);
    // The triangle's second index sits at 172 bytes: the header, the object with its 4 vertices,
    // the quad, two 16-byte rings and the word after them, the scenery header of 7 words and 3
    // halfwords, the triangle count, then 2 bytes into the triangle.
    size_t tri = 4 + 4 + 20 + 48 + 4 + 12 + 2 * 16 + 4 + 4 + 34 + 4 + 2;   // index b of the triangle
    // Sets that index to 32767, far past the scenery's four vertices.
    b.b[tri] = 0xFF, b.b[tri + 1] = 0x7F;
    LoadTrack3FromMemory(b.b.data(), b.b.size());
    ASSERT_EQ(g_sceneryCount, 1);
    // The bad index falls back to the piece's first vertex, 4. The untouched local index 2 still
    // lands, reversed, in slot 0 as 6.
    EXPECT_EQ(g_polygonArrayBase[1].vertex[1], 4);
    EXPECT_EQ(g_polygonArrayBase[1].vertex[0], 6);
    // A store already full of character models leaves no room: nothing is loaded.
    g_modelVertexCount = VERTEX_STORE_SIZE;
    g_modelPolygonCount = MAX_TRACK_POLYGONS + 99;
    LoadTrack3FromMemory(file.data(), file.size());
    EXPECT_EQ(g_totalObjects, 0);
}

// Random damage to a valid file: whatever loads must index only inside the stores.
TEST_F(TrackLoad, DamagedGeometryIndexesOnlyInsideTheStores) {
    // 400 rounds, each changing 6 random bytes of a valid file with three rings. The fixed seed
    // makes every failure repeatable.
    std::vector<uint8_t> good = SmallGeometry(0, 3);
    Srand(4242);
    for (int round = 0; round < 400; round++) {
        std::vector<uint8_t> b = good;
        for (int k = 0; k < 6; k++)
            b[static_cast<size_t>(Random()) % b.size()] = static_cast<uint8_t>(Random());
        // One round in three leaves only five free vertices. This drives the loader through its
        // near-full paths as well.
        g_modelVertexCount = round % 3 == 0 ? VERTEX_STORE_SIZE - 5 : 0;
        LoadTrack3FromMemory(b.data(), b.size());
        ASSERT_LE(g_totalObjects, MAX_TRACK_OBJECTS);
        ASSERT_LE(g_ringStoredCount, MAX_RING_POSITIONS);
        for (int i = 0; i < g_totalObjects; i++) {
            const TrackObject& o = g_objectStructArray[i];
            ASSERT_GE(o.firstPolygon, 0);
            ASSERT_LE(o.firstPolygon + o.polygonCount, MAX_TRACK_POLYGONS);
            ASSERT_LE(o.firstVertex + o.vertexCount, VERTEX_STORE_SIZE);
            for (int p = o.firstPolygon; p < o.firstPolygon + o.polygonCount; p++)
                for (int k = 0; k < 4; k++)
                    ASSERT_LT(g_polygonArrayBase[p].vertex[k], VERTEX_STORE_SIZE);
        }
        // Three words per spline point plus the wrap copy must fit the spline storage.
        ASSERT_LE(g_posDataCount4 * 3 + 3, SPLINE_WAYPOINT_STORAGE_WORDS);
        ASSERT_LE(g_gateWaypointCount, GATE_PATH_MAX_STEPS);
    }
}

TEST_F(TrackLoad, DamagedAiFileKeepsSegmentsInsideTheWaypoints) {
    // A buffer large enough to cover the ramp table, refilled with random bytes each round.
    std::vector<uint8_t> f(AI_OFS_RAMP + 800);
    Srand(99);
    for (int round = 0; round < 50; round++) {
        for (auto& v : f)
            v = static_cast<uint8_t>(Random());
        // Cycles the track number through 1 to 5, so each track's ramp-table length is exercised.
        LoadAIFromMemory(f.data(), f.size(), 1 + round % 5);
        const AiImage* ai = GetAIDataBuffer();
        for (int s = 0; s < AI_SEGMENT_COUNT; s++) {
            ASSERT_GE(ai->segments[s].first, 0);
            ASSERT_GE(ai->segments[s].count, 0);
            ASSERT_LE(ai->segments[s].first + ai->segments[s].count, AI_WAYPOINT_COUNT);
        }
        for (int w = 0; w < AI_WAYPOINT_COUNT; w++) {
            // Branch and link values may be negative, but their magnitude is bounded by the
            // segment count.
            ASSERT_LE(std::abs(ai->waypoints[w].branch), AI_SEGMENT_COUNT);
            ASSERT_LE(std::abs(ai->waypoints[w].linkSegment), AI_SEGMENT_COUNT);
        }
    }
}

// Lists whose counts exceed the file or the shared buffer keep what fits.
TEST_F(TrackLoad, PositionListsAreCutToTheFileAndTheBuffer) {
    // Three zero words lead the file. The following list's count claims the whole shared buffer,
    // and its points are written in full.
    Buf f;
    f.le32(0), f.le32(0), f.le32(0);
    f.le32(POSITION_LIST_WORDS);   // list 1 larger than the buffer
    for (int i = 0; i < POSITION_LIST_WORDS; i++)
        f.le32(i), f.le32(i), f.le32(i);
    f.le32(5);   // list 2 has no room left
    for (int i = 0; i < 5; i++)
        f.le32(1), f.le32(2), f.le32(3);
    f.le32(0x7FFFFFFF);   // list 3 claims more than the file holds
    f.le32(1), f.le32(2);
    LoadTrack3FromMemory(f.b.data(), f.b.size());
    // The expectations show each over-long list stored as empty, and the first one's base left
    // null, rather than partly filled.
    EXPECT_EQ(g_introSplineCount, 0);
    EXPECT_EQ(g_introSplineBase, nullptr);
    EXPECT_EQ(g_trackBoundaryCount, 0);
    EXPECT_EQ(g_posDataCount4, 0);
    EXPECT_EQ(g_gateWaypointCount, 0);
}

// --- Terrain -------------------------------------------------------------------------------

// Two vertices rows, one surface of one face, one wall, one loop, one door, grid with one run.
std::vector<uint8_t> SmallTerrain() {
    // The header is zeroed first. The table offsets are filled in at the end, once each table's
    // position is known.
    Buf f;
    // Records each table's byte position as it is appended. These positions become the first ten
    // header words.
    f.b.assign(TER_HEADER_BYTES, 0);
    size_t vtx = f.b.size();
    // Four vertices of three 16-bit values each, 6 bytes per vertex. Face corners refer to them by
    // byte offset.
    const int v[4][3] = {{100, 0, 0}, {-100, 0, 0}, {-100, -10, 200}, {100, -10, 200}};
    for (auto& p : v)
        f.le16(p[0]), f.le16(p[1]), f.le16(p[2]);
    size_t face = f.b.size();
    // One face. Its corners 0, 6, 12 and 18 are the four vertices' byte offsets, followed by the
    // normal (0, -4096, 0).
    f.le16(0), f.le16(6), f.le16(12), f.le16(18), f.le16(0), f.le16(-4096), f.le16(0);
    f.le16(0);   // pad to 4
    size_t surf = f.b.size();
    // Surface: face base 0, face count 1, then two more values, then the squared radius word and
    // the 0x8123 value, which is expected back as a negative int16.
    f.le16(0), f.le16(1), f.le16(0), f.le16(100), f.le32(150 * 150), f.le16(0x8123), f.le16(0);
    size_t mesh = f.b.size();
    // Two 16-byte wall records, which is why the expected mesh size is 32. The first uses points
    // from 0 and has bounce 5.
    f.le16(0), f.u8(2), f.u8(5), f.u8(0), f.u8(1), f.le16(1), f.le16(0), f.le16(0), f.le32(10000);
    // The second wall asks for 9 points from point 0. Only two points follow, so the decoded count
    // must be cut to 2.
    f.le16(0), f.u8(9), f.u8(0), f.u8(0), f.u8(0), f.le16(0), f.le16(0), f.le16(0), f.le32(1);
    size_t pts = f.b.size();
    // Two wall points of three 16-bit values each. These give the edge count of 2.
    f.le16(100), f.le16(-50), f.le16(0), f.le16(100), f.le16(-50), f.le16(200);
    size_t loops = f.b.size();
    // One loop record of eleven 16-bit values. The last, 1024, is expected back as the loop's
    // surface angle.
    f.le16(0), f.le16(1), f.le16(0), f.le16(0), f.le16(0), f.le16(0), f.le16(0), f.le16(400), f.le16(200),
        f.le16(1), f.le16(1024);
    f.le16(0);
    size_t cells = f.b.size();
    // Seventeen 16-bit values for the loop cells. The test expects one cell, with roll 16.
    for (int k = 0; k < 17; k++)
        f.le16(k);
    f.le16(0);
    size_t gidx = f.b.size();
    // A 32-by-32 grid index: 1024 entries, each a 16-bit word offset into the grid list. Only cell
    // 33 points at offset 1; every other cell points at offset 0.
    for (int c = 0; c < 1024; c++)
        f.le16(c == 33 ? 1 : 0);
    size_t glist = f.b.size();
    // Offset 0 holds the empty mark. Offset 1 starts cell 33's run: wall 0, then surface 0
    // carrying the last-entry bit.
    f.le16(0xFFFF);
    f.le16(0x4000), f.le16(0x8000);
    size_t doors = f.b.size();
    // Two door records. The first names mesh 1. The second names mesh 7, which does not exist, so
    // it decodes as -1.
    f.le16(1), f.le16(-1), f.le16(0), f.le16(0), f.le16(1), f.le16(20);
    f.le16(7), f.le16(0), f.le16(0), f.le16(0), f.le16(1), f.le16(20);
    // The ten table offsets go into the first ten header words in this order. The hostile test
    // relies on that order when it reads the grid index at byte 28 and the list at byte 32.
    const size_t offs[10] = {vtx, face, surf, mesh, pts, loops, cells, gidx, glist, doors};
    for (int i = 0; i < 10; i++)
        f.put32At(i * 4, static_cast<int32_t>(offs[i]));
    f.put32At(TERH_LOOPCOUNT, 1);
    f.put32At(TERH_DOORCOUNT, 2);
    f.put32At(TERH_ORIGINX, -16000);
    f.put32At(TERH_ORIGINZ, -15000);
    f.put32At(TERH_CELLW, 1000);
    f.put32At(TERH_CELLH, 940);
    return f.b;
}

// Loads bytes into the fixed terrain image the way the file loader would, then parses them. An
// oversized input fails the assertion and returns from this helper only.
void ParseTerrainBytes(const std::vector<uint8_t>& b) {
    ASSERT_LE(b.size(), static_cast<size_t>(TER_IMAGE_BYTES));
    // Zeroing the whole image first keeps bytes from an earlier, longer input from being read past
    // the new length.
    memset(g_terrainImage, 0, sizeof(g_terrainImage));
    if (!b.empty())
        memcpy(g_terrainImage, b.data(), b.size());
    g_terrainImageLen = static_cast<int>(b.size());
    ParseTerrainHeader();
}

TEST_F(TrackLoad, TerrainTablesDecode) {
    ParseTerrainBytes(SmallTerrain());
    EXPECT_EQ(g_terVertexCount, 4);
    EXPECT_EQ(g_terVertexTable[2].y, -10);
    EXPECT_EQ(g_terFaceCount, 1);
    EXPECT_EQ(g_terFaceTable[0].vtxIdx[3], 18);
    EXPECT_EQ(g_terFaceTable[0].normalY, -4096);
    ASSERT_EQ(g_terSurfaceCount, 1);
    EXPECT_EQ(g_trackSurfaceData[0].radiusSq, 150 * 150);
    EXPECT_EQ(g_trackSurfaceData[0].misc, static_cast<int16_t>(0x8123));
    ASSERT_EQ(g_terCollisionMeshCount, 2);
    // Two 16-byte wall records give a size of 32.
    EXPECT_EQ(g_terCollisionMeshSize, 32);
    EXPECT_EQ(g_terCollisionMesh[0].bounceMag, 5);
    EXPECT_EQ(g_terCollisionMesh[0].heightGate, 1);
    // Nine points were asked for, but only two follow, so the count is cut to 2.
    EXPECT_EQ(g_terCollisionMesh[1].vtxCount, 2);   // 9 points asked, 2 exist
    EXPECT_EQ(g_terEdgeCount, 2);
    EXPECT_EQ(g_terLoopCount, 1);
    EXPECT_EQ(g_terLoopTable[0].surfAngle, 1024);
    EXPECT_EQ(g_terLoopCellCount, 1);
    EXPECT_EQ(g_terLoopCells[0].roll, 16);
    ASSERT_EQ(g_terCollectibleCount, 2);
    EXPECT_EQ(g_itemStateTable[0].meshIdx0, 1);
    // Door 2's mesh 7 does not exist, so its index becomes -1. The consistency check accepts -1,
    // since it only bounds indices from above.
    EXPECT_EQ(g_itemStateTable[1].meshIdx0, -1);   // names a mesh that does not exist
    EXPECT_EQ(g_aiGridOriginX, -16000);
    EXPECT_EQ(g_aiGridCellHeight, 940);
    // Cell 0 starts with 0xFFFF: empty. Cell 33 lists wall 0 then surface 0.
    EXPECT_EQ(g_terGridData[g_terGridIndex[0]], TERGRID_EMPTY);
    // The grid index holds word offsets into the list, so cell 33's run starts at word 1.
    const uint16_t* run = &g_terGridData[g_terGridIndex[33]];
    EXPECT_EQ(run[0], TERGRID_WALL | 0);
    EXPECT_EQ(run[1], TERGRID_LAST | 0);
}

TEST_F(TrackLoad, TerrainFileLargerThanTheImageIsRefused) {
    std::string dir = MakeTempDir("terrain");
    std::vector<uint8_t> good = SmallTerrain();
    ASSERT_TRUE(WriteWholeFile(dir + "/a.ter", good.data(), good.size()));
    ASSERT_EQ(LoadTerrainFile((dir + "/a.ter").c_str()), 1);
    std::vector<uint8_t> big(TER_IMAGE_BYTES + 1, 0x55);
    ASSERT_TRUE(WriteWholeFile(dir + "/b.ter", big.data(), big.size()));
    EXPECT_EQ(LoadTerrainFile((dir + "/b.ter").c_str()), 0);
    // The refused file leaves the earlier image and its length in place.
    EXPECT_EQ(g_terrainImageLen, static_cast<int>(good.size()));
    std::vector<uint8_t> exact(TER_IMAGE_BYTES, 0);
    ASSERT_TRUE(WriteWholeFile(dir + "/c.ter", exact.data(), exact.size()));
    EXPECT_EQ(LoadTerrainFile((dir + "/c.ter").c_str()), 1);
    // An all-zero image of exactly the maximum size is accepted. It decodes to no surfaces,
    // because every count and offset is zero.
    ParseTerrainHeader();
    EXPECT_EQ(g_terSurfaceCount, 0);
    EXPECT_EQ(LoadTerrainFile((dir + "/missing.ter").c_str()), 0);
    RemoveTree(dir);
}

// Every index the collision code follows must name an existing record after decoding.
void ExpectTerrainConsistent() {
    // Face corners must stay byte offsets that are multiples of 6 and fall inside the vertex
    // table.
    for (int i = 0; i < g_terFaceCount; i++)
        for (int k = 0; k < 4; k++) {
            ASSERT_EQ(g_terFaceTable[i].vtxIdx[k] % 6, 0);
            ASSERT_LT(g_terFaceTable[i].vtxIdx[k] / 6, g_terVertexCount);
        }
    for (int i = 0; i < g_terSurfaceCount; i++) {
        ASSERT_GE(g_trackSurfaceData[i].faceBase, 0);
        ASSERT_LE(g_trackSurfaceData[i].faceBase + g_trackSurfaceData[i].faceCount, g_terFaceCount);
    }
    for (int i = 0; i < g_terCollisionMeshCount; i++)
        ASSERT_LE(g_terCollisionMesh[i].vtxBase + g_terCollisionMesh[i].vtxCount, g_terEdgeCount);
    // Only an upper bound is checked, so a door or item whose mesh index is -1 passes.
    for (int i = 0; i < g_terCollectibleCount; i++) {
        ASSERT_LT(g_itemStateTable[i].meshIdx0, g_terCollisionMeshCount);
        ASSERT_LT(g_itemStateTable[i].meshIdx1, g_terCollisionMeshCount);
    }
    for (int i = 0; i < g_terLoopCount; i++)
        ASSERT_LE(g_terLoopTable[i].vtxBase + g_terLoopTable[i].cellCount, g_terLoopCellCount);
    // Walks every cell's run until it reaches an entry with the last bit. It checks each entry's
    // record against the wall table or the surface table, depending on its wall bit.
    for (int c = 0; c < 1024; c++) {
        int o = g_terGridIndex[c];
        ASSERT_LT(o, g_terGridDataCount);
        if (g_terGridData[o] == TERGRID_EMPTY)
            continue;
        // The bound on o inside the loop stops a run that lacks a last mark from reading past the
        // grid data.
        for (;; o++) {
            ASSERT_LT(o, g_terGridDataCount);
            unsigned e = g_terGridData[o];
            if (e & TERGRID_WALL)
                ASSERT_LT(static_cast<int>(e & TERGRID_INDEX), g_terCollisionMeshCount);
            else
                ASSERT_LT(static_cast<int>(e & TERGRID_INDEX), g_terSurfaceCount);
            if (e & TERGRID_LAST)
                break;
        }
    }
}

// Every third prefix of the valid terrain, then single-field patches, then grid damage, then
// random bytes. Each must decode to tables whose indices stay inside one another.
TEST_F(TrackLoad, HostileTerrainIsClampedToItsTables) {
    std::vector<uint8_t> good = SmallTerrain();
    for (size_t n = 0; n <= good.size(); n += 3) {
        std::vector<uint8_t> cut(good.begin(), good.begin() + static_cast<long>(n));
        ParseTerrainBytes(cut);
        ExpectTerrainConsistent();
    }
    struct Patch {
        size_t at;
        int bytes;
        int32_t v;
    };
    // Vertices take 24 bytes (4 × 6). The face takes 14 bytes plus 2 of padding, so both the
    // surface and the walls begin on a 16-byte step.
    const size_t vtx = TER_HEADER_BYTES, face = vtx + 24, surf = face + 16, mesh = surf + 16;
    const Patch patches[] = {
        {0, 4, 0x7FFFFFF0},            // vertex table past the image
        {4, 4, -8},                    // negative face table offset
        {28, 4, TER_IMAGE_BYTES},      // grid index past the image
        {TERH_LOOPCOUNT, 4, 5000},     // more loops than the table holds
        {TERH_DOORCOUNT, 4, 0x7FFFFFFF},
        {TERH_CELLW, 4, 0},            // zero cell width
        {face, 2, 7},                  // corner not a multiple of 6
        {face + 2, 2, 600},            // corner past the vertex table
        {surf, 2, 40},                 // face base past the faces
        {surf + 2, 2, 30000},          // face count past the faces
        {mesh, 2, -3},                 // wall points before the list
        {mesh, 2, 5000},
    };
    // Writes each patch as 2 or 4 little-endian bytes over a copy of the valid file.
    for (const Patch& p : patches) {
        std::vector<uint8_t> b = good;
        for (int i = 0; i < p.bytes; i++)
            b[p.at + i] = static_cast<uint8_t>((static_cast<uint32_t>(p.v) >> (8 * i)) & 0xFF);
        ParseTerrainBytes(b);
        ExpectTerrainConsistent();
        // A zero cell width in the header must still decode to a width of at least 1.
        EXPECT_GE(g_aiGridCellWidth, 1);
    }
    // Grid offsets past the lists, runs without an end mark, entries naming missing records.
    std::vector<uint8_t> b = good;
    // Reads the grid index and grid list offsets back out of header words 7 and 8.
    size_t gidx = static_cast<size_t>(BR_PeekS32LE(b.data() + 28));
    size_t glist = static_cast<size_t>(BR_PeekS32LE(b.data() + 32));
    // Cell 0's offset goes far past the list, and cell 1's offset 0xFFFF reads as -1 when signed.
    b[gidx + 0] = 0xFF, b[gidx + 1] = 0x7F;      // cell 0: offset 32767
    b[gidx + 2] = 0xFF, b[gidx + 3] = 0xFF;      // cell 1: offset -1
    // Cell 33's run now names wall 5, which does not exist, and ends with surface 9 without the
    // last bit.
    b[glist + 2] = 0x05, b[glist + 3] = 0x40;    // wall 5 does not exist
    b[glist + 4] = 0x09, b[glist + 5] = 0x00;    // surface 9, and no end mark
    ParseTerrainBytes(b);
    ExpectTerrainConsistent();
    // Both the out-of-range offset and the damaged run decode to an empty cell rather than to a
    // partial run.
    EXPECT_EQ(g_terGridData[g_terGridIndex[0]], TERGRID_EMPTY);
    EXPECT_EQ(g_terGridData[g_terGridIndex[33]], TERGRID_EMPTY);
    // Garbage of every kind.
    Srand(12345);
    // 200 rounds of 12 random bytes each, with a fixed seed so failures can be repeated.
    for (int round = 0; round < 200; round++) {
        std::vector<uint8_t> junk = good;
        for (int k = 0; k < 12; k++)
            junk[static_cast<size_t>(Random()) % junk.size()] = static_cast<uint8_t>(Random());
        ParseTerrainBytes(junk);
        ExpectTerrainConsistent();
    }
}

// --- AI and map ----------------------------------------------------------------------------

TEST_F(TrackLoad, AiFileIsBigEndianWithATrackSizedLastPart) {
    // The AI file is big-endian throughout, and each region lives at a fixed offset. The resize
    // calls place every region at its offset and fill it with a value the test can recognise.
    Buf f;
    // Waypoint 0: x1, z1, x2, z2, y, branch, link segment 70, and 0x0205, which carries link
    // waypoint 5 in its low byte and flags 2 in its high byte.
    f.be16(1000), f.be16(-2000), f.be16(1200), f.be16(-2100), f.be16(55), f.be16(-3), f.be16(70), f.be16(0x0205);
    // Zero padding up to the segment table.
    f.b.resize(AI_OFS_SEGMENTS, 0);
    // Each segment pair is a count and then a first waypoint. Segment 0 holds 300 waypoints from
    // 0.
    f.be32(300), f.be32(0);
    // 50 waypoints from 1000 run past the waypoint table and are expected cut to 24.
    f.be32(50), f.be32(1000);   // runs past the waypoints: cut to 24
    // A negative first waypoint, expected to leave a count of 0.
    f.be32(5), f.be32(-1);
    f.b.resize(AI_OFS_SURFACE, 0);
    // Resize fills only the newly added bytes. The surface hint region therefore reads 0x50, and
    // the next call makes the ground hints 0x07.
    f.b.resize(AI_OFS_GROUND, 0x50);
    // After the ground hints come 800 ramp bytes of 0xAA, the most any track reads.
    f.b.resize(AI_OFS_RAMP, 0x07);
    f.b.resize(AI_OFS_RAMP + 800, 0xAA);
    const struct {
        int track;
        int bytes;
    } cases[] = {{1, 800}, {2, 640}, {3, 640}, {4, 640}, {5, 160}};
    for (auto c : cases) {
        LoadAIFromMemory(f.b.data(), f.b.size(), c.track);
        AiImage* ai = GetAIDataBuffer();
        const AiWaypoint& w = ai->waypoints[0];
        EXPECT_EQ(w.x1, 1000);
        EXPECT_EQ(w.z1, -2000);
        EXPECT_EQ(w.z2, -2100);
        EXPECT_EQ(w.y, 55);
        EXPECT_EQ(w.branch, -3);
        // 70 names segment 69, which does not exist, so the link becomes 0.
        EXPECT_EQ(w.linkSegment, 0);   // segment 69 does not exist
        EXPECT_EQ(w.linkWaypoint & 0xFF, 5);
        EXPECT_EQ(reinterpret_cast<const uint8_t*>(&w)[15], 2);   // flags in byte 15
        EXPECT_EQ(ai->segments[0].count, 300);
        // 1000 + 24 reaches the end of the waypoint table, so the count is cut there.
        EXPECT_EQ(ai->segments[1].count, 24);
        EXPECT_EQ(ai->segments[2].count, 0);
        EXPECT_EQ(ai->surfaceHints[AI_SURFACE_HINTS - 1], 0x50);
        EXPECT_EQ(ai->groundHints[5], 0x07);
        EXPECT_EQ(ai->rampSpeeds[c.bytes - 1], 0xAA) << c.track;
        // When a track reads fewer ramp bytes than the maximum, the byte just past its length must
        // stay zero.
        if (c.bytes < AI_RAMP_BYTES_MAX) {
            EXPECT_EQ(ai->rampSpeeds[c.bytes], 0) << c.track;
        }
    }
    // Short files leave the rest zero.
    for (size_t n : {0, 7, 16, 16390, 20000}) {
        // Files cut short, even to zero bytes, load without the ramp table, which stays zero.
        LoadAIFromMemory(f.b.data(), n, 1);
        EXPECT_EQ(GetAIDataBuffer()->rampSpeeds[0], 0);
    }
}

// A playfield map is accepted only at exactly 65536 bytes.
TEST_F(TrackLoad, PlayfieldMapIsExactly64K) {
    std::string dir = MakeTempDir("map");
    std::vector<uint8_t> map(65536);
    for (size_t i = 0; i < map.size(); i++)
        map[i] = static_cast<uint8_t>(i % 120);
    ASSERT_TRUE(WriteWholeFile(dir + "/a.map", map.data(), map.size()));
    ASSERT_TRUE(WriteWholeFile(dir + "/short.map", map.data(), 1000));
    map.push_back(1);
    ASSERT_TRUE(WriteWholeFile(dir + "/long.map", map.data(), map.size()));
    EXPECT_EQ(LoadResource64K((dir + "/a.map").c_str()), 1);
    EXPECT_EQ(g_tileMap[65535], 65535 % 120);
    // Fills the map with 9s first. This shows that the short, long and missing files each leave
    // the map unchanged.
    memset(g_tileMap, 9, sizeof(g_tileMap));
    EXPECT_EQ(LoadResource64K((dir + "/short.map").c_str()), 0);
    EXPECT_EQ(LoadResource64K((dir + "/long.map").c_str()), 0);
    EXPECT_EQ(LoadResource64K((dir + "/none.map").c_str()), 0);
    EXPECT_EQ(g_tileMap[0], 9);
    RemoveTree(dir);
}

// --- Panorama ------------------------------------------------------------------------------

TEST(TrackParallax, StripsAreCutOntoThePageAndTheRainbowMirrored) {
    // Each panorama pixel holds three bytes: red is the column's low byte, green is twice the row,
    // and blue is 200.
    std::vector<uint8_t> pano(PARALLAX_FILE_BYTES);
    for (int row = 0; row < PARALLAX_HEIGHT; row++)
        for (int col = 0; col < PARALLAX_WIDTH; col++) {
            uint8_t* p = &pano[(row * PARALLAX_WIDTH + col) * 3];
            p[0] = static_cast<uint8_t>(col & 0xFF);
            p[1] = static_cast<uint8_t>(row * 2);
            p[2] = static_cast<uint8_t>(200);
        }
    // A 512 × 512 page for each output: 16-bit 565 pixels and 8-bit RGBA.
    std::vector<uint16_t> p565(512 * 512);
    std::vector<uint8_t> rgba(512 * 512 * 4);
    ASSERT_EQ(DecodeParallax(pano.data(), pano.size(), nullptr, 0, 0, p565.data(), rgba.data()), 1);
    // Column 1600, row 5 lies in the fourth strip: page (64, 389).
    size_t o = 389 * 512 + 64;
    // Column 1600 is 3 × 512 + 64, so it falls in strip 3, the fourth, at page x 64. Row 5 lands
    // at 3 × 128 + 5 = 389. Packed as 565, this gives red 64>>3, green 10>>2 and blue 200>>3.
    EXPECT_EQ(p565[o], ((1600 & 0xFF) >> 3) << 11 | (10 >> 2) << 5 | (200 >> 3));
    EXPECT_EQ(rgba[o * 4 + 0], 1600 & 0xFF);
    EXPECT_EQ(rgba[o * 4 + 3], 255);
    // A panorama one byte short is refused.
    EXPECT_EQ(DecodeParallax(pano.data(), pano.size() - 1, nullptr, 0, 0, p565.data(), rgba.data()), 0);

    // Rainbow: column c of the rainbow is c; copy A grows from column 0, copy B mirrors.
    std::vector<uint8_t> rainbow(RAINBOW_FILE_BYTES);
    // The rainbow's blue equals its column, and the panorama is zeroed. After this, the only blue
    // in the RGBA page comes from the rainbow.
    for (int r = 0; r < 256; r++)
        for (int c = 0; c < 256; c++)
            rainbow[(r * 256 + c) * 3 + 2] = static_cast<uint8_t>(c);
    for (auto& v : pano)
        v = 0;
    ASSERT_EQ(DecodeParallax(pano.data(), pano.size(), rainbow.data(), rainbow.size(), 1972, p565.data(),
                             rgba.data()),
              1);
    // 1972 + 1664 exceeds 3327, so the offset becomes h = (1972 - 1664) / 2 = 154.
    int h = (1972 - 1664) / 2;   // 1972 + 1664 exceeds 3327
    // Copy A starts at (154 + 160) % 1664 = 314. Copy B is wrapped into range: (154 - 288) = -134
    // becomes column 1530.
    int colA = (h + 160) % 1664, colB = ((h - 288) % 1664 + 1664) % 1664;
    // Maps a panorama column and row to its place on the page, using the same strip layout as
    // above.
    auto blueAt = [&](int col, int row) {
        return rgba[(static_cast<size_t>((col / 512) * 128 + row) * 512 + col % 512) * 4 + 2];
    };
    EXPECT_EQ(blueAt(colA, 0), 0);
    // Copy A climbs 0x20408 per column in 16.16 fixed point and is halved. Ten columns in: 1321040
    // >> 16 = 20, halved to 10.
    EXPECT_EQ(blueAt(colA + 10, 0), ((10 * 0x20408) >> 16) / 2);
    EXPECT_EQ(blueAt(colB, 3), 255 / 2);
    // Copy B falls from 0xFFFFFF. 127 columns on, 0xFFFFFF - 127 × 0x20408 = 7, which shifts down
    // to 0.
    EXPECT_EQ(blueAt((colB + 127) % 1664, 3), ((0xFFFFFF - 127 * 0x20408) >> 16) / 2);
    EXPECT_EQ(p565[0], 0);   // the 16-bit copy carries no rainbow
    // A rainbow one byte short still decodes the panorama, returning 1, but draws no rainbow. The
    // blue at copy A + 10 therefore stays 0.
    EXPECT_EQ(DecodeParallax(pano.data(), pano.size(), rainbow.data(), rainbow.size() - 1, 1972, p565.data(),
                             rgba.data()),
              1);
    EXPECT_EQ(blueAt(colA + 10, 0), 0);
}

}  // namespace

namespace {

// Thirteen track pages are in use, so the parallax loader writes page 13. Freeing that page first
// lets the test see whether each call creates it.
TEST(TrackParallax, LoaderFillsThePageAfterTheTrackPages) {
    std::string dir = MakeTempDir("parallax");
    std::vector<uint8_t> pano(PARALLAX_FILE_BYTES, 0);
    pano[0] = 255, pano[1] = 128, pano[2] = 8;   // top-left pixel
    ASSERT_TRUE(WriteWholeFile(dir + "/p.raw", pano.data(), pano.size()));
    ASSERT_TRUE(WriteWholeFile(dir + "/short.raw", pano.data(), 1000));
    g_tpageCount = 13;
    // Missing and short files must leave page 13 unallocated.
    free(g_tpagePixelBuf[13]);
    g_tpagePixelBuf[13] = nullptr;
    S3D_LoadAndScaleParallax((dir + "/missing.raw").c_str(), 1664, 128);
    EXPECT_EQ(g_tpagePixelBuf[13], nullptr);
    S3D_LoadAndScaleParallax((dir + "/short.raw").c_str(), 1664, 128);
    EXPECT_EQ(g_tpagePixelBuf[13], nullptr);
    S3D_LoadAndScaleParallax((dir + "/p.raw").c_str(), 1664, 128);
    ASSERT_NE(g_tpagePixelBuf[13], nullptr);
    // The top-left pixel (255, 128, 8) packs as 565: 255>>3 = 31, 128>>2 = 32, 8>>3 = 1.
    EXPECT_EQ(g_tpagePixelBuf[13][0], (31 << 11) | (32 << 5) | 1);
    EXPECT_EQ(g_tpageWidth[13], 512);
    EXPECT_EQ(g_tpageStateArray[13], 4);
    // A page index outside the store is left alone.
    g_tpageCount = 60;
    S3D_LoadAndScaleParallax((dir + "/p.raw").c_str(), 1664, 128);
    g_tpageCount = 0;
    RemoveTree(dir);
}

}  // namespace
