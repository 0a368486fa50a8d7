/*
 * Edits one analysis channel's behaviour rules, switch row, picture options, overlay checks and
 * regions over a live preview. loadRules reads the rule record into m_ruleCfg, the chosen rule is
 * copied to m_workRule, and showWorkingRule puts it on the form and in m_draw. shownRule goes the
 * other way, and writeRules puts the result back into the record and sends it whole. Handlers that
 * leave a rule or channel first settle unsent edits, found by comparing shownRule with
 * m_loadedRule. The stream's draw callback finds the dialog through a global pointer, so m_draw
 * and that pointer are shared under Lock().
 */
#include "dlg_vca_behavior_cfg.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>

#include <analysis/event_types.h>
#include <analysis/field_text.h>
#include <analysis/norm_shapes.h>
#include <analysis/overlay_geometry.h>
#include <shell/client_helpers.h>
#include <shell/main_window.h>
#include <widgets/lang_message_box.h>
#include <ddraw/ddraw.h>

#include "dlg_vca_regions.h"
#include "preview_window.h"
#include "rule_dialog_parts.h"

using namespace mfc;
using namespace client::analysis;

namespace {

// Set in OnInitDialog and cleared in releaseStreams. The draw callback reaches the dialog through
// it, so it has to be cleared before the dialog's members go.
CDlgVcaBehaviorCfg* g_pBehaviorDlg = nullptr;  // under CDlgVcaBehaviorCfg::Lock()

// Control groups that follow the analysis-enabled and rule-active checks.
constexpr int kByAnalysis[] = {
    1232, 1234, 1758, 1453, 1747, 1146, 2795, 1205, 1327, 1328, 1329, 1330, 1075, 1204, 1450, 1235,
    1236, 1238, 1241, 1793, 1859, 1861, 1860, 1193, 1194, 1102, 1182, 1183, 1184, 1185, 1162, 1119,
    1120, 1121, 1122, 1123, 1124, 1164, 1156, 1157, 1243, 1242, 1186, 1195, 1196, 1197, 1231, 1239,
    1246, 1115, 1432, 1244};
// Every id here is also in kByAnalysis. Enabling the analysis group therefore enables the rule's
// controls too, and enableByRule has to run after enableByAnalysis to disable them again for an
// inactive rule.
constexpr int kByRule[] = {1747, 1205, 1793, 1859, 1861, 1860, 1193, 1194, 1102, 1182, 1183, 1184,
                           1185, 1162, 1119, 1120, 1121, 1122, 1123, 1124, 1164, 1156, 1157, 1243,
                           1242, 1186, 1195, 1196, 1197, 1231, 1246, 1115, 1432, 1244};
// Handed to both the base class and InsertRuleShapeRows, so the event controls that are created
// and those the base works with carry the same ids.
constexpr EventControlIds kEventIds = {IDC_CMB_DIRECTION, IDC_STATIC_DURATION_HINT2,
                                       IDC_STATIC_CARD_DURATION_HINT};

// Builds the rows in screen pixels. The order of the items in the fixed lists matters, as handlers
// use the item index as the value: the seven picture sizes are stored as 0 to 6, and Monday is
// schedule row 0.
std::vector<ControlTemplate> ruleControls() {
  using K = Kind;
  std::vector<ControlTemplate> c = {
      {IDC_PIC_PREVIEW, K::Frame, "", 10, 10, 400, 288, 0},
      // analysis channel and switch
      {0, K::Static, "智能通道", 10, 310, 70, 20, 0},
      {IDC_CMB_VCA_CHAN, K::DropList, "", 85, 308, 110, 200, 0},
      {IDC_CHK_VCA_ENABLE, K::Check, "有效", 205, 310, 60, 20, 0},
      {IDC_CMB_VCA_TYPE, K::DropList, "", 270, 308, 140, 200, 0},
      {0, K::Static, "码流含智能信息", 10, 338, 110, 20, 0},
      {IDC_CMB_STREAM_WITH_VCA, K::DropList, "否\n是", 125, 336, 70, 100, 0},
      {IDC_STATIC_ATM_MODE, K::Static, "ATM 模式", 205, 338, 60, 20, 0},
      {IDC_CMB_ATM_MODE, K::DropList, "面板\n环境", 270, 336, 80, 100, 0},
      {IDC_BTN_SET_VCA_CTRL, K::Button, "设置", 360, 336, 50, 24, 0},
      {IDC_BTN_RESTART_LIB, K::Button, "智能库重启", 10, 422, 100, 24, 0},
      {IDC_CHK_ENC_TARGET, K::Check, "编码是否叠加目标", 10, 452, 150, 20, 0},
      {IDC_CHK_ENC_RULE, K::Check, "编码是否叠加规则", 165, 452, 150, 20, 0},
      {IDC_CHK_PIC_TARGET, K::Check, "抓图是否叠加目标", 10, 476, 150, 20, 0},
      {IDC_CHK_PIC_RULE, K::Check, "抓图是否叠加规则", 165, 476, 150, 20, 0},
      {IDC_BTN_SET_DRAW_MODE, K::Button, "设置", 330, 464, 50, 24, 0},
      // the alarm pictures
      {0, K::Static, "图片上传", 10, 504, 70, 16, 0},
      {IDC_CMB_PIC_UPLOAD, K::DropList, "否\n是", 10, 522, 70, 100, 0},
      {0, K::Static, "图片大小", 90, 504, 90, 16, 0},
      {IDC_CMB_PIC_SIZE, K::DropList, "CIF\nQCIF\nD1\nUXG\nSVGA\nHD720p\nVGA", 90, 522, 90, 200, 0},
      {0, K::Static, "图片质量", 190, 504, 80, 16, 0},
      {IDC_CMB_PIC_QUALITY, K::DropList, "最好\n较好\n一般", 190, 522, 80, 100, 0},
      {IDC_BTN_SET_PIC, K::Button, "设置", 280, 522, 50, 24, 0},
      {IDC_BTN_MASK_REGION, K::Button, "屏蔽区域", 10, 556, 90, 24, 0},
      {IDC_BTN_ENTER_REGION, K::Button, "进入区域 ", 110, 556, 90, 24, 0},
      {IDC_BTN_BEHAVIOR_KEY, K::Button, "行为关键字配置", 210, 556, 120, 24, 0},
      {IDC_BTN_BEHAVIOR_KEY2, K::Button, "行为关键字配置", 210, 556, 120, 24, kHidden},
      {IDC_BTN_LF_CFG, K::Button, "LF配置", 340, 556, 70, 24, 0},
      // the rule
      {IDC_CMB_RULE, K::DropList, "", 430, 10, 100, 230, 0},
      {IDC_CHK_RULE_ACTIVE, K::Check, "有效", 540, 12, 60, 20, 0},
      {0, K::Static, "警戒规则名称", 610, 12, 90, 20, 0},
      {IDC_EDIT_RULE_NAME, K::Edit, "", 705, 10, 150, 22, 0},
      // schedule
      {IDC_CMB_WEEKDAY, K::DropList, "星期一\n星期二\n星期三\n星期四\n星期五\n星期六\n星期天", 430, 186, 90, 200, 0},
      {0, K::Static, "时间段1", 430, 216, 60, 20, 0},
      {IDC_EDIT_HOUR11, K::Edit, "", 495, 214, 34, 22, kNumber},
      {IDC_EDIT_MIN11, K::Edit, "", 533, 214, 34, 22, kNumber},
      {IDC_EDIT_HOUR12, K::Edit, "", 580, 214, 34, 22, kNumber},
      {IDC_EDIT_MIN12, K::Edit, "", 618, 214, 34, 22, kNumber},
      {0, K::Static, "时间段2", 430, 242, 60, 20, 0},
      {IDC_EDIT_HOUR21, K::Edit, "", 495, 240, 34, 22, kNumber},
      {IDC_EDIT_MIN21, K::Edit, "", 533, 240, 34, 22, kNumber},
      {IDC_EDIT_HOUR22, K::Edit, "", 580, 240, 34, 22, kNumber},
      {IDC_EDIT_MIN22, K::Edit, "", 618, 240, 34, 22, kNumber},
      {IDC_BTN_TIME_OK, K::Button, "确定", 665, 226, 50, 24, 0},
      {IDC_CMB_COPY_WEEKDAY, K::DropList, "整个星期\n星期一\n星期二\n星期三\n星期四\n星期五\n星期六\n星期天",
       725, 226, 90, 220, 0},
      {IDC_BTN_DAY_COPY, K::Button, "复制", 820, 226, 50, 24, 0},
      // handling
      {IDC_CHK_MONITOR_ALARM, K::Check, "监视器上警告", 430, 276, 110, 20, 0},
      {IDC_CHK_VOICE_ALARM, K::Check, "声音警告", 545, 276, 90, 20, 0},
      {IDC_CHK_UPLOAD_CENTER, K::Check, "上传中心", 640, 276, 90, 20, 0},
      {IDC_CHK_EMAIL_JPEG, K::Check, "Email jpeg", 735, 276, 100, 20, 0},
      {IDC_CHK_ALARM_OUT, K::Check, "触发报警输出:", 430, 302, 120, 20, 0},
      {IDC_LIST_ALARM_OUT, K::ListBox, "", 430, 326, 150, 160, 0},
      {0, K::Static, "录像通道", 600, 302, 80, 20, 0},
      {IDC_LIST_RECORD_CHAN, K::ListBox, "", 600, 326, 150, 160, 0},
      {IDC_BTN_SET_RULE, K::Button, "设置", 770, 460, 60, 26, 0},
      {IDCANCEL, K::Button, "退出", 770, 540, 60, 26, 0},
  };
  InsertVcaCountRows(c, IDC_EDIT_PLATE_NUM, IDC_BTN_RESTART_LIB);
  InsertRuleShapeRows(c, 40, kEventIds, "时间:10-60秒", IDC_EDIT_RULE_NAME);
  return c;
}

// The registrar below runs this during static initialisation, so the template is known before a
// dialog with this id is constructed.
mfc::DialogTemplate behaviourTemplate() {
  return {IDD_DLG_VCA_BEHAVIOR_CFG, "智能配置", 880, 592, Units::Pixels, 0, ruleControls()};
}
const mfc::DialogTemplateRegistrar kBehaviourTemplate(behaviourTemplate());

}  // namespace

