// Painting helpers for the generated RAW pictures: an RGB canvas, deterministic noise,
// gradients, shapes, a 5x7 pixel font and the RAW writer.
//
// RAW format (read by the texture page loaders): headerless, 3 bytes per pixel in the order
// red, green, blue, rows top to bottom, no padding; the size is implied by the reader.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct GenRGB {
    int r, g, b;
};

// The transparent colour of colour-keyed pages (and water on playfield tile sheets).
static const GenRGB GEN_KEY = {0, 255, 0};

struct GenImage {
    int w, h;
    std::vector<uint8_t> rgb;
};

GenImage Gen_NewImage(int w, int h, GenRGB fill);
// Clipped, channels clamped to 0-255.
void Gen_Put(GenImage* img, int x, int y, GenRGB c);
GenRGB Gen_Get(const GenImage* img, int x, int y);
GenRGB Gen_Mix(GenRGB a, GenRGB b, int t256);    // t256 = 0 gives a, 256 gives b
GenRGB Gen_Scale(GenRGB c, int pct);              // brightness in percent

// Hash of (seed, x, y): 32 well-mixed bits.
uint32_t Gen_Hash(uint32_t seed, int x, int y);
// Smooth value noise 0-255 with the given cell size (wraps every `wrap` pixels when > 0).
int Gen_Noise(uint32_t seed, int x, int y, int cell, int wrap = 0);
// Three octaves of value noise, 0-255.
int Gen_Fbm(uint32_t seed, int x, int y, int cell, int wrap = 0);

void Gen_FillRect(GenImage* img, int x, int y, int w, int h, GenRGB c);
void Gen_Outline(GenImage* img, int x, int y, int w, int h, GenRGB c);
// Base colour varied by noise of amplitude amp (in percent of brightness).
void Gen_NoiseRect(GenImage* img, int x, int y, int w, int h, uint32_t seed, GenRGB base, int amp, int cell);
void Gen_Gradient(GenImage* img, int x, int y, int w, int h, GenRGB top, GenRGB bottom, int vertical = 1);
void Gen_Disc(GenImage* img, int cx, int cy, int radius, GenRGB c);
void Gen_Ring(GenImage* img, int cx, int cy, int rOuter, int rInner, GenRGB c);
// Shaded ball: light from the upper left.
void Gen_Ball(GenImage* img, int cx, int cy, int radius, GenRGB c);
void Gen_Line(GenImage* img, int x0, int y0, int x1, int y1, GenRGB c);

// The 5x7 pixel font: letters, digits, and . / - ? ! : + ' ( ) , = [ ] ; (others blank).
// Draws one character scaled by sx, sy; returns nothing for blanks.
void Gen_Glyph(GenImage* img, int x, int y, char ch, int sx, int sy, GenRGB c);
// A character squeezed into a cell of w x h (w >= 2, h >= 7).
void Gen_GlyphFit(GenImage* img, int x, int y, int w, int h, char ch, GenRGB c);
// A line of text, 6 * sx pixels per character; with a shadow one pixel down-right when
// shadow.r >= 0.
void Gen_Text(GenImage* img, int x, int y, const char* s, int sx, int sy, GenRGB c,
              GenRGB shadow = {-1, -1, -1});
int Gen_TextWidth(const char* s, int sx);

// Copies src into dst at (x, y).
void Gen_Blit(GenImage* dst, const GenImage& src, int x, int y);

// Writes the image as a RAW file under root ("./GENERAL/ICON00.RAW" style path). 1 on success.
int Gen_WriteRaw(const std::string& root, const char* rel, const GenImage& img);
