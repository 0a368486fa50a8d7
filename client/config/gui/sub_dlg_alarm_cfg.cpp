/*
 * Edits a device's alarm inputs and outputs in memory and sends the marked records on save.
 * ReadPageParams fills one record per slot in use, and showIn and showOut copy the chosen record
 * to the controls. An edit passes through three stages: typed in a control, stored in the record's
 * bytes, and marked as changed for WritePageParams. Form watches detect the first stage and byte
 * prints the second, which lets the page ask about, apply or drop edits that are not yet marked.
 * Slots 0 to 31 are local, and those from 32 up belong to IP devices.
 */
#include "sub_dlg_alarm_cfg.h"

#include <config/field_text.h>
#include <config/ip_access.h>

#include <shell/client_helpers.h>
#include <shell/client_records.h>
#include <shell/main_window.h>
#include <widgets/lang_message_box.h>

#include <MVNetSDK.h>
#include <mvnet/channel_records.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "channel_alarm_dialog.h"
#include "config_resource.h"
#include "dlg_controls.h"
#include "dlg_remote_alarm_in.h"

using namespace mfc;
using namespace mvnet::portrec;
using namespace client::config;
using namespace client::config::controls;
using mvnet::chanrec::rd32;
using mvnet::chanrec::wr32;

namespace {

// The row order here is also the tab order, so moving a row changes keyboard navigation. Buttons
// that need a loaded record start disabled and are enabled by RefreshPage or by the handlers.
DialogTemplate alarmTemplate() {
  DialogTemplate t{IDD_SUB_DLG_ALARM_CFG, "报警参数配置", 700, 470, Units::Pixels, kChildDialog, {
    {0, Kind::GroupBox, "报警输入", 5, 5, 690, 135, 0},
    {0, Kind::Static, "报警输入", 15, 27, 65, 20, 0},
    {IDC_AC_IN, Kind::DropList, "", 85, 25, 110, 24, 0},
    {0, Kind::Static, "报警器类型", 210, 27, 75, 20, 0},
    {IDC_AC_SENSOR, Kind::DropList, "常开\n常闭", 290, 25, 80, 24, 0},
    {0, Kind::Static, "报警输入名称", 385, 27, 90, 20, 0},
    {IDC_AC_IN_NAME, Kind::Edit, "", 480, 25, 200, 22, 0},
    {IDC_AC_HANDLING_ON, Kind::Check, "报警输入处理", 15, 62, 110, 20, 0},
    {IDC_AC_HANDLING, Kind::Button, "设置", 130, 60, 60, 24, kDisabled},
    {IDC_AC_PTZ, Kind::Button, "PTZ联动", 200, 60, 80, 24, 0},
    {0, Kind::Static, "IP设备地址", 300, 62, 75, 20, 0},
    {IDC_AC_IN_IP, Kind::Edit, "", 380, 60, 130, 22, kDisabled},
    {0, Kind::Static, "IP输入通道", 520, 62, 75, 20, 0},
    {IDC_AC_IN_IP_CHAN, Kind::Edit, "", 600, 60, 80, 22, kDisabled},
    {0, Kind::Static, "复制到报警输入", 15, 102, 100, 20, 0},
    {IDC_AC_IN_COPY_TO, Kind::DropList, "", 120, 100, 110, 24, 0},
    {IDC_AC_IN_COPY, Kind::Button, "复制", 240, 98, 70, 26, kDisabled},
    {IDC_AC_IN_OK, Kind::Button, "确定", 600, 98, 80, 26, kDisabled},
    {0, Kind::GroupBox, "报警输出", 5, 145, 690, 320, 0},
    {0, Kind::Static, "报警输出", 15, 167, 65, 20, 0},
    {IDC_AC_OUT, Kind::DropList, "", 85, 165, 110, 24, 0},
    {0, Kind::Static, "输出报警延时", 210, 167, 90, 20, 0},
    {IDC_AC_OUT_DELAY, Kind::DropList, "5秒\n10秒\n30秒\n1分钟\n2分钟\n5分钟\n10分钟\n手动", 305, 165, 90, 24, 0},
    {0, Kind::Static, "报警输出名称", 410, 167, 90, 20, 0},
    {IDC_AC_OUT_NAME, Kind::Edit, "", 505, 165, 175, 22, 0},
    {0, Kind::Static, "IP设备地址", 360, 210, 75, 20, 0},
    {IDC_AC_OUT_IP, Kind::Edit, "", 440, 208, 130, 22, kDisabled},
    {0, Kind::Static, "IP输出通道", 360, 245, 75, 20, 0},
    {IDC_AC_OUT_IP_CHAN, Kind::Edit, "", 440, 243, 80, 22, kDisabled},
    {IDC_AC_OUT_OK, Kind::Button, "确定", 600, 300, 80, 26, kDisabled},
    {0, Kind::Static, "复制到报警输出", 360, 342, 100, 20, 0},
    {IDC_AC_OUT_COPY_TO, Kind::DropList, "", 465, 340, 110, 24, 0},
    {IDC_AC_OUT_COPY, Kind::Button, "复制", 600, 338, 80, 26, kDisabled},
    {IDC_AC_MANUAL_VALUE, Kind::Edit, "", 360, 392, 60, 22, kNumber},
    {IDC_AC_MANUAL, Kind::Button, "触发报警输出", 430, 390, 120, 26, 0},
  }};
  // The day's schedule inside the output's group: the day, the segments with their captions, the
  // day's own confirmation, the days to copy to. It is the group's left column, so the keyboard
  // meets it after the output's row and before the right column (the tab order is the rows').
  std::vector<ControlTemplate> schedule;
  // Each control is taken by value because its flags, position and text are adapted to this page
  // before it is added. The shared group box is left out, since the output group already frames
  // these controls.
  for (auto c : ScheduleControls(15, 168, IDC_AC_DAY, IDC_AC_DAY_COPY_TO, IDC_AC_DAY_OK, IDC_AC_DAY_COPY)) {
    if (c.kind == Kind::GroupBox) continue;
    if (c.id == IDC_AC_DAY_OK || c.id == IDC_AC_DAY_COPY) c.flags |= kDisabled;
    if (c.id == IDC_AC_DAY_OK) c.x = 175, c.cx = 110, c.text = "确定日期设置";
    schedule.push_back(c);
  }
  auto after = std::find_if(t.controls.begin(), t.controls.end(), [](const ControlTemplate& c) { return c.id == IDC_AC_OUT_NAME; });
  // insert() places elements before its iterator, hence the + 1 to land behind the name edit. If
  // that edit were missing, the schedule would go at the end, where adding 1 would be invalid.
  t.controls.insert(after == t.controls.end() ? after : after + 1, schedule.begin(), schedule.end());
  return t;
}
const DialogTemplateRegistrar kAlarmTemplate(alarmTemplate());

}  // namespace

