// The remote-file page's logic without windows: the rows a search lists and their texts, the
// channel number a search asks for, the local name of a download, the played-time text, and the
// search itself.
#pragma once

#include <MVNetSDK.h>
#include <playback/search_worker.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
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

// The file search: MVNET_FindNextFile_V30 on its own thread (SearchWorker: tagged results taken
// on the GUI thread, a bounded stop, then the find's close).
class FileSearch : public SearchWorker<FileRow> {
 public:
  // notify: called on the worker after each queued result (the GUI posts itself a message).
  explicit FileSearch(std::function<void()> notify);
};

}  // namespace client::playback
