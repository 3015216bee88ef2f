// Sky, panorama, water band and ground plane: the horizon and scroll of a camera, the water
// ripple, and the tiles of the ground plane with the holes the water shows through.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "core/kelvax_globals.h"
#include "persist/save.h"
#include "pixel_support.h"
#include "platform/platform.h"
#include "render/camera.h"
#include "render/gl/r_gl_backend.h"
#include "render/gl/texture.h"
#include "render/render_grid_d3d.h"
#include "render/render_scene.h"
#include "render/sky_gradient.h"
#include "render/sky_render.h"
#include "core/util.h"
#include "track/track_load.h"

namespace {

class WindowEnv : public ::testing::Environment {
public:
    void SetUp() override {
        ASSERT_EQ(platform_init(640, 480, 0, "kelvax sky test"), 0);
        g_screenWidth = 640;
        g_screenHeight = 480;
    }
};

const ::testing::Environment* const s_env = ::testing::AddGlobalTestEnvironment(new WindowEnv);

const int kPanoramaPage = 20;
const int kTilePage = 22;

// One viewport over the whole screen.
void OneView() {
    g_numHumans = 1;
    g_resolutionLevel = 4;
    ApplyViewportGeometry();
    SetViewportFromConfig(g_viewportArray[0]);
    g_scissorEdge = g_cpuClipEdge = 0;
}

// A 512 x 512 panorama page whose texels change along both axes, and a ready tile page pair
// of plain red.
void MakePages() {
    g_tpageCount = kPanoramaPage;
    uint16_t* pano = TpageAllocPixels(kPanoramaPage, 512, 512, 0);
    ASSERT_NE(pano, nullptr);
    for (int y = 0; y < 512; y++)
        for (int x = 0; x < 512; x++)
            pano[y * 512 + x] = static_cast<uint16_t>(((x / 4) & 31) << 11 | ((y / 2) & 31) << 6 | 16);
    ClaimTpage(kPanoramaPage, 512, 512, TPAGE_READY);
    R_MarkTextureDirty(kPanoramaPage);
    g_tpageUIAlt = kTilePage;
    for (int p = kTilePage; p < kTilePage + 2; p++) {
        uint16_t* pix = TpageAllocPixels(p, 256, 256, 0);
        ASSERT_NE(pix, nullptr);
        for (int i = 0; i < 65536; i++)
            pix[i] = static_cast<uint16_t>(31 << 11);
        ClaimTpage(p, 256, 256, TPAGE_READY);
        R_MarkTextureDirty(p);
    }
}

void FreshFrame() {
    R_ClearAndReset();
    BeginFrame();
    D3DAppClearBackBuffer();
}

std::vector<Rgb> Rows(int y0, int y1) {
    std::vector<Rgb> out;
    for (int y = y0; y < y1; y += 3)
        for (int x = 5; x < 635; x += 7)
            out.push_back(ReadPixel(x, y));
    return out;
}

bool Same(const std::vector<Rgb>& a, const std::vector<Rgb>& b) {
    for (size_t i = 0; i < a.size(); i++)
        if (a[i].r != b[i].r || a[i].g != b[i].g || a[i].b != b[i].b)
            return false;
    return true;
}

}  // namespace

// The horizon follows the elevation (off screen looking straight up or down, lower on the
// backdrop-only track) and the scroll follows the heading, the other way in mirror mode.
TEST(SkyState, HorizonAndScrollFollowTheCamera) {
    OneView();
    RenderCamera cam;
    memset(&cam, 0, sizeof(cam));
    struct Row {
        int track, mirror, heading, elevation;
        int horizon, scroll;
    } rows[] = {
        {1, 0, 0, 0, 240, 623},        {1, 0, 1024, 0, 240, 1039},       {1, 1, 0, 0, 240, 208},
        {1, 1, 1024, 0, 240, 1456},    {5, 0, 0, 0, 240 + 64, 499},
        {1, 0, 0, 1024, 0x7FFFFFFF, 623}, {1, 0, 0, 3072, -0x7FFFFFFF, 623}, {0, 0, 0, 0, 240, 1663},
    };
    for (const Row& r : rows) {
        g_trackId = r.track;
        g_mirrorMode = r.mirror;
        PlaceRenderCamera(&cam, 0, 100, 0, r.heading, r.elevation);
        ComputeParallaxAndPlayfieldState(0, &cam);
        EXPECT_EQ(g_parallaxState[0], r.horizon) << "track " << r.track << " heading " << r.heading << " elevation "
                                                 << r.elevation;
        EXPECT_EQ(g_parallaxState[1], r.scroll) << "track " << r.track << " heading " << r.heading << " mirror "
                                                << r.mirror;
    }
    g_mirrorMode = 0;
    g_trackId = 0;
}

