/*
 * Edits one device's transaction-input record in memory and sends it to the device on saving.
 * RefreshPage reads the record into m_frame unless the same device and login are already held, and
 * showRecord spreads it over the controls. Changing the mode only rearranges controls, while
 * changing the transaction type stores the code just left straight into m_frame. OnBtnOk takes the
 * fields of the chosen mode, sets m_bChanged and renews the baseline held in m_applied and
 * m_print. WritePageParams sends m_frame when that flag is set, so values must pass through
 * OnBtnOk before they can reach the device.
 */
#include "sub_dlg_atm_info_cfg.h"

#include <config/field_text.h>

#include <shell/client_helpers.h>
#include <shell/client_records.h>
#include <shell/main_window.h>
#include <widgets/lang_message_box.h>

#include <MVNetSDK.h>
#include <mvnet/channel_records.h>

#include <string>

#include "config_resource.h"
#include "dlg_controls.h"

using namespace mfc;
using namespace mvnet::atmrec;
using namespace client::config;
using namespace client::config::controls;
using mvnet::chanrec::rd32;
using mvnet::chanrec::wr32;

// The position in this list is the number stored in the record's type field: the second entry is
// stored as 1. Both type lists use it, and showRecord passes its length, 25, as a literal.
// Inserting or reordering entries would change the meaning of records already on devices.
#define AT_TYPES                                                                                     \
  "NCR\nDIEBOLD\nWINCOR-NIXDORF\nSIEMENS\nOLIVETTI\nFUJITSU\nHITACHI\nSMI\nIBM\nBULL\n怡化\n立德\n" \
  "广电运通\nMini-Banl\n广利\n东信\n辰通\n南天\n晓星\n广州御银\n青湖泰利特\nDRS918\nKALATEL\nNCR_2\nNXS"
// The position here selects the code slot in the record, so the five entries must stay in step
// with kTrades.
#define AT_TRADES "查询\n取款\n存款\n改密\n转账"

