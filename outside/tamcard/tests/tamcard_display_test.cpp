// What the simulated card shows: streams on screen at their place within the card window, and a
// display channel's video output with the routed decode channel in its region, read back from the
// windows' painted pixels against the source pictures.
#include <TamCard.h>
#include <tamcard_sim.h>

#include <ddraw/ddraw.h>
#include <mvnet/stream_header.h>
#include <streamfmt/frame_writer.h>
#include <videoenc/test_picture.h>
#include <videoenc/video_encoder.h>

#include <gtest/gtest.h>
#include <testsupport/psnr.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

namespace {

constexpr int kW = 352, kH = 288;
constexpr double kPsnrFloor = 26.0;  // coding, then the colour conversion there and back

std::vector<uint8_t> streamHeader() {
  mvnet::StreamHeader h{};
  std::memcpy(h.magic, mvnet::kStreamMagic, 4);
  h.version = mvnet::kStreamHeaderVersion;
  h.size = mvnet::kStreamHeaderSize;
  h.width = kW;
  h.height = kH;
  h.framesPerSecond = 25;
  std::vector<uint8_t> b(sizeof(h));
  std::memcpy(b.data(), &h, sizeof(h));
  return b;
}

// A stream of the card's coded test pictures, first picture `first`.
class Feeder {
 public:
  explicit Feeder(int first) : first_(first) {}
  // Codes and feeds the next picture; its luma is last().
  void feed(LONG stream) {
    last_ = mv::videoenc::makeTestPicture(kW, kH, first_ + count_);
    auto coded = enc_.encode(last_, count_ == 0);
    streamfmt::DspVideoFrame in;
    in.keyByte = coded.key;
    in.typeByte = coded.key ? 1 : 3;
    in.timeStamp = static_cast<uint32_t>(40 * count_);
    in.payload = coded.payload;
    in.payloadLength = static_cast<uint32_t>(coded.payload.size());
    auto bytes = writer_.video(in)->bytes();
    ++count_;
    ASSERT_EQ(HW_InputData(stream, bytes.data(), static_cast<DWORD>(bytes.size())), static_cast<int>(bytes.size()));
  }
  const std::vector<uint8_t>& last() const { return last_.y; }

 private:
  int first_;
  int count_ = 0;
  mv::videoenc::VideoEncoder enc_{kW, kH};
  streamfmt::FrameWriter writer_;
  mv::videoenc::Picture last_;
};

LONG openStream(LONG decodeChannel, DISPLAY_PARA where) {
  LONG s = -1;
  EXPECT_EQ(HW_ChannelOpen(decodeChannel, &s), 0);
  auto h = streamHeader();
  EXPECT_EQ(HW_SetStreamOpenMode(s, 1), 0);
  EXPECT_EQ(HW_OpenStream(s, h.data(), static_cast<DWORD>(h.size())), 0);
  EXPECT_EQ(HW_SetDisplayPara(s, &where), 0);
  EXPECT_EQ(HW_Play(s), 0);
  return s;
}

// PSNR of the luma of a w x h block at (x0, y0) of 32-bit pixels against a source picture.
double blockPsnr(const std::vector<uint8_t>& bgrx, int stride, int x0, int y0, const std::vector<uint8_t>& source) {
  testsupport::PsnrAccumulator acc;
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) {
      const uint8_t* p = &bgrx[(static_cast<size_t>(y0 + y) * stride + x0 + x) * 4];
      acc.add(16 + 0.257 * p[2] + 0.504 * p[1] + 0.098 * p[0], source[static_cast<size_t>(y) * kW + x]);
    }
  return acc.db();
}

class CardDisplayTest : public ::testing::Test {
 protected:
  void SetUp() override { tamcard::resetCard(2, 8); }
  void TearDown() override {
    tamcard::resetCard(2, 8);
    for (HWND w : windows_) ddraw::unregisterWindowSink(w);
  }
  std::shared_ptr<ddraw::MemoryWindowSink> window(uintptr_t id, RECT screen) {
    HWND w = reinterpret_cast<HWND>(id);
    auto sink = std::make_shared<ddraw::MemoryWindowSink>(screen);
    ddraw::registerWindowSink(w, sink);
    windows_.push_back(w);
    return sink;
  }
  std::vector<HWND> windows_;
};

