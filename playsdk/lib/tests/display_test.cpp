// Display on memory surfaces: the picture reaches the play window, the draw callback paints on
// it in order, regions send parts of it to other windows, the overlay shows through the colour
// key, and lost or missing surfaces are handled.
#include <gdi/gdi.h>
#include <testsupport/psnr.h>

#include <QImage>
#include <algorithm>
#include <atomic>
#include <mutex>
#include <thread>
#include <string>

#include <videoenc/test_picture.h>
#include <videoenc/video_encoder.h>

#include <cmath>

#include "player_fixture.h"
#include "colour.h"
#include "port_decoder.h"

namespace {

using namespace qxplay;
using namespace qxplay::testing;

std::mutex gLogLock;
std::vector<std::string> gLog;
void logEvent(const std::string& e) {
  std::lock_guard g(gLogLock);
  gLog.push_back(e);
}

// A window that logs each picture it is handed.
class LoggingSink : public ddraw::MemoryWindowSink {
 public:
  explicit LoggingSink(RECT r) : MemoryWindowSink(r) {}
  void endFrame(bool overlay) override {
    logEvent("present");
    MemoryWindowSink::endFrame(overlay);
  }
};

struct Pixel {
  int b, g, r;
};
Pixel at(const ddraw::WindowFrame& f, int x, int y) {
  const uint8_t* p = &f.bgrx[(static_cast<size_t>(y) * f.width + x) * 4];
  return Pixel{p[0], p[1], p[2]};
}
void expectNear(Pixel a, Pixel b, int tolerance, const char* what) {
  EXPECT_NEAR(a.b, b.b, tolerance) << what;
  EXPECT_NEAR(a.g, b.g, tolerance) << what;
  EXPECT_NEAR(a.r, b.r, tolerance) << what;
}

class Display : public ::testing::Test {
 protected:
  void SetUp() override {
    resetLibrary();
    gLog.clear();
  }
  void TearDown() override {
    for (LONG port : {5, 6, 7, 8}) {
      QXPlay_RigisterDrawFun(port, nullptr, 0);
      sideOf(port).decCallBack = nullptr;
    }
    for (uintptr_t n = 1; n <= 3; ++n) ddraw::unregisterWindowSink(testWindow(n));
    resetLibrary();
  }
  std::shared_ptr<LoggingSink> window(uintptr_t n, RECT r) {
    auto sink = std::make_shared<LoggingSink>(r);
    ddraw::registerWindowSink(testWindow(n), sink);
    return sink;
  }
  // A port with a CIF picture showing in window 1, as after an open and QXPlay_Play.
  void showing(LONG port, const std::vector<uint8_t>& pic, bool file) {
    if (file) {
      openTestFile(port);
    } else {
      openTestStream(port, kStreamMode0);
    }
    setPicture(port, pic, 352, 288);
    std::lock_guard g(lib().displayLock);
    ASSERT_TRUE(makeSurface(port, 352, 288));
    portOf(port).playWindow = testWindow(1);
    portOf(port).playState = kPlaying;
  }
};

LONG_PTR gDrawUser = 0;
int gDrawCalls = 0;
void CALLBACK drawBox(LONG port, HDC dc, LONG_PTR user) {
  ++gDrawCalls;
  gDrawUser = user;
  ASSERT_NE(dc, nullptr);
  ASSERT_EQ(port, 5);
  // The surface already holds the picture when the painter runs.
  QImage* image = gdi::imageOf(dc);
  ASSERT_NE(image, nullptr);
  logEvent(qGray(image->pixel(100, 100)) > 200 ? "draw on picture" : "draw on empty surface");
  HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
  RECT box{20, 20, 60, 60};
  FillRect(dc, &box, red);
  DeleteObject(red);
}
void CALLBACK decLogger(LONG, char*, LONG, DEC_FRAME_INFO*, LONG, LONG) { logEvent("decoded"); }

TEST_F(Display, DrawCallbackPaintsBetweenFillAndBlit) {
  auto sink = window(1, RECT{0, 0, 352, 288});
  ASSERT_EQ(QXPlay_RigisterDrawFun(5, drawBox, 0x1234), 1);
  EXPECT_EQ(portOf(5).overlayWanted, 0u) << "a painter needs a screen-format surface";
  ASSERT_EQ(QXPlay_SetDecCallBack(5, decLogger), 1);
  openTestStream(5, kStreamMode0);
  setPicture(5, flatPicture(352, 288, 235, 128, 128), 352, 288);
  ASSERT_EQ(QXPlay_Play(5, testWindow(1)), 1);
  EXPECT_FALSE(portOf(5).yuy2Path);
  gDrawCalls = 0;
  ASSERT_TRUE(presentPicture(5));
  EXPECT_EQ(gLog, (std::vector<std::string>{"decoded", "draw on picture", "present"}));
  EXPECT_EQ(gDrawUser, 0x1234);
  auto f = sink->lastFrame();
  ASSERT_EQ(f.width, 352);
  expectNear(at(f, 30, 30), Pixel{0, 0, 255}, 0, "painted box");
  expectNear(at(f, 100, 100), Pixel{255, 255, 255}, 2, "picture");

  QXPlay_SetWaitVerticalBlank(1);  // bounded: still one picture per presentation
  ASSERT_TRUE(presentPicture(5));
  ASSERT_TRUE(presentPicture(5));
  QXPlay_SetWaitVerticalBlank(0);
  EXPECT_EQ(gDrawCalls, 3);
  EXPECT_EQ(sink->frameCount(), 3);
}

// The library's vertical-blank thread pulses its event once the wait is switched on (it sleeps,
// without waking, while the wait is off).
TEST_F(Display, VerticalBlankEventPulsesOnceTheWaitIsSwitchedOn) {
  ASSERT_NE(lib().display.vblankEvent, nullptr);
  for (int round = 0; round < 2; ++round) {
    QXPlay_SetWaitVerticalBlank(1);
    EXPECT_EQ(WaitForSingleObject(lib().display.vblankEvent, 5000), WAIT_OBJECT_0) << round;
    QXPlay_SetWaitVerticalBlank(0);
  }
}

int gReentrantCalls = 0;
void CALLBACK drawAndReregister(LONG port, HDC, LONG_PTR user) {
  ++gReentrantCalls;
  QXPlay_RigisterDrawFun(port, drawAndReregister, user + 1);  // back into the library
}

// The painter runs under the display lock and may still call the library.
TEST_F(Display, DrawCallbackMayCallBackIntoTheLibrary) {
  window(1, RECT{0, 0, 352, 288});
  ASSERT_EQ(QXPlay_RigisterDrawFun(5, drawAndReregister, 1), 1);
  showing(5, flatPicture(352, 288, 100, 128, 128), false);
  gReentrantCalls = 0;
  ASSERT_TRUE(presentPicture(5));
  ASSERT_TRUE(presentPicture(5));
  EXPECT_EQ(gReentrantCalls, 2);
  EXPECT_EQ(sideOf(5).drawUser, 3);
}

// Pictures in the card format, decoded by the port's decoder and shown in the play window
// straight from the decoder's planes: the port's packed picture is not written until asked for,
// then holds the decoder's output byte for byte and shows exactly the same pixels. The decode
// callback gets that output too. The surface never stays over the decoder's memory.
std::vector<uint8_t> gDecoded;
void CALLBACK keepDecoded(LONG, char* buffer, LONG size, DEC_FRAME_INFO* info, LONG, LONG) {
  if (info->type == QXPLAY_T_YV12) gDecoded.assign(buffer, buffer + size);
}

TEST_F(Display, EncodedPicturesAreShownFromTheDecodersPlanesAndPackedOnDemand) {
  constexpr int kW = 352, kH = 288;
  constexpr size_t kBytes = size_t{kW} * kH * 3 / 2;
  auto sink = window(1, RECT{0, 0, kW, kH});
  openTestStream(5, kStreamMode0);
  ASSERT_TRUE(makePortDecoder(5, kW, kH));
  {
    std::lock_guard g(lib().displayLock);
    ASSERT_TRUE(makeSurface(5, kW, kH));
    portOf(5).playWindow = testWindow(1);
  }
  PortRecord& p = portOf(5);
  ASSERT_TRUE(p.planarPath);
  // A twin decoder writing the planar picture the way the port's once did: the oracle of the
  // packed picture.
  VideoDecoder* twin = VideoDecoderCreate(kW, kH, nullptr);
  ASSERT_NE(twin, nullptr);
  VideoDecoderSetOutput(twin, kW, 0x601);
  std::vector<uint8_t> expected(kBytes);
  mv::videoenc::VideoEncoder encoder(kW, kH);
  auto decodeNext = [&](int i, uint32_t flags) {
    const mv::videoenc::Picture source = mv::videoenc::makeTestPicture(kW, kH, 3 + i);
    const auto coded = encoder.encode(source, i == 0);
    ASSERT_GT(decodeIntoPicture(5, coded.payload.data(), coded.payload.size(), flags), 0);
    ASSERT_GT(VideoDecoderDecode(twin, coded.payload.data(), coded.payload.size(), expected.data(), flags), 0);
    EXPECT_GT(testsupport::psnr(expected.data(), source.y.data(), source.y.size()), 30.0);
  };
  // The key picture with the post filter, then predicted ones without.
  ddraw::WindowFrame before;
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    std::memset(p.picture, 0x5A, kBytes);
    decodeNext(i, i == 0 ? 0 : 1);
    ASSERT_TRUE(presentPicture(5));
    const ddraw::WindowFrame inPlace = sink->lastFrame();
    ASSERT_EQ(inPlace.width, kW);
    // Luma of the shown pixels follows the decoded picture's (the blit's colour conversion
    // against a rough formula).
    double worst = 0;
    for (int yy = 8; yy < kH; yy += 37)
      for (int x = 8; x < kW; x += 41) {
        const Pixel px = at(inPlace, x, yy);
        const double luma = 16 + (0.257 * px.r + 0.504 * px.g + 0.098 * px.b);
        worst = std::max(worst, std::fabs(luma - expected[static_cast<size_t>(yy) * kW + x]));
      }
    EXPECT_LT(worst, 40.0);
    EXPECT_NE(inPlace.bgrx, before.bgrx) << "each picture is shown anew";
    before = inPlace;
    EXPECT_EQ(std::count(p.picture, p.picture + kBytes, 0x5A), static_cast<ptrdiff_t>(kBytes))
        << "a picture nobody reads is not packed";
    ASSERT_TRUE(packPicture(5));
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), p.picture));
    ASSERT_TRUE(presentPicture(5));
    EXPECT_EQ(sink->lastFrame().bgrx, inPlace.bgrx) << "the packed picture shows the same pixels";
  }
  ddraw::SurfaceDesc own;
  ASSERT_EQ(p.surface->lock(nullptr, &own, ddraw::kLockWait | ddraw::kLockReadOnly), ddraw::kOk);
  p.surface->unlock(nullptr);
  EXPECT_EQ(own.height, static_cast<uint32_t>(kH));
  EXPECT_NE(own.surface, static_cast<const void*>(p.decodedPlanes.y));
  EXPECT_NE(own.surface, static_cast<void*>(p.picture));

  // A decode callback sees the decoder's output before the picture is shown.
  ASSERT_EQ(QXPlay_SetDecCallBack(5, keepDecoded), 1);
  gDecoded.clear();
  decodeNext(3, 1);
  ASSERT_TRUE(presentPicture(5));
  EXPECT_EQ(gDecoded, expected);
  sideOf(5).decCallBack = nullptr;

  // The last picture outlives the decoder in the port's picture.
  decodeNext(4, 1);
  destroyPortDecoder(5);
  EXPECT_EQ(p.decoder, nullptr);
  EXPECT_FALSE(p.pictureInDecoder);
  EXPECT_TRUE(std::equal(expected.begin(), expected.end(), p.picture));
  VideoDecoderDestroy(twin);
}

