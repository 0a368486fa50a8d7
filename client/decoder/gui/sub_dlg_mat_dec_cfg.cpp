/*
 * Runs a tab page that caches, for each decode channel, the last switch state and scaling record
 * read from or accepted by the decoder. RefreshPage ties the page to the current device and
 * empties that cache; picking a channel reads its value, and the set buttons send what the value
 * list shows, updating the cache only on success. A list that differs from the cache is a choice
 * not yet set, and the user is asked about it before another channel is read. Button clicks go
 * through OnCommand first, which brings device and login up to date. Other buttons open modal
 * dialogs on the page's login.
 */
#include "sub_dlg_mat_dec_cfg.h"

#include <shell/client_helpers.h>
#include <shell/client_records.h>
#include <shell/main_window.h>
#include <widgets/lang_message_box.h>

#include <cstdio>

#include <decoder/stream_source.h>

#include "decoder_boxes.h"
#include "dlg_mat_dec_chan_status.h"
#include "dlg_mat_dec_device_status.h"
#include "dlg_mat_dynamic_decode.h"
#include "dlg_mat_display_chan.h"
#include "dlg_mat_loop_decode.h"
#include "dlg_mat_passive_decode.h"
#include "dlg_mat_remote_play.h"
#include "dlg_mat_tran_chan_cfg.h"
#include "dlg_upload_logo.h"

using namespace mfc;

// The row order of the two value lists is part of the protocol: the row index itself is sent as
// the value and compared with the one read. Row 0 is 关 or 真实显示, row 1 is 开 or 缩放显示, so reordering
// the texts would change what is sent.
MFC_DIALOG_TEMPLATE({IDD_SUB_DLG_MAT_DEC_CFG, "多路解码器配置", 780, 560, Units::Pixels,
                     kChildDialog, {
  {0, Kind::GroupBox, "解码通道开关", 10, 10, 370, 90, 0},
  {IDC_LIST_DEC_CHAN, Kind::DropList, "", 20, 35, 110, 24, 0},
  {IDC_LIST_DEC_OTHER, Kind::DropList, "关\n开", 140, 35, 80, 24, 0},
  {IDC_BTN_GET_ENABLE, Kind::Button, "获取", 230, 35, 65, 24, 0},
  {IDC_BTN_SET_ENABLE, Kind::Button, "设置", 305, 35, 65, 24, 0},
  {0, Kind::GroupBox, "解码通道缩放控制", 390, 10, 380, 90, 0},
  {IDC_LIST_DEC_CHAN2, Kind::DropList, "", 400, 35, 110, 24, 0},
  {IDC_LIST_DEC_OTHER2, Kind::DropList, "真实显示\n缩放显示", 520, 35, 90, 24, 0},
  {IDC_BTN_GET_SCALE, Kind::Button, "获取", 620, 35, 65, 24, 0},
  {IDC_BTN_SET_SCALE, Kind::Button, "设置", 695, 35, 65, 24, 0},
  {IDC_BTN_TRAN_CHAN, Kind::Button, "透明通道配置", 20, 120, 130, 28, 0},
  {IDC_BTN_DEC_CHAN_STATUS, Kind::Button, "解码通道状态", 160, 120, 130, 28, 0},
  {IDC_BTN_DYNAMIC_DECODE, Kind::Button, "动态解码", 300, 120, 130, 28, 0},
  {IDC_BTN_LOOP_DECODE, Kind::Button, "轮循", 440, 120, 130, 28, 0},
  {IDC_BTN_REMOTE_PLAY, Kind::Button, "远程回放", 580, 120, 130, 28, 0},
  {IDC_BTN_PASSIVE_DECODE, Kind::Button, "被动解码", 20, 160, 130, 28, 0},
  {IDC_BTN_DISPLAY_CHAN, Kind::Button, "显示通道", 160, 160, 130, 28, 0},
  {IDC_BTN_UPLOAD_LOGO, Kind::Button, "上传LOGO", 300, 160, 130, 28, 0},
  {IDC_BTN_DEVICE_STATUS, Kind::Button, "解码设备状态", 440, 160, 130, 28, 0},
  {IDC_BTN_MATRIX_ROW, Kind::Button, "矩阵行配置", 20, 200, 130, 28, 0},
  {IDC_BTN_MATRIX_COLUMN, Kind::Button, "矩阵列配置", 160, 200, 130, 28, 0},
  {IDC_BTN_MANUAL_VIEW, Kind::Button, "手动查看", 300, 200, 130, 28, 0},
  {IDC_BTN_MATRIX_CENTER, Kind::Button, "矩阵中心配置", 440, 200, 130, 28, 0},
}});

