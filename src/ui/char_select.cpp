// Character selection: one cursor per human over the row of characters, the super-form
// slider under the first, and the computer racers filled from what is left.
#include "ui/screens.h"

#include "anim/animation.h"
#include "core/kelvax_globals.h"
#include "core/player_struct.h"
#include "persist/progress.h"
#include "render/gl/texture.h"
#include "sound/sound.h"
#include "ui/frontend.h"
#include "ui/racer_models.h"
#include "ui/text_draw.h"

// Cursor x per slot in half-scale units. A slot's portrait and cursor box are drawn at 2 * value +
// 12, so slot 1 at 44 lands at x 100.
const int g_charPositionTable[10] = {10, 44, 78, 112, 146, 180, 214, 248, 282, 15};
// Entries 0-9 are character ids in the order FillComputerRacers hands them out. Entries 10-19 are
// podium offsets, which PodiumX reads from 10, 11, 13 or 16 by human count.
const int g_charSelDataBlock[20] = {
    9, 7, 5, 6, 8, 0, 2, 1, 4, 3,       // fill order of the computer racers
    0, -220, 220, -370, 0, 370, -450, -150, 150, 450,   // podium x for 1, 2, 3, 4 humans
};
static const int s_charAngleTable[10] = {0, 0, 0, 0, -55, -15, -8, -15, 0, -10};
static const char* const s_charNames[10] = {"PEXO",    "WENDO",   "BRAKKA", "OSKA",   "DORVO",
                                            "M.PEXO",  "W.DOLL",  "M.BRAKKA", "D.ROBO", "S.PEXO"};

#define CHAR_SLOTS 9
#define SLIDER_TOP 40
// Where the podium racers stand: their feet on this screen row, this far from the camera.
#define PODIUM_FEET_Y 190
#define PODIUM_DEPTH 300

// Per human: the portrait slot chosen, the sliding cursor x, the confirm flag, the character id
// (the super form on slot 0 with the slider down) and the last menu byte for edge detection.
static int s_slot[4], s_cursor[4], s_confirmed[4], s_char[4], s_prevBits[4];
// One slider is shared by every human: s_slider moves toward s_sliderTarget, which is 0 or
// SLIDER_TOP, and only slot 0 reads it.
static int s_slider, s_sliderTarget;

// Ids outside the character range read as 0. The drawing shows 0 as a hidden '?', 1 as a dimmed
// locked portrait and 2 as selectable.
static int CharState(int c) {
    return c >= 0 && c < CHAR_COUNT ? g_saveBlock[SAVE_WORD_CHAR_STATE(c)] : 0;
}
static int Selectable(int c) {
    return CharState(c) == 2;
}

// The menu byte of human h: the whole keyboard and every pad for a single human, else the
// device the multiplayer screen gave the human.
static int HumanBits(int h, int humans) {
    if (humans <= 1)
        return h == 0 ? g_inputBits : 0;
    const uint16_t* src[4] = {g_p1JoystickPtr, g_p2JoystickPtr, g_p3JoystickPtr, g_p4JoystickPtr};
    int bits = src[h] ? (*src[h] >> 8) & 0xFF : 0;
    if (h == 0 && InputKeyDown(KEY_CODE_ESCAPE))
        bits |= MENU_BACK;
    return bits;
}

// humans must be 1-4. With 3 humans, h 2 reads entry 13 + 2 = 15, which is 370.
static int PodiumX(int h, int humans) {
    static const int first[4] = {10, 11, 13, 16};
    return g_charSelDataBlock[first[humans - 1] + h];
}

// Only human 0's character decides the fill. For a base character 0-4 the others fill racers 1
// onward in id order, so choosing 2 gives 0, 1, 3, 4. Otherwise the fill order is walked, skipping
// human 0's character, unselectable characters above 4, and character 0 when human 0 has the super
// form or, in tag mode, once the super form has been given.
static void FillComputerRacers() {
    int h1 = s_char[0];
    int racer = 1;
    if (h1 >= 0 && h1 <= 4) {
        for (int c = 0; c <= 4 && racer < PLAYER_RACE_SLOTS; c++)
            if (c != h1)
                g_playerBase[racer++].charId = static_cast<int16_t>(c);
    } else {
        int nineGiven = 0;
        for (int k = 0; k < 10 && racer < PLAYER_RACE_SLOTS; k++) {
            int c = g_charSelDataBlock[k];
            if (c == h1 || (c > 4 && !Selectable(c)))
                continue;
            if (c == 0 && (h1 == CHAR_SUPER_PEXO || (g_raceSubMode == SUBMODE_TAG && nineGiven)))
                continue;
            nineGiven |= c == CHAR_SUPER_PEXO;
            g_playerBase[racer++].charId = static_cast<int16_t>(c);
        }
    }
    for (int i = 1; i < PLAYER_RACE_SLOTS; i++)
        g_playerBase[i].displayCharId = g_playerBase[i].charId;
}

