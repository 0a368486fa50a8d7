// The main window's device commands, its lists, pages and keys.
#include <widgets/lang_message_box.h>
#include <shell/client_helpers.h>
#include <shell/device_commands.h>
#include <shell/list_copy.h>
#include <shell/play_list.h>

#include <MVNetSDK.h>
#include <win/clock.h>
#include <win/files.h>

#include <cstdio>

#include <QClipboard>
#include <QGuiApplication>

#include <cstring>
#include <string>
#include <vector>

#include <vca_dialogs.h>
#include <dlg_atm_config.h>
#include <dlg_serial_trans.h>

#include "commands_resource.h"
#include "commands_sdk.h"
#include "preview_sdk.h"
#include "dlg_local_config.h"
#include "dlg_output.h"
#include "dlg_test.h"
#include "mirovar_dlg.h"

using namespace mfc;

namespace {

// A question about a device names it (a line of its name and address), so that the user sees
// which device the command acts on.
bool confirmForDevice(CWnd* owner, int d, const char* chinese, const char* english) {
  // The index is used unchecked, so callers must have turned away a negative one first.
  const DEVICE_RECORD& dev = g_DeviceTable[d];
  const std::string who = "\n" + FieldText(dev.name) + " (" + FieldText(dev.address) + ")";
  return client::langConfirm((chinese + who).c_str(), (english + who).c_str(), owner);
}

// The registrars are built at program start, so the menu is known by its id before OnBtnOther
// loads it. The entries sit under one top-level popup, which is the one GetSubMenu(0) fetches.
const MenuTemplateRegistrar kOtherMenu(IDR_MENU_OTHER, {{0, "其他工具", MF_POPUP, {
    {ID_MENU_VOICE_TALK, "语音对讲"},
    {ID_MENU_BROADCAST, "语音广播"},
    {ID_MENU_TALK_MR, "语音转发"},
    {0, "", MF_SEPARATOR},
    {ID_MENU_REMOTE_KEY, "设备面板"},
    {ID_MENU_SERIAL_TRANS, "串口透传"},
    {ID_MENU_CONFIG_FILE, "导入配置"},
    {ID_MENU_LF, "LF"},
    {ID_MENU_ATM, "ATM 配置"},
    {ID_MENU_BEHAVIOR_KEY, "关键字(内部参数)"},
}}});

const MenuTemplateRegistrar kManageMenu(IDR_MENU_MANAGE, {{0, "管理菜单", MF_POPUP, {
    {ID_MENU_CHECK_TIME, "校  时"},
    {ID_MENU_UPGRADE, "升  级"},
    {ID_MENU_FORMAT, "格式化"},
    {ID_MENU_REBOOT, "重  启"},
    {ID_MENU_SHUTDOWN, "关  闭"},
    {0, "", MF_SEPARATOR},
    {ID_MENU_LOG_SEARCH, "日志查询"},
    {ID_MENU_DEVICE_STATE, "设备状态"},
    {ID_MENU_RESTORE, "恢复默认参数"},
    {ID_MENU_FORTIFY, "布防/撤防"},
    {ID_MENU_MANUAL_RECORD, "手动录像"},
}}});

// The rows of a report list in list order, every column.
std::vector<std::vector<std::string>> listRows(CListCtrl& list, int columns) {
  std::vector<std::vector<std::string>> rows;
  for (int i = 0; i < list.GetItemCount(); ++i) {
    std::vector<std::string> row;
    // Columns are read from 0 up to columns - 1, so a later column of the list is left out of the
    // copy.
    for (int c = 0; c < columns; ++c) row.emplace_back(list.GetItemText(i, c).GetString());
    rows.push_back(std::move(row));
  }
  return rows;
}

constexpr int kListLift = 575;  // pixels an enlarged list grows upwards

}  // namespace

// A negative result means there is no device to act on; the command handlers below end on it
// before they touch g_DeviceTable.
int CMirovarDlg::CommandDeviceIndex() { return CommandDevice(); }

// --- pop-up menus -------------------------------------------------------------------------

void CMirovarDlg::OnBtnOther() {
  RECT r;
  // GetWindowRect gives screen coordinates, which TrackPopupMenu expects, so the menu opens at the
  // button's lower left corner. The main window is the owner and receives the chosen command.
  GetDlgItem(IDC_BTN_OTHER)->GetWindowRect(&r);
  CMenu menu;
  menu.LoadMenu(IDR_MENU_OTHER);
  menu.GetSubMenu(0)->TrackPopupMenu(TPM_LEFTALIGN | TPM_LEFTBUTTON, r.left, r.bottom, this);
}

void CMirovarDlg::OnBtnManage() {
  RECT r;
  GetDlgItem(IDC_BTN_MANAGE)->GetWindowRect(&r);
  CMenu menu;
  menu.LoadMenu(IDR_MENU_MANAGE);
  menu.GetSubMenu(0)->TrackPopupMenu(TPM_LEFTALIGN | TPM_LEFTBUTTON, r.left, r.bottom, this);
}

