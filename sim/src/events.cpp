// The event search of a simulated device: events from its recordings, its configured behaviour
// events and the tests' own, matched on the condition the client sends.
#include <mvdevsim/events.h>

#include <mvnet/proto.h>
#include <mvnet/proto_event.h>

#include "device_status.h"
#include "search_cursor.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <utility>

namespace mvdevsim {
namespace {

namespace proto = mvnet::proto;

using namespace detail::status;
constexpr detail::NextCodes kEventCodes{MVNET_ISFINDING, MVNET_FILE_NOFIND, MVNET_NOMOREFILE,
                                        MVNET_FILE_SUCCESS};
constexpr size_t kKeptConditions = 100;
// In a condition these two values match any minor type or rule. parseBehaviourLine stops at 65534
// and 254, so a configured event cannot carry them.
constexpr uint16_t kAnyMinor = 0xFFFF;
constexpr uint8_t kAnyRule = 0xFF;

// Takes the channel as an index from 0. An index outside 0..63 marks no channel, and selected then
// finds no motion or behaviour event by it. The stop time is worked out in seconds, so 20 seconds
// from 23:59:50 end at 00:00:10 the next day.
EVENT_SEARCH_RESULT eventOf(uint16_t major, uint16_t minor, int32_t channelIndex,
                            const DEVICE_TIME& start, uint32_t seconds) {
  EVENT_SEARCH_RESULT e{};
  e.majorType = major;
  e.minorType = minor;
  e.startTime = start;
  e.stopTime = deviceTimeOf(deviceSeconds(start) + seconds);
  if (channelIndex >= 0 && channelIndex < 64) e.channels[channelIndex] = 1;
  return e;
}

}  // namespace

// The items are channel, start time, length in seconds, minor type, rule number and an optional
// rule name. One bad item rejects the whole line.
std::optional<BehaviourEvent> parseBehaviourLine(const std::string& value) {
  const std::vector<std::string> items = configItems(value);
  if (items.size() < 5 || items.size() > 6) return std::nullopt;
  const auto number = configNumber;
  BehaviourEvent b;
  long v = 0;
  if (!number(items[0], 1, 255, &v)) return std::nullopt;
  b.channel = static_cast<int32_t>(v);
  auto t = parseDeviceTime(items[1]);
  if (!t) return std::nullopt;
  b.start = *t;
  if (!number(items[2], 1, 86400, &v)) return std::nullopt;
  b.seconds = static_cast<uint32_t>(v);
  if (!number(items[3], 0, 65534, &v)) return std::nullopt;
  b.minor = static_cast<uint16_t>(v);
  if (!number(items[4], 0, 254, &v)) return std::nullopt;
  b.ruleId = static_cast<uint8_t>(v);
  if (items.size() > 5) {
    if (items[5].size() > 31) return std::nullopt;
    b.ruleName = items[5];
  }
  return b;
}

// The mutex guards every member but source, which the constructor sets and later calls only read.
// It is not recursive, and all() takes it, so neither all() nor match() may be called with it
// held.
struct DeviceEvents::Impl {
  EventSource source;
  mutable std::mutex m;
  std::vector<EVENT_SEARCH_RESULT> own;  // configured and added
  std::optional<std::vector<EVENT_SEARCH_RESULT>> answer;
  int busyAnswers = 0;
  std::deque<EVENT_SEARCH_COND> conditions;
  detail::SearchTable<EVENT_SEARCH_RESULT> finds;

  // Needs source to be set, since the start channel turns a channel number into an index: with a
  // start channel of 33, channel 35 has index 2.
  EVENT_SEARCH_RESULT behaviour(const BehaviourEvent& b) const {
    EVENT_SEARCH_RESULT e = eventOf(2, b.minor, b.channel - source.startChannel, b.start, b.seconds);
    e.source = static_cast<uint32_t>(b.channel);
    e.ruleId = b.ruleId;
    // Copies at most the field's size less one; eventOf zeroed the record, so the name stays
    // terminated.
    std::memcpy(e.ruleName, b.ruleName.data(), std::min(b.ruleName.size(), sizeof(e.ruleName) - 1));
    return e;
  }

