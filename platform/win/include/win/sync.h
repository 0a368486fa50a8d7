// Kernel-style synchronisation: critical sections, events, mutexes, semaphores, waits.
// HANDLEs name objects in one object table (reference counted; CloseHandle drops a reference), so
// a closed handle is recognised and fails with ERROR_INVALID_HANDLE.
#pragma once

#include <memory>

#include <win/types.h>

constexpr DWORD INFINITE = 0xFFFFFFFF;
constexpr DWORD WAIT_OBJECT_0 = 0x00000000;
constexpr DWORD WAIT_ABANDONED = 0x00000080;
constexpr DWORD WAIT_ABANDONED_0 = 0x00000080;
constexpr DWORD WAIT_TIMEOUT = 0x00000102;
constexpr DWORD WAIT_FAILED = 0xFFFFFFFF;
constexpr DWORD MAXIMUM_WAIT_OBJECTS = 64;

// Recursive, as on Windows. Usable as a plain member: Initialize before use, Delete after.
struct CRITICAL_SECTION {
  struct Impl;
  Impl* impl = nullptr;
};
using LPCRITICAL_SECTION = CRITICAL_SECTION*;

void InitializeCriticalSection(LPCRITICAL_SECTION cs);
void DeleteCriticalSection(LPCRITICAL_SECTION cs);
void EnterCriticalSection(LPCRITICAL_SECTION cs);
void LeaveCriticalSection(LPCRITICAL_SECTION cs);
BOOL TryEnterCriticalSection(LPCRITICAL_SECTION cs);

// Named objects: a second Create with the same name opens the existing object and sets
// ERROR_ALREADY_EXISTS.
HANDLE CreateEvent(LPSECURITY_ATTRIBUTES, BOOL manualReset, BOOL initialState, LPCSTR name);
HANDLE OpenEvent(DWORD access, BOOL inherit, LPCSTR name);
BOOL SetEvent(HANDLE event);
BOOL ResetEvent(HANDLE event);
// Releases the waiters present now (all for manual reset, one for auto reset), then resets.
BOOL PulseEvent(HANDLE event);
HANDLE CreateMutex(LPSECURITY_ATTRIBUTES, BOOL initialOwner, LPCSTR name);
HANDLE OpenMutex(DWORD access, BOOL inherit, LPCSTR name);
BOOL ReleaseMutex(HANDLE mutex);
HANDLE CreateSemaphore(LPSECURITY_ATTRIBUTES, LONG initialCount, LONG maximumCount, LPCSTR name);
BOOL ReleaseSemaphore(HANDLE semaphore, LONG releaseCount, LPLONG previousCount);
BOOL CloseHandle(HANDLE object);
BOOL DuplicateHandle(HANDLE object, HANDLE* out);  // simplified: another reference to the object

constexpr DWORD EVENT_ALL_ACCESS = 0x1F0003;
constexpr DWORD MUTEX_ALL_ACCESS = 0x1F0001;
constexpr DWORD SYNCHRONIZE = 0x00100000;

// Waits in real time (the settable clock does not shorten waits). Results as on Windows:
// WAIT_OBJECT_0 + i, WAIT_TIMEOUT, WAIT_ABANDONED_0 + i for a mutex whose owner thread ended, or
// WAIT_FAILED (bad handle). Thread handles are signalled when the thread ends.
DWORD WaitForSingleObject(HANDLE object, DWORD timeoutMs);
DWORD WaitForMultipleObjects(DWORD count, const HANDLE* objects, BOOL waitAll, DWORD timeoutMs);
void Sleep(DWORD ms);

LONG InterlockedIncrement(LONG volatile* value);
LONG InterlockedDecrement(LONG volatile* value);
LONG InterlockedExchange(LONG volatile* target, LONG value);

namespace win {

// How many WaitFor... calls are blocked on the object right now (diagnostics; tests use it to know
// a waiter is in place before they pulse or signal).
size_t waitersOf(HANDLE object);

// RAII lock over a CRITICAL_SECTION.
class CsLock {
 public:
  explicit CsLock(CRITICAL_SECTION& cs) : cs_(cs) { EnterCriticalSection(&cs_); }
  ~CsLock() { LeaveCriticalSection(&cs_); }
  CsLock(const CsLock&) = delete;
  CsLock& operator=(const CsLock&) = delete;

 private:
  CRITICAL_SECTION& cs_;
};

}  // namespace win
