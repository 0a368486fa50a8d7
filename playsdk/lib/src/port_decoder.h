// The port's video decoder, made and used through the library's decoder entry table.
#pragma once

#include <cstddef>
#include <cstdint>

#include <win/types.h>

namespace qxplay {

// Destroys the port's former decoder and makes one for width x height, writing planar 4:2:0 at
// stride width into the port's picture (sized for it). Takes the port lock, then the decoder
// lock. False when the decoder kind is not 0 or 1, or memory or the decoder cannot be had.
bool makePortDecoder(LONG port, uint32_t width, uint32_t height);
void destroyPortDecoder(LONG port);
// Decodes one video payload (word 0 in the decoder's form) into the port's picture, under the
// decoder lock; the decoder's result (0: rejected).
int decodeIntoPicture(LONG port, const uint8_t* payload, size_t length, uint32_t flags);

}  // namespace qxplay
