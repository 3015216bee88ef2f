// The front end's two ways of drawing text: the 5 x 7 pixel font made of solid quads, and
// glyph strings cut from the font strip of the screen's art page (g_uiTexPage + 1).
#pragma once

#include <cstdint>

#define PIXFONT_GLYPHS 40
#define GLYPH_TABLE_ENTRIES 46
#define GLYPH_STRING_MAX 32
// Glyph ids from this value up index g_romCharMap with their low 16 bits.
#define GLYPH_CHARMAP_BASE 65536
// Glyph rows in the art page.
#define GLYPH_TEXEL_HEIGHT 10

// Texel x, texel y, width and a fourth value not used for text.
extern const int g_romGlyphTable[GLYPH_TABLE_ENTRIES][4];
// Texel x, texel y, width; x = -1 marks an empty entry.
extern const int g_romCharMap[GLYPH_TABLE_ENTRIES][3];

// Width of a pixel-font text: 6 x pixSz per character, drawable or not.
int PixTextWidth(const char* s, int pixSz);
// Pixel-font text at (x, y): each lit font pixel a pixSz square at depth 0.01 in colour
// (0xAARRGGBB). Lower case uses the capitals; other characters only advance the pen.
void DrawPixText(const char* s, int x, int y, int pixSz, uint32_t color);
void DrawDebugOverlayText(const char* s, int x, int y, int pixSz, uint32_t color);
// 1 when the font has a lit pixel at column col (0..4), row row (0..6) of character c.
int PixFontPixel(char c, int col, int row);

// Letters and digits to glyph ids (others skipped); at most 32 ids, then -1. out holds 33.
void StringToGlyphIds(const char* s, int32_t* out);
// Drawn width of a glyph string (two screen pixels per texel), at most 33 glyphs.
int MeasureGlyphString(const int32_t* ids);
// Draws at most maxCount glyphs from startX; returns x after the last glyph.
int DrawGlyphString(int startX, int y, const int32_t* ids, int maxCount);
// Screen pixels between the words of a glyph text.
#define GLYPH_WORD_GAP 12
// A text of up to eight words through StringToGlyphIds, GLYPH_WORD_GAP between words,
// centred on cx; returns its width.
int DrawGlyphTextCentered(int cx, int y, const char* s);
