/*
 * Sums the ports' 16-bit blocks sample by sample under one lock, and hands the sink the clamped
 * sum when a port repeats or on a flush.
 */
#include "sound_mix.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace movira {

void SoundMixer::add(LONG port, const uint8_t* block) {
  if (block == nullptr) return;
  std::lock_guard g(lock_);
  if (in_.count(port) != 0) sendLocked();
  in_.insert(port);
  for (size_t i = 0; i < sum_.size(); ++i) {
    int16_t s;
    std::memcpy(&s, block + 2 * i, 2);
    sum_[i] += s;
  }
}

void SoundMixer::flush() {
  std::lock_guard g(lock_);
  if (!in_.empty()) sendLocked();
}

void SoundMixer::clear() {
  std::lock_guard g(lock_);
  sum_.fill(0);
  in_.clear();
}

void SoundMixer::sendLocked() {
  uint8_t out[kBlockBytes];
  for (size_t i = 0; i < sum_.size(); ++i) {
    // Two samples of 30000 sum to 60000 and go out as 32767 instead of wrapping negative.
    const auto s = static_cast<int16_t>(std::clamp<int32_t>(sum_[i], std::numeric_limits<int16_t>::min(),
                                                            std::numeric_limits<int16_t>::max()));
    std::memcpy(out + 2 * i, &s, 2);
  }
  sum_.fill(0);
  in_.clear();
  // The sink runs with lock_ held, so it must not call back into this mixer.
  if (sink_) sink_(out);
}

}  // namespace movira
