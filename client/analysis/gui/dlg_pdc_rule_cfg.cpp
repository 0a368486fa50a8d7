/*
 * Edits one channel's people-counting rule, analysis switch and front-end stream source beside a
 * live preview on which the region and direction are drawn. loadChannel reads the rule and source,
 * shows them and keeps snapshots; shownRule and shownSource rebuild the records from the form, the
 * edited checks compare the two, and the send methods write them and renew the snapshots.
 * OnSelchangeChan uses those checks to deal with unsent edits before it moves on. The drawing
 * state m_draw is shared with the preview's draw callback, so it is used under Lock(), and the
 * dialog must be forgotten before its stream is stopped.
 */
#include "dlg_pdc_rule_cfg.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include <analysis/norm_shapes.h>
#include <analysis/rule_text.h>
#include <shell/client_helpers.h>
#include <shell/main_window.h>
#include <widgets/lang_message_box.h>

#include "dlg_pdc_calibration.h"
#include "dlg_pdc_search.h"
#include "pdc_painter.h"
#include "preview_mouse.h"
#include "preview_window.h"

using namespace mfc;
using namespace client::analysis;

namespace {

// The draw callback is registered with a user value of 0 and so learns of the dialog only through
// this pointer. OnInitDialog sets it before the first stream starts; close and the destructor drop
// it before the stream ends.
CDlgPDCRuleCfg* g_pPdcDlg = nullptr;  // under CDlgPDCRuleCfg::Lock()

constexpr uint8_t kPeopleCountingType = 6;

// The item order of the protocol and stream-type lists is part of the device format: keepOrTake
// stores the selected index as the record's byte, so "TCP\nUDP" stands for 0 and 1. Reordering or
// inserting items would change what is written.
mfc::DialogTemplate pdcTemplate() {
  using K = Kind;
  std::vector<ControlTemplate> c = {
      {IDC_PDC_PREVIEW, K::Frame, "", 10, 10, 400, 288, 0},
      {0, K::Static, "智能通道", 10, 312, 70, 20, 0},
      {IDC_PDC_CMB_CHAN, K::DropList, "", 85, 310, 120, 24, 0},
      // the counting rule
      {0, K::GroupBox, "人流量统计规则配置", 10, 340, 400, 90, 0},
      {IDC_PDC_CHK_RULE_ENABLE, K::Check, "启用", 20, 362, 60, 20, 0},
      {IDC_PDC_BTN_DRAW_POLYGON, K::Button, "画多边形(按Ctrl键右击闭合)", 90, 360, 200, 24, 0},
      {IDC_PDC_BTN_DRAW_DIRECTION, K::Button, "画方向", 300, 360, 100, 24, 0},
      {IDC_PDC_BTN_SET_RULE, K::Button, "设置", 90, 394, 80, 24, 0},
      {IDC_PDC_BTN_CALIBRATION, K::Button, "标定", 180, 394, 80, 24, 0},
      // the channel's analysis switch
      {0, K::GroupBox, "智能控制", 430, 10, 380, 90, 0},
      {IDC_PDC_CHK_VCA_ENABLE, K::Check, "有效", 440, 32, 60, 20, 0},
      {0, K::Static, "类型", 510, 34, 40, 20, 0},
      {IDC_PDC_CMB_VCA_TYPE, K::DropList, "人数统计", 555, 30, 110, 24, 0},
      {0, K::Static, "码流含智能信息", 440, 66, 110, 20, 0},
      {IDC_PDC_CMB_STREAM_WITH_VCA, K::DropList, "否\n是", 555, 64, 70, 24, 0},
      {IDC_PDC_BTN_SET_VCA_CTRL, K::Button, "设置", 720, 64, 70, 24, 0},
      // the front-end stream source
      {0, K::GroupBox, "前端取流", 430, 110, 380, 250, 0},
      {0, K::Static, "DVR IP", 440, 134, 90, 20, 0},
      {IDC_PDC_IP_DVR, K::IPAddress, "", 535, 130, 150, 24, 0},
      {0, K::Static, "端口号", 440, 164, 90, 20, 0},
      {IDC_PDC_EDIT_DVR_PORT, K::Edit, "", 535, 160, 80, 22, kNumber},
      {0, K::Static, "通道号", 625, 164, 60, 20, 0},
      {IDC_PDC_EDIT_DVR_CHAN, K::Edit, "", 690, 160, 60, 22, kNumber},
      {0, K::Static, "账号", 440, 192, 90, 20, 0},
      {IDC_PDC_EDIT_USER, K::Edit, "", 535, 188, 110, 22, 0},
      {0, K::Static, "密码", 655, 192, 40, 20, 0},
      {IDC_PDC_EDIT_PASSWORD, K::Password, "", 700, 188, 100, 22, 0},
      {0, K::Static, "传输协议类型", 440, 220, 90, 20, 0},
      {IDC_PDC_CMB_PROTOCOL, K::DropList, "TCP\nUDP", 535, 216, 80, 24, 0},
      {0, K::Static, "传输码流方式", 625, 220, 90, 20, 0},
      {IDC_PDC_CMB_STREAM_TYPE, K::DropList, "主码流\n子码流", 720, 216, 80, 24, 0},
      {IDC_PDC_CHK_STREAM_SERVER, K::Check, "启用", 440, 250, 60, 20, 0},
      {0, K::Static, "IP地址", 505, 252, 50, 20, 0},
      {IDC_PDC_IP_SERVER, K::IPAddress, "", 560, 246, 150, 24, 0},
      {0, K::Static, "端口号", 440, 282, 90, 20, 0},
      {IDC_PDC_EDIT_SERVER_PORT, K::Edit, "", 535, 278, 80, 22, kNumber},
      {0, K::Static, "传输协议类型", 440, 312, 90, 20, 0},
      {IDC_PDC_CMB_SERVER_PROTOCOL, K::DropList, "TCP协议\nUDP协议", 535, 308, 90, 24, 0},
      {IDC_PDC_BTN_SET_SOURCE, K::Button, "设置", 720, 308, 70, 24, 0},
      // other
      {0, K::GroupBox, "其他功能", 430, 370, 380, 60, 0},
      {IDC_PDC_BTN_FLOW_QUERY, K::Button, "人流量统计查询", 440, 392, 140, 24, 0},
      {IDC_PDC_BTN_RESET, K::Button, "人流量统计重置", 590, 392, 140, 24, 0},
      {IDCANCEL, K::Button, "退出", 740, 440, 70, 26, 0},
  };
  return {IDD_DLG_PDC_RULE_CFG, "人数统计智能配置", 820, 476, Units::Pixels, 0, std::move(c)};
}
const mfc::DialogTemplateRegistrar kPdcTemplate(pdcTemplate());

// A device text read within its field and cut to `maxBytes` whole characters.
CString fieldText(const char* field, size_t width, size_t maxBytes) {
  // strnlen stops at the field's width, so a field filled to its last byte without a terminator is
  // not read past its end.
  std::string s(field, strnlen(field, width));
  return CutUtf8(s.c_str(), maxBytes).c_str();
}

void putText(char* field, size_t width, const CString& text, size_t maxBytes) {
  // Clearing the whole field first leaves no tail of a longer old text: "ab" put over "abcdef"
  // would otherwise leave "cdef" behind it. The cut to width - 1 keeps at least one zero at the
  // end, and sourceEdited can compare the fields byte by byte.
  std::memset(field, 0, width);
  const std::string s = CutUtf8(static_cast<const char*>(text), std::min(maxBytes, width - 1));
  std::memcpy(field, s.data(), s.size());
}

// The combo's selection into the byte; no selection keeps the byte.
void keepOrTake(const CComboBox& combo, uint8_t* value) {
  const int sel = combo.GetCurSel();
  if (sel >= 0) *value = static_cast<uint8_t>(sel);
}

}  // namespace

