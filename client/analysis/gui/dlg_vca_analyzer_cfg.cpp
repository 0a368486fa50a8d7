/*
 * Edits how an analyser device watches its front-end cameras: for each analysis channel, day and
 * time segment, the stream source, the rules and the masked and entered regions. showChannel()
 * reads the channel's records, showSlot() copies one slot's rules into m_workRules and previews
 * its camera, and showRule() puts one rule on the form. Edits go back the same way: form to
 * working copy, working copy to m_behavior, and writeRecord() to the device. The comparisons with
 * m_loadedRule and m_sent tell what would be lost on a change of rule, slot or channel. The
 * display thread reads only m_draw, under Lock().
 */
#include "dlg_vca_analyzer_cfg.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include <analysis/event_types.h>
#include <analysis/field_text.h>
#include <analysis/norm_shapes.h>
#include <analysis/front_account.h>
#include <analysis/rule_text.h>
#include <shell/client_helpers.h>
#include <shell/main_window.h>
#include <widgets/lang_message_box.h>

#include "dlg_vca_regions.h"
#include "dlg_vca_stream_plan.h"
#include "preview_window.h"
#include "rule_dialog_parts.h"

using namespace mfc;
using namespace client::analysis;

namespace {

CDlgVcaAnalyzerCfg* g_pAnalyzerDlg = nullptr;  // under CDlgVcaAnalyzerCfg::Lock()

// Controls that follow the channel's analysis check. The ids of kAnalyzerByRule all stand here
// too, so applyEnableLists() must run this list first and let the rule list decide last.
constexpr int kAnalyzerByAnalysis[] = {1232, 1234, 1450, 1524, 1204, 1146, 1217, 1215, 1156, 1213,
                               1327, 1328, 1329, 1330, 1075, 1239, 2795, 1205, 1747, 1793,
                               1859, 1860, 1193, 1194, 1102, 1195, 1196, 1197, 1246, 1222,
                               1861, 1244};
// Controls that also need the shown rule to be active.
constexpr int kAnalyzerByRule[] = {1747, 1205, 1793, 1859, 1861, 1860, 1193, 1194,
                           1102, 1195, 1196, 1197, 1246, 1222, 1244};
// The event types with a sensitivity level. The record keeps 1 to 5 in the byte
// kVornSensitivityByte of the event's parameters, while the combo counts from 0 to 4.
bool hasSensitivity(uint32_t type) { return type == 0x40000000 || type == 0x80000000; }

// How each record travels, what its calls log and what their failures show.
struct RecordCalls {
  uint32_t get, set;
  const char *getLog, *setLog;
  const char *readFailed, *readFailedAlt, *writeFailed;
};
constexpr EventControlIds kAnalyzerEventIds = {IDC_CMB_VORN_DIRECTION, IDC_STATIC_VORN_STICKER_HINT,
                                       IDC_STATIC_VORN_CARD_HINT};

// Indexed by Record, so the rows must stand in that enum's order. The two read texts go to
// langBox() together; the write text is shown by itself.
constexpr RecordCalls kCalls[CDlgVcaAnalyzerCfg::kRecords] = {
    {MVNET_GET_VORN_STREAMCFG, MVNET_SET_VORN_STREAMCFG, "MVNET_GET_VORN_STREAMCFG %d",
     "MVNET_VORN_STREAMCFG %d", "Fail to get VORN Cfg", "Fail to get VORN Cfg", "Fail to set VORN para"},
    {MVNET_GET_VORN_BEHAVIORCFG, MVNET_SET_VORN_BEHAVIORCFG, "MVNET_GET_VORN_BEHAVIORCFG %d",
     "MVNET_SET_VORN_BEHAVIORCFG %d", "获取VORN行为参数失败", "Fail to get VORN behavior",
     "Fail to set VORN behavior"},
    {MVNET_GET_VORN_MASK_REGION, MVNET_SET_VORN_MASK_REGION, "MVNET_GET_VORN_MASK_REGION %d",
     "MVNET_SET_VORN_MASK_REGION %d", "获取VORN屏蔽参数失败", "Fail to get vorn mask region",
     "fail to set mask region"},
    {MVNET_GET_VORN_ENTER_REGION, MVNET_SET_VORN_ENTER_REGION, "MVNET_GET_VORN_ENTER_REGION %d",
     "MVNET_SET_VORN_ENTER_REGION %d", "获取VORN进入区域参数失败", "Fail to get VORN enter region",
     "fail to set enter region"},
};

mfc::DialogTemplate analyserTemplate() {
  using K = Kind;
  // Lists with fixed items carry them here, split by line breaks, and the code relies on their
  // positions. The copy list has the whole week first, so its index is one more than the day's;
  // the ATM list has panel mode at 0.
  std::vector<ControlTemplate> c = {
      {IDC_PIC_PREVIEW, K::Frame, "", 10, 10, 400, 288, 0},
      {0, K::Static, "智能通道", 10, 310, 70, 20, 0},
      {IDC_CMB_VCA_CHAN, K::DropList, "", 85, 308, 110, 200, 0},
      {IDC_CHK_VCA_ENABLE, K::Check, "有效", 205, 310, 60, 20, 0},
      {IDC_CMB_VCA_TYPE, K::DropList, "", 270, 308, 140, 200, 0},
      {0, K::Static, "码流含智能信息", 10, 338, 110, 20, 0},
      {IDC_CMB_STREAM_WITH_VCA, K::DropList, "否\n是", 125, 336, 70, 100, 0},
      {IDC_STATIC_ATM_MODE, K::Static, "ATM 模式", 205, 338, 60, 20, 0},
      {IDC_CMB_VORN_ATM_MODE, K::DropList, "面板\n环境", 270, 336, 80, 100, 0},
      {IDC_BTN_SET_VCA_CTRL, K::Button, "设置", 360, 336, 50, 24, 0},
      {IDC_BTN_RESTART_LIB, K::Button, "智能库重启", 10, 422, 100, 24, 0},
      {IDC_BTN_BEHAVIOR_KEY2, K::Button, "行为关键字配置", 120, 422, 120, 24, 0},
      {IDC_BTN_LF_CFG, K::Button, "LF配置", 250, 422, 70, 24, 0},
      {IDC_CHK_ENC_TARGET, K::Check, "编码是否叠加目标", 10, 452, 150, 20, 0},
      {IDC_CHK_ENC_RULE, K::Check, "编码是否叠加规则", 165, 452, 150, 20, 0},
      {IDC_CHK_PIC_TARGET, K::Check, "抓图是否叠加目标", 10, 476, 150, 20, 0},
      {IDC_CHK_PIC_RULE, K::Check, "抓图是否叠加规则", 165, 476, 150, 20, 0},
      {IDC_BTN_SET_DRAW_MODE, K::Button, "设置", 330, 464, 50, 24, 0},
      {IDC_CHK_VORN_PIC_UPLOAD, K::Check, "图片上传中心", 10, 508, 110, 20, 0},
      {IDC_CMB_PIC_SIZE, K::DropList, "CIF\nQCIF\nD1", 125, 506, 80, 100, 0},
      {IDC_CMB_PIC_QUALITY, K::DropList, "最好\n较好\n一般", 210, 506, 80, 100, 0},
      {IDC_BTN_VORN_PIC_OK, K::Button, "确定", 300, 506, 50, 24, 0},
      // the slot
      {IDC_CMB_VORN_DAY, K::DropList, "星期一\n星期二\n星期三\n星期四\n星期五\n星期六\n星期天", 10, 542, 90, 200, 0},
      {IDC_CMB_VORN_SEGMENT, K::DropList, "时间段1\n时间段2\n时间段3\n时间段4", 105, 542, 90, 130, 0},
      {IDC_STATIC_VORN_TIME, K::Static, "", 200, 544, 210, 20, 0},
      {IDC_STATIC_VORN_DEVICE, K::Static, "", 200, 568, 210, 20, 0},
      {IDC_BTN_VORN_STREAM_PLAN, K::Button, "智能分析仪取流计划配置", 10, 570, 185, 24, 0},
      {IDC_CMB_VORN_COPY_DAY, K::DropList, "整个星期\n星期一\n星期二\n星期三\n星期四\n星期五\n星期六\n星期天",
       10, 600, 90, 30, 0},
      {IDC_BTN_VORN_COPY, K::Button, "复制到", 105, 600, 70, 24, 0},
      {IDC_BTN_VORN_MASK, K::Button, "屏蔽区域", 185, 600, 90, 24, 0},
      {IDC_BTN_VORN_ENTER, K::Button, "进入区域 ", 285, 600, 90, 24, 0},
      // the rule
      {0, K::Static, "警戒规则ID", 430, 12, 80, 20, 0},
      {IDC_CMB_RULE, K::DropList, "", 510, 10, 90, 230, 0},
      {IDC_CHK_RULE_ACTIVE, K::Check, "有效", 610, 12, 60, 20, 0},
      {0, K::Static, "警戒规则名称", 430, 40, 90, 20, 0},
      {IDC_EDIT_RULE_NAME, K::Edit, "", 525, 38, 150, 22, 0},
      {IDC_BTN_VORN_RULE_OK, K::Button, "确定", 770, 214, 60, 26, 0},
      {IDC_BTN_VORN_SEND, K::Button, "设置", 770, 544, 60, 26, 0},
      {IDCANCEL, K::Button, "退出", 770, 578, 60, 26, 0},
  };
  InsertVcaCountRows(c, IDC_EDIT_VORN_PLATE_NUM, IDC_BTN_RESTART_LIB);
  InsertRuleShapeRows(c, 68, kAnalyzerEventIds, "时间: 10-60秒", IDC_EDIT_RULE_NAME);
  return {IDD_DLG_VCA_ANALYZER_CFG, "智能配置", 880, 632, Units::Pixels, 0, std::move(c)};
}
const mfc::DialogTemplateRegistrar kAnalyserTemplate(analyserTemplate());

}  // namespace

