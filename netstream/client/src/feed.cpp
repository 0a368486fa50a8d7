// The feed thread of a handle: at each 40 ms tick at most one video frame and one audio frame go
// from the handle's queues to its player port, once the play delay is reached.
#include <cstring>

#include "client.h"
#include "player_binding.h"

namespace qxclient {

void Client::feedStep(ClientConnection& c) {
  if (!c.started.load()) return;
  const int port = c.playerPort.load();
  if (port < 0 || !playerBound()) return;
  const PlayerApi& p = player();
  if (!c.delaySatisfied.load()) {
    if (!delayReached(port, c.playDelayMs.load())) return;
    c.delaySatisfied = true;
  }
  const bool mcastHeld = c.linkMode == QX_LINK_MULTICAST && !c.mcastFeed.load();
  if (c.video.count() > 0) {
    if (mcastHeld) return;
    const size_t n = c.video.pop(c.feedBuffer.get());
    if (n == 0) return;
    ++c.framesFed;
    if (!p.InputData(port, c.feedBuffer.get(), static_cast<DWORD>(n))) return;  // refused: lost, no audio this tick
    if (c.pictureCallbackOn.load()) {
      uint8_t* picture;
      {
        std::lock_guard lk(c.pictureLock);  // the buffer, once made, stays until the handle goes
        picture = c.picture.get();
      }
      if (picture) {
        // The size goes in as the buffer's capacity; a player that writes nothing (stream mode 1,
        // no picture) leaves it there, which is no picture's size.
        DWORD size = static_cast<DWORD>(maxPictureBytes()), width = 0, height = 0, stamp = 0;
        p.CaptureImageEx(port, picture, &size, &width, &height, &stamp);
        if (width == 0 || height == 0) size = 0;
        c.pictureSize = size;
        c.pictureWidth = width;
        c.pictureHeight = height;
        c.pictureStamp = stamp;
        // A picture that claims more than the buffer holds is not handed on. The callback runs
        // without a lock held, so it may call back into the library.
        CapturePictureCallback cb = pictureCallback.load();
        if (cb && c.pictureCallbackOn.load() && size <= maxPictureBytes() &&
            static_cast<uint64_t>(width) * height * 4 <= maxPictureBytes())
          cb(c.handle, picture, size, width, height, stamp, 7, 0);
      }
    }
  }
  if (c.audio.count() > 0 && c.audioEnabled.load()) {
    if (mcastHeld) return;
    const size_t n = c.audio.pop(c.feedBuffer.get());
    if (n > 0 && c.started.load()) p.InputData(port, c.feedBuffer.get(), static_cast<DWORD>(n));
  }
}

void Client::feedLoop(std::shared_ptr<ClientConnection> cp, uint64_t from) {
  ClientConnection& c = *cp;
  uint64_t seen = from;
  while (c.feedRunning.load()) {
    seen = tick.waitAfter(seen, c.feedRunning);
    if (!c.feedRunning.load()) break;
    feedStep(c);
    c.tickDone = seen;
    tick.reportDone();
  }
  releasePort(c, true);
  c.tickDone = UINT64_MAX;
  tick.reportDone();
}

}  // namespace qxclient
