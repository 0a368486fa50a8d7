// Pictures out of a port (BMP, 32-bit copies, JPEG) and the decode callbacks.
#pragma once

#include <cstddef>
#include <cstdint>

#include <win/types.h>

namespace qxplay {

// The DecCallBack for the port's current picture (called before the picture is shown).
void decodedPictureCallback(LONG port);
// The DecCallBack for a block of decoded audio in pcm.
void decodedAudioCallback(LONG port, uint8_t* pcm);

// Writes a planar 4:2:0 picture as a 24-bit bottom-up BMP file. False when the buffer is smaller
// than width x height x 3/2 (or the type's own size), the size is negative or the file cannot be
// written.
bool writeBmpFile(const uint8_t* picture, size_t size, int width, int height, int type, const char* path);

}  // namespace qxplay
