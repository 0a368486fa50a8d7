/*
 * Plays 16-bit mono blocks through a wave device, using a fixed set of buffers prepared once in
 * open. play copies a block into the first buffer the device is not holding, and close takes them
 * all back before the device goes.
 */
#include "card_sound.h"

#include <audiocodec/audio_payloads.h>

#include <algorithm>
#include <cstring>

namespace tamcard {

bool CardSound::open() {
  if (device_) return true;
  WAVEFORMATEX f{};
  f.wFormatTag = WAVE_FORMAT_PCM;
  f.nChannels = 1;
  f.nSamplesPerSec = audiocodec::kSampleRate;
  f.wBitsPerSample = 16;
  f.nBlockAlign = 2;
  f.nAvgBytesPerSec = f.nSamplesPerSec * f.nBlockAlign;
  if (waveOutOpen(&device_, WAVE_MAPPER, &f, 0, 0, CALLBACK_NULL) != MMSYSERR_NOERROR) {
    device_ = nullptr;
    return false;
  }
  // Each header points into its vector's storage, so data must not be resized while the header is
  // prepared.
  for (Buffer& b : buffers_) {
    b.data.assign(audiocodec::kSamplesPerBlock * 2, 0);
    b.header = WAVEHDR{};
    b.header.lpData = b.data.data();
    b.header.dwBufferLength = static_cast<DWORD>(b.data.size());
    waveOutPrepareHeader(device_, &b.header, sizeof(WAVEHDR));
  }
  waveOutSetVolume(device_, DWORD{volume_} | DWORD{volume_} << 16);
  return true;
}

void CardSound::close() {
  if (!device_) return;
  // The reset hands back queued buffers; a header still in the queue cannot be unprepared.
  waveOutReset(device_);
  for (Buffer& b : buffers_) waveOutUnprepareHeader(device_, &b.header, sizeof(WAVEHDR));
  waveOutClose(device_);
  device_ = nullptr;
}

bool CardSound::setVolume(WORD volume) {
  volume_ = volume;
  return !device_ ||
         waveOutSetVolume(device_, DWORD{volume} | DWORD{volume} << 16) == MMSYSERR_NOERROR;
}

bool CardSound::play(const int16_t* samples, size_t count) {
  if (!device_ || !samples || count == 0) return false;
  for (Buffer& b : buffers_) {
    if ((b.header.dwFlags & WHDR_INQUEUE) != 0) continue;
    // Samples beyond one buffer's size are cut off.
    const size_t bytes = std::min(count * 2, b.data.size());
    std::memcpy(b.data.data(), samples, bytes);
    b.header.dwBufferLength = static_cast<DWORD>(bytes);
    return waveOutWrite(device_, &b.header, sizeof(WAVEHDR)) == MMSYSERR_NOERROR;
  }
  return false;
}

}  // namespace tamcard
