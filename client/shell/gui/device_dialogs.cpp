/*
 * Lays out and runs three dialogs over g_DeviceTable: one adds devices, one edits a device's
 * record and one edits a channel's. The device index or channel pointer has to be set before a
 * dialog opens, because OnInitDialog fills the controls from it. UpdateData then moves values
 * between controls and members through DoDataExchange, and the confirming handler checks them
 * before it writes to the table. A single device is stored only after a successful login, while a
 * batch is stored without one.
 */
#include "device_dialogs.h"

#include <widgets/lang_message_box.h>
#include <shell/client_helpers.h>
#include <shell/device_login.h>
#include <shell/device_types.h>

#include <MVNetSDK.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "mirovar_dlg.h"

using namespace mfc;

// Each row gives id, kind, text, x, y, width, height and flags, in pixels. Captions have id 0
// because no code looks them up.
MFC_DIALOG_TEMPLATE({IDD_DLG_ADD_DEVICE, "添加设备", 360, 300, Units::Pixels, 0, {
  {0, Kind::Static, "本地节点名称", 10, 12, 100, 20, 0},
  {IDC_EDIT_NODE_NAME, Kind::Edit, "", 120, 10, 220, 22, 0},
  {0, Kind::Static, "设备地址", 10, 40, 100, 20, 0},
  {IDC_IP_DEVICE, Kind::IPAddress, "", 120, 38, 220, 22, 0},
  {0, Kind::Static, "端口号", 10, 68, 100, 20, 0},
  {IDC_EDIT_PORT, Kind::Edit, "", 120, 66, 220, 22, 0},
  {0, Kind::Static, "用户名", 10, 96, 100, 20, 0},
  {IDC_EDIT_USER, Kind::Edit, "", 120, 94, 220, 22, 0},
  {0, Kind::Static, "密码", 10, 124, 100, 20, 0},
  {IDC_EDIT_PASSWORD, Kind::Password, "", 120, 122, 220, 22, 0},
  {IDC_CHECK_RESOLVE, Kind::Check, "获取IPServer上的设备IP地址", 10, 152, 330, 20, 0},
  {0, Kind::Static, "IPServer地址", 10, 178, 100, 20, 0},
  {IDC_IP_SERVER, Kind::IPAddress, "", 120, 176, 220, 22, 0},
  {0, Kind::Static, "IPServer端口号", 10, 204, 100, 20, 0},
  {IDC_EDIT_SERVER_PORT, Kind::Edit, "", 120, 202, 60, 22, 0},
  {0, Kind::Static, "设备名称", 10, 230, 100, 20, 0},
  {IDC_EDIT_DEVICE_NAME, Kind::Edit, "", 120, 228, 100, 22, 0},
  {0, Kind::Static, "设备序列号", 190, 204, 70, 20, 0},
  {IDC_EDIT_SERIAL, Kind::Edit, "", 260, 202, 80, 22, 0},
  {IDC_BTN_GET_ADDRESS, Kind::Button, "获取地址", 230, 228, 110, 22, 0},
  {IDC_BTN_ADD, Kind::DefButton, "添加", 120, 262, 100, 26, 0},
  {IDC_BTN_ADD_CANCEL, Kind::Button, "取消", 240, 262, 100, 26, 0},
}});