BEGIN_MESSAGE_MAP(CDlgVcaBehaviorCfg, CDlgVcaRuleBase)
  ON_CBN_SELCHANGE(IDC_CMB_VCA_CHAN, OnSelchangeVcaChan)
  ON_CBN_SELCHANGE(IDC_CMB_RULE, OnSelchangeRule)
  ON_CBN_SELCHANGE(IDC_CMB_EVENT_TYPE, OnSelchangeEventType)
  ON_CBN_SELCHANGE(IDC_CMB_WEEKDAY, OnSelchangeWeekday)
  ON_CBN_SELCHANGE(IDC_CMB_DIRECTION, OnSelchangeDirection)
  ON_BN_CLICKED(IDC_BTN_SET_VCA_CTRL, OnBtnSetVcaCtrl)
  ON_BN_CLICKED(IDC_BTN_SET_DRAW_MODE, OnBtnSetDrawMode)
  ON_BN_CLICKED(IDC_BTN_SET_PIC, OnBtnSetPic)
  ON_BN_CLICKED(IDC_BTN_SET_RULE, OnBtnSetRule)
  ON_BN_CLICKED(IDC_BTN_TIME_OK, OnBtnTimeOk)
  ON_BN_CLICKED(IDC_BTN_DAY_COPY, OnBtnDayCopy)
  ON_BN_CLICKED(IDC_BTN_MASK_REGION, OnBtnMaskRegion)
  ON_BN_CLICKED(IDC_BTN_ENTER_REGION, OnBtnEnterRegion)
  ON_BN_CLICKED(IDC_CHK_RULE_ACTIVE, OnChkRuleActive)
  ON_BN_CLICKED(IDC_CHK_VCA_ENABLE, OnChkVcaEnable)
  ON_BN_CLICKED(IDC_CHK_ALARM_OUT, OnChkAlarmOut)
  ON_BN_CLICKED(IDC_CHK_SIZE_FILTER, OnChkSizeFilter)
  ON_EN_CHANGE(IDC_EDIT_RULE_NAME, OnChangeRuleName)
