// Full screen of a playback page's video area: the container grows past the screen's edges,
// the tab control and the page fill it, the video area covers the screen (its border outside),
// the page's other controls hide; leaving puts every window back where it was.
#pragma once

#include <mfc/mfc.h>

#include <vector>

class PageFullScreen {
 public:
  // Taken at the page's initialisation: the video area's rectangle in page client coordinates
  // and the screen.
  void init(CWnd& page, UINT videoId);
  void enter(CWnd& page, HWND container, HWND tab, const std::vector<UINT>& hide);
  void leave(CWnd& page, HWND container, HWND tab);
  // A double click on the page while it plays: inside the video area (anywhere in full screen)
  // full screen flips, the main window is told. True when it flipped.
  bool doubleClick(CWnd& page, CPoint point, HWND container, HWND tab, const std::vector<UINT>& hide,
                   BOOL& on);
  // Full screen flips, the main window is told (a double click on the picture, or its key).
  void flip(CWnd& page, HWND container, HWND tab, const std::vector<UINT>& hide, BOOL& on);
  // Leaves full screen when on (a stop of the playback), the main window too.
  void stop(CWnd& page, HWND container, HWND tab, BOOL& on);
  const RECT& screen() const { return screen_; }
  const RECT& videoRect() const { return video_; }

 private:
  UINT videoId_ = 0;
  RECT screen_{}, video_{}, container_{}, tab_{}, page_{};
  std::vector<UINT> hidden_;
  HWND focus_ = nullptr;  // the keyboard's control on entering, given it back on leaving
};
