#include "dlg_mat_loop_decode.h"

#include <shell/main_window.h>
#include <widgets/lang_message_box.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "decoder_boxes.h"

using namespace mfc;

MFC_DIALOG_TEMPLATE({IDD_DLG_MAT_LOOP_DECODE, "轮循", 620, 470, Units::Pixels, 0, {
  {0, Kind::Static, "解码通道号", 20, 20, 90, 20, 0},
  {IDC_LOOP_DEC_CHAN, Kind::DropList, "", 115, 18, 80, 24, 0},
  {0, Kind::Static, "轮循时间", 220, 20, 70, 20, 0},
  {IDC_LOOP_TIME, Kind::Edit, "", 295, 18, 70, 22, kNumber},
  {0, Kind::Static, "连接通道号", 20, 55, 90, 20, 0},
  {IDC_LOOP_ENTRY, Kind::DropList, "", 115, 53, 80, 24, 0},
  {IDC_LOOP_ENTRY_ON, Kind::Check, "启用", 220, 55, 70, 20, 0},
  {0, Kind::Static, "DVR IP", 20, 90, 90, 20, 0},
  {IDC_LOOP_DEV_IP, Kind::Edit, "", 115, 88, 150, 22, 0},
  {0, Kind::Static, "DVR 端口", 290, 90, 70, 20, 0},
  {IDC_LOOP_DEV_PORT, Kind::Edit, "", 365, 88, 70, 22, 0},
  {0, Kind::Static, "用户名", 20, 120, 90, 20, 0},
  {IDC_LOOP_USER, Kind::Edit, "", 115, 118, 120, 22, 0},
  {0, Kind::Static, "密码", 290, 120, 70, 20, 0},
  {IDC_LOOP_PASSWORD, Kind::Password, "", 365, 118, 100, 22, 0},
  {0, Kind::Static, "通道号", 20, 150, 90, 20, 0},
  {IDC_LOOP_DEV_CHAN, Kind::Edit, "", 115, 148, 60, 22, 0},
  {0, Kind::Static, "连接协议", 200, 150, 70, 20, 0},
  {IDC_LOOP_TRANSPORT, Kind::DropList, "TCP\nUDP\nMCAST\nRTP", 275, 148, 80, 24, 0},
  {0, Kind::Static, "连接模式", 370, 150, 70, 20, 0},
  {IDC_LOOP_STREAM, Kind::DropList, "主码流\n子码流", 445, 148, 90, 24, 0},
  {IDC_LOOP_USE_SERVER, Kind::Check, "使用流媒体", 20, 185, 120, 20, 0},
  {0, Kind::Static, "流媒体服务器IP", 20, 215, 110, 20, 0},
  {IDC_LOOP_SERVER_IP, Kind::Edit, "", 135, 213, 150, 22, 0},
  {0, Kind::Static, "流媒体服务器端口", 300, 215, 110, 20, 0},
  {IDC_LOOP_SERVER_PORT, Kind::Edit, "", 415, 213, 70, 22, 0},
  {0, Kind::Static, "流媒体服务器协议", 20, 245, 110, 20, 0},
  {IDC_LOOP_SERVER_TRANSPORT, Kind::DropList, "TCP\nUDP", 135, 243, 80, 24, 0},
  {IDC_LOOP_STORE, Kind::DefButton, "确定", 20, 285, 100, 28, 0},
  {IDC_LOOP_WRITE, Kind::Button, "设置解码通道参数", 135, 285, 150, 28, 0},
  {0, Kind::GroupBox, "轮循开关", 10, 330, 600, 80, 0},
  {0, Kind::Static, "解码通道号", 20, 360, 80, 20, 0},
  {IDC_LOOP_SWITCH_CHAN, Kind::DropList, "", 105, 358, 80, 24, 0},
  {IDC_LOOP_SWITCH, Kind::DropList, "关\n开", 195, 358, 60, 24, 0},
  {IDC_LOOP_GET, Kind::Button, "获取", 270, 356, 80, 28, 0},
  {IDC_LOOP_GET_ALL, Kind::Button, "全部获取", 360, 356, 90, 28, 0},
  {IDC_LOOP_SET, Kind::Button, "设置", 460, 356, 80, 28, 0},
  {IDCANCEL, Kind::Button, "退出", 500, 425, 100, 28, 0},
}});

