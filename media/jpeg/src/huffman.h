// Huffman tables built from symbol counts (the JPEG standard's optimal-table procedure).
#pragma once

#include <array>
#include <cstdint>

namespace jpeg {

struct HuffmanTable {
  std::array<uint32_t, 257> counts{};  // 256 is the reserved code point, counted once
  std::array<uint8_t, 17> bits{};      // bits[l]: number of codes of length l (1..16)
  std::array<uint8_t, 256> values{};   // symbols by code length, then value
  int valueCount = 0;
  std::array<uint16_t, 256> code{};    // per symbol
  std::array<uint8_t, 256> length{};   // per symbol; 0 = not used
  bool built = false;

  void clearCounts();
  // Code lengths (at most 16, none all ones), symbol order, then the codes.
  void build();
};

}  // namespace jpeg