TEST_F(Display, RegionsSendPartsOfThePictureToTheirWindows) {
  auto full = window(1, RECT{0, 0, 352, 288});
  auto quarter = window(2, RECT{400, 0, 576, 144});
  portOf(6).overlayWanted = 0;
  showing(6, gradientPicture(352, 288), true);
  ASSERT_TRUE(presentPicture(6));
  const ddraw::WindowFrame whole = full->lastFrame();
  EXPECT_EQ(quarter->frameCount(), 0);

  RECT bad{10, 10, 10, 20};
  EXPECT_EQ(QXPlay_SetDisplayRegion(6, 1, &bad, testWindow(2), 1), 0);
  EXPECT_EQ(QXPlay_GetLastError(6), kBadParameter);
  ASSERT_EQ(QXPlay_SetDisplayRegion(6, 1, nullptr, testWindow(2), 1), 1);
  EXPECT_EQ(portOf(6).regions[1].right, 352);
  EXPECT_EQ(portOf(6).regions[1].bottom, 288);
  RECT topLeft{0, 0, 176, 144};
  ASSERT_EQ(QXPlay_SetDisplayRegion(6, 1, &topLeft, testWindow(2), 1), 1);
  ASSERT_TRUE(presentPicture(6));
  auto q = quarter->lastFrame();
  ASSERT_EQ(q.width, 176);
  for (auto [x, y] : {std::pair{0, 0}, {100, 50}, {175, 143}})
    expectNear(at(q, x, y), at(whole, x, y), 0, "region 1 shows the top-left quarter");

  // Region 0 reaching past the picture: only columns up to 352 are taken, stretched over the
  // play window.
  RECT rightHalf{176, 0, 400, 288};
  ASSERT_EQ(QXPlay_SetDisplayRegion(6, 0, &rightHalf, nullptr, 1), 1);
  ASSERT_TRUE(presentPicture(6));
  auto stretched = full->lastFrame();
  for (int k : {0, 40, 175}) expectNear(at(stretched, 2 * k, 100), at(whole, 176 + k, 100), 0, "region 0 source");

  ASSERT_EQ(QXPlay_SetDisplayRegion(6, 1, &topLeft, testWindow(2), 0), 1);
  int before = quarter->frameCount();
  ASSERT_TRUE(presentPicture(6));
  EXPECT_EQ(quarter->frameCount(), before) << "a disabled region is not shown";
}