BEGIN_MESSAGE_MAP(CDlgMatLoopDecode, CDialog)
  ON_CBN_SELCHANGE(IDC_LOOP_DEC_CHAN, OnSelDecChan)
  ON_CBN_SELCHANGE(IDC_LOOP_ENTRY, OnSelEntry)
  ON_BN_CLICKED(IDC_LOOP_ENTRY_ON, OnCheckEntryOn)
  ON_BN_CLICKED(IDC_LOOP_USE_SERVER, OnCheckUseServer)
  ON_BN_CLICKED(IDC_LOOP_STORE, OnBtnStore)
  ON_BN_CLICKED(IDC_LOOP_WRITE, OnBtnWrite)
  ON_CBN_SELCHANGE(IDC_LOOP_SWITCH_CHAN, OnSelSwitchChan)
  ON_BN_CLICKED(IDC_LOOP_GET, OnBtnGet)
  ON_BN_CLICKED(IDC_LOOP_GET_ALL, OnBtnGetAll)
  ON_BN_CLICKED(IDC_LOOP_SET, OnBtnSet)
END_MESSAGE_MAP()

CDlgMatLoopDecode::CDlgMatLoopDecode(CWnd* parent) : CDialog(IDD_DLG_MAT_LOOP_DECODE, parent) {}

void CDlgMatLoopDecode::DoDataExchange(CDataExchange* dx) {
  CDialog::DoDataExchange(dx);
  DDX_Control(dx, IDC_LOOP_DEC_CHAN, m_comboDecChan);
  DDX_Control(dx, IDC_LOOP_TIME, m_editTime);
  DDX_Control(dx, IDC_LOOP_ENTRY, m_comboEntry);
  DDX_Control(dx, IDC_LOOP_ENTRY_ON, m_checkEntryOn);
  DDX_Control(dx, IDC_LOOP_DEV_IP, m_editDevIP);
  DDX_Control(dx, IDC_LOOP_DEV_PORT, m_editDevPort);
  DDX_Control(dx, IDC_LOOP_USER, m_editUser);
  DDX_Control(dx, IDC_LOOP_PASSWORD, m_editPassword);
  DDX_Control(dx, IDC_LOOP_DEV_CHAN, m_editDevChan);
  DDX_Control(dx, IDC_LOOP_TRANSPORT, m_comboTransport);
  DDX_Control(dx, IDC_LOOP_STREAM, m_comboStream);
  DDX_Control(dx, IDC_LOOP_USE_SERVER, m_checkUseServer);
  DDX_Control(dx, IDC_LOOP_SERVER_IP, m_editServerIP);
  DDX_Control(dx, IDC_LOOP_SERVER_PORT, m_editServerPort);
  DDX_Control(dx, IDC_LOOP_SERVER_TRANSPORT, m_comboServerTransport);
  DDX_Control(dx, IDC_LOOP_SWITCH_CHAN, m_comboSwitchChan);
  DDX_Control(dx, IDC_LOOP_SWITCH, m_comboSwitch);
}

// The record is cleared before each read, so a failed read leaves nothing of another channel.
bool CDlgMatLoopDecode::readLoop(int index) {
  m_loop = {};
  m_loop.dwSize = sizeof(m_loop);
  if (!MVNET_MatrixGetLoopDecChanInfo_V30(m_lLoginID, static_cast<DWORD>(m_iStartChan + index),
                                          &m_loop)) {
    m_readError = static_cast<long>(MVNET_GetLastError());
    m_loop = {};
    m_written = m_loop;
    return false;
  }
  m_readError = 0;
  m_written = m_loop;
  return true;
}

