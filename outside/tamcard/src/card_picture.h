// The card's picture read-back: a decoded picture as YV12 (Y, then V, then U) and YV12 pictures
// written as 24-bit BMP files with the colours the card shows.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tamcard {

// Reorders the decoder's planar 4:2:0 output (Y, U, V) into YV12 (Y, V, U).
void planar420ToYv12(const uint8_t* yuv, int width, int height, uint8_t* yv12);
// Writes a YV12 picture of width x height (both even, above 0; size at least width x height x
// 3 / 2) as a bottom-up 24-bit bitmap at a Windows or host path. False when the picture or the
// file will not do.
bool writeYv12Bmp(const uint8_t* yv12, size_t size, int width, int height, const char* path);

}  // namespace tamcard
