// Texture page store without a window: RAW loaders, conversions, recolourings, group releases.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/kelvax_globals.h"
#include "render/gl/r_state.h"
#include "test_support.h"
#include "render/gl/texture.h"
#include "render/gl/r_gl_backend.h"

namespace {

// Builds a tightly packed RGB image of `pixels` pixels, three bytes each, all set to one colour,
// in the same layout as the RAW files the loaders read.
std::vector<uint8_t> Solid(size_t pixels, uint8_t r, uint8_t g, uint8_t b) {
    std::vector<uint8_t> v(pixels * 3);
    for (size_t i = 0; i < pixels; i++) {
        v[i * 3] = r;
        v[i * 3 + 1] = g;
        v[i * 3 + 2] = b;
    }
    return v;
}

// Each test runs in its own temporary directory so relative names such as ./GENERAL/... resolve
// there, and it starts from a page store with no page holding pixels.
class TextureTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir = MakeTempDir("texture");
        cd = new ScopedChdir(dir);
        // Writing a placeholder file creates the GENERAL directory, which the missing-file test
        // then opens as if it were a picture.
        Write("GENERAL/.keep", {});
        // Every page free and empty.
        for (int i = 0; i < TPAGE_COUNT; i++)
            if (g_tpageStateArray[i] == TPAGE_FREE && g_tpagePixelBuf[i])
                g_tpageStateArray[i] = TPAGE_RELEASE;
        // Every page not already free is marked for release before the reset, so pixels left by an
        // earlier test cannot leak into the next; later tests assert pages start empty and
        // TPAGE_FREE.
        for (int i = 0; i < TPAGE_COUNT; i++)
            if (g_tpageStateArray[i] != TPAGE_FREE)
                g_tpageStateArray[i] = TPAGE_RELEASE;
        R_ClearAndReset();
    }
    void TearDown() override {
        delete cd;
        RemoveTree(dir);
    }
    // Creates the parent directories through the shell before writing. An ASSERT failure here only
    // returns from this helper, though gtest still records the test as failed.
    void Write(const std::string& rel, const std::vector<uint8_t>& bytes) {
        std::string path = dir + "/" + rel;
        std::string parent = path.substr(0, path.rfind('/'));
        ASSERT_EQ(system(("mkdir -p '" + parent + "'").c_str()), 0);
        ASSERT_TRUE(WriteWholeFile(path, bytes.data(), bytes.size()));
    }
    std::string dir;
    ScopedChdir* cd = nullptr;
};

}  // namespace

// Side is 128 only when the byte count is within two bytes of 128*128*3 = 49152, since those extra
// bytes cannot finish a pixel. 49151 is one short and 49155 completes an extra pixel, so both give
// 256, as do 196608 (256*256*3), larger files and an empty file.
TEST_F(TextureTest, WholePageSizeRule) {
    struct { size_t bytes; int side; } rows[] = {
        {49151, 256}, {49152, 128}, {49153, 128}, {49154, 128}, {49155, 256}, {196608, 256}, {300000, 256}, {0, 256},
    };
    for (const auto& r : rows) {
        Write("P.RAW", std::vector<uint8_t>(r.bytes, 0x80));
        ASSERT_EQ(LoadTPageRGB(3, "./P.RAW"), 1) << r.bytes;
        EXPECT_EQ(g_tpageWidth[3], r.side) << r.bytes;
        EXPECT_EQ(g_tpageHeight[3], r.side) << r.bytes;
        EXPECT_EQ(g_tpageStateArray[3], TPAGE_READY);
        EXPECT_TRUE(GL_TpageIsDirty(3));
        // An empty file leaves the page zero-filled, so even its last pixel reads 0.
        uint16_t want = r.bytes ? TpageRGB5(0x80, 0x80, 0x80) : 0;
        EXPECT_EQ(g_tpagePixelBuf[3][r.side * r.side - 1], want) << r.bytes;
    }
}

