// Preview display: the card program's pictures reach the window in every surface format, through
// off-screen surfaces (with the draw hook) or the overlay and its colour key, and the placement
// the DSP is told follows the window.
#include "card_fixture.h"

#include <ddraw/ddraw.h>
#include <gdi/gdi.h>

namespace {

using cardtest::CardTest;

constexpr uint32_t kDestination = 2824, kFormat = 2828, kSize = 2832, kFullD1 = 2836;
constexpr uint32_t kMagenta = 0x00FF00FF;  // on the 32-bit screen

HWND testWindow(uintptr_t n) { return reinterpret_cast<HWND>(0x5150 + n); }

struct HookLog {
  std::atomic<int> calls{0};
  std::atomic<bool> badArgs{false};
  RECT expectSource{0, 0, 352, 288};
};
// Counts its calls and paints a red 4 x 4 box at (300, 250) of the source surface.
void drawHook(uint32_t channel, HDC dc, void* user, const RECT* source) {
  auto* log = static_cast<HookLog*>(user);
  const RECT& want = log->expectSource;
  if (channel != 0 || !dc || !source || source->left != want.left || source->top != want.top ||
      source->right != want.right || source->bottom != want.bottom)
    log->badArgs = true;
  HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
  RECT box{300, 250, 304, 254};
  FillRect(dc, &box, red);
  DeleteObject(red);
  ++log->calls;
}

struct Colour {
  int r, g, b;
};
// The scene's colour at (x, y) by the studio-range BT.601 equations.
Colour sceneColour(const mv::videoenc::Picture& p, int x, int y) {
  const double Y = p.y[static_cast<size_t>(y) * p.width + x] - 16.0;
  const size_t ci = static_cast<size_t>(y / 2) * p.chromaWidth() + x / 2;
  const double U = p.u[ci] - 128.0, V = p.v[ci] - 128.0;
  auto c = [](double v) { return static_cast<int>(std::clamp(v, 0.0, 255.0)); };
  return Colour{c(1.164 * Y + 1.596 * V), c(1.164 * Y - 0.392 * U - 0.813 * V), c(1.164 * Y + 2.017 * U)};
}
Colour frameColour(const ddraw::WindowFrame& f, int x, int y) {
  const uint8_t* p = &f.bgrx[(static_cast<size_t>(y) * f.width + x) * 4];
  return Colour{p[2], p[1], p[0]};
}

// The largest channel difference between the frame's area (fx, fy, w, h) and scene picture k of
// channel 0 scaled onto it, over a grid of samples; `skip` is left out.
int worstDifference(const ddraw::WindowFrame& f, int fx, int fy, int w, int h, int k, RECT skip = {}) {
  const auto scene = dspcore::card::scenePicture(0, k, 352, 288);
  int worst = 0;
  for (int y = 0; y < h; y += 5)
    for (int x = 0; x < w; x += 3) {
      if (x >= skip.left && x < skip.right && y >= skip.top && y < skip.bottom) continue;
      const Colour want = sceneColour(scene, x * 352 / w, y * 288 / h);
      const Colour got = frameColour(f, fx + x, fy + y);
      worst = std::max({worst, std::abs(want.r - got.r), std::abs(want.g - got.g), std::abs(want.b - got.b)});
    }
  return worst;
}
// The best match among the last pictures the program drew (the last one may not be shown yet).
int bestDifference(const ddraw::WindowFrame& f, int fx, int fy, int w, int h, RECT skip = {}) {
  const int drawn = dspcore::card::previewPicturesDrawn(0);
  int best = 1 << 20;
  for (int k = std::max(0, drawn - 3); k < drawn; ++k) best = std::min(best, worstDifference(f, fx, fy, w, h, k, skip));
  return best;
}

class CardPreview : public CardTest {
 protected:
  void SetUp() override {
    ddraw::setHardware(ddraw::Hardware{});
    CardTest::SetUp();
    ASSERT_EQ(InitDSPs(), 2u);
    handle_ = ChannelOpen(0);
    ASSERT_NE(handle_, 0xFFFFFFFFu);
    sink_ = std::make_shared<ddraw::MemoryWindowSink>(RECT{100, 50, 452, 338});
    ddraw::registerWindowSink(testWindow(0), sink_);
  }
  void TearDown() override {
    StopRegisterDrawFun(0);
    CardTest::TearDown();
    ddraw::unregisterWindowSink(testWindow(0));
    ddraw::setHardware(ddraw::Hardware{});
  }
  // A new display: the card's objects go, the hardware is as given.
  void hardware(const ddraw::Hardware& hw) {
    qx::releaseDisplay();
    ddraw::setHardware(hw);
  }
  // Fills a screen rectangle with a raw 32-bit value, as a window paints its background.
  static void paintScreen(RECT r, uint32_t value) {
    ddraw::Device* device = nullptr;
    ASSERT_EQ(ddraw::createDevice(nullptr, &device), ddraw::kOk);
    ddraw::SurfaceDesc desc;
    desc.flags = ddraw::kDescCaps;
    desc.caps = ddraw::kCapsPrimarySurface;
    ddraw::Surface* primary = nullptr;
    ASSERT_EQ(device->createSurface(&desc, &primary), ddraw::kOk);
    ASSERT_EQ(primary->lock(nullptr, &desc, ddraw::kLockWait), ddraw::kOk);
    ASSERT_EQ(desc.pixelFormat.rgbBitCount, 32u);
    for (LONG y = r.top; y < r.bottom; ++y)
      for (LONG x = r.left; x < r.right; ++x)
        std::memcpy(static_cast<uint8_t*>(desc.surface) + y * desc.pitch + x * 4, &value, 4);
    primary->unlock(nullptr);
    primary->release();
    device->release();
  }
  qx::ChannelState& channel() { return *qx::recordOf(handle_); }
  uint32_t word(uint32_t offset) { return qx::blockWord(channel(), offset); }
  static uint32_t sizeWord(int w, int h) { return static_cast<uint32_t>(h) + 65536u * static_cast<uint32_t>(w); }

