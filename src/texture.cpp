// Texture page store and RAW image loaders.
#include "texture.h"

int g_tpageCharacters = 0;
int g_tpageCharBase = 0;
float g_uvLUT256[256];

void InitUVLUT() {
    for (int i = 0; i < 256; i++)
        g_uvLUT256[i] = (static_cast<float>(i) + 0.5f) / 256.0f;
}

int LoadTPageRGB(int tpage, const char* filename) {
    (void)tpage;
    (void)filename;
    return 0;
}