END_MESSAGE_MAP()

std::mutex& CDlgVcaBehaviorCfg::Lock() {
  // A function-local static is built on first use, so it is ready for a constructor or a callback
  // whatever the initialisation order of other globals.
  static std::mutex m;
  return m;
}

CDlgVcaBehaviorCfg::CDlgVcaBehaviorCfg() : CDlgVcaBehaviorCfg(IDD_DLG_VCA_BEHAVIOR_CFG) {}
// Lock() is static and touches no member, which is why it can be passed to the base before this
// object's own members exist.
CDlgVcaBehaviorCfg::CDlgVcaBehaviorCfg(UINT templateId)
    : CDlgVcaRuleBase(templateId, Lock(), kEventIds, MessageSet::BehaviourScene) {}

std::vector<mfc::ControlTemplate> CDlgVcaBehaviorCfg::RuleControls() { return ruleControls(); }

// Fills the caller's record and leaves m_ruleCfg alone unless that is what is passed. The caller
// decides what a failure means; here it is only logged.
BOOL CDlgVcaBehaviorCfg::readRuleRecord(int channel, MVNET_RULECFG* rules) {
  DWORD returned = 0;
  BOOL ok = MVNET_GetDVRConfig(loginId, MVNET_GET_RULECFG, channel, rules, sizeof(*rules), &returned);
  logCall(ok, "MVNET_GET_RULECFG %d", channel);
  return ok;
}

// Sends m_ruleCfg as it stands, with all its rules and the picture options. Changes have to be
// placed in the record first, as writeRules does.
BOOL CDlgVcaBehaviorCfg::writeRuleRecord(int channel) {
  BOOL ok = MVNET_SetDVRConfig(loginId, MVNET_SET_RULECFG, channel, &m_ruleCfg, sizeof(m_ruleCfg));
  logCall(ok, "MVNET_SET_RULECFG %d", channel);
  return ok;
}

// The call is qualified because virtual dispatch in a destructor stops at this class anyway: an
// override in a derived class would no longer run.
CDlgVcaBehaviorCfg::~CDlgVcaBehaviorCfg() {
  // However the dialog went, the callback must not find it, and its stream ends.
  CDlgVcaBehaviorCfg::releaseStreams();
}

// The pointer is cleared first, so a callback arriving while the stream is being stopped finds no
// dialog to paint. Calling this twice is harmless, since stopPreview resets the handle.
void CDlgVcaBehaviorCfg::releaseStreams() {
  ForgetOpenDialog(Lock(), g_pBehaviorDlg, this);
  stopPreview();
}

void CDlgVcaBehaviorCfg::DoDataExchange(CDataExchange* dx) {
  CDialog::DoDataExchange(dx);
  exchangeSharedControls(dx, {IDC_CMB_ATM_MODE, IDC_CMB_COPY_WEEKDAY});
  DDX_Control(dx, IDC_CMB_PIC_UPLOAD, m_comboPicUpload);
  DDX_Control(dx, IDC_CMB_WEEKDAY, m_comboWeekday);
  DDX_Control(dx, IDC_LIST_ALARM_OUT, m_listAlarmOut);
  DDX_Control(dx, IDC_LIST_RECORD_CHAN, m_listRecordChan);
  // Relies on five consecutive control ids. Index 3 is the alarm output check, the one that
  // governs the output list, although the template places it last in its row.
  for (int i = 0; i < 5; ++i) DDX_Check(dx, IDC_CHK_MONITOR_ALARM + i, m_bHandle[i]);
  // Moves the times between the edits and m_day only. They reach m_schedule through the time
  // button, a settled day change or a save of the rule.
  DDX_DaySegments(dx, m_day);
  exchangeRuleValues(dx);
}

// --- helpers --------------------------------------------------------------------------------

void CDlgVcaBehaviorCfg::publishChecks() {
  // Copies the checks, current rule, event type and direction to m_draw, where the callback can
  // read them. Call it after changing one of these, or the picture goes on showing the old state,
  // and without holding Lock(), which is passed on here.
  PublishRuleChecks(Lock(), m_draw, {m_bDrawPolygon, m_bDrawLine, m_bSetMinBox, m_bSetMaxBox},
                    m_bRuleActive != 0, m_bSizeFilter != 0, m_iCurRule, m_workRule.eventType,
                    m_workRule.eventParam.line.direction);
}

// Ids without a control in the window are skipped, so the table may name more than a given
// template contains.
void CDlgVcaBehaviorCfg::enableByAnalysis(bool on) {
  for (int id : kByAnalysis)
    if (CWnd* w = GetDlgItem(id)) w->EnableWindow(on);
}

// Turns the rule's group on or off as a whole, then narrows it again: with the group on, the
// output list still depends on its check and the two box checks on the size filter.
void CDlgVcaBehaviorCfg::enableByRule(bool on) {
  for (int id : kByRule)
    if (CWnd* w = GetDlgItem(id)) w->EnableWindow(on);
  // The output list only while its check is on, the boxes only with the filter.
  if (on) {
    m_listAlarmOut.EnableWindow(m_bHandle[3] != 0);
    GetDlgItem(IDC_CHK_SET_MIN_BOX)->EnableWindow(m_bSizeFilter != 0);
    GetDlgItem(IDC_CHK_SET_MAX_BOX)->EnableWindow(m_bSizeFilter != 0);
  }
}

// Looks the type up by item data, since the list position need not equal the type number. A type
// that is not in the list leaves the selection as it was.
void CDlgVcaBehaviorCfg::selectType(int type) {
  for (int i = 0; i < m_comboType.GetCount(); ++i)
    if (static_cast<int>(m_comboType.GetItemData(i)) == type) {
      m_comboType.SetCurSel(i);
      return;
    }
}