// Sky above, panorama on the horizon, water below that ripples every frame but stands still
// on snow; looking straight down draws no sky at all.
TEST(SkyDraw, SkyPanoramaAndRipplingWater) {
    OneView();
    MakePages();
    g_trackId = 1;
    g_d3dSurfaceMode = 4;
    RenderCamera cam;
    memset(&cam, 0, sizeof(cam));
    PlaceRenderCamera(&cam, 0, 100, 0, 300, 100);   // horizon at 319, sky above 63
    for (int weather : {WEATHER_CLEAR, WEATHER_SNOW}) {
        g_weatherType = weather;
        std::vector<Rgb> water[2];
        for (int f = 0; f < 2; f++) {
            g_totalFrames = 100 + f;
            FreshFrame();
            ComputeParallaxAndPlayfieldState(0, &cam);
            RenderParallaxStripsD3D(0);
            RenderWaterReflectionD3D(0);
            water[f] = Rows(330, 478);
            for (const Rgb& c : water[f])
                ASSERT_FALSE(c.r == 0 && c.g == 0 && c.b == 0) << "water band left a hole";
        }
        if (weather == WEATHER_SNOW)
            EXPECT_TRUE(Same(water[0], water[1])) << "the water must stand still on snow";
        else
            EXPECT_FALSE(Same(water[0], water[1])) << "the water must ripple";
        // The sky above the strip is the panorama's corner texel (red 0, green 0, blue 16).
        Rgb sky = ReadPixel(320, 10);
        EXPECT_EQ(sky.r, 0);
        EXPECT_EQ(sky.g, 0);
        EXPECT_EQ(sky.b, Widen5(16));
        Rgb strip = ReadPixel(320, 200);
        EXPECT_GT(strip.r + strip.g, 0) << "panorama strip above the horizon";
    }
    g_weatherType = WEATHER_CLEAR;
    PlaceRenderCamera(&cam, 0, 100, 0, 300, 3072);
    FreshFrame();
    ComputeParallaxAndPlayfieldState(0, &cam);
    RenderParallaxStripsD3D(0);
    for (const Rgb& c : Rows(0, 480))
        ASSERT_TRUE(c.r == 0 && c.g == 0 && c.b == 0) << "nothing drawn looking straight down";
    g_trackId = 0;
}

