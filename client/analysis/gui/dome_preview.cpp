/*
 * Builds and drives a block of six PTZ buttons, and reads and writes the calibration record with a
 * log entry for each device call. One table feeds the template rows, the control binding and the
 * commands, so an index means the same button in all three. Buttons must be bound before use, and
 * InitDomePtz has to come before SetDomePtzHandle because it resets the handle to -1.
 */
#include "dome_preview.h"

#include <shell/main_window.h>

#include "analysis_resource.h"

namespace client::analysis {

namespace {

struct DomePtz {
  UINT id;
  int command;
  const char* text;
  int dx, dy;  // place in the button block
};
constexpr DomePtz kDomePtz[kDomePtzButtons] = {
    {IDC_BTN_PTZ_UP, 21, "上", 45, 0},     {IDC_BTN_PTZ_DOWN, 22, "下", 45, 60},
    {IDC_BTN_PTZ_LEFT, 23, "左", 0, 30},   {IDC_BTN_PTZ_RIGHT, 24, "右", 90, 30},
    {IDC_BTN_ZOOM_IN, 11, "缩", 0, 95},    {IDC_BTN_ZOOM_OUT, 12, "伸", 90, 95},
};

void logTrack(int deviceIndex, BOOL ok, const char* text) {
  if (g_pMainDlg) g_pMainDlg->AddLog(deviceIndex, ok ? 1 : 2, "%s", text);
}

}  // namespace

std::vector<mfc::ControlTemplate> DomePtzRows(int x, int y) {
  std::vector<mfc::ControlTemplate> rows;
  // Offsets are relative to the block: with (x, y) = (10, 20) the up button lands at (55, 20).
  for (const DomePtz& b : kDomePtz)
    rows.push_back({b.id, mfc::Kind::Button, b.text, x + b.dx, y + b.dy, 40, 26, 0});
  return rows;
}

void BindDomePtz(CDataExchange* dx, DomePtzButtons& buttons) {
  for (int i = 0; i < kDomePtzButtons; ++i) DDX_Control(dx, kDomePtz[i].id, buttons[i]);
}

void InitDomePtz(DomePtzButtons& buttons) {
  for (int i = 0; i < kDomePtzButtons; ++i) {
    buttons[i].m_iPTZCmd = kDomePtz[i].command;
    buttons[i].m_lRealHandle = -1;
  }
}

void SetDomePtzHandle(DomePtzButtons& buttons, LONG realHandle) {
  for (CPTZCmdButton& b : buttons) b.m_lRealHandle = static_cast<int>(realHandle);
}

void ReleaseDomePtz(DomePtzButtons& buttons) {
  for (CPTZCmdButton& b : buttons) b.ReleaseIfHeld();
}

bool ReadTrackCfg(LONG loginId, int channel, int deviceIndex, MVNET_TRACK_CFG& kept, CWnd& owner) {
  DWORD returned = 0;
  // Read into a local, so a failed call cannot leave kept half filled.
  MVNET_TRACK_CFG track{};
  const bool ok =
      MVNET_GetDVRConfig(loginId, MVNET_GET_TRACK_CFG, channel, &track, sizeof(track), &returned) != FALSE;
  logTrack(deviceIndex, ok, "MVNET_GET_TRACK_CFG");
  if (ok) kept = track;
  else owner.MessageBox("获取标定配置失败");
  return ok;
}

bool WriteTrackCfg(LONG loginId, int channel, int deviceIndex, bool wasRead, const MVNET_TRACK_CFG& next,
                   MVNET_TRACK_CFG& kept, CWnd& owner) {
  if (!wasRead) {
    owner.MessageBox("获取标定配置失败");
    return false;
  }
  // The SDK gets a copy, and kept is later set from next, not from the buffer handed over.
  MVNET_TRACK_CFG sent = next;
  const BOOL ok = MVNET_SetDVRConfig(loginId, MVNET_SET_TRACK_CFG, channel, &sent, sizeof(sent));
  logTrack(deviceIndex, ok, "MVNET_SET_TRACK_CFG");
  if (!ok) {
    owner.MessageBox("设置标定配置失败");
    return false;
  }
  kept = next;
  return true;
}

}  // namespace client::analysis
