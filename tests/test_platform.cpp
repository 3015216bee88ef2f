// Platform layer: key translation, the key-state table and the controller slots.
#include <gtest/gtest.h>

#include <SDL.h>

#include <cstring>
#include <map>
#include <set>
#include <vector>

#include "input/input.h"
#include "platform/platform.h"

// Rows of the key table written as a keyboard's key names (SDL's names for them), so a
// wrong row in the translation cannot hide behind a copy of itself.
TEST(KeyTranslation, RowsOfTheTable) {
    // Each row pairs key names with the codes expected for them, position by position, so the k-th
    // name must translate to the k-th code.
    struct Row {
        std::vector<const char*> keys;
        std::vector<int> codes;
    } rows[] = {
        {{"A", "B", "C", "D", "E", "F", "G", "H", "I", "J", "K", "L", "M"},
         {30, 48, 46, 32, 18, 33, 34, 35, 23, 36, 37, 38, 50}},
        {{"N", "O", "P", "Q", "R", "S", "T", "U", "V", "W", "X", "Y", "Z"},
         {49, 24, 25, 16, 19, 31, 20, 22, 47, 17, 45, 21, 44}},
        {{"1", "2", "3", "4", "5", "6", "7", "8", "9", "0"}, {2, 3, 4, 5, 6, 7, 8, 9, 10, 11}},
        {{"Return", "Escape", "Backspace", "Tab", "Space"}, {28, 1, 14, 15, 57}},
        {{"-", "=", "[", "]", "\\"}, {12, 13, 26, 27, 43}},
        {{";", "'", "`", ",", ".", "/"}, {39, 40, 41, 51, 52, 53}},
        {{"F1", "F2", "F3", "F4", "F5", "F6", "F7", "F8"}, {59, 60, 61, 62, 63, 64, 65, 66}},
        {{"Insert", "Home", "PageUp", "Delete", "End", "PageDown"}, {210, 199, 201, 211, 207, 209}},
        {{"Right", "Left", "Down", "Up"}, {205, 203, 208, 200}},
        {{"Keypad /", "Keypad *", "Keypad -", "Keypad +", "Keypad Enter"}, {181, 55, 74, 78, 156}},
        {{"Keypad 1", "Keypad 2", "Keypad 3", "Keypad 4", "Keypad 5", "Keypad 6", "Keypad 7",
          "Keypad 8", "Keypad 9", "Keypad 0", "Keypad ."},
         {79, 80, 81, 75, 76, 77, 71, 72, 73, 82, 83}},
        {{"Left Ctrl", "Left Shift", "Left Alt"}, {29, 42, 56}},
        {{"Right Ctrl", "Right Shift", "Right Alt"}, {157, 54, 184}},
    };
    for (const Row& row : rows) {
        // A row whose two lists differ in length would pair later names with the wrong codes, so
        // it stops the test at once.
        ASSERT_EQ(row.keys.size(), row.codes.size()) << row.keys[0];
        for (size_t k = 0; k < row.keys.size(); k++) {
            SDL_Scancode sc = SDL_GetScancodeFromName(row.keys[k]);
            // An unknown name would quietly test SDL_SCANCODE_UNKNOWN instead of the intended key,
            // so every name must resolve.
            ASSERT_NE(sc, SDL_SCANCODE_UNKNOWN) << row.keys[k];
            EXPECT_EQ(platform_translate_scancode(sc), row.codes[k]) << row.keys[k];
        }
    }
}

