// The built-in OSD fonts: bitmap tables generated at build time from a CJK font (mkosdfonts).
#include "fonts.h"

#include <cstring>

namespace qx {
namespace osdfont {
// Turns a GB2312 byte pair into a running glyph index and copies single glyphs of fixed size out
// of the tables. A code or index outside a table fills the output with zeros, a blank glyph.
extern const uint8_t kAscii16[256 * 16];
extern const uint8_t kAscii8[96 * 8];
extern const uint8_t kGb2312_16[kGb2312Glyphs * 32];
extern const uint8_t kGb2312_12[kGb2312Glyphs * 24];
}  // namespace osdfont

int gb2312Index(uint8_t rowByte, uint8_t columnByte) {
  if (rowByte < 0xA1 || rowByte > 0xF7 || columnByte < 0xA1 || columnByte > 0xFE) return -1;
  // Row byte 0xB0 with column byte 0xA1 gives 15 * 94 + 0 = 1410; the last pair, 0xF7 and 0xFE,
  // gives 86 * 94 + 93 = 8177.
  return (rowByte - 0xA1) * 94 + (columnByte - 0xA1);
}

void asciiGlyph16(uint8_t code, uint8_t* out) {
  if (code > 127) return std::memset(out, 0, 16), void();
  std::memcpy(out, osdfont::kAscii16 + code * 16, 16);
}

void asciiGlyph8(uint8_t code, uint8_t* out) {
  if (code < 32 || code > 127) return std::memset(out, 0, 8), void();
  std::memcpy(out, osdfont::kAscii8 + (code - 32) * 8, 8);
}

void gb2312Glyph16(int index, uint8_t* out) {
  if (index < 0 || index >= kGb2312Glyphs) return std::memset(out, 0, 32), void();
  std::memcpy(out, osdfont::kGb2312_16 + static_cast<size_t>(index) * 32, 32);
}

void gb2312Glyph12(int index, uint8_t* out) {
  if (index < 0 || index >= kGb2312Glyphs) return std::memset(out, 0, 24), void();
  std::memcpy(out, osdfont::kGb2312_12 + static_cast<size_t>(index) * 24, 24);
}

}  // namespace qx
