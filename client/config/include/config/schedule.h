// Weekly schedules: 7 days (0 Monday) x 8 time segments (start hour, start minute, stop hour,
// stop minute; one byte each). The check every schedule editor runs before it stores a day, and
// the day editor the alarm dialogs, the record schedule and the alarm page share.
#pragma once

#include <cstddef>
#include <cstdint>

namespace client::config {

constexpr int kScheduleDays = 7;
constexpr int kScheduleSegments = 8;
constexpr int kScheduleNumbers = kScheduleSegments * 4;

// The message of a failed check, in both languages (SelectLangText picks one).
struct ScheduleFault {
  const char* chinese = nullptr;
  const char* english = nullptr;
};

// Checks `segments` segments of schedule numbers (start hour, start minute, stop hour, stop
// minute each): hours 0..24, minutes 0..60, no time past 24:00, no start after its stop and no
// two segments overlapping (touching ones pass). FALSE with *fault set at the first fault.
bool CheckScheduleTime(const int* numbers, int segments, ScheduleFault* fault);

// Edits one day at a time of a week stored in a record: day d, segment k lies at
// base + (d * 8 + k) * stride (stride 4 for alarm schedules, 8 in the recording record).
class ScheduleDayEditor {
 public:
  ScheduleDayEditor(uint8_t* base, size_t stride) : base_(base), stride_(stride) {}

  int numbers[kScheduleNumbers] = {};  // the shown day's values, as in the edits
  int shownDay() const { return day_; }

  // numbers := the stored segments of `day`; it becomes the shown day.
  void load(int day);
  // Checks the numbers and stores them as the shown day's segments; nothing stored on a fault.
  bool confirm(ScheduleFault* fault);
  // Copies what is stored for the shown day (not unconfirmed edits) to the day of copy-list
  // position p (1..7 = day p - 1), or for p = 0 ("整个星期") to every other day.
  void copyStored(int copyPosition);
  // Checks the numbers and copies them as shown to the target day; for the whole week to all
  // seven days, the shown one included.
  bool copyShown(int copyPosition, ScheduleFault* fault);

 private:
  uint8_t* segment(int day, int k) const { return base_ + (size_t(day) * 8 + size_t(k)) * stride_; }
  void store(int day, const int* values);
  uint8_t* base_;
  size_t stride_;
  int day_ = 0;
};

}  // namespace client::config
