#include "dlg_playback.h"

#include <shell/client_helpers.h>

#include <algorithm>

// The pane the main window gives the playback page is 947 x 564 pixels.
MFC_DIALOG_TEMPLATE({IDD_DLG_PLAYBACK, "", 945, 562, mfc::Units::Pixels, mfc::kChildDialog, {
    {IDC_PB_TAB_PLAYBACK, mfc::Kind::Tab, "", 0, 0, 945, 562, 0},
}});

namespace {
// The tab row stays visible above the pages.
constexpr int kPageX = 5, kPageY = 28, kPageW = 933, kPageH = 530;
}  // namespace

BEGIN_MESSAGE_MAP(CDlgPlayBack, CDialog)
  ON_NOTIFY(TCN_SELCHANGE, IDC_PB_TAB_PLAYBACK, OnSelChangeTab)
  ON_WM_SHOWWINDOW()
  ON_WM_SIZE()
END_MESSAGE_MAP()

CDlgPlayBack::CDlgPlayBack() : CDialog(IDD_DLG_PLAYBACK) {}

void CDlgPlayBack::DoDataExchange(CDataExchange* dx) { DDX_Control(dx, IDC_PB_TAB_PLAYBACK, m_tabPlayBack); }

BOOL CDlgPlayBack::OnInitDialog() {
  CDialog::OnInitDialog();
  m_iCurPage = 0;
  struct Page {
    CDialog& dlg;
    UINT id;
    const char* english;
  } pages[] = {{m_dlgPlayRemoteFile, IDD_DLG_PLAY_REMOTE_FILE, "Remote file"},
               {m_dlgPlayLocalFile, IDD_DLG_PLAY_LOCAL_FILE, "Local file"},
               {m_dlgPlayRemoteTime, IDD_DLG_PLAY_REMOTE_TIME, "By Time"},
               {m_dlgPlayEvent, IDD_DLG_PLAY_EVENT, "By Event"}};
  for (int i = 0; i < 4; ++i) {
    // The items show their English names in either language, so that the tabs can be told apart.
    char text[64];
    SelectLangText(text, pages[i].english, pages[i].english);
    m_tabPlayBack.InsertItem(i, text);
    pages[i].dlg.Create(pages[i].id, &m_tabPlayBack);
    pages[i].dlg.MoveWindow(kPageX, kPageY, kPageW, kPageH, FALSE);
    pages[i].dlg.ShowWindow(SW_HIDE);
  }
  for (PlayPage* p : {static_cast<PlayPage*>(&m_dlgPlayRemoteFile), static_cast<PlayPage*>(&m_dlgPlayLocalFile),
                      static_cast<PlayPage*>(&m_dlgPlayRemoteTime), static_cast<PlayPage*>(&m_dlgPlayEvent)})
    p->SetParentWindows(GetSafeHwnd(), m_tabPlayBack.GetSafeHwnd());
  m_tabPlayBack.SetCurSel(0);
  UpdateData(FALSE);
  return TRUE;
}

void CDlgPlayBack::ShowCurrentPage() {
  switch (m_iCurPage) {
    case 0:
      m_dlgPlayRemoteFile.RefreshPage();
      m_dlgPlayRemoteFile.SetWindowPos(nullptr, kPageX, kPageY, kPageW, kPageH, 0);
      m_dlgPlayRemoteFile.ShowWindow(SW_SHOW);
      m_dlgPlayLocalFile.ShowWindow(SW_HIDE);
      m_dlgPlayRemoteTime.ShowWindow(SW_HIDE);
      m_dlgPlayEvent.ShowWindow(SW_HIDE);
      break;
    case 1:
      m_dlgPlayRemoteFile.ShowWindow(SW_HIDE);
      m_dlgPlayLocalFile.ShowWindow(SW_SHOW);
      m_dlgPlayEvent.ShowWindow(SW_HIDE);
      m_dlgPlayLocalFile.RefreshPage();
      m_dlgPlayRemoteTime.ShowWindow(SW_HIDE);
      break;
    case 2:
      m_dlgPlayRemoteFile.ShowWindow(SW_HIDE);
      m_dlgPlayLocalFile.ShowWindow(SW_HIDE);
      m_dlgPlayEvent.ShowWindow(SW_HIDE);
      m_dlgPlayRemoteTime.ShowWindow(SW_SHOW);
      m_dlgPlayRemoteTime.RefreshPage();
      break;
    case 3:
      m_dlgPlayRemoteFile.ShowWindow(SW_HIDE);
      m_dlgPlayLocalFile.ShowWindow(SW_HIDE);
      m_dlgPlayRemoteTime.ShowWindow(SW_HIDE);
      m_dlgPlayEvent.ShowWindow(SW_SHOW);
      m_dlgPlayEvent.RefreshPage();
      break;
    default:
      break;
  }
}

