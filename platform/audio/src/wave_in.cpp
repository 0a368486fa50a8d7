#include <audio/wave_in.h>

#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <set>
#include <thread>

#include <win/sync.h>

#include "sdl_audio.h"

struct HWAVEIN__ {
  WAVEFORMATEX format{};
  WAVEINPROC callback = nullptr;
  HANDLE event = nullptr;
  DWORD_PTR instance = 0;

  std::mutex lock;  // guards everything below
  std::condition_variable changed;
  std::deque<WAVEHDR*> queue;  // waiting to be filled, in order
  std::deque<WAVEHDR*> done;   // filled, notification not yet delivered
  bool recording = false;
  bool delivering = false;
  bool stopping = false;
  audio::CaptureStats stats;
  std::thread notifier;
  std::thread::id notifierId;
};

namespace {

// SDL opens one capture device at a time on most drivers: every wave-in device shares it, each
// getting a copy of what it captures. gCaptureLock serialises opening and closing it; gDevicesLock
// (taken by SDL's thread) guards the set of devices fed.
std::mutex gCaptureLock;
SDL_AudioDeviceID gCapture = 0;
WAVEFORMATEX gCaptureFormat{};
std::mutex gDevicesLock;
std::set<HWAVEIN> gDevices;

bool live(HWAVEIN d) {
  std::lock_guard lock(gDevicesLock);
  return gDevices.count(d) != 0;
}

void notify(HWAVEIN d, UINT msg, WAVEHDR* h) {
  if (d->callback) d->callback(d, msg, d->instance, reinterpret_cast<DWORD_PTR>(h), 0);
  if (d->event) SetEvent(d->event);
}

// Moves the front buffer to the done list. Called with the lock held.
void finishFront(HWAVEIN d) {
  WAVEHDR* h = d->queue.front();
  d->queue.pop_front();
  h->dwFlags = (h->dwFlags & ~WHDR_INQUEUE) | WHDR_DONE;
  d->done.push_back(h);
}

// Fills queued buffers in order. Audio with no buffer queued is lost, as on a sound card whose
// driver has nowhere to put it.
void feed(HWAVEIN d, const Uint8* stream, int len) {
  std::lock_guard lock(d->lock);
  if (!d->recording) return;
  int taken = 0;
  bool finished = false;
  while (taken < len && !d->queue.empty()) {
    WAVEHDR* h = d->queue.front();
    size_t room = h->dwBufferLength > h->dwBytesRecorded ? h->dwBufferLength - h->dwBytesRecorded : 0;
    size_t n = std::min(room, static_cast<size_t>(len - taken));
    std::memcpy(h->lpData + h->dwBytesRecorded, stream + taken, n);
    h->dwBytesRecorded += static_cast<DWORD>(n);
    d->stats.bytesRecorded += n;
    taken += static_cast<int>(n);
    if (h->dwBytesRecorded >= h->dwBufferLength) {
      finishFront(d);
      finished = true;
    }
  }
  if (finished) d->changed.notify_all();
}

// SDL's capture thread.
void captureAudio(void*, Uint8* stream, int len) {
  std::lock_guard lock(gDevicesLock);
  for (HWAVEIN d : gDevices) feed(d, stream, len);
}

bool sameFormat(const WAVEFORMATEX& a, const WAVEFORMATEX& b) {
  return a.nChannels == b.nChannels && a.nSamplesPerSec == b.nSamplesPerSec && a.wBitsPerSample == b.wBitsPerSample;
}

void notifierLoop(HWAVEIN d) {
  audio::detail::runNotifier(d, [d](WAVEHDR* h) { notify(d, WIM_DATA, h); });
}


// Waits until every handed-back buffer has been delivered; bounded so that a handler that never
// returns cannot hang the caller.
void drain(HWAVEIN d, std::unique_lock<std::mutex>& lock) {
  d->changed.notify_all();
  if (std::this_thread::get_id() == d->notifierId) return;
  d->changed.wait_for(lock, std::chrono::seconds(2), [&] { return d->done.empty() && !d->delivering; });
}

}  // namespace

UINT waveInGetNumDevs() { return 1; }

