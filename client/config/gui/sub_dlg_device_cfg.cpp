/*
 * Holds three records of one device in memory (device parameters, network parameters, picture
 * scaling) and moves their values between the device, the controls and back. A refresh reads the
 * records, unless they are already held for the same device index and login ID, and then fills the
 * controls from them. The apply button checks the typed values, copies them into the device and
 * network records and marks these changed, but sends nothing. The save sends the marked records,
 * and takes the scaling lists straight from the controls. The index and login pair is the key for
 * all of this: handlers compare it with the device's present login before they act, so values read
 * under one login are not sent under another.
 */
#include "sub_dlg_device_cfg.h"

#include <config/device_fields.h>
#include <config/field_text.h>

#include <shell/client_helpers.h>
#include <shell/client_records.h>
#include <shell/main_window.h>
#include <widgets/lang_message_box.h>

#include <MVNetSDK.h>
#include <mvnet/channel_records.h>

#include <cstdlib>
#include <cstring>

#include "page_helpers.h"
#include "device_settings_dialogs.h"
#include "dlg_remote_advance_net_config.h"
#include "dlg_wifi_cfg.h"

using namespace mfc;
using namespace client::config;
using mvnet::chanrec::rd16;
using mvnet::chanrec::rd32;
using mvnet::chanrec::wr16;
using mvnet::chanrec::wr32;
namespace net = mvnet::netcfg;

