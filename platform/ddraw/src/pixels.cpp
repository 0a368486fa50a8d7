/*
 * Converts pixels between RGB, packed 4:2:2 and planar 4:2:0 surfaces, describes those layouts as
 * pixel formats, and copies rectangles between surfaces with scaling, clipping and an optional
 * destination colour key. readPixel and writePixel define the conversions through 8-bit RGB, and
 * the faster row code must give the same colours. copyScaled clips once, then sends the blit to
 * the per-pixel loop, a row memcpy, a packed row function or a planar row function. The row
 * functions are templates picked from the run-time kinds before the loop, and share a column map
 * built for the blit. Lookup tables and processor checks are set up once, while the column map and
 * the gather plan are scratch buffers kept per thread.
 */
#include "pixels.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
#include <immintrin.h>  // SSSE3 and AVX2 functions are built for those alone and called after a check
#endif

namespace ddraw {
namespace {

uint8_t clamp8(int v) { return static_cast<uint8_t>(std::clamp(v, 0, 255)); }

// The bits of a stored pixel that count in a colour key comparison. The top bit of Rgb555 and the
// fourth byte of Rgb32 carry no colour and are left out. The YUV kinds give 0, which turns both
// key bounds and the stored value into 0, so a keyed blit onto them writes every pixel.
uint32_t colourMask(PixelKind kind) {
  switch (kind) {
    case PixelKind::Rgb16: return 0xFFFF;
    case PixelKind::Rgb555: return 0x7FFF;
    case PixelKind::Rgb332: return 0xFF;
    case PixelKind::Rgb24:
    case PixelKind::Rgb32: return 0xFFFFFF;
    case PixelKind::Yuy2:
    case PixelKind::Uyvy:
    case PixelKind::Yv12:
    case PixelKind::I420: return 0;
  }
  return 0;
}

// The chroma rows of row y of a planar view (Yv12: V plane first; I420: U plane first).
struct ChromaAt {
  // Both pointers are at the start of a chroma row, so they are indexed with half the pixel's x.
  const uint8_t* v;
  const uint8_t* u;
};
ChromaAt chromaRows(const PixelView& view, int y) {
  const int cp = view.pitch / 2;
  // The two chroma planes follow the Y plane directly, with half its pitch and half its rows,
  // rounded up. With pitch 640 and height 480 the first starts at byte 307200 and the second at
  // 384000. The offsets come from view.height, so the view must carry the height of the whole
  // surface, not of a part of it. Rows 4 and 5 both give chroma row 2.
  const uint8_t* first = view.bits + static_cast<ptrdiff_t>(view.pitch) * view.height;
  const uint8_t* second = first + static_cast<ptrdiff_t>(cp) * ((view.height + 1) / 2);
  const ptrdiff_t row = static_cast<ptrdiff_t>(y / 2) * cp;
  if (view.kind == PixelKind::I420) return ChromaAt{second + row, first + row};
  return ChromaAt{first + row, second + row};
}

// Widens an n-bit channel value to 8 bits by repeating its bits, as display hardware expands
// colours (31 of 5 bits is 255).
uint8_t widen(int v, int bits) {
  int result = 0;
  // The first copy of the bits goes to the top of the byte and each later one bits lower, until
  // nothing is left to shift in. The 3-bit value 5 uses shifts 5, 2 and -1: 160 | 20 | 2 = 182.
  // The original value stays in the top bits, so narrowing by a right shift gets it back.
  for (int shift = 8 - bits; shift > -bits; shift -= bits) result |= shift >= 0 ? v << shift : v >> -shift;
  return static_cast<uint8_t>(result & 0xFF);
}

// Offsets of Y0, U, Y1, V in a 4:2:2 pair.
struct PairLayout {
  int y0, u, y1, v;
};
// Any kind but Uyvy gets the Yuy2 order, so this is meant for the two packed YUV kinds alone.
PairLayout pairLayout(PixelKind kind) {
  return kind == PixelKind::Uyvy ? PairLayout{1, 0, 3, 2} : PairLayout{0, 1, 2, 3};
}

}  // namespace

// For the planar kinds this is the step within the Y plane and leaves the chroma out, so sizes
// must come from surfaceBytes. For the 4:2:2 kinds it is an average: four bytes hold two pixels.
int bytesPerPixel(PixelKind kind) {
  switch (kind) {
    case PixelKind::Rgb332:
    case PixelKind::Yv12:
    case PixelKind::I420: return 1;
    case PixelKind::Rgb16:
    case PixelKind::Rgb555:
    case PixelKind::Yuy2:
    case PixelKind::Uyvy: return 2;
    case PixelKind::Rgb24: return 3;
    case PixelKind::Rgb32: return 4;
  }
  return 4;
}

// Has to agree with the plane offsets in chromaRows. A planar surface of pitch 8 and height 5
// takes 40 bytes of Y and two planes of 4 x 3, 64 in all. The first factor is widened to size_t,
// so the product is not formed in int.
size_t surfaceBytes(PixelKind kind, int pitch, int height) {
  const size_t plane = static_cast<size_t>(pitch) * height;
  return isPlanar(kind) ? plane + 2 * static_cast<size_t>(pitch / 2) * ((height + 1) / 2) : plane;
}

bool isPlanar(PixelKind kind) { return kind == PixelKind::Yv12 || kind == PixelKind::I420; }

bool isYuv(PixelKind kind) { return kind == PixelKind::Yuy2 || kind == PixelKind::Uyvy || isPlanar(kind); }

// Not the opposite of isYuv: Rgb555 and Rgb332 are RGB kinds and still answer false.
bool gdiNative(PixelKind kind) {
  return kind == PixelKind::Rgb16 || kind == PixelKind::Rgb24 || kind == PixelKind::Rgb32;
}

// The counterpart of kindOf: the masks and codes set here are the ones kindOf looks for, so a kind
// turned into a format is recognised as the same kind. Change the two together.
PixelFormat pixelFormatOf(PixelKind kind) {
  PixelFormat pf;
  auto rgb = [&](uint32_t bits, uint32_t r, uint32_t g, uint32_t b, uint32_t x) {
    pf.flags = kPixelRgb;
    pf.rgbBitCount = bits;
    pf.rMask = r;
    pf.gMask = g;
    pf.bMask = b;
    pf.xMask = x;
  };
  switch (kind) {
    case PixelKind::Yuy2:
    case PixelKind::Uyvy:
    case PixelKind::Yv12:
    case PixelKind::I420: {
      // The order of this table must match the index chosen on the next line.
      static constexpr uint32_t kFourcc[] = {kFourccYuy2, kFourccUyvy, kFourccYv12, kFourccI420};
      const int i = kind == PixelKind::Yuy2 ? 0 : kind == PixelKind::Uyvy ? 1 : kind == PixelKind::Yv12 ? 2 : 3;
      pf.flags = kPixelFourcc;
      pf.fourcc = kFourcc[i];
      // In 4:2:0 each 2 x 2 block has four Y samples, one U and one V: 48 bits over 4 pixels,
      // which is 12. In 4:2:2 a pair takes 32 bits, which is 16 per pixel.
      pf.rgbBitCount = isPlanar(kind) ? 12 : 16;
      break;
    }
    case PixelKind::Rgb16: rgb(16, 0xF800, 0x07E0, 0x001F, 0); break;
    case PixelKind::Rgb555: rgb(16, 0x7C00, 0x03E0, 0x001F, 0x8000); break;
    case PixelKind::Rgb332: rgb(8, 0xE0, 0x1C, 0x03, 0); break;
    case PixelKind::Rgb24: rgb(24, 0xFF0000, 0x00FF00, 0x0000FF, 0); break;
    case PixelKind::Rgb32: rgb(32, 0xFF0000, 0x00FF00, 0x0000FF, 0); break;
  }
  return pf;
}

// Returns false and leaves *kind untouched for a format with no matching layout. The FOURCC flag
// decides first, and then the bit count and masks are not looked at. An RGB format whose three
// masks are all zero is accepted by bit count alone.
bool kindOf(const PixelFormat& pf, PixelKind* kind) {
  if (pf.flags & kPixelFourcc) {
    if (pf.fourcc == kFourccYuy2) return *kind = PixelKind::Yuy2, true;
    if (pf.fourcc == kFourccUyvy) return *kind = PixelKind::Uyvy, true;
    if (pf.fourcc == kFourccYv12) return *kind = PixelKind::Yv12, true;
    if (pf.fourcc == kFourccI420) return *kind = PixelKind::I420, true;
    return false;
  }
  const bool noMasks = pf.rMask == 0 && pf.gMask == 0 && pf.bMask == 0;
  auto masks = [&](uint32_t r, uint32_t g, uint32_t b) { return noMasks || (pf.rMask == r && pf.gMask == g && pf.bMask == b); };
  switch (pf.rgbBitCount) {
    case 8:
      if (!masks(0xE0, 0x1C, 0x03)) return false;
      return *kind = PixelKind::Rgb332, true;
    case 16:
      // The masks lambda also accepts a format without masks, so noMasks is ruled out here first.
      // Without that test every 16-bit format lacking masks would become Rgb555 instead of Rgb16.
      if (!noMasks && masks(0x7C00, 0x03E0, 0x001F)) return *kind = PixelKind::Rgb555, true;
      if (!masks(0xF800, 0x07E0, 0x001F)) return false;
      return *kind = PixelKind::Rgb16, true;
    case 24:
    case 32:
      if (!masks(0xFF0000, 0x00FF00, 0x0000FF)) return false;
      return *kind = pf.rgbBitCount == 24 ? PixelKind::Rgb24 : PixelKind::Rgb32, true;
    default: return false;
  }
}

// The reference conversion to 8-bit RGB, which readAt, stretchRow and planarRow reproduce. x and y
// are not checked and must lie inside the view.
Rgb readPixel(const PixelView& v, int x, int y) {
  const uint8_t* row = v.bits + static_cast<ptrdiff_t>(y) * v.pitch;
  switch (v.kind) {
    case PixelKind::Rgb16:
    case PixelKind::Rgb555: {
      // Put together from bytes, low byte first, so the result does not depend on the host's byte
      // order or on alignment.
      const uint16_t p = static_cast<uint16_t>(row[x * 2] | (row[x * 2 + 1] << 8));
      if (v.kind == PixelKind::Rgb16)
        return Rgb{widen(p >> 11 & 31, 5), widen(p >> 5 & 63, 6), widen(p & 31, 5)};
      return Rgb{widen(p >> 10 & 31, 5), widen(p >> 5 & 31, 5), widen(p & 31, 5)};
    }
    case PixelKind::Rgb332: {
      const uint8_t p = row[x];
      return Rgb{widen(p >> 5 & 7, 3), widen(p >> 2 & 7, 3), widen(p & 3, 2)};
    }
    case PixelKind::Rgb24: return Rgb{row[x * 3 + 2], row[x * 3 + 1], row[x * 3]};
    case PixelKind::Rgb32: return Rgb{row[x * 4 + 2], row[x * 4 + 1], row[x * 4]};
    case PixelKind::Yuy2:
    case PixelKind::Uyvy: {
      const PairLayout l = pairLayout(v.kind);
      // Clearing the low bit of x finds the four-byte group that pixels x and x + 1 share. For x =
      // 5 it starts at byte 8, and in Yuy2 the pixel's own Y is at byte 10, while U and V at bytes
      // 9 and 11 serve pixel 4 as well.
      const uint8_t* pair = row + (x & ~1) * 2;
      const int yy = (x & 1) ? pair[l.y1] : pair[l.y0];
      const int u = pair[l.u] - 128, w = pair[l.v] - 128;
      // Fixed point with factors scaled by 256: adding 128 before the shift by 8 rounds to
      // nearest. Y = 235 without chroma gives 298 * 219 + 128 = 65390, and 65390 >> 8 = 255; Y =
      // 16 gives 0. Strong chroma takes the sums below 0 or above 255, hence the clamp on each
      // channel.
      const int c = 298 * (yy - 16);
      return Rgb{clamp8((c + 409 * w + 128) >> 8), clamp8((c - 100 * u - 208 * w + 128) >> 8),
                 clamp8((c + 516 * u + 128) >> 8)};
    }
    case PixelKind::Yv12:
    case PixelKind::I420: {
      const ChromaAt ch = chromaRows(v, y);
      // Two columns share a chroma sample here, and chromaRows has already halved y for the two
      // rows that share it.
      const int u = ch.u[x / 2] - 128, w = ch.v[x / 2] - 128;
      const int c = 298 * (row[x] - 16);
      return Rgb{clamp8((c + 409 * w + 128) >> 8), clamp8((c - 100 * u - 208 * w + 128) >> 8),
                 clamp8((c + 516 * u + 128) >> 8)};
    }
  }
  return Rgb{0, 0, 0};
}

// Narrow RGB kinds drop the low bits of each channel. That undoes widen exactly, so reading a
// pixel and writing it back in the same RGB kind keeps its colour bits: 17 in 5 bits widens to
// 140, and 140 >> 3 is 17 again. x and y must lie inside the view.
void writePixel(const PixelView& v, int x, int y, Rgb c) {
  uint8_t* row = v.bits + static_cast<ptrdiff_t>(y) * v.pitch;
  switch (v.kind) {
    case PixelKind::Rgb16:
    case PixelKind::Rgb555: {
      const uint16_t p = v.kind == PixelKind::Rgb16
                             ? static_cast<uint16_t>(((c.r >> 3) << 11) | ((c.g >> 2) << 5) | (c.b >> 3))
                             : static_cast<uint16_t>(((c.r >> 3) << 10) | ((c.g >> 3) << 5) | (c.b >> 3));
      row[x * 2] = static_cast<uint8_t>(p);
      row[x * 2 + 1] = static_cast<uint8_t>(p >> 8);
      break;
    }
    case PixelKind::Rgb332: row[x] = static_cast<uint8_t>((c.r >> 5) << 5 | (c.g >> 5) << 2 | c.b >> 6); break;
    case PixelKind::Rgb24:
      row[x * 3] = c.b;
      row[x * 3 + 1] = c.g;
      row[x * 3 + 2] = c.r;
      break;
    case PixelKind::Rgb32:
      row[x * 4] = c.b;
      row[x * 4 + 1] = c.g;
      row[x * 4 + 2] = c.r;
      // The unused byte is cleared, and the row functions that write Rgb32 clear it too, so both
      // routes leave the same bytes.
      row[x * 4 + 3] = 0;
      break;
    case PixelKind::Yuy2:
    case PixelKind::Uyvy: {
      const PairLayout l = pairLayout(v.kind);
      uint8_t* pair = row + (x & ~1) * 2;
      // White gives (220 * 255 + 128) >> 8 = 219, plus 16 makes 235, the level that readPixel
      // turns back into 255.
      const int yy = ((66 * c.r + 129 * c.g + 25 * c.b + 128) >> 8) + 16;
      pair[(x & 1) ? l.y1 : l.y0] = clamp8(yy);
      // Only the even pixel stores chroma. An odd pixel changes its own Y and takes on the colour
      // already in the pair, so a blit that starts on an odd column leaves the chroma of its first
      // pair as it was.
      if ((x & 1) == 0) {
        // The three factors add up to zero in this line and in the next, so any grey comes out as
        // exactly 128, no colour.
        pair[l.u] = clamp8(((-38 * c.r - 74 * c.g + 112 * c.b + 128) >> 8) + 128);
        pair[l.v] = clamp8(((112 * c.r - 94 * c.g - 18 * c.b + 128) >> 8) + 128);
      }
      break;
    }
    case PixelKind::Yv12:
    case PixelKind::I420: {
      // The top-left pixel of each 2 x 2 block sets the block's colour (as the first of a pair does
      // in 4:2:2).
      row[x] = clamp8(((66 * c.r + 129 * c.g + 25 * c.b + 128) >> 8) + 16);
      if ((x & 1) == 0 && (y & 1) == 0) {
        const ChromaAt ch = chromaRows(v, y);
        // ChromaAt has const pointers because the readers share it. Here they point into the bits
        // of the view being written, so the cast gives back write access.
        const_cast<uint8_t*>(ch.u)[x / 2] = clamp8(((-38 * c.r - 74 * c.g + 112 * c.b + 128) >> 8) + 128);
        const_cast<uint8_t*>(ch.v)[x / 2] = clamp8(((112 * c.r - 94 * c.g - 18 * c.b + 128) >> 8) + 128);
      }
      break;
    }
  }
}

// The stored value of a pixel without conversion, for comparing with a colour key. The copy takes
// just the bytes of this pixel: reading four for an Rgb24 pixel would bring in the next pixel or
// run past the end of the row.
uint32_t rawColour(const PixelView& v, int x, int y) {
  const uint8_t* p = v.bits + static_cast<ptrdiff_t>(y) * v.pitch + x * bytesPerPixel(v.kind);
  uint32_t value = 0;
  std::memcpy(&value, p, static_cast<size_t>(std::min(bytesPerPixel(v.kind), 4)));
  return value & colourMask(v.kind);
}

// The plain form of copyScaled, which uses it for planar destinations and for keyed blits from
// planar sources. Only the destination is clipped; the source rectangle must already lie inside
// src. The key is tested against what the destination holds, so source pixels land where the old
// value is between low and high.
void copyScaledPerPixel(const PixelView& src, const RECT& sr, const PixelView& dst, const RECT& dr, const RECT& clip,
                const ColorKey* key) {
  int sw = sr.right - sr.left, sh = sr.bottom - sr.top;
  int dw = dr.right - dr.left, dh = dr.bottom - dr.top;
  if (sw <= 0 || sh <= 0 || dw <= 0 || dh <= 0) return;
  int x0 = std::max({dr.left, clip.left, 0}), x1 = std::min({dr.right, clip.right, dst.width});
  int y0 = std::max({dr.top, clip.top, 0}), y1 = std::min({dr.bottom, clip.bottom, dst.height});
  if (x0 >= x1 || y0 >= y1) return;
  uint32_t mask = colourMask(dst.kind);
  uint32_t low = key ? key->low & mask : 0, high = key ? key->high & mask : 0;
  // A packed YUV row can be copied as bytes only if the copy begins and ends on pair boundaries in
  // both surfaces. From an odd column it would take half a pair and swap U with V. Planar kinds
  // are left out because one memcpy of a row would not bring their chroma.
  bool plain = !key && sw == dw && sh == dh && src.kind == dst.kind && !isPlanar(src.kind) &&
               (!isYuv(src.kind) || (((x0 - dr.left + sr.left) | x0 | x1) & 1) == 0);
  for (int y = y0; y < y1; ++y) {
    // Positions count from the unclipped dr.top, so clipping cuts the picture without shifting or
    // rescaling it. With 100 source rows on 300, offset 299 maps to 99, so the result stays below
    // sr.bottom. The product is formed in 64 bits because two large sizes could overflow int.
    int sy = sr.top + static_cast<int>(static_cast<long long>(y - dr.top) * sh / dh);
    if (plain) {
      int bpp = bytesPerPixel(src.kind);
      std::memcpy(dst.bits + static_cast<ptrdiff_t>(y) * dst.pitch + x0 * bpp,
                  src.bits + static_cast<ptrdiff_t>(sy) * src.pitch + (x0 - dr.left + sr.left) * bpp,
                  static_cast<size_t>(x1 - x0) * bpp);
      continue;
    }
    for (int x = x0; x < x1; ++x) {
      if (key) {
        uint32_t c = rawColour(dst, x, y);
        // The stored value is compared as one number, not channel by channel, and both ends of the
        // range match.
        if (c < low || c > high) continue;
      }
      int sx = sr.left + static_cast<int>(static_cast<long long>(x - dr.left) * sw / dw);
      writePixel(dst, x, y, readPixel(src, sx, sy));
    }
  }
}


namespace {

// The products of the YUV to RGB conversion for every byte value. The rounding 128 is folded into
// luma, which enters each channel once, so a channel is just a sum and a shift by 8.
struct YuvTerms {
  int luma[256], rv[256], gu[256], gv[256], bu[256];
};
const YuvTerms& yuvTerms() {
  // The language runs this initialiser once, even if several threads arrive together. Later calls
  // still pass the check for it, which is why stretchRow fetches the reference once before its YUV
  // to Rgb32 loop.
  static const YuvTerms t = [] {
    YuvTerms out{};
    for (int i = 0; i < 256; ++i) {
      out.luma[i] = 298 * (i - 16) + 128;
      out.rv[i] = 409 * (i - 128);
      out.gu[i] = -100 * (i - 128);
      out.gv[i] = -208 * (i - 128);
      out.bu[i] = 516 * (i - 128);
    }
    return out;
  }();
  return t;
}

// The same conversions as readPixel/writePixel/rawColour with the kind fixed at compile time, so
// a row loop carries no per-pixel switch.
template <PixelKind K>
inline Rgb readAt(const uint8_t* row, int x) {
  // K must not be a planar kind: the last branch would take its bytes for 4:2:2 pairs. The
  // selector functions keep planar kinds away from here.
  if constexpr (K == PixelKind::Rgb16 || K == PixelKind::Rgb555) {
    const uint16_t p = static_cast<uint16_t>(row[x * 2] | (row[x * 2 + 1] << 8));
    if constexpr (K == PixelKind::Rgb16)
      return Rgb{widen(p >> 11 & 31, 5), widen(p >> 5 & 63, 6), widen(p & 31, 5)};
    else
      return Rgb{widen(p >> 10 & 31, 5), widen(p >> 5 & 31, 5), widen(p & 31, 5)};
  } else if constexpr (K == PixelKind::Rgb332) {
    const uint8_t p = row[x];
    return Rgb{widen(p >> 5 & 7, 3), widen(p >> 2 & 7, 3), widen(p & 3, 2)};
  } else if constexpr (K == PixelKind::Rgb24) {
    return Rgb{row[x * 3 + 2], row[x * 3 + 1], row[x * 3]};
  } else if constexpr (K == PixelKind::Rgb32) {
    return Rgb{row[x * 4 + 2], row[x * 4 + 1], row[x * 4]};
  } else {
    // The sums of readPixel's products, looked up: the same integers, so the same colours.
    constexpr PairLayout l = K == PixelKind::Uyvy ? PairLayout{1, 0, 3, 2} : PairLayout{0, 1, 2, 3};
    const YuvTerms& t = yuvTerms();
    const uint8_t* pair = row + (x & ~1) * 2;
    const int c = t.luma[(x & 1) ? pair[l.y1] : pair[l.y0]];
    const int u = pair[l.u], w = pair[l.v];
    return Rgb{clamp8((c + t.rv[w]) >> 8), clamp8((c + t.gu[u] + t.gv[w]) >> 8), clamp8((c + t.bu[u]) >> 8)};
  }
}

// Must store the same bytes as writePixel, including the zero fourth byte of Rgb32 and chroma from
// even pixels only; a change to one belongs in the other. As in readAt, a planar K would be
// treated as packed pairs.
template <PixelKind K>
inline void writeAt(uint8_t* row, int x, Rgb c) {
  if constexpr (K == PixelKind::Rgb16 || K == PixelKind::Rgb555) {
    const uint16_t p = K == PixelKind::Rgb16
                           ? static_cast<uint16_t>(((c.r >> 3) << 11) | ((c.g >> 2) << 5) | (c.b >> 3))
                           : static_cast<uint16_t>(((c.r >> 3) << 10) | ((c.g >> 3) << 5) | (c.b >> 3));
    row[x * 2] = static_cast<uint8_t>(p);
    row[x * 2 + 1] = static_cast<uint8_t>(p >> 8);
  } else if constexpr (K == PixelKind::Rgb332) {
    row[x] = static_cast<uint8_t>((c.r >> 5) << 5 | (c.g >> 5) << 2 | c.b >> 6);
  } else if constexpr (K == PixelKind::Rgb24) {
    row[x * 3] = c.b;
    row[x * 3 + 1] = c.g;
    row[x * 3 + 2] = c.r;
  } else if constexpr (K == PixelKind::Rgb32) {
    row[x * 4] = c.b;
    row[x * 4 + 1] = c.g;
    row[x * 4 + 2] = c.r;
    row[x * 4 + 3] = 0;
  } else {
    constexpr PairLayout l = K == PixelKind::Uyvy ? PairLayout{1, 0, 3, 2} : PairLayout{0, 1, 2, 3};
    uint8_t* pair = row + (x & ~1) * 2;
    const int yy = ((66 * c.r + 129 * c.g + 25 * c.b + 128) >> 8) + 16;
    pair[(x & 1) ? l.y1 : l.y0] = clamp8(yy);
    if ((x & 1) == 0) {
      pair[l.u] = clamp8(((-38 * c.r - 74 * c.g + 112 * c.b + 128) >> 8) + 128);
      pair[l.v] = clamp8(((112 * c.r - 94 * c.g - 18 * c.b + 128) >> 8) + 128);
    }
  }
}

// Leaves out the same bits as colourMask. The packed YUV kinds return 0, which lies inside the
// zero bounds that copyScaled makes for them, so each of their pixels passes the key.
template <PixelKind K>
inline uint32_t rawAt(const uint8_t* row, int x) {
  if constexpr (K == PixelKind::Rgb16) return static_cast<uint32_t>(row[x * 2] | (row[x * 2 + 1] << 8));
  else if constexpr (K == PixelKind::Rgb555) return static_cast<uint32_t>(row[x * 2] | (row[x * 2 + 1] << 8)) & 0x7FFF;
  else if constexpr (K == PixelKind::Rgb332) return row[x];
  else if constexpr (K == PixelKind::Rgb24) return static_cast<uint32_t>(row[x * 3] | row[x * 3 + 1] << 8 | row[x * 3 + 2] << 16);
  else if constexpr (K == PixelKind::Rgb32) return static_cast<uint32_t>(row[x * 4] | row[x * 4 + 1] << 8 | row[x * 4 + 2] << 16);
  else return 0;
}

// Source column of each destination column of a stretch, worked out once per blit.
void columnMap(const RECT& sr, const RECT& dr, int x0, int x1, std::vector<int>& out) {
  const long long sw = sr.right - sr.left, dw = dr.right - dr.left;
  out.resize(static_cast<size_t>(x1 - x0));
  // Entry 0 belongs to x0, but the position is measured from dr.left, so a clipped blit samples
  // the same columns as a whole one. Stretching 4 columns to 8 gives 0, 0, 1, 1, 2, 2, 3, 3;
  // clipped to start at x0 = 2, the map begins with 1.
  for (int x = x0; x < x1; ++x) out[static_cast<size_t>(x - x0)] = sr.left + static_cast<int>((x - dr.left) * sw / dw);
}

// One destination row [x0, x1) from one source row through the column map. Same-kind RGB copies
// keep the stored value (the per-pixel round trip through 8-bit channels gives the same bits).
template <PixelKind S, PixelKind D>
void stretchRow(const uint8_t* in, uint8_t* out, int x0, int x1, const int* cols, const ColorKey* key) {
  const int n = x1 - x0;
  if (key) {
    // These bounds must arrive already masked for the destination kind, as copyScaled does. A
    // stray bit in the fourth byte of a 32-bit low bound would exceed anything rawAt returns, and
    // no pixel would match.
    const uint32_t low = key->low, high = key->high;
    for (int i = 0; i < n; ++i) {
      const uint32_t c = rawAt<D>(out, x0 + i);
      if (c < low || c > high) continue;
      writeAt<D>(out, x0 + i, readAt<S>(in, cols[i]));
    }
    return;
  }
  // The mask below clears the fourth byte in memory only on a little-endian host. Elsewhere this
  // pair of kinds falls through to the general loop at the end.
  if constexpr (S == D && S == PixelKind::Rgb32 && std::endian::native == std::endian::little) {
    for (int i = 0; i < n; ++i) {
      uint32_t v;
      std::memcpy(&v, in + static_cast<ptrdiff_t>(cols[i]) * 4, 4);
      v &= 0x00FFFFFFu;
      std::memcpy(out + static_cast<ptrdiff_t>(x0 + i) * 4, &v, 4);
    }
  } else if constexpr (S == D && (S == PixelKind::Rgb16 || S == PixelKind::Rgb555)) {
    // The mask clears the unused top bit of Rgb555, as writeAt does.
    constexpr uint16_t mask = S == PixelKind::Rgb16 ? 0xFFFF : 0x7FFF;
    for (int i = 0; i < n; ++i) {
      uint16_t v;
      std::memcpy(&v, in + static_cast<ptrdiff_t>(cols[i]) * 2, 2);
      v = static_cast<uint16_t>(v & mask);
      std::memcpy(out + static_cast<ptrdiff_t>(x0 + i) * 2, &v, 2);
    }
  } else if constexpr (S == D && S == PixelKind::Rgb24) {
    for (int i = 0; i < n; ++i) std::memcpy(out + static_cast<ptrdiff_t>(x0 + i) * 3, in + static_cast<ptrdiff_t>(cols[i]) * 3, 3);
  } else if constexpr (S == D && S == PixelKind::Rgb332) {
    for (int i = 0; i < n; ++i) out[x0 + i] = in[cols[i]];
  } else if constexpr ((S == PixelKind::Yuy2 || S == PixelKind::Uyvy) && D == PixelKind::Rgb32 &&
                       std::endian::native == std::endian::little) {
    // The live-video path (a player's YUY2 surface onto a 32-bit screen): readAt's sums with the
    // tables fetched once per row and one store per pixel.
    constexpr PairLayout l = S == PixelKind::Uyvy ? PairLayout{1, 0, 3, 2} : PairLayout{0, 1, 2, 3};
    const YuvTerms& t = yuvTerms();
    for (int i = 0; i < n; ++i) {
      const int sx = cols[i];
      // cols may name any source column, so the pair is found afresh for each pixel. An odd column
      // uses the second Y with the same U and V.
      const uint8_t* pair = in + static_cast<ptrdiff_t>(sx & ~1) * 2;
      const int c = t.luma[(sx & 1) ? pair[l.y1] : pair[l.y0]];
      const int u = pair[l.u], w = pair[l.v];
      const uint32_t v = uint32_t{clamp8((c + t.bu[u]) >> 8)} | uint32_t{clamp8((c + t.gu[u] + t.gv[w]) >> 8)} << 8 |
                         uint32_t{clamp8((c + t.rv[w]) >> 8)} << 16;
      std::memcpy(out + static_cast<ptrdiff_t>(x0 + i) * 4, &v, 4);
    }
  } else {
    // The general route through 8-bit RGB. Stretching a packed YUV kind onto itself also comes
    // here, because its chroma belongs to pairs and single pixels cannot be moved as bytes.
    for (int i = 0; i < n; ++i) writeAt<D>(out, x0 + i, readAt<S>(in, cols[i]));
  }
}

using RowFn = void (*)(const uint8_t*, uint8_t*, int, int, const int*, const ColorKey*);

// The second of two steps that turn run-time kinds into template arguments: rowFn fixes the
// source, this fixes the destination. Together they instantiate stretchRow for each pairing of the
// packed kinds.
template <PixelKind S>
RowFn rowFnTo(PixelKind d) {
  switch (d) {
    case PixelKind::Rgb16: return stretchRow<S, PixelKind::Rgb16>;
    case PixelKind::Rgb24: return stretchRow<S, PixelKind::Rgb24>;
    case PixelKind::Rgb32: return stretchRow<S, PixelKind::Rgb32>;
    case PixelKind::Yuy2: return stretchRow<S, PixelKind::Yuy2>;
    case PixelKind::Rgb555: return stretchRow<S, PixelKind::Rgb555>;
    case PixelKind::Rgb332: return stretchRow<S, PixelKind::Rgb332>;
    case PixelKind::Uyvy: return stretchRow<S, PixelKind::Uyvy>;
    case PixelKind::Yv12:
    case PixelKind::I420: return nullptr;  // planar destinations go pixel by pixel
  }
  return nullptr;
}

// copyScaled calls the result without testing it, so a kind that yields nullptr must be handled
// before that point. A new packed kind needs a case here and in rowFnTo.
RowFn rowFn(PixelKind s, PixelKind d) {
  switch (s) {
    case PixelKind::Rgb16: return rowFnTo<PixelKind::Rgb16>(d);
    case PixelKind::Rgb24: return rowFnTo<PixelKind::Rgb24>(d);
    case PixelKind::Rgb32: return rowFnTo<PixelKind::Rgb32>(d);
    case PixelKind::Yuy2: return rowFnTo<PixelKind::Yuy2>(d);
    case PixelKind::Rgb555: return rowFnTo<PixelKind::Rgb555>(d);
    case PixelKind::Rgb332: return rowFnTo<PixelKind::Rgb332>(d);
    case PixelKind::Uyvy: return rowFnTo<PixelKind::Uyvy>(d);
    case PixelKind::Yv12:
    case PixelKind::I420: return nullptr;  // see planarRowFn
  }
  return nullptr;
}

// One destination row from a planar 4:2:0 source: the Y row and the V and U rows of its chroma.
// The colour of each destination pixel is worked out from the source samples it shows only, so a
// shrinking blit converts no more pixels than it writes.
struct GatherBlock;
using PlanarRowFn = void (*)(const uint8_t*, const uint8_t*, const uint8_t*, uint8_t*, int, int, const int*,
                             const GatherBlock*);

// How the samples of eight destination pixels are fetched without a load per sample: for each
// half of the eight, one 16-byte load from the Y row and one from each chroma row, spread to the
// half's four 16-bit lanes by a byte shuffle (mask bytes of 0x80 give the zero high bytes and the
// other half's lanes). Worked out once per blit from the column map, as the map is.
struct GatherBlock {
  // Byte offsets of the two loads, from the start of the Y row and of a chroma row. U and V use
  // the same offsets and masks, since their samples are at the same positions.
  int32_t yAt[2], cAt[2];
  uint8_t yMask[2][16], cMask[2][16];
};

// The plan of every whole block of eight of cols[0..n) and, where n is no multiple of eight, of
// one more block: the last eight columns, overlapping the block before (its pixels are written
// twice, with the same bytes), so no pixel of the row is left to the scalar loop. False (and no
// plan) where some half's samples do not lie within 16 bytes (a shrink past about 5:1) or a row
// is shorter than one load. yBytes and cBytes are the bytes of a Y row and of a chroma row that
// may be read.
bool gatherPlan(const int* cols, int n, int yBytes, int cBytes, std::vector<GatherBlock>& out) {
  out.clear();
  if (yBytes < 16 || cBytes < 16 || n < 8) return false;
  const int whole = n / 8;
  out.resize(static_cast<size_t>(whole + (n % 8 != 0)));
  for (size_t b = 0; b < out.size(); ++b) {
    GatherBlock& g = out[b];
    // For n = 20 there are two whole blocks and a third starting at column 12, which writes
    // columns 12 to 15 a second time.
    const int first = b < static_cast<size_t>(whole) ? static_cast<int>(b) * 8 : n - 8;
    // A byte shuffle writes zero wherever the top bit of the mask byte is set. Each half therefore
    // leaves the other half's lanes zero, and the two can be joined with a plain OR.
    std::memset(g.yMask, 0x80, sizeof g.yMask);
    std::memset(g.cMask, 0x80, sizeof g.cMask);
    for (int h = 0; h < 2; ++h) {
      const int* c = cols + first + h * 4;
      const int yLow = std::min({c[0], c[1], c[2], c[3]}), yHigh = std::max({c[0], c[1], c[2], c[3]});
      const int cLow = yLow >> 1, cHigh = yHigh >> 1;
      // A source column outside the row gives up the plan, and the caller falls back to loading
      // samples one by one.
      if (yLow < 0 || yHigh >= yBytes || cHigh >= cBytes) return out.clear(), false;
      // A load near the end of the row starts earlier, so it reads none past the row.
      g.yAt[h] = std::min(yLow, yBytes - 16);
      g.cAt[h] = std::min(cLow, cBytes - 16);
      // Columns 0, 5, 10, 15 still fit in one load, while 0, 6, 12, 18 do not. Moving a load back
      // from the row's end cannot fail this test, because the last sample of the row then has
      // offset 15. With 720 bytes, columns 712 to 715 load from 704 and use offsets 8 to 11.
      if (yHigh - g.yAt[h] >= 16 || cHigh - g.cAt[h] >= 16) return out.clear(), false;
      for (int k = 0; k < 4; ++k) {
        const int lane = h * 4 + k;
        // Sets the low byte of the 16-bit lane; the high byte keeps 0x80 and becomes zero, which
        // widens the sample. For h = 1 and k = 2 that is lane 6, byte 12.
        g.yMask[h][lane * 2] = static_cast<uint8_t>(c[k] - g.yAt[h]);
        g.cMask[h][lane * 2] = static_cast<uint8_t>((c[k] >> 1) - g.cAt[h]);
      }
    }
  }
  return true;
}

#if defined(__SSE2__)
// Eight 32-bit pixels of planarRow from their samples (one per 16-bit lane): the same integer
// sums, as pairs of 16-bit products (pmaddwd), the same clamps (the saturating packs), so the
// bytes are those of the scalar loop.
inline void rgb32FromSamples(__m128i ySamples, __m128i uSamples, __m128i vSamples, uint8_t* out) {
  const __m128i zero = _mm_setzero_si128(), k16 = _mm_set1_epi16(16), k128w = _mm_set1_epi16(128);
  const __m128i round = _mm_set1_epi32(128);
  // Each 32-bit constant holds two signed 16-bit factors, the low one for the first value of an
  // interleaved pair. The multiply-add gives y * 298 + v * 409 in 32 bits, so no product is cut
  // off.
  const __m128i kR = _mm_set1_epi32(409 << 16 | 298);                           // (y, v)
  const __m128i kB = _mm_set1_epi32(516 << 16 | 298);                           // (y, u)
  const __m128i kG = _mm_set1_epi32(static_cast<int>(0xFF9Cu << 16 | 298u));  // (y, u): 298, -100
  // Green needs three products and a multiply-add joins only two. V is therefore paired with zero,
  // multiplied separately and added to the Y and U sum.
  const __m128i kGv = _mm_set1_epi32(0xFF30);                                   // (v, 0): -208
  // The lanes are signed 16-bit, so taking off 16 or 128 may go negative without wrapping.
  const __m128i y = _mm_sub_epi16(ySamples, k16);
  const __m128i u = _mm_sub_epi16(uSamples, k128w);
  const __m128i v = _mm_sub_epi16(vSamples, k128w);
  const __m128i yvLo = _mm_unpacklo_epi16(y, v), yvHi = _mm_unpackhi_epi16(y, v);
  const __m128i yuLo = _mm_unpacklo_epi16(y, u), yuHi = _mm_unpackhi_epi16(y, u);
  const __m128i v0Lo = _mm_unpacklo_epi16(v, zero), v0Hi = _mm_unpackhi_epi16(v, zero);
  // The first pack narrows to signed 16 bits, where the sums fit: the largest blue is (298 * 239 +
  // 516 * 127 + 128) >> 8 = 534. The second pack saturates to unsigned bytes, so 534 becomes 255
  // and negatives become 0.
  auto channel = [&](__m128i lo, __m128i hi) {
    lo = _mm_srai_epi32(_mm_add_epi32(lo, round), 8);
    hi = _mm_srai_epi32(_mm_add_epi32(hi, round), 8);
    return _mm_packus_epi16(_mm_packs_epi32(lo, hi), zero);  // eight bytes, clamped to 0..255
  };
  const __m128i r = channel(_mm_madd_epi16(yvLo, kR), _mm_madd_epi16(yvHi, kR));
  const __m128i b = channel(_mm_madd_epi16(yuLo, kB), _mm_madd_epi16(yuHi, kB));
  const __m128i g = channel(_mm_add_epi32(_mm_madd_epi16(yuLo, kG), _mm_madd_epi16(v0Lo, kGv)),
                            _mm_add_epi32(_mm_madd_epi16(yuHi, kG), _mm_madd_epi16(v0Hi, kGv)));
  // Interleaving B with G and R with zero, then the 16-bit results with each other, gives B, G, R,
  // 0 for each pixel. The two stores write 32 bytes at out, with no need for alignment.
  const __m128i bg = _mm_unpacklo_epi8(b, g), r0 = _mm_unpacklo_epi8(r, zero);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_unpacklo_epi16(bg, r0));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16), _mm_unpackhi_epi16(bg, r0));
}

