/*
 * Carries a preview window's requests to the network library or the decoder card, taking the
 * handles, the place on screen and the sound state from the window passed in. Library-decoded
 * sound goes shared or exclusive by g_bSoundShare; card sound goes through the card stream or the
 * library by g_bSdkDecode and m_lCardStream. A stop must see the same flags as its start, or it
 * takes the other route. The closing functions read m_bSound but nothing here sets it, so the
 * caller has to keep it current.
 */
#include "preview_sdk.h"

#include <MVNetSDK.h>
#include <TamCard.h>

#include "dlg_output.h"
#include "mirovar_dlg.h"

namespace preview_sdk {

namespace {
// The library's draw callback has an unsigned user word; the zoom drawing needs none.
void zoomDraw(LONG handle, HDC dc, DWORD) { ZoomRectDrawCallback(handle, dc, 0); }

// Files the entry under the window's device, and drops it while there is no main window. The text
// goes through "%s", so a percent sign in it is not read as a format.
void logDevice(CDlgOutput& w, int level, const char* text) {
  if (g_pMainDlg) g_pMainDlg->AddLog(w.m_struChanInfo.deviceIndex, level, "%s", text);
}
}  // namespace

// The channel record gives only its link mode; the channel number comes separately from the
// caller. Fields not set below stay zero through info{}.
LONG realPlayCard(DEVICE_RECORD& dev, const CHANNEL_RECORD& channel, LONG number, CDlgOutput& w) {
  CARD_PREVIEW_INFO info{};
  info.channel = number;
  info.linkMode = channel.linkMode;
  info.multicastIP = dev.multicastAddress;
  info.showOnScreen = w.m_iCardToScreen;  // 1 but in a window the layout hides
  info.toVideoOutput = 1;
  info.left = w.m_iDispLeft;
  info.top = w.m_iDispTop;
  info.width = w.m_iDispWidth;
  info.height = w.m_iDispHeight;
  return MVNET_RealPlay_Card(dev.loginId, &info, w.m_iWndIndex);
}

// The count becomes unsigned, so it must not be negative: -1 would ask for 4294967295 frames.
BOOL setPlayerBufNumber(LONG handle, int frames) {
  return MVNET_SetPlayerBufNumber(handle, static_cast<DWORD>(frames));
}
BOOL throwBFrame(LONG handle, int count) { return MVNET_ThrowBFrame(handle, static_cast<DWORD>(count)); }

// On failure *out keeps its old contents. The four values are placed by position, so their order
// must follow the fields of VIDEO_PARAMS.
BOOL getVideoEffect(LONG handle, VIDEO_PARAMS* out) {
  DWORD b = 0, c = 0, s = 0, h = 0;
  if (!MVNET_ClientGetVideoEffect(handle, &b, &c, &s, &h)) return FALSE;
  *out = VIDEO_PARAMS{static_cast<int32_t>(b), static_cast<int32_t>(c), static_cast<int32_t>(s),
                      static_cast<int32_t>(h)};
  return TRUE;
}

BOOL registerDrawFun(LONG handle, bool on) {
  return MVNET_RigisterDrawFun(handle, on ? zoomDraw : nullptr, 0);
}
BOOL selZoomIn(LONG handle, SEL_ZOOM_FRAME* frame) { return MVNET_PTZSelZoomIn(handle, frame); }
// Addresses the channel through the login, so unlike selZoomIn it needs no live-view handle.
BOOL selZoomInEx(LONG loginId, LONG channel, SEL_ZOOM_FRAME* frame) {
  return MVNET_PTZSelZoomIn_EX(loginId, channel, frame);
}
BOOL realPlayPause(LONG handle) { return MVNET_RealPlayPause(handle); }
BOOL realPlayRestart(LONG handle, HWND window) { return MVNET_RealPlayRestart(handle, window); }
void restoreSurfaceCard() { MVNET_RestoreSurface_Card(); }

bool openSound(CDlgOutput& w, WORD volume) {
  const LONG handle = w.m_lPlayHandle;
  if (g_bSoundShare) {
    if (!MVNET_OpenSoundShare(handle)) {
      logDevice(w, 2, "MVNET_OpenSoundShare");
      return false;
    }
  } else if (!MVNET_OpenSound(handle)) {
    logDevice(w, 2, "MVNET_OpenSound");
    return false;
  }
  // A refused volume is only logged: the sound is already open, and false would tell the caller
  // that it is not.
  if (!MVNET_Volume(handle, volume)) logDevice(w, 2, "MVNET_Volume");
  return true;
}

bool closeSound(CDlgOutput& w) {
  // Exclusive sound is the library's one output: only the window that has it closes it.
  if (!g_bSoundShare) {
    // A window without sound returns true without a call, because CloseSound takes no handle and
    // would silence whichever window has the output.
    if (w.m_bSound && !MVNET_CloseSound()) {
      WindowLog(&w, 2, "MVNET_CloseSound");
      return false;
    }
    return true;
  }
  if (w.m_bSound && !MVNET_CloseSoundShare(w.m_lPlayHandle)) {
    WindowLog(&w, 2, "MVNET_CloseSoundShare");
    return false;
  }
  return true;
}

bool startCardSound(CDlgOutput& w, WORD volume) {
  const LONG handle = w.m_lPlayHandle;
  const LONG cs = w.m_lCardStream;
  // The card calls return 0 for success and an error code otherwise, the reverse of the MVNET
  // calls further down. Streams share outputs in pairs: cs / 2 gives 3 for both 6 and 7.
  if (!g_bSdkDecode && cs != -1) {
    // The client decodes onto the card: the card's own sound, to its output and the speakers.
    if (int r = SetDecoderAudioOutput(static_cast<UINT>(cs), TRUE, static_cast<UINT>(cs / 2))) {
      WindowLog(&w, 4, "SetDecoderAudioOutput err[%d]", r);
      return false;
    }
    if (int r = HW_SetAudioPreview(cs, TRUE)) {
      WindowLog(&w, 4, "HW_SetAudioPreview err[%d]", r);
      return false;
    }
    if (int r = HW_SetVolume(cs, volume & 0xFFFF)) {
      WindowLog(&w, 4, "HW_SetVolume err[%d]", r);
      return false;
    }
    return true;
  }
  if (!MVNET_OpenSound_Card(handle)) {
    WindowLog(&w, 2, "MVNET_OpenSound_Card");
    return false;
  }
  if (!MVNET_AudioPreview_Card(handle, TRUE)) {
    WindowLog(&w, 2, "MVNET_AudioPreview_Card");
    return false;
  }
  if (!MVNET_SetVolume_Card(handle, volume)) {
    WindowLog(&w, 2, "MVNET_SetVolume_Card");
    return false;
  }
  return true;
}

bool stopCardSound(CDlgOutput& w) {
  if (!w.m_bSound) return true;  // nothing was opened
  const LONG cs = w.m_lCardStream;
  if (w.m_bSound && !g_bSdkDecode && cs != -1) {
    // The sound came from the card stream.
    if (int r = HW_SetAudioPreview(cs, FALSE)) {
      WindowLog(&w, 4, "HW_SetAudioPreview err[%x]", r);
      return false;
    }
    return true;
  }
  // The library route needs a live play handle; with the preview gone there is nothing to close,
  // which counts as success.
  if (!w.IsPreviewing()) return true;
  if (!MVNET_CloseSound_Card(w.m_lPlayHandle)) {
    WindowLog(&w, 2, "MVNET_CloseSound_Card");
    return false;
  }
  return true;
}

void arrangeOutputs(CMirovarDlg& main, int count) { main.ArrangeOutputs(count); }
void fullScreen(CMirovarDlg& main, BOOL on) { main.FullScreen(on); }
// Does nothing while the control pane does not exist.
void showVideoParams(CMirovarDlg& main, int windowIndex) {
  if (main.outputCtrlPane()) main.outputCtrlPane()->ShowWindowParams(windowIndex);
}

}  // namespace preview_sdk
