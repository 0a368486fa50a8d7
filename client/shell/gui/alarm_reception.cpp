// Alarm and exception reception: the network library's two callbacks (library threads) copy what
// they got and post it; the main window's handlers do the work on the GUI thread.
#include <shell/alarm_proc.h>
#include <shell/client_helpers.h>
#include <shell/client_records.h>
#include <shell/log_writer.h>

#include <MVNetSDK.h>

#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "main_record.h"
#include "mirovar_dlg.h"

namespace {

void debugLine(const std::string& line) {
  // fputs adds no line end, so the text must bring its own.
  if (LOCAL_SETTINGS.debugOutput) std::fputs(line.c_str(), stderr);
}

}  // namespace

// An alarm travels as two heap blocks, the head in WPARAM and the copied data in LPARAM. A
// successful post hands both to OnProcAlarm, which frees them; until then an early return must
// free what has been allocated.
void OnAlarmMessage(LONG command, MVNET_ALARMER* alarmer, char* buffer, DWORD length, void*) {
  CMirovarDlg* main = mainDlg();
  if (!main || g_bExiting || !alarmer) return;
  // Building the strings can throw, and an exception must not unwind into the library that made
  // this call.
  try {
    const std::string ip = FieldText(alarmer->deviceIP);
    const int device = client::FindAlarmDevice(*alarmer);
    if (device < 0) {
      main->AddLog(-1, 0, "alarm host get alarm[%x] from device[%s]",
                   static_cast<unsigned>(command), ip.c_str());
      return;
    }
    const uint8_t* m = alarmer->mac;
    main->AddLog(-1, 0,
                 "alarm host get alarm[%x] from device[%s] name[%s] mac:%x:%x:%x:%x:%x:%x serial:%s",
                 static_cast<unsigned>(command), ip.c_str(), FieldText(alarmer->deviceName).c_str(),
                 m[0], m[1], m[2], m[3], m[4], m[5], FieldText(alarmer->serialNumber).c_str());
    // IP-channel parameters change the channel table: only the device itself may send them.
    if ((command == MVNET_COMM_IPCCFG || command == MVNET_COMM_IPCCFG_V31) &&
        !client::AcceptIpParamPush(*alarmer, device))
      return;
    char* copy = client::CopyAlarm(command, buffer, length);
    if (!copy) return;  // not handled, wrong length, or no memory
    auto* head = new (std::nothrow) ALARM_MSG_HEAD{device, static_cast<int32_t>(command)};
    if (!head) {
      client::FreeAlarmCopy(copy);
      return;
    }
    // After a refused post OnProcAlarm does not run for this alarm, so both blocks are freed here.
    if (!main->PostMessage(WM_PROC_ALARM, reinterpret_cast<WPARAM>(head),
                           reinterpret_cast<LPARAM>(copy))) {
      client::FreeAlarmCopy(copy);
      delete head;
    }
  } catch (...) {
    std::fputs("New Alarm Exception!\n", stderr);
  }
}

LRESULT CMirovarDlg::OnProcAlarm(WPARAM wParam, LPARAM lParam) {
  auto* head = reinterpret_cast<ALARM_MSG_HEAD*>(wParam);
  char* copy = reinterpret_cast<char*>(lParam);
  if (!head) {
    client::FreeAlarmCopy(copy);
    return 0;
  }
  const int d = head->deviceIndex;
  const LONG command = head->command;
  // A bad index or a null copy skips the work but still reaches the clean-up at the end.
  if (d >= 0 && d < MAX_DEVICES && copy) {
    SYSTEMTIME now;
    GetLocalTime(&now);
    // The effects it returns are carried out below: state messages, debug text, the channel table
    // and tree, and log lines.
    client::AlarmEffects fx = client::ProcAlarm(d, command, copy, now);
    if (fx.postDeviceState)
      if (HTREEITEM item = FindDeviceItem(d))
        PostMessage(WM_DEVICE_STATE, reinterpret_cast<WPARAM>(item), d);
    for (int c : fx.channelStates) PostMessage(WM_CHANNEL_STATE, d, c);
    for (const std::string& line : fx.debugLines) debugLine(line);
    if (fx.ipParamsChanged) {
      RefreshChannelTable(d);
      RebuildDeviceTreeNode(d);
    }
    // Passed through "%s" so that a percent sign in the line is not read as a format.
    for (const std::string& line : fx.lines) AddLog(d, 0, "%s", line.c_str());
  }
  client::FreeAlarmCopy(copy);
  delete head;
  return 0;
}

// The three values go into a heap message that OnSdkExceptionMsg owns once it is posted. When
// memory runs out or the post fails, the exception is dropped.
void OnSdkException(DWORD type, LONG loginId, LONG handle, void*) {
  CMirovarDlg* main = mainDlg();
  if (!main || g_bExiting) return;
  // Handles and previews belong to the GUI thread: the work is done there.
  auto* msg = new (std::nothrow) SDK_EXCEPTION_MSG{type, loginId, handle};
  if (!msg) return;
  if (!main->PostMessage(WM_SDK_EXCEPTION, 0, reinterpret_cast<LPARAM>(msg))) delete msg;
}

LRESULT CMirovarDlg::OnSdkExceptionMsg(WPARAM, LPARAM lParam) {
  auto* msg = reinterpret_cast<SDK_EXCEPTION_MSG*>(lParam);
  if (!msg) return 0;
  // While the program exits the event is ignored, yet the message is still deleted.
  if (!g_bExiting) client::HandleSdkException(msg->type, msg->loginId, msg->handle, m_recordHost);
  delete msg;
  return 0;
}
