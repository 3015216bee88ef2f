// The race frame drawn through the track renderer in one to four viewports, on every generated
// track: road and sky where expected, nothing outside the viewports, mirror mode, PNG output.
#include <gtest/gtest.h>

#include <GL/gl.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "render/camera.h"
#include "render/fade_overlay.h"
#include "core/kelvax_globals.h"
#include "core/kelvax_types.h"
#include "platform/platform.h"
#include "core/player_struct.h"
#include "render/gl/r_gl_backend.h"
#include "render/render_scene.h"
#include "support/test_support.h"
#include "render/gl/texture.h"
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
#include "persist/save.h"
#include "render/render_grid_d3d.h"
#include "render/render_track_d3d.h"
#include "level/track_init.h"

namespace {

class WindowEnv : public ::testing::Environment {
public:
    void SetUp() override {
        ASSERT_EQ(platform_init(640, 480, 0, "kelvax race frame test"), 0);
        g_screenWidth = 640;
        g_screenHeight = 480;
    }
};

const ::testing::Environment* const s_env = ::testing::AddGlobalTestEnvironment(new WindowEnv);

struct Image {
    int w = 0, h = 0;
    std::vector<unsigned char> rgb;   // top row first
    const unsigned char* At(int x, int y) const {
        return &rgb[(static_cast<size_t>(y) * w + x) * 3];
    }
    bool Black(int x, int y) const {
        const unsigned char* p = At(x, y);
        return p[0] < 8 && p[1] < 8 && p[2] < 8;
    }
};

Image ReadFrame() {
    Image img;
    platform_get_drawable_size(&img.w, &img.h);
    std::vector<unsigned char> raw(static_cast<size_t>(img.w) * img.h * 3);
    R_FlushDraws();
    glReadBuffer(GL_BACK);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, img.w, img.h, GL_RGB, GL_UNSIGNED_BYTE, raw.data());
    img.rgb.resize(raw.size());
    for (int y = 0; y < img.h; y++)
        memcpy(&img.rgb[static_cast<size_t>(y) * img.w * 3], &raw[static_cast<size_t>(img.h - 1 - y) * img.w * 3],
               static_cast<size_t>(img.w) * 3);
    return img;
}

// The panorama and ground tile pages of these pictures: left empty, so that the sky, water and
// ground plane draw nothing here (test_sky and the off-road pictures test them).
const int kSkyPage = 48;

void LeaveSkyPagesEmpty() {
    g_tpageCount = kSkyPage;
    g_tpageUIAlt = kSkyPage + 1;
    for (int p = kSkyPage; p < TPAGE_COUNT; p++)
        g_tpageStateArray[p] = TPAGE_FREE;
}

// Loads a generated track and fills every other texture page with plain light grey, so that
// the road shows as grey and the cleared sky stays black.
void LoadGeneratedTrack(int track) {
    ScopedChdir dir(GeneratedDataDir());
    InitTrackStorage();
    g_trackId = track;
    g_nextLoadFilename = s_trackBinPaths[track];
    LoadTrack3();
    LoadTerrain();
    ParseTerrainHeader();
    LeaveSkyPagesEmpty();
    for (int p = 0; p < kSkyPage; p++) {
        uint16_t* pix = TpageAllocPixels(p, 256, 256, 0);
        ASSERT_NE(pix, nullptr);
        for (int i = 0; i < 256 * 256; i++)
            pix[i] = TpageRGB5(200, 200, 200);
        ClaimTpage(p, 256, 256, TPAGE_READY);
        R_MarkTextureDirty(p);
    }
}

// Racer vp on spline point k, heading to the next point; its chase camera snapped and built.
void PlaceRacer(int vp, int k) {
    int n = g_posDataCount4;
    ASSERT_GT(n, 2);
    const int32_t* a = &g_splineWaypoints[(k % n) * 3];
    const int32_t* b = &g_splineWaypoints[((k + 1) % n) * 3];
    Player* p = &g_playerBase[vp];
    ResetPlayerRecord(p);
    p->posX = a[0] * 4096;
    p->posY = -a[1] * 4096;
    p->posZ = a[2] * 4096;
    int heading = static_cast<int>(std::lround(std::atan2(b[0] - a[0], b[2] - a[2]) * 4096.0 / (2 * M_PI))) & 0xFFF;
    p->moveMode = static_cast<int16_t>(heading);
    p->angleYaw = heading;
    memset(&g_camStateTable[vp], 0, sizeof(CamStateEntry));
    BuildChaseCamera(p, &g_camStateTable[vp]);
    for (int f = 0; f < 4; f++)
        BuildCameraViewForViewport(vp);
}

