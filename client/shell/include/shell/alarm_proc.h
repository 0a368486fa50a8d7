// Alarm and exception reception without windows: the checked heap copy the library thread posts,
// the texts, marks and picture files of each alarm command, and what each exception type does.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include <MVNetSDK.h>
#include <win/types.h>

// Posted as wParam of WM_PROC_ALARM with the alarm copy as lParam; the handler frees both.
struct ALARM_MSG_HEAD {
  int32_t deviceIndex;
  int32_t command;
};
static_assert(sizeof(ALARM_MSG_HEAD) == 8);

// The voice talk of the talk dialog (-1: none).
extern LONG g_lVoiceComHandle;

namespace client {

// Largest analysis picture taken from an alarm.
constexpr uint32_t kMaxAlarmPicture = 8u << 20;

// The length a command's record must have; 0 for commands the client does not handle.
size_t AlarmRecordLength(LONG command);

// The table entry (0..511) whose address equals the alarmer's device address, or -1.
int FindAlarmDevice(const MVNET_ALARMER& alarmer);
// IP-channel pushes only from the logged-in device itself: its arming channel, or the listener
// (whose alarmer address is the connection's peer).
bool AcceptIpParamPush(const MVNET_ALARMER& alarmer, int deviceIndex);

// The heap copy of an accepted record (for 0x1102 with its own picture copy in the same block);
// null when the record is dropped (unhandled command, wrong length, bad picture) or memory runs
// out. Every copy, of whatever command, is freed by FreeAlarmCopy.
char* CopyAlarm(LONG command, const char* buffer, DWORD length);
void FreeAlarmCopy(char* copy);

// What the main window does with an alarm after ProcAlarm changed the device table.
struct AlarmEffects {
  std::vector<std::string> lines;       // AddLog(device, 0, "%s", line)
  std::vector<std::string> debugLines;  // debugger output
  bool postDeviceState = false;         // the device's alarm mark went on
  std::vector<int> channelStates;       // WM_CHANNEL_STATE for these channel indices
  bool ipParamsChanged = false;         // RefreshChannelTable and RebuildDeviceTreeNode
  std::string picturePath;              // the analysis picture written (empty: none)
};

// The WM_PROC_ALARM work for an accepted copy (CopyAlarm). GUI thread.
AlarmEffects ProcAlarm(int deviceIndex, LONG command, const char* copy, const SYSTEMTIME& now);
// The analysis pictures are numbered from 0 at program start (tests set it).
void SetAlarmPictureCounter(int value);
// A device-supplied text as a file-name part: cut to its field, separators and reserved
// characters replaced by '_'.
std::string SafeFileNamePart(const char* text, size_t width);

// What the exception handling asks of the main window (GUI thread).
class ExceptionHost {
 public:
  virtual ~ExceptionHost() = default;
  virtual void log(int deviceIndex, int level, const std::string& text) = 0;
  // The preview window whose live handle is `handle`, or -1.
  virtual int windowOfLiveHandle(LONG handle) = 0;
  virtual void windowLog(int window, int level, const std::string& text) = 0;
  virtual bool windowRecords(int window) = 0;
  virtual void stopWindowRecord(int window) = 0;
  virtual void stopWindowPreview(int window) = 0;  // and the play button follows
  virtual bool stopVoiceCom(LONG handle) = 0;
  virtual void stopPassiveDecode(LONG handle) = 0;
  // A write of the window's record file failed: the disk-full rules, at once.
  virtual void recordWriteFailed(int window) = 0;
};

// One exception of the library, handled on the GUI thread as its type says.
void HandleSdkException(DWORD type, LONG loginId, LONG handle, ExceptionHost& host);

}  // namespace client