BEGIN_MESSAGE_MAP(CDlgVcaAnalyzerCfg, CDlgVcaRuleBase)
  ON_CBN_SELCHANGE(IDC_CMB_VCA_CHAN, OnSelchangeVcaChan)
  ON_CBN_SELCHANGE(IDC_CMB_VCA_TYPE, OnSelchangeVcaType)
  ON_CBN_SELCHANGE(IDC_CMB_VORN_DAY, OnSelchangeDay)
  ON_CBN_SELCHANGE(IDC_CMB_VORN_SEGMENT, OnSelchangeSegment)
  ON_CBN_SELCHANGE(IDC_CMB_RULE, OnSelchangeRule)
  ON_CBN_SELCHANGE(IDC_CMB_EVENT_TYPE, OnSelchangeEventType)
  ON_CBN_SELCHANGE(IDC_CMB_VORN_DIRECTION, OnSelchangeDirection)
  ON_CBN_SELCHANGE(IDC_CMB_PIC_SIZE, OnPicOptionChanged)
  ON_CBN_SELCHANGE(IDC_CMB_PIC_QUALITY, OnPicOptionChanged)
  ON_BN_CLICKED(IDC_CHK_VORN_PIC_UPLOAD, OnPicOptionChanged)
  ON_BN_CLICKED(IDC_BTN_VORN_PIC_OK, OnBtnPicOk)
  ON_BN_CLICKED(IDC_BTN_VORN_RULE_OK, OnBtnRuleOk)
  ON_BN_CLICKED(IDC_BTN_VORN_COPY, OnBtnCopy)
  ON_BN_CLICKED(IDC_BTN_VORN_MASK, OnBtnMask)
  ON_BN_CLICKED(IDC_BTN_VORN_ENTER, OnBtnEnter)
  ON_BN_CLICKED(IDC_BTN_VORN_STREAM_PLAN, OnBtnStreamPlan)
  ON_BN_CLICKED(IDC_BTN_VORN_SEND, OnBtnSend)
  ON_BN_CLICKED(IDC_BTN_SET_VCA_CTRL, OnBtnSetVcaCtrl)
  ON_BN_CLICKED(IDC_BTN_SET_DRAW_MODE, OnBtnSetDrawMode)
  ON_BN_CLICKED(IDC_CHK_VCA_ENABLE, OnChkVcaEnable)
  ON_BN_CLICKED(IDC_CHK_RULE_ACTIVE, OnChkRuleActive)
  ON_BN_CLICKED(IDC_CHK_SIZE_FILTER, OnChkSizeFilter)
