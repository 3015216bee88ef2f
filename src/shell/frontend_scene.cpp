// The scenes and texture pages behind the front end: the title scene and the menu scene.
#include "shell/frontend_scene.h"

#include "anim/model_load.h"
#include "core/kelvax_globals.h"
#include "core/util.h"
#include "render/fade_overlay.h"
#include "render/gl/texture.h"
#include "render/render_scene.h"
#include "shell/main_flow.h"
#include "sound/music_sdl.h"
#include "track/track_load.h"

// -1 means no menu state yet. InitOptionStuff resets it to -1 on every entry.
int g_menuState = -1;

// Loads a scene file with the track loader and puts every object at its rest pose.
static void LoadScene(const char* path) {
    // The track loader takes its file from g_nextLoadFilename. The name is cleared after loading
    // so a later load does not pick this scene up again.
    g_nextLoadFilename = path;
    LoadTrack3();
    g_nextLoadFilename = nullptr;
    // Bounded by both the loaded count and the array size, so a count beyond the store cannot
    // overrun it.
    for (int i = 0; i < g_objectCount && i < MAX_TRACK_OBJECTS; i++) {
        TrackObject* o = &g_objectStructArray[i];
        for (int k = 0; k < 3; k++) {
            o->position[k] = 0;
            o->rotation[k] = 0;
        }
    }
}

void InitTitleScreen() {
    DebugLog("InitTitleStuff\n");
    g_mirrorMode = 0;
    g_trackId = 0;
    LoadScene(TITLE_SCENE_PATH);
    TintTrackGourauds(128, 128, 128);
    LoadTPageRGB(0, "./BIN/TITLES/TITLES00.RAW");
    LoadTPageRGB(1, "./GENERAL/ICON01.RAW");
    LoadTPageRGB(2, "./GENERAL/PLAYER00.RAW");
    LoadTPageRGB(3, "./GENERAL/PLAYER01.RAW");
    g_tpageCharacters = 2;
    g_tpageParallax2 = 10;
    // The brightness change is applied only when the environment map actually loaded.
    if (LoadTPageRGB(g_tpageParallax2, "./BIN/EMAP/KELVAX.RAW"))
        HackTPageBrightness(g_tpageParallax2, 0, 0, 128, 128);
    // The title picture pages start at 4.
    g_uiTexPage = 4;
    SetTitleTextureFile("./BIN/TITLES/TITLES.RAW");
    LoadTitleTextureD3D();
    // Starts fully black and fades in at speed 8.
    g_fadeState = FADE_IN;
    g_fadeLevel = FADE_LEVEL_BLACK;
    g_fadeSpeed = 8;
}

void InitOptionStuff() {
    static const char* const kPages[17] = {
        "./RUIN/RUIN00.RAW",       "./RUIN/RUIN03.RAW",       "./RUIN/RUIN01.RAW",
        "./FACTORY/FACT00.RAW",    "./FACTORY/FACT01.RAW",    "./FACTORY/FACT02.RAW",
        "./ISLAND/ISLAND01.RAW",   "./ISLAND/ISLAND04.RAW",   "./ISLAND/ISLAND03.RAW",
        "./ISLAND/ISLAND02.RAW",   "./CITY/CITY02.RAW",       "./CITY/CITY00.RAW",
        "./EMERALD/CAS00.RAW",     "./BIN/OPTION/OPTION00.RAW", "./GENERAL/PLAYER00.RAW",
        "./GENERAL/PLAYER01.RAW",  "./GENERAL/ICON01.RAW",
    };
    DebugLog("InitOptionStuff\n");
    StopCD();
    g_trackId = 0;
    LoadScene(MENU_SCENE_PATH);
    // Page p gets kPages[p]. The assignments below then give roles by index: 14 is the character
    // page, 15 the playfield, and 16 the second parallax page.
    for (int p = 0; p < 17; p++)
        LoadTPageRGB(p, kPages[p]);
    g_tpageCharacters = 14;
    g_tpagePlayfield1 = 15;
    g_tpageParallax2 = 16;
    // The UI page is 17, one past the 17 pages loaded here (0-16).
    g_uiTexPage = 17;
    g_tpageCount = 17;
    g_menuState = -1;
    g_colorTintEnable = 0;
    LoadCharacterGouraudTables();
    TintCharacterGouraudTables(128, 128, 128);
    TintTrackGourauds(96, 96, 96);
}
