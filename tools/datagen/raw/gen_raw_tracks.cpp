// Generated per-track texture pages (clear and snow forms) and playfield tile sheets.
// Each page is a 4 x 4 grid of 64 x 64 material cells in the track's style; the texture
// rectangles the engine animates hold frame sequences at the places the engine reads them.
#include <cstring>

#include "raw/gen_raw.h"
#include "core/util.h"

enum Material { MAT_NOISE, MAT_BRICK, MAT_PLANK, MAT_PLATE, MAT_WINDOW, MAT_STRIPE, MAT_WATER, MAT_TILE, MAT_COUNT };

struct TrackStyle {
    const char* dir;
    GenRGB colors[4];         // base colours the materials pick from
    Material materials[4];    // the track's materials
};

static const TrackStyle kStyles[5] = {
    {"ISLAND", {{70, 150, 60}, {220, 200, 140}, {140, 100, 60}, {130, 130, 125}}, {MAT_NOISE, MAT_PLANK, MAT_WATER, MAT_TILE}},
    {"CITY", {{90, 90, 100}, {170, 80, 60}, {190, 190, 180}, {60, 120, 200}}, {MAT_BRICK, MAT_WINDOW, MAT_NOISE, MAT_TILE}},
    {"RUIN", {{200, 170, 110}, {110, 140, 70}, {160, 120, 90}, {150, 140, 120}}, {MAT_BRICK, MAT_NOISE, MAT_TILE, MAT_PLANK}},
    {"FACTORY", {{120, 125, 135}, {170, 90, 50}, {220, 180, 40}, {80, 85, 90}}, {MAT_PLATE, MAT_STRIPE, MAT_NOISE, MAT_BRICK}},
    {"EMERALD", {{160, 160, 170}, {30, 170, 100}, {200, 200, 210}, {90, 80, 110}}, {MAT_BRICK, MAT_TILE, MAT_NOISE, MAT_PLATE}},
};

static uint32_t NameSeed(const char* s) {
    uint32_t h = 2166136261u;
    for (; *s; s++)
        h = (h ^ static_cast<uint8_t>(*s)) * 16777619u;
    return h;
}

static int Sin12(int a) {
    return g_sinTable[a & ANGLE_MASK];
}

// Colour of material m at (x, y) inside a 64 x 64 cell (tiles seamlessly across the cell).
static GenRGB MaterialTexel(Material m, GenRGB base, uint32_t seed, int x, int y) {
    int n = Gen_Noise(seed, x, y, 8, 64) - 128;
    GenRGB c = Gen_Scale(base, 100 + n / 4);
    switch (m) {
    case MAT_NOISE:
        return Gen_Scale(base, 100 + (Gen_Fbm(seed, x, y, 16, 64) - 128) / 2);
    case MAT_BRICK: {
        int row = y / 8, off = (row & 1) * 8;
        bool mortar = (y % 8) == 7 || ((x + off) % 16) == 15;
        return mortar ? Gen_Scale(base, 45) : Gen_Scale(c, 90 + static_cast<int>(Gen_Hash(seed, (x + off) / 16, row) % 25));
    }
    case MAT_PLANK: {
        int plank = x / 16;
        int grain = Sin12(y * 64 + plank * 900 + (Gen_Noise(seed, x, y, 8, 64) * 4)) >> 11;
        if (x % 16 == 0)
            return Gen_Scale(base, 40);
        return Gen_Scale(base, 85 + grain + static_cast<int>(Gen_Hash(seed, plank, 0) % 20));
    }
    case MAT_PLATE: {
        int px = x % 32, py = y % 32;
        if (px == 0 || py == 0)
            return Gen_Scale(base, 130);
        if (px == 31 || py == 31)
            return Gen_Scale(base, 50);
        if ((px == 4 || px == 27) && (py == 4 || py == 27))
            return Gen_Scale(base, 150);
        return c;
    }
    case MAT_WINDOW: {
        int wx = x % 16, wy = y % 16;
        if (wx < 3 || wy < 3)
            return Gen_Scale(base, 70);
        bool lit = Gen_Hash(seed, x / 16, y / 16) % 3 == 0;
        return lit ? GenRGB{240, 220, 140} : Gen_Mix({40, 60, 90}, {120, 150, 190}, (wy * 16 + wx * 4) & 255);
    }
    case MAT_STRIPE:
        return ((x + y) / 8) % 2 ? Gen_Scale(base, 100 + n / 4) : Gen_Scale({40, 40, 40}, 100 + n / 4);
    case MAT_WATER: {
        int wave = Sin12(x * 64 + (Sin12(y * 128) >> 6)) >> 10;
        return Gen_Mix({30, 90, 170}, {120, 190, 240}, 96 + wave * 4 + n / 2);
    }
    case MAT_TILE: {
        bool dark = ((x / 16) + (y / 16)) & 1;
        if (x % 16 == 0 || y % 16 == 0)
            return Gen_Scale(base, 55);
        return Gen_Scale(c, dark ? 80 : 110);
    }
    default:
        return c;
    }
}

