// Viewports and the composition of the race frame.
#include "render/render_scene.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "render/camera.h"
#include "core/collect_effect.h"
#include "render/fade_overlay.h"
#include "core/kelvax_globals.h"
#include "core/kelvax_types.h"
#include "platform/platform.h"
#include "core/player_struct.h"
#include "render/gl/r_gl_backend.h"
#include "render/gl/r_state.h"
#include "render/render_track_d3d.h"
#include "render/gl/screenshot.h"
#include "render/gl/texture.h"
#include "core/util.h"
#include "physics/ground_collision.h"
#include "render/hud_full.h"
#include "render/render_character_d3d.h"
#include "render/sky_render.h"
#include "render/render_char_sprites.h"
#include "render/particle_draw.h"
#include "render/logo_render.h"
#include "persist/save.h"
#include "render/render_grid_d3d.h"

// Set while a tint is active; the ground plane then adds g_gridTintR/G/B to its colour and
// switches to add-signed texturing.
int g_colorTintEnable = 0;
int g_colorTintR = 0, g_colorTintG = 0, g_colorTintB = 0;
int g_lightingPhaseGlobal = 0;
int g_skipThisFrame = 0;
int g_polyCount = 0;
int g_renderEnabled = 1;
int g_renderPass = 0;
int g_visibleObjectCount = 0;
void (*g_raceOverlayHook)() = nullptr;

// Records 0-3 are the human viewports and records 4 and up the whole display rectangle; record 0
// holds the full screen until SetupViewportConfig overwrites it.
int g_viewportArray[VIEWPORT_RECORDS][VIEWPORT_RECORD_INTS];

int g_clipLeft = 0, g_clipTop = 0, g_clipRight = 639, g_clipBottom = 479;
int g_clipLeftDouble = 0;
int g_screenCenterX = 320, g_screenCenterY = 240;
int g_projScaleX = 512, g_projScaleXCurrent = 512, g_projScaleY = 512;
int g_screenWidthFull = 640, g_screenHeightFull = 480;
int g_vpClipLeft10, g_vpClipRight10, g_vpClipLeft16, g_vpClipRight16;
int g_vpRowRemainder, g_vpRowRemainderDouble;
int g_scissorEdge, g_cpuClipEdge;

int g_dispHalfWidth = 640, g_dispHalfHeight = 480;
int g_dispCenterX = 320, g_dispCenterY = 240;
int g_dispClipLeft = 0, g_dispClipTop = 0, g_dispClipRight = 639, g_dispClipBottom = 479;
int g_dispProjScaleX = 512, g_dispProjScaleY = 512;
int g_viewportIndex = 1;
int g_viewportWidth = 640, g_viewportHeight = 480;

int g_processedObjectCount = 0;
int g_objectRenderEnable = 1;

// Index of each field of a viewport record.
enum {
    VPR_LEFT, VPR_TOP, VPR_RIGHT, VPR_BOTTOM, VPR_SCALEX, VPR_SCALEX_CUR, VPR_SCALEY,
    VPR_CENTERX, VPR_CENTERY, VPR_WIDTH, VPR_HEIGHT, VPR_LEFT10, VPR_RIGHT10, VPR_LEFT16,
    VPR_RIGHT16, VPR_ROWREM, VPR_ROWREM2, VPR_DEPTHBASE = 20
};

static int ScreenW() {
    return g_screenWidth > 0 ? g_screenWidth : 640;
}

static int ScreenH() {
    return g_screenHeight > 0 ? g_screenHeight : 480;
}

// Clears the record but keeps its depth base, so SetupViewportConfig must store that field before
// calling. Centres round up: left 0 and right 639 give 320.
static void FillViewportRecord(int* r, int left, int top, int right, int bottom, int scaleX, int scaleY) {
    int depthBase = r[VPR_DEPTHBASE];
    memset(r, 0, sizeof(int) * VIEWPORT_RECORD_INTS);
    r[VPR_LEFT] = left;
    r[VPR_TOP] = top;
    r[VPR_RIGHT] = right;
    r[VPR_BOTTOM] = bottom;
    r[VPR_SCALEX] = scaleX;
    r[VPR_SCALEX_CUR] = scaleX;
    r[VPR_SCALEY] = scaleY;
    r[VPR_CENTERX] = (left + right + 1) / 2;
    r[VPR_CENTERY] = (top + bottom + 1) / 2;
    r[VPR_WIDTH] = right - left + 1;
    r[VPR_HEIGHT] = bottom - top + 1;
    // Edges in fixed point with 10 and 16 fraction bits; the right edge includes its whole last
    // pixel, so right 639 gives 639 * 1024 + 1023.
    r[VPR_LEFT10] = left << 10;
    r[VPR_RIGHT10] = right * 1024 + 1023;
    r[VPR_LEFT16] = left << 16;
    r[VPR_RIGHT16] = right * 65536 + 0xFFFF;
    // The row remainder is counted against a 640-pixel row whatever the screen width: width 320
    // gives 320, and 640 when doubled.
    r[VPR_ROWREM] = 640 - r[VPR_WIDTH];
    r[VPR_ROWREM2] = 2 * r[VPR_ROWREM];
    r[VPR_DEPTHBASE] = depthBase;
}

