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

void WaitForFrameCap() {
    for (;;) {
        unsigned elapsed = g_frameClockNow() - static_cast<unsigned>(g_currentTime);
        if (elapsed > 32)
            break;
        platform_pump_events();
        int left = 33 - static_cast<int>(elapsed);
        g_frameClockSleep(left < 5 ? left : 5);
    }
    g_currentFPS = 30;
}
