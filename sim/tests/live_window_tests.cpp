// Library decode on loopback: the simulator's live stream decoded by the network library and
// shown in a window (read back from the window's display sink), the caller's drawing on it, the
// captured BMP (read by FFmpeg), the display and sound calls, and the decoder-card path through
// the simulated card.
#include "live_view_support.h"

#include <Movira.h>
#include <ddraw/ddraw.h>
#include <gdi/gdi.h>
#include <tamcard_sim.h>

#include <QImage>

extern "C" {
#include <libavcodec/avcodec.h>
}

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>

namespace {

using namespace livetest;

// An arbitrary value, not a real window. It serves as the key under which the fixture registers
// its memory sink.
const HWND kWindow = reinterpret_cast<HWND>(0x6A001);
constexpr RECT kBox{300, 230, 340, 270};  // what the draw callback paints, in picture pixels

// The fields are atomic because the draw callback writes them while the test thread polls them.
// The handle starts at -2, which is neither a stream nor the -1 of a failed call, so a callback
// that never ran is noticed.
struct DrawLog {
  std::atomic<int> calls{0};
  std::atomic<LONG> handle{-2};
  std::atomic<DWORD> user{0};
  std::atomic<bool> stopReturned{false};
  std::atomic<int> late{0};
  std::atomic<bool> sawPicture{false};
};
// The draw callback receives just a DWORD of user data, so the log reaches it through this
// pointer. While it is null the callback does nothing.
DrawLog* gDraw = nullptr;

void drawRedBox(LONG handle, HDC dc, DWORD user) {
  DrawLog* log = gDraw;
  if (!log) return;
  if (log->stopReturned) ++log->late;
  log->handle = handle;
  log->user = user;
  // Holds what the latest call saw: the device context must be backed by an image as wide as the
  // picture.
  if (const QImage* image = gdi::imageOf(dc)) log->sawPicture = image->width() == 352;
  HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
  FillRect(dc, &kBox, red);
  // A brush is made on every call, so without this each drawn picture would leak one.
  DeleteObject(red);
  // Counted last, so a test that sees the count rise knows the box has been painted and the handle
  // and user value stored.
  ++log->calls;
}

// The box with a margin of two pixels on each side: x from 298 to 341 and y from 228 to 271.
// bestMatch() leaves these pixels out, because the scene has no box.
bool inBox(int x, int y) {
  return x >= kBox.left - 2 && x < kBox.right + 2 && y >= kBox.top - 2 && y < kBox.bottom + 2;
}

// A BMP file decoded by FFmpeg into luma; false when FFmpeg does not take it.
bool decodeBmp(const std::string& path, int* width, int* height, std::vector<uint8_t>* luma) {
  std::ifstream in(path, std::ios::binary);
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
  // A missing file reads as empty too, so a capture that wrote nothing ends here.
  if (bytes.empty()) return false;
  const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_BMP);
  if (!codec) return false;
  AVCodecContext* ctx = avcodec_alloc_context3(codec);
  AVPacket* pkt = av_packet_alloc();
  AVFrame* frame = av_frame_alloc();
  bool ok = avcodec_open2(ctx, codec, nullptr) == 0;
  // FFmpeg's readers may run past the end of the data, so the buffer needs zeroed padding. The
  // packet size below leaves the padding out.
  bytes.resize(bytes.size() + AV_INPUT_BUFFER_PADDING_SIZE, 0);
  pkt->data = bytes.data();
  pkt->size = static_cast<int>(bytes.size() - AV_INPUT_BUFFER_PADDING_SIZE);
  // Each step runs only if the one before succeeded. The format must be BGR24 because lumaOf() is
  // told to step 3 bytes per pixel.
  ok = ok && avcodec_send_packet(ctx, pkt) == 0 && avcodec_receive_frame(ctx, frame) == 0 &&
       frame->format == AV_PIX_FMT_BGR24;
  if (ok) {
    *width = frame->width;
    *height = frame->height;
    *luma = lumaOf(frame->data[0], frame->width, frame->height, 3, frame->linesize[0]);
  }
  // Reached on failure as well, so nothing leaks. The luma was copied out before, and the packet
  // merely points into bytes, which frees its own memory.
  av_frame_free(&frame);
  av_packet_free(&pkt);
  avcodec_free_context(&ctx);
  return ok;
}

