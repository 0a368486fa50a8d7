/*
 * Carries bytes between a device's serial port and an on-screen list, across two threads.
 * SerialRecvCallback queues each chunk in one process-wide Inbox and posts WM_SERIAL_DATA;
 * OnSerialData empties the queue on the window's thread and adds the rows. One mutex guards the
 * dialog pointer, the queue and the wake flag together. OnInitDialog registers the dialog there,
 * and unregister takes it out on every way of closing. Start and stop keep the device record's
 * serialHandle in step with the library, and received chunks are checked against it.
 */
#include "dlg_serial_trans.h"

#include <shell/client_helpers.h>
#include <shell/client_records.h>
#include <shell/main_window.h>
#include <widgets/lang_message_box.h>

#include <win/messages.h>

#include <cstdio>
#include <ctime>
#include <deque>
#include <mutex>

#include "dlg_controls.h"
#include "port_resource.h"

using namespace mfc;
using namespace client::config::controls;

MFC_DIALOG_TEMPLATE({IDD_DLG_SERIAL_TRANS, "透明数据传输", 820, 470, Units::Pixels, 0, {
  {0, Kind::Static, "串口类型", 15, 17, 70, 20, 0},
  {IDC_ST_TYPE, Kind::DropList, "232\n485", 90, 15, 90, 24, 0},
  {0, Kind::Static, "通道号", 200, 17, 60, 20, 0},
  {IDC_ST_CHANNEL, Kind::DropList, "", 265, 15, 110, 24, 0},
  {IDC_ST_START, Kind::Button, "建立通道", 400, 13, 90, 26, 0},
  {IDC_ST_STOP, Kind::Button, "停止通道", 500, 13, 90, 26, kDisabled},
  {0, Kind::Static, "接收内容", 15, 50, 80, 20, 0},
  {IDC_ST_LIST, Kind::Report, "", 15, 72, 790, 300, kSingleSel},
  {0, Kind::Static, "发送接口", 15, 387, 70, 20, 0},
  {IDC_ST_METHOD, Kind::DropList,
   "MVNET_SerialSend(Transparent)\nMVNET_SendToSerialPort(direct)\nMVNET_SendTo232Port(direct)", 90, 385,
   280, 24, 0},
  {0, Kind::Static, "发送数据", 15, 422, 70, 20, 0},
  {IDC_ST_TEXT, Kind::Edit, "", 90, 420, 520, 22, 0},
  {IDC_ST_SEND, Kind::DefButton, "发送", 625, 418, 80, 26, 0},
  {IDC_ST_EXIT, Kind::Button, "退出", 715, 418, 80, 26, 0},
}});

