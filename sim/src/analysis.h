// The analysers' side of a simulated device: the analysis counts and rules of the configuration,
// the per-analysis-channel records (rules, regions, overlay options) and the channel ability.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include <mvdevsim/sim.h>

namespace mvdevsim::detail {

// Reads an analysis key of a device section ("vcaChannels" ...); false when `key` is none.
bool parseAnalysisKey(const std::string& key, const std::string& value, DeviceConfig* dev, bool* ok);

// The analysis channels a device has (0 for a device that does not analyse).
int analysisChannels(const DeviceConfig& cfg);

// Replaces the per-video-channel copies of the analysis records with one seeded record per
// analysis channel 1 .. analysisChannels.
void seedAnalysisRecords(const DeviceConfig& cfg,
                         std::map<std::pair<uint32_t, int32_t>, std::vector<uint8_t>>& records);

// Ability 256 (MVNET_VCA_DEV_ABILITY) and 272 (MVNET_VCA_CHAN_ABILITY): the record, or the
// status to answer.
uint32_t analysisAbility(const DeviceConfig& cfg, uint32_t type, std::span<const uint8_t> in,
                         uint32_t outSize, std::vector<uint8_t>* out);

// Why a write of the analysis switches (MVNET_VCA_CTRLCFG) that holds `after` is refused, or
// kOk: a channel switched to an analysis type it cannot run (its number is above the count of
// channels of that type in ability 256). Entries whose type stays are not looked at.
uint32_t analysisSwitchRefusal(const DeviceConfig& cfg, std::span<const uint8_t> before,
                               std::span<const uint8_t> after);

}  // namespace mvdevsim::detail
