// The library's clocks (milliseconds, microseconds, raw counter ticks),
// exact conversions between counter ticks and time units, a wait that keeps
// the window responsive, and the local date and time.
#pragma once
#include <cstdint>

#include "host/win_types.h"

namespace VuDav {

struct LOCAL_DATE {
    int Year;
    int Month;  // 1-12
    int Day;
    int Hour;
    int Minute;
    int Second;
};

// The multimedia timer with its top bit cleared (0 .. 2^31-1, wrapping);
// -1 when that timer cannot be had. Differences are plain subtractions.
int GetNowMilliseconds();
// From the counter when it is used, else the multimedia timer x 1000; -1
// when the timer it needs cannot be had.
std::int64_t GetNowMicroseconds();
// The raw counter, or the multimedia timer when the counter is not used; 0
// when neither can be had.
std::uint64_t GetNowPerfCount();

// Exact: multiply first at full width, then divide. A frequency of 0 gives 0.
std::uint64_t ConvertMillisecondsToPerfCount(std::uint64_t milliseconds);
std::uint64_t ConvertPerfCountToMicroseconds(std::uint64_t count);
std::uint64_t ConvertPerfCountToNanoseconds(std::uint64_t count);

// Waits; for more than 4 ms it runs the message hook and sleeps in 1 ms
// steps until 4 ms are left, then spins. Returns 0, early when the hook
// reports that the program is ending. 0 or less returns at once.
int WaitMilliseconds(int milliseconds);
// Sleeps about that long without pumping messages, finer than a
// millisecond; under a test's virtual clock it only yields, as real sleeping
// would not move that clock.
void SleepMicroseconds(int microseconds);
// The per-wait message call (the library's message processing); non-zero
// from it ends a wait early. Null (the default) only sleeps.
void SetWaitMessageHook(int (*hook)());

int GetDateTime(LOCAL_DATE* date);
// FILETIME to local time, then to the six fields; -1 when the system
// refuses the value.
int ConvertFileTimeToLocalDate(const host::FILETIME* fileTime, LOCAL_DATE* date);
// Truncation toward zero with defined results out of range.
int DoubleToInt(double value);

// The counter settings start-up decides: the frequency is queried once
// (on first use when start-up has not done it); the counter is used when
// the frequency is not 0 unless start-up switches it off.
int SetupPerformanceCounter();
void SetPerformanceCounterUsed(int used);
int IsPerformanceCounterUsed();
std::uint64_t GetPerformanceCounterFrequency();

}  // namespace VuDav
