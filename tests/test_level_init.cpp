// Level set-up on the generated tracks: pages, bounds, scenery modes, character pages,
// race-kind values, a track stripped of its scenery, and the headless runner kelvax-sim.
#include <png.h>
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "shell/init.h"
#include "core/kelvax_globals.h"
#include "anim/model_load.h"
#include "core/player_struct.h"
#include "render/gl/r_gl_backend.h"
#include "race/race_setup.h"
#include "race/race_timing.h"
#include "persist/save.h"
#include "generated_data_suite.h"
#include "test_support.h"
#include "render/gl/texture.h"
#include "level/track_init.h"
#include "render/render_track_d3d.h"
#include "track/track_load.h"
#include "level/track_per_level.h"
#include "core/util.h"
#include "render/render_scene.h"
#include "sound/music_sdl.h"
#include "sound/replay_voice.h"
#include "sound/sound.h"
#include "render/sky_render.h"

namespace {

const char* const kTrackDirs[6] = {nullptr, "ISLAND", "CITY", "RUIN", "FACTORY", "EMERALD"};

// Keeps everything in KELVAX_EXE up to and including its last slash and adds "kelvax-sim", so the
// two programs are expected side by side. With no slash, rfind gives npos, npos + 1 wraps to 0,
// and the result is plain "kelvax-sim".
std::string SimExe() {
    std::string kelvax = KELVAX_EXE;
    return kelvax.substr(0, kelvax.rfind('/') + 1) + "kelvax-sim";
}

// Sets every global these tests vary, plus fixed values for the rest, so each InitLevel starts
// from the same settings whatever ran before. Five players, one human and one viewport, with no
// network session and no ghost. Clip is 255/1023 at quality 4. Each race slot gets its own index
// as both character ids, so slot 3 drives character 3.
void SetRace(int track, int weather = WEATHER_CLEAR, int raceType = RACE_GP, int subMode = SUBMODE_NORMAL,
             int demo = DEMO_NONE) {
    g_trackId = track;
    g_weatherType = weather;
    g_timeOfDay = TOD_DAY;
    g_raceType = raceType;
    g_raceSubMode = subMode;
    g_demoMode = demo;
    g_numPlayers = 5;
    g_numHumans = 1;
    g_numViewports = 1;
    g_netSessionActive = 0;
    g_isNetworkGame = 0;
    g_ghostDataExists = 0;
    g_clipNear = 255;
    g_clipFar = 1023;
    g_qualityLevel = 4;
    for (int i = 0; i < PLAYER_RACE_SLOTS; i++) {
        g_playerBase[i].charId = static_cast<int16_t>(i);
        g_playerBase[i].displayCharId = static_cast<int16_t>(i);
    }
}

// Returns the float's bytes as an integer so bounds are compared bit for bit against the table,
// not by float equality; memcpy avoids reading the float through an integer pointer.
uint32_t Bits(float f) {
    uint32_t u;
    memcpy(&u, &f, sizeof(u));
    return u;
}

// Every test here runs under GeneratedDataSuite's fixture; the empty subclass only gives the tests
// their group name.
class LevelInit : public GeneratedDataSuite {};

// Vertex positions of the whole store.
std::vector<SrcVertex> VertexSnapshot() {
    // Copies VERTEX_STORE_SIZE entries from g_vertexArrayBase, so the store can be reloaded and
    // compared against the copy.
    return std::vector<SrcVertex>(g_vertexArrayBase, g_vertexArrayBase + VERTEX_STORE_SIZE);
}

// For each of the five tracks, checks the page numbers and world bounds InitLevel sets, the values
// common to every level, and the kind given to each object and scenery piece. It then reloads the
// raw geometry to check how scenery was baked.
TEST_F(LevelInit, EveryTrackGetsItsPagesBoundsAndSceneryModes) {
    // Expected page numbers for one track, plus the five world bounds as raw float bit patterns.
    struct Case {
        int track;
        int playfield1, parallax1, playfield2, objects, characters, charBase, count, extra;
        uint32_t bounds[5];
    } cases[] = {
        {1, 9, 11, 8, 10, 4, 7, 13, 5, {0x41C80000u, 0xC3EE66B8u, 0x4407E589u, 0x441DDA24u, 0xC40D27F7u}},
        {2, 10, 14, 12, 13, 5, 11, 15, 4, {0x41C80000u, 0xC3EE66B8u, 0x4407DF44u, 0x441DDA24u, 0xC40D2E3Cu}},
        {3, 12, 14, 11, 13, 5, 10, 15, 9, {0x41F00000u, 0xC3B75F97u, 0x438BEB47u, 0x43406465u, 0xC38BA684u}},
        {4, 11, 13, 10, 12, 4, 9, 15, 7, {0x41C80000u, 0xC3E167A1u, 0x43D40B61u, 0x43DEE080u, 0xC3EC3CC3u}},
        // EMERALD keeps the bounds of the level before (FACTORY here).
        {5, 10, 12, 8, 11, 9, 7, 13, 6, {0x41C80000u, 0xC3E167A1u, 0x43D40B61u, 0x43DEE080u, 0xC3EC3CC3u}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "track " << c.track);
        // Cases run in table order, and each InitLevel starts from the previous track's state;
        // EMERALD's expected bounds depend on FACTORY having run just before it.
        SetRace(c.track);
        InitLevel();
        EXPECT_EQ(g_tpagePlayfield1, c.playfield1);
        EXPECT_EQ(g_tpageParallax1, c.parallax1);
        // Both parallax pages are expected to hold the same number.
        EXPECT_EQ(g_tpageParallax2, c.parallax1);
        EXPECT_EQ(g_tpagePlayfield2, c.playfield2);
        EXPECT_EQ(g_tpageObjects, c.objects);
        EXPECT_EQ(g_tpageCharacters, c.characters);
        EXPECT_EQ(g_tpageCharBase, c.charBase);
        EXPECT_EQ(g_tpageCount, c.count);
        // The UI page is expected to equal the page count, and the alternate UI page sits
        // g_tpageGroupShift above it.
        EXPECT_EQ(g_uiTexPage, c.count);
        EXPECT_EQ(g_tpageUIAlt, g_tpageGroupShift + c.count);
        EXPECT_EQ(g_tpageExtra, c.extra);
        EXPECT_EQ(TrackPageCount(c.track), c.count);
        float got[5] = {g_worldBoundsA, g_worldBoundsB, g_worldBoundsC, g_worldBoundsD, g_worldBoundsE};
        for (int k = 0; k < 5; k++)
            EXPECT_EQ(Bits(got[k]), c.bounds[k]) << "bound " << k;

        // Common level values.
        EXPECT_EQ(g_isMultiRace, 0);
        // These hold for every track under the GP, no-demo settings SetRace gives.
        EXPECT_EQ(g_introCountdown, 210);
        EXPECT_EQ(g_parallaxWidth, 1664);
        EXPECT_EQ(g_parallaxExtraX, 128);
        EXPECT_EQ(g_emeraldSineOffX, 123);
        EXPECT_EQ(g_trailSrcA, &g_playerBase[0]);
        EXPECT_EQ(g_trailSrcB, &g_playerBase[1]);
        EXPECT_EQ(g_raceOrder[0], 2);
        EXPECT_EQ(g_playerBase[0].sfxTrigger, -1);

        // The track loaded and its scenery is in the right mode.
        ASSERT_GT(g_objectCount, 0);
        // An ASSERT failure here returns from the whole test, so the tracks after this one go
        // unchecked.
        ASSERT_GT(g_sceneryCount, 0);
        // Records 0 to g_objectCount - 1 are track objects, and scenery follows them in the same
        // array.
        ASSERT_EQ(g_totalObjects, g_objectCount + g_sceneryCount);
        int animated = 0;
        for (int i = 0; i < g_totalObjects; i++) {
            const TrackObject& o = g_objectStructArray[i];
            if (i < g_objectCount) {
                EXPECT_EQ(o.kind, OBJKIND_OBJECT) << "object " << i;
                continue;
            }
            // IsAnimatedSceneryIndex is asked with the absolute record index i, not the index
            // within the scenery.
            int expectKind = IsAnimatedSceneryIndex(c.track, i) ? OBJKIND_ANIMATED : OBJKIND_SCENERY;
            EXPECT_EQ(o.kind, expectKind) << "object " << i;
            animated += o.kind == OBJKIND_ANIMATED;
        }
        // Every track must have at least one animated piece, or the animated branch of the bake
        // check below would go untested.
        EXPECT_GT(animated, 0);

        // Baked scenery lies at pivot + model position; animated scenery stays around its pivot.
        std::vector<SrcVertex> baked = VertexSnapshot();
        // The records are copied before the reload because LoadTrackGeometry and LoadTrack3 refill
        // both the vertex store and g_objectStructArray. After them the store holds raw model
        // positions, while baked and objs keep what InitLevel made.
        std::vector<TrackObject> objs(g_objectStructArray, g_objectStructArray + g_totalObjects);
        LoadTrackGeometry();
        LoadTrack3();
        int checked = 0;
        for (size_t i = static_cast<size_t>(g_objectCount); i < objs.size(); i++) {
            const TrackObject& o = objs[i];
            // Baked scenery adds its pivot and animated scenery adds nothing. For example, pivot
            // (10, 0, -4) and raw vertex (1, 2, 3) must have become (11, 2, -1) if baked, and stay
            // (1, 2, 3) if animated.
            int add = o.kind == OBJKIND_SCENERY;
            for (int v = o.firstVertex; v < o.firstVertex + o.vertexCount; v++) {
                const SrcVertex& raw = g_vertexArrayBase[v];
                // Exact float equality is expected: the bake is a single addition of the pivot to
                // the raw position.
                ASSERT_EQ(baked[v].posX, raw.posX + (add ? o.pivot[0] : 0)) << "object " << i;
                ASSERT_EQ(baked[v].posY, raw.posY + (add ? o.pivot[1] : 0)) << "object " << i;
                ASSERT_EQ(baked[v].posZ, raw.posZ + (add ? o.pivot[2] : 0)) << "object " << i;
                checked++;
            }
        }
        // Guards against every scenery piece having no vertices, which would pass the loop
        // vacuously.
        EXPECT_GT(checked, 0);
        // The RUIN pieces turned before baking.
        if (c.track == TRACK_VESPIN_RUIN) {
            // For records 797 and 1006, when the track has them, InitLevel's rotation equals the
            // freshly loaded one minus 512, masked by ANGLE_MASK to stay in the angle range.
            for (int idx : {797, 1006}) {
                if (idx < g_totalObjects) {
                    EXPECT_EQ(objs[idx].rotation[1], (g_objectStructArray[idx].rotation[1] - 512) & ANGLE_MASK);
                }
            }
        }
    }
}

TEST_F(LevelInit, AnimatedSceneryListsAndFactoryBoundary) {
    // Each pair pins one edge of a track's animated list, for example FACTORY 925 animated and 926
    // not, or ISLAND 498 animated and 497 not. Track numbers 0 and 6, outside 1 to 5, give 0 for
    // any index.
    struct Case { int track, index, animated; } cases[] = {
        {4, 925, 1}, {4, 926, 0}, {4, 880, 1}, {4, 879, 0}, {4, 846, 1}, {4, 847, 0},
        {2, 980, 0}, {2, 981, 1}, {2, 989, 1}, {2, 990, 0}, {3, 986, 0}, {3, 987, 1}, {3, 990, 1},
        {3, 992, 0}, {1, 498, 1}, {1, 497, 0}, {5, 830, 1}, {5, 831, 0}, {0, 830, 0}, {6, 830, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsAnimatedSceneryIndex(c.track, c.index), c.animated) << c.track << "/" << c.index;

    // On the generated FACTORY both objects are scenery: 925 turns with its pivot, 926 is baked.
    SetRace(TRACK_KORBEL_FACTORY);
    InitLevel();
    // Index 926 must exist before its record is read, so at least 927 records are required.
    ASSERT_GT(g_totalObjects, 926);
    EXPECT_EQ(g_objectStructArray[925].kind, OBJKIND_ANIMATED);
    EXPECT_EQ(g_objectStructArray[926].kind, OBJKIND_SCENERY);
}

TEST_F(LevelInit, IslandSnowUsesSnowPagesAndPatchesTheMap) {
    // TrackPagePath fills this buffer and returns it, or nullptr. 96 bytes holds the longest
    // expected path.
    char path[96];
    // On ISLAND the snow flag swaps pages 0 and 5 to the SNOW folder but leaves page 12 alone.
    // Page 4 comes from GENERAL whatever the track. Page 13 equals ISLAND's page count of 13 from
    // the first test and gives nullptr.
    struct Case { int page, snow; const char* want; } cases[] = {
        {0, 1, "./ISLAND/SNOW/ISL_S_04.RAW"}, {0, 0, "./ISLAND/ISLAND04.RAW"},
        {12, 1, "./ISLAND/ISLAND06.RAW"},     {4, 1, "./GENERAL/PLAYER00.RAW"},
        {5, 1, "./ISLAND/SNOW/ISL_S_03.RAW"}, {13, 1, nullptr},
    };
    for (const Case& c : cases) {
        const char* got = TrackPagePath(TRACK_BALMIR_ISLAND, c.page, c.snow, path, sizeof(path));
        if (!c.want)
            EXPECT_EQ(got, nullptr);
        else
            EXPECT_STREQ(got, c.want) << "page " << c.page;
    }
    // For EMERALD and FACTORY the snow flag changes nothing.
    EXPECT_STREQ(TrackPagePath(TRACK_GLIMAR_EMERALD, 0, 1, path, sizeof(path)), "./EMERALD/CAS00.RAW");
    EXPECT_STREQ(TrackPagePath(TRACK_KORBEL_FACTORY, 14, 1, path, sizeof(path)), "./FACTORY/FACT04.RAW");

    bool ok = false;
    // The untouched map file is the reference. It is 65536 bytes, indexed directly by tile index.
    std::vector<uint8_t> map = ReadWholeFile("./ISLAND/ISLAND.MAP", &ok);
    ASSERT_TRUE(ok);
    ASSERT_EQ(map.size(), 65536u);
    // The first four indices are 256 apart. These tiles are overwritten in both weathers.
    struct Fix { int index, tile; } fixes[] = {{9000, 3},   {9256, 5},   {9512, 3},   {9768, 5},
                                              {13844, 52}, {14100, 52}, {14356, 52}, {18968, 52}};
    for (int weather : {WEATHER_CLEAR, WEATHER_SNOW}) {
        SetRace(TRACK_BALMIR_ISLAND, weather);
        InitLevel();
        for (const Fix& f : fixes)
            EXPECT_EQ(g_tileMap[f.index], f.tile) << "index " << f.index;
        // Index 12623 is patched to 85 only in snow, and its neighbour 12622 is never patched, so
        // both must otherwise match the file.
        EXPECT_EQ(g_tileMap[12623], weather == WEATHER_SNOW ? 85 : map[12623]);
        EXPECT_EQ(g_tileMap[12622], map[12622]);
    }
}

TEST_F(LevelInit, PanoramaPathFollowsWeatherAndTimeOfDay) {
    // Nine paths ordered day, night, then other, each in the order rain, snow, clear. The strings
    // only identify which argument was returned.
    const char* p[9] = {"dR", "dS", "dC", "nR", "nS", "nC", "xR", "xS", "xC"};
    struct Case { int tod, weather; const char* want; } cases[] = {
        {TOD_DAY, WEATHER_RAIN, "dR"},    {TOD_DAY, WEATHER_CLEAR, "dC"},  {TOD_NIGHT, WEATHER_SNOW, "nS"},
        {TOD_SUNSET, WEATHER_SNOW, "xS"}, {TOD_SUNRISE, WEATHER_CLEAR, "xC"},
    };
    for (const Case& c : cases) {
        // PickParallaxPath reads the time and weather from these globals, not from its arguments,
        // so they must be set before each call. The cases show that sunset and sunrise both take
        // the third group.
        g_timeOfDay = c.tod;
        g_weatherType = c.weather;
        EXPECT_STREQ(PickParallaxPath(p[0], p[1], p[2], p[3], p[4], p[5], p[6], p[7], p[8]), c.want);
    }
}

// Sunrise and sunset share the "_DD" panorama by name; a "_DU" panorama beside it gives
// sunrise its own sky, and without one sunrise falls back to the shared one.
TEST_F(LevelInit, SunriseTakesItsOwnPanoramaWhenThereIsOne) {
    // Builds a data directory holding only the two ISLAND panoramas copied from the generated
    // data, and decodes each one into want[k] as the reference image.
    std::string dir = MakeTempDir("sunrise");
    ASSERT_EQ(mkdir((dir + "/ISLAND").c_str(), 0755), 0);
    ASSERT_EQ(mkdir((dir + "/ISLAND/PARALLAX").c_str(), 0755), 0);
    std::vector<uint16_t> want[2];
    const char* names[2] = {"_I_DD.RAW", "_I_DU.RAW"};
    for (int k = 0; k < 2; k++) {
        bool ok = false;
        std::vector<uint8_t> raw = ReadWholeFile(GeneratedDataDir() + "/ISLAND/PARALLAX/" + names[k], &ok);
        ASSERT_TRUE(ok) << names[k];
        ASSERT_TRUE(WriteWholeFile(dir + "/ISLAND/PARALLAX/" + names[k], raw.data(), raw.size()));
        want[k].resize(PARALLAX_PAGE_SIZE * PARALLAX_PAGE_SIZE);
        std::vector<uint8_t> rgba(PARALLAX_PAGE_SIZE * PARALLAX_PAGE_SIZE * 4);
        ASSERT_EQ(DecodeParallax(raw.data(), raw.size(), nullptr, 0, 0, want[k].data(), rgba.data()), 1);
    }
    // If the two images were equal, the test could not tell which file was loaded.
    EXPECT_NE(want[0], want[1]) << "sunrise and sunset look alike";
    // LoadParallaxIsland opens "./ISLAND/PARALLAX/..." relative to the working directory, so it
    // must run inside dir.
    ScopedChdir cd(dir);
    SetRace(TRACK_BALMIR_ISLAND);
    // The loaded lambda reads page 30, the page at the count set here, which is where the panorama
    // is expected to land.
    g_tpageCount = 30;
    auto loaded = [] {
        return std::vector<uint16_t>(g_tpagePixelBuf[30], g_tpagePixelBuf[30] + PARALLAX_PAGE_SIZE * PARALLAX_PAGE_SIZE);
    };
    // Order matters: the third case deletes _DU.RAW, and the file stays deleted.
    struct Case { int tod; bool removeSunrise; int want; } cases[] = {
        {TOD_SUNRISE, false, 1}, {TOD_SUNSET, false, 0}, {TOD_SUNRISE, true, 0},
    };
    for (const Case& c : cases) {
        if (c.removeSunrise) {
            ASSERT_EQ(remove("./ISLAND/PARALLAX/_I_DU.RAW"), 0);
        }
        g_timeOfDay = c.tod;
        LoadParallaxIsland();
        ASSERT_NE(g_tpagePixelBuf[30], nullptr);
        EXPECT_TRUE(loaded() == want[c.want]) << "time " << c.tod << (c.removeSunrise ? " without _DU" : "");
    }
    // Restores daytime before the temporary directory is removed.
    g_timeOfDay = TOD_DAY;
    RemoveTree(dir);
}

// Polygons of the character models have their page swapped between the playfield and character
// pages, but only strictly inside each range. The first polygon of a range keeps its plain page.
TEST_F(LevelInit, CharacterPolygonPagesSwapStrictlyInsideTheRanges) {
    SetRace(TRACK_BALMIR_ISLAND);
    InitLevel();
    ASSERT_GT(g_modelPolygonCount, 0);
    // If the two pages were equal, a swapped polygon would be indistinguishable from an unswapped
    // one.
    ASSERT_NE(g_tpagePlayfield1, g_tpageCharacters);
    auto pageOf = [](int i) {
        TrackPolygon p;
        ReadStorePolygon(i, &p);
        return static_cast<int>(p.tpage);
    };
    // A nonzero g_polyTypeTable entry makes the playfield page the plain choice; other gives the
    // opposite one.
    auto plain = [](int i) { return g_polyTypeTable[i] ? g_tpagePlayfield1 : g_tpageCharacters; };
    auto other = [](int i) { return g_polyTypeTable[i] ? g_tpageCharacters : g_tpagePlayfield1; };
    int s3 = g_modelMeta[3].polyStart, s4 = g_modelMeta[4].polyStart;
    int s6 = g_modelMeta[6].polyStart, s7 = g_modelMeta[7].polyStart, s9 = g_modelMeta[9].polyStart;
    // These asserts make sure each tested range has at least one polygon past its start.
    ASSERT_LT(s3 + 1, s4);
    ASSERT_LT(s9 + 1, g_modelPolygonCount);
    // Swapped ranges are (s3, s4), from s6 + 1 on but not s7, and (s9, end]. Polygon 0, s3 - 1 and
    // every range start must stay plain.
    struct Case { int index, swapped; } cases[] = {
        {s3 - 1, 0}, {s3, 0}, {s3 + 1, 1}, {s4 - 1, 1}, {s4, 0}, {s6, 0}, {s6 + 1, 1},
        {s7, 0},     {s9, 0}, {s9 + 1, 1}, {g_modelPolygonCount - 1, 1}, {0, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(pageOf(c.index), c.swapped ? other(c.index) : plain(c.index)) << "polygon " << c.index;
}

// Checks, by race type, sub-mode and demo, where g_checkpointB's ten values come from, what
// countdown is set and whether the multi-race flag is raised.
TEST_F(LevelInit, RaceKindSetsCountdownMultiFlagAndBestLaps) {
    const int t = TRACK_VESPIN_RUIN;
    struct Case { int raceType, subMode, demo, base, countdown, multi; } cases[] = {
        {RACE_GP, SUBMODE_NORMAL, DEMO_NONE, 147, 210, 0},
        {RACE_MULTIPLAYER, SUBMODE_NORMAL, DEMO_NONE, 147, 210, 1},
        {RACE_TIMEATTACK, SUBMODE_REVERSE, DEMO_NONE, 167, 210, 0},
        {RACE_TIMEATTACK, SUBMODE_BALLOON, DEMO_NONE, -1, 210, 0},
        {RACE_TIMEATTACK, SUBMODE_TAG, DEMO_NONE, -1, 210, 0},
        {RACE_GP, SUBMODE_NORMAL, DEMO_TITLE, 147, 80, 0},
        {RACE_GP, SUBMODE_NORMAL, DEMO_REPLAY, 147, 80, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "race " << c.raceType << " sub-mode " << c.subMode << " demo " << c.demo);
        // g_checkpointB starts at -7 - k, and all three candidate save blocks are seeded, so a
        // read from the wrong block shows up as a wrong value. For GP, entry 2 must come from
        // g_saveBlock[147 + t + 82] and equal 14702.
        for (int k = 0; k < 10; k++) {
            g_checkpointB[k] = -7 - k;
            for (int base : {147, 157, 167})
                g_saveBlock[base + t + 41 * k] = base * 100 + k;
        }
        SetRace(t, WEATHER_CLEAR, c.raceType, c.subMode, c.demo);
        InitLevel();
        for (int k = 0; k < 10; k++)
            EXPECT_EQ(g_checkpointB[k], c.base < 0 ? -7 - k : c.base * 100 + k) << "character " << k;
        EXPECT_EQ(g_introCountdown, c.countdown);
        EXPECT_EQ(g_isMultiRace, c.multi);
    }
}

TEST_F(LevelInit, FarClipFollowsTheQualityLevel) {
    // The cases fit near + (far - near) * quality / 4. For example, 100 + 900 * 3 / 4 = 775, which
    // is 100 + 225 * 3, and 255 + 768 * 2 / 4 = 639.
    struct Case { int nearClip, farClip, quality, want; } cases[] = {
        {255, 1023, 0, 255}, {255, 1023, 4, 1023}, {255, 1023, 2, 639}, {100, 1000, 3, 100 + 225 * 3},
    };
    for (const Case& c : cases) {
        SetRace(TRACK_TORVEN_CITY);
        g_clipNear = c.nearClip;
        g_clipFar = c.farClip;
        g_qualityLevel = c.quality;
        InitLevel();
        EXPECT_EQ(g_farClipDepth, c.want) << "quality " << c.quality;
        // The times-eight integer and float copies must follow the depth.
        EXPECT_EQ(g_farClipTimes8, c.want * 8);
        EXPECT_EQ(g_farClipFloat, static_cast<float>(c.want * 8));
    }
}

// --- a track stripped of its scenery -------------------------------------------------------

int32_t LE32(const std::vector<uint8_t>& f, size_t at) {
    // Reads a little-endian signed 32-bit word, or -1 if fewer than four bytes remain. The top
    // byte is widened first so the shift cannot land in a signed int's sign bit.
    if (at + 4 > f.size())
        return -1;
    return static_cast<int32_t>(f[at] | (f[at + 1] << 8) | (f[at + 2] << 16) | (static_cast<uint32_t>(f[at + 3]) << 24));
}

void PutLE32(std::vector<uint8_t>& f, size_t at, int32_t v) {
    // Writes v low byte first. The four bytes at at must already exist.
    for (int i = 0; i < 4; i++)
        f[at + i] = static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * i));
}

// Byte offset just past the object section (objects with vertices, quads and rings).
size_t SkipObjects(const std::vector<uint8_t>& f, size_t at, int count) {
    // Each object is a 16-byte header, then a count and that many 12-byte records, another count
    // and 12-byte records, and 16-byte records up to a -1 word that is stepped over. For example,
    // 2, 1 and one 16-byte record take 16 + 4 + 24 + 4 + 12 + 16 + 4 = 80 bytes.
    for (int i = 0; i < count && at < f.size(); i++) {
        at += 16;
        int32_t v = LE32(f, at);
        at += 4 + static_cast<size_t>(v) * 12;
        int32_t q = LE32(f, at);
        at += 4 + static_cast<size_t>(q) * 12;
        while (at < f.size() && LE32(f, at) != -1)
            at += 16;
        at += 4;
    }
    return at;
}

size_t SkipScenery(const std::vector<uint8_t>& f, size_t at) {
    // A scenery piece is 34 fixed bytes, then three count-prefixed runs of 16, 20 and 10-byte
    // records. For example, counts 1, 2 and 3 take 34 + 4 + 16 + 4 + 40 + 4 + 30 = 132 bytes.
    at += 28 + 6;
    int32_t t = LE32(f, at);
    at += 4 + static_cast<size_t>(t) * 16;
    int32_t q = LE32(f, at);
    at += 4 + static_cast<size_t>(q) * 20;
    int32_t v = LE32(f, at);
    return at + 4 + static_cast<size_t>(v) * 10;
}

// The geometry file with only the first `keep` scenery pieces (the point lists follow as before).
std::vector<uint8_t> StripScenery(const std::vector<uint8_t>& f, int keep) {
    // The file opens with a count of 128-byte records, then the object count and the objects.
    size_t at = 4 + static_cast<size_t>(LE32(f, 0)) * 128;
    int objects = LE32(f, at);
    at = SkipObjects(f, at + 4, objects);
    // The scenery count's offset is kept so it can be rewritten in the copy.
    size_t countAt = at;
    int scenery = LE32(f, countAt);
    at += 4;
    size_t keepEnd = at;
    // All pieces are walked so that at ends past the last one. keepEnd marks the end of piece
    // keep; with keep 0 it stays at the first piece's start.
    for (int i = 0; i < scenery && at < f.size(); i++) {
        at = SkipScenery(f, at);
        if (i + 1 == keep)
            keepEnd = at;
    }
    // Output is the bytes up to keepEnd, the count set to keep, then everything after the last
    // piece. Keeping 3 of 40 drops pieces 3 to 39.
    std::vector<uint8_t> out(f.begin(), f.begin() + static_cast<long>(keepEnd));
    PutLE32(out, countAt, keep);
    out.insert(out.end(), f.begin() + static_cast<long>(at), f.end());
    return out;
}

// A data directory of links to the generated one, with the track's geometry file replaced.
std::string StrippedDataDir(int track, int keep, const char* trackBin) {
    // Every top-level entry except the track's directory is linked. The track's directory is
    // rebuilt as a real directory of links, so that one file in it can be replaced. The caller
    // removes the result.
    std::string src = GeneratedDataDir();
    std::string dir = MakeTempDir("stripped");
    DIR* d = opendir(src.c_str());
    while (struct dirent* e = d ? readdir(d) : nullptr) {
        std::string name = e->d_name;
        if (name == "." || name == ".." || name == kTrackDirs[track])
            continue;
        EXPECT_EQ(symlink((src + "/" + name).c_str(), (dir + "/" + name).c_str()), 0);
    }
    if (d)
        closedir(d);
    std::string trackDir = dir + "/" + kTrackDirs[track];
    mkdir(trackDir.c_str(), 0755);
    d = opendir((src + "/" + kTrackDirs[track]).c_str());
    while (struct dirent* e = d ? readdir(d) : nullptr) {
        std::string name = e->d_name;
        if (name == "." || name == "..")
            continue;
        EXPECT_EQ(symlink((src + "/" + kTrackDirs[track] + "/" + name).c_str(), (trackDir + "/" + name).c_str()), 0);
    }
    if (d)
        closedir(d);
    // Drops the leading "./" so the path can be joined to a directory.
    std::string bin = std::string(trackBin).substr(2);   // "./DIR/FILE.BIN"
    bool ok = false;
    std::vector<uint8_t> geometry = ReadWholeFile(src + "/" + bin, &ok);
    EXPECT_TRUE(ok);
    std::vector<uint8_t> stripped = StripScenery(geometry, keep);
    // The link is removed first; otherwise the write would go through it into the generated file.
    unlink((dir + "/" + bin).c_str());
    EXPECT_TRUE(WriteWholeFile(dir + "/" + bin, stripped.data(), stripped.size()));
    return dir;
}

TEST_F(LevelInit, TrackStrippedOfItsSceneryInitialisesWithinTheStores) {
    // For each track, the generated counts are taken first. Then the track is loaded from data
    // keeping no scenery and keeping three pieces.
    for (int track = 1; track <= 5; track++) {
        // The generated counts, for comparison.
        SetRace(track);
        InitLevel();
        int objects = g_objectCount;
        // More than five pieces are required, so keeping three is a real cut.
        ASSERT_GT(g_sceneryCount, 5);
        for (int keep : {0, 3}) {
            SCOPED_TRACE(testing::Message() << "track " << track << " keeping " << keep << " scenery");
            std::string dir = StrippedDataDir(track, keep, s_trackBinPaths[track]);
            {
                // The inner block ends the directory change before RemoveTree deletes the
                // directory.
                ScopedChdir cd(dir);
                // ISLAND runs in snow so its snow pages load from the stripped directory too.
                SetRace(track, track == 1 ? WEATHER_SNOW : WEATHER_CLEAR);
                InitLevel();
                EXPECT_EQ(g_objectCount, objects);
                EXPECT_EQ(g_sceneryCount, keep);
                EXPECT_EQ(g_totalObjects, objects + keep);
                // Past the store nothing was touched: those records stay zero.
                for (int i = g_totalObjects; i < MAX_TRACK_OBJECTS; i++)
                    ASSERT_EQ(g_objectStructArray[i].kind, 0) << "object " << i;
                for (int i = 0; i < g_totalObjects; i++) {
                    // Kinds follow the same split as on the full track, with animated indices
                    // still counted from the start of the array.
                    int want = i < objects ? OBJKIND_OBJECT
                                           : IsAnimatedSceneryIndex(track, i) ? OBJKIND_ANIMATED : OBJKIND_SCENERY;
                    EXPECT_EQ(g_objectStructArray[i].kind, want) << "object " << i;
                }
                EXPECT_GT(g_posDataCount4, 0);
                // Race start must also run on the reduced scenery.
                InitRaceStart();
            }
            RemoveTree(dir);
        }
    }
}

// --- a track whose position lists and map do not fit the per-track expectations ----------

// Offset of the seven position lists in a geometry file.
size_t PositionListsOffset(const std::vector<uint8_t>& f) {
    // The same walk as StripScenery, but past all scenery; the seven lists begin where it stops.
    size_t at = 4 + static_cast<size_t>(LE32(f, 0)) * 128;
    int objects = LE32(f, at);
    at = SkipObjects(f, at + 4, objects);
    int scenery = LE32(f, at);
    at += 4;
    for (int i = 0; i < scenery && at < f.size(); i++)
        at = SkipScenery(f, at);
    return at;
}

void PutList(std::vector<uint8_t>& f, int32_t count, const std::vector<int32_t>& xyz) {
    // Appends count, then each value of xyz. The count is written independently of xyz's length,
    // which lets the caller overstate it.
    size_t at = f.size();
    f.resize(at + 4);
    PutLE32(f, at, count);
    for (int32_t v : xyz) {
        at = f.size();
        f.resize(at + 4);
        PutLE32(f, at, v);
    }
}

// The first `n` points of a list of the original file (list k of seven), or none.
std::vector<int32_t> FirstPoints(const std::vector<uint8_t>& f, size_t listsAt, int k, int n) {
    // Steps over k lists at 12 bytes per point, reading a negative count as 0. Returns min(n,
    // count) * 3 values; n = 4 against a count of 10 gives 12 words.
    size_t at = listsAt;
    for (int i = 0; i < k; i++)
        at += 4 + static_cast<size_t>(std::max(0, LE32(f, at))) * 12;
    std::vector<int32_t> out;
    for (int i = 0; i < std::min(n, LE32(f, at)) * 3; i++)
        out.push_back(LE32(f, at + 4 + static_cast<size_t>(i) * 4));
    return out;
}

// Ten seconds of a race and its frame on each track with the position lists cut short,
// emptied or overstated, and a map of tile numbers past the tile sheets: the race runs
// and draws without leaving any store (the sanitizers watch), and the program ends cleanly.
TEST_F(LevelInit, TracksWithCutPositionListsAndForeignTilesRaceWithinTheStores) {
    // Each Variant sets how many points the intro, spline, podium and camera lists keep.
    struct Variant {
        const char* name;
        int intro, spline, podium, cams;   // points kept; -1: count far above what follows
    } variants[] = {
        {"all lists empty", 0, 0, 0, 0},
        {"a few points each", 5, 3, 2, 0},
        {"overstated counts", -1, -1, -1, -1},
    };
    for (int track = 1; track <= 5; track++) {
        std::string bin = std::string(s_trackBinPaths[track]).substr(2);
        bool ok = false;
        std::vector<uint8_t> geometry = ReadWholeFile(GeneratedDataDir() + "/" + bin, &ok);
        ASSERT_TRUE(ok);
        size_t listsAt = PositionListsOffset(geometry);
        ASSERT_LT(listsAt, geometry.size());
        for (const Variant& v : variants) {
            SCOPED_TRACE(testing::Message() << "track " << track << ", " << v.name);
            // Everything from the lists onward is rebuilt below; objects and scenery are copied
            // unchanged.
            std::vector<uint8_t> f(geometry.begin(), geometry.begin() + static_cast<long>(listsAt));
            // A negative keep writes a count of 0x7FFFFFF0 followed by only two points.
            auto list = [&](int k, int keep) {
                if (keep < 0)
                    PutList(f, 0x7FFFFFF0, FirstPoints(geometry, listsAt, k, 2));
                else
                    PutList(f, keep, FirstPoints(geometry, listsAt, k, keep));
            };
            list(0, 0);
            list(1, v.intro);
            // The finish line keeps its four points so laps can still be counted.
            PutList(f, 4, FirstPoints(geometry, listsAt, 2, 4));
            list(3, v.spline);
            list(4, v.podium);
            list(5, v.cams);
            // The last list is written only when counts are honest. In the overstated variant the
            // file ends after list 5.
            if (v.intro >= 0)
                PutList(f, 0, {});   // no gate path
            // Only the directory of links is wanted here: the stripped geometry it writes is
            // replaced right after by f, which keeps all scenery.
            std::string dir = StrippedDataDir(track, 0, s_trackBinPaths[track]);
            unlink((dir + "/" + bin).c_str());
            ASSERT_TRUE(WriteWholeFile(dir + "/" + bin, f.data(), f.size()));
            if (s_mapPaths[track]) {
                std::string map = std::string(s_mapPaths[track]).substr(2);
                std::vector<uint8_t> tiles(65536);
                for (size_t i = 0; i < tiles.size(); i++)
                    tiles[i] = static_cast<uint8_t>(120 + i % 136);
                unlink((dir + "/" + map).c_str());
                ASSERT_TRUE(WriteWholeFile(dir + "/" + map, tiles.data(), tiles.size()));
            }
            // Runs the simulator as its own process on this directory for 300 ticks with two
            // viewports, writing the frame to a PNG.
            ProcResult r = RunProgram({SimExe(), dir, "--track", std::to_string(track), "--max-ticks", "300",
                                       "--png", dir + "/frame.png", "--viewports", "2"},
                                      "", 120000);
            // On failure, only the last 3000 characters of stderr are shown.
            EXPECT_EQ(r.status, 0) << r.err.substr(r.err.size() > 3000 ? r.err.size() - 3000 : 0);
            EXPECT_NE(r.out.find(" ticks 300 "), std::string::npos) << r.out;
            RemoveTree(dir);
        }
    }
}

// --- a track whose terrain and route files are missing --------------------------------------

// Mirrors the directory `src` into `dst` (made here) with a link per file, leaving out the
// files named in `leaveOut` (paths relative to the top).
void MirrorWithout(const std::string& src, const std::string& dst, const std::vector<std::string>& leaveOut,
                   const std::string& rel = "") {
    // Recreates each directory as a real directory and links each file. rel is the path from the
    // top, compared against leaveOut. Entries that stat cannot read are skipped, and stat follows
    // links.
    mkdir(dst.c_str(), 0755);
    DIR* d = opendir(src.c_str());
    while (struct dirent* e = d ? readdir(d) : nullptr) {
        std::string name = e->d_name;
        if (name == "." || name == "..")
            continue;
        std::string r = rel.empty() ? name : rel + "/" + name;
        struct stat st;
        if (stat((src + "/" + name).c_str(), &st) != 0)
            continue;
        if (S_ISDIR(st.st_mode)) {
            MirrorWithout(src + "/" + name, dst + "/" + name, leaveOut, r);
        } else if (std::find(leaveOut.begin(), leaveOut.end(), r) == leaveOut.end()) {
            EXPECT_EQ(symlink((src + "/" + name).c_str(), (dst + "/" + name).c_str()), 0);
        }
    }
    if (d)
        closedir(d);
}

// After a race on ISLAND, a CITY without its terrain and route files gets no ground and no
// route rather than ISLAND's, and a race on it runs within the stores.
TEST_F(LevelInit, ATrackMissingItsTerrainAndRouteDoesNotInheritThePreviousTracks) {
    // The CITY terrain and route files are left out of the mirror. s_terPaths and s_aiPaths
    // entries start with "./", which substr(2) drops.
    std::string dir = MakeTempDir("missing");
    std::string data = dir + "/data";
    MirrorWithout(GeneratedDataDir(), data,
                  {std::string(s_terPaths[2]).substr(2), std::string(s_aiPaths[2]).substr(2)});
    // ISLAND loads first, from the generated data, so nonzero terrain and route counts are left
    // behind for CITY's load to clear.
    SetRace(TRACK_BALMIR_ISLAND);
    InitLevel();
    ASSERT_GT(g_terSurfaceCount, 0);
    // AiSegmentWaypoints returns a segment's waypoint count; nullptr is passed where no first
    // index is wanted.
    ASSERT_GT(AiSegmentWaypoints(0, nullptr), 0);
    {
        ScopedChdir cd(data);
        SetRace(TRACK_TORVEN_CITY);
        InitLevel();
        EXPECT_EQ(g_terSurfaceCount, 0);
        EXPECT_EQ(g_terCollisionMeshCount, 0);
        for (int seg = 0; seg < AI_SEGMENT_COUNT; seg++)
            EXPECT_EQ(AiSegmentWaypoints(seg, nullptr), 0) << "segment " << seg;
        EXPECT_GT(g_objectCount, 0);   // the geometry is there
    }
    // The simulator is given the data path directly, so no directory change is needed.
    ProcResult r = RunProgram({SimExe(), data, "--track", "2", "--max-ticks", "300"}, "", 120000);
    EXPECT_EQ(r.status, 0) << r.err.substr(r.err.size() > 3000 ? r.err.size() - 3000 : 0);
    EXPECT_NE(r.out.find(" ticks 300 "), std::string::npos) << r.out;
    RemoveTree(dir);
}

// --- kelvax-sim ------------------------------------------------------------------------------

std::map<std::string, long> ParseCounts(const std::string& line, int* track) {
    // Parses "level <track> key value key value ..." into a map, taking pairs until a read fails.
    std::map<std::string, long> out;
    std::istringstream in(line);
    std::string word;
    in >> word;
    EXPECT_EQ(word, "level");
    in >> *track;
    std::string key;
    long value;
    while (in >> key >> value)
        out[key] = value;
    return out;
}

TEST_F(LevelInit, SimPrintsTheCountsOfEveryTrack) {
    for (int track = 1; track <= 5; track++) {
        SCOPED_TRACE(testing::Message() << "track " << track);
        // With --load-only, the simulator is expected to print exactly one line and exit 0.
        ProcResult r = RunProgram({SimExe(), GeneratedDataDir(), "--track", std::to_string(track), "--load-only"}, "", 120000);
        ASSERT_EQ(r.status, 0) << r.err;
        int got = 0;
        std::string first = r.out.substr(0, r.out.find('\n'));
        std::map<std::string, long> counts = ParseCounts(first, &got);
        EXPECT_EQ(got, track);
        EXPECT_EQ(r.out, first + "\n");
        // The same level in this process gives the same counts.
        SetRace(track);
        InitLevel();
        int waypoints = 0;
        for (int s = 0; s < AI_SEGMENT_COUNT; s++) {
            int firstWp = 0;
            waypoints += AiSegmentWaypoints(s, &firstWp);
        }
        // Map equality means the simulator must print exactly these eight keys, no more, with the
        // values this process computes.
        std::map<std::string, long> want = {
            {"objects", g_objectCount},           {"scenery", g_sceneryCount},  {"polygons", g_trackPolygonCount},
            {"vertices", g_trackVertexCount},     {"rings", g_ringCount},       {"surfaces", g_terSurfaceCount},
            {"walls", g_terCollisionMeshCount},   {"waypoints", waypoints}};
        EXPECT_EQ(counts, want);
        for (const auto& kv : counts)
            EXPECT_GT(kv.second, 0) << kv.first;
    }
}

TEST_F(LevelInit, SimRefusesMissingOrBrokenDataAndBadOptions) {
    std::string empty = MakeTempDir("simempty");
    // Data problems exit with 1 and usage errors with 2. Each case is matched by a piece of its
    // stderr message, and stdout must stay empty.
    struct Case { std::vector<std::string> args; int status; const char* message; } cases[] = {
        {{empty + "/absent", "--track", "1"}, 1, "cannot enter data directory"},
        {{empty, "--track", "1"}, 1, "not a Kelvax data directory"},
        {{GeneratedDataDir(), "--track", "7"}, 2, "--track"},
        {{GeneratedDataDir()}, 2, "no --track"},
        {{GeneratedDataDir(), "--track", "1", "--bogus"}, 2, "unknown option"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> argv = {SimExe()};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        ProcResult r = RunProgram(argv, "", 60000);
        EXPECT_EQ(r.status, c.status) << c.message;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_EQ(r.out, "");
    }
    // A data directory whose track file is missing.
    std::string dir = MakeTempDir("simbroken");
    mkdir((dir + "/GENERAL").c_str(), 0755);
    ASSERT_TRUE(WriteWholeFile(dir + "/GENERAL/KELVAX.BIT", "x", 1));
    ProcResult r = RunProgram({SimExe(), "--track", "2", dir}, "", 60000);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("CITY_B.BIN"), std::string::npos) << r.err;
    RemoveTree(dir);
    RemoveTree(empty);
}

TEST_F(LevelInit, SimTicksAreRepeatable) {
    // Uses the directory after an option and the --track=3 form. Two runs must print identical
    // output.
    std::vector<std::string> argv = {SimExe(), "--ticks", "90", GeneratedDataDir(), "--track=3"};
    ProcResult a = RunProgram(argv, "", 120000);
    ProcResult b = RunProgram(argv, "", 120000);
    ASSERT_EQ(a.status, 0) << a.err;
    ASSERT_EQ(b.status, 0) << b.err;
    EXPECT_EQ(a.out, b.out);
    std::istringstream in(a.out);
    std::string line;
    std::getline(in, line);
    EXPECT_EQ(line.rfind("level 3 ", 0), 0u) << line;
    // Five racer lines follow the level line; places must lie in 1 to 5 and the grounded flag must
    // be 0 or 1.
    for (int i = 0; i < 5; i++) {
        ASSERT_TRUE(std::getline(in, line));
        int idx = -1, lap = -1, place = -1, grounded = -1;
        long x, y, z;
        ASSERT_EQ(sscanf(line.c_str(), "racer %d pos %ld %ld %ld lap %d place %d grounded %d", &idx, &x, &y, &z, &lap,
                         &place, &grounded),
                  7)
            << line;
        EXPECT_EQ(idx, i);
        EXPECT_GE(place, 1);
        EXPECT_LE(place, 5);
        EXPECT_TRUE(grounded == 0 || grounded == 1);
    }
    ASSERT_TRUE(std::getline(in, line));
    char hash[32] = {0};
    int ticks = 0;
    // The state line carries a 16-digit lowercase hex hash and the tick count, and nothing may
    // follow it.
    ASSERT_EQ(sscanf(line.c_str(), "state %31s ticks %d", hash, &ticks), 2) << line;
    EXPECT_EQ(strlen(hash), 16u);
    EXPECT_EQ(strspn(hash, "0123456789abcdef"), 16u);
    EXPECT_EQ(ticks, 90);
    EXPECT_FALSE(std::getline(in, line));
}

}   // namespace

namespace {

// Width and height from a PNG's header, and whether any pixel of it is lit.
struct PngInfo {
    int w = 0, h = 0, lit = 0;
};

// Uses libpng's simplified reader and returns all zeros if the file cannot be read. Pixels are
// decoded as RGB, and a pixel counts as lit when any channel exceeds 8.
PngInfo ReadPng(const std::string& path) {
    PngInfo info;
    png_image img;
    memset(&img, 0, sizeof(img));
    img.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&img, path.c_str()))
        return info;
    img.format = PNG_FORMAT_RGB;
    // A row stride of 0 passed below lets libpng use the packed width, matching PNG_IMAGE_SIZE.
    std::vector<unsigned char> px(PNG_IMAGE_SIZE(img));
    if (!png_image_finish_read(&img, nullptr, px.data(), 0, nullptr))
        return info;
    info.w = static_cast<int>(img.width);
    info.h = static_cast<int>(img.height);
    for (size_t i = 0; i < px.size(); i += 3)
        info.lit += px[i] > 8 || px[i + 1] > 8 || px[i + 2] > 8;
    return info;
}

