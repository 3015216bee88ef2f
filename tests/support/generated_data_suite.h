// A test suite that runs inside the shared generated data set, with the game started once
// without a window for the whole suite.
#pragma once

#include <gtest/gtest.h>

#include "shell/init.h"
#include "test_support.h"

class GeneratedDataSuite : public testing::Test {
protected:
    static void SetUpTestSuite() {
        s_dataDir = new ScopedChdir(GeneratedDataDir());
        StartUpWithoutWindow();
    }
    static void TearDownTestSuite() {
        delete s_dataDir;
        s_dataDir = nullptr;
    }
    static inline ScopedChdir* s_dataDir = nullptr;
};
