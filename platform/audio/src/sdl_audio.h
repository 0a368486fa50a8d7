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

}  // namespace audio::detail