// A frame of an animated texture: bright bands drifting with the frame number.
static void PaintFrame(GenImage* img, int x, int y, int w, int h, int frame, GenRGB c, uint32_t seed) {
    for (int j = 0; j < h; j++)
        for (int i = 0; i < w; i++) {
            int phase = Sin12((i + j) * 96 + frame * 512) >> 7;   // -128..128
            int n = Gen_Noise(seed, i, j + frame * 4, 4) - 128;
            Gen_Put(img, x + i, y + j, Gen_Scale(c, 95 + phase / 3 + n / 4));
        }
    Gen_Outline(img, x, y, w, h, Gen_Scale(c, 60));
}

struct FrameSet {
    const char* page;     // file name without directory and extension (clear form)
    int w, h;
    int n;
    int pos[16][2];
};

// Where the engine reads animation frames (the registered source rectangle shows frame 0).
static const FrameSet kFrames[] = {
    {"ISLAND03", 16, 32, 5, {{240, 32}, {128, 64}, {128, 96}, {128, 128}, {128, 160}}},
    {"ISLAND03", 64, 32, 1, {{64, 32}}},
    {"ISLAND04", 64, 32, 8, {{128, 128}, {128, 160}, {128, 192}, {128, 224}, {192, 128}, {192, 160}, {192, 192}, {192, 224}}},
    {"ISLAND03", 64, 64, 1, {{128, 0}}},
    {"ISLAND06", 64, 64, 8, {{0, 0}, {0, 64}, {0, 128}, {0, 192}, {64, 0}, {64, 64}, {64, 128}, {64, 192}}},
    {"CITY06", 32, 32, 7, {{0, 0}, {0, 64}, {0, 96}, {0, 128}, {0, 160}, {0, 192}, {0, 224}}},
    {"CITY06", 64, 32, 5, {{128, 32}, {128, 64}, {128, 96}, {128, 128}, {128, 160}}},
    {"CITY06", 48, 48, 5, {{208, 16}, {208, 64}, {208, 112}, {208, 160}, {208, 208}}},
    {"CITY02", 32, 32, 1, {{32, 32}}},
    {"CITY06", 32, 32, 6, {{32, 64}, {32, 96}, {32, 128}, {32, 160}, {32, 192}, {32, 224}}},
    {"RUIN04", 32, 40, 9, {{32, 24}, {64, 0}, {64, 40}, {64, 80}, {64, 120}, {96, 0}, {96, 40}, {96, 80}, {96, 120}}},
    {"FACT02", 64, 64, 3, {{192, 0}, {128, 64}, {128, 128}}},
    {"FACT04", 64, 64, 16, {{0, 0}, {0, 64}, {0, 128}, {0, 192}, {64, 0}, {64, 64}, {64, 128}, {64, 192},
                            {128, 0}, {128, 64}, {128, 128}, {128, 192}, {192, 0}, {192, 64}, {192, 128}, {192, 192}}},
    {"FACT02", 64, 64, 1, {{128, 0}}},
    {"FACT02", 32, 64, 5, {{96, 0}, {192, 64}, {192, 128}, {224, 64}, {224, 128}}},
    {"FACT02", 32, 64, 1, {{32, 0}}},
    {"FACT03", 32, 64, 8, {{0, 192}, {32, 192}, {64, 192}, {96, 192}, {128, 192}, {160, 192}, {192, 192}, {224, 192}}},
};