BEGIN_MESSAGE_MAP(CSubDlgMatDecCfg, CDialog)
  ON_CBN_SELCHANGE(IDC_LIST_DEC_CHAN, OnSelEnableChan)
  ON_BN_CLICKED(IDC_BTN_GET_ENABLE, OnBtnGetEnable)
  ON_BN_CLICKED(IDC_BTN_SET_ENABLE, OnBtnSetEnable)
  ON_CBN_SELCHANGE(IDC_LIST_DEC_CHAN2, OnSelScaleChan)
  ON_BN_CLICKED(IDC_BTN_GET_SCALE, OnBtnGetScale)
  ON_BN_CLICKED(IDC_BTN_SET_SCALE, OnBtnSetScale)
  ON_BN_CLICKED(IDC_BTN_DYNAMIC_DECODE, OnBtnDynamicDecode)
  ON_BN_CLICKED(IDC_BTN_DEC_CHAN_STATUS, OnBtnDecChanStatus)
  ON_BN_CLICKED(IDC_BTN_DEVICE_STATUS, OnBtnDeviceStatus)
  ON_BN_CLICKED(IDC_BTN_LOOP_DECODE, OnBtnLoopDecode)
  ON_BN_CLICKED(IDC_BTN_UPLOAD_LOGO, OnBtnUploadLogo)
  ON_BN_CLICKED(IDC_BTN_TRAN_CHAN, OnBtnTranChan)
  ON_BN_CLICKED(IDC_BTN_DISPLAY_CHAN, OnBtnDisplayChan)
  ON_BN_CLICKED(IDC_BTN_REMOTE_PLAY, OnBtnRemotePlay)
  ON_BN_CLICKED(IDC_BTN_PASSIVE_DECODE, OnBtnPassiveDecode)
  ON_BN_CLICKED(IDC_BTN_MATRIX_ROW, OnBtnNothing)
  ON_BN_CLICKED(IDC_BTN_MATRIX_COLUMN, OnBtnNothing)
  ON_BN_CLICKED(IDC_BTN_MANUAL_VIEW, OnBtnNothing)
  ON_BN_CLICKED(IDC_BTN_MATRIX_CENTER, OnBtnNothing)
END_MESSAGE_MAP()

CSubDlgMatDecCfg::CSubDlgMatDecCfg(CWnd* parent) : CDialog(IDD_SUB_DLG_MAT_DEC_CFG, parent) {
  // The member initialiser leaves zeros, which would pass for a good read; with -1 setScale
  // refuses until a record has really been read.
  for (long& e : m_cfgReadError) e = -1;
}

CSubDlgMatDecCfg::~CSubDlgMatDecCfg() {
  m_buffer.clear();
  m_buffer.shrink_to_fit();
  m_bufferUsed = m_bufferCount = 0;
}

void CSubDlgMatDecCfg::DoDataExchange(CDataExchange* dx) {
  CDialog::DoDataExchange(dx);
  DDX_Control(dx, IDC_LIST_DEC_CHAN, m_listDecChan);
  DDX_Control(dx, IDC_LIST_DEC_CHAN2, m_listDecChan2);
  DDX_Control(dx, IDC_LIST_DEC_OTHER, m_listDecOther);
  DDX_Control(dx, IDC_LIST_DEC_OTHER2, m_listDecOther2);
}

BOOL CSubDlgMatDecCfg::OnInitDialog() {
  CDialog::OnInitDialog();
  // Fill the host's tab area.
  if (CWnd* tab = GetParent()) {
    RECT r;
    tab->GetClientRect(&r);
    // AdjustRect with FALSE shrinks the tab control's client area to the part below its tabs.
    // Under a parent of another kind the page takes the whole client area.
    if (auto* t = dynamic_cast<CTabCtrl*>(tab)) t->AdjustRect(FALSE, &r);
    MoveWindow(&r);
  }
  UpdateData(FALSE);
  return TRUE;
}

