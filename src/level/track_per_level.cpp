// Track world: per-track level loading and the per-tick world update.
#include "level/track_per_level.h"

#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "core/kelvax_globals.h"
#include "anim/model_load.h"
#include "render/sky_gradient.h"
#include "level/track_init.h"
#include "render/gl/texture.h"
#include "track/track_load.h"
#include "core/util.h"
#include "level/weather.h"
#include "render/render_scene.h"
#include "sound/music_sdl.h"
#include "sound/replay_voice.h"
#include "sound/sound.h"
#include "persist/save.h"
#include "render/sky_render.h"
#include "render/camera.h"
#include "core/collect_effect.h"
#include "level/track_anim.h"
#include "render/render_char_sprites.h"
#include "race/race_update.h"
#include "render/gl/r_gl_backend.h"
#include "level/track_objects.h"
#include "level/track_world.h"

// Four race-event timers, zeroed at every race start by InitTrackCommon.
int32_t g_trackEventTimer[4];

namespace {

// A page file: DIR/NAME, and the snow form or null.
struct PageFile {
    // Page name relative to the data root; TrackPagePath adds the leading "./" and the ".RAW"
    // suffix, and takes snow instead only while it snows and snow is non-null.
    const char* name;
    const char* snow;
};

// Bound on the page index of every table; a table whose track has fewer pages ends in null
// entries, which TrackPagePath turns into a skipped load.
#define TRACK_PAGES_MAX 15

// The position in the table is the page number given to LoadTPageRGB; ISLAND's count of 13 loads
// entries 0 to 12, so its two null entries are never reached.
const PageFile s_islandPages[TRACK_PAGES_MAX] = {
    {"ISLAND/ISLAND04", "ISLAND/SNOW/ISL_S_04"}, {"ISLAND/ISLAND01", "ISLAND/SNOW/ISL_S_01"},
    {"ISLAND/ISLAND02", "ISLAND/SNOW/ISL_S_02"}, {"ISLAND/ISLAND00", "ISLAND/SNOW/ISL_S_00"},
    {"GENERAL/PLAYER00", nullptr},               {"ISLAND/ISLAND03", "ISLAND/SNOW/ISL_S_03"},
    {"ISLAND/ISLAND05", "ISLAND/SNOW/ISL_S_05"}, {"GENERAL/MISC00", nullptr},
    {"GENERAL/MISC01", nullptr},                 {"GENERAL/PLAYER01", nullptr},
    {"GENERAL/ICON00", nullptr},                 {"GENERAL/ICON01", nullptr},
    {"ISLAND/ISLAND06", nullptr},                {nullptr, nullptr},
    {nullptr, nullptr}};

const PageFile s_cityPages[TRACK_PAGES_MAX] = {
    {"CITY/CITY06", "CITY/SNOW/CIT_S_06"},       {"CITY/CITY00", "CITY/SNOW/CIT_S_00"},
    {"CITY/CITY01", "CITY/SNOW/CIT_S_01"},       {"CITY/CITY02", "CITY/SNOW/CIT_S_02"},
    {"ISLAND/ISLAND03", "ISLAND/SNOW/ISL_S_03"}, {"GENERAL/PLAYER00", nullptr},
    {"ISLAND/ISLAND05", "ISLAND/SNOW/ISL_S_05"}, {"CITY/CITY03", "CITY/SNOW/CIT_S_03"},
    {"CITY/CITY06", "CITY/SNOW/CIT_S_06"},       {"ISLAND/ISLAND02", nullptr},
    {"GENERAL/PLAYER01", nullptr},               {"GENERAL/MISC00", nullptr},
    {"GENERAL/MISC01", nullptr},                 {"GENERAL/ICON00", nullptr},
    {"GENERAL/ICON01", nullptr}};

const PageFile s_ruinPages[TRACK_PAGES_MAX] = {
    {"RUIN/RUIN00", "RUIN/SNOW/RUI_S_00"},       {"RUIN/RUIN01", "RUIN/SNOW/RUI_S_01"},
    {"RUIN/RUIN02", "RUIN/SNOW/RUI_S_02"},       {"RUIN/RUIN03", "RUIN/SNOW/RUI_S_03"},
    {"RUIN/RUIN04", nullptr},                    {"GENERAL/PLAYER00", nullptr},
    {"ISLAND/ISLAND05", "ISLAND/SNOW/ISL_S_05"}, {"ISLAND/ISLAND02", nullptr},
    {"CITY/CITY03", "CITY/SNOW/CIT_S_03"},       {"ISLAND/ISLAND03", "ISLAND/SNOW/ISL_S_03"},
    {"GENERAL/MISC00", nullptr},                 {"GENERAL/MISC01", nullptr},
    {"GENERAL/PLAYER01", nullptr},               {"GENERAL/ICON00", nullptr},
    {"GENERAL/ICON01", nullptr}};

const PageFile s_factoryPages[TRACK_PAGES_MAX] = {
    {"FACTORY/FACT00", "FACTORY/SNOW/FAC_S_00"}, {"FACTORY/FACT01", "FACTORY/SNOW/FAC_S_01"},
    {"FACTORY/FACT02", "FACTORY/SNOW/FAC_S_02"}, {"FACTORY/FACT03", "FACTORY/SNOW/FAC_S_03"},
    {"GENERAL/PLAYER00", nullptr},               {"ISLAND/ISLAND02", nullptr},
    {"CITY/CITY03", "CITY/SNOW/CIT_S_03"},       {"ISLAND/ISLAND03", "ISLAND/SNOW/ISL_S_03"},
    {"ISLAND/ISLAND05", "ISLAND/SNOW/ISL_S_05"}, {"GENERAL/MISC00", nullptr},
    {"GENERAL/MISC01", nullptr},                 {"GENERAL/PLAYER01", nullptr},
    {"GENERAL/ICON00", nullptr},                 {"GENERAL/ICON01", nullptr},
    {"FACTORY/FACT04", nullptr}};

// EMERALD has no snow forms, so its pages stay the same in any weather; with a count of 13 its
// null tail is not read either.
const PageFile s_emeraldPages[TRACK_PAGES_MAX] = {
    {"EMERALD/CAS00", nullptr},    {"EMERALD/CAS01", nullptr},   {"ISLAND/ISLAND05", nullptr},
    {"EMERALD/CAS02", nullptr},    {"ISLAND/ISLAND02", nullptr}, {"CITY/CITY03", nullptr},
    {"ISLAND/ISLAND03", nullptr},  {"GENERAL/MISC00", nullptr},  {"GENERAL/MISC01", nullptr},
    {"GENERAL/PLAYER00", nullptr}, {"GENERAL/PLAYER01", nullptr}, {"GENERAL/ICON00", nullptr},
    {"GENERAL/ICON01", nullptr},   {nullptr, nullptr},           {nullptr, nullptr}};

// Page roles of one track (the UI page variant follows from the count).
struct PageRoles {
    // SetPageRoles copies each field into the matching g_tpage global; count is also the number of
    // pages LoadTrackPages walks and the base of the two UI page numbers.
    int playfield1, parallax1, playfield2, objects, characters, parallax2, charBase, count, extra;
};

// Indexed by track id; entry 0 unused.
const PageRoles s_pageRoles[6] = {{0, 0, 0, 0, 0, 0, 0, 0, 0},      {9, 11, 8, 10, 4, 11, 7, 13, 5},
                                  {10, 14, 12, 13, 5, 14, 11, 15, 4}, {12, 14, 11, 13, 5, 14, 10, 15, 9},
                                  {11, 13, 10, 12, 4, 13, 9, 15, 7},  {10, 12, 8, 11, 9, 12, 7, 13, 6}};

// Row 0 is null, so every reader checks ValidTrack first.
const PageFile* s_trackPages[6] = {nullptr, s_islandPages, s_cityPages, s_ruinPages, s_factoryPages,
                                   s_emeraldPages};

// Per-track files besides the pages (index by track id).
const PageFile s_tileFiles[6] = {{nullptr, nullptr},
                                 {"./ISLAND/ISLAND.PLY", "./ISLAND/SNOW/ISLAND_S.PLY"},
                                 {"./CITY/CITY.PLY", "./CITY/SNOW/CITY_S.PLY"},
                                 {"./RUIN/RUIN.PLY", "./RUIN/SNOW/RUIN_S.PLY"},
                                 {"./FACTORY/FACTORY.PLY", "./FACTORY/SNOW/FACTRY_S.PLY"},
                                 {nullptr, nullptr}};
// Map piece written 96 by 80 at (128, 0) of the HUD page; the environment maps below go 128 by 128
// at its origin.
const char* const s_mapPiecePaths[6] = {nullptr, "./ISLAND/MAP_I.RAW", "./CITY/MAP_C.RAW", "./RUIN/MAP_R.RAW",
                                        "./FACTORY/MAP_F.RAW", "./EMERALD/MAP_E.RAW"};
const char* const s_envMapPaths[6] = {nullptr, "./BIN/EMAP/NO1.RAW", "./BIN/EMAP/NO2.RAW", "./BIN/EMAP/NO3.RAW",
                                      "./BIN/EMAP/NO4.RAW", "./BIN/EMAP/NO5.RAW"};

// World bounds as exact float bit patterns: A, B, C, D, E (tracks 1-4).
const uint32_t s_worldBoundBits[5][5] = {
    {0, 0, 0, 0, 0},
    {0x41C80000u, 0xC3EE66B8u, 0x4407E589u, 0x441DDA24u, 0xC40D27F7u},
    {0x41C80000u, 0xC3EE66B8u, 0x4407DF44u, 0x441DDA24u, 0xC40D2E3Cu},
    {0x41F00000u, 0xC3B75F97u, 0x438BEB47u, 0x43406465u, 0xC38BA684u},
    {0x41C80000u, 0xC3E167A1u, 0x43D40B61u, 0x43DEE080u, 0xC3EC3CC3u}};

// Animated-scenery lists (object indices), -1 terminated; a pair {a, -2, b} is the range a..b.
const int s_islandAnimated[] = {498, 503, 601, 500, 600, 499, 606, 607, 502, 604, 605,
                                547, 543, 541, 542, 545, 549, 548, 544, 546, -1};
// CITY marks 981 to 989 as one range: 981, -2, 989.
const int s_cityAnimated[] = {899, 707, 991, 992, 892, 1005, 898, 1012, 1013, 1014, 1015, 896, 897, 981, -2, 989, -1};
const int s_ruinAnimated[] = {784, 780, 981, 982, 783, 987, -2, 990, 807, 808, 972, -2, 980,
                              786, 991, 993, 994, 789, 995, 996, 997, -1};
const int s_factoryAnimated[] = {780, 778, 979, 980, 779, 981, -2, 984, 777, 781, 838, -2, 846, 880, -2, 925, -1};
const int s_emeraldAnimated[] = {830, -1};
// Row by track id, read only after ValidTrack passes.
const int* const s_animatedLists[6] = {nullptr, s_islandAnimated, s_cityAnimated, s_ruinAnimated,
                                       s_factoryAnimated, s_emeraldAnimated};

// Playfield map corrections of ISLAND (index, tile).
const int s_islandMapFixes[][2] = {{9000, 3},   {9256, 5},   {9512, 3},   {9768, 5},
                                   {13844, 52}, {14100, 52}, {14356, 52}, {18968, 52}};
// Extra ISLAND tile written only in snow, after the fixes above.
#define ISLAND_SNOW_FIX_INDEX 12623
#define ISLAND_SNOW_FIX_TILE 85

// RUIN scenery whose second angle is lowered before baking.
const int s_ruinTurnedObjects[] = {797, 1006};

int ValidTrack(int trackId) {
    return trackId >= TRACK_BALMIR_ISLAND && trackId <= TRACK_GLIMAR_EMERALD;
}

int Snowing() {
    return g_weatherType == WEATHER_SNOW;
}

// Must run before any page load: LoadTrackPages reads g_tpageCount, LoadHudPagePieces
// g_tpageParallax1 and RemapBalloonTpages g_tpageCharacters. With ISLAND's count of 13,
// g_uiTexPage is 13 and g_tpageUIAlt is g_tpageGroupShift plus 13.
void SetPageRoles(int trackId) {
    const PageRoles& r = s_pageRoles[trackId];
    g_tpagePlayfield1 = r.playfield1;
    g_tpageParallax1 = r.parallax1;
    g_tpagePlayfield2 = r.playfield2;
    g_tpageObjects = r.objects;
    g_tpageCharacters = r.characters;
    g_tpageParallax2 = r.parallax2;
    g_tpageCharBase = r.charBase;
    g_tpageCount = r.count;
    g_uiTexPage = r.count;
    g_tpageUIAlt = g_tpageGroupShift + r.count;
    g_tpageExtra = r.extra;
}

// Each page slot whose table entry is null, or whose path TrackPagePath refuses, is left without a
// load.
void LoadTrackPages(int trackId) {
    char path[96];
    for (int n = 0; n < g_tpageCount; n++)
        if (TrackPagePath(trackId, n, Snowing(), path, sizeof(path)))
            LoadTPageRGB(n, path);
}

// The bits are copied rather than converted, so each bound is exactly the float the table holds;
// only InitRacingTrack calls this, so only the four racing tracks index the five-row table.
void SetWorldBounds(int trackId) {
    const uint32_t* b = s_worldBoundBits[trackId];
    memcpy(&g_worldBoundsA, &b[0], sizeof(float));
    memcpy(&g_worldBoundsB, &b[1], sizeof(float));
    memcpy(&g_worldBoundsC, &b[2], sizeof(float));
    memcpy(&g_worldBoundsD, &b[3], sizeof(float));
    memcpy(&g_worldBoundsE, &b[4], sizeof(float));
}

// Map piece and environment map into the HUD page; flake or splash strip first when asked.
void LoadHudPagePieces(int trackId, int withStrip) {
    // The page is frozen while the pieces are written, then the map-piece and environment-map
    // rectangles are uploaded before the dirty mark is cleared.
    int page = g_tpageParallax1;
    R_FreezeTexture(page);
    if (withStrip)
        LoadTextureSubRect(Snowing() ? "./GENERAL/FLAKE.RAW" : "./GENERAL/PLOP.RAW", page, 256, 28, 0, 224);
    LoadTextureSubRect(s_mapPiecePaths[trackId], page, 96, 80, 128, 0);
    LoadTextureSubRect(s_envMapPaths[trackId], page, 128, 128, 0, 0);
    R_UploadTextureSubRect(page, 128, 0, 96, 80);
    R_UploadTextureSubRect(page, 0, 0, 128, 128);
    R_ClearTextureDirty(page);
}

// The ISLAND corrections overwrite the freshly loaded map, so they only hold when written after
// the load; other tracks keep the file's tiles unchanged.
void LoadPlayfieldMap(int trackId) {
    if (!s_mapPaths[trackId])
        return;
    LoadResource64K(s_mapPaths[trackId]);
    if (trackId != TRACK_BALMIR_ISLAND)
        return;
    for (const auto& fix : s_islandMapFixes)
        g_tileMap[fix[0]] = static_cast<uint8_t>(fix[1]);
    if (Snowing())
        g_tileMap[ISLAND_SNOW_FIX_INDEX] = ISLAND_SNOW_FIX_TILE;
}

typedef void (*ParallaxLoader)();

// Steps shared by ISLAND, CITY, RUIN and FACTORY.
void InitRacingTrack(int trackId, const char* logLine, ParallaxLoader loadParallax) {
    DebugLog("%s", logLine);
    SetPageRoles(trackId);
    SetupD3DTexturesBegin();
    LoadTrackPages(trackId);
    LoadPlopSprites();
    GenerateSkyGradientTpage();
    // The panorama is loaded between the sky gradient and the playfield tiles, before
    // FinalizeD3DTextures.
    loadParallax();
    const PageFile& tiles = s_tileFiles[trackId];
    // Tile file by weather: the snow form in snow, the plain one otherwise.
    D3D_LoadPlayfieldTilesRGB(Snowing() ? tiles.snow : tiles.name);
    R_ClearAndReset();
    FinalizeD3DTextures();
    LoadHudPagePieces(trackId, 1);
    // Only names the geometry file in g_nextLoadFilename; LoadTrackData follows after the map,
    // bounds and balloon pages.
    LoadTrackGeometry();
    LoadPlayfieldMap(trackId);
    SetWorldBounds(trackId);
    RemapBalloonTpages();
    LoadTrackData();
    // Runs last, on the objects and vertices the store holds at that point.
    InitTrackObjectModes();
}

// Builds the nine candidate paths in PickParallaxPath's parameter order, time outer and weather
// inner. For prefix "./CITY/PARALLAX/_C", t 1 and w 0 give wi 1 and "./CITY/PARALLAX/_C_R_N.RAW"
// in paths[3], the night-rain slot.
void LoadParallaxFor(const char* prefix) {
    // prefix + weather part + time part + ".RAW"
    static const char* const weatherPart[3] = {"", "_R", "_S"};
    // 64 bytes per path; snprintf cuts a longer one short rather than overrun.
    char paths[9][64];
    static const char* const timePart[3] = {"", "_N", "_DD"};
    for (int t = 0; t < 3; t++)
        for (int w = 0; w < 3; w++) {
            // trio order: rain, snow, clear
            int wi = w == 0 ? 1 : w == 1 ? 2 : 0;
            snprintf(paths[t * 3 + w], sizeof(paths[0]), "%s%s%s.RAW", prefix, weatherPart[wi], timePart[t]);
        }
    const char* path = PickParallaxPath(paths[0], paths[1], paths[2], paths[3], paths[4], paths[5], paths[6],
                                        paths[7], paths[8]);
    // Sunrise and sunset share the "_DD" panorama; a data set may give sunrise its own sky
    // ("_DU", the sun on the other side), which is taken when it is there.
    char sunrise[64];
    // The "_DU" name uses the same weather part as the trio; when that file cannot be read, path
    // stays on the "_DD" pick, which PickParallaxPath returns for sunrise.
    if (g_timeOfDay == TOD_SUNRISE) {
        // Rain 1, snow 2, anything else 0, matching weatherPart.
        int wi = g_weatherType == WEATHER_RAIN ? 1 : g_weatherType == WEATHER_SNOW ? 2 : 0;
        snprintf(sunrise, sizeof(sunrise), "%s%s_DU.RAW", prefix, weatherPart[wi]);
        if (access(sunrise, R_OK) == 0)
            path = sunrise;
    }
    // path may point into the local sunrise buffer, which is still live here; g_parallaxWidth and
    // g_parallaxExtraX come from InitTrackTextures, which InitLevel runs before the track's own
    // load.
    S3D_LoadAndScaleParallax(path, g_parallaxWidth, g_parallaxExtraX);
    SetWeatherTint();
}

}   // namespace

