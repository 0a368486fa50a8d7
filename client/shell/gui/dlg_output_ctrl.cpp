/*
 * Turns clicks, slider moves and list choices into camera commands sent through the MVNet SDK, and
 * logs the outcomes. A handler takes the currently selected window, device and channel and passes
 * them to one of four helpers, which send by the live preview handle where they can and otherwise
 * by the device's login and channel number. The speed chosen in the pane is shared state that the
 * movement helper reads at each call, while picture values and volume live in LOCAL_SETTINGS. The
 * preset and cruise dialogs use the same helpers, and the cruise dialog first reads a route from
 * the device so that its points can be shown.
 */
#include "dlg_output_ctrl.h"

#include <shell/client_records.h>
#include <shell/device_commands.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>

#include "commands_sdk.h"
#include "dlg_output.h"
#include "mirovar_dlg.h"

using namespace mfc;

namespace {

// "0" .. "last" as combo items.
std::string numbers(int first, int last) {
  // Items are joined by line breaks with none at either end, so numbers(1, 3) gives three items;
  // first greater than last gives an empty string.
  std::string s;
  for (int i = first; i <= last; ++i) s += (i == first ? "" : "\n") + std::to_string(i);
  return s;
}

// The dialog templates below take c_str() of these strings, so the strings must be defined above
// them (objects in one source file are initialised in order) and must not change afterwards. Lists
// that start at 0 have an item index equal to the number shown, and the handlers use the index
// directly as the value.
const std::string kNumbers0To256 = numbers(0, 256);
const std::string kNumbers0To257 = numbers(0, 257);
const std::string kNumbers0To255 = numbers(0, 255);
const std::string kNumbers0To32 = numbers(0, 32);
// The default entry takes index 0, so index 1 is speed 1 and index 7 is speed 7; OnSelSpeed stores
// the index as it is.
const std::string kSpeeds = "默认\n" + numbers(1, 7);
// The heading takes index 0, which makes index 1 route 1 and index 16 route 16.
const std::string kRoutes = "巡航路径\n" + numbers(1, 16);

// The result is a usable index into g_OutputWindows in every case: no main dialog gives 0, and a
// current index of -1 is raised to 0.
int selectedWindow() {
  CMirovarDlg* main = mainDlg();
  int w = main ? main->GetCurWndIndex() : 0;
  return std::clamp(w, 0, MAX_OUTPUT_WINDOWS - 1);
}

LONG selectedHandle() { return g_OutputWindows[selectedWindow()].m_lPlayHandle; }
int curDevice() { return g_pMainDlg ? g_pMainDlg->GetCurDeviceIndex() : -1; }
int curChannel() { return g_pMainDlg ? g_pMainDlg->GetCurChanIndex() : -1; }
// Without a main dialog or pane this gives 0, the value that makes PTZControlCmd choose the calls
// without a speed.
int ptzSpeed() {
  CMirovarDlg* main = mainDlg();
  return main && main->outputCtrlPane() ? main->outputCtrlPane()->m_iPTZSpeed : 0;
}

// A log line about the selected preview window.
#define windowLog(level, ...) WindowLog(&g_OutputWindows[selectedWindow()], level, __VA_ARGS__)

void addLog(int device, int level, const char* format, ...) __attribute__((format(printf, 3, 4)));
// Formats here and hands the finished text on as the argument of "%s", so a percent sign in a
// channel name is not read as a format again. Text beyond 511 characters is cut. In this file
// level 1 marks a call that succeeded and 2 one that failed.
void addLog(int device, int level, const char* format, ...) {
  CMirovarDlg* main = mainDlg();
  if (!main) return;
  char text[512];
  va_list ap;
  va_start(ap, format);
  std::vsnprintf(text, sizeof(text), format, ap);
  va_end(ap);
  main->AddLog(device, level, "%s", text);
}

// The device's login and the device channel number, or false when the helpers may not call.
bool target(int device, int channel, LONG* login, LONG* number, const char** channelName) {
  // Checks both indexes before the table is touched. The outputs are written only when the result
  // is true, so callers must not read them after false.
  if (device < 0 || device >= MAX_DEVICES || channel < 0 || channel >= MAX_CHANNELS) return false;
  const DEVICE_RECORD& d = g_DeviceTable[device];
  // A negative login means that the device is not logged in. The channel number below counts from
  // the device's own first channel: with startChannel 33, channel index 2 becomes 35. The name
  // pointer refers into g_DeviceTable and is not a copy.
  if (d.loginId < 0) return false;
  *login = d.loginId;
  *number = d.startChannel + channel;
  *channelName = d.channels[channel].name;
  return true;
}

}  // namespace

