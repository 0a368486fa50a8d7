/*
 * Edits the ATM record of one device: switch, input mode, address, protocol, text markers, filter,
 * overlay channels and the rules that find each transaction field in a message. Opening reads the
 * record into m_record and the protocol lists into m_protocols, and the show methods copy bytes
 * from there to the controls. Card, amount, serial and each action have their own rule but share
 * one set of controls, so one rule is on screen at a time and goes back to m_record through
 * storeRule before another replaces it. OnBtnSet copies the remaining controls and sends the whole
 * record. Enabling runs as a chain, switch, protocol, main type, then the single modes, and each
 * step narrows what the one before allowed.
 */
#include "dlg_atm_config.h"

#include <config/field_text.h>

#include <shell/client_helpers.h>
#include <shell/main_window.h>
#include <widgets/lang_message_box.h>

#include <MVNetSDK.h>
#include <mvnet/channel_records.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "dlg_controls.h"
#include "page_helpers.h"

using namespace mfc;
using namespace mvnet::atmrec;
using namespace client::config;
using namespace client::config::controls;
using mvnet::chanrec::rd16;
using mvnet::chanrec::rd32;
using mvnet::chanrec::wr16;
using mvnet::chanrec::wr32;

// Two entries, matching the count of 2 passed to FieldToCombo for the format combos.
#define AM_FORMATS "ASCII\nHEX"

