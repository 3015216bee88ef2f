// The options screen: game rules, sound, display and controls pages, and key redefinition.
#include "ui/screen_options.h"

#include <cstdio>
#include <cstring>

#include "core/kelvax_globals.h"
#include "input/input.h"
#include "input/input_words.h"
#include "input/key_capture.h"
#include "persist/save.h"
#include "platform/platform.h"
#include "sound/music_sdl.h"
#include "sound/sfx_sdl.h"
#include "sound/sound.h"
#include "sound/replay_voice.h"
#include "render/fade_overlay.h"
#include "render/gl/texture.h"
#include "ui/flow_screens.h"
#include "ui/frontend.h"
#include "ui/text_draw.h"

// Pages are numbered by their index here: 0 is the main list (entries 0-7), 1 the game rules
// (8-15), 2 sound (16-22), 3 display (23-30), 4 empty, 5 the quit question (31 only) and 6
// controls (32-36).
static const int kPageFirst[OPTION_PAGES] = {0, 8, 16, 23, -1, 31, 32};
static const int kPageLast[OPTION_PAGES] = {7, 15, 22, 30, -1, 31, 36};

// An empty label makes a blank row: it is still drawn but OptionEntryUsable rejects it, so the
// cursor passes over it. On the display page this leaves DETAIL and BACK as the only stops.
static const char* const kLabels[OPTION_ENTRIES] = {
    "TIME RANKING", "LOAD / SAVE", "DISPLAY", "SOUND", "CONTROLS", "GAME", "QUIT GAME", "LEAVE OPTIONS",
    "DIFFICULTY", "GHOST", "WEATHER", "CATCH-UP", "GUIDE", "MAP", "SPLIT SCREEN", "BACK",
    "STEREO", "SOUND TEST", "MUSIC TEST", "VOICES", "EFFECTS VOLUME", "MUSIC VOLUME", "BACK",
    "", "", "", "DETAIL", "", "", "", "BACK",
    "QUIT THE GAME?",
    "SHOW KEYS", "KEYS PLAYER 1", "KEYS PLAYER 2", "GAMEPAD BUTTONS", "BACK"};

// Sound test effects, by selection.
static const int kSfxTest[43] = {0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 13, 14, 15,
                                 16, 17, 18, 19, 20, 21, 22, 24, 26, 27, 28, 29, 30, 31, 32,
                                 33, 34, 35, 36, 39, 45, 50, 51, 52, 53, 54, 55, 56};
// Index into kSfxTest, kept within 0-42 by EntryValue's range so it never leaves the 43-entry
// table.
static int s_sfxTestSel = 0;
// Music test selection 0-19; confirming plays track selection + 2.
static int s_musicTestSel = 0;
// Answer to the quit question (0 NO, 1 YES), reset to NO on each visit to the screen.
static int s_quitYes = 0;

void OptionPageEntries(int page, int* first, int* last) {
    // Any page outside 0-6 is read as page 4, whose first and last are both -1, so the caller gets
    // an empty range.
    int p = page >= 0 && page < OPTION_PAGES ? page : 4;
    *first = kPageFirst[p];
    *last = kPageLast[p];
}

const char* OptionEntryLabel(int entry) {
    return entry >= 0 && entry < OPTION_ENTRIES ? kLabels[entry] : "";
}

// With this global at 0 the sound test and effects volume entries become unusable.
static int SoundOutput() {
    return g_initFeatureB != 0;
}

int OptionEntryUsable(int entry) {
    // Out-of-range entries and blank rows are rejected first, before the device checks.
    if (entry < 0 || entry >= OPTION_ENTRIES || kLabels[entry][0] == 0)
        return 0;
    if ((entry == 17 || entry == 20) && !SoundOutput())
        return 0;
    // The gamepad entry is only selectable while at least one pad is reported.
    if (entry == 35 && platform_pad_count() <= 0)
        return 0;
    return 1;
}