// The mode row is visible for type 5 alone. A mode outside the two items is pulled in, so 2 shows
// item 1; for other types the hidden combo keeps its selection.
void CDlgVcaBehaviorCfg::showAtm(int type, int atmMode) {
  const int show = type == 5 ? SW_SHOW : SW_HIDE;
  GetDlgItem(IDC_STATIC_ATM_MODE)->ShowWindow(show);
  m_comboAtm.ShowWindow(show);
  if (type == 5) m_comboAtm.SetCurSel(std::clamp(atmMode, 0, 1));
}

// A stored value without an item shows item 0: size 9 is out of the range 0 to 6 and appears as
// CIF. The snapshot is taken after that, so the substitution does not count as a user's edit.
void CDlgVcaBehaviorCfg::fillPictureCombos() {
  m_comboPicUpload.SetCurSel(m_ruleCfg.picUpload ? 1 : 0);
  m_comboPicSize.SetCurSel(m_ruleCfg.picSize < 7 ? m_ruleCfg.picSize : 0);
  m_comboPicQuality.SetCurSel(m_ruleCfg.picQuality < 3 ? m_ruleCfg.picQuality : 0);
  m_loadedPictures = shownPictures();
}

std::array<int, 3> CDlgVcaBehaviorCfg::shownPictures() const {
  return {m_comboPicUpload.GetCurSel(), m_comboPicSize.GetCurSel(), m_comboPicQuality.GetCurSel()};
}

// --- preview --------------------------------------------------------------------------------

void CDlgVcaBehaviorCfg::startPreview() {
  MeasurePreview(m_preview, m_previewScreenRect, Lock(), m_draw);
  stopPreview();
  m_lPlayHandle = StartLivePreview(loginId, m_iVcaChannel, m_preview);
  if (m_lPlayHandle < 0) {
    if (g_pMainDlg) g_pMainDlg->AddLog(-1, 2, "MVNET_RealPlay_V30");
    AfxMessageBox("MVNET_RealPlay_V30 FAIL");
    return;
  }
  // The user value stays 0 because the callback gets the dialog from g_pBehaviorDlg and not from
  // its arguments. Registering comes after the handle check, as it needs a running stream.
  MVNET_RigisterDrawFun(m_lPlayHandle, BehaviorDrawCallback, 0);
}

// Must not be called with Lock() held: the stop waits for a running callback, and that callback
// may itself be waiting for the same mutex. A negative handle means no stream, so repeated calls
// do nothing.
void CDlgVcaBehaviorCfg::stopPreview() {
  if (m_lPlayHandle >= 0) {
    // Waits out a callback that is running.
    MVNET_StopRealPlay(m_lPlayHandle);
    m_lPlayHandle = -1;
  }
}

// --- initialisation -------------------------------------------------------------------------

BOOL CDlgVcaBehaviorCfg::OnInitDialog() {
  CDialog::OnInitDialog();
  FitPreview(*this, m_preview);
  // Done before startPreview, so the first callback already finds the dialog.
  KeepOpenDialog(Lock(), g_pBehaviorDlg, this);
  m_iVcaChannel = startChannel;
  // Without a device record the output count keeps its earlier value; with one it is limited to
  // what the alarm output list and rule can hold.
  if (const DEVICE_RECORD* dev = client::MainWindow::Device(deviceIndex))
    m_iAlarmOutCount = ClampCount(dev->alarmOutCount, kMaxAlarmOutputs);
  const int editIds[6] = {IDC_EDIT_VCA_CHAN_NUM, IDC_EDIT_PLATE_NUM, IDC_EDIT_BASIC_NUM,
                          IDC_EDIT_ADVANCE_NUM, IDC_EDIT_FULL_NUM, IDC_EDIT_ATM_NUM};
  setUpChannelControls(editIds, "VCA Chan%d", "ATM");
  m_comboChan.SetCurSel(0);
  m_comboWeekday.SetCurSel(0);
  m_comboCopyDay.SetCurSel(0);
  UpdateData(FALSE);

  // The first channel: its switch, its preview, its rules.
  m_iVcaChannel = 1;
  // Null when the channel has no control entry. The switch then shows off and the rules are loaded
  // with type 0 and mode 0.
  const MVNET_VCA_CTRL_ENTRY* e = entry(m_iVcaChannel);
  m_bVcaEnable = e && e->enable ? 1 : 0;
  if (e) {
    selectType(e->vcaType);
    m_comboStream.SetCurSel(e->streamWithVca ? 1 : 0);
    showAtm(e->vcaType, e->atmMode);
  }
  UpdateData(FALSE);
  startPreview();
  // Comes before loadRules, whose refreshRuleControls then disables the rule's part again if rule
  // 0 is inactive.
  enableByAnalysis(m_bVcaEnable != 0);
  m_iCurRule = 0;
  // A false result means loadRules has already called close(), so nothing more may be shown. TRUE
  // is still returned, as it speaks only of the keyboard focus.
  if (!loadRules(m_iVcaChannel, e ? e->vcaType : 0, e ? e->atmMode : 0)) return TRUE;
  showWorkingRule();
  refreshRuleControls();
  return TRUE;
}

// --- rules ----------------------------------------------------------------------------------

