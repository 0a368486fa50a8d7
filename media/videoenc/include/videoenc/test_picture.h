// Synthetic camera pictures: a drifting background, moving shapes (with half-sample motion) and
// a clock area showing the stream time, so that every decoded picture can be told apart.
#pragma once

#include <cstdint>

#include "videoenc/picture.h"

namespace mv::videoenc {

struct TestPictureOptions {
  int framesPerSecond = 25;
  uint32_t startSeconds = 12 * 3600;  // clock time of frame 0
  bool noise = false;                 // sensor-like noise (harder to code)
};

// Picture number `frame` of a width x height sequence.
Picture makeTestPicture(int width, int height, int frame, TestPictureOptions options = {});

}  // namespace mv::videoenc
