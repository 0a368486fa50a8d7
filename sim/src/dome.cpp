/*
 * Seeds the scene and tracking records, moves a dome's pan, tilt and zoom, and answers requests
 * for tracking modes and behaviour keys. Movements change a PtzState and then pass it through
 * clampPosition, so positionOf can narrow the values to 16 bits. Dome positions belong to
 * DeviceControl and its mutex, while modes and keys belong to DomeState and its own. DomeState
 * stores only what was set; reads fill in the defaults.
 */
#include "dome.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include <mvnet/commands.h>
#include <mvnet/records.h>

#include "analysis.h"
#include "device_control.h"

namespace mvdevsim::detail {

using mvnet::proto::DeviceOp;
using namespace status;

namespace {

// Pan in tenths of a degree around the circle, tilt 0..90 degrees, zoom 1..40 times.
constexpr int kPanRange = 3600, kTiltMax = 900, kZoomMin = 1, kZoomMax = 40;
// Both steps are 5 degrees, in the tenths of a degree used for pan and tilt.
constexpr int kPanStep = 50, kTiltStep = 50;

void clampPosition(PtzState& p) {
  // C++ remainders keep the sign, so the range is added before the second one: -50 becomes 3550,
  // and 3630 becomes 30. Pan wraps round this way, while tilt and zoom stop at their limits.
  p.pan = ((p.pan % kPanRange) + kPanRange) % kPanRange;
  p.tilt = std::clamp(p.tilt, 0, kTiltMax);
  p.zoom = std::clamp(p.zoom, kZoomMin, kZoomMax);
}

}  // namespace

// The rule records must already be in the map, because each scene copies its channel's rules from
// there.
void seedDomeRecords(const DeviceConfig& cfg,
                     std::map<std::pair<uint32_t, int32_t>, std::vector<uint8_t>>& records) {
  // Drops the scenes of an earlier seeding first, so none stays behind for a channel that no
  // longer gets one. The loop header has no increment because erase already returns the next
  // entry.
  for (auto it = records.begin(); it != records.end();)
    it = it->first.first == MVNET_GET_POSITION_RULE ? records.erase(it) : std::next(it);
  for (int c = 1; c <= analysisChannels(cfg); ++c) {
    auto rules = records.find({MVNET_GET_RULECFG, c});
    if (rules == records.end() || rules->second.size() != sizeof(MVNET_RULECFG)) continue;
    MVNET_POSITION_RULE scene{};
    scene.size = sizeof(scene);
    scene.scene.sceneId = static_cast<uint8_t>(c);
    std::snprintf(scene.scene.sceneName, sizeof(scene.scene.sceneName), "scene%d", c);
    // Pan 30 degrees, tilt 20 degrees and zoom 4, in the order positionOf uses.
    scene.scene.ptzPos = {0, 300, 200, 4};
    std::memcpy(&scene.rules, rules->second.data(), sizeof(scene.rules));
    std::vector<uint8_t> bytes(sizeof(scene));
    std::memcpy(bytes.data(), &scene, sizeof(scene));
    records[{MVNET_GET_POSITION_RULE, c}] = std::move(bytes);
  }
  // Rewrites just the tracking records already present. Their bytes change in place and no entry
  // is added or removed, so the iteration stays valid.
  for (auto& [key, bytes] : records) {
    if (key.first != MVNET_GET_TRACK_CFG || bytes.size() != sizeof(MVNET_TRACK_CFG)) continue;
    MVNET_TRACK_CFG t{};
    t.size = sizeof(t);
    t.slaveChannel = static_cast<uint8_t>(key.second + 1);
    t.pointNum = kMinTrackPoints;
    std::memcpy(bytes.data(), &t, sizeof(t));
  }
}

// Takes one step per call. An unknown command returns before the clamp and leaves the position
// untouched; tilting from 20 with command 21 gives -30, which the clamp turns into 0.
void movePtz(PtzState& p, int command) {
  switch (command) {
    case 11: ++p.zoom; break;
    case 12: --p.zoom; break;
    case 21: p.tilt -= kTiltStep; break;
    case 22: p.tilt += kTiltStep; break;
    case 23: p.pan -= kPanStep; break;
    case 24: p.pan += kPanStep; break;
    default: return;
  }
  clampPosition(p);
}

// The frame's centre (0..255 across the picture) comes to the middle: half the picture is
// 10 degrees of pan and tilt at zoom 1.
void zoomToFrame(PtzState& p, const SEL_ZOOM_FRAME& f) {
  const int cx = (f.startX + f.endX) / 2, cy = (f.startY + f.endY) / 2;
  // A frame from 160 to 224 has its centre at 192, 64 right of the middle, which gives 50 tenths
  // or 5 degrees at zoom 1. At zoom 4 the integer division gives 12. The lower bound of 1 keeps a
  // zero zoom from dividing.
  p.pan += (cx - 128) * 100 / 128 / std::max(p.zoom, 1);
  p.tilt += (cy - 128) * 100 / 128 / std::max(p.zoom, 1);
  clampPosition(p);
}

MVNET_PTZPOS positionOf(const PtzState& p) {
  return {0, static_cast<uint16_t>(p.pan), static_cast<uint16_t>(p.tilt), static_cast<uint16_t>(p.zoom)};
}

MVNET_PTZPOS DeviceControl::ptzPosition(int32_t channel) const {
  std::lock_guard lk(m_);
  // Looks the channel up without creating an entry; a dome that was never moved reports the
  // default PtzState.
  auto it = ptz_.find(channel);
  return positionOf(it == ptz_.end() ? PtzState{} : it->second);
}

uint32_t DeviceControl::setPtzPosition(int32_t channel, const MVNET_PTZPOS& pos) {
  if (!hasChannel(channel)) return kChannelError;
  if (pos.action != 1) return kOk;  // only action 1 moves the dome
  std::lock_guard lk(m_);
  PtzState& p = ptz_[channel];
  p.pan = pos.pan;
  p.tilt = pos.tilt;
  p.zoom = pos.zoom;
  // An absolute position also resets the movement and the route, so neither stays set after the
  // jump.
  p.moving = 0;
  p.runningRoute = -1;
  clampPosition(p);
  return kOk;
}

void DeviceControl::failNextRequest(uint32_t op, uint32_t error) {
  std::lock_guard lk(m_);
  requestFaults_[op] = error;
}

// Returns the alarm mode for a channel whose mode was never set, without storing it.
MVNET_TRACK_MODE DomeState::modeOf(int32_t channel) const {
  auto it = modes_.find(channel);
  if (it != modes_.end()) return it->second;
  MVNET_TRACK_MODE m{};
  m.size = sizeof(m);
  m.mode = kTrackAlarm;
  return m;
}

std::optional<uint32_t> DomeState::request(const mvnet::proto::DeviceRequestMsg& req,
                                           std::span<const uint8_t> in, std::vector<uint8_t>* out,
                                           bool channelKnown) {
  const auto op = static_cast<DeviceOp>(req.op);
  // Operations of other kinds get nullopt before the channel is looked at, so the caller can tell
  // "not handled here" from an error status.
  if (op != DeviceOp::GetTrackMode && op != DeviceOp::SetTrackMode &&
      op != DeviceOp::GetBehaviorKey && op != DeviceOp::SetBehaviorKey)
    return std::nullopt;
  if (!channelKnown) return kChannelError;
  std::lock_guard lk(m_);
  switch (op) {
    case DeviceOp::GetTrackMode: {
      if (req.outSize != sizeof(MVNET_TRACK_MODE)) return kSizeError;
      const MVNET_TRACK_MODE m = modeOf(req.channel);
      out->resize(sizeof(m));
      std::memcpy(out->data(), &m, sizeof(m));
      return kOk;
    }
    case DeviceOp::SetTrackMode: {
      if (in.size() != sizeof(MVNET_TRACK_MODE)) return kSizeError;
      MVNET_TRACK_MODE m;
      std::memcpy(&m, in.data(), sizeof(m));
      // Checked before storing, so a refused request leaves the channel's earlier mode in place.
      if (m.mode > kTrackTarget) return kParameterError;
      modes_[req.channel] = m;
      return kOk;
    }
    case DeviceOp::GetBehaviorKey: {
      const auto key = static_cast<uint32_t>(req.arg[0]);
      if (key > kMaxBehaviorKey) return kParameterError;
      if (req.outSize != 4) return kSizeError;
      auto it = keys_.find({req.channel, key});
      // A key that was never set reads as 0 here, whereas key() returns nullopt for it and so
      // tells unset from a stored 0.
      const uint32_t v = it == keys_.end() ? 0 : it->second;
      out->resize(4);
      std::memcpy(out->data(), &v, 4);
      return kOk;
    }
    // Only SetBehaviorKey can arrive here, as the test at the top let through just four operations
    // and three have their own case.
    default: {
      const auto key = static_cast<uint32_t>(req.arg[0]);
      if (key > kMaxBehaviorKey) return kParameterError;
      keys_[{req.channel, key}] = static_cast<uint32_t>(req.arg[1]);
      return kOk;
    }
  }
}

std::vector<uint8_t> DomeState::trackMode(int32_t channel) const {
  std::lock_guard lk(m_);
  const MVNET_TRACK_MODE m = modeOf(channel);
  std::vector<uint8_t> v(sizeof(m));
  std::memcpy(v.data(), &m, sizeof(m));
  return v;
}

void DomeState::setTrackMode(int32_t channel, std::span<const uint8_t> mode) {
  if (mode.size() != sizeof(MVNET_TRACK_MODE)) return;
  std::lock_guard lk(m_);
  std::memcpy(&modes_[channel], mode.data(), sizeof(MVNET_TRACK_MODE));
}

std::optional<uint32_t> DomeState::key(int32_t channel, uint32_t key) const {
  std::lock_guard lk(m_);
  auto it = keys_.find({channel, key});
  if (it == keys_.end()) return std::nullopt;
  return it->second;
}

// Afterwards requests see the alarm mode and zero keys again, as on a new object.
void DomeState::reset() {
  std::lock_guard lk(m_);
  modes_.clear();
  keys_.clear();
}

}  // namespace mvdevsim::detail
