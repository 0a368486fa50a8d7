/*
 * Implements six small dialogs that each edit one device setting: network disks, daylight saving,
 * RTSP port, talk codec, CCD picture values and decoder DNS. Each reads a whole record from the
 * device, shows a few of its fields, and on OK changes just those fields and sends the whole
 * record back, so the bytes it does not show return as they were read. m_readOk guards this cycle:
 * after a failed read OK is disabled and OnOK returns at once. Only the DNS dialog closes itself
 * on OK; the others stay open after saving.
 */
#include "device_settings_dialogs.h"

#include <config/device_fields.h>
#include <config/field_text.h>

#include <shell/client_records.h>
#include <shell/main_window.h>
#include <widgets/lang_message_box.h>

#include <MVNetSDK.h>
#include <mvnet/channel_records.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "page_helpers.h"

using namespace mfc;
using namespace client::config;
using mvnet::chanrec::rd16;
using mvnet::chanrec::rd32;
using mvnet::chanrec::wr16;
using mvnet::chanrec::wr32;

// --- shared ---

bool CDeviceSettingsDialog::getRecord(DWORD command, LONG channel, void* record, size_t size) {
  // A reply of another length counts as a failure even when the call succeeds, so a partly filled
  // record is never shown or written back.
  DWORD got = 0;
  return MVNET_GetDVRConfig(m_lLoginID, command, channel, record, static_cast<DWORD>(size), &got) &&
         got == size;
}

bool CDeviceSettingsDialog::setRecord(DWORD command, LONG channel, void* record, size_t size) {
  return MVNET_SetDVRConfig(m_lLoginID, command, channel, record, static_cast<DWORD>(size)) != 0;
}

void CDeviceSettingsDialog::log(int level, const char* text) {
  // The text is passed as an argument, not as the format, so a percent sign in it is harmless.
  // Without a main window the message is dropped.
  if (g_pMainDlg) g_pMainDlg->AddLog(m_iDeviceIndex, level, "%s", text);
}

std::string CDeviceSettingsDialog::text(UINT id) { return EditText(*this, id); }
long long CDeviceSettingsDialog::number(UINT id) { return EditNumber(*this, id); }

// The format must hold exactly one %d, for the error number. A result longer than 95 characters is
// cut to fit the buffer.
std::string CDeviceSettingsDialog::lastErrorText(const char* format) {
  char t[96];
  std::snprintf(t, sizeof(t), format, static_cast<int>(MVNET_GetLastError()));
  return t;
}

// --- network disks ---

MFC_DIALOG_TEMPLATE({IDD_DLG_NET_DISK_CFG, "网络硬盘配置", 420, 200, Units::Pixels, 0, {
  {0, Kind::Static, "磁盘号", 20, 22, 80, 20, 0},
  {IDC_ND_DISK, Kind::DropList, "", 110, 20, 100, 24, 0},
  {0, Kind::Static, "文件服务器IP", 20, 57, 90, 20, 0},
  {IDC_ND_IP, Kind::Edit, "", 110, 55, 160, 22, 0},
  {0, Kind::Static, "文件路径", 20, 92, 90, 20, 0},
  {IDC_ND_PATH, Kind::Edit, "", 110, 90, 290, 22, 0},
  {IDOK, Kind::DefButton, "确定", 200, 150, 90, 28, 0},
  {IDCANCEL, Kind::Button, "退出", 310, 150, 90, 28, 0},
}});

BEGIN_MESSAGE_MAP(CDlgNetDiskCfg, CDialog)
  ON_CBN_SELCHANGE(IDC_ND_DISK, OnSelchangeDisk)
END_MESSAGE_MAP()

