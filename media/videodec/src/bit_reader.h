// Most-significant-bit-first reader over a buffer followed by at least 4 zero bytes. Reads past
// the end yield zero bits and never touch memory beyond the padding.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace mv::videodec {

class BitReader {
 public:
  BitReader(const uint8_t* data, size_t length, size_t startBit)
      : p_(data + startBit / 8), end_(data + length) {
    if (p_ > end_) p_ = end_;
    refill();
    refill();
    skip(static_cast<int>(startBit & 7));
  }

  // The next n (1..32) bits without consuming them.
  uint32_t peek(int n) const { return static_cast<uint32_t>(cache_ >> (64 - n)); }
  void skip(int n) {
    cache_ <<= n;
    bits_ -= n;
    if (bits_ < 32) refill();
  }
  uint32_t read(int n) {
    const uint32_t v = peek(n);
    skip(n);
    return v;
  }
  uint32_t bit() { return read(1); }

 private:
  // Tops the cache up to at least 32 valid bits; past the end it shifts in zeros.
  void refill() {
    uint32_t w = 0;
    if (p_ < end_) {
      std::memcpy(&w, p_, 4);
      w = __builtin_bswap32(w);
      p_ += 4;
    }
    cache_ |= static_cast<uint64_t>(w) << (32 - bits_);
    bits_ += 32;
  }

  uint64_t cache_ = 0;
  int bits_ = 0;  // valid bits at the top of cache_
  const uint8_t* p_;
  const uint8_t* end_;
};

}  // namespace mv::videodec
