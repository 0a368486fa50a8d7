// Message maps: per-class tables binding window messages, (control ID, notification) pairs and
// private messages to member handlers. A class declares DECLARE_MESSAGE_MAP() and defines its table
// with BEGIN_MESSAGE_MAP(Class, Base) ... END_MESSAGE_MAP(); lookups walk from the most derived
// table to CWnd's. Each ON_ macro checks the handler's signature at compile time.
#pragma once

#include <cstdint>

#include <gdi/gdi.h>
#include <mfc/defs.h>
#include <mfc/types.h>

class CWnd;
class CDC;
using CScrollBar = CWnd;  // scroll notifications name the slider that sent them

namespace mfc {

enum class Sig : uint8_t {
  End,
  Command,         // void ()                      WM_COMMAND (code, id range)
  CommandRange,    // void (UINT id)               WM_COMMAND (code, id range)
  Notify,          // void (NMHDR*, LRESULT*)      WM_NOTIFY (code, id range)
  NotifyRange,     // void (UINT id, NMHDR*, LRESULT*)
  ReflectCommand,  // void ()                      the control's own WM_COMMAND code
  ReflectNotify,   // void (NMHDR*, LRESULT*)      the control's own WM_NOTIFY code
  Message,         // LRESULT (WPARAM, LPARAM)
  Timer,           // void (UINT_PTR)
  Mouse,           // void (UINT flags, CPoint)    client coordinates
  Key,             // void (UINT vk, UINT repeat, UINT flags)
  Scroll,          // void (UINT code, UINT pos, CScrollBar*)
  CtlColor,        // HBRUSH (CDC*, CWnd*, UINT kind)
  Size,            // void (UINT type, int cx, int cy)
  Void,            // void ()                      paint, close, destroy
  ShowWindow,      // void (BOOL show, UINT status)
  ContextMenu,     // void (CWnd* window, CPoint screen)   (-1, -1) when opened by a key
  Wnd,             // void (CWnd* other)           focus and capture changes; null: no window of this layer
};

using Pmf = void (CWnd::*)();

struct MsgEntry {
  UINT message;
  UINT code;
  UINT firstId;
  UINT lastId;
  Sig sig;
  Pmf pfn;
};

struct MsgMap {
  const MsgMap* (*base)();
  const MsgEntry* entries;
};

template <typename F>
Pmf toPmf(F f) {
  return reinterpret_cast<Pmf>(f);
}

}  // namespace mfc

#define DECLARE_MESSAGE_MAP()                         \
 public:                                              \
  static const ::mfc::MsgMap* GetThisMessageMap();    \
                                                      \
 protected:                                           \
  const ::mfc::MsgMap* GetMessageMap() const override;

#define BEGIN_MESSAGE_MAP(theClass, baseClass)                                              \
  const ::mfc::MsgMap* theClass::GetMessageMap() const { return GetThisMessageMap(); }      \
  const ::mfc::MsgMap* theClass::GetThisMessageMap() {                                      \
    using ThisClass = theClass;                                                             \
    using TheBaseClass = baseClass;                                                         \
    static const ::mfc::MsgEntry kEntries[] = {
#define END_MESSAGE_MAP()                                                   \
  {0, 0, 0, 0, ::mfc::Sig::End, nullptr}                                    \
  }                                                                         \
  ;                                                                         \
  static const ::mfc::MsgMap kMap = {&TheBaseClass::GetThisMessageMap, kEntries}; \
  return &kMap;                                                             \
  }

// Checks the handler against the signature, converts it to a CWnd member (adjusting for the base)
// and stores it untyped; the dispatcher casts it back to exactly that CWnd signature.
#define MFC_PMF(ret, args, fn) \
  ::mfc::toPmf(static_cast<ret(CWnd::*) args>(static_cast<ret(ThisClass::*) args>(&ThisClass::fn)))

