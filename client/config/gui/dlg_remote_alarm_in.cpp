/*
 * Fills two dialogs from the bytes of one alarm input's record and writes the choices back into
 * the same bytes. The handling dialog points its base class at the handling and schedule parts,
 * keeps the record channel flags in an array of its own, and copies those back on 确定. The linkage
 * dialog shows one channel at a time: the list picks the channel, showChannel() loads the
 * controls, and storeChannel() writes them back on a channel change or on 确定. Both need m_pAlarmIn
 * set before they open and close at once with IDCANCEL when it is null.
 */
#include "dlg_remote_alarm_in.h"

#include <config/channel_codes.h>
#include <shell/client_helpers.h>
#include <shell/client_records.h>
#include <shell/main_window.h>

#include <mvnet/port_alarm_records.h>

#include <cstdio>

#include "dlg_controls.h"
#include "page_helpers.h"

using namespace mfc;
using namespace client::config;
using namespace client::config::controls;
using namespace mvnet::portrec;

namespace {

// The constructor below passes the same five ids in the same order to the base class, so a change
// here has to be made there too.
constexpr UINT kInHandling[5] = {1182, 1183, 1184, IDC_AH_OUTPUTS_ON, 1089};

// Built in a function because the handling and schedule controls come from shared builders and are
// appended to the four that belong to this dialog alone.
DialogTemplate handleTemplate() {
  DialogTemplate t{IDD_DLG_REMOTE_ALARM_IN_HANDLE, "报警输入处理", 680, 400, Units::Pixels, 0, {
    {0, Kind::Static, "触发录像通道", 360, 190, 120, 20, 0},
    {IDC_AH_RECORD_TREE, Kind::Tree, "", 360, 212, 300, 130, kCheckBoxes},
    {IDC_AH_OK, Kind::DefButton, "确定", 440, 355, 100, 28, 0},
    {IDC_AH_EXIT, Kind::Button, "退出", 560, 355, 100, 28, 0},
  }};
  for (auto& c : HandlingControls(360, 10, kInHandling, IDC_AH_OUT_TREE)) t.controls.push_back(c);
  for (auto& c : ScheduleControls(10, 10, IDC_AH_DAY, IDC_AH_COPY_TO, IDC_AH_DAY_OK, IDC_AH_DAY_COPY)) {
    if (c.id == IDC_AH_DAY_COPY) c.flags |= kDisabled;  // until a day is confirmed
    t.controls.push_back(c);
  }
  return t;
}
const DialogTemplateRegistrar kHandleTemplate(handleTemplate());

MFC_DIALOG_TEMPLATE({IDD_DLG_REMOTE_ALARM_IN_PTZ, "报警输入PTZ联动", 360, 230, Units::Pixels, 0, {
  {0, Kind::Static, "通道号", 15, 17, 60, 20, 0},
  {IDC_AP_CHANNEL, Kind::DropList, "", 80, 15, 120, 24, 0},
  {IDC_AP_PRESET_ON, Kind::Radio, "预置点", 15, 57, 80, 20, kGroup},
  {IDC_AP_CRUISE_ON, Kind::Radio, "巡航", 15, 92, 80, 20, 0},
  {IDC_AP_TRACK_ON, Kind::Radio, "轨迹", 15, 127, 80, 20, 0},
  {IDC_AP_PRESET, Kind::Edit, "", 110, 55, 60, 22, kNumber},
  {IDC_AP_PRESET_SPIN, Kind::Spin, "", 172, 55, 18, 22, 0},
  {IDC_AP_CRUISE, Kind::Edit, "", 110, 90, 60, 22, kNumber},
  {IDC_AP_CRUISE_SPIN, Kind::Spin, "", 172, 90, 18, 22, 0},
  {IDC_AP_TRACK, Kind::Edit, "", 110, 125, 60, 22, kNumber},
  {IDC_AP_TRACK_SPIN, Kind::Spin, "", 172, 125, 18, 22, 0},
  {IDC_AP_OK, Kind::DefButton, "确定", 150, 185, 90, 28, 0},
  {IDC_AP_CANCEL, Kind::Button, "取消", 250, 185, 90, 28, 0},
}});

}  // namespace

