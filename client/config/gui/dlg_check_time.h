// Time sync of checked devices (dialog 478 "设备校时"): sets the clock of every checked,
// logged-in device to the picked date and time.
#pragma once

#include <mfc/mfc.h>

#include "device_check_tree.h"

class CDlgCheckTime : public CDialog {
 public:
  CDlgCheckTime();
  CTime m_date;
  CTime m_time;
  CTreeCtrl m_tree;

  void OnClickTree(NMHDR*, LRESULT* result);
  void OnBtnCheckTime();
  void OnBtnExit();

 protected:
  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* dx) override;
  DECLARE_MESSAGE_MAP()

 private:
  client::config::DeviceCheckTree m_checks{m_tree};
};
