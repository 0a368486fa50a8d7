// SDL audio start-up shared by wave-out and wave-in: one initialisation for the process, with
// SDL's dummy driver standing in where no usable driver is present.
#pragma once

#include <SDL.h>

#include <audio/wave_out.h>

#include <mutex>

namespace audio::detail {

bool ensureSdl();
// Opens an SDL device for the PCM format; a real driver without a device falls back to dummy.
SDL_AudioDeviceID openSdl(int rate, bool eightBit, int channels, bool capture, void (*fill)(void*, Uint8*, int),
                          void* owner);

// PCM, 1 or 2 channels, 8 or 16 bits, 1 to 192 kHz, consistent block alignment.
bool pcmFormatOk(const WAVEFORMATEX* f);

// A device's notifier thread: hands each finished header to `deliver` outside the device's lock,
// in order, until the device stops. Device has lock, changed, done, delivering, stopping and
// stats.buffersDone.
template <class Device, class Deliver>
void runNotifier(Device* d, Deliver deliver) {
  std::unique_lock lock(d->lock);
  for (;;) {
    d->changed.wait(lock, [&] { return d->stopping || !d->done.empty(); });
    while (!d->done.empty()) {
      WAVEHDR* h = d->done.front();
      d->done.pop_front();
      ++d->stats.buffersDone;
      d->delivering = true;
      lock.unlock();
      deliver(h);
      lock.lock();
      d->delivering = false;
      d->changed.notify_all();
    }
    if (d->stopping) return;
  }
}

// Header bookkeeping of a live device (wave-in and wave-out alike); Device has lock and queue.
template <class Device>
MMRESULT prepareHeader(Device* d, LPWAVEHDR h, UINT size, bool needLength) {
  if (h == nullptr || size < sizeof(WAVEHDR) || h->lpData == nullptr || (needLength && h->dwBufferLength == 0))
    return MMSYSERR_INVALPARAM;
  std::lock_guard lock(d->lock);
  h->dwFlags |= WHDR_PREPARED;
  return MMSYSERR_NOERROR;
}

template <class Device>
MMRESULT unprepareHeader(Device* d, LPWAVEHDR h, UINT size) {
  if (h == nullptr || size < sizeof(WAVEHDR)) return MMSYSERR_INVALPARAM;
  std::lock_guard lock(d->lock);
  if (h->dwFlags & WHDR_INQUEUE) return WAVERR_STILLPLAYING;
  h->dwFlags &= ~WHDR_PREPARED;
  return MMSYSERR_NOERROR;
}

// Queues a prepared header that is not queued yet; an input buffer starts empty.
template <class Device>
MMRESULT queueHeader(Device* d, LPWAVEHDR h, UINT size, bool input) {
  if (h == nullptr || size < sizeof(WAVEHDR)) return MMSYSERR_INVALPARAM;
  std::lock_guard lock(d->lock);
  if (!(h->dwFlags & WHDR_PREPARED)) return WAVERR_UNPREPARED;
  if (h->dwFlags & WHDR_INQUEUE) return MMSYSERR_INVALPARAM;
  h->dwFlags = (h->dwFlags & ~WHDR_DONE) | WHDR_INQUEUE;
  if (input) h->dwBytesRecorded = 0;
  d->queue.push_back(h);
  return MMSYSERR_NOERROR;
}

}  // namespace audio::detail
