// The race HUD drawn into a real (offscreen) window from the generated icon and digit pages,
// read back pixel by pixel and compared with the pages' texels.
#include <gtest/gtest.h>

#include <GL/gl.h>

#include <cmath>
#include <cstring>
#include <string>

#include "persist/ghost.h"
#include "render/hud_full.h"
#include "core/kelvax_globals.h"
#include "core/kelvax_types.h"
#include "platform/platform.h"
#include "core/player_struct.h"
#include "race/race_timing.h"
#include "render/gl/r_gl_backend.h"
#include "persist/save.h"
#include "pixel_support.h"
#include "race_world.h"
#include "test_support.h"
#include "render/gl/texture.h"
#include "render/render_scene.h"
#include "sound/music_sdl.h"
#include "sound/replay_voice.h"
#include "sound/sound.h"
#include "render/sky_render.h"
#include "render/camera.h"
#include "render/render_char_sprites.h"
#include "render/render_track_d3d.h"
#include "level/track_init.h"

namespace {

const int kDigitPage = 30;
const int kIconPage = 31;
const int kRingPage = 32;

const Rgb kBackground = {40, 200, 220};

class WindowEnv : public ::testing::Environment {
public:
    void SetUp() override {
        ASSERT_EQ(platform_init(640, 480, 0, "kelvax hud test"), 0);
        g_screenWidth = 640;
        g_screenHeight = 480;
        std::string dir = GeneratedDataDir();
        ScopedChdir cd(dir);
        ASSERT_EQ(LoadTPageRGB(kDigitPage, "./GENERAL/ICON01.RAW"), 1);
        ASSERT_EQ(LoadTPageRGB(kIconPage, "./GENERAL/ICON00.RAW"), 1);
        ASSERT_EQ(LoadTPageRGB(kRingPage, "./GENERAL/MISC00.RAW"), 1);
    }
};

const ::testing::Environment* const s_env = ::testing::AddGlobalTestEnvironment(new WindowEnv);


bool Near(Rgb a, Rgb b, int tol) {
    return std::abs(a.r - b.r) <= tol && std::abs(a.g - b.g) <= tol && std::abs(a.b - b.b) <= tol;
}

// Viewport globals of one viewport rectangle with its own projection scales.
void SetViewport(int left, int top, int right, int bottom, int scaleX, int scaleY) {
    g_clipLeft = left;
    g_clipTop = top;
    g_clipRight = right;
    g_clipBottom = bottom;
    g_projScaleX = scaleX;
    g_projScaleXCurrent = scaleX;
    g_projScaleY = scaleY;
    g_screenWidthFull = right - left + 1;
    g_screenHeightFull = bottom - top + 1;
}

void ResetRace() {
    FreshRaceWorld();
    g_tpageParallax1 = kDigitPage;
    g_tpageObjects = kIconPage;
    g_tpageCharBase = kRingPage;
    SetViewport(0, 0, 639, 479, 512, 512);
    g_viewportIndex = 0;
    g_minimapToggle = 0;
    g_farClipFloat = 88064.0f;
    std::memset(g_saveBlock, 0, sizeof(g_saveBlock));
    for (int i = 0; i < 5; i++) {
        Player* p = &g_playerBase[i];
        p->charId = static_cast<int16_t>(i);
        p->racePosition = static_cast<int16_t>(i + 1);
    }
}

void FreshFrame() {
    R_ClearAndReset();
    BeginFrame();
    D3DAppClearBackBuffer();
    R_SetDepthTest(0);
    R_SetDepthWrite(0);
    R_DrawQuad2DSolid(0, 0, 640, 480, 0.0f,
                      0xFF000000u | (kBackground.r << 16) | (kBackground.g << 8) | kBackground.b);
    R_SetDepthTest(1);
    R_SetDepthWrite(1);
}

// What the screen shows at layout point (x, y) inside a rectangle drawn at layout (rx, ry)
// of layout size (rw, rh) from texels (u, v, uw, vh); false when the pixel sits too close to
// a texel edge to tell.
bool ExpectedAt(int page, int sx, int sy, float x0, float y0, float w, float h, int u, int v, int uw, int vh,
                bool overBackground, Rgb* out) {
    float fu = u + 0.5f + (sx + 0.5f - x0) / w * (uw - 1);
    float fv = v + 0.5f + (sy + 0.5f - y0) / h * (vh - 1);
    float du = fu - std::floor(fu), dv = fv - std::floor(fv);
    if (du < 0.15f || du > 0.85f || dv < 0.15f || dv > 0.85f)
        return false;
    int tx = static_cast<int>(fu), ty = static_cast<int>(fv);
    uint16_t p = g_tpagePixelBuf[page][ty * 256 + tx];
    if (TpageIsKey(p) && !overBackground)
        return false;   // something else shows through
    if (TpageIsKey(p))
        *out = kBackground;
    else
        *out = {Widen5(p >> 11), Widen5((p >> 6) & 31), Widen5(p & 31)};
    return true;
}

// Compares a grid of pixels of a HUD rectangle (layout units of the current viewport) with
// the page's texels; returns how many pixels were compared.
int ExpectRect(int page, int rx, int ry, int rw, int rh, int u, int v, int uw, int vh, const char* what,
               bool overBackground = true) {
    const float s = 0.00195312f;
    float x0 = rx * g_projScaleXCurrent * s + g_clipLeft;
    float y0 = ry * g_projScaleY * s + g_clipTop;
    float w = rw * g_projScaleXCurrent * s, h = rh * g_projScaleY * s;
    int compared = 0, bad = 0;
    for (int sy = static_cast<int>(y0) + 1; sy < static_cast<int>(y0 + h) - 1; sy++) {
        for (int sx = static_cast<int>(x0) + 1; sx < static_cast<int>(x0 + w) - 1; sx++) {
            Rgb want;
            if (!ExpectedAt(page, sx, sy, x0, y0, w, h, u, v, uw, vh, overBackground, &want))
                continue;
            compared++;
            Rgb got = ReadPixel(sx, sy);
            if (!Near(got, want, 10) && bad++ < 3)
                ADD_FAILURE() << what << ": pixel (" << sx << ", " << sy << ") is " << got.r << "," << got.g << ","
                              << got.b << ", texel wants " << want.r << "," << want.g << "," << want.b;
        }
    }
    EXPECT_GT(compared, 0) << what;
    return compared;
}

// True when every pixel of the screen rectangle shows the background.
bool Untouched(int x0, int y0, int w, int h) {
    for (int y = y0; y < y0 + h; y += 2)
        for (int x = x0; x < x0 + w; x += 2)
            if (!Near(ReadPixel(x, y), kBackground, 4))
                return false;
    return true;
}

void ExpectBigDigits(int x, int y, const int digits[6], const char* what) {
    static const int dx[6] = {0, 16, 38, 54, 76, 92};
    for (int k = 0; k < 6; k++)
        ExpectRect(kDigitPage, x + dx[k], y, 16, 32, digits[k] * 8, 136, 8, 16, what);
    ExpectRect(kDigitPage, x + 32, y, 6, 32, 80, 136, 3, 16, what);
}

void ExpectLapDigits(int x, int y, int base, const int digits[6], const char* what) {
    static const int dx[6] = {0, 12, 28, 40, 56, 68};
    for (int k = 0; k < 6; k++)
        ExpectRect(kDigitPage, x + dx[k], y, 12, 16, base + digits[k] * 6, 128, 6, 8, what);
}

class Hud : public ::testing::Test {
protected:
    void SetUp() override {
        ResetRace();
        FreshFrame();
    }
};

}  // namespace

