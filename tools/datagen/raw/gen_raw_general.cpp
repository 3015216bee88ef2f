// Generated ./GENERAL pages (characters, sprites, HUD icons and digits, menu background),
// the splash and snowflake strips, the rainbow, the environment maps and the minimaps.
// Rectangles the engine addresses directly hold the matching picture; everything else on a
// colour-keyed page is the transparent key.
#include <cstdio>

#include "anim/animation.h"
#include "core/kelvax_types.h"
#include "core/util.h"
#include "raw/gen_raw.h"

static const GenRGB kWhite = {255, 255, 255};
static const GenRGB kBlack = {0, 0, 0};
static const GenRGB kInk = {24, 24, 40};
static const GenRGB kGold = {248, 200, 40};

// sin and cos of a 12-bit angle, 1.0 = 16384 (integer: the same bytes on every machine).
static int Sin12(int a) {
    return g_sinTable[a & ANGLE_MASK];
}
static int Cos12(int a) {
    return g_cosTable[a & ANGLE_MASK];
}

GenRGB Gen_CharColor(int charId) {
    static const GenRGB kColors[10] = {
        {40, 110, 230}, {240, 140, 30}, {210, 40, 40}, {60, 180, 70}, {150, 70, 200},
        {150, 160, 180}, {240, 110, 170}, {140, 20, 30}, {190, 150, 60}, {250, 210, 40},
    };
    return kColors[(charId % 10 + 10) % 10];
}

void Gen_Face(GenImage* img, int x, int y, int size, int charId) {
    GenRGB col = Gen_CharColor(charId);
    int r = size / 2 - 1;
    int cx = x + size / 2, cy = y + size / 2;
    Gen_Disc(img, cx, cy, r, Gen_Scale(col, 60));
    Gen_Ball(img, cx, cy, r - 1, col);
    int eye = size / 8 > 1 ? size / 8 : 1;
    int ex = size / 5, ey = size / 10;
    Gen_Disc(img, cx - ex, cy - ey, eye, kWhite);
    Gen_Disc(img, cx + ex, cy - ey, eye, kWhite);
    Gen_Put(img, cx - ex, cy - ey, kInk);
    Gen_Put(img, cx + ex, cy - ey, kInk);
    for (int i = -size / 6; i <= size / 6; i++)
        Gen_Put(img, cx + i, cy + size / 5 - (i * i) / (size / 4 + 1) + 1, kInk);   // a smile
}

// A rounded label panel with centred text.
static void Panel(GenImage* img, int x, int y, int w, int h, GenRGB fill, const char* text, GenRGB ink, int scale = 1) {
    Gen_Gradient(img, x, y, w, h, Gen_Scale(fill, 130), Gen_Scale(fill, 70));
    Gen_Outline(img, x, y, w, h, Gen_Scale(fill, 40));
    Gen_Put(img, x, y, GEN_KEY);
    Gen_Put(img, x + w - 1, y, GEN_KEY);
    Gen_Put(img, x, y + h - 1, GEN_KEY);
    Gen_Put(img, x + w - 1, y + h - 1, GEN_KEY);
    if (!text)
        return;
    int sx = scale, sy = scale;
    while (sy > 1 && 7 * sy > h - 2)
        sy--;
    while (sx > 1 && Gen_TextWidth(text, sx) > w - 2)
        sx--;
    int tw = Gen_TextWidth(text, sx);
    if (tw > w - 2) {
        // too long even at scale 1: squeeze each character into its share
        int n = 0;
        while (text[n])
            n++;
        int cw = (w - 2) / (n ? n : 1);
        for (int i = 0; i < n; i++)
            Gen_GlyphFit(img, x + 1 + i * cw, y, cw, h, text[i], ink);
        return;
    }
    Gen_Text(img, x + (w - tw) / 2, y + (h - 7 * sy) / 2, text, sx, sy, ink, Gen_Scale(fill, 30));
}

// ---- ICON00: HUD icons, result banners, start graphics, pause menu ----