END_MESSAGE_MAP()

std::mutex& CDlgVcaAnalyzerCfg::Lock() {
  // The mutex is not recursive: code that holds it must not call anything that takes it again,
  // publishChecks() for one.
  static std::mutex m;
  return m;
}

CDlgVcaAnalyzerCfg* CDlgVcaAnalyzerCfg::Open() {
  // The lock covers only the reading of the pointer and is released on return, so it does not keep
  // the dialog alive for the caller.
  std::lock_guard lk(Lock());
  return g_pAnalyzerDlg;
}

CDlgVcaAnalyzerCfg::CDlgVcaAnalyzerCfg()
    : CDlgVcaRuleBase(IDD_DLG_VCA_ANALYZER_CFG, Lock(), kAnalyzerEventIds, MessageSet::Other),
      m_stream(std::make_unique<MVNET_VORN_STREAMCFG>()),
      m_behavior(std::make_unique<MVNET_VORN_BEHAVIORCFG>()),
      m_mask(std::make_unique<MVNET_VORN_MASK_REGION>()),
      m_enter(std::make_unique<MVNET_VORN_ENTER_REGION>()) {}

// Named with its class because virtual dispatch in a destructor reaches no further than this class
// anyway.
CDlgVcaAnalyzerCfg::~CDlgVcaAnalyzerCfg() { CDlgVcaAnalyzerCfg::releaseStreams(); }

void CDlgVcaAnalyzerCfg::releaseStreams() {
  // The callback must not find the dialog once its preview starts to go.
  ForgetOpenDialog(Lock(), g_pAnalyzerDlg, this);
  stopFront();
}

void CDlgVcaAnalyzerCfg::DoDataExchange(CDataExchange* dx) {
  CDialog::DoDataExchange(dx);
  exchangeSharedControls(dx, {IDC_CMB_VORN_ATM_MODE, IDC_CMB_VORN_COPY_DAY});
  DDX_Control(dx, IDC_CMB_VORN_DAY, m_comboDay);
  DDX_Control(dx, IDC_CMB_VORN_SEGMENT, m_comboSegment);
  DDX_Check(dx, IDC_CHK_VORN_PIC_UPLOAD, m_bPicUpload);
  // showRuleControls() uses the same helper for its partial exchange, so a rule field added there
  // takes part in both.
  exchangeRuleValues(dx);
  DDX_Text(dx, IDC_STATIC_VORN_TIME, m_csTime);
  DDX_Text(dx, IDC_STATIC_VORN_DEVICE, m_csDevice);
}

// --- helpers --------------------------------------------------------------------------------

int CDlgVcaAnalyzerCfg::vcaType() const {
  // The type is the item's data, so the order of the list does not matter. With nothing chosen the
  // result is 0, which is not the ATM type 5.
  const int sel = m_comboType.GetCurSel();
  return sel >= 0 ? static_cast<int>(m_comboType.GetItemData(sel)) : 0;
}

// Without a choice GetCurSel() gives -1, which becomes 0, panel mode.
int CDlgVcaAnalyzerCfg::atmMode() const { return std::max(0, m_comboAtm.GetCurSel()); }

// The channel's regions follow the type and mode the control entry holds (as last set on the
// device), not a choice in the combos that "设置" (4) has not applied yet.
int CDlgVcaAnalyzerCfg::storedType() {
  // A channel without an entry gives type 0 and so counts as one without regions.
  const MVNET_VCA_CTRL_ENTRY* e = entry(m_iVcaChannel);
  return e != nullptr ? e->vcaType : 0;
}

int CDlgVcaAnalyzerCfg::storedAtmMode() {
  // The 0 for a missing entry looks like panel mode, so callers test storedType() for 5 first.
  const MVNET_VCA_CTRL_ENTRY* e = entry(m_iVcaChannel);
  return e != nullptr ? e->atmMode : 0;
}

void CDlgVcaAnalyzerCfg::selectType(int type) { SelectItemData(m_comboType, type); }

// Copies what the painter needs into m_draw, as the display thread must not read the form's
// members. Event type and direction come from the working rule, not from the combos, so a handler
// that changes the type has to store it there before calling this.
void CDlgVcaAnalyzerCfg::publishChecks() {
  const VORN_RULE& r = m_workRules[std::clamp(m_iCurRule, 0, kMaxRules - 1)];
  PublishRuleChecks(Lock(), m_draw, {m_bDrawPolygon, m_bDrawLine, m_bSetMinBox, m_bSetMaxBox},
                    m_bRuleActive != 0, m_bSizeFilter != 0, m_iCurRule, r.eventType,
                    r.eventParam.line.direction);
}

// Reads the check members, not the controls, so they must be up to date first. With analysis on
// and the rule inactive, the first loop enables everything and the second switches the rule's
// controls off again; the two box checks need the size filter as well.
void CDlgVcaAnalyzerCfg::applyEnableLists() {
  const bool analysis = m_bVcaEnable != 0;
  for (int id : kAnalyzerByAnalysis)
    if (CWnd* w = GetDlgItem(id)) w->EnableWindow(analysis);
  const bool rule = analysis && m_bRuleActive != 0;
  for (int id : kAnalyzerByRule)
    if (CWnd* w = GetDlgItem(id)) w->EnableWindow(rule);
  GetDlgItem(IDC_CHK_SET_MIN_BOX)->EnableWindow(rule && m_bSizeFilter);
  GetDlgItem(IDC_CHK_SET_MAX_BOX)->EnableWindow(rule && m_bSizeFilter);
}