bool CDlgVcaBehaviorCfg::loadRules(int channel, int type, int atmMode) {
  // failedReadCloses is asked only after a failed read. If it says no, loading goes on with the
  // lists as they are.
  if (!readChannelAbility(channel, type, atmMode) && failedReadCloses()) {
    close();
    return false;
  }
  char ruleFormat[32];
  SelectLangText(ruleFormat, "规则%d", "Rule%d");
  fillRuleLists(ruleFormat);
  {
    std::lock_guard lk(Lock());
    // Ends a drawing begun on the previous channel, so later clicks on the picture do not extend
    // its shape.
    for (auto& s : m_draw.shapes) {
      s.closed = true;
      s.drawingEnabled = false;
    }
  }
  // Cleared first, so a failed read cannot leave the previous channel's rules in the record.
  m_ruleCfg = {};
  if (readRuleRecord(channel, &m_ruleCfg)) {
    fillPictureCombos();
    m_comboRule.SetCurSel(0);
    m_iCurRule = 0;
    // A copy, not a reference: edits stay in m_workRule until writeRules puts them in the record,
    // and choosing the rule again brings back the stored one.
    m_workRule = m_ruleCfg.rules[0];
    std::memcpy(m_schedule, m_workRule.schedule, sizeof(m_schedule));
    refreshRuleControls();
    showRulesRead();
  } else {
    ruleReadFailedBox(channel);
    if (failedReadCloses()) {
      close();
      return false;
    }
  }

  m_drawMode = {};
  const BOOL ok = MVNET_GetVCADrawMode(loginId, channel, &m_drawMode);
  logCall(ok, "MVNET_VCA_DRAW_MODE %d", channel);
  // Unlike the two reads above, this failure closes the dialog without asking failedReadCloses.
  if (!ok) {
    char text[128];
    std::snprintf(text, sizeof(text), "Get Target added info of channel %d failed", channel);
    AfxMessageBox(text);
    close();
    return false;
  }
  DrawModeChecks(m_drawMode, m_bDrawMode);
  UpdateData(FALSE);
  return true;
}

// The rule's active check, name and event type from the working rule.
void CDlgVcaBehaviorCfg::refreshRuleControls() {
  m_bRuleActive = m_workRule.active ? 1 : 0;
  m_csRuleName = ReadFieldText(m_workRule.ruleName, sizeof(m_workRule.ruleName)).c_str();
  // A rule without an event shows no type: the one shown is always the one a save writes.
  SelectItemData(m_comboEvent, static_cast<int>(m_workRule.eventType), 128);
  UpdateData(FALSE);
  // Both switches have to be on: an active rule on a channel with analysis off still has its
  // controls disabled.
  enableByRule(m_bVcaEnable && m_bRuleActive);
  publishChecks();
}

// Puts the rest of the working rule on the form: event values, handling, schedule, size filter,
// boxes and lists. It ends by taking the baseline for ruleEdited, so everything shown has to be in
// place by then.
void CDlgVcaBehaviorCfg::showWorkingRule() {
  showEventControls(m_workRule.eventType);
  HandleChecks(m_workRule.handleType, m_bHandle);
  m_comboWeekday.SetCurSel(0);
  m_comboCopyDay.SetCurSel(0);
  std::memcpy(m_schedule, m_workRule.schedule, sizeof(m_schedule));
  ShowDay(m_schedule, 0, m_day);
  m_bSizeFilter = m_workRule.sizeFilterActive ? 1 : 0;
  {
    // The boxes are changed under the lock because the callback may be painting from m_draw. The
    // scope ends here, since publishChecks below uses the same non-recursive mutex.
    std::lock_guard lk(Lock());
    m_draw.minBox = m_workRule.minRect;
    m_draw.maxBox = m_workRule.maxRect;
  }
  loadEventParams(m_workRule.eventType, m_workRule.eventParam);
  FillCheckList(m_listAlarmOut, "输出%d", m_iAlarmOutCount, m_workRule.alarmOut);
  FillCheckList(m_listRecordChan, "通道%d", ClampCount(channelCount, kMaxRecordChannels), m_workRule.recordChan);
  // Has to precede the enabling below only in effect, not in data: it writes the members set above
  // into the controls, so a later UpdateData(TRUE) reads this rule and not the previous one.
  UpdateData(FALSE);
  m_listAlarmOut.EnableWindow(m_bVcaEnable && m_bRuleActive && m_bHandle[3]);
  GetDlgItem(IDC_CHK_SET_MIN_BOX)->EnableWindow(m_bVcaEnable && m_bRuleActive && m_bSizeFilter);
  GetDlgItem(IDC_CHK_SET_MAX_BOX)->EnableWindow(m_bVcaEnable && m_bRuleActive && m_bSizeFilter);
  publishChecks();
  // What a later change compares the form with: the rule as shown, read back the way a save
  // reads it.
  m_shownDay = 0;
  // m_shownDay has to be 0 by now, because shownRule stores the shown times under that day. With 3
  // left from the last rule, Monday's times would go into Thursday's row of the baseline.
  m_loadedRule = shownRule();
}

// Builds the rule a save would send, without changing the dialog. It starts from m_workRule, which
// already holds the active flag, name and event type because their handlers write them there, and
// adds the rest from m_draw and the form. Checks and edits come from members, so UpdateData(TRUE)
// has to have run.
VCA_RULE_ENTRY CDlgVcaBehaviorCfg::shownRule() {
  VCA_RULE_ENTRY r = m_workRule;
  {
    std::lock_guard lk(Lock());
    CollectEventParams(m_draw, m_iCurRule, r.eventType, m_comboDirection.GetCurSel(), values(), r.eventParam);
    r.minRect = m_draw.minBox;
    r.maxRect = m_draw.maxBox;
  }
  r.sizeFilterActive = m_bSizeFilter ? 1 : 0;
  MVNET_SCHEDTIME schedule[kScheduleDays][kScheduleSegments];
  // Works on a copy, so merely asking whether something was edited does not store half-typed times
  // in m_schedule.
  std::memcpy(schedule, m_schedule, sizeof(schedule));
  DaySegments shown;
  std::copy(std::begin(m_day), std::end(m_day), shown.v);
  StoreDay(schedule, m_shownDay, shown);
  std::memcpy(r.schedule, schedule, sizeof(schedule));
  r.handleType = HandleBits(m_bHandle);
  // The counts are the same as those used to fill the lists, so each row is read back into the
  // entry it was filled from.
  ReadCheckList(m_listAlarmOut, m_iAlarmOutCount, r.alarmOut);
  ReadCheckList(m_listRecordChan, ClampCount(channelCount, kMaxRecordChannels), r.recordChan);
  return r;
}