BEGIN_MESSAGE_MAP(CDlgPDCRuleCfg, CDialog)
  ON_CBN_SELCHANGE(IDC_PDC_CMB_CHAN, OnSelchangeChan)
  ON_BN_CLICKED(IDC_PDC_BTN_DRAW_POLYGON, OnBtnDrawPolygon)
  ON_BN_CLICKED(IDC_PDC_BTN_DRAW_DIRECTION, OnBtnDrawDirection)
  ON_BN_CLICKED(IDC_PDC_BTN_SET_RULE, OnBtnSetRule)
  ON_BN_CLICKED(IDC_PDC_BTN_CALIBRATION, OnBtnCalibration)
  ON_BN_CLICKED(IDC_PDC_BTN_SET_VCA_CTRL, OnBtnSetVcaCtrl)
  ON_BN_CLICKED(IDC_PDC_BTN_SET_SOURCE, OnBtnSetSource)
  ON_BN_CLICKED(IDC_PDC_BTN_FLOW_QUERY, OnBtnFlowQuery)
  ON_BN_CLICKED(IDC_PDC_BTN_RESET, OnBtnReset)
  ON_BN_CLICKED(IDCANCEL, OnCancel)
  ON_MESSAGE(WM_PDC_PROMPT, OnPdcPrompt)
