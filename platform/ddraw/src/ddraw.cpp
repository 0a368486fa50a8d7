/*
 * Simulates a display adapter in memory. Devices made under one hardware setting share one Screen;
 * primary surfaces use its bytes, other surfaces their own or the caller's. A blit scales and
 * converts pixels into its target, and when a clipper names a window, presentWindow composes that
 * window's part of the screen with the shown overlays into the window's sink. Overlay changes and
 * paintWindow end in the same composition. Locks are taken in one order: the screen's blitLock
 * first, then a surface's lock or gLock, so gLock must be free before blitLock is taken.
 */
#include <ddraw/ddraw.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <map>
#include <set>
#include <thread>

#include <gdi/memory_dc.h>

#include "pixels.h"

namespace ddraw {

// An overlay shown on the screen: where it goes and through which key.
struct ShownOverlay {
  // Weak, so that being shown does not keep a surface alive. `id` is only compared with addresses,
  // never followed.
  std::weak_ptr<SurfaceState> surface;
  const SurfaceState* id = nullptr;
  RECT source{};
  RECT destination{};
  bool keyed = false;
  ColorKey key;
};

// The screen: the memory every primary surface shows. Shared by every device made while the same
// hardware setting holds, as one desktop is shared by every program.
struct Screen {
  int width = 0;
  int height = 0;
  int bitsPerPixel = 0;
  int pitch = 0;
  std::vector<uint8_t> memory;
  // Blits and overlay updates onto one screen run one at a time, so a window sink sees whole
  // pictures. Guards `overlays` too.
  std::mutex blitLock;
  std::vector<ShownOverlay> overlays;
  // Set once a surface hands out or writes its memory: from then on the screen keeps its size.
  std::atomic<bool> drawn{false};
};

struct DeviceState {
  Hardware hw;
  std::shared_ptr<Screen> screen;
};

struct Clipper::State {
  std::mutex lock;
  HWND window = nullptr;
};

struct SurfaceState {
  // Keeps the settings and the screen alive after the Device is released; blits and the release of
  // an overlay reach the blit lock through it.
  std::shared_ptr<DeviceState> device;
  std::shared_ptr<Screen> screen;  // primary surfaces: the screen; others: null
  // Stays allocated while `external` is set, so a surface can return to it.
  std::vector<uint8_t> ownMemory;
  int width = 0;
  int height = 0;
  int pitch = 0;
  PixelKind kind = PixelKind::Rgb32;
  uint32_t caps = 0;
  bool primary = false;
  std::mutex lock;
  // True from lock() to unlock() and from getDC() to releaseDC(). Meanwhile blits, setSurfaceDesc
  // and a second lock or getDC return kErrLocked. A non-null `dc` tells the two cases apart, which
  // is how unlock() refuses to end a context's hold.
  bool locked = false;
  HDC dc = nullptr;
  std::atomic<bool> lost{false};
  std::shared_ptr<Clipper::State> clipper;
  ColorKey colorKey;
  bool hasColorKey = false;
  // The 32-bit copy a context draws into on surfaces GDI cannot draw into directly, and the copy's
  // first state (pixels changed from it are written back).
  std::vector<uint8_t> shadow, shadowFirst;

  uint8_t* external = nullptr;  // the caller's memory (setSurfaceDesc), else null
  // Size and pitch that belong to ownMemory, put back when setSurfaceDesc gets a null pointer;
  // they stay 0 on a primary surface.
  int ownWidth = 0, ownHeight = 0, ownPitch = 0;

