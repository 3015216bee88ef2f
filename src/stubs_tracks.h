// Stand-ins for what the track loaders need from other modules until those land.
#pragma once

#include <cstdint>

// Character models fill the vertex and polygon stores first; the track continues from here.
#include "model_load.h"

// Texture page store (16-bit pixels, sizes, states) and its bookkeeping.
extern uint16_t* g_tpagePixelBuf[52];
extern int g_tpageWidth[52];
extern int g_tpageHeight[52];
extern unsigned char g_tpageStateArray[52];
extern int g_tpageCount;
void ClaimTpage(int tpage, int w, int h, int state);
void R_SetTpageGreen6(int tpage, int on);
void R_SetNoColorKey(int tpage);
void R_MarkTextureDirty(int tpage);
void R_SetTpageRGBA8(int tpage, unsigned char* rgba);
