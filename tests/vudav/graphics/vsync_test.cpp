// The vertical-blank clock: made over the host's composition flush, refused
// without it, and never holding a wait when the display shows nothing or the
// clock stands still.
#include "vudav/graphics/vsync.h"

#include <gtest/gtest.h>

#include "host/testing.h"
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

TEST_F(VSync, TheDummyDisplayFlushReturnsAtOnce) {
    ASSERT_EQ(CreateDirectDraw7(), 0);
    ASSERT_NE(WinAPIData.DwmFlush, nullptr);
    EXPECT_EQ(WinAPIData.DwmFlush(), 0);
    WaitVSyncWithDirectDraw7();
}

}  // namespace
