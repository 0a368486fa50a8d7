/*
 * Builds the template rows for an alarm's handling checks, output tree and weekly schedule, and
 * moves their values between the controls and the caller's alarm block. initAlarmParts reads the
 * block into the controls, a relay copy and a ScheduleDayEditor; storeHandling writes the checks
 * and relays back. The schedule shows one day at a time, so its edits pass through the editor's
 * numbers array and are confirmed before another day is loaded. The block pointers must be set
 * before initAlarmParts runs.
 */
#include "channel_alarm_dialog.h"

#include <config/channel_codes.h>
#include <shell/client_helpers.h>
#include <shell/main_window.h>
#include <widgets/lang_message_box.h>

#include <mvnet/channel_records.h>

using namespace mfc;

namespace client::config {

// The numbers are not consecutive, so this table is the only link between an edit and its value.
// Entry 4 * k + i is part i of segment k: the third segment's start hour is entry 8, ID 1163.
const UINT kScheduleEditIds[kScheduleNumbers] = {
    1189, 2119, 2110, 2121, 2163, 2122, 2123, 1124, 1163, 2125, 2126, 2127, 1165, 1128, 2129, 2130,
    1186, 2131, 2132, 2133, 2176, 2134, 2135, 2136, 2168, 1137, 2138, 2139, 2169, 2140, 1141, 2142};

std::vector<ControlTemplate> ScheduleControls(int x, int y, UINT dayList, UINT copyList, UINT confirm,
                                              UINT copy) {
  std::vector<ControlTemplate> c = {
      {0, Kind::GroupBox, "布防时间", x, y, 330, 300, 0},
      {0, Kind::Static, "日期", x + 10, y + 22, 40, 20, 0},
      {dayList, Kind::DropList, "星期一\n星期二\n星期三\n星期四\n星期五\n星期六\n星期天", x + 55, y + 20, 100, 24, 0},
      {confirm, Kind::Button, "确定", x + 230, y + 20, 80, 24, 0},
  };
  // Each segment's row says what it holds: its caption, then start and stop as hour:minute.
  static const char* const kSegments[kScheduleSegments] = {"时间段1", "时间段2", "时间段3", "时间段4",
                                                           "时间段5", "时间段6", "时间段7", "时间段8"};
  constexpr int kColumns[4] = {65, 115, 180, 230};  // start hour, minute, stop hour, minute
  for (int k = 0; k < kScheduleSegments; ++k) {
    // Rows are 26 apart: the eighth starts at y + 234 and its 22-high edits end at y + 256, just
    // above the copy row at y + 265.
    const int row = y + 52 + k * 26;
    c.push_back({0, Kind::Static, kSegments[k], x + 10, row + 2, 55, 20, 0});
    for (int i = 0; i < 4; ++i)
      c.push_back({kScheduleEditIds[4 * k + i], Kind::Edit, "", x + kColumns[i], row, 40, 22, kNumber});
    c.push_back({0, Kind::Static, ":", x + 107, row + 2, 8, 20, 0});
    c.push_back({0, Kind::Static, "-", x + 163, row + 2, 12, 20, 0});
    c.push_back({0, Kind::Static, ":", x + 222, row + 2, 8, 20, 0});
  }
  c.push_back({0, Kind::Static, "复制到", x + 10, y + 267, 50, 20, 0});
  // This list has the whole week in front, so Monday is index 1 here but index 0 in the day list.
  // The two indexes are not interchangeable.
  c.push_back({copyList, Kind::DropList, "整个星期\n星期一\n星期二\n星期三\n星期四\n星期五\n星期六\n星期天",
               x + 65, y + 265, 100, 24, 0});
  c.push_back({copy, Kind::Button, "复制", x + 175, y + 265, 80, 24, 0});
  return c;
}

// The position of a check is its bit in the handling word. The tree starts disabled because check
// 3 decides whether it can be used.
std::vector<ControlTemplate> HandlingControls(int x, int y, const UINT (&checks)[5], UINT tree) {
  const char* texts[5] = {"监视器上警告", "声音警告", "上传中心", "触发报警输出:", "Email JPEG"};
  std::vector<ControlTemplate> c = {{0, Kind::GroupBox, "报警处理方式", x, y, 300, 170, 0}};
  for (int i = 0; i < 5; ++i)
    c.push_back({checks[i], Kind::Check, texts[i], x + 10, y + 20 + i * 28, 130, 22, 0});
  c.push_back({tree, Kind::Tree, "", x + 150, y + 20, 140, 140, kCheckBoxes | kDisabled});
  return c;
}

void FillAlarmOutputTree(CTreeCtrl& tree, int deviceIndex, const int32_t* states) {
  // Without a device the tree keeps the items it has, whereas FillRecordChannelTree empties its
  // tree first.
  if (deviceIndex == -1) return;
  tree.DeleteAllItems();
  for (const ALARM_OUT_ITEM& it : AlarmOutTreeItems(deviceIndex, states)) {
    HTREEITEM item = tree.InsertItem(it.text.c_str());
    tree.SetItemData(item, static_cast<DWORD_PTR>(it.itemData));
    tree.SetCheck(item, it.checked ? TRUE : FALSE);
  }
  tree.Expand(tree.GetRootItem(), TVE_EXPAND);
}

void FillRecordChannelTree(CTreeCtrl& tree, int deviceIndex, const int32_t* flags) {
  tree.DeleteAllItems();
  const DEVICE_RECORD* d = MainWindow::Device(deviceIndex);
  if (!d) return;
  for (int i = 0; i < kChannelSlots; ++i) {
    if (!d->channels[i].enabled) continue;
    // channelCount limits only the analogue slots; an enabled IP slot is listed even when its
    // index lies beyond it.
    if (i >= d->channelCount && !IsIpChannel(i)) continue;
    const std::string name = ChannelItemName(d->startChannel, i);
    HTREEITEM item = tree.InsertItem(name.c_str());
    // CheckTree takes the data modulo 1000 to find the flag, so both bases lead back to slot i:
    // 1005 gives flags[5].
    tree.SetItemData(item, static_cast<DWORD_PTR>((IsIpChannel(i) ? 2000 : 1000) + i));
    tree.SetCheck(item, flags[i] ? TRUE : FALSE);
  }
  tree.Expand(tree.GetRootItem(), TVE_EXPAND);
}

void CChannelAlarmDialog::initAlarmParts() {
  const uint32_t bits = mvnet::chanrec::rd32(m_pHandling);
  for (int i = 0; i < 5; ++i) CheckDlgButton(ids_.handling[i], (bits >> i) & 1 ? BST_CHECKED : BST_UNCHECKED);
  // The relay bytes follow the 4-byte handling word, 4 + 96 = 100 in all. Tree clicks change this
  // copy, and the block keeps its old bytes until storeHandling.
  for (int i = 0; i < 96; ++i) m_relays[i] = m_pHandling[4 + i];
  if (auto* t = static_cast<CTreeCtrl*>(GetDlgItem(ids_.tree))) {
    FillAlarmOutputTree(*t, m_iDeviceIndex, m_relays);
    t->EnableWindow((bits >> 3) & 1);
  }
  m_schedule = std::make_unique<ScheduleDayEditor>(m_pSchedule, 4);
  m_schedule->load(0);
  static_cast<CComboBox*>(GetDlgItem(ids_.dayList))->SetCurSel(0);
  static_cast<CComboBox*>(GetDlgItem(ids_.copyList))->SetCurSel(0);
  scheduleToControls();
}

void CChannelAlarmDialog::scheduleToControls() {
  for (int i = 0; i < kScheduleNumbers; ++i) SetDlgItemInt(kScheduleEditIds[i], static_cast<UINT>(m_schedule->numbers[i]));
  // The snapshot has to follow the filling of the edits; taken earlier, it would make a freshly
  // shown day look edited.
  dayForm_.keep(*this);
}

void CChannelAlarmDialog::controlsToSchedule() {
  for (int i = 0; i < kScheduleNumbers; ++i)
    m_schedule->numbers[i] = static_cast<int>(GetDlgItemInt(kScheduleEditIds[i], nullptr, TRUE));
}

bool CChannelAlarmDialog::confirmDay() {
  controlsToSchedule();
  ScheduleFault fault;
  // The snapshot is renewed only on success, so a refused day still counts as edited when the user
  // tries to leave it.
  if (m_schedule->confirm(&fault)) {
    dayForm_.keep(*this);
    return true;
  }
  langBox(fault.chinese, fault.english, this);
  return false;
}

void CChannelAlarmDialog::storeHandling() {
  uint32_t bits = 0;
  // With checks 0 and 3 ticked the word becomes 1 + 8 = 9.
  for (int i = 0; i < 5; ++i)
    if (IsDlgButtonChecked(ids_.handling[i]) == BST_CHECKED) bits |= 1u << i;
  mvnet::chanrec::wr32(m_pHandling, bits);
  for (int i = 0; i < 96; ++i) m_pHandling[4 + i] = m_relays[i] ? 1 : 0;
}

void CChannelAlarmDialog::OnSelchangeDay() {
  auto* days = static_cast<CComboBox*>(GetDlgItem(ids_.dayList));
  const int day = days->GetCurSel();
  if (!m_schedule || day < 0 || day >= kScheduleDays) return;
  // Has to come before load, because confirmDay works on the numbers of the day still shown. When
  // it returns false, that day stays loaded.
  if (!LeaveShownItem(*days, m_schedule->shownDay(), dayForm_.edited(*this), "确定", "OK",
                      [this] { return confirmDay(); }, this))
    return;
  m_schedule->load(day);
  scheduleToControls();
}

void CChannelAlarmDialog::OnBtnConfirmDay() { confirmDay(); }

void CChannelAlarmDialog::OnBtnCopyDay() {
  controlsToSchedule();
  m_schedule->copyStored(static_cast<CComboBox*>(GetDlgItem(ids_.copyList))->GetCurSel());
}

void CChannelAlarmDialog::OnCheckAlarmOut() {
  if (CWnd* t = GetDlgItem(ids_.tree)) t->EnableWindow(IsDlgButtonChecked(ids_.handling[3]) == BST_CHECKED);
}

void CChannelAlarmDialog::OnClickAlarmTree(NMHDR* nm, LRESULT* result) {
  if (auto* t = static_cast<CTreeCtrl*>(GetDlgItem(ids_.tree))) CheckTree(*t).onNotify(nm, m_relays, 96);
  // A zero result lets the tree carry on with its own handling of the click, including the box
  // toggle CheckTree relies on.
  if (result) *result = 0;
}

}  // namespace client::config