// A stop of 0 starts the movement and 1 ends it. Whoever sends a start for a held movement has to
// send the matching stop with the same command.
BOOL PTZControlCmd(LONG handle, int device, int channel, int command, int stop, const char* name) {
  // Read once, so that the call and its log line show the same speed.
  const int s = ptzSpeed();
  const DWORD cmd = static_cast<DWORD>(command), st = static_cast<DWORD>(stop);
  // A live handle is enough here whatever g_bSdkDecode says, unlike in the preset, cruise and
  // track helpers.
  if (handle >= 0) {
    BOOL ok;
    // A chosen speed is tested before the blocking setting: with speed 3 the WithSpeed call is
    // made even if previewBlocking is on, and the setting only decides between the two plain calls
    // when the speed is 0.
    if (s >= 1)
      ok = MVNET_PTZControlWithSpeed(handle, cmd, st, static_cast<DWORD>(s));
    else if (LOCAL_SETTINGS.previewBlocking)
      ok = MVNET_PTZControl_EX(handle, cmd, st);
    else
      ok = MVNET_PTZControl(handle, cmd, st);
    windowLog(ok ? 1 : 2, "MVNET_PTZControl[%d]_EX %s[%d]stop[%d] speed[%d]",
              LOCAL_SETTINGS.previewBlocking, name, command, stop, s);
    return ok;
  }
  LONG login, number;
  const char* chan;
  // Returns FALSE with neither a library call nor a log line, so a caller cannot tell this from a
  // refused command by the result alone.
  if (!target(device, channel, &login, &number, &chan)) return FALSE;
  BOOL ok = s >= 1 ? MVNET_PTZControlWithSpeed_Other(login, number, cmd, st, static_cast<DWORD>(s))
                   : MVNET_PTZControl_Other(login, number, cmd, st);
  addLog(device, ok ? 1 : 2, "MVNET_PTZControl_Other \t\t\t\t%s[%d]stop[%d] speed[%d] %s", name,
         command, stop, s, chan);
  return ok;
}

// The live handle serves only while g_bSdkDecode is set. With handle 5 and decoding off, the
// command goes by login and channel number instead, so a valid handle does not rule out the second
// path. previewBlocking matters on the handle path only.
BOOL PresetCommand(LONG handle, int device, int channel, int command, int preset, const char* name) {
  const DWORD cmd = static_cast<DWORD>(command), p = static_cast<DWORD>(preset);
  if (handle >= 0 && g_bSdkDecode) {
    BOOL ok = LOCAL_SETTINGS.previewBlocking ? MVNET_PTZPreset_EX(handle, cmd, p)
                                             : MVNET_PTZPreset(handle, cmd, p);
    windowLog(ok ? 1 : 2, "MVNET_PTZPreset[%d_EX] %s[%d]presetindex[%d]",
              LOCAL_SETTINGS.previewBlocking, name, command, preset);
    return ok;
  }
  LONG login, number;
  const char* chan;
  if (!target(device, channel, &login, &number, &chan)) return FALSE;
  BOOL ok = MVNET_PTZPreset_Other(login, number, cmd, p);
  addLog(device, ok ? 1 : 2, "MVNET_PTZPreset_Other %s %s[%d]presetindex[%d]", chan, name, command,
         preset);
  return ok;
}

// Chooses its path as PresetCommand does. The meaning of input depends on the command: the cruise
// dialog passes a preset number with 30, a dwell with 31 and a speed with 32, while running and
// stopping a route pass 0 for both point and input.
BOOL CruiseCommand(LONG handle, int device, int channel, int command, BYTE route, BYTE point,
                   WORD input, const char* name) {
  const DWORD cmd = static_cast<DWORD>(command);
  if (handle >= 0 && g_bSdkDecode) {
    BOOL ok = LOCAL_SETTINGS.previewBlocking ? MVNET_PTZCruise_EX(handle, cmd, route, point, input)
                                             : MVNET_PTZCruise(handle, cmd, route, point, input);
    windowLog(ok ? 1 : 2, "MVNET_PTZCruise[%d_EX] %s cruise[%d] point[%d] input[%d]",
              LOCAL_SETTINGS.previewBlocking, name, route, point, input);
    return ok;
  }
  LONG login, number;
  const char* chan;
  if (!target(device, channel, &login, &number, &chan)) return FALSE;
  BOOL ok = MVNET_PTZCruise_Other(login, number, cmd, route, point, input);
  addLog(device, ok ? 1 : 2, "MVNET_PTZCruise_Other %s cruise[%d] point[%d] input[%d] %s", name,
         route, point, input, chan);
  return ok;
}

// Chooses its path as PresetCommand does, but the command is the only value sent, with no route or
// index to say which track is meant.
BOOL TrackCommand(LONG handle, int device, int channel, int command, const char* name) {
  const DWORD cmd = static_cast<DWORD>(command);
  if (handle >= 0 && g_bSdkDecode) {
    BOOL ok = LOCAL_SETTINGS.previewBlocking ? MVNET_PTZTrack_EX(handle, cmd)
                                             : MVNET_PTZTrack(handle, cmd);
    windowLog(ok ? 1 : 2, "MVNET_PTZTrack[%d_EX] %s[%d]", LOCAL_SETTINGS.previewBlocking, name,
              command);
    return ok;
  }
  LONG login, number;
  const char* chan;
  if (!target(device, channel, &login, &number, &chan)) return FALSE;
  BOOL ok = MVNET_PTZTrack_Other(login, number, cmd);
  // A track carries no preset: the place of its index shows 0.
  if (ok)
    addLog(device, 1, "MVNET_PTZTrack_Other %s %s[%d]presetindex[%d]", chan, name, command, 0);
  else
    addLog(device, 2, "MVNET_PTZTrack_Othe %s %s[%d]presetindex[%d]", chan, name, command, 0);
  return ok;
}

// --- CPTZButton ---------------------------------------------------------------------------

