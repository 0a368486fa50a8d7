/*
 * Moves one analysis channel's settings between the device, the held records and the controls, for
 * the dialogs derived from this base. The exchange functions tie controls to members, UpdateData
 * fills the members from the form, and the collect, show and edited functions then work between
 * those members and the control entry. Clicks and mouse messages go to shared helpers together
 * with the lock, because the drawing state is also read by the draw callback. Derived dialogs
 * supply what differs through the virtual hooks, and publishChecks passes changed checks on.
 */
#include "vca_rule_base.h"

#include <algorithm>
#include <utility>

#include <shell/main_window.h>
#include <widgets/lang_message_box.h>

#include "analysis_resource.h"

using namespace client::analysis;

// The handlers both dialogs share; each dialog's own map comes first.
BEGIN_MESSAGE_MAP(CDlgVcaRuleBase, CDialog)
  ON_BN_CLICKED(IDC_BTN_RESTART_LIB, OnBtnRestartLib)
  ON_BN_CLICKED(IDC_CHK_SET_MIN_BOX, OnChkSetMinBox)
  ON_BN_CLICKED(IDC_CHK_SET_MAX_BOX, OnChkSetMaxBox)
  ON_BN_CLICKED(IDC_CHK_DRAW_LINE, OnChkDrawLine)
  ON_BN_CLICKED(IDC_CHK_DRAW_POLYGON, OnChkDrawPolygon)
  ON_BN_CLICKED(IDCANCEL, OnBtnExit)
  ON_MESSAGE(WM_VCA_PROMPT, OnVcaPrompt)
END_MESSAGE_MAP()

CDlgVcaRuleBase::CDlgVcaRuleBase(UINT templateId, std::mutex& lock, const EventControlIds& eventIds,
                                 MessageSet messages)
    : CDlgVcaBase(templateId), lock_(lock), eventIds_(eventIds), messages_(messages) {}

void CDlgVcaRuleBase::logCall(BOOL ok, const char* format, int channel) {
  LogVcaCall(deviceIndex, ok, format, channel);
}

// The result points into m_vcaCtrlCfg, so writing through it changes the held configuration at
// once. It can be null, which collectCtrlEntry and ctrlEdited test for.
MVNET_VCA_CTRL_ENTRY* CDlgVcaRuleBase::entry(int channel) { return VcaCtrlEntry(m_vcaCtrlCfg, channel); }

void CDlgVcaRuleBase::showEventControls(uint32_t type) {
  ShowEventType(*this, type, eventIds_, m_bDrawLine, m_bDrawPolygon, lock_, m_draw, m_iCurRule);
}

void CDlgVcaRuleBase::loadEventParams(uint32_t type, const VCA_EVENT_PARAM& param) {
  ShowEventParams(lock_, m_draw, m_iCurRule, type, param, values(), m_comboDirection, m_comboSensitivity,
                  workDirection());
}

void CDlgVcaRuleBase::OnBtnRestartLib() { RestartVcaLib(loginId, m_iVcaChannel, deviceIndex); }

void CDlgVcaRuleBase::drawCheck(DrawCheck which) {
  const DrawCheckRefs c = drawChecks();
  // The members of `c` are references, so `held` points at the dialog's own check member and
  // outlives nothing but the dialog. MaxBox leaves the switch to share the final return, which
  // gives every path a value.
  const auto [id, held] = [&]() -> std::pair<int, int*> {
    switch (which) {
      case DrawCheck::Polygon: return {IDC_CHK_DRAW_POLYGON, &c.polygon};
      case DrawCheck::Line: return {IDC_CHK_DRAW_LINE, &c.line};
      case DrawCheck::MinBox: return {IDC_CHK_SET_MIN_BOX, &c.minBox};
      case DrawCheck::MaxBox: break;
    }
    return {IDC_CHK_SET_MAX_BOX, &c.maxBox};
  }();
  // Reading the form has already put the clicked state into the member, so the helper below sees
  // the new value. After a failed read the click is undone and nothing is drawn or published.
  if (!readFormForCheck(id, *held)) return;
  if (ClickDrawCheck(*this, which, drawChecks(), m_lPlayHandle >= 0, lock_, m_draw, m_iCurRule))
    publishChecks();
}

void CDlgVcaRuleBase::OnChkSetMinBox() { drawCheck(DrawCheck::MinBox); }
void CDlgVcaRuleBase::OnChkSetMaxBox() { drawCheck(DrawCheck::MaxBox); }
void CDlgVcaRuleBase::OnChkDrawLine() { drawCheck(DrawCheck::Line); }
void CDlgVcaRuleBase::OnChkDrawPolygon() { drawCheck(DrawCheck::Polygon); }

BOOL CDlgVcaRuleBase::PreTranslateMessage(MSG* msg) {
  bool mouse = false;
  // TRUE tells MFC that the message is used up, so it is not dispatched to the preview or any
  // other control.
  if (EditRuleShape(msg, m_preview, lock_, m_draw, m_iCurRule, this, messages_, &mouse)) return TRUE;
  return CDialog::PreTranslateMessage(msg);
}

