// The memory reference for the game's window: an SDL OpenGL window of the game's size and
// attributes that only clears and swaps 30 times a second, then prints its peak memory.
// Usage: kelvax-empty-window [SECONDS] [--textured]   (default 5, 0 for one frame; run it with
// the game's video driver). --textured also draws one full-window textured quad each frame, so
// that a software renderer compiles a fragment program as any drawing program makes it do.
#include <SDL.h>
#include <SDL_opengl.h>
#include <sys/resource.h>
#include <time.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char** argv) {
    int seconds = argc > 1 ? atoi(argv[1]) : 5;
    int textured = argc > 2 && strcmp(argv[2], "--textured") == 0;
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
    GLuint tex = 0;
    if (textured) {
        static unsigned char texels[256 * 256 * 4];
        for (int i = 0; i < 256 * 256 * 4; i++)
            texels[i] = static_cast<unsigned char>(i * 7);
        glGenTextures(1, &tex);
        glBindTexture(GL_TEXTURE_2D, tex);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 256, 256, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels);
    }
    Uint32 start = SDL_GetTicks();
    int first = 1;
    do {
        SDL_Event e;
        while (SDL_PollEvent(&e)) {
        }
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        if (textured) {
            glEnable(GL_TEXTURE_2D);
            glBegin(GL_QUADS);
            glTexCoord2f(0, 0), glVertex2f(-1, -1);
            glTexCoord2f(1, 0), glVertex2f(1, -1);
            glTexCoord2f(1, 1), glVertex2f(1, 1);
            glTexCoord2f(0, 1), glVertex2f(-1, 1);
            glEnd();
        }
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
