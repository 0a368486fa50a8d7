/*
 * Shows what a decoder's channels are playing and how their links are doing, and refreshes the
 * selected one every three seconds. readChannel fetches two records per channel, the source and
 * the live state, and notes separately whether each read worked. showChannel and showLiveState
 * then fill the controls from these stored records without asking the device. OnInitDialog reads
 * all channels first and starts the timer last; after that a tick reads the selected channel again
 * and goes through the same path as a selection by the user.
 */
#include "dlg_mat_dec_chan_status.h"

#include <decoder/status_text.h>
#include <decoder/stream_source.h>
#include <shell/client_helpers.h>
#include <shell/main_window.h>
#include <widgets/lang_message_box.h>

#include <string>

using namespace mfc;

// The order of items in a list is part of the logic, because device values are turned straight
// into item indexes: decode state 3 selects 按文件回放, the fourth item. The 解码模式 list is empty here
// and gets its items in OnInitDialog.
MFC_DIALOG_TEMPLATE({IDD_DLG_MAT_DEC_CHAN_STATUS, "解码通道状态信息", 640, 520, Units::Pixels, 0, {
  {0, Kind::Static, "解码通道号", 20, 20, 100, 20, 0},
  {IDC_CS_DEC_CHAN, Kind::DropList, "", 130, 18, 100, 24, 0},
  {0, Kind::Static, "解码通道状态", 300, 20, 100, 20, 0},
  {IDC_CS_KIND, Kind::DropList, "动态解码\n轮循\n按时间回放\n按文件回放", 410, 18, 120, 24,
   kDisabled},
  {0, Kind::Static, "监控主机IP", 20, 55, 100, 20, 0},
  {IDC_CS_DEV_IP, Kind::Edit, "", 130, 53, 150, 22, kReadOnly},
  {0, Kind::Static, "监控主机端口", 300, 55, 100, 20, 0},
  {IDC_CS_DEV_PORT, Kind::Edit, "", 410, 53, 80, 22, kReadOnly},
  {0, Kind::Static, "监控主机通道号", 20, 85, 100, 20, 0},
  {IDC_CS_DEV_CHAN, Kind::Edit, "", 130, 83, 60, 22, kReadOnly},
  {0, Kind::Static, "用户名", 300, 85, 100, 20, 0},
  {IDC_CS_USER, Kind::Edit, "", 410, 83, 120, 22, kReadOnly},
  {0, Kind::Static, "密码", 20, 115, 100, 20, 0},
  {IDC_CS_PASSWORD, Kind::Password, "", 130, 113, 120, 22, kReadOnly},
  {0, Kind::Static, "传输协议类型", 300, 115, 100, 20, 0},
  {IDC_CS_TRANSPORT, Kind::DropList, "TCP\nUDP\nMCAST\nRTP", 410, 113, 100, 24, kDisabled},
  {0, Kind::Static, "传输码流模式", 20, 145, 100, 20, 0},
  {IDC_CS_STREAM, Kind::DropList, "主码流\n子码流", 130, 143, 100, 24, kDisabled},
  {IDC_CS_USE_SERVER, Kind::Check, "使用流媒体", 300, 145, 120, 20, kDisabled},
  {0, Kind::Static, "流媒体服务器IP", 20, 175, 110, 20, 0},
  {IDC_CS_SERVER_IP, Kind::Edit, "", 130, 173, 150, 22, kReadOnly},
  {0, Kind::Static, "流媒体服务器端口", 300, 175, 110, 20, 0},
  {IDC_CS_SERVER_PORT, Kind::Edit, "", 410, 173, 80, 22, kReadOnly},
  {0, Kind::Static, "流媒体服务器协议", 20, 205, 110, 20, 0},
  {IDC_CS_SERVER_TRANSPORT, Kind::DropList, "TCP\nUDP", 130, 203, 80, 24, kDisabled},
  {0, Kind::Static, "开始时间", 20, 240, 100, 20, 0},
  {IDC_CS_START_DATE, Kind::Date, "", 130, 238, 120, 22, kDisabled},
  {IDC_CS_START_TIME, Kind::Time, "", 260, 238, 100, 22, kDisabled},
  {0, Kind::Static, "结束时间", 20, 270, 100, 20, 0},
  {IDC_CS_STOP_DATE, Kind::Date, "", 130, 268, 120, 22, kDisabled},
  {IDC_CS_STOP_TIME, Kind::Time, "", 260, 268, 100, 22, kDisabled},
  {0, Kind::Static, "文件名", 20, 300, 100, 20, 0},
  {IDC_CS_FILE, Kind::Edit, "", 130, 298, 300, 22, kReadOnly},
  {0, Kind::Static, "解码模式", 20, 335, 100, 20, 0},
  {IDC_CS_MODE, Kind::DropList, "", 130, 333, 100, 24, kDisabled},
  {0, Kind::Static, "传输协议", 20, 365, 100, 20, 0},
  {IDC_CS_PASSIVE_TRANSPORT, Kind::DropList, "TCP\nUDP", 130, 363, 80, 24, kDisabled},
  {0, Kind::Static, "端口号", 230, 365, 60, 20, 0},
  {IDC_CS_PASSIVE_PORT, Kind::Edit, "", 300, 363, 80, 22, kReadOnly},
  {0, Kind::Static, "码流类型", 400, 365, 70, 20, 0},
  {IDC_CS_PASSIVE_KIND, Kind::DropList, "实时流\n文件流", 480, 363, 90, 24, kDisabled},
  {0, Kind::Static, "连接状态", 20, 405, 100, 20, 0},
  {IDC_CS_LINK_STATE, Kind::DropList, "休眠\n正在连接\n已连接\n正在解码", 130, 403, 110, 24,
   kDisabled},
  {0, Kind::Static, "数据拷贝率", 260, 405, 90, 20, 0},
  {IDC_CS_COPY_RATE, Kind::Edit, "", 350, 403, 80, 22, kReadOnly},
  {0, Kind::Static, "kb/s", 440, 405, 40, 20, 0},
  {IDCANCEL, Kind::Button, "退出", 500, 470, 100, 28, 0},
}});

