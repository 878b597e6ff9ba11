/*
 * Routes Windows-style timing calls to one nanosecond source: the monotonic clock, or a
 * test-installed function that then feeds the performance counter, the tick count and timeGetTime.
 * GetLocalTime reads the wall clock instead and never consults the virtual clock.
 */
#include "host/time.h"

#include <time.h>

#include <atomic>

namespace host {
namespace {
// Null means no virtual clock is installed; the atomic lets SetVirtualClock swap it while other
// threads read the time.
std::atomic<std::int64_t (*)()> g_virtualClock{nullptr};
constexpr std::int64_t kFrequency = 10000000;  // 100 ns ticks, as the system reports
}  // namespace

std::int64_t MonotonicNanoseconds() {
    if (auto clock = g_virtualClock.load()) return clock();
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<std::int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

void SetVirtualClock(std::int64_t (*clock)()) { g_virtualClock = clock; }

BOOL QueryPerformanceCounter(LARGE_INTEGER* counter) {
    if (!counter) return FALSE;
    // Dividing by 100 turns nanoseconds into ticks and drops the remainder: 1500000250 ns gives
    // 15000002 ticks.
    counter->QuadPart = MonotonicNanoseconds() / (1000000000 / kFrequency);
    return TRUE;
}

BOOL QueryPerformanceFrequency(LARGE_INTEGER* frequency) {
    if (!frequency) return FALSE;
    frequency->QuadPart = kFrequency;
    return TRUE;
}

// Milliseconds are truncated to 32 bits, so the value wraps about every 49.7 days of clock time.
DWORD GetTickCount() { return static_cast<DWORD>(MonotonicNanoseconds() / 1000000); }
DWORD timeGetTime() { return GetTickCount(); }

void GetLocalTime(SYSTEMTIME* out) {
    if (!out) return;
    struct timespec ts;
    clock_gettime(CLOCK_REALTIME, &ts);
    struct tm tm;
    // Converts in the process's local time zone; the fields below shift tm's 1900-based year and
    // zero-based month into SYSTEMTIME's forms.
    localtime_r(&ts.tv_sec, &tm);
    out->wYear = static_cast<WORD>(tm.tm_year + 1900);
    out->wMonth = static_cast<WORD>(tm.tm_mon + 1);
    out->wDayOfWeek = static_cast<WORD>(tm.tm_wday);
    out->wDay = static_cast<WORD>(tm.tm_mday);
    out->wHour = static_cast<WORD>(tm.tm_hour);
    out->wMinute = static_cast<WORD>(tm.tm_min);
    out->wSecond = static_cast<WORD>(tm.tm_sec);
    out->wMilliseconds = static_cast<WORD>(ts.tv_nsec / 1000000);
}

}  // namespace host