namespace {
// Numbers buttons in the order in which they are constructed. The pane replaces these numbers with
// 0 to 9 in its own constructor, so they last only for buttons created elsewhere.
int gPTZButtonCount = 0;
}

BEGIN_MESSAGE_MAP(CPTZButton, CButton)
  ON_WM_LBUTTONDOWN()
  ON_WM_LBUTTONUP()
END_MESSAGE_MAP()

CPTZButton::CPTZButton() : m_iCommandIndex(gPTZButtonCount++) {}

void CPTZButton::OnLButtonDown(UINT, CPoint) {
  // The index selects an entry of kPTZButtonCommands, so one outside the table sends nothing.
  if (m_iCommandIndex < 0 || m_iCommandIndex >= client::kPTZButtonCount) return;
  const auto& c = client::kPTZButtonCommands[m_iCommandIndex];
  // The handle is kept from press to release, so the stop goes to the preview that was started
  // even if another window has been selected meanwhile.
  m_lRealHandle = selectedHandle();
  PTZControlCmd(m_lRealHandle, curDevice(), curChannel(), c.command, 0, c.name);
}

void CPTZButton::OnLButtonUp(UINT, CPoint) {
  // Starts as FALSE so that an index without a command ends in the same message as a stop that
  // failed or could not be sent.
  BOOL ok = FALSE;
  if (m_iCommandIndex >= 0 && m_iCommandIndex < client::kPTZButtonCount) {
    const auto& c = client::kPTZButtonCommands[m_iCommandIndex];
    ok = PTZControlCmd(m_lRealHandle, curDevice(), curChannel(), c.command, 1, c.name);
  }
  if (!ok) AfxMessageBox("云台控制失败");
}

// --- the pane -----------------------------------------------------------------------------

MFC_DIALOG_TEMPLATE({IDD_DLG_OUTPUT_CTRL, "", 155, 230, Units::Pixels, kChildDialog, {
  {0, Kind::GroupBox, "云台控制", 2, 2, 150, 225, 0},
  {IDC_OC_UP, Kind::Button, "上", 55, 20, 40, 26, 0},
  {IDC_OC_LEFT, Kind::Button, "左", 10, 50, 40, 26, 0},
  {IDC_OC_RIGHT, Kind::Button, "右", 100, 50, 40, 26, 0},
  {IDC_OC_DOWN, Kind::Button, "下", 55, 80, 40, 26, 0},
  {0, Kind::Static, "调焦", 10, 118, 36, 20, 0},
  {IDC_OC_ZOOM_IN, Kind::Button, "缩", 50, 115, 40, 24, 0},
  {IDC_OC_ZOOM_OUT, Kind::Button, "伸", 100, 115, 40, 24, 0},
  {0, Kind::Static, "聚焦", 10, 146, 36, 20, 0},
  {IDC_OC_FOCUS_NEAR, Kind::Button, "近", 50, 143, 40, 24, 0},
  {IDC_OC_FOCUS_FAR, Kind::Button, "远", 100, 143, 40, 24, 0},
  {0, Kind::Static, "光圈", 10, 174, 36, 20, 0},
  {IDC_OC_IRIS_OPEN, Kind::Button, "大", 50, 171, 40, 24, 0},
  {IDC_OC_IRIS_CLOSE, Kind::Button, "小", 100, 171, 40, 24, 0},
  {0, Kind::Static, "云台速度", 10, 202, 60, 20, 0},
  {IDC_OC_SPEED, Kind::DropList, kSpeeds.c_str(), 75, 199, 70, 24, 0},
  // Kept hidden: the picture sliders, presets, cruises and tracks.
  {0, Kind::Static, "亮度", 0, 0, 1, 1, kHidden},
  {IDC_OC_BRIGHTNESS, Kind::Slider, "", 0, 0, 100, 20, kHidden},
  {0, Kind::Static, "对比度", 0, 0, 1, 1, kHidden},
  {IDC_OC_CONTRAST, Kind::Slider, "", 0, 0, 100, 20, kHidden},
  {0, Kind::Static, "饱和度", 0, 0, 1, 1, kHidden},
  {IDC_OC_SATURATION, Kind::Slider, "", 0, 0, 100, 20, kHidden},
  {0, Kind::Static, "色度", 0, 0, 1, 1, kHidden},
  {IDC_OC_HUE, Kind::Slider, "", 0, 0, 100, 20, kHidden},
  {0, Kind::Static, "音量", 0, 0, 1, 1, kHidden},
  {IDC_OC_VOLUME, Kind::Slider, "", 0, 0, 100, 20, kHidden},
  {IDC_OC_DEFAULT, Kind::Button, "默认值", 0, 0, 60, 24, kHidden},
  {0, Kind::GroupBox, "预置点", 0, 0, 1, 1, kHidden},
  {IDC_OC_PRESET, Kind::DropList, kNumbers0To256.c_str(), 0, 0, 60, 24, kHidden},
  {IDC_OC_PRESET_CALL, Kind::Button, "调用", 0, 0, 40, 24, kHidden},
  {IDC_OC_PRESET_SET, Kind::Button, "设置", 0, 0, 40, 24, kHidden},
  {0, Kind::GroupBox, "巡航路径", 0, 0, 1, 1, kHidden},
  {IDC_OC_CRUISE, Kind::DropList, kNumbers0To256.c_str(), 0, 0, 60, 24, kHidden},
  {IDC_OC_CRUISE_CALL, Kind::Button, "调用", 0, 0, 40, 24, kHidden},
  {IDC_OC_CRUISE_SET, Kind::Button, "设置", 0, 0, 40, 24, kHidden},
  {0, Kind::GroupBox, "轨迹记录", 0, 0, 1, 1, kHidden},
  {IDC_OC_TRACK_START, Kind::Button, "开始", 0, 0, 40, 24, kHidden},
  {IDC_OC_TRACK_STOP, Kind::Button, "停止", 0, 0, 40, 24, kHidden},
  {IDC_OC_TRACK_RUN, Kind::Button, "运行", 0, 0, 40, 24, kHidden},
}});

