// The pause menu of local races: continue, restart, quit.
#include "ui/pause_menu.h"

#include <cstdio>

#include "input/input_words.h"
#include "core/kelvax_globals.h"
#include "render/render_scene.h"
#include "sound/music_sdl.h"
#include "sound/replay_voice.h"
#include "sound/sound.h"
#include "persist/save.h"
#include "render/sky_render.h"
#include "render/hud_full.h"
#include "ui/text_draw.h"
#include "render/gl/texture.h"

// Selection 0 continue, 1 restart, 2 quit; active is set while up or down is held, so a held
// direction moves only one step; the counter counts open frames.
static int s_pauseMenuSelection = 0;
static int s_pauseMenuActive = 0;
static int s_pauseMenuAnimCounter = 0;

int RunPauseMenu() {
    if (g_exitRaceFlag)
        return 0;
    int bits = g_inputBits;
    // The special race and the rival race have no restart.
    int noRestart = g_raceType > RACE_TIMEATTACK;
    // Start confirms only while g_pauseLatch is 0, and only releasing start clears it.
    if (!(bits & 0x08))
        g_pauseLatch = 0;
    // Up counts only without down; with both held, down wins.
    if ((bits & 0x10) && !(bits & 0x20)) {
        if (!s_pauseMenuActive && s_pauseMenuSelection > 0) {
            PlaySoundEffect(1, 0, 0);
            s_pauseMenuSelection--;
            // Without restart, moving up from quit skips entry 1 and lands on continue.
            if (noRestart && s_pauseMenuSelection == 1)
                s_pauseMenuSelection = 0;
        }
        s_pauseMenuActive = 1;
    } else if (bits & 0x20) {
        // At most entry 2; without restart, moving down from continue lands on quit.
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

void DrawPauseOverlay() {
    int tp = g_tpageObjects;
    if (g_demoMode != DEMO_NONE) {
        // The demo sign blinks: with a multiplier of 4 it shows on frames where g_totalFrames % 4
        // is 0 or 1.
        int m = g_raceSpeedMult > 0 ? g_raceSpeedMult : 1;
        if (g_totalFrames % m < m / 2)
            DrawTexturedQuad(226, 214, 5.0f, 188, 52, tp, 162, 24, 94, 26, 0xFFFFFFFFu);
        return;
    }
    if (!g_isPaused)
        return;
    DrawTexturedQuad(224, 192, 5.0f, 192, 128, tp, 160, 104, 96, 64, 0xFFFFFFFFu);
    DrawTexturedQuad(266, 180, 4.0f, 108, 26, tp, 120, 194, 54, 13, 0xFFFFFFFFu);
    // Entry i takes texel column 50 + 66 * i; the selected one is read from texel row 61, the
    // others from row 50.
    for (int i = 0; i < 3; i++)
        DrawTexturedQuad(254, 220 + 24 * i, 4.0f, 132, 22, tp, 50 + 66 * i, s_pauseMenuSelection == i ? 61 : 50, 66,
                         11, 0xFFFFFFFFu);
    // The way out spelled out under the panel, whatever the data set's pictures say.
    static const char* const kEntries[3] = {"CONTINUE", "RESTART", "QUIT TO MENU"};
    int noRestart = g_raceType > RACE_TIMEATTACK;
    char line[64];
    int n = 0;
    for (int i = 0; i < 3; i++) {
        if (i == 1 && noRestart)
            continue;
        // The selected entry is wrapped in dashes: selection 1 gives "CONTINUE  -RESTART- QUIT TO
        // MENU ".
        n += snprintf(line + n, sizeof(line) - n, i == s_pauseMenuSelection ? "%s-%s-" : "%s%s ", n ? " " : "",
                      kEntries[i]);
        // snprintf returns the length it wanted, so a cut line stops here before line + n passes
        // the buffer.
        if (n >= static_cast<int>(sizeof(line)))
            break;
    }
    DrawPixText(line, 320 - PixTextWidth(line, 2) / 2, 332, 2, 0xFFFFFFFFu);
    const char* hint = "UP/DOWN TO CHOOSE - START TO CONFIRM";
    DrawPixText(hint, 320 - PixTextWidth(hint, 2) / 2, 356, 2, 0xFFFFE040u);
}
