// CWnd: a window of the dialog layer over a Qt widget. Every CWnd with a widget has an HWND
// registered with the base layer as a window target, so messages posted from any thread
// (PostMessage, SetTimer's WM_TIMER, private WM_USER messages) reach its message map on the GUI
// thread. Input arrives as window messages in client coordinates (MK_CONTROL etc. in wParam) and
// passes PreTranslateMessage of the window and each of its parents first.
//
// All member functions are for the GUI thread, except PostMessage and m_hWnd, which any thread may
// use (a post to a destroyed window fails cleanly).
#pragma once

#include <cstdint>
#include <memory>

#include <gdi/gdi.h>
#include <mfc/defs.h>
#include <mfc/msgmap.h>
#include <mfc/types.h>
#include <win/messages.h>
#include <win/timer.h>

class QWidget;
class QPainter;
class CWnd;

struct HICON__;
using HICON = HICON__*;

// GDI objects owned by a C++ object (deleted with it).
class CGdiObject {
 public:
  CGdiObject() = default;
  CGdiObject(const CGdiObject&) = delete;
  CGdiObject& operator=(const CGdiObject&) = delete;
  virtual ~CGdiObject() { DeleteObject(); }
  BOOL DeleteObject();
  HGDIOBJ GetSafeHandle() const { return m_hObject; }
  operator HGDIOBJ() const { return m_hObject; }
  HGDIOBJ m_hObject = nullptr;
};

class CPen : public CGdiObject {
 public:
  CPen() = default;
  CPen(int style, int width, COLORREF color) { CreatePen(style, width, color); }
  BOOL CreatePen(int style, int width, COLORREF color);
};

class CBrush : public CGdiObject {
 public:
  CBrush() = default;
  explicit CBrush(COLORREF color) { CreateSolidBrush(color); }
  BOOL CreateSolidBrush(COLORREF color);
};

// A device context object over an HDC.
class CDC {
 public:
  CDC() = default;
  explicit CDC(HDC dc) : m_hDC(dc) {}
  CDC(const CDC&) = delete;
  CDC& operator=(const CDC&) = delete;
  virtual ~CDC() = default;
  // A wrapper valid until the next FromHandle call on this thread.
  static CDC* FromHandle(HDC dc);
  HDC GetSafeHdc() const { return m_hDC; }
  operator HDC() const { return m_hDC; }
  void Attach(HDC dc) { m_hDC = dc; }
  HDC Detach();

  // Null restores what the context held before the first selection through this object.
  CPen* SelectObject(CPen* pen);
  CBrush* SelectObject(CBrush* brush);
  HGDIOBJ SelectObject(HGDIOBJ object);
  HGDIOBJ SelectStockObject(int which);

  CPoint MoveTo(int x, int y);
  CPoint MoveTo(POINT p) { return MoveTo(p.x, p.y); }
  BOOL LineTo(int x, int y);
  BOOL LineTo(POINT p) { return LineTo(p.x, p.y); }
  BOOL Rectangle(int l, int t, int r, int b);
  BOOL Rectangle(const RECT* r) { return Rectangle(r->left, r->top, r->right, r->bottom); }
  BOOL Ellipse(int l, int t, int r, int b);
  BOOL Polygon(const POINT* points, int count);
  BOOL Polyline(const POINT* points, int count);
  void FillRect(const RECT* r, CBrush* brush);
  void FillSolidRect(const RECT* r, COLORREF color);
  void FillSolidRect(int x, int y, int cx, int cy, COLORREF color);
  void FrameRect(const RECT* r, CBrush* brush);
  void Draw3dRect(const RECT* r, COLORREF topLeft, COLORREF bottomRight);
  BOOL DrawEdge(LPRECT r, UINT edge, UINT flags);
  BOOL TextOut(int x, int y, const CString& text);
  int DrawText(const CString& text, LPRECT r, UINT format);
  CSize GetTextExtent(const CString& text) const;
  COLORREF SetTextColor(COLORREF c);
  COLORREF SetBkColor(COLORREF c);
  int SetBkMode(int mode);
  int SetROP2(int rop);

  HDC m_hDC = nullptr;

 private:
  CPen* pen_ = nullptr;
  CBrush* brush_ = nullptr;
  HGDIOBJ originalPen_ = nullptr;
  HGDIOBJ originalBrush_ = nullptr;
};

// Drawing inside OnPaint: on the painter of the paint in progress.
class CPaintDC : public CDC {
 public:
  explicit CPaintDC(CWnd* wnd);
  ~CPaintDC() override;

 private:
  CWnd* wnd_;
};

// Drawing outside painting: on the window's drawing layer, shown over its background until the
// window is invalidated.
class CClientDC : public CDC {
 public:
  explicit CClientDC(CWnd* wnd);
  ~CClientDC() override;

 private:
  CWnd* wnd_;
};

