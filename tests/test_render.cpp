// Render backend and texture upload drawn into a real (offscreen) window and read back.
#include <gtest/gtest.h>

#include <GL/gl.h>
#include <SDL.h>
#include <sys/stat.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/kelvax_globals.h"
#include "platform/platform.h"
#include "render/gl/r_gl_backend.h"
#include "render/gl/screenshot.h"
#include "pixel_support.h"
#include "test_support.h"
#include "render/gl/texture.h"

namespace {

class WindowEnv : public ::testing::Environment {
public:
    void SetUp() override {
        ASSERT_EQ(platform_init(640, 480, 0, "kelvax render test"), 0);
        g_screenWidth = 640;
        g_screenHeight = 480;
    }
};

const ::testing::Environment* const s_env = ::testing::AddGlobalTestEnvironment(new WindowEnv);


// Compares each channel separately within tol and tags any failure with what; a tol of 0 demands
// an exact match, which the colour-key and untextured checks rely on.
void ExpectNear(Rgb got, Rgb want, int tol, const char* what) {
    EXPECT_NEAR(got.r, want.r, tol) << what;
    EXPECT_NEAR(got.g, want.g, tol) << what;
    EXPECT_NEAR(got.b, want.b, tol) << what;
}

// A 256 x 256 page filled by a function of (x, y), ready and dirty.
template <typename F>
void MakePage(int tpage, F pixel) {
    // ASSERT_NE inside a void helper only returns from MakePage, so a failed allocation leaves the
    // calling test running with a failure recorded. The tests read 31 << 11 back as red and 31 as
    // blue, with green starting at bit 6.
    uint16_t* pix = TpageAllocPixels(tpage, 256, 256, 1);
    ASSERT_NE(pix, nullptr);
    for (int y = 0; y < 256; y++)
        for (int x = 0; x < 256; x++)
            pix[y * 256 + x] = pixel(x, y);
    // Pages are reused across tests (page 5 by two of them), so the colour key is cleared and the
    // page marked dirty; without the dirty mark the next bind could keep the texels of an earlier
    // test.
    ClaimTpage(tpage, 256, 256, TPAGE_READY);
    R_ClearNoColorKey(tpage);
    R_MarkTextureDirty(tpage);
}

// The background colour is packed as 0xAARRGGBB, so {0, 0, 255} becomes 0xFF0000FF. A black
// background skips the quad and relies on the clear alone.
void FreshFrame(Rgb bg = {0, 0, 0}) {
    R_ClearAndReset();   // clears colour and depth, as every frame of the game does
    BeginFrame();
    D3DAppClearBackBuffer();
    if (bg.r || bg.g || bg.b) {
        // Depth testing is off only around the background quad and is switched back on, so each
        // test's own draws start with depth testing enabled.
        R_SetDepthTest(0);
        R_DrawQuad2DSolid(0, 0, 640, 480, 0.0f, 0xFF000000u | (bg.r << 16) | (bg.g << 8) | bg.b);
        R_SetDepthTest(1);
    }
}

// Draws a screen-space quad at depth 0 whose texture coordinates run up to (u1, v1); the defaults
// map the whole 256 x 256 page.
void Quad(float x0, float y0, float x1, float y1, uint32_t color, float u1 = 1.0f, float v1 = 1.0f) {
    R_DrawQuad2D(x0, y0, x1, y1, 0.0f, 0.0f, u1, v1, 0.0f, color);
}

}  // namespace

// The expected rows are the largest 4:3 rectangle centred in the window: 1920 x 1080 gives 1080 *
// 4 / 3 = 1440 wide and (1920 - 1440) / 2 = 240 on each side; 800 x 800 gives 600 tall with 100
// above and below; 1280 x 1024 gives 960 tall with 32 bars. A 0 x 0 window is expected to give 1 x
// 0 at the origin.
TEST(RenderFrame, LetterboxTable) {
    struct { int w, h, vw, vh, x, y; } rows[] = {
        {1920, 1080, 1440, 1080, 240, 0}, {800, 800, 800, 600, 0, 100}, {640, 480, 640, 480, 0, 0},
        {1280, 1024, 1280, 960, 0, 32},   {0, 0, 1, 0, 0, 0},
    };
    for (const auto& r : rows) {
        int vw, vh, x, y;
        R_ComputeLetterbox(r.w, r.h, &vw, &vh, &x, &y);
        EXPECT_EQ(vw, r.vw) << r.w << "x" << r.h;
        EXPECT_EQ(vh, r.vh) << r.w << "x" << r.h;
        EXPECT_EQ(x, r.x) << r.w << "x" << r.h;
        EXPECT_EQ(y, r.y) << r.w << "x" << r.h;
    }
}

