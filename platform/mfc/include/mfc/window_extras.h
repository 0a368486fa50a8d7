// What a media player's main window needs beyond dialogs: files dropped on a window, tooltips,
// icon resources with grey and darker copies shown on buttons, a menu bar, staying on top, and a
// frameless window for full screen. GUI thread only.
#pragma once

#include <string>
#include <vector>

#include <mfc/controls.h>
#include <mfc/menu.h>
#include <mfc/wnd.h>

class QImage;

// --- files dropped on a window ---------------------------------------------------------------
constexpr UINT WM_DROPFILES = 0x0233;
struct HDROP__;
using HDROP = HDROP__*;
// A window that accepts drops gets WM_DROPFILES (wParam the HDROP) for each drop on it or on any
// of its children. The handle lives until the handler returns.
void DragAcceptFiles(HWND window, BOOL accept);
// index 0xFFFFFFFF: the number of files. buffer null: the length of file `index` (UTF-8 bytes,
// without the terminating zero); else copies at most size - 1 bytes and the zero, returning the
// bytes copied. A path longer than the buffer is cut, so callers asking the length first get it
// whole.
UINT DragQueryFile(HDROP drop, UINT index, char* buffer, UINT size);
// The drop point in the client coordinates of the window that accepted the drop.
BOOL DragQueryPoint(HDROP drop, POINT* point);
void DragFinish(HDROP drop);

// --- tooltips --------------------------------------------------------------------------------
class CToolTipCtrl : public CWnd {
 public:
  BOOL Create(CWnd* parent, DWORD style = 0);
  BOOL AddTool(CWnd* tool, const char* text);
  void UpdateTipText(const char* text, CWnd* tool);
  void DelTool(CWnd* tool);
  void Activate(BOOL active);
  // Tooltips of this layer follow the mouse themselves; relaying changes nothing.
  void RelayEvent(MSG*) {}
  // The text shown for the tool (empty for none).
  std::string tipText(CWnd* tool) const;

 private:
  std::vector<std::pair<CWnd*, std::string>> tools_;
  bool active_ = true;
};

// --- icons -----------------------------------------------------------------------------------
struct HICON__;
using HICON = HICON__*;
namespace mfc {
// An icon resource (the program's artwork), registered at start-up.
void registerIcon(UINT id, const QImage& image);
}  // namespace mfc
// Loads a registered icon (a copy; free it with DestroyIcon); null for an unknown ID.
HICON LoadIconResource(UINT id);
BOOL DestroyIcon(HICON icon);
namespace mfc {
const QImage* iconImage(HICON icon);
// A grey copy: every pixel that is not black gets the grey level 0.299 R + 0.587 G + 0.114 B;
// black stays black.
HICON greyIconCopy(HICON icon);
// A darker copy: each colour channel reduced by a quarter.
HICON darkerIconCopy(HICON icon);
// Makes a push button an owner-drawn icon button: `normal` shown, `hover` while the mouse is over it
// or it is pressed (null: `normal` throughout); a raised edge under the mouse, a sunken one while
// pressed or checked, the icon moved by a pixel while pressed, embossed grey while disabled. The
// button keeps copies.
void setButtonIcons(CWnd* button, HICON normal, HICON hover);
// The checked look of an icon button (check-box style): drawn pressed.
void setButtonChecked(CWnd* button, bool checked);
}  // namespace mfc

// --- menu bar --------------------------------------------------------------------------------
namespace mfc {
// Gives a top-level window the menu of template menuId as its menu bar (along its top edge; the
// window's client area for its own controls starts below it, see menuBarHeight). The window owns
// the menu; choosing an item sends WM_COMMAND to the window. Null when the template is unknown.
CMenu* setMenuBar(CWnd* window, UINT menuId);
// The window's menu bar menu, or null.
CMenu* menuBarOf(const CWnd* window);
// Height of the menu bar in pixels (0 without one, or while the window is frameless).
int menuBarHeight(const CWnd* window);
// The flags (MF_GRAYED, MF_CHECKED, MF_POPUP, ...) of an item, by command or MF_BYPOSITION;
// (UINT)-1 when there is none.
UINT menuItemState(CMenu* menu, UINT item, UINT flags);
}  // namespace mfc

// --- stacking and frames ---------------------------------------------------------------------
namespace mfc {
// A top-level window above all others (or not), keeping its size and position.
void setTopmost(CWnd* window, bool on);
bool isTopmost(const CWnd* window);
// Without frame and caption (and with the menu bar hidden): the client area is the whole window,
// so a full-screen placement covers the monitor exactly.
void setFrameless(CWnd* window, bool on);
bool isFrameless(const CWnd* window);
}  // namespace mfc