// The YUY2 path's repacking, whole blocks of pairs and the pairs left over, byte for byte.
TEST(Yuy2Path, RepacksEveryPairAtThePitch) {
  for (int width : {352, 100, 30}) {
    const int height = 6, pitch = width * 2 + 10;
    std::vector<uint8_t> pic(static_cast<size_t>(width) * height * 3 / 2);
    for (size_t i = 0; i < pic.size(); ++i) pic[i] = static_cast<uint8_t>(i * 37 + i / 7);
    std::vector<uint8_t> out(static_cast<size_t>(pitch) * height, 0xEE);
    convertToYuy2(out.data(), pitch, pic.data(), width, height);
    const uint8_t* cb = pic.data() + width * height;
    const uint8_t* cr = cb + (width / 2) * (height / 2);
    int wrong = 0;
    for (int y = 0; y < height; ++y) {
      const uint8_t* row = out.data() + y * pitch;
      for (int i = 0; i < width / 2; ++i) {
        wrong += row[4 * i] != pic[y * width + 2 * i] || row[4 * i + 1] != cb[(y / 2) * (width / 2) + i] ||
                 row[4 * i + 2] != pic[y * width + 2 * i + 1] || row[4 * i + 3] != cr[(y / 2) * (width / 2) + i];
      }
      for (int x = width * 2; x < pitch; ++x) wrong += row[x] != 0xEE;
    }
    EXPECT_EQ(wrong, 0) << width;
  }
}

