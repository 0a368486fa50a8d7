// The main window's record drives and periodic timers: the clock and the daily log roll, the
// local record schedule, the free-space check, the record-file split, the daily time sync and
// the one-shot start-up preview timer.
#include "main_record.h"

#include <shell/client_records.h>
#include <shell/log_writer.h>

#include <MVNetSDK.h>

#include "commands_sdk.h"
#include "dlg_output.h"
#include "mirovar_dlg.h"

// --- the preview windows and the main window as the record logic sees them ---

void CMainRecordHost::log(int deviceIndex, int level, const std::string& text) {
  // The finished text goes in as an argument, not as the format, so a percent sign in a path or
  // message is printed as it stands.
  main_.AddLog(deviceIndex, level, "%s", text.c_str());
}

int CMainRecordHost::currentDevice() { return main_.GetCurDeviceIndex(); }

void CMainRecordHost::messageBox(const char* text) {
  // Without a window the message is dropped; nothing is queued for later.
  if (main_.GetSafeHwnd()) main_.MessageBox(text);
}

void CMainRecordHost::stopRecordingsDrivesFull() {
  for (int i = 0; i < MAX_OUTPUT_WINDOWS; ++i) {
    // Windows that record without previewing are passed over here, whereas stopAllRecordings stops
    // those too.
    if (!previews(i) || !records(i)) continue;
    windowLog(i, LOG_LEVEL_SDK_OK, "CMirovarDlg::FREESPACE_TIMER stop");
    stopRecord(i);
  }
}

void CMainRecordHost::splitRecordings() {
  for (int i = 0; i < MAX_OUTPUT_WINDOWS; ++i)
    if (previews(i) && records(i)) splitRecord(i);
}

void CMainRecordHost::stopAllRecordings() {
  for (int i = 0; i < MAX_OUTPUT_WINDOWS; ++i)
    if (records(i)) stopRecord(i);
}

int CMainRecordHost::count() { return MAX_OUTPUT_WINDOWS; }
// The index is not checked here or in the accessors below: it must lie in 0..MAX_OUTPUT_WINDOWS-1,
// so a -1 from windowOfLiveHandle must be filtered out by the caller.
bool CMainRecordHost::previews(int w) { return g_OutputWindows[w].IsPreviewing(); }
bool CMainRecordHost::records(int w) { return g_OutputWindows[w].m_bRecord != 0; }
int64_t CMainRecordHost::splitTime(int w) { return g_OutputWindows[w].m_lSplitTime; }

void CMainRecordHost::windowLog(int w, int level, const std::string& text) {
  WindowLog(&g_OutputWindows[w], level, "%s", text.c_str());
}

void CMainRecordHost::startRecord(int w) { g_OutputWindows[w].StartLocalRecord(); }
void CMainRecordHost::stopRecord(int w) { g_OutputWindows[w].StopLocalRecord(); }
void CMainRecordHost::splitRecord(int w) { g_OutputWindows[w].SplitLocalRecord(); }

int CMainRecordHost::windowOfLiveHandle(LONG handle) {
  // A negative handle means no live play. Without this test a search for -1 could match the first
  // window whose own handle is -1.
  if (handle < 0) return -1;
  for (int i = 0; i < MAX_OUTPUT_WINDOWS; ++i)
    if (g_OutputWindows[i].m_lPlayHandle.load() == handle) return i;
  return -1;
}

void CMainRecordHost::stopWindowPreview(int w) {
  g_OutputWindows[w].StopPreview();
  // Comes after StopPreview so that the button is refreshed from the window's new state.
  main_.UpdatePlayButton();
}

bool CMainRecordHost::stopVoiceCom(LONG handle) { return commands_sdk::stopVoiceCom(handle); }

void CMainRecordHost::stopPassiveDecode(LONG handle) { commands_sdk::matrixStopPassiveDecode(handle); }

void CMainRecordHost::recordWriteFailed(int w) {
  // A write failure does not arrive with a timer tick, so the time is read here instead of taken
  // from m_startTime.
  SYSTEMTIME now;
  GetLocalTime(&now);
  client::RecordWriteFailed(now, w, *this, main_.recordDrives());
}

