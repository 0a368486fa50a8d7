/*
 * Plays queued wave buffers through SDL devices. waveOutWrite appends a prepared header to the
 * device's queue, SDL's audio thread copies its bytes out in fillAudio and moves it to the done
 * list, and a notifier thread for each device then reports it with WOM_DONE. Client callbacks
 * therefore do not run on the audio thread. A lock in each device covers its queue, done list and
 * settings, while a global set of open devices decides whether a handle is valid. Headers are held
 * by pointer, so the caller must keep them and their data alive until they are handed back.
 */
#include <audio/wave_out.h>

#include <SDL.h>

#include <win/sync.h>

#include "sdl_audio.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <set>
#include <string>
#include <thread>

struct HWAVEOUT__ {
  SDL_AudioDeviceID sdl = 0;
  WAVEFORMATEX format{};
  WAVEOUTPROC callback = nullptr;
  DWORD_PTR instance = 0;
  HANDLE event = nullptr;  // CALLBACK_EVENT: signalled for every notification

  std::mutex lock;  // guards everything below
  std::condition_variable changed;
  std::deque<WAVEHDR*> queue;   // on the device, in play order
  size_t frontOffset = 0;       // bytes of queue.front() already played
  std::deque<WAVEHDR*> done;    // handed back, notification not yet delivered
  bool delivering = false;      // the notifier is inside the callback
  bool stopping = false;
  bool paused = false;          // waveOutPause: silence, nothing consumed
  // Low word is the left channel, high word the right; 0xFFFF is full level.
  DWORD volume = 0xFFFFFFFF;
  audio::DeviceStats stats;
  std::thread notifier;
  // Kept apart from the thread object because waveOutClose compares it again after detach, when
  // notifier no longer has an id.
  std::thread::id notifierId;
};

namespace {

std::mutex gOutputsLock;
std::set<HWAVEOUT> gOutputs;
std::atomic<bool> gHold{false};

// Looks the handle up by value without dereferencing it, so a handle that is already closed can be
// refused.
bool live(HWAVEOUT d) {
  std::lock_guard lock(gOutputsLock);
  return gOutputs.count(d) != 0;
}

// Scales one sample by the channel's volume (0..0xFFFF).
void applyVolume(Uint8* data, int len, const WAVEFORMATEX& f, DWORD volume) {
  if (volume == 0xFFFFFFFF) return;
  uint32_t left = volume & 0xFFFF, right = volume >> 16;
  if (f.wBitsPerSample == 16) {
    int samples = len / 2;
    for (int i = 0; i < samples; ++i) {
      int16_t s;
      std::memcpy(&s, data + i * 2, 2);
      uint32_t v = (f.nChannels == 2 && (i & 1)) ? right : left;
      // The product fits in 32 bits even at the extreme, 32768 * 65535 = 2147450880. Sample 10000
      // at volume 0x8000 gives 327680000 / 65535 = 5000.
      s = static_cast<int16_t>(static_cast<int32_t>(s) * static_cast<int32_t>(v) / 0xFFFF);
      std::memcpy(data + i * 2, &s, 2);
    }
  } else {
    for (int i = 0; i < len; ++i) {
      uint32_t v = (f.nChannels == 2 && (i & 1)) ? right : left;
      // 8-bit PCM is unsigned around 128, so only the distance from 128 is scaled: 228 at volume
      // 0x8000 becomes 128 + 50 = 178.
      data[i] = static_cast<Uint8>(128 + (static_cast<int>(data[i]) - 128) * static_cast<int>(v) / 0xFFFF);
    }
  }
}

// SDL's audio thread: copies queued buffers out, hands finished ones to the notifier.
void fillAudio(void* user, Uint8* stream, int len) {
  auto* d = static_cast<HWAVEOUT>(user);
  Uint8 silence = d->format.wBitsPerSample == 8 ? 0x80 : 0;
  std::memset(stream, silence, static_cast<size_t>(len));
  // Held or paused output leaves the silence written above and does not touch the queue, so
  // playback later goes on from the same byte.
  if (gHold) return;
  std::lock_guard lock(d->lock);
  if (d->paused) return;
  int written = 0;
  bool finished = false;
  // One call may span several buffers. With len 1024 and two 640-byte buffers, the first is
  // finished and 384 bytes of the second are copied, leaving frontOffset at 384. A zero-length
  // buffer copies nothing but is still finished, so the loop moves on.
  while (written < len && !d->queue.empty()) {
    WAVEHDR* h = d->queue.front();
    size_t left = h->dwBufferLength > d->frontOffset ? h->dwBufferLength - d->frontOffset : 0;
    size_t n = std::min(left, static_cast<size_t>(len - written));
    if (n > 0 && h->lpData != nullptr) std::memcpy(stream + written, h->lpData + d->frontOffset, n);
    written += static_cast<int>(n);
    d->frontOffset += n;
    d->stats.bytesPlayed += n;
    if (d->frontOffset >= h->dwBufferLength) {
      d->queue.pop_front();
      d->frontOffset = 0;
      h->dwFlags = (h->dwFlags & ~WHDR_INQUEUE) | WHDR_DONE;
      d->done.push_back(h);
      finished = true;
    }
  }
  applyVolume(stream, written, d->format, d->volume);
  if (finished) d->changed.notify_all();
}

// Called without the device's lock, so a handler may call back into the waveOut functions.
// waveOutOpen sets callback or event, not both, and neither for CALLBACK_NULL.
void notify(HWAVEOUT d, UINT msg, WAVEHDR* h) {
  if (d->callback) d->callback(d, msg, d->instance, reinterpret_cast<DWORD_PTR>(h), 0);
  if (d->event) SetEvent(d->event);
}

void outputNotifierLoop(HWAVEOUT d) {
  audio::detail::runNotifier(d, [d](WAVEHDR* h) { notify(d, WOM_DONE, h); });
}


}  // namespace

