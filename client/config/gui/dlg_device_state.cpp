/*
 * Shows one reading of a device's work state: a summary, a row per enabled channel and a row per
 * disk slot. OnInitDialog builds the columns, takes the main window's current device and stores
 * its index and login, then calls ReadState. The refresh button calls ReadState again with those
 * stored values. Most texts are written straight to their controls; the address travels through
 * m_address and the data exchange.
 */
#include "dlg_device_state.h"

#include <config/channel_codes.h>
#include <shell/client_records.h>
#include <shell/main_window.h>
#include <widgets/lang_message_box.h>

#include <cstdio>
#include <cstring>
#include <memory>

#include "dlg_controls.h"
#include "ipdisk_resource.h"
#include "number_text.h"
#include "report_columns.h"

using namespace mfc;
using namespace client::config;
using namespace client::config::controls;

MFC_DIALOG_TEMPLATE({IDD_DLG_DEVICE_STATE, "设备状态", 780, 600, Units::Pixels, 0, {
  {0, Kind::Static, "设备名称", 15, 15, 70, 20, 0},
  {IDC_WS_NAME, Kind::Static, "", 90, 15, 200, 20, 0},
  {0, Kind::Static, "设备地址", 300, 15, 70, 20, 0},
  {IDC_WS_ADDRESS, Kind::Static, "", 375, 15, 150, 20, 0},
  {0, Kind::Static, "设备状态", 15, 45, 70, 20, 0},
  {IDC_WS_STATE, Kind::Static, "", 90, 45, 300, 20, 0},
  {0, Kind::Static, "总连接数", 400, 45, 70, 20, 0},
  {IDC_WS_LINKS, Kind::Static, "0", 475, 45, 80, 20, 0},
  {IDC_WS_CHANNELS, Kind::Report, "", 15, 75, 750, 250, 0},
  {IDC_WS_DISKS, Kind::Report, "", 15, 335, 750, 210, 0},
  {IDC_WS_REFRESH, Kind::DefButton, "刷新", 560, 558, 90, 28, 0},
  {IDC_WS_EXIT, Kind::Button, "退出", 665, 558, 90, 28, 0},
}});

namespace {

// A state value outside the names the device gives reads as unknown.
const char* pick(unsigned v, std::initializer_list<const char*> names) {
  // For two names, 1 gives the second and 2 gives 未知. The parameter is unsigned, so a negative
  // value turns into a huge one and is unknown too.
  return v < names.size() ? names.begin()[v] : "未知";
}

}  // namespace

BEGIN_MESSAGE_MAP(CDlgDeviceState, CDialog)
  ON_BN_CLICKED(IDC_WS_REFRESH, OnBtnRefresh)
  ON_BN_CLICKED(IDC_WS_EXIT, OnBtnExit)
END_MESSAGE_MAP()

CDlgDeviceState::CDlgDeviceState() : CDialog(IDD_DLG_DEVICE_STATE) {}

void CDlgDeviceState::DoDataExchange(CDataExchange* dx) { DDX_Text(dx, IDC_WS_ADDRESS, m_address); }

BOOL CDlgDeviceState::OnInitDialog() {
  CDialog::OnInitDialog();
  CenterWindow();
  auto* channels = static_cast<CListCtrl*>(GetDlgItem(IDC_WS_CHANNELS));
  auto* disks = static_cast<CListCtrl*>(GetDlgItem(IDC_WS_DISKS));
  // The column order is a contract with ReadState, which fills cells by number: column 4 is the
  // link count, 5 the bit rate, 7 the IPC links.
  InsertColumns(*channels, {{"通道号", 90}, {"录像状态", 100}, {"信号状态", 100}, {"硬件状态", 100},
                            {"连接数", 80}, {"当前码率(bps)", 110}, {"客户端", 80}, {"IPC链接数", 80}});
  InsertColumns(*disks, {{"硬盘号", 90}, {"硬盘容量(MB)", 130}, {"剩余空间(MB)", 130}, {"硬盘状态", 250}});
  for (CListCtrl* l : {channels, disks}) l->SetExtendedStyle(LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES);
  client::MainWindow* main = g_pMainDlg;
  const int device = main ? main->GetCurDeviceIndex() : -1;
  const DEVICE_RECORD* dev = client::MainWindow::Device(device);
  // Without a logged-in device the dialog opens with empty tables, and the -1 login makes
  // ReadState return before it asks the device anything.
  if (!dev || dev->loginId < 0) {
    m_lLoginID = -1;
    return TRUE;
  }
  if (device == m_iDeviceIndex) return TRUE;
  m_iDeviceIndex = device;
  m_lLoginID = dev->loginId;
  SetDlgItemText(IDC_WS_NAME, dev->name);
  m_address = dev->address;
  ReadState();
  EnableWindow(TRUE);
  return TRUE;
}

