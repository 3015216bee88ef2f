// The generated RAW pictures: every file the loaders read is there, at the size they imply,
// loads back, and carries the engine-addressed pictures and the water colour where expected.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "raw/gen_raw.h"
#include "core/kelvax_globals.h"
#include "test_support.h"
#include "render/gl/texture.h"
#include "ui/screen_options.h"

namespace {

// Each test writes the group of pictures it looks at into its own directory.
class DatagenRaw : public ::testing::Test {
protected:
    void SetUp() override { dir = MakeTempDir("datagen_raw"); }
    void TearDown() override { RemoveTree(dir); }
    std::string dir;
};

// Returns the file's byte count, or size_t(-1) when it cannot be read; no expected size equals
// that, so a missing file fails its comparison with the path printed.
size_t FileSize(const std::string& path) {
    bool ok = false;
    std::vector<uint8_t> b = ReadWholeFile(path, &ok);
    return ok ? b.size() : static_cast<size_t>(-1);
}

// A string shorter than the suffix returns false before compare is reached, so no offset ever
// wraps below zero.
bool EndsWith(const std::string& s, const char* suffix) {
    size_t n = strlen(suffix);
    return s.size() >= n && s.compare(s.size() - n, n, suffix) == 0;
}

}  // namespace

TEST_F(DatagenRaw, EveryPictureAtTheSizeItsLoaderReads) {
    // Writes every group of pictures in one call; 1 means success.
    ASSERT_EQ(Gen_WriteRawPictures(dir), 1);
    // Sizes are in bytes at three per texel: kPage 196608 is 256 x 256 x 3, kWall 921600 is 640 x
    // 480 x 3, kEnv 49152 is 128 x 128 x 3, and kPly 368640 is a sheet 320 wide by 384 tall.
    const size_t kPage = 196608, kWall = 921600, kEnv = 49152, kMap = 23040, kStrip = 21504, kPly = 368640;
    struct { const char* path; size_t size; } rows[] = {
        {"GENERAL/PLAYER00.RAW", kPage}, {"GENERAL/PLAYER01.RAW", kPage}, {"GENERAL/MISC00.RAW", kPage},
        {"GENERAL/MISC01.RAW", kPage}, {"GENERAL/ICON00.RAW", kPage}, {"GENERAL/ICON01.RAW", kPage},
        {"GENERAL/KELVAX.RAW", kPage}, {"GENERAL/RAINBOW.RAW", kPage}, {"GENERAL/PLOP.RAW", kStrip},
        {"GENERAL/FLAKE.RAW", kStrip}, {"GENERAL/PLOP2.RAW", kStrip}, {"GENERAL/FLAKE2.RAW", kStrip},
        {"BIN/EMAP/NO1.RAW", kEnv}, {"BIN/EMAP/NO5.RAW", kEnv}, {"BIN/EMAP/KELVAX.RAW", kEnv},
        {"ISLAND/MAP_I.RAW", kMap}, {"CITY/MAP_C.RAW", kMap}, {"RUIN/MAP_R.RAW", kMap}, {"FACTORY/MAP_F.RAW", kMap},
        {"EMERALD/MAP_E.RAW", kMap},
        {"ISLAND/ISLAND.PLY", kPly}, {"ISLAND/SNOW/ISLAND_S.PLY", kPly}, {"CITY/CITY.PLY", kPly},
        {"CITY/SNOW/CITY_S.PLY", kPly}, {"RUIN/RUIN.PLY", kPly}, {"RUIN/SNOW/RUIN_S.PLY", kPly},
        {"FACTORY/FACTORY.PLY", kPly}, {"FACTORY/SNOW/FACTRY_S.PLY", kPly},
        {"ISLAND/ISLAND06.RAW", kPage}, {"ISLAND/SNOW/ISL_S_05.RAW", kPage}, {"CITY/CITY06.RAW", kPage},
        {"CITY/SNOW/CIT_S_06.RAW", kPage}, {"RUIN/RUIN04.RAW", kPage}, {"RUIN/SNOW/RUI_S_03.RAW", kPage},
        {"FACTORY/FACT04.RAW", kPage}, {"FACTORY/SNOW/FAC_S_03.RAW", kPage}, {"EMERALD/CAS02.RAW", kPage},
        {"BIN/TITLES/TITLES00.RAW", kPage}, {"BIN/TITLES/TITLES.RAW", kWall}, {"BIN/TITLES/VAMOLOGO.RAW", kWall},
        {"BIN/TITLES/QMLOGO.RAW", kWall}, {"BIN/OPTION/OPTION00.RAW", kPage}, {"BIN/OPTION/SMODE00.RAW", kPage},
        {"BIN/OPTION/STAMOD00.RAW", kPage}, {"BIN/OPTION/MP00.RAW", kPage}, {"BIN/OPTION/SMPMOD00.RAW", kPage},
        {"BIN/OPTION/SCHAR00.RAW", kPage}, {"BIN/OPTION/SCRSE00.RAW", kPage}, {"BIN/OPTION/SCRSE01.RAW", kPage},
        {"BIN/OPTION/OPT00.RAW", kPage}, {"BIN/OPTION/OPT01.RAW", kPage}, {"BIN/OPTION/CTRL00.RAW", kPage},
        {"BIN/OPTION/LOAD00.RAW", kPage}, {"BIN/OPTION/RANK00.RAW", kPage}, {"BIN/OPTION/NET00.RAW", kPage},
        {"BIN/OPTION/NET01.RAW", kPage}, {"BIN/RESULT/RES00.RAW", kPage}, {"BIN/RESULT/EM00.RAW", kPage},
        {"BIN/RESULT/EM01.RAW", kPage}, {"BIN/CREDITS/CREDIT00.RAW", kPage}, {"BIN/CREDITS/VIEWS02.RAW", kPage},
        {"BIN/END/EMERALDS.RAW", kWall}, {"BIN/END/SPEXO.RAW", kWall}, {"BIN/END/THE_END.RAW", kWall},
    };
    // Every row is checked separately and prints its path, so one missing file does not hide the
    // others.
    for (const auto& r : rows)
        EXPECT_EQ(FileSize(dir + "/" + r.path), r.size) << r.path;

    // Every track page the level set-up names (clear and snow forms) is a whole page.
    const char* trackPages[] = {
        "ISLAND/ISLAND00", "ISLAND/ISLAND01", "ISLAND/ISLAND02", "ISLAND/ISLAND03", "ISLAND/ISLAND04",
        "ISLAND/ISLAND05", "ISLAND/SNOW/ISL_S_00", "ISLAND/SNOW/ISL_S_01", "ISLAND/SNOW/ISL_S_02",
        "ISLAND/SNOW/ISL_S_03", "ISLAND/SNOW/ISL_S_04", "CITY/CITY00", "CITY/CITY01", "CITY/CITY02", "CITY/CITY03",
        "CITY/SNOW/CIT_S_00", "CITY/SNOW/CIT_S_01", "CITY/SNOW/CIT_S_02", "CITY/SNOW/CIT_S_03", "RUIN/RUIN00",
        "RUIN/RUIN01", "RUIN/RUIN02", "RUIN/RUIN03", "RUIN/SNOW/RUI_S_00", "RUIN/SNOW/RUI_S_01",
        "RUIN/SNOW/RUI_S_02", "FACTORY/FACT00", "FACTORY/FACT01", "FACTORY/FACT02", "FACTORY/FACT03",
        "FACTORY/SNOW/FAC_S_00", "FACTORY/SNOW/FAC_S_01", "FACTORY/SNOW/FAC_S_02", "EMERALD/CAS00", "EMERALD/CAS01",
    };
    for (const char* p : trackPages)
        EXPECT_EQ(FileSize(dir + "/" + p + ".RAW"), kPage) << p;

    // Nothing else of an odd size.
    for (const std::string& f : ListFiles(dir)) {
        // Only .RAW and .PLY files are size-checked; any other file the generator writes may have
        // any size.
        if (!EndsWith(f, ".RAW") && !EndsWith(f, ".PLY"))
            continue;
        size_t n = FileSize(dir + "/" + f);
        // A picture whose size matches none of the six known sizes fails, with its name and its
        // size printed.
        EXPECT_TRUE(n == kPage || n == kWall || n == kEnv || n == kMap || n == kStrip || n == kPly) << f << " " << n;
    }
}

