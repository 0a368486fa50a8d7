// Decode channel status (template 480): what one decode channel decodes and its live state. Reads
// every decode channel at start-up and the shown one every 3 seconds; writes nothing.
#pragma once

#include <mfc/mfc.h>

#include <MVNetSDK.h>

#include <vector>

#include "decoder_resource.h"

class CDlgMatDecChanStatus : public CDialog {
 public:
  static constexpr int kMaxDecChans = 32;
  explicit CDlgMatDecChanStatus(CWnd* parent = nullptr);

  LONG m_lLoginID = -1;
  int m_iDecChanNum = 0;
  int m_iStartChan = 0;
  MVNET_MATRIX_DEC_CHAN_STATUS m_status[kMaxDecChans] = {};
  MVNET_MATRIX_DEC_CHAN_INFO_V30 m_info[kMaxDecChans] = {};
  std::vector<int> m_statusRead;
  std::vector<int> m_infoRead;

  CComboBox m_comboDecChan;
  CEdit m_editDevIP, m_editDevPort, m_editDevChan, m_editUser, m_editPassword;
  CComboBox m_comboTransport, m_comboStream;
  CButton m_checkUseServer;
  CEdit m_editServerIP, m_editServerPort;
  CComboBox m_comboServerTransport;
  CComboBox m_comboKind;
  CDateTimeCtrl m_startDate, m_startTime, m_stopDate, m_stopTime;
  CEdit m_editFile;
  CComboBox m_comboMode;
  CComboBox m_comboPassiveTransport;
  CEdit m_editPassivePort;
  CComboBox m_comboPassiveKind;
  CComboBox m_comboLinkState;
  CEdit m_editCopyRate;

 protected:
  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* dx) override;
  // Enter ends nothing here (no one action is its, and what was typed stays): 退出 and Esc close.
  void OnOK() override {}
  void OnTimer(UINT_PTR id);
  void OnSelDecChan();
  void OnDestroy();
  DECLARE_MESSAGE_MAP()

 private:
  void readChannel(int i);
  void showChannel(int i);
  void showLiveState(int i);
  void enableServerFields();
  void clearChannel();
  int m_shownInfo = -1;  // the channel whose source the fields show, -1 none
  int m_shownLive = -1;  // the channel whose live state they show
  bool m_boxOpen = false;
  bool m_timer = false;
};
