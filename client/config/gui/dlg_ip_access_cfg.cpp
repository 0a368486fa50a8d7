/*
 * Lists a device's analog and IP channels and edits which IP device each IP channel is taken from.
 * Refresh copies the device's record into m_ipParaCfg and fills the list from it. Each row's item
 * data holds its channel number and kind, which FollowSelection decodes to set the row acted on
 * and the buttons. 启用, 添加/修改 and 删除 change just m_ipParaCfg and set m_bChanged; Save puts that
 * copy into the shared record and sends it. The shared record is copied and replaced under the
 * channel table lock, while edits to the page's copy need none.
 */
#include "dlg_ip_access_cfg.h"

#include <config/field_text.h>
#include <config/ip_access.h>

#include <shell/client_records.h>
#include <shell/main_window.h>
#include <widgets/lang_message_box.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "dlg_controls.h"
#include "ipdisk_resource.h"
#include "number_text.h"
#include "report_columns.h"
#include "page_helpers.h"

using namespace mfc;
using namespace client::config;
using namespace client::config::controls;

// The order of the protocol names matters, because OnInitDialog numbers them by position and those
// numbers serve as protocol types until a device's own list is loaded.
MFC_DIALOG_TEMPLATE({IDD_DLG_IP_ACCESS, "", 790, 560, Units::Pixels, kChildDialog, {
  {IDC_IA_GROUP, Kind::GroupBox, "IP设备接入管理", 5, 5, 780, 525, 0},
  {IDC_IA_LIST, Kind::Report, "", 15, 30, 760, 360, 0},
  {0, Kind::Static, "协议类型", 15, 407, 70, 20, 0},
  {IDC_IA_PROTOCOL, Kind::DropList, "澜岳宏图\n松下\n索尼", 90, 405, 140, 24, 0},
  {0, Kind::Static, "IP地址", 250, 407, 60, 20, 0},
  {IDC_IA_ADDRESS, Kind::Edit, "", 315, 405, 170, 22, 0},
  {0, Kind::Static, "端口", 505, 407, 50, 20, 0},
  {IDC_IA_PORT, Kind::Edit, "", 560, 405, 80, 22, kNumber},
  {0, Kind::Static, "用户名", 15, 442, 70, 20, 0},
  {IDC_IA_USER, Kind::Edit, "", 90, 440, 140, 22, 0},
  {0, Kind::Static, "密码", 250, 442, 60, 20, 0},
  {IDC_IA_PASSWORD, Kind::Password, "", 315, 440, 170, 22, 0},
  {0, Kind::Static, "通道号", 505, 442, 50, 20, 0},
  {IDC_IA_CHANNEL, Kind::Edit, "", 560, 440, 80, 22, kNumber},
  {IDC_IA_ENABLE, Kind::Button, "启用", 15, 475, 90, 28, 0},
  {IDC_IA_ADD, Kind::Button, "添加", 125, 475, 90, 28, 0},
  {IDC_IA_DELETE, Kind::Button, "删除", 235, 475, 90, 28, 0},
  {IDC_IA_REFRESH, Kind::Button, "刷新", 345, 475, 90, 28, 0},
  {IDC_IA_SAVE, Kind::Button, "保存", 455, 475, 90, 28, 0},
}});

namespace {

// The fields that describe an IP device. SetButtonState enables them together for an IP row and
// disables them for an analog one.
constexpr UINT kEdits[] = {IDC_IA_ADDRESS, IDC_IA_PORT, IDC_IA_PASSWORD, IDC_IA_USER, IDC_IA_CHANNEL};


}  // namespace

BEGIN_MESSAGE_MAP(CDlgIPAccessCfg, CDialog)
  ON_NOTIFY(NM_CLICK, IDC_IA_LIST, OnClickList)
  ON_NOTIFY(LVN_ITEMCHANGED, IDC_IA_LIST, OnItemchangedList)
  ON_BN_CLICKED(IDC_IA_ENABLE, OnBtnEnable)
  ON_BN_CLICKED(IDC_IA_ADD, OnBtnAdd)
  ON_BN_CLICKED(IDC_IA_DELETE, OnBtnDelete)
  ON_BN_CLICKED(IDC_IA_REFRESH, OnBtnRefresh)
  ON_BN_CLICKED(IDC_IA_SAVE, OnBtnSave)
