/*
 * Starts a passive decode on a decoder channel, then has data sent to it, either from a second
 * device's live view or from a recording file. For a live stream the order is start, log in to the
 * source, start sending; for a file the login is not needed. Each decode channel's handles, logins
 * and stream kind sit in a slot of the shared passiveSlots() table, found by device and channel,
 * so they are not tied to this dialog. Stopping takes the steps down in reverse, ending with the
 * decoder's passive handle.
 */
#include "dlg_mat_passive_decode.h"

#include <decoder/stream_source.h>
#include <shell/client_helpers.h>
#include <shell/log_writer.h>
#include <shell/main_window.h>
#include <widgets/lang_message_box.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "decoder_boxes.h"

using namespace mfc;

// List positions are sent as numbers: the stream kind goes out as its position plus one, and the
// link mode as its position. Changing the order of these items changes what the devices are told.
MFC_DIALOG_TEMPLATE({IDD_DLG_MAT_PASSIVE_DECODE, "被动解码", 640, 460, Units::Pixels, 0, {
  {0, Kind::Static, "解码通道号", 20, 20, 80, 20, 0},
  {IDC_PD_DEC_CHAN, Kind::DropList, "", 105, 18, 80, 24, 0},
  {0, Kind::Static, "传输协议", 200, 20, 70, 20, 0},
  {IDC_PD_TRANSPORT, Kind::DropList, "", 275, 18, 80, 24, 0},
  {0, Kind::Static, "端口", 370, 20, 40, 20, 0},
  {IDC_PD_PORT, Kind::Edit, "", 415, 18, 70, 22, 0},
  {0, Kind::Static, "码流类型", 20, 55, 80, 20, 0},
  {IDC_PD_KIND, Kind::DropList, "实时流\n文件流", 105, 53, 90, 24, 0},
  {IDC_PD_START, Kind::Button, "开始被动解码", 220, 51, 120, 28, 0},
  {IDC_PD_STOP, Kind::Button, "停止被动解码", 350, 51, 120, 28, 0},
  {0, Kind::Static, "设备IP地址", 20, 100, 80, 20, 0},
  {IDC_PD_DEV_IP, Kind::IPAddress, "", 105, 98, 150, 22, 0},
  {0, Kind::Static, "登陆端口号", 270, 100, 80, 20, 0},
  {IDC_PD_DEV_PORT, Kind::Edit, "", 355, 98, 70, 22, 0},
  {0, Kind::Static, "用户名", 20, 130, 80, 20, 0},
  {IDC_PD_USER, Kind::Edit, "", 105, 128, 110, 22, 0},
  {0, Kind::Static, "密码", 230, 130, 40, 20, 0},
  {IDC_PD_PASSWORD, Kind::Password, "", 275, 128, 110, 22, 0},
  {IDC_PD_LOGIN, Kind::Button, "登陆取流设备", 400, 126, 120, 28, 0},
  {0, Kind::Static, "设备通道号", 20, 165, 80, 20, 0},
  {IDC_PD_DEV_CHAN, Kind::DropList, "", 105, 163, 80, 24, 0},
  {0, Kind::Static, "取流模式", 200, 165, 70, 20, 0},
  {IDC_PD_LINK_MODE, Kind::DropList, "TCP\nUDP\nMCAST\nRTP", 275, 163, 80, 24, 0},
  {0, Kind::Static, "录像文件", 20, 200, 80, 20, 0},
  {IDC_PD_FILE, Kind::Edit, "", 105, 198, 330, 22, 0},
  {IDC_PD_BROWSE, Kind::Button, "浏览", 445, 196, 70, 26, 0},
  {IDC_PD_START_SEND, Kind::Button, "开始发送数据", 20, 240, 120, 28, 0},
  {IDC_PD_STOP_SEND, Kind::Button, "停止发送数据", 150, 240, 120, 28, 0},
  {IDC_PD_PAUSE, Kind::Button, "暂停", 20, 290, 70, 28, 0},
  {IDC_PD_RESUME, Kind::Button, "恢复", 95, 290, 70, 28, 0},
  {IDC_PD_FAST, Kind::Button, "快进", 170, 290, 70, 28, 0},
  {IDC_PD_SLOW, Kind::Button, "慢放", 245, 290, 70, 28, 0},
  {IDC_PD_NORMAL, Kind::Button, "正常", 320, 290, 70, 28, 0},
  {IDC_PD_RESET_BUFFER, Kind::Button, "清缓冲区", 395, 290, 80, 28, 0},
  {IDC_PD_AUDIO_ON, Kind::Button, "声音开", 20, 330, 70, 28, 0},
  {IDC_PD_AUDIO_OFF, Kind::Button, "声音关", 95, 330, 70, 28, 0},
  {IDCANCEL, Kind::Button, "退出", 520, 410, 100, 28, 0},
}});