// Returns out on success and null for a bad track, page, buffer or size, and for an empty table
// entry. ISLAND page 0 in snow gives "./ISLAND/SNOW/ISL_S_04.RAW"; page 4 in snow has no snow form
// and gives "./GENERAL/PLAYER00.RAW".
const char* TrackPagePath(int trackId, int page, int snow, char* out, int size) {
    if (!ValidTrack(trackId) || page < 0 || page >= TRACK_PAGES_MAX || !out || size <= 0)
        return nullptr;
    const PageFile& f = s_trackPages[trackId][page];
    if (!f.name)
        return nullptr;
    snprintf(out, static_cast<size_t>(size), "./%s.RAW", snow && f.snow ? f.snow : f.name);
    return out;
}

// Zero for an invalid track id.
int TrackPageCount(int trackId) {
    return ValidTrack(trackId) ? s_pageRoles[trackId].count : 0;
}

// Linear scan of the track's list; at each entry the -2 test looks one ahead, and k += 2 plus the
// loop step moves past the range end. RUIN index 988 falls in 987..990 and gives 1, while 985
// matches nothing and gives 0.
int IsAnimatedSceneryIndex(int trackId, int i) {
    if (!ValidTrack(trackId))
        return 0;
    const int* list = s_animatedLists[trackId];
    for (int k = 0; list[k] >= 0; k++) {
        if (list[k + 1] == -2) {
            if (i >= list[k] && i <= list[k + 2])
                return 1;
            k += 2;
        } else if (list[k] == i) {
            return 1;
        }
    }
    return 0;
}

