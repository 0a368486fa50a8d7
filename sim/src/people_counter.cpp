/*
 * Plays the people-counting side of a simulated device: searches over hourly counts, counter
 * resets and calibration checks. handleRequest counts each request, lets a planted fault answer in
 * its place, and otherwise dispatches on the operation. A search works out its periods when it
 * starts, hands them out one per find-next request, and stays open until it is closed by its id.
 * Scripts and faults are set beforehand and used up by the search or request they meet. One mutex
 * guards this state, for requests and for the accessors that tests or callers read. The seeding
 * function at the end is separate and works only on the record map it is given.
 */
#include <mvdevsim/people_counter.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <cstdio>
#include <ctime>

#include <mvnet/proto_pdc.h>

#include "device_control.h"
#include "device_time.h"
#include "people_counter_records.h"

namespace mvdevsim {

namespace {

using namespace detail::status;
namespace proto = mvnet::proto;

// One open search. given is both the number of periods handed out and the index of the next,
// busyGiven counts the busy replies so far, and script is this search's own copy, so a later
// script does not affect it.
struct Search {
  int32_t channel = 0;
  std::vector<MVNET_PDC_QUERY> periods;
  size_t given = 0;
  FlowSearchScript script;
  int busyGiven = 0;
};

// Replaces the reply with the raw bytes of v in the host's layout, so T must be trivially
// copyable.
template <class T>
void put(std::vector<uint8_t>* out, const T& v) {
  out->resize(sizeof(T));
  std::memcpy(out->data(), &v, sizeof(T));
}

}  // namespace

// The counts depend only on channel, day and hour, so a caller can work out what a search must
// return. Channel 1 on day 2 at hour 3 gives 84 % 40 = 4 and 56 % 50 + 1 = 7. The first value lies
// in 0 to 39, the second in 1 to 50.
FlowCount peopleFlowCount(int32_t channel, const DEVICE_TIME& t) {
  const uint32_t c = static_cast<uint32_t>(channel);
  return {(c * 31 + t.day * 7 + t.hour * 13) % 40, (c * 17 + t.day * 3 + t.hour * 11) % 50 + 1};
}

// Picks the calibrated box whose vertical centre is nearest to the point's height and returns a
// box of that size centred on the point. With the seeded boxes (centres at 0.2 and 0.7), the point
// (0.5, 0.6) takes the second one, 0.2 by 0.4, and gives {0.4, 0.4, 0.2, 0.4}. On a tie the
// earlier box wins.
NORM_RECT verifyAnswer(const MVNET_CALIBRATION& cal, NORM_POINT at) {
  // The count comes from a stored record, so it is capped at the size of the array; zero or a
  // negative value leaves the loop empty.
  const int n = std::min<int>(cal.block.rectCount, kMaxCalibrationRects);
  const NORM_RECT* best = nullptr;
  double bestDistance = 0;
  for (int i = 0; i < n; ++i) {
    const NORM_RECT& r = cal.block.rects[i];
    const double d = std::fabs(static_cast<double>(r.y) + r.height / 2.0 - at.y);
    // Comparisons with NaN are false, so a NaN distance taken as the first best would never be
    // displaced by a real one.
    if (!std::isfinite(d)) continue;
    if (best == nullptr || d < bestDistance) {
      best = &r;
      bestDistance = d;
    }
  }
  // With no usable box the answer is an empty box at the point itself.
  if (best == nullptr) return {at.x, at.y, 0, 0};
  // A box may be stored with a negative width or height. Its centre above comes out right either
  // way, but the answer needs positive sizes.
  const float w = std::fabs(best->width), h = std::fabs(best->height);
  return {at.x - w / 2, at.y - h / 2, w, h};
}

// Everything here is guarded by m except channels and calibration, which are set in the
// constructor and then left alone. total, findStart and findNext do not lock; their callers must
// hold m.
struct PeopleCounter::Impl {
  int channels = 0;
  std::function<std::vector<uint8_t>(int32_t)> calibration;
  mutable std::mutex m;
  mutable std::map<int32_t, FlowCount> totals;  // made on first use
  std::map<int32_t, int> resets;
  std::map<uint32_t, Search> searches;
  uint32_t nextSearch = 1;
  int started = 0;
  FlowSearchScript script;
  // Operation to error code, at most one pending per operation; planting another replaces it.
  std::map<uint32_t, uint32_t> faults;
  std::map<uint32_t, int> requests;
  std::optional<NORM_POINT> lastVerify;

  bool validChannel(int32_t c) const { return c >= 1 && c <= channels; }
  // Makes a channel's starting numbers when it is first asked for, 35 and 38 for channel 3. The
  // map is mutable so that the const accessor can do this too.
  FlowCount& total(int32_t c) const {
    auto it = totals.find(c);
    if (it == totals.end())  // counted since the device started
      it = totals.emplace(c, FlowCount{static_cast<uint32_t>(c * 10 + 5), static_cast<uint32_t>(c * 10 + 8)}).first;
    return it->second;
  }