// The handlers compare list positions, so the order of entries is part of the logic: input mode 0
// is network listening and 1 network protocol, main type 3 is the action, offset mode 1 is fix,
// length modes run 0 to 2, and OSD mode 1 is shown. The protocol list is empty here because its
// entries come from the device.
MFC_DIALOG_TEMPLATE({IDD_DLG_ATM_CONFIG, "ATM配置", 760, 560, Units::Pixels, 0, {
  {IDC_AM_ON, Kind::Check, "是否启用", 15, 15, 90, 20, 0},
  {0, Kind::Static, "接入方式", 120, 17, 60, 20, 0},
  {IDC_AM_INPUT_MODE, Kind::DropList, "网络监听\n网络协议\n串口监听\n串口协议", 185, 15, 110, 24, 0},
  {0, Kind::Static, "ATM IP", 310, 17, 50, 20, 0},
  {IDC_AM_IP, Kind::Edit, "", 365, 15, 130, 22, 0},
  {0, Kind::Static, "ATM Port", 505, 17, 60, 20, 0},
  {IDC_AM_PORT, Kind::Edit, "", 570, 15, 70, 22, kNumber},
  {0, Kind::Static, "ATM类型", 15, 52, 60, 20, 0},
  {IDC_AM_PROTOCOL, Kind::DropList, "", 80, 50, 160, 24, 0},
  {0, Kind::Static, "起始字符", 15, 87, 60, 20, 0},
  {IDC_AM_START_FORMAT, Kind::DropList, AM_FORMATS, 80, 85, 70, 24, 0},
  {IDC_AM_START, Kind::Edit, "", 160, 85, 100, 22, 0},
  {0, Kind::Static, "结束字符", 280, 87, 60, 20, 0},
  {IDC_AM_END_FORMAT, Kind::DropList, AM_FORMATS, 345, 85, 70, 24, 0},
  {IDC_AM_END, Kind::Edit, "", 425, 85, 100, 22, 0},
  {0, Kind::GroupBox, "过滤设置", 5, 115, 600, 50, 0},
  {IDC_AM_FILTER_ON, Kind::Check, "是否启用", 15, 135, 80, 20, 0},
  {IDC_AM_FILTER_FORMAT, Kind::DropList, AM_FORMATS, 100, 133, 70, 24, 0},
  {0, Kind::Static, "报文起始位置", 185, 135, 85, 20, 0},
  {IDC_AM_MESSAGE_START, Kind::Edit, "", 275, 133, 50, 22, kNumber},
  {0, Kind::Static, "过滤字符串", 340, 135, 75, 20, 0},
  {IDC_AM_FILTER, Kind::Edit, "", 420, 133, 130, 22, 0},
  {0, Kind::Static, "主类型", 15, 182, 50, 20, 0},
  {IDC_AM_MAIN_TYPE, Kind::DropList, "交易卡号\n交易金额\n交易流水号\n交易行为", 70, 180, 110, 24, 0},
  {0, Kind::Static, "次类型", 195, 182, 50, 20, 0},
  {IDC_AM_SUB_TYPE, Kind::DropList, "InCard \nOutCard\nOverLay\nSetTime\nGetStatus\nQuery\nWithDraw\nDeposit\nChanPass\nTransfer",
   250, 180, 110, 24, 0},
  {0, Kind::Static, "偏移模式", 15, 217, 60, 20, 0},
  {IDC_AM_OFFSET_MODE, Kind::DropList, "token\nfix", 80, 215, 80, 24, 0},
  {0, Kind::Static, "固定偏移位置", 175, 217, 85, 20, 0},
  {IDC_AM_FIXED_OFFSET, Kind::Edit, "", 265, 215, 60, 22, kNumber},
  {0, Kind::Static, "标志字符", 340, 217, 60, 20, 0},
  {IDC_AM_FLAG_FORMAT, Kind::DropList, AM_FORMATS, 405, 215, 70, 24, 0},
  {IDC_AM_FLAG, Kind::Edit, "", 485, 215, 100, 22, 0},
  {0, Kind::Static, "出现次数", 15, 252, 60, 20, 0},
  {IDC_AM_OCCURRENCES, Kind::Edit, "", 80, 250, 60, 22, kNumber},
  {0, Kind::Static, "相对偏移", 155, 252, 60, 20, 0},
  {IDC_AM_RELATIVE, Kind::Edit, "", 220, 250, 60, 22, kNumber},
  {0, Kind::Static, "长度模式", 15, 287, 60, 20, 0},
  {IDC_AM_LENGTH_MODE, Kind::DropList, "可变\n固定\n从报文获取", 80, 285, 100, 24, 0},
  {0, Kind::Static, "固定长度", 195, 287, 60, 20, 0},
  {IDC_AM_FIXED_LENGTH, Kind::Edit, "", 260, 285, 60, 22, kNumber},
  {0, Kind::Static, "最大长度", 335, 287, 60, 20, 0},
  {IDC_AM_MAX_LENGTH, Kind::Edit, "", 400, 285, 60, 22, kNumber},
  {0, Kind::Static, "最小长度", 475, 287, 60, 20, 0},
  {IDC_AM_MIN_LENGTH, Kind::Edit, "", 540, 285, 60, 22, kNumber},
  {0, Kind::Static, "终结字符", 15, 322, 60, 20, 0},
  {IDC_AM_TERM_FORMAT, Kind::DropList, "ASCII\nHEx", 80, 320, 70, 24, 0},
  {IDC_AM_TERM, Kind::Edit, "", 160, 320, 100, 22, 0},
  {0, Kind::Static, "卡号在报文位置", 275, 322, 100, 20, 0},
  {IDC_AM_LEN_POS, Kind::Edit, "", 380, 320, 60, 22, kNumber},
  {0, Kind::Static, "卡号在报文中长度", 450, 322, 110, 20, 0},
  {IDC_AM_LEN_LEN, Kind::Edit, "", 565, 320, 50, 22, kNumber},
  {0, Kind::Static, "OSD模式", 15, 357, 60, 20, 0},
  {IDC_AM_OSD_MODE, Kind::DropList, "不显示\n显示", 80, 355, 80, 24, 0},
  {0, Kind::Static, "OSD x坐标", 175, 357, 70, 20, 0},
  {IDC_AM_OSD_X, Kind::Edit, "", 250, 355, 60, 22, kNumber},
  {0, Kind::Static, "OSD y坐标", 325, 357, 70, 20, 0},
  {IDC_AM_OSD_Y, Kind::Edit, "", 400, 355, 60, 22, kNumber},
  {0, Kind::Static, "字符前的字符", 15, 392, 85, 20, 0},
  {IDC_AM_BEFORE_FORMAT, Kind::DropList, "ASCII\nHex", 105, 390, 70, 24, 0},
  {IDC_AM_BEFORE, Kind::Edit, "", 185, 390, 100, 22, 0},
  {0, Kind::Static, "交易类型字符", 300, 392, 85, 20, 0},
  {IDC_AM_ACTION, Kind::Edit, "", 390, 390, 100, 22, 0},
  {IDC_AM_RULE_OK, Kind::Button, "确定", 520, 388, 80, 26, 0},
  {0, Kind::Static, "叠加通道", 620, 52, 80, 20, 0},
  {IDC_AM_OVERLAY, Kind::Report, "", 620, 75, 130, 220, 0},
  {IDC_AM_DELAY_ON, Kind::Check, "启用叠加延时", 620, 305, 120, 20, 0},
  {IDC_AM_DELAY, Kind::Edit, "", 620, 330, 80, 22, kNumber},
  {IDOK, Kind::Button, "设置", 540, 510, 90, 30, 0},
  {IDCANCEL, Kind::Button, "退出", 650, 510, 90, 30, 0},
}});

// IDOK goes to OnBtnSet, which does not end the dialog, so it stays open after a send. Selecting a
// combo entry from code raises no CBN_SELCHANGE in Windows, which is why the fill code calls these
// handlers itself after setting a control.
BEGIN_MESSAGE_MAP(CDlgATMConfig, CDialog)
  ON_BN_CLICKED(IDC_AM_ON, OnCheckOn)
  ON_CBN_SELCHANGE(IDC_AM_INPUT_MODE, OnSelchangeInputMode)
  ON_CBN_SELCHANGE(IDC_AM_PROTOCOL, OnSelchangeProtocol)
  ON_CBN_SELCHANGE(IDC_AM_MAIN_TYPE, OnSelchangeMainType)
  ON_CBN_SELCHANGE(IDC_AM_SUB_TYPE, OnSelchangeSubType)
  ON_CBN_SELCHANGE(IDC_AM_OFFSET_MODE, OnSelchangeOffsetMode)
  ON_CBN_SELCHANGE(IDC_AM_LENGTH_MODE, OnSelchangeLengthMode)
  ON_CBN_SELCHANGE(IDC_AM_OSD_MODE, OnSelchangeOsdMode)
  ON_BN_CLICKED(IDC_AM_FILTER_ON, OnCheckFilter)
  ON_BN_CLICKED(IDC_AM_DELAY_ON, OnCheckDelay)
  ON_BN_CLICKED(IDC_AM_RULE_OK, OnBtnRuleOk)
  ON_BN_CLICKED(IDOK, OnBtnSet)
  ON_BN_CLICKED(IDCANCEL, OnBtnExit)
