// Generated front-end pictures: title and logo wallpapers, the title page, the menu art pages
// with their glyph strip, network icons, results and emerald pages, credits, ending slides.
#include <cstdio>
#include <cstring>

#include "frontend/gen_frontend_art.h"
#include "raw/gen_raw.h"
#include "core/util.h"
#include "ui/screen_options.h"

static const GenRGB kWhite = {255, 255, 255};
static const GenRGB kInk = {24, 24, 40};

// Glyph tables of the art pages (texel x and width; height 10).
const GenGlyphCell g_genRomGlyphLetters[26] = {
    {0, 6, 'A'}, {6, 6, 'B'}, {12, 5, 'C'}, {17, 6, 'D'}, {23, 6, 'E'}, {29, 5, 'F'}, {34, 6, 'G'},
    {40, 6, 'H'}, {46, 3, 'I'}, {49, 5, 'J'}, {54, 6, 'K'}, {60, 5, 'L'}, {65, 9, 'M'}, {74, 6, 'N'},
    {80, 6, 'O'}, {86, 6, 'P'}, {92, 6, 'Q'}, {98, 5, 'R'}, {103, 6, 'S'}, {109, 5, 'T'}, {114, 6, 'U'},
    {120, 6, 'V'}, {126, 9, 'W'}, {135, 6, 'X'}, {141, 6, 'Y'}, {147, 6, 'Z'},
};
const GenGlyphCell g_genRomGlyphDigits[10] = {
    {0, 6, '0'}, {6, 5, '1'}, {11, 6, '2'}, {17, 6, '3'}, {23, 6, '4'},
    {29, 6, '5'}, {35, 6, '6'}, {41, 6, '7'}, {47, 6, '8'}, {53, 6, '9'},
};
const GenGlyphCell g_genRomGlyphOthers[10] = {
    {102, 3, '.'}, {105, 4, ','}, {109, 3, '!'}, {152, 4, '?'}, {112, 5, '-'},
    {117, 5, '+'}, {122, 5, '/'}, {127, 4, ':'}, {131, 4, '\''}, {140, 4, '('},
};
const GenGlyphCell g_genRomCharLetters[26] = {
    {0, 6, 'A'}, {6, 6, 'B'}, {12, 5, 'C'}, {17, 6, 'D'}, {23, 6, 'E'}, {29, 6, 'F'}, {35, 6, 'G'},
    {41, 6, 'H'}, {47, 5, 'I'}, {52, 5, 'J'}, {57, 6, 'K'}, {63, 5, 'L'}, {68, 9, 'M'}, {77, 7, 'N'},
    {84, 6, 'O'}, {90, 6, 'P'}, {96, 6, 'Q'}, {102, 6, 'R'}, {108, 6, 'S'}, {114, 7, 'T'}, {121, 6, 'U'},
    {127, 6, 'V'}, {133, 9, 'W'}, {142, 6, 'X'}, {148, 6, 'Y'}, {154, 6, 'Z'},
};
const GenGlyphCell g_genRomCharOthers[20] = {
    {0, 4, '.'}, {4, 3, '!'}, {7, 6, '0'}, {13, 6, '1'}, {19, 6, '2'}, {25, 6, '3'}, {31, 6, '4'},
    {0, 0, ' '}, {38, 6, '5'}, {44, 4, ','}, {0, 0, ' '}, {48, 6, '6'}, {54, 6, '7'}, {0, 0, ' '},
    {60, 5, '-'}, {65, 7, '8'}, {72, 6, '9'}, {78, 5, '?'}, {83, 5, '/'}, {91, 3, ':'},
};

// Cells with width 0 or less are the empty entries of a table and are skipped; every other cell is
// fitted into w x h at dx plus its own texel x, so one call draws a whole table along one row.
void Gen_GlyphRow(GenImage* img, const GenGlyphCell* cells, int n, int dx, int y, int h, GenRGB c) {
    for (int i = 0; i < n; i++) {
        if (cells[i].w <= 0)
            continue;
        Gen_GlyphFit(img, dx + cells[i].x, y, cells[i].w, h, cells[i].ch, c);
    }
}

// Masking with ANGLE_MASK lets any integer, including a negative one or one past a full turn,
// index the cosine table.
static int Cos12(int a) {
    return g_cosTable[a & ANGLE_MASK];
}