END_MESSAGE_MAP()

std::mutex& CDlgPDCRuleCfg::Lock() {
  // One mutex serves all instances, because the static callback must hold it before it can know
  // whether a dialog exists. A std::mutex cannot be locked twice by one thread, so no method may
  // call another that locks while it holds this.
  static std::mutex m;
  return m;
}

CDlgPDCRuleCfg::CDlgPDCRuleCfg() : CDlgVcaBase(IDD_DLG_PDC_RULE_CFG) {}

CDlgPDCRuleCfg::~CDlgPDCRuleCfg() {
  ForgetOpenDialog(Lock(), g_pPdcDlg, this);
  // Covers a dialog destroyed without close() having run. After close() the handle is -1, so the
  // stream is not stopped twice.
  if (m_lPlayHandle >= 0) MVNET_StopRealPlay(m_lPlayHandle);
}

// Check boxes and edits pass through members, while the combos and address fields are read
// straight from their controls. shownRule and shownSource therefore give the form's true state
// only after a successful UpdateData(TRUE).
void CDlgPDCRuleCfg::DoDataExchange(CDataExchange* dx) {
  CDialog::DoDataExchange(dx);
  DDX_Control(dx, IDC_PDC_CMB_CHAN, m_comboChan);
  DDX_Control(dx, IDC_PDC_CMB_VCA_TYPE, m_comboType);
  DDX_Control(dx, IDC_PDC_CMB_STREAM_WITH_VCA, m_comboStreamVca);
  DDX_Control(dx, IDC_PDC_CMB_PROTOCOL, m_comboProtocol);
  DDX_Control(dx, IDC_PDC_CMB_STREAM_TYPE, m_comboStreamType);
  DDX_Control(dx, IDC_PDC_CMB_SERVER_PROTOCOL, m_comboServerProtocol);
  DDX_Control(dx, IDC_PDC_IP_DVR, m_ipDvr);
  DDX_Control(dx, IDC_PDC_IP_SERVER, m_ipServer);
  DDX_Control(dx, IDC_PDC_PREVIEW, m_preview);
  DDX_Check(dx, IDC_PDC_CHK_RULE_ENABLE, m_bRuleEnable);
  DDX_Check(dx, IDC_PDC_CHK_VCA_ENABLE, m_bVcaEnable);
  DDX_Check(dx, IDC_PDC_CHK_STREAM_SERVER, m_bUseServer);
  DDX_Text(dx, IDC_PDC_EDIT_DVR_PORT, m_wDvrPort);
  DDX_Text(dx, IDC_PDC_EDIT_DVR_CHAN, m_iDvrChannel);
  DDX_Text(dx, IDC_PDC_EDIT_USER, m_csUser);
  DDX_Text(dx, IDC_PDC_EDIT_PASSWORD, m_csPassword);
  DDX_Text(dx, IDC_PDC_EDIT_SERVER_PORT, m_wServerPort);
}

// --- helpers --------------------------------------------------------------------------------

void CDlgPDCRuleCfg::log(BOOL ok, const char* okText, const char* failText) {
  // The text goes in as an argument of "%s", so a percent sign in it is not taken as a format.
  if (g_pMainDlg != nullptr) g_pMainDlg->AddLog(deviceIndex, ok ? 1 : 2, "%s", ok ? okText : failText);
}

void CDlgPDCRuleCfg::prompt(Prompt p) {
  if (p == Prompt::None) return;
  client::langBox(promptText(p), promptAlternative(p, MessageSet::Other), this);
}