void CDlgMatLoopDecode::enableEntryFields(bool on) {
  for (CWnd* w : std::initializer_list<CWnd*>{&m_editDevIP, &m_editDevPort, &m_editDevChan,
                                              &m_editUser, &m_editPassword, &m_comboTransport,
                                              &m_comboStream, &m_checkUseServer})
    w->EnableWindow(on);
  enableServerFields();
}

void CDlgMatLoopDecode::enableServerFields() {
  const BOOL on = m_checkUseServer.GetCheck() == BST_CHECKED;
  m_editServerIP.EnableWindow(on);
  m_editServerPort.EnableWindow(on);
  m_comboServerTransport.EnableWindow(on);
}

void CDlgMatLoopDecode::showEntry(int e) {
  const auto& r = m_loop.struchanConInfo[e];
  const auto f = decoder::streamSourceForm(r);
  m_editDevIP.SetWindowText(f.address.c_str());
  m_editDevPort.SetWindowText(f.port.c_str());
  m_editUser.SetWindowText(f.user.c_str());
  m_editPassword.SetWindowText(f.password.c_str());
  m_editDevChan.SetWindowText(f.channel.c_str());
  m_comboStream.SetCurSel(r.byTransMode <= 1 ? r.byTransMode : -1);
  m_comboTransport.SetCurSel(r.byTransProtocol <= 3 ? r.byTransProtocol : -1);
  m_checkUseServer.SetCheck(f.useServer ? BST_CHECKED : BST_UNCHECKED);
  // Without a server the entry has none: the server fields show nothing of another entry's.
  m_editServerIP.SetWindowText(f.useServer ? f.serverAddress.c_str() : "");
  m_editServerPort.SetWindowText(f.useServer ? f.serverPort.c_str() : "");
  m_comboServerTransport.SetCurSel(f.useServer && r.byStreamServerTransport <= 1
                                       ? r.byStreamServerTransport
                                       : -1);
}

// An unused entry's form: empty, so that ticking 启用 starts from nothing rather than from the
// source of the entry shown before; the lists show what a new entry is stored with (TCP, 主码流).
void CDlgMatLoopDecode::clearEntryFields() {
  for (CWnd* w : std::initializer_list<CWnd*>{&m_editDevIP, &m_editDevPort, &m_editUser,
                                              &m_editPassword, &m_editDevChan, &m_editServerIP,
                                              &m_editServerPort})
    w->SetWindowText("");
  m_comboStream.SetCurSel(0);
  m_comboTransport.SetCurSel(0);
  m_comboServerTransport.SetCurSel(0);
  m_checkUseServer.SetCheck(BST_UNCHECKED);
}

// Entry e as the form: its flag, and its fields shown when it is in use (empty when not).
void CDlgMatLoopDecode::showCurrentEntry(int e) {
  const bool on = m_loop.struchanConInfo[e].dwSize != 0;
  m_checkEntryOn.SetCheck(on ? BST_CHECKED : BST_UNCHECKED);
  if (on)
    showEntry(e);
  else
    clearEntryFields();
  enableEntryFields(on);
  m_shownEntry = e;
  m_loadedEntry = entryForm();
}

namespace {

// The entry form's fields in the order entryForm gives them.
const char* const kEntryCaptions[] = {"启用", "DVR IP", "DVR 端口", "用户名", "密码", "通道号", "连接协议",
                                      "连接模式", "使用流媒体", "流媒体服务器IP", "流媒体服务器端口",
                                      "流媒体服务器协议"};

}  // namespace

std::vector<std::string> CDlgMatLoopDecode::entryForm() const {
  const auto f = form();
  return {std::to_string(m_checkEntryOn.GetCheck()), f.address, f.port, f.user, f.password, f.channel,
          std::to_string(f.transport), std::to_string(f.stream), std::to_string(f.useServer),
          f.serverAddress, f.serverPort, std::to_string(f.serverTransport)};
}