static void Button(GenImage* img, int x, int y, int w, int h, GenRGB fill, const char* text, int scale = 1) {
    Gen_Gradient(img, x, y, w, h, Gen_Scale(fill, 135), Gen_Scale(fill, 65));
    Gen_Outline(img, x, y, w, h, Gen_Scale(fill, 35));
    // Text height is 7 texels times the scale; the scale drops by one until the text fits within w
    // - 4 and its height within h - 2, but never below 1, so a label too long even at 1 is drawn
    // anyway. Example: h 22 at scale 2 gives height 14, which fits 20, and the text is centred 4
    // texels down.
    int sx = scale;
    while (sx > 1 && (Gen_TextWidth(text, sx) > w - 4 || 7 * sx > h - 2))
        sx--;
    int tw = Gen_TextWidth(text, sx);
    Gen_Text(img, x + (w - tw) / 2, y + (h - 7 * sx) / 2, text, sx, sx, kWhite, Gen_Scale(fill, 25));
}

// Sky, hills and a centred title over them (640 x 480).
static GenImage PaintScenicWallpaper(uint32_t seed, GenRGB skyTop, GenRGB skyLow, GenRGB hills, const char* title,
                                     const char* subtitle) {
    GenImage img = Gen_NewImage(640, 480, {0, 0, 0});
    Gen_Gradient(&img, 0, 0, 640, 480, skyTop, skyLow);
    for (int x = 0; x < 640; x++) {
        // Each column gets a far ridge near row 300 and a near ridge near row 370, offset by noise
        // centred on 128; an Fbm of 200 puts the far ridge at 336. A column whose far row reaches
        // its near row gets no far band.
        int far = 300 + (Gen_Fbm(seed, x, 0, 96) - 128) / 2;
        int near = 370 + (Gen_Fbm(seed + 1, x, 0, 64) - 128) / 3;
        for (int y = far; y < near; y++)
            Gen_Put(&img, x, y, Gen_Scale(hills, 60 + (Gen_Noise(seed + 2, x, y, 8) - 128) / 8));
        for (int y = near; y < 480; y++)
            Gen_Put(&img, x, y, Gen_Scale(hills, 90 + (Gen_Noise(seed + 3, x, y, 6) - 128) / 6));
    }
    if (title) {
        // The title scale starts at 12 and shrinks until the text is at most 600 texels wide,
        // stopping at 2; it is then drawn twice, an ink shadow 5 texels down and right under the
        // yellow face.
        int s = 12;
        while (s > 2 && Gen_TextWidth(title, s) > 600)
            s--;
        int tw = Gen_TextWidth(title, s);
        Gen_Text(&img, 320 - tw / 2 + 5, 110 + 5, title, s, s, kInk);
        Gen_Text(&img, 320 - tw / 2, 110, title, s, s, {255, 220, 60});
    }
    if (subtitle) {
        int tw = Gen_TextWidth(subtitle, 3);
        Gen_Text(&img, 320 - tw / 2, 220, subtitle, 3, 3, kWhite, kInk);
    }
    // Never the colour key: these pictures are shown opaque anyway.
    for (int i = 0; i < 640 * 480; i++) {
        // Any texel whose green is above 247 with red and blue below 8 has its green lowered to
        // 240, moving it out of that near-key range.
        uint8_t* p = &img.rgb[i * 3];
        if (p[1] > 247 && p[0] < 8 && p[2] < 8)
            p[1] = 240;
    }
    return img;
}

