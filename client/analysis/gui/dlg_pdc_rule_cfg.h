// The people-counting dialog (330, "人数统计智能配置") of devices of type 110: per analysis channel
// the counting region and direction drawn over a live preview, the rule's switch, the channel's
// analysis switch, the front-end stream source the counter decodes; it opens the calibration and
// the people-flow query and resets the counters. A record is written only when it was read for
// the channel shown; otherwise the button repeats the read's failure box.
//
// The library's display thread paints through PDCDrawCallback; the drawing state it reads and
// the painter's closing check changes sit in m_draw under Lock(). Its boxes are posted to the
// dialog and shown on the GUI thread.
#pragma once

#include <mutex>

#include <mfc/mfc.h>

#include <MVNetSDK.h>

#include <analysis/pdc_draw.h>

#include "pdc_resource.h"
#include "vca_base.h"

class CDlgPDCRuleCfg : public CDlgVcaBase {
 public:
  CDlgPDCRuleCfg();
  ~CDlgPDCRuleCfg() override;

  static std::mutex& Lock();
  static void PDCDrawCallback(LONG realHandle, HDC dc, DWORD user);

  // Given by the opener (beside the base's login, first channel, device and channel count).
  MVNET_VCA_CTRLCFG m_VcaCtrlCfg = {};

  // --- state (tests read it) ---
  int m_iCurChannel = 0;  // the analysis channel shown
  LONG m_lPlayHandle = -1;
  MVNET_PDC_RULECFG m_struRule{};
  MVNET_PU_STREAMCFG m_struSource{};
  // The records as the form showed them when loaded or sent.
  MVNET_PDC_RULECFG m_loadedRule{};
  MVNET_PU_STREAMCFG m_loadedSource{};
  bool m_bRuleRead = false, m_bSourceRead = false;
  RECT m_previewScreenRect{};
  client::analysis::PdcDrawState m_draw;  // under Lock()

  CComboBox m_comboChan, m_comboType, m_comboStreamVca, m_comboProtocol, m_comboStreamType,
      m_comboServerProtocol;
  CIPAddressCtrl m_ipDvr, m_ipServer;
  CStatic m_preview;
  int m_bRuleEnable = 0, m_bVcaEnable = 0, m_bUseServer = 0;
  WORD m_wDvrPort = 0, m_wServerPort = 0;
  int m_iDvrChannel = 0;
  CString m_csUser, m_csPassword;

 protected:
  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* dx) override;
  BOOL PreTranslateMessage(MSG* msg) override;
  void OnCancel() override;
  void OnOK() override {}

  void OnSelchangeChan();
  void OnBtnDrawPolygon();
  void OnBtnDrawDirection();
  void OnBtnSetRule();
  void OnBtnCalibration();
  void OnBtnSetVcaCtrl();
  void OnBtnSetSource();
  void OnBtnFlowQuery();
  void OnBtnReset();
  LRESULT OnPdcPrompt(WPARAM, LPARAM);
  DECLARE_MESSAGE_MAP()

 private:
  void loadChannel();
  // The rule and the stream source as the form shows them (read before), whether they differ
  // from what was loaded, and each sent (false, with its box, when it was not).
  MVNET_PDC_RULECFG shownRule();
  MVNET_PU_STREAMCFG shownSource();
  bool ruleEdited();
  bool sourceEdited();
  bool sendRule();
  bool sendSource();
  bool ctrlEdited();
  bool sendCtrl();  // the switch row, with its box
  void startPreview();
  bool stopPreview();
  void close();
  void showSource();
  int channelCountShown() const;
  MVNET_VCA_CTRL_ENTRY* entry();
  void log(BOOL ok, const char* okText, const char* failText);
  void prompt(client::analysis::Prompt p);
  bool m_bClosed = false;
};
