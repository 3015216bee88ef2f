// The full-screen window on a real X server without a window manager (Xvfb): nothing but
// the game resizes the window there, so a window made at 640 x 480 stays that size while
// the drawable reports the desktop, and only one corner of the picture shows.
#include <gtest/gtest.h>

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "platform/platform.h"

namespace {

// Starts Xvfb on a display number it picks itself; returns its pid, or -1.
pid_t StartXvfb(int w, int h, std::string* display, int* pipeOut) {
    int fds[2];
    if (pipe(fds) != 0)
        return -1;
    pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        std::string fd = std::to_string(fds[1]);
        std::string screen = std::to_string(w) + "x" + std::to_string(h) + "x24";
        execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen.c_str(),
               "-nolisten", "tcp", static_cast<char*>(nullptr));
        _exit(127);
    }
    close(fds[1]);
    // Read up to the newline and keep the pipe open: the server dies if its write of the
    // newline finds the pipe closed.
    char buf[32] = {};
    ssize_t n = 0;
    while (pid > 0 && n < static_cast<ssize_t>(sizeof(buf)) - 1) {
        ssize_t got = read(fds[0], buf + n, 1);
        if (got <= 0 || buf[n] == '\n')
            break;
        n += got;
    }
    *pipeOut = fds[0];
    if (n <= 0) {
        if (pid > 0) {
            kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
        }
        return -1;
    }
    *display = ":" + std::to_string(atoi(buf));
    return pid;
}

// The X server goes when the test ends, whether it passed or not.
class FullScreen : public testing::Test {
protected:
    void TearDown() override {
        if (xvfb > 0) {
            kill(xvfb, SIGTERM);
            waitpid(xvfb, nullptr, 0);
        }
        if (pipeFd >= 0)
            close(pipeFd);
    }
    pid_t xvfb = -1;
    int pipeFd = -1;
};

TEST_F(FullScreen, TheWindowCoversTheDesktopWithoutAWindowManager) {
    std::string display;
    xvfb = StartXvfb(1024, 768, &display, &pipeFd);
    if (xvfb < 0)
        GTEST_SKIP() << "Xvfb is not installed (scripts/install-deps.sh installs it)";
    setenv("DISPLAY", display.c_str(), 1);
    setenv("SDL_VIDEODRIVER", "x11", 1);

    ASSERT_EQ(platform_init(640, 480, 1, "kelvax full-screen test"), 0);
    SDL_PumpEvents();
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    ASSERT_TRUE(SDL_GetWindowWMInfo(g_sdlWindow, &info));
    XWindowAttributes a;
    XSync(info.info.x11.display, False);
    ASSERT_NE(XGetWindowAttributes(info.info.x11.display, info.info.x11.window, &a), 0);
    int dw = 0, dh = 0;
    platform_get_drawable_size(&dw, &dh);
    EXPECT_EQ(a.width, 1024);
    EXPECT_EQ(a.height, 768);
    EXPECT_EQ(dw, a.width);
    EXPECT_EQ(dh, a.height);
    // SDL and the GL driver stay loaded until the program ends, like the game's, so the leak
    // checker still sees the driver's own allocations.
}

}  // namespace
