// What the voice dialogs share without a window: the numbers and texts of their device trees,
// the talk state of a decoder's status byte, and the opt-in capture of a talk's audio to files.
#pragma once

#include <cstdint>
#include <cstdio>
#include <mutex>
#include <string>

namespace voice {

// Tree item numbers: the root 0, a device 1000 + index (not logged in) or 2000 + index, an audio
// channel 3000 + 100 * state + (channel - 1) for states 0 and 1, else 3000 + (channel - 1).
constexpr int kRootNumber = 0;
constexpr int deviceNumber(int device, bool loggedIn) { return (loggedIn ? 2000 : 1000) + device; }
int channelNumber(int channel, uint8_t state);
// "audio1-used", "audio1-not used", or "audio1" for 255 and any other state.
std::string channelText(int channel, uint8_t state);
constexpr int numberKind(int number) { return number / 1000; }  // 0 root, 1, 2 devices, 3 channels

// g_AudioChanState from a decoder's talk byte: entry i is bit i (0 from bit 8 on).
void fillAudioChanState(uint8_t talkByte);

// The talk dialog's capture of what a talk carries, "local.264" (kind 0, the PC) and
// "device.264" (kind 1) in a folder; off while the folder is empty. Each file stops growing at
// maxBytes. A file that cannot be opened is tried again at the next call; that call's data is
// dropped.
class VoiceCaptureFiles {
 public:
  void configure(std::string folder, uint64_t maxBytes);
  void write(int kind, const void* data, size_t size);
  void close();
  ~VoiceCaptureFiles() { close(); }

 private:
  std::mutex m_;
  std::string folder_;
  uint64_t maxBytes_ = 0;
  FILE* files_[2] = {nullptr, nullptr};
  uint64_t written_[2] = {0, 0};
};
constexpr uint64_t kDefaultCaptureMaxBytes = 16u << 20;

}  // namespace voice