// Of the lists, the decode channel alone reports a new selection, because it changes which slot
// the dialog shows. The other lists are read when a button needs them.
BEGIN_MESSAGE_MAP(CDlgMatPassiveDecode, CDialog)
  ON_CBN_SELCHANGE(IDC_PD_DEC_CHAN, OnSelDecChan)
  ON_BN_CLICKED(IDC_PD_BROWSE, OnBtnBrowse)
  ON_BN_CLICKED(IDC_PD_START, OnBtnStart)
  ON_BN_CLICKED(IDC_PD_LOGIN, OnBtnLogin)
  ON_BN_CLICKED(IDC_PD_START_SEND, OnBtnStartSend)
  ON_BN_CLICKED(IDC_PD_STOP_SEND, OnBtnStopSend)
  ON_BN_CLICKED(IDC_PD_STOP, OnBtnStop)
  ON_BN_CLICKED(IDC_PD_PAUSE, OnBtnPause)
  ON_BN_CLICKED(IDC_PD_RESUME, OnBtnResume)
  ON_BN_CLICKED(IDC_PD_FAST, OnBtnFast)
  ON_BN_CLICKED(IDC_PD_SLOW, OnBtnSlow)
  ON_BN_CLICKED(IDC_PD_NORMAL, OnBtnNormal)
  ON_BN_CLICKED(IDC_PD_RESET_BUFFER, OnBtnResetBuffer)
  ON_BN_CLICKED(IDC_PD_AUDIO_ON, OnBtnAudioOn)
  ON_BN_CLICKED(IDC_PD_AUDIO_OFF, OnBtnAudioOff)
END_MESSAGE_MAP()

namespace {

// Bytes of the source's network configuration (command 1000) and where its multicast address is.
constexpr size_t kNetCfgSize = 1956;
// The 15 bytes read from here end at 1423, well inside the 1956 of the buffer; both constants have
// to change together if the layout does.
constexpr size_t kNetCfgMulticast = 1408;
constexpr size_t kMaxAccountBytes = 16;  // longer is refused; 16 is typed and sent

}  // namespace

CDlgMatPassiveDecode::CDlgMatPassiveDecode(CWnd* parent)
    : CDialog(IDD_DLG_MAT_PASSIVE_DECODE, parent) {}

void CDlgMatPassiveDecode::DoDataExchange(CDataExchange* dx) {
  CDialog::DoDataExchange(dx);
  DDX_Control(dx, IDC_PD_DEC_CHAN, m_comboDecChan);
  DDX_Control(dx, IDC_PD_TRANSPORT, m_comboTransport);
  DDX_Control(dx, IDC_PD_PORT, m_editPort);
  DDX_Control(dx, IDC_PD_DEV_IP, m_ipDev);
  DDX_Control(dx, IDC_PD_DEV_PORT, m_editDevPort);
  DDX_Control(dx, IDC_PD_USER, m_editUser);
  DDX_Control(dx, IDC_PD_PASSWORD, m_editPassword);
  DDX_Control(dx, IDC_PD_DEV_CHAN, m_comboDevChan);
  DDX_Control(dx, IDC_PD_LINK_MODE, m_comboLinkMode);
  DDX_Control(dx, IDC_PD_KIND, m_comboKind);
  DDX_Control(dx, IDC_PD_FILE, m_editFile);
}