// Eight pixels at a time, each sample loaded on its own.
int planarRowRgb32Sse2(const uint8_t* yRow, const uint8_t* vRow, const uint8_t* uRow, uint8_t* out, int n,
                       const int* cols) {
  int i = 0;
  // Whole groups of eight only. The return value says how many pixels were written, and planarRow
  // finishes the remaining 0 to 7 in its scalar loop.
  for (; i + 8 <= n; i += 8) {
    const int* c = cols + i;
    const __m128i y = _mm_setr_epi16(yRow[c[0]], yRow[c[1]], yRow[c[2]], yRow[c[3]], yRow[c[4]], yRow[c[5]],
                                     yRow[c[6]], yRow[c[7]]);
    const __m128i u = _mm_setr_epi16(uRow[c[0] >> 1], uRow[c[1] >> 1], uRow[c[2] >> 1], uRow[c[3] >> 1],
                                     uRow[c[4] >> 1], uRow[c[5] >> 1], uRow[c[6] >> 1], uRow[c[7] >> 1]);
    const __m128i v = _mm_setr_epi16(vRow[c[0] >> 1], vRow[c[1] >> 1], vRow[c[2] >> 1], vRow[c[3] >> 1],
                                     vRow[c[4] >> 1], vRow[c[5] >> 1], vRow[c[6] >> 1], vRow[c[7] >> 1]);
    rgb32FromSamples(y, u, v, out + static_cast<ptrdiff_t>(i) * 4);
  }
  return i;
}