namespace {

constexpr UINT WM_SERIAL_DATA = WM_USER + 0x325;

// One delivery from the library. It owns a copy of the bytes, and its time is taken in the
// callback, so a row shows when the data arrived and not when it was drawn.
struct Chunk {
  LONG handle;
  std::string time;
  std::vector<uint8_t> bytes;
};

// The receiving dialog and what arrived for it; chunks for a dialog that has gone are dropped.
struct Inbox {
  // Held for every access to the three fields below, from either thread.
  std::mutex m;
  CDlgSerialTrans* dialog = nullptr;
  std::deque<Chunk> chunks;
  // True while a posted WM_SERIAL_DATA has not been handled yet: ten chunks arriving before the
  // GUI thread gets to run cost one message, not ten.
  bool woken = false;
};
// A function-local static is built on first use, and C++ makes that safe even if both threads
// arrive together.
Inbox& inbox() {
  static Inbox box;
  return box;
}

// Local time without zero padding: 5 March 2026, 09:04:07 gives "2026-3-5 9:4:7". tm_year counts
// from 1900 and tm_mon from 0, hence the two additions.
std::string timeText() {
  const std::time_t now = std::time(nullptr);
  std::tm tm{};
  ::localtime_r(&now, &tm);
  char text[64];
  std::snprintf(text, sizeof(text), "%d-%d-%d %d:%d:%d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                tm.tm_hour, tm.tm_min, tm.tm_sec);
  return text;
}

}  // namespace

BEGIN_MESSAGE_MAP(CDlgSerialTrans, CDialog)
  ON_CBN_SELCHANGE(IDC_ST_TYPE, OnSelchangeType)
  ON_BN_CLICKED(IDC_ST_START, OnBtnStart)
  ON_BN_CLICKED(IDC_ST_STOP, OnBtnStop)
  ON_BN_CLICKED(IDC_ST_SEND, OnBtnSend)
  ON_BN_CLICKED(IDC_ST_EXIT, OnBtnExit)
  ON_MESSAGE(WM_SERIAL_DATA, OnSerialData)
  ON_WM_DESTROY()
END_MESSAGE_MAP()

CDlgSerialTrans::CDlgSerialTrans() : CDialog(IDD_DLG_SERIAL_TRANS) {}

// Covers a dialog object that goes away without its window being destroyed first; after an earlier
// unregister this does nothing.
CDlgSerialTrans::~CDlgSerialTrans() { unregister(); }

// Looked up afresh on each call instead of being kept, and callers test the result for null.
DEVICE_RECORD* CDlgSerialTrans::device() { return client::MainWindow::Device(m_iDeviceIndex); }

CDlgSerialTrans* CDlgSerialTrans::ReceivingDialog() {
  std::lock_guard lk(inbox().m);
  return inbox().dialog;
}

// However the dialog ends (退出, Esc, or EndDialog when the program stops), the receiver is gone
// before the window is: the library thread never looks at a window being destroyed.
void CDlgSerialTrans::OnDestroy() {
  unregister();
  CDialog::OnDestroy();
}

// May run several times for one dialog, from OnCancel, OnDestroy and the destructor. The test
// against this keeps an old dialog from removing a newer one that has registered since. The wake
// flag is cleared too, because a leftover true would stop the callback from posting to the next
// dialog.
void CDlgSerialTrans::unregister() {
  std::lock_guard lk(inbox().m);
  if (inbox().dialog != this) return;
  inbox().dialog = nullptr;
  inbox().chunks.clear();
  inbox().woken = false;
}

// The bytes 41 0A 00 42 give the content "A" plus a line feed, cut at the zero byte, and the hex
// text "0x41 0xa 0x0 0x42 " for all four.
std::vector<std::string> CDlgSerialTrans::RowTexts(const uint8_t* data, size_t size, const std::string& time) {
  size_t textLen = 0;
  while (textLen < size && data[textLen]) ++textLen;
  std::string hex;
  // The longest piece, "0xff ", needs six bytes with its terminator.
  char one[8];
  for (size_t i = 0; i < size; ++i) {
    std::snprintf(one, sizeof(one), "0x%x ", static_cast<unsigned>(data[i]));
    hex += one;
  }
  return {time, std::string(reinterpret_cast<const char*>(data), textLen), hex};
}

void CALLBACK CDlgSerialTrans::SerialRecvCallback(LONG serialHandle, char* data, DWORD size, DWORD) {
  Inbox& box = inbox();
  std::lock_guard lk(box.m);
  // Data is dropped when no dialog is registered, when its window does not exist, or when a size
  // comes with a null pointer. Null with size 0 passes and queues an empty chunk.
  if (!box.dialog || !box.dialog->GetSafeHwnd() || (!data && size)) return;
  const auto* p = reinterpret_cast<const uint8_t*>(data);
  box.chunks.push_back({serialHandle, timeText(), std::vector<uint8_t>(p, p + size)});
  // PostMessage only queues, so holding the lock here is harmless; SendMessage would deadlock,
  // since OnSerialData takes the same mutex. A failed post leaves woken false, and the next chunk
  // tries again.
  if (!box.woken) box.woken = box.dialog->PostMessage(WM_SERIAL_DATA) != FALSE;
}

LRESULT CDlgSerialTrans::OnSerialData(WPARAM, LPARAM) {
  std::deque<Chunk> chunks;
  {
    // The queue is swapped out and the flag cleared under one lock, so a chunk arriving afterwards
    // posts its own message. The list is filled after the lock is released, so the library thread
    // does not wait for drawing.
    std::lock_guard lk(inbox().m);
    if (inbox().dialog != this) return 0;
    chunks.swap(inbox().chunks);
    inbox().woken = false;
  }
  auto* list = static_cast<CListCtrl*>(GetDlgItem(IDC_ST_LIST));
  const DEVICE_RECORD* d = device();
  for (const Chunk& c : chunks) {
    // Data of a channel that is no longer the device's (stopped, replaced) is not shown.
    if (!d || c.handle < 0 || c.handle != d->serialHandle) continue;
    const auto row = RowTexts(c.bytes.data(), c.bytes.size(), c.time);
    const int item = list->InsertItem(list->GetItemCount(), row[0].c_str());
    list->SetItemText(item, 1, row[1].c_str());
    list->SetItemText(item, 2, row[2].c_str());
  }
  return 0;
}

BOOL CDlgSerialTrans::OnInitDialog() {
  CDialog::OnInitDialog();
  select(*this, IDC_ST_METHOD, 0);
  auto* list = static_cast<CListCtrl*>(GetDlgItem(IDC_ST_LIST));
  list->SetExtendedStyle(LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES);
  // 100 pixels cut every stamp ("2026-12-28 18:58:58" takes about 130 in this font): the time
  // column is as wide as its longest stamp, the hex dump gives up what it takes.
  list->InsertColumn(0, "Time", LVCFMT_LEFT, 150);
  list->InsertColumn(1, "Content", LVCFMT_LEFT, 200);
  list->InsertColumn(2, "Hex", LVCFMT_LEFT, 415);
  // Copied once at opening. Without a device the defaults stay: no channels and login -1.
  if (const DEVICE_RECORD* d = device()) {
    m_iChanCount = d->channelCount;
    m_iStartChan = d->startChannel;
    m_lLoginID = d->loginId;
  }
  m_iSerialType = 1;
  select(*this, IDC_ST_TYPE, 0);
  // Called directly because setting a combo box selection from code sends no CBN_SELCHANGE;
  // without it the channel list would stay empty.
  OnSelchangeType();
  enable(*this, IDC_ST_STOP, false);
  enable(*this, IDC_ST_START, true);
  // Registration comes last, when the list has its columns. It replaces any dialog registered
  // before and discards chunks queued for it.
  std::lock_guard lk(inbox().m);
  inbox().dialog = this;
  inbox().chunks.clear();
  inbox().woken = false;
  return TRUE;
}

void CDlgSerialTrans::OnSelchangeType() {
  const int t = sel(*this, IDC_ST_TYPE);
  if (t < 0) return;
  // The type number is the list position plus one: "232" is 1, "485" is 2.
  m_iSerialType = t + 1;
  CComboBox* c = combo(*this, IDC_ST_CHANNEL);
  c->ResetContent();
  char text[32];
  if (m_iSerialType == 1) {
    std::snprintf(text, sizeof(text), "Serial%d", 1);
    c->AddString(text);
  } else {
    // Lists at most 64 channels, named from the device's first channel number: start 33 with 4
    // channels gives Channel33 to Channel36.
    for (int i = 0; i < m_iChanCount && i < 64; ++i) {
      std::snprintf(text, sizeof(text), "Channel%d", m_iStartChan + i);
      c->AddString(text);
    }
  }
  // RS-232 has a single entry, so there is nothing to choose.
  c->EnableWindow(m_iSerialType != 1);
  m_iSerialIndex = 1;
  c->SetCurSel(0);
}

void CDlgSerialTrans::OnBtnStart() {
  DEVICE_RECORD* d = device();
  if (!d) return;
  client::MainWindow* main = g_pMainDlg;
  // A channel the device still holds (from an earlier dialog) is closed before its replacement.
  if (d->serialHandle >= 0) {
    MVNET_SerialStop(d->serialHandle);
    d->serialHandle = -1;
  }
  const LONG h = MVNET_SerialStart(m_lLoginID, m_iSerialType, SerialRecvCallback, static_cast<DWORD>(m_lLoginID));
  // Stored before the result is checked, so a failed start leaves -1, meaning no open channel.
  // Chunks that arrive before this line still match, because OnSerialData runs on this same thread
  // and compares handles later.
  d->serialHandle = h;
  if (h == -1) {
    if (main) main->AddLog(m_iDeviceIndex, 2, "MVNET_SerialStart serial[%d]", m_iSerialType);
    client::langBox("Start Direct Transmission Failed", "Start Direct Transmission Failed", this);
    return;
  }
  if (main) main->AddLog(m_iDeviceIndex, 1, "MVNET_SerialStart serial[%d]", m_iSerialType);
  enable(*this, IDC_ST_STOP, true);
  enable(*this, IDC_ST_START, false);
  client::langBox("success to start!", "success to start!", this);
}

void CDlgSerialTrans::OnBtnStop() {
  DEVICE_RECORD* d = device();
  if (!d || d->serialHandle < 0) return;
  client::MainWindow* main = g_pMainDlg;
  // A failed stop keeps the handle and the buttons as they are, so the stop can be tried again.
  if (!MVNET_SerialStop(d->serialHandle)) {
    if (main) main->AddLog(m_iDeviceIndex, 2, "MVNET_SerialStop serial[%d]", m_iSerialType);
    client::langBox("停止通明通道失败", "Stop Direct Transmission Failed", this);
    return;
  }
  enable(*this, IDC_ST_STOP, false);
  enable(*this, IDC_ST_START, true);
  d->serialHandle = -1;
  if (main) main->AddLog(m_iDeviceIndex, 1, "MVNET_SerialStop  serial[%d]", m_iSerialType);
  client::langBox("停止通明通道成功", "Stop Direct Transmission Successfully", this);
}

void CDlgSerialTrans::OnBtnSend() {
  const DEVICE_RECORD* d = device();
  if (!d) return;
  const int method = sel(*this, IDC_ST_METHOD);
  const int item = sel(*this, IDC_ST_CHANNEL);
  if (method < 0 || item < 0) return;
  // A one-based position in the list, not the channel number in the entry's text: with Channel33
  // to Channel36 listed, Channel35 gives 3.
  m_iSerialIndex = item + 1;
  std::string data = text(*this, IDC_ST_TEXT);
  // Longer text is cut without a message: of 1100 typed bytes the first 1016 are sent.
  if (data.size() > kMaxSend) data.resize(kMaxSend);
  const DWORD len = static_cast<DWORD>(data.size());
  client::MainWindow* main = g_pMainDlg;
  bool ok = false;
  // Method 0 sends through the channel opened by 建立通道. The other two use the login instead, and
  // the last one takes neither a serial type nor an index.
  if (method == 0) {
    ok = MVNET_SerialSend(d->serialHandle, m_iSerialIndex, data.data(), len);
    if (!ok) {
      if (main) main->AddLog(m_iDeviceIndex, 2, "MVNET_SerialSend serial index[%d]", m_iSerialIndex);
      client::langBox("发送失败", "Send Failed", this);
    }
  } else if (method == 1) {
    ok = MVNET_SendToSerialPort(m_lLoginID, static_cast<DWORD>(m_iSerialType), static_cast<DWORD>(m_iSerialIndex),
                                data.data(), len);
    if (!ok) {
      if (main) main->AddLog(m_iDeviceIndex, 2, "MVNET_SendToSerialPort serial[%d] chan[%d]", m_iSerialType, m_iSerialIndex);
      client::langBox("发送失败", "Send Failed", this);
    }
  } else {
    ok = MVNET_SendTo232Port(m_lLoginID, data.data(), len);
    if (!ok) {
      if (main) main->AddLog(m_iDeviceIndex, 2, "MVNET_SendTo232Port");
      client::langBox("Send Failed!", "Send Failed!", this);
    }
  }
  if (ok) client::langBox("success to send!", "success to send!", this);
}

void CDlgSerialTrans::OnBtnExit() { OnCancel(); }

void CDlgSerialTrans::OnCancel() {
  unregister();  // the channel stays open; its data is no longer shown
  CDialog::OnCancel();
}
