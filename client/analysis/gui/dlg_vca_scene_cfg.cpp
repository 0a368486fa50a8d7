#include "dlg_vca_scene_cfg.h"

#include <algorithm>
#include <cstring>
#include <string>

#include <analysis/field_text.h>
#include <shell/main_window.h>

#include "dlg_dome_track_cfg.h"
#include "dlg_ptz_control.h"

using namespace mfc;
using namespace client::analysis;

namespace {

// The behaviour dialog's controls without its region, keyword and LF buttons, with the scene's.
mfc::DialogTemplate sceneTemplate() {
  constexpr int kDropped[] = {IDC_BTN_BEHAVIOR_KEY, IDC_BTN_BEHAVIOR_KEY2, IDC_BTN_LF_CFG,
                              IDC_BTN_MASK_REGION, IDC_BTN_ENTER_REGION};
  std::vector<ControlTemplate> c = CDlgVcaBehaviorCfg::RuleControls();
  std::erase_if(c, [&](const ControlTemplate& t) {
    return std::find(std::begin(kDropped), std::end(kDropped), t.id) != std::end(kDropped);
  });
  using K = Kind;
  const std::vector<ControlTemplate> scene = {
      {0, K::Static, "场景ID", 10, 558, 50, 20, 0},
      {IDC_EDIT_SCENE_ID, K::Edit, "", 60, 556, 40, 22, kNumber},
      {0, K::Static, "场景名称", 110, 558, 60, 20, 0},
      {IDC_EDIT_SCENE_NAME, K::Edit, "", 170, 556, 140, 22, 0},
      {IDC_BTN_GET_SCENE_PTZ, K::Button, "获取场景PTZ", 320, 556, 100, 24, 0},
      {IDC_BTN_SCENE_PTZ_CTRL, K::Button, "云台控制", 10, 588, 90, 24, 0},
      {IDC_BTN_TRACK_SWITCH, K::Button, "启用跟踪", 110, 588, 90, 24, 0},
      {IDC_BTN_DOME_TRACK_CFG, K::Button, "球机跟踪配置", 210, 588, 110, 24, 0},
  };
  c.insert(c.end(), scene.begin(), scene.end());
  return {IDD_DLG_VCA_SCENE_CFG, "智能配置", 880, 624, Units::Pixels, 0, std::move(c)};
}
const mfc::DialogTemplateRegistrar kSceneTemplate(sceneTemplate());

}  // namespace

BEGIN_MESSAGE_MAP(CDlgVcaSceneCfg, CDlgVcaBehaviorCfg)
  ON_BN_CLICKED(IDC_BTN_GET_SCENE_PTZ, OnBtnGetScenePtz)
  ON_BN_CLICKED(IDC_BTN_SCENE_PTZ_CTRL, OnBtnPtzControl)
  ON_BN_CLICKED(IDC_BTN_TRACK_SWITCH, OnBtnTrackSwitch)
  ON_BN_CLICKED(IDC_BTN_DOME_TRACK_CFG, OnBtnDomeTrackCfg)
END_MESSAGE_MAP()

CDlgVcaSceneCfg::CDlgVcaSceneCfg() : CDlgVcaBehaviorCfg(IDD_DLG_VCA_SCENE_CFG) {}

void CDlgVcaSceneCfg::DoDataExchange(CDataExchange* dx) {
  CDlgVcaBehaviorCfg::DoDataExchange(dx);
  DDX_Text(dx, IDC_EDIT_SCENE_ID, m_byteSceneId);
  DDX_Text(dx, IDC_EDIT_SCENE_NAME, m_csSceneName);
}

void CDlgVcaSceneCfg::log(BOOL ok, const char* text) {
  if (g_pMainDlg) g_pMainDlg->AddLog(deviceIndex, ok ? 1 : 2, "%s", text);
}

BOOL CDlgVcaSceneCfg::OnInitDialog() {
  CDlgVcaBehaviorCfg::OnInitDialog();
  if (closed()) return TRUE;
  m_bTrackRead = ReadTrackCfg(loginId, m_iVcaChannel, deviceIndex, m_trackCfg, *this);
  showTrackSwitch();
  return TRUE;
}

void CDlgVcaSceneCfg::showTrackSwitch() {
  GetDlgItem(IDC_BTN_TRACK_SWITCH)->SetWindowText(m_trackCfg.enable ? "禁止跟踪" : "启用跟踪");
}

// --- the scene record --------------------------------------------------------------------

