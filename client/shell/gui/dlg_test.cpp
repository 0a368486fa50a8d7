/*
 * Runs a small panel of device tests: some buttons send requests to the network library for the
 * device the dialog was opened on, others flip client-wide switches such as decoding and sound
 * sharing. The alarm output and settings requests report to the main window's log. Preview and
 * auxiliary settings need a fixed order: they are read into members first, then changed from the
 * typed numbers and chosen list rows, then written back. The record format dialog only keeps a
 * list position in a global.
 */
#include "dlg_test.h"

#include <shell/client_records.h>

#include <MVNetSDK.h>

#include <cstdio>
#include <string>

#include "dlg_output.h"
#include "mirovar_dlg.h"

using namespace mfc;

// Each drop list holds 0 to 8 in order, so a row's position equals the number it shows.
// OnBtnSetPreviewAux relies on this and sends the position itself; reordering the rows would
// change what is sent.
MFC_DIALOG_TEMPLATE({IDD_DLG_TEST, "测试", 420, 260, Units::Pixels, 0, {
  {IDC_TS_GET_ALARM_OUT, Kind::Button, "GetAlarmOut", 10, 10, 130, 26, 0},
  {IDC_TS_GET_PREVIEW_AUX, Kind::Button, "Preview&AuxOut", 145, 10, 130, 26, 0},
  {IDC_TS_SET_PREVIEW_AUX, Kind::Button, "SetPreviewAuxOut", 280, 10, 130, 26, 0},
  {IDC_TS_DECODE_MODE, Kind::Button, "CallBackDec", 10, 45, 130, 26, 0},
  {IDC_TS_SOUND_SHARE, Kind::Button, "SoundShareOrNot", 145, 45, 130, 26, 0},
  {IDC_TS_STANDARD_CB, Kind::Button, "StandardCB", 280, 45, 130, 26, 0},
  {IDC_TS_SDK_LOG, Kind::Button, "SDKLOG", 10, 80, 130, 26, 0},
  {IDC_TS_RECORD_FORMAT, Kind::Button, "Record stream type", 145, 80, 130, 26, 0},
  {IDC_TS_COMBO1, Kind::DropList, "0\n1\n2\n3\n4\n5\n6\n7\n8", 10, 120, 90, 24, 0},
  {IDC_TS_COMBO2, Kind::DropList, "0\n1\n2\n3\n4\n5\n6\n7\n8", 110, 120, 90, 24, 0},
  {IDC_TS_COMBO3, Kind::DropList, "0\n1\n2\n3\n4\n5\n6\n7\n8", 210, 120, 90, 24, 0},
  {IDC_TS_COMBO4, Kind::DropList, "0\n1\n2\n3\n4\n5\n6\n7\n8", 310, 120, 90, 24, 0},
  {0, Kind::Static, "int1", 10, 160, 40, 20, 0},
  {IDC_TS_INT1, Kind::Edit, "", 55, 160, 60, 20, 0},
  {0, Kind::Static, "int2", 125, 160, 40, 20, 0},
  {IDC_TS_INT2, Kind::Edit, "", 170, 160, 60, 20, 0},
  {0, Kind::Static, "String3", 10, 190, 50, 20, 0},
  {IDC_TS_STRING3, Kind::Edit, "", 65, 190, 120, 20, 0},
  {0, Kind::Static, "string4", 195, 190, 50, 20, 0},
  {IDC_TS_STRING4, Kind::Edit, "", 250, 190, 120, 20, 0},
}});

// The row order is the stored value: ORV is 0, PS is 1 and 3GPP is 2, because OnBtnSave keeps the
// position and not the text.
MFC_DIALOG_TEMPLATE({IDD_DLG_RECORD_FORMAT, "录像存储格式配置", 300, 120, Units::Pixels, 0, {
  {0, Kind::Static, "存储格式", 15, 20, 70, 20, 0},
  {IDC_RF_FORMAT, Kind::DropList, "ORV\nPS\n3GPP", 90, 18, 120, 24, 0},
  {IDC_RF_SAVE, Kind::DefButton, "保存", 40, 70, 90, 26, 0},
  {IDCANCEL, Kind::Button, "取消", 160, 70, 90, 26, 0},
}});

BEGIN_MESSAGE_MAP(CDlgTest, CDialog)
  ON_BN_CLICKED(IDC_TS_GET_ALARM_OUT, OnBtnGetAlarmOut)
  ON_BN_CLICKED(IDC_TS_GET_PREVIEW_AUX, OnBtnGetPreviewAux)
  ON_BN_CLICKED(IDC_TS_SET_PREVIEW_AUX, OnBtnSetPreviewAux)
  ON_BN_CLICKED(IDC_TS_DECODE_MODE, OnBtnDecodeMode)
  ON_BN_CLICKED(IDC_TS_SOUND_SHARE, OnBtnSoundShare)
  ON_BN_CLICKED(IDC_TS_STANDARD_CB, OnBtnStandardCB)
  ON_BN_CLICKED(IDC_TS_SDK_LOG, OnBtnSdkLog)
  ON_BN_CLICKED(IDC_TS_RECORD_FORMAT, OnBtnRecordFormat)
