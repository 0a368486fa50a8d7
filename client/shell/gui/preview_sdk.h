// The preview window's calls into the network library's live-view extras (library decode, its
// sound, pause, drawing, picture parameters, card output, 3D zoom) and into the main window's
// layout, gathered in one place. Each returns what the library call returned (TRUE for success).
// GUI thread.
#pragma once

#include <shell/client_records.h>
#include <shell/preview_window.h>

#include <win/types.h>

class CDlgOutput;
class CMirovarDlg;

namespace preview_sdk {

// Library decode onto the decoder card: MVNET_RealPlay_Card with the window's place.
LONG realPlayCard(DEVICE_RECORD& dev, const CHANNEL_RECORD& channel, LONG number, CDlgOutput& w);
BOOL setPlayerBufNumber(LONG handle, int frames);
BOOL throwBFrame(LONG handle, int count);
BOOL getVideoEffect(LONG handle, VIDEO_PARAMS* out);
// Registers (or removes) ZoomRectDrawCallback on a library-decoded preview.
BOOL registerDrawFun(LONG handle, bool on);
BOOL selZoomIn(LONG handle, SEL_ZOOM_FRAME* frame);
BOOL selZoomInEx(LONG loginId, LONG channel, SEL_ZOOM_FRAME* frame);
BOOL realPlayPause(LONG handle);
BOOL realPlayRestart(LONG handle, HWND window);
void restoreSurfaceCard();

// Sound of a library-decoded preview (exclusive or shared); failures are logged here. False
// when the sound did not change.
bool openSound(CDlgOutput& w, WORD volume);
bool closeSound(CDlgOutput& w);
// Sound of a preview on the decoder card (the card stream's own, or the library's).
bool startCardSound(CDlgOutput& w, WORD volume);
bool stopCardSound(CDlgOutput& w);

// The main window's layout and the PTZ panel's picture parameters.
void arrangeOutputs(CMirovarDlg& main, int count);
void fullScreen(CMirovarDlg& main, BOOL on);
void showVideoParams(CMirovarDlg& main, int windowIndex);

}  // namespace preview_sdk