#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
// Tells planarRow and copyScaled that the shuffle versions were built. Without it no gather plan
// is made and blocks stays null.
#define DDRAW_SHUFFLE_GATHER 1
// Eight pixels at a time through the gather plan: six loads and six shuffles in place of 24
// loads. Built for SSSE3 on its own and taken only where the processor has it.
__attribute__((target("ssse3"))) int planarRowRgb32Shuffle(const uint8_t* yRow, const uint8_t* vRow,
                                                           const uint8_t* uRow, uint8_t* out, int n,
                                                           const GatherBlock* blocks) {
  auto load = [](const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); };
  auto mask = [](const uint8_t* m) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(m)); };
  int i = 0;
  // blocks must begin with the plan for the pixel at out, as one plan is used up per eight pixels.
  // The extra overlapping block is not reached here, since the loop stops at whole blocks;
  // planarRow asks for it separately.
  for (const GatherBlock* g = blocks; i + 8 <= n; i += 8, ++g) {
    const __m128i ym0 = mask(g->yMask[0]), ym1 = mask(g->yMask[1]);
    const __m128i cm0 = mask(g->cMask[0]), cm1 = mask(g->cMask[1]);
    const __m128i y = _mm_or_si128(_mm_shuffle_epi8(load(yRow + g->yAt[0]), ym0),
                                   _mm_shuffle_epi8(load(yRow + g->yAt[1]), ym1));
    const __m128i u = _mm_or_si128(_mm_shuffle_epi8(load(uRow + g->cAt[0]), cm0),
                                   _mm_shuffle_epi8(load(uRow + g->cAt[1]), cm1));
    const __m128i v = _mm_or_si128(_mm_shuffle_epi8(load(vRow + g->cAt[0]), cm0),
                                   _mm_shuffle_epi8(load(vRow + g->cAt[1]), cm1));
    rgb32FromSamples(y, u, v, out + static_cast<ptrdiff_t>(i) * 4);
  }
  return i;
}