// The setting an entry changes and its range.
static int* EntryValue(int entry, int* maxValue) {
    // Each value runs from 0 to the maxValue set here. Entries without a value return null and
    // leave maxValue as the caller set it.
    switch (entry) {
    case 8: *maxValue = 2; return &g_difficultyConfig;
    case 9: *maxValue = 1; return &g_ghostToggle;
    case 10: *maxValue = 3; return &g_weatherConfig;
    case 11: *maxValue = 1; return &g_catchUpToggle;
    case 12: *maxValue = 1; return &g_guideToggle;
    case 13: *maxValue = 1; return &g_minimapConfig;
    case 14: *maxValue = 1; return &g_splitScreenMode;
    case 16: *maxValue = 1; return &g_stereoEnabled;
    case 17: *maxValue = 42; return &s_sfxTestSel;
    case 18: *maxValue = 19; return &s_musicTestSel;
    case 19: *maxValue = 1; return &g_vocalsEnabled;
    case 20: *maxValue = 8; return &g_optSfxVolume;
    case 21: *maxValue = 8; return &g_optMusicVolume;
    case 26: *maxValue = 4; return &g_qualityLevel;
    case 31: *maxValue = 1; return &s_quitYes;
    default: return nullptr;
    }
}

// Entries with no setting report -1, which ValueText turns into an empty value column.
int OptionEntryValue(int entry) {
    int maxValue = 0;
    int* v = EntryValue(entry, &maxValue);
    return v ? *v : -1;
}

// Values do not wrap: a step past either end returns 0 and leaves the setting unchanged. For
// example, music volume 8 with step +1 gives 9 > 8, so nothing happens and the caller plays no
// cursor cue.
int OptionChangeValue(int entry, int step) {
    int maxValue = 0;
    int* v = EntryValue(entry, &maxValue);
    if (!v)
        return 0;
    int n = *v + step;
    if (n < 0 || n > maxValue)
        return 0;
    *v = n;
    // Volume changes take effect at once. Music volume 0 also clears g_musicEnabled and stops the
    // CD track.
    if (entry == 20) {
        SetAllSoundVolumes();
    } else if (entry == 21) {
        Music_SetVolume(n);
        g_musicEnabled = n != 0;
        if (n == 0)
            StopCD();
    }
    return 1;
}

// Returns one of the static word tables or buf. The word tables are indexed by the value directly,
// relying on OptionChangeValue's ranges.
static const char* ValueText(int entry, char* buf, size_t size) {
    static const char* const kOffOn[2] = {"OFF", "ON"};
    static const char* const kDifficulty[3] = {"EASY", "NORMAL", "HARD"};
    static const char* const kWeather[4] = {"RANDOM", "CLEAR", "RAIN", "SNOW"};
    static const char* const kSplit[2] = {"ABOVE", "BESIDE"};
    static const char* const kNoYes[2] = {"NO", "YES"};
    int v = OptionEntryValue(entry);
    if (v < 0)
        return "";
    switch (entry) {
    case 8: return kDifficulty[v];
    case 10: return kWeather[v];
    case 14: return kSplit[v];
    case 31: return kNoYes[v];
    case 9: case 11: case 12: case 13: case 16: case 19: return kOffOn[v];
    // The two test selections are zero-padded to two digits, so 7 shows as "07".
    case 17: case 18: snprintf(buf, size, "%02d", v); return buf;
    default: snprintf(buf, size, "%d", v); return buf;
    }
}

// The known keys: the typed letters, digits and signs (one character each), then the keys
// named by a word.
static const char kTypedNames[TYPED_LETTER_ROWS + 1] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789 ,.'-=/[];";
// Scan codes paired with the word shown on their wide cap. Their order is the order of the wide
// caps in WideCapPlace.
static const struct {
    int code;
    const char* name;
} kNamedKeys[] = {{0xC8, "UP"},     {0xD0, "DOWN"},    {0xCB, "LEFT"}, {0xCD, "RIGHT"}, {0x1D, "CTRL"},
                  {0x9D, "R-CTRL"}, {0x2A, "SHIFT"},   {0x36, "R-SHIFT"}, {0x38, "ALT"}, {0xB8, "R-ALT"},
                  {0x39, "SPACE"},  {0x1C, "RETURN"},  {0x0F, "TAB"},  {0x0E, "BACK"},  {0x9C, "ENTER"}};
