// Movira playing real encoded pictures: every window of the largest grid at once, live pictures
// to the display callback and the window with the draw callback's painting, a recorded file to
// its end, the sound calls, and Movira beside the player library in one process.
#include <Movira.h>
#include <MoviraCalls.h>

#include <QXPlaySDK.h>
#include <ddraw/ddraw.h>
#include <gdi/gdi.h>
#include <mvnet/stream_header.h>
#include <mvnet/watermark.h>
#include <streamfmt/frame_writer.h>
#include <videoenc/test_picture.h>
#include <videoenc/video_encoder.h>
#include <videodec/video_decoder.h>
#include <win/clock.h>
#include <win/files.h>
#include <win/messages.h>

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <testsupport/psnr.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace {

constexpr int kW = 352, kH = 288;
constexpr double kPsnrFloor = 28.0;

struct Source {
  std::vector<std::vector<uint8_t>> frames;
  std::vector<std::vector<uint8_t>> payloads;  // as the encoder coded them
  std::vector<bool> keys;
  std::vector<std::vector<uint8_t>> luma;
  std::vector<LONG> stamps;
  // The index of the picture with this stamp, or -1.
  int indexOf(LONG stamp) const {
    auto it = std::find(stamps.begin(), stamps.end(), stamp);
    return it == stamps.end() ? -1 : static_cast<int>(it - stamps.begin());
  }
};

// Test pictures coded as the card codes them: a key frame every `keyEvery`, stamps 40 ms apart.
Source encodeSource(int pictures, int firstPicture = 0, int keyEvery = 25) {
  Source s;
  streamfmt::FrameWriter writer;
  mv::videoenc::VideoEncoder encoder(kW, kH);
  for (int i = 0; i < pictures; ++i) {
    auto pic = mv::videoenc::makeTestPicture(kW, kH, firstPicture + i);
    auto coded = encoder.encode(pic, i % keyEvery == 0);
    streamfmt::DspVideoFrame in;
    in.keyByte = coded.key ? 1 : 0;
    in.typeByte = coded.key ? 1 : 3;
    in.timeStamp = static_cast<uint32_t>(1000 + 40 * i);
    in.payload = coded.payload;
    in.payloadLength = static_cast<uint32_t>(coded.payload.size());
    auto f = writer.video(in);
    if (!f) {
      ADD_FAILURE() << "picture " << i;
      return s;
    }
    s.frames.push_back(f->bytes());
    s.payloads.push_back(coded.payload);
    s.keys.push_back(coded.key);
    s.luma.push_back(pic.y);
    s.stamps.push_back(static_cast<LONG>(in.timeStamp));
  }
  return s;
}

std::vector<uint8_t> streamHeader() {
  mvnet::StreamHeader h{};
  std::memcpy(h.magic, mvnet::kStreamMagic, 4);
  h.version = mvnet::kStreamHeaderVersion;
  h.size = mvnet::kStreamHeaderSize;
  h.channel = 1;
  h.width = kW;
  h.height = kH;
  h.framesPerSecond = 25;
  std::vector<uint8_t> b(sizeof h);
  std::memcpy(b.data(), &h, sizeof h);
  return b;
}

double lumaPsnr(const uint8_t* got, const std::vector<uint8_t>& source) {
  return testsupport::psnr(got, source.data(), source.size());
}

bool waitUntil(const std::function<bool()>& done, int seconds = 90, const std::function<void()>& step = {}) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    if (step) step();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

// What the display callbacks saw, per port: the pictures' stamps in order, and each picture's
// PSNR against its own source and against the source before it.
struct Seen {
  std::vector<LONG> stamps;
  std::vector<double> own, previous;
};
std::mutex gSeenLock;
std::array<Seen, kMovikPortCount> gSeen;
const Source* gSource = nullptr;

void CALLBACK onPicture(LONG port, char* picture, LONG size, LONG width, LONG height, LONG stamp,
                        LONG type, LONG) {
  if (port < 0 || port >= kMovikPortCount || type != QXPLAY_T_YV12 || width != kW || height != kH ||
      size < kW * kH * 3 / 2 || !gSource)
    return;
  const int i = gSource->indexOf(stamp);
  const auto* y = reinterpret_cast<const uint8_t*>(picture);
  std::lock_guard g(gSeenLock);
  Seen& s = gSeen[port];
  s.stamps.push_back(stamp);
  s.own.push_back(i < 0 ? 0.0 : lumaPsnr(y, gSource->luma[i]));
  s.previous.push_back(i <= 0 ? 0.0 : lumaPsnr(y, gSource->luma[i - 1]));
}

bool seenStamp(LONG port, LONG stamp) {
  std::lock_guard g(gSeenLock);
  const auto& s = gSeen[port].stamps;
  return std::find(s.begin(), s.end(), stamp) != s.end();
}

// A clock step for waits on a playing file port: one frame time on, but only once the port has
// shown a picture since the last step. The clock then never runs more than a picture or two ahead
// of what was shown, so a slow play thread cannot be carried on to the file's end unseen.
std::function<void()> clockFollows(LONG port) {
  auto shown = std::make_shared<size_t>(0);
  return [port, shown] {
    size_t n;
    {
      std::lock_guard g(gSeenLock);
      n = gSeen[port].stamps.size();
    }
    if (n > *shown) {
      *shown = n;
      win::clock::advance(40);
    }
  };
}

// The port showed the source's pictures from the first, in order, each its own.
void expectSourceOrder(LONG port, const Source& src, size_t count) {
  std::lock_guard g(gSeenLock);
  const Seen& s = gSeen[port];
  ASSERT_EQ(s.stamps.size(), count) << "port " << port;
  for (size_t j = 0; j < count; ++j) {
    EXPECT_EQ(s.stamps[j], src.stamps[j]) << "port " << port << " picture " << j;
    EXPECT_GT(s.own[j], kPsnrFloor) << "port " << port << " picture " << j;
    if (j > 0) EXPECT_GT(s.own[j], s.previous[j]) << "port " << port << " picture " << j;
  }
}

class MoviraPlay : public ::testing::Test {
 protected:
  void SetUp() override {
    std::lock_guard g(gSeenLock);
    for (auto& s : gSeen) s = Seen{};
  }
  void TearDown() override {
    for (LONG p : taken_) Movik_FreePort(p);
    Movik_Stop(kMovikFilePort);
    Movik_CloseFile(kMovikFilePort);
    Movik_SetDisplayCallBack(kMovikFilePort, nullptr);
    Movik_StopSound();
    gSource = nullptr;
    win::clock::useReal();
  }
  LONG take() {
    LONG p = -1;
    EXPECT_TRUE(Movik_GetPort(&p));
    if (p >= 0) taken_.push_back(p);
    return p;
  }
  // A live stream as the client opens one, showing in `window` (null: decode only).
  void openLive(LONG port, HWND window) {
    auto head = streamHeader();
    ASSERT_TRUE(Movik_SetStreamOpenMode(port, 0)) << port;
    ASSERT_TRUE(Movik_OpenStream(port, head.data(), static_cast<DWORD>(head.size()), 1048576)) << port;
    ASSERT_TRUE(Movik_SetDisplayCallBack(port, onPicture)) << port;
    ASSERT_TRUE(Movik_Play(port, window)) << port << " error " << Movik_GetLastError(port);
    ASSERT_TRUE(Movik_SetDisplayBuf(port, 15)) << port;
    ASSERT_TRUE(Movik_SetOverlayMode(port, 0, 0)) << port;
  }
  std::string writeFile(const char* name, const std::vector<uint8_t>& bytes) {
    auto path = std::filesystem::temp_directory_path() /
                (std::string("movira_") + std::to_string(::getpid()) + "_" + name);
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                static_cast<std::streamsize>(bytes.size()));
    files_.push_back(path);
    return path.string();
  }
  // A recording of the source's frames behind the stream header.
  std::string recordingOf(const Source& src, const char* name) {
    std::vector<uint8_t> bytes = streamHeader();
    for (auto& f : src.frames) bytes.insert(bytes.end(), f.begin(), f.end());
    return writeFile(name, bytes);
  }
  // The stand-alone player's main picture window and region window (at 400, 0), drawn into memory.
  struct ProgramWindows {
    HWND main, region;
    std::shared_ptr<ddraw::MemoryWindowSink> mainSink, regionSink;
  };
  static ProgramWindows programWindows(uintptr_t id) {
    ProgramWindows w{reinterpret_cast<HWND>(id), reinterpret_cast<HWND>(id + 1),
                     std::make_shared<ddraw::MemoryWindowSink>(RECT{0, 0, kW, kH}),
                     std::make_shared<ddraw::MemoryWindowSink>(RECT{400, 0, 400 + 176, 144})};
    ddraw::registerWindowSink(w.main, w.mainSink);
    ddraw::registerWindowSink(w.region, w.regionSink);
    return w;
  }
  ~MoviraPlay() override {
    for (auto& f : files_) std::filesystem::remove_all(f);
  }
  std::vector<LONG> taken_;
  std::vector<std::filesystem::path> files_;
};