// The copy-to lists have no handler of their own: their choice is read when the matching copy
// button is pressed.
BEGIN_MESSAGE_MAP(CSubDlgAlarmCfg, CDialog)
  ON_CBN_SELCHANGE(IDC_AC_IN, OnSelchangeIn)
  ON_BN_CLICKED(IDC_AC_HANDLING_ON, OnCheckHandling)
  ON_BN_CLICKED(IDC_AC_IN_OK, OnBtnInOk)
  ON_BN_CLICKED(IDC_AC_IN_COPY, OnBtnInCopy)
  ON_BN_CLICKED(IDC_AC_HANDLING, OnBtnHandling)
  ON_BN_CLICKED(IDC_AC_PTZ, OnBtnPtz)
  ON_CBN_SELCHANGE(IDC_AC_OUT, OnSelchangeOut)
  ON_CBN_SELCHANGE(IDC_AC_DAY, OnSelchangeDay)
  ON_BN_CLICKED(IDC_AC_DAY_OK, OnBtnDayOk)
  ON_BN_CLICKED(IDC_AC_DAY_COPY, OnBtnDayCopy)
  ON_BN_CLICKED(IDC_AC_OUT_OK, OnBtnOutOk)
  ON_BN_CLICKED(IDC_AC_OUT_COPY, OnBtnOutCopy)
  ON_BN_CLICKED(IDC_AC_MANUAL, OnBtnManual)
END_MESSAGE_MAP()

CSubDlgAlarmCfg::CSubDlgAlarmCfg()
    : CDialog(IDD_SUB_DLG_ALARM_CFG),
      m_inForm({IDC_AC_IN_NAME, IDC_AC_SENSOR, IDC_AC_HANDLING_ON}),
      m_outForm({IDC_AC_OUT_NAME, IDC_AC_OUT_DELAY}),
      m_dayForm({std::begin(kScheduleEditIds), std::end(kScheduleEditIds)}) {}

// Takes the baseline for one record. The print and the kept bytes must be taken together, because
// dropStored detects a difference with the first and restores from the second. An index outside
// the slots, such as -1 for no choice, is ignored.
void CSubDlgAlarmCfg::keepPrint(bool input, int i) {
  if (input && i >= 0 && i < kInputs) {
    m_inPrints[i] = BytesPrint(m_in[i].data(), m_in[i].kSize);
    m_inKept[i] = m_in[i].bytes;
  }
  if (!input && i >= 0 && i < kOutputs) {
    m_outPrints[i] = BytesPrint(m_out[i].data(), m_out[i].kSize);
    m_outKept[i] = m_out[i].bytes;
  }
}

// What a dialog ended with 退出, the handling check or a day's 确定 stored without marking goes.
void CSubDlgAlarmCfg::DropUnappliedEdits() {
  // Works on record bytes only and leaves the controls alone. A marked record keeps its mark and
  // its marked values, because its baseline was taken again when it was marked; only what was
  // stored after that is undone.
  for (int i = 0; i < kInputs; ++i) dropStored(true, i);
  for (int i = 0; i < kOutputs; ++i) dropStored(false, i);
}

