// A rule's arming schedule: the check of one day's two segments and the copy to other days.
#pragma once

#include <mvnet/records.h>

namespace client::analysis {

// One day as the eight edits hold it: segment 1 start hour, minute, stop hour, minute; segment 2.
struct DaySegments {
  int v[8] = {};
};

// Null when the day may be stored; else the box text and its English alternative.
struct ScheduleProblem {
  const char* text;
  const char* alternative;
};
const ScheduleProblem* CheckScheduleTime(const DaySegments& day);

DaySegments DayOf(const MVNET_SCHEDTIME (&schedule)[kScheduleDays][kScheduleSegments], int day);
void StoreDay(MVNET_SCHEDTIME (&schedule)[kScheduleDays][kScheduleSegments], int day,
              const DaySegments& values);
// copyTo: 0 = "整个星期" (every other day), 1..7 = that day (Monday .. Sunday).
void CopyDay(MVNET_SCHEDTIME (&schedule)[kScheduleDays][kScheduleSegments], int fromDay, int copyTo);

}  // namespace client::analysis
