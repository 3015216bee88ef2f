// The load/save screen (the progress block in ten slot files) and the time ranking.
#include <cstdio>
#include <cstring>

#include "anim/animation.h"
#include "core/kelvax_globals.h"
#include "core/util.h"
#include "persist/ghost.h"
#include "persist/progress.h"
#include "render/gl/texture.h"
#include "sound/sound.h"
#include "ui/flow_screens.h"
#include "ui/frontend.h"
#include "ui/racer_models.h"
#include "ui/text_draw.h"
#include "ui/time_digits.h"

// The slots as read when the screen opened: 1 used, 0 empty, -1 damaged (shown as such and
// never loaded).
static int s_slotState[SAVE_SLOT_COUNT];
// The progress block of each slot as last read or written by this screen. LoadConfigSlot copies
// from here, so loading never re-reads the file, and the slot list draws its emerald counts from
// it.
static int32_t s_slotBlock[SAVE_SLOT_COUNT][SAVE_BLOCK_WORDS];

// Counts how many of the seven emerald words in a block hold exactly 2. For example, a block whose
// emerald words are 2, 2, 1, 0, 2, 0, 0 gives 3.
static int SlotEmeralds(const int32_t* block) {
    int n = 0;
    for (int e = 0; e < 7; e++)
        n += block[SAVE_WORD_EMERALD(e)] == 2;
    return n;
}

// Copies a cached block into g_saveBlock only for a slot that was read as used (state 1). An
// out-of-range, empty or damaged slot returns 0 and leaves g_saveBlock untouched. The copy length
// is sizeof(g_saveBlock), which each cached row of SAVE_BLOCK_WORDS words must hold.
int LoadConfigSlot(int slot) {
    if (slot < 0 || slot >= SAVE_SLOT_COUNT || s_slotState[slot] != 1)
        return 0;
    memcpy(g_saveBlock, s_slotBlock[slot], sizeof(g_saveBlock));
    return 1;
}

// Writes the live g_saveBlock to the slot file first. Only when that write succeeds are the cache
// and the slot state updated. A failed write therefore leaves the slot shown exactly as it was
// read.
int SaveConfigSlot(int slot) {
    if (slot < 0 || slot >= SAVE_SLOT_COUNT)
        return 0;
    if (!WriteSaveSlot(slot, g_saveBlock))
        return 0;
    // Refreshing the cache here keeps the slot list and any later LoadConfigSlot in step with the
    // file, without reading the file again.
    memcpy(s_slotBlock[slot], g_saveBlock, sizeof(g_saveBlock));
    s_slotState[slot] = 1;
    return 1;
}

// The column index is the `column` value used by LoadSaveScreen: 0 save, 1 load, 2 reset times.
// kColumnX holds the centre x of each label.
static const char* const kColumns[3] = {"SAVE", "LOAD", "RESET TIMES"};
static const int kColumnX[3] = {94, 250, 406};