void SetScreenDimensions() {
    int w = ScreenW(), h = ScreenH();
    // Scales are 256 per 320 columns and per 240 rows, so a 640 x 480 screen gives 512 and 512.
    FillViewportRecord(g_viewportArray[0], 0, 0, w - 1, h - 1, w * 256 / 320, h * 256 / 240);
}

void ComputeViewportBounds() {
    int w = ScreenW(), h = ScreenH();
    int dw, dh;
    // Level 0 shows half the screen, 1 five eighths, 2 three quarters and 3 seven eighths. At 640
    // x 480, level 1 gives 400 x 300, clip left 120, right 519, top 90, bottom 389, and projection
    // scale 320 by 320.
    switch (g_resolutionLevel) {
    case 0: dw = w / 2; dh = h / 2; break;
    case 1: dw = w / 2 + w / 8; dh = h / 2 + h / 8; break;
    case 2: dw = w / 2 + 2 * (w / 8); dh = h / 2 + 2 * (h / 8); break;
    case 3: dw = w - w / 8; dh = h - h / 8; break;
    default: dw = w; dh = h; break;   // level 4, and any value out of range
    }
    g_dispHalfWidth = dw;
    g_dispHalfHeight = dh;
    g_dispCenterX = w / 2;
    g_dispCenterY = h / 2;
    g_dispClipLeft = g_dispCenterX - dw / 2;
    g_dispClipTop = g_dispCenterY - dh / 2;
    g_dispClipRight = g_dispCenterX + dw / 2 - 1;
    g_dispClipBottom = g_dispCenterY + dh / 2 - 1;
    g_dispProjScaleX = dw * 256 / 320;
    g_dispProjScaleY = dh * 256 / 240;
    // Records 4 and up take the centred display rectangle, which RenderHUD uses for the split
    // border and overlays.
    for (int i = 4; i < VIEWPORT_RECORDS; i++)
        FillViewportRecord(g_viewportArray[i], g_dispClipLeft, g_dispClipTop, g_dispClipRight,
                           g_dispClipBottom, g_dispProjScaleX, g_dispProjScaleY);
}

void SetupViewportConfig() {
    int L = g_dispClipLeft, T = g_dispClipTop, R = g_dispClipRight, B = g_dispClipBottom;
    int cx = g_dispCenterX, cy = g_dispCenterY;
    // A network game always shows one viewport, the local player's.
    int net = g_isNetworkGame || g_netSessionActive;
    int n = net ? 1 : g_numHumans;
    int rect[4][4];
    if (n <= 1) {
        for (int i = 0; i < 4; i++) {
            rect[i][0] = L, rect[i][1] = T, rect[i][2] = R, rect[i][3] = B;
        }
    } else if (n == 2) {
        // Mode 1 splits side by side and any other mode top and bottom; records 2 and 3 repeat 0
        // and 1.
        if (g_splitScreenMode == 1) {
            g_viewportIndex = 1;
            int r[4][4] = {{L, T, cx - 1, B}, {cx, T, R, B}, {L, T, cx - 1, B}, {cx, T, R, B}};
            memcpy(rect, r, sizeof(rect));
        } else {
            g_viewportIndex = 0;
            int r[4][4] = {{L, T, R, cy - 1}, {L, cy, R, B}, {L, T, R, cy - 1}, {L, cy, R, B}};
            memcpy(rect, r, sizeof(rect));
        }
    } else {
        int r[4][4] = {{L, T, cx - 1, cy - 1}, {cx, T, R, cy - 1}, {L, cy, cx - 1, B}, {cx, cy, R, B}};
        memcpy(rect, r, sizeof(rect));
    }
    for (int i = 0; i < 4; i++) {
        int* rec = g_viewportArray[i];
        int w = rect[i][2] - rect[i][0] + 1, h = rect[i][3] - rect[i][1] + 1;
        // Two halves keep the whole display's projection scale, so each shows a narrower view at
        // the same size. Other layouts scale from their own rectangle, so a 320 x 240 quarter
        // gives 256 by 256.
        int sx = n == 2 ? g_dispProjScaleX : w * 256 / 320;
        int sy = n == 2 ? g_dispProjScaleY : h * 256 / 240;
        // Set before FillViewportRecord, which keeps it: 0, 1024, 2048 and 3072 by viewport, or 0
        // for all in a network game.
        rec[VPR_DEPTHBASE] = net ? 0 : i * 1024;
        FillViewportRecord(rec, rect[i][0], rect[i][1], rect[i][2], rect[i][3], sx, sy);
    }
    g_viewportWidth = g_viewportArray[0][VPR_WIDTH];
    g_viewportHeight = g_viewportArray[0][VPR_HEIGHT];
}

