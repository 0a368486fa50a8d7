/*
 * Checks the local settings and the weekly recording schedule before they are used. Each check
 * returns the message to show, or nullptr if there is no complaint, and stops at the first
 * problem.
 */
#include <shell/local_config_check.h>

#include <cstring>

namespace client {

const char* CheckLocalConfig(LocalConfigEntry& e) {
  if (e.recordFileMinutes < 1 || e.recordFileMinutes > 60) return "非法的文件打包时间!";
  if (e.downloadDir.empty() || e.pictureDir.empty() || e.configFileDir.empty())
    return "请选择文件保存路径!";
  if (e.recordDriveEnd < e.recordDriveStart) return "起始驱动器和终止驱动器不匹配!";
  // A short interval is raised to 5 in the caller's entry rather than refused, but only after the
  // checks above have passed.
  if (e.cycleSeconds < 5) e.cycleSeconds = 5;
  return nullptr;
}

const char* StoreScheduleDay(RECORD_PERIOD (&schedule)[7][4], int day, const ScheduleDayEntry& e) {
  if (day < 0 || day > 6) return nullptr;
  // All hours and then all minutes are checked before anything is stored, so a range error leaves
  // the schedule as it was. The segment check at the end runs on the stored day; a caller that
  // needs the old values then must keep a copy.
  for (const auto& seg : e.values)
    for (int k : {0, 2})
      if (seg[k] < 0 || seg[k] > 24) return "小时范围在0 -- 24之间";
  for (const auto& seg : e.values)
    for (int k : {1, 3})
      if (seg[k] < 0 || seg[k] > 60) return "分钟范围在0 -- 60之间";
  for (int i = 0; i < 4; ++i) {
    RECORD_PERIOD& r = schedule[day][i];
    const int* v = e.values[i];
    r.startHour = static_cast<uint16_t>(v[0]);
    r.startMinute = static_cast<uint16_t>(v[1]);
    r.stopHour = static_cast<uint16_t>(v[2]);
    r.stopMinute = static_cast<uint16_t>(v[3]);
    // Hour times 100 plus minute, so 8:30 becomes 830 and times compare as plain numbers.
    r.start = static_cast<uint16_t>(v[0] * 100 + v[1]);
    r.stop = static_cast<uint16_t>(v[2] * 100 + v[3]);
  }
  return CheckScheduleSegments(schedule[day]);
}

const char* CheckScheduleSegments(const RECORD_PERIOD (&day)[4]) {
  for (int i = 0; i < 4; ++i) {
    const int start = day[i].start, stop = day[i].stop;
    if (start >= 2400 || stop > 2400) return "录像时间不能超过24:00";
    if (start > stop) return "录像起始时间不能大于录像停止时间";
    for (int j = i + 1; j < 4; ++j) {
      const int ls = day[j].start, le = day[j].stop;
      // Strict comparisons let segments touch: 800-1200 and 1200-1800 pass, while 800-1200 and
      // 1000-1400 are refused because 1200 lies inside the second.
      if ((ls < start && start < le) || (ls < stop && stop < le)) return "录像时间不能重复";
    }
  }
  return nullptr;
}

// Entry 0 is schedule row 1, and entry 6 wraps round to row 0.
int ScheduleDayOfEntry(int entry) { return (entry + 1) % 7; }

void CopyScheduleDay(RECORD_PERIOD (&schedule)[7][4], int fromEntry, int toEntry) {
  if (fromEntry < 0 || fromEntry > 6 || toEntry < 0 || toEntry > kScheduleWholeWeek) return;
  const int from = ScheduleDayOfEntry(fromEntry);
  for (int day = 0; day < 7; ++day) {
    if (day == from) continue;
    if (toEntry != kScheduleWholeWeek && day != ScheduleDayOfEntry(toEntry)) continue;
    std::memcpy(schedule[day], schedule[from], sizeof(schedule[day]));
  }
}

}  // namespace client