int LoadSaveScreen() {
    ScreenEnter("\nLoadSaveScreen\n", 8);
    ScreenLoadBackground(128, 64, 255);
    ScreenLoadPage(g_uiTexPage + 1, "./BIN/OPTION/LOAD00.RAW");
    for (int s = 0; s < SAVE_SLOT_COUNT; s++) {
        // Maps the read result to a slot state: 1 means used, a negative value means damaged, and
        // anything else (0 or above 1) means empty. For example, r = -2 gives -1.
        int r = ReadSaveSlot(s, s_slotBlock[s]);
        s_slotState[s] = r == 1 ? 1 : (r < 0 ? -1 : 0);
    }
    // Restores the cursor left by the last visit. The modulo keeps a stored value inside the grid;
    // a stored column of 5, for example, becomes 2.
    int column = g_lsPackedCursor[0] % 3;
    int slot = g_lsPackedCursor[1] % SAVE_SLOT_COUNT;
    // asking is 0 with no prompt, 1 while the yes/no box is shown, and 2 once an action is
    // confirmed and must run later in this same pass. yes starts at 0, so NO is highlighted by
    // default.
    int asking = 0, yes = 0;
    // Set only when Load is pressed on an empty or damaged slot, and never cleared, so the message
    // stays until the screen is left.
    const char* note = "";
    for (;;) {
        if (ScreenBeginPass(MENU_MUSIC_TRACK))
            break;
        ScreenReadInput();
        int pressed = g_inputBitsPressed;
        if (ScreenInputAllowed()) {
            if (asking) {
                // LEFT selects YES and RIGHT selects NO. If both are pressed in the same pass,
                // LEFT wins.
                if (pressed & (MENU_LEFT | MENU_RIGHT)) {
                    yes = (pressed & MENU_LEFT) ? 1 : 0;
                    ScreenCursorMoved();
                } else if (pressed & MENU_BACK) {
                    asking = 0;
                    PlaySoundEffect(0, 0, 0);
                } else if (pressed & (MENU_CONFIRM | MENU_START)) {
                    // Confirming on NO closes the box with sound 0. Confirming on YES sets 2, and
                    // the action block below then runs in this same pass.
                    if (!yes) {
                        PlaySoundEffect(0, 0, 0);
                        asking = 0;
                    } else {
                        asking = 2;   // act below
                    }
                }
            } else if (pressed & MENU_BACK) {
                ScreenBack();
            } else if ((pressed & MENU_LEFT) && column > 0) {
                column--;
                ScreenCursorMoved();
            } else if ((pressed & MENU_RIGHT) && column < 2) {
                column++;
                ScreenCursorMoved();
            } else if ((pressed & MENU_UP) && slot > 0) {
                slot--;
                ScreenCursorMoved();
            } else if ((pressed & MENU_DOWN) && slot < SAVE_SLOT_COUNT - 1) {
                slot++;
                ScreenCursorMoved();
            } else if (pressed & (MENU_CONFIRM | MENU_START)) {
                // Saving into an empty slot skips the question. Loading an empty or damaged slot
                // only sets the note. Every other choice plays sound 26 and opens the prompt with
                // NO preselected: saving over a used or damaged slot, loading a used slot, or
                // resetting times.
                if (column == 0 && s_slotState[slot] == 0) {
                    asking = 2;
                } else if (column == 1 && s_slotState[slot] != 1) {
                    note = s_slotState[slot] < 0 ? "THIS SLOT IS DAMAGED" : "THIS SLOT IS EMPTY";
                } else {
                    PlaySoundEffect(26, 0, 0);
                    asking = 1;
                    yes = 0;
                }
                // Runs after every confirm press, including one that only sets the note.
                ScreenResetIdle();
            }
            // Reached either from YES in the prompt or directly from saving into an empty slot. In
            // both cases this happens in the same pass as the press, so the box is never drawn
            // with state 2.
            if (asking == 2) {
                asking = 0;
                if (column == 0) {
                    // A failed write is only logged; the screen still ends through ScreenChoose(1)
                    // below.
                    if (!SaveConfigSlot(slot))
                        DebugLog("load/save: slot %d could not be written\n", slot + 1);
                } else {
                    if (column == 1)
                        LoadConfigSlot(slot);
                    else
                        InitDefaultTimeTables();
                    LoadAllGhostTimes();
                }
                g_lsPackedCursor[0] = static_cast<unsigned char>(column);
                g_lsPackedCursor[1] = static_cast<unsigned char>(slot);
                ScreenChoose(1);
            }
            ScreenIdleCheck(MENU_IDLE_SECONDS);
        }
        ScreenDrawBegin();
        // Text is centred by subtracting half of 6 × size × length from 320. "LOAD / SAVE" at size
        // 4 is 11 × 24 = 264 pixels wide, so x = 188.
        DrawPixText("LOAD / SAVE", 320 - PixTextWidth("LOAD / SAVE", 4) / 2, 20, 4, 0xFFFFFFFFu);
        for (int c = 0; c < 3; c++)
            DrawPixText(kColumns[c], kColumnX[c] - PixTextWidth(kColumns[c], 2) / 2, 64, 2,
                        c == column ? 0xFFFFE040u : 0xFFA0A0A0u);
        for (int s = 0; s < SAVE_SLOT_COUNT; s++) {
            // Rows are 30 pixels apart, starting at 96; slot 3, for example, sits at y 186. The
            // highlight box below begins 6 pixels above its row.
            int y = 96 + 30 * s;
            if (s == slot)
                ScreenDrawBox(40, y - 6, 560, 28, 0.02f, 0xA0302070u);
            char line[48];
            // Line contents depend on the state: a used slot shows its emerald count, plus "ALL
            // OPEN" when word 15 of its block equals 2. A damaged slot says so, and an empty slot
            // shows "-". snprintf truncates the line to the 47 characters the buffer can hold.
            if (s_slotState[s] == 1)
                snprintf(line, sizeof(line), "SLOT %02d  EMERALDS %d  %s", s + 1, SlotEmeralds(s_slotBlock[s]),
                         s_slotBlock[s][15] == 2 ? "ALL OPEN" : "");
            else
                snprintf(line, sizeof(line), "SLOT %02d  %s", s + 1, s_slotState[s] < 0 ? "DAMAGED" : "-");
            DrawPixText(line, 56, y, 2, s == slot ? 0xFFFFFFFFu : 0xFFC0C0C0u);
        }
        if (asking) {
            ScreenDrawBox(160, 180, 320, 120, 0.015f, 0xE0101030u);
            DrawPixText("ARE YOU SURE?", 320 - PixTextWidth("ARE YOU SURE?", 3) / 2, 200, 3, 0xFFFFFFFFu);
            DrawPixText("YES", 220, 256, 3, yes ? 0xFFFFE040u : 0xFF808080u);
            DrawPixText("NO", 370, 256, 3, yes ? 0xFF808080u : 0xFFFFE040u);
        }
        // Drawn every pass; while the note is the empty string, nothing appears.
        DrawPixText(note, 56, 420, 2, 0xFFFF8080u);
        ScreenDrawEnd(1);
        ScreenEndPass();
    }
    return ScreenResult();
}

