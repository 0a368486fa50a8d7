/*
 * Shows a decoder's whole state in four lists, all filled from one status record that a single
 * device call reads. Set-up reads the device's ability first, because its channel and output
 * counts bound every later loop over that record and fix the order of the output choices. After
 * that, a timer and a button lead to the same refresh, which rewrites the lists in place, while
 * choosing another output only redraws its sub-windows from the record already held. The login
 * handle must be set before the dialog opens, since set-up already talks to the device.
 */
#include "dlg_mat_dec_device_status.h"

#include <decoder/status_text.h>
#include <decoder/stream_source.h>
#include <shell/client_helpers.h>
#include <shell/client_records.h>
#include <shell/main_window.h>

#include <string>

#include "decoder_boxes.h"

using namespace mfc;

// The two talk lists are disabled because they only display state. Their item order matters: 关闭 is
// index 0 and 开启 index 1, so a status bit serves directly as the selection. 退出 carries IDCANCEL,
// which CDialog handles itself, so the message map has no entry for it.
MFC_DIALOG_TEMPLATE({IDD_DLG_MAT_DEC_DEVICE_STATUS, "解码器设备状态", 900, 620, Units::Pixels, 0, {
  {IDC_DS_DEC_CHAN_LIST, Kind::Report, "", 10, 10, 880, 200, 0},
  {IDC_DS_DISPLAY_LIST, Kind::Report, "", 10, 220, 420, 170, 0},
  {IDC_DS_ALARM_LIST, Kind::Report, "", 440, 220, 450, 170, 0},
  {0, Kind::Static, "子窗口号", 10, 402, 70, 20, 0},
  {IDC_DS_OUTPUT, Kind::DropList, "", 85, 400, 100, 24, 0},
  {IDC_DS_SUB_WINDOW_LIST, Kind::Report, "", 10, 430, 420, 180, 0},
  {0, Kind::Static, "语音对讲1", 450, 432, 80, 20, 0},
  {IDC_DS_TALK1, Kind::DropList, "关闭\n开启", 535, 430, 80, 24, kDisabled},
  {0, Kind::Static, "语音对讲2", 450, 467, 80, 20, 0},
  {IDC_DS_TALK2, Kind::DropList, "关闭\n开启", 535, 465, 80, 24, kDisabled},
  {IDC_DS_REFRESH, Kind::Button, "刷新", 650, 580, 100, 28, 0},
  {IDCANCEL, Kind::Button, "退出", 770, 580, 100, 28, 0},
}});

BEGIN_MESSAGE_MAP(CDlgMatDecDeviceStatus, CDialog)
  ON_WM_TIMER()
  ON_WM_DESTROY()
  ON_CBN_SELCHANGE(IDC_DS_OUTPUT, OnSelOutput)
  ON_BN_CLICKED(IDC_DS_REFRESH, OnBtnRefresh)
END_MESSAGE_MAP()

namespace {

void columns(CListCtrl& list, std::initializer_list<std::pair<const char*, int>> cols) {
  list.SetExtendedStyle(LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES);
  int i = 0;
  for (const auto& [name, width] : cols) list.InsertColumn(i++, name, LVCFMT_LEFT, width);
}

// Row r of a list (added when the list is shorter): a refresh writes over the rows in place, so
// the row the user chose and the place scrolled to stay.
void row(CListCtrl& list, int r, std::initializer_list<std::string> cells) {
  // Callers write rows in ascending order from 0, so an appended row lands at index r. The cell
  // list must not be empty, as its first element is read here.
  if (r >= list.GetItemCount()) r = list.InsertItem(list.GetItemCount(), cells.begin()->c_str());
  int c = 0;
  for (const auto& cell : cells) {
    if (list.GetItemText(r, c) != CString(cell.c_str())) list.SetItemText(r, c, cell.c_str());
    ++c;
  }
}

// Rows past the last one written go.
void keepRows(CListCtrl& list, int rows) {
  // Runs from the bottom up because deleting a row shifts down the index of every row after it.
  for (int r = list.GetItemCount() - 1; r >= rows; --r) list.DeleteItem(r);
}

std::string num(long long v) { return std::to_string(v); }

}  // namespace

CDlgMatDecDeviceStatus::CDlgMatDecDeviceStatus(CWnd* parent)
    : CDialog(IDD_DLG_MAT_DEC_DEVICE_STATUS, parent) {}

