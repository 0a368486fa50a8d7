// Preview display: the DSP draws each picture straight into a display surface the host made
// and translated for it; the service thread shows the surface in the channel's window after the
// application's draw hook. Pictures go through one off-screen surface per channel.
#include "card_state.h"

#include <ddraw/ddraw.h>

#include <algorithm>
#include <atomic>
#include <cstring>

using namespace qx;

namespace {

constexpr uint32_t kDestination = 2824, kFormat = 2828, kSize = 2832, kFullD1 = 2836;
constexpr int kSurfaceWidth = 352, kSurfaceHeight = 288;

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
const FormatEntry* formats() {
  static const FormatEntry f[6] = {
      {[] {
         ddraw::PixelFormat pf;
         pf.flags = ddraw::kPixelFourcc;
         pf.fourcc = ddraw::makeFourcc('U', 'Y', 'V', 'Y');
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

struct Display {
  ddraw::Device* device = nullptr;
  ddraw::Surface* primary = nullptr;
  ddraw::Clipper* clipper = nullptr;
  ddraw::Surface* surfaces[kMaxChannels] = {};
};
Display& display() {
  static Display d;
  return d;
}

int indexOf(const ChannelState* c) { return static_cast<int>(c - card().channels); }

CardStatus makeDisplay() {
  Display& d = display();
  if (!d.device) {
    if (ddraw::createDevice(nullptr, &d.device) != ddraw::kOk) return QX_ERR_DDRAW;
    if (d.device->setCooperativeLevel(nullptr, ddraw::kCoopNormal) != ddraw::kOk) {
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
    if (d.device->createClipper(0, &d.clipper) != ddraw::kOk) return QX_ERR_CLIPPER;
    SetOverlayColorKey(0xFF00FF);
  }
  return QX_OK;
}

CardStatus makeSurface(ChannelState& c) {
  Display& d = display();
  const int i = indexOf(&c);
  if (d.surfaces[i]) return QX_OK;
  int first = card().settings.rgbformat;
  if (first < 0 || first > 5) first = 1;
  for (int f = first; f <= 5; ++f) {
    ddraw::SurfaceDesc desc;
    desc.flags = ddraw::kDescCaps | ddraw::kDescWidth | ddraw::kDescHeight | ddraw::kDescPixelFormat;
    desc.caps = ddraw::kCapsOffscreenPlain | ddraw::kCapsVideoMemory;
    desc.width = kSurfaceWidth;
    desc.height = kSurfaceHeight;
    desc.pixelFormat = formats()[f].pf;
    if (d.device->createSurface(&desc, &d.surfaces[i]) == ddraw::kOk) {
      c.pixelFormat = f;
      c.offscreenSurface = d.surfaces[i];
      return QX_OK;
    }
  }
  return QX_ERR_CLIPPER;
}

// Places channel c's picture for the rectangle (client coordinates of its window).
bool place(ChannelState& c, const RECT& client) {
  RECT win{};
  if (!ddraw::windowScreenRect(static_cast<HWND>(c.previewWindow), &win)) win = RECT{};
  const auto& s = card().settings;
  const int deskW = s.DeskWidth > 0 ? s.DeskWidth : ddraw::hardware().screenWidth;
  const int deskH = s.DeskHeight > 0 ? s.DeskHeight : ddraw::hardware().screenHeight;
  RECT r{client.left + win.left, client.top + win.top, client.right + win.left, client.bottom + win.top};
  r.left = std::clamp<LONG>(r.left, 0, deskW);
  r.right = std::clamp<LONG>(r.right, 0, deskW);
  r.top = std::clamp<LONG>(r.top, 0, deskH);
  r.bottom = std::clamp<LONG>(r.bottom, 0, deskH);
  r.right = std::max(r.right, r.left);
  r.bottom = std::max(r.bottom, r.top);
  c.screenRect[0] = r.left;
  c.screenRect[1] = r.top;
  c.screenRect[2] = r.right;
  c.screenRect[3] = r.bottom;
  int w = r.right - r.left, h = r.bottom - r.top;
  if (w == 0 || h == 0) {
    setBlockWord(c, kSize, 0);
    return true;
  }
  setBlockWord(c, kFullD1, 0);
  w = std::min(w, kSurfaceWidth);
  h = std::min(h, kSurfaceHeight);
  c.sourceRect[0] = c.sourceRect[1] = 0;
  c.sourceRect[2] = w;
  c.sourceRect[3] = h;
  ddraw::Surface* surface = display().surfaces[indexOf(&c)];
  if (!surface) return false;
  ddraw::SurfaceDesc desc;
  if (surface->lock(nullptr, &desc, ddraw::kLockWait) != ddraw::kOk) return false;
  const FormatEntry& f = formats()[c.pixelFormat];
  uint32_t physical = 0;
  TMManTranslateAddress(desc.surface, static_cast<uint32_t>(f.bits * kSurfaceWidth * kSurfaceHeight / 8), &physical);
  surface->unlock(nullptr);
  if (physical == 0) return false;
  setBlockWord(c, kDestination, physical);
  setBlockWord(c, kFormat, f.code + 65536u * static_cast<uint32_t>(desc.pitch));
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

}  // namespace

namespace qx {

PreviewHooks& previewHooks() {
  static PreviewHooks h;
  return h;
}

void previewRectCheck(int i) {
  ChannelState& c = card().channels[i];
  win::CsLock lock(card().displayLock);
  if (!c.previewOn || !c.previewRect) return;
  const RECT now = *static_cast<const RECT*>(c.previewRect);
  if (sameRect(c.lastRect, now)) return;
  if (place(c, now)) storeRect(c.lastRect, now);
}

void previewPicture(int i) {
  ChannelState& c = card().channels[i];
  std::atomic_ref<uint8_t>(static_cast<uint8_t*>(c.msgSync.host)[0]).store(0, std::memory_order_release);
  win::CsLock lock(card().displayLock);
  Display& d = display();
  ddraw::Surface* source = d.surfaces[i];
  const RECT dst{c.screenRect[0], c.screenRect[1], c.screenRect[2], c.screenRect[3]};
  if (!c.previewOn || !source || !d.primary || dst.right <= dst.left || dst.bottom <= dst.top) return;
  const RECT src{c.sourceRect[0], c.sourceRect[1], c.sourceRect[2], c.sourceRect[3]};
  PreviewHooks& hooks = previewHooks();
  if (hooks.fn[i]) {
    HDC dc = nullptr;
    if (source->getDC(&dc) == ddraw::kOk) {
      hooks.fn[i](static_cast<uint32_t>(i), dc, hooks.user[i], &src);
      source->releaseDC(dc);
    }
  }
  d.clipper->setHWnd(0, static_cast<HWND>(c.previewWindow));
  d.primary->setClipper(d.clipper);
  d.primary->blt(&dst, source, &src, ddraw::kBltWait | ddraw::kBltAsync);
  d.primary->setClipper(nullptr);
}

void releaseDisplay() {
  win::CsLock lock(card().displayLock);
  Display& d = display();
  for (int i = 0; i < kMaxChannels; ++i) {
    if (d.surfaces[i]) d.surfaces[i]->release();
    d.surfaces[i] = nullptr;
    card().channels[i].offscreenSurface = nullptr;
  }
  if (d.clipper) d.clipper->release();
  if (d.primary) d.primary->release();
  if (d.device) d.device->release();
  d = Display{};
}

}  // namespace qx

extern "C" {

CardStatus StartVideoPreview(uint32_t handle, HWND window, const RECT* rectangle, uint32_t, uint32_t, uint32_t) {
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
    if (CardStatus st = makeSurface(*c); st != QX_OK) return st;
    c->previewWindow = window;
    if (!place(*c, *rectangle)) return QX_ERR_COMMAND;
  }
  std::atomic_ref<uint8_t>(static_cast<uint8_t*>(c->msgSync.host)[0]).store(0, std::memory_order_release);
  if (CardStatus st = hostCommand(i, 14); st != QX_OK) return st;
  win::CsLock lock(card().displayLock);
  c->previewRect = rectangle;
  storeRect(c->lastRect, *rectangle);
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
  c->previewOn = 0;
  return st;
}

CardStatus StopVideoPreviewEx(uint32_t handle) {
  ChannelState* c = checkHandle(handle, true);
  if (!c) return QX_ERR_HANDLE;
  static const RECT kEmpty{};
  win::CsLock lock(card().displayLock);
  if (c->previewOn) c->previewRect = &kEmpty;
  return QX_OK;
}

CardStatus RegisterDrawFun(uint32_t index, PreviewDrawFun fn, void* user) {
  if (index >= static_cast<uint32_t>(kMaxChannels)) return QX_ERR_ARGUMENT;
  win::CsLock lock(card().displayLock);
  previewHooks().fn[index] = fn;
  previewHooks().user[index] = user;
  return QX_OK;
}

CardStatus StopRegisterDrawFun(uint32_t index) { return RegisterDrawFun(index, nullptr, nullptr); }

uint32_t SetOverlayColorKey(uint32_t rgb) {
  const uint32_t key = (rgb & 0xFF) << 16 | (rgb & 0xFF00) | (rgb >> 16 & 0xFF);
  previewHooks().colourKey = key;
  return key;
}

CardStatus SetPreviewOverlayMode(uint32_t mode) {
  card().settings.overlay = static_cast<int>(mode);
  return QX_OK;
}

uint32_t RestoreOverlay(int32_t dspIndex) {
  if (dspIndex < 0 || dspIndex >= kMaxChannels) return 0;
  win::CsLock lock(card().displayLock);
  Display& d = display();
  if (!d.surfaces[dspIndex]) return 0;
  if (d.primary && d.primary->isLost() != ddraw::kOk) d.primary->restore();
  for (auto* s : d.surfaces)
    if (s && s->isLost() != ddraw::kOk) s->restore();
  for (int i = 0; i < kMaxChannels; ++i) {
    ChannelState& c = card().channels[i];
    if (c.previewOn && c.previewRect) place(c, *static_cast<const RECT*>(c.previewRect));
  }
  return 1;
}

}  // extern "C"