// Rows of the ranking, in the order shown, and their labels.
static const int kRankCategory[8] = {1, 0, 3, 2, 5, 4, 6, 7};
// Row r carries the label kRankLabel[r] and reads its time from category kRankCategory[r].
static const char* const kRankLabel[8] = {"BEST LAP", "RACE", "TA LAP", "TA TIME", "REVERSE LAP", "REVERSE TIME",
                                          "BALLOON", "TAG"};
// Maps a page to a track id: page 0 is track 1, and page 2 is track 4. kTrackName is indexed by
// track id, so entry 0 is never shown.
static const int kRankTrack[5] = {1, 2, 4, 3, 5};
static const char* const kTrackName[6] = {"", "ISLAND", "CITY", "RUIN", "FACTORY", "EMERALD"};

// Where the shown character stands, right of the times.
#define RANK_RACER_X 548
#define RANK_RACER_FEET_Y 330

// A character can be shown only when its index is in range and its state word in the progress
// block equals 2.
static int Selectable(int c) {
    return c >= 0 && c < CHAR_COUNT && g_saveBlock[SAVE_WORD_CHAR_STATE(c)] == 2;
}

int TimeRankingScreen() {
    ScreenEnter("\nTimeRankingScreen\n", 8);
    ScreenLoadBackground(128, 64, 32);
    ScreenLoadPage(g_uiTexPage + 1, "./BIN/OPTION/RANK00.RAW");
    // Five pages when word 5 of the block is nonzero, otherwise four. With four, the last entry of
    // kRankTrack (track 5) cannot be reached.
    int pages = g_saveBlock[5] ? 5 : 4;
    // The page from the last visit is kept only if it still fits. A saved page 4 with only four
    // pages available falls back to 0.
    int page = g_rankPagePersist >= 0 && g_rankPagePersist < pages ? g_rankPagePersist : 0;
    int c = Selectable(g_rankCursorPersist) ? g_rankCursorPersist : 0;
    SetPlayerCharacter(0, c, ANIM_IDLE);
    for (;;) {
        if (ScreenBeginPass(MENU_MUSIC_TRACK))
            break;
        ScreenReadInput();
        int pressed = g_inputBitsPressed;
        if (ScreenInputAllowed()) {
            if (pressed & MENU_BACK) {
                ScreenBack();
            } else if (pressed & (MENU_LEFT | MENU_RIGHT)) {
                int step = (pressed & MENU_LEFT) ? -1 : 1;
                // Walks from the neighbour in the pressed direction to the first selectable
                // character, without wrapping. For example, with c = 2, LEFT, and only character 0
                // selectable, c becomes 0. If nothing qualifies, c stays unchanged and no cursor
                // sound plays.
                for (int n = c + step; n >= 0 && n < CHAR_COUNT; n += step)
                    if (Selectable(n)) {
                        c = n;
                        SetPlayerCharacter(0, c, ANIM_IDLE);
                        ScreenCursorMoved();
                        break;
                    }
            } else if ((pressed & MENU_DOWN) && page > 0) {
                page--;
                ScreenCursorMoved();
            } else if ((pressed & MENU_UP) && page < pages - 1) {
                page++;
                ScreenCursorMoved();
            }
            ScreenIdleCheck(180);
        }
        // Stepped every pass, even when drawing is skipped below, so the idle animation keeps
        // advancing.
        StepRacerModel(0);
        if (!ScreenDrawBegin()) {
            ScreenEndPass();
            continue;
        }
        DrawRacerModel(0, RANK_RACER_X, RANK_RACER_FEET_Y, 300, RACER_FACING - 320);
        int t = kRankTrack[page];
        char title[32];
        // For example, page 2 with c = 2 gives "FACTORY  CHARACTER 3".
        snprintf(title, sizeof(title), "%s  CHARACTER %d", kTrackName[t], c + 1);
        DrawPixText("TIME RANKING", 320 - PixTextWidth("TIME RANKING", 4) / 2, 12, 4, 0xFFFFFFFFu);
        DrawPixText(title, 320 - PixTextWidth(title, 2) / 2, 52, 2, 0xFFFFE040u);
        static const int kRowY[8] = {12, 32, 58, 78, 103, 123, 158, 202};
        for (int r = 0; r < 8; r++) {
            // Doubles the row offsets and moves them down by 64: row 0 lands at y 88 and row 7 at
            // y 468.
            int y = 2 * kRowY[r] + 64;
            DrawPixText(kRankLabel[r], 60, y, 2, 0xFFFFFFFFu);
            RenderTimeDigits(308, y - 2, g_saveBlock[SAVE_WORD_ROW_TIME(c, kRankCategory[r], t)], TIME_STYLE_PLAIN);
        }
        ScreenDrawEnd(1);
        ScreenEndPass();
    }
    g_rankPagePersist = page;
    g_rankCursorPersist = c;
    return ScreenResult();
}
