// The front end's moving pictures: the six-page wallpaper, the waving menu background and
// the title's swinging banner.
#include "render/title_render.h"

#include <cstdint>

#include "core/kelvax_globals.h"
#include "core/util.h"
#include "render/gl/r_gl_backend.h"
#include "render/gl/r_state.h"
#include "render/gl/texture.h"
#include "render/render_scene.h"

// Per-corner banner colour components for corners 0 to 3, matching the vertex order in
// RenderTitleLogo. CornerColor adds 64 to each and clamps to 0..255, so -100 gives 0 and 250 gives
// 255.
int g_pressStartColorR[4];
int g_pressStartColorG[4];
int g_pressStartColorB[4];
// Advanced by 75 and wrapped with ANGLE_MASK on every RenderTitleLogo call, which drives the
// banner's swing.
int g_pressStartAngle = 0;

// The 640x480 reference screen split at x = 0, 256, 512, 640 and y = 0, 256, 480. That gives three
// columns by two rows of tiles, one per texture page.
static const short s_logoGridXY[12][2] = {
    {0, 0}, {256, 0}, {512, 0}, {640, 0}, {0, 256}, {256, 256},
    {512, 256}, {640, 256}, {0, 480}, {256, 480}, {512, 480}, {640, 480},
};
// Grid point indices of each tile in fan order: top-left, top-right, bottom-right, bottom-left.
// Tiles 0-2 form the top row and tiles 3-5 the bottom row.
static const unsigned char s_logoQuadIndices[6][4] = {
    {0, 1, 5, 4}, {1, 2, 6, 5}, {2, 3, 7, 6}, {4, 5, 9, 8}, {5, 6, 10, 9}, {6, 7, 11, 10},
};
// Tiles narrower or shorter than 256 use only part of their page. The right column is 640 - 512 =
// 128 wide, so u ends at 0.5. The bottom row is 480 - 256 = 224 tall, so v ends at 224/256 =
// 0.875.
static const float s_logoUMax[6] = {1.0f, 1.0f, 0.5f, 1.0f, 1.0f, 0.5f};
static const float s_logoVMax[6] = {1.0f, 1.0f, 1.0f, 0.875f, 0.875f, 0.875f};

// Rejects out-of-range page numbers before indexing g_tpageStateArray.
static int PageReady(int tp) {
    return tp >= 0 && tp < TPAGE_COUNT && g_tpageStateArray[tp] == TPAGE_READY;
}

// The wallpaper is drawn first on a cleared frame and everything drawn over it is nearer, so it
// needs neither blending nor depth: a software renderer then fills the screen with it about a
// third faster. The alpha test stays, so key-colour texels still show the clear colour.
void RenderLogoQuads() {
    R_PushState();
    R_SetTexEnv(R_TEXENV_MODULATE);
    R_SetBlendMode(R_BLEND_NONE);
    R_SetDepthTest(0);
    R_SetDepthWrite(0);
    // Depth is 3000 divided by the far clip. It falls back to 0.5 while the far clip is not
    // positive, which avoids dividing by zero.
    float sz = g_farClipFloat > 0.0f ? 3000.0f / g_farClipFloat : 0.5f;
    for (int q = 0; q < 6; q++) {
        // Tile q takes page g_uiTexPage + q. A page that is not ready is skipped, which leaves
        // that tile showing whatever is beneath it.
        int tp = g_uiTexPage + q;
        if (!PageReady(tp))
            continue;
        R_SetTexture(tp);
        static const float us[4] = {0.0f, 1.0f, 1.0f, 0.0f};
        static const float vs[4] = {0.0f, 0.0f, 1.0f, 1.0f};
        RenderVertex v[4];
        for (int k = 0; k < 4; k++) {
            const short* g = s_logoGridXY[s_logoQuadIndices[q][k]];
            // 0.0015625 is 1/640 and 0.0020833334 is 1/480. Reference x is therefore scaled by
            // g_dispHalfWidth/640 and y by g_dispHalfHeight/480, then offset by the display clip
            // origin.
            v[k].sx = g[0] * g_dispHalfWidth * 0.0015625f + g_dispClipLeft;
            v[k].sy = g[1] * g_dispHalfHeight * 0.0020833334f + g_dispClipTop;
            v[k].sz = sz;
            // Every vertex shares the same rhw, so the tile is mapped without perspective.
            v[k].rhw = 1.0f / 3000.0f;
            v[k].color = 0xFFFFFFFFu;
            v[k].specular = 0;
            v[k].u = us[k] * s_logoUMax[q];
            v[k].v = vs[k] * s_logoVMax[q];
        }
        R_DrawTriFan(v, 4);
    }
    R_PopState();
}

