// The tool dialogs of Movira media: statistics (modal), file locate, video control, watermark and
// the region display (modeless, created with the media and deleted with it).
#pragma once

#include <string>

#include <mfc/controls.h>
#include <mfc/dialog.h>

#include "own_controls.h"
#include "region_math.h"

namespace player {

class CPlayerDlg;

class CDlgStatistics : public CDialog {
 public:
  CDlgStatistics(CPlayerDlg* owner, int port);
  BOOL OnInitDialog() override;
  void Refresh();
  CListCtrl list;
  int rowCount = 0;
  int labelsDone = 0;
  DECLARE_MESSAGE_MAP()

 protected:
  void DoDataExchange(CDataExchange* dx) override;

 private:
  CPlayerDlg* owner_;
  int port_;
};

class CDlgFileLocate : public CDialog {
 public:
  CDlgFileLocate(CPlayerDlg* owner, int port);
  BOOL OnInitDialog() override;
  int fileSeconds = 0;
  unsigned fileFrames = 0;
  int mode = 0;
  UINT value = 0;
  // Positions the file at `value` (mode 0 frames, 1 seconds); false with the range box shown.
  bool Locate();
  DECLARE_MESSAGE_MAP()

 protected:
  void DoDataExchange(CDataExchange* dx) override;
  void OnGo();
  void OnOK() override;
  void OnCancel() override;

 private:
  CPlayerDlg* owner_;
  int port_;
};

class CDlgVideoControl : public CDialog {
 public:
  CDlgVideoControl(CPlayerDlg* owner, int port);
  BOOL OnInitDialog() override;
  CSliderCtrl sliders[4];  // 1039..1042
  CIconButton icons[4];    // 1035..1038
  void Apply();
  void Reset();
  DECLARE_MESSAGE_MAP()

 protected:
  void DoDataExchange(CDataExchange* dx) override;
  void OnVScroll(UINT code, UINT pos, CScrollBar* bar);
  void OnClose();
  void OnOK() override;
  void OnCancel() override;

 private:
  CPlayerDlg* owner_;
  int port_;
};

class CDlgWatermark : public CDialog {
 public:
  explicit CDlgWatermark(CPlayerDlg* owner);
  ~CDlgWatermark() override;
  BOOL OnInitDialog() override;
  BOOL PreTranslateMessage(MSG* msg) override;
  BOOL DestroyWindow() override;
  void Blank();
  void Show();  // one tick of the 100 ms timer
  UINT_PTR timerId = 0;
  DECLARE_MESSAGE_MAP()

 protected:
  void OnTimer(UINT_PTR id);
  void OnClose();
  void OnOK() override {}
  void OnCancel() override;

 private:
  CPlayerDlg* owner_;
};

class CDlgRegionDisplay : public CDialog {
 public:
  CDlgRegionDisplay(CPlayerDlg* owner, int port);
  ~CDlgRegionDisplay() override;
  BOOL OnInitDialog() override;
  BOOL DestroyWindow() override;
  void Reset(int height, int width);
  void LayoutAndAttach();
  void SetEditing(bool on);
  void DrawFrame();
  void Apply();
  bool isOpen = false;
  bool editing = true;
  RegionState region;
  RECT navRegion{0, 0, 352, 288};
  CStatic navigator;
  CSliderCtrl zoomSlider;
  UINT zoomEdit = 100;
  DECLARE_MESSAGE_MAP()

 protected:
  void DoDataExchange(CDataExchange* dx) override;
  void OnOK() override;
  void OnCancel() override;
  void OnSize(UINT type, int cx, int cy);
  void OnPaint();
  void OnHScroll(UINT code, UINT pos, CScrollBar* bar);
  void OnDefault();
  void OnLButtonDown(UINT flags, CPoint p);
  void OnMouseMove(UINT flags, CPoint p);
  LRESULT OnMoved(WPARAM, LPARAM);

 private:
  void layoutNavigatorNow();
  void wipeFrame();
  RECT drawnFrame_{};  // the frame drawn on the navigator, empty when none is
  int device_ = 0;  // display device of the window, 0..3
  CPlayerDlg* owner_;
  int port_;
  POINT dragAnchor_{};
};

}  // namespace player
