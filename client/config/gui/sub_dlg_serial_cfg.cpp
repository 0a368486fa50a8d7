/*
 * Edits a device's serial settings: one RS-232 record and an RS-485 decoder record per channel.
 * RefreshPage has ReadPageParams read them afresh, then shows the RS-232 record and, through
 * show485, the channel in m_iCurChanIndex. The two 确定 handlers and the copy button store the
 * controls into records in memory and mark them, and WritePageParams sends the marked ones.
 * keep232 and keep485 follow a read or store, because edits are measured against what they save
 * and DropUnappliedEdits restores it. Records count only while their key matches the page's device
 * and login.
 */
#include "sub_dlg_serial_cfg.h"

#include <config/field_text.h>

#include <config/channel_codes.h>
#include <shell/client_helpers.h>
#include <shell/client_records.h>
#include <shell/main_window.h>
#include <widgets/lang_message_box.h>

#include <MVNetSDK.h>
#include <mvnet/channel_records.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "config_resource.h"
#include "dlg_controls.h"
#include "dlg_ppp_cfg.h"
#include "dlg_serial_trans.h"

using namespace mfc;
using namespace mvnet::portrec;
using namespace client::config;
using namespace client::config::controls;
using mvnet::chanrec::rd16;
using mvnet::chanrec::rd32;
using mvnet::chanrec::wr16;
using mvnet::chanrec::wr32;

// The position in the list is the code stored in the record, so the order must not change: "9600"
// is item 9 and is written as 9. The 15 items match the count of 15 given to FieldToCombo.
#define SC_BAUDS "50\n75\n110\n150\n300\n600\n1200\n2400\n4800\n9600\n19200\n38400\n57600\n76800\n115.2k"
// One column of port settings whose group box starts at x. Both ports get the same lists in the
// same order, so one set of item counts (4, 2, 3 and 3 after the baud rate) serves both when a
// record is shown.
#define SC_PORT_COMBOS(x, baud, bits, stop, parity, flow)                               \
  {baud, Kind::DropList, SC_BAUDS, x + 80, 50, 110, 24, 0},                               \
  {bits, Kind::DropList, "5\n6\n7\n8", x + 80, 80, 110, 24, 0},                           \
  {stop, Kind::DropList, "1\n2", x + 80, 110, 110, 24, 0},                                \
  {parity, Kind::DropList, "无校验\n奇校验\n偶校验", x + 80, 140, 110, 24, 0},            \
  {flow, Kind::DropList, "无\n软流控\n硬流控", x + 80, 170, 110, 24, 0},                  \
  {0, Kind::Static, "波特率", x + 10, 52, 65, 20, 0},                                     \
  {0, Kind::Static, "数据位", x + 10, 82, 65, 20, 0},                                     \
  {0, Kind::Static, "停止位", x + 10, 112, 65, 20, 0},                                    \
  {0, Kind::Static, "校验", x + 10, 142, 65, 20, 0},                                      \
  {0, Kind::Static, "流控", x + 10, 172, 65, 20, 0}

// The protocols a device that cannot give its list is shown (item data 0).
#define SC_PROTOCOLS                                                                          \
  "YouLi\nLiLin-1016\nLiLin-820\nPelco-p\nDM DynaColor\nHD600\nJC-4116\nPelco-d WX\n"         \
  "Pelco-d PICO\nVCOM_VC_2000\nNETSTREAMER\nSAE\nSAMSUNG\nKALATEL_KTD_312\nCELOTEX\n"         \
  "TLPELCO_P\nTL_HHX2000\nBBV\nRM110\nKC3360S\nACES\nALSON\nINV3609HD\nHOWELL\nTC_PELCO_P\n"   \
  "TC_PELCO_D\nAUTO_M\nAUTO_H\nANTEN\nCHANGLIN\nDELTADOME\nXYM_12\nADR8060\nEVI\nDemo_Speed\n" \
  "DM_PELCO_D\nST_832\nLC_D2104\nHUNTER\nA01\nTECHWIN\nWEIHAN\nLG\nD_MAX\nPANASONIC\nKTD_348\n" \
  "INFINOVA\nPIH-7625\nIDOME/IVIEW/LCU\nDennar_dDome\nPhilips\nSAMPLE\nPLD\nPARCO\nHY\n"        \
  "NAIJIE\nCAT_KING\nYH_06\nSP9096X\nM_PANEL\nM_MV2050\nSAE_QUICK\nRED_APPLE\nNKO8G\n"          \
  "DH_CC440\nTX_CONTROL_232\nVCL_SPEED_DOME\nST_2C160\nTDWY\nTWHC\nUSNT\nKLT_NVD2200PS\n"       \
  "VIDO_B01\nLG_MULTIX\nENKEL\nYT_PELCOD\nORVANE\nPE60\nLiAo\nNK16\nDaLi\nHN_4304\nVIDEOTEC\n"  \
  "HNDCB\nLion_2007\nLG_LVC_C372\nGold_Video\nNVD1600PS"

