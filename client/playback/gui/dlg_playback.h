// The playback pane the main window shows in its video area on the playback page, built once,
// hidden: a tab control over four pages (remote files, local files, by time, by event).
#pragma once

#include <mfc/mfc.h>

#include <vector>

#include "dlg_play_event.h"
#include "dlg_play_local_file.h"
#include "dlg_play_remote_file.h"
#include "dlg_play_remote_time.h"
#include "playback_resource.h"

class CDlgPlayBack : public CDialog {
 public:
  CDlgPlayBack();

  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* dx) override;

  // Shows the current page (refreshing it) and hides the others.
  void ShowCurrentPage();
  // Hides every page and the pane.
  void HideAllPages();
  // At exit: hides everything, then stops each page's playback (downloads go on).
  void StopAllPlayback();
  // The tab row: the chosen page becomes the current one and is shown.
  void OnSelChangeTab(NMHDR* nm, LRESULT* result);

  // Shown, moved or resized, the pane hides the controls of its parent that it lies over, so
  // that none of them takes a key while it cannot be seen; hidden, it gives them back.
  void OnShowWindow(BOOL show, UINT status);
  void OnSize(UINT type, int cx, int cy);

  // The pages' full screen by the keyboard (the main window hears the keys): Esc leaves it;
  // Alt+Enter flips it, on the page shown when the keyboard is in that page, or on the page that
  // fills the screen. True when a page's full screen changed.
  bool LeaveFullScreen();
  bool FlipFullScreen();

  int currentPage() const { return m_iCurPage; }
  // The playback of the current page that a player shows (page 0 and 2), or -1.
  LONG currentPlaybackHandle() const;

  CTabCtrl m_tabPlayBack;
  CDlgPlayEvent m_dlgPlayEvent;
  CDlgPlayRemoteTime m_dlgPlayRemoteTime;
  CDlgPlayRemoteFile m_dlgPlayRemoteFile;
  CDlgPlayLocalFile m_dlgPlayLocalFile;
  int m_iCurPage = 0;

  DECLARE_MESSAGE_MAP()

 private:
  void coverUnder(bool shown);
  // The page of tab `index` (0 to 3) as a dialog and as a page.
  CDialog& dialogOf(int index);
  PlayPage& pageOf(int index);
  std::vector<HWND> m_covered;  // the parent's controls this pane hid
};