BOOL CDlgNetDiskCfg::OnInitDialog() {
  CDialog::OnInitDialog();
  CenterWindow();
  m_record = {};
  m_readOk = getRecord(MVNET_GET_NET_DISKCFG, 0, &m_record, sizeof(m_record));
  if (!m_readOk) {
    // Only a failure is logged here; OnOK logs both outcomes.
    log(2, "MVNET_GET_NET_DISKCFG");
    client::langBox("获取参数失败", "Get parameter failed", this);
    enable(IDOK, false);
    return TRUE;
  }
  // The list shows 1 to kDisks while m_iDisk and entry count from 0, so list index and disk index
  // are the same number.
  for (int i = 1; i <= kDisks; ++i) combo(IDC_ND_DISK)->AddString(std::to_string(i).c_str());
  m_iDisk = 0;
  combo(IDC_ND_DISK)->SetCurSel(0);
  showDisk();
  return TRUE;
}

void CDlgNetDiskCfg::showDisk() {
  SetDlgItemText(IDC_ND_IP, FieldText(entry(m_iDisk) + kIp, 16).c_str());
  SetDlgItemText(IDC_ND_PATH, FieldText(entry(m_iDisk) + kPath, kPathSize).c_str());
}

// The shown IP and path into the current disk's entry; the rest of the entry stays as read.
bool CDlgNetDiskCfg::storeDisk() {
  // The address is checked before anything is written, so a refused one leaves both the IP and the
  // path of the entry unchanged.
  const auto ip = AddressText(text(IDC_ND_IP));
  if (!ip) {
    client::langBox("IP地址有误", "IP address error", this);
    return false;
  }
  SetFieldText(entry(m_iDisk) + kIp, 16, *ip);
  // A shorter path leaves nothing of the old one; one byte stays for the terminator.
  std::memset(entry(m_iDisk) + kPath, 0, kPathSize);
  SetFieldText(entry(m_iDisk) + kPath, kPathSize - 1, text(IDC_ND_PATH));
  return true;
}

void CDlgNetDiskCfg::OnSelchangeDisk() {
  if (!m_readOk) return;
  // The list already shows the new choice, but m_iDisk still names the disk whose texts are in the
  // edits. Those must be stored before m_iDisk moves, or they would land in the wrong entry.
  const int next = combo(IDC_ND_DISK)->GetCurSel();
  // A refused switch keeps the disk shown and its number in the list.
  if (!storeDisk()) {
    combo(IDC_ND_DISK)->SetCurSel(m_iDisk);
    return;
  }
  if (next >= 0 && next < kDisks) m_iDisk = next;
  showDisk();
}

void CDlgNetDiskCfg::OnOK() {
  // Storing the shown disk is enough: the others went into m_record when the user switched away
  // from them. One call then sends all the disks together.
  if (!m_readOk || !storeDisk()) return;
  const bool ok = setRecord(MVNET_SET_NET_DISKCFG, 0, &m_record, sizeof(m_record));
  log(ok ? 1 : 2, "MVNET_SET_NET_DISKCFG");
  if (ok)
    client::langBox("参数保存成功", "save the parameter successfully", this);
  else
    client::langBox("参数保存失败", "save the parameter failed", this);
}

// --- time zone and daylight saving ---

