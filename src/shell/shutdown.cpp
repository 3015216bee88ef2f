// The orderly exit taken when the player chooses "quit".
#include "shell/shutdown.h"

#include <cstdlib>

#include "input/input.h"
#include "core/kelvax_globals.h"
#include "persist/save.h"
#include "sound/music_sdl.h"
#include "sound/sfx_sdl.h"
#include "core/util.h"

void Shutdown() {
    if (g_shutdownStarted)
        return;
    g_shutdownStarted = 1;

    StopCD();
    DebugLog("FreeTrackArrays done\n");
    DebugLog("ShutDown...\n");
    SaveGameSettings();
    DebugLog("SaveGameSettings done\n");
    SavePadTypesImpl();
    DebugLog("SavePadTypes done\n");
    DebugLog("RestoreCDAutoRun done\n");
    CloseCDDevice();
    DebugLog("           CloseCDDevice done\n");
    // The parallax work buffers belong to the sky renderer and are freed with the process.
    DebugLog("           Parallax done\n");
    DebugLog("           Parallax2 done\n");
    DebugLog("           DrawList done\n");
    DebugLog("           FreeTextures done\n");
    CloseDirectInput();
    DebugLog("           CloseDirectInput done\n");
    CloseDirectSound();
    DebugLog("           CloseDirectSound done\n");
    DebugLog("           ClosePaletteStuff done\n");
    DebugLog("           D3DAppDestroy done\n");
    DebugLog("           done\n");
    exit(0);
}

void QuitKelvax() {
    Shutdown();
}