// The exit button needs no entry, since it carries IDCANCEL and CDialog closes the dialog for it.
BEGIN_MESSAGE_MAP(CDlgMatDecChanStatus, CDialog)
  ON_WM_TIMER()
  ON_WM_DESTROY()
  ON_CBN_SELCHANGE(IDC_CS_DEC_CHAN, OnSelDecChan)
END_MESSAGE_MAP()

namespace {

// The six values are year, month, day, hour, minute and second. A date and a time picker get the
// same full value and each shows its part. A month of 13, for example, makes SetTime fail, and the
// current time is shown instead.
void setTime(CDateTimeCtrl& c, const uint32_t t[6]) {
  SYSTEMTIME s{};
  s.wYear = static_cast<WORD>(t[0]);
  s.wMonth = static_cast<WORD>(t[1]);
  s.wDay = static_cast<WORD>(t[2]);
  s.wHour = static_cast<WORD>(t[3]);
  s.wMinute = static_cast<WORD>(t[4]);
  s.wSecond = static_cast<WORD>(t[5]);
  if (!c.SetTime(&s)) c.SetTime(CTime::GetCurrentTime());  // a date the device got wrong
}

// Turns a device value into a list index, or into -1 (nothing selected) when the list has no such
// item. Values that count from 1 are passed as v - 1: 1 gives 0 and 2 gives 1, while 0 wraps to
// the largest unsigned number and so gives -1.
int sel(uint32_t v, int count) { return v < static_cast<uint32_t>(count) ? static_cast<int>(v) : -1; }

}  // namespace

CDlgMatDecChanStatus::CDlgMatDecChanStatus(CWnd* parent)
    : CDialog(IDD_DLG_MAT_DEC_CHAN_STATUS, parent) {}