// --- reboot, shut down, restore -----------------------------------------------------------

void CMirovarDlg::OnMenuReboot() {
  int d = CommandDeviceIndex();
  if (d < 0) return;
  if (!confirmForDevice(this, d, "确定要重启设备?", "Sure to reboot device?")) return;
  DEVICE_RECORD& dev = g_DeviceTable[d];
  if (MVNET_RebootDVR(dev.loginId)) {
    // Only an accepted reboot clears the remembered alarms of the device and its channels and the
    // device preview mark. After a refusal they stay as they were.
    dev.alarmState = 0;
    dev.devicePreviewOn = 0;
    for (CHANNEL_RECORD& c : dev.channels) c.alarm = 0;
    AddLog(d, 1, "MVNET_RebootDVR");
    client::langBox("设备正在重启", "Device is rebooting", this);
  } else {
    AddLog(d, 2, "MVNET_RebootDVR");
    client::langBox("设备重启失败", "Reboot device failed", this);
  }
}

void CMirovarDlg::OnMenuShutDown() {
  int d = CommandDeviceIndex();
  if (d < 0) return;
  if (!confirmForDevice(this, d, "确定要关闭设备?", "Sure to shut down device?")) return;
  if (MVNET_ShutDownDVR(g_DeviceTable[d].loginId)) {
    AddLog(d, 1, "MVNET_ShutDownDVR");
    client::langBox("设备正在关机", "Device is shutting down", this);
  } else {
    AddLog(d, 2, "MVNET_ShutDownDVR");
    client::langBox("设备关机失败", "Shut down device failed", this);
  }
}

void CMirovarDlg::OnMenuRestore() {
  int d = CommandDeviceIndex();
  if (d < 0) return;
  if (!confirmForDevice(this, d, "确定要恢复默认参数?", "Sure to restore the default parameters?")) return;
  LONG login = g_DeviceTable[d].loginId;
  // Without a login the command ends here, with no request, log line or box.
  if (login < 0) return;
  if (MVNET_RestoreConfig(login)) {
    AddLog(d, 1, "MVNET_RestoreConfig");
    // The Chinese text also asks the user to restart the device; nothing here restarts it.
    client::langBox("恢复默认值成功，请重启", "Restore the default parameters successfully", this);
  } else {
    AddLog(d, 2, "MVNET_RestoreConfig");
    client::langBox("恢复默认值失败", "Restore the default parameters failed", this);
  }
}

// --- manual recording on the device -------------------------------------------------------

void CMirovarDlg::OnMenuManualRecord() {
  int d = CommandDeviceIndex();
  if (d < 0) return;
  DEVICE_RECORD& dev = g_DeviceTable[d];
  // Held by a unique_ptr, so the early return below frees it as well.
  auto state = std::make_unique<DEVICE_WORK_STATE>();
  // The state is fetched anew for each command, so the choice between starting and stopping rests
  // on what the device reports now and not on an earlier answer.
  if (!MVNET_GetDVRWorkState_V30(dev.loginId, state.get())) {
    AddLog(d, 2, "MVNET_GetDVRWorkState_V30");
    return;
  }
  const int c = GetCurChanIndex();
  const auto* bytes = reinterpret_cast<const uint8_t*>(state.get());
  // The library counts channels from the device's own start number: start 33 with index 2 gives
  // 35. With no channel selected, c is negative, so the channel array is not touched and the
  // number and name stay neutral.
  const LONG number = c >= 0 ? dev.startChannel + c : 0;
  const char* name = c >= 0 ? dev.channels[c].name : "";
  // The chooser weighs the device record, the raw state bytes and the selected channel, and names
  // one action. The single-channel actions use the number and name worked out above; the other two
  // address the whole device.
  switch (client::ChooseManualRecord(dev, bytes, sizeof(*state), c)) {
    case client::ManualRecord::StopAll:
      if (MVNET_StopDVRRecord(dev.loginId, client::kAllChannels)) {
        AddLog(d, 1, "MVNET_StopDVRRecord all");
        // The mark follows the device-wide commands only, and only after the library accepted
        // them; starting or stopping one channel leaves it alone.
        dev.deviceRecording = 0;
      } else {
        AddLog(d, 2, "MVNET_StopDVRRecord all");
      }
      break;
    case client::ManualRecord::StartAll:
      if (MVNET_StartDVRRecord(dev.loginId, client::kAllChannels, 0)) {
        AddLog(d, 1, "MVNET_StartDVRRecord all");
        dev.deviceRecording = 1;
      } else {
        AddLog(d, 2, "MVNET_StartDVRRecord all");
      }
      break;
    case client::ManualRecord::StartChannel:
      if (MVNET_StartDVRRecord(dev.loginId, number, 0)) {
        AddLog(d, 1, "MVNET_StartDVRRecord %s", name);
        client::langBox("开始DVR本地录像成功", "Start Local Record successfully", this);
      } else {
        AddLog(d, 2, "MVNET_StartDVRRecord %s", name);
      }
      break;
    case client::ManualRecord::StopChannel:
      if (MVNET_StopDVRRecord(dev.loginId, number)) {
        AddLog(d, 1, "MVNET_StopDVRRecord %s", name);
        client::langBox("停止DVR本地录像成功", "Stop Local Record successfully", this);
      } else {
        AddLog(d, 2, "MVNET_StopDVRRecord %s", name);
      }
      break;
    case client::ManualRecord::Nothing:
      break;
  }
}