// --- handling ---

BEGIN_MESSAGE_MAP(CDlgRemoteAlarmInHandle, CDialog)
  ON_BN_CLICKED(IDC_AH_OK, OnBtnOk)
  ON_BN_CLICKED(IDC_AH_EXIT, OnBtnExit)
  ON_BN_CLICKED(IDC_AH_OUTPUTS_ON, OnCheckAlarmOut)
  ON_BN_CLICKED(IDC_AH_DAY_OK, OnBtnDayOk)
  ON_BN_CLICKED(IDC_AH_DAY_COPY, OnBtnCopyDay)
  ON_CBN_SELCHANGE(IDC_AH_DAY, OnSelchangeDay)
  ON_NOTIFY(NM_CLICK, IDC_AH_OUT_TREE, OnClickAlarmTree)
  ON_NOTIFY(TVN_KEYDOWN, IDC_AH_OUT_TREE, OnClickAlarmTree)
  ON_NOTIFY(NM_CLICK, IDC_AH_RECORD_TREE, OnClickRecordTree)
  ON_NOTIFY(TVN_KEYDOWN, IDC_AH_RECORD_TREE, OnClickRecordTree)
END_MESSAGE_MAP()

CDlgRemoteAlarmInHandle::CDlgRemoteAlarmInHandle()
    : CChannelAlarmDialog(IDD_DLG_REMOTE_ALARM_IN_HANDLE,
                          {IDC_AH_DAY, IDC_AH_COPY_TO, IDC_AH_DAY_OK, IDC_AH_DAY_COPY,
                           {1182, 1183, 1184, IDC_AH_OUTPUTS_ON, 1089}, IDC_AH_OUT_TREE}) {}

BOOL CDlgRemoteAlarmInHandle::OnInitDialog() {
  CDialog::OnInitDialog();
  if (!m_pAlarmIn) {
    EndDialog(IDCANCEL);
    return TRUE;
  }
  // Both pointers lead into the record itself, not to copies, so what is written through them
  // changes the caller's bytes directly.
  m_pHandling = m_pAlarmIn + kAiHandling;
  m_pSchedule = m_pAlarmIn + kAiSchedule;
  initAlarmParts();
  // One byte per channel is widened into the flag array. Clicks in the tree change only that
  // array, and the record's bytes wait for 确定.
  for (int i = 0; i < 64; ++i) m_records[i] = m_pAlarmIn[kAiRecord + i];
  auto* tree = static_cast<CTreeCtrl*>(GetDlgItem(IDC_AH_RECORD_TREE));
  FillRecordChannelTree(*tree, m_iDeviceIndex, m_records);
  if (m_iChanCount <= 0) {  // nothing to record or switch
    tree->EnableWindow(FALSE);
    enable(*this, IDC_AH_OUT_TREE, false);
  }
  return TRUE;
}

void CDlgRemoteAlarmInHandle::OnBtnDayOk() {
  if (confirmDay()) enable(*this, IDC_AH_DAY_COPY, true);
}

// Serves mouse clicks and key presses alike; a result of 0 leaves the tree its default handling.
void CDlgRemoteAlarmInHandle::OnClickRecordTree(NMHDR* nm, LRESULT* result) {
  if (auto* t = static_cast<CTreeCtrl*>(GetDlgItem(IDC_AH_RECORD_TREE))) CheckTree(*t).onNotify(nm, m_records, 64);
  if (result) *result = 0;
}

void CDlgRemoteAlarmInHandle::OnBtnOk() {
  // Comes first: when the day is refused, the dialog stays open and neither the channel flags nor
  // the handling word is stored.
  if (!confirmDay()) return;
  for (int i = 0; i < 64; ++i) m_pAlarmIn[kAiRecord + i] = m_records[i] ? 1 : 0;
  storeHandling();  // the whole word: bits above the five checks become 0
  EndDialog(IDOK);
}