namespace {
// Byte offsets into the record. Start and stop are five 32-bit fields each, in the order of
// kDstItems: start covers 28 to 47 and stop 48 to 67.
constexpr size_t kDstEnable = 20, kDstOffset = 24, kDstStart = 28, kDstStop = 48;
// The minute list is left empty here and gets its 60 items in OnInitDialog.
constexpr const char* kDstItems[5] = {
    "1\n2\n3\n4\n5\n6\n7\n8\n9\n10\n11\n12", "1\n2\n3\n4\nlast",
    "Sunday\nMonday\nTuesday\nWednesday\nThursday\nFriday\nSaturday",
    "0\n1\n2\n3\n4\n5\n6\n7\n8\n9\n10\n11\n12\n13\n14\n15\n16\n17\n18\n19\n20\n21\n22\n23", ""};

std::vector<ControlTemplate> dstControls() {
  std::vector<ControlTemplate> c = {
      {0, Kind::Static, "是否启用夏令时", 20, 22, 110, 20, 0},
      {IDC_DST_ENABLE, Kind::DropList, "否\n是", 140, 20, 100, 24, 0},
      {0, Kind::Static, "夏令时偏移", 260, 22, 80, 20, 0},
      {IDC_DST_OFFSET, Kind::DropList, "30min\n60min\n90min\n120min", 345, 20, 100, 24, 0},
      {0, Kind::Static, "起始时间点", 20, 60, 110, 20, 0},
      {0, Kind::Static, "停止时间点", 20, 95, 110, 20, 0},
      {IDOK, Kind::DefButton, "确定", 260, 140, 90, 28, 0},
      {IDCANCEL, Kind::Button, "退出", 360, 140, 90, 28, 0},
  };
  // Month, week, weekday, hour, minute: each list as wide as its longest item needs.
  constexpr int kX[5] = {130, 185, 245, 342, 397}, kWidth[5] = {50, 55, 92, 50, 50};
  // The five IDs of each row must be consecutive, because loading and saving also reach them as
  // first ID + i. With these positions and widths the lists stand 5 pixels apart.
  for (int i = 0; i < 5; ++i) {
    c.push_back({IDC_DST_START0 + UINT(i), Kind::DropList, kDstItems[i], kX[i], 58, kWidth[i], 24, 0});
    c.push_back({IDC_DST_STOP0 + UINT(i), Kind::DropList, kDstItems[i], kX[i], 93, kWidth[i], 24, 0});
  }
  return c;
}
}  // namespace

MFC_DIALOG_TEMPLATE({IDD_DLG_DST_CONFIG, "夏时令配置", 470, 190, Units::Pixels, 0, dstControls()});

BOOL CDlgDSTConfig::OnInitDialog() {
  CDialog::OnInitDialog();
  combo(IDC_DST_ENABLE)->AddString("");
  // Index 4 is the minute list. It has to be filled before the record is shown, since select
  // passes the item count to FieldToCombo.
  for (UINT id : {IDC_DST_START0 + 4, IDC_DST_STOP0 + 4})
    for (int m = 0; m < 60; ++m) combo(id)->AddString(std::to_string(m).c_str());
  m_record = {};
  m_readOk = getRecord(MVNET_GET_ZONEANDDST, 0, &m_record, sizeof(m_record));
  log(m_readOk ? 1 : 2, "MVNET_GET_ZONEANDDST");
  if (!m_readOk) {
    enable(IDOK, false);
    client::langBox("获取时区和夏令时配置失败!", "get time zone and daylight time configuration", this);
    return TRUE;
  }
  const uint8_t* r = m_record.data;
  auto select = [&](UINT id, long long value) {
    combo(id)->SetCurSel(FieldToCombo(value, combo(id)->GetCount()));
  };
  select(IDC_DST_ENABLE, rd32(r + kDstEnable));
  // The offset byte holds minutes in steps of 30: 30 gives index 0 and 120 gives index 3. A byte
  // below 30 gives -1, which is no item.
  select(IDC_DST_OFFSET, r[kDstOffset] / 30 - 1);
  for (int i = 0; i < 5; ++i) {
    select(IDC_DST_START0 + UINT(i), rd32(r + kDstStart + 4 * i));
    select(IDC_DST_STOP0 + UINT(i), rd32(r + kDstStop + 4 * i));
  }
  return TRUE;
}

