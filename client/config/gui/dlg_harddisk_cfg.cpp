/*
 * Edits a device's disk attributes, disk groups and group channels. RefreshPage reads two records,
 * m_hdCfg and m_groupCfg, and fills the controls; edits go into those records first and reach the
 * device when SendDisks or SendGroups sends a whole record. Each record has its own valid flag,
 * which permits sending, and its own changed flag, which makes leaving ask. Disk edits have one
 * stage more: the controls enter the record through ApplyDiskControls. m_bFilling is set while the
 * page itself changes a list, so that the notifications this causes are not taken for user input.
 */
#include "dlg_harddisk_cfg.h"

#include <config/channel_codes.h>
#include <mfc/check_boxes.h>
#include <shell/client_records.h>
#include <shell/main_window.h>
#include <widgets/lang_message_box.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "dlg_controls.h"
#include "ipdisk_resource.h"
#include "number_text.h"
#include "report_columns.h"

using namespace mfc;
using namespace client::config;
using namespace client::config::controls;

MFC_DIALOG_TEMPLATE({IDD_DLG_HARDDISK_CFG, "", 790, 560, Units::Pixels, kChildDialog, {
  {0, Kind::GroupBox, "硬盘信息", 5, 5, 780, 300, 0},
  {IDC_HD_LIST, Kind::Report, "", 15, 25, 760, 180, 0},
  {0, Kind::Static, "硬盘号", 15, 220, 60, 20, 0},
  {IDC_HD_NUMBER, Kind::DropList, "", 80, 218, 80, 24, kDisabled},
  {IDC_HD_ATTR_NORMAL, Kind::Radio, "普通", 180, 220, 70, 20, kGroup},
  {IDC_HD_ATTR_REDUNDANT, Kind::Radio, "冗余", 255, 220, 70, 20, 0},
  {IDC_HD_ATTR_READONLY, Kind::Radio, "只读", 330, 220, 70, 20, 0},
  {0, Kind::Static, "所属盘组", 420, 220, 70, 20, 0},
  {IDC_HD_GROUP, Kind::DropList, "", 495, 218, 80, 24, 0},
  {IDC_HD_OK, Kind::Button, "确定", 180, 262, 90, 28, 0},
  {IDC_HD_SET, Kind::Button, "设置", 290, 262, 90, 28, 0},
  {IDC_HD_REFRESH, Kind::Button, "刷新", 400, 262, 90, 28, 0},
  {0, Kind::GroupBox, "盘组配置", 5, 312, 780, 245, 0},
  {0, Kind::Static, "盘组号", 15, 337, 60, 20, 0},
  {IDC_HD_GROUP_NUMBER, Kind::DropList, "", 80, 335, 80, 24, 0},
  {IDC_HD_CHANNELS, Kind::Report, "", 15, 365, 300, 185, kCheckBoxes},
  {IDC_HD_GROUP_SET, Kind::Button, "设置", 340, 522, 90, 28, 0},
}});

namespace {

const char* statusName(uint32_t s) {
  static const char* names[] = {"正常", "未格式化", "错误", "SMART状态", "不匹配", "休眠", "未连接"};
  // The count must match the table above: status 6 reads 未连接, 7 and up read 未知.
  return s < 7 ? names[s] : "未知";
}
const char* attrName(uint8_t a) {
  static const char* names[] = {"普通", "冗余", "只读"};
  return a < 3 ? names[a] : "未知";
}
// Item data of the "All Chan" row. It lies outside the channel indices 0..63, so the tests for
// data below 64 never take that row for a channel.
constexpr DWORD_PTR kAllChannelsRow = 0xFFFF;

}  // namespace

