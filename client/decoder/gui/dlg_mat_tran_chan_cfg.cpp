/*
 * Edits a decoder's table of serial transparent channels. Opening the dialog reads the whole table
 * into m_tran and lists it; choosing a row loads that entry into the form, 添加/修改 writes the form
 * back into m_tran, and only 设置 sends the table to the device. m_loadedForm is a snapshot of the
 * form as last loaded or applied, so a comparison with it finds edits not yet taken, and
 * m_shownRow tells which entry they belong to. Without a successful read (m_read) no entry can be
 * chosen, changed or sent.
 */
#include "dlg_mat_tran_chan_cfg.h"

#include <decoder/stream_source.h>
#include <decoder/tran_channel.h>
#include <widgets/lang_message_box.h>

#include <string>
#include <vector>

#include "decoder_boxes.h"

using namespace mfc;

MFC_DIALOG_TEMPLATE({IDD_DLG_MAT_TRAN_CHAN_CFG, "透明通道配置", 760, 560, Units::Pixels, 0, {
  {IDC_TRAN_LIST, Kind::Report, "", 10, 10, 740, 250, 0},
  {0, Kind::Static, "开关", 20, 275, 70, 20, 0},
  {IDC_TRAN_ENABLE, Kind::DropList, "关\n开", 95, 273, 80, 24, 0},
  {0, Kind::Static, "本地串口号", 190, 275, 80, 20, 0},
  {IDC_TRAN_LOCAL, Kind::DropList, "RS485\nRS232 Console", 275, 273, 130, 24, 0},
  {0, Kind::Static, "远端串口号", 420, 275, 80, 20, 0},
  {IDC_TRAN_REMOTE, Kind::DropList, "RS232\nRS485", 505, 273, 90, 24, 0},
  {0, Kind::Static, "IP地址", 20, 310, 70, 20, 0},
  {IDC_TRAN_IP, Kind::Edit, "", 95, 308, 150, 22, 0},
  {0, Kind::Static, "端口号", 260, 310, 60, 20, 0},
  {IDC_TRAN_PORT, Kind::Edit, "", 325, 308, 70, 22, 0},
  {0, Kind::Static, "速率", 20, 345, 70, 20, 0},
  {IDC_TRAN_BAUD, Kind::DropList,
   "50\n75\n110\n150\n300\n600\n1200\n2400\n4800\n9600\n19200\n38400\n57600\n76800\n115.2k",
   95, 343, 90, 24, 0},
  {0, Kind::Static, "数据位", 200, 345, 60, 20, 0},
  {IDC_TRAN_DATA_BITS, Kind::DropList, "5\n6\n7\n8", 265, 343, 60, 24, 0},
  {0, Kind::Static, "停止位", 340, 345, 60, 20, 0},
  {IDC_TRAN_STOP_BITS, Kind::DropList, "1\n2", 405, 343, 60, 24, 0},
  {0, Kind::Static, "校验", 480, 345, 50, 20, 0},
  {IDC_TRAN_PARITY, Kind::DropList, "无校验\n奇校验\n偶校验", 535, 343, 90, 24, 0},
  {0, Kind::Static, "流控", 20, 380, 70, 20, 0},
  {IDC_TRAN_FLOW, Kind::DropList, "无\n软流控\n硬流控", 95, 378, 90, 24, 0},
  {0, Kind::Static, "用户名", 200, 380, 60, 20, 0},
  {IDC_TRAN_USER, Kind::Edit, "", 265, 378, 110, 22, 0},
  {0, Kind::Static, "密码", 390, 380, 50, 20, 0},
  {IDC_TRAN_PASSWORD, Kind::Password, "", 445, 378, 110, 22, 0},
  {0, Kind::Static, "全双工232通道序号", 20, 420, 130, 20, 0},
  {IDC_TRAN_DUAL_232, Kind::Edit, "", 155, 418, 50, 22, kNumber},
  {0, Kind::Static, "全双工485通道序号", 220, 420, 130, 20, 0},
  {IDC_TRAN_DUAL_485, Kind::Edit, "", 355, 418, 50, 22, kNumber},
  {IDC_TRAN_MODIFY, Kind::Button, "添加/修改", 20, 470, 110, 28, 0},
  {IDC_TRAN_CLEAR, Kind::Button, "清除所选项", 140, 470, 110, 28, 0},
  {IDC_TRAN_SET_DUAL, Kind::Button, "设为全双工", 260, 470, 110, 28, 0},
  {IDC_TRAN_SET, Kind::Button, "设置", 380, 470, 110, 28, 0},
  {IDC_TRAN_EXIT, Kind::Button, "退出", 500, 470, 110, 28, 0},
}});