// The ATM label and mode combo, and the region buttons, by the analysis type and ATM mode shown.
void CDlgVcaAnalyzerCfg::showAtmControls() {
  // Type 5 is the ATM type. The enter-region button needs panel mode too, matching the records
  // readRegions() fetches.
  const bool atm = vcaType() == 5;
  GetDlgItem(IDC_STATIC_ATM_MODE)->ShowWindow(atm ? SW_SHOW : SW_HIDE);
  m_comboAtm.ShowWindow(atm ? SW_SHOW : SW_HIDE);
  GetDlgItem(IDC_BTN_VORN_MASK)->ShowWindow(atm ? SW_SHOW : SW_HIDE);
  GetDlgItem(IDC_BTN_VORN_ENTER)->ShowWindow(atm && atmMode() == 0 ? SW_SHOW : SW_HIDE);
}

// The regions an ATM channel has: the mask record always, the enter record in panel mode.
void CDlgVcaAnalyzerCfg::readRegions() {
  // Cleared first, so that a channel of another type keeps no mark from the one before; unsent()
  // then skips both records and writeRecord() refuses them.
  m_readOk[Mask] = m_readOk[Enter] = false;
  if (storedType() != 5) return;
  readRecord(Mask);
  if (storedAtmMode() == 0) readRecord(Enter);
}

// Gives each record as plain bytes, so that one piece of code can clear, read, send and compare
// all four.
std::pair<void*, DWORD> CDlgVcaAnalyzerCfg::recordBytes(Record which) {
  switch (which) {
    case Stream: return {m_stream.get(), sizeof(*m_stream)};
    case Behavior: return {m_behavior.get(), sizeof(*m_behavior)};
    case Mask: return {m_mask.get(), sizeof(*m_mask)};
    case Enter: return {m_enter.get(), sizeof(*m_enter)};
    default: return {nullptr, 0};
  }
}

bool CDlgVcaAnalyzerCfg::readRecord(Record which) {
  const RecordCalls& c = kCalls[which];
  const auto [data, size] = recordBytes(which);
  // Cleared before the read, so a failure does not leave the previous channel's values on the
  // form.
  std::memset(data, 0, size);
  DWORD returned = 0;
  const BOOL ok = MVNET_GetDVRConfig(loginId, c.get, m_iVcaChannel, data, size, &returned);
  logCall(ok, c.getLog, m_iVcaChannel);
  m_readOk[which] = ok != FALSE;
  // The bytes just read become the baseline unsent() compares with.
  keepSent(which);
  if (!ok) client::langBox(c.readFailed, c.readFailedAlt, this);
  return m_readOk[which];
}

// A record whose read failed is not sent (it would overwrite the device's with blanks): its read
// box comes again instead.
bool CDlgVcaAnalyzerCfg::writeRecord(Record which) {
  const RecordCalls& c = kCalls[which];
  if (!m_readOk[which]) {
    client::langBox(c.readFailed, c.readFailedAlt, this);
    return false;
  }
  const auto [data, size] = recordBytes(which);
  const BOOL ok = MVNET_SetDVRConfig(loginId, c.set, m_iVcaChannel, data, size);
  logCall(ok, c.setLog, m_iVcaChannel);
  // The baseline moves on only after a success, so a record the device refused still counts as
  // unsent and the next channel change asks about it again.
  if (!ok) AfxMessageBox(c.writeFailed);
  else keepSent(which);
  return ok != FALSE;
}

void CDlgVcaAnalyzerCfg::keepSent(Record which) {
  const auto [data, size] = recordBytes(which);
  const auto* bytes = static_cast<const uint8_t*>(data);
  m_sent[which].assign(bytes, bytes + size);
}

// Records stored with the dialog's 确定 but not sent since they were read or sent.
bool CDlgVcaAnalyzerCfg::unsent() {
  for (int w = 0; w < kRecords; ++w) {
    const auto [data, size] = recordBytes(static_cast<Record>(w));
    // Records that were not read are passed over, since writeRecord() would refuse them. The size
    // test comes first because memcmp() must not run over a baseline of another length.
    if (m_readOk[w] && (m_sent[w].size() != size || std::memcmp(m_sent[w].data(), data, size) != 0)) return true;
  }
  return false;
}

// m_loadedRule was itself built by shownRule(), so what that conversion changes, such as a
// sensitivity of 0 turned into 1, does not count as an edit.
bool CDlgVcaAnalyzerCfg::ruleEdited() {
  const VORN_RULE r = shownRule();
  return std::memcmp(&r, &m_loadedRule, sizeof(r)) != 0;
}

// The slot's rules as the form and the working copies hold them differ from the slot's record.
bool CDlgVcaAnalyzerCfg::slotEdited() {
  // Two comparisons are needed. The form is checked against the rule as loaded; the working copies
  // are checked against the record because some handlers, such as OnChkRuleActive(), write to them
  // directly.
  if (ruleEdited()) return true;
  return std::memcmp(m_workRules, m_behavior->slot[slot()].rules, sizeof(m_workRules)) != 0;
}

CDlgVcaBase::Edits CDlgVcaAnalyzerCfg::slotEdits() {
  // The first function tells whether something would be lost, the second stores it in m_behavior
  // without sending it. m_iDay and m_iSegment still name the slot being left here, as only
  // showSlot() moves them on.
  return {[this] { return slotEdited(); }, [this] {
            if (!collectRule()) return false;
            storeWorkingRules();
            return true;
          }};
}

// --- front device and preview ---------------------------------------------------------------

void CDlgVcaAnalyzerCfg::stopFront() {
  // The preview runs on the front login, so it stops before the logout. Both handles go back to
  // -1, which makes a second call harmless, as when the destructor follows a close.
  if (m_lPlayHandle >= 0) {
    MVNET_StopRealPlay(m_lPlayHandle);  // waits out a running callback
    m_lPlayHandle = -1;
  }
  if (m_lFrontLogin >= 0) {
    const BOOL ok = MVNET_Logout_V30(m_lFrontLogin);
    m_lFrontLogin = -1;
    // On the way through the destructor the window may already be gone, and then no box is shown.
    if (!ok && GetSafeHwnd()) AfxMessageBox("Fail to logout");
  }
}

// --- initialisation, channel, slot ------------------------------------------------------------