BEGIN_MESSAGE_MAP(CDlgHardDiskCfg, CDialog)
  ON_NOTIFY(NM_CLICK, IDC_HD_LIST, OnClickDiskList)
  ON_NOTIFY(LVN_ITEMCHANGED, IDC_HD_LIST, OnItemchangedDiskList)
  ON_NOTIFY(NM_CLICK, IDC_HD_CHANNELS, OnClickChannelList)
  ON_NOTIFY(LVN_ITEMCHANGED, IDC_HD_CHANNELS, OnItemchangedChannelList)
  ON_BN_CLICKED(IDC_HD_ATTR_NORMAL, OnRadioNormal)
  ON_BN_CLICKED(IDC_HD_ATTR_REDUNDANT, OnRadioRedundant)
  ON_BN_CLICKED(IDC_HD_ATTR_READONLY, OnRadioReadOnly)
  ON_BN_CLICKED(IDC_HD_OK, OnBtnOk)
  ON_BN_CLICKED(IDC_HD_SET, OnBtnSetDisk)
  ON_BN_CLICKED(IDC_HD_REFRESH, OnBtnRefresh)
  ON_CBN_SELCHANGE(IDC_HD_GROUP_NUMBER, OnSelchangeGroupNumber)
  ON_BN_CLICKED(IDC_HD_GROUP_SET, OnBtnSetGroup)
END_MESSAGE_MAP()

CDlgHardDiskCfg::CDlgHardDiskCfg() : CDialog(IDD_DLG_HARDDISK_CFG) {}

BOOL CDlgHardDiskCfg::OnInitDialog() {
  CDialog::OnInitDialog();
  auto* disks = static_cast<CListCtrl*>(GetDlgItem(IDC_HD_LIST));
  disks->SetExtendedStyle(LVS_EX_FULLROWSELECT);
  InsertColumns(*disks, {{"盘名", 50}, {"容量", 140}, {"剩余空间", 140}, {"状态", 100}, {"盘组", 50}, {"属性", 120}});
  auto* channels = static_cast<CListCtrl*>(GetDlgItem(IDC_HD_CHANNELS));
  // The check boxes come from this extended style; SetCheck and the state-image tests in
  // OnItemchangedChannelList depend on it.
  channels->SetExtendedStyle(LVS_EX_CHECKBOXES | LVS_EX_FULLROWSELECT);
  channels->InsertColumn(0, "", LVCFMT_LEFT, 260);
  return TRUE;
}

int CDlgHardDiskCfg::DiskCount() const {
  // The device supplies the count, and the loops index hd[] up to it; the cap keeps them inside
  // the array.
  return static_cast<int>(std::min<uint32_t>(m_hdCfg.hdCount, MVNET_MAX_DISKNUM_V30));
}
int CDlgHardDiskCfg::GroupCount() const {
  return static_cast<int>(std::min<uint32_t>(m_groupCfg.groupCount, MVNET_MAX_HD_GROUP));
}

// A record may be sent only under the login it was read with. After a new login the device's
// loginId differs from m_lLoginID, and the old record is held back.
bool CDlgHardDiskCfg::Writable(bool valid) const {
  const DEVICE_RECORD* d = client::MainWindow::Device(m_iDeviceIndex);
  return valid && d && d->loginId == m_lLoginID && m_lLoginID >= 0;
}

bool CDlgHardDiskCfg::WritableOrReread(bool valid) {
  if (Writable(valid)) return true;
  if (!valid) return false;  // nothing was read: the button waits for a good read
  // Read under a login the device no longer has: say so and show what this login reads.
  client::langBox("保存参数失败", "Save parameter failed", this);
  // Rereading resets both records and both changed flags, so unsent edits of disks and groups are
  // gone after this.
  RefreshPage();
  return false;
}