// Records that are not editable are skipped, since their bytes do not belong to the device and
// login now shown. The changed flag is left as it was.
void CSubDlgAlarmCfg::dropStored(bool input, int i) {
  if (input && inEditable(i) && BytesPrint(m_in[i].data(), m_in[i].kSize) != m_inPrints[i]) m_in[i].bytes = m_inKept[i];
  if (!input && outEditable(i) && BytesPrint(m_out[i].data(), m_out[i].kSize) != m_outPrints[i])
    m_out[i].bytes = m_outKept[i];
}

bool CSubDlgAlarmCfg::inEdited() { return inEditable(m_iCurIn) && m_inForm.edited(*this); }
bool CSubDlgAlarmCfg::outEdited() {
  return outEditable(m_iCurOut) && (m_outForm.edited(*this) || m_dayForm.edited(*this));
}

// Looks at every slot and not just the shown ones, because a value stored without a mark stays in
// its record after the user moves to another item.
bool CSubDlgAlarmCfg::printsChanged() const {
  for (int i = 0; i < kInputs; ++i)
    if (inEditable(i) && BytesPrint(m_in[i].data(), m_in[i].kSize) != m_inPrints[i]) return true;
  for (int i = 0; i < kOutputs; ++i)
    if (outEditable(i) && BytesPrint(m_out[i].data(), m_out[i].kSize) != m_outPrints[i]) return true;
  return false;
}

// The form checks see text still in the controls, and the print check sees bytes already stored,
// so all three are needed.
bool CSubDlgAlarmCfg::UnappliedEdits() { return inEdited() || outEdited() || printsChanged(); }

// The typed edits go first, so that the loops below see the final bytes. When the day's check
// refuses the schedule numbers, the day form still counts as edited, and the closing test then
// returns false.
bool CSubDlgAlarmCfg::ApplyEdits() {
  if (inEdited()) OnBtnInOk();
  if (outEdited()) OnBtnOutOk();
  // Records stored in memory and not marked are what their 确定 would send.
  for (int i = 0; i < kInputs; ++i)
    if (inEditable(i) && BytesPrint(m_in[i].data(), m_in[i].kSize) != m_inPrints[i]) {
      m_in[i].changed = true;
      // Without a new baseline the record would still count as unapplied, and the return below
      // would be false.
      keepPrint(true, i);
    }
  for (int i = 0; i < kOutputs; ++i)
    if (outEditable(i) && BytesPrint(m_out[i].data(), m_out[i].kSize) != m_outPrints[i]) {
      m_out[i].changed = true;
      keepPrint(false, i);
      g_NeedReboot = 1;
    }
  return !UnappliedEdits();
}

// A record can be edited only if it was read whole and for the present device index and login.
// ForgetCache sets the index to -1, which changes key() and so makes the records read earlier
// uneditable until the page reads again.
bool CSubDlgAlarmCfg::inEditable(int i) const {
  return i >= 0 && i < kInputs && m_in[i].valid && m_in[i].key == key();
}
bool CSubDlgAlarmCfg::outEditable(int i) const {
  return i >= 0 && i < kOutputs && m_out[i].valid && m_out[i].key == key();
}
// A local slot is in use when it lies below the device's count, and an IP slot when its table
// entry names a device. With 4 local inputs, slots 0 to 3 are in use, 4 to 31 are not, and slot 33
// depends on entry 1 of the IP table.
bool CSubDlgAlarmCfg::inInUse(int i) const {
  if (i >= 0 && i < 32) return i < m_iAlarmInCount;
  return i >= 32 && i < kInputs && m_ipIn.inputs[i - 32].ipDeviceNumber != 0;
}
bool CSubDlgAlarmCfg::outInUse(int i) const {
  if (i >= 0 && i < 32) return i < m_iAlarmOutCount;
  return i >= 32 && i < kOutputs && m_ipOut.outputs[i - 32].ipDeviceNumber != 0;
}

std::string CSubDlgAlarmCfg::ipDeviceAddress(int n) const {
  const DEVICE_RECORD* d = client::MainWindow::Device(m_iDeviceIndex);
  // Entry numbers start at 1 while the table starts at 0, so number 1 reads devices[0]. An empty
  // result makes the callers show the offline text.
  if (!d || n < 1 || n > 32) return {};  // names no device
  // The IP-access pane keeps a device added by host name in the domain field.
  return IpDeviceAddress(d->ipParaCfg.devices[n - 1]);
}

// --- read and show ---

