// The main window moved: when it crosses onto the second monitor (or back), the players of the
// visible live windows are told which display device shows them.
#include <algorithm>

#include <Movira.h>

#include "dlg_output.h"
#include "mirovar_dlg.h"

LRESULT CMirovarDlg::OnMainMoved(WPARAM, LPARAM) {
  RECT r{};
  GetWindowRect(&r);
  if (r.left < 0) return 0;
  const int second = (r.left + r.right > 2 * m_iScreenWidth || r.top + r.bottom > 2 * m_iScreenHeight)
                         ? 1 : 0;
  if (second == m_iSecondMonitor) return 0;
  if (m_iPage == 0 && Movik_GetDDrawDeviceTotalNums() >= 1) {
    const int visible = std::min(m_iWndCount, MAX_OUTPUT_WINDOWS);
    for (int i = 0; i < visible; ++i) {
      CDlgOutput& w = g_OutputWindows[i];
      const LONG handle = w.m_lPlayHandle.load();
      if (handle < 0) continue;
      LONG port = w.m_lPort.load();
      if (port < 0) port = MVNET_GetRealPlayerIndex(handle);
      if (port < 0) return 0;  // no player to move: the flag stays, nothing is repainted
      if (Movik_SetDDrawDevice(port, static_cast<DWORD>(second + 1)))
        AddLog(m_iCurDeviceIndex, 3, "Movik_SetDDrawDevice output[%d]", i);
      else
        AddLog(m_iCurDeviceIndex, 4, "Movik_SetDDrawDevice output[%d] err[%d]", i,
               static_cast<int>(Movik_GetLastError(port)));
    }
  }
  // The remote-file and by-time pages' player follows (pages 0 and 2 of the pane).
  const int pane = m_iPage == 2 && m_pDlgPlayBack ? m_pDlgPlayBack->currentPage() : -1;
  if ((pane == 0 || pane == 2) && Movik_GetDDrawDeviceTotalNums() >= 1) {
    const LONG handle = m_pDlgPlayBack->currentPlaybackHandle();
    // Without a playback nothing moves, the flag stays as it was.
    if (handle < 0) return 0;
    const int port = MVNET_GetPlayBackPlayerIndex(handle);
    AddLog(m_iCurDeviceIndex, 1, "lTmpHandle is %d", port);
    if (port >= 0) {
      if (Movik_SetDDrawDevice(port, static_cast<DWORD>(second + 1)))
        AddLog(m_iCurDeviceIndex, 3, "Movik_SetDDrawDevice playback");
      else
        AddLog(m_iCurDeviceIndex, 4, "Movik_SetDDrawDevice playback err[%d]",
               static_cast<int>(Movik_GetLastError(port)));
    }
  }
  m_iSecondMonitor = second;
  // The local-file page plays on the player's fixed port.
  if (pane == 1) {
    AddLog(m_iCurDeviceIndex, 1, "iTmpMonitorNum is %d", static_cast<int>(Movik_GetDDrawDeviceTotalNums()));
    if (!Movik_SetDDrawDevice(kMovikFilePort, static_cast<DWORD>(second + 1)))
      AddLog(m_iCurDeviceIndex, 4, "Movik_SetDDrawDevice local file err[%d]",
             static_cast<int>(Movik_GetLastError(kMovikFilePort)));
  }
  Invalidate();
  if (LOCAL_SETTINGS.useDecodeCard) MVNET_RefreshSurface_Card();
  UpdateWindow();
  return 0;
}