// Points the page at the device now selected and lists its channels. No value is read here: both
// value lists stay blank until a channel is picked. Choices not yet set are dropped without a
// question, so a caller that wants to keep them must go through LeaveChoices first.
void CSubDlgMatDecCfg::RefreshPage() {
  const int d = g_pMainDlg ? g_pMainDlg->GetCurDeviceIndex() : -1;
  if (d < 0 || !client::MainWindow::IsDecoderDevice(d)) {
    // Greyed, and nothing of the decoder shown before: no channel, no value, no login to act on.
    m_lLoginID = -1;
    m_iDecChanNum = 0;
    m_device = -1;
    clearChannels();
    EnableWindow(FALSE);
    return;
  }
  const DEVICE_RECORD& dev = g_DeviceTable[d];
  m_device = d;
  m_lLoginID = dev.loginId;
  bool clamped = false;
  // The handlers index the per-channel arrays by list row, so the count may not pass their 16
  // entries. A decoder reporting 20 channels gets rows 0 to 15.
  m_iDecChanNum = decoder::clampCount(dev.channelCount, kMaxDecChans, &clamped);
  // The flag is not reset, so the message is logged once in the page's life, not once for each
  // device.
  if (clamped && !m_loggedClamp) {
    m_loggedClamp = true;
    g_pMainDlg->AddLog(d, 2, "decoder reports %d decode channels, the page keeps %d",
                       dev.channelCount, kMaxDecChans);
  }
  m_iStartChan = dev.startChannel;
  EnableWindow(TRUE);
  // Without this the new rows would be added after those of the device shown before, and its
  // cached values would pass for this one's.
  clearChannels();
  char chan[32];
  SelectLangText(chan, "通道", "Chan");
  // Row i is channel m_iStartChan + i: with a first channel of 33, row 2 reads 35. The arrays are
  // indexed by the row; the offset is added only for texts and SDK calls.
  for (int i = 0; i < m_iDecChanNum; ++i) {
    CString text;
    text.Format("%s %d", chan, m_iStartChan + i);
    m_listDecChan.AddString(text);
    m_listDecChan2.AddString(text);
  }
  UpdateData(FALSE);
}

// A button acts on the decoder the page shows, under its login of now (it may have logged out and
// in again since the page was filled). Another decoder highlighted meanwhile fills the page first:
// the values of the last channel shown go with it (asked about when chosen and not set), and a
// scaling record is sent back only once read again.
BOOL CSubDlgMatDecCfg::OnCommand(WPARAM wParam, LPARAM lParam) {
  // Selection changes in the combo boxes carry another notification code and skip this block; the
  // handlers behind them call takeLogin themselves.
  if (HIWORD(wParam) == BN_CLICKED && g_pMainDlg) {
    const int d = g_pMainDlg->CommandDevice();
    if (client::MainWindow::Device(d) && d != m_device) {
      // TRUE marks the click as handled. The user stayed or a set failed, so the button must not
      // run while the page still shows the other device.
      if (!LeaveChoices(true)) return TRUE;
      // The click still goes on after the refresh. Get and set then find no channel row chosen and
      // return, while the dialog buttons work with the login and channels just taken.
      RefreshPage();
    }
    takeLogin();
  }
  return CDialog::OnCommand(wParam, lParam);
}

// When the table has no record for the shown device, the login stays as it was.
void CSubDlgMatDecCfg::takeLogin() {
  if (const DEVICE_RECORD* dev = client::MainWindow::Device(m_device)) m_lLoginID = dev->loginId;
}

// Empties both groups and the whole cache. The loop covers all kMaxDecChans entries, not just
// m_iDecChanNum, so nothing is left over from a device with more channels.
void CSubDlgMatDecCfg::clearChannels() {
  m_listDecChan.ResetContent();
  m_listDecChan2.ResetContent();
  m_listDecOther.SetCurSel(-1);
  m_listDecOther2.SetCurSel(-1);
  // With no shown channel, enableChosen and scaleChosen are both false, so a freshly filled page
  // has nothing to ask about.
  m_shownEnableChan = m_shownScaleChan = -1;
  for (int i = 0; i < kMaxDecChans; ++i) {
    m_decChanCfg[i] = {};
    m_decChanState[i] = 0;
    m_enableKnown[i] = false;
    m_cfgReadError[i] = -1;
  }
}

// A blank list is no choice. With a state of 0 read, row 1 is a choice and row 0 is not; after a
// failed read either row is one, since there is nothing to compare it with.
bool CSubDlgMatDecCfg::enableChosen() const {
  const int i = m_shownEnableChan;
  if (i < 0 || i >= m_iDecChanNum || i >= kMaxDecChans) return false;
  const int chosen = m_listDecOther.GetCurSel();
  return chosen >= 0 && (!m_enableKnown[i] || chosen != m_decChanState[i]);
}