TEST_F(DatagenRaw, PagesLoadBackWithTheirPictures) {
    // Only the GENERAL group is written, which is enough for the icon sheets, the menu background
    // and the sprite strips.
    ASSERT_EQ(Gen_WriteRawGeneral(dir), 1);
    // The loaders below take paths relative to the working directory, so the test stays inside dir
    // while the ScopedChdir lives.
    ScopedChdir cd(dir);
    // ICON01 goes into page slot 10, and the checks read it back as 16-bit texels from
    // g_tpagePixelBuf.
    ASSERT_EQ(LoadTPageRGB(10, "./GENERAL/ICON01.RAW"), 1);
    ASSERT_EQ(g_tpageWidth[10], 256);
    const uint16_t* p = g_tpagePixelBuf[10];
    // Every large HUD digit cell has lit, non-key texels; the space between is transparent.
    for (int d = 0; d < 10; d++) {
        int lit = 0;
        // Each digit takes rows 136 to 151 and eight columns starting at 8 * d, so digit 3 covers
        // x 24 to 31; more than 10 non-key texels out of those 128 counts as drawn.
        for (int y = 136; y < 152; y++)
            for (int x = 8 * d; x < 8 * d + 8; x++)
                lit += !TpageIsKey(p[y * 256 + x]);
        EXPECT_GT(lit, 10) << "digit " << d;
    }
    // A texel at row 250, column 5, well below the digit band, must be the key colour.
    EXPECT_TRUE(TpageIsKey(p[250 * 256 + 5]));

    ASSERT_EQ(LoadTPageRGB(11, "./GENERAL/ICON00.RAW"), 1);
    p = g_tpagePixelBuf[11];
    // The ten faces are 16 texels apart starting at row 216; the texel at row 224, x = 16c + 8, of
    // each must be drawn.
    for (int c = 0; c < 10; c++)
        EXPECT_FALSE(TpageIsKey(p[(216 + 8) * 256 + 16 * c + 8])) << "face " << c;
    EXPECT_FALSE(TpageIsKey(p[(184 + 13) * 256 + 64 + 28]));   // wrong-way sign

    // The menu background is grey: red = green = blue everywhere.
    bool ok = false;
    // The background is read as raw bytes, three per pixel, so grey means the three bytes of each
    // pixel are equal.
    std::vector<uint8_t> bg = ReadWholeFile("GENERAL/KELVAX.RAW", &ok);
    ASSERT_TRUE(ok);
    for (size_t i = 0; i < bg.size(); i += 3)
        ASSERT_TRUE(bg[i] == bg[i + 1] && bg[i + 1] == bg[i + 2]) << "pixel " << i / 3;

    // The sprite column keeps a dark (transparent) background.
    g_tpageParallax1 = 12;
    g_weatherType = WEATHER_CLEAR;
    LoadPlopSprites();
    // The texel at row 2, x 226 must be exactly TPAGE_KEY_COLOR, with no tolerance.
    EXPECT_EQ(g_tpagePixelBuf[12][2 * 256 + 226], TPAGE_KEY_COLOR);
}