END_MESSAGE_MAP()

namespace {
// The rule editor: enabled by a custom protocol while the function is on, then narrowed.
constexpr UINT kRuleEditor[] = {
    IDC_AM_START, IDC_AM_START_FORMAT, IDC_AM_END_FORMAT, IDC_AM_END, IDC_AM_FILTER_ON, IDC_AM_DELAY_ON,
    IDC_AM_OVERLAY, IDC_AM_MAIN_TYPE, IDC_AM_SUB_TYPE, IDC_AM_OFFSET_MODE, IDC_AM_FIXED_OFFSET,
    IDC_AM_FLAG_FORMAT, IDC_AM_FLAG, IDC_AM_OCCURRENCES, IDC_AM_RELATIVE, IDC_AM_OSD_MODE,
    IDC_AM_LENGTH_MODE, IDC_AM_FIXED_LENGTH, IDC_AM_OSD_X, IDC_AM_OSD_Y, IDC_AM_MAX_LENGTH,
    IDC_AM_MIN_LENGTH, IDC_AM_TERM_FORMAT, IDC_AM_TERM, IDC_AM_LEN_POS, IDC_AM_LEN_LEN, IDC_AM_BEFORE,
    IDC_AM_BEFORE_FORMAT, IDC_AM_ACTION, IDC_AM_RULE_OK, IDC_AM_FILTER_FORMAT, IDC_AM_FILTER,
    IDC_AM_MESSAGE_START, IDC_AM_DELAY};
// The controls that only card, amount and serial rules have; they are all disabled while an action
// rule is shown.
constexpr UINT kLengthControls[] = {IDC_AM_LENGTH_MODE, IDC_AM_FIXED_LENGTH, IDC_AM_MAX_LENGTH, IDC_AM_MIN_LENGTH,
                                    IDC_AM_TERM_FORMAT, IDC_AM_TERM,        IDC_AM_LEN_POS,     IDC_AM_LEN_LEN};
// Record offsets of the field rules, indexed by main type 0 to 2, so the order must follow the
// main type list in the template.
constexpr size_t kFieldRules[3] = {kFvCard, kFvAmount, kFvSerial};
// Position of the action entry in the main type list; its rules are picked by the sub type instead
// of kFieldRules.
constexpr int kActionType = 3;
// Limits to a byte instead of wrapping: 300 becomes 255 and -1 becomes 0.
uint8_t byteOf(long v) { return static_cast<uint8_t>(std::clamp(v, 0L, 255L)); }
}  // namespace

// m_ruleForm gets the controls that make up one rule, the same ones showRule fills and storeRule
// writes. A control added to the rule must be listed here too, or a change in it would not count
// as an edit. Markers, filter and overlay are left out because OnBtnSet writes them straight to
// the record.
CDlgATMConfig::CDlgATMConfig()
    : CDialog(IDD_DLG_ATM_CONFIG),
      m_ruleForm({IDC_AM_OFFSET_MODE, IDC_AM_FIXED_OFFSET, IDC_AM_FLAG, IDC_AM_OCCURRENCES, IDC_AM_RELATIVE,
                  IDC_AM_FLAG_FORMAT, IDC_AM_OSD_MODE, IDC_AM_OSD_X, IDC_AM_OSD_Y, IDC_AM_ACTION, IDC_AM_BEFORE,
                  IDC_AM_BEFORE_FORMAT, IDC_AM_LENGTH_MODE, IDC_AM_FIXED_LENGTH, IDC_AM_MAX_LENGTH,
                  IDC_AM_MIN_LENGTH, IDC_AM_TERM_FORMAT, IDC_AM_TERM, IDC_AM_LEN_POS, IDC_AM_LEN_LEN}) {}

// Maps an input mode to its table in the protocol list. The middle two are swapped: mode 1,
// network protocol, uses table 2, and mode 2, serial listening, uses table 1. A mode outside 0 to
// 3, such as -1 for no selection, gives null.
const uint8_t* CDlgATMConfig::ProtocolTable(const ATM_PROTOCOL_LIST& list, int mode) {
  // Listening tables come first in the list, protocol tables after them.
  constexpr size_t kByMode[4] = {kPlTables[0], kPlTables[2], kPlTables[1], kPlTables[3]};
  return mode >= 0 && mode < 4 ? list.bytes + kByMode[mode] : nullptr;
}

