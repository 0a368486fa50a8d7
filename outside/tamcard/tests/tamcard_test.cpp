// The simulated decoder card: display set-up as the client does it, the stream call order and
// its errors, and pictures decoded from what a stream is fed.
#include <TamCard.h>
#include <tamcard_sim.h>

#include <mvnet/stream_header.h>
#include <streamfmt/frame_writer.h>
#include <videoenc/test_picture.h>
#include <videoenc/video_encoder.h>

#include <gtest/gtest.h>
#include <testsupport/psnr.h>

#include <cmath>
#include <cstring>

namespace {

std::vector<uint8_t> streamHeader(int width, int height) {
  mvnet::StreamHeader h{};
  std::memcpy(h.magic, mvnet::kStreamMagic, 4);
  h.version = mvnet::kStreamHeaderVersion;
  h.size = mvnet::kStreamHeaderSize;
  h.width = static_cast<uint16_t>(width);
  h.height = static_cast<uint16_t>(height);
  h.framesPerSecond = 25;
  std::vector<uint8_t> b(sizeof(h));
  std::memcpy(b.data(), &h, sizeof(h));
  return b;
}

// One picture as the card codes it: the payload's first word (the coded picture's own first
// word) carries the date in the frame.
std::vector<uint8_t> codedFrame(mv::videoenc::VideoEncoder& enc, streamfmt::FrameWriter& writer,
                                const mv::videoenc::Picture& pic, bool key, uint32_t stamp) {
  auto coded = enc.encode(pic, key);
  streamfmt::DspVideoFrame in;
  in.keyByte = coded.key;
  in.typeByte = coded.key ? 1 : 3;
  in.timeStamp = stamp;
  in.payload = coded.payload;
  in.payloadLength = static_cast<uint32_t>(coded.payload.size());
  return writer.video(in)->bytes();
}

TEST(TamCard, QuarterAndFullRegionsAreRouted) {
  tamcard::resetCard(2, 8);
  REGION_PARAM quarters[4];
  for (UINT i = 0; i < 4; ++i)
    quarters[i] = {i % 2 * 352, i / 2 * 288, 352, 288, (16 * i % 256) * 65536 + (8 * i % 256) * 256 + i, 0};
  ASSERT_EQ(SetDisplayStandard(0, TAMCARD_PAL), 0);
  ASSERT_EQ(SetDisplayRegion(0, 4, quarters, 0), 0);
  for (UINT j = 0; j < 4; ++j) ASSERT_EQ(SetDecoderVideoExtOutput(j, 0, 1, 0, j, 0), 0);
  REGION_PARAM full{0, 0, 704, 576, 0, 0};
  ASSERT_EQ(SetDisplayRegion(1, 1, &full, 0), 0);
  ASSERT_EQ(SetDecoderVideoExtOutput(0, 1, 1, 1, 0, 0), 0);

  auto d0 = tamcard::displayChannel(0);
  EXPECT_EQ(d0.standard, TAMCARD_PAL);
  ASSERT_EQ(d0.regions.size(), 4u);
  EXPECT_EQ(d0.regions[3].left, 352u);
  EXPECT_EQ(d0.regions[3].top, 288u);
  EXPECT_EQ(d0.regions[3].color, 0x301803u);
  EXPECT_EQ(tamcard::route(2, 0).region, 2);
  EXPECT_EQ(tamcard::route(0, 1).displayChannel, 1);
  EXPECT_EQ(tamcard::route(5, 0).displayChannel, -1);
  const auto calls = tamcard::calls();
  ASSERT_EQ(calls.size(), 8u);
  EXPECT_EQ(calls.back(), "SetDecoderVideoExtOutput(0, 1, 1, 1, 0, 0) => 0");
  EXPECT_EQ(calls[1], "SetDisplayRegion(0, 4, [0 0 352 288 #000000 0] [352 0 352 288 #100801 0] "
                      "[0 288 352 288 #201002 0] [352 288 352 288 #301803 0], 0) => 0");

  // Out of range channels, a region the display lacks, too many regions.
  struct Bad {
    int result;
    int want;
  } bad[] = {
      {SetDisplayStandard(2, TAMCARD_PAL), TAMCARD_BAD_CHANNEL},
      {SetDisplayStandard(0, 3), TAMCARD_BAD_ARGUMENT},
      {SetDisplayRegion(0, TAMCARD_MAX_REGIONS + 1, quarters, 0), TAMCARD_BAD_ARGUMENT},
      {SetDisplayRegion(0, 1, nullptr, 0), TAMCARD_BAD_ARGUMENT},
      {SetDecoderVideoExtOutput(0, 1, 1, 1, 1, 0), TAMCARD_BAD_CHANNEL},
      {SetDecoderVideoExtOutput(8, 0, 1, 0, 0, 0), TAMCARD_BAD_CHANNEL},
  };
  for (size_t i = 0; i < std::size(bad); ++i) EXPECT_EQ(bad[i].result, bad[i].want) << i;
}

TEST(TamCard, StreamCallsInTheWrongOrderAreRefused) {
  tamcard::resetCard(2, 4);
  LONG s = -1;
  ASSERT_EQ(HW_ChannelOpen(1, &s), 0);
  LONG again;
  EXPECT_EQ(HW_ChannelOpen(1, &again), TAMCARD_BUSY);
  EXPECT_EQ(HW_ChannelOpen(4, &again), TAMCARD_BAD_CHANNEL);
  BYTE junk[8] = {1, 2, 3};
  EXPECT_EQ(HW_Play(s), TAMCARD_ORDER);
  EXPECT_LE(HW_InputData(s, junk, sizeof(junk)), 0);
  EXPECT_EQ(HW_OpenStream(s, junk, sizeof(junk)), TAMCARD_BAD_HEADER);
  auto h = streamHeader(352, 288);
  EXPECT_EQ(HW_OpenStream(s, h.data(), 39), TAMCARD_BAD_HEADER);  // cut short
  ASSERT_EQ(HW_SetStreamOpenMode(s, 5), 0);
  ASSERT_EQ(HW_OpenStream(s, h.data(), 40), 0);
  EXPECT_EQ(HW_SetStreamOpenMode(s, 1), TAMCARD_ORDER);
  EXPECT_EQ(HW_CloseStream(s), 0);
  EXPECT_EQ(HW_CloseStream(s), TAMCARD_BAD_HANDLE);
  EXPECT_LE(HW_InputData(s, junk, sizeof(junk)), 0);
  EXPECT_EQ(HW_ChannelOpen(1, &again), 0) << "closing frees the decode channel";
}

// Frames fed in odd-sized pieces are decoded to the source pictures.
TEST(TamCard, FedFramesAreDecodedToTheSource) {
  tamcard::resetCard(2, 4);
  LONG s = -1;
  ASSERT_EQ(HW_ChannelOpen(0, &s), 0);
  auto h = streamHeader(352, 288);
  ASSERT_EQ(HW_SetStreamOpenMode(s, 2), 0);
  ASSERT_EQ(HW_OpenStream(s, h.data(), 40), 0);
  DISPLAY_PARA where{1, 1, 352, 0, 352, 288};
  ASSERT_EQ(HW_SetDisplayPara(s, &where), 0);
  ASSERT_EQ(HW_Play(s), 0);
  mv::videoenc::VideoEncoder enc(352, 288);
  streamfmt::FrameWriter writer;
  mv::videoenc::Picture last;
  for (int i = 0; i < 6; ++i) {
    last = mv::videoenc::makeTestPicture(352, 288, i);
    auto bytes = codedFrame(enc, writer, last, i == 0, 40 * i);
    for (size_t at = 0; at < bytes.size();) {
      const DWORD n = static_cast<DWORD>(std::min<size_t>(777, bytes.size() - at));
      ASSERT_EQ(HW_InputData(s, bytes.data() + at, n), static_cast<int>(n));
      at += n;
    }
  }
  tamcard::StreamState st;
  ASSERT_TRUE(tamcard::stream(s, &st));
  EXPECT_EQ(st.framesDecoded, 6u);
  EXPECT_EQ(st.display.left, 352);
  EXPECT_EQ(st.bufferSeconds, 2u);
  ASSERT_EQ(st.luma.size(), last.y.size());
  EXPECT_GT(testsupport::psnr(st.luma, last.y), 30.0);
  EXPECT_EQ(HW_Stop(s), 0);
  EXPECT_EQ(HW_CloseStream(s), 0);
}

}  // namespace