BEGIN_MESSAGE_MAP(CDlgMatTranChanCfg, CDialog)
  ON_NOTIFY(NM_CLICK, IDC_TRAN_LIST, OnClickList)
  ON_NOTIFY(LVN_ITEMCHANGED, IDC_TRAN_LIST, OnItemChangedList)
  ON_BN_CLICKED(IDC_TRAN_MODIFY, OnBtnModify)
  ON_BN_CLICKED(IDC_TRAN_CLEAR, OnBtnClear)
  ON_BN_CLICKED(IDC_TRAN_SET_DUAL, OnBtnSetDual)
  ON_BN_CLICKED(IDC_TRAN_SET, OnBtnSet)
  ON_BN_CLICKED(IDC_TRAN_EXIT, OnBtnExit)
END_MESSAGE_MAP()

namespace {

// A combo box without a selection gives -1, which is stored as 0, the first item.
uint8_t index(const CComboBox& c) { return static_cast<uint8_t>(std::max(0, c.GetCurSel())); }

// The form's fields in the order formValues gives them.
const char* const kFormCaptions[] = {"开关", "本地串口号", "远端串口号", "IP地址", "端口号", "速率",
                                     "数据位", "停止位", "校验", "流控", "用户名", "密码"};

}  // namespace

CDlgMatTranChanCfg::CDlgMatTranChanCfg(CWnd* parent)
    : CDialog(IDD_DLG_MAT_TRAN_CHAN_CFG, parent) {}

void CDlgMatTranChanCfg::DoDataExchange(CDataExchange* dx) {
  CDialog::DoDataExchange(dx);
  DDX_Control(dx, IDC_TRAN_LIST, m_list);
  DDX_Control(dx, IDC_TRAN_ENABLE, m_comboEnable);
  DDX_Control(dx, IDC_TRAN_LOCAL, m_comboLocal);
  DDX_Control(dx, IDC_TRAN_REMOTE, m_comboRemote);
  DDX_Control(dx, IDC_TRAN_IP, m_editIP);
  DDX_Control(dx, IDC_TRAN_PORT, m_editPort);
  DDX_Control(dx, IDC_TRAN_BAUD, m_comboBaud);
  DDX_Control(dx, IDC_TRAN_DATA_BITS, m_comboDataBits);
  DDX_Control(dx, IDC_TRAN_STOP_BITS, m_comboStopBits);
  DDX_Control(dx, IDC_TRAN_PARITY, m_comboParity);
  DDX_Control(dx, IDC_TRAN_FLOW, m_comboFlow);
  DDX_Control(dx, IDC_TRAN_USER, m_editUser);
  DDX_Control(dx, IDC_TRAN_PASSWORD, m_editPassword);
  DDX_Control(dx, IDC_TRAN_DUAL_232, m_editDual232);
  DDX_Control(dx, IDC_TRAN_DUAL_485, m_editDual485);
}