// Works like enableChosen, but a nonzero read error stands for an unknown value. A row picked
// after a failed read counts as a choice although setScale refuses it until the record is read.
bool CSubDlgMatDecCfg::scaleChosen() const {
  const int i = m_shownScaleChan;
  if (i < 0 || i >= m_iDecChanNum || i >= kMaxDecChans) return false;
  const int chosen = m_listDecOther2.GetCurSel();
  return chosen >= 0 && (m_cfgReadError[i] != 0 || chosen != m_decChanCfg[i].byScaling);
}

void CSubDlgMatDecCfg::dropChoices() {
  // Gives the list row for a cached value, or -1 to blank the list when the value was not read or
  // has no row: 1 stays 1, 3 becomes -1. Either result leaves the group without a pending choice.
  auto known = [](int value, bool read) { return read && value >= 0 && value <= 1 ? value : -1; };
  if (enableChosen()) {
    const int i = m_shownEnableChan;
    m_listDecOther.SetCurSel(known(m_decChanState[i], m_enableKnown[i]));
  }
  if (scaleChosen()) {
    const int i = m_shownScaleChan;
    m_listDecOther2.SetCurSel(known(m_decChanCfg[i].byScaling, m_cfgReadError[i] == 0));
  }
}

// "解码通道开关(通道 2)、解码通道缩放控制(通道 3)": the groups holding a choice not set.
std::string CSubDlgMatDecCfg::choicesText(bool english) const {
  std::string text;
  // The index i is a list row, so m_iStartChan is added to name the channel as the lists do.
  auto add = [&](const char* cn, const char* en, int i) {
    if (!text.empty()) text += english ? ", " : "、";
    text += std::string(english ? en : cn) + (english ? " (channel " : "(通道 ") +
            std::to_string(m_iStartChan + i) + ")";
  };
  if (enableChosen()) add("解码通道开关", "decode channel switch", m_shownEnableChan);
  if (scaleChosen()) add("解码通道缩放控制", "decode channel scaling", m_shownScaleChan);
  return text;
}

bool CSubDlgMatDecCfg::LeaveChoices(bool ask) {
  if (!enableChosen() && !scaleChosen()) return true;
  // The silent form shows no box and changes nothing; false here means that a choice is waiting.
  if (!ask) return false;
  const std::string cn = choicesText(false) + "未设置, 重新读取页面会丢失选择的值。\n是：先设置；否：放弃；取消：留在本页。";
  const std::string en = "Not set: " + choicesText(true) + "; reading the page again drops the values chosen.\n"
                         "Yes: set them first; No: drop them; Cancel: stay.";
  const auto question = [&] {
    return client::langMessageBox(cn.c_str(), en.c_str(), MB_YESNOCANCEL | MB_ICONQUESTION, this);
  };
  // Sends the switch first, then the scaling, and stops at the first failure. A switch already
  // accepted no longer counts as chosen, so a second try sends only the scaling.
  const auto take = [this] {
    if (enableChosen() && !setEnable(m_shownEnableChan)) return false;
    return !scaleChosen() || setScale(m_shownScaleChan);
  };
  return client::leaveUnstored(true, question, take, [this] { dropChoices(); });
}

// Opens a decoder dialog modally with the page's login, decode-channel count and first channel.
template <class Dialog>
void CSubDlgMatDecCfg::runWithChannels() {
  // Dialog needs a default constructor and these three public members. They are set before DoModal
  // because OnInitDialog, which may use them, runs inside it.
  Dialog dlg;
  dlg.m_lLoginID = m_lLoginID;
  dlg.m_iDecChanNum = m_iDecChanNum;
  dlg.m_iStartChan = m_iStartChan;
  dlg.DoModal();
}

