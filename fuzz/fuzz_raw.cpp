// Fuzz target: RAW pictures, the panorama (with the rain rainbow) and the playfield tile
// sheet. The input is put in place of each kind of picture ISLAND's level set-up and the
// menus read, and every loader reads it: a whole page, the HUD pieces, the splash sprites,
// the tile sheet, the panorama, the wallpaper and the menu background; then the menu
// recolourings and a drawn race frame use the pages.
#include "fuzz_support.h"

#include "core/kelvax_globals.h"
#include "core/kelvax_types.h"
#include "render/gl/texture.h"
#include "render/sky_render.h"
#include "track/track_load.h"

namespace {

void Seeds(FuzzSeedSink* sink) {
    static const char* const kFiles[] = {
        "ISLAND/ISLAND00.RAW", "ISLAND/MAP_I.RAW",        "BIN/EMAP/NO1.RAW",    "GENERAL/PLOP2.RAW",
        "GENERAL/FLAKE.RAW",   "GENERAL/RAINBOW.RAW",     "GENERAL/KELVAX.RAW",  "ISLAND/ISLAND.PLY",
        "ISLAND/PARALLAX/_I.RAW", "BIN/TITLES/TITLES.RAW", "BIN/OPTION/OPT00.RAW",
    };
    for (const char* f : kFiles)
        FuzzSeedFiles(sink, f);
}

const int kStores[] = {196608, 49152, 320 * 384 * 3, PARALLAX_FILE_BYTES, RAINBOW_FILE_BYTES, 640 * 480 * 3, 0};

const char* const kPage = "./ISLAND/ISLAND00.RAW";
const char* const kMapPiece = "./ISLAND/MAP_I.RAW";
const char* const kEnvMap = "./BIN/EMAP/NO1.RAW";
const char* const kTiles = "./ISLAND/ISLAND.PLY";
const char* const kPanorama = "./ISLAND/PARALLAX/_I.RAW";
const char* const kWallpaper = "./BIN/TITLES/TITLES.RAW";

}  // namespace

KELVAX_FUZZ_TARGET(raw, Seeds, nullptr, kStores, 640 * 480 * 3 + 8192);

int FuzzOneInput(const uint8_t* data, size_t size) {
    static const char* const kPaths[] = {kPage,      kMapPiece, kEnvMap, "./GENERAL/PLOP2.RAW", kTiles, kPanorama,
                                         "./GENERAL/RAINBOW.RAW", kWallpaper, "./GENERAL/KELVAX.RAW"};
    for (const char* p : kPaths)
        FuzzPutFile(p, data, size);

    LoadTPageRGB(3, kPage);
    // The HUD page pieces, as the level set-up loads them.
    LoadTextureSubRect(kMapPiece, g_tpageParallax1, 96, 80, 128, 0);
    LoadTextureSubRect(kEnvMap, g_tpageParallax1, 128, 128, 0, 0);
    LoadPlopSprites();
    D3D_LoadPlayfieldTilesRGB(kTiles);
    // The panorama of a rainy day, which adds the rainbow.
    int weather = g_weatherType, tod = g_timeOfDay;
    g_weatherType = WEATHER_RAIN;
    g_timeOfDay = TOD_DAY;
    S3D_LoadAndScaleParallax(kPanorama, g_parallaxWidth, 128);
    g_weatherType = weather;
    g_timeOfDay = tod;
    // The menus: wallpaper, tinted background, recolourings.
    SetTitleTextureFile(kWallpaper);
    LoadTitleTextureD3D();
    TintBackgroundTPage(200, 120, 40);
    ColorizeTpageHiColor(40, 160, 255);
    HackTPageBrightness(3, -8, -8, 300, 300);

    FuzzBeginLevel();
    FuzzStartRace(0);
    FuzzRunTicks(2, 1);
    return 0;
}