// TITLES00: title art with the banner (u 0-223, v 200-255) and title particles (u 128-191,
// v 176-191).
static GenImage PaintTitlePage() {
    GenImage img = Gen_NewImage(256, 256, GEN_KEY);
    // Only rows 0-175 get the noise backdrop; the rest stays on GEN_KEY except where the banner
    // and particles are painted.
    for (int y = 0; y < 176; y++)
        for (int x = 0; x < 256; x++)
            Gen_Put(&img, x, y, Gen_Mix({40, 60, 160}, {200, 100, 220}, Gen_Fbm(321, x, y, 32)));
    Gen_Gradient(&img, 0, 200, 224, 56, {255, 210, 60}, {210, 90, 20});
    Gen_Outline(&img, 0, 200, 224, 56, {90, 40, 10});
    Gen_Text(&img, 112 - Gen_TextWidth("KELVAX", 6) / 2 + 3, 208 + 3, "KELVAX", 6, 6, {90, 40, 10});
    Gen_Text(&img, 112 - Gen_TextWidth("KELVAX", 6) / 2, 208, "KELVAX", 6, 6, kWhite);
    // Four particle frames 16 texels apart, centred at u 136, 152, 168 and 184, each a cross whose
    // arm shrinks from 7 to 4 around a core disc of radius 2, 2, 1 and 1.
    for (int f = 0; f < 4; f++) {
        int cx = 128 + 16 * f + 8, cy = 184, s = 7 - f;
        Gen_Line(&img, cx - s, cy, cx + s, cy, {255, 250, 200});
        Gen_Line(&img, cx, cy - s, cx, cy + s, {255, 250, 200});
        Gen_Disc(&img, cx, cy, 2 - f / 2, kWhite);
    }
    return img;
}

// The glyph strip shared by all art pages: rows 188-227, on the transparent key.
static void PaintGlyphStrip(GenImage* img) {
    // Clearing the band first erases anything painted there earlier, such as portraits or emblems.
    // Both tables of other glyphs share row 188, so where their cells overlap the character table,
    // drawn second, wins.
    Gen_FillRect(img, 0, 188, 256, 40, GEN_KEY);
    Gen_GlyphRow(img, g_genRomGlyphOthers, 10, 0, 188, 10, kWhite);
    Gen_GlyphRow(img, g_genRomCharOthers, 20, 0, 188, 10, kWhite);
    Gen_GlyphRow(img, g_genRomGlyphDigits, 10, 0, 198, 10, kWhite);
    Gen_GlyphRow(img, g_genRomCharLetters, 26, 0, 208, 10, kWhite);
    Gen_GlyphRow(img, g_genRomGlyphLetters, 26, 0, 218, 10, kWhite);
}

struct ArtPage {
    const char* path;
    GenRGB color;
    const char* items[8];
};

// Menu art: item pictures (128 x 22 buttons, two columns from the top) and the glyph strip.
static const ArtPage kArtPages[] = {
    {"./BIN/OPTION/SMODE00.RAW", {60, 90, 200}, {"GRAND PRIX", "TIME ATTACK", "MULTIPLAYER", "OPTIONS", "NETWORK", "QUIT", "RECORDS", "EXTRAS"}},
    {"./BIN/OPTION/STAMOD00.RAW", {40, 160, 90}, {"NORMAL", "REVERSE", "TAG", "BALLOON", "GHOST ON", "GHOST OFF", "START", "BACK"}},
    {"./BIN/OPTION/MP00.RAW", {200, 110, 40}, {"HOST", "JOIN", "LAN", "ONLINE", "REFRESH", "READY", "START", "BACK"}},
    {"./BIN/OPTION/SMPMOD00.RAW", {170, 60, 160}, {"RACE", "BALLOON HUNT", "2 PLAYERS", "3 PLAYERS", "4 PLAYERS", "START", "BACK", "RULES"}},
    {"./BIN/OPTION/SCHAR00.RAW", {200, 60, 60}, {"PEXO", "WENDO", "BRAKKA", "OSKA", "MALGOR", "SELECT", "LOCKED", "BACK"}},
    {"./BIN/OPTION/SCRSE00.RAW", {40, 140, 200}, {"ISLAND", "CITY", "RUIN", "FACTORY", "EMERALD", "CLEAR", "RAIN", "SNOW"}},
    {"./BIN/OPTION/SCRSE01.RAW", {40, 120, 170}, {"DAY", "NIGHT", "SUNSET", "EASY", "NORMAL", "HARD", "MIRROR", "BACK"}},
    {"./BIN/OPTION/OPT00.RAW", {90, 90, 180}, {"SOUND", "MUSIC", "CONTROLS", "DISPLAY", "LANGUAGE", "QUIT", "ON", "OFF"}},
    {"./BIN/OPTION/OPT01.RAW", {90, 90, 180}, {"VOLUME", "SFX TEST", "MUSIC TEST", "VIBRATION", "STEREO", "MONO", "YES", "NO"}},
    {"./BIN/OPTION/CTRL00.RAW", {120, 120, 130}, {"KEYS", "PLAYER 1", "PLAYER 2", "GAMEPAD", "DEFAULT", "PRESS KEY", "DONE", "BACK"}},
    {"./BIN/OPTION/LOAD00.RAW", {160, 130, 60}, {"LOAD", "SAVE", "SLOT", "EMPTY", "DELETE", "OK", "CANCEL", "BACK"}},
    {"./BIN/OPTION/RANK00.RAW", {170, 150, 40}, {"RANKING", "BEST LAP", "BEST RACE", "NORMAL", "REVERSE", "TAG", "BALLOON", "BACK"}},
    {"BIN/OPTION/NET00.RAW", {50, 150, 160}, {"SIGN IN", "SIGN OUT", "HOST", "JOIN", "LOBBY", "READY", "CODE", "BACK"}},
    {"BIN/RESULT/RES00.RAW", {150, 60, 170}, {"RESULTS", "TIME", "BEST LAP", "RECORD!", "RETRY", "NEXT", "REPLAY", "QUIT"}},
};