// The time of day picks a trio, with dusk for any time other than day or night; the weather then
// picks within it, clear for anything but rain or snow.
const char* PickParallaxPath(const char* dayRain, const char* daySnow, const char* dayClear,
                             const char* nightRain, const char* nightSnow, const char* nightClear,
                             const char* duskRain, const char* duskSnow, const char* duskClear) {
    const char* rain = duskRain;
    const char* snow = duskSnow;
    const char* clear = duskClear;
    if (g_timeOfDay == TOD_DAY) {
        rain = dayRain;
        snow = daySnow;
        clear = dayClear;
    } else if (g_timeOfDay == TOD_NIGHT) {
        rain = nightRain;
        snow = nightSnow;
        clear = nightClear;
    }
    if (g_weatherType == WEATHER_RAIN)
        return rain;
    if (g_weatherType == WEATHER_SNOW)
        return snow;
    return clear;
}

void LoadParallaxIsland() {
    LoadParallaxFor("./ISLAND/PARALLAX/_I");
}

void LoadParallaxCity() {
    LoadParallaxFor("./CITY/PARALLAX/_C");
}

void LoadParallaxRuin() {
    LoadParallaxFor("./RUIN/PARALLAX/_R");
}

void LoadParallaxFactory() {
    LoadParallaxFor("./FACTORY/PARALLAX/_F");
}