BOOL CSubDlgAlarmCfg::ReadPageParams() {
  client::MainWindow* main = g_pMainDlg;
  const int device = main ? main->GetCurDeviceIndex() : -1;
  const DEVICE_RECORD* d = client::MainWindow::Device(device);
  if (!d) return FALSE;
  // The same device under the same login keeps its records, including edits not yet sent. A new
  // login on the same device is a different key and causes a fresh read.
  if (device == m_iDeviceIndex && d->loginId == m_lLoginID) return m_lLoginID >= 0;
  m_ipIn = {};
  m_ipOut = {};
  m_iDeviceIndex = device;
  m_lLoginID = d->loginId;
  m_iChanCount = d->channelCount;
  m_iStartChan = d->startChannel;
  m_iAlarmInCount = d->alarmInCount;
  m_iAlarmOutCount = d->alarmOutCount;
  clearControls();
  m_iCurIn = 0;
  m_iCopyIn = -1;
  m_iCurOut = 0;
  m_iCopyOut = -1;
  // The day editor was built on an address inside an output record, so it is discarded before the
  // records are read again.
  m_day.reset();
  // Marks left from the device shown before end here, so nothing edited for it can be sent to the
  // new one.
  for (auto& r : m_in) r.changed = r.valid = false;
  for (auto& r : m_out) r.changed = r.valid = false;
  if (m_lLoginID < 0) return FALSE;
  // The entry for all inputs carries -1 as its data and is added before the slots, which makes it
  // row 0 and the copy list's first choice.
  addItem(*this, IDC_AC_IN_COPY_TO, "All AlarmIn", -1);
  if (d->ipChannelCount > 0) {
    // The IP tables must be loaded before the records are read, because inInUse and outInUse look
    // in them for slots 32 and up. If a table cannot be fetched, it stays zeroed and its IP slots
    // count as unused.
    if (main->GetIPAlarmInCfg(device)) m_ipIn = d->ipAlarmInCfg;
    if (main->GetIPAlarmOutCfg(device)) m_ipOut = d->ipAlarmOutCfg;
  }
  // Every input, then every output, in use: a failed read stops the page there.
  const RecordKey k = key();
  // Reads the slots in use and adds a row for each to both lists. Row and slot numbers can differ,
  // so the slot travels as item data: with 4 local inputs and only IP slot 33 in use, row 4
  // carries 33.
  auto readAll = [&](auto& records, int slotCount, auto inUse, DWORD command, int localCount, const char* local,
                     const char* ip, const char* failLog, const char* failZh, const char* failEn, UINT list,
                     UINT copyList) {
    char name[32];
    for (int i = 0; i < slotCount; ++i) {
      if (!inUse(i)) continue;
      if (!ReadRecord(records[i], k, command, i)) {
        main->AddLog(m_iDeviceIndex, 2, failLog, i);
        client::langBox(failZh, failEn, this);
        return false;
      }
      const bool isLocal = i < localCount && i < 32;
      // Local names count from 1, so slot 0 is AlarmIn1. IP names start again at slot 32: 32 - 31
      // gives IPAlarmIn1.
      std::snprintf(name, sizeof(name), "%s%d", isLocal ? local : ip, isLocal ? i + 1 : i - 31);
      addItem(*this, list, name, i);
      addItem(*this, copyList, name, i);
    }
    select(*this, copyList, 0);
    select(*this, list, 0);
    return true;
  };
  if (!readAll(m_in, kInputs, [&](int i) { return inInUse(i); }, MVNET_GET_ALARMINCFG_V30, m_iAlarmInCount,
               "AlarmIn", "IPAlarmIn", "MVNET_GET_ALARMINCFG_V30 chanindex[%d]", "获取报警输入参数失败",
               "Alarm input parameters to get the failure", IDC_AC_IN, IDC_AC_IN_COPY_TO))
    return FALSE;
  m_iCurIn = static_cast<int>(selData(*this, IDC_AC_IN));
  m_iCopyIn = m_iCurIn;
  addItem(*this, IDC_AC_OUT_COPY_TO, "All AlarmOut", -1);
  if (!readAll(m_out, kOutputs, [&](int i) { return outInUse(i); }, MVNET_GET_ALARMOUTCFG_V30, m_iAlarmOutCount,
               "AlarmOut", "IPAlarmOut", "MVNET_GET_ALARMOUTCFG_V30 index[%d]", "获取报警输出参数失败",
               "Alarm output parameters to get the failure", IDC_AC_OUT, IDC_AC_OUT_COPY_TO))
    return FALSE;
  m_iCurOut = static_cast<int>(selData(*this, IDC_AC_OUT));
  // The baselines must exist before the page is used, or every record just read would look like an
  // unapplied edit.
  for (int i = 0; i < kInputs; ++i) keepPrint(true, i);
  for (int i = 0; i < kOutputs; ++i) keepPrint(false, i);
  showIn();
  showOut();
  return TRUE;
}