// Resizes the real window and checks that BeginFrame picks up the new drawable size, both in the
// backing globals and in the GL viewport.
TEST(RenderFrame, LetterboxOfResizedWindow) {
    struct { int w, h, vw, vh, x, y; } rows[] = {
        {1920, 1080, 1440, 1080, 240, 0},
        {800, 800, 800, 600, 0, 100},
    };
    for (const auto& r : rows) {
        SDL_SetWindowSize(g_sdlWindow, r.w, r.h);
        // Pumping events lets SDL process the resize before the drawable size is queried.
        SDL_PumpEvents();
        int dw = 0, dh = 0;
        platform_get_drawable_size(&dw, &dh);
        // ASSERT stops this test if the platform did not take the new size, since the letterbox
        // checks below would then compare against the wrong window.
        ASSERT_EQ(dw, r.w);
        ASSERT_EQ(dh, r.h);
        BeginFrame();
        EXPECT_EQ(g_glBackingWidth, r.vw);
        EXPECT_EQ(g_glBackingHeight, r.vh);
        EXPECT_EQ(g_glViewportOffsetX, r.x);
        EXPECT_EQ(g_glViewportOffsetY, r.y);
        // The GL viewport origin is bottom-left, so vp[1] is the height of the lower bar, e.g. 100
        // for 800 x 800.
        GLint vp[4];
        glGetIntegerv(GL_VIEWPORT, vp);
        EXPECT_EQ(vp[0], r.x);
        EXPECT_EQ(vp[1], r.y);
        EXPECT_EQ(vp[2], r.vw);
        EXPECT_EQ(vp[3], r.vh);

        // The clear covers the 4:3 picture only; a full-screen quad stays inside it.
        glDisable(GL_SCISSOR_TEST);
        glClearColor(0.0f, 0.0f, 1.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        // The whole surface is first filled blue with scissoring off; the backend clear and the
        // full-screen red quad must then touch only the 4:3 rectangle, leaving the bars blue.
        D3DAppClearBackBuffer();
        R_SetDepthTest(0);
        R_DrawQuad2DSolid(0, 0, 640, 480, 0.0f, 0xFFFF0000u);
        // Probe points inside 640 x 480: the offscreen surface may keep its first size.
        unsigned char p[4];
        // Draws are batched (the batch test sees one draw for 100 quads), so they are flushed
        // before GL is read directly.
        R_FlushDraws();
        // r.y + 200 lies inside the picture in both rows; for 800 x 800 that is y = 300 within
        // rows 100 to 699.
        glReadPixels(400, r.y + 200, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
        EXPECT_EQ(p[0], 255) << "picture";
        EXPECT_EQ(p[2], 0) << "picture";
        // A window with side bars is probed halfway across the left bar (x = 120 for 1920 x 1080);
        // one with top and bottom bars is probed halfway up the lower bar (y = 50).
        if (r.x > 0)
            glReadPixels(r.x / 2, 240, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
        else
            glReadPixels(400, r.y / 2, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
        EXPECT_EQ(p[0], 0) << "bar outside the picture";
        EXPECT_EQ(p[2], 255) << "bar outside the picture";
    }
    // Restoring 640 x 480 keeps the later readbacks and the 640 x 480 screenshot size check valid.
    SDL_SetWindowSize(g_sdlWindow, 640, 480);
    SDL_PumpEvents();
}

// Add-signed is checked as texel + vertex - 127.5, clamped to 0..255: a grey 0x80 vertex adds 0.5,
// black subtracts 127.5 and white adds 127.5.
TEST(RenderTexEnv, AddSignedAroundNeutral) {
    const int tr = 8, tg = 16, tb = 24;
    MakePage(3, [&](int, int) { return static_cast<uint16_t>((tr << 11) | (tg << 6) | tb); });
    struct { uint32_t vc; double delta; } rows[] = {{0xFF808080u, 128.0 - 127.5}, {0xFF000000u, -127.5},
                                                   {0xFFFFFFFFu, 127.5}};
    for (const auto& r : rows) {
        FreshFrame();
        R_SetTexture(3);
        R_SetTexEnv(R_TEXENV_ADD_SIGNED);
        Quad(100, 100, 200, 200, r.vc);
        // Clamps to 0..255 and rounds half up; the tolerance of 2 absorbs rounding done by the GL
        // implementation.
        auto expect = [&](int c) {
            double v = Widen5(c) + r.delta;
            return static_cast<int>(v < 0 ? 0 : v > 255 ? 255 : v + 0.5);
        };
        ExpectNear(ReadPixel(150, 150), {expect(tr), expect(tg), expect(tb)}, 2, "add-signed");
    }
    // Modulate with white shows the texture as it is.
    FreshFrame();
    R_SetTexture(3);
    Quad(100, 100, 200, 200, 0xFFFFFFFFu);
    ExpectNear(ReadPixel(150, 150), {Widen5(tr), Widen5(tg), Widen5(tb)}, 1, "modulate");
}

TEST(RenderTexture, ColourKeyAndUntexturedPages) {
    // Left half key colour, right half a solid red-ish colour.
    MakePage(5, [](int x, int) { return static_cast<uint16_t>(x < 128 ? TPAGE_KEY_COLOR : (20 << 11) | (3 << 6) | 2); });
    FreshFrame({0, 0, 255});
    R_SetTexture(5);
    Quad(0, 0, 256, 256, 0xFFFFFFFFu);
    // The background shows through key texels exactly, so key texels must be fully transparent
    // rather than blended.
    ExpectNear(ReadPixel(64, 100), {0, 0, 255}, 0, "key texel is transparent");
    ExpectNear(ReadPixel(192, 100), {Widen5(20), Widen5(3), Widen5(2)}, 1, "other texels are opaque");

    // Without the colour key the same texel is opaque pure green.
    R_SetNoColorKey(5);
    FreshFrame({0, 0, 255});
    R_SetTexture(5);
    Quad(0, 0, 256, 256, 0xFFFFFFFFu);
    ExpectNear(ReadPixel(64, 100), {0, 255, 0}, 0, "no colour key");
    R_ClearNoColorKey(5);

    // A page without pixels and -1 both draw the vertex colour.
    ASSERT_FALSE(GL_TpageHasPixels(40));
    for (int page : {-1, 40}) {
        FreshFrame();
        R_SetTexture(page);
        Quad(0, 0, 256, 256, 0xFF204060u);
        ExpectNear(ReadPixel(100, 100), {0x20, 0x40, 0x60}, 0, "untextured");
    }
}

// Selecting page 60 leaves page 6 bound for drawing, yet the recorded current state reports 60, so
// state tracking and the GL binding disagree here by design of the check.
TEST(RenderTexture, OutOfRangePageKeepsTheBoundTexture) {
    MakePage(6, [](int, int) { return static_cast<uint16_t>(31 << 11); });
    FreshFrame();
    R_SetTexture(6);
    Quad(0, 0, 100, 100, 0xFFFFFFFFu);
    R_SetTexture(60);
    Quad(200, 200, 300, 300, 0xFFFFFFFFu);
    ExpectNear(ReadPixel(250, 250), {255, 0, 0}, 0, "page 60 draws with page 6");
    EXPECT_EQ(R_GetCurrentState().textureId, 60);
}

TEST(RenderTexture, ReleasedPageDrawsUntextured) {
    MakePage(7, [](int, int) { return static_cast<uint16_t>(31 << 11); });
    FreshFrame();
    R_SetTexture(7);
    Quad(0, 0, 100, 100, 0xFF00FF00u);
    // Modulating a red texture with a green vertex zeroes every channel, hence black.
    ExpectNear(ReadPixel(50, 50), {0, 0, 0}, 0, "red x green");   // modulate: red texture, green vertex
    // Marking the page released and then resetting is expected to drop its pixels, after which the
    // same page draws the vertex colour alone.
    g_tpageStateArray[7] = TPAGE_RELEASE;
    R_ClearAndReset();
    EXPECT_FALSE(GL_TpageHasPixels(7));
    R_SetTexture(7);
    Quad(0, 0, 100, 100, 0xFF00FF00u);
    ExpectNear(ReadPixel(50, 50), {0, 255, 0}, 0, "released page");
}

// The first quad sends all state once; the blend, depth-write and scissor changes after it stay
// pending. Fans of two and zero vertices must draw nothing, cause no flush and apply none of those
// changes, so the current-state bytes, flush count and GL scissor flag are unchanged.
TEST(RenderDraw, TwoVertexFanDrawsNothingAndSendsNoState) {
    FreshFrame();
    R_SetTexture(-1);
    Quad(0, 0, 10, 10, 0xFFFFFFFFu);   // everything sent once
    R_SetBlendMode(R_BLEND_ADDITIVE);
    R_SetDepthWrite(0);
    R_SetScissor(1, 2, 3, 4);
    R_StateSnapshot before = R_GetCurrentState();
    R_StateStats s0, s1;
    R_GetStateStats(&s0);
    // The last two fields are u and v, as the perspective test below uses them.
    RenderVertex v[2] = {{100, 100, 0, 1, 0xFFFFFFFFu, 0, 0, 0}, {200, 200, 0, 1, 0xFFFFFFFFu, 0, 0, 0}};
    R_DrawTriFan(v, 2);
    R_DrawTriFan(v, 0);
    R_GetStateStats(&s1);
    R_StateSnapshot after = R_GetCurrentState();
    EXPECT_EQ(memcmp(&before, &after, sizeof(before)), 0);
    EXPECT_EQ(s0.flushes, s1.flushes);
    EXPECT_EQ(glIsEnabled(GL_SCISSOR_TEST), GL_FALSE);
    ExpectNear(ReadPixel(150, 150), {0, 0, 0}, 0, "nothing drawn");
}

TEST(RenderDraw, PositionsIndependentOfRhw) {
    // Screen positions must not depend on rhw, including zero and negative values that would break
    // a division by rhw.
    for (float rhw : {0.0f, -1.0f, 0.01f, 2.0f}) {
        FreshFrame();
        R_SetTexture(-1);
        RenderVertex q[4] = {
            {100, 100, 0.5f, rhw, 0xFFFF8000u, 0, 0, 0}, {200, 100, 0.5f, rhw, 0xFFFF8000u, 0, 0, 0},
            {200, 150, 0.5f, rhw, 0xFFFF8000u, 0, 0, 0}, {100, 150, 0.5f, rhw, 0xFFFF8000u, 0, 0, 0},
        };
        R_DrawQuad(q);
        // One pixel inside each corner and one outside each edge; row 150 is the exclusive bottom
        // edge, so (150, 152) must stay black.
        ExpectNear(ReadPixel(101, 101), {255, 128, 0}, 1, "inside near the corner");
        ExpectNear(ReadPixel(198, 148), {255, 128, 0}, 1, "inside near the far corner");
        ExpectNear(ReadPixel(99, 120), {0, 0, 0}, 0, "left of the quad");
        ExpectNear(ReadPixel(150, 152), {0, 0, 0}, 0, "below the quad");
    }
}

TEST(RenderDraw, PerspectiveCorrectTexturing) {
    // Left half of the page black, right half white: with the near edge four times closer the
    // texture's middle appears well right of the screen's middle.
    MakePage(8, [](int x, int) { return static_cast<uint16_t>(x < 128 ? 0x0001 : 0xFFFF & ~0x0020); });
    FreshFrame();
    R_SetTexture(8);
    // The near edge has rhw 1/10 and the far edge 1/40, so the near edge is four times closer.
    float nearRhw = 1.0f / 10.0f, farRhw = 1.0f / 40.0f;
    RenderVertex q[4] = {
        {0, 100, 0.1f, nearRhw, 0xFFFFFFFFu, 0, 0, 0},    {400, 100, 0.4f, farRhw, 0xFFFFFFFFu, 0, 1, 0},
        {400, 200, 0.4f, farRhw, 0xFFFFFFFFu, 0, 1, 1}, {0, 200, 0.1f, nearRhw, 0xFFFFFFFFu, 0, 0, 1},
    };
    R_DrawQuad(q);
    // u = 0.5 where (x/400)·(1/40) / ((1 - x/400)·(1/10) + (x/400)·(1/40)) = 0.5, i.e. x = 320.
    EXPECT_LT(ReadPixel(300, 150).r, 64);
    EXPECT_GT(ReadPixel(340, 150).r, 192);
}

// Five pushes leave a depth of four, and the pops yield 13, 12, 11, 10: the fifth push (14) is
// dropped rather than evicting the oldest record. A pop on an empty stack leaves the desired
// texture at 10.
TEST(RenderState, StackKeepsFourRecords) {
    BeginFrame();
    for (int i = 0; i < 5; i++) {
        R_SetTexture(10 + i);
        R_PushState();
    }
    EXPECT_EQ(R_GetStackDepth(), 4);
    R_SetTexture(99);
    int expected[] = {13, 12, 11, 10, 10};
    for (int want : expected) {
        R_PopState();
        EXPECT_EQ(R_GetDesiredState().textureId, want);
    }
    EXPECT_EQ(R_GetStackDepth(), 0);
    // A new frame empties the stack and resets the desired and current texture ids to the values
    // pinned below.
    BeginFrame();
    EXPECT_EQ(R_GetDesiredState().textureId, -1);
    EXPECT_EQ(R_GetCurrentState().textureId, -99);
}

TEST(RenderDraw, SolidQuadKeepsTheSelectedTexture) {
    MakePage(9, [](int, int) { return static_cast<uint16_t>(31); });
    FreshFrame();
    R_SetTexture(9);
    // The solid quad draws untextured but must not change the selected texture, so the next
    // textured draw needs no new R_SetTexture.
    R_DrawQuad2DSolid(10, 10, 50, 50, 0.0f, 0xFF00FF00u);
    EXPECT_EQ(R_GetDesiredState().textureId, 9);
    ExpectNear(ReadPixel(30, 30), {0, 255, 0}, 0, "solid quad is untextured");
    Quad(100, 100, 150, 150, 0xFFFFFFFFu);
    ExpectNear(ReadPixel(120, 120), {0, 0, 255}, 0, "next draw uses the page again");
}

TEST(RenderTexture, FilterOverrideByFileNameAndCache) {
    std::string dir = MakeTempDir("render_filter");
    ScopedChdir cd(dir);
    // 196608 bytes is 256 * 256 * 3, one RGB byte triple per texel of a full page.
    std::vector<uint8_t> raw(196608, 0x40);
    ASSERT_TRUE(WriteWholeFile(dir + "/ICON00.RAW", raw.data(), raw.size()));
    ASSERT_TRUE(WriteWholeFile(dir + "/ISLAND01.RAW", raw.data(), raw.size()));
    ASSERT_EQ(LoadTPageRGB(11, "./ICON00.RAW"), 1);
    ASSERT_EQ(LoadTPageRGB(12, "./ISLAND01.RAW"), 1);
    // Linear is requested for both pages, but the page loaded from the ICON file is expected to
    // stay nearest while the ISLAND one follows the request.
    struct { int page; GLint want; } rows[] = {{11, GL_NEAREST}, {12, GL_LINEAR}};
    for (const auto& r : rows) {
        FreshFrame();
        R_SetFilter(R_FILTER_LINEAR);
        R_SetTexture(r.page);
        Quad(0, 0, 10, 10, 0xFFFFFFFFu);
        GLint mag = 0, min = 0;
        glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, &mag);
        glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &min);
        EXPECT_EQ(mag, r.want) << "page " << r.page;
        EXPECT_EQ(min, r.want) << "page " << r.page;
    }
    // Marking the page dirty uploads it again with nearest; the next draw sets linear back.
    R_MarkTextureDirty(12);
    // Page 12 and the linear request are still current from the last loop pass.
    Quad(0, 0, 10, 10, 0xFFFFFFFFu);
    GLint mag = 0;
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, &mag);
    EXPECT_EQ(mag, GL_LINEAR);
    RemoveTree(dir);
}

TEST(RenderTexture, TintShowsOnceThenThePixels) {
    std::string dir = MakeTempDir("render_tint");
    ScopedChdir cd(dir);
    // Grey background: blue byte 200 everywhere, red and green say nothing.
    std::vector<uint8_t> raw(196608);
    // Each texel is three bytes, and the third byte is the one read back as blue.
    for (size_t i = 0; i < raw.size(); i += 3) {
        raw[i] = 0;
        raw[i + 1] = 0;
        raw[i + 2] = 200;
    }
    ASSERT_EQ(mkdir((dir + "/GENERAL").c_str(), 0755), 0);
    ASSERT_TRUE(WriteWholeFile(dir + "/GENERAL/KELVAX.RAW", raw.data(), raw.size()));
    // The tint is expected on page 20, the page this global names.
    g_uiTexPage = 20;
    ASSERT_EQ(LoadTPageRGB(20, "./GENERAL/KELVAX.RAW"), 1);
    TintBackgroundTPage(255, 0, 0);
    // (200 * 255 + 127) / 255 = 51127 / 255 = 200: a red tint of 255 keeps the intensity 200 and
    // moves it into the red channel.
    int rr = (200 * 255 + 127) / 255;
    FreshFrame();
    R_SetTexture(20);
    Quad(0, 0, 100, 100, 0xFFFFFFFFu);
    ExpectNear(ReadPixel(50, 50), {rr, 0, 0}, 1, "tinted");
    R_MarkTextureDirty(20);
    Quad(0, 0, 100, 100, 0xFFFFFFFFu);
    // The re-upload from the page's pixels removes the tint: 200 >> 3 = 25 is the stored 5-bit
    // blue.
    ExpectNear(ReadPixel(50, 50), {0, 0, Widen5(200 >> 3)}, 1, "pixels again");
    RemoveTree(dir);
}

TEST(RenderTexture, SubRectUploadAndFreezeKeepTheBinding) {
    MakePage(13, [](int, int) { return static_cast<uint16_t>(31 << 11); });
    MakePage(14, [](int, int) { return static_cast<uint16_t>(31); });
    FreshFrame();
    R_SetTexture(13);
    Quad(0, 0, 100, 100, 0xFFFFFFFFu);
    R_FreezeTexture(14);   // uploads page 14 now
    // Freezing uploads at once and clears the dirty mark.
    EXPECT_FALSE(GL_TpageIsDirty(14));
    // Page 13 must still be the one drawn, so freezing another page restores the previous binding.
    Quad(0, 0, 100, 100, 0xFFFFFFFFu);
    ExpectNear(ReadPixel(50, 50), {255, 0, 0}, 0, "still page 13");
    // Change a corner of page 14 and send only that rectangle.
    for (int y = 0; y < 16; y++)
        for (int x = 0; x < 16; x++)
            g_tpagePixelBuf[14][y * 256 + x] = static_cast<uint16_t>(30 << 6);
    // Only the 16 x 16 corner is sent; the quad below maps texels one to one, so pixel (8, 8)
    // shows texel (8, 8).
    R_UploadTextureSubRect(14, 0, 0, 16, 16);
    R_SetTexture(14);
    Quad(0, 0, 256, 256, 0xFFFFFFFFu);
    ExpectNear(ReadPixel(8, 8), {0, Widen5(30), 0}, 0, "new corner");
    ExpectNear(ReadPixel(100, 100), {0, 0, 255}, 0, "rest unchanged");
}

TEST(Screenshot, NumberedFilesInTheScreenshotFolder) {
    std::string dir = MakeTempDir("render_shot");
    ScopedChdir cd(dir);
    FreshFrame({255, 0, 0});
    Screenshot_Request();
    // Capture starts before the first flip so the log lines naming both written files are caught.
    testing::internal::CaptureStderr();
    // The shot requested before this flip is written by the flip itself.
    FlipD3D();
    FreshFrame({0, 255, 0});
    Screenshot_Request();
    FlipD3D();
    FlipD3D();   // no request: nothing written
    std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("SHOT0001.PNG"), std::string::npos) << log;
    EXPECT_NE(log.find("SHOT0002.PNG"), std::string::npos) << log;
    std::vector<std::string> files = ListFiles(dir);
    // Exactly two files, numbered from 0001 in the SCREENSHOTS folder, prove the third flip wrote
    // nothing.
    ASSERT_EQ(files.size(), 2u);
    EXPECT_EQ(files[0], "SCREENSHOTS/SHOT0001.PNG");
    EXPECT_EQ(files[1], "SCREENSHOTS/SHOT0002.PNG");
    bool ok = false;
    std::vector<uint8_t> png = ReadWholeFile(dir + "/SCREENSHOTS/SHOT0001.PNG", &ok);
    ASSERT_TRUE(ok);
    ASSERT_GT(png.size(), 24u);
    EXPECT_EQ(memcmp(png.data(), "\x89PNG\r\n\x1a\n", 8), 0);
    // After the 8-byte PNG signature come the IHDR length and type, so bytes 16 to 23 hold the
    // big-endian width and height.
    uint32_t w = (png[16] << 24) | (png[17] << 16) | (png[18] << 8) | png[19];
    uint32_t h = (png[20] << 24) | (png[21] << 16) | (png[22] << 8) | png[23];
    EXPECT_EQ(w, 640u);
    EXPECT_EQ(h, 480u);
    // The F12 key-down of the event pump asks for a shot.
    SDL_Event ev;
    memset(&ev, 0, sizeof(ev));
    ev.type = SDL_KEYDOWN;
    ev.key.keysym.scancode = SDL_SCANCODE_F12;
    // An F12 key-down passed through the event handler requests a shot; numbering continues at
    // 0003 because two files exist.
    HandleSDLEvent(&ev);
    FlipD3D();
    EXPECT_TRUE(FileExists(dir + "/SCREENSHOTS/SHOT0003.PNG"));
    RemoveTree(dir);
}

