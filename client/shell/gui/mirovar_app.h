// The client's application object: starts GDI+ and the network library and runs the main window.
#pragma once

#include <mfc/mfc.h>

class CMirovarApp : public CWinApp {
 public:
  CMirovarApp() : CWinApp("MV08") {}
  BOOL InitInstance() override;
  int ExitInstance() override;

 private:
  ULONG_PTR m_gdiplusToken = 0;
};
