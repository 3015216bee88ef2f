// The options, load/save, ranking, results and credits screens driven with input as a player
// gives it, each frame checked for a few texels of what must be on it.
#include <gtest/gtest.h>

#include <SDL.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/kelvax_globals.h"
#include "core/player_struct.h"
#include "input/input.h"
#include "input/input_words.h"
#include "persist/progress.h"
#include "persist/save.h"
#include "platform/frame_clock.h"
#include "platform/platform.h"
#include "race/race_records.h"
#include "render/fade_overlay.h"
#include "render/gl/texture.h"
#include "shell/init.h"
#include "shell/main_flow.h"
#include "ui/flow_screens.h"
#include "ui/frontend.h"
#include "ui/results_layout.h"
#include "ui/screen_options.h"
#include "input/input.h"
#include "ui/text_draw.h"
#include "ui/time_digits.h"
#include "pixel_support.h"
#include "game_start.h"
#include "test_support.h"

namespace {

const char* const kSecondProcessDir = "KELVAX_TEST_SECOND_PROCESS_DIR";

class ScreensEnv : public ::testing::Environment {
public:
    void SetUp() override {
        // The second process of the restart test starts on the first one's data directory.
        const char* second = getenv(kSecondProcessDir);
        if (second)
            StartGameInDirForTests(second);
        else
            StartGameForTests("screens");
    }
};
const ::testing::Environment* const s_env = ::testing::AddGlobalTestEnvironment(new ScreensEnv);

// One press: menu bits and/or a held key (scan code), released on the next frame.
struct Press {
    int bits;
    int key;
};
std::vector<Press> s_presses;
size_t s_next = 0;
bool s_releasing = false;
int s_idleFrames = 0;
bool s_jumpClock = false;

void ScriptedInput(int) {
    g_inputBits = 0;
    memset(g_diKeyboardState, 0, sizeof(g_diKeyboardState));
    if (g_fadeState != FADE_NONE)
        return;
    if (s_releasing) {
        s_releasing = false;
        return;
    }
    if (s_next >= s_presses.size() && s_jumpClock) {
        g_testFakeNow += 10000;   // ten seconds a frame: a screen left alone times out soon
        return;
    }
    if (s_next >= s_presses.size()) {
        // A screen still open long after its script ended is stuck: leave it, and say so.
        if (++s_idleFrames == 300)
            ADD_FAILURE() << "the screen did not end after its input";
        if (s_idleFrames >= 300) {
            g_inputBits = (s_idleFrames & 1) ? MENU_BACK : 0;
            g_diKeyboardState[KEY_CODE_ESCAPE] = (s_idleFrames & 1) ? 0x80 : 0;
        }
        return;
    }
    const Press& p = s_presses[s_next++];
    g_inputBits = p.bits;
    if (p.key > 0)
        g_diKeyboardState[p.key] = 0x80;
    s_releasing = true;
}

void Script(const std::vector<Press>& presses, bool leaveAlone = false) {
    s_jumpClock = leaveAlone;
    s_presses = presses;
    s_next = 0;
    s_releasing = false;
    s_idleFrames = 0;
    g_screenInputHook = ScriptedInput;
}

// The texel at the centre of pixel (col, row) of the first character of a pixel-font text.
struct TexelCheck {
    const char* text;
    int x, y, size;
    bool checked = false;
    int lit = 0, litWhite = 0, unlitWhite = 0;
};
TexelCheck s_check;

bool Whiteish(Rgb c) {
    return c.r > 200 && c.g > 200 && c.b > 200;
}

void CheckTexels(int) {
    if (s_check.checked || g_fadeState != FADE_NONE || g_fadeLevel != 0)
        return;
    s_check.checked = true;
    for (int row = 0; row < 7; row++)
        for (int col = 0; col < 5; col++) {
            Rgb c = ReadPixel(s_check.x + col * s_check.size + s_check.size / 2,
                              s_check.y + row * s_check.size + s_check.size / 2);
            if (PixFontPixel(s_check.text[0], col, row)) {
                s_check.lit++;
                s_check.litWhite += Whiteish(c);
            } else {
                s_check.unlitWhite += Whiteish(c);
            }
        }
}

void ExpectTitleDrawn(const char* title, int size, int y) {
    s_check = TexelCheck{title, 320 - PixTextWidth(title, size) / 2, y, size};
    g_screenDrawHook = CheckTexels;
}

void ExpectTitleSeen() {
    g_screenDrawHook = nullptr;
    EXPECT_TRUE(s_check.checked);
    EXPECT_EQ(s_check.litWhite, s_check.lit) << s_check.text;
    EXPECT_EQ(s_check.unlitWhite, 0) << s_check.text;
}

const int UP = MENU_UP, DOWN = MENU_DOWN, LEFT = MENU_LEFT, BACK = MENU_BACK, OK = MENU_CONFIRM_A;

// Change the music volume and player 1's keys, leave, "restart" (options and key maps back
// to their defaults, then read from the files as start-up does) and find them kept.
TEST(OptionsScreen, VolumeAndKeysAreKeptAcrossARestart) {
    g_optMusicVolume = 8;
    int volume = g_optMusicVolume;
    const int keys[10] = {16, 17, 18, 19, 20, 21, 33, 34, 35, 47};   // none of player 2's keys
    std::vector<Press> p = {{DOWN, 0}, {DOWN, 0}, {DOWN, 0}, {OK, 0}};   // page 0 -> sound
    for (int i = 0; i < 8; i++)
        p.push_back({DOWN, 0});                                         // to "back"
    p.push_back({UP, 0});                                               // music volume
    p.push_back({LEFT, 0});
    p.push_back({LEFT, 0});
    p.push_back({BACK, 0});                                             // page 0, on "sound"
    p.push_back({DOWN, 0});                                             // controls
    p.push_back({OK, 0});
    p.push_back({DOWN, 0});                                             // keys player 1
    p.push_back({OK, 0});
    for (int k : keys)
        p.push_back({0, k});
    p.push_back({BACK, 0});                                             // page 0
    p.push_back({BACK, 0});                                             // leave
    Script(p);
    ExpectTitleDrawn("OPTIONS", 5, 24);
    EXPECT_EQ(OptionsMenuScreen(), 1);
    ExpectTitleSeen();
    g_screenInputHook = nullptr;
    EXPECT_EQ(s_next, p.size());
    EXPECT_EQ(g_optMusicVolume, volume - 2);
    for (int k = 0; k < 10; k++)
        EXPECT_EQ(g_keyMappingData[k], keys[k]) << k;

    InitInputMappings();
    InitKelvax_A();
    ASSERT_NE(g_keyMappingData[0], keys[0]);
    EXPECT_EQ(LoadGameSettings(), 1);
    LoadKeyMappings();
    EXPECT_EQ(g_optMusicVolume, volume - 2);
    for (int k = 0; k < 10; k++)
        EXPECT_EQ(g_keyMappingData[k], keys[k]) << k;
}

TEST(OptionsScreen, EscapeDuringRedefinitionKeepsTheOldKeys) {
    InitKelvax_A();
    int32_t before[20];
    memcpy(before, g_keyMappingData, sizeof(before));
    Script({{DOWN, 0}, {DOWN, 0}, {DOWN, 0}, {DOWN, 0}, {OK, 0}, {DOWN, 0}, {DOWN, 0}, {OK, 0},
            {0, 30}, {0, 31}, {0, KEY_CODE_ESCAPE}, {BACK, 0}, {BACK, 0}});
    EXPECT_EQ(OptionsMenuScreen(), 1);
    g_screenInputHook = nullptr;
    EXPECT_EQ(memcmp(before, g_keyMappingData, sizeof(before)), 0);
}

// The key lists name each key-map entry by what it does: pressing the key of an entry sets
// exactly the input bits its name stands for, for both keyboard players.
TEST(OptionsScreen, KeyLabelsNameWhatTheirKeysDo) {
    static const struct {
        const char* label;
        int bits;
    } kMeaning[] = {{"START", INPUT_START},   {"LEFT", INPUT_LEFT},         {"RIGHT", INPUT_RIGHT},
                    {"UP", INPUT_UP},         {"DOWN", INPUT_DOWN},         {"JUMP", INPUT_KEY5},
                    {"ACCELERATE", INPUT_KEY6}, {"LEAN LEFT", INPUT_KEY7}, {"LEAN RIGHT", INPUT_KEY8},
                    {"EXTRA", INPUT_KEY9}};
    InitKelvax_A();
    int readyBefore = g_diDeviceReady;
    g_diDeviceReady = 1;
    std::vector<std::string> seen;
    for (int k = 0; k < 10; k++) {
        const char* label = OptionKeyEntryLabel(k);
        int expected = -1;
        for (const auto& m : kMeaning)
            if (strcmp(m.label, label) == 0)
                expected = m.bits;
        ASSERT_NE(expected, -1) << "entry " << k << " is labelled \"" << label << "\"";
        for (const std::string& other : seen)
            EXPECT_NE(other, label) << "two entries share a label";
        seen.push_back(label);
        for (int p = 0; p < 2; p++) {
            memset(g_diKeyboardState, 0, sizeof(g_diKeyboardState));
            g_diKeyboardState[g_keyMappingData[10 * p + k]] = 0x80;
            PollAllInputDevices();
            EXPECT_EQ(p == 0 ? g_p1ButtonState : g_p2ButtonState, expected) << label << ", player " << p + 1;
        }
    }
    memset(g_diKeyboardState, 0, sizeof(g_diKeyboardState));
    g_diDeviceReady = readyBefore;
}

// A texel rectangle of an art page expected on screen at (x, y), each texel 2 x 2 pixels;
// seen once a frame shows every lit texel of it in its colour.
struct PagePicture {
    const char* what;
    int page, u, v, w, h, x, y;
    bool seen;
};
std::vector<PagePicture> s_pictures;

void CheckPictures(int) {
    if (g_fadeState != FADE_NONE || g_fadeLevel != 0)
        return;
    for (PagePicture& p : s_pictures) {
        const uint16_t* px = g_tpagePixelBuf[p.page];
        if (p.seen || !px)
            continue;
        int lit = 0, bad = 0;
        for (int j = 0; j < p.h; j++)
            for (int i = 0; i < p.w; i++) {
                uint16_t t = px[(p.v + j) * 256 + p.u + i];
                if (TpageIsKey(t))
                    continue;
                lit++;
                Rgb c = ReadPixel(p.x + 2 * i + 1, p.y + 2 * j + 1);
                bad += std::abs(c.r - Widen5(t >> 11)) > 40 || std::abs(c.g - Widen5((t >> 6) & 31)) > 40 ||
                       std::abs(c.b - Widen5(t & 31)) > 40;
            }
        p.seen = lit > 0 && bad == 0;
    }
}

// The number values come from the digits of the second art page, the key caps from the
// controls page, where the screen puts them.
TEST(OptionsScreen, DigitsAndKeyCapsComeFromTheirArtPages) {
    InitKelvax_A();
    g_optMusicVolume = 7;
    const int digits = g_uiTexPage + 2, caps = g_uiTexPage + 3;
    // Music volume: the sound page's sixth row (rows 40 apart, centred on 284), "07".
    const int musicY = 284 - 7 * 20 + 5 * 40 - 5;
    s_pictures = {
        {"music volume tens digit", digits, 0, OPTION_DIGIT_V, OPTION_DIGIT_W, OPTION_DIGIT_H, OPTION_VALUE_X, musicY,
         false},
        {"music volume units digit", digits, 7 * OPTION_DIGIT_W, OPTION_DIGIT_V, OPTION_DIGIT_W, OPTION_DIGIT_H,
         OPTION_VALUE_X + 2 * OPTION_DIGIT_W, musicY, false},
    };
    // Each key on its own cap, its name included; a key the caps do not know on the blank one
    // (the key's name is written in the pixel font from the blank cap's fifth texel).
    const int unknownKey = 0x57;   // F11
    ASSERT_EQ(FindKeycapPicture(unknownKey, nullptr), 0);
    int32_t keptKeys[20];
    memcpy(keptKeys, g_keyMappingData, sizeof(keptKeys));
    g_keyMappingData[10 + 9] = unknownKey;
    static std::string s_names[20];
    for (int p = 0; p < 2; p++)
        for (int k = 0; k < 10; k++) {
            int code = g_keyMappingData[10 * p + k];
            int x = 48 + 296 * p + 132, y = 140 + 26 * k - 5;
            s_names[10 * p + k] = "player " + std::to_string(p + 1) + " key " + std::to_string(k);
            const char* what = s_names[10 * p + k].c_str();
            KeycapPicture cap;
            if (FindKeycapPicture(code, &cap))
                s_pictures.push_back({what, caps, cap.u, cap.v, cap.w, cap.h, x, y, false});
            else
                s_pictures.push_back({what, caps, OPTION_KEYCAP_U, OPTION_KEYCAP_V, 4, OPTION_KEYCAP_H, x, y, false});
        }
    g_screenDrawHook = CheckPictures;
    Script({{DOWN, 0}, {DOWN, 0}, {DOWN, 0}, {OK, 0}, {0, 0}, {0, 0}, {BACK, 0},   // the sound page
            {DOWN, 0}, {OK, 0}, {OK, 0}, {0, 0}, {0, 0}, {0, KEY_CODE_ESCAPE},     // the key maps
            {BACK, 0}, {BACK, 0}});
    EXPECT_EQ(OptionsMenuScreen(), 1);
    g_screenInputHook = nullptr;
    g_screenDrawHook = nullptr;
    for (const PagePicture& p : s_pictures)
        EXPECT_TRUE(p.seen) << p.what;
    memcpy(g_keyMappingData, keptKeys, sizeof(keptKeys));
    g_optMusicVolume = 8;
}

TEST(OptionsScreen, PagesAndValues) {
    int first, last;
    OptionPageEntries(4, &first, &last);
    EXPECT_EQ(first, -1);
    OptionPageEntries(3, &first, &last);
    EXPECT_EQ(first, 23);
    EXPECT_EQ(last, 30);
    EXPECT_FALSE(OptionEntryUsable(23));   // blank rows are passed over
    EXPECT_TRUE(OptionEntryUsable(26));
    // Values stay inside their ranges; a music volume of 0 turns the music off.
    g_optMusicVolume = 1;
    EXPECT_EQ(OptionChangeValue(21, -1), 1);
    EXPECT_EQ(g_musicEnabled, 0);
    EXPECT_EQ(OptionChangeValue(21, -1), 0);
    EXPECT_EQ(g_optMusicVolume, 0);
    g_difficultyConfig = 2;
    EXPECT_EQ(OptionChangeValue(8, 1), 0);
    EXPECT_EQ(OptionChangeValue(8, -1), 1);
    EXPECT_EQ(g_difficultyConfig, 1);
    EXPECT_EQ(OptionChangeValue(7, 1), 0);   // no value
}

TEST(Times, Format) {
    char buf[16];
    FormatRaceTime(3723, TIME_STYLE_PLAIN, buf, sizeof(buf));
    EXPECT_STREQ(buf, "01.02.05");
    FormatRaceTime(3723, TIME_STYLE_DASHES, buf, sizeof(buf));
    EXPECT_STREQ(buf, "--.--.--");
    FormatRaceTime(-5, TIME_STYLE_RECORD, buf, sizeof(buf));
    EXPECT_STREQ(buf, "00.00.00");
    FormatRaceTime(INT32_MAX, TIME_STYLE_PLAIN, buf, sizeof(buf));
    EXPECT_EQ(strncmp(buf, "99.", 3), 0);
}

// Saving into an empty slot needs one confirm; saving over it asks first, and "no" keeps it.
TEST(LoadSaveScreen, SaveAsksBeforeOverwriting) {
    g_lsPackedCursor[0] = 0;
    g_lsPackedCursor[1] = 3;
    char path[64];
    SaveSlotPath(3, path, sizeof(path));
    remove(path);
    g_saveBlock[SAVE_WORD_RACES_STARTED] = 7;
    Script({{0, 0}, {OK, 0}});   // one quiet frame first, drawn without the fade
    ExpectTitleDrawn("LOAD / SAVE", 4, 20);
    EXPECT_EQ(LoadSaveScreen(), 1);
    ExpectTitleSeen();
    int32_t block[SAVE_BLOCK_WORDS];
    ASSERT_EQ(ReadSaveSlot(3, block), 1);
    EXPECT_EQ(block[SAVE_WORD_RACES_STARTED], 7);

    g_saveBlock[SAVE_WORD_RACES_STARTED] = 9;
    Script({{OK, 0}, {OK, 0}, {BACK, 0}});   // asked, "no" (the default), then back
    EXPECT_EQ(LoadSaveScreen(), 0);
    ASSERT_EQ(ReadSaveSlot(3, block), 1);
    EXPECT_EQ(block[SAVE_WORD_RACES_STARTED], 7);

    Script({{OK, 0}, {LEFT, 0}, {OK, 0}});   // asked, "yes"
    EXPECT_EQ(LoadSaveScreen(), 1);
    ASSERT_EQ(ReadSaveSlot(3, block), 1);
    EXPECT_EQ(block[SAVE_WORD_RACES_STARTED], 9);

    // Loading it back after a change restores the saved block.
    g_saveBlock[SAVE_WORD_RACES_STARTED] = 1;
    Script({{0, 0}, {MENU_RIGHT, 0}, {OK, 0}, {LEFT, 0}, {OK, 0}});
    EXPECT_EQ(LoadSaveScreen(), 1);
    EXPECT_EQ(g_saveBlock[SAVE_WORD_RACES_STARTED], 9);
    g_screenInputHook = nullptr;
}

TEST(RankingScreen, BackAndIdle) {
    Script({{UP, 0}, {BACK, 0}});
    ExpectTitleDrawn("TIME RANKING", 4, 12);
    EXPECT_EQ(TimeRankingScreen(), 0);
    ExpectTitleSeen();
    EXPECT_EQ(g_rankPagePersist, 1);
    Script({}, true);
    EXPECT_EQ(TimeRankingScreen(), SCREEN_RESULT_ATTRACT);   // more than 180 s alone
    g_screenInputHook = nullptr;
}

TEST(ResultsScreen, ButtonsOfferedByRace) {
    EXPECT_EQ(ResultsFirstButton(0, 0), 0);   // a grand prix offers the replay
    EXPECT_EQ(ResultsFirstButton(3, 0), 1);
    EXPECT_EQ(ResultsFirstButton(1, 1), 2);   // after a network race only "leave"
    g_multiplayerWasActive = 0;
    g_numHumans = 1;
    g_trackId = 1;
    // Grand prix: confirm on the first button asks for the replay; right then confirm races again.
    Script({{0, 0}, {OK, 0}});
    ExpectTitleDrawn("RESULTS", 5, 24);
    EXPECT_EQ(ResultsScreen(0), 0);
    ExpectTitleSeen();
    Script({{MENU_RIGHT, 0}, {OK, 0}});
    EXPECT_EQ(ResultsScreen(0), 1);
    // Left alone it leaves after three minutes.
    Script({}, true);
    EXPECT_EQ(ResultsScreen(3), 2);
    // After a network race left stays on the only button.
    g_multiplayerWasActive = 1;
    Script({{LEFT, 0}, {OK, 0}});
    EXPECT_EQ(ResultsScreen(1), 2);
    g_multiplayerWasActive = 0;
    g_screenInputHook = nullptr;
}

TEST(CreditsScreen, StartWithConfirmEndsTheCredits) {
    g_gpResultFlag = 1;
    Script({{MENU_START | OK, 0}});
    unsigned before = g_testFakeNow;
    EXPECT_EQ(CreditsScreen(), 1);
    g_screenInputHook = nullptr;
    EXPECT_LT(g_testFakeNow - before, 5000u);   // the first picture only
    g_gpResultFlag = 0;
}

TEST(CreditsScreen, TheSlideIsTheWholeEndingPicture) {
    // The first slide fills the screen with the 640 x 480 picture, not a 256 x 256 corner of it.
    bool ok = false;
    static std::vector<uint8_t> raw;
    raw = ReadWholeFile("./BIN/END/EMERALDS.RAW", &ok);
    ASSERT_TRUE(ok);
    ASSERT_EQ(raw.size(), 640u * 480u * 3u);
    static int s_compared, s_bad;
    s_compared = s_bad = 0;
    g_screenDrawHook = [](int) {
        if (s_compared || g_fadeState != FADE_NONE || g_fadeLevel != 0)
            return;
        for (int y = 20; y < 480; y += 57)
            for (int x = 13; x < 640; x += 61) {
                const uint8_t* p = &raw[(static_cast<size_t>(y) * 640 + x) * 3];
                Rgb c = ReadPixel(x, y);
                s_compared++;
                s_bad += std::abs(c.r - p[0]) > 24 || std::abs(c.g - p[1]) > 24 || std::abs(c.b - p[2]) > 24;
            }
    };
    g_gpResultFlag = 1;
    Script({{0, 0}, {MENU_START | OK, 0}});
    EXPECT_EQ(CreditsScreen(), 1);
    g_screenInputHook = nullptr;
    g_screenDrawHook = nullptr;
    g_gpResultFlag = 0;
    EXPECT_GT(s_compared, 60);
    EXPECT_LE(s_bad, s_compared / 10);
}

// A pad plugged in while the options are open: the player walks to the gamepad entry with
// the pad alone, gives six buttons their actions, and the new table is live and saved.
struct PadStep {
    int button;   // -1: the hat
    int hat;
};
std::vector<PadStep> s_padSteps;
size_t s_padNext = 0;
SDL_Joystick* s_vpad = nullptr;
SDL_JoystickID s_vpadId = -1;
int s_padFrame = 0;

void PadScript(int) {
    // Only the pad speaks: the keyboard and menu bits come from the pad's word.
    ++s_padFrame;
    if (s_padFrame == 5) {
        int idx = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_UNKNOWN, 2, 12, 1);
        ASSERT_GE(idx, 0) << SDL_GetError();
        s_vpadId = SDL_JoystickGetDeviceInstanceID(idx);
        return;
    }
    // The game opens the pad when its event arrives, in the next frame's input.
    if (!s_vpad && s_vpadId >= 0)
        s_vpad = SDL_JoystickFromInstanceID(s_vpadId);
    if (!s_vpad || s_padFrame < 60)
        return;
    if (s_padFrame > 3000) {
        ADD_FAILURE() << "the options screen did not end after the pad's input";
        g_inputBits = (s_padFrame & 1) ? MENU_BACK : 0;
        g_diKeyboardState[KEY_CODE_ESCAPE] = (s_padFrame & 1) ? 0x80 : 0;
        return;
    }
    // Each step: held for 2 frames, released for 4 (a new state reaches the game a frame later).
    int phase = s_padFrame % 6;
    if (phase == 2) {
        for (int b = 0; b < 12; b++)
            SDL_JoystickSetVirtualButton(s_vpad, b, 0);
        SDL_JoystickSetVirtualHat(s_vpad, 0, SDL_HAT_CENTERED);
        return;
    }
    if (phase != 0 || s_padNext >= s_padSteps.size() || g_fadeState != FADE_NONE)
        return;
    const PadStep& st = s_padSteps[s_padNext++];
    if (st.button >= 0)
        SDL_JoystickSetVirtualButton(s_vpad, st.button, 1);
    else
        SDL_JoystickSetVirtualHat(s_vpad, 0, static_cast<Uint8>(st.hat));
}

