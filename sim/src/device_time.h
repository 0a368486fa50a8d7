// Device times (DEVICE_TIME) as seconds and back, taken as UTC: only differences and order
// matter to the simulator. Internal to sim/.
#pragma once

#include <cstdint>
#include <ctime>

#include <mvnet/records.h>

namespace mvdevsim::detail {

inline int64_t secondsOf(const DEVICE_TIME& t) {
  std::tm tm{};
  tm.tm_year = static_cast<int>(t.year) - 1900;
  tm.tm_mon = static_cast<int>(t.month) - 1;
  tm.tm_mday = static_cast<int>(t.day);
  tm.tm_hour = static_cast<int>(t.hour);
  tm.tm_min = static_cast<int>(t.minute);
  tm.tm_sec = static_cast<int>(t.second);
  return static_cast<int64_t>(::timegm(&tm));
}

inline DEVICE_TIME timeOf(int64_t seconds) {
  std::time_t s = static_cast<std::time_t>(seconds);
  std::tm tm{};
  ::gmtime_r(&s, &tm);
  return DEVICE_TIME{static_cast<uint32_t>(tm.tm_year + 1900), static_cast<uint32_t>(tm.tm_mon + 1),
                     static_cast<uint32_t>(tm.tm_mday), static_cast<uint32_t>(tm.tm_hour),
                     static_cast<uint32_t>(tm.tm_min), static_cast<uint32_t>(tm.tm_sec)};
}

// Fields in range and a day the month has (no 31 April).
inline bool validTime(const DEVICE_TIME& t) {
  if (t.year < 1970 || t.year > 2100 || t.month < 1 || t.month > 12 || t.day < 1 || t.day > 31 ||
      t.hour > 23 || t.minute > 59 || t.second > 59)
    return false;
  return timeOf(secondsOf(t)).day == t.day;
}

}  // namespace mvdevsim::detail
