// Immediate-mode render backend over OpenGL: desired/current state with flush of the
// differences, the per-page filter cache, perspective-correct fans gathered into batches
// per render state, and the frame functions.
#include "render/gl/r_gl_backend.h"

#include <GL/gl.h>

#include <cmath>
#include <cstring>

#include "core/kelvax_globals.h"
#include "platform/platform.h"
#include "render/gl/screenshot.h"
#include "render/gl/texture.h"
#include "core/vertex_struct.h"

int g_glBackingWidth = 640;
int g_glBackingHeight = 480;
int g_glViewportOffsetX = 0;
int g_glViewportOffsetY = 0;
float g_farClipFloat = 0.0f;

static const R_StateSnapshot s_defaults = {
    -1, R_BLEND_ALPHA, 1, R_DEPTH_LEQUAL, 1, R_TEXENV_MODULATE, R_FILTER_NEAREST, R_CULL_NONE,
    1, 0.01f, 0, 0, 0, 640, 480,
};

static R_StateSnapshot s_desired = s_defaults;
static R_StateSnapshot s_current;
static R_StateSnapshot s_stateStack[R_STATE_STACK_DEPTH];
static int s_stackDepth = 0;
// Whether 2D texturing is on in OpenGL (a released page must not keep drawing stale texels).
static int s_texEnabled = -1;
static R_StateStats s_stats;

static void InvalidateCurrent() {
    memset(&s_current, 0xFF, sizeof(s_current));
    s_current.textureId = -99;
    s_current.alphaRef = -1.0f;
    s_texEnabled = -1;
}

static bool ValidPage(int tpage) {
    return tpage >= 0 && tpage < R_TPAGE_COUNT;
}

// ---- setters ----

void R_SetTexture(int tpageIndex) { s_stats.requested++; s_desired.textureId = tpageIndex; }
void R_SetBlendMode(R_BlendMode mode) { s_stats.requested++; s_desired.blendMode = mode; }
void R_SetDepthTest(int enable) { s_stats.requested++; s_desired.depthTest = enable ? 1 : 0; }
void R_SetDepthFunc(R_DepthFunc func) { s_stats.requested++; s_desired.depthFunc = func; }
void R_SetDepthWrite(int enable) { s_stats.requested++; s_desired.depthWrite = enable ? 1 : 0; }
void R_SetTexEnv(R_TexEnvMode mode) { s_stats.requested++; s_desired.texEnv = mode; }
void R_SetFilter(R_FilterMode mode) { s_stats.requested++; s_desired.filter = mode; }
void R_SetCullMode(R_CullMode mode) { s_stats.requested++; s_desired.cullMode = mode; }
void R_SetAlphaTest(int enable) { s_stats.requested++; s_desired.alphaTest = enable ? 1 : 0; }
void R_SetAlphaRef(float ref) { s_stats.requested++; s_desired.alphaRef = ref; }

void R_SetScissor(int x, int y, int w, int h) {
    s_stats.requested++;
    s_desired.scissorEnabled = 1;
    s_desired.scissorX = x;
    s_desired.scissorY = y;
    s_desired.scissorW = w;
    s_desired.scissorH = h;
}

void R_DisableScissor() {
    s_stats.requested++;
    s_desired.scissorEnabled = 0;
}

// ---- stack and reset ----

void R_PushState() {
    if (s_stackDepth < R_STATE_STACK_DEPTH)
        s_stateStack[s_stackDepth++] = s_desired;
}

void R_PopState() {
    if (s_stackDepth > 0)
        s_desired = s_stateStack[--s_stackDepth];
}

void R_ResetState() {
    s_desired = s_defaults;
    InvalidateCurrent();
    GL_ForgetAllTpageFilters();
    s_stackDepth = 0;
}

R_StateSnapshot R_GetDesiredState() { return s_desired; }
R_StateSnapshot R_GetCurrentState() { return s_current; }
int R_GetStackDepth() { return s_stackDepth; }

void R_GetStateStats(R_StateStats* out) {
    if (out)
        *out = s_stats;
}

void R_ResetStateStats() {
    memset(&s_stats, 0, sizeof(s_stats));
}

// ---- batch ----

// Fans that share one render state are gathered here and drawn as one indexed triangle list;
// anything that changes OpenGL state or reads the frame draws them first (R_FlushDraws).
struct BatchVertex {
    float x, y, z, w;      // homogeneous position, as the immediate path sent it
    float r, g, b, a;
    float u, v;
};

#define R_BATCH_VERTICES 4096
#define R_BATCH_INDICES (3 * R_BATCH_VERTICES)