END_MESSAGE_MAP()

namespace {

// A format with %s takes the text; one without leaves the empty default unread. While g_pMainDlg
// is null the line is dropped.
void addLog(int device, int level, const char* format, const char* text = "") {
  if (g_pMainDlg) g_pMainDlg->AddLog(device, level, format, text);
}

std::string previewText(const MVNET_PREVIEWCFG_V30& p) {
  char text[128];
  std::snprintf(text, sizeof(text), "%s EnableAudio[%d]PreviewNumber[%d]switchtime[%d]", "",
                p.enableAudio, p.previewNumber, p.switchTime);
  return text;
}

std::string auxText(const MVNET_AUXOUTCFG_V30& a) {
  // The fixed text takes 74 characters; four numbers of up to 10 digits and a one-byte order of up
  // to 3 bring it to 117, so the line fits.
  char text[160];
  // The fifth field has no value of its own: it repeats the auxiliary switch time.
  std::snprintf(text, sizeof(text),
                "AuxOrder[%d]AuxSwitchTime[%u]dwAlarmOutChan[%u]AlarmChanSwitchTime[%u]switchtime[%u]",
                a.auxOrder, a.auxSwitchTime, a.alarmOutChannel, a.alarmChanSwitchTime, a.auxSwitchTime);
  return text;
}

}  // namespace

BOOL CDlgTest::OnInitDialog() {
  CDialog::OnInitDialog();
  // The template's label is fixed, while the decode switch is global and may have been flipped in
  // an earlier dialog, so the label is set again at each opening.
  showDecodeMode();
  return TRUE;
}

void CDlgTest::DoDataExchange(CDataExchange* dx) {
  CDialog::DoDataExchange(dx);
  // Each goes to a byte of its record: a larger number is refused, not cut.
  DDX_Text(dx, IDC_TS_INT1, m_iInt1);
  // The check must stay ahead of the casts in OnBtnSetPreviewAux: 256 cut to a byte would be sent
  // as 0.
  DDV_MinMaxInt(dx, m_iInt1, 0, 255);
  DDX_Text(dx, IDC_TS_INT2, m_iInt2);
  DDV_MinMaxInt(dx, m_iInt2, 0, 255);
  DDX_Text(dx, IDC_TS_STRING3, m_csString3);
  DDX_Text(dx, IDC_TS_STRING4, m_csString4);
}

// Gives -1 for an index outside the table, which includes the -1 that OnBtnTest passes when no
// device is selected. The handlers hand the result on without testing it.
LONG CDlgTest::loginId() const {
  if (m_iDeviceIndex < 0 || m_iDeviceIndex >= MAX_DEVICES) return -1;
  return g_DeviceTable[m_iDeviceIndex].loginId;
}

void CDlgTest::showDecodeMode() {
  SetDlgItemText(IDC_TS_DECODE_MODE, g_bSdkDecode ? "RealPlayDec" : "CallBackDec");
}

void CDlgTest::OnBtnGetAlarmOut() {
  UpdateData(TRUE);
  MVNET_ALARMOUTSTATUS_V30 state{};
  if (!MVNET_GetAlarmOut_V30(loginId(), &state)) {
    addLog(m_iDeviceIndex, 2, "MVNET_GetAlarmOut_V30");
    return;
  }
  std::string text;
  for (int i = 0; i < 96; ++i) {
    // Only outputs with a nonzero state are listed, as index and value: output 3 at 1 adds "
    // 3[1]". With none set, the log line ends after its prefix.
    if (!state.output[i]) continue;
    char one[24];
    std::snprintf(one, sizeof(one), " %d[%d]", i, state.output[i]);
    text += one;
  }
  addLog(m_iDeviceIndex, 1, "MVNET_GetAlarmOut_V30- %s", text.c_str());
  if (CMirovarDlg* main = mainDlg()) main->PauseRestartSelectedPreview();
}

void CDlgTest::OnBtnGetPreviewAux() {
  DWORD returned = 0;
  // Each record is read into a local first, so a failed request leaves the member with its former
  // contents.
  MVNET_PREVIEWCFG_V30 preview{};
  if (!MVNET_GetDVRConfig(loginId(), MVNET_GET_PREVIEWCFG_V30, 0, &preview, sizeof(preview),
                          &returned)) {
    addLog(m_iDeviceIndex, 2, "MVNET_GET_PREVIEWCFG_V30");
    return;
  }
  m_PreviewCfg = preview;
  std::string text = previewText(m_PreviewCfg);
  for (uint8_t o : m_PreviewCfg.previewOrder) text += " [" + std::to_string(o) + "]";
  addLog(m_iDeviceIndex, 1, "MVNET_GET_PREVIEWCFG %s", text.c_str());
  MVNET_AUXOUTCFG_V30 aux{};
  if (!MVNET_GetDVRConfig(loginId(), MVNET_GET_AUXOUTCFG_V30, 0, &aux, sizeof(aux), &returned)) {
    addLog(m_iDeviceIndex, 2, "MVNET_GET_AUXOUTCFG");
    return;
  }
  m_AuxOutCfg = aux;
  // Set only after both reads have succeeded, because OnBtnSetPreviewAux sends both records.
  m_bRecordsRead = true;
  addLog(m_iDeviceIndex, 1, "MVNET_GET_AUXOUTCFG %s", auxText(m_AuxOutCfg).c_str());
}

