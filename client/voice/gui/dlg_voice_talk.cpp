/*
 * Runs one talk between the PC and an audio channel of a device. The talk's handle is the global
 * g_lVoiceComHandle, which the destructor leaves alone, so refreshButtons derives the buttons from
 * it when the dialog opens and after each start or stop. For the status label, readWorkState asks
 * the device, channelState picks the source and showState writes the result. Received audio goes
 * from voiceDataCallback to the capture files, which OnBtnStart configures beforehand.
 */
#include "dlg_voice_talk.h"

#include <shell/alarm_proc.h>
#include <shell/client_records.h>
#include <shell/main_window.h>
#include <voice/voice_talk.h>
#include <widgets/lang_message_box.h>

#include "voice_tree.h"

#include <cstring>

using namespace mfc;

MFC_DIALOG_TEMPLATE({IDD_DLG_VOICE_TALK, "语音对讲", 300, 170, Units::Pixels, 0, {
  {0, Kind::Static, "对讲通道", 20, 20, 70, 20, 0},
  {IDC_VT_CHANNEL, Kind::DropList, "", 95, 18, 100, 24, 0},
  {IDC_VT_STATUS, Kind::Static, "未占用", 205, 20, 90, 20, 0},
  {0, Kind::Static, "回调数据类型", 20, 55, 90, 20, kHidden},
  {IDC_VT_DATA_TYPE, Kind::DropList, "非PCM\nPCM", 115, 53, 80, 24, kHidden},
  {IDC_VT_REFRESH, Kind::Button, "reflesh", 205, 53, 70, 24, kHidden},
  {IDC_VT_START, Kind::DefButton, "开始对讲", 20, 110, 80, 28, 0},
  {IDC_VT_STOP, Kind::Button, "停止对讲", 110, 110, 80, 28, 0},
  {IDC_VT_EXIT, Kind::Button, "退出", 200, 110, 80, 28, 0},
}});

BEGIN_MESSAGE_MAP(CDlgVoiceTalk, CDialog)
  ON_BN_CLICKED(IDC_VT_START, OnBtnStart)
  ON_BN_CLICKED(IDC_VT_STOP, OnBtnStop)
  ON_BN_CLICKED(IDC_VT_REFRESH, OnBtnRefresh)
  ON_BN_CLICKED(IDC_VT_EXIT, OnCancel)
  ON_CBN_SELCHANGE(IDC_VT_CHANNEL, OnSelChannel)
END_MESSAGE_MAP()

namespace {

CComboBox* combo(CDialog* d, UINT id) { return static_cast<CComboBox*>(d->GetDlgItem(id)); }

// The talk's audio, kept in files only where the client's settings ask for it.
voice::VoiceCaptureFiles& captureFiles() {
  // Static, so that it outlives the dialog: the callback gets no dialog pointer and may still
  // deliver audio of a talk that goes on after the window has closed.
  static voice::VoiceCaptureFiles files;
  return files;
}

void CALLBACK voiceDataCallback(LONG, char* data, DWORD size, BYTE kind, void*) {
  captureFiles().write(kind, data, size);
}

}  // namespace

CDlgVoiceTalk::CDlgVoiceTalk(int deviceIndex)
    : CDialog(IDD_DLG_VOICE_TALK),
      m_iDeviceIndex(deviceIndex),
      m_workState(std::make_unique<DEVICE_WORK_STATE>()),
      m_decoderState(std::make_unique<MVNET_MATRIX_DEVICE_STATUS>()) {}

CDlgVoiceTalk::~CDlgVoiceTalk() = default;

bool CDlgVoiceTalk::readWorkState(const char* failLog) {
  // Zeroed on each read, so that values from an earlier read do not remain when this one fails.
  std::memset(m_workState.get(), 0, sizeof(*m_workState));
  DEVICE_RECORD* dev = client::MainWindow::Device(m_iDeviceIndex);
  m_bWorkStateRead = dev && MVNET_GetDVRWorkState_V30(dev->loginId, m_workState.get());
  if (!m_bWorkStateRead && g_pMainDlg) g_pMainDlg->AddLog(m_iDeviceIndex, 2, "%s", failLog);
  return m_bWorkStateRead;
}

// The device's own answer counts if the last read succeeded, otherwise the global table does.
// OnInitDialog and OnSelChannel keep m_iChannelIndex at 0 or 1, and it indexes both.
uint8_t CDlgVoiceTalk::channelState() const {
  return m_bWorkStateRead ? m_workState->audioChanStates[m_iChannelIndex] : g_AudioChanState[m_iChannelIndex];
}

// A state other than 0, 1 or 255 leaves both the text and its visibility as they were; a 2, for
// instance, changes nothing.
void CDlgVoiceTalk::showState(uint8_t state) {
  CWnd* text = GetDlgItem(IDC_VT_STATUS);
  if (state == 0 || state == 1) {
    text->SetWindowText(state == 0 ? "状态:未使用" : "状态:已使用");
    text->ShowWindow(SW_SHOW);
  } else if (state == 255) {
    text->ShowWindow(SW_HIDE);
  }
}

