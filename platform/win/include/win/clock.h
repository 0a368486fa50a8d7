// Time: tick counts and calendar time through one clock that tests can set and step. With the
// manual clock, GetTickCount/timeGetTime/GetLocalTime/GetSystemTime follow it and win::clock::advance
// fires due timers (see timer.h); waits and Sleep stay real time.
#pragma once

#include <cstdint>

#include <win/types.h>

DWORD GetTickCount();
ULONGLONG GetTickCount64();
DWORD timeGetTime();
void GetLocalTime(LPSYSTEMTIME st);
void GetSystemTime(LPSYSTEMTIME st);
BOOL SystemTimeToFileTime(const SYSTEMTIME* st, FILETIME* ft);
BOOL FileTimeToSystemTime(const FILETIME* ft, LPSYSTEMTIME st);
BOOL FileTimeToLocalFileTime(const FILETIME* ft, FILETIME* local);
BOOL QueryPerformanceCounter(LARGE_INTEGER* count);
BOOL QueryPerformanceFrequency(LARGE_INTEGER* freq);

namespace win::clock {

// Switches to the manual clock: the tick count starts at startTickMs and local time at
// unixMsLocal (milliseconds since 1970-01-01 in local time, i.e. no zone applied).
void useManual(uint64_t startTickMs, int64_t unixMsLocal);
void useReal();
bool isManual();
// Moves the manual clock forward by ms, firing every timer that falls due, in due order, on the
// calling thread. No effect with the real clock.
void advance(uint64_t ms);
// Milliseconds of the tick clock (monotonic).
uint64_t tickMs();
// Local calendar time in ms since 1970-01-01 (local wall clock, no zone).
int64_t localUnixMs();

}  // namespace win::clock
