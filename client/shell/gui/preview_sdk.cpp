#include "preview_sdk.h"

#include <MVNetSDK.h>

#include "dlg_output.h"
#include "mirovar_dlg.h"

namespace preview_sdk {

// Library decode and its extras are not served by this build of the network library: every call
// fails as the library would for a handle it cannot serve.
LONG realPlayCard(DEVICE_RECORD&, const CHANNEL_RECORD&, LONG, CDlgOutput&) { return -1; }
BOOL setPlayerBufNumber(LONG, int) { return FALSE; }
BOOL throwBFrame(LONG, int) { return FALSE; }
BOOL getVideoEffect(LONG, VIDEO_PARAMS*) { return FALSE; }
BOOL registerDrawFun(LONG, bool) { return FALSE; }
BOOL selZoomIn(LONG, SEL_ZOOM_FRAME*) { return FALSE; }
BOOL selZoomInEx(LONG, LONG, SEL_ZOOM_FRAME*) { return FALSE; }
BOOL realPlayPause(LONG) { return FALSE; }
BOOL realPlayRestart(LONG, HWND) { return FALSE; }
void restoreSurfaceCard() {}

bool openSound(CDlgOutput& w, WORD) {
  if (g_pMainDlg)
    g_pMainDlg->AddLog(w.m_struChanInfo.deviceIndex, 2, g_bSoundShare ? "MVNET_OpenSoundShare" : "MVNET_OpenSound");
  return false;
}

bool closeSound(CDlgOutput& w) { return !w.m_bSound; }

bool startCardSound(CDlgOutput& w, WORD) {
  WindowLog(&w, 4, "SetDecoderAudioOutput err[%d]", -1);
  return false;
}

bool stopCardSound(CDlgOutput& w) { return !w.m_bSound; }

void arrangeOutputs(CMirovarDlg& main, int count) { main.ArrangeOutputWindows(count); }
void fullScreen(CMirovarDlg&, BOOL) {}
void showVideoParams(CMirovarDlg& main, int windowIndex) {
  if (main.m_pDlgOutputCtrl) main.m_pDlgOutputCtrl->ShowWindowParams(windowIndex);
}

}  // namespace preview_sdk
