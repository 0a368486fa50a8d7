// Local recording and snapshots of a preview window: the recording engineer's part; these are the
// forms the window needs until the network library records live streams.
#include "dlg_output.h"

#include "mirovar_dlg.h"

void CDlgOutput::StartLocalRecord() {}

void CDlgOutput::StopLocalRecord() {
  const int d = m_struChanInfo.deviceIndex;
  const int c = m_struChanInfo.channelIndex;
  m_bRecord = 0;
  if (d >= 0 && d < MAX_DEVICES && c >= 0 && c < MAX_CHANNELS) {
    g_DeviceTable[d].channels[c].recording = 0;
    if (g_pMainDlg) g_pMainDlg->PostMessage(WM_CHANNEL_STATE, static_cast<WPARAM>(d), static_cast<LPARAM>(c));
  }
}

void CDlgOutput::SplitLocalRecord() {}

void CDlgOutput::CardSnapshot() {}

void PreviewDisplayCallback(LONG, char*, LONG, LONG, LONG, LONG, LONG, LONG) {}