// --- analysis -----------------------------------------------------------------------------

void CMirovarDlg::OnMenuSerialTrans() {
  const int d = CommandDeviceIndex();
  if (d < 0) return;
  CDlgSerialTrans dlg;
  dlg.m_iDeviceIndex = d;
  dlg.DoModal();
}

void CMirovarDlg::OnMenuATMConfig() {
  const int d = CommandDeviceIndex();
  if (d < 0) return;
  CDlgATMConfig dlg;
  // DoModal returns only when the dialog closes, so what the dialog needs must be set before it.
  // The same holds for the other dialogs opened from these menus.
  dlg.m_iDeviceIndex = d;
  dlg.m_lLoginID = g_DeviceTable[d].loginId;
  dlg.m_iChanCount = g_DeviceTable[d].channelCount;
  dlg.DoModal();
}

void CMirovarDlg::OnMenuLF() {
  int d = CommandDeviceIndex();
  if (d < 0) return;
  CDlgLFCfg dlg;
  dlg.deviceIndex = d;
  dlg.loginId = g_DeviceTable[d].loginId;
  dlg.DoModal();
}

void CMirovarDlg::OnMenuBehaviorKey() {
  int d = CommandDeviceIndex();
  if (d < 0) return;
  const DEVICE_RECORD& dev = g_DeviceTable[d];
  CDlgBehaviorKey dlg;
  dlg.deviceIndex = d;
  dlg.loginId = dev.loginId;
  int c = GetCurChanIndex();
  // With no channel selected the dialog opens on the device's first one: for a start number of 1,
  // index 3 gives 4 and index -1 gives 1.
  dlg.channel = dev.startChannel + (c >= 0 ? c : 0);
  dlg.DoModal();
}

namespace {
// A template, so that one function serves dialog classes that share these four field names.
// Anything more a dialog needs, such as the control record, must be set by the caller beforehand,
// because the call lasts until the dialog closes.
template <class Dlg>
void runVca(Dlg& dlg, const DEVICE_RECORD& dev, int d) {
  dlg.loginId = dev.loginId;
  dlg.startChannel = dev.startChannel;
  dlg.deviceIndex = d;
  dlg.channelCount = dev.channelCount;
  dlg.DoModal();
}
}  // namespace

void CMirovarDlg::OnBtnVcaConfig() {
  int d = CommandDeviceIndex();
  if (d < 0) return;
  (void)GetCurChanIndex();
  const DEVICE_RECORD& dev = g_DeviceTable[d];
  // Only some device types are asked for their abilities; for those a failed answer ends the
  // command. The others go straight to the control record.
  if (client::VcaReadsAbility(dev.deviceType)) {
    // Cleared before the request, so that nothing from a device asked earlier remains in the
    // member.
    m_VcaAbility = {};
    if (!MVNET_GetDeviceAbility(dev.loginId, 256, nullptr, 0,
                                reinterpret_cast<char*>(&m_VcaAbility), sizeof(m_VcaAbility))) {
      AddLog(d, 2, "VCA_DEV_ABILITY");
      client::langBox("设备不支持", "Device does not support", this);
      return;
    }
    AddLog(d, 1, "VCA_DEV_ABILITY");
  }
  m_VcaCtrlCfg = {};
  DWORD returned = 0;
  // Read for every device type that gets this far, and before any dialog is chosen: without this
  // record none opens.
  if (!MVNET_GetDVRConfig(dev.loginId, MVNET_GET_VCA_CTRLCFG, 0, &m_VcaCtrlCfg,
                          sizeof(m_VcaCtrlCfg), &returned)) {
    AddLog(d, 2, "MVNET_GET_VCA_CTRLCFG");
    client::langBox("获取智能控制信息失败", "Failure to obtain information on VCA Control", this);
    return;
  }
  AddLog(d, 1, "MVNET_GET_VCA_CTRLCFG");
  // The device type alone selects the dialog. A type with none ends quietly, although the reads
  // above have been logged.
  switch (client::VcaDialogOf(dev.deviceType)) {
    case client::VcaDialog::SceneCfg: {
      CDlgVcaSceneCfg dlg;
      runVca(dlg, dev, d);
      break;
    }
    case client::VcaDialog::BehaviorCfg: {
      CDlgVcaBehaviorCfg dlg;
      runVca(dlg, dev, d);
      break;
    }
    case client::VcaDialog::AnalyzerCfg: {
      CDlgVcaAnalyzerCfg dlg;
      runVca(dlg, dev, d);
      break;
    }
    case client::VcaDialog::FaceRecognition: {
      CDlgFaceRecognition dlg;
      // This dialog and the people-counting style rule dialog below work on their own copy of the
      // control record, handed over before runVca blocks.
      dlg.m_VcaCtrlCfg = m_VcaCtrlCfg;
      runVca(dlg, dev, d);
      break;
    }
    case client::VcaDialog::PDCRuleCfg: {
      CDlgPDCRuleCfg dlg;
      dlg.m_VcaCtrlCfg = m_VcaCtrlCfg;
      runVca(dlg, dev, d);
      break;
    }
    case client::VcaDialog::None:
      break;
  }
}

