// The remote-file page's logic without windows: the rows a search lists and their texts, the
// channel number a search asks for, the local name of a download, the played-time text, and the
// search itself (one object: find handle, worker thread, generation).
#pragma once

#include <MVNetSDK.h>

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace client::playback {

// One listed file, read from a FILE_FIND_DATA within its widths. The size and lock byte are kept
// as they came (a packed size x 10 + lock would not fit 32 bits for large files).
struct FileRow {
  std::string name;
  uint32_t size = 0;
  DEVICE_TIME start{};
  DEVICE_TIME stop{};
  uint8_t locked = 0;
};
FileRow fileRowOf(const FILE_FIND_DATA& d);

// Column 1: "%d" below 1024 bytes, "%dK" below 1,048,576, else "%dM".
std::string sizeText(uint32_t size);
// Columns 2 and 3: "%04d%02d%02d%02d%02d%02d".
std::string timeText(const DEVICE_TIME& t);
// Column 4: "锁定"/"未锁" (English "Lock"/"Unlock") for 1/0, empty for any other byte.
std::string lockText(uint8_t locked, bool english);

// The device channel number a search asks for: start channel s, list index k, the device's
// channelCount n and ipChannelCount p (IP channels count from 33).
int searchChannelNumber(int s, int k, int n, int p);

// The device address as a part of a file name: path separators and characters Windows refuses
// in names become '_' (SafeFileNamePart, as recordings and snapshots name it).
std::string addressForFileName(const std::string& address);
// "<dir>\<address>_<channel %02d>_D<start>_<stop>.mp4".
std::string downloadLocalName(const std::string& downloadDir, const std::string& address,
                              int channelNumber, const std::string& startText,
                              const std::string& stopText);

// Timer 8's text: "%02d:%02d:%02d/%02d:%02d:%02d  %s"; the played hours wrap at 24.
std::string playTimeText(uint32_t played, uint32_t total, const std::string& name);

// A search running on its own thread. The worker only calls the library and queues tagged
// results; the GUI thread takes them (take()), dropping those of an older generation. stop()
// asks the worker to end, waits a bounded time for it, then closes the find.
class FileSearch {
 public:
  struct Result {
    enum Kind { Row, NoFile, NoMore, Failed } kind = Row;
    unsigned generation = 0;
    FileRow row;
  };
  // notify: called on the worker after each queued result (the GUI posts itself a message).
  explicit FileSearch(std::function<void()> notify);
  ~FileSearch();
  FileSearch(const FileSearch&) = delete;
  FileSearch& operator=(const FileSearch&) = delete;

  // Starts a search on an open find handle: the new generation, or 0 when the thread cannot
  // start (the find is closed then).
  unsigned start(LONG findHandle);
  // Ends the running search (if any): no result of it is taken after this returns. True when
  // the worker ended within the bound (it is left to end by itself otherwise).
  bool stop(int boundMs = 2000);
  // Results queued for the current generation, in order; older ones are dropped.
  std::vector<Result> take();
  bool running() const;
  unsigned generation() const { return generation_; }
  // Pause between "still searching" answers.
  static constexpr int kBusyPauseMs = 5;

 private:
  struct Run;  // shared with its worker, which may outlive a bounded stop
  std::function<void()> notify_;
  mutable std::mutex m_;
  std::atomic<unsigned> generation_{0};
  std::shared_ptr<Run> run_;
};

}  // namespace client::playback
