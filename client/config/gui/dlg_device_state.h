// The device work state dialog ("设备状态"): the state the device selected in the tree reports
// for itself, each enabled channel and each of its 33 disk slots, read at opening and on "刷新".
#pragma once

#include <mfc/mfc.h>

#include <MVNetSDK.h>

#include <string>

class CDlgDeviceState : public CDialog {
 public:
  CDlgDeviceState();

  LONG m_lLoginID = -1;  // set by the opener

  void OnBtnRefresh();
  void OnBtnExit();

 protected:
  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* dx) override;
  DECLARE_MESSAGE_MAP()

 private:
  void ReadState();

  int m_iDeviceIndex = -1;
  std::string m_address;
};