// Page 0 of each track (its scenery page): ISLAND04, CITY06, RUIN00, FACT00, CAS00.
static int IsFirstTrackPage(int track, const char* name) {
    static const char* const first[5] = {"ISLAND04", "CITY06", "RUIN00", "FACT00", "CAS00"};
    return track >= 0 && track < 5 && strcmp(name, first[track]) == 0;
}

static GenImage PaintTrackPage(int track, const char* name, int snow) {
    const TrackStyle& st = kStyles[track];
    uint32_t seed = NameSeed(name);
    GenImage img = Gen_NewImage(256, 256, {0, 0, 0});
    for (int cell = 0; cell < 16; cell++) {
        uint32_t h = Gen_Hash(seed, cell, 1);
        Material m = st.materials[h % 4];
        GenRGB base = st.colors[(h >> 8) % 4];
        int cx = (cell % 4) * 64, cy = (cell / 4) * 64;
        for (int y = 0; y < 64; y++)
            for (int x = 0; x < 64; x++)
                Gen_Put(&img, cx + x, cy + y, MaterialTexel(m, base, seed + cell, x, y));
    }
    // Animated rectangles.
    for (const FrameSet& fs : kFrames) {
        if (strcmp(fs.page, name) != 0)
            continue;
        GenRGB c = st.colors[NameSeed(fs.page) % 4];
        for (int k = 0; k < fs.n; k++)
            PaintFrame(&img, fs.pos[k][0], fs.pos[k][1], fs.w, fs.h, fs.pos[k][0] == 240 ? 0 : k, c, seed + 77);
    }
    if (strcmp(name, "FACT03") == 0) {
        // Steam puffs of the factory vents: frame f at (((f mod 6) + 2) * 32, (f / 6 + 4) * 32),
        // a cloud that swells and thins over its twelve frames.
        for (int f = 0; f < 12; f++) {
            int x0 = (f % 6 + 2) * 32, y0 = (f / 6 + 4) * 32;
            Gen_FillRect(&img, x0, y0, 32, 32, GEN_KEY);
            for (int r = 5 + f; r > 0; r -= 2) {
                int shade = 235 - (5 + f - r) * 4 - f * 6;
                Gen_Disc(&img, x0 + 16, y0 + 16 - f / 2, r, {shade, shade, shade + 8 > 255 ? 255 : shade + 8});
            }
        }
    }
    if (strcmp(name, "ISLAND03") == 0) {
        // Door bands (closed, two modes) and open-door frames; quadrant frames.
        for (int v : {80, 104, 144, 168})
            Gen_Gradient(&img, 16, v, 48, 24, {150, 110, 60}, {90, 60, 30});
        for (int v : {192, 216})
            for (int k = 0; k < 4; k++)
                PaintFrame(&img, 144 + 24 * k, v, 24, 24, k, {80, 160, 220}, seed + 5);
        for (int v : {64, 128, 192})
            PaintFrame(&img, 192, v, 64, 64, v / 64, {200, 160, 60}, seed + 9);
    }
    if (strcmp(name, "CITY06") == 0) {
        // Slot-machine reel: seven symbols of 32 texels in column u 64-95.
        static const char kSymbols[] = "7KBX?+!";
        for (int s = 0; s < 7; s++) {
            Gen_FillRect(&img, 64, 32 * s, 32, 32, {245, 240, 225});
            Gen_Outline(&img, 64, 32 * s, 32, 32, {120, 100, 80});
            Gen_Glyph(&img, 64 + 8, 32 * s + 6, kSymbols[s], 3, 3, Gen_CharColor(s));
        }
    }
    if (IsFirstTrackPage(track, name)) {
        // The warp gate's sign: dark at v 0-31, lit at v 32-63 (the track world blinks it).
        for (int lit = 0; lit < 2; lit++) {
            int y = 32 * lit;
            Gen_FillRect(&img, 128, y, 64, 32, lit ? GenRGB{250, 230, 90} : GenRGB{60, 50, 70});
            Gen_Outline(&img, 128, y, 64, 32, lit ? GenRGB{255, 255, 255} : GenRGB{110, 100, 120});
            const char* word = "WARP";
            for (int k = 0; k < 4; k++)
                Gen_Glyph(&img, 134 + 13 * k, y + 9, word[k], 2, 2, lit ? GenRGB{200, 30, 40} : GenRGB{120, 110, 130});
        }
    }
    if (snow) {
        // Snow lies on the upper side of every cell and powders the rest.
        for (int y = 0; y < 256; y++)
            for (int x = 0; x < 256; x++) {
                int n = Gen_Noise(seed + 1234, x, y, 16);
                int cover = (64 - (y % 64)) * 3 + n - 100;   // more snow near each cell's top
                cover = cover < 40 ? 40 : cover > 230 ? 230 : cover;
                Gen_Put(&img, x, y, Gen_Mix(Gen_Get(&img, x, y), {240, 244, 255}, cover));
            }
    }
    // Keep the transparent key out of track pages: their pictures are opaque.
    for (int y = 0; y < 256; y++)
        for (int x = 0; x < 256; x++) {
            GenRGB c = Gen_Get(&img, x, y);
            if (c.r < 8 && c.b < 8 && c.g >= 248)
                Gen_Put(&img, x, y, {c.r, 240, c.b});
        }
    return img;
}

