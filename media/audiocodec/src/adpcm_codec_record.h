// The codec object's record; callers only ever see a pointer to it.
#pragma once

#include <audiocodec/adpcm_codec.h>

namespace audiocodec {

using AdpcmEncodeFn = int (*)(const void* input, uint8_t* block, int sampleCount, AdpcmCodec* codec);
using AdpcmDecodeFn = int (*)(const uint8_t* codes, int16_t* samples, int codeByteCount, const uint8_t* header);

struct AdpcmCodec {
  int16_t predictedSample;  // encoder state, runs on from block to block
  uint32_t stepIndex;       // encoder state
  int mode;
  AdpcmEncodeFn encoder;
  AdpcmDecodeFn decoder;
};

}  // namespace audiocodec
