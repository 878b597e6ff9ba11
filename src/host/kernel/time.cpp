/*
 * Maps Windows-style clock, sleep and calendar calls onto POSIX clocks. Every monotonic reading
 * goes through MonotonicNanoseconds, so a clock installed with SetVirtualClock moves the
 * performance counter and the tick counts together. Every wall-clock reading goes through
 * WallClockNow, which SetVirtualWallClock can replace with whole seconds. The FILETIME conversions
 * move 100 ns ticks counted from 1601 onto Unix seconds. FillSystemTime then turns the C library's
 * broken-down time into SYSTEMTIME, and GetLocalTime and GetSystemTime use it too.
 */
#include "host/kernel/time.h"
#include "host/testing.h"

#include <errno.h>
#include <sched.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <limits>

namespace host {
namespace {
// Null means the real monotonic clock. It is atomic so a test can install or remove its clock
// while other threads read time.
std::atomic<std::int64_t (*)()> g_virtualClock{nullptr};
// Seconds since 1970 (UTC) in place of the real time, for tests.
std::atomic<std::int64_t (*)()> g_wallClock{nullptr};
// QueryPerformanceCounter divides nanoseconds by 1000000000 / kFrequency = 100, so this must
// divide 10^9 evenly.
constexpr std::int64_t kFrequency = 10000000;  // 100 ns ticks, as the system reports
}  // namespace

std::int64_t MonotonicNanoseconds() {
    if (auto clock = g_virtualClock.load()) return clock();
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    // For example, 3 s and 250 ns give 3000000250.
    return static_cast<std::int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

void SetVirtualClock(std::int64_t (*clock)()) { g_virtualClock = clock; }

bool UsingVirtualClock() { return g_virtualClock.load() != nullptr; }

void SleepNanoseconds(std::int64_t nanoseconds) {
    if (nanoseconds <= 0) {
        sched_yield();
        return;
    }
    struct timespec ts;
    // For example, 1500000000 ns splits into 1 s and 500000000 ns. nanosleep writes the unslept
    // rest back into ts, so the loop resumes with only what is left.
    ts.tv_sec = static_cast<time_t>(nanoseconds / 1000000000);
    ts.tv_nsec = static_cast<long>(nanoseconds % 1000000000);
    // A signal handled meanwhile cuts the sleep short; the rest is slept.
    while (::nanosleep(&ts, &ts) == -1 && errno == EINTR) {
    }
}

void SleepMicroseconds(std::int64_t microseconds) {
    if (UsingVirtualClock()) {
        sched_yield();
        return;
    }
    // Capping at INT64_MAX / 1000 keeps the multiplication by 1000 from overflowing. Negative
    // values clamp to 0, which SleepNanoseconds turns into a yield.
    constexpr std::int64_t kLongest = std::numeric_limits<std::int64_t>::max() / 1000;
    SleepNanoseconds(std::clamp<std::int64_t>(microseconds, 0, kLongest) * 1000);
}

BOOL QueryPerformanceCounter(LARGE_INTEGER* counter) {
    if (!counter) return FALSE;
    // 2500000000 ns becomes 25000000 counts, which is 2.5 s at the reported frequency.
    counter->QuadPart = MonotonicNanoseconds() / (1000000000 / kFrequency);
    return TRUE;
}

BOOL QueryPerformanceFrequency(LARGE_INTEGER* frequency) {
    if (!frequency) return FALSE;
    frequency->QuadPart = kFrequency;
    return TRUE;
}

// This truncates milliseconds to 32 bits, so the value wraps after 2^32 ms.
DWORD GetTickCount() { return static_cast<DWORD>(MonotonicNanoseconds() / 1000000); }
DWORD timeGetTime() { return GetTickCount(); }

namespace {
// tm counts years from 1900 and months from 0, and SYSTEMTIME counts from year 0 and month 1.
void FillSystemTime(const struct tm& tm, WORD milliseconds, SYSTEMTIME* out) {
    out->wYear = static_cast<WORD>(tm.tm_year + 1900);
    out->wMonth = static_cast<WORD>(tm.tm_mon + 1);
    out->wDayOfWeek = static_cast<WORD>(tm.tm_wday);
    out->wDay = static_cast<WORD>(tm.tm_mday);
    out->wHour = static_cast<WORD>(tm.tm_hour);
    out->wMinute = static_cast<WORD>(tm.tm_min);
    out->wSecond = static_cast<WORD>(tm.tm_sec);
    out->wMilliseconds = milliseconds;
}

struct timespec WallClockNow() {
    struct timespec ts;
    if (auto clock = g_wallClock.load()) {
        // The virtual clock gives whole seconds, so the milliseconds reported under it are always
        // 0.
        ts.tv_sec = static_cast<time_t>(clock());
        ts.tv_nsec = 0;
    } else {
        clock_gettime(CLOCK_REALTIME, &ts);
    }
    return ts;
}
}  // namespace

void SetVirtualWallClock(std::int64_t (*seconds)()) { g_wallClock = seconds; }

void GetLocalTime(SYSTEMTIME* out) {
    if (!out) return;
    struct timespec ts = WallClockNow();
    struct tm tm;
    localtime_r(&ts.tv_sec, &tm);
    FillSystemTime(tm, static_cast<WORD>(ts.tv_nsec / 1000000), out);
}

void GetSystemTime(SYSTEMTIME* out) {
    if (!out) return;
    struct timespec ts = WallClockNow();
    struct tm tm;
    gmtime_r(&ts.tv_sec, &tm);
    FillSystemTime(tm, static_cast<WORD>(ts.tv_nsec / 1000000), out);
}

int GetDaylightSavingFlag() {
    struct timespec ts = WallClockNow();
    struct tm tm;
    localtime_r(&ts.tv_sec, &tm);
    return tm.tm_isdst > 0 ? 1 : 0;
}

// Any nonzero period is accepted with 0, and nothing is stored.
UINT timeBeginPeriod(UINT period) { return period ? 0 : 97; }
UINT timeEndPeriod(UINT period) { return period ? 0 : 97; }

namespace {
// 100 ns intervals between 1601-01-01 and 1970-01-01.
constexpr std::int64_t kUnixEpochTicks = 116444736000000000LL;
constexpr std::int64_t kTicksPerSecond = 10000000;

std::int64_t Ticks(const FILETIME* t) {
    // A high word with its top bit set makes this negative, and both callers reject that.
    return static_cast<std::int64_t>((static_cast<std::uint64_t>(t->dwHighDateTime) << 32) | t->dwLowDateTime);
}
}  // namespace

BOOL FileTimeToLocalFileTime(const FILETIME* fileTime, FILETIME* localFileTime) {
    if (!fileTime || !localFileTime) return FALSE;
    const std::int64_t ticks = Ticks(fileTime);
    if (ticks < 0) return FALSE;
    // The epoch offset is 11644473600 s. For example, kUnixEpochTicks + 15000000 ticks gives 1 s
    // after 1970.
    const time_t seconds = static_cast<time_t>(ticks / kTicksPerSecond - kUnixEpochTicks / kTicksPerSecond);
    struct tm tm;
    if (!localtime_r(&seconds, &tm)) return FALSE;
    // tm_gmtoff is the local offset at that UTC instant, in seconds. For example, +3600 adds
    // 36000000000 ticks.
    const std::int64_t local = ticks + static_cast<std::int64_t>(tm.tm_gmtoff) * kTicksPerSecond;
    if (local < 0) return FALSE;
    localFileTime->dwLowDateTime = static_cast<DWORD>(static_cast<std::uint64_t>(local));
    localFileTime->dwHighDateTime = static_cast<DWORD>(static_cast<std::uint64_t>(local) >> 32);
    return TRUE;
}

BOOL FileTimeToSystemTime(const FILETIME* fileTime, SYSTEMTIME* out) {
    if (!fileTime || !out) return FALSE;
    const std::int64_t ticks = Ticks(fileTime);
    if (ticks < 0) return FALSE;  // the system refuses values with the top bit set
    const std::int64_t unixSeconds = ticks / kTicksPerSecond - kUnixEpochTicks / kTicksPerSecond;
    const time_t seconds = static_cast<time_t>(unixSeconds);
    struct tm tm;
    if (!gmtime_r(&seconds, &tm)) return FALSE;
    // The remainder below one second is converted to milliseconds. For example, 15000000 %
    // 10000000 / 10000 = 500 ms.
    FillSystemTime(tm, static_cast<WORD>(ticks % kTicksPerSecond / 10000), out);
    return TRUE;
}

}  // namespace host