static GenImage PaintIcon00() {
    GenImage img = Gen_NewImage(256, 256, GEN_KEY);
    Panel(&img, 0, 0, 256, 24, kGold, "GREAT RACE!", kWhite, 2);
    Panel(&img, 0, 24, 162, 26, {200, 60, 60}, "RIVAL RACE", kWhite, 2);
    Panel(&img, 162, 24, 94, 26, {60, 60, 200}, "DEMO", kWhite, 2);
    Panel(&img, 0, 50, 50, 27, {200, 60, 60}, "VS", kWhite, 2);
    Panel(&img, 0, 77, 209, 26, {200, 60, 60}, "BEAT THE RIVAL", kWhite, 2);
    static const char* const kEntries[3] = {"CONTINUE", "RESTART", "QUIT"};
    for (int i = 0; i < 3; i++) {
        Panel(&img, 50 + 66 * i, 50, 66, 11, {40, 50, 110}, kEntries[i], kWhite);
        Panel(&img, 50 + 66 * i, 61, 66, 11, {230, 180, 30}, kEntries[i], kInk);
    }
    // Start graphics, 64 x 34 each: ready, set, go.
    Panel(&img, 0, 108, 64, 34, {220, 50, 40}, "READY", kWhite, 2);
    Panel(&img, 0, 142, 64, 34, {230, 180, 30}, "SET", kWhite, 3);
    Panel(&img, 0, 176, 64, 34, {40, 190, 60}, "GO!", kWhite, 3);
    Panel(&img, 64, 108, 96, 37, kGold, "WIN!", kWhite, 3);
    Panel(&img, 64, 145, 96, 38, {90, 90, 110}, "LOSE", kWhite, 3);
    Panel(&img, 64, 184, 56, 26, {220, 40, 40}, nullptr, kWhite);
    Gen_Text(&img, 66, 186, "WRONG", 1, 1, kWhite);
    Gen_Text(&img, 78, 196, "WAY", 1, 1, kWhite);
    Gen_Line(&img, 104, 200, 116, 200, kWhite);
    Gen_Line(&img, 104, 200, 108, 196, kWhite);
    Gen_Line(&img, 104, 200, 108, 204, kWhite);
    // Pause panel and title.
    Gen_Gradient(&img, 160, 104, 96, 64, {30, 40, 100}, {10, 15, 50});
    Gen_Outline(&img, 160, 104, 96, 64, {200, 200, 255});
    Panel(&img, 120, 194, 54, 13, {40, 50, 110}, "PAUSE", kWhite);
    // Icons 16 x 16 on v 112: balloon, two abilities, token.
    Gen_FillRect(&img, 128, 112, 64, 16, GEN_KEY);
    Gen_Ball(&img, 135, 118, 6, {230, 40, 40});
    Gen_Line(&img, 135, 124, 136, 127, kWhite);
    Gen_Ball(&img, 151, 119, 7, {60, 180, 70});
    Gen_Text(&img, 149, 116, "!", 1, 1, kWhite);
    Gen_Ball(&img, 167, 119, 7, {150, 70, 200});
    Gen_Text(&img, 165, 116, "+", 1, 1, kWhite);
    Gen_Ring(&img, 183, 119, 7, 4, kGold);
    Gen_Disc(&img, 183, 119, 2, {255, 240, 160});
    // Slash of the token count.
    Gen_FillRect(&img, 172, 138, 5, 13, GEN_KEY);
    Gen_Line(&img, 176, 138, 172, 150, kWhite);
    Gen_Line(&img, 175, 138, 172, 149, kWhite);
    // Placement badges: 1 on its own, 2-5 along the bottom (the faces below share texels).
    static const int kBadges[5][4] = {
        {192, 169, 63, 43}, {0, 212, 64, 44}, {64, 212, 64, 44}, {128, 212, 64, 44}, {192, 212, 63, 43}};
    static const char* const kPlaces[5] = {"1ST", "2ND", "3RD", "4TH", "5TH"};
    static const GenRGB kBadgeCol[5] = {kGold, {200, 200, 210}, {200, 120, 50}, {90, 110, 160}, {90, 90, 100}};
    for (int p = 0; p < 5; p++)
        Panel(&img, kBadges[p][0], kBadges[p][1], kBadges[p][2], kBadges[p][3], kBadgeCol[p], kPlaces[p], kWhite, 3);
    // Faces and place numbers: drawn every race frame, so they win where they overlap.
    for (int c = 0; c < 10; c++) {
        Gen_FillRect(&img, 16 * c, 216, 16, 16, GEN_KEY);
        Gen_Face(&img, 16 * c, 216, 16, c);
        Gen_FillRect(&img, 24 * c, 232, 24, 24, GEN_KEY);
        Gen_Face(&img, 24 * c, 232, 24, c);
    }
    for (int p = 1; p <= 5; p++) {
        int u = (p + 9) * 16;
        Gen_FillRect(&img, u, 224, 16, 8, kBadgeCol[p - 1]);
        char d[2] = {static_cast<char>('0' + p), 0};
        Gen_GlyphFit(&img, u + 5, 224, 6, 8, d[0], kInk);
    }
    return img;
}

// ---- ICON01: HUD digits, minimap faces, name tags (environment map and strips are
// overwritten at level load) ----

