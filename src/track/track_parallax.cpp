// Parallax panorama: a 1664 x 128 RGB strip cut onto a 512 x 512 page, with the rain rainbow.
#include <cstdlib>
#include <cstring>

#include "core/kelvax_globals.h"
#include "anim/model_load.h"
#include "render/gl/texture.h"
#include "track/track_load.h"
#include "core/byte_reader.h"
#include "core/util.h"

// Tracks 1 to 4 take their angle from the table; any other id, 5 included, gets 0, which the
// loader reads as no rainbow.
int ParallaxRainbowAngle(int trackId) {
    static const int s_angles[5] = {1972, 882, 2188, 744, 0};
    return trackId >= 1 && trackId <= 4 ? s_angles[trackId - 1] : 0;
}

// Cuts the 1664-column strip into 512-column bands stacked down the page, 128 rows each. For
// example, column 1000, row 5 lies in band 1, at page row 133 and page column 488. Four bands fill
// the 512 rows, and the last band holds only 128 columns.
static int PageOffset(int column, int row) {
    return ((column / PARALLAX_PAGE_SIZE) * PARALLAX_HEIGHT + row) * PARALLAX_PAGE_SIZE + column % PARALLAX_PAGE_SIZE;
}

static void AddRainbowCopy(uint8_t* rgba, const uint8_t* rainbow, int startColumn, int u, int du) {
    for (int i = 0; i < 128; i++, u += du) {
        int column = (startColumn + i) % PARALLAX_WIDTH;
        int rc = (u >> 16) & 0xFF;
        for (int j = 0; j < PARALLAX_HEIGHT; j++) {
            int rr = ((j * 0x20408) >> 16) & 0xFF;
            const uint8_t* src = rainbow + (rr * 256 + rc) * 3;
            uint8_t* dst = rgba + PageOffset(column, j) * 4;
            for (int c = 0; c < 3; c++) {
                int v = dst[c] + src[c] / 2;
                dst[c] = static_cast<uint8_t>(v > 255 ? 255 : v);
            }
        }
    }
}

int DecodeParallax(const uint8_t* rgb, size_t len, const uint8_t* rainbow, size_t rainbowLen, int angle,
                   uint16_t* page565, uint8_t* pageRGBA) {
    // A null or short panorama returns 0 before either page is touched.
    if (!rgb || len < PARALLAX_FILE_BYTES)
        return 0;
    // Both pages are zeroed first because the strip covers only part of the page, so the rest
    // stays black, with alpha 0 in the RGBA page.
    memset(page565, 0, PARALLAX_PAGE_SIZE * PARALLAX_PAGE_SIZE * sizeof(uint16_t));
    memset(pageRGBA, 0, PARALLAX_PAGE_SIZE * PARALLAX_PAGE_SIZE * 4);
    for (int row = 0; row < PARALLAX_HEIGHT; row++) {
        for (int col = 0; col < PARALLAX_WIDTH; col++) {
            const uint8_t* p = rgb + (row * PARALLAX_WIDTH + col) * 3;
            int o = PageOffset(col, row);
            // Keeps the top 5, 6 and 5 bits of red, green and blue: (255, 128, 0) packs to 0xF800
            // | 0x400 = 0xFC00.
            page565[o] = static_cast<uint16_t>(((p[0] >> 3) << 11) | ((p[1] >> 2) << 5) | (p[2] >> 3));
            pageRGBA[o * 4 + 0] = p[0];
            pageRGBA[o * 4 + 1] = p[1];
            pageRGBA[o * 4 + 2] = p[2];
            pageRGBA[o * 4 + 3] = 255;
        }
    }
    // The rainbow goes onto the RGBA page only, and a rainbow shorter than the full file is
    // skipped here even when the caller passes it.
    if (rainbow && rainbowLen >= RAINBOW_FILE_BYTES) {
        // Folds the angle by one strip width and halves it. Angle 1972 gives c 308 and h 154, so
        // copy A starts at column 314 and copy B at 154 - 288 + 1664 = 1530; the double modulo
        // turns a negative remainder positive.
        int c = angle + PARALLAX_WIDTH;
        if (c > 2 * PARALLAX_WIDTH - 1)
            c = angle - PARALLAX_WIDTH;
        int h = c / 2;
        int startA = ((h + 160) % PARALLAX_WIDTH + PARALLAX_WIDTH) % PARALLAX_WIDTH;
        int startB = ((h - 288) % PARALLAX_WIDTH + PARALLAX_WIDTH) % PARALLAX_WIDTH;
        AddRainbowCopy(pageRGBA, rainbow, startA, 0, 0x20408);
        // The second copy starts at rainbow column 255 (0xFFFFFF >> 16) and steps down to 0, so it
        // mirrors the first.
        AddRainbowCopy(pageRGBA, rainbow, startB, 0xFFFFFF, -0x20408);
    }
    return 1;
}