// Over every scancode SDL knows: the keys the game ignores give 0, every other key of the
// looked-at range gives a code of its own inside the 256-entry table.
TEST(KeyTranslation, EveryScancode) {
    // Scancodes in this set must translate to 0, meaning the game has no code for them.
    std::set<int> ignored = {
        SDL_SCANCODE_NONUSHASH, SDL_SCANCODE_CAPSLOCK, SDL_SCANCODE_F9, SDL_SCANCODE_F10,
        SDL_SCANCODE_F11, SDL_SCANCODE_F12, SDL_SCANCODE_PRINTSCREEN, SDL_SCANCODE_SCROLLLOCK,
        SDL_SCANCODE_PAUSE, SDL_SCANCODE_NUMLOCKCLEAR, SDL_SCANCODE_LGUI, SDL_SCANCODE_RGUI,
    };
    // The whole block from 100 to 223 is also expected to give 0, on top of the named keys.
    for (int sc = 100; sc <= 223; sc++)
        ignored.insert(sc);
    std::map<int, int> owner;   // code -> the scancode that gave it
    for (int sc = 0; sc < SDL_NUM_SCANCODES; sc++) {
        const char* name = SDL_GetScancodeName(static_cast<SDL_Scancode>(sc));
        int code = platform_translate_scancode(sc);
        // Only scancodes 4 to 230 that are not in the ignored set must yield a code; everything
        // outside that span must give 0.
        if (sc < 4 || sc > 230 || ignored.count(sc)) {
            EXPECT_EQ(code, 0) << "scancode " << sc << " " << name;
            continue;
        }
        EXPECT_GT(code, 0) << "scancode " << sc << " " << name;
        // A code must index the key-state table, so it has to be below PLATFORM_KEYSTATE_SIZE.
        EXPECT_LT(code, PLATFORM_KEYSTATE_SIZE) << "scancode " << sc << " " << name;
        // emplace fails when the code is already in the map, which shows two scancodes collapsing
        // onto one code; the message names both.
        auto seen = owner.emplace(code, sc);
        EXPECT_TRUE(seen.second) << "scancodes " << seen.first->second << " and " << sc
                                 << " share code " << code;
    }
    // Inputs outside SDL's range, whether negative or at or past SDL_NUM_SCANCODES, must also give
    // 0.
    for (int sc : {-5, -1, static_cast<int>(SDL_NUM_SCANCODES), 100000})
        EXPECT_EQ(platform_translate_scancode(sc), 0) << "scancode " << sc;
}

TEST(KeyState, KeyEventsSetAndClearTheTableAndIgnoredKeysNeverAppear) {
    SDL_Event ev;
    // The event is zeroed so every field the test does not set is 0 when HandleSDLEvent reads it.
    memset(&ev, 0, sizeof(ev));
    // A code of 0 marks a key the translation ignores; 203 is the table code for the left arrow
    // from the first test.
    struct { SDL_Scancode sc; int code; } keys[] = {
        {SDL_SCANCODE_LEFT, 203}, {SDL_SCANCODE_F9, 0}, {SDL_SCANCODE_CAPSLOCK, 0}};
    for (const auto& k : keys) {
        unsigned char before[256];
        // The table is snapshotted before each press so an ignored key can be checked against all
        // 256 bytes, not just one.
        memcpy(before, platform_keystate(), sizeof(before));
        ev.type = SDL_KEYDOWN;
        ev.key.keysym.scancode = k.sc;
        HandleSDLEvent(&ev);
        if (k.code) {
            // A key-down sets the key's byte to 0x80 and the matching key-up clears it to 0, which
            // also leaves the table as it was for the next key.
            EXPECT_EQ(platform_keystate()[k.code], 0x80);
            ev.type = SDL_KEYUP;
            HandleSDLEvent(&ev);
            EXPECT_EQ(platform_keystate()[k.code], 0);
        } else {
            // For an ignored key no byte of the table may change.
            EXPECT_EQ(memcmp(before, platform_keystate(), sizeof(before)), 0);
        }
    }
}

TEST(Platform, DrawableSizeWithoutAWindowIs640x480) {
    int w = 0, h = 0;
    // With no window created, the drawable size falls back to 640 by 480.
    platform_get_drawable_size(&w, &h);
    EXPECT_EQ(w, 640);
    EXPECT_EQ(h, 480);
}