// Two streams shown on screen land in the card window at their rectangles (the card window's
// client coordinates), each its own pictures; after the release nothing more is painted.
TEST_F(CardDisplayTest, OnScreenStreamsShowInTheCardWindowAtTheirPlace) {
  auto card = window(0x7a0001, RECT{100, 50, 100 + 704, 50 + 576});
  ASSERT_EQ(HW_InitDirectDraw(reinterpret_cast<HWND>(0x7a0001), 0xFFFFFF), 0);
  EXPECT_EQ(HW_InitDirectDraw(nullptr, 0), TAMCARD_BAD_ARGUMENT);
  const LONG a = openStream(0, DISPLAY_PARA{1, 0, 0, 0, kW, kH});
  const LONG b = openStream(3, DISPLAY_PARA{1, 0, kW, kH, kW, kH});
  Feeder fa(0), fb(40);
  for (int i = 0; i < 3; ++i) {
    fa.feed(a);
    fb.feed(b);
  }
  ASSERT_GE(card->frameCount(), 6);
  ddraw::WindowFrame f = card->lastFrame();
  ASSERT_EQ(f.width, 704);
  ASSERT_EQ(f.height, 576);
  const double aOwn = blockPsnr(f.bgrx, f.width, 0, 0, fa.last());
  const double bOwn = blockPsnr(f.bgrx, f.width, kW, kH, fb.last());
  EXPECT_GT(aOwn, kPsnrFloor);
  EXPECT_GT(bOwn, kPsnrFloor);
  EXPECT_GT(aOwn, blockPsnr(f.bgrx, f.width, 0, 0, fb.last()) + 3) << "each place shows its own stream";
  EXPECT_GT(bOwn, blockPsnr(f.bgrx, f.width, kW, kH, fa.last()) + 3);

  ASSERT_EQ(HW_ReleaseDirectDraw(), 0);
  const int shown = card->frameCount();
  fa.feed(a);
  EXPECT_EQ(card->frameCount(), shown);
  tamcard::StreamState st;
  ASSERT_TRUE(tamcard::stream(a, &st));
  EXPECT_EQ(st.framesDecoded, 4u) << "decoding goes on";
  const auto calls = tamcard::calls();
  EXPECT_NE(std::find(calls.begin(), calls.end(), "HW_ReleaseDirectDraw() => 0"), calls.end());
}

// Preview windows over the card window, at the streams' places: each shows its stream's pictures
// as the overlay does (scaled to the window), the window beside them stays as it was; a clear
// takes the pictures away until the next ones, a refresh shows the last ones again, a restore
// without a lost screen shows nothing, and the calls wait for the card's window.
TEST_F(CardDisplayTest, StreamsShowInThePreviewWindowsAtTheirPlaces) {
  EXPECT_EQ(HW_ClearSurface(), TAMCARD_ORDER);
  EXPECT_EQ(HW_RefreshSurface(), TAMCARD_ORDER);
  EXPECT_EQ(HW_RestoreSurface(), TAMCARD_ORDER);
  auto card = window(0x7a0011, RECT{40, 30, 40 + 2 * kW, 30 + 2 * kH});
  // Window 0 at the first stream's place at CIF; window 1 half the size at the second one's.
  auto w0 = window(0x7a0012, RECT{40, 30, 40 + kW, 30 + kH});
  auto w1 = window(0x7a0013, RECT{40 + kW, 30, 40 + kW + kW / 2, 30 + kH / 2});
  auto idle = window(0x7a0014, RECT{40, 30 + kH, 40 + kW, 30 + 2 * kH});
  ASSERT_EQ(HW_InitDirectDraw(reinterpret_cast<HWND>(0x7a0011), 0xFFFFFF), 0);
  const LONG a = openStream(0, DISPLAY_PARA{1, 0, 0, 0, kW, kH});
  const LONG b = openStream(1, DISPLAY_PARA{1, 0, kW, 0, kW / 2, kH / 2});
  Feeder fa(0), fb(60);
  for (int i = 0; i < 3; ++i) {
    fa.feed(a);
    fb.feed(b);
  }
  ASSERT_GE(w0->frameCount(), 3);
  ASSERT_GE(w1->frameCount(), 3);
  EXPECT_EQ(idle->frameCount(), 0);
  ddraw::WindowFrame f0 = w0->lastFrame();
  ASSERT_EQ(f0.width, kW);
  ASSERT_EQ(f0.height, kH);
  EXPECT_GT(blockPsnr(f0.bgrx, kW, 0, 0, fa.last()), kPsnrFloor);
  EXPECT_LT(blockPsnr(f0.bgrx, kW, 0, 0, fb.last()) + 3, blockPsnr(f0.bgrx, kW, 0, 0, fa.last()));
  // The half-size window: its stream's picture halved (against the source halved).
  ddraw::WindowFrame f1 = w1->lastFrame();
  ASSERT_EQ(f1.width, kW / 2);
  std::vector<uint8_t> half(static_cast<size_t>(kW / 2) * (kH / 2)), shown(half.size());
  for (int y = 0; y < kH / 2; ++y)
    for (int x = 0; x < kW / 2; ++x) {
      half[static_cast<size_t>(y) * (kW / 2) + x] = fb.last()[static_cast<size_t>(2 * y) * kW + 2 * x];
      const uint8_t* p = &f1.bgrx[(static_cast<size_t>(y) * (kW / 2) + x) * 4];
      shown[static_cast<size_t>(y) * (kW / 2) + x] =
          static_cast<uint8_t>(std::lround(16 + 0.257 * p[2] + 0.504 * p[1] + 0.098 * p[0]));
    }
  EXPECT_GT(testsupport::psnr(shown, half), 20.0);

  // A clear takes the pictures away; the next picture comes back.
  ASSERT_EQ(HW_ClearSurface(), 0);
  EXPECT_TRUE(w0->lastFrame().bgrx.empty()) << "the window shows itself";
  fa.feed(a);
  EXPECT_GT(blockPsnr(w0->lastFrame().bgrx, kW, 0, 0, fa.last()), kPsnrFloor);
  // A refresh shows the last pictures again; a restore with nothing lost shows nothing.
  const int before = w0->frameCount();
  ASSERT_EQ(HW_RefreshSurface(), 0);
  EXPECT_EQ(w0->frameCount(), before + 1);
  EXPECT_GT(blockPsnr(w0->lastFrame().bgrx, kW, 0, 0, fa.last()), kPsnrFloor);
  ASSERT_EQ(HW_RestoreSurface(), 0);
  EXPECT_EQ(w0->frameCount(), before + 1);
  EXPECT_EQ(idle->frameCount(), 0);
  EXPECT_EQ(card->frameCount(), 0) << "the card window itself is covered everywhere a stream shows";
  ASSERT_EQ(HW_ReleaseDirectDraw(), 0);
  EXPECT_EQ(HW_RefreshSurface(), TAMCARD_ORDER);
}

