// The two payloads of the card's audio frames: 40 ms of 8 kHz mono sound each. These layouts
// are file and wire formats (little-endian).
#pragma once

#include <cstddef>
#include <cstdint>

namespace audiocodec {

inline constexpr int kSamplesPerBlock = 320;  // 40 ms at 8000 samples per second
inline constexpr int kSampleRate = 8000;

struct AdpcmPayload {
  int16_t predictedSample;  // the decoder's sample before the first code
  uint8_t unused[2];        // not read; the encoders leave them as found
  uint32_t stepIndex;       // 0..88, the decoder's step index before the first code
  uint8_t codes[160];       // two 4-bit codes per byte, high nibble first
};
static_assert(sizeof(AdpcmPayload) == 168);
static_assert(offsetof(AdpcmPayload, stepIndex) == 4);
static_assert(offsetof(AdpcmPayload, codes) == 8);

struct Pcm8Payload {
  uint8_t header[8];    // not read by the player
  int8_t samples[320];  // signed 8-bit, one per 1/8000 s
};
static_assert(sizeof(Pcm8Payload) == 328);

inline constexpr int kAdpcmPayloadSize = sizeof(AdpcmPayload);
inline constexpr int kPcm8PayloadSize = sizeof(Pcm8Payload);
inline constexpr int kPayloadHeaderSize = 8;

}  // namespace audiocodec