// Commands and control notifications carried by WM_COMMAND.
#define ON_CONTROL(code, id, fn) {WM_COMMAND, (UINT)(code), (UINT)(id), (UINT)(id), ::mfc::Sig::Command, MFC_PMF(void, (), fn)},
#define ON_COMMAND(id, fn) ON_CONTROL(0, id, fn)
#define ON_BN_CLICKED(id, fn) ON_CONTROL(BN_CLICKED, id, fn)
#define ON_BN_DOUBLECLICKED(id, fn) ON_CONTROL(BN_DOUBLECLICKED, id, fn)
#define ON_EN_CHANGE(id, fn) ON_CONTROL(EN_CHANGE, id, fn)
#define ON_EN_KILLFOCUS(id, fn) ON_CONTROL(EN_KILLFOCUS, id, fn)
#define ON_EN_SETFOCUS(id, fn) ON_CONTROL(EN_SETFOCUS, id, fn)
#define ON_CBN_SELCHANGE(id, fn) ON_CONTROL(CBN_SELCHANGE, id, fn)
#define ON_CBN_DROPDOWN(id, fn) ON_CONTROL(CBN_DROPDOWN, id, fn)
#define ON_CBN_CLOSEUP(id, fn) ON_CONTROL(CBN_CLOSEUP, id, fn)
#define ON_CBN_EDITCHANGE(id, fn) ON_CONTROL(CBN_EDITCHANGE, id, fn)
#define ON_CBN_KILLFOCUS(id, fn) ON_CONTROL(CBN_KILLFOCUS, id, fn)
#define ON_CBN_SELENDOK(id, fn) ON_CONTROL(CBN_SELENDOK, id, fn)
#define ON_LBN_SELCHANGE(id, fn) ON_CONTROL(LBN_SELCHANGE, id, fn)
#define ON_LBN_DBLCLK(id, fn) ON_CONTROL(LBN_DBLCLK, id, fn)
#define ON_COMMAND_RANGE(first, last, fn) {WM_COMMAND, 0, (UINT)(first), (UINT)(last), ::mfc::Sig::CommandRange, MFC_PMF(void, (UINT), fn)},
#define ON_CONTROL_RANGE(code, first, last, fn) {WM_COMMAND, (UINT)(code), (UINT)(first), (UINT)(last), ::mfc::Sig::CommandRange, MFC_PMF(void, (UINT), fn)},
#define ON_CONTROL_REFLECT(code, fn) {WM_COMMAND, (UINT)(code), 0, 0, ::mfc::Sig::ReflectCommand, MFC_PMF(void, (), fn)},

// Notifications carried by WM_NOTIFY.
#define ON_NOTIFY(code, id, fn) {WM_NOTIFY, (UINT)(code), (UINT)(id), (UINT)(id), ::mfc::Sig::Notify, MFC_PMF(void, (NMHDR*, LRESULT*), fn)},
#define ON_NOTIFY_RANGE(code, first, last, fn) {WM_NOTIFY, (UINT)(code), (UINT)(first), (UINT)(last), ::mfc::Sig::NotifyRange, MFC_PMF(void, (UINT, NMHDR*, LRESULT*), fn)},
#define ON_NOTIFY_REFLECT(code, fn) {WM_NOTIFY, (UINT)(code), 0, 0, ::mfc::Sig::ReflectNotify, MFC_PMF(void, (NMHDR*, LRESULT*), fn)},

// Any message by number, private ones (WM_USER + n) included.
#define ON_MESSAGE(msg, fn) {(UINT)(msg), 0, 0, 0, ::mfc::Sig::Message, MFC_PMF(LRESULT, (WPARAM, LPARAM), fn)},