// Screen point of a world point (units) for the camera loaded last.
void Project(int x, int h, int z, int* sx, int* sy) {
    int dx = x - g_camIntX, dy = h - g_camIntY, dz = z - g_camIntZ;
    int cx = (g_viewMtx[0] * dx + g_viewMtx[3] * dy + g_viewMtx[6] * dz) >> 12;
    int cy = (g_viewMtx[1] * dx + g_viewMtx[4] * dy + g_viewMtx[7] * dz) >> 12;
    int d = (g_viewMtx[2] * dx + g_viewMtx[5] * dy + g_viewMtx[8] * dz) >> 12;
    ASSERT_GT(d, 0);
    *sx = cx * g_projScaleXCurrent / d + g_screenCenterX;
    *sy = g_screenCenterY - g_projScaleY * cy / d;
}

Image RenderWith(int humans, int split, int level) {
    g_numHumans = humans;
    g_splitScreenMode = split;
    g_resolutionLevel = level;
    g_fadeLevel = 0;
    // The track alone: a title demo draws no HUD, and no racer model is drawn.
    g_demoMode = DEMO_TITLE;
    g_numPlayers = 0;
    g_farClipFloat = 88064.0f;
    ApplyViewportGeometry();
    int spline = g_posDataCount4;
    for (int vp = 0; vp < humans; vp++)
        PlaceRacer(vp, vp * spline / 4 + 3);
    RenderHUD();
    return ReadFrame();
}

class RaceFrame : public testing::Test {
protected:
    void TearDown() override {
        g_demoMode = DEMO_NONE;
        g_numPlayers = 5;
        g_numHumans = 1;
        g_splitScreenMode = 1;
        g_resolutionLevel = 4;
        g_mirrorMode = 0;
        g_trackId = 0;
        ApplyViewportGeometry();
    }
};

// Road under the racer and black sky at the top of every viewport, on every track.
TEST_F(RaceFrame, EveryTrackShowsRoadAndSkyInOneAndFourViewports) {
    for (int track = 1; track <= 5; track++) {
        LoadGeneratedTrack(track);
        ASSERT_GT(g_totalObjects, 0) << "track " << track;
        for (int humans : {1, 4}) {
            Image img = RenderWith(humans, 1, 4);
            ASSERT_EQ(img.w, 640);
            int spline = g_posDataCount4;
            int skyAll = 0, quarterAll = 0;
            for (int vp = 0; vp < humans; vp++) {
                const int* rec = g_viewportArray[vp];
                SetViewportFromConfig(g_viewportArray[vp]);
                SetViewportClipRect(&g_viewportConfigArray[vp]);
                const int32_t* at = &g_splineWaypoints[((vp * spline / 4 + 3) % spline) * 3];
                int sx = 0, sy = 0;
                Project(at[0], at[1], at[2], &sx, &sy);
                ASSERT_GE(sx, rec[0]);
                ASSERT_LE(sx, rec[2]);
                ASSERT_GE(sy, rec[1]);
                ASSERT_LE(sy, rec[3]);
                EXPECT_FALSE(img.Black(sx, sy)) << "road under racer, track " << track << " vp " << vp;
                // Sky shows in the top quarter of the viewport; the bottom quarter is mostly track (the
                // ground plane between the roads is not part of the track objects).
                int w = rec[2] - rec[0] + 1, h = rec[3] - rec[1] + 1;
                int sky = 0, ground = 0, quarter = 0;
                for (int y = 0; y < h / 4; y++)
                    for (int x = rec[0]; x <= rec[2]; x++, quarter++) {
                        sky += img.Black(x, rec[1] + y);
                        ground += !img.Black(x, rec[3] - y);
                    }
                // A racer may face a hillside: the sky is counted over all the viewports.
                skyAll += sky;
                quarterAll += quarter;
                (void)w;
                EXPECT_GT(ground * 2, quarter) << "ground, track " << track << " vp " << vp;
                // Something besides sky is drawn in the viewport.
                int drawn = 0;
                for (int y = rec[1]; y <= rec[3]; y += 4)
                    for (int x = rec[0]; x <= rec[2]; x += 4)
                        drawn += !img.Black(x, y);
                EXPECT_GT(drawn, 100) << "track " << track << " vp " << vp;
            }
            EXPECT_GT(skyAll * 20, quarterAll) << "sky, track " << track << " humans " << humans;
        }
    }
}