// Several controls share a place on purpose: the address, the port and the second type list all
// start at (90, 50), and the second transaction-type pair lies over the flag start and length
// edits. ApplyLayout decides which of them is visible, so a control added here on an occupied spot
// needs a rule there too.
MFC_DIALOG_TEMPLATE({IDD_SUB_DLG_ATM_INFO_CFG, "交易信息", 700, 470, Units::Pixels, kChildDialog, {
  {0, Kind::Static, "输入方式", 15, 17, 70, 20, 0},
  {IDC_AT_INPUT_MODE, Kind::DropList, "网络侦听\n网络接收\n串口直接输入\n串口ATM命令输入", 90, 15, 150, 24, 0},
  {IDC_AT_IP_LABEL, Kind::Static, "ATM IP地址", 15, 52, 70, 20, 0},
  {IDC_AT_IP, Kind::Edit, "", 90, 50, 150, 22, 0},
  {IDC_AT_PORT, Kind::Edit, "", 90, 50, 80, 22, kNumber | kReadOnly},
  {IDC_AT_TYPE2, Kind::DropList, AT_TYPES, 90, 50, 150, 24, 0},
  {IDC_AT_TYPE_LABEL, Kind::Static, "ATM 类型", 260, 52, 70, 20, 0},
  {IDC_AT_TYPE, Kind::DropList, AT_TYPES, 335, 50, 150, 24, 0},
  {IDC_AT_FRAME_LABEL, Kind::Static, "报文标志位:", 15, 92, 90, 20, 0},
  {IDC_AT_START_LABEL, Kind::Static, "起始位置", 110, 92, 60, 20, 0},
  {IDC_AT_FLAG_START, Kind::Edit, "", 175, 90, 50, 22, kNumber},
  {IDC_AT_LENGTH_LABEL, Kind::Static, "长度", 235, 92, 40, 20, 0},
  {IDC_AT_FLAG_LENGTH, Kind::Edit, "", 280, 90, 50, 22, kNumber},
  {IDC_AT_CONTENT_LABEL, Kind::Static, "内容", 340, 92, 40, 20, 0},
  {IDC_AT_FLAG_CONTENT, Kind::Edit, "", 385, 90, 100, 22, 0},
  {IDC_AT_CARDLEN_LABEL, Kind::Static, "卡号长度信息:", 15, 127, 90, 20, 0},
  {IDC_AT_PAIR_LABELS + 0, Kind::Static, "起始位置", 110, 127, 60, 20, 0},
  {IDC_AT_CARDLEN_START, Kind::Edit, "", 175, 125, 50, 22, kNumber},
  {IDC_AT_PAIR_LABELS + 1, Kind::Static, "长度", 235, 127, 40, 20, 0},
  {IDC_AT_CARDLEN_LENGTH, Kind::Edit, "", 280, 125, 50, 22, kNumber},
  {IDC_AT_CARD_LABEL, Kind::Static, "卡号信息:", 15, 162, 90, 20, 0},
  {IDC_AT_PAIR_LABELS + 2, Kind::Static, "起始位置", 110, 162, 60, 20, 0},
  {IDC_AT_CARD_START, Kind::Edit, "", 175, 160, 50, 22, kNumber},
  {IDC_AT_PAIR_LABELS + 3, Kind::Static, "长度", 235, 162, 40, 20, 0},
  {IDC_AT_CARD_LENGTH, Kind::Edit, "", 280, 160, 50, 22, kNumber},
  {IDC_AT_TRADE_LABEL, Kind::Static, "交易类型:", 15, 197, 90, 20, 0},
  {IDC_AT_PAIR_LABELS + 4, Kind::Static, "起始位置", 110, 197, 60, 20, 0},
  {IDC_AT_TRADE_START, Kind::Edit, "", 175, 195, 50, 22, kNumber},
  {IDC_AT_PAIR_LABELS + 5, Kind::Static, "长度", 235, 197, 40, 20, 0},
  {IDC_AT_TRADE_LENGTH, Kind::Edit, "", 280, 195, 50, 22, kNumber},
  {IDC_AT_TRADE_TYPE_LABEL, Kind::Static, "类  型", 15, 232, 60, 20, 0},
  {IDC_AT_TRADE, Kind::DropList, AT_TRADES, 80, 230, 100, 24, 0},
  {IDC_AT_CODE_LABEL, Kind::Static, "代码", 195, 232, 40, 20, 0},
  {IDC_AT_CODE, Kind::Edit, "", 240, 230, 120, 22, 0},
  {IDC_AT_TRADE2, Kind::DropList, AT_TRADES, 175, 90, 56, 24, kHidden},
  {IDC_AT_CODE2, Kind::Edit, "", 280, 90, 100, 22, kHidden},
  {IDC_AT_CAPTURE_PORT, Kind::Edit, "", 500, 50, 60, 22, kHidden},
  {IDC_AT_PROTOCOL, Kind::DropList, "", 500, 90, 60, 24, kHidden},
  {IDC_AT_OK, Kind::Button, "确定", 400, 280, 90, 28, 0},
}});

// The edits have no change handlers. Typing is noticed later, when UnappliedEdits compares the
// controls with what the FormWatch members kept.
BEGIN_MESSAGE_MAP(CSubDlgATMInfoCfg, CDialog)
  ON_CBN_SELCHANGE(IDC_AT_INPUT_MODE, OnSelchangeInputMode)
  ON_CBN_SELCHANGE(IDC_AT_TRADE, OnSelchangeTrade)
  ON_CBN_SELCHANGE(IDC_AT_TRADE2, OnSelchangeTrade2)
  ON_BN_CLICKED(IDC_AT_OK, OnBtnOk)
END_MESSAGE_MAP()

