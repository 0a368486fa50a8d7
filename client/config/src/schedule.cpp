/*
 * Checks and edits a weekly schedule one day at a time. The shown day lives in numbers as four
 * ints per segment (start hour, start minute, stop hour, stop minute), the stored days as bytes
 * behind segment(). load fills numbers from a stored day, and confirm and copyShown check numbers
 * before writing them back, so a refused entry leaves the stored days unchanged. copyStored
 * instead duplicates the stored day and ignores what is typed.
 */
#include <config/schedule.h>

#include <cstring>

namespace client::config {

bool CheckScheduleTime(const int* numbers, int segments, ScheduleFault* fault) {
  auto failWith = [&](const char* zh, const char* en) {
    if (fault) *fault = {zh, en};
    return false;
  };
  // The hours of all segments are checked before any minutes, so a wrong hour in a late segment is
  // reported ahead of a wrong minute in the first.
  for (int k = 0; k < segments; ++k) {
    const int* s = numbers + 4 * k;
    if (s[0] < 0 || s[0] > 24 || s[2] < 0 || s[2] > 24)
      return failWith("小时范围在0 -- 24之间", "Hour between 0 - 24 ");
  }
  for (int k = 0; k < segments; ++k) {
    const int* s = numbers + 4 * k;
    if (s[1] < 0 || s[1] > 60 || s[3] < 0 || s[3] > 60)
      return failWith("分钟范围在0 -- 60之间", "Minute between 0 - 60 ");
  }
  uint16_t start[kScheduleSegments] = {}, stop[kScheduleSegments] = {};
  for (int k = 0; k < segments && k < kScheduleSegments; ++k) {
    // Times become hour * 100 + minute, which keeps their order: 8:30 is 830, and 24:01 is 2401
    // and fails the limit below.
    start[k] = static_cast<uint16_t>(numbers[4 * k] * 100 + numbers[4 * k + 1]);
    stop[k] = static_cast<uint16_t>(numbers[4 * k + 2] * 100 + numbers[4 * k + 3]);
  }
  for (int k = 0; k < segments && k < kScheduleSegments; ++k) {
    if (start[k] > 2400 || stop[k] > 2400)
      return failWith("布防时间不能超过24:00", "Fortify time can not be more than 24:00");
    // Equal start and stop pass, so an unused 0:00 to 0:00 segment is accepted.
    if (stop[k] < start[k])
      return failWith("布防起始时间不能大于停止时间",
                      "Fortify start time can not be larger than the record to stop time");
    for (int j = 0; j < segments && j < kScheduleSegments; ++j) {
      if (j == k) continue;
      // The comparisons are strict, so 8:00-12:00 and 12:00-18:00 may touch. A segment that
      // encloses another is caught when the inner one takes its turn as k.
      if ((start[j] < start[k] && start[k] < stop[j]) || (start[j] < stop[k] && stop[k] < stop[j]))
        return failWith("时间段不能重复", "time can not be repeated");
    }
  }
  return true;
}

void ScheduleDayEditor::load(int day) {
  // A day out of range leaves both the shown numbers and day_ as they were.
  if (day < 0 || day >= kScheduleDays) return;
  day_ = day;
  for (int k = 0; k < kScheduleSegments; ++k)
    for (int i = 0; i < 4; ++i) numbers[4 * k + i] = segment(day, k)[i];
}

void ScheduleDayEditor::store(int day, const int* values) {
  // The values are narrowed to bytes, so callers check them first.
  for (int k = 0; k < kScheduleSegments; ++k)
    for (int i = 0; i < 4; ++i) segment(day, k)[i] = static_cast<uint8_t>(values[4 * k + i]);
}

bool ScheduleDayEditor::confirm(ScheduleFault* fault) {
  if (!CheckScheduleTime(numbers, kScheduleSegments, fault)) return false;
  store(day_, numbers);
  return true;
}

void ScheduleDayEditor::copyStored(int copyPosition) {
  // Position 0 means all days and 1 to kScheduleDays one day, so position 3 writes day index 2.
  if (copyPosition < 0 || copyPosition > kScheduleDays) return;
  uint8_t day[kScheduleSegments][4];
  for (int k = 0; k < kScheduleSegments; ++k) std::memcpy(day[k], segment(day_, k), 4);
  for (int d = 0; d < kScheduleDays; ++d) {
    if (d == day_ || (copyPosition != 0 && d != copyPosition - 1)) continue;
    for (int k = 0; k < kScheduleSegments; ++k) std::memcpy(segment(d, k), day[k], 4);
  }
}

bool ScheduleDayEditor::copyShown(int copyPosition, ScheduleFault* fault) {
  if (copyPosition < 0 || copyPosition > kScheduleDays) return false;
  if (!CheckScheduleTime(numbers, kScheduleSegments, fault)) return false;
  for (int d = 0; d < kScheduleDays; ++d)
    if (copyPosition == 0 || d == copyPosition - 1) store(d, numbers);
  return true;
}

}  // namespace client::config