// Resetting the lists also removes the slot numbers held as item data, so no choice from the
// previous device remains.
void CSubDlgAlarmCfg::clearControls() {
  for (UINT id : {IDC_AC_IN_NAME, IDC_AC_OUT_NAME, IDC_AC_IN_IP, IDC_AC_OUT_IP}) SetDlgItemText(id, "");
  for (UINT id : {IDC_AC_IN_IP_CHAN, IDC_AC_OUT_IP_CHAN}) SetDlgItemText(id, "0");
  setChecked(*this, IDC_AC_HANDLING_ON, 0);
  for (UINT id : kScheduleEditIds) setNumber(*this, id, 0);
  for (UINT id : {IDC_AC_DAY, IDC_AC_DAY_COPY_TO, IDC_AC_SENSOR, IDC_AC_OUT_DELAY}) select(*this, id, -1);
  for (UINT id : {IDC_AC_IN, IDC_AC_IN_COPY_TO, IDC_AC_OUT, IDC_AC_OUT_COPY_TO}) combo(*this, id)->ResetContent();
  for (UINT id : {IDC_AC_HANDLING, IDC_AC_IN_COPY, IDC_AC_IN_OK, IDC_AC_OUT_OK, IDC_AC_DAY_OK,
                  IDC_AC_DAY_COPY, IDC_AC_OUT_COPY})
    enable(*this, id, false);
}

// Shows the page again, reading the device only when ReadPageParams finds a different device or
// login. With cached records the controls are filled from the record bytes, so text typed but not
// stored is replaced.
void CSubDlgAlarmCfg::RefreshPage() {
  if (!ReadPageParams()) {
    // No device shown: nothing of the one shown before stays, and the next refresh reads.
    const int device = g_pMainDlg ? g_pMainDlg->GetCurDeviceIndex() : -1;
    // This separates having no device at all from a device that is present but could not be read.
    // In the second case the page is only disabled.
    if (client::MainWindow::Device(device) == nullptr) {
      clearControls();
      m_iDeviceIndex = -1;
    }
    EnableWindow(FALSE);
    return;
  }
  EnableWindow(TRUE);
  if (inEditable(m_iCurIn)) {
    const uint8_t* r = m_in[m_iCurIn].data();
    select(*this, IDC_AC_SENSOR, FieldToCombo(r[kAiSensor], 2));
    setChecked(*this, IDC_AC_HANDLING_ON, r[kAiHandlingOn]);
    SetDlgItemText(IDC_AC_IN_NAME, FieldText(r + kAiName, kAiNameSize).c_str());
    enable(*this, IDC_AC_HANDLING, r[kAiHandlingOn] != 0);
    enable(*this, IDC_AC_IN_COPY, true);
    enable(*this, IDC_AC_IN_OK, true);
    // The watch is set after the controls are filled, so that the filling itself does not count as
    // an edit.
    m_inForm.keep(*this);
  }
  if (outEditable(m_iCurOut)) {
    showOut();
    enable(*this, IDC_AC_OUT_OK, true);
    enable(*this, IDC_AC_DAY_OK, true);
    // Copying a day stays off until a day has been confirmed.
    enable(*this, IDC_AC_DAY_COPY, false);
  }
}

// Another input or output chosen by the user: what was typed for the one shown is stored with its
// 确定, dropped, or kept with that one shown again, as the user answers.
void CSubDlgAlarmCfg::OnSelchangeIn() {
  // 否 also takes back what the handling check stored in the record of the input left.
  if (!LeaveShownItem(*combo(*this, IDC_AC_IN), m_inShown, inEdited(), "确定", "OK",
                      [this] {
                        // The list already shows the new choice, but m_iCurIn still names the
                        // input being left until showIn runs, so the typed values go to the right
                        // record.
                        OnBtnInOk();
                        return true;
                      },
                      this, [this] { dropStored(true, m_iCurIn); }))
    return;
  showIn();
}

// The result of storeOut is passed on, so a schedule refused by the day check counts as not
// stored. m_iCurOut changes only in showOut, after the question is settled.
void CSubDlgAlarmCfg::OnSelchangeOut() {
  // 否 also takes back a day's 确定 stored in the record of the output left.
  if (!LeaveShownItem(*combo(*this, IDC_AC_OUT), m_outShown, outEdited(), "确定", "OK", [this] { return storeOut(); },
                      this, [this] { dropStored(false, m_iCurOut); }))
    return;
  showOut();
}

