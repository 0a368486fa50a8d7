/*
 * Checks, loads, stores and copies the first two time segments of a day, held as eight integers:
 * start hour, start minute, stop hour and stop minute for each segment.
 */
#include <analysis/rule_schedule.h>

#include <algorithm>

namespace client::analysis {

namespace {
// CheckScheduleTime returns pointers to these constants, so they must outlive the call.
const ScheduleProblem kHours{"Hours range 0 - 24 !", "Hours range 0 - 24 !"};
const ScheduleProblem kMinutes{"Minute range 0 - 60!", "Minute range 0 - 60!"};
const ScheduleProblem kPast24{"布防时间不能超过24:00", "Fortify time can not be more than 24:00"};
const ScheduleProblem kStopBeforeStart{
    "布防起始时间不能大于停止时间",
    "Fortify start time can not be larger than the record to stop time"};
const ScheduleProblem kOverlap{"布防时间段不能重复!", "Fortify time period can not be repeated!"};

// Clamps because a plain cast would wrap: 256 would become 0.
uint8_t byteOf(int v) { return static_cast<uint8_t>(std::clamp(v, 0, 255)); }
}  // namespace

// Returns the first problem found, or null when there is none. Ranges are checked for both
// segments before any comparison.
const ScheduleProblem* CheckScheduleTime(const DaySegments& d) {
  for (int s = 0; s < 2; ++s) {
    const int* v = d.v + 4 * s;
    if (v[0] < 0 || v[0] > 24 || v[2] < 0 || v[2] > 24) return &kHours;
    if (v[1] < 0 || v[1] > 60 || v[3] < 0 || v[3] > 60) return &kMinutes;
  }
  int start[2], stop[2];
  for (int s = 0; s < 2; ++s) {
    // Hours and minutes become one number that sorts by time: 6:30 is 630, 24:00 is 2400, and
    // 24:01 is 2401 and is refused.
    start[s] = d.v[4 * s] * 100 + d.v[4 * s + 1];
    stop[s] = d.v[4 * s + 2] * 100 + d.v[4 * s + 3];
  }
  // Strict at both ends, so 6:00-12:00 and 12:00-18:00 may touch, and an unset 0:00-0:00 segment
  // collides with nothing.
  auto inside = [](int t, int a, int b) { return t > a && t < b; };
  for (int s = 0; s < 2; ++s) {
    const int o = 1 - s;
    if (start[s] > 2400 || stop[s] > 2400) return &kPast24;
    if (stop[s] < start[s]) return &kStopBeforeStart;
    if (inside(start[s], start[o], stop[o]) || inside(stop[s], start[o], stop[o])) return &kOverlap;
  }
  return nullptr;
}

DaySegments DayOf(const MVNET_SCHEDTIME (&sc)[kScheduleDays][kScheduleSegments], int day) {
  DaySegments d;
  if (day < 0 || day >= kScheduleDays) return d;
  for (int s = 0; s < 2; ++s) {
    d.v[4 * s] = sc[day][s].startHour;
    d.v[4 * s + 1] = sc[day][s].startMin;
    d.v[4 * s + 2] = sc[day][s].stopHour;
    d.v[4 * s + 3] = sc[day][s].stopMin;
  }
  return d;
}

void StoreDay(MVNET_SCHEDTIME (&sc)[kScheduleDays][kScheduleSegments], int day, const DaySegments& d) {
  if (day < 0 || day >= kScheduleDays) return;
  for (int s = 0; s < 2; ++s)
    sc[day][s] = {byteOf(d.v[4 * s]), byteOf(d.v[4 * s + 1]), byteOf(d.v[4 * s + 2]),
                  byteOf(d.v[4 * s + 3])};
}

// copyTo 0 means every other day, and 1 means day index 0. The source day is skipped, and only
// segments 0 and 1 are copied.
void CopyDay(MVNET_SCHEDTIME (&sc)[kScheduleDays][kScheduleSegments], int from, int copyTo) {
  if (from < 0 || from >= kScheduleDays) return;
  for (int day = 0; day < kScheduleDays; ++day) {
    if (day == from) continue;
    if (copyTo == 0 || copyTo - 1 == day)
      for (int s = 0; s < 2; ++s) sc[day][s] = sc[from][s];
  }
}

}  // namespace client::analysis