// The 361 windows of the largest grid play live at once, and the file port beside them.
TEST_F(MoviraPlay, EveryGridWindowAndTheFilePortPlayAtOnce) {
  const Source src = encodeSource(2);
  gSource = &src;
  std::vector<LONG> ports;
  for (int i = 0; i < 361; ++i) ports.push_back(take());
  for (LONG p : ports) openLive(p, nullptr);
  if (HasFatalFailure()) return;
  const Source file = encodeSource(50);
  std::string path = recordingOf(file, "grid.mp4");
  ASSERT_TRUE(Movik_OpenFile(kMovikFilePort, path.data())) << Movik_GetLastError(kMovikFilePort);
  EXPECT_GT(Movik_GetFileTime(kMovikFilePort), 0u);

  for (LONG p : ports)
    for (auto& f : src.frames)
      ASSERT_TRUE(Movik_InputData(p, const_cast<BYTE*>(f.data()), static_cast<DWORD>(f.size())))
          << p << " error " << Movik_GetLastError(p);
  for (LONG p : ports) ASSERT_TRUE(waitUntil([&] { return seenStamp(p, src.stamps.back()); })) << "port " << p;
  for (LONG p : ports) expectSourceOrder(p, src, src.frames.size());
}

// A live picture reaches the display callback and the window, with the draw callback's painting
// on it; the draw callback gets its port and user value.
std::atomic<int> gDraws{0};
std::atomic<LONG> gDrawPort{-1}, gDrawUser{0};
void CALLBACK paintBox(LONG port, HDC dc, LONG user) {
  gDrawPort = port;
  gDrawUser = user;
  ++gDraws;
  RECT box{10, 10, 60, 40};
  HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
  FillRect(dc, &box, red);
  DeleteObject(red);
}

std::mutex gMarkLock;
std::vector<mvnet::WatermarkRecord> gMarks;
void CALLBACK noteMark(LONG, void* info, LONG_PTR) {
  const auto* r = *static_cast<mvnet::WatermarkRecord* const*>(info);
  std::lock_guard g(gMarkLock);
  gMarks.push_back(*r);
}

// A live stream with watermark frames between its pictures: every picture still plays, and each
// watermark reaches the callback (fed alone or in one buffer with the pictures around it).
TEST_F(MoviraPlay, WatermarksAreTakenOutOfALiveStreamAndHandedOver) {
  const Source src = encodeSource(8);
  gSource = &src;
  const LONG port = take();
  {
    std::lock_guard g(gMarkLock);
    gMarks.clear();
  }
  ASSERT_TRUE(Movik_SetCheckWatermarkCallBack(port, noteMark, 5));
  openLive(port, nullptr);
  mvnet::WatermarkRecord r{};
  r.packedTime = mvnet::packWatermarkTime(2009, 3, 5, 14, 25, 1);
  r.deviceSerial = 77;
  r.channel = 2;
  for (size_t i = 0; i < src.frames.size(); ++i) {
    std::vector<uint8_t> buf;
    if (i == 0 || i == 4) {
      r.deviceSerial = 77 + static_cast<int32_t>(i);
      buf = mvnet::watermarkFrame(r, static_cast<uint32_t>(i / 4 + 1), static_cast<uint32_t>(1000 + 40 * i));
    }
    if (i == 0) {  // alone, then the picture
      ASSERT_TRUE(Movik_InputData(port, buf.data(), static_cast<DWORD>(buf.size())));
      buf.clear();
    }
    buf.insert(buf.end(), src.frames[i].begin(), src.frames[i].end());
    ASSERT_TRUE(Movik_InputData(port, buf.data(), static_cast<DWORD>(buf.size())));
  }
  ASSERT_TRUE(waitUntil([&] { return seenStamp(port, src.stamps.back()); }));
  expectSourceOrder(port, src, src.frames.size());
  std::lock_guard g(gMarkLock);
  ASSERT_EQ(gMarks.size(), 2u);
  // The record is packed: its fields are read by value.
  const int32_t first = gMarks[0].deviceSerial, second = gMarks[1].deviceSerial;
  const uint32_t when = gMarks[1].packedTime, sent = r.packedTime;
  EXPECT_EQ(first, 77);
  EXPECT_EQ(second, 81);
  EXPECT_EQ(when, sent);
  EXPECT_EQ(int{gMarks[1].channel}, 2);
  Movik_Stop(port);
  Movik_CloseStream(port);
}

