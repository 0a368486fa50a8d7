#include "pixels.h"

#include <algorithm>
#include <cstring>

namespace ddraw {
namespace {

uint8_t clamp8(int v) { return static_cast<uint8_t>(std::clamp(v, 0, 255)); }

uint32_t colourMask(PixelKind kind) {
  switch (kind) {
    case PixelKind::Rgb16: return 0xFFFF;
    case PixelKind::Rgb24:
    case PixelKind::Rgb32: return 0xFFFFFF;
    case PixelKind::Yuy2: return 0;
  }
  return 0;
}

}  // namespace

int bytesPerPixel(PixelKind kind) {
  switch (kind) {
    case PixelKind::Rgb16:
    case PixelKind::Yuy2: return 2;
    case PixelKind::Rgb24: return 3;
    case PixelKind::Rgb32: return 4;
  }
  return 4;
}

PixelFormat pixelFormatOf(PixelKind kind) {
  PixelFormat pf;
  switch (kind) {
    case PixelKind::Yuy2:
      pf.flags = kPixelFourcc;
      pf.fourcc = kFourccYuy2;
      pf.rgbBitCount = 16;
      break;
    case PixelKind::Rgb16:
      pf.flags = kPixelRgb;
      pf.rgbBitCount = 16;
      pf.rMask = 0xF800;
      pf.gMask = 0x07E0;
      pf.bMask = 0x001F;
      break;
    case PixelKind::Rgb24:
    case PixelKind::Rgb32:
      pf.flags = kPixelRgb;
      pf.rgbBitCount = kind == PixelKind::Rgb24 ? 24 : 32;
      pf.rMask = 0xFF0000;
      pf.gMask = 0x00FF00;
      pf.bMask = 0x0000FF;
      break;
  }
  return pf;
}

Rgb readPixel(const PixelView& v, int x, int y) {
  const uint8_t* row = v.bits + static_cast<ptrdiff_t>(y) * v.pitch;
  switch (v.kind) {
    case PixelKind::Rgb16: {
      uint16_t p = static_cast<uint16_t>(row[x * 2] | (row[x * 2 + 1] << 8));
      int r = (p >> 11) & 31, g = (p >> 5) & 63, b = p & 31;
      return Rgb{static_cast<uint8_t>((r << 3) | (r >> 2)), static_cast<uint8_t>((g << 2) | (g >> 4)),
                 static_cast<uint8_t>((b << 3) | (b >> 2))};
    }
    case PixelKind::Rgb24: return Rgb{row[x * 3 + 2], row[x * 3 + 1], row[x * 3]};
    case PixelKind::Rgb32: return Rgb{row[x * 4 + 2], row[x * 4 + 1], row[x * 4]};
    case PixelKind::Yuy2: {
      const uint8_t* pair = row + (x & ~1) * 2;
      int yy = (x & 1) ? pair[2] : pair[0];
      int u = pair[1] - 128, w = pair[3] - 128;
      int c = 298 * (yy - 16);
      return Rgb{clamp8((c + 409 * w + 128) >> 8), clamp8((c - 100 * u - 208 * w + 128) >> 8),
                 clamp8((c + 516 * u + 128) >> 8)};
    }
  }
  return Rgb{0, 0, 0};
}

void writePixel(const PixelView& v, int x, int y, Rgb c) {
  uint8_t* row = v.bits + static_cast<ptrdiff_t>(y) * v.pitch;
  switch (v.kind) {
    case PixelKind::Rgb16: {
      uint16_t p = static_cast<uint16_t>(((c.r >> 3) << 11) | ((c.g >> 2) << 5) | (c.b >> 3));
      row[x * 2] = static_cast<uint8_t>(p);
      row[x * 2 + 1] = static_cast<uint8_t>(p >> 8);
      break;
    }
    case PixelKind::Rgb24:
      row[x * 3] = c.b;
      row[x * 3 + 1] = c.g;
      row[x * 3 + 2] = c.r;
      break;
    case PixelKind::Rgb32:
      row[x * 4] = c.b;
      row[x * 4 + 1] = c.g;
      row[x * 4 + 2] = c.r;
      row[x * 4 + 3] = 0;
      break;
    case PixelKind::Yuy2: {
      uint8_t* pair = row + (x & ~1) * 2;
      int yy = ((66 * c.r + 129 * c.g + 25 * c.b + 128) >> 8) + 16;
      pair[(x & 1) ? 2 : 0] = clamp8(yy);
      if ((x & 1) == 0) {
        pair[1] = clamp8(((-38 * c.r - 74 * c.g + 112 * c.b + 128) >> 8) + 128);
        pair[3] = clamp8(((112 * c.r - 94 * c.g - 18 * c.b + 128) >> 8) + 128);
      }
      break;
    }
  }
}

uint32_t rawColour(const PixelView& v, int x, int y) {
  const uint8_t* p = v.bits + static_cast<ptrdiff_t>(y) * v.pitch + x * bytesPerPixel(v.kind);
  uint32_t value = 0;
  std::memcpy(&value, p, static_cast<size_t>(std::min(bytesPerPixel(v.kind), 4)));
  return value & colourMask(v.kind);
}

void copyScaled(const PixelView& src, const RECT& sr, const PixelView& dst, const RECT& dr, const RECT& clip,
                const ColorKey* key) {
  int sw = sr.right - sr.left, sh = sr.bottom - sr.top;
  int dw = dr.right - dr.left, dh = dr.bottom - dr.top;
  if (sw <= 0 || sh <= 0 || dw <= 0 || dh <= 0) return;
  int x0 = std::max({dr.left, clip.left, 0}), x1 = std::min({dr.right, clip.right, dst.width});
  int y0 = std::max({dr.top, clip.top, 0}), y1 = std::min({dr.bottom, clip.bottom, dst.height});
  if (x0 >= x1 || y0 >= y1) return;
  uint32_t mask = colourMask(dst.kind);
  uint32_t low = key ? key->low & mask : 0, high = key ? key->high & mask : 0;
  bool plain = !key && sw == dw && sh == dh && src.kind == dst.kind &&
               (src.kind != PixelKind::Yuy2 || (((x0 - dr.left + sr.left) | x0 | x1) & 1) == 0);
  for (int y = y0; y < y1; ++y) {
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
        if (c < low || c > high) continue;
      }
      int sx = sr.left + static_cast<int>(static_cast<long long>(x - dr.left) * sw / dw);
      writePixel(dst, x, y, readPixel(src, sx, sy));
    }
  }
}

}  // namespace ddraw