static void Digit(GenImage* img, int x, int y, int w, int h, char ch, GenRGB c) {
    // A 5 x 7 glyph stretched to the cell, with a dark edge so it reads on any background.
    int sx = (w - 1) / 5 > 0 ? (w - 1) / 5 : 1, sy = h / 7 > 0 ? h / 7 : 1;
    int ox = x + (w - 5 * sx) / 2, oy = y + (h - 7 * sy) / 2;
    if (w - 1 < 5) {
        Gen_GlyphFit(img, x, y, w, h, ch, c);
        return;
    }
    Gen_Glyph(img, ox + 1, oy + 1, ch, sx, sy, kInk);
    Gen_Glyph(img, ox, oy, ch, sx, sy, c);
}

static GenImage PaintIcon01() {
    GenImage img = Gen_NewImage(256, 256, GEN_KEY);
    Gen_Gradient(&img, 0, 0, 128, 128, {120, 170, 240}, {40, 70, 40});
    Gen_FillRect(&img, 128, 0, 96, 80, {20, 30, 40});
    for (int c = 0; c < 10; c++)
        Gen_Face(&img, 16 * (c % 5 + 8), 16 * (c / 5 + 5), 16, c);
    const GenRGB yellow = {255, 220, 40};
    for (int d = 0; d < 10; d++) {
        Digit(&img, 6 * d, 128, 6, 8, static_cast<char>('0' + d), kWhite);
        Digit(&img, 64 + 6 * d, 128, 6, 8, static_cast<char>('0' + d), yellow);
        Digit(&img, 8 * d, 136, 8, 16, static_cast<char>('0' + d), kWhite);
        Digit(&img, 86 + 8 * d, 136, 8, 16, static_cast<char>('0' + d), yellow);
    }
    // Separators: two dots, 2 wide (small) and 3 wide (large).
    for (int base : {60, 124}) {
        GenRGB c = base == 60 ? kWhite : yellow;
        Gen_FillRect(&img, base, 130, 1, 1, c);
        Gen_FillRect(&img, base, 133, 1, 1, c);
    }
    for (int base : {80, 166}) {
        GenRGB c = base == 80 ? kWhite : yellow;
        Gen_FillRect(&img, base, 140, 2, 2, c);
        Gen_FillRect(&img, base, 146, 2, 2, c);
    }
    Gen_FillRect(&img, 177, 146, 8, 3, yellow);
    // Name-tag pointer and glyphs (rows of 11 texels: others, digits, letters).
    for (int j = 0; j < 10; j++)
        for (int i = 0; i < 8; i++)
            if (i >= j * 4 / 10 && i < 8 - j * 4 / 10)
                Gen_Put(&img, 64 + i, 157 + j, kWhite);
    Gen_GlyphRow(&img, g_genRomGlyphOthers, 10, 64, 156, 11, kWhite);
    Gen_GlyphRow(&img, g_genRomGlyphDigits, 10, 64, 167, 11, kWhite);
    Gen_GlyphRow(&img, g_genRomGlyphLetters, 26, 64, 189, 11, kWhite);
    return img;
}

// ---- MISC00: rings, shadows, balls, particles, item icons, weather sprites ----

static void Puff(GenImage* img, int x, int y, int size, int frame, GenRGB c) {
    int r = size / 4 + frame * size / 12;
    Gen_Disc(img, x + size / 2, y + size / 2, r, Gen_Scale(c, 100 - frame * 12));
}

