// The sound side of a port: the audio hand-off the decoders call and the reset of the output.
#pragma once

#include <cstdint>

#include <win/types.h>

namespace qxplay {

// Called by the decoders with a decoded 640-byte block in the port's pcm, under its audioLock:
// the DecCallBack sees it; then, unless the port decodes without a window, the wave output
// gets it.
void handOffAudio(LONG port, const uint8_t* pcm);
// A library built on this engine may take the ports' blocks for the wave output itself (to mix
// several sounding ports); null (the player library's own build) writes them straight out.
using AudioOutHook = void (*)(LONG port, const uint8_t* block);
void setAudioOutHook(AudioOutHook hook);
// Stops what the wave output holds (from a stop or a close of the sounding port).
void resetSoundOutput();

}  // namespace qxplay