// Count of named keys, 15 with the table as shown.
#define NAMED_KEYS static_cast<int>(sizeof(kNamedKeys) / sizeof(kNamedKeys[0]))
// The space row of the typed keys is the named SPACE key.
#define TYPED_SPACE_ROW 36
// One typed row, the space, is left out because SPACE already appears among the named keys.
#define TYPED_KEYS (TYPED_LETTER_ROWS - 1)
// Every known key needs exactly one cap, so both tables and KEYCAP_COUNT must change together.
static_assert(TYPED_KEYS + NAMED_KEYS == KEYCAP_COUNT, "one cap per known key");

// Wide caps: two rows of four under the square ones, then two rows of five under the glyph
// strip.
static void WideCapPlace(int j, int* u, int* v) {
    // For example, j = 5 gives u = 46 and v = 164 + KEYCAP_SQUARE. j = 14 gives (14 - 8) % 5 = 1
    // and (14 - 8) / 5 = 1, so u = 46 and v = 242.
    if (j < 8) {
        *u = 46 * (j % 4);
        *v = 164 + KEYCAP_SQUARE * (j / 4);
    } else {
        *u = 46 * ((j - 8) % 5);
        *v = 228 + 14 * ((j - 8) / 5);
    }
}

int GetKeycapPicture(int k, KeycapPicture* out) {
    // Static one-character strings with a terminator (zero from static storage), so a returned
    // name stays valid after the call.
    static char s_typed[TYPED_LETTER_ROWS][2];
    if (k < 0 || k >= KEYCAP_COUNT || !out)
        return 0;
    if (k < TYPED_KEYS) {
        // Cap indices past the space row skip it: k = 35 uses row 35, while k = 36 uses row 37.
        int row = k < TYPED_SPACE_ROW ? k : k + 1;
        s_typed[row][0] = kTypedNames[row];
        out->code = g_typedLetterCodes[row];
        out->name = s_typed[row];
        // Square caps fill rows of KEYCAP_SQUARES_PER_ROW, starting at KEYCAP_SQUARE_V, in key
        // order.
        out->u = KEYCAP_SQUARE * (k % KEYCAP_SQUARES_PER_ROW);
        out->v = KEYCAP_SQUARE_V + KEYCAP_SQUARE * (k / KEYCAP_SQUARES_PER_ROW);
        out->w = KEYCAP_SQUARE;
    } else {
        int j = k - TYPED_KEYS;
        out->code = kNamedKeys[j].code;
        out->name = kNamedKeys[j].name;
        WideCapPlace(j, &out->u, &out->v);
        out->w = KEYCAP_WIDE_W;
    }
    // Every cap, square or wide, is one square high.
    out->h = KEYCAP_SQUARE;
    return 1;
}

// Linear search over all caps; the first cap with the code wins. out may be null when only the
// yes/no answer is wanted.
int FindKeycapPicture(int code, KeycapPicture* out) {
    KeycapPicture cap;
    for (int k = 0; k < KEYCAP_COUNT; k++)
        if (GetKeycapPicture(k, &cap) && cap.code == code) {
            if (out)
                *out = cap;
            return 1;
        }
    return 0;
}

// A key's name: the known keys by their cap, any other by its number.
static void KeyName(int code, char* buf, size_t size) {
    KeycapPicture cap;
    if (FindKeycapPicture(code, &cap))
        snprintf(buf, size, "%s", cap.name);
    else
        snprintf(buf, size, "KEY %d", code);
}

// Whether this visit's second and controls art pages loaded (their page slots may still hold
// another screen's pictures otherwise).
static int s_digitsLoaded = 0;
// Set from the load result on each entry to the options screen.
static int s_capsLoaded = 0;