// Goes by the check box, not by m_record, so enabling follows a click before anything is sent.
bool CDlgATMConfig::on() { return checked(*this, IDC_AM_ON) != 0; }
// The selection is tested first because an empty protocol list has no item data to compare.
bool CDlgATMConfig::custom() { return sel(*this, IDC_AM_PROTOCOL) >= 0 && selData(*this, IDC_AM_PROTOCOL) == kCustomProtocol; }
// Adds the main switch to every condition: with the function off the control is disabled whatever
// the caller passes.
void CDlgATMConfig::en(UINT id, bool enabled) { enable(*this, id, enabled && on()); }

BOOL CDlgATMConfig::OnInitDialog() {
  CDialog::OnInitDialog();
  auto* list = static_cast<CListCtrl*>(GetDlgItem(IDC_AM_OVERLAY));
  // The check boxes carry the overlay flags, which SetCheck and GetCheck use in showOverlay and
  // OnBtnSet.
  list->SetExtendedStyle(LVS_EX_CHECKBOXES);
  list->InsertColumn(0, "", LVCFMT_LEFT, 110);
  list->DeleteAllItems();
  char name[32];
  // Row i stands for channel i + 1 and for the byte kFvOverlay + i, so rows must stay in this
  // order and never exceed the record's flag array.
  for (int i = 0; i < std::min(m_iChanCount, kFvOverlayChannels); ++i) {
    std::snprintf(name, sizeof(name), "Channel%d", i + 1);
    list->InsertItem(i, name);
  }
  client::MainWindow* main = g_pMainDlg;
  // Read into a local first, so a failed call cannot leave a half-filled buffer in m_record.
  ATM_FRAME_FORMAT_V30 rec{};
  const bool got = MVNET_GetAtmFrameFormat_V30(m_lLoginID, 0, &rec) != FALSE;
  if (got) m_record = rec;
  if (main) main->AddLog(m_iDeviceIndex, got ? 1 : 2, "MVNET_GetAtmFrameFormat_V30");
  const bool listed = MVNET_GetAtmProtocol(m_lLoginID, &m_protocols) != FALSE;
  if (main) main->AddLog(m_iDeviceIndex, listed ? 1 : 2, "MVNET_GetAtmProtocol");
  const uint8_t* r = m_record.bytes;
  // The switch is set before anything else because en() depends on it. The protocol list is still
  // empty at this point, so custom() is false and OnCheckOn leaves the rule editor disabled.
  setChecked(*this, IDC_AM_ON, r[kFvOn]);
  OnCheckOn();
  // The mode has to be selected before the handler runs, since the handler picks the protocol
  // table by it. That call also selects the record's protocol and, if it is the custom one, fills
  // the rule editor.
  select(*this, IDC_AM_INPUT_MODE, FieldToCombo(r[kFvInputMode], 4));
  OnSelchangeInputMode();
  SetDlgItemText(IDC_AM_IP, FieldText(r + kFvIp, kFvIpSize).c_str());
  setNumber(*this, IDC_AM_PORT, rd16(r + kFvPort));
  // With a protocol other than the custom one, OnSelchangeProtocol returns before filling these
  // controls. OnBtnSet writes them back under any protocol, so they must hold the record's values
  // from the start.
  showMarkersAndFilter();
  showOverlay();
  return TRUE;
}

void CDlgATMConfig::showMarkersAndFilter() {
  const uint8_t* r = m_record.bytes;
  select(*this, IDC_AM_START_FORMAT, FieldToCombo(r[kFvStartFormat], 2));
  select(*this, IDC_AM_END_FORMAT, FieldToCombo(r[kFvEndFormat], 2));
  SetDlgItemText(IDC_AM_START, FieldText(r + kFvStart, kFvMarkerSize).c_str());
  SetDlgItemText(IDC_AM_END, FieldText(r + kFvEnd, kFvMarkerSize).c_str());
  setChecked(*this, IDC_AM_FILTER_ON, r[kFvFilterOn]);
  select(*this, IDC_AM_FILTER_FORMAT, FieldToCombo(r[kFvFilterFormat], 2));
  setNumber(*this, IDC_AM_MESSAGE_START, r[kFvMessageStart]);
  SetDlgItemText(IDC_AM_FILTER, FieldText(r + kFvFilter, kFvFilterSize).c_str());
  // Reads the filter check box, so it has to follow the line that sets it.
  OnCheckFilter();
}

void CDlgATMConfig::showOverlay() {
  const uint8_t* r = m_record.bytes;
  auto* list = static_cast<CListCtrl*>(GetDlgItem(IDC_AM_OVERLAY));
  // Bounded by the rows as well as the record, because a device with fewer channels has fewer
  // rows.
  for (int i = 0; i < list->GetItemCount() && i < kFvOverlayChannels; ++i) list->SetCheck(i, r[kFvOverlay + i] != 0);
  setNumber(*this, IDC_AM_DELAY, static_cast<long>(rd32(r + kFvOverlayDelay)));
  setChecked(*this, IDC_AM_DELAY_ON, r[kFvOverlayDelayOn]);
  OnCheckDelay();
}

// --- steps ---

