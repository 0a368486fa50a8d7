// The port's video decoder, made and used through the library's decoder entry table.
#pragma once

#include <cstddef>
#include <cstdint>

#include <win/types.h>

#include "port_record.h"

namespace qxplay {

// Destroys the port's former decoder and makes one for width x height, writing planar 4:2:0 at
// stride width into the port's picture (sized for it). Takes the port lock, then the decoder
// lock. False when the decoder kind is not 0 or 1, or memory or the decoder cannot be had.
bool makePortDecoder(LONG port, uint32_t width, uint32_t height);
void destroyPortDecoder(LONG port);
// Decodes one video payload (word 0 in the decoder's form) under the decoder lock; the decoder's
// result (0: rejected). The picture stays in the decoder's planes: packPicture puts it into the
// port's picture for those that read it there.
int decodeIntoPicture(LONG port, const uint8_t* payload, size_t length, uint32_t flags);
// Makes the port's picture the current one (packing the decoder's planes on first demand), under
// the port lock. False when the port has no picture.
bool packPicture(LONG port);
// The decoder's planes of the current picture when it is not packed yet (the display shows them
// where they are); null when the port's picture is to be read. Valid until the port's next decode.
const VideoDecodedPlanes* planesInDecoder(const PortRecord& p);

}  // namespace qxplay
