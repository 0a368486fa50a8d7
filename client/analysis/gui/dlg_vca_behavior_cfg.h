// The behaviour rule dialog (482, "智能配置") of devices of types 62 and 63: over a live preview of
// one analysis channel the user switches analysis and overlays, edits the channel's eight rules
// (shape drawn over the picture, value, size filter, schedule, handling, outputs, record
// channels) and opens the mask and enter region dialogs. Records are edited in copies and sent
// only from the buttons.
//
// The library's display thread paints the current rule through BehaviorDrawCallback. What it
// reads and what the painter's closing check changes (the drawing state, the current rule's type,
// direction and boxes, the check boxes that steer drawing) sit in DrawState under one lock; the
// callback locks, applies the painter's changes, copies, unlocks and paints the copy. Its boxes
// are posted to the dialog and shown on the GUI thread.
#pragma once

#include <array>
#include <mutex>

#include <mfc/check_list.h>
#include <mfc/mfc.h>

#include <MVNetSDK.h>

#include <analysis/polygon_editor.h>
#include <analysis/rule_overlay.h>
#include <analysis/rule_schedule.h>

#include "analysis_resource.h"
#include "rule_dialog_parts.h"
#include "vca_rule_base.h"

class CDlgVcaBehaviorCfg : public CDlgVcaRuleBase {
 public:
  CDlgVcaBehaviorCfg();
  ~CDlgVcaBehaviorCfg() override;

  // The lock of the draw callback and the drawing state.
  static std::mutex& Lock();
  static void BehaviorDrawCallback(LONG realHandle, HDC dc, DWORD user);
  // The dialog's controls, for a dialog of the same build with its own template.
  static std::vector<mfc::ControlTemplate> RuleControls();

  // --- state (tests read it) ---
  int m_iAlarmOutCount = 0;
  MVNET_RULECFG m_ruleCfg{};
  VCA_RULE_ENTRY m_workRule{};
  MVNET_SCHEDTIME m_schedule[kScheduleDays][kScheduleSegments] = {};
  MVNET_VCA_MASK_REGION m_maskRegion{};
  MVNET_VCA_ENTER_REGION m_enterRegion{};

  // --- controls (beside the rule dialogs' own) ---
  CComboBox m_comboPicUpload, m_comboWeekday;
  CCheckListBox m_listAlarmOut, m_listRecordChan;
  int m_bHandle[5] = {};
  int m_day[8] = {};  // the shown day's two segments

 protected:
  // A dialog of the same build with its own template (the scene rules).
  explicit CDlgVcaBehaviorCfg(UINT templateId);
  // What such a dialog changes: where the rules travel (read: logged, true on success), the
  // channel an item of the channel combo names, whether a failed ability or rule read closes
  // the dialog, and whether a save may send anything now.
  virtual BOOL readRuleRecord(int channel, MVNET_RULECFG* rules);
  // What else the rules' load shows of the record read (the scene's own fields).
  virtual void showRulesRead() {}
  // The record's own fields as the form shows them (the form read before) differ from the load.
  virtual bool ownFieldsEdited() { return false; }
  virtual BOOL writeRuleRecord(int channel);
  virtual int channelOfItem(int item) const { return item + 1; }
  virtual bool failedReadCloses() const { return true; }
  virtual bool mayWriteRules() { return true; }
  void ruleReadFailedBox(int channel);  // "获取通道%d行为规则信息失败"

  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* dx) override;
  void OnOK() override {}

  void OnSelchangeVcaChan();
  void OnSelchangeRule();
  void OnSelchangeEventType();
  void OnSelchangeWeekday();
  void OnBtnSetVcaCtrl();
  void OnBtnSetDrawMode();
  void OnBtnSetPic();
  void OnBtnSetRule();
  void OnBtnTimeOk();
  void OnBtnDayCopy();
  void OnBtnMaskRegion();
  void OnBtnEnterRegion();
  void OnChkRuleActive();
  void OnChkVcaEnable();
  void OnChkAlarmOut();
  void OnChkSizeFilter();
  void OnChangeRuleName();
  DECLARE_MESSAGE_MAP()

 private:
  void startPreview();
  void stopPreview();
  void releaseStreams() override;
  bool loadRules(int channel, int type, int atmMode);
  void showWorkingRule();
  // The working rule (with `withPictures`, the picture options shown too) into the record, sent.
  bool writeRules(bool withPictures);
  void refreshRuleControls();
  void enableByAnalysis(bool on);
  void enableByRule(bool on);
  void selectType(int type) override;
  void showAtm(int type, int atmMode);
  void fillPictureCombos();
  void publishChecks() override;
  void changeEventType();  // the event type combo's choice
  uint32_t& workDirection() override { return m_workRule.eventParam.line.direction; }
  struct RegionCalls {
    uint32_t get, set;
    const char *getLog, *setLog, *getFailed, *setFailed;
  };
  template <class Dialog, class Record>
  void editRegion(Record& rec, const RegionCalls& calls);
  // The rule as the form shows it, read the way a save reads it (the form read before).
  VCA_RULE_ENTRY shownRule();
  bool ruleEdited();
  std::array<int, 3> shownPictures() const;
  // The rule and picture options shown, collected into the record and sent.
  bool sendShown();
  void collectPictures();
  // The rule shown differs from its load (with `whole`, the record's other fields too).
  bool recordEdited(bool whole);
  // What a reload would drop: the rule shown (with `whole`, what else the record holds and the
  // overlay checks, which a reload of the channel reads again).
  Edits shownEdits(bool whole);
  // The switch row and the overlay checks sent, with their boxes; false when not sent.
  bool sendCtrl();
  bool sendDrawMode();
  bool m_bPreviewRunning = false;
  VCA_RULE_ENTRY m_loadedRule{};   // the rule as the form showed it when loaded or sent
  std::array<int, 3> m_loadedPictures{};
  int m_shownDay = 0;  // the day the time edits show
  int m_iShownChanItem = 0;  // the channel combo's item the dialog shows
};
