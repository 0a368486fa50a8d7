/*
 * Fills the logo dialog and runs its buttons through the network SDK. OnInitDialog asks the device
 * for its decoder abilities and builds the channel list from the answer, so a caller has to set
 * only m_lLoginID before DoModal. Upload, show and hide take the chosen row, add m_iStartChan to
 * get the device's channel number, and do nothing while no row is chosen. Browsing only puts a
 * path in the edit field; the file itself is read when the upload button is pressed.
 */
#include "dlg_upload_logo.h"

#include <decoder/logo_file.h>
#include <decoder/stream_source.h>
#include <shell/main_window.h>
#include <widgets/lang_message_box.h>

#include <string>
#include <vector>

#include "decoder_boxes.h"

using namespace mfc;

MFC_DIALOG_TEMPLATE({IDD_DLG_UPLOAD_LOGO, "上传LOGO图片", 460, 260, Units::Pixels, 0, {
  {0, Kind::Static, "解码通道", 20, 20, 80, 20, 0},
  {IDC_LOGO_DEC_CHAN, Kind::DropList, "", 105, 18, 100, 24, 0},
  {IDC_LOGO_PATH, Kind::Edit, "", 20, 55, 320, 22, 0},
  {IDC_LOGO_BROWSE, Kind::Button, "浏览", 350, 53, 80, 26, 0},
  {0, Kind::Static, "X坐标", 20, 95, 50, 20, 0},
  {IDC_LOGO_X, Kind::Edit, "", 75, 93, 70, 22, kNumber},
  {0, Kind::Static, "Y坐标", 160, 95, 50, 20, 0},
  {IDC_LOGO_Y, Kind::Edit, "", 215, 93, 70, 22, kNumber},
  {IDC_LOGO_FLASH, Kind::Check, "闪烁", 20, 130, 80, 20, 0},
  {IDC_LOGO_TRANSLUCENT, Kind::Check, "半透明", 110, 130, 80, 20, 0},
  {IDC_LOGO_UPLOAD, Kind::Button, "上传LOGO", 20, 180, 95, 28, 0},
  {IDC_LOGO_SHOW, Kind::Button, "显示logo", 125, 180, 95, 28, 0},
  {IDC_LOGO_HIDE, Kind::Button, "隐藏logo", 230, 180, 95, 28, 0},
  {IDC_LOGO_EXIT, Kind::Button, "退出", 335, 180, 95, 28, 0},
}});

BEGIN_MESSAGE_MAP(CDlgUploadLogo, CDialog)
  ON_BN_CLICKED(IDC_LOGO_BROWSE, OnBtnBrowse)
  ON_BN_CLICKED(IDC_LOGO_UPLOAD, OnBtnUpload)
  ON_BN_CLICKED(IDC_LOGO_SHOW, OnBtnShow)
  ON_BN_CLICKED(IDC_LOGO_HIDE, OnBtnHide)
  ON_BN_CLICKED(IDC_LOGO_EXIT, OnBtnExit)
END_MESSAGE_MAP()

namespace {

// Text that parseNumber does not accept within 0 to 999999999 counts as 0, so a bad coordinate is
// sent as 0 and does not stop the upload.
uint32_t number(const CWnd& w) {
  long v = 0;
  return decoder::parseNumber(decoder::windowText(w), 0, 999999999, &v) ? static_cast<uint32_t>(v) : 0;
}

// Shows the SDK's own error text, the same for both languages, with an empty string in place of a
// null one. Call it straight after the failed call, before another SDK call can change the error.
void libraryErrorBox(CWnd* owner) {
  const char* msg = MVNET_GetErrorMsg(nullptr);
  client::langBox(msg ? msg : "", msg ? msg : "", owner);
}

}  // namespace

CDlgUploadLogo::CDlgUploadLogo(CWnd* parent) : CDialog(IDD_DLG_UPLOAD_LOGO, parent) {}

void CDlgUploadLogo::DoDataExchange(CDataExchange* dx) {
  CDialog::DoDataExchange(dx);
  DDX_Control(dx, IDC_LOGO_DEC_CHAN, m_comboDecChan);
  DDX_Control(dx, IDC_LOGO_PATH, m_editPath);
  DDX_Control(dx, IDC_LOGO_X, m_editX);
  DDX_Control(dx, IDC_LOGO_Y, m_editY);
  DDX_Control(dx, IDC_LOGO_FLASH, m_checkFlash);
  DDX_Control(dx, IDC_LOGO_TRANSLUCENT, m_checkTranslucent);
}