// The 确定 and copy buttons start disabled and are enabled only when a valid record stands behind
// them.
MFC_DIALOG_TEMPLATE({IDD_SUB_DLG_SERIAL_CFG, "串口参数配置", 700, 470, Units::Pixels, kChildDialog, {
  {0, Kind::GroupBox, "232串口", 5, 25, 330, 330, 0},
  {IDC_SC_SERIAL_PORT, Kind::DropList, "", 90, 5, 110, 24, kHidden},
  SC_PORT_COMBOS(5, IDC_SC_BAUD, IDC_SC_DATA_BITS, IDC_SC_STOP_BITS, IDC_SC_PARITY, IDC_SC_FLOW),
  {0, Kind::Static, "操作模式", 15, 202, 65, 20, 0},
  {IDC_SC_WORK_MODE, Kind::DropList, "窄带传输\n控制台\n透明通道", 85, 200, 110, 24, 0},
  {IDC_SC_PPP, Kind::Button, "窄带传输电话拨号配置", 15, 240, 180, 26, 0},
  {IDC_SC_TRANS, Kind::Button, "数据透传", 15, 280, 100, 26, 0},
  {IDC_SC_SET_232, Kind::Button, "确定", 240, 320, 80, 26, kDisabled},
  {0, Kind::GroupBox, "485串口", 345, 25, 345, 330, 0},
  SC_PORT_COMBOS(345, IDC_SC_485_BAUD, IDC_SC_485_DATA_BITS, IDC_SC_485_STOP_BITS, IDC_SC_485_PARITY,
                 IDC_SC_485_FLOW),
  {0, Kind::Static, "通道号", 545, 52, 50, 20, 0},
  {IDC_SC_CHANNEL, Kind::DropList, "", 595, 50, 90, 24, 0},
  {0, Kind::Static, "解码器类型", 355, 202, 75, 20, 0},
  {IDC_SC_PROTOCOL, Kind::DropList, SC_PROTOCOLS, 435, 200, 150, 24, 0},
  {0, Kind::Static, "解码器地址", 355, 232, 75, 20, 0},
  {IDC_SC_ADDRESS, Kind::Edit, "", 435, 230, 80, 22, kNumber},
  {IDC_SC_SET_485, Kind::Button, "确定", 600, 270, 80, 26, kDisabled},
  {0, Kind::Static, "复制该设置至", 355, 322, 90, 20, 0},
  {IDC_SC_COPY_TO, Kind::DropList, "", 450, 320, 120, 24, 0},
  {IDC_SC_COPY, Kind::Button, "复制", 600, 318, 80, 26, kDisabled},
}});

BEGIN_MESSAGE_MAP(CSubDlgSerialCfg, CDialog)
  ON_CBN_SELCHANGE(IDC_SC_WORK_MODE, OnSelchangeWorkMode)
  ON_BN_CLICKED(IDC_SC_SET_232, OnBtnSet232)
  ON_BN_CLICKED(IDC_SC_PPP, OnBtnPPP)
  ON_CBN_SELCHANGE(IDC_SC_CHANNEL, OnSelchangeChannel)
  ON_BN_CLICKED(IDC_SC_SET_485, OnBtnSet485)
  ON_BN_CLICKED(IDC_SC_COPY, OnBtnCopy)
  ON_BN_CLICKED(IDC_SC_TRANS, OnBtnTrans)
END_MESSAGE_MAP()