static GenImage PaintArtPage(const ArtPage& a, uint32_t seed) {
    GenImage img = Gen_NewImage(256, 256, GEN_KEY);
    // Eight items as two columns of four rows: item i sits at x 128 (i mod 2), y 24 (i div 2), so
    // item 5 lands at (128, 48) and the buttons fill rows 0-95.
    for (int i = 0; i < 8; i++)
        Button(&img, (i % 2) * 128, (i / 2) * 24, 127, 22, a.color, a.items[i], 2);
    // A framed panel and an arrow cursor below the items.
    Gen_Gradient(&img, 0, 96, 160, 88, Gen_Scale(a.color, 60), Gen_Scale(a.color, 25));
    Gen_Outline(&img, 0, 96, 160, 88, Gen_Scale(a.color, 140));
    // The cursor is 24 rows from 100 to 123, each a horizontal line whose two ends move inward as
    // j grows.
    for (int j = 0; j < 24; j++)
        Gen_Line(&img, 176 + j / 2, 100 + j, 176 + 23 - j / 2 - j / 2, 100 + j, {255, 220, 60});
    for (int y = 96; y < 184; y++)
        for (int x = 208; x < 256; x++)
            Gen_Put(&img, x, y, Gen_Scale(a.color, 60 + Gen_Fbm(seed, x, y, 8) / 4));
    // Extras are chosen by a substring of the page path, so renaming a path in kArtPages drops its
    // extra art. Portraits and emblems go before the glyph strip, which overwrites rows 188-227.
    if (strstr(a.path, "SCHAR00"))
        Gen_PaintCharacterPortraits(&img);
    if (strstr(a.path, "SCRSE01"))
        Gen_PaintCourseEmblems(&img);
    PaintGlyphStrip(&img);
    if (strstr(a.path, "CTRL00")) {
        // Key caps 60 x 12 over the panel: the resting cap and the cap being redefined.
        for (int lit = 0; lit < 2; lit++) {
            GenRGB cap = lit ? GenRGB{200, 150, 40} : Gen_Scale(a.color, 90);
            Gen_Gradient(&img, OPTION_KEYCAP_U + OPTION_KEYCAP_LIT_DU * lit, OPTION_KEYCAP_V, OPTION_KEYCAP_W, OPTION_KEYCAP_H, Gen_Scale(cap, 120),
                         Gen_Scale(cap, 60));
            Gen_Outline(&img, OPTION_KEYCAP_U + OPTION_KEYCAP_LIT_DU * lit, OPTION_KEYCAP_V, OPTION_KEYCAP_W, OPTION_KEYCAP_H, Gen_Scale(cap, 30));
        }
    }
    if (strstr(a.path, "OPT01")) {
        // Number digits 12 x 16 at y 240, digit d at x 12 d.
        Gen_FillRect(&img, 0, 228, 256, 28, GEN_KEY);
        for (int d = 0; d < 10; d++)
            Gen_Glyph(&img, OPTION_DIGIT_W * d + 1, OPTION_DIGIT_V + 1, static_cast<char>('0' + d), 2, 2, kWhite);
    }
    return img;
}

