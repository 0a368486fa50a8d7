// The library's one wave output: four 2560-byte buffers in rotation, each collecting four
// 640-byte blocks (40 ms of 8 kHz 16-bit mono) before it is queued on the device.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>

#include <audio/wave_out.h>

namespace qxplay {

inline constexpr size_t kSoundBlockBytes = 640;
inline constexpr int kBlocksPerBuffer = 4;
inline constexpr size_t kSoundBufferBytes = kSoundBlockBytes * kBlocksPerBuffer;
inline constexpr int kSoundBuffers = 4;

class SoundOut {
 public:
  SoundOut();
  ~SoundOut();
  SoundOut(const SoundOut&) = delete;
  SoundOut& operator=(const SoundOut&) = delete;

  // Opens device 0 for 8 kHz 16-bit mono; a failed open is not reported (writes then fail).
  void open();
  bool isOpen() const;
  // Copies one 640-byte block into the current buffer; a full buffer is queued. False when the
  // block was lost to a failed prepare or write (a block arriving while the current buffer is
  // still queued is dropped and counts as success).
  bool write(const uint8_t* block);
  // Takes every queued buffer back from the device and starts again at buffer 1.
  void reset();
  // Takes the buffers back, waits (bounded) until none is queued, then closes the device.
  void close();
  // Device volume, low word left, high word right.
  void setVolume(DWORD volume);
  DWORD volume() const;

  // Observers for tests.
  int currentBuffer() const;
  int fillCount(int buffer) const;
  bool queued(int buffer) const;

 private:
  static void CALLBACK waveProc(HWAVEOUT device, UINT msg, DWORD_PTR instance, DWORD_PTR param1, DWORD_PTR param2);
  void clearState();

  mutable std::mutex lock_;
  std::array<std::atomic<int>, kSoundBuffers> fill_{};
  std::array<std::atomic<uint8_t>, kSoundBuffers> queued_{};
  uint8_t buffers_[kSoundBuffers][kSoundBufferBytes] = {};
  int current_ = 1;
  UINT deviceId_ = 0;
  HWAVEOUT out_ = nullptr;
  WAVEHDR headers_[kSoundBuffers] = {};
  std::atomic<DWORD> volume_{0xFFFFFFFFu};
};

// Device volume for QXPlay_SetVolume's 0..10000: truncate(v x 65535 x q), q the single-precision
// number nearest to 0.0001, formed in extended precision; both channels alike.
DWORD volumeFor(uint32_t volume);

}  // namespace qxplay
