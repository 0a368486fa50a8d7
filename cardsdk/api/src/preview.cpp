// Preview display: the DSP draws each picture straight into a display surface the host made
// and translated for it. In overlay mode one desktop-sized overlay takes every channel at its
// window's place and is shown through the colour key; in off-screen mode each channel has its own
// 352 x 288 surface (or the shared 704 x 576 one) that the service thread blits into the window
// after the application's draw hook.
#include "card_state.h"

#include <ddraw/ddraw.h>
#include <qxcard/card_layout.h>

#include <algorithm>
#include <atomic>
#include <cstring>

using namespace qx;

namespace {

// Places each channel's picture in the overlay or an off-screen surface and brings it to the
// screen. StartVideoPreview makes the display objects, lets place() write address, format and size
// into the parameter block, and then sends command 14. After that the previewPass,
// previewRectCheck and previewPicture functions follow changed rectangles, blit, hand the surface
// back and refresh the overlay. The shared Display object and the hooks are used under the display
// lock, which is taken after the group lock where both are needed and is not held while a command
// waits for the DSP.
constexpr uint32_t kDestination = qxcard::kBlockPreviewAddress, kFormat = qxcard::kBlockPreviewFormat,
                   kSize = qxcard::kBlockPreviewSize, kFullD1 = qxcard::kBlockFullD1;
constexpr int kSurfaceWidth = 352, kSurfaceHeight = 288, kLargeWidth = 704, kLargeHeight = 576;
constexpr int kFormats = 6;

struct FormatEntry {
  ddraw::PixelFormat pf;
  int bits;
  uint32_t code;
};
ddraw::PixelFormat rgb(int bits, uint32_t r, uint32_t g, uint32_t b, uint32_t a) {
  ddraw::PixelFormat pf;
  pf.flags = ddraw::kPixelRgb;
  pf.rgbBitCount = static_cast<uint32_t>(bits);
  pf.rMask = r;
  pf.gMask = g;
  pf.bMask = b;
  pf.xMask = a;
  return pf;
}
// The formats in the order they are tried; the code is what the DSP is told.
const FormatEntry* formats() {
  // The surfaces remember their format as an index into this table, and the rgbformat setting
  // selects by it too, so a new order would change the meaning of that setting. Overlays start at
  // entry 0, UYVY.
  static const FormatEntry f[kFormats] = {
      {[] {
         ddraw::PixelFormat pf;
         pf.flags = ddraw::kPixelFourcc;
         pf.fourcc = ddraw::kFourccUyvy;
         pf.rgbBitCount = 16;
         return pf;
       }(),
       16, 128},
      {rgb(16, 0xF800, 0x07E0, 0x001F, 0), 16, 8},
      {rgb(24, 0xFF0000, 0xFF00, 0xFF, 0), 24, 16},
      {rgb(32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000u), 32, 32},
      {rgb(16, 0x7C00, 0x03E0, 0x001F, 0x8000), 16, 4},
      {rgb(8, 0xE0, 0x1C, 0x03, 0), 8, 2},
  };
  return f;
}

// Display objects, guarded by the display lock. Surfaces the DSP may be drawing into are kept
// until DeInitDSPs (after the DSPs stopped): a mode change hides or leaves them instead, and
// later previews reuse them.
struct Display {
  ddraw::Device* device = nullptr;
  ddraw::Surface* primary = nullptr;
  ddraw::Clipper* clipper = nullptr;
  ddraw::Surface* overlay = nullptr;
  int overlayFormat = 0;
  int overlayWidth = 0, overlayHeight = 0;
  bool overlayShown = false;
  ddraw::Surface* large = nullptr;  // 704 x 576, in the format of the first channel surface
  int largeFormat = 0;
  // Made on first use and owned here; offscreenSurface in the channel record is only a copy of the
  // pointer.
  ddraw::Surface* surfaces[kMaxChannels] = {};
  int surfaceFormat[kMaxChannels] = {};
  // place() sets it and clears it again for a picture that is to be blitted. In overlay mode
  // previewPicture blits only while it is false, and previewPassBegin asks for an overlay refresh
  // only while it is true.
  bool refreshWanted = false;
  bool refreshThisPass = false;  // the service thread's own
};
Display& display() {
  static Display d;
  return d;
}

// The overlay outlives a change of mode, so its presence alone does not tell; the setting has to
// agree.
bool overlayMode() { return card().settings.overlay != 0 && display().overlay != nullptr; }

// Width and height are settled separately: a positive setting wins, then the current display mode,
// then the adapter's values.
void deskSize(int* w, int* h) {
  const auto& s = card().settings;
  ddraw::SurfaceDesc mode;
  const bool known = display().device && display().device->getDisplayMode(&mode) == ddraw::kOk;
  *w = s.DeskWidth > 0 ? s.DeskWidth : known ? static_cast<int>(mode.width) : ddraw::hardware().screenWidth;
  *h = s.DeskHeight > 0 ? s.DeskHeight : known ? static_cast<int>(mode.height) : ddraw::hardware().screenHeight;
}

// The stored key (a Windows colour, red in the low byte) as a value of the screen's pixel format.
uint32_t keyOnScreen() {
  const uint32_t key = previewHooks().colourKey;
  const uint32_t r = key & 0xFF, g = key >> 8 & 0xFF, b = key >> 16 & 0xFF;
  ddraw::SurfaceDesc mode;
  if (!display().device || display().device->getDisplayMode(&mode) != ddraw::kOk) return r << 16 | g << 8 | b;
  auto place = [](uint32_t v, uint32_t mask) -> uint32_t {
    // An empty mask has no set bit for the loop below to find.
    if (mask == 0) return 0;
    int shift = 0, bits = 0;
    while (!(mask >> shift & 1)) ++shift;
    while (mask >> (shift + bits) & 1) ++bits;
    // Keeps the top bits of an 8-bit value: on a 5-6-5 screen red 0xFF becomes 31 << 11, and the
    // key 0xFF00FF ends up as 0xF81F.
    return (bits >= 8 ? v << (bits - 8) : v >> (8 - bits)) << shift & mask;
  };
  const auto& pf = mode.pixelFormat;
  return place(r, pf.rMask) | place(g, pf.gMask) | place(b, pf.bMask);
}

// Each object is kept once made, so a repeated call goes on where a failed one stopped.
CardStatus makeDisplay() {
  Display& d = display();
  if (!d.device) {
    if (ddraw::createDevice(nullptr, &d.device) != ddraw::kOk) return QX_ERR_DDRAW;
    if (d.device->setCooperativeLevel(nullptr, ddraw::kCoopNormal) != ddraw::kOk) {
      // The device is dropped again, so that the next call repeats this step instead of going on
      // without a cooperative level.
      d.device->release();
      d.device = nullptr;
      return QX_ERR_COOPERATIVE;
    }
  }
  if (!d.primary) {
    ddraw::SurfaceDesc desc;
    desc.flags = ddraw::kDescCaps;
    desc.caps = ddraw::kCapsPrimarySurface;
    if (d.device->createSurface(&desc, &d.primary) != ddraw::kOk) return QX_ERR_PRIMARY;
  }
  if (!d.clipper) {
    if (d.device->createClipper(0, &d.clipper) != ddraw::kOk) return QX_ERR_CLIPPER;
    // The default key is set along with the first clipper, so later previews keep a key set in
    // between. This call takes the display lock again, which its holder must be able to do.
    SetOverlayColorKey(0xFF00FF);
  }
  return QX_OK;
}

// Begins at entry first and takes the first format for which a surface can be made; on failure
// *format is left as it was.
ddraw::Surface* tryFormats(int first, int width, int height, uint32_t caps, int* format) {
  Display& d = display();
  for (int f = first; f < kFormats; ++f) {
    ddraw::SurfaceDesc desc;
    desc.flags = ddraw::kDescCaps | ddraw::kDescWidth | ddraw::kDescHeight | ddraw::kDescPixelFormat;
    desc.caps = caps;
    desc.width = static_cast<uint32_t>(width);
    desc.height = static_cast<uint32_t>(height);
    desc.pixelFormat = formats()[f].pf;
    ddraw::Surface* s = nullptr;
    if (d.device->createSurface(&desc, &s) == ddraw::kOk) {
      *format = f;
      return s;
    }
  }
  return nullptr;
}

CardStatus makeOverlay() {
  Display& d = display();
  if (d.overlay) return QX_OK;
  int w, h;
  // The size is fixed here; place() cuts rectangles to it in case the desktop size changes later.
  deskSize(&w, &h);
  d.overlay = tryFormats(0, w, h, ddraw::kCapsOverlay | ddraw::kCapsVideoMemory, &d.overlayFormat);
  if (!d.overlay) return QX_ERR_OVERLAY;
  d.overlayWidth = w;
  d.overlayHeight = h;
  return QX_OK;
}

CardStatus makeSurface(int i) {
  Display& d = display();
  if (d.surfaces[i]) return QX_OK;
  int first = card().settings.rgbformat;
  // A setting outside 0..5 means entry 1, 16-bit 5-6-5.
  if (first < 0 || first >= kFormats) first = 1;
  const uint32_t caps = ddraw::kCapsOffscreenPlain | ddraw::kCapsVideoMemory;
  d.surfaces[i] = tryFormats(first, kSurfaceWidth, kSurfaceHeight, caps, &d.surfaceFormat[i]);
  if (!d.surfaces[i]) return QX_ERR_CLIPPER;
  card().channels[i].offscreenSurface = d.surfaces[i];
  if (!d.large) {
    // The same format as the channel's, so the DSP's code holds for both; a failure is no error.
    int f = d.surfaceFormat[i];
    ddraw::Surface* large = tryFormats(f, kLargeWidth, kLargeHeight, caps, &f);
    if (large && f != d.surfaceFormat[i]) {
      large->release();
      large = nullptr;
    }
    d.large = large;
    d.largeFormat = f;
  }
  return QX_OK;
}

// Shows the whole overlay over the desktop where the screen holds the colour key.
ddraw::Result showOverlay() {
  Display& d = display();
  // Source and destination are the same rectangle, so the overlay is shown unscaled and its pixels
  // match screen positions.
  const RECT all{0, 0, d.overlayWidth, d.overlayHeight};
  ddraw::OverlayFx fx;
  const uint32_t key = keyOnScreen();
  fx.destColorKey = ddraw::ColorKey{key, key};
  const ddraw::Result r =
      d.overlay->updateOverlay(&all, d.primary, &all, ddraw::kOverlayShow | ddraw::kOverlayDestKeyOverride, &fx);
  d.overlayShown = r == ddraw::kOk;
  return r;
}

void hideOverlay() {
  Display& d = display();
  if (d.overlay && d.overlayShown && d.primary) d.overlay->updateOverlay(nullptr, d.primary, nullptr, ddraw::kOverlayHide, nullptr);
  d.overlayShown = false;
}

// Turns a locked surface's memory into the DSP's address of its first byte; 0 on failure.
uint32_t translated(ddraw::Surface* s, ddraw::SurfaceDesc* desc) {
  // Locking is what yields the memory address and the pitch; desc carries the pitch on to place()
  // after the unlock.
  if (!s || s->lock(nullptr, desc, ddraw::kLockWait) != ddraw::kOk) return 0;
  // The whole memory, pitch by rows: the rows' padding lies inside it too.
  uint32_t physical = 0;
  TMManTranslateAddress(desc->surface, static_cast<uint32_t>(desc->pitch) * desc->height, &physical);
  s->unlock(nullptr);
  return physical;
}

// Places channel c's picture for the rectangle (client coordinates of its window).
bool place(ChannelState& c, const RECT& client) {
  // False means no usable surface or address. A rectangle with nothing visible is a success: the
  // size word becomes 0, and the address and format words stay as they were.
  Display& d = display();
  const int i = indexOf(&c);
  RECT win{};
  if (!ddraw::windowScreenRect(static_cast<HWND>(c.previewWindow), &win)) win = RECT{};
  int deskW, deskH;
  deskSize(&deskW, &deskH);
  RECT r{client.left + win.left, client.top + win.top, client.right + win.left, client.bottom + win.top};
  r.left = std::clamp<LONG>(r.left, 0, deskW);
  r.right = std::clamp<LONG>(r.right, 0, deskW);
  r.top = std::clamp<LONG>(r.top, 0, deskH);
  r.bottom = std::clamp<LONG>(r.bottom, 0, deskH);
  // A reversed rectangle collapses to an empty one instead of giving a negative size.
  r.right = std::max(r.right, r.left);
  r.bottom = std::max(r.bottom, r.top);
  auto storeScreen = [&] {
    c.screenRect[0] = r.left;
    c.screenRect[1] = r.top;
    c.screenRect[2] = r.right;
    c.screenRect[3] = r.bottom;
  };
  storeScreen();
  int w = r.right - r.left, h = r.bottom - r.top;
  if (w == 0 || h == 0) {
    setBlockWord(c, kSize, 0);
    return true;
  }
  d.refreshWanted = true;
  setBlockWord(c, kFullD1, 0);
  ddraw::SurfaceDesc desc;
  uint32_t destination = 0;
  int format = 0;
  if (overlayMode()) {
    if (card().settings.FullScreenD1) {
      // A full-screen D1 picture is blitted from the overlay rather than shown through the key.
      if (w >= kLargeWidth) {
        w = kLargeWidth;
        r.right = r.left + w;
        d.refreshWanted = false;
        setBlockWord(c, kFullD1, 1);
      }
      if (h >= kLargeHeight) {
        h = kLargeHeight;
        r.bottom = r.top + h;
        d.refreshWanted = false;
        setBlockWord(c, kFullD1, 1);
      }
    }
    // The overlay is the desktop's size: a cut rectangle stays on it.
    r.right = std::min<LONG>(r.right, d.overlayWidth);
    r.bottom = std::min<LONG>(r.bottom, d.overlayHeight);
    w = r.right - r.left;
    h = r.bottom - r.top;
    if (w <= 0 || h <= 0) {
      setBlockWord(c, kSize, 0);
      return true;
    }
    storeScreen();
    // The overlay covers the desktop one to one, so picture and window share one rectangle.
    std::memcpy(c.sourceRect, c.screenRect, sizeof c.sourceRect);
    c.useFullSurface = 0;
    format = d.overlayFormat;
    const uint32_t base = translated(d.overlay, &desc);
    if (base == 0) return false;
    // YUV pixels come in pairs: the DSP starts on a pair.
    const int left = formats()[format].code == 128 ? r.left & ~1 : r.left;
    // With top 50, left 101, UYVY and a pitch of 2048 this is base + 102400 + 200: the odd left
    // edge was rounded to 100, at 2 bytes a pixel.
    destination = base + static_cast<uint32_t>(desc.pitch) * static_cast<uint32_t>(r.top) +
                  static_cast<uint32_t>(left * formats()[format].bits / 8);
  } else {
    ddraw::Surface* surface = d.surfaces[i];
    if (!surface) return false;
    const bool shared = d.large && d.largeFormat == d.surfaceFormat[i];
    // One side at full size is enough to choose the large surface, if its format matches. A
    // rectangle of 800 x 600 then gets a 704 x 576 picture and 800 x 300 one of 704 x 288; 500 x
    // 400 is stretched from 352 x 288, and 200 x 150 is drawn at its own size.
    const bool wide = w > kLargeWidth - 1 && shared, tall = h > kLargeHeight - 1 && shared;
    w = wide ? kLargeWidth : std::min(w, kSurfaceWidth);
    h = tall ? kLargeHeight : std::min(h, kSurfaceHeight);
    c.useFullSurface = wide || tall;
    if (c.useFullSurface) {
      surface = d.large;
      d.refreshWanted = false;
      setBlockWord(c, kFullD1, 1);
    }
    c.sourceRect[0] = c.sourceRect[1] = 0;
    c.sourceRect[2] = w;
    c.sourceRect[3] = h;
    format = d.surfaceFormat[i];
    destination = translated(surface, &desc);
  }
  if (destination == 0) return false;
  c.pixelFormat = format;
  // Written only once the address is known. The format word carries the code below and the pitch
  // in the upper 16 bits, the size word the height below and the width above: 352 x 288 gives
  // 23068960.
  setBlockWord(c, kDestination, destination);
  setBlockWord(c, kFormat, formats()[format].code + 65536u * static_cast<uint32_t>(desc.pitch));
  setBlockWord(c, kSize, static_cast<uint32_t>(h) + 65536u * static_cast<uint32_t>(w));
  return true;
}

bool sameRect(const int32_t (&a)[4], const RECT& b) {
  return a[0] == b.left && a[1] == b.top && a[2] == b.right && a[3] == b.bottom;
}
void storeRect(int32_t (&a)[4], const RECT& b) {
  a[0] = b.left;
  a[1] = b.top;
  a[2] = b.right;
  a[3] = b.bottom;
}

// Every previewing channel placed again (after a mode change or a restore), except `skip`.
void placeAll(int skip) {
  for (int k = 0; k < kMaxChannels; ++k) {
    ChannelState& other = card().channels[k];
    if (k == skip || !other.previewOn || !other.previewRect) continue;
    // A channel started in overlay mode may have no surface of its own yet.
    if (!overlayMode() && makeSurface(k) != QX_OK) continue;
    place(other, *static_cast<const RECT*>(other.previewRect));
  }
}

// Under the display lock.
uint32_t restore(int dspIndex) {
  Display& d = display();
  if (d.primary && d.primary->isLost() != ddraw::kOk) d.primary->restore();
  if (overlayMode()) {
    d.overlay->restore();
  } else if (dspIndex >= 0 && dspIndex < kMaxChannels && d.surfaces[dspIndex]) {
    // The index only has to name a channel with a surface; the lost surfaces of the other channels
    // are restored as well.
    for (auto* s : d.surfaces)
      if (s && s->isLost() != ddraw::kOk) s->restore();
    if (d.large && d.large->isLost() != ddraw::kOk) d.large->restore();
  } else {
    return 0;
  }
  if (overlayMode()) showOverlay();
  // Restored memory may lie elsewhere, so the DSP needs new addresses.
  placeAll(-1);
  return 1;
}

// Shows channel i's picture from source in its window, after the draw hook.
void blitChannel(int i, ddraw::Surface* source) {
  ChannelState& c = card().channels[i];
  Display& d = display();
  const RECT dst{c.screenRect[0], c.screenRect[1], c.screenRect[2], c.screenRect[3]};
  if (!source || !d.primary || dst.right <= dst.left || dst.bottom <= dst.top) return;
  const RECT src{c.sourceRect[0], c.sourceRect[1], c.sourceRect[2], c.sourceRect[3]};
  PreviewHooks& hooks = previewHooks();
  // The hook draws into the source surface, so its drawing is part of the picture before the blit.
  // It runs under the display lock and must not wait for a thread that needs that lock.
  if (hooks.fn[i]) {
    HDC dc = nullptr;
    if (source->getDC(&dc) == ddraw::kOk) {
      hooks.fn[i](static_cast<uint32_t>(i), dc, hooks.user[i], &src);
      // DirectDraw does not blit from a surface while its device context is held.
      source->releaseDC(dc);
    }
  }
  // One clipper serves the channels in turn, so it is tied to this window for this blit and taken
  // off again.
  d.clipper->setHWnd(0, static_cast<HWND>(c.previewWindow));
  d.primary->setClipper(d.clipper);
  const ddraw::Result r = d.primary->blt(&dst, source, &src, ddraw::kBltWait | ddraw::kBltAsync);
  d.primary->setClipper(nullptr);
  if (r == ddraw::kErrSurfaceLost) restore(i);
}

}  // namespace

