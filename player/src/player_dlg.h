// The player's main window: picture area, button row, progress bar, volume, status texts, the
// play list and the main menu. It owns the engine holder and the state both engines keep current.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <mfc/dialog.h>
#include <mfc/window_extras.h>

#include "controls_look.h"
#include "geometry.h"
#include "own_controls.h"
#include "play_engine.h"
#include "resource.h"

namespace player {

class CDlgRegionDisplay;
class CDlgFileLocate;
class CDlgWatermark;
class CDlgVideoControl;

class CPlayerDlg : public CDialog {
 public:
  explicit CPlayerDlg(CWnd* parent = nullptr);
  ~CPlayerDlg() override;

  // --- state the engines read and write ---
  int snapshotFormat = 0;  // 0 BMP, 1 JPEG
  int bmpCount = 0;
  int jpegCount = 0;
  std::string savePath;
  int indexReady = 0;
  int highQuality = 1;
  int deflash = 1;
  int soundOn = 0;
  int speedLevel = 0;
  int pictureWidth = 352, pictureHeight = 288;
  int port = -1;
  int probePort = -1;  // Movira port of the engine choice, taken beside `port`
  int totalFrames = 0;
  int totalSeconds = 0;
  int totalSec = 0, totalMin = 0, totalHour = 0;
  std::string currentPath;
  int playState = kNone;
  int mediaType = kMediaNone;
  int pictureless = 0;  // the open media carry sound only: the picture area shows the idle picture
  std::unique_ptr<CDlgRegionDisplay> regionDlg;
  std::unique_ptr<CDlgFileLocate> locateDlg;
  std::unique_ptr<CDlgWatermark> watermarkDlg;
  std::unique_ptr<CDlgVideoControl> videoDlg;

  // --- controls ---
  CStatic picture;
  CIconButton buttons[16];  // 1001..1016
  CColorListCtrl playList;
  CClickSlider volume;
  CSliderCtrl progress;  // 1021
  CStatic statusCtl, timeCtl;
  std::string statusText, timeText;
  int listShown = 0;
  int fullScreen = 0;
  int loopMode = 0;
  int splitterDrag = 0;
  int playMode = 0;
  int screenWidth = 0, screenHeight = 0;
  RECT monitorRect{};
  int displayDevice = 0;
  int deviceCount = 0;
  FrameMetrics frame;
  std::string tipTexts[16];
  CToolTipCtrl tips;
  WINDOWPLACEMENT savedPlacement{};
  std::unique_ptr<CEngineHolder> holder;

  // --- operations ---
  CIconButton& button(UINT id) { return buttons[id - IDC_PLAY]; }
  CMenu* mainMenu() const;
  HWND pictureWindow() const { return picture.m_hWnd; }
  int ProbeMediaType();
  int CanRenderWithDirectShow();
  int OpenAndPlay();
  void CloseMedia();
  void EnableMenusForMedia();
  void UpdateControls();
  void UpdatePlayStatus();
  void LayoutControls();
  void SizeWindowToPicture(int w, int h);
  void FitWindowToVideo();
  void ToggleFullScreen();
  void ToggleList();
  void Zoom(UINT id);
  BOOL SelectDisplayDevice(UINT id);
  void OnWindowMoved();
  // Play list.
  bool IsInPlayList(const std::string& path) const;
  void AppendToPlayList(const std::string& path);
  void HighlightCurrentFile();
  std::string GetNextFile() const;
  std::vector<std::string> listPaths() const;
  // Commands by name (the buttons, keys and menus all come here).
  void CmdPlay();
  void CmdPause();
  void CmdStop();
  void CmdPlayPause();
  void CmdStopKey();
  void CmdSlower();
  void CmdFaster();
  void CmdSnapshot();
  void CmdSound();
  void CmdVolume(bool up, bool fromMenu);
  void CmdOpen(bool addToList);
  void CmdLocate();
  // Frame metrics; tests inject their own.
  std::function<FrameMetrics()> measureFrame;
  // Client rectangle below the menu bar.
  RECT clientArea() const;
  int clientTop() const;

  BOOL OnInitDialog() override;
  BOOL PreTranslateMessage(MSG* msg) override;
  void OnOK() override {}
  void OnCancel() override {}
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

  DECLARE_MESSAGE_MAP()

 protected:
  void DoDataExchange(CDataExchange* dx) override;
  void OnClose();
  void OnDestroy();
  void OnTimer(UINT_PTR id);
  void OnSize(UINT type, int cx, int cy);
  void OnPaint();
  void OnHScroll(UINT code, UINT pos, CScrollBar* bar);
  void OnLButtonDblClk(UINT flags, CPoint p);
  void OnLButtonDown(UINT flags, CPoint p);
  void OnLButtonUp(UINT flags, CPoint p);
  void OnMouseMove(UINT flags, CPoint p);
  void OnRButtonUp(UINT flags, CPoint p);
  LRESULT OnGraphNotify(WPARAM, LPARAM);
  LRESULT OnLocateClosed(WPARAM, LPARAM);
  LRESULT OnFileEnd(WPARAM, LPARAM);
  LRESULT OnRegionPlay(WPARAM, LPARAM);
  LRESULT OnWatermarkClosed(WPARAM, LPARAM);
  LRESULT OnEncChange(WPARAM, LPARAM);
  LRESULT OnVideoCtrlClosed(WPARAM, LPARAM);
  LRESULT OnDropFiles(WPARAM, LPARAM);
  LRESULT OnFileIndexed(WPARAM, LPARAM);
  LRESULT OnMoved(WPARAM, LPARAM);
  void OnListDoubleClick(NMHDR*, LRESULT*);
  void OnMenuCommand(UINT id);

 private:
  void fillDisplayDevices();
  void toolClosed(CDialog* tool, UINT menuItem, bool whenStopped);
  void deleteSelectedRows();
  void clearList();
  void addFilesToList();
  void contextMenu(POINT screen);
  bool haveHolder() const { return holder != nullptr; }
  bool progressHeld() const;
  void showSoundTip();
  void showCursors();
  RECT lastWindowRect_{};
  // The progress bar is in the user's hand from its first scroll until its release.
  bool progressTracking_ = false;
};

// The About box.
void showAbout(CWnd* owner);

// The process-wide watermark record the engine's callback fills and the dialog reads.
struct WatermarkBuffer {
  static void clear();
  static void store(const BYTE* record17);
  static void read(BYTE out[17]);
};

}  // namespace player
