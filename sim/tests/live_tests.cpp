// Live streams from the simulator through the network library on loopback, decoded by the
// card video decoder and compared with the scene the device encoded.
#include <MVNetSDK.h>
#include <mvdevsim/sim.h>
#include <mvnet/stream_header.h>
#include <mvnet/watermark.h>

#include <streamfmt/frame_parser.h>
#include <streamfmt/stream_frame.h>
#include <videodec/video_decoder.h>

#include <gtest/gtest.h>
#include <testsupport/sim_device.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "live_view_support.h"

namespace {

using mvdevsim::Event;
// That is 37230 seconds after midnight. The tests derive every expected clock time from it, except
// that WatermarkTest compares with the literal fields 10, 20 and 30, so a change here must be made
// there too.
constexpr uint32_t kSceneStart = 10 * 3600 + 20 * 60 + 30;  // 10:20:30

// IP channel n is asked for as 32 + n, so with this setup 33 plays and 34 is refused as offline.
mvdevsim::SimConfig oneDevice() {
  mvdevsim::DeviceConfig d = testsupport::simDevice("live", 4, 0);
  d.ipChannels = 2;
  d.offlineIpChannels = {2};
  d.sceneStartSeconds = kSceneStart;
  return {{d}};
}

// What one handle's callback received.
struct Received {
  // Guards the headers, the frames and the handle bookkeeping. The two atomics below are touched
  // outside it.
  std::mutex m;
  std::condition_variable cv;
  std::vector<std::vector<uint8_t>> headers;
  std::vector<streamfmt::StreamFrame> frames;
  std::atomic<bool> stopReturned{false};
  std::atomic<int> lateCalls{0};
  LONG handle = -1;
  LONG wrongHandle = 0;