class WindowTest : public DeviceTest {
 protected:
  void SetUp() override {
    DeviceTest::SetUp();
    // As large as the main stream's picture, so window pixels and picture pixels correspond one to
    // one.
    sink_ = std::make_shared<ddraw::MemoryWindowSink>(RECT{0, 0, 352, 288});
    ddraw::registerWindowSink(kWindow, sink_);
    // The process id and the test name keep test runs going on at the same time out of each
    // other's files.
    dir_ = std::filesystem::temp_directory_path() /
           ("mvnet_view_" + std::to_string(::getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override {
    // The library is shut down first, so nothing draws or displays any more when the log pointer,
    // the sink and the files go.
    DeviceTest::TearDown();
    gDraw = nullptr;
    ddraw::unregisterWindowSink(kWindow);
    std::filesystem::remove_all(dir_);
  }
  // A window and no data callback make the library decode and show the stream itself.
  LONG playInWindow(LONG channel) {
    MVNET_CLIENTINFO ci{channel, 0, kWindow, nullptr};
    return MVNET_RealPlay_V30(login_, &ci, nullptr, nullptr, TRUE);
  }
  // Empty when the last frame does not have the full size, so callers check for that before
  // comparing.
  std::vector<uint8_t> windowLuma() {
    auto f = sink_->lastFrame();
    if (f.width != 352 || f.height != 288) return {};
    return lumaOf(f.bgrx.data(), f.width, f.height, 4, f.width * 4);
  }

  std::shared_ptr<ddraw::MemoryWindowSink> sink_;
  std::filesystem::path dir_;
};

// The device drops the stream link: the library asks for the channel again, and the window shows
// the scene again from the new link's stream header on.
TEST_F(WindowTest, ShowsTheSceneAgainAfterTheDeviceDroppedItsStream) {
  const LONG h = playInWindow(2);
  ASSERT_GE(h, 0) << MVNET_GetLastError();
  ASSERT_TRUE(sink_->waitFrames(10, 20000));
  // Forgets the first request, so a RealPlay event found below can only come from the library
  // asking again.
  sim_.clearEvents(0);
  ASSERT_EQ(sim_.dropPreview(0, 2), 1);
  // The stream count alone could still be that of the old link, so the new request must be in the
  // log too.
  ASSERT_TRUE(waitUntil([&] {
    auto ev = sim_.events(0);
    return sim_.liveStreams(0) == 1 &&
           std::any_of(ev.begin(), ev.end(), [](auto& e) { return e.kind == mvdevsim::Event::RealPlay; });
  }, 10000));
  // Counts from the present number of frames, so the pictures shown before the drop do not satisfy
  // it.
  ASSERT_TRUE(sink_->waitFrames(sink_->frameCount() + 10, 20000));
  auto shown = windowLuma();
  ASSERT_FALSE(shown.empty());
  EXPECT_GT(bestMatch(shown, 2, 352, 288, framesSoFar()), 28.0);
  EXPECT_TRUE(MVNET_StopRealPlay(h));
}

// The window shows the device's scene, the draw callback's box lies on it, the capture is the
// picture itself, and after the stop no draw callback runs.
TEST_F(WindowTest, ShowsTheSceneWithTheCallersDrawingAndCaptures) {
  DrawLog log;
  gDraw = &log;
  const LONG h = playInWindow(2);
  ASSERT_GE(h, 0) << MVNET_GetLastError();
  const int port = MVNET_GetRealPlayerIndex(h);
  EXPECT_GE(port, 0);
  EXPECT_NE(port, kMovikFilePort);
  ASSERT_TRUE(MVNET_RigisterDrawFun(h, drawRedBox, 0x5150));
  ASSERT_TRUE(MVNET_SetPlayerBufNumber(h, 6));
  ASSERT_TRUE(sink_->waitFrames(20, 20000));
  // The fourth finished call means that the box has been painted several times before the window
  // is read.
  ASSERT_TRUE(waitUntil([&] { return log.calls > 3; }, 10000));

  auto shown = windowLuma();
  ASSERT_FALSE(shown.empty());
  EXPECT_GT(bestMatch(shown, 2, 352, 288, framesSoFar(), inBox), 28.0);
  auto f = sink_->lastFrame();
  // The middle of the box, row 250 and column 320: (250 * 352 + 320) * 4 = byte 353280. The bytes
  // are in the order B, G, R, X.
  const uint8_t* px = &f.bgrx[(static_cast<size_t>(250) * 352 + 320) * 4];
  EXPECT_EQ(px[2], 255);
  EXPECT_EQ(px[1], 0);
  EXPECT_EQ(px[0], 0);
  EXPECT_EQ(log.handle, h);
  EXPECT_EQ(log.user, 0x5150u);
  EXPECT_TRUE(log.sawPicture) << "the callback draws on the picture, not on the window";

  const std::string bmp = (dir_ / "shot.bmp").string();
  ASSERT_TRUE(MVNET_CapturePicture(h, const_cast<char*>(bmp.c_str()))) << MVNET_GetLastError();
  int w = 0, ht = 0;
  std::vector<uint8_t> captured;
  ASSERT_TRUE(decodeBmp(bmp, &w, &ht, &captured));
  EXPECT_EQ(w, 352);
  EXPECT_EQ(ht, 288);
  // Compared without inBox, so the area of the box counts here as well.
  EXPECT_GT(bestMatch(captured, 2, 352, 288, framesSoFar()), 28.0);

  ASSERT_TRUE(MVNET_StopRealPlay(h));
  log.stopReturned = true;
  // Read after the stop has returned, so a rise from here on is a callback that came too late.
  const int calls = log.calls;
  // More than a picture period for a late callback to show.
  EXPECT_FALSE(waitUntil([&] { return log.calls != calls; }, 150));
  EXPECT_EQ(log.late, 0);
  EXPECT_EQ(MVNET_GetRealPlayerIndex(h), -1);
  EXPECT_EQ(MVNET_GetLastError(), MVNET_INVALID_HANDLE);
  // The port went back to the pool.
  LONG again = -1;
  ASSERT_TRUE(Movik_GetPort(&again));
  // Getting the same number again shows that the stop released the port. It is freed at once so
  // that the test keeps none.
  EXPECT_EQ(again, port);
  Movik_FreePort(again);
}

// A paused stream still captures (its held picture is shown again for it); resumed, it shows
// new pictures. Stops racing the display never leave a callback behind.
TEST_F(WindowTest, PauseCaptureAndRepeatedStops) {
  const LONG h = playInWindow(1);
  ASSERT_GE(h, 0);
  ASSERT_TRUE(sink_->waitFrames(5, 20000));
  ASSERT_TRUE(MVNET_RealPlayPause(h));
  const std::string bmp = (dir_ / "paused.bmp").string();
  ASSERT_TRUE(MVNET_CapturePicture(h, const_cast<char*>(bmp.c_str()))) << MVNET_GetLastError();
  int w = 0, ht = 0;
  std::vector<uint8_t> captured;
  ASSERT_TRUE(decodeBmp(bmp, &w, &ht, &captured));
  EXPECT_GT(bestMatch(captured, 1, 352, 288, framesSoFar()), 28.0);
  ASSERT_TRUE(MVNET_RealPlayRestart(h, nullptr));
  // Taken after the restart, so the frames shown up to now, including during the pause, do not
  // count as new ones.
  const int before = sink_->frameCount();
  EXPECT_TRUE(sink_->waitFrames(before + 5, 20000));
  ASSERT_TRUE(MVNET_StopRealPlay(h));

  // Odd rounds stop after some drawing, more than 1 call in round 1 and more than 3 in round 3.
  // Even rounds stop right after the callback is registered.
  for (int round = 0; round < 4; ++round) {
    DrawLog log;
    gDraw = &log;
    const LONG r = playInWindow(1 + round % 4);
    ASSERT_GE(r, 0);
    ASSERT_TRUE(MVNET_RigisterDrawFun(r, drawRedBox, 0));
    if (round % 2) waitUntil([&] { return log.calls > round; }, 5000);
    ASSERT_TRUE(MVNET_StopRealPlay(r));
    log.stopReturned = true;
    EXPECT_FALSE(waitUntil([&] { return log.late > 0; }, 100)) << "round " << round;
    // The log ends with this round, so the pointer must be cleared before the next one.
    gDraw = nullptr;
  }
}

// Does nothing with the data. Passing it without a window makes a stream that the caller decodes,
// on which the window and sound calls are refused.
void onData(LONG, DWORD, BYTE*, DWORD, void*) {}

// The display and sound calls on a shown stream, and their refusals.
TEST_F(WindowTest, DisplayAndSoundCalls) {
  const LONG h = playInWindow(3);
  ASSERT_GE(h, 0);
  MVNET_CLIENTINFO ci{4, 0, nullptr, nullptr};
  const LONG client = MVNET_RealPlay_V30(login_, &ci, onData, nullptr, TRUE);
  ASSERT_GE(client, 0);
  ASSERT_TRUE(sink_->waitFrames(2, 20000));

  // The entries run in order and build on each other: the volume is set while the sound is open,
  // and the refused effect 11 follows the accepted effect.
  struct Case {
    const char* what;
    std::function<BOOL()> call;
    bool ok;
    DWORD error;
  } cases[] = {
      {"buffer 45", [&] { return MVNET_SetPlayerBufNumber(h, 45); }, true, 0},
      {"buffer 0", [&] { return MVNET_SetPlayerBufNumber(h, 0); }, false, MVNET_PARAMETER_ERROR},
      {"throw 2 B", [&] { return MVNET_ThrowBFrame(h, 2); }, true, 0},
      {"throw 3 B", [&] { return MVNET_ThrowBFrame(h, 3); }, false, MVNET_PARAMETER_ERROR},
      {"sound", [&] { return MVNET_OpenSound(h); }, true, 0},
      {"volume", [&] { return MVNET_Volume(h, 32750); }, true, 0},
      {"close sound", [] { return MVNET_CloseSound(); }, true, 0},
      {"close shared not open", [&] { return MVNET_CloseSoundShare(h); }, false, MVNET_PARAMETER_ERROR},
      {"effect", [&] { return MVNET_ClientSetVideoEffect(h, 7, 5, 6, 4); }, true, 0},
      {"effect 11", [&] { return MVNET_ClientSetVideoEffect(h, 11, 5, 6, 4); }, false, MVNET_PARAMETER_ERROR},
      {"audio mode 2", [] { return MVNET_SetAudioMode(2); }, true, 0},
      {"audio mode 3", [] { return MVNET_SetAudioMode(3); }, false, MVNET_PARAMETER_ERROR},
      {"draw on client decode", [&] { return MVNET_RigisterDrawFun(client, drawRedBox, 0); }, false, MVNET_UNSUPPORTED},
      {"sound on client decode", [&] { return MVNET_OpenSound(client); }, false, MVNET_UNSUPPORTED},
      {"pause client decode", [&] { return MVNET_RealPlayPause(client); }, false, MVNET_UNSUPPORTED},
      {"capture client decode", [&] { return MVNET_CapturePicture(client, const_cast<char*>("x.bmp")); }, false, MVNET_UNSUPPORTED},
      {"unknown handle", [] { return MVNET_Volume(77, 1); }, false, MVNET_INVALID_HANDLE},
      {"capture no name", [&] { return MVNET_CapturePicture(h, nullptr); }, false, MVNET_PARAMETER_ERROR},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.call() != 0, c.ok) << c.what;
    // The last error is looked at for refusals only, so the 0 in the accepted entries is never
    // compared.
    if (!c.ok) EXPECT_EQ(MVNET_GetLastError(), c.error) << c.what;
  }
  // Reads back the accepted values, which shows that the refused effect 11 changed none of them.
  DWORD b = 0, co = 0, s = 0, hue = 0;
  ASSERT_TRUE(MVNET_ClientGetVideoEffect(h, &b, &co, &s, &hue));
  EXPECT_EQ(b, 7u);
  EXPECT_EQ(co, 5u);
  EXPECT_EQ(s, 6u);
  EXPECT_EQ(hue, 4u);
  EXPECT_EQ(MVNET_GetRealPlayerIndex(client), -1);
  // A refused window stream gives its player port back.
  LONG next = -1;
  // Takes a port and returns it at once, just to learn which number comes next. If the refused
  // start below kept its port, the second probe would get another number.
  ASSERT_TRUE(Movik_GetPort(&next));
  Movik_FreePort(next);
  MVNET_CLIENTINFO bad{9, 0, kWindow, nullptr};
  EXPECT_EQ(MVNET_RealPlay_V30(login_, &bad, nullptr, nullptr, TRUE), -1);
  EXPECT_EQ(MVNET_GetLastError(), MVNET_CHANNEL_ERROR);
  LONG after = -1;
  ASSERT_TRUE(Movik_GetPort(&after));
  Movik_FreePort(after);
  EXPECT_EQ(after, next);
  // The stream is still shown after all of it.
  const int before = sink_->frameCount();
  EXPECT_TRUE(sink_->waitFrames(before + 3, 20000));
}

// Library decode onto the decoder card: the stream opens on the given decode channel with the
// window's place, decodes to the device's scene, follows a new place, and closes at the stop.
TEST_F(WindowTest, CardStreamShowsTheSceneAndFollowsItsPlace) {
  tamcard::resetCard(2, 4);
  LONG channels = 0;
  MVNET_CARDINFO info{2, 0, nullptr, 1, 1, 10, 20, 352, 288};
  EXPECT_EQ(MVNET_RealPlay_Card(login_, &info, 1), -1) << "card not initialised";
  ASSERT_TRUE(MVNET_InitDDraw_Card(kWindow, 0xFFFFFF));
  ASSERT_TRUE(MVNET_InitDevice_Card(&channels));
  EXPECT_EQ(channels, 4);
  // Decode channels count from 0, so with four of them 3 is the last and 4 is refused.
  EXPECT_EQ(MVNET_RealPlay_Card(login_, &info, 4), -1);
  EXPECT_EQ(MVNET_GetLastError(), MVNET_CHANNEL_ERROR);

  const LONG h = MVNET_RealPlay_Card(login_, &info, 1);
  ASSERT_GE(h, 0) << MVNET_GetLastError();
  LONG stream = -1;
  // The card's stream number is known only from its call log. The 1 in the pattern is the decode
  // channel asked for above, and the number after the arrow is the stream.
  ASSERT_TRUE(waitUntil([&] {
    for (const auto& c : tamcard::calls())
      if (std::sscanf(c.c_str(), "HW_ChannelOpen(1) -> %d", &stream) == 1) return true;
    return false;
  }, 20000));
  tamcard::StreamState st;
  // Each poll fills st again, so the checks below see the state of the poll that succeeded.
  ASSERT_TRUE(waitUntil([&] { return tamcard::stream(stream, &st) && st.framesDecoded >= 10; }, 20000));
  EXPECT_TRUE(st.playing);
  EXPECT_EQ(st.bufferSeconds, 2u);  // 15 pictures
  EXPECT_EQ(st.display.left, 10);
  EXPECT_EQ(st.display.top, 20);
  ASSERT_EQ(st.width, 352);
  // The card's luma is compared directly, without the colour conversion that the window pictures
  // go through, and the limit is 30 instead of 28.
  EXPECT_GT(bestMatch(st.luma, 2, 352, 288, framesSoFar()), 30.0);

  MVNET_DISPLAY_PARA place{1, 1, 176, 144, 176, 144};
  ASSERT_TRUE(MVNET_ResetPara_Card(h, &place));
  // Read without waiting, so the new place must be in force when the reset call returns.
  ASSERT_TRUE(tamcard::stream(stream, &st));
  EXPECT_EQ(st.display.left, 176);
  EXPECT_EQ(st.display.width, 176);
  EXPECT_TRUE(MVNET_OpenSound_Card(h));
  EXPECT_TRUE(MVNET_AudioPreview_Card(h, 1));
  EXPECT_TRUE(MVNET_SetVolume_Card(h, 1000));
  EXPECT_TRUE(MVNET_CloseSound_Card(h));
  EXPECT_TRUE(MVNET_ClearSurface_Card());
  EXPECT_FALSE(MVNET_RigisterDrawFun(h, drawRedBox, 0)) << "a card stream has no window";
  EXPECT_FALSE(MVNET_CapturePicture_Card(h, const_cast<char*>("card.bmp")));

  ASSERT_TRUE(MVNET_StopRealPlay(h));
  EXPECT_FALSE(tamcard::stream(stream, &st)) << "closed at the stop";
  auto calls = tamcard::calls();
  const std::string closeCall = "HW_CloseStream(" + std::to_string(stream) + ")";
  // Matches the beginning of the log line, so whatever follows the closing bracket does not
  // matter.
  EXPECT_TRUE(std::any_of(calls.begin(), calls.end(), [&](const std::string& c) { return c.rfind(closeCall, 0) == 0; }));
  EXPECT_TRUE(MVNET_ReleaseDevice_Card());
  EXPECT_TRUE(MVNET_ReleaseDDraw_Card());
  // Once the display has been released the call that worked above must fail.
  EXPECT_FALSE(MVNET_ClearSurface_Card());
}

}  // namespace
