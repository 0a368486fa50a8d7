#include "display.h"

#include <algorithm>
#include <cstring>

#include <gdi/gdi.h>

#include "colour.h"
#include "library.h"
#include "pictures.h"
#include "port_decoder.h"

namespace qxplay {
namespace {

constexpr COLORREF kColourKey = RGB(0, 6, 0);

// The presentation waits for the vertical blank at most two frame periods.
DWORD vblankTimeoutMs() {
  int hz = ddraw::hardware().refreshHz;
  return hz > 0 ? static_cast<DWORD>(2 * 1000 / hz + 1) : 0;
}

// The primary surface's stored value of the colour key: paint it at (0, 0), read it back and
// put the pixel back as it was.
uint32_t colourKeyValue() {
  DisplayState& d = lib().display;
  ddraw::SurfaceDesc desc;
  uint8_t saved[4] = {};
  if (d.primary->lock(nullptr, &desc, ddraw::kLockWait) != ddraw::kOk) return 0;
  int bytes = static_cast<int>(desc.pixelFormat.rgbBitCount / 8);
  std::memcpy(saved, desc.surface, static_cast<size_t>(bytes));
  d.primary->unlock(nullptr);
  HDC dc = nullptr;
  if (d.primary->getDC(&dc) == ddraw::kOk) {
    HBRUSH brush = CreateSolidBrush(kColourKey);
    RECT one{0, 0, 1, 1};
    FillRect(dc, &one, brush);
    DeleteObject(brush);
    d.primary->releaseDC(dc);
  }
  uint32_t value = 0;
  ddraw::Result r;
  while ((r = d.primary->lock(nullptr, &desc, ddraw::kLockWait)) == ddraw::kErrWasStillDrawing) {
  }
  if (r != ddraw::kOk) return 0;
  std::memcpy(&value, desc.surface, 4);
  std::memcpy(desc.surface, saved, static_cast<size_t>(bytes));
  d.primary->unlock(nullptr);
  uint32_t bits = desc.pixelFormat.rgbBitCount;
  return bits >= 32 ? value : value & ((1u << bits) - 1);
}

bool tryCreate(const ddraw::SurfaceDesc& desc, ddraw::Surface** out) {
  return lib().display.device->createSurface(&desc, out) == ddraw::kOk;
}

// Moves a placement to the other kind of memory once.
uint32_t otherPlacement(uint32_t caps) {
  using namespace ddraw;
  uint32_t kind = caps & ~(kCapsSystemMemory | kCapsVideoMemory | kCapsLocalVidMem | kCapsNonLocalVidMem);
  if (caps & kCapsLocalVidMem) return kind | kCapsVideoMemory | kCapsNonLocalVidMem;
  if (caps & kCapsNonLocalVidMem) return kind | kCapsVideoMemory | kCapsLocalVidMem;
  if (caps & kCapsVideoMemory) return kind | kCapsSystemMemory;
  return kind | kCapsVideoMemory;
}

// The I420 surface is laid over the decoded picture itself (no draw callback paints on it).
bool showsInPlace(LONG port) {
  const PortRecord& p = portOf(port);
  return p.planarPath && sideOf(port).drawFun == nullptr && p.width % 2 == 0 && p.height % 2 == 0;
}

// Fills the port's surface from its picture along the chosen display path.
bool fillSurface(LONG port) {
  PortRecord& p = portOf(port);
  if (p.surface == nullptr) {
    setError(port, kNoDisplaySurface);
    return false;
  }
  if (p.picture == nullptr || size_t{p.width} * p.height * 3 / 2 > p.pictureBuffer.capacity) return false;
  if (!p.yuy2Path && !p.planarPath && lib().display.screenBits != 16 && lib().display.screenBits != 24 &&
      lib().display.screenBits != 32) {
    setError(port, kNotAllowed);
    return false;
  }
  if (showsInPlace(port)) {
    // The decoded picture is the surface: the decoder's own planes while nothing has asked for
    // the packed picture, else the port's picture. Both lie as I420 wants them (the decoder's
    // with wider rows and more of them), so nothing is copied.
    const VideoDecodedPlanes* planes = planesInDecoder(p);
    ddraw::SurfaceDesc at;
    at.flags = ddraw::kDescLpSurface | ddraw::kDescPitch | ddraw::kDescWidth | ddraw::kDescHeight;
    at.surface = planes != nullptr ? const_cast<uint8_t*>(planes->y) : p.picture;
    at.pitch = planes != nullptr ? planes->pitch : static_cast<int32_t>(p.width);
    at.width = p.width;
    at.height = planes != nullptr ? static_cast<uint32_t>(planes->rows) : p.height;
    const ddraw::Result r = p.surface->setSurfaceDesc(&at, 0);
    if (r == ddraw::kOk) return true;
    if (r == ddraw::kErrSurfaceLost) {
      lib().display.surfaceLost = true;
      return false;
    }
  }
  if (p.planarPath) {
    // A draw callback paints on the surface, never on the picture: the surface's own memory.
    ddraw::SurfaceDesc own;
    own.flags = ddraw::kDescLpSurface;
    p.surface->setSurfaceDesc(&own, 0);
  }
  ddraw::SurfaceDesc desc;
  ddraw::Result r = p.surface->lock(nullptr, &desc, ddraw::kLockWait | ddraw::kLockWriteOnly);
  if (r == ddraw::kErrSurfaceLost) {
    lib().display.surfaceLost = true;
    return false;
  }
  if (r != ddraw::kOk) return false;
  int w = static_cast<int>(std::min(p.width, desc.width));
  int h = static_cast<int>(std::min(p.height, desc.height));
  auto* bits = static_cast<uint8_t*>(desc.surface);
  if (p.planarPath) {
    copyToI420(bits, desc.pitch, desc.height, p.picture, p.width, p.height, w, h);
    p.surface->unlock(nullptr);
    return true;
  }
  if (w == static_cast<int>(p.width)) {
    if (p.yuy2Path) {
      convertToYuy2(bits, desc.pitch, p.picture, w, h);
    } else {
      convertToRgb(bits, desc.pitch, p.picture, w, h, static_cast<int>(lib().display.screenBits));
    }
  } else {
    // A picture wider than the surface: convert the visible columns row by row from a copy
    // with the surface's width.
    std::vector<uint8_t> part(static_cast<size_t>(w) * h * 3 / 2);
    for (int y = 0; y < h; ++y) std::memcpy(&part[static_cast<size_t>(y) * w], p.picture + size_t{p.width} * y, static_cast<size_t>(w));
    const uint8_t* cb = p.picture + size_t{p.width} * p.height;
    const uint8_t* cr = cb + size_t{p.width / 2} * (p.height / 2);
    for (int y = 0; y < h / 2; ++y) {
      std::memcpy(&part[static_cast<size_t>(w) * h + static_cast<size_t>(y) * (w / 2)], cb + size_t{p.width / 2} * y, static_cast<size_t>(w / 2));
      std::memcpy(&part[static_cast<size_t>(w) * h * 5 / 4 + static_cast<size_t>(y) * (w / 2)], cr + size_t{p.width / 2} * y, static_cast<size_t>(w / 2));
    }
    if (p.yuy2Path) {
      convertToYuy2(bits, desc.pitch, part.data(), w, h);
    } else {
      convertToRgb(bits, desc.pitch, part.data(), w, h, static_cast<int>(lib().display.screenBits));
    }
  }
  p.surface->unlock(nullptr);
  return true;
}

bool restoreSurfaces(LONG port) {
  DisplayState& d = lib().display;
  PortRecord& p = portOf(port);
  if (d.primary != nullptr && d.primary->isLost() == ddraw::kErrSurfaceLost && d.primary->restore() != ddraw::kOk)
    return false;
  if (p.surface != nullptr && p.surface->isLost() == ddraw::kErrSurfaceLost && p.surface->restore() != ddraw::kOk)
    return false;
  ddraw::Surface* own = d.portTargets[port].primary;
  if (own != nullptr && own->isLost() == ddraw::kErrSurfaceLost && own->restore() != ddraw::kOk) return false;
  d.surfaceLost = false;
  return true;
}

RECT clampRect(const DisplayRegion& r, uint32_t width, uint32_t height) {
  return RECT{r.left, r.top, std::min<LONG>(r.right, static_cast<LONG>(width)),
              std::min<LONG>(r.bottom, static_cast<LONG>(height))};
}

bool emptyRect(const RECT& r) { return r.left < 0 || r.top < 0 || r.left >= r.right || r.top >= r.bottom; }

// Blits part of the port's surface onto target at dst, the window's rectangle on the screen;
// false when a surface was lost.
bool blitTo(ddraw::Surface* target, PortRecord& p, const RECT& dst, const RECT& source) {
  if (emptyRect(source)) return true;
  return target->blt(&dst, p.surface, &source, ddraw::kBltWait | ddraw::kBltAsync) != ddraw::kErrSurfaceLost;
}

bool blitTo(ddraw::Surface* target, PortRecord& p, HWND window, const RECT& source) {
  RECT dst;
  if (emptyRect(source) || !ddraw::windowScreenRect(window, &dst)) return true;
  return blitTo(target, p, dst, source);
}

// The port's primary surface, clipped to window; null (and the error set) when there is none.
ddraw::Surface* attachClipper(LONG port, HWND window) {
  DisplayState& d = lib().display;
  if (d.clipper == nullptr) {
    setError(port, kNoDisplaySurface);
    return nullptr;
  }
  DisplayState::PortTarget& t = d.portTargets[port];
  if (t.primary == nullptr) {
    ddraw::SurfaceDesc pd;
    pd.flags = ddraw::kDescCaps;
    pd.caps = ddraw::kCapsPrimarySurface;
    ddraw::Surface* primary = nullptr;
    ddraw::Clipper* clipper = nullptr;
    if (!tryCreate(pd, &primary) || d.device->createClipper(0, &clipper) != ddraw::kOk) {
      if (primary != nullptr) primary->release();
      setError(port, kNoDisplaySurface);
      return nullptr;
    }
    primary->setClipper(clipper);
    t = DisplayState::PortTarget{primary, clipper, nullptr};
  }
  if (t.window != window) {
    t.clipper->setHWnd(0, window);
    t.window = window;
  }
  return t.primary;
}

// The presentation step, under the display lock: fill, draw callback, region 0 or the whole
// picture, then regions 1..15.
bool presentationStep(LONG port) {
  DisplayState& d = lib().display;
  PortRecord& p = portOf(port);
  PortSide& s = sideOf(port);
  if (p.surface != nullptr && (p.width > p.surfaceWidth || p.height > p.surfaceHeight) && p.width <= kMaxWidth &&
      p.height <= kMaxHeight) {
    // A picture larger than the surface gets a surface of its size, so all of it is shown.
    releaseSurface(port);
    makeSurface(port, p.width, p.height);
  }
  if (!fillSurface(port)) return false;
  if (s.drawFun != nullptr) {
    HDC dc = nullptr;
    if (p.surface->getDC(&dc) == ddraw::kOk) {
      s.drawFun(port, dc, s.drawUser);
      p.surface->releaseDC(dc);
    }
  }
  uint32_t w = std::min(p.width, p.surfaceWidth), h = std::min(p.height, p.surfaceHeight);
  bool lost = false;
  if (d.primary == nullptr || p.surface == nullptr) {
    setError(port, kNoDisplaySurface);
    return false;
  }
  ddraw::Surface* target = p.playWindow != nullptr ? attachClipper(port, p.playWindow) : d.primary;
  if (target == nullptr) return false;
  if (!p.regions[0].enabled) {
    RECT source{0, 0, static_cast<LONG>(w), static_cast<LONG>(h)};
    RECT dst;
    if (p.playWindow != nullptr && ddraw::windowScreenRect(p.playWindow, &dst)) {
      if (p.overlaySurface && lib().openFiles == 1) {
        if (std::memcmp(&dst, &d.lastKeyRect, sizeof dst) != 0) {
          d.lastKeyRect = dst;
          paintColourKey(p.playWindow);
        }
        lost = p.surface->updateOverlay(&source, d.primary, &dst, ddraw::kOverlayShow | ddraw::kOverlayDestKeyOverride,
                                        &d.overlayFx) == ddraw::kErrSurfaceLost;
      } else {
        if (d.waitVerticalBlank.load() != 0 && d.vblankEvent != nullptr)
          WaitForSingleObject(d.vblankEvent, vblankTimeoutMs());
        lost = !blitTo(target, p, dst, source);
      }
    }
  } else {
    lost = !blitTo(target, p, p.playWindow, clampRect(p.regions[0], w, h));
  }
  for (int i = 1; i < kRegionCount && !lost; ++i) {
    const DisplayRegion& r = p.regions[i];
    if (!r.enabled) continue;
    if (r.window == nullptr) continue;  // nowhere to show it
    if ((target = attachClipper(port, r.window)) == nullptr) return false;
    lost = !blitTo(target, p, r.window, clampRect(r, w, h));
  }
  if (lost) {
    d.surfaceLost = true;
    return false;
  }
  return true;
}

}  // namespace

bool startDisplay() {
  DisplayState& d = lib().display;
  if (d.device == nullptr) {
    ddraw::Device* device = nullptr;
    if (ddraw::createDevice(nullptr, &device) != ddraw::kOk) {
      setErrorAll(kDirectDrawFailed);
      return false;
    }
    if (device->setCooperativeLevel(nullptr, ddraw::kCoopNormal) != ddraw::kOk) {
      device->release();
      setErrorAll(kDirectDrawFailed);
      return false;
    }
    d.device = device;
  }
  if (d.primary == nullptr) {
    initColourConversion();
    ddraw::SurfaceDesc mode;
    d.device->getDisplayMode(&mode);
    d.screenBits = mode.pixelFormat.rgbBitCount;
    if (d.screenBits != 16 && d.screenBits != 24 && d.screenBits != 32) {
      // Not started: hold nothing, so a later start reads the display again.
      d.device->release();
      d.device = nullptr;
      return false;
    }
    ddraw::SurfaceDesc pd;
    pd.flags = ddraw::kDescCaps;
    pd.caps = ddraw::kCapsPrimarySurface;
    if (!tryCreate(pd, &d.primary)) {
      d.primary = nullptr;
      setErrorAll(kSurfaceFailed);
    } else if (d.clipper == nullptr && d.device->createClipper(0, &d.clipper) != ddraw::kOk) {
      d.clipper = nullptr;
      setErrorAll(kSurfaceFailed);
    }
  }
  return true;
}

void endDisplay() {
  DisplayState& d = lib().display;
  std::lock_guard guard(lib().displayLock);
  if (d.device == nullptr) return;
  for (int i = 0; i < kPortCount; ++i) {
    PortRecord& p = portOf(i);
    if (p.surface != nullptr) p.surface->release();
    p.surface = nullptr;
    p.hasDisplayPath = false;
  }
  for (DisplayState::PortTarget& t : d.portTargets) {
    if (t.primary != nullptr) t.primary->release();
    if (t.clipper != nullptr) t.clipper->release();
    t = DisplayState::PortTarget{};
  }
  if (d.clipper != nullptr) d.clipper->release();
  if (d.primary != nullptr) d.primary->release();
  d.device->release();
  d.clipper = nullptr;
  d.primary = nullptr;
  d.device = nullptr;
  d.lastKeyRect = RECT{};
}

bool makeSurface(LONG port, uint32_t width, uint32_t height) {
  using namespace ddraw;
  DisplayState& d = lib().display;
  PortRecord& p = portOf(port);
  if (d.device == nullptr) {
    setError(port, kSurfaceFailed);
    return false;
  }
  SurfaceDesc desc;
  desc.flags = kDescCaps | kDescHeight | kDescWidth;
  desc.width = width;
  desc.height = height;
  desc.caps = kCapsOffscreenPlain;
  bool yuy2 = false;
  bool planarPath = false;
  Surface* surface = nullptr;
  HardwareCaps caps;
  // The decoder's own planar form in system memory, where the blit converts: the decoded picture
  // itself is shown (no copy, no repacking), and a picture shown smaller than it is (a grid cell)
  // costs the conversion of the shown pixels only.
  auto tryPlanar = [&] {
    SurfaceDesc planar = desc;
    planar.flags |= kDescPixelFormat;
    planar.pixelFormat = PixelFormat{};
    planar.pixelFormat.flags = kPixelFourcc;
    planar.pixelFormat.fourcc = kFourccI420;
    planar.caps = kCapsOffscreenPlain | kCapsSystemMemory;
    if (!tryCreate(planar, &surface)) return false;
    desc = planar;
    planarPath = true;
    return true;
  };
  if (d.device->getCaps(&caps, nullptr) == kOk) {
    bool bltFourcc = (caps.caps & kCapsBltFourcc) && (caps.caps & kCapsBltStretch);
    bool overlayFourcc = (caps.caps & kCapsHwOverlay) && (caps.caps & kCapsOverlayFourcc) &&
                         (caps.caps & kCapsOverlayStretch);
    if (p.overlayWanted && (bltFourcc || overlayFourcc)) {
      desc.flags |= kDescPixelFormat;
      desc.pixelFormat = PixelFormat{};
      desc.pixelFormat.flags = kPixelFourcc;
      desc.pixelFormat.fourcc = kFourccYuy2;
      desc.caps = (caps.caps & kCapsBltFourcc) ? kCapsOffscreenPlain | kCapsVideoMemory | kCapsLocalVidMem
                                               : kCapsOverlay | kCapsVideoMemory | kCapsLocalVidMem;
      yuy2 = !((caps.caps & kCapsBltFourcc) && tryPlanar());
    } else if (bltFourcc && sideOf(port).drawFun == nullptr && tryPlanar()) {
      // Shown without an overlay all the same: the same blit, converting to the screen's format
      // on the way. A painter keeps the screen-format surface it draws on.
    } else if ((caps.caps2 & kCaps2NonLocalVidMem) && (caps.caps2 & kCaps2NonLocalVidMemCaps)) {
      desc.caps = kCapsOffscreenPlain | kCapsVideoMemory | kCapsNonLocalVidMem;
    }
  }
  if (surface == nullptr && (desc.caps & kCapsOverlay) && !tryCreate(desc, &surface)) {
    desc.caps = (desc.caps & ~kCapsOverlay) | kCapsOffscreenPlain;
  }
  if (surface == nullptr && !tryCreate(desc, &surface)) {
    if (yuy2) {
      desc.flags &= ~kDescPixelFormat;
      yuy2 = false;
    }
    if (!tryCreate(desc, &surface)) {
      desc.caps = otherPlacement(desc.caps);
      if (!tryCreate(desc, &surface)) {
        setError(port, kSurfaceFailed);
        return false;
      }
    }
  }
  d.lastDesc = desc;
  p.surface = surface;
  p.yuy2Path = yuy2;
  p.planarPath = planarPath;
  p.overlaySurface = (desc.caps & kCapsOverlay) != 0;
  p.hasDisplayPath = true;
  p.surfaceWidth = width;
  p.surfaceHeight = height;
  if (p.overlaySurface && d.primary != nullptr) {
    uint32_t key = colourKeyValue();
    d.overlayFx = OverlayFx{};
    d.overlayFx.destColorKey = ColorKey{key, key};
  }
  return true;
}

void releaseSurface(LONG port) {
  PortRecord& p = portOf(port);
  if (p.surface != nullptr) p.surface->release();
  p.surface = nullptr;
  p.hasDisplayPath = false;
}

void paintColourKey(HWND window) {
  DisplayState& d = lib().display;
  RECT r;
  if (d.primary == nullptr || !ddraw::windowScreenRect(window, &r)) return;
  HDC dc = nullptr;
  if (d.primary->getDC(&dc) != ddraw::kOk) return;
  HPEN pen = CreatePen(PS_SOLID, 1, kColourKey);
  HBRUSH brush = CreateSolidBrush(kColourKey);
  HGDIOBJ oldPen = SelectObject(dc, pen);
  HGDIOBJ oldBrush = SelectObject(dc, brush);
  Rectangle(dc, r.left, r.top, r.right, r.bottom);
  SelectObject(dc, oldPen);
  SelectObject(dc, oldBrush);
  DeleteObject(pen);
  DeleteObject(brush);
  d.primary->releaseDC(dc);
}

namespace {
std::atomic<PictureHook> gPictureHook{nullptr};
}  // namespace

void setPictureHook(PictureHook hook) { gPictureHook = hook; }

bool presentPicture(LONG port) {
  PortRecord& p = portOf(port);
  if (PictureHook hook = gPictureHook.load()) hook(port);
  if (sideOf(port).decCallBack != nullptr) {
    decodedPictureCallback(port);
    if (p.playWindow == nullptr) {
      setPacingEvent();
      return false;
    }
  }
  if (p.playWindow == nullptr || !p.hasDisplayPath) return false;
  if (!lib().initialised) return false;
  // A path that converts or paints reads the port's picture: packed here, before the display
  // lock, as the port lock comes first everywhere.
  if (!showsInPlace(port)) packPicture(port);
  std::lock_guard guard(lib().displayLock);
  if (lib().display.surfaceLost && !restoreSurfaces(port)) return false;
  const bool shown = presentationStep(port);
  if (p.planarPath && p.surface != nullptr) {
    // The surface lies over the picture only while it is shown: no later use of the surface can
    // read a picture buffer that has been replaced or freed since.
    ddraw::SurfaceDesc own;
    own.flags = ddraw::kDescLpSurface;
    p.surface->setSurfaceDesc(&own, 0);
  }
  return shown;
}

}  // namespace qxplay

