/*
 * Tests the timer routines against a virtual host clock that each test moves by storing
 * nanoseconds in g_nowNs. SetUp zeroes that clock and installs VirtualNow as the host's time
 * source. TearDown removes the clock and the wait hook and selects the performance counter again,
 * so every test starts from the same state. The cases cover count conversions, clock readings on
 * the performance counter and on the multimedia timer, a host without winmm.dll, waits, file time
 * to local date, and double-to-int truncation.
 */
#include "vudav/base/timer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <ctime>
#include <array>
#include <string>

#include "host/module.h"
#include "host/kernel/time.h"
#include "vudav/base/win_api.h"
#include "host/testing.h"

namespace VuDav {
namespace {

// Virtual time in nanoseconds, read by VirtualNow whenever the host asks for the time; tests move
// time only by storing here.
std::atomic<std::int64_t> g_nowNs{0};
std::int64_t VirtualNow() { return g_nowNs; }

class Timer : public ::testing::Test {
protected:
    void SetUp() override {
        g_nowNs = 0;
        host::SetVirtualClock(&VirtualNow);
    }
    void TearDown() override {
        host::SetVirtualClock(nullptr);
        SetWaitMessageHook(nullptr);
        // Argument 1 selects the performance counter again, because two tests switch to the
        // multimedia timer with 0.
        SetPerformanceCounterUsed(1);
    }
};

using u128 = unsigned __int128;
// Reference result worked in 128 bits so v * mul cannot overflow; e.g. Exact(~0, 1000000,
// 10000000) is (2^64 - 1) / 10, which truncates to 1844674407370955161.
std::uint64_t Exact(std::uint64_t v, std::uint64_t mul, std::uint64_t div) {
    return static_cast<std::uint64_t>(static_cast<u128>(v) * mul / div);
}

TEST_F(Timer, ConversionsAreExactAtEveryMagnitude) {
    const std::uint64_t f = GetPerformanceCounterFrequency();
    ASSERT_EQ(f, 10000000u);
    // The values sit on both sides of the 32- and 40-bit boundaries and reach the 64-bit maximum,
    // where a 64-bit product of count and multiplier would overflow.
    for (std::uint64_t c : {std::uint64_t{0}, std::uint64_t{1}, std::uint64_t{9999999}, (std::uint64_t{1} << 32) - 1,
                            std::uint64_t{1} << 32, (std::uint64_t{1} << 40) - 1, std::uint64_t{1} << 40,
                            std::uint64_t{0x123456789ABCDEF}, ~std::uint64_t{0}}) {
        EXPECT_EQ(ConvertPerfCountToMicroseconds(c), Exact(c, 1000000, f)) << c;
        EXPECT_EQ(ConvertPerfCountToNanoseconds(c), Exact(c, 1000000000, f)) << c;
        EXPECT_EQ(ConvertMillisecondsToPerfCount(c), Exact(c, f, 1000)) << c;
    }
}

TEST_F(Timer, ClocksFollowTheHostClock) {
    // At the 10 MHz frequency asserted above, one count is 100 ns, so 1234567891000 ns reads as
    // 12345678910 counts.
    g_nowNs = 1'234'567'891'000;  // 1234.567891 s
    EXPECT_EQ(GetNowMilliseconds(), 1234567);
    EXPECT_EQ(GetNowMicroseconds(), 1234567891);
    EXPECT_EQ(GetNowPerfCount(), 12345678910u);
    // The top bit of the millisecond clock is cleared: 2^31 + 5 ms reads 5.
    g_nowNs = ((std::int64_t{1} << 31) + 5) * 1'000'000;
    EXPECT_EQ(GetNowMilliseconds(), 5);
    // On the multimedia timer the microseconds are its milliseconds x 1000.
    SetPerformanceCounterUsed(0);
    // 7000500000 ns is 7000.5 ms; the multimedia timer reports whole milliseconds, so microseconds
    // read 7000 x 1000 and the count reads 7000.
    g_nowNs = 7'000'500'000;
    EXPECT_EQ(GetNowMicroseconds(), 7000000);
    EXPECT_EQ(GetNowPerfCount(), 7000u);
}

TEST_F(Timer, WithoutTheMultimediaTimerTheClocksSayNo) {
    UnloadWinApiTable();
    host::WithholdModule("winmm.dll");
    LoadWinApiTable();
    EXPECT_EQ(GetNowMilliseconds(), -1);
    SetPerformanceCounterUsed(0);
    EXPECT_EQ(GetNowMicroseconds(), -1);
    EXPECT_EQ(GetNowPerfCount(), 0u);
    UnloadWinApiTable();
    host::ResetWithheld();
    LoadWinApiTable();
}

int g_hookCalls = 0;
// A hook result of 1 ends the wait: with the clock frozen, WaitMilliseconds(100) returns 0 after
// exactly one hook call.
int EndingHook() {
    ++g_hookCalls;
    return 1;
}

TEST_F(Timer, WaitsEndAtOnceWhenThereIsNothingToWaitFor) {
    // The clock is frozen: only a wait that needs no time can return.
    EXPECT_EQ(WaitMilliseconds(0), 0);
    EXPECT_EQ(WaitMilliseconds(-10), 0);
    g_hookCalls = 0;
    SetWaitMessageHook(&EndingHook);
    EXPECT_EQ(WaitMilliseconds(100), 0);
    EXPECT_EQ(g_hookCalls, 1);
}

TEST_F(Timer, FileTimeToLocalDate) {
    const char* oldTz = std::getenv("TZ");
    const std::string saved = oldTz ? oldTz : "";
    setenv("TZ", "JST-9", 1);
    tzset();
    // 2001-02-03 04:05:06 UTC in 100 ns steps since 1601.
    const std::uint64_t ticks = (981173106ULL + 11644473600ULL) * 10000000ULL;
    const host::FILETIME ft{static_cast<host::DWORD>(ticks), static_cast<host::DWORD>(ticks >> 32)};
    LOCAL_DATE d{};
    EXPECT_EQ(ConvertFileTimeToLocalDate(&ft, &d), 0);
    EXPECT_EQ((std::array<int, 6>{d.Year, d.Month, d.Day, d.Hour, d.Minute, d.Second}),
              (std::array<int, 6>{2001, 2, 3, 13, 5, 6}));
    if (oldTz) setenv("TZ", saved.c_str(), 1);
    else unsetenv("TZ");
    tzset();
    LOCAL_DATE now{};
    EXPECT_EQ(GetDateTime(&now), 0);
    EXPECT_GE(now.Year, 2000);
}

TEST_F(Timer, DoubleToIntTruncatesTowardZero) {
    struct Case {
        double in;
        int out;
    };
    for (const Case& c : {Case{1.9, 1}, Case{-1.9, -1}, Case{0.0, 0}, Case{2147483647.0, 2147483647}})
        EXPECT_EQ(DoubleToInt(c.in), c.out) << c.in;
}

}  // namespace
}  // namespace VuDav