void CDlgTest::OnBtnSetPreviewAux() {
  if (!UpdateData(TRUE)) return;
  // Zeroed records would wipe the device's settings: only records read from it go back.
  if (!m_bRecordsRead) {
    addLog(m_iDeviceIndex, 2, "MVNET_SET_PREVIEWCFG");
    return;
  }
  m_PreviewCfg.previewNumber = static_cast<uint8_t>(m_iInt1);
  // The two writes are separate requests: a failure here leaves the auxiliary record unsent, while
  // a failure of the second one does not take back the preview settings already written.
  if (!MVNET_SetDVRConfig(loginId(), MVNET_SET_PREVIEWCFG_V30, 0, &m_PreviewCfg,
                          sizeof(m_PreviewCfg))) {
    addLog(m_iDeviceIndex, 2, "MVNET_SET_PREVIEWCFG");
    return;
  }
  addLog(m_iDeviceIndex, 1, "MVNET_SET_PREVIEWCFG %s", previewText(m_PreviewCfg).c_str());
  // A combo the user left without a choice keeps the value read.
  auto sel = [this](UINT id, uint32_t read) {
    // GetCurSel gives -1 when no row is chosen, so 0 is a real choice and only a negative result
    // falls back.
    int s = static_cast<CComboBox*>(GetDlgItem(id))->GetCurSel();
    return s < 0 ? read : static_cast<uint32_t>(s);
  };
  m_AuxOutCfg.auxOrder = static_cast<uint8_t>(m_iInt2);
  m_AuxOutCfg.auxSwitchTime = sel(IDC_TS_COMBO1, m_AuxOutCfg.auxSwitchTime);
  m_AuxOutCfg.alarmOutChannel = sel(IDC_TS_COMBO2, m_AuxOutCfg.alarmOutChannel);
  m_AuxOutCfg.alarmChanSwitchTime = sel(IDC_TS_COMBO3, m_AuxOutCfg.alarmChanSwitchTime);
  if (!MVNET_SetDVRConfig(loginId(), MVNET_SET_AUXOUTCFG_V30, 0, &m_AuxOutCfg, sizeof(m_AuxOutCfg))) {
    addLog(m_iDeviceIndex, 2, "MVNET_SET_AUXOUTCFG_V30");
    return;
  }
  addLog(m_iDeviceIndex, 1, "MVNET_SET_AUXOUTCFG %s", auxText(m_AuxOutCfg).c_str());
}

void CDlgTest::OnBtnDecodeMode() {
  g_bSdkDecode = g_bSdkDecode ? 0 : 1;
  showDecodeMode();
}

void CDlgTest::OnBtnSoundShare() {
  if (g_bSoundShare) {
    MVNET_SetAudioMode(1);
    g_bSoundShare = 0;
    // Logged under device -1, since the sound mode belongs to the client and not to one device.
    addLog(-1, 1, "MONOPOLIZE_MODE");
  } else {
    MVNET_SetAudioMode(2);
    addLog(-1, 1, "SHARE_MODE");
    g_bSoundShare = 1;
  }
}

void CDlgTest::OnBtnStandardCB() { g_bStdDataCallback = g_bStdDataCallback ? 0 : 1; }

void CDlgTest::OnBtnSdkLog() {
  char out[88] = {};
  if (!MVNET_GetDeviceAbility(loginId(), 529, nullptr, 0, out, sizeof(out))) {
    // Only a failed request opens a box. A null message is replaced by an empty one before it is
    // shown.
    const char* text = MVNET_GetErrorMsg(nullptr);
    MessageBox(text ? text : "");
  }
}

void CDlgTest::OnBtnRecordFormat() {
  CDlgRecordFormatCfg dlg;
  dlg.DoModal();
}

BEGIN_MESSAGE_MAP(CDlgRecordFormatCfg, CDialog)
  ON_BN_CLICKED(IDC_RF_SAVE, OnBtnSave)
  ON_BN_CLICKED(IDCANCEL, OnBtnCancel)
END_MESSAGE_MAP()

void CDlgRecordFormatCfg::OnBtnSave() {
  // Saving leaves the dialog open; OnBtnCancel is what ends it.
  g_RecordFileFormat = static_cast<CComboBox*>(GetDlgItem(IDC_RF_FORMAT))->GetCurSel();
}
