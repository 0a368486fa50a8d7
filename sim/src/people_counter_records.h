// The records a people counter starts with. Internal to sim/.
#pragma once

#include <cstdint>
#include <map>
#include <utility>
#include <vector>

namespace mvdevsim::detail {

constexpr int kPeopleCounterType = 110;

// Replaces the people-counting records (rule, stream source, calibration) by one set per analysis
// channel for a people counter, and removes them for every other device type.
void seedPeopleCountingRecords(int type, int analysisChannels,
                               std::map<std::pair<uint32_t, int32_t>, std::vector<uint8_t>>& records);

}  // namespace mvdevsim::detail