// Every key the options screen names has its own cap on the controls page: inside the page,
// clear of the blank caps, with its name in light texels, and no two caps alike.
TEST_F(DatagenRaw, EachKnownKeyHasItsOwnNamedCap) {
    // Writes the front-end pictures, which include the controls page and the three credit view
    // pages.
    ASSERT_EQ(Gen_WriteRawFrontEnd(dir), 1);
    ScopedChdir cd(dir);
    bool ok = false;
    std::vector<uint8_t> page = ReadWholeFile("BIN/OPTION/CTRL00.RAW", &ok);
    ASSERT_TRUE(ok);
    // The page is 256 x 256 RGB, so the texel at (x, y) starts at byte (y * 256 + x) * 3.
    ASSERT_EQ(page.size(), 256u * 256u * 3u);
    std::vector<std::vector<uint8_t>> seen;
    for (int k = 0; k < KEYCAP_COUNT; k++) {
        KeycapPicture cap;
        // Every index below KEYCAP_COUNT must give 1 and a filled cap; one past the end is checked
        // after the loop.
        ASSERT_EQ(GetKeycapPicture(k, &cap), 1);
        ASSERT_TRUE(cap.u >= 0 && cap.v >= 0 && cap.u + cap.w <= 256 && cap.v + cap.h <= 256) << cap.name;
        // The blank caps take the band from OPTION_KEYCAP_V down OPTION_KEYCAP_H rows, and each
        // named cap must start at or below its end.
        EXPECT_TRUE(cap.v >= OPTION_KEYCAP_V + OPTION_KEYCAP_H) << cap.name;
        // Each cap's key code must be found again by FindKeycapPicture.
        EXPECT_EQ(FindKeycapPicture(cap.code, nullptr), 1) << cap.name;
        std::vector<uint8_t> texels;
        int light = 0;
        for (int y = cap.v; y < cap.v + cap.h; y++)
            for (int x = cap.u; x < cap.u + cap.w; x++) {
                const uint8_t* t = &page[(static_cast<size_t>(y) * 256 + x) * 3];
                texels.insert(texels.end(), t, t + 3);
                // A light texel has all three channels above 220; at least three of them stand for
                // the drawn name.
                light += t[0] > 220 && t[1] > 220 && t[2] > 220;
            }
        EXPECT_GE(light, 3) << cap.name;
        // Each cap is compared with every earlier one, so two keys sharing one picture fail.
        for (const auto& other : seen)
            EXPECT_NE(other, texels) << cap.name;
        seen.push_back(texels);
    }
    // The index KEYCAP_COUNT, one past the last key, is refused with 0.
    EXPECT_EQ(GetKeycapPicture(KEYCAP_COUNT, nullptr), 0);
}