static BatchVertex s_batchVerts[R_BATCH_VERTICES];
static GLushort s_batchIndices[R_BATCH_INDICES];
static int s_batchVertCount = 0;
static int s_batchIndexCount = 0;
static int s_arraysEnabled = 0;

void R_FlushDraws() {
    if (s_batchIndexCount == 0) {
        s_batchVertCount = 0;
        return;
    }
    if (!s_arraysEnabled) {
        glEnableClientState(GL_VERTEX_ARRAY);
        glEnableClientState(GL_COLOR_ARRAY);
        glEnableClientState(GL_TEXTURE_COORD_ARRAY);
        s_arraysEnabled = 1;
    }
    glVertexPointer(4, GL_FLOAT, sizeof(BatchVertex), &s_batchVerts[0].x);
    glColorPointer(4, GL_FLOAT, sizeof(BatchVertex), &s_batchVerts[0].r);
    glTexCoordPointer(2, GL_FLOAT, sizeof(BatchVertex), &s_batchVerts[0].u);
    glDrawElements(GL_TRIANGLES, s_batchIndexCount, GL_UNSIGNED_SHORT, s_batchIndices);
    s_stats.draws++;
    s_batchVertCount = 0;
    s_batchIndexCount = 0;
}

// ---- flush ----

// Every OpenGL state call goes through here first, so gathered fans keep the state they were
// gathered under.
static inline void BeforeStateCall() {
    if (s_batchIndexCount)
        R_FlushDraws();
}

static void SetTexturing(int on) {
    if (s_texEnabled == on)
        return;
    BeforeStateCall();
    if (on)
        glEnable(GL_TEXTURE_2D);
    else
        glDisable(GL_TEXTURE_2D);
    s_texEnabled = on;
    s_stats.sent++;
}

static void FlushTexture() {
    int id = s_desired.textureId;
    if (id == s_current.textureId) {
        if (!ValidPage(id))
            return;
        if (!GL_TpageHasPixels(id)) {
            // Released since it was bound: draw untextured rather than with stale texels.
            SetTexturing(0);
            return;
        }
        if (GL_TpageIsDirty(id)) {
            BeforeStateCall();
            GL_UploadTpage(id);
            s_stats.sent++;
        }
        SetTexturing(1);
        return;
    }
    if (id < 0) {
        SetTexturing(0);
    } else if (ValidPage(id)) {
        if (GL_TpageHasPixels(id)) {
            BeforeStateCall();
            if (GL_TpageIsDirty(id))
                GL_UploadTpage(id);
            SetTexturing(1);
            GL_BindTpage(id);
            s_stats.sent++;
        } else {
            SetTexturing(0);
        }
    }
    // Above 51: OpenGL keeps whatever it had bound.
    s_current.textureId = id;
}

// Sets the bound page's filter when it differs from the one its texture object carries.
static void GL_ApplyTpageFilter() {
    int id = s_desired.textureId;
    if (!ValidPage(id) || !GL_TpageHasPixels(id))
        return;
    int wanted = R_GetTpageFilter(id) ? R_GetTpageFilter(id) : s_desired.filter + 1;
    if (wanted == GL_TpageCarriedFilter(id))
        return;
    GLint f = wanted == 2 ? GL_LINEAR : GL_NEAREST;
    BeforeStateCall();
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, f);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, f);
    GL_SetTpageCarriedFilter(id, wanted);
    s_stats.sent++;
}

