// The analyser boxes' side of a simulated device (type 64): per analysis channel the stream plan,
// rules and regions of 28 time slots, whose stream sources name other simulated devices; and the
// cash-machine detectors' foreign-object rule (type 66) per detection channel.
#pragma once

#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include <mvdevsim/sim.h>

namespace mvdevsim::detail {

// Replaces the generic per-channel copies of the analyser and detector records with seeded ones
// for the devices that keep them.
void seedAnalyserRecords(const DeviceConfig& cfg,
                         std::map<std::pair<uint32_t, int32_t>, std::vector<uint8_t>>& records);

// A device an analyser's slots may pull from, as it is reachable once the simulator listens.
struct FrontDevice {
  std::string address;
  uint16_t port = 0;
  std::string user, password;
  int channel = 1;
};

// The devices an analyser's slots name: every other device of the simulator that is not an
// analyser box, in configuration order.
bool isAnalyserBox(const DeviceConfig& cfg);

// Slot s of every analysis channel pulls from fronts[s % fronts.size()]; without fronts the
// sources stay empty.
void nameFrontDevices(std::span<const FrontDevice> fronts,
                      std::map<std::pair<uint32_t, int32_t>, std::vector<uint8_t>>& records);

}  // namespace mvdevsim::detail