// ---- playfield tile sheets ----

// Wavy quadrant boundary so coasts do not look ruled.
static int Wobble(int v) {
    return (Sin12(v * 128) * 2) >> 14;
}

int Gen_PlyTexelIsWater(int tile, int tx, int ty) {
    if (tile < 0 || tile >= GEN_TILE_COUNT || tx < 0 || tx > 31 || ty < 0 || ty > 31)
        return 0;
    // The Island set-up writes tiles 3 and 5 into fixed cells of its map: they stay land so
    // those cells never turn the road into water.
    if (tile == 3 || tile == 5)
        return 0;
    if (tile == GEN_TILE_WATER)
        return 1;
    if (tile >= GEN_TILE_LAND)
        return 0;
    int east = tx + Wobble(ty) >= 16, south = ty + Wobble(tx) >= 16;
    int quadrant = (south ? 2 : 0) + (east ? 1 : 0);
    return (tile & (1 << quadrant)) ? 0 : 1;
}

static GenImage PaintTileSheet(int track, int snow) {
    // Per track: the open ground, the shore and verge, the third material of the other tiles.
    // Island is grass with sand beaches, City a paved floor, Ruin desert sand, Factory concrete.
    static const GenRGB kLand[4][3] = {
        {{80, 160, 60}, {220, 200, 140}, {120, 110, 90}},
        {{150, 150, 145}, {100, 100, 105}, {80, 130, 70}},
        {{200, 170, 110}, {150, 130, 90}, {110, 140, 70}},
        {{130, 130, 135}, {100, 95, 90}, {170, 150, 60}},
    };
    static const int kPaved[4] = {0, 1, 0, 1};
    GenImage img = Gen_NewImage(320, 384, GEN_KEY);
    uint32_t seed = 5000 + track * 10 + snow;
    for (int t = 0; t < GEN_TILE_COUNT; t++) {
        int ox = (t % 10) * 32, oy = (t / 10) * 32;
        GenRGB base = kLand[track][t < GEN_TILE_LAND ? 1 : t == GEN_TILE_LAND ? 0 : (t / 8) % 3];
        if (snow)
            base = Gen_Mix(base, {235, 240, 250}, 200);
        for (int y = 0; y < 32; y++)
            for (int x = 0; x < 32; x++) {
                if (Gen_PlyTexelIsWater(t, x, y)) {
                    Gen_Put(&img, ox + x, oy + y, GEN_KEY);
                    continue;
                }
                int n = Gen_Fbm(seed + t % 5, ox + x, oy + y, 8) - 128;
                GenRGB c = Gen_Scale(base, 100 + n / 3);
                // road-like tiles: a lighter track with edges
                if (t >= 96 && (x == 8 || x == 23))
                    c = Gen_Scale(base, 60);
                // City and factory floors: slabs with dark joints.
                if (kPaved[track] && t >= GEN_TILE_LAND && (x % 16 == 0 || y % 16 == 0))
                    c = Gen_Scale(c, 70);
                if (c.r < 8 && c.b < 8 && c.g >= 248)
                    c.g = 240;   // land never takes the water colour
                Gen_Put(&img, ox + x, oy + y, c);
            }
    }
    return img;
}

