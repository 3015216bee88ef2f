// Cameras, view matrices, viewport layouts and the track renderer's clipping arithmetic
// (no window needed).
#include <gtest/gtest.h>

#include <cstring>

#include "render/camera.h"
#include "core/kelvax_globals.h"
#include "core/kelvax_types.h"
#include "core/player_struct.h"
#include "render/render_scene.h"
#include "render/render_track_d3d.h"
#include "track/track_load.h"
#include "core/util.h"
#include "render/view_matrix.h"
#include "core/collect_effect.h"
#include "physics/ground_collision.h"
#include "render/hud_full.h"
#include "render/render_character_d3d.h"
#include "render/sky_render.h"
#include "render/render_char_sprites.h"
#include "render/logo_render.h"
#include "render/fade_overlay.h"
#include "persist/save.h"
#include "render/render_grid_d3d.h"
#include "level/track_init.h"
#include "race_world.h"

namespace {

// Every test starts from a fresh race world, player record, track storage and zeroed camera
// records. The AI grid cell sizes are zeroed here; a test that needs a grid sets its own.
class CameraTest : public testing::Test {
protected:
    void SetUp() override {
        FreshRaceWorld();
        ResetPlayerRecord(&m_player);
        memset(&m_cam, 0, sizeof(m_cam));
        memset(&m_rc, 0, sizeof(m_rc));
        InitTrackStorage();
        g_aiGridCellWidth = 0;
        g_aiGridCellHeight = 0;
    }
    void TearDown() override {
        // g_mirrorMode is a global that outlives the fixture, so it is cleared after every test.
        g_mirrorMode = 0;
    }
    Player m_player;
    CamStateEntry m_cam;
    RenderCamera m_rc;
};

TEST_F(CameraTest, ThreePressesCycleTheViewAndHoldingDoesNotRepeat) {
    m_cam.camDist = 768;
    // Starting at distance 768, each press steps stateCounter 0→1→2→0 and sets distance and height
    // to 1152/48, then 1536/96, then back to 768/0.
    const int dist[] = {1152, 1536, 768};
    const int height[] = {48, 96, 0};
    for (int press = 0; press < 3; press++) {
        UpdateCameraConfig(&m_cam, 0x40);
        EXPECT_EQ(m_cam.stateCounter, (press + 1) % 3);
        EXPECT_EQ(m_cam.camDist, dist[press]);
        EXPECT_EQ(m_cam.camHeight, height[press]);
        // Held for several frames: nothing more changes.
        for (int held = 0; held < 5; held++)
            UpdateCameraConfig(&m_cam, 0x40 | 0x01);
        EXPECT_EQ(m_cam.stateCounter, (press + 1) % 3);
        // A frame without bit 0x40 leaves initFlag at 0, so the next 0x40 frame counts as a new
        // press. Frames that keep 0x40 set do not advance the view.
        UpdateCameraConfig(&m_cam, 0x01);
        EXPECT_EQ(m_cam.initFlag, 0);
    }
    EXPECT_EQ(m_cam.stateCounter, 0);
}

// A racer at rest on the floor: the eye closes a quarter of the horizontal gap per frame
// and the angles settle on the racer.
TEST_F(CameraTest, ChaseEyeEasesAndAnglesConverge) {
    m_player.posX = 1000 << 12;
    m_player.posZ = 2000 << 12;
    m_player.moveMode = 0;
    m_cam.camDist = 768;
    m_cam.fovDetail = 18;
    // The camera state holds the eye as negated world coordinates times 16, while the player uses
    // << 12. So x = -1000 * 16 puts the eye level with a racer at x 1000.
    m_cam.posX = -1000 * 16;
    m_cam.posZ = -(2000 + 400) * 16;   // 400 units in front of the racer
    m_cam.posY = 200 * 16;
    int goalZ = (-2000 + 768 * g_cosTable[4095] / 65536) * 16;   // about D / 4 = 192 units behind
    int prevGap = m_cam.posZ - goalZ;
    for (int f = 0; f < 3; f++) {
        BuildCameraView(&m_player, &m_cam, &m_rc, &m_cam);
        int gap = m_cam.posZ - goalZ;
        // Each frame the gap becomes about three quarters of the previous one, prevGap - prevGap /
        // 4, with 1 of slack for integer rounding.
        EXPECT_NEAR(gap, prevGap - prevGap / 4, 1);
        prevGap = gap;
    }
    // With z placed on its goal, the 40 further frames mainly let the angles settle.
    m_cam.posZ = goalZ;
    for (int f = 0; f < 40; f++)
        BuildCameraView(&m_player, &m_cam, &m_rc, &m_cam);
    // Behind the racer (smaller z) looking along +z, i.e. heading 0: pitch 0.
    // (The quarter-step easing by shift stops within 3 of the target.)
    EXPECT_LE(std::abs(((m_rc.pitch + 2048) & 0xFFF) - 2048), 3);
    // Looking down at it.
    int elev = ((m_rc.yaw + 2048) & 0xFFF) - 2048;
    // Angles use 4096 steps per turn. Adding 2048, masking with 0xFFF and subtracting 2048 folds
    // them into -2048..2047, so 4095 reads as -1. Here yaw carries the vertical angle and pitch
    // the heading.
    EXPECT_LT(elev, 0);
    // The racer lies straight ahead: camera x about 0, positive depth.
    SetViewportClipRect(&m_rc);
    // SetViewportClipRect publishes the eye as g_camInt and the 4.12 matrix as g_viewMtx. Column
    // entries 0, 3, 6 give camera x and 2, 5, 8 give depth, hence the shift by 12.
    int dx = 1000 - g_camIntX, dy = 0 - g_camIntY, dz = 2000 - g_camIntZ;
    int camX = (g_viewMtx[0] * dx + g_viewMtx[3] * dy + g_viewMtx[6] * dz) >> 12;
    int depth = (g_viewMtx[2] * dx + g_viewMtx[5] * dy + g_viewMtx[8] * dz) >> 12;
    EXPECT_NEAR(camX, 0, 2);
    EXPECT_GT(depth, 150);
}

TEST_F(CameraTest, EyeIsNeverHeldBelowHeight25) {
    m_player.posY = 0;
    m_cam.camDist = 768;
    m_cam.fovDetail = 18;
    m_cam.posY = -100 * 16;   // eased state far below the floor
    BuildCameraView(&m_player, &m_cam, &m_rc, &m_cam);
    // Only the render camera is clamped: 25 units appear as 25 * 4096 in worldY and as 25 in intY.
    EXPECT_EQ(m_rc.worldY, 25 * 4096);
    EXPECT_EQ(m_rc.intY, 25);
    EXPECT_LT(m_cam.posY, 25 * 16);   // the eased state keeps its own lower value
    // A high eye is kept as it is.
    m_cam.posY = 5000 * 16;
    BuildCameraView(&m_player, &m_cam, &m_rc, &m_cam);
    EXPECT_GT(m_rc.worldY, 1000 * 4096);
}

TEST_F(CameraTest, GoalOutsideTheTerrainGridSamplesZero) {
    g_aiGridOriginX = 0;
    g_aiGridOriginZ = 0;
    g_aiGridCellWidth = 100;
    g_aiGridCellHeight = 100;
    // Each point must sample 0; the last uses the largest int x to cover an extreme coordinate.
    CamPoint outside[] = {{1, 0, -50}, {-3200, 0, -50}, {-50, 0, -3200}, {0x7FFFFFFF, 0, 0}};
    for (const CamPoint& p : outside)
        EXPECT_EQ(SampleTerrainAtCamera(p, 0), 0);
}

TEST_F(CameraTest, MirrorModeNegatesCameraX) {
    m_rc.yaw = 4000;
    m_rc.pitch = 700;
    // SetCameraStructPtr chooses the RenderCamera that BuildViewMatrix writes into.
    SetCameraStructPtr(&m_rc);
    BuildViewMatrix();
    int plain[9];
    memcpy(plain, m_rc.viewMtx, sizeof(plain));
    g_mirrorMode = 1;
    BuildViewMatrix();
    for (int i = 0; i < 9; i++) {
        // Mirroring flips only elements 0 and 6, the camera-x terms taken from world x and z.
        if (i == 0 || i == 6)
            EXPECT_EQ(m_rc.viewMtx[i], -plain[i]);
        else
            EXPECT_EQ(m_rc.viewMtx[i], plain[i]);
    }
    // Unmirrored, zero angles: identity.
    g_mirrorMode = 0;
    m_rc.yaw = m_rc.pitch = 0;
    // The float matrix is built from the float angles, so those must be zeroed too.
    m_rc.yawFloat = m_rc.pitchFloat = 0.0f;
    BuildViewMatrix();
    BuildD3DViewMatrix();
    for (int i = 0; i < 9; i++) {
        // Diagonal elements 0, 4 and 8 are 4096, which is 1.0 in 12-bit fixed point, within 2 for
        // table rounding. The float matrix is exact.
        EXPECT_NEAR(m_rc.viewMtx[i], (i % 4 == 0) ? 4096 : 0, 2);
        EXPECT_FLOAT_EQ(m_rc.viewMtxF[i], (i % 4 == 0) ? 1.0f : 0.0f);
    }
}

TEST_F(CameraTest, ChaseCameraSnapsBehindTheRacer) {
    m_player.posX = 500 << 12;
    m_player.posZ = 500 << 12;
    m_player.moveMode = 1024;   // travelling along +x
    // The eye is placed at once, with no easing. In negated ×16 units, posX -(500 - 224) * 16 is
    // world x 276, behind a racer at 500 heading +x, with z unchanged. smoothPitch takes the
    // heading 1024, a quarter turn.
    BuildChaseCamera(&m_player, &m_cam);
    EXPECT_NEAR(m_cam.posX, -(500 - 224) * 16, 16);   // 896 / 4 units behind
    EXPECT_EQ(m_cam.posZ, -500 * 16);
    EXPECT_EQ(m_cam.posY, 112 * 16);
    EXPECT_EQ(m_cam.smoothPitch, 1024);
    EXPECT_EQ(m_cam.camDist, 768);
    EXPECT_EQ(m_cam.fovDetail, 16);
}

TEST_F(CameraTest, FlyoverScriptRestartsWithAnOrbitThenTheSecondPair) {
    m_player.posX = 100 << 12;
    m_player.posZ = 100 << 12;
    // The table holds three ints per waypoint, so these 6 values are the 2 waypoints in
    // g_numWaypoints.
    int table[] = {0, 0, 0, 300, 50, 300};
    g_waypointTablePtr = table;
    g_numWaypoints = 2;
    memset(g_flyoverTimer, 0, sizeof(g_flyoverTimer));
    memset(g_flyoverWpIdx, 0, sizeof(g_flyoverWpIdx));
    // The mode of flyover slot 1, the slot passed as the last argument, is sampled every 120
    // frames. The timer and index arrays are zeroed first so the script starts from the beginning.
    const int expected[] = {2, 0, 1, 0, 2, 0, 3, 0, 2, 0, 1, 0, 3, 2, 0, 1};
    for (int shot = 0; shot < 16; shot++) {
        for (int f = 0; f < 120; f++)
            UpdateFlyoverCamera(&m_player, &m_cam, &m_rc, g_waypointTablePtr, 1);
        EXPECT_EQ(g_flyoverMode[1], expected[shot]) << "shot " << shot;
    }
    // The global must not keep pointing at this test's stack array.
    g_waypointTablePtr = nullptr;
    g_numWaypoints = 0;
}

// Viewport layouts.
struct LayoutCase {
    // rects hold left, top, right and bottom for all four viewports. scaleX0 and scaleY0 are
    // entries 4 and 6 of viewport 0.
    int humans, split, level;
    int rects[4][4];
    int scaleX0, scaleY0;
};

TEST(Viewports, SplitLayouts) {
    // Level 0 with one human gives a centred 320×240 window at scale 256; level 4 fills the screen
    // at 512. Split 1 places two humans side by side and split 0 stacks them. Three or four humans
    // get quadrants at 256 whatever the split. Unused viewports repeat the used ones.
    const LayoutCase cases[] = {
        {1, 1, 4, {{0, 0, 639, 479}, {0, 0, 639, 479}, {0, 0, 639, 479}, {0, 0, 639, 479}}, 512, 512},
        {1, 1, 0, {{160, 120, 479, 359}, {160, 120, 479, 359}, {160, 120, 479, 359}, {160, 120, 479, 359}}, 256, 256},
        {2, 1, 4, {{0, 0, 319, 479}, {320, 0, 639, 479}, {0, 0, 319, 479}, {320, 0, 639, 479}}, 512, 512},
        {2, 0, 4, {{0, 0, 639, 239}, {0, 240, 639, 479}, {0, 0, 639, 239}, {0, 240, 639, 479}}, 512, 512},
        {3, 1, 4, {{0, 0, 319, 239}, {320, 0, 639, 239}, {0, 240, 319, 479}, {320, 240, 639, 479}}, 256, 256},
        {4, 0, 4, {{0, 0, 319, 239}, {320, 0, 639, 239}, {0, 240, 319, 479}, {320, 240, 639, 479}}, 256, 256},
    };
    g_screenWidth = 640;
    g_screenHeight = 480;
    for (const LayoutCase& c : cases) {
        g_numHumans = c.humans;
        g_splitScreenMode = c.split;
        g_resolutionLevel = c.level;
        ApplyViewportGeometry();
        for (int vp = 0; vp < 4; vp++) {
            const int* r = g_viewportArray[vp];
            for (int k = 0; k < 4; k++)
                EXPECT_EQ(r[k], c.rects[vp][k]) << c.humans << " humans, viewport " << vp;
            // Entry 7 is the rounded-up horizontal centre and entry 9 the inclusive width. For
            // 160..479 that gives (160 + 479 + 1) / 2 = 320 and a width of 320.
            EXPECT_EQ(r[7], (r[0] + r[2] + 1) / 2);
            EXPECT_EQ(r[9], r[2] - r[0] + 1);
        }
        EXPECT_EQ(g_viewportArray[0][4], c.scaleX0);
        EXPECT_EQ(g_viewportArray[0][6], c.scaleY0);
        // SetViewportFromConfig loads one viewport's edges into the clip globals and its entry 5
        // into g_projScaleXCurrent.
        SetViewportFromConfig(g_viewportArray[1]);
        EXPECT_EQ(g_clipLeft, c.rects[1][0]);
        EXPECT_EQ(g_clipBottom, c.rects[1][3]);
        EXPECT_EQ(g_projScaleXCurrent, g_viewportArray[1][5]);
    }
    // Restores the one-player full-screen layout, since these globals outlive the test.
    g_numHumans = 1;
    g_splitScreenMode = 1;
    g_resolutionLevel = 4;
    ApplyViewportGeometry();
}

// Near clipping and vertex emission.
NearClipVert V(int camX, int camY, int depth) {
    NearClipVert v;
    memset(&v, 0, sizeof(v));
    v.camX = camX;
    v.camY = camY;
    v.depth = depth;
    v.colorR = 100 << 13;
    return v;
}

TEST(TrackClip, TriangleAndQuadCases) {
    g_projScaleXCurrent = 512;
    g_projScaleY = 512;
    g_screenCenterX = 320;
    g_screenCenterY = 240;
    NearClipVert out[5];
    NearClipVert oneBehind[3] = {V(0, 0, -9), V(10, 0, 11), V(-10, 0, 11)};
    ASSERT_EQ(TrackClipTri(oneBehind, out), 4);
    EXPECT_EQ(out[0].depth, 1);
    // The near plane is at depth 1, so t = (1 - -9) / (11 - -9) = 1/2, and camX = 0 + 1/2 * 10 =
    // 5.
    EXPECT_EQ(out[0].camX, 5);   // halfway from -9 to 11
    EXPECT_EQ(out[3].camX, -5);
    EXPECT_EQ(out[0].colorR, 100 << 13);
    NearClipVert twoBehind[3] = {V(0, 0, -9), V(10, 0, 11), V(10, 10, -9)};
    ASSERT_EQ(TrackClipTri(twoBehind, out), 3);
    EXPECT_EQ(out[0].camX, 10);
    EXPECT_EQ(out[0].depth, 11);

    // Two diagonally opposite corners behind the plane return 0, which drops the quad. One corner
    // behind gives five vertices, two adjacent ones give four, and three give a triangle.
    NearClipVert opposite[4] = {V(0, 0, -5), V(1, 0, 5), V(1, 1, -5), V(0, 1, 5)};
    EXPECT_EQ(TrackClipQuad(opposite, out), 0);
    NearClipVert quadOne[4] = {V(0, 0, 5), V(1, 0, -5), V(1, 1, 5), V(0, 1, 5)};
    EXPECT_EQ(TrackClipQuad(quadOne, out), 5);
    NearClipVert quadTwo[4] = {V(0, 0, -5), V(1, 0, 5), V(1, 1, 5), V(0, 1, -5)};
    ASSERT_EQ(TrackClipQuad(quadTwo, out), 4);
    EXPECT_EQ(out[1].depth, 5);
    NearClipVert quadThree[4] = {V(0, 0, -5), V(1, 0, -5), V(1, 1, 5), V(0, 1, -5)};
    ASSERT_EQ(TrackClipQuad(quadThree, out), 3);
    EXPECT_EQ(out[1].depth, 5);
}

TEST(TrackClip, FogAlphaAndColour) {
    // The cases fit 255 * (900 - depth) / 200, truncated and held within 0..255 for a far distance
    // of 1000. For example, 850 gives 63.75 → 63.
    const struct {
        int depth;
        int alpha;
    } cases[] = {{0, 255}, {700, 255}, {800, 127}, {850, 63}, {901, 0}, {5000, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(TrackFogAlpha(c.depth, 1000.0f), c.alpha) << c.depth;
    NearClipVert v = V(0, 0, 100);
    v.colorG = 300 << 13;   // limited to 255
    RenderVertex r = TrackClipEmitVert(&v, 1000.0f);
    // The colour reads as alpha FF, red 0x64 = 100, green FF after the limit and blue 00. sz is
    // depth over far, 100 / 1000, and rhw is 1 / 100.
    EXPECT_EQ(r.color, 0xFF64FF00u);
    EXPECT_FLOAT_EQ(r.sz, 0.1f);
    EXPECT_FLOAT_EQ(r.rhw, 0.01f);
    g_colorTintEnable = 1;
    g_colorTintB = 50 << 13;
    r = TrackClipEmitVert(&v, 1000.0f);
    // With tint enabled, the blue byte reads 50 from g_colorTintB = 50 << 13.
    EXPECT_EQ(r.color & 0xFF, 50u);
    g_colorTintEnable = 0;
    g_colorTintB = 0;
}

TEST(TrackClip, ViewportReject) {
    g_clipLeft = 100;
    g_clipTop = 50;
    g_clipRight = 200;
    g_clipBottom = 150;
    SrcVertex a = {}, b = {}, c = {};
    SrcVertex* pv[3] = {&a, &b, &c};
    // A triangle is rejected only when all its vertices lie past the same edge, with the edges
    // inclusive: 99 < 100 and 201 > 200 reject. The fifth triangle has no vertex inside yet spans
    // every edge, so it is kept.
    const struct {
        int x[3], y[3], reject;
    } cases[] = {
        {{0, 50, 99}, {60, 70, 80}, 1},      // wholly left
        {{300, 250, 201}, {60, 70, 80}, 1},  // wholly right
        {{120, 130, 140}, {0, 10, 49}, 1},   // wholly above
        {{120, 130, 140}, {151, 170, 300}, 1},
        {{0, 300, 150}, {0, 300, 100}, 0},   // spans the viewport
        {{150, 150, 150}, {100, 100, 100}, 0},
    };
    for (const auto& t : cases) {
        for (int i = 0; i < 3; i++) {
            pv[i]->screenX = t.x[i];
            pv[i]->screenY = t.y[i];
        }
        EXPECT_EQ(TrackViewportReject(pv, 3), t.reject);
    }
    // Restores the full 640×480 clip rectangle for later tests.
    g_clipLeft = 0;
    g_clipTop = 0;
    g_clipRight = 639;
    g_clipBottom = 479;
}

}  // namespace
