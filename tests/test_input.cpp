// Input words, key and controller map files, pause handling, recording and playback,
// and the key-capture helpers.
#include <gtest/gtest.h>

#include <SDL.h>

#include <cstring>
#include <string>
#include <vector>

#include "render/fade_overlay.h"
#include "persist/ghost.h"
#include "input/input.h"
#include "input/input_words.h"
#include "input/key_capture.h"
#include "core/kelvax_globals.h"
#include "ui/pause_menu.h"
#include "platform/platform.h"
#include "race_world.h"
#include "test_support.h"
#include "shell/game_loop.h"

namespace {

// Key-state codes of the default maps.
enum {
    // Each code indexes g_diKeyboardState, and a key counts as held when its byte is 0x80. The
    // first ten codes, in order, are player 1's default map and the next ten are player 2's, the
    // same order as kDefaultKeys. K_Q is in neither map.
    K_RETURN = 0x1C, K_LEFT = 0xCB, K_RIGHT = 0xCD, K_UP = 0xC8, K_DOWN = 0xD0, K_SPACE = 0x39,
    K_A = 0x1E, K_Z = 0x2C, K_X = 0x2D, K_1 = 0x02,
    K_P = 0x19, K_J = 0x24, K_L = 0x26, K_I = 0x17, K_K = 0x25, K_O = 0x18, K_U = 0x16,
    K_N = 0x31, K_M = 0x32, K_2 = 0x03, K_Q = 0x10,
};

// A fresh local race: defaults, nothing held, no countdown, one viewport.
void ResetInputWorld() {
    // Polling reads the keyboard only while g_diDeviceReady is set (see the end of the first
    // test). A capacity of one gives recording a single channel that spans the whole buffer.
    FreshRaceWorld();
    g_diDeviceReady = 1;
    SetRecordingCapacity(1);
    ResetInputRecording();
    ResetPauseMenuState();
}

void Hold(std::initializer_list<int> codes) {
    // The whole table is cleared first, so keys from an earlier call never stay held.
    memset(g_diKeyboardState, 0, sizeof(g_diKeyboardState));
    for (int c : codes)
        g_diKeyboardState[c] = 0x80;
}

// Every test here starts from the same world, so no held key, recording index or pause state
// carries over from the test before.
class InputTest : public testing::Test {
protected:
    void SetUp() override { ResetInputWorld(); }
};

}  // namespace

// One keyboard gives two words. Player 1's keys set bits in g_p1ButtonState and player 2's in
// g_p2ButtonState, using the same bit per role: left 0x4000, right 0x8000, up 0x1000, down 0x2000,
// start 0x0800, then 0x0400, 0x0100, 0x0008, 0x0080 and 0x0040 for the other five keys.
TEST_F(InputTest, KeyboardWordsOfBothPlayersOnOneKeyboard) {
    struct Case {
        std::vector<int> keys;
        uint16_t p1, p2;
    } cases[] = {
        {{}, 0, 0},
        {{K_RETURN}, 0x0800, 0},
        {{K_LEFT, K_UP}, 0x4000 | 0x1000, 0},
        {{K_RIGHT, K_DOWN}, 0x8000 | 0x2000, 0},
        {{K_SPACE, K_A}, 0x0400 | 0x0100, 0},
        {{K_Z, K_X, K_1}, 0x0008 | 0x0080 | 0x0040, 0},
        {{K_P, K_J, K_L}, 0, 0x0800 | 0x4000 | 0x8000},
        {{K_I, K_K, K_O, K_U}, 0, 0x1000 | 0x2000 | 0x0400 | 0x0100},
        {{K_N, K_M, K_2}, 0, 0x0008 | 0x0080 | 0x0040},
        {{K_UP, K_I, K_A, K_U}, 0x1000 | 0x0100, 0x1000 | 0x0100},
        {{K_Q}, 0, 0},
    };
    // Each case clears the table itself, so only that case's keys are down when the devices are
    // polled.
    for (const Case& c : cases) {
        memset(g_diKeyboardState, 0, sizeof(g_diKeyboardState));
        for (int k : c.keys)
            g_diKeyboardState[k] = 0x80;
        PollAllInputDevices();
        EXPECT_EQ(g_p1ButtonState, c.p1) << "first key " << (c.keys.empty() ? -1 : c.keys[0]);
        EXPECT_EQ(g_p2ButtonState, c.p2) << "first key " << (c.keys.empty() ? -1 : c.keys[0]);
    }

    // Until the input devices are up, the keyboard gives nothing.
    Hold({K_RETURN, K_P});
    // With the keys still held, clearing the ready flag alone must zero both words.
    g_diDeviceReady = 0;
    PollAllInputDevices();
    EXPECT_EQ(g_p1ButtonState, 0);
    EXPECT_EQ(g_p2ButtonState, 0);
}