namespace {
// These controls are visible in layout 0 and hidden in the others. The frame, start and length
// labels are left out because the layout without port support reuses them, with other texts, for
// its transaction-type pair.
constexpr UINT kFrameGroup[] = {
    IDC_AT_FLAG_START,  IDC_AT_FLAG_LENGTH, IDC_AT_FLAG_CONTENT, IDC_AT_CONTENT_LABEL, IDC_AT_CARDLEN_LABEL,
    IDC_AT_CARDLEN_START, IDC_AT_CARDLEN_LENGTH, IDC_AT_CARD_LABEL, IDC_AT_CARD_START, IDC_AT_CARD_LENGTH,
    IDC_AT_TRADE_LABEL, IDC_AT_TRADE_START, IDC_AT_TRADE_LENGTH, IDC_AT_TRADE_TYPE_LABEL, IDC_AT_TRADE,
    IDC_AT_CODE_LABEL,  IDC_AT_CODE,        IDC_AT_PAIR_LABELS,  IDC_AT_PAIR_LABELS + 1, IDC_AT_PAIR_LABELS + 2,
    IDC_AT_PAIR_LABELS + 3, IDC_AT_PAIR_LABELS + 4, IDC_AT_PAIR_LABELS + 5};
// The six position numbers after the frame flag, with their record offsets.
constexpr std::pair<UINT, size_t> kPositions[] = {
    {IDC_AT_CARDLEN_START, kFfCardLenStart}, {IDC_AT_CARDLEN_LENGTH, kFfCardLenLength},
    {IDC_AT_CARD_START, kFfCardStart},       {IDC_AT_CARD_LENGTH, kFfCardLength},
    {IDC_AT_TRADE_START, kFfTypeStart},      {IDC_AT_TRADE_LENGTH, kFfTypeLength}};
constexpr int kTrades = 5;
}  // namespace

// The codes have a watch of their own because showCodes renews it at each change of transaction
// type. With one shared watch, that renewal would also make unapplied edits in the other fields
// look applied. The port is not watched, since it is never stored, and neither are the
// transaction-type lists, since choosing a type there is no edit.
CSubDlgATMInfoCfg::CSubDlgATMInfoCfg()
    : CDialog(IDD_SUB_DLG_ATM_INFO_CFG),
      m_form({IDC_AT_INPUT_MODE, IDC_AT_IP, IDC_AT_TYPE, IDC_AT_TYPE2, IDC_AT_FLAG_START, IDC_AT_FLAG_LENGTH,
              IDC_AT_FLAG_CONTENT, IDC_AT_CARDLEN_START, IDC_AT_CARDLEN_LENGTH, IDC_AT_CARD_START,
              IDC_AT_CARD_LENGTH, IDC_AT_TRADE_START, IDC_AT_TRADE_LENGTH}),
      m_codeForm({IDC_AT_CODE, IDC_AT_CODE2}) {}

bool CSubDlgATMInfoCfg::UnappliedEdits() {
  // A page disabled after a failed read has nothing of the user's to keep.
  if (m_iDeviceIndex < 0 || !IsWindowEnabled()) return false;
  // The print comparison finds what the controls no longer show: storeCode changes m_frame without
  // touching m_print, so a code typed for slot 0 still counts after the user has moved to slot 2.
  return m_form.edited(*this) || m_codeForm.edited(*this) || BytesPrint(m_frame, sizeof(m_frame)) != m_print;
}

// 确定 takes what the input mode shows; what it leaves is not the user's to lose by saving.
bool CSubDlgATMInfoCfg::ApplyEdits() {
  OnBtnOk();
  return true;
}

// A code typed and left for another transaction type went into the record unapplied: it goes
// with the rest.
void CSubDlgATMInfoCfg::DropUnappliedEdits() {
  if (m_iDeviceIndex < 0) return;
  // m_print needs no update: keepApplied took it from the same bytes as m_applied, so the restored
  // record matches it again.
  std::copy(std::begin(m_applied), std::end(m_applied), m_frame);
}

// Copy and print must be taken together and after the last write to m_frame. Otherwise
// UnappliedEdits would report a difference that DropUnappliedEdits could not remove.
void CSubDlgATMInfoCfg::keepApplied() {
  std::copy(std::begin(m_frame), std::end(m_frame), m_applied);
  m_print = BytesPrint(m_frame, sizeof(m_frame));
}