void CDlgDSTConfig::OnOK() {
  if (!m_readOk) return;
  uint8_t* r = m_record.data;
  auto store = [&](UINT id, size_t offset) {
    // ComboToField starts from the field's present value, so if it leaves v alone the same number
    // is written back.
    uint32_t v = rd32(r + offset);
    ComboToField(combo(id)->GetCurSel(), v);
    wr32(r + offset, v);
  };
  store(IDC_DST_ENABLE, kDstEnable);
  const int offset = combo(IDC_DST_OFFSET)->GetCurSel();
  // The reverse of the step in OnInitDialog: index 1 becomes 60. With nothing selected the index
  // is -1 and the byte read from the device stays. The largest result, 120, fits the byte.
  if (offset >= 0) r[kDstOffset] = static_cast<uint8_t>((offset + 1) * 30);
  for (int i = 0; i < 5; ++i) {
    store(IDC_DST_START0 + UINT(i), kDstStart + 4 * i);
    store(IDC_DST_STOP0 + UINT(i), kDstStop + 4 * i);
  }
  const bool ok = setRecord(MVNET_SET_ZONEANDDST, 0, &m_record, sizeof(m_record));
  log(ok ? 1 : 2, "MVNET_SET_ZONEANDDST");
  if (ok)
    client::langBox("设置时区和夏令时配置成功!", "set time zone and daylight time configuration successfully", this);
  else
    client::langBox("设置时区和夏令时配置失败!", "set time zone and daylight time configuration failed", this);
}

// --- RTSP ---

MFC_DIALOG_TEMPLATE({IDD_DLG_RTSP_CFG, "rtsp配置", 300, 130, Units::Pixels, 0, {
  {0, Kind::Static, "RTSP端口", 20, 27, 80, 20, 0},
  {IDC_RTSP_PORT, Kind::Edit, "", 110, 25, 100, 22, kNumber},
  {IDOK, Kind::DefButton, "确定", 90, 80, 90, 28, 0},
  {IDCANCEL, Kind::Button, "退出", 190, 80, 90, 28, 0},
}});

BOOL CDlgRtspCfg::OnInitDialog() {
  CDialog::OnInitDialog();
  // RTSP has its own pair of SDK calls, so this read does not pass through getRecord and its
  // length check.
  m_readOk = MVNET_GetRtspConfig(m_lLoginID, 0, &m_record, sizeof(m_record)) != 0;
  log(m_readOk ? 1 : 2, "MVNET_GetRtspConfig");
  if (!m_readOk) {
    client::langBox("Get Rtsp Config Err!", "Get Rtsp Config Err!", this);
    enable(IDOK, false);
    return TRUE;
  }
  SetDlgItemInt(IDC_RTSP_PORT, m_record.rtspPort, FALSE);
  return TRUE;
}

void CDlgRtspCfg::OnOK() {
  if (!m_readOk) return;
  const long long port = number(IDC_RTSP_PORT);
  // A port that does not fit 16 bits is refused rather than wrapped.
  if (!ValidPort(port)) return client::langBox("非法的RTSP端口号", "Illegal RTSP port number", this);
  m_record.rtspPort = static_cast<uint16_t>(port);
  // The outcome is reported in the log only; the user sees a message just for a port that was
  // refused.
  const bool ok = MVNET_SetRtspConfig(m_lLoginID, 0, &m_record, sizeof(m_record)) != 0;
  log(ok ? 1 : 2, "MVNET_SetRtspConfig");
}

// --- voice-talk codec ---

MFC_DIALOG_TEMPLATE({IDD_DLG_TALK_CODEC_TYPE, "语音对讲编码类型配置", 320, 130, Units::Pixels, 0, {
  {0, Kind::Static, "语音对讲音频编码类型", 20, 27, 140, 20, 0},
  {IDC_TALK_CODEC, Kind::DropList, "OggVorbis\nG711", 170, 25, 120, 24, 0},
  {IDOK, Kind::DefButton, "保存", 110, 80, 90, 28, 0},
  {IDCANCEL, Kind::Button, "退出", 210, 80, 90, 28, 0},
}});

BOOL CDlgTalkCodecType::OnInitDialog() {
  CDialog::OnInitDialog();
  m_readOk = getRecord(MVNET_GET_COMPRESSCFG_AUD, 0, &m_record, sizeof(m_record));
  log(m_readOk ? 1 : 2, "MVNET_GET_COMPRESSCFG_AUD");
  if (!m_readOk) {
    client::langBox("Get Device Code Type Err!", "Get Device Code Type Err!", this);
    enable(IDOK, false);
    return TRUE;
  }
  // The codec is the first byte of the record, and 2 is the number of items the template puts in
  // the list.
  combo(IDC_TALK_CODEC)->SetCurSel(FieldToCombo(m_record.data[0], 2));
  return TRUE;
}