// The read-only and disabled fields are for display: OnBtnOk does not write multicast address,
// channel count, type or serial number back to the record.
MFC_DIALOG_TEMPLATE({IDD_DLG_DEVICE_INFO, "设备属性", 340, 310, Units::Pixels, 0, {
  {0, Kind::Static, "节点名称", 10, 12, 90, 20, 0},
  {IDC_DI_NODE_NAME, Kind::Edit, "", 110, 10, 220, 22, 0},
  {0, Kind::Static, "用户名", 10, 40, 90, 20, 0},
  {IDC_DI_USER, Kind::Edit, "", 110, 38, 220, 22, 0},
  {0, Kind::Static, "IP地址", 10, 68, 90, 20, 0},
  {IDC_DI_ADDRESS, Kind::IPAddress, "", 110, 66, 220, 22, 0},
  {0, Kind::Static, "密码", 10, 96, 90, 20, 0},
  {IDC_DI_PASSWORD, Kind::Password, "", 110, 94, 220, 22, 0},
  {0, Kind::Static, "端口号", 10, 124, 90, 20, 0},
  {IDC_DI_PORT, Kind::Edit, "", 110, 122, 220, 22, 0},
  {0, Kind::Static, "多播组地址", 10, 152, 90, 20, 0},
  {IDC_DI_MULTICAST, Kind::Edit, "", 110, 150, 220, 22, kReadOnly},
  {0, Kind::Static, "通道数", 10, 180, 90, 20, 0},
  {IDC_DI_CHANNELS, Kind::Edit, "", 110, 178, 220, 22, kReadOnly},
  {0, Kind::Static, "设备类型", 10, 208, 90, 20, 0},
  {IDC_DI_TYPE, Kind::DropList, "", 110, 206, 220, 22, kDisabled},
  {0, Kind::Static, "序列号", 10, 236, 90, 20, 0},
  {IDC_DI_SERIAL, Kind::Edit, "", 110, 234, 220, 22, kReadOnly},
  {IDC_DI_OK, Kind::DefButton, "确定", 110, 270, 100, 26, 0},
  {IDC_DI_CANCEL, Kind::Button, "取消", 230, 270, 100, 26, 0},
}});

// The order of the lines in both lists is part of the stored format, since the selected position
// goes into linkMode. TCP, UDP, MCAST and RTP are 0 to 3, the main stream is 0 and the sub stream
// 1.
MFC_DIALOG_TEMPLATE({IDD_DLG_CHANNEL_INFO, "通道属性", 340, 230, Units::Pixels, 0, {
  {0, Kind::Static, "通道节点名称", 10, 12, 90, 20, 0},
  {IDC_CI_NAME, Kind::Edit, "", 110, 10, 220, 22, 0},
  {0, Kind::Static, "通道号", 10, 40, 90, 20, 0},
  {IDC_CI_NUMBER, Kind::Edit, "", 110, 38, 220, 22, kReadOnly},
  {0, Kind::Static, "设备名称", 10, 68, 90, 20, 0},
  {IDC_CI_DEVICE_NAME, Kind::Edit, "", 110, 66, 220, 22, kReadOnly},
  {0, Kind::Static, "设备地址", 10, 96, 90, 20, 0},
  {IDC_CI_DEVICE_ADDRESS, Kind::Edit, "", 110, 94, 220, 22, kReadOnly},
  {0, Kind::Static, "传输协议", 10, 124, 90, 20, 0},
  {IDC_CI_PROTOCOL, Kind::DropList, "TCP\nUDP\nMCAST\nRTP", 110, 122, 220, 22, 0},
  {0, Kind::Static, "传输类型", 10, 152, 90, 20, 0},
  {IDC_CI_STREAM, Kind::DropList, "主码流（录像）\n子码流（网传）", 110, 150, 220, 22, 0},
  {IDC_CI_OK, Kind::DefButton, "确定", 110, 190, 100, 26, 0},
  {IDC_CI_CANCEL, Kind::Button, "取消", 230, 190, 100, 26, 0},
}});

BEGIN_MESSAGE_MAP(CDlgAddDevice, CDialog)
  ON_BN_CLICKED(IDC_CHECK_RESOLVE, OnCheckResolve)
  ON_BN_CLICKED(IDC_BTN_GET_ADDRESS, OnBtnGetAddress)
  ON_BN_CLICKED(IDC_BTN_ADD, OnBtnAdd)
  ON_BN_CLICKED(IDC_BTN_ADD_CANCEL, OnBtnCancel)
END_MESSAGE_MAP()

BEGIN_MESSAGE_MAP(CDlgDeviceInfo, CDialog)
  ON_BN_CLICKED(IDC_DI_OK, OnBtnOk)
  ON_BN_CLICKED(IDC_DI_CANCEL, OnBtnCancel)
END_MESSAGE_MAP()

BEGIN_MESSAGE_MAP(CDlgChannelInfo, CDialog)
  ON_BN_CLICKED(IDC_CI_OK, OnBtnOk)
  ON_BN_CLICKED(IDC_CI_CANCEL, OnBtnCancel)
END_MESSAGE_MAP()

