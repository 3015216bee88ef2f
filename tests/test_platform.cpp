// Platform layer: key translation, the key-state table and the controller slots.
#include <gtest/gtest.h>

#include <SDL.h>

#include <cstring>

#include "input/input.h"
#include "platform/platform.h"

TEST(KeyTranslation, EveryRowOfTheTable) {
    struct { SDL_Scancode sc; int code; } rows[] = {
        {SDL_SCANCODE_A, 30}, {SDL_SCANCODE_B, 48}, {SDL_SCANCODE_C, 46}, {SDL_SCANCODE_D, 32},
        {SDL_SCANCODE_E, 18}, {SDL_SCANCODE_F, 33}, {SDL_SCANCODE_G, 34}, {SDL_SCANCODE_H, 35},
        {SDL_SCANCODE_I, 23}, {SDL_SCANCODE_J, 36}, {SDL_SCANCODE_K, 37}, {SDL_SCANCODE_L, 38},
        {SDL_SCANCODE_M, 50}, {SDL_SCANCODE_N, 49}, {SDL_SCANCODE_O, 24}, {SDL_SCANCODE_P, 25},
        {SDL_SCANCODE_Q, 16}, {SDL_SCANCODE_R, 19}, {SDL_SCANCODE_S, 31}, {SDL_SCANCODE_T, 20},
        {SDL_SCANCODE_U, 22}, {SDL_SCANCODE_V, 47}, {SDL_SCANCODE_W, 17}, {SDL_SCANCODE_X, 45},
        {SDL_SCANCODE_Y, 21}, {SDL_SCANCODE_Z, 44},
        {SDL_SCANCODE_1, 2}, {SDL_SCANCODE_2, 3}, {SDL_SCANCODE_3, 4}, {SDL_SCANCODE_4, 5},
        {SDL_SCANCODE_5, 6}, {SDL_SCANCODE_6, 7}, {SDL_SCANCODE_7, 8}, {SDL_SCANCODE_8, 9},
        {SDL_SCANCODE_9, 10}, {SDL_SCANCODE_0, 11},
        {SDL_SCANCODE_RETURN, 28}, {SDL_SCANCODE_ESCAPE, 1}, {SDL_SCANCODE_BACKSPACE, 14},
        {SDL_SCANCODE_TAB, 15}, {SDL_SCANCODE_SPACE, 57},
        {SDL_SCANCODE_MINUS, 12}, {SDL_SCANCODE_EQUALS, 13}, {SDL_SCANCODE_LEFTBRACKET, 26},
        {SDL_SCANCODE_RIGHTBRACKET, 27}, {SDL_SCANCODE_BACKSLASH, 43},
        {SDL_SCANCODE_SEMICOLON, 39}, {SDL_SCANCODE_APOSTROPHE, 40}, {SDL_SCANCODE_GRAVE, 41},
        {SDL_SCANCODE_COMMA, 51}, {SDL_SCANCODE_PERIOD, 52}, {SDL_SCANCODE_SLASH, 53},
        {SDL_SCANCODE_F1, 59}, {SDL_SCANCODE_F2, 60}, {SDL_SCANCODE_F3, 61}, {SDL_SCANCODE_F4, 62},
        {SDL_SCANCODE_F5, 63}, {SDL_SCANCODE_F6, 64}, {SDL_SCANCODE_F7, 65}, {SDL_SCANCODE_F8, 66},
        {SDL_SCANCODE_INSERT, 210}, {SDL_SCANCODE_HOME, 199}, {SDL_SCANCODE_PAGEUP, 201},
        {SDL_SCANCODE_DELETE, 211}, {SDL_SCANCODE_END, 207}, {SDL_SCANCODE_PAGEDOWN, 209},
        {SDL_SCANCODE_RIGHT, 205}, {SDL_SCANCODE_LEFT, 203}, {SDL_SCANCODE_DOWN, 208},
        {SDL_SCANCODE_UP, 200},
        {SDL_SCANCODE_KP_DIVIDE, 181}, {SDL_SCANCODE_KP_MULTIPLY, 55}, {SDL_SCANCODE_KP_MINUS, 74},
        {SDL_SCANCODE_KP_PLUS, 78}, {SDL_SCANCODE_KP_ENTER, 156},
        {SDL_SCANCODE_KP_1, 79}, {SDL_SCANCODE_KP_2, 80}, {SDL_SCANCODE_KP_3, 81},
        {SDL_SCANCODE_KP_4, 75}, {SDL_SCANCODE_KP_5, 76}, {SDL_SCANCODE_KP_6, 77},
        {SDL_SCANCODE_KP_7, 71}, {SDL_SCANCODE_KP_8, 72}, {SDL_SCANCODE_KP_9, 73},
        {SDL_SCANCODE_KP_0, 82}, {SDL_SCANCODE_KP_PERIOD, 83},
        {SDL_SCANCODE_LCTRL, 29}, {SDL_SCANCODE_LSHIFT, 42}, {SDL_SCANCODE_LALT, 56},
        {SDL_SCANCODE_RCTRL, 157}, {SDL_SCANCODE_RSHIFT, 54}, {SDL_SCANCODE_RALT, 184},
    };
    for (const auto& r : rows)
        EXPECT_EQ(platform_translate_scancode(r.sc), r.code) << SDL_GetScancodeName(r.sc);
}