struct TrackPageFile {
    int track;
    const char* name;       // clear form, under the track's directory
    const char* snowName;   // snow form under SNOW/, or NULL
};

static const TrackPageFile kPages[] = {
    {0, "ISLAND00", "ISL_S_00"}, {0, "ISLAND01", "ISL_S_01"}, {0, "ISLAND02", "ISL_S_02"}, {0, "ISLAND03", "ISL_S_03"},
    {0, "ISLAND04", "ISL_S_04"}, {0, "ISLAND05", "ISL_S_05"}, {0, "ISLAND06", nullptr},
    {1, "CITY00", "CIT_S_00"}, {1, "CITY01", "CIT_S_01"}, {1, "CITY02", "CIT_S_02"}, {1, "CITY03", "CIT_S_03"},
    {1, "CITY06", "CIT_S_06"},
    {2, "RUIN00", "RUI_S_00"}, {2, "RUIN01", "RUI_S_01"}, {2, "RUIN02", "RUI_S_02"}, {2, "RUIN03", "RUI_S_03"},
    {2, "RUIN04", nullptr},
    {3, "FACT00", "FAC_S_00"}, {3, "FACT01", "FAC_S_01"}, {3, "FACT02", "FAC_S_02"}, {3, "FACT03", "FAC_S_03"},
    {3, "FACT04", nullptr},
    {4, "CAS00", nullptr}, {4, "CAS01", nullptr}, {4, "CAS02", nullptr},
};

int Gen_WriteRawTracks(const std::string& root) {
    int ok = 1;
    for (const TrackPageFile& p : kPages) {
        const char* dir = kStyles[p.track].dir;
        std::string clear = std::string("./") + dir + "/" + p.name + ".RAW";
        ok &= Gen_WriteRaw(root, clear.c_str(), PaintTrackPage(p.track, p.name, 0));
        if (p.snowName) {
            std::string snow = std::string("./") + dir + "/SNOW/" + p.snowName + ".RAW";
            ok &= Gen_WriteRaw(root, snow.c_str(), PaintTrackPage(p.track, p.name, 1));
        }
    }
    static const char* const kSheets[4][2] = {
        {"./ISLAND/ISLAND.PLY", "./ISLAND/SNOW/ISLAND_S.PLY"},
        {"./CITY/CITY.PLY", "./CITY/SNOW/CITY_S.PLY"},
        {"./RUIN/RUIN.PLY", "./RUIN/SNOW/RUIN_S.PLY"},
        {"./FACTORY/FACTORY.PLY", "./FACTORY/SNOW/FACTRY_S.PLY"},
    };
    for (int t = 0; t < 4; t++)
        for (int s = 0; s < 2; s++)
            ok &= Gen_WriteRaw(root, kSheets[t][s], PaintTileSheet(t, s));
    return ok;
}
