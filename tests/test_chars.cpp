// Character models, lighting tables, animation frames and streams, the animation state
// machine: generated data, hand-built fixtures and hostile files.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "anim/animation.h"
#include "chars/gen_chars.h"
#include "gen_fs.h"
#include "core/kelvax_globals.h"
#include "core/kelvax_types.h"
#include "anim/model_load.h"
#include "core/player_struct.h"
#include "render/gl/texture.h"
#include "render/render_character_d3d.h"
#include "test_support.h"
#include "level/track_per_level.h"
#include "track/track_load.h"

namespace {

class CharData : public testing::Test {
protected:
    // Storage is reset before anything loads, so each test sees the models as freshly loaded. The
    // three loads run while cd is in scope, so their relative paths resolve inside the generated
    // data directory.
    void SetUp() override {
        InitTrackStorage();
        ScopedChdir cd(GeneratedDataDir());
        LoadCharacterModels();
        LoadCharacterAnimations();
        InitAnimData();
    }
};

// Frame records come from the animation files: angles and offsets near the int32 limits
// pose the limbs without overflow (the drawing itself reaches no window here).
TEST_F(CharData, FrameValuesNearTheInt32LimitsPoseTheModel) {
    // Frame 0 of a model starts at animFrameBase and holds one record per limb, so filling records
    // animFrameBase .. animFrameBase + limbCount - 1 overwrites exactly the frame that
    // animFrameIdx 0 shows.
    const ModelMeta& m = g_modelMeta[CHAR_METAL_PEXO];
    ASSERT_GT(m.limbCount, 0);
    // Each pass fills every int of every limb record with one value: the maximum, a value just
    // below it, and the minimum.
    for (int32_t v : {INT32_MAX, INT32_MAX - 1000, INT32_MIN}) {
        for (int k = 0; k < m.limbCount; k++)
            for (int f = 0; f < ANIM_FRAME_RECORD_INTS; f++)
                g_animFrameData[m.animFrameBase + k][f] = v;
        // The player record is reset on each pass, so only charId, displayCharId and the frame
        // index differ from the defaults.
        Player p;
        ResetPlayerRecord(&p);
        p.charId = p.displayCharId = CHAR_METAL_PEXO;
        p.animFrameIdx = 0;
        // Nothing is checked after the call: the test passes when drawing returns for all three
        // values.
        RenderCharacterOnPodium(0, 0, 600, 0, 0, 0, &p);
    }
}

// Models are loaded one after another into shared stores, so model c must start where models 0 ..
// c-1 end; vertices and polygons keep those running totals.
TEST_F(CharData, GeneratedModelsLoadWithTheirCounts) {
    int vertices = 0, polygons = 0;
    for (int c = 0; c < CHAR_MODEL_COUNT; c++) {
        // Gen_BuildCharModel rebuilds the model the data generator wrote, so its counts are the
        // expected ones.
        GenModel g = Gen_BuildCharModel(c);
        const ModelMeta& m = g_modelMeta[c];
        EXPECT_EQ(m.vertexStart, vertices) << c;
        EXPECT_EQ(m.polyStart, polygons) << c;
        EXPECT_EQ(m.vertexCount, Gen_ModelVertexCount(g)) << c;
        EXPECT_EQ(m.polyCount, Gen_ModelPolyCount(g)) << c;
        EXPECT_EQ(m.limbCount, (int)g.limbs.size()) << c;
        EXPECT_EQ(m.boundRadius, g_charBoundRadius[c]);
        EXPECT_EQ(m.lightGroup, g_charLightGroup[c]);
        EXPECT_EQ(m.charHeight, g_charHeightTable[c]);
        // Every frame the streams use is loaded, a whole frame of limb records each.
        ASSERT_GT(m.limbCount, 0);
        // animFrameCount counts limb records, not frames: a model with 5 limbs holds 5 *
        // CHAR_ANIM_FRAMES records.
        EXPECT_EQ(m.animFrameCount, m.limbCount * CHAR_ANIM_FRAMES) << c;
        // Dividing by limbCount turns records back into frames, which must cover the highest frame
        // the streams use.
        EXPECT_LE(GetCharAnimFrameUse(c), m.animFrameCount / m.limbCount) << c;
        for (int k = 0; k < m.limbCount; k++) {
            const int32_t* limb = g_limbMetaTable[m.limbStart + k];
            // limb[1] is the limb's vertex count, the same field the sphere test walks from
            // limb[0].
            EXPECT_GE(limb[1], 1);
            EXPECT_LE(limb[1], 512);
        }
        vertices += m.vertexCount;
        polygons += m.polyCount;
    }
    // After the loop the global counters must equal the summed counts, and each sum must fit its
    // store cap.
    EXPECT_EQ(g_modelVertexCount, vertices);
    EXPECT_EQ(g_modelPolygonCount, polygons);
    EXPECT_EQ(g_vertexIndexRunning, vertices);
    EXPECT_LE(vertices, MODEL_VERTEX_CAP);
    EXPECT_LE(polygons, MODEL_POLYGON_CAP);
}

// Polygon number n of character c exists and, for a face, is a quad facing forward (-z).
static void ExpectFacePolygon(int c, int n) {
    // An ASSERT failure here only leaves this helper, so the caller's loop goes on with the next
    // record.
    const ModelMeta& m = g_modelMeta[c];
    ASSERT_LT(n, m.polyCount) << "character " << c << " polygon " << n;
    TrackPolygon p;
    ASSERT_TRUE(ReadStorePolygon(m.polyStart + n, &p));
    // Flag bit 1 marks a four-corner polygon, the same bit PolygonArea uses to choose 3 or 4
    // corners.
    EXPECT_EQ(p.flags & 1, 1) << c << "/" << n;
    const SrcVertex& v0 = g_vertexArrayBase[p.vertex[0]];
    const SrcVertex& v2 = g_vertexArrayBase[p.vertex[2]];
    // Corners 0 and 2 are opposite corners of the quad; a normal of -4096 on z faces it toward -z.
    EXPECT_EQ(v0.normalZ, -4096) << c << "/" << n;
    EXPECT_EQ(v2.normalZ, -4096) << c << "/" << n;
}

TEST_F(CharData, HardCodedPolygonsAndVerticesExistInEveryModel) {
    for (int c = 0; c < CHAR_MODEL_COUNT; c++)
        for (int list = 0; list < 4; list++) {
            int face, flag;
            uint8_t uv[8];
            // GetFaceListRecord returns false past the end of a list, which ends k's count; every
            // record it gives must name a forward-facing quad.
            for (int k = 0; GetFaceListRecord(c, list, k, &face, &flag, uv); k++)
                ExpectFacePolygon(c, face);
        }
    // Glowing parts on the second character page with texels inside 8 x 32.
    for (int c : {5, 7, 8}) {
        // GetGlowPolygons returns the count and writes the index of the first glow polygon into
        // first.
        int first = 0, count = GetGlowPolygons(c, &first);
        ASSERT_GT(count, 0);
        ASSERT_LE(first + count, g_modelMeta[c].polyCount) << c;
        for (int k = first; k < first + count; k++) {
            // A nonzero type byte is what onPlayer01 below reads as the PLAYER01 page.
            EXPECT_EQ(g_polyTypeTable[g_modelMeta[c].polyStart + k], 1) << c << "/" << k;
            TrackPolygon p;
            ReadStorePolygon(g_modelMeta[c].polyStart + k, &p);
            for (int s = 0; s < 4; s++) {
                // UVs are 16.16 fixed point, so 8 << 16 is texel 8 in u and 32 << 16 is texel 32
                // in v.
                EXPECT_LT(p.uv[s][0], 8 << 16);
                EXPECT_LT(p.uv[s][1], 32 << 16);
            }
        }
    }
    // The tail tube of character 1 lies in limbs that are drawn.
    static const int tail[] = {174, 175, 176, 177, 178, 179, 180, 181, 187, 188, 193, 195,
                               184, 185, 191, 192, 194, 197, 205, 206, 207, 208, 209, 210,
                               303, 304, 305, 306, 307, 308, 311, 312, 318, 319, 322, 325,
                               314, 315, 320, 321, 323, 326, 334, 335, 336, 337, 338, 339};
    // Each listed vertex number is relative to the model; the absolute index is vertexStart + v.
    const ModelMeta& w = g_modelMeta[CHAR_WENDO];
    for (int v : tail) {
        ASSERT_LT(v, w.vertexCount);
        bool inLimb = false;
        for (int k = 0; k < w.limbCount; k++) {
            const int32_t* limb = g_limbMetaTable[w.limbStart + k];
            // Limb k spans [limb[0], limb[0] + limb[1]). The loop does not break, so the last limb
            // that contains the vertex decides inLimb.
            if (w.vertexStart + v >= limb[0] && w.vertexStart + v < limb[0] + limb[1])
                inLimb = limb[3] > 3;
        }
        EXPECT_TRUE(inLimb) << v;
    }
    // Fixed UVs and forced page flags.
    const ModelMeta& o = g_modelMeta[CHAR_OSKA];
    TrackPolygon p;
    // Polygon 34 of this model must have its fixed UV values and flag bit 4 set after loading.
    ReadStorePolygon(o.polyStart + 34, &p);
    EXPECT_EQ(p.uv[0][0], 0x6FFFFF);
    EXPECT_EQ(p.uv[2][1], 0x100000);
    EXPECT_EQ(p.flags & 4, 4);
    for (int k = 113; k <= 116; k++)
        EXPECT_EQ(g_polyTypeTable[o.polyStart + k], 1);
    EXPECT_EQ(g_polyTypeTable[g_modelMeta[CHAR_WENDO_DOLL].polyStart], 1);

    // The level set-up's page choice (type byte, swapped for characters 3, 6 and 9 after
    // their first polygon) lands every special polygon on the page its art is on.
    auto onPlayer01 = [](int c, int rel) {
        // i is the absolute polygon index; a nonzero type byte puts the polygon on PLAYER01.
        int i = g_modelMeta[c].polyStart + rel;
        bool p01 = g_polyTypeTable[i] != 0;
        int ps[10];
        for (int k = 0; k < 10; k++)
            ps[k] = g_modelMeta[k].polyStart;
        // The comparisons are strict, so the first polygon of characters 3, 6 and 9 keeps its type
        // byte's page. Every later polygon of characters 3 and 6 flips, as does every polygon
        // after character 9's first; polygon ps[3] + 1 flips, polygon ps[3] does not.
        if ((i > ps[3] && i < ps[4]) || (i > ps[6] && i < ps[7]) || i > ps[9])
            p01 = !p01;
        return p01;
    };
    EXPECT_TRUE(onPlayer01(CHAR_OSKA, 34));
    EXPECT_FALSE(onPlayer01(CHAR_OSKA, 113));
    EXPECT_TRUE(onPlayer01(CHAR_WENDO_DOLL, 0));
    EXPECT_FALSE(onPlayer01(CHAR_WENDO_DOLL, 1));
    EXPECT_FALSE(onPlayer01(CHAR_SUPER_PEXO, 0));
    EXPECT_FALSE(onPlayer01(CHAR_SUPER_PEXO, 3));
    EXPECT_TRUE(onPlayer01(CHAR_SUPER_PEXO, 101));   // face pictures of list 0 are on PLAYER01
    EXPECT_TRUE(onPlayer01(CHAR_OSKA, 101));
    EXPECT_FALSE(onPlayer01(CHAR_PEXO, 98));
}

// Model file order (a, b, c) has (b - a) x (c - a) pointing out of the solid: the side the
// vertex normals point to. Slots hold (c, b, a[, ...]).
TEST_F(CharData, PolygonsFaceOutwardAndModelsFitTheirSpheres) {
    // Per the header comment, slot 2 holds a, slot 1 holds b and slot 0 holds c. The face normal
    // (b - a) x (c - a) must point the same way as the sum of the three vertex normals.
    for (int c = 0; c < CHAR_MODEL_COUNT; c++) {
        const ModelMeta& m = g_modelMeta[c];
        for (int i = 0; i < m.polyCount; i++) {
            TrackPolygon p;
            ReadStorePolygon(m.polyStart + i, &p);
            const SrcVertex &a = g_vertexArrayBase[p.vertex[2]], &b = g_vertexArrayBase[p.vertex[1]],
                            &cc = g_vertexArrayBase[p.vertex[0]];
            // 64-bit arithmetic, because products of coordinate differences can exceed int32.
            long long ux = b.posX - a.posX, uy = b.posY - a.posY, uz = b.posZ - a.posZ;
            long long wx = cc.posX - a.posX, wy = cc.posY - a.posY, wz = cc.posZ - a.posZ;
            long long nx = uy * wz - uz * wy, ny = uz * wx - ux * wz, nz = ux * wy - uy * wx;
            long long sx = a.normalX + b.normalX + cc.normalX, sy = a.normalY + b.normalY + cc.normalY,
                      sz = a.normalZ + b.normalZ + cc.normalZ;
            EXPECT_GT(nx * sx + ny * sy + nz * sz, 0) << "character " << c << " polygon " << i;
        }
        // Rest pose: vertex + joint (the first frame's offset is (jz, jy, -jx)).
        long long r2 = (long long)m.boundRadius * 16 * m.boundRadius * 16;
        for (int k = 0; k < m.limbCount; k++) {
            const int32_t* limb = g_limbMetaTable[m.limbStart + k];
            // Frame 16 is the frame index the stand animation shows in StandRunJumpAndLand.
            const int32_t* rec = GetAnimFrameRecord(c, 16, k);   // stand
            ASSERT_NE(rec, nullptr);
            for (int v = limb[0]; v < limb[0] + limb[1]; v++) {
                // With the offset stored as (jz, jy, -jx), the joint is (-rec[2], rec[1], rec[0]);
                // these are the signs added to each coordinate.
                long long x = g_vertexArrayBase[v].posX - rec[2];
                long long y = g_vertexArrayBase[v].posY + rec[1];
                long long z = g_vertexArrayBase[v].posZ + rec[0];
                EXPECT_LE(x * x + y * y + z * z, r2) << "character " << c << " vertex " << v;
            }
        }
    }
}

// The lighting file holds 96 bytes per vertex: 32 blocks, each with 3 bytes per vertex for the
// whole model. Block k starts at k * vertexCount * 3.
TEST_F(CharData, LightingFollowsTheFileAndTheYaw) {
    const ModelMeta& m = g_modelMeta[2];
    std::vector<uint8_t> grd = ReadWholeFile(GeneratedDataDir() + "/BIN/OBJECTS/BRAKKA/BRAKK_H.GRD");
    ASSERT_EQ(grd.size(), (size_t)m.vertexCount * 96);
    // The probe is byte 7 of block 5. The table mirrors the file from vertexStart * 96, and each
    // byte b is stored as b * 8192 + 4096, so byte 10 becomes 86016.
    size_t probe = (size_t)5 * m.vertexCount * 3 + 7;
    EXPECT_EQ(LightingValue(m.vertexStart * 96 + probe), grd[probe] * 8192 + 4096);
    // Yaw 0 shows block 31.
    UpdateVertexLightingYaw(2, 0);
    size_t b31 = (size_t)31 * m.vertexCount * 3;
    EXPECT_EQ(g_vertexArrayBase[m.vertexStart].colorG, grd[b31 + 1] * 8192 + 4096);
    // A tint moves every channel and clamps.
    int before = LightingValue(m.vertexStart * 96);
    TintCharacterGouraudTables(255, 0, 255);
    EXPECT_EQ(LightingValue(m.vertexStart * 96), before + (255 / 8 - 16) * 8192 + 0x3B000);
    // Starting near the top, a full white tint must stop at 0x1FFFFF, the largest value the table
    // keeps.
    SetLightingValue(m.vertexStart * 96 + 1, 0x1FF000);
    TintCharacterGouraudTables(255, 255, 255);
    EXPECT_EQ(LightingValue(m.vertexStart * 96 + 1), 0x1FFFFF);
    // No tint keeps the clamped value exactly.
    TintCharacterGouraudTables(0, 0, 0);
    EXPECT_EQ(LightingValue(m.vertexStart * 96 + 1), 0x1FFFFF);
}

// Every value the loads and tints can make is kept exactly in the 16-bit table; others come
// back as the nearest multiple of 4096, and out-of-range values are clamped.
TEST(LightingTable, KeepsEveryValueTheLoadsAndTintsMake) {
    // Slot 17 is used as scratch and set back to 0 at the end.
    size_t i = 17;
    // All 256 values a lighting byte can produce, b * 8192 + 4096, must come back unchanged.
    for (int c = 0; c < 256; c++) {
        SetLightingValue(i, c * 8192 + 4096);
        EXPECT_EQ(LightingValue(i), c * 8192 + 4096) << c;
    }
    // Every multiple of 4096 is kept up to 511 * 4096. 512 * 4096 = 0x200000 is past the top and
    // comes back as 0x1FFFFF. One below each multiple (4095, 8191, ...) is also kept exactly.
    for (int m = 0; m <= 512; m++) {
        SetLightingValue(i, m * 4096);
        EXPECT_EQ(LightingValue(i), m == 512 ? 0x1FFFFF : m * 4096) << m;
        if (m > 0) {
            SetLightingValue(i, m * 4096 - 1);
            EXPECT_EQ(LightingValue(i), m * 4096 - 1) << m;
        }
    }
    // Odd values round to the nearest multiple of 4096: 7 and 2047 give 0, 2048 gives 4096.
    // Negative values give 0 and the int32 maximum gives the clamp.
    struct { int32_t in, out; } cases[] = {{7, 0}, {2047, 0}, {2048, 4096}, {-5, 0}, {0x7FFFFFFF, 0x1FFFFF}};
    for (const auto& c : cases) {
        SetLightingValue(i, c.in);
        EXPECT_EQ(LightingValue(i), c.out) << c.in;
    }
    // Outside the table: nothing is written, and reads give 0.
    size_t past = MODEL_VERTEX_CAP * LIGHT_INTS_PER_VERTEX;
    SetLightingValue(past, 4096);
    EXPECT_EQ(LightingValue(past), 0);
    SetLightingValue(i, 0);
}

// After the expression change, polygon 98 of model 0 is on page 9 and polygon 104 on page 4. Their
// UVs are 16.16 values, and some corners sit at a texel's high edge (+65535).
TEST_F(CharData, FaceExpressionsSwapPictures) {
    const ModelMeta& m = g_modelMeta[0];
    ApplyFaceExpression(0, 1, 4, 9);   // list 2 and list 1
    TrackPolygon p;
    ReadStorePolygon(m.polyStart + 98, &p);
    EXPECT_EQ(p.tpage, 9);
    EXPECT_EQ(p.uv[0][0], 159 * 65536 + 65535);
    EXPECT_EQ(p.uv[0][1], 192 * 65536);
    ReadStorePolygon(m.polyStart + 104, &p);
    EXPECT_EQ(p.tpage, 4);
    EXPECT_EQ(p.uv[1][0], 31 * 65536 + 65535);
    // The glow moves v by the base change and animates u.
    const ModelMeta& g = g_modelMeta[5];
    TrackPolygon before, after;
    ReadStorePolygon(g.polyStart + 48, &before);
    // Frame 3 of the glow shifts polygon 48's v by 0x500000 (80 texels). It also puts 16 | 3 into
    // u from bit 19 up, and records the shift in g_glowPrevChar5.
    AnimateVehicleGlowChar(5, 3);
    ReadStorePolygon(g.polyStart + 48, &after);
    EXPECT_EQ(after.uv[0][1], before.uv[0][1] + 0x500000);
    EXPECT_EQ(after.uv[0][0] >> 19, 16 | 3);
    EXPECT_EQ(g_glowPrevChar5, 0x500000);
}

// ---------------------------------------------------------------------------
// Hand-built model images

static void PutVertex(std::vector<uint8_t>& b, int x, int y, int z) {
    // Each vertex is six LE16 values, position x, y, z and normal (0, -4096, 0), then four bytes
    // of 100. The loader turns a byte of 100 into 100 * 8192 + 4096.
    for (int v : {x, y, z, 0, -4096, 0})
        Gen_PutLE16(b, v);
    for (int k = 0; k < 4; k++)
        Gen_PutU8(b, 100);
}

// One limb: v vertices, t triangles with corner indices idx, q quads.
static std::vector<uint8_t> Limb(int v, int t, int q, int idx = 0, int declaredV = -1,
                                 int declaredT = -1, int declaredQ = -1) {
    // A limb is an LE32 vertex count and its vertices, then an LE32 triangle count and 16-byte
    // triangles, then an LE32 quad count and 20-byte quads. The declared counts replace the
    // written ones, so a header can disagree with the body.
    std::vector<uint8_t> b;
    // declaredV takes effect only when non-negative, while declaredT and declaredQ take effect for
    // any value but -1. Only the polygon counts can be written negative.
    Gen_PutLE32(b, declaredV >= 0 ? declaredV : v);
    for (int i = 0; i < v; i++)
        PutVertex(b, i, i, i);
    Gen_PutLE32(b, declaredT != -1 ? declaredT : t);
    for (int i = 0; i < t; i++) {
        // Corners are idx, idx + 1, idx + 2. With idx 3 and four vertices they run past the limb.
        for (int k = 0; k < 3; k++)
            Gen_PutLE16(b, idx + k);
        for (int k = 0; k < 6; k++)
            Gen_PutU8(b, 3);
        Gen_PutU8(b, 1);
        Gen_PutU8(b, 0);
        Gen_PutLE16(b, 1);
    }
    Gen_PutLE32(b, declaredQ != -1 ? declaredQ : q);
    for (int i = 0; i < q; i++) {
        for (int k = 0; k < 4; k++)
            Gen_PutLE16(b, idx + k);
        // UV bytes 10..17 let each slot's UV show which byte it came from.
        for (int k = 0; k < 8; k++)
            Gen_PutU8(b, (uint8_t)(10 + k));
        Gen_PutU8(b, 0);
        Gen_PutU8(b, 0);
        Gen_PutLE16(b, 0);
    }
    return b;
}

// Fresh storage and zeroed counters make every load start at vertex 0 and polygon 0.
class ModelImage : public testing::Test {
protected:
    void SetUp() override {
        InitTrackStorage();
        ResetModelCounters();
    }
};

// One limb with 4 vertices, 1 triangle and 1 quad gives 2 polygons; LoadModelImage returns the
// number of limbs taken.
TEST_F(ModelImage, DecodesSlotsUvsAndFlags) {
    std::vector<uint8_t> b = Limb(4, 1, 1);
    ASSERT_EQ(LoadModelImage(b.data(), b.size(), 0), 1);
    EXPECT_EQ(g_modelMeta[0].vertexCount, 4);
    EXPECT_EQ(g_modelMeta[0].polyCount, 2);
    EXPECT_EQ(g_vertexArrayBase[2].posY, 2);
    EXPECT_EQ(g_vertexArrayBase[2].normalY, -4096);
    EXPECT_EQ(g_vertexArrayBase[2].colorR, 100 * 8192 + 4096);
    TrackPolygon t, q;
    ReadStorePolygon(0, &t);
    ReadStorePolygon(1, &q);
    // Slots are stored in reverse file order (c, b, a), and a triangle's fourth slot repeats a.
    EXPECT_EQ(t.vertex[0], 2);   // c
    EXPECT_EQ(t.vertex[2], 0);   // a
    EXPECT_EQ(t.vertex[3], 0);
    EXPECT_EQ(t.uv[3][0], 3 * 65536 + 65535);
    // The triangle has flag bit 1 clear and the quad has it set, matching their corner counts.
    EXPECT_EQ(t.flags, 2);
    EXPECT_EQ(t.link, -1);
    EXPECT_EQ(g_polyTypeTable[0], 1);
    EXPECT_EQ(q.vertex[0], 3);   // d
    EXPECT_EQ(q.vertex[3], 0);   // a
    // The UV bytes follow the reversed slots: slot s takes bytes 10 + 2 * (3 - s) and 11 + 2 * (3
    // - s). So slot 3's u is 10, slot 2's v is 13 and slot 0's v is 17.
    EXPECT_EQ(q.uv[3][0], 10 * 65536);   // h
    EXPECT_EQ(q.uv[2][1], 13 * 65536 + 65535);   // o
    EXPECT_EQ(q.uv[0][1], 17 * 65536 + 65535);
    EXPECT_EQ(q.flags, 1);
    const int32_t* limb = g_limbMetaTable[0];
    EXPECT_EQ(limb[1], 4);
    EXPECT_EQ(limb[3], 2);
    EXPECT_EQ(limb[4], 1);
}

// Each case loads into cleared stores and states how many limbs, vertices and polygons model 0
// keeps. Afterwards every stored polygon's slots must name a vertex that was loaded.
TEST_F(ModelImage, HostileImagesStayInsideTheStores) {
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        int limbs, vertices, polygons;
    };
    std::vector<uint8_t> good = Limb(4, 1, 1);
    std::vector<uint8_t> twoLimbs = good;
    std::vector<uint8_t> cut = Limb(8, 2, 2);
    // Cutting 5 bytes ends the second limb inside its last quad, so only the first limb (4
    // vertices, 2 polygons) is kept.
    cut.resize(cut.size() - 5);
    twoLimbs.insert(twoLimbs.end(), cut.begin(), cut.end());
    // idx 3 makes corners 3, 4 and 5 in a 4-vertex limb. The limb is still counted, and the slot
    // check below bounds what was stored.
    std::vector<uint8_t> badIndex = Limb(4, 1, 1, 3);
    // The header claims 0x7FFFFFF0 vertices but only 2 follow, so nothing loads.
    std::vector<uint8_t> hugeV = Limb(2, 0, 0, 0, 0x7FFFFFF0);
    // 0x40000000 triangles of 16 bytes would be 2^34 bytes, far beyond the one triangle written.
    std::vector<uint8_t> hugeT = Limb(4, 1, 0, 0, -1, 0x40000000);
    // With -5 triangles the limb still loads with its 4 vertices and its one quad.
    std::vector<uint8_t> negT = Limb(4, 0, 1, 0, -1, -5);
    std::vector<uint8_t> overCap;
    // Two limbs more than the store holds: only whole limbs that fit are taken. With a cap of
    // 1000, two 500-vertex limbs would load.
    for (int i = 0; i < MODEL_VERTEX_CAP / 500 + 2; i++) {
        std::vector<uint8_t> l = Limb(500, 0, 0);
        overCap.insert(overCap.end(), l.begin(), l.end());
    }
    std::vector<uint8_t> overPolys = Limb(3, MODEL_POLYGON_CAP + 1, 0);
    // "count only" is two bytes, shorter than the 4-byte vertex count.
    std::vector<Case> cases = {
        {"more polygons than the model store", overPolys, 0, 0, 0},
        {"empty", {}, 0, 0, 0},
        {"count only", {4, 0}, 0, 0, 0},
        {"truncated second limb", twoLimbs, 1, 4, 2},
        {"indices past the limb", badIndex, 1, 4, 2},
        {"vertex count far above the file", hugeV, 0, 0, 0},
        {"triangle count far above the file", hugeT, 0, 0, 0},
        {"negative triangle count", negT, 1, 4, 1},
        {"more vertices than the model store", overCap, MODEL_VERTEX_CAP / 500, (MODEL_VERTEX_CAP / 500) * 500, 0},
    };
    for (Case& k : cases) {
        ResetModelCounters();
        EXPECT_EQ(LoadModelImage(k.bytes.data(), k.bytes.size(), 0), k.limbs) << k.name;
        EXPECT_EQ(g_modelMeta[0].vertexCount, k.vertices) << k.name;
        EXPECT_EQ(g_modelMeta[0].polyCount, k.polygons) << k.name;
        for (int p = 0; p < g_modelPolygonCount; p++) {
            TrackPolygon t;
            ReadStorePolygon(p, &t);
            for (int s = 0; s < 4; s++)
                EXPECT_LT(t.vertex[s], g_modelVertexCount) << k.name;
        }
    }
    // The fix-ups only touch polygons that exist.
    ResetModelCounters();
    LoadModelImage(good.data(), good.size(), CHAR_OSKA);
    ApplyModelFixups();
    EXPECT_EQ(g_polyTypeTable[g_modelMeta[CHAR_OSKA].polyStart + 113], 0);
    AnimateVehicleGlowChar(CHAR_DORVO_ROBO, 1);
    ApplyFaceExpression(0, 3, 1, 2);
}