// Each racing track runs the same InitRacingTrack steps with its own id, log line and panorama.
void InitIsland() {
    InitRacingTrack(TRACK_BALMIR_ISLAND, "InitIsland\n", LoadParallaxIsland);
}

void InitCity() {
    InitRacingTrack(TRACK_TORVEN_CITY, "InitCity\n", LoadParallaxCity);
}

void InitRuin() {
    InitRacingTrack(TRACK_VESPIN_RUIN, "InitRuin\n", LoadParallaxRuin);
}

void InitFactory() {
    InitRacingTrack(TRACK_KORBEL_FACTORY, "InitFactory\n", LoadParallaxFactory);
}

// EMERALD's own order: no plop sprites, tile file, playfield map or world bounds, no strip on the
// HUD page, and its single panorama is loaded after FinalizeD3DTextures instead of before it.
void InitEmerald() {
    DebugLog("InitEmerald\n");
    SetPageRoles(TRACK_GLIMAR_EMERALD);
    SetupD3DTexturesBegin();
    LoadTrackPages(TRACK_GLIMAR_EMERALD);
    GenerateSkyGradientTpage();
    R_ClearAndReset();
    FinalizeD3DTextures();
    S3D_LoadAndScaleParallax("./EMERALD/PARALLAX/_E.RAW", g_parallaxWidth, g_parallaxExtraX);
    SetWeatherTint();
    LoadHudPagePieces(TRACK_GLIMAR_EMERALD, 0);
    LoadTrackGeometry();
    RemapBalloonTpages();
    LoadTrackData();
    InitTrackObjectModes();
}