struct WINDOWPLACEMENT {
  UINT length;
  UINT flags;
  UINT showCmd;
  POINT ptMinPosition;
  POINT ptMaxPosition;
  RECT rcNormalPosition;
};
constexpr DWORD TVS_CHECKBOXES = 0x0100;

namespace mfc {
// Puts UTF-8 text on the clipboard (the system's "copy the list" commands).
bool setClipboardText(const char* text);
// What a window keeps of drawing through its client and window DCs lasts until it is invalidated.
// This value changes whenever that drawing is wiped (an invalidation, a new window) and never
// repeats, so a caller can tell whether what it drew is still there; 0 for no window. GUI thread.
uint64_t canvasWipes(const CWnd* wnd);
struct WndState;
class WindowWidget;
}  // namespace mfc

class CWnd {
 public:
  CWnd();
  CWnd(const CWnd&) = delete;
  CWnd& operator=(const CWnd&) = delete;
  virtual ~CWnd();

  HWND m_hWnd = nullptr;
  HWND GetSafeHwnd() const { return m_hWnd; }
  operator HWND() const { return m_hWnd; }
  // The object of a window of this layer, or null (GUI thread).
  static CWnd* FromHandle(HWND hWnd);
  static CWnd* FromHandlePermanent(HWND hWnd) { return FromHandle(hWnd); }

  // Creates a plain child window (a frame, a drawing area) with the given control ID.
  BOOL CreateChild(CWnd* parent, UINT id, const RECT& rect, BOOL visible = TRUE);
  virtual BOOL DestroyWindow();

