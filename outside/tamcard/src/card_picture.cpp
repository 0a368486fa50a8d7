/*
 * Reorders a decoder's planes into YV12 and turns a YV12 picture into a 24-bit bitmap file. The
 * two steps share no state: planar420ToYv12 fills a caller's buffer, and writeYv12Bmp takes a
 * buffer in that order, builds the whole file in memory and writes it in one go.
 */
#include "card_picture.h"

#include <gdi/bitmap.h>
#include <win/files.h>

#include <cstdio>
#include <cstring>
#include <vector>

namespace tamcard {
namespace {

// BT.601 studio range, coefficients scaled by 8192: the conversion the card's decoder shows its
// pictures with, so a saved picture has the colours that were on screen.
inline uint8_t clampByte(int v) { return static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v); }
// Luma 16 gives 0 and luma 235 gives 9535 * 219 >> 13 = 254; strong chroma can go past either end,
// hence the clamp.
inline void toBgr(int y, int u, int v, uint8_t* out) {
  const int l = 9535 * (y - 16);
  out[0] = clampByte((l + 16531 * (u - 128)) >> 13);
  out[1] = clampByte((l - 3203 * (u - 128) - 6660 * (v - 128)) >> 13);
  out[2] = clampByte((l + 13074 * (v - 128)) >> 13);
}

}  // namespace

void planar420ToYv12(const uint8_t* yuv, int width, int height, uint8_t* yv12) {
  const size_t luma = static_cast<size_t>(width) * height;
  const size_t chroma = luma / 4;
  std::memcpy(yv12, yuv, luma);
  std::memcpy(yv12 + luma, yuv + luma + chroma, chroma);  // V
  std::memcpy(yv12 + luma + chroma, yuv + luma, chroma);  // U
}

bool writeYv12Bmp(const uint8_t* yv12, size_t size, int width, int height, const char* path) {
  if (!yv12 || !path || width <= 0 || height <= 0 || width % 2 || height % 2 ||
      width > 4096 || height > 4096)
    return false;
  const size_t luma = static_cast<size_t>(width) * height;
  if (size < luma * 3 / 2) return false;
  const uint8_t* vPlane = yv12 + luma;
  const uint8_t* uPlane = vPlane + luma / 4;
  // Bitmap rows are padded to 4 bytes: width 2 needs 6 bytes and takes 8.
  const size_t rowBytes = (static_cast<size_t>(width) * 3 + 3) & ~size_t{3};
  std::vector<uint8_t> file(gdi::kBitmapHeader24Bytes + rowBytes * height, 0);
  gdi::writeBitmapHeader24(file.data(), width, height, static_cast<DWORD>(rowBytes));
  for (int y = 0; y < height; ++y) {
    uint8_t* out = &file[gdi::kBitmapHeader24Bytes + rowBytes * (height - 1 - y)];
    const uint8_t* ly = yv12 + static_cast<size_t>(y) * width;
    const size_t c = static_cast<size_t>(y / 2) * (width / 2);
    for (int x = 0; x < width; ++x) toBgr(ly[x], uPlane[c + x / 2], vPlane[c + x / 2], out + 3 * x);
  }
  FILE* f = win::openFile(path, "wb");
  if (!f) return false;
  const bool ok = std::fwrite(file.data(), file.size(), 1, f) == 1;
  // fclose stands first so that the file is closed even after a failed write; a failed flush also
  // gives false.
  return std::fclose(f) == 0 && ok;
}

}  // namespace tamcard
