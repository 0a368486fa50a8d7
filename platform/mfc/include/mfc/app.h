// The application object: one per program, constructed statically by the program; AfxWinMain
// (called from the mfcmain library's main) creates the Qt application, runs InitInstance, the
// event loop when InitInstance returns TRUE, and ExitInstance.
#pragma once

#include <functional>
#include <string>

#include <mfc/wnd.h>

class CWinApp {
 public:
  explicit CWinApp(const char* appName = nullptr);
  virtual ~CWinApp();
  CWinApp(const CWinApp&) = delete;
  CWinApp& operator=(const CWinApp&) = delete;

  virtual BOOL InitInstance() { return TRUE; }
  virtual int ExitInstance() { return exitCode_; }
  virtual int Run();

  HICON LoadIcon(UINT) const { return nullptr; }
  void SetRegistryKey(const char*) {}
  BOOL Enable3dControls() { return TRUE; }
  BOOL Enable3dControlsStatic() { return TRUE; }

  CWnd* m_pMainWnd = nullptr;
  // The command line without the program name, its arguments joined by single blanks.
  char* m_lpCmdLine = nullptr;
  const char* m_pszAppName = nullptr;
  const char* m_pszExeName = nullptr;
  HINSTANCE m_hInstance = nullptr;

 private:
  friend int AfxWinMain(int argc, char** argv);
  std::string appName_;
  std::string exeName_;
  std::string cmdLine_;
  int exitCode_ = 0;
};

CWinApp* AfxGetApp();
CWnd* AfxGetMainWnd();
const char* AfxGetAppName();
HINSTANCE AfxGetInstanceHandle();
void AfxEnableControlContainer();
BOOL AfxOleInit();
// Runs the program's application object. Returns the exit code.
int AfxWinMain(int argc, char** argv);

namespace mfc {
// Creates a QApplication (offscreen unless QT_QPA_PLATFORM says otherwise) when none exists; for
// tests and tools that use the layer without an application object.
void ensureApplication();
// Tells the layers below Qt the desktop's size (the simulated display's screen follows it).
void tellDesktopSize();
// Runs queued events (posted messages, timers due, paints) until none is left, or until limitMs of
// real time has passed.
void processEvents(int limitMs = 50);
// Runs events until cond() holds or timeoutMs of real time has passed; returns cond(). For waits
// on other threads: processEvents returns at once when nothing is queued yet.
bool pumpUntil(const std::function<bool()>& cond, int timeoutMs = 10000);
// Saves what the window shows (with its children) as a PNG file; false when it has no window or
// the file cannot be written.
bool grabWindow(CWnd* wnd, const char* pngPath);
}  // namespace mfc
