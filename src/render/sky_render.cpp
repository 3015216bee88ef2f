// Sky, panorama strip and water band: the distant world behind the track in every viewport.
// The panorama page (the first page after the track's own) holds the 6.5-unit strip as seven
// pieces; one unit is g_projScaleXCurrent pixels wide and g_projScaleY / 2 high.
#include "render/sky_render.h"

#include <cmath>

#include "core/kelvax_globals.h"
#include "core/util.h"
#include "persist/save.h"
#include "render/camera.h"
#include "render/gl/r_gl_backend.h"
#include "render/gl/texture.h"
#include "render/render_scene.h"

// 1664 is the strip width in scroll units: 6.5 units of 256, one unit per piece and half a unit
// for the last.
int g_parallaxWidth = 1664, g_parallaxWidthDouble = 3328;
int g_parallaxExtraX = 128;
float g_playfieldVertices[4 * 48];
int g_parallaxState[4 * PARALLAX_STATE_INTS];

#define SKY_PIECES 7
// The panorama page holds two columns and four rows of pieces, giving the u/v of each piece's
// top-left corner. The seventh piece uses only the left half of its slot.
static const float s_uBase[SKY_PIECES] = {0.0f, 0.5f, 0.0f, 0.5f, 0.0f, 0.5f, 0.0f};
static const float s_vBase[SKY_PIECES] = {0.0f, 0.0f, 0.25f, 0.25f, 0.5f, 0.5f, 0.75f};
// Behind everything the track draws.
static const float kSkyZ = 0.9999887f, kSkyRhw = 0.0000999f;
// Both depths lie just under the far end of the range, so every track polygon is in front. The
// water is very slightly nearer than the sky.
static const float kWaterZ = 0.99998f, kWaterRhw = 0.0001f;
static const uint32_t kWaterTint = 0xFF7882DCu;

// Each of up to four viewports has PARALLAX_STATE_INTS ints. Slot 0 holds the horizon y and slot 1
// the strip scroll, both written by ComputeParallaxAndPlayfieldState.
static int* StateOf(int vpIdx) {
    return &g_parallaxState[(vpIdx & 3) * PARALLAX_STATE_INTS];
}

// Piece 6 is half a unit wide.
static float PieceWidth(int piece) {
    float unit = static_cast<float>(g_projScaleXCurrent);
    return piece == SKY_PIECES - 1 ? unit * 0.5f : unit;
}

static float PieceUSpan(int piece) {
    return piece == SKY_PIECES - 1 ? 0.25f : 0.5f;
}

// The panorama page is the index just past the track's own pages.
static int PanoramaReady() {
    int page = g_tpageCount;
    if (page < 0 || page >= TPAGE_COUNT)
        return 0;
    return g_tpageStateArray[page] == TPAGE_READY || g_tpageStateArray[page] == TPAGE_RELEASE;
}

static void ScreenQuad(float x0, float y0, float x1, float y1, float u0, float v0, float u1, float v1, float z,
                       float rhw, uint32_t color) {
    RenderVertex q[4] = {
        {x0, y0, z, rhw, color, 0, u0, v0},
        {x1, y0, z, rhw, color, 0, u1, v0},
        {x1, y1, z, rhw, color, 0, u1, v1},
        {x0, y1, z, rhw, color, 0, u0, v1},
    };
    R_DrawQuad(q);
}

