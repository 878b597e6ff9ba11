// The vertical-blank clock: a DirectDraw 7 object made through COM, refused
// when its class is missing or its initialisation fails; the period measured
// from steady runs of blanks; the wait sleeping up to 3 ms before the blank.
#include "vudav/graphics/vsync.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <utility>
#include <vector>

#include "host/testing.h"
#include "vudav/base/timer.h"
#include "vudav/base/win_api.h"
#include "vudav/graphics/platform.h"

namespace {

using namespace VuDav;

std::int64_t FrozenClock() { return 5'000'000'000LL; }

// A display whose blanks come after the given intervals (microseconds; the
// last one repeats), on a clock that only the blanks and sleeps move.
struct FakeDisplay {
    std::int64_t now = 1'000'000'000LL;  // ns
    std::int64_t nextBlank = 1'000'000'000LL;
    std::vector<std::int64_t> intervalsUs;
    std::size_t at = 0;
    int blanks = 0;
    int oneMsSleeps = 0;
};
FakeDisplay g_display;

std::int64_t DisplayClock() { return g_display.now; }
void DisplayBlank() {
    ++g_display.blanks;
    while (g_display.nextBlank <= g_display.now) {
        const auto& list = g_display.intervalsUs;
        const std::int64_t us = list.empty() ? 16'700 : list[std::min(g_display.at, list.size() - 1)];
        ++g_display.at;
        g_display.nextBlank += us * 1000;
    }
    g_display.now = g_display.nextBlank;
}
void DisplaySleep(host::DWORD ms) {
    if (ms == 1) ++g_display.oneMsSleeps;
    g_display.now += static_cast<std::int64_t>(ms) * 1'000'000;
}

class VSync : public ::testing::Test {
protected:
    void SetUp() override { LoadWinApiTable(); }
    void TearDown() override {
        ReleaseDirectDraw7();
        host::SetVirtualClock(nullptr);
        host::ResetD3d9HooksForTesting();
        UnloadWinApiTable();
        LoadWinApiTable();
    }
    // The fake display in place; the object made on it.
    void UseFakeDisplay(std::vector<std::int64_t> intervalsUs) {
        g_display = FakeDisplay{};
        g_display.intervalsUs = std::move(intervalsUs);
        host::SetVirtualClock(&DisplayClock);
        host::SetDirectDrawVerticalBlankForTesting(&DisplayBlank);
        WinAPIData.Sleep = &DisplaySleep;
        ASSERT_EQ(CreateDirectDraw7(), 0);
    }
};

TEST_F(VSync, WithoutTheClassOrItsInitialisationThereIsNoObjectAndWaitsReturnAtOnce) {
    for (const bool absent : {true, false}) {
        host::ResetD3d9HooksForTesting();
        host::SetDirectDrawAbsentForTesting(absent);
        host::SetDirectDrawInitializeFailingForTesting(!absent);
        EXPECT_EQ(CreateDirectDraw7(), -1);
        EXPECT_EQ(IsDirectDraw7Created(), 0);
        EXPECT_EQ(GetDirectDraw7Object(), nullptr);
        MeasureVSyncInterval();
        EXPECT_EQ(GetVSyncInterval(), -1);
        WaitVSyncWithDirectDraw7();
    }
    EXPECT_EQ(host::D3d9LiveObjectCountForTesting(), 0);
}

TEST_F(VSync, AStandingClockMeasuresAZeroPeriodAndNeverHoldsAWait) {
    host::SetVirtualClock(&FrozenClock);
    ASSERT_EQ(CreateDirectDraw7(), 0);
    EXPECT_EQ(IsDirectDraw7Created(), 1);
    EXPECT_NE(GetDirectDraw7Object(), nullptr);
    // Unmeasured: the second wait finds the last blank 0 ms ago, under the
    // 4 ms threshold, and may sleep only a bounded number of times.
    WaitVSyncWithDirectDraw7();
    WaitVSyncWithDirectDraw7();
    MeasureVSyncInterval();
    EXPECT_EQ(GetVSyncInterval(), 0);  // ten equal intervals of nothing
    for (int i = 0; i < 3; ++i) WaitVSyncWithDirectDraw7();
    EXPECT_EQ(ReleaseDirectDraw7(), 0);
    EXPECT_EQ(GetVSyncInterval(), -1);
    EXPECT_EQ(IsDirectDraw7Created(), 0);
    EXPECT_EQ(host::D3d9LiveObjectCountForTesting(), 0);
}

// The period is the mean of the first 10 consecutive intervals each within
// 1 ms of the one before; an interval 2 ms off starts the run again; 60
// waits without such a run leave it unmeasured. Every measurement ends with
// one wait.
TEST_F(VSync, ThePeriodIsTheMeanOfTenSteadyIntervals) {
    const auto perMs = static_cast<double>(ConvertMillisecondsToPerfCount(1000)) / 1000.0;
    const auto counts = [&](double ms) { return static_cast<std::int64_t>(ms * perMs); };
    struct Case {
        const char* name;
        std::vector<std::int64_t> intervalsUs;
        double periodMs;  // < 0: unmeasured
        int blanks;       // the measurement's and the closing wait's
    };
    // The first interval ends the first blank, before the measuring starts.
    std::vector<std::int64_t> steady{16'700, 16'700};
    for (int i = 0; i < 10; ++i) steady.push_back(i % 2 ? 16'600 : 16'700);
    // The last interval repeats.
    const std::vector<std::int64_t> broken{16'700, 16'700, 16'700, 16'700, 16'700, 16'700, 18'700, 16'700};
    std::vector<std::int64_t> never;
    for (int i = 0; i < 80; ++i) never.push_back(i % 2 ? 10'000 : 20'000);
    const Case cases[] = {
        // The first interval is against 0 and never steady.
        {"steady", steady, 16.65, 1 + 11 + 1},
        // 18.7 and the 16.7 after it are both 2 ms off the one before.
        {"broken", broken, 16.7, 1 + 5 + 1 + 1 + 10 + 1},
        {"never", never, -1, 1 + 60 + 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UseFakeDisplay(c.intervalsUs);
        MeasureVSyncInterval();
        if (c.periodMs < 0)
            EXPECT_EQ(GetVSyncInterval(), -1);
        else
            EXPECT_NEAR(static_cast<double>(GetVSyncInterval()), static_cast<double>(counts(c.periodMs)), 2.0);
        EXPECT_EQ(g_display.blanks, c.blanks);
        ReleaseDirectDraw7();
    }
}

// A display that says its refresh rate gives the period at once: no blank is
// counted, only the closing wait is made. One that says none (the cases
// above) is measured.
TEST_F(VSync, ADisplayThatSaysItsRateGivesThePeriodWithoutCountingBlanks) {
    for (const unsigned hz : {60u, 75u, 144u}) {
        SCOPED_TRACE(hz);
        UseFakeDisplay({16'700});
        host::SetDirectDrawMonitorFrequencyForTesting(hz);
        MeasureVSyncInterval();
        EXPECT_EQ(GetVSyncInterval(), static_cast<std::int64_t>(ConvertMillisecondsToPerfCount(1000) / hz));
        EXPECT_EQ(g_display.blanks, 1);
        EXPECT_EQ(g_display.oneMsSleeps, 0);
        ReleaseDirectDraw7();
        EXPECT_EQ(GetVSyncInterval(), -1);
    }
}

// Measured at 16.7 ms, a wait 10 ms after the last blank sleeps in 1 ms
// steps until 13.7 ms have passed (4 sleeps), then blocks until the blank;
// one already 14 ms late blocks at once.
TEST_F(VSync, TheWaitSleepsUntilThreeMillisecondsBeforeTheBlank) {
    UseFakeDisplay({16'700});
    MeasureVSyncInterval();
    ASSERT_NEAR(static_cast<double>(GetVSyncInterval()),
                static_cast<double>(ConvertMillisecondsToPerfCount(1000)) * 0.0167, 2.0);
    for (const auto& [afterMs, sleeps] : {std::pair{10, 4}, std::pair{14, 0}}) {
        const std::int64_t blank = g_display.now;
        g_display.now = blank + afterMs * 1'000'000LL;
        g_display.blanks = g_display.oneMsSleeps = 0;
        WaitVSyncWithDirectDraw7();
        EXPECT_EQ(g_display.oneMsSleeps, sleeps) << afterMs;
        EXPECT_EQ(g_display.blanks, 1);
        EXPECT_EQ(g_display.now, blank + 16'700'000LL);
    }
}

}  // namespace