TEST_F(ModelImage, ShortOrMissingLightingIsRefused) {
    std::string dir = MakeTempDir("grd");
    // Four vertices need 96 * 4 = 384 bytes, so the short file is one byte under.
    std::vector<uint8_t> shortGrd(96 * 4 - 1, 200), fullGrd(96 * 4, 200);
    ASSERT_TRUE(WriteWholeFile(dir + "/S.GRD", shortGrd.data(), shortGrd.size()));
    ASSERT_TRUE(WriteWholeFile(dir + "/F.GRD", fullGrd.data(), fullGrd.size()));
    SetLightingValue(0, 7 * 4096);
    EXPECT_EQ(LoadLightingTable((dir + "/S.GRD").c_str(), 0, 4), 0);
    EXPECT_EQ(LoadLightingTable((dir + "/MISSING.GRD").c_str(), 0, 4), 0);
    // The refused loads leave the preset 7 * 4096 in place.
    EXPECT_EQ(LightingValue(0), 7 * 4096);
    // Starting 2 vertices below the cap, 4 vertices would not fit in the table, so this load is
    // refused.
    EXPECT_EQ(LoadLightingTable((dir + "/F.GRD").c_str(), MODEL_VERTEX_CAP - 2, 4), 0);
    EXPECT_EQ(LoadLightingTable((dir + "/F.GRD").c_str(), 0, 4), 1);
    EXPECT_EQ(LightingValue(0), 200 * 8192 + 4096);
    RemoveTree(dir);
}

