/*
 * Provides the library's clocks on top of the Windows function table. The main source is a
 * high-resolution counter whose frequency is queried through a once-flag on first use. The
 * multimedia millisecond timer stands in when the counter is absent or switched off. Tick-to-time
 * conversions go through a 128-bit multiply-then-divide so large counts keep full precision.
 * WaitMilliseconds sleeps in coarse steps while calling an optional atomically stored message
 * hook, then spins to the target. The date helpers fill LOCAL_DATE from SYSTEMTIME values.
 */
#include "vudav/base/timer.h"

#include <atomic>
#include <mutex>

#include "vudav/base/base_functions.h"
#include "vudav/base/win_api.h"

namespace VuDav {
namespace {

// Makes the lazy setup run once even when several first users race; a direct call to
// SetupPerformanceCounter can still run it again.
std::once_flag g_counterOnce;
// Kept 0 whenever g_frequency is 0, because both setup and SetPerformanceCounterUsed enforce it,
// so the counter path always has a non-zero divisor.
std::atomic<int> g_counterUsed{0};
std::atomic<std::uint64_t> g_frequency{0};
// Atomic so the hook can be changed while a wait on another thread is running; each wait pass
// loads it afresh.
std::atomic<int (*)()> g_waitHook{nullptr};

void EnsureCounter() { std::call_once(g_counterOnce, [] { SetupPerformanceCounter(); }); }

using u128 = unsigned __int128;

// Widens to 128 bits before multiplying so value times mul cannot wrap: 10^13 ticks times 10^9 is
// 10^22, past 2^64, yet dividing by a 10^7 frequency gives 10^15 ns exactly. A zero divisor gives
// 0 instead of trapping.
std::uint64_t MulDiv(std::uint64_t value, std::uint64_t mul, std::uint64_t div) {
    if (div == 0) return 0;
    return static_cast<std::uint64_t>(static_cast<u128>(value) * mul / div);
}

// Counter ticks per second in the unit GetNowPerfCount reports.
std::uint64_t TicksPerSecond() { return IsPerformanceCounterUsed() ? GetPerformanceCounterFrequency() : 1000; }

}  // namespace

int SetupPerformanceCounter() {
    EnsureWinApiTable();
    host::LARGE_INTEGER f{};
    // A failed or non-positive frequency leaves the counter off. The counter also needs
    // QueryPerformanceCounter present, since the readers below call it without a check.
    if (WinAPIData.QueryPerformanceFrequency && WinAPIData.QueryPerformanceFrequency(&f) && f.QuadPart > 0) {
        g_frequency = static_cast<std::uint64_t>(f.QuadPart);
        g_counterUsed = WinAPIData.QueryPerformanceCounter ? 1 : 0;
    } else {
        g_frequency = 0;
        g_counterUsed = 0;
    }
    return 0;
}

void SetPerformanceCounterUsed(int used) {
    EnsureCounter();
    // A request to turn the counter on is dropped when no frequency was found.
    g_counterUsed = used && g_frequency != 0 ? 1 : 0;
}

int IsPerformanceCounterUsed() {
    EnsureCounter();
    return g_counterUsed;
}

std::uint64_t GetPerformanceCounterFrequency() {
    EnsureCounter();
    return g_frequency;
}

int GetNowMilliseconds() {
    EnsureWinApiTable();
    if (!WinAPIData.timeGetTime) return -1;
    // Clearing the top bit keeps every real reading non-negative, so -1 cannot be mistaken for a
    // time.
    return static_cast<int>(WinAPIData.timeGetTime() & 0x7FFFFFFFu);
}

std::int64_t GetNowMicroseconds() {
    EnsureWinApiTable();
    if (IsPerformanceCounterUsed()) {
        host::LARGE_INTEGER c{};
        WinAPIData.QueryPerformanceCounter(&c);
        // With a 10 MHz frequency, 25,000,000 ticks give 2,500,000 microseconds.
        return static_cast<std::int64_t>(
            MulDiv(static_cast<std::uint64_t>(c.QuadPart), 1000000, GetPerformanceCounterFrequency()));
    }
    if (!WinAPIData.timeGetTime) return -1;
    // Widened to 64 bits before scaling so the 32-bit millisecond value cannot wrap when
    // multiplied by 1000.
    return static_cast<std::int64_t>(WinAPIData.timeGetTime()) * 1000;
}

std::uint64_t GetNowPerfCount() {
    EnsureWinApiTable();
    if (IsPerformanceCounterUsed()) {
        host::LARGE_INTEGER c{};
        WinAPIData.QueryPerformanceCounter(&c);
        return static_cast<std::uint64_t>(c.QuadPart);
    }
    if (!WinAPIData.timeGetTime) return 0;
    // These ticks are milliseconds, which TicksPerSecond reports as 1000 per second, so waits stay
    // in one unit.
    return WinAPIData.timeGetTime();
}

std::uint64_t ConvertMillisecondsToPerfCount(std::uint64_t milliseconds) {
    return MulDiv(milliseconds, GetPerformanceCounterFrequency(), 1000);
}

std::uint64_t ConvertPerfCountToMicroseconds(std::uint64_t count) {
    return MulDiv(count, 1000000, GetPerformanceCounterFrequency());
}

std::uint64_t ConvertPerfCountToNanoseconds(std::uint64_t count) {
    return MulDiv(count, 1000000000, GetPerformanceCounterFrequency());
}

void SetWaitMessageHook(int (*hook)()) { g_waitHook = hook; }

int WaitMilliseconds(int milliseconds) {
    EnsureWinApiTable();
    // Counter and target in one unit, also when the multimedia timer stands
    // in for the counter.
    const std::uint64_t perSecond = TicksPerSecond();
    const std::uint64_t start = GetNowPerfCount();
    // Turns a relative wait into an absolute tick value: on the 1000-per-second fallback, start
    // 5000 and 10 ms give 5010.
    auto target = [&](int ms) { return start + MulDiv(static_cast<std::uint64_t>(ms), perSecond, 1000); };
    if (milliseconds <= 0) return 0;
    // For 10 ms, the loop sleeps and runs the hook until 6 ms have passed, then spins the last 4,
    // since Sleep(1) can return later than asked.
    if (milliseconds > 4) {
        const std::uint64_t coarse = target(milliseconds - 4);
        while (GetNowPerfCount() < coarse) {
            // A non-zero hook result ends the wait at once, still returning 0.
            if (auto hook = g_waitHook.load())
                if (hook() != 0) return 0;
            if (WinAPIData.Sleep) WinAPIData.Sleep(1);
        }
    }
    const std::uint64_t fine = target(milliseconds);
    while (GetNowPerfCount() < fine) {
    }
    return 0;
}

void SleepMicroseconds(int microseconds) { host::SleepMicroseconds(microseconds); }

namespace {
void CopyDate(const host::SYSTEMTIME& t, LOCAL_DATE* date) {
    date->Year = t.wYear;
    date->Month = t.wMonth;
    date->Day = t.wDay;
    date->Hour = t.wHour;
    date->Minute = t.wMinute;
    date->Second = t.wSecond;
}
}  // namespace

int GetDateTime(LOCAL_DATE* date) {
    EnsureWinApiTable();
    host::SYSTEMTIME t{};
    // Without GetLocalTime the zeroed SYSTEMTIME is copied, giving all-zero fields with a 0
    // result.
    if (WinAPIData.GetLocalTime) WinAPIData.GetLocalTime(&t);
    CopyDate(t, date);
    return 0;
}

int ConvertFileTimeToLocalDate(const host::FILETIME* fileTime, LOCAL_DATE* date) {
    EnsureWinApiTable();
    host::FILETIME local{};
    host::SYSTEMTIME t{};
    // On any refusal the function returns before CopyDate, so date is left unchanged.
    if (!WinAPIData.FileTimeToLocalFileTime || !WinAPIData.FileTimeToSystemTime ||
        !WinAPIData.FileTimeToLocalFileTime(fileTime, &local) || !WinAPIData.FileTimeToSystemTime(&local, &t))
        return -1;
    CopyDate(t, date);
    return 0;
}

int DoubleToInt(double value) { return TruncateToInt32(value); }

}  // namespace VuDav
