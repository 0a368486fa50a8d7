// Colour output of planar 4:2:0 pictures (Y plane, then Cb, then Cr; stride = width).
#pragma once

#include <cstddef>
#include <cstdint>

namespace qxplay {

// Sets up the converter tables of the colour-space module; once per process, before any
// conversion.
void initColourConversion();
// Converts to 16-bit 5-6-5, 24-bit B G R or 32-bit B G R X rows of pitch bytes. False for another
// depth or a size the converter cannot take.
bool convertToRgb(uint8_t* dst, int pitch, const uint8_t* picture, int width, int height, int bitsPerPixel);
// Converts to YUY2 (Y0 Cb Y1 Cr per pixel pair; each chroma row serves two picture rows).
void convertToYuy2(uint8_t* dst, int pitch, const uint8_t* picture, int width, int height);

}  // namespace qxplay
