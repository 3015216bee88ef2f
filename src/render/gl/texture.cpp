// Texture page store: pixel buffers, flags, lazy OpenGL upload in three formats and the
// page group lifecycle. The RAW loaders and recolourings are in texture_raw.cpp.
#include "render/gl/texture.h"

#include <GL/gl.h>
#include <SDL.h>

#include <cstdlib>
#include <cstring>

#include "render/gl/r_gl_backend.h"


// Keeps each texture page's 16-bit pixel buffer, claimed size and lifecycle state, and turns pages
// into OpenGL textures lazily: anything that changes how a page should look marks it dirty and
// forgets the filter its texture object carries, and the backend's flush calls GL_UploadTpage for
// a dirty page when it is next drawn. An upload takes the first source present: the RGBA8
// replacement, then the pending RGBA image (freed once sent), then the 16-bit buffer converted
// texel by texel. Released pages lose their pixels in ProcessTpageStates and become dirty. Texture
// names are created once a GL context exists, and every page is marked dirty at that moment.
uint16_t* g_tpagePixelBuf[TPAGE_COUNT];
int g_tpageWidth[TPAGE_COUNT];
int g_tpageHeight[TPAGE_COUNT];
unsigned char g_tpageStateArray[TPAGE_COUNT];

int g_tpageCharacters = 0;
int g_tpagePlayfield1 = 0;
int g_tpagePlayfield2 = 0;
int g_tpageObjects = 0;
int g_tpageCharBase = 0;
int g_tpageParallax1 = 0;
int g_tpageParallax2 = 0;
int g_tpageExtra = 0;
int g_tpageCount = 0;
int g_uiTexPage = 0;
int g_tpageUIAlt = 0;

float g_uvLUT256[256];

#define TPAGE_MAX_SIDE 512

// Capacity can exceed the claimed w*h after a smaller reallocation reuses a larger buffer;
// TpageSize clips against it.
static int s_tpagePixelCap[TPAGE_COUNT];     // pixels the buffer holds
static GLuint s_glTextures[TPAGE_COUNT];
static int s_texturesCreated = 0;
static int s_glTextureDirty[TPAGE_COUNT];
static int s_tpageNoColorKey[TPAGE_COUNT];
static int s_tpageGreen6[TPAGE_COUNT];
static unsigned char* s_tpageRGBA8Buf[TPAGE_COUNT];
static unsigned char* s_pendingRGBA[TPAGE_COUNT];
static int s_pendingRGBAWidth[TPAGE_COUNT];
static int s_pendingRGBAHeight[TPAGE_COUNT];
// One conversion scratch shared by full and sub-rectangle uploads, sized for the largest allowed
// page.
static uint16_t s_rgba4Storage[TPAGE_MAX_SIDE * TPAGE_MAX_SIDE];

// Filter override of each page, and the filter its texture object carries.
static unsigned char s_tpageFilter[TPAGE_COUNT];
// 0 means unknown, so the next flush sends the filter again; otherwise 1 for nearest and 2 for
// linear, as in s_tpageFilter.
static unsigned char s_glTextureFilter[TPAGE_COUNT];

static bool ValidPage(int tpage) {
    return tpage >= 0 && tpage < TPAGE_COUNT;
}

// Texel centres: i = 0 gives 0.5/256, about 0.00195; i = 255 gives 255.5/256.
void InitUVLUT() {
    for (int i = 0; i < 256; i++)
        g_uvLUT256[i] = (static_cast<float>(i) + 0.5f) / 256.0f;
}