BOOL CDlgMatPassiveDecode::OnInitDialog() {
  // Attaches the control members through DoDataExchange, so it has to come before any of them is
  // used.
  CDialog::OnInitDialog();
  // Set once for the shared table and kept after this dialog closes. The lambda captures nothing,
  // so no pointer to a closed dialog can be left in it.
  if (!decoder::passiveSlots().log)
    decoder::passiveSlots().log = [](const char* line) {
      // Also from a feeder's thread; the line is the client's own, no library error goes with it.
      if (g_pMainDlg) g_pMainDlg->AddLog(-1, LOG_LEVEL_CLIENT_FAIL, "%s", line);
    };
  for (int i = 0; i < m_iDecChanNum; ++i)
    m_comboDecChan.AddString(std::to_string(m_iStartChan + i).c_str());
  m_comboDecChan.SetCurSel(0);
  // The position goes out as wTransProtol, 0 for TCP and 1 for UDP, so the order of these two
  // lines matters.
  m_comboTransport.AddString("TCP");
  m_comboTransport.AddString("UDP");
  m_comboTransport.SetCurSel(0);
  m_editPort.LimitText(5);
  m_editPort.SetWindowText("9000");
  m_editDevPort.LimitText(5);
  m_editDevPort.SetWindowText("8000");
  m_editUser.LimitText(kMaxAccountBytes);
  m_editPassword.LimitText(kMaxAccountBytes);
  m_editUser.SetWindowText("admin");
  if (g_pMainDlg) m_editPassword.SetWindowText(g_pMainDlg->settings().defaultDevicePassword.c_str());
  // Filled before a source is logged in, when its channel count is unknown, hence a fixed 64
  // places.
  for (int i = 0; i < 64; ++i) m_comboDevChan.AddString(std::to_string(m_iStartChan + i).c_str());
  m_comboDevChan.SetCurSel(0);
  m_comboLinkMode.SetCurSel(0);
  m_comboKind.SetCurSel(0);
  // Selecting a list item from code sends no selection message, so the slot is shown by hand. It
  // comes last because showSlot may put the form's values aside, and by now they are the defaults
  // set above.
  showSlot();
  return TRUE;
}

// A started slot is shown as it runs: the buttons act by its stream kind, so 码流类型 shows that
// kind (and the file it sends). What the form held for an idle channel is kept meanwhile and
// shown again with the next idle channel, not replaced by the running slot's.
void CDlgMatPassiveDecode::showSlot() {
  const int i = m_comboDecChan.GetCurSel();
  const decoder::PassiveSlot* s = nullptr;
  // Asking has() first means that a channel without a slot counts as idle.
  if (i >= 0 && i < m_iDecChanNum && decoder::passiveSlots().has(device(), decChan())) {
    const decoder::PassiveSlot& r = decoder::passiveSlots().slot(device(), decChan());
    if (r.kind == 1 || r.kind == 2) s = &r;
  }
  if (s != nullptr) {
    // The form's own values are put aside only on the step from an idle channel to a slot. Going
    // from one shown slot straight to another skips this, otherwise the first slot's kind and file
    // would replace what the user had entered.
    if (!m_showsSlot) {
      m_formKind = m_comboKind.GetCurSel();
      m_formFile = decoder::windowText(m_editFile);
      m_showsSlot = true;
    }
    // Kinds count from 1 and list positions from 0: kind 2, a file, is position 1.
    m_comboKind.SetCurSel(s->kind - 1);
    if (s->kind == 2 && !s->fileName.empty()) m_editFile.SetWindowText(s->fileName.c_str());
  } else if (m_showsSlot) {
    m_showsSlot = false;
    m_comboKind.SetCurSel(m_formKind);
    m_editFile.SetWindowText(m_formFile.c_str());
  }
}