BOOL CSubDlgATMInfoCfg::OnInitDialog() {
  CDialog::OnInitDialog();
  FitToTabArea(*this);  // the page's own step: the host's display area
  ApplyLayout();
  return TRUE;
}

// Derives visibility and label texts from m_iLayoutMode and m_bPortSupported, and changes neither
// the record nor the field values. With port support modes 0 to 3 have separate looks; without it
// there are two, zero and non-zero. Set both members before calling.
void CSubDlgATMInfoCfg::ApplyLayout() {
  auto show = [&](UINT id, bool on) {
    if (CWnd* w = GetDlgItem(id)) w->ShowWindow(on ? SW_SHOW : SW_HIDE);
  };
  auto label = [&](UINT id, const char* zh, const char* en) {
    char t[64];
    SelectLangText(t, zh, en);
    SetDlgItemText(id, t);
  };
  const int m = m_iLayoutMode;
  if (m_bPortSupported) {
    // An unknown layout leaves the controls as they are.
    if (m < 0 || m > 3) return;
    show(IDC_AT_IP, m == 0);
    show(IDC_AT_TYPE, m == 0);
    show(IDC_AT_TYPE_LABEL, m == 0);
    // One label serves the address, the port and the second type list, which take turns beside it.
    // Mode 3 shows none of the three, so the label goes too.
    show(IDC_AT_IP_LABEL, m != 3);
    for (UINT id : kFrameGroup) show(id, m == 0);
    for (UINT id : {IDC_AT_FRAME_LABEL, IDC_AT_START_LABEL, IDC_AT_LENGTH_LABEL}) show(id, m == 0);
    show(IDC_AT_PORT, m == 1);
    show(IDC_AT_TYPE2, m == 2);
    show(IDC_AT_TRADE2, false);
    show(IDC_AT_CODE2, false);
    if (m == 0) {
      label(IDC_AT_IP_LABEL, "ATM IP地址", "ATM IP Address");
      label(IDC_AT_FRAME_LABEL, "报文标志位", "Frame ID");
      label(IDC_AT_START_LABEL, "起始位置", "Start Position");
      label(IDC_AT_LENGTH_LABEL, "长度", "Length");
    } else if (m == 1) {
      label(IDC_AT_IP_LABEL, "本地端口", "Local Port");
    } else if (m == 2) {
      label(IDC_AT_IP_LABEL, "ATM类型", "ATM Type");
    }
    return;
  }
  // Without port support 确定 always takes the address and the type: they and their labels are
  // shown in every mode, whatever a layout with ports showed before (its "本地端口" or "ATM类型"
  // over the address, or the address hidden).
  for (UINT id : {IDC_AT_IP, IDC_AT_IP_LABEL, IDC_AT_TYPE, IDC_AT_TYPE_LABEL, IDC_AT_FRAME_LABEL,
                  IDC_AT_START_LABEL, IDC_AT_LENGTH_LABEL})
    show(id, true);
  label(IDC_AT_IP_LABEL, "ATM IP地址", "ATM IP Address");
  show(IDC_AT_PORT, false);
  show(IDC_AT_TYPE2, false);
  for (UINT id : kFrameGroup) show(id, m == 0);
  // Outside layout 0 this pair takes the place of the frame group hidden just above, and the three
  // shared labels are renamed to suit it below.
  show(IDC_AT_TRADE2, m != 0);
  show(IDC_AT_CODE2, m != 0);
  if (m == 0) {
    label(IDC_AT_FRAME_LABEL, "报文标志位", "Frame ID");
    label(IDC_AT_START_LABEL, "起始位置", "Start Position");
    label(IDC_AT_LENGTH_LABEL, "长度", "Length");
  } else {
    label(IDC_AT_FRAME_LABEL, "交易类型", "Trade Type");
    label(IDC_AT_START_LABEL, "类型", "Type");
    label(IDC_AT_LENGTH_LABEL, "代码", "Code");
  }
}