BOOL CDlgVoiceTalk::OnInitDialog() {
  CDialog::OnInitDialog();
  refreshButtons();
  DEVICE_RECORD* dev = client::MainWindow::Device(m_iDeviceIndex);
  CComboBox* channels = combo(this, IDC_VT_CHANNEL);
  // With no device, or a count other than 1 or 2, the list stays empty, and OnSelChannel then
  // ignores its selection of -1.
  const int audio = dev ? dev->audioChannelCount : 0;
  if (audio == 1 || audio == 2) {
    channels->AddString("Audio1");
    if (audio == 2) channels->AddString("Audio2");
  }
  channels->SetCurSel(0);
  combo(this, IDC_VT_DATA_TYPE)->SetCurSel(0);
  m_iChannelIndex = 0;
  if (!readWorkState("MVNET_GetDVRWorkState_V30 before Voice Talk")) {
    GetDlgItem(IDC_VT_STATUS)->ShowWindow(SW_HIDE);
    // Only a device that does not support the first query is asked for its decoder status. This
    // comes before showState below, so that channelState's fallback is read after
    // fillAudioChanState has run.
    if (dev && MVNET_GetLastError() == MVNET_DEVICE_NOT_SUPPORTED &&
        MVNET_MatrixGetDeviceStatus(dev->loginId, m_decoderState.get()))
      voice::fillAudioChanState(m_decoderState->talkState);
  }
  showState(channelState());
  return TRUE;
}

void CDlgVoiceTalk::OnSelChannel() {
  const int sel = combo(this, IDC_VT_CHANNEL)->GetCurSel();
  if (sel < 0 || sel > 1) return;
  m_iChannelIndex = sel;
  showState(channelState());
}

void CDlgVoiceTalk::OnBtnRefresh() {
  // Hidden first, because OnSelChannel may show the label again if the fallback state is 0 or 1.
  if (!readWorkState("MVNET_GetDVRWorkState_V30 before Talk MR")) GetDlgItem(IDC_VT_STATUS)->ShowWindow(SW_HIDE);
  OnSelChannel();
}

void CDlgVoiceTalk::OnBtnStart() {
  DEVICE_RECORD* dev = client::MainWindow::Device(m_iDeviceIndex);
  if (!dev) return;
  if (g_pMainDlg) {
    const client::ClientSettings& s = g_pMainDlg->settings();
    // Done before the talk starts, since the callback can bring audio as soon as the talk runs.
    captureFiles().configure(s.voiceCaptureDir, s.voiceCaptureMaxBytes);
  }
  // PCM is the second entry of the hidden list, index 1. OnInitDialog selects index 0, so a talk
  // is non-PCM unless that selection is changed.
  const BOOL pcm = combo(this, IDC_VT_DATA_TYPE)->GetCurSel() == 1;
  g_lVoiceComHandle =
      MVNET_StartVoiceCom_V30(dev->loginId, static_cast<DWORD>(m_iChannelIndex + 1), pcm, voiceDataCallback, nullptr);
  if (g_lVoiceComHandle == -1) {
    voice::addLog(m_iDeviceIndex, 2, "MVNET_StartVoiceCom_V30 audio index[%d]", m_iChannelIndex);
    client::langBox("语音对讲失败", "Voice talk failed", this);
  } else {
    voice::addLog(m_iDeviceIndex, 1, "MVNET_StartVoiceCom_V30 audio[%d]", m_iChannelIndex);
  }
  refreshButtons();
}

void CDlgVoiceTalk::OnBtnStop() {
  // The handle is cleared only after a successful stop. If the stop fails, refreshButtons still
  // sees a talk and keeps the stop button enabled for another try.
  if (g_lVoiceComHandle >= 0) {
    const LONG handle = g_lVoiceComHandle;
    if (MVNET_StopVoiceCom(handle)) {
      voice::addLog(m_iDeviceIndex, 1, "MVNET_StopVoiceCom handle[%d]", handle);
      g_lVoiceComHandle = -1;
    } else {
      voice::addLog(m_iDeviceIndex, 2, "MVNET_StopVoiceCom handle[%d]", handle);
      client::langBox("关闭对讲失败", "Close Voice Talk failed", this);
    }
  }
  refreshButtons();
}

void CDlgVoiceTalk::refreshButtons() {
  const bool talking = g_lVoiceComHandle >= 0;
  SetDlgItemText(IDC_VT_STATUS, talking ? "状态:已使用" : "状态:未使用");
  // The keyboard goes to the button that undoes what was just done, not on to 退出 when the
  // control that had it is disabled.
  CWnd* focus = CWnd::GetFocus();
  // Worked out before the controls are switched and used afterwards, when the target button is
  // enabled. Focus elsewhere, such as on 退出, is left where it is.
  const bool hadFocus = focus && (focus == GetDlgItem(IDC_VT_START) || focus == GetDlgItem(IDC_VT_STOP) ||
                                  focus == GetDlgItem(IDC_VT_CHANNEL));
  GetDlgItem(IDC_VT_STOP)->EnableWindow(talking);
  GetDlgItem(IDC_VT_START)->EnableWindow(!talking);
  GetDlgItem(IDC_VT_CHANNEL)->EnableWindow(!talking);
  if (hadFocus) GetDlgItem(talking ? IDC_VT_STOP : IDC_VT_START)->SetFocus();
}