void CDlgRemoteAlarmInHandle::OnBtnExit() { EndDialog(IDCANCEL); }

// --- PTZ linkage ---

BEGIN_MESSAGE_MAP(CDlgRemoteAlarmInPtzInvoke, CDialog)
  ON_CBN_SELCHANGE(IDC_AP_CHANNEL, OnSelchangeChannel)
  ON_BN_CLICKED(IDC_AP_PRESET_ON, OnRadioPreset)
  ON_BN_CLICKED(IDC_AP_CRUISE_ON, OnRadioCruise)
  ON_BN_CLICKED(IDC_AP_TRACK_ON, OnRadioTrack)
  ON_NOTIFY(UDN_DELTAPOS, IDC_AP_PRESET_SPIN, OnSpinPreset)
  ON_NOTIFY(UDN_DELTAPOS, IDC_AP_CRUISE_SPIN, OnSpinCruise)
  ON_NOTIFY(UDN_DELTAPOS, IDC_AP_TRACK_SPIN, OnSpinTrack)
  ON_BN_CLICKED(IDC_AP_OK, OnBtnOk)
  ON_BN_CLICKED(IDC_AP_CANCEL, OnBtnCancel)
END_MESSAGE_MAP()

namespace {
// These five tables run in parallel: index 0 is preset, 1 cruise, 2 track. The last two hold the
// offsets of per-channel byte arrays, so the cruise flag of channel 5 is at kCalls[1] + 5 and its
// number at kValues[1] + 5.
constexpr UINT kRadios[3] = {IDC_AP_PRESET_ON, IDC_AP_CRUISE_ON, IDC_AP_TRACK_ON};
constexpr UINT kNumbers[3] = {IDC_AP_PRESET, IDC_AP_CRUISE, IDC_AP_TRACK};
constexpr UINT kSpins[3] = {IDC_AP_PRESET_SPIN, IDC_AP_CRUISE_SPIN, IDC_AP_TRACK_SPIN};
constexpr size_t kCalls[3] = {kAiCallPreset, kAiCallCruise, kAiCallTrack};
constexpr size_t kValues[3] = {kAiPreset, kAiCruise, kAiTrack};
// A number as stored: 1..255, never 0.
uint8_t storedNumber(long v) { return static_cast<uint8_t>(v < 1 ? 1 : v > 255 ? 255 : v); }
}  // namespace

CDlgRemoteAlarmInPtzInvoke::CDlgRemoteAlarmInPtzInvoke() : CDialog(IDD_DLG_REMOTE_ALARM_IN_PTZ) {}

// Only the sign of delta counts, not its size: 7 with delta -3 becomes 8, and 7 with delta 3
// becomes 6.
int CDlgRemoteAlarmInPtzInvoke::SpinStep(int value, int delta) {
  if (delta < 0) return value >= 255 ? 1 : value + 1;
  return value <= 1 ? 255 : value - 1;
}

BOOL CDlgRemoteAlarmInPtzInvoke::OnInitDialog() {
  CDialog::OnInitDialog();
  if (!m_pAlarmIn) {
    EndDialog(IDCANCEL);
    return TRUE;
  }
  const DEVICE_RECORD* d = client::MainWindow::Device(m_iDeviceIndex);
  combo(*this, IDC_AP_CHANNEL)->ResetContent();
  // Each row carries its channel index as item data, because skipped channels make row and index
  // differ: with only channels 0 and 2 listed, row 1 stands for channel 2.
  for (int i = 0; i < 64; ++i) {
    const std::string name = ChannelWordName(m_iStartChan, m_iChanCount, i);
    if (name.empty() || !d || !d->channels[i].enabled) continue;
    addItem(*this, IDC_AP_CHANNEL, name.c_str(), i);
  }
  select(*this, IDC_AP_CHANNEL, 0);
  showChannel(static_cast<int>(selData(*this, IDC_AP_CHANNEL)));
  return TRUE;
}