void R_FlushState() {
    s_stats.flushes++;
    FlushTexture();
    GL_ApplyTpageFilter();

    if (s_desired.depthTest != s_current.depthTest) {
        BeforeStateCall();
        if (s_desired.depthTest)
            glEnable(GL_DEPTH_TEST);
        else
            glDisable(GL_DEPTH_TEST);
        s_current.depthTest = s_desired.depthTest;
        s_stats.sent++;
    }
    if (s_desired.depthFunc != s_current.depthFunc) {
        GLenum f = s_desired.depthFunc == R_DEPTH_LESS     ? GL_LESS
                   : s_desired.depthFunc == R_DEPTH_ALWAYS ? GL_ALWAYS
                                                           : GL_LEQUAL;
        BeforeStateCall();
        glDepthFunc(f);
        s_current.depthFunc = s_desired.depthFunc;
        s_stats.sent++;
    }
    if (s_desired.depthWrite != s_current.depthWrite) {
        BeforeStateCall();
        glDepthMask(s_desired.depthWrite ? GL_TRUE : GL_FALSE);
        s_current.depthWrite = s_desired.depthWrite;
        s_stats.sent++;
    }
    if (s_desired.texEnv != s_current.texEnv) {
        BeforeStateCall();
        if (s_desired.texEnv == R_TEXENV_ADD_SIGNED) {
            // texture + vertex colour - 0.5: a vertex colour of 128 is neutral
            glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_COMBINE);
            glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_RGB, GL_ADD_SIGNED);
            glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE0_RGB, GL_TEXTURE);
            glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND0_RGB, GL_SRC_COLOR);
            glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE1_RGB, GL_PREVIOUS);
            glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND1_RGB, GL_SRC_COLOR);
        } else {
            glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
            glTexEnvf(GL_TEXTURE_ENV, GL_RGB_SCALE, 1.0f);
        }
        s_current.texEnv = s_desired.texEnv;
        s_stats.sent++;
    }
    if (s_desired.blendMode != s_current.blendMode) {
        BeforeStateCall();
        if (s_desired.blendMode == R_BLEND_ALPHA) {
            glEnable(GL_BLEND);
            glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        } else if (s_desired.blendMode == R_BLEND_ADDITIVE) {
            glEnable(GL_BLEND);
            glBlendFunc(GL_ONE, GL_ONE);
        } else {
            glDisable(GL_BLEND);
        }
        s_current.blendMode = s_desired.blendMode;
        s_stats.sent++;
    }
    s_current.filter = s_desired.filter;
    // Culling is never on: nothing else enables it, so turning it off once after each
    // reset keeps it off on every flush.
    if (s_current.cullMode != s_desired.cullMode) {
        BeforeStateCall();
        glDisable(GL_CULL_FACE);
        s_current.cullMode = s_desired.cullMode;
    }
    if (s_desired.alphaTest != s_current.alphaTest) {
        BeforeStateCall();
        if (s_desired.alphaTest)
            glEnable(GL_ALPHA_TEST);
        else
            glDisable(GL_ALPHA_TEST);
        s_current.alphaTest = s_desired.alphaTest;
        s_stats.sent++;
    }
    if (s_desired.alphaRef != s_current.alphaRef || std::isnan(s_desired.alphaRef) ||
        std::isnan(s_current.alphaRef)) {
        BeforeStateCall();
        glAlphaFunc(GL_GREATER, s_desired.alphaRef);
        s_current.alphaRef = s_desired.alphaRef;
        s_stats.sent++;
    }
    if (s_desired.scissorEnabled != s_current.scissorEnabled) {
        BeforeStateCall();
        if (s_desired.scissorEnabled)
            glEnable(GL_SCISSOR_TEST);
        else
            glDisable(GL_SCISSOR_TEST);
        s_current.scissorEnabled = s_desired.scissorEnabled;
        s_stats.sent++;
    }
    if (s_current.scissorEnabled &&
        (s_desired.scissorX != s_current.scissorX || s_desired.scissorY != s_current.scissorY ||
         s_desired.scissorW != s_current.scissorW || s_desired.scissorH != s_current.scissorH)) {
        BeforeStateCall();
        glScissor(s_desired.scissorX, s_desired.scissorY, s_desired.scissorW > 0 ? s_desired.scissorW : 0,
                  s_desired.scissorH > 0 ? s_desired.scissorH : 0);
        s_current.scissorX = s_desired.scissorX;
        s_current.scissorY = s_desired.scissorY;
        s_current.scissorW = s_desired.scissorW;
        s_current.scissorH = s_desired.scissorH;
        s_stats.sent++;
    }
}

// ---- drawing ----

static inline void BatchVertexFrom(BatchVertex* out, const RenderVertex& v) {
    const float k = 1.0f / 255.0f;
    out->r = static_cast<float>((v.color >> 16) & 0xFF) * k;
    out->g = static_cast<float>((v.color >> 8) & 0xFF) * k;
    out->b = static_cast<float>(v.color & 0xFF) * k;
    out->a = static_cast<float>(v.color >> 24) * k;
    out->u = v.u;
    out->v = v.v;
    // Homogeneous position: after the divide the vertex lands on (sx, sy, sz) while colour
    // and texture coordinates interpolate with perspective.
    float w = v.rhw > 0.0f ? 1.0f / v.rhw : 1.0f;
    out->x = v.sx * w;
    out->y = v.sy * w;
    out->z = v.sz * w;
    out->w = w;
}