namespace {
// Serves both as the list of controls watched for RS-232 edits and as the list emptied before a
// read.
constexpr UINT k232Combos[] = {IDC_SC_BAUD, IDC_SC_DATA_BITS, IDC_SC_STOP_BITS, IDC_SC_PARITY,
                               IDC_SC_FLOW, IDC_SC_WORK_MODE};
constexpr UINT k485Combos[] = {IDC_SC_485_BAUD, IDC_SC_485_DATA_BITS, IDC_SC_485_STOP_BITS,
                               IDC_SC_485_PARITY, IDC_SC_485_FLOW};
// The byte fields after the baud word, in the order of the combos (RS-232 and RS-485 alike).
constexpr size_t kPortBytes[] = {kRsDataBits, kRsStopBits, kRsParity, kRsFlow};
// store485 uses kPortBytes for decoder records too, which works only while both layouts place
// these bytes at the same offsets; the first and the last one are checked here.
static_assert(kDecDataBits == kRsDataBits && kDecFlow == kRsFlow);
}  // namespace

// The forms watch controls only. The dial-up settings have no control on this page, so a change to
// them is found by the print of the RS-232 record.
CSubDlgSerialCfg::CSubDlgSerialCfg()
    : CDialog(IDD_SUB_DLG_SERIAL_CFG),
      m_form232({std::begin(k232Combos), std::end(k232Combos)}),
      m_form485({IDC_SC_485_BAUD, IDC_SC_485_DATA_BITS, IDC_SC_485_STOP_BITS, IDC_SC_485_PARITY, IDC_SC_485_FLOW,
                 IDC_SC_PROTOCOL, IDC_SC_ADDRESS}) {}

// The print comparison catches what OnBtnPPP copied into the record without the RS-232 确定 having
// been pressed.
bool CSubDlgSerialCfg::edited232() {
  return m_serial.valid && m_serial.key == key() &&
         (m_form232.edited(*this) || BytesPrint(m_serial.data(), m_serial.kSize) != m_print232);
}

// The controls count as edits only when they show a record that was read for the current key; with
// none behind them there is nothing to store them in.
bool CSubDlgSerialCfg::shown485Edited() {
  const bool shown = m_iCurChanIndex >= 0 && m_iCurChanIndex < kChannels && m_decoder[m_iCurChanIndex].valid &&
                     m_decoder[m_iCurChanIndex].key == key();
  return shown && m_form485.edited(*this);
}

// The controls can differ for the shown channel only, while the prints cover the records of the
// other channels as well.
bool CSubDlgSerialCfg::edited485() {
  if (shown485Edited()) return true;
  for (int i = 0; i < kChannels; ++i)
    if (m_decoder[i].valid && BytesPrint(m_decoder[i].data(), m_decoder[i].kSize) != m_prints485[i]) return true;
  return false;
}

// The print is for finding a change, the copy of the bytes for undoing it, so the two must be
// taken together.
void CSubDlgSerialCfg::keep232() {
  m_print232 = BytesPrint(m_serial.data(), m_serial.kSize);
  m_kept232 = m_serial.bytes;
}

void CSubDlgSerialCfg::keep485(int i) {
  m_prints485[i] = BytesPrint(m_decoder[i].data(), m_decoder[i].kSize);
  m_kept485[i] = m_decoder[i].bytes;
}

// The dial-up part a 设置 wrote into the RS-232 record without its 确定 goes, and nothing unmarked
// is left in a decoder record.
void CSubDlgSerialCfg::DropUnappliedEdits() {
  // The kept bytes are those of the last read or 确定, so values already applied stay in the record,
  // and its mark for sending is left alone.
  if (m_serial.valid && BytesPrint(m_serial.data(), m_serial.kSize) != m_print232) m_serial.bytes = m_kept232;
  for (int i = 0; i < kChannels; ++i)
    if (m_decoder[i].valid && BytesPrint(m_decoder[i].data(), m_decoder[i].kSize) != m_prints485[i])
      m_decoder[i].bytes = m_kept485[i];
}

bool CSubDlgSerialCfg::UnappliedEdits() { return edited232() || edited485(); }

bool CSubDlgSerialCfg::ApplyEdits() {
  if (edited232()) OnBtnSet232();
  if (edited485()) OnBtnSet485();
  // Asked again rather than assumed, because OnBtnSet485 stores nothing when the address is out of
  // range and the edits are then still there.
  return !edited232() && !edited485();
}

bool CSubDlgSerialCfg::UnsentValues() {
  if (m_serial.sendableFor(key())) return true;
  // The same two conditions as in WritePageParams, so a mark on a channel that is now disabled is
  // not reported as waiting to be sent.
  for (int i = 0; i < kChannels; ++i)
    if (m_decoder[i].sendableFor(key()) && channelEnabled(i)) return true;
  return false;
}