// The captions of the entry form's fields changed since it was loaded or stored, joined by ", ".
std::string CDlgMatLoopDecode::entryChanges() const {
  const auto now = entryForm();
  std::string out;
  for (size_t i = 0; i < now.size() && i < m_loadedEntry.size(); ++i)
    if (now[i] != m_loadedEntry[i]) out += (out.empty() ? "" : ", ") + std::string(kEntryCaptions[i]);
  return out;
}

// What the decode channel's record would lose to another channel's read: the entries stored and
// not written, the entry the form changes, and the cycle time typed.
std::string CDlgMatLoopDecode::recordChanges() const {
  std::string entries;
  for (int j = 0; j < MVNET_MAX_CYCLE_CHAN; ++j) {
    const bool stored = std::memcmp(&m_loop.struchanConInfo[j], &m_written.struchanConInfo[j],
                                    sizeof(m_loop.struchanConInfo[j])) != 0;
    if (stored || (j == m_shownEntry && !entryChanges().empty()))
      entries += (entries.empty() ? "连接通道 " : ", ") + std::to_string(m_iStartChan + j);
  }
  std::string out = entries;
  if (decoder::windowText(m_editTime) != m_loadedTime) out += (out.empty() ? "" : "; ") + std::string("轮循时间");
  return out;
}

// The form and the cycle time now show the record as it is.
void CDlgMatLoopDecode::loaded() { m_loadedTime = decoder::windowText(m_editTime); }

BOOL CDlgMatLoopDecode::OnInitDialog() {
  CDialog::OnInitDialog();
  bool clamped = false;
  const int reported = m_iDecChanNum;
  m_iDecChanNum = decoder::clampCount(m_iDecChanNum, kMaxDecChans, &clamped);
  if (clamped && g_pMainDlg)
    g_pMainDlg->AddLog(-1, 2, "decoder reports %d decode channels, cycles are kept for %d",
                       reported, m_iDecChanNum);
  m_editDevIP.LimitText(sizeof(MVNET_PU_STREAMCFG::sDevIP) - 1);
  m_editUser.LimitText(sizeof(MVNET_PU_STREAMCFG::sUserName) - 1);
  m_editPassword.LimitText(sizeof(MVNET_PU_STREAMCFG::sPassword) - 1);
  m_editServerIP.LimitText(sizeof(MVNET_PU_STREAMCFG::sStreamServerIP) - 1);
  m_editTime.LimitText(9);
  for (int i = 0; i < m_iDecChanNum; ++i) {
    const std::string item = std::to_string(m_iStartChan + i);
    m_comboDecChan.AddString(item.c_str());
    m_comboSwitchChan.AddString(item.c_str());
  }
  if (m_iDecChanNum > 0) {
    readLoop(0);  // a failed read leaves the record cleared
    DWORD on = 0;
    if (MVNET_MatrixGetLoopDecChanEnable(m_lLoginID, static_cast<DWORD>(m_iStartChan), &on)) {
      m_loopEnable[0] = on != 0;
      m_comboSwitch.SetCurSel(m_loopEnable[0]);
    }
  }
  m_comboDecChan.SetCurSel(0);
  m_comboSwitchChan.SetCurSel(0);
  m_shownSwitchChan = 0;
  m_iCurChan = 0;
  for (int j = 0; j < MVNET_MAX_CYCLE_CHAN; ++j)
    m_comboEntry.AddString(std::to_string(m_iStartChan + j).c_str());
  m_comboEntry.SetCurSel(0);
  m_editTime.SetWindowText(std::to_string(m_loop.dwPoolTime).c_str());
  showCurrentEntry(0);
  loaded();
  return TRUE;
}

