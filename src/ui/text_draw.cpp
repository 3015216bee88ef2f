// The 5 x 7 pixel font and the glyph strings of the menu art pages.
#include "ui/text_draw.h"

#include <cstring>

#include "render/gl/r_gl_backend.h"
#include "render/gl/r_state.h"
#include "render/gl/texture.h"

// Rows top to bottom; bits 4..0 are the columns left to right.
static const unsigned char s_pixFont[PIXFONT_GLYPHS][7] = {
    {0x0E, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11}, {0x1E, 0x11, 0x11, 0x1E, 0x11, 0x11, 0x1E},
    {0x0E, 0x11, 0x10, 0x10, 0x10, 0x11, 0x0E}, {0x1E, 0x11, 0x11, 0x11, 0x11, 0x11, 0x1E},
    {0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x1F}, {0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x10},
    {0x0E, 0x11, 0x10, 0x17, 0x11, 0x11, 0x0E}, {0x11, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11},
    {0x0E, 0x04, 0x04, 0x04, 0x04, 0x04, 0x0E}, {0x07, 0x02, 0x02, 0x02, 0x02, 0x12, 0x0C},
    {0x11, 0x12, 0x14, 0x18, 0x14, 0x12, 0x11}, {0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x1F},
    {0x11, 0x1B, 0x15, 0x15, 0x11, 0x11, 0x11}, {0x11, 0x19, 0x15, 0x13, 0x11, 0x11, 0x11},
    {0x0E, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0E}, {0x1E, 0x11, 0x11, 0x1E, 0x10, 0x10, 0x10},
    {0x0E, 0x11, 0x11, 0x11, 0x15, 0x12, 0x0D}, {0x1E, 0x11, 0x11, 0x1E, 0x14, 0x12, 0x11},
    {0x0E, 0x11, 0x10, 0x0E, 0x01, 0x11, 0x0E}, {0x1F, 0x04, 0x04, 0x04, 0x04, 0x04, 0x04},
    {0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0E}, {0x11, 0x11, 0x11, 0x11, 0x0A, 0x0A, 0x04},
    {0x11, 0x11, 0x11, 0x15, 0x15, 0x1B, 0x11}, {0x11, 0x11, 0x0A, 0x04, 0x0A, 0x11, 0x11},
    {0x11, 0x11, 0x0A, 0x04, 0x04, 0x04, 0x04}, {0x1F, 0x01, 0x02, 0x04, 0x08, 0x10, 0x1F},
    {0x0E, 0x11, 0x13, 0x15, 0x19, 0x11, 0x0E}, {0x04, 0x0C, 0x04, 0x04, 0x04, 0x04, 0x0E},
    {0x0E, 0x11, 0x01, 0x06, 0x08, 0x10, 0x1F}, {0x0E, 0x11, 0x01, 0x06, 0x01, 0x11, 0x0E},
    {0x02, 0x06, 0x0A, 0x12, 0x1F, 0x02, 0x02}, {0x1F, 0x10, 0x1E, 0x01, 0x01, 0x11, 0x0E},
    {0x06, 0x08, 0x10, 0x1E, 0x11, 0x11, 0x0E}, {0x1F, 0x01, 0x02, 0x04, 0x04, 0x04, 0x04},
    {0x0E, 0x11, 0x11, 0x0E, 0x11, 0x11, 0x0E}, {0x0E, 0x11, 0x11, 0x0F, 0x01, 0x02, 0x0C},
    {0x00, 0x00, 0x00, 0x00, 0x00, 0x0C, 0x0C}, {0x01, 0x02, 0x02, 0x04, 0x08, 0x08, 0x10},
    {0x00, 0x00, 0x00, 0x1F, 0x00, 0x00, 0x00}, {0x0E, 0x11, 0x01, 0x02, 0x04, 0x00, 0x04},
};

// Letters at y 218, digits at y 198, the others at y 188.
const int g_romGlyphTable[GLYPH_TABLE_ENTRIES][4] = {
    {0, 218, 6, 0}, {6, 218, 6, 0}, {12, 218, 5, 0}, {17, 218, 6, 0}, {23, 218, 6, 0}, {29, 218, 5, 0},
    {34, 218, 6, 0}, {40, 218, 6, 0}, {46, 218, 3, 0}, {49, 218, 5, 0}, {54, 218, 6, 0}, {60, 218, 5, 0},
    {65, 218, 9, 0}, {74, 218, 6, 0}, {80, 218, 6, 0}, {86, 218, 6, 0}, {92, 218, 6, 0}, {98, 218, 5, 0},
    {103, 218, 6, 0}, {109, 218, 5, 0}, {114, 218, 6, 0}, {120, 218, 6, 0}, {126, 218, 9, 0},
    {135, 218, 6, 0}, {141, 218, 6, 0}, {147, 218, 6, 0},
    {0, 198, 6, 0}, {6, 198, 5, 0}, {11, 198, 6, 0}, {17, 198, 6, 0}, {23, 198, 6, 0}, {29, 198, 6, 0},
    {35, 198, 6, 0}, {41, 198, 6, 0}, {47, 198, 6, 0}, {53, 198, 6, 0},
    {102, 188, 3, 0}, {105, 188, 4, 0}, {109, 188, 3, 0}, {152, 188, 4, 0}, {112, 188, 5, 0},
    {117, 188, 5, 0}, {122, 188, 5, 0}, {127, 188, 4, 0}, {131, 188, 4, 0}, {140, 188, 4, 0},
};

