// Hooks between the core files of the base layer (thread identity, thread exit, queues, timers).
// Not part of the public interface.
#pragma once

#include <cstdint>
#include <optional>

#include <win/timer.h>
#include <win/types.h>

namespace win::detail {

// Thread identity (current_thread.cpp). Ids are never reused within a process.
DWORD allocateThreadId();
// Makes a new thread take an id allocated for it before it started.
void adoptThreadId(DWORD id);
// Abandons the thread's mutexes and drops its message queue. Idempotent; also run at thread exit.
void finishCurrentThread();

void abandonMutexesOf(DWORD tid);  // sync.cpp

void createThreadQueue(DWORD tid);  // messages.cpp
void dropThreadQueue(DWORD tid);
// Posts WM_TIMER unless one for the same id is still queued. False when hWnd is no window.
bool postTimerMessage(HWND hWnd, UINT_PTR id, TIMERPROC proc);

// timer.cpp: the manual clock drives these from win::clock::advance.
std::optional<uint64_t> earliestTimerDue();
bool fireOneDueTimer(uint64_t now);
// Keeps each timer's remaining time when the clock is switched.
void rebaseTimers(uint64_t oldNow, uint64_t newNow);

}  // namespace win::detail
