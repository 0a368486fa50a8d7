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
// Copies the top-left w x h of a pictureWidth x pictureHeight picture into an I420 surface of
// pitch bytes a row and surfaceHeight rows (its U plane follows the Y plane, then the V plane).
void copyToI420(uint8_t* dst, int pitch, uint32_t surfaceHeight, const uint8_t* picture, uint32_t pictureWidth,
                uint32_t pictureHeight, int w, int h);

}  // namespace qxplay