TEST_F(MoviraPlay, LivePicturesReachTheCallbackAndTheWindowWithTheDrawing) {
  const Source src = encodeSource(8);
  gSource = &src;
  HWND window = reinterpret_cast<HWND>(0x6d0001);
  auto sink = std::make_shared<ddraw::MemoryWindowSink>(RECT{0, 0, kW, kH});
  ddraw::registerWindowSink(window, sink);
  for (int i = 0; i < 150; ++i) take();  // a port above the player library's own range
  const LONG port = take();
  ASSERT_GE(port, 128);
  gDraws = 0;
  ASSERT_TRUE(Movik_RigisterDrawFun(port, paintBox, 0x4321));
  openLive(port, window);
  for (auto& f : src.frames)
    ASSERT_TRUE(Movik_InputVideoData(port, const_cast<BYTE*>(f.data()), static_cast<DWORD>(f.size())));
  ASSERT_TRUE(waitUntil([&] { return seenStamp(port, src.stamps.back()) && sink->frameCount() >= 8; }));
  expectSourceOrder(port, src, src.frames.size());
  EXPECT_GE(gDraws.load(), 8);
  EXPECT_EQ(gDrawPort.load(), port);
  EXPECT_EQ(gDrawUser.load(), 0x4321);

  // The window shows the last picture, the box painted over it.
  ddraw::WindowFrame f = sink->lastFrame();
  ASSERT_EQ(f.width, kW);
  ASSERT_EQ(f.height, kH);
  auto px = [&](int x, int y) { return &f.bgrx[(static_cast<size_t>(y) * kW + x) * 4]; };
  const uint8_t* box = px(30, 25);
  EXPECT_GT(box[2], 200);
  EXPECT_LT(box[1], 60);
  testsupport::PsnrAccumulator shown;
  for (int y = 48; y < kH; y += 3)
    for (int x = 0; x < kW; x += 3) {
      const uint8_t* p = px(x, y);
      shown.add(16 + 0.257 * p[2] + 0.504 * p[1] + 0.098 * p[0],
                src.luma.back()[static_cast<size_t>(y) * kW + x]);
    }
  EXPECT_GT(shown.db(), 24.0) << "the window shows the picture";

  ASSERT_TRUE(Movik_RigisterDrawFun(port, nullptr, 0));
  ASSERT_TRUE(Movik_Stop(port));
  ASSERT_TRUE(Movik_CloseStream(port));
  ddraw::unregisterWindowSink(window);
}

// The display callback gets each live picture exactly as the decoder made it (a twin decoder, fed
// the same payloads, is the oracle), and the window shows the same pixels whether a display
// callback is registered or not.
std::mutex gKeptLock;
std::vector<std::vector<uint8_t>> gKept;
void CALLBACK keepPicture(LONG, char* picture, LONG size, LONG, LONG, LONG, LONG type, LONG) {
  if (type != QXPLAY_T_YV12 || size <= 0) return;
  std::lock_guard g(gKeptLock);
  gKept.emplace_back(picture, picture + size);
}

TEST_F(MoviraPlay, DisplayCallbackGetsTheDecodersPicturesAndTheWindowShowsThemAlike) {
  const Source src = encodeSource(6, 0, 4);
  VideoDecoder* twin = VideoDecoderCreate(kW, kH, nullptr);
  ASSERT_NE(twin, nullptr);
  VideoDecoderSetOutput(twin, kW, 0x601);
  std::vector<std::vector<uint8_t>> expected;
  for (size_t i = 0; i < src.payloads.size(); ++i) {
    std::vector<uint8_t> out(size_t{kW} * kH * 3 / 2);
    // With high quality asked for, key pictures are post-filtered and the others are not.
    ASSERT_GT(VideoDecoderDecode(twin, src.payloads[i].data(), src.payloads[i].size(), out.data(),
                                 src.keys[i] ? 0 : kVideoDecodeNoPostFilter), 0);
    expected.push_back(std::move(out));
  }
  VideoDecoderDestroy(twin);

  // Each run plays the source in a window of its own; the frames it showed, in order.
  auto play = [&](MovikDisplayCallBack cb, uintptr_t id) {
    HWND window = reinterpret_cast<HWND>(0x6d0100 + id);
    auto sink = std::make_shared<ddraw::MemoryWindowSink>(RECT{0, 0, kW, kH});
    ddraw::registerWindowSink(window, sink);
    const LONG port = take();
    auto head = streamHeader();
    std::vector<std::vector<uint8_t>> frames;
    EXPECT_TRUE(Movik_SetStreamOpenMode(port, 0));
    EXPECT_TRUE(Movik_OpenStream(port, head.data(), static_cast<DWORD>(head.size()), 1048576));
    EXPECT_TRUE(Movik_SetPicQuality(port, 1));
    EXPECT_TRUE(Movik_SetDisplayCallBack(port, cb));
    EXPECT_TRUE(Movik_Play(port, window));
    EXPECT_TRUE(Movik_SetOverlayMode(port, 0, 0));
    for (auto& f : src.frames) {
      const int before = sink->frameCount();
      EXPECT_TRUE(Movik_InputData(port, const_cast<BYTE*>(f.data()), static_cast<DWORD>(f.size())));
      EXPECT_TRUE(waitUntil([&] { return sink->frameCount() > before; })) << "picture " << frames.size();
      frames.push_back(sink->lastFrame().bgrx);
    }
    Movik_Stop(port);
    Movik_CloseStream(port);
    ddraw::unregisterWindowSink(window);
    return frames;
  };
  {
    std::lock_guard g(gKeptLock);
    gKept.clear();
  }
  const auto withCallback = play(keepPicture, 1);
  const auto without = play(nullptr, 2);
  {
    std::lock_guard g(gKeptLock);
    ASSERT_EQ(gKept.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) EXPECT_TRUE(gKept[i] == expected[i]) << "picture " << i;
  }
  ASSERT_EQ(withCallback.size(), without.size());
  for (size_t i = 0; i < without.size(); ++i) EXPECT_TRUE(withCallback[i] == without[i]) << "picture " << i;
}