  // The device's own: from the recordings as they are now, then the configured and added ones.
  std::vector<EVENT_SEARCH_RESULT> all() const {
    std::vector<EVENT_SEARCH_RESULT> out;
    if (source.recordings) {
      for (const Recording& r : source.recordings->list()) {
        const int32_t index = r.channel - source.startChannel;
        // Types 3 and 4 count as both motion and alarm, so one such recording gives two events.
        const bool motion = r.type == 1 || r.type == 3 || r.type == 4;
        const bool alarm = r.type == 2 || r.type == 3 || r.type == 4;
        if (motion) {
          auto e = eventOf(0, 0, index, r.start, r.seconds);
          e.source = static_cast<uint32_t>(r.channel);
          out.push_back(e);
        }
        // The test on alarmIn also keeps the remainder below from dividing by zero.
        if (alarm && source.alarmIn > 0 && index >= 0) {
          auto e = eventOf(1, 0, index, r.start, r.seconds);
          // Recordings have no input number, so the channels are spread over the inputs in turn:
          // with 4 inputs, index 5 gives input 2.
          e.source = static_cast<uint32_t>(index % source.alarmIn + 1);
          out.push_back(e);
        }
      }
    }
    std::lock_guard lk(m);
    out.insert(out.end(), own.begin(), own.end());
    return out;
  }

  static bool selected(const EVENT_SEARCH_COND& c, const EVENT_SEARCH_RESULT& e) {
    // For alarm events the selection lists alarm inputs; for the other types it lists channels.
    // The lower bound on the input keeps a source of 0 from wrapping round in the subtraction.
    if (e.majorType == 1) {
      const uint32_t input = e.source;  // from 1
      return input >= 1 && input <= sizeof(c.selection) && c.selection[input - 1] != 0;
    }
    for (size_t i = 0; i < 64; ++i)
      if (e.channels[i] && c.selection[i]) return true;
    return false;
  }

