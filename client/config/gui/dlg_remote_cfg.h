// The remote-configuration host: the pane in which the operator reads and writes the selected
// device's configuration, one tab per page. The host never talks to the device itself: it drives
// its pages, shows the "saved" message and keeps g_NeedReboot consistent (cleared at every page
// update and after every save). The main window builds it once, hidden, and shows it from its
// configuration page.
#pragma once

#include <mfc/mfc.h>

#include <sub_dlg_mat_dec_cfg.h>

#include "config_resource.h"
#include "page_helpers.h"
#include "sub_dlg_chan_cfg.h"
#include "sub_dlg_device_cfg.h"
#include "sub_dlg_exception_cfg.h"
#include "sub_dlg_user_cfg.h"
#include "sub_dlg_alarm_cfg.h"
#include "sub_dlg_atm_info_cfg.h"
#include "sub_dlg_serial_cfg.h"

class CDlgRemoteCfg : public CDialog, public client::config::DeviceValuesPane {
 public:
  CDlgRemoteCfg();
  ~CDlgRemoteCfg() override;

  static constexpr int kTabs = 8;
  // Refreshes the page of `tab` for the current device and shows the current tab's page.
  void UpdatePage(int tab);
  // Shows page `tab` and hides the others; any value outside 0..7 hides all eight.
  void ShowPage(int tab);
  int currentTab() const { return m_iCurTab; }
  // Before the tree's choice goes to `device` by the user's hand: the shown page's edits not
  // applied, and its values taken with 确定 and not saved, which the change would fill over, are
  // applied, saved or dropped as the user answers (true: the change goes on), or the user stays on
  // the page's device (false: 取消). On the decoder page, a value chosen and not set with its 设置.
  // `ask` false: only whether there is nothing to ask (true) or something (false).
  bool mayChooseDevice(int device, bool ask) override;
  // The same for a channel (-1: the device item) of `device`: the channel page shows one channel,
  // and another channel fills it as another device does.
  bool mayChooseChannel(int device, int channel, bool ask) override;

  CTabCtrl m_tabRemoteCfg;
  CSubDlgDeviceCfg m_subDlgDeviceCfg;
  CSubDlgChanCfg m_subDlgChanCfg;
  CSubDlgSerialCfg m_subDlgSerialCfg;
  CSubDlgAlarmCfg m_subDlgAlarmCfg;
  CSubDlgUserCfg m_subDlgUserCfg;
  CSubDlgExceptionCfg m_subDlgExceptionCfg;
  CSubDlgATMInfoCfg m_subDlgATMInfoCfg;
  CSubDlgMatDecCfg m_subDlgMatDecCfg;

  void OnSelchangeTabRemoteCfg(NMHDR* nm, LRESULT* result);
  void OnBtnSaveParam();
  void OnBtnRefresh();
  void OnBtnReboot();

 protected:
  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* dx) override;
  DECLARE_MESSAGE_MAP()

 private:
  CDialog* page(int tab);
  client::config::CRemoteCfgPage* protocolPage(int tab);
  // Sends page `tab`'s changes as 保存参数 does, with its messages; true when they were saved.
  bool savePage(int tab);
  // Before page `tab` is filled again (its cache forgotten first when `forget`): what the user
  // changed there and its 确定 has not taken, and values its 确定 took and 保存参数 has not sent,
  // are never dropped without a word. The user applies or saves them first, or drops them (true:
  // go on), or stays as things are (false).
  bool keepOrDrop(int tab, bool forget);
  // keepOrDrop's questions for `device`; the edits not applied only when `refilled` (the page's
  // controls are filled again).
  bool settle(int tab, int device, bool forget, bool refilled);
  // Whether the tree may go to `device`, the shown page being filled anew (`refilled`) or not.
  bool mayFill(int device, bool refilled, bool ask);
  // Whether page `tab` has edits not applied to ask about before it is `refilled`.
  bool holdsNothing(int tab);
  bool asksFirst(int tab, bool refilled);
  // Whether reading page `tab` again for `device` would drop values it has not sent.
  bool wouldDrop(int tab, int device, bool forget);
  // The question of keepOrDrop, for page `tab`, answered.
  bool askKeepOrDrop(int tab);
  int m_iCurTab = 0;
  // Per tab: the user chose to drop the page's edits not applied; they go at its next refresh.
  bool m_editsDropped[kTabs] = {};
};
