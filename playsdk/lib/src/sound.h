// The sound side of a port: the audio hand-off the decoders call and the reset of the output.
#pragma once

#include <cstdint>

#include <win/types.h>

namespace qxplay {

// Called by the decoders with a decoded 640-byte block in the port's pcm, under its audioLock:
// the DecCallBack sees it; then, unless the port decodes without a window, the wave output
// gets it.
void handOffAudio(LONG port, const uint8_t* pcm);
// Stops what the wave output holds (from a stop or a close of the sounding port).
void resetSoundOutput();

}  // namespace qxplay