void CDlgMatPassiveDecode::OnSelDecChan() { showSlot(); }

// Gives the selected channel's entry in the shared table, or null when no valid channel is
// selected, so callers check it first. What they change through the pointer stays in the table
// after the dialog closes.
decoder::PassiveSlot* CDlgMatPassiveDecode::slot() {
  const int i = m_comboDecChan.GetCurSel();
  if (i < 0 || i >= m_iDecChanNum) return nullptr;
  return &decoder::passiveSlots().slot(device(), decChan());
}

// The decoder's place in the device table: its slots stay its own across logins (they end at
// its logout).
int CDlgMatPassiveDecode::device() const {
  // Checked before the search, so that a login of -1 cannot match a table entry that also holds
  // -1.
  if (m_lLoginID < 0) return -1;
  for (int d = 0; d < MAX_DEVICES; ++d)
    if (g_DeviceTable[d].loginId == m_lLoginID) return d;
  return -1;
}

DWORD CDlgMatPassiveDecode::decChan() const {
  // Without a selection GetCurSel is negative and the first channel is given; callers that must
  // not act then test slot() first. With a start of 1, position 2 gives channel 3.
  return static_cast<DWORD>(m_iStartChan + std::max(0, m_comboDecChan.GetCurSel()));
}

void CDlgMatPassiveDecode::OnBtnBrowse() {
  CFileDialog dlg(TRUE, "*.mp4*", "record.mp4", 0, "All File(*.mp4*)|*.mp4*||", this);
  if (dlg.DoModal() == IDOK) m_editFile.SetWindowText(dlg.GetPathName());
}

void CDlgMatPassiveDecode::OnBtnStart() {
  decoder::PassiveSlot* s = slot();
  if (!s) return;
  // A slot holds one passive handle. A second start would overwrite it, and the first decode could
  // no longer be stopped.
  if (s->passiveHandle >= 0) {
    client::langBox("Passive decode already start, please stop firstly",
                    "Passive decode already start, please stop firstly", this);
    return;
  }
  long port = 0;
  if (!decoder::parseNumber(decoder::windowText(m_editPort), 1, 65535, &port)) {
    client::langBox("非法的端口号!", "Invalid port!", this);
    return;
  }
  MVNET_MATRIX_PASSIVE_MODE mode{};
  mode.wTransProtol = static_cast<uint16_t>(std::max(0, m_comboTransport.GetCurSel()));
  mode.wPassivePort = static_cast<uint16_t>(port);
  // The list position plus one: 实时流 is sent as 1 and 文件流 as 2. The same number is kept as the
  // slot's kind, by which sending and stopping later choose their way.
  mode.byStreamType = static_cast<uint8_t>(std::max(0, m_comboKind.GetCurSel()) + 1);
  const LONG h = MVNET_MatrixStartPassiveDecode(m_lLoginID, decChan(), &mode);
  // The slot is changed only after a successful start, so a failure leaves the handle negative and
  // the user can try again.
  if (h < 0) return;
  s->passiveHandle = h;
  s->decoderLogin = m_lLoginID;
  s->kind = mode.byStreamType;
  client::langBox("Start Passive Decode Success", "Start Passive Decode Success", this);
}

