// The main menu and the time-attack and multiplayer mode menus: a row of items with a
// sliding cursor.
#include "ui/screens.h"

#include "core/kelvax_globals.h"
#include "render/gl/texture.h"
#include "render/menu_model.h"
#include "ui/frontend.h"
#include "ui/text_draw.h"

// The remembered item of each menu: RunItemMenu opens on it (0 when it is out of range) and writes
// it back only on a confirmed choice, so backing out keeps the earlier choice.
int g_lastMenuSelection = 0;
int g_lastTimeAttackSelection = 0;
int g_lastMultiSelection = 0;

// Cursor values of the items, drawn through ItemX: item 2 (132) sits at screen x 2 * 132 + 8 =
// 272.
const int g_mainMenuPositions[5] = {12, 72, 132, 192, 252};
// Model index handed to RenderMenuModel for the selected main-menu item; items 2 and 3 share one.
const int g_menuModelIndices[5] = {10, 5, 21, 21, 23};
const int g_timeAttackMenuPositions[4] = {20, 92, 164, 236};
// The multiplayer menu uses this one table both as its cursor targets and as its model indices.
const int g_multiModeModelIndices[2] = {22, 8};

// One row-of-items menu: count bounds the entries used in targets, labels, buttons and rows;
// models may be null (no turning model); last points at the remembered item; nextScreen goes to
// g_nextScreenId on a choice.
struct ItemMenu {
    const char* name;
    int tint[3];
    const char* art;
    const char* title;
    int count;
    const int* targets;
    const int* models;
    int* last;
    int nextScreen;
    const char* labels[5];
    int buttons[5];   // button of the art page showing the item (-1: text only)
    int rows[5];      // 0 top row, 1 the row below
};

// NETWORK and OPTIONS sit on the lower row (y 270), the rest on the top row (y 200).
static const ItemMenu kMainMenu = {
    "ModeSelectScreen", {0, 255, 0}, "./BIN/OPTION/SMODE00.RAW", "MAIN MENU", 5,
    g_mainMenuPositions, g_menuModelIndices, &g_lastMenuSelection, 3,
    {"GRAND PRIX", "TIME ATTACK", "MULTIPLAYER", "NETWORK", "OPTIONS"},
    {0, 1, 2, 4, 3}, {0, 0, 0, 1, 1},
};
// No models here, so DrawItemMenu draws no turning model for this menu.
static const ItemMenu kTimeAttackMenu = {
    "TimeAttackModeSelectScreen", {255, 0, 0}, "./BIN/OPTION/STAMOD00.RAW", "TIME ATTACK", 4,
    g_timeAttackMenuPositions, nullptr, &g_lastTimeAttackSelection, 6,
    {"NORMAL", "REVERSE", "BALLOON", "TAG", nullptr},
    {0, 1, 3, 2, -1}, {0, 0, 0, 0, 0},
};
static const ItemMenu kMultiModeMenu = {
    "MultiPlayerModeSelectScreen", {0, 0, 255}, "./BIN/OPTION/SMPMOD00.RAW", "MULTIPLAYER", 2,
    g_multiModeModelIndices, g_multiModeModelIndices, &g_lastMultiSelection, 7,
    {"RACE", "BALLOON HUNT", nullptr, nullptr, nullptr},
    {0, 1, -1, -1, -1}, {0, 0, 0, 0, 0},
};

// Screen x of an item (the cursor value drawn at twice its size).
static int ItemX(int target) {
    return 2 * target + 8;
}

// Turn of the selected item's model: 32/4096 of a turn per frame.
static int s_modelAngle = 0;

// A button index b picks a 128 x 24 texel cell of the art page, two cells per texel row: b = 3
// gives u 128, v 24. The selected item is drawn white, the others greyed.
static void DrawItemMenu(const ItemMenu& m, int sel, int cursor) {
    int art = g_uiTexPage + 1;
    DrawGlyphTextCentered(320, 40, m.title);
    if (m.models)
        RenderMenuModel(m.models[sel], 320, 135, 320, s_modelAngle, 160);
    for (int i = 0; i < m.count; i++) {
        int x = ItemX(m.targets[i]);
        int y = 200 + 70 * m.rows[i];
        uint32_t tint = i == sel ? 0xFFFFFFFFu : 0xFF9090A0u;
        int b = m.buttons[i];
        if (b >= 0)
            ScreenDrawPicture(art, x, y, 108, 22, (b % 2) * 128, (b / 2) * 24, 127, 22, 3.0f, tint);
        else
            DrawPixText(m.labels[i], x, y + 4, 2, tint);
    }
    // The arrow cursor slides under the items.
    int cy = 200 + 70 * m.rows[sel] + 28;
    // The arrow follows the sliding cursor, not the item's target; its centre 2 * cursor + 62
    // equals item x + 54, the middle of a 108-wide item once the cursor has arrived.
    ScreenDrawPicture(art, 2 * cursor + 8 + 42, cy, 24, 24, 176, 100, 24, 24, 3.0f, 0xFFFFFFFFu);
    DrawPixText(m.labels[sel], 320 - PixTextWidth(m.labels[sel], 3) / 2, 400, 3, 0xFFFFE040u);
}

static int RunItemMenu(const ItemMenu& m) {
    ScreenEnter(m.name, 8);
    ScreenLoadBackground(m.tint[0], m.tint[1], m.tint[2]);
    ScreenLoadPage(g_uiTexPage + 1, m.art);
    // One stored value is checked against this menu's count before use as an index.
    int sel = *m.last;
    if (sel < 0 || sel >= m.count)
        sel = 0;
    // The cursor starts on its item, so nothing slides when the screen opens.
    int cursor = m.targets[sel];
    for (;;) {
        if (ScreenBeginPass(MENU_MUSIC_TRACK))
            return ScreenResult();
        ScreenReadInput();
        int target = m.targets[sel];
        // At most 4 cursor units (8 pixels) a frame: from item 0 (12) to item 1 (72) takes 15
        // frames.
        cursor = ScreenSlideTowards(cursor, target, 4);
        if (ScreenInputAllowed()) {
            int p = g_inputBitsPressed;
            // Back is tested first and only one action is taken per frame; confirm counts only
            // once the cursor has reached the item.
            if (p & MENU_BACK) {
                ScreenBack();
            } else if ((p & (MENU_CONFIRM | MENU_START)) && cursor == target) {
                *m.last = sel;
                g_nextScreenId = m.nextScreen;
                // Results run from 1 to count, so none equals SCREEN_RESULT_BACK (0).
                ScreenChoose(sel + 1);
            } else if ((p & MENU_LEFT) && sel > 0) {
                sel--;
                ScreenCursorMoved();
            } else if ((p & MENU_RIGHT) && sel < m.count - 1) {
                sel++;
                ScreenCursorMoved();
            }
            // The idle clock is checked only while no fade runs.
            ScreenIdleCheck(MENU_IDLE_SECONDS);
        }
        // 32 units a frame, wrapped at 4096: one full turn every 128 frames.
        s_modelAngle = (s_modelAngle + 32) & 0xFFF;
        if (ScreenDrawBegin()) {
            DrawItemMenu(m, sel, cursor);
            ScreenDrawEnd(1);
        }
        ScreenEndPass();
    }
}

int MainMenuScreen() {
    return RunItemMenu(kMainMenu);
}

int TimeAttackModeSelect() {
    g_trackId = 0;
    return RunItemMenu(kTimeAttackMenu);
}

int MultiPlayerModeSelect() {
    return RunItemMenu(kMultiModeMenu);
}