static GenImage PaintMisc00() {
    GenImage img = Gen_NewImage(256, 256, GEN_KEY);
    for (int k = 0; k < 16; k++) {
        // a spinning ring: its width follows the cosine of the frame's angle
        int hw = (7 * (Cos12(k * 256) < 0 ? -Cos12(k * 256) : Cos12(k * 256))) >> 14;
        for (int j = -7; j <= 7; j++)
            for (int i = -7; i <= 7; i++) {
                int ex = hw > 0 ? i * 7 / hw : (i == 0 ? 0 : 99);
                int d = ex * ex + j * j;
                if (d <= 49 && d >= 16)
                    Gen_Put(&img, 16 * k + 8 + i, 8 + j, Gen_Scale(kGold, 80 + (j < 0 ? 40 : 0)));
            }
        if (hw == 0)
            Gen_FillRect(&img, 16 * k + 8, 1, 1, 14, kGold);
    }
    for (int f = 0; f < 8; f++) {
        Gen_Ring(&img, 32 * f + 16, 32, 4 + f + f / 2, 3 + f, {200, 230, 255});
        if (f > 2)
            Gen_Ring(&img, 32 * f + 16, 32, 2 + f / 2, 1 + f / 2, {160, 200, 240});
    }
    Gen_Disc(&img, 16, 64, 14, {40, 40, 50});
    Gen_Disc(&img, 16, 64, 10, {25, 25, 32});
    for (int id = 0; id < 3; id++)
        Gen_Ball(&img, 48 * id + 96 + 24, 72, 22, Gen_CharColor(id));
    Gen_Ball(&img, 192 + 24, 96 + 24, 22, Gen_CharColor(9));
    // Particle rows, four frames of 16 along u.
    for (int f = 0; f < 4; f++) {
        Puff(&img, 16 * f, 80, 16, f, {180, 180, 190});                 // smoke / shot trail
        Gen_Ring(&img, 64 + 16 * f + 8, 88, 7 - f, 5 - f, {255, 80, 80}); // lock marker
        int s = 7 - f * 2;
        Gen_Line(&img, 16 * f + 8 - s, 104, 16 * f + 8 + s, 104, {255, 255, 200});  // sparkle
        Gen_Line(&img, 16 * f + 8, 104 - s, 16 * f + 8, 104 + s, {255, 255, 200});
        Gen_Disc(&img, 16 * f + 8, 104, 2, kWhite);
        Gen_Line(&img, 64 + 16 * f + 3, 104, 64 + 16 * f + 12, 104, {120, 255, 120});  // guide arrow
        Gen_Line(&img, 64 + 16 * f + 12, 104, 64 + 16 * f + 8, 100, {120, 255, 120});
        Gen_Line(&img, 64 + 16 * f + 12, 104, 64 + 16 * f + 8, 108, {120, 255, 120});
        Gen_Ball(&img, 32 * f + 16, 128, 8 + f, {255, 120 + 30 * f, 40});    // shot, 32 wide
        Gen_Ring(&img, 16 * f + 8, 216, 6, 4, {200, 230, 255});              // bubble
        // rain splash, 16 x 12, two rows
        Gen_Ring(&img, 128 + 16 * f + 8, 102, 2 + f, 1 + f, {200, 220, 255});
        Gen_Ring(&img, 128 + 16 * f + 8, 114, 3 + f, 2 + f, {170, 200, 240});
    }
    // Item icons 64 x 32: t 1-6.
    static const char* const kItems[6] = {"RING", "FAST", "SHLD", "MAGN", "STAR", "ZAP"};
    static const GenRGB kItemCol[6] = {kGold, {240, 80, 40}, {60, 160, 240}, {200, 60, 200}, {250, 220, 60}, {120, 240, 240}};
    for (int t = 1; t <= 6; t++)
        Panel(&img, ((t - 1) % 4) * 64, 144 + ((t - 1) / 4) * 32, 64, 32, kItemCol[t - 1], kItems[t - 1], kWhite, 2);
    // Water aura / falling raindrop 64 x 64: a tall glowing oval with a bright core, so that
    // at a raindrop's size it reads as a streak.
    for (int j = -30; j <= 30; j++)
        for (int i = -14; i <= 14; i++) {
            int d = i * i * 900 / 196 + j * j;   // elliptic distance, 900 at the rim
            if (d > 900)
                continue;
            int glow = 256 - d * 256 / 900;
            int core = i >= -2 && i <= 2 ? 256 : glow;
            Gen_Put(&img, 160 + i, 208 + j, Gen_Mix({30, 60, 150}, {235, 245, 255}, (glow + core) / 2));
        }
    for (int f = 0; f < 6; f++) {
        for (int k = 0; k < 6; k++) {
            int a = k * 682 + f * 100, len = 2 + f;
            Gen_Line(&img, 16 * f + 8, 232, 16 * f + 8 + ((Sin12(a) * len) >> 14), 232 - ((Cos12(a) * len) >> 14),
                     {200, 230, 255});
        }
    }
    // Rain drop, character shadow, snowflake.
    for (int j = 0; j < 24; j++)
        Gen_FillRect(&img, 208 + 16 - (j / 8), 196 + j, 1 + j / 8 * 2 / 3 + 1, 1, {170, 200, 255});
    Gen_Disc(&img, 240, 192, 14, {40, 40, 50});
    Gen_Disc(&img, 240, 192, 10, {25, 25, 32});
    for (int k = 0; k < 6; k++) {
        int a = k * 682;
        Gen_Line(&img, 240, 240, 240 + ((Sin12(a) * 13) >> 14), 240 - ((Cos12(a) * 13) >> 14), kWhite);
    }
    Gen_Disc(&img, 240, 240, 2, kWhite);
    // Colour band (replaced at level set-up): a rainbow gradient.
    for (int x = 0; x < 128; x++)
        Gen_FillRect(&img, x, 240, 1, 15, Gen_Mix({255, 60, 60}, {60, 60, 255}, x * 2));
    return img;
}

// ---- MISC01: item effect animation, ground puffs, flock sprites ----

