// Quantisation tables of the ten quality levels.
#pragma once

#include <array>
#include <cstdint>

namespace jpeg {

inline constexpr int kQualityLevels = 10;
inline constexpr int kDefaultLevel = 7;

struct QualityTables {
  uint16_t table[2][64];  // [0] luminance, [1] chrominance; natural order
};

extern const std::array<QualityTables, kQualityLevels> kQualityTables;

}  // namespace jpeg