  // On a primary surface even a read through here marks the screen as drawn. That fixes its size,
  // because a later resize would replace the memory under a pointer already handed out.
  uint8_t* bits() {
    if (screen) {
      // Blits ask on every picture: a load, and the store only the first time.
      if (!screen->drawn.load(std::memory_order_relaxed)) screen->drawn = true;
      return screen->memory.data();
    }
    return external ? external : ownMemory.data();
  }
  PixelView view() { return PixelView{bits(), width, height, pitch, kind}; }
};

namespace {

std::mutex gLock;  // guards everything below
Hardware gHardware;
// Made by the first createDevice after a hardware change; devices made before the change keep
// their older screen through DeviceState.
std::shared_ptr<Screen> gScreen;
std::set<HWND> gDisplayWindows;  // windows named by a clipper or registered here
// Weak entries, so the list does not prolong a surface's life. It serves to find the primaries to
// resize and the surfaces to mark lost.
std::vector<std::weak_ptr<SurfaceState>> gSurfaces;
// Counts Surface objects, up in createSurface and down in release. Being atomic, it is read
// without gLock.
std::atomic<int> gLiveSurfaces{0};

// The hardware as set, with a screen size of 0 taken from the desktop.
Hardware resolved(Hardware hw) {
  const SIZE desk = gdi::desktopSize();
  const bool known = desk.cx > 0 && desk.cy > 0;
  if (hw.screenWidth <= 0 || hw.screenHeight <= 0) {
    hw.screenWidth = known ? desk.cx : 1024;
    hw.screenHeight = known ? desk.cy : 768;
  }
  return hw;
}

// Rows are padded to a multiple of 4 bytes: 1023 pixels of 24 bits take 3069 bytes and get a pitch
// of 3072. The memory is cleared and may move, so no pointer into it may be in use.
void sizeScreen(Screen& s, int width, int height) {
  s.width = std::max(1, width);
  s.height = std::max(1, height);
  const int bytes = std::max(1, s.bitsPerPixel / 8);
  s.pitch = (s.width * bytes + 3) & ~3;
  s.memory.assign(static_cast<size_t>(s.pitch) * s.height, 0);
}

// The caller holds gLock. hw counts only when there is no screen yet; otherwise the existing one
// is returned as it is.
std::shared_ptr<Screen> screenFor(const Hardware& hw) {
  if (!gScreen) {
    auto s = std::make_shared<Screen>();
    s->bitsPerPixel = hw.bitsPerPixel;
    sizeScreen(*s, hw.screenWidth, hw.screenHeight);
    gScreen = std::move(s);
  }
  return gScreen;
}

// The desktop became known (the window system started after a library made its display at load):
// a screen that follows the desktop and that nothing has drawn on yet takes its size, with the
// primary surfaces on it.
void followDesktop(int width, int height) {
  if (width <= 0 || height <= 0) return;
  std::shared_ptr<Screen> screen;
  std::vector<std::shared_ptr<SurfaceState>> primaries;
  {
    // The primaries are collected as strong references and gLock is dropped before blitLock is
    // taken. windowsUnder takes gLock with blitLock held, so nesting them the other way here could
    // deadlock.
    std::lock_guard lock(gLock);
    if ((gHardware.screenWidth > 0 && gHardware.screenHeight > 0) || !gScreen) return;
    screen = gScreen;
    for (const auto& w : gSurfaces)
      if (auto s = w.lock(); s && s->screen == screen) primaries.push_back(std::move(s));
  }
  std::lock_guard blit(screen->blitLock);  // taken before a surface's lock, as blits do
  if (screen->drawn || (screen->width == width && screen->height == height)) return;
  sizeScreen(*screen, width, height);
  for (const auto& s : primaries) {
    std::lock_guard sl(s->lock);
    s->width = screen->width;
    s->height = screen->height;
    s->pitch = screen->pitch;
  }
}
// Exists for its initialiser, which registers the listener at load time and then yields true. It
// stands below the globals that followDesktop uses, so they are constructed before the listener
// can be called.
[[maybe_unused]] const bool gFollowsDesktop = (gdi::setDesktopListener(followDesktop), true);

std::shared_ptr<gdi::WindowSink> sinkOf(HWND window) { return gdi::windowSink(window); }

void markDisplayWindow(HWND window) {
  if (window == nullptr) return;
  std::lock_guard lock(gLock);
  gDisplayWindows.insert(window);
}

// For other depths *kind is left unset, so callers must test the result before using it.
bool screenKind(int bitsPerPixel, PixelKind* kind) {
  switch (bitsPerPixel) {
    case 16: *kind = PixelKind::Rgb16; return true;
    case 24: *kind = PixelKind::Rgb24; return true;
    case 32: *kind = PixelKind::Rgb32; return true;
    default: return false;
  }
}

// Leaves desc->surface alone; lock() fills that in itself. The width is the surface's own, which
// for YUV may be one more than was asked for.
void describe(const SurfaceState& s, SurfaceDesc* desc) {
  desc->flags = kDescCaps | kDescWidth | kDescHeight | kDescPitch | kDescPixelFormat;
  desc->width = static_cast<uint32_t>(s.width);
  desc->height = static_cast<uint32_t>(s.height);
  desc->pitch = s.pitch;
  desc->caps = s.caps;
  desc->pixelFormat = pixelFormatOf(s.kind);
}

// Rectangles that do not meet give an inverted result, not a zero one: 0..10 and 20..30 give left
// 20 and right 10. Test it with empty() before using its size.
RECT intersect(const RECT& a, const RECT& b) {
  return RECT{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
              std::min(a.bottom, b.bottom)};
}
bool empty(const RECT& r) { return r.left >= r.right || r.top >= r.bottom; }

// The windows of this display whose client area meets r (windows gone meanwhile are forgotten).
std::vector<HWND> windowsUnder(const RECT& r) {
  std::vector<HWND> out;
  // Held only while the list is built; callers present the windows after it is free again.
  std::lock_guard lock(gLock);
  for (auto it = gDisplayWindows.begin(); it != gDisplayWindows.end();) {
    RECT wr;
    if (!gdi::windowScreenRect(*it, &wr)) {
      it = gDisplayWindows.erase(it);
      continue;
    }
    if (!empty(intersect(wr, r))) out.push_back(*it);
    ++it;
  }
  return out;
}

// n counts pixels of 4 bytes, not bytes.
void fillBlack(uint8_t* p, int n) {
  constexpr uint32_t kBlack = 0xFF000000u;  // B, G, R 0 and the fourth byte 255, little-endian
  for (int i = 0; i < n; ++i) std::memcpy(p + static_cast<size_t>(i) * 4, &kBlack, 4);
}

// Writes the window's client area as the screen now shows it, shown overlays mixed in, into the
// window's sink. Called under the screen's blit lock.
// wr: the window's client area on the screen, as the caller found it (a blit clipped to it).
bool presentWindow(gdi::WindowSink* sink, const RECT& wr, const Screen& screen, PixelKind kind) {
  int w = wr.right - wr.left;
  int h = wr.bottom - wr.top;
  if (w <= 0 || h <= 0) return false;
  struct Layer {
    std::shared_ptr<SurfaceState> surface;
    const ShownOverlay* shown;
    uint32_t low, high;
  };
  // The strong references keep the overlay surfaces alive for this frame, and the pointers into
  // screen.overlays hold because the caller has the blit lock. Layers keep the order in which the
  // overlays were first shown, so a later one covers an earlier one.
  std::vector<Layer> layers;
  for (const ShownOverlay& o : screen.overlays) {
    auto surface = o.surface.lock();
    if (!surface || surface->lost || empty(intersect(o.destination, wr))) continue;
    layers.push_back(Layer{std::move(surface), &o, o.key.low, o.key.high});
  }
  // The sink's own memory takes the picture: no copy or allocation here per picture.
  gdi::FrameTarget frame;
  // Once beginFrame succeeds, each way out must call endFrame or cancelFrame exactly once:
  // MemoryWindowSink, for one, holds a mutex in between.
  if (!sink->beginFrame(w, h, &frame)) return false;
  if (frame.bits == nullptr || frame.width != w || frame.height != h) {
    sink->cancelFrame();
    return false;
  }
  bool overlay = false;
  // Reads the memory directly and not through bits(), so painting a window does not mark the
  // screen as drawn.
  PixelView sv{const_cast<uint8_t*>(screen.memory.data()), screen.width, screen.height, screen.pitch, kind};
  // The part of the window on the screen; outside it the frame is black.
  const int x0 = std::max(0, -wr.left), x1 = std::min(w, screen.width - wr.left);
  // On a 1024-wide screen, a window 100 wide at left -10 has x0 = 10 and x1 = 100; at left 1000 it
  // has x0 = 0 and x1 = 24. A window wholly off to one side gets x0 >= x1 and turns black.
  for (int y = 0; y < h; ++y) {
    int sy = wr.top + y;
    uint8_t* line = frame.bits + static_cast<ptrdiff_t>(y) * frame.stride;
    if (sy < 0 || sy >= screen.height || x0 >= x1) {
      fillBlack(line, w);
      continue;
    }
    if (x0 > 0) fillBlack(line, x0);
    if (x1 < w) fillBlack(line + static_cast<size_t>(x1) * 4, w - x1);
    readRowOpaque(sv, wr.left + x0, sy, x1 - x0, line + static_cast<size_t>(x0) * 4);
    for (const Layer& l : layers) {
      const RECT& d = l.shown->destination;
      if (sy < d.top || sy >= d.bottom) continue;
      const RECT& r = l.shown->source;
      // Picks the nearest source row at or above: row 50 of a 200-row destination showing 100
      // source rows reads r.top + 25. As sy lies below d.bottom, the result stays inside the
      // source. The product is 64-bit so that large rectangles do not overflow, and the divisor is
      // positive because updateOverlay refuses empty rectangles.
      const int oy = r.top + static_cast<int>(static_cast<long long>(sy - d.top) * (r.bottom - r.top) / (d.bottom - d.top));
      const PixelView ov = l.surface->view();
      const int from = std::max(x0, d.left - wr.left), to = std::min(x1, d.right - wr.left);
      for (int x = from; x < to; ++x) {
        int sx = wr.left + x;
        if (l.shown->keyed) {
          // The key is tested against the screen memory, not the composed line, so an overlay
          // drawn earlier in this frame cannot change the outcome. Both ends of the range count as
          // a match.
          const uint32_t k = rawColour(sv, sx, sy);
          if (k < l.low || k > l.high) continue;
        }
        const int ox = r.left + static_cast<int>(static_cast<long long>(sx - d.left) * (r.right - r.left) / (d.right - d.left));
        const Rgb c = readPixel(ov, ox, oy);
        uint8_t* p = line + static_cast<size_t>(x) * 4;
        p[0] = c.b;
        p[1] = c.g;
        p[2] = c.r;
        // Set only when an overlay pixel is really written; a window where the key matches nowhere
        // is reported as not overlaid.
        overlay = true;
      }
    }
  }
  sink->endFrame(overlay);
  return true;
}

// The shared pointer keeps the sink alive through the frame even if the window is unregistered
// meanwhile.
bool presentWindow(HWND window, const Screen& screen, PixelKind kind) {
  auto sink = sinkOf(window);
  return sink && presentWindow(sink.get(), gdi::screenRectOf(*sink), screen, kind);
}

}  // namespace

// ---- Device ----

Result createDevice(const char* deviceName, Device** out) {
  if (out == nullptr) return kErrInvalidParams;
  *out = nullptr;
  std::lock_guard lock(gLock);
  if (gHardware.failDevice) return kErrNoDevice;
  if (deviceName != nullptr && deviceName[0] != '\0') {
    // With no devices configured, only the name of the built-in one from devicesOf is accepted.
    bool found = gHardware.devices.empty() && std::string(deviceName) == "\\\\.\\DISPLAY1";
    for (const auto& d : gHardware.devices) found = found || d.name == deviceName;
    if (!found) return kErrNoDevice;
  }
  auto state = std::make_shared<DeviceState>();
  // The device works from this copy, so a later setHardware changes neither its capabilities nor
  // its injected failures.
  state->hw = resolved(gHardware);
  state->screen = screenFor(state->hw);
  *out = new Device(std::move(state));
  return kOk;
}

Result Device::setCooperativeLevel(HWND, uint32_t) {
  return state_->hw.failCooperativeLevel ? kErrGeneric : kOk;
}

Result Device::getCaps(HardwareCaps* driver, HardwareCaps* emulation) {
  if (!state_->hw.capsReadable) return kErrGeneric;
  if (driver != nullptr) {
    driver->caps = state_->hw.caps;
    driver->caps2 = state_->hw.caps2;
    driver->fxCaps = state_->hw.fxCaps;
    // 64 << 20 is 67108864 bytes, a fixed figure that surface creation does not draw down.
    driver->videoMemoryTotal = 64u << 20;
  }
  if (emulation != nullptr) {
    // The emulation offers plain and stretched blits but neither FOURCC conversion nor overlays.
    emulation->caps = kCapsBlt | kCapsBltStretch;
    emulation->caps2 = 0;
    emulation->fxCaps = state_->hw.fxCaps;
    emulation->videoMemoryTotal = 0;
  }
  return kOk;
}

Result Device::getDisplayMode(SurfaceDesc* desc) {
  if (desc == nullptr) return kErrInvalidParams;
  const Screen& s = *state_->screen;
  desc->flags = kDescWidth | kDescHeight | kDescPitch | kDescPixelFormat;
  desc->width = static_cast<uint32_t>(s.width);
  desc->height = static_cast<uint32_t>(s.height);
  desc->pitch = s.pitch;
  PixelKind kind;
  if (screenKind(s.bitsPerPixel, &kind)) {
    desc->pixelFormat = pixelFormatOf(kind);
  } else {
    // A depth no screen can be made for is still reported, with its bit count and all colour masks
    // 0.
    desc->pixelFormat = PixelFormat{};
    desc->pixelFormat.flags = kPixelRgb;
    desc->pixelFormat.rgbBitCount = static_cast<uint32_t>(s.bitsPerPixel);
  }
  return kOk;
}

Result Device::createSurface(const SurfaceDesc* desc, Surface** out) {
  if (desc == nullptr || out == nullptr || (desc->flags & kDescCaps) == 0) return kErrInvalidParams;
  *out = nullptr;
  const Hardware& hw = state_->hw;
  auto s = std::make_shared<SurfaceState>();
  s->device = state_;
  s->caps = desc->caps;
  PixelKind screenPixels;
  bool screenOk = screenKind(state_->screen->bitsPerPixel, &screenPixels);
  // A primary surface takes size, pitch and format from the screen; whatever else desc says about
  // them is ignored.
  if (desc->caps & kCapsPrimarySurface) {
    if (hw.failPrimary || !screenOk) return kErrGeneric;
    s->primary = true;
    s->screen = state_->screen;
    s->width = s->screen->width;
    s->height = s->screen->height;
    s->pitch = s->screen->pitch;
    s->kind = screenPixels;
  } else {
    if ((desc->flags & (kDescWidth | kDescHeight)) != (kDescWidth | kDescHeight) || desc->width == 0 ||
        desc->height == 0 || desc->width > 8192 || desc->height > 8192)
      return kErrInvalidParams;
    if ((desc->caps & kCapsOverlay) && (hw.failOverlay || !(hw.caps & kCapsHwOverlay))) return kErrNoOverlayHardware;
    // One shared bit is enough to fail: with failPlacements set to kCapsVideoMemory, a request for
    // video memory plus overlay is refused.
    if (desc->caps & hw.failPlacements) return kErrOutOfVideoMemory;
    if (desc->flags & kDescPixelFormat) {
      const PixelFormat& pf = desc->pixelFormat;
      if (!kindOf(pf, &s->kind)) return kErrInvalidPixelFormat;
      if (isYuv(s->kind)) {
        if (hw.failFourcc) return kErrInvalidPixelFormat;
        if ((desc->caps & kCapsOverlay) && !(hw.caps & kCapsOverlayFourcc)) return kErrInvalidPixelFormat;
      }
    } else {
      if (!screenOk) return kErrInvalidPixelFormat;
      s->kind = screenPixels;
    }
    s->width = static_cast<int>(desc->width);
    s->height = static_cast<int>(desc->height);
    // YUV formats share chroma between neighbouring pixels, so a width of 5 becomes 6. The pitch
    // is then rounded up to a multiple of 8 bytes: a 12-byte row gets 16.
    if (isYuv(s->kind)) s->width = (s->width + 1) & ~1;
    s->pitch = (s->width * bytesPerPixel(s->kind) + 7) & ~7;
    s->ownMemory.assign(surfaceBytes(s->kind, s->pitch, s->height), 0);
    s->ownWidth = s->width;
    s->ownHeight = s->height;
    s->ownPitch = s->pitch;
    // Without a placement bit the surface counts as system memory, which setSurfaceDesc demands
    // before it takes the caller's memory.
    if (!(s->caps & (kCapsSystemMemory | kCapsVideoMemory | kCapsLocalVidMem | kCapsNonLocalVidMem)))
      s->caps |= kCapsSystemMemory;
  }
  {
    std::lock_guard lock(gLock);
    // Entries of surfaces already gone are dropped here, so the list does not grow with each
    // surface ever made.
    std::erase_if(gSurfaces, [](const auto& w) { return w.expired(); });
    gSurfaces.push_back(s);
  }
  ++gLiveSurfaces;
  *out = new Surface(std::move(s));
  return kOk;
}

Result Device::createClipper(uint32_t, Clipper** out) {
  if (out == nullptr) return kErrInvalidParams;
  *out = nullptr;
  if (state_->hw.failClipper) return kErrGeneric;
  *out = new Clipper(std::make_shared<Clipper::State>());
  return kOk;
}

Result Device::waitForVerticalBlank(uint32_t) {
  int hz = state_->hw.refreshHz;
  if (hz <= 0) return kOk;
  using namespace std::chrono;
  // Blanks fall on whole multiples of the period on the steady clock. At 50 Hz the period is 20
  // ms, so a call at 1005 ms sleeps 15 ms, until 1020; a call exactly on a blank waits for the
  // next one.
  auto period = duration_cast<steady_clock::duration>(duration<double>(1.0 / hz));
  auto now = steady_clock::now().time_since_epoch();
  auto next = (now / period + 1) * period;
  std::this_thread::sleep_for(std::min<steady_clock::duration>(next - now, 2 * period));
  return kOk;
}

void Device::release() { delete this; }

// ---- Surface ----

Result Surface::lock(const RECT* rect, SurfaceDesc* desc, uint32_t) {
  if (desc == nullptr || rect != nullptr) return kErrInvalidParams;
  SurfaceState& s = *state_;
  if (s.lost) return kErrSurfaceLost;
  std::lock_guard guard(s.lock);
  if (s.locked) return kErrLocked;
  s.locked = true;
  describe(s, desc);
  desc->surface = s.bits();
  return kOk;
}

Result Surface::unlock(const RECT*) {
  std::lock_guard guard(state_->lock);
  if (!state_->locked || state_->dc != nullptr) return kErrNotLocked;
  state_->locked = false;
  return kOk;
}

Result Surface::getDC(HDC* dc) {
  if (dc == nullptr) return kErrInvalidParams;
  *dc = nullptr;
  SurfaceState& s = *state_;
  if (s.lost) return kErrSurfaceLost;
  std::lock_guard guard(s.lock);
  if (s.locked) return kErrLocked;
  HDC made = nullptr;
  if (gdiNative(s.kind)) {
    made = gdi::createMemoryDC(s.bits(), s.width, s.height, s.pitch, bytesPerPixel(s.kind) * 8);
  } else {
    // Both copies are complete before the context exists, so a later difference between them is
    // something drawn through it. A non-empty shadow also tells releaseDC that there are pixels to
    // write back.
    s.shadow.resize(static_cast<size_t>(s.width) * s.height * 4);
    const PixelView own = s.view();
    for (int y = 0; y < s.height; ++y) readRowBgrx(own, 0, y, s.width, &s.shadow[static_cast<size_t>(y) * s.width * 4]);
    s.shadowFirst = s.shadow;
    made = gdi::createMemoryDC(s.shadow.data(), s.width, s.height, s.width * 4, 32);
  }
  if (made == nullptr) return kErrCantCreateDc;
  s.locked = true;
  s.dc = made;
  *dc = made;
  return kOk;
}

Result Surface::releaseDC(HDC dc) {
  std::lock_guard guard(state_->lock);
  // The null test matters because state_->dc is null while no context is out, and a null argument
  // would match it.
  if (dc == nullptr || dc != state_->dc) return kErrInvalidParams;
  // The context goes first, as it may draw into the shadow memory that is read and cleared below.
  gdi::releaseMemoryDC(dc);
  SurfaceState& s = *state_;
  if (!s.shadow.empty()) {
    // Only what was drawn goes back: the round trip through RGB would shift untouched pixels.
    const PixelView copy{s.shadow.data(), s.width, s.height, s.width * 4, PixelKind::Rgb32};
    const PixelView own = s.view();
    const size_t rowBytes = static_cast<size_t>(s.width) * 4;
    for (int y = 0; y < s.height; ++y) {
      const size_t row = static_cast<size_t>(y) * rowBytes;
      // Most rows are not drawn on: one compare skips them (the fourth bytes stay 0 unless drawn).
      if (std::memcmp(&s.shadow[row], &s.shadowFirst[row], rowBytes) == 0) continue;
      for (int x = 0; x < s.width; ++x) {
        const size_t at = row + static_cast<size_t>(x) * 4;
        // Compares B, G and R only, so a drawing call that touches just the fourth byte does not
        // cause a write.
        if (std::memcmp(&s.shadow[at], &s.shadowFirst[at], 3) != 0) writePixel(own, x, y, readPixel(copy, x, y));
      }
    }
    s.shadow.clear();
    s.shadowFirst.clear();
  }
  state_->dc = nullptr;
  state_->locked = false;
  return kOk;
}

Result Surface::blt(const RECT* dstRect, Surface* src, const RECT* srcRect, uint32_t) {
  if (src == nullptr) return kErrInvalidParams;
  SurfaceState& d = *state_;
  SurfaceState& s = *src->state_;
  if (d.lost || s.lost) return kErrSurfaceLost;
  RECT sr = srcRect ? *srcRect : RECT{0, 0, s.width, s.height};
  RECT dr = dstRect ? *dstRect : RECT{0, 0, d.width, d.height};
  // The source must lie wholly inside its surface. A destination may reach past the edges of a
  // primary surface, where it is clipped; on other surfaces the check further down refuses it.
  if (sr.left < 0 || sr.top < 0 || sr.right > s.width || sr.bottom > s.height || empty(sr) || empty(dr))
    return kErrInvalidRect;
  HWND window = nullptr;
  std::shared_ptr<gdi::WindowSink> sink;  // the clipper's window, looked up once for the blit
  RECT wr{};
  RECT clip{0, 0, d.width, d.height};
  std::shared_ptr<Clipper::State> clipper;
  if (d.primary) {
    std::lock_guard dl(d.lock);
    clipper = d.clipper;
  }
  if (clipper) {
    {
      std::lock_guard cl(clipper->lock);
      window = clipper->window;
    }
    // A clipper without a window limits nothing: the clip stays the whole surface and no sink is
    // presented to.
    if (window != nullptr) {
      sink = sinkOf(window);
      if (!sink) return kErrNoWindow;
      wr = gdi::screenRectOf(*sink);
      clip = intersect(clip, wr);
    }
  } else if (!dstRect && !d.primary) {
    dr = RECT{0, 0, d.width, d.height};
  }
  if (!d.primary && (dr.left < 0 || dr.top < 0 || dr.right > d.width || dr.bottom > d.height)) return kErrInvalidRect;
  std::lock_guard blit(d.device->screen->blitLock);
  {
    // A blit within one surface locks its mutex once, as std::mutex cannot be taken twice by one
    // thread. Two opposite blits between the same surfaces cannot block each other, because the
    // screen's blit lock lets only one in.
    std::unique_lock dl(d.lock);
    std::unique_lock sl(s.lock, std::defer_lock);
    if (&s != &d) sl.lock();
    if (d.locked || s.locked) return kErrLocked;
    // dr goes in unclipped, with the clip beside it, so the scale comes from the full rectangle:
    // 100 pixels stretched to 200 stay doubled even if only 50 are visible.
    copyScaled(s.view(), sr, d.view(), dr, intersect(clip, dr), nullptr);
  }
  // Still under the blit lock, so no other blit comes between the copy and its picture. Without a
  // clipper window only the screen memory changes, and windows show it at their next presentation.
  if (sink && d.screen) presentWindow(sink.get(), wr, *d.screen, d.kind);
  return kOk;
}

Result Surface::updateOverlay(const RECT* srcRect, Surface* primary, const RECT* dstRect, uint32_t flags,
                              const OverlayFx* fx) {
  if (primary == nullptr || !primary->state_->primary) return kErrInvalidParams;
  SurfaceState& o = *state_;
  SurfaceState& p = *primary->state_;
  if (!(o.caps & kCapsOverlay)) return kErrInvalidParams;
  if (o.lost || p.lost) return kErrSurfaceLost;
  Screen& screen = *p.screen;
  std::lock_guard blit(screen.blitLock);
  auto& shown = screen.overlays;
  // Each overlay surface has at most one entry, found by the address of its state.
  auto it = std::find_if(shown.begin(), shown.end(), [&](const ShownOverlay& e) { return e.id == &o; });
  if (flags & kOverlayHide) {
    if (it == shown.end()) return kOk;
    // Copied because erase destroys the entry. The windows are presented after the removal, so
    // they show the plain screen there; hiding an overlay that is not shown succeeds and does
    // nothing.
    const RECT was = it->destination;
    shown.erase(it);
    for (HWND w : windowsUnder(was)) presentWindow(w, screen, p.kind);
    return kOk;
  }
  RECT sr = srcRect ? *srcRect : RECT{0, 0, o.width, o.height};
  RECT dr = dstRect ? *dstRect : RECT{0, 0, p.width, p.height};
  if (sr.left < 0 || sr.top < 0 || sr.right > o.width || sr.bottom > o.height || empty(sr) || empty(dr))
    return kErrInvalidRect;
  if (it == shown.end()) {
    if (!(flags & kOverlayShow)) return kOk;  // a move of an overlay not shown: nothing to see
    shown.push_back(ShownOverlay{});
    it = std::prev(shown.end());
    it->surface = state_;
    it->id = &o;
  }
  // Empty for an entry just added, so only a move has old windows to present again.
  const RECT was = it->destination;
  it->source = sr;
  it->destination = dr;
  it->keyed = (flags & kOverlayDestKeyOverride) && fx != nullptr;
  if (it->keyed) {
    // Drops the bits that hold no colour: on a 32-bit screen 0xFF102030 becomes 0x102030. A high
    // end below the low one, such as one left at 0, is then raised to it, which makes the key a
    // single colour.
    const uint32_t mask = (p.kind == PixelKind::Rgb16) ? 0xFFFF : 0xFFFFFF;
    it->key = ColorKey{fx->destColorKey.low & mask, fx->destColorKey.high & mask};
    if (it->key.high < it->key.low) it->key.high = it->key.low;
  }
  // Windows under the old and new places are joined without repeats, so each gets one frame: one
  // the overlay has left loses it, one it has reached gains it.
  auto windows = windowsUnder(dr);
  if (!empty(was))
    for (HWND w : windowsUnder(was))
      if (std::find(windows.begin(), windows.end(), w) == windows.end()) windows.push_back(w);
  for (HWND w : windows) presentWindow(w, screen, p.kind);
  return kOk;
}

Result Surface::setSurfaceDesc(const SurfaceDesc* desc, uint32_t) {
  if (desc == nullptr || !(desc->flags & kDescLpSurface)) return kErrInvalidParams;
  SurfaceState& s = *state_;
  if (s.primary || !(s.caps & kCapsSystemMemory)) return kErrInvalidParams;
  std::lock_guard guard(s.lock);
  if (s.locked) return kErrLocked;
  if (desc->surface == nullptr) {
    s.external = nullptr;
    s.width = s.ownWidth;
    s.height = s.ownHeight;
    s.pitch = s.ownPitch;
    return kOk;
  }
  // Values not flagged keep what is in force now, which after an earlier call is that call's size
  // and not the surface's own.
  const int width = (desc->flags & kDescWidth) ? static_cast<int>(desc->width) : s.width;
  const int height = (desc->flags & kDescHeight) ? static_cast<int>(desc->height) : s.height;
  const int pitch = (desc->flags & kDescPitch) ? desc->pitch : s.pitch;
  // The pitch must hold a full row. Planar formats need it even, since their chroma planes use
  // half of it, and YUV needs an even width. Everything is checked before a field changes, so a
  // refused call leaves the old memory in use.
  if (width <= 0 || height <= 0 || width > 8192 || height > 8192 || pitch < width * bytesPerPixel(s.kind) ||
      (isPlanar(s.kind) && (pitch & 1)) || (isYuv(s.kind) && (width & 1)))
    return kErrInvalidParams;
  s.external = static_cast<uint8_t*>(desc->surface);
  s.width = width;
  s.height = height;
  s.pitch = pitch;
  return kOk;
}

Result Surface::setClipper(Clipper* clipper) {
  std::lock_guard guard(state_->lock);
  // The surface shares the clipper's state, so a later setHWnd takes effect at the next blit, even
  // if the Clipper object setting it up is released afterwards.
  state_->clipper = clipper ? clipper->state_ : nullptr;
  return kOk;
}

Result Surface::setColorKey(uint32_t, const ColorKey* key) {
  std::lock_guard guard(state_->lock);
  // A null key removes the colour key, after which getColorKey returns kErrGeneric.
  state_->hasColorKey = key != nullptr;
  if (key != nullptr) state_->colorKey = *key;
  return kOk;
}

Result Surface::getColorKey(uint32_t, ColorKey* key) {
  if (key == nullptr) return kErrInvalidParams;
  std::lock_guard guard(state_->lock);
  if (!state_->hasColorKey) return kErrGeneric;
  *key = state_->colorKey;
  return kOk;
}

Result Surface::getSurfaceDesc(SurfaceDesc* desc) {
  if (desc == nullptr) return kErrInvalidParams;
  describe(*state_, desc);
  return kOk;
}

Result Surface::isLost() { return state_->lost ? kErrSurfaceLost : kOk; }

Result Surface::restore() {
  // Only the flag is cleared; losing a surface frees nothing, so its size and pixels are as they
  // were.
  state_->lost = false;
  return kOk;
}

void Surface::release() {
  if (state_->caps & kCapsOverlay) {
    Screen& screen = *state_->device->screen;
    // Under the blit lock no frame is being composed from the overlay list. Windows are not
    // presented here, so a picture already sent stays until the next presentation.
    std::lock_guard blit(screen.blitLock);
    std::erase_if(screen.overlays, [&](const ShownOverlay& e) { return e.id == state_.get(); });
  }
  {
    // The guard's block must end before `delete this`, which may free the state holding the mutex.
    // A context still out is released without writing its shadow copy back.
    std::lock_guard guard(state_->lock);
    if (state_->dc != nullptr) {
      gdi::releaseMemoryDC(state_->dc);
      state_->dc = nullptr;
    }
  }
  --gLiveSurfaces;
  delete this;
}

// ---- Clipper ----

Result Clipper::setHWnd(uint32_t, HWND window) {
  // Marking the window lets overlay changes present it. A null window is not marked and just
  // leaves the clipper without one.
  markDisplayWindow(window);
  std::lock_guard guard(state_->lock);
  state_->window = window;
  return kOk;
}

Result Clipper::getHWnd(HWND* window) {
  if (window == nullptr) return kErrInvalidParams;
  std::lock_guard guard(state_->lock);
  *window = state_->window;
  return kOk;
}

void Clipper::release() { delete this; }

// ---- Windows ----

void registerWindowSink(HWND window, std::shared_ptr<gdi::WindowSink> sink) {
  // Read before the move below, which leaves `sink` null in either case.
  const bool registering = sink != nullptr;
  gdi::setWindowSink(window, std::move(sink));
  if (registering) {
    markDisplayWindow(window);
  } else {
    std::lock_guard lock(gLock);
    gDisplayWindows.erase(window);
  }
}

void unregisterWindowSink(HWND window) { registerWindowSink(window, nullptr); }

bool paintWindow(HWND window) {
  std::shared_ptr<Screen> screen;
  {
    // gLock covers only the copy of the pointer, so that it is free before the blit lock is taken.
    std::lock_guard lock(gLock);
    screen = gScreen;
  }
  if (!sinkOf(window)) return false;
  PixelKind kind;
  if (!screen || !screenKind(screen->bitsPerPixel, &kind)) return false;
  std::lock_guard blit(screen->blitLock);
  return presentWindow(window, *screen, kind);
}

bool windowScreenRect(HWND window, RECT* rect) { return gdi::windowScreenRect(window, rect); }

RECT MemoryWindowSink::clientRect() const {
  std::lock_guard lock(lock_);
  return RECT{0, 0, rect_.right - rect_.left, rect_.bottom - rect_.top};
}

POINT MemoryWindowSink::screenOrigin() const {
  std::lock_guard lock(lock_);
  return POINT{rect_.left, rect_.top};
}

void MemoryWindowSink::setRect(RECT rect) {
  std::lock_guard lock(lock_);
  rect_ = rect;
}

bool MemoryWindowSink::beginFrame(int width, int height, gdi::FrameTarget* target) {
  if (width <= 0 || height <= 0 || target == nullptr) return false;
  // Stays held after this returns, until endFrame or cancelFrame on the same thread, so a second
  // writer waits. lock_ is not held meanwhile, and readers still get the last complete frame.
  writing_.lock();
  next_.width = width;
  next_.height = height;
  next_.bgrx.resize(static_cast<size_t>(width) * height * 4);
  *target = gdi::FrameTarget{next_.bgrx.data(), width * 4, width, height};
  return true;
}

void MemoryWindowSink::endFrame(bool overlay) {
  {
    std::lock_guard lock(lock_);
    next_.overlay = overlay;
    // Publishes the frame without copying pixels and leaves the older frame's buffer in next_ for
    // reuse.
    std::swap(last_, next_);
    ++count_;
  }
  writing_.unlock();
  arrived_.notify_all();
}

// last_ and count_ stay as they are, so a dropped frame is not seen by readers or waitFrames.
void MemoryWindowSink::cancelFrame() { writing_.unlock(); }

void MemoryWindowSink::clear() {
  std::lock_guard lock(lock_);
  // count_ is not reset, so waits that count frames go on correctly.
  last_ = WindowFrame{};
}

WindowFrame MemoryWindowSink::lastFrame() const {
  std::lock_guard lock(lock_);
  return last_;
}

int MemoryWindowSink::frameCount() const {
  std::lock_guard lock(lock_);
  return count_;
}

// n is the total since the sink was made, not a number of new frames: after 3 frames, waiting for
// the next one takes n = 4.
bool MemoryWindowSink::waitFrames(int n, int timeoutMs) const {
  std::unique_lock lock(lock_);
  return arrived_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return count_ >= n; });
}