// With no files in the directory, every model is empty, yet bound radii still come from their
// table. The face, glow, lighting and state-machine calls run on empty data, and 30 running ticks
// must leave the frame index non-negative.
TEST(CharFiles, MissingFilesLeaveEmptyModelsAndNothingToAnimate) {
    std::string dir = MakeTempDir("nochars");
    InitTrackStorage();
    {
        ScopedChdir cd(dir);
        LoadCharacterModels();
        LoadCharacterAnimations();
        InitAnimData();
    }
    for (int c = 0; c < CHAR_MODEL_COUNT; c++) {
        EXPECT_EQ(g_modelMeta[c].vertexCount, 0);
        EXPECT_EQ(g_modelMeta[c].polyCount, 0);
        EXPECT_EQ(g_modelMeta[c].animFrameCount, 0);
        EXPECT_EQ(g_modelMeta[c].boundRadius, g_charBoundRadius[c]);
    }
    EXPECT_EQ(g_modelVertexCount, 0);
    EXPECT_EQ(g_animFrameTotal, 0);
    EXPECT_EQ(GetAnimFrameRecord(0, 0, 0), nullptr);
    ApplyFaceExpression(0, 1, 1, 2);
    AnimateVehicleGlowChar(5, 0);
    UpdateVertexLightingYaw(2, 100);
    // The racer is zeroed, with no pending sound (-1), on the ground and at running speed.
    AnimRacer r;
    memset(&r, 0, sizeof(r));
    r.sfxTrigger = -1;
    r.groundedFlag = 1;
    r.forwardSpeed = 0x20000;
    for (int i = 0; i < 30; i++)
        TickAnimState(0, &r);
    EXPECT_GE(r.animFrameIdx, 0);
    RemoveTree(dir);
}