// The order of the drop-list items is part of the record format, because positions are converted
// to field values: 否 is position 0 and 是 is position 1, and a network interface type is stored as
// its position plus 1. Insert or reorder items only together with those conversions. The device
// type list is empty here because it is filled at run time. The scaling labels have IDs, unlike
// the other labels, so that they can be hidden with their lists.
MFC_DIALOG_TEMPLATE({IDD_SUB_DLG_DEVICE_CFG, "设备参数配置", 760, 520, Units::Pixels, kChildDialog, {
  {0, Kind::GroupBox, "设备信息", 5, 5, 370, 330, 0},
  {0, Kind::Static, "设备名称", 15, 27, 100, 20, 0},
  {IDC_DC_NAME, Kind::Edit, "", 120, 25, 240, 22, 0},
  {0, Kind::Static, "遥控器ID", 15, 55, 100, 20, 0},
  {IDC_DC_REMOTE_ID, Kind::Edit, "", 120, 53, 100, 22, kNumber},
  {0, Kind::Static, "循环录像", 15, 83, 100, 20, 0},
  {IDC_DC_RECYCLE, Kind::DropList, "否\n是", 120, 81, 100, 24, 0},
  {0, Kind::Static, "产品序列号", 15, 111, 100, 20, 0},
  {IDC_DC_SERIAL, Kind::Edit, "", 120, 109, 240, 22, kReadOnly},
  {0, Kind::Static, "软件版本", 15, 139, 100, 20, 0},
  {IDC_DC_SOFTWARE_VERSION, Kind::Edit, "", 120, 137, 240, 22, kReadOnly},
  {0, Kind::Static, "DSP软件版本", 15, 167, 100, 20, 0},
  {IDC_DC_DSP_VERSION, Kind::Edit, "", 120, 165, 240, 22, kReadOnly},
  {0, Kind::Static, "前面板版本", 15, 195, 100, 20, 0},
  {IDC_DC_PANEL_VERSION, Kind::Edit, "", 120, 193, 80, 22, kReadOnly},
  {0, Kind::Static, "硬件版本", 210, 195, 70, 20, 0},
  {IDC_DC_HARDWARE_VERSION, Kind::Edit, "", 280, 193, 80, 22, kReadOnly},
  {0, Kind::Static, "报警输入数", 15, 223, 100, 20, 0},
  {IDC_DC_ALARM_IN, Kind::Edit, "", 120, 221, 80, 22, kReadOnly},
  {0, Kind::Static, "报警输出数", 210, 223, 70, 20, 0},
  {IDC_DC_ALARM_OUT, Kind::Edit, "", 280, 221, 80, 22, kReadOnly},
  {0, Kind::Static, "硬盘数", 15, 251, 100, 20, 0},
  {IDC_DC_DISKS, Kind::Edit, "", 120, 249, 80, 22, kReadOnly},
  {0, Kind::Static, "通道个数", 210, 251, 70, 20, 0},
  {IDC_DC_CHANNELS, Kind::Edit, "", 280, 249, 80, 22, kReadOnly},
  {0, Kind::Static, "设备类型", 15, 279, 100, 20, 0},
  {IDC_DC_TYPE, Kind::DropList, "", 120, 277, 240, 24, kDisabled},
  {IDC_DC_SCALE_LABEL, Kind::Static, "是否启用缩放", 15, 307, 95, 20, 0},
  {IDC_DC_SCALE_MAJOR_LABEL, Kind::Static, "主口", 115, 307, 35, 20, 0},
  {IDC_DC_SCALE_MAJOR, Kind::DropList, "否\n是", 150, 305, 70, 24, 0},
  {IDC_DC_SCALE_MINOR_LABEL, Kind::Static, "辅口", 240, 307, 35, 20, 0},
  {IDC_DC_SCALE_MINOR, Kind::DropList, "否\n是", 280, 305, 70, 24, 0},
  {0, Kind::GroupBox, "网络参数", 385, 5, 370, 430, 0},
  {IDC_DC_DHCP, Kind::Check, "自动获得IP地址", 395, 25, 200, 20, 0},
  {0, Kind::Static, "IP地址", 395, 53, 120, 20, 0},
  {IDC_DC_IP, Kind::Edit, "", 520, 51, 220, 22, 0},
  {0, Kind::Static, "IP地址掩码", 395, 81, 120, 20, 0},
  {IDC_DC_MASK, Kind::Edit, "", 520, 79, 220, 22, 0},
  {0, Kind::Static, "网关地址", 395, 109, 120, 20, 0},
  {IDC_DC_GATEWAY, Kind::Edit, "", 520, 107, 220, 22, 0},
  {0, Kind::Static, "首选DNS地址", 395, 137, 120, 20, 0},
  {IDC_DC_DNS1, Kind::Edit, "", 520, 135, 220, 22, 0},
  {0, Kind::Static, "备选DNS地址", 395, 165, 120, 20, 0},
  {IDC_DC_DNS2, Kind::Edit, "", 520, 163, 220, 22, 0},
  {0, Kind::Static, "网卡类型", 395, 193, 120, 20, 0},
  {IDC_DC_INTERFACE, Kind::DropList,
   "10MBase - T\n10MBase-T全双工\n100MBase - TX\n100M全双工\n10M/100M/1000M自适应\n1000M全双工",
   520, 191, 220, 24, 0},
  {0, Kind::Static, "设备通讯端口号", 395, 221, 120, 20, 0},
  {IDC_DC_PORT, Kind::Edit, "", 520, 219, 80, 22, kNumber},
  {0, Kind::Static, "MTU大小", 610, 221, 60, 20, 0},
  {IDC_DC_MTU, Kind::Edit, "", 670, 219, 70, 22, kNumber},
  {0, Kind::Static, "物理地址", 395, 249, 120, 20, 0},
  {IDC_DC_MAC, Kind::Edit, "", 520, 247, 220, 22, kReadOnly},
  {0, Kind::Static, "告警管理主机地址", 395, 277, 120, 20, 0},
  {IDC_DC_ALARM_HOST_IP, Kind::Edit, "", 520, 275, 220, 22, 0},
  {0, Kind::Static, "告警管理主机端口号", 395, 305, 120, 20, 0},
  {IDC_DC_ALARM_HOST_PORT, Kind::Edit, "", 520, 303, 80, 22, kNumber},
  {0, Kind::Static, "HTTP 端口号", 605, 305, 77, 20, 0},
  {IDC_DC_HTTP_PORT, Kind::Edit, "", 683, 303, 57, 22, kNumber},
  {0, Kind::Static, "多播组地址", 395, 333, 120, 20, 0},
  {IDC_DC_MULTICAST, Kind::Edit, "", 520, 331, 220, 22, 0},
  {0, Kind::Static, "私有域名地址", 395, 361, 120, 20, 0},
  {IDC_DC_PRIVATE_DOMAIN, Kind::Edit, "", 520, 359, 220, 22, 0},
  {IDC_DC_ADVANCED_NET, Kind::Button, "高级网络配置", 395, 395, 110, 26, 0},
  {IDC_DC_DECODER_DNS, Kind::Button, "matddns配置", 515, 395, 110, 26, kHidden},
  {IDC_DC_NET_DISK, Kind::Button, "NFS配置", 5, 350, 110, 26, 0},
  {IDC_DC_DST, Kind::Button, "时区配置", 125, 350, 110, 26, 0},
  {IDC_DC_RTSP, Kind::Button, "RTSP配置", 245, 350, 110, 26, 0},
  {IDC_DC_TALK_CODEC, Kind::Button, "语音对讲编码设置", 5, 385, 130, 26, 0},
  {IDC_DC_WIFI, Kind::Button, "WIFI配置", 145, 385, 100, 26, 0},
  {IDC_DC_CCD, Kind::Button, "CCD配置", 255, 385, 100, 26, 0},
  {IDC_DC_APPLY, Kind::Button, "确定", 640, 450, 100, 28, 0},
}});

