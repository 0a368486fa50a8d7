// Sequential walks over a recorded file: the file is read in large blocks at aligned offsets into
// an aligned buffer, and a walk asks for the bytes at its position; a record cut by the end of a
// block is carried in front of the next one, so a walk over headers makes one read per block,
// never one per frame.
#pragma once

#include <fcntl.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace qxplay {

long readAt(int fd, uint64_t offset, void* buffer, size_t length);

class BlockReader {
 public:
  static constexpr size_t kAlign = 4096;
  // Longest record a walk may ask for at once: a header and the largest payload.
  static constexpr size_t kMaxRecord = 16 + 0xFFFF;

  // blockSize: rounded to kAlign, at least two records. Sequential read-ahead is asked for on
  // the descriptor.
  explicit BlockReader(int fd, size_t blockSize = size_t{1} << 20)
      : fd_(fd), block_(std::max(blockSize, 2 * kMaxRecord + kAlign) / kAlign * kAlign), carryRoom_((kMaxRecord + kAlign - 1) / kAlign * kAlign),
        memory_(static_cast<uint8_t*>(std::aligned_alloc(kAlign, carryRoom_ + block_))) {
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
  }
  BlockReader(const BlockReader&) = delete;
  BlockReader& operator=(const BlockReader&) = delete;

  bool ok() const { return memory_ != nullptr; }

  // The bytes from file offset pos on; have is how many are there, at least want (at most
  // kMaxRecord) unless the file ends first. Valid until the next call.
  const uint8_t* at(uint64_t pos, size_t want, size_t& have) {
    if (pos >= start_ && pos - start_ + want <= length_) [[likely]] {
      have = length_ - static_cast<size_t>(pos - start_);
      return data_ + (pos - start_);
    }
    return refill(pos, have);
  }

 private:
  struct Free {
    void operator()(uint8_t* p) const { std::free(p); }
  };

  const uint8_t* refill(uint64_t pos, size_t& have) {
    uint8_t* blockStart = memory_.get() + carryRoom_;
    const uint64_t end = start_ + length_;
    uint64_t readFrom;
    size_t carry = 0;
    if (pos >= start_ && pos < end && length_ == filled_) {
      // The record runs past this block: its first bytes go in front of the next block.
      carry = static_cast<size_t>(end - pos);
      std::memmove(blockStart - carry, data_ + (pos - start_), carry);
      readFrom = end;
    } else {
      readFrom = pos & ~uint64_t{kAlign - 1};
    }
    long n = readAt(fd_, readFrom, blockStart, block_);
    const size_t got = n > 0 ? static_cast<size_t>(n) : 0;
    filled_ = got == block_ ? carry + got : 0;  // a short read ends the file: nothing to carry on
    if (carry != 0) {
      data_ = blockStart - carry;
      start_ = pos;
      length_ = carry + got;
    } else {
      data_ = blockStart;
      start_ = readFrom;
      length_ = got;
    }
    if (pos < start_ || pos - start_ >= length_) {
      have = 0;
      return data_;
    }
    have = length_ - static_cast<size_t>(pos - start_);
    return data_ + (pos - start_);
  }

  int fd_;
  size_t block_;
  size_t carryRoom_;
  std::unique_ptr<uint8_t, Free> memory_;
  const uint8_t* data_ = nullptr;
  uint64_t start_ = 0;   // file offset of data_[0]
  size_t length_ = 0;    // valid bytes at data_
  size_t filled_ = 0;    // length_ when the last read filled its block (more may follow), else 0
};

}  // namespace qxplay