// Numbered values (the tests and volumes) in the digits of the second art page; 0 for the
// other entries, and when the page is missing, so the value is written as text instead.
static int DrawValueNumber(int entry, int y, uint32_t colour) {
    int digits = g_uiTexPage + 2;
    // Only the two tests and the two volumes use the digit picture. Every other entry, or a
    // missing page, returns 0 so the caller writes the value as text.
    if ((entry != 17 && entry != 18 && entry != 20 && entry != 21) || !s_digitsLoaded)
        return 0;
    int v = OptionEntryValue(entry);
    // Tens and units digits: 42 gives {4, 2} and 7 gives {0, 7}. Values of 100 or more would lose
    // their hundreds.
    int d[2] = {v / 10 % 10, v % 10};
    for (int i = 0; i < 2; i++)
        ScreenDrawPicture(digits, OPTION_VALUE_X + 2 * OPTION_DIGIT_W * i, y - 5, 2 * OPTION_DIGIT_W,
                          2 * OPTION_DIGIT_H, OPTION_DIGIT_W * d[i], OPTION_DIGIT_V, OPTION_DIGIT_W, OPTION_DIGIT_H,
                          0.02f, colour);
    return 1;
}

// The cap a key's name sits on, from the controls art page (drawn without it when missing).
static void DrawKeyCap(int x, int y, int lit) {
    // Without the controls art the name is drawn with no cap under it.
    if (!s_capsLoaded)
        return;
    // lit selects the second cap picture, OPTION_KEYCAP_LIT_DU texels to the right.
    ScreenDrawPicture(g_uiTexPage + 3, x, y, 2 * OPTION_KEYCAP_W, 2 * OPTION_KEYCAP_H,
                      OPTION_KEYCAP_U + (lit ? OPTION_KEYCAP_LIT_DU : 0), OPTION_KEYCAP_V, OPTION_KEYCAP_W,
                      OPTION_KEYCAP_H, 0.03f, 0xFFFFFFFFu);
}

// What an action's input bits do, for the key and button lists.
static const char* ActionName(int bits) {
    // Combined words from the gamepad table (0x600, 0x1100) get names of their own. Unknown bits
    // give an empty label.
    switch (bits) {
    case INPUT_START: return "START";
    case INPUT_LEFT: return "LEFT";
    case INPUT_RIGHT: return "RIGHT";
    case INPUT_UP: return "UP";
    case INPUT_DOWN: return "DOWN";
    case INPUT_KEY5: case 0x600: return "JUMP";
    case INPUT_KEY6: return "ACCELERATE";
    case 0x1100: return "ACCELERATE UP";
    case 0x04: return "SPECIAL";
    case INPUT_KEY7: return "LEAN LEFT";
    case INPUT_KEY8: return "LEAN RIGHT";
    case INPUT_KEY9: return "EXTRA";
    default: return "";
    }
}

const char* OptionKeyEntryLabel(int k) {
    return ActionName(InputKeyEntryBits(k));
}

// Draws both players' columns, 296 pixels apart. During a redefine, the entry being captured and
// every later one hide their old key until a new one is given.
static void DrawKeys(int player, int redefining, int assigned) {
    for (int p = 0; p < 2; p++) {
        char title[24];
        snprintf(title, sizeof(title), "PLAYER %d", p + 1);
        int x = 48 + 296 * p;
        DrawPixText(title, x, 96, 3, p == player ? 0xFFFFE040u : 0xFFFFFFFFu);
        for (int k = 0; k < 10; k++) {
            int y = 140 + 26 * k;
            DrawPixText(OptionKeyEntryLabel(k), x, y, 2, 0xFFA0C0FFu);
            // waiting marks the single entry whose key is being asked for now. pending marks it
            // and all the entries still to come.
            int waiting = redefining && p == player && k == assigned;
            int pending = redefining && p == player && k >= assigned;
            // A known key shows its own cap; any other its name on the blank cap.
            int code = g_keyMappingData[10 * p + k];
            KeycapPicture cap;
            // A known, already-settled key is drawn as its own cap picture, with no text on it.
            if (!pending && s_capsLoaded && FindKeycapPicture(code, &cap)) {
                ScreenDrawPicture(g_uiTexPage + 3, x + 132, y - 5, 2 * cap.w, 2 * cap.h, cap.u, cap.v, cap.w, cap.h,
                                  0.03f, 0xFFFFFFFFu);
                continue;
            }
            // g_totalFrames & 8 flips every 8 frames, so the waiting cap and its "?" blink.
            DrawKeyCap(x + 132, y - 5, waiting && (g_totalFrames & 8));
            if (pending) {
                if (waiting && (g_totalFrames & 8))
                    DrawPixText("?", x + 140, y, 2, 0xFFFFE040u);
                continue;
            }
            char name[32];
            KeyName(code, name, sizeof(name));
            DrawPixText(name, x + 140, y, 2, 0xFFFFFFFFu);
        }
    }
    DrawPixText(redefining ? "PRESS A KEY FOR EACH ACTION - ESC CANCELS" : "ESC TO GO BACK", 48, 420, 2,
                0xFFFFFFFFu);
}