// Another decode channel's record is read over this one's: what this one holds and was not
// written is asked about first (written with 设置解码通道参数, dropped, or the channel kept).
void CDlgMatLoopDecode::OnSelDecChan() {
  const int i = m_comboDecChan.GetCurSel();
  if (i >= m_iDecChanNum) return;
  const std::string pending = recordChanges();
  const std::string n = std::to_string(m_iStartChan + m_iCurChan);
  const std::string cn = "解码通道" + n + "有未写入的修改(" + pending + "), 是否先设置解码通道参数再换解码通道?";
  const std::string en = "Decode channel " + n + " has changes not written (" + pending +
                         "): write them before changing the decode channel?";
  if (!decoder::leaveForm(m_iCurChan, i, pending, cn, en, [this] { return writeRecord(); },
                          [this](int shown) { m_comboDecChan.SetCurSel(shown); }, this))
    return;
  m_iCurChan = i;
  readLoop(i);
  m_editTime.SetWindowText(std::to_string(m_loop.dwPoolTime).c_str());
  m_comboEntry.SetCurSel(0);
  showCurrentEntry(0);
  loaded();
}

// Another entry into the form: what the form changes of the entry shown and 确定 has not stored
// is asked about first (stored, dropped, or the entry kept).
void CDlgMatLoopDecode::OnSelEntry() {
  const int e = m_comboEntry.GetCurSel();
  if (e >= MVNET_MAX_CYCLE_CHAN) return;
  const std::string pending = entryChanges();
  const std::string n = std::to_string(m_iStartChan + m_shownEntry);
  const std::string cn = "连接通道" + n + "有未确定的修改(" + pending + "), 是否先确定再换连接通道?";
  const std::string en = "Connection " + n + " has changes not stored with 确定 (" + pending +
                         "): store them before changing the connection?";
  const int from = m_shownEntry;
  if (!decoder::leaveForm(from, e, pending, cn, en, [this, from] { return storeEntry(from); },
                          [this](int shown) { m_comboEntry.SetCurSel(shown); }, this))
    return;
  showCurrentEntry(e);
}

void CDlgMatLoopDecode::OnCheckEntryOn() {
  enableEntryFields(m_checkEntryOn.GetCheck() == BST_CHECKED);
}

void CDlgMatLoopDecode::OnCheckUseServer() { enableServerFields(); }

decoder::StreamSourceForm CDlgMatLoopDecode::form() const {
  return decoder::readStreamSourceForm({m_editDevIP, m_editDevPort, m_editDevChan, m_editUser,
                                        m_editPassword, m_comboStream, m_comboTransport,
                                        m_checkUseServer, m_editServerIP, m_editServerPort,
                                        m_comboServerTransport});
}

// The form into entry e; false (with its box) when a number is wrong, nothing stored then.
bool CDlgMatLoopDecode::storeEntry(int e) {
  if (e < 0 || e >= MVNET_MAX_CYCLE_CHAN) return false;
  MVNET_PU_STREAMCFG r{};
  const bool on = m_checkEntryOn.GetCheck() == BST_CHECKED;
  if (on) {
    const auto err = decoder::buildStreamSource(form(), &r);
    if (err != decoder::FormError::None) {
      const auto t = decoder::formErrorText(err);
      client::langBox(t.chinese, t.english, this);
      return false;
    }
    r.dwSize = 1;
  }
  m_loop.struchanConInfo[e] = r;
  m_loadedEntry = entryForm();
  return true;
}

void CDlgMatLoopDecode::OnBtnStore() { storeEntry(m_comboEntry.GetCurSel()); }

void CDlgMatLoopDecode::OnBtnWrite() { writeRecord(); }

