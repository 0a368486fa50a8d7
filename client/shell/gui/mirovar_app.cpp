#include "mirovar_app.h"

#include <MVNetSDK.h>
#include <decoder/passive_slots.h>

#include "mirovar_dlg.h"

BOOL CMirovarApp::InitInstance() {
  AfxEnableControlContainer();
  Enable3dControls();
  Gdiplus::GdiplusStartupInput input;
  Gdiplus::GdiplusStartup(&m_gdiplusToken, &input, nullptr);
  MVNET_Init();
  client::installStopSignals();
  CMirovarDlg dlg(m_lpCmdLine);
  m_pMainWnd = &dlg;
  dlg.DoModal();
  m_pMainWnd = nullptr;
  // The application ends when the main window closes.
  return FALSE;
}

int CMirovarApp::ExitInstance() {
  // Passive decoding's feeders, real plays and source logins end while the library is there.
  decoder::passiveSlots().endAll();
  MVNET_Cleanup();
  Gdiplus::GdiplusShutdown(m_gdiplusToken);
  return CWinApp::ExitInstance();
}