// Gamepad button assignment: the actions (input bits) for a pad with 3, 4, 5 or 6 buttons.
const int g_remapActionBits[4][6] = {
    {0x600, 0x800, 0x100, 0, 0, 0},
    {0x600, 0x800, 0x100, 0x04, 0, 0},
    {0x600, 0x800, 0x100, 0x1100, 0x04, 0},
    {0x600, 0x800, 0x100, 0x08, 0x80, 0x40},
};

// One pad's assignment in progress: the action each button took (-1 none), the buttons'
// states last frame, the actions and how many are assigned.
struct PadAssign {
    // Index of the pad being assigned, 0-3.
    int pad;
    // Button count, capped at PLATFORM_PAD_BUTTONS.
    int buttons;
    // Actions to assign: the button count capped at 6, also used as the row index + 3 into
    // g_remapActionBits.
    int actions;
    // Number of actions assigned so far; it is also the index of the next action to ask for.
    int assigned;
    int action[PLATFORM_PAD_BUTTONS];
    unsigned char prev[PLATFORM_PAD_BUTTONS];
};
static PadAssign s_padAssign;

static int PadButtonHeld(int pad, int b) {
    // Each pad has PLATFORM_PAD_BUTTONS state bytes in g_keyPressState; bit 0x80 means held.
    return (g_keyPressState[pad * PLATFORM_PAD_BUTTONS + b] & 0x80) != 0;
}

// Starts the assignment for the first pad whose confirm is held (the first pad when the
// keyboard chose the entry); 0 when there is no pad with at least three buttons.
static int StartPadAssign() {
    int pads = platform_pad_count();
    // Only the first four pads are searched for the held confirm.
    pads = pads > 4 ? 4 : pads;
    int pad = -1;
    for (int i = 0; i < pads && pad < 0; i++)
        if (g_joySlotState[i] & (MENU_CONFIRM << 8))
            pad = i;
    if (pad < 0 && pads > 0)
        pad = 0;
    const GamepadSlot* slot = pad >= 0 ? platform_pad_slot(pad) : nullptr;
    if (!slot)
        return 0;
    // A pad with 8 buttons gets buttons = 8 (if the cap allows) and actions = 6. Any of its
    // buttons can answer, but only six can get an action.
    int buttons = slot->nButtons > PLATFORM_PAD_BUTTONS ? PLATFORM_PAD_BUTTONS : slot->nButtons;
    if (buttons < 3)
        return 0;
    PadAssign& a = s_padAssign;
    a.pad = pad;
    a.buttons = buttons;
    a.actions = buttons > 6 ? 6 : buttons;
    a.assigned = 0;
    for (int b = 0; b < PLATFORM_PAD_BUTTONS; b++) {
        a.action[b] = -1;
        a.prev[b] = b < buttons && PadButtonHeld(pad, b);   // the press that opened it is no answer
    }
    return 1;
}

