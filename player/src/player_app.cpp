/*
 * Starts and ends the program around one modal main window, and holds the about and help dialogs.
 * InitInstance prepares COM and the artwork, reads a file path from the command line, hands it to
 * the window and runs it until it closes. The path is set before DoModal because the window opens
 * it while it is being initialised.
 */
#include "player_app.h"

#include <Movira.h>
#include <dshow/dshow.h>

#include <cstdio>
#include <cstdlib>

#include <mfc/dialog.h>

#include "artwork.h"
#include "own_controls.h"
#include "player_dlg.h"
#include "resource.h"

using namespace mfc;

namespace player {

MFC_DIALOG_TEMPLATE({IDD_ABOUTBOX, "关于 Reelto_CN", 360, 140, Units::Pixels, 0, {
  {IDC_ABOUT_ICON, Kind::Frame, "", 16, 20, 32, 32, 0},
  {IDC_ABOUT_TEXT, Kind::Static, "", 60, 20, 290, 60, 0},
  {IDOK, Kind::DefButton, "确定", 270, 100, 80, 26, 0},
}});

MFC_DIALOG_TEMPLATE({IDD_HELP, "帮助", 360, 420, Units::Pixels, 0, {
  {0, Kind::GroupBox, "命令行参数", 10, 8, 340, 50, 0},
  {0, Kind::Static, "使用方法:Reelto_CN.exe \"路径名\"", 20, 28, 320, 20, 0},
  {0, Kind::GroupBox, "快捷键", 10, 66, 340, 300, 0},
  {0, Kind::Static, "左击双击:      正常视图<->全屏", 20, 86, 320, 20, 0},
  {0, Kind::Static, "空格:                       播放<->暂停", 20, 108, 320, 20, 0},
  {0, Kind::Static, ".(句号):                   停止", 20, 130, 320, 20, 0},
  {0, Kind::Static, "方向左键:              单帧回退", 20, 152, 320, 20, 0},
  {0, Kind::Static, "方向右键:              单帧步进", 20, 174, 320, 20, 0},
  {0, Kind::Static, "方向上键:              音量增加", 20, 196, 320, 20, 0},
  {0, Kind::Static, "方向下键:              音量减小", 20, 218, 320, 20, 0},
  {0, Kind::Static, "Ctrl+方向左键:      调至第一帧", 20, 240, 320, 20, 0},
  {0, Kind::Static, "Ctrl+方向右键:      调至最末帧", 20, 262, 320, 20, 0},
  {0, Kind::Static, "Ctrl + O:                  打开文件", 20, 284, 320, 20, 0},
  {0, Kind::Static, "Ctrl + C:                  关闭文件", 20, 306, 320, 20, 0},
  {0, Kind::Static, "Ctrl + L:                  文件定位", 20, 328, 320, 20, 0},
  {IDOK, Kind::DefButton, "确定", 270, 380, 80, 26, 0},
}});

namespace {
class CAboutDlg : public CDialog {
 public:
  explicit CAboutDlg(CWnd* owner) : CDialog(IDD_ABOUTBOX, owner) {}
  BOOL OnInitDialog() override {
    CDialog::OnInitDialog();
    // The version packs four parts into one number, a byte each, and they are printed in hex:
    // 0x04010A02 shows as 4.1.a.2.
    const DWORD v = Movik_GetSdkVersion();
    char text[160];
    std::snprintf(text, sizeof text, "Reelto_CN.exe 版本: %s\n\rMovira.dll    版本: %x.%x.%x.%x", "6.0.0.4",
                  static_cast<unsigned>(v >> 24), static_cast<unsigned>((v >> 16) & 0xFF),
                  static_cast<unsigned>((v >> 8) & 0xFF), static_cast<unsigned>(v & 0xFF));
    SetDlgItemText(IDC_ABOUT_TEXT, text);
    showIcon(GetDlgItem(IDC_ABOUT_ICON), IDR_MAINFRAME);
    return TRUE;
  }
};
}  // namespace

void showAbout(CWnd* owner) {
  CAboutDlg about(owner);
  about.DoModal();
}

// Call before a window loads an icon or bitmap; repeated calls do nothing.
void prepareResources() {
  static bool done = false;
  if (done) return;
  done = true;
  registerArtwork();
}

// Scans argument by argument and returns the first that is neither empty nor a switch. For -x
// "C:\my clips\a.mp4" b.mp4 it skips -x and returns C:\my clips\a.mp4, the quotes keeping the
// space.
std::string fileFromCommandLine(const char* commandLine) {
  std::string s = commandLine != nullptr ? commandLine : "";
  size_t i = 0;
  while (i < s.size()) {
    while (i < s.size() && s[i] == ' ') ++i;
    if (i >= s.size()) break;
    std::string arg;
    if (s[i] == '"') {
      // A missing closing quote makes the rest of the line the argument.
      const size_t end = s.find('"', i + 1);
      arg = s.substr(i + 1, end == std::string::npos ? std::string::npos : end - i - 1);
      i = end == std::string::npos ? s.size() : end + 1;
    } else {
      const size_t end = s.find(' ', i);
      arg = s.substr(i, end == std::string::npos ? std::string::npos : end - i);
      i = end == std::string::npos ? s.size() : end;
    }
    // Switches start with '-' (a leading '/' is a path here).
    if (!arg.empty() && arg[0] != '-') return arg;
  }
  return {};
}

BOOL CPlayerApp::InitInstance() {
  // The sound layer's SDL would otherwise take SIGINT and SIGTERM for itself, and the player
  // would not end when asked to.
  ::setenv("SDL_NO_SIGNAL_HANDLERS", "1", 0);
  // COM must be up before the window opens a file, since the filter graph is created through it.
  AfxEnableControlContainer();
  Enable3dControls();
  CoInitialize(nullptr);
  prepareResources();
  CPlayerDlg dlg;
  // The dialog lives on this stack, so the pointer is cleared again before it goes.
  m_pMainWnd = &dlg;
  dlg.currentPath = fileFromCommandLine(m_lpCmdLine);
  dlg.DoModal();
  m_pMainWnd = nullptr;
  // FALSE tells the framework not to start a message loop: the modal dialog has already run its
  // own.
  return FALSE;
}

int CPlayerApp::ExitInstance() {
  // Balances the CoInitialize of InitInstance, after the window and its media are gone.
  CoUninitialize();
  return CWinApp::ExitInstance();
}

}  // namespace player