void CDlgHardDiskCfg::RefreshPage() {
  m_iSelDiskIndex = 0;
  ShowWindow(SW_SHOW);
  client::MainWindow* main = g_pMainDlg;
  const int device = main ? main->GetCurDeviceIndex() : -1;
  const DEVICE_RECORD* dev = client::MainWindow::Device(device);
  // Whatever the pane showed belonged to the device read before.
  m_bFilling = true;
  for (UINT id : {IDC_HD_ATTR_NORMAL, IDC_HD_ATTR_REDUNDANT, IDC_HD_ATTR_READONLY}) setChecked(*this, id, 0);
  auto* list = static_cast<CListCtrl*>(GetDlgItem(IDC_HD_LIST));
  list->DeleteAllItems();
  combo(*this, IDC_HD_GROUP_NUMBER)->ResetContent();
  combo(*this, IDC_HD_NUMBER)->ResetContent();
  combo(*this, IDC_HD_GROUP)->ResetContent();
  static_cast<CListCtrl*>(GetDlgItem(IDC_HD_CHANNELS))->DeleteAllItems();
  m_bFilling = false;
  // Validity and changes are cleared before any early return below, so no path leaves an older
  // device's record sendable.
  m_hdValid = m_groupValid = false;
  m_bDisksChanged = m_bGroupsChanged = false;
  m_bDiskShown = false;
  m_hdCfg = {};
  m_groupCfg = {};
  if (!dev || client::MainWindow::IsDecoderDevice(device)) {
    m_iDeviceIndex = -1;
    m_lLoginID = -1;
    EnableWindow(FALSE);
    return;
  }
  // An earlier read may have disabled the whole pane, for a decoder or an unsupported device.
  EnableWindow(TRUE);
  m_iDeviceIndex = device;
  m_lLoginID = dev->loginId;

  DWORD got = 0;
  if (!MVNET_GetDVRConfig(m_lLoginID, MVNET_GET_HDCFG, 0, &m_hdCfg, sizeof(m_hdCfg), &got) ||
      got != sizeof(m_hdCfg)) {
    // Fetched before the logging and the control calls, so that the test further down sees the
    // error of this read.
    const DWORD err = MVNET_GetLastError();
    m_hdCfg = {};
    main->AddLog(device, 2, "MVNET_GET_HDCFG");
    // Nothing read is nothing to write: both disk buttons wait for the next good read.
    enable(*this, IDC_HD_OK, false);
    enable(*this, IDC_HD_SET, false);
    // The function returns before the group record is read, so there is no group record to send
    // either.
    enable(*this, IDC_HD_GROUP_SET, false);
    if (err == MVNET_DEVICE_NOT_SUPPORTED) EnableWindow(FALSE);
    return;
  }
  m_hdValid = true;
  enable(*this, IDC_HD_OK, true);
  enable(*this, IDC_HD_SET, true);
  main->AddLog(device, 1, "MVNET_GET_HDCFG");
  m_bFilling = true;
  for (int k = 0; k < DiskCount(); ++k) {
    const MVNET_SINGLE_HD& hd = m_hdCfg.hd[k];
    const int row = list->InsertItem(k, NumberText("%lld", hd.hdNumber).c_str());
    list->SetItemText(row, 1, NumberText("%lldMB", hd.capacityMB).c_str());
    list->SetItemText(row, 2, NumberText("%lldMB", hd.freeSpaceMB).c_str());
    list->SetItemText(row, 3, statusName(hd.hdStatus));
    list->SetItemText(row, 4, NumberText("%lld", hd.hdGroup).c_str());
    list->SetItemText(row, 5, attrName(hd.hdAttr));
    // The row carries its index in hd[], not the disk number. Disk number 5 stored as the second
    // entry has data 1.
    list->SetItemData(row, static_cast<DWORD_PTR>(k));
    // ApplyDiskControls uses this combo's position as the index into hd[], so the items must stay
    // in the order of the record.
    addItem(*this, IDC_HD_NUMBER, NumberText("%lld", hd.hdNumber), static_cast<long>(hd.hdNumber));
  }
  m_bFilling = false;
  select(*this, IDC_HD_NUMBER, 0);
  // Group g sits at position g - 1, which ShowDisk and ApplyDiskControls convert back and forth.
  for (int g = 1; g <= MVNET_MAX_HD_GROUP; ++g) addItem(*this, IDC_HD_GROUP, NumberText("%lld", g), g);
  m_iSelDiskNumber = DiskCount() > 0 ? static_cast<int>(m_hdCfg.hd[0].hdNumber) : 0;
  // The controls show the first disk, so that 确定 and 设置 apply what the screen shows; with
  // no attribute shown the disk keeps its own.
  m_iAttr = -1;
  if (DiskCount() > 0) ShowDisk(0);

  // A failure here leaves the disk half usable: m_hdValid stays true and only the group button is
  // disabled.
  if (!MVNET_GetDVRConfig(m_lLoginID, MVNET_GET_HDGROUP_CFG, 0, &m_groupCfg, sizeof(m_groupCfg), &got) ||
      got != sizeof(m_groupCfg)) {
    m_groupCfg = {};
    main->AddLog(device, 2, "MVNET_GET_HDGROUP_CFG");
    enable(*this, IDC_HD_GROUP_SET, false);
    return;
  }
  m_groupValid = true;
  enable(*this, IDC_HD_GROUP_SET, true);
  main->AddLog(device, 1, "MVNET_GET_HDGROUP_CFG");
  for (int g = 0; g < GroupCount(); ++g)
    addItem(*this, IDC_HD_GROUP_NUMBER, NumberText("%lld", m_groupCfg.groups[g].hdGroupNumber),
            static_cast<long>(m_groupCfg.groups[g].hdGroupNumber));
  select(*this, IDC_HD_GROUP_NUMBER, 0);
  m_iSelGroupIndex = 0;
  m_iSelGroupNumber = GroupCount() > 0 ? static_cast<int>(m_groupCfg.groups[0].hdGroupNumber) : 0;
  FillChannelList();
}