// The analysis channels the combo offers: the opener's count, no more than the device has.
int CDlgPDCRuleCfg::channelCountShown() const {
  int n = std::clamp(channelCount, 0, kMaxAnalysisChannels);
  if (g_pMainDlg != nullptr) {
    const int analysis = g_pMainDlg->VcaAbility().data[mvnet::layout::kVcaDevAnalysisChannels];
    // A reported count of 0 is taken as unknown and does not lower the limit. If the opener gives
    // 4 and the device reports 2, two channels are offered; if it reports 0, four are, as far as
    // kMaxAnalysisChannels allows.
    if (analysis > 0) n = std::min(n, analysis);
  }
  return n;
}

MVNET_VCA_CTRL_ENTRY* CDlgPDCRuleCfg::entry() {
  // Entries are numbered from 1: with startChannel 33, channel 34 gives entry 2. The result points
  // into m_VcaCtrlCfg itself, so writing through it changes the record that sendCtrl sends.
  // Callers must handle null for a channel outside the table.
  const int c = m_iCurChannel - startChannel + 1;
  if (c < 1 || c > kMaxAnalysisChannels) return nullptr;
  return reinterpret_cast<MVNET_VCA_CTRL_ENTRY*>(m_VcaCtrlCfg.data + mvnet::layout::vcaCtrlEntryOffset(c));
}

// --- preview --------------------------------------------------------------------------------

void CDlgPDCRuleCfg::startPreview() {
  MeasurePreview(m_preview, m_previewScreenRect, Lock(), m_draw);
  m_lPlayHandle = StartLivePreview(loginId, m_iCurChannel, m_preview);
  // The negative handle stays in m_lPlayHandle, where stopPreview and the destructor take it to
  // mean that nothing is running.
  if (m_lPlayHandle < 0) {
    client::langBox("预览失败", "Preview failed", this);
    return;
  }
  // When this fails the stream goes on without the overlay, and it still has to be stopped as
  // usual.
  if (!MVNET_RigisterDrawFun(m_lPlayHandle, PDCDrawCallback, 0)) {
    log(FALSE, "", "MVNET_RigisterDrawFun Fail");
    client::langBox("设置预览画图回调失败", "Failed to set the preview's draw callback", this);
  }
}

// Must not be called with Lock() held: stopping waits for a running callback, which may itself be
// waiting for that lock, and neither would ever finish. Having no stream counts as success, so
// close() shows no error for a preview that never started.
bool CDlgPDCRuleCfg::stopPreview() {
  if (m_lPlayHandle < 0) return true;
  // Waits out a callback that is running.
  const BOOL ok = MVNET_StopRealPlay(m_lPlayHandle);
  // Cleared even when the stop failed, so the destructor does not try the same handle again.
  m_lPlayHandle = -1;
  return ok != FALSE;
}

void CDlgPDCRuleCfg::close() {
  // The failure box below runs its own message loop, so a second cancel could arrive before
  // EndDialog; the flag turns it away.
  if (m_bClosed) return;
  m_bClosed = true;
  // The callback stops finding the dialog before its stream ends.
  ForgetOpenDialog(Lock(), g_pPdcDlg, this);
  if (!stopPreview()) client::langBox("停止预览失败", "Failed to stop the preview", this);
  EndDialog(IDCANCEL);
}

// Escape, the window's close box and the exit button all arrive here, so each of them goes through
// the ordered shutdown in close().
void CDlgPDCRuleCfg::OnCancel() { close(); }

// --- start-up and channels ------------------------------------------------------------------

BOOL CDlgPDCRuleCfg::OnInitDialog() {
  CDialog::OnInitDialog();
  FitPreview(*this, m_preview);
  {
    // The drawing state is reset and the pointer published under one lock, so a callback that
    // finds the dialog also finds a fresh m_draw.
    std::lock_guard lk(Lock());
    g_pPdcDlg = this;
    m_draw = {};
  }
  // The limits of 31 here and 15 below equal the byte limits putText uses when the fields are
  // stored.
  static_cast<CEdit*>(GetDlgItem(IDC_PDC_EDIT_USER))->LimitText(31);
  static_cast<CEdit*>(GetDlgItem(IDC_PDC_EDIT_PASSWORD))->LimitText(15);
  m_iCurChannel = startChannel;
  // The label counts from 1 whatever startChannel is; what ties an item to its channel is its
  // index, added to startChannel in OnSelchangeChan. The list must therefore stay unsorted and
  // without gaps.
  for (int i = 0; i < channelCountShown(); ++i) {
    CString t;
    t.Format("VCA Chan%d", i + 1);
    m_comboChan.AddString(t);
  }
  m_comboChan.SetCurSel(0);
  m_comboType.SetCurSel(0);
  // SetCurSel sends no selection-change message, so the first channel has to be loaded explicitly.
  loadChannel();
  return TRUE;
}