BEGIN_MESSAGE_MAP(CSubDlgDeviceCfg, CDialog)
  ON_BN_CLICKED(IDC_DC_APPLY, OnBtnApply)
  ON_BN_CLICKED(IDC_DC_DHCP, OnCheckDhcp)
  ON_BN_CLICKED(IDC_DC_ADVANCED_NET, OnBtnAdvancedNet)
  ON_BN_CLICKED(IDC_DC_NET_DISK, OnBtnNetDisk)
  ON_BN_CLICKED(IDC_DC_DST, OnBtnDst)
  ON_BN_CLICKED(IDC_DC_RTSP, OnBtnRtsp)
  ON_BN_CLICKED(IDC_DC_TALK_CODEC, OnBtnTalkCodec)
  ON_BN_CLICKED(IDC_DC_WIFI, OnBtnWifi)
  ON_BN_CLICKED(IDC_DC_CCD, OnBtnCcd)
  ON_BN_CLICKED(IDC_DC_DECODER_DNS, OnBtnDecoderDns)
END_MESSAGE_MAP()

namespace {
// The boxes that are typed by hand only while DHCP is off; they are enabled and disabled as one
// group, the DNS servers included.
constexpr UINT kIpFields[] = {IDC_DC_IP, IDC_DC_MASK, IDC_DC_GATEWAY, IDC_DC_DNS1, IDC_DC_DNS2};
// Labels and lists together, so that the whole row disappears for a device whose scaling read
// failed.
constexpr UINT kScaleControls[] = {IDC_DC_SCALE_LABEL, IDC_DC_SCALE_MAJOR_LABEL, IDC_DC_SCALE_MAJOR,
                                   IDC_DC_SCALE_MINOR_LABEL, IDC_DC_SCALE_MINOR};
}  // namespace

// The watched controls are the ones OnBtnApply stores. A new editable field has to be added here
// as well, or a change to it would not count as an unapplied edit. The scaling lists are left out
// on purpose: apply does not handle them, since WritePageParams reads them at save time.
CSubDlgDeviceCfg::CSubDlgDeviceCfg()
    : CDialog(IDD_SUB_DLG_DEVICE_CFG),
      m_form({IDC_DC_NAME, IDC_DC_REMOTE_ID, IDC_DC_RECYCLE, IDC_DC_DHCP, IDC_DC_IP, IDC_DC_MASK, IDC_DC_GATEWAY,
              IDC_DC_DNS1, IDC_DC_DNS2, IDC_DC_ALARM_HOST_IP, IDC_DC_MULTICAST, IDC_DC_PRIVATE_DOMAIN, IDC_DC_PORT,
              IDC_DC_HTTP_PORT, IDC_DC_MTU, IDC_DC_ALARM_HOST_PORT, IDC_DC_INTERFACE}) {}

// The result is used without a null check throughout the page, so pass only IDs of drop lists that
// the template contains.
CComboBox* CSubDlgDeviceCfg::combo(UINT id) { return static_cast<CComboBox*>(GetDlgItem(id)); }
void CSubDlgDeviceCfg::show(UINT id, bool on) {
  if (CWnd* w = GetDlgItem(id)) w->ShowWindow(on ? SW_SHOW : SW_HIDE);
}
void CSubDlgDeviceCfg::enable(UINT id, bool on) {
  if (CWnd* w = GetDlgItem(id)) w->EnableWindow(on);
}
std::string CSubDlgDeviceCfg::text(UINT id) { return EditText(*this, id); }
long long CSubDlgDeviceCfg::number(UINT id) { return EditNumber(*this, id); }

BOOL CSubDlgDeviceCfg::OnInitDialog() {
  CDialog::OnInitDialog();
  FitToTab(*this);
  // These values last only until the first refresh, which overwrites them whether the read
  // succeeds or not.
  SetDlgItemText(IDC_DC_DNS1, "0.0.0.0");
  SetDlgItemText(IDC_DC_DNS2, "0.0.0.0");
  SetDlgItemInt(IDC_DC_MTU, 1500, FALSE);
  return TRUE;
}

// True while the device still has the login under which the page was read. If the page was read
// under login 3 and the device has since logged in again as 5, this is false although the device
// index is the same.
bool CSubDlgDeviceCfg::loginCurrent() const {
  const DEVICE_RECORD* d = client::MainWindow::Device(m_iDeviceIndex);
  return d && m_lLoginID >= 0 && d->loginId == m_lLoginID;
}

// Guard for the button handlers. It returns false even when the new read succeeds, so the press
// that found the stale login does nothing and the user sees the fresh values before acting on
// them.
bool CSubDlgDeviceCfg::loginCurrentOrReread() {
  if (loginCurrent()) return true;
  const DEVICE_RECORD* d = client::MainWindow::Device(m_iDeviceIndex);
  if (!d || m_lLoginID < 0) return false;  // nothing was read: the page is disabled
  // What the page holds was read under a login the device no longer has: say so and show what
  // this login reads, so that the next press acts on it.
  client::langBox("设备登录已改变,参数已重新读取", "The device's login has changed: its parameters were read again",
                  this);
  ForgetCache();
  // This reads the device selected in the main window at this moment, which need not be the one
  // the page held before.
  RefreshPage();
  return false;
}