static GenImage PaintMisc01() {
    GenImage img = Gen_NewImage(256, 256, GEN_KEY);
    for (int p = 0; p < 8; p++) {
        int x = (p % 4) * 64, y = (p / 4) * 64;
        int r = 6 + p * 3;
        for (int k = 0; k < 8; k++) {
            int a = k * 512 + p * 64;
            Gen_Line(&img, x + 32, y + 32, x + 32 + ((Sin12(a) * r) >> 14), y + 32 - ((Cos12(a) * r) >> 14),
                     Gen_Mix({255, 255, 200}, {255, 120, 40}, p * 32));
        }
        Gen_Ring(&img, x + 32, y + 32, r / 2 + 2, r / 2, {255, 240, 160});
    }
    static const GenRGB kPuff[3] = {{170, 140, 100}, {190, 200, 220}, {245, 245, 255}};
    for (int row = 0; row < 3; row++)
        for (int f = 0; f < 4; f++)
            Puff(&img, 192 + 16 * f, 128 + 16 * row, 16, f, kPuff[row]);
    // Birds: four rows of six wing phases.
    for (int row = 0; row < 4; row++)
        for (int f = 0; f < 6; f++) {
            int x = 32 * f + 16, y = 128 + 32 * row + 16;
            int lift = (Sin12(f * 682) * 6) >> 14;
            GenRGB c = row < 2 ? GenRGB{40, 40, 50} : GenRGB{250, 220, 60};
            Gen_Line(&img, x - 10, y - lift, x, y, c);
            Gen_Line(&img, x + 10, y - lift, x, y, c);
            Gen_Disc(&img, x, y, 2, c);
        }
    return img;
}

// ---- PLAYER00 / PLAYER01: character skins, faces, glow frames ----

// Colour k of a character's swatch row: 0 skin, 1 body (the HUD colour), 2 second body
// colour, 3 shoes or tyres, 4 gloves, 5 accent, 6 dark, 7 light.
GenRGB Gen_CharSwatchColor(int charId, int k) {
    static const GenRGB kExtra[10][4] = {
        // second,         shoes,           gloves,          accent
        {{245, 225, 180}, {220, 30, 30}, {250, 250, 250}, {255, 215, 0}},     // blue runner, cream belly
        {{255, 250, 235}, {200, 40, 40}, {250, 250, 250}, {255, 255, 255}},   // orange flyer
        {{250, 215, 70}, {50, 160, 60}, {240, 240, 240}, {250, 230, 60}},     // red bruiser
        {{40, 40, 55}, {30, 30, 30}, {230, 230, 230}, {250, 150, 30}},        // green hammer car
        {{240, 215, 40}, {35, 35, 40}, {250, 250, 250}, {250, 60, 60}},       // purple racer car
        {{80, 95, 130}, {200, 40, 40}, {120, 130, 150}, {255, 40, 40}},       // steel runner
        {{255, 245, 245}, {150, 40, 90}, {255, 255, 255}, {120, 60, 200}},    // pink doll
        {{60, 60, 72}, {40, 40, 40}, {200, 200, 210}, {255, 200, 0}},         // dark red brute
        {{60, 60, 72}, {30, 30, 30}, {230, 230, 230}, {255, 60, 40}},         // gold robot car
        {{255, 250, 200}, {230, 40, 40}, {255, 255, 255}, {255, 140, 20}},    // golden runner
    };
    static const GenRGB kSkin[10] = {
        {245, 200, 150}, {250, 230, 190}, {230, 180, 120}, {240, 200, 150}, {230, 200, 160},
        {200, 210, 225}, {255, 220, 200}, {180, 60, 60},   {210, 180, 100}, {250, 220, 160},
    };
    int c = (charId % 10 + 10) % 10;
    GenRGB body = Gen_CharColor(c);
    switch (k) {
    case 0: return kSkin[c];
    case 1: return body;
    case 2: case 3: case 4: case 5: return kExtra[c][k - 2];
    case 6: return Gen_Scale(body, 45);
    default: return Gen_Mix(body, kWhite, 150);
    }
}

// One 8 x 8 swatch cell with a small pattern, so a polygon shows cloth, plates or tread
// rather than a flat colour (the models sample texels 1-6).
static void PaintSwatchCell(GenImage* img, int x, int y, int charId, int k) {
    GenRGB base = Gen_CharSwatchColor(charId, k);
    for (int j = 0; j < 8; j++)
        for (int i = 0; i < 8; i++) {
            int n = Gen_Noise(900 + charId * 8 + k, x + i, y + j, 2) - 128;
            GenRGB col = Gen_Scale(base, 100 + n / 10);
            if (k == 1 && ((i + j) & 3) == 0)
                col = Gen_Mix(base, kWhite, 70);           // diagonal weave
            else if (k == 2 && (i & 1) == 0 && (j & 1) == 0)
                col = Gen_Scale(base, 85);                  // stipple
            else if (k == 3 && (j == 2 || j == 5))
                col = Gen_Mix(base, kWhite, 180);           // sole bands
            else if (k == 6 && i == j)
                col = Gen_Scale(base, 160);                 // seams
            Gen_Put(img, x + i, y + j, col);
        }
}

