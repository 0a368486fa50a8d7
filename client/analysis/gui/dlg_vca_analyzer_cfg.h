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
#include <vector>
#include <mutex>
#include <utility>

#include <mfc/mfc.h>

#include <MVNetSDK.h>

#include <analysis/rule_overlay.h>

#include "rule_dialog_parts.h"

#include "analyser_resource.h"
#include "vca_rule_base.h"

class CDlgVcaAnalyzerCfg : public CDlgVcaRuleBase {
 public:
  CDlgVcaAnalyzerCfg();
  ~CDlgVcaAnalyzerCfg() override;

  static std::mutex& Lock();
  static void AnalyzerDrawCallback(LONG realHandle, HDC dc, DWORD user);
  // The open analyser dialog (the stream plan dialog works on its plan), or null.
  static CDlgVcaAnalyzerCfg* Open();

  // The four records of the current channel and which of them were read.
  enum Record { Stream, Behavior, Mask, Enter, kRecords };

  // --- state (tests read it) ---
  int m_iDay = 0, m_iSegment = 0;
  LONG m_lFrontLogin = -1;
  std::unique_ptr<MVNET_VORN_STREAMCFG> m_stream;
  std::unique_ptr<MVNET_VORN_BEHAVIORCFG> m_behavior;
  std::unique_ptr<MVNET_VORN_MASK_REGION> m_mask;
  std::unique_ptr<MVNET_VORN_ENTER_REGION> m_enter;
  bool m_readOk[kRecords] = {};
  VORN_RULE m_workRules[kMaxRules] = {};

  int slot() const { return vornSlot(m_iDay, m_iSegment); }
  // The analysis type and ATM mode of the current channel as its combos show them, and as its
  // control entry holds them.
  int vcaType() const;
  int atmMode() const;
  int storedType();
  int storedAtmMode();

  // --- controls (beside the rule dialogs' own) ---
  CComboBox m_comboDay, m_comboSegment;
  int m_bPicUpload = 0;
  CString m_csTime, m_csDevice;

 protected:
  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* dx) override;
  void OnOK() override {}

  void OnSelchangeVcaChan();
  void OnSelchangeVcaType();
  void OnSelchangeDay();
  void OnSelchangeSegment();
  void OnSelchangeRule();
  void OnSelchangeEventType();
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
  void OnChkVcaEnable();
  void OnChkRuleActive();
  void OnChkSizeFilter();
  DECLARE_MESSAGE_MAP()

 private:
  void releaseStreams() override;
  void loadChannel();
  void readRegions();
  void showSlot();
  void showFront();
  Edits channelEdits(bool withSwitch);
  bool sendCtrl();  // the switch row, with its box; false when not set
  void stopFront();
  void showRule();
  void showRuleControls();
  bool collectRule();  // false when a field fails its check
  // The rule as the form shows it (read before), read the way 确定 reads it.
  VORN_RULE shownRule();
  bool ruleEdited();
  bool slotEdited();
  bool unsent();
  Edits slotEdits();
  void keepSent(Record which);
  void showChannel();
  void showChosenRule();
  bool send();  // the records; false when one was not sent
  VORN_RULE m_loadedRule{};  // the rule as the form showed it when loaded or stored
  std::vector<uint8_t> m_sent[kRecords];  // each record as read or last sent
  void storeWorkingRules();
  void applyEnableLists();
  void showAtmControls();
  void selectType(int type) override;
  void publishChecks() override;
  uint32_t& workDirection() override { return m_workRules[m_iCurRule].eventParam.line.direction; }
  std::pair<void*, DWORD> recordBytes(Record which);
  bool readRecord(Record which);
  bool writeRecord(Record which);
  template <class Dialog, class Region>
  void editSlotRegion(Region& region);
};