// OPTION00: the menu scene's own art (floor, walls, banners).
static GenImage PaintOptionScene() {
    GenImage img = Gen_NewImage(256, 256, {0, 0, 0});
    for (int y = 0; y < 256; y++)
        for (int x = 0; x < 256; x++) {
            // 32-texel checker: a square is dark blue when its column and row indices sum to an
            // odd number.
            bool check = ((x / 32) + (y / 32)) & 1;
            GenRGB c = check ? GenRGB{70, 80, 170} : GenRGB{200, 200, 230};
            Gen_Put(&img, x, y, Gen_Scale(c, 90 + Gen_Fbm(55, x, y, 16) / 12));
        }
    // A full-width banner over rows 200-255, its label starting at scale 6 and shrinking to fit.
    Button(&img, 0, 200, 256, 56, {200, 60, 60}, "KELVAX", 6);
    return img;
}

// NET01: platform icons 32 x 32 at (32 k, 0), k = 0-5, and "none" at (224, 224).
static GenImage PaintNetIcons() {
    GenImage img = Gen_NewImage(256, 256, GEN_KEY);
    static const char kLetters[6] = {'?', 'D', 'D', 'L', 'M', 'W'};
    // Icon k uses character colour k: a darker disc of radius 14 behind a ball of radius 12, with
    // its letter from kLetters.
    for (int k = 0; k < 6; k++) {
        Gen_Disc(&img, 32 * k + 16, 16, 14, Gen_Scale(Gen_CharColor(k), 60));
        Gen_Ball(&img, 32 * k + 16, 16, 12, Gen_CharColor(k));
        Gen_Glyph(&img, 32 * k + 11, 9, kLetters[k], 2, 2, kWhite);
    }
    // The none icon is a grey ring crossed by a diagonal line in the 32 x 32 cell at (224, 224).
    Gen_Ring(&img, 240, 240, 14, 11, {150, 150, 150});
    Gen_Line(&img, 231, 249, 249, 231, {150, 150, 150});
    return img;
}

// A cut gem seen at rotation `frame` of `frames`, filling w x h.
static void Gem(GenImage* img, int x, int y, int w, int h, int frame, int frames, GenRGB c) {
    int cx = x + w / 2, cy = y + h / 2;
    // The half width swings with the cosine of frame * 4096 / frames, so the gem looks narrower or
    // wider from frame to frame; with 8 frames the angle steps 512 a frame.
    int hw = (w / 2 - 2) * (6 + ((Cos12(frame * 4096 / frames) + 16384) >> 12)) / 14;
    int hh = h / 2 - 2;
    for (int j = -hh; j <= hh; j++) {
        // Rows above -hh/3 form the upper part, widening from nothing at the top to about hw at
        // -hh/3; rows below taper from hw back to nothing at hh. Example: hh 22 puts the upper
        // part on rows -22 to -8.
        int span = j < -hh / 3 ? hw * (hh + j) * 3 / (2 * hh) : hw * (hh - j) / (hh + hh / 3);
        for (int i = -span; i <= span; i++) {
            // Facet stripes are 6 texels wide and shift 3 texels per frame; the upper part is
            // brighter (130 or 155) than the lower (90 or 115).
            int facet = ((i + frame * 3) / 6) & 1;
            Gen_Put(img, cx + i, cy + j, Gen_Scale(c, (j < -hh / 3 ? 130 : 90) + facet * 25));
        }
    }
}

static GenImage PaintEmeraldPage(int which) {
    GenImage img = Gen_NewImage(256, 256, GEN_KEY);
    const GenRGB green = {40, 200, 110};
    // Page 0 carries the labels plus eight 64 x 48 gems in two columns at x 124 and 188; page 1
    // has seven 80 x 64 gems, four at x 0 and three at x 80.
    if (which == 0) {
        Button(&img, 0, 0, 58, 28, {40, 140, 90}, "GOT", 2);
        Button(&img, 0, 32, 58, 28, {40, 140, 90}, "NEW!", 2);
        Button(&img, 0, 96, 48, 28, {40, 140, 90}, "ALL", 2);
        Button(&img, 0, 192, 256, 32, {40, 140, 90}, "EMERALD FOUND!", 3);
        static const int pos[8][2] = {{124, 0}, {124, 48}, {124, 96}, {124, 144}, {188, 0}, {188, 48}, {188, 96}, {188, 144}};
        for (int k = 0; k < 8; k++)
            Gem(&img, pos[k][0], pos[k][1], 64, 48, k, 8, green);
    } else {
        static const int pos[7][2] = {{0, 0}, {0, 64}, {0, 128}, {0, 192}, {80, 0}, {80, 64}, {80, 128}};
        for (int k = 0; k < 7; k++)
            Gem(&img, pos[k][0], pos[k][1], 80, 64, k, 7, green);
    }
    return img;
}