BOOL CDlgUploadLogo::OnInitDialog() {
  CDialog::OnInitDialog();
  // Nine digits give at most 999999999, the upper bound number() accepts, which also fits in 32
  // bits.
  m_editX.LimitText(9);
  m_editY.LimitText(9);
  MVNET_DECODER_ABILITY ability{};
  // On failure the dialog stays open with an empty channel list; GetCurSel then gives -1, so
  // upload, show and hide return at once.
  if (!MVNET_GetDeviceAbility(m_lLoginID, mvnet::layout::kAbilityDecoder, nullptr, 0,
                              reinterpret_cast<char*>(&ability), sizeof(ability))) {
    decoder::formatBox(this, "Error code:%lu", static_cast<unsigned long>(MVNET_GetLastError()));
    return TRUE;
  }
  m_iDecChanNum = ability.byDecChanNum;
  m_iStartChan = ability.byStartChan;
  // Row i stands for channel m_iStartChan + i: a first channel of 1 and a count of 4 give chan1 to
  // chan4, and row 2 is sent as channel 3.
  for (int i = 0; i < m_iDecChanNum; ++i) {
    CString item;
    item.Format("chan%d", m_iStartChan + i);
    m_comboDecChan.AddString(item);
  }
  // With no channel chosen the buttons would have no channel to act on.
  if (m_iDecChanNum > 0) m_comboDecChan.SetCurSel(0);
  return TRUE;
}

void CDlgUploadLogo::OnBtnBrowse() {
  CFileDialog dlg(TRUE, "*.bmp*", "a.bmp", 0, "All File(*.bmp*)|*.bmp*||", this);
  if (dlg.DoModal() == IDOK) m_editPath.SetWindowText(dlg.GetPathName());
}

void CDlgUploadLogo::OnBtnUpload() {
  const int i = m_comboDecChan.GetCurSel();
  if (i < 0) return;
  std::vector<char> data;
  // One byte past the library's limit is enough to know the file is too large for it.
  const auto r = decoder::readLogoFile(decoder::windowText(m_editPath), mvnet::layout::kMaxLogoBytes + 1, &data);
  switch (r) {
    case decoder::LogoRead::Ok:
      break;
    case decoder::LogoRead::Unreadable:
      client::langBox("无法打开LOGO文件!", "Cannot open the logo file!", this);
      return;
    case decoder::LogoRead::Empty:
      return;  // nothing to send, nothing to say
    case decoder::LogoRead::ShortRead:
      client::langBox("读取LOGO文件失败", "Reading the logo file failed", this);
      return;
    case decoder::LogoRead::TooLarge:
      // This case goes on to the upload call instead of returning, so the user gets the library's
      // own error text through libraryErrorBox.
      data.assign(mvnet::layout::kMaxLogoBytes + 1, 0);  // the library refuses it, unsent
      break;
  }
  MVNET_MATRIX_LOGO_CFG logo{};
  logo.dwLogoX = number(m_editX);
  logo.dwLogoY = number(m_editY);
  logo.byFlash = m_checkFlash.GetCheck() == BST_CHECKED ? 1 : 0;
  logo.byTranslucent = m_checkTranslucent.GetCheck() == BST_CHECKED ? 1 : 0;
  // The call takes only a pointer to the data, so this length must be the buffer's real size.
  logo.dwLogoLen = static_cast<uint32_t>(data.size());
  if (!MVNET_UploadLogo(m_lLoginID, static_cast<DWORD>(m_iStartChan + i), &logo, data.data())) {
    libraryErrorBox(this);
    return;
  }
  client::langBox("Upload logo succ", "Upload logo succ", this);
}

// Shared by show (onOff 1) and hide (onOff 2). The success text is passed for both languages, so
// it reads the same in either.
void CDlgUploadLogo::switchLogo(DWORD onOff, const char* success) {
  const int i = m_comboDecChan.GetCurSel();
  if (i < 0) return;
  if (!MVNET_LogoSwitch(m_lLoginID, static_cast<DWORD>(m_iStartChan + i), onOff)) {
    libraryErrorBox(this);
    return;
  }
  client::langBox(success, success, this);
}

void CDlgUploadLogo::OnBtnShow() { switchLogo(1, "Show Logo succ"); }
void CDlgUploadLogo::OnBtnHide() { switchLogo(2, "Hide Logo succ"); }
void CDlgUploadLogo::OnBtnExit() { EndDialog(IDCANCEL); }