// Three humans leave the fourth quarter black; a shrunk display leaves its border black.
TEST_F(RaceFrame, NothingIsDrawnOutsideTheViewports) {
    LoadGeneratedTrack(1);
    Image three = RenderWith(3, 1, 4);
    for (int y = 242; y < 480; y++)
        for (int x = 322; x < 640; x++)
            ASSERT_TRUE(three.Black(x, y)) << x << "," << y;
    // The split bars are black too.
    for (int x = 0; x < 640; x += 7)
        EXPECT_TRUE(three.Black(x, 239) && three.Black(x, 240)) << x;

    Image small = RenderWith(1, 1, 0);
    int inside = 0;
    for (int y = 0; y < 480; y++)
        for (int x = 0; x < 640; x++) {
            bool in = x >= 160 && x < 480 && y >= 120 && y < 360;
            if (!in)
                ASSERT_TRUE(small.Black(x, y)) << x << "," << y;
            else
                inside += !small.Black(x, y);
        }
    EXPECT_GT(inside, 1000);
}

// Mirror mode draws the same frame flipped left to right.
TEST_F(RaceFrame, MirrorModeFlipsTheFrame) {
    LoadGeneratedTrack(2);
    g_mirrorMode = 0;
    Image plain = RenderWith(1, 1, 4);
    g_mirrorMode = 1;
    Image mirrored = RenderWith(1, 1, 4);
    int same = 0, total = 0, lit = 0;
    for (int y = 0; y < 480; y += 2)
        for (int x = 1; x < 639; x += 2) {
            const unsigned char* a = plain.At(x, y);
            const unsigned char* b = mirrored.At(639 - x, y);
            total++;
            lit += !plain.Black(x, y);
            same += std::abs(a[0] - b[0]) < 24 && std::abs(a[1] - b[1]) < 24 && std::abs(a[2] - b[2]) < 24;
        }
    EXPECT_GT(lit, total / 10);
    EXPECT_GT(same, total * 97 / 100);
    // And it is not the unflipped picture.
    int unflipped = 0;
    for (int y = 0; y < 480; y += 2)
        for (int x = 1; x < 639; x += 2)
            unflipped += memcmp(plain.At(x, y), mirrored.At(x, y), 3) == 0;
    EXPECT_LT(unflipped, same);
}

TEST_F(RaceFrame, RenderRaceFramePNGWritesAPicture) {
    LoadGeneratedTrack(3);
    std::string dir = MakeTempDir("raceframe");
    for (int n : {1, 4}) {
        std::string path = dir + "/frame" + std::to_string(n) + ".png";
        ASSERT_EQ(RenderRaceFramePNG(path.c_str(), n), 1);
        std::vector<uint8_t> bytes = ReadWholeFile(path);
        ASSERT_GT(bytes.size(), 1000u);
        EXPECT_EQ(memcmp(bytes.data(), "\x89PNG", 4), 0);
    }
    EXPECT_EQ(RenderRaceFramePNG((dir + "/no/such/dir/x.png").c_str(), 1), 0);
    RemoveTree(dir);
}


// A one-object scene in front of a camera at the origin looking along +z from height 100.
struct SceneCase {
    const char* what;
    int clockwise, mirror, farVertex, pageReady, flags, polyFlags, behind;
    int drawn;
};