// Controller slots with SDL's virtual joysticks: no hardware and no display needed.
class PadSlots : public testing::Test {
protected:
    void SetUp() override {
        // Without a window there is no focus, and this hint lets joystick events arrive anyway.
        SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
        ASSERT_EQ(SDL_Init(SDL_INIT_JOYSTICK | SDL_INIT_GAMECONTROLLER), 0) << SDL_GetError();
        InitJoystickConfig();
    }
    void TearDown() override {
        // Removal events empty the slots and the count, so the next test starts with none.
        int n = SDL_NumJoysticks();
        // Device indices shift down when a lower one is detached, so detaching from the last index
        // keeps every remaining index valid.
        for (int i = n - 1; i >= 0; i--)
            SDL_JoystickDetachVirtual(i);
        platform_pump_events();
        // The removal events reach the platform layer only through the pump, after which no slot
        // may stay filled.
        EXPECT_EQ(platform_pad_count(), 0);
        // Every slot is closed before SDL_Quit so the next test starts from an empty slot table.
        for (int i = 0; i < PLATFORM_MAX_PADS; i++)
            gamepad_close(i);
        SDL_Quit();
    }
    // Attaches a virtual device and lets the platform layer see the added event.
    int Attach(SDL_JoystickType type, int axes, int buttons, int hats) {
        int idx = SDL_JoystickAttachVirtual(type, axes, buttons, hats);
        EXPECT_GE(idx, 0) << SDL_GetError();
        // The added-device event is handled only when events are pumped, so the slot fills here
        // and not at attach time.
        platform_pump_events();
        return idx;
    }
    void Detach(int deviceIndex) {
        SDL_JoystickDetachVirtual(deviceIndex);
        platform_pump_events();
    }
};

TEST_F(PadSlots, FifthDeviceIsIgnoredAndRemovalKeepsSlotsPacked) {
    // Five devices with 4 to 8 buttons are attached; only four slots exist, so the fifth must be
    // left out.
    for (int i = 0; i < 5; i++)
        Attach(SDL_JOYSTICK_TYPE_UNKNOWN, 2, 4 + i, 0);
    EXPECT_EQ(platform_pad_count(), 4);
    SDL_JoystickID ids[4];
    for (int i = 0; i < 4; i++)
        ids[i] = platform_pad_slot(i)->id;

    // Remove the device in slot 1: slots 2 and 3 move down, the last slot is cleared.
    int removeIndex = -1;
    // Device indices and instance IDs are numbered separately, so the device in slot 1 is found by
    // matching its instance ID.
    for (int d = 0; d < SDL_NumJoysticks(); d++)
        if (SDL_JoystickGetDeviceInstanceID(d) == ids[1])
            removeIndex = d;
    ASSERT_GE(removeIndex, 0);
    Detach(removeIndex);
    ASSERT_EQ(platform_pad_count(), 3);
    EXPECT_EQ(platform_pad_slot(0)->id, ids[0]);
    EXPECT_EQ(platform_pad_slot(1)->id, ids[2]);
    EXPECT_EQ(platform_pad_slot(2)->id, ids[3]);
    // A cleared slot holds id -1 and null joystick and controller handles.
    EXPECT_EQ(platform_pad_slot(3)->id, -1);
    EXPECT_EQ(platform_pad_slot(3)->joy, nullptr);
    EXPECT_EQ(platform_pad_slot(3)->ctrl, nullptr);

    // A new device fills the last slot.
    Attach(SDL_JOYSTICK_TYPE_UNKNOWN, 2, 4, 0);
    EXPECT_EQ(platform_pad_count(), 4);
    // The refilled last slot gets a real instance ID, not the -1 of a cleared slot.
    EXPECT_NE(platform_pad_slot(3)->id, -1);
}