// The first LE32 (99 here, 0 in big) is not used as the record count: records are counted from the
// bytes that follow. Each record is 24 bytes, and only whole records are taken.
TEST(AnimFrames, OnlyWholeRecordsAreTakenAndTheStoreIsCapped) {
    g_animFrameTotal = 0;
    g_modelMeta[1].animFrameCount = 0;
    std::vector<uint8_t> b;
    Gen_PutLE32(b, 99);
    for (int i = 0; i < 6 * 2; i++)
        Gen_PutLE32(b, i);
    // Two 24-byte records plus 23 bytes of a third, so 2 are loaded; values 0..11 put 11 in field
    // 5 of record 1.
    b.resize(b.size() + 23);   // a third record cut short
    EXPECT_EQ(LoadAnimationImage(b.data(), b.size(), 1), 2);
    EXPECT_EQ(g_animFrameData[1][5], 11);
    EXPECT_EQ(LoadAnimationImage(b.data(), 3, 1), 0);
    std::vector<uint8_t> big(4 + (size_t)(ANIM_FRAME_CAP + 10) * 24, 0);
    // Two records are already held, so the big image adds ANIM_FRAME_CAP - 2 and the total stops
    // at the cap.
    EXPECT_EQ(LoadAnimationImage(big.data(), big.size(), 1), ANIM_FRAME_CAP - 2);
    EXPECT_EQ(g_animFrameTotal, ANIM_FRAME_CAP);
    g_modelMeta[1].limbCount = 3;
    g_modelMeta[1].animFrameBase = 0;
    // With 3 limbs, limb 3 is past the frame, and frame ANIM_FRAME_CAP is past the store; both
    // give null.
    EXPECT_EQ(GetAnimFrameRecord(1, 0, 3), nullptr);
    EXPECT_NE(GetAnimFrameRecord(1, 0, 2), nullptr);
    EXPECT_EQ(GetAnimFrameRecord(1, ANIM_FRAME_CAP, 0), nullptr);
    g_animFrameTotal = 0;
}

