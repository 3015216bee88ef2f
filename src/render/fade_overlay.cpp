// Screen fades and the iris wipe that closes and opens a black circle over the picture.
#include "render/fade_overlay.h"

#include <cstdint>

#include "core/kelvax_globals.h"
#include "core/util.h"
#include "render/gl/r_gl_backend.h"
#include "render/gl/r_state.h"
#include "render/render_scene.h"

// Level 0 means no fade. Negative levels darken toward black, and RenderFadeOverlay draws only
// while the level is below 0.
int g_fadeState = FADE_NONE;
int g_fadeLevel = 0;
int g_fadeSpeed = 0;

// Advances one step per call by g_fadeSpeed and clears the state when the fade ends.
void UpdateFade() {
    if (g_fadeSpeed < 1)
        g_fadeSpeed = 1;   // a fade must end, or the loops waiting on it never leave
    // A fade-in always ends exactly at 0, even if the last step would pass it.
    if (g_fadeState == FADE_IN) {
        if (g_fadeLevel + g_fadeSpeed >= 0) {
            g_fadeLevel = 0;
            g_fadeState = FADE_NONE;
        } else {
            g_fadeLevel += g_fadeSpeed;
        }
    } else if (g_fadeState == FADE_OUT) {
        // A fade-out ends when a step would go below -255. At speed 8 from 0, the level reaches
        // -248 after 31 steps, and the next step ends the fade at black.
        if (g_fadeLevel - g_fadeSpeed < -255) {
            g_fadeLevel = FADE_LEVEL_BLACK;
            g_fadeState = FADE_NONE;
        } else {
            g_fadeLevel -= g_fadeSpeed;
        }
    }
}

// The current level is kept, so a fade-out continues from wherever the last fade left it.
void StartFadeOut(int speed) {
    g_fadeState = FADE_OUT;
    g_fadeSpeed = speed;
}

// The iris: an inner ring of radius 400 and an outer ring of radius 500, 32 points each,
// starting straight up and going counter-clockwise.
static const short s_irisVerts[64][2] = {
    {0, 400}, {-78, 392}, {-153, 369}, {-222, 332}, {-282, 282}, {-332, 222}, {-369, 153}, {-392, 78},
    {-399, 0}, {-392, -78}, {-369, -153}, {-332, -222}, {-282, -282}, {-222, -332}, {-153, -369},
    {-78, -392}, {0, -399}, {78, -392}, {153, -369}, {222, -332}, {282, -282}, {332, -222}, {369, -153},
    {392, -78}, {399, 0}, {392, 78}, {369, 153}, {332, 222}, {282, 282}, {222, 332}, {153, 369}, {78, 392},
    {0, 500}, {-97, 490}, {-191, 461}, {-277, 415}, {-353, 353}, {-415, 277}, {-461, 191}, {-490, 97},
    {-499, 0}, {-490, -97}, {-461, -191}, {-415, -277}, {-353, -353}, {-277, -415}, {-191, -461},
    {-97, -490}, {0, -499}, {97, -490}, {191, -461}, {277, -415}, {353, -353}, {415, -277}, {461, -191},
    {490, -97}, {499, 0}, {490, 97}, {461, 191}, {415, 277}, {353, 353}, {277, 415}, {191, 461}, {97, 490},
};

void RenderFadeOverlay() {
    if (g_fadeLevel >= 0)
        return;
    BeginFrame();
    R_SetTexture(-1);
    R_SetTexEnv(R_TEXENV_MODULATE);
    // As the level falls from 0, the inner ring shrinks. For example, level -128 gives closed 150
    // and s 106. From level -219 on, closed reaches 256 and s is 0, so the inner ring collapses to
    // the centre.
    int closed = g_fadeLevel * -300 / 256;
    int s = 256 - (closed < 256 ? closed : 256);
    // The iris turns back 32 angle units per frame, one full turn every 128 frames.
    int angle = 4095 - (g_totalFrames2 & 127) * 32;
    int64_t sn = SinA(angle), cs = CosA(angle);
    float px[64], py[64];
    for (int j = 0; j < 32; j++) {
        // Only the inner ring scales with s. It is also stretched by 320/240 on x, and the outer
        // ring is neither.
        int64_t x = (static_cast<int64_t>(s_irisVerts[j][0]) * s >> 5) * 320 / 240;
        int64_t y = static_cast<int64_t>(s_irisVerts[j][1]) * s >> 5;
        int64_t rx = x * cs - y * sn, ry = y * cs + x * sn;
        px[j] = static_cast<float>(g_screenCenterX + (g_projScaleXCurrent * (rx >> 6) >> 20));
        py[j] = static_cast<float>(g_screenCenterY - (g_projScaleY * (ry >> 6) >> 20));
        // The outer ring is rotated but keeps its fixed radius.
        int64_t ox = s_irisVerts[32 + j][0], oy = s_irisVerts[32 + j][1];
        int64_t rox = ox * cs - oy * sn, roy = oy * cs + ox * sn;
        px[32 + j] = static_cast<float>(g_screenCenterX + g_projScaleXCurrent * (rox / 4096) / 512);
        py[32 + j] = static_cast<float>(g_screenCenterY - g_projScaleY * (roy / 4096) / 512);
    }
    // k wraps 31 back to 0, closing the ring.
    for (int j = 0; j < 32; j++) {
        int k = (j + 1) & 31;
        // Each quad runs inner j, outer j, outer k, inner k.
        int idx[4] = {j, 32 + j, 32 + k, k};
        // A quad is skipped when all four corners lie beyond the same clip edge.
        int left = 1, right = 1, top = 1, bottom = 1;
        for (int i : idx) {
            left &= px[i] < g_clipLeft;
            right &= px[i] > g_clipRight;
            top &= py[i] < g_clipTop;
            bottom &= py[i] > g_clipBottom;
        }
        if (left || right || top || bottom)
            continue;
        RenderIrisQuad(px[j], py[j], px[32 + j], py[32 + j], px[32 + k], py[32 + k], px[k], py[k], 1.1f);
    }
    EndFrame();
}

// Draws a black, fully opaque, untextured fan of four vertices.
void RenderIrisQuad(float x0, float y0, float x1, float y1, float x2, float y2, float x3, float y3,
                    float depth) {
    R_SetTexture(-1);
    R_SetTexEnv(R_TEXENV_MODULATE);
    // Depth is divided by the far clip; 0.5 is used when the far clip is not positive.
    float sz = g_farClipFloat > 0.0f ? depth / g_farClipFloat : 0.5f;
    float rhw = depth != 0.0f ? 1.0f / depth : 1.0f;
    // The colour 0xFF000000 is opaque black, with alpha in the top byte.
    RenderVertex q[4] = {
        {x0, y0, sz, rhw, 0xFF000000u, 0, 0.0f, 0.0f},
        {x1, y1, sz, rhw, 0xFF000000u, 0, 0.0f, 0.0f},
        {x2, y2, sz, rhw, 0xFF000000u, 0, 0.0f, 0.0f},
        {x3, y3, sz, rhw, 0xFF000000u, 0, 0.0f, 0.0f},
    };
    R_DrawTriFan(q, 4);
}
