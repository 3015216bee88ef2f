// Pixels of the drawn frame for the tests that render into an offscreen window.
#pragma once

#include <GL/gl.h>

#include "render/gl/r_gl_backend.h"

struct Rgb {
    int r, g, b;
};

// A 5-bit colour channel as OpenGL widens it to 8 bits.
static inline int Widen5(int v) {
    return (v << 3) | (v >> 2);
}

// The back buffer's pixel at virtual-screen point (sx, sy), y down.
static inline Rgb ReadPixel(int sx, int sy) {
    unsigned char p[4] = {0, 0, 0, 0};
    R_FlushDraws();
    glReadBuffer(GL_BACK);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(g_glViewportOffsetX + sx, g_glViewportOffsetY + g_glBackingHeight - 1 - sy, 1, 1, GL_RGBA,
                 GL_UNSIGNED_BYTE, p);
    return {p[0], p[1], p[2]};
}