// --- local player, test settings ----------------------------------------------------------

void CMirovarDlg::OnBtnLocalPlay() {
  char dir[MAX_PATH];
  GetModuleDir(dir);
  // Its result is not shown: a missing player gives no message.
  client::StartLocalPlayer(dir);
}

void CMirovarDlg::OnBtnTest() {
  // An index outside the table becomes -1, so the test dialog opens even with no device selected;
  // its client-wide switches need none.
  int d = m_iCurDeviceIndex >= 0 && m_iCurDeviceIndex < MAX_DEVICES ? m_iCurDeviceIndex : -1;
  CDlgTest dlg(d);
  dlg.DoModal();
}

// Called by the test dialog after it has read the alarm outputs. An invalid selection is ignored.
void CMirovarDlg::PauseRestartSelectedPreview() {
  if (m_iCurWndIndex >= 0 && m_iCurWndIndex < MAX_OUTPUT_WINDOWS)
    g_OutputWindows[m_iCurWndIndex].PauseRestartPreview();
}

// --- snapshot and record buttons ----------------------------------------------------------

void CMirovarDlg::OnBtnCapture() {
  if (m_iCurWndIndex < 0 || m_iCurWndIndex >= MAX_OUTPUT_WINDOWS) return;
  CDlgOutput& w = g_OutputWindows[m_iCurWndIndex];
  // When the library does not decode, no picture file is written here: the card window takes its
  // own snapshot, or a flag asks the player for one. The rest of the method serves decoding by the
  // library.
  if (!g_bSdkDecode) {
    if (LOCAL_SETTINGS.useDecodeCard) w.CardSnapshot();
    // One press, one picture: the request waits for the player only on a preview the player
    // shows. A card window has taken its picture above, and a request left on an idle window or
    // a card window would be served by whatever preview next opens a player there.
    if (w.IsPreviewing() && !w.m_bCardPath) g_PreviewCaptureFlags[m_iCurWndIndex] = 1;
    return;
  }
  const LONG handle = w.m_lPlayHandle;
  // A negative handle means nothing is playing in this window, so there is no picture to take.
  if (handle < 0) return;
  char dir[128];
  std::snprintf(dir, sizeof(dir), "%s\\", LOCAL_SETTINGS.pictureDir);
  // CreateDirectory makes only the last level of the path; the folders above it must already
  // exist.
  if (GetFileAttributes(dir) == INVALID_FILE_ATTRIBUTES) CreateDirectory(dir, nullptr);
  const int d = w.m_struChanInfo.deviceIndex;
  // The window's channel may name no valid device. The picture is still taken then, with an empty
  // address and a start number of 0 in its name.
  const DEVICE_RECORD* dev = d >= 0 && d < MAX_DEVICES ? &g_DeviceTable[d] : nullptr;
  SYSTEMTIME now;
  GetLocalTime(&now);
  // The name carries the device's channel number, not the index: start 1 with index 2 gives 3.
  // Time and tick count help to keep successive pictures apart.
  std::string file = client::SnapshotFileName(
      LOCAL_SETTINGS.pictureDir, dev ? dev->address : "",
      (dev ? dev->startChannel : 0) + w.m_struChanInfo.channelIndex, now, GetTickCount());
  if (LOCAL_SETTINGS.useDecodeCard) {
    if (commands_sdk::capturePictureCard(handle, file.c_str()))
      AddLog(d, 1, "Capture picture succeed %s!", file.c_str());
    else
      MessageBox("Failed to capture picture!");
  } else if (commands_sdk::capturePicture(handle, file.c_str())) {
    AddLog(d, 1, "MVNET_CapturePicture[%s]", file.c_str());
  } else {
    AddLog(d, 2, "MVNET_CapturePicture[%s]", file.c_str());
    client::langBox("bmp抓图失败", "bmp snatch failed", this);
  }
}

