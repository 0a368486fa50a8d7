// Window targets and message queues: PostMessage/SendMessage to window targets, thread message
// queues for PostThreadMessage/GetMessage/PeekMessage.
//
// A window target is registered by whoever owns a window (the GUI layer for each CWnd, a test for
// a plain queue). Its HWND is a generation-checked id: posting to a destroyed or unknown handle
// fails with ERROR_INVALID_WINDOW_HANDLE and never touches freed memory.
#pragma once

#include <functional>

#include <win/types.h>

constexpr UINT WM_NULL = 0x0000;
constexpr UINT WM_CREATE = 0x0001;
constexpr UINT WM_DESTROY = 0x0002;
constexpr UINT WM_MOVE = 0x0003;
constexpr UINT WM_SIZE = 0x0005;
constexpr UINT WM_ACTIVATE = 0x0006;
constexpr UINT WM_SETFOCUS = 0x0007;
constexpr UINT WM_KILLFOCUS = 0x0008;
constexpr UINT WM_PAINT = 0x000F;
constexpr UINT WM_CLOSE = 0x0010;
constexpr UINT WM_QUIT = 0x0012;
constexpr UINT WM_ERASEBKGND = 0x0014;
constexpr UINT WM_SHOWWINDOW = 0x0018;
constexpr UINT WM_NOTIFY = 0x004E;
constexpr UINT WM_KEYDOWN = 0x0100;
constexpr UINT WM_KEYUP = 0x0101;
constexpr UINT WM_CHAR = 0x0102;
constexpr UINT WM_SYSKEYDOWN = 0x0104;
constexpr UINT WM_INITDIALOG = 0x0110;
constexpr UINT WM_COMMAND = 0x0111;
constexpr UINT WM_SYSCOMMAND = 0x0112;
constexpr UINT WM_TIMER = 0x0113;
constexpr UINT WM_HSCROLL = 0x0114;
constexpr UINT WM_VSCROLL = 0x0115;
constexpr UINT WM_MOUSEMOVE = 0x0200;
constexpr UINT WM_LBUTTONDOWN = 0x0201;
constexpr UINT WM_LBUTTONUP = 0x0202;
constexpr UINT WM_LBUTTONDBLCLK = 0x0203;
constexpr UINT WM_RBUTTONDOWN = 0x0204;
constexpr UINT WM_RBUTTONUP = 0x0205;
constexpr UINT WM_RBUTTONDBLCLK = 0x0206;
constexpr UINT WM_MOUSEWHEEL = 0x020A;
constexpr UINT WM_CAPTURECHANGED = 0x0215;
constexpr UINT WM_USER = 0x0400;
constexpr UINT WM_APP = 0x8000;

constexpr UINT MK_LBUTTON = 0x0001;
constexpr UINT MK_RBUTTON = 0x0002;
constexpr UINT MK_SHIFT = 0x0004;
constexpr UINT MK_CONTROL = 0x0008;

constexpr UINT PM_NOREMOVE = 0x0000;
constexpr UINT PM_REMOVE = 0x0001;

struct MSG {
  HWND hwnd;
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
  DWORD time;  // GetTickCount() when posted
  POINT pt;
};
using LPMSG = MSG*;

BOOL PostMessage(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam);
// On the target's owner thread the handler runs at once; from another thread the call waits until
// the owner's pump has handled it (returns 0 if the target goes away first). A queue target with no
// handler only queues the message and returns 0.
LRESULT SendMessage(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam);
BOOL IsWindow(HWND hWnd);

// Thread queues. A thread's queue exists once the thread has called PeekMessage or GetMessage (or
// was started with CreateThread/win::Thread); posting to a thread without one fails.
DWORD GetCurrentThreadId();
BOOL PostThreadMessage(DWORD threadId, UINT msg, WPARAM wParam, LPARAM lParam);
// Waits for the next message of the calling thread's queue (hWnd null: thread messages and
// messages of targets owned by this thread). Returns 0 on WM_QUIT, -1 on error, else nonzero.
BOOL GetMessage(LPMSG msg, HWND hWnd, UINT filterMin, UINT filterMax);
BOOL PeekMessage(LPMSG msg, HWND hWnd, UINT filterMin, UINT filterMax, UINT removeFlags);
void PostQuitMessage(int exitCode);
// Runs the target's handler for a message taken with GetMessage/PeekMessage (a WM_TIMER whose
// lParam holds a TIMERPROC calls that instead). Returns the handler's result, 0 without one.
LRESULT DispatchMessage(const MSG* msg);
BOOL TranslateMessage(const MSG* msg);  // no keyboard translation here: returns FALSE

namespace win {

using MessageHandler = std::function<LRESULT(HWND, UINT, WPARAM, LPARAM)>;

struct TargetOptions {
  // Called (on any thread) after a message was queued, so the owner can schedule its pump (the
  // GUI layer posts an event to its loop). May be empty.
  std::function<void()> wake;
  // Handles a message on the owner thread; used by dispatchPending and SendMessage. Empty for a
  // plain queue.
  MessageHandler handler;
};

// Registers a window target owned by the calling thread.
HWND createTarget(TargetOptions options);
// A plain queue target for tests: read its messages with takeMessage.
HWND createQueueTarget();
// Unregisters the target; messages still queued are dropped and later posts fail.
void destroyTarget(HWND hWnd);
// Takes the oldest queued message of the target, waiting up to timeoutMs (real time).
bool takeMessage(HWND hWnd, MSG* out, DWORD timeoutMs);
// Runs the handler for every queued message of the target (owner thread). Returns how many.
size_t dispatchPending(HWND hWnd);
size_t pendingCount(HWND hWnd);

}  // namespace win
