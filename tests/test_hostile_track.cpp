// Track files made by hand the way an attacker would: counts and offsets near the int32
// limits must be refused or wrapped, never read out of bounds or overflow.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "anim/model_load.h"
#include "core/kelvax_globals.h"
#include "core/util.h"
#include "core/vertex_struct.h"
#include "level/track_per_level.h"
#include "physics/ground_collision.h"
#include "test_support.h"
#include "track/track_load.h"

namespace {

struct Bytes {
    std::vector<uint8_t> b;
    void le32(int32_t v) {
        for (int i = 0; i < 4; i++)
            b.push_back(static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * i)));
    }
    void le16(int v) {
        b.push_back(static_cast<uint8_t>(v));
        b.push_back(static_cast<uint8_t>(v >> 8));
    }
};

// A geometry file with no objects and one scenery piece; the piece's triangle and quad
// counts, pivot and single vertex are the caller's (counts other than 0 come without records).
std::vector<uint8_t> OneSceneryPiece(int32_t triangles, int32_t pivotX, int vertexX, int32_t quads = 0) {
    Bytes f;
    f.le32(0);   // no 128-byte records
    f.le32(0);   // no objects
    f.le32(1);   // one scenery piece
    f.le32(0), f.le32(0), f.le32(0);   // origin
    f.le32(0);                         // flags
    f.le32(pivotX), f.le32(0), f.le32(0);
    f.le16(0), f.le16(0), f.le16(0);   // angles
    f.le32(triangles);
    if (triangles == 0)
        f.le32(quads);
    if (triangles == 0 && quads == 0) {
        f.le32(1);   // one vertex
        f.le16(vertexX), f.le16(0), f.le16(0);
        f.b.insert(f.b.end(), {128, 128, 128, 0});
    }
    for (int i = 0; i < 7; i++)
        f.le32(0);   // empty position lists
    return f.b;
}

class HostileTrack : public testing::Test {
protected:
    void SetUp() override {
        InitTrackStorage();
        g_trackId = TRACK_TORVEN_CITY;
        g_modelVertexCount = 0;
        g_modelPolygonCount = 0;
    }
    void TearDown() override {
        g_trackId = 0;
        memset(g_terrainImage, 0, sizeof(g_terrainImage));
        g_terrainImageLen = 0;
        ParseTerrainHeader();
    }
};

TEST_F(HostileTrack, APolygonCountNearTheLimitRefusesThePiece) {
    // The character models fill the front of the polygon store, as in the game.
    g_modelPolygonCount = 100;
    g_modelVertexCount = 100;
    struct { int32_t triangles, quads; } cases[] = {
        {INT_MAX, 0}, {INT_MAX - 50, 0}, {MAX_TRACK_POLYGONS, 0}, {0, INT_MAX}, {0, INT_MAX - 50}, {0, MAX_TRACK_POLYGONS}};
    for (const auto& c : cases) {
        std::vector<uint8_t> file = OneSceneryPiece(c.triangles, 0, 0, c.quads);
        LoadTrack3FromMemory(file.data(), file.size());
        EXPECT_EQ(g_sceneryCount, 0) << c.triangles << " " << c.quads;
        EXPECT_EQ(g_trackPolygonCount, 0) << c.triangles << " " << c.quads;
    }
}

TEST_F(HostileTrack, APivotNearTheLimitWrapsLikeAnObjectOrigin) {
    std::vector<uint8_t> file = OneSceneryPiece(0, INT_MAX - 10, 100);
    LoadTrack3FromMemory(file.data(), file.size());
    ASSERT_EQ(g_sceneryCount, 1);
    const TrackObject* o = &g_objectStructArray[0];
    ASSERT_EQ(o->vertexCount, 1);
    InitTrackObjectModes();
    EXPECT_EQ(g_vertexArrayBase[o->firstVertex].posX, Wrap32(static_cast<int64_t>(INT_MAX) - 10 + 100));
}

TEST_F(HostileTrack, AGridIndexOffsetNearTheLimitLeavesNoGrid) {
    bool ok = false;
    std::vector<uint8_t> ter = ReadWholeFile(GeneratedDataDir() + "/" + (s_terPaths[TRACK_BALMIR_ISLAND] + 2), &ok);
    ASSERT_TRUE(ok);
    ASSERT_GT(ter.size(), 32u);
    ASSERT_LE(ter.size(), sizeof(g_terrainImage));
    for (int32_t ofs : {0x7FFFFF00, INT_MAX, static_cast<int32_t>(ter.size()) - 100}) {
        std::vector<uint8_t> bad = ter;
        for (int i = 0; i < 4; i++)
            bad[28 + i] = static_cast<uint8_t>(static_cast<uint32_t>(ofs) >> (8 * i));
        memset(g_terrainImage, 0, sizeof(g_terrainImage));
        memcpy(g_terrainImage, bad.data(), bad.size());
        g_terrainImageLen = static_cast<int>(bad.size());
        testing::internal::CaptureStderr();
        ParseTerrainHeader();
        std::string log = testing::internal::GetCapturedStderr();
        EXPECT_NE(log.find("grid index"), std::string::npos) << ofs << ": " << log;
        for (int c = 0; c < 32 * 32; c++)
            ASSERT_EQ(g_terGridIndex[c], 0) << "cell " << c << " with offset " << ofs;
        // The queries over the empty grid stay inside the stores.
        (void)QueryTerrainHeight(0, 0, 0);
    }
}

}  // namespace
