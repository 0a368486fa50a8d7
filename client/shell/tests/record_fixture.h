// Drives on temporary folders with set capacities, and a main-window stand-in that records what
// the record-drive and timer logic asked of it.
#pragma once

#include <shell/client_records.h>
#include <shell/record_drives.h>
#include <shell/record_timers.h>

#include <win/files.h>

#include <unistd.h>

#include <chrono>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace recordtest {

namespace fs = std::filesystem;

class TempRoot {
 public:
  TempRoot() {
    std::string tmpl = (fs::temp_directory_path() / "mv_record_XXXXXX").string();
    path_ = mkdtemp(tmpl.data()) ? tmpl : std::string();
  }
  ~TempRoot() {
    std::error_code ec;
    if (!path_.empty()) fs::remove_all(path_, ec);
  }
  TempRoot(const TempRoot&) = delete;
  TempRoot& operator=(const TempRoot&) = delete;
  fs::path path() const { return path_; }

 private:
  std::string path_;
};

// A file of `bytes` bytes whose last write lies `ageSeconds` in the past.
inline void writeFile(const fs::path& p, size_t bytes, int ageSeconds = 0) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << std::string(bytes, 'x');
  fs::last_write_time(p, fs::file_time_type::clock::now() - std::chrono::seconds(ageSeconds));
}

struct LogLine {
  int device;
  int level;
  std::string text;
  bool operator==(const LogLine&) const = default;
};

class Host : public client::RecordDriveHost {
 public:
  void log(int deviceIndex, int level, const std::string& text) override {
    lines.push_back({deviceIndex, level, text});
  }
  int currentDevice() override { return current; }
  // A box is modal: whileBoxOpen runs as the timers do while it is open.
  void messageBox(const char* text) override {
    boxes.emplace_back(text);
    if (whileBoxOpen) whileBoxOpen();
  }
  void stopRecordingsDrivesFull() override { ++fullStops; }
  void splitRecordings() override { ++splits; }
  void stopAllRecordings() override { ++allStops; }
  bool logged(int level, const std::string& text) const {
    for (const LogLine& l : lines)
      if (l.level == level && l.text == text) return true;
    return false;
  }

  int current = 3;
  std::vector<LogLine> lines;
  std::vector<std::string> boxes;
  std::function<void()> whileBoxOpen;
  int fullStops = 0, splits = 0, allStops = 0;
};

// The drive table of a test: letters on subfolders of one temp root, each with a capacity.
class Drives {
 public:
  Drives() { win::drives::clear(); }
  ~Drives() { win::drives::reload(); }
  fs::path add(char letter, uint64_t capacity) {
    fs::path p = root_.path() / std::string(1, letter);
    fs::create_directories(p);
    win::drives::set(letter, p.string(), capacity);
    return p;
  }

 private:
  TempRoot root_;
};

inline SYSTEMTIME at(int y, int mo, int d, int h, int mi, int s, int weekDay = 0) {
  SYSTEMTIME t{};
  t.wYear = static_cast<WORD>(y);
  t.wMonth = static_cast<WORD>(mo);
  t.wDay = static_cast<WORD>(d);
  t.wHour = static_cast<WORD>(h);
  t.wMinute = static_cast<WORD>(mi);
  t.wSecond = static_cast<WORD>(s);
  t.wDayOfWeek = static_cast<WORD>(weekDay);
  return t;
}

}  // namespace recordtest
