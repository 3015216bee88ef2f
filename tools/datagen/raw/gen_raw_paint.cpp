// Painting helpers for the generated RAW pictures (all integer arithmetic: deterministic).
#include "raw/gen_raw_paint.h"

#include <cstring>

#include "gen_fs.h"

// Limits a channel to 0..255, so colour arithmetic elsewhere may overshoot and be cut here.
static int Clamp(int v) {
    return v < 0 ? 0 : v > 255 ? 255 : v;
}

// Pixels are stored row by row, three bytes (r, g, b) each, with no padding. A 256 x 256 page is
// 196608 bytes.
GenImage Gen_NewImage(int w, int h, GenRGB fill) {
    GenImage img;
    img.w = w;
    img.h = h;
    img.rgb.resize(static_cast<size_t>(w) * h * 3);
    Gen_FillRect(&img, 0, 0, w, h, fill);
    return img;
}

// Texels outside the image are dropped without error, so shapes may hang over an edge. Each
// channel is clamped, so callers may pass out-of-range mixes.
void Gen_Put(GenImage* img, int x, int y, GenRGB c) {
    if (x < 0 || y < 0 || x >= img->w || y >= img->h)
        return;
    uint8_t* p = &img->rgb[(static_cast<size_t>(y) * img->w + x) * 3];
    p[0] = static_cast<uint8_t>(Clamp(c.r));
    p[1] = static_cast<uint8_t>(Clamp(c.g));
    p[2] = static_cast<uint8_t>(Clamp(c.b));
}

// Reads outside the image return black rather than failing.
GenRGB Gen_Get(const GenImage* img, int x, int y) {
    if (x < 0 || y < 0 || x >= img->w || y >= img->h)
        return {0, 0, 0};
    const uint8_t* p = &img->rgb[(static_cast<size_t>(y) * img->w + x) * 3];
    return {p[0], p[1], p[2]};
}

// t is in 256ths: 0 gives a and 256 gives b. Division truncates towards zero, so red 255 to 60 at
// t 128 gives 255 - 97 = 158. The result is not clamped; Gen_Put does that.
GenRGB Gen_Mix(GenRGB a, GenRGB b, int t) {
    return {a.r + (b.r - a.r) * t / 256, a.g + (b.g - a.g) * t / 256, a.b + (b.b - a.b) * t / 256};
}

// pct is a percentage and may exceed 100. For example, 200 at 140 gives 280, which clamps to 255.
GenRGB Gen_Scale(GenRGB c, int pct) {
    return {Clamp(c.r * pct / 100), Clamp(c.g * pct / 100), Clamp(c.b * pct / 100)};
}

// Multiply and xor-shift mixing on unsigned values, so overflow wraps the same way everywhere.
// Equal inputs always give equal output.
uint32_t Gen_Hash(uint32_t seed, int x, int y) {
    uint32_t h = seed * 0x9E3779B1u ^ static_cast<uint32_t>(x) * 0x85EBCA77u ^ static_cast<uint32_t>(y) * 0xC2B2AE3Du;
    h ^= h >> 15;
    h *= 0x2C1B3C6Du;
    h ^= h >> 12;
    h *= 0x297A2D39u;
    h ^= h >> 15;
    return h;
}

// With wrapCells > 0, lattice coordinates fold into 0..wrapCells-1 (negatives too), so the noise
// tiles. The result is the hash's low byte.
static int Lattice(uint32_t seed, int cx, int cy, int wrapCells) {
    if (wrapCells > 0) {
        cx = ((cx % wrapCells) + wrapCells) % wrapCells;
        cy = ((cy % wrapCells) + wrapCells) % wrapCells;
    }
    return static_cast<int>(Gen_Hash(seed, cx, cy) & 255);
}

int Gen_Noise(uint32_t seed, int x, int y, int cell, int wrap) {
    if (cell < 1)
        cell = 1;
    // Floor division that also works for negatives. With x -1 and cell 4, cx is -1 and fx becomes
    // 3 * 256 / 4 = 192.
    int cx = x >= 0 ? x / cell : -((-x + cell - 1) / cell);
    int cy = y >= 0 ? y / cell : -((-y + cell - 1) / cell);
    int fx = (x - cx * cell) * 256 / cell, fy = (y - cy * cell) * 256 / cell;
    // smoothstep weights
    fx = fx * fx * (768 - 2 * fx) / 65536;
    fy = fy * fy * (768 - 2 * fy) / 65536;
    // Tiling period in cells. For example, wrap 256 with cell 32 gives 8 cells, so lattice 8 reads
    // lattice 0.
    int wc = wrap > 0 ? wrap / cell : 0;
    int a = Lattice(seed, cx, cy, wc), b = Lattice(seed, cx + 1, cy, wc);
    int c = Lattice(seed, cx, cy + 1, wc), d = Lattice(seed, cx + 1, cy + 1, wc);
    // Bilinear blend of four lattice bytes, so the result stays within 0..255.
    int top = a + (b - a) * fx / 256, bot = c + (d - c) * fx / 256;
    return top + (bot - top) * fy / 256;
}