UINT waveOutGetNumDevs() { return 1; }

MMRESULT waveOutOpen(LPHWAVEOUT device, UINT deviceId, const WAVEFORMATEX* format, DWORD_PTR callback,
                     DWORD_PTR instance, DWORD flags) {
  if (device == nullptr) return MMSYSERR_INVALPARAM;
  *device = nullptr;
  if (deviceId != 0 && deviceId != WAVE_MAPPER) return MMSYSERR_BADDEVICEID;
  if (!audio::detail::pcmFormatOk(format)) return WAVERR_BADFORMAT;
  // Only the bits that select the callback kind are examined; other flags are ignored.
  DWORD kind = flags & 0x00070000;
  if (kind != CALLBACK_NULL && kind != CALLBACK_FUNCTION && kind != CALLBACK_EVENT) return MMSYSERR_INVALPARAM;
  if (kind != CALLBACK_NULL && callback == 0) return MMSYSERR_INVALPARAM;
  if (!audio::detail::ensureSdl()) return MMSYSERR_NODRIVER;
  auto* d = new HWAVEOUT__;
  d->format = *format;
  d->callback = kind == CALLBACK_FUNCTION ? reinterpret_cast<WAVEOUTPROC>(callback) : nullptr;
  d->event = kind == CALLBACK_EVENT ? reinterpret_cast<HANDLE>(callback) : nullptr;
  d->instance = instance;
  d->sdl = audio::detail::openSdl(static_cast<int>(format->nSamplesPerSec), format->wBitsPerSample == 8,
                                 format->nChannels, false, fillAudio, d);
  if (d->sdl == 0) {
    delete d;
    return MMSYSERR_ALLOCATED;
  }
  // SDL opens devices paused, so fillAudio does not run until SDL_PauseAudioDevice below. By then
  // the notifier exists and WOM_OPEN has been delivered, which keeps WOM_OPEN ahead of the first
  // WOM_DONE.
  d->notifier = std::thread(outputNotifierLoop, d);
  d->notifierId = d->notifier.get_id();
  {
    std::lock_guard lock(gOutputsLock);
    gOutputs.insert(d);
  }
  notify(d, WOM_OPEN, nullptr);
  SDL_PauseAudioDevice(d->sdl, 0);
  *device = d;
  return MMSYSERR_NOERROR;
}