// Another channel's switch is read: a switch chosen for the channel before and not set is asked
// about first (set, dropped, or the channel kept).
void CSubDlgMatDecCfg::OnSelEnableChan() {
  // The combo box has already moved to the new row when this runs, so the channel being left is
  // known only from m_shownEnableChan.
  const int from = m_shownEnableChan;
  if (enableChosen()) {
    const std::string n = std::to_string(m_iStartChan + from);
    const std::string cn = "通道 " + n + "的解码通道开关未设置, 是否先设置再换通道?";
    const std::string en = "The decode channel switch of channel " + n + " is not set: set it before changing the channel?";
    // The channel being left is handed to setEnable as an index, since the list's own selection is
    // already the new one. The second callback lets the selection be put back when the user stays.
    if (!decoder::leaveForm(from, m_listDecChan.GetCurSel(), "解码通道开关", cn, en,
                            [this, from] { return setEnable(from); },
                            [this](int shown) { m_listDecChan.SetCurSel(shown); }, this))
      return;
  }
  OnBtnGetEnable();
}

// Reads the switch of the chosen channel and shows it, replacing whatever the value list held. The
// button runs this directly, so here a choice not yet set is lost without a question.
void CSubDlgMatDecCfg::OnBtnGetEnable() {
  takeLogin();
  const int i = m_listDecChan.GetCurSel();
  if (i < 0 || i >= m_iDecChanNum) return;
  // Recorded before the call, so that even after a failed read the value list belongs to this
  // channel and a row picked next is sent to it.
  m_shownEnableChan = i;
  DWORD value = 0;
  if (!MVNET_MatrixGetDecChanEnable(m_lLoginID, static_cast<DWORD>(m_iStartChan + i), &value)) {
    m_enableKnown[i] = false;
    m_listDecOther.SetCurSel(-1);  // what it showed was another channel's
    decoder::errorBox("MVNET_MatrixGetDecChanEnable", this);
    return;
  }
  m_decChanState[i] = static_cast<int>(value);
  m_enableKnown[i] = true;
  // A value above 1 has no row and leaves the list blank, but it stays in the cache. After a 2 is
  // read, picking row 0 or 1 counts as a choice.
  m_listDecOther.SetCurSel(value <= 1 ? static_cast<int>(value) : -1);
}

void CSubDlgMatDecCfg::OnBtnSetEnable() { setEnable(m_listDecChan.GetCurSel()); }

// Sends the row shown in the value list to channel index i and returns true only if the device
// took it. With no valid channel or no value chosen it returns false without a message.
bool CSubDlgMatDecCfg::setEnable(int i) {
  takeLogin();
  const int value = m_listDecOther.GetCurSel();
  if (i < 0 || i >= m_iDecChanNum || value < 0) return false;
  if (!MVNET_MatrixSetDecChanEnable(m_lLoginID, static_cast<DWORD>(m_iStartChan + i),
                                    static_cast<DWORD>(value))) {
    decoder::errorBox("MVNET_MatrixSetDecChanEnable", this);
    return false;
  }
  // Cached only after the device has accepted it, so a failed set leaves the choice pending and
  // the user can try again.
  m_decChanState[i] = value;
  m_enableKnown[i] = true;
  client::langBox("设置成功", "Set successfully", this);
  return true;
}

// Another channel's scaling is read: a scaling chosen for the channel before and not set is asked
// about first.
void CSubDlgMatDecCfg::OnSelScaleChan() {
  // As with the switch, the list already shows the new channel, so the old one is taken from
  // m_shownScaleChan.
  const int from = m_shownScaleChan;
  if (scaleChosen()) {
    const std::string n = std::to_string(m_iStartChan + from);
    const std::string cn = "通道 " + n + "的解码通道缩放控制未设置, 是否先设置再换通道?";
    const std::string en = "The decode channel scaling of channel " + n + " is not set: set it before changing the channel?";
    if (!decoder::leaveForm(from, m_listDecChan2.GetCurSel(), "解码通道缩放控制", cn, en,
                            [this, from] { return setScale(from); },
                            [this](int shown) { m_listDecChan2.SetCurSel(shown); }, this))
      return;
  }
  OnBtnGetScale();
}