// A buffer that already holds w*h pixels is reused; for example, 256x256 and then 128x128 keeps
// the 65536-pixel buffer. When zero is set, the whole capacity is cleared, not just w*h. The
// claimed width and height are left untouched.
uint16_t* TpageAllocPixels(int tpage, int w, int h, int zero) {
    if (!ValidPage(tpage) || w < 1 || h < 1 || w > TPAGE_MAX_SIDE || h > TPAGE_MAX_SIDE)
        return nullptr;
    int n = w * h;
    if (!g_tpagePixelBuf[tpage] || s_tpagePixelCap[tpage] < n) {
        free(g_tpagePixelBuf[tpage]);
        g_tpagePixelBuf[tpage] = static_cast<uint16_t*>(malloc(static_cast<size_t>(n) * 2));
        s_tpagePixelCap[tpage] = g_tpagePixelBuf[tpage] ? n : 0;
        if (!g_tpagePixelBuf[tpage])
            return nullptr;
    }
    if (zero)
        memset(g_tpagePixelBuf[tpage], 0, static_cast<size_t>(s_tpagePixelCap[tpage]) * 2);
    return g_tpagePixelBuf[tpage];
}

static void FreePixels(int tpage) {
    free(g_tpagePixelBuf[tpage]);
    g_tpagePixelBuf[tpage] = nullptr;
    s_tpagePixelCap[tpage] = 0;
}

// Unset sizes read as 256 and are clamped to 512. When the buffer is smaller than the claim, the
// height shrinks: a 256x256 claim over a 32768-pixel buffer reports 256x128.
void TpageSize(int tpage, int* w, int* h) {
    int pw = 256, ph = 256;
    if (ValidPage(tpage)) {
        pw = g_tpageWidth[tpage] > 0 ? g_tpageWidth[tpage] : 256;
        ph = g_tpageHeight[tpage] > 0 ? g_tpageHeight[tpage] : 256;
        if (pw > TPAGE_MAX_SIDE)
            pw = TPAGE_MAX_SIDE;
        if (ph > TPAGE_MAX_SIDE)
            ph = TPAGE_MAX_SIDE;
        // A claimed size larger than the buffer must never be read past its end.
        if (g_tpagePixelBuf[tpage] && pw * ph > s_tpagePixelCap[tpage])
            ph = s_tpagePixelCap[tpage] / pw;
    }
    *w = pw;
    *h = ph;
}

// ---- bookkeeping ----

void ClaimTpage(int tpage, int w, int h, int state) {
    // A new claim starts with 5-bit green again.
    if (!ValidPage(tpage))
        return;
    g_tpageWidth[tpage] = w;
    g_tpageHeight[tpage] = h;
    g_tpageStateArray[tpage] = static_cast<unsigned char>(state);
    s_tpageGreen6[tpage] = 0;
}

// The filter is forgotten because an upload resets the texture object to nearest.
void R_MarkTextureDirty(int tpage) {
    if (!ValidPage(tpage))
        return;
    R_ForgetTpageFilter(tpage);
    s_glTextureDirty[tpage] = 1;
}

void R_ClearTextureDirty(int tpage) {
    // Before any texture exists nothing was uploaded: the page stays to be uploaded.
    if (ValidPage(tpage) && s_texturesCreated)
        s_glTextureDirty[tpage] = 0;
}

void R_FreezeTexture(int tpage) {
    GL_FreezeTpage(tpage);
}

void R_SetNoColorKey(int tpage) {
    if (!ValidPage(tpage))
        return;
    s_tpageNoColorKey[tpage] = 1;
    R_MarkTextureDirty(tpage);
}

void R_ClearNoColorKey(int tpage) {
    if (!ValidPage(tpage))
        return;
    s_tpageNoColorKey[tpage] = 0;
    R_MarkTextureDirty(tpage);
}

void R_SetTpageGreen6(int tpage, int on) {
    if (ValidPage(tpage))
        s_tpageGreen6[tpage] = on ? 1 : 0;
}

// The page takes ownership of rgba; the previous buffer is freed unless it is the same pointer.
// The buffer is uploaded at the page's TpageSize dimensions.
void R_SetTpageRGBA8(int tpage, unsigned char* rgba) {
    if (!ValidPage(tpage))
        return;
    if (s_tpageRGBA8Buf[tpage] != rgba)
        free(s_tpageRGBA8Buf[tpage]);
    s_tpageRGBA8Buf[tpage] = rgba;
    R_MarkTextureDirty(tpage);
}