void CDlgRemoteAlarmInPtzInvoke::showChannel(int channel) {
  m_iCurChan = channel;
  m_iShownItem = combo(*this, IDC_AP_CHANNEL)->GetCurSel();
  // With no valid channel the record is not touched; clearing the radios also makes
  // enableNumbers() disable all three numbers.
  if (channel < 0 || channel >= 64) {
    for (int k = 0; k < 3; ++k) setChecked(*this, kRadios[k], 0);
    enableNumbers();
    m_channelForm.keep(*this);
    return;
  }
  // A stored 0 is shown as 1, but showing it does not change the record.
  for (int k = 0; k < 3; ++k) {
    setChecked(*this, kRadios[k], m_pAlarmIn[kCalls[k] + channel] != 0);
    setNumber(*this, kNumbers[k], storedNumber(m_pAlarmIn[kValues[k] + channel]));
  }
  enableNumbers();
  // Taken after the controls are filled, so that the values just loaded do not count as the user's
  // edits.
  m_channelForm.keep(*this);
}

void CDlgRemoteAlarmInPtzInvoke::enableNumbers() {
  for (int k = 0; k < 3; ++k) {
    const bool on = checked(*this, kRadios[k]) != 0;
    enable(*this, kNumbers[k], on);
    enable(*this, kSpins[k], on);
  }
}

void CDlgRemoteAlarmInPtzInvoke::OnSelchangeChannel() {
  // The list already stands on the new row here, while the controls still hold the old channel;
  // hence the store goes to m_iCurChan and not to the list's selection. On false nothing is
  // reloaded.
  if (!LeaveShownItem(*combo(*this, IDC_AP_CHANNEL), m_iShownItem, m_channelForm.edited(*this), "确定", "OK",
                      [this] { storeChannel(m_iCurChan); return true; }, this))
    return;
  showChannel(static_cast<int>(selData(*this, IDC_AP_CHANNEL)));
}

// Sets one radio and clears the other two explicitly, then lets the number fields follow.
void CDlgRemoteAlarmInPtzInvoke::OnRadio(UINT id) {
  for (UINT r : kRadios) setChecked(*this, r, r == id);
  enableNumbers();
}

void CDlgRemoteAlarmInPtzInvoke::OnSpin(UINT edit, NMHDR* nm, LRESULT* result) {
  const auto* ud = reinterpret_cast<const NMUPDOWN*>(nm);
  const int delta = ud ? ud->iDelta : 0;
  setNumber(*this, edit, SpinStep(static_cast<int>(number(*this, edit)), delta));
  if (result) *result = 0;
}

// Writes all three call flags, so choosing one call clears the others. With cruise checked and 300
// typed, the flags become 0, 1, 0 and the cruise number 255. The range check keeps the index
// within the 64 bytes of each array.
void CDlgRemoteAlarmInPtzInvoke::storeChannel(int c) {
  if (c < 0 || c >= 64) return;
  for (int k = 0; k < 3; ++k) {
    const bool call = checked(*this, kRadios[k]) != 0;
    m_pAlarmIn[kCalls[k] + c] = static_cast<uint8_t>(call);
    // Only the call that is made needs a number; the others keep theirs as read, 0 included.
    if (call) m_pAlarmIn[kValues[k] + c] = storedNumber(number(*this, kNumbers[k]));
  }
  // What is stored becomes the new baseline, so the same values are not asked about again.
  m_channelForm.keep(*this);
}

void CDlgRemoteAlarmInPtzInvoke::OnBtnOk() {
  storeChannel(static_cast<int>(selData(*this, IDC_AP_CHANNEL)));
  EndDialog(IDOK);
}

// Skips only the store of the channel now shown; channels stored while switching keep their new
// bytes in the record.
void CDlgRemoteAlarmInPtzInvoke::OnBtnCancel() { EndDialog(IDCANCEL); }