// Arrives as a window message, so the boxes open on the GUI thread and not inside the draw
// callback, which plans under the lock.
LRESULT CDlgVcaRuleBase::OnVcaPrompt(WPARAM, LPARAM) {
  ShowPendingPrompts(lock_, m_draw, this, messages_);
  return 0;
}

void CDlgVcaRuleBase::close() {
  if (m_bClosed) return;
  // Set before the streams are released, so a second call arriving during the release returns at
  // once and EndDialog runs a single time.
  m_bClosed = true;
  releaseStreams();
  EndDialog(IDCANCEL);
}

void CDlgVcaRuleBase::exchangeSharedControls(CDataExchange* dx, const SharedControlIds& ids) {
  DDX_Control(dx, IDC_CMB_VCA_CHAN, m_comboChan);
  DDX_Control(dx, IDC_CMB_VCA_TYPE, m_comboType);
  DDX_Control(dx, IDC_CMB_STREAM_WITH_VCA, m_comboStream);
  DDX_Control(dx, ids.atmMode, m_comboAtm);
  DDX_Control(dx, IDC_CMB_PIC_SIZE, m_comboPicSize);
  DDX_Control(dx, IDC_CMB_PIC_QUALITY, m_comboPicQuality);
  DDX_Control(dx, IDC_CMB_RULE, m_comboRule);
  DDX_Control(dx, IDC_CMB_EVENT_TYPE, m_comboEvent);
  DDX_Control(dx, eventIds_.direction, m_comboDirection);
  DDX_Control(dx, IDC_CMB_SENSITIVITY, m_comboSensitivity);
  DDX_Control(dx, ids.copyDay, m_comboCopyDay);
  DDX_Control(dx, IDC_PIC_PREVIEW, m_preview);
  DDX_Check(dx, IDC_CHK_VCA_ENABLE, m_bVcaEnable);
  DDX_Check(dx, IDC_CHK_RULE_ACTIVE, m_bRuleActive);
  DDX_Check(dx, IDC_CHK_SIZE_FILTER, m_bSizeFilter);
  DDX_Check(dx, IDC_CHK_SET_MIN_BOX, m_bSetMinBox);
  DDX_Check(dx, IDC_CHK_SET_MAX_BOX, m_bSetMaxBox);
  DDX_Check(dx, IDC_CHK_DRAW_POLYGON, m_bDrawPolygon);
  DDX_Check(dx, IDC_CHK_DRAW_LINE, m_bDrawLine);
  // The four overlay checks need consecutive control ids: i = 3 reads IDC_CHK_ENC_TARGET + 3 into
  // m_bDrawMode[3].
  for (int i = 0; i < 4; ++i) DDX_Check(dx, IDC_CHK_ENC_TARGET + i, m_bDrawMode[i]);
}

// A number that does not parse stops the exchange there: with a bad duration, the name and
// intrusion are already new while the later members keep their old values.
void CDlgVcaRuleBase::exchangeRuleValues(CDataExchange* dx) {
  DDX_Text(dx, IDC_EDIT_RULE_NAME, m_csRuleName);
  DDX_Text(dx, IDC_EDIT_INTRUSION, m_iIntrusion);
  DDX_Text(dx, IDC_EDIT_DURATION, m_iDuration);
  DDX_Text(dx, IDC_EDIT_CARD_DURATION, m_iCardDuration);
  DDX_Text(dx, IDC_EDIT_RUN_DISTANCE, m_fRunDistance);
  DDX_Text(dx, IDC_EDIT_DENSITY, m_fDensity);
}

// Needs the combos attached by a first exchange. Channels are 1-based, so channel c is combo item
// c - 1.
void CDlgVcaRuleBase::setUpChannelControls(const int (&editIds)[6], const char* channelFormat,
                                           const char* atmName) {
  ReadVcaCounts(*this, editIds, m_counts, m_vcaCtrlCfg);
  for (int c = 1; c <= m_counts[0]; ++c) {
    CString t;
    t.Format(channelFormat, c);
    m_comboChan.AddString(t);
  }
  FillVcaTypes(m_comboType, m_counts, atmName);
  m_comboSensitivity.SetCurSel(0);
  static_cast<CEdit*>(GetDlgItem(IDC_EDIT_RULE_NAME))->LimitText(kRuleNameSize - 1);
}

bool CDlgVcaRuleBase::readChannelAbility(int channel, int type, int atmMode) {
  char in[4] = {static_cast<char>(type), static_cast<char>(atmMode), 0, 0};
  // Cleared first so that the previous channel's rules and events are not carried over into this
  // read.
  m_chanAbility = {};
  const BOOL ok = MVNET_GetDeviceAbility(loginId, mvnet::layout::kAbilityVcaChan, in, sizeof(in),
                                         reinterpret_cast<char*>(&m_chanAbility), sizeof(m_chanAbility));
  logCall(ok, "VCA_CHAN_ABILITY", channel);
  if (!ok) client::langBox("获取智能通道能力失败", "Fail to Get Channel Ability", this);
  return ok != FALSE;
}

