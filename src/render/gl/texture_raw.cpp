// RAW image loaders and the front-end recolourings of the texture page store.
//
// RAW files: headerless 24-bit RGB (red, green, blue), rows top to bottom, no padding; the
// reader implies the size: whole pages 256 x 256 (196,608 bytes; 49,152-49,154 bytes mean
// 128 x 128), sub-rectangles the caller's width x height, playfield tile sheets 320 x 384
// (ten 32 x 32 tiles a row, 120 tiles), wallpapers 640 x 480. Short files never read past
// their end: a whole page repeats its last colour, the others stop or keep zeros.
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/byte_reader.h"
#include "core/kelvax_globals.h"
#include "render/gl/texture.h"
#include "core/util.h"

// Reads headerless 24-bit RGB pictures into the 16-bit page buffers and recolours the front-end
// pages. Each loader opens its file with OpenRegular or OpenRaw and logs any size mismatch through
// FileSize and CheckRawSize. It then converts the bytes with TpageRGB5, or TpageRGB565 for the
// tile and wallpaper pages, into a buffer from TpageAllocPixels, and marks the page dirty so the
// OpenGL side uploads it again. The whole-page, tile and wallpaper loaders also make their pages
// READY at once, while the sub-rectangle and sprite loaders and the brightness hack leave the
// state alone. SetTitleTextureFile must run before LoadTitleTextureD3D. ColorizeTpageHiColor and
// HackTPageBrightness do nothing to a page without pixels, while TintBackgroundTPage hands a
// separate RGBA8 image to R_SetPendingRGBA.
#define WALLPAPER_W 640
#define WALLPAPER_H 480
#define PLY_W 320
#define PLY_H 384

// Page indices run 0 to 51, the bounds of the store's arrays.
static bool ValidPage(int tpage) {
    return tpage >= 0 && tpage < TPAGE_COUNT;
}

// Opens a regular file for reading (a directory or device of that name counts as missing).
static FILE* OpenRegular(const char* filename) {
    FILE* f = fopen(filename, "rb");
    if (!f)
        return nullptr;
    // The test runs on the open handle, so it checks the very file being read; a failed fstat is
    // treated like a non-regular file, and the stream is closed before NULL is returned.
    struct stat st;
    if (fstat(fileno(f), &st) != 0 || !S_ISREG(st.st_mode)) {
        fclose(f);
        return nullptr;
    }
    return f;
}

// Adds the header's "Failed to open" line; the tile and menu-background loaders call OpenRegular
// directly and log their own LogBadFile message instead.
static FILE* OpenRaw(const char* filename) {
    FILE* f = OpenRegular(filename);
    if (!f)
        DebugLog("  Failed to open: %s\n", filename);
    return f;
}

// Returns -1 when seeking to the end fails, in which case CheckRawSize logs nothing; otherwise the
// stream is rewound to byte 0 so the caller's reads start at the beginning.
static long FileSize(FILE* f) {
    if (fseek(f, 0, SEEK_END) != 0)
        return -1;
    long size = ftell(f);
    fseek(f, 0, SEEK_SET);
    return size;
}

// The one line about a picture whose size is not the one its reader implies.
static void CheckRawSize(const char* filename, long size, long want, const char* whenShort) {
    // A size of -1 (unknown) passes both tests silently. Example: with want 196,608, a size of
    // 196,000 logs the short line with whenShort, 200,000 logs that the rest is ignored, and an
    // equal size logs nothing.
    if (size >= 0 && size < want)
        LogBadFile(filename, "%ld bytes, short of %ld; %s", size, want, whenShort);
    else if (size > want)
        LogBadFile(filename, "%ld bytes, longer than %ld; the rest is ignored", size, want);
}

