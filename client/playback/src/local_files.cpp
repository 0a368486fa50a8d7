/*
 * Finds the client's own recordings and downloads on disk, and reads or builds the names such
 * files carry. searchLocalFiles chooses the finders by file type and channel; both walk folders
 * through enumerate, test creation times and append to one list, so rows come in the order of the
 * walk, unsorted. The name readers first settle where the address part ends, then take the address
 * before that point or the channel after it. Nothing is kept between calls.
 */
#include <playback/local_files.h>

#include <win/clock.h>
#include <win/files.h>

#include <cstdio>
#include <cstring>

namespace client::playback {
namespace {

// A time that cannot be converted comes back with every field zero, which sorts before any real
// date and so falls outside an ordinary search span.
LocalTime localTimeOf(const FILETIME& ft) {
  FILETIME local{};
  SYSTEMTIME st{};
  if (!FileTimeToLocalFileTime(&ft, &local) || !FileTimeToSystemTime(&local, &st)) return {};
  return LocalTime{st.wYear, st.wMonth, st.wDay, st.wHour, st.wMinute, st.wSecond};
}

std::string timeText(const LocalTime& t) {
  char s[64];
  std::snprintf(s, sizeof(s), "%04d%02d%02d %02d:%02d:%02d", t.year, t.month, t.day, t.hour,
                t.minute, t.second);
  return s;
}

// Every entry of a pattern that is no "." or "..": the handle is closed when the walk ends; a
// folder that cannot be enumerated gives nothing.
void enumerate(const std::string& pattern, const std::function<void(const WIN32_FIND_DATA&)>& each) {
  WIN32_FIND_DATA d{};
  HANDLE h = FindFirstFile(pattern.c_str(), &d);
  if (h == INVALID_HANDLE_VALUE) return;
  // FindFirstFile has already delivered the first entry, so the body has to run before
  // FindNextFile overwrites it.
  do {
    if (std::strcmp(d.cFileName, ".") != 0 && std::strcmp(d.cFileName, "..") != 0) each(d);
  } while (FindNextFile(h, &d));
  FindClose(h);
}

// Channel 7 with the tail "_*.mp4" gives the address followed by "_07_*.mp4"; channel 100 simply
// takes three digits.
std::string channelPattern(const std::string& address, int channel, const char* tail) {
  char t[64];
  std::snprintf(t, sizeof(t), "_%02d%s", channel, tail);
  return address + t;
}

// Walks three levels: each record drive, each folder under its root, each matching file in that
// folder. A drive without the root folder adds nothing.
void findRecordings(const LocalSearch& s, int channel, std::vector<LocalFileRow>* rows) {
  for (char letter : s.recordDrives) {
    char root[32];
    std::snprintf(root, sizeof(root), "%c:\\mpeg4record", letter);
    enumerate(std::string(root) + "\\*.*", [&](const WIN32_FIND_DATA& folder) {
      if (!(folder.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) return;
      const std::string dir = std::string(root) + "\\" + folder.cFileName;
      // The folder's date plays no part: a file is found by its creation time.
      const std::string pattern =
          dir + "\\" + (s.allFiles ? std::string("*.mp4") : channelPattern(s.address, channel, "_*.mp4"));
      // This walk runs inside the callback of the outer one; each call of enumerate has its own
      // handle and find data, so they do not disturb each other.
      enumerate(pattern, [&](const WIN32_FIND_DATA& f) {
        const std::string path = dir + "\\" + f.cFileName;
        // Called before the time test, so recordings outside the span are reported too.
        if (s.onRecording) s.onRecording(path);
        const LocalTime t = localTimeOf(f.ftCreationTime);
        // Both ends belong to the span: a file created in the very second of `stop` is listed. The
        // comparison goes field by field from the year down.
        if (t < s.start || s.stop < t) return;
        rows->push_back({path, std::to_string(f.nFileSizeLow), s.english ? "Normal" : "正常",
                         timeText(t), timeText(localTimeOf(f.ftLastWriteTime))});
      });
    });
  }
}

void findDownloads(const LocalSearch& s, int channel, std::vector<LocalFileRow>* rows) {
  const std::string pattern =
      s.downloadDir + "\\" + (s.allFiles ? std::string("*.mp4") : channelPattern(s.address, channel, "_D*.mp4"));
  enumerate(pattern, [&](const WIN32_FIND_DATA& f) {
    const LocalTime t = localTimeOf(f.ftCreationTime);
    if (!s.allFiles && (t < s.start || s.stop < t)) return;
    char size[32];
    // The padding keeps the zeros of the last group: 5007 bytes reads "5,007", while 1234567 reads
    // "1234,567", with a single comma.
    std::snprintf(size, sizeof(size), "%u,%03u", f.nFileSizeLow / 1000, f.nFileSizeLow % 1000);
    rows->push_back({s.downloadDir + "\\" + f.cFileName, size, "Download", timeText(t),
                     timeText(localTimeOf(f.ftLastWriteTime))});
  });
}

}  // namespace

// With s 1, n 6, ip 2 and k -1 the result is 1, 2, 3, 4, 33, 34. A k of 0 or more gives just s +
// k, without a look at the counts.
std::vector<int> localSearchChannels(int s, int n, int ip, int k) {
  if (k >= 0) return {s + k};
  std::vector<int> out;
  // Has to come before the clamp, which requires its upper bound not to be below its lower one.
  n = std::max(n, 0);
  ip = std::clamp(ip, 0, n);
  for (int i = 0; i < n - ip && i < 32; ++i) out.push_back(s + i);
  for (int j = 0; j < ip && j < 32; ++j) out.push_back(s + 32 + j);
  return out;
}

std::vector<LocalFileRow> searchLocalFiles(const LocalSearch& s, int fileType,
                                           const std::vector<int>& channels) {
  std::vector<LocalFileRow> rows;
  if (s.stop < s.start) return rows;
  // Decided before the type and channels are looked at, so neither matters here; the 0 is passed
  // only to fill the parameter, as the patterns then hold no channel.
  if (s.allFiles) {
    findRecordings(s, 0, &rows);
    findDownloads(s, 0, &rows);
    return rows;
  }
  // Rows are grouped by channel: type 0 with channels 1 and 2 lists recordings then downloads of
  // 1, then the same of 2. Type 2 meets neither condition, and an empty channel list gives no
  // rows.
  for (int c : channels) {
    if (fileType == 1 || fileType == 0) findRecordings(s, c, &rows);
    if (fileType == 3 || fileType == 0) findDownloads(s, c, &rows);
  }
  return rows;
}

namespace {
std::string lastComponent(const std::string& path) {
  const size_t at = path.find_last_of("\\/");
  return at == std::string::npos ? path : path.substr(at + 1);
}
}  // namespace

namespace {
// Where the address part of a name ends: after `address` when the name starts with it and "_",
// else at the name's first "_" (npos when it has none). A safe address may itself hold "_".
size_t addressEnd(const std::string& name, const std::string& address) {
  // The underscore is part of the comparison, so address "ab" does not claim "abc_01_x.mp4". With
  // address "a_b", the name "a_b_07_x.mp4" ends its address at 3, not at the first "_" at 1.
  if (!address.empty() && name.compare(0, address.size() + 1, address + "_") == 0) return address.size();
  return name.find('_');
}
}  // namespace

int channelOfFileName(const std::string& path, const std::string& address) {
  const std::string name = lastComponent(path);
  const size_t end = addressEnd(name, address);
  if (end == std::string::npos) return -1;
  const size_t at = end + 1;
  // The length is tested first, so the two digit tests never index past the name.
  if (at + 2 > name.size() || !std::isdigit(static_cast<unsigned char>(name[at])) ||
      !std::isdigit(static_cast<unsigned char>(name[at + 1])))
    return -1;
  // Channel numbers past 99 are written with three digits.
  int c = 0;
  // Takes two or three digits: "_07_" gives 7 and "_100_" gives 100.
  for (size_t i = at; i < name.size() && i < at + 3 && std::isdigit(static_cast<unsigned char>(name[i])); ++i)
    c = c * 10 + (name[i] - '0');
  return c;
}

std::string addressOfFileName(const std::string& path, const std::string& address) {
  const std::string name = lastComponent(path);
  const size_t end = addressEnd(name, address);
  return end == std::string::npos ? std::string() : name.substr(0, end);
}

std::string localSnapshotName(const std::string& pictureDir, const std::string& address,
                              int channel, const SYSTEMTIME& t, DWORD tick) {
  char name[256];
  const int n = std::snprintf(name, sizeof(name), "%s\\Picture_%s_%02d_%4d%02d%02d_%02d%02d%02d_%d.bmp",
                              pictureDir.c_str(), address.c_str(), channel, t.wYear, t.wMonth,
                              t.wDay, t.wHour, t.wMinute, t.wSecond, static_cast<int>(tick));
  // snprintf returns the length the whole name needs without its terminating zero, so 255 still
  // fits and 256 is already cut. A cut name would lose its extension, hence the empty result.
  if (n < 0 || n >= static_cast<int>(sizeof(name))) return {};
  return name;
}

// 3725 seconds reads "01:02:05". Hours are not wrapped, so 100 hours take three digits.
std::string localPlayTimeText(DWORD played, DWORD total) {
  char t[64];
  std::snprintf(t, sizeof(t), "%02u:%02u:%02u/%02u:%02u:%02u", played / 3600, played % 3600 / 60,
                played % 60, total / 3600, total % 3600 / 60, total % 60);
  return t;
}

}  // namespace client::playback
