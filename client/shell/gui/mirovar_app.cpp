#include "mirovar_app.h"

#include <MVNetSDK.h>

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
  MVNET_Cleanup();
  Gdiplus::GdiplusShutdown(m_gdiplusToken);
  return CWinApp::ExitInstance();
}