// Pixels after the last whole pixel in the file take that pixel's colour. Index 65535 is the last
// of a 256 x 256 page, so a 100-pixel file still fills the whole page.
TEST_F(TextureTest, ShortFileRepeatsTheLastColour) {
    std::vector<uint8_t> raw = Solid(100, 10, 20, 30);
    raw[99 * 3] = 255;   // last whole pixel
    raw.push_back(7);    // a stray byte of an unfinished pixel is not a colour
    Write("S.RAW", raw);
    ASSERT_EQ(LoadTPageRGB(4, "./S.RAW"), 1);
    EXPECT_EQ(g_tpagePixelBuf[4][0], TpageRGB5(10, 20, 30));
    EXPECT_EQ(g_tpagePixelBuf[4][99], TpageRGB5(255, 20, 30));
    EXPECT_EQ(g_tpagePixelBuf[4][100], TpageRGB5(255, 20, 30));
    EXPECT_EQ(g_tpagePixelBuf[4][65535], TpageRGB5(255, 20, 30));
}

// A failed load must leave an already loaded page as it was. Stderr is captured so the exact
// failure lines can be matched.
TEST_F(TextureTest, MissingFileLogsAndChangesNothing) {
    Write("A.RAW", Solid(65536, 200, 100, 50));
    ASSERT_EQ(LoadTPageRGB(5, "./A.RAW"), 1);
    R_ClearTextureDirty(5);
    testing::internal::CaptureStderr();
    EXPECT_EQ(LoadTPageRGB(5, "./GENERAL/NOPE.RAW"), 0);
    EXPECT_EQ(LoadTPageRGB(5, "./GENERAL"), 0);   // a directory is not a picture
    LoadTextureSubRect("./GENERAL/NOPE2.RAW", 5, 8, 8, 0, 0);
    std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("  Failed to open: ./GENERAL/NOPE.RAW\n"), std::string::npos) << log;
    EXPECT_NE(log.find("  Failed to open: ./GENERAL/NOPE2.RAW\n"), std::string::npos) << log;
    EXPECT_EQ(g_tpagePixelBuf[5][1234], TpageRGB5(200, 100, 50));
    EXPECT_EQ(g_tpageStateArray[5], TPAGE_READY);
    // Null names and pages outside the store do nothing.
    EXPECT_EQ(LoadTPageRGB(5, nullptr), 0);
    // Index 52 is rejected while 51 is loaded in the group-release test, and -1 is rejected too,
    // so pages run from 0 to 51.
    EXPECT_EQ(LoadTPageRGB(52, "./A.RAW"), 0);
    EXPECT_EQ(LoadTPageRGB(-1, "./A.RAW"), 0);
    LoadTextureSubRect("./A.RAW", 99, 8, 8, 0, 0);
}

// The override depends only on the path. Names with ICON, PLAYER, MISC, TITLES or NET get 1;
// ISLAND and KELVAX get 0. The path may or may not start with "./".
TEST_F(TextureTest, FilterOverrideFollowsTheFileName) {
    struct { const char* name; int override; } rows[] = {
        {"./GENERAL/ICON00.RAW", 1}, {"./GENERAL/PLAYER01.RAW", 1}, {"./GENERAL/MISC00.RAW", 1},
        {"./BIN/TITLES/TITLES00.RAW", 1}, {"BIN/OPTION/NET01.RAW", 1}, {"./ISLAND/ISLAND00.RAW", 0},
        {"./GENERAL/KELVAX.RAW", 0},
    };
    for (const auto& r : rows) {
        Write(r.name, Solid(16, 1, 2, 3));
        ASSERT_EQ(LoadTPageRGB(6, r.name), 1);
        EXPECT_EQ(R_GetTpageFilter(6), r.override) << r.name;
    }
}