// Three octaves of halving cell size, weighted 4:2:1 with shifted seeds so they differ. An octave
// whose cell would fall below 1 adds the mid value 128 instead. Dividing by 7 keeps the sum in
// 0..255.
int Gen_Fbm(uint32_t seed, int x, int y, int cell, int wrap) {
    int v = Gen_Noise(seed, x, y, cell, wrap) * 4;
    if (cell >= 2)
        v += Gen_Noise(seed + 17, x, y, cell / 2, wrap) * 2;
    else
        v += 128 * 2;
    if (cell >= 4)
        v += Gen_Noise(seed + 31, x, y, cell / 4, wrap);
    else
        v += 128;
    return v / 7;
}

// A zero or negative width or height draws nothing; everything is clipped by Gen_Put.
void Gen_FillRect(GenImage* img, int x, int y, int w, int h, GenRGB c) {
    for (int j = y; j < y + h; j++)
        for (int i = x; i < x + w; i++)
            Gen_Put(img, i, j, c);
}

// A one-texel border. With w or h of 1, the opposite edges land on the same texels.
void Gen_Outline(GenImage* img, int x, int y, int w, int h, GenRGB c) {
    for (int i = x; i < x + w; i++) {
        Gen_Put(img, i, y, c);
        Gen_Put(img, i, y + h - 1, c);
    }
    for (int j = y; j < y + h; j++) {
        Gen_Put(img, x, j, c);
        Gen_Put(img, x + w - 1, j, c);
    }
}

// amp is the swing in percent. n runs from -128 to 127, so amp 20 scales base between 80 % and 119
// %. Noise is sampled at absolute texel coordinates, so the same call at another place gives
// another pattern.
void Gen_NoiseRect(GenImage* img, int x, int y, int w, int h, uint32_t seed, GenRGB base, int amp, int cell) {
    for (int j = y; j < y + h; j++)
        for (int i = x; i < x + w; i++) {
            int n = Gen_Fbm(seed, i, j, cell) - 128;
            Gen_Put(img, i, j, Gen_Scale(base, 100 + n * amp / 128));
        }
}

void Gen_Gradient(GenImage* img, int x, int y, int w, int h, GenRGB top, GenRGB bottom, int vertical) {
    for (int j = 0; j < h; j++)
        for (int i = 0; i < w; i++) {
            // t runs from 0 on the first row or column to exactly 256 on the last, so both end
            // colours appear. A size of 1 gives only the top colour.
            int t = vertical ? (h > 1 ? j * 256 / (h - 1) : 0) : (w > 1 ? i * 256 / (w - 1) : 0);
            Gen_Put(img, x + i, y + j, Gen_Mix(top, bottom, t));
        }
}

// The boundary is included: radius 0 paints one texel, and a negative radius paints nothing.
void Gen_Disc(GenImage* img, int cx, int cy, int radius, GenRGB c) {
    for (int j = -radius; j <= radius; j++)
        for (int i = -radius; i <= radius; i++)
            if (i * i + j * j <= radius * radius)
                Gen_Put(img, cx + i, cy + j, c);
}

// Both radii are inclusive. If rInner exceeds rOuter, no texel qualifies.
void Gen_Ring(GenImage* img, int cx, int cy, int rOuter, int rInner, GenRGB c) {
    for (int j = -rOuter; j <= rOuter; j++)
        for (int i = -rOuter; i <= rOuter; i++) {
            int d = i * i + j * j;
            if (d <= rOuter * rOuter && d >= rInner * rInner)
                Gen_Put(img, cx + i, cy + j, c);
        }
}

void Gen_Ball(GenImage* img, int cx, int cy, int radius, GenRGB c) {
    if (radius < 1)
        return;
    for (int j = -radius; j <= radius; j++)
        for (int i = -radius; i <= radius; i++) {
            if (i * i + j * j > radius * radius)
                continue;
            // brighter towards the upper-left highlight
            int di = i + radius / 3, dj = j + radius / 3;
            int d = (di * di + dj * dj) * 100 / (radius * radius * 2);
            Gen_Put(img, cx + i, cy + j, Gen_Scale(c, 140 - d));
        }
}

// Steps along the longer axis with truncating division. From (0, 0) to (4, 2), y runs 0, 0, 1, 1,
// 2.
void Gen_Line(GenImage* img, int x0, int y0, int x1, int y1, GenRGB c) {
    int dx = x1 > x0 ? x1 - x0 : x0 - x1, dy = y1 > y0 ? y1 - y0 : y0 - y1;
    int steps = dx > dy ? dx : dy;
    if (steps == 0) {
        Gen_Put(img, x0, y0, c);
        return;
    }
    for (int s = 0; s <= steps; s++)
        Gen_Put(img, x0 + (x1 - x0) * s / steps, y0 + (y1 - y0) * s / steps, c);
}