// One frame of the assignment: 1 when every action has its button and the table is saved.
static int StepPadAssign() {
    PadAssign& a = s_padAssign;
    const int* row = g_remapActionBits[a.actions - 3];
    // The loop stops as soon as the last action is taken, so one frame never assigns more than the
    // remaining actions.
    for (int b = 0; b < a.buttons && a.assigned < a.actions; b++) {
        int held = PadButtonHeld(a.pad, b);
        int pressed = held && !a.prev[b];
        a.prev[b] = static_cast<unsigned char>(held);
        if (!pressed || a.action[b] >= 0)
            continue;
        a.action[b] = a.assigned++;
        PlaySoundEffect(2, 0, 0);
        ScreenResetIdle();
    }
    if (a.assigned < a.actions)
        return 0;
    for (int b = 0; b < a.buttons; b++) {
        uint16_t old = static_cast<uint16_t>(InputPadButtonWord(a.pad, b));
        // Buttons that got no action keep their old word only when it is 4096 or more; otherwise
        // they are cleared to 0. For example, on a 4-button pad pressed in the order 3, 1, 0, 2,
        // button 3 gets 0x600 and button 2 gets 0x04.
        int word = a.action[b] >= 0 ? row[a.action[b]] : (old >= 4096 ? old : 0);
        InputSetPadButtonWord(a.pad, b, static_cast<int16_t>(word));
    }
    // The button words are saved only once every action has a button; Escape before that leaves
    // them as they were.
    SavePadTypesImpl();
    return 1;
}

static void DrawPadAssign() {
    const PadAssign& a = s_padAssign;
    const int* row = g_remapActionBits[a.actions - 3];
    char title[32];
    snprintf(title, sizeof(title), "GAMEPAD %d", a.pad + 1);
    DrawPixText(title, 320 - PixTextWidth(title, 4) / 2, 80, 4, 0xFFFFE040u);
    for (int k = 0; k < a.actions; k++) {
        int y = 150 + 36 * k;
        if (k == a.assigned && (g_totalFrames & 8))
            continue;   // the action waiting for its button blinks
        // Green for actions already assigned, yellow for the one waiting, white for those still to
        // come.
        uint32_t colour = k < a.assigned ? 0xFF80FF80u : (k == a.assigned ? 0xFFFFE040u : 0xFFFFFFFFu);
        DrawPixText(ActionName(row[k]), 120, y, 3, colour);
        // Lists the number of the button that took this action, counted from 1.
        for (int b = 0; b < a.buttons; b++)
            if (a.action[b] == k) {
                char name[24];
                snprintf(name, sizeof(name), "BUTTON %d", b + 1);
                DrawPixText(name, 400, y, 3, colour);
            }
    }
    DrawPixText("PRESS A BUTTON FOR EACH ACTION - ESC CANCELS", 320 - PixTextWidth("PRESS A BUTTON FOR EACH ACTION - ESC CANCELS", 2) / 2,
                420, 2, 0xFFFFFFFFu);
}

// The page-0 entry that leads to each page, where its back entry returns.
static const int kBackTo[OPTION_PAGES] = {0, 5, 3, 2, 0, 6, 4};

// Sub-modes of the controls page.
enum { OPT_MENU, OPT_SHOW_KEYS, OPT_REDEFINE, OPT_PAD_ASSIGN };

