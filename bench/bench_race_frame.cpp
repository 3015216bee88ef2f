// One race frame (clear, track renderer, split borders) at 640 x 480 with one and with four
// viewports, on a generated track. Run headless with SDL_VIDEODRIVER=offscreen (Mesa software
// OpenGL); the data set is generated into a temporary directory first.
#include <GL/gl.h>
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "camera.h"
#include "fade_overlay.h"
#include "kelvax_globals.h"
#include "platform/platform.h"
#include "player_struct.h"
#include "r_gl_backend.h"
#include "render_scene.h"
#include "texture.h"
#include "track_load.h"
#include "bench_data.h"

#define BENCH_TRACK 1

static bool SetUpRace() {
    static int state = 0;
    if (state)
        return state > 0;
    state = -1;
    if (!EnterGeneratedDataSet())
        return false;
    if (platform_init(640, 480, 0, "kelvax race frame benchmark") != 0)
        return false;
    SDL_GL_SetSwapInterval(0);
    g_screenWidth = 640;
    g_screenHeight = 480;
    InitTrackStorage();
    g_trackId = BENCH_TRACK;
    g_nextLoadFilename = s_trackBinPaths[BENCH_TRACK];
    LoadTrack3();
    LoadTerrain();
    ParseTerrainHeader();
    if (g_totalObjects <= 0 || g_posDataCount4 < 4)
        return false;
    // Textured pages with a little pattern so that texturing costs what it does in a race.
    for (int p = 0; p < TPAGE_COUNT; p++) {
        uint16_t* pix = TpageAllocPixels(p, 256, 256, 0);
        if (!pix)
            return false;
        for (int i = 0; i < 65536; i++)
            pix[i] = static_cast<uint16_t>(TpageRGB5(120 + (i & 63), 140 + ((i >> 8) & 63), 100 + p));
        ClaimTpage(p, 256, 256, TPAGE_READY);
        R_MarkTextureDirty(p);
    }
    state = 1;
    return true;
}

static void PlaceRacers(int viewports) {
    int n = g_posDataCount4;
    for (int vp = 0; vp < viewports; vp++) {
        int k = (vp * n / 4 + 3) % n;
        const int32_t* a = &g_splineWaypoints[k * 3];
        const int32_t* b = &g_splineWaypoints[((k + 1) % n) * 3];
        Player* p = &g_playerBase[vp];
        memset(p, 0, sizeof(*p));
        p->posX = a[0] * 4096;
        p->posY = -a[1] * 4096;
        p->posZ = a[2] * 4096;
        int heading = static_cast<int>(std::lround(std::atan2(b[0] - a[0], b[2] - a[2]) * 4096.0 / (2 * M_PI)));
        p->moveMode = static_cast<int16_t>(heading & 0xFFF);
        memset(&g_camStateTable[vp], 0, sizeof(CamStateEntry));
        BuildChaseCamera(p, &g_camStateTable[vp]);
        BuildCameraViewForViewport(vp);
    }
}

static void BM_RaceFrameTrack(benchmark::State& state) {
    if (!SetUpRace()) {
        state.SkipWithError("no window or no generated track");
        return;
    }
    int viewports = static_cast<int>(state.range(0));
    g_numHumans = viewports;
    g_fadeLevel = 0;
    ApplyViewportGeometry();
    PlaceRacers(viewports);
    long objects = 0, frames = 0;
    for (auto _ : state) {
        g_processedObjectCount = 0;
        RenderHUD();
        glFinish();
        platform_gl_swap();
        objects += g_processedObjectCount;
        frames++;
    }
    if (frames > 0)
        state.counters["objects/frame"] = static_cast<double>(objects) / frames;
    const GLubyte* renderer = glGetString(GL_RENDERER);
    state.SetLabel(renderer ? reinterpret_cast<const char*>(renderer) : "unknown renderer");
}

// Argument: number of viewports.
BENCHMARK(BM_RaceFrameTrack)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);

BENCHMARK_MAIN();