// 5x7 glyphs, bits 4..0 are the columns from left to right.
struct GlyphRows {
    char ch;
    uint8_t rows[7];
};

// Searched linearly by GlyphOf; characters not listed, such as space, draw nothing but still take
// their advance.
static const GlyphRows kFont[] = {
    {'A', {0x0E, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11}}, {'B', {0x1E, 0x11, 0x11, 0x1E, 0x11, 0x11, 0x1E}},
    {'C', {0x0E, 0x11, 0x10, 0x10, 0x10, 0x11, 0x0E}}, {'D', {0x1E, 0x11, 0x11, 0x11, 0x11, 0x11, 0x1E}},
    {'E', {0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x1F}}, {'F', {0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x10}},
    {'G', {0x0E, 0x11, 0x10, 0x17, 0x11, 0x11, 0x0E}}, {'H', {0x11, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11}},
    {'I', {0x0E, 0x04, 0x04, 0x04, 0x04, 0x04, 0x0E}}, {'J', {0x07, 0x02, 0x02, 0x02, 0x02, 0x12, 0x0C}},
    {'K', {0x11, 0x12, 0x14, 0x18, 0x14, 0x12, 0x11}}, {'L', {0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x1F}},
    {'M', {0x11, 0x1B, 0x15, 0x15, 0x11, 0x11, 0x11}}, {'N', {0x11, 0x19, 0x15, 0x13, 0x11, 0x11, 0x11}},
    {'O', {0x0E, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0E}}, {'P', {0x1E, 0x11, 0x11, 0x1E, 0x10, 0x10, 0x10}},
    {'Q', {0x0E, 0x11, 0x11, 0x11, 0x15, 0x12, 0x0D}}, {'R', {0x1E, 0x11, 0x11, 0x1E, 0x14, 0x12, 0x11}},
    {'S', {0x0E, 0x11, 0x10, 0x0E, 0x01, 0x11, 0x0E}}, {'T', {0x1F, 0x04, 0x04, 0x04, 0x04, 0x04, 0x04}},
    {'U', {0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0E}}, {'V', {0x11, 0x11, 0x11, 0x11, 0x0A, 0x0A, 0x04}},
    {'W', {0x11, 0x11, 0x11, 0x15, 0x15, 0x1B, 0x11}}, {'X', {0x11, 0x11, 0x0A, 0x04, 0x0A, 0x11, 0x11}},
    {'Y', {0x11, 0x11, 0x0A, 0x04, 0x04, 0x04, 0x04}}, {'Z', {0x1F, 0x01, 0x02, 0x04, 0x08, 0x10, 0x1F}},
    {'0', {0x0E, 0x11, 0x13, 0x15, 0x19, 0x11, 0x0E}}, {'1', {0x04, 0x0C, 0x04, 0x04, 0x04, 0x04, 0x0E}},
    {'2', {0x0E, 0x11, 0x01, 0x06, 0x08, 0x10, 0x1F}}, {'3', {0x0E, 0x11, 0x01, 0x06, 0x01, 0x11, 0x0E}},
    {'4', {0x02, 0x06, 0x0A, 0x12, 0x1F, 0x02, 0x02}}, {'5', {0x1F, 0x10, 0x1E, 0x01, 0x01, 0x11, 0x0E}},
    {'6', {0x06, 0x08, 0x10, 0x1E, 0x11, 0x11, 0x0E}}, {'7', {0x1F, 0x01, 0x02, 0x04, 0x04, 0x04, 0x04}},
    {'8', {0x0E, 0x11, 0x11, 0x0E, 0x11, 0x11, 0x0E}}, {'9', {0x0E, 0x11, 0x11, 0x0F, 0x01, 0x02, 0x0C}},
    {'.', {0x00, 0x00, 0x00, 0x00, 0x00, 0x0C, 0x0C}}, {'/', {0x01, 0x02, 0x02, 0x04, 0x08, 0x08, 0x10}},
    {'-', {0x00, 0x00, 0x00, 0x1F, 0x00, 0x00, 0x00}}, {'?', {0x0E, 0x11, 0x01, 0x02, 0x04, 0x00, 0x04}},
    {'!', {0x04, 0x04, 0x04, 0x04, 0x04, 0x00, 0x04}}, {':', {0x00, 0x0C, 0x0C, 0x00, 0x0C, 0x0C, 0x00}},
    {'+', {0x00, 0x04, 0x04, 0x1F, 0x04, 0x04, 0x00}}, {'\'', {0x04, 0x04, 0x08, 0x00, 0x00, 0x00, 0x00}},
    {'(', {0x02, 0x04, 0x08, 0x08, 0x08, 0x04, 0x02}}, {')', {0x08, 0x04, 0x02, 0x02, 0x02, 0x04, 0x08}},
    {',', {0x00, 0x00, 0x00, 0x00, 0x0C, 0x04, 0x08}},
};