// --- read ---

void CSubDlgDeviceCfg::RefreshPage() {
  // TRUE means that a logged-in device was found, not that each record was read. A failed record
  // is handled further on through its valid flag.
  if (ReadPageParams()) {
    EnableWindow(TRUE);
    showRecords();
  } else {
    emptyControls();
    EnableWindow(FALSE);
  }
}

// Clearing the index is enough to force a new read, because ReadPageParams reuses its records only
// when index and login both match. The records themselves stay in memory until that read resets
// them.
void CSubDlgDeviceCfg::ForgetCache() { m_iDeviceIndex = -1; }

void CSubDlgDeviceCfg::fillDeviceTypes() {
  CComboBox* c = combo(IDC_DC_TYPE);
  c->ResetContent();
  // The type code travels as item data because the position in the list says nothing about it;
  // showRecords searches by this code. The list is emptied first, since this runs on each read and
  // would otherwise grow duplicates.
  for (const auto& f : DeviceFamilies()) c->SetItemData(c->AddString(f.name), f.code);
}

void CSubDlgDeviceCfg::emptyControls() {
  // Nothing of the device shown before stays, the DNS servers, the alarm host and the MTU included.
  for (UINT id : {IDC_DC_NAME, IDC_DC_SERIAL, IDC_DC_SOFTWARE_VERSION, IDC_DC_DSP_VERSION,
                  IDC_DC_PANEL_VERSION, IDC_DC_HARDWARE_VERSION, IDC_DC_IP, IDC_DC_MASK,
                  IDC_DC_GATEWAY, IDC_DC_MAC, IDC_DC_MULTICAST, IDC_DC_PRIVATE_DOMAIN, IDC_DC_DNS1,
                  IDC_DC_DNS2, IDC_DC_ALARM_HOST_IP})
    SetDlgItemText(id, "");
  for (UINT id : {IDC_DC_REMOTE_ID, IDC_DC_ALARM_IN, IDC_DC_ALARM_OUT, IDC_DC_DISKS,
                  IDC_DC_CHANNELS, IDC_DC_PORT, IDC_DC_HTTP_PORT, IDC_DC_MTU, IDC_DC_ALARM_HOST_PORT})
    SetDlgItemInt(id, 0, FALSE);
  // Position -1 leaves the lists blank. Position 0 would look like a real answer, such as 否 or the
  // first interface type.
  for (UINT id : {IDC_DC_RECYCLE, IDC_DC_INTERFACE, IDC_DC_TYPE, IDC_DC_SCALE_MAJOR, IDC_DC_SCALE_MINOR})
    combo(id)->SetCurSel(-1);
  CheckDlgButton(IDC_DC_DHCP, BST_UNCHECKED);
}

BOOL CSubDlgDeviceCfg::ReadPageParams() {
  fillDeviceTypes();
  client::MainWindow* main = g_pMainDlg;
  const int device = main ? main->GetCurDeviceIndex() : -1;
  const DEVICE_RECORD* d = client::MainWindow::Device(device);
  if (!d) return FALSE;
  // The held records are reused without asking the device, so values applied but not yet saved
  // survive a refresh. The login must also be non-negative: a device that is not logged in has to
  // reach the FALSE below, even when the same index and login were stored last time.
  if (device == m_iDeviceIndex && d->loginId == m_lLoginID && m_lLoginID >= 0) return TRUE;
  // The key is stored before the login is checked. After a refusal the page therefore remembers
  // the logged-out state, and a later login differs from it and causes a read.
  m_iDeviceIndex = device;
  m_lLoginID = d->loginId;
  emptyControls();
  // Another key: nothing held or applied before belongs to this login.
  m_device = {};
  m_net = {};
  m_scale = {};
  m_scaleSupported = false;
  if (m_lLoginID < 0) return FALSE;
  const bool decoder = client::MainWindow::IsDecoderDevice(device);
  // Buttons follow the kind of device: a decoder gets matddns and loses the time zone and NFS
  // dialogs, any other device gets the reverse.
  show(IDC_DC_ADVANCED_NET, true);
  show(IDC_DC_DECODER_DNS, decoder);
  show(IDC_DC_DST, !decoder);
  show(IDC_DC_NET_DISK, !decoder);

  const RecordKey k = key();
  // A failed read is logged and reported but does not stop the next one, so one record can be
  // shown and applied while the other is not available.
  auto read = [&](auto& rec, DWORD command, const char* logText, const char* zh, const char* en) {
    const bool ok = ReadRecord(rec, k, command, 0);
    main->AddLog(m_iDeviceIndex, ok ? 1 : 2, "%s", logText);
    if (!ok) client::langBox(zh, en, this);
  };
  read(m_device, MVNET_GET_DEVICECFG, "MVNET_GET_DEVICECFG", "获取设备参数失败",
       "Get Device Configure failed");
  read(m_net, MVNET_GET_NETCFG_V30, "MVNET_GET_NETCFG_V30", "获取网络参数失败",
       "Get Network Configure failed");
  // Scaling has its own library call instead of a configuration command, so the record's read is
  // bracketed by hand with startRead and finishRead, which tie it to the key and its outcome.
  m_scale.startRead(k);
  const bool scaleOk =
      MVNET_GetScaleCFG_V30(m_lLoginID, reinterpret_cast<MVNET_SCALECFG*>(m_scale.data())) != 0;
  m_scale.finishRead(scaleOk);
  // The outcome of the read doubles as the test for support. A failure is therefore only logged,
  // without a message box, and hides the scaling row.
  m_scaleSupported = scaleOk;
  if (!scaleOk) main->AddLog(m_iDeviceIndex, 2, "MVNET_GetScaleCFG_V30");
  return TRUE;
}

