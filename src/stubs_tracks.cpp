// Stand-ins for what the track loaders need from other modules until those land.
#include "stubs_tracks.h"

#include <cstdlib>


uint16_t* g_tpagePixelBuf[52];
int g_tpageWidth[52];
int g_tpageHeight[52];
unsigned char g_tpageStateArray[52];
int g_tpageCount = 0;
static unsigned char* s_stubRGBA8[52];

void ClaimTpage(int tpage, int w, int h, int state) {
    // Pages run 0..51; any other index is ignored. Only the size and state are recorded; the pixel
    // buffer and g_tpageCount are left as they are.
    if (tpage < 0 || tpage >= 52)
        return;
    g_tpageWidth[tpage] = w;
    g_tpageHeight[tpage] = h;
    g_tpageStateArray[tpage] = static_cast<unsigned char>(state);
}

void R_SetTpageGreen6(int, int) {
}

void R_SetNoColorKey(int) {
}

void R_MarkTextureDirty(int) {
}

// Takes ownership of rgba: it is freed at once for a page outside 0..51, and otherwise replaces
// the page's previous buffer, which is freed.
void R_SetTpageRGBA8(int tpage, unsigned char* rgba) {
    if (tpage < 0 || tpage >= 52) {
        free(rgba);
        return;
    }
    // Passing the buffer the page already holds must not free it, or the stored pointer would
    // dangle.
    if (s_stubRGBA8[tpage] != rgba)
        free(s_stubRGBA8[tpage]);
    s_stubRGBA8[tpage] = rgba;
}