// Clears the filter override and the no-colour-key flag before opening, so a missing file still
// leaves both reset. Returns 1 when the page was filled, and 0 on a bad argument, a missing file
// or a failed buffer.
int LoadTPageRGB(int tpage, const char* filename) {
    if (!filename || !ValidPage(tpage))
        return 0;
    R_ClearTpageFilter(tpage);
    R_ClearNoColorKey(tpage);
    FILE* f = OpenRaw(filename);
    if (!f)
        return 0;
    long fileSize = FileSize(f);
    // 128 x 128 x 3 is 49,152, so up to two extra trailing bytes still select the small page;
    // every other length is read as 256 x 256. Example: 49,153 bytes gives size 128 and n 16,384;
    // 100,000 bytes gives 256 and a short-file line.
    int size = (fileSize >= 49152 && fileSize <= 49154) ? 128 : 256;
    int n = size * size;
    // Only the 256 size is checked, since the 128 size was chosen by an exact byte range.
    if (size == 256)
        CheckRawSize(filename, fileSize, static_cast<long>(n) * 3, "its last colour fills the page");
    // No zeroing is needed because the loop below writes all n pixels.
    uint16_t* pix = TpageAllocPixels(tpage, size, size, 0);
    if (!pix) {
        fclose(f);
        return 0;
    }
    std::vector<uint8_t> rgb;
    ReadOpenFileCapped(f, rgb, static_cast<size_t>(n) * 3);
    fclose(f);
    // A short file repeats the last colour it held.
    uint16_t last = 0;
    // A trailing partial triple is not used. With an empty file, last stays 0 and the whole page
    // is filled with black.
    size_t whole = rgb.size() / 3;
    for (int i = 0; i < n; i++) {
        if (static_cast<size_t>(i) < whole)
            last = TpageRGB5(rgb[i * 3], rgb[i * 3 + 1], rgb[i * 3 + 2]);
        pix[i] = last;
    }
    // ClaimTpage records the size, and the state is then set to READY directly, so
    // DrawTexturedQuad draws from the page now rather than after the next ProcessTpageStates pass.
    ClaimTpage(tpage, size, size, TPAGE_CLAIMED);
    g_tpageStateArray[tpage] = TPAGE_READY;
    R_MarkTextureDirty(tpage);
    TpageDropRGBA8(tpage);
    // Character, icon, sprite, title and network pages stay sharp under linear filtering.
    static const char* const sharp[] = {"PLAYER0", "ICON0", "MISC0", "TITLES0", "NET01"};
    // Matching is a case-sensitive substring test anywhere in the path, so "./CHARS/PLAYER01.RAW"
    // matches "PLAYER0"; the first match sets the override and stops the loop.
    for (const char* s : sharp)
        if (strstr(filename, s)) {
            R_SetTpageFilter(tpage, R_FILTER_NEAREST);
            break;
        }
    return 1;
}

// The page's buffer, or a zeroed 256 x 256 one when it has none.
static uint16_t* PageBufferOrNew(int tpage) {
    // An existing buffer is returned whatever its size; a new one is zeroed, which is black in
    // both 16-bit layouts.
    if (g_tpagePixelBuf[tpage])
        return g_tpagePixelBuf[tpage];
    return TpageAllocPixels(tpage, 256, 256, 1);
}

// Writes a width x height block at (destX, destY), clipped to the page, and negative offsets are
// allowed. The page's state and flags stay as they were; only the dirty mark is set. Example:
// destX 240 and width 32 on a 256-wide page write columns 240-255, and the other 16 pixels of each
// row are read and dropped.
void LoadTextureSubRect(const char* filename, int tpage, int width, int height, int destX, int destY) {
    if (!filename || !ValidPage(tpage) || width <= 0 || height <= 0 || width > 4096 || height > 4096)
        return;
    FILE* f = OpenRaw(filename);
    if (!f)
        return;
    uint16_t* pix = PageBufferOrNew(tpage);
    if (!pix) {
        fclose(f);
        return;
    }
    CheckRawSize(filename, FileSize(f), static_cast<long>(width) * height * 3, "the rows it lacks are left as they were");
    int pw, ph;
    // pw is also the row stride; TpageSize cuts it to what the buffer holds, so clipping against
    // pw and ph keeps the writes within the buffer's rows and columns.
    TpageSize(tpage, &pw, &ph);
    uint8_t* row = static_cast<uint8_t*>(malloc(static_cast<size_t>(width) * 3));
    if (!row) {
        fclose(f);
        return;
    }
    // A short read ends the loop, so rows past the file's end keep their old pixels.
    for (int y = 0; y < height; y++) {
        // Whole rows are consumed even where they run off the page.
        if (fread(row, 3, static_cast<size_t>(width), f) != static_cast<size_t>(width))
            break;
        int py = destY + y;
        if (py < 0 || py >= ph)
            continue;
        for (int x = 0; x < width; x++) {
            int px = destX + x;
            if (px < 0 || px >= pw)
                continue;
            pix[py * pw + px] = TpageRGB5(row[x * 3], row[x * 3 + 1], row[x * 3 + 2]);
        }
    }
    free(row);
    fclose(f);
    R_MarkTextureDirty(tpage);
}