BEGIN_MESSAGE_MAP(CDlgOutputCtrl, CDialog)
  ON_CBN_SELCHANGE(IDC_OC_SPEED, OnSelSpeed)
  ON_WM_HSCROLL()
  ON_BN_CLICKED(IDC_OC_DEFAULT, OnBtnDefault)
  ON_BN_CLICKED(IDC_OC_PRESET_CALL, OnBtnPresetCall)
  ON_BN_CLICKED(IDC_OC_PRESET_SET, OnBtnPresetSet)
  ON_BN_CLICKED(IDC_OC_CRUISE_CALL, OnBtnCruiseCall)
  ON_CBN_SELCHANGE(IDC_OC_CRUISE, OnSelCruise)
  ON_BN_CLICKED(IDC_OC_CRUISE_SET, OnBtnCruiseSet)
  ON_BN_CLICKED(IDC_OC_TRACK_START, OnBtnTrackStart)
  ON_BN_CLICKED(IDC_OC_TRACK_STOP, OnBtnTrackStop)
  ON_BN_CLICKED(IDC_OC_TRACK_RUN, OnBtnTrackRun)
END_MESSAGE_MAP()

CDlgOutputCtrl::CDlgOutputCtrl() : CDialog(IDD_DLG_OUTPUT_CTRL) {
  // Each pane's buttons map to the ten commands, however many panes were made before.
  for (int i = 0; i < 10; ++i) m_btnPTZ[i].m_iCommandIndex = i;
}

// Binds the members to the template's controls. The hidden sliders and lists are bound too, so
// they must stay in the template even though they are not shown.
void CDlgOutputCtrl::DoDataExchange(CDataExchange* dx) {
  CDialog::DoDataExchange(dx);
  DDX_Control(dx, IDC_OC_VOLUME, m_sliderVolume);
  DDX_Control(dx, IDC_OC_HUE, m_sliderHue);
  DDX_Control(dx, IDC_OC_SATURATION, m_sliderSaturation);
  DDX_Control(dx, IDC_OC_CONTRAST, m_sliderContrast);
  DDX_Control(dx, IDC_OC_BRIGHTNESS, m_sliderBrightness);
  DDX_Control(dx, IDC_OC_PRESET, m_comboPreset);
  DDX_Control(dx, IDC_OC_CRUISE, m_comboCruise);
  DDX_Control(dx, IDC_OC_SPEED, m_comboPTZSpeed);
  // The order is a contract: m_btnPTZ[i] carries command index i, so kButtons[2], the left button,
  // sends kPTZButtonCommands[2]. Reordering either table alone would make buttons move the camera
  // the wrong way.
  static const UINT kButtons[10] = {IDC_OC_UP,         IDC_OC_DOWN,      IDC_OC_LEFT,
                                    IDC_OC_RIGHT,      IDC_OC_ZOOM_IN,   IDC_OC_ZOOM_OUT,
                                    IDC_OC_FOCUS_NEAR, IDC_OC_FOCUS_FAR, IDC_OC_IRIS_OPEN,
                                    IDC_OC_IRIS_CLOSE};
  for (int i = 0; i < 10; ++i) DDX_Control(dx, static_cast<int>(kButtons[i]), m_btnPTZ[i]);
}

BOOL CDlgOutputCtrl::OnInitDialog() {
  // Must come first: the base class runs DoDataExchange, and before that the slider and combo
  // members have no window to act on.
  CDialog::OnInitDialog();
  m_sliderVolume.SetRange(1, 100);
  m_sliderVolume.SetPos(50);
  // The four picture values share the range 1 to 10, and 6 is the same middle value that
  // OnBtnDefault restores.
  for (CSliderCtrl* s : {&m_sliderHue, &m_sliderSaturation, &m_sliderContrast, &m_sliderBrightness}) {
    s->SetRange(1, 10);
    s->SetPos(6);
  }
  // The list starts at "0", so index 1 selects preset 1.
  m_comboPreset.SetCurSel(1);
  m_comboCruise.SetCurSel(1);
  m_comboPTZSpeed.SetCurSel(0);
  // Kept equal to the route just selected in the list, because OnSelCruise stops the route held
  // here.
  m_iCruiseRoute = 1;
  return TRUE;
}

// Enter and Esc are swallowed before the dialog handling sees them, since the pane is a child
// dialog that must not be closed or confirmed by a key.
BOOL CDlgOutputCtrl::PreTranslateMessage(MSG* msg) {
  if (msg->message == WM_KEYDOWN && (msg->wParam == VK_RETURN || msg->wParam == VK_ESCAPE))
    return TRUE;
  return CDialog::PreTranslateMessage(msg);
}

