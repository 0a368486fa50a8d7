// Bitmap files: writer of 24-bit pictures and a bounded reader of 24- and 32-bit ones.
#include "bitmap_file.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include <win/files.h>

namespace qx {
namespace {

// Converts between bitmap file bytes and 4:2:2 pictures. On the way in, loadBitmapYuv422 reads the
// whole file, and bitmapToYuv422 checks the header against the byte count and the output capacity
// before it turns pixel pairs into three planes. On the way out, packed rows are written last row
// first behind a 54-byte header. Header fields go through memcpy because they may be unaligned;
// they are taken in host byte order, so the host must be little-endian.
uint32_t field32(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}
uint16_t rd16(const uint8_t* p) {
  uint16_t v;
  std::memcpy(&v, p, 2);
  return v;
}
void wr32(uint8_t* p, uint32_t v) { std::memcpy(p, &v, 4); }
void wr16(uint8_t* p, uint16_t v) { std::memcpy(p, &v, 2); }

// Only the top needs a cap: for 0..255 input the sums do not go below zero, while pure blue gives
// U = 127.5 + 128.5 = 256, which would wrap to 0.
uint8_t limit(double v) { return static_cast<uint8_t>(std::min(255.0, v)); }
uint8_t clip(double v) {
  const int i = static_cast<int>(v);  // toward zero
  return static_cast<uint8_t>(std::clamp(i, 0, 255));
}

}  // namespace

void rgbToYuv(int r, int g, int b, uint8_t* y, uint8_t* u, uint8_t* v) {
  *y = limit(0.299 * r + 0.587 * g + 0.114 * b + 0.5);
  *u = limit(0.5 * b - (0.1687 * r + 0.3313 * g) + 128.5);
  *v = limit(0.5 * r - 0.4187 * g - 0.0813 * b + 128.5);
}

bool bitmapToYuv422(const uint8_t* f, size_t size, uint8_t* out, size_t outSize, int* width, int* height) {
  if (!f || size < 54 || f[0] != 'B' || f[1] != 'M') return false;
  const int64_t infoSize = field32(f + 14);
  const int64_t w = static_cast<int32_t>(field32(f + 18));
  // A negative height marks rows stored top first. In 64 bits the negation below can not overflow,
  // even for the smallest 32-bit value.
  int64_t h = static_cast<int32_t>(field32(f + 22));
  const int bits = rd16(f + 28);
  const uint32_t compression = field32(f + 30);
  const int64_t offset = field32(f + 10);
  if (infoSize < 40) return false;
  if (bits != 24 && bits != 32) return false;
  if (!(compression == 0 || (compression == 3 && bits == 32))) return false;
  const bool topDown = h < 0;
  if (topDown) h = -h;
  if (w < 1 || h < 1 || w > kBitmapMaxSide || h > kBitmapMaxSide) return false;
  const int64_t bpp = bits / 8;
  // File rows are padded to 4 bytes: 5 pixels of 24 bits take 15 bytes and occupy 16.
  const int64_t stride = (w * bpp + 3) / 4 * 4;
  if (offset < 14 + infoSize || offset > static_cast<int64_t>(size)) return false;
  if (static_cast<int64_t>(size) - offset < stride * h) return false;
  // Chroma is shared by two pixels, so an odd width grows by one: 5 becomes 6.
  const int64_t ew = (w + 1) / 2 * 2;
  if (static_cast<int64_t>(outSize) < ew * h * 2) return false;
  uint8_t* yp = out;
  uint8_t* up = out + ew * h;
  uint8_t* vp = up + ew / 2 * h;
  for (int64_t r = 0; r < h; ++r) {
    const uint8_t* row = f + offset + stride * (topDown ? r : h - 1 - r);
    uint8_t* yr = yp + ew * r;
    uint8_t* ur = up + ew / 2 * r;
    uint8_t* vr = vp + ew / 2 * r;
    for (int64_t x = 0; x < ew; x += 2) {
      uint8_t y0, u0, v0, y1, u1, v1;
      const uint8_t* p = row + x * bpp;
      rgbToYuv(p[2], p[1], p[0], &y0, &u0, &v0);
      if (x + 1 < w) {
        rgbToYuv(p[bpp + 2], p[bpp + 1], p[bpp], &y1, &u1, &v1);
      } else {  // the pad pixel repeats the last one
        y1 = y0;
        u1 = u0;
        v1 = v0;
      }
      yr[x] = y0;
      yr[x + 1] = y1;
      // One chroma sample serves the pair: the truncated mean, so 100 and 103 give 101.
      ur[x / 2] = static_cast<uint8_t>((u0 + u1) / 2);
      vr[x / 2] = static_cast<uint8_t>((v0 + v1) / 2);
    }
  }
  if (width) *width = static_cast<int>(ew);
  if (height) *height = static_cast<int>(h);
  return true;
}

bool loadBitmapYuv422(const char* name, uint8_t* out, size_t outSize, int* width, int* height) {
  if (!name) return false;
  FILE* fp = win::openFile(name, "rb");
  if (!fp) return false;
  std::vector<uint8_t> data;
  bool ok = std::fseek(fp, 0, SEEK_END) == 0;
  const long size = ok ? std::ftell(fp) : -1;
  // The size limit is tested before the buffer is allocated, so an oversized file costs no memory.
  ok = ok && size >= 0 && size <= kBitmapMaxFile && std::fseek(fp, 0, SEEK_SET) == 0;
  if (ok) {
    data.resize(static_cast<size_t>(size));
    ok = std::fread(data.data(), 1, data.size(), fp) == data.size();
  }
  std::fclose(fp);
  return ok && bitmapToYuv422(data.data(), data.size(), out, outSize, width, height);
}

std::vector<uint8_t> uyvyToBitmap(const uint8_t* pixels, int width, int height) {
  // With the width rounded up to 4, a row of 3 * e bytes needs no further padding. The header
  // carries e as the width, so a 6-pixel picture becomes 8 wide and its last two columns stay
  // black.
  const uint32_t e = static_cast<uint32_t>(width + 3) / 4 * 4;
  const uint32_t image = 3 * e * static_cast<uint32_t>(height);
  std::vector<uint8_t> f(54 + image, 0);
  f[0] = 'B';
  f[1] = 'M';
  wr32(&f[2], 54 + image);
  wr32(&f[10], 54);
  wr32(&f[14], 40);
  wr32(&f[18], e);
  wr32(&f[22], static_cast<uint32_t>(height));
  wr16(&f[26], 1);
  wr16(&f[28], 24);
  wr32(&f[34], image);
  const int pairs = width / 2;  // an odd width leaves the last two bytes of each row
  for (int r = 0; r < height; ++r) {
    const uint8_t* s = pixels + static_cast<size_t>(r) * width * 2;
    uint8_t* d = &f[54 + static_cast<size_t>(height - 1 - r) * 3 * e];
    for (int p = 0; p < pairs; ++p, s += 4) {
      const double u = s[0] - 128.0, v = s[2] - 128.0;
      for (int k = 0; k < 2; ++k) {
        // Y0 lies at byte 1 and Y1 at byte 3; both use the pair's U and V. The results are stored
        // blue, green, red.
        const double y = s[1 + 2 * k];
        *d++ = clip(y + 1.734375 * u);
        *d++ = clip(y - 0.34375 * u - 0.703125 * v);
        *d++ = clip(y + 1.375 * v);
      }
    }
  }
  return f;
}

}  // namespace qx