void CDlgATMConfig::OnCheckOn() {
  // Changes only what is enabled; the protocol list and the values in the controls stay as they
  // are.
  const bool o = on();
  for (UINT id : {IDC_AM_INPUT_MODE, IDC_AM_PROTOCOL}) enable(*this, id, o);
  // The address belongs to network listening and the port to network protocol, whichever way
  // the function was switched on.
  const int mode = sel(*this, IDC_AM_INPUT_MODE);
  en(IDC_AM_IP, mode == 0);
  en(IDC_AM_PORT, mode == 1);
  // Works out the rule editor again, since every control in it depends on the switch through en().
  OnSelchangeProtocol();
}

// Rebuilds the protocol list for the chosen mode and then selects the protocol held in m_record. A
// protocol picked under the previous mode is not carried over unless OnBtnSet has already put it
// in the record.
void CDlgATMConfig::OnSelchangeInputMode() {
  const int mode = sel(*this, IDC_AM_INPUT_MODE);
  CComboBox* c = combo(*this, IDC_AM_PROTOCOL);
  c->ResetContent();
  // Without a table the list stays empty, custom() is false and the rule editor ends up disabled.
  if (const uint8_t* table = ProtocolTable(m_protocols, mode)) {
    // A count above the table's 256 entries is the device's mistake: only the entries are read.
    const int n = static_cast<int>(std::min<uint32_t>(rd32(table), kPlCapacity));
    for (int i = 0; i < n; ++i) {
      // A table is a 4-byte count followed by fixed-size entries, each a 4-byte protocol value and
      // then its name. Entry 2 therefore starts at 4 + 2 * kPlEntrySize.
      const uint8_t* e = table + 4 + size_t(i) * kPlEntrySize;
      // The protocol value travels as item data: custom() compares it and OnBtnSet stores it, so
      // neither depends on the position in the list.
      addItem(*this, IDC_AM_PROTOCOL, FieldText(e + 4, kPlNameSize), static_cast<long>(rd32(e)));
    }
    // The custom protocol is a single entry read from its own offset, and it is added only for the
    // two listening modes, 0 and 2.
    if (mode == 0 || mode == 2) {
      const uint8_t* e = m_protocols.bytes + kPlCustom;
      addItem(*this, IDC_AM_PROTOCOL, FieldText(e + 4, kPlNameSize), static_cast<long>(rd32(e)));
    }
  }
  en(IDC_AM_IP, mode == 0);
  en(IDC_AM_PORT, mode == 1);
  // A protocol from another mode's table is not found here, and then the first entry is taken.
  if (!selectData(*this, IDC_AM_PROTOCOL, static_cast<long>(rd32(m_record.bytes + kFvProtocol))))
    select(*this, IDC_AM_PROTOCOL, 0);
  OnSelchangeProtocol();
}

void CDlgATMConfig::OnSelchangeProtocol() {
  const bool c = custom();
  // Coarse step: the whole editor goes on or off together, and for the custom protocol the code
  // below switches off what the current modes do not use. Running it after the narrowing would
  // undo that.
  for (UINT id : kRuleEditor) en(id, c);
  if (!c) return;
  // The editor is filled from the record once. Another protocol, input mode or the switch only
  // disable it meanwhile: back on the custom protocol it shows what the user left in it, so
  // nothing typed is lost to a protocol tried and given up.
  if (m_editorShown) {
    // Only enabling is worked out again here. Calling showMainType or showRule instead would
    // reload the rule from m_record over what the user typed.
    const bool action = sel(*this, IDC_AM_MAIN_TYPE) == kActionType;
    for (UINT id : {IDC_AM_SUB_TYPE, IDC_AM_BEFORE_FORMAT, IDC_AM_ACTION}) en(id, action);
    OnSelchangeOffsetMode();
    if (action) {
      for (UINT id : kLengthControls) en(id, false);
    } else {
      OnSelchangeLengthMode();
    }
    OnSelchangeOsdMode();
    OnCheckFilter();
    OnCheckDelay();
    return;
  }
  // Nothing here clears the flag again, so the fill below happens once for this dialog object.
  m_editorShown = true;
  showMarkersAndFilter();
  select(*this, IDC_AM_MAIN_TYPE, 0);
  // Called directly and not through OnSelchangeMainType, because no earlier rule is on screen that
  // the user could be asked about.
  showMainType();
  showOverlay();
}

// Counts as edited only under the custom protocol. With another protocol the editor is disabled,
// and text left in it raises no question.
bool CDlgATMConfig::ruleEdited() { return custom() && m_ruleForm.edited(*this); }

// Another main type or action chosen by the user: the rule typed for the one shown is stored with
// 确定, dropped, or kept with that one shown again, as the user answers.
void CDlgATMConfig::OnSelchangeMainType() {
  // The combo already holds the new choice while m_mainShown still names the type whose rule is on
  // screen; LeaveShownItem needs both to be able to go back.
  if (!LeaveShownItem(*combo(*this, IDC_AM_MAIN_TYPE), m_mainShown, ruleEdited(), "确定", "OK",
                      [this] {
                        // The store finds its target through rule(), which goes by the combo's
                        // selection and not by m_mainShown, so the old item must be selected while
                        // this runs.
                        OnBtnRuleOk();
                        return true;
                      },
                      this))
    return;
  showMainType();
}