namespace {

// A text into a fixed field: cut to the field and zero-padded.
template <size_t N>
void storeText(char (&field)[N], const char* text, size_t limit = N - 1) {
  // At most N - 1 bytes are copied, so the field always ends in a zero, and a smaller limit cuts
  // earlier. With N = 32 and limit 16, a text of 20 bytes keeps 16 and the other 16 bytes become
  // zero.
  size_t n = strnlen(text, std::min(limit, N - 1));
  std::memcpy(field, text, n);
  std::memset(field + n, 0, N - n);
}

std::string dotted(const CIPAddressCtrl& ctrl) {
  BYTE a, b, c, d;
  ctrl.GetAddress(a, b, c, d);
  // The longest result, four parts of three digits with three dots, is 15 characters and the
  // closing zero.
  char text[16];
  std::snprintf(text, sizeof(text), "%d.%d.%d.%d", a, b, c, d);
  return text;
}

void showDotted(CIPAddressCtrl& ctrl, const char* text) {
  // A missing or malformed address empties the control, so no earlier address stays on show and
  // the IsBlank check in OnBtnAdd can catch it.
  if (!text || !*text || !CheckIPString(text)) {
    ctrl.ClearAddress();
    return;
  }
  ctrl.SetAddress(static_cast<DWORD>(IPStringToInt(text)));
}

// The login casts the port to WORD, so a larger number would silently wrap: 65537 would become 1.
bool validPort(int port) { return port >= 1 && port <= 65535; }

}  // namespace

// ---------------------------------------------------------------------------------------------
CDlgAddDevice::CDlgAddDevice(CWnd* parent) : CDialog(IDD, parent) {
  // Without a main window the defaults stay as the members were initialised. The address is only
  // remembered here, as its control does not exist until OnInitDialog.
  if (g_pMainDlg) {
    m_defaultAddress = g_pMainDlg->settings().defaultDeviceAddress;
    m_defaultPassword = g_pMainDlg->settings().defaultDevicePassword;
  }
  m_csPassword = m_defaultPassword.c_str();
}

void CDlgAddDevice::DoDataExchange(CDataExchange* dx) {
  CDialog::DoDataExchange(dx);
  // Attaches the address controls to their members. This happens during CDialog::OnInitDialog, so
  // showDotted may use them only after that call.
  DDX_Control(dx, IDC_IP_DEVICE, m_ctrlDeviceIp);
  DDX_Control(dx, IDC_IP_SERVER, m_ctrlServerIp);
  DDX_Text(dx, IDC_EDIT_NODE_NAME, m_csNodeName);
  DDX_Text(dx, IDC_EDIT_PORT, m_iPort);
  DDX_Text(dx, IDC_EDIT_USER, m_csUserName);
  DDX_Text(dx, IDC_EDIT_PASSWORD, m_csPassword);
  DDX_Check(dx, IDC_CHECK_RESOLVE, m_bResolve);
  DDX_Text(dx, IDC_EDIT_DEVICE_NAME, m_csDeviceName);
  DDX_Text(dx, IDC_EDIT_SERIAL, m_csSerial);
  DDX_Text(dx, IDC_EDIT_SERVER_PORT, m_iServerPort);
}

BOOL CDlgAddDevice::OnInitDialog() {
  // Set before the base call, which copies the members into the controls; index 5 gives "dev05".
  m_csNodeName.Format("dev%02d", m_iDeviceIndex);
  CDialog::OnInitDialog();
  showDotted(m_ctrlDeviceIp, m_defaultAddress.c_str());
  // The saved field may be full with no closing zero, so it is copied into a buffer one byte
  // longer.
  char server[sizeof(LOCAL_SETTINGS.lastIpServer) + 1] = {};
  std::memcpy(server, LOCAL_SETTINGS.lastIpServer, sizeof(LOCAL_SETTINGS.lastIpServer));
  showDotted(m_ctrlServerIp, server);
  enableResolve(false);
  return TRUE;
}