void CDlgTalkCodecType::OnOK() {
  if (!m_readOk) return;
  // Changes byte 0 in place; the rest of the record goes back as it was read.
  ComboToField(combo(IDC_TALK_CODEC)->GetCurSel(), m_record.data[0]);
  const bool ok = setRecord(MVNET_SET_COMPRESSCFG_AUD, 0, &m_record, sizeof(m_record));
  log(ok ? 1 : 2, "MVNET_SET_COMPRESSCFG_AUD");
}

// --- CCD ---

namespace {
// Entry i belongs to the edit IDC_CCD_VALUE0 + i, so the order must match the template. The
// offsets have a gap: the fifth value lies at 12, not at 8.
constexpr size_t kCcdValues[5] = {4, 5, 6, 7, 12};  // brightness, contrast, sharpness, saturation, gain
// This byte has no edit. It is sent back as read, but OnOK still includes it in the range check.
constexpr size_t kCcdKept = 13;
}  // namespace

MFC_DIALOG_TEMPLATE({IDD_DLG_CCD_PARAM, "CCD配置", 330, 270, Units::Pixels, 0, {
  {0, Kind::Static, "亮度(0-100)", 20, 22, 110, 20, 0},
  {IDC_CCD_VALUE0, Kind::Edit, "", 140, 20, 80, 22, kNumber},
  {0, Kind::Static, "对比度(0-100)", 20, 54, 110, 20, 0},
  {IDC_CCD_VALUE0 + 1, Kind::Edit, "", 140, 52, 80, 22, kNumber},
  {0, Kind::Static, "锐度(0-100)", 20, 86, 110, 20, 0},
  {IDC_CCD_VALUE0 + 2, Kind::Edit, "", 140, 84, 80, 22, kNumber},
  {0, Kind::Static, "饱和度(0-100)", 20, 118, 110, 20, 0},
  {IDC_CCD_VALUE0 + 3, Kind::Edit, "", 140, 116, 80, 22, kNumber},
  {0, Kind::Static, "视频增益(0-100)", 20, 150, 110, 20, 0},
  {IDC_CCD_VALUE0 + 4, Kind::Edit, "", 140, 148, 80, 22, kNumber},
  {IDC_CCD_GET, Kind::Button, "获取", 20, 215, 90, 28, 0},
  {IDOK, Kind::DefButton, "设置", 120, 215, 90, 28, 0},
  {IDCANCEL, Kind::Button, "退出", 220, 215, 90, 28, 0},
}});

BEGIN_MESSAGE_MAP(CDlgCCDParam, CDialog)
  ON_BN_CLICKED(IDC_CCD_GET, OnBtnGet)
END_MESSAGE_MAP()

BOOL CDlgCCDParam::OnInitDialog() {
  CDialog::OnInitDialog();
  // Opening the dialog and pressing the get button take the same path, so a failed first read can
  // be tried again without reopening.
  OnBtnGet();
  return TRUE;
}

void CDlgCCDParam::OnBtnGet() {
  m_record = {};
  // The record carries its own size in its first four bytes, and this must be set after the
  // clearing and before the request.
  wr32(m_record.data, sizeof(m_record));
  m_readOk = getRecord(MVNET_GET_CCDPARAMCFG, -1, &m_record, sizeof(m_record));
  log(m_readOk ? 1 : 2, "MVNET_GET_CCDPARAMCFG");
  // After a failed read the edits show 0 rather than leftovers of a partial reply. Values typed
  // but not yet set are replaced in either case.
  if (!m_readOk) m_record = {};
  for (int i = 0; i < 5; ++i) SetDlgItemInt(IDC_CCD_VALUE0 + UINT(i), m_record.data[kCcdValues[i]], FALSE);
  // Nothing is written over a record that could not be read.
  enable(IDOK, m_readOk);
}

