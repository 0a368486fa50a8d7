// One preview window of the grid (dialog 132). Live preview arrives with the preview Parts; this
// is the window itself: its index and its place in the grid.
#pragma once

#include <mfc/mfc.h>

class CDlgOutput : public CDialog {
 public:
  CDlgOutput() : CDialog(132, nullptr) {}
  int m_iWndIndex = -1;
  LONG m_lPlayHandle = -1;  // live-preview handle while the window shows a channel

 protected:
  void OnPaint();
  DECLARE_MESSAGE_MAP()
};

// The client's 512 preview windows, constructed at program start without a parent.
extern CDlgOutput g_OutputWindows[512];
