/*
 * Delivers buffered encoder bytes to caller memory or a file descriptor. flush() in the base class
 * calls write(), whose false return latches failed(). FileWriter must be opened first, and close()
 * performs the final flush.
 */
#include "output_writer.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace jpeg {

bool MemoryWriter::write(const uint8_t* data, std::size_t n) {
  // Subtracting keeps the test free of overflow, since written_ stays at or below capacity_. A
  // block that does not fit is refused whole.
  if (out_ == nullptr || capacity_ - written_ < n) return false;
  std::memcpy(out_ + written_, data, n);
  written_ += n;
  return true;
}

FileWriter::~FileWriter() {
  if (fd_ >= 0) ::close(fd_);
}

bool FileWriter::open(const char* fileName) {
  if (fileName == nullptr || *fileName == '\0') return false;
  do {
    fd_ = ::open(fileName, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  } while (fd_ < 0 && errno == EINTR);
  return fd_ >= 0;
}

bool FileWriter::write(const uint8_t* data, std::size_t n) {
  // The kernel may accept fewer than n bytes, so the loop resumes at the first unwritten one.
  while (n != 0) {
    const ssize_t w = ::write(fd_, data, n);
    if (w < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (w == 0) return false;
    data += w;
    n -= static_cast<std::size_t>(w);
  }
  return true;
}

bool FileWriter::close() {
  flush();
  bool ok = !failed();
  if (fd_ >= 0) {
    if (::close(fd_) != 0) ok = false;
    // Keeps the destructor from closing the same descriptor number twice.
    fd_ = -1;
  }
  return ok;
}

}  // namespace jpeg