bool CDlgVcaBehaviorCfg::ruleEdited() {
  const VCA_RULE_ENTRY shown = shownRule();
  // Compares bytes. That works because the baseline came from shownRule too, or from the working
  // rule just sent: a value the form itself normalises looks the same on both sides.
  return std::memcmp(&shown, &m_loadedRule, sizeof(shown)) != 0;
}

// With whole false only the rule counts; with true the picture options and ownFieldsEdited count
// as well.
bool CDlgVcaBehaviorCfg::recordEdited(bool whole) {
  return ruleEdited() || (whole && (shownPictures() != m_loadedPictures || ownFieldsEdited()));
}

// Pairs a test with a save, both evaluated when called and not when built. A rule change passes
// false, as the picture options and overlay checks belong to the channel and stay on the form; a
// channel change passes true.
CDlgVcaBase::Edits CDlgVcaBehaviorCfg::shownEdits(bool whole) {
  return {[this, whole] { return recordEdited(whole) || (whole && drawModeEdited()); },
          [this, whole] {
            // The record goes first, and a refusal stops the save before the draw mode. If only
            // the overlay checks were changed, the record is not sent at all.
            if (recordEdited(whole) && !sendShown()) return false;
            return !whole || !drawModeEdited() || sendDrawMode();
          }};
}

// Takes the shown rule as the working rule before sending. The picture options always go along,
// even when only the rule was found edited.
bool CDlgVcaBehaviorCfg::sendShown() {
  m_workRule = shownRule();
  std::memcpy(m_schedule, m_workRule.schedule, sizeof(m_schedule));
  return writeRules(true);
}

void CDlgVcaBehaviorCfg::collectPictures() {
  // GetCurSel gives -1 with nothing selected; max turns that into 0, where a plain cast to uint8_t
  // would store 255.
  m_ruleCfg.picUpload = static_cast<uint8_t>(std::max(0, m_comboPicUpload.GetCurSel()));
  m_ruleCfg.picSize = static_cast<uint16_t>(std::max(0, m_comboPicSize.GetCurSel()));
  m_ruleCfg.picQuality = static_cast<uint16_t>(std::max(0, m_comboPicQuality.GetCurSel()));
}

void CDlgVcaBehaviorCfg::OnSelchangeVcaChan() {
  // The switch row is the channel's too: its values not yet set go or stay with the rest.
  const Edits shown = shownEdits(true);
  // The lambdas hold shown by value. On saving, the switch row is sent only after the records went
  // through, so one refusal keeps the rest from being sent.
  const Edits edits{[this, shown] { return shown.edited() || ctrlEdited(); },
                    [this, shown] { return shown.save() && (!ctrlEdited() || sendCtrl()); }};
  // Runs while m_iVcaChannel and the working rule are still the old channel's, so a save goes
  // where the edits were made. On false the change is abandoned and neither is touched.
  if (!readFormForCombo(m_comboChan, m_iShownChanItem, edits)) return;
  m_iShownChanItem = m_comboChan.GetCurSel();
  m_iVcaChannel = channelOfItem(m_comboChan.GetCurSel());
  const MVNET_VCA_CTRL_ENTRY* e = entry(m_iVcaChannel);
  if (e == nullptr) return;
  showCtrlEntry(*e);
  showAtm(e->vcaType, e->atmMode);
  UpdateData(FALSE);
  enableByAnalysis(m_bVcaEnable != 0);
  startPreview();
  // The rules shown are the new channel's, so a save never writes one channel's rules onto
  // another.
  m_iCurRule = 0;
  // Uses the type and mode from the channel's entry, not those in the combos, which might not have
  // an item for them.
  if (!loadRules(m_iVcaChannel, e->vcaType, e->atmMode)) return;
  showWorkingRule();
  refreshRuleControls();
}

void CDlgVcaBehaviorCfg::OnSelchangeRule() {
  // m_iCurRule still names the rule being left, so saving here writes the edits into that rule's
  // place.
  if (!readFormForCombo(m_comboRule, m_iCurRule, shownEdits(false))) return;
  const int sel = m_comboRule.GetCurSel();
  if (sel < 0 || sel >= kMaxRules) return;
  m_iCurRule = sel;
  m_workRule = m_ruleCfg.rules[sel];
  // Goes first because showWorkingRule decides with m_bRuleActive which lists and box checks are
  // enabled, and this call sets it from the new rule.
  refreshRuleControls();
  showWorkingRule();
}

void CDlgVcaBehaviorCfg::OnSelchangeEventType() {
  // The item of the working rule's type is passed as the one shown so far, since
  // m_workRule.eventType changes only once the new type is accepted.
  if (!readFormForCombo(m_comboEvent, ItemOfData(m_comboEvent, static_cast<int>(m_workRule.eventType), 128)))
    return;
  changeEventType();
}

void CDlgVcaBehaviorCfg::changeEventType() {
  const int sel = m_comboEvent.GetCurSel();
  if (sel < 0) return;
  const auto type = static_cast<uint32_t>(m_comboEvent.GetItemData(sel));
  showEventControls(type);
  // Going back to the type the record holds brings back its stored shape and values; another type
  // starts from zero. So switching away and back drops what was drawn since the last save.
  const VCA_RULE_ENTRY& stored = m_ruleCfg.rules[m_iCurRule];
  if (type == stored.eventType) {
    loadEventParams(type, stored.eventParam);
  } else {
    const VCA_EVENT_PARAM zero{};
    loadEventParams(type, zero);
  }
  // Set before publishChecks, which hands this type to the overlay. shownRule also takes the type
  // from here, so a save writes it.
  m_workRule.eventType = type;
  UpdateData(FALSE);
  publishChecks();
}

// Sends the rule without the picture options chosen in the combos: the record keeps those it was
// read or last sent with.
void CDlgVcaBehaviorCfg::OnBtnSetRule() {
  if (!UpdateData(TRUE)) return;  // the failed check has shown its box
  m_workRule = shownRule();
  std::memcpy(m_schedule, m_workRule.schedule, sizeof(m_schedule));
  writeRules(false);
}