// Must run for a viewport before its sky and water are drawn, because both read only the state
// stored here.
void ComputeParallaxAndPlayfieldState(int vpIdx, RenderCamera* cam) {
    int* st = StateOf(vpIdx);
    if (!cam)
        return;
    double e = cam->yawFloat;
    double s = std::sin(e), c = std::cos(e);
    int64_t horizon;
    if (std::fabs(c) <= 1e-7) {
        horizon = s >= 0 ? 0x7FFFFFFF : -0x7FFFFFFF;
    } else {
        // The horizon is projScaleY * tan(angle) below the screen centre.
        double y = static_cast<double>(g_projScaleY) * s / c + g_screenCenterY;
        // Nearly straight up or down: far off screen either way.
        horizon = y > 0x3FFFFFFF ? 0x3FFFFFFF : y < -0x3FFFFFFF ? -0x3FFFFFFF : static_cast<int64_t>(y);
        if (g_trackId == TRACK_GLIMAR_EMERALD)
            horizon += g_parallaxExtraX / 2;
    }
    st[0] = static_cast<int>(horizon);

    static const int s_trackShift[6] = {0, 96, 70, 111, 102, 77};
    int k = g_trackId >= 1 && g_trackId <= 5 ? s_trackShift[g_trackId] : 0;
    // A full turn of the 12-bit angle maps onto the 1664-wide strip. For example, 1024 gives 416,
    // and with shift 96 the scroll is 1663 + 624 - 416 = 1871, which wraps to 207.
    int b = static_cast<int>(static_cast<float>(cam->pitch & 0xFFF) * 1664.0f / 4096.0f);
    int scroll = 1663 + 1664 * k / 256 - b;
    if (scroll >= 1664)
        scroll -= 1664;
    if (g_mirrorMode) {
        // Reflects the scroll for mirror mode. For example, 207 gives 2495 - 207 = 2288, which is
        // at least 1664, so 831 - 207 = 624 is used instead.
        int mirrored = 1664 + 832 - scroll - 1;
        scroll = mirrored >= 1664 ? 832 - scroll - 1 : mirrored;
    }
    // Keep the piece index inside the strip whatever the angle fields held.
    if (scroll < 0 || scroll >= 1664)
        scroll = ((scroll % 1664) + 1664) % 1664;
    st[1] = scroll;
}

void RenderParallaxStripsD3D(int vpIdx) {
    const int* st = StateOf(vpIdx);
    int horizon = st[0];
    // A horizon above the viewport puts the whole strip, which ends at the horizon, out of view.
    if (horizon < g_clipTop || !PanoramaReady())
        return;
    R_PushState();
    R_SetDepthWrite(0);
    R_SetBlendMode(R_BLEND_NONE);
    R_SetTexEnv(R_TEXENV_MODULATE);
    R_SetFilter(R_FILTER_NEAREST);
    R_SetTexture(g_tpageCount);
    float hy = static_cast<float>(horizon);
    float top = hy - static_cast<float>(g_projScaleY / 2);
    // The flat fill above the strip is drawn only when the strip's top is inside the viewport. It
    // samples a corner texel of the page from one pixel outside the viewport down to the horizon.
    if (top >= static_cast<float>(g_clipTop)) {
        // A horizon far below the viewport (looking up) ends the fill at the viewport's bottom.
        float fillEnd = hy < static_cast<float>(g_clipBottom + 1) ? hy : static_cast<float>(g_clipBottom + 1);
        ScreenQuad(static_cast<float>(g_clipLeft - 1), static_cast<float>(g_clipTop - 1),
                   static_cast<float>(g_clipRight + 1), fillEnd, 0.0f, 0.001f, 0.001f, 0.001f, kSkyZ, kSkyRhw,
                   0xFFFFFFFFu);
    }
    if (top <= static_cast<float>(g_clipBottom) && g_projScaleXCurrent > 0) {
        int scroll = st[1];
        // The high byte of the scroll selects the piece and the low byte gives the fraction of a
        // unit shifted off the left edge. For example, 207 starts piece 0 at 207/256 of a unit
        // left of g_clipLeft.
        int piece = (scroll >> 8) % SKY_PIECES;
        float x = static_cast<float>(g_clipLeft) -
                  static_cast<float>(g_projScaleXCurrent) * static_cast<float>(scroll & 0xFF) / 256.0f;
        const float texel = 1.0f / 256.0f;
        while (x <= static_cast<float>(g_clipRight)) {
            float w = PieceWidth(piece);
            float u0 = s_uBase[piece], v0 = s_vBase[piece];
            // v is inset by one texel at both ends so that sampling never bleeds into the piece
            // above or below on the page.
            ScreenQuad(x, top, x + w, hy, u0, v0 + texel, u0 + PieceUSpan(piece), v0 + 0.25f - texel, kSkyZ, kSkyRhw,
                       0xFFFFFFFFu);
            x += w;
            piece = (piece + 1) % SKY_PIECES;
        }
    }
    R_PopState();
}