// Sets the enabling for the kind of rule chosen and then loads that rule. The length group is
// switched on as a whole here and narrowed to the current length mode when showRule calls
// OnSelchangeLengthMode.
void CDlgATMConfig::showMainType() {
  const bool editor = custom();
  const bool action = sel(*this, IDC_AM_MAIN_TYPE) == kActionType;
  en(IDC_AM_SUB_TYPE, editor && action);
  en(IDC_AM_BEFORE_FORMAT, editor && action);
  en(IDC_AM_ACTION, editor && action);
  for (UINT id : kLengthControls) en(id, editor && !action);
  // Choosing the action type starts at the first action, which also gives rule() a valid index.
  if (action) select(*this, IDC_AM_SUB_TYPE, 0);
  showRule();
}

void CDlgATMConfig::OnSelchangeSubType() {
  // Works like the main type change, with m_subShown as the action on screen; the same condition
  // on the selected item holds for the store.
  if (!LeaveShownItem(*combo(*this, IDC_AM_SUB_TYPE), m_subShown, ruleEdited(), "确定", "OK",
                      [this] {
                        OnBtnRuleOk();
                        return true;
                      },
                      this))
    return;
  // Moving between actions keeps the same kind of rule, so the enabling done by showMainType still
  // holds.
  showRule();
}

// Returns a pointer into m_record, so a write through it changes the record at once. Main type 1
// gives the amount rule; main type 3 with sub type 4 gives actionRule(4). The result is null when
// the needed selection is missing or out of range, while *action is set in either case.
uint8_t* CDlgATMConfig::rule(bool* action) {
  const int mt = sel(*this, IDC_AM_MAIN_TYPE);
  *action = mt == kActionType;
  if (*action) {
    const int sub = sel(*this, IDC_AM_SUB_TYPE);
    return sub >= 0 && sub < kFvActionCount ? m_record.bytes + actionRule(sub) : nullptr;
  }
  return mt >= 0 && mt < 3 ? m_record.bytes + kFieldRules[mt] : nullptr;
}

// Loads the selected rule into the shared controls. The offset and flag fields sit at the same
// place in both kinds of rule, while the OSD, text and length fields have offsets of their own.
void CDlgATMConfig::showRule() {
  bool action = false;
  const uint8_t* r = rule(&action);
  if (!r) return;
  select(*this, IDC_AM_OFFSET_MODE, FieldToCombo(r[kRuOffsetMode], 2));
  setNumber(*this, IDC_AM_FIXED_OFFSET, static_cast<long>(rd32(r + kRuFixedOffset)));
  SetDlgItemText(IDC_AM_FLAG, FieldText(r + kRuFlag, kRuFlagSize).c_str());
  setNumber(*this, IDC_AM_OCCURRENCES, r[kRuOccurrences]);
  setNumber(*this, IDC_AM_RELATIVE, r[kRuRelative]);
  select(*this, IDC_AM_FLAG_FORMAT, FieldToCombo(r[kRuFlagFormat], 2));
  // The OSD block starts at a different offset in each kind of rule but has the same shape: mode
  // at 0, x at 4, y at 8.
  const size_t osd = action ? kArOsdMode : kFrOsdMode;
  select(*this, IDC_AM_OSD_MODE, FieldToCombo(r[osd], 2));
  setNumber(*this, IDC_AM_OSD_X, static_cast<long>(rd32(r + osd + 4)));
  setNumber(*this, IDC_AM_OSD_Y, static_cast<long>(rd32(r + osd + 8)));
  if (action) {
    SetDlgItemText(IDC_AM_ACTION, FieldText(r + kArAction, kTextSize).c_str());
    SetDlgItemText(IDC_AM_BEFORE, FieldText(r + kArBefore, kTextSize).c_str());
    select(*this, IDC_AM_BEFORE_FORMAT, FieldToCombo(r[kArBeforeFormat], 2));
  } else {
    select(*this, IDC_AM_LENGTH_MODE, FieldToCombo(r[kFrLengthMode], 3));
    setNumber(*this, IDC_AM_FIXED_LENGTH, static_cast<long>(rd32(r + kFrFixedLength)));
    setNumber(*this, IDC_AM_MAX_LENGTH, static_cast<long>(rd32(r + kFrMaxLength)));
    setNumber(*this, IDC_AM_MIN_LENGTH, static_cast<long>(rd32(r + kFrMinLength)));
    select(*this, IDC_AM_TERM_FORMAT, FieldToCombo(r[kFrTermFormat], 2));
    SetDlgItemText(IDC_AM_TERM, FieldText(r + kFrTerm, kTextSize).c_str());
    setNumber(*this, IDC_AM_LEN_POS, static_cast<long>(rd32(r + kFrLenPos)));
    setNumber(*this, IDC_AM_LEN_LEN, static_cast<long>(rd32(r + kFrLenLen)));
    SetDlgItemText(IDC_AM_BEFORE, FieldText(r + kFrBefore, kTextSize).c_str());
  }
  // The mode combos have just changed from code, so their dependent controls are updated by hand.
  OnSelchangeOffsetMode();
  if (!action) OnSelchangeLengthMode();
  OnSelchangeOsdMode();
  // Remembers which rule is on screen and takes its values as the unedited state. This has to come
  // after the last control is filled, or the fill itself would count as the user's edit.
  m_mainShown = sel(*this, IDC_AM_MAIN_TYPE);
  m_subShown = sel(*this, IDC_AM_SUB_TYPE);
  m_ruleForm.keep(*this);
}

