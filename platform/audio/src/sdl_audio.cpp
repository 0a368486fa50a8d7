/*
 * Starts SDL's audio subsystem once for the process and opens PCM devices on it, turning to SDL's
 * dummy driver when start-up fails or a playback device will not open. ensureSdl has to succeed
 * before openSdl, which does not initialise SDL itself. The ready flag and the driver name share
 * one mutex, as the fallback in openSdl changes the name again.
 */
#include "sdl_audio.h"

#include <mutex>
#include <string>

#include <audio/wave_out.h>

namespace audio::detail {
namespace {
std::mutex gSdlLock;
bool gSdlReady = false;
std::string gDriver;
}  // namespace

bool ensureSdl() {
  std::lock_guard lock(gSdlLock);
  if (gSdlReady) return true;
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0 || SDL_GetCurrentAudioDriver() == nullptr) {
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    if (SDL_AudioInit("dummy") != 0) return false;
  }
  gDriver = SDL_GetCurrentAudioDriver() ? SDL_GetCurrentAudioDriver() : "";
  // Set only on success, so a failed start-up is tried again on the next call.
  gSdlReady = true;
  return true;
}

SDL_AudioDeviceID openSdl(int rate, bool eightBit, int channels, bool capture, void (*fill)(void*, Uint8*, int),
                          void* owner) {
  SDL_AudioSpec want{};
  want.freq = rate;
  want.format = eightBit ? AUDIO_U8 : AUDIO_S16LSB;
  want.channels = static_cast<Uint8>(channels);
  want.samples = 512;
  want.callback = fill;
  want.userdata = owner;
  SDL_AudioSpec have{};
  // With no changes allowed (the final 0), SDL converts as needed and fill sees exactly the
  // requested format.
  SDL_AudioDeviceID id = SDL_OpenAudioDevice(nullptr, capture ? 1 : 0, &want, &have, 0);
  std::lock_guard lock(gSdlLock);
  if (id == 0 && gDriver != "dummy" && !capture) {
    // A real driver without an output device: the dummy driver stands in. Not for capture: that
    // would close every device open now.
    SDL_AudioQuit();
    if (SDL_AudioInit("dummy") == 0) {
      gDriver = "dummy";
      id = SDL_OpenAudioDevice(nullptr, capture ? 1 : 0, &want, &have, 0);
    }
  }
  return id;
}

bool pcmFormatOk(const WAVEFORMATEX* f) {
  return f != nullptr && f->wFormatTag == WAVE_FORMAT_PCM && (f->nChannels == 1 || f->nChannels == 2) &&
         (f->wBitsPerSample == 8 || f->wBitsPerSample == 16) && f->nSamplesPerSec >= 1000 &&
         f->nSamplesPerSec <= 192000 && f->nBlockAlign == f->nChannels * f->wBitsPerSample / 8;
}

}  // namespace audio::detail

const char* audio::driverName() {
  std::lock_guard lock(detail::gSdlLock);
  return detail::gDriver.c_str();
}