  // Messages.
  LRESULT SendMessage(UINT msg, WPARAM wParam = 0, LPARAM lParam = 0);
  BOOL PostMessage(UINT msg, WPARAM wParam = 0, LPARAM lParam = 0) const;
  UINT_PTR SetTimer(UINT_PTR id, UINT elapseMs, TIMERPROC proc = nullptr);
  BOOL KillTimer(UINT_PTR id);
  virtual BOOL PreTranslateMessage(MSG* msg);
  virtual LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam);
  virtual BOOL OnCommand(WPARAM wParam, LPARAM lParam);
  virtual BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result);
  virtual LRESULT DefWindowProc(UINT msg, WPARAM wParam, LPARAM lParam);

  // Relations.
  CWnd* GetParent() const;
  // A sibling or the topmost child by stacking (GW_HWNDFIRST, GW_HWNDLAST, GW_HWNDNEXT: the next
  // lower one, GW_HWNDPREV, GW_CHILD); only windows of this layer count. Null when there is none.
  CWnd* GetWindow(UINT cmd) const;
  CWnd* GetDlgItem(int id) const;
  int GetDlgCtrlID() const;
  void SetDlgCtrlID(int id);

  // Text and state.
  void SetWindowText(const char* text);
  void GetWindowText(CString& text) const;
  int GetWindowText(char* buffer, int size) const;
  int GetWindowTextLength() const;
  CString GetWindowTextString() const;
  BOOL EnableWindow(BOOL enable = TRUE);
  BOOL IsWindowEnabled() const;
  BOOL ShowWindow(int cmd);
  BOOL IsWindowVisible() const;
  CWnd* SetFocus();
  static CWnd* GetFocus();
  // The window's icon: the big one, or the small one while no big one is set. The picture is
  // copied, so the icon may be destroyed afterwards.
  void SetIcon(HICON icon, BOOL big);
  void SetFont(void*, BOOL = TRUE) {}

  // Geometry. Child windows are placed in their parent's client coordinates.
  void MoveWindow(int x, int y, int width, int height, BOOL repaint = TRUE);
  void MoveWindow(const RECT* rect, BOOL repaint = TRUE);
  BOOL SetWindowPos(const CWnd* insertAfter, int x, int y, int cx, int cy, UINT flags);
  void GetWindowRect(LPRECT rect) const;  // screen coordinates
  void GetClientRect(LPRECT rect) const;
  void ScreenToClient(LPPOINT p) const;
  void ScreenToClient(LPRECT r) const;
  void ClientToScreen(LPPOINT p) const;
  void ClientToScreen(LPRECT r) const;
  void CenterWindow(CWnd* alternateOwner = nullptr);
  BOOL ShowWindowFullScreen(BOOL on);  // the layer's stand-in for placing a frame outside the screen
  // Top-level windows: the normal rectangle in screen coordinates.
  BOOL GetWindowPlacement(WINDOWPLACEMENT* placement) const;
  BOOL SetWindowPlacement(const WINDOWPLACEMENT* placement);
  // Only the run-time styles the layer knows change anything (TVS_CHECKBOXES on trees).
  BOOL ModifyStyle(DWORD remove, DWORD add, UINT flags = 0);

  // Painting. Invalidate clears the drawing layer and repaints the window and the windows above it.
  void Invalidate(BOOL erase = TRUE);
  void InvalidateRect(const RECT* rect, BOOL erase = TRUE);
  void UpdateWindow();
  BOOL RedrawWindow(const RECT* rect = nullptr, void* region = nullptr, UINT flags = RDW_INVALIDATE);
  CDC* GetDC();
  int ReleaseDC(CDC* dc);

  int MessageBox(const char* text, const char* caption = nullptr, UINT type = MB_OK);

  // Layer use: the Qt widget of this window (null before creation / after destruction).
  QWidget* widget() const;
  // Binds this object to an existing widget (the control of a dialog): it takes over the HWND that
  // names the widget and receives its messages.
  bool attachToWidget(QWidget* w);
  // Dispatches a message synchronously through PreTranslate-free handling (layer and tests).
  LRESULT dispatch(UINT msg, WPARAM wParam, LPARAM lParam) { return WindowProc(msg, wParam, lParam); }
  // Whether this window's message map (its bases' too) has a handler for the notification `code`
  // from the control `id` (ON_NOTIFY, ON_NOTIFY_RANGE).
  bool handlesNotify(UINT code, UINT id) const;
  // Whether this control handles its own notification `code` (ON_NOTIFY_REFLECT).
  bool reflectsNotify(UINT code) const;
  // Whether the notification `code` of this control reaches a handler: its own reflection entry
  // or its parent's map.
  bool notifyHandled(UINT code) const;
  // Whether this window's message map (its bases' too) has a handler for the window message `msg`.
  bool handlesMessage(UINT msg) const;

 protected:
  static const mfc::MsgMap* GetThisMessageMap();
  virtual const mfc::MsgMap* GetMessageMap() const;
  // Looks the message up in the maps; true when a handler ran.
  bool OnWndMsg(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result);
  // A control's chance to handle its own notification before its parent (reflection).
  bool reflect(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result);

  // Default handlers, for derived handlers to call.
  void OnPaint() {}
  void OnClose();
  void OnDestroy() {}
  void OnTimer(UINT_PTR) {}
  void OnSize(UINT, int, int) {}
  void OnShowWindow(BOOL, UINT) {}
  HBRUSH OnCtlColor(CDC*, CWnd*, UINT) { return nullptr; }
  void OnHScroll(UINT, UINT, CScrollBar*) {}
  void OnVScroll(UINT, UINT, CScrollBar*) {}
  void OnKeyDown(UINT, UINT, UINT) {}
  void OnKeyUp(UINT, UINT, UINT) {}
  void OnMouseMove(UINT, CPoint) {}
  void OnLButtonDown(UINT, CPoint) {}
  void OnLButtonUp(UINT, CPoint) {}
  void OnLButtonDblClk(UINT, CPoint) {}
  void OnRButtonDown(UINT, CPoint) {}
  void OnRButtonUp(UINT, CPoint) {}
  void OnRButtonDblClk(UINT, CPoint) {}
  void OnContextMenu(CWnd*, CPoint) {}
  // The window that gains the focus, the one that lost it, the one that takes the mouse (null: none
  // of this layer).
  void OnSetFocus(CWnd*) {}
  void OnKillFocus(CWnd*) {}
  void OnCaptureChanged(CWnd*) {}
  virtual void PostNcDestroy() {}

  // Layer use: gives this object a new widget (owned) and registers its window target.
  void createFor(QWidget* w, UINT id);
  void destroyWidget();

 public:
  // Layer internals shared by the window classes.
  mfc::WndState* state() const { return state_.get(); }

 private:
  friend class CPaintDC;
  friend class CClientDC;
  friend class mfc::WindowWidget;
  friend struct mfc::WndState;
  std::unique_ptr<mfc::WndState> state_;
};

// Global window functions over HWNDs of this layer (GUI thread).
BOOL ShowWindow(HWND hWnd, int cmd);
BOOL IsWindowVisible(HWND hWnd);
BOOL EnableWindow(HWND hWnd, BOOL enable);
BOOL GetClientRect(HWND hWnd, LPRECT rect);
BOOL GetWindowRect(HWND hWnd, LPRECT rect);
BOOL InvalidateRect(HWND hWnd, const RECT* rect, BOOL erase);
BOOL MoveWindow(HWND hWnd, int x, int y, int width, int height, BOOL repaint);
BOOL SetWindowText(HWND hWnd, LPCSTR text);
HDC GetDC(HWND hWnd);
int ReleaseDC(HWND hWnd, HDC dc);
// The position of the last mouse event the layer saw, in screen coordinates.
BOOL GetCursorPos(LPPOINT p);
DWORD GetMessagePos();
// Negative (high bit set) while the key is down, as of the last input event the layer saw.
SHORT GetKeyState(int vk);
SHORT GetAsyncKeyState(int vk);
int GetSystemMetrics(int index);
BOOL PtInRect(const RECT* rect, POINT p);
BOOL SetRect(LPRECT rect, int l, int t, int r, int b);
BOOL OffsetRect(LPRECT rect, int dx, int dy);
BOOL InflateRect(LPRECT rect, int dx, int dy);
BOOL IsRectEmpty(const RECT* rect);