TEST_F(Hud, TotalAndLapTimesShowTheirDigits) {
    Player* p = &g_playerBase[0];
    // 45270 frames = 12:34.50 in all; the first lap carries the flag of the second colour.
    p->lap1Time = 0x1000000 + 3723;
    p->lap2Time = 45270 - 3723;
    p->lap3Time = 0;
    DrawTimerAndStatus(0);
    const int total[6] = {1, 2, 3, 4, 5, 0};
    ExpectBigDigits(512, 16, total, "total time");
    const int lap1[6] = {0, 1, 0, 2, 0, 5};
    ExpectLapDigits(544, 52, 64, lap1, "first lap, second colour");
    const int lap2[6] = {1, 1, 3, 2, 4, 5};   // 41547 frames = 11:32.45
    ExpectLapDigits(544, 70, 0, lap2, "second lap");
}

TEST_F(Hud, TimesBeyondTheDigitsStopAtTheLargestShown) {
    struct Case {
        int value;
        int digits[6];
    } cases[] = {
        {0x7FFFFFFF, {9, 9, 5, 9, 9, 8}},
        {-5, {0, 0, 0, 0, 0, 0}},
        {359999, {9, 9, 5, 9, 9, 8}},
        {360000 * 40, {9, 9, 5, 9, 9, 8}},
    };
    for (const Case& c : cases) {
        FreshFrame();
        DrawTimer(100, 200, HUD_DEPTH, c.value, 1);
        ExpectBigDigits(100, 200, c.digits, "timer");
    }
    // Three full lap words: each masked to 24 bits, the sum clamped to 99:59.99.
    FreshFrame();
    Player* p = &g_playerBase[0];
    p->lap1Time = p->lap2Time = p->lap3Time = -1;
    DrawTimerAndStatus(0);
    const int most[6] = {9, 9, 5, 9, 9, 8};
    ExpectBigDigits(512, 16, most, "total of full lap words");
    ExpectLapDigits(544, 52, 64, most, "full lap word");
}