// Loads 16 bytes from each address, a into the low half and b into the high half. Neither needs to
// be aligned.
__attribute__((target("avx2"))) inline __m256i two(const uint8_t* a, const uint8_t* b) {
  return _mm256_inserti128_si256(_mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(a))),
                                 _mm_loadu_si128(reinterpret_cast<const __m128i*>(b)), 1);
}
// One channel of sixteen pixels from its sums, rounded and clamped as rgb32FromSamples does.
__attribute__((target("avx2"))) inline __m256i channel16(__m256i lo, __m256i hi) {
  const __m256i round = _mm256_set1_epi32(128);
  lo = _mm256_srai_epi32(_mm256_add_epi32(lo, round), 8);
  hi = _mm256_srai_epi32(_mm256_add_epi32(hi, round), 8);
  // Both packs work within each half, so pixels 0 to 7 end up in the low eight bytes of the lower
  // half and pixels 8 to 15 in the low eight bytes of the upper half.
  return _mm256_packus_epi16(_mm256_packs_epi32(lo, hi), _mm256_setzero_si256());
}

// Sixteen pixels at a time, two blocks of the plan side by side in the two halves of 256-bit
// registers (the shuffles, unpacks and packs work within each half as the 128-bit ones do).
__attribute__((target("avx2"))) int planarRowRgb32Shuffle16(const uint8_t* yRow, const uint8_t* vRow,
                                                            const uint8_t* uRow, uint8_t* out, int n,
                                                            const GatherBlock* blocks) {
  const __m256i zero = _mm256_setzero_si256(), k16 = _mm256_set1_epi16(16), k128w = _mm256_set1_epi16(128);
  // The factors are those of rgb32FromSamples and must stay equal to them, or the two widths would
  // give different colours within one row.
  const __m256i kR = _mm256_set1_epi32(409 << 16 | 298);
  const __m256i kB = _mm256_set1_epi32(516 << 16 | 298);
  const __m256i kG = _mm256_set1_epi32(static_cast<int>(0xFF9Cu << 16 | 298u));
  const __m256i kGv = _mm256_set1_epi32(0xFF30);
  int i = 0;
  // Needs two whole blocks per step, so for n = 28 it writes 16 pixels and returns 16, leaving the
  // rest to the 128-bit version.
  for (const GatherBlock* g = blocks; i + 16 <= n; i += 16, g += 2) {
    const GatherBlock &a = g[0], &b = g[1];
    const __m256i ym0 = two(a.yMask[0], b.yMask[0]), ym1 = two(a.yMask[1], b.yMask[1]);
    const __m256i cm0 = two(a.cMask[0], b.cMask[0]), cm1 = two(a.cMask[1], b.cMask[1]);
    const __m256i y = _mm256_sub_epi16(_mm256_or_si256(_mm256_shuffle_epi8(two(yRow + a.yAt[0], yRow + b.yAt[0]), ym0),
                                                       _mm256_shuffle_epi8(two(yRow + a.yAt[1], yRow + b.yAt[1]), ym1)),
                                       k16);
    const __m256i u = _mm256_sub_epi16(_mm256_or_si256(_mm256_shuffle_epi8(two(uRow + a.cAt[0], uRow + b.cAt[0]), cm0),
                                                       _mm256_shuffle_epi8(two(uRow + a.cAt[1], uRow + b.cAt[1]), cm1)),
                                       k128w);
    const __m256i v = _mm256_sub_epi16(_mm256_or_si256(_mm256_shuffle_epi8(two(vRow + a.cAt[0], vRow + b.cAt[0]), cm0),
                                                       _mm256_shuffle_epi8(two(vRow + a.cAt[1], vRow + b.cAt[1]), cm1)),
                                       k128w);
    const __m256i yvLo = _mm256_unpacklo_epi16(y, v), yvHi = _mm256_unpackhi_epi16(y, v);
    const __m256i yuLo = _mm256_unpacklo_epi16(y, u), yuHi = _mm256_unpackhi_epi16(y, u);
    const __m256i v0Lo = _mm256_unpacklo_epi16(v, zero), v0Hi = _mm256_unpackhi_epi16(v, zero);
    const __m256i r = channel16(_mm256_madd_epi16(yvLo, kR), _mm256_madd_epi16(yvHi, kR));
    const __m256i bl = channel16(_mm256_madd_epi16(yuLo, kB), _mm256_madd_epi16(yuHi, kB));
    const __m256i gr = channel16(_mm256_add_epi32(_mm256_madd_epi16(yuLo, kG), _mm256_madd_epi16(v0Lo, kGv)),
                               _mm256_add_epi32(_mm256_madd_epi16(yuHi, kG), _mm256_madd_epi16(v0Hi, kGv)));
    const __m256i bg = _mm256_unpacklo_epi8(bl, gr), r0 = _mm256_unpacklo_epi8(r, zero);
    const __m256i lo = _mm256_unpacklo_epi16(bg, r0), hi = _mm256_unpackhi_epi16(bg, r0);  // 0-3 8-11, 4-7 12-15
    // The unpacks leave the pixels in the order noted above, split across the halves. Selector
    // 0x20 joins the two lower halves into pixels 0 to 7, and 0x31 joins the two upper halves into
    // pixels 8 to 15.
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + static_cast<ptrdiff_t>(i) * 4),
                        _mm256_permute2x128_si256(lo, hi, 0x20));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + static_cast<ptrdiff_t>(i) * 4 + 32),
                        _mm256_permute2x128_si256(lo, hi, 0x31));
  }
  return i;
}