BOOL CDlgMatTranChanCfg::OnInitDialog() {
  CDialog::OnInitDialog();
  m_list.SetExtendedStyle(LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES);
  const std::pair<const char*, int> cols[] = {
      {"序号", 40},   {"开关", 40},   {"本地串口号", 90}, {"IP地址", 100}, {"端口号", 50},
      {"远端串口号", 90}, {"透明通道建立状态", 120}, {"用户名", 50}, {"密码", 50}};
  int c = 0;
  for (const auto& [name, width] : cols) m_list.InsertColumn(c++, name, LVCFMT_LEFT, width);
  m_editIP.LimitText(sizeof(MVNET_MATRIX_TRAN_CHAN_CONFIG::sDesIP) - 1);
  m_editUser.LimitText(sizeof(MVNET_MATRIX_TRAN_CHAN_CONFIG::sUserName) - 1);
  m_editPassword.LimitText(sizeof(MVNET_MATRIX_TRAN_CHAN_CONFIG::sPassword) - 1);
  m_editPort.LimitText(5);
  m_editDual232.LimitText(2);
  m_editDual485.LimitText(2);
  m_comboEnable.SetCurSel(0);
  m_comboLocal.SetCurSel(0);
  m_comboRemote.SetCurSel(0);
  // Together with the lines below, the form starts at 9600 baud (index 9), 8 data bits (index 3),
  // 1 stop bit, no parity and no flow control.
  m_comboDataBits.SetCurSel(3);
  m_comboBaud.SetCurSel(9);
  m_comboFlow.SetCurSel(0);
  m_comboStopBits.SetCurSel(0);
  m_comboParity.SetCurSel(0);
  m_editPort.SetWindowText("0");
  m_tran = {};
  if (!MVNET_MatrixGetTranInfo_V30(m_lLoginID, &m_tran)) {
    // Cleared again because a failed call may have left part of its data behind; the two
    // full-duplex fields below then show 0.
    m_tran = {};
    // Saved at once, since OnBtnSet shows this same error again later, when other calls may have
    // replaced the last one.
    m_readError = static_cast<long>(MVNET_GetLastError());
    decoder::errorBox("MVNET_MatrixGetTranInfo", m_readError, this);
  } else {
    m_read = true;
    for (int r = 0; r < MVNET_MAX_SERIAL_TRAN; ++r) {
      // Column 0 gets its number here, counted from 1, and drawRow never touches it.
      m_list.InsertItem(r, std::to_string(r + 1).c_str());
      drawRow(r);
    }
  }
  m_editDual232.SetWindowText(std::to_string(m_tran.by232IsDualChan).c_str());
  m_editDual485.SetWindowText(std::to_string(m_tran.by485IsDualChan).c_str());
  // Taken after each form control has its starting value, so an untouched form counts as
  // unchanged. The full-duplex numbers are not part of it.
  m_loadedForm = formValues();
  return TRUE;
}

// The order here must match kFormCaptions entry by entry: three combos, address, port, five
// combos, user name, password, twelve in all. A new field has to go into both at the same place,
// or the questions to the user name the wrong field.
std::vector<std::string> CDlgMatTranChanCfg::formValues() const {
  std::vector<std::string> v;
  for (const CComboBox* c : {&m_comboEnable, &m_comboLocal, &m_comboRemote}) v.push_back(std::to_string(c->GetCurSel()));
  v.push_back(decoder::windowText(m_editIP));
  v.push_back(decoder::windowText(m_editPort));
  for (const CComboBox* c : {&m_comboBaud, &m_comboDataBits, &m_comboStopBits, &m_comboParity, &m_comboFlow})
    v.push_back(std::to_string(c->GetCurSel()));
  v.push_back(decoder::windowText(m_editUser));
  v.push_back(decoder::windowText(m_editPassword));
  return v;
}

// The captions of the form's fields changed since the form was loaded or applied, joined by ", ".
std::string CDlgMatTranChanCfg::formChanges() const {
  const auto now = formValues();
  std::string out;
  // Changing the port and the user name, for example, gives "端口号, 用户名". Only captions are listed,
  // so a changed password is named but its text never shown.
  for (size_t i = 0; i < now.size() && i < m_loadedForm.size(); ++i)
    if (now[i] != m_loadedForm[i]) out += (out.empty() ? "" : ", ") + std::string(kFormCaptions[i]);
  return out;
}

// Gives -1 also when the table was not read, so callers need a single test before they index
// m_tran.
int CDlgMatTranChanCfg::selectedRow() const {
  const int r = m_list.GetNextItem(-1, LVNI_SELECTED);
  return r >= 0 && r < MVNET_MAX_SERIAL_TRAN && m_read ? r : -1;
}

void CDlgMatTranChanCfg::drawRow(int r) {
  const auto cells = decoder::tranRowCells(m_tran.struTranInfo[r], r + 1);
  for (int c = 1; c < static_cast<int>(cells.size()); ++c) m_list.SetItemText(r, c, cells[c].c_str());
}

// A value with no item in its list leaves that combo box without a selection. The remote port is
// stored from 1: 1 and 0 both show RS232, 2 shows RS485.
void CDlgMatTranChanCfg::showEntry(int r) {
  const auto& e = m_tran.struTranInfo[r];
  auto set = [](CComboBox& c, int v) { c.SetCurSel(v >= 0 && v < c.GetCount() ? v : -1); };
  set(m_comboEnable, e.byEnable);
  set(m_comboLocal, e.bySurChanType);
  set(m_comboRemote, e.byDesChanType == 0 ? 0 : e.byDesChanType - 1);
  m_editIP.SetWindowText(decoder::fieldText(e.sDesIP).c_str());
  m_editPort.SetWindowText(std::to_string(e.wDesPort).c_str());
  set(m_comboBaud, e.byBaudRate);
  set(m_comboDataBits, e.byDataBit);
  set(m_comboStopBits, e.byStopBit);
  set(m_comboParity, e.byParity);
  set(m_comboFlow, e.byFlowControl);
  m_editUser.SetWindowText(decoder::fieldText(e.sUserName).c_str());
  m_editPassword.SetWindowText(decoder::fieldText(e.sPassword).c_str());
  // Read back from the controls, not from the entry, so a value the form cannot show does not
  // count as an edit by the user.
  m_loadedForm = formValues();
  m_shownRow = r;
}