void CDlgMatDecDeviceStatus::DoDataExchange(CDataExchange* dx) {
  CDialog::DoDataExchange(dx);
  DDX_Control(dx, IDC_DS_DEC_CHAN_LIST, m_listDecChan);
  DDX_Control(dx, IDC_DS_DISPLAY_LIST, m_listDisplay);
  DDX_Control(dx, IDC_DS_ALARM_LIST, m_listAlarm);
  DDX_Control(dx, IDC_DS_SUB_WINDOW_LIST, m_listSubWindow);
  DDX_Control(dx, IDC_DS_OUTPUT, m_comboOutput);
  DDX_Control(dx, IDC_DS_TALK1, m_comboTalk1);
  DDX_Control(dx, IDC_DS_TALK2, m_comboTalk2);
}

BOOL CDlgMatDecDeviceStatus::OnInitDialog() {
  // The base call runs DoDataExchange, which attaches the list and combo members to their
  // controls; they can't be used before it.
  CDialog::OnInitDialog();
  MVNET_DECODER_ABILITY ability{};
  if (!MVNET_GetDeviceAbility(m_lLoginID, mvnet::layout::kAbilityDecoder, nullptr, 0,
                              reinterpret_cast<char*>(&ability), sizeof(ability))) {
    decoder::formatBox(this, "Error code:%lu", static_cast<unsigned long>(MVNET_GetLastError()));
    return TRUE;
  }
  // The record has room for 32 decode channels, 8 VGA and 16 BNC outputs.
  bool c1 = false, c2 = false, c3 = false;
  // These counts later index fixed arrays in the status record, so they are limited to its room. A
  // device reporting 40 decode channels is shown with 32, and the flag leads to the log line
  // below.
  m_iDecChanNum = decoder::clampCount(ability.byDecChanNum, mvnet::layout::kMaxDecodeChannels, &c1);
  m_iVGANum = decoder::clampCount(ability.byVGANums, mvnet::layout::kMaxVgaOutputs, &c2);
  m_iBNCNum = decoder::clampCount(ability.byBNCNums, mvnet::layout::kMaxBncOutputs, &c3);
  m_iStartChan = ability.byStartChan;
  if ((c1 || c2 || c3) && g_pMainDlg)
    g_pMainDlg->AddLog(-1, 2, "decoder reports %d decode channels, %d VGA and %d BNC outputs; "
                       "the status shows %d, %d and %d", ability.byDecChanNum, ability.byVGANums,
                       ability.byBNCNums, m_iDecChanNum, m_iVGANum, m_iBNCNum);
  // VGA outputs go in before BNC ones, and fillSubWindows relies on that: a selection below
  // m_iVGANum is a VGA output, the rest are BNC.
  for (int i = 0; i < m_iVGANum; ++i) {
    CString item;
    item.Format("%s %d", "VGA", m_iStartChan + i);
    m_comboOutput.AddString(item);
  }
  for (int j = 0; j < m_iBNCNum; ++j) {
    CString item;
    item.Format("%s %d", "BNC", m_iStartChan + j);
    m_comboOutput.AddString(item);
  }
  m_comboOutput.SetCurSel(0);
  // Columns must exist before fillLists writes cells, and their order must match the order of the
  // cells passed to row().
  columns(m_listDecChan, {{"解码通道", 70}, {"解码状态", 70}, {"码流类型", 70}, {"打包方式", 70},
                          {"DSP CPU利用率", 100}, {"视频帧率", 70}, {"音频帧率", 70},
                          {"已解视频帧", 80}, {"已解音频帧", 80}, {"图像宽", 50}, {"图像高", 50},
                          {"视频制式", 60}});
  columns(m_listDisplay, {{"显示通道", 70}, {"显示状态", 70}, {"通道类型", 80}, {"视频制式", 80},
                          {"当前画面模式", 100}});
  columns(m_listAlarm, {{"报警输入号", 80}, {"报警输入状态", 100}, {"报警输出号", 80},
                        {"报警输出状态", 100}});
  columns(m_listSubWindow, {{"子通道号", 90}, {"关联解码通道", 100}, {"显示帧率", 80}});
  if (fillLists()) fillSubWindows();
  // Started even when the first read failed, so a later tick can still fill the lists.
  SetTimer(kDeviceStatusTimer, 10000);
  m_timer = true;
  return TRUE;
}