// The credits' ten view cells: the five courses with their roads drawn from above, then the
// racers; no two alike.
TEST_F(DatagenRaw, CreditViewsShowTheCoursesAndTheRacers) {
    ASSERT_EQ(Gen_WriteRawFrontEnd(dir), 1);
    ScopedChdir cd(dir);
    // Ten cells at four per page need three pages, VIEWS00 to VIEWS02, and the last one holds two
    // cells.
    std::vector<uint8_t> pages[3];
    for (int p = 0; p < 3; p++) {
        bool ok = false;
        pages[p] = ReadWholeFile("BIN/CREDITS/VIEWS0" + std::to_string(p) + ".RAW", &ok);
        ASSERT_TRUE(ok);
        ASSERT_EQ(pages[p].size(), 256u * 256u * 3u);
    }
    std::vector<std::vector<uint8_t>> cells;
    for (int cell = 0; cell < 10; cell++) {
        const std::vector<uint8_t>& page = pages[cell / 4];
        // Cells sit in a 2 x 2 grid of 128-texel squares: cell 6 is on page 1, slot 2, so x0 = 0
        // and y0 = 128.
        int x0 = (cell % 4 % 2) * 128, y0 = (cell % 4 / 2) * 128;
        std::vector<uint8_t> texels;
        int road = 0;
        for (int y = y0; y < y0 + 128; y++)
            for (int x = x0; x < x0 + 128; x++) {
                const uint8_t* t = &page[(static_cast<size_t>(y) * 256 + x) * 3];
                texels.insert(texels.end(), t, t + 3);
                // A road texel is exactly (44, 44, 54), with no tolerance.
                road += t[0] == 44 && t[1] == 44 && t[2] == 54;
            }
        // The first five cells are courses and need more than 300 road texels; the racer cells may
        // contain none of that colour.
        if (cell < 5)
            EXPECT_GT(road, 300) << "course " << cell + 1;
        else
            EXPECT_EQ(road, 0) << "cell " << cell;
        for (const auto& other : cells)
            EXPECT_NE(other, texels) << "cell " << cell;
        cells.push_back(texels);
    }
}

