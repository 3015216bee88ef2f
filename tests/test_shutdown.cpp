// The orderly exit: its log lines, its exit status, and its guard against a second call.
#include <gtest/gtest.h>

#include <string>

#include "core/kelvax_globals.h"
#include "shell/shutdown.h"
#include "test_support.h"

TEST(ShutdownDeathTest, LogsItsStepsInOrderAndExitsZero) {
    std::string dir = MakeTempDir("shutdown");
    {
        ScopedChdir cd(dir);
        g_shutdownStarted = 0;
        EXPECT_EXIT(Shutdown(), testing::ExitedWithCode(0),
                    "FreeTrackArrays done\nShutDown...\nSaveGameSettings done\nSavePadTypes done\n"
                    "RestoreCDAutoRun done\n           CloseCDDevice done\n"
                    "(.|\n)*           CloseDirectInput done\n(.|\n)*           CloseDirectSound done\n"
                    "(.|\n)*           done\n");
    }
    // The controller maps are written on the way out.
    EXPECT_EQ(ReadWholeFile(dir + "/JOYSTICK.INF").size(), 1692u);
    RemoveTree(dir);
}

TEST(Shutdown, ASecondCallReturnsAtOnce) {
    g_shutdownStarted = 1;
    testing::internal::CaptureStderr();
    Shutdown();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    g_shutdownStarted = 0;
}