BOOL CDlgVcaAnalyzerCfg::OnInitDialog() {
  CDialog::OnInitDialog();
  FitPreview(*this, m_preview);
  // Registered before any preview starts, because the draw callback finds the dialog only through
  // this pointer.
  KeepOpenDialog(Lock(), g_pAnalyzerDlg, this);
  m_iVcaChannel = startChannel;
  m_iCurRule = 0;
  m_drawMode = {};
  BOOL ok = MVNET_GetVCADrawMode(loginId, m_iVcaChannel, &m_drawMode);
  logCall(ok, "MVNET_VCA_DRAW_MODE %d", m_iVcaChannel);
  // Without the channel's draw mode the dialog does not open for editing; TRUE is still returned,
  // as the focus is left to the framework.
  if (!ok) {
    NumberBox("获取通道%d目标叠加失败", "Fail to get Channel%d: VCA draw mode", m_iVcaChannel);
    close();
    return TRUE;
  }
  DrawModeChecks(m_drawMode, m_bDrawMode);
  const int editIds[6] = {IDC_EDIT_VCA_CHAN_NUM, IDC_EDIT_VORN_PLATE_NUM, IDC_EDIT_BASIC_NUM,
                          IDC_EDIT_ADVANCE_NUM, IDC_EDIT_FULL_NUM, IDC_EDIT_ATM_NUM};
  setUpChannelControls(editIds, "VCA channel%d", "Intelligent ATM");
  UpdateData(FALSE);
  // Setting a selection from code sends no change message, so the channel is shown by an explicit
  // call.
  m_comboChan.SetCurSel(0);
  showChannel();
  return TRUE;
}

// What reading the channel's records again drops: rules stored with 确定 and not sent, and the
// rule shown (with `withSwitch`, the switch row not yet set too); kept by sending them.
CDlgVcaBase::Edits CDlgVcaAnalyzerCfg::channelEdits(bool withSwitch) {
  return {[this, withSwitch] { return slotEdited() || unsent() || (withSwitch && ctrlEdited()); },
          [this, withSwitch] {
            if (slotEdited() || unsent()) {
              if (!collectRule()) return false;
              storeWorkingRules();
              // The form now matches its working copy. If the sending below fails, only unsent()
              // still reports the change.
              m_loadedRule = m_workRules[m_iCurRule];
              // A failed send ends the step here, before the switch row is tried, and the caller
              // learns that the edits were not settled.
              if (!send()) return false;
            }
            return !withSwitch || !ctrlEdited() || sendCtrl();
          }};
}

// The records of the channel left are read again with the next: what they drop is sent or
// dropped as the user says.
void CDlgVcaAnalyzerCfg::OnSelchangeVcaChan() {
  // Channels count from 1 and combo items from 0: channel 3 is item 2.
  if (!readFormForCombo(m_comboChan, m_iVcaChannel - 1, channelEdits(true))) return;
  showChannel();
}

// The order matters: the control entry sets the analysis check that applyEnableLists() reads, and
// the stored type decides which regions are read. The channel's own records come last.
void CDlgVcaAnalyzerCfg::showChannel() {
  m_iVcaChannel = m_comboChan.GetCurSel() + 1;
  const MVNET_VCA_CTRL_ENTRY* e = entry(m_iVcaChannel);
  if (e == nullptr) return;
  showCtrlEntry(*e);
  // The list has two items, so every mode other than 0 is shown as the second.
  m_comboAtm.SetCurSel(e->atmMode ? 1 : 0);
  UpdateData(FALSE);
  applyEnableLists();
  showAtmControls();
  readRegions();
  loadChannel();
}

// Reads the channel's ability and records and starts at the first segment of the first day. The
// type is taken from the main window's copy of the control record when there is one, which
// sendCtrl() updates only after the device has accepted it.
void CDlgVcaAnalyzerCfg::loadChannel() {
  // The ability the device has for the type the main window last read for this channel.
  const MVNET_VCA_CTRL_ENTRY* held =
      g_pMainDlg ? reinterpret_cast<const MVNET_VCA_CTRL_ENTRY*>(
                       g_pMainDlg->VcaCtrlCfg().data + mvnet::layout::vcaCtrlEntryOffset(m_iVcaChannel))
                 : entry(m_iVcaChannel);
  // The rule lists are filled after this, so without the ability the dialog closes instead of
  // showing a form it cannot fill.
  if (!readChannelAbility(m_iVcaChannel, held ? held->vcaType : 0, held ? held->atmMode : 0)) {
    close();
    return;
  }
  fillRuleLists("Rule%d");
  // A failed read shows its box but does not stop the loading; the form then shows the cleared
  // record, and writeRecord() will not send it.
  readRecord(Stream);
  readRecord(Behavior);
  m_bPicUpload = m_behavior->picUpload ? 1 : 0;
  // The list has three items, so a stored 2 selects the last and a stored 3 or more falls back to
  // the first.
  m_comboPicSize.SetCurSel(m_behavior->picSize < 3 ? m_behavior->picSize : 0);
  m_comboPicQuality.SetCurSel(m_behavior->picQuality < 3 ? m_behavior->picQuality : 0);
  UpdateData(FALSE);
  m_comboDay.SetCurSel(0);
  m_comboSegment.SetCurSel(0);
  showSlot();
}

// A slot's rules are the working copies' source: what the slot left holds unstored is stored or
// dropped as the user says.
void CDlgVcaAnalyzerCfg::OnSelchangeDay() {
  if (!readFormForCombo(m_comboDay, m_iDay, slotEdits())) return;
  showSlot();
}

void CDlgVcaAnalyzerCfg::OnSelchangeSegment() {
  if (!readFormForCombo(m_comboSegment, m_iSegment, slotEdits())) return;
  showSlot();
}

// Makes the chosen day and segment current, which every slot() after this depends on. The front
// device is switched, then the rules are copied, the old shapes dropped and the first rule shown.
void CDlgVcaAnalyzerCfg::showSlot() {
  m_iDay = std::clamp(m_comboDay.GetCurSel(), 0, kVornDays - 1);
  m_iSegment = std::clamp(m_comboSegment.GetCurSel(), 0, kVornSegments - 1);
  showFront();
  std::copy(std::begin(m_behavior->slot[slot()].rules), std::end(m_behavior->slot[slot()].rules),
            m_workRules);
  {
    std::lock_guard lk(Lock());
    // The painter may be running already, so the previous slot's shapes are dropped under the lock
    // before the new rules load theirs.
    for (auto& sh : m_draw.shapes) sh = ShapeState{};
    m_draw.vertexCounter = 0;
  }
  m_comboRule.SetCurSel(0);
  showChosenRule();
}