void S3D_LoadAndScaleParallax(const char* filename, int destWidth, int destHeight) {
    // destWidth and destHeight appear only in this log line; the page built is always 512 x 512.
    DebugLog("S3D_LoadAndScaleParallax: %s -> %dx%d\n", filename ? filename : "", destWidth, destHeight);
    std::vector<uint8_t> pano;
    if (!ReadFileCapped(filename, pano, PARALLAX_FILE_BYTES)) {
        LogBadFile(filename, "missing or unreadable; no panorama");
        return;
    }
    if (pano.size() < PARALLAX_FILE_BYTES) {
        LogBadFile(filename, "%zu bytes, short of %d; no panorama", pano.size(), PARALLAX_FILE_BYTES);
        return;
    }
    if (pano.size() > PARALLAX_FILE_BYTES)
        LogBadFile(filename, "longer than %d bytes; the rest is ignored", PARALLAX_FILE_BYTES);
    // The panorama goes into page g_tpageCount; outside 0 to 51 nothing is loaded and nothing is
    // logged.
    int page = g_tpageCount;
    if (page < 0 || page >= 52)
        return;
    std::vector<uint8_t> rainbow;
    int angle = ParallaxRainbowAngle(g_trackId);
    // The rainbow is read only for a track with an angle and when g_weatherType and g_timeOfDay
    // are both 1. A read or size problem is logged, and the panorama still loads without it.
    if (angle && g_weatherType == 1 && g_timeOfDay == 1) {
        const char* name = "./GENERAL/RAINBOW.RAW";
        if (!ReadFileCapped(name, rainbow, RAINBOW_FILE_BYTES))
            LogBadFile(name, "missing or unreadable; no rainbow");
        else if (rainbow.size() < RAINBOW_FILE_BYTES)
            LogBadFile(name, "%zu bytes, short of %d; no rainbow", rainbow.size(), RAINBOW_FILE_BYTES);
        else if (rainbow.size() > RAINBOW_FILE_BYTES)
            LogBadFile(name, "longer than %d bytes; the rest is ignored", RAINBOW_FILE_BYTES);
    }
    const int pixels = PARALLAX_PAGE_SIZE * PARALLAX_PAGE_SIZE;
    uint8_t* rgba = static_cast<uint8_t*>(malloc(static_cast<size_t>(pixels) * 4));
    if (!rgba)
        return;
    if (!TpageAllocPixels(page, PARALLAX_PAGE_SIZE, PARALLAX_PAGE_SIZE, 0)) {
        free(rgba);
        return;
    }
    // The return value is not needed because the panorama length was checked above; a rainbow that
    // is too short is passed with its size and refused inside.
    DecodeParallax(pano.data(), pano.size(), rainbow.empty() ? nullptr : rainbow.data(), rainbow.size(), angle,
                   g_tpagePixelBuf[page], rgba);
    ClaimTpage(page, PARALLAX_PAGE_SIZE, PARALLAX_PAGE_SIZE, 4);
    R_SetTpageGreen6(page, 1);
    R_SetNoColorKey(page);
    R_SetTpageRGBA8(page, rgba);
    R_MarkTextureDirty(page);
}