// SDL key events feed the live table that ReadInput polls. Return is player 1's start (0x0800) and
// L is player 2's right (0x8000), so the combined word is 0x8800.
TEST_F(InputTest, ReadInputCombinesTheLiveKeyTable) {
    SDL_Event ev;
    memset(&ev, 0, sizeof(ev));
    ev.type = SDL_KEYDOWN;
    ev.key.keysym.scancode = SDL_SCANCODE_RETURN;
    HandleSDLEvent(&ev);
    ev.key.keysym.scancode = SDL_SCANCODE_L;
    HandleSDLEvent(&ev);
    ReadInput();
    EXPECT_EQ(g_combinedInputState, 0x0800 | 0x8000);
    EXPECT_EQ(g_inputBits, 0x88);
    // The scancode is still L at this point, so L is released before Return.
    ev.type = SDL_KEYUP;
    HandleSDLEvent(&ev);
    ev.key.keysym.scancode = SDL_SCANCODE_RETURN;
    HandleSDLEvent(&ev);
    ReadInput();
    EXPECT_EQ(g_combinedInputState, 0);
}

// With one viewport, both players' keys are ORed into racer 0. Up (0x1000) from each player
// collapses into the single bit 0x1000, and player 2's O adds 0x0400 to player 1's left.
TEST_F(InputTest, RacerWordsSingleAndSplitScreen) {
    // One viewport: every device drives racer 0.
    Hold({K_UP, K_I});
    UpdatePerPlayerInput();
    EXPECT_EQ(g_perPlayerInput[0], 0x1000);
    Hold({K_LEFT, K_O});
    UpdatePerPlayerInput();
    EXPECT_EQ(g_perPlayerInput[0], 0x4000 | 0x0400);
    EXPECT_EQ(g_perPlayerInput[1], 0);

    // Two humans on one keyboard, each on the source the multiplayer screen assigned.
    g_raceType = RACE_MULTIPLAYER;
    // Racer n now reads the word behind its own joystick pointer, and g_combinedInputState still
    // ORs both: 0x4100 | 0x8100 gives 0xC100.
    g_numPlayers = g_numViewports = g_numHumans = 2;
    SetRecordingCapacity(2);
    g_p1JoystickPtr = &g_p1ButtonState;
    g_p2JoystickPtr = &g_p2ButtonState;
    Hold({K_LEFT, K_A, K_L, K_U});
    UpdatePerPlayerInput();
    EXPECT_EQ(g_perPlayerInput[0], 0x4000 | 0x0100);
    EXPECT_EQ(g_perPlayerInput[1], 0x8000 | 0x0100);
    EXPECT_EQ(g_perPlayerInput[2], 0);
    EXPECT_EQ(g_combinedInputState, 0x4000 | 0x8000 | 0x0100);

    // A racer without a source gets a zero word.
    g_p2JoystickPtr = nullptr;
    UpdatePerPlayerInput();
    EXPECT_EQ(g_perPlayerInput[1], 0);
}

