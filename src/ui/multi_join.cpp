// The multiplayer join screen: for 12 seconds every device that presses confirm joins as
// the next player; the result is the number of players.
#include "ui/screens.h"

#include <cstdio>

#include "core/kelvax_globals.h"
#include "platform/frame_clock.h"
#include "render/gl/texture.h"
#include "sound/sound.h"
#include "ui/frontend.h"
#include "ui/text_draw.h"

// Length of the join window in seconds, measured from the screen's first pass.
#define JOIN_SECONDS 12
// Pad device codes start here so they never equal the keyboard codes 0 and 1; DrawJoin tells them
// apart by this threshold.
#define JOIN_DEVICE_PAD 65536

// Sound played by the first, second, third and fourth player to join.
static const int s_joinSfx[4] = {28, 27, 35, 34};
// Device code per player slot, -1 while empty; cleared each time the screen opens.
static int s_joinDevice[4] = {-1, -1, -1, -1};
// Last word of each of the six devices, to find the buttons that went down this frame.
static int s_joinPrev[6];

int MultiJoinDevice(int player) {
    return player >= 0 && player < 4 ? s_joinDevice[player] : -1;
}

// Keeps one device from taking two player slots.
static int IsJoystickAssigned(int device) {
    for (int p = 0; p < 4; p++)
        if (s_joinDevice[p] == device)
            return 1;
    return 0;
}

// Devices in join order: pads 0-3, keyboard player 1, keyboard player 2.
static const uint16_t* DeviceWord(int k, int* code) {
    // k 0-3 give pad codes 65536-65539 and the pad slot words; k 4 gives code 0 and k 5 code 1.
    if (k < 4) {
        *code = JOIN_DEVICE_PAD + k;
        return &g_joySlotState[k];
    }
    *code = k - 4;
    return k == 4 ? &g_p1ButtonState : &g_p2ButtonState;
}

// Points player p's input word at a device word; nullptr leaves the player without one.
static void SetPlayerSource(int p, const uint16_t* src) {
    const uint16_t** ptrs[4] = {&g_p1JoystickPtr, &g_p2JoystickPtr, &g_p3JoystickPtr, &g_p4JoystickPtr};
    *ptrs[p] = src;
}

static void DrawJoin(int players, int secondsLeft) {
    DrawGlyphTextCentered(320, 40, "MULTIPLAYER");
    DrawPixText("PRESS A BUTTON TO JOIN", 320 - PixTextWidth("PRESS A BUTTON TO JOIN", 2) / 2, 90, 2,
                0xFFFFFFFFu);
    for (int p = 0; p < 4; p++) {
        int x = 40 + 145 * p, y = 160;
        int joined = p < players;
        ScreenDrawBox(x, y, 130, 120, 4.0f, joined ? 0xFF2050A0u : 0xFF303040u);
        char label[16];
        snprintf(label, sizeof(label), "P%d", p + 1);
        DrawPixText(label, x + 10, y + 10, 3, 0xFFFFFFFFu);
        const char* dev = "---";
        char pad[16];
        if (joined) {
            int d = s_joinDevice[p];
            // A pad code turns back into a 1-based number: 65538 is shown as "PAD 3".
            if (d >= JOIN_DEVICE_PAD) {
                snprintf(pad, sizeof(pad), "PAD %d", d - JOIN_DEVICE_PAD + 1);
                dev = pad;
            } else {
                dev = d == 0 ? "KEYS 1" : "KEYS 2";
            }
        }
        DrawPixText(dev, x + 10, y + 70, 2, 0xFFFFFFFFu);
    }
    char count[8];
    snprintf(count, sizeof(count), "%02d", secondsLeft);
    DrawPixText(count, 320 - PixTextWidth(count, 6) / 2, 340, 6, 0xFFFFE040u);
}

int MultiPlayerScreen() {
    ScreenEnter("MultiPlayerScreen", 8);
    ScreenLoadBackground(255, 127, 63);
    ScreenLoadPage(g_uiTexPage + 1, "./BIN/OPTION/MP00.RAW");
    for (int p = 0; p < 4; p++) {
        s_joinDevice[p] = -1;
        SetPlayerSource(p, nullptr);
    }
    for (int k = 0; k < 6; k++)
        s_joinPrev[k] = 0xFFFF;   // the confirm that opened the screen is not a join
    int players = 0;
    unsigned start = g_frameClockNow();
    int lastSecond = 0;
    for (;;) {
        if (ScreenBeginPass(MENU_MUSIC_TRACK))
            return ScreenResult();
        ScreenReadInput();
        int seconds = static_cast<int>((g_frameClockNow() - start) / 1000u);
        if (ScreenInputAllowed()) {
            if (g_inputBitsPressed & MENU_BACK) {
                ScreenBack();
            } else if (seconds >= JOIN_SECONDS) {
                // Sound 2 with two or more players, else 0; the result is the player count, even 0
                // or 1.
                PlaySoundEffect(players > 1 ? 2 : 0, 0, 0);
                ScreenLeave(players);
            } else {
                // A tick sound once each time the whole second changes.
                if (seconds != lastSecond) {
                    lastSecond = seconds;
                    PlaySoundEffect(1, 0, 0);
                }
                int joinedThisFrame = 0;
                for (int k = 0; k < 6; k++) {
                    int code;
                    const uint16_t* w = DeviceWord(k, &code);
                    // The old word is updated for every device, even one that cannot join this
                    // frame, so a held button never joins later.
                    int pressed = *w & ~s_joinPrev[k];
                    s_joinPrev[k] = *w;
                    // At most one join per frame and four players in all.
                    if (joinedThisFrame || players >= 4 || IsJoystickAssigned(code))
                        continue;
                    // The menu bits are tested in the high byte of the device word.
                    if (pressed & ((MENU_CONFIRM | MENU_START) << 8)) {
                        s_joinDevice[players] = code;
                        SetPlayerSource(players, w);
                        PlaySoundEffect(s_joinSfx[players], 0, 0);
                        players++;
                        joinedThisFrame = 1;
                        ScreenResetIdle();
                    }
                }
            }
        }
        int left = 10 - seconds;
        if (ScreenDrawBegin()) {
            DrawJoin(players, left < 0 ? 0 : (left > 10 ? 10 : left));
            ScreenDrawEnd(1);
        }
        ScreenEndPass();
    }
}