void CDlgMatDecChanStatus::DoDataExchange(CDataExchange* dx) {
  CDialog::DoDataExchange(dx);
  DDX_Control(dx, IDC_CS_DEC_CHAN, m_comboDecChan);
  DDX_Control(dx, IDC_CS_DEV_IP, m_editDevIP);
  DDX_Control(dx, IDC_CS_DEV_PORT, m_editDevPort);
  DDX_Control(dx, IDC_CS_DEV_CHAN, m_editDevChan);
  DDX_Control(dx, IDC_CS_USER, m_editUser);
  DDX_Control(dx, IDC_CS_PASSWORD, m_editPassword);
  DDX_Control(dx, IDC_CS_TRANSPORT, m_comboTransport);
  DDX_Control(dx, IDC_CS_STREAM, m_comboStream);
  DDX_Control(dx, IDC_CS_USE_SERVER, m_checkUseServer);
  DDX_Control(dx, IDC_CS_SERVER_IP, m_editServerIP);
  DDX_Control(dx, IDC_CS_SERVER_PORT, m_editServerPort);
  DDX_Control(dx, IDC_CS_SERVER_TRANSPORT, m_comboServerTransport);
  DDX_Control(dx, IDC_CS_KIND, m_comboKind);
  DDX_Control(dx, IDC_CS_START_DATE, m_startDate);
  DDX_Control(dx, IDC_CS_START_TIME, m_startTime);
  DDX_Control(dx, IDC_CS_STOP_DATE, m_stopDate);
  DDX_Control(dx, IDC_CS_STOP_TIME, m_stopTime);
  DDX_Control(dx, IDC_CS_FILE, m_editFile);
  DDX_Control(dx, IDC_CS_MODE, m_comboMode);
  DDX_Control(dx, IDC_CS_PASSIVE_TRANSPORT, m_comboPassiveTransport);
  DDX_Control(dx, IDC_CS_PASSIVE_PORT, m_editPassivePort);
  DDX_Control(dx, IDC_CS_PASSIVE_KIND, m_comboPassiveKind);
  DDX_Control(dx, IDC_CS_LINK_STATE, m_comboLinkState);
  DDX_Control(dx, IDC_CS_COPY_RATE, m_editCopyRate);
}

// Reads both records of the channel with index i; the device's own number is m_iStartChan + i. The
// reads are independent, so one may fail and the other still be shown. Records are zeroed first,
// and the read flags tell whether their contents may be used.
void CDlgMatDecChanStatus::readChannel(int i) {
  if (i < 0 || i >= m_iDecChanNum) return;
  const DWORD c = static_cast<DWORD>(m_iStartChan + i);
  m_status[i] = {};
  m_status[i].dwSize = sizeof(m_status[i]);
  if (!MVNET_MatrixGetDecChanStatus(m_lLoginID, c, &m_status[i])) {
    if (g_pMainDlg) g_pMainDlg->AddLog(-1, 2, "MVNET_MatrixGetDecChanStatus");
    m_statusRead[i] = 0;
    // The box runs its own message loop, in which the timer keeps ticking and can come back here.
    // Without this flag a channel that keeps failing would open another box on top every three
    // seconds.
    if (!m_boxOpen) {
      m_boxOpen = true;
      client::langBox("MVNET_MatrixGetDecChanStatus failed", "MVNET_MatrixGetDecChanStatus failed",
                      this);
      m_boxOpen = false;
    }
  } else {
    m_statusRead[i] = 1;
  }
  m_info[i] = {};
  m_info[i].streamInfo.dwSize = sizeof(m_info[i]);
  if (!MVNET_MatrixGetDecChanInfo_V30(m_lLoginID, c, &m_info[i])) {
    if (g_pMainDlg) g_pMainDlg->AddLog(-1, 2, "nMVNET_MatrixGetDecChanInfo");
    m_infoRead[i] = 0;
  } else {
    m_infoRead[i] = 1;
  }
}

// The source fields empty: a channel that could not be read shows nothing of another channel's.
void CDlgMatDecChanStatus::clearChannel() {
  for (CEdit* e : {&m_editDevIP, &m_editDevPort, &m_editDevChan, &m_editUser, &m_editPassword,
                   &m_editServerIP, &m_editServerPort, &m_editFile, &m_editPassivePort})
    e->SetWindowText("");
  for (CComboBox* c : {&m_comboKind, &m_comboTransport, &m_comboStream, &m_comboMode,
                       &m_comboServerTransport, &m_comboPassiveTransport, &m_comboPassiveKind})
    c->SetCurSel(-1);
  m_checkUseServer.SetCheck(BST_UNCHECKED);
  // No channel's source is on show now, so a later failed read has nothing to keep.
  m_shownInfo = -1;
}

