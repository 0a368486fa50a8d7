/*
 * Widens signed 8-bit samples to 16 bits by a factor of 256, so -128 becomes -32768 and 127
 * becomes 32512.
 */
#include <audiocodec/adpcm_codec.h>

namespace audiocodec {

int Pcm8Expand(AdpcmCodec*, const uint8_t* payload, int16_t* samples, int payloadLength) {
  if (payload == nullptr || samples == nullptr || payloadLength <= kPayloadHeaderSize) return 0;
  const int n = payloadLength - kPayloadHeaderSize;
  const uint8_t* in = payload + kPayloadHeaderSize;
  for (int k = 0; k < n; ++k) samples[k] = static_cast<int16_t>(static_cast<int8_t>(in[k]) * 256);
  return n;
}

}  // namespace audiocodec
