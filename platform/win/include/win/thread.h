// Threads. Stopping is always cooperative: a stop flag or event, then a join with a time limit. A
// thread that does not end in time is reported (stderr) and left detached; everything it may still
// touch stays alive with it. Nothing is ever killed.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <stop_token>
#include <string>

#include <win/sync.h>
#include <win/types.h>

using LPTHREAD_START_ROUTINE = DWORD (*)(LPVOID);
constexpr DWORD CREATE_SUSPENDED = 0x00000004;
constexpr DWORD STILL_ACTIVE = 259;

// The handle is waitable (signalled when the thread ends). CREATE_SUSPENDED is honoured only until
// ResumeThread; a running thread cannot be suspended.
HANDLE CreateThread(LPSECURITY_ATTRIBUTES, size_t stackSize, LPTHREAD_START_ROUTINE start, LPVOID arg,
                    DWORD flags, LPDWORD threadId);
DWORD ResumeThread(HANDLE thread);
BOOL GetExitCodeThread(HANDLE thread, LPDWORD exitCode);
BOOL SetThreadPriority(HANDLE thread, int priority);  // accepted, no effect
HANDLE GetCurrentThread();

constexpr int THREAD_PRIORITY_NORMAL = 0;
constexpr int THREAD_PRIORITY_ABOVE_NORMAL = 1;
constexpr int THREAD_PRIORITY_HIGHEST = 2;
constexpr int THREAD_PRIORITY_TIME_CRITICAL = 15;

namespace win {

// A worker thread with a stop token and a stop event, joined with a time limit.
class Thread {
 public:
  using Body = std::function<void(std::stop_token, HANDLE stopEvent)>;

  Thread() = default;
  Thread(const Thread&) = delete;
  Thread& operator=(const Thread&) = delete;
  ~Thread();  // stop(INFINITE) if still running

  // Starts the body on a new thread that has a message queue. False if already running.
  bool start(Body body, std::string name = {});
  // Asks the body to stop (stop token and stop event), then joins for up to timeoutMs. Returns true
  // when the thread ended; false when it was left detached (and reported).
  bool stop(DWORD timeoutMs = 5000);
  void requestStop();
  bool running() const;
  DWORD id() const;  // the thread's GetCurrentThreadId() value, 0 if not started

 private:
  struct State;
  std::shared_ptr<State> state_;
};

}  // namespace win
