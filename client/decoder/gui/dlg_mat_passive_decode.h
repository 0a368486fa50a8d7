// Passive decoding (template 483): a decode channel takes data the client pushes, live data of
// another device or a recorded file in a loop; the state outlives the dialog (decoder/passive_slots.h).
#pragma once

#include <string>

#include <mfc/mfc.h>

#include <MVNetSDK.h>

#include <decoder/passive_slots.h>

#include "decoder_resource.h"

class CDlgMatPassiveDecode : public CDialog {
 public:
  explicit CDlgMatPassiveDecode(CWnd* parent = nullptr);

  LONG m_lLoginID = -1;
  int m_iDecChanNum = 0;
  int m_iStartChan = 0;

  CComboBox m_comboDecChan, m_comboTransport, m_comboDevChan, m_comboLinkMode, m_comboKind;
  CEdit m_editPort, m_editDevPort, m_editUser, m_editPassword, m_editFile;
  CIPAddressCtrl m_ipDev;

 protected:
  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* dx) override;
  // Enter ends nothing here (no one action is its, and what was typed stays): 退出 and Esc close.
  void OnOK() override {}
  void OnSelDecChan();
  void OnBtnBrowse();
  void OnBtnStart();
  void OnBtnLogin();
  void OnBtnStartSend();
  void OnBtnStopSend();
  void OnBtnStop();
  void OnBtnPause();
  void OnBtnResume();
  void OnBtnFast();
  void OnBtnSlow();
  void OnBtnNormal();
  void OnBtnResetBuffer();
  void OnBtnAudioOn();
  void OnBtnAudioOff();
  DECLARE_MESSAGE_MAP()

 private:
  // The form's own 码流类型 and 录像文件, kept while a started slot's are shown.
  bool m_showsSlot = false;
  int m_formKind = 0;
  std::string m_formFile;
  // The slot of the chosen decode channel, or null without a choice.
  decoder::PassiveSlot* slot();
  DWORD decChan() const;
  int device() const;
  void control(DWORD command, const char* ok, const char* failed);
  void showSlot();
};