void CDlgMatPassiveDecode::OnBtnLogin() {
  decoder::PassiveSlot* s = slot();
  if (!s) return;
  if (s->passiveHandle < 0) {
    client::langBox("Please start passive decode first!", "Please start passive decode first!",
                    this);
    return;
  }
  // Already logged in: a further login would overwrite the one held, and OnBtnStop could not log
  // it out.
  if (s->sourceLogin >= 0) return;
  if (m_ipDev.IsBlank()) {
    client::langBox("请输入设备地址!", "Enter the device's address!", this);
    return;
  }
  long port = 0;
  if (!decoder::parseNumber(decoder::windowText(m_editDevPort), 1, 65535, &port)) {
    client::langBox("非法的端口号!", "Invalid port!", this);
    return;
  }
  const std::string user = decoder::windowText(m_editUser), password = decoder::windowText(m_editPassword);
  // The edit limits apply to typing, while the default password is put in by code; the length is
  // therefore checked again, in bytes.
  if (user.size() > kMaxAccountBytes || password.size() > kMaxAccountBytes) {
    client::langBox("用户名和密码不能超过16位!", "User and password are at most 16 characters!",
                    this);
    return;
  }
  DWORD address = 0;
  m_ipDev.GetAddress(address);
  const std::string ip = IPIntToString(static_cast<int32_t>(address));
  MVNET_DEVICEINFO_V30 info{};
  const LONG login = MVNET_Login_V30(ip.c_str(), static_cast<WORD>(port), user.c_str(),
                                     password.c_str(), &info);
  if (login < 0) {
    // Fetched before the log call, so that nothing done there can change the error that picks the
    // message.
    const DWORD err = MVNET_GetLastError();
    if (g_pMainDlg) g_pMainDlg->AddLog(-1, 2, "MVNET_Login_V30[%s]", ip.c_str());
    if (err == MVNET_PASSWORD_ERROR)
      client::langBox("用户名密码错误!", "Wrong user name or password!", this);
    else
      client::langBox("由于网络原因或DVR忙, 注册失败!", "Login failed: network or device busy!",
                      this);
    return;
  }
  s->sourceLogin = login;
  // Kept because OnBtnStartSend counts the source's channels from it.
  s->sourceFirstChannel = info.startChannel;
}

void CDlgMatPassiveDecode::OnBtnStartSend() {
  decoder::PassiveSlot* s = slot();
  if (!s) return;
  if (s->passiveHandle < 0) {
    client::langBox("Please start passive decode first!", "Please start passive decode first!",
                    this);
    return;
  }
  if (s->kind == 2) {
    // A running feeder is left alone, and its slot's file name is not changed under it.
    if (decoder::passiveSlots().feederRunning(*s)) return;
    s->fileName = decoder::windowText(m_editFile);
    switch (decoder::passiveSlots().startFeeder(*s)) {
      case decoder::PassiveSlots::FeederStart::Started:
        break;
      case decoder::PassiveSlots::FeederStart::NoFile:
        // Nothing would be sent: the user is told rather than left waiting for a picture.
        client::langBox("无法打开录像文件!", "Cannot open the recording file!", this);
        break;
      case decoder::PassiveSlots::FeederStart::NoThread:
        client::langBox("打开线程失败", "Failed to start the thread", this);
        break;
    }
    return;
  }
  if (s->realHandle >= 0) return;
  uint8_t net[kNetCfgSize] = {};
  DWORD returned = 0;
  if (!MVNET_GetDVRConfig(s->sourceLogin, MVNET_GET_NETCFG_V30, -1, net, sizeof(net), &returned)) {
    client::langBox("Get Netcfg Failed!", "Get Netcfg Failed!", this);
    return;
  }
  char multicast[16] = {};
  std::memcpy(multicast, net + kNetCfgMulticast, sizeof(multicast) - 1);
  MVNET_CLIENTINFO ci{};
  // What counts is the position in the list, not its label: a first channel of 33 and position 2
  // give channel 35.
  ci.channel = s->sourceFirstChannel + std::max(0, m_comboDevChan.GetCurSel());
  ci.linkMode = std::max(0, m_comboLinkMode.GetCurSel());
  // With no window the stream is not meant to be drawn here; its data is taken by the callback set
  // below.
  ci.window = nullptr;
  ci.multicastIP = multicast;
  const LONG h = MVNET_RealPlay_V30(s->sourceLogin, &ci, nullptr, nullptr, FALSE);
  if (h < 0) {
    client::langBox("realplay failed", "realplay failed", this);
    return;
  }
  std::fprintf(stderr, "Fetch Stream Mode：%ld, realid = %ld\n", static_cast<long>(ci.linkMode),
               static_cast<long>(h));
  // Stored before the callback is set, so the slot already has its handle when data begins to
  // arrive. The callback gets the slot and not the dialog, so the slot has to stay at its address
  // until OnBtnStop removes the callback.
  s->realHandle = h;
  MVNET_SetRealDataCallBack(h, decoder::PassiveRealDataCallback, s);
}