void LoadTrackGeometry() {
    int t = g_trackId;
    // Ids outside 0 to TRACK_GLIMAR_EMERALD leave no file named.
    g_nextLoadFilename = (t >= 0 && t <= TRACK_GLIMAR_EMERALD) ? s_trackBinPaths[t] : nullptr;
}

// The character and track Gouraud tables are tinted with the weather colour only after all loads,
// so the tint applies to the loaded values.
void LoadTrackData() {
    LoadTrack3();
    LoadTerrain();
    LoadAI();
    LoadCharacterGouraudTables();
    TintCharacterGouraudTables(g_weatherR, g_weatherG, g_weatherB);
    TintTrackGourauds(g_weatherR, g_weatherG, g_weatherB);
}

// Every index used here is checked against the loaded store: a data set with fewer objects
// simply has fewer animated pieces.
void InitTrackObjectModes() {
    // Count capped at the store size; no store, no vertices or no objects leaves everything as it
    // is.
    int total = g_totalObjects;
    if (total > MAX_TRACK_OBJECTS)
        total = MAX_TRACK_OBJECTS;
    if (!g_objectStructArray || !g_vertexArrayBase || total <= 0)
        return;
    if (g_trackId == TRACK_VESPIN_RUIN) {
        // Indices past the loaded count are skipped and an OBJKIND_OBJECT entry keeps its angle;
        // the subtraction of 512 wraps through ANGLE_MASK.
        for (int idx : s_ruinTurnedObjects) {
            if (idx >= total)
                continue;
            TrackObject* o = &g_objectStructArray[idx];
            if (o->kind != OBJKIND_OBJECT)
                o->rotation[1] = static_cast<int16_t>((o->rotation[1] - 512) & ANGLE_MASK);
        }
    }
    for (int i = 0; i < total; i++) {
        TrackObject* o = &g_objectStructArray[i];
        if (o->kind == OBJKIND_OBJECT)
            continue;
        // Animated scenery is only re-kinded; its vertices are left without the pivot added.
        if (IsAnimatedSceneryIndex(g_trackId, i)) {
            o->kind = OBJKIND_ANIMATED;
            continue;
        }
        int first = o->firstVertex, count = o->vertexCount;
        // An empty or out-of-store vertex range is skipped, and a range running past the store is
        // cut: first 10 with a count reaching beyond the end keeps VERTEX_STORE_SIZE minus 10
        // vertices.
        if (first < 0 || count <= 0 || first >= VERTEX_STORE_SIZE)
            continue;
        if (count > VERTEX_STORE_SIZE - first)
            count = VERTEX_STORE_SIZE - first;
        // The pivot is added into each vertex, so a second pass over the same vertices would move
        // them again; each track's init calls this once.
        for (int v = first; v < first + count; v++) {
            SrcVertex* sv = &g_vertexArrayBase[v];
            // A pivot from the file near the int32 limits wraps as object origins do.
            sv->posX = Wrap32(static_cast<int64_t>(sv->posX) + o->pivot[0]);
            sv->posY = Wrap32(static_cast<int64_t>(sv->posY) + o->pivot[1]);
            sv->posZ = Wrap32(static_cast<int64_t>(sv->posZ) + o->pivot[2]);
        }
    }
}