// A pixel is the key when its 5-bit fields are red 0, green 31, blue 0. For example (0,248,7)
// shifts to (0,31,0) and is keyed, while (0,247,0) gives green 30 and (8,255,0) gives red 1, so
// neither is keyed.
TEST_F(TextureTest, ColourKeyAndUploadFormats) {
    struct { int r, g, b, keyed; } rows[] = {
        {0, 255, 0, 1}, {0, 248, 7, 1}, {8, 255, 0, 0}, {0, 247, 0, 0}, {0, 255, 8, 0}, {255, 255, 255, 0},
    };
    for (const auto& r : rows) {
        uint16_t p = TpageRGB5(r.r, r.g, r.b);
        EXPECT_EQ(TpageIsKey(p), r.keyed != 0) << r.r << "," << r.g << "," << r.b;
        // With the alpha flag set the texel becomes 5-5-5-1: red at bit 11, green at bit 6, blue
        // at bit 1, and bit 0 is cleared only for the key.
        uint16_t a = GL_ConvertTexel(p, 1, 0);
        EXPECT_EQ(a & 1, r.keyed ? 0 : 1);
        EXPECT_EQ(a >> 11, r.r >> 3);
        EXPECT_EQ((a >> 6) & 31, r.g >> 3);
        EXPECT_EQ((a >> 1) & 31, r.b >> 3);
    }
    // Opaque upload: 5-bit green widened, or the true 6-bit green of flagged pages.
    EXPECT_EQ(GL_ConvertTexel(TpageRGB5(0, 255, 0), 0, 0), 0x07E0);
    // Green 128 is 16 in 5 bits. It is widened to 6 bits as 16<<1|1 = 33, then placed at bit 5 of
    // the 5-6-5 word.
    EXPECT_EQ(GL_ConvertTexel(TpageRGB5(0, 128, 0), 0, 0), (16 << 1 | 1) << 5);
    // When the third argument is set the stored pixel is already 5-6-5 and comes back unchanged.
    EXPECT_EQ(GL_ConvertTexel(TpageRGB565(0, 132, 0), 0, 1), TpageRGB565(0, 132, 0));
}

// The image is 8 x 3 at (252,254), so only columns 252-255 fit on the page. Each row still
// consumes all 8 file pixels, which keeps the next row aligned in the file.
TEST_F(TextureTest, SubRectClipsButConsumesWholeRows) {
    ASSERT_FALSE(GL_TpageHasPixels(7));
    // 8 x 3 image at x 252: only columns 252-255 land, rows keep their alignment.
    std::vector<uint8_t> raw;
    for (int y = 0; y < 3; y++)
        for (int x = 0; x < 8; x++) {
            raw.push_back(static_cast<uint8_t>(x * 8));
            raw.push_back(static_cast<uint8_t>(y * 8));
            raw.push_back(64);
        }
    // That leaves 23 pixels, so the third row, which would land at y 256, is incomplete anyway.
    raw.resize(raw.size() - 3);   // the last pixel is missing: the last row is not stored
    Write("R.RAW", raw);
    LoadTextureSubRect("./R.RAW", 7, 8, 3, 252, 254);
    ASSERT_TRUE(GL_TpageHasPixels(7));
    EXPECT_TRUE(GL_TpageIsDirty(7));
    const uint16_t* p = g_tpagePixelBuf[7];
    EXPECT_EQ(p[254 * 256 + 252], TpageRGB5(0, 0, 64));
    // Page column 255 is image column 3, whose red is 3*8 = 24.
    EXPECT_EQ(p[254 * 256 + 255], TpageRGB5(24, 0, 64));
    EXPECT_EQ(p[255 * 256 + 253], TpageRGB5(8, 8, 64));
    EXPECT_EQ(p[253 * 256 + 252], 0);
    EXPECT_EQ(g_tpageStateArray[7], TPAGE_FREE);   // state and size are the caller's
}

// The 32 x 224 sprite image goes into columns 224-255, rows 0-223, of the page named by
// g_tpageParallax1. A grey of 23 becomes the key colour, while red 24 survives.
TEST_F(TextureTest, PlopSpritesColumnAndDarkKey) {
    g_tpageParallax1 = 9;
    std::vector<uint8_t> raw = Solid(32 * 224, 200, 150, 100);
    raw[0] = raw[1] = raw[2] = 23;            // (224, 0): dark -> key
    raw[3] = 24, raw[4] = 0, raw[5] = 0;      // (225, 0): kept
    Write("GENERAL/PLOP2.RAW", raw);
    Write("GENERAL/FLAKE2.RAW", Solid(32 * 224, 255, 255, 255));
    g_weatherType = WEATHER_CLEAR;
    LoadPlopSprites();
    const uint16_t* p = g_tpagePixelBuf[9];
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p[224], TPAGE_KEY_COLOR);
    EXPECT_EQ(p[225], TpageRGB5(24, 0, 0));
    EXPECT_EQ(p[223 * 256 + 255], TpageRGB5(200, 150, 100));
    // Column 223 is just left of the sprite strip and row 224 is just below it; both stay 0.
    EXPECT_EQ(p[223 * 256 + 223], 0);
    EXPECT_EQ(p[224 * 256 + 240], 0);
    g_weatherType = WEATHER_SNOW;
    // Snow loads the flake image into the same buffer, so the pointer taken earlier still sees the
    // new pixels.
    LoadPlopSprites();
    EXPECT_EQ(p[224], TpageRGB5(255, 255, 255));
    g_weatherType = WEATHER_CLEAR;
}