END_MESSAGE_MAP()

CDlgIPAccessCfg::CDlgIPAccessCfg() : CDialog(IDD_DLG_IP_ACCESS) {}

CListCtrl& CDlgIPAccessCfg::list() { return *static_cast<CListCtrl*>(GetDlgItem(IDC_IA_LIST)); }

BOOL CDlgIPAccessCfg::OnInitDialog() {
  CDialog::OnInitDialog();
  CListCtrl& l = list();
  l.SetExtendedStyle(LVS_EX_FULLROWSELECT);
  InsertColumns(l, {{"序号", 40}, {"通道号", 80}, {"IP地址", 120}, {"端口号", 80},
                   {"IP通道号", 80}, {"是否在线", 80}, {"协议", 100}});
  // Item data carries the protocol type, which AssignSelectedRow and ProtocolName read instead of
  // the position. The three built-in entries get 0, 1 and 2, and they stay if the device's
  // protocol list cannot be read.
  for (int i = 0; i < combo(*this, IDC_IA_PROTOCOL)->GetCount(); ++i)
    combo(*this, IDC_IA_PROTOCOL)->SetItemData(i, static_cast<DWORD_PTR>(i));
  select(*this, IDC_IA_PROTOCOL, 0);
  // The address and password start from the client's settings; no password is built in.
  const client::MainWindow* main = g_pMainDlg;
  SetDlgItemText(IDC_IA_ADDRESS, main ? main->settings().defaultDeviceAddress.c_str() : "");
  SetDlgItemText(IDC_IA_PASSWORD, main ? main->settings().defaultDevicePassword.c_str() : "");
  SetDlgItemText(IDC_IA_USER, "admin");
  setNumber(*this, IDC_IA_PORT, 8000);
  setNumber(*this, IDC_IA_CHANNEL, 1);
  // State 2 with no row selected leaves the fields and 添加 enabled, but AssignSelectedRow refuses
  // until an IP row is chosen.
  SetButtonState(2);
  return TRUE;
}

// Searches the drop list by item data, so the list has to be filled before rows are written. A
// type that is not in the list gives an empty text.
std::string CDlgIPAccessCfg::ProtocolName(uint32_t type) {
  auto* c = static_cast<CComboBox*>(GetDlgItem(IDC_IA_PROTOCOL));
  for (int i = 0; c && i < c->GetCount(); ++i)
    if (static_cast<uint32_t>(c->GetItemData(i)) == type) {
      CString t;
      c->GetLBText(i, t);
      return t.GetString();
    }
  return {};
}

// The state is the kind part of a row's item data: 0 an analog channel off, 1 one that is on, 2 a
// free IP channel, 3 an assigned one. Callers set m_iSelChan first, because state 3 looks up that
// channel's device.
void CDlgIPAccessCfg::SetButtonState(int state) {
  const bool ip = state >= 2;
  enable(*this, IDC_IA_ADD, ip);
  enable(*this, IDC_IA_DELETE, state == 3);
  enable(*this, IDC_IA_ENABLE, !ip);
  for (UINT id : kEdits) enable(*this, id, ip);
  // A disabled 启用 reads 启用: the caption of a row selected before a refresh does not stay.
  SetDlgItemText(IDC_IA_ENABLE, state == 1 ? "禁用" : "启用");
  // One button serves both captions, and its handler runs the same assignment for a free and an
  // assigned row. On analog rows it is disabled and keeps its last caption.
  if (ip) SetDlgItemText(IDC_IA_ADD, state == 3 ? "修改" : "添加");
  m_bSelEnabled = state == 1 || state == 3;
  // IP channels are numbered from 32, so channel 35 is entry 3 of the record. IpDeviceOf gives a
  // device number counted from 1, with 0 for none, hence the d - 1 when indexing.
  if (state == 3 && m_iSelChan >= 32) {
    const int d = IpDeviceOf(m_ipParaCfg, m_iSelChan - 32);
    if (d != 0) {
      const MVNET_IPDEVINFO& dev = m_ipParaCfg.devices[d - 1];
      selectData(*this, IDC_IA_PROTOCOL, dev.protocolType);
      SetDlgItemText(IDC_IA_ADDRESS, IpDeviceAddress(dev).c_str());
    }
  }
  // Runs last, after the controls may have been loaded from the record, so that filling them does
  // not count as an edit.
  KeepShownRow();
}

