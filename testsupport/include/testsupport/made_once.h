// Files that every process of a test program reads and that take seconds to make (a live stream
// recorded in real time, encoded media). CTest runs each test in a process of its own, so they
// are made once, by the first process, and reused by the others while the program is the same
// build: the folder is named after the program file's size and time, and a rebuilt program
// makes them anew.
#pragma once

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <system_error>

namespace testsupport {

// The folder under `root` that `make` filled for this build of the running program, made now if
// no process has made it yet (processes that ask at once wait for the first). `make` gets an
// empty folder and returns "" or what went wrong; on failure nothing is kept and `error` says why.
inline std::filesystem::path madeOnce(const std::filesystem::path& root,
                                      const std::function<std::string(const std::filesystem::path&)>& make,
                                      std::string* error) {
  namespace fs = std::filesystem;
  struct stat self {};
  if (::stat("/proc/self/exe", &self) != 0) {
    *error = "the program's file cannot be read";
    return {};
  }
  std::error_code ec;
  fs::create_directories(root, ec);
  const int lock = ::open((root / "lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  if (lock < 0 || ::flock(lock, LOCK_EX) != 0) {
    if (lock >= 0) ::close(lock);
    *error = "no lock in " + root.string();
    return {};
  }
  const std::string key = std::to_string(self.st_size) + "-" + std::to_string(self.st_mtim.tv_sec) + "." +
                          std::to_string(self.st_mtim.tv_nsec);
  const fs::path made = root / key;
  if (!fs::exists(made / ".made")) {
    // An earlier build's files, or what a killed process left half made.
    for (const auto& e : fs::directory_iterator(root, ec))
      if (e.path().filename() != "lock") fs::remove_all(e.path(), ec);
    fs::create_directories(made, ec);
    *error = make(made);
    if (error->empty() && !ec) {
      ::close(::open((made / ".made").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644));
    } else {
      if (error->empty()) *error = ec.message();
      fs::remove_all(made, ec);
      ::close(lock);
      return {};
    }
  }
  ::close(lock);  // the lock goes with it
  return made;
}

}  // namespace testsupport