TEST(OptionsScreen, GamepadButtonsAreAssignedWithThePadAlone) {
    // The offscreen window never has the focus, and SDL drops pad input of unfocused windows.
    SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
    InitJoystickConfig();
    const PadStep down = {-1, SDL_HAT_DOWN}, a = {0, 0};
    s_padSteps = {down, down, down, down, a,            // page 0 -> controls
                  down, down, down, a};                 // gamepad buttons
    const int order[6] = {3, 2, 1, 0, 4, 5};            // the buttons given to the six actions
    for (int btn : order)
        s_padSteps.push_back({btn, 0});
    s_padSteps.push_back({1, 0});                       // button 1 is now back: page 0
    s_padSteps.push_back({1, 0});                       // and out
    s_padNext = 0;
    s_padFrame = 0;
    s_vpad = nullptr;
    s_vpadId = -1;
    g_screenInputHook = PadScript;
    EXPECT_EQ(OptionsMenuScreen(), 1);
    g_screenInputHook = nullptr;
    EXPECT_EQ(s_padNext, s_padSteps.size());
    for (int k = 0; k < 6; k++)
        EXPECT_EQ(static_cast<uint16_t>(InputPadButtonWord(0, order[k])), g_remapActionBits[3][k]) << k;
    // Buttons without an action lose their old entry unless it steers (4096 and up).
    EXPECT_EQ(InputPadButtonWord(0, 6), 0);
    EXPECT_EQ(InputPadButtonWord(0, 9), 0);
    EXPECT_EQ(static_cast<uint16_t>(InputPadButtonWord(0, 11)), 0x1000);

    // The controller map file holds the new table for the next start.
    bool ok = false;
    std::vector<uint8_t> file = ReadWholeFile("JOYSTICK.INF", &ok);
    ASSERT_TRUE(ok);
    ASSERT_EQ(file.size(), 1692u);
    for (int k = 0; k < 6; k++) {
        int at = 260 + 2 * order[k];
        EXPECT_EQ(file[at] | (file[at + 1] << 8), g_remapActionBits[3][k]) << k;
    }
    InitJoystickConfig();
    LoadJoystickConfig();
    EXPECT_EQ(InputPadButtonWord(0, 3), 0x600);

    if (s_vpad)
        for (int i = SDL_NumJoysticks() - 1; i >= 0; i--)
            SDL_JoystickDetachVirtual(i);
    ReadInput();
    InitJoystickConfig();
    RemoveTree("JOYSTICK.INF");
}