void CMirovarDlg::OnBtnRecordCmd() {
  // With automatic recording on, the button does not switch the selected window itself; the
  // schedule decides. SendMessage returns only after the timer handler has run.
  if (LOCAL_SETTINGS.autoRecord) {
    // The schedule check of timer 3, at once.
    SendMessage(WM_TIMER, TIMER_RECORD_SCHEDULE, 0);
    return;
  }
  if (m_iCurWndIndex < 0 || m_iCurWndIndex >= MAX_OUTPUT_WINDOWS) return;
  CDlgOutput& w = g_OutputWindows[m_iCurWndIndex];
  // The button is a toggle. Stopping comes first and needs no other test; starting needs a running
  // preview, and the record folder is prepared only once that is certain.
  if (w.m_bRecord) {
    w.StopLocalRecord();
  } else if (w.m_lPlayHandle >= 0 && PrepareRecordDir()) {
    w.StartLocalRecord();
  }
}

void CMirovarDlg::OnSelNetDelay() {
  if (m_iCurWndIndex < 0 || m_iCurWndIndex >= MAX_OUTPUT_WINDOWS) return;
  static const int kFrames[5] = {1, 6, 15, 30, 45};
  int sel = m_comboNetDelay.GetCurSel();
  // List positions map to 1, 6, 15, 30 and 45, so position 3 stores 30. With no choice, 15 is
  // used.
  g_OutputWindows[m_iCurWndIndex].m_iNetDelayBufNum = sel >= 0 && sel < 5 ? kFrames[sel] : 15;
}

// --- page commands ------------------------------------------------------------------------

void CMirovarDlg::runPage(const client::PagePlan& plan, int pauseMs) {
  // The running previews end first, because the windows are about to be given other channels.
  StopAllPreviews();
  for (int i = 0; i < plan.count; ++i) {
    // Window i takes play list entry first + i: a plan with first 8 and count 4 puts entries 8 to
    // 11 into windows 0 to 3. The plan itself must stay within the play list and the window array.
    const PLAYLIST_ENTRY& e = g_PlayList[plan.first + i];
    // An entry without a valid device or channel is passed over and its window stays empty; later
    // entries keep their own windows and do not move up.
    if (e.deviceIndex < 0 || e.deviceIndex >= MAX_DEVICES || e.channelIndex < 0 ||
        e.channelIndex >= MAX_CHANNELS)
      continue;
    g_OutputWindows[i].StartPreview(&g_DeviceTable[e.deviceIndex].channels[e.channelIndex],
                                    FindChanItem(e.deviceIndex, e.channelIndex));
    // The pause spaces out the starts and holds up this thread meanwhile: four windows at 100 ms
    // take at least 400 ms.
    if (pauseMs > 0) Sleep(static_cast<DWORD>(pauseMs));
  }
}

namespace {
// Full screen and the single window are left before another page is shown.
void leaveSingleAndFullScreen(CMirovarDlg& main, int visible) {
  // Must be worked out before the two settings are cleared, otherwise the windows would keep the
  // single or full screen layout.
  bool relayout = LOCAL_SETTINGS.windowFullScreen || LOCAL_SETTINGS.singleWindow;
  if (LOCAL_SETTINGS.windowFullScreen) {
    LOCAL_SETTINGS.windowFullScreen = 0;
    preview_sdk::fullScreen(main, FALSE);
  }
  LOCAL_SETTINGS.singleWindow = 0;
  if (relayout) main.ArrangeOutputWindows(visible);
}
}  // namespace

void CMirovarDlg::CycleStep() {
  client::PageState s = client::CurrentPageState();
  client::PagePlan plan = client::CycleStep(s, m_iWndCount);
  // When there is no page to show, the previews keep running and the stored state is left
  // untouched.
  if (!plan.run) return;
  runPage(plan, 0);
  client::StorePageState(s);
}

void CMirovarDlg::NextPage() {
  leaveSingleAndFullScreen(*this, m_iWndCount);
  client::PageState s = client::CurrentPageState();
  client::PagePlan plan = client::NextPage(s, m_iWndCount);
  // Stored before the page runs, and even when the plan has nothing to run, unlike in CycleStep.
  client::StorePageState(s);
  if (plan.run) runPage(plan, 100);
  UpdatePlayButton();
}

void CMirovarDlg::PreviousPage() {
  client::PageState s = client::CurrentPageState();
  // There must be more than one page's worth of entries behind the position: with 4 windows,
  // position 4 is refused and position 8 goes on. The test comes before full screen is left, so a
  // refused command changes nothing on the screen.
  if (m_iWndCount <= 0 || m_iWndCount >= s.position) return;
  leaveSingleAndFullScreen(*this, m_iWndCount);
  client::PagePlan plan = client::PreviousPage(s, m_iWndCount);
  client::StorePageState(s);
  if (plan.run) runPage(plan, 100);
}

