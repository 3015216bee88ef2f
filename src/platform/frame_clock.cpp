// The 30-frames-per-second cap shared by the race loop and every front-end screen.
#include "platform/frame_clock.h"

#include "platform/platform.h"

int g_currentTime = 0;
int g_currentFPS = 30;

static unsigned DefaultClockNow() {
    return platform_get_time_ms();
}

static void DefaultClockSleep(int ms) {
    platform_sleep_ms(ms);
}

unsigned (*g_frameClockNow)() = DefaultClockNow;
void (*g_frameClockSleep)(int ms) = DefaultClockSleep;

// One sleep to the frame's end: waking every few milliseconds only to pump events cost the
// idle menus CPU, and the next frame pumps them first thing anyway.
void WaitForFrameCap() {
    for (;;) {
        unsigned elapsed = g_frameClockNow() - static_cast<unsigned>(g_currentTime);
        if (elapsed > 32)
            break;
        g_frameClockSleep(33 - static_cast<int>(elapsed));
    }
    platform_pump_events();
    g_currentFPS = 30;
}
