// Writers of every generated RAW picture: texture pages, sprite strips, environment maps,
// minimaps, playfield tile sheets, wallpapers and the front-end art pages.
#pragma once

#include <string>

#include "raw/gen_raw_paint.h"

// All of them (called by Gen_WriteDataSet). 1 on success.
int Gen_WriteRawPictures(const std::string& root);
// ./GENERAL pages and strips, ./BIN/EMAP environment maps, the per-track minimaps.
int Gen_WriteRawGeneral(const std::string& root);
// The per-track texture pages and the playfield tile sheets (.PLY).
int Gen_WriteRawTracks(const std::string& root);
// Title, logo, menu, results, emerald, credits and ending pictures.
int Gen_WriteRawFrontEnd(const std::string& root);

// Playfield tile sheet catalogue (320 x 384 = ten 32 x 32 tiles a row, 120 tiles), the same
// on every track and in snow (only the land colours change):
//   tile 0            all water
//   tiles 1-14        coast: bit 0 = north-west quadrant is land, bit 1 north-east,
//                     bit 2 south-west, bit 3 south-east; the rest is water
//   tile 15           all land (as are tiles 16-119, in varied land textures)
// Water texels are exactly (0, 255, 0), the colour the water test looks for; land never
// uses it. Tiles a track never draws (its draw-flag table) still hold land or water for
// the water test.
#define GEN_TILE_WATER 0
#define GEN_TILE_COAST_FIRST 1
#define GEN_TILE_LAND 15
#define GEN_TILE_COUNT 120
// 1 when texel (tx, ty) (0-31) of tile t is water.
int Gen_PlyTexelIsWater(int tile, int tx, int ty);

// The glyph strip of the front-end art pages and of the name tags: the font tables the
// engine addresses (letters, digits and other glyphs by texel x and width).
struct GenGlyphCell {
    int x, w;
    char ch;
};
extern const GenGlyphCell g_genRomGlyphLetters[26];   // y 218 on art pages
extern const GenGlyphCell g_genRomGlyphDigits[10];    // y 198
extern const GenGlyphCell g_genRomGlyphOthers[10];    // y 188
extern const GenGlyphCell g_genRomCharLetters[26];    // y 208
extern const GenGlyphCell g_genRomCharOthers[20];     // y 188 (w 0: empty entry)
// Draws a row of glyph cells, each h texels high from y, offset by dx.
void Gen_GlyphRow(GenImage* img, const GenGlyphCell* cells, int n, int dx, int y, int h, GenRGB c);

// Character pages: PLAYER00 and PLAYER01 hold one 64 x 64 block per character c (0-9) at
// (64 (c mod 4), 64 (c div 4)): body colour in the upper half, a darker trim below (PLAYER01
// adds the character's face, 32 x 32 at +16, +8 of the block). Rows 192-255 are neutral
// ground colour. Painted over that: the face pieces of the expression lists (eyes open for
// lists 0 and 1, shut for 2 and 3) on the page each record names; on PLAYER00 the models'
// swatch rows (character c at v 208 + 8 (c div 4), u 64 (c mod 4) + 8 k for colour k of
// Gen_CharSwatchColor), the balloon texels (128-135, 192-199) and the tail texels (0-7,
// 128-135) and (192-199, 128-135); on PLAYER01 the glow frames (u 128-159, v 64-127).

// Character colours (0-9) used by faces, sprites and pages.
GenRGB Gen_CharColor(int charId);
// Swatch colour k (0 skin, 1 body = Gen_CharColor, 2 second, 3 shoes, 4 gloves, 5 accent,
// 6 dark, 7 light) of a character; the models texture their parts from these cells.
GenRGB Gen_CharSwatchColor(int charId, int k);
// A face of the character filling a size x size cell.
void Gen_Face(GenImage* img, int x, int y, int size, int charId);