// Must be true before planarRowRgb32Shuffle runs, as its instructions fault on a processor without
// SSSE3. The processor is asked once and the answer kept.
bool hasShuffle() {
  static const bool has = __builtin_cpu_supports("ssse3");
  return has;
}
// The same check for AVX2, which planarRowRgb32Shuffle16 needs.
bool hasShuffle16() {
  static const bool has = __builtin_cpu_supports("avx2");
  return has;
}
#endif
#endif

// Converts one row in stages, with done counting the pixels finished so far. cols and blocks must
// come from the same column range. A plan that is not null also tells that SSSE3 is present,
// because copyScaled makes one only after hasShuffle, so only AVX2 is checked here.
template <PixelKind D>
void planarRow(const uint8_t* yRow, const uint8_t* vRow, const uint8_t* uRow, uint8_t* out, int x0, int x1,
               const int* cols, const GatherBlock* blocks) {
  const int n = x1 - x0;
  int done = 0;
#if defined(__SSE2__)
  if constexpr (D == PixelKind::Rgb32 && std::endian::native == std::endian::little) {
#if defined(DDRAW_SHUFFLE_GATHER)
    if (blocks != nullptr) {
      uint8_t* at = out + static_cast<ptrdiff_t>(x0) * 4;
      // With AVX2 and n = 28 this writes 16 pixels, the next call 8 more, and the overlapping
      // block the last 8 from pixel 20 on. done stays a multiple of eight, so done / 8 is the
      // index of the next block.
      if (hasShuffle16()) done = planarRowRgb32Shuffle16(yRow, vRow, uRow, at, n, blocks);
      // A block of eight left over goes the 128-bit way, and so do the last eight columns.
      done += planarRowRgb32Shuffle(yRow, vRow, uRow, at + static_cast<ptrdiff_t>(done) * 4, n - done,
                                    blocks + done / 8);
      // Reached only when n is no multiple of eight, which is when gatherPlan adds the block at
      // index n / 8. gatherPlan refuses rows under eight pixels, so n - 8 cannot fall before the
      // start.
      if (done < n) {
        planarRowRgb32Shuffle(yRow, vRow, uRow, at + static_cast<ptrdiff_t>(n - 8) * 4, 8, blocks + n / 8);
        done = n;
      }
    } else
#endif
      done = planarRowRgb32Sse2(yRow, vRow, uRow, out + static_cast<ptrdiff_t>(x0) * 4, n, cols);
  }
#endif
  (void)blocks;
  // readPixel's integers, multiplied out here rather than looked up: the products cost less than
  // dependent table loads, and the clamps compile to min/max without branches.
  const auto sat = [](int v) { return static_cast<uint8_t>(std::min(std::max(v, 0), 255)); };
  // Finishes what the vector code left over, or does the whole row where none of it applies, such
  // as for destinations other than Rgb32.
  for (int i = done; i < n; ++i) {
    const int sx = cols[i];
    // The rounding 128 is added here once and so reaches all three channels.
    const int c = 298 * (yRow[sx] - 16) + 128;
    const int u = uRow[sx >> 1] - 128, w = vRow[sx >> 1] - 128;
    const Rgb rgb{sat((c + 409 * w) >> 8), sat((c - 100 * u - 208 * w) >> 8), sat((c + 516 * u) >> 8)};
    if constexpr (D == PixelKind::Rgb32 && std::endian::native == std::endian::little) {
      const uint32_t v = uint32_t{rgb.b} | uint32_t{rgb.g} << 8 | uint32_t{rgb.r} << 16;
      std::memcpy(out + static_cast<ptrdiff_t>(x0 + i) * 4, &v, 4);
    } else {
      writeAt<D>(out, x0 + i, rgb);
    }
  }
}