TEST_F(LevelInit, SimWritesTheRaceFrameAsPng) {
    std::string dir = MakeTempDir("simpng");
    // The PNG names are relative, so the frames land in dir.
    ScopedChdir here(dir);
    struct Case { std::vector<std::string> extra; int viewports; } cases[] = {
        {{"--ticks", "30"}, 1},
        {{"--ticks", "30", "--viewports", "4"}, 4},
        {{"--load-only", "--viewports=2"}, 2},
    };
    for (const Case& c : cases) {
        std::string name = "frame" + std::to_string(c.viewports) + ".png";
        std::vector<std::string> argv = {SimExe(), GeneratedDataDir(), "--track", "2", "--png", name};
        argv.insert(argv.end(), c.extra.begin(), c.extra.end());
        ProcResult r = RunProgram(argv, "", 180000);
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out.rfind("level 2 ", 0), 0u) << r.out;
        PngInfo info = ReadPng(dir + "/" + name);
        // The frame is 640 by 480 whatever the viewport count. More than 30720 pixels, a tenth of
        // the frame, must be lit.
        EXPECT_EQ(info.w, 640) << name;
        EXPECT_EQ(info.h, 480) << name;
        EXPECT_GT(info.lit, 640 * 480 / 10) << name;
    }
    // A path under a directory that does not exist must make the run fail with 1.
    ProcResult bad = RunProgram({SimExe(), GeneratedDataDir(), "--track", "2", "--ticks", "1", "--png", dir + "/no/such/x.png"}, "",
                                180000);
    EXPECT_EQ(bad.status, 1);
    EXPECT_NE(bad.err.find("could not write the race frame"), std::string::npos) << bad.err;
    RemoveTree(dir);
}

