/*
 * Converts 16 kHz speech to and from two 8 kHz codings: G.726 through FFmpeg, and mu-law computed
 * here. Going down, samples pass the low-pass filter and every second result is coded; coming
 * back, zeros are put between the decoded samples and the same kind of filter smooths them. Filter
 * and coder state run on from call to call, so the blocks of a stream must be passed in order.
 */
#include <voicecodec/voice_codec.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
}

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

namespace voicecodec {

const std::array<float, LowPass::kTaps>& LowPass::taps() {
  // Built once, on first use. The cutoff is 3600 / 16000 = 0.225 of the sample rate, shaped by a
  // Hamming window.
  static const std::array<float, kTaps> h = [] {
    std::array<float, kTaps> t{};
    const double fc = 3600.0 / kPcmRate, mid = (kTaps - 1) / 2.0;
    double sum = 0;
    for (int n = 0; n < kTaps; ++n) {
      double x = n - mid;
      // The centre tap has x = 0, where the quotient would be 0 / 0; its limit is 2 * fc = 0.45.
      double sinc = x == 0 ? 2 * fc : std::sin(2 * M_PI * fc * x) / (M_PI * x);
      t[n] = static_cast<float>(sinc * (0.54 - 0.46 * std::cos(2 * M_PI * n / (kTaps - 1))));
      sum += t[n];
    }
    // Scaling the taps to a sum of 1 keeps a constant input at its own level.
    for (auto& v : t) v = static_cast<float>(v / sum);
    return t;
  }();
  return h;
}

float LowPass::push(float x) {
  hist_[pos_] = x;
  // Stepping on after the write leaves pos_ at the oldest sample, so the sum runs from oldest to
  // newest. The taps are symmetric, which makes the direction irrelevant; the output lags the
  // input by 15 samples.
  pos_ = (pos_ + 1) % kTaps;
  float acc = 0;
  for (int k = 0; k < kTaps; ++k) acc += taps()[k] * hist_[(pos_ + k) % kTaps];
  return acc;
}

namespace {

constexpr int kNarrowSamples = kPcmFrameSamples / 2;  // 320 at 8 kHz

AVCodecContext* openG726(bool encoder) {
  const AVCodec* codec = encoder ? avcodec_find_encoder(AV_CODEC_ID_ADPCM_G726)
                                 : avcodec_find_decoder(AV_CODEC_ID_ADPCM_G726);
  if (codec == nullptr) return nullptr;
  AVCodecContext* c = avcodec_alloc_context3(codec);
  if (c == nullptr) return nullptr;
  c->sample_rate = 8000;
  c->sample_fmt = AV_SAMPLE_FMT_S16;
  av_channel_layout_default(&c->ch_layout, 1);
  c->bit_rate = 16000;  // 2 bits a sample
  c->bits_per_coded_sample = 2;
  // Freeing also sets c to null, so a failed open reaches the caller as null and shows in ok().
  if (avcodec_open2(c, codec, nullptr) < 0) avcodec_free_context(&c);
  return c;
}

// Limits before rounding, so filter overshoot saturates instead of wrapping to the opposite sign.
int16_t clamp16(float v) { return static_cast<int16_t>(std::lround(std::clamp(v, -32768.0f, 32767.0f))); }

void downsample(const int16_t* in, int16_t* out, LowPass& lp) {
  for (int i = 0; i < kNarrowSamples; ++i) {
    out[i] = clamp16(lp.push(in[2 * i]));
    // The result is dropped, but the filter history must still receive each 16 kHz sample.
    lp.push(in[2 * i + 1]);
  }
}

void upsample(const int16_t* in, int16_t* out, LowPass& lp) {
  for (int i = 0; i < kNarrowSamples; ++i) {
    // The zero that follows halves the average level, so the sample goes in doubled: a steady 1000
    // enters as 2000, 0, 2000, 0 and comes out near 1000.
    out[2 * i] = clamp16(lp.push(2.0f * in[i]));
    out[2 * i + 1] = clamp16(lp.push(0));
  }
}

}  // namespace

// What each direction keeps: the FFmpeg coder, its frame and packet, the resampling filter.
struct CoderState {
  AVCodecContext* ctx = nullptr;
  AVFrame* frame = nullptr;
  AVPacket* packet = nullptr;
  LowPass lowPass;
  explicit CoderState(bool encoder) : ctx(openG726(encoder)), frame(av_frame_alloc()), packet(av_packet_alloc()) {}
  ~CoderState() {
    av_packet_free(&packet);
    av_frame_free(&frame);
    avcodec_free_context(&ctx);
  }
  bool ok() const { return ctx && frame && packet; }
};

struct FrameEncoder::Impl : CoderState {
  Impl() : CoderState(true) {}
};

FrameEncoder::FrameEncoder() : impl_(std::make_unique<Impl>()) {}
FrameEncoder::~FrameEncoder() = default;
bool FrameEncoder::ok() const { return impl_->ok(); }

bool FrameEncoder::encode(const int16_t* pcm, uint8_t* out) {
  if (!ok() || pcm == nullptr || out == nullptr) return false;
  AVFrame* f = impl_->frame;
  // Drops the last call's buffer and clears the fields, which is why they are all set again below.
  av_frame_unref(f);
  f->nb_samples = kNarrowSamples;
  f->format = AV_SAMPLE_FMT_S16;
  f->sample_rate = 8000;
  av_channel_layout_default(&f->ch_layout, 1);
  if (av_frame_get_buffer(f, 0) < 0) return false;
  downsample(pcm, reinterpret_cast<int16_t*>(f->data[0]), impl_->lowPass);
  if (avcodec_send_frame(impl_->ctx, f) < 0) return false;
  if (avcodec_receive_packet(impl_->ctx, impl_->packet) < 0) return false;
  // 320 samples at 2 bits make 640 bits, or 80 bytes; a packet of another size is refused and out
  // stays untouched.
  bool whole = impl_->packet->size == kCodedFrameBytes;
  if (whole) std::memcpy(out, impl_->packet->data, kCodedFrameBytes);
  av_packet_unref(impl_->packet);
  return whole;
}

struct FrameDecoder::Impl : CoderState {
  Impl() : CoderState(false) {}
};

FrameDecoder::FrameDecoder() : impl_(std::make_unique<Impl>()) {}
FrameDecoder::~FrameDecoder() = default;
bool FrameDecoder::ok() const { return impl_->ok(); }

bool FrameDecoder::decode(const uint8_t* in, int16_t* pcm) {
  if (!ok() || in == nullptr || pcm == nullptr) return false;
  AVPacket* p = impl_->packet;
  if (av_new_packet(p, kCodedFrameBytes) < 0) return false;
  std::memcpy(p->data, in, kCodedFrameBytes);
  int sent = avcodec_send_packet(impl_->ctx, p);
  // Released before the result is checked, so the failure path does not leak the packet's data.
  av_packet_unref(p);
  if (sent < 0) return false;
  AVFrame* f = impl_->frame;
  if (avcodec_receive_frame(impl_->ctx, f) < 0) return false;
  bool whole = f->nb_samples == kNarrowSamples && f->format == AV_SAMPLE_FMT_S16;
  if (whole) upsample(reinterpret_cast<const int16_t*>(f->data[0]), pcm, impl_->lowPass);
  av_frame_unref(f);
  return whole;
}

// G.711 mu-law, as the standard gives it (bias 0x84, clip 32635).
uint8_t muLawEncode(int16_t sample) {
  constexpr int kBias = 0x84, kClip = 32635;
  int s = sample;
  int sign = (s >> 8) & 0x80;
  // Negated as an int, so -32768 becomes 32768 without overflow and is then clipped.
  if (sign) s = -s;
  s = std::min(s, kClip) + kBias;
  int exponent = 7;
  // Finds the highest set bit. The bias guarantees one at 0x80 or above, and the clip keeps the
  // sum at 32767 or less. For 1000, s is 1132, the exponent 3 and the mantissa 1, giving ~0x31 =
  // 0xCE.
  for (int mask = 0x4000; (s & mask) == 0 && exponent > 0; mask >>= 1) --exponent;
  int mantissa = (s >> (exponent + 3)) & 0x0F;
  return static_cast<uint8_t>(~(sign | (exponent << 4) | mantissa));
}

int16_t muLawDecode(uint8_t code) {
  int c = ~code & 0xFF;
  // Rebuilds the biased magnitude, then takes the bias off: 0xCE inverts to 0x31, t is (8 + 132)
  // << 3 = 1120, and the result is 988.
  int t = (((c & 0x0F) << 3) + 0x84) << ((c & 0x70) >> 4);
  return static_cast<int16_t>((c & 0x80) ? 0x84 - t : t - 0x84);
}

void pcm16kToMuLaw(const int16_t* pcm, size_t samples16k, uint8_t* codes, LowPass& lp) {
  // Works in pairs; an odd last sample is neither coded nor pushed into the filter.
  for (size_t i = 0; i + 1 < samples16k; i += 2) {
    codes[i / 2] = muLawEncode(clamp16(lp.push(pcm[i])));
    lp.push(pcm[i + 1]);
  }
}

void muLawToPcm16k(const uint8_t* codes, size_t count, int16_t* pcm, LowPass& lp) {
  for (size_t i = 0; i < count; ++i) {
    pcm[2 * i] = clamp16(lp.push(2.0f * muLawDecode(codes[i])));
    pcm[2 * i + 1] = clamp16(lp.push(0));
  }
}

}  // namespace voicecodec