TEST_F(Hud, LapColumnOnlyOnWideViewports) {
    // A 320 x 240 rectangle keeps the column at half size; one pixel narrower loses it.
    struct Case {
        int right;
        bool column;
    } cases[] = {{479, true}, {478, false}};
    for (const Case& c : cases) {
        ResetRace();
        FreshFrame();
        g_playerBase[0].lap1Time = 600;
        SetViewport(160, 120, c.right, 359, 256, 256);
        DrawTimerAndStatus(0);
        const int lap[6] = {0, 0, 1, 0, 0, 0};
        if (c.column)
            ExpectLapDigits(544, 52, 0, lap, "half-size lap column");
        else
            EXPECT_TRUE(Untouched(160 + 272, 120 + 26, 40, 8)) << "no lap column below 320 wide";
        ExpectBigDigits(512, 16, lap, "half-size total time");
    }
}

TEST_F(Hud, QuarterViewportShowsHalfSizeHud) {
    g_numHumans = 4;
    g_numPlayers = 5;
    SetViewport(320, 240, 639, 479, 256, 256);
    Player* p = &g_playerBase[3];
    p->lap1Time = 3723;
    p->ringCount = 47;
    DrawTimerAndStatus(3);
    const int total[6] = {0, 1, 0, 2, 0, 5};
    ExpectBigDigits(512, 16, total, "quarter total time");
    // Ring digits 0, 4, 7 at layout (56, 16) and on, 16 x 32, in the quarter.
    ExpectRect(kDigitPage, 72, 16, 16, 32, 4 * 8, 136, 8, 16, "ring tens");
    ExpectRect(kDigitPage, 88, 16, 16, 32, 7 * 8, 136, 8, 16, "ring units");
    EXPECT_TRUE(Untouched(0, 0, 300, 230)) << "nothing outside the quarter";
}