// The output of a race run: five racer lines with lap times and the state line.
struct RaceOutput {
    // Fields start at -1 or 0, so a line that fails to parse leaves visible defaults.
    int lap[5] = {0}, times[5][3] = {{0}};
    std::string hash;
    long ticks = -1;
    int finished = -1;
};

// ASSERT failures here return only from ParseRace, and the caller's checks then run on the partial
// result.
void ParseRace(const std::string& out, RaceOutput* r) {
    std::istringstream in(out);
    std::string line;
    ASSERT_TRUE(std::getline(in, line));
    ASSERT_EQ(line.rfind("level ", 0), 0u) << line;
    for (int i = 0; i < 5; i++) {
        ASSERT_TRUE(std::getline(in, line));
        int idx = -1, place = 0, grounded = 0;
        long x, y, z;
        ASSERT_EQ(sscanf(line.c_str(), "racer %d pos %ld %ld %ld lap %d place %d grounded %d laps %d %d %d", &idx, &x, &y,
                         &z, &r->lap[i], &place, &grounded, &r->times[i][0], &r->times[i][1], &r->times[i][2]),
                  10)
            << line;
        EXPECT_EQ(idx, i);
        for (int t : r->times[i]) {
            EXPECT_GE(t, 0);
            // A lap time above 24 bits means flag bits were left in it.
            EXPECT_LE(t, 0xFFFFFF) << "flags left in a lap time: " << line;
        }
    }
    ASSERT_TRUE(std::getline(in, line));
    char hash[32] = {0};
    ASSERT_EQ(sscanf(line.c_str(), "state %31s ticks %ld finished %d", hash, &r->ticks, &r->finished), 3) << line;
    r->hash = hash;
    EXPECT_EQ(r->hash.size(), 16u);
    EXPECT_FALSE(std::getline(in, line));
}

