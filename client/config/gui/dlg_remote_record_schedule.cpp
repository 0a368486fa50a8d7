/*
 * Edits a week of recording times and types in the caller's record at m_pRecord, one day at a
 * time. loadDay fills the controls and marks them as unedited in m_dayForm; storeDay checks the
 * times and writes the day back, both for OK and when the user leaves an edited day.
 * ScheduleDayEditor handles the segment times inside the record, while this dialog handles the
 * all-day flag and the type bytes. Copying is enabled only once the shown day has been stored.
 */
#include "dlg_remote_record_schedule.h"

#include <mvnet/channel_records.h>
#include <widgets/lang_message_box.h>

#include "channel_alarm_dialog.h"

using namespace mfc;
using namespace client::config;
using namespace mvnet::chanrec;

// Entry k is the type list of segment k. The ids do not run in sequence, so code has to go through
// this table.
const unsigned kRecordTypeListIds[8] = {1159, 1162, 1164, 1166, 1160, 1175, 1176, 1177};

namespace {

const char* const kTypes = "定时录像\n移动侦测\n报警录像\n动测|报警\n动测&报警\n命令触发\n智能报警";

DialogTemplate recordScheduleTemplate() {
  DialogTemplate t{IDD_DLG_REMOTE_RECORD_SCHEDULE, "远程录像计划表", 560, 380, Units::Pixels, 0, {
    {IDC_RS_ALL_DAY, Kind::Check, "全天录像", 395, 30, 100, 22, 0},
    {IDC_RS_ALL_DAY_TYPE, Kind::DropList, kTypes, 395, 60, 120, 24, 0},
    {IDC_RS_OK, Kind::DefButton, "确定", 395, 300, 90, 28, 0},
    {IDC_RS_EXIT, Kind::Button, "退出", 450, 340, 90, 28, 0},
  }};
  for (auto c : ScheduleControls(10, 10, IDC_RS_DAY, IDC_RS_COPY_TO, 0, IDC_RS_COPY)) {
    if (c.id == 0 && c.kind == Kind::Button) continue;  // no confirm button beside the day list
    // Copy starts disabled; OnBtnOk enables it and a change of day disables it again.
    if (c.id == IDC_RS_COPY) c.flags |= kDisabled;
    t.controls.push_back(c);
  }
  // Only y is final here, for example 10 + 52 + 2 * 26 = 114 for k = 2; the loop below sets x,
  // width and height.
  for (int k = 0; k < 8; ++k)
    t.controls.push_back({kRecordTypeListIds[k], Kind::DropList, kTypes, 10 + 280, 10 + 52 + k * 26, 0, 0, 0});
  // The type lists sit right of each segment row, wide enough for 动测|报警; the day's group
  // box takes them in.
  for (auto& c : t.controls) {
    if (c.kind == Kind::GroupBox) c.cx = 375;
    for (int k = 0; k < 8; ++k)
      if (c.id == kRecordTypeListIds[k]) {
        c.x = 285;
        c.cx = 92;
        c.cy = 22;
      }
  }
  return t;
}
const DialogTemplateRegistrar kRecordScheduleTemplate(recordScheduleTemplate());

}  // namespace

BEGIN_MESSAGE_MAP(CDlgRemoteRecordSchedule, CDialog)
  ON_CBN_SELCHANGE(IDC_RS_DAY, OnSelchangeDay)
  ON_BN_CLICKED(IDC_RS_ALL_DAY, OnCheckAllDay)
  ON_BN_CLICKED(IDC_RS_OK, OnBtnOk)
  ON_BN_CLICKED(IDC_RS_COPY, OnBtnCopy)
  ON_BN_CLICKED(IDC_RS_EXIT, OnBtnExit)
END_MESSAGE_MAP()

namespace {
// These are the controls whose change counts as an edit of the day. The day list and the copy
// target are left out, so using them does not count.
std::vector<UINT> dayControls() {
  std::vector<UINT> ids{IDC_RS_ALL_DAY, IDC_RS_ALL_DAY_TYPE};
  ids.insert(ids.end(), std::begin(kScheduleEditIds), std::end(kScheduleEditIds));
  ids.insert(ids.end(), std::begin(kRecordTypeListIds), std::end(kRecordTypeListIds));
  return ids;
}
}  // namespace

CDlgRemoteRecordSchedule::CDlgRemoteRecordSchedule()
    : CDialog(IDD_DLG_REMOTE_RECORD_SCHEDULE), m_dayForm(dayControls()) {}

BOOL CDlgRemoteRecordSchedule::OnInitDialog() {
  CDialog::OnInitDialog();
  if (!m_pRecord) {
    EndDialog(IDCANCEL);
    return TRUE;
  }
  // The editor must exist before loadDay(0), which loads the times through it.
  m_schedule = std::make_unique<ScheduleDayEditor>(m_pRecord + recordSegment(0, 0), kRecSegmentSize);
  static_cast<CComboBox*>(GetDlgItem(IDC_RS_DAY))->SetCurSel(0);
  static_cast<CComboBox*>(GetDlgItem(IDC_RS_COPY_TO))->SetCurSel(0);
  loadDay(0);
  return TRUE;
}