// Sets the baseline RowEdited compares with. Whatever the two controls hold at this moment counts
// as unedited.
void CDlgIPAccessCfg::KeepShownRow() {
  m_shownAddress = text(*this, IDC_IA_ADDRESS);
  m_iShownProtocol = sel(*this, IDC_IA_PROTOCOL);
}

// Only an IP row's edits are taken by 添加/修改; the other edits (port, user, password, channel)
// keep what they hold from row to row and are not the row's own.
bool CDlgIPAccessCfg::RowEdited() {
  if (!GetSafeHwnd() || m_iSelRow < 0 || m_iSelChan < 32) return false;
  return text(*this, IDC_IA_ADDRESS) != m_shownAddress || sel(*this, IDC_IA_PROTOCOL) != m_iShownProtocol;
}

// Writes columns 2 to 6 and the item data of an IP row from m_ipParaCfg; the first two columns are
// set once by Refresh. It also runs after an assignment or a deletion, so the row follows the
// page's copy before anything is saved.
void CDlgIPAccessCfg::ShowIpRow(int row, int channel) {
  CListCtrl& l = list();
  const int j = channel - 32;
  const int d = IpDeviceOf(m_ipParaCfg, j);
  // Each cell is overwritten here, since after a deletion the row still shows the device it had.
  if (d == 0) {
    l.SetItemText(row, 2, "0.0.0.0");
    l.SetItemText(row, 3, "0");
    l.SetItemText(row, 4, "0");
    l.SetItemText(row, 5, "否");
    l.SetItemText(row, 6, "");
    l.SetItemData(row, IpRowData(channel, IpRowKind::IpFree));
    return;
  }
  const MVNET_IPDEVINFO& dev = m_ipParaCfg.devices[d - 1];
  const MVNET_IPCHANINFO& ch = m_ipParaCfg.channels[j];
  l.SetItemText(row, 2, IpDeviceAddress(dev).c_str());
  l.SetItemText(row, 3, NumberText("%lld", dev.port).c_str());
  l.SetItemText(row, 4, NumberText("%lld", ch.channelOnDevice).c_str());
  l.SetItemText(row, 5, ch.online ? "在线" : "离线");
  l.SetItemText(row, 6, ProtocolName(dev.protocolType).c_str());
  l.SetItemData(row, IpRowData(channel, IpRowKind::IpAssigned));
}