// The neutral (eyes open) and alternative (eyes shut) face pieces where the expression
// lists put them.
static void PaintFacePieces(GenImage* img, int which) {
    for (int c = 0; c < 10; c++)
        for (int list = 0; list < 4; list++) {
            int face, flag;
            uint8_t uv[8];
            for (int k = 0; GetFaceListRecord(c, list, k, &face, &flag, uv); k++) {
                if (flag != which)
                    continue;
                int u0 = 255, v0 = 255, u1 = 0, v1 = 0;
                for (int i = 0; i < 4; i++) {
                    u0 = uv[2 * i] < u0 ? uv[2 * i] : u0;
                    u1 = uv[2 * i] > u1 ? uv[2 * i] : u1;
                    v0 = uv[2 * i + 1] < v0 ? uv[2 * i + 1] : v0;
                    v1 = uv[2 * i + 1] > v1 ? uv[2 * i + 1] : v1;
                }
                int w = u1 - u0 + 1, h = v1 - v0 + 1;
                GenRGB skin = Gen_CharSwatchColor(c, 0);
                Gen_NoiseRect(img, u0, v0, w, h, 700 + c, skin, 10, 4);
                int cx = u0 + w / 2, cy = v0 + h / 2, r = (w < h ? w : h) / 3;
                if (list < 2) {
                    Gen_Disc(img, cx, cy, r, kWhite);
                    Gen_Disc(img, cx + r / 3, cy, r / 2, Gen_Scale(Gen_CharSwatchColor(c, 5), 60));
                    Gen_Disc(img, cx + r / 3, cy, r / 4, kInk);
                } else {
                    Gen_FillRect(img, cx - r, cy, 2 * r, 2, kInk);   // shut
                }
            }
        }
}

static GenImage PaintPlayer(int which) {
    GenImage img = Gen_NewImage(256, 256, {90, 90, 90});
    for (int c = 0; c < 12; c++) {
        int x = 64 * (c % 4), y = 64 * (c / 4);
        GenRGB col = Gen_CharColor(c < 10 ? c : c - 10);
        // skin / cloth swatches: top half body colour, bottom half a darker trim with stripes
        Gen_NoiseRect(&img, x, y, 64, 32, 100 + c + 50 * which, col, 20, 8);
        Gen_NoiseRect(&img, x, y + 32, 64, 32, 200 + c + 50 * which, Gen_Scale(col, 55), 20, 4);
        for (int s = 0; s < 64; s += 8)
            Gen_FillRect(&img, x + s, y + 44, 4, 4, Gen_Scale(col, 120));
        if (which == 1 && c < 10)
            Gen_Face(&img, x + 16, y + 8, 32, c);
    }
    if (which == 1) {
        // Glow frames: four bands of 8 texels along u, 64 high.
        for (int f = 0; f < 4; f++)
            for (int j = 0; j < 64; j++)
                Gen_FillRect(&img, 128 + 8 * f, 64 + j, 8, 1,
                             Gen_Mix({80, 200, 255}, kWhite, ((j * 4 + f * 64) & 255)));
    }
    for (int y = 192; y < 256; y++)
        for (int x = 0; x < 256; x++)
            Gen_Put(&img, x, y, Gen_Scale({120, 110, 100}, 70 + (Gen_Fbm(7 + which, x, y, 16) * 60 >> 8)));
    PaintFacePieces(&img, which);
    if (which == 0) {
        // Swatch rows: character c at v 208 + 8 (c / 4), u 64 (c % 4) + 8 k.
        for (int c = 0; c < 10; c++)
            for (int k = 0; k < 8; k++)
                PaintSwatchCell(&img, 64 * (c % 4) + 8 * k, 208 + 8 * (c / 4), c, k);
        Gen_FillRect(&img, 128, 192, 8, 8, {230, 40, 40});   // balloon
        GenRGB tail = Gen_CharSwatchColor(CHAR_WENDO, 1), tip = Gen_CharSwatchColor(CHAR_WENDO, 2);
        for (int j = 0; j < 8; j++) {
            Gen_FillRect(&img, 0, 128 + j, 8, 1, Gen_Mix(tail, tip, j * 32));
            Gen_FillRect(&img, 192, 128 + j, 8, 1, Gen_Mix(tail, tip, j * 32));
        }
    }
    return img;
}

// ---- menu background: a grey picture (the menus read only its blue byte) ----