void CDlgPlayBack::HideAllPages() {
  m_dlgPlayRemoteFile.ShowWindow(SW_HIDE);
  m_dlgPlayLocalFile.ShowWindow(SW_HIDE);
  m_dlgPlayRemoteTime.ShowWindow(SW_HIDE);
  m_dlgPlayEvent.ShowWindow(SW_HIDE);
  ShowWindow(SW_HIDE);
}

void CDlgPlayBack::StopAllPlayback() {
  HideAllPages();
  m_dlgPlayRemoteFile.StopPlay();
  m_dlgPlayLocalFile.StopPlay();
  m_dlgPlayRemoteTime.StopPlay();
  m_dlgPlayEvent.StopPlay();
}

void CDlgPlayBack::OnSelChangeTab(NMHDR*, LRESULT* result) {
  UpdateData(TRUE);
  if (result) *result = 0;
  const int sel = m_tabPlayBack.GetCurSel();
  if (sel < 0 || sel > 3) return;
  m_iCurPage = sel;
  ShowCurrentPage();
}

void CDlgPlayBack::OnShowWindow(BOOL show, UINT) {
  // Hidden with its parent, the pane still covers what it covered.
  CWnd* parent = GetParent();
  if (show || (parent && parent->IsWindowVisible())) coverUnder(show != FALSE);
}

void CDlgPlayBack::OnSize(UINT, int, int) {
  if (IsWindowVisible()) coverUnder(true);
}

// The main window places the pane over its right column too (the device tree, the preview
// control pane and their buttons), which would otherwise still take Tab and the arrows unseen.
void CDlgPlayBack::coverUnder(bool shown) {
  std::vector<HWND> covered;
  if (shown) {
    RECT pane{};
    GetWindowRect(&pane);
    for (CWnd* w = GetWindow(GW_HWNDNEXT); w; w = w->GetWindow(GW_HWNDNEXT)) {
      const HWND h = w->GetSafeHwnd();
      const bool mine = std::find(m_covered.begin(), m_covered.end(), h) != m_covered.end();
      if (!mine && !w->IsWindowVisible()) continue;
      RECT r{};
      w->GetWindowRect(&r);
      if (r.left >= pane.left && r.top >= pane.top && r.right <= pane.right && r.bottom <= pane.bottom) {
        covered.push_back(h);
        if (!mine) w->ShowWindow(SW_HIDE);
      }
    }
  }
  for (HWND h : m_covered)
    if (std::find(covered.begin(), covered.end(), h) == covered.end()) ::ShowWindow(h, SW_SHOW);
  m_covered = std::move(covered);
}

CDialog& CDlgPlayBack::dialogOf(int index) {
  switch (index) {
    case 1: return m_dlgPlayLocalFile;
    case 2: return m_dlgPlayRemoteTime;
    case 3: return m_dlgPlayEvent;
    default: return m_dlgPlayRemoteFile;
  }
}

PlayPage& CDlgPlayBack::pageOf(int index) {
  switch (index) {
    case 1: return m_dlgPlayLocalFile;
    case 2: return m_dlgPlayRemoteTime;
    case 3: return m_dlgPlayEvent;
    default: return m_dlgPlayRemoteFile;
  }
}

bool CDlgPlayBack::LeaveFullScreen() {
  for (int i = 0; i < 4; ++i)
    if (pageOf(i).InFullScreen()) return pageOf(i).FlipFullScreen();
  return false;
}

bool CDlgPlayBack::FlipFullScreen() {
  if (LeaveFullScreen()) return true;
  CDialog& shown = dialogOf(m_iCurPage);
  if (!IsWindowVisible() || !shown.IsWindowVisible()) return false;
  // Only where the user works on the page: not from the device tree beside it.
  CWnd* w = CWnd::GetFocus();
  while (w && w != &shown) w = w->GetParent();
  return w == &shown && pageOf(m_iCurPage).FlipFullScreen();
}

LONG CDlgPlayBack::currentPlaybackHandle() const {
  if (m_iCurPage == 0) return m_dlgPlayRemoteFile.PlaybackHandle();
  if (m_iCurPage == 2) return m_dlgPlayRemoteTime.PlaybackHandle();
  return -1;
}