// Takes ownership of rgba even on failure: an invalid page frees it at once.
void R_SetPendingRGBA(int tpage, unsigned char* rgba, int w, int h) {
    if (!ValidPage(tpage)) {
        free(rgba);
        return;
    }
    if (s_pendingRGBA[tpage] != rgba)
        free(s_pendingRGBA[tpage]);
    s_pendingRGBA[tpage] = rgba;
    s_pendingRGBAWidth[tpage] = w;
    s_pendingRGBAHeight[tpage] = h;
    R_MarkTextureDirty(tpage);
}

int GL_TpageHasPixels(int tpage) {
    return ValidPage(tpage) && g_tpagePixelBuf[tpage] != nullptr;
}

int GL_TpageIsDirty(int tpage) {
    return ValidPage(tpage) && s_glTextureDirty[tpage];
}

int TpageNoColorKey(int tpage) {
    return ValidPage(tpage) && s_tpageNoColorKey[tpage];
}

int TpageGreen6(int tpage) {
    return ValidPage(tpage) && s_tpageGreen6[tpage];
}

const unsigned char* TpagePendingRGBA(int tpage, int* w, int* h) {
    if (!ValidPage(tpage) || !s_pendingRGBA[tpage])
        return nullptr;
    if (w)
        *w = s_pendingRGBAWidth[tpage];
    if (h)
        *h = s_pendingRGBAHeight[tpage];
    return s_pendingRGBA[tpage];
}

// ---- upload ----

uint16_t GL_ConvertTexel(uint16_t p, int colourKeyed, int green6) {
    // Unkeyed pages become 5-6-5. Red and blue bits are kept, and green is either bits 5-10 as
    // they stand (green6) or bits 6-10 widened by repeating the top bit, so 31 becomes 63 and 16
    // becomes 33. Keyed pages become 5-5-5-1: blue moves up one bit, and alpha is 0 only for the
    // key colour.
    if (!colourKeyed) {
        int g5 = (p >> 6) & 31;
        int g6 = green6 ? (p >> 5) & 63 : (g5 << 1) | (g5 >> 4);
        return static_cast<uint16_t>((p & 0xF81F) | (g6 << 5));
    }
    int alpha = TpageIsKey(p) ? 0 : 1;
    return static_cast<uint16_t>((p & 0xF800) | (((p >> 6) & 31) << 6) | ((p & 31) << 1) | alpha);
}

// Texture names exist only in a context: a level may be set up before there is one (the
// headless runner makes its window for the picture afterwards), and then every page is
// uploaded once the context is there.
void GL_InitTextures() {
    // Gathered fans are drawn before the first OpenGL call made here.
    if (s_texturesCreated || !SDL_GL_GetCurrentContext())
        return;
    R_FlushDraws();
    glGenTextures(TPAGE_COUNT, s_glTextures);
    s_texturesCreated = 1;
    for (int i = 0; i < TPAGE_COUNT; i++)
        s_glTextureDirty[i] = 1;
}

void GL_BindTpage(int tpage) {
    if (ValidPage(tpage) && s_texturesCreated) {
        R_FlushDraws();
        glBindTexture(GL_TEXTURE_2D, s_glTextures[tpage]);
    }
}

// Uploads leave the texture the draw path had bound in place, so an upload of another
// page (freeze, sub-rectangle) cannot change what the next draw samples.
struct SavedBinding {
    GLint name;
};

// The binding is read back from OpenGL, so it matches what the draw path really bound, even with
// no tracked state.
static SavedBinding SaveBinding() {
    SavedBinding b;
    b.name = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &b.name);
    return b;
}

static void RestoreBinding(const SavedBinding& b) {
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(b.name));
}