// Returns TRUE when m_frame holds the current device's record. A missing device or a decoder is
// refused before any member changes, so what was held for the previous device stays held.
BOOL CSubDlgATMInfoCfg::ReadPageParams() {
  client::MainWindow* main = g_pMainDlg;
  const int device = main ? main->GetCurDeviceIndex() : -1;
  const DEVICE_RECORD* d = client::MainWindow::Device(device);
  if (!d || client::MainWindow::IsDecoderDevice(device)) return FALSE;
  // The same device under the same login is not read again, which lets applied but unsent values
  // survive a page change. A new login ID forces a fresh read.
  if (device == m_iDeviceIndex && d->loginId == m_lLoginID) return m_lLoginID >= 0;
  // The old state is cleared before the login is tested, so a device that is not logged in does
  // not inherit values from the one before. Its index and negative login are remembered, and later
  // calls return FALSE at the test above until a login changes the ID.
  m_iDeviceIndex = device;
  m_lLoginID = d->loginId;
  m_bChanged = false;
  m_iLayoutMode = 0;
  m_iCurTrade = 0;
  clearControls();
  std::fill(std::begin(m_frame), std::end(m_frame), uint8_t{0});
  if (m_lLoginID < 0) return FALSE;
  m_bPortSupported = false;
  // Type 90 is not asked for a port and gets the layout without one. For other types a failed
  // request is logged and selects that same layout; it does not fail the page.
  if (d->deviceType != 90) {
    m_bPortSupported = MVNET_GetATMPortCFG(m_lLoginID, &m_wLocalPort) != FALSE;
    if (!m_bPortSupported) main->AddLog(m_iDeviceIndex, 2, "MVNET_GetATMPortCFG");
  }
  ATM_FRAME_FORMAT f{};
  if (!MVNET_ClientGetframeformat(m_lLoginID, &f)) {
    main->AddLog(m_iDeviceIndex, 2, "MVNET_ClientGetframeformat_V30");
    m_iDeviceIndex = -1;  // nothing held: read again next time
    return FALSE;
  }
  // The copy runs over the whole of f.bytes, so m_frame must be at least that long.
  std::copy(std::begin(f.bytes), std::end(f.bytes), m_frame);
  keepApplied();
  return TRUE;
}

// Empties the controls without touching m_frame. Position -1 leaves a list with no selection,
// which the storing code treats as "keep the record's value".
void CSubDlgATMInfoCfg::clearControls() {
  for (UINT id : {IDC_AT_INPUT_MODE, IDC_AT_TYPE2, IDC_AT_TYPE, IDC_AT_TRADE2, IDC_AT_TRADE}) select(*this, id, -1);
  for (UINT id : {IDC_AT_IP, IDC_AT_CODE, IDC_AT_CODE2, IDC_AT_FLAG_CONTENT}) SetDlgItemText(id, "");
  for (UINT id : {IDC_AT_PORT, IDC_AT_FLAG_START, IDC_AT_FLAG_LENGTH}) setNumber(*this, id, 0);
  for (auto [id, off] : kPositions) setNumber(*this, id, 0);
}

void CSubDlgATMInfoCfg::showFrameFields() {
  setNumber(*this, IDC_AT_FLAG_START, static_cast<long>(rd32(m_frame + kFfFlagStart)));
  setNumber(*this, IDC_AT_FLAG_LENGTH, static_cast<long>(rd32(m_frame + kFfFlagLength)));
  SetDlgItemText(IDC_AT_FLAG_CONTENT, FieldText(m_frame + kFfFlagContent, kFfFlagContentSize).c_str());
  for (auto [id, off] : kPositions) setNumber(*this, id, static_cast<long>(rd32(m_frame + off)));
}