// A recorded file (the stream header, then frames) on the file port: its length, the index
// callback with its user value, and play to the end with every picture in order.
std::atomic<int> gIndexed{0};
std::atomic<DWORD> gIndexUser{0};
void CALLBACK onIndexed(LONG, DWORD user) {
  gIndexUser = user;
  ++gIndexed;
}

TEST_F(MoviraPlay, RecordedFilePlaysToItsEnd) {
  const Source src = encodeSource(50);
  gSource = &src;
  std::string path = recordingOf(src, "play.mp4");
  win::clock::useManual(500000, 0);
  gIndexed = 0;
  ASSERT_TRUE(Movik_SetFileRefCallBack(kMovikFilePort, onIndexed, 0xBEEF));
  ASSERT_TRUE(Movik_OpenFile(kMovikFilePort, path.data())) << Movik_GetLastError(kMovikFilePort);
  ASSERT_TRUE(waitUntil([] { return gIndexed.load() > 0; }));
  EXPECT_EQ(gIndexUser.load(), 0xBEEFu);
  const DWORD seconds = Movik_GetFileTime(kMovikFilePort);
  EXPECT_EQ(seconds, 2u) << "49 frame times of 40 ms, rounded up";
  ASSERT_TRUE(Movik_SetDisplayCallBack(kMovikFilePort, onPicture));
  HWND ends = win::createQueueTarget();
  ASSERT_TRUE(Movik_SetFileEndMsg(kMovikFilePort, ends, 0x422));
  ASSERT_TRUE(Movik_Play(kMovikFilePort, nullptr));
  auto shown = [] {
    std::lock_guard g(gSeenLock);
    std::string s;
    for (LONG t : gSeen[kMovikFilePort].stamps) s += std::to_string(t) + " ";
    return s;
  };
  // The port stops by itself after the last picture, and a stopped port reads position 0 and
  // played time 0. So the clock is held where every picture but the last is due: the first two
  // play at once (the pace clock starts again after the key frame), then one every 40 ms.
  ASSERT_TRUE(waitUntil([&] { return seenStamp(kMovikFilePort, src.stamps[1]); })) << shown();
  win::clock::advance(40 * (src.stamps.size() - 3));
  ASSERT_TRUE(waitUntil([&] { return seenStamp(kMovikFilePort, src.stamps.end()[-2]); })) << shown();
  EXPECT_EQ(Movik_GetPlayPos(kMovikFilePort), 1.0f) << "the last picture is read: 1, never more";
  EXPECT_GE(Movik_GetPlayedTime(kMovikFilePort), 1u);
  EXPECT_FALSE(seenStamp(kMovikFilePort, src.stamps.back())) << "not due yet";
  win::clock::advance(40);
  ASSERT_TRUE(waitUntil([&] { return seenStamp(kMovikFilePort, src.stamps.back()); })) << shown();
  expectSourceOrder(kMovikFilePort, src, src.frames.size());
  // At its end (the end message posted) the file holds its last picture: the whole file counts
  // as played, and a frame asked starts it again from there.
  MSG m{};
  ASSERT_TRUE(waitUntil([&] { return win::takeMessage(ends, &m, 0) && m.message == 0x422; }));
  EXPECT_EQ(Movik_GetPlayedTime(kMovikFilePort), seconds);
  EXPECT_EQ(Movik_GetCurrentFrameNum(kMovikFilePort), 50u);
  {
    std::lock_guard g(gSeenLock);
    gSeen[kMovikFilePort] = Seen{};
  }
  // Asked to play (and to resume) in its window, it plays on there, and a redraw shows the last
  // picture again.
  ASSERT_TRUE(Movik_Pause(kMovikFilePort, 1));
  ASSERT_TRUE(Movik_Pause(kMovikFilePort, 0));
  ASSERT_TRUE(Movik_Play(kMovikFilePort, nullptr));
  win::clock::advance(200);
  EXPECT_EQ(Movik_GetCurrentFrameNum(kMovikFilePort), 50u);
  EXPECT_EQ(Movik_GetPlayedTime(kMovikFilePort), seconds);
  ASSERT_TRUE(Movik_RefreshPlay(kMovikFilePort));
  EXPECT_TRUE(seenStamp(kMovikFilePort, src.stamps.back())) << shown();
  EXPECT_FALSE(seenStamp(kMovikFilePort, src.stamps[0])) << "not from the start: " << shown();
  {
    std::lock_guard g(gSeenLock);
    gSeen[kMovikFilePort] = Seen{};
  }
  ASSERT_TRUE(Movik_SetCurrentFrameNum(kMovikFilePort, 40));
  EXPECT_LE(Movik_GetCurrentFrameNum(kMovikFilePort), 41u);
  win::clock::advance(40);  // the picture there is due one frame time after the move
  ASSERT_TRUE(waitUntil([&] { return seenStamp(kMovikFilePort, src.stamps[45]); }, 90, clockFollows(kMovikFilePort)))
      << shown();
  EXPECT_FALSE(seenStamp(kMovikFilePort, src.stamps[0])) << "from frame 40 on, not from the start: " << shown();
  ASSERT_TRUE(Movik_Stop(kMovikFilePort));
  Movik_SetFileEndMsg(kMovikFilePort, nullptr, 0);
  win::destroyTarget(ends);
  ASSERT_TRUE(Movik_CloseFile(kMovikFilePort));
  EXPECT_EQ(Movik_GetFileTime(kMovikFilePort), 0u);
}