// Copies a 32 x 224 sprite column into the parallax page at x 224-255, rows 0-223. Snow weather
// picks the flake sheet instead of the plop sheet. The page's state is not changed.
void LoadPlopSprites() {
    const char* name = g_weatherType == WEATHER_SNOW ? "./GENERAL/FLAKE2.RAW" : "./GENERAL/PLOP2.RAW";
    int tpage = g_tpageParallax1;
    if (!ValidPage(tpage))
        return;
    FILE* f = OpenRaw(name);
    if (!f)
        return;
    // 32 x 224 pixels of 3 bytes is 21,504 bytes.
    CheckRawSize(name, FileSize(f), 32 * 224 * 3, "the rows it lacks are left as they were");
    uint16_t* pix = PageBufferOrNew(tpage);
    if (pix) {
        int pw, ph;
        TpageSize(tpage, &pw, &ph);
        uint8_t row[32 * 3];
        for (int y = 0; y < 224; y++) {
            if (fread(row, 3, 32, f) != 32)
                break;
            if (y >= ph)
                continue;
            for (int x = 0; x < 32; x++) {
                int px = 224 + x;
                if (px >= pw)
                    continue;
                // A pixel counts as dark when every channel is 23 or less, so (20, 10, 23) is
                // keyed but (24, 0, 0) is converted. Pure bright green also converts to 0x07C0
                // through TpageRGB5 ((255 >> 3) << 6), so it turns transparent too.
                int r = row[x * 3], g = row[x * 3 + 1], b = row[x * 3 + 2];
                // The dark background of the sprite sheet is the transparent key.
                pix[y * pw + px] = (r <= 23 && g <= 23 && b <= 23) ? TPAGE_KEY_COLOR : TpageRGB5(r, g, b);
            }
        }
    }
    fclose(f);
    R_MarkTextureDirty(tpage);
}

// Claims the page at g_tpageUIAlt and the one after it as 256 x 256 before anything else, so both
// are claimed even when no file is given or it cannot be read. The 320 x 384 sheet is converted to
// RGB565 and cut into 120 tiles of 32 x 32, laid eight to a row on the pages.
void D3D_LoadPlayfieldTilesRGB(const char* filename) {
    int p1 = g_tpageUIAlt, p2 = g_tpageUIAlt + 1;
    DebugLog("D3D_LoadPlayfieldTilesRGB: tpage1=%d tpage2=%d\n", p1, p2);
    ClaimTpage(p1, 256, 256, TPAGE_CLAIMED);
    ClaimTpage(p2, 256, 256, TPAGE_CLAIMED);
    if (!filename)
        return;
    FILE* f = OpenRegular(filename);
    if (!f) {
        LogBadFile(filename, "missing or unreadable; no playfield tiles");
        return;
    }
    const size_t pixels = PLY_W * PLY_H;
    CheckRawSize(filename, FileSize(f), static_cast<long>(pixels) * 3, "the tiles it lacks are black");
    std::vector<uint8_t> rgb;
    ReadOpenFileCapped(f, rgb, pixels * 3);
    fclose(f);
    rgb.resize(pixels * 3);   // a short sheet ends in black
    uint16_t* sheet = static_cast<uint16_t*>(malloc(pixels * 2));
    if (!sheet)
        return;
    for (size_t i = 0; i < pixels; i++)
        sheet[i] = TpageRGB565(rgb[i * 3], rgb[i * 3 + 1], rgb[i * 3 + 2]);

    uint16_t* pages[2] = {nullptr, nullptr};
    int ids[2] = {p1, p2};
    for (int k = 0; k < 2; k++) {
        if (!ValidPage(ids[k]))
            continue;
        // An existing buffer is not zeroed. The second page's 56 tiles fill only seven rows of
        // eight, so its last 32 rows keep their old pixels, while a new buffer starts black.
        pages[k] = g_tpagePixelBuf[ids[k]] ? TpageAllocPixels(ids[k], 256, 256, 0)
                                           : TpageAllocPixels(ids[k], 256, 256, 1);
    }
    // 32 x 32 tiles numbered row by row, ten to a row: 64 on the first page, 56 on the second.
    for (int t = 0; t < 120; t++) {
        // Example: tile 70 goes to page 1 as local tile 6. Its source is sx 0, sy 224 (row 7 of
        // the sheet) and its destination is dx 192, dy 0.
        int k = t < 64 ? 0 : 1;
        if (!pages[k])
            continue;
        int local = t - 64 * k;
        int sx = (t % 10) * 32, sy = (t / 10) * 32;
        int dx = (local % 8) * 32, dy = (local / 8) * 32;
        for (int y = 0; y < 32; y++)
            memcpy(&pages[k][(dy + y) * 256 + dx], &sheet[(sy + y) * PLY_W + sx], 32 * 2);
    }
    free(sheet);
    if (ValidPage(p1)) {
        g_tpageStateArray[p1] = TPAGE_READY;
        R_MarkTextureDirty(p1);
    }
    if (ValidPage(p2) && g_tpagePixelBuf[p2]) {
        g_tpageStateArray[p2] = TPAGE_READY;
        R_MarkTextureDirty(p2);
    }
}