void CDlgCCDParam::OnOK() {
  if (!m_readOk) return;
  long long v[5];
  // The values are gathered as wide numbers and checked before any is stored. Narrowing first
  // would turn 300 into 44 and let it pass, and a refusal here leaves m_record untouched.
  for (int i = 0; i < 5; ++i) v[i] = number(IDC_CCD_VALUE0 + UINT(i));
  bool inRange = m_record.data[kCcdKept] <= 100;
  for (long long x : v) inRange = inRange && x >= 0 && x <= 100;
  if (!inRange) return client::langBox("参数范围为0-100", "Values must be 0 to 100", this);
  for (int i = 0; i < 5; ++i) m_record.data[kCcdValues[i]] = static_cast<uint8_t>(v[i]);
  // The read filled the whole record, size field included, so the size is set again before
  // sending.
  wr32(m_record.data, sizeof(m_record));
  const bool ok = setRecord(MVNET_SET_CCDPARAMCFG, -1, &m_record, sizeof(m_record));
  log(ok ? 1 : 2, "MVNET_SET_CCDPARAMCFG");
}

// --- decoder DNS ---

MFC_DIALOG_TEMPLATE({IDD_DLG_MAT_DEC_DNS_CFG, "多路解码器dns", 320, 160, Units::Pixels, 0, {
  {0, Kind::Static, "首选dns", 20, 22, 80, 20, 0},
  {IDC_MDD_DNS1, Kind::Edit, "", 110, 20, 180, 22, 0},
  {0, Kind::Static, "备选dns", 20, 57, 80, 20, 0},
  {IDC_MDD_DNS2, Kind::Edit, "", 110, 55, 180, 22, 0},
  {IDOK, Kind::DefButton, "确定", 110, 105, 90, 28, 0},
  {IDCANCEL, Kind::Button, "退出", 210, 105, 90, 28, 0},
}});

BOOL CDlgRemoteMatDecDnsCfg::OnInitDialog() {
  CDialog::OnInitDialog();
  m_readOk = getRecord(MVNET_GET_NETCFG_OTHER, 0, &m_record, sizeof(m_record));
  if (!m_readOk) {
    log(2, lastErrorText("ERROR: MVNET_GET_NETCFG_OTHER = %d \n").c_str());
    enable(IDOK, false);
    return TRUE;
  }
  // The two addresses are 16-byte text fields back to back: bytes 4 to 19 and 20 to 35. OnOK uses
  // the same offsets.
  SetDlgItemText(IDC_MDD_DNS1, FieldText(m_record.data + 4, 16).c_str());
  SetDlgItemText(IDC_MDD_DNS2, FieldText(m_record.data + 20, 16).c_str());
  return TRUE;
}

void CDlgRemoteMatDecDnsCfg::OnOK() {
  if (!m_readOk) return;
  // Both addresses are checked before either is stored, so one bad entry changes nothing in the
  // record and the dialog stays open for a correction.
  const auto dns1 = AddressText(text(IDC_MDD_DNS1));
  const auto dns2 = AddressText(text(IDC_MDD_DNS2));
  if (!dns1 || !dns2) return client::langBox("非法的DNS地址", "Illegal DNS address", this);
  SetFieldText(m_record.data + 4, 16, *dns1);
  SetFieldText(m_record.data + 20, 16, *dns2);
  if (!setRecord(MVNET_SET_NETCFG_OTHER, 0, &m_record, sizeof(m_record))) {
    // The text is built before the message box opens, while the error number still belongs to the
    // failed call, and it serves for both languages.
    const std::string t = lastErrorText("ERROR: MVNET_SET_NETCFG_OTHER = %d \n");
    client::langBox(t.c_str(), t.c_str(), this);
  }
  EndDialog(IDOK);
}
