// Checks of the local configuration pane and the local record schedule, without windows.
#pragma once

#include <cstdint>
#include <string>

#include <shell/client_records.h>

namespace client {

// The values of the local configuration pane that its "确定" checks.
struct LocalConfigEntry {
  int recordFileMinutes = 60;
  std::string downloadDir;
  std::string pictureDir;
  std::string configFileDir;
  int recordDriveStart = 0;
  int recordDriveEnd = 0;
  int cycleSeconds = 20;
};

// The refusal text of the pane's "确定" (the box it shows), or null when the values may be stored.
// On success a cycle time below 5 seconds has been raised to 5.
const char* CheckLocalConfig(LocalConfigEntry& entry);

// One day of the local record schedule as entered: for each of the 4 segments start hour, start
// minute, stop hour, stop minute.
struct ScheduleDayEntry {
  int values[4][4] = {};
};

// The schedule dialog's "确定" for one day (0 Sunday .. 6 Saturday). Returns null when the day was
// stored and passed every check, else the text of the box shown. The range refusals ("小时...",
// "分钟...") store nothing; the later checks leave the day stored.
const char* StoreScheduleDay(RECORD_PERIOD (&schedule)[7][4], int day, const ScheduleDayEntry& entry);
// The checks of a stored day: null, or the first fault's text.
const char* CheckScheduleSegments(const RECORD_PERIOD (&day)[4]);

// The schedule dialog lists Monday first: entry i stands for day (i + 1) mod 7.
constexpr int kScheduleWholeWeek = 7;
int ScheduleDayOfEntry(int entry);
// "复制": copies day `fromEntry` to entry `toEntry`, or to every other day for kScheduleWholeWeek;
// nothing when both name the same day or an entry is out of range.
void CopyScheduleDay(RECORD_PERIOD (&schedule)[7][4], int fromEntry, int toEntry);

}  // namespace client