void RenderWavingMenuBackground() {
    int tp = g_uiTexPage;
    // Draws nothing until the page is ready and holds pixels. A page marked dirty is re-uploaded
    // before use so the sheet shows its current contents.
    if (!PageReady(tp) || !GL_TpageHasPixels(tp))
        return;
    if (GL_TpageIsDirty(tp))
        GL_UploadTpage(tp);
    float sx[8][8], sy[8][8];
    for (int r = 0; r < 8; r++) {
        for (int c = 0; c < 8; c++) {
            // 8x8 points on a plane: X runs from -1540 to +1540 in steps of 440, and Y runs from
            // +1155 down to -1155 in steps of 330.
            int X = -1540 + 440 * c, Y = 1155 - 330 * r;
            // Phase advances 32 per frame and lags 222 per row and 333 per column, so crests
            // travel diagonally across the sheet. The & 0xFFF keeps the phase a 12-bit index.
            int phase = (32 * g_totalFrames - 222 * r - 333 * c) & 0xFFF;
            int Z = 2250 - (SinA(phase) >> 7);
            // A perspective divide by the rippling depth Z: points pushed farther away close in
            // toward the screen centre.
            sx[r][c] = static_cast<float>(g_screenCenterX + X * g_projScaleXCurrent / Z);
            sy[r][c] = static_cast<float>(g_screenCenterY - Y * g_projScaleY / Z);
        }
    }
    float uv[8];
    for (int k = 0; k < 8; k++)
        uv[k] = g_uvLUT256[static_cast<int>(0.5f + k * (255.0f / 7.0f)) & 255];
    R_PushState();
    R_SetTexture(tp);
    R_SetTexEnv(R_TEXENV_MODULATE);
    R_SetBlendMode(R_BLEND_ALPHA);
    // 7x7 quads between neighbouring grid points. Adjacent quads share corner positions and
    // texture coordinates, so the sheet has no cracks.
    for (int r = 0; r < 7; r++) {
        for (int c = 0; c < 7; c++) {
            RenderVertex v[4] = {
                {sx[r][c], sy[r][c], 0.5f, 1.0f, 0xFFFFFFFFu, 0, uv[c], uv[r]},
                {sx[r][c + 1], sy[r][c + 1], 0.5f, 1.0f, 0xFFFFFFFFu, 0, uv[c + 1], uv[r]},
                {sx[r + 1][c + 1], sy[r + 1][c + 1], 0.5f, 1.0f, 0xFFFFFFFFu, 0, uv[c + 1], uv[r + 1]},
                {sx[r + 1][c], sy[r + 1][c], 0.5f, 1.0f, 0xFFFFFFFFu, 0, uv[c], uv[r + 1]},
            };
            R_DrawTriFan(v, 4);
        }
    }
    R_PopState();
}

static uint32_t CornerColor(int k) {
    int r = g_pressStartColorR[k] + 64, g = g_pressStartColorG[k] + 64, b = g_pressStartColorB[k] + 64;
    r = r > 255 ? 255 : (r < 0 ? 0 : r);
    g = g > 255 ? 255 : (g < 0 ? 0 : g);
    b = b > 255 ? 255 : (b < 0 ? 0 : b);
    return 0xFF000000u | (static_cast<uint32_t>(r) << 16) | (static_cast<uint32_t>(g) << 8) |
           static_cast<uint32_t>(b);
}

void RenderTitleLogo() {
    if (!PageReady(0))
        return;
    g_pressStartAngle = (g_pressStartAngle + 75) & ANGLE_MASK;
    // The banner angle is a small sine swing (SinA/45) added to g_titleLogoAngle.
    int w = SinA(g_pressStartAngle) / 45 + g_titleLogoAngle;
    // (frame & 63) * 64 steps the phase by 64 each frame, so the bob repeats every 64 frames.
    int bob = SinA((g_totalFrames & 63) * 64) / 192;
    int pivotX = g_clipLeft + g_projScaleXCurrent * 405 / 512;
    int pivotY = g_clipTop + g_projScaleY * 390 / 512;
    int W = g_projScaleXCurrent * 3 / 2;
    int Hh = g_projScaleY * 3 / 2 * 28;
    // One edge moves nearer as the other recedes by SinA(w)/128, which makes the banner turn about
    // its vertical centre. A non-positive depth would break the divisions below, so the banner is
    // skipped in that case.
    int zA = 640 + bob - SinA(w) / 128;
    int zB = 640 + bob + SinA(w) / 128;
    if (zA <= 0 || zB <= 0)
        return;
    float xA = static_cast<float>(pivotX + W * (CosA(w) / 128) / zA);
    float xB = static_cast<float>(pivotX - W * (CosA(w) / 128) / zB);
    // 88064 is the far distance used while the far clip is unset.
    float far = g_farClipFloat > 0.0f ? g_farClipFloat : 88064.0f;
    float szA = zA / far, szB = zB / far;
    float rA = 1.0f / zA, rB = 1.0f / zB;
    // The banner is taken from page 0: u from 0 to 0.875 (224 texels) and v from 0.78125 to 1.0
    // (rows 200 to 255 of 256).
    RenderVertex v[4] = {
        {xA, static_cast<float>(pivotY - Hh / zA), szA, rA, CornerColor(0), 0, 0.0f, 0.78125f},
        {xB, static_cast<float>(pivotY - Hh / zB), szB, rB, CornerColor(1), 0, 0.875f, 0.78125f},
        {xB, static_cast<float>(pivotY + Hh / zB), szB, rB, CornerColor(2), 0, 0.875f, 1.0f},
        {xA, static_cast<float>(pivotY + Hh / zA), szA, rA, CornerColor(3), 0, 0.0f, 1.0f},
    };
    // No R_PushState here, so the texture and texture environment stay set for whatever draws
    // next.
    R_SetTexture(0);
    R_SetTexEnv(R_TEXENV_MODULATE);
    R_DrawTriFan(v, 4);
}