MMRESULT waveInOpen(LPHWAVEIN device, UINT deviceId, const WAVEFORMATEX* format, DWORD_PTR callback,
                    DWORD_PTR instance, DWORD flags) {
  if (device == nullptr) return MMSYSERR_INVALPARAM;
  *device = nullptr;
  if (deviceId != 0 && deviceId != WAVE_MAPPER) return MMSYSERR_BADDEVICEID;
  if (!audio::detail::pcmFormatOk(format)) return WAVERR_BADFORMAT;
  DWORD kind = flags & 0x00070000;
  if (kind != CALLBACK_NULL && kind != CALLBACK_FUNCTION && kind != CALLBACK_EVENT) return MMSYSERR_INVALPARAM;
  if (kind != CALLBACK_NULL && callback == 0) return MMSYSERR_INVALPARAM;
  if (!audio::detail::ensureSdl()) return MMSYSERR_NODRIVER;
  auto* d = new HWAVEIN__;
  d->format = *format;
  d->callback = kind == CALLBACK_FUNCTION ? reinterpret_cast<WAVEINPROC>(callback) : nullptr;
  d->event = kind == CALLBACK_EVENT ? reinterpret_cast<HANDLE>(callback) : nullptr;
  d->instance = instance;
  std::lock_guard open(gCaptureLock);
  if (gCapture == 0) {
    gCapture = audio::detail::openSdl(static_cast<int>(format->nSamplesPerSec), format->wBitsPerSample == 8,
                                      format->nChannels, true, captureAudio, nullptr);
    if (gCapture == 0) {
      delete d;
      return MMSYSERR_ALLOCATED;
    }
    gCaptureFormat = *format;
    SDL_PauseAudioDevice(gCapture, 0);
  } else if (!sameFormat(gCaptureFormat, *format)) {
    delete d;  // the one capture device runs in another format
    return MMSYSERR_ALLOCATED;
  }
  d->notifier = std::thread(notifierLoop, d);
  d->notifierId = d->notifier.get_id();
  {
    std::lock_guard lock(gDevicesLock);
    gDevices.insert(d);  // fed from now, though nothing is kept until waveInStart
  }
  notify(d, WIM_OPEN, nullptr);
  *device = d;
  return MMSYSERR_NOERROR;
}

MMRESULT waveInClose(HWAVEIN d) {
  if (!live(d)) return MMSYSERR_INVALHANDLE;
  {
    std::lock_guard lock(d->lock);
    if (!d->queue.empty()) return WAVERR_STILLPLAYING;
  }
  {
    std::lock_guard open(gCaptureLock);
    bool last;
    {
      std::lock_guard lock(gDevicesLock);  // SDL's thread feeds d no more once this is taken
      gDevices.erase(d);
      last = gDevices.empty();
    }
    if (last) {
      SDL_CloseAudioDevice(gCapture);
      gCapture = 0;
    }
  }
  {
    std::lock_guard lock(d->lock);
    d->stopping = true;
  }
  d->changed.notify_all();
  bool fromNotifier = std::this_thread::get_id() == d->notifierId;
  if (fromNotifier) {
    d->notifier.detach();
  } else {
    d->notifier.join();
  }
  notify(d, WIM_CLOSE, nullptr);
  if (!fromNotifier) delete d;
  return MMSYSERR_NOERROR;
}

MMRESULT waveInPrepareHeader(HWAVEIN d, LPWAVEHDR h, UINT size) {
  if (!live(d)) return MMSYSERR_INVALHANDLE;
  return audio::detail::prepareHeader(d, h, size, true);
}

MMRESULT waveInUnprepareHeader(HWAVEIN d, LPWAVEHDR h, UINT size) {
  if (!live(d)) return MMSYSERR_INVALHANDLE;
  return audio::detail::unprepareHeader(d, h, size);
}

MMRESULT waveInAddBuffer(HWAVEIN d, LPWAVEHDR h, UINT size) {
  if (!live(d)) return MMSYSERR_INVALHANDLE;
  return audio::detail::queueHeader(d, h, size, true);
}

MMRESULT waveInStart(HWAVEIN d) {
  if (!live(d)) return MMSYSERR_INVALHANDLE;
  std::lock_guard lock(d->lock);
  d->recording = true;
  return MMSYSERR_NOERROR;
}

MMRESULT waveInStop(HWAVEIN d) {
  if (!live(d)) return MMSYSERR_INVALHANDLE;
  std::unique_lock lock(d->lock);
  d->recording = false;
  if (!d->queue.empty() && d->queue.front()->dwBytesRecorded > 0) finishFront(d);
  drain(d, lock);
  return MMSYSERR_NOERROR;
}

MMRESULT waveInReset(HWAVEIN d) {
  if (!live(d)) return MMSYSERR_INVALHANDLE;
  std::unique_lock lock(d->lock);
  d->recording = false;
  while (!d->queue.empty()) finishFront(d);
  drain(d, lock);
  return MMSYSERR_NOERROR;
}

namespace audio {

bool captureStats(HWAVEIN d, CaptureStats* stats) {
  if (!live(d) || stats == nullptr) return false;
  std::lock_guard lock(d->lock);
  *stats = d->stats;
  stats->queued = d->queue.size();
  return true;
}

}  // namespace audio