void CSubDlgMatDecCfg::OnBtnGetScale() {
  takeLogin();
  const int i = m_listDecChan2.GetCurSel();
  if (i < 0 || i >= m_iDecChanNum) return;
  m_shownScaleChan = i;
  // The call fills a copy, so a failed read cannot leave a half-written record in the cache.
  // dwSize tells the SDK the size of the structure.
  MVNET_MATRIX_DEC_CHAN_CFG r = m_decChanCfg[i];
  r.dwSize = sizeof(r);
  if (!MVNET_MatrixGetDecChanCfg(m_lLoginID, static_cast<DWORD>(m_iStartChan + i), &r)) {
    // Taken at once, before another SDK call can change it, and kept because setScale shows the
    // same error again if the user tries to set this channel.
    m_cfgReadError[i] = static_cast<long>(MVNET_GetLastError());
    m_listDecOther2.SetCurSel(-1);  // what it showed was another channel's
    decoder::errorBox("MVNET_MatrixGetDecChanCfg", m_cfgReadError[i], this);
    return;
  }
  m_decChanCfg[i] = r;
  m_cfgReadError[i] = 0;
  // The row is the byte itself, 0 or 1. A higher value blanks the list, yet the record counts as
  // read, so a row picked afterwards can be sent.
  m_listDecOther2.SetCurSel(r.byScaling <= 1 ? r.byScaling : -1);
}

void CSubDlgMatDecCfg::OnBtnSetScale() { setScale(m_listDecChan2.GetCurSel()); }

// Changes only the scaling byte of the record last read and sends the whole record back. It
// returns true only if the device took it, and false without a message when no channel or value is
// chosen.
bool CSubDlgMatDecCfg::setScale(int i) {
  takeLogin();
  const int value = m_listDecOther2.GetCurSel();
  if (i < 0 || i >= m_iDecChanNum || value < 0) return false;
  // Bytes 5..71 go back as the device gave them: without a good read there is nothing to send.
  if (m_cfgReadError[i] != 0) {
    // The number shown is that of the earlier failed read; nothing has been sent in this call.
    decoder::errorBox("MVNET_MatrixGetDecChanCfg", m_cfgReadError[i], this);
    return false;
  }
  // The change is made on a copy. If the set fails, the cache keeps the device's old value and
  // scaleChosen still reports the choice.
  MVNET_MATRIX_DEC_CHAN_CFG r = m_decChanCfg[i];
  r.dwSize = sizeof(r);
  r.byScaling = static_cast<uint8_t>(value);
  if (!MVNET_MatrixSetDecChanCfg(m_lLoginID, static_cast<DWORD>(m_iStartChan + i), &r)) {
    decoder::errorBox("MVNET_MatrixSetDecChanCfg", this);
    return false;
  }
  m_decChanCfg[i] = r;
  client::langBox("设置成功", "Set successfully", this);
  return true;
}

void CSubDlgMatDecCfg::OnBtnDynamicDecode() { runWithChannels<CDlgMatDynamicDecode>(); }

void CSubDlgMatDecCfg::OnBtnDecChanStatus() { runWithChannels<CDlgMatDecChanStatus>(); }

void CSubDlgMatDecCfg::OnBtnDeviceStatus() {
  // This dialog is given only the login, with no channel count or first channel.
  CDlgMatDecDeviceStatus dlg;
  dlg.m_lLoginID = m_lLoginID;
  dlg.DoModal();
}

void CSubDlgMatDecCfg::OnBtnLoopDecode() { runWithChannels<CDlgMatLoopDecode>(); }

void CSubDlgMatDecCfg::OnBtnUploadLogo() {
  // Only the login is passed: the dialog works out its channel count and first channel from the
  // device's abilities when it opens.
  CDlgUploadLogo dlg;
  dlg.m_lLoginID = m_lLoginID;
  dlg.DoModal();
}

void CSubDlgMatDecCfg::OnBtnTranChan() { runWithChannels<CDlgMatTranChanCfg>(); }

void CSubDlgMatDecCfg::OnBtnDisplayChan() {
  CDlgMatDisplayChan dlg;
  dlg.m_lLoginID = m_lLoginID;
  // The decoder's own device parameters say its type; until they are read, the device table's.
  const int d = g_pMainDlg ? g_pMainDlg->GetCurDeviceIndex() : -1;
  // With no device record the dialog keeps the type it was constructed with.
  if (const DEVICE_RECORD* dev = client::MainWindow::Device(d)) dlg.m_iDeviceType = dev->deviceType;
  dlg.m_iDecChanNum = m_iDecChanNum;
  dlg.m_iStartChan = m_iStartChan;
  dlg.DoModal();
}

void CSubDlgMatDecCfg::OnBtnRemotePlay() { runWithChannels<CDlgMatRemotePlay>(); }

void CSubDlgMatDecCfg::OnBtnPassiveDecode() { runWithChannels<CDlgMatPassiveDecode>(); }

// The matrix buttons have no function on these decoders.
void CSubDlgMatDecCfg::OnBtnNothing() {}
