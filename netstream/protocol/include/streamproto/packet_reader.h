// TCP framing: exactly 12 header bytes, then exactly `length` payload bytes. A header with a wrong
// sync word or a length outside 0..limit costs exactly its 12 bytes and reading goes on with the
// next 12. PT_STATUS is complete with its header alone, whatever bytes 8..11 hold.
//
// The reader never reads ahead: missing() is where the next bytes go (at most what the current
// header or payload still lacks), and commit() takes what arrived there.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include <streamproto/packet.h>

namespace mv::streamproto {

class PacketReader {
 public:
  enum class Step {
    Incomplete,  // more bytes are needed
    Discarded,   // a bad header was dropped (12 bytes)
    Complete,    // header() and payload() hold one packet until reset()
  };

  explicit PacketReader(int32_t payloadLimit);

  std::span<uint8_t> missing();
  Step commit(size_t n);
  // Convenience for byte streams: consumes bytes until one packet completes; returns what the last
  // commit reported and how many bytes were used.
  Step feed(std::span<const uint8_t> bytes, size_t* used);

  void reset();
  bool inHeader() const { return inHeader_; }
  size_t bytesRead() const { return read_; }
  const PacketHeader& header() const { return header_; }
  std::span<const uint8_t> payload() const;
  // Overwrites the buffered bytes (used after a packet that carried credentials).
  void wipe();
  int32_t limit() const { return limit_; }

 private:
  int32_t limit_;
  bool inHeader_ = true;
  bool complete_ = false;
  size_t read_ = 0;  // bytes of the current header or payload
  PacketHeader header_{};
  std::vector<uint8_t> buffer_;  // header then payload
};

}  // namespace mv::streamproto