// ---------------------------------------------------------------------------
// State machine

class AnimState : public testing::Test {
protected:
    // Every character gets one limb and 200 frame records, so any frame index in [0, 200) is
    // valid. The intro, post-race camera and race type are fixed, and the racer starts on the
    // ground with animId 2 and no pending sound.
    void SetUp() override {
        InitAnimData();
        for (int c = 0; c < 10; c++) {
            g_modelMeta[c].limbCount = 1;
            g_modelMeta[c].animFrameCount = 200;
        }
        g_introCountdown = 0;
        g_postRaceCameraMode = 0;
        g_raceType = RACE_GP;
        memset(&r, 0, sizeof(r));
        r.charId = 0;
        r.animId = 2;
        r.prevAnimId = -1;
        r.sfxTrigger = -1;
        r.groundedFlag = 1;
        r.topSpeed = 0x30000;
    }
    void Tick(int n = 1) {
        for (int i = 0; i < n; i++)
            TickAnimState(0, &r);
    }
    AnimRacer r;
};

// A grounded racer with no speed stands on frame code 17, shown as frame index 16.
TEST_F(AnimState, StandRunJumpAndLand) {
    Tick();
    EXPECT_EQ(r.animId, ANIM_STAND);
    EXPECT_EQ(r.animFrameCode, 17);
    EXPECT_EQ(r.animFrameIdx, 16);

    r.forwardSpeed = 0x10000;   // 256 of walk accumulator per tick
    Tick();
    EXPECT_EQ(r.animId, ANIM_RUN);
    EXPECT_EQ(r.animFrameCode, 1);
    Tick();
    EXPECT_EQ(r.animFrameCode, 2);
    // Code 2 held on the third tick means the walk accumulator has not reached 513 yet.
    Tick();   // the accumulator is below 513: the frame is kept
    EXPECT_EQ(r.animAdvanced, 0);
    EXPECT_EQ(r.animFrameCode, 2);
    Tick(2);
    EXPECT_EQ(r.animFrameCode, 3);
    Tick(2);   // 4100: frame 4 with a footstep on land
    EXPECT_EQ(r.animFrameCode, 4);
    EXPECT_EQ(r.sfxTrigger, 3);
    // Footsteps only write when sfxTrigger is -1, so a pending 0 survives 12 ticks.
    r.sfxTrigger = 0;   // a pending sound is not replaced
    Tick(12);
    EXPECT_EQ(r.sfxTrigger, 0);
    r.sfxTrigger = -1;   // on water the step splashes; sinking, it is silent
    r.dynamicSpeedMode = 1;
    Tick(12);
    EXPECT_EQ(r.sfxTrigger, 18);
    r.sfxTrigger = -1;
    r.yOffset = 0x10000;
    Tick(24);
    EXPECT_EQ(r.sfxTrigger, -1);
    r.yOffset = 0;
    r.dynamicSpeedMode = 0;

    // Jump: the ball loops over its four frames while in the air.
    r.groundedFlag = 0;
    // animId is forced to the jump ball while airborne; its codes 13..16 repeat.
    r.animId = ANIM_JUMP_BALL;
    std::vector<int> frames;
    for (int i = 0; i < 6; i++) {
        Tick();
        frames.push_back(r.animFrameCode);
    }
    EXPECT_EQ(frames, (std::vector<int>{13, 14, 15, 16, 13, 14}));
    // Landing returns to the run cycle from its first frame.
    r.groundedFlag = 1;
    Tick();
    EXPECT_EQ(r.animId, ANIM_RUN);
    EXPECT_EQ(r.animFrameCode, 1);
    // Falling when the run cycle leaves the ground fast.
    r.groundedFlag = 0;
    // Leaving the ground with velY 0x20000 from the run cycle switches to the fall animation at
    // code 89.
    r.velY = 0x20000;
    Tick();
    EXPECT_EQ(r.animId, ANIM_FALL);
    EXPECT_EQ(r.animFrameCode, 89);
}