void CDlgRemoteRecordSchedule::loadDay(int day) {
  const uint8_t* d = m_pRecord + recordDay(day);
  CheckDlgButton(IDC_RS_ALL_DAY, rd16(d) ? BST_CHECKED : BST_UNCHECKED);
  // The list has seven types, 0 to 6. A larger byte selects nothing, and since storing skips an
  // empty selection, that byte is kept.
  static_cast<CComboBox*>(GetDlgItem(IDC_RS_ALL_DAY_TYPE))->SetCurSel(d[2] < 7 ? d[2] : -1);
  for (int k = 0; k < 8; ++k) {
    const uint8_t type = m_pRecord[recordSegment(day, k) + 4];
    static_cast<CComboBox*>(GetDlgItem(kRecordTypeListIds[k]))->SetCurSel(type < 7 ? type : -1);
  }
  m_schedule->load(day);
  for (int i = 0; i < kScheduleNumbers; ++i) SetDlgItemInt(kScheduleEditIds[i], static_cast<UINT>(m_schedule->numbers[i]));
  enableByAllDay();
  // This comes last, because values filled in after it would count as the user's edits.
  m_dayForm.keep(*this);
}

// The all-day type and the eight segments exclude each other, so just one side can be edited.
void CDlgRemoteRecordSchedule::enableByAllDay() {
  const bool allDay = IsDlgButtonChecked(IDC_RS_ALL_DAY) == BST_CHECKED;
  for (UINT id : kScheduleEditIds) GetDlgItem(id)->EnableWindow(!allDay);
  for (UINT id : kRecordTypeListIds) GetDlgItem(id)->EnableWindow(!allDay);
  GetDlgItem(IDC_RS_ALL_DAY_TYPE)->EnableWindow(allDay);
}

void CDlgRemoteRecordSchedule::takeNumbers() {
  // Text that is not a number reads as 0, and a minus sign is kept.
  for (int i = 0; i < kScheduleNumbers; ++i)
    m_schedule->numbers[i] = static_cast<int>(GetDlgItemInt(kScheduleEditIds[i], nullptr, TRUE));
}

void CDlgRemoteRecordSchedule::OnSelchangeDay() {
  auto* days = static_cast<CComboBox*>(GetDlgItem(IDC_RS_DAY));
  const int day = days->GetCurSel();
  if (day < 0 || day > 6) return;
  // The list already shows the new day, but shownDay() is still the old one, so storeDay writes
  // the edits to the day they belong to. On false, nothing is loaded.
  if (!LeaveShownItem(*days, m_schedule->shownDay(), m_dayForm.edited(*this), "确定", "OK",
                      [this] { return storeDay(); }, this))
    return;
  loadDay(day);
  GetDlgItem(IDC_RS_COPY)->EnableWindow(FALSE);
}

void CDlgRemoteRecordSchedule::OnCheckAllDay() { enableByAllDay(); }

// Writes the shown flag and types to day t without checking times; OnBtnCopy calls it after
// copyShown has accepted them. An empty selection leaves the target's byte alone.
void CDlgRemoteRecordSchedule::storeShown(int t) {
  uint8_t* d = m_pRecord + recordDay(t);
  wr16(d, IsDlgButtonChecked(IDC_RS_ALL_DAY) == BST_CHECKED ? 1 : 0);
  if (int p = static_cast<CComboBox*>(GetDlgItem(IDC_RS_ALL_DAY_TYPE))->GetCurSel(); p >= 0) d[2] = static_cast<uint8_t>(p);
  for (int k = 0; k < 8; ++k)
    if (int p = static_cast<CComboBox*>(GetDlgItem(kRecordTypeListIds[k]))->GetCurSel(); p >= 0)
      m_pRecord[recordSegment(t, k) + 4] = static_cast<uint8_t>(p);
}

void CDlgRemoteRecordSchedule::OnBtnOk() {
  if (storeDay()) GetDlgItem(IDC_RS_COPY)->EnableWindow(TRUE);
}

bool CDlgRemoteRecordSchedule::storeDay() {
  takeNumbers();
  ScheduleFault fault;
  // The times are checked before anything is written, so a fault leaves the record unchanged. The
  // check runs even for an all-day schedule.
  if (!CheckScheduleTime(m_schedule->numbers, client::config::kScheduleSegments, &fault)) {
    client::langBox(fault.chinese, fault.english, this);
    return false;
  }
  const int day = m_schedule->shownDay();
  uint8_t* d = m_pRecord + recordDay(day);
  const bool allDay = IsDlgButtonChecked(IDC_RS_ALL_DAY) == BST_CHECKED;
  wr16(d, allDay ? 1 : 0);
  if (allDay) {
    // The segments stay as they were.
    if (int p = static_cast<CComboBox*>(GetDlgItem(IDC_RS_ALL_DAY_TYPE))->GetCurSel(); p >= 0) d[2] = static_cast<uint8_t>(p);
  } else {
    for (int k = 0; k < 8; ++k)
      if (int p = static_cast<CComboBox*>(GetDlgItem(kRecordTypeListIds[k]))->GetCurSel(); p >= 0)
        m_pRecord[recordSegment(day, k) + 4] = static_cast<uint8_t>(p);
    // The numbers passed the check above, so no fault is asked for.
    m_schedule->confirm(nullptr);
  }
  // The stored values become the unedited state, so leaving the day asks nothing.
  m_dayForm.keep(*this);
  return true;
}

void CDlgRemoteRecordSchedule::OnBtnCopy() {
  takeNumbers();
  const int position = static_cast<CComboBox*>(GetDlgItem(IDC_RS_COPY_TO))->GetCurSel();
  ScheduleFault fault;
  if (!m_schedule->copyShown(position, &fault)) {
    // A refusal may come without a text; then nothing is shown and nothing more is copied.
    if (fault.chinese) client::langBox(fault.chinese, fault.english, this);
    return;
  }
  for (int t = 0; t < 7; ++t)
    if (position == 0 || t == position - 1) storeShown(t);
  if (position == 0) m_dayForm.keep(*this);  // the whole week holds the shown day too
}

// Stored days are already in the caller's record, so the dialog ends with IDOK and writes nothing
// more.
void CDlgRemoteRecordSchedule::OnBtnExit() { EndDialog(IDOK); }