// The user chose row r (the list shows it chosen already). The form is loaded from it; over
// changes not taken with 添加/修改 the user is asked first: take them into the row they were made
// for (into the row chosen when the form came from none), drop them, or stay on the row shown.
void CDlgMatTranChanCfg::chooseRow(int r) {
  const std::string pending = formChanges();
  // With entry 3 shown (m_shownRow 2) and row 5 clicked (r 4), the target is 2 and the question
  // names entries 3 and 5; after a yes, entry 3 is stored and the form loads entry 5.
  const int target = m_shownRow >= 0 ? m_shownRow : r;
  const std::string n = std::to_string(target + 1), to = std::to_string(r + 1);
  const std::string cn = "第" + n + "项有未添加/修改的修改(" + pending + "), 是否先添加/修改再选第" + to + "项?";
  const std::string en = "Entry " + n + " has changes not taken with 添加/修改 (" + pending +
                         "): take them before choosing entry " + to + "?";
  bool took = false;
  // The result is both kept in took and returned, because the code after leaveForm must know
  // whether the form was really stored.
  auto take = [&] { return took = applyForm(target); };
  // The list has already moved to row r, so staying means deselecting it and selecting the shown
  // row again; with no row shown, nothing stays selected.
  auto restore = [this, r](int shown) {
    m_list.SetItemState(r, 0, LVIS_SELECTED | LVIS_FOCUSED);
    if (shown >= 0) m_list.SetItemState(shown, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
  };
  if (!decoder::leaveForm(m_shownRow, r, pending, cn, en, take, restore, this)) return;
  // Taken into the row chosen: the form is that entry now.
  if (took && target == r) {
    m_shownRow = r;
    return;
  }
  showEntry(r);
}

void CDlgMatTranChanCfg::OnClickList(NMHDR*, LRESULT* result) {
  // A click beside the rows leaves no selection and is ignored. A click on the row already
  // selected changes no state, so this handler is the one that sees it.
  const int r = selectedRow();
  if (r >= 0) chooseRow(r);
  if (result) *result = 0;
}

// A row chosen by the keys (arrows, Home/End, a letter) is loaded as a clicked one is, so that
// 添加/修改 writes the form of the row it changes.
void CDlgMatTranChanCfg::OnItemChangedList(NMHDR* nm, LRESULT* result) {
  if (result) *result = 0;
  const auto* lv = reinterpret_cast<const NMLISTVIEW*>(nm);
  // One move of the selection sends several notifications; just the one for the row becoming
  // selected counts, not the old row losing it or a change of focus alone.
  if (lv == nullptr || (lv->uChanged & LVIF_STATE) == 0 || (lv->uNewState & LVIS_SELECTED) == 0) return;
  if ((lv->uOldState & LVIS_SELECTED) != 0) return;
  const int r = selectedRow();
  if (r >= 0 && r == lv->iItem) chooseRow(r);
}

void CDlgMatTranChanCfg::OnBtnModify() { applyForm(selectedRow()); }

// The form into entry r (添加/修改); false, with its box, when nothing was stored.
bool CDlgMatTranChanCfg::applyForm(int r) {
  if (r < 0 || r >= MVNET_MAX_SERIAL_TRAN || !m_read) {
    client::langBox("不能添加，建议先在列表里选一项再改", "Choose an entry of the list first", this);
    return false;
  }
  long port = 0;
  // Unlike a port in many forms, 0 is accepted here: it is what the form starts with, and
  // OnBtnSetDual passes over such an entry.
  if (!decoder::parseNumber(decoder::windowText(m_editPort), 0, 65535, &port)) {
    client::langBox("非法的端口号!", "Invalid port!", this);
    return false;
  }
  // The entry is built anew and replaces the old one whole, so a field without a control in the
  // form ends up zero.
  MVNET_MATRIX_TRAN_CHAN_CONFIG e{};
  e.byEnable = index(m_comboEnable);
  e.bySurChanType = index(m_comboLocal);
  // The stored type counts from 1: RS232 (index 0) becomes 1 and RS485 (index 1) becomes 2, the
  // reverse of showEntry.
  e.byDesChanType = static_cast<uint8_t>(index(m_comboRemote) + 1);
  decoder::copyField(e.sDesIP, decoder::windowText(m_editIP));
  decoder::copyField(e.sUserName, decoder::windowText(m_editUser));
  decoder::copyField(e.sPassword, decoder::windowText(m_editPassword));
  e.wDesPort = static_cast<uint16_t>(port);
  e.byBaudRate = index(m_comboBaud);
  e.byDataBit = index(m_comboDataBits);
  e.byStopBit = index(m_comboStopBits);
  e.byParity = index(m_comboParity);
  e.byFlowControl = index(m_comboFlow);
  m_tran.struTranInfo[r] = e;
  drawRow(r);
  // The form now equals the entry, so formChanges is empty until the next edit. The early returns
  // above skip this, and the edits stay pending.
  m_loadedForm = formValues();
  return true;
}

void CDlgMatTranChanCfg::OnBtnClear() {
  const int r = selectedRow();
  if (r < 0) return;
  // Empties the entry in m_tran only; the device keeps its own until 设置.
  m_tran.struTranInfo[r] = {};
  drawRow(r);
}

void CDlgMatTranChanCfg::OnBtnSetDual() {
  const int r = selectedRow();
  if (r < 0) {
    client::langBox("请先选中一项", "Choose an entry first", this);
    return;
  }
  // Looks at the stored entry, not at the form, so edits not yet taken have no effect on the port
  // test or the choice of field.
  const auto& e = m_tran.struTranInfo[r];
  // The local port picks the field and the number counts from 1: entry 3 on RS232 Console puts "3"
  // into the 232 field, and on RS485 into the 485 field.
  if (e.wDesPort == 0) return;
  (e.bySurChanType ? m_editDual232 : m_editDual485).SetWindowText(std::to_string(r + 1).c_str());
}

void CDlgMatTranChanCfg::OnBtnSet() {
  // The entries go back over the device's own table: without a good read there is none.
  if (!m_read) {
    // The read's own error: the library's last one may be of any call since.
    decoder::errorBox("MVNET_MatrixGetTranInfo", m_readError, this);
    return;
  }
  long d232 = 0, d485 = 0;
  // Checked before the question below, so a bad number stops the action while m_tran is still
  // unchanged.
  if (!decoder::parseNumber(decoder::windowText(m_editDual232), 0, MVNET_MAX_SERIAL_TRAN, &d232) ||
      !decoder::parseNumber(decoder::windowText(m_editDual485), 0, MVNET_MAX_SERIAL_TRAN, &d485)) {
    client::langBox("非法的全双工通道序号!", "Invalid full-duplex channel!", this);
    return;
  }
  // What was typed into the form and not taken into its entry with 添加/修改 would be dropped
  // under "设置成功": the user takes it first, sets without it (and is told), or sets nothing.
  const std::string pending = formChanges();
  std::string leftOut;
  const int r = selectedRow();
  if (r < 0) {
    leftOut = pending;  // no entry to take it into
  } else {
    const std::string n = std::to_string(r + 1);
    const std::string cn = "第" + n + "项有未添加/修改的修改(" + pending + "), 是否先添加/修改再设置?";
    const std::string en = "Entry " + n + " has changes not taken with 添加/修改 (" + pending + "): take them first?";
    // False means that nothing is to be sent. Otherwise leftOut names the edits that go out
    // untaken, and savedBox passes them on to the user.
    if (!decoder::settleUnconfirmed(pending, cn, en, [this, r] { return applyForm(r); }, &leftOut, this)) return;
  }
  // The range check above keeps both numbers within the table, and applyForm may just have stored
  // an entry in the same m_tran, so one call sends it all.
  m_tran.by232IsDualChan = static_cast<uint8_t>(d232);
  m_tran.by485IsDualChan = static_cast<uint8_t>(d485);
  m_tran.dwSize = sizeof(m_tran);
  // On failure m_tran and the form stay as they are, and the user can press 设置 again.
  if (!MVNET_MatrixSetTranInfo_V30(m_lLoginID, &m_tran)) {
    decoder::errorBox("MVNET_MatrixSetTranInfo", this);
    return;
  }
  decoder::savedBox("设置成功", "Set successfully", leftOut, this);
}

// Closes without a question: entries changed in the list but not sent with 设置 never reach the
// device.
void CDlgMatTranChanCfg::OnBtnExit() { EndDialog(IDCANCEL); }