void ApplyViewportGeometry() {
    SetScreenDimensions();
    ComputeViewportBounds();
    SetupViewportConfig();
}

// Loads a record into the globals that projection and clipping read, such as GridVertex and
// Overlaps in the ground plane; the depth base is not copied.
void SetViewportFromConfig(int* config) {
    if (!config)
        return;
    g_clipLeft = config[VPR_LEFT];
    g_clipLeftDouble = 2 * config[VPR_LEFT];
    g_clipTop = config[VPR_TOP];
    g_clipRight = config[VPR_RIGHT];
    g_clipBottom = config[VPR_BOTTOM];
    g_projScaleX = config[VPR_SCALEX];
    g_projScaleXCurrent = config[VPR_SCALEX_CUR];
    g_projScaleY = config[VPR_SCALEY];
    g_screenCenterX = config[VPR_CENTERX];
    g_screenCenterY = config[VPR_CENTERY];
    g_screenWidthFull = config[VPR_WIDTH];
    g_screenHeightFull = config[VPR_HEIGHT];
    g_vpClipLeft10 = config[VPR_LEFT10];
    g_vpClipRight10 = config[VPR_RIGHT10];
    g_vpClipLeft16 = config[VPR_LEFT16];
    g_vpClipRight16 = config[VPR_RIGHT16];
    g_vpRowRemainder = config[VPR_ROWREM];
    g_vpRowRemainderDouble = config[VPR_ROWREM2];
}

void DrawSplitBorder() {
    int w = ScreenW(), h = ScreenH();
    int n = g_numHumans;
    // Three or four players get both bars; two players get one, chosen by split mode.
    int horizontal = (n == 2 && g_splitScreenMode != 1) || n >= 3;
    int vertical = (n == 2 && g_splitScreenMode == 1) || n >= 3;
    // Depth 5.1 in front of the scene; without a track far distance the backend would divide
    // by 1 and push the bars beyond the far plane, so take a depth that stays inside.
    float z = g_farClipFloat > 5.1f ? 5.1f : 0.01f;
    R_PushState();
    R_SetTexEnv(R_TEXENV_MODULATE);
    R_SetBlendMode(R_BLEND_NONE);
    if (horizontal) {
        // Each bar is 2 * k + 2 pixels thick: 4 when the screen is wider than 320 (horizontal bar)
        // or taller than 240 (vertical bar), else 2.
        int k = w > 320 ? 1 : 0;
        float y0 = static_cast<float>(g_dispCenterY - k - 1), y1 = static_cast<float>(g_dispCenterY + k + 1);
        R_DrawQuad2DSolid(0.0f, y0, static_cast<float>(w), y1, z, 0xFF000000u);
    }
    if (vertical) {
        int k = h > 240 ? 1 : 0;
        float x0 = static_cast<float>(g_dispCenterX - k - 1), x1 = static_cast<float>(g_dispCenterX + k + 1);
        R_DrawQuad2DSolid(x0, 0.0f, x1, static_cast<float>(h), z, 0xFF000000u);
    }
    R_PopState();
}