void R_DrawTriFan(const RenderVertex* v, int count) {
    if (!v || count <= 2)
        return;
    // A state change draws what is gathered before OpenGL hears of it.
    R_FlushState();
    s_stats.fans++;
    if (count > R_BATCH_VERTICES) {
        // Longer than the whole batch: sent on its own, a fan at a time.
        R_FlushDraws();
        for (int start = 1; start + 1 < count; start += R_BATCH_VERTICES - 2) {
            int n = count - start + 1 < R_BATCH_VERTICES ? count - start + 1 : R_BATCH_VERTICES;
            BatchVertexFrom(&s_batchVerts[0], v[0]);
            for (int i = 1; i < n; i++)
                BatchVertexFrom(&s_batchVerts[i], v[start + i - 1]);
            for (int i = 1; i + 1 < n; i++) {
                s_batchIndices[s_batchIndexCount++] = 0;
                s_batchIndices[s_batchIndexCount++] = static_cast<GLushort>(i);
                s_batchIndices[s_batchIndexCount++] = static_cast<GLushort>(i + 1);
            }
            s_batchVertCount = n;
            R_FlushDraws();
        }
        return;
    }
    if (s_batchVertCount + count > R_BATCH_VERTICES)
        R_FlushDraws();
    int base = s_batchVertCount;
    for (int i = 0; i < count; i++)
        BatchVertexFrom(&s_batchVerts[base + i], v[i]);
    for (int i = 1; i + 1 < count; i++) {
        s_batchIndices[s_batchIndexCount++] = static_cast<GLushort>(base);
        s_batchIndices[s_batchIndexCount++] = static_cast<GLushort>(base + i);
        s_batchIndices[s_batchIndexCount++] = static_cast<GLushort>(base + i + 1);
    }
    s_batchVertCount += count;
}

void R_DrawTri(const RenderVertex* v) {
    R_DrawTriFan(v, 3);
}

void R_DrawQuad(const RenderVertex* v) {
    R_DrawTriFan(v, 4);
}

void R_DrawQuad2D(float x0, float y0, float x1, float y1, float u0, float v0, float u1, float v1,
                  float z, uint32_t color) {
    float far = g_farClipFloat > 0.0f ? g_farClipFloat : 1.0f;
    float sz = z / far;
    float rhw = z > 0.0f ? 1.0f / z : 1.0f;
    RenderVertex q[4] = {
        {x0, y0, sz, rhw, color, 0, u0, v0},
        {x1, y0, sz, rhw, color, 0, u1, v0},
        {x1, y1, sz, rhw, color, 0, u1, v1},
        {x0, y1, sz, rhw, color, 0, u0, v1},
    };
    R_DrawTriFan(q, 4);
}

void R_DrawQuad2DSolid(float x0, float y0, float x1, float y1, float z, uint32_t color) {
    int saved = s_desired.textureId;
    s_desired.textureId = -1;
    R_DrawQuad2D(x0, y0, x1, y1, 0.0f, 0.0f, 0.0f, 0.0f, z, color);
    s_desired.textureId = saved;
}

// ---- frame ----

void R_ComputeLetterbox(int w, int h, int* outW, int* outH, int* outX, int* outY) {
    if (w < 1)
        w = 1;
    if (h < 1)
        h = 1;
    int vw, vh;
    if (4LL * h < 3LL * w) {
        vw = static_cast<int>(4LL * h / 3);
        vh = h;
    } else {
        vw = w;
        vh = static_cast<int>(3LL * w / 4);
    }
    *outW = vw;
    *outH = vh;
    *outX = (w - vw) / 2;
    *outY = (h - vh) / 2;
}

// ---- frame pacing ----

// A window system swap waits for the frame before, but an offscreen or pbuffer swap does not:
// the software rasterizer then queues frame after frame, each holding its binned draws, and the
// process grows by hundreds of megabytes while it falls behind. Before each swap the frame
// before it must be done (one frame still overlaps the next one's building).
typedef GLsync(APIENTRY* FenceSyncFn)(GLenum, GLbitfield);
typedef GLenum(APIENTRY* ClientWaitSyncFn)(GLsync, GLbitfield, GLuint64);
typedef void(APIENTRY* DeleteSyncFn)(GLsync);
static FenceSyncFn s_fenceSync = nullptr;
static ClientWaitSyncFn s_clientWaitSync = nullptr;
static DeleteSyncFn s_deleteSync = nullptr;
static int s_syncLookedUp = 0;
static GLsync s_frameFence = nullptr;
static SDL_GLContext s_fenceContext = nullptr;   // the context the fence belongs to
static int s_waitAfterSwap = 0;

