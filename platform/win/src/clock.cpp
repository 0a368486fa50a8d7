// Tick count and calendar time through one clock: the host clocks, or a manual clock that tests
// set and step (stepping fires the timers that fall due).
#include <win/clock.h>

#include <atomic>
#include <chrono>
#include <ctime>
#include <mutex>

#include "internal.h"

namespace {

// Readers load the atomics without a lock, and the mutex serialises only advance(). localMs has
// meaning only while manual is true. It holds local calendar time in Unix-style milliseconds, not
// UTC.
struct ClockState {
  std::atomic<bool> manual{false};
  std::atomic<uint64_t> tickMs{0};
  std::atomic<int64_t> localMs{0};
  std::mutex advancing;  // one advance at a time
};

// Allocated once and left alive, so destructors that run at exit can still read the clock.
ClockState& clockState() {
  static ClockState& s = *new ClockState;
  return s;
}

// The monotonic clock does not jump when someone sets the wall clock. Both divisions drop the part
// below one millisecond.
uint64_t realTickMs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<uint64_t>(ts.tv_sec) * 1000 + static_cast<uint64_t>(ts.tv_nsec) / 1000000;
}

int64_t realUtcMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

// Offset of the host's zone at the given UTC instant, in ms.
int64_t zoneOffsetMs(int64_t utcMs) {
  time_t seconds = static_cast<time_t>(utcMs / 1000);
  tm local{};
  localtime_r(&seconds, &local);
  // tm_gmtoff is in seconds east of UTC, so a zone one hour ahead gives 3600 and a result of
  // 3600000.
  return static_cast<int64_t>(local.tm_gmtoff) * 1000;
}