// --- show ---

void CSubDlgDeviceCfg::showRecords() {
  for (UINT id : kScaleControls) show(id, m_scaleSupported);
  if (m_scaleSupported) {
    const uint8_t* s = m_scale.data();
    // The switches for the major and minor port lie at byte offsets 4 and 8. WritePageParams
    // writes to the same offsets, so both places must change together.
    combo(IDC_DC_SCALE_MAJOR)->SetCurSel(FieldToCombo(rd32(s + 4), 2));
    combo(IDC_DC_SCALE_MINOR)->SetCurSel(FieldToCombo(rd32(s + 8), 2));
  }
  MVNET_DEVICECFG dev;
  // Copying the bytes into a real structure gives access to its fields without casting the buffer.
  // The copy serves display only: a change to it would not reach m_device.
  std::memcpy(&dev, m_device.data(), sizeof(dev));
  combo(IDC_DC_RECYCLE)->SetCurSel(FieldToCombo(dev.recycleRecord, 2));
  auto bytes = [](const char* p) { return reinterpret_cast<const uint8_t*>(p); };
  SetDlgItemText(IDC_DC_NAME, FieldText(bytes(dev.deviceName), sizeof(dev.deviceName)).c_str());
  SetDlgItemInt(IDC_DC_REMOTE_ID, dev.remoteControlId, FALSE);
  SetDlgItemText(IDC_DC_SERIAL, FieldText(bytes(dev.serialNumber), sizeof(dev.serialNumber)).c_str());
  SetDlgItemText(IDC_DC_SOFTWARE_VERSION,
                 SoftwareVersionText(dev.softwareVersion, dev.softwareBuildDate).c_str());
  SetDlgItemText(IDC_DC_DSP_VERSION,
                 DspVersionText(dev.dspSoftwareVersion, dev.dspSoftwareBuildDate).c_str());
  CString t;
  t.Format("V%u", dev.panelVersion);
  SetDlgItemText(IDC_DC_PANEL_VERSION, t);
  t.Format("0x%x", dev.hardwareVersion);
  SetDlgItemText(IDC_DC_HARDWARE_VERSION, t);
  SetDlgItemInt(IDC_DC_ALARM_IN, dev.alarmInCount, FALSE);
  SetDlgItemInt(IDC_DC_ALARM_OUT, dev.alarmOutCount, FALSE);
  SetDlgItemInt(IDC_DC_DISKS, dev.diskCount, FALSE);
  SetDlgItemInt(IDC_DC_CHANNELS, dev.channelCount, FALSE);
  CComboBox* type = combo(IDC_DC_TYPE);
  // The selection is cleared before the search, so a type code that is not in the list shows as
  // blank instead of keeping the previous choice.
  type->SetCurSel(-1);
  for (int i = 0; i < type->GetCount(); ++i)
    if (type->GetItemData(i) == dev.deviceType) {
      type->SetCurSel(i);
      break;
    }

  const uint8_t* n = m_net.data();
  const uint8_t dhcp = n[net::kDhcp];
  // kNoDhcp marks a device without DHCP. Its check box is disabled, and OnBtnApply leaves the byte
  // alone so that this marker is not overwritten with 0 or 1. Any other nonzero value shows as
  // checked.
  enable(IDC_DC_DHCP, dhcp != net::kNoDhcp);
  if (dhcp != net::kNoDhcp) {
    CheckDlgButton(IDC_DC_DHCP, dhcp ? BST_CHECKED : BST_UNCHECKED);
    // Must come after the check box is set, because the state of the box decides which fields are
    // enabled.
    enableIpFields();
  } else {
    // Without DHCP the addresses can only be typed, whatever an earlier device showed.
    for (UINT id : kIpFields) enable(id, true);
  }
  auto address = [&](UINT id, size_t offset) {
    SetDlgItemText(id, FieldText(n + offset, net::kAddressText).c_str());
  };
  address(IDC_DC_IP, net::kIp);
  address(IDC_DC_MASK, net::kMask);
  address(IDC_DC_GATEWAY, net::kGateway);
  address(IDC_DC_DNS1, net::kDns1);
  address(IDC_DC_DNS2, net::kDns2);
  address(IDC_DC_ALARM_HOST_IP, net::kAlarmHostIp);
  address(IDC_DC_MULTICAST, net::kMulticast);
  SetDlgItemText(IDC_DC_PRIVATE_DOMAIN, FieldText(n + net::kPrivateDomain, net::kPrivateDomainSize).c_str());
  SetDlgItemInt(IDC_DC_PORT, rd16(n + net::kPort), FALSE);
  SetDlgItemInt(IDC_DC_MTU, rd16(n + net::kMtu), FALSE);
  SetDlgItemInt(IDC_DC_ALARM_HOST_PORT, rd16(n + net::kAlarmHostPort), FALSE);
  SetDlgItemInt(IDC_DC_HTTP_PORT, rd16(n + net::kHttpPort), FALSE);
  SetDlgItemText(IDC_DC_MAC, MacText(n + net::kMac).c_str());
  // The field counts from 1 and the list from 0: a stored 3 selects position 2, "100MBase - TX".
  // OnBtnApply adds the 1 back.
  combo(IDC_DC_INTERFACE)->SetCurSel(FieldToCombo(rd32(n + net::kInterface), 6, 1));
  // Nothing to apply to when neither record was read.
  enable(IDC_DC_APPLY, m_device.valid || m_net.valid);
  // Taken last, once the controls hold the record values. A snapshot taken earlier would make the
  // page's own filling look like edits by the user.
  m_form.keep(*this);
}

