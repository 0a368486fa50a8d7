// The IP-channel access pane of the configuration page, built once, hidden, by the main window:
// the current device's channel table as its IP-channel record describes it, analogue channels
// switched on and off, and IP channels assigned to channels of IP devices. It edits a private
// copy of the record and writes it back on "保存".
#pragma once

#include <mfc/mfc.h>

#include <MVNetSDK.h>

#include <string>

#include "config_resource.h"
#include "page_helpers.h"

class CDlgIPAccessCfg : public CDialog, public client::config::DeviceValuesPane {
 public:
  CDlgIPAccessCfg();

  // Reads the current device's record again and shows the pane (the button bar and "刷新").
  void Refresh();
  // The pane's 刷新: changes not saved are asked about first.
  void OnBtnRefresh();
  // Shows the pane for the current device. It is read again when it shows another device or
  // nothing read, or when `reread` (the button bar) and it holds no changes; changes of another
  // device are asked about first, and 取消 keeps them and puts the tree back on their device.
  void ShowForCurrentDevice(bool reread);
  // Changes made with 启用, 添加/修改 or 删除 and not saved, or an address or protocol edited for
  // the row shown and not taken by 添加/修改.
  bool Changed() { return m_bChanged || RowEdited(); }
  bool mayChooseDevice(int device, bool ask) override;

  void OnClickList(NMHDR*, LRESULT* result);
  void OnItemchangedList(NMHDR* nm, LRESULT* result);
  void OnBtnEnable();
  void OnBtnAdd();
  void OnBtnDelete();
  void OnBtnSave();

  // What the pane holds, for tests.
  const MVNET_IPPARACFG_V31& copy() const { return m_ipParaCfg; }
  int selectedRow() const { return m_iSelRow; }

 protected:
  BOOL OnInitDialog() override;
  DECLARE_MESSAGE_MAP()

 private:
  void SetButtonState(int state);
  void ShowIpRow(int row, int channel);
  std::string ProtocolName(uint32_t type);
  CListCtrl& list();
  // The selected row, channel and button state follow the row the list shows selected.
  void FollowSelection();
  // 添加/修改 for the selected row; true when the copy took it (else a box said why).
  bool AssignSelectedRow();
  // What the address and protocol show for the row shown, kept to tell an edit from it.
  void KeepShownRow();
  bool RowEdited();
  // Before another row (or none) is shown over an edit of the row shown: true to go on. 取消
  // puts the list's selection back on the row shown.
  bool LeaveShownRow();
  void SelectListRow(int row);
  // 保存; true when the device took the copy.
  bool Save();
  // The question before the changes would be read over, answered: true to go on.
  bool KeepOrDrop();

  int m_iDeviceIndex = -1;
  int m_iSelRow = -1;
  int m_iSelChan = -1;
  int m_bSelEnabled = 0;
  MVNET_IPPARACFG_V31 m_ipParaCfg = {};
  MVNET_IPC_PROTO_LIST m_protoList = {};
  bool m_haveProtoList = false;
  bool m_bFilling = false;  // the page itself is changing the rows
  bool m_bLoaded = false;   // the copy holds m_iDeviceIndex's record as read
  bool m_bChanged = false;
  std::string m_shownAddress;  // what the address edit showed for the row shown
  int m_iShownProtocol = -1;   // the protocol combo's selection then
};