// Sets the current input from the list, then fills the address fields and the record's fields. The
// address fields are filled even when the record is not editable, but an index outside the slots
// is logged and leaves the controls as they were.
void CSubDlgAlarmCfg::showIn() {
  m_inShown = sel(*this, IDC_AC_IN);
  m_iCurIn = m_inShown < 0 ? -1 : static_cast<int>(selData(*this, IDC_AC_IN));
  const int i = m_iCurIn;
  std::string address = "本地", chan = "0";
  char text[32];
  if (i >= 32 && i < kInputs) {
    const MVNET_IPALARMINFO& e = m_ipIn.inputs[i - 32];
    address = ipDeviceAddress(e.ipDeviceNumber);
    if (address.empty()) {
      SelectLangText(text, "不在线", "Offline");
      address = text;
    } else {
      // The channel number is shown only when the device has an address; otherwise the field keeps
      // 0.
      chan = std::to_string(e.alarmOnDevice);
    }
  } else if (i < 0 || i >= kInputs) {
    if (g_pMainDlg) g_pMainDlg->AddLog(m_iDeviceIndex, 2, "Err m_iAlarmInIndex %d", i);
    return;
  } else {
    SelectLangText(text, "本地", "Local");
    address = text;
  }
  SetDlgItemText(IDC_AC_IN_IP, address.c_str());
  SetDlgItemText(IDC_AC_IN_IP_CHAN, chan.c_str());
  if (!inEditable(i)) return;
  const uint8_t* r = m_in[i].data();
  SetDlgItemText(IDC_AC_IN_NAME, FieldText(r + kAiName, kAiNameSize).c_str());
  select(*this, IDC_AC_SENSOR, FieldToCombo(r[kAiSensor], 2));
  setChecked(*this, IDC_AC_HANDLING_ON, r[kAiHandlingOn]);
  enable(*this, IDC_AC_HANDLING, r[kAiHandlingOn] != 0);
  m_inForm.keep(*this);
}

// With no row chosen, both the controls and m_iCurOut stay as they are. Choosing an output also
// returns the schedule to day 0, whichever day was shown before.
void CSubDlgAlarmCfg::showOut() {
  m_outShown = sel(*this, IDC_AC_OUT);
  if (m_outShown < 0) return;
  m_iCurOut = static_cast<int>(selData(*this, IDC_AC_OUT));
  const int i = m_iCurOut;
  if (!outEditable(i)) return;
  std::string address, chan = "0";
  char text[32];
  if (i < 32) {
    SelectLangText(text, "本地", "Local");
    address = text;
  } else {
    const MVNET_IPALARMINFO& e = m_ipOut.outputs[i - 32];
    address = ipDeviceAddress(e.ipDeviceNumber);
    if (address.empty()) {
      SelectLangText(text, "不在线", "Offline");
      address = text;
    } else {
      chan = std::to_string(e.alarmOnDevice);
    }
  }
  SetDlgItemText(IDC_AC_OUT_IP, address.c_str());
  SetDlgItemText(IDC_AC_OUT_IP_CHAN, chan.c_str());
  const uint8_t* r = m_out[i].data();
  SetDlgItemText(IDC_AC_OUT_NAME, FieldText(r + kAoName, kAoNameSize).c_str());
  // The 8 is the number of entries in the delay list, whose positions are the field's values: a
  // stored 2 selects the third entry, 30秒.
  select(*this, IDC_AC_OUT_DELAY, FieldToCombo(rd32(r + kAoDelay), 8));
  select(*this, IDC_AC_DAY, 0);
  select(*this, IDC_AC_DAY_COPY_TO, 0);
  // The editor works on the schedule inside this output's record, so each output shown needs a new
  // one. Reusing the old editor would confirm days into the previous output.
  m_day = std::make_unique<ScheduleDayEditor>(m_out[i].data() + kAoSchedule, 4);
  m_day->load(0);
  showDay();
  m_outForm.keep(*this);
}

// --- inputs ---

void CSubDlgAlarmCfg::OnCheckHandling() {
  // The check goes into the record at once, before 确定, and is not marked. The record's print then
  // differs from its baseline, which is how the page still knows of it after another input is
  // shown.
  if (!inEditable(m_iCurIn)) return;
  m_in[m_iCurIn].data()[kAiHandlingOn] = static_cast<uint8_t>(checked(*this, IDC_AC_HANDLING_ON));
  enable(*this, IDC_AC_HANDLING, checked(*this, IDC_AC_HANDLING_ON) != 0);
}

void CSubDlgAlarmCfg::storeIn(uint8_t* r) {
  r[kAiHandlingOn] = static_cast<uint8_t>(checked(*this, IDC_AC_HANDLING_ON));
  ComboToField(sel(*this, IDC_AC_SENSOR), r[kAiSensor]);
  SetFieldText(r + kAiName, kAiNameSize, text(*this, IDC_AC_IN_NAME));
}

// After the store, the mark, the record's baseline and the form watch are all renewed; leaving one
// out would lose the edit on save or report it again as unapplied.
void CSubDlgAlarmCfg::OnBtnInOk() {
  if (!inEditable(m_iCurIn)) return;
  storeIn(m_in[m_iCurIn].data());
  m_in[m_iCurIn].changed = true;
  keepPrint(true, m_iCurIn);
  m_inForm.keep(*this);
}

