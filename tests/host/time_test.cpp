#include <cstdlib>
#include <ctime>
#include <string>

#include "host/kernel/time.h"
#include "host/testing.h"

namespace {

std::int64_t g_seconds = 0;
std::int64_t Wall() { return g_seconds; }

// Local time, UTC and the daylight-saving flag on a fixed wall clock, in a
// zone given as a rule (no zone files needed).
TEST(HostTime, LocalAndUniversalTimeAndDaylightSaving) {
    const char* old = std::getenv("TZ");
    const std::string saved = old ? old : "";
    setenv("TZ", "XST5XDT,M3.2.0,M11.1.0", 1);  // five hours west, four in summer
    tzset();
    host::SetVirtualWallClock(&Wall);
    struct Case {
        std::int64_t utc;
        int dst;
        int local[4], universal[4];  // month, day, hour, minute
    } cases[] = {
        {1782907200, 1, {7, 1, 8, 0}, {7, 1, 12, 0}},      // 2026-07-01 12:00
        {1768480245, 0, {1, 15, 7, 30}, {1, 15, 12, 30}},  // 2026-01-15 12:30:45
        {1767229200, 0, {12, 31, 20, 0}, {1, 1, 1, 0}},    // 2026-01-01 01:00: the day before, locally
    };
    for (const Case& c : cases) {
        g_seconds = c.utc;
        host::SYSTEMTIME local{}, universal{};
        host::GetLocalTime(&local);
        host::GetSystemTime(&universal);
        EXPECT_EQ(host::GetDaylightSavingFlag(), c.dst) << c.utc;
        const int gotLocal[4] = {local.wMonth, local.wDay, local.wHour, local.wMinute};
        const int gotUniversal[4] = {universal.wMonth, universal.wDay, universal.wHour, universal.wMinute};
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(gotLocal[i], c.local[i]) << c.utc << " " << i;
            EXPECT_EQ(gotUniversal[i], c.universal[i]) << c.utc << " " << i;
        }
    }
    host::GetSystemTime(nullptr);  // no record: nothing written
    host::SetVirtualWallClock(nullptr);
    if (old) setenv("TZ", saved.c_str(), 1);
    else unsetenv("TZ");
    tzset();
}

}  // namespace

namespace {
std::int64_t StoppedClock() { return 5'000'000'000; }
}  // namespace

// Real time passing does not move a test's virtual clock: a sleep under one
// only yields, else a loop sleeping until that clock reads a time would
// never end (an hour asked for here would hang the test).
TEST(HostTime, SleepingUnderAVirtualClockOnlyYields) {
    host::SetVirtualClock(&StoppedClock);
    host::SleepMicroseconds(3'600'000'000LL);
    EXPECT_EQ(host::MonotonicNanoseconds(), 5'000'000'000);
    host::SetVirtualClock(nullptr);
    host::SleepMicroseconds(0);
    host::SleepMicroseconds(-5);
    host::SleepMicroseconds(200);
}