void CSubDlgSerialCfg::DropUnsentValues() {
  m_serial.changed = false;
  for (auto& r : m_decoder) r.changed = false;
}

// Looks at the device table at the time of the call, so a channel disabled after the read is left
// out of copying and saving. A device that is gone counts as having no enabled channel.
bool CSubDlgSerialCfg::channelEnabled(int i) const {
  const DEVICE_RECORD* d = client::MainWindow::Device(m_iDeviceIndex);
  return d && i >= 0 && i < kChannels && d->channels[i].enabled != 0;
}

void CSubDlgSerialCfg::RefreshPage() {
  if (!ReadPageParams()) {
    // With the index at -1 key() no longer matches the records read earlier, so none of them can
    // be applied or sent from the disabled page.
    m_iDeviceIndex = -1;
    EnableWindow(FALSE);
    return;
  }
  EnableWindow(TRUE);
  // When only the RS-232 read failed, its lists stay empty and its 确定 stays disabled, while the
  // RS-485 half remains usable.
  if (m_serial.valid) {
    const uint8_t* r = m_serial.data();
    select(*this, IDC_SC_BAUD, FieldToCombo(rd32(r + kRsBaud), 15));
    select(*this, IDC_SC_DATA_BITS, FieldToCombo(r[kRsDataBits], 4));
    select(*this, IDC_SC_STOP_BITS, FieldToCombo(r[kRsStopBits], 2));
    select(*this, IDC_SC_PARITY, FieldToCombo(r[kRsParity], 3));
    select(*this, IDC_SC_FLOW, FieldToCombo(r[kRsFlow], 3));
    select(*this, IDC_SC_WORK_MODE, FieldToCombo(rd32(r + kRsWorkMode), 3));
    // Dial-up settings belong to work mode 0, 窄带传输; OnSelchangeWorkMode keeps to the same rule.
    enable(*this, IDC_SC_PPP, rd32(r + kRsWorkMode) == 0);
    enable(*this, IDC_SC_SET_232, true);
  }
  // Taken after the lists are set, so that showing the record does not itself count as an edit.
  m_form232.keep(*this);
  // The channel shown is the device's first one where it is listed, else the list's first.
  if (!selectData(*this, IDC_SC_CHANNEL, m_iCurChanIndex)) {
    select(*this, IDC_SC_CHANNEL, 0);
    m_iCurChanIndex = static_cast<int>(selData(*this, IDC_SC_CHANNEL, m_iCurChanIndex));
  }
  show485(m_iCurChanIndex);
  select(*this, IDC_SC_COPY_TO, 0);
}

