// The work of the main window's periodic timers that needs no window: the local record
// schedule, the record-file split, and the daily moments (midnight, time sync) a tick crossed.
#pragma once

#include <cstdint>
#include <string>

#include <shell/client_records.h>
#include <shell/record_drives.h>
#include <win/types.h>

namespace client {

// Local time as seconds (the split times of the preview windows are on this scale).
int64_t LocalSeconds(const SYSTEMTIME& t);

// Inside a day's schedule: for one of its periods start <= hhmm < stop (16-bit values).
bool InRecordSchedule(const RECORD_PERIOD (&day)[4], uint16_t hhmm);
// The calendar date changed between two ticks.
bool DateCrossed(const SYSTEMTIME& last, const SYSTEMTIME& now);
// The time of day hhmmss (hour*10000 + minute*100 + second) lies in (last, now]. A late tick
// still sees it; a clock set back never fires twice for one moment.
bool TimeOfDayCrossed(const SYSTEMTIME& last, const SYSTEMTIME& now, int32_t hhmmss);

// The preview windows as the record timers see them.
class RecordWindows {
 public:
  virtual ~RecordWindows() = default;
  virtual int count() = 0;
  virtual bool previews(int window) = 0;  // a live preview is running
  virtual bool records(int window) = 0;
  virtual int64_t splitTime(int window) = 0;  // LocalSeconds scale
  virtual void windowLog(int window, int level, const std::string& text) = 0;
  virtual void startRecord(int window) = 0;
  virtual void stopRecord(int window) = 0;
  virtual void splitRecord(int window) = 0;
};

// Timer 3. Does nothing while cycle preview runs or without automatic recording.
void RecordScheduleTick(const SYSTEMTIME& now, RecordWindows& windows, RecordDrives& drives,
                        RecordDriveHost& host);
// Timer 5: splits every recording whose split time has come (after preparing today's folder).
void RecordSplitTick(const SYSTEMTIME& now, RecordWindows& windows, RecordDrives& drives);

// A write of window w's record file failed. When the record drive is full, the free-space check
// runs at once (switch drives and split, delete the oldest file, or stop every recording); a
// recording the check left on its broken file is split when the drive has room again, else
// stopped. When the drive has room the failure is not a full disk: the recording stops.
void RecordWriteFailed(const SYSTEMTIME& now, int window, RecordWindows& windows,
                       RecordDrives& drives);

// The time record sent by the daily time sync.
DEVICE_TIME DeviceTimeOf(const SYSTEMTIME& t);

}  // namespace client
