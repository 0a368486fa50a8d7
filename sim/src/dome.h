// The dome side of a simulated analyser: where each dome channel points (moved by position
// writes, PTZ commands and selected-area zooms), the tracking modes and the behaviour-analysis
// keys. Internal to sim/.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include <mvdevsim/sim.h>
#include <mvnet/dome_records.h>
#include <mvnet/proto_dev.h>

namespace mvdevsim::detail {

// Scenes per analysis channel (the channel's seeded rules at a stored position) and a tracking
// record per video channel, the next channel its slave.
void seedDomeRecords(const DeviceConfig& cfg,
                     std::map<std::pair<uint32_t, int32_t>, std::vector<uint8_t>>& records);

// Where a PTZ command or a selected-area zoom leaves the dome.
void movePtz(PtzState& p, int command);
void zoomToFrame(PtzState& p, const SEL_ZOOM_FRAME& frame);
MVNET_PTZPOS positionOf(const PtzState& p);

// Tracking modes by channel and keys by (channel, key); each request checks its channel first.
class DomeState {
 public:
  // Requests of mvnet::proto::DeviceOp GetTrackMode .. SetBehaviorKey; nullopt for any other.
  std::optional<uint32_t> request(const mvnet::proto::DeviceRequestMsg& req,
                                  std::span<const uint8_t> in, std::vector<uint8_t>* out,
                                  bool channelKnown);
  std::vector<uint8_t> trackMode(int32_t channel) const;
  void setTrackMode(int32_t channel, std::span<const uint8_t> mode);
  std::optional<uint32_t> key(int32_t channel, uint32_t key) const;
  void reset();

 private:
  MVNET_TRACK_MODE modeOf(int32_t channel) const;  // under m_
  mutable std::mutex m_;
  std::map<int32_t, MVNET_TRACK_MODE> modes_;
  std::map<std::pair<int32_t, uint32_t>, uint32_t> keys_;
};

}  // namespace mvdevsim::detail