// The slot's window and device, its front login and preview; the rules and the rest of the form
// stay as the user left them.
void CDlgVcaAnalyzerCfg::showFront() {
  // The old preview and login end first; m_lPlayHandle and m_lFrontLogin can hold only one of
  // each, and overwriting them would leave the old ones open.
  stopFront();
  m_preview.Invalidate();
  const VORN_STREAM_SLOT& s = m_stream->slot[slot()];
  const FrontAccount front = ReadFrontAccount(s.source);
  MVNET_DEVICEINFO_V30 info{};
  m_lFrontLogin = MVNET_Login_V30(front.address.c_str(), front.port, front.user.c_str(),
                                  front.password.c_str(), &info);
  // The account's password stays out of the log.
  if (g_pMainDlg)
    g_pMainDlg->AddLog(deviceIndex, m_lFrontLogin >= 0 ? 1 : 2, "MVNET_Login_V30 %s:%u",
                       front.address.c_str(), static_cast<unsigned>(front.port));
  // Measured before the preview starts, so the draw state has its size when the first callback
  // comes.
  MeasurePreview(m_preview, m_previewScreenRect, Lock(), m_draw);
  m_lPlayHandle = StartLivePreview(m_lFrontLogin, s.source.byChannel, m_preview);
  if (m_lPlayHandle < 0) {
    if (g_pMainDlg) g_pMainDlg->AddLog(-1, 2, "MVNET_RealPlay_V30");
  } else {
    // The user value stays 0. The callback finds the dialog through g_pAnalyzerDlg instead, which
    // releaseStreams() clears before the preview stops.
    MVNET_RigisterDrawFun(m_lPlayHandle, AnalyzerDrawCallback, 0);
  }
  // Segments are shown from 1: the first one, from 8:00 to 18:30, reads "time1: 8H0M--18H30M".
  m_csTime.Format("time%d: %dH%dM--%dH%dM", m_iSegment + 1, s.startHour, s.startMin, s.stopHour,
                  s.stopMin);
  m_csDevice = ("device IP: " + front.address).c_str();
  // Only these two texts are exchanged; a full UpdateData(FALSE) would overwrite rule fields the
  // user has typed but not stored.
  showOnly([&](CDataExchange* dx) {
    DDX_Text(dx, IDC_STATIC_VORN_TIME, m_csTime);
    DDX_Text(dx, IDC_STATIC_VORN_DEVICE, m_csDevice);
  });
}

// --- rules ----------------------------------------------------------------------------------

// The rule left keeps what the form shows (as its 确定 keeps it) or goes back to the slot's.
void CDlgVcaAnalyzerCfg::OnSelchangeRule() {
  // The third function is for dropping the edits: it takes the rule back from the slot's record.
  // m_iCurRule still names the rule being left, as showChosenRule() changes it only afterwards.
  const Edits edits{[this] { return ruleEdited(); },
                    [this] {
                      if (!collectRule()) return false;
                      storeWorkingRules();
                      return true;
                    },
                    [this] { m_workRules[m_iCurRule] = m_behavior->slot[slot()].rules[m_iCurRule]; }};
  if (!readFormForCombo(m_comboRule, m_iCurRule, edits)) return;
  showChosenRule();
}

void CDlgVcaAnalyzerCfg::showChosenRule() {
  const int sel = m_comboRule.GetCurSel();
  // No selection, or one past the last rule, falls back to rule 0, so m_iCurRule stays a valid
  // index into m_workRules.
  m_iCurRule = sel >= 0 && sel < kMaxRules ? sel : 0;
  showRule();
}

void CDlgVcaAnalyzerCfg::showRule() {
  const VORN_RULE& r = m_workRules[m_iCurRule];
  m_bRuleActive = r.active ? 1 : 0;
  // The stored name may fill its field with no terminator; the extra zero byte ends it.
  char name[kRuleNameSize + 1] = {};
  std::memcpy(name, r.ruleName, kRuleNameSize);
  m_csRuleName = CutUtf8(name, kRuleNameSize - 1).c_str();
  m_bSizeFilter = r.sizeFilterActive ? 1 : 0;
  SelectItemData(m_comboEvent, static_cast<int>(r.eventType), 32);
  {
    // The painter reads both boxes, so they change together under the lock.
    std::lock_guard lk(Lock());
    m_draw.minBox = r.minRect;
    m_draw.maxBox = r.maxRect;
  }
  showRuleControls();
  applyEnableLists();
  showEventControls(r.eventType);
  loadEventParams(r.eventType, r.eventParam);
  const uint8_t sensitivity = r.eventParam.raw[kVornSensitivityByte];
  // The stored level 3 selects item 2. A value outside 1 to 5 leaves the combo as it is.
  if (hasSensitivity(r.eventType) && sensitivity >= 1 && sensitivity <= 5)
    m_comboSensitivity.SetCurSel(sensitivity - 1);
  showRuleControls();
  publishChecks();
  // What a later change compares the form with: the rule as shown, read the way 确定 reads it.
  m_loadedRule = shownRule();
}

// What a rule's choice loads: its active and size-filter checks, its name and values, the shape
// checks off. Overlay checks not yet sent and the other controls keep what the user set.
void CDlgVcaAnalyzerCfg::showRuleControls() {
  showOnly([&](CDataExchange* dx) {
    DDX_Check(dx, IDC_CHK_RULE_ACTIVE, m_bRuleActive);
    DDX_Check(dx, IDC_CHK_SIZE_FILTER, m_bSizeFilter);
    DDX_Check(dx, IDC_CHK_DRAW_POLYGON, m_bDrawPolygon);
    DDX_Check(dx, IDC_CHK_DRAW_LINE, m_bDrawLine);
    exchangeRuleValues(dx);
  });
}