// With the look-up ticked the device address is greyed and 获取地址 is the action on show: Enter
// looks the address up instead of adding whatever the greyed control holds. A focused button
// still takes Enter itself.
BOOL CDlgAddDevice::PreTranslateMessage(MSG* msg) {
  if (msg->message == WM_KEYDOWN && msg->wParam == VK_RETURN &&
      IsDlgButtonChecked(IDC_CHECK_RESOLVE) == BST_CHECKED) {
    CWnd* focus = GetFocus();
    const int id = focus ? focus->GetDlgCtrlID() : 0;
    if (id != IDC_BTN_ADD && id != IDC_BTN_ADD_CANCEL && id != IDC_BTN_GET_ADDRESS) {
      const bool first = (msg->lParam & (1L << 30)) == 0;  // not a repeat of a held key
      // Repeats of a held key and presses while the button is greyed do nothing, but they are
      // still swallowed below. Passed on, they would trigger the default button and add the
      // device.
      if (first && GetDlgItem(IDC_BTN_GET_ADDRESS)->IsWindowEnabled()) OnBtnGetAddress();
      return TRUE;
    }
  }
  return CDialog::PreTranslateMessage(msg);
}

// The look-up fields and the device address are enabled in opposition: the address is either
// looked up or typed.
void CDlgAddDevice::enableResolve(bool on) {
  for (int id : {IDC_IP_SERVER, IDC_EDIT_DEVICE_NAME, IDC_BTN_GET_ADDRESS, IDC_EDIT_SERIAL})
    GetDlgItem(id)->EnableWindow(on);
  GetDlgItem(IDC_IP_DEVICE)->EnableWindow(!on);
}

void CDlgAddDevice::OnCheckResolve() {
  enableResolve(IsDlgButtonChecked(IDC_CHECK_RESOLVE) == BST_CHECKED);
}

void CDlgAddDevice::OnBtnGetAddress() {
  UpdateData(TRUE);
  std::string server = dotted(m_ctrlServerIp);
  // Remembered before the look-up, so the server address is offered next time even if this call
  // fails.
  storeText(LOCAL_SETTINGS.lastIpServer, server.c_str());
  CString name = m_csDeviceName, serial = m_csSerial;
  char address[32] = {};
  DWORD port = 0;
  BOOL ok = MVNET_GetDVRIPByResolveSvr_EX(
      server.c_str(), static_cast<WORD>(m_iServerPort), reinterpret_cast<const BYTE*>(name.GetString()),
      static_cast<WORD>(name.GetLength()), reinterpret_cast<const BYTE*>(serial.GetString()),
      static_cast<WORD>(serial.GetLength()), address, &port);
  if (ok) {
    // Guarantees a closing zero whatever the library wrote into the 32 bytes.
    address[sizeof(address) - 1] = 0;
    showDotted(m_ctrlDeviceIp, address);
    // The address went straight into its control, but the port goes into a member and shows only
    // after UpdateData(FALSE) below. The mask keeps the low 16 bits, the size of a port.
    m_iPort = static_cast<int>(port & 0xFFFF);
  } else {
    if (g_pMainDlg) g_pMainDlg->AddLog(-1, 2, "MVNET_GetDVRIPByResolveSvr");
    client::langBox("获取IP失败!", "get ip error!");
    // Emptied so that an address from an earlier look-up cannot be added by mistake; OnBtnAdd
    // refuses a blank one.
    m_ctrlDeviceIp.ClearAddress();
  }
  UpdateData(FALSE);
}

// Fills several free entries with consecutive addresses and no login. The count is the number
// after the first dot of the node name: "All.3" asks for three, and a name without a dot gives 0
// and adds nothing. If the last part of the address is 254, "All.3" still stores only two records,
// for 254 and 255.
void CDlgAddDevice::batchAdd(const std::string& address) {
  const char* dot = std::strchr(m_csNodeName.GetString(), '.');
  int count = dot ? std::atoi(dot + 1) : 0;
  unsigned a = 0, b = 0, c = 0, d = 0;
  std::sscanf(address.c_str(), "%u.%u.%u.%u", &a, &b, &c, &d);
  // The k-th record goes to the k-th free entry from the reserved one on; the fourth part of an
  // address never passes 255.
  int k = 0;
  for (int i = m_iDeviceIndex; i < MAX_DEVICES && k < count && d + k <= 255; ++i) {
    DEVICE_RECORD& r = g_DeviceTable[i];
    // A channelCount of -1 marks a free entry. Occupied ones are passed over without raising k, so
    // the addresses stay consecutive even where the table indices do not.
    if (r.channelCount != -1) continue;
    char text[33];
    std::snprintf(text, sizeof(text), "%u.%u.%u.%u", a, b, c, d + k);
    r = DEVICE_RECORD{};
    // Batch records get a fixed user name and the default password from the settings, not what was
    // typed in the dialog.
    storeText(r.userName, "admin");
    storeText(r.password, m_defaultPassword.c_str(), 16);
    storeText(r.address, text);
    r.deviceIndex = i;
    // Any value but -1 marks the entry as used.
    r.channelCount = 1;
    r.port = m_iPort;
    storeText(r.name, text);
    if (g_pMainDlg) g_pMainDlg->RebuildDeviceTreeNode(1000 + i);
    ++k;
  }
}