// Reads from the device on each call, with no cache. FALSE means no device or no login; a record
// that could not be read still gives TRUE, and its own valid flag then keeps its buttons disabled.
BOOL CSubDlgSerialCfg::ReadPageParams() {
  client::MainWindow* main = g_pMainDlg;
  const int device = main ? main->GetCurDeviceIndex() : -1;
  const DEVICE_RECORD* d = client::MainWindow::Device(device);
  if (!d) return FALSE;
  m_iDeviceIndex = device;
  m_lLoginID = d->loginId;
  m_iStartChan = d->startChannel;
  m_iChanCount = d->channelCount;
  // Emptied before the login is tested, so a device that is not logged in does not show the values
  // of the one before.
  for (UINT id : k232Combos) select(*this, id, -1);
  for (UINT id : k485Combos) select(*this, id, -1);
  select(*this, IDC_SC_PROTOCOL, -1);
  setNumber(*this, IDC_SC_ADDRESS, 0);
  for (UINT id : {IDC_SC_SERIAL_PORT, IDC_SC_COPY_TO, IDC_SC_CHANNEL}) combo(*this, id)->ResetContent();
  for (UINT id : {IDC_SC_SET_232, IDC_SC_SET_485, IDC_SC_COPY}) enable(*this, id, false);
  // Whatever was marked belongs to the last read and is dropped.
  m_serial.changed = false;
  for (auto& r : m_decoder) r.changed = false;
  if (m_lLoginID < 0) return FALSE;
  m_iCurChanIndex = d->firstChannel;
  m_iCopyTarget = -1;
  // A decoder's channels drive no PTZ of their own.
  const bool decoder = client::MainWindow::IsDecoderDevice(device);
  for (UINT id : {IDC_SC_CHANNEL, IDC_SC_PROTOCOL, IDC_SC_ADDRESS}) enable(*this, id, !decoder);
  char text[64];
  SelectLangText(text, "全部通道", "All Channels");
  // The item data is the channel index, counted from 0, so -1 is free to stand for all channels.
  addItem(*this, IDC_SC_COPY_TO, text, -1);

  PTZ_PROTOCOL_LIST list{};
  if (MVNET_GetPTZProtocol(m_lLoginID, &list)) {
    main->AddLog(m_iDeviceIndex, 1, "MVNET_GetPTZProtocol");
    // The preset protocols are replaced only once the device has given its own list; after a
    // failed call the list stays as it is.
    combo(*this, IDC_SC_PROTOCOL)->ResetContent();
    // The device's count may exceed what the list holds.
    const uint32_t n = std::min<uint32_t>(list.count, kPtzListCapacity);
    // Each item carries the device's type code, because the decoder record stores that code and
    // not the position in the list.
    for (uint32_t i = 0; i < n; ++i)
      addItem(*this, IDC_SC_PROTOCOL,
              FieldText(reinterpret_cast<const uint8_t*>(list.protocols[i].name), kPtzNameSize),
              static_cast<long>(list.protocols[i].type));
  } else {
    main->AddLog(m_iDeviceIndex, 2, "MVNET_GetPTZProtocol");
  }

  const RecordKey k = key();
  // A failure here does not end the read, since the RS-485 records do not depend on this one.
  if (!ReadRecord(m_serial, k, MVNET_GET_RS232CFG_V30, 0)) {
    main->AddLog(m_iDeviceIndex, 2, "MVNET_GET_RS232CFG_V30");
    client::langBox("获取232串口参数错误！", "Get Rs232 parameter failed", this);
  }

  keep232();
  for (int i = 0; i < kChannels; ++i) {
    DecoderRecord& rec = m_decoder[i];
    // Cleared before the channel can be skipped, so a channel without a name or not enabled keeps
    // no valid record from an earlier read.
    rec.valid = false;
    const std::string name = ChannelWordName(m_iStartChan, m_iChanCount, i);
    if (name.empty() || !channelEnabled(i)) continue;
    addItem(*this, IDC_SC_CHANNEL, name.c_str(), i);
    addItem(*this, IDC_SC_COPY_TO, name.c_str(), i);
    // Arrays and item data count channels from 0, while the device is asked with its start channel
    // added: with a start channel of 1, index 3 is asked for as 4.
    if (!ReadRecord(rec, k, MVNET_GET_DECODERCFG_V30, m_iStartChan + i)) {
      main->AddLog(m_iDeviceIndex, 2, "Serial 485[%d] MVNET_GET_DECODERCFG_V30", m_iStartChan + i);
      client::langBox("获取485串口参数错误！", "Get Rs485 parameter failed", this);
    }
  }
  // Covers the skipped channels too, so that no print or kept copy of an earlier read is left.
  for (int i = 0; i < kChannels; ++i) keep485(i);
  return TRUE;
}

// Without a valid record for the channel both buttons go off and the controls keep what they
// showed; shown485Edited makes the same test, so those leftovers are not taken for edits.
void CSubDlgSerialCfg::show485(int channel) {
  const bool valid = channel >= 0 && channel < kChannels && m_decoder[channel].valid &&
                     m_decoder[channel].key == key();
  enable(*this, IDC_SC_SET_485, valid);
  enable(*this, IDC_SC_COPY, valid);
  if (!valid) return;
  const uint8_t* r = m_decoder[channel].data();
  select(*this, IDC_SC_485_BAUD, FieldToCombo(rd32(r + kDecBaud), 15));
  select(*this, IDC_SC_485_DATA_BITS, FieldToCombo(r[kDecDataBits], 4));
  select(*this, IDC_SC_485_STOP_BITS, FieldToCombo(r[kDecStopBits], 2));
  select(*this, IDC_SC_485_PARITY, FieldToCombo(r[kDecParity], 3));
  select(*this, IDC_SC_485_FLOW, FieldToCombo(r[kDecFlow], 3));
  selectData(*this, IDC_SC_PROTOCOL, rd16(r + kDecProtocol));  // an unknown code keeps the selection
  setNumber(*this, IDC_SC_ADDRESS, r[kDecAddress]);
  // The baseline for the channel now shown; without it the values of the last channel would make
  // this one look edited.
  m_form485.keep(*this);
}

