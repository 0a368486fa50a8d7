// Reading StreamFrames out of bytes from files, buffers and the network. Every length comes from
// outside and is checked against the bytes actually there before a payload is touched.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

#include <streamfmt/stream_frame.h>

namespace streamfmt {

inline constexpr std::size_t kNoSync = static_cast<std::size_t>(-1);

// The frame-sync matcher every reader of frames shares. isFrameSync: the four bytes at p are
// FRAME_SYNC. findFrameSync: offset of the first FRAME_SYNC lying wholly within data at or after
// from, or kNoSync.
inline bool isFrameSync(const uint8_t* p) {
  uint32_t s;
  std::memcpy(&s, p, 4);
  return s == FRAME_SYNC;
}
std::size_t findFrameSync(std::span<const uint8_t> data, std::size_t from = 0);

// Where a reader that read a unit (at least 4 bytes) not starting with FRAME_SYNC goes on: the
// first sync wholly inside the unit, else the first place whose sync the unit cut off at its
// end (size - 3), so that a frame right behind the unit is not stepped over.
std::size_t resyncOffset(std::span<const uint8_t> unit);

// Reads the header at the start of data; false when fewer than 16 bytes or no FRAME_SYNC.
bool readFrameHeader(std::span<const uint8_t> data, FrameHeader& out);

// The PackedDateTime of a video frame: the payload's first word. False unless data starts with
// FRAME_SYNC, is a video frame, and holds the header and the whole date word.
bool readVideoDateTime(std::span<const uint8_t> data, PackedDateTime& out);

// A frame seen inside someone else's bytes; valid as long as they are.
struct FrameView {
  FrameHeader header{};
  std::size_t offset = 0;           // of the header within the scanned bytes
  std::span<const uint8_t> frame;   // header and payload
  std::span<const uint8_t> payload() const { return frame.subspan(sizeof(FrameHeader)); }
  StreamFrame toFrame() const;
};

enum class ParseResult : uint8_t {
  Frame,     // a whole frame starts at offset 0
  NeedMore,  // a header or its payload is not complete yet
  NoSync,    // the bytes at offset 0 are not a frame start
};

// Parses the frame at the start of data.
ParseResult parseFrame(std::span<const uint8_t> data, FrameView& out);

// Which sync hits count as frames. KnownOnly treats a header of an unknown kind or a frame type
// that does not fit its kind as a false sync and searches on from the next byte; AnyKind takes
// every sync hit by its length (readers then skip what they do not know).
enum class Framing : uint8_t { KnownOnly, AnyKind };

// Walks a buffer of frames back to back (a recorded file, a received block), stepping over
// bytes that do not start a frame.
class FrameScanner {
 public:
  explicit FrameScanner(std::span<const uint8_t> data, Framing framing = Framing::KnownOnly)
      : data_(data), framing_(framing) {}

  // The next whole frame; false when none remains.
  bool next(FrameView& out);

  std::size_t offset() const { return pos_; }
  std::size_t skippedBytes() const { return skipped_; }
  // True when the scan ended at a frame start whose payload runs past the end of the data.
  bool truncatedTail() const { return truncated_; }

 private:
  std::span<const uint8_t> data_;
  Framing framing_;
  std::size_t pos_ = 0;
  std::size_t skipped_ = 0;
  bool truncated_ = false;
};

// Splits bytes that arrive in pieces of any size into whole frames. Holds at most one partial
// frame plus what the caller pushed and has not taken yet; bytes that cannot start a frame are
// dropped while searching.
class FrameSplitter {
 public:
  explicit FrameSplitter(Framing framing = Framing::KnownOnly) : framing_(framing) {}

  void push(std::span<const uint8_t> data);
  // Takes the next whole frame; false when more bytes are needed.
  bool next(StreamFrame& out);
  void clear();

  std::size_t buffered() const { return buf_.size() - head_; }
  uint64_t skippedBytes() const { return skipped_; }

 private:
  void compact();

  Framing framing_;
  std::vector<uint8_t> buf_;
  std::size_t head_ = 0;
  uint64_t skipped_ = 0;
};

}  // namespace streamfmt
