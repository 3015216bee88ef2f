// Render backend throughput: one frame of the game's polygon budget (10,240 textured
// add-signed triangles) drawn through the backend into a 640 x 480 window.
// Run headless with SDL_VIDEODRIVER=offscreen (Mesa software OpenGL).
#include <GL/gl.h>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <vector>

#include "core/kelvax_globals.h"
#include "platform/platform.h"
#include "render/gl/r_gl_backend.h"
#include "render/gl/texture.h"

#define BENCH_TRIANGLES 10240
#define BENCH_PAGES 8
#define BENCH_BATCH 40   // triangles per texture, as the track renderer batches by page

static std::vector<RenderVertex> s_tris;
static int s_triSize = 0;

static uint32_t NextRandom(uint32_t* s) {
    *s = *s * 1103515245u + 12345u;
    return (*s >> 8) & 0xFFFF;
}

// The window and eight textured pages, once.
static bool OpenWindow() {
    static int state = 0;
    if (state)
        return state > 0;
    if (platform_init(640, 480, 0, "kelvax render benchmark") != 0) {
        state = -1;
        return false;
    }
    SDL_GL_SetSwapInterval(0);
    g_screenWidth = 640;
    g_screenHeight = 480;
    for (int p = 0; p < BENCH_PAGES; p++) {
        uint16_t* pix = TpageAllocPixels(p, 256, 256, 0);
        for (int i = 0; i < 65536; i++)
            pix[i] = static_cast<uint16_t>(((i * 7 + p * 1231) & 0xFFFF) & ~0x0020);
        ClaimTpage(p, 256, 256, TPAGE_READY);
        R_MarkTextureDirty(p);
    }
    state = 1;
    return true;
}

static bool SetUp(int size) {
    if (!OpenWindow())
        return false;
    if (size == s_triSize)
        return true;
    s_triSize = size;
    float side = static_cast<float>(size);
    // Triangles spread over the screen, with depth.
    uint32_t seed = 12345;
    s_tris.resize(BENCH_TRIANGLES * 3);
    for (int t = 0; t < BENCH_TRIANGLES; t++) {
        float x = static_cast<float>(NextRandom(&seed) % 630), y = static_cast<float>(NextRandom(&seed) % 470);
        float depth = 100.0f + static_cast<float>(NextRandom(&seed) % 8000);
        for (int k = 0; k < 3; k++) {
            RenderVertex& v = s_tris[t * 3 + k];
            v.sx = x + (k == 1 ? side : 0.0f);
            v.sy = y + (k == 2 ? side : 0.0f);
            v.sz = depth / 88064.0f;
            v.rhw = 1.0f / depth;
            v.color = 0xFF000000u | (NextRandom(&seed) & 0xFFFFFF);
            v.specular = 0;
            v.u = static_cast<float>(NextRandom(&seed) % 256) / 256.0f;
            v.v = static_cast<float>(NextRandom(&seed) % 256) / 256.0f;
        }
    }
    return true;
}

static void BM_RaceFrame(benchmark::State& state) {
    if (!SetUp(static_cast<int>(state.range(0)))) {
        state.SkipWithError("no OpenGL window");
        return;
    }
    R_StateStats total = {};
    int frames = 0;
    for (auto _ : state) {
        R_ResetStateStats();
        R_ClearAndReset();
        BeginFrame();
        D3DAppClearBackBuffer();
        for (int t = 0; t < BENCH_TRIANGLES; t++) {
            // Renderers set page and texture environment for each polygon they draw.
            R_SetTexture((t / BENCH_BATCH) % BENCH_PAGES);
            R_SetTexEnv(R_TEXENV_ADD_SIGNED);
            R_DrawTri(&s_tris[t * 3]);
        }
        EndFrame();
        glFinish();   // count the rasterisation, not only the submission
        FlipD3D();
        R_StateStats st;
        R_GetStateStats(&st);
        total.requested += st.requested;
        total.sent += st.sent;
        total.flushes += st.flushes;
        total.draws += st.draws;
        frames++;
    }
    if (frames > 0) {
        state.counters["requested/frame"] = static_cast<double>(total.requested) / frames;
        state.counters["sent/frame"] = static_cast<double>(total.sent) / frames;
        state.counters["flushes/frame"] = static_cast<double>(total.flushes) / frames;
        state.counters["draws/frame"] = static_cast<double>(total.draws) / frames;
    }
    state.SetItemsProcessed(static_cast<int64_t>(frames) * BENCH_TRIANGLES);
    const GLubyte* renderer = glGetString(GL_RENDERER);
    state.SetLabel(renderer ? reinterpret_cast<const char*>(renderer) : "unknown renderer");
}

// Argument: triangle leg in pixels (11: about 60 pixels each, twice the screen covered;
// 1: nearly no rasterisation, so the figure is the submission cost).
BENCHMARK(BM_RaceFrame)->Arg(11)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);

BENCHMARK_MAIN();