// Fans under one state are drawn in one call; each state change, the texels of a page updated
// between two fans and a fan longer than a whole batch all keep the pixels of one draw per fan.
TEST(RenderBatch, FansKeepTheirStateAndPixels) {
    MakePage(5, [](int, int) { return static_cast<uint16_t>(31 << 11); });   // red
    FreshFrame();
    R_SetDepthTest(0);
    // Resetting the counters keeps earlier frames out of the fan and draw counts checked below.
    R_ResetStateStats();
    R_SetTexture(-1);
    // A hundred adjacent one-pixel quads under a single state must go out as one draw.
    for (int i = 0; i < 100; i++)
        Quad(static_cast<float>(i), 0, static_cast<float>(i + 1), 10, 0xFF00FF00u);
    R_FlushDraws();
    R_StateStats st;
    R_GetStateStats(&st);
    EXPECT_EQ(st.fans, 100u);
    EXPECT_EQ(st.draws, 1u) << "one state, one draw";
    ExpectNear(ReadPixel(50, 5), {0, 255, 0}, 0, "batched quads");

    // Textured, then the same page turned blue before the next fan: the first keeps red.
    R_SetTexture(5);
    Quad(200, 0, 210, 10, 0xFFFFFFFFu);
    // The page turns blue after a red textured fan is queued; the first quad must still read red,
    // so the queued fan has to reach the screen with the old texels.
    uint16_t* pix = g_tpagePixelBuf[5];
    for (int i = 0; i < 65536; i++)
        pix[i] = 31;
    R_MarkTextureDirty(5);
    Quad(220, 0, 230, 10, 0xFFFFFFFFu);
    // Additive over the first green quads: the blend changes between fans.
    R_SetTexture(-1);
    R_SetBlendMode(R_BLEND_ADDITIVE);
    // Additive red over the green quads is expected to give yellow.
    Quad(0, 0, 10, 10, 0xFFFF0000u);
    R_SetBlendMode(R_BLEND_ALPHA);
    ExpectNear(ReadPixel(205, 5), {255, 0, 0}, 0, "page before the update");
    ExpectNear(ReadPixel(225, 5), {0, 0, 255}, 0, "page after the update");
    ExpectNear(ReadPixel(5, 5), {255, 255, 0}, 0, "additive after the batch");

    // A fan of 9000 vertices around a circle covers its inside like a short one.
    std::vector<RenderVertex> fan(9000);
    fan[0] = {400, 300, 0, 1, 0xFF00FFFFu, 0, 0, 0};
    for (size_t i = 1; i < fan.size(); i++) {
        // Rim vertices 1 to 8999 use i - 1 from 0 to 8998 over 8998 steps, so the last equals the
        // first and closes the circle.
        double a = 2 * 3.14159265358979 * static_cast<double>(i - 1) / static_cast<double>(fan.size() - 2);
        fan[i] = {static_cast<float>(400 + 60 * cos(a)), static_cast<float>(300 + 60 * sin(a)), 0, 1, 0xFF00FFFFu,
                  0, 0, 0};
    }
    R_DrawTriFan(fan.data(), static_cast<int>(fan.size()));
    for (int k = 0; k < 8; k++) {
        // Eight probes about 45 degrees apart, offset 0.1 radians, at radius 50 inside the
        // radius-60 fan.
        double a = k * 0.785 + 0.1;
        ExpectNear(ReadPixel(static_cast<int>(400 + 50 * cos(a)), static_cast<int>(300 + 50 * sin(a))), {0, 255, 255},
                   0, "long fan");
    }
    R_SetDepthTest(1);
}