// Holds the wallpaper path for LoadTitleTextureD3D, and an empty string means no picture. snprintf
// cuts longer paths to 259 characters and always ends them with a terminator.
static char s_titleTextureFile[260];

void SetTitleTextureFile(const char* path) {
    if (!path) {
        s_titleTextureFile[0] = 0;
        return;
    }
    snprintf(s_titleTextureFile, sizeof(s_titleTextureFile), "%s", path);
}

// Gives six pages from g_uiTexPage a zeroed 256 x 256 buffer and marks them READY, without colour
// key and with the green6 flag. It then cuts the 640 x 480 wallpaper into a 3 x 2 grid of those
// pages. With no path set or no file, the six pages stay black.
void LoadTitleTextureD3D() {
    DebugLog("D3D_LoadWallpaper\n");
    for (int k = 0; k < 6; k++) {
        int tp = g_uiTexPage + k;
        if (!ValidPage(tp))
            continue;
        R_SetNoColorKey(tp);
        TpageAllocPixels(tp, 256, 256, 1);
        ClaimTpage(tp, 256, 256, TPAGE_READY);
        R_SetTpageGreen6(tp, 1);
    }
    if (!s_titleTextureFile[0])
        return;
    FILE* f = OpenRaw(s_titleTextureFile);
    if (!f)
        return;
    const size_t pixels = WALLPAPER_W * WALLPAPER_H;
    CheckRawSize(s_titleTextureFile, FileSize(f), static_cast<long>(pixels) * 3, "the rows it lacks are black");
    std::vector<uint8_t> rgb;
    ReadOpenFileCapped(f, rgb, pixels * 3);
    fclose(f);
    rgb.resize(pixels * 3);   // a short picture ends in black
    // The pictures are shown without colour key; keep the key green out of them anyway.
    for (size_t i = 0; i < pixels; i++) {
        uint8_t* p = &rgb[i * 3];
        // Example: (3, 252, 5) becomes (3, 252, 13), so its RGB565 blue field is 1 instead of 0.
        if (p[1] > 247 && p[0] < 8 && p[2] < 8)
            p[2] = static_cast<uint8_t>(p[2] + 8);
    }
    // Each entry is x, y, width and height in the wallpaper. The right column is 128 wide and the
    // bottom row is 224 tall (480 - 256), so the rest of those pages stays zero.
    static const int rects[6][4] = {
        {0, 0, 256, 256}, {256, 0, 256, 256}, {512, 0, 128, 256},
        {0, 256, 256, 224}, {256, 256, 256, 224}, {512, 256, 128, 224},
    };
    for (int k = 0; k < 6; k++) {
        int tp = g_uiTexPage + k;
        if (!GL_TpageHasPixels(tp))
            continue;
        uint16_t* pix = g_tpagePixelBuf[tp];
        for (int y = 0; y < rects[k][3]; y++)
            for (int x = 0; x < rects[k][2]; x++) {
                const uint8_t* s = &rgb[((rects[k][1] + y) * WALLPAPER_W + rects[k][0] + x) * 3];
                pix[y * 256 + x] = TpageRGB565(s[0], s[1], s[2]);
            }
    }
    for (int k = 0; k < 6; k++)
        R_MarkTextureDirty(g_uiTexPage + k);
}

static int Clamp255(int v) {
    return v < 0 ? 0 : v > 255 ? 255 : v;
}