#define ON_WM_TIMER() {WM_TIMER, 0, 0, 0, ::mfc::Sig::Timer, MFC_PMF(void, (UINT_PTR), OnTimer)},
#define ON_WM_PAINT() {WM_PAINT, 0, 0, 0, ::mfc::Sig::Void, MFC_PMF(void, (), OnPaint)},
#define ON_WM_CLOSE() {WM_CLOSE, 0, 0, 0, ::mfc::Sig::Void, MFC_PMF(void, (), OnClose)},
#define ON_WM_DESTROY() {WM_DESTROY, 0, 0, 0, ::mfc::Sig::Void, MFC_PMF(void, (), OnDestroy)},
#define ON_WM_SIZE() {WM_SIZE, 0, 0, 0, ::mfc::Sig::Size, MFC_PMF(void, (UINT, int, int), OnSize)},
#define ON_WM_SHOWWINDOW() {WM_SHOWWINDOW, 0, 0, 0, ::mfc::Sig::ShowWindow, MFC_PMF(void, (BOOL, UINT), OnShowWindow)},
#define ON_WM_CTLCOLOR() {WM_CTLCOLORDLG, 0, 0, 0, ::mfc::Sig::CtlColor, MFC_PMF(HBRUSH, (CDC*, CWnd*, UINT), OnCtlColor)},
#define ON_WM_HSCROLL() {WM_HSCROLL, 0, 0, 0, ::mfc::Sig::Scroll, MFC_PMF(void, (UINT, UINT, CScrollBar*), OnHScroll)},
#define ON_WM_VSCROLL() {WM_VSCROLL, 0, 0, 0, ::mfc::Sig::Scroll, MFC_PMF(void, (UINT, UINT, CScrollBar*), OnVScroll)},
#define ON_WM_KEYDOWN() {WM_KEYDOWN, 0, 0, 0, ::mfc::Sig::Key, MFC_PMF(void, (UINT, UINT, UINT), OnKeyDown)},
#define ON_WM_KEYUP() {WM_KEYUP, 0, 0, 0, ::mfc::Sig::Key, MFC_PMF(void, (UINT, UINT, UINT), OnKeyUp)},
#define ON_WM_CONTEXTMENU() {WM_CONTEXTMENU, 0, 0, 0, ::mfc::Sig::ContextMenu, MFC_PMF(void, (CWnd*, CPoint), OnContextMenu)},
#define ON_WM_SETFOCUS() {WM_SETFOCUS, 0, 0, 0, ::mfc::Sig::Wnd, MFC_PMF(void, (CWnd*), OnSetFocus)},
#define ON_WM_KILLFOCUS() {WM_KILLFOCUS, 0, 0, 0, ::mfc::Sig::Wnd, MFC_PMF(void, (CWnd*), OnKillFocus)},
#define ON_WM_CAPTURECHANGED() {WM_CAPTURECHANGED, 0, 0, 0, ::mfc::Sig::Wnd, MFC_PMF(void, (CWnd*), OnCaptureChanged)},
#define MFC_ON_MOUSE(msg, fn) {msg, 0, 0, 0, ::mfc::Sig::Mouse, MFC_PMF(void, (UINT, CPoint), fn)},
#define ON_WM_MOUSEMOVE() MFC_ON_MOUSE(WM_MOUSEMOVE, OnMouseMove)
#define ON_WM_LBUTTONDOWN() MFC_ON_MOUSE(WM_LBUTTONDOWN, OnLButtonDown)
#define ON_WM_LBUTTONUP() MFC_ON_MOUSE(WM_LBUTTONUP, OnLButtonUp)
#define ON_WM_LBUTTONDBLCLK() MFC_ON_MOUSE(WM_LBUTTONDBLCLK, OnLButtonDblClk)
#define ON_WM_RBUTTONDOWN() MFC_ON_MOUSE(WM_RBUTTONDOWN, OnRButtonDown)
#define ON_WM_RBUTTONUP() MFC_ON_MOUSE(WM_RBUTTONUP, OnRButtonUp)
#define ON_WM_RBUTTONDBLCLK() MFC_ON_MOUSE(WM_RBUTTONDBLCLK, OnRButtonDblClk)
