// Byte output of the encoder: a 256 KiB buffer flushed to a file or to the caller's memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace jpeg {

class OutputWriter {
 public:
  static constexpr std::size_t kBufferSize = 262144;

  OutputWriter() : buf_(new uint8_t[kBufferSize]) {}
  virtual ~OutputWriter() = default;

  // Room for at least n more bytes at cursor() (n <= kBufferSize); flushes when needed.
  void reserve(std::size_t n) {
    if (kBufferSize - used_ < n) flush();
  }
  uint8_t* cursor() { return buf_.get() + used_; }
  void advance(std::size_t n) { used_ += n; }
  void put(uint8_t b) {
    reserve(1);
    buf_[used_++] = b;
  }
  void put16(unsigned v) {
    reserve(2);
    buf_[used_++] = static_cast<uint8_t>(v >> 8);
    buf_[used_++] = static_cast<uint8_t>(v);
  }
  void flush() {
    if (used_ != 0 && !failed_ && !write(buf_.get(), used_)) failed_ = true;
    used_ = 0;
  }
  bool failed() const { return failed_; }

 protected:
  virtual bool write(const uint8_t* data, std::size_t n) = 0;

 private:
  std::unique_ptr<uint8_t[]> buf_;
  std::size_t used_ = 0;
  bool failed_ = false;
};

// Appends to the caller's buffer and counts; refuses (and stops) at the capacity.
class MemoryWriter final : public OutputWriter {
 public:
  MemoryWriter(uint8_t* out, std::size_t capacity) : out_(out), capacity_(capacity) {}
  std::size_t written() const { return written_; }

 protected:
  bool write(const uint8_t* data, std::size_t n) override;

 private:
  uint8_t* out_;
  std::size_t capacity_;
  std::size_t written_ = 0;
};

// Writes to a host file opened by the caller's path.
class FileWriter final : public OutputWriter {
 public:
  ~FileWriter() override;
  bool open(const char* fileName);
  // Flushes and closes; false when any write or the close failed.
  bool close();

 protected:
  bool write(const uint8_t* data, std::size_t n) override;

 private:
  int fd_ = -1;
};

}  // namespace jpeg