  uint32_t handle_ = 0;
  std::shared_ptr<ddraw::MemoryWindowSink> sink_;
};

// Off-screen surfaces in every format the card knows: the window shows the program's picture
// with the hook's painting on it.
TEST_F(CardPreview, OffscreenPicturesReachTheWindowInEachFormat) {
  struct Case {
    int format;
    uint32_t code;
    int pitch;
    int tolerance;  // one step of the format's coarsest channel, and rounding
  };
  const Case cases[] = {
      {0, 128, 704, 4}, {1, 8, 704, 9}, {2, 16, 1056, 2}, {3, 32, 1408, 2}, {4, 4, 704, 9}, {5, 2, 352, 66},
  };
  HookLog log;
  ASSERT_EQ(RegisterDrawFun(0, drawHook, &log), QX_OK);
  EXPECT_EQ(RegisterDrawFun(32, drawHook, &log), QX_ERR_ARGUMENT);
  const RECT client{0, 0, 352, 288};
  for (const Case& t : cases) {
    SCOPED_TRACE(testing::Message() << "format " << t.format);
    qx::releaseDisplay();
    qx::card().settings.rgbformat = t.format;
    const int frames = sink_->frameCount(), calls = log.calls;
    ASSERT_EQ(StartVideoPreview(handle_, testWindow(0), &client, 0, 0, 0), QX_OK);
    EXPECT_EQ(channel().pixelFormat, t.format);
    EXPECT_EQ(word(kFormat), t.code + 65536u * static_cast<uint32_t>(t.pitch));
    EXPECT_EQ(word(kSize), sizeWord(352, 288));
    ASSERT_TRUE(sink_->waitFrames(frames + 3, 30000));
    ASSERT_EQ(StopVideoPreview(handle_), QX_OK);
    EXPECT_GE(log.calls - calls, 3) << "the hook runs for every picture shown";
    const auto f = sink_->lastFrame();
    ASSERT_EQ(f.width, 352);
    ASSERT_EQ(f.height, 288);
    EXPECT_LE(bestDifference(f, 0, 0, 352, 288, RECT{300, 250, 304, 254}), t.tolerance);
    const Colour box = frameColour(f, 301, 251);
    EXPECT_GE(box.r, 230);
    EXPECT_LE(box.g, 25);
    EXPECT_LE(box.b, 25);
  }
  EXPECT_FALSE(log.badArgs.load());
}

TEST_F(CardPreview, OffscreenPlacementFollowsTheWindow) {
  RECT moving{0, 0, 352, 288};
  ASSERT_EQ(StartVideoPreview(handle_, testWindow(0), &moving, 0, 0, 0), QX_OK);
  EXPECT_EQ(StartVideoPreview(handle_, testWindow(0), &moving, 0, 0, 0), QX_OK) << "already on";
  // A smaller rectangle: the DSP draws that size; the picture moves within a check.
  moving = RECT{10, 20, 110, 100};
  ASSERT_TRUE(waitFor([&] { return word(kSize) == sizeWord(100, 80); }));
  EXPECT_EQ(channel().screenRect[0], 110);
  EXPECT_EQ(channel().screenRect[1], 70);
  // A minimised window stops the drawing but not the preview.
  moving = RECT{0, 0, 0, 0};
  ASSERT_TRUE(waitFor([&] { return word(kSize) == 0; }));
  EXPECT_TRUE(channel().previewOn);
  ASSERT_EQ(StopVideoPreview(handle_), QX_OK);
  // StopVideoPreviewEx stops the drawing through an empty rectangle, without a command.
  RECT again{0, 0, 352, 288};
  ASSERT_EQ(StartVideoPreviewEx(handle_, testWindow(0), &again, 0, 0, 0), QX_OK);
  const auto before = dspcore::card::commandsSeen(0).size();
  ASSERT_EQ(StopVideoPreviewEx(handle_), QX_OK);
  ASSERT_TRUE(waitFor([&] { return word(kSize) == 0; }));
  EXPECT_EQ(dspcore::card::commandsSeen(0).size(), before);
  ASSERT_EQ(StopVideoPreview(handle_), QX_OK);
}

// A window of 704 x 576 or more takes the shared D1 surface.
TEST_F(CardPreview, LargeWindowsUseTheSharedD1Surface) {
  sink_->setRect(RECT{0, 0, 800, 600});
  const RECT client{0, 0, 800, 600};
  ASSERT_EQ(StartVideoPreview(handle_, testWindow(0), &client, 0, 0, 0), QX_OK);
  EXPECT_EQ(word(kSize), sizeWord(704, 576));
  EXPECT_EQ(word(kFullD1), 1u);
  EXPECT_TRUE(channel().useFullSurface);
  EXPECT_EQ(word(kFormat) >> 16, 704u * 2) << "the D1 surface's pitch";
  const int frames = sink_->frameCount();
  ASSERT_TRUE(sink_->waitFrames(frames + 2, 30000));
  ASSERT_EQ(StopVideoPreview(handle_), QX_OK);
  const auto f = sink_->lastFrame();
  ASSERT_EQ(f.width, 800);
  // The 704 x 576 picture stretched over the window's 800 x 600.
  const auto scaled = f;
  int worst = 1 << 20;
  const int drawn = dspcore::card::previewPicturesDrawn(0);
  for (int k = std::max(0, drawn - 3); k < drawn; ++k) {
    const auto scene = dspcore::card::scenePicture(0, k, 352, 288);
    int w = 0;
    for (int y = 0; y < 600; y += 7)
      for (int x = 0; x < 800; x += 5) {
        const int dx = x * 704 / 800, dy = y * 576 / 600;
        const Colour want = sceneColour(scene, dx * 352 / 704, dy * 288 / 576);
        const Colour got = frameColour(scaled, x, y);
        w = std::max({w, std::abs(want.r - got.r), std::abs(want.g - got.g), std::abs(want.b - got.b)});
      }
    worst = std::min(worst, w);
  }
  EXPECT_LE(worst, 9);
}

// Overlay mode: every channel draws into the desktop-sized overlay at its window's place, and the
// window shows it where its background holds the colour key.
TEST_F(CardPreview, OverlayShowsThroughTheKeyedWindowBackground) {
  paintScreen(RECT{100, 50, 452, 338}, kMagenta);
  paintScreen(RECT{100, 50, 120, 70}, 0);  // a corner of the window painted black: no video there
  const RECT client{0, 0, 352, 288};
  const int frames = sink_->frameCount();
  ASSERT_EQ(StartVideoPreview(handle_, testWindow(0), &client, 1, 0, 0), QX_OK);
  EXPECT_EQ(qx::card().settings.overlay, 1);
  EXPECT_EQ(channel().pixelFormat, 0) << "UYVY is tried first";
  EXPECT_EQ(word(kFormat), 128u + 65536u * 1024 * 2);
  EXPECT_EQ(word(kSize), sizeWord(352, 288));
  EXPECT_EQ(word(kFullD1), 0u);
  ASSERT_TRUE(waitFor([&] { return dspcore::card::previewPicturesDrawn(0) >= 3; }));
  ASSERT_TRUE(sink_->waitFrames(frames + 2, 30000)) << "the service thread refreshes the overlay";
  EXPECT_TRUE(sink_->lastFrame().overlay);
  ASSERT_EQ(StopVideoPreview(handle_), QX_OK);
  ASSERT_TRUE(ddraw::paintWindow(testWindow(0)));
  const auto f = sink_->lastFrame();
  ASSERT_TRUE(f.overlay);
  EXPECT_LE(worstDifference(f, 0, 0, 352, 288, dspcore::card::previewPicturesDrawn(0) - 1, RECT{0, 0, 20, 20}), 4);
  const Colour corner = frameColour(f, 5, 5);
  EXPECT_EQ(corner.r + corner.g + corner.b, 0);

  // The two DSPs' pictures share the overlay, each at its own window.
  auto second = std::make_shared<ddraw::MemoryWindowSink>(RECT{500, 400, 676, 544});
  ddraw::registerWindowSink(testWindow(1), second);
  paintScreen(RECT{500, 400, 676, 544}, kMagenta);
  const uint32_t other = ChannelOpen(1);
  ASSERT_NE(other, 0xFFFFFFFFu);
  const RECT quarter{0, 0, 176, 144};
  ASSERT_EQ(StartVideoPreview(handle_, testWindow(0), &client, 1, 0, 0), QX_OK);
  ASSERT_EQ(StartVideoPreview(other, testWindow(1), &quarter, 1, 0, 0), QX_OK);
  const uint32_t firstAt = word(kDestination), secondAt = qx::blockWord(*qx::recordOf(other), kDestination);
  EXPECT_EQ(secondAt - firstAt, (400u - 50) * 2048 + (500 - 100) * 2);
  EXPECT_EQ(qx::blockWord(*qx::recordOf(other), kSize), sizeWord(176, 144));
  ASSERT_TRUE(waitFor([&] { return dspcore::card::previewPicturesDrawn(1) >= 2; }));
  ASSERT_EQ(StopVideoPreview(other), QX_OK);
  ASSERT_EQ(StopVideoPreview(handle_), QX_OK);
  ASSERT_TRUE(ddraw::paintWindow(testWindow(1)));
  const auto q = second->lastFrame();
  ASSERT_TRUE(q.overlay);
  // Channel 1's marks, at half size: two bright squares on its dark strip.
  auto luma = [&](int x, int y) {
    const Colour c = frameColour(q, x, y);
    return (c.r * 77 + c.g * 150 + c.b * 29) / 256;
  };
  EXPECT_GT(luma(3, 3), 200);
  EXPECT_GT(luma(11, 3), 200);
  EXPECT_LT(luma(7, 3), 40);
  EXPECT_LT(luma(19, 3), 40);
  ddraw::unregisterWindowSink(testWindow(1));
}

TEST_F(CardPreview, OverlayPlacementClipsToTheDesktopAndHonoursFullScreenD1) {
  struct Case {
    const char* what;
    RECT window;
    int fullScreenD1;
    uint32_t size;
    uint32_t fullD1;
  };
  const Case cases[] = {
      {"dragged partly off the desktop", {900, 600, 1252, 888}, 0, 168 + 65536u * 124, 0},
      {"full screen", {0, 0, 1024, 768}, 0, 768 + 65536u * 1024, 0},
      {"full screen, D1 at most", {0, 0, 1024, 768}, 1, 576 + 65536u * 704, 1},
  };
  for (const Case& t : cases) {
    SCOPED_TRACE(t.what);
    qx::card().settings.FullScreenD1 = t.fullScreenD1;
    sink_->setRect(t.window);
    const RECT client{0, 0, t.window.right - t.window.left, t.window.bottom - t.window.top};
    ASSERT_EQ(StartVideoPreview(handle_, testWindow(0), &client, 1, 0, 0), QX_OK);
    EXPECT_EQ(word(kSize), t.size);
    EXPECT_EQ(word(kFullD1), t.fullD1);
    ASSERT_EQ(StopVideoPreview(handle_), QX_OK);
  }
  // With the D1 cut the picture is blitted from the overlay, after the hook, key or not.
  HookLog log;
  log.expectSource = RECT{0, 0, 704, 576};
  ASSERT_EQ(RegisterDrawFun(0, drawHook, &log), QX_OK);
  const RECT client{0, 0, 1024, 768};
  ASSERT_EQ(StartVideoPreview(handle_, testWindow(0), &client, 1, 0, 0), QX_OK);
  ASSERT_TRUE(waitFor([&] { return log.calls >= 3; }));
  ASSERT_EQ(StopVideoPreview(handle_), QX_OK);
  EXPECT_FALSE(log.badArgs.load());
  const auto f = sink_->lastFrame();
  EXPECT_FALSE(f.overlay);
  EXPECT_LE(bestDifference(f, 0, 0, 704, 576, RECT{300, 250, 304, 254}), 4);
}

// Overlay is used only when the caller, the setting and the display all allow it; otherwise the
// preview goes through off-screen surfaces, and a failed overlay clears the setting.
TEST_F(CardPreview, OverlayFallsBackToOffscreenSurfaces) {
  struct Case {
    const char* what;
    ddraw::Hardware hw;
    uint32_t wanted;
    int setting;
    int format;
    int pitch;  // 2048: the 1024-wide overlay; 704: a channel's own surface
    int settingAfter;
  };
  ddraw::Hardware plain, noOverlay, failing, noYuv;
  noOverlay.caps = ddraw::kCapsBlt | ddraw::kCapsBltStretch;
  failing.failOverlay = true;
  noYuv.failFourcc = true;
  const Case cases[] = {
      {"overlay", plain, 1, 1, 0, 2048, 1},
      {"not wanted by the caller", plain, 0, 1, 1, 704, 0},
      {"setting off", plain, 1, 0, 1, 704, 0},
      {"display without overlay", noOverlay, 1, 1, 1, 704, 0},
      {"overlay creation fails", failing, 1, 1, 1, 704, 0},
      {"no YUV overlay: 5-6-5", noYuv, 1, 1, 1, 2048, 1},
  };
  const RECT client{0, 0, 352, 288};
  for (const Case& t : cases) {
    SCOPED_TRACE(t.what);
    hardware(t.hw);
    ASSERT_EQ(SetPreviewOverlayMode(static_cast<uint32_t>(t.setting)), QX_OK);
    ASSERT_EQ(StartVideoPreview(handle_, testWindow(0), &client, t.wanted, 0, 0), QX_OK);
    EXPECT_EQ(channel().pixelFormat, t.format);
    EXPECT_EQ(word(kFormat) >> 16, static_cast<uint32_t>(t.pitch));
    EXPECT_EQ(qx::card().settings.overlay, t.settingAfter);
    // A lost display is restored in either mode and keeps the placement.
    const uint32_t placed = word(kDestination);
    ddraw::loseAllSurfaces();
    EXPECT_EQ(RestoreOverlay(0), 1u);
    EXPECT_EQ(word(kDestination), placed);
    if (t.pitch == 704) EXPECT_EQ(RestoreOverlay(1), 0u) << "off-screen: DSP 1 has no surface";
    ASSERT_EQ(StopVideoPreview(handle_), QX_OK);
  }
  // A display that can neither overlay nor blit has nothing to preview with.
  ddraw::Hardware none;
  none.caps = 0;
  hardware(none);
  EXPECT_EQ(StartVideoPreview(handle_, testWindow(0), &client, 1, 0, 0), QX_ERR_CLIPPER);
  EXPECT_FALSE(channel().previewOn);
}

TEST_F(CardPreview, ColourKeyIsKeptWithRedAndBlueExchanged) {
  EXPECT_EQ(SetOverlayColorKey(0x123456), 0x563412u);
  EXPECT_EQ(qx::previewHooks().colourKey, 0x563412u);
  EXPECT_EQ(SetOverlayColorKey(0xFF00FF), 0xFF00FFu);
}

}  // namespace