static GenImage PaintKelvaxBackground() {
    GenImage img = Gen_NewImage(256, 256, kBlack);
    for (int y = 0; y < 256; y++)
        for (int x = 0; x < 256; x++) {
            int v = 60 + (x + y) * 90 / 510 + (Gen_Fbm(4242, x, y, 32, 256) - 128) / 3;
            // diagonal pin-stripes
            if (((x + 2 * y) & 31) < 2)
                v += 24;
            Gen_Put(&img, x, y, {v, v, v});
        }
    Gen_Text(&img, 128 - Gen_TextWidth("KELVAX", 6) / 2 + 2, 108, "KELVAX", 6, 6, {40, 40, 40});
    Gen_Text(&img, 128 - Gen_TextWidth("KELVAX", 6) / 2, 106, "KELVAX", 6, 6, {200, 200, 200});
    return img;
}

// ---- splash and snowflake strips ----

static GenImage PaintStrip(int snow) {
    // 256 x 28, eight frames of 32 x 28 on the transparent key.
    GenImage img = Gen_NewImage(256, 28, GEN_KEY);
    for (int f = 0; f < 8; f++) {
        int cx = 32 * f + 16;
        if (snow) {
            int r = 3 + f;
            for (int k = 0; k < 6; k++) {
                int a = k * 682 + f * 40;
                Gen_Line(&img, cx, 14, cx + ((Sin12(a) * r) >> 14), 14 - ((Cos12(a) * r) >> 14), kWhite);
            }
        } else {
            for (int k = 0; k < 5; k++) {
                int a = 3072 + k * 256 + 128;
                int len = 4 + f * 2;
                Gen_Line(&img, cx, 26, cx + ((Sin12(a) * len) >> 14) / 2 + (k - 2) * 2, 26 - ((Cos12(a) * len) >> 14) / 3 - f,
                         {200, 230, 255});
            }
        }
    }
    return img;
}

static GenImage PaintColumn(int snow) {
    // 32 x 224: seven frames of 32 x 32; dark background (r, g, b <= 23) is transparent.
    GenImage img = Gen_NewImage(32, 224, {0, 0, 0});
    for (int f = 0; f < 7; f++) {
        int cy = 32 * f + 16;
        if (snow) {
            for (int k = 0; k < 6; k++) {
                int a = k * 682 + f * 60, r = 4 + f;
                Gen_Line(&img, 16, cy, 16 + ((Sin12(a) * r) >> 14), cy - ((Cos12(a) * r) >> 14), {240, 240, 255});
            }
        } else {
            Gen_Ring(&img, 16, cy + 8, 3 + f * 2, 1 + f * 2, {190, 220, 255});
            for (int k = -2; k <= 2; k++)
                Gen_Disc(&img, 16 + k * (2 + f), cy + 6 - (6 - (k < 0 ? -k : k)) * (7 - f) / 3, 1, {220, 240, 255});
        }
    }
    return img;
}

static GenImage PaintRainbow() {
    GenImage img = Gen_NewImage(256, 256, kBlack);
    static const GenRGB kBands[7] = {{255, 40, 40}, {255, 140, 30}, {255, 240, 40}, {60, 220, 60},
                                     {40, 120, 255}, {80, 50, 200}, {150, 60, 220}};
    for (int y = 0; y < 256; y++)
        for (int x = 0; x < 256; x++) {
            int dx = x - 128, dy = y - 250;
            int d2 = dx * dx + dy * dy;
            for (int b = 0; b < 7; b++) {
                int r0 = 200 - b * 8, r1 = r0 - 8;
                if (d2 <= r0 * r0 && d2 > r1 * r1) {
                    int fade = 256 - (dx < 0 ? -dx : dx) * 256 / 200;   // fades towards the ends
                    Gen_Put(&img, x, y, Gen_Mix(kBlack, kBands[b], fade > 0 ? fade * 3 / 4 : 0));
                }
            }
        }
    return img;
}

// 128 x 128 environment map: sky over ground with a highlight; tints per picture.
static GenImage PaintEnvMap(GenRGB sky, GenRGB ground, uint32_t seed) {
    GenImage img = Gen_NewImage(128, 128, kBlack);
    Gen_Gradient(&img, 0, 0, 128, 64, Gen_Scale(sky, 60), sky);
    Gen_Gradient(&img, 0, 64, 128, 64, ground, Gen_Scale(ground, 40));
    for (int y = 0; y < 128; y++)
        for (int x = 0; x < 128; x++) {
            int n = Gen_Fbm(seed, x, y, 16, 128) - 128;
            Gen_Put(&img, x, y, Gen_Scale(Gen_Get(&img, x, y), 100 + n / 4));
        }
    for (int r = 16; r > 0; r--)
        Gen_Disc(&img, 40, 36, r, Gen_Mix(sky, {255, 255, 240}, (16 - r) * 16));
    return img;
}