// ---- Display devices and hardware ----

namespace {
// Expects resolved hardware; otherwise the built-in device could report a monitor of size 0.
std::vector<DisplayDeviceInfo> devicesOf(const Hardware& hw) {
  if (!hw.devices.empty()) return hw.devices;
  DisplayDeviceInfo d;
  d.name = "\\\\.\\DISPLAY1";
  d.description = "Memory display adapter";
  d.driver = "mvddraw";
  d.monitor = RECT{0, 0, hw.screenWidth, hw.screenHeight};
  d.primary = true;
  return {d};
}
}  // namespace

bool enumDisplayDevice(int index, DisplayDeviceInfo* info) {
  std::lock_guard lock(gLock);
  auto devices = devicesOf(resolved(gHardware));
  if (index < 0 || static_cast<size_t>(index) >= devices.size() || info == nullptr) return false;
  *info = devices[static_cast<size_t>(index)];
  return true;
}

int displayDeviceCount() {
  std::lock_guard lock(gLock);
  return static_cast<int>(devicesOf(resolved(gHardware)).size());
}

// Devices and surfaces that exist go on with their old screen, while paintWindow uses the one the
// next createDevice makes and returns false until then.
void setHardware(const Hardware& hw) {
  std::lock_guard lock(gLock);
  gHardware = hw;
  gScreen.reset();  // the next device gets a screen of the new mode
}

Hardware hardware() {
  std::lock_guard lock(gLock);
  return resolved(gHardware);
}

void loseAllSurfaces() {
  std::lock_guard lock(gLock);
  // `lost` is atomic, so no surface lock is needed. Surfaces made after this call start out not
  // lost.
  for (auto& w : gSurfaces)
    if (auto s = w.lock()) s->lost = true;
}

int liveSurfaceCount() { return gLiveSurfaces.load(); }

}  // namespace ddraw