// --- RS-232 ---

void CSubDlgSerialCfg::OnSelchangeWorkMode() {
  // Follows the choice in the list at once, before 确定 has stored it in the record.
  enable(*this, IDC_SC_PPP, sel(*this, IDC_SC_WORK_MODE) == 0);
  if (g_pMainDlg) g_NeedReboot = g_pMainDlg->IsNeedRebootDevice();
}

void CSubDlgSerialCfg::OnBtnSet232() {
  if (!m_serial.valid || m_serial.key != key()) return;  // never mark what was not read
  uint8_t* r = m_serial.data();
  // With nothing selected the result is negative and the field keeps the value that was read; the
  // work mode below is treated the same way.
  if (int b = sel(*this, IDC_SC_BAUD); b >= 0) wr32(r + kRsBaud, static_cast<uint32_t>(b));
  const UINT byteCombos[] = {IDC_SC_DATA_BITS, IDC_SC_STOP_BITS, IDC_SC_PARITY, IDC_SC_FLOW};
  for (size_t k = 0; k < 4; ++k) ComboToField(sel(*this, byteCombos[k]), r[kPortBytes[k]]);
  if (int m = sel(*this, IDC_SC_WORK_MODE); m >= 0) wr32(r + kRsWorkMode, static_cast<uint32_t>(m));
  m_serial.changed = true;
  m_form232.keep(*this);
  // Takes in the whole record, so dial-up settings copied in by OnBtnPPP are confirmed along with
  // the lists.
  keep232();
}

void CSubDlgSerialCfg::OnBtnPPP() {
  if (!m_serial.valid) return;
  CDlgPPPCfg dlg;
  // The dialog works on a copy, so leaving it without OK changes nothing in the record. After OK
  // the bytes differ from the print, and edited232 reports them until 确定 is pressed.
  std::memcpy(dlg.m_ppp, m_serial.data() + kPppPart, kPppPartSize);
  // The dial-up part goes back into the record; 确定 marks it for sending.
  if (dlg.DoModal() == IDOK) std::memcpy(m_serial.data() + kPppPart, dlg.m_ppp, kPppPartSize);
}

void CSubDlgSerialCfg::OnBtnTrans() {
  CDlgSerialTrans dlg;
  dlg.m_iDeviceIndex = m_iDeviceIndex;
  dlg.DoModal();
}

// --- RS-485 ---

// Another channel chosen: what was typed for the one shown is stored with its 确定, dropped, or
// kept with that one shown again, as the user answers.
void CSubDlgSerialCfg::OnSelchangeChannel() {
  CComboBox& channels = *combo(*this, IDC_SC_CHANNEL);
  int shown = -1;
  // Disabled channels are not listed, so position and channel index can differ: with only channels
  // 0 and 2 listed, channel 2 is at position 1. The item data is therefore searched for the shown
  // channel.
  for (int k = 0; k < channels.GetCount() && shown < 0; ++k)
    if (static_cast<int>(channels.GetItemData(k)) == m_iCurChanIndex) shown = k;
  if (shown >= 0 && !LeaveShownItem(channels, shown, shown485Edited(), "确定", "OK",
                                    [this] {
                                      // OnBtnSet485 stores to the channel selected in the list, so
                                      // this relies on the shown channel being selected again when
                                      // it runs.
                                      OnBtnSet485();
                                      return !shown485Edited();  // an address over 255 was refused
                                    },
                                    this))
    return;
  // Read after the question is settled, as only now does the selection say which channel to show.
  const long c = selData(*this, IDC_SC_CHANNEL);
  if (c < 0 || c >= kChannels) return;
  m_iCurChanIndex = static_cast<int>(c);
  show485(m_iCurChanIndex);
}

// Must pass before store485, which writes the address without testing it; the user is told when it
// fails.
bool CSubDlgSerialCfg::addressValid() {
  const long a = number(*this, IDC_SC_ADDRESS);
  if (a >= 0 && a <= 255) return true;
  client::langBox("解码器地址应在0到255之间", "Decoder address must be 0 to 255", this);
  return false;
}

