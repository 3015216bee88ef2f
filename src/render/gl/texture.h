// Texture page store: 52 pages of 16-bit pixels mirrored lazily into OpenGL textures,
// the RAW image loaders, the menu recolourings and the page group lifecycle.
#pragma once

#include "render/gl/r_types.h"

#include <cstdint>

#define TPAGE_COUNT 52
// Page states.
#define TPAGE_FREE 0
#define TPAGE_CLAIMED 1
#define TPAGE_READY 4      // renderers draw from a page only in this state
#define TPAGE_RELEASE 6    // the next state pass frees its pixels
// The transparent colour of the 16-bit layout (pure 5-bit green).
#define TPAGE_KEY_COLOR 0x07C0

// The store (indexed 0-51). Pixel buffers come from TpageAllocPixels and belong to the store.
extern uint16_t* g_tpagePixelBuf[TPAGE_COUNT];
extern int g_tpageWidth[TPAGE_COUNT];     // 0 is read as 256
extern int g_tpageHeight[TPAGE_COUNT];
extern unsigned char g_tpageStateArray[TPAGE_COUNT];

// Page roles, set by the level set-up and the front-end screens.
extern int g_tpageCharacters;
extern int g_tpagePlayfield1;
extern int g_tpagePlayfield2;
extern int g_tpageObjects;
extern int g_tpageCharBase;
extern int g_tpageParallax1;
extern int g_tpageParallax2;
extern int g_tpageExtra;
extern int g_tpageCount;
extern int g_uiTexPage;
extern int g_tpageUIAlt;

extern float g_uvLUT256[256];

// Start-up: texel-centre coordinates, entry i = (i + 0.5) / 256.
void InitUVLUT();

// 24-bit colour to the 16-bit layouts.
static inline uint16_t TpageRGB5(int r, int g, int b) {
    return static_cast<uint16_t>(((r >> 3) << 11) | ((g >> 3) << 6) | (b >> 3));
}
static inline uint16_t TpageRGB565(int r, int g, int b) {
    return static_cast<uint16_t>(((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3));
}
static inline bool TpageIsKey(uint16_t p) {
    return (p & 0xFFDF) == TPAGE_KEY_COLOR;
}

// Gives the page a pixel buffer of at least w x h pixels (the old one is reused when large
// enough), zeroed when `zero` is set. Other loaders (panoramas) use it too. NULL on failure.
uint16_t* TpageAllocPixels(int tpage, int w, int h, int zero);
// Page width and height (0 read as 256), cut down to what its pixel buffer holds.
void TpageSize(int tpage, int* w, int* h);

// Bookkeeping.
void ClaimTpage(int tpage, int w, int h, int state);
void R_MarkTextureDirty(int tpage);
void R_ClearTextureDirty(int tpage);
void R_FreezeTexture(int tpage);
void R_SetNoColorKey(int tpage);
void R_ClearNoColorKey(int tpage);
void R_SetTpageGreen6(int tpage, int on);
void R_SetTpageRGBA8(int tpage, unsigned char* rgba);
void R_SetPendingRGBA(int tpage, unsigned char* rgba, int w, int h);
void R_UploadTextureSubRect(int tpage, int x, int y, int w, int h);
// Frees the page's RGBA8 replacement image (a loader brought new pixels).
void TpageDropRGBA8(int tpage);
// Flags, for the backend and the tests.
int GL_TpageHasPixels(int tpage);
int GL_TpageIsDirty(int tpage);
int TpageNoColorKey(int tpage);
int TpageGreen6(int tpage);
// The pending one-shot RGBA image and its size, or NULL.
const unsigned char* TpagePendingRGBA(int tpage, int* w, int* h);

// OpenGL side (need a current context).
void GL_InitTextures();
void GL_UploadTpage(int tpage);
void GL_FreezeTpage(int tpage);
void GL_BindTpage(int tpage);
// The 16-bit pixel a page's texel is uploaded as: RGBA5551 with the key (colourKeyed = 1)
// or RGB565 (0). Exposed for the tests.
uint16_t GL_ConvertTexel(uint16_t p, int colourKeyed, int green6);

// Loaders (page indices 0-51, paths relative to the data directory). Missing files log
// "  Failed to open: %s" and leave the page as it was.
int LoadTPageRGB(int tpage, const char* filename);
void LoadTextureSubRect(const char* filename, int tpage, int width, int height, int destX, int destY);
void LoadPlopSprites();
void D3D_LoadPlayfieldTilesRGB(const char* filename);
void SetTitleTextureFile(const char* path);
void LoadTitleTextureD3D();

// Front-end recolourings of g_uiTexPage (and any page for the brightness hack).
void TintBackgroundTPage(int tintR, int tintG, int tintB);
void ColorizeTpageHiColor(int targetR, int targetG, int targetB);
void HackTPageBrightness(int tpage, int colOffset, int rowOffset, int height, int width);

// Group lifecycle: claimed pages become ready, released ones give back their pixels
// (the backend's R_ClearAndReset clears the screen first and calls it).
void ProcessTpageStates();
void SetupD3DTexturesBegin();
void SetupMenuTexturesD3D();
void FinalizeMenuTexturesD3D();
void FinalizeD3DTextures();

// Per-page filter override (ignored outside pages 0-51), set by the picture loaders.
void R_SetTpageFilter(int tpage, R_FilterMode mode);
void R_ClearTpageFilter(int tpage);
// The page's override: 0 none, otherwise R_FilterMode + 1 (0 for pages outside 0-51).
int R_GetTpageFilter(int tpage);
// The filter the page's texture object carries (R_FilterMode + 1, 0 unknown); the backend
// sets it when it binds the page, and forgetting it makes the next bind set it again.
int GL_TpageCarriedFilter(int tpage);
void GL_SetTpageCarriedFilter(int tpage, int filter);
void R_ForgetTpageFilter(int tpage);
void GL_ForgetAllTpageFilters();
