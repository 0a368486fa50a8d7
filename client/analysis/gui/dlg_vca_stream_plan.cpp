/*
 * Edits, one slot at a time, the weekly stream plan that the open analyser dialog holds in memory.
 * The day and segment combos pick a slot, showSlot fills the controls from it and shownSlot builds
 * a slot back from them. The slot built right after showing is kept as the baseline, and a byte
 * comparison with it tells whether the form holds unstored edits. 确定 writes the built slot into
 * the owner's plan. Slots are reached through m_pOwner, so the owner must be found at opening
 * before one is shown.
 */
#include "dlg_vca_stream_plan.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>

#include <analysis/field_text.h>
#include <analysis/front_account.h>
#include <shell/client_helpers.h>

#include "dlg_vca_analyzer_cfg.h"

using namespace mfc;
using namespace client::analysis;

namespace {

mfc::DialogTemplate planTemplate() {
  using K = Kind;
  // Item order is part of the data: the index is used directly as day, segment, transport or
  // stream value, so 星期一 is day 0 and 子码流 is stored as 1.
  std::vector<ControlTemplate> c = {
      {IDC_CMB_PLAN_DAY, K::DropList, "星期一\n星期二\n星期三\n星期四\n星期五\n星期六\n星期天", 10, 10, 90, 200, 0},
      {IDC_CMB_PLAN_SEGMENT, K::DropList, "时间段1\n时间段2\n时间段3\n时间段4", 110, 10, 90, 150, 0},
      // the segment's times: the hour and minute it starts, the hour and minute it stops
      {0, K::Static, "开始时", 10, 42, 44, 20, 0},
      {IDC_EDIT_PLAN_START_HOUR, K::Edit, "", 56, 40, 34, 22, kNumber},
      {0, K::Static, "分", 96, 42, 16, 20, 0},
      {IDC_EDIT_PLAN_START_MIN, K::Edit, "", 114, 40, 34, 22, kNumber},
      {0, K::Static, "结束时", 170, 42, 44, 20, 0},
      {IDC_EDIT_PLAN_STOP_HOUR, K::Edit, "", 216, 40, 34, 22, kNumber},
      {0, K::Static, "分", 256, 42, 16, 20, 0},
      {IDC_EDIT_PLAN_STOP_MIN, K::Edit, "", 274, 40, 34, 22, kNumber},
      {0, K::Static, "DVR IP", 10, 76, 70, 20, 0},
      {IDC_IP_PLAN_DEVICE, K::IPAddress, "", 85, 74, 150, 22, 0},
      {0, K::Static, "端口号", 245, 76, 50, 20, 0},
      {IDC_EDIT_PLAN_DEVICE_PORT, K::Edit, "", 300, 74, 68, 22, kNumber},
      {0, K::Static, "通道号", 10, 106, 70, 20, 0},
      {IDC_EDIT_PLAN_CHANNEL, K::Edit, "", 85, 104, 50, 22, kNumber},
      {IDC_CMB_PLAN_TRANSPORT, K::DropList, "TCP\nUDP", 145, 104, 90, 100, 0},
      {IDC_CMB_PLAN_STREAM, K::DropList, "主码流\n子码流", 245, 104, 90, 100, 0},
      {0, K::Static, "账号", 10, 136, 70, 20, 0},
      {IDC_EDIT_PLAN_USER, K::Edit, "", 85, 134, 120, 22, 0},
      {0, K::Static, "密码", 215, 136, 40, 20, 0},
      {IDC_EDIT_PLAN_PASSWORD, K::Password, "", 260, 134, 108, 22, 0},
      {IDC_CHK_PLAN_SERVER, K::Check, "是否启用流媒体服务器", 10, 170, 200, 20, 0},
      {IDC_IP_PLAN_SERVER, K::IPAddress, "", 10, 196, 150, 22, 0},
      {0, K::Static, "端口号", 170, 198, 50, 20, 0},
      {IDC_EDIT_PLAN_SERVER_PORT, K::Edit, "", 225, 196, 60, 22, kNumber},
      {IDC_CMB_PLAN_SERVER_TRANSPORT, K::DropList, "TCP协议\nUDP协议", 290, 196, 80, 100, 0},
      {IDC_BTN_PLAN_OK, K::DefButton, "确定", 210, 234, 70, 26, 0},  // Enter stores the slot
      {IDC_BTN_PLAN_EXIT, K::Button, "退出", 290, 234, 70, 26, 0},
  };
  return {IDD_DLG_VCA_STREAM_PLAN, "智能分析仪取流计划配置", 380, 310, Units::Pixels, 0, std::move(c)};
}
const mfc::DialogTemplateRegistrar kPlanTemplate(planTemplate());

// The two-item transport combos show 0 and 1; a value beyond them (multicast, RTP) shows no
// item and is kept as it is unless an item is chosen.
int transportItem(uint8_t value) { return value <= 1 ? value : -1; }
// With nothing chosen (item -1) the held byte comes back: a held 3 shows no item and stays 3,
// while choosing item 1 gives 1.
uint8_t transportValue(int item, uint8_t held) { return item >= 0 ? static_cast<uint8_t>(item) : held; }

DWORD addressOf(const char* field, size_t width) {
  const std::string text = ReadFieldText(field, width);
  return static_cast<DWORD>(IPStringToInt(text.c_str()));
}

// A blank control clears the field (it never was an address); else its dotted text.
void storeAddress(const CIPAddressCtrl& ctrl, char* field, size_t width) {
  // Zeroing the full width leaves no tail of a longer old text, which would otherwise count in the
  // byte comparison of slots.
  std::memset(field, 0, width);
  if (ctrl.IsBlank()) return;
  DWORD v = 0;
  ctrl.GetAddress(v);
  // The cast keeps all 32 bits; a first octet of 192 sets the top bit, so the value is negative as
  // int32_t.
  WriteFieldText(field, width, IPIntToString(static_cast<int32_t>(v)).c_str());
}

}  // namespace