// Left/right (0x4000/0x8000) and 0x0008/0x0080 trade places only when exactly one bit of the pair
// is set, and all other bits pass through. For example, 0x5008 becomes 0x9080, while 0xC000 stays
// 0xC000.
TEST(InputMirror, SwapsOnlySinglesOfEachPair) {
    struct { uint16_t in, out; } cases[] = {
        {0x4000, 0x8000}, {0x8000, 0x4000}, {0xC000, 0xC000},
        {0x0008, 0x0080}, {0x0080, 0x0008}, {0x0088, 0x0088},
        {0x4008 | 0x1000, 0x8080 | 0x1000}, {0x0400, 0x0400}, {0, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MirrorInputLR(c.in), c.out) << std::hex << c.in;
}

// Mirror mode swaps the live racer's word: left plus Z (0x4008) becomes 0x8080.
TEST_F(InputTest, MirrorModeSwapsRacerWordsButNotTheGhost) {
    g_mirrorMode = 1;
    Hold({K_LEFT, K_Z});
    UpdatePerPlayerInput();
    EXPECT_EQ(g_perPlayerInput[0], 0x8000 | 0x0080);
    Hold({K_LEFT, K_RIGHT});
    UpdatePerPlayerInput();
    EXPECT_EQ(g_perPlayerInput[0], 0xC000);

    // In time attack with ghost data, racer 1 reads g_taGhostBuffer. Its left bit arrives
    // unmirrored even though g_mirrorMode is still 1.
    g_raceType = RACE_TIMEATTACK;
    g_numPlayers = 2;
    g_ghostDataExists = 1;
    g_taGhostBuffer[0] = 0x4000;
    g_ghostTotalFrames = 1;
    Hold({});
    UpdatePerPlayerInput();
    EXPECT_EQ(g_perPlayerInput[1], 0x4000);
}

// all is the OR of every player 1 bit: 0xC000 | 0x3000 | 0x0800 | 0x0400 | 0x0100 | 0x00C8 =
// 0xFDC8.
TEST_F(InputTest, CountdownMaskAndTheNetworkWord) {
    Hold({K_LEFT, K_RIGHT, K_UP, K_DOWN, K_RETURN, K_SPACE, K_A, K_Z, K_X, K_1});
    const uint16_t all = 0xFDC8;
    // Above 60 countdown ticks the racer word is zero and nothing is recorded. From 60 down,
    // 0xFDC8 & 0x3957 = 0x3940 passes, which drops left, right, 0x0400, 0x0008 and 0x0080. The
    // network word ORs in 0x0006 in every case.
    struct { int countdown; uint16_t word; uint16_t net; } cases[] = {
        {210, 0, 0x0006},
        {61, 0, 0x0006},
        {60, all & 0x3957, (all & 0x3957) | 0x0006},
        {1, all & 0x3957, (all & 0x3957) | 0x0006},
    };
    for (const auto& c : cases) {
        ResetInputRecording();
        g_introCountdown = c.countdown;
        UpdatePerPlayerInput();
        EXPECT_EQ(g_perPlayerInput[0], c.word) << "countdown " << c.countdown;
        EXPECT_EQ(ReadLocalInput(), c.net) << "countdown " << c.countdown;
        if (c.countdown <= 60) {
            // Recorded words never carry the start bit.
            ASSERT_EQ(g_ghostWriteIndex, 1);
            // 0x3940 & 0xF7FF = 0x3140: the start bit 0x0800 is removed before storing.
            EXPECT_EQ(g_taGhostSource[0], c.word & 0xF7FF) << "countdown " << c.countdown;
        } else {
            EXPECT_EQ(g_ghostWriteIndex, 0) << "countdown " << c.countdown;
        }
    }
    // At countdown zero the network word carries every held bit plus 0x0006, giving 0xFDCE.
    g_introCountdown = 0;
    EXPECT_EQ(ReadLocalInput(), all | 0x0006);
    // ReadLocalInput mirrors too: after only a poll, held left reads back as right, 0x8000 |
    // 0x0006.
    g_mirrorMode = 1;
    Hold({K_LEFT});
    PollAllInputDevices();
    EXPECT_EQ(ReadLocalInput(), 0x8006);
}

namespace {

// One race frame's input: the keys held this frame through the platform table.
void PressFrame(std::initializer_list<SDL_Scancode> held) {
    // Each of the three keys gets a down or up event every frame, so any key not listed is
    // released. The calls then run in frame order: read devices, update pause, then build racer
    // words.
    static const SDL_Scancode all[] = {SDL_SCANCODE_RETURN, SDL_SCANCODE_UP, SDL_SCANCODE_DOWN};
    SDL_Event ev;
    memset(&ev, 0, sizeof(ev));
    for (SDL_Scancode sc : all) {
        bool down = false;
        for (SDL_Scancode h : held)
            down = down || h == sc;
        ev.type = down ? SDL_KEYDOWN : SDL_KEYUP;
        ev.key.keysym.scancode = sc;
        HandleSDLEvent(&ev);
    }
    ReadInput();
    UpdatePauseInput();
    UpdatePerPlayerInput();
}

}  // namespace

// g_pauseLatch becomes 1 on a press that toggles pause and drops to 0 only when start is released.
// This is how one press gives exactly one toggle.
TEST_F(InputTest, PauseTogglesOncePerPress) {
    PressFrame({SDL_SCANCODE_RETURN});
    EXPECT_EQ(g_isPaused, 1);
    EXPECT_EQ(g_pauseLatch, 1);
    // Holding start keeps the menu open and picks nothing.
    for (int i = 0; i < 5; i++)
        PressFrame({SDL_SCANCODE_RETURN});
    EXPECT_EQ(g_isPaused, 1);
    PressFrame({});
    EXPECT_EQ(g_isPaused, 1);
    EXPECT_EQ(g_pauseLatch, 0);
    // A second press chooses "continue".
    PressFrame({SDL_SCANCODE_RETURN});
    EXPECT_EQ(g_isPaused, 0);
    EXPECT_EQ(g_pauseLatch, 1);
    // Holding start after resuming does not pause again until it is released.
    for (int i = 0; i < 5; i++)
        PressFrame({SDL_SCANCODE_RETURN});
    EXPECT_EQ(g_isPaused, 0);
    PressFrame({});
    EXPECT_EQ(g_pauseLatch, 0);
    PressFrame({SDL_SCANCODE_RETURN});
    EXPECT_EQ(g_isPaused, 1);
    PressFrame({});

    // Down twice (one step per press) and start: quit, with a fade-out.
    PressFrame({SDL_SCANCODE_DOWN});
    // Down is still held from the previous frame, so the selection does not advance again. This
    // frame leaves it at 1.
    PressFrame({SDL_SCANCODE_DOWN});
    EXPECT_EQ(GetPauseMenuSelection(), 1);
    PressFrame({});
    PressFrame({SDL_SCANCODE_DOWN});
    EXPECT_EQ(GetPauseMenuSelection(), 2);
    PressFrame({});
    // Selection 2 is quit: it sets the race result, the exit flag, and a fade-out at speed 16.
    PressFrame({SDL_SCANCODE_RETURN});
    EXPECT_EQ(g_raceResult, RACE_RESULT_QUIT);
    EXPECT_EQ(g_exitRaceFlag, 1);
    EXPECT_EQ(g_fadeState, FADE_OUT);
    EXPECT_EQ(g_fadeSpeed, 16);
    PressFrame({});
}

// Each case blocks pausing on its own: an intro countdown, a fade-in, a demo replay, or a nonzero
// post-race camera mode. The world is reset per case so that a latch or pause from one case cannot
// hide the next.
TEST_F(InputTest, StartDoesNotPauseDuringCountdownFadeDemoOrPostRace) {
    struct { int countdown, fade, demo, post; } cases[] = {
        {5, 0, 0, 0}, {0, FADE_IN, 0, 0}, {0, 0, DEMO_REPLAY, 0}, {0, 0, 0, 3}};
    for (const auto& c : cases) {
        ResetInputWorld();
        g_introCountdown = c.countdown;
        g_fadeState = c.fade;
        g_demoMode = c.demo;
        g_postRaceCameraMode = c.post;
        PressFrame({SDL_SCANCODE_RETURN});
        EXPECT_EQ(g_isPaused, 0);
        PressFrame({});
    }
}

// 32768 / 3 = 10922 remainder 2, so the three channels cover indices 0 to 32765. The 0xABCD fill
// shows that indices 32766 and 32767 are never written.
TEST_F(InputTest, RecordingStopsAtItsCapacity) {
    // Three viewports: channels of 10922 words at 0, 10922 and 21844; the last two words
    // of the buffer belong to no channel.
    for (auto& w : g_taGhostSource)
        w = 0xABCD;
    g_raceType = RACE_MULTIPLAYER;
    g_numPlayers = g_numViewports = g_numHumans = 3;
    SetRecordingCapacity(3);
    ASSERT_EQ(g_ghostMaxFrames, 10922);
    g_p1JoystickPtr = &g_p1ButtonState;
    g_p2JoystickPtr = &g_p2ButtonState;
    Hold({K_UP, K_I});
    // 11000 ticks run past the 10922-word capacity, and writing must stop at the channel end, not
    // spill into the next channel.
    for (int t = 0; t < 11000; t++)
        UpdatePerPlayerInput();
    EXPECT_EQ(g_ghostWriteIndex, 10922);
    EXPECT_EQ(g_taGhostSource[0], 0x1000);
    EXPECT_EQ(g_taGhostSource[10921], 0x1000);
    EXPECT_EQ(g_taGhostSource[10922], 0x1000);   // channel 1
    EXPECT_EQ(g_taGhostSource[21844], 0);        // channel 2 has no source
    EXPECT_EQ(g_taGhostSource[32766], 0xABCD);
    EXPECT_EQ(g_taGhostSource[32767], 0xABCD);

    // A full channel 0 takes no end mark: channel 1's first tick stays.
    WriteRecordingEndMark();
    EXPECT_EQ(g_taGhostSource[10922], 0x1000);

    // One viewport fills the whole buffer and no more.
    ResetInputWorld();
    // One channel spans all 32768 words, and 32800 ticks check that both the index and the end
    // mark stay inside the buffer.
    for (int t = 0; t < 32800; t++)
        UpdatePerPlayerInput();
    EXPECT_EQ(g_ghostWriteIndex, 32768);
    WriteRecordingEndMark();
}

TEST_F(InputTest, PlaybackFeedsTheRecordingBackAndEndsAtItsEnd) {
    // Recording runs with mirror on, so the stored words are already mirrored. Each expected word
    // drops the start bit the same way the recorder does.
    g_mirrorMode = 1;
    const int ticks = 40;
    std::vector<uint16_t> recorded;
    for (int t = 0; t < ticks; t++) {
        if (t % 3 == 0)
            Hold({K_LEFT, K_A});
        else if (t % 3 == 1)
            Hold({K_UP, K_Z, K_RETURN});
        else
            Hold({});
        g_combinedInputState = 0;
        UpdatePerPlayerInput();
        recorded.push_back(g_perPlayerInput[0] & 0xF7FF);
    }
    ASSERT_EQ(g_ghostWriteIndex, ticks);
    WriteRecordingEndMark();

    // The replay: same configuration, words from the buffer, live keys ignored.
    g_demoMode = DEMO_REPLAY;
    // Replay rewinds the indices and keeps mirror mode. Words must come back exactly as stored,
    // not mirrored a second time, and held right must have no effect.
    ResetInputRecording();
    Hold({K_RIGHT});
    for (int t = 0; t < ticks; t++) {
        UpdatePerPlayerInput();
        ASSERT_EQ(g_perPlayerInput[0], recorded[t]) << "tick " << t;
    }
    // The tick after the last recorded word hits the end mark. It yields zero and moves the read
    // index to at least g_ghostMaxFrames, so every later tick also yields zero.
    UpdatePerPlayerInput();
    EXPECT_EQ(g_perPlayerInput[0], 0);
    EXPECT_GE(g_ghostReadIndex, g_ghostMaxFrames);
    for (int t = 0; t < 5; t++) {
        UpdatePerPlayerInput();
        EXPECT_EQ(g_perPlayerInput[0], 0);
    }
    EXPECT_EQ(g_ghostWriteIndex, 0);   // playing back records nothing

    // Start on any device still reaches the combined word so the demo can be left.
    Hold({K_P});
    UpdatePerPlayerInput();
    EXPECT_EQ(g_combinedInputState & 0x0800, 0x0800);
}

TEST_F(InputTest, GhostInputEndsAtItsLengthWhateverTheCountSays) {
    g_raceType = RACE_TIMEATTACK;
    g_numPlayers = 2;
    g_ghostDataExists = 1;
    for (int i = 0; i < GHOST_MAX_WORDS; i++)
        g_taGhostBuffer[i] = 0x1000;
    // The read stops at GHOST_MAX_WORDS words even though the frame count is far larger. The tick
    // after the last word yields zero and leaves the index at the buffer's length.
    g_ghostTotalFrames = 1000000;   // a hostile count still stops at the buffer's end
    for (int t = 0; t < GHOST_MAX_WORDS; t++)
        UpdatePerPlayerInput();
    EXPECT_EQ(g_perPlayerInput[1], 0x1000);
    UpdatePerPlayerInput();
    EXPECT_EQ(g_perPlayerInput[1], 0);
    EXPECT_EQ(g_ghostReadIndex, GHOST_MAX_WORDS);
}

namespace {

// Each test gets a fresh temporary directory as its working directory, so KEYS.BIN and
// JOYSTICK.INF are read and written there. The chdir scope ends before the directory tree is
// removed.
class InputFiles : public testing::Test {
protected:
    void SetUp() override {
        ResetInputWorld();
        dir = MakeTempDir("input-files");
        cd = new ScopedChdir(dir);
    }
    void TearDown() override {
        delete cd;
        RemoveTree(dir);
    }
    std::string dir;
    ScopedChdir* cd = nullptr;
};

// Appends v low byte first, so 0x11 becomes 11 00 00 00.
void PutLE32(std::vector<uint8_t>& b, uint32_t v) {
    for (int i = 0; i < 4; i++)
        b.push_back((v >> (8 * i)) & 0xFF);
}

// These are the same codes as the K_ constants, in key-map entry order.
const int32_t kDefaultKeys[20] = {0x1C, 0xCB, 0xCD, 0xC8, 0xD0, 0x39, 0x1E, 0x2C, 0x2D, 0x02,
                                  0x19, 0x24, 0x26, 0x17, 0x25, 0x18, 0x16, 0x31, 0x32, 0x03};

}  // namespace

// The map file is 20 four-byte entries, 80 bytes in all. Entry 0 (200) is at byte 0 and entry 1
// (199) at byte 4.
TEST_F(InputFiles, KeyMapRoundTripAndDefaults) {
    LoadKeyMappings();   // no file
    EXPECT_EQ(memcmp(g_keyMappingData, kDefaultKeys, sizeof(kDefaultKeys)), 0);

    for (int i = 0; i < 20; i++)
        g_keyMappingData[i] = 200 - i;
    SaveKeyMappings();
    bool ok = false;
    std::vector<uint8_t> bytes = ReadWholeFile("KEYS.BIN", &ok);
    ASSERT_TRUE(ok);
    ASSERT_EQ(bytes.size(), 80u);
    EXPECT_EQ(bytes[0], 200);
    EXPECT_EQ(bytes[4], 199);
    // The tables are reset between save and load, so the matching values must come from the file.
    InitKelvax_A();
    LoadKeyMappings();
    for (int i = 0; i < 20; i++)
        EXPECT_EQ(g_keyMappingData[i], 200 - i);

    // A short file replaces only its whole entries.
    std::vector<uint8_t> shortFile;
    // The file is 9 bytes: two whole entries and one stray byte. Entries 0 and 1 are replaced and
    // the stray 0x12 is ignored.
    PutLE32(shortFile, 0x10);
    PutLE32(shortFile, 0x11);
    shortFile.push_back(0x12);
    ASSERT_TRUE(WriteWholeFile("KEYS.BIN", shortFile.data(), shortFile.size()));
    InitKelvax_A();
    LoadKeyMappings();
    EXPECT_EQ(g_keyMappingData[0], 0x10);
    EXPECT_EQ(g_keyMappingData[1], 0x11);
    for (int i = 2; i < 20; i++)
        EXPECT_EQ(g_keyMappingData[i], kDefaultKeys[i]);
}

// Out-of-range codes (256, 1000, 0x10000 and the 32-bit extremes) leave entries 0 to 4 and entry
// 10 at their defaults. The in-range 0x1E and 5 are accepted.
TEST_F(InputFiles, KeyCodesOutsideTheKeyTableNeverIndexIt) {
    std::vector<uint8_t> f;
    const uint32_t hostile[20] = {256, 0xFFFFFFFFu, 0x7FFFFFFF, 0x80000000u, 1000, 0x1E,
                                  0x1C, 0x1C, 0x1C, 0x1C, 0x10000, 5, 5, 5, 5, 5, 5, 5, 5, 5};
    for (uint32_t v : hostile)
        PutLE32(f, v);
    ASSERT_TRUE(WriteWholeFile("KEYS.BIN", f.data(), f.size()));
    LoadKeyMappings();
    for (int i : {0, 1, 2, 3, 4, 10})
        EXPECT_EQ(g_keyMappingData[i], kDefaultKeys[i]) << "entry " << i;
    EXPECT_EQ(g_keyMappingData[5], 0x1E);
    EXPECT_EQ(g_keyMappingData[11], 5);

    // Even codes put in the table by hand cannot reach outside the key-state table.
    g_keyMappingData[0] = -5;
    g_keyMappingData[1] = 1 << 30;
    g_keyMappingData[12] = 256;
    memset(g_diKeyboardState, 0x80, sizeof(g_diKeyboardState));
    PollAllInputDevices();
    EXPECT_EQ(g_p1ButtonState & 0xC800, 0x8000);   // only the valid "right" entry
    int latch = 0;
    // With every key down, capture may report nothing, but anything it reports must be a
    // remappable key.
    int code = ScanInputForAction(0, 10, &latch);
    EXPECT_TRUE(code == -1 || IsRemappableKey(code)) << code;
    EXPECT_EQ(InputKeyDown(-1), 0);
    EXPECT_EQ(InputKeyDown(256), 0);
}

// The offsets in this test imply a layout: four slot records of 282 bytes (a 260-byte name, with
// the button count at bytes 280 and 281), then the magic at 4 × 282 = 1128, then 560 bytes of
// extension words, 1692 in all.
TEST_F(InputFiles, ControllerFileRoundTripAndDamagedFiles) {
    LoadJoystickConfig();   // no file: the defaults
    EXPECT_STREQ(g_joystickSlots[0].name, "Microsoft Sidewinder game pad");
    EXPECT_EQ(g_joystickSlots[2].words[0], 0);
    EXPECT_EQ(g_joystickSlotCfgExt[3][11 - 10], 0x1000);

    snprintf(g_joystickSlots[1].name, sizeof(g_joystickSlots[1].name), "Pad One");
    g_joystickSlots[1].words[4] = 0x0400;
    g_joystickSlots[1].buttonCount = 12;
    g_joystickSlotCfgExt[3][69] = 0x2000;
    g_joystickSlotCfgExt[0][0] = 0x0040;
    SavePadTypesImpl();
    bool ok = false;
    std::vector<uint8_t> file = ReadWholeFile("JOYSTICK.INF", &ok);
    ASSERT_TRUE(ok);
    ASSERT_EQ(file.size(), 1692u);
    EXPECT_EQ(memcmp(&file[1128], "KVX1", 4), 0);

    InitJoystickConfig();
    LoadJoystickConfig();
    EXPECT_STREQ(g_joystickSlots[1].name, "Pad One");
    EXPECT_EQ(g_joystickSlots[1].words[4], 0x0400);
    EXPECT_EQ(g_joystickSlots[1].buttonCount, 12);
    EXPECT_EQ(g_joystickSlotCfgExt[3][69], 0x2000);
    EXPECT_EQ(g_joystickSlotCfgExt[0][0], 0x0040);

    // Wrong magic: the slot records from the file, the default extension words.
    std::vector<uint8_t> bad = file;
    memcpy(&bad[1128], "KVX2", 4);
    ASSERT_TRUE(WriteWholeFile("JOYSTICK.INF", bad.data(), bad.size()));
    InitJoystickConfig();
    LoadJoystickConfig();
    EXPECT_STREQ(g_joystickSlots[1].name, "Pad One");
    EXPECT_EQ(g_joystickSlotCfgExt[3][69], 0);
    EXPECT_EQ(g_joystickSlotCfgExt[0][0], 0x0080);

    // Short file: the whole records read stand, the rest stays default.
    ASSERT_TRUE(WriteWholeFile("JOYSTICK.INF", file.data(), 282 * 2 + 100));
    InitJoystickConfig();
    LoadJoystickConfig();
    EXPECT_STREQ(g_joystickSlots[1].name, "Pad One");
    EXPECT_STREQ(g_joystickSlots[2].name, "Microsoft Sidewinder game pad");
    EXPECT_EQ(g_joystickSlotCfgExt[0][0], 0x0080);
    // Magic present but the extension words cut short: defaults.
    ASSERT_TRUE(WriteWholeFile("JOYSTICK.INF", file.data(), 1692 - 2));
    InitJoystickConfig();
    LoadJoystickConfig();
    EXPECT_EQ(g_joystickSlotCfgExt[0][0], 0x0080);

    // A name that fills its field ends inside it; a hostile button count is refused.
    std::vector<uint8_t> hostile = file;
    // A name with no terminator in its 260 bytes is cut to 259 characters. The out-of-range count
    // bytes leave buttonCount at 0.
    memset(&hostile[0], 'A', 260);
    hostile[280] = 0xFF;
    hostile[281] = 0x7F;
    ASSERT_TRUE(WriteWholeFile("JOYSTICK.INF", hostile.data(), hostile.size()));
    InitJoystickConfig();
    LoadJoystickConfig();
    EXPECT_EQ(strlen(g_joystickSlots[0].name), 259u);
    EXPECT_EQ(g_joystickSlots[0].buttonCount, 0);
}

// Every file under the generated data directory is checked, so neither map file name may appear in
// any path.
TEST(InputDataSet, TheGeneratorWritesNoKeyOrControllerFiles) {
    for (const std::string& f : ListFiles(GeneratedDataDir())) {
        EXPECT_EQ(f.find("KEYS.BIN"), std::string::npos) << f;
        EXPECT_EQ(f.find("JOYSTICK.INF"), std::string::npos) << f;
    }
}

// Letters A to Z map to rows 0 to 25 (B 1, C 2, Q 16, Z 25), digits 0 to 9 to rows 26 to 35, and
// space to 36. Return maps to -1. With several keys down, the lowest scan code that has a row
// wins; Escape (1) has none, so B wins.
TEST_F(InputTest, TypedLetters) {
    struct { std::vector<int> keys; int row; } cases[] = {
        {{}, -1}, {{46}, 2}, {{44}, 25}, {{11}, 26}, {{10}, 35}, {{57}, 36}, {{39}, 45},
        {{30, 16}, 16},   // Q (16) comes before A (30) in scan-code order
        {{28}, -1}, {{1, 48}, 1},
    };
    for (const auto& c : cases) {
        memset(g_diKeyboardState, 0, sizeof(g_diKeyboardState));
        for (int k : c.keys)
            g_diKeyboardState[k] = 0x80;
        EXPECT_EQ(ScanTypedLetter(), c.row) << "first key " << (c.keys.empty() ? -1 : c.keys[0]);
    }
}

// A code is returned only on the first call that sees it pressed, and that call sets the latch.
// While the latch is 1 every call returns -1, and it clears only on a call that sees no key down.
TEST_F(InputTest, KeyRemapCaptureNeedsAReleaseAndRefusesTakenKeys) {
    int latch = 0;
    Hold({});
    EXPECT_EQ(ScanInputForAction(0, 0, &latch), -1);
    EXPECT_EQ(latch, 0);
    Hold({0x10});   // Q
    EXPECT_EQ(ScanInputForAction(0, 0, &latch), 0x10);
    EXPECT_EQ(latch, 1);
    EXPECT_EQ(ScanInputForAction(0, 1, &latch), -1);   // still held
    EXPECT_EQ(latch, 1);
    Hold({});
    EXPECT_EQ(ScanInputForAction(0, 1, &latch), -1);
    EXPECT_EQ(latch, 0);

    // Player 2's keys are refused for player 1, and player 1's first n keys too.
    Hold({K_P});
    EXPECT_EQ(ScanInputForAction(0, 0, &latch), -1);
    Hold({});
    // The empty calls between presses exist only to clear the latch.
    ScanInputForAction(0, 0, &latch);
    Hold({K_RETURN});
    EXPECT_EQ(ScanInputForAction(0, 1, &latch), -1);
    Hold({});
    ScanInputForAction(0, 0, &latch);
    Hold({K_RETURN});
    EXPECT_EQ(ScanInputForAction(0, 0, &latch), K_RETURN);
    Hold({});
    ScanInputForAction(1, 0, &latch);
    // Keys without a key-cap picture (Escape, F1) are not offered.
    Hold({1, 59});
    EXPECT_EQ(ScanInputForAction(1, 0, &latch), -1);
    Hold({});
    ScanInputForAction(1, 0, &latch);
    Hold({0xC8});   // Up arrow for player 2 is taken by player 1
    EXPECT_EQ(ScanInputForAction(1, 0, &latch), -1);
    // A null latch pointer is accepted and still yields -1 here.
    EXPECT_EQ(ScanInputForAction(1, 0, nullptr), -1);
}

// Controllers through SDL's virtual joysticks (no hardware, no display).
class InputPads : public testing::Test {
protected:
    // SDL's background-events hint lets joystick events arrive without a focused window. The
    // joystick and controller subsystems must be up before ResetInputWorld.
    void SetUp() override {
        SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
        ASSERT_EQ(SDL_Init(SDL_INIT_JOYSTICK | SDL_INIT_GAMECONTROLLER), 0) << SDL_GetError();
        ResetInputWorld();
    }
    void TearDown() override {
        // Virtual devices are detached from the highest index down, so each remaining index stays
        // valid. The pump delivers the removals before the pads are closed and SDL shuts down.
        for (int i = SDL_NumJoysticks() - 1; i >= 0; i--)
            SDL_JoystickDetachVirtual(i);
        platform_pump_events();
        for (int i = 0; i < PLATFORM_MAX_PADS; i++)
            gamepad_close(i);
        SDL_Quit();
    }
    // The pump delivers the attach event, and SyncJoystickSlots binds the new device into a pad
    // slot before the handle is looked up by instance ID.
    SDL_Joystick* Attach(SDL_JoystickType type, int axes, int buttons, int hats) {
        int idx = SDL_JoystickAttachVirtual(type, axes, buttons, hats);
        EXPECT_GE(idx, 0) << SDL_GetError();
        platform_pump_events();
        SyncJoystickSlots();
        return SDL_JoystickFromInstanceID(SDL_JoystickGetDeviceInstanceID(idx));
    }
};

// Slot 0 is a mapped controller and slot 1 is a raw joystick with one hat. The test skips when SDL
// does not treat the first device as a controller.
TEST_F(InputPads, DpadOfAControllerAndAButtonOfARawJoystick) {
    SDL_Joystick* pad = Attach(SDL_JOYSTICK_TYPE_GAMECONTROLLER, 6, 15, 0);
    SDL_Joystick* raw = Attach(SDL_JOYSTICK_TYPE_UNKNOWN, 2, 16, 1);
    ASSERT_EQ(platform_pad_count(), 2);
    ASSERT_NE(pad, nullptr);
    ASSERT_NE(raw, nullptr);
    if (!platform_pad_slot(0)->ctrl)
        GTEST_SKIP() << "SDL did not map the virtual device as a game controller";

    // Controller D-pad left and button A (jump); raw joystick button 13 (a "left" button
    // on a mapped controller) and button 0 (jump).
    SDL_JoystickSetVirtualButton(pad, SDL_CONTROLLER_BUTTON_DPAD_LEFT, 1);
    SDL_JoystickSetVirtualButton(pad, SDL_CONTROLLER_BUTTON_A, 1);
    // Raw button 13 contributes nothing and raw button 1 gives 0x0100. In one viewport, racer 0
    // ORs both slots into 0x4500.
    SDL_JoystickSetVirtualButton(raw, 13, 1);
    SDL_JoystickSetVirtualButton(raw, 1, 1);
    SDL_JoystickUpdate();
    ReadInput();
    EXPECT_EQ(g_joySlotState[0], 0x4000 | 0x0400);
    EXPECT_EQ(g_joySlotState[1], 0x0100);   // the raw button's direction bits are dropped
    EXPECT_EQ(g_combinedInputState, 0x4000 | 0x0400 | 0x0100);
    UpdatePerPlayerInput();
    EXPECT_EQ(g_perPlayerInput[0], 0x4000 | 0x0400 | 0x0100);

    // The raw joystick steers with its hat; each pad drives its own racer in split screen.
    SDL_JoystickSetVirtualButton(raw, 13, 0);
    SDL_JoystickSetVirtualButton(raw, 1, 0);
    SDL_JoystickSetVirtualHat(raw, 0, SDL_HAT_RIGHT);
    SDL_JoystickUpdate();
    g_raceType = RACE_MULTIPLAYER;
    g_numPlayers = g_numViewports = g_numHumans = 2;
    SetRecordingCapacity(2);
    // Each racer now reads its own slot: racer 0 keeps the controller's 0x4400, and the raw hat's
    // right gives racer 1 0x8000.
    g_p1JoystickPtr = &g_joySlotState[0];
    g_p2JoystickPtr = &g_joySlotState[1];
    ReadInput();
    UpdatePerPlayerInput();
    EXPECT_EQ(g_perPlayerInput[0], 0x4000 | 0x0400);
    EXPECT_EQ(g_perPlayerInput[1], 0x8000);
}

// A raw device with this name and 12 buttons fills slot 0, and buttonCount is taken from the
// device.
TEST_F(InputPads, AControllerWithTheDefaultNameHasButtons0To9Unmapped) {
    SDL_VirtualJoystickDesc desc;
    SDL_zero(desc);
    desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
    desc.type = SDL_JOYSTICK_TYPE_UNKNOWN;
    desc.naxes = 2;
    desc.nbuttons = 12;
    desc.name = "Microsoft Sidewinder game pad";
    int idx = SDL_JoystickAttachVirtualEx(&desc);
    ASSERT_GE(idx, 0) << SDL_GetError();
    platform_pump_events();
    SyncJoystickSlots();
    ASSERT_EQ(platform_pad_count(), 1);
    SDL_Joystick* vj = SDL_JoystickFromInstanceID(SDL_JoystickGetDeviceInstanceID(idx));
    SDL_JoystickSetVirtualButton(vj, 0, 1);
    SDL_JoystickSetVirtualButton(vj, 11, 1);
    SDL_JoystickUpdate();
    ReadInput();
    // The expected word is zero: button 0 gives nothing, and button 11's only bit, 0x1000, is
    // removed by the 0x0FFF mask.
    EXPECT_EQ(g_joySlotState[0], 0x1000 & 0xFFF);   // button 0 unmapped; 11 loses "up"
    EXPECT_EQ(g_joystickSlots[0].buttonCount, 12);
}
