// What the playback container asks of each of its pages.
#pragma once

#include <mfc/mfc.h>

class PlayPage {
 public:
  virtual ~PlayPage() = default;
  // The container's and its tab control's windows (kept; the pages do not draw on them).
  void SetParentWindows(HWND container, HWND tab) {
    m_hContainer = container;
    m_hTab = tab;
  }
  // Takes the main window's current device and channel; FALSE when there is none to take.
  virtual BOOL RefreshPage() = 0;
  // Ends the page's playback; nothing when it plays nothing.
  virtual void StopPlay() = 0;
  // The playback the page shows, or -1 (the main window moves its player to another monitor).
  virtual LONG PlaybackHandle() const = 0;
  // Whether the page's picture fills the screen.
  virtual bool InFullScreen() const { return false; }
  // The picture's full screen flips as a double click on it does, while the page plays; false
  // when it plays nothing (or has no full screen).
  virtual bool FlipFullScreen() { return false; }

  HWND m_hContainer = nullptr;
  HWND m_hTab = nullptr;
};