// Expects m_iCurChannel to be set already. It replaces the records, the shapes, the preview and
// the form together, so edits not yet sent are lost unless the caller has dealt with them first,
// as OnSelchangeChan does.
void CDlgPDCRuleCfg::loadChannel() {
  m_struRule = {};
  DWORD returned = 0;
  m_bRuleRead = MVNET_GetDVRConfig(loginId, MVNET_GET_PDC_RULECFG, m_iCurChannel, &m_struRule,
                                   sizeof(m_struRule), &returned) != FALSE;
  log(m_bRuleRead, "MVNET_GET_PDC_RULECFG Success", "MVNET_GET_PDC_RULECFG Fail");
  if (!m_bRuleRead) {
    // Drops whatever a failed call may have written, so the form shows an empty rule, not a
    // partial one.
    m_struRule = {};
    client::langBox("获取PDC配置失败", "Failed to get the people-counting rule", this);
  }
  {
    // The lock covers only the loading of the shapes. It must be released before stopPreview,
    // which waits for the callback.
    std::lock_guard lk(Lock());
    PdcLoadShapes(m_draw, m_struRule);
  }
  stopPreview();
  startPreview();
  m_bRuleEnable = m_struRule.enable ? 1 : 0;

  // The switch row comes from the control record already in memory, not from a fresh read. If the
  // channel has no entry, the check box and the stream combo keep what they showed.
  if (const MVNET_VCA_CTRL_ENTRY* e = entry()) {
    m_bVcaEnable = e->enable ? 1 : 0;
    m_comboStreamVca.SetCurSel(e->streamWithVca ? 1 : 0);
  }
  m_comboType.SetCurSel(0);

  m_struSource = {};
  m_bSourceRead = MVNET_GetDVRConfig(loginId, MVNET_GET_PU_STREAMCFG, m_iCurChannel, &m_struSource,
                                     sizeof(m_struSource), &returned) != FALSE;
  log(m_bSourceRead, "MVNET_GET_PU_STREAMCFG Succ", "MVNET_GET_PU_STREAMCFG fail");
  if (!m_bSourceRead) {
    m_struSource = {};
    client::langBox("获取前端取流设备信息失败", "Failed to get the front-end stream source", this);
  }
  showSource();
  // Must follow showSource, which puts the port, user and check values in members only; this call
  // moves them into the controls.
  UpdateData(FALSE);
  // What a channel change compares the form with: the records as shown, read back the way
  // their 设置 reads them.
  m_loadedRule = shownRule();
  // The raw record would not do as a snapshot: a use-server byte of 5 is shown as a tick and read
  // back as 1, so a form nobody touched would look edited.
  m_loadedSource = shownSource();
}

// Starts from the stored rule, so fields without a control keep the device's values. It takes
// Lock() itself to copy the shapes, so the caller must not hold it.
MVNET_PDC_RULECFG CDlgPDCRuleCfg::shownRule() {
  MVNET_PDC_RULECFG r = m_struRule;
  r.enable = m_bRuleEnable ? 1 : 0;
  std::lock_guard lk(Lock());
  PdcStoreShapes(m_draw, &r);
  return r;
}

bool CDlgPDCRuleCfg::ruleEdited() {
  const MVNET_PDC_RULECFG r = shownRule();
  // A rule that could not be read never counts as edited. Otherwise a channel change would try to
  // send it, sendRule would refuse, and the user could not get away from the channel.
  return m_bRuleRead && std::memcmp(&r, &m_loadedRule, sizeof(r)) != 0;
}

bool CDlgPDCRuleCfg::sourceEdited() {
  const MVNET_PU_STREAMCFG s = shownSource();
  return m_bSourceRead && std::memcmp(&s, &m_loadedSource, sizeof(s)) != 0;
}

