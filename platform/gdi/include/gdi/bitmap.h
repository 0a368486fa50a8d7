// Bitmap file records as they are laid out in .bmp files (little-endian, packed).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include <win/types.h>

#pragma pack(push, 2)
struct BITMAPFILEHEADER {
  WORD bfType;  // "BM"
  DWORD bfSize;
  WORD bfReserved1;
  WORD bfReserved2;
  DWORD bfOffBits;
};
#pragma pack(pop)
static_assert(sizeof(BITMAPFILEHEADER) == 14);

struct BITMAPINFOHEADER {
  DWORD biSize;
  LONG biWidth;
  LONG biHeight;  // positive: rows bottom-up
  WORD biPlanes;
  WORD biBitCount;
  DWORD biCompression;
  DWORD biSizeImage;
  LONG biXPelsPerMeter;
  LONG biYPelsPerMeter;
  DWORD biClrUsed;
  DWORD biClrImportant;
};
static_assert(sizeof(BITMAPINFOHEADER) == 40);
static_assert(offsetof(BITMAPINFOHEADER, biSizeImage) == 20);

constexpr DWORD BI_RGB = 0;

namespace gdi {

constexpr DWORD kBitmapHeader24Bytes = 54;

// The header of a 24-bit bitmap file, width x height, whose rows (bottom-up, as bitmaps store
// them) are rowBytes long each, written as the file holds it.
inline void writeBitmapHeader24(uint8_t* out, LONG width, LONG height, DWORD rowBytes,
                                LONG pelsPerMeter = 0) {
  const DWORD image = height > 0 ? rowBytes * static_cast<DWORD>(height) : 0;
  BITMAPFILEHEADER fh{};
  fh.bfType = 0x4D42;  // "BM"
  fh.bfSize = kBitmapHeader24Bytes + image;
  fh.bfOffBits = kBitmapHeader24Bytes;
  BITMAPINFOHEADER ih{};
  ih.biSize = sizeof ih;
  ih.biWidth = width;
  ih.biHeight = height;
  ih.biPlanes = 1;
  ih.biBitCount = 24;
  ih.biCompression = BI_RGB;
  ih.biSizeImage = image;
  ih.biXPelsPerMeter = pelsPerMeter;
  ih.biYPelsPerMeter = pelsPerMeter;
  std::memcpy(out, &fh, sizeof fh);
  std::memcpy(out + sizeof fh, &ih, sizeof ih);
}

}  // namespace gdi