// Decides between keeping the page and reading again. On the same device, unsent changes always
// win, even over a requested reread; without changes a fully loaded page is kept unless reread is
// set. In the remaining cases the user is asked about changes first, and then the page is read.
void CDlgHardDiskCfg::ShowForCurrentDevice(bool reread) {
  client::MainWindow* main = g_pMainDlg;
  const int device = main ? main->GetCurDeviceIndex() : -1;
  const bool loaded = m_hdValid && m_groupValid;
  if (device == m_iDeviceIndex && (Changed() || (loaded && !reread))) {
    ShowWindow(SW_SHOW);
    return;
  }
  if (Changed() && !KeepOrDrop()) {
    // The user stays with the changes: the tree goes back to their device, so that 设置 sends
    // them where the tree shows.
    if (main && m_iDeviceIndex >= 0) main->ChooseDevice(m_iDeviceIndex);
    ShowWindow(SW_SHOW);
    return;
  }
  RefreshPage();
}

// A hidden page, a page without changes, or a choice of the same device never holds the selection
// back. Otherwise ask = false refuses outright, without a question.
bool CDlgHardDiskCfg::mayChooseDevice(int device, bool ask) {
  if (!GetSafeHwnd() || !IsWindowVisible() || !Changed() || device == m_iDeviceIndex) return true;
  return ask && KeepOrDrop();
}

void CDlgHardDiskCfg::OnBtnRefresh() {
  if (Changed() && !KeepOrDrop()) return;
  RefreshPage();
}

// True means the page may be left: nothing is pending any more, because it was sent or given up.
// The answer to cancel, and a failed send, both return false and keep the user here.
bool CDlgHardDiskCfg::KeepOrDrop() {
  switch (AskSaveChangesBeforeLeaving(this, "设置", "Set")) {
    case IDYES:
      if (DiskEdited()) ApplyDiskControls();  // what the disk shown shows is what 设置 would take
      // Sends just the records that changed, disks first. If the disks fail, the groups are not
      // sent and their changed flag stays set.
      return (!m_bDisksChanged || SendDisks()) && (!m_bGroupsChanged || SendGroups());
    case IDNO: m_bDisksChanged = m_bGroupsChanged = false; return true;
    default: return false;
  }
}

void CDlgHardDiskCfg::FillChannelList() {
  auto* list = static_cast<CListCtrl*>(GetDlgItem(IDC_HD_CHANNELS));
  m_bFilling = true;
  list->DeleteAllItems();
  m_bFilling = false;
  const DEVICE_RECORD* dev = client::MainWindow::Device(m_iDeviceIndex);
  if (!dev || m_iSelGroupIndex < 0 || m_iSelGroupIndex >= GroupCount()) return;
  const uint8_t* member = m_groupCfg.groups[m_iSelGroupIndex].channels;
  // Starts as checked and is cleared by the first enabled channel outside the group. With channels
  // 0 and 2 enabled and both members, the box is checked even if channel 1, disabled, is not a
  // member.
  m_bAllChan = 1;
  for (int i = 0; i < 64; ++i)
    if (dev->channels[i].enabled && member[i] == 0) m_bAllChan = 0;
  m_bFilling = true;
  list->InsertItem(0, "All Chan");
  list->SetItemData(0, kAllChannelsRow);
  list->SetCheck(0, m_bAllChan);
  int row = 1;
  for (int i = 0; i < 64; ++i) {
    if (!dev->channels[i].enabled) continue;
    const std::string name = ChannelItemName(dev->startChannel, i);
    list->InsertItem(row, name.c_str());
    // Rows skip disabled channels, so the channel index travels as item data: with 0 and 2
    // enabled, row 2 carries 2.
    list->SetItemData(row, static_cast<DWORD_PTR>(i));
    list->SetCheck(row, member[i] != 0);
    ++row;
  }
  m_bFilling = false;
}