void CDlgVcaBehaviorCfg::ruleReadFailedBox(int channel) {
  char fmt[128], text[160];
  SelectLangText(fmt, "获取通道%d行为规则信息失败", "Fail to get Channel%d VCA behavior rule");
  std::snprintf(text, sizeof(text), fmt, channel);
  AfxMessageBox(text);
}

// A refused write keeps the form and the working rule as they are (the box says they were not
// stored) and the record as the device still holds it, so a later reload still asks for them.
bool CDlgVcaBehaviorCfg::writeRules(bool withPictures) {
  if (!mayWriteRules()) return false;
  // Kept for a refusal. Without putting it back, m_ruleCfg would hold the refused rule, and
  // choosing that rule again would show it as if the device had it.
  const MVNET_RULECFG held = m_ruleCfg;
  if (withPictures) collectPictures();
  // Only this entry changes; the other rules go back to the device as they were last read or sent.
  m_ruleCfg.rules[m_iCurRule] = m_workRule;
  BOOL ok = writeRuleRecord(m_iVcaChannel);
  char fmt[128], text[160];
  if (ok) {
    SelectLangText(fmt, "Set Behavior Rule of channel %d Successfully", "Success to Set Channal%d VCA behavior rule");
    std::snprintf(text, sizeof(text), fmt, m_iVcaChannel);
    // From here the sent rule is the baseline, so leaving it without further changes asks nothing.
    m_loadedRule = m_workRule;
    // The rule's own 设置 leaves the options the device holds: those shown still count as edits.
    if (withPictures) m_loadedPictures = shownPictures();
    AfxMessageBox(text);
    return true;
  }
  m_ruleCfg = held;
  SelectLangText(fmt, "Set Behavior Rule of channel %d failed", "Fail to Set Channal%d VCA behavior rule");
  std::snprintf(text, sizeof(text), fmt, m_iVcaChannel);
  AfxMessageBox(text);
  return false;
}

// The options go in the rule record, with the rule shown as the rule's 设置 collects it: what is
// shown is what is sent.
void CDlgVcaBehaviorCfg::OnBtnSetPic() {
  if (!UpdateData(TRUE)) return;
  sendShown();
}

// --- schedule -------------------------------------------------------------------------------

// A day change fills the time edits with that day (times typed for the day left are kept or
// dropped as the user says); what else was ticked or typed stays.
void CDlgVcaBehaviorCfg::OnSelchangeWeekday() {
  if (!readFormForCombo(m_comboWeekday, m_shownDay, DayEdits(m_schedule, m_shownDay, m_day, this))) return;
  // A combo without a selection gives -1, which becomes day 0, so the index always fits the
  // schedule.
  m_shownDay = std::clamp(m_comboWeekday.GetCurSel(), 0, kScheduleDays - 1);
  ShowDay(m_schedule, m_shownDay, m_day);
  showOnly([&](CDataExchange* dx) { DDX_DaySegments(dx, m_day); });
}

// Stores the times in m_schedule only. The device gets them when the rule is next sent.
void CDlgVcaBehaviorCfg::OnBtnTimeOk() {
  if (!UpdateData(TRUE)) return;
  if (!StoreEditedDay(m_schedule, m_shownDay, m_day, this)) return;
  GetDlgItem(IDC_BTN_DAY_COPY)->EnableWindow(TRUE);
}

void CDlgVcaBehaviorCfg::OnBtnDayCopy() {
  // The source is the day in m_schedule, not the edits, so times typed but not confirmed are not
  // copied. The target list begins with the whole week, which puts Monday at item 1 here but at 0
  // in the weekday combo.
  CopyDay(m_schedule, m_shownDay, m_comboCopyDay.GetCurSel());
}

// --- check boxes ----------------------------------------------------------------------------

void CDlgVcaBehaviorCfg::OnChkRuleActive() {
  if (!readFormForCheck(IDC_CHK_RULE_ACTIVE, m_bRuleActive)) return;
  // Also sets the output list and the two box checks again, as they depend on more than the rule
  // being active.
  enableByRule(m_bRuleActive != 0);
  // Only the switch: the shape drawn and the values typed stay as they are.
  m_workRule.active = m_bRuleActive ? 1 : 0;
  publishChecks();
}

void CDlgVcaBehaviorCfg::OnChkVcaEnable() {
  if (!readFormForCheck(IDC_CHK_VCA_ENABLE, m_bVcaEnable)) return;
  // This enables the rule's controls as well, so the next line has to follow it. Nothing is sent
  // here: the switch goes to the device with sendCtrl.
  enableByAnalysis(m_bVcaEnable != 0);
  enableByRule(m_bVcaEnable && m_bRuleActive);
}

void CDlgVcaBehaviorCfg::OnChkAlarmOut() {
  if (!readFormForCheck(IDC_CHK_ALARM_OUT, m_bHandle[3])) return;
  m_listAlarmOut.EnableWindow(m_bHandle[3] != 0);
}

void CDlgVcaBehaviorCfg::OnChkSizeFilter() {
  if (!readFormForCheck(IDC_CHK_SIZE_FILTER, m_bSizeFilter)) return;
  GetDlgItem(IDC_CHK_SET_MIN_BOX)->EnableWindow(m_bSizeFilter != 0);
  GetDlgItem(IDC_CHK_SET_MAX_BOX)->EnableWindow(m_bSizeFilter != 0);
  // Lets the overlay follow the filter at once, before the rule is saved.
  publishChecks();
}

void CDlgVcaBehaviorCfg::OnChangeRuleName() {
  // Only the name: the other fields are checked when the rule is saved, not at each keystroke.
  GetDlgItemText(IDC_EDIT_RULE_NAME, m_csRuleName);
  // Written straight to the working rule because shownRule does not collect the name. This is also
  // how a changed name comes to count as an edit.
  WriteFieldText(m_workRule.ruleName, sizeof(m_workRule.ruleName), m_csRuleName);
}

// --- the channel's switch, overlays, restart ------------------------------------------------