void CSubDlgAlarmCfg::OnBtnInCopy() {
  if (!inEditable(m_iCurIn) || sel(*this, IDC_AC_IN_COPY_TO) < 0) return;
  m_iCopyIn = static_cast<int>(selData(*this, IDC_AC_IN_COPY_TO));
  // The source takes the typed values so that the copies contain them, but it is not marked
  // itself. It still counts as unapplied until its own 确定 or ApplyEdits.
  storeIn(m_in[m_iCurIn].data());
  for (int t = 0; t < kInputs; ++t) {
    // A target of -1 means every editable input; any other value limits the copy to that slot. The
    // source is always skipped.
    if (t == m_iCurIn || !inEditable(t) || (m_iCopyIn != -1 && t != m_iCopyIn)) continue;
    m_in[t].bytes = m_in[m_iCurIn].bytes;  // the whole record, the name too
    m_in[t].changed = true;
    keepPrint(true, t);
  }
}

void CSubDlgAlarmCfg::OnBtnHandling() {
  if (!inEditable(m_iCurIn)) return;
  CDlgRemoteAlarmInHandle dlg;
  // The dialog works directly on the record's bytes. Only IDOK marks them; after any other ending,
  // bytes that it stored differ from the baseline and can be dropped. Values typed on this page
  // are not taken here.
  dlg.m_pAlarmIn = m_in[m_iCurIn].data();
  dlg.m_iChanCount = m_iChanCount;
  dlg.m_iStartChan = m_iStartChan;
  dlg.m_iDeviceIndex = m_iDeviceIndex;
  if (dlg.DoModal() != IDOK) return;
  m_in[m_iCurIn].changed = true;
  keepPrint(true, m_iCurIn);
  g_NeedReboot = 1;
}

void CSubDlgAlarmCfg::OnBtnPtz() {
  if (!inEditable(m_iCurIn)) return;
  CDlgRemoteAlarmInPtzInvoke dlg;
  dlg.m_pAlarmIn = m_in[m_iCurIn].data();
  dlg.m_iChanCount = m_iChanCount;
  dlg.m_iStartChan = m_iStartChan;
  dlg.m_iDeviceIndex = m_iDeviceIndex;
  if (dlg.DoModal() != IDOK) return;
  m_in[m_iCurIn].changed = true;
  keepPrint(true, m_iCurIn);
}

// --- outputs ---

void CSubDlgAlarmCfg::showDay() {
  if (!m_day) return;
  for (int k = 0; k < kScheduleNumbers; ++k) setNumber(*this, kScheduleEditIds[k], m_day->numbers[k]);
  m_dayForm.keep(*this);
}

// Moves the typed numbers into the editor and lets it check and store the day. Only success renews
// the day watch, so refused numbers remain an open edit; the user sees the reason in a box.
bool CSubDlgAlarmCfg::confirmDay() {
  if (!m_day) return false;
  for (int k = 0; k < kScheduleNumbers; ++k) m_day->numbers[k] = static_cast<int>(number(*this, kScheduleEditIds[k]));
  ScheduleFault fault;
  if (m_day->confirm(&fault)) {
    m_dayForm.keep(*this);
    return true;
  }
  client::langBox(fault.chinese, fault.english, this);
  return false;
}

void CSubDlgAlarmCfg::OnSelchangeDay() {
  if (!m_day || sel(*this, IDC_AC_DAY) < 0) return;
  // The numbers typed for the day shown are confirmed as 确定日期设置 does, dropped, or kept with
  // that day shown again, as the user answers.
  if (!LeaveShownItem(*combo(*this, IDC_AC_DAY), m_day->shownDay(), outEditable(m_iCurOut) && m_dayForm.edited(*this),
                      "确定日期设置", "Confirm Day",
                      [this] {
                        // The editor still has the day being left, because load() runs only after
                        // this question, so the numbers are confirmed for that day.
                        const bool ok = confirmDay();
                        if (ok) enable(*this, IDC_AC_DAY_COPY, true);
                        return ok;
                      },
                      this))
    return;
  m_day->load(sel(*this, IDC_AC_DAY));
  showDay();
}

void CSubDlgAlarmCfg::OnBtnDayOk() {
  if (confirmDay()) enable(*this, IDC_AC_DAY_COPY, true);
}

void CSubDlgAlarmCfg::OnBtnDayCopy() {
  if (!m_day || sel(*this, IDC_AC_DAY_COPY_TO) < 0) return;
  // Copies what the editor has stored, without reading the edits, so numbers typed since the last
  // confirmation are not included. The record changes but is not marked until the output's 确定.
  m_day->copyStored(sel(*this, IDC_AC_DAY_COPY_TO));
}

void CSubDlgAlarmCfg::OnBtnOutOk() { storeOut(); }