// Marks each viewport side that lies inside the screen rather than on its border; the scissor and
// the CPU clipper share the mask.
static void SetEdgeFlags(const int* rec) {
    int e = 0;
    if (rec[VPR_TOP] > 0)
        e |= SCISSOR_TOP;
    if (rec[VPR_BOTTOM] < ScreenH() - 1)
        e |= SCISSOR_BOTTOM;
    if (rec[VPR_LEFT] > 0)
        e |= SCISSOR_LEFT;
    if (rec[VPR_RIGHT] < ScreenW() - 1)
        e |= SCISSOR_RIGHT;
    g_scissorEdge = e;
    g_cpuClipEdge = e;
}

// The scissor rectangle of a viewport record in drawable pixels (OpenGL origin bottom-left).
static void ScissorToRecord(const int* rec) {
    // Scales logical coordinates to the drawable and flips rows for OpenGL. At 640 x 480 on a 1280
    // x 960 drawable with no offset, rows 240-479 give y 0 and height 480.
    float sx = static_cast<float>(g_glBackingWidth) / static_cast<float>(ScreenW());
    float sy = static_cast<float>(g_glBackingHeight) / static_cast<float>(ScreenH());
    int x = static_cast<int>(sx * static_cast<float>(rec[VPR_LEFT])) + g_glViewportOffsetX;
    int y = static_cast<int>(sy * static_cast<float>(ScreenH() - rec[VPR_BOTTOM] - 1)) + g_glViewportOffsetY;
    int w = static_cast<int>(static_cast<float>(rec[VPR_WIDTH]) * sx);
    int h = static_cast<int>(static_cast<float>(rec[VPR_HEIGHT]) * sy);
    R_SetScissor(x, y, w, h);
    R_FlushState();
}

static int CoversScreen(const int* rec) {
    return rec[VPR_LEFT] <= 0 && rec[VPR_TOP] <= 0 && rec[VPR_RIGHT] >= ScreenW() - 1 &&
           rec[VPR_BOTTOM] >= ScreenH() - 1;
}

void RenderHUD() {
    int net = g_isNetworkGame || g_netSessionActive;
    int first = 0, last = 0;
    // In a network game only the local player's viewport is drawn; otherwise one to four viewports
    // are drawn, by the human count.
    if (net) {
        first = g_localPlayerIndex & 3;
        last = first + 1;
    } else {
        last = g_numHumans < 1 ? 1 : g_numHumans > 4 ? 4 : g_numHumans;
    }
    int multi = !net && g_numHumans > 1;
    int emerald = g_trackId == TRACK_GLIMAR_EMERALD;
    int demo = g_demoMode != DEMO_NONE;

    R_ClearAndReset();
    BeginFrame();
    SetViewportFromConfig(g_viewportArray[0]);
    // Edge flags are cleared before the back-buffer clear and again after each viewport, so one
    // viewport's mask never carries over to the next.
    g_scissorEdge = g_cpuClipEdge = 0;
    D3DAppClearBackBuffer();

    for (int vp = first; vp < last; vp++) {
        RenderCamera* cam = &g_viewportConfigArray[vp];
        g_currentRenderCam = cam;
        SetViewportFromConfig(g_viewportArray[vp]);
        // A shrunk display rectangle is scissored too, so that polygons reaching past it do
        // not draw into the black border.
        int scissor = multi || !CoversScreen(g_viewportArray[vp]);
        if (scissor)
            ScissorToRecord(g_viewportArray[vp]);
        SetViewportClipRect(cam);
        if (multi)
            SetEdgeFlags(g_viewportArray[vp]);

        // The sky strips, water reflection and ground plane are drawn in this order, behind the
        // track and racers that follow.
        ComputeParallaxAndPlayfieldState(vp, cam);
        RenderParallaxStripsD3D(vp);
        // The Glimar Emerald track draws no water reflection, ground plane, or ground and snow
        // particles.
        if (!emerald) {
            RenderWaterReflectionD3D(vp);
            if (g_objectRenderEnable)
                RenderPlayfieldGridD3D(&g_playfieldVertices[vp * 48], &g_playfieldVertices[vp * 48 + 24], cam);
        }
        if (!demo)
            DrawTimerAndStatus(net ? g_localPlayerIndex : vp);

        RenderTrackD3D();
        RenderAllCharacterModels(g_numPlayers);
        if (g_raceSubMode == SUBMODE_BALLOON)
            AnimateBalloons();
        DrawItemBoxD3D();
        DrawCollectEffectsD3D(g_collectEffectBuf);
        DrawPickupShadows();
        if (!emerald) {
            DrawGroundParticlesD3D(vp);
            DrawSnowParticlesGate(vp);
        }
        if (!g_postRaceCameraMode)
            DrawFootShadows();
        DrawOtherParticles();

        // Demo mode draws a model over the first viewport after clearing depth, so the scene
        // cannot hide it. Its three angles wrap every 64, 128 and 256 frames, as the masks 0xFC0,
        // 0xFE0 and 0xFF0 keep 6, 7 and 8 bits of f.
        if (demo && vp == first && !g_skipThisFrame) {
            R_ClearDepth();
            int f = g_totalFrames;
            RenderEnvMappedModel3D(-1500, 1125, 3072, (f * 64) & 0xFC0, (f * 32) & 0xFE0, (f * 16) & 0xFF0, 0,
                                   -2816);
        }
        if (scissor) {
            R_DisableScissor();
            R_FlushState();
        }
        g_scissorEdge = g_cpuClipEdge = 0;
    }

    // Overlays use the display rectangle record with no scissor and no edge flags.
    SetViewportFromConfig(g_viewportArray[4]);
    g_scissorEdge = g_cpuClipEdge = 0;
    if (multi)
        DrawSplitBorder();
    if (g_raceOverlayHook)
        g_raceOverlayHook();
    if (g_fadeLevel < 0)
        RenderFadeOverlay();
    EndFrame();
}