TEST(KeyTranslation, IgnoredKeys) {
    SDL_Scancode ignored[] = {
        SDL_SCANCODE_F9, SDL_SCANCODE_F10, SDL_SCANCODE_F11, SDL_SCANCODE_F12,
        SDL_SCANCODE_CAPSLOCK, SDL_SCANCODE_NONUSHASH, SDL_SCANCODE_PRINTSCREEN,
        SDL_SCANCODE_SCROLLLOCK, SDL_SCANCODE_PAUSE, SDL_SCANCODE_NUMLOCKCLEAR,
        SDL_SCANCODE_LGUI, SDL_SCANCODE_RGUI,
    };
    for (SDL_Scancode sc : ignored)
        EXPECT_EQ(platform_translate_scancode(sc), 0) << SDL_GetScancodeName(sc);
    for (int sc = 100; sc <= 223; sc++)
        EXPECT_EQ(platform_translate_scancode(sc), 0) << "scancode " << sc;
    for (int sc : {0, 1, 2, 3, 231, 255, 511, -5})
        EXPECT_EQ(platform_translate_scancode(sc), 0) << "scancode " << sc;
}

TEST(KeyState, KeyEventsSetAndClearTheTableAndIgnoredKeysNeverAppear) {
    SDL_Event ev;
    memset(&ev, 0, sizeof(ev));
    struct { SDL_Scancode sc; int code; } keys[] = {
        {SDL_SCANCODE_LEFT, 203}, {SDL_SCANCODE_F9, 0}, {SDL_SCANCODE_CAPSLOCK, 0}};
    for (const auto& k : keys) {
        unsigned char before[256];
        memcpy(before, platform_keystate(), sizeof(before));
        ev.type = SDL_KEYDOWN;
        ev.key.keysym.scancode = k.sc;
        HandleSDLEvent(&ev);
        if (k.code) {
            EXPECT_EQ(platform_keystate()[k.code], 0x80);
            ev.type = SDL_KEYUP;
            HandleSDLEvent(&ev);
            EXPECT_EQ(platform_keystate()[k.code], 0);
        } else {
            EXPECT_EQ(memcmp(before, platform_keystate(), sizeof(before)), 0);
        }
    }
}

TEST(Platform, DrawableSizeWithoutAWindowIs640x480) {
    int w = 0, h = 0;
    platform_get_drawable_size(&w, &h);
    EXPECT_EQ(w, 640);
    EXPECT_EQ(h, 480);
}

// Controller slots with SDL's virtual joysticks: no hardware and no display needed.
class PadSlots : public testing::Test {
protected:
    void SetUp() override {
        SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
        ASSERT_EQ(SDL_Init(SDL_INIT_JOYSTICK | SDL_INIT_GAMECONTROLLER), 0) << SDL_GetError();
        InitJoystickConfig();
    }
    void TearDown() override {
        for (int i = 0; i < PLATFORM_MAX_PADS; i++)
            gamepad_close(i);
        int n = SDL_NumJoysticks();
        for (int i = n - 1; i >= 0; i--)
            SDL_JoystickDetachVirtual(i);
        platform_pump_events();
        SDL_Quit();
    }
    // Attaches a virtual device and lets the platform layer see the added event.
    int Attach(SDL_JoystickType type, int axes, int buttons, int hats) {
        int idx = SDL_JoystickAttachVirtual(type, axes, buttons, hats);
        EXPECT_GE(idx, 0) << SDL_GetError();
        platform_pump_events();
        return idx;
    }
    void Detach(int deviceIndex) {
        SDL_JoystickDetachVirtual(deviceIndex);
        platform_pump_events();
    }
};

TEST_F(PadSlots, FifthDeviceIsIgnoredAndRemovalKeepsSlotsPacked) {
    for (int i = 0; i < 5; i++)
        Attach(SDL_JOYSTICK_TYPE_UNKNOWN, 2, 4 + i, 0);
    EXPECT_EQ(platform_pad_count(), 4);
    SDL_JoystickID ids[4];
    for (int i = 0; i < 4; i++)
        ids[i] = platform_pad_slot(i)->id;

    // Remove the device in slot 1: slots 2 and 3 move down, the last slot is cleared.
    int removeIndex = -1;
    for (int d = 0; d < SDL_NumJoysticks(); d++)
        if (SDL_JoystickGetDeviceInstanceID(d) == ids[1])
            removeIndex = d;
    ASSERT_GE(removeIndex, 0);
    Detach(removeIndex);
    ASSERT_EQ(platform_pad_count(), 3);
    EXPECT_EQ(platform_pad_slot(0)->id, ids[0]);
    EXPECT_EQ(platform_pad_slot(1)->id, ids[2]);
    EXPECT_EQ(platform_pad_slot(2)->id, ids[3]);
    EXPECT_EQ(platform_pad_slot(3)->id, -1);
    EXPECT_EQ(platform_pad_slot(3)->joy, nullptr);
    EXPECT_EQ(platform_pad_slot(3)->ctrl, nullptr);

    // A new device fills the last slot.
    Attach(SDL_JOYSTICK_TYPE_UNKNOWN, 2, 4, 0);
    EXPECT_EQ(platform_pad_count(), 4);
    EXPECT_NE(platform_pad_slot(3)->id, -1);
}