// Lit pixels of a pixel-font text that are white, of all its lit pixels.
int WhitePixText(const char* text, int x, int y, int size, int* lit) {
    int white = 0;
    *lit = 0;
    for (int i = 0; text[i]; i++)
        for (int row = 0; row < 7; row++)
            for (int col = 0; col < 5; col++)
                if (PixFontPixel(text[i], col, row)) {
                    ++*lit;
                    white += Whiteish(ReadPixel(x + 6 * size * i + col * size + size / 2, y + row * size + size / 2));
                }
    return white;
}

// Player 1's keys the first process gives (Q W E R T Y F G H V), and the music volume it leaves.
const int kRestartKeys[10] = {16, 17, 18, 19, 20, 21, 33, 34, 35, 47};
const int kRestartVolume = 5;
int s_restartChecks = 0;

// The second process: start-up read the files, and the screens show what they hold.
void SecondProcessChecks() {
    EXPECT_EQ(g_optMusicVolume, kRestartVolume);
    for (int k = 0; k < 10; k++)
        EXPECT_EQ(g_keyMappingData[k], kRestartKeys[k]) << k;
    s_restartChecks = 0;
    Script({{DOWN, 0}, {DOWN, 0}, {DOWN, 0}, {OK, 0},   // the sound page
            {BACK, 0}, {DOWN, 0}, {OK, 0}, {OK, 0},      // controls, show keys
            {BACK, 0}, {BACK, 0}, {BACK, 0}});
    g_screenDrawHook = [](int) {
        int lit = 0, white = 0;
        if (s_next == 4 && !(s_restartChecks & 1)) {
            // The music volume row of the sound page (entries 16-22, the sixth row): its units digit.
            s_pictures = {{"music volume", g_uiTexPage + 2, kRestartVolume % 10 * OPTION_DIGIT_W, OPTION_DIGIT_V,
                           OPTION_DIGIT_W, OPTION_DIGIT_H, OPTION_VALUE_X + 2 * OPTION_DIGIT_W,
                           284 - 7 * 20 + 5 * 40 - 5, false}};
            CheckPictures(0);
            EXPECT_TRUE(s_pictures[0].seen);
            s_restartChecks |= 1;
            return;
        } else if (s_next == 8 && !(s_restartChecks & 2)) {
            // Player 1's first and last key caps.
            white = WhitePixText("Q", 48 + 140, 140, 2, &lit);
            int lit2 = 0;
            white += WhitePixText("V", 48 + 140, 140 + 26 * 9, 2, &lit2);
            lit += lit2;
            s_restartChecks |= 2;
        } else {
            return;
        }
        EXPECT_GT(lit, 0);
        EXPECT_EQ(white, lit);
    };
    EXPECT_EQ(OptionsMenuScreen(), 1);
    g_screenInputHook = nullptr;
    g_screenDrawHook = nullptr;
    EXPECT_EQ(s_restartChecks, 3);
}