// --- the record drives ---

void CMirovarDlg::ScanFixedDrives() { m_recordDrives.ScanFixedDrives(); }

BOOL CMirovarDlg::PrepareRecordDir() {
  SYSTEMTIME now;
  GetLocalTime(&now);
  return m_recordDrives.PrepareRecordDir(now);
}

BOOL CMirovarDlg::SelectRecordDrive() { return m_recordDrives.SelectRecordDrive(); }
void CMirovarDlg::DeleteOldestRecordFile() { m_recordDrives.DeleteOldestRecordFile(); }

// --- the timers ---

bool CMirovarDlg::OnRecordTimer(UINT_PTR id) {
  // Foreign timers are turned away before any state changes; on false, OnTimer goes on to its own
  // cases, the page cycle and the key login.
  switch (id) {
    case TIMER_CLOCK: case TIMER_RECORD_SCHEDULE: case TIMER_DRIVE_SPACE:
    case TIMER_RECORD_SPLIT: case TIMER_TIME_SYNC: case TIMER_STARTUP_PREVIEW:
      break;
    default:
      return false;
  }
  // Every tick first takes the time.
  SYSTEMTIME now;
  GetLocalTime(&now);
  // Must precede the clock case: OpenDailyLogFiles hands m_startTime to the log, so a roll just
  // after midnight needs this tick's date there.
  m_startTime = now;
  switch (id) {
    case TIMER_CLOCK: {
      CString text;
      text.Format("%d-%02d-%02d  %02d:%02d:%02d", now.wYear, now.wMonth, now.wDay, now.wHour,
                  now.wMinute, now.wSecond);
      SetDlgItemText(IDC_STATIC_TIME, text);
      // A late tick still rolls the day's files.
      if (LOCAL_SETTINGS.logToFile && client::DateCrossed(m_lastClockTick, now))
        OpenDailyLogFiles(TRUE);
      // Updated even while file logging is off, so that switching it on compares with the previous
      // tick and not with an older day.
      m_lastClockTick = now;
      break;
    }
    case TIMER_RECORD_SCHEDULE:
      // The host is passed twice because one object implements several of the interfaces the timer
      // logic works with.
      client::RecordScheduleTick(now, m_recordHost, m_recordDrives, m_recordHost);
      break;
    case TIMER_DRIVE_SPACE:
      m_recordDrives.CheckFreeSpace(now);
      break;
    case TIMER_RECORD_SPLIT:
      client::RecordSplitTick(now, m_recordHost, m_recordDrives);
      break;
    case TIMER_TIME_SYNC: {
      const bool due = client::TimeOfDayCrossed(m_lastSyncTick, now, LOCAL_SETTINGS.timeSyncAt);
      // Moved on before the early break, so each tick tests only the span since the last one. With
      // noon set, ticks at 11:59:59 and 12:00:01 enclose it once, and the next tick starts from
      // 12:00:01.
      m_lastSyncTick = now;
      if (!due) break;
      DEVICE_TIME t = client::DeviceTimeOf(now);
      for (const DEVICE_RECORD& d : g_DeviceTable) {
        if (d.loginId < 0) continue;
        // A failure is only logged and the loop goes on to the next device; the failed one gets no
        // further try until the set time is crossed again.
        BOOL ok = MVNET_SetDVRConfig(d.loginId, MVNET_SET_TIMECFG, 0, &t, sizeof(t));
        AddLog(GetCurDeviceIndex(), ok ? 1 : 2, "MVNET_SetDVRConfig");
      }
      break;
    }
    case TIMER_STARTUP_PREVIEW:
      // Once: the start-up device becomes the current one for its preview.
      KillTimer(TIMER_STARTUP_PREVIEW);
      m_iCurDeviceIndex = 0;
      // -1 stands for no channel chosen; OnMenuJpeg, for one, refuses to run with it.
      m_iCurChanIndex = -1;
      m_hCurChanItem = nullptr;
      PreviewDevice(0, m_iCurWndIndex);
      break;
  }
  return true;
}
