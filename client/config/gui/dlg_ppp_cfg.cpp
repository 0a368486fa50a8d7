/*
 * Moves the dial-up settings between a block of raw bytes, m_ppp, and the controls. The opener
 * fills m_ppp before the dialog runs; OnInitDialog shows it and OnBtnSet checks the texts, then
 * writes them back. The byte fields are handled one by one, the text fields through the table
 * kTexts, which both directions share so that they agree on place and width. Nothing is sent to a
 * device here.
 */
#include "dlg_ppp_cfg.h"

#include <config/field_text.h>

#include <widgets/lang_message_box.h>

#include "dlg_controls.h"
#include "port_resource.h"

using namespace mfc;
using namespace mvnet::portrec;
using namespace client::config;
using namespace client::config::controls;

MFC_DIALOG_TEMPLATE({IDD_DLG_PPP_CFG, "窄带传输电话拨号配置", 420, 330, Units::Pixels, 0, {
  {0, Kind::Static, "PPP模式", 15, 17, 80, 20, 0},
  {IDC_PPP_MODE, Kind::DropList, "主动\n被动", 100, 15, 100, 24, 0},
  {IDC_PPP_CALLBACK, Kind::Check, "回拨", 220, 17, 80, 20, 0},
  {0, Kind::Static, "回拨模式", 15, 47, 80, 20, 0},
  {IDC_PPP_CALLBACK_MODE, Kind::DropList, "拨入者指定\n预置回拨号\n", 100, 45, 100, 24, 0},
  {IDC_PPP_ENCRYPT, Kind::Check, "数据加密", 220, 47, 80, 20, 0},
  {0, Kind::Static, "远端IP", 15, 82, 80, 20, 0},
  {IDC_PPP_REMOTE_IP, Kind::Edit, "", 100, 80, 140, 22, 0},
  {0, Kind::Static, "本地IP", 15, 112, 80, 20, 0},
  {IDC_PPP_LOCAL_IP, Kind::Edit, "", 100, 110, 140, 22, 0},
  {0, Kind::Static, "掩码", 15, 142, 80, 20, 0},
  {IDC_PPP_MASK, Kind::Edit, "", 100, 140, 140, 22, 0},
  {0, Kind::Static, "用户名", 15, 172, 80, 20, 0},
  {IDC_PPP_USER, Kind::Edit, "", 100, 170, 140, 22, 0},
  {0, Kind::Static, "密码", 15, 202, 80, 20, 0},
  {IDC_PPP_PASSWORD, Kind::Password, "", 100, 200, 140, 22, 0},
  {0, Kind::Static, "校验", 15, 232, 80, 20, 0},
  {IDC_PPP_VERIFY, Kind::Password, "", 100, 230, 140, 22, 0},
  {0, Kind::Static, "电话号码", 15, 262, 80, 20, 0},
  {IDC_PPP_PHONE, Kind::Edit, "", 100, 260, 140, 22, 0},
  {IDC_PPP_SET, Kind::DefButton, "设置", 260, 290, 65, 26, 0},
  {IDC_PPP_CANCEL, Kind::Button, "取消", 335, 290, 65, 26, 0},
}});

BEGIN_MESSAGE_MAP(CDlgPPPCfg, CDialog)
  ON_BN_CLICKED(IDC_PPP_SET, OnBtnSet)
  ON_BN_CLICKED(IDC_PPP_CANCEL, OnBtnCancel)
END_MESSAGE_MAP()

namespace {
// Field offsets within the dial-up part.
constexpr size_t at(size_t recordOffset) { return recordOffset - kPppPart; }
// Ties an edit control to its text field in m_ppp: where the field starts and how many bytes it
// has.
struct TextField {
  UINT id;
  size_t offset;
  size_t width;
};
// A text field added here is both shown and stored. The verify edit is left out because it has no
// bytes of its own in the record.
constexpr TextField kTexts[] = {{IDC_PPP_REMOTE_IP, at(kPppRemoteIp), kPppIpSize},
                                {IDC_PPP_LOCAL_IP, at(kPppLocalIp), kPppIpSize},
                                {IDC_PPP_MASK, at(kPppMask), kPppIpSize},
                                {IDC_PPP_USER, at(kPppUser), kPppUserSize},
                                {IDC_PPP_PASSWORD, at(kPppPassword), kPppPasswordSize},
                                {IDC_PPP_PHONE, at(kPppPhone), kPppPhoneSize}};
}  // namespace

CDlgPPPCfg::CDlgPPPCfg() : CDialog(IDD_DLG_PPP_CFG) {}

BOOL CDlgPPPCfg::OnInitDialog() {
  CDialog::OnInitDialog();
  select(*this, IDC_PPP_MODE, m_ppp[at(kPppMode)]);
  select(*this, IDC_PPP_CALLBACK_MODE, m_ppp[at(kPppCallBackMode)]);
  setChecked(*this, IDC_PPP_CALLBACK, m_ppp[at(kPppCallBack)]);
  setChecked(*this, IDC_PPP_ENCRYPT, m_ppp[at(kPppEncrypt)]);
  for (const TextField& f : kTexts) SetDlgItemText(f.id, FieldText(m_ppp + f.offset, f.width).c_str());
  // Filled from the same bytes as the password edit, so a dialog whose password is not touched
  // passes the comparison in OnBtnSet.
  SetDlgItemText(IDC_PPP_VERIFY, FieldText(m_ppp + at(kPppPassword), kPppPasswordSize).c_str());
  return TRUE;
}

void CDlgPPPCfg::OnBtnSet() {
  // This check and the address check come before the first write, so a refused 设置 leaves m_ppp
  // unchanged and the dialog open for correction.
  if (text(*this, IDC_PPP_VERIFY) != text(*this, IDC_PPP_PASSWORD)) {
    client::langBox("密码校验不正确！", "Verify Password incorrect!", this);
    return;
  }
  // An address text that does not fit its 16 bytes with its end is refused, not cut.
  for (UINT id : {IDC_PPP_REMOTE_IP, IDC_PPP_LOCAL_IP, IDC_PPP_MASK})
    if (text(*this, id).size() > 15) {
      client::langBox("IP地址不能超过15个字符", "An IP address has at most 15 characters", this);
      return;
    }
  ComboToField(sel(*this, IDC_PPP_MODE), m_ppp[at(kPppMode)]);
  ComboToField(sel(*this, IDC_PPP_CALLBACK_MODE), m_ppp[at(kPppCallBackMode)]);
  // The check boxes are stored as one byte each, the same bytes OnInitDialog reads.
  m_ppp[at(kPppCallBack)] = static_cast<uint8_t>(checked(*this, IDC_PPP_CALLBACK));
  m_ppp[at(kPppEncrypt)] = static_cast<uint8_t>(checked(*this, IDC_PPP_ENCRYPT));
  for (const TextField& f : kTexts) SetFieldText(m_ppp + f.offset, f.width, text(*this, f.id));
  // IDOK tells the opener that m_ppp holds the new values. 取消 ends with IDCANCEL and has written
  // nothing.
  EndDialog(IDOK);
}

void CDlgPPPCfg::OnBtnCancel() { EndDialog(IDCANCEL); }