void paintNothing(LONG, HDC, LONG_PTR) {}

// Where the display can blit with colour conversion, the port's surface is I420 over the decoded
// picture itself, with an overlay asked for or not: nothing is copied or repacked, and the blit
// converts only the pixels it shows. A picture shrunk into a grid cell shows the colours the
// screen-format path (kept for a port with a painter) shows at the same source pixels.
TEST_F(Display, PlanarSurfaceShowsThePictureShrunkInItsColours) {
  auto cell = window(1, RECT{0, 0, 176, 144});
  portOf(8).overlayWanted = 0;
  for (LONG port : {7, 8}) {
    showing(port, gradientPicture(352, 288), true);
    EXPECT_TRUE(portOf(port).planarPath) << port;
    EXPECT_FALSE(portOf(port).yuy2Path);
  }
  ASSERT_TRUE(presentPicture(8));
  const ddraw::WindowFrame withoutOverlay = cell->lastFrame();
  ASSERT_TRUE(presentPicture(7));
  const ddraw::WindowFrame shrunk = cell->lastFrame();
  ASSERT_EQ(shrunk.width, 176);

  cell->setRect(RECT{0, 0, 352, 288});
  ASSERT_EQ(QXPlay_RigisterDrawFun(6, paintNothing, 0), 1);
  showing(6, gradientPicture(352, 288), true);
  EXPECT_FALSE(portOf(6).planarPath);
  ASSERT_TRUE(presentPicture(6));
  const ddraw::WindowFrame whole = cell->lastFrame();
  ASSERT_EQ(whole.width, 352);
  for (auto [x, y] : {std::pair{0, 0}, {60, 30}, {175, 143}, {100, 120}}) {
    expectNear(at(shrunk, x, y), at(whole, 2 * x, 2 * y), 3, "the source pixel of each shown one");
    expectNear(at(shrunk, x, y), at(withoutOverlay, x, y), 0, "the same blit without an overlay");
  }
}

