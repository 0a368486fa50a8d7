#include "dlg_mat_display_chan.h"

#include <shell/client_helpers.h>
#include <shell/main_window.h>
#include <widgets/lang_message_box.h>

#include <string>

#include "decoder_boxes.h"

using namespace mfc;

MFC_DIALOG_TEMPLATE({IDD_DLG_MAT_DISPLAY_CHAN, "显示通道", 560, 400, Units::Pixels, 0, {
  {0, Kind::GroupBox, "显示通道配置", 10, 10, 540, 170, 0},
  {0, Kind::Static, "显示通道", 20, 35, 80, 20, 0},
  {IDC_DISP_OUTPUT, Kind::DropList, "", 105, 33, 110, 24, 0},
  {0, Kind::Static, "音频开启", 240, 35, 80, 20, 0},
  {IDC_DISP_AUDIO, Kind::DropList, "否\n是", 325, 33, 70, 24, 0},
  {0, Kind::Static, "VGA分辨率", 20, 70, 80, 20, 0},
  {IDC_DISP_RESOLUTION, Kind::DropList, "", 105, 68, 130, 24, 0},
  {0, Kind::Static, "画面模式", 240, 70, 80, 20, 0},
  {IDC_DISP_MODE, Kind::DropList, "", 325, 68, 70, 24, 0},
  {0, Kind::Static, "视频制式", 20, 105, 80, 20, 0},
  {IDC_DISP_STANDARD, Kind::DropList, "NTSC\nPAL", 105, 103, 80, 24, 0},
  {0, Kind::Static, "音频子窗口", 240, 105, 80, 20, 0},
  {IDC_DISP_AUDIO_WINDOW, Kind::DropList, "", 325, 103, 70, 24, 0},
  {IDC_DISP_STORE, Kind::Button, "确定", 420, 140, 100, 28, 0},
  {0, Kind::GroupBox, "子窗口关联解码通道", 10, 190, 540, 110, 0},
  {0, Kind::Static, "子窗口", 20, 215, 80, 20, 0},
  {IDC_DISP_SUB_WINDOW, Kind::DropList, "", 105, 213, 70, 24, 0},
  {0, Kind::Static, "关联解码通道", 200, 215, 90, 20, 0},
  {IDC_DISP_JOIN_CHAN, Kind::DropList, "", 295, 213, 100, 24, 0},
  {IDC_DISP_STORE_JOIN, Kind::Button, "确定", 420, 211, 100, 28, 0},
  {IDC_DISP_ZOOM, Kind::Button, "放大窗口", 20, 255, 100, 28, 0},
  {IDC_DISP_RESTORE, Kind::Button, "还原窗口", 130, 255, 100, 28, 0},
  {IDC_DISP_CLEAR, Kind::Button, "清空", 20, 340, 100, 28, 0},
  {IDC_DISP_SAVE, Kind::Button, "保存参数", 130, 340, 100, 28, 0},
  {IDC_DISP_EXIT, Kind::Button, "退出", 420, 340, 100, 28, 0},
}});

BEGIN_MESSAGE_MAP(CDlgMatDisplayChan, CDialog)
  ON_CBN_SELCHANGE(IDC_DISP_OUTPUT, OnSelOutput)
  ON_CBN_SELCHANGE(IDC_DISP_SUB_WINDOW, OnSelSubWindow)
  ON_BN_CLICKED(IDC_DISP_STORE, OnBtnStore)
  ON_BN_CLICKED(IDC_DISP_STORE_JOIN, OnBtnStoreJoin)
  ON_BN_CLICKED(IDC_DISP_CLEAR, OnBtnClear)
  ON_BN_CLICKED(IDC_DISP_SAVE, OnBtnSave)
  ON_BN_CLICKED(IDC_DISP_ZOOM, OnBtnZoom)
  ON_BN_CLICKED(IDC_DISP_RESTORE, OnBtnRestore)
  ON_BN_CLICKED(IDC_DISP_EXIT, OnBtnExit)
END_MESSAGE_MAP()