void CDlgVcaBehaviorCfg::OnBtnSetVcaCtrl() {
  // The switch's success reads the rules again: what the rule shows is kept or dropped first.
  if (!settleEdits(shownEdits(true))) return;
  // A refusal has already put the row back, and the rules need no new read.
  if (!sendCtrl()) return;
  const MVNET_VCA_CTRL_ENTRY* e = entry(m_iVcaChannel);
  {
    // Taken before loadRules, which goes back to rule 0. If rule 5 was shown and the new type
    // offers only four rules, the list no longer reaches it and rule 0 stays.
    const int rule = m_iCurRule;
    if (!loadRules(m_iVcaChannel, e->vcaType, e->atmMode)) return;
    // The rule the user was on, as the device holds it now.
    if (rule < std::min(m_comboRule.GetCount(), kMaxRules)) {
      m_comboRule.SetCurSel(rule);
      m_iCurRule = rule;
      m_workRule = m_ruleCfg.rules[rule];
    }
    showWorkingRule();
    // loadRules set the active check and name from rule 0; this sets them, and what they enable,
    // for the rule chosen again.
    refreshRuleControls();
  }
}

// Puts the row into this channel's entry and sends the control record. The main window's copy is
// updated only after the device accepts it, so other users of that copy do not see a refused
// setting.
bool CDlgVcaBehaviorCfg::sendCtrl() {
  MVNET_VCA_CTRL_ENTRY* e = collectCtrlEntry();
  if (e == nullptr) return false;
  showAtm(e->vcaType, e->atmMode);
  char text[128];
  if (MVNET_SetDVRConfig(loginId, MVNET_SET_VCA_CTRLCFG, m_iVcaChannel, &m_vcaCtrlCfg, sizeof(m_vcaCtrlCfg))) {
    if (g_pMainDlg) g_pMainDlg->VcaCtrlCfg() = m_vcaCtrlCfg;
    std::snprintf(text, sizeof(text), "MVNET_SET_VCA_CTRLCFG ch%d successfully", m_iVcaChannel);
    AfxMessageBox(text);
    return true;
  }
  std::snprintf(text, sizeof(text), "MVNET_SET_VCA_CTRLCFG ch%d failed", m_iVcaChannel);
  AfxMessageBox(text);
  // Takes the entry back to what it was before collecting, and the form with it, so ctrlEdited
  // does not go on comparing with a refused value.
  e = restoreCtrlEntry();
  showAtm(e->vcaType, e->atmMode);
  UpdateData(FALSE);
  return false;
}

void CDlgVcaBehaviorCfg::OnBtnSetDrawMode() { sendDrawMode(); }

// The result lets shownEdits stop a channel change when the overlays were refused; the button
// ignores it.
bool CDlgVcaBehaviorCfg::sendDrawMode() {
  return writeDrawMode("Set target added for channel%d successfully", "Set target added for channel%d failed");
}

// --- regions --------------------------------------------------------------------------------

// Reads a region record, lets its dialog edit a copy and writes it back after an OK. A write the
// device refuses opens the dialog again on what was drawn and ticked, to be sent again by 确定 or
// given up by 退出: nothing drawn is lost to it.
template <class Dialog, class Record>
void CDlgVcaBehaviorCfg::editRegion(Record& rec, const RegionCalls& calls) {
  DWORD returned = 0;
  rec = {};
  BOOL ok = MVNET_GetDVRConfig(loginId, calls.get, m_iVcaChannel, &rec, sizeof(rec), &returned);
  logCall(ok, calls.getLog, m_iVcaChannel);
  if (!ok) {
    AfxMessageBox(calls.getFailed);
    return;
  }
  // The dialog works on this copy and rec is replaced only after the device accepts it. The copy
  // lives outside the loop, so a new dialog after a refusal starts from the last drawing.
  Record edited = rec;
  for (;;) {
    Dialog dlg;
    dlg.m_lLoginID = loginId;
    dlg.m_iChannel = m_iVcaChannel;
    dlg.m_struRegion = edited;
    // Leaving without OK sends nothing, and rec stays as read from the device.
    if (dlg.DoModal() != IDOK) return;
    edited = dlg.m_struRegion;
    ok = MVNET_SetDVRConfig(loginId, calls.set, m_iVcaChannel, &edited, sizeof(edited));
    logCall(ok, calls.setLog, m_iVcaChannel);
    if (ok) {
      rec = edited;
      return;
    }
    AfxMessageBox(calls.setFailed);
  }
}

// The dialog class and the record have to match, since editRegion assigns one to the dialog's
// m_struRegion and sends it with the two commands given here.
void CDlgVcaBehaviorCfg::OnBtnMaskRegion() {
  editRegion<CDlgVcaMaskRegion>(m_maskRegion,
                                {MVNET_GET_VCA_MASK_REGION, MVNET_SET_VCA_MASK_REGION,
                                 "MVNET_GET_VCA_MASK_REGION %d", "MVNET_SET_VCA_MASK_REGION %d",
                                 "Fail to get VCA mask region", "Fail to set VCA mask region"});
}

void CDlgVcaBehaviorCfg::OnBtnEnterRegion() {
  editRegion<CDlgVcaEnterRegion>(m_enterRegion,
                                 {MVNET_GET_VCA_ENTER_REGION, MVNET_SET_VCA_ENTER_REGION,
                                  "MVNET_GET_VCA_ENTER_REGION %d", "MVNET_SET_VCA_ENTER_REGION %d",
                                  "Fail to get VCA enter region", "Fail to set VCA Enter region"});
}

// --- drawing --------------------------------------------------------------------------------

void CDlgVcaBehaviorCfg::BehaviorDrawCallback(LONG, HDC dc, DWORD) {
  // Runs for the stream, not from the dialog's message loop, so it uses m_draw through the locked
  // pointer and leaves the controls alone. Prompts go out as WM_VCA_PROMPT, to be shown by the
  // dialog itself.
  PaintOpenDialog(
      Lock(), g_pBehaviorDlg, dc, WM_VCA_PROMPT, [](CDlgVcaBehaviorCfg& d) { return PlanRuleOverlay(d.m_draw); },
      PaintRuleOverlay);
}
