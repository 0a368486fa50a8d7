// Stream input: the stream exports and stream mode 0, which splits the fed bytes into frames and
// decodes them at once on the feeding thread.
#pragma once

#include <cstddef>
#include <cstdint>

#include <win/types.h>

namespace qxplay {

inline constexpr size_t kStreamFrameBytes = 352 * 288 * 3 / 2;  // stream buffer bytes per frame
inline constexpr uint32_t kMinStreamFrames = 2;
inline constexpr uint32_t kMaxStreamFrames = 200;

// Decode flags of a video frame: 1 (no post-filter) for a frame without the key flag, or when
// the port asks for no quality and enough ports are playing; else 0.
uint32_t postFilterFlags(LONG port, bool keyFlag);

// Bytes of the mode-0 stream buffer (0 while no stream is open in mode 0).
size_t streamBufferSize(LONG port);

// What QXPlay_Fast, QXPlay_Slow and QXPlay_OneByOne do on a stream-mode-1 port: halve or double
// the stamp distances (0.25 to 4.0), or show the next picture of a paused player at once.
void netPlayerFaster(LONG port);
void netPlayerSlower(LONG port);
void netPlayerStep(LONG port);

}  // namespace qxplay
