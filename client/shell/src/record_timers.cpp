/*
 * Makes the time-driven recording decisions: starting and stopping windows by the weekly schedule,
 * splitting files that are due, and reacting to a failed write. The caller passes in the current
 * time and, where a crossing is tested, the previous one, so nothing is remembered here between
 * ticks. Both tick functions need PrepareRecordDir to succeed before a window starts or splits, so
 * that the day's folder is in place.
 */
#include <shell/record_timers.h>

#include <shell/log_writer.h>

#include <win/clock.h>

#include <cstdio>

namespace client {

namespace {

// Days since 1970-01-01 of a civil date (proleptic Gregorian).
int64_t daysFromCivil(int64_t y, unsigned m, unsigned d) {
  // January and February count as the end of the previous year, which puts the leap day last.
  y -= m <= 2;
  // Subtracting 399 makes the division round down for negative years.
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  // Days since 1 March: 1 March gives 0 and 1 April gives 31.
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

int64_t dayOf(const SYSTEMTIME& t) { return daysFromCivil(t.wYear, t.wMonth, t.wDay); }

}  // namespace

// Counts from the wall-clock fields without a time zone, so results compare only with others made
// the same way.
int64_t LocalSeconds(const SYSTEMTIME& t) {
  return dayOf(t) * 86400 + t.wHour * 3600 + t.wMinute * 60 + t.wSecond;
}

// The start belongs to a period and the stop does not. Times are hours times 100 plus minutes, so
// 14:25 is 1425. A period whose stop is not later than its start matches nothing, so one across
// midnight has to be entered as two.
bool InRecordSchedule(const RECORD_PERIOD (&day)[4], uint16_t hhmm) {
  for (const RECORD_PERIOD& p : day)
    if (p.start <= hhmm && hhmm < p.stop) return true;
  return false;
}

bool DateCrossed(const SYSTEMTIME& last, const SYSTEMTIME& now) {
  return last.wYear != now.wYear || last.wMonth != now.wMonth || last.wDay != now.wDay;
}

bool TimeOfDayCrossed(const SYSTEMTIME& last, const SYSTEMTIME& now, int32_t hhmmss) {
  if (hhmmss < 0) return false;
  const int h = hhmmss / 10000, m = hhmmss / 100 % 100, s = hhmmss % 100;
  if (h > 23 || m > 59 || s > 59) return false;
  const int64_t from = LocalSeconds(last), to = LocalSeconds(now);
  // A clock that stood still or was set back crosses nothing.
  if (to <= from) return false;
  const int64_t offset = h * 3600 + m * 60 + s;
  // The moment on now's day, else on the day before (a tick after midnight).
  for (int64_t day = dayOf(now); day >= dayOf(now) - 1; --day) {
    int64_t at = day * 86400 + offset;
    if (at > from && at <= to) return true;
  }
  return false;
}

void RecordScheduleTick(const SYSTEMTIME& now, RecordWindows& windows, RecordDrives& drives,
                        RecordDriveHost& host) {
  if (LOCAL_SETTINGS.cycleRunning || !LOCAL_SETTINGS.autoRecord) return;
  const uint16_t hhmm = static_cast<uint16_t>(now.wHour * 100 + now.wMinute);
  const int weekDay = now.wDayOfWeek % 7;
  char text[64];
  if (InRecordSchedule(LOCAL_SETTINGS.recordSchedule[weekDay], hhmm)) {
    for (int i = 0; i < windows.count(); ++i) {
      if (!windows.previews(i) || windows.records(i)) continue;
      // The mark holds for all drives, so the remaining windows are not tried either.
      if (LOCAL_SETTINGS.recordDrivesFull) {
        host.log(host.currentDevice(), LOG_LEVEL_SDK_OK, "Client Hard Disk is full, pause recording");
        return;
      }
      if (!drives.PrepareRecordDir(now)) continue;
      std::snprintf(text, sizeof(text), "%02d:%02d start auto record", now.wHour, now.wMinute);
      windows.windowLog(i, LOG_LEVEL_SDK_OK, text);
      windows.startRecord(i);
    }
  } else {
    for (int i = 0; i < windows.count(); ++i) {
      // Asks just whether the window records, so a recording started by other means is stopped
      // too.
      if (!windows.records(i)) continue;
      std::snprintf(text, sizeof(text), "%02d:%02d stop auto record", now.wHour, now.wMinute);
      windows.windowLog(i, LOG_LEVEL_SDK_OK, text);
      windows.stopRecord(i);
    }
  }
}

void RecordSplitTick(const SYSTEMTIME& now, RecordWindows& windows, RecordDrives& drives) {
  const int64_t seconds = LocalSeconds(now);
  for (int i = 0; i < windows.count(); ++i) {
    // A split time equal to the current second is already due.
    if (!windows.previews(i) || !windows.records(i) || windows.splitTime(i) > seconds) continue;
    if (drives.PrepareRecordDir(now)) windows.splitRecord(i);
  }
}

// Tells a full drive from another write error. Without room, CheckFreeSpace gets a chance to stop,
// switch or delete; if the drive had room all along, or still has none, this window's recording is
// stopped.
void RecordWriteFailed(const SYSTEMTIME& now, int window, RecordWindows& windows,
                       RecordDrives& drives) {
  if (window < 0 || window >= windows.count() || !windows.records(window)) return;
  auto driveHasRoom = [&] {
    uint64_t bytes = 0;
    return RecordDrives::freeSpace(drives.recordDrive(), &bytes) && bytes >= kRecordDriveMinFree;
  };
  if (!driveHasRoom()) {
    // Kept for comparison: a changed split time shows that CheckFreeSpace has already split this
    // recording.
    const int64_t split = windows.splitTime(window);
    drives.CheckFreeSpace(now);
    // Stopped, or split onto the next drive: nothing more to do.
    if (!windows.records(window) || windows.splitTime(window) != split) return;
    if (driveHasRoom()) {
      windows.splitRecord(window);  // the oldest file made room
      return;
    }
  }
  windows.windowLog(window, LOG_LEVEL_SDK_FAIL, "record file cannot be written, recording stopped");
  windows.stopRecord(window);
}

DEVICE_TIME DeviceTimeOf(const SYSTEMTIME& t) {
  return DEVICE_TIME{t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute, t.wSecond};
}

}  // namespace client