void CDlgAddDevice::OnBtnAdd() {
  if (!UpdateData(TRUE)) return;
  if (m_ctrlDeviceIp.IsBlank()) return client::langBox("请输入设备地址!", "please input the device ip!");
  if (!validPort(m_iPort)) return client::langBox("非法的端口号!", "illeage port!");
  // The same 16-byte limit is given to storeText below, so an accepted name or password is not cut
  // by it.
  if (m_csUserName.GetLength() > 16 || m_csPassword.GetLength() > 16)
    return client::langBox("用户名和密码不能超过16位!", "user name and pwd should be shorter than 16 BYTES!");
  std::string address = dotted(m_ctrlDeviceIp);
  if (m_iDeviceIndex < 0 || m_iDeviceIndex >= MAX_DEVICES) return;

  // Only the first three characters are compared, and case matters. This branch comes before the
  // login, so the devices of a batch are not contacted here.
  if (std::strncmp(m_csNodeName.GetString(), "All", 3) == 0) {
    batchAdd(address);
    EndDialog(IDOK);
    return;
  }
  if (m_csNodeName.IsEmpty()) m_csNodeName = address.c_str();

  // The input is gathered in a local record, so a failed login leaves the table entry untouched
  // and the dialog open for another try.
  DEVICE_RECORD kept;
  storeText(kept.userName, m_csUserName.GetString(), 16);
  storeText(kept.password, m_csPassword.GetString(), 16);
  storeText(kept.address, address.c_str());
  storeText(kept.name, m_csNodeName.GetString());
  kept.port = m_iPort;
  MVNET_DEVICEINFO_V30 info{};
  LONG id = MVNET_Login_V30(kept.address, static_cast<WORD>(kept.port), kept.userName,
                            kept.password, &info);
  if (id < 0) {
    // Read at once, since a later library call may replace the last error.
    DWORD e = MVNET_GetLastError();
    if (g_pMainDlg) g_pMainDlg->AddLog(-1, 2, "MVNET_Login_V30[%s]", address.c_str());
    if (e == MVNET_PASSWORD_ERROR)
      client::langBox("用户名密码错误!", "user name or password error!");
    else
      client::langBox("由于网络原因或DVR忙, 注册失败!", "net error or dvr is busy!");
    return;
  }
  DEVICE_RECORD& r = g_DeviceTable[m_iDeviceIndex];
  // The entry is written only now, from the typed values, the login id and the device information
  // the login returned.
  client::RebuildEntryFromLogin(r, kept, m_iDeviceIndex, id, info);
  if (CMirovarDlg* main = mainDlg()) {
    client::ReadMulticastAddress(r, m_iDeviceIndex, main->logWriter());
    // As a login from the tree does: with the IP channels, the IP alarm inputs and outputs, which
    // the alarm output trees of the configuration pages list.
    if (main->GetIPParaCfg(m_iDeviceIndex)) {
      main->GetIPAlarmInCfg(m_iDeviceIndex);
      main->GetIPAlarmOutCfg(m_iDeviceIndex);
    }
  }
  EndDialog(IDOK);
}

void CDlgAddDevice::OnBtnCancel() { EndDialog(IDCANCEL); }

// ---------------------------------------------------------------------------------------------
CDlgDeviceInfo::CDlgDeviceInfo(CWnd* parent) : CDialog(IDD, parent) {}