TEST_F(Display, OverlayShowsOnlyWhileOneFileIsOpen) {
  ddraw::Hardware hw;
  hw.caps = ddraw::kCapsBlt | ddraw::kCapsHwOverlay | ddraw::kCapsOverlayFourcc | ddraw::kCapsOverlayStretch;
  resetLibrary(hw);
  auto sink = window(1, RECT{10, 10, 362, 298});
  showing(7, flatPicture(352, 288, 120, 90, 200), true);
  ASSERT_TRUE(portOf(7).overlaySurface);
  ASSERT_TRUE(portOf(7).yuy2Path);
  EXPECT_NE(lib().display.overlayFx.destColorKey.low, 0u);
  lib().openFiles = 1;
  ASSERT_TRUE(presentPicture(7));
  auto overlaid = sink->lastFrame();
  EXPECT_TRUE(overlaid.overlay);
  lib().openFiles = 2;
  ASSERT_TRUE(presentPicture(7));
  auto blitted = sink->lastFrame();
  EXPECT_FALSE(blitted.overlay) << "with two files open the overlay surface is blitted";
  expectNear(at(overlaid, 50, 50), at(blitted, 50, 50), 2, "same picture either way");
  EXPECT_GT(at(blitted, 50, 50).r, at(blitted, 50, 50).b) << "Cr 200 over Cb 90 reads red";
}

TEST_F(Display, LostSurfacesAreRestoredByTheNextPresentation) {
  auto sink = window(1, RECT{0, 0, 352, 288});
  showing(8, flatPicture(352, 288, 200, 128, 128), false);
  ASSERT_TRUE(presentPicture(8));
  ddraw::loseAllSurfaces();
  EXPECT_FALSE(presentPicture(8)) << "the loss is found, nothing is shown";
  EXPECT_EQ(sink->frameCount(), 1);
  EXPECT_TRUE(presentPicture(8));
  EXPECT_EQ(sink->frameCount(), 2);
}

TEST_F(Display, MissingSurfacesGiveErrorTwentyThree) {
  ddraw::Hardware noPrimary;
  noPrimary.failPrimary = true;
  resetLibrary(noPrimary);
  window(1, RECT{0, 0, 352, 288});
  showing(5, flatPicture(352, 288, 200, 128, 128), false);
  EXPECT_FALSE(presentPicture(5));
  EXPECT_EQ(QXPlay_GetLastError(5), kNoDisplaySurface);

  ddraw::Hardware noMemory;
  noMemory.failPlacements = ddraw::kCapsVideoMemory | ddraw::kCapsSystemMemory;
  resetLibrary(noMemory);
  openTestStream(6, kStreamMode0);
  setPicture(6, flatPicture(352, 288, 200, 128, 128), 352, 288);
  EXPECT_EQ(QXPlay_Play(6, testWindow(1)), 1) << "the port plays without display";
  EXPECT_EQ(portOf(6).surface, nullptr);
  EXPECT_EQ(QXPlay_GetLastError(6), kSurfaceFailed);
  EXPECT_FALSE(presentPicture(6));
}

