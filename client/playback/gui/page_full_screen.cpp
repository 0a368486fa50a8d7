#include "page_full_screen.h"

#include <shell/main_window.h>

namespace {
// A window's rectangle in the client coordinates of `parent` (screen coordinates without one).
RECT rectIn(HWND w, CWnd* parent) {
  RECT r{};
  ::GetWindowRect(w, &r);
  if (parent) parent->ScreenToClient(&r);
  return r;
}
void place(HWND w, const RECT& r) {
  ::MoveWindow(w, r.left, r.top, r.right - r.left, r.bottom - r.top, TRUE);
  ::ShowWindow(w, SW_SHOW);
}
}  // namespace

void PageFullScreen::init(CWnd& page, UINT videoId) {
  videoId_ = videoId;
  if (CWnd* v = page.GetDlgItem(videoId)) video_ = rectIn(v->GetSafeHwnd(), &page);
  screen_ = RECT{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
}

void PageFullScreen::enter(CWnd& page, HWND container, HWND tab, const std::vector<UINT>& hide) {
  CWnd* focus = CWnd::GetFocus();
  focus_ = focus ? focus->GetSafeHwnd() : nullptr;
  // Controls hidden already (the by-time page's step buttons) stay hidden when leaving.
  hidden_.clear();
  for (UINT id : hide) {
    CWnd* c = page.GetDlgItem(id);
    if (!c || !c->IsWindowVisible()) continue;
    c->ShowWindow(SW_HIDE);
    hidden_.push_back(id);
  }
  CWnd* containerWnd = CWnd::FromHandle(container);
  CWnd* tabWnd = CWnd::FromHandle(tab);
  container_ = rectIn(container, containerWnd ? containerWnd->GetParent() : nullptr);
  tab_ = rectIn(tab, containerWnd);
  page_ = rectIn(page.GetSafeHwnd(), tabWnd);
  const int w = screen_.right - screen_.left, h = screen_.bottom - screen_.top;
  RECT grown{-30, -30, -30 + w + 60, -30 + h + 60};
  if (containerWnd && containerWnd->GetParent()) containerWnd->GetParent()->ScreenToClient(&grown);
  place(container, grown);
  RECT client{};
  ::GetClientRect(container, &client);
  place(tab, client);
  ::GetClientRect(tab, &client);
  place(page.GetSafeHwnd(), client);
  if (CWnd* v = page.GetDlgItem(videoId_)) {
    RECT outer{}, inner{};
    v->GetWindowRect(&outer);
    v->GetClientRect(&inner);
    const int b = ((outer.right - outer.left) - (inner.right - inner.left)) / 2;
    RECT r{screen_.left - b, screen_.top - b, screen_.right + b, screen_.bottom + b};
    page.ScreenToClient(&r);
    place(v->GetSafeHwnd(), r);
  }
  page.RedrawWindow(nullptr, nullptr, RDW_INVALIDATE);
}

void PageFullScreen::leave(CWnd& page, HWND container, HWND tab) {
  if (CWnd* v = page.GetDlgItem(videoId_)) place(v->GetSafeHwnd(), video_);
  place(page.GetSafeHwnd(), page_);
  place(tab, tab_);
  place(container, container_);
  for (UINT id : hidden_)
    if (CWnd* c = page.GetDlgItem(id)) c->ShowWindow(SW_SHOW);
  hidden_.clear();
  // The keyboard goes on where it was before the picture covered it (the control Alt+Enter was
  // pressed in, the play button clicked), when that is in sight again.
  if (CWnd* focus = focus_ ? CWnd::FromHandle(focus_) : nullptr; focus && focus->IsWindowVisible() && focus->IsWindowEnabled())
    focus->SetFocus();
  focus_ = nullptr;
  page.RedrawWindow(nullptr, nullptr, RDW_INVALIDATE);
}

bool PageFullScreen::doubleClick(CWnd& page, CPoint point, HWND container, HWND tab,
                                 const std::vector<UINT>& hide, BOOL& on) {
  if (!on && !PtInRect(&video_, point)) return false;
  flip(page, container, tab, hide, on);
  return true;
}

void PageFullScreen::flip(CWnd& page, HWND container, HWND tab, const std::vector<UINT>& hide, BOOL& on) {
  on = !on;
  g_pMainDlg->FullScreen(on);
  if (on)
    enter(page, container, tab, hide);
  else
    leave(page, container, tab);
}

void PageFullScreen::stop(CWnd& page, HWND container, HWND tab, BOOL& on) {
  if (!on) return;
  on = FALSE;
  leave(page, container, tab);
  g_pMainDlg->FullScreen(FALSE);
}