// Rebuilds the menu background as an RGBA8 image. Each grey level of KELVAX.RAW is mapped through
// a ramp from black to the tint, and the result goes to R_SetPendingRGBA instead of the 16-bit
// buffer; img is not freed here. A page size outside 1-512 is read as 256 x 256.
void TintBackgroundTPage(int tintR, int tintG, int tintB) {
    int tp = g_uiTexPage;
    if (!ValidPage(tp))
        return;
    int w = g_tpageWidth[tp], h = g_tpageHeight[tp];
    if (w < 1 || h < 1 || w > 512 || h > 512) {
        w = 256;
        h = 256;
    }
    int tint[3] = {Clamp255(tintR), Clamp255(tintG), Clamp255(tintB)};
    uint8_t ramp[256][3];
    for (int c = 0; c < 3; c++) {
        // In 16.16 fixed point, ramp[k] is k x tint / 255, rounded. Example: tint 128 gives step
        // 32,896, and k 255 gives (32,768 + 8,388,480) >> 16 = 128.
        int step = static_cast<int>((static_cast<long long>(tint[c]) * 65536) / 255);
        for (int k = 0; k < 256; k++)
            ramp[k][c] = static_cast<uint8_t>((0x8000 + k * step) >> 16);
    }
    const char* name = "./GENERAL/KELVAX.RAW";
    FILE* f = OpenRegular(name);
    if (!f) {
        LogBadFile(name, "missing or unreadable; the menu background stays as it was");
        return;
    }
    size_t n = static_cast<size_t>(w) * h;
    CheckRawSize(name, FileSize(f), static_cast<long>(n) * 3, "the rows it lacks are black");
    // calloc leaves every pixel a short file never reaches at zero, alpha included.
    unsigned char* img = static_cast<unsigned char*>(calloc(n * 4, 1));
    if (!img) {
        fclose(f);
        return;
    }
    uint8_t px[3];
    for (size_t i = 0; i < n && fread(px, 3, 1, f) == 1; i++) {
        // The menu background is a grey picture: its blue byte indexes the ramp.
        const uint8_t* c = ramp[px[2]];
        unsigned char* o = &img[i * 4];
        o[0] = c[0];
        o[1] = c[1];
        o[2] = c[2];
        // A result with zero red and blue and a green of 248 or more is then held at 247, whose
        // five-bit green is 30 rather than the key's 31.
        o[3] = 255;
        if (o[0] == 0 && o[2] == 0 && o[1] >= 248)
            o[1] = 247;
    }
    fclose(f);
    R_SetPendingRGBA(tp, img, w, h);
}

// Recolours g_uiTexPage in place: each pixel's 5-bit blue field picks one of 32 shades from black
// to the target, packed in the RGB5 layout. Only the blue field is read, so a second call
// recolours from the first call's blue.
void ColorizeTpageHiColor(int targetR, int targetG, int targetB) {
    int tp = g_uiTexPage;
    if (!GL_TpageHasPixels(tp))
        return;
    int target[3] = {Clamp255(targetR), Clamp255(targetG), Clamp255(targetB)};
    uint16_t table[32];
    for (int i = 0; i < 32; i++) {
        int c[3];
        for (int k = 0; k < 3; k++) {
            // step is target / 31 in 16.16 fixed point, and >> 19 rounds to eight bits and drops
            // three more. Example: target 255 and i 16 give step 539,086 and (32,768 + 8,625,376)
            // >> 19 = 16.
            int step = static_cast<int>((static_cast<long long>(target[k]) * 65536) / 31);
            c[k] = ((0x8000 + i * step) >> 19) & 31;
        }
        table[i] = static_cast<uint16_t>((c[0] << 11) | (c[1] << 6) | c[2]);
    }
    int w, h;
    TpageSize(tp, &w, &h);
    // At most one 256 x 256 page, and never more than TpageSize reports.
    int n = 256 * 256;
    if (n > w * h)
        n = w * h;
    uint16_t* pix = g_tpagePixelBuf[tp];
    for (int i = 0; i < n; i++)
        pix[i] = table[pix[i] & 31];
}

// Brightens the rectangle by half, clipped to the page and skipping key pixels; TpageIsKey ignores
// the unused bit 5. Each 5-bit channel is widened to eight bits, multiplied by 1.5, capped at 255
// and packed back.
void HackTPageBrightness(int tpage, int colOffset, int rowOffset, int height, int width) {
    if (!GL_TpageHasPixels(tpage))
        return;
    int pw, ph;
    TpageSize(tpage, &pw, &ph);
    uint16_t* pix = g_tpagePixelBuf[tpage];
    for (int y = rowOffset; y < rowOffset + height; y++) {
        if (y < 0 || y >= ph)
            continue;
        for (int x = colOffset; x < colOffset + width; x++) {
            if (x < 0 || x >= pw)
                continue;
            uint16_t p = pix[y * pw + x];
            if (TpageIsKey(p))
                continue;
            int c5[3] = {(p >> 11) & 31, (p >> 6) & 31, p & 31};
            int c8[3];
            for (int k = 0; k < 3; k++) {
                // Example: 20 widens to 165 and becomes 247, stored as 30. 31 widens to 255, and
                // the 382 that results is capped at 255 and stays 31. 0 stays 0.
                int v = ((c5[k] << 3) | (c5[k] >> 2)) * 6 >> 2;
                c8[k] = v > 255 ? 255 : v;
            }
            pix[y * pw + x] = TpageRGB5(c8[0], c8[1], c8[2]);
        }
    }
    R_MarkTextureDirty(tpage);
}
