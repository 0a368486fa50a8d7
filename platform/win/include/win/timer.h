// Window timers (WM_TIMER posted to a target) and the multimedia-style periodic timer
// (1 ms resolution, callback on the timer thread). Both follow the settable clock.
#pragma once

#include <win/types.h>

using TIMERPROC = void (*)(HWND, UINT, UINT_PTR, DWORD);
constexpr UINT USER_TIMER_MINIMUM = 10;  // shorter periods are raised to this
// Posts WM_TIMER (wParam = id, lParam = proc) to hWnd every elapseMs. Setting an existing (hWnd, id)
// restarts it. As on Windows, a WM_TIMER still waiting in the queue is not posted a second time.
// Returns id, or 0 when hWnd is not a window.
UINT_PTR SetTimer(HWND hWnd, UINT_PTR id, UINT elapseMs, TIMERPROC proc);
BOOL KillTimer(HWND hWnd, UINT_PTR id);

using MMRESULT = UINT;
using LPTIMECALLBACK = void (*)(UINT timerId, UINT msg, DWORD_PTR user, DWORD_PTR dw1, DWORD_PTR dw2);
constexpr UINT TIME_ONESHOT = 0x0000;
constexpr UINT TIME_PERIODIC = 0x0001;
constexpr UINT TIME_CALLBACK_FUNCTION = 0x0000;
constexpr UINT TIME_CALLBACK_EVENT_SET = 0x0010;    // proc is an event HANDLE: SetEvent
constexpr UINT TIME_CALLBACK_EVENT_PULSE = 0x0020;  // proc is an event HANDLE: PulseEvent
constexpr UINT TIME_KILL_SYNCHRONOUS = 0x0100;
constexpr MMRESULT TIMERR_NOERROR = 0;
constexpr MMRESULT TIMERR_NOCANDO = 97;

// Returns a nonzero timer id, or 0. The callback runs on the timer thread (with the manual clock:
// on the thread calling win::clock::advance).
MMRESULT timeSetEvent(UINT delayMs, UINT resolutionMs, LPTIMECALLBACK proc, DWORD_PTR user, UINT flags);
// After it returns the callback is not running and will not run again.
MMRESULT timeKillEvent(UINT timerId);
MMRESULT timeBeginPeriod(UINT periodMs);
MMRESULT timeEndPeriod(UINT periodMs);