void CDlgDeviceInfo::DoDataExchange(CDataExchange* dx) {
  CDialog::DoDataExchange(dx);
  DDX_Control(dx, IDC_DI_ADDRESS, m_ctrlAddress);
  DDX_Control(dx, IDC_DI_TYPE, m_comboType);
  DDX_Text(dx, IDC_DI_NODE_NAME, m_csNodeName);
  DDX_Text(dx, IDC_DI_USER, m_csUserName);
  DDX_Text(dx, IDC_DI_PASSWORD, m_csPassword);
  DDX_Text(dx, IDC_DI_PORT, m_iPort);
  DDX_Text(dx, IDC_DI_MULTICAST, m_csMulticast);
  DDX_Text(dx, IDC_DI_CHANNELS, m_iChannelCount);
  DDX_Text(dx, IDC_DI_SERIAL, m_csSerial);
  DDX_CBIndex(dx, IDC_DI_TYPE, m_iTypeEntry);
}

BOOL CDlgDeviceInfo::OnInitDialog() {
  CDialog::OnInitDialog();
  // The type code is kept as item data because a position in the list says nothing about the code;
  // the search further down relies on it.
  for (const client::DeviceTypeName& t : client::DeviceTypeNames()) {
    int at = m_comboType.AddString(t.name);
    m_comboType.SetItemData(at, static_cast<DWORD_PTR>(t.code));
  }
  // An index out of range or a free entry shows starting values instead of a record: 16 channels,
  // port 8000 and the first type.
  if (m_iDeviceIndex < 0 || m_iDeviceIndex >= MAX_DEVICES ||
      g_DeviceTable[m_iDeviceIndex].channelCount == -1) {
    m_iChannelCount = 16;
    m_iPort = 8000;
    m_iTypeEntry = 0;
  } else {
    const DEVICE_RECORD& d = g_DeviceTable[m_iDeviceIndex];
    // strnlen stops at the field size, so a field filled to its last byte without a closing zero
    // is still read correctly.
    m_csNodeName = CString(d.name, static_cast<int>(strnlen(d.name, sizeof(d.name))));
    m_csUserName = CString(d.userName, static_cast<int>(strnlen(d.userName, sizeof(d.userName))));
    m_csPassword = CString(d.password, static_cast<int>(strnlen(d.password, sizeof(d.password))));
    m_iChannelCount = d.channelCount;
    char address[sizeof(d.address) + 1] = {};
    std::memcpy(address, d.address, sizeof(d.address));
    showDotted(m_ctrlAddress, address);
    m_csMulticast = CString(d.multicastAddress,
                            static_cast<int>(strnlen(d.multicastAddress, sizeof(d.multicastAddress))));
    m_iPort = d.port;
    // Stays -1, which selects nothing, when the record's type is not in the list.
    m_iTypeEntry = -1;
    for (int i = 0; i < m_comboType.GetCount(); ++i)
      if (static_cast<int>(m_comboType.GetItemData(i)) == d.deviceType) m_iTypeEntry = i;
    m_csSerial = CString(d.serialNumber,
                         static_cast<int>(strnlen(d.serialNumber, sizeof(d.serialNumber))));
  }
  // The base call already ran an exchange while the members were still unset, so the values loaded
  // since then need a second one to appear.
  UpdateData(FALSE);
  return TRUE;
}

// Changes only the stored address, name, port, password and user name; no login is made here. A
// bad port leaves the dialog open, and an index out of range closes it as cancelled.
void CDlgDeviceInfo::OnBtnOk() {
  if (!UpdateData(TRUE)) return;
  if (!validPort(m_iPort)) return client::langBox("非法的端口号!", "illeage port!");
  if (m_iDeviceIndex < 0 || m_iDeviceIndex >= MAX_DEVICES) return EndDialog(IDCANCEL);
  DEVICE_RECORD& d = g_DeviceTable[m_iDeviceIndex];
  storeText(d.address, dotted(m_ctrlAddress).c_str());
  storeText(d.name, m_csNodeName.GetString());
  d.port = m_iPort;
  storeText(d.password, m_csPassword.GetString());
  storeText(d.userName, m_csUserName.GetString());
  EndDialog(IDOK);
}

void CDlgDeviceInfo::OnBtnCancel() { EndDialog(IDCANCEL); }

// ---------------------------------------------------------------------------------------------
CDlgChannelInfo::CDlgChannelInfo(CWnd* parent) : CDialog(IDD, parent) {}

