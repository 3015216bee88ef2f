// Texture page store and RAW image loaders.
#pragma once

extern int g_tpageCharacters;
extern int g_tpageCharBase;
extern float g_uvLUT256[256];

// Start-up: texel-centre coordinates, entry i = (i + 0.5) / 256.
void InitUVLUT();
// Whole page from a RAW file.
int LoadTPageRGB(int tpage, const char* filename);
