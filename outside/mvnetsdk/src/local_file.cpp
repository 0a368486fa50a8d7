/*
 * Turns caller-supplied Windows paths into host paths and moves whole files between disk and byte
 * vectors. For writing, targetPath vets the name and yields a host path of the kind replaceFile
 * takes, and replaceFile fills a temporary file beside the target before renaming it over. Reading
 * is the single call readLocalFile, which takes only a regular file within the caller's size
 * limit.
 */
#include "local_file.h"

#include "library.h"

#include <win/files.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <filesystem>

namespace mvnet::detail {
namespace {

// write may take fewer bytes than asked, so each round resumes at done: if 4 of 10 bytes go out
// first, the next call starts at offset 4 with 6 left. Empty data succeeds without a write.
bool writeWhole(int fd, const std::vector<uint8_t>& data) {
  size_t done = 0;
  while (done < data.size()) {
    ssize_t n = ::write(fd, data.data() + done, data.size() - done);
    if (n < 0 && errno == EINTR) continue;
    // A zero return counts as failure too, since retrying it could loop forever.
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

DWORD targetPath(const char* fileName, std::string* host) {
  if (!fileName || !*fileName || std::char_traits<char>::length(fileName) > kMaxFileName)
    return MVNET_PARAMETER_ERROR;
  auto path = win::toHostPath(fileName);
  if (!path) return MVNET_FILE_ERROR;
  std::error_code ec;
  const std::filesystem::path target(*path);
  // A bare name has no parent path, so the current directory is checked instead.
  const auto folder = target.has_parent_path() ? target.parent_path() : std::filesystem::path(".");
  if (target.filename().empty() || !std::filesystem::is_directory(folder, ec) ||
      std::filesystem::is_directory(target, ec))
    return MVNET_FILE_ERROR;
  *host = *path;
  return MVNET_NOERROR;
}

bool replaceFile(const std::string& host, const std::vector<uint8_t>& data, mode_t mode) {
  static std::atomic<unsigned> serial{0};
  std::string temp;
  int fd = -1;
  // O_EXCL refuses a name that already exists, and only that error leads to another try with the
  // next serial number.
  for (int attempt = 0; attempt < 16 && fd < 0; ++attempt) {
    temp = host + ".part" + std::to_string(::getpid()) + "-" + std::to_string(serial++);
    fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd < 0 && errno != EEXIST) return false;
  }
  if (fd < 0) return false;
  bool good = writeWhole(fd, data);
  // close stands first in the expression so that the descriptor is released even after a failed
  // write, and its own error also stops the rename.
  good = ::close(fd) == 0 && good;
  if (good) good = std::rename(temp.c_str(), host.c_str()) == 0;
  if (!good) std::remove(temp.c_str());
  return good;
}

DWORD readLocalFile(const char* fileName, size_t maxBytes, std::vector<uint8_t>* data) {
  if (!fileName || !*fileName || std::char_traits<char>::length(fileName) > kMaxFileName)
    return MVNET_PARAMETER_ERROR;
  auto path = win::toHostPath(fileName);
  if (!path) return MVNET_FILE_ERROR;
  const int fd = ::open(path->c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return MVNET_FILE_ERROR;
  struct stat st {};
  DWORD err = MVNET_NOERROR;
  // The type and size are settled before the buffer is sized, so maxBytes bounds the allocation.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) err = MVNET_FILE_ERROR;
  else if (st.st_size <= 0 || static_cast<uint64_t>(st.st_size) > maxBytes) err = MVNET_PARAMETER_ERROR;
  if (err == MVNET_NOERROR) {
    data->resize(static_cast<size_t>(st.st_size));
    size_t done = 0;
    while (done < data->size()) {
      ssize_t n = ::read(fd, data->data() + done, data->size() - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      done += static_cast<size_t>(n);
    }
    if (done != data->size()) err = MVNET_FILE_ERROR;  // shorter than it said
  }
  ::close(fd);
  return err;
}

}  // namespace mvnet::detail