BEGIN_MESSAGE_MAP(CDlgVcaStreamPlan, CDlgVcaBase)
  ON_CBN_SELCHANGE(IDC_CMB_PLAN_DAY, OnSelchangeDay)
  ON_CBN_SELCHANGE(IDC_CMB_PLAN_SEGMENT, OnSelchangeSegment)
  ON_BN_CLICKED(IDC_CHK_PLAN_SERVER, OnChkServer)
  ON_BN_CLICKED(IDC_BTN_PLAN_OK, OnBtnOk)
  ON_BN_CLICKED(IDC_BTN_PLAN_EXIT, OnBtnExit)
END_MESSAGE_MAP()

CDlgVcaStreamPlan::CDlgVcaStreamPlan() : CDlgVcaBase(IDD_DLG_VCA_STREAM_PLAN) {}

// Combos and address controls are only bound here, their contents are not exchanged: showSlot and
// shownSlot set and read them directly. Edits and the check go through members, in the direction
// UpdateData gives.
void CDlgVcaStreamPlan::DoDataExchange(CDataExchange* dx) {
  CDialog::DoDataExchange(dx);
  DDX_Control(dx, IDC_CMB_PLAN_DAY, m_comboDay);
  DDX_Control(dx, IDC_CMB_PLAN_SEGMENT, m_comboSegment);
  DDX_Control(dx, IDC_CMB_PLAN_SERVER_TRANSPORT, m_comboServerTransport);
  DDX_Control(dx, IDC_CMB_PLAN_TRANSPORT, m_comboTransport);
  DDX_Control(dx, IDC_CMB_PLAN_STREAM, m_comboStream);
  DDX_Control(dx, IDC_IP_PLAN_SERVER, m_ipServer);
  DDX_Control(dx, IDC_IP_PLAN_DEVICE, m_ipDevice);
  // Same order as m_time, which showSlot and shownSlot index by position.
  const int timeIds[4] = {IDC_EDIT_PLAN_START_HOUR, IDC_EDIT_PLAN_START_MIN, IDC_EDIT_PLAN_STOP_HOUR,
                          IDC_EDIT_PLAN_STOP_MIN};
  // Each value must fit its byte or word in the slot: a wider one is refused, not cut.
  for (int i = 0; i < 4; ++i) {
    DDX_Text(dx, timeIds[i], m_time[i]);
    // Must directly follow its DDX_Text, because MFC returns the focus to the control exchanged
    // last when a check fails. 255 passes, 256 does not.
    DDV_MinMaxInt(dx, m_time[i], 0, UINT8_MAX);
  }
  DDX_Check(dx, IDC_CHK_PLAN_SERVER, m_bUseServer);
  DDX_Text(dx, IDC_EDIT_PLAN_SERVER_PORT, m_iServerPort);
  DDV_MinMaxInt(dx, m_iServerPort, 0, UINT16_MAX);
  DDX_Text(dx, IDC_EDIT_PLAN_DEVICE_PORT, m_iDevicePort);
  DDV_MinMaxInt(dx, m_iDevicePort, 0, UINT16_MAX);
  DDX_Text(dx, IDC_EDIT_PLAN_CHANNEL, m_iChannel);
  DDV_MinMaxInt(dx, m_iChannel, 0, UINT8_MAX);
  DDX_Text(dx, IDC_EDIT_PLAN_USER, m_csUser);
  DDX_Text(dx, IDC_EDIT_PLAN_PASSWORD, m_csPassword);
}