void CDlgATMConfig::OnSelchangeOffsetMode() {
  const bool editor = custom();
  // Anything but fix counts as token, including no selection.
  const bool token = sel(*this, IDC_AM_OFFSET_MODE) != 1;
  for (UINT id : {IDC_AM_FLAG_FORMAT, IDC_AM_FLAG, IDC_AM_OCCURRENCES, IDC_AM_RELATIVE}) en(id, editor && token);
  en(IDC_AM_FIXED_OFFSET, editor && !token);
}

void CDlgATMConfig::OnSelchangeLengthMode() {
  const bool editor = custom() && sel(*this, IDC_AM_MAIN_TYPE) != kActionType;
  const int m = sel(*this, IDC_AM_LENGTH_MODE);
  // Switches the group off first, so each mode below only has to turn on its own controls: 0 the
  // limits and terminator, 1 the fixed length, 2 the position and size of the length in the
  // message. For an action rule all of them stay off.
  for (UINT id : kLengthControls) en(id, false);
  en(IDC_AM_LENGTH_MODE, editor);
  for (UINT id : {IDC_AM_MIN_LENGTH, IDC_AM_MAX_LENGTH, IDC_AM_TERM_FORMAT, IDC_AM_TERM}) en(id, editor && m == 0);
  en(IDC_AM_FIXED_LENGTH, editor && m == 1);
  for (UINT id : {IDC_AM_LEN_POS, IDC_AM_LEN_LEN}) en(id, editor && m == 2);
}

void CDlgATMConfig::OnSelchangeOsdMode() {
  // The coordinates can be edited only when the OSD mode is set to show.
  const bool shown = custom() && sel(*this, IDC_AM_OSD_MODE) == 1;
  en(IDC_AM_OSD_X, shown);
  en(IDC_AM_OSD_Y, shown);
}

void CDlgATMConfig::OnCheckFilter() {
  // The check box itself stays enabled, so a filter that is off can be switched on again.
  const bool f = custom() && checked(*this, IDC_AM_FILTER_ON);
  for (UINT id : {IDC_AM_FILTER_FORMAT, IDC_AM_FILTER, IDC_AM_MESSAGE_START}) en(id, f);
}

void CDlgATMConfig::OnCheckDelay() { en(IDC_AM_DELAY, custom() && checked(*this, IDC_AM_DELAY_ON)); }

// --- store and send ---

void CDlgATMConfig::storeRule() {
  // The reverse of showRule: both must use the same offset for each control. It writes the rule to
  // m_record only, and the device gets it with the next OnBtnSet. Disabled controls are stored as
  // well, with whatever value they hold.
  bool action = false;
  uint8_t* r = rule(&action);
  if (!r) return;
  ComboToField(sel(*this, IDC_AM_OFFSET_MODE), r[kRuOffsetMode]);
  wr32(r + kRuFixedOffset, static_cast<uint32_t>(number(*this, IDC_AM_FIXED_OFFSET)));
  SetFieldText(r + kRuFlag, kRuFlagSize, text(*this, IDC_AM_FLAG));
  // The two counters treat large input differently: 300 is stored as 255 here, but as 44 in the
  // relative offset below, which keeps 300 - 256.
  r[kRuOccurrences] = byteOf(number(*this, IDC_AM_OCCURRENCES));
  r[kRuRelative] = static_cast<uint8_t>(number(*this, IDC_AM_RELATIVE));  // its low byte
  ComboToField(sel(*this, IDC_AM_FLAG_FORMAT), r[kRuFlagFormat]);
  const size_t osd = action ? kArOsdMode : kFrOsdMode;
  ComboToField(sel(*this, IDC_AM_OSD_MODE), r[osd]);
  wr32(r + osd + 4, static_cast<uint32_t>(number(*this, IDC_AM_OSD_X)));
  wr32(r + osd + 8, static_cast<uint32_t>(number(*this, IDC_AM_OSD_Y)));
  if (action) {
    SetFieldText(r + kArAction, kTextSize, text(*this, IDC_AM_ACTION));
    SetFieldText(r + kArBefore, kTextSize, text(*this, IDC_AM_BEFORE));
    ComboToField(sel(*this, IDC_AM_BEFORE_FORMAT), r[kArBeforeFormat]);
  } else {
    ComboToField(sel(*this, IDC_AM_LENGTH_MODE), r[kFrLengthMode]);
    wr32(r + kFrFixedLength, static_cast<uint32_t>(number(*this, IDC_AM_FIXED_LENGTH)));
    wr32(r + kFrMaxLength, static_cast<uint32_t>(number(*this, IDC_AM_MAX_LENGTH)));
    wr32(r + kFrMinLength, static_cast<uint32_t>(number(*this, IDC_AM_MIN_LENGTH)));
    ComboToField(sel(*this, IDC_AM_TERM_FORMAT), r[kFrTermFormat]);
    SetFieldText(r + kFrTerm, kTextSize, text(*this, IDC_AM_TERM));
    wr32(r + kFrLenPos, static_cast<uint32_t>(number(*this, IDC_AM_LEN_POS)));
    wr32(r + kFrLenLen, static_cast<uint32_t>(number(*this, IDC_AM_LEN_LEN)));
    SetFieldText(r + kFrBefore, kTextSize, text(*this, IDC_AM_BEFORE));
  }
}