// The file controls the local playback page uses: pause, frame steps both ways, speed, a
// position in milliseconds and the redraw, each showing the picture it should.
TEST_F(MoviraPlay, FileControlsStepSeekAndRedraw) {
  const Source src = encodeSource(75);
  gSource = &src;
  std::string path = recordingOf(src, "controls.mp4");
  win::clock::useManual(700000, 0);
  gIndexed = 0;
  ASSERT_TRUE(Movik_SetFileRefCallBack(kMovikFilePort, onIndexed, 1));
  ASSERT_TRUE(Movik_OpenFile(kMovikFilePort, path.data()));
  ASSERT_TRUE(waitUntil([] { return gIndexed.load() > 0; }));
  ASSERT_TRUE(Movik_SetDisplayCallBack(kMovikFilePort, onPicture));
  ASSERT_TRUE(Movik_Play(kMovikFilePort, nullptr));
  ASSERT_TRUE(waitUntil([&] { return seenStamp(kMovikFilePort, src.stamps[2]); }, 90,
                        clockFollows(kMovikFilePort)));
  ASSERT_TRUE(Movik_Pause(kMovikFilePort, 1));
  auto lastSeen = [] {
    std::lock_guard g(gSeenLock);
    return gSeen[kMovikFilePort].stamps.empty() ? LONG{-1} : gSeen[kMovikFilePort].stamps.back();
  };
  const LONG paused = lastSeen();
  const int at = src.indexOf(paused);
  ASSERT_GE(at, 2);
  ASSERT_TRUE(Movik_OneByOne(kMovikFilePort));
  EXPECT_EQ(lastSeen(), src.stamps[at + 1]) << "one frame on";
  ASSERT_TRUE(Movik_OneByOneBack(kMovikFilePort));
  EXPECT_EQ(lastSeen(), src.stamps[at]) << "and back";
  ASSERT_TRUE(Movik_RefreshPlay(kMovikFilePort));
  EXPECT_EQ(lastSeen(), src.stamps[at]) << "the redraw shows the same picture";
  std::vector<uint8_t> out(54 + kW * 3 * kH);
  // The colour settings reach the shown picture: more brightness lifts it, and a second redraw of the
  // same picture does not lift it again.
  auto meanOfBmp = [&] {
    DWORD n = 0;
    EXPECT_TRUE(Movik_GetBMP(kMovikFilePort, out.data(), static_cast<DWORD>(out.size()), &n));
    double sum = 0;
    for (DWORD i = 54; i < n; ++i) sum += out[i];
    return sum / (n - 54);
  };
  ASSERT_TRUE(Movik_SetColor(kMovikFilePort, 0, 64, 64, 64, 64));
  const double before = meanOfBmp();
  ASSERT_TRUE(Movik_SetColor(kMovikFilePort, 0, 100, 64, 64, 64));
  ASSERT_TRUE(Movik_RefreshPlay(kMovikFilePort));
  const double brighter = meanOfBmp();
  EXPECT_GT(brighter, before + 40);
  ASSERT_TRUE(Movik_RefreshPlay(kMovikFilePort));
  EXPECT_DOUBLE_EQ(meanOfBmp(), brighter);
  ASSERT_TRUE(Movik_SetColor(kMovikFilePort, 0, 64, 64, 64, 64));
  // 2000 ms in: the key frame there (picture 50) and on from it.
  ASSERT_TRUE(Movik_SetPlayedTimeEx(kMovikFilePort, 2000));
  ASSERT_TRUE(Movik_Pause(kMovikFilePort, 0));
  ASSERT_TRUE(waitUntil([&] { return seenStamp(kMovikFilePort, src.stamps[52]); }, 90,
                        clockFollows(kMovikFilePort)));
  EXPECT_GE(Movik_GetPlayedTime(kMovikFilePort), 2u);
  // A step from play pauses on the next frame (the clock stands still here: nothing else is shown).
  const int playing = src.indexOf(lastSeen());
  ASSERT_TRUE(Movik_OneByOne(kMovikFilePort));
  EXPECT_EQ(lastSeen(), src.stamps[playing + 1]);
  ASSERT_TRUE(Movik_OneByOneBack(kMovikFilePort));
  EXPECT_EQ(lastSeen(), src.stamps[playing]);
  EXPECT_FALSE(Movik_Fast(kMovikFilePort)) << "paused by the step";
  ASSERT_TRUE(Movik_Pause(kMovikFilePort, 0));
  ASSERT_TRUE(Movik_Fast(kMovikFilePort));
  ASSERT_TRUE(Movik_Slow(kMovikFilePort));
  EXPECT_FALSE(Movik_SetPlayedTimeEx(kMovikFilePort, 60000)) << "past the end";
  ASSERT_TRUE(Movik_Stop(kMovikFilePort));
  ASSERT_TRUE(Movik_CloseFile(kMovikFilePort));
}

// Programs name files as on Windows, in drive form (the file chooser answers so): a recording
// named "C:\..." opens in Movira and in the player library through the drive table, and what opens
// the file again later (the index, a seek, a copy) finds it too. A name the table cannot map fails
// as a missing file does; a host path opens as before.
TEST_F(MoviraPlay, RecordingsNamedInDriveFormOpenThroughTheDriveTable) {
  const Source src = encodeSource(75);
  const std::filesystem::path root =
      std::filesystem::temp_directory_path() / ("movira_drive_" + std::to_string(::getpid()));
  std::filesystem::create_directories(root / "Rec");
  const std::string host = (root / "Rec" / "drive.mp4").string();
  std::filesystem::rename(recordingOf(src, "drive.mp4"), host);
  files_.push_back(root);
  const char* before = std::getenv("MV_DRIVES");
  const std::string kept = before != nullptr ? before : "";
  ::setenv("MV_DRIVES", ("C=" + root.string()).c_str(), 1);
  win::drives::reload();
  win::clock::useManual(800000, 0);

  std::string drive = "C:\\rec\\DRIVE.mp4";  // names match without case, as on Windows
  gIndexed = 0;
  ASSERT_TRUE(Movik_SetFileRefCallBack(kMovikFilePort, onIndexed, 2));
  ASSERT_TRUE(Movik_OpenFile(kMovikFilePort, drive.data())) << Movik_GetLastError(kMovikFilePort);
  ASSERT_TRUE(waitUntil([] { return gIndexed.load() > 0; }));
  EXPECT_EQ(Movik_GetFileTime(kMovikFilePort), 3u);
  EXPECT_EQ(Movik_GetFileTotalFrames(kMovikFilePort), 75u) << "the index read the file";
  ASSERT_TRUE(Movik_Play(kMovikFilePort, nullptr));
  ASSERT_TRUE(Movik_Pause(kMovikFilePort, 1));
  ASSERT_TRUE(Movik_SetPlayPos(kMovikFilePort, 0.7f)) << "a seek opens the file again";
  EXPECT_GT(Movik_GetPlayPos(kMovikFilePort), 0.5f);
  ASSERT_TRUE(Movik_Stop(kMovikFilePort));
  ASSERT_TRUE(Movik_CloseFile(kMovikFilePort));

  const LONG port = 3;
  ASSERT_TRUE(QXPlay_OpenFile(port, drive.data())) << QXPlay_GetLastError(port);
  EXPECT_EQ(QXPlay_GetFileTime(port), 2960u);
  std::string part = "C:\\Rec\\part.mp4";
  EXPECT_GT(QXPlay_SaveToFile(port, part.data(), 0, 1), 0) << "the copy reads the open file again";
  EXPECT_TRUE(std::filesystem::exists(root / "Rec" / "part.mp4"));
  ASSERT_TRUE(QXPlay_CloseFile(port));

  for (std::string name : {std::string("Q:\\Rec\\drive.mp4"), std::string("C:\\..\\Rec\\drive.mp4"),
                           std::string("C:\\Rec\\missing.mp4")}) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(Movik_OpenFile(kMovikFilePort, name.data()));
    EXPECT_EQ(Movik_GetLastError(kMovikFilePort), MOVIK_NOT_SUPPORT);
    EXPECT_FALSE(QXPlay_OpenFile(port, name.data()));
    EXPECT_EQ(QXPlay_GetLastError(port), QXPLAY_OPEN_FILE_ERROR);
  }
  std::string hostName = host;
  ASSERT_TRUE(Movik_OpenFile(kMovikFilePort, hostName.data())) << Movik_GetLastError(kMovikFilePort);
  EXPECT_EQ(Movik_GetFileTime(kMovikFilePort), 3u);
  ASSERT_TRUE(Movik_CloseFile(kMovikFilePort));
  ASSERT_TRUE(QXPlay_OpenFile(port, hostName.data()));
  ASSERT_TRUE(QXPlay_CloseFile(port));

  if (before != nullptr) ::setenv("MV_DRIVES", kept.c_str(), 1);
  else ::unsetenv("MV_DRIVES");
  win::drives::reload();
}