// Fixes the destination kind for planarRow. copyScaled takes a null result to mean a packed
// source, so planar destinations have to be sent elsewhere before this is asked.
PlanarRowFn planarRowFn(PixelKind d) {
  switch (d) {
    case PixelKind::Rgb16: return planarRow<PixelKind::Rgb16>;
    case PixelKind::Rgb24: return planarRow<PixelKind::Rgb24>;
    case PixelKind::Rgb32: return planarRow<PixelKind::Rgb32>;
    case PixelKind::Yuy2: return planarRow<PixelKind::Yuy2>;
    case PixelKind::Rgb555: return planarRow<PixelKind::Rgb555>;
    case PixelKind::Rgb332: return planarRow<PixelKind::Rgb332>;
    case PixelKind::Uyvy: return planarRow<PixelKind::Uyvy>;
    case PixelKind::Yv12:
    case PixelKind::I420: return nullptr;
  }
  return nullptr;
}

// Writes n pixels of four bytes from the start of out, reading from source column sx0 on. The
// fourth byte is a template argument, so it is a constant inside the loops.
template <PixelKind K, uint8_t kFourth>
void rowToBgrx(const uint8_t* in, int sx0, int n, uint8_t* out) {
  if constexpr (K == PixelKind::Rgb32 && std::endian::native == std::endian::little) {
    // B G R X in memory: setting the top byte of each little-endian word gives B G R and the
    // fourth byte.
    int i = 0;
#if defined(__SSE2__)
    const __m128i low = _mm_set1_epi32(0x00FFFFFF), fourth = _mm_set1_epi32(static_cast<int>(uint32_t{kFourth} << 24));
    for (; i + 4 <= n; i += 4) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + static_cast<ptrdiff_t>(sx0 + i) * 4));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + static_cast<ptrdiff_t>(i) * 4),
                       _mm_or_si128(_mm_and_si128(v, low), fourth));
    }