// A GL context for a headless caller: the platform window, hidden.
static int EnsureRenderWindow() {
    if (g_sdlWindow && g_sdlGLContext)
        return 1;
    // Audio goes to the dummy driver unless the caller chose one, since the last argument 0 leaves
    // an existing variable alone.
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    if (platform_init(640, 480, 0, "Kelvax") != 0) {
        // A video driver the caller chose is not overridden, so a failure with it is final.
        if (getenv("SDL_VIDEODRIVER"))
            return 0;
        // No display: fall back to the offscreen driver (Mesa software OpenGL).
        platform_shutdown();
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
        if (platform_init(640, 480, 0, "Kelvax") != 0)
            return 0;
    }
    SDL_HideWindow(g_sdlWindow);
    // With swap interval 0, buffer swaps do not wait for the display.
    SDL_GL_SetSwapInterval(0);
    return 1;
}

// A slot never built has an all-zero matrix.
static int CameraSlotBuilt(const RenderCamera* c) {
    for (int i = 0; i < 9; i++)
        if (c->viewMtx[i] != 0)
            return 1;
    return 0;
}

// Renders one race frame with 1 to 4 local split-screen viewports and saves it to path. Returns
// the screenshot result, or 0 on an empty path or no context. The human count and network flags
// are overridden for the frame and then restored, with the viewport geometry rebuilt both times.
int RenderRaceFramePNG(const char* path, int viewports) {
    if (!path || !*path)
        return 0;
    if (viewports < 1)
        viewports = 1;
    if (viewports > 4)
        viewports = 4;
    if (!EnsureRenderWindow()) {
        DebugLog("Race frame: no OpenGL context\n");
        return 0;
    }
    int savedHumans = g_numHumans;
    int savedNet = g_isNetworkGame, savedSession = g_netSessionActive;
    g_numHumans = viewports;
    g_isNetworkGame = 0;
    g_netSessionActive = 0;
    ApplyViewportGeometry();
    for (int vp = 0; vp < viewports; vp++) {
        // With no players, no camera is built and the frame uses the camera slots as they stand.
        if (!g_playerBase)
            break;
        // Only never-built slots get a chase camera, so a camera already placed by the race is
        // kept.
        if (!CameraSlotBuilt(&g_viewportConfigArray[vp])) {
            BuildChaseCamera(&g_playerBase[vp], &g_camStateTable[vp]);
            BuildCameraViewForViewport(vp);
        }
    }
    // A picture of the race itself: a fade still running is left out of it.
    int savedFade = g_fadeLevel;
    g_fadeLevel = 0;
    RenderHUD();
    g_fadeLevel = savedFade;
    int ok = Screenshot_SaveToFile(path);
    platform_gl_swap();
    g_numHumans = savedHumans;
    g_isNetworkGame = savedNet;
    g_netSessionActive = savedSession;
    // Geometry is rebuilt for the restored player count, so the next real frame lays out its own
    // viewports.
    ApplyViewportGeometry();
    if (!ok)
        DebugLog("Race frame: could not write %s\n", path);
    return ok;
}
