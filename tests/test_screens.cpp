// The logo, title, menu and selection screens driven by scripted input in an offscreen
// window: their result codes, the race state they leave, and a few pixels of each frame.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "anim/animation.h"
#include "anim/model_load.h"
#include "core/kelvax_globals.h"
#include "core/player_struct.h"
#include "input/input_words.h"
#include "persist/progress.h"
#include "race/race_records.h"
#include "pixel_support.h"
#include "platform/frame_clock.h"
#include "platform/platform.h"
#include "race_world.h"
#include "render/fade_overlay.h"
#include "render/gl/texture.h"
#include "render/render_scene.h"
#include "shell/frontend_scene.h"
#include "test_support.h"
#include "track/track_load.h"
#include "ui/frontend.h"
#include "ui/flow_screens.h"
#include "ui/screens.h"
#include "ui/flow_screens.h"
#include "ui/text_draw.h"

namespace {

// Runs once before all tests. It opens the 640x480 window that every frame is drawn into and read
// back from, and moves into a copy of the game data so relative asset paths resolve. It then loads
// the racer models and animations that the selection, results and title screens pose.
class WindowEnv : public ::testing::Environment {
public:
    void SetUp() override {
        ASSERT_EQ(platform_init(640, 480, 0, "kelvax screens test"), 0);
        g_screenWidth = 640;
        g_screenHeight = 480;
        InitUVLUT();
        ASSERT_EQ(chdir(GameDataCopy().c_str()), 0);
        // The racers the screens pose, as start-up loads them.
        InitTrackStorage();
        LoadCharacterModels();
        LoadCharacterAnimations();
        InitAnimData();
    }
};
// Registered from a static initializer, so googletest owns the environment and runs it before the
// first test.
const ::testing::Environment* const s_env = ::testing::AddGlobalTestEnvironment(new WindowEnv);

// The frame clock: time moves only when the frame cap sleeps.
unsigned s_ms = 1000000;
// The minimum advance per sleep. Tests raise it to 100 or 250 to cover many seconds in few frames.
int s_msPerSleep = 5;
unsigned Now() {
    return s_ms;
}
// Each sleep moves the clock by at least s_msPerSleep: at 5, a request for 3 ms adds 5 and one for
// 16 adds 16. Time therefore depends only on how many frames ran and what they asked for, which
// keeps the timeouts and countdowns below repeatable.
void Sleep(int ms) {
    s_ms += static_cast<unsigned>(ms > s_msPerSleep ? ms : s_msPerSleep);
}

// A press: the bits of the front-end byte held for one frame from `frame` on.
struct Press {
    int frame;
    int bits;
};
// Front-end bits written to g_inputBits each frame.
std::vector<Press> s_script;
// Keyboard word of player 1 and pad 0 word for the join screen (held for one frame).
std::vector<Press> s_keysP1, s_pad0;
// The word that the second human's joystick pointer reads in the two-human test.
uint16_t s_p2Word = 0;
std::vector<Press> s_p2Script;
// Called on every frame the screens draw. Tests set it to read the pixels of a single frame.
std::function<void(int)> s_onDraw;

int BitsAt(const std::vector<Press>& script, int frame) {
    // A press matches only its exact frame, so each press is a one-frame tap. Presses listed for
    // the same frame are combined.
    int bits = 0;
    for (const Press& p : script)
        if (frame == p.frame)
            bits |= p.bits;
    return bits;
}

// Clock reading when the running screen was first seen fading out (0: not yet).
unsigned s_leaveMs = 0;

// Installed as g_screenInputHook and called with the frame number. It records the first clock
// reading at which the fade goes out, then rewrites every input word, which releases a press on
// the following frame. Keyboard, pad and second-human bits go in the high byte of their 16-bit
// words.
void Hook(int frame) {
    if (!s_leaveMs && g_fadeState == FADE_OUT)
        s_leaveMs = s_ms;
    g_inputBits = BitsAt(s_script, frame);
    g_p1ButtonState = static_cast<uint16_t>(BitsAt(s_keysP1, frame) << 8);
    g_joySlotState[0] = static_cast<uint16_t>(BitsAt(s_pad0, frame) << 8);
    s_p2Word = static_cast<uint16_t>(BitsAt(s_p2Script, frame) << 8);
}
void DrawHook(int frame) {
    if (s_onDraw)
        s_onDraw(frame);
}

// Presses at a steady pace after the fade-in: one every 24 frames from frame 40.
std::vector<Press> Paced(std::initializer_list<int> bits) {
    // For example, Paced({R, R, C}) gives R at frame 40, R at 64 and C at 88.
    std::vector<Press> out;
    int f = 40;
    for (int b : bits) {
        out.push_back({f, b});
        f += 24;
    }
    return out;
}

void FreshScreens() {
    // Brings every global a screen reads back to one state, so each case starts alike whatever ran
    // before. That state is a cleared save block with default time tables, the fake clock and
    // hooks, and empty scripts. It also remembers the first menu items, puts human h on character
    // slot h, and sets one viewport in a grand prix with a full 640x480 view centred on 320, 240.
    FreshRaceWorld();
    std::memset(g_saveBlock, 0, sizeof(g_saveBlock));
    InitDefaultTimeTables();
    g_frameClockNow = Now;
    g_frameClockSleep = Sleep;
    g_screenInputHook = Hook;
    g_screenDrawHook = DrawHook;
    s_msPerSleep = 5;
    g_screenDrawEvery = 8;   // the pixel checks look at frame 40, which is drawn
    s_leaveMs = 0;
    s_script.clear();
    s_keysP1.clear();
    s_pad0.clear();
    s_p2Script.clear();
    s_onDraw = nullptr;
    g_lastMenuSelection = g_lastTimeAttackSelection = g_lastMultiSelection = g_lastCourseSelection = 0;
    g_superPexoSeed = 0;
    for (int h = 0; h < 4; h++)
        g_charSelectIndex[h] = h;
    g_prevNumViewports = 1;
    g_numViewports = 1;
    g_raceType = RACE_GP;
    g_raceSubMode = 0;
    g_clipLeft = g_dispClipLeft = 0;
    g_clipTop = g_dispClipTop = 0;
    g_clipRight = g_dispClipRight = 639;
    g_clipBottom = g_dispClipBottom = 479;
    g_screenCenterX = g_dispCenterX = 320;
    g_screenCenterY = g_dispCenterY = 240;
    g_projScaleX = g_projScaleXCurrent = g_projScaleY = 512;
    g_dispProjScaleX = g_dispProjScaleY = 512;
    g_dispHalfWidth = 640;
    g_dispHalfHeight = 480;
    g_farClipFloat = 11008.0f;
    InitOptionStuff();
}

// Lit pixels of a pixel-font text that show the colour (channel tolerance 40), of all lit ones.
void CountPixText(const char* s, int x, int y, int size, Rgb want, int* match, int* lit) {
    *match = *lit = 0;
    // Each character is a 5x7 font cell scaled by size and advanced by 6 * size pixels, and each
    // sample is the centre of one scaled font pixel. With size 3, character 1, column 2 and row 0
    // are read at x + 18 + 6 + 1, y + 1.
    for (int i = 0; s[i]; i++)
        for (int row = 0; row < 7; row++)
            for (int col = 0; col < 5; col++) {
                if (!PixFontPixel(s[i], col, row))
                    continue;
                Rgb c = ReadPixel(x + 6 * size * i + col * size + size / 2, y + row * size + size / 2);
                ++*lit;
                if (std::abs(c.r - want.r) <= 40 && std::abs(c.g - want.g) <= 40 && std::abs(c.b - want.b) <= 40)
                    ++*match;
            }
}

// Checks, at the given frame, that a pixel-font text is on screen.
void ExpectTextAtFrame(int frame, const char* s, int x, int y, int size, Rgb want, bool* seen) {
    // The lambda copies its arguments because it runs after this function returns; only `seen` is
    // a pointer and must outlive the screen run. At least nine in ten lit pixels must match, for
    // example 63 of 70.
    s_onDraw = [=](int f) {
        if (f != frame)
            return;
        int match, lit;
        CountPixText(s, x, y, size, want, &match, &lit);
        EXPECT_GT(lit, 0);
        EXPECT_GE(match, lit * 9 / 10) << s;
        *seen = true;
    };
}

// want is the screen's expected return value. setup runs after FreshScreens, and check runs after
// the screen returns.
struct MenuCase {
    const char* what;
    std::function<int()> screen;
    std::function<void()> setup;
    std::vector<Press> script;
    int want;
    std::function<void()> check;
};

// The table of scripted screen runs; the tests below each take a part of it.
std::vector<MenuCase> MenuCases() {
    // Main menu results are the selected item plus one. Right twice from item 0 gives 3. From
    // remembered item 3, the first right reaches item 4 and the later rights leave it there,
    // giving 5.
    const int L = MENU_LEFT, R = MENU_RIGHT, C = MENU_CONFIRM_B, B = MENU_BACK, S = MENU_START, D = MENU_DOWN;
    std::vector<MenuCase> cases = {
        {"main menu: right twice, confirm -> multiplayer", MainMenuScreen, [] {}, Paced({R, R, C}), 3,
         [] {
             EXPECT_EQ(g_lastMenuSelection, 2);
             EXPECT_EQ(g_nextScreenId, 3);
         }},
        {"main menu: left stops at the first item, start chooses", MainMenuScreen, [] {}, Paced({L, L, S}), 1,
         [] { EXPECT_EQ(g_lastMenuSelection, 0); }},
        {"main menu: remembered item, right past the end", MainMenuScreen, [] { g_lastMenuSelection = 3; },
         Paced({R, R, R, C}), 5, [] {}},
        {"main menu: back", MainMenuScreen, [] {}, Paced({B}), SCREEN_RESULT_BACK, [] {}},
        {"time attack: tag is the fourth item", TimeAttackModeSelect, [] { g_trackId = 3; }, Paced({R, R, R, C}), 4,
         [] {
             // The time attack screen clears the track set in setup and remembers item 3, the
             // fourth.
             EXPECT_EQ(g_trackId, 0);
             EXPECT_EQ(g_nextScreenId, 6);
             EXPECT_EQ(g_lastTimeAttackSelection, 3);
         }},
        {"multiplayer mode: balloon", MultiPlayerModeSelect, [] {}, Paced({R, C}), 2,
         [] { EXPECT_EQ(g_nextScreenId, 7); }},
        {"course: fifth closed, right stops on the fourth", CourseSelectScreen, [] {}, Paced({R, R, R, R, R, C}), 4,
         [] {
             // Five rights from the first course stop on the fourth while the fifth is closed, so
             // the result and track are 4 and the remembered index is 3.
             EXPECT_EQ(g_trackId, 4);
             EXPECT_EQ(g_lastCourseSelection, 3);
         }},
        {"course: remembered fifth falls back to the first while closed", CourseSelectScreen,
         [] { g_lastCourseSelection = 4; }, Paced({C}), 1, [] { EXPECT_EQ(g_trackId, 1); }},
        {"course: fifth open", CourseSelectScreen,
         [] {
             g_lastCourseSelection = 4;
             // Marking track 5's state opens the fifth course, so the remembered fifth is kept.
             g_saveBlock[SAVE_WORD_TRACK_STATE(5)] = 1;
         },
         Paced({C}), 5, [] { EXPECT_EQ(g_trackId, 5); }},
        {"course: back", CourseSelectScreen, [] {}, Paced({B}), SCREEN_RESULT_BACK, [] {}},
        {"character: one human picks the second character", CharacterSelectScreen, [] {}, Paced({R, C}), 1,
         [] {
             EXPECT_EQ(g_playerBase[0].charId, 1);
             // The computer racers take the characters left over, in order, with the human's
             // choice removed.
             int want[5] = {1, 0, 2, 3, 4};
             for (int i = 1; i < 5; i++)
                 EXPECT_EQ(g_playerBase[i].charId, want[i]) << "racer " << i;
             EXPECT_EQ(g_charSelection[0], 1);
             EXPECT_EQ(g_charSelectIndex[0], 1);
         }},
        {"character: right skips a character not yet selectable", CharacterSelectScreen, [] {},
         Paced({R, R, R, R, R, C}), 1, [] { EXPECT_EQ(g_playerBase[0].charId, 3); }},
        {"character: the super form never races against character 0", CharacterSelectScreen,
         [] {
             // With every character state at 2, down then confirm picks the super form. The four
             // opponents checked below are then 9, 7, 5, 6 and 8.
             for (int c = 0; c < 10; c++)
                 g_saveBlock[SAVE_WORD_CHAR_STATE(c)] = 2;
         },
         Paced({D, C}), 1,
         [] {
             EXPECT_EQ(g_playerBase[0].charId, CHAR_SUPER_PEXO);
             EXPECT_EQ(g_superPexoSeed, 40);
             for (int i = 1; i < 5; i++) {
                 EXPECT_NE(g_playerBase[i].charId, CHAR_PEXO) << "racer " << i;
                 EXPECT_NE(g_playerBase[i].charId, CHAR_SUPER_PEXO) << "racer " << i;
             }
             int want[5] = {9, 7, 5, 6, 8};
             for (int i = 1; i < 5; i++)
                 EXPECT_EQ(g_playerBase[i].charId, want[i]) << "racer " << i;
         }},
        {"character: back", CharacterSelectScreen, [] {}, Paced({B}), SCREEN_RESULT_BACK, [] {}},
        {"title: start", TitleScreen, [] {}, Paced({S}), 1, [] {}},
        {"title: back and confirm together ask for the attract demo", TitleScreen, [] {}, Paced({B | C}), 2, [] {}},
        {"title: confirm toggles mirror mode when allowed", TitleScreen,
         [] { g_saveBlock[SAVE_WORD_MIRROR_ALLOWED] = 1; }, Paced({C, S}), 1, [] { EXPECT_EQ(g_mirrorMode, 1); }},
        {"title: confirm leaves mirror mode alone when not allowed", TitleScreen, [] {}, Paced({C, S}), 1,
         [] { EXPECT_EQ(g_mirrorMode, 0); }},
        {"logo screen ends by itself", VamoLogoScreen, [] {}, {}, 1, [] {}},
        {"second logo screen, skipped with start", QuillmereLogoScreen, [] {}, Paced({S}), 1, [] {}},
    };
    return cases;
}

void RunMenuCases(size_t first, size_t last) {
    std::vector<MenuCase> cases = MenuCases();
    // last is clamped to the table's size, so 100 means up to the end.
    for (size_t i = first; i < last && i < cases.size(); i++) {
        MenuCase& c = cases[i];
        FreshScreens();
        // target<int (*)()>() is non-null only when the std::function holds a plain function
        // pointer, so title cases given as TitleScreen itself get InitTitleScreen first. Because
        // setup runs after FreshScreens and that init, its changes are kept.
        if (c.screen.target<int (*)()>() && *c.screen.target<int (*)()>() == TitleScreen)
            InitTitleScreen();
        c.setup();
        s_script = c.script;
        EXPECT_EQ(c.screen(), c.want) << c.what;
        c.check();
    }
}

TEST(Screens, MenuResultsAndRaceState) {
    // Cases 0 to 9 cover the main menu, time attack, multiplayer mode and course selection.
    RunMenuCases(0, 10);
}

TEST(Screens, SelectionTitleAndLogoResults) {
    // Cases from 10 to the end cover character selection, the title and the logo screens.
    RunMenuCases(10, 100);
}

TEST(Screens, TwoHumansShareACharacterOnlyWithTheExtraButton) {
    const int R = MENU_RIGHT, C = MENU_CONFIRM_B, L = MENU_LEFT;
    // want2 is the second human's final character. A refusal at 70, a right at 100 and a confirm
    // at 130 give 1. Holding left together with confirm at 70 shares character 0.
    struct Case {
        const char* what;
        std::vector<Press> p2;
        int want2;
    } cases[] = {
        {"second human confirms the same character: refused, then moves right", {{70, C}, {100, R}, {130, C}}, 1},
        {"second human holds the extra button", {{70, C | L}}, 0},
    };
    for (const Case& c : cases) {
        FreshScreens();
        g_numViewports = 2;
        g_raceType = RACE_MULTIPLAYER;
        // Human 1 reads the keyboard word and human 2 reads s_p2Word, both driven by Hook.
        g_p1JoystickPtr = &g_p1ButtonState;
        g_p2JoystickPtr = &s_p2Word;
        // Human 1 starts on slot 0 and confirms; human 2 starts on slot 1 and moves left onto it.
        s_keysP1 = {{40, C}};
        s_p2Script = {{45, L}};
        for (const Press& p : c.p2)
            s_p2Script.push_back(p);
        EXPECT_EQ(CharacterSelectScreen(), 1) << c.what;
        EXPECT_EQ(g_playerBase[0].charId, 0) << c.what;
        EXPECT_EQ(g_playerBase[1].charId, c.want2) << c.what;
    }
    // Both pointers are cleared so that no later test reads these words through them.
    g_p1JoystickPtr = g_p2JoystickPtr = nullptr;
}

TEST(Screens, MultiplayerJoinCountsDevicesForTwelveSeconds) {
    const int C = MENU_CONFIRM_B;
    struct Case {
        const char* what;
        std::vector<Press> keys, pad;
        std::vector<Press> menu;
        int want;
    } cases[] = {
        {"nobody joins", {}, {}, {}, 0},
        {"one keyboard player", {{40, C}}, {}, {}, 1},
        {"keyboard and pad; a second press of the same device is no new player",
         {{40, C}, {80, C}}, {{60, C}}, {}, 2},
        {"back", {}, {}, {{50, MENU_BACK}}, SCREEN_RESULT_BACK},
    };
    for (const Case& c : cases) {
        FreshScreens();
        // With at least 100 ms a frame, the twelve seconds end within 120 frames.
        s_msPerSleep = 100;
        s_keysP1 = c.keys;
        s_pad0 = c.pad;
        s_script = c.menu;
        EXPECT_EQ(MultiPlayerScreen(), c.want) << c.what;
        if (c.want == 2) {
            // In join order the keyboard comes first and pad slot 0 second, and the humans'
            // joystick pointers follow that order.
            EXPECT_EQ(MultiJoinDevice(0), 0);
            EXPECT_EQ(MultiJoinDevice(1), 65536);
            EXPECT_EQ(g_p1JoystickPtr, &g_p1ButtonState);
            EXPECT_EQ(g_p2JoystickPtr, &g_joySlotState[0]);
        }
    }
    g_p1JoystickPtr = g_p2JoystickPtr = nullptr;
}

TEST(Screens, IdleTimeouts) {
    struct Case {
        const char* what;
        std::function<int()> screen;
        const char* env;
        int want;
        int minSeconds, maxSeconds;
    } cases[] = {
        {"main menu", MainMenuScreen, nullptr, SCREEN_RESULT_ATTRACT, 30, 32},
        {"course", CourseSelectScreen, nullptr, SCREEN_RESULT_ATTRACT, 30, 32},
        {"character", CharacterSelectScreen, nullptr, SCREEN_RESULT_ATTRACT, 30, 32},
        {"time attack", TimeAttackModeSelect, nullptr, SCREEN_RESULT_ATTRACT, 30, 32},
        {"title", TitleScreen, nullptr, 2, 44, 46},
        {"title with KELVAX_DEMO_TRACE (the fade-in comes first)", TitleScreen, "1", 2, 1, 9},
    };
    for (const Case& c : cases) {
        FreshScreens();
        s_msPerSleep = 250;   // four frames a second
        if (c.env)
            setenv("KELVAX_DEMO_TRACE", c.env, 1);
        // If the screen never fades out, s_leaveMs stays 0 and the unsigned difference wraps. From
        // a start of 1000000 that gives about 4293967 seconds, which fails the upper bound.
        unsigned start = s_ms;
        EXPECT_EQ(c.screen(), c.want) << c.what;
        // The moment the screen starts to fade out is when it gave up waiting.
        int seconds = static_cast<int>((s_leaveMs - start) / 1000);
        EXPECT_GE(seconds, c.minSeconds) << c.what;
        EXPECT_LE(seconds, c.maxSeconds) << c.what;
        // Unset after each case so the variable cannot change the later screens.
        unsetenv("KELVAX_DEMO_TRACE");
    }
}

TEST(Screens, FramesShowTheirText) {
    struct Case {
        const char* what;
        std::function<int()> screen;
        const char* text;
        int x, y, size;
        Rgb color;
    } cases[] = {
        {"main menu: the selected item's name", MainMenuScreen, "GRAND PRIX", 320 - 30 * 3 * 10 / 10 / 2 * 0 - 90, 400, 3,
         {255, 224, 64}},
        {"character: the first human's character", CharacterSelectScreen, "PEXO", 320 - 36, 200, 3, {255, 255, 255}},
        {"course: the course name", CourseSelectScreen, "ISLAND", 430 - 54, 390, 3, {255, 224, 64}},
        {"join: the countdown a second in", MultiPlayerScreen, "09", 320 - 36, 340, 6, {255, 224, 64}},
    };
    // Each x is the centre less half the text width, at 6 * size pixels a character. GRAND PRIX is
    // 10 * 18 = 180 wide, so it starts at 320 - 90 = 230; the middle term is multiplied by 0. PEXO
    // at size 3 and 09 at size 6 are both 72 wide, hence the 36.
    for (const Case& c : cases) {
        FreshScreens();
        bool seen = false;
        ExpectTextAtFrame(40, c.text, c.x, c.y, c.size, c.color, &seen);
        // Back at frame 60 ends each screen after the checked frame 40.
        s_script = {{60, MENU_BACK}};
        c.screen();
        EXPECT_TRUE(seen) << c.what;
    }
}

TEST(Screens, MenuTitleGlyphsComeFromTheArtPage) {
    FreshScreens();
    bool seen = false;
    s_onDraw = [&](int f) {
        if (f != 40)
            return;
        seen = true;
        // "MAIN MENU" centred at 320, y 40, a gap between its words: the M is the first glyph.
        int32_t ids[33];
        StringToGlyphIds("MAIN MENU", ids);
        // The title's glyph width plus one word gap for its single space, halved and taken from
        // the centre, gives the left edge of the M.
        int x0 = 320 - (MeasureGlyphString(ids) + GLYPH_WORD_GAP) / 2;
        int art = g_uiTexPage + 1;
        // Each row of the art page holds 256 texels of 16-bit colour. The five-bit red, green and
        // blue fields at bits 11, 6 and 0 are widened before comparing.
        const uint16_t* px = g_tpagePixelBuf[art];
        ASSERT_NE(px, nullptr);
        int compared = 0, bad = 0;
        for (int ty = 0; ty < 10; ty++)
            for (int tx = 0; tx < 9; tx++) {
                uint16_t p = px[(218 + ty) * 256 + 65 + tx];
                if (TpageIsKey(p))
                    continue;
                // Glyphs are drawn at twice texel size, so texel (tx, ty) is read at the centre of
                // its 2x2 block.
                Rgb c = ReadPixel(x0 + 2 * tx + 1, 40 + 2 * ty + 1);
                Rgb want = {Widen5(p >> 11), Widen5((p >> 6) & 31), Widen5(p & 31)};
                compared++;
                bad += std::abs(c.r - want.r) > 40 || std::abs(c.g - want.g) > 40 || std::abs(c.b - want.b) > 40;
            }
        EXPECT_GT(compared, 10);
        // Up to a fifth of the compared texels may differ by more than 40 in a channel.
        EXPECT_LE(bad, compared / 5);
    };
    s_script = {{60, MENU_BACK}};
    EXPECT_EQ(MainMenuScreen(), SCREEN_RESULT_BACK);
    EXPECT_TRUE(seen);
}

TEST(Screens, MissingArtDrawsWithoutItAndStillAnswers) {
    // A data directory with no front-end pictures at all.
    ScopedTempWorkDir empty("screens-empty");
    // The screens run in an empty working directory, and each must still return the answer its
    // presses choose.
    FreshScreens();
    s_script = Paced({MENU_RIGHT, MENU_CONFIRM_B});
    EXPECT_EQ(MainMenuScreen(), 2);
    s_script = Paced({MENU_CONFIRM_B});
    EXPECT_EQ(CourseSelectScreen(), 1);
    s_script = Paced({MENU_CONFIRM_B});
    EXPECT_EQ(CharacterSelectScreen(), 1);
    InitTitleScreen();
    s_script = Paced({MENU_START});
    EXPECT_EQ(TitleScreen(), 1);
    // s_script still holds the start press at frame 40 from the title's run.
    EXPECT_EQ(VamoLogoScreen(), 1);
}

TEST(Screens, DamagedArtIsCutOrPaddedAndStillAnswers) {
    std::string dir = MakeWritableDataDir("screens-damaged");
    ScopedChdir cd(dir);
    // Replace the menu art and the background with short, empty and oversized files.
    // BIN and GENERAL are links into the shared data set: replace the links, not their files.
    ASSERT_EQ(unlink((dir + "/BIN").c_str()), 0);
    ASSERT_EQ(unlink((dir + "/GENERAL").c_str()), 0);
    ASSERT_EQ(system(("mkdir -p '" + dir + "/BIN/OPTION' '" + dir + "/BIN/TITLES' '" + dir + "/GENERAL'").c_str()),
              0);
    // The replacements are a 1000-byte file that is too short, 786432 bytes (256 * 256 * 3 * 4)
    // that is too long, an empty file, and a 7-byte background.
    std::vector<uint8_t> shortFile(1000, 0x7F), huge(256 * 256 * 3 * 4, 0x20);
    WriteWholeFile(dir + "/BIN/OPTION/SMODE00.RAW", shortFile.data(), shortFile.size());
    WriteWholeFile(dir + "/BIN/OPTION/SCHAR00.RAW", huge.data(), huge.size());
    WriteWholeFile(dir + "/BIN/OPTION/SCRSE00.RAW", "", 0);
    WriteWholeFile(dir + "/BIN/TITLES/TITLES.RAW", shortFile.data(), shortFile.size());
    WriteWholeFile(dir + "/GENERAL/KELVAX.RAW", shortFile.data(), 7);
    // FreshScreens runs after the files are written, and each screen must still answer its confirm
    // or start.
    FreshScreens();
    s_script = Paced({MENU_CONFIRM_B});
    EXPECT_EQ(MainMenuScreen(), 1);
    s_script = Paced({MENU_CONFIRM_B});
    EXPECT_EQ(CharacterSelectScreen(), 1);
    s_script = Paced({MENU_CONFIRM_B});
    EXPECT_EQ(CourseSelectScreen(), 1);
    InitTitleScreen();
    s_script = Paced({MENU_START});
    EXPECT_EQ(TitleScreen(), 1);
}

// Texels of the glyphs of `word` (no spaces) drawn from x0, y against the art page: returns
// the glyphs compared and counts the screen pixels that differ from their texels.
int CompareGlyphWord(const char* word, int x0, int y, int* compared, int* bad) {
    int32_t ids[33];
    StringToGlyphIds(word, ids);
    const uint16_t* px = g_tpagePixelBuf[g_uiTexPage + 1];
    // Without the art page nothing is compared and 0 glyphs are returned, which fails the callers'
    // glyph counts.
    if (!px)
        return 0;
    int glyphs = 0, x = x0;
    for (int i = 0; ids[i] != -1; i++, glyphs++) {
        // A glyph cell gives its x and y on the art page and its width in texels; its height is
        // GLYPH_TEXEL_HEIGHT.
        const int* cell = g_romGlyphTable[ids[i]];
        int lit = 0;
        for (int ty = 0; ty < GLYPH_TEXEL_HEIGHT; ty++)
            for (int tx = 0; tx < cell[2]; tx++) {
                uint16_t p = px[(cell[1] + ty) * 256 + cell[0] + tx];
                if (TpageIsKey(p))
                    continue;
                lit++;
                Rgb c = ReadPixel(x + 2 * tx + 1, y + 2 * ty + 1);
                Rgb want = {Widen5(p >> 11), Widen5((p >> 6) & 31), Widen5(p & 31)};
                ++*compared;
                *bad += std::abs(c.r - want.r) > 40 || std::abs(c.g - want.g) > 40 || std::abs(c.b - want.b) > 40;
            }
        EXPECT_GT(lit, 0) << "glyph " << word[i] << " of " << word << " has no texels";
        // Glyphs sit side by side at twice their texel width with no gap, so only words without
        // spaces can be compared.
        x += 2 * cell[2];
    }
    return glyphs;
}

TEST(Screens, NetworkScreenSaysNetworkPlayComesLaterAndAnyKeyLeaves) {
    struct Case {
        const char* what;
        int bits;
    } cases[] = {{"confirm", MENU_CONFIRM_B}, {"back", MENU_BACK}, {"start", MENU_START}, {"right", MENU_RIGHT}};
    // Any of the four keys pressed at frame 60 leaves with SCREEN_RESULT_BACK.
    for (const Case& c : cases) {
        FreshScreens();
        bool seen = false;
        s_onDraw = [&](int f) {
            if (f != 40)
                return;
            seen = true;
            // Both lines in the art page's glyphs: the first word of each, and "IN" of the second.
            int compared = 0, bad = 0;
            int32_t ids[33];
            StringToGlyphIds("NETWORKPLAY", ids);
            // NETWORK PLAY is centred on 320: its glyphs plus one word gap.
            int w0 = MeasureGlyphString(ids) + GLYPH_WORD_GAP;
            EXPECT_EQ(CompareGlyphWord("NETWORK", 320 - w0 / 2, 160, &compared, &bad), 7);
            StringToGlyphIds("COMESINALATERVERSION", ids);
            // COMES IN A LATER VERSION has four gaps between its five words, so IN starts after
            // COMES and one gap.
            int w1 = MeasureGlyphString(ids) + 4 * GLYPH_WORD_GAP;
            StringToGlyphIds("COMES", ids);
            int inX = 320 - w1 / 2 + MeasureGlyphString(ids) + GLYPH_WORD_GAP;
            EXPECT_EQ(CompareGlyphWord("IN", inX, 220, &compared, &bad), 2);
            EXPECT_GT(compared, 40);
            EXPECT_LE(bad, compared / 5);
        };
        s_script = {{60, c.bits}};
        EXPECT_EQ(NetworkScreen(), SCREEN_RESULT_BACK) << c.what;
        EXPECT_TRUE(seen) << c.what;
    }
    // The line table itself must still carry the words.
    std::string lines = std::string(g_networkLaterLines[0]) + " " + g_networkLaterLines[1];
    EXPECT_NE(lines.find("LATER VERSION"), std::string::npos);
}

// The pixels of a screen area at frame 40 of a screen run.
std::vector<Rgb> AreaAtFrame40(const std::function<int()>& screen, const std::function<void()>& setup, int x0, int y0,
                               int x1, int y1) {
    FreshScreens();
    setup();
    std::vector<Rgb> area;
    // Appends to `area` by reference, once, on frame 40.
    s_onDraw = [&](int f) {
        if (f != 40)
            return;
        for (int y = y0; y < y1; y++)
            for (int x = x0; x < x1; x++)
                area.push_back(ReadPixel(x, y));
    };
    // Back at 60 and start at 62 end screens that answer to either key.
    s_script = {{60, MENU_BACK}, {62, MENU_START}};
    screen();
    // Cleared before returning because the hook refers to this function's locals.
    s_onDraw = nullptr;
    return area;
}

TEST(Screens, RacerModelsStandOnTheirScreens) {
    struct Case {
        const char* what;
        std::function<int()> screen;
        std::function<void()> setup;
        int x0, y0, x1, y1;
        int minPixels;
    } cases[] = {
        {"character selection: the human's racer above its name", CharacterSelectScreen, [] {}, 270, 80, 370, 196,
         800},
        {"character selection: two podiums", CharacterSelectScreen, [] { g_numViewports = 2; }, 160, 80, 260, 196,
         800},
        {"results: the racer right of the times", [] { return ResultsScreen(0); },
         [] {
             g_savedNumHumans = 1;
             g_playerBase[0].charId = g_playerBase[0].displayCharId = 2;
         },
         490, 200, 610, 340, 800},
        {"time ranking: the chosen character", TimeRankingScreen, [] {}, 490, 200, 610, 340, 800},
        {"title: the racers on the hill", [] { return TitleScreen(); }, [] { InitTitleScreen(); }, 20, 330, 250, 400,
         60},
    };
    for (const Case& c : cases) {
        std::vector<Rgb> shown = AreaAtFrame40(c.screen, c.setup, c.x0, c.y0, c.x1, c.y1);
        // The same frame with every model emptied: what differs is the racers.
        ModelMeta saved[CHAR_MODEL_COUNT];
        std::memcpy(saved, g_modelMeta, sizeof(saved));
        // limbCount 0 for every model. The saved copy is put back straight after, so later cases
        // and tests pose whole models.
        for (ModelMeta& m : g_modelMeta)
            m.limbCount = 0;
        std::vector<Rgb> without = AreaAtFrame40(c.screen, c.setup, c.x0, c.y0, c.x1, c.y1);
        std::memcpy(g_modelMeta, saved, sizeof(saved));
        ASSERT_EQ(shown.size(), without.size()) << c.what;
        ASSERT_FALSE(shown.empty()) << c.what;
        int differ = 0;
        // A pixel counts as differing when its three channel differences add up to more than 30.
        for (size_t i = 0; i < shown.size(); i++)
            differ += std::abs(shown[i].r - without[i].r) + std::abs(shown[i].g - without[i].g) +
                          std::abs(shown[i].b - without[i].b) >
                      30;
        EXPECT_GE(differ, c.minPixels) << c.what;
    }
}

// Each front-end file missing, then cut short: its screen still runs to its answer, drawing
// without that picture, and names the file once.
TEST(Screens, EachMissingOrCutFrontEndFileIsLoggedOnceAndTheScreenRuns) {
    std::string dir = MakeWritableDataDir("screens-bad-files");
    ScopedChdir cd(dir);
    // BIN and GENERAL are links into the shared data set: work on copies of them.
    ASSERT_EQ(system("for d in BIN GENERAL; do cp -rL $d $d.copy && rm $d && mv $d.copy $d; done"), 0);
    const int B = MENU_BACK, S = MENU_START;
    struct Case {
        const char* file;
        std::function<int()> screen;
        std::vector<Press> script;
        int want;
    } cases[] = {
        {"BIN/OPTION/SMODE00.RAW", MainMenuScreen, Paced({B}), SCREEN_RESULT_BACK},
        {"BIN/OPTION/STAMOD00.RAW", TimeAttackModeSelect, Paced({B}), SCREEN_RESULT_BACK},
        {"BIN/OPTION/SMPMOD00.RAW", MultiPlayerModeSelect, Paced({B}), SCREEN_RESULT_BACK},
        {"BIN/OPTION/MP00.RAW", MultiPlayerScreen, Paced({B}), SCREEN_RESULT_BACK},
        {"BIN/OPTION/SCHAR00.RAW", CharacterSelectScreen, Paced({B}), SCREEN_RESULT_BACK},
        {"BIN/OPTION/SCRSE00.RAW", CourseSelectScreen, Paced({B}), SCREEN_RESULT_BACK},
        {"BIN/OPTION/SCRSE01.RAW", CourseSelectScreen, Paced({B}), SCREEN_RESULT_BACK},
        {"BIN/OPTION/OPT00.RAW", OptionsMenuScreen, Paced({B}), 1},
        {"BIN/OPTION/OPT01.RAW", OptionsMenuScreen, Paced({B}), 1},
        {"BIN/OPTION/CTRL00.RAW", OptionsMenuScreen, Paced({B}), 1},
        {"BIN/OPTION/LOAD00.RAW", LoadSaveScreen, Paced({B}), SCREEN_RESULT_BACK},
        {"BIN/OPTION/RANK00.RAW", TimeRankingScreen, Paced({B}), SCREEN_RESULT_BACK},
        {"BIN/OPTION/NET00.RAW", NetworkScreen, Paced({B}), SCREEN_RESULT_BACK},
        {"BIN/RESULT/RES00.RAW", [] { return ResultsScreen(1); }, Paced({S}), 1},
        {"BIN/RESULT/EM00.RAW", [] { ShowEmeraldUnlockScreen(); return 1; }, {}, 1},
        {"BIN/RESULT/EM01.RAW", [] { ShowEmeraldUnlockScreen(); return 1; }, {}, 1},
        {"GENERAL/KELVAX.RAW", MainMenuScreen, Paced({B}), SCREEN_RESULT_BACK},
        {"BIN/TITLES/VAMOLOGO.RAW", VamoLogoScreen, {}, 1},
        {"BIN/TITLES/QMLOGO.RAW", QuillmereLogoScreen, {}, 1},
        {"BIN/TITLES/TITLES.RAW", [] { InitTitleScreen(); return TitleScreen(); }, Paced({S}), 1},
        {"BIN/TITLES/TITLES3.BIN", [] { InitTitleScreen(); return TitleScreen(); }, Paced({S}), 1},
        {"BIN/OPTION/OPTION3.BIN", [] { InitOptionStuff(); return MainMenuScreen(); }, Paced({B}), SCREEN_RESULT_BACK},
        {"BIN/END/EMERALDS.RAW",
         [] {
             g_gpResultFlag = 1;   // the first slide, then start with confirm ends the credits
             int r = CreditsScreen();
             g_gpResultFlag = 0;
             return r;
         },
         Paced({S | MENU_CONFIRM_B}), 1},
    };
    for (const Case& c : cases) {
        bool ok = false;
        // The intact bytes are kept both to cut from and to restore the file after its two runs.
        std::vector<uint8_t> bytes = ReadWholeFile(c.file, &ok);
        ASSERT_TRUE(ok) << c.file;
        // Cut runs keep a third of the file plus one byte.
        for (int cut = 0; cut < 2; cut++) {
            // Missing, then cut inside its first rows.
            if (cut)
                WriteWholeFile(c.file, bytes.data(), bytes.size() / 3 + 1);
            else
                unlink(c.file);
            FreshScreens();
            g_savedNumHumans = 2;
            s_script = c.script;
            testing::internal::CaptureStderr();
            int got = c.screen();
            std::string log = testing::internal::GetCapturedStderr();
            const char* what = cut ? "cut short" : "missing";
            EXPECT_EQ(got, c.want) << c.file << " " << what;
            // The logged name is counted from after the first directory: for
            // BIN/OPTION/SMODE00.RAW it looks for OPTION/SMODE00.RAW.
            std::string name = std::string(c.file).substr(std::string(c.file).find('/') + 1);
            size_t n = 0;
            for (size_t at = log.find(name); at != std::string::npos; at = log.find(name, at + 1))
                n++;
            EXPECT_EQ(n, 1u) << c.file << " " << what << ":\n" << log;
        }
        // The whole file is put back before the next case, so each run lacks only one file.
        WriteWholeFile(c.file, bytes.data(), bytes.size());
    }
    // Option data is loaded again from the restored files, so what the missing or cut OPTION3.BIN
    // left behind does not outlive the test.
    InitOptionStuff();
}

}  // namespace
