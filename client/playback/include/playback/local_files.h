// The local record file page's logic without windows: which channel numbers a search covers,
// the search of the client's own recordings (date folders under "mpeg4record" on the record
// drives) and downloads (the download folder) by the names the client gives them, the texts of
// the rows, and the names a played file tells (its address and channel) and a snapshot gets.
#pragma once

#include <win/types.h>

#include <functional>
#include <string>
#include <vector>

namespace client::playback {

// A local date and time to the second (as the page's pickers and a file's times read).
struct LocalTime {
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  auto operator<=>(const LocalTime&) const = default;
};

// One listed file: its five columns.
struct LocalFileRow {
  std::string path;   // "%s\%s" of the folder and the name
  std::string size;   // recordings "%d" bytes, downloads "%d,%03d"
  std::string type;   // "正常" ("Normal") or "Download"
  std::string start;  // creation time "%Y%m%d %H:%M:%S"
  std::string stop;   // last-write time, the same way
};

struct LocalSearch {
  std::vector<char> recordDrives;  // the record-drive range's letters, in order
  std::string downloadDir;
  std::string address;  // the device address as the client writes it into names
  bool allFiles = false;
  LocalTime start, stop;
  bool english = false;
  // "The finded file name: %s" of every recording enumerated (the page logs it).
  std::function<void(const std::string& path)> onRecording;
};

// The channel numbers a search of channel index k covers: s + k, or for a whole device (k -1)
// its real numbers, the analogue channels s + i and the IP channels s + 32 + j.
std::vector<int> localSearchChannels(int startChannel, int channelCount, int ipChannelCount, int k);

// Recordings are matched as "<address>_<CC>_*.mp4" (the name goes on after the channel with
// "_", so channel 10 does not take channel 100's files), downloads as "<address>_<CC>_D*.mp4".
// File type 0 all (1, 2, 3 in turn), 1 normal recordings, 2 alarm recordings (none are kept
// apart: nothing), 3 downloads. With allFiles the channels play no part: every recording of the
// span and every download, once.
std::vector<LocalFileRow> searchLocalFiles(const LocalSearch& s, int fileType,
                                           const std::vector<int>& channels);

// The channel number a recording's or download's name carries: the two digits after the
// address part (after `address` + "_" when the name starts so, else after its first "_"); -1
// when there are none.
int channelOfFileName(const std::string& path, const std::string& address);
// The address part of the path's last component, found as the channel is: `address` when the
// name starts with it and "_", else the part before its first "_" ("" when there is none).
std::string addressOfFileName(const std::string& path, const std::string& address);

// "%s\Picture_%s_%02d_%4d%02d%02d_%02d%02d%02d_%d.bmp"; empty when it does not fit 256 bytes.
std::string localSnapshotName(const std::string& pictureDir, const std::string& address,
                              int channel, const SYSTEMTIME& t, DWORD tick);
// Timer 7's text "%02d:%02d:%02d/%02d:%02d:%02d".
std::string localPlayTimeText(DWORD played, DWORD total);
// The reported position that ends the file.
inline bool localFileEnded(float pos) { return pos >= 0.999999f && pos <= 1.000001f; }

}  // namespace client::playback