// The swap marks the characters whose page bytes mean the opposite page (all but the
// first polygon of characters 3, 6 and 9).
void RemapCharacterTpages() {
    // Range ends are exclusive: with s3 100 and s4 150, polygons 101 to 149 swap, while polygon
    // 100, the first of character 3, keeps its page.
    int count = g_modelPolygonCount;
    if (count < 1)
        return;
    if (count > MODEL_POLYGON_CAP)
        count = MODEL_POLYGON_CAP;
    int s3 = g_modelMeta[3].polyStart, s4 = g_modelMeta[4].polyStart;
    int s6 = g_modelMeta[6].polyStart, s7 = g_modelMeta[7].polyStart;
    int s9 = g_modelMeta[9].polyStart;
    for (int i = 0; i < count; i++) {
        // A non-zero type byte picks the first playfield page, zero the character page.
        int page = g_polyTypeTable[i] ? g_tpagePlayfield1 : g_tpageCharacters;
        bool swap = (i > s3 && i < s4) || (i > s6 && i < s7) || i > s9;
        if (swap)
            page = page == g_tpagePlayfield1 ? g_tpageCharacters : g_tpagePlayfield1;
        TrackPolygon p;
        // A polygon the store cannot read is left as it is.
        if (!ReadStorePolygon(i, &p))
            continue;
        p.tpage = static_cast<uint8_t>(page);
        WriteStorePolygon(i, &p);
    }
}

