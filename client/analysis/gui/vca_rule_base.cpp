#include "vca_rule_base.h"

#include <utility>

#include "analysis_resource.h"

using namespace client::analysis;

CDlgVcaRuleBase::CDlgVcaRuleBase(UINT templateId, std::mutex& lock, const EventControlIds& eventIds)
    : CDlgVcaBase(templateId), lock_(lock), eventIds_(eventIds) {}

void CDlgVcaRuleBase::logCall(BOOL ok, const char* format, int channel) {
  LogVcaCall(deviceIndex, ok, format, channel);
}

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
  const auto [id, held] = [&]() -> std::pair<int, int*> {
    switch (which) {
      case DrawCheck::Polygon: return {IDC_CHK_DRAW_POLYGON, &c.polygon};
      case DrawCheck::Line: return {IDC_CHK_DRAW_LINE, &c.line};
      case DrawCheck::MinBox: return {IDC_CHK_SET_MIN_BOX, &c.minBox};
      case DrawCheck::MaxBox: break;
    }
    return {IDC_CHK_SET_MAX_BOX, &c.maxBox};
  }();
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
  if (EditRuleShape(msg, m_preview, lock_, m_draw, m_iCurRule, this, &mouse)) return TRUE;
  return CDialog::PreTranslateMessage(msg);
}

LRESULT CDlgVcaRuleBase::OnVcaPrompt(WPARAM, LPARAM) {
  ShowPendingPrompts(lock_, m_draw, this);
  return 0;
}