TEST_F(PadSlots, TheSameInstanceTwiceTakesOneSlot) {
    int idx = Attach(SDL_JOYSTICK_TYPE_UNKNOWN, 2, 4, 0);
    EXPECT_EQ(platform_pad_count(), 1);
    EXPECT_EQ(gamepad_open(idx), 0);
    EXPECT_EQ(platform_pad_count(), 1);
}

TEST_F(PadSlots, ARawJoystickWith100ButtonsReports80) {
    Attach(SDL_JOYSTICK_TYPE_UNKNOWN, 2, 100, 0);
    ASSERT_EQ(platform_pad_count(), 1);
    const GamepadSlot* s = platform_pad_slot(0);
    ASSERT_NE(s->joy, nullptr);
    EXPECT_EQ(s->nButtons, 80);
    EXPECT_EQ(g_joystickDeviceFlags[0], 80);
}

TEST_F(PadSlots, RawJoystickButtonWordsLoseTheirDirectionBits) {
    int idx = Attach(SDL_JOYSTICK_TYPE_UNKNOWN, 2, 16, 1);
    ASSERT_EQ(platform_pad_count(), 1);
    ASSERT_NE(platform_pad_slot(0)->joy, nullptr);
    SDL_Joystick* vj = SDL_JoystickFromInstanceID(SDL_JoystickGetDeviceInstanceID(idx));
    ASSERT_NE(vj, nullptr);

    // Button 13 is configured to "left" (0x4000) and button 0 to jump (0x0400).
    g_joystickSlotCfgExt[0][13 - 10] = 0x4000 | 0x0040;
    g_joystickSlots[0].words[0] = 0x0400;
    SDL_JoystickSetVirtualButton(vj, 13, 1);
    SDL_JoystickSetVirtualButton(vj, 0, 1);
    SDL_JoystickUpdate();
    short words[5] = {1, 1, 1, 1, 1};
    EXPECT_EQ(platform_poll_gamepads(words, 5), 1);
    EXPECT_EQ(static_cast<unsigned short>(words[0]), 0x0440u);
    EXPECT_EQ(g_keyPressState[13], 0x80);
    EXPECT_EQ(g_keyPressState[0], 0x80);
    EXPECT_EQ(g_keyPressState[1], 0);
    for (int j = 1; j < 5; j++)
        EXPECT_EQ(words[j], 0);

    // The hat and the stick still steer.
    SDL_JoystickSetVirtualButton(vj, 13, 0);
    SDL_JoystickSetVirtualButton(vj, 0, 0);
    SDL_JoystickSetVirtualHat(vj, 0, SDL_HAT_LEFTUP);
    SDL_JoystickSetVirtualAxis(vj, 0, 30000);
    SDL_JoystickUpdate();
    platform_poll_gamepads(words, 5);
    EXPECT_EQ(static_cast<unsigned short>(words[0]), 0x1000u | 0x4000u | 0x8000u);

    // Inside the dead zone the stick gives nothing.
    SDL_JoystickSetVirtualHat(vj, 0, SDL_HAT_CENTERED);
    SDL_JoystickSetVirtualAxis(vj, 0, 19660);
    SDL_JoystickSetVirtualAxis(vj, 1, -19660);
    SDL_JoystickUpdate();
    platform_poll_gamepads(words, 5);
    EXPECT_EQ(words[0], 0);
}

TEST_F(PadSlots, AMappedControllersDpadSteers) {
    int idx = Attach(SDL_JOYSTICK_TYPE_GAMECONTROLLER, 6, 15, 0);
    ASSERT_EQ(platform_pad_count(), 1);
    const GamepadSlot* s = platform_pad_slot(0);
    if (!s->ctrl)
        GTEST_SKIP() << "SDL did not map the virtual device as a game controller";
    EXPECT_EQ(s->nButtons, 23);
    SyncJoystickSlots();   // a new device name: the slot takes the default words
    SDL_Joystick* vj = SDL_JoystickFromInstanceID(SDL_JoystickGetDeviceInstanceID(idx));
    ASSERT_NE(vj, nullptr);
    SDL_JoystickSetVirtualButton(vj, SDL_CONTROLLER_BUTTON_DPAD_LEFT, 1);
    SDL_JoystickUpdate();
    short words[5];
    platform_poll_gamepads(words, 5);
    EXPECT_EQ(static_cast<unsigned short>(words[0]) & 0x4000u, 0x4000u);
}