void CDlgOutputCtrl::OnSelSpeed() {
  UpdateData(TRUE);
  // GetCurSel gives -1 when nothing is selected, which becomes 0, the device's default speed.
  // Choosing "3" gives index 3 and so speed 3, used from the next PTZControlCmd on.
  m_iPTZSpeed = std::max(0, m_comboPTZSpeed.GetCurSel());
}

// Only copies settings to the sliders. Setting a position in code sends no scroll message, so
// OnHScroll does not run and nothing goes to the SDK. The picture values belong to window w, but
// the volume is one value shared by all windows.
void CDlgOutputCtrl::ShowWindowParams(int w) {
  if (w < 0 || w >= MAX_OUTPUT_WINDOWS) return;
  const VIDEO_PARAMS& v = LOCAL_SETTINGS.videoParams[w];
  m_sliderBrightness.SetPos(v.brightness);
  m_sliderContrast.SetPos(v.contrast);
  m_sliderSaturation.SetPos(v.saturation);
  m_sliderHue.SetPos(v.hue);
  m_sliderVolume.SetPos(LOCAL_SETTINGS.volume);
}

void CDlgOutputCtrl::OnHScroll(UINT, UINT, CScrollBar* bar) {
  if (!bar) return;
  const int id = bar->GetDlgCtrlID();
  const int w = selectedWindow();
  // Volume is handled before the play handle is checked, because it also applies to voice talk,
  // which needs no preview. The setting is stored even when nothing is sounding.
  if (id == static_cast<int>(IDC_OC_VOLUME)) {
    LOCAL_SETTINGS.volume = m_sliderVolume.GetPos();
    // Scales the slider's 1 to 100 to a 16-bit volume: 50 gives 32750 and 100 gives 65500, which
    // still fits a WORD. A factor of 656 would overflow at the top.
    const WORD v = static_cast<WORD>(LOCAL_SETTINGS.volume * 655);
    // An open voice talk takes the volume alone; the preview's sound is adjusted only when there
    // is no talk and the window is previewing with sound on.
    if (g_lVoiceComHandle >= 0) {
      windowLog(1, "MVNET_SetVoiceComClientVolume");
      commands_sdk::setVoiceComClientVolume(g_lVoiceComHandle, v);
    } else if (g_OutputWindows[w].IsPreviewing() && g_OutputWindows[w].m_bSound) {
      g_OutputWindows[w].StartSound(v);
    }
    return;
  }
  LONG handle = g_OutputWindows[w].m_lPlayHandle;
  // Without a live preview the picture sliders store nothing, so videoParams keeps its values.
  if (handle < 0) return;
  VIDEO_PARAMS& p = LOCAL_SETTINGS.videoParams[w];
  if (id == static_cast<int>(IDC_OC_BRIGHTNESS)) p.brightness = m_sliderBrightness.GetPos();
  else if (id == static_cast<int>(IDC_OC_CONTRAST)) p.contrast = m_sliderContrast.GetPos();
  else if (id == static_cast<int>(IDC_OC_SATURATION)) p.saturation = m_sliderSaturation.GetPos();
  else if (id == static_cast<int>(IDC_OC_HUE)) p.hue = m_sliderHue.GetPos();
  else return;
  // The library takes the four values together, so moving one slider sends the other three again
  // from the settings.
  if (!commands_sdk::clientSetVideoEffect(handle, static_cast<DWORD>(p.brightness),
                                  static_cast<DWORD>(p.contrast), static_cast<DWORD>(p.saturation),
                                  static_cast<DWORD>(p.hue))) {
    windowLog(2, "MVNET_ClientSetVideoEffect");
    MessageBox("设置视频参数失败");
  }
}

// Resets the selected window's picture values to 6 even without a preview, in which case only the
// settings change and no effect call is made. As in OnHScroll, voice talk comes before the
// window's sound.
void CDlgOutputCtrl::OnBtnDefault() {
  const int w = selectedWindow();
  VIDEO_PARAMS& p = LOCAL_SETTINGS.videoParams[w];
  p.brightness = p.contrast = p.saturation = p.hue = 6;
  if (g_OutputWindows[w].m_lPlayHandle >= 0)
    commands_sdk::clientSetVideoEffect(g_OutputWindows[w].m_lPlayHandle, 6, 6, 6, 6);
  LOCAL_SETTINGS.volume = 50;
  if (g_lVoiceComHandle >= 0) {
    BOOL ok = commands_sdk::setVoiceComClientVolume(g_lVoiceComHandle, 65356);
    windowLog(ok ? 1 : 2, "MVNET_SetVoiceComClientVolume volume[%d]", 65356);
  } else if (g_OutputWindows[w].m_bSound) {
    g_OutputWindows[w].StartSound(65356);  // as the system has it: 65356, not 65535
  }
  // Last, because it reads the settings written above; it moves the sliders to 6 and 50.
  ShowWindowParams(w);
}

// The list index is the preset number, and no selection counts as preset 0.
void CDlgOutputCtrl::OnBtnPresetCall() {
  PresetCommand(selectedHandle(), curDevice(), curChannel(), 39,
                std::max(0, m_comboPreset.GetCurSel()), "GOTO_PRESET");
}