// Letters at y 208, the others at y 188.
const int g_romCharMap[GLYPH_TABLE_ENTRIES][3] = {
    {0, 208, 6}, {6, 208, 6}, {12, 208, 5}, {17, 208, 6}, {23, 208, 6}, {29, 208, 6}, {35, 208, 6},
    {41, 208, 6}, {47, 208, 5}, {52, 208, 5}, {57, 208, 6}, {63, 208, 5}, {68, 208, 9}, {77, 208, 7},
    {84, 208, 6}, {90, 208, 6}, {96, 208, 6}, {102, 208, 6}, {108, 208, 6}, {114, 208, 7}, {121, 208, 6},
    {127, 208, 6}, {133, 208, 9}, {142, 208, 6}, {148, 208, 6}, {154, 208, 6},
    {0, 188, 4}, {4, 188, 3}, {7, 188, 6}, {13, 188, 6}, {19, 188, 6}, {25, 188, 6}, {31, 188, 6},
    {-1, 188, 0}, {38, 188, 6}, {44, 188, 4}, {-1, 188, 0}, {48, 188, 6}, {54, 188, 6}, {-1, 188, 0},
    {60, 188, 5}, {65, 188, 7}, {72, 188, 6}, {78, 188, 5}, {83, 188, 5}, {91, 188, 3},
};

// Maps letters to 0..25 regardless of case, digits to 26..35, and the four punctuation marks to
// 36..39. Everything else, a space included, returns -1.
static int PixGlyphIndex(char c) {
    if (c >= 'A' && c <= 'Z')
        return c - 'A';
    if (c >= 'a' && c <= 'z')
        return c - 'a';
    if (c >= '0' && c <= '9')
        return 26 + (c - '0');
    switch (c) {
    case '.': return 36;
    case '/': return 37;
    case '-': return 38;
    case '?': return 39;
    default: return -1;
    }
}

int PixFontPixel(char c, int col, int row) {
    int g = PixGlyphIndex(c);
    if (g < 0 || col < 0 || col > 4 || row < 0 || row > 6)
        return 0;
    // Bit 4 of a row byte is column 0, the leftmost; coordinates outside 5 × 7 give 0.
    return (s_pixFont[g][row] >> (4 - col)) & 1;
}

int PixTextWidth(const char* s, int pixSz) {
    // Each character takes 6 cells, 5 glyph columns plus one of spacing, times pixSz. Unknown
    // characters count as well, matching the pen advance in DrawPixText. For example, "RESULTS" at
    // size 5 is 7 × 30 = 210.
    return s ? 6 * pixSz * static_cast<int>(strlen(s)) : 0;
}

void DrawPixText(const char* s, int x, int y, int pixSz, uint32_t color) {
    if (!s)
        return;
    // The pen advances even for characters without a glyph, so spaces keep their width.
    for (int pen = x; *s; s++, pen += 6 * pixSz) {
        int g = PixGlyphIndex(*s);
        if (g < 0)
            continue;
        for (int row = 0; row < 7; row++) {
            for (int col = 0; col < 5; col++) {
                if (!((s_pixFont[g][row] >> (4 - col)) & 1))
                    continue;
                float px = static_cast<float>(pen + col * pixSz);
                float py = static_cast<float>(y + row * pixSz);
                // Each set pixel becomes a solid pixSz-by-pixSz quad at depth 0.01.
                R_DrawQuad2DSolid(px, py, px + pixSz, py + pixSz, 0.01f, color);
            }
        }
    }
}

void DrawDebugOverlayText(const char* s, int x, int y, int pixSz, uint32_t color) {
    DrawPixText(s, x, y, pixSz, color);
}

// Keeps only letters (either case) and digits; every other character, space included, is dropped.
// At most GLYPH_STRING_MAX ids are written, followed by a -1 terminator, so out needs
// GLYPH_STRING_MAX + 1 entries. A null s yields just the terminator.
void StringToGlyphIds(const char* s, int32_t* out) {
    int n = 0;
    for (; s && *s && n < GLYPH_STRING_MAX; s++) {
        char c = *s;
        if (c >= 'a' && c <= 'z')
            out[n++] = c - 'a';
        else if (c >= 'A' && c <= 'Z')
            out[n++] = c - 'A';
        else if (c >= '0' && c <= '9')
            out[n++] = 26 + (c - '0');
    }
    out[n] = -1;
}

