// Clocks over clock_gettime(CLOCK_MONOTONIC). Tests may install a virtual
// clock, which then drives every host time function.
#pragma once
#include "host/win_types.h"

namespace host {

BOOL QueryPerformanceCounter(LARGE_INTEGER* counter);
BOOL QueryPerformanceFrequency(LARGE_INTEGER* frequency);
DWORD GetTickCount();
DWORD timeGetTime();
void GetLocalTime(SYSTEMTIME* time);

// Nanoseconds on the monotonic clock (or the virtual clock when installed).
std::int64_t MonotonicNanoseconds();
// Installs (non-null) or removes (null) a virtual clock returning nanoseconds.
void SetVirtualClock(std::int64_t (*clock)());

}  // namespace host
