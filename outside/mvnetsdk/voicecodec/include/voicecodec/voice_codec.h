// Voice coding shared by the network library and the device simulator.
//
// Talk frames: 40 ms of 16 kHz mono PCM (640 samples, 1,280 bytes) resampled to 8 kHz and coded
// as G.726 at 2 bits a sample, 80 bytes a frame. Each direction keeps its own coder state, so one
// FrameEncoder / FrameDecoder serves one stream.
//
// Client audio talks and broadcasts carry G.711 mu-law at 8 kHz, one byte a sample.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>

namespace voicecodec {

constexpr int kPcmRate = 16000;
constexpr int kPcmFrameSamples = 640;                  // 40 ms at 16 kHz
constexpr int kPcmFrameBytes = kPcmFrameSamples * 2;   // 1,280
constexpr int kCodedFrameBytes = 80;                   // G.726, 2 bits a sample at 8 kHz
constexpr int kMuLawFrameBytes = 320;                  // 40 ms of 8 kHz mu-law

// Low-pass at 3.6 kHz for 16 kHz audio (windowed sinc), used both ways across the 8 kHz coders
// so that nothing above the narrow band folds back into it. State carries across frames: one a
// stream and direction.
class LowPass {
 public:
  static constexpr int kTaps = 31;
  float push(float x);

 private:
  static const std::array<float, kTaps>& taps();
  std::array<float, kTaps> hist_{};
  int pos_ = 0;
};

class FrameEncoder {
 public:
  FrameEncoder();
  ~FrameEncoder();
  FrameEncoder(const FrameEncoder&) = delete;
  FrameEncoder& operator=(const FrameEncoder&) = delete;
  bool ok() const;
  // 640 samples in, 80 bytes out.
  bool encode(const int16_t* pcm, uint8_t* frame);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

class FrameDecoder {
 public:
  FrameDecoder();
  ~FrameDecoder();
  FrameDecoder(const FrameDecoder&) = delete;
  FrameDecoder& operator=(const FrameDecoder&) = delete;
  bool ok() const;
  // 80 bytes in, 640 samples out.
  bool decode(const uint8_t* frame, int16_t* pcm);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

uint8_t muLawEncode(int16_t sample);
int16_t muLawDecode(uint8_t code);
// 16 kHz PCM to 8 kHz mu-law and back, through the stream's filter: `samples16k` even gives
// samples16k / 2 codes; `count` codes give twice as many samples.
void pcm16kToMuLaw(const int16_t* pcm, size_t samples16k, uint8_t* codes, LowPass& filter);
void muLawToPcm16k(const uint8_t* codes, size_t count, int16_t* pcm, LowPass& filter);

}  // namespace voicecodec