// Texel x, y and width of a glyph id; 0 for ids outside both tables or empty entries.
static int GlyphCell(int32_t id, int* tx, int* ty, int* w) {
    // Ids at or above GLYPH_CHARMAP_BASE use their low 16 bits to index g_romCharMap, where an x
    // of -1 marks an empty entry. For example, low bits 33 give 0. Smaller ids index
    // g_romGlyphTable directly.
    if (id >= GLYPH_CHARMAP_BASE) {
        int k = id & 0xFFFF;
        if (k >= GLYPH_TABLE_ENTRIES || g_romCharMap[k][0] < 0)
            return 0;
        *tx = g_romCharMap[k][0];
        *ty = g_romCharMap[k][1];
        *w = g_romCharMap[k][2];
        return 1;
    }
    if (id < 0 || id >= GLYPH_TABLE_ENTRIES)
        return 0;
    *tx = g_romGlyphTable[id][0];
    *ty = g_romGlyphTable[id][1];
    *w = g_romGlyphTable[id][2];
    return 1;
}

int MeasureGlyphString(const int32_t* ids) {
    int total = 0;
    // Glyphs are drawn at twice their texel width, so two glyphs of width 6 measure 24. The scan
    // stops at -1 or after GLYPH_STRING_MAX + 1 entries, and invalid ids add nothing.
    for (int i = 0; ids && i <= GLYPH_STRING_MAX && ids[i] != -1; i++) {
        int tx, ty, w;
        if (GlyphCell(ids[i], &tx, &ty, &w))
            total += 2 * w;
    }
    return total;
}

// Returns the x after the last glyph. When the page is not ready or has no size, the texture is
// set to -1 and no quads are drawn, but x still advances as if they were, so later layout stays
// the same.
int DrawGlyphString(int startX, int y, const int32_t* ids, int maxCount) {
    int x = startX;
    if (!ids || maxCount < 1)
        return x;
    int page = g_uiTexPage + 1;
    int ready = page >= 0 && page < TPAGE_COUNT && g_tpageStateArray[page] == TPAGE_READY;
    int pw = 256, ph = 256;
    if (ready)
        TpageSize(page, &pw, &ph);
    if (pw <= 0 || ph <= 0)
        ready = 0;
    R_SetTexture(ready ? page : -1);
    R_SetTexEnv(R_TEXENV_MODULATE);
    for (int i = 0; i < maxCount && i <= GLYPH_STRING_MAX && ids[i] != -1; i++) {
        int tx, ty, w;
        if (!GlyphCell(ids[i], &tx, &ty, &w))
            continue;
        if (ready) {
            float u0 = static_cast<float>(tx) / pw, v0 = static_cast<float>(ty) / ph;
            // The texture rectangle is w by GLYPH_TEXEL_HEIGHT texels, drawn as a quad 2w pixels
            // wide and 20 pixels high.
            float u1 = static_cast<float>(tx + w) / pw, v1 = static_cast<float>(ty + GLYPH_TEXEL_HEIGHT) / ph;
            R_DrawQuad2D(static_cast<float>(x), static_cast<float>(y), static_cast<float>(x + 2 * w),
                         static_cast<float>(y + 20), u0, v0, u1, v1, 2.0f, 0xFFFFFFFFu);
        }
        x += 2 * w;
    }
    return x;
}

// Glyph strings have no space glyph: each word is drawn on its own with a gap between.
int DrawGlyphTextCentered(int cx, int y, const char* s) {
    char words[8][GLYPH_STRING_MAX + 1];
    int32_t ids[8][GLYPH_STRING_MAX + 1];
    int n = 0, width = 0;
    // Splits s on spaces into at most 8 words, each cut to GLYPH_STRING_MAX characters. A word
    // with no characters, such as one left after trailing spaces, ends the split.
    for (const char* p = s; p && *p && n < 8;) {
        while (*p == ' ')
            p++;
        int len = 0;
        while (*p && *p != ' ') {
            if (len < GLYPH_STRING_MAX)
                words[n][len++] = *p;
            p++;
        }
        if (!len)
            break;
        words[n][len] = 0;
        StringToGlyphIds(words[n], ids[n]);
        // The gap is counted before every word but the first. The drawing loop also adds a gap
        // after the last word, which is not part of the returned width.
        width += MeasureGlyphString(ids[n]) + (n ? GLYPH_WORD_GAP : 0);
        n++;
    }
    // Starts half the measured width left of cx, so the words without the trailing gap are centred
    // on cx.
    int x = cx - width / 2;
    for (int i = 0; i < n; i++)
        x = DrawGlyphString(x, y, ids[i], GLYPH_STRING_MAX) + GLYPH_WORD_GAP;
    return width;
}