  uint32_t findStart(int32_t channel, std::span<const uint8_t> in, uint32_t outSize, std::vector<uint8_t>* out);
  uint32_t findNext(int32_t id, uint32_t outSize, std::vector<uint8_t>* out);
};

// Periods of one search, worked out when it starts.
uint32_t PeopleCounter::Impl::findStart(int32_t channel, std::span<const uint8_t> in, uint32_t outSize,
                                        std::vector<uint8_t>* out) {
  if (!validChannel(channel)) return kChannelError;
  proto::PdcSpanMsg span{};
  if (in.size() != sizeof(span) || outSize != sizeof(uint32_t)) return kSizeError;
  std::memcpy(&span, in.data(), sizeof(span));
  if (!detail::validTime(span.start) || !detail::validTime(span.end)) return kParameterError;
  // Searches that ran to their end still count here until they are closed.
  if (searches.size() >= 32) return kTooManyLinks;
  Search s;
  s.channel = channel;
  // Takes the script and leaves a default one behind. Coming after the checks, it lets a refused
  // start keep the script for the next accepted one.
  s.script = std::exchange(script, FlowSearchScript{});
  const int64_t end = detail::secondsOf(span.end);
  // The start is rounded down to its hour and the end is inclusive, so 10:20 to 12:00 gives
  // periods from 10:00, 11:00 and 12:00, each ending 3599 seconds later. A start in an hour after
  // the end gives none.
  for (int64_t t = detail::secondsOf(span.start) / 3600 * 3600; t <= end && s.periods.size() < kMaxFlowPeriods; t += 3600) {
    MVNET_PDC_QUERY q{};
    q.start = detail::timeOf(t);
    q.end = detail::timeOf(t + 3599);
    const FlowCount f = peopleFlowCount(channel, q.start);
    q.leaveNum = f.leaving;
    q.enterNum = f.entering;
    s.periods.push_back(q);
  }
  const uint32_t id = nextSearch++;
  searches[id] = std::move(s);
  ++started;
  put(out, id);
  return kOk;
}

// The order of the branches is the order a client sees: busy replies, then a scripted failure,
// then periods, then the end. With busyFirst 2 and failAfter 1 it gets two busy replies, one
// period, and after that failError on every further call. A negative busyFirst keeps the search
// busy for good.
uint32_t PeopleCounter::Impl::findNext(int32_t id, uint32_t outSize, std::vector<uint8_t>* out) {
  if (outSize != sizeof(proto::PdcNextMsg)) return kSizeError;
  auto it = searches.find(static_cast<uint32_t>(id));
  if (it == searches.end()) return kParameterError;
  Search& s = it->second;
  proto::PdcNextMsg msg{};
  if (s.script.busyFirst < 0 || s.busyGiven < s.script.busyFirst) {
    ++s.busyGiven;
    msg.result = proto::kPdcBusy;
  } else if (s.script.failAfter >= 0 && s.given >= static_cast<size_t>(s.script.failAfter)) {
    // Nothing is written to out, and the search stays open.
    return s.script.failError;
  } else if (s.given < s.periods.size()) {
    msg.result = proto::kPdcFound;
    msg.period = s.periods[s.given++];
  } else {
    // A search that had no periods at all is told apart from one that has handed out its last.
    msg.result = s.periods.empty() ? proto::kPdcNothing : proto::kPdcEnd;
  }
  put(out, msg);
  return kOk;
}

PeopleCounter::PeopleCounter(int analysisChannels, std::function<std::vector<uint8_t>(int32_t)> calibration)
    : impl_(std::make_unique<Impl>()) {
  impl_->channels = analysisChannels;
  impl_->calibration = std::move(calibration);
}

PeopleCounter::~PeopleCounter() = default;

uint32_t PeopleCounter::handleRequest(uint32_t op, int32_t channel, const int32_t (&arg)[4],
                                      std::span<const uint8_t> in, uint32_t outSize,
                                      std::vector<uint8_t>* out) {
  Impl& d = *impl_;
  std::unique_lock lk(d.m);
  // Counted before the fault check, so requests that fail or are unsupported show up in requests()
  // too.
  ++d.requests[op];
  // A planted error comes before every check of the arguments and is removed as it is used, so the
  // next request of this kind runs normally.
  if (auto f = d.faults.find(op); f != d.faults.end()) {
    const uint32_t error = f->second;
    d.faults.erase(f);
    return error;
  }
  switch (static_cast<proto::DeviceOp>(op)) {
    case proto::kPdcFindStart: return d.findStart(channel, in, outSize, out);
    case proto::kPdcFindNext: return d.findNext(arg[0], outSize, out);
    case proto::kPdcFindClose:
      // Closing an unknown id, or the same one twice, is a parameter error.
      return d.searches.erase(static_cast<uint32_t>(arg[0])) ? kOk : kParameterError;
    case proto::kPdcResetCounter:
      if (!d.validChannel(channel)) return kChannelError;
      // total makes the entry if it is missing, and the cleared entry stays in the map, so the
      // starting numbers do not come back.
      d.total(channel) = {};
      ++d.resets[channel];
      return kOk;
    case proto::kPdcVerify: {
      if (!d.validChannel(channel)) return kChannelError;
      if (static_cast<uint32_t>(arg[0]) != mvnet::layout::kVerifyCalibrationBox) return kParameterError;
      NORM_POINT at{};
      if (in.size() != sizeof(at) || outSize != sizeof(NORM_RECT)) return kSizeError;
      std::memcpy(&at, in.data(), sizeof(at));
      d.lastVerify = at;
      lk.unlock();  // the record lives under the device's own lock
      MVNET_CALIBRATION cal{};
      // The lock is already released here, so nothing guarded by m may be used from this point on.
      const std::vector<uint8_t> stored = d.calibration ? d.calibration(channel) : std::vector<uint8_t>{};
      // A missing record or one of another size leaves cal zeroed, and verifyAnswer then returns
      // the empty box.
      if (stored.size() == sizeof(cal)) std::memcpy(&cal, stored.data(), sizeof(cal));
      put(out, verifyAnswer(cal, at));
      return kOk;
    }
    default: return kUnsupported;
  }
}

void PeopleCounter::scriptNextSearch(const FlowSearchScript& script) {
  std::lock_guard lk(impl_->m);
  impl_->script = script;
}

void PeopleCounter::failNext(uint32_t op, uint32_t error) {
  std::lock_guard lk(impl_->m);
  impl_->faults[op] = error;
}

FlowCount PeopleCounter::counters(int32_t channel) const {
  std::lock_guard lk(impl_->m);
  return impl_->total(channel);
}

int PeopleCounter::resets(int32_t channel) const {
  std::lock_guard lk(impl_->m);
  auto it = impl_->resets.find(channel);
  return it == impl_->resets.end() ? 0 : it->second;
}

int PeopleCounter::openSearches() const {
  std::lock_guard lk(impl_->m);
  return static_cast<int>(impl_->searches.size());
}

int PeopleCounter::searchesStarted() const {
  std::lock_guard lk(impl_->m);
  return impl_->started;
}

int PeopleCounter::requests(uint32_t op) const {
  std::lock_guard lk(impl_->m);
  auto it = impl_->requests.find(op);
  return it == impl_->requests.end() ? 0 : it->second;
}

std::optional<NORM_POINT> PeopleCounter::lastVerifyPoint() const {
  std::lock_guard lk(impl_->m);
  return impl_->lastVerify;
}

namespace detail {

void seedPeopleCountingRecords(int type, int analysisChannels,
                               std::map<std::pair<uint32_t, int32_t>, std::vector<uint8_t>>& records) {
  // erase returns the following element; stepping on from the erased one would be undefined.
  for (auto it = records.begin(); it != records.end();)
    it = mvnet::layout::isPeopleCountingCommand(it->first.first) ? records.erase(it) : std::next(it);
  // The removal has already happened, so other device types end up without these records.
  if (type != kPeopleCounterType) return;
  for (int c = 1; c <= analysisChannels; ++c) {
    // A door across the middle: a square region, people counted walking down.
    MVNET_PDC_RULECFG rule{};
    rule.size = sizeof(rule);
    rule.enable = 1;
    rule.polygon.pointNum = 4;
    rule.polygon.points[0] = {0.2f, 0.3f};
    rule.polygon.points[1] = {0.8f, 0.3f};
    rule.polygon.points[2] = {0.8f, 0.7f};
    rule.polygon.points[3] = {0.2f, 0.7f};
    rule.direction = {{0.5f, 0.35f}, {0.5f, 0.65f}};
    std::vector<uint8_t> r(sizeof(rule));
    std::memcpy(r.data(), &rule, sizeof(rule));
    // Keyed by the get command and the channel counted from 1; the value is the raw structure, as
    // it is for the two records below.
    records[{MVNET_GET_PDC_RULECFG, c}] = std::move(r);
    // The camera it counts from.
    MVNET_PU_STREAMCFG src{};
    src.dwSize = sizeof(src);
    std::snprintf(src.sDevIP, sizeof(src.sDevIP), "192.168.1.%d", 63 + c);
    src.wDevPort = 8000;
    src.byChannel = 1;
    std::snprintf(src.sUserName, sizeof(src.sUserName), "admin");
    std::vector<uint8_t> s(sizeof(src));
    std::memcpy(s.data(), &src, sizeof(src));
    records[{MVNET_GET_PU_STREAMCFG, c}] = std::move(s);
    // Two people calibrated: a small one far away, a large one near.
    MVNET_CALIBRATION cal{};
    cal.size = sizeof(cal);
    cal.block.rectCount = 2;
    cal.block.rects[0] = {0.4f, 0.1f, 0.1f, 0.2f};
    cal.block.rects[1] = {0.3f, 0.5f, 0.2f, 0.4f};
    std::vector<uint8_t> k(sizeof(cal));
    std::memcpy(k.data(), &cal, sizeof(cal));
    records[{MVNET_GET_CALIBRATION, c}] = std::move(k);
  }
}

}  // namespace detail

}  // namespace mvdevsim
