// The event page's logic without windows: the texts of a found event's row, the times parsed
// back from a row, and the span played for an event widened on both sides.
#pragma once

#include <MVNetSDK.h>

#include <optional>
#include <string>
#include <utility>

namespace client::playback {

// The behaviour kinds the device names; nullptr for any other minor type.
const char* behaviourName(uint16_t minor);

struct EventRow {
  std::string major;     // column 0
  std::string start;     // column 1 "%04d%02d%02d%02d%02d%02d"
  std::string stop;      // column 2
  std::string param;     // column 3
  std::string channels;  // column 4: "%2d," for each channel taking part
};
// The row of one result, its texts bounded by their fields.
EventRow eventRowOf(const EVENT_SEARCH_RESULT& e);

// A row's time text back as a device time: four digits of year, then two each of month, day,
// hour, minute and second; nullopt when it is no such text.
std::optional<DEVICE_TIME> parseRowTime(const std::string& text);

// The span played for an event: start less and stop plus `seconds`, on the local calendar (so a
// change of day, month or year carries over).
std::pair<DEVICE_TIME, DEVICE_TIME> widenedSpan(const DEVICE_TIME& start, const DEVICE_TIME& stop,
                                                int seconds);

}  // namespace client::playback