// Disabling only blocks typing. OnBtnApply still checks and stores the addresses in these boxes
// when DHCP is on.
void CSubDlgDeviceCfg::enableIpFields() {
  const bool manual = IsDlgButtonChecked(IDC_DC_DHCP) != BST_CHECKED;
  for (UINT id : kIpFields) enable(id, manual);
}

void CSubDlgDeviceCfg::OnCheckDhcp() { enableIpFields(); }

// --- apply ---

void CSubDlgDeviceCfg::OnBtnApply() {
  // With one of the two records valid, apply goes on and handles just that one; the blocks below
  // test each record separately.
  if (!loginCurrentOrReread() || (!m_device.valid && !m_net.valid)) return;
  // Every check first: a refused apply changes nothing.
  struct Address {
    UINT id;
    // Position of the address in the network record, used when the checked values are stored.
    size_t offset;
    bool required;  // empty or 0.0.0.0 refused
    const char* zh;
    const char* en;
    // Filled by the checking loop with the text AddressText returned and written to the record
    // later, so what is stored is exactly what was checked.
    std::string value;
  } addresses[] = {
      {IDC_DC_IP, net::kIp, true, "非法的设备IP地址", "Illegal device ip address", {}},
      {IDC_DC_MASK, net::kMask, false, "非法的掩码地址", "Illegal mask address", {}},
      {IDC_DC_MULTICAST, net::kMulticast, false, "非法的多播IP地址", "Illegal Multicast address", {}},
      {IDC_DC_GATEWAY, net::kGateway, false, "非法的网关IP地址", "Illegal Gateway ip address", {}},
      {IDC_DC_DNS1, net::kDns1, false, "非法的DNS地址", "Illegal DNS address", {}},
      {IDC_DC_DNS2, net::kDns2, false, "非法的DNS地址", "Illegal DNS address", {}},
      {IDC_DC_ALARM_HOST_IP, net::kAlarmHostIp, false, "非法的告警管理主机地址",
       "Illegal alarm host address", {}},
  };
  // The numbers stay wide until their ranges are checked. Narrowed at once to 16 bits, a typed
  // 70000 would turn into 4464 and pass as a valid port.
  const long long port = number(IDC_DC_PORT);
  const long long httpPort = number(IDC_DC_HTTP_PORT);
  const long long alarmPort = number(IDC_DC_ALARM_HOST_PORT);
  const long long mtu = number(IDC_DC_MTU);
  // These checks belong to the network record alone. If it was not read, they are skipped, so its
  // controls cannot block a change to the device record.
  if (m_net.valid) {
    if (!ValidPort(port)) return client::langBox("非法的设备端口号", "Illegal device port number", this);
    for (auto& a : addresses) {
      auto v = AddressText(text(a.id));
      if (!v || (a.required && (v->empty() || *v == "0.0.0.0"))) return client::langBox(a.zh, a.en, this);
      a.value = *v;
    }
    if (!ValidPort(httpPort)) return client::langBox("非法的HTTP端口号", "Illegal HTTP port number", this);
    // No alarm host: its port may stay 0.
    if (alarmPort < 0 || alarmPort > 65535)
      return client::langBox("非法的告警管理主机端口号", "Illegal alarm host port number", this);
    if (mtu < 0 || mtu > 65535) return client::langBox("非法的MTU大小", "Illegal MTU size", this);
    // Position 5 is the last item, 1000M全双工. The question comes on each apply with that item
    // selected, also when it was selected before, and any answer but OK leaves both records as
    // they were.
    if (combo(IDC_DC_INTERFACE)->GetCurSel() == 5 &&
        client::langMessageBox("请确认为1000M网络，否则无法再登陆设备",
                               "Please make sure this is a 1000M network, or the device cannot be "
                               "logged in again",
                               MB_OKCANCEL, this, "Waring") != IDOK)
      return;
  }
  // From here on nothing returns early, so both records are updated together.
  if (m_device.valid) {
    uint8_t* d = m_device.data();
    const long long id = number(IDC_DC_REMOTE_ID);
    // A number that does not fit an unsigned 32-bit field is not stored, and the record keeps its
    // previous ID.
    if (id >= 0 && id <= 0xFFFFFFFFLL) wr32(d + offsetof(MVNET_DEVICECFG, remoteControlId), uint32_t(id));
    SetFieldText(d + offsetof(MVNET_DEVICECFG, deviceName), 32, text(IDC_DC_NAME));
    uint32_t recycle = rd32(d + offsetof(MVNET_DEVICECFG, recycleRecord));
    ComboToField(combo(IDC_DC_RECYCLE)->GetCurSel(), recycle);
    wr32(d + offsetof(MVNET_DEVICECFG, recycleRecord), recycle);
    // Set without comparing old and new values, so the next save sends the record even if the user
    // changed nothing.
    m_device.changed = true;
  }
  if (m_net.valid) {
    uint8_t* n = m_net.data();
    // Written only for devices that have DHCP; see the kNoDhcp case in showRecords.
    if (n[net::kDhcp] != net::kNoDhcp) n[net::kDhcp] = IsDlgButtonChecked(IDC_DC_DHCP) == BST_CHECKED ? 1 : 0;
    for (const auto& a : addresses) SetFieldText(n + a.offset, net::kAddressText, a.value);
    SetFieldText(n + net::kPrivateDomain, net::kPrivateDomainSize, text(IDC_DC_PRIVATE_DOMAIN));
    wr16(n + net::kPort, uint16_t(port));
    wr16(n + net::kMtu, uint16_t(mtu));
    wr16(n + net::kAlarmHostPort, uint16_t(alarmPort));
    wr16(n + net::kHttpPort, uint16_t(httpPort));
    const int item = combo(IDC_DC_INTERFACE)->GetCurSel();
    // Position 4 is stored as 5. With no selection the field becomes 0, which lies below the first
    // interface type.
    wr32(n + net::kInterface, item < 0 ? 0u : uint32_t(item + 1));
    m_net.changed = true;
  }
  // The applied values become the new baseline for UnappliedEdits. The early returns above skip
  // this, so refused values still count as edits.
  m_form.keep(*this);
  if (g_pMainDlg) g_NeedReboot = g_pMainDlg->IsNeedRebootDevice();
}