void CDlgPDCRuleCfg::showSource() {
  const MVNET_PU_STREAMCFG& s = m_struSource;
  const CString dvr = fieldText(s.sDevIP, sizeof(s.sDevIP), sizeof(s.sDevIP) - 1);
  m_ipDvr.SetAddress(static_cast<DWORD>(IPStringToInt(dvr)));
  m_wDvrPort = s.wDevPort;
  m_iDvrChannel = s.byChannel;
  // A value above 1 has no item in the list; -1 leaves the combo without a selection, which
  // keepOrTake later reads as "keep the byte".
  m_comboProtocol.SetCurSel(s.byTransProtocol <= 1 ? s.byTransProtocol : -1);
  m_comboStreamType.SetCurSel(s.byTransMode <= 1 ? s.byTransMode : -1);
  m_csUser = fieldText(s.sUserName, sizeof(s.sUserName), 31);
  m_csPassword = fieldText(s.sPassword, sizeof(s.sPassword), 15);
  m_bUseServer = s.byUseStreamServer ? 1 : 0;
  const CString server = fieldText(s.sStreamServerIP, sizeof(s.sStreamServerIP), sizeof(s.sStreamServerIP) - 1);
  m_ipServer.SetAddress(static_cast<DWORD>(IPStringToInt(server)));
  m_wServerPort = s.wStreamServerPort;
  m_comboServerProtocol.SetCurSel(s.byStreamServerTransport <= 1 ? s.byStreamServerTransport : -1);
}

// The switch row as shown differs from the channel's control entry.
bool CDlgPDCRuleCfg::ctrlEdited() {
  // Both sides are reduced to on or off before comparing, so an enable byte of 5 matches a ticked
  // box. A channel without an entry has nothing to send and is never edited.
  const MVNET_VCA_CTRL_ENTRY* e = entry();
  return e != nullptr && ((m_bVcaEnable != 0) != (e->enable != 0) ||
                          m_comboStreamVca.GetCurSel() != (e->streamWithVca ? 1 : 0));
}

void CDlgPDCRuleCfg::OnSelchangeChan() {
  const Edits edits{[this] { return ruleEdited() || sourceEdited() || ctrlEdited(); },
                    [this] {
                      // Sends only what was edited, in the order rule, source, switch. The first
                      // failure stops the chain, but records written before it stay on the device.
                      return (!ruleEdited() || sendRule()) && (!sourceEdited() || sendSource()) &&
                             (!ctrlEdited() || sendCtrl());
                    }};
  if (!readFormForCombo(m_comboChan, m_iCurChannel - startChannel, edits)) return;
  const int sel = m_comboChan.GetCurSel();
  if (sel < 0) return;
  // Changed only after the edits were dealt with, because entry() and the send methods take their
  // target from m_iCurChannel; moving it earlier would write the old channel's form to the new
  // one.
  m_iCurChannel = startChannel + sel;
  loadChannel();
}

// --- drawing --------------------------------------------------------------------------------

void CDlgPDCRuleCfg::OnBtnDrawPolygon() {
  // The draw callback reads m_draw too, so even a mere change of mode needs the lock.
  std::lock_guard lk(Lock());
  PdcSetMode(m_draw, PdcDrawMode::Polygon);
}

void CDlgPDCRuleCfg::OnBtnDrawDirection() {
  std::lock_guard lk(Lock());
  PdcSetMode(m_draw, PdcDrawMode::Direction);
}

BOOL CDlgPDCRuleCfg::PreTranslateMessage(MSG* msg) {
  PdcMouse m;
  // Messages are caught here before they reach the preview control, so clicks on it can be used
  // for drawing. Everything but these four goes straight to the base class.
  switch (msg->message) {
    case WM_MOUSEMOVE: m = PdcMouse::Move; break;
    case WM_LBUTTONDOWN: m = PdcMouse::LeftDown; break;
    case WM_LBUTTONUP: m = PdcMouse::LeftUp; break;
    case WM_RBUTTONDOWN: m = PdcMouse::RightDown; break;
    default: return CDialog::PreTranslateMessage(msg);
  }
  bool inside = false, ctrl = false;
  NORM_POINT at{};
  ReadCursorOn(m_preview, &inside, &at, &ctrl);
  PdcEditResult r;
  {
    // The lock ends with this block, before any message box opens. A box runs a message loop on
    // this same thread, and a WM_PDC_PROMPT handled there would try to lock the mutex again.
    std::lock_guard lk(Lock());
    r = PdcHandleMouse(m_draw, m, ctrl, inside, at);
  }
  if (r.quadrilateral) client::langBox("人数统计规则为4边形", "The counting region is a quadrilateral", this);
  prompt(r.prompt);
  // A consumed message goes no further, so a click used for drawing does not also act on a
  // control.
  if (r.consumed) return TRUE;
  return CDialog::PreTranslateMessage(msg);
}

