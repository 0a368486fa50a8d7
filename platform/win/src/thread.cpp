// CreateThread handles and win::Thread, the cooperative worker thread.
#include <win/thread.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <system_error>
#include <thread>

#include <win/messages.h>

#include "internal.h"
#include "object_table.h"

using win::detail::kernelLock;
using win::detail::Object;

namespace {

// A pseudo-handle with no entry in the handle table, so functions that accept it compare with it
// before any lookup.
const HANDLE kCurrentThread = reinterpret_cast<HANDLE>(static_cast<intptr_t>(-2));

class ThreadObject : public Object {
 public:
  ThreadObject() : Object(Kind::Thread) {}
  bool signaledFor(DWORD) const override { return ended; }
  DWORD tid = 0;
  bool ended = false;
  DWORD exitCode = STILL_ACTIVE;
  DWORD suspendCount = 0;
  std::condition_variable resumed;  // waited on with kernelLock
};

std::shared_ptr<ThreadObject> lookupThread(HANDLE h) {
  auto o = win::detail::lookupHandle(h);
  if (!o || o->kind != Object::Kind::Thread) return nullptr;
  return std::static_pointer_cast<ThreadObject>(o);
}

}  // namespace

HANDLE CreateThread(LPSECURITY_ATTRIBUTES, size_t, LPTHREAD_START_ROUTINE start, LPVOID arg, DWORD flags,
                    LPDWORD threadId) {
  if (!start) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto object = std::make_shared<ThreadObject>();
  object->tid = win::detail::allocateThreadId();
  object->suspendCount = (flags & CREATE_SUSPENDED) ? 1 : 0;
  // The queue and the handle are set up before the thread exists; if starting it fails, the catch
  // block takes both back.
  win::detail::createThreadQueue(object->tid);
  HANDLE h;
  {
    std::lock_guard lock(kernelLock());
    h = win::detail::addHandle(object);
  }
  try {
    // Detached like a Windows thread; the object (kept by the lambda) reports its end.
    std::thread([object, start, arg] {
      win::detail::adoptThreadId(object->tid);
      {
        std::unique_lock lock(kernelLock());
        // The predicate is tested before waiting, so a thread created without CREATE_SUSPENDED
        // goes straight on, and a ResumeThread that came early is not missed.
        object->resumed.wait(lock, [&] { return object->suspendCount == 0; });
      }
      DWORD code = start(arg);
      win::detail::finishCurrentThread();
      // Exit code and end flag change under one lock, so whoever sees ended also sees the final
      // code.
      std::lock_guard lock(kernelLock());
      object->exitCode = code;
      object->ended = true;
      object->changed();
    }).detach();
  } catch (const std::system_error&) {
    {
      std::lock_guard lock(kernelLock());
      win::detail::removeHandle(h);
    }
    win::detail::dropThreadQueue(object->tid);
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  if (threadId) *threadId = object->tid;
  return h;
}

DWORD ResumeThread(HANDLE thread) {
  std::lock_guard lock(kernelLock());
  auto t = lookupThread(thread);
  if (!t) {
    SetLastError(ERROR_INVALID_HANDLE);
    return static_cast<DWORD>(-1);
  }
  DWORD previous = t->suspendCount;
  // The test for 0 keeps the unsigned count from wrapping. A thread created suspended has count 1:
  // the first call returns 1 and lets it run, a further one returns 0.
  if (t->suspendCount > 0 && --t->suspendCount == 0) t->resumed.notify_all();
  return previous;
}

BOOL GetExitCodeThread(HANDLE thread, LPDWORD exitCode) {
  if (!exitCode) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (thread == kCurrentThread) {
    *exitCode = STILL_ACTIVE;
    return TRUE;
  }
  std::lock_guard lock(kernelLock());
  auto t = lookupThread(thread);
  if (!t) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  *exitCode = t->ended ? t->exitCode : STILL_ACTIVE;
  return TRUE;
}

// The priority is ignored; the handle is still checked so that a bad one fails.
BOOL SetThreadPriority(HANDLE thread, int) {
  if (thread == kCurrentThread) return TRUE;
  std::lock_guard lock(kernelLock());
  if (lookupThread(thread)) return TRUE;
  SetLastError(ERROR_INVALID_HANDLE);
  return FALSE;
}

HANDLE GetCurrentThread() { return kCurrentThread; }

namespace win {

// Shared by the Thread object and its worker; the event is closed when the last of the two lets
// go. The std::thread must be joined or detached before that, which stop sees to, since destroying
// a joinable one terminates the process.
struct Thread::State {
  std::string name;
  Body body;
  std::stop_source stopSource;
  HANDLE stopEvent = nullptr;
  DWORD id = 0;
  std::thread thread;
  std::mutex lock;
  std::condition_variable ended;
  bool done = false;
  ~State() { CloseHandle(stopEvent); }
};

Thread::~Thread() {
  if (state_) stop(INFINITE);
}

bool Thread::start(Body body, std::string name) {
  if (running()) return false;
  if (state_) stop(INFINITE);  // ended but not yet joined
  auto s = std::make_shared<State>();
  s->name = std::move(name);
  s->body = std::move(body);
  // Manual-reset, so that once a stop is requested every later wait on it returns at once.
  s->stopEvent = CreateEvent(nullptr, TRUE, FALSE, nullptr);
  s->id = detail::allocateThreadId();
  detail::createThreadQueue(s->id);
  // The thread keeps the state alive, so a thread left detached never sees it freed.
  s->thread = std::thread([s] {
    detail::adoptThreadId(s->id);
    s->body(s->stopSource.get_token(), s->stopEvent);
    detail::finishCurrentThread();
    std::lock_guard lock(s->lock);
    // Set after finishCurrentThread, so when stop returns true for this thread, that step is
    // through as well.
    s->done = true;
    s->ended.notify_all();
  });
  state_ = std::move(s);
  return true;
}

void Thread::requestStop() {
  if (!state_) return;
  // Signals in both ways, as the body may poll the token or wait on the event. It does not wait
  // for the end; state_ stays for a later stop.
  state_->stopSource.request_stop();
  SetEvent(state_->stopEvent);
}

bool Thread::stop(DWORD timeoutMs) {
  if (!state_) return true;
  // Emptying state_ first makes running return false and id return 0 from here on, even when the
  // wait below times out.
  std::shared_ptr<State> s = std::move(state_);
  s->stopSource.request_stop();
  SetEvent(s->stopEvent);
  if (s->thread.get_id() == std::this_thread::get_id()) {  // cannot join itself: it ends on return
    s->thread.detach();
    return false;
  }
  bool ended;
  {
    std::unique_lock lock(s->lock);
    if (timeoutMs == INFINITE) {
      s->ended.wait(lock, [&] { return s->done; });
      ended = true;
    } else {
      ended = s->ended.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return s->done; });
    }
  }
  if (ended) {
    s->thread.join();
    return true;
  }
  std::fprintf(stderr, "win::Thread \"%s\" (id %u) did not stop within %u ms; left running detached\n",
               s->name.c_str(), s->id, timeoutMs);
  s->thread.detach();
  return false;
}

bool Thread::running() const {
  if (!state_) return false;
  std::lock_guard lock(state_->lock);
  // A finished body counts as not running, though its state is kept until stop or the next start.
  return !state_->done;
}

DWORD Thread::id() const { return state_ ? state_->id : 0; }

}  // namespace win