void CDlgATMConfig::OnBtnRuleOk() {
  storeRule();
  // Makes the stored values the new unedited state, so ruleEdited() turns false and no question
  // follows.
  m_ruleForm.keep(*this);
}

void CDlgATMConfig::OnBtnSet() {
  // The port is the operator's only in network protocol with the function on (where its edit can
  // be typed in); otherwise it goes back as read.
  const bool portTyped = on() && sel(*this, IDC_AM_INPUT_MODE) == 1;
  const long port = number(*this, IDC_AM_PORT);
  // Checked before m_record is touched, so a refusal changes nothing. Cut to 16 bits, 70000 would
  // have gone out as port 4464.
  if (portTyped && (port < 1 || port > 65535)) {  // refused, not cut to 16 bits
    client::langBox("ATM端口应在1到65535之间", "The ATM port must be 1 to 65535", this);
    return;
  }
  // A rule typed and not stored with 确定 would not be sent: the user stores it first, sends
  // without it (and is told so), or sends nothing.
  bool dropped = false;
  // Asked before the other controls are copied, so cancelling leaves m_record as it was. Answering
  // no sends the rule as last stored, while the typed text stays in the controls and still counts
  // as edited.
  if (ruleEdited()) {
    const int answer = AskApplyFirst(this);
    if (answer == IDCANCEL) return;
    if (answer == IDYES) OnBtnRuleOk();
    dropped = answer == IDNO;
  }
  // From here the controls outside the rule editor are copied into the record, whether enabled or
  // not. Together with the rules already stored in m_record they form the whole that is sent.
  uint8_t* r = m_record.bytes;
  r[kFvOn] = static_cast<uint8_t>(checked(*this, IDC_AM_ON));
  ComboToField(sel(*this, IDC_AM_INPUT_MODE), r[kFvInputMode]);
  SetFieldText(r + kFvIp, kFvIpSize, text(*this, IDC_AM_IP));
  if (portTyped) wr16(r + kFvPort, static_cast<uint16_t>(port));
  wr32(r + kFvProtocol, static_cast<uint32_t>(selData(*this, IDC_AM_PROTOCOL, 0)));
  ComboToField(sel(*this, IDC_AM_START_FORMAT), r[kFvStartFormat]);
  ComboToField(sel(*this, IDC_AM_END_FORMAT), r[kFvEndFormat]);
  SetFieldText(r + kFvStart, kFvMarkerSize, text(*this, IDC_AM_START));
  SetFieldText(r + kFvEnd, kFvMarkerSize, text(*this, IDC_AM_END));
  r[kFvFilterOn] = static_cast<uint8_t>(checked(*this, IDC_AM_FILTER_ON));
  ComboToField(sel(*this, IDC_AM_FILTER_FORMAT), r[kFvFilterFormat]);
  r[kFvMessageStart] = byteOf(number(*this, IDC_AM_MESSAGE_START));
  SetFieldText(r + kFvFilter, kFvFilterSize, text(*this, IDC_AM_FILTER));
  auto* list = static_cast<CListCtrl*>(GetDlgItem(IDC_AM_OVERLAY));
  // Flags beyond the listed rows keep the values they were read with: with 4 rows only the first 4
  // bytes are written.
  for (int i = 0; i < list->GetItemCount() && i < kFvOverlayChannels; ++i) r[kFvOverlay + i] = list->GetCheck(i) ? 1 : 0;
  wr32(r + kFvOverlayDelay, static_cast<uint32_t>(number(*this, IDC_AM_DELAY)));
  r[kFvOverlayDelayOn] = static_cast<uint8_t>(checked(*this, IDC_AM_DELAY_ON));
  const bool ok = MVNET_SetAtmFrameFormat_V30(m_lLoginID, 0, &m_record) != FALSE;
  if (g_pMainDlg) g_pMainDlg->AddLog(m_iDeviceIndex, ok ? 1 : 2, "MVNET_SetAtmFrameFormat_V30");
  // A failed send shows no message box and is only logged; the dialog stays open with its values,
  // so the user can send again.
  if (ok && dropped)
    client::langBox("Config successfully, it will take effect after reboot; the rule changes not stored with 确定 "
                    "were not sent",
                    "Config successfully, it will take effect after reboot; the rule changes not stored with OK "
                    "were not sent",
                    this);
  else if (ok)
    client::langBox("Config successfully, it will take effect after reboot",
                    "Config successfully, it will take effect after reboot", this);
}

// Closes without sending and without asking, even when a rule has been edited.
void CDlgATMConfig::OnBtnExit() { EndDialog(IDCANCEL); }