// Every balloon polygon takes the character page, so this must follow SetPageRoles.
void RemapBalloonTpages() {
    for (int i = 0; i < BALLOON_POLY_COUNT; i++)
        g_balloonPolyTpage[i] = static_cast<uint8_t>(g_tpageCharacters);
}

// All particles are cleared and the slot cursor set back to 0 before the per-track props; CITY and
// RUIN get none.
void InitOtherParticles() {
    for (int i = 0; i < OTHER_PARTICLE_COUNT; i++) {
        g_particleArray[i].active = 0;
        g_particleArray[i].lifetime = 0;
    }
    g_nextParticleSlot = 0;
    if (g_trackId == TRACK_BALMIR_ISLAND)
        InitWeatherProps_Island();
    else if (g_trackId == TRACK_KORBEL_FACTORY)
        InitWeatherProps_Factory();
    else if (g_trackId == TRACK_GLIMAR_EMERALD)
        InitWeatherProps_Emerald();
}

// ---- per-tick world update -------------------------------------------------------------------

namespace {

// Spinner sparkle emitters per track (ISLAND has two spinners and repeats its first).
const int s_sparkleObjects[6][3] = {{-1, -1, -1}, {601, 500, 601}, {992, 991, 707},
                                    {780, 981, 982}, {778, 979, 980}, {-1, -1, -1}};
// Descriptors ticked per track, -1 terminated.
const int s_worldDescs[6][6] = {{-1}, {0, 1, 2, -1}, {0, 3, 4, 5, 6, -1}, {0, 7, -1}, {0, 8, 9, 10, 11, -1}, {0, -1}};

// lit flips every 8 frames: frames 0 to 7 give 0, 8 to 15 give 1. The first two uv entries share
// one v value and the last two another, both chosen by lit; a sign object without polygon 71 is
// left alone.
void BlinkSign(int trackId) {
    int poly = TrackObjectPolygon(TrackSignObject(trackId), 71, "sign face");
    TrackPolygon p;
    if (poly < 0 || !ReadStorePolygon(poly, &p))
        return;
    int lit = (g_totalFrames >> 3) & 1;
    p.uv[0][1] = p.uv[1][1] = 0x200000 * lit;
    p.uv[2][1] = p.uv[3][1] = lit ? 0x3FFFFF : 0x1FFFFF;
    WriteStorePolygon(poly, &p);
}

}   // namespace