void CDlgDeviceState::ReadState() {
  auto* channels = static_cast<CListCtrl*>(GetDlgItem(IDC_WS_CHANNELS));
  auto* disks = static_cast<CListCtrl*>(GetDlgItem(IDC_WS_DISKS));
  // Both tables are emptied before the checks and the query, so a failed read leaves them blank
  // instead of showing old rows as current.
  channels->DeleteAllItems();
  disks->DeleteAllItems();
  const DEVICE_RECORD* dev = client::MainWindow::Device(m_iDeviceIndex);
  if (!dev || m_lLoginID < 0) return;
  auto ws = std::make_unique<DEVICE_WORK_STATE>();
  // Fields the call leaves unfilled read as 0.
  std::memset(ws.get(), 0, sizeof(*ws));
  if (!MVNET_GetDVRWorkState_V30(m_lLoginID, ws.get())) {
    if (client::MainWindow* main = g_pMainDlg) main->AddLog(m_iDeviceIndex, 2, "MVNET_GetDVRWorkState_V30");
    client::langBox("获取设备状态失败!", "Get Device Status Err!", this);
    return;
  }
  SetDlgItemText(IDC_WS_STATE, pick(ws->deviceState, {"正常", "CPU占用率太高,超过85%", "硬件错误"}));
  long long links = 0;
  // The row counts enabled channels while i stays the channel index into the device's arrays: with
  // channels 0, 2 and 5 enabled, their rows are 0, 1 and 2.
  int row = 0;
  for (int i = 0; i < 64; ++i) {
    if (!dev->channels[i].enabled) continue;
    const MVNET_CHANNELSTATE_V30& c = ws->channels[i];
    const std::string name = ChannelItemName(dev->startChannel, i);
    channels->InsertItem(row, name.c_str());
    channels->SetItemText(row, 1, pick(c.recordState, {"不录像", "录像"}));
    channels->SetItemText(row, 2, pick(c.signalState, {"正常", "信号丢失"}));
    channels->SetItemText(row, 3, pick(c.hardwareState, {"正常", "异常"}));
    channels->SetItemText(row, 4, NumberText("%lld", c.linkCount).c_str());
    channels->SetItemText(row, 5, NumberText("%lld", c.bitRate).c_str());
    // The length is bounded by the field, so an address that fills it without a terminating zero
    // is not read past its end. Only the first client of the channel is shown.
    channels->SetItemText(row, 6, std::string(c.clientIP[0], strnlen(c.clientIP[0], sizeof(c.clientIP[0]))).c_str());
    channels->SetItemText(row, 7, NumberText("%lld", c.ipLinkCount).c_str());
    // The total covers the enabled channels listed here, not links on disabled ones.
    links += c.linkCount;
    ++row;
  }
  for (int k = 0; k < 33; ++k) {
    const MVNET_DISKSTATE& d = ws->disks[k];
    // Slots are labelled from 1: index 0 reads 硬盘01 and index 32 reads 硬盘33.
    disks->InsertItem(k, NumberText("硬盘%02lld", k + 1).c_str());
    disks->SetItemText(k, 1, NumberText("%lld", d.capacity).c_str());
    disks->SetItemText(k, 2, NumberText("%lld", d.freeSpace).c_str());
    // A slot of capacity 0 gets no state text; its zero state would otherwise read as 活动, an
    // active disk.
    disks->SetItemText(k, 3, d.capacity == 0 ? "" : pick(d.state, {"活动", "休眠", "不正常"}));
  }
  SetDlgItemText(IDC_WS_LINKS, NumberText("%lld", links).c_str());
  // Brings m_address to its control, the one member the data exchange handles.
  UpdateData(FALSE);
}

// "刷新" reads the device the dialog opened with, whatever the tree shows now.
void CDlgDeviceState::OnBtnRefresh() { ReadState(); }

void CDlgDeviceState::OnBtnExit() { EndDialog(IDCANCEL); }