BOOL CDlgVcaStreamPlan::OnInitDialog() {
  CDialog::OnInitDialog();
  m_pOwner = CDlgVcaAnalyzerCfg::Open();
  if (m_pOwner == nullptr) {  // the plan belongs to an open analyser dialog
    // Returning before showSlot matters: it would dereference the null owner.
    EndDialog(IDCANCEL);
    return TRUE;
  }
  // In MFC SetCurSel sends no selection notification, so the first slot needs the explicit
  // showSlot below.
  m_comboDay.SetCurSel(0);
  m_comboSegment.SetCurSel(0);
  showSlot();
  return TRUE;
}

// Another slot fills the form; what the shown slot holds unstored is stored or dropped as the
// user says.
void CDlgVcaStreamPlan::OnSelchangeDay() {
  // Until showSlot runs, m_iSlot still names the slot being left, so a store made while the user
  // is asked lands there and not in the newly selected slot.
  if (readFormForCombo(m_comboDay, m_iShownDay, slotEdits())) showSlot();
}

void CDlgVcaStreamPlan::OnSelchangeSegment() {
  if (readFormForCombo(m_comboSegment, m_iShownSegment, slotEdits())) showSlot();
}

CDlgVcaBase::Edits CDlgVcaStreamPlan::slotEdits() {
  return {[this] {
            // Comparing whole slots works because shownSlot starts from the stored slot and
            // m_source: fields without a control are the same on both sides.
            const VORN_STREAM_SLOT s = shownSlot();
            return std::memcmp(&s, &m_loadedSlot, sizeof(s)) != 0;
          },
          [this] {
            OnBtnOk();
            return true;
          }};
}

void CDlgVcaStreamPlan::showSlot() {
  // GetCurSel gives -1 when nothing is selected; the clamp turns that into the first day, and
  // likewise the first segment, so the slot index stays within the plan.
  m_iShownDay = std::clamp(m_comboDay.GetCurSel(), 0, kVornDays - 1);
  m_iShownSegment = std::clamp(m_comboSegment.GetCurSel(), 0, kVornSegments - 1);
  m_iSlot = vornSlot(m_iShownDay, m_iShownSegment);
  const VORN_STREAM_SLOT& s = m_pOwner->m_stream->slot[m_iSlot];
  m_time[0] = s.startHour;
  m_time[1] = s.startMin;
  m_time[2] = s.stopHour;
  m_time[3] = s.stopMin;
  // The full source is kept, not just the shown fields, so that shownSlot can carry over what the
  // form has no control for.
  m_source = s.source;
  const FrontAccount front = ReadFrontAccount(m_source);
  // An empty address blanks the control instead of showing zeros, and storeAddress turns a blank
  // control back into an empty field.
  if (front.address.empty()) m_ipDevice.ClearAddress();
  else m_ipDevice.SetAddress(addressOf(m_source.sDevIP, sizeof(m_source.sDevIP)));
  m_iDevicePort = m_source.wDevPort;
  m_iChannel = m_source.byChannel;
  m_comboTransport.SetCurSel(transportItem(m_source.byTransProtocol));
  // A mode above 1 selects no item, and shownSlot then leaves the byte as it was.
  m_comboStream.SetCurSel(m_source.byTransMode <= 1 ? m_source.byTransMode : -1);
  m_csUser = front.user.c_str();
  m_csPassword = front.password.c_str();
  m_bUseServer = m_source.byUseStreamServer ? 1 : 0;
  if (ReadFieldText(m_source.sStreamServerIP, sizeof(m_source.sStreamServerIP)).empty())
    m_ipServer.ClearAddress();
  else
    m_ipServer.SetAddress(addressOf(m_source.sStreamServerIP, sizeof(m_source.sStreamServerIP)));
  m_iServerPort = m_source.wStreamServerPort;
  m_comboServerTransport.SetCurSel(transportItem(m_source.byStreamServerTransport));
  // The members must reach the controls before OnChkServer, which reads the check back from its
  // control: in the other order the previous slot's check would overwrite m_bUseServer.
  UpdateData(FALSE);
  OnChkServer();
  // Built from the controls rather than copied from the plan, so that what the round trip alone
  // changes is not taken for an edit: a byUseStreamServer of 5 is rebuilt as 1 here and again in
  // the later comparison.
  m_loadedSlot = shownSlot();
}

