// The front-end framework: text measuring and drawing, the iris, and the screen skeleton's
// result codes, drawn into an offscreen window and read back.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/kelvax_globals.h"
#include "input/input_words.h"
#include "pixel_support.h"
#include "platform/frame_clock.h"
#include "platform/platform.h"
#include "render/fade_overlay.h"
#include "render/gl/r_gl_backend.h"
#include "render/gl/r_state.h"
#include "render/gl/texture.h"
#include "render/render_scene.h"
#include "test_support.h"
#include "ui/frontend.h"
#include "ui/text_draw.h"

namespace {

// The page slot that SMODE00 is loaded into; the glyph test sets g_uiTexPage one below it and
// reads its texels from this slot.
const int kArtPage = 21;

// Opens one 640 x 480 window for the whole run, because drawing and ReadPixel need it, and loads
// the art page once.
class WindowEnv : public ::testing::Environment {
public:
    void SetUp() override {
        ASSERT_EQ(platform_init(640, 480, 0, "kelvax front-end test"), 0);
        g_screenWidth = 640;
        g_screenHeight = 480;
        InitUVLUT();
        // The change of directory lasts only for SetUp, so that the page's relative path resolves
        // inside the generated tree.
        ScopedChdir cd(GeneratedDataDir());
        ASSERT_EQ(LoadTPageRGB(kArtPage, "./BIN/OPTION/SMODE00.RAW"), 1);
    }
};

// Registering from a static initializer makes gtest run this environment before any test; gtest
// takes ownership of the pointer.
const ::testing::Environment* const s_env = ::testing::AddGlobalTestEnvironment(new WindowEnv);

// Clips to all 640 x 480 pixels with the centre in the middle of the screen, so nothing a test
// draws in 2D is cut off.
void FullViewport() {
    g_clipLeft = 0;
    g_clipTop = 0;
    g_clipRight = 639;
    g_clipBottom = 479;
    g_screenCenterX = 320;
    g_screenCenterY = 240;
    g_projScaleX = g_projScaleXCurrent = 512;
    g_projScaleY = 512;
    g_farClipFloat = 11008.0f;
}

// Paints the whole frame white, so that drawn black pixels and pixels left untouched can be told
// apart.
void WhiteFrame() {
    FullViewport();
    ProcessTpageStates();
    BeginFrame();
    R_ClearScreen();
    R_DrawQuad2DSolid(0, 0, 640, 480, 5000.0f, 0xFFFFFFFFu);
}

bool IsBlack(Rgb c) {
    return c.r < 16 && c.g < 16 && c.b < 16;
}
bool IsWhite(Rgb c) {
    return c.r > 240 && c.g > 240 && c.b > 240;
}

TEST(PixText, WidthsAndGlyphIds) {
    // Each character advances 6 units at scale 1: three characters at scale 2 give 3 x 6 x 2 = 36.
    EXPECT_EQ(PixTextWidth("A B", 2), 36);   // the space counts
    EXPECT_EQ(PixTextWidth("", 3), 0);
    struct Case {
        const char* text;
        std::vector<int32_t> ids;
    } cases[] = {
        {"R-2 D2", {17, 28, 3, 28, -1}},
        {"", {-1}},
        {"az09", {0, 25, 26, 35, -1}},
        {"!!??", {-1}},
    };
    for (const Case& c : cases) {
        int32_t out[GLYPH_STRING_MAX + 1];
        StringToGlyphIds(c.text, out);
        for (size_t i = 0; i < c.ids.size(); i++)
            EXPECT_EQ(out[i], c.ids[i]) << c.text << " id " << i;
    }
    // More than 32 letters are cut at 32.
    int32_t out[GLYPH_STRING_MAX + 1];
    // With 38 letters, the 32nd letter (F, id 5) is the last one kept and the terminator -1 goes
    // right after it.
    StringToGlyphIds("ABCDEFGHIJKLMNOPQRSTUVWXYZABCDEFGHIJKL", out);
    EXPECT_EQ(out[31], 5);
    EXPECT_EQ(out[32], -1);
    // Two texels per glyph width: M is 9 wide, I 3; an empty char-map entry adds nothing.
    int32_t mi[] = {12, 8, GLYPH_CHARMAP_BASE + 33, GLYPH_CHARMAP_BASE + 0, -1};
    EXPECT_EQ(MeasureGlyphString(mi), 2 * 9 + 2 * 3 + 0 + 2 * 6);
}

TEST(PixText, LowerCaseAndDashDrawAsCapitals) {
    WhiteFrame();
    // At scale 4 each font pixel is a 4 x 4 block and glyphs are 24 apart (6 x 4); samples are
    // taken 2 pixels into each block.
    DrawPixText("a-b", 100, 100, 4, 0xFF000000u);
    EndFrame();
    // Every lit pixel of A, dash, B is black; every unlit one stays white.
    const char* glyphs = "A-B";
    int bad = 0;
    for (int g = 0; g < 3; g++)
        for (int row = 0; row < 7; row++)
            for (int col = 0; col < 5; col++) {
                Rgb c = ReadPixel(100 + g * 24 + col * 4 + 2, 100 + row * 4 + 2);
                bool lit = PixFontPixel(glyphs[g], col, row);
                if (lit ? !IsBlack(c) : !IsWhite(c))
                    bad++;
            }
    EXPECT_EQ(bad, 0);
    // The dash lights row 3 of the 5 x 7 font and leaves row 2 dark.
    EXPECT_EQ(PixFontPixel('-', 0, 3), 1);
    EXPECT_EQ(PixFontPixel('-', 0, 2), 0);
}

TEST(GlyphString, DrawsTheStripTexelsAndStopsAtTheEnd) {
    // The strip is read from the page after g_uiTexPage, which is why the texels below come from
    // kArtPage.
    g_uiTexPage = kArtPage - 1;
    int32_t none[] = {-1};
    // The start x comes back unchanged for an empty string, and also when the last argument is 0.
    EXPECT_EQ(DrawGlyphString(40, 50, none, 10), 40);
    int32_t two[] = {12, 0, -1};   // M then A
    EXPECT_EQ(DrawGlyphString(40, 50, two, 0), 40);
    WhiteFrame();
    R_SetFilter(R_FILTER_NEAREST);
    int end = DrawGlyphString(200, 300, two, 10);
    EndFrame();
    // The end is 200 plus 2 x 9 for M plus 2 x 6 for A.
    EXPECT_EQ(end, 200 + 18 + 12);
    // The drawn M shows the page's texels of its cell (2 x 2 screen pixels per texel).
    const uint16_t* px = g_tpagePixelBuf[kArtPage];
    int compared = 0, bad = 0;
    for (int ty = 0; ty < 10; ty++)
        for (int tx = 0; tx < 9; tx++) {
            // M's cell starts at texel (65, 218) and is 9 wide and 10 tall; key texels are skipped
            // because they draw nothing.
            uint16_t p = px[(218 + ty) * 256 + 65 + tx];
            if (TpageIsKey(p))
                continue;
            Rgb c = ReadPixel(200 + 2 * tx + 1, 300 + 2 * ty + 1);
            // Widens the 5-bit fields at bits 11 to 15, 6 to 10 and 0 to 4; each channel may
            // differ by 24, and up to a tenth of the texels may miss.
            Rgb want = {Widen5(p >> 11), Widen5((p >> 6) & 31), Widen5(p & 31)};
            compared++;
            if (std::abs(c.r - want.r) > 24 || std::abs(c.g - want.g) > 24 || std::abs(c.b - want.b) > 24)
                bad++;
        }
    EXPECT_GT(compared, 10);
    EXPECT_LE(bad, compared / 10);
}

TEST(Iris, ClosedCoversTheScreenAndOpenDrawsNothing) {
    struct Case {
        int level;
        bool black;
    } cases[] = {{-256, true}, {0, false}};
    for (const Case& c : cases) {
        WhiteFrame();
        EndFrame();
        g_fadeLevel = c.level;
        RenderFadeOverlay();
        // Samples the centre, the four corners two pixels in, and one point in the lower left.
        const int pts[][2] = {{320, 240}, {2, 2}, {637, 2}, {2, 477}, {637, 477}, {100, 380}};
        for (const auto& p : pts) {
            Rgb px = ReadPixel(p[0], p[1]);
            EXPECT_EQ(IsBlack(px), c.black) << "level " << c.level << " at " << p[0] << "," << p[1];
        }
    }
    // Reopens the iris so that later tests start with no overlay.
    g_fadeLevel = 0;
}

// A skeleton screen for the tests: fades in, takes the script's choice, fades out.
unsigned s_fakeMs = 100000;
int s_sleepStep = 5;
unsigned FakeNow() {
    return s_fakeMs;
}
void FakeSleep(int ms) {
    // Every sleep advances the fake clock by at least s_sleepStep, so a step of 1000 makes each
    // frame last a second and drives the idle timer.
    s_fakeMs += static_cast<unsigned>(ms > s_sleepStep ? ms : s_sleepStep);
}
int s_chooseAt = -1;
int s_chooseResult = 0;
int s_leaveAt = -1;
// Clears input every frame. On frame s_chooseAt it chooses only if ScreenInputAllowed, so a press
// during the fade-in is lost; on frame s_leaveAt it starts a fade-out of 16.
void ScriptInput(int frame) {
    g_inputBits = 0;
    if (frame == s_chooseAt && ScreenInputAllowed())
        ScreenChoose(s_chooseResult);
    if (frame == s_leaveAt)
        StartFadeOut(16);
}

// Runs the skeleton's steps in its order each pass until ScreenBeginPass reports the screen
// finished; the guard returns -1000, so a screen that never ends fails instead of hanging.
int RunTestScreen() {
    ScreenEnter("TestScreen", 32);
    for (int guard = 0; guard < 100000; guard++) {
        if (ScreenBeginPass(0))
            return ScreenResult();
        ScreenReadInput();
        ScreenIdleCheck(MENU_IDLE_SECONDS);
        if (ScreenDrawBegin())
            ScreenDrawEnd(0);
        ScreenEndPass();
    }
    return -1000;
}

TEST(Skeleton, ResultCodes) {
    FullViewport();
    g_frameClockNow = FakeNow;
    g_frameClockSleep = FakeSleep;
    // Installs the scripted input through g_screenInputHook; the hook is removed after the cases
    // so later tests get none.
    g_screenInputHook = ScriptInput;
    struct Case {
        const char* what;
        int chooseAt, result, leaveAt, sleepStep;
        int want;
    } cases[] = {
        {"a choice after the fade-in", 20, 3, -1, 5, 3},
        {"a choice during the fade-in is ignored, the later one counts", 2, 7, -1, 5, SCREEN_RESULT_ATTRACT},
        {"a fade-out without a choice", -1, 0, 15, 5, SCREEN_RESULT_EXIT},
        {"left alone for more than 30 s", -1, 0, -1, 1000, SCREEN_RESULT_ATTRACT},
    };
    for (const Case& c : cases) {
        s_chooseAt = c.chooseAt;
        s_chooseResult = c.result;
        s_leaveAt = c.leaveAt;
        s_sleepStep = c.sleepStep;
        if (c.want == SCREEN_RESULT_ATTRACT && c.sleepStep == 5)
            s_sleepStep = 1000;   // the early press is refused, then the screen idles out
        EXPECT_EQ(RunTestScreen(), c.want) << c.what;
        // However the screen ended, it must leave the fade fully black.
        EXPECT_EQ(g_fadeLevel, FADE_LEVEL_BLACK) << c.what;
    }
    g_screenInputHook = nullptr;
}

TEST(Skeleton, IdleTimeoutAfterMoreThanThirtySeconds) {
    g_frameClockNow = FakeNow;
    g_frameClockSleep = FakeSleep;
    struct Case {
        int seconds;
        bool timesOut;
    } cases[] = {{29, false}, {30, false}, {31, true}, {600, true}};
    for (const Case& c : cases) {
        s_fakeMs = 500000;
        ScreenEnter("IdleTest", 8);
        // After ScreenEnter the fade is forced to rest, so a timeout shows only as the change to
        // FADE_OUT and the attract result.
        g_fadeState = FADE_NONE;
        g_fadeLevel = 0;
        // Jumps the fake clock forward at once, with no frames in between.
        s_fakeMs += static_cast<unsigned>(c.seconds) * 1000;
        ScreenIdleCheck(MENU_IDLE_SECONDS);
        EXPECT_EQ(ScreenResult() == SCREEN_RESULT_ATTRACT, c.timesOut) << c.seconds << " s";
        EXPECT_EQ(g_fadeState == FADE_OUT, c.timesOut) << c.seconds << " s";
    }
    g_fadeState = FADE_NONE;
}

}  // namespace