// Reads the device again and drops all edits without asking, so callers settle unsaved changes
// first. m_bLoaded becomes true only at the end; after an early return it stays false, and the
// next show tries again.
void CDlgIPAccessCfg::Refresh() {
  ShowWindow(SW_SHOW);
  client::MainWindow* main = g_pMainDlg;
  const int device = main ? main->GetCurDeviceIndex() : -1;
  DEVICE_RECORD* dev = client::MainWindow::Device(device);
  // The rows change under the page's own hand until the list is filled.
  struct Filling {
    // A guard object clears the flag on the early returns too. Left set, it would make
    // OnItemchangedList ignore selection by keyboard.
    bool& flag;
    explicit Filling(bool& f) : flag(f) { flag = true; }
    ~Filling() { flag = false; }
  } filling(m_bFilling);
  m_bLoaded = m_bChanged = false;
  // Nothing of the device shown before stays in the list.
  list().DeleteAllItems();
  // With no row selected RowEdited is false, so text left in the fields raises no question about a
  // row that is gone.
  m_iSelRow = m_iSelChan = -1;
  SetButtonState(2);
  // With no usable device the index becomes -1, so choosing a real device later does not match it
  // and leads to a fresh read.
  if (!dev || client::MainWindow::IsDecoderDevice(device)) {
    m_iDeviceIndex = -1;
    EnableWindow(FALSE);
    return;
  }
  EnableWindow(TRUE);
  m_iDeviceIndex = device;
  // A failed read blocks 保存, as there is no fresh record to send. The whole pane is disabled just
  // when the device does not support the record; after other failures 刷新 stays usable.
  if (!main->GetIPParaCfg(device)) {
    enable(*this, IDC_IA_SAVE, false);
    if (MVNET_GetLastError() == MVNET_DEVICE_NOT_SUPPORTED) EnableWindow(FALSE);
    return;
  }
  main->RebuildDeviceTreeNode(device);
  CComboBox* protocols = combo(*this, IDC_IA_PROTOCOL);
  MVNET_IPC_PROTO_LIST got{};
  // The protocols come before the rows because ShowIpRow turns a type into its name through this
  // drop list. On failure the entries already there are kept.
  if (MVNET_GetIPCProtoList(dev->loginId, &got)) {
    m_protoList = got;
    m_haveProtoList = true;
    protocols->ResetContent();
    for (int i = 0; i < IpcProtocolCount(got); ++i) {
      const MVNET_PROTO_TYPE& p = got.protocols[i];
      addItem(*this, IDC_IA_PROTOCOL,
              FieldText(reinterpret_cast<const uint8_t*>(p.description), sizeof(p.description)),
              static_cast<long>(p.protocolType));
    }
    select(*this, IDC_IA_PROTOCOL, 0);
  } else {
    main->AddLog(device, 2, "MVNET_GetIPCProtoList");
    protocols->EnableWindow(TRUE);
  }
  {
    // The record is shared through the device table, so it is copied whole under the lock. From
    // here the page works on its own copy.
    CRITICAL_SECTION& lock = main->ChannelTableLock();
    EnterCriticalSection(&lock);
    m_ipParaCfg = dev->ipParaCfg;
    LeaveCriticalSection(&lock);
  }
  // channelCount includes the IP channels: 20 channels of which 4 are IP give 16 analog rows and 4
  // IP rows. The clamps keep both loop indexes below 32, and so analog numbers (0 to 31) apart
  // from IP numbers (from 32).
  const int ipCount = std::clamp(dev->ipChannelCount, 0, 32);
  const int analogCount = std::clamp(dev->channelCount - dev->ipChannelCount, 0, 32);
  CListCtrl& l = list();
  int row = 0;
  for (int k = 0; k < analogCount; ++k, ++row) {
    l.InsertItem(row, NumberText("%02lld", row + 1).c_str());
    l.SetItemText(row, 1, NumberText("Camera%lld", dev->startChannel + k).c_str());
    l.SetItemText(row, 2, "本地");
    l.SetItemText(row, 3, "0");
    l.SetItemText(row, 4, "0");
    const bool on = m_ipParaCfg.analogEnable[k] != 0;
    l.SetItemText(row, 5, on ? "是" : "否");
    l.SetItemData(row, IpRowData(k, on ? IpRowKind::AnalogOn : IpRowKind::AnalogOff));
  }
  // Row and channel number part ways here: with 16 analog rows the first IP row is row 16, shown
  // as 17, yet its channel is 32. That is why handlers take the channel from the item data.
  for (int j = 0; j < ipCount; ++j, ++row) {
    l.InsertItem(row, NumberText("%02lld", row + 1).c_str());
    l.SetItemText(row, 1, NumberText("IPCamera%02lld", dev->startChannel + j).c_str());
    ShowIpRow(row, 32 + j);
  }
  main->GetIPAlarmInCfg(device);
  main->GetIPAlarmOutCfg(device);
  enable(*this, IDC_IA_SAVE, true);
  EnableWindow(TRUE);
  m_bLoaded = true;
}

