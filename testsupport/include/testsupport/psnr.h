// Picture comparison for tests: the peak signal-to-noise ratio of 8-bit samples, in dB.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <span>

namespace testsupport {

// What pictures that match exactly score (there is no error to take a ratio of).
constexpr double kIdenticalPsnr = 99.0;

// Sums the squared error of sample pairs; for comparisons that work out their samples (a colour
// conversion, a block of a bigger picture, a clamped range).
class PsnrAccumulator {
 public:
  void add(double got, double want) {
    const double d = got - want;
    squaredError_ += d * d;
    ++samples_;
  }
  // 0 when nothing was added.
  double db() const {
    if (samples_ == 0) return 0;
    if (squaredError_ == 0) return kIdenticalPsnr;
    return 10 * std::log10(255.0 * 255.0 * static_cast<double>(samples_) / squaredError_);
  }

 private:
  double squaredError_ = 0;
  size_t samples_ = 0;
};

// The first n samples of a against those of b.
inline double psnr(const uint8_t* a, const uint8_t* b, size_t n) {
  PsnrAccumulator acc;
  for (size_t i = 0; i < n; ++i) acc.add(a[i], b[i]);
  return acc.db();
}

// Two planes of the same size; 0 when their sizes differ or they are empty.
inline double psnr(std::span<const uint8_t> a, std::span<const uint8_t> b) {
  if (a.size() != b.size()) return 0;
  return psnr(a.data(), b.data(), a.size());
}

}  // namespace testsupport