void RenderScene(const SceneCase& c) {
    InitTrackStorage();
    LeaveSkyPagesEmpty();
    memset(g_polygonArrayBase, 0, sizeof(TrackPolygon) * 4);
    g_trackId = 1;
    g_totalObjects = 1;
    TrackObject* o = &g_objectStructArray[0];
    memset(o, 0, sizeof(*o));
    o->kind = OBJKIND_SCENERY;
    o->position[2] = 1000;
    o->flags = static_cast<int16_t>(c.flags);
    o->polygonCount = 1;
    o->vertexCount = 4;
    const int corners[4][3] = {{-100, 200, 1000}, {100, 200, 1000}, {100, 0, 1000}, {-100, 0, 1000}};
    for (int i = 0; i < 4; i++) {
        SrcVertex* v = &g_vertexArrayBase[i];
        v->posX = corners[i][0];
        v->posY = corners[i][1];
        v->posZ = corners[i][2];
        v->colorR = v->colorG = v->colorB = 200 << 13;
    }
    if (c.farVertex)
        g_vertexArrayBase[3].posZ = 100000;
    if (c.behind)
        g_vertexArrayBase[3].posZ = -500;
    TrackPolygon* face = &g_polygonArrayBase[0];
    face->flags = static_cast<uint8_t>(POLYFLAG_QUAD | c.polyFlags);
    face->tpage = 0;
    const int order[2][4] = {{0, 3, 2, 1}, {0, 1, 2, 3}};
    for (int i = 0; i < 4; i++)
        face->vertex[i] = static_cast<uint16_t>(order[c.clockwise][i]);
    uint16_t* pix = TpageAllocPixels(0, 256, 256, 0);
    for (int i = 0; i < 256 * 256; i++)
        pix[i] = TpageRGB5(200, 200, 200);
    ClaimTpage(0, 256, 256, c.pageReady ? TPAGE_READY : TPAGE_CLAIMED);
    R_MarkTextureDirty(0);

    g_numHumans = 1;
    g_resolutionLevel = 4;
    g_mirrorMode = c.mirror;
    g_fadeLevel = 0;
    g_farClipFloat = 88064.0f;
    ApplyViewportGeometry();
    RenderCamera* cam = &g_viewportConfigArray[0];
    memset(cam, 0, sizeof(*cam));
    cam->worldY = 100 * 4096;
    cam->intY = 100;
    SetCameraStructPtr(cam);
    BuildViewMatrix();
    // The state pass would make a claimed page ready: keep the wanted state through it.
    if (!c.pageReady)
        g_tpageStateArray[0] = 2;
    RenderHUD();
}

TEST_F(RaceFrame, TrackRendererCullsAndClipsPolygons) {
    const SceneCase cases[] = {
        {"clockwise on screen", 1, 0, 0, 1, 300, 0, 0, 1},
        {"facing away", 0, 0, 0, 1, 300, 0, 0, 0},
        {"mirrored, clockwise in the world", 1, 1, 0, 1, 300, 0, 0, 1},
        {"mirrored, facing away", 0, 1, 0, 1, 300, 0, 0, 0},
        {"facing away, never culled", 0, 0, 0, 1, 300, POLYFLAG_NO_CULL, 0, 1},
        {"one vertex beyond the far limit", 1, 0, 1, 1, 300, 0, 0, 0},
        {"page not ready", 1, 0, 0, 0, 300, 0, 0, 0},
        {"object hidden (flags -1)", 1, 0, 0, 1, -1, 0, 0, 0},
        {"one corner behind the eye, clipped", 1, 0, 0, 1, 300, POLYFLAG_NO_CULL, 1, 1},
    };
    for (const SceneCase& c : cases) {
        RenderScene(c);
        Image img = ReadFrame();
        // The quad's upper middle (screen y 189 to 240 at x 320).
        EXPECT_EQ(!img.Black(320, 215), c.drawn != 0) << c.what;
        // Nothing outside the quad's screen area (x 269-371) on its upper row band.
        if (!c.behind) {
            EXPECT_TRUE(img.Black(200, 215)) << c.what;
        }
    }
    InitTrackStorage();
    g_totalObjects = 0;
}

}  // namespace
