/*
 * Chooses the fixed drive that recordings go to, creates the dated folder on it, makes room when
 * drives fill up and builds file names. ScanFixedDrives has to fill the letter table before
 * SelectStartDrive or the loops over the configured range can use it. CheckFreeSpace ties the
 * parts together: when the current drive is short it asks SelectRecordDrive for another, then
 * either prepares the folder and splits the recordings, deletes the oldest file, or stops
 * recording. The outcome is shared with other code through LOCAL_SETTINGS.recordDir and
 * recordDrivesFull.
 */
#include <shell/record_drives.h>

#include <shell/client_helpers.h>
#include <shell/alarm_proc.h>
#include <shell/client_records.h>
#include <shell/log_writer.h>

#include <win/clock.h>
#include <win/files.h>

#include <cstdio>
#include <cstring>

namespace client {

namespace {

bool isFolder(const std::string& path) {
  DWORD a = GetFileAttributes(path.c_str());
  return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}

// Joins the two halves so that file times compare as one integer.
uint64_t fileTimeValue(const FILETIME& ft) {
  return (static_cast<uint64_t>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
}

bool sameName(const char* a, const char* b) { return strcasecmp(a, b) == 0; }

}  // namespace

void RecordDrives::ScanFixedDrives() {
  char drives[26 * 4 + 2] = {};
  DWORD n = GetLogicalDriveStrings(sizeof(drives), drives);
  count_ = 0;
  // A result of at least the buffer size means the list did not fit; the table then stays empty.
  if (n == 0 || n >= sizeof(drives)) return;
  // The list is a run of zero-terminated strings closed by an empty one, so each step skips one
  // string and its terminator.
  for (const char* p = drives; *p && count_ < 26; p += std::strlen(p) + 1) {
    char root[4];
    std::snprintf(root, sizeof(root), "%c%s", p[0], ":\\");
    // A readable volume: the root can be reached.
    if (GetDriveType(root) == DRIVE_FIXED && isFolder(root)) fixed_[count_++] = p[0];
  }
}

void RecordDrives::SelectStartDrive() {
  int start = LOCAL_SETTINGS.recordDriveStart;
  // Letter 0 stands for no drive; freeSpace and PrepareRecordDir both refuse it.
  drive_ = (start >= 0 && start < count_) ? fixed_[start] : 0;
}

void RecordDrives::range(int* first, int* last) const { RecordDriveRange(count_, first, last); }

// Limits the configured indexes to the drives found, with the last one inclusive. With 3 drives
// and settings 1 to 9 the range is 1 to 2. With no drives, last is at most -1 and the callers'
// loops do not run.
void RecordDriveRange(int count, int* first, int* last) {
  *first = LOCAL_SETTINGS.recordDriveStart < 0 ? 0 : LOCAL_SETTINGS.recordDriveStart;
  *last = LOCAL_SETTINGS.recordDriveEnd < count ? LOCAL_SETTINGS.recordDriveEnd : count - 1;
}

bool RecordDrives::freeSpace(char letter, uint64_t* bytes) {
  if (!letter) return false;
  char root[4];
  std::snprintf(root, sizeof(root), "%c%s", letter, ":\\");
  ULARGE_INTEGER available{}, total{}, totalFree{};
  if (!GetDiskFreeSpaceEx(root, &available, &total, &totalFree)) return false;
  *bytes = available.QuadPart;
  return true;
}

// Makes sure the base folder and then the day folder exist, since CreateDirectory makes one level
// at a time, and stores the day folder in LOCAL_SETTINGS.recordDir. For drive D on 5 March 2009
// that is D:\mpeg4record\2009-03-05\, with the closing backslash that RecordFileName relies on.
// TRUE means the setting was stored as well.
BOOL RecordDrives::PrepareRecordDir(const SYSTEMTIME& t) {
  const int device = host_.currentDevice();
  const char d = drive_;
  std::string base = FormatText("%c:\\mpeg4record\\", d);
  std::string day = FormatText("%c:\\mpeg4record\\%4d-%02d-%02d\\", d, t.wYear, t.wMonth, t.wDay);
  auto setRecordDir = [&] {
    return SetFolderField(LOCAL_SETTINGS.recordDir, day);
  };
  bool ok = false;
  if (d && isFolder(base)) {
    if (isFolder(day)) {
      if (setRecordDir()) {
        host_.log(device, LOG_LEVEL_SDK_OK, FormatText("create directory:%s", day.c_str()));
        return TRUE;
      }
    } else if (CreateDirectory(day.c_str(), nullptr) && setRecordDir()) {
      host_.log(device, LOG_LEVEL_SDK_OK,
                FormatText("create %c:\\mpeg4record\\%4d-%02d-%02d", d, t.wYear, t.wMonth, t.wDay));
      return TRUE;
    }
  } else if (d && CreateDirectory(base.c_str(), nullptr)) {
    if (!CreateDirectory(day.c_str(), nullptr)) return FALSE;
    if (setRecordDir()) {
      host_.log(device, LOG_LEVEL_SDK_OK,
                FormatText("create %c:\\mpeg4record first, then create %4d-%02d-%02d", d, t.wYear,
                       t.wMonth, t.wDay));
      ok = true;
    }
  }
  if (ok) return TRUE;
  char text[128];
  SelectLangText(text, "创建年月日目录失败", "Create the date folder failed");
  host_.log(device, LOG_LEVEL_SDK_FAIL, text);
  boxOnce(text);
  return FALSE;
}

// The flag is up for as long as host_.messageBox runs, so a nested call returns false instead of
// opening a second box.
bool RecordDrives::boxOnce(const char* text) {
  if (boxOpen_) return false;
  boxOpen_ = true;
  host_.messageBox(text);
  boxOpen_ = false;
  return true;
}

// The result reads the other way round from what one may expect: TRUE means no drive in the range
// has room. The first drive with enough space wins, and drive_ keeps its old value when none has.
BOOL RecordDrives::SelectRecordDrive() {
  int first, last;
  range(&first, &last);
  for (int i = first; i <= last; ++i) {
    uint64_t bytes = 0;
    if (freeSpace(fixed_[i], &bytes) && bytes > kRecordDriveMinFree) {
      drive_ = fixed_[i];
      LOCAL_SETTINGS.recordDrivesFull = 0;
      return FALSE;
    }
  }
  LOCAL_SETTINGS.recordDrivesFull = 1;
  return TRUE;
}

// Finds the oldest recording by last write time, not by folder name, across the day folders of the
// drives in range, and deletes that one file. If nothing was found or the deletion fails,
// recordings are stopped and the user is told.
void RecordDrives::DeleteOldestRecordFile() {
  const int device = host_.currentDevice();
  std::string oldest = "3000-00-00";
  bool found = false;
  uint64_t oldestTime = 0;
  int first, last;
  range(&first, &last);
  for (int i = first; i <= last; ++i) {
    const char d = fixed_[i];
    std::string base = FormatText("%c:\\mpeg4record\\", d);
    WIN32_FIND_DATA folder{};
    HANDLE h = FindFirstFile((base + "*.*").c_str(), &folder);
    if (h == INVALID_HANDLE_VALUE) continue;
    do {
      const char* name = folder.cFileName;
      // In a do-while loop, continue jumps to the condition, so FindNextFile still moves on to the
      // next entry.
      if (!(folder.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) continue;
      // The folders download and alarm are passed over, so nothing in them is considered for
      // deletion.
      if (!std::strcmp(name, ".") || !std::strcmp(name, "..") || sameName(name, "download") ||
          sameName(name, "alarm"))
        continue;
      std::string dir = base + name + "\\";
      WIN32_FIND_DATA file{};
      HANDLE f = FindFirstFile((dir + "*.mp4").c_str(), &file);
      if (f == INVALID_HANDLE_VALUE) {
        // A day folder without recordings is dropped (it fails harmlessly when it holds others).
        std::string path = base + name;
        if (RemoveDirectory(path.c_str())) host_.log(device, LOG_LEVEL_SDK_FAIL, path);
        continue;
      }
      do {
        if (file.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
        uint64_t t = fileTimeValue(file.ftLastWriteTime);
        // Strictly earlier only: of equal times the first one found stays.
        if (!found || t < oldestTime) {
          oldestTime = t;
          oldest = dir + file.cFileName;
          found = true;
        }
      } while (FindNextFile(f, &file));
      FindClose(f);
    } while (FindNextFile(h, &folder));
    FindClose(h);
  }
  if (found && DeleteFile(oldest.c_str())) {
    host_.log(device, LOG_LEVEL_SDK_OK, FormatText("delete[%s]", oldest.c_str()));
    return;
  }
  // When no file was found, the logged name is the initial text 3000-00-00.
  host_.log(device, LOG_LEVEL_SDK_FAIL, FormatText("delete[%s]", oldest.c_str()));
  host_.stopAllRecordings();
  char text[256];
  SelectLangText(text, "硬盘容量不足，自动删除文件失败，请清理硬盘后重新开始录像！",
                 "Lack of hard drive capacity, automatic delete file failed, please clean up "
                 "after the hard disk to start record!");
  // With a box already open, the message goes to the log instead.
  if (!boxOnce(text)) host_.log(device, LOG_LEVEL_SDK_FAIL, text);
}

// Does nothing while the current drive has room. Otherwise the next steps hang on
// SelectRecordDrive, which also sets the full mark again if no drive qualifies.
void RecordDrives::CheckFreeSpace(const SYSTEMTIME& now) {
  LOCAL_SETTINGS.recordDrivesFull = 0;
  uint64_t bytes = 0;
  // Exactly the minimum is enough to stay on a drive, whereas SelectRecordDrive asks for more than
  // the minimum before moving to one.
  if (freeSpace(drive_, &bytes) && bytes >= kRecordDriveMinFree) return;
  // An unreadable drive (none in range, or gone) counts as full.
  host_.log(host_.currentDevice(), LOG_LEVEL_SDK_OK,
            FormatText("%4d-%02d-%02d %02d:%02d:%02d HD Partition%c is Full", now.wYear, now.wMonth,
                   now.wDay, now.wHour, now.wMinute, now.wSecond, drive_ ? drive_ : '?'));
  if (SelectRecordDrive()) {
    // This branch neither changes the drive nor splits the recordings; RecordWriteFailed
    // recognises it by the unchanged split time.
    if (LOCAL_SETTINGS.autoDelete) {
      DeleteOldestRecordFile();
      return;
    }
    host_.stopRecordingsDrivesFull();
    char text[128];
    SelectLangText(text, "客户端录像硬盘驱动器已满，无法继续录像",
                   "Client hard disk drive is full, unable to continue record");
    host_.log(-1, LOG_LEVEL_SDK_FAIL, text);
    return;
  }
  // The folder must exist before the split, because recordDir has to point to the new drive when
  // the next files are named.
  if (PrepareRecordDir(now)) {
    host_.log(host_.currentDevice(), LOG_LEVEL_SDK_OK,
              FormatText("switch to Hard disk partition%c", drive_));
    host_.splitRecordings();
  }
}

std::string RecordFileName(const char* recordDir, const char* address, int channelNumber,
                           int subStream, const SYSTEMTIME& t) {
  char name[256];
  int n = std::snprintf(name, sizeof(name), "%s%s_%02d_%d_%4d%02d%02d_%02d%02d%02d.mp4",
                        recordDir, SafeFileNamePart(address, sizeof(DEVICE_RECORD::address)).c_str(), channelNumber, subStream, t.wYear, t.wMonth, t.wDay,
                        t.wHour, t.wMinute, t.wSecond);
  // A name that does not fit comes back empty rather than cut short.
  if (n < 0 || n >= static_cast<int>(sizeof(name))) return {};
  return name;
}

// Here the separator is added after pictureDir, unlike in RecordFileName. The tick helps to tell
// apart pictures taken within the same second.
std::string PreviewPictureName(bool card, const char* pictureDir, const char* address,
                               int channelNumber, const SYSTEMTIME& t, DWORD tick) {
  char name[256];
  int n = std::snprintf(name, sizeof(name), "%s\\%s_%s_%02d_%4d%02d%02d_%02d%02d%02d_%d.bmp",
                        pictureDir, card ? "PreviewCard" : "Preview",
                        SafeFileNamePart(address, sizeof(DEVICE_RECORD::address)).c_str(), channelNumber,
                        t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute, t.wSecond,
                        static_cast<int>(tick));
  if (n < 0 || n >= static_cast<int>(sizeof(name))) return {};
  return name;
}

}  // namespace client
