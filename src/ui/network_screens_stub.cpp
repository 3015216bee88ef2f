// Stands in for the network lobby screens until network play is built: a screen says so and any key goes back to the menu.
#include "ui/flow_screens.h"

#include "render/gl/texture.h"
#include "ui/frontend.h"
#include "ui/text_draw.h"

// The lines of the screen, for the tests that look for them.
const char* const g_networkLaterLines[2] = {"NETWORK PLAY", "COMES IN A LATER VERSION"};

int NetworkScreen() {
    ScreenEnter("NetworkScreen", 8);
    ScreenLoadBackground(0, 160, 200);
    ScreenLoadPage(g_uiTexPage + 1, "./BIN/OPTION/NET00.RAW");
    for (;;) {
        if (ScreenBeginPass(MENU_MUSIC_TRACK))
            return ScreenResult();
        ScreenReadInput();
        if (ScreenInputAllowed()) {
            if (g_inputBitsPressed)
                ScreenBack();
            else
                ScreenIdleCheck(MENU_IDLE_SECONDS);
        }
        if (ScreenDrawBegin()) {
            DrawGlyphTextCentered(320, 160, g_networkLaterLines[0]);
            DrawGlyphTextCentered(320, 220, g_networkLaterLines[1]);
            const char* hint = "PRESS ANY BUTTON TO GO BACK";
            DrawPixText(hint, 320 - PixTextWidth(hint, 2) / 2, 320, 2, 0xFFFFFFFFu);
            ScreenDrawEnd(1);
        }
        ScreenEndPass();
    }
}

int NetworkScreenReentry() {
    // Lobby again after a network race: none yet, so straight back to the menu.
    return SCREEN_RESULT_BACK;
}