// Fills the source fields from the stored record. m_shownInfo remembers whose values they are,
// which lets a failed read tell a refresh of the same channel from a change to another one.
void CDlgMatDecChanStatus::showChannel(int i) {
  if (i < 0 || i >= m_iDecChanNum) return;
  if (!m_infoRead[i]) {
    if (g_pMainDlg) g_pMainDlg->AddLog(-1, 2, "m_vbGetInfo false %d Err!", m_iStartChan + i);
    // A failed re-read keeps what the channel showed; another channel's values go.
    if (m_shownInfo != i) clearChannel();
    return;
  }
  m_shownInfo = i;
  const auto& info = m_info[i];
  const auto form = decoder::streamSourceForm(info.streamInfo);
  m_comboDecChan.SetCurSel(i);
  m_comboKind.SetCurSel(sel(info.dwDecState, 4));
  m_editDevIP.SetWindowText(form.address.c_str());
  m_editDevPort.SetWindowText(form.port.c_str());
  m_editDevChan.SetWindowText(form.channel.c_str());
  m_editUser.SetWindowText(form.user.c_str());
  m_editPassword.SetWindowText(form.password.c_str());
  m_comboTransport.SetCurSel(sel(info.streamInfo.byTransProtocol, 4));
  m_comboStream.SetCurSel(sel(info.streamInfo.byTransMode, 2));
  // Mode 1 is the first item and 2 the second. On the first call the list has no items yet, so
  // OnInitDialog sets this again.
  m_comboMode.SetCurSel(sel(info.dwGetStreamMode - 1, 2));
  m_checkUseServer.SetCheck(form.useServer ? BST_CHECKED : BST_UNCHECKED);
  // Without a server the greyed server fields are empty, not another channel's server.
  m_editServerIP.SetWindowText(form.useServer ? form.serverAddress.c_str() : "");
  m_editServerPort.SetWindowText(form.useServer ? form.serverPort.c_str() : "");
  m_comboServerTransport.SetCurSel(form.useServer ? sel(info.streamInfo.byStreamServerTransport, 2) : -1);
  const CTime now = CTime::GetCurrentTime();
  if (info.dwDecState == 2) {
    setTime(m_startDate, info.StartTime);
    setTime(m_startTime, info.StartTime);
    setTime(m_stopDate, info.StopTime);
    setTime(m_stopTime, info.StopTime);
    m_editFile.SetWindowText("");
  } else {
    // Outside playback by time there is no period to show; the current time replaces the one a
    // previous channel may have left.
    for (CDateTimeCtrl* c : {&m_startDate, &m_startTime, &m_stopDate, &m_stopTime}) c->SetTime(now);
    m_editFile.SetWindowText(info.dwDecState == 3 ? decoder::fieldText(info.sFileName).c_str()
                                                  : "");
  }
  m_comboPassiveTransport.SetCurSel(sel(info.wPassiveTrans, 2));
  m_editPassivePort.SetWindowText(std::to_string(info.wPassivePort).c_str());
  m_comboPassiveKind.SetCurSel(sel(static_cast<uint32_t>(info.byPassiveStreamType) - 1, 2));
}

// Works as showChannel does, but for the link state and the rate. It keeps its own m_shownLive
// because the status read can fail while the source read succeeds, and the other way round.
void CDlgMatDecChanStatus::showLiveState(int i) {
  if (i < 0 || i >= m_iDecChanNum) return;
  if (!m_statusRead[i]) {
    if (m_shownLive != i) {
      m_comboLinkState.SetCurSel(-1);
      m_editCopyRate.SetWindowText("");
      m_shownLive = -1;
    }
    return;
  }
  m_shownLive = i;
  m_comboLinkState.SetCurSel(sel(m_status[i].dwIsLinked, 4));
  m_editCopyRate.SetWindowText(std::to_string(m_status[i].dwStreamCpRate).c_str());
}