int OptionsMenuScreen() {
    ScreenEnter("\nOptionsScreen\n", 8);
    ScreenLoadBackground(64, 96, 128);
    ScreenLoadPage(g_uiTexPage + 1, "./BIN/OPTION/OPT00.RAW");
    s_digitsLoaded = ScreenLoadPage(g_uiTexPage + 2, "./BIN/OPTION/OPT01.RAW");
    s_capsLoaded = ScreenLoadPage(g_uiTexPage + 3, "./BIN/OPTION/CTRL00.RAW");
    int page = 0, cursor = 0, mode = OPT_MENU, player = 0, assigned = 0, latch = 1;
    // The ten mapping words of the chosen player, copied when a controls entry 32-34 is confirmed
    // and written back when Escape cancels a redefine.
    int32_t savedKeys[10];
    // The quit question starts at NO on each visit.
    s_quitYes = 0;
    for (;;) {
        if (ScreenBeginPass(0))
            break;
        ScreenReadInput();
        int pressed = g_inputBitsPressed;
        int first, last;
        OptionPageEntries(page, &first, &last);
        int entry = first + cursor;
        // Only one mode handles input per frame: the key list, pad assignment, key capture or the
        // menu itself.
        if (ScreenInputAllowed() && mode == OPT_SHOW_KEYS) {
            if (InputKeyDown(KEY_CODE_ESCAPE) || (pressed & (MENU_BACK | MENU_CONFIRM))) {
                PlaySoundEffect(0, 0, 0);
                mode = OPT_MENU;
                latch = 1;
            }
        } else if (ScreenInputAllowed() && mode == OPT_PAD_ASSIGN) {
            if (InputKeyDown(KEY_CODE_ESCAPE)) {
                PlaySoundEffect(0, 0, 0);
                mode = OPT_MENU;
            } else if (StepPadAssign()) {
                mode = OPT_MENU;
            }
            // The buttons just assigned stay held: the menu ignores them until released.
            g_inputBitsPressed = 0;
        } else if (ScreenInputAllowed() && mode == OPT_REDEFINE) {
            if (InputKeyDown(KEY_CODE_ESCAPE)) {
                // Escape during a redefine restores the keys that were there before it began. This
                // discards the keys already captured in this pass.
                memcpy(&g_keyMappingData[10 * player], savedKeys, sizeof(savedKeys));
                PlaySoundEffect(0, 0, 0);
                mode = OPT_MENU;
            } else {
                // latch is passed through to the capture. It is set to 1 whenever a redefine or
                // key list starts or ends.
                int code = ScanInputForAction(player, assigned, &latch);
                if (code >= 0) {
                    g_keyMappingData[10 * player + assigned++] = code;
                    PlaySoundEffect(2, 0, 0);
                    ScreenResetIdle();
                    // All ten actions must be captured before anything is saved.
                    if (assigned == 10) {
                        SaveKeyMappings();
                        mode = OPT_MENU;
                    }
                }
            }
            // The keys of the last capture stay held: the menu ignores them until released.
            if (mode == OPT_MENU)
                g_inputBitsPressed = 0;
        } else if (ScreenInputAllowed()) {
            if (pressed & (MENU_UP | MENU_DOWN)) {
                int step = (pressed & MENU_UP) ? -1 : 1;
                // Moves to the nearest usable entry in that direction without wrapping. If none
                // remains before the page edge, the cursor stays put and no cue is played.
                for (int e = entry + step; e >= first && e <= last; e += step)
                    if (OptionEntryUsable(e)) {
                        cursor = e - first;
                        ScreenCursorMoved();
                        break;
                    }
            } else if (pressed & (MENU_LEFT | MENU_RIGHT)) {
                if (OptionChangeValue(entry, (pressed & MENU_LEFT) ? -1 : 1))
                    ScreenCursorMoved();
            } else if (pressed & (MENU_CONFIRM | MENU_START)) {
                // The page each main-list entry opens, matching kBackTo: DISPLAY opens 3, SOUND 2,
                // CONTROLS 6, GAME 1 and QUIT GAME 5. -1 marks entries handled another way.
                static const int kOpens[8] = {-1, -1, 3, 2, 6, 1, 5, -1};
                if (entry == 0 || entry == 1 || entry == 7) {
                    ScreenChoose(entry == 0 ? SCREEN_RESULT_TIME_RANKING : entry == 1 ? SCREEN_RESULT_LOAD_SAVE : 1);
                } else if (entry < 8 && kOpens[entry] >= 0) {
                    PlaySoundEffect(2, 0, 0);
                    page = kOpens[entry];
                    OptionPageEntries(page, &first, &last);
                    cursor = 0;
                    // After a page change the cursor skips leading unusable entries but never goes
                    // past the page's last one.
                    while (first + cursor < last && !OptionEntryUsable(first + cursor))
                        cursor++;
                } else if (entry == 17) {
                    // Selection 42 needs the replay data set up before its effect is played.
                    if (s_sfxTestSel == 42)
                        SetupReplayData();
                    PlaySoundEffect(kSfxTest[s_sfxTestSel], 0, 0);
                } else if (entry == 18) {
                    PlayCD(s_musicTestSel + 2);
                } else if (entry == 31 && s_quitYes) {
                    StopCD();
                    PlaySoundEffect(14, 0, 0);
                    SaveGameSettings();
                    g_sharedStateBlock[SCREEN_RESULT_WORD] = SCREEN_RESULT_QUIT;
                    StartFadeOut(3);
                } else if (entry == 32 || entry == 33 || entry == 34) {
                    PlaySoundEffect(2, 0, 0);
                    mode = entry == 32 ? OPT_SHOW_KEYS : OPT_REDEFINE;
                    player = entry == 34 ? 1 : 0;
                    assigned = 0;
                    latch = 1;
                    memcpy(savedKeys, &g_keyMappingData[10 * player], sizeof(savedKeys));
                } else if (entry == 35) {
                    // When no pad with three or more buttons is found, nothing happens, not even a
                    // sound.
                    if (StartPadAssign()) {
                        PlaySoundEffect(2, 0, 0);
                        mode = OPT_PAD_ASSIGN;
                    }
                } else if (entry == 15 || entry == 22 || entry == 30 || entry == 36 || entry == 31) {
                    PlaySoundEffect(0, 0, 0);
                    cursor = kBackTo[page];
                    page = 0;
                }
                ScreenResetIdle();
            } else if (pressed & MENU_BACK) {
                if (page == 0) {
                    PlaySoundEffect(0, 0, 0);
                    ScreenLeave(1);
                } else {
                    PlaySoundEffect(0, 0, 0);
                    cursor = kBackTo[page];
                    page = 0;
                }
                ScreenResetIdle();
            }
            // Leaves after more than 60 idle seconds, but only while no music is playing and no
            // fade is running.
            if (!Music_IsPlaying() && ScreenIdleSeconds() > 60 && g_fadeState == FADE_NONE) {
                PlaySoundEffect(0, 0, 0);
                ScreenLeave(1);
            }
        }

        if (ScreenDrawBegin()) {
            // Pad assignment and the two key modes replace the menu drawing for the whole frame.
            if (mode == OPT_PAD_ASSIGN) {
                DrawPadAssign();
            } else if (mode != OPT_MENU) {
                DrawKeys(player, mode == OPT_REDEFINE, assigned);
            } else {
                OptionPageEntries(page, &first, &last);
                DrawPixText("OPTIONS", 320 - PixTextWidth("OPTIONS", 5) / 2, 24, 5, 0xFFFFFFFFu);
                int rows = last - first + 1;
                // Each row is 40 pixels high, so the list is centred on y 284. Eight rows start at
                // 124; a single row starts at 264.
                int top = 142 * 2 - rows * 20;
                for (int e = first; e <= last; e++) {
                    int y = top + (e - first) * 40;
                    int sel = e == first + cursor;
                    if (sel)
                        ScreenDrawBox(56, y - 8, 528, 36, 0.02f, 0xA0203070u);
                    // Unusable rows are drawn grey, the selected row yellow, and the rest white.
                    uint32_t colour = OptionEntryUsable(e) ? (sel ? 0xFFFFE040u : 0xFFFFFFFFu) : 0xFF707070u;
                    DrawPixText(OptionEntryLabel(e), 72, y, 3, colour);
                    if (!DrawValueNumber(e, y, colour)) {
                        char buf[16];
                        DrawPixText(ValueText(e, buf, sizeof(buf)), OPTION_VALUE_X, y, 3, colour);
                    }
                }
            }
            ScreenDrawEnd(1);
        }
        ScreenEndPass();
    }
    // Settings are saved however the loop ends, including after the quit choice, which has already
    // saved them once.
    SaveGameSettings();
    return ScreenResult();
}
