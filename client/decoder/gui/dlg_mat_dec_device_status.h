// Decoder device status (template 325): every decode channel, display output, alarm and voice
// talk of the decoder from one status read; refreshed by "刷新" and every 10 seconds.
#pragma once

#include <mfc/mfc.h>

#include <MVNetSDK.h>

#include "decoder_resource.h"

class CDlgMatDecDeviceStatus : public CDialog {
 public:
  explicit CDlgMatDecDeviceStatus(CWnd* parent = nullptr);

  LONG m_lLoginID = -1;
  int m_iDecChanNum = 0;
  int m_iStartChan = 0;
  int m_iVGANum = 0;
  int m_iBNCNum = 0;
  MVNET_MATRIX_DEVICE_STATUS m_status{};

  CListCtrl m_listDecChan;
  CListCtrl m_listDisplay;
  CListCtrl m_listAlarm;
  CListCtrl m_listSubWindow;
  CComboBox m_comboOutput;
  CComboBox m_comboTalk1;
  CComboBox m_comboTalk2;

  // The refresh ("刷新", and the timer).
  void Refresh();

 protected:
  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* dx) override;
  // Enter ends nothing here (no one action is its, and what was typed stays): 退出 and Esc close.
  void OnOK() override {}
  void OnTimer(UINT_PTR id);
  void OnSelOutput();
  void OnBtnRefresh();
  void OnDestroy();
  DECLARE_MESSAGE_MAP()

 private:
  bool fillLists();
  void fillSubWindows();
  bool m_boxOpen = false;  // a timer's box never stacks on one still shown
  bool m_timer = false;
};
