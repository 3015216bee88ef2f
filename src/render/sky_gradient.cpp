// Random colour gradients painted into the sprite page at track set-up (rows 240-254 of the
// first 128 columns), for the sprites that sample them.
#include "render/sky_gradient.h"

#include "core/util.h"
#include "render/gl/texture.h"

#define GRADIENT_POINTS 8
#define GRADIENT_ROW 240
#define GRADIENT_ROWS 15
#define GRADIENT_BLOCK 16

// One channel of a control point: full (31) or none, in 16.16 with half a step added.
static int RandomChannel() {
    return Random() < 16385 ? 0x1F8000 : 0x8000;
}

void GenerateSkyGradientTpage() {
    int top[GRADIENT_POINTS + 1][3], bottom[GRADIENT_POINTS + 1][3];
    for (int i = 0; i < GRADIENT_POINTS; i++) {
        for (int c = 0; c < 3; c++)
            top[i][c] = RandomChannel();
        for (int c = 0; c < 3; c++)
            bottom[i][c] = RandomChannel();
    }
    for (int c = 0; c < 3; c++) {
        top[GRADIENT_POINTS][c] = top[0][c];
        bottom[GRADIENT_POINTS][c] = bottom[0][c];
    }
    int page = g_tpageCharBase;
    if (page < 0 || page >= TPAGE_COUNT || !g_tpagePixelBuf[page])
        return;
    int w = 0, h = 0;
    TpageSize(page, &w, &h);
    if (w < GRADIENT_POINTS * GRADIENT_BLOCK || h < GRADIENT_ROW + GRADIENT_ROWS)
        return;
    uint16_t* pix = g_tpagePixelBuf[page];
    for (int i = 1; i <= GRADIENT_POINTS; i++) {
        for (int y = 0; y < GRADIENT_ROWS; y++) {
            int left[3], right[3];
            for (int c = 0; c < 3; c++) {
                left[c] = top[i - 1][c] + (bottom[i - 1][c] - top[i - 1][c]) / GRADIENT_ROWS * y;
                right[c] = top[i][c] + (bottom[i][c] - top[i][c]) / GRADIENT_ROWS * y;
            }
            uint16_t* row = pix + (GRADIENT_ROW + y) * w + GRADIENT_BLOCK * (i - 1);
            for (int x = 0; x < GRADIENT_BLOCK; x++) {
                int ch[3];
                for (int c = 0; c < 3; c++)
                    ch[c] = ((left[c] + (right[c] - left[c]) / GRADIENT_BLOCK * x) >> 16) & 31;
                row[x] = static_cast<uint16_t>((ch[0] << 11) | (ch[1] << 6) | ch[2]);
            }
        }
    }
    // Uploaded with the rest of the page by the set-up's finalisation.
}