namespace qx {

PreviewHooks& previewHooks() {
  static PreviewHooks h;
  return h;
}

void previewPassBegin(uint64_t pass) {
  win::CsLock lock(card().displayLock);
  Display& d = display();
  // The overlay is renewed every 120th pass, or on every pass when fxdevice is set.
  d.refreshThisPass = overlayMode() && d.refreshWanted && (card().settings.fxdevice != 0 || pass % 120 == 0);
}

// The application may change its rectangle in place, which is noticed here by comparing it with
// lastRect. lastRect is updated only after a successful place(), so a failure is tried again on
// the next call.
void previewRectCheck(int i) {
  ChannelState& c = card().channels[i];
  win::CsLock lock(card().displayLock);
  if (!c.previewOn || !c.previewRect) return;
  const RECT now = *static_cast<const RECT*>(c.previewRect);
  if (sameRect(c.lastRect, now)) return;
  if (!place(c, now)) return;
  storeRect(c.lastRect, now);
  if (overlayMode()) display().refreshThisPass = display().refreshWanted;
}

// The flag byte is cleared even when nothing was shown, since the DSP would otherwise not get its
// surface back.
void previewPicture(int i) {
  ChannelState& c = card().channels[i];
  {
    win::CsLock lock(card().displayLock);
    Display& d = display();
    if (c.previewOn && overlayMode()) {
      if (!d.refreshWanted) blitChannel(i, d.overlay);
    } else if (c.previewOn) {
      blitChannel(i, c.useFullSurface ? d.large : d.surfaces[i]);
    }
  }
  // Handed back once shown, so the DSP never draws into a picture while it is being copied.
  std::atomic_ref<uint8_t>(static_cast<uint8_t*>(c.msgSync.host)[0]).store(0, std::memory_order_release);
}

void previewPassEnd() {
  win::CsLock lock(card().displayLock);
  Display& d = display();
  if (!d.refreshThisPass || !overlayMode()) return;
  d.refreshThisPass = false;
  if (d.overlay->isLost() != ddraw::kOk) {
    restore(0);
    return;
  }
  if (card().settings.fxdevice) {
    ddraw::SurfaceDesc desc;
    if (d.overlay->lock(nullptr, &desc, ddraw::kLockWait) == ddraw::kOk) d.overlay->unlock(nullptr);
  }
  if (showOverlay() == ddraw::kErrSurfaceLost) restore(0);
}

// The surfaces and the clipper go before the device that made them, and the empty Display lets
// makeDisplay start from nothing.
void releaseDisplay() {
  win::CsLock lock(card().displayLock);
  Display& d = display();
  for (int i = 0; i < kMaxChannels; ++i) {
    if (d.surfaces[i]) d.surfaces[i]->release();
    card().channels[i].offscreenSurface = nullptr;
  }
  if (d.large) d.large->release();
  if (d.overlay) d.overlay->release();
  if (d.clipper) d.clipper->release();
  if (d.primary) d.primary->release();
  if (d.device) d.device->release();
  d = Display{};
}

CardStatus makeDisplayObjects() {
  win::CsLock lock(card().displayLock);
  return makeDisplay();
}

void takeDesktopSize() {
  CardSettings& s = card().settings;
  // If either value is 0 both are replaced, so width and height come from the same source.
  if (s.DeskWidth != 0 && s.DeskHeight != 0) return;
  // The desktop is the adapter's screen.
  const ddraw::Hardware hw = ddraw::hardware();
  s.DeskWidth = hw.screenWidth;
  s.DeskHeight = hw.screenHeight;
}

}  // namespace qx