void CDlgVcaAnalyzerCfg::OnSelchangeEventType() {
  // The item of the type the rule held until now, which the shared helper needs to tell the old
  // choice from the new one.
  const int held = ItemOfData(m_comboEvent, static_cast<int>(m_workRules[m_iCurRule].eventType), 32);
  if (!readFormForCombo(m_comboEvent, held)) return;
  const int sel = m_comboEvent.GetCurSel();
  if (sel < 0) return;
  const auto type = static_cast<uint32_t>(m_comboEvent.GetItemData(sel));
  showEventControls(type);
  const VORN_RULE& stored = m_behavior->slot[slot()].rules[m_iCurRule];
  // The parameter bytes are read according to the event type, so the stored ones are loaded only
  // when the chosen type is the stored one; another type starts from zeros.
  const VCA_EVENT_PARAM zero{};
  loadEventParams(type, type == stored.eventType ? stored.eventParam : zero);
  if (type == stored.eventType && hasSensitivity(type)) {
    const uint8_t v = stored.eventParam.raw[kVornSensitivityByte];
    if (v >= 1 && v <= 5) m_comboSensitivity.SetCurSel(v - 1);
  }
  // publishChecks() takes the type from the working rule, so it is stored there first.
  m_workRules[m_iCurRule].eventType = type;
  UpdateData(FALSE);
  publishChecks();
}

bool CDlgVcaAnalyzerCfg::collectRule() {
  if (!UpdateData(TRUE)) return false;  // the failed check has shown its box
  // UpdateData() has just filled the members shownRule() reads; without it the rule would be built
  // from older values.
  m_workRules[m_iCurRule] = shownRule();
  return true;
}

// Builds the rule from the form without storing it. It starts from the working copy, so fields
// without a control keep their values, and an event combo without a selection keeps the type.
VORN_RULE CDlgVcaAnalyzerCfg::shownRule() {
  VORN_RULE r = m_workRules[m_iCurRule];
  r.active = m_bRuleActive ? 1 : 0;
  WriteFieldText(r.ruleName, sizeof(r.ruleName), m_csRuleName);
  const int sel = m_comboEvent.GetCurSel();
  if (sel >= 0) r.eventType = static_cast<uint32_t>(m_comboEvent.GetItemData(sel));
  r.sizeFilterActive = m_bSizeFilter ? 1 : 0;
  // Held until the function returns, because the shapes and both boxes below belong to the draw
  // state. Nothing called from here on may take the lock again.
  std::lock_guard lk(Lock());
  CollectEventParams(m_draw, m_iCurRule, r.eventType, m_comboDirection.GetCurSel(), values(), r.eventParam);
  // Item 2 is stored as level 3; with nothing chosen, -1 is raised to 0 and stored as level 1.
  if (hasSensitivity(r.eventType))
    r.eventParam.raw[kVornSensitivityByte] = static_cast<uint8_t>(std::max(0, m_comboSensitivity.GetCurSel()) + 1);
  r.minRect = m_draw.minBox;
  r.maxRect = m_draw.maxBox;
  return r;
}

// Stores every rule of the slot, not only the one shown, and only in memory: the device gets them
// when writeRecord() sends the behaviour record.
void CDlgVcaAnalyzerCfg::storeWorkingRules() {
  std::copy(std::begin(m_workRules), std::end(m_workRules), m_behavior->slot[slot()].rules);
}

void CDlgVcaAnalyzerCfg::OnBtnRuleOk() {
  if (!collectRule()) return;
  storeWorkingRules();
  // What was just stored is the new baseline, so leaving the rule does not ask about it.
  m_loadedRule = m_workRules[m_iCurRule];
}

// Only the three picture controls: a field of the rule that fails its check is the rule's "确定"'s
// to report.
void CDlgVcaAnalyzerCfg::OnPicOptionChanged() {
  m_bPicUpload = IsDlgButtonChecked(IDC_CHK_VORN_PIC_UPLOAD) == BST_CHECKED ? 1 : 0;
  // Written straight to the record, so unsent() notices the change even if the button beside these
  // controls is not pressed.
  m_behavior->picUpload = m_bPicUpload ? 1 : 0;
  m_behavior->picSize = static_cast<uint16_t>(std::max(0, m_comboPicSize.GetCurSel()));
  m_behavior->picQuality = static_cast<uint16_t>(std::max(0, m_comboPicQuality.GetCurSel()));
}

void CDlgVcaAnalyzerCfg::OnBtnPicOk() {
  OnPicOptionChanged();
  // The working copies are stored as they stand; the rule's fields on the form are not read here.
  storeWorkingRules();
}

// --- copy, regions, plan, send ----------------------------------------------------------------

void CDlgVcaAnalyzerCfg::OnBtnCopy() {
  const int to = m_comboCopyDay.GetCurSel();
  if (to < 0) {
    AfxMessageBox("Please Select the day");
    return;
  }
  // The mask and enter records are read only for these channels, so only there is something to
  // copy.
  const bool atm = storedType() == 5, panel = atm && storedAtmMode() == 0;
  for (int day = 0; day < kVornDays; ++day) {
    // Item 0 copies to the whole week and item n to day n - 1: item 3 reaches only day 2,
    // Wednesday.
    if (to != 0 && day != to - 1) continue;
    if (day == m_iDay) continue;  // the day onto itself changes nothing
    for (int g = 0; g < kVornSegments; ++g) {
      // The stored slots are copied, segment by segment. Edits still on the form or in the working
      // copies are not part of them, and the copies reach the device only when sent.
      const int from = vornSlot(m_iDay, g), dest = vornSlot(day, g);
      m_stream->slot[dest] = m_stream->slot[from];
      m_behavior->slot[dest] = m_behavior->slot[from];
      if (atm) m_mask->slot[dest] = m_mask->slot[from];
      if (panel) m_enter->slot[dest] = m_enter->slot[from];
    }
  }
  AfxMessageBox("Copy Success!");
}

// The region dialog previews the slot's front device and edits a copy of the slot's record.
template <class Dialog, class Region>
void CDlgVcaAnalyzerCfg::editSlotRegion(Region& region) {
  Dialog dlg;
  // The region dialog borrows the login; it stays this dialog's to end, in stopFront().
  dlg.m_lLoginID = m_lFrontLogin;
  dlg.m_iChannel = m_stream->slot[slot()].source.byChannel;
  dlg.m_struRegion = region;
  // Only an accepted dialog changes the record, and only in memory, where unsent() then finds it.
  if (dlg.DoModal() == IDOK) region = dlg.m_struRegion;
}

