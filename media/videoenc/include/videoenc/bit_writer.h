// Most-significant-bit-first writer.
#pragma once

#include <cstdint>
#include <vector>

namespace mv::videoenc {

class BitWriter {
 public:
  void put(uint32_t value, int bits) {
    for (int i = bits - 1; i >= 0; --i) putBit((value >> i) & 1);
  }
  void putBit(uint32_t b) {
    acc_ = static_cast<uint8_t>(acc_ << 1 | (b & 1));
    if (++count_ == 8) {
      bytes_.push_back(acc_);
      acc_ = 0;
      count_ = 0;
    }
  }
  // Fills the current byte with zero bits.
  void alignZero() {
    while (count_ != 0) putBit(0);
  }
  // The standard's stuffing: one zero bit, then ones up to the byte boundary.
  void stuffing() {
    putBit(0);
    while (count_ != 0) putBit(1);
  }
  size_t bitCount() const { return bytes_.size() * 8 + count_; }
  std::vector<uint8_t>& bytes() { return bytes_; }

 private:
  std::vector<uint8_t> bytes_;
  uint8_t acc_ = 0;
  int count_ = 0;
};

}  // namespace mv::videoenc