  // Runs on the library's side while the test waits in waitFrames(). The late count comes before
  // the lock, so a late call is recorded even while the test holds m to examine the frames.
  void take(LONG h, DWORD type, const BYTE* data, DWORD size) {
    if (stopReturned) ++lateCalls;
    std::lock_guard lk(m);
    // Until the test has stored a handle there is nothing to compare with, so a negative one skips
    // the check.
    if (h != handle && handle >= 0) ++wrongHandle;
    if (type == MVNET_SYSHEAD) {
      headers.emplace_back(data, data + size);
    } else if (type == MVNET_STREAMDATA) {
      // A frame is kept only if it parses and fills the whole delivery. A partial or joined one is
      // left out, and the gap then shows when a test compares frame numbers with i + 1.
      streamfmt::FrameView v;
      if (streamfmt::parseFrame({data, size}, v) == streamfmt::ParseResult::Frame &&
          v.frame.size() == size)
        frames.push_back(v.toFrame());
    }
    cv.notify_all();
  }
  // n counts from the start of the stream, not from this call, so a caller that wants new frames
  // adds the present count. Returns false when the time runs out.
  bool waitFrames(size_t n, int ms = 20000) {
    std::unique_lock lk(m);
    return cv.wait_for(lk, std::chrono::milliseconds(ms), [&] { return frames.size() >= n; });
  }
};

void onData(LONG h, DWORD type, BYTE* data, DWORD size, void* user) {
  static_cast<Received*>(user)->take(h, type, data, size);
}

// The standard callback's user value is a 32-bit DWORD, which cannot hold a 64-bit pointer, so the
// sink is passed through this global. It has to be set before the callback is registered.
Received* gStdSink = nullptr;
DWORD gStdUser = 0;
void onStdData(LONG h, DWORD type, BYTE* data, DWORD size, DWORD user) {
  gStdUser = user;
  if (gStdSink) gStdSink->take(h, type, data, size);
}

class LiveTest : public livetest::DeviceTest {
 protected:
  LiveTest() : DeviceTest(oneDevice()) {}
  // Holds the sink's mutex across the start, so a callback that comes before the handle is known
  // waits in take() until it is stored. The mutex is not recursive: a callback run on this same
  // thread inside the call would deadlock.
  LONG play(LONG channel, LONG linkMode, Received* sink, BOOL blocked = TRUE) {
    MVNET_CLIENTINFO ci{channel, linkMode, nullptr, nullptr};
    std::lock_guard lk(sink->m);
    sink->handle = MVNET_RealPlay_V30(login_, &ci, onData, sink, blocked);
    return sink->handle;
  }
  // Searches the device's whole event log, so an event from before the call counts as well.
  bool waitEvent(Event::Kind kind, int ms = 10000) {
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    for (size_t n = 1;; ++n) {
      // The search comes before the deadline check, so an event that arrived during the last wait
      // is still found.
      for (const auto& e : sim_.events(0))
        if (e.kind == kind) return true;
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
      if (left.count() <= 0) return false;
      sim_.waitForEvents(0, sim_.events(0).size() + 1, static_cast<int>(left.count()));
    }
  }
};

struct StreamCase {
  const char* name;
  LONG channel;
  LONG linkMode;
  BOOL blocked;
  int width, height;
  uint8_t format;
};

class LiveStreamDecodes : public LiveTest, public ::testing::WithParamInterface<StreamCase> {};

// The header describes the stream, every frame carries the scene's clock time, and the decoded
// pictures are the device's source pictures within the coding loss.
TEST_P(LiveStreamDecodes, ToTheSourceScene) {
  const StreamCase c = GetParam();
  Received r;
  ASSERT_GE(play(c.channel, c.linkMode, &r, c.blocked), 0) << MVNET_GetLastError();
  ASSERT_TRUE(r.waitFrames(30));
  ASSERT_TRUE(MVNET_StopRealPlay(r.handle));
  // Set before taking the lock, so a callback that starts during the long decoding below counts as
  // late.
  r.stopReturned = true;

  std::lock_guard lk(r.m);
  EXPECT_EQ(r.wrongHandle, 0);
  ASSERT_EQ(r.headers.size(), 1u);
  mvnet::StreamHeader h;
  ASSERT_TRUE(mvnet::readStreamHeader(r.headers[0], &h));
  EXPECT_EQ(h.channel, c.channel);
  EXPECT_EQ(h.width, c.width);
  EXPECT_EQ(h.height, c.height);
  EXPECT_EQ(h.pictureFormat, c.format);
  EXPECT_EQ(h.framesPerSecond, mvdevsim::kLiveFramesPerSecond);

  VideoDecoder* dec = VideoDecoderCreate(c.width, c.height, nullptr);
  ASSERT_NE(dec, nullptr);
  std::vector<uint8_t> raw(VideoDecoderRawPlanesSize(dec));
  const int stride = VideoDecoderRawStride(dec);
  ASSERT_EQ(r.frames.front().header.frameType, 1) << "the stream opens with a key picture";
  double worst = 99;
  for (size_t i = 0; i < r.frames.size(); ++i) {
    const auto& f = r.frames[i];
    // Numbers start at 1 and have no gaps, which also proves that take() left no frame out.
    ASSERT_EQ(f.header.frameNumber, i + 1);
    ASSERT_EQ(f.header.pictureFormat(), c.format);
    ASSERT_GE(f.payload.size(), 8u);
    // Scene pictures count from 0, so frame number 1 is compared with scene picture 0.
    const int frame = static_cast<int>(f.header.frameNumber - 1);
    streamfmt::PackedDateTime when;
    std::memcpy(&when.value, f.payload.data(), 4);
    const auto t = when.unpack();
    // Integer division gives whole seconds: pictures 0 to 24 carry 10:20:30 and picture 25 carries
    // 10:20:31.
    const uint32_t want = kSceneStart + static_cast<uint32_t>(frame / mvdevsim::kLiveFramesPerSecond);
    EXPECT_EQ(t.hour * 3600 + t.minute * 60 + t.second, static_cast<int>(want)) << "frame " << frame;
    // The date word stands in for the decoder's header word: length plus frame type.
    std::vector<uint8_t> coded(f.payload.begin(), f.payload.end());
    // For example, a payload length of 1000 with frame type 1 gives 1001. The word is written into
    // a copy, so the received frame keeps its date.
    const uint32_t word = static_cast<uint32_t>(f.header.payloadLength) + f.header.frameType;
    std::memcpy(coded.data(), &word, 4);
    // One decoder takes the frames in stream order, because the pictures between key pictures are
    // predicted from earlier ones.
    ASSERT_GT(VideoDecoderDecode(dec, coded.data(), coded.size(), raw.data(),
                                 kVideoDecodeRawPlanes | kVideoDecodeNoPostFilter),
              0);
    auto src = mvdevsim::livePicture(c.channel, c.width, c.height, frame, kSceneStart);
    std::vector<uint8_t> y(src.y.size());
    // Decoded rows lie stride bytes apart while the source rows are packed, so they are copied row
    // by row to line up for the comparison.
    for (int row = 0; row < c.height; ++row)
      std::memcpy(&y[static_cast<size_t>(row) * c.width], &raw[static_cast<size_t>(row) * stride], c.width);
    // Keeps the lowest value, so one badly decoded picture fails the test and an average cannot
    // hide it.
    worst = std::min(worst, livetest::psnr(y, src.y));
  }
  VideoDecoderDestroy(dec);
  EXPECT_GT(worst, 30.0);
  EXPECT_EQ(r.lateCalls, 0);
}

// The top bit of linkMode asks for the sub stream, which arrives as 176 x 144 with format 1.
// Channel 1 + 32 is the first IP channel.
INSTANTIATE_TEST_SUITE_P(
    Streams, LiveStreamDecodes,
    ::testing::Values(StreamCase{"MainCif", 2, 0, TRUE, 352, 288, 0},
                      StreamCase{"SubQcif", 3, LONG(0x80000000u), TRUE, 176, 144, 1},
                      StreamCase{"IpChannelNonBlocking", 1 + 32, 0, FALSE, 352, 288, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(LiveTest, RefusedRequests) {
  struct Case {
    const char* what;
    // 0 stands for the fixture's own login; another value is passed on as it is.
    LONG login;
    LONG channel;
    DWORD error;
  } cases[] = {
      {"channel the device lacks", 0, 9, MVNET_CHANNEL_ERROR},
      {"offline IP channel", 0, 2 + 32, MVNET_CHANNEL_ERROR},
      {"unknown login", 77, 1, MVNET_INVALID_HANDLE},
  };
  Received r;
  for (const auto& c : cases) {
    MVNET_CLIENTINFO ci{c.channel, 0, nullptr, nullptr};
    EXPECT_EQ(MVNET_RealPlay_V30(c.login == 0 ? login_ : c.login, &ci, onData, &r, TRUE), -1) << c.what;
    EXPECT_EQ(MVNET_GetLastError(), c.error) << c.what;
  }
  EXPECT_EQ(MVNET_RealPlay_V30(login_, nullptr, onData, &r, TRUE), -1);
  EXPECT_FALSE(MVNET_StopRealPlay(5));
  EXPECT_EQ(MVNET_GetLastError(), MVNET_INVALID_HANDLE);
  EXPECT_FALSE(MVNET_SetStandardDataCallBack(5, onStdData, 1));
  EXPECT_FALSE(MVNET_MakeKeyFrame(login_, 9));
  EXPECT_EQ(MVNET_GetLastError(), MVNET_CHANNEL_ERROR);
  // None of the refused requests may leave a stream running on the device.
  EXPECT_EQ(sim_.liveStreams(0), 0);
}

// A key-frame request makes the next picture of the running main stream a key picture.
TEST_F(LiveTest, MakeKeyFrameGivesAKeyPictureSoon) {
  Received r;
  ASSERT_GE(play(1, 0, &r), 0);
  ASSERT_TRUE(r.waitFrames(3));
  size_t asked;
  {
    std::lock_guard lk(r.m);
    // Counted before the request, so the frames looked at below start here. With 3 frames received
    // they are numbers 4 to 6, far from the next regular key picture, number 26.
    asked = r.frames.size();
  }
  ASSERT_TRUE(MVNET_MakeKeyFrame(login_, 1));
  ASSERT_TRUE(r.waitFrames(asked + 3));
  MVNET_StopRealPlay(r.handle);
  std::lock_guard lk(r.m);
  bool key = false;
  // Key pictures come every 25 by default; the request must show before the next regular one.
  for (size_t i = asked; i < r.frames.size() && i < asked + 3; ++i)
    key = key || (r.frames[i].header.frameType == 1 && r.frames[i].header.keyFlag());
  EXPECT_TRUE(key);
}

// Stops race the stream: after each stop returns the handle's callback never runs again, and
// the device sees each stream end.
TEST_F(LiveTest, NoCallbackAfterStopReturns) {
  // The rounds vary the moment of the stop: rounds 0 and 3 wait for 1 and 4 frames first, while
  // the others stop straight after the start. Blocking and non-blocking starts alternate.
  for (int round = 0; round < 6; ++round) {
    Received r;
    ASSERT_GE(play(1 + round % 4, 0, &r, round % 2), 0);
    if (round % 3 == 0) r.waitFrames(1 + round);
    ASSERT_TRUE(MVNET_StopRealPlay(r.handle));
    r.stopReturned = true;
    // Give a late callback every chance to show: more than a picture period of the stream.
    std::unique_lock lk(r.m);
    // The predicate is never true, so this waits the full 120 ms, three picture periods of 40 ms.
    // Waiting releases m, which lets a late callback run through take().
    r.cv.wait_for(lk, std::chrono::milliseconds(120), [] { return false; });
    EXPECT_EQ(r.lateCalls, 0) << "round " << round;
  }
  // Each wait is cut to 200 ms, so the stream count is read again even when no further event
  // comes.
  for (auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
       sim_.liveStreams(0) > 0 && std::chrono::steady_clock::now() < deadline;)
    sim_.waitForEvents(0, sim_.events(0).size() + 1, 200);
  EXPECT_EQ(sim_.liveStreams(0), 0);
}

struct SelfStop {
  std::atomic<LONG> handle{-1};
  std::atomic<int> calls{0};
  std::atomic<bool> stopped{false};
  std::atomic<int> afterStop{0};
};
void stopInside(LONG h, DWORD type, BYTE*, DWORD, void* user) {
  auto* s = static_cast<SelfStop*>(user);
  // Checked first, so a call that begins after the stop has returned is counted whatever its type.
  if (s->stopped) ++s->afterStop;
  // The type test comes first, so the header delivery does not raise the count and the stop falls
  // on the second frame.
  if (type == MVNET_STREAMDATA && ++s->calls == 2) {
    s->stopped = MVNET_StopRealPlay(h) != 0;
  }
}

// A callback may stop its own stream; nothing is delivered after that, and the stream ends.
TEST_F(LiveTest, StopFromInsideTheCallback) {
  SelfStop s;
  MVNET_CLIENTINFO ci{1, 0, nullptr, nullptr};
  ASSERT_GE(MVNET_RealPlay_V30(login_, &ci, stopInside, &s, TRUE), 0);
  // Waits for the device to see the end before the counters are read; s lives on this stack and
  // must outlast the callbacks.
  ASSERT_TRUE(waitEvent(Event::StreamEnded));
  EXPECT_TRUE(s.stopped);
  EXPECT_EQ(s.afterStop, 0);
  EXPECT_EQ(s.calls, 2);
}

// The standard callback gets the same header and frames with its own user value; logout ends
// every stream of the login.
TEST_F(LiveTest, StandardCallbackAndLogout) {
  Received direct, std;
  gStdSink = &std;
  ASSERT_GE(play(2, 0, &direct), 0);
  std.handle = direct.handle;
  ASSERT_TRUE(MVNET_SetStandardDataCallBack(direct.handle, onStdData, 7));
  ASSERT_TRUE(std.waitFrames(3));
  EXPECT_EQ(gStdUser, 7u);
  ASSERT_TRUE(MVNET_Logout_V30(login_));
  // The logout takes the place of the stop for both sinks: from here a call to either callback is
  // late.
  direct.stopReturned = true;
  std.stopReturned = true;
  ASSERT_TRUE(waitEvent(Event::StreamEnded));
  // The logout has already ended the stream, so its handle is no longer known.
  EXPECT_FALSE(MVNET_StopRealPlay(direct.handle));
  gStdSink = nullptr;
  std::lock_guard lk(std.m);
  EXPECT_EQ(std.lateCalls, 0);
  EXPECT_EQ(direct.lateCalls, 0);
  // Every frame the standard callback saw is a whole frame of the same stream, in order.
  for (size_t i = 0; i < std.frames.size(); ++i) EXPECT_EQ(std.frames[i].header.frameNumber, i + 1);
}

// Watermarks only on the channels the device's settings name: once a second, ahead of the
// picture they mark, with the scene's clock and the channel; the other channels' streams carry
// pictures only.
struct RawFrames {
  std::mutex m;
  std::vector<std::vector<uint8_t>> frames;
  // The low three bits of byte 6 are 1 for a picture, which tells it from a watermark. Reading
  // byte 6 is in range because onRaw() drops anything shorter than 16 bytes.
  size_t pictures() {
    std::lock_guard lk(m);
    return static_cast<size_t>(std::count_if(frames.begin(), frames.end(), [](const auto& f) { return (f[6] & 7) == 1; }));
  }
};
void onRaw(LONG, DWORD type, BYTE* data, DWORD size, void* user) {
  if (type != MVNET_STREAMDATA || size < 16) return;
  auto* r = static_cast<RawFrames*>(user);
  std::lock_guard lk(r->m);
  r->frames.emplace_back(data, data + size);
}

class WatermarkTest : public livetest::DeviceTest {
 protected:
  // Static because it is called for the base constructor's argument, before the fixture object
  // exists.
  static mvdevsim::SimConfig config() {
    auto c = oneDevice();
    c.devices[0].watermarkChannels = {2};
    // The watermark carries the serial as a number, so this text is expected back as 815, without
    // its leading zero.
    c.devices[0].serial = "DS-0815";
    return c;
  }
  WatermarkTest() : DeviceTest(config()) {}
};

TEST_F(WatermarkTest, OnlyOnTheChannelsThatTurnThemOn) {
  RawFrames marked, plain;
  MVNET_CLIENTINFO ci{};
  ci.channel = 2;
  const LONG a = MVNET_RealPlay_V30(login_, &ci, onRaw, &marked, TRUE);
  ci.channel = 1;
  const LONG b = MVNET_RealPlay_V30(login_, &ci, onRaw, &plain, TRUE);
  ASSERT_GE(a, 0);
  ASSERT_GE(b, 0);
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  // 30 pictures are enough for two watermarks, one ahead of picture 1 and one ahead of picture 26.
  // If the time runs out, the loop just ends and the checks below decide.
  while ((marked.pictures() < 30 || plain.pictures() < 30) && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  // Both streams are stopped before the locks are taken. A stop that waits for a running callback
  // could otherwise hang, as that callback would be waiting for the mutex held here.
  MVNET_StopRealPlay(a);
  MVNET_StopRealPlay(b);
  std::lock_guard l1(marked.m), l2(plain.m);
  for (const auto& f : plain.frames) EXPECT_EQ(f[6] & 7, 1) << "pictures only";
  ASSERT_FALSE(marked.frames.empty());
  auto first = mvnet::readWatermarkFrame(marked.frames[0]);
  ASSERT_TRUE(first) << "the first frame is the watermark of the first picture";
  // Seconds take bits 0 to 5, minutes bits 6 to 11 and the hour bits 12 to 16. For 10:20:30 these
  // bits hold 40960 + 1280 + 30 = 42270.
  const uint32_t t = first->packedTime;
  EXPECT_EQ((t >> 12) & 31, 10u);
  EXPECT_EQ((t >> 6) & 63, 20u);
  EXPECT_EQ(t & 63, 30u);
  const int32_t serial = first->deviceSerial;
  EXPECT_EQ(serial, 815);
  EXPECT_EQ(int{first->channel}, 2);
  EXPECT_EQ(int{first->mac[1]}, 0x4D);
  // One a second: a watermark, then 25 pictures.
  size_t marks = 0, sinceMark = 0;
  for (const auto& f : marked.frames) {
    if (mvnet::readWatermarkFrame(f)) {
      // Nothing precedes the first watermark, so the count is compared from the second on. The
      // pictures after the last one are an unfinished second and are not checked.
      if (marks > 0) EXPECT_EQ(sinceMark, static_cast<size_t>(mvdevsim::kLiveFramesPerSecond));
      ++marks;
      sinceMark = 0;
    } else {
      ++sinceMark;
    }
  }
  EXPECT_GE(marks, 2u);
}

}  // namespace
