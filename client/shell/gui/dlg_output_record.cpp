// Local recording and snapshots of a preview window: record files named by channel and time in
// the day's record folder, cut into pieces of the record-file length, and BMP snapshots of the
// next shown picture.
#include <shell/record_drives.h>
#include <shell/record_timers.h>

#include <Movira.h>
#include <MVNetSDK.h>
#include <TamCard.h>

#include <string>
#include <vector>

#include "dlg_output.h"
#include "mirovar_dlg.h"

namespace {


// The next record file of a window's channel, opened at t.
std::string recordName(const CHANNEL_RECORD& ch, const SYSTEMTIME& t) {
  if (!ValidChannel(ch.deviceIndex, ch.channelIndex)) return {};
  const DEVICE_RECORD& dev = g_DeviceTable[ch.deviceIndex];
  const int subStream = (static_cast<uint32_t>(ch.linkMode) >> 31) & 1;
  return client::RecordFileName(LOCAL_SETTINGS.recordDir, dev.address,
                                dev.startChannel + ch.channelIndex, subStream, t);
}

void postChannelState(int d, int c) {
  if (g_pMainDlg && ValidChannel(d, c))
    PostMessage(g_pMainDlg->MainWindowHandle(), WM_CHANNEL_STATE, static_cast<WPARAM>(d),
                static_cast<LPARAM>(c));
}

// Opens the next record file; true when the library took it.
bool openRecordFile(CDlgOutput& w, const SYSTEMTIME& t) {
  std::string name = recordName(w.m_struChanInfo, t);
  BOOL ok = !name.empty() && MVNET_SaveRealData_V30(w.m_lPlayHandle.load(),
                                          static_cast<DWORD>(g_RecordFileFormat), name.data());
  WindowLog(&w, ok ? 1 : 2, "MVNET_SaveRealData_V30:Filename = %s", name.c_str());
  if (!ok) return false;
  w.m_lSplitTime = static_cast<time_t>(client::LocalSeconds(t) +
                                       int64_t{LOCAL_SETTINGS.recordFileMinutes} * 60);
  w.m_bRecord = 1;
  return true;
}

}  // namespace

void CDlgOutput::StartLocalRecord() {
  SYSTEMTIME t;
  GetLocalTime(&t);
  if (!openRecordFile(*this, t)) return;
  const int d = m_struChanInfo.deviceIndex, c = m_struChanInfo.channelIndex;
  g_DeviceTable[d].channels[c].recording = 1;
  postChannelState(d, c);
}

void CDlgOutput::StopLocalRecord() {
  BOOL ok = MVNET_StopSaveRealData(m_lPlayHandle.load());
  WindowLog(this, ok ? 1 : 2, "MVNET_StopSaveRealData");
  m_bRecord = 0;
  const int d = m_struChanInfo.deviceIndex, c = m_struChanInfo.channelIndex;
  if (ValidChannel(d, c)) g_DeviceTable[d].channels[c].recording = 0;
  postChannelState(d, c);
}

void CDlgOutput::SplitLocalRecord() {
  SYSTEMTIME t;
  GetLocalTime(&t);
  if (m_bRecord) {
    BOOL ok = MVNET_StopSaveRealData(m_lPlayHandle.load());
    WindowLog(this, ok ? 1 : 2, "MVNET_StopSaveRealData");
  }
  if (m_lPlayHandle.load() < 0) return;
  // A failed open leaves the flags and the split time: the next split tick tries again. The
  // channel stays marked as recording throughout.
  openRecordFile(*this, t);
}

void CDlgOutput::CardSnapshot() {
  // The card's own copy of what it shows; nothing is logged.
  const LONG cs = m_lCardStream;
  if (cs == -1) return;
  const int d = m_struChanInfo.deviceIndex, c = m_struChanInfo.channelIndex;
  if (!ValidChannel(d, c)) return;
  SYSTEMTIME t;
  GetLocalTime(&t);
  const DEVICE_RECORD& dev = g_DeviceTable[d];
  std::string name = client::PreviewPictureName(true, LOCAL_SETTINGS.pictureDir, dev.address,
                                                dev.startChannel + c, t, GetTickCount());
  ULONG width = 0, height = 0;
  if (name.empty() || HW_GetPictureSize(cs, &width, &height) != 0) return;
  // The card's pictures are at most D1; a larger answer is not a picture.
  if (width == 0 || height == 0 || width > 2048 || height > 2048) return;
  const ULONG size = width * height * 3 / 2;
  std::vector<BYTE> picture(size);
  if (HW_GetYV12Image(cs, picture.data(), size) == 0)
    HW_ConvertToBmpFile(picture.data(), size, width, height, name.data(), 0);
}

void PreviewDisplayCallback(LONG port, char* picture, LONG size, LONG width, LONG height, LONG,
                            LONG type, LONG) {
  if (port < 0) return;
  int w = -1;
  for (int i = 0; i < MAX_OUTPUT_WINDOWS; ++i)
    if (g_OutputWindows[i].m_lPort.load() == port) {
      w = i;
      break;
    }
  if (w < 0 || g_PreviewCaptureFlags[w].load() == 0) return;
  CDlgOutput& win = g_OutputWindows[w];
  const int d = win.m_struChanInfo.deviceIndex, c = win.m_struChanInfo.channelIndex;
  CMirovarDlg* main = mainDlg();
  if (ValidChannel(d, c)) {
    SYSTEMTIME t;
    GetLocalTime(&t);
    const DEVICE_RECORD& dev = g_DeviceTable[d];
    std::string name = client::PreviewPictureName(false, LOCAL_SETTINGS.pictureDir, dev.address,
                                                  dev.startChannel + c, t, GetTickCount());
    BOOL ok = !name.empty() && Movik_ConvertToBmpFile(picture, size, width, height, type, name.data());
    if (main) {
      if (ok)
        main->AddLog(main->GetCurDeviceIndex(), 3, "Movik_ConvertToBmpFile [%s]", name.c_str());
      else
        main->AddLog(main->GetCurDeviceIndex(), 4, "Movik_ConvertToBmpFile");
    }
  }
  g_PreviewCaptureFlags[w].store(0);
}
