// The analyser's stream plan dialog (487, "智能分析仪取流计划配置"): per time slot of the open
// analyser dialog's channel, the slot's time window and the front device it pulls (address, port,
// channel, transport, stream, account, an optional stream-media server). It edits the analyser
// dialog's plan in place; nothing is sent from here.
#pragma once

#include <mfc/mfc.h>

#include <MVNetSDK.h>

#include "analyser_resource.h"
#include "vca_base.h"

class CDlgVcaAnalyzerCfg;

class CDlgVcaStreamPlan : public CDlgVcaBase {
 public:
  CDlgVcaStreamPlan();

  // --- state (tests read it) ---
  int m_iSlot = 0;
  MVNET_PU_STREAMCFG m_source{};  // the shown slot's source as edited
  int m_time[4] = {};             // start hour, start minute, stop hour, stop minute
  int m_bUseServer = 0;
  int m_iServerPort = 0, m_iDevicePort = 0, m_iChannel = 0;
  CString m_csUser, m_csPassword;

  CComboBox m_comboDay, m_comboSegment, m_comboServerTransport, m_comboTransport, m_comboStream;
  CIPAddressCtrl m_ipServer, m_ipDevice;

 protected:
  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* dx) override;
  void OnOK() override {}
  void OnSelchangeDay();
  void OnSelchangeSegment();
  void OnChkServer();
  void OnBtnOk();
  void OnBtnExit();
  DECLARE_MESSAGE_MAP()

 private:
  void showSlot();
  // The slot as the form shows it (the form read before), built the way 确定 builds it.
  VORN_STREAM_SLOT shownSlot();
  // What showing another slot drops: the shown slot's edits not stored with 确定.
  Edits slotEdits();
  CDlgVcaAnalyzerCfg* m_pOwner = nullptr;
  VORN_STREAM_SLOT m_loadedSlot{};  // the slot as the form showed it when shown or stored
  int m_iShownDay = 0, m_iShownSegment = 0;
};
