// Clocks over clock_gettime(CLOCK_MONOTONIC). Tests may install a virtual
// clock (testing.h), which then drives every host time function.
#pragma once
#include "host/win_types.h"

namespace host {

BOOL QueryPerformanceCounter(LARGE_INTEGER* counter);
BOOL QueryPerformanceFrequency(LARGE_INTEGER* frequency);
DWORD GetTickCount();
DWORD timeGetTime();
void GetLocalTime(SYSTEMTIME* time);
// The current time as UTC.
void GetSystemTime(SYSTEMTIME* time);
// 1 while daylight saving time is in effect for the current local time (the
// C library's local-time record says so), else 0.
int GetDaylightSavingFlag();
// winmm's timer resolution requests: accepted and counted, with no effect
// on the clocks. 0 (TIMERR_NOERROR), or 97 (TIMERR_NOCANDO) for a period of 0.
UINT timeBeginPeriod(UINT period);
UINT timeEndPeriod(UINT period);
// FILETIME (100 ns since 1601, UTC) to local time and to calendar fields.
BOOL FileTimeToLocalFileTime(const FILETIME* fileTime, FILETIME* localFileTime);
BOOL FileTimeToSystemTime(const FILETIME* fileTime, SYSTEMTIME* systemTime);

// Nanoseconds on the monotonic clock (or the virtual clock when installed).
std::int64_t MonotonicNanoseconds();
// Whether a test's virtual clock drives the host's time.
bool UsingVirtualClock();
// Sleeps that many microseconds on the monotonic clock (0 or less: gives up
// the time slice). With a virtual clock installed it only gives up the time
// slice: real time passing does not move that clock.
void SleepMicroseconds(std::int64_t microseconds);
// Sleeps that many nanoseconds of real time, whatever clock a test
// installed, resuming after a signal cuts it short (0 or less: gives up the
// time slice).
void SleepNanoseconds(std::int64_t nanoseconds);

}  // namespace host