MMRESULT waveOutClose(HWAVEOUT d) {
  if (!live(d)) return MMSYSERR_INVALHANDLE;
  {
    std::lock_guard lock(d->lock);
    if (!d->queue.empty()) return WAVERR_STILLPLAYING;
  }
  {
    // From here on other calls with this handle get MMSYSERR_INVALHANDLE.
    std::lock_guard lock(gOutputsLock);
    gOutputs.erase(d);
  }
  // Must be called without d->lock: SDL waits for its audio thread, which may itself be waiting
  // for that lock in fillAudio.
  SDL_CloseAudioDevice(d->sdl);  // SDL's thread has left fillAudio when this returns
  {
    std::lock_guard lock(d->lock);
    d->stopping = true;
  }
  d->changed.notify_all();
  if (std::this_thread::get_id() == d->notifierId) {
    d->notifier.detach();  // closed from a notification: the loop ends when the handler returns
  } else {
    // The notifier empties the done list before it stops, so after the join every WOM_DONE has
    // preceded WOM_CLOSE.
    d->notifier.join();
  }
  notify(d, WOM_CLOSE, nullptr);
  if (std::this_thread::get_id() != d->notifierId) delete d;
  return MMSYSERR_NOERROR;
}

// Unlike wave-in, this accepts a buffer of length zero.
MMRESULT waveOutPrepareHeader(HWAVEOUT d, LPWAVEHDR h, UINT size) {
  if (!live(d)) return MMSYSERR_INVALHANDLE;
  return audio::detail::prepareHeader(d, h, size, false);
}

MMRESULT waveOutUnprepareHeader(HWAVEOUT d, LPWAVEHDR h, UINT size) {
  if (!live(d)) return MMSYSERR_INVALHANDLE;
  return audio::detail::unprepareHeader(d, h, size);
}

MMRESULT waveOutWrite(HWAVEOUT d, LPWAVEHDR h, UINT size) {
  if (!live(d)) return MMSYSERR_INVALHANDLE;
  return audio::detail::queueHeader(d, h, size, false);
}

// Hands back all queued buffers, played or not, marked done and in queue order, then waits for
// their notifications.
MMRESULT waveOutReset(HWAVEOUT d) {
  if (!live(d)) return MMSYSERR_INVALHANDLE;
  std::unique_lock lock(d->lock);
  while (!d->queue.empty()) {
    WAVEHDR* h = d->queue.front();
    d->queue.pop_front();
    h->dwFlags = (h->dwFlags & ~WHDR_INQUEUE) | WHDR_DONE;
    d->done.push_back(h);
  }
  d->frontOffset = 0;
  d->changed.notify_all();
  // On the notifier thread, delivering stays true until the handler returns, so waiting here would
  // only use up the timeout.
  if (std::this_thread::get_id() != d->notifierId) {
    // Bounded: a handler that never returns must not hang the caller.
    d->changed.wait_for(lock, std::chrono::seconds(2), [&] { return d->done.empty() && !d->delivering; });
  }
  return MMSYSERR_NOERROR;
}

// The SDL device keeps running and receives silence; the queue and the position in its front
// buffer stay as they are.
MMRESULT waveOutPause(HWAVEOUT d) {
  if (!live(d)) return MMSYSERR_INVALHANDLE;
  std::lock_guard lock(d->lock);
  d->paused = true;
  return MMSYSERR_NOERROR;
}

MMRESULT waveOutRestart(HWAVEOUT d) {
  if (!live(d)) return MMSYSERR_INVALHANDLE;
  std::lock_guard lock(d->lock);
  d->paused = false;
  return MMSYSERR_NOERROR;
}

MMRESULT waveOutSetVolume(HWAVEOUT d, DWORD volume) {
  if (!live(d)) return MMSYSERR_INVALHANDLE;
  std::lock_guard lock(d->lock);
  d->volume = volume;
  return MMSYSERR_NOERROR;
}

MMRESULT waveOutGetVolume(HWAVEOUT d, LPDWORD volume) {
  if (!live(d)) return MMSYSERR_INVALHANDLE;
  if (volume == nullptr) return MMSYSERR_INVALPARAM;
  std::lock_guard lock(d->lock);
  *volume = d->volume;
  return MMSYSERR_NOERROR;
}

namespace audio {

void holdPlayback(bool hold) { gHold = hold; }

bool deviceStats(HWAVEOUT d, DeviceStats* stats) {
  if (!live(d) || stats == nullptr) return false;
  std::lock_guard lock(d->lock);
  *stats = d->stats;
  // Taken from the live queue, so a partly played front buffer still counts.
  stats->queued = d->queue.size();
  return true;
}

}  // namespace audio