// Lower case folds to upper case before the search. A null return means the caller skips the
// character.
static const uint8_t* GlyphOf(char ch) {
    if (ch >= 'a' && ch <= 'z')
        ch = static_cast<char>(ch - 'a' + 'A');
    for (const GlyphRows& g : kFont)
        if (g.ch == ch)
            return g.rows;
    return nullptr;
}

void Gen_Glyph(GenImage* img, int x, int y, char ch, int sx, int sy, GenRGB c) {
    const uint8_t* rows = GlyphOf(ch);
    if (!rows)
        return;
    for (int r = 0; r < 7; r++)
        for (int col = 0; col < 5; col++)
            if (rows[r] & (0x10 >> col))
                Gen_FillRect(img, x + col * sx, y + r * sy, sx, sy, c);
}

// Fits one glyph into a w x h cell at one texel per glyph row, centred vertically. Cells under 2
// wide or 7 high get nothing.
void Gen_GlyphFit(GenImage* img, int x, int y, int w, int h, char ch, GenRGB c) {
    const uint8_t* rows = GlyphOf(ch);
    if (!rows || w < 2 || h < 7)
        return;
    int gw = w - 1;   // one column of spacing
    int top = y + (h - 7) / 2;
    // Sample the glyph's lit columns (a narrow cell keeps the stem of I or 1).
    int lo = 4, hi = 0;
    for (int r = 0; r < 7; r++)
        for (int col = 0; col < 5; col++)
            if (rows[r] & (0x10 >> col)) {
                lo = col < lo ? col : lo;
                hi = col > hi ? col : hi;
            }
    if (lo > hi)
        return;
    // When the five columns plus the spacing column fit, the whole glyph is kept. Otherwise
    // sampling is limited to the lit columns.
    if (gw >= 5) {
        lo = 0;
        hi = 4;
    } else if (hi - lo + 1 > gw) {
        // Too narrow for the lit columns: each texel is lit when any column it covers is,
        // so the stem of an I survives a two-texel cell.
        int span = hi - lo + 1;
        for (int r = 0; r < 7; r++)
            for (int px = 0; px < gw; px++) {
                // Ranges may overlap. With lit columns 1..3 in a 2-texel cell, texel 0 covers
                // columns 1-2 and texel 1 covers columns 2-3.
                int from = lo + px * span / gw, to = lo + ((px + 1) * span + gw - 1) / gw;
                for (int col = from; col < to && col <= hi; col++)
                    if (rows[r] & (0x10 >> col)) {
                        Gen_Put(img, x + px, top + r, c);
                        break;
                    }
            }
        return;
    }
    for (int r = 0; r < 7; r++)
        for (int px = 0; px < gw; px++) {
            // both edges of the sampled columns kept
            int col = gw > 1 ? lo + px * (hi - lo) / (gw - 1) : (lo + hi) / 2;
            if (rows[r] & (0x10 >> col))
                Gen_Put(img, x + px, top + r, c);
        }
}

// Each character advances 6 * sx (five columns and a gap). A shadow is drawn first, one texel
// right and down, unless its red channel is negative.
void Gen_Text(GenImage* img, int x, int y, const char* s, int sx, int sy, GenRGB c, GenRGB shadow) {
    for (int i = 0; s[i]; i++) {
        if (shadow.r >= 0)
            Gen_Glyph(img, x + i * 6 * sx + 1, y + 1, s[i], sx, sy, shadow);
        Gen_Glyph(img, x + i * 6 * sx, y, s[i], sx, sy, c);
    }
}

int Gen_TextWidth(const char* s, int sx) {
    // Leaves out the trailing gap, so "GO!" at scale 3 is 3 * 18 - 3 = 51 wide. An empty string
    // gives -sx.
    return static_cast<int>(strlen(s)) * 6 * sx - sx;
}

// Copies every texel, key colour included, with both ends clipped.
void Gen_Blit(GenImage* dst, const GenImage& src, int x, int y) {
    for (int j = 0; j < src.h; j++)
        for (int i = 0; i < src.w; i++)
            Gen_Put(dst, x + i, y + j, Gen_Get(&src, i, j));
}

int Gen_WriteRaw(const std::string& root, const char* rel, const GenImage& img) {
    // Writes the bare RGB bytes with no header, at rel joined to root. The return value is
    // Gen_WriteFile's result.
    return Gen_WriteFile(Gen_Path(root, rel), img.rgb);
}