// Small forward speed with lateral 0x8000 leans right: 7 ticks play codes 19..23 and then hold 23.
TEST_F(AnimState, LeanReleaseIsAOneShotThatEndsInTheRunCycle) {
    r.forwardSpeed = 0x1000;
    r.lateralSpeed = 0x8000;
    Tick(7);   // 19..23, then held on 23
    EXPECT_EQ(r.animId, ANIM_LEAN_RIGHT);
    EXPECT_EQ(r.animFrameCode, 23);
    r.lateralSpeed = 0;
    r.forwardSpeed = 0;
    std::vector<int> frames;
    // The loop stops when animId becomes -1, the end of the one-shot.
    for (int i = 0; i < 8 && r.animId != -1; i++) {
        Tick();
        frames.push_back(r.animFrameCode);
    }
    // Entered at 5 - consumed (all five), played to the end mark, which shows the last frame.
    EXPECT_EQ(frames, (std::vector<int>{23, 22, 21, 20, 19, 19}));
    EXPECT_EQ(r.animId, -1);
    r.forwardSpeed = 0x20000;
    Tick();
    EXPECT_EQ(r.animId, ANIM_RUN);
}

// For CHAR_OSKA, abilityState 3 plays the charge; after 3 ticks it stands on code 55.
TEST_F(AnimState, TheHammerReleasePlaysOutBeforeOtherAnimations) {
    r.charId = CHAR_OSKA;
    r.abilityState = 3;   // wind-up
    Tick(3);
    EXPECT_EQ(r.animId, ANIM_CHARGE);
    EXPECT_EQ(r.animFrameCode, 55);
    // Let go: the wind-up runs backwards from where it stood and cannot be cut short.
    r.abilityState = 0;
    r.forwardSpeed = 0x20000;
    std::vector<int> frames;
    // Every tick must stay on the ability animation or its end (-1), even with running speed set.
    // Codes 55, 54 and 53 play, and the end repeats 53.
    for (int i = 0; i < 6 && r.animId != -1; i++) {
        Tick();
        EXPECT_TRUE(r.animId == ANIM_ABILITY || r.animId == -1) << r.animId;
        frames.push_back(r.animFrameCode);
    }
    EXPECT_EQ(frames, (std::vector<int>{55, 54, 53, 53}));
    Tick();
    EXPECT_EQ(r.animId, ANIM_RUN);
}