void CDlgIPAccessCfg::ShowForCurrentDevice(bool reread) {
  client::MainWindow* main = g_pMainDlg;
  const int device = main ? main->GetCurDeviceIndex() : -1;
  // Changes on the same device win over `reread`: the pane is shown as it stands. Without changes,
  // a loaded pane is read again only when `reread` is set.
  if (device == m_iDeviceIndex && (Changed() || (m_bLoaded && !reread))) {
    ShowWindow(SW_SHOW);
    return;
  }
  if (Changed() && !KeepOrDrop()) {
    // The user stays with the changes: the tree goes back to their device, so that 保存 goes
    // where the tree shows.
    if (main && m_iDeviceIndex >= 0) main->ChooseDevice(m_iDeviceIndex);
    ShowWindow(SW_SHOW);
    return;
  }
  Refresh();
}

// True lets the device change go ahead. A hidden pane, one without changes or a choice of the same
// device does not block it; otherwise, with `ask` false, the answer is no without a question.
bool CDlgIPAccessCfg::mayChooseDevice(int device, bool ask) {
  if (!GetSafeHwnd() || !IsWindowVisible() || !Changed() || device == m_iDeviceIndex) return true;
  return ask && KeepOrDrop();
}

// If the user chooses to save and the save fails or is declined, the reread is skipped and the
// edits stay.
void CDlgIPAccessCfg::OnBtnRefresh() {
  if (Changed() && !KeepOrDrop()) return;
  Refresh();
}

// True means the caller may go on. 是 must first bring the edited row into m_ipParaCfg, because
// Save sends nothing but that copy.
bool CDlgIPAccessCfg::KeepOrDrop() {
  switch (AskSaveChangesBeforeLeaving(this, "保存", "Save")) {
    case IDYES:
      // What the row shown shows is what its 修改 would take.
      if (RowEdited() && !AssignSelectedRow()) return false;
      return Save();
    case IDNO:
      // m_ipParaCfg itself is not put back here; Refresh later copies the device's record over it.
      m_bChanged = false;
      // Putting the two controls back makes RowEdited false, so the dropped edit is not asked
      // about again.
      if (RowEdited()) {
        SetDlgItemText(IDC_IA_ADDRESS, m_shownAddress.c_str());
        select(*this, IDC_IA_PROTOCOL, m_iShownProtocol);
      }
      return true;
    default: return false;
  }
}

void CDlgIPAccessCfg::OnClickList(NMHDR*, LRESULT* result) {
  if (result) *result = 0;
  FollowSelection();
}

// The row selected by the arrow keys is the row the buttons act on, as one clicked is.
void CDlgIPAccessCfg::OnItemchangedList(NMHDR* nm, LRESULT* result) {
  if (result) *result = 0;
  const auto* lv = reinterpret_cast<const NMLISTVIEW*>(nm);
  // Passes on just those notices in which the selected bit flips. Focus moves, text changes and
  // the page's own changes to the list are dropped.
  if (m_bFilling || lv == nullptr || (lv->uChanged & LVIF_STATE) == 0) return;
  if (((lv->uOldState ^ lv->uNewState) & LVIS_SELECTED) == 0) return;
  FollowSelection();
}

void CDlgIPAccessCfg::FollowSelection() {
  CListCtrl& l = list();
  POSITION pos = l.GetFirstSelectedItemPosition();
  const int row = pos ? l.GetNextSelectedItem(pos) : -1;
  // The row shown again (a click on it, the notification that follows a click) writes nothing
  // over what the user typed for it.
  if (row == m_iSelRow) return;
  const bool edited = RowEdited();
  // This comes before m_iSelRow and m_iSelChan change, because taking the edit assigns it to the
  // row they still name.
  if (!LeaveShownRow()) return;
  if (edited) SelectListRow(row);  // a report while the question was open may have put it back
  if (row < 0) {
    // No row shown selected: nothing for 启用, 修改 or 删除 to act on.
    m_iSelRow = m_iSelChan = -1;
    SetButtonState(2);
    return;
  }
  m_iSelRow = row;
  // The item data is kind times 1000 plus channel: 3033 is channel 33 in state 3. m_iSelChan is
  // set first because SetButtonState reads it.
  const int data = static_cast<int>(l.GetItemData(m_iSelRow));
  m_iSelChan = data % 1000;
  SetButtonState(data / 1000);
}

