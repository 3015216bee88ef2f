/*
 * Starts the whole game in-process on a data directory, as the program would with one argument. It
 * then replaces the frame clock with a fake whose sleeping only advances g_testFakeNow.
 */
#include "game_start.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/frame_clock.h"
#include "shell/init.h"
#include "test_support.h"

unsigned g_testFakeNow = 100000;

static unsigned FakeNow() {
    return g_testFakeNow;
}

static void FakeSleep(int ms) {
    // A zero or negative sleep still advances by 1 ms, so loops waiting on time move forward.
    g_testFakeNow += static_cast<unsigned>(ms > 0 ? ms : 1);
}

void StartGameForTests(const char* tag) {
    StartGameInDirForTests(MakeWritableDataDir(tag).c_str());
}

void StartGameInDirForTests(const char* path) {
    static std::string dir;
    dir = path;
    std::string exe = "kelvax";
    char* argv[] = {&exe[0], &dir[0], nullptr};
    int status = 0;
    ASSERT_EQ(StartUp(2, argv, &status), 1);
    // What the game loads once its first logo has been shown.
    FinishStartUp();
    g_frameClockNow = FakeNow;
    g_frameClockSleep = FakeSleep;
}
