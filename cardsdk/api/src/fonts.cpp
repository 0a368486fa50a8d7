// The built-in OSD fonts. These are code-box glyphs: a frame with the character's code drawn in
// small hexadecimal digits, so every character is distinct and legible on the picture without a
// font file in the library.
#include "fonts.h"

#include <cstring>

namespace qx {
namespace {

// 3 x 5 digits 0..F, one row per entry, bit 2 leftmost.
constexpr uint8_t kDigits[16][5] = {
    {7, 5, 5, 5, 7}, {2, 6, 2, 2, 7}, {7, 1, 7, 4, 7}, {7, 1, 7, 1, 7}, {5, 5, 7, 1, 1}, {7, 4, 7, 1, 7},
    {7, 4, 7, 5, 7}, {7, 1, 1, 1, 1}, {7, 5, 7, 5, 7}, {7, 5, 7, 1, 7}, {7, 5, 7, 5, 5}, {6, 5, 6, 5, 6},
    {7, 4, 4, 4, 7}, {6, 5, 5, 5, 6}, {7, 4, 7, 4, 7}, {7, 4, 7, 4, 4}};

// A glyph of w x h pixels (w <= 16) in rows of `rowBytes`, framed, with `digits` hex digits of
// `value` placed from (x0, y0), two per line.
void box(uint8_t* out, int w, int h, int rowBytes, uint32_t value, int digits, int x0, int y0) {
  std::memset(out, 0, static_cast<size_t>(h * rowBytes));
  auto set = [&](int x, int y) {
    if (x < 0 || x >= w || y < 0 || y >= h) return;
    out[y * rowBytes + x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
  };
  for (int x = 0; x < w; ++x) set(x, 0), set(x, h - 1);
  for (int y = 0; y < h; ++y) set(0, y), set(w - 1, y);
  for (int d = 0; d < digits; ++d) {
    const int nibble = (value >> (4 * (digits - 1 - d))) & 0xF;
    const int gx = x0 + (d % 2) * 4, gy = y0 + (d / 2) * 6;
    for (int r = 0; r < 5; ++r)
      for (int c = 0; c < 3; ++c)
        if (kDigits[nibble][r] & (4 >> c)) set(gx + c, gy + r);
  }
}

}  // namespace

int gb2312Index(uint8_t rowByte, uint8_t columnByte) {
  if (rowByte < 0xA1 || rowByte > 0xF7 || columnByte < 0xA1 || columnByte > 0xFE) return -1;
  return (rowByte - 0xA1) * 94 + (columnByte - 0xA1);
}

void asciiGlyph16(uint8_t code, uint8_t* out) {
  if (code > 127) return std::memset(out, 0, 16), void();
  box(out, 8, 16, 1, code, 2, 0, 2);
  if (code == ' ') std::memset(out, 0, 16);
}

void asciiGlyph8(uint8_t code, uint8_t* out) {
  std::memset(out, 0, 8);
  if (code < 32 || code > 127 || code == ' ') return;
  box(out, 8, 8, 1, code, 2, 0, 1);
}

void gb2312Glyph16(int index, uint8_t* out) {
  if (index < 0 || index >= kGb2312Glyphs) return std::memset(out, 0, 32), void();
  box(out, 16, 16, 2, static_cast<uint32_t>(index), 4, 4, 2);
}

void gb2312Glyph12(int index, uint8_t* out) {
  if (index < 0 || index >= kGb2312Glyphs) return std::memset(out, 0, 24), void();
  box(out, 12, 12, 2, static_cast<uint32_t>(index), 4, 2, 0);
}

}  // namespace qx