void CDlgChannelInfo::DoDataExchange(CDataExchange* dx) {
  CDialog::DoDataExchange(dx);
  DDX_Text(dx, IDC_CI_NAME, m_csChannelName);
  DDX_Text(dx, IDC_CI_NUMBER, m_iChannelNumber);
  DDX_Text(dx, IDC_CI_DEVICE_NAME, m_csDeviceName);
  DDX_Text(dx, IDC_CI_DEVICE_ADDRESS, m_csDeviceAddress);
  DDX_CBIndex(dx, IDC_CI_PROTOCOL, m_iProtocol);
  DDX_CBIndex(dx, IDC_CI_STREAM, m_iStreamType);
}

// Finds the device by address: the channel pointer must lie inside the channels array of one table
// entry. A null pointer, or one to a record outside the table, gives -1.
int CDlgChannelInfo::owningDevice() const {
  for (int d = 0; d < MAX_DEVICES; ++d) {
    const CHANNEL_RECORD* first = g_DeviceTable[d].channels;
    if (m_pChannel >= first && m_pChannel < first + MAX_CHANNELS) return d;
  }
  return -1;
}

BOOL CDlgChannelInfo::OnInitDialog() {
  CDialog::OnInitDialog();
  int d = owningDevice();
  if (m_pChannel) {
    // Channels are counted from 0 in the table and from 1 on screen.
    m_iChannelNumber = m_pChannel->channelIndex + 1;
    m_csChannelName = CString(m_pChannel->name,
                              static_cast<int>(strnlen(m_pChannel->name, sizeof(m_pChannel->name))));
    if (d >= 0) {
      const DEVICE_RECORD& r = g_DeviceTable[d];
      m_csDeviceName = CString(r.name, static_cast<int>(strnlen(r.name, sizeof(r.name))));
      m_csDeviceAddress = CString(r.address, static_cast<int>(strnlen(r.address, sizeof(r.address))));
    }
    // linkMode holds the stream type in its top bit and the protocol in the 31 bits below.
    // 0x80000001 is therefore protocol 1, UDP, on the sub stream.
    m_iProtocol = static_cast<int>(static_cast<uint32_t>(m_pChannel->linkMode) & 0x7FFFFFFFu);
    // The list has entries 0 to 3, so a larger protocol value is shown as no selection.
    if (m_iProtocol > 3) m_iProtocol = -1;
    m_iStreamType = (static_cast<uint32_t>(m_pChannel->linkMode) >> 31) & 1;
    UpdateData(FALSE);
  }
  return TRUE;
}

void CDlgChannelInfo::OnBtnOk() {
  if (!UpdateData(TRUE)) return;
  if (!m_pChannel) return EndDialog(IDCANCEL);
  // Cut to the field size first, so the comparisons below use the name exactly as it would be
  // stored.
  char name[sizeof(m_pChannel->name)] = {};
  storeText(name, m_csChannelName.GetString());
  int d = owningDevice();
  if (d >= 0) {
    for (const CHANNEL_RECORD& other : g_DeviceTable[d].channels) {
      // The channel's own record is skipped; otherwise keeping its name would count as a
      // duplicate.
      if (&other == m_pChannel) continue;
      if (std::strncmp(other.name, name, sizeof(name)) == 0)
        return client::langBox("该通道名称已存在!", "The channel name already exists!");
    }
  }
  // No selection is stored as 0, TCP. In the same way any stream choice other than 1 counts as the
  // main stream. UDP with the sub stream gives 1 << 31 | 1, or 0x80000001, and the shift is done
  // unsigned because it reaches the sign bit.
  int protocol = m_iProtocol < 0 ? 0 : m_iProtocol;
  int32_t link = static_cast<int32_t>((static_cast<uint32_t>(m_iStreamType == 1) << 31) |
                                      static_cast<uint32_t>(protocol));
  // Must come before the two writes below, which would make old and new equal. m_bChanged is set
  // only for a real difference and is not cleared here.
  if (std::strncmp(name, m_pChannel->name, sizeof(name)) != 0 || link != m_pChannel->linkMode)
    m_bChanged = 1;
  std::memcpy(m_pChannel->name, name, sizeof(name));
  m_pChannel->linkMode = link;
  EndDialog(IDOK);
}

void CDlgChannelInfo::OnBtnCancel() { EndDialog(IDCANCEL); }