// The further calls of the stand-alone player on a port of the pool: totals and sizes, a seek by
// frame, the size-change and end messages, a second region in its own window, the shown picture
// as BMP and JPEG, colour, volume and display devices.
TEST_F(MoviraPlay, PlayerProgramCalls) {
  const Source src = encodeSource(50);
  gSource = &src;
  std::string path = recordingOf(src, "program.mp4");
  win::clock::useManual(900000, 0);
  const auto [main, region, mainSink, regionSink] = programWindows(0x6d0011);
  HWND messages = win::createQueueTarget();
  const LONG port = take();
  gIndexed = 0;
  ASSERT_TRUE(Movik_SetEncChangeMsg(port, messages, 0x464));
  ASSERT_TRUE(Movik_SetFileEndMsg(port, messages, 0x422));
  ASSERT_TRUE(Movik_SetFileRefCallBack(port, onIndexed, 7));
  ASSERT_TRUE(Movik_OpenFile(port, path.data()));
  ASSERT_TRUE(waitUntil([] { return gIndexed.load() > 0; }));
  ASSERT_TRUE(Movik_SetTimerType(port, 2, 0));
  DWORD timer = 0;
  EXPECT_TRUE(Movik_GetTimerType(port, &timer, nullptr));
  EXPECT_EQ(Movik_GetFileTotalFrames(port), 50u);
  LONG w = 0, h = 0;
  ASSERT_TRUE(Movik_GetPictureSize(port, &w, &h));
  EXPECT_EQ(w, kW);
  EXPECT_EQ(h, kH);
  RECT part{0, 0, 176, 144};
  ASSERT_TRUE(Movik_SetDisplayRegion(port, 1, &part, region, 1));
  ASSERT_TRUE(Movik_Play(port, main));
  EXPECT_TRUE(Movik_SetCurrentFrameNum(port, 0));
  EXPECT_TRUE(Movik_SetPlayPos(port, 0.0f));
  MSG m{};
  std::vector<UINT> got;
  ASSERT_TRUE(waitUntil([&] {
    while (win::takeMessage(messages, &m, 0))
      if (m.wParam == static_cast<WPARAM>(port)) got.push_back(m.message);
    return std::find(got.begin(), got.end(), 0x422u) != got.end();
  }, 90, [] { win::clock::advance(20); }));
  ASSERT_FALSE(got.empty());
  EXPECT_EQ(got.front(), 0x464u) << "the first picture's size is told first";
  EXPECT_EQ(std::count(got.begin(), got.end(), 0x464u), 1) << "one size all along";
  EXPECT_GT(regionSink->frameCount(), 0) << "the second region shows in its window";
  EXPECT_GT(mainSink->frameCount(), 0);

  // The shown (last) picture as BMP and JPEG.
  std::vector<uint8_t> out(54 + kW * 3 * kH + 16);
  DWORD count = 0;
  EXPECT_FALSE(Movik_GetBMP(port, out.data(), 1000, &count)) << "does not fit";
  ASSERT_TRUE(Movik_GetBMP(port, out.data(), static_cast<DWORD>(out.size()), &count));
  ASSERT_EQ(count, 54u + kW * 3 * kH);
  EXPECT_EQ(out[0], 'B');
  EXPECT_EQ(out[1], 'M');
  testsupport::PsnrAccumulator bmp;
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) {
      const uint8_t* p = &out[54 + static_cast<size_t>(kH - 1 - y) * kW * 3 + x * 3];
      bmp.add(16 + 0.257 * p[2] + 0.504 * p[1] + 0.098 * p[0], src.luma.back()[y * kW + x]);
    }
  EXPECT_GT(bmp.db(), 26.0) << "the BMP is the last picture";
  ASSERT_TRUE(Movik_GetJPEG(port, out.data(), static_cast<DWORD>(out.size()), &count));
  ASSERT_GT(count, 4u);
  EXPECT_EQ(out[0], 0xFF);
  EXPECT_EQ(out[1], 0xD8);
  EXPECT_EQ(out[count - 2], 0xFF);
  EXPECT_EQ(out[count - 1], 0xD9);
  EXPECT_FALSE(Movik_GetJPEG(port, out.data(), 100, &count));

  int b, c, sa, hu;
  ASSERT_TRUE(Movik_SetColor(port, 0, 10, 20, 30, 40));
  ASSERT_TRUE(Movik_GetColor(port, 0, &b, &c, &sa, &hu));
  EXPECT_EQ((std::vector<int>{b, c, sa, hu}), (std::vector<int>{10, 20, 30, 40}));
  EXPECT_FALSE(Movik_SetColor(port, 0, 129, 0, 0, 0));
  EXPECT_EQ(Movik_GetBufferValue(port, 5), 0u);
  EXPECT_EQ(Movik_GetLastError(port), MOVIK_PARA_OVER);
  ASSERT_TRUE(Movik_SetVolume(port, 0xFFFF));
  EXPECT_GE(Movik_GetVolume(port), 0xFFF0);
  EXPECT_TRUE(Movik_ResetBuffer(port, 1));
  EXPECT_FALSE(Movik_ResetBuffer(port, 5));
  EXPECT_TRUE(Movik_SetDeflash(port, 1));
  EXPECT_TRUE(Movik_SetCheckWatermarkCallBack(port, nullptr, 0));
  EXPECT_TRUE(Movik_SetPicQuality(port, 1));
  BOOL high = 0;
  ASSERT_TRUE(Movik_GetPictureQuality(port, &high));
  EXPECT_EQ(high, 1);

  ASSERT_TRUE(Movik_InitDDrawDevice());
  char description[50], name[50];
  RECT monitor{};
  ASSERT_TRUE(Movik_GetDDrawDeviceInfo(0, description, name, &monitor));
  EXPECT_GT(std::strlen(name), 0u);
  EXPECT_GT(monitor.right, monitor.left);
  // 0 is the primary and 1..total the devices, so both ways of counting find every one.
  char first[50];
  ASSERT_TRUE(Movik_GetDDrawDeviceInfo(1, first, name, &monitor));
  EXPECT_STREQ(first, description);
  EXPECT_TRUE(Movik_GetDDrawDeviceInfo(Movik_GetDDrawDeviceTotalNums(), description, name, &monitor));
  EXPECT_FALSE(Movik_GetDDrawDeviceInfo(Movik_GetDDrawDeviceTotalNums() + 1, description, name, &monitor));
  EXPECT_TRUE(Movik_SetDDrawDeviceEx(port, 1, 1));
  EXPECT_TRUE(Movik_SetDDrawDeviceEx(port, 1, 0));
  EXPECT_FALSE(Movik_SetDDrawDeviceEx(port, 1, Movik_GetDDrawDeviceTotalNums() + 1));

  Movik_Stop(port);
  Movik_CloseFile(port);
  win::destroyTarget(messages);
  ddraw::unregisterWindowSink(main);
  ddraw::unregisterWindowSink(region);
}