// The 320 x 384 sheet holds 10 x 12 = 120 tiles. The first 64 go to page g_tpageUIAlt and the rest
// to the next page, 8 tiles per row of a 256-wide page.
TEST_F(TextureTest, PlayfieldTileSheetCutPositions) {
    // Each tile t painted with red = t * 2, green = 4, blue = 8; its corner pixel carries
    // the tile's column in blue so the orientation shows.
    std::vector<uint8_t> raw(320 * 384 * 3);
    for (int y = 0; y < 384; y++)
        for (int x = 0; x < 320; x++) {
            int t = (y / 32) * 10 + x / 32;
            uint8_t* q = &raw[(y * 320 + x) * 3];
            q[0] = static_cast<uint8_t>(t * 2);
            q[1] = 4;
            q[2] = static_cast<uint8_t>((x % 32 == 31 && y % 32 == 0) ? 248 : 8);
        }
    Write("T.PLY", raw);
    g_tpageUIAlt = 14;
    testing::internal::CaptureStderr();
    D3D_LoadPlayfieldTilesRGB("./T.PLY");
    std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("D3D_LoadPlayfieldTilesRGB: tpage1=14 tpage2=15\n"), std::string::npos);
    for (int t : {0, 7, 8, 9, 10, 63, 64, 71, 72, 119}) {
        // Tile 72, for example, goes to page 15 as local tile 8, at px 0, py 32. Each tile's
        // top-right pixel (blue 248) shows the tile is not mirrored.
        int page = t < 64 ? 14 : 15, local = t < 64 ? t : t - 64;
        int px = (local % 8) * 32, py = (local / 8) * 32;
        const uint16_t* p = g_tpagePixelBuf[page];
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p[(py + 5) * 256 + px + 5], TpageRGB565(t * 2, 4, 8)) << "tile " << t;
        EXPECT_EQ(p[py * 256 + px + 31], TpageRGB565(t * 2, 4, 248)) << "tile " << t;
    }
    // The second page's last tile row stays empty.
    EXPECT_EQ(g_tpagePixelBuf[15][230 * 256 + 10], 0);
    EXPECT_EQ(g_tpageStateArray[14], TPAGE_READY);
    EXPECT_EQ(g_tpageStateArray[15], TPAGE_READY);

    // A missing sheet says so in one line; the claimed pages become ready at the next state pass.
    g_tpageUIAlt = 30;
    testing::internal::CaptureStderr();
    D3D_LoadPlayfieldTilesRGB("./NONE.PLY");
    log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("data file ./NONE.PLY: missing"), std::string::npos) << log;
    EXPECT_EQ(g_tpageStateArray[30], TPAGE_CLAIMED);
    // The last page index leaves the second page outside the store.
    g_tpageUIAlt = 51;
    // With the first page at 51 the second page would be 52, outside the store. The first page is
    // still filled, with tile 0's colour (0,4,8).
    D3D_LoadPlayfieldTilesRGB("./T.PLY");
    EXPECT_EQ(g_tpagePixelBuf[51][5 * 256 + 5], TpageRGB565(0, 4, 8));
}