namespace {

// Selects the item with exactly this text; none when there is no such item.
void selectText(CComboBox& c, const std::string& text) {
  c.SetCurSel(text.empty() ? -1 : c.FindStringExact(-1, text.c_str()));
}

std::string selectedText(const CComboBox& c) {
  const int i = c.GetCurSel();
  if (i < 0) return {};
  CString s;
  c.GetLBText(i, s);
  return std::string(s.GetString());
}

void fill(CComboBox& c, const std::vector<std::string>& items) {
  c.ResetContent();
  for (const auto& i : items) c.AddString(i.c_str());
}

}  // namespace

CDlgMatDisplayChan::CDlgMatDisplayChan(CWnd* parent) : CDialog(IDD_DLG_MAT_DISPLAY_CHAN, parent) {}

void CDlgMatDisplayChan::DoDataExchange(CDataExchange* dx) {
  CDialog::DoDataExchange(dx);
  DDX_Control(dx, IDC_DISP_OUTPUT, m_comboOutput);
  DDX_Control(dx, IDC_DISP_AUDIO, m_comboAudio);
  DDX_Control(dx, IDC_DISP_RESOLUTION, m_comboResolution);
  DDX_Control(dx, IDC_DISP_MODE, m_comboMode);
  DDX_Control(dx, IDC_DISP_STANDARD, m_comboStandard);
  DDX_Control(dx, IDC_DISP_AUDIO_WINDOW, m_comboAudioWindow);
  DDX_Control(dx, IDC_DISP_SUB_WINDOW, m_comboSubWindow);
  DDX_Control(dx, IDC_DISP_JOIN_CHAN, m_comboJoinChan);
}

BOOL CDlgMatDisplayChan::OnInitDialog() {
  CDialog::OnInitDialog();
  MVNET_DECODER_ABILITY ability{};
  if (!MVNET_GetDeviceAbility(m_lLoginID, mvnet::layout::kAbilityDecoder, nullptr, 0,
                              reinterpret_cast<char*>(&ability), sizeof(ability))) {
    decoder::formatBox(this, "Error code : %lu", static_cast<unsigned long>(MVNET_GetLastError()));
    return TRUE;
  }
  m_iDecChanNum = ability.byDecChanNum;
  m_iStartChan = ability.byStartChan;
  // Of the device parameters only the device type is used.
  uint8_t device[132] = {};
  DWORD returned = 0;
  if (!MVNET_GetDVRConfig(m_lLoginID, 100, 0, device, sizeof(device), &returned))
    client::langBox("Get Device Parameter Failed!", "Get Device Parameter Failed!", this);
  else
    m_iDeviceType = device[123];
  bool clamped = false;
  m_outputs = decoder::displayOutputs(ability, m_iDeviceType, kMaxOutputs, &clamped);
  if (clamped && g_pMainDlg)
    g_pMainDlg->AddLog(-1, 2, "decoder has more display outputs than the %d shown", kMaxOutputs);
  for (const auto& o : m_outputs) m_comboOutput.AddString(o.item.c_str());
  char chan[32];
  SelectLangText(chan, "通道", "Chan");
  for (int i = 0; i < m_iDecChanNum; ++i) {
    CString item;
    item.Format("%s %d", chan, m_iStartChan + i);
    m_comboJoinChan.AddString(item);
  }
  for (size_t s = 0; s < m_outputs.size(); ++s) {
    m_display[s] = {};
    if (MVNET_MatrixGetDisplayCfg(m_lLoginID, m_outputs[s].displayChannel, &m_display[s]))
      m_readError[s] = 0;
    else
      m_readError[s] = static_cast<long>(MVNET_GetLastError());
  }
  return TRUE;
}

// Another output into the controls: what they show for the output before and 确定 has not taken
// is asked about first (taken, dropped, or the output kept).
void CDlgMatDisplayChan::OnSelOutput() {
  const int s = m_comboOutput.GetCurSel();
  if (s >= static_cast<int>(m_outputs.size())) return;
  const int from = m_shownOutput, k = m_shownSubWindow;
  std::string pending, name;
  if (from >= 0 && from < static_cast<int>(m_outputs.size())) {
    pending = decoder::unconfirmedFields(m_display[from], collected(from, k));
    name = m_outputs[static_cast<size_t>(from)].item;
  }
  const std::string cn = name + "有未确定的修改(" + pending + "), 是否先确定再换显示通道?";
  const std::string en = name + " has changes not confirmed with 确定 (" + pending + "): confirm them before changing the output?";
  auto take = [&] {
    m_display[from] = collected(from, k);
    return true;
  };
  if (!decoder::leaveForm(from, s, pending, cn, en, take, [this](int shown) { m_comboOutput.SetCurSel(shown); }, this))
    return;
  showOutput(s);
}