// The group's membership follows a row's box however it changed: a click on the box, Space on the
// focused row, or the page's own toggle of a click on the row's text.
void CDlgHardDiskCfg::SetChannelRow(int row, bool on) {
  auto* list = static_cast<CListCtrl*>(GetDlgItem(IDC_HD_CHANNELS));
  if (row < 0 || row >= list->GetItemCount() || m_iSelGroupIndex < 0 || m_iSelGroupIndex >= GroupCount()) return;
  uint8_t* member = m_groupCfg.groups[m_iSelGroupIndex].channels;
  const DWORD_PTR data = list->GetItemData(row);
  m_bFilling = true;  // the boxes set here are the page's own
  // After a click on the box or Space the list has already switched it; after a click on the text
  // it has not, and the page does it here.
  if (list->GetCheck(row) != (on ? TRUE : FALSE)) list->SetCheck(row, on);
  if (data == kAllChannelsRow) {
    m_bAllChan = on ? 1 : 0;
    // Starts below the "All Chan" row. Only listed channels change, so the membership bytes of
    // disabled channels keep what the device sent.
    for (int r = 1; r < list->GetItemCount(); ++r) {
      const DWORD_PTR ch = list->GetItemData(r);
      if (ch < 64) member[ch] = static_cast<uint8_t>(m_bAllChan);
      list->SetCheck(r, m_bAllChan);
    }
  } else if (data < 64) {
    member[data] = on ? 1 : 0;
  }
  m_bGroupsChanged = true;
  m_bFilling = false;
}

void CDlgHardDiskCfg::OnItemchangedChannelList(NMHDR* nm, LRESULT* result) {
  if (result) *result = 0;
  const auto* lv = reinterpret_cast<const NMLISTVIEW*>(nm);
  if (m_bFilling || lv == nullptr || (lv->uChanged & LVIF_STATE) == 0) return;
  // The box state is kept as a state image index: 1 is unchecked, 2 is checked, and 0 means no box
  // image yet, as while a row is being inserted. A change from 1 to 2 therefore calls
  // SetChannelRow with true.
  const UINT before = lv->uOldState & LVIS_STATEIMAGEMASK, after = lv->uNewState & LVIS_STATEIMAGEMASK;
  if (before == after || before == 0 || after == 0) return;  // no box, or the box kept its state
  SetChannelRow(lv->iItem, after == INDEXTOSTATEIMAGEMASK(2));
}

void CDlgHardDiskCfg::OnClickChannelList(NMHDR*, LRESULT* result) {
  if (result) *result = 0;
  auto* list = static_cast<CListCtrl*>(GetDlgItem(IDC_HD_CHANNELS));
  POINT p;
  // This handler takes the click point from the cursor, in screen coordinates, and HitTest needs
  // it in the list's own.
  GetCursorPos(&p);
  list->ScreenToClient(&p);
  UINT hit = 0;
  const int row = list->HitTest(CPoint(p.x, p.y), &hit);
  // A click on the box is the list's own toggle, which follows this notification; a click on the
  // text the page toggles.
  if (row < 0 || (hit & LVHT_ONITEMSTATEICON) != 0) return;
  // The check change this makes is not handled twice: SetChannelRow holds m_bFilling while it sets
  // the box.
  SetChannelRow(row, !list->GetCheck(row));
}

void CDlgHardDiskCfg::OnClickDiskList(NMHDR*, LRESULT* result) {
  if (result) *result = 0;
  auto* list = static_cast<CListCtrl*>(GetDlgItem(IDC_HD_LIST));
  POSITION pos = list->GetFirstSelectedItemPosition();
  if (!pos) return;
  const int k = static_cast<int>(list->GetItemData(list->GetNextSelectedItem(pos)));
  // The selection change usually has shown the row already through OnItemchangedDiskList; stopping
  // here avoids asking about the same edits again.
  if (k < 0 || k >= DiskCount() || (m_bDiskShown && k == m_iSelDiskIndex)) return;  // shown already
  if (LeaveShownDisk(k)) ShowDisk(k);
}