void RenderWaterReflectionD3D(int vpIdx) {
    if (g_d3dSurfaceMode == 4)
        RenderWaterBandSWRipple(vpIdx);
}

#define WATER_MAX_ROWS 32

// Draws the panorama again below the horizon, flipped vertically, as a grid of columns one eighth
// of a unit wide and horizontal rows. Row boundaries are shifted sideways by a sine that grows
// with distance from the horizon, giving the ripple. The ripple is scaled to the display size and
// animated from the frame count.
void RenderWaterBandSWRipple(int vpIdx) {
    const int* st = StateOf(vpIdx);
    int horizon = st[0];
    if (!PanoramaReady() || horizon > g_clipBottom || g_projScaleXCurrent <= 0)
        return;
    int leftRight = g_numHumans == 2 && g_splitScreenMode == 1;
    int topBottom = g_numHumans == 2 && g_splitScreenMode != 1;
    // k scales ripple offsets from the 640-wide reference, or from 480 for the half-width
    // viewports of a left/right split.
    float k = leftRight ? static_cast<float>(g_dispHalfWidth) / 480.0f : static_cast<float>(g_screenWidthFull) / 640.0f;
    int H = topBottom ? g_screenHeight : g_viewportHeight;
    // hs is the height relative to 480 in 1/256 steps, capped at 256 once H is 481 or more. For
    // example, H = 240 gives hs = 128, dl = 16 and al = 64.
    int hs = H * 256 > 123136 ? 256 : H * 256 / 480;
    if (hs < 1)
        hs = 1;
    int dl = 2048 / hs, al = 8192 / hs;
    // The phase steps 32 angle units per frame. Snow holds it at a fixed value, which stops the
    // ripple.
    int phase = g_weatherType == WEATHER_SNOW ? 1234 : static_cast<int>((~static_cast<unsigned>(g_totalFrames) << 5) & 0xFE0u);

    // Only 8 rows are used when a viewport has split edges.
    int rows = (g_scissorEdge || g_cpuClipEdge) ? 8 : WATER_MAX_ROWS;
    int h = g_projScaleY / 2;
    float d[WATER_MAX_ROWS + 1], w[WATER_MAX_ROWS + 1];
    for (int r = 0; r <= rows; r++) {
        int m = r * h / rows;
        int a = (al * m + phase) & 0xFFF;
        // The sideways shift grows with m, the distance below the horizon, so the ripple is
        // strongest at the band's bottom edge.
        d[r] = static_cast<float>((((dl * m) >> 6) * (g_sinTable[a] >> 10)) >> 4) * k;
        w[r] = -0.25f / static_cast<float>(hs) *
               static_cast<float>((g_sinTable[(3 * a + 345) & 0xFFF] >> 11) + 6);
    }

    R_PushState();
    R_SetDepthWrite(0);
    R_SetBlendMode(R_BLEND_NONE);
    R_SetTexEnv(R_TEXENV_MODULATE);
    R_SetFilter(R_FILTER_NEAREST);
    R_SetTexture(g_tpageCount);

    float unit = static_cast<float>(g_projScaleXCurrent);
    float margin = 64.0f * k;
    float left = static_cast<float>(g_clipLeft), right = static_cast<float>(g_clipRight);
    int scroll = st[1];
    int piece = (scroll >> 8) % SKY_PIECES;
    float x = left - unit * static_cast<float>(scroll & 0xFF) / 256.0f;
    // Start further left so the widest ripple shift still covers the left edge.
    for (int guard = 0; x > left - margin && guard < 64; guard++) {
        piece = (piece + SKY_PIECES - 1) % SKY_PIECES;
        x -= PieceWidth(piece);
    }
    const float texel = 1.0f / 256.0f;
    float hy = static_cast<float>(horizon);
    float rowH = static_cast<float>(h) / static_cast<float>(rows);
    for (int guard = 0; x - unit / 16.0f - margin <= right && guard < 256; guard++) {
        // One unit spans 0.5 in u, so each eighth-unit column covers 1/16 of u. The half-width
        // last piece has only four columns.
        int columns = piece == SKY_PIECES - 1 ? 4 : 8;
        float vBase = s_vBase[piece];
        float vLo = vBase + texel, vHi = vBase + 0.25f - texel;
        for (int c = 0; c < columns; c++) {
            float x0 = x + unit * static_cast<float>(c) / 8.0f, x1 = x0 + unit / 8.0f;
            float u0 = s_uBase[piece] + static_cast<float>(c) / 16.0f, u1 = u0 + 1.0f / 16.0f;
            for (int r = 0; r < rows; r++) {
                float lt = x0 + d[r], lb = x0 + d[r + 1], rt = x1 + d[r], rb = x1 + d[r + 1];
                // Cells whose shifted edges lie wholly outside the viewport are skipped.
                if ((lt > right && lb > right) || (rt < left && rb < left))
                    continue;
                float yt = hy + rowH * static_cast<float>(r), yb = hy + rowH * static_cast<float>(r + 1);
                // v runs from the piece's bottom at the horizon upward, which mirrors the strip.
                // The per-row w offset adds the vertical wobble.
                float vt = (1.0f - static_cast<float>(r) / rows) * 0.25f + vBase + w[r];
                float vb = (1.0f - static_cast<float>(r + 1) / rows) * 0.25f + vBase + w[r + 1];
                // The outer edges are pushed one texel further, then clamped back to the piece's
                // inset so that no neighbouring piece is sampled.
                if (r == 0)
                    vt -= texel;
                if (r == rows - 1)
                    vb += texel;
                vt = vt < vLo ? vLo : vt > vHi ? vHi : vt;
                vb = vb < vLo ? vLo : vb > vHi ? vHi : vb;
                RenderVertex q[4] = {
                    {lt, yt, kWaterZ, kWaterRhw, kWaterTint, 0, u0, vt},
                    {rt, yt, kWaterZ, kWaterRhw, kWaterTint, 0, u1, vt},
                    {rb, yb, kWaterZ, kWaterRhw, kWaterTint, 0, u1, vb},
                    {lb, yb, kWaterZ, kWaterRhw, kWaterTint, 0, u0, vb},
                };
                R_DrawQuad(q);
            }
        }
        x += PieceWidth(piece);
        piece = (piece + 1) % SKY_PIECES;
    }

    // Below the band: the tinted corner texel down to the viewport's bottom.
    float bandEnd = hy + static_cast<float>(h);
    float bottom = static_cast<float>(g_clipBottom + 1);
    if (bandEnd < bottom) {
        // The area below the band is filled in three equal strips of the tinted corner texel.
        float step = (bottom - bandEnd) / 3.0f;
        for (int i = 0; i < 3; i++)
            ScreenQuad(left - 1.0f, bandEnd + step * static_cast<float>(i), right + 1.0f,
                       bandEnd + step * static_cast<float>(i + 1), 0.0f, 0.001f, 0.001f, 0.001f, kWaterZ, kWaterRhw,
                       kWaterTint);
    }

    // Light over the water: brighter towards the viewer.
    R_PushState();
    // The untextured additive quad brightens the band from dark at the horizon to blue at its
    // lower edge. The same blue continues down to the viewport's bottom.
    R_SetTexture(-1);
    R_SetBlendMode(R_BLEND_ADDITIVE);
    R_SetDepthWrite(0);
    RenderVertex g[4] = {
        {left - 1.0f, hy, kWaterZ, kWaterRhw, 0xFF001224u, 0, 0, 0},
        {right + 1.0f, hy, kWaterZ, kWaterRhw, 0xFF001224u, 0, 0, 0},
        {right + 1.0f, bandEnd, kWaterZ, kWaterRhw, 0xFF245AB4u, 0, 0, 0},
        {left - 1.0f, bandEnd, kWaterZ, kWaterRhw, 0xFF245AB4u, 0, 0, 0},
    };
    R_DrawQuad(g);
    if (bandEnd < bottom)
        ScreenQuad(left - 1.0f, bandEnd, right + 1.0f, bottom, 0, 0, 0, 0, kWaterZ, kWaterRhw, 0xFF245AB4u);
    R_PopState();
    // The inner pop restores the textured water state and this one restores the caller's state, so
    // the pushes and pops must stay paired.
    R_PopState();
}
