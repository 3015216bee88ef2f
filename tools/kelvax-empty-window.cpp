// The memory reference for the game's window: an SDL OpenGL window of the game's size and
// attributes that only clears and swaps 30 times a second, then prints its peak memory.
// Usage: kelvax-empty-window [SECONDS]   (default 5, 0 for one frame; run it with the game's
// video driver)
#include <SDL.h>
#include <SDL_opengl.h>
#include <sys/resource.h>
#include <time.h>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    int seconds = argc > 1 ? atoi(argv[1]) : 5;
    if (seconds < 0 || seconds > 600)
        seconds = 5;
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        fprintf(stderr, "SDL_Init failed: %s\n", SDL_GetError());
        return 1;
    }
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_COMPATIBILITY);
    SDL_Window* w = SDL_CreateWindow("empty", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, 640, 480,
                                     SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    SDL_GLContext ctx = w ? SDL_GL_CreateContext(w) : nullptr;
    if (!ctx) {
        fprintf(stderr, "no OpenGL window: %s\n", SDL_GetError());
        return 1;
    }
    SDL_GL_SetSwapInterval(1);
    Uint32 start = SDL_GetTicks();
    int first = 1;
    do {
        SDL_Event e;
        while (SDL_PollEvent(&e)) {
        }
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        SDL_GL_SwapWindow(w);
        if (first) {
            // Its start-up time: the game's --quit-at first-frame prints the same reading.
            timespec ts;
            clock_gettime(CLOCK_MONOTONIC, &ts);
            fprintf(stderr, "empty window: first frame shown at monotonic %.1f ms\n",
                    ts.tv_sec * 1000.0 + ts.tv_nsec / 1e6);
            first = 0;
        }
        SDL_Delay(33);
    } while (SDL_GetTicks() - start < static_cast<Uint32>(seconds) * 1000u);
    rusage ru;
    getrusage(RUSAGE_SELF, &ru);
    printf("empty window: peak rss %ld kB\n", ru.ru_maxrss);
    SDL_GL_DeleteContext(ctx);
    SDL_DestroyWindow(w);
    SDL_Quit();
    return 0;
}