// A window that checks every picture it is handed against the grey it should show.
class GreySink : public ddraw::MemoryWindowSink {
 public:
  GreySink(RECT r, int grey) : MemoryWindowSink(r), grey_(grey) {}
  void endFrame(bool overlay) override {
    MemoryWindowSink::endFrame(overlay);
    const ddraw::WindowFrame f = lastFrame();
    for (auto [x, y] : {std::pair{0, 0}, {f.width / 2, f.height / 2}, {f.width - 1, f.height - 1}}) {
      const Pixel p = at(f, x, y);
      if (std::abs(p.g - grey_) > 3) ++wrong;
    }
  }
  std::atomic<int> wrong{0};

 private:
  const int grey_;
};

TEST_F(Display, PortsPresentingAtOnceEachFillTheirOwnWindow) {
  // Y 200 and 60 at neutral chroma: greys 216 and 52.
  auto light = std::make_shared<GreySink>(RECT{0, 0, 176, 144}, 216);
  auto dark = std::make_shared<GreySink>(RECT{180, 0, 356, 144}, 52);
  ddraw::registerWindowSink(testWindow(1), light);
  ddraw::registerWindowSink(testWindow(2), dark);
  showing(5, flatPicture(352, 288, 200, 128, 128), false);
  showing(6, flatPicture(352, 288, 60, 128, 128), false);
  portOf(6).playWindow = testWindow(2);
  // Taking turns, then from two threads at once.
  constexpr int kTurns = 20, kPictures = 150;
  for (int i = 0; i < kTurns; ++i) {
    ASSERT_TRUE(presentPicture(5));
    ASSERT_TRUE(presentPicture(6));
  }
  std::atomic<int> failed{0}, ready{0};
  auto run = [&](LONG port) {
    ++ready;
    while (ready.load() < 2) std::this_thread::yield();
    for (int i = 0; i < kPictures; ++i)
      if (!presentPicture(port)) ++failed;
  };
  std::thread a(run, 5), b(run, 6);
  a.join();
  b.join();
  EXPECT_EQ(failed.load(), 0);
  EXPECT_EQ(light->frameCount(), kTurns + kPictures);
  EXPECT_EQ(dark->frameCount(), kTurns + kPictures);
  EXPECT_EQ(light->wrong.load(), 0) << "the light window showed the other port's picture";
  EXPECT_EQ(dark->wrong.load(), 0) << "the dark window showed the other port's picture";
}

TEST_F(Display, BlitFollowsItsWindowWhenItMovesOrChanges) {
  auto sink = window(1, RECT{0, 0, 176, 144});
  auto other = window(2, RECT{600, 400, 700, 480});
  showing(5, flatPicture(352, 288, 200, 128, 128), false);
  ASSERT_TRUE(presentPicture(5));
  // Moved and grown between two pictures: the next one is clipped to where the window is now.
  sink->setRect(RECT{300, 200, 520, 380});
  ASSERT_TRUE(presentPicture(5));
  ddraw::WindowFrame moved = sink->lastFrame();
  ASSERT_EQ(moved.width, 220);
  ASSERT_EQ(moved.height, 180);
  for (auto [x, y] : {std::pair{0, 0}, {110, 90}, {219, 179}}) expectNear(at(moved, x, y), Pixel{216, 216, 216}, 3, "moved");
  // Another play window for the port: the picture goes there, not to the first one.
  portOf(5).playWindow = testWindow(2);
  ASSERT_TRUE(presentPicture(5));
  EXPECT_EQ(sink->frameCount(), 2);
  ASSERT_EQ(other->frameCount(), 1);
  expectNear(at(other->lastFrame(), 99, 79), Pixel{216, 216, 216}, 3, "the new window");
}

TEST_F(Display, RefreshShowsThePictureOnlyWhilePaused) {
  auto sink = window(1, RECT{0, 0, 352, 288});
  showing(5, flatPicture(352, 288, 150, 128, 128), false);
  EXPECT_EQ(QXPlay_RefreshPlay(5), 0);
  EXPECT_EQ(QXPlay_GetLastError(5), kNotAllowed);
  portOf(5).playState = kPaused;
  EXPECT_EQ(QXPlay_RefreshPlayEx(5, 0), 1);
  EXPECT_EQ(sink->frameCount(), 1);
}

}  // namespace