void CMirovarDlg::PauseResumeCycle() {
  if (LOCAL_SETTINGS.cyclePaused) {
    // Resuming shows the next page at once instead of after a whole interval.
    CycleStep();
    UINT_PTR& slot = timerSlot(TIMER_CYCLE);
    // A slot that already holds a timer is kept, so a second one is not started. The setting is in
    // seconds and the timer in milliseconds: 20 becomes 20000.
    if (!slot) slot = SetTimer(TIMER_CYCLE, static_cast<UINT>(LOCAL_SETTINGS.cycleSeconds) * 1000, nullptr);
    LOCAL_SETTINGS.cyclePaused = 0;
  } else {
    LOCAL_SETTINGS.cyclePaused = 1;
    KillTimer(TIMER_CYCLE);
    // The slot must return to 0 with the timer, because resuming sets a new one only when it finds
    // 0.
    timerSlot(TIMER_CYCLE) = 0;
  }
  UpdatePlayButton();
}

// --- alarm state --------------------------------------------------------------------------

void CMirovarDlg::ClearAlarmState(int d, int c) {
  if (d < 0 || d >= MAX_DEVICES) return;
  DEVICE_RECORD& dev = g_DeviceTable[d];
  auto clearChannel = [&](int i) {
    dev.channels[i].alarm = 0;
    AddLog(m_iCurDeviceIndex, 1, "ch[%d] clear alarm status", dev.startChannel + i);
    // Posted, not sent: the display is refreshed later from the message loop, after the record has
    // been changed.
    PostMessage(WM_CHANNEL_STATE, static_cast<WPARAM>(d), static_cast<LPARAM>(i));
  };
  // A negative channel stands for the whole device: its own alarm mark and the enabled channels in
  // alarm. A single channel leaves the device's mark as it is.
  if (c < 0) {
    if (dev.alarmState) {
      dev.alarmState = 0;
      PostMessage(WM_DEVICE_STATE, reinterpret_cast<WPARAM>(FindDeviceItem(d)),
                  static_cast<LPARAM>(d));
    }
    for (int i = 0; i < MAX_CHANNELS; ++i)
      if (dev.channels[i].enabled && dev.channels[i].alarm) clearChannel(i);
  } else if (c < MAX_CHANNELS && dev.channels[c].alarm) {
    clearChannel(c);
  }
}

// --- exit ---------------------------------------------------------------------------------

void CMirovarDlg::OnBtnExitAsk() {
  // Callbacks and the log stop while the question is up; Cancel brings them back.
  g_bExiting = 1;
  // The flag is raised before the question and stays up when the answer is yes, so ExitClient runs
  // with it set.
  if (!client::langConfirm("确定要退出吗?", "Sure to exit?", this)) {
    g_bExiting = 0;
    return;
  }
  ExitClient();
}

// --- lists --------------------------------------------------------------------------------

void CMirovarDlg::OnBtnListClear() {
  if (!client::langConfirm("确定清空列表吗?", "Sure to clear list?", this)) return;
  // Selector 1 is the alarm list; any other value means the operation list.
  if (m_iListSelector == 1) {
    m_listAlarm.DeleteAllItems();
    // Emptying the alarm list also resets the alarm marks, but only for devices whose alarm handle
    // is open.
    for (int d = 0; d < MAX_DEVICES; ++d)
      if (g_DeviceTable[d].alarmHandle >= 0) ClearAlarmState(d, -1);
  } else {
    m_listOperation.DeleteAllItems();
  }
}

void CMirovarDlg::OnBtnListSave() {
  // While the log already goes to a file, no copy of the list is written.
  if (LOCAL_SETTINGS.logToFile) return;
  const bool alarm = m_iListSelector == 1;
  SYSTEMTIME now;
  GetLocalTime(&now);
  std::string name = client::ListCopyName(LOCAL_SETTINGS.configFileDir, alarm, now);
  // The alarm list is copied with 3 columns and the operation list with 5; the same alarm flag
  // goes to the name and the writer, so the three must agree.
  auto rows = alarm ? listRows(m_listAlarm, 3) : listRows(m_listOperation, 5);
  if (client::WriteListCopy(name, alarm, rows) == client::ListCopyResult::CreateFailed)
    client::langBox("文件创建失败", "create file failed", this);
}

void CMirovarDlg::OnBtnListConfig() {
  CDlgLocalLogConfig dlg;
  dlg.DoModal();
}

void CMirovarDlg::copyOperationRow(int row) {
  // A click on the empty part of the list reports row -1, which is turned away here and leaves the
  // clipboard as it was.
  if (row < 0 || row >= m_listOperation.GetItemCount()) return;
  CString text = m_listOperation.GetItemText(row, 3);
  if (QClipboard* clip = QGuiApplication::clipboard()) clip->setText(QString::fromUtf8(text.GetString()));
}

void CMirovarDlg::OnClickOperationList(NMHDR* nm, LRESULT* result) {
  *result = 0;
  if (auto* item = reinterpret_cast<NMITEMACTIVATE*>(nm)) copyOperationRow(item->iItem);
}

