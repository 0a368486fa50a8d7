// The user page (tab 4 of the remote-configuration host): the device's 32 accounts in one
// record, each with name, password, allowed IP and MAC, priority, local and remote rights and the
// channels eight of the rights apply to. The administrator ("admin") edits every account but
// entry 0's name, rights and priority; any other user edits only its own password and allowed
// addresses. The record is read at every refresh and sent when applied since.
#pragma once

#include <mfc/mfc.h>

#include <config/config_record.h>
#include <config/remote_cfg_page.h>

#include <mvnet/channel_records.h>

#include <cstdint>

#include "config_resource.h"
#include "page_helpers.h"

class CSubDlgUserCfg : public CDialog, public client::config::CRemoteCfgPage {
 public:
  CSubDlgUserCfg();

  using UserRecord = client::config::ConfigRecord<mvnet::chanrec::kUserCfgSize>;

  BOOL ReadPageParams();
  void RefreshPage() override;
  bool WritePageParams() override;
  bool HasSave() const override { return true; }
  bool ReadFailed() const override { return m_readFailed; }
  bool UnappliedEdits() override;
  bool ApplyEdits() override;
  void DropUnappliedEdits() override;
  bool UnsentValues() override { return m_record.sendableFor({m_iDeviceIndex, m_lLoginID}); }
  bool RereadsEveryRefresh() const override { return true; }
  int HeldDevice() const override { return m_iDeviceIndex; }
  void DropUnsentValues() override { m_record.changed = false; }

  UserRecord& record() { return m_record; }
  int currentUser() const { return m_iCurUser; }
  bool adminLogin() const { return m_admin; }
  bool localTreeEditable() const { return m_localEditable; }
  bool remoteTreeEditable() const { return m_remoteEditable; }

  void OnSelchangeUser();
  void OnSelchangeLocalType();
  void OnSelchangeRemoteType();
  void OnClickLocalTree(NMHDR* nm, LRESULT* result);
  void OnClickRemoteTree(NMHDR* nm, LRESULT* result);
  void OnCheckLocalRight();
  void OnCheckRemoteRight();
  void OnBtnApply();

 protected:
  BOOL OnInitDialog() override;
  DECLARE_MESSAGE_MAP()

 private:
  struct Side;
  uint8_t* entry(int user) { return m_record.data() + mvnet::chanrec::userEntry(user); }
  void showUser();
  void keepChannels(bool local);
  void takeType(bool local);
  void fillTree(bool local);
  void enableTree(bool local);
  CComboBox* combo(UINT id) { return static_cast<CComboBox*>(GetDlgItem(id)); }
  void enable(UINT id, bool on) {
    if (CWnd* w = GetDlgItem(id)) w->EnableWindow(on);
  }

  int m_iDeviceIndex = -1;
  long m_lLoginID = -1;
  int m_iStartChan = 0;
  int m_iChanCount = 0;
  int m_iDeviceType = 0;
  bool m_admin = false;
  bool m_readFailed = false;
  int m_iCurUser = -1;
  int m_iLocalType = 0, m_iRemoteType = 0;
  int32_t m_local[64] = {}, m_remote[64] = {};
  bool m_localEditable = false, m_remoteEditable = false;
  UserRecord m_record;
  // What 确定 takes of the shown account, as last shown or applied (the trees apart: a right
  // type chosen shows another list), and a print of the record as last read or applied (a type
  // change keeps the ticks of the list left in the record, unmarked).
  client::config::FormWatch m_form, m_treeForm;
  uint64_t m_print = 0;
  decltype(UserRecord::bytes) m_kept{};  // the record where the print was taken
  void keepForm();
};
