// The vertical-blank clock: made over the host's composition flush, refused
// without it, and never holding a wait when the display shows nothing or the
// clock stands still.
#include "vudav/graphics/vsync.h"

#include <gtest/gtest.h>

#include "host/testing.h"
#include "vudav/base/timer.h"
#include "vudav/base/win_api.h"

namespace {

using namespace VuDav;

std::int64_t FrozenClock() { return 5'000'000'000LL; }

class VSync : public ::testing::Test {
protected:
    void TearDown() override {
        ReleaseDirectDraw7();
        host::SetVirtualClock(nullptr);
        host::WithholdExport("dwmapi.dll", "DwmFlush", false);
        UnloadWinApiTable();
        LoadWinApiTable();
    }
};

TEST_F(VSync, WithoutTheHostFlushThereIsNoObjectAndWaitsReturnAtOnce) {
    UnloadWinApiTable();
    host::WithholdExport("dwmapi.dll", "DwmFlush");
    LoadWinApiTable();
    EXPECT_EQ(CreateDirectDraw7(), -1);
    EXPECT_EQ(IsDirectDraw7Created(), 0);
    MeasureVSyncInterval();
    EXPECT_EQ(GetVSyncInterval(), -1);
    WaitVSyncWithDirectDraw7();
}

TEST_F(VSync, AStandingClockMeasuresAZeroPeriodAndNeverHoldsAWait) {
    host::SetVirtualClock(&FrozenClock);
    ASSERT_EQ(CreateDirectDraw7(), 0);
    EXPECT_EQ(IsDirectDraw7Created(), 1);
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
}

int g_flushes = 0;
host::HRESULT CountingFlush() {
    ++g_flushes;
    return 0;
}
host::HRESULT SixtyHertz(host::HWND, host::DWM_TIMING_INFO* info) {
    info->rateRefresh = {60, 1};
    return 0;
}
host::HRESULT NoTiming(host::HWND, host::DWM_TIMING_INFO*) { return host::DWM_E_COMPOSITIONDISABLED; }

// Where the host tells its blank clock's rate the period is that rate's and
// only the one wait after it is made; where the clock keeps no time it is
// measured as before (ten intervals of a standing clock, and the wait).
TEST_F(VSync, TheHostsRateGivesThePeriodWithoutMeasuring) {
    host::SetVirtualClock(&FrozenClock);
    ASSERT_EQ(CreateDirectDraw7(), 0);
    WinAPIData.DwmFlush = &CountingFlush;
    struct Case {
        decltype(WinAPIData.DwmGetCompositionTimingInfo) timing;
        std::int64_t period;
        int flushes;
    };
    const Case cases[] = {
        {&SixtyHertz, static_cast<std::int64_t>(ConvertMillisecondsToPerfCount(1000) / 60), 1},
        {&NoTiming, 0, 12},
        {nullptr, 0, 12},
        {&SixtyHertz, static_cast<std::int64_t>(ConvertMillisecondsToPerfCount(1000) / 60), 1},
    };
    for (const Case& c : cases) {
        WinAPIData.DwmGetCompositionTimingInfo = c.timing;
        g_flushes = 0;
        MeasureVSyncInterval();
        EXPECT_EQ(GetVSyncInterval(), c.period);
        EXPECT_EQ(g_flushes, c.flushes);
    }
}

TEST_F(VSync, TheDummyDisplayFlushReturnsAtOnce) {
    ASSERT_EQ(CreateDirectDraw7(), 0);
    ASSERT_NE(WinAPIData.DwmFlush, nullptr);
    EXPECT_EQ(WinAPIData.DwmFlush(), 0);
    // ... and keeps no time to tell.
    ASSERT_NE(WinAPIData.DwmGetCompositionTimingInfo, nullptr);
    host::DWM_TIMING_INFO info{};
    info.cbSize = sizeof info;
    EXPECT_EQ(WinAPIData.DwmGetCompositionTimingInfo(nullptr, &info), host::DWM_E_COMPOSITIONDISABLED);
    EXPECT_EQ(WinAPIData.DwmGetCompositionTimingInfo(nullptr, nullptr), static_cast<host::HRESULT>(0x80070057u));
    WaitVSyncWithDirectDraw7();
}

}  // namespace