TEST(OptionsScreen, VolumeAndKeysAreKeptInASecondProcess) {
    if (getenv(kSecondProcessDir)) {
        SecondProcessChecks();
        return;
    }
    // The first process: a player lowers the music and gives player 1 new keys, then leaves.
    std::string dir = MakeWritableDataDir("restart");
    {
        ScopedChdir cd(dir);
        g_optMusicVolume = kRestartVolume + 3;
        std::vector<Press> p = {{DOWN, 0}, {DOWN, 0}, {DOWN, 0}, {OK, 0}};
        for (int i = 0; i < 8; i++)
            p.push_back({DOWN, 0});
        p.push_back({UP, 0});
        for (int i = 0; i < 3; i++)
            p.push_back({LEFT, 0});
        p.push_back({BACK, 0});
        p.push_back({DOWN, 0});
        p.push_back({OK, 0});
        p.push_back({DOWN, 0});
        p.push_back({OK, 0});
        for (int k : kRestartKeys)
            p.push_back({0, k});
        p.push_back({BACK, 0});
        p.push_back({BACK, 0});
        Script(p);
        EXPECT_EQ(OptionsMenuScreen(), 1);
        g_screenInputHook = nullptr;
        ASSERT_EQ(g_optMusicVolume, kRestartVolume);
    }
    ASSERT_TRUE(FileExists(dir + "/KEYS.BIN"));
    ASSERT_TRUE(FileExists(dir + "/" SETTINGS_FILE));
    // The second process: the game started anew on the same directory, its start-up reading
    // the files; it runs this test again and takes the branch above.
    setenv(kSecondProcessDir, dir.c_str(), 1);
    ProcResult r = RunProgram({"/proc/self/exe", "--gtest_filter=OptionsScreen.VolumeAndKeysAreKeptInASecondProcess"},
                              "", 120000);
    unsetenv(kSecondProcessDir);
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("[  PASSED  ] 1 test"), std::string::npos) << r.out;
    InitKelvax_A();
}

}  // namespace