// What the player asks can be seen: the calls that move a file's position reach the observer in
// their order with their results, frame numbers stop at the last frame, and a port's display
// regions read back as they were set.
std::mutex gCallsLock;
std::vector<std::pair<std::string, std::vector<double>>> gCalls;
std::vector<BOOL> gResults;
void CALLBACK noteCall(const MOVIK_CALL* call, void* user) {
  std::lock_guard g(gCallsLock);
  gCalls.emplace_back(call->name, std::vector<double>(call->args, call->args + call->argCount));
  gResults.push_back(call->result);
  EXPECT_EQ(user, &gCalls);
}

TEST_F(MoviraPlay, PositionCallsAndRegionsCanBeSeen) {
  const Source src = encodeSource(30);
  std::string path = recordingOf(src, "seen.mp4");
  win::clock::useManual(900000, 0);
  const auto [main, region, mainSink, regionSink] = programWindows(0x6d0021);
  const LONG port = take();
  gIndexed = 0;
  ASSERT_TRUE(Movik_SetFileRefCallBack(port, onIndexed, 7));
  ASSERT_TRUE(Movik_OpenFile(port, path.data()));
  ASSERT_TRUE(waitUntil([] { return gIndexed.load() > 0; }));
  ASSERT_TRUE(Movik_Play(port, main));
  ASSERT_TRUE(Movik_Pause(port, 1));
  ASSERT_EQ(Movik_GetFileTotalFrames(port), 30u);

  ASSERT_TRUE(Movik_SetCallObserver(noteCall, &gCalls));
  EXPECT_FALSE(Movik_SetCurrentFrameNum(port, 30)) << "frames are numbered 0..29";
  EXPECT_EQ(Movik_GetLastError(port), MOVIK_PARA_OVER);
  EXPECT_TRUE(Movik_SetCurrentFrameNum(port, 29));
  EXPECT_EQ(Movik_GetCurrentFrameNum(port), 29u);
  EXPECT_TRUE(Movik_OneByOneBack(port));
  EXPECT_TRUE(Movik_SetPlayedTimeEx(port, 400));
  EXPECT_TRUE(Movik_SetPlayPos(port, 0.5f));
  EXPECT_TRUE(Movik_SetCurrentFrameNum(port, 0));
  EXPECT_TRUE(Movik_OneByOne(port));
  EXPECT_FALSE(Movik_SetCurrentFrameNum(kMovikPortCount, 0));
  ASSERT_TRUE(Movik_SetCallObserver(nullptr, nullptr));
  EXPECT_TRUE(Movik_SetCurrentFrameNum(port, 3));
  {
    std::lock_guard g(gCallsLock);
    using Call = std::pair<std::string, std::vector<double>>;
    EXPECT_EQ(gCalls, (std::vector<Call>{{"Movik_SetCurrentFrameNum", {30}},
                                         {"Movik_SetCurrentFrameNum", {29}},
                                         {"Movik_OneByOneBack", {}},
                                         {"Movik_SetPlayedTimeEx", {400}},
                                         {"Movik_SetPlayPos", {0.5}},
                                         {"Movik_SetCurrentFrameNum", {0}},
                                         {"Movik_OneByOne", {}},
                                         {"Movik_SetCurrentFrameNum", {0}}}));
    EXPECT_EQ(gResults, (std::vector<BOOL>{FALSE, TRUE, TRUE, TRUE, TRUE, TRUE, TRUE, FALSE}));
  }

  RECT r{};
  HWND w = nullptr;
  BOOL on = TRUE;
  ASSERT_TRUE(Movik_GetDisplayRegion(port, 1, &r, &w, &on));
  EXPECT_FALSE(on);
  RECT part{10, 20, 186, 164};
  ASSERT_TRUE(Movik_SetDisplayRegion(port, 1, &part, region, 1));
  ASSERT_TRUE(Movik_GetDisplayRegion(port, 1, &r, &w, &on));
  EXPECT_EQ((std::vector<LONG>{r.left, r.top, r.right, r.bottom}), (std::vector<LONG>{10, 20, 186, 164}));
  EXPECT_EQ(w, region);
  EXPECT_TRUE(on);
  RECT main0{88, 72, 264, 216};
  ASSERT_TRUE(Movik_SetDisplayRegion(port, 0, &main0, region, 1));
  ASSERT_TRUE(Movik_GetDisplayRegion(port, 0, &r, &w, &on));
  EXPECT_EQ((std::vector<LONG>{r.left, r.top, r.right, r.bottom}), (std::vector<LONG>{88, 72, 264, 216}));
  EXPECT_EQ(w, main) << "region 0 shows in the play window";
  EXPECT_TRUE(on);
  ASSERT_TRUE(Movik_SetDisplayRegion(port, 1, &part, nullptr, 0));
  ASSERT_TRUE(Movik_GetDisplayRegion(port, 1, nullptr, &w, &on));
  EXPECT_EQ(w, nullptr);
  EXPECT_FALSE(on);
  EXPECT_FALSE(Movik_GetDisplayRegion(port, 16, &r, &w, &on));
  EXPECT_EQ(Movik_GetLastError(port), MOVIK_PARA_OVER);
  EXPECT_FALSE(Movik_GetDisplayRegion(kMovikPortCount, 0, &r, &w, &on));
  // A closed file takes its regions with it: the next file shows whole.
  Movik_Stop(port);
  ASSERT_TRUE(Movik_CloseFile(port));
  ASSERT_TRUE(Movik_GetDisplayRegion(port, 0, nullptr, nullptr, &on));
  EXPECT_FALSE(on);

  ddraw::unregisterWindowSink(main);
  ddraw::unregisterWindowSink(region);
}

