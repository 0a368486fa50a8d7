// Shared sound: the 640-byte blocks (40 ms of 8 kHz 16-bit mono) of several sounding ports mixed
// into the one wave output.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <set>

#include <win/types.h>

namespace movira {

class SoundMixer {
 public:
  static constexpr size_t kBlockBytes = 640;
  using Sink = void (*)(const uint8_t* block);

  explicit SoundMixer(Sink sink) : sink_(sink) {}
  // Adds the port's block to the mix being gathered. A port that brings its next block before
  // the mix went out sends the mix on first (the ports run at one rate, so each mix holds one
  // block of every sounding port).
  void add(LONG port, const uint8_t* block);
  // Sends what is gathered (a port left the share, or the sound ends).
  void flush();
  // Drops what is gathered.
  void clear();

 private:
  void sendLocked();

  Sink sink_;
  std::mutex lock_;
  std::array<int32_t, kBlockBytes / 2> sum_{};
  std::set<LONG> in_;  // ports in the mix being gathered
};

}  // namespace movira
