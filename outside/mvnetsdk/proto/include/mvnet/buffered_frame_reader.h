// A link that carries a steady flow of frames (a live stream) read with as few system calls as
// the flow allows: each receive takes everything the socket holds into one buffer of the link's
// own, and the frames are cut from it. A frame's payload is copied into the caller's vector,
// whose memory is kept from frame to frame, so a steady stream allocates nothing. Same results
// as FrameReader: the same checks of the header, the same deadline for a frame begun.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <vector>

#include <mvnet/proto.h>

namespace mvnet::proto {

class BufferedFrameReader {
 public:
  using Clock = std::chrono::steady_clock;
  // How the reader waits for more bytes: by poll before each receive, or inside the receive
  // itself, on a socket made blocking with its receive time-out set (waitInReceive): one system
  // call a picture instead of two. The second is only for a link no other thread writes to.
  enum class Wait { Poll, InReceive };
  explicit BufferedFrameReader(int frameDeadlineMs = kFrameDeadlineMs, Wait wait = Wait::Poll);
  // The next whole frame, waiting up to waitMs for it; out->payload keeps its memory.
  IoResult read(int fd, Frame* out, int waitMs);
  bool midFrame() const { return end_ > begin_; }

 private:
  // A whole frame at begin_: Ok (taken), Timeout (not whole yet) or the header's fault.
  IoResult take(Frame* out);
  // Room for the frame begun (or a header) after end_, moving what is left to the front.
  void makeRoom();

  int deadlineMs_;
  Wait wait_;
  std::vector<uint8_t> buffer_;
  size_t begin_ = 0, end_ = 0;   // the bytes received and not yet taken
  bool drained_ = false;         // the last receive emptied the socket: wait before the next
  Clock::time_point began_{};    // when the first byte of the frame at begin_ came
};

// Makes fd blocking, its receives waiting at most waitMs, for a reader with Wait::InReceive.
bool waitInReceive(int fd, int waitMs);

}  // namespace mvnet::proto