#endif
    // Takes the last pixels that do not fill a group of four, or the whole row without SSE2.
    for (; i < n; ++i) {
      uint32_t v;
      std::memcpy(&v, in + static_cast<ptrdiff_t>(sx0 + i) * 4, 4);
      v = (v & 0x00FFFFFFu) | static_cast<uint32_t>(kFourth) << 24;
      std::memcpy(out + static_cast<ptrdiff_t>(i) * 4, &v, 4);
    }
  } else {
    for (int i = 0; i < n; ++i) {
      const Rgb c = readAt<K>(in, sx0 + i);
      out[i * 4] = c.b;
      out[i * 4 + 1] = c.g;
      out[i * 4 + 2] = c.r;
      out[i * 4 + 3] = kFourth;
    }
  }
}

// Chooses the kind once per row. Nothing is clipped: columns x to x + n - 1 and row y must exist
// in the view, and out needs room for 4 * n bytes.
template <uint8_t kFourth>
void readRow(const PixelView& v, int x, int y, int n, uint8_t* out) {
  const uint8_t* row = v.bits + static_cast<ptrdiff_t>(y) * v.pitch;
  switch (v.kind) {
    case PixelKind::Rgb16: rowToBgrx<PixelKind::Rgb16, kFourth>(row, x, n, out); break;
    case PixelKind::Rgb24: rowToBgrx<PixelKind::Rgb24, kFourth>(row, x, n, out); break;
    case PixelKind::Rgb32: rowToBgrx<PixelKind::Rgb32, kFourth>(row, x, n, out); break;
    case PixelKind::Yuy2: rowToBgrx<PixelKind::Yuy2, kFourth>(row, x, n, out); break;
    case PixelKind::Rgb555: rowToBgrx<PixelKind::Rgb555, kFourth>(row, x, n, out); break;
    case PixelKind::Rgb332: rowToBgrx<PixelKind::Rgb332, kFourth>(row, x, n, out); break;
    case PixelKind::Uyvy: rowToBgrx<PixelKind::Uyvy, kFourth>(row, x, n, out); break;
    case PixelKind::Yv12:
    case PixelKind::I420:
      // Chroma lies in other planes that a single row pointer does not reach, so readPixel works
      // out all three positions for each pixel.
      for (int i = 0; i < n; ++i) {
        const Rgb c = readPixel(v, x + i, y);
        out[i * 4] = c.b;
        out[i * 4 + 1] = c.g;
        out[i * 4 + 2] = c.r;
        out[i * 4 + 3] = kFourth;
      }
      break;
  }
}

}  // namespace