bool CSubDlgAlarmCfg::storeOut() {
  if (!outEditable(m_iCurOut)) return false;
  // The day step as its own button runs it: a failed check stores no day (the rest is still
  // taken), a day stored can be copied.
  const bool dayStored = confirmDay();
  if (dayStored) enable(*this, IDC_AC_DAY_COPY, true);
  uint8_t* r = m_out[m_iCurOut].data();
  SetFieldText(r + kAoName, kAoNameSize, text(*this, IDC_AC_OUT_NAME));
  // The list position is the value written, so the third entry stores 2. With nothing selected,
  // the delay in the record is kept.
  if (int p = sel(*this, IDC_AC_OUT_DELAY); p >= 0) wr32(r + kAoDelay, static_cast<uint32_t>(p));
  enable(*this, IDC_AC_OUT_COPY, true);
  // The output is marked even when the day was refused, so its name and delay are still sent. Only
  // the return value reports the refusal.
  m_out[m_iCurOut].changed = true;
  keepPrint(false, m_iCurOut);
  m_outForm.keep(*this);
  g_NeedReboot = 1;
  return dayStored;
}

void CSubDlgAlarmCfg::OnBtnOutCopy() {
  if (!outEditable(m_iCurOut) || sel(*this, IDC_AC_OUT_COPY_TO) < 0) return;
  uint8_t* r = m_out[m_iCurOut].data();
  // Name and delay are taken from the controls, but the schedule is copied as the record holds it:
  // day numbers that were typed and not confirmed do not reach the targets. The source is not
  // marked.
  SetFieldText(r + kAoName, kAoNameSize, text(*this, IDC_AC_OUT_NAME));
  if (int p = sel(*this, IDC_AC_OUT_DELAY); p >= 0) wr32(r + kAoDelay, static_cast<uint32_t>(p));
  m_iCopyOut = static_cast<int>(selData(*this, IDC_AC_OUT_COPY_TO));
  for (int t = 0; t < kOutputs; ++t) {
    if (t == m_iCurOut || !outEditable(t) || (m_iCopyOut != -1 && t != m_iCopyOut)) continue;
    m_out[t].bytes = m_out[m_iCurOut].bytes;
    m_out[t].changed = true;
    keepPrint(false, t);
    g_NeedReboot = 1;
  }
}

void CSubDlgAlarmCfg::OnBtnManual() {
  if (m_iCurOut < 0) return;
  const long value = number(*this, IDC_AC_MANUAL_VALUE);
  client::MainWindow* main = g_pMainDlg;
  // This acts on the device immediately and bypasses the records, so it neither marks anything nor
  // waits for a save. The slot index serves as the output number.
  if (MVNET_SetAlarmOut(m_lLoginID, m_iCurOut, value)) {
    if (main) main->AddLog(m_iDeviceIndex, 1, "MVNET_SetAlarmOut out%d[%ld]", m_iCurOut, value);
  } else if (main) {
    main->AddLog(m_iDeviceIndex, 2, "MVNET_SetAlarmOut out%d[%ld]", m_iCurOut, value);
  }
}

// --- save ---

bool CSubDlgAlarmCfg::UnsentValues() {
  const RecordKey k = key();
  return std::any_of(std::begin(m_in), std::end(m_in), [&](const InRecord& r) { return r.sendableFor(k); }) ||
         std::any_of(std::begin(m_out), std::end(m_out), [&](const OutRecord& r) { return r.sendableFor(k); });
}

// Only the marks are cleared. The edited bytes stay in the records and continue to be shown until
// the device is read again.
void CSubDlgAlarmCfg::DropUnsentValues() {
  for (auto& r : m_in) r.changed = false;
  for (auto& r : m_out) r.changed = false;
}

// Each mark is cleared as soon as its record is accepted, so a later save resumes at the failure.
// If input 3 fails, inputs 0 to 2 are done, input 3 and those after it keep their marks, and no
// output is tried.
bool CSubDlgAlarmCfg::WritePageParams() {
  client::MainWindow* main = g_pMainDlg;
  const RecordKey k = key();
  // Inputs, then outputs, in index order; a failure stops there and leaves the rest marked.
  auto sendAll = [&](auto& records, int slotCount, DWORD command, const char* log) {
    for (int i = 0; i < slotCount; ++i) {
      if (!records[i].sendableFor(k)) continue;
      const bool ok = MVNET_SetDVRConfig(m_lLoginID, command, i, records[i].data(),
                                         static_cast<DWORD>(records[i].kSize));
      if (main) main->AddLog(m_iDeviceIndex, ok ? 1 : 2, log, i);
      if (!ok) {
        client::langBox("参数保存失败", "parameter save failed", this);
        return false;
      }
      records[i].changed = false;
    }
    return true;
  };
  if (!sendAll(m_in, kInputs, MVNET_SET_ALARMINCFG_V30, "MVNET_SET_ALARMINCFG_V30 alarmin index[%d]") ||
      !sendAll(m_out, kOutputs, MVNET_SET_ALARMOUTCFG_V30, "MVNET_SET_ALARMOUTCFG_V30 alarmout index[%d]"))
    return false;
  if (main) g_NeedReboot = main->IsNeedRebootDevice();
  return true;
}