extern "C" {

// A channel that already previews returns at once and keeps its window and rectangle. Otherwise
// the block is filled before command 14 goes out, and previewOn is set only after the DSP has
// accepted it. rectangle is kept as a pointer, so it must stay valid while the preview runs.
CardStatus StartVideoPreview(uint32_t handle, HWND window, const RECT* rectangle, uint32_t overlay, uint32_t,
                             uint32_t) {
  ChannelState* c = recordOf(handle);
  if (!c) return QX_ERR_HANDLE;
  const int i = indexOf(c);
  GroupLock group(i);
  if (!c->booted || !c->open) return QX_ERR_HANDLE;
  if (c->previewOn) return QX_OK;
  if (!rectangle) return QX_ERR_ARGUMENT;
  {
    win::CsLock lock(card().displayLock);
    if (CardStatus st = makeDisplay(); st != QX_OK) return st;
    Display& d = display();
    ddraw::HardwareCaps caps;
    if (d.device->getCaps(&caps, nullptr) != ddraw::kOk) caps = ddraw::HardwareCaps{};
    const bool wasOverlay = overlayMode();
    auto& setting = card().settings.overlay;
    // The setting is shared by the channels: once a start falls back and stores 0 below, later
    // starts stay off the overlay until it is set again.
    bool useOverlay = overlay != 0 && setting != 0 && (caps.caps & ddraw::kCapsHwOverlay) != 0;
    if (useOverlay) {
      if (makeOverlay() == QX_OK) {
        setting = 1;
        showOverlay();
      } else {
        setting = 0;
        useOverlay = false;
      }
    }
    if (!useOverlay) {
      if (!(caps.caps & ddraw::kCapsBlt)) return QX_ERR_CLIPPER;
      hideOverlay();
      if (CardStatus st = makeSurface(i); st != QX_OK) return st;
      setting = 0;
    }
    c->previewWindow = window;
    if (!place(*c, *rectangle)) return QX_ERR_COMMAND;
    // Channels already previewing move to the surfaces of the new mode.
    if (wasOverlay != overlayMode()) placeAll(i);
  }
  std::atomic_ref<uint8_t>(static_cast<uint8_t*>(c->msgSync.host)[0]).store(0, std::memory_order_release);
  if (CardStatus st = hostCommand(i, 14); st != QX_OK) return st;
  win::CsLock lock(card().displayLock);
  c->previewRect = rectangle;
  storeRect(c->lastRect, *rectangle);
  // Read after the DSP's answer; takeRaw derives the picture height from it.
  c->videoStandard = block(*c)[49];
  c->previewOn = 1;
  return QX_OK;
}

CardStatus StartVideoPreviewEx(uint32_t handle, HWND window, const RECT* rectangle, uint32_t overlay, uint32_t a,
                               uint32_t b) {
  ChannelState* c = checkHandle(handle, true);
  if (!c) return QX_ERR_HANDLE;
  {
    win::CsLock lock(card().displayLock);
    // The rectangle is copied, so the caller's may go away after the call. On a running preview
    // the new copy is picked up by previewRectCheck; a null rectangle keeps the last one.
    if (rectangle) storeRect(c->ownRect, *rectangle);
    c->previewWindow = window;
    c->previewRect = c->ownRect;
  }
  if (c->previewOn) return QX_OK;
  return StartVideoPreview(handle, window, reinterpret_cast<const RECT*>(c->ownRect), overlay, a, b);
}

CardStatus StopVideoPreview(uint32_t handle) {
  ChannelState* c = checkHandle(handle, true);
  if (!c) return QX_ERR_HANDLE;
  GroupLock group(indexOf(c));
  if (!c->previewOn) return QX_OK;
  CardStatus st = hostCommand(indexOf(c), 15);
  win::CsLock lock(card().displayLock);
  // Cleared even when the command failed, so the host stops showing the channel in either case.
  c->previewOn = 0;
  return st;
}

CardStatus StopVideoPreviewEx(uint32_t handle) {
  ChannelState* c = checkHandle(handle, true);
  if (!c) return QX_ERR_HANDLE;
  static const RECT kEmpty{};
  win::CsLock lock(card().displayLock);
  // The DSP gets no stop command: previewRectCheck sees the empty rectangle and sets the size to
  // 0, and StartVideoPreviewEx can give the running preview a rectangle again. kEmpty is static
  // because the pointer outlives the call.
  if (c->previewOn) c->previewRect = &kEmpty;
  return QX_OK;
}

CardStatus RegisterDrawFun(uint32_t index, PreviewDrawFun fn, void* user) {
  if (index >= static_cast<uint32_t>(kMaxChannels)) return QX_ERR_ARGUMENT;
  // blitChannel calls the hook under this lock, so after a change from another thread the old hook
  // is no longer running.
  win::CsLock lock(card().displayLock);
  previewHooks().fn[index] = fn;
  previewHooks().user[index] = user;
  return QX_OK;
}

CardStatus StopRegisterDrawFun(uint32_t index) { return RegisterDrawFun(index, nullptr, nullptr); }

uint32_t SetOverlayColorKey(uint32_t rgb) {
  // Swaps red and blue: 0x102030 is stored and returned as 0x302010. The new key takes effect at
  // the next showOverlay.
  const uint32_t key = (rgb & 0xFF) << 16 | (rgb & 0xFF00) | (rgb >> 16 & 0xFF);
  win::CsLock lock(card().displayLock);  // the service thread shows the overlay with it
  previewHooks().colourKey = key;
  return key;
}

CardStatus SetPreviewOverlayMode(uint32_t mode) {
  win::CsLock lock(card().displayLock);
  card().settings.overlay = static_cast<int>(mode);
  return QX_OK;
}

uint32_t RestoreOverlay(int32_t dspIndex) {
  win::CsLock lock(card().displayLock);
  return restore(dspIndex);
}

}  // extern "C"
