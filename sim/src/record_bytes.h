// What the simulator's default records are made of: a record's bytes, fillers, texts and week
// schedules. Internal to sim/.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace mvdevsim::detail {

template <class T>
std::vector<uint8_t> bytesOf(const T& r) {
  std::vector<uint8_t> v(sizeof(T));
  std::memcpy(v.data(), &r, sizeof(T));
  return v;
}

// A filler in the bytes no client edits, so that a client that writes back what it did not read
// shows in the record: seed, seed + step, seed + 2 step, ...
inline void fill(uint8_t* p, size_t n, uint8_t seed, uint8_t step) {
  for (size_t i = 0; i < n; ++i) p[i] = uint8_t(seed + i * step);
}

// A text field of `width` bytes (cut, not terminated, when t is as long).
inline void text(uint8_t* p, size_t width, const std::string& t) {
  std::memcpy(p, t.data(), std::min(t.size(), width));
}

// A week schedule: every day 00:00-24:00 in its first segment (seven days of 32 bytes).
inline void week(uint8_t* p) {
  for (int d = 0; d < 7; ++d) {
    uint8_t* seg = p + d * 32;
    seg[0] = 0;
    seg[1] = 0;
    seg[2] = 24;
    seg[3] = 0;
  }
}

}  // namespace mvdevsim::detail