// The 640 x 480 picture is cut into six pages starting at g_uiTexPage: columns 256, 256 and 128
// wide, rows 256 and 224 high, each placed at the top-left of its page.
TEST_F(TextureTest, WallpaperRectangles) {
    // Colour = (x / 4, y / 2, 100) except one key-green pixel.
    std::vector<uint8_t> raw(640 * 480 * 3);
    for (int y = 0; y < 480; y++)
        for (int x = 0; x < 640; x++) {
            uint8_t* q = &raw[(y * 640 + x) * 3];
            q[0] = static_cast<uint8_t>(x / 4);
            q[1] = static_cast<uint8_t>(y / 2);
            q[2] = 100;
        }
    uint8_t* g = &raw[(10 * 640 + 10) * 3];
    g[0] = 3, g[1] = 250, g[2] = 2;
    Write("W.RAW", raw);
    g_uiTexPage = 20;
    SetTitleTextureFile("./W.RAW");
    LoadTitleTextureD3D();
    struct { int page, sx, sy, w, h; } rects[] = {
        {20, 0, 0, 256, 256}, {21, 256, 0, 256, 256}, {22, 512, 0, 128, 256},
        {23, 0, 256, 256, 224}, {24, 256, 256, 256, 224}, {25, 512, 256, 128, 224},
    };
    for (const auto& r : rects) {
        const uint16_t* p = g_tpagePixelBuf[r.page];
        ASSERT_NE(p, nullptr);
        EXPECT_TRUE(TpageNoColorKey(r.page));
        EXPECT_TRUE(TpageGreen6(r.page));
        EXPECT_EQ(g_tpageStateArray[r.page], TPAGE_READY);
        int cx = r.w - 1, cy = r.h - 1;
        // For page 25 (sx 512, sy 256), the corner (127,223) maps to source (639,479), giving
        // colour (159,239,100).
        EXPECT_EQ(p[cy * 256 + cx], TpageRGB565((r.sx + cx) / 4, (r.sy + cy) / 2, 100)) << r.page;
        EXPECT_EQ(p[0], TpageRGB565(r.sx / 4, r.sy / 2, 100)) << r.page;
        if (r.w < 256) {
            // The column just past a narrow rectangle stays 0.
            EXPECT_EQ(p[5 * 256 + r.w], 0) << r.page;
        }
    }
    // Even on a page with no colour key, the key-green source pixel (3,250,2) is expected back
    // with blue 10, not 2.
    EXPECT_EQ(g_tpagePixelBuf[20][10 * 256 + 10], TpageRGB565(3, 250, 10));
    // No file name: six black pages.
    SetTitleTextureFile(nullptr);
    LoadTitleTextureD3D();
    EXPECT_EQ(g_tpagePixelBuf[21][0], 0);
}

// Pixel k has blue k. The tint builds a pending RGBA image in which each channel is target*k/255,
// rounded. For k = 128 that gives green (12800+127)/255 = 50.
TEST_F(TextureTest, TintRampAndColorize) {
    std::vector<uint8_t> raw(65536 * 3, 0);
    for (int i = 0; i < 256; i++)
        raw[i * 3 + 2] = static_cast<uint8_t>(i);   // pixel i has blue i
    raw[0] = 200;                                    // red and green are ignored
    Write("GENERAL/KELVAX.RAW", raw);
    g_uiTexPage = 17;
    ASSERT_EQ(LoadTPageRGB(17, "./GENERAL/KELVAX.RAW"), 1);
    uint16_t before = g_tpagePixelBuf[17][255];
    TintBackgroundTPage(255, 100, 0);
    int w = 0, h = 0;
    const unsigned char* img = TpagePendingRGBA(17, &w, &h);
    ASSERT_NE(img, nullptr);
    EXPECT_EQ(w, 256);
    EXPECT_EQ(h, 256);
    for (int k = 0; k < 256; k++) {
        EXPECT_EQ(img[k * 4], k) << k;
        EXPECT_EQ(img[k * 4 + 1], (k * 100 + 127) / 255) << k;
        EXPECT_EQ(img[k * 4 + 2], 0) << k;
        EXPECT_EQ(img[k * 4 + 3], 255);
    }
    EXPECT_EQ(g_tpagePixelBuf[17][255], before);   // the 16-bit pixels stay as loaded
    // Pure green output would be the key: lowered to 247.
    TintBackgroundTPage(0, 255, 0);
    img = TpagePendingRGBA(17, nullptr, nullptr);
    EXPECT_EQ(img[255 * 4 + 1], 247);
    EXPECT_EQ(img[200 * 4 + 1], 200);

    // Colorize reads each 16-bit pixel's 5-bit blue as a step in a 32-entry ramp from black to the
    // target. Pixel 128 has blue 128>>3 = 16, so it gets red 16 and green 8 in the fields at bits
    // 11 and 6.
    ColorizeTpageHiColor(255, 128, 0);
    const uint16_t* p = g_tpagePixelBuf[17];
    EXPECT_EQ(p[0], 0);                              // blue 0 -> black
    EXPECT_EQ(p[255], (31 << 11) | (16 << 6));       // blue 31 -> the target
    EXPECT_EQ(p[128], (16 << 11) | (8 << 6));       // blue 16 -> entry 16 of the ramp
}

