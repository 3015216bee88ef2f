// The pause menu of local races: continue, restart, quit.
#include "ui/pause_menu.h"

#include "input/input_words.h"
#include "core/kelvax_globals.h"
#include "render/render_scene.h"
#include "sound/music_sdl.h"
#include "sound/replay_voice.h"
#include "sound/sound.h"
#include "persist/save.h"
#include "render/sky_render.h"

static int s_pauseMenuSelection = 0;
static int s_pauseMenuActive = 0;
static int s_pauseMenuAnimCounter = 0;

int RunPauseMenu() {
    if (g_exitRaceFlag)
        return 0;
    int bits = g_inputBits;
    // The special race and the rival race have no restart.
    int noRestart = g_raceType > RACE_TIMEATTACK;
    if (!(bits & 0x08))
        g_pauseLatch = 0;
    if ((bits & 0x10) && !(bits & 0x20)) {
        if (!s_pauseMenuActive && s_pauseMenuSelection > 0) {
            PlaySoundEffect(1, 0, 0);
            s_pauseMenuSelection--;
            if (noRestart && s_pauseMenuSelection == 1)
                s_pauseMenuSelection = 0;
        }
        s_pauseMenuActive = 1;
    } else if (bits & 0x20) {
        if (!s_pauseMenuActive && s_pauseMenuSelection <= 1) {
            PlaySoundEffect(1, 0, 0);
            s_pauseMenuSelection++;
            if (noRestart && s_pauseMenuSelection == 1)
                s_pauseMenuSelection = 2;
        }
        s_pauseMenuActive = 1;
    } else {
        s_pauseMenuActive = 0;
    }
    if ((bits & 0x08) && !g_pauseLatch) {
        PlaySoundEffect(2, 0, 0);
        return s_pauseMenuSelection + 1;
    }
    s_pauseMenuAnimCounter++;
    return 0;
}

void ResetPauseMenuState() {
    s_pauseMenuSelection = 0;
    s_pauseMenuActive = 0;
    s_pauseMenuAnimCounter = 0;
}

int GetPauseMenuSelection() {
    return s_pauseMenuSelection;
}

int GetPauseMenuAnimCounter() {
    return s_pauseMenuAnimCounter;
}