void CDlgMatPassiveDecode::OnBtnStopSend() {
  decoder::PassiveSlot* s = slot();
  if (!s) return;
  if (s->realHandle < 0) {
    client::langBox("Send data net started!", "Send data net started!", this);
    return;
  }
  if (s->kind == 1) decoder::PassiveSlots::endSource(*s);
}

void CDlgMatPassiveDecode::OnBtnStop() {
  decoder::PassiveSlot* s = slot();
  if (!s) return;
  // The data stops before the handle it goes to.
  if (s->realHandle >= 0) {
    MVNET_SetRealDataCallBack(s->realHandle, nullptr, nullptr);
    MVNET_StopRealPlay(s->realHandle);
    s->realHandle = -1;
  }
  // The live view runs on this login, so the logout waits until the view is closed.
  if (s->kind == 1 && s->sourceLogin >= 0) {
    MVNET_Logout(s->sourceLogin);
    s->sourceLogin = -1;
  }
  // Tested only after the source is released, so a leftover live view or login is cleaned up even
  // when no passive decode runs.
  if (s->passiveHandle < 0) {
    client::langBox("Passive decode not started", "Passive decode not started", this);
    return;
  }
  // The feeder sends to the passive handle, so it is stopped while that handle still exists.
  decoder::passiveSlots().stopFeeder(*s);
  if (!MVNET_MatrixStopPassiveDecode(s->passiveHandle)) {
    decoder::formatBox(this, "ERROR:%lu", static_cast<unsigned long>(MVNET_GetLastError()));
  } else {
    client::langBox("Stop Passive decode success", "Stop Passive decode success", this);
  }
  // Dropped whether or not the device accepted the stop, so OnBtnStart is not blocked by the old
  // handle.
  s->passiveHandle = -1;
}

// Sends one play command for the selected channel, addressed by login and channel rather than by
// the passive handle. slot() serves here just to require a selection; whether a decode runs is not
// tested. Each text is passed for both languages, so the box reads the same in either.
void CDlgMatPassiveDecode::control(DWORD command, const char* ok, const char* failed) {
  if (!slot()) return;
  MVNET_MATRIX_PASSIVE_CONTROL c{};
  c.dwSize = sizeof(c);
  c.dwPlayCmd = command;
  if (MVNET_MatrixPassiveDecodeControl(m_lLoginID, decChan(), &c))
    client::langBox(ok, ok, this);
  else
    client::langBox(failed, failed, this);
}

// The first argument of each call below goes out unchanged as dwPlayCmd, so these numbers must
// match the SDK's; 6 is not sent from this dialog.
void CDlgMatPassiveDecode::OnBtnPause() { control(1, "Play Pause success!", "Play Pause failed!"); }
void CDlgMatPassiveDecode::OnBtnResume() { control(2, "Play Resume success!", "Play Resume failed!"); }
void CDlgMatPassiveDecode::OnBtnFast() { control(3, "Play Fast success!", "Play Fast failed!"); }
void CDlgMatPassiveDecode::OnBtnSlow() { control(4, "Slow play success!", "Slow play failed!"); }
void CDlgMatPassiveDecode::OnBtnNormal() { control(5, "PlayNormal success!", "PlayNormal failed!"); }
void CDlgMatPassiveDecode::OnBtnAudioOn() { control(7, "Play Audioon success!", "Play Audioon failed!"); }
void CDlgMatPassiveDecode::OnBtnAudioOff() { control(8, "Play AudioOff success!", "Play AudioOff failed!"); }
void CDlgMatPassiveDecode::OnBtnResetBuffer() { control(9, "ResetBuffer success!", "ResetBuffer failed!"); }