void CDlgMatDisplayChan::showOutput(int s) {
  const auto& o = m_outputs[static_cast<size_t>(s)];
  fill(m_comboMode, o.modes);
  fill(m_comboResolution, o.resolutions);
  m_comboResolution.EnableWindow(!o.resolutions.empty());
  std::vector<std::string> windows;
  for (int k = 1; k <= o.maxMode; ++k) windows.push_back(std::to_string(k));
  fill(m_comboSubWindow, windows);
  fill(m_comboAudioWindow, windows);
  m_shownOutput = s;
  m_shownSubWindow = -1;
  showRecord(s);
}

// The controls follow the record by item text: what the record holds and no item shows stays
// unselected (and is kept by collecting).
void CDlgMatDisplayChan::showRecord(int s) {
  const auto& r = m_display[s];
  m_comboAudio.SetCurSel(r.byAudio <= 1 ? r.byAudio : -1);
  selectText(m_comboMode, r.dwWindowMode ? std::to_string(r.dwWindowMode) : std::string());
  selectText(m_comboResolution, decoder::resolutionName(r.byVGAResolution));
  m_comboStandard.SetCurSel(r.byVedioFormat >= 1 && r.byVedioFormat <= 2 ? r.byVedioFormat - 1 : -1);
  selectText(m_comboAudioWindow, r.byAudioWindowIdx ? std::to_string(r.byAudioWindowIdx) : "");
  m_comboJoinChan.SetCurSel(-1);
}

// The caption of the join channel when the one chosen for sub-window k of output s is not the
// one stored; empty when it is, or when none is chosen.
std::string CDlgMatDisplayChan::joinChange(int s, int k) const {
  const int c = m_comboJoinChan.GetCurSel();
  if (s < 0 || k < 0 || k >= 16 || c < 0) return {};
  return m_display[s].byJoinDecChan[k] == m_iStartChan + c ? "" : "关联解码通道";
}

// Another sub-window's join channel into 关联解码通道: one chosen for the sub-window before and not
// confirmed is asked about first (confirmed, dropped, or the sub-window kept).
void CDlgMatDisplayChan::OnSelSubWindow() {
  const int s = m_comboOutput.GetCurSel();
  const int k = m_comboSubWindow.GetCurSel();
  if (s < 0 || s != m_shownOutput || k >= 16) return;
  const int from = m_shownSubWindow;
  const std::string pending = joinChange(s, from);
  const std::string n = std::to_string(from + 1);
  const std::string cn = "子窗口" + n + "的关联解码通道未确定, 是否先确定再换子窗口?";
  const std::string en = "The decode channel joined to sub-window " + n + " is not confirmed: confirm it before changing the sub-window?";
  auto take = [&] {
    m_display[s].byJoinDecChan[from] = static_cast<uint8_t>(m_iStartChan + m_comboJoinChan.GetCurSel());
    return true;
  };
  if (!decoder::leaveForm(from, k, pending, cn, en, take, [this](int shown) { m_comboSubWindow.SetCurSel(shown); }, this))
    return;
  showJoin(s, k);
}

void CDlgMatDisplayChan::showJoin(int s, int k) {
  m_shownSubWindow = k;
  if (s < 0 || k < 0 || k >= 16) return;
  const int c = m_display[s].byJoinDecChan[k] - m_iStartChan;
  m_comboJoinChan.SetCurSel(c >= 0 && c < m_iDecChanNum ? c : -1);
}