// A page with no 16-bit buffer is never uploaded, even when an RGBA8 replacement is set.
void GL_UploadTpage(int tpage) {
    if (!ValidPage(tpage))
        return;
    GL_InitTextures();
    if (!g_tpagePixelBuf[tpage] || !s_texturesCreated)
        return;
    R_FlushDraws();   // gathered fans may sample this page's old texels
    SavedBinding saved = SaveBinding();
    glBindTexture(GL_TEXTURE_2D, s_glTextures[tpage]);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    R_ForgetTpageFilter(tpage);   // the filter is nearest now, whatever the cache said

    int w, h;
    TpageSize(tpage, &w, &h);
    if (s_tpageRGBA8Buf[tpage]) {
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                     s_tpageRGBA8Buf[tpage]);
    } else if (s_pendingRGBA[tpage]) {
        // A pending image with an out-of-range size is not sent, but it is still freed and the
        // page is still cleared of its dirty mark.
        int pw = s_pendingRGBAWidth[tpage], ph = s_pendingRGBAHeight[tpage];
        if (pw > 0 && ph > 0 && pw <= TPAGE_MAX_SIDE && ph <= TPAGE_MAX_SIDE)
            glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, pw, ph, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                         s_pendingRGBA[tpage]);
        free(s_pendingRGBA[tpage]);
        s_pendingRGBA[tpage] = nullptr;
    } else {
        const uint16_t* src = g_tpagePixelBuf[tpage];
        int keyed = !s_tpageNoColorKey[tpage];
        int g6 = s_tpageGreen6[tpage];
        int n = w * h;
        for (int i = 0; i < n; i++)
            s_rgba4Storage[i] = GL_ConvertTexel(src[i], keyed, g6);
        // Only keyed pages get an alpha bit; unkeyed ones upload as opaque RGB.
        if (keyed)
            glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB5_A1, w, h, 0, GL_RGBA, GL_UNSIGNED_SHORT_5_5_5_1,
                         s_rgba4Storage);
        else
            glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, w, h, 0, GL_RGB, GL_UNSIGNED_SHORT_5_6_5,
                         s_rgba4Storage);
    }
    s_glTextureDirty[tpage] = 0;
    RestoreBinding(saved);
}

void GL_FreezeTpage(int tpage) {
    if (GL_TpageHasPixels(tpage))
        GL_UploadTpage(tpage);
}

// The rectangle is clipped to the page: x = -4 and w = 10 on a 256-wide page give x = 0 and w = 6.
// The texels are converted keyed and 5-5-5-1 into rows packed at width w, so the texture must
// already hold a keyed upload of the same size. The page's dirty mark is not changed.
void R_UploadTextureSubRect(int tpage, int x, int y, int w, int h) {
    if (!GL_TpageHasPixels(tpage) || !s_texturesCreated)
        return;
    int pw, ph;
    TpageSize(tpage, &pw, &ph);
    if (x < 0) {
        w += x;
        x = 0;
    }
    if (y < 0) {
        h += y;
        y = 0;
    }
    if (x + w > pw)
        w = pw - x;
    if (y + h > ph)
        h = ph - y;
    if (w <= 0 || h <= 0)
        return;
    const uint16_t* src = g_tpagePixelBuf[tpage];
    for (int row = 0; row < h; row++)
        for (int col = 0; col < w; col++)
            s_rgba4Storage[row * w + col] = GL_ConvertTexel(src[(y + row) * pw + x + col], 1, 0);
    // Gathered fans are drawn only now, just before the first OpenGL call, since the conversion
    // above touches no OpenGL state.
    R_FlushDraws();
    SavedBinding saved = SaveBinding();
    glBindTexture(GL_TEXTURE_2D, s_glTextures[tpage]);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexSubImage2D(GL_TEXTURE_2D, 0, x, y, w, h, GL_RGBA, GL_UNSIGNED_SHORT_5_5_5_1, s_rgba4Storage);
    RestoreBinding(saved);
}

// ---- group lifecycle ----

