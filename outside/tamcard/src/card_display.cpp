/*
 * Composes the picture of each display channel in memory and draws it to that channel's monitor
 * window, and draws stream pictures on the screen over the card window. A decoded picture enters
 * through show, which scales it into the regions it is routed to and then handles the on-screen
 * copy. Regions must have been laid out before a picture can land in them, and a card or monitor
 * window must be set before anything is drawn, since that creates the device. All drawing shares
 * one primary surface, whose clipper is set anew before each blit.
 */
#include "card_display.h"

#include <gdi/window.h>
#include <gdi/windows_within.h>

#include <algorithm>
#include <cstring>

namespace tamcard {
namespace {

constexpr int kFullWidth = 704;

// Any value but NTSC, including a standard not yet set, gives 576 lines.
int fullHeight(UINT standard) { return standard == TAMCARD_NTSC ? 480 : 576; }

// Nearest-neighbour copy of a w x h picture into rect (left, top, width, height) of out, clipped.
void scaleInto(const uint8_t* src, int w, int h, OutputPicture& out, const REGION_PARAM& r) {
  // Widened to signed 64 bits so that left + width and the scaling products cannot wrap as 32-bit
  // unsigned values would.
  const int64_t left = r.left, top = r.top, rw = r.width, rh = r.height;
  if (rw <= 0 || rh <= 0 || w <= 0 || h <= 0) return;
  for (int64_t y = std::max<int64_t>(0, top); y < std::min<int64_t>(out.height, top + rh); ++y) {
    // Measured against the region's full height, so a region that runs past the output's edge is
    // cropped, not squeezed. With columns, a 352-wide picture in a 704-wide region maps offset 703
    // to source column 351, the last one.
    const int64_t sy = (y - top) * h / rh;
    uint8_t* row = &out.bgrx[static_cast<size_t>(y) * out.width * 4];
    for (int64_t x = std::max<int64_t>(0, left); x < std::min<int64_t>(out.width, left + rw); ++x) {
      const int64_t sx = (x - left) * w / rw;
      std::memcpy(row + x * 4, src + (static_cast<size_t>(sy) * w + sx) * 4, 4);
    }
  }
}

void fillRegion(OutputPicture& out, const REGION_PARAM& r) {
  // Stored in B, G, R, X order: 0x112233 becomes the bytes 33 22 11 00.
  const uint8_t px[4] = {static_cast<uint8_t>(r.color), static_cast<uint8_t>(r.color >> 8),
                         static_cast<uint8_t>(r.color >> 16), 0};  // the colour word is 0xRRGGBB
  const int64_t left = r.left, top = r.top;
  for (int64_t y = std::max<int64_t>(0, top); y < std::min<int64_t>(out.height, top + int64_t{r.height}); ++y)
    for (int64_t x = std::max<int64_t>(0, left); x < std::min<int64_t>(out.width, left + int64_t{r.width}); ++x)
      std::memcpy(&out.bgrx[(static_cast<size_t>(y) * out.width + x) * 4], px, 4);
}

}  // namespace

bool CardDisplay::ensureDevice() {
  // Cheap once both exist. If only the primary surface failed, the device is kept and the next
  // call tries the surface again.
  if (device_ && primary_) return true;
  if (!device_ && ddraw::createDevice(nullptr, &device_) != ddraw::kOk) return false;
  device_->setCooperativeLevel(nullptr, ddraw::kCoopNormal);
  ddraw::SurfaceDesc d;
  d.flags = ddraw::kDescCaps;
  d.caps = ddraw::kCapsPrimarySurface;
  if (device_->createSurface(&d, &primary_) != ddraw::kOk) {
    primary_ = nullptr;
    return false;
  }
  return true;
}

bool CardDisplay::setCardWindow(HWND window) {
  // What was drawn belongs to the old card window's place, so it is wiped before the switch.
  if (window != cardWindow_) clearScreen();
  cardWindow_ = window;
  // Null only stops the on-screen picture, because showOnScreen checks cardWindow_; the device
  // stays for the monitor windows.
  if (!window) return true;
  if (!ensureDevice()) return false;
  if (!cardClipper_ && device_->createClipper(0, &cardClipper_) != ddraw::kOk) {
    cardClipper_ = nullptr;
    return false;
  }
  cardClipper_->setHWnd(0, window);
  return true;
}

void CardDisplay::setMonitorWindow(UINT displayChannel, HWND window) {
  // Creates the entry if the channel has not been laid out yet. Its picture is then 0 wide, and
  // present draws nothing until layOut fills it.
  Output& o = outputs_[displayChannel];
  o.monitor = window;
  if (!window || !ensureDevice()) return;
  if (!o.clipper && device_->createClipper(0, &o.clipper) != ddraw::kOk) o.clipper = nullptr;
  if (o.clipper) o.clipper->setHWnd(0, window);
  present(o);
}

void CardDisplay::layOut(UINT displayChannel, UINT standard, const std::vector<REGION_PARAM>& regions) {
  Output& o = outputs_[displayChannel];
  o.regions = regions;
  o.picture.width = kFullWidth;
  o.picture.height = fullHeight(standard);
  // Starts from black, so pictures shown earlier vanish until the next show. Where regions
  // overlap, the later one's colour covers the earlier.
  o.picture.bgrx.assign(static_cast<size_t>(o.picture.width) * o.picture.height * 4, 0);
  for (const auto& r : regions) fillRegion(o.picture, r);
  present(o);
}

ddraw::Surface* CardDisplay::scratchWith(int slot, const uint8_t* bgrx, int width, int height) {
  // Slot 0 serves the on-screen picture and slot 1 the composed outputs, so their differing sizes
  // do not force a new surface at each turn. The device must exist; callers ensure this by
  // checking primary_, which is made after it.
  Scratch& sc = scratch_[slot];
  if (sc.surface && (sc.width != width || sc.height != height)) {
    sc.surface->release();
    sc.surface = nullptr;
  }
  if (!sc.surface) {
    ddraw::SurfaceDesc d;
    d.flags = ddraw::kDescCaps | ddraw::kDescWidth | ddraw::kDescHeight | ddraw::kDescPixelFormat;
    d.caps = ddraw::kCapsOffscreenPlain | ddraw::kCapsSystemMemory;
    d.width = static_cast<uint32_t>(width);
    d.height = static_cast<uint32_t>(height);
    d.pixelFormat.flags = ddraw::kPixelRgb;
    d.pixelFormat.rgbBitCount = 32;
    // On a little-endian machine these masks match the B, G, R, X byte order of the source pixels.
    d.pixelFormat.rMask = 0xFF0000;
    d.pixelFormat.gMask = 0xFF00;
    d.pixelFormat.bMask = 0xFF;
    if (device_->createSurface(&d, &sc.surface) != ddraw::kOk) {
      sc.surface = nullptr;
      return nullptr;
    }
    sc.width = width;
    sc.height = height;
  }
  ddraw::SurfaceDesc locked;
  if (sc.surface->lock(nullptr, &locked, ddraw::kLockWait | ddraw::kLockWriteOnly) != ddraw::kOk) return nullptr;
  // Copied row by row because the surface's pitch may be wider than width * 4 bytes.
  for (int y = 0; y < height; ++y)
    std::memcpy(static_cast<uint8_t*>(locked.surface) + static_cast<size_t>(y) * locked.pitch,
                bgrx + static_cast<size_t>(y) * width * 4, static_cast<size_t>(width) * 4);
  sc.surface->unlock(nullptr);
  return sc.surface;
}

void CardDisplay::present(Output& o) {
  if (!o.monitor || !o.clipper || !primary_ || o.picture.width == 0) return;
  RECT screen;
  if (!ddraw::windowScreenRect(o.monitor, &screen)) return;
  ddraw::Surface* s = scratchWith(1, o.picture.bgrx.data(), o.picture.width, o.picture.height);
  if (!s) return;
  // The primary surface may still carry another window's clipper from the previous blit.
  primary_->setClipper(o.clipper);
  primary_->blt(&screen, s, nullptr, ddraw::kBltWait);
}

void CardDisplay::show(const uint8_t* bgrx, int width, int height, const DISPLAY_PARA& para,
                       const std::vector<std::pair<UINT, UINT>>& outputs) {
  if (!bgrx || width <= 0 || height <= 0) return;
  if (para.toVideoOutput) {
    for (const auto& [channel, region] : outputs) {
      auto it = outputs_.find(channel);
      // Looked up with find so that a route to a channel never laid out adds no entry. Such a
      // route, or a region number beyond the present layout, is skipped.
      if (it == outputs_.end() || region >= it->second.regions.size()) continue;
      scaleInto(bgrx, width, height, it->second.picture, it->second.regions[region]);
      present(it->second);
    }
  }
  // Called whatever toVideoOutput says; it tests the showOnScreen flag itself.
  showOnScreen(bgrx, width, height, para);
}

// windowsWithin gives the deeper windows first: the first of the largest is the one seen.
HWND CardDisplay::windowAt(const RECT& at) const {
  HWND best = nullptr;
  int64_t bestArea = 0;
  for (HWND w : gdi::windowsWithin(at)) {
    RECT r;
    // The card window is left out here because it is the caller's fallback when no other window
    // fits.
    if (w == cardWindow_ || !gdi::windowScreenRect(w, &r)) continue;
    const int64_t area = int64_t{r.right - r.left} * (r.bottom - r.top);
    // The strict comparison keeps the earlier, deeper window when two have the same area.
    if (area > bestArea) best = w, bestArea = area;
  }
  return best;
}

void CardDisplay::showOnScreen(const uint8_t* bgrx, int width, int height, const DISPLAY_PARA& para) {
  if (!bgrx || width <= 0 || height <= 0) return;
  if (!para.showOnScreen || !cardWindow_ || !cardClipper_ || !primary_ || para.width <= 0 ||
      para.height <= 0)
    return;
  // The place is in the card window's client coordinates, as its windows are laid out.
  RECT card;
  if (!gdi::windowScreenRect(cardWindow_, &card)) return;
  // With the card window at (100, 50) and a place of 352 x 288 at (20, 10), this is the rectangle
  // from (120, 60) to (472, 348).
  const RECT at{card.left + para.left, card.top + para.top, card.left + para.left + para.width,
                card.top + para.top + para.height};
  ddraw::Surface* s = scratchWith(0, bgrx, width, height);
  if (!s) return;
  // The overlay shows through the window that lies at the place (a preview window painted over
  // the card window); without one, in the card window itself.
  HWND target = windowAt(at);
  if (!target) {
    primary_->setClipper(cardClipper_);
    primary_->blt(&at, s, nullptr, ddraw::kBltWait);
    // Recorded with a null clipper because cardClipper_ is owned apart from this map, and
    // clearScreen must wipe the window without releasing it.
    shownIn_.emplace(cardWindow_, nullptr);
    return;
  }
  auto it = shownIn_.find(target);
  // Each target window gets a clipper of its own, made at the first picture and reused until
  // clearScreen.
  if (it == shownIn_.end() || !it->second) {
    ddraw::Clipper* c = nullptr;
    if (device_->createClipper(0, &c) != ddraw::kOk) return;
    c->setHWnd(0, target);
    // emplace leaves an existing key as it is, so the entry without a clipper has to go first.
    if (it != shownIn_.end()) shownIn_.erase(it);
    it = shownIn_.emplace(target, c).first;
  }
  RECT dst;
  if (!gdi::windowScreenRect(target, &dst)) return;
  // The part of the picture that falls on the window.
  const int64_t pw = at.right - at.left, ph = at.bottom - at.top;
  // Maps the window's edges back to picture pixels. A window from 208 to 384 in a place from 120
  // to 472, with a picture 704 wide, shows source columns 176 to 528.
  const RECT src{static_cast<LONG>((dst.left - at.left) * width / pw),
                 static_cast<LONG>((dst.top - at.top) * height / ph),
                 static_cast<LONG>((dst.right - at.left) * width / pw),
                 static_cast<LONG>((dst.bottom - at.top) * height / ph)};
  // Rounding down can leave a very small window with no source pixels at all.
  if (src.left >= src.right || src.top >= src.bottom) return;
  primary_->setClipper(it->second);
  primary_->blt(&dst, s, &src, ddraw::kBltWait);
}

void CardDisplay::clearScreen() {
  // Also forgets the windows, so the next picture looks for its target and makes a clipper afresh.
  for (auto& [window, clipper] : shownIn_) {
    gdi::clearWindowPicture(window);
    if (clipper) clipper->release();
  }
  shownIn_.clear();
}

bool CardDisplay::restoreLost() {
  // The result says that something was lost, not that restoring it worked; the caller uses it to
  // decide whether to draw again.
  bool lost = false;
  if (primary_ && primary_->isLost() != ddraw::kOk) {
    primary_->restore();
    lost = true;
  }
  for (auto& sc : scratch_)
    if (sc.surface && sc.surface->isLost() != ddraw::kOk) {
      sc.surface->restore();
      lost = true;
    }
  return lost;
}

OutputPicture CardDisplay::output(UINT displayChannel) const {
  auto it = outputs_.find(displayChannel);
  // An entry may exist without regions, made by setMonitorWindow alone, and counts as empty too.
  // Otherwise the caller gets a copy, which later pictures do not change.
  return it == outputs_.end() || it->second.regions.empty() ? OutputPicture{} : it->second.picture;
}

void CardDisplay::reset() {
  // Runs first, while the map still holds the windows to wipe and the clippers to release.
  clearScreen();
  for (auto& [channel, o] : outputs_)
    if (o.clipper) o.clipper->release();
  outputs_.clear();
  for (auto& sc : scratch_) {
    if (sc.surface) sc.surface->release();
    // Clears the remembered size along with the pointer.
    sc = Scratch{};
  }
  if (cardClipper_) cardClipper_->release();
  cardClipper_ = nullptr;
  cardWindow_ = nullptr;
  if (primary_) {
    primary_->setClipper(nullptr);
    primary_->release();
  }
  primary_ = nullptr;
  // The device goes last, after the surfaces and clippers it created. A later setCardWindow or
  // setMonitorWindow with a window builds everything again.
  if (device_) device_->release();
  device_ = nullptr;
}

}  // namespace tamcard