void CDlgVcaStreamPlan::OnChkServer() {
  // Only the check: a value being typed elsewhere is judged when it is stored.
  m_bUseServer = static_cast<CButton*>(GetDlgItem(IDC_CHK_PLAN_SERVER))->GetCheck() != 0;
  // Disabling leaves the contents alone, so shownSlot still stores the server's address, port and
  // transport while the check is off.
  m_ipServer.EnableWindow(m_bUseServer != 0);
  GetDlgItem(IDC_EDIT_PLAN_SERVER_PORT)->EnableWindow(m_bUseServer != 0);
  m_comboServerTransport.EnableWindow(m_bUseServer != 0);
}

void CDlgVcaStreamPlan::OnBtnOk() {
  // Brings the edits and the check into the members, which shownSlot reads; on failure the plan is
  // left unchanged.
  if (!UpdateData(TRUE)) return;  // the failed check has shown its box
  VORN_STREAM_SLOT& s = m_pOwner->m_stream->slot[m_iSlot];
  s = shownSlot();
  // Source and baseline both move to what was stored, so the next comparison finds no edits until
  // the form changes again. The dialog stays open for other slots.
  m_source = s.source;
  m_loadedSlot = s;
}

VORN_STREAM_SLOT CDlgVcaStreamPlan::shownSlot() {
  // Starting from the stored slot preserves whatever the lines below do not set.
  VORN_STREAM_SLOT s = m_pOwner->m_stream->slot[m_iSlot];
  // Stored as typed within the byte; the device judges the window.
  s.startHour = static_cast<uint8_t>(m_time[0]);
  s.startMin = static_cast<uint8_t>(m_time[1]);
  s.stopHour = static_cast<uint8_t>(m_time[2]);
  s.stopMin = static_cast<uint8_t>(m_time[3]);
  MVNET_PU_STREAMCFG src = m_source;
  storeAddress(m_ipDevice, src.sDevIP, sizeof(src.sDevIP));
  // The narrowing loses nothing once UpdateData(TRUE) has passed: its checks hold ports to 65535
  // and the channel to 255.
  src.wDevPort = static_cast<uint16_t>(m_iDevicePort);
  src.byChannel = static_cast<uint8_t>(m_iChannel);
  src.byTransProtocol = transportValue(m_comboTransport.GetCurSel(), src.byTransProtocol);
  if (m_comboStream.GetCurSel() >= 0) src.byTransMode = static_cast<uint8_t>(m_comboStream.GetCurSel());
  WriteFieldText(src.sUserName, sizeof(src.sUserName), m_csUser);
  WriteFieldText(src.sPassword, sizeof(src.sPassword), m_csPassword);
  src.byUseStreamServer = m_bUseServer ? 1 : 0;
  storeAddress(m_ipServer, src.sStreamServerIP, sizeof(src.sStreamServerIP));
  src.wStreamServerPort = static_cast<uint16_t>(m_iServerPort);
  src.byStreamServerTransport = transportValue(m_comboServerTransport.GetCurSel(), src.byStreamServerTransport);
  s.source = src;
  return s;
}

// Slots already stored with 确定 stay in the owner's plan; IDCANCEL takes nothing back.
void CDlgVcaStreamPlan::OnBtnExit() { EndDialog(IDCANCEL); }