// Shows prompts that arose while the overlay was painted. They are moved to a local array under
// the lock and shown after it is released, for the same reason as in PreTranslateMessage; prompt()
// skips slots holding None.
LRESULT CDlgPDCRuleCfg::OnPdcPrompt(WPARAM, LPARAM) {
  Prompt pending[2];
  {
    std::lock_guard lk(Lock());
    TakePdcPrompts(m_draw, pending);
  }
  for (Prompt p : pending) prompt(p);
  return 0;
}

// Static, so it reaches the dialog only through g_pPdcDlg. The plan is made from m_draw, and
// PaintPdcOverlay is handed over as a separate step that draws it. Message boxes do not belong in
// here; WM_PDC_PROMPT takes the prompts to OnPdcPrompt.
void CDlgPDCRuleCfg::PDCDrawCallback(LONG, HDC dc, DWORD) {
  PaintOpenDialog(
      Lock(), g_pPdcDlg, dc, WM_PDC_PROMPT, [](CDlgPDCRuleCfg& d) { return PlanPdcOverlay(d.m_draw); },
      PaintPdcOverlay);
}

// --- buttons --------------------------------------------------------------------------------

void CDlgPDCRuleCfg::OnBtnSetRule() {
  if (!UpdateData(TRUE)) return;  // the failed check has shown its box
  sendRule();
}

bool CDlgPDCRuleCfg::sendRule() {
  // Without a successful read m_struRule is zeros, and sending it would wipe the fields this form
  // does not show.
  if (!m_bRuleRead) {
    client::langBox("获取PDC配置失败", "Failed to get the people-counting rule", this);
    return false;
  }
  // After a failed write m_struRule holds the form's values while m_loadedRule still holds the old
  // ones, so ruleEdited goes on reporting the edit and it can be sent again.
  m_struRule = shownRule();
  const BOOL ok = MVNET_SetDVRConfig(loginId, MVNET_SET_PDC_RULECFG, m_iCurChannel, &m_struRule, sizeof(m_struRule));
  log(ok, "MVNET_SET_PDC_RULECFG", "MVNET_SET_PDC_RULECFG");
  if (!ok) {
    client::langBox("设置PDC配置失败", "Failed to set the people-counting rule", this);
    return false;
  }
  m_loadedRule = m_struRule;
  return true;
}

void CDlgPDCRuleCfg::OnBtnSetVcaCtrl() {
  if (!UpdateData(TRUE)) return;  // the failed check has shown its box
  sendCtrl();
}

bool CDlgPDCRuleCfg::sendCtrl() {
  MVNET_VCA_CTRL_ENTRY* e = entry();
  if (e == nullptr) return false;
  // The entry keeps what the device holds until the write succeeds.
  const MVNET_VCA_CTRL_ENTRY held = *e;
  e->enable = m_bVcaEnable ? 1 : 0;
  // Written whatever the entry held before, so enabling or disabling here also turns a channel
  // with another analysis type into people counting.
  e->vcaType = kPeopleCountingType;
  // Without a selection GetCurSel gives -1, which a plain cast would store as 255; max makes it 0,
  // the "否" item.
  e->streamWithVca = static_cast<uint8_t>(std::max(0, m_comboStreamVca.GetCurSel()));
  // The control record holds every analysis channel's entry, so it goes on channel 0.
  const BOOL ok = MVNET_SetDVRConfig(loginId, MVNET_SET_VCA_CTRLCFG, 0, &m_VcaCtrlCfg, sizeof(m_VcaCtrlCfg));
  log(ok, "MVNET_SET_VCA_CTRLCFG", "MVNET_SET_VCA_CTRLCFG");
  char fmt[128], text[160];
  if (ok) SelectLangText(fmt, "设置智能通道%d成功", "Set VCA channel %d successfully");
  else SelectLangText(fmt, "设置智能通道%d失败", "Failed to set VCA channel %d");
  std::snprintf(text, sizeof(text), fmt, m_iCurChannel);
  // ctrlEdited compares the form with this entry and has no snapshot of its own. Restoring the
  // entry keeps the edit pending, and keeps a later write for another channel from carrying the
  // refused values along.
  if (!ok) *e = held;
  AfxMessageBox(text);
  return ok != FALSE;
}