// A nonzero intro countdown forces the idle at code 105. Once the intro is over, finishState 2
// forces the lose animation at code 47.
TEST_F(AnimState, OverridesOfTheIntroAndTheFinish) {
    g_introCountdown = 100;
    Tick();
    EXPECT_EQ(r.animId, ANIM_IDLE);
    EXPECT_EQ(r.animFrameCode, 105);
    g_introCountdown = 0;
    r.finishState = 2;
    Tick();
    EXPECT_EQ(r.animId, ANIM_LOSE);
    EXPECT_EQ(r.animFrameCode, 47);
    // The idle stream loops back to its start after the ping-pong.
    r.finishState = 0;
    // After 22 idle ticks the stream is on 106, and the next tick wraps back to 105.
    g_introCountdown = 100;
    Tick(22);
    EXPECT_EQ(r.animFrameCode, 106);
    Tick();
    EXPECT_EQ(r.animFrameCode, 105);
}

// Each stream mixes frame codes with negative markers whose operands are missing or point outside
// the stream. Every animation of character 0 uses that one stream.
TEST_F(AnimState, HostileStreamsNeverLeaveTheirCodes) {
    static const int16_t loopBefore[] = {5, 6, -1, 50};
    static const int16_t loopOnly[] = {-1, 3};
    static const int16_t endFar[] = {7, -2, 100};
    static const int16_t noEnd[] = {8, 9};
    static const int16_t junk[] = {0, -7, -1, -1, -2};
    static const int16_t* const streams[] = {loopBefore, loopOnly, endFar, noEnd, junk};
    static const int lens[] = {4, 2, 3, 2, 5};
    for (int s = 0; s < 5; s++) {
        CharAnimTable t;
        memset(&t, 0, sizeof(t));
        t.count = ANIM_ID_COUNT;
        for (int a = 0; a < ANIM_ID_COUNT; a++)
            t.streams[a] = {streams[s], lens[s]};
        g_charAnimTables[0] = &t;
        g_animDataPtrs[0] = nullptr;
        r.animId = 2;
        r.prevAnimId = -1;
        r.forwardSpeed = 0x30000;
        for (int i = 0; i < 20; i++) {
            Tick();
            // Over 20 ticks the frame index must stay within the fixture's 200 records, and a set
            // stream pointer must stay inside the stream.
            ASSERT_GE(r.animFrameIdx, 0) << s;
            ASSERT_LT(r.animFrameIdx, 200) << s;
            if (g_animDataPtrs[0]) {
                ASSERT_GE(g_animDataPtrs[0], streams[s]) << s;
                ASSERT_LT(g_animDataPtrs[0], streams[s] + lens[s]) << s;
            }
            AdvanceAnimStream(0, &r);
        }
        // The table pointer is cleared so no later code reads the local t; InitAnimData then
        // restores the real tables.
        g_charAnimTables[0] = nullptr;
        g_animDataPtrs[0] = nullptr;
    }
    InitAnimData();
}

TEST(FootShadow, FlatGroundGivesTheCharacterRectangle) {
    FootShadowInput in;
    memset(&in, 0, sizeof(in));
    in.charId = 0;
    // Positions are in 12-bit fixed point (100 << 12 is 100 units). The ground is at the racer's
    // height, with a flat -4096 y normal.
    in.posX = 100 << 12;
    in.posY = -(5 << 12);
    in.posZ = 200 << 12;
    in.groundHeight = -(5 << 12);
    in.normY = -4096;
    SrcVertex corners[4];
    int32_t ctrl[4];
    BuildFootShadowCorners(&in, 0, corners, ctrl);
    // (D - W, H) = (1, 16) along and across; heading 0 runs along x here.
    EXPECT_NEAR(corners[0].posX, 101, 1);
    EXPECT_NEAR(corners[0].posY, 5, 1);
    EXPECT_NEAR(corners[0].posZ, 216, 1);
    EXPECT_NEAR(corners[2].posX, 121, 1);
    EXPECT_NEAR(corners[2].posZ, 184, 1);
    EXPECT_EQ(ctrl[0], 100);
    EXPECT_EQ(ctrl[1], 5);
    EXPECT_EQ(ctrl[3], 100);
    BuildFootShadowCorners(&in, 1, corners, ctrl);   // D mirrored
    EXPECT_NEAR(corners[0].posX, 100 - 21, 1);
}