// Days since 1970-01-01 of a civil date and back (proleptic Gregorian).
int64_t daysFromCivil(int64_t y, unsigned m, unsigned d) {
  // The year is counted from March, which puts the leap day last. January and February therefore
  // belong to the year before. For 2000-03-01, era is 5 and yoe, doy and doe are 0, so the result
  // is 5 * 146097 - 719468 = 11017.
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const auto yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

// The inverse of daysFromCivil, through the same March-based year. Day 0 becomes 719468, which
// gives era 4, doe 135080, yoe 369, doy 306 and mp 10, hence 1970-01-01.
void civilFromDays(int64_t z, int64_t& y, unsigned& m, unsigned& d) {
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const auto doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  d = doy - (153 * mp + 2) / 5 + 1;
  // mp counts from March = 0, so 10 and 11 are January and February. Those two fall in the next
  // civil year, which the last term of y adds back.
  m = mp < 10 ? mp + 3 : mp - 9;
  y = static_cast<int64_t>(yoe) + era * 400 + (m <= 2);
}

constexpr int64_t kMsPerDay = 86400000;
// 100-ns intervals from 1601-01-01 to 1970-01-01.
constexpr int64_t kEpochDiff100ns = 116444736000000000LL;

void toSystemTime(int64_t unixMs, SYSTEMTIME* st) {
  // Rounds down for times before 1970 as well, so that msOfDay stays within 0 to 86399999. For -1
  // ms, days is -1 and msOfDay is 86399999, which is 1969-12-31 23:59:59.999.
  int64_t days = unixMs >= 0 ? unixMs / kMsPerDay : -((-unixMs + kMsPerDay - 1) / kMsPerDay);
  int64_t msOfDay = unixMs - days * kMsPerDay;
  int64_t y;
  unsigned m, d;
  civilFromDays(days, y, m, d);
  st->wYear = static_cast<WORD>(y);
  st->wMonth = static_cast<WORD>(m);
  st->wDay = static_cast<WORD>(d);
  // days % 7 can be as low as -6, and adding 11 keeps the sum positive. Day 0 gives 4, Thursday,
  // and day -1 gives 3, Wednesday.
  st->wDayOfWeek = static_cast<WORD>(((days % 7) + 11) % 7);  // 1970-01-01 was a Thursday
  st->wHour = static_cast<WORD>(msOfDay / 3600000);
  st->wMinute = static_cast<WORD>(msOfDay / 60000 % 60);
  st->wSecond = static_cast<WORD>(msOfDay / 1000 % 60);
  st->wMilliseconds = static_cast<WORD>(msOfDay % 1000);
}

bool isLeap(unsigned y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

// Moves the manual clock to `tick`, calendar time along with it.
void setManualTick(uint64_t tick) {
  ClockState& s = clockState();
  // The exchange yields the old tick in the same step, and calendar time then moves by exactly the
  // difference.
  uint64_t old = s.tickMs.exchange(tick);
  s.localMs += static_cast<int64_t>(tick - old);
}

}  // namespace

namespace win::clock {

void useManual(uint64_t startTickMs, int64_t unixMsLocal) {
  ClockState& s = clockState();
  // Read before anything is overwritten: rebaseTimers needs the old clock's reading to relate
  // pending timers to the new one.
  uint64_t oldNow = tickMs();
  s.tickMs = startTickMs;
  s.localMs = unixMsLocal;
  // Set last, so that on a switch from the host clock a reader that sees manual already finds the
  // start values in place.
  s.manual = true;
  detail::rebaseTimers(oldNow, startTickMs);
}

void useReal() {
  ClockState& s = clockState();
  // Taken while the manual clock still answers, since the next line changes what tickMs() returns.
  uint64_t oldNow = tickMs();
  s.manual = false;
  detail::rebaseTimers(oldNow, realTickMs());
}

bool isManual() { return clockState().manual; }

// Does nothing on the host clock. With the clock at 1000, advance(500) and due times of 1200 and
// 1400, the clock stops at 1200, then at 1400, and ends at 1500.
void advance(uint64_t ms) {
  ClockState& s = clockState();
  if (!s.manual) return;
  // Held across the whole loop, so the steps of two callers cannot interleave.
  std::lock_guard lock(s.advancing);
  const uint64_t target = s.tickMs + ms;
  // Step to each due time in turn, so a callback sees the clock at its own due time.
  while (auto due = detail::earliestTimerDue()) {
    if (*due > target) break;
    // A timer that is already overdue fires at the current tick, because moving to its due time
    // would turn the clock back.
    if (*due > s.tickMs) setManualTick(*due);
    detail::fireOneDueTimer(s.tickMs);
  }
  setManualTick(target);
}

uint64_t tickMs() { return clockState().manual ? clockState().tickMs.load() : realTickMs(); }

// Adds the zone offset to the UTC count, so toSystemTime can split the result into local fields
// without knowing about zones.
int64_t localUnixMs() {
  if (clockState().manual) return clockState().localMs;
  int64_t utc = realUtcMs();
  return utc + zoneOffsetMs(utc);
}

}  // namespace win::clock

// The cast keeps the low 32 bits, so the value wraps to 0 after about 49.7 days. Unsigned
// subtraction of two readings still gives the right interval across one wrap.
DWORD GetTickCount() { return static_cast<DWORD>(win::clock::tickMs()); }
ULONGLONG GetTickCount64() { return win::clock::tickMs(); }
DWORD timeGetTime() { return static_cast<DWORD>(win::clock::tickMs()); }

void GetLocalTime(LPSYSTEMTIME st) { toSystemTime(win::clock::localUnixMs(), st); }

void GetSystemTime(LPSYSTEMTIME st) {
  if (!win::clock::isManual()) {
    toSystemTime(realUtcMs(), st);
    return;
  }
  // The manual clock stores local time only, so UTC is derived by taking the zone offset off
  // again.
  int64_t local = win::clock::localUnixMs();
  toSystemTime(local - zoneOffsetMs(local), st);
}

BOOL SystemTimeToFileTime(const SYSTEMTIME* st, FILETIME* ft) {
  static constexpr unsigned kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // The month range is tested before kDays is indexed with it. The leap test adds one day to
  // February, and wDayOfWeek is not looked at.
  if (!st || !ft || st->wYear < 1601 || st->wYear > 30827 || st->wMonth < 1 || st->wMonth > 12 || st->wDay < 1 ||
      st->wDay > kDays[st->wMonth - 1] + (st->wMonth == 2 && isLeap(st->wYear)) || st->wHour > 23 ||
      st->wMinute > 59 || st->wSecond > 59 || st->wMilliseconds > 999) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  int64_t days = daysFromCivil(st->wYear, st->wMonth, st->wDay);
  int64_t ms = days * kMsPerDay + st->wHour * 3600000LL + st->wMinute * 60000LL + st->wSecond * 1000LL +
               st->wMilliseconds;
  // 1601 is the earliest year accepted, and its first instant gives exactly 0, so the value cast
  // to unsigned is not negative.
  auto value = static_cast<uint64_t>(ms * 10000 + kEpochDiff100ns);
  ft->dwLowDateTime = static_cast<DWORD>(value);
  ft->dwHighDateTime = static_cast<DWORD>(value >> 32);
  return TRUE;
}

BOOL FileTimeToSystemTime(const FILETIME* ft, LPSYSTEMTIME st) {
  if (!ft || !st) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  uint64_t value = (static_cast<uint64_t>(ft->dwHighDateTime) << 32) | ft->dwLowDateTime;
  // Values with the top bit set would turn negative in the signed cast below.
  if (value >= 0x8000000000000000ULL) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  int64_t since1970 = static_cast<int64_t>(value) - kEpochDiff100ns;
  int64_t ms = since1970 / 10000 - (since1970 % 10000 < 0 ? 1 : 0);  // floor
  toSystemTime(ms, st);
  return TRUE;
}

BOOL FileTimeToLocalFileTime(const FILETIME* ft, FILETIME* local) {
  if (!ft || !local) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  uint64_t value = (static_cast<uint64_t>(ft->dwHighDateTime) << 32) | ft->dwLowDateTime;
  int64_t utcMs = (static_cast<int64_t>(value) - kEpochDiff100ns) / 10000;
  // A zone west of UTC has a negative offset. Its cast wraps, and the modular addition then
  // subtracts the right amount. The input is read in full before the output is written, so both
  // pointers may name the same struct.
  value += static_cast<uint64_t>(zoneOffsetMs(utcMs) * 10000);
  local->dwLowDateTime = static_cast<DWORD>(value);
  local->dwHighDateTime = static_cast<DWORD>(value >> 32);
  return TRUE;
}

BOOL QueryPerformanceCounter(LARGE_INTEGER* count) {
  if (!count) return FALSE;
  if (win::clock::isManual()) {
    // Scaled to microseconds to agree with the fixed rate that QueryPerformanceFrequency reports
    // in either clock mode.
    count->QuadPart = static_cast<LONGLONG>(win::clock::tickMs() * 1000);
  } else {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    count->QuadPart = static_cast<LONGLONG>(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
  }
  return TRUE;
}

BOOL QueryPerformanceFrequency(LARGE_INTEGER* freq) {
  if (!freq) return FALSE;
  freq->QuadPart = 1000000;  // microseconds
  return TRUE;
}