// CREDIT00: the credits font as 16 x 16 cells, character c (32-127) at
// (16 ((c - 32) mod 16), 16 ((c - 32) div 16)), rows 0-95; frame pictures 105 x 80 at
// (0, 112), 130 x 40 at (112, 112), 112 x 72 at (112, 160).
static GenImage PaintCreditsPage() {
    GenImage img = Gen_NewImage(256, 256, GEN_KEY);
    // Character c goes to cell c - 32, inset by (3, 1); for example 'A' (65) is cell 33, column 1,
    // row 2, drawn at (19, 33).
    for (int c = 32; c < 128; c++) {
        int i = c - 32;
        Gen_Glyph(&img, 16 * (i % 16) + 3, 16 * (i / 16) + 1, static_cast<char>(c), 2, 2, kWhite);
    }
    static const int kFrames[3][4] = {{0, 112, 105, 80}, {112, 112, 130, 40}, {112, 160, 112, 72}};
    for (const int* r : kFrames) {
        Gen_Gradient(&img, r[0], r[1], r[2], r[3], {120, 90, 40}, {60, 40, 20});
        Gen_Outline(&img, r[0], r[1], r[2], r[3], {230, 200, 120});
        // Hollowing each frame to the key leaves a 4-texel gradient border around a transparent
        // window.
        Gen_FillRect(&img, r[0] + 4, r[1] + 4, r[2] - 8, r[3] - 8, GEN_KEY);
    }
    return img;
}

// VIEWS00-02: four 128 x 128 view cells per page (ten in all), small landscapes.
static GenImage PaintViewsPage(int page) {
    GenImage img = Gen_NewImage(256, 256, {0, 0, 0});
    for (int k = 0; k < 4; k++) {
        // Cell numbers run page * 4 + k, so pages 0-2 give cells 0-11 and labels 1-12; the sky and
        // land blends step by 25 per cell, and the seeds 700 + cell and 800 + cell make each
        // skyline differ.
        int cell = page * 4 + k;
        int x0 = (k % 2) * 128, y0 = (k / 2) * 128;
        GenRGB sky = Gen_Mix({80, 150, 240}, {240, 140, 90}, cell * 25);
        GenRGB land = Gen_Mix({60, 140, 60}, {130, 120, 110}, cell * 25);
        Gen_Gradient(&img, x0, y0, 128, 128, sky, Gen_Scale(sky, 60));
        for (int x = 0; x < 128; x++) {
            // The land line sits near row 70 of the cell, moved by noise centred on 128 divided by
            // 4.
            int top = 70 + (Gen_Fbm(700 + cell, x, 0, 32) - 128) / 4;
            for (int y = top; y < 128; y++)
                Gen_Put(&img, x0 + x, y0 + y, Gen_Scale(land, 70 + Gen_Fbm(800 + cell, x, y, 8) / 6));
        }
        Gen_Outline(&img, x0, y0, 128, 128, kInk);
        char label[16];
        snprintf(label, sizeof(label), "%d", cell + 1);
        Gen_Text(&img, x0 + 6, y0 + 6, label, 2, 2, kWhite, kInk);
    }
    return img;
}

