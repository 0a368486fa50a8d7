// Dynamic decoding (template 276): one decode channel of the decoder starts or stops decoding a
// source device's live channel, directly or through a stream-media server.
#pragma once

#include <mfc/mfc.h>

#include <MVNetSDK.h>

#include <decoder/stream_source.h>

#include "decoder_resource.h"

class CDlgMatDynamicDecode : public CDialog {
 public:
  explicit CDlgMatDynamicDecode(CWnd* parent = nullptr);

  LONG m_lLoginID = -1;
  int m_iDecChanNum = 0;
  int m_iStartChan = 0;

  CComboBox m_comboDecChan;
  CEdit m_editDevIP;
  CEdit m_editDevPort;
  CEdit m_editDevChan;
  CEdit m_editUser;
  CEdit m_editPassword;
  CComboBox m_comboStream;
  CComboBox m_comboTransport;
  CButton m_checkUseServer;
  CEdit m_editServerIP;
  CEdit m_editServerPort;
  CComboBox m_comboServerTransport;

  // The form as it stands (what "启动动态解码" sends).
  decoder::StreamSourceForm form() const;

 protected:
  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* dx) override;
  // Enter ends nothing here (no one action is its, and what was typed stays): 退出 and Esc close.
  void OnOK() override {}
  void OnCheckUseServer();
  void OnBtnStart();
  void OnBtnStop();
  DECLARE_MESSAGE_MAP()

 private:
  void enableServerFields();
};
