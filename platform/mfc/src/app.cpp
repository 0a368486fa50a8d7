#include <mfc/app.h>

#include <QApplication>
#include <QDeadlineTimer>
#include <QPixmap>
#include <QScreen>
#include <QThread>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "internal.h"
#include <gdi/window.h>
#include <mfc/dialog.h>

namespace {
CWinApp* gApp = nullptr;
// Made by the layer; a test application is left to the process end, never destroyed during it.
QApplication* gQtApp = nullptr;
int gArgc = 1;
char gArg0[] = "mv";
char* gArgv[] = {gArg0, nullptr};
}  // namespace

CWinApp::CWinApp(const char* appName) : appName_(appName != nullptr ? appName : "") {
  gApp = this;
  m_pszAppName = appName_.c_str();
  m_lpCmdLine = cmdLine_.data();
}

CWinApp::~CWinApp() {
  if (gApp == this) gApp = nullptr;
}

int CWinApp::Run() {
  exitCode_ = QApplication::exec();
  return ExitInstance();
}

CWinApp* AfxGetApp() { return gApp; }
CWnd* AfxGetMainWnd() { return gApp != nullptr ? gApp->m_pMainWnd : nullptr; }
const char* AfxGetAppName() { return gApp != nullptr && gApp->m_pszAppName != nullptr ? gApp->m_pszAppName : ""; }
HINSTANCE AfxGetInstanceHandle() { return gApp != nullptr ? gApp->m_hInstance : nullptr; }
void AfxEnableControlContainer() {}
BOOL AfxOleInit() { return TRUE; }

int AfxWinMain(int argc, char** argv) {
  if (std::getenv(mfc::kListTemplatesVariable) != nullptr) {
    for (UINT id : mfc::dialogTemplateIds()) std::printf("template %u\n", id);
    for (UINT id : mfc::refusedDialogTemplates()) std::printf("refused %u\n", id);
    return std::fflush(stdout) == 0 ? 0 : 1;
  }
  bool own = QCoreApplication::instance() == nullptr;
  if (own) {
    gQtApp = new QApplication(argc, argv);
    mfc::useDialogFont();
  }
  mfc::tellDesktopSize();
  CWinApp* app = gApp;
  if (app == nullptr) return 1;
  std::string exe = argc > 0 && argv[0] != nullptr ? argv[0] : "";
  size_t slash = exe.find_last_of('/');
  app->exeName_ = slash == std::string::npos ? exe : exe.substr(slash + 1);
  if (app->appName_.empty()) app->appName_ = app->exeName_;
  app->m_pszAppName = app->appName_.c_str();
  app->m_pszExeName = app->exeName_.c_str();
  app->cmdLine_.clear();
  for (int i = 1; i < argc; ++i) {
    if (i > 1) app->cmdLine_ += ' ';
    app->cmdLine_ += argv[i];
  }
  app->m_lpCmdLine = app->cmdLine_.data();
  int code = 0;
  if (app->InitInstance()) {
    code = app->Run();
  } else {
    code = app->ExitInstance();
  }
  if (own) {
    // While the layer's tables still exist: the remaining windows go with the application.
    delete gQtApp;
    gQtApp = nullptr;
  }
  return code;
}

namespace mfc {

void ensureApplication() {
  if (QCoreApplication::instance() != nullptr) {
    tellDesktopSize();
    return;
  }
  if (std::getenv("QT_QPA_PLATFORM") == nullptr) setenv("QT_QPA_PLATFORM", "offscreen", 0);
  gQtApp = new QApplication(gArgc, gArgv);
  useDialogFont();
  tellDesktopSize();
}

void tellDesktopSize() {
  if (QScreen* s = QGuiApplication::primaryScreen()) gdi::setDesktopSize(s->geometry().width(), s->geometry().height());
}

void processEvents(int limitMs) {
  QDeadlineTimer deadline(limitMs);
  // A few rounds: handlers of one round post the next (messages, timers, paints). The first
  // round always runs: what was queued before the call is handled even when the thread got no
  // time until the limit had passed.
  for (int round = 0; round < 8 && (round == 0 || !deadline.hasExpired()); ++round) {
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  }
}

bool pumpUntil(const std::function<bool()>& cond, int timeoutMs) {
  QDeadlineTimer deadline(timeoutMs);
  while (!cond()) {
    if (deadline.hasExpired()) return false;
    processEvents(10);
    // What is waited on is mostly other threads' work, which queues nothing here: sleep a little
    // instead of spinning, so those threads get the processor.
    if (!cond()) QThread::msleep(1);
  }
  return true;
}

bool grabWindow(CWnd* wnd, const char* pngPath) {
  if (wnd == nullptr || wnd->widget() == nullptr || pngPath == nullptr) return false;
  processEvents();
  return wnd->widget()->grab().save(QString::fromUtf8(pngPath), "PNG");
}

}  // namespace mfc
