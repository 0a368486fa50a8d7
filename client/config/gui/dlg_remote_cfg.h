// The remote-configuration host: the pane in which the operator reads and writes the selected
// device's configuration, one tab per page. The host never talks to the device itself: it drives
// its pages, shows the "saved" message and keeps g_NeedReboot consistent (cleared at every page
// update and after every save). The main window builds it once, hidden, and shows it from its
// configuration page.
#pragma once

#include <mfc/mfc.h>

#include <sub_dlg_mat_dec_cfg.h>

#include "config_resource.h"
#include "stand_in_page.h"
#include "sub_dlg_chan_cfg.h"

class CDlgRemoteCfg : public CDialog {
 public:
  CDlgRemoteCfg();
  ~CDlgRemoteCfg() override;

  static constexpr int kTabs = 8;
  // Refreshes the page of `tab` for the current device and shows the current tab's page.
  void UpdatePage(int tab);
  // Shows page `tab` and hides the others; any value outside 0..7 hides all eight.
  void ShowPage(int tab);
  int currentTab() const { return m_iCurTab; }

  CTabCtrl m_tabRemoteCfg;
  CSubDlgStandInPage m_subDlgDeviceCfg{IDD_SUB_DLG_DEVICE_CFG};
  CSubDlgChanCfg m_subDlgChanCfg;
  CSubDlgStandInPage m_subDlgSerialCfg{IDD_SUB_DLG_SERIAL_CFG};
  CSubDlgStandInPage m_subDlgAlarmCfg{IDD_SUB_DLG_ALARM_CFG};
  CSubDlgStandInPage m_subDlgUserCfg{IDD_SUB_DLG_USER_CFG};
  CSubDlgStandInPage m_subDlgExceptionCfg{IDD_SUB_DLG_EXCEPTION_CFG};
  CSubDlgStandInPage m_subDlgATMInfoCfg{IDD_SUB_DLG_ATM_INFO_CFG};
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
  int m_iCurTab = 0;
};