void CDlgOutputCtrl::OnBtnPresetSet() {
  CDlgPTZPreset dlg;
  dlg.DoModal();
}

void CDlgOutputCtrl::OnBtnCruiseCall() {
  int route = m_comboCruise.GetCurSel();
  // Also catches -1 for no selection. The list runs to 256, which as a BYTE would turn into 0 and
  // call another route.
  if (route < 0 || route > 255) return;  // routes are bytes
  // Remembered so that OnSelCruise can later stop this route. It is set before the command and
  // stays set if the command fails.
  m_iCruiseRoute = route;
  CruiseCommand(selectedHandle(), curDevice(), curChannel(), 37, static_cast<BYTE>(route), 0, 0,
                "RUN_SEQ");
}

// Choosing another list entry stops the route last called, not the one just chosen, and starts
// nothing. If 4 was called and 7 is then picked, the stop is sent for 4. Before the first call the
// remembered route is 1, from OnInitDialog.
void CDlgOutputCtrl::OnSelCruise() {
  if (m_iCruiseRoute >= 0 && m_iCruiseRoute <= 255)
    CruiseCommand(selectedHandle(), curDevice(), curChannel(), 38,
                  static_cast<BYTE>(m_iCruiseRoute), 0, 0, "STOP_SEQ");
}

void CDlgOutputCtrl::OnBtnCruiseSet() {
  CDlgPTZCruise dlg;
  dlg.DoModal();
}

void CDlgOutputCtrl::OnBtnTrackStart() {
  // The three track buttons differ only in the command: 34 starts recording, 35 ends it and 36
  // runs the track.
  TrackCommand(selectedHandle(), curDevice(), curChannel(), 34, "STA_MEM_CRUISE");
}
void CDlgOutputCtrl::OnBtnTrackStop() {
  TrackCommand(selectedHandle(), curDevice(), curChannel(), 35, "STO_MEM_CRUISE");
}
void CDlgOutputCtrl::OnBtnTrackRun() {
  TrackCommand(selectedHandle(), curDevice(), curChannel(), 36, "RUN_CRUISE");
}

// --- presets ------------------------------------------------------------------------------

namespace {
// OnTimer and OnDestroy must use the same id, as OnTimer ignores all others.
constexpr UINT_PTR kWiperTimer = 1;
}

MFC_DIALOG_TEMPLATE({IDD_DLG_PTZ_PRESET, "预置点设置", 300, 160, Units::Pixels, 0, {
  {IDC_PP_PRESET, Kind::DropList, kNumbers0To257.c_str(), 15, 15, 80, 24, 0},
  {IDC_PP_ADD, Kind::Button, "添加", 110, 13, 80, 26, 0},
  {IDC_PP_DELETE, Kind::Button, "删除", 200, 13, 80, 26, 0},
  {IDC_PP_AUTO_PAN_TRAN, Kind::Button, "AUTO_PAN_TRAN", 15, 55, 130, 26, 0},
  {IDC_PP_AUTO_PAN, Kind::Button, "AUTO_PAN", 155, 55, 130, 26, 0},
  {IDC_PP_LIGHT, Kind::Button, "Light", 15, 90, 130, 26, 0},
  {IDC_PP_WIPER, Kind::Button, "Wiper", 155, 90, 130, 26, 0},
}});

BEGIN_MESSAGE_MAP(CDlgPTZPreset, CDialog)
  ON_BN_CLICKED(IDC_PP_ADD, OnBtnAdd)
  ON_BN_CLICKED(IDC_PP_DELETE, OnBtnDelete)
  ON_BN_CLICKED(IDC_PP_AUTO_PAN_TRAN, OnBtnAutoPanTran)
  ON_BN_CLICKED(IDC_PP_AUTO_PAN, OnBtnAutoPan)
  ON_BN_CLICKED(IDC_PP_LIGHT, OnBtnLight)
  ON_BN_CLICKED(IDC_PP_WIPER, OnBtnWiper)
  ON_WM_TIMER()
  ON_WM_DESTROY()
END_MESSAGE_MAP()

BOOL CDlgPTZPreset::OnInitDialog() {
  CDialog::OnInitDialog();
  static_cast<CComboBox*>(GetDlgItem(IDC_PP_PRESET))->SetCurSel(1);
  return TRUE;
}

// The list starts at "0", so its index is the preset number; no selection gives 0.
int CDlgPTZPreset::selected() const {
  return std::max(0, static_cast<CComboBox*>(GetDlgItem(IDC_PP_PRESET))->GetCurSel());
}

void CDlgPTZPreset::OnBtnAdd() {
  PresetCommand(selectedHandle(), curDevice(), curChannel(), 8, selected(), "SET_PRESET");
}
void CDlgPTZPreset::OnBtnDelete() {
  PresetCommand(selectedHandle(), curDevice(), curChannel(), 9, selected(), "CLE_PRESET");
}