// The page is allocated and claimed by hand, with no file involved.
TEST_F(TextureTest, BrightnessHackSkipsTheKey) {
    uint16_t* p = TpageAllocPixels(8, 256, 256, 1);
    ASSERT_NE(p, nullptr);
    ClaimTpage(8, 256, 256, TPAGE_READY);
    p[0] = TPAGE_KEY_COLOR;
    p[1] = TpageRGB5(100, 200, 16);
    p[2] = TpageRGB5(100, 200, 16);   // outside the rectangle
    HackTPageBrightness(8, 0, 0, 1, 2);
    EXPECT_EQ(p[0], TPAGE_KEY_COLOR);
    // Each 5-bit field is widened to 8 bits as (v<<3)|(v>>2): 12 becomes 99, 25 becomes 206 and 2
    // becomes 16. Each is then scaled by 6/4 to 148, 309 and 24, and 309 is clamped to 255.
    int r8 = (12 << 3) | (12 >> 2), g8 = (25 << 3) | (25 >> 2), b8 = (2 << 3) | (2 >> 2);
    int r = r8 * 6 >> 2, g = g8 * 6 >> 2, b = b8 * 6 >> 2;
    EXPECT_EQ(p[1], TpageRGB5(r > 255 ? 255 : r, g > 255 ? 255 : g, b > 255 ? 255 : b));
    EXPECT_EQ(p[2], TpageRGB5(100, 200, 16));
    EXPECT_TRUE(GL_TpageIsDirty(8));
    // Neither call may write outside a page. Page 77 is not in the store and is ignored.
    HackTPageBrightness(8, 250, 250, 100, 100);   // clipped to the page
    HackTPageBrightness(77, 0, 0, 10, 10);
}

// Pages 2, 20 and 48-51 are filled and page 3 is left claimed. The group calls below then show
// which pages each one keeps.
TEST_F(TextureTest, GroupReleasesKeepTheNetworkPages) {
    for (int i : {2, 20, 48, 49, 50, 51}) {
        Write("X.RAW", Solid(16, 9, 9, 9));
        ASSERT_EQ(LoadTPageRGB(i, "./X.RAW"), 1);
    }
    ClaimTpage(3, 256, 256, TPAGE_CLAIMED);
    g_uiTexPage = 17;
    // With the menu pages from 17 up, page 2 is kept, claimed page 3 becomes ready, pages 20 and
    // 48 are emptied, and pages 49-51 keep their pixels.
    SetupMenuTexturesD3D();
    EXPECT_TRUE(GL_TpageHasPixels(2));          // below the menu pages
    EXPECT_EQ(g_tpageStateArray[3], TPAGE_READY);
    EXPECT_FALSE(GL_TpageHasPixels(20));
    EXPECT_EQ(g_tpageStateArray[20], TPAGE_FREE);
    EXPECT_FALSE(GL_TpageHasPixels(48));
    for (int i : {49, 50, 51})
        EXPECT_TRUE(GL_TpageHasPixels(i)) << i;

    R_SetTpageFilter(2, R_FILTER_LINEAR);
    // This release also empties page 2, resets its filter to 0 and marks it dirty, but keeps pages
    // 49-51 ready.
    SetupD3DTexturesBegin();
    EXPECT_FALSE(GL_TpageHasPixels(2));
    EXPECT_EQ(R_GetTpageFilter(2), 0);
    EXPECT_TRUE(GL_TpageIsDirty(2));
    for (int i : {49, 50, 51}) {
        EXPECT_TRUE(GL_TpageHasPixels(i)) << i;
        EXPECT_EQ(g_tpageStateArray[i], TPAGE_READY);
        R_ClearTextureDirty(i);
    }
    // After their dirty marks are cleared, finalising marks pages 49-51 dirty again.
    FinalizeMenuTexturesD3D();
    for (int i : {49, 50, 51})
        EXPECT_TRUE(GL_TpageIsDirty(i));
}

TEST_F(TextureTest, PendingImageForAnInvalidPageIsFreed) {
    // Under AddressSanitizer a leak or double free here would show; the call must not crash.
    R_SetPendingRGBA(60, static_cast<unsigned char*>(malloc(16)), 2, 2);
    R_SetTpageRGBA8(-3, nullptr);
    unsigned char* a = static_cast<unsigned char*>(malloc(16));
    R_SetTpageRGBA8(10, a);
    // Passing the same pointer a second time keeps it rather than freeing it, so `a` stays owned
    // by the store.
    R_SetTpageRGBA8(10, a);   // same pointer: kept
    R_SetTpageRGBA8(10, nullptr);
}
