// The IMA (DVI) ADPCM step and index-adjustment tables.
#pragma once

#include <array>
#include <cstdint>

namespace audiocodec {

inline constexpr int kMaxStepIndex = 88;
extern const std::array<int32_t, 89> kAdpcmStepTable;
extern const std::array<int8_t, 16> kAdpcmIndexTable;

}  // namespace audiocodec