// Writes the RS-485 controls into any decoder record, the shown channel's own or a copy target's.
// A baud rate or protocol with no selection is skipped, so the record keeps its own value there,
// while the address is written in every case.
void CSubDlgSerialCfg::store485(uint8_t* r) {
  if (int b = sel(*this, IDC_SC_485_BAUD); b >= 0) wr32(r + kDecBaud, static_cast<uint32_t>(b));
  const UINT byteCombos[] = {IDC_SC_485_DATA_BITS, IDC_SC_485_STOP_BITS, IDC_SC_485_PARITY,
                             IDC_SC_485_FLOW};
  for (size_t k = 0; k < 4; ++k) ComboToField(sel(*this, byteCombos[k]), r[kPortBytes[k]]);
  if (sel(*this, IDC_SC_PROTOCOL) >= 0)
    wr16(r + kDecProtocol, static_cast<uint16_t>(selData(*this, IDC_SC_PROTOCOL, 0)));
  wr16(r + kDecAddress, static_cast<uint16_t>(number(*this, IDC_SC_ADDRESS)));
}

void CSubDlgSerialCfg::OnBtnSet485() {
  const long c = selData(*this, IDC_SC_CHANNEL);
  if (c < 0 || c >= kChannels) return;
  m_iCurChanIndex = static_cast<int>(c);
  DecoderRecord& rec = m_decoder[c];
  // The address is tested last, so its message appears only when there is a record to store into.
  if (!rec.valid || rec.key != key() || !addressValid()) return;
  store485(rec.data());
  if (g_pMainDlg) g_pMainDlg->AddLog(m_iDeviceIndex, 1, "save CurChanIndex%d", m_iCurChanIndex);
  rec.changed = true;
  m_form485.keep(*this);
  // Renewed after the store; otherwise the stored bytes would differ from the old print and still
  // count as unapplied.
  keep485(static_cast<int>(c));
}

// Copies what the controls show, including edits not yet confirmed, and marks the targets for
// saving. The shown channel's own record is not touched and still needs its 确定.
void CSubDlgSerialCfg::OnBtnCopy() {
  if (sel(*this, IDC_SC_COPY_TO) < 0) return;
  m_iCopyTarget = static_cast<int>(selData(*this, IDC_SC_COPY_TO));
  if (m_iCopyTarget == m_iCurChanIndex || !addressValid()) return;
  for (int t = 0; t < kChannels; ++t) {
    // "全部通道": the channels below the count; IP channels only by name.
    const bool target = m_iCopyTarget == -1 ? t < m_iChanCount && t != m_iCurChanIndex : t == m_iCopyTarget;
    DecoderRecord& rec = m_decoder[t];
    if (!target || !rec.valid || rec.key != key() || !channelEnabled(t)) continue;
    store485(rec.data());
    rec.changed = true;
    keep485(t);
  }
}

// --- save ---

bool CSubDlgSerialCfg::WritePageParams() {
  client::MainWindow* main = g_pMainDlg;
  const RecordKey k = key();
  if (m_serial.sendableFor(k)) {
    if (!MVNET_SetDVRConfig(m_lLoginID, MVNET_SET_RS232CFG_V30, 0, m_serial.data(),
                            static_cast<DWORD>(m_serial.kSize))) {
      if (main) main->AddLog(m_iDeviceIndex, 2, "MVNET_SET_RS232CFG_V30");
      client::langBox("参数保存失败", "Save parameter failed", this);
      return false;
    }
    m_serial.changed = false;
  }
  const DEVICE_RECORD* d = client::MainWindow::Device(m_iDeviceIndex);
  for (int i = 0; i < kChannels; ++i) {
    DecoderRecord& rec = m_decoder[i];
    if (!rec.sendableFor(k) || !channelEnabled(i)) continue;
    if (!MVNET_SetDVRConfig(m_lLoginID, MVNET_SET_DECODERCFG_V30, m_iStartChan + i, rec.data(),
                            static_cast<DWORD>(rec.kSize))) {
      if (main) main->AddLog(m_iDeviceIndex, 2, "MVNET_SET_DECODERCFG_V30 %s", d ? d->channels[i].name : "");
      client::langBox("参数保存失败", "Save parameter failed", this);
      return false;
    }
    // Cleared record by record: if channel 2 fails after 0 and 1 were sent, the next save starts
    // again with channel 2.
    rec.changed = false;
  }
  return true;
}
