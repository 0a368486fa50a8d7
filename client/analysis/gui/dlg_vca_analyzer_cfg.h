// The analyser rule dialog (484, "智能配置") of analyser boxes (type 64), which pull video from
// other devices. Each analysis channel has 28 time slots (7 days x 4 segments), each with its own
// stream source, eight rules and, for ATM analysis, mask and enter regions. The dialog previews the
// chosen slot's front device by logging into it directly, edits the slot's rules over that
// picture, and sends the channel's four records with one button.
//
// The draw callback paints the current rule from DrawState under Lock(), as the behaviour dialog's
// does; its boxes are posted to the dialog and shown on the GUI thread.
#pragma once

#include <memory>
#include <mutex>
#include <utility>

#include <mfc/mfc.h>

#include <MVNetSDK.h>

#include <analysis/rule_overlay.h>

#include "rule_dialog_parts.h"

#include "analyser_resource.h"
#include "vca_base.h"

class CDlgVcaAnalyzerCfg : public CDlgVcaBase {
 public:
  CDlgVcaAnalyzerCfg();
  ~CDlgVcaAnalyzerCfg() override;

  using DrawState = client::analysis::RuleDrawState;
  static std::mutex& Lock();
  static void AnalyzerDrawCallback(LONG realHandle, HDC dc, DWORD user);
  // The open analyser dialog (the stream plan dialog works on its plan), or null.
  static CDlgVcaAnalyzerCfg* Open();

  // The four records of the current channel and which of them were read.
  enum Record { Stream, Behavior, Mask, Enter, kRecords };

  // --- state (tests read it) ---
  int m_iVcaChannel = 0;  // 1-based
  int m_iDay = 0, m_iSegment = 0;
  int m_iCurRule = 0;
  LONG m_lFrontLogin = -1;
  LONG m_lPlayHandle = -1;
  int m_counts[6] = {};  // analysis, plate, basic, advanced, full, ATM channels
  MVNET_VCA_CTRLCFG m_vcaCtrlCfg{};
  MVNET_VCA_CHAN_ABILITY m_chanAbility{};
  MVNET_VCA_DRAW_MODE m_drawMode{};
  std::unique_ptr<MVNET_VORN_STREAMCFG> m_stream;
  std::unique_ptr<MVNET_VORN_BEHAVIORCFG> m_behavior;
  std::unique_ptr<MVNET_VORN_MASK_REGION> m_mask;
  std::unique_ptr<MVNET_VORN_ENTER_REGION> m_enter;
  bool m_readOk[kRecords] = {};
  VORN_RULE m_workRules[kMaxRules] = {};
  RECT m_previewScreenRect{};
  DrawState m_draw;  // under Lock()

  int slot() const { return vornSlot(m_iDay, m_iSegment); }
  // The analysis type and ATM mode of the current channel as the dialog holds them.
  int vcaType() const;
  int atmMode() const;

  // --- controls ---
  CComboBox m_comboChan, m_comboType, m_comboStream, m_comboAtm, m_comboPicSize, m_comboPicQuality,
      m_comboDay, m_comboSegment, m_comboRule, m_comboEvent, m_comboDirection, m_comboSensitivity,
      m_comboCopyDay;
  CStatic m_preview;
  int m_bVcaEnable = 0, m_bRuleActive = 0, m_bSizeFilter = 0, m_bSetMinBox = 0, m_bSetMaxBox = 0,
      m_bDrawPolygon = 0, m_bDrawLine = 0, m_bPicUpload = 0;
  int m_bDrawMode[4] = {};
  CString m_csRuleName, m_csTime, m_csDevice;
  int m_iIntrusion = 0, m_iDuration = 0, m_iCardDuration = 0;
  float m_fRunDistance = 0, m_fDensity = 0;

 protected:
  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* dx) override;
  BOOL PreTranslateMessage(MSG* msg) override;
  void OnCancel() override;
  void OnOK() override {}

  void OnSelchangeVcaChan();
  void OnSelchangeVcaType();
  void OnSelchangeSlot();
  void OnSelchangeRule();
  void OnSelchangeEventType();
  void OnSelchangeDirection();
  void OnPicOptionChanged();
  void OnBtnPicOk();
  void OnBtnRuleOk();
  void OnBtnCopy();
  void OnBtnMask();
  void OnBtnEnter();
  void OnBtnStreamPlan();
  void OnBtnSend();
  void OnBtnSetVcaCtrl();
  void OnBtnSetDrawMode();
  void OnBtnRestartLib();
  void OnChkVcaEnable();
  void OnChkRuleActive();
  void OnChkSizeFilter();
  void OnChkSetMinBox();
  void OnChkSetMaxBox();
  void OnChkDrawLine();
  void OnChkDrawPolygon();
  void OnBtnExit();
  LRESULT OnVcaPrompt(WPARAM, LPARAM);
  DECLARE_MESSAGE_MAP()

 private:
  void close();
  void loadChannel();
  void readRegions();
  void showSlot();
  void stopFront();
  void showRule();
  void showEventControls(uint32_t type);
  void loadEventParams(uint32_t type, const VCA_EVENT_PARAM& param);
  void collectRule();
  void storeWorkingRules();
  void applyEnableLists();
  void showAtmControls();
  void selectType(int type);
  void drawCheck(client::analysis::DrawCheck which);
  void publishChecks();
  MVNET_VCA_CTRL_ENTRY* entry(int channel);
  std::pair<void*, DWORD> recordBytes(Record which);
  bool readRecord(Record which);
  bool writeRecord(Record which);
  void logCall(BOOL ok, const char* format, int channel);
  template <class Dialog, class Region>
  void editSlotRegion(Region& region);
  client::analysis::EventValueRefs values() {
    return {m_iIntrusion, m_iDuration, m_iCardDuration, m_fRunDistance, m_fDensity};
  }
  bool m_bClosed = false;
};