// Sound alone and shared: sharing adds ports, leaving it is refused for a port not in it, and
// sound alone or the stop ends every share.
TEST_F(MoviraPlay, SoundAloneAndShared) {
  const LONG a = take(), b = take(), c = take();
  ASSERT_TRUE(Movik_PlaySound(a));
  ASSERT_TRUE(Movik_PlaySoundShare(b));
  ASSERT_TRUE(Movik_PlaySoundShare(c));
  ASSERT_TRUE(Movik_PlaySoundShare(c)) << "already sharing";
  ASSERT_TRUE(Movik_StopSoundShare(b));
  EXPECT_FALSE(Movik_StopSoundShare(b));
  EXPECT_EQ(Movik_GetLastError(b), MOVIK_ORDER_ERROR);
  ASSERT_TRUE(Movik_PlaySound(a));
  EXPECT_FALSE(Movik_StopSoundShare(c)) << "sound alone ended the share";
  ASSERT_TRUE(Movik_PlaySoundShare(b));
  ASSERT_TRUE(Movik_StopSound());
  EXPECT_FALSE(Movik_StopSoundShare(b));
  ASSERT_TRUE(Movik_SetVolume(a, 0xFFFF));
  EXPECT_FALSE(Movik_PlaySoundShare(kMovikPortCount));
  EXPECT_FALSE(Movik_PlaySound(-1));
}

// Movira keeps its player to itself: none of the player library's names is exported, and the
// same port number plays different streams in the two libraries at once.
std::mutex gPlayerLock;
std::vector<LONG> gPlayerStamps;
double gPlayerPsnr = 0;
const Source* gPlayerSource = nullptr;
void CALLBACK onPlayerPicture(LONG, char* buffer, LONG size, DEC_FRAME_INFO* info, LONG, LONG) {
  if (!info || info->type != QXPLAY_T_YV12 || info->width != kW || size < kW * kH || !gPlayerSource) return;
  const int i = gPlayerSource->indexOf(info->stamp);
  std::lock_guard g(gPlayerLock);
  gPlayerStamps.push_back(info->stamp);
  if (i >= 0) gPlayerPsnr = lumaPsnr(reinterpret_cast<uint8_t*>(buffer), gPlayerSource->luma[i]);
}

TEST_F(MoviraPlay, BesideThePlayerLibraryInOneProcess) {
  Dl_info info{};
  ASSERT_NE(dladdr(reinterpret_cast<void*>(&Movik_Play), &info), 0);
  void* movira = dlopen(info.dli_fname, RTLD_NOW | RTLD_NOLOAD);
  ASSERT_NE(movira, nullptr);
  for (const char* name : {"QXPlay_Play", "QXPlay_InputData", "QXPlay_GetSdkVersion"})
    EXPECT_EQ(dlsym(movira, name), nullptr) << name;
  EXPECT_NE(dlsym(movira, "Movik_Play"), nullptr);
  dlclose(movira);

  const Source ours = encodeSource(4, 0), theirs = encodeSource(4, 30);
  gSource = &ours;
  gPlayerSource = &theirs;
  const LONG port = take();
  openLive(port, nullptr);
  ASSERT_TRUE(QXPlay_SetStreamOpenMode(port, 0));
  ASSERT_TRUE(QXPlay_OpenStream(port, nullptr, 0, 25));
  ASSERT_TRUE(QXPlay_SetDecCallBack(port, onPlayerPicture));
  ASSERT_TRUE(QXPlay_Play(port, nullptr));
  for (size_t i = 0; i < ours.frames.size(); ++i) {
    ASSERT_TRUE(Movik_InputData(port, const_cast<BYTE*>(ours.frames[i].data()), static_cast<DWORD>(ours.frames[i].size())));
    ASSERT_TRUE(QXPlay_InputData(port, const_cast<BYTE*>(theirs.frames[i].data()), static_cast<DWORD>(theirs.frames[i].size())));
  }
  auto playerDone = [&] {
    std::lock_guard g(gPlayerLock);
    return std::find(gPlayerStamps.begin(), gPlayerStamps.end(), theirs.stamps.back()) != gPlayerStamps.end();
  };
  ASSERT_TRUE(waitUntil([&] { return seenStamp(port, ours.stamps.back()) && playerDone(); }));
  expectSourceOrder(port, ours, ours.frames.size());
  {
    std::lock_guard g(gPlayerLock);
    EXPECT_EQ(gPlayerStamps, theirs.stamps);
    EXPECT_GT(gPlayerPsnr, kPsnrFloor);
  }
  QXPlay_SetDecCallBack(port, nullptr);
  QXPlay_Stop(port);
  QXPlay_CloseStream(port);
  gPlayerSource = nullptr;
}

}  // namespace