// 是 takes the address and protocol for the row shown as its 修改 does, 否 leaves them to the row
// chosen (whose own address, for an assigned row, replaces them); 取消, a refused 修改, or a
// question already open keeps the row shown.
bool CDlgIPAccessCfg::LeaveShownRow() {
  const auto ask = [this] { return AskApplyBeforeShowingAgain(this, "修改", "Modify"); };
  const auto take = [this] { return AssignSelectedRow(); };
  if (client::leaveUnstored(RowEdited(), ask, take)) return true;
  // m_iSelRow still names the old row, so this undoes the move in the list.
  SelectListRow(m_iSelRow);
  return false;
}

// Selects and focuses one row and clears the others; -1 clears them all. The flag is restored
// rather than cleared, so a call made while it is already set leaves it set.
void CDlgIPAccessCfg::SelectListRow(int row) {
  CListCtrl& l = list();
  const bool filling = m_bFilling;
  m_bFilling = true;
  for (int r = 0; r < l.GetItemCount(); ++r)
    l.SetItemState(r, r == row ? LVIS_SELECTED | LVIS_FOCUSED : 0, LVIS_SELECTED | LVIS_FOCUSED);
  m_bFilling = filling;
}

// Only analog channels, 0 to 31, are switched here. The item data is rewritten with the cell, or
// selecting the row again would bring back the old button state.
void CDlgIPAccessCfg::OnBtnEnable() {
  if (m_iSelRow < 0 || m_iSelChan < 0 || m_iSelChan >= 32) return;
  CListCtrl& l = list();
  const bool on = m_bSelEnabled != 0;
  l.SetItemText(m_iSelRow, 5, on ? "否" : "是");
  l.SetItemData(m_iSelRow, IpRowData(m_iSelChan, on ? IpRowKind::AnalogOff : IpRowKind::AnalogOn));
  m_ipParaCfg.analogEnable[m_iSelChan] = on ? 0 : 1;
  m_bChanged = true;
  SetButtonState(on ? 0 : 1);
}

void CDlgIPAccessCfg::OnBtnAdd() { AssignSelectedRow(); }

// Serves the button as well as the 是 answers of KeepOrDrop and LeaveShownRow. False means that a
// box has told the user why and that the row's edit was not taken.
bool CDlgIPAccessCfg::AssignSelectedRow() {
  client::MainWindow* main = g_pMainDlg;
  IpAssignment a;
  a.address = text(*this, IDC_IA_ADDRESS);
  a.port = EditNumber(*this, IDC_IA_PORT);
  // This is the channel on the IP device, shown in column 4, not the row's own number, which is
  // m_iSelChan.
  a.channel = EditNumber(*this, IDC_IA_CHANNEL);
  a.user = text(*this, IDC_IA_USER);
  a.password = text(*this, IDC_IA_PASSWORD);
  a.protocolType = static_cast<uint32_t>(selData(*this, IDC_IA_PROTOCOL, 0));
  if (m_iSelRow < 0 || m_iSelChan < 32) {
    client::langBox("请选择列表中的通道", "Please choose the channel in the list", this);
    return false;
  }
  if (CheckAssignment(a) != AssignResult::Ok) {
    client::langBox("参数错误", "Parameter error", this);
    return false;
  }
  const int d = m_iDeviceIndex;
  // Several rows may use one IP device. An address already in the record reuses that device's
  // entry, provided the wanted channel on it is not yet taken; otherwise a free entry is needed.
  const AssignOutcome out = AssignIpChannel(m_ipParaCfg, m_iSelChan - 32, a);
  const char* addr = a.address.c_str();
  const int ch = static_cast<int>(a.channel);
  if (out.existing && main) main->AddLog(d, 1, "dev[%d]ip[%s]exist", out.deviceNumber, addr);
  switch (out.result) {
    case AssignResult::ChannelTaken:
      if (main) main->AddLog(d, 2, "ipdev[%d]ip[%s]exist, chan[%d] had added", out.deviceNumber, addr, ch);
      client::langBox("对应IP设备的通道已经被添加", "Corresponding IP device channel have been added", this);
      return false;
    case AssignResult::NoFreeDevice:
      client::langBox("超过最大可添加的ip设备数目", "Exceeds the maximum number that can be added", this);
      return false;
    case AssignResult::BadParameter:
      client::langBox("参数错误", "Parameter error", this);
      return false;
    case AssignResult::Ok: break;
  }
  if (main) {
    if (out.existing)
      main->AddLog(d, 1, "ipdev[%d]ip[%s]existed and chan[%d] had not been added", out.deviceNumber, addr, ch);
    else
      main->AddLog(d, 3, "new ip[%s], ipdev[%d] is disable&can be use", addr, out.deviceNumber);
  }
  m_bChanged = true;
  ShowIpRow(m_iSelRow, m_iSelChan);
  // Has to follow ShowIpRow, which writes the record's online state into this cell. The next
  // refresh shows that state again.
  list().SetItemText(m_iSelRow, 5, "是");
  // Also loads the address and protocol back from the record and makes them the new baseline, so
  // the row no longer counts as edited.
  SetButtonState(3);
  return true;
}

