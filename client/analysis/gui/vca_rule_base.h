// What the behaviour and analyser rule dialogs hold and do alike: the rule being edited over the
// preview of one analysis channel (its drawing state under the dialog's lock), the controls and
// checks both templates carry, and the handlers built on them: the mouse over the preview, the
// painter's boxes, the drawing checks, an event type's controls and parameters.
#pragma once

#include <cstdint>
#include <mutex>

#include <mfc/mfc.h>

#include <MVNetSDK.h>

#include <analysis/rule_overlay.h>

#include "rule_dialog_parts.h"
#include "vca_base.h"

class CDlgVcaRuleBase : public CDlgVcaBase {
 public:
  // What the draw callback shares with the GUI thread (under the dialog's Lock()).
  using DrawState = client::analysis::RuleDrawState;

  // --- state (tests read it) ---
  int m_iVcaChannel = 0;  // current analysis channel, 1-based
  int m_iCurRule = 0;
  LONG m_lPlayHandle = -1;
  int m_counts[6] = {};  // analysis, plate, basic, advanced, full, ATM channels
  MVNET_VCA_CTRLCFG m_vcaCtrlCfg{};
  MVNET_VCA_CHAN_ABILITY m_chanAbility{};
  MVNET_VCA_DRAW_MODE m_drawMode{};
  RECT m_previewScreenRect{};
  DrawState m_draw;  // under the dialog's Lock()

  // The alternatives of the drawing boxes: the behaviour and scene dialogs have their own.
  client::analysis::MessageSet messageSet() const { return messages_; }

  // --- controls ---
  CComboBox m_comboChan, m_comboType, m_comboStream, m_comboAtm, m_comboPicSize, m_comboPicQuality,
      m_comboRule, m_comboEvent, m_comboDirection, m_comboSensitivity, m_comboCopyDay;
  CStatic m_preview;
  int m_bVcaEnable = 0, m_bRuleActive = 0, m_bSizeFilter = 0, m_bSetMinBox = 0, m_bSetMaxBox = 0,
      m_bDrawPolygon = 0, m_bDrawLine = 0;
  int m_bDrawMode[4] = {};
  CString m_csRuleName;
  int m_iIntrusion = 0, m_iDuration = 0, m_iCardDuration = 0;
  float m_fRunDistance = 0, m_fDensity = 0;

 protected:
  // lock: the one the dialog's draw callback takes; eventIds: the template's controls of an
  // event type that differ between the dialogs; messages: the alternatives its drawing boxes carry.
  CDlgVcaRuleBase(UINT templateId, std::mutex& lock, const client::analysis::EventControlIds& eventIds,
                  client::analysis::MessageSet messages);

  BOOL PreTranslateMessage(MSG* msg) override;
  void OnCancel() override { close(); }
  void OnBtnExit() { close(); }
  void OnBtnRestartLib();
  void OnChkSetMinBox();
  void OnChkSetMaxBox();
  void OnChkDrawLine();
  void OnChkDrawPolygon();
  LRESULT OnVcaPrompt(WPARAM, LPARAM);

  // The check states the painter and the hook read, with the working rule's type and direction.
  virtual void publishChecks() = 0;
  // The working rule's line direction.
  virtual uint32_t& workDirection() = 0;
  // The draw callback lets the dialog go and its streams stop (under way to closing, and when
  // the dialog is destroyed).
  virtual void releaseStreams() = 0;
  // The type combo shows the analysis type `type`.
  virtual void selectType(int type) = 0;

  // Ends the dialog, once: the callback has let it go and its streams have stopped before.
  void close();
  bool closed() const { return m_bClosed; }

  // The combos, preview and checks both templates carry; ids: those whose numbers differ.
  struct SharedControlIds {
    int atmMode, copyDay;
  };
  void exchangeSharedControls(CDataExchange* dx, const SharedControlIds& ids);
  // The rule's name and event values, checked in this order.
  void exchangeRuleValues(CDataExchange* dx);
  // Start-up: the channel counts read into their edits, the channel combo (items named by
  // `channelFormat`), the analysis types (ATM named `atmName`), the sensitivity, the name's limit.
  void setUpChannelControls(const int (&editIds)[6], const char* channelFormat, const char* atmName);
  // The channel's ability for an analysis type and ATM mode; its box when the read fails.
  bool readChannelAbility(int channel, int type, int atmMode);
  // The rule combo with the ability's rules (named by `ruleFormat`), the event combo with its
  // events.
  void fillRuleLists(const char* ruleFormat);
  // The channel's switch, type and stream flag from its control entry.
  void showCtrlEntry(const MVNET_VCA_CTRL_ENTRY& e);
  // The form read into the current channel's control entry (its ATM mode only for ATM
  // analysis); null when a field fails its check or the channel has no entry.
  MVNET_VCA_CTRL_ENTRY* collectCtrlEntry();
  // The switch row (有效, type, stream, ATM mode) differs from the control entry it was loaded
  // from, item by item as showCtrlEntry shows it (the form read before).
  bool ctrlEdited();
  // The overlay checks differ from the draw mode read.
  bool drawModeEdited() const;
  // After a failed write: the control entries the main window holds, the current one shown.
  MVNET_VCA_CTRL_ENTRY* restoreCtrlEntry();
  void OnSelchangeDirection();
  // The overlay checks read and written for the channel, with its box (okAlt, failAlt: the
  // dialog's alternatives).
  bool writeDrawMode(const char* okAlt, const char* failAlt);

  void logCall(BOOL ok, const char* format, int channel);
  MVNET_VCA_CTRL_ENTRY* entry(int channel);
  void showEventControls(uint32_t type);
  void loadEventParams(uint32_t type, const VCA_EVENT_PARAM& param);
  void drawCheck(client::analysis::DrawCheck which);
  client::analysis::EventValueRefs values() {
    return {m_iIntrusion, m_iDuration, m_iCardDuration, m_fRunDistance, m_fDensity};
  }
  client::analysis::DrawCheckRefs drawChecks() {
    return {m_bDrawPolygon, m_bDrawLine, m_bSetMinBox, m_bSetMaxBox};
  }
  std::mutex& drawLock() const { return lock_; }

 private:
  std::mutex& lock_;
  const client::analysis::EventControlIds eventIds_;
  const client::analysis::MessageSet messages_;
  bool m_bClosed = false;

  DECLARE_MESSAGE_MAP()
};
