// A whole race frame as the game draws it, 600 ticks into a race of five computer racers on
// a generated track set up as the quick race sets it up: sky, water band, ground plane, track,
// racers' models, shadows, effect sprites, the rain and the HUD in one and in four viewports at
// 640 x 480 (and the same frames without the rain drawn). Run headless with
// SDL_VIDEODRIVER=offscreen (Mesa software OpenGL); the data set is generated first.
#include <GL/gl.h>
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdint>

#include "render/camera.h"
#include "render/fade_overlay.h"
#include "render/gl/r_gl_backend.h"
#include "shell/game_loop.h"
#include "shell/init.h"
#include "core/kelvax_globals.h"
#include "platform/platform.h"
#include "core/player_struct.h"
#include "shell/quick_race.h"
#include "render/render_scene.h"
#include "core/util.h"
#include "bench_data.h"

#define BENCH_TRACK 1

static bool SetUpRace() {
    static int state = 0;
    if (state)
        return state > 0;
    state = -1;
    if (!EnterGeneratedDataSet())
        return false;
    // The window comes first, as in the game, so the level's pages go straight to OpenGL.
    if (platform_init(640, 480, 0, "kelvax race frame benchmark") != 0)
        return false;
    SDL_GL_SetSwapInterval(0);
    g_screenWidth = 640;
    g_screenHeight = 480;
    StartUpWithoutWindow();
    QuickRaceAssign(BENCH_TRACK, 0, 1);
    g_forcedWeather = WEATHER_RAIN;
    RaceSetup();
    RaceStart();
    uint16_t words[4] = {0, 0, 0, 0};
    for (int t = 0; t < 600; t++)
        RunRaceTick(words, 0);
    state = 1;
    return true;
}

static void BM_RaceFrame(benchmark::State& state) {
    if (!SetUpRace()) {
        state.SkipWithError("no window or no generated data set");
        return;
    }
    int viewports = static_cast<int>(state.range(0));
    g_numHumans = viewports;
    g_weatherType = state.range(1) ? WEATHER_RAIN : WEATHER_CLEAR;   // only the rain's draw reads it
    g_fadeLevel = 0;
    ApplyViewportGeometry();
    for (int vp = 0; vp < viewports; vp++) {
        BuildChaseCamera(&g_playerBase[vp], &g_camStateTable[vp]);
        BuildCameraViewForViewport(vp);
    }
    R_StateStats total = {};
    int frames = 0;
    for (auto _ : state) {
        R_ResetStateStats();
        RenderHUD();
        glFinish();
        platform_gl_swap();
        R_StateStats st;
        R_GetStateStats(&st);
        total.fans += st.fans;
        total.draws += st.draws;
        total.sent += st.sent;
        frames++;
    }
    if (frames > 0) {
        state.counters["fans/frame"] = static_cast<double>(total.fans) / frames;
        state.counters["draws/frame"] = static_cast<double>(total.draws) / frames;
        state.counters["sent/frame"] = static_cast<double>(total.sent) / frames;
    }
    const GLubyte* renderer = glGetString(GL_RENDERER);
    state.SetLabel(renderer ? reinterpret_cast<const char*>(renderer) : "unknown renderer");
    g_weatherType = WEATHER_RAIN;
}

// Arguments: number of viewports, rain drawn (1) or not (0).
BENCHMARK(BM_RaceFrame)
    ->Args({1, 1})
    ->Args({4, 1})
    ->Args({1, 0})
    ->Args({4, 0})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(3.0);

BENCHMARK_MAIN();
