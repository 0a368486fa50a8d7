// Test tones for the voice paths: a sine of 16-bit samples, its frequency estimated back from
// zero crossings, and the signal-to-noise ratio of a copy against the original.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>

namespace testsupport {

inline std::vector<int16_t> sineTone(double hz, int rate, size_t samples, double amplitude = 8000,
                                     size_t phase = 0) {
  std::vector<int16_t> s(samples);
  for (size_t i = 0; i < samples; ++i)
    s[i] = static_cast<int16_t>(std::lround(amplitude * std::sin(2 * M_PI * hz * double(i + phase) / rate)));
  return s;
}

// Frequency from the rising zero crossings (first to last); 0 without two of them.
inline double toneFrequency(const int16_t* s, size_t n, int rate) {
  long first = -1, last = -1, crossings = 0;
  for (size_t i = 1; i < n; ++i) {
    if (s[i - 1] < 0 && s[i] >= 0) {
      if (first < 0) first = static_cast<long>(i);
      last = static_cast<long>(i);
      ++crossings;
    }
  }
  if (crossings < 2 || last == first) return 0;
  return double(crossings - 1) * rate / double(last - first);
}
inline double toneFrequency(const std::vector<int16_t>& s, int rate) { return toneFrequency(s.data(), s.size(), rate); }

// SNR in dB of `got` against `want` over n samples, at the lag (0..maxLag samples late) that
// fits best: coders and resamplers may delay their output a little.
inline double toneSnr(const int16_t* want, const int16_t* got, size_t n, size_t maxLag = 8) {
  double best = -std::numeric_limits<double>::infinity();
  for (size_t lag = 0; lag <= maxLag && lag < n; ++lag) {
    double signal = 0, noise = 0;
    for (size_t i = 0; i + lag < n; ++i) {
      double w = want[i], e = double(got[i + lag]) - w;
      signal += w * w;
      noise += e * e;
    }
    if (signal == 0) continue;
    best = std::max(best, noise == 0 ? 200.0 : 10 * std::log10(signal / noise));
  }
  return best;
}

}  // namespace testsupport
