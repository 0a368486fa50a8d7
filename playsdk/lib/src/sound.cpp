// The sound exports: one port's audio at a time through the library's wave output.
#include "sound.h"

#include "library.h"
#include "pictures.h"

namespace qxplay {
namespace {
std::atomic<AudioOutHook> gAudioOutHook{nullptr};
}  // namespace

void setAudioOutHook(AudioOutHook hook) { gAudioOutHook = hook; }

void handOffAudio(LONG port, const uint8_t* pcm) {
  if (!validPort(port) || pcm == nullptr) return;
  if (sideOf(port).decCallBack != nullptr) {
    decodedAudioCallback(port, const_cast<uint8_t*>(pcm));
    if (portOf(port).playWindow == nullptr) {
      setPacingEvent();
      return;
    }
  }
  if (AudioOutHook hook = gAudioOutHook.load()) {
    hook(port, pcm);
    return;
  }
  lib().soundOut.write(pcm);
}

void resetSoundOutput() { lib().soundOut.reset(); }

}  // namespace qxplay

using namespace qxplay;

// Plays this port's audio and silences every other port; opens the wave output when needed.
BOOL QXPlay_PlaySound(LONG port) {
  if (!validPort(port)) return 0;
  Library& l = lib();
  if (!l.soundOut.isOpen()) {
    l.soundOut.open();
    l.soundOut.setVolume(0xFFFFFFFF);
    l.soundOpen = 1;
  }
  {
    std::lock_guard guard(l.codecLock);
    if (l.audioCodec == nullptr && audiocodec::AdpcmCodecCreate(&l.audioCodec, audiocodec::kModePcm16) != 0)
      l.audioCodec = nullptr;
  }
  {
    std::lock_guard guard(sideOf(port).portLock);
    portOf(port).backCache.clear();
  }
  for (int i = 0; i < kPortCount; ++i) {
    l.side[i].soundSelected = 0;
    l.ports[i].soundOn = 0;
  }
  l.side[port].soundSelected = 1;
  l.ports[port].soundOn = 1;
  return 1;
}

// Silences every port, closes the wave output and frees the audio codec; always 1.
BOOL QXPlay_StopSound() {
  Library& l = lib();
  for (int i = 0; i < kPortCount; ++i) {
    l.side[i].soundSelected = 0;
    l.ports[i].soundOn = 0;
  }
  if (l.soundOut.isOpen()) {
    l.soundOut.close();
    l.soundOpen = 0;
  }
  std::lock_guard guard(l.codecLock);
  if (l.audioCodec != nullptr) audiocodec::AdpcmCodecFree(l.audioCodec);
  l.audioCodec = nullptr;
  return 1;
}

// Device volume from 0..10000 (the low 16 bits of volume); above 10000: error 1 in every port.
BOOL QXPlay_SetVolume(LONG, DWORD volume) {
  uint32_t v = volume & 0xFFFF;
  if (v > 10000) {
    setErrorAll(kBadParameter);
    return 0;
  }
  lib().soundOut.setVolume(volumeFor(v));
  return 1;
}

// The device volume as 0..10000.
WORD QXPlay_GetVolume(LONG) { return static_cast<WORD>((lib().soundOut.volume() & 0xFFFF) * 10000 / 65535); }
