// The main window's geometry: laying out, sizing to the picture, the list, full screen, zoom,
// the divider and the display devices.
#include <Movira.h>

#include <QCursor>
#include <QWidget>

#include <algorithm>
#include <chrono>
#include <thread>

#include "player_dlg.h"
#include "tool_dialogs.h"

namespace player {

namespace {
// Halves the horizontal difference between window and client, which assumes equal left and right
// borders: a window 808 wide with a client 800 wide gives 4. The caption height runs from the
// window's top to the client's origin, with the menu bar's height added.
FrameMetrics measuredFrame(const CWnd* w) {
  RECT window, client;
  w->GetWindowRect(&window);
  w->GetClientRect(&client);
  FrameMetrics f;
  f.frameWidth = ((window.right - window.left) - (client.right - client.left)) / 2;
  POINT top{0, 0};
  w->ClientToScreen(&top);
  f.captionHeight = top.y - window.top + mfc::menuBarHeight(w);
  return f;
}
}  // namespace

void CPlayerDlg::LayoutControls() {
  // In full screen the picture fills the client area and the control row is hidden, so a layout
  // would bring it all back. The handle test covers a call made before the picture control exists.
  if (fullScreen || picture.m_hWnd == nullptr) return;
  RECT c;
  GetClientRect(&c);
  const int w = c.right - c.left, b = c.bottom;
  const Layout l = layoutControls(w, b, listShown != 0, clientTop());
  for (const auto& [id, place] : l) {
    CWnd* ctl = GetDlgItem(static_cast<int>(id));
    if (ctl == nullptr) continue;
    if (id == IDC_PROGRESS_PLACE) continue;  // stays hidden under the progress bar
    if (place.shown) {
      ctl->MoveWindow(&place.rect, FALSE);
      ctl->ShowWindow(SW_SHOW);
    } else {
      ctl->ShowWindow(SW_HIDE);
    }
  }
  button(IDC_LISTTOGGLE).SetIcon(listShown ? 182 : 177, 0);
  showCursors();
  const RECT& pic = l.at(IDC_PICTURE).rect;
  if (holder) holder->SetVideoPos(0, 0, pic.right - pic.left, pic.bottom - pic.top);
  Invalidate();
}

void CPlayerDlg::SizeWindowToPicture(int w, int h) {
  frame = measureFrame ? measureFrame() : measuredFrame(this);
  RECT r = windowForPicture(w, h, listShown != 0, frame, monitorRect, screenWidth, screenHeight);
  MoveWindow(&r);
  LayoutControls();
  // The caption height includes the menu bar and can differ after the first move. One second pass
  // corrects the window; there is no loop, so differing measurements cannot keep it resizing.
  const FrameMetrics again = measureFrame ? measureFrame() : measuredFrame(this);
  if (again.captionHeight != frame.captionHeight) {
    frame = again;
    r = windowForPicture(w, h, listShown != 0, frame, monitorRect, screenWidth, screenHeight);
    MoveWindow(&r);
    LayoutControls();
  }
}

void CPlayerDlg::FitWindowToVideo() {
  if (holder) holder->GetPictureSize(port, &pictureWidth, &pictureHeight);
  SizeWindowToPicture(pictureWidth, shownPictureHeight(pictureWidth, pictureHeight));
}

LRESULT CPlayerDlg::OnEncChange(WPARAM, LPARAM) {
  MSG m;
  // Takes further queued size changes off the queue, so a burst of them ends in one resize.
  while (PeekMessage(&m, m_hWnd, WM_ENC_CHANGE, WM_ENC_CHANGE, PM_REMOVE)) {
  }
  // Has to come before the resize: LayoutControls does nothing in full screen, and leaving it
  // later would restore the saved placement over the new size.
  if (fullScreen) ToggleFullScreen();
  FitWindowToVideo();
  if (CMenu* menu = mainMenu()) {
    const UINT s = mfc::menuItemState(menu, ID_ZOOM_100, MF_BYCOMMAND);
    if (s != static_cast<UINT>(-1) && (s & (MF_CHECKED | MF_GRAYED)) == 0)
      checkOnly(menu, {ID_ZOOM_50, ID_ZOOM_100, ID_ZOOM_200}, ID_ZOOM_100);
  }
  if (regionDlg && regionDlg->isOpen) {
    // Height goes first here, unlike in SizeWindowToPicture.
    regionDlg->Reset(pictureHeight, pictureWidth);
    regionDlg->LayoutAndAttach();
    if (playState == kPaused && holder) holder->StepForward();
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return 0;
}

void CPlayerDlg::OnSize(UINT type, int, int) {
  constexpr UINT kSizeMinimized = 1;
  if (type == kSizeMinimized) return;
  LayoutControls();
}

void CPlayerDlg::ToggleList() {
  listShown = !listShown;
  tipTexts[11] = listShown ? "隐藏列表" : "显示列表";
  tips.UpdateTipText(tipTexts[11].c_str(), &button(IDC_LISTTOGGLE));
  QWidget* w = widget();
  // A maximized window keeps its size; LayoutControls below shares out the same space anew.
  if (w == nullptr || !w->isMaximized()) {
    frame = measureFrame ? measureFrame() : measuredFrame(this);
    RECT window, client;
    GetWindowRect(&window);
    GetClientRect(&client);
    const int nonClient = (window.bottom - window.top) - (client.bottom - client.top);
    // Takes the client size from before the toggle but the new list state, so listShown has to be
    // flipped first.
    const RECT r = windowAfterListToggle(client.right - client.left, client.bottom - client.top, nonClient,
                                         listShown != 0, frame, monitorRect, screenWidth, screenHeight);
    MoveWindow(&r);
  }
  button(IDC_LISTTOGGLE).SetIcon(listShown ? 182 : 177, 0);
  LayoutControls();
  UpdateControls();
}

void CPlayerDlg::Zoom(UINT id) {
  if (fullScreen) ToggleFullScreen();
  // Halving drops an odd pixel: 352 x 288 gives 176 x 144, while a height of 243 gives 121. An id
  // other than 50 or 100 percent counts as 200.
  if (id == ID_ZOOM_50) SizeWindowToPicture(pictureWidth / 2, pictureHeight / 2);
  else if (id == ID_ZOOM_100) SizeWindowToPicture(pictureWidth, pictureHeight);
  else SizeWindowToPicture(2 * pictureWidth, 2 * pictureHeight);
  checkOnly(mainMenu(), {ID_ZOOM_50, ID_ZOOM_100, ID_ZOOM_200}, id);
}

void CPlayerDlg::ToggleFullScreen() {
  // The state test applies to leaving as well as entering, so a caller that stops playback has to
  // leave full screen first.
  if (playState != kPlaying && playState != kPaused) return;
  fullScreen = !fullScreen;
  static const UINT kRow[] = {IDC_PLAY, IDC_PAUSE, IDC_STOP, IDC_FIRST, IDC_SLOWER, IDC_FASTER, IDC_LAST, IDC_STEPBACK,
                              IDC_STEP, IDC_SNAPSHOT, IDC_SOUND, IDC_SEP1, IDC_SEP2, IDC_SEP3, IDC_VOLUME, IDC_PROGRESS,
                              IDC_STATUS, IDC_TIME};
  static const UINT kList[] = {IDC_LISTADD, IDC_LISTDELETE, IDC_LISTCLEAR, IDC_PLAYMODE, IDC_DIVIDER, IDC_LISTTOGGLE,
                               IDC_PLAYLIST, IDC_LISTCAPTION};
  if (fullScreen) {
    // Saved while the frame is still on, because leaving restores this placement after the frame
    // is back.
    GetWindowPlacement(&savedPlacement);
    mfc::setFrameless(this, true);
    RECT w, c;
    GetWindowRect(&w);
    GetClientRect(&c);
    ClientToScreen(&c);
    WINDOWPLACEMENT p = savedPlacement;
    // A maximized state would ignore rcNormalPosition.
    p.showCmd = SW_SHOWNORMAL;
    p.rcNormalPosition = fullScreenPlacement(w, c, monitorRect);
    SetWindowPlacement(&p);
    for (UINT id : kRow)
      if (CWnd* ctl = GetDlgItem(static_cast<int>(id))) ctl->ShowWindow(SW_HIDE);
    for (UINT id : kList)
      if (CWnd* ctl = GetDlgItem(static_cast<int>(id))) ctl->ShowWindow(SW_HIDE);
    RECT client;
    GetClientRect(&client);
    picture.MoveWindow(&client);
    if (holder) holder->SetVideoPos(0, 0, client.right, client.bottom);
  } else {
    for (UINT id : kRow)
      if (CWnd* ctl = GetDlgItem(static_cast<int>(id))) ctl->ShowWindow(SW_SHOW);
    if (listShown)
      for (UINT id : kList)
        if (CWnd* ctl = GetDlgItem(static_cast<int>(id))) ctl->ShowWindow(SW_SHOW);
    mfc::setFrameless(this, false);
    SetWindowPlacement(&savedPlacement);
    LayoutControls();
  }
  RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_ALLCHILDREN);
  if (holder) holder->Refresh();
}

BOOL CPlayerDlg::SelectDisplayDevice(UINT id) {
  CMenu* menu = mainMenu();
  if (menu == nullptr || Movik_GetDDrawDeviceTotalNums() == 0) return FALSE;
  // Devices count from 1: ID_DEVICE_FIRST is 32813, less the placeholder 32812. The result
  // returned is that of this call; the same device then goes to region 1, the navigator's.
  const BOOL r = Movik_SetDDrawDevice(port, id - ID_DEVICE_PLACEHOLDER);
  Movik_SetDDrawDeviceEx(port, 1, id - ID_DEVICE_PLACEHOLDER);
  checkOnly(menu, {ID_DEVICE_FIRST, ID_DEVICE_FIRST + 1, ID_DEVICE_FIRST + 2, ID_DEVICE_LAST}, id);
  return r;
}

void CPlayerDlg::OnWindowMoved() {
  if (holder) holder->Refresh();
  GetWindowRect(&lastWindowRect_);
  if (holder) {
    RECT pic;
    picture.GetClientRect(&pic);
    holder->SetVideoPos(0, 0, pic.right, pic.bottom);
  }
  const int index = displayDeviceOf(lastWindowRect_, screenWidth, screenHeight, &monitorRect);
  // displayDevice changes only when the switch succeeds, so a refused switch is tried again at the
  // next move.
  if (index != displayDevice && SelectDisplayDevice(ID_DEVICE_FIRST + static_cast<UINT>(index))) displayDevice = index;
}

// --- the divider ---

// With the list shown the mouse shows a hand over the picture and the west-east arrows over the
// divider (also while the divider is dragged, as it stays under the mouse); with the list hidden
// the arrow everywhere. The layer has no cursors of its own: the windows' widgets take them.
void CPlayerDlg::showCursors() {
  QWidget* pic = picture.widget();
  CWnd* divider = GetDlgItem(IDC_DIVIDER);
  QWidget* div = divider != nullptr ? divider->widget() : nullptr;
  for (auto [w, shape] : {std::pair{pic, Qt::PointingHandCursor}, std::pair{div, Qt::SizeHorCursor}}) {
    if (w == nullptr) continue;
    if (listShown) w->setCursor(QCursor(shape));
    else w->unsetCursor();
  }
}

void CPlayerDlg::OnLButtonDown(UINT, CPoint p) {
  if (!listShown) return;
  RECT d;
  GetDlgItem(IDC_DIVIDER)->GetWindowRect(&d);
  ScreenToClient(&d);
  if (PtInRect(&d, POINT{p.x, p.y})) splitterDrag = 1;
}

void CPlayerDlg::OnLButtonUp(UINT, CPoint) { splitterDrag = 0; }

void CPlayerDlg::OnMouseMove(UINT flags, CPoint p) {
  // splitterDrag can stay set when the button comes up outside the window; the flag test then
  // ignores the moves.
  if (!listShown || !splitterDrag || (flags & MK_LBUTTON) == 0) return;
  RECT c;
  GetClientRect(&c);
  const int x = p.x;
  // Keeps at least 144 pixels left of the divider and more than 180 to its right: in a client 800
  // wide, x runs from 144 to 619.
  if (x < 144 || c.right - x <= 180) return;
  const int top = clientTop();
  // Leaves 80 pixels free at the bottom. With a bottom of 600 and a top of 20, h is 500 and the
  // 40-pixel toggle button starts at 250, centred on the divider.
  const int h = c.bottom - 80 - top;
  GetDlgItem(IDC_DIVIDER)->MoveWindow(x - 3, top, 8, h);
  button(IDC_LISTTOGGLE).MoveWindow(x - 2, top + h / 2 - 20, 6, 40);
  if (CWnd* cap = GetDlgItem(IDC_LISTCAPTION)) {
    RECT r;
    cap->GetWindowRect(&r);
    cap->MoveWindow(x + 11, top + 10, r.right - r.left, r.bottom - r.top);
  }
  // The picture ends 6 pixels before the list begins, and the list ends 4 pixels before the
  // client's right edge.
  picture.MoveWindow(0, top, x - 2, h);
  if (holder) holder->SetVideoPos(0, 0, x - 2, h);
  playList.MoveWindow(x + 4, top + 30, c.right - x - 8, h - 30);
  if (playState == kNone) picture.Invalidate();
}

}  // namespace player