TEST_F(Hud, PositionLadderFollowsTheOrder) {
    // Places by racer: 3, 1, 5, 2, and a place out of range that falls back to index + 1.
    const int place[5] = {3, 1, 5, 2, 77};
    for (int i = 0; i < 5; i++) {
        g_playerBase[i].racePosition = static_cast<int16_t>(place[i]);
        g_playerBase[i].charId = static_cast<int16_t>(i * 2);
    }
    DrawTimerAndStatus(0);
    // This viewport's racer: the large face in row 3 with its number.
    ExpectRect(kIconPage, 24, 2 * 44 + 128, 48, 48, 0, 232, 24, 24, "own face");
    ExpectRect(kIconPage, 74, 2 * 44 + 160, 32, 16, 12 * 16, 224, 16, 8, "own number");
    struct Row {
        int racer, e;
    } rows[] = {{1, 1}, {2, 5}, {3, 2}, {4, 5}};
    for (const Row& r : rows) {
        int y = (r.e - 1) * 44;
        ExpectRect(kIconPage, 66, y + 152, 32, 16, (r.e + 9) * 16, 224, 16, 8, "place number");
        if (r.racer != 4)   // racers 2 and 4 share row 5; racer 4 is drawn last
            continue;
        ExpectRect(kIconPage, 32, y + 136, 32, 32, r.racer * 2 * 16, 216, 16, 16, "small face");
    }
    ExpectRect(kIconPage, 32, 136, 32, 32, 2 * 16, 216, 16, 16, "leader's face");
}

TEST_F(Hud, WrongWaySignOnlyWhenGoingBackwards) {
    Player* p = &g_playerBase[0];
    struct Case {
        const char* what;
        uint32_t progress, high;
        int timerBefore;
        bool sign;
        int timerAfter;
        uint32_t highAfter;
    } cases[] = {
        {"forwards", 0x3000000, 0x3000000, 0, false, 0, 0x3000000},
        {"slightly back", 0x3000000, 0x3000000 + 0xE00000, 0, false, 0, 0x3000000 + 0xE00000},
        {"turned back", 0x3000000, 0x3000000 + 0xE00100, 0, true, 31, 0x3000000 + 0xE00001},
        {"still back, timer high", 0x3000000, 0x3000000 + 0xE00100, 20, true, 19, 0x3000000 + 0xE00001},
        {"lap line jump", 0x100, 0x3000000, 0, false, 0, 0x100},
    };
    for (const Case& c : cases) {
        ResetRace();
        FreshFrame();
        p->trackProgress = static_cast<int32_t>(c.progress);
        p->progressHighWater = static_cast<int32_t>(c.high);
        p->wrongWayTimer = static_cast<int16_t>(c.timerBefore);
        DrawTimerAndStatus(0);
        EXPECT_EQ(p->wrongWayTimer, c.timerAfter) << c.what;
        EXPECT_EQ(static_cast<uint32_t>(p->progressHighWater), c.highAfter) << c.what;
        if (c.sign)
            ExpectRect(kIconPage, 264, 16, 112, 52, 64, 184, 56, 26, c.what);
        else
            EXPECT_TRUE(Untouched(264, 16, 112, 52)) << c.what;
    }
    // Time attack never shows it.
    ResetRace();
    FreshFrame();
    g_raceType = RACE_TIMEATTACK;
    p->trackProgress = 0x3000000;
    p->progressHighWater = 0x3000000 + 0xE00100;
    DrawTimerAndStatus(0);
    EXPECT_EQ(p->wrongWayTimer, 0);
    EXPECT_TRUE(Untouched(264, 16, 112, 52));
}

TEST_F(Hud, StartGraphicsGrowWithTheCountdown) {
    g_introCountdown = 45;   // first picture, d = 14
    DrawTimerAndStatus(0);
    int hw = 14 * 64 / 24 + 64, hh = 14 * 34 / 24 + 34;
    ExpectRect(kIconPage, 320 - hw, 120 - hh, 2 * hw, 2 * hh, 0, 108, 64, 34, "first start picture");
    ResetRace();
    FreshFrame();
    g_introTimer = 58;   // last picture, d = 2
    DrawTimerAndStatus(0);
    hw = 2 * 64 / 24 + 64;
    hh = 2 * 34 / 24 + 34;
    ExpectRect(kIconPage, 320 - hw, 120 - hh, 2 * hw, 2 * hh, 0, 176, 64, 34, "go picture");
}