// Copies sr onto dr, scaled by picking the nearest lower source sample, within clip and the
// destination's bounds. Empty or inverted rectangles, and those clipped away entirely, do nothing.
// As in copyScaledPerPixel, sr must lie inside src, and a key selects by the pixels already in
// dst.
void copyScaled(const PixelView& src, const RECT& sr, const PixelView& dst, const RECT& dr, const RECT& clip,
                const ColorKey* key) {
  int sw = sr.right - sr.left, sh = sr.bottom - sr.top;
  int dw = dr.right - dr.left, dh = dr.bottom - dr.top;
  if (sw <= 0 || sh <= 0 || dw <= 0 || dh <= 0) return;
  int x0 = std::max({dr.left, clip.left, 0}), x1 = std::min({dr.right, clip.right, dst.width});
  int y0 = std::max({dr.top, clip.top, 0}), y1 = std::min({dr.bottom, clip.bottom, dst.height});
  if (x0 >= x1 || y0 >= y1) return;
  const uint32_t mask = colourMask(dst.kind);
  // Masked once for all rows. Without a key the bounds are zero and unused, because the row
  // function is then given a null pointer.
  const ColorKey masked{key ? key->low & mask : 0, key ? key->high & mask : 0};
  if (isPlanar(dst.kind) || (key && isPlanar(src.kind))) {
    // Gets the key as the caller gave it, since that function masks the bounds itself.
    copyScaledPerPixel(src, sr, dst, dr, clip, key);  // not a path the display takes per picture
    return;
  }
  // Planar kinds need no test here: equal kinds would mean a planar destination, and that has
  // already returned. This copy carries bits without colour along as they are, whereas the
  // stretching loops clear them.
  const bool plain = !key && sw == dw && sh == dh && src.kind == dst.kind &&
                     (!isYuv(src.kind) || (((x0 - dr.left + sr.left) | x0 | x1) & 1) == 0);
  // Kept between calls so that repeated blits reuse the memory, with one buffer per thread so that
  // threads do not share it. The map is rebuilt for each blit that reads it.
  thread_local std::vector<int> cols;
  if (!plain) columnMap(sr, dr, x0, x1, cols);
  const bool fromPlanar = isPlanar(src.kind);
  const RowFn fn = plain || fromPlanar ? nullptr : rowFn(src.kind, dst.kind);
  const PlanarRowFn planar = fromPlanar ? planarRowFn(dst.kind) : nullptr;
  const GatherBlock* blocks = nullptr;
#if defined(DDRAW_SHUFFLE_GATHER)
  thread_local std::vector<GatherBlock> plan;
  // hasShuffle comes before gatherPlan so that no plan exists on a processor that cannot use it.
  // The limits are the picture's width and not its pitch, which keeps the loads within real
  // samples; a width of 31 has 16 chroma samples. If the plan fails, blocks stays null and
  // planarRow loads samples singly.
  if (planar != nullptr && dst.kind == PixelKind::Rgb32 && hasShuffle() &&
      gatherPlan(cols.data(), x1 - x0, src.width, (src.width + 1) / 2, plan))
    blocks = plan.data();
#endif
  const int bpp = bytesPerPixel(src.kind);
  for (int y = y0; y < y1; ++y) {
    // The same row mapping as in copyScaledPerPixel, so both routes pick the same source rows.
    const int sy = sr.top + static_cast<int>(static_cast<long long>(y - dr.top) * sh / dh);
    const uint8_t* in = src.bits + static_cast<ptrdiff_t>(sy) * src.pitch;
    uint8_t* out = dst.bits + static_cast<ptrdiff_t>(y) * dst.pitch;
    if (plain) {
      // Both offsets use the source's bytes per pixel, which holds because a plain copy has equal
      // kinds. memcpy requires that the two row spans do not overlap.
      std::memcpy(out + x0 * bpp, in + (x0 - dr.left + sr.left) * bpp, static_cast<size_t>(x1 - x0) * bpp);
      continue;
    }
    if (planar != nullptr) {
      // Looked up by the source row, so a vertical stretch repeats chroma rows in step with the Y
      // rows.
      const ChromaAt ch = chromaRows(src, sy);
      planar(in, ch.v, ch.u, out, x0, x1, cols.data(), blocks);
      continue;
    }
    // Null is what turns keying off. Passing the zero bounds instead would limit an RGB blit to
    // black destination pixels.
    fn(in, out, x0, x1, cols.data(), key ? &masked : nullptr);
  }
}

// Gives B, G, R, 0 for each pixel, whatever the kind of the view.
void readRowBgrx(const PixelView& v, int x, int y, int n, uint8_t* out) { readRow<0>(v, x, y, n, out); }

// The same row with 255 as the fourth byte, for a reader that takes that byte as full opacity.
void readRowOpaque(const PixelView& v, int x, int y, int n, uint8_t* out) { readRow<255>(v, x, y, n, out); }

}  // namespace ddraw