// 96 x 80 minimap: the course as a light closed path on the transparent key.
static GenImage PaintMinimap(int track) {
    GenImage img = Gen_NewImage(96, 80, GEN_KEY);
    int prevX = 0, prevY = 0, firstX = 0, firstY = 0;
    for (int s = 0; s <= 64; s++) {
        int a = (s % 64) * 64;
        int wobble = (Sin12(a * (track + 1)) * 6) >> 14;
        int rx = 38 + wobble, ry = 30 + wobble / 2;
        int x = 48 + ((Sin12(a) * rx) >> 14), y = 40 - ((Cos12(a) * ry) >> 14);
        if (s > 0)
            for (int o = -1; o <= 1; o++) {
                Gen_Line(&img, prevX + o, prevY, x + o, y, kInk);
                Gen_Line(&img, prevX, prevY + o, x, y + o, kInk);
            }
        prevX = x;
        prevY = y;
        if (s == 0) {
            firstX = x;
            firstY = y;
        }
    }
    prevX = firstX;
    prevY = firstY;
    for (int s = 1; s <= 64; s++) {
        int a = (s % 64) * 64;
        int wobble = (Sin12(a * (track + 1)) * 6) >> 14;
        int rx = 38 + wobble, ry = 30 + wobble / 2;
        int x = 48 + ((Sin12(a) * rx) >> 14), y = 40 - ((Cos12(a) * ry) >> 14);
        Gen_Line(&img, prevX, prevY, x, y, {235, 235, 245});
        prevX = x;
        prevY = y;
    }
    Gen_FillRect(&img, firstX - 1, firstY - 3, 3, 6, {255, 60, 60});   // start line
    return img;
}

int Gen_WriteRawGeneral(const std::string& root) {
    int ok = 1;
    ok &= Gen_WriteRaw(root, "./GENERAL/ICON00.RAW", PaintIcon00());
    ok &= Gen_WriteRaw(root, "./GENERAL/ICON01.RAW", PaintIcon01());
    ok &= Gen_WriteRaw(root, "./GENERAL/MISC00.RAW", PaintMisc00());
    ok &= Gen_WriteRaw(root, "./GENERAL/MISC01.RAW", PaintMisc01());
    ok &= Gen_WriteRaw(root, "./GENERAL/PLAYER00.RAW", PaintPlayer(0));
    ok &= Gen_WriteRaw(root, "./GENERAL/PLAYER01.RAW", PaintPlayer(1));
    ok &= Gen_WriteRaw(root, "./GENERAL/KELVAX.RAW", PaintKelvaxBackground());
    ok &= Gen_WriteRaw(root, "./GENERAL/PLOP.RAW", PaintStrip(0));
    ok &= Gen_WriteRaw(root, "./GENERAL/FLAKE.RAW", PaintStrip(1));
    ok &= Gen_WriteRaw(root, "./GENERAL/PLOP2.RAW", PaintColumn(0));
    ok &= Gen_WriteRaw(root, "./GENERAL/FLAKE2.RAW", PaintColumn(1));
    ok &= Gen_WriteRaw(root, "./GENERAL/RAINBOW.RAW", PaintRainbow());

    static const GenRGB kSky[5] = {{90, 170, 250}, {150, 170, 200}, {230, 170, 110}, {140, 150, 160}, {60, 220, 160}};
    static const GenRGB kGround[5] = {{60, 140, 60}, {110, 110, 120}, {150, 110, 70}, {90, 80, 70}, {20, 120, 80}};
    static const char* const kMaps[5] = {"./ISLAND/MAP_I.RAW", "./CITY/MAP_C.RAW", "./RUIN/MAP_R.RAW",
                                         "./FACTORY/MAP_F.RAW", "./EMERALD/MAP_E.RAW"};
    for (int t = 0; t < 5; t++) {
        char path[64];
        snprintf(path, sizeof(path), "./BIN/EMAP/NO%d.RAW", t + 1);
        // Also the results screen's picture for finishing position t + 1: a large numeral.
        GenImage env = PaintEnvMap(kSky[t], kGround[t], 900 + t);
        char num[2] = {static_cast<char>('1' + t), 0};
        Gen_Text(&env, 64 - 25 + 3, 64 - 35 + 3, num, 10, 10, kInk);
        Gen_Text(&env, 64 - 25, 64 - 35, num, 10, 10, {250, 250, 235});
        ok &= Gen_WriteRaw(root, path, env);
        ok &= Gen_WriteRaw(root, kMaps[t], PaintMinimap(t));
    }
    ok &= Gen_WriteRaw(root, "./BIN/EMAP/KELVAX.RAW", PaintEnvMap({200, 210, 230}, {90, 80, 120}, 990));
    return ok;
}