// Edits count only while OnBtnApply could store them: under a current login and with at least one
// record read.
bool CSubDlgDeviceCfg::UnappliedEdits() { return loginCurrent() && (m_device.valid || m_net.valid) && m_form.edited(*this); }

bool CSubDlgDeviceCfg::ApplyEdits() {
  OnBtnApply();
  // OnBtnApply returns nothing, so success is judged by the form. A refused value or a cancelled
  // 1000M question leaves the snapshot old, and the edited controls then give false.
  return !m_form.edited(*this);
}

// --- save ---

bool CSubDlgDeviceCfg::WritePageParams() {
  client::MainWindow* main = g_pMainDlg;
  if (!main) return false;
  if (!loginCurrent()) {
    // What the page holds belongs to an earlier login: say so and show what this login reads.
    client::langBox("参数保存失败", "Save parameter failed", this);
    // The new read replaces the held records, so changes that were applied but not sent under the
    // earlier login are dropped.
    ForgetCache();
    RefreshPage();
    return false;
  }
  const RecordKey k = key();
  // Two flags because the messages differ: `failed` gathers scaling and device errors for one
  // shared box, the network record has its own text, and `result` covers all three for the caller.
  bool result = true, failed = false;
  // Scaling has no changed mark: it is sent at every save if it was read under this key, with
  // whatever the two lists show now.
  if (m_scaleSupported && m_scale.valid && m_scale.key == k) {
    uint8_t* s = m_scale.data();
    // Both values start from the record because ComboToField updates its argument in place; the
    // other bytes of the record go back to the device as they were read.
    uint32_t major = rd32(s + 4), minor = rd32(s + 8);
    ComboToField(combo(IDC_DC_SCALE_MAJOR)->GetCurSel(), major);
    ComboToField(combo(IDC_DC_SCALE_MINOR)->GetCurSel(), minor);
    wr32(s + 4, major);
    wr32(s + 8, minor);
    const bool ok = MVNET_SetScaleCFG_V30(m_lLoginID, reinterpret_cast<MVNET_SCALECFG*>(s)) != 0;
    main->AddLog(m_iDeviceIndex, ok ? 1 : 2, "MVNET_SetScaleCFG_V30");
    if (!ok) result = false, failed = true;
  }
  if (m_device.sendableFor(k)) {
    const bool ok = MVNET_SetDVRConfig(m_lLoginID, MVNET_SET_DEVICECFG, 0, m_device.data(),
                                       static_cast<DWORD>(m_device.kSize)) != 0;
    main->AddLog(m_iDeviceIndex, ok ? 1 : 2, "MVNET_SET_DEVICECFG");
    if (ok)
      m_device.changed = false;
    else
      result = false, failed = true;
  }
  if (failed) client::langBox("参数保存失败", "Save parameter failed", this);
  // The network record goes last, so the other two are already sent when a new address or port
  // could disturb the connection. An earlier failure does not hold it back.
  if (m_net.sendableFor(k)) {
    const bool ok = MVNET_SetDVRConfig(m_lLoginID, MVNET_SET_NETCFG_V30, 0, m_net.data(),
                                       static_cast<DWORD>(m_net.kSize)) != 0;
    main->AddLog(m_iDeviceIndex, ok ? 1 : 2, "MVNET_SET_NETCFG_V30");
    if (ok) {
      m_net.changed = false;
      // The client keeps its own copy of the multicast address in the device's entry. It is
      // brought up to date only after a successful send, so it does not run ahead of the device.
      if (DEVICE_RECORD* d = client::MainWindow::Device(m_iDeviceIndex)) {
        const std::string multicast = FieldText(m_net.data() + net::kMulticast, net::kAddressText);
        // One byte less than the array is offered, which keeps the last byte free for the
        // terminator set below.
        SetFieldText(reinterpret_cast<uint8_t*>(d->multicastAddress), sizeof(d->multicastAddress) - 1,
                     multicast);
        d->multicastAddress[sizeof(d->multicastAddress) - 1] = '\0';
      }
    } else {
      client::langBox("网络参数保存失败", "Save Network configuration failed", this);
      result = false;
    }
  }
  return result;
}

