// The OSD fonts the host turns characters into, so that the DSP needs none. Glyph rows run top to
// bottom, the most significant bit of a row's first byte is the leftmost pixel, a set bit is ink.
#pragma once

#include <cstdint>

namespace qx {

constexpr int kGb2312Glyphs = 8178;  // rows 1..87 of the table, 94 to a row

// Glyph index of a GB2312 character from its row byte (0xA1..0xF7) and column byte
// (0xA1..0xFE); -1 outside the tables.
int gb2312Index(uint8_t rowByte, uint8_t columnByte);

// 16 bytes, 8 x 16 (codes 0..127; others blank).
void asciiGlyph16(uint8_t code, uint8_t* out);
// 8 bytes, 8 x 8 (codes 32..127; zeros below 32).
void asciiGlyph8(uint8_t code, uint8_t* out);
// 32 bytes, 16 x 16 (rows of 2 bytes); index 0..8177, else blank.
void gb2312Glyph16(int index, uint8_t* out);
// 24 bytes, 12 x 12 (rows of 2 bytes, first 12 bits used); index 0..8177, else blank.
void gb2312Glyph12(int index, uint8_t* out);

}  // namespace qx