static void LookUpSync() {
    if (!SDL_GL_GetCurrentContext())
        return;   // asked again once there is a context
    s_syncLookedUp = 1;
    if (!SDL_GL_ExtensionSupported("GL_ARB_sync"))
        return;
    s_fenceSync = reinterpret_cast<FenceSyncFn>(SDL_GL_GetProcAddress("glFenceSync"));
    s_clientWaitSync = reinterpret_cast<ClientWaitSyncFn>(SDL_GL_GetProcAddress("glClientWaitSync"));
    s_deleteSync = reinterpret_cast<DeleteSyncFn>(SDL_GL_GetProcAddress("glDeleteSync"));
    if (!s_fenceSync || !s_clientWaitSync || !s_deleteSync)
        s_fenceSync = nullptr;
}

static void BeforeSwap() {
    R_FlushDraws();
    if (!s_syncLookedUp)
        LookUpSync();
    if (!s_fenceSync)
        return;
    SDL_GLContext context = SDL_GL_GetCurrentContext();
    // A fence of a context since destroyed (the window made again) is only forgotten.
    if (s_frameFence && s_fenceContext == context) {
        // A second at most: a driver that never signals slows the game, never stops it.
        s_clientWaitSync(s_frameFence, GL_SYNC_FLUSH_COMMANDS_BIT, 1000000000ull);
        s_deleteSync(s_frameFence);
    }
    s_frameFence = context ? s_fenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0) : nullptr;
    s_fenceContext = context;
}

void R_SetWaitAfterSwap(int on) {
    s_waitAfterSwap = on ? 1 : 0;
}

// A race frame is waited for right after its swap. Its first frames make the software renderer
// compile most of its programs; were the next frame built while the last one is still being
// rasterized, the compiler's and the rasterizer's working memory would peak together (about
// 2.5 MB more at a race's peak). The front end keeps the overlap: its frames are small.
static void AfterSwap() {
    if (!s_waitAfterSwap || !s_frameFence || !s_clientWaitSync)
        return;
    if (s_fenceContext == SDL_GL_GetCurrentContext()) {
        s_clientWaitSync(s_frameFence, GL_SYNC_FLUSH_COMMANDS_BIT, 1000000000ull);
        s_deleteSync(s_frameFence);
    }
    s_frameFence = nullptr;
}

void BeginFrame() {
    VertexStoreClearDepths();
    R_FlushDraws();
    platform_set_before_swap_hook(BeforeSwap);
    GL_InitTextures();

    int w = 640, h = 480;
    platform_get_drawable_size(&w, &h);
    R_ComputeLetterbox(w, h, &g_glBackingWidth, &g_glBackingHeight, &g_glViewportOffsetX,
                       &g_glViewportOffsetY);
    glViewport(g_glViewportOffsetX, g_glViewportOffsetY, g_glBackingWidth, g_glBackingHeight);

    // Virtual-screen pixels to device coordinates: x = 2 sx / W - 1, y = 1 - 2 sy / H,
    // z = 2 sz - 1 (H cancels out between the two matrices).
    double sw = g_screenWidth > 0 ? g_screenWidth : 640;
    double sh = g_screenHeight > 0 ? g_screenHeight : 480;
    double H = sh;
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(-1.0, 1.0, -H, H, 0.0, -1.0);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glTranslated(-1.0, H, 0.0);
    glScaled(2.0 / sw, -2.0 * H / sh, 1.0);

    R_ResetState();
}

// No glFlush: the swap submits the frame, and a flush here would cut one frame into several
// batches of work for the software rasterizer (a clear on its own, then the rest).
void EndFrame() {
    R_FlushDraws();
}

void R_EndFrame() {
    EndFrame();
}

void FlipD3D() {
    R_FlushDraws();
    Screenshot_SaveIfRequested();
    platform_gl_swap();
    AfterSwap();
}

void R_Flip() {
    FlipD3D();
}

void D3DAppClearBackBuffer() {
    R_SetScissor(g_glViewportOffsetX, g_glViewportOffsetY, g_glBackingWidth, g_glBackingHeight);
    R_FlushState();
    R_FlushDraws();
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    R_DisableScissor();
    R_FlushState();
}

void R_ClearDepth() {
    R_FlushState();
    R_FlushDraws();
    glClear(GL_DEPTH_BUFFER_BIT);
}

void R_ClearScreen() {
    if (SDL_GL_GetCurrentContext()) {
        R_DisableScissor();
        R_SetDepthWrite(1);
        R_FlushState();
        R_FlushDraws();
        glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        R_SetScissor(g_glViewportOffsetX, g_glViewportOffsetY, g_glBackingWidth, g_glBackingHeight);
        R_FlushState();
    }
}

void R_ClearAndReset() {
    R_ClearScreen();
    ProcessTpageStates();
}
