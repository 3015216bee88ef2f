// The 30-frames-per-second cap: the wait before the next frame is one sleep to its start.
#include <gtest/gtest.h>

#include <vector>

#include "platform/frame_clock.h"

namespace {

unsigned s_now = 0;
std::vector<int> s_sleeps;

unsigned FakeNow() {
    return s_now;
}

void FakeSleep(int ms) {
    s_sleeps.push_back(ms);
    s_now += static_cast<unsigned>(ms > 0 ? ms : 1);
}

}  // namespace

TEST(FrameCap, SleepsOnceToTheFrameEndAndNotAtAllWhenLate) {
    struct {
        unsigned elapsed;
        std::vector<int> sleeps;
    } cases[] = {
        {0, {33}}, {1, {32}}, {20, {13}}, {32, {1}}, {33, {}}, {50, {}}, {1000, {}},
    };
    unsigned (*oldNow)() = g_frameClockNow;
    void (*oldSleep)(int) = g_frameClockSleep;
    g_frameClockNow = FakeNow;
    g_frameClockSleep = FakeSleep;
    for (const auto& c : cases) {
        g_currentTime = 500000;
        s_now = 500000 + c.elapsed;
        s_sleeps.clear();
        WaitForFrameCap();
        EXPECT_EQ(s_sleeps, c.sleeps) << c.elapsed;
        EXPECT_GE(s_now - 500000u, 33u) << c.elapsed;
        EXPECT_EQ(g_currentFPS, 30);
    }
    g_frameClockNow = oldNow;
    g_frameClockSleep = oldSleep;
}

// A sleep that comes back early (a signal) is followed by another for what is left.
TEST(FrameCap, AShortSleepIsMadeUp) {
    static int s_calls;
    s_calls = 0;
    unsigned (*oldNow)() = g_frameClockNow;
    void (*oldSleep)(int) = g_frameClockSleep;
    g_frameClockNow = FakeNow;
    g_frameClockSleep = [](int ms) {
        s_sleeps.push_back(ms);
        s_now += ++s_calls == 1 ? 10u : static_cast<unsigned>(ms);
    };
    g_currentTime = 1000;
    s_now = 1000;
    s_sleeps.clear();
    WaitForFrameCap();
    EXPECT_EQ(s_sleeps, (std::vector<int>{33, 23}));
    g_frameClockNow = oldNow;
    g_frameClockSleep = oldSleep;
}