BOOL CDlgVcaSceneCfg::readRuleRecord(int channel, MVNET_RULECFG* rules) {
  MVNET_POSITION_RULE read{};
  DWORD returned = 0;
  BOOL ok = MVNET_GetDVRConfig(loginId, MVNET_GET_POSITION_RULE, channel, &read, sizeof(read), &returned);
  logCall(ok, "MVNET_GET_POSITION_RULE %d", channel);
  // A failed re-read leaves the rules zeroed, so nothing may be written until a read succeeds.
  m_bSceneRead = ok != FALSE;
  if (!ok) return FALSE;
  m_sceneRecord = read;
  *rules = read.rules;
  m_scene = read.scene;
  return TRUE;
}

// Loading the rules shows the scene's identifier and name.
void CDlgVcaSceneCfg::showRulesRead() {
  m_byteSceneId = m_scene.sceneId;
  m_csSceneName = ReadFieldText(m_scene.sceneName, sizeof(m_scene.sceneName)).c_str();
  showOnly([&](CDataExchange* dx) {
    DDX_Text(dx, IDC_EDIT_SCENE_ID, m_byteSceneId);
    DDX_Text(dx, IDC_EDIT_SCENE_NAME, m_csSceneName);
  });
}

bool CDlgVcaSceneCfg::ownFieldsEdited() {
  return m_byteSceneId != m_scene.sceneId ||
         std::string(m_csSceneName.GetString()) != ReadFieldText(m_scene.sceneName, sizeof(m_scene.sceneName));
}

bool CDlgVcaSceneCfg::mayWriteRules() {
  if (m_bSceneRead) return true;
  ruleReadFailedBox(m_iVcaChannel);
  return false;
}

// A refused write leaves the scene as the device holds it: the identifier and name typed stay in
// their edits and still count as not stored.
BOOL CDlgVcaSceneCfg::writeRuleRecord(int channel) {
  const MVNET_SCENE_INFO held = m_scene;
  const MVNET_POSITION_RULE heldRecord = m_sceneRecord;
  m_scene.sceneId = m_byteSceneId;
  WriteFieldText(m_scene.sceneName, sizeof(m_scene.sceneName), m_csSceneName);
  // Where the dome points now; a failed read keeps the position the scene had.
  MVNET_PTZPOS now = m_scene.ptzPos;
  DWORD returned = 0;
  const BOOL posOk = MVNET_GetDVRConfig(loginId, MVNET_GET_PTZPOS, channel, &now, sizeof(now), &returned);
  log(posOk, "MVNET_GET_PTZPOS");
  if (posOk) m_scene.ptzPos = now;
  m_sceneRecord.rules = m_ruleCfg;
  m_sceneRecord.scene = m_scene;
  BOOL ok = MVNET_SetDVRConfig(loginId, MVNET_SET_POSITION_RULE, channel, &m_sceneRecord,
                               sizeof(m_sceneRecord));
  logCall(ok, ok ? "MVNET_SET_POSITION_RULE %d" : "MVNET_SET_POSITION_RULE%d", channel);
  if (!ok) {
    m_scene = held;
    m_sceneRecord = heldRecord;
  }
  return ok;
}

// --- the dome ----------------------------------------------------------------------------

void CDlgVcaSceneCfg::OnBtnGetScenePtz() {
  // Without a scene read there is no stored position to go to.
  if (!m_bSceneRead) {
    ruleReadFailedBox(m_iVcaChannel);
    return;
  }
  m_scene.ptzPos.action = 1;
  BOOL ok = MVNET_SetDVRConfig(loginId, MVNET_SET_PTZPOS, m_iVcaChannel, &m_scene.ptzPos,
                               sizeof(m_scene.ptzPos));
  log(ok, "MVNET_SET_PTZPOS");
  if (!ok) MessageBox("设置PTZ坐标失败");
}

void CDlgVcaSceneCfg::OnBtnTrackSwitch() {
  MVNET_TRACK_CFG next = m_trackCfg;
  next.enable = m_trackCfg.enable ? 0 : 1;
  if (WriteTrackCfg(loginId, m_iVcaChannel, deviceIndex, m_bTrackRead, next, m_trackCfg, *this))
    showTrackSwitch();
}

void CDlgVcaSceneCfg::OnBtnDomeTrackCfg() {
  CDlgDomeTrackCfg dlg;
  dlg.loginId = loginId;
  dlg.m_iChannel = m_iVcaChannel;
  dlg.deviceIndex = deviceIndex;
  dlg.DoModal();
  // That dialog writes the same record: the switch and the copy the next press sends follow it.
  m_bTrackRead = ReadTrackCfg(loginId, m_iVcaChannel, deviceIndex, m_trackCfg, *this);
  showTrackSwitch();
}

void CDlgVcaSceneCfg::OnBtnPtzControl() {
  CDlgPTZControl dlg(m_lPlayHandle);
  dlg.DoModal();
}
