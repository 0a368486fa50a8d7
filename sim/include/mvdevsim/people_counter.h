// Simulated people counters (device type 110): per analysis channel a counting history with
// deterministic counts per (channel, hour), live totals that a reset zeroes, people-flow searches
// that can be scripted to stay busy (1002) or to fail, and a calibration check answered from the
// person boxes stored in the channel's calibration record. Every request is counted and can be
// made to fail once (failNext).
#pragma once

#include <mvnet/pdc_records.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <vector>

namespace mvdevsim {

struct FlowCount {
  uint32_t leaving = 0;
  uint32_t entering = 0;
};

// The counts the device holds for the hour that starts at `periodStart` (minutes and seconds
// ignored) on an analysis channel.
FlowCount peopleFlowCount(int32_t channel, const DEVICE_TIME& periodStart);
// A search gives one period per hour of its span, [hh:00:00, hh:59:59], at most this many.
constexpr int kMaxFlowPeriods = 31 * 24;

// How the next people-flow search answers.
struct FlowSearchScript {
  int busyFirst = 0;          // next-record calls answered 1002 first (-1: until closed)
  int failAfter = -1;         // after this many periods the next call fails (-1: never)
  uint32_t failError = 15;    // the library error it fails with (refused)
};

// The box the calibration check answers for a point: the stored box whose centre lies nearest
// to the point's height, centred on the point; a zero box at the point without stored boxes.
NORM_RECT verifyAnswer(const MVNET_CALIBRATION& cal, NORM_POINT at);

class PeopleCounter {
 public:
  // calibration(channel): the channel's stored calibration record (empty when none).
  PeopleCounter(int analysisChannels, std::function<std::vector<uint8_t>(int32_t)> calibration);
  ~PeopleCounter();

  // A people-counting device request (mvnet/proto_pdc.h): the library error, 0 on success.
  uint32_t handleRequest(uint32_t op, int32_t channel, const int32_t (&arg)[4],
                         std::span<const uint8_t> in, uint32_t outSize, std::vector<uint8_t>* out);

  // --- control ---
  void scriptNextSearch(const FlowSearchScript& script);
  // The next request with this operation number fails with `error`.
  void failNext(uint32_t op, uint32_t error);
  FlowCount counters(int32_t channel) const;
  int resets(int32_t channel) const;
  int openSearches() const;
  int searchesStarted() const;
  int requests(uint32_t op) const;
  std::optional<NORM_POINT> lastVerifyPoint() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace mvdevsim