// Each tick: sign, collectibles, then per-track objects and effects, then animation ticks, offset
// apply and door-group geometry. Ids outside the five tracks do nothing.
void UpdateTrackWorld() {
    int t = g_trackId;
    if (t < TRACK_BALMIR_ISLAND || t > TRACK_GLIMAR_EMERALD)
        return;
    BlinkSign(t);
    CheckCollectiblesAllPlayers(TrackTriggerTable(t));
    if (t == TRACK_TORVEN_CITY)
        UpdateKnockDownObjects();
    if (t != TRACK_GLIMAR_EMERALD)
        SpawnEffectParticles(s_sparkleObjects[t][0], s_sparkleObjects[t][1], s_sparkleObjects[t][2]);
    if (t == TRACK_VESPIN_RUIN || t == TRACK_KORBEL_FACTORY)
        StepModelRotation();
    if (t == TRACK_TORVEN_CITY)
        UpdateSlotMachineReels();
    else if (t == TRACK_VESPIN_RUIN)
        UpdateRuinCollapse();
    else if (t == TRACK_KORBEL_FACTORY)
        UpdateFactoryWorld();
    // Descriptor 0 is ticked on every track, then the track's own until the -1.
    for (int k = 0; s_worldDescs[t][k] >= 0; k++)
        TickAnimation(s_worldDescs[t][k]);
    // FACTORY's proximity door takes its picture between the tick and the apply.
    if (t == TRACK_KORBEL_FACTORY)
        UpdateFactoryProximityDoor();
    ApplyAnimationOffsets();
    // Only groups that give a state word are animated.
    for (int g = 0; g < DOOR_GROUP_COUNT; g++)
        if (int32_t* state = DoorGroupStateWord(g))
            AnimateTrackGeometry(g, state);
}
