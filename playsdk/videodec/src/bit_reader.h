// Most-significant-bit-first reader over a buffer followed by at least 8 zero bytes. Reads past
// the end yield zero bits and never touch memory beyond the padding.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace mv::videodec {

class BitReader {
 public:
  BitReader(const uint8_t* data, size_t length, size_t startBit)
      : data_(data), length_(length), pos_(startBit) {}

  // The next n (1..32) bits without consuming them.
  uint32_t peek(int n) const {
    size_t byte = pos_ >> 3;
    if (byte >= length_) return 0;
    uint64_t w;
    std::memcpy(&w, data_ + byte, 8);
    w = __builtin_bswap64(w);
    w <<= (pos_ & 7);
    return static_cast<uint32_t>(w >> (64 - n));
  }
  void skip(int n) { pos_ += static_cast<size_t>(n); }
  uint32_t read(int n) {
    uint32_t v = peek(n);
    pos_ += static_cast<size_t>(n);
    return v;
  }
  uint32_t bit() { return read(1); }
  size_t position() const { return pos_; }

 private:
  const uint8_t* data_;
  size_t length_;
  size_t pos_;
};

}  // namespace mv::videodec