TEST_F(DatagenRaw, TileSheetWaterMatchesTheCatalogue) {
    // Writes the track pictures, which include the .PLY tile sheets.
    ASSERT_EQ(Gen_WriteRawTracks(dir), 1);
    ScopedChdir cd(dir);
    const char* sheets[] = {"ISLAND/ISLAND.PLY", "ISLAND/SNOW/ISLAND_S.PLY", "CITY/CITY.PLY", "FACTORY/SNOW/FACTRY_S.PLY"};
    for (const char* s : sheets) {
        bool ok = false;
        std::vector<uint8_t> b = ReadWholeFile(s, &ok);
        ASSERT_TRUE(ok);
        int water = 0;
        for (int t = 0; t < GEN_TILE_COUNT; t++)
            for (int y = 0; y < 32; y++)
                for (int x = 0; x < 32; x++) {
                    // Tile t sits at column t % 10 and row t / 10 of a sheet 320 texels wide, so
                    // tile 15 starts at x 160, y 32.
                    const uint8_t* q = &b[(((t / 10) * 32 + y) * 320 + (t % 10) * 32 + x) * 3];
                    // Water is near pure green, with red and blue at most 7 and green at least
                    // 248, and each texel must agree with Gen_PlyTexelIsWater for its tile and
                    // place.
                    bool isWater = q[0] <= 7 && q[1] >= 248 && q[2] <= 7;
                    ASSERT_EQ(isWater, Gen_PlyTexelIsWater(t, x, y) != 0) << s << " tile " << t << " " << x << "," << y;
                    water += isWater;
                }
        // At least 32 x 32 water texels per sheet, one tile's worth.
        EXPECT_GE(water, 32 * 32);   // at least the all-water tile
    }
    // The loader cuts the sheet into the two tile pages.
    g_tpageUIAlt = 20;
    D3D_LoadPlayfieldTilesRGB("./ISLAND/ISLAND.PLY");
    // The 0xFFDF mask ignores bit 5 of the texel, so the key colour matches whether or not that
    // bit is set.
    EXPECT_EQ(g_tpagePixelBuf[20][5 * 256 + 5] & 0xFFDF, TPAGE_KEY_COLOR);   // tile 0 is water
    EXPECT_NE(g_tpagePixelBuf[20][5 * 256 + 32 * 7 + 5] & 0xFFDF, TPAGE_KEY_COLOR);   // tile 15 is land
}

// The catalogue is asked about single texels; coast tiles 1 and 8 put their land in opposite
// corners.
TEST(DatagenRawCatalogue, CoastTilesSplitByQuadrant) {
    EXPECT_TRUE(Gen_PlyTexelIsWater(GEN_TILE_WATER, 16, 16));
    EXPECT_FALSE(Gen_PlyTexelIsWater(GEN_TILE_LAND, 16, 16));
    EXPECT_FALSE(Gen_PlyTexelIsWater(1, 2, 2));    // north-west land
    EXPECT_TRUE(Gen_PlyTexelIsWater(1, 29, 29));
    EXPECT_FALSE(Gen_PlyTexelIsWater(8, 29, 29));  // south-east land
    EXPECT_TRUE(Gen_PlyTexelIsWater(8, 2, 2));
    // Tiles 119 and 120 at their corner, and x = 32, one past a tile's last column, all report no
    // water.
    EXPECT_FALSE(Gen_PlyTexelIsWater(119, 0, 0));
    EXPECT_FALSE(Gen_PlyTexelIsWater(120, 0, 0));
    EXPECT_FALSE(Gen_PlyTexelIsWater(0, 32, 0));
}