// 设置解码通道参数: the form into its entry and the record written; false (with its box) when
// nothing was written.
bool CDlgMatLoopDecode::writeRecord() {
  if (m_iCurChan < 0 || m_iCurChan >= m_iDecChanNum) return false;
  // Entries and reserved bytes go back over the device's own record: without a good read there
  // is nothing to write over.
  if (m_readError != 0) {
    decoder::errorBox("MVNET_MatrixGetLoopDecChanInfo", m_readError, this);
    return false;
  }
  long time = 0;
  if (!decoder::parseNumber(decoder::windowText(m_editTime), 0, 999999999, &time)) {
    client::langBox("非法的轮循时间!", "Invalid cycle time!", this);
    return false;
  }
  if (!storeEntry(m_comboEntry.GetCurSel())) return false;
  m_loop.dwSize = sizeof(m_loop);
  m_loop.dwPoolTime = static_cast<uint32_t>(time);
  if (!MVNET_MatrixSetLoopDecChanInfo_V30(m_lLoginID, static_cast<DWORD>(m_iStartChan + m_iCurChan),
                                          &m_loop)) {
    decoder::formatBox(this, "\nError: MVNET_MatrixSetLoopDecChanInfo = %lu\n",
                       static_cast<unsigned long>(MVNET_GetLastError()));
    return false;
  }
  m_written = m_loop;
  loaded();
  client::langBox("保存成功", "Saved", this);
  return true;
}

// Another channel's cached switch into 轮循开关: a switch chosen for the channel before and not
// set is asked about first (set, dropped, or the channel kept).
void CDlgMatLoopDecode::OnSelSwitchChan() {
  const int i = m_comboSwitchChan.GetCurSel();
  if (i >= m_iDecChanNum) return;
  const int from = m_shownSwitchChan;
  const int chosen = m_comboSwitch.GetCurSel();
  const bool changed = from >= 0 && from < m_iDecChanNum && chosen >= 0 && chosen != m_loopEnable[from];
  const std::string pending = changed ? "轮循开关" : "";
  const std::string n = std::to_string(m_iStartChan + from);
  const std::string cn = "解码通道" + n + "的轮循开关未设置, 是否先设置再换解码通道?";
  const std::string en = "The cycle switch of decode channel " + n + " is not set: set it before changing the channel?";
  if (!decoder::leaveForm(from, i, pending, cn, en, [this, from] { return setSwitch(from); },
                          [this](int shown) { m_comboSwitchChan.SetCurSel(shown); }, this))
    return;
  showSwitch(i);
}

void CDlgMatLoopDecode::showSwitch(int i) {
  m_shownSwitchChan = i;
  if (i >= 0 && i < m_iDecChanNum) m_comboSwitch.SetCurSel(m_loopEnable[i]);
}

void CDlgMatLoopDecode::OnBtnGet() {
  const int i = m_comboSwitchChan.GetCurSel();
  if (i < 0 || i >= m_iDecChanNum) return;
  DWORD on = 0;
  if (!MVNET_MatrixGetLoopDecChanEnable(m_lLoginID, static_cast<DWORD>(m_iStartChan + i), &on))
    return;
  m_loopEnable[i] = on != 0;
  m_comboSwitch.SetCurSel(m_loopEnable[i]);
  client::langBox("获取成功", "Got", this);
}

void CDlgMatLoopDecode::OnBtnGetAll() {
  DWORD mask = 0;
  if (!MVNET_MatrixGetLoopDecEnable(m_lLoginID, &mask)) return;
  for (int i = 0; i < m_iDecChanNum; ++i) m_loopEnable[i] = (mask >> i) & 1;
  showSwitch(m_comboSwitchChan.GetCurSel());
  client::langBox("获取成功", "Got", this);
}

void CDlgMatLoopDecode::OnBtnSet() { setSwitch(m_comboSwitchChan.GetCurSel()); }

// 轮循开关 as chosen, written for decode channel index i; false when it was not.
bool CDlgMatLoopDecode::setSwitch(int i) {
  if (i < 0 || i >= m_iDecChanNum) return false;
  const DWORD on = m_comboSwitch.GetCurSel() == 1 ? 1 : 0;
  if (!MVNET_MatrixSetLoopDecChanEnable(m_lLoginID, static_cast<DWORD>(m_iStartChan + i), on))
    return false;
  m_loopEnable[i] = static_cast<int>(on);  // the list shows this channel's switch as set
  client::langBox("设置成功!", "Set!", this);
  return true;
}