// The disk rows' selection moves with the mouse and with the arrow keys: the disk controls show
// the row selected.
void CDlgHardDiskCfg::OnItemchangedDiskList(NMHDR* nm, LRESULT* result) {
  if (result) *result = 0;
  const auto* lv = reinterpret_cast<const NMLISTVIEW*>(nm);
  if (m_bFilling || lv == nullptr || (lv->uChanged & LVIF_STATE) == 0 || lv->iItem < 0) return;
  // Only a row going from unselected to selected counts. The row losing the selection, and pure
  // focus changes, are passed over, so one move shows one disk.
  if ((lv->uNewState & LVIS_SELECTED) == 0 || (lv->uOldState & LVIS_SELECTED) != 0) return;
  auto* list = static_cast<CListCtrl*>(GetDlgItem(IDC_HD_LIST));
  if (lv->iItem >= list->GetItemCount()) return;
  const int k = static_cast<int>(list->GetItemData(lv->iItem));
  if (k < 0 || k >= DiskCount()) return;
  if (LeaveShownDisk(k)) ShowDisk(k);
}

// Compares the controls with the snapshot taken by KeepDiskControls, not with the record: it
// answers whether something was chosen since the disk was shown or last applied.
bool CDlgHardDiskCfg::DiskEdited() {
  return m_bDiskShown && m_hdValid && m_iSelDiskIndex >= 0 && m_iSelDiskIndex < DiskCount() &&
         (m_iAttr != m_iShownAttr || sel(*this, IDC_HD_GROUP) != m_iShownGroup);
}

// Must run after each fill or apply of the disk controls; otherwise DiskEdited would report the
// page's own values as the user's edit.
void CDlgHardDiskCfg::KeepDiskControls() {
  m_iShownAttr = m_iAttr;
  m_iShownGroup = sel(*this, IDC_HD_GROUP);
  m_bDiskShown = true;
}

// 是 takes the choice into the shown disk's entry as its 确定 does, 否 drops it; 取消 (or a
// question already open) puts the selection back on the shown disk's row, quietly.
bool CDlgHardDiskCfg::LeaveShownDisk(int k) {
  if (k == m_iSelDiskIndex) return true;
  const auto ask = [this] { return AskApplyBeforeShowingAgain(this, "确定", "OK"); };
  const auto take = [this] {
    ApplyDiskControls();  // the number combo still names the disk shown
    return true;
  };
  if (client::leaveUnstored(DiskEdited(), ask, take)) return true;
  auto* list = static_cast<CListCtrl*>(GetDlgItem(IDC_HD_LIST));
  // Without this, selecting the old row again would come back through OnItemchangedDiskList.
  m_bFilling = true;
  for (int row = 0; row < list->GetItemCount(); ++row) {
    const bool shown = static_cast<int>(list->GetItemData(row)) == m_iSelDiskIndex;
    const UINT state = shown ? LVIS_SELECTED | LVIS_FOCUSED : 0;
    // The mask names both bits, so the other rows lose selection and focus while the shown disk's
    // row gains them.
    list->SetItemState(row, state, LVIS_SELECTED | LVIS_FOCUSED);
  }
  m_bFilling = false;
  return false;
}

void CDlgHardDiskCfg::ShowDisk(int k) {
  const MVNET_SINGLE_HD& hd = m_hdCfg.hd[k];
  m_iSelDiskIndex = k;
  m_iSelDiskNumber = static_cast<int>(hd.hdNumber);
  // Keeps the number combo on the disk shown, which ApplyDiskControls relies on to find its
  // target.
  select(*this, IDC_HD_NUMBER, k);
  if (hd.hdAttr <= 2) {
    m_iAttr = hd.hdAttr;
    // Setting a radio from code raises no click, so OnRadioNormal and its siblings do not run;
    // that is why m_iAttr is assigned separately above.
    setChecked(*this, IDC_HD_ATTR_NORMAL, m_iAttr == 0);
    setChecked(*this, IDC_HD_ATTR_REDUNDANT, m_iAttr == 1);
    setChecked(*this, IDC_HD_ATTR_READONLY, m_iAttr == 2);
  }
  // Groups count from 1 and combo positions from 0: group 3 selects position 2.
  if (hd.hdGroup >= 1 && hd.hdGroup <= MVNET_MAX_HD_GROUP) select(*this, IDC_HD_GROUP, static_cast<int>(hd.hdGroup) - 1);
  KeepDiskControls();
}

