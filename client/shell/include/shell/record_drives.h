// The record drives: the fixed drives found at start, the current record drive chosen from the
// configured range, the dated record folder, the free-space check and the deletion of the oldest
// record file. No window code: the main window implements RecordDriveHost.
#pragma once

#include <cstdint>
#include <string>

#include <win/types.h>

namespace client {

// Space a record drive must have available for recording to go on (200 MiB).
constexpr uint64_t kRecordDriveMinFree = 209715200;

// What the drive logic asks of the main window.
class RecordDriveHost {
 public:
  virtual ~RecordDriveHost() = default;
  // AddLog(device, level, "%s", text).
  virtual void log(int deviceIndex, int level, const std::string& text) = 0;
  // The device selected in the tree (log lines of the folder preparation go to it).
  virtual int currentDevice() = 0;
  virtual void messageBox(const char* text) = 0;
  // Every range drive is full and nothing may be deleted: each window that previews and records
  // logs "CMirovarDlg::FREESPACE_TIMER stop" and stops recording.
  virtual void stopRecordingsDrivesFull() = 0;
  // The record drive changed: each window that previews and records splits its recording.
  virtual void splitRecordings() = 0;
  // The oldest file could not be deleted: every window that records stops.
  virtual void stopAllRecordings() = 0;
};

class RecordDrives {
 public:
  // The state lives in the main window's members; this object works on it.
  RecordDrives(char (&fixedDrives)[26], int& fixedDriveCount, char& recordDrive,
               RecordDriveHost& host)
      : fixed_(fixedDrives), count_(fixedDriveCount), drive_(recordDrive), host_(host) {}

  // Fills the fixed drives from the logical drive strings (drive type fixed, volume readable).
  void ScanFixedDrives();
  // The record drive at start: the fixed drive at recordDriveStart (0 when out of range).
  void SelectStartDrive();
  // Makes sure today's folder exists on the record drive and sets LOCAL_SETTINGS.recordDir.
  BOOL PrepareRecordDir(const SYSTEMTIME& today);
  // TRUE when every drive of the range is full; otherwise the first with room becomes the
  // record drive. Sets LOCAL_SETTINGS.recordDrivesFull.
  BOOL SelectRecordDrive();
  // Deletes the oldest ".mp4" of the range's record folders (removing empty day folders on the
  // way). When none exists nothing is deleted and recording stops.
  void DeleteOldestRecordFile();
  // The 5-second free-space check.
  void CheckFreeSpace(const SYSTEMTIME& now);
  char recordDrive() const { return drive_; }

  // Space available to the user on "%c:\"; false when it cannot be read.
  static bool freeSpace(char letter, uint64_t* bytes);
  // The range [recordDriveStart, recordDriveEnd] clamped to the drives found; first > last when
  // no drive is in range.
  void range(int* first, int* last) const;

 private:
  // The box shown unless one of these is open already (a modal box while the 5-second check
  // goes on would stack a new one at each failure); false when it was not shown.
  bool boxOnce(const char* text);
  char (&fixed_)[26];
  int& count_;
  char& drive_;
  RecordDriveHost& host_;
  bool boxOpen_ = false;
};

// The configured record-drive range [recordDriveStart, recordDriveEnd] clamped to `count` drives
// found; first > last when no drive is in range.
void RecordDriveRange(int count, int* first, int* last);

// Name of a record file: "%s%s_%02d_%d_%4d%02d%02d_%02d%02d%02d.mp4" (record folder, device
// address, device channel number, stream 0/1, date, time). Empty when it does not fit 256 bytes.
std::string RecordFileName(const char* recordDir, const char* address, int channelNumber,
                           int subStream, const SYSTEMTIME& t);

// Name of a preview snapshot: "%s\\Preview_%s_%02d_%4d%02d%02d_%02d%02d%02d_%d.bmp" (or
// "PreviewCard_" for the decoder card): picture folder, device address, device channel number,
// date, time, tick count. Empty when it does not fit 256 bytes.
std::string PreviewPictureName(bool card, const char* pictureDir, const char* address,
                               int channelNumber, const SYSTEMTIME& t, DWORD tick);

}  // namespace client
