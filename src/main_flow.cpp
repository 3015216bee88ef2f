// The outer loop of screens and races. Until the front end exists it shows a black
// window that stays responsive until it is closed.
#include "main_flow.h"

#include <SDL_opengl.h>

#include "platform/platform.h"
#include "sound/music_sdl.h"

static void WaitFrame(unsigned frameStart) {
    for (;;) {
        unsigned elapsed = platform_get_time_ms() - frameStart;
        if (elapsed >= 33)
            return;
        unsigned left = 33 - elapsed;
        platform_sleep_ms(left < 5 ? static_cast<int>(left) : 5);
        platform_pump_events();
    }
}

int RunMainFlow() {
    InitCD();
    for (;;) {
        unsigned frameStart = platform_get_time_ms();
        platform_pump_events();
        glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        platform_gl_swap();
        WaitFrame(frameStart);
    }
}

void InitOptionStuff() {
}

int g_savedDemoMode = 0;
