// The talk-redirect dialog's jitter ring: device audio written on the network library's thread,
// read one 80-byte frame at a time by the decoding thread. The positions follow the client's
// long-standing arithmetic (reading resumes only once six frames are in after running dry; a
// writer that would overrun the reader moves back to one frame behind it) behind a small mutex,
// so the two threads never see half an update. A block over 3,200 bytes is dropped and counted.
#pragma once

#include <cstdint>
#include <mutex>

namespace voice {

class VoiceRing {
 public:
  static constexpr int kRingBytes = 3200;   // the ring: the first half of the block
  static constexpr int kBlockBytes = 6400;
  static constexpr int kFrameBytes = 80;
  static constexpr int kRefillFrames = 6;   // what an underrun waits for

  struct State {
    int read = 0;        // R
    int write = 0;       // W
    int threshold = 0;   // T, in frames
    bool running = false;  // D: the decoding thread runs
  };
  // What a write asks of its caller.
  struct WriteResult {
    bool setEvent = false;     // tell the reader data came
    bool startThread = false;  // start the decoding thread (D is set already)
  };

  WriteResult write(const uint8_t* data, int n);
  // One frame into `out`: false (and *resetEvent true) when there is not a whole one to read.
  bool read(uint8_t* out, bool* resetEvent);
  // The decoding thread ended.
  void stopped();

  State state() const;
  void setState(const State& s);  // tests
  int droppedBlocks() const;
  const uint8_t* bytes() const { return block_; }

 private:
  void copyAt(int at, const uint8_t* data, int n);  // in two pieces across the ring's end

  mutable std::mutex m_;
  State s_;
  int dropped_ = 0;
  uint8_t block_[kBlockBytes] = {};
};

}  // namespace voice