void ProcessTpageStates() {
    // CLAIMED pages become READY. RELEASE pages lose their pixels and pending image, but keep any
    // RGBA8 replacement, and are marked dirty so that a later refill is sent again.
    for (int i = 0; i < TPAGE_COUNT; i++) {
        if (g_tpageStateArray[i] == TPAGE_CLAIMED) {
            g_tpageStateArray[i] = TPAGE_READY;
        } else if (g_tpageStateArray[i] == TPAGE_RELEASE) {
            FreePixels(i);
            free(s_pendingRGBA[i]);
            s_pendingRGBA[i] = nullptr;
            s_glTextureDirty[i] = 1;
            g_tpageStateArray[i] = TPAGE_FREE;
        }
    }
}

// The network screens keep their artwork in the last three pages across every release.
static bool KeptPage(int tpage) {
    return tpage >= 49 && tpage <= 51;
}

// Every non-free page outside 49-51 is released and freed at once, and their filter overrides are
// cleared.
void SetupD3DTexturesBegin() {
    for (int i = 0; i < TPAGE_COUNT; i++) {
        if (KeptPage(i))
            continue;
        R_ClearTpageFilter(i);
        if (g_tpageStateArray[i] != TPAGE_FREE)
            g_tpageStateArray[i] = TPAGE_RELEASE;
    }
    ProcessTpageStates();
}

// Releases from the UI page upward, treating a negative index as 0; pages below it and any filter
// overrides stay as they are.
void SetupMenuTexturesD3D() {
    int first = g_uiTexPage < 0 ? 0 : g_uiTexPage;
    for (int i = first; i < TPAGE_COUNT; i++) {
        if (KeptPage(i))
            continue;
        if (g_tpageStateArray[i] != TPAGE_FREE)
            g_tpageStateArray[i] = TPAGE_RELEASE;
    }
    ProcessTpageStates();
}

// Every page that has pixels is uploaded again at its next bind, with its filter sent afresh.
void FinalizeMenuTexturesD3D() {
    for (int i = 0; i < TPAGE_COUNT; i++)
        if (g_tpagePixelBuf[i])
            R_MarkTextureDirty(i);
}

void FinalizeD3DTextures() {
    FinalizeMenuTexturesD3D();
}

// Loaders drop an RGBA8 replacement when new pixels arrive.
void TpageDropRGBA8(int tpage) {
    if (!ValidPage(tpage))
        return;
    free(s_tpageRGBA8Buf[tpage]);
    s_tpageRGBA8Buf[tpage] = nullptr;
}

// ---- filters ----

void R_SetTpageFilter(int tpage, R_FilterMode mode) {
    // Stores mode + 1 so that 0 can mean no override. The backend uses the override when it is
    // non-zero and the global filter + 1 otherwise; the value 2 selects linear.
    if (ValidPage(tpage))
        s_tpageFilter[tpage] = static_cast<unsigned char>(mode + 1);
}

void R_ClearTpageFilter(int tpage) {
    if (ValidPage(tpage))
        s_tpageFilter[tpage] = 0;
}

int R_GetTpageFilter(int tpage) {
    return ValidPage(tpage) ? s_tpageFilter[tpage] : 0;
}

int GL_TpageCarriedFilter(int tpage) {
    return ValidPage(tpage) ? s_glTextureFilter[tpage] : 0;
}

void GL_SetTpageCarriedFilter(int tpage, int filter) {
    if (ValidPage(tpage))
        s_glTextureFilter[tpage] = static_cast<unsigned char>(filter);
}

void R_ForgetTpageFilter(int tpage) {
    if (ValidPage(tpage))
        s_glTextureFilter[tpage] = 0;
}

// R_ResetState calls this each frame. A carried 0 never equals a wanted 1 or 2, so every page has
// its filter sent again at its first flush in the frame.
void GL_ForgetAllTpageFilters() {
    memset(s_glTextureFilter, 0, sizeof(s_glTextureFilter));
}