// Both transaction-type pairs show the current slot, so that whichever the layout shows holds it.
void CSubDlgATMInfoCfg::showCodes() {
  // The codes lie one after another, kFfCodeSize bytes each: type 2 starts at kFfCodes + 2 *
  // kFfCodeSize.
  const std::string code = FieldText(m_frame + kFfCodes + size_t(m_iCurTrade) * kFfCodeSize, kFfCodeSize);
  for (auto [comboId, edit] : {std::pair{IDC_AT_TRADE, IDC_AT_CODE}, std::pair{IDC_AT_TRADE2, IDC_AT_CODE2}}) {
    select(*this, comboId, m_iCurTrade);
    SetDlgItemText(edit, code.c_str());
  }
  // Renewed here so that merely looking at another type's code does not count as an edit.
  m_codeForm.keep(*this);
}

// With port support, modes 1 to 3 show no code edit, hence the 0. Without it, the non-zero modes
// share the second edit.
UINT CSubDlgATMInfoCfg::codeEditShown() const {
  if (m_iLayoutMode == 0) return IDC_AT_CODE;
  return m_bPortSupported ? 0 : IDC_AT_CODE2;
}

void CSubDlgATMInfoCfg::RefreshPage() {
  if (!ReadPageParams()) {
    // Nothing read for the device shown: nothing of another device stays on the page.
    clearControls();
    EnableWindow(FALSE);
    return;
  }
  EnableWindow(TRUE);
  showRecord();
}

// Also runs when the record was already held, and then puts the values of m_frame back over
// whatever the controls contained.
void CSubDlgATMInfoCfg::showRecord() {
  const uint32_t mode = rd32(m_frame + kFfInputMode);
  const uint32_t type = rd32(m_frame + kFfType);
  select(*this, IDC_AT_INPUT_MODE, FieldToCombo(mode, 4));
  SetDlgItemText(IDC_AT_IP, FieldText(m_frame + kFfIp, kFfIpSize).c_str());
  select(*this, IDC_AT_TYPE, FieldToCombo(type, 25));
  // Every field shows the record, also those the mode read hides: another mode chosen later
  // shows and confirms what the device holds, not blanks.
  showFrameFields();
  showCodes();
  if (m_bPortSupported) {
    select(*this, IDC_AT_TYPE2, FieldToCombo(type, 25));
    setNumber(*this, IDC_AT_PORT, m_wLocalPort);
    // A mode above 3 leaves the layout as it stands.
    if (mode <= 3) m_iLayoutMode = static_cast<int>(mode);
  } else {
    // Modes 1 to 3 look alike without port support: a record with mode 3 gives layout 1.
    m_iLayoutMode = mode == 0 ? 0 : 1;
  }
  ApplyLayout();
  // Comes last, so that filling the controls is not itself taken for an edit.
  m_form.keep(*this);
}

// Changes the layout only; the mode enters the record in OnBtnOk. The edit shown so far must be
// asked for before m_iLayoutMode changes. Without port support, going from 0 to 2 copies the text
// of the first code edit to the second, while going from 2 to 3 copies nothing because both show
// the same edit.
void CSubDlgATMInfoCfg::OnSelchangeInputMode() {
  const int m = sel(*this, IDC_AT_INPUT_MODE);
  if (m < 0) return;
  // The code typed into the pair shown so far goes over to the pair the new layout shows.
  const UINT from = codeEditShown();
  m_iLayoutMode = m;
  const UINT to = codeEditShown();
  if (from != 0 && to != 0 && from != to) SetDlgItemText(to, text(*this, from).c_str());
  ApplyLayout();
}

// Writes into the working record but leaves m_applied and m_print alone, which keeps the code
// recognisable as unapplied. The range test keeps the write inside the code table.
void CSubDlgATMInfoCfg::storeCode(UINT edit) {
  if (m_iCurTrade < 0 || m_iCurTrade >= kTrades) return;
  SetFieldText(m_frame + kFfCodes + size_t(m_iCurTrade) * kFfCodeSize, kFfCodeSize, text(*this, edit));
}

// The order matters: storeCode writes to the slot m_iCurTrade still names, and showCodes then
// overwrites the edit. Going from type 0 to type 2 stores the text in slot 0, then loads slot 2.
// Setting the index first would put the old text into the new slot.
void CSubDlgATMInfoCfg::OnSelchangeTrade() {
  if (sel(*this, IDC_AT_TRADE) < 0) return;
  storeCode(IDC_AT_CODE);  // the code typed for the type left is kept
  m_iCurTrade = sel(*this, IDC_AT_TRADE);
  showCodes();
}