// Record s as 确定 makes it from the controls, with sub-window k's join: what no item shows is kept.
MVNET_MATRIX_DISPLAY_CFG CDlgMatDisplayChan::collected(int s, int k) const {
  MVNET_MATRIX_DISPLAY_CFG r = m_display[s];
  if (auto code = decoder::resolutionCode(selectedText(m_comboResolution)))
    r.byVGAResolution = static_cast<uint8_t>(*code);
  const std::string mode = selectedText(m_comboMode);
  for (int n = 1; n <= 16; ++n)
    if (mode == std::to_string(n)) {
      r.dwWindowMode = static_cast<uint32_t>(n);
      break;
    }
  if (m_comboStandard.GetCurSel() >= 0) r.byVedioFormat = static_cast<uint8_t>(m_comboStandard.GetCurSel() + 1);
  if (m_comboAudioWindow.GetCurSel() >= 0)
    r.byAudioWindowIdx = static_cast<uint8_t>(m_comboAudioWindow.GetCurSel() + 1);
  if (m_comboAudio.GetCurSel() >= 0) r.byAudio = static_cast<uint8_t>(m_comboAudio.GetCurSel());
  if (k >= 0 && k < 16 && m_comboJoinChan.GetCurSel() >= 0)
    r.byJoinDecChan[k] = static_cast<uint8_t>(m_iStartChan + m_comboJoinChan.GetCurSel());
  return r;
}

void CDlgMatDisplayChan::OnBtnStore() {
  const int s = m_comboOutput.GetCurSel();
  if (s < 0) return;
  m_display[s] = collected(s, m_comboSubWindow.GetCurSel());
}

void CDlgMatDisplayChan::OnBtnStoreJoin() {
  const int s = m_comboOutput.GetCurSel();
  const int k = m_comboSubWindow.GetCurSel();
  const int c = m_comboJoinChan.GetCurSel();
  if (s < 0 || k < 0 || k >= 16 || c < 0) return;
  m_display[s].byJoinDecChan[k] = static_cast<uint8_t>(m_iStartChan + c);
}

void CDlgMatDisplayChan::OnBtnClear() {
  const int s = m_comboOutput.GetCurSel();
  if (s < 0) return;
  m_display[s] = {};
  m_readError[s] = 0;  // all of it is the user's now
  // The controls show the cleared record: what 保存参数 sends, nothing left to confirm.
  showRecord(s);
  showJoin(s, m_comboSubWindow.GetCurSel());
}

void CDlgMatDisplayChan::OnBtnSave() {
  const int s = m_comboOutput.GetCurSel();
  if (s < 0) return;
  // Bytes 0..3 go back as the device gave them: without a good read (or a clear) nothing is sent.
  if (m_readError[s] != 0) {
    decoder::errorBox("MVNET_MatrixGetDisplayCfg", m_readError[s], this);
    return;
  }
  // What the controls show and 确定 has not taken would be dropped without a word: the user
  // chooses to take it first, to save without it (and is told what was not saved), or not to save.
  const int k = m_comboSubWindow.GetCurSel();
  const std::string pending = decoder::unconfirmedFields(m_display[s], collected(s, k));
  const std::string cn = "显示通道配置有未确定的修改(" + pending + "), 是否先确定再保存?";
  const std::string en = "Changes not confirmed with 确定 (" + pending + "): confirm them before saving?";
  std::string leftOut;
  auto take = [&] {
    m_display[s] = collected(s, k);
    return true;
  };
  if (!decoder::settleUnconfirmed(pending, cn, en, take, &leftOut, this)) return;
  if (!MVNET_MatrixSetDisplayCfg(m_lLoginID, m_outputs[static_cast<size_t>(s)].displayChannel,
                                 &m_display[s])) {
    decoder::formatBox(this, "Error code : %lu", static_cast<unsigned long>(MVNET_GetLastError()));
    return;
  }
  decoder::savedBox("Set Success", "Set Success", leftOut, this);
}

void CDlgMatDisplayChan::control(DWORD command) {
  const int s = m_comboOutput.GetCurSel();
  const int k = m_comboSubWindow.GetCurSel();
  if (s < 0 || k < 0) return;
  if (!MVNET_MatrixDiaplayControl(m_lLoginID, m_outputs[static_cast<size_t>(s)].controlChannel,
                                  command, static_cast<DWORD>(m_iStartChan + k)))
    decoder::formatBox(this, "ERROR: MVNET_MatrixDiaplayControl = %lu \n",
                       static_cast<unsigned long>(MVNET_GetLastError()));
}

void CDlgMatDisplayChan::OnBtnZoom() { control(1); }
void CDlgMatDisplayChan::OnBtnRestore() { control(2); }
void CDlgMatDisplayChan::OnBtnExit() { EndDialog(IDCANCEL); }
