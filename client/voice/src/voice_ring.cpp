/*
 * Keeps the read and write positions of a byte ring between a writer of variable blocks and a
 * reader of fixed frames. Equal positions mean empty, so a write that would land exactly on the
 * reader counts as an overrun. The fill threshold only governs when write signals; read takes any
 * whole frame it finds.
 */
#include <voice/voice_ring.h>

#include <cstring>

namespace voice {

namespace {
// One frame behind the reader, kept on the writer's frame phase.
int behindReader(int w, int r) {
  // For w 1000 and r 1120 the phase is 40, giving 40 + 1120 - 80 = 1080. For w 100 and r 0 it is
  // -60, which wraps to 3140.
  int p = (w % VoiceRing::kFrameBytes) + r - VoiceRing::kFrameBytes;
  return p < 0 ? p + VoiceRing::kRingBytes : p;
}
}  // namespace

void VoiceRing::copyAt(int at, const uint8_t* data, int n) {
  const int first = std::min(n, kRingBytes - at);
  std::memcpy(block_ + at, data, static_cast<size_t>(first));
  if (n > first) std::memcpy(block_, data + first, static_cast<size_t>(n - first));
  s_.write = (at + n) % kRingBytes;
}

VoiceRing::WriteResult VoiceRing::write(const uint8_t* data, int n) {
  WriteResult out;
  if (data == nullptr || n <= 0) return out;
  std::lock_guard lk(m_);
  if (n > kRingBytes) {  // more than the ring holds: nothing of it could be kept in order
    ++dropped_;
    return out;
  }
  int& r = s_.read;
  int& w = s_.write;
  if (w + n <= kRingBytes) {
    // With w 800, r 960 and n 160 the block would end on the reader, so it goes to 880 and w
    // becomes 1040, one frame ahead of r.
    if (s_.running && w < r && r <= w + n) {
      out.setEvent = true;
      copyAt(behindReader(w, r), data, n);
    } else {
      copyAt(w, data, n);
    }
  } else if (!s_.running) {
    ++dropped_;  // does not fit before the end and nobody reads yet
  } else if (r < w && n < r - w + kRingBytes) {
    copyAt(w, data, n);
  } else {
    out.setEvent = true;
    copyAt(r == 0 ? (w % kFrameBytes) + kRingBytes - kFrameBytes : behindReader(w, r), data, n);
  }
  // w refers to s_.write, which copyAt has just moved. After an underrun, 160-byte blocks signal
  // at the third, with 480 bytes in; from then on one frame is enough.
  if ((w - r + kRingBytes) % kRingBytes >= s_.threshold * kFrameBytes) {
    out.setEvent = true;
    s_.threshold = 1;
    if (!s_.running) {
      s_.running = true;
      out.startThread = true;
    }
  }
  return out;
}

bool VoiceRing::read(uint8_t* out, bool* resetEvent) {
  std::lock_guard lk(m_);
  *resetEvent = false;
  int& r = s_.read;
  const int w = s_.write;
  auto dry = [&] {
    s_.threshold = kRefillFrames;
    *resetEvent = true;
    return false;
  };
  if (r == w) return dry();
  if (r < w) {
    if (w - r < kFrameBytes) return dry();
    std::memcpy(out, block_ + r, kFrameBytes);
    r += kFrameBytes;
    return true;
  }
  const int tail = kRingBytes - r;
  if (tail >= kFrameBytes) {
    std::memcpy(out, block_ + r, kFrameBytes);
    r += kFrameBytes;  // may reach the ring's end: the next read starts at 0
    return true;
  }
  // With r at 3200 the tail is 0 and the whole frame comes from the start; if w is 0 as well, the
  // ring is empty and the next test says so.
  const int head = kFrameBytes - tail;
  if (head > w) return dry();
  std::memcpy(out, block_ + r, static_cast<size_t>(tail));
  std::memcpy(out + tail, block_, static_cast<size_t>(head));
  r = head;
  return true;
}

void VoiceRing::stopped() {
  std::lock_guard lk(m_);
  // The positions stay, and the next write that meets the threshold asks for a new thread.
  s_.running = false;
}

VoiceRing::State VoiceRing::state() const {
  std::lock_guard lk(m_);
  return s_;
}

void VoiceRing::setState(const State& s) {
  std::lock_guard lk(m_);
  s_ = s;
}

int VoiceRing::droppedBlocks() const {
  std::lock_guard lk(m_);
  return dropped_;
}

}  // namespace voice
