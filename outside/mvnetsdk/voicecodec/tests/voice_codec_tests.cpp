#include <gtest/gtest.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
}

#include <cstring>
#include <vector>

#include <testsupport/tone.h>
#include <voicecodec/voice_codec.h>

namespace {

using namespace voicecodec;

// A 1 kHz tone through 25 frames (one second) of G.726 comes back at its pitch and clean enough
// to be heard as itself.
TEST(VoiceCodec, G726FramesRoundTripATone) {
  for (double hz : {400.0, 1000.0, 2000.0}) {
    FrameEncoder enc;
    FrameDecoder dec;
    ASSERT_TRUE(enc.ok() && dec.ok());
    auto in = testsupport::sineTone(hz, kPcmRate, kPcmFrameSamples * 25);
    std::vector<int16_t> out(in.size());
    for (size_t f = 0; f < 25; ++f) {
      uint8_t frame[kCodedFrameBytes];
      ASSERT_TRUE(enc.encode(in.data() + f * kPcmFrameSamples, frame));
      ASSERT_TRUE(dec.decode(frame, out.data() + f * kPcmFrameSamples));
    }
    // The coder needs a few frames to adapt; judge the rest.
    size_t skip = kPcmFrameSamples * 5;
    EXPECT_NEAR(testsupport::toneFrequency(out.data() + skip, out.size() - skip, kPcmRate), hz, 20) << hz;
    EXPECT_GE(testsupport::toneSnr(in.data() + skip, out.data() + skip, out.size() - skip, 40), 12.0) << hz;
  }
}

// Our mu-law matches FFmpeg's pcm_mulaw decoder for every code, and the 16 kHz path keeps a tone.
TEST(VoiceCodec, MuLawMatchesFfmpegAndKeepsATone) {
  const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_PCM_MULAW);
  ASSERT_NE(codec, nullptr);
  AVCodecContext* c = avcodec_alloc_context3(codec);
  c->sample_rate = 8000;
  av_channel_layout_default(&c->ch_layout, 1);
  ASSERT_EQ(avcodec_open2(c, codec, nullptr), 0);
  AVPacket* p = av_packet_alloc();
  ASSERT_EQ(av_new_packet(p, 256), 0);
  for (int i = 0; i < 256; ++i) p->data[i] = static_cast<uint8_t>(i);
  ASSERT_EQ(avcodec_send_packet(c, p), 0);
  AVFrame* f = av_frame_alloc();
  ASSERT_EQ(avcodec_receive_frame(c, f), 0);
  ASSERT_EQ(f->nb_samples, 256);
  const auto* ref = reinterpret_cast<const int16_t*>(f->data[0]);
  for (int i = 0; i < 256; ++i) {
    EXPECT_EQ(muLawDecode(static_cast<uint8_t>(i)), ref[i]) << i;
    EXPECT_EQ(muLawDecode(muLawEncode(ref[i])), ref[i]) << i;
  }
  av_frame_free(&f);
  av_packet_free(&p);
  avcodec_free_context(&c);

  auto in = testsupport::sineTone(1000, kPcmRate, 3200);
  std::vector<uint8_t> codes(1600);
  LowPass down, up;
  pcm16kToMuLaw(in.data(), in.size(), codes.data(), down);
  std::vector<int16_t> out(3200);
  muLawToPcm16k(codes.data(), codes.size(), out.data(), up);
  EXPECT_NEAR(testsupport::toneFrequency(out, kPcmRate), 1000, 20);
  EXPECT_GE(testsupport::toneSnr(in.data(), out.data(), in.size(), 40), 20.0);
}

}  // namespace
