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

#include <mutex>

#include <mfc/check_list.h>
#include <mfc/mfc.h>

#include <MVNetSDK.h>

#include <analysis/polygon_editor.h>
#include <analysis/rule_overlay.h>
#include <analysis/rule_schedule.h>

#include "analysis_resource.h"
#include "rule_dialog_parts.h"
#include "vca_base.h"

class CDlgVcaBehaviorCfg : public CDlgVcaBase {
 public:
  CDlgVcaBehaviorCfg();
  ~CDlgVcaBehaviorCfg() override;

  // What the draw callback shares with the GUI thread (under Lock()).
  using DrawState = client::analysis::RuleDrawState;
  static std::mutex& Lock();
  static void BehaviorDrawCallback(LONG realHandle, HDC dc, DWORD user);
  // The dialog's controls, for a dialog of the same build with its own template.
  static std::vector<mfc::ControlTemplate> RuleControls();

  // --- state (tests read it) ---
  int m_iVcaChannel = 0;  // current analysis channel, 1-based
  int m_iCurRule = 0;
  LONG m_lPlayHandle = -1;
  int m_iAlarmOutCount = 0;
  int m_counts[6] = {};  // analysis, plate, basic, advanced, full, ATM channels
  MVNET_VCA_CTRLCFG m_vcaCtrlCfg{};
  MVNET_VCA_CHAN_ABILITY m_chanAbility{};
  MVNET_RULECFG m_ruleCfg{};
  MVNET_VCA_DRAW_MODE m_drawMode{};
  VCA_RULE_ENTRY m_workRule{};
  MVNET_SCHEDTIME m_schedule[kScheduleDays][kScheduleSegments] = {};
  MVNET_VCA_MASK_REGION m_maskRegion{};
  MVNET_VCA_ENTER_REGION m_enterRegion{};
  RECT m_previewScreenRect{};
  DrawState m_draw;  // under Lock()

  // --- controls ---
  CComboBox m_comboChan, m_comboType, m_comboStream, m_comboAtm, m_comboPicUpload, m_comboPicSize,
      m_comboPicQuality, m_comboRule, m_comboEvent, m_comboDirection, m_comboSensitivity,
      m_comboWeekday, m_comboCopyDay;
  CCheckListBox m_listAlarmOut, m_listRecordChan;
  CStatic m_preview;
  int m_bVcaEnable = 0, m_bRuleActive = 0, m_bSizeFilter = 0, m_bSetMinBox = 0, m_bSetMaxBox = 0,
      m_bDrawPolygon = 0, m_bDrawLine = 0;
  int m_bDrawMode[4] = {};
  int m_bHandle[5] = {};
  int m_day[8] = {};  // the shown day's two segments
  CString m_csRuleName;
  int m_iIntrusion = 0, m_iDuration = 0, m_iCardDuration = 0;
  float m_fRunDistance = 0, m_fDensity = 0;

 protected:
  // A dialog of the same build with its own template (the scene rules).
  explicit CDlgVcaBehaviorCfg(UINT templateId);
  // What such a dialog changes: where the rules travel (read: logged, true on success), the
  // channel an item of the channel combo names, whether a failed ability or rule read closes
  // the dialog, and whether a save may send anything now.
  virtual BOOL readRuleRecord(int channel, MVNET_RULECFG* rules);
  virtual BOOL writeRuleRecord(int channel);
  virtual int channelOfItem(int item) const { return item + 1; }
  virtual bool failedReadCloses() const { return true; }
  virtual bool mayWriteRules() { return true; }
  bool closed() const { return m_bClosed; }
  void ruleReadFailedBox(int channel);  // "获取通道%d行为规则信息失败"
  void logCall(BOOL ok, const char* format, int channel);

  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* dx) override;
  BOOL PreTranslateMessage(MSG* msg) override;
  void OnCancel() override;
  void OnOK() override {}

  void OnSelchangeVcaChan();
  void OnSelchangeRule();
  void OnSelchangeEventType();
  void OnSelchangeWeekday();
  void OnSelchangeDirection();
  void OnBtnSetVcaCtrl();
  void OnBtnSetDrawMode();
  void OnBtnRestartLib();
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
  void OnChkSetMinBox();
  void OnChkSetMaxBox();
  void OnChkDrawLine();
  void OnChkDrawPolygon();
  void OnChangeRuleName();
  void OnBtnExit();
  LRESULT OnVcaPrompt(WPARAM, LPARAM);
  DECLARE_MESSAGE_MAP()

 private:
  void startPreview();
  void stopPreview();
  void close();
  bool loadRules(int channel, int type, int atmMode);
  void showWorkingRule();
  void showEventControls(uint32_t type);
  void loadEventParams(uint32_t type, const VCA_EVENT_PARAM& param);
  bool writeRules();
  void refreshRuleControls();
  void enableByAnalysis(bool on);
  void enableByRule(bool on);
  void selectType(int type);
  void showAtm(int type, int atmMode);
  void fillPictureCombos();
  void drawCheck(client::analysis::DrawCheck which);
  void publishChecks();  // the check states the painter and the hook read
  MVNET_VCA_CTRL_ENTRY* entry(int channel);
  client::analysis::EventValueRefs values() {
    return {m_iIntrusion, m_iDuration, m_iCardDuration, m_fRunDistance, m_fDensity};
  }
  struct RegionCalls {
    uint32_t get, set;
    const char *getLog, *setLog, *getFailed, *setFailed;
  };
  template <class Dialog, class Record>
  void editRegion(Record& rec, const RegionCalls& calls);
  bool m_bPreviewRunning = false;
  bool m_bClosed = false;
};