// A row chosen by the keys is copied as a clicked one is.
void CMirovarDlg::OnItemChangedOperationList(NMHDR* nm, LRESULT* result) {
  *result = 0;
  auto* change = reinterpret_cast<NMLISTVIEW*>(nm);
  // Only the step from unselected to selected counts. Without the test of the old state, other
  // state changes of a row already selected, such as its focus, would copy it again.
  if (change && (change->uChanged & LVIF_STATE) && (change->uNewState & LVIS_SELECTED) &&
      !(change->uOldState & LVIS_SELECTED))
    copyOperationRow(change->iItem);
}

void CMirovarDlg::OnDblClkOperationList(NMHDR* nm, LRESULT* result) {
  *result = 0;
  auto* item = reinterpret_cast<NMITEMACTIVATE*>(nm);
  if (!item || item->iItem < 0 || item->iItem >= m_listOperation.GetItemCount()) return;
  CString text = m_listOperation.GetItemText(item->iItem, 5);
  // A text of length 3 or less opens no box.
  if (text.GetLength() > 3) MessageBox(text);
}

// Hides or brings back whatever the current page shows in the area an enlarged list grows over:
// the configuration panes on page 1, playback on page 2, the preview windows otherwise.
void CMirovarDlg::showPageContent(bool show) {
  const int cmd = show ? SW_SHOW : SW_HIDE;
  if (m_iPage == 1) {
    if (show) {
      if (m_pDlgConfigAll) m_pDlgConfigAll->ShowLastPane();
    } else {
      // Any of the panes may be showing, so all four are hidden; each is tested first because it
      // may not have been created yet.
      for (CDialog* p : {static_cast<CDialog*>(m_pDlgRemoteCfg), static_cast<CDialog*>(m_pDlgLocalConfig),
                         static_cast<CDialog*>(m_pDlgIPAccess), static_cast<CDialog*>(m_pDlgHardDiskCfg)})
        if (p && p->GetSafeHwnd()) p->ShowWindow(SW_HIDE);
      if (m_pDlgRemoteCfg && m_pDlgRemoteCfg->GetSafeHwnd()) m_pDlgRemoteCfg->ShowPage(8);
    }
  } else if (m_iPage == 2) {
    if (m_pDlgPlayBack && m_pDlgPlayBack->GetSafeHwnd()) {
      if (show) m_pDlgPlayBack->ShowCurrentPage();
      m_pDlgPlayBack->ShowWindow(cmd);
    }
  } else {
    if (show) {
      // The single window view must come back with one window, not with the full count.
      ArrangeOutputWindows(LOCAL_SETTINGS.singleWindow ? 1 : m_iWndCount);
    } else {
      for (CDlgOutput& o : g_OutputWindows)
        if (o.GetSafeHwnd()) o.ShowWindow(SW_HIDE);
    }
  }
}

