// SDL audio start-up shared by wave-out and wave-in: one initialisation for the process, with
// SDL's dummy driver standing in where no usable driver is present.
#pragma once

#include <SDL.h>

namespace audio::detail {

bool ensureSdl();
// Opens an SDL device for the PCM format; a real driver without a device falls back to dummy.
SDL_AudioDeviceID openSdl(int rate, bool eightBit, int channels, bool capture, void (*fill)(void*, Uint8*, int),
                          void* owner);

}  // namespace audio::detail