// The frame goes through a live preview handle only; there is no way by login here. Its last byte
// is the XOR of the seven before it: A0, 07, 63 and AF give 6B, the zeros adding nothing. A
// different preset or address therefore needs a new last byte too.
void CDlgPTZPreset::OnBtnAutoPanTran() {
  LONG handle = selectedHandle();
  if (handle < 0) return;
  // Pelco-P: address 0, call preset 99.
  char frame[8] = {static_cast<char>(0xA0), 0x00, 0x00, 0x07, 0x00, 0x63,
                   static_cast<char>(0xAF), 0x6B};
  // Only a failure is logged.
  if (!MVNET_TransPTZ_EX(handle, frame, sizeof(frame))) windowLog(2, "MVNET_TransPTZ_EX");
}

void CDlgPTZPreset::OnBtnAutoPan() {
  PTZControlCmd(selectedHandle(), curDevice(), curChannel(), 29, 0, "PAN_AUTO");
}

void CDlgPTZPreset::OnBtnLight() {
  // Alternates on and off fifty times: an even i sends stop 0 and an odd one stop 1, so the last
  // pass, i = 99, leaves the command stopped. The selection is looked up on each pass, and the
  // window handles no messages until the loop ends.
  for (int i = 0; i < 100; ++i)
    PTZControlCmd(selectedHandle(), curDevice(), curChannel(), 2, i % 2, "LIGHT_PWRON");
}

// The wiper runs two seconds; a timer ends it so that the window keeps working meanwhile.
void CDlgPTZPreset::OnBtnWiper() {
  // A second click during the run is ignored, so it neither sends another start nor extends the
  // two seconds.
  if (m_bWiperOn) return;
  PTZControlCmd(selectedHandle(), curDevice(), curChannel(), 3, 0, "WIPER_PWRON");
  m_bWiperOn = true;
  SetTimer(kWiperTimer, 2000, nullptr);
}

void CDlgPTZPreset::OnTimer(UINT_PTR id) {
  // The flag ensures one stop for each start: a late timer message after the stop has been sent
  // does nothing.
  if (id != kWiperTimer || !m_bWiperOn) return;
  // A window timer repeats until it is killed, so without this it would fire again every two
  // seconds.
  KillTimer(kWiperTimer);
  m_bWiperOn = false;
  PTZControlCmd(selectedHandle(), curDevice(), curChannel(), 3, 1, "WIPER_PWRON");
}

// Goes through OnTimer so that the timer is killed and the flag cleared on the way. This works
// because WM_DESTROY arrives while the window handle still exists.
void CDlgPTZPreset::OnDestroy() {
  // Closed within the two seconds: the wiper still stops.
  if (m_bWiperOn) OnTimer(kWiperTimer);
}

// --- cruise routes ------------------------------------------------------------------------

MFC_DIALOG_TEMPLATE({IDD_DLG_PTZ_CRUISE, "巡航路径", 360, 200, Units::Pixels, 0, {
  {IDC_PC_ROUTE, Kind::DropList, kRoutes.c_str(), 15, 15, 100, 24, 0},
  {0, Kind::Static, "巡航点", 15, 50, 60, 20, 0},
  {IDC_PC_POINT, Kind::DropList, kNumbers0To32.c_str(), 80, 48, 70, 24, 0},
  {0, Kind::Static, "预置点", 165, 50, 60, 20, 0},
  {IDC_PC_PRESET, Kind::DropList, kNumbers0To255.c_str(), 230, 48, 70, 24, 0},
  {0, Kind::Static, "时间", 15, 85, 60, 20, 0},
  {IDC_PC_DWELL, Kind::DropList, kNumbers0To256.c_str(), 80, 83, 70, 24, 0},
  {0, Kind::Static, "速度", 165, 85, 60, 20, 0},
  {IDC_PC_SPEED, Kind::DropList, kNumbers0To256.c_str(), 230, 83, 70, 24, 0},
  {IDC_PC_ADD, Kind::Button, "添加巡航点", 15, 130, 110, 26, 0},
  {IDC_PC_DELETE, Kind::Button, "删除巡航点", 140, 130, 110, 26, 0},
}});

BEGIN_MESSAGE_MAP(CDlgPTZCruise, CDialog)
  ON_CBN_SELCHANGE(IDC_PC_ROUTE, OnSelRoute)
  ON_CBN_SELCHANGE(IDC_PC_POINT, OnSelPoint)
  ON_BN_CLICKED(IDC_PC_ADD, OnBtnAddPoint)
  ON_BN_CLICKED(IDC_PC_DELETE, OnBtnDeletePoint)
END_MESSAGE_MAP()

int CDlgPTZCruise::sel(UINT id) const {
  // Gives -1 when nothing is selected; callers raise that to 0 before using it as a number.
  return static_cast<CComboBox*>(GetDlgItem(id))->GetCurSel();
}

// Values serve directly as list indexes because the three lists start at 0. A value past the end
// of its list clears the selection, which OnBtnAddPoint would then read as 0.
void CDlgPTZCruise::showPoint(int preset, int dwell, int speed) {
  static_cast<CComboBox*>(GetDlgItem(IDC_PC_PRESET))->SetCurSel(preset);
  static_cast<CComboBox*>(GetDlgItem(IDC_PC_DWELL))->SetCurSel(dwell);
  static_cast<CComboBox*>(GetDlgItem(IDC_PC_SPEED))->SetCurSel(speed);
}

