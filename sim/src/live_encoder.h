// Live streams without an encoder's full cost per picture: the scene is the same loop of pictures
// on every channel of a size, so its predicted pictures are coded once for all streams, ahead of
// need. Only the caption (channel name and clock) differs from channel to channel and from second
// to second; it sits in a block of macroblocks that the shared pictures leave as they are and
// never predict from, and each stream codes its own key picture once a second with its caption.
// A stream so costs one key picture a second plus the sending.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include <videoenc/picture.h>
#include <videoenc/video_encoder.h>

namespace mvdevsim {

// The caption box, in macroblocks from the top left.
struct LiveCaptionBlock {
  int cols = 0;
  int rows = 0;
};
LiveCaptionBlock liveCaptionBlock(int width, int height);
// The scene of picture `frame` with the caption box empty (the same on every channel).
mv::videoenc::Picture liveScenePicture(int width, int height, int frame);
// Writes the channel's name and the clock of picture `frame` into the caption box.
void drawLiveCaption(mv::videoenc::Picture& p, int channel, int frame, uint32_t startSeconds);

class LiveLoop;

// The coder of one live stream: pictures 0, 1, 2, ... of livePicture(channel, ...), in order.
class LiveEncoder {
 public:
  LiveEncoder(int channel, int width, int height, uint32_t startSeconds, size_t maxPayload);
  ~LiveEncoder();
  LiveEncoder(const LiveEncoder&) = delete;
  LiveEncoder& operator=(const LiveEncoder&) = delete;

  struct Coded {
    std::vector<uint8_t> payload;  // the encoder's payload, word 0 its header word
    bool key = false;
  };
  // Picture `frame` (one more than the last call's); forceKey codes a key picture now.
  Coded encode(int frame, bool forceKey);

 private:
  int channel_, width_, height_;
  uint32_t start_;
  std::shared_ptr<LiveLoop> loop_;
  mv::videoenc::VideoEncoder own_;  // the key pictures, and the rest of a second after a forced one
  int ownUntil_ = 0;                // pictures before this one come from own_
};

}  // namespace mvdevsim
