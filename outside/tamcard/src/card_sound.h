// The card's sound on the computer's speakers: one wave device per stream that has audio preview
// on, fed with the 40 ms blocks the stream's audio frames decode to.
#pragma once

#include <audio/wave_out.h>

#include <array>
#include <cstdint>
#include <vector>

namespace tamcard {

class CardSound {
 public:
  CardSound() = default;
  CardSound(const CardSound&) = delete;
  CardSound& operator=(const CardSound&) = delete;
  ~CardSound() { close(); }

  // 8000 samples a second, mono, 16 bits. True when the device is open (also when it was).
  bool open();
  void close();
  bool isOpen() const { return device_ != nullptr; }
  HWAVEOUT device() const { return device_; }
  // 16-bit volume for both sides; kept for the next open when closed.
  bool setVolume(WORD volume);
  // Queues one block; false when the device is closed or every buffer is still playing (the
  // block is dropped: a card never waits on the computer's sound).
  bool play(const int16_t* samples, size_t count);

 private:
  struct Buffer {
    WAVEHDR header{};
    std::vector<char> data;
  };
  HWAVEOUT device_ = nullptr;
  WORD volume_ = 0xFFFF;
  std::array<Buffer, 12> buffers_;
};

}  // namespace tamcard