TEST_F(PadSlots, TheSameInstanceTwiceTakesOneSlot) {
    int idx = Attach(SDL_JOYSTICK_TYPE_UNKNOWN, 2, 4, 0);
    EXPECT_EQ(platform_pad_count(), 1);
    // Opening a device that already owns a slot returns 0 and does not add a second slot for it.
    EXPECT_EQ(gamepad_open(idx), 0);
    EXPECT_EQ(platform_pad_count(), 1);
}

TEST_F(PadSlots, ARawJoystickWith100ButtonsReports80) {
    Attach(SDL_JOYSTICK_TYPE_UNKNOWN, 2, 100, 0);
    ASSERT_EQ(platform_pad_count(), 1);
    const GamepadSlot* s = platform_pad_slot(0);
    ASSERT_NE(s->joy, nullptr);
    // A raw joystick's button count is capped at 80, and the same capped count is stored in
    // g_joystickDeviceFlags for slot 0.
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
    // The words start at 1 so that any word the poll writes to zero shows up below.
    short words[5] = {1, 1, 1, 1, 1};
    // With one pad attached the poll returns 1.
    EXPECT_EQ(platform_poll_gamepads(words, 5), 1);
    // Button 13's configured 0x4000|0x0040 loses its direction bit 0x4000, leaving 0x0040, and
    // button 0 adds 0x0400, giving 0x0440.
    EXPECT_EQ(static_cast<unsigned short>(words[0]), 0x0440u);
    // Pressed buttons are marked 0x80 in g_keyPressState by button number, and an unpressed button
    // reads 0.
    EXPECT_EQ(g_keyPressState[13], 0x80);
    EXPECT_EQ(g_keyPressState[0], 0x80);
    EXPECT_EQ(g_keyPressState[1], 0);
    // Only the first pad's word is filled; the other four are cleared.
    for (int j = 1; j < 5; j++)
        EXPECT_EQ(words[j], 0);

    // The hat and the stick still steer.
    SDL_JoystickSetVirtualButton(vj, 13, 0);
    SDL_JoystickSetVirtualButton(vj, 0, 0);
    SDL_JoystickSetVirtualHat(vj, 0, SDL_HAT_LEFTUP);
    SDL_JoystickSetVirtualAxis(vj, 0, 30000);
    SDL_JoystickUpdate();
    platform_poll_gamepads(words, 5);
    // With both buttons released, the hat held at left-up and the stick at 30000 give three
    // direction bits, 0x1000, 0x4000 and 0x8000.
    EXPECT_EQ(static_cast<unsigned short>(words[0]), 0x1000u | 0x4000u | 0x8000u);

    // Inside the dead zone the stick gives nothing.
    SDL_JoystickSetVirtualHat(vj, 0, SDL_HAT_CENTERED);
    // Both axes at a magnitude of 19660 are still inside the dead zone, so the threshold lies
    // above that value.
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
    // When SDL does not map the virtual device as a controller, the slot has only a raw joystick
    // and this test has nothing to check.
    if (!s->ctrl)
        GTEST_SKIP() << "SDL did not map the virtual device as a game controller";
    // A mapped controller reports 23 buttons, not the 15 the virtual device was made with.
    EXPECT_EQ(s->nButtons, 23);
    // The slot's config words are synced here so that the d-pad has a direction bound to it before
    // polling.
    SyncJoystickSlots();   // a new device name: the slot takes the default words
    SDL_Joystick* vj = SDL_JoystickFromInstanceID(SDL_JoystickGetDeviceInstanceID(idx));
    ASSERT_NE(vj, nullptr);
    SDL_JoystickSetVirtualButton(vj, SDL_CONTROLLER_BUTTON_DPAD_LEFT, 1);
    SDL_JoystickUpdate();
    short words[5];
    platform_poll_gamepads(words, 5);
    // Only the left bit 0x4000 is checked, so other bits set by the defaults do not matter.
    EXPECT_EQ(static_cast<unsigned short>(words[0]) & 0x4000u, 0x4000u);
}