// Checks that hold whether or not the course lets the racers finish.
void ExpectRaceConsistent(const RaceOutput& r, long maxTicks) {
    // A racer with lap 3 or more counts as finished and must have three positive lap times. The
    // printed finished count must match. If anyone is still racing, the run must have used every
    // tick; for example, three finishers at a limit of 1500 need ticks of 1500.
    int done = 0;
    for (int i = 0; i < 5; i++) {
        if (r.lap[i] >= 3) {
            done++;
            for (int t : r.times[i])
                EXPECT_GT(t, 0) << "racer " << i;
        }
    }
    EXPECT_EQ(r.finished, done);
    EXPECT_LE(r.ticks, maxTicks);
    if (r.finished < 5) {
        EXPECT_EQ(r.ticks, maxTicks);
    }
}

TEST_F(LevelInit, SimRunsARaceRepeatably) {
    std::string dir = MakeTempDir("simrace");
    // Racer 0 at the keyboard: accelerate throughout, steering left now and then.
    std::string words;
    // Writes one little-endian 16-bit word per tick: 0x1000 always, plus 0x4000 on ticks where (t
    // / 90) % 3 is 1 (ticks 90 to 179, 360 to 449, and so on). That gives 1200 words, or 2400
    // bytes.
    for (int t = 0; t < 1200; t++) {
        unsigned w = 0x1000 | ((t / 90) % 3 == 1 ? 0x4000 : 0);
        words.push_back(static_cast<char>(w & 0xFF));
        words.push_back(static_cast<char>(w >> 8));
    }
    ASSERT_TRUE(WriteWholeFile(dir + "/input.bin", words.data(), words.size()));
    struct Case { const char* what; std::vector<std::string> extra; long maxTicks; } cases[] = {
        {"computer racers only", {"--race", "--max-ticks", "1500"}, 1500},
        {"max ticks alone", {"--max-ticks=900"}, 900},
        {"racer 0 from input", {"--race", "--max-ticks", "1500", "--input", dir + "/input.bin", "--character", "2"},
         1500},
    };
    std::string hashes[3];
    int k = 0;
    // Each case runs twice with the same arguments, and the outputs must match byte for byte.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> argv = {SimExe(), GeneratedDataDir(), "--track", "4"};
        argv.insert(argv.end(), c.extra.begin(), c.extra.end());
        ProcResult a = RunProgram(argv, "", 300000);
        ProcResult b = RunProgram(argv, "", 300000);
        ASSERT_EQ(a.status, 0) << a.err;
        ASSERT_EQ(b.status, 0) << b.err;
        EXPECT_EQ(a.out, b.out);
        RaceOutput r;
        ParseRace(a.out, &r);
        ExpectRaceConsistent(r, c.maxTicks);
        hashes[k++] = r.hash;
    }
    // A human driving racer 0 gives a different race from the computer driving it.
    EXPECT_NE(hashes[0], hashes[2]);

    // Without --ticks a whole race runs, to its end or 18000 ticks.
    ProcResult full = RunProgram({SimExe(), GeneratedDataDir(), "--track", "1"}, "", 600000);
    // The generous time limit allows a full race.
    ASSERT_EQ(full.status, 0) << full.err;
    RaceOutput r;
    ParseRace(full.out, &r);
    ExpectRaceConsistent(r, 18000);

    // An input file that cannot be read ends the run with 1 before anything is printed.
    ProcResult missing = RunProgram({SimExe(), GeneratedDataDir(), "--track", "1", "--race", "--input",
                                     dir + "/absent.bin"},
                                    "", 60000);
    EXPECT_EQ(missing.status, 1);
    EXPECT_NE(missing.err.find("cannot read input words"), std::string::npos) << missing.err;
    EXPECT_EQ(missing.out, "");
    RemoveTree(dir);
}

TEST_F(LevelInit, TitleSceneLoadsNoTrackButItsOwnGeometry) {
    // ISLAND loads first so that the title scene must clear its objects and rings rather than keep
    // them.
    SetRace(TRACK_BALMIR_ISLAND);
    InitLevel();
    SetRace(TRACK_NONE, WEATHER_CLEAR, RACE_GP, SUBMODE_NORMAL, DEMO_TITLE);
    InitLevel();
    EXPECT_EQ(g_totalObjects, 0);
    EXPECT_EQ(g_ringCount, 0);
    EXPECT_EQ(g_introCountdown, 80);
    // The far clip is the quality-4 value from SetRace.
    EXPECT_EQ(g_farClipDepth, 1023);
    // LoadTrackGeometry only names the title scene file; LoadTrack3 then loads it.
    LoadTrackGeometry();
    EXPECT_STREQ(g_nextLoadFilename, TITLE_SCENE_PATH);
    LoadTrack3();
    EXPECT_GT(g_totalObjects, 0);
    InitTrackObjectModes();   // scenery of the title scene is baked; nothing is animated
    for (int i = 0; i < g_totalObjects; i++)
        EXPECT_NE(g_objectStructArray[i].kind, OBJKIND_ANIMATED);
}

}   // namespace