// The dialog only shows: its lists, check box and pickers stay disabled (a change there would
// stand until the next read put it back), and the read-only server edits follow the check box.
void CDlgMatDecChanStatus::enableServerFields() {
  // The check box is set by showChannel and clearChannel, so this has to run after them.
  const BOOL on = m_checkUseServer.GetCheck() == BST_CHECKED;
  m_editServerIP.EnableWindow(on);
  m_editServerPort.EnableWindow(on);
}

BOOL CDlgMatDecChanStatus::OnInitDialog() {
  // The base call runs DoDataExchange, which attaches the control members; they cannot be used
  // before it.
  CDialog::OnInitDialog();
  bool clamped = false;
  const int reported = m_iDecChanNum;
  // The clamped count replaces the reported one before the flag vectors are sized. The index
  // checks in the other methods use the same member, so an index that passes them also fits the
  // vectors.
  m_iDecChanNum = decoder::clampCount(m_iDecChanNum, kMaxDecChans, &clamped);
  if (clamped && g_pMainDlg)
    g_pMainDlg->AddLog(-1, 2, "decoder reports %d decode channels, the status shows %d", reported,
                       m_iDecChanNum);
  m_statusRead.assign(static_cast<size_t>(m_iDecChanNum), 0);
  m_infoRead.assign(static_cast<size_t>(m_iDecChanNum), 0);
  char chan[32];
  SelectLangText(chan, "通道", "Chan");
  for (int i = 0; i < m_iDecChanNum; ++i) {
    CString item;
    item.Format("%s %d", chan, m_iStartChan + i);
    m_comboDecChan.AddString(item);
    readChannel(i);
  }
  // Shows the first channel whose source could be read and then stops. If channel 0 failed and 1
  // worked, the dialog opens on 1; if none worked, the fields stay as they are.
  for (int i = 0; i < m_iDecChanNum; ++i) {
    if (!m_infoRead[i]) continue;
    showChannel(i);
    showLiveState(i);
    if (!m_statusRead[i]) {
      if (g_pMainDlg) g_pMainDlg->AddLog(-1, 2, "Get Chan%d Status ERR ", m_iStartChan + i);
      client::langBox("获取解码通道状态失败", "Getting the decode channel's status failed", this);
    }
    break;
  }
  m_comboMode.AddString("主动");
  m_comboMode.AddString("被动");
  // Showing a channel set the mode before its items were there: set it again.
  for (int i = 0; i < m_iDecChanNum; ++i)
    if (m_infoRead[i]) {
      m_comboMode.SetCurSel(sel(m_info[i].dwGetStreamMode - 1, 2));
      break;
    }
  // The list names the channel the fields show (the first readable one), not always the first.
  m_comboDecChan.SetCurSel(m_shownInfo >= 0 ? m_shownInfo : m_iDecChanNum > 0 ? 0 : -1);
  enableServerFields();
  // Started last, so that no tick arrives while the boxes above are open and the fields are half
  // filled.
  SetTimer(kChanStatusTimer, 3000);
  m_timer = true;
  return TRUE;
}

// Shows the records already stored, so the change is immediate and the values may be as old as the
// channel's last read. The next tick brings fresh ones.
void CDlgMatDecChanStatus::OnSelDecChan() {
  const int i = m_comboDecChan.GetCurSel();
  showChannel(i);
  showLiveState(i);
  if ((i < 0 || i >= m_iDecChanNum || !m_statusRead[i]) && g_pMainDlg)
    g_pMainDlg->AddLog(-1, 2, "GetChanStatus %d Err!", m_iStartChan + i);
  enableServerFields();
}

// Reads the selected channel alone, which keeps the device traffic small however many channels
// there are. The others keep what was read when the dialog opened or when they were last selected
// at a tick.
void CDlgMatDecChanStatus::OnTimer(UINT_PTR id) {
  if (id != kChanStatusTimer) return;
  const int i = m_comboDecChan.GetCurSel();
  if (i < 0) return;
  readChannel(i);
  OnSelDecChan();
}

void CDlgMatDecChanStatus::OnDestroy() {
  // The flag is set together with SetTimer, so a dialog destroyed before that point has no timer
  // to stop.
  if (m_timer) KillTimer(kChanStatusTimer);
  m_timer = false;
  CDialog::OnDestroy();
}