void CDlgVcaRuleBase::fillRuleLists(const char* ruleFormat) {
  m_comboRule.ResetContent();
  // The device's count is bounded before use; a count of 3 lists rules 0, 1 and 2, and a negative
  // one lists none.
  const int rules = std::clamp<int>(m_chanAbility.ruleCount, 0, kMaxRules);
  for (int i = 0; i < rules; ++i) {
    CString t;
    t.Format(ruleFormat, i);
    m_comboRule.AddString(t);
  }
  FillEventCombo(m_comboEvent, m_chanAbility.eventMask);
}

void CDlgVcaRuleBase::showCtrlEntry(const MVNET_VCA_CTRL_ENTRY& e) {
  selectType(e.vcaType);
  // Only the member changes here; the check box follows at the next exchange towards the controls,
  // whereas the stream combo changes at once.
  m_bVcaEnable = e.enable ? 1 : 0;
  m_comboStream.SetCurSel(e.streamWithVca ? 1 : 0);
}

MVNET_VCA_CTRL_ENTRY* CDlgVcaRuleBase::collectCtrlEntry() {
  if (!UpdateData(TRUE)) return nullptr;  // the failed check has shown its box
  MVNET_VCA_CTRL_ENTRY* e = entry(m_iVcaChannel);
  if (e == nullptr) return nullptr;
  const int typeSel = m_comboType.GetCurSel();
  // With nothing selected GetCurSel gives -1, which is stored as type 0; the stream flag and ATM
  // mode fall back to 0 in the same way.
  const int type = typeSel >= 0 ? static_cast<int>(m_comboType.GetItemData(typeSel)) : 0;
  e->enable = m_bVcaEnable ? 1 : 0;
  e->vcaType = static_cast<uint8_t>(type);
  e->streamWithVca = static_cast<uint8_t>(std::max(0, m_comboStream.GetCurSel()));
  // For other types the entry keeps its earlier ATM mode.
  if (type == 5) e->atmMode = static_cast<uint8_t>(std::max(0, m_comboAtm.GetCurSel()));
  return e;
}

bool CDlgVcaRuleBase::ctrlEdited() {
  const MVNET_VCA_CTRL_ENTRY* e = entry(m_iVcaChannel);
  if (e == nullptr) return false;
  const int typeSel = m_comboType.GetCurSel();
  const int shownType = typeSel >= 0 ? static_cast<int>(m_comboType.GetItemData(typeSel)) : -1;
  // A held type the combo does not list counts as -1, the same as an empty selection. Otherwise a
  // form the user never touched would look edited and a reload would ask about it.
  const int heldType = ItemOfData(m_comboType, e->vcaType) >= 0 ? e->vcaType : -1;
  if ((m_bVcaEnable != 0) != (e->enable != 0) || shownType != heldType) return true;
  if (m_comboStream.GetCurSel() != (e->streamWithVca ? 1 : 0)) return true;
  return shownType == 5 && m_comboAtm.GetCurSel() != (e->atmMode ? 1 : 0);
}

bool CDlgVcaRuleBase::drawModeEdited() const {
  int held[4];
  // The record is turned into check values first, so both sides compare in the same form;
  // m_bDrawMode must have been read from the controls before.
  DrawModeChecks(m_drawMode, held);
  return !std::equal(std::begin(held), std::end(held), std::begin(m_bDrawMode));
}

MVNET_VCA_CTRL_ENTRY* CDlgVcaRuleBase::restoreCtrlEntry() {
  // The whole table is replaced, so unsent changes to other channels' entries go too. Without a
  // main window the held table stays.
  if (g_pMainDlg) m_vcaCtrlCfg = g_pMainDlg->VcaCtrlCfg();
  MVNET_VCA_CTRL_ENTRY* e = entry(m_iVcaChannel);
  showCtrlEntry(*e);
  return e;
}

void CDlgVcaRuleBase::OnSelchangeDirection() {
  const int sel = m_comboDirection.GetCurSel();
  // The combo index is itself the direction value, and no selection counts as 0. It is set before
  // publishChecks, which passes the working direction on.
  workDirection() = sel >= 0 ? static_cast<uint32_t>(sel) : 0;
  publishChecks();
}

bool CDlgVcaRuleBase::writeDrawMode(const char* okAlt, const char* failAlt) {
  // False here means a field failed its check and nothing was sent; a failed write also returns
  // false, but after its own box.
  if (!UpdateData(TRUE)) return false;
  if (WriteDrawMode(loginId, m_iVcaChannel, deviceIndex, m_bDrawMode, m_drawMode)) {
    NumberBox("设置通道%d目标叠加成功", okAlt, m_iVcaChannel);
    return true;
  }
  NumberBox("设置通道%d目标叠加失败", failAlt, m_iVcaChannel);
  return false;
}