void CMirovarDlg::toggleListSize(int which) {
  CListCtrl& list = which == 0 ? m_listOperation : m_listAlarm;
  RECT r;
  // The rectangle arrives in screen coordinates, while MoveWindow takes those of the parent, hence
  // the conversion.
  list.GetWindowRect(&r);
  ScreenToClient(&r);
  if (!m_iListEnlarged[which]) {
    m_iListEnlarged[which] = 1;
    // The bottom edge stays in place: a list from 600 to 700 becomes one from 25 to 700. The
    // shrinking branch must use the same lift to land on the old position.
    list.MoveWindow(r.left, r.top - kListLift, r.right - r.left, r.bottom - r.top + kListLift);
    // The enlarged list lies over the buttons of the bottom row it grows across (管理, 智能配置,
    // test), not under them.
    list.SetWindowPos(nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    showPageContent(false);
  } else {
    m_iListEnlarged[which] = 0;
    list.MoveWindow(r.left, r.top + kListLift, r.right - r.left, r.bottom - r.top - kListLift);
    showPageContent(true);
  }
  // In full screen the list is resized but not shown.
  if (!LOCAL_SETTINGS.windowFullScreen) list.ShowWindow(SW_SHOW);
}

void CMirovarDlg::RestoreListSize() {
  // Used when the page changes. It undoes the enlargement as toggleListSize does but does not show
  // the old page's content again, since the caller is about to put another page there.
  for (int which = 0; which < 2; ++which) {
    if (!m_iListEnlarged[which]) continue;
    CListCtrl& list = which == 0 ? m_listOperation : m_listAlarm;
    RECT r;
    list.GetWindowRect(&r);
    ScreenToClient(&r);
    list.MoveWindow(r.left, r.top + kListLift, r.right - r.left, r.bottom - r.top - kListLift);
    m_iListEnlarged[which] = 0;
  }
}

void CMirovarDlg::OnColumnClickOperation(NMHDR*, LRESULT* result) {
  *result = 0;
  toggleListSize(0);
}
void CMirovarDlg::OnColumnClickAlarm(NMHDR*, LRESULT* result) {
  *result = 0;
  toggleListSize(1);
}

// --- pages --------------------------------------------------------------------------------

void CMirovarDlg::OnBtnConfigPage() {
  // Pressing the button again on its own page does nothing, so the panes are not laid out twice.
  if (m_iPage == 1) return;
  m_iPage = 1;
  RestoreListSize();
  ShowPreviewWindows(FALSE);
  if (m_pDlgPlayBack && m_pDlgPlayBack->GetSafeHwnd()) m_pDlgPlayBack->HideAllPages();
  if (!m_pDlgConfigAll->IsWindowVisible()) {
    const int x = m_rcVideoArea.left - 2, y = m_rcVideoArea.top - 2;
    // The third value is a width, so the right edge lies at 950 whatever x is: x of 10 gives 940.
    // coverRightColumn tests against this same rectangle, and the two must change together.
    for (CDialog* p : {static_cast<CDialog*>(m_pDlgRemoteCfg), static_cast<CDialog*>(m_pDlgLocalConfig),
                       static_cast<CDialog*>(m_pDlgIPAccess), static_cast<CDialog*>(m_pDlgHardDiskCfg)})
      p->MoveWindow(x, y, 950 - x, m_rcVideoArea.bottom - y);
    const RECT& c = m_rcControlPane;
    m_pDlgConfigAll->MoveWindow(c.left, c.top, c.right - c.left, c.bottom - c.top);
    m_pDlgConfigAll->ShowWindow(SW_SHOW);
  }
  // The covered controls are hidden before the last pane is brought up over them.
  coverRightColumn(true);
  m_pDlgConfigAll->ShowLastPane();
}

// The configuration panes lie over the right column's buttons and lists (the tree's corner
// excepted, the tree lies above them): while they show, what they cover is hidden, so that no Tab
// or arrow reaches it unseen; it comes back with the page's end.
void CMirovarDlg::coverRightColumn(bool covered) {
  if (!covered) {
    // Exactly the controls hidden by the covering are shown again; one that was already hidden for
    // another reason is not in the list and stays hidden.
    for (CWnd* c : m_coveredByConfig) c->ShowWindow(SW_SHOW);
    m_coveredByConfig.clear();
    return;
  }
  // A filled list means the column is already covered. Going on would add nothing useful and could
  // mix in controls hidden later.
  if (!m_coveredByConfig.empty()) return;
  const RECT pane{m_rcVideoArea.left - 2, m_rcVideoArea.top - 2, 950, m_rcVideoArea.bottom};
  for (CWnd* c : controls()) {
    if (c->GetDlgCtrlID() == static_cast<int>(IDC_TREE_DEVICE) || !c->IsWindowVisible()) continue;
    RECT r{};
    c->GetWindowRect(&r);
    ScreenToClient(&r);
    // Only a control lying wholly inside the pane is hidden; one that sticks out on any side stays
    // visible and reachable.
    if (r.left >= pane.left && r.top >= pane.top && r.right <= pane.right && r.bottom <= pane.bottom) {
      c->ShowWindow(SW_HIDE);
      m_coveredByConfig.push_back(c);
    }
  }
}

void CMirovarDlg::OnBtnPlaybackPage() {
  if (m_iPage == 2) return;
  m_iPage = 2;
  RestoreListSize();
  ShowPreviewWindows(FALSE);
  // These panes are used without a null test, so they must exist before the playback page can be
  // opened.
  for (CDialog* p : {static_cast<CDialog*>(m_pDlgRemoteCfg), static_cast<CDialog*>(m_pDlgLocalConfig),
                     static_cast<CDialog*>(m_pDlgIPAccess), static_cast<CDialog*>(m_pDlgHardDiskCfg),
                     static_cast<CDialog*>(m_pDlgConfigAll)})
    p->ShowWindow(SW_HIDE);
  // The buttons and lists return only after the panes that lay over them are gone.
  coverRightColumn(false);
  if (!m_pDlgPlayBack->IsWindowVisible()) {
    const int x = m_rcVideoArea.left - 2, y = m_rcVideoArea.top - 2;
    // The window reaches 2 pixels past the video area at the top and bottom: with top 50 and
    // bottom 600 it starts at 48 and is 554 high, ending at 602.
    m_pDlgPlayBack->MoveWindow(x, y, 950 - x, m_rcVideoArea.bottom + 2 - y);
    m_pDlgPlayBack->ShowCurrentPage();
    m_pDlgPlayBack->ShowWindow(SW_SHOW);
  }
}

void CMirovarDlg::ShowPreviewPage() { OnBtnBackToPreview(); }

void CMirovarDlg::ShowPage(client::MainPage page) {
  switch (page) {
    case client::MainPage::Configuration: OnBtnConfigPage(); break;
    case client::MainPage::Playback: OnBtnPlaybackPage(); break;
    // Any page other than these two, an unexpected value included, leads back to the preview.
    default: ShowPreviewPage(); break;
  }
}