TEST_F(Hud, HostileValuesDrawNothingWrong) {
    // Characters and places outside the tables, ring counts beyond three digits, a track id
    // outside the map table: nothing is read outside a table (the sanitizers watch), and the
    // rectangles that would need them are left out.
    const int charIds[] = {-1, 10, 32767, -32768};
    for (int c : charIds) {
        ResetRace();
        FreshFrame();
        for (int i = 0; i < 5; i++) {
            g_playerBase[i].charId = static_cast<int16_t>(c);
            g_playerBase[i].racePosition = static_cast<int16_t>(i == 0 ? -3 : 300);
        }
        g_playerBase[0].ringCount = -5;
        g_trackId = 99;
        g_minimapToggle = 1;
        g_ringAnimFrame = 1000;
        g_p1CollectionCount = -7;
        DrawTimerAndStatus(0);
        EXPECT_TRUE(Untouched(24, 128, 48, 48)) << "no face for character " << c;
        const int zeros[3] = {0, 0, 0};
        for (int k = 0; k < 3; k++)
            ExpectRect(kDigitPage, 56 + 16 * k, 16, 16, 32, zeros[k] * 8, 136, 8, 16, "negative rings as 000");
    }
    // Post-race badge for a place out of range: nothing at the badge.
    ResetRace();
    FreshFrame();
    g_postRaceCameraMode = 1;
    g_playerBase[0].racePosition = 9;
    DrawTimerAndStatus(0);
    EXPECT_TRUE(Untouched(256, 96, 128, 96));
    // Out-of-range viewport racer and pages draw nothing at all.
    ResetRace();
    FreshFrame();
    DrawTimerAndStatus(-1);
    DrawTimerAndStatus(5);
    DrawTexturedQuad(0, 0, HUD_DEPTH, 100, 100, -1, 0, 0, 16, 16, 0xFFFFFFFFu);
    DrawTexturedQuad(0, 0, HUD_DEPTH, 100, 100, TPAGE_COUNT, 0, 0, 16, 16, 0xFFFFFFFFu);
    DrawTexturedQuad(0, 0, HUD_DEPTH, 100, 100, 45, 0, 0, 16, 16, 0xFFFFFFFFu);   // page not ready
    EXPECT_TRUE(Untouched(0, 0, 640, 480));
    // Ring counts above 999 show 999.
    ResetRace();
    FreshFrame();
    g_playerBase[0].ringCount = 5000;
    DrawTimerAndStatus(0);
    for (int k = 0; k < 3; k++)
        ExpectRect(kDigitPage, 56 + 16 * k, 16, 16, 32, 9 * 8, 136, 8, 16, "rings beyond three digits");
}

TEST_F(Hud, MinimapPlacesEachRacer) {
    g_minimapToggle = 1;
    Player* p = &g_playerBase[0];
    p->charId = 7;
    // Map centre of the ordinary tracks: world (-11575, 10475) is the map's top-left corner.
    p->posX = (-11575 + 116 * 50) * 4096;
    p->posZ = (10475 - 116 * 40) * 4096;
    for (int i = 1; i < 5; i++)
        g_playerBase[i].posX = -11575 * 4096;   // left edge, out of the way
    DrawTimerAndStatus(0);
    // Character 7's face, 16 x 16 texels at (16 * (7 mod 5 + 8), 16 * (7 / 5 + 5)), half size 10.
    ExpectRect(kDigitPage, 432 + 50 - 10, 304 + 40 - 10, 20, 20, 160, 96, 16, 16, "own racer on the map",
               false);
    // Switched off: no map.
    ResetRace();
    FreshFrame();
    DrawTimerAndStatus(0);
    EXPECT_TRUE(Untouched(432, 304, 192, 160));
}