// The radio handlers only note the choice; it enters the disk's entry when ApplyDiskControls runs.
void CDlgHardDiskCfg::OnRadioNormal() { m_iAttr = 0; }
void CDlgHardDiskCfg::OnRadioRedundant() { m_iAttr = 1; }
void CDlgHardDiskCfg::OnRadioReadOnly() { m_iAttr = 2; }

void CDlgHardDiskCfg::ApplyDiskControls() {
  const int k = sel(*this, IDC_HD_NUMBER);
  if (k < 0 || k >= DiskCount()) return;
  m_iSelDiskIndex = k;
  MVNET_SINGLE_HD& hd = m_hdCfg.hd[k];
  const uint8_t attr = hd.hdAttr;
  const uint32_t group = hd.hdGroup;
  // -1 means no attribute was shown or chosen, and the disk then keeps the one it was read with.
  if (m_iAttr >= 0 && m_iAttr <= 2) hd.hdAttr = static_cast<uint8_t>(m_iAttr);
  const int g = sel(*this, IDC_HD_GROUP);
  if (g >= 0) hd.hdGroup = static_cast<uint32_t>(g + 1);
  // Set only on a real difference and never cleared here. Turning attribute 0 into 1 sets it;
  // pressing 确定 again changes nothing, but the first change is still unsent and the flag stays.
  if (hd.hdAttr != attr || hd.hdGroup != group) m_bDisksChanged = true;
  KeepDiskControls();
}

void CDlgHardDiskCfg::OnBtnOk() { ApplyDiskControls(); }

void CDlgHardDiskCfg::OnBtnSetDisk() {
  // Takes the controls in first, so a choice not yet stored with 确定 is part of what is sent.
  ApplyDiskControls();
  SendDisks();
}

bool CDlgHardDiskCfg::SendDisks() {
  if (!WritableOrReread(m_hdValid)) return false;
  client::MainWindow* main = g_pMainDlg;
  // The record goes out whole, so edits stored earlier for other disks travel with the one shown.
  const BOOL ok = MVNET_SetDVRConfig(m_lLoginID, MVNET_SET_HDCFG, 0, &m_hdCfg, sizeof(m_hdCfg));
  if (main) main->AddLog(m_iDeviceIndex, ok ? 1 : 2, "MVNET_SET_HDCFG");
  // After a failure the flag stays set, so the edits remain pending and leaving the page still
  // asks about them.
  if (ok) m_bDisksChanged = false;
  if (ok)
    client::langBox("保存参数成功,请重启!", "Save parameter successfully, please reboot!", this);
  else
    client::langBox("保存参数失败", "Save parameter failed", this);
  return ok;
}

void CDlgHardDiskCfg::OnSelchangeGroupNumber() {
  const int g = sel(*this, IDC_HD_GROUP_NUMBER);
  if (g < 0 || g >= GroupCount()) return;
  m_iSelGroupIndex = g;
  m_iSelGroupNumber = static_cast<int>(m_groupCfg.groups[g].hdGroupNumber);
  // Box changes are written to m_groupCfg as they happen, so switching groups loses none; the next
  // SendGroups carries the edits of each group visited.
  FillChannelList();
}

void CDlgHardDiskCfg::OnBtnSetGroup() { SendGroups(); }

bool CDlgHardDiskCfg::SendGroups() {
  // Checks the group record's own flag: groups can be held back while disks are sendable.
  if (!WritableOrReread(m_groupValid)) return false;
  client::MainWindow* main = g_pMainDlg;
  const BOOL ok = MVNET_SetDVRConfig(m_lLoginID, MVNET_SET_HDGROUP_CFG, 0, &m_groupCfg, sizeof(m_groupCfg));
  if (main) main->AddLog(m_iDeviceIndex, ok ? 1 : 2, "MVNET_SET_HDGROUP_CFG");
  if (ok) m_bGroupsChanged = false;
  if (ok)
    client::langBox("保存参数成功,请重启!", "Save parameter successfully, please reboot!", this);
  else
    client::langBox("保存参数失败", "Save parameter failed", this);
  return ok;
}
