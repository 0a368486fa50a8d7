// Audio frames as a card's processor delivers them: a tone in 40 ms ADPCM blocks, each a
// StreamFrame, with the samples a player decodes them to.
#pragma once

#include <audiocodec/adpcm_codec.h>
#include <audiocodec/audio_payloads.h>
#include <streamfmt/frame_writer.h>

#include <cmath>
#include <cstdint>
#include <vector>

namespace testsupport {

struct ToneFrames {
  std::vector<std::vector<uint8_t>> frames;  // one StreamFrame each
  std::vector<int16_t> decoded;              // the tone blocks' decoding, in order
};

// `blocks` blocks of a rising tone, then `quiet` blocks of silence (not in `decoded`).
inline ToneFrames adpcmToneFrames(int blocks, int quiet = 0) {
  ToneFrames out;
  audiocodec::AdpcmCodec* codec = nullptr;
  if (audiocodec::AdpcmCodecCreate(&codec, audiocodec::kModePcm16) != 0) return out;
  streamfmt::FrameWriter writer;
  for (int b = 0; b < blocks + quiet; ++b) {
    int16_t tone[audiocodec::kSamplesPerBlock] = {};
    for (int i = 0; i < audiocodec::kSamplesPerBlock && b < blocks; ++i)
      tone[i] = static_cast<int16_t>(9000 * std::sin((b * 320 + i) * (0.05 + b * 0.01)));
    uint8_t block[audiocodec::kAdpcmPayloadSize];
    audiocodec::AdpcmCodecEncode(codec, tone, block, audiocodec::kSamplesPerBlock);
    if (b < blocks) {
      int16_t decoded[audiocodec::kSamplesPerBlock];
      const int n = audiocodec::AdpcmCodecDecode(nullptr, block, decoded, audiocodec::kAdpcmPayloadSize);
      out.decoded.insert(out.decoded.end(), decoded, decoded + n);
    }
    streamfmt::DspAudioFrame in;
    in.timeStamp = static_cast<uint32_t>(40 * b);
    in.payload = block;
    in.payloadLength = sizeof block;
    if (auto f = writer.audio(in)) out.frames.push_back(f->bytes());
  }
  audiocodec::AdpcmCodecFree(codec);
  return out;
}

}  // namespace testsupport