void CSubDlgATMInfoCfg::OnSelchangeTrade2() {
  if (sel(*this, IDC_AT_TRADE2) < 0) return;
  storeCode(IDC_AT_CODE2);
  m_iCurTrade = sel(*this, IDC_AT_TRADE2);
  showCodes();
}

// Meant for mode 0, where IDC_AT_CODE is the visible code edit. A type list without a selection
// leaves the type as read, so a value the list cannot show is not overwritten.
void CSubDlgATMInfoCfg::storeFrameFields() {
  SetFieldText(m_frame + kFfIp, kFfIpSize, text(*this, IDC_AT_IP));
  if (int t = sel(*this, IDC_AT_TYPE); t >= 0) wr32(m_frame + kFfType, static_cast<uint32_t>(t));
  wr32(m_frame + kFfFlagStart, static_cast<uint32_t>(number(*this, IDC_AT_FLAG_START)));
  wr32(m_frame + kFfFlagLength, static_cast<uint32_t>(number(*this, IDC_AT_FLAG_LENGTH)));
  SetFieldText(m_frame + kFfFlagContent, kFfFlagContentSize, text(*this, IDC_AT_FLAG_CONTENT));
  for (auto [id, off] : kPositions) wr32(m_frame + off, static_cast<uint32_t>(number(*this, id)));
  // Storing the current slot is enough, since codes typed for other types went in when the user
  // left them.
  storeCode(IDC_AT_CODE);
}

// Moves what the chosen mode shows into m_frame and marks it for sending; nothing goes to the
// device here. Without a chosen mode nothing is stored. With port support, mode 0 takes the frame
// fields and mode 2 the type, while modes 1 and 3 change nothing but the mode itself.
void CSubDlgATMInfoCfg::OnBtnOk() {
  if (m_iDeviceIndex < 0) return;
  const int mode = sel(*this, IDC_AT_INPUT_MODE);
  if (mode < 0) return;
  wr32(m_frame + kFfInputMode, static_cast<uint32_t>(mode));
  if (m_bPortSupported) {
    if (mode == 0) storeFrameFields();
    // Mode 1: the local port is shown only; no call writes it.
    if (mode == 2)
      if (int t = sel(*this, IDC_AT_TYPE2); t >= 0) wr32(m_frame + kFfType, static_cast<uint32_t>(t));
  } else {
    SetFieldText(m_frame + kFfIp, kFfIpSize, text(*this, IDC_AT_IP));
    if (int t = sel(*this, IDC_AT_TYPE); t >= 0) wr32(m_frame + kFfType, static_cast<uint32_t>(t));
    if (mode == 0)
      storeFrameFields();
    else
      storeCode(IDC_AT_CODE2);
  }
  m_bChanged = true;
  m_form.keep(*this);
  m_codeForm.keep(*this);
  // Must follow the last write to m_frame, or the values just taken would be reported as
  // unapplied.
  keepApplied();
  if (g_pMainDlg) g_NeedReboot = g_pMainDlg->IsNeedRebootDevice();
}

bool CSubDlgATMInfoCfg::WritePageParams() {
  client::MainWindow* main = g_pMainDlg;
  // Sends what OnBtnOk accepted. On failure the flag stays set, so the next save tries again.
  if (m_bChanged) {
    ATM_FRAME_FORMAT f{};
    std::copy(std::begin(m_frame), std::end(m_frame), f.bytes);
    if (!MVNET_ClientSetframeformat(m_lLoginID, &f)) {
      if (main) main->AddLog(m_iDeviceIndex, 2, "MVNET_ClientSetframeformat");
      client::langBox("参数保存失败", "Save failed", this);
      return false;
    }
    m_bChanged = false;
  }
  g_NeedReboot = 1;  // the device takes transaction settings only after a restart
  return true;
}