static GenImage PaintEnding(int slide) {
    static const char* const kNames[12] = {"EMERALDS", "PEXO", "WENDO", "BRAKKA", "OSKA", "MALGOR",
                                           "METAL PEXO", "DARK WENDO", "METAL BRAKKA", "METAL MALGOR",
                                           "SUPER PEXO", "THE END"};
    // Slide 0 shows seven gems in character colours 0-6, and slide 11 is the closing wallpaper;
    // slides 1-10 show character slide - 1 under its name from kNames.
    if (slide == 0) {
        GenImage img = PaintScenicWallpaper(3000, {10, 20, 50}, {20, 60, 70}, {30, 60, 50}, "EMERALDS", nullptr);
        for (int k = 0; k < 7; k++)
            Gem(&img, 40 + k * 82, 300, 72, 90, k, 7, Gen_CharColor(k));
        return img;
    }
    if (slide == 11)
        return PaintScenicWallpaper(3011, {10, 10, 30}, {80, 40, 90}, {30, 20, 40}, "THE END", "THANKS FOR PLAYING");
    int c = slide - 1;
    GenRGB col = Gen_CharColor(c);
    GenImage img = PaintScenicWallpaper(3000 + slide, Gen_Scale(col, 50), Gen_Scale(col, 110), Gen_Scale(col, 40),
                                        kNames[slide], "WELL DONE!");
    GenImage face = Gen_NewImage(160, 160, {0, 0, 0});
    Gen_FillRect(&face, 0, 0, 160, 160, Gen_Scale(col, 30));
    Gen_Face(&face, 0, 0, 160, c);
    // The 160 x 160 face is pasted at (240, 280) only inside a circle of radius 79 about its
    // centre, so the corners keep the wallpaper.
    for (int y = 0; y < 160; y++)
        for (int x = 0; x < 160; x++) {
            int dx = x - 80, dy = y - 80;
            if (dx * dx + dy * dy < 79 * 79)
                Gen_Put(&img, 240 + x, 280 + y, Gen_Get(&face, x, y));
        }
    return img;
}

int Gen_WriteRawFrontEnd(const std::string& root) {
    // Results are combined with &= so every picture is still written after one fails; the return
    // is 1 only when all succeeded.
    int ok = 1;
    ok &= Gen_WriteRaw(root, "./BIN/TITLES/TITLES00.RAW", PaintTitlePage());
    ok &= Gen_WriteRaw(root, "./BIN/TITLES/TITLES.RAW",
                       PaintScenicWallpaper(2001, {40, 90, 220}, {250, 180, 120}, {50, 130, 70}, "KELVAX", "PRESS START"));
    ok &= Gen_WriteRaw(root, "./BIN/TITLES/VAMOLOGO.RAW",
                       PaintScenicWallpaper(2002, {10, 10, 20}, {40, 40, 80}, {20, 20, 30}, "OPEN RACING", "A KELVAX PRODUCTION"));
    ok &= Gen_WriteRaw(root, "./BIN/TITLES/QMLOGO.RAW",
                       PaintScenicWallpaper(2003, {30, 10, 10}, {90, 40, 30}, {40, 20, 20}, "PROCEDURAL", "ART BY THE GENERATOR"));
    ok &= Gen_WriteRaw(root, "./BIN/OPTION/OPTION00.RAW", PaintOptionScene());
    // Each art page takes the next seed from 600 in table order, so reordering kArtPages changes
    // the noise of the panels.
    uint32_t seed = 600;
    for (const ArtPage& a : kArtPages)
        ok &= Gen_WriteRaw(root, a.path, PaintArtPage(a, seed++));
    ok &= Gen_WriteRaw(root, "BIN/OPTION/NET01.RAW", PaintNetIcons());
    ok &= Gen_WriteRaw(root, "./BIN/RESULT/EM00.RAW", PaintEmeraldPage(0));
    ok &= Gen_WriteRaw(root, "./BIN/RESULT/EM01.RAW", PaintEmeraldPage(1));
    ok &= Gen_WriteRaw(root, "./BIN/CREDITS/CREDIT00.RAW", PaintCreditsPage());
    for (int p = 0; p < 3; p++) {
        char path[64];
        snprintf(path, sizeof(path), "./BIN/CREDITS/VIEWS%02d.RAW", p);
        ok &= Gen_WriteRaw(root, path, PaintViewsPage(p));
    }
    // Slide s is written to kEndFiles[s], so this table must stay in the same order as the names
    // in PaintEnding.
    static const char* const kEndFiles[12] = {"EMERALDS", "PEXO", "WENDO", "BRAKKA", "OSKA", "MALGOR",
                                              "MPEXO", "DWENDO", "MBRAKK", "MMALGO", "SPEXO", "THE_END"};
    for (int s = 0; s < 12; s++) {
        std::string path = std::string("./BIN/END/") + kEndFiles[s] + ".RAW";
        ok &= Gen_WriteRaw(root, path.c_str(), PaintEnding(s));
    }
    return ok;
}

int Gen_WriteRawPictures(const std::string& root) {
    // Unlike the front-end writer, && here stops at the first group that fails, so later groups
    // are not written at all.
    return Gen_WriteRawGeneral(root) && Gen_WriteRawTracks(root) && Gen_WriteRawFrontEnd(root);
}