// The ground plane draws its tiles from the tile pages at height 0; a tile index the track
// does not draw leaves a hole through which the water band shows, and the tiles under the
// eye are clipped at the near plane without reaching over the rest.
TEST(SkyDraw, GroundTilesAndTheirHoles) {
    OneView();
    MakePages();
    g_trackId = TRACK_TORVEN_CITY;   // tile 0 is not drawn there
    g_d3dSurfaceMode = 4;
    g_farClipFloat = 8184.0f;
    g_objectRenderEnable = 1;
    g_colorTintEnable = 0;
    BuildGridUVTable();
    // A 4,000-unit square around the origin: 31.25 units a tile.
    g_worldBoundsA = 20.0f;
    g_worldBoundsB = -100.0f;
    g_worldBoundsD = 100.0f;
    g_worldBoundsE = -100.0f;
    g_worldBoundsC = 100.0f;
    UpdatePlayfieldGridPositions();
    memset(g_tileMap, 1, sizeof(g_tileMap));
    for (int row = 58; row < 74; row++)
        for (int col = 56; col < 72; col++)
            g_tileMap[row * 256 + col] = 0;
    RenderCamera cam;
    memset(&cam, 0, sizeof(cam));
    // 300 above the plane at z = -600, looking north and down: the middle of the picture
    // meets the ground near the origin, inside the hole.
    PlaceRenderCamera(&cam, 0, 300, -600, 0, -330);
    FreshFrame();
    ComputeParallaxAndPlayfieldState(0, &cam);
    RenderParallaxStripsD3D(0);
    RenderWaterReflectionD3D(0);
    Rgb waterOnly = ReadPixel(320, 240);
    RenderPlayfieldGridD3D(&g_playfieldVertices[0], &g_playfieldVertices[24], &cam);
    Rgb hole = ReadPixel(320, 240);
    EXPECT_EQ(hole.r, waterOnly.r);
    EXPECT_EQ(hole.g, waterOnly.g);
    EXPECT_EQ(hole.b, waterOnly.b);
    // Near the bottom the ground is drawn: red texels at colour 224.
    for (int x : {40, 320, 600}) {
        Rgb ground = ReadPixel(x, 470);
        EXPECT_NEAR(ground.r, 224 * 255 / 255, 8) << x;
        EXPECT_EQ(ground.g, 0) << x;
        EXPECT_EQ(ground.b, 0) << x;
    }
    // The same view on a track that draws tile 0: no hole.
    g_trackId = 3;
    FreshFrame();
    ComputeParallaxAndPlayfieldState(0, &cam);
    RenderWaterReflectionD3D(0);
    RenderPlayfieldGridD3D(&g_playfieldVertices[0], &g_playfieldVertices[24], &cam);
    Rgb filled = ReadPixel(320, 240);
    EXPECT_GT(filled.r, 150);
    EXPECT_EQ(filled.g, 0);
    g_trackId = 0;
}

// The gradient strip of the sprite page: one random draw per channel, full or none, blended
// across each 16-texel block and down its 15 rows; without the page it still draws its
// random numbers and writes nothing.
TEST(SkyGradient, BlocksBlendBetweenRandomControlColours) {
    g_tpageCharBase = 24;
    uint16_t* pix = TpageAllocPixels(24, 256, 256, 1);
    ASSERT_NE(pix, nullptr);
    Srand(77);
    GenerateSkyGradientTpage();
    Srand(77);
    int top[8][3], bottom[8][3];
    for (int i = 0; i < 8; i++) {
        for (int c = 0; c < 3; c++)
            top[i][c] = Random() < 16385 ? 31 : 0;
        for (int c = 0; c < 3; c++)
            bottom[i][c] = Random() < 16385 ? 31 : 0;
    }
    for (int i = 0; i < 8; i++) {
        uint16_t tl = pix[240 * 256 + 16 * i], bl = pix[254 * 256 + 16 * i];
        EXPECT_EQ(tl >> 11, top[i][0]) << i;
        EXPECT_EQ((tl >> 6) & 31, top[i][1]) << i;
        EXPECT_EQ(tl & 31, top[i][2]) << i;
        // The last row is one step short of the bottom colour: within 3 of it.
        EXPECT_NEAR(bl >> 11, bottom[i][0], 3) << i;
        EXPECT_NEAR(bl & 31, bottom[i][2], 3) << i;
    }
    EXPECT_EQ(pix[239 * 256], 0) << "row above the strip untouched";
    EXPECT_EQ(pix[240 * 256 + 128], 0) << "column right of the strip untouched";
    // No pixels on the page: the random stream still moves on as much.
    ClaimTpage(24, 256, 256, TPAGE_RELEASE);
    ProcessTpageStates();
    Srand(5);
    GenerateSkyGradientTpage();
    int after = Random();
    Srand(5);
    for (int i = 0; i < 48; i++)
        Random();
    EXPECT_EQ(after, Random());
}
