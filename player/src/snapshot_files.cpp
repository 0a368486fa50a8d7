/*
 * Finds the first unused capture name by counting up, and writes a picture through a temporary
 * file that is renamed into place only after each step has succeeded.
 */
#include "snapshot_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include <win/files.h>

namespace player {

std::optional<std::string> nextSnapshotPath(const std::string& savePath, int* count, const char* extension) {
  // The counter stays on the name returned, so once that file is written the next call moves past
  // it. A run of 100000 taken names ends in nullopt.
  for (int guard = 0; guard < 100000; ++guard, ++*count) {
    char name[40];
    std::snprintf(name, sizeof name, "capture%02d.%s", *count, extension);
    std::optional<std::string> host;
    if (savePath.empty()) host = win::toHostPath(std::string("C:\\") + name);
    else if (savePath.front() == '/') host = savePath + (savePath.back() == '/' ? "" : "/") + name;
    else host = win::toHostPath(savePath + "\\" + name);
    if (!host) return std::nullopt;
    std::error_code ec;
    if (!std::filesystem::exists(*host, ec)) return host;
  }
  return std::nullopt;
}

bool writeSnapshotFile(const std::string& path, const void* data, size_t size) {
  const std::filesystem::path target(path);
  std::string temp = (target.parent_path() / (".capture-XXXXXX")).string();
  const int fd = ::mkstemp(temp.data());
  if (fd < 0) return false;
  const auto* p = static_cast<const char*>(data);
  size_t done = 0;
  bool ok = true;
  while (done < size) {
    const ssize_t n = ::write(fd, p + done, size - done);
    if (n <= 0) {
      ok = false;
      break;
    }
    done += static_cast<size_t>(n);
  }
  // mkstemp creates the file readable by its owner alone; this opens reading to others.
  ok = ::fchmod(fd, 0644) == 0 && ok;
  ok = ::close(fd) == 0 && ok;
  if (ok && std::rename(temp.c_str(), path.c_str()) == 0) return true;
  ::unlink(temp.c_str());
  return false;
}

}  // namespace player