using namespace qxplay;

// Overlay (YUY2) or screen-format surface for the next surface made for the port.
BOOL QXPlay_SetOverlayMode(LONG port, BOOL overlay, COLORREF) {
  if (!validPort(port)) return 0;
  portOf(port).overlayWanted = static_cast<uint32_t>(overlay);
  return 1;
}

COLORREF QXPlay_GetColorKey(LONG port) { return validPort(port) ? RGB(0, 6, 0) : 0; }

// Shows rect of the picture in window (regions 1..15) or in the play window (region 0).
BOOL QXPlay_SetDisplayRegion(LONG port, DWORD region, RECT* rect, HWND window, BOOL enable) {
  if (!validPort(port)) return 0;
  PortRecord& p = portOf(port);
  if (!p.fileOpen) {
    setError(port, kNoFile);
    return 0;
  }
  if (region >= kRegionCount) {
    setError(port, kBadParameter);
    return 0;
  }
  std::lock_guard guard(lib().displayLock);
  DisplayRegion& r = p.regions[region];
  if (region != 0) r.window = window;
  r.enabled = static_cast<uint32_t>(enable);
  if (!enable) return 1;
  if (rect == nullptr) {
    r.left = 0;
    r.top = 0;
    r.right = static_cast<LONG>(kCifWidth);
    r.bottom = static_cast<LONG>(kCifHeight);
    return 1;
  }
  if (rect->left < rect->right && rect->top < rect->bottom) {
    r.left = rect->left;
    r.top = rect->top;
    r.right = rect->right;
    r.bottom = rect->bottom;
    return 1;
  }
  setError(port, kBadParameter);
  return 0;
}