BOOL CDlgPTZCruise::OnInitDialog() {
  CDialog::OnInitDialog();
  // Taken once when the dialog opens: adding and deleting points keep using this preview for as
  // long as the dialog is up.
  m_lRealHandle = selectedHandle();
  static_cast<CComboBox*>(GetDlgItem(IDC_PC_ROUTE))->SetCurSel(1);
  // Shows the starting values 1, 2 and 30, which stay visible if readRoute finds no device or the
  // read fails. It must therefore come before readRoute, which replaces them on success.
  showPoint(m_iPreset, m_iDwell, m_iSpeed);
  readRoute();
  return TRUE;
}

void CDlgPTZCruise::OnSelRoute() { readRoute(); }

// Selecting a route always goes back to its first point. The read uses the device's login and
// channel number, so it needs no live preview.
void CDlgPTZCruise::readRoute() {
  m_iRoute = std::max(0, sel(IDC_PC_ROUTE));
  m_iPoint = 1;
  // Selecting in code raises no selection message, so OnSelPoint does not run and the point's
  // values have to be shown below.
  static_cast<CComboBox*>(GetDlgItem(IDC_PC_POINT))->SetCurSel(1);
  const int device = curDevice(), channel = curChannel();
  if (device < 0 || channel < 0) return;
  const DEVICE_RECORD& d = g_DeviceTable[device];
  const char* chan = d.channels[channel].name;
  // Read into a local first, so a failed call leaves the previous m_CruiseRet whole; the cleared
  // flag then keeps OnSelPoint from using it.
  MVNET_CRUISE_RET ret{};
  if (!MVNET_GetPTZCruise(d.loginId, d.startChannel + channel, m_iRoute, &ret)) {
    m_bRouteRead = FALSE;
    addLog(device, 2, "MVNET_GetPTZCruise %s cruise[%d] ", chan, m_iRoute);
    return;
  }
  m_CruiseRet = ret;
  m_bRouteRead = TRUE;
  // Points are numbered from 1 but stored from 0, so this is point 1, the one just selected.
  const MVNET_CRUISE_POINT& p = m_CruiseRet.points[0];
  addLog(device, 1, "MVNET_GetPTZCruise cruise[%d] point[%d]preset[%d]dwell[%d]speed[%d] %s",
         m_iRoute, 1, p.presetNumber, p.dwell, p.speed, chan);
  showPoint(p.presetNumber, p.dwell, p.speed);
}

void CDlgPTZCruise::OnSelPoint() {
  m_iPoint = std::max(0, sel(IDC_PC_POINT));
  // Point 0 has no entry in the route, since the lookup below subtracts 1; it shows zeros.
  if (m_iPoint == 0) {
    showPoint(0, 0, 0);
    return;
  }
  // Points 1 to 32 map to entries 0 to 31, so point 5 reads points[4]. The values come from the
  // last successful read, with no new request to the device.
  if (m_bRouteRead && m_iPoint <= 32) {
    const MVNET_CRUISE_POINT& p = m_CruiseRet.points[m_iPoint - 1];
    addLog(-1, 1, "MVNET_GetPTZCruise cruise[%d] point[%d]\t\t\tpreset[%d] time[%d]speed[%d]",
           m_iRoute, m_iPoint, p.presetNumber, p.dwell, p.speed);
    showPoint(p.presetNumber, p.dwell, p.speed);
  } else {
    // Fixed starting values for a route that could not be read.
    showPoint(1, 3, 29);
  }
}

// A point is written as three commands, in the order preset, dwell, speed. The first failure ends
// the sequence and nothing is undone, so commands already accepted stay in effect on the device.
void CDlgPTZCruise::OnBtnAddPoint() {
  m_iRoute = std::max(0, sel(IDC_PC_ROUTE));
  m_iPoint = std::max(0, sel(IDC_PC_POINT));
  m_iPreset = std::max(0, sel(IDC_PC_PRESET));
  m_iDwell = std::max(0, sel(IDC_PC_DWELL));
  m_iSpeed = std::max(0, sel(IDC_PC_SPEED));
  // Both fit a byte: the lists end at route 16 and point 32.
  const BYTE route = static_cast<BYTE>(m_iRoute), point = static_cast<BYTE>(m_iPoint);
  // Read once so that the three commands go to the same camera; they matter only when
  // CruiseCommand cannot use the handle.
  const int device = curDevice(), channel = curChannel();
  if (!CruiseCommand(m_lRealHandle, device, channel, 30, route, point,
                     static_cast<WORD>(m_iPreset), "FILL_PRE_SEQ"))
    return;
  if (!CruiseCommand(m_lRealHandle, device, channel, 31, route, point,
                     static_cast<WORD>(m_iDwell), "SET_SEQ_DWELL"))
    return;
  CruiseCommand(m_lRealHandle, device, channel, 32, route, point, static_cast<WORD>(m_iSpeed),
                "SET_SEQ_SPEED");
}

void CDlgPTZCruise::OnBtnDeletePoint() {
  // Route and point are read afresh from the lists, so the deletion follows what is shown at the
  // click.
  m_iRoute = std::max(0, sel(IDC_PC_ROUTE));
  m_iPoint = std::max(0, sel(IDC_PC_POINT));
  CruiseCommand(m_lRealHandle, curDevice(), curChannel(), 33, static_cast<BYTE>(m_iRoute),
                static_cast<BYTE>(m_iPoint), static_cast<WORD>(m_iPreset), "CLE_PRE_SEQ");
}
