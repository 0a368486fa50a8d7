// The events of a simulated device that the event search finds: motion detection and alarm
// inputs derived from its recordings (record types 1, 3, 4 are motion; 2, 3, 4 alarm input),
// the behaviour-analysis events it was configured with, and any event a test adds.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include <mvnet/event_search.h>

#include <mvdevsim/recordings.h>

namespace mvdevsim {

// One configured behaviour event ("behaviour" lines).
struct BehaviourEvent {
  int32_t channel = 1;  // device channel number
  DEVICE_TIME start{};
  uint32_t seconds = 10;
  uint16_t minor = 0;  // the behaviour kind (0..8, 20)
  uint8_t ruleId = 0;  // 0..7
  std::string ruleName;  // at most 31 characters
};
// "channel, YYYY-MM-DD HH:MM:SS, seconds, minor, rule ID[, rule name]"; nullopt when it is not
// one (seconds 1..86400, minor 0..65534, rule ID 0..254, the name at most 31 characters).
std::optional<BehaviourEvent> parseBehaviourLine(const std::string& value);

// What a device's event search matches on.
struct EventSource {
  const Recordings* recordings = nullptr;
  int startChannel = 1;
  int alarmIn = 0;  // alarm inputs a recording's alarm event is spread over (channel index mod)
};

class DeviceEvents {
 public:
  DeviceEvents(EventSource source, std::vector<BehaviourEvent> behaviours);
  ~DeviceEvents();
  DeviceEvents(const DeviceEvents&) = delete;
  DeviceEvents& operator=(const DeviceEvents&) = delete;

  // --- control interface ---
  // An event as given, matched like the device's own: types 0 and 2 by their channel bytes,
  // type 1 by its source (alarm input number from 1); the minor, the rule ID and the span.
  void add(const EVENT_SEARCH_RESULT& e);
  void addBehaviour(const BehaviourEvent& b);
  // The next search answers exactly these, whatever it asks for.
  void answerNextSearch(std::vector<EVENT_SEARCH_RESULT> results);
  // Every search answers "still searching" this many times before each of its results.
  void setBusyAnswers(int count);
  // The conditions searched for, in arrival order (the last 100).
  std::vector<EVENT_SEARCH_COND> conditions() const;
  int openFinds() const;
  // The events a condition finds, by start time.
  std::vector<EVENT_SEARCH_RESULT> match(const EVENT_SEARCH_COND& c) const;

  // --- served from the device's link threads ---
  // A device request of the event search: its status and reply data; nullopt when the request
  // is none of them.
  std::optional<uint32_t> request(uint32_t op, int32_t arg0, std::span<const uint8_t> in,
                                  std::vector<uint8_t>* out);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace mvdevsim