// Registers the picture painter; a painter needs a screen-format surface (no overlay).
BOOL QXPlay_RigisterDrawFun(LONG port, QXPlayDrawFun callback, LONG_PTR user) {
  if (!validPort(port)) return 0;
  std::lock_guard guard(lib().displayLock);
  sideOf(port).drawFun = callback;
  sideOf(port).drawUser = user;
  if (callback != nullptr) portOf(port).overlayWanted = 0;
  return 1;
}

// Shows the current picture again while the port is paused.
BOOL QXPlay_RefreshPlay(LONG port) {
  if (!validPort(port)) return 0;
  if (portOf(port).playState != kPaused) {
    setError(port, kNotAllowed);
    return 0;
  }
  presentPicture(port);
  return 1;
}

BOOL QXPlay_RefreshPlayEx(LONG port, DWORD) { return QXPlay_RefreshPlay(port); }

// Paces blits by the vertical blank (bounded to two frame periods per picture).
BOOL QXPlay_SetWaitVerticalBlank(BOOL wait) {
  setWaitVerticalBlank(wait ? INFINITE : 0);
  return 1;
}

// The bitmap description of the port's display format.
BOOL QXPlay_GetForamtInfo(LONG port, BITMAPINFOHEADER* header) {
  if (!validPort(port) || header == nullptr) return 0;
  PortRecord& p = portOf(port);
  std::memset(header, 0, sizeof *header);
  header->biSize = 40;
  header->biWidth = static_cast<LONG>(p.width);
  header->biHeight = static_cast<LONG>(p.height);
  header->biPlanes = 1;
  if (p.overlayWanted) {
    header->biBitCount = 16;
    header->biCompression = ddraw::kFourccYuy2;
  } else {
    header->biBitCount = static_cast<WORD>(lib().display.screenBits);
    header->biCompression = BI_RGB;
  }
  header->biSizeImage = ((p.width + 3) & ~3u) * header->biBitCount * p.height / 8;
  return 1;
}