// Human h's racer stands on its podium, and cheers once confirmed.
static void PoseHuman(int h) {
    SetPlayerCharacter(h, s_char[h], s_confirmed[h] ? ANIM_WIN : ANIM_STAND);
}

static void StepHuman(int h, int humans) {
    int bits = HumanBits(h, humans);
    // Only bits that were off on the last call count as presses.
    int pressed = bits & ~s_prevBits[h];
    s_prevBits[h] = bits;
    if (pressed & MENU_BACK) {
        ScreenBack();
        return;
    }
    // While this human's cursor is still sliding, moves, slider changes and confirms are ignored;
    // back, handled above, is not.
    if (s_cursor[h] != g_charPositionTable[s_slot[h]])
        return;
    int moved = 0;
    // Left and right jump to the nearest selectable slot in that direction, skipping hidden and
    // locked ones; at the row's end nothing moves.
    if (pressed & MENU_LEFT) {
        for (int j = s_slot[h] - 1; j >= 0; j--)
            if (Selectable(j)) {
                s_slot[h] = j;
                moved = 1;
                break;
            }
    } else if (pressed & MENU_RIGHT) {
        for (int j = s_slot[h] + 1; j < CHAR_SLOTS; j++)
            if (Selectable(j)) {
                s_slot[h] = j;
                moved = 1;
                break;
            }
    }
    if (moved) {
        // Landing on slot 0 gives the super form once the slider is at least halfway, 20 of 40.
        s_char[h] = s_slot[h] == 0 && s_slider >= SLIDER_TOP / 2 ? CHAR_SUPER_PEXO : s_slot[h];
        s_confirmed[h] = 0;
        PoseHuman(h);
        ScreenCursorMoved();
        return;
    }
    int atRest = s_slider == s_sliderTarget;
    // The slider moves only while the super form is selectable and the slider is at rest, and it
    // switches this human between the two forms at once.
    if (g_saveBlock[SAVE_WORD_CHAR_STATE(CHAR_SUPER_PEXO)] == 2 && s_slot[h] == 0 && atRest) {
        if ((pressed & MENU_DOWN) && s_sliderTarget != SLIDER_TOP) {
            s_sliderTarget = SLIDER_TOP;
            s_char[h] = CHAR_SUPER_PEXO;
            s_confirmed[h] = 0;
            PoseHuman(h);
            ScreenCursorMoved();
            return;
        }
        if ((pressed & MENU_UP) && s_sliderTarget != 0) {
            s_sliderTarget = 0;
            s_char[h] = CHAR_PEXO;
            s_confirmed[h] = 0;
            PoseHuman(h);
            ScreenCursorMoved();
            return;
        }
    }
    // On slot 0 a confirm waits for the slider to rest. A character another human already
    // confirmed is refused unless left is held down.
    if ((pressed & (MENU_CONFIRM | MENU_START)) && !s_confirmed[h] && (atRest || s_slot[h] != 0)) {
        for (int k = 0; k < humans; k++)
            if (k != h && s_confirmed[k] && s_char[k] == s_char[h] && !(bits & MENU_LEFT))
                return;   // taken: a second human needs the extra button held
        s_confirmed[h] = 1;
        PoseHuman(h);
        PlaySoundEffect(2, 0, 0);
        ScreenResetIdle();
    }
}

static void DrawCharSelect(int humans) {
    int art = g_uiTexPage + 1;
    DrawGlyphTextCentered(320, 40, "SELECT CHARACTER");
    // The row of nine portraits: 34 x 34 pictures in 35-texel cells of the art page.
    for (int c = 0; c < CHAR_SLOTS; c++) {
        // Portraits are 56 pixels square, cut from 34-texel cells. For id 7 that is column 7 % 5 =
        // 2 and row 7 / 5 = 1, so u 70 and v 131.
        int x = 2 * g_charPositionTable[c] + 12, y = 300;
        int state = CharState(c);
        int id = c == 0 && s_slider >= SLIDER_TOP / 2 ? CHAR_SUPER_PEXO : c;
        if (state == 0) {
            ScreenDrawBox(x, y, 56, 56, 4.0f, 0xFF303048u);
            DrawPixText("?", x + 18, y + 12, 6, 0xFFFFFFFFu);
            continue;
        }
        ScreenDrawPicture(art, x, y, 56, 56, 35 * (id % 5), 96 + 35 * (id / 5), 34, 34, 4.0f,
                          state == 2 ? 0xFFFFFFFFu : 0xFF606060u);
        if (state == 1)
            DrawPixText("LOCKED", x + 4, y + 24, 1, 0xFFFF4040u);
    }
    for (int h = 0; h < humans; h++) {
        // Podium offsets are halved around the screen centre: 370 puts the racer at 320 + 185 =
        // 505.
        int cx = 320 + PodiumX(h, humans) * 320 / 640;
        int c = s_char[h] >= 0 && s_char[h] < 10 ? s_char[h] : 0;
        DrawRacerModel(h, cx, PODIUM_FEET_Y, PODIUM_DEPTH, RACER_FACING + s_charAngleTable[c]);
        const char* name = s_charNames[s_char[h] >= 0 && s_char[h] < 10 ? s_char[h] : 0];
        uint32_t col = s_confirmed[h] ? 0xFF40FF40u : 0xFFFFFFFFu;
        DrawPixText(name, cx - PixTextWidth(name, 3) / 2, 200, 3, col);
        // The cursor box blinks 8 frames in 16. Each human's box sits 6 pixels above the one
        // before, so shared slots stay visible.
        if (!s_confirmed[h] && (g_totalFrames & 8))
            ScreenDrawBox(2 * s_cursor[h] + 12 - 3, 300 - 3 - 6 * h, 62, 4, 3.5f, 0xFFFFE040u);
    }
    // The slider bar under slot 0 runs from y 362 to 402 as s_slider goes from 0 to 40.
    if (g_saveBlock[SAVE_WORD_CHAR_STATE(CHAR_SUPER_PEXO)] == 2)
        ScreenDrawBox(2 * g_charPositionTable[0] + 12, 362 + s_slider, 56, 6, 3.5f, 0xFFFFD000u);
}