bool CDlgMatDecDeviceStatus::fillLists() {
  // Cleared first so that a failed call leaves no values of the previous read in the record.
  m_status = {};
  if (!MVNET_MatrixGetDeviceStatus(m_lLoginID, &m_status)) {
    // Nothing of the read before stands as if it were now's.
    for (CListCtrl* l : {&m_listDecChan, &m_listDisplay, &m_listAlarm, &m_listSubWindow}) l->DeleteAllItems();
    // The box runs its own message loop, so a timer tick can enter this function again while it is
    // open; the flag lets that inner call fail without a second box.
    if (!m_boxOpen) {
      m_boxOpen = true;
      decoder::errorBox("MVNET_MatrixGetDeviceStatus", this);
      m_boxOpen = false;
    }
    return false;
  }
  const uint8_t talk = m_status.talkState;
  // Bit 0 is the first talk channel and bit 1 the second: a talkState of 2 shows 关闭 and 开启.
  m_comboTalk1.SetCurSel(talk & 1);
  m_comboTalk2.SetCurSel((talk >> 1) & 1);
  // The global array is overwritten on each good read. Only eight bits exist, so entries 8 to 31
  // become 0; a talkState of 5 sets entries 0 and 2.
  for (int k = 0; k < 32; ++k) g_AudioChanState[k] = k < 8 ? (talk >> k) & 1 : 0;
  for (int k = 0; k < m_iDecChanNum; ++k) {
    const auto& e = m_status.struDecChanStatus[k];
    row(m_listDecChan, k,
        {num(m_iStartChan + k), e.byDecodeStatus ? "已启动" : "未启动", decoder::streamTypeText(e.byStreamType),
         decoder::packingText(e.byPacketType), num(e.byCpuLoad), decoder::frameRateText(e.byFpsDecV),
         decoder::frameRateText(e.byFpsDecA), num(e.dwDecodedV), num(e.dwDecodedA), num(e.wImgW),
         num(e.wImgH), decoder::videoStandardText(e.byVideoFormat)});
  }
  keepRows(m_listDecChan, m_iDecChanNum);
  int r = 0;
  // r runs on across both loops below, so the BNC rows follow straight after the VGA rows.
  auto display = [&](const char* kind, int n, const MVNET_DISP_CHAN_STATUS& e) {
    char name[16];
    std::snprintf(name, sizeof(name), "%s%d", kind, n);
    row(m_listDisplay, r++,
        {name, e.byDispStatus ? "已显示" : "未显示", e.byBVGA == 0 ? "BNC" : "VGA",
         decoder::videoStandardText(e.byVideoFormat), num(e.byWindowMode)});
  };
  for (int i = 0; i < m_iVGANum; ++i) display("VGA", i + 1, m_status.struDispChanStatus[i]);
  // BNC records start at index 8 however many VGA outputs there are: with 2 VGA outputs, BNC1 is
  // still record 8, not 2.
  for (int j = 0; j < m_iBNCNum; ++j) display("BNC", j + 1, m_status.struDispChanStatus[8 + j]);
  keepRows(m_listDisplay, r);
  for (int l = 0; l < 32; ++l)
    row(m_listAlarm, l, {num(m_iStartChan + l), num(m_status.byAlarmInStatus[l]), num(m_iStartChan + l),
                         num(m_status.byAlarmOutStatus[l])});
  keepRows(m_listAlarm, 32);
  return true;
}

// Works from the record last read, without asking the device.
void CDlgMatDecDeviceStatus::fillSubWindows() {
  const int s = m_comboOutput.GetCurSel();
  const int rows = decoder::subWindowRows(s, m_iVGANum);
  if (rows > 0) {
    // Turns the selection into a record index: with 2 VGA outputs, selection 1 is record 1 and
    // selection 3 is record 8 + (3 - 2) = 9, the second BNC output.
    const auto& e = s < m_iVGANum ? m_status.struDispChanStatus[s]
                                  : m_status.struDispChanStatus[8 + (s - m_iVGANum)];
    for (int i = 0; i < rows; ++i)
      row(m_listSubWindow, i, {num(m_iStartChan + i), num(e.byJoinDecChan[i]), num(e.byFpsDisp[i])});
  }
  keepRows(m_listSubWindow, rows);
}

// The timer's and 刷新's read: the lists written over in place.
void CDlgMatDecDeviceStatus::Refresh() {
  // After a failed read the sub-window list stays empty, as fillLists left it.
  if (fillLists()) fillSubWindows();
}

void CDlgMatDecDeviceStatus::OnTimer(UINT_PTR id) {
  if (id == kDeviceStatusTimer) Refresh();
}

// Another output's sub-windows: rows of their own, nothing chosen among them yet.
void CDlgMatDecDeviceStatus::OnSelOutput() {
  m_listSubWindow.DeleteAllItems();
  fillSubWindows();
}

void CDlgMatDecDeviceStatus::OnBtnRefresh() { Refresh(); }

void CDlgMatDecDeviceStatus::OnDestroy() {
  // The timer does not exist when set-up returned early on a failed ability read.
  if (m_timer) KillTimer(kDeviceStatusTimer);
  m_timer = false;
  CDialog::OnDestroy();
}