void CDlgVcaAnalyzerCfg::OnBtnMask() { editSlotRegion<CDlgVcaMaskRegion>(m_mask->slot[slot()]); }
void CDlgVcaAnalyzerCfg::OnBtnEnter() { editSlotRegion<CDlgVcaEnterRegion>(m_enter->slot[slot()]); }

void CDlgVcaAnalyzerCfg::OnBtnStreamPlan() {
  CDlgVcaStreamPlan dlg;
  dlg.DoModal();
  // The statics, the front login and the preview follow the edited plan, which holds no rules:
  // the rule shown and the slot's working rules stay as they are.
  showFront();
}

// The rule shown is stored first, as its 确定 stores it: what is shown is what is sent.
void CDlgVcaAnalyzerCfg::OnBtnSend() {
  if (!collectRule()) return;
  storeWorkingRules();
  // Set before sending, so that a failed send leaves the change to unsent() alone and not to the
  // form's comparison too.
  m_loadedRule = m_workRules[m_iCurRule];
  send();
}

bool CDlgVcaAnalyzerCfg::send() {
  bool all = true;
  if (storedType() == 5) {
    // The call stands before `&& all` on purpose. Turned round, one failure would skip the records
    // after it; this way a failed enter record still lets the mask, stream and behaviour records
    // go out, and only the success box is withheld.
    if (storedAtmMode() == 0) all = writeRecord(Enter) && all;
    all = writeRecord(Mask) && all;
  }
  all = writeRecord(Stream) && all;
  all = writeRecord(Behavior) && all;
  if (all) AfxMessageBox("Success to set QOR");
  return all;
}

// --- analysis switch, overlays, restart -------------------------------------------------------

// The switch's success reads the channel's records again: what they would drop is sent or
// dropped first.
void CDlgVcaAnalyzerCfg::OnBtnSetVcaCtrl() {
  // The switch row is left out of the question, as it is what this button is about to send.
  if (!settleEdits(channelEdits(false))) return;
  if (sendCtrl()) loadChannel();
}

bool CDlgVcaAnalyzerCfg::sendCtrl() {
  if (collectCtrlEntry() == nullptr) return false;
  if (MVNET_SetDVRConfig(loginId, MVNET_SET_VCA_CTRLCFG, m_iVcaChannel, &m_vcaCtrlCfg, sizeof(m_vcaCtrlCfg))) {
    // loadChannel() picks the ability by the main window's copy, so it must hold the new type
    // before the channel is loaded again.
    if (g_pMainDlg) g_pMainDlg->VcaCtrlCfg() = m_vcaCtrlCfg;
    showAtmControls();
    // The new type or mode may bring regions the channel did not have, or take them away.
    readRegions();
    NumberBox("设置智能通道%d成功", "Success to set VCA channel[%d]", m_iVcaChannel);
    return true;
  }
  NumberBox("设置智能通道%d失败", "fail to set VCA channel[%d]", m_iVcaChannel);
  // The entry goes back to its earlier values, so storedType() and storedAtmMode() keep telling
  // what the device holds.
  restoreCtrlEntry();
  UpdateData(FALSE);
  return false;
}

// The checks the enable lists follow keep their values through their own handlers.
void CDlgVcaAnalyzerCfg::OnSelchangeVcaType() {
  // Only the ATM label and mode list follow a choice not yet set. The region buttons wait for
  // showAtmControls(), which runs once the device has taken the new type.
  if (m_comboType.GetCurSel() >= 0 && m_bVcaEnable) applyEnableLists();
  const bool atm = vcaType() == 5;
  GetDlgItem(IDC_STATIC_ATM_MODE)->ShowWindow(atm ? SW_SHOW : SW_HIDE);
  m_comboAtm.ShowWindow(atm ? SW_SHOW : SW_HIDE);
}

void CDlgVcaAnalyzerCfg::OnChkVcaEnable() {
  if (!readFormForCheck(IDC_CHK_VCA_ENABLE, m_bVcaEnable)) return;
  // Without a type only the type list is switched, so that one can be chosen; choosing it then
  // enables the rest through OnSelchangeVcaType().
  if (m_comboType.GetCurSel() < 0) {
    m_comboType.EnableWindow(m_bVcaEnable != 0);
    return;
  }
  applyEnableLists();
}

void CDlgVcaAnalyzerCfg::OnBtnSetDrawMode() {
  writeDrawMode("Success to set Channel%d: VCA draw mode", "Fail to set Channel%d: VCA draw mode");
}

// --- check boxes ----------------------------------------------------------------------------

void CDlgVcaAnalyzerCfg::OnChkRuleActive() {
  if (!readFormForCheck(IDC_CHK_RULE_ACTIVE, m_bRuleActive)) return;
  // Kept in the working copy at once, where slotEdited() finds it when it differs from the slot's
  // record.
  m_workRules[m_iCurRule].active = m_bRuleActive ? 1 : 0;
  applyEnableLists();
  publishChecks();
}

void CDlgVcaAnalyzerCfg::OnChkSizeFilter() {
  if (!readFormForCheck(IDC_CHK_SIZE_FILTER, m_bSizeFilter)) return;
  // Unlike the active check, the filter is not written to the working copy here; shownRule() picks
  // it up from the member.
  applyEnableLists();
  publishChecks();
}

// --- drawing --------------------------------------------------------------------------------

void CDlgVcaAnalyzerCfg::AnalyzerDrawCallback(LONG, HDC dc, DWORD) {
  // Runs on the display thread. The overlay is planned from m_draw alone, so neither the controls
  // nor the records are touched here; the handle and user value are not needed, as the dialog
  // comes from g_pAnalyzerDlg.
  PaintOpenDialog(
      Lock(), g_pAnalyzerDlg, dc, WM_VCA_PROMPT, [](CDlgVcaAnalyzerCfg& d) { return PlanRuleOverlay(d.m_draw); },
      PaintRuleOverlay);
}
