#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <vector>

#include <ddraw/ddraw.h>
#include <gdi/gdi.h>
#include <gdi/window.h>

namespace {

using namespace ddraw;

HWND fakeWindow(uintptr_t n) { return reinterpret_cast<HWND>(0x7000 + n); }

class DdrawTest : public ::testing::Test {
 protected:
  void SetUp() override { configure(Hardware{}); }
  void TearDown() override {
    if (primary_) primary_->release();
    if (clipper_) clipper_->release();
    if (device_) device_->release();
    unregisterWindowSink(fakeWindow(1));
    unregisterWindowSink(fakeWindow(2));
    setHardware(Hardware{});
  }
  void configure(const Hardware& hw) {
    setHardware(hw);
    ASSERT_EQ(createDevice(nullptr, &device_), kOk);
    SurfaceDesc pd;
    pd.flags = kDescCaps;
    pd.caps = kCapsPrimarySurface;
    ASSERT_EQ(device_->createSurface(&pd, &primary_), kOk);
    ASSERT_EQ(device_->createClipper(0, &clipper_), kOk);
    ASSERT_EQ(primary_->setClipper(clipper_), kOk);
  }
  Surface* offscreen(int w, int h, bool yuy2, uint32_t caps = kCapsOffscreenPlain) {
    SurfaceDesc d;
    d.flags = kDescCaps | kDescWidth | kDescHeight;
    d.width = static_cast<uint32_t>(w);
    d.height = static_cast<uint32_t>(h);
    d.caps = caps;
    if (yuy2) {
      d.flags |= kDescPixelFormat;
      d.pixelFormat.flags = kPixelFourcc;
      d.pixelFormat.fourcc = kFourccYuy2;
    }
    Surface* s = nullptr;
    EXPECT_EQ(device_->createSurface(&d, &s), kOk);
    return s;
  }
  std::shared_ptr<MemoryWindowSink> window(uintptr_t n, RECT r) {
    auto sink = std::make_shared<MemoryWindowSink>(r);
    registerWindowSink(fakeWindow(n), sink);
    return sink;
  }
  // Fills an RGB surface with colour c (R, G, B) or a YUY2 one with the matching Y, Cb, Cr.
  static void fill(Surface* s, uint8_t r, uint8_t g, uint8_t b) {
    SurfaceDesc d;
    ASSERT_EQ(s->lock(nullptr, &d, kLockWait | kLockWriteOnly), kOk);
    auto* bits = static_cast<uint8_t*>(d.surface);
    for (uint32_t y = 0; y < d.height; ++y) {
      uint8_t* row = bits + y * static_cast<uint32_t>(d.pitch);
      for (uint32_t x = 0; x < d.width; ++x) {
        if (d.pixelFormat.flags & kPixelFourcc) {
          int yy = ((66 * r + 129 * g + 25 * b + 128) >> 8) + 16;
          int u = ((-38 * r - 74 * g + 112 * b + 128) >> 8) + 128;
          int v = ((112 * r - 94 * g - 18 * b + 128) >> 8) + 128;
          row[x * 2] = static_cast<uint8_t>(yy);
          row[x * 2 + 1] = static_cast<uint8_t>((x & 1) ? v : u);
        } else if (d.pixelFormat.rgbBitCount == 16) {
          uint16_t p = static_cast<uint16_t>(((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3));
          std::memcpy(row + x * 2, &p, 2);
        } else {
          uint32_t bpp = d.pixelFormat.rgbBitCount / 8;
          row[x * bpp] = b;
          row[x * bpp + 1] = g;
          row[x * bpp + 2] = r;
        }
      }
    }
    ASSERT_EQ(s->unlock(nullptr), kOk);
  }
  static void expectPixel(const WindowFrame& f, int x, int y, int r, int g, int b, int tolerance) {
    ASSERT_LT(x, f.width);
    ASSERT_LT(y, f.height);
    const uint8_t* p = &f.bgrx[(static_cast<size_t>(y) * f.width + x) * 4];
    EXPECT_NEAR(p[2], r, tolerance) << "at " << x << "," << y;
    EXPECT_NEAR(p[1], g, tolerance) << "at " << x << "," << y;
    EXPECT_NEAR(p[0], b, tolerance) << "at " << x << "," << y;
  }

  Device* device_ = nullptr;
  Surface* primary_ = nullptr;
  Clipper* clipper_ = nullptr;
};

struct FormatCase {
  int screenBits;
  bool yuy2Source;
  int tolerance;
};

class BlitFormats : public DdrawTest, public ::testing::WithParamInterface<FormatCase> {};

// A blit to the primary converts the surface's format to the screen's, stretches it onto the
// window's rectangle and hands the window its client area.
TEST_P(BlitFormats, StretchedPictureReachesWindowInScreenColours) {
  Hardware hw;
  hw.bitsPerPixel = GetParam().screenBits;
  TearDown();
  configure(hw);
  auto sink = window(1, RECT{100, 50, 100 + 176, 50 + 144});
  ASSERT_EQ(clipper_->setHWnd(0, fakeWindow(1)), kOk);
  Surface* s = offscreen(352, 288, GetParam().yuy2Source);
  fill(s, 200, 40, 90);
  RECT dst{100, 50, 276, 194};
  ASSERT_EQ(primary_->blt(&dst, s, nullptr, kBltWait), kOk);
  ASSERT_EQ(sink->frameCount(), 1);
  WindowFrame f = sink->lastFrame();
  EXPECT_EQ(f.width, 176);
  EXPECT_EQ(f.height, 144);
  for (auto [x, y] : {std::pair{0, 0}, {175, 143}, {88, 70}}) expectPixel(f, x, y, 200, 40, 90, GetParam().tolerance);
  s->release();
}

INSTANTIATE_TEST_SUITE_P(Screens, BlitFormats,
                         ::testing::Values(FormatCase{32, false, 0}, FormatCase{24, false, 0}, FormatCase{16, false, 8},
                                           FormatCase{32, true, 4}, FormatCase{16, true, 10}));

// A system-memory I420 surface pointed at the caller's picture shows that picture, shrunk, with no
// copy: the next blit shows what the caller's memory holds then. Given back its own memory, the
// surface shows that again. Video memory cannot be pointed elsewhere.
TEST_F(DdrawTest, SurfaceOverCallerMemoryShowsTheCallersPicture) {
  auto sink = window(1, RECT{0, 0, 88, 72});
  ASSERT_EQ(clipper_->setHWnd(0, fakeWindow(1)), kOk);
  SurfaceDesc d;
  d.flags = kDescCaps | kDescWidth | kDescHeight | kDescPixelFormat;
  d.width = 64;
  d.height = 48;
  d.caps = kCapsOffscreenPlain | kCapsSystemMemory;
  d.pixelFormat.flags = kPixelFourcc;
  d.pixelFormat.fourcc = kFourccI420;
  Surface* s = nullptr;
  ASSERT_EQ(device_->createSurface(&d, &s), kOk);
  // A 176 x 144 picture: Y 235 with neutral chroma (white), planes at stride 176 and 88.
  std::vector<uint8_t> picture(176 * 144 * 3 / 2, 128);
  std::fill(picture.begin(), picture.begin() + 176 * 144, uint8_t{235});
  SurfaceDesc at;
  at.flags = kDescLpSurface | kDescPitch | kDescWidth | kDescHeight;
  at.surface = picture.data();
  at.pitch = 176;
  at.width = 176;
  at.height = 144;
  ASSERT_EQ(s->setSurfaceDesc(&at, 0), kOk);
  RECT dst{0, 0, 88, 72};
  ASSERT_EQ(primary_->blt(&dst, s, nullptr, kBltWait), kOk);
  expectPixel(sink->lastFrame(), 40, 40, 255, 255, 255, 2);
  // Black now, and a red bottom-right quarter (Cr high, Cb low) in the caller's chroma planes.
  std::fill(picture.begin(), picture.begin() + 176 * 144, uint8_t{81});
  for (int y = 36; y < 72; ++y)
    for (int x = 44; x < 88; ++x) {
      picture[176 * 144 + y * 88 + x] = 90;             // U
      picture[176 * 144 + 88 * 72 + y * 88 + x] = 240;  // V
    }
  ASSERT_EQ(primary_->blt(&dst, s, nullptr, kBltWait), kOk);
  WindowFrame f = sink->lastFrame();
  expectPixel(f, 10, 10, 76, 76, 76, 2);  // studio-range 81
  EXPECT_GT(f.bgrx[(60 * 88 + 70) * 4 + 2], 150) << "red where the caller's chroma says so";
  SurfaceDesc own;
  own.flags = kDescLpSurface;
  ASSERT_EQ(s->setSurfaceDesc(&own, 0), kOk);
  SurfaceDesc back;
  ASSERT_EQ(s->getSurfaceDesc(&back), kOk);
  EXPECT_EQ(back.width, 64u);
  s->release();
  Surface* video = offscreen(64, 48, true, kCapsOffscreenPlain | kCapsVideoMemory);
  EXPECT_EQ(video->setSurfaceDesc(&at, 0), kErrInvalidParams);
  video->release();
}

// The clipper keeps a blit inside its window: screen memory outside it is untouched, and a
// window whose picture is not blitted gets nothing.
TEST_F(DdrawTest, BlitIsClippedToTheClipperWindow) {
  auto inside = window(1, RECT{10, 10, 60, 40});
  auto other = window(2, RECT{0, 0, 200, 200});
  ASSERT_EQ(clipper_->setHWnd(0, fakeWindow(1)), kOk);
  Surface* s = offscreen(64, 64, false);
  fill(s, 255, 255, 255);
  RECT dst{0, 0, 100, 100};  // larger than the window
  ASSERT_EQ(primary_->blt(&dst, s, nullptr, kBltWait), kOk);
  EXPECT_EQ(other->frameCount(), 0);
  SurfaceDesc d;
  ASSERT_EQ(primary_->lock(nullptr, &d, kLockWait), kOk);
  auto px = [&](int x, int y) { return static_cast<uint8_t*>(d.surface)[y * d.pitch + x * 4]; };
  EXPECT_EQ(px(10, 10), 255);
  EXPECT_EQ(px(59, 39), 255);
  EXPECT_EQ(px(9, 10), 0);
  EXPECT_EQ(px(60, 39), 0);
  EXPECT_EQ(px(59, 40), 0);
  ASSERT_EQ(primary_->unlock(nullptr), kOk);
  s->release();
}

// An overlay replaces only the screen pixels that hold the destination colour key, which a
// caller paints through a device context on the primary.
TEST_F(DdrawTest, OverlayShowsThroughTheColourKeyOnly) {
  auto sink = window(1, RECT{0, 0, 40, 20});
  ASSERT_EQ(clipper_->setHWnd(0, fakeWindow(1)), kOk);
  HDC dc = nullptr;
  ASSERT_EQ(primary_->getDC(&dc), kOk);
  HBRUSH key = CreateSolidBrush(RGB(0, 6, 0));
  RECT keyed{0, 0, 20, 20};
  FillRect(dc, &keyed, key);
  DeleteObject(key);
  ASSERT_EQ(primary_->releaseDC(dc), kOk);
  SurfaceDesc d;
  ASSERT_EQ(primary_->lock(nullptr, &d, kLockWait), kOk);
  uint32_t value;
  std::memcpy(&value, d.surface, 4);
  ASSERT_EQ(primary_->unlock(nullptr), kOk);

  Surface* overlay = offscreen(40, 20, true, kCapsOverlay | kCapsVideoMemory);
  ASSERT_NE(overlay, nullptr);
  fill(overlay, 250, 250, 250);
  OverlayFx fx;
  fx.destColorKey = ColorKey{value, value};
  RECT dst{0, 0, 40, 20};
  ASSERT_EQ(overlay->updateOverlay(nullptr, primary_, &dst, kOverlayShow | kOverlayDestKeyOverride, &fx), kOk);
  WindowFrame f = sink->lastFrame();
  ASSERT_EQ(f.width, 40);
  EXPECT_TRUE(f.overlay);
  expectPixel(f, 5, 5, 250, 250, 250, 4);
  expectPixel(f, 30, 5, 0, 0, 0, 0);
  // Mixed in at every presentation, not copied into the screen: the key stays on the screen, so a
  // new overlay picture shows at the next paint without another update.
  ASSERT_EQ(primary_->lock(nullptr, &d, kLockWait), kOk);
  uint32_t still;
  std::memcpy(&still, d.surface, 4);
  ASSERT_EQ(primary_->unlock(nullptr), kOk);
  EXPECT_EQ(still, value);
  fill(overlay, 20, 200, 20);
  ASSERT_TRUE(paintWindow(fakeWindow(1)));
  expectPixel(sink->lastFrame(), 5, 5, 20, 200, 20, 6);
  // A window elsewhere on the screen is presented with the overlay too, when it is under it.
  auto other = window(2, RECT{10, 0, 30, 20});
  ASSERT_EQ(overlay->updateOverlay(nullptr, primary_, &dst, kOverlayShow | kOverlayDestKeyOverride, &fx), kOk);
  ASSERT_EQ(other->frameCount(), 1);
  expectPixel(other->lastFrame(), 0, 0, 20, 200, 20, 6);
  expectPixel(other->lastFrame(), 15, 0, 0, 0, 0, 0);
  // A window of the GUI that shows no display (its sink registered with platform/gdi only, as
  // every dialog has one) is left alone under an overlay, until a clipper names it.
  auto plain = std::make_shared<MemoryWindowSink>(RECT{0, 0, 40, 20});
  gdi::setWindowSink(fakeWindow(3), plain);
  ASSERT_EQ(overlay->updateOverlay(nullptr, primary_, &dst, kOverlayShow | kOverlayDestKeyOverride, &fx), kOk);
  EXPECT_EQ(plain->frameCount(), 0);
  ASSERT_EQ(clipper_->setHWnd(0, fakeWindow(3)), kOk);
  ASSERT_EQ(overlay->updateOverlay(nullptr, primary_, &dst, kOverlayShow | kOverlayDestKeyOverride, &fx), kOk);
  EXPECT_EQ(plain->frameCount(), 1);
  ASSERT_EQ(clipper_->setHWnd(0, fakeWindow(1)), kOk);
  gdi::setWindowSink(fakeWindow(3), nullptr);
  // Hidden, or released, it is gone from the picture.
  ASSERT_EQ(overlay->updateOverlay(nullptr, primary_, &dst, kOverlayHide, nullptr), kOk);
  EXPECT_FALSE(sink->lastFrame().overlay);
  expectPixel(sink->lastFrame(), 5, 5, 0, 6, 0, 0);
  ASSERT_EQ(overlay->updateOverlay(nullptr, primary_, &dst, kOverlayShow | kOverlayDestKeyOverride, &fx), kOk);
  EXPECT_TRUE(sink->lastFrame().overlay);
  overlay->release();
  ASSERT_TRUE(paintWindow(fakeWindow(1)));
  EXPECT_FALSE(sink->lastFrame().overlay);
  EXPECT_FALSE(paintWindow(fakeWindow(9))) << "an unknown window";
}

// Every surface format, filled here by its own layout, reaches a 32-bit window in its colours.
TEST_F(DdrawTest, EverySurfaceFormatBlitsInItsColours) {
  struct Case {
    const char* what;
    PixelFormat pf;
    int bytes;
    // The stored bytes of colour (r, g, b) at column x.
    std::function<void(uint8_t*, int, uint8_t, uint8_t, uint8_t)> put;
    int tolerance;
  };
  auto rgbFormat = [](uint32_t bits, uint32_t r, uint32_t g, uint32_t b, uint32_t x) {
    PixelFormat pf;
    pf.flags = kPixelRgb;
    pf.rgbBitCount = bits;
    pf.rMask = r;
    pf.gMask = g;
    pf.bMask = b;
    pf.xMask = x;
    return pf;
  };
  auto yuv = [](uint32_t fourcc) {
    PixelFormat pf;
    pf.flags = kPixelFourcc;
    pf.fourcc = fourcc;
    return pf;
  };
  // BT.601 studio range, in floating point.
  auto toYuv = [](uint8_t r, uint8_t g, uint8_t b, int* y, int* u, int* v) {
    *y = static_cast<int>(std::lround(16 + 0.257 * r + 0.504 * g + 0.098 * b));
    *u = static_cast<int>(std::lround(128 - 0.148 * r - 0.291 * g + 0.439 * b));
    *v = static_cast<int>(std::lround(128 + 0.439 * r - 0.368 * g - 0.071 * b));
  };
  const Case cases[] = {
      {"5-6-5", rgbFormat(16, 0xF800, 0x07E0, 0x001F, 0), 2,
       [](uint8_t* p, int, uint8_t r, uint8_t g, uint8_t b) {
         const uint16_t v = static_cast<uint16_t>((r >> 3) << 11 | (g >> 2) << 5 | b >> 3);
         std::memcpy(p, &v, 2);
       },
       8},
      {"5-5-5", rgbFormat(16, 0x7C00, 0x03E0, 0x001F, 0x8000), 2,
       [](uint8_t* p, int, uint8_t r, uint8_t g, uint8_t b) {
         const uint16_t v = static_cast<uint16_t>((r >> 3) << 10 | (g >> 3) << 5 | b >> 3);
         std::memcpy(p, &v, 2);
       },
       8},
      {"3-3-2", rgbFormat(8, 0xE0, 0x1C, 0x03, 0), 1,
       [](uint8_t* p, int, uint8_t r, uint8_t g, uint8_t b) { *p = static_cast<uint8_t>((r & 0xE0) | (g >> 5) << 2 | b >> 6); },
       64},
      {"8-8-8", rgbFormat(24, 0xFF0000, 0xFF00, 0xFF, 0), 3,
       [](uint8_t* p, int, uint8_t r, uint8_t g, uint8_t b) { p[0] = b, p[1] = g, p[2] = r; }, 0},
      {"8-8-8-8", rgbFormat(32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000u), 4,
       [](uint8_t* p, int, uint8_t r, uint8_t g, uint8_t b) { p[0] = b, p[1] = g, p[2] = r, p[3] = 0xFF; }, 0},
      {"UYVY", yuv(kFourccUyvy), 2,
       [toYuv](uint8_t* p, int x, uint8_t r, uint8_t g, uint8_t b) {
         int y, u, v;
         toYuv(r, g, b, &y, &u, &v);
         p[0] = static_cast<uint8_t>(x % 2 ? v : u);
         p[1] = static_cast<uint8_t>(y);
       },
       6},
      {"YUY2", yuv(kFourccYuy2), 2,
       [toYuv](uint8_t* p, int x, uint8_t r, uint8_t g, uint8_t b) {
         int y, u, v;
         toYuv(r, g, b, &y, &u, &v);
         p[0] = static_cast<uint8_t>(y);
         p[1] = static_cast<uint8_t>(x % 2 ? v : u);
       },
       6},
  };
  const uint8_t colours[][3] = {{200, 40, 90}, {255, 255, 255}, {0, 0, 0}, {30, 160, 230}};
  auto sink = window(1, RECT{0, 0, 64, 16});
  ASSERT_EQ(clipper_->setHWnd(0, fakeWindow(1)), kOk);
  for (const Case& t : cases) {
    SCOPED_TRACE(t.what);
    SurfaceDesc d;
    d.flags = kDescCaps | kDescWidth | kDescHeight | kDescPixelFormat;
    d.width = 64;
    d.height = 16;
    d.caps = kCapsOffscreenPlain | kCapsVideoMemory;
    d.pixelFormat = t.pf;
    Surface* s = nullptr;
    ASSERT_EQ(device_->createSurface(&d, &s), kOk);
    SurfaceDesc got;
    ASSERT_EQ(s->lock(nullptr, &got, kLockWait), kOk);
    EXPECT_EQ(got.pixelFormat.rgbBitCount, static_cast<uint32_t>(t.bytes * 8));
    for (int y = 0; y < 16; ++y)
      for (int x = 0; x < 64; ++x) {
        const uint8_t* c = colours[x / 16];
        t.put(static_cast<uint8_t*>(got.surface) + y * got.pitch + x * t.bytes, x, c[0], c[1], c[2]);
      }
    ASSERT_EQ(s->unlock(nullptr), kOk);
    const RECT onto{0, 0, 64, 16};
    ASSERT_EQ(primary_->blt(&onto, s, nullptr, kBltWait), kOk);
    for (int k = 0; k < 4; ++k) expectPixel(sink->lastFrame(), 16 * k + 7, 8, colours[k][0], colours[k][1], colours[k][2], t.tolerance);
    s->release();
  }
  PixelFormat odd = rgbFormat(16, 0x0F00, 0x00F0, 0x000F, 0xF000);
  SurfaceDesc d;
  d.flags = kDescCaps | kDescWidth | kDescHeight | kDescPixelFormat;
  d.width = d.height = 8;
  d.caps = kCapsOffscreenPlain;
  d.pixelFormat = odd;
  Surface* s = nullptr;
  EXPECT_EQ(device_->createSurface(&d, &s), kErrInvalidPixelFormat) << "4-4-4-4 is not made";
}

// A device context on an RGB surface draws into its memory.
TEST_F(DdrawTest, DeviceContextDrawsIntoSurfaceMemory) {
  Surface* s = offscreen(32, 32, false);
  HDC dc = nullptr;
  ASSERT_EQ(s->getDC(&dc), kOk);
  SurfaceDesc d;
  EXPECT_EQ(s->lock(nullptr, &d, kLockWait), kErrLocked);  // the context holds it
  HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
  RECT r{4, 4, 8, 8};
  FillRect(dc, &r, red);
  DeleteObject(red);
  ASSERT_EQ(s->releaseDC(dc), kOk);
  ASSERT_EQ(s->lock(nullptr, &d, kLockWait), kOk);
  const uint8_t* p = static_cast<uint8_t*>(d.surface) + 5 * d.pitch + 5 * 4;
  EXPECT_EQ(p[2], 255);
  EXPECT_EQ(p[1], 0);
  ASSERT_EQ(s->unlock(nullptr), kOk);
  s->release();
}

// Formats GDI cannot draw into get a context over a copy: what is drawn comes back in the
// surface's format, every other pixel keeps its exact stored value.
TEST_F(DdrawTest, ContextsOnOtherFormatsChangeOnlyWhatIsDrawn) {
  struct Case {
    const char* what;
    PixelFormat pf;
    std::vector<uint8_t> red;  // the stored bytes of pure red (of a pair for YUV)
  };
  PixelFormat p555;
  p555.flags = kPixelRgb;
  p555.rgbBitCount = 16;
  p555.rMask = 0x7C00;
  p555.gMask = 0x03E0;
  p555.bMask = 0x001F;
  PixelFormat p332;
  p332.flags = kPixelRgb;
  p332.rgbBitCount = 8;
  PixelFormat uyvy;
  uyvy.flags = kPixelFourcc;
  uyvy.fourcc = kFourccUyvy;
  const Case cases[] = {{"5-5-5", p555, {0x00, 0x7C}}, {"3-3-2", p332, {0xE0}}, {"UYVY", uyvy, {}}};
  for (const Case& t : cases) {
    SCOPED_TRACE(t.what);
    SurfaceDesc d;
    d.flags = kDescCaps | kDescWidth | kDescHeight | kDescPixelFormat;
    d.width = d.height = 16;
    d.caps = kCapsOffscreenPlain;
    d.pixelFormat = t.pf;
    Surface* s = nullptr;
    ASSERT_EQ(device_->createSurface(&d, &s), kOk);
    SurfaceDesc got;
    ASSERT_EQ(s->lock(nullptr, &got, kLockWait), kOk);
    const size_t bytes = static_cast<size_t>(got.pitch) * 16;
    auto* bits = static_cast<uint8_t*>(got.surface);
    for (size_t i = 0; i < bytes; ++i) bits[i] = static_cast<uint8_t>(i * 37 + 11);
    const std::vector<uint8_t> before(bits, bits + bytes);
    ASSERT_EQ(s->unlock(nullptr), kOk);
    HDC dc = nullptr;
    ASSERT_EQ(s->getDC(&dc), kOk);
    HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
    RECT box{4, 4, 8, 8};
    FillRect(dc, &box, red);
    DeleteObject(red);
    ASSERT_EQ(s->releaseDC(dc), kOk);
    ASSERT_EQ(s->lock(nullptr, &got, kLockWait), kOk);
    const int bpp = static_cast<int>(got.pixelFormat.rgbBitCount / 8);
    for (int y = 0; y < 16; ++y)
      for (int x = 0; x < 16; ++x) {
        const uint8_t* now = bits + y * got.pitch + x * bpp;
        const uint8_t* was = before.data() + y * got.pitch + x * bpp;
        const bool inside = x >= 4 && x < 8 && y >= 4 && y < 8;
        if (!inside) {
          ASSERT_EQ(std::memcmp(now, was, static_cast<size_t>(bpp)), 0) << x << "," << y;
        } else if (!t.red.empty()) {
          ASSERT_EQ(std::memcmp(now, t.red.data(), t.red.size()), 0) << x << "," << y;
        } else {
          EXPECT_NEAR(now[1], 82, 2) << "red's luma at " << x << "," << y;
          EXPECT_NEAR(now[0], x % 2 ? 240 : 90, 2) << "red's chroma";
        }
      }
    ASSERT_EQ(s->unlock(nullptr), kOk);
    s->release();
  }
}

// Lost surfaces refuse locks and blits until restored.
TEST_F(DdrawTest, LostSurfacesRefuseUntilRestored) {
  auto sink = window(1, RECT{0, 0, 16, 16});
  ASSERT_EQ(clipper_->setHWnd(0, fakeWindow(1)), kOk);
  Surface* s = offscreen(16, 16, false);
  loseAllSurfaces();
  SurfaceDesc d;
  EXPECT_EQ(s->lock(nullptr, &d, kLockWait), kErrSurfaceLost);
  EXPECT_EQ(primary_->blt(nullptr, s, nullptr, kBltWait), kErrSurfaceLost);
  EXPECT_EQ(primary_->isLost(), kErrSurfaceLost);
  EXPECT_EQ(sink->frameCount(), 0);
  EXPECT_EQ(primary_->restore(), kOk);
  EXPECT_EQ(s->restore(), kOk);
  RECT dst{0, 0, 16, 16};
  EXPECT_EQ(primary_->blt(&dst, s, nullptr, kBltWait), kOk);
  EXPECT_EQ(sink->frameCount(), 1);
  s->release();
}

// The simulated hardware decides which surfaces can be made.
TEST_F(DdrawTest, CreationFollowsTheHardware) {
  struct Case {
    const char* what;
    Hardware hw;
    uint32_t caps;
    bool yuy2;
    Result expected;
  };
  Hardware noOverlay;
  noOverlay.caps = kCapsBlt;
  Hardware noVideo;
  noVideo.failPlacements = kCapsVideoMemory | kCapsLocalVidMem;
  Hardware noFourcc;
  noFourcc.failFourcc = true;
  Hardware eightBit;
  eightBit.bitsPerPixel = 8;
  const Case cases[] = {
      {"overlay without overlay hardware", noOverlay, kCapsOverlay | kCapsVideoMemory, true, kErrNoOverlayHardware},
      {"video memory exhausted", noVideo, kCapsOffscreenPlain | kCapsVideoMemory | kCapsLocalVidMem, false,
       kErrOutOfVideoMemory},
      {"system memory still fine", noVideo, kCapsOffscreenPlain | kCapsSystemMemory, false, kOk},
      {"no YUY2 support", noFourcc, kCapsOffscreenPlain, true, kErrInvalidPixelFormat},
      {"screen format of an 8-bit screen", eightBit, kCapsOffscreenPlain, false, kErrInvalidPixelFormat},
  };
  for (const Case& c : cases) {
    setHardware(c.hw);
    Device* dev = nullptr;
    ASSERT_EQ(createDevice(nullptr, &dev), kOk);
    SurfaceDesc d;
    d.flags = kDescCaps | kDescWidth | kDescHeight;
    d.width = 352;
    d.height = 288;
    d.caps = c.caps;
    if (c.yuy2) {
      d.flags |= kDescPixelFormat;
      d.pixelFormat.flags = kPixelFourcc;
      d.pixelFormat.fourcc = kFourccYuy2;
    }
    Surface* s = nullptr;
    EXPECT_EQ(dev->createSurface(&d, &s), c.expected) << c.what;
    if (s) s->release();
    dev->release();
  }
}

TEST_F(DdrawTest, DisplayDevicesDefaultToOnePrimaryCoveringTheScreen) {
  DisplayDeviceInfo info;
  ASSERT_TRUE(enumDisplayDevice(0, &info));
  EXPECT_TRUE(info.primary);
  EXPECT_EQ(info.monitor.right, 1024);  // no desktop told here
  EXPECT_FALSE(enumDisplayDevice(1, &info));
  Device* other = nullptr;
  EXPECT_EQ(createDevice("\\\\.\\DISPLAY9", &other), kErrNoDevice);
}

// A library may make its display when it loads, before the window system has said how large the
// desktop is: the screen, not yet drawn on, then takes the desktop's size with the primary surfaces
// on it, so windows anywhere on the desktop can be drawn into. Once drawn on, or with a size set,
// it keeps its size.
TEST_F(DdrawTest, TheScreenFollowsTheDesktopUntilItIsDrawnOn) {
  auto sizes = [&] {
    SurfaceDesc p, mode;
    EXPECT_EQ(primary_->getSurfaceDesc(&p), kOk);
    EXPECT_EQ(device_->getDisplayMode(&mode), kOk);
    DisplayDeviceInfo info;
    EXPECT_TRUE(enumDisplayDevice(0, &info));
    return std::vector<long>{long(p.width), long(p.height), long(mode.width), long(mode.height), info.monitor.right,
                             info.monitor.bottom, hardware().screenWidth};
  };
  EXPECT_EQ(sizes(), (std::vector<long>{1024, 768, 1024, 768, 1024, 768, 1024}));
  gdi::setDesktopSize(1366, 768);
  EXPECT_EQ(sizes(), (std::vector<long>{1366, 768, 1366, 768, 1366, 768, 1366}));
  // A picture blitted to a window past x 1024 reaches it.
  auto sink = window(1, RECT{1200, 100, 1300, 150});
  ASSERT_EQ(clipper_->setHWnd(0, fakeWindow(1)), kOk);
  Surface* src = offscreen(100, 50, false);
  fill(src, 200, 10, 10);
  RECT dst{1200, 100, 1300, 150};
  ASSERT_EQ(primary_->blt(&dst, src, nullptr, kBltWait), kOk);
  src->release();
  ASSERT_EQ(sink->frameCount(), 1);
  expectPixel(sink->lastFrame(), 99, 49, 200, 10, 10, 0);
  gdi::setDesktopSize(1920, 1080);  // drawn on: kept
  EXPECT_EQ(sizes()[0], 1366);
  gdi::setDesktopSize(0, 0);
  Hardware set;
  set.screenWidth = 800;
  set.screenHeight = 600;
  TearDown();
  device_ = nullptr, primary_ = nullptr, clipper_ = nullptr;
  configure(set);
  gdi::setDesktopSize(1366, 768);
  EXPECT_EQ(sizes()[0], 800);
  gdi::setDesktopSize(0, 0);
}

}  // namespace