int CharacterSelectScreen() {
    ScreenEnter("CharacterSelectScreen", 8);
    ScreenLoadBackground(0, 0, 255);
    ScreenLoadPage(g_uiTexPage + 1, "./BIN/OPTION/SCHAR00.RAW");
    int humans = g_numViewports < 1 ? 1 : (g_numViewports > 4 ? 4 : g_numViewports);
    for (int i = 0; i < PLAYER_RACE_SLOTS; i++)
        g_playerBase[i].charId = static_cast<int16_t>(i);
    if (g_superPexoSeed && g_saveBlock[SAVE_WORD_CHAR_STATE(CHAR_SUPER_PEXO)] == 0)
        g_superPexoSeed = 0;
    s_slider = s_sliderTarget = g_superPexoSeed ? SLIDER_TOP : 0;
    for (int h = 0; h < 4; h++) {
        // Slots beyond the human count start confirmed, so the all-four check below can pass.
        s_confirmed[h] = h >= humans;
        // The last slot is restored only when this and the previous visit both had one human and
        // the slot is still selectable. Otherwise human h starts at slot h, or at the first
        // selectable slot.
        int keep = humans == 1 && g_prevNumViewports == 1 && g_charSelectIndex[h] >= 0 &&
                   g_charSelectIndex[h] < CHAR_SLOTS && Selectable(g_charSelectIndex[h]);
        s_slot[h] = keep ? g_charSelectIndex[h] : (h < CHAR_SLOTS ? h : 0);
        if (!Selectable(s_slot[h]))
            for (int j = 0; j < CHAR_SLOTS; j++)
                if (Selectable(j)) {
                    s_slot[h] = j;
                    break;
                }
        s_char[h] = s_slot[h] == 0 && s_slider ? CHAR_SUPER_PEXO : s_slot[h];
        s_cursor[h] = g_charPositionTable[s_slot[h]];
        s_prevBits[h] = 0xFF;
        if (h < humans)
            PoseHuman(h);
    }
    for (;;) {
        if (ScreenBeginPass(MENU_MUSIC_TRACK))
            return ScreenResult();
        ScreenReadInput();
        for (int h = 0; h < humans; h++)
            s_cursor[h] = ScreenSlideTowards(s_cursor[h], g_charPositionTable[s_slot[h]], 4);
        s_slider = ScreenSlideTowards(s_slider, s_sliderTarget, 2);
        for (int h = 0; h < humans; h++)
            StepRacerModel(h);
        if (ScreenInputAllowed()) {
            // The input check is repeated per human, so once one human's step leaves the screen
            // the rest are skipped.
            for (int h = 0; h < humans && ScreenInputAllowed(); h++)
                StepHuman(h, humans);
            if (ScreenInputAllowed() && s_confirmed[0] && s_confirmed[1] && s_confirmed[2] && s_confirmed[3]) {
                if (g_raceType != RACE_MULTIPLAYER)
                    FillComputerRacers();
                for (int h = 0; h < humans; h++) {
                    g_playerBase[h].charId = static_cast<int16_t>(s_char[h]);
                    g_playerBase[h].displayCharId = static_cast<int16_t>(s_char[h]);
                    g_charSelectIndex[h] = s_slot[h];
                    g_charSelection[h] = s_char[h];
                }
                g_prevNumViewports = humans;
                // The slider position is kept for the next visit, where a nonzero value starts it
                // at SLIDER_TOP.
                g_superPexoSeed = s_slider;
                ScreenLeave(1);
            }
            ScreenIdleCheck(MENU_IDLE_SECONDS);
        }
        if (ScreenDrawBegin()) {
            DrawCharSelect(humans);
            ScreenDrawEnd(1);
        }
        ScreenEndPass();
    }
}
