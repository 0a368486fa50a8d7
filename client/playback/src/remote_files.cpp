/*
 * Turns the files found on a device into list rows, and makes the texts, channel numbers and local
 * names that go with them. FileSearch fetches on its worker thread and passes each record through
 * fileRowOf, so a queued row owns its name and no longer depends on the library's record. The
 * other functions work from their arguments alone.
 */
#include <playback/remote_files.h>

#include <shell/alarm_proc.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>

namespace client::playback {

FileRow fileRowOf(const FILE_FIND_DATA& d) {
  FileRow r;
  r.name.assign(d.fileName, strnlen(d.fileName, sizeof(d.fileName)));
  r.size = d.fileSize;
  r.start = d.startTime;
  r.stop = d.stopTime;
  r.locked = d.locked;
  return r;
}

// Division drops the remainder: 1536 bytes reads "1K" and 1048575 reads "1023K".
std::string sizeText(uint32_t size) {
  char t[32];
  if (size < 1024)
    std::snprintf(t, sizeof(t), "%u", size);
  else if (size < 1048576)
    std::snprintf(t, sizeof(t), "%uK", size / 1024);
  else
    std::snprintf(t, sizeof(t), "%uM", size / 1048576);
  return t;
}

std::string timeText(const DEVICE_TIME& t) {
  char s[64];
  std::snprintf(s, sizeof(s), "%04u%02u%02u%02u%02u%02u", t.year % 10000, t.month % 100, t.day % 100,
                t.hour % 100, t.minute % 100, t.second % 100);
  return s;
}

std::string lockText(uint8_t locked, bool english) {
  if (locked == 1) return english ? "Lock" : "锁定";
  if (locked == 0) return english ? "Unlock" : "未锁";
  return {};
}

// The list holds the n - p analogue channels first, then the IP ones. With s 1, n 6 and p 2, k 3
// gives 4 and k 4 gives 33; with IP channels only, k 0 gives 33.
int searchChannelNumber(int s, int k, int n, int p) {
  if (p <= 0) return s + k;
  if (n - p == 0) return s + k + 32;
  if (k < n - p) return s + k;
  return s + 32 + (k - (n - p));
}

std::string addressForFileName(const std::string& address) {
  return SafeFileNamePart(address.c_str(), address.size());
}

std::string downloadLocalName(const std::string& downloadDir, const std::string& address,
                              int channelNumber, const std::string& startText,
                              const std::string& stopText) {
  char tail[128];
  std::snprintf(tail, sizeof(tail), "_%02d_D%s_%s.mp4", channelNumber, startText.c_str(),
                stopText.c_str());
  // Only the address is made fit for a file name; the folder is used as given, since its
  // separators must survive.
  return downloadDir + "\\" + addressForFileName(address) + tail;
}

std::string playTimeText(uint32_t played, uint32_t total, const std::string& name) {
  char t[400];
  // Only the played hours wrap: 90000 seconds played shows as 01:00:00, while a total of 90000
  // shows as 25:00:00.
  std::snprintf(t, sizeof(t), "%02u:%02u:%02u/%02u:%02u:%02u  %s", (played / 3600) % 24,
                (played % 3600) / 60, played % 60, total / 3600, (total % 3600) / 60, total % 60,
                name.c_str());
  return t;
}

FileSearch::FileSearch(std::function<void()> notify)
    : SearchWorker<FileRow>(
          [](LONG find, FileRow* row) {
            FILE_FIND_DATA d{};
            const LONG r = MVNET_FindNextFile_V30(find, &d);
            // `row` is touched only when a file was found; the answer itself goes back as it came,
            // for the worker to tell waiting, end and failure apart.
            if (r == MVNET_FILE_SUCCESS) *row = fileRowOf(d);
            return r;
          },
          [](LONG find) { return MVNET_FindClose_V30(find) != FALSE; }, std::move(notify)) {}

}  // namespace client::playback