  static bool matches(const EVENT_SEARCH_COND& c, const EVENT_SEARCH_RESULT& e) {
    if (e.majorType != c.majorType) return false;
    if (c.minorType != kAnyMinor && c.minorType != e.minorType) return false;
    if (!selected(c, e)) return false;
    if (c.majorType == 2) {
      // The rule number is read from the condition's raw bytes at a fixed offset, and only for
      // major type 2.
      const uint8_t rule = reinterpret_cast<const uint8_t*>(&c)[kEventRuleIdOffset];
      if (rule != kAnyRule && rule != e.ruleId) return false;
    }
    const int64_t from = deviceSeconds(c.startTime), to = deviceSeconds(c.stopTime);
    const int64_t s = deviceSeconds(e.startTime), t = deviceSeconds(e.stopTime);
    // The event need only overlap the period, ends included: a search from 10:00 to 11:00 finds an
    // event that ran from 09:50 to 10:00.
    return t >= from && s <= to;
  }
};

DeviceEvents::DeviceEvents(EventSource source, std::vector<BehaviourEvent> behaviours)
    : impl_(std::make_unique<Impl>()) {
  // Set before the loop, as behaviour() reads the start channel from it.
  impl_->source = source;
  for (const auto& b : behaviours) impl_->own.push_back(impl_->behaviour(b));
}
DeviceEvents::~DeviceEvents() = default;

void DeviceEvents::add(const EVENT_SEARCH_RESULT& e) {
  std::lock_guard lk(impl_->m);
  impl_->own.push_back(e);
}
void DeviceEvents::addBehaviour(const BehaviourEvent& b) {
  auto e = impl_->behaviour(b);
  std::lock_guard lk(impl_->m);
  impl_->own.push_back(e);
}
// The prepared answer serves one search, and a second call before that search replaces it.
void DeviceEvents::answerNextSearch(std::vector<EVENT_SEARCH_RESULT> results) {
  std::lock_guard lk(impl_->m);
  impl_->answer = std::move(results);
}
void DeviceEvents::setBusyAnswers(int count) {
  std::lock_guard lk(impl_->m);
  impl_->busyAnswers = std::max(0, count);
}
std::vector<EVENT_SEARCH_COND> DeviceEvents::conditions() const {
  std::lock_guard lk(impl_->m);
  return {impl_->conditions.begin(), impl_->conditions.end()};
}
int DeviceEvents::openFinds() const {
  std::lock_guard lk(impl_->m);
  return impl_->finds.count();
}

std::vector<EVENT_SEARCH_RESULT> DeviceEvents::match(const EVENT_SEARCH_COND& c) const {
  std::vector<EVENT_SEARCH_RESULT> out;
  for (const auto& e : impl_->all())
    if (Impl::matches(c, e)) out.push_back(e);
  // Being stable, the sort keeps events with equal start times in the order of all(): recordings
  // first, then configured and added ones.
  std::stable_sort(out.begin(), out.end(), [](const auto& a, const auto& b) {
    return deviceSeconds(a.startTime) < deviceSeconds(b.startTime);
  });
  return out;
}

std::optional<uint32_t> DeviceEvents::request(uint32_t op, int32_t arg0, std::span<const uint8_t> in,
                                        std::vector<uint8_t>* out) {
  const auto dop = static_cast<proto::DeviceOp>(op);
  if (dop == proto::kEventFindStart) {
    EVENT_SEARCH_COND c;
    if (in.size() != sizeof(c)) return kParameterError;
    std::memcpy(&c, in.data(), sizeof(c));
    // Both times are checked before they are converted and compared. Equal times pass, so a search
    // may cover a single second.
    if (!validDeviceTime(c.startTime) || !validDeviceTime(c.stopTime)) return kParameterError;
    if (deviceSeconds(c.stopTime) < deviceSeconds(c.startTime)) return kParameterError;
    std::optional<std::vector<EVENT_SEARCH_RESULT>> answer;
    {
      std::lock_guard lk(impl_->m);
      // Kept before the table is checked, so conditions() also shows searches refused for lack of
      // room. Past 100 the oldest goes.
      impl_->conditions.push_back(c);
      if (impl_->conditions.size() > kKeptConditions) impl_->conditions.pop_front();
      if (impl_->finds.full()) return kParameterError;
      // Taken only once the table is known to have room, so a refused search does not use up the
      // prepared answer.
      answer = std::exchange(impl_->answer, std::nullopt);
    }
    // Runs with the mutex released, because match locks it again through all(). A prepared answer
    // goes out as given, neither matched nor sorted.
    std::vector<EVENT_SEARCH_RESULT> matches = answer ? std::move(*answer) : match(c);
    std::lock_guard lk(impl_->m);
    impl_->finds.open(std::move(matches), impl_->busyAnswers, out);
    return kOk;
  }
  if (dop == proto::kEventFindNext) {
    // Zeroed, so a reply that gives no event carries an empty one beside its result code.
    proto::EventNextMsg msg{};
    std::lock_guard lk(impl_->m);
    // The event search never gives up midway.
    auto next = impl_->finds.next(static_cast<uint32_t>(arg0), impl_->busyAnswers, -1, kEventCodes);
    if (!next) return kParameterError;
    msg.result = next->result;
    if (next->give) msg.event = *next->give;
    const auto* b = reinterpret_cast<const uint8_t*>(&msg);
    out->assign(b, b + sizeof(msg));
    return kOk;
  }
  if (dop == proto::kEventFindClose) {
    std::lock_guard lk(impl_->m);
    // A number the table cannot close is answered with kParameterError.
    return impl_->finds.close(static_cast<uint32_t>(arg0)) ? kOk : kParameterError;
  }
  return std::nullopt;
}

}  // namespace mvdevsim