// The client's layout of a display channel: four quarters with their colours. The decode channel
// routed to quarter 2 shows there in the channel's monitor window; unrouted quarters keep their
// colour. The monitor shows the composed output scaled to its size.
TEST_F(CardDisplayTest, VideoOutputShowsTheRoutedDecodeChannelInItsRegion) {
  REGION_PARAM quarters[4];
  for (UINT i = 0; i < 4; ++i)
    quarters[i] = {i % 2 * kW, i / 2 * kH, kW, kH, (16 * i % 256) * 65536 + (8 * i % 256) * 256 + i, 0};
  ASSERT_EQ(SetDisplayStandard(0, TAMCARD_PAL), 0);
  ASSERT_EQ(SetDisplayRegion(0, 4, quarters, 0), 0);
  ASSERT_EQ(SetDecoderVideoExtOutput(2, 0, 1, 0, 2, 0), 0);
  auto monitor = window(0x7a0002, RECT{0, 0, 704, 576});
  auto small = window(0x7a0003, RECT{800, 0, 800 + 352, 288});
  tamcard::setMonitorWindow(0, reinterpret_cast<HWND>(0x7a0002));
  tamcard::setMonitorWindow(1, reinterpret_cast<HWND>(0x7a0003));  // a channel without regions: nothing

  const LONG s = openStream(2, DISPLAY_PARA{0, 1, 0, 0, 0, 0});
  Feeder feeder(7);
  for (int i = 0; i < 3; ++i) feeder.feed(s);
  ddraw::WindowFrame f = monitor->lastFrame();
  ASSERT_EQ(f.width, 704);
  ASSERT_EQ(f.height, 576);
  EXPECT_GT(blockPsnr(f.bgrx, f.width, 0, kH, feeder.last()), kPsnrFloor);
  const uint8_t* q1 = &f.bgrx[(static_cast<size_t>(100) * 704 + 500) * 4];
  EXPECT_EQ(q1[0], 1);  // #100801
  EXPECT_EQ(q1[1], 8);
  EXPECT_EQ(q1[2], 16);
  const tamcard::OutputPicture out = tamcard::displayOutput(0);
  ASSERT_EQ(out.width, 704);
  ASSERT_EQ(out.height, 576);
  // Colours only: a window's frame carries 255 in every fourth byte.
  ASSERT_EQ(out.bgrx.size(), f.bgrx.size());
  size_t differing = 0;
  for (size_t i = 0; i < f.bgrx.size(); ++i) differing += i % 4 != 3 && out.bgrx[i] != f.bgrx[i];
  EXPECT_EQ(differing, 0u) << "the monitor shows the output as composed";
  EXPECT_EQ(small->frameCount(), 0);
  EXPECT_TRUE(tamcard::displayOutput(1).bgrx.empty());

  // An NTSC channel is 480 rows high; the monitor scales it to its window.
  ASSERT_EQ(SetDisplayStandard(0, TAMCARD_NTSC), 0);
  EXPECT_EQ(tamcard::displayOutput(0).height, 480);
  EXPECT_EQ(monitor->lastFrame().height, 576);
}

}  // namespace