// Sends the held network record without a press of the apply button, by marking it and running the
// whole save. A device record still marked changed and the scaling lists go out with it, while
// text typed but not applied stays behind. The key test refuses a record that was read for another
// device or login.
bool CSubDlgDeviceCfg::SavePppoe() {
  if (!loginCurrent() || !m_net.valid || m_net.key != key()) return false;
  m_net.changed = true;
  return WritePageParams();
}

// Each settings dialog edits its own record of the device the page holds.
template <typename Dialog>
void CSubDlgDeviceCfg::runSettings() {
  // The dialog gets copies of the index and login after they were found current, and the page's
  // own records take no part. A dialog type used here needs both members under exactly these
  // names.
  if (!loginCurrentOrReread()) return;
  Dialog dlg;
  dlg.m_iDeviceIndex = m_iDeviceIndex;
  dlg.m_lLoginID = m_lLoginID;
  dlg.DoModal();
}

void CSubDlgDeviceCfg::OnBtnAdvancedNet() {
  if (!loginCurrentOrReread()) return;
  CDlgRemoteAdvanceNetConfig dlg;
  dlg.m_iDeviceIndex = m_iDeviceIndex;
  dlg.m_lLoginID = m_lLoginID;
  // The pointer lets the dialog reach this page and its records, which is why runSettings is not
  // used here. The dialog is modal and local, so it is gone before this call returns.
  dlg.m_pPage = this;
  dlg.DoModal();
}
void CSubDlgDeviceCfg::OnBtnNetDisk() { runSettings<CDlgNetDiskCfg>(); }
void CSubDlgDeviceCfg::OnBtnDst() { runSettings<CDlgDSTConfig>(); }
void CSubDlgDeviceCfg::OnBtnRtsp() { runSettings<CDlgRtspCfg>(); }
void CSubDlgDeviceCfg::OnBtnTalkCodec() { runSettings<CDlgTalkCodecType>(); }
void CSubDlgDeviceCfg::OnBtnWifi() { runSettings<CDlgWifiCfg>(); }
void CSubDlgDeviceCfg::OnBtnCcd() { runSettings<CDlgCCDParam>(); }
// The button for this handler is visible only when the page holds a decoder.
void CSubDlgDeviceCfg::OnBtnDecoderDns() { runSettings<CDlgRemoteMatDecDnsCfg>(); }
