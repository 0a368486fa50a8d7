/*
 * Gathers decoded PCM blocks into a ring of buffers and queues each full one on a Windows wave
 * device. write() fills the current buffer and moves on once it is queued; waveProc() marks a
 * buffer free again when the device has finished with it. Fill counts and queued flags carry that
 * hand-over, so a buffer is not written to while its flag is set.
 */
#include "sound_out.h"

#include <chrono>
#include <cstring>
#include <thread>

namespace qxplay {

SoundOut::SoundOut() { clearState(); }

SoundOut::~SoundOut() { close(); }

void SoundOut::clearState() {
  for (int i = 0; i < kSoundBuffers; ++i) {
    fill_[i] = 0;
    queued_[i] = 0;
    headers_[i] = WAVEHDR{};
  }
  current_ = 1;
}

void SoundOut::open() {
  std::lock_guard guard(lock_);
  if (out_ != nullptr) return;
  // 8000 Hz mono 16-bit: 2 bytes per sample, so 16000 bytes per second.
  WAVEFORMATEX f{WAVE_FORMAT_PCM, 1, 8000, 16000, 2, 16, 0};
  if (waveOutOpen(&out_, deviceId_, &f, reinterpret_cast<DWORD_PTR>(&SoundOut::waveProc),
                  reinterpret_cast<DWORD_PTR>(this), CALLBACK_FUNCTION) != MMSYSERR_NOERROR) {
    out_ = nullptr;
  }
}

bool SoundOut::isOpen() const {
  std::lock_guard guard(lock_);
  return out_ != nullptr;
}

bool SoundOut::write(const uint8_t* block) {
  if (block == nullptr) return false;
  std::lock_guard guard(lock_);
  // current_ counts from 1, the arrays from 0.
  int k = current_ - 1;
  if (queued_[k]) return true;  // still on the device: the block is dropped
  // The header is still prepared from its last round; it is released here because waveProc must
  // not call wave functions.
  if (fill_[k] == 0 && out_ != nullptr) waveOutUnprepareHeader(out_, &headers_[k], sizeof(WAVEHDR));
  int fill = fill_[k];
  std::memcpy(buffers_[k] + static_cast<size_t>(fill) * kSoundBlockBytes, block, kSoundBlockBytes);
  fill_[k] = ++fill;
  if (fill < kBlocksPerBuffer) return true;
  headers_[k] = WAVEHDR{reinterpret_cast<LPSTR>(buffers_[k]), static_cast<DWORD>(kSoundBufferBytes), 0, 0, 0, 0, nullptr, 0};
  queued_[k] = 1;
  if (waveOutPrepareHeader(out_, &headers_[k], sizeof(WAVEHDR)) != MMSYSERR_NOERROR ||
      waveOutWrite(out_, &headers_[k], sizeof(WAVEHDR)) != MMSYSERR_NOERROR) {
    // The gathered blocks are lost and current_ stays, so the next block starts this same buffer
    // afresh.
    fill_[k] = 0;
    queued_[k] = 0;
    return false;
  }
  current_ = current_ == kSoundBuffers ? 1 : current_ + 1;
  return true;
}

// Takes no lock: reset() and close() hold lock_ across waveOutReset, which brings buffers back
// through here.
void CALLBACK SoundOut::waveProc(HWAVEOUT, UINT msg, DWORD_PTR instance, DWORD_PTR param1, DWORD_PTR) {
  if (msg != WOM_DONE) return;
  auto* self = reinterpret_cast<SoundOut*>(instance);
  auto* header = reinterpret_cast<WAVEHDR*>(param1);
  int k = kSoundBuffers - 1;
  for (int i = 0; i < kSoundBuffers; ++i)
    if (header == &self->headers_[i]) k = i;
  self->fill_[k] = 0;
  self->queued_[k] = 0;
}

void SoundOut::reset() {
  std::lock_guard guard(lock_);
  if (out_ == nullptr) return;
  waveOutReset(out_);  // hands every queued buffer back before it returns
  for (int i = 0; i < kSoundBuffers; ++i) {
    if (!queued_[i]) waveOutUnprepareHeader(out_, &headers_[i], sizeof(WAVEHDR));
  }
  clearState();
}

void SoundOut::close() {
  std::unique_lock guard(lock_);
  if (out_ == nullptr) {
    clearState();
    return;
  }
  // Reset first, so queued buffers come back now instead of after they have played.
  waveOutReset(out_);
  // Waits at most 25 x 40 ms = 1 s for the queued flags to clear.
  for (int tries = 0; tries < 25; ++tries) {
    bool any = false;
    for (auto& q : queued_) any = any || q;
    if (!any) break;
    guard.unlock();
    std::this_thread::sleep_for(std::chrono::milliseconds(40));
    guard.lock();
  }
  for (auto& h : headers_) waveOutUnprepareHeader(out_, &h, sizeof(WAVEHDR));
  waveOutReset(out_);
  waveOutClose(out_);
  out_ = nullptr;
  clearState();
}

void SoundOut::setVolume(DWORD volume) {
  std::lock_guard guard(lock_);
  // Kept even while closed, since volume() answers from this value and not from the device.
  volume_ = volume;
  if (out_ != nullptr) waveOutSetVolume(out_, volume);
}

DWORD SoundOut::volume() const { return volume_; }

int SoundOut::currentBuffer() const {
  std::lock_guard guard(lock_);
  return current_;
}
int SoundOut::fillCount(int buffer) const { return fill_[buffer - 1]; }
bool SoundOut::queued(int buffer) const { return queued_[buffer - 1] != 0; }

// Scales 0..10000 to a 16-bit level, truncated, and puts it in both channel halves: 5000 gives
// 0x7FFF7FFF. The float factor lies just under 0.0001, so 10000 gives 65534.
DWORD volumeFor(uint32_t volume) {
  const long double q = 0.0001f;
  auto v = static_cast<DWORD>(static_cast<long double>(volume) * 65535.0L * q);
  return (v << 16) | v;
}

}  // namespace qxplay