void CDlgPDCRuleCfg::OnBtnSetSource() {
  if (!UpdateData(TRUE)) return;  // the failed check has shown its box
  sendSource();
}

bool CDlgPDCRuleCfg::sendSource() {
  if (!m_bSourceRead) {
    client::langBox("获取前端取流设备信息失败", "Failed to get the front-end stream source", this);
    return false;
  }
  // Same scheme as sendRule: the snapshot below moves only after the device took the record, so a
  // failed write leaves the source marked as edited.
  m_struSource = shownSource();
  const BOOL ok = MVNET_SetDVRConfig(loginId, MVNET_SET_PU_STREAMCFG, m_iCurChannel, &m_struSource, sizeof(m_struSource));
  log(ok, "MVNET_SET_PU_STREAMCFG Succ", "MVNET_SET_PU_STREAMCFG fail");
  if (!ok) {
    client::langBox("设置前端取流设备信息失败", "Failed to set the front-end stream source", this);
    return false;
  }
  m_loadedSource = m_struSource;
  return true;
}

// Rebuilds the source record from the form on top of m_struSource, so bytes without a control are
// kept. It changes no member, which lets sourceEdited call it just to compare.
MVNET_PU_STREAMCFG CDlgPDCRuleCfg::shownSource() {
  MVNET_PU_STREAMCFG s = m_struSource;
  DWORD address = 0;
  m_ipDvr.GetAddress(address);
  putText(s.sDevIP, sizeof(s.sDevIP), IPIntToString(static_cast<int32_t>(address)).c_str(), sizeof(s.sDevIP) - 1);
  s.wDevPort = m_wDvrPort;
  // The record has one byte for the channel. Clamping turns 300 into 255, where a plain cast would
  // wrap it to 44.
  s.byChannel = static_cast<uint8_t>(std::clamp(m_iDvrChannel, 0, 255));
  // A value the two-item combos cannot show (MCAST 2, RTP 3) left them without a selection; it
  // stays as the device gave it.
  keepOrTake(m_comboProtocol, &s.byTransProtocol);
  keepOrTake(m_comboStreamType, &s.byTransMode);
  putText(s.sUserName, sizeof(s.sUserName), m_csUser, 31);
  putText(s.sPassword, sizeof(s.sPassword), m_csPassword, 15);
  s.byUseStreamServer = m_bUseServer ? 1 : 0;
  m_ipServer.GetAddress(address);
  putText(s.sStreamServerIP, sizeof(s.sStreamServerIP), IPIntToString(static_cast<int32_t>(address)).c_str(),
          sizeof(s.sStreamServerIP) - 1);
  s.wStreamServerPort = m_wServerPort;
  keepOrTake(m_comboServerProtocol, &s.byStreamServerTransport);
  return s;
}

void CDlgPDCRuleCfg::OnBtnCalibration() {
  CDlgPDCCalibration dlg;
  dlg.loginId = loginId;
  dlg.deviceIndex = deviceIndex;
  dlg.channel = m_iCurChannel;
  // The calibration captures its still from this preview, so the stream must keep running until
  // DoModal returns. The modal dialog disables this one meanwhile, and the channel cannot be
  // switched underneath it.
  dlg.realHandle = m_lPlayHandle;
  dlg.DoModal();
}

void CDlgPDCRuleCfg::OnBtnFlowQuery() {
  CDlgPDCSearch dlg;
  dlg.loginId = loginId;
  dlg.channel = m_iCurChannel;
  dlg.deviceIndex = deviceIndex;
  dlg.DoModal();
}

// Acts on the device at once, without asking first; success shows only in the log.
void CDlgPDCRuleCfg::OnBtnReset() {
  const BOOL ok = MVNET_ResetCounter(loginId, m_iCurChannel);
  log(ok, "MVNET_ResetCounter", "MVNET_ResetCounter");
  if (!ok) client::langBox("人流量统计重置失败", "Failed to reset the people counter", this);
}
