/*
 * Formats found events as table rows and turns a row's time text back into device times for
 * playback. timeText writes the fourteen digits that parseRowTime reads, so the two must keep to
 * one format. widenedSpan then moves both ends of an event apart and leaves the carrying to the C
 * library's calendar.
 */
#include <playback/event_rows.h>
#include <playback/remote_files.h>

#include <cstdio>
#include <cstring>
#include <ctime>

namespace client::playback {

const char* behaviourName(uint16_t minor) {
  switch (minor) {
    case 0: return "TRAVERSE_PLANE";
    case 1: return "ENTER_AREA";
    case 2: return "EXIT_AREA";
    case 3: return "INTRUSION";
    case 4: return "LOITER";
    case 5: return "LEFT_TAKE";
    case 6: return "PARKING";
    case 7: return "RUN";
    case 8: return "HIGH_DENSITY";
    case 20: return "Object Paste";
    default: return nullptr;
  }
}

EventRow eventRowOf(const EVENT_SEARCH_RESULT& e) {
  EventRow r;
  char t[256];
  switch (e.majorType) {
    case 0:
      r.major = "Motdet";
      std::snprintf(t, sizeof(t), "%u", e.source);
      r.param = t;
      break;
    case 1:
      r.major = "AlarmIn ";
      std::snprintf(t, sizeof(t), "%u", e.source);
      r.param = t;
      break;
    case 2: {
      const char* name = behaviourName(e.minorType);
      if (name)
        std::snprintf(t, sizeof(t), "Vca Behavior %s", name);
      else
        std::snprintf(t, sizeof(t), "Vca Behavior %d", e.minorType);
      // Minor type 8 reads "Vca Behavior HIGH_DENSITY"; one without a name, such as 9, reads "Vca
      // Behavior 9".
      r.major = t;
      // The rule name may fill its field without a terminating zero, so it is copied within bounds
      // before it meets "%s".
      const std::string rule(e.ruleName, strnlen(e.ruleName, sizeof(e.ruleName)));
      std::snprintf(t, sizeof(t), "ch%u rule%d %s", e.source, e.ruleId, rule.c_str());
      r.param = t;
      break;
    }
    default:
      std::snprintf(t, sizeof(t), "Unknown Event%d", e.majorType);
      r.major = t;
      break;
  }
  r.start = timeText(e.startTime);
  r.stop = timeText(e.stopTime);
  // Any non-zero flag counts. Indices are written from 0 and the last comma stays: flags 0 and 12
  // give " 0,12,".
  for (int i = 0; i < 64; ++i) {
    if (!e.channels[i]) continue;
    std::snprintf(t, sizeof(t), "%2d,", i);
    r.channels += t;
  }
  return r;
}

std::optional<DEVICE_TIME> parseRowTime(const std::string& text) {
  if (text.size() != 14) return std::nullopt;
  // With digits only, std::stoul below cannot throw. Ranges are not looked at here, so a month of
  // 13 passes.
  for (char c : text)
    if (c < '0' || c > '9') return std::nullopt;
  auto num = [&](size_t at, size_t n) { return static_cast<uint32_t>(std::stoul(text.substr(at, n))); };
  return DEVICE_TIME{num(0, 4), num(4, 2), num(6, 2), num(8, 2), num(10, 2), num(12, 2)};
}

namespace {
DEVICE_TIME shifted(const DEVICE_TIME& t, int seconds) {
  std::tm tm{};
  tm.tm_year = static_cast<int>(t.year) - 1900;
  tm.tm_mon = static_cast<int>(t.month) - 1;
  tm.tm_mday = static_cast<int>(t.day);
  tm.tm_hour = static_cast<int>(t.hour);
  tm.tm_min = static_cast<int>(t.minute);
  // The sum may leave 0 to 59 or go negative; mktime carries it over. 23:59:50 plus 15 seconds
  // becomes 65, then 00:00:05 of the next day.
  tm.tm_sec = static_cast<int>(t.second) + seconds;
  // Lets the library find out whether summer time applies; a fixed 0 would move summer times by an
  // hour.
  tm.tm_isdst = -1;
  std::mktime(&tm);  // normalises the fields on the local calendar
  return DEVICE_TIME{static_cast<uint32_t>(tm.tm_year + 1900), static_cast<uint32_t>(tm.tm_mon + 1),
                     static_cast<uint32_t>(tm.tm_mday), static_cast<uint32_t>(tm.tm_hour),
                     static_cast<uint32_t>(tm.tm_min), static_cast<uint32_t>(tm.tm_sec)};
}
}  // namespace

std::pair<DEVICE_TIME, DEVICE_TIME> widenedSpan(const DEVICE_TIME& start, const DEVICE_TIME& stop,
                                                int seconds) {
  return {shifted(start, -seconds), shifted(stop, seconds)};
}

}  // namespace client::playback