void CDlgIPAccessCfg::OnBtnDelete() {
  if (m_iSelRow < 0 || m_iSelChan < 32) return;
  client::MainWindow* main = g_pMainDlg;
  // A device shared with other rows is just logged, and this row is still shown afresh. Without a
  // device nothing is marked as changed.
  const ReleaseResult r = ReleaseIpChannel(m_ipParaCfg, m_iSelChan - 32);
  if (r == ReleaseResult::NoDevice) {
    if (main) main->AddLog(m_iDeviceIndex, 2, "the ip device error!");
    return;
  }
  if (r == ReleaseResult::DeviceShared && main)
    main->AddLog(m_iDeviceIndex, 1, "other enable ip channel use the same ip device");
  m_bChanged = true;
  ShowIpRow(m_iSelRow, m_iSelChan);
  // State 2 leaves the address and protocol in the controls, so the same device can be added again
  // at once.
  SetButtonState(2);
}

void CDlgIPAccessCfg::OnBtnSave() { Save(); }

// True only when the device accepted the record. On refusal m_ipParaCfg and m_bChanged keep the
// edits, so the user can try again.
bool CDlgIPAccessCfg::Save() {
  client::MainWindow* main = g_pMainDlg;
  DEVICE_RECORD* dev = client::MainWindow::Device(m_iDeviceIndex);
  if (!main || !dev) return false;
  // Compares with the stored record instead of remembering clicks: a channel switched off and on
  // again asks nothing. Declining returns before anything is written.
  if (std::memcmp(m_ipParaCfg.analogEnable, dev->ipParaCfg.analogEnable, sizeof(dev->ipParaCfg.analogEnable)) != 0 &&
      !client::langConfirm("修改模拟通道使能状态,设备将自动重启!",
                           "Modify the status of Analog channel, the device will automatically restart", this))
    return false;
  CRITICAL_SECTION& lock = main->ChannelTableLock();
  EnterCriticalSection(&lock);
  // SetIPParaCfg gets just the device index, so the new record must be in the table before the
  // call, and the old one is kept for putting back. The lock is released first and is not held by
  // this code during the call.
  const MVNET_IPPARACFG_V31 before = dev->ipParaCfg;
  dev->ipParaCfg = m_ipParaCfg;
  LeaveCriticalSection(&lock);
  if (main->SetIPParaCfg(m_iDeviceIndex)) {
    m_bChanged = false;
    client::langBox("IPC配置设置成功!请刷新!", "IPC configuration settings successfully! Please refresh!", this);
    return true;
  }
  // The device kept its old record: so does the client.
  EnterCriticalSection(&lock);
  dev->ipParaCfg = before;
  LeaveCriticalSection(&lock);
  client::langBox("IPC配置设置失败!", "IPC configuration settings failed!", this);
  return false;
}