// u and v are clamped to the page. The 16-bit pixel is read with red in bits 11-15, green in bits
// 6-10 and blue in bits 0-4.
static void PageTexel(int tpage, int u, int v, int rgb[3]) {
    int w = 0, h = 0;
    TpageSize(tpage, &w, &h);
    u = u < 0 ? 0 : (u >= w ? w - 1 : u);
    v = v < 0 ? 0 : (v >= h ? h - 1 : v);
    uint16_t p = g_tpagePixelBuf[tpage][v * w + u];
    int c5[3] = {(p >> 11) & 31, (p >> 6) & 31, p & 31};
    // Replicating the top bits widens 5 bits to 8: 31 gives 255 and 16 gives 128 | 4 = 132.
    for (int i = 0; i < 3; i++)
        rgb[i] = (c5[i] << 3) | (c5[i] >> 2);
}

// Fans from corner 0: a triangle gives one cross product and a quad two. Half the length of their
// sum is the area of a flat polygon.
static double PolygonArea(const TrackPolygon& p) {
    int n = (p.flags & 1) ? 4 : 3;
    double ax = 0, ay = 0, az = 0;
    const SrcVertex& o = g_vertexArrayBase[p.vertex[0]];
    for (int i = 1; i + 1 < n; i++) {
        const SrcVertex& a = g_vertexArrayBase[p.vertex[i]];
        const SrcVertex& b = g_vertexArrayBase[p.vertex[i + 1]];
        double ux = a.posX - o.posX, uy = a.posY - o.posY, uz = a.posZ - o.posZ;
        double wx = b.posX - o.posX, wy = b.posY - o.posY, wz = b.posZ - o.posZ;
        ax += uy * wz - uz * wy;
        ay += uz * wx - ux * wz;
        az += ux * wy - uy * wx;
    }
    return 0.5 * std::sqrt(ax * ax + ay * ay + az * az);
}

// A player picks a racer by its portrait: the colour covering most of the model as the race
// draws it (its polygons' 8 x 8 texel cells on the pages the race gives them, by area) also
// covers a good share of the portrait, more than any other colour of the model.
TEST_F(CharData, PortraitsShowTheModelsMainColour) {
    // Page slots 30, 31 and 32 receive the two character pages and the portrait sheet.
    const int kPage0 = 30, kPage1 = 31, kArt = 32;
    {
        ScopedChdir cd(GeneratedDataDir());
        ASSERT_EQ(LoadTPageRGB(kPage0, "./GENERAL/PLAYER00.RAW"), 1);
        ASSERT_EQ(LoadTPageRGB(kPage1, "./GENERAL/PLAYER01.RAW"), 1);
        ASSERT_EQ(LoadTPageRGB(kArt, "./BIN/OPTION/SCHAR00.RAW"), 1);
    }
    int savedChars = g_tpageCharacters, savedPlay = g_tpagePlayfield1;
    g_tpageCharacters = kPage0;
    g_tpagePlayfield1 = kPage1;
    // The page globals are pointed at the loaded slots before remapping, so the polygons' tpage
    // fields name slots 30 and 31. The originals are restored and remapped at the end.
    RemapCharacterTpages();
    for (int c = 0; c < 10; c++) {
        const ModelMeta& m = g_modelMeta[c];
        ASSERT_GT(m.polyCount, 0) << c;
        std::map<int, double> cellArea;
        for (int n = 0; n < m.polyCount; n++) {
            TrackPolygon p;
            ASSERT_TRUE(ReadStorePolygon(m.polyStart + n, &p));
            // The mean corner UV in whole texels, divided by 8, picks the 8 x 8 cell.
            int corners = (p.flags & 1) ? 4 : 3, u = 0, v = 0;
            for (int i = 0; i < corners; i++) {
                u += p.uv[i][0] >> 16;
                v += p.uv[i][1] >> 16;
            }
            // The key packs page << 16 | cellV << 8 | cellU. Mean (u, v) = (100, 20) on page 30
            // gives cell (12, 2) and key 30 << 16 | 2 << 8 | 12.
            cellArea[p.tpage << 16 | (v / corners / 8) << 8 | (u / corners / 8)] += PolygonArea(p);
        }
        // Each cell's colour: the mean of its texels.
        std::vector<std::pair<double, std::array<int, 3>>> colours;
        // Each cell's colour is the integer mean of its 64 texels, paired with the model area
        // drawn from it.
        for (const auto& cell : cellArea) {
            int sum[3] = {0, 0, 0};
            for (int j = 0; j < 8; j++)
                for (int i = 0; i < 8; i++) {
                    int rgb[3];
                    PageTexel(cell.first >> 16, (cell.first & 0xFF) * 8 + i, (cell.first >> 8 & 0xFF) * 8 + j, rgb);
                    for (int k = 0; k < 3; k++)
                        sum[k] += rgb[k];
                }
            colours.push_back({cell.second, {sum[0] / 64, sum[1] / 64, sum[2] / 64}});
        }
        // Sorted by area, largest first, so colours[0] is the colour of the cell covering the most
        // area.
        std::sort(colours.begin(), colours.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
        // Share of the portrait near each colour of the model.
        auto Share = [&](const std::array<int, 3>& want) {
            // Portraits are 34 x 34 squares on a 35-pixel grid from row 96, five per row:
            // character 7 starts at (70, 131). The share is the fraction of pixels within
            // Manhattan distance 60.
            int x0 = 35 * (c % 5), y0 = 96 + 35 * (c / 5), near = 0;
            for (int y = 0; y < 34; y++)
                for (int x = 0; x < 34; x++) {
                    int rgb[3];
                    PageTexel(kArt, x0 + x, y0 + y, rgb);
                    int d = std::abs(rgb[0] - want[0]) + std::abs(rgb[1] - want[1]) + std::abs(rgb[2] - want[2]);
                    near += d <= 60;
                }
            return near / (34.0 * 34.0);
        };
        const std::array<int, 3>& main = colours[0].second;
        double share = Share(main);
        EXPECT_GE(share, 0.4) << "character " << c << ": model colour (" << main[0] << ", " << main[1] << ", "
                              << main[2] << ") covers " << share << " of the portrait";
        // Colours within 60 of the main one are skipped, since they would count the same pixels.
        // Every other colour must cover less of the portrait.
        for (size_t k = 1; k < colours.size(); k++) {
            const std::array<int, 3>& other = colours[k].second;
            int d = std::abs(other[0] - main[0]) + std::abs(other[1] - main[1]) + std::abs(other[2] - main[2]);
            if (d > 60) {
                EXPECT_LT(Share(other), share) << "character " << c << ": a lesser colour of the model leads";
            }
        }
    }
    g_tpageCharacters = savedChars;
    g_tpagePlayfield1 = savedPlay;
    RemapCharacterTpages();
}

}  // namespace
