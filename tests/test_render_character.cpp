// The character renderer drawing the generated racers into a real (offscreen) window; the
// picture is read back and compared, plain and mirrored.
#include <gtest/gtest.h>

#include <GL/gl.h>

#include <cstring>
#include <string>
#include <vector>

#include "anim/animation.h"
#include "core/kelvax_globals.h"
#include "core/kelvax_types.h"
#include "anim/model_load.h"
#include "platform/platform.h"
#include "core/player_struct.h"
#include "render/gl/r_gl_backend.h"
#include "render/render_character_d3d.h"
#include "test_support.h"
#include "render/gl/texture.h"
#include "track/track_load.h"
#include "core/util.h"
#include "render/render_scene.h"
#include "sound/music_sdl.h"
#include "sound/replay_voice.h"
#include "sound/sound.h"
#include "persist/save.h"
#include "render/sky_render.h"
#include "render/camera.h"
#include "render/render_char_sprites.h"
#include "render/render_track_d3d.h"
#include "level/track_init.h"

namespace {

// Texture page numbers this binary loads the two player pages and the misc page into.
const int kPlayer00 = 33;
const int kPlayer01 = 34;
const int kMisc00 = 35;
// Every coverage check compares pixels exactly against this colour, so any drawn pixel of exactly
// this colour would not count.
const unsigned char kBg[3] = {10, 240, 30};

// Opens the window once, then loads models, animations and the three pages from the generated data
// folder; the ScopedChdir restores the directory when SetUp ends.
class WindowEnv : public ::testing::Environment {
public:
    void SetUp() override {
        ASSERT_EQ(platform_init(640, 480, 0, "kelvax character test"), 0);
        g_screenWidth = 640;
        g_screenHeight = 480;
        InitTrackStorage();
        ScopedChdir cd(GeneratedDataDir());
        LoadCharacterModels();
        LoadCharacterAnimations();
        InitAnimData();
        ASSERT_EQ(LoadTPageRGB(kPlayer00, "./GENERAL/PLAYER00.RAW"), 1);
        ASSERT_EQ(LoadTPageRGB(kPlayer01, "./GENERAL/PLAYER01.RAW"), 1);
        ASSERT_EQ(LoadTPageRGB(kMisc00, "./GENERAL/MISC00.RAW"), 1);
        // The level set-up turns the model files' page byte into page numbers.
        for (int i = 0; i < g_modelPolygonCount; i++) {
            TrackPolygon p;
            ReadStorePolygon(i, &p);
            // A nonzero page byte maps to the PLAYER01 page and zero to the PLAYER00 page.
            p.tpage = static_cast<uint8_t>(p.tpage ? kPlayer01 : kPlayer00);
            WriteStorePolygon(i, &p);
        }
    }
};

const ::testing::Environment* const s_env = ::testing::AddGlobalTestEnvironment(new WindowEnv);

// Camera at the origin at height h units, looking along +z tilted down by `down` (12-bit).
void SetCamera(int h, int down, int mirror) {
    g_camOrientX = 0;
    // Positions are whole units scaled by 4096, as in ResetRacer.
    g_camOrientY = h * 4096;
    g_camOrientZ = 0;
    int e = -down;
    // The sine and cosine entries are shifted right by two so they sit on the 4096 scale of the
    // matrix's first entry.
    int cE = g_cosTable[e & ANGLE_MASK] >> 2, sE = g_sinTable[e & ANGLE_MASK] >> 2;
    // A rotation about x by -down; mirror mode negates the first row, flipping the picture left to
    // right.
    int m[9] = {mirror ? -4096 : 4096, 0, 0, 0, cE, sE, 0, -sE, cE};
    for (int i = 0; i < 9; i++)
        g_viewMtx[i] = m[i];
    g_mirrorMode = mirror;
    g_clipLeft = 0;
    g_clipTop = 0;
    g_clipRight = 639;
    g_clipBottom = 479;
    // With these values a point at camera x and depth z lands at 320 + x * 512 / z, the formula
    // the tests' expected centres use.
    g_screenCenterX = 320;
    g_screenCenterY = 240;
    g_projScaleX = g_projScaleXCurrent = 512;
    g_projScaleY = 512;
    g_farClipDepth = 11008;
    // The float far distance is eight times the integer one: 11008 * 8 = 88064.
    g_farClipFloat = 88064.0f;
    g_tpageCharacters = kPlayer00;
    g_tpageCharBase = kMisc00;
    g_raceType = RACE_GP;
    g_trackId = TRACK_BALMIR_ISLAND;
}

void ResetRacer(Player* p, int model, int xUnits, int zUnits, int yaw) {
    ResetPlayerRecord(p);
    p->charId = static_cast<int16_t>(model);
    p->displayCharId = static_cast<int16_t>(model);
    p->posX = xUnits * 4096;
    p->posZ = zUnits * 4096;
    p->angleYaw = yaw;
    // A surface normal of length 4096 along y.
    p->surfNormY = -4096;
}

// The background is drawn with depth test and write off so it leaves the cleared depth buffer
// intact for the model, then both are switched back on.
void FreshFrame() {
    R_ClearAndReset();
    BeginFrame();
    D3DAppClearBackBuffer();
    R_SetDepthTest(0);
    R_SetDepthWrite(0);
    R_DrawQuad2DSolid(0, 0, 640, 480, 0.0f, 0xFF000000u | (kBg[0] << 16) | (kBg[1] << 8) | kBg[2]);
    R_SetDepthTest(1);
    R_SetDepthWrite(1);
}

// Which pixels of the frame differ from the background, row by row from the top.
std::vector<unsigned char> Coverage() {
    std::vector<unsigned char> rgba(640 * 480 * 4);
    // Batched draws are flushed before GL is read directly.
    R_FlushDraws();
    glReadBuffer(GL_BACK);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    // Reading at the viewport offset takes only the 640 x 480 picture, whatever bars surround it.
    glReadPixels(g_glViewportOffsetX, g_glViewportOffsetY, 640, 480, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    std::vector<unsigned char> mask(640 * 480);
    for (int y = 0; y < 480; y++)
        for (int x = 0; x < 640; x++) {
            // GL rows run bottom-up, so 479 - y makes mask row 0 the top of the screen.
            const unsigned char* p = &rgba[((479 - y) * 640 + x) * 4];
            mask[y * 640 + x] = p[0] != kBg[0] || p[1] != kBg[1] || p[2] != kBg[2];
        }
    return mask;
}

struct Shape {
    int count;
    double centreX, centreY;
    int minX, maxX, minY, maxY;
};

Shape Measure(const std::vector<unsigned char>& mask) {
    // An empty mask keeps count 0, centre 0 and an inverted box (minX 640, maxX -1).
    Shape s = {0, 0, 0, 640, -1, 480, -1};
    for (int y = 0; y < 480; y++)
        for (int x = 0; x < 640; x++)
            if (mask[y * 640 + x]) {
                s.count++;
                s.centreX += x;
                s.centreY += y;
                s.minX = std::min(s.minX, x);
                s.maxX = std::max(s.maxX, x);
                s.minY = std::min(s.minY, y);
                s.maxY = std::max(s.maxY, y);
            }
    // The centre is averaged only when something was drawn, avoiding a division by zero.
    if (s.count) {
        s.centreX /= s.count;
        s.centreY /= s.count;
    }
    return s;
}

}  // namespace

TEST(CharacterRender, ModelCoversItsPlaceAndMirrorFlipsIt) {
    for (int model : {0, 1, 5}) {
        SetCamera(60, 128, 0);
        Player* p = &g_playerBase[0];
        ResetRacer(p, model, 60, 400, 700);
        FreshFrame();
        int drawn = RenderCharacterD3D(p);
        std::vector<unsigned char> plain = Coverage();
        Shape s = Measure(plain);
        EXPECT_GT(drawn, 0) << model;
        // More than 300 differing pixels show a real model was drawn, not a stray polygon.
        EXPECT_GT(s.count, 300) << model;
        // 60 units right at depth ~400: the centre lies right of the middle, near x = 320 + 77.
        EXPECT_GT(s.centreX, 340) << model;
        EXPECT_LT(s.centreX, 460) << model;
        // The model must lie well inside the frame vertically, between rows 100 and 400.
        EXPECT_GT(s.minY, 100) << model;
        EXPECT_LT(s.maxY, 400) << model;

        SetCamera(60, 128, 1);
        ResetRacer(p, model, 60, 400, 700);
        FreshFrame();
        // Edge-on polygons may fall either way on the integer screen positions.
        EXPECT_NEAR(RenderCharacterD3D(p), drawn, 2) << model;
        std::vector<unsigned char> mirrored = Coverage();
        Shape m = Measure(mirrored);
        // The mirrored centre should sit at 639 minus the plain one, e.g. 397 becomes 242.
        EXPECT_NEAR(m.centreX, 640 - 1 - s.centreX, 2.0) << model;
        // Camera coordinates are whole units, rounded down on both sides of the centre, and
        // rasterisation rules differ on the two sides of an edge: allow two pixels sideways.
        int differ = 0;
        for (int y = 0; y < 480; y++)
            for (int x = 2; x < 638; x++) {
                unsigned char want = plain[y * 640 + x];
                bool found = false;
                for (int dx = -2; dx <= 2 && !found; dx++)
                    found = mirrored[y * 640 + 639 - x + dx] == want;
                differ += !found;
            }
        // Mismatches must stay under 2% of the plain model's pixel count.
        EXPECT_LT(differ, s.count / 50) << "mirror image of model " << model;
    }
}

TEST(CharacterRender, LimbsFollowTheAnimationFrame) {
    SetCamera(60, 128, 0);
    Player* p = &g_playerBase[0];
    std::vector<unsigned char> frames[2];
    for (int f = 0; f < 2; f++) {
        ResetRacer(p, 0, 0, 300, 1024);
        p->animFrameIdx = f * 3;
        FreshFrame();
        RenderCharacterD3D(p);
        frames[f] = Coverage();
    }
    // Frames 0 and 3 of the same pose must give different coverage masks.
    EXPECT_NE(frames[0], frames[1]) << "a different frame moves the limbs";
}

TEST(CharacterRender, HostileRacersDrawNothingAndReadNoOutsideTables) {
    SetCamera(60, 128, 0);
    Player* p = &g_playerBase[0];
    struct Case {
        const char* what;
        int model, x, z, frame;
        bool draws;
    } cases[] = {
        {"character above 9", 10, 0, 300, 0, false},
        {"negative character", -1, 0, 300, 0, false},
        {"huge character", 32767, 0, 300, 0, false},
        {"behind the eye", 0, 0, -300, 0, false},
        {"far beyond the far distance", 0, 0, 200000, 0, false},
        {"frame far past the stream", 0, 0, 300, 0x7FFFFFF, true},
        {"negative frame", 0, 0, 300, -5, true},
    };
    for (const Case& c : cases) {
        ResetRacer(p, 0, c.x, c.z, 0);
        // charId stays 0 from ResetRacer, so these cases show the display id alone is checked
        // before any model is drawn.
        p->displayCharId = static_cast<int16_t>(c.model);
        p->animFrameIdx = c.frame;
        FreshFrame();
        int drawn = RenderCharacterD3D(p);
        Shape s = Measure(Coverage());
        // Out-of-range frames must still draw; bad ids and positions behind the eye or past the
        // far distance must draw nothing at all.
        if (c.draws) {
            EXPECT_GT(drawn, 0) << c.what;
        } else {
            EXPECT_EQ(drawn, 0) << c.what;
            EXPECT_EQ(s.count, 0) << c.what;
        }
    }
}

TEST(CharacterRender, FarRacerLosesItsSmallLimbs) {
    // Level of detail switches where (depth >> 3) * 2 passes 512.
    SetCamera(0, 0, 0);
    Player* p = &g_playerBase[0];
    int smallLimbs = 0, limbs = 0;
    const ModelMeta& meta = g_modelMeta[0];
    for (int k = 0; k < meta.limbCount; k++) {
        const int32_t* limb = g_limbMetaTable[meta.limbStart + k];
        // Counts the limbs the test expects the renderer to mark: entries whose second value is 1
        // to 512, with those whose fourth value is at most 3 counted as small.
        if (limb[1] < 1 || limb[1] > 512)
            continue;
        limbs++;
        smallLimbs += limb[3] <= 3;
    }
    ASSERT_GT(limbs, 0);
    int drawn[2];
    // (2040 >> 3) * 2 = 510 stays below 512 while (2100 >> 3) * 2 = 524 passes it, so only the
    // second depth drops the small limbs.
    const int depths[2] = {2040, 2100};
    for (int i = 0; i < 2; i++) {
        ResetRacer(p, 0, 0, depths[i], 0);
        p->posY = 0x23000;   // sphere centre at the eye's height
        for (int k = 0; k < meta.limbCount; k++)
            g_limbMetaTable[meta.limbStart + k][5] = 0;
        FreshFrame();
        drawn[i] = RenderCharacterD3D(p);
        int marked = 0;
        for (int k = 0; k < meta.limbCount; k++)
            marked += g_limbMetaTable[meta.limbStart + k][5];
        EXPECT_EQ(marked, i == 0 ? limbs : limbs - smallLimbs) << depths[i];
    }
    // With no small limbs both depths draw the same, so the count comparison is made only when
    // some exist.
    if (smallLimbs) {
        EXPECT_LT(drawn[1], drawn[0]);
    }
}

TEST(CharacterRender, SunkRacerShowsOnlyItsShadow) {
    SetCamera(120, 400, 0);
    Player* p = &g_playerBase[0];
    const ModelMeta& meta = g_modelMeta[2];
    g_numPlayers = 1;
    struct Case {
        int yOffset;
        bool model;
    } cases[] = {{0, true}, {0x60000, false}};
    Shape shapes[2];
    for (int i = 0; i < 2; i++) {
        ResetRacer(p, 2, 0, 300, 0);
        p->yOffset = cases[i].yOffset;
        for (int k = 0; k < meta.limbCount; k++)
            g_limbMetaTable[meta.limbStart + k][5] = 0;
        FreshFrame();
        RenderAllCharacterModels(1);
        shapes[i] = Measure(Coverage());
        int marked = 0;
        for (int k = 0; k < meta.limbCount; k++)
            marked += g_limbMetaTable[meta.limbStart + k][5];
        EXPECT_EQ(marked > 0, cases[i].model) << cases[i].yOffset;
    }
    EXPECT_GT(shapes[1].count, 20) << "the shadow stays";
    EXPECT_LT(shapes[1].count, shapes[0].count);
}

TEST(CharacterRender, MenuModelAtAFixedPlace) {
    SetCamera(0, 0, 0);
    // Vertex and polygon slots for a one-quad test object built directly in the stores.
    const int firstV = 30000, firstP = 16000;
    const int corners[4][2] = {{-50, 50}, {50, 50}, {50, -50}, {-50, -50}};
    for (int k = 0; k < 4; k++) {
        SrcVertex& v = g_vertexArrayBase[firstV + k];
        std::memset(&v, 0, sizeof(v));
        v.posX = corners[k][0];
        v.posY = corners[k][1];
        v.colorR = v.colorG = v.colorB = 128 << 13;
    }
    TrackPolygon poly;
    std::memset(&poly, 0, sizeof(poly));
    for (int k = 0; k < 4; k++) {
        poly.vertex[k] = static_cast<uint16_t>(firstV + k);
        // Texture coordinates 10 and 100 on the page, shifted left 16.
        poly.uv[k][0] = (k == 1 || k == 2 ? 100 : 10) << 16;
        poly.uv[k][1] = (k >= 2 ? 100 : 10) << 16;
    }
    poly.tpage = kPlayer00;
    poly.flags = POLYFLAG_QUAD;
    WriteStorePolygon(firstP, &poly);
    TrackObject obj;
    std::memset(&obj, 0, sizeof(obj));
    obj.kind = OBJKIND_ANIMATED;
    obj.firstVertex = firstV;
    obj.vertexCount = 4;
    obj.firstPolygon = firstP;
    obj.polygonCount = 1;
    struct Case {
        const char* what;
        int x, zBase, rotation, firstVertex, vertexCount;
        bool drawn;
    } cases[] = {
        {"facing the camera", 0, 500, 0, firstV, 4, true},
        {"moved right", 200, 500, 0, firstV, 4, true},
        {"turned away", 0, 500, 2048, firstV, 4, false},
        {"behind the eye", 0, -500, 0, firstV, 4, false},
        {"vertex range past the store", 0, 500, 0, 32767, 4, false},
        {"polygon outside the object's vertices", 0, 500, 0, firstV + 1, 3, false},
    };
    for (const Case& c : cases) {
        // The polygon keeps vertices firstV to firstV + 3; the last case narrows the object to
        // start at firstV + 1, leaving the polygon's first vertex outside the object.
        obj.firstVertex = static_cast<int16_t>(c.firstVertex);
        obj.vertexCount = static_cast<int16_t>(c.vertexCount);
        FreshFrame();
        Draw3DModelD3D(c.x, 0, c.zBase, 0, c.rotation, 0, &obj, 0);
        Shape s = Measure(Coverage());
        if (!c.drawn) {
            EXPECT_EQ(s.count, 0) << c.what;
            continue;
        }
        // 100 units wide at depth 500 with scale 512: about 102 pixels around the projected centre.
        int cx = 320 + c.x * 512 / 500;
        EXPECT_NEAR(s.centreX, cx, 2) << c.what;
        EXPECT_NEAR(s.centreY, 240, 2) << c.what;
        EXPECT_NEAR(s.maxX - s.minX, 102, 3) << c.what;
    }
}

TEST(CharacterRender, PodiumAndCloseRacers) {
    // The podium places the racer in camera space: 300 units ahead, 40 right.
    SetCamera(0, 0, 0);
    Player* p = &g_playerBase[0];
    ResetRacer(p, 3, 0, 0, 0);
    FreshFrame();
    RenderCharacterOnPodium(40, 0, 300, 1024, 0, 0, p);
    Shape podium = Measure(Coverage());
    EXPECT_GT(podium.count, 300);
    // 40 * 512 / 300 = 68, so the podium centre is expected near 388 and the credits centre near
    // 252, within 40 pixels since the model is not symmetric.
    EXPECT_NEAR(podium.centreX, 320 + 40 * 512 / 300, 40);
    FreshFrame();
    RenderCharacterCredits(-40, 0, 300, 1024, 0, 0, p);
    Shape credits = Measure(Coverage());
    EXPECT_NEAR(credits.centreX, 320 - 40 * 512 / 300, 40);
    // A racer around the eye: polygons that reach behind it are clipped and the rest drawn.
    SetCamera(35, 0, 0);
    ResetRacer(p, 3, 0, 2, 0);
    FreshFrame();
    EXPECT_GT(RenderCharacterD3D(p), 0);
    EXPECT_GT(Measure(Coverage()).count, 1000);
}
