// Windows bitmap files to and from the card's picture forms.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace qx {

// Largest side the reader takes, and the largest file it reads into memory.
constexpr int64_t kBitmapMaxSide = 8192;
constexpr int64_t kBitmapMaxFile = 256ll << 20;

// Colour to Y, U, V by the card's formula (each truncated and limited to 255).
void rgbToYuv(int r, int g, int b, uint8_t* y, uint8_t* u, uint8_t* v);

// Decodes a 24- or 32-bit uncompressed bitmap (bit fields allowed for 32) held in memory into
// planar 4:2:2: Y w x h, U (w/2) x h, V (w/2) x h, top row first, w = width rounded up to even.
// False for anything else, for pixel data outside the bytes given, or when out cannot hold
// w x h x 2 bytes. width receives w (the even width of the planes) and height the rows.
bool bitmapToYuv422(const uint8_t* file, size_t fileSize, uint8_t* out, size_t outSize, int* width, int* height);
// The same from a host file name.
bool loadBitmapYuv422(const char* name, uint8_t* out, size_t outSize, int* width, int* height);

// Packed 4:2:2 (U Y0 V Y1 rows, top first) to a 24-bit bottom-up bitmap file's bytes.
std::vector<uint8_t> uyvyToBitmap(const uint8_t* pixels, int width, int height);

}  // namespace qx
