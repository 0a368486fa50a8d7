// Critical sections, events, mutexes, semaphores and the WaitFor... functions.
#include <win/sync.h>

#include <chrono>
#include <mutex>
#include <thread>

#include <win/messages.h>

#include "internal.h"
#include "object_table.h"

using win::detail::kernelLock;
using win::detail::Object;
using win::detail::ObjectPtr;

// A recursive mutex, since a thread may enter a section it already holds; it must then leave as
// many times as it entered.
struct CRITICAL_SECTION::Impl {
  std::recursive_mutex mutex;
};

// Needed before any other call on cs, because Enter, Leave and TryEnter all go through impl.
// DeleteCriticalSection frees it and must come when no thread is inside.
void InitializeCriticalSection(LPCRITICAL_SECTION cs) { cs->impl = new CRITICAL_SECTION::Impl; }
void DeleteCriticalSection(LPCRITICAL_SECTION cs) {
  delete cs->impl;
  cs->impl = nullptr;
}
void EnterCriticalSection(LPCRITICAL_SECTION cs) { cs->impl->mutex.lock(); }
void LeaveCriticalSection(LPCRITICAL_SECTION cs) { cs->impl->mutex.unlock(); }
BOOL TryEnterCriticalSection(LPCRITICAL_SECTION cs) { return cs->impl->mutex.try_lock() ? TRUE : FALSE; }

namespace {

class Event : public Object {
 public:
  Event(bool manual, bool initial) : Object(Kind::Event), manual(manual), signaled(initial) {}
  bool signaledFor(DWORD) const override { return signaled; }
  // A manual-reset event stays signalled until ResetEvent or PulseEvent clears it; an auto-reset
  // one is used up by the first wait that takes it.
  bool acquire(DWORD) override {
    if (!manual) signaled = false;
    return false;
  }
  const bool manual;
  bool signaled;
};

class Mutex : public Object {
 public:
  Mutex() : Object(Kind::Mutex) {}
  // The owner may take the mutex again without blocking. Owner 0 means free, so no thread may have
  // the id 0.
  bool signaledFor(DWORD tid) const override { return owner == 0 || owner == tid; }
  bool acquire(DWORD tid) override {
    owner = tid;
    ++recursion;
    // The flag is reported once, to the first thread that gets the mutex after abandonMutexesOf
    // freed it; that thread's wait returns a WAIT_ABANDONED_0 result.
    bool was = abandoned;
    abandoned = false;
    return was;
  }
  DWORD owner = 0;
  // How often the owner has acquired the mutex: three acquisitions need three ReleaseMutex calls
  // before another thread can get it.
  LONG recursion = 0;
  bool abandoned = false;
};

class Semaphore : public Object {
 public:
  Semaphore(LONG initial, LONG maximum) : Object(Kind::Semaphore), count(initial), maximum(maximum) {}
  bool signaledFor(DWORD) const override { return count > 0; }
  bool acquire(DWORD) override {
    --count;
    return false;
  }
  LONG count;
  const LONG maximum;
};

template <class T>
std::shared_ptr<T> lookupAs(HANDLE h, Object::Kind kind) {
  // Call with kernelLock held. The kind is compared before the cast, because static_pointer_cast
  // does no check of its own.
  ObjectPtr o = win::detail::lookupHandle(h);
  if (!o || o->kind != kind) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  return std::static_pointer_cast<T>(o);
}

// Creates a new object or, for a name already in use, opens the existing one of the same kind.
template <class T, class Make>
HANDLE createNamed(LPCSTR name, Object::Kind kind, Make make) {
  // One lock covers the search and the insertion, so two threads creating the same name at once
  // end up with one object.
  std::lock_guard lock(kernelLock());
  if (name && *name) {
    if (ObjectPtr existing = win::detail::findNamed(name)) {
      if (existing->kind != kind) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
      }
      HANDLE h = win::detail::addHandle(existing);
      // The handle is valid here; the last error is how the caller learns that the object existed
      // and that its own initial state was not used.
      SetLastError(ERROR_ALREADY_EXISTS);
      return h;
    }
  }
  std::shared_ptr<T> object = make();
  if (name && *name) win::detail::addNamed(name, object);
  SetLastError(ERROR_SUCCESS);
  return win::detail::addHandle(object);
}

HANDLE openNamed(LPCSTR name, Object::Kind kind) {
  std::lock_guard lock(kernelLock());
  ObjectPtr existing = name ? win::detail::findNamed(name) : nullptr;
  if (!existing) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return nullptr;
  }
  if (existing->kind != kind) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  return win::detail::addHandle(existing);
}

DWORD waitFor(const HANDLE* handles, DWORD count, bool waitAll, DWORD timeoutMs) {
  if (count == 0 || count > MAXIMUM_WAIT_OBJECTS || !handles) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return WAIT_FAILED;
  }
  std::unique_lock lock(kernelLock());
  // The wait holds its own references: closing a handle meanwhile does not free the object.
  std::vector<ObjectPtr> objects;
  objects.reserve(count);
  for (DWORD i = 0; i < count; ++i) {
    ObjectPtr o = win::detail::lookupHandle(handles[i]);
    if (!o) {
      SetLastError(ERROR_INVALID_HANDLE);
      return WAIT_FAILED;
    }
    objects.push_back(std::move(o));
  }
  // The lock is handed over still held, so nothing can change between looking up the handles and
  // the first check of the objects.
  return win::detail::waitOn(lock, objects, waitAll, timeoutMs);
}

}  // namespace

namespace win::detail {

void abandonMutexesOf(DWORD tid) {
  std::lock_guard lock(kernelLock());
  // A mutex with two handles is visited twice; the second visit does nothing, as the owner is
  // already 0.
  forEachObject([tid](Object& o) {
    if (o.kind != Object::Kind::Mutex) return;
    auto& m = static_cast<Mutex&>(o);
    if (m.owner != tid) return;
    m.owner = 0;
    m.recursion = 0;
    m.abandoned = true;
    m.changed();
  });
}

}  // namespace win::detail

size_t win::waitersOf(HANDLE object) {
  std::lock_guard lock(kernelLock());
  ObjectPtr o = win::detail::lookupHandle(object);
  return o ? o->waiters.size() : 0;
}

HANDLE CreateEvent(LPSECURITY_ATTRIBUTES, BOOL manualReset, BOOL initialState, LPCSTR name) {
  return createNamed<Event>(name, Object::Kind::Event,
                            [&] { return std::make_shared<Event>(manualReset != 0, initialState != 0); });
}

HANDLE OpenEvent(DWORD, BOOL, LPCSTR name) { return openNamed(name, Object::Kind::Event); }

BOOL SetEvent(HANDLE event) {
  std::lock_guard lock(kernelLock());
  auto e = lookupAs<Event>(event, Object::Kind::Event);
  if (!e) return FALSE;
  e->signaled = true;
  // Every waiter is woken, but each must get the lock and look again: with an auto-reset event the
  // first one clears it and the others go back to waiting.
  e->changed();
  return TRUE;
}

BOOL ResetEvent(HANDLE event) {
  std::lock_guard lock(kernelLock());
  auto e = lookupAs<Event>(event, Object::Kind::Event);
  if (!e) return FALSE;
  e->signaled = false;
  return TRUE;
}

BOOL PulseEvent(HANDLE event) {
  std::lock_guard lock(kernelLock());
  auto e = lookupAs<Event>(event, Object::Kind::Event);
  if (!e) return FALSE;
  for (win::detail::Waiter* w : std::vector(e->waiters)) {
    // An auto-reset event stops at the first waiter it releases, passing over a wait-all whose
    // other objects are not ready; a manual-reset event offers the pulse to each waiter.
    if (win::detail::releaseByPulse(*w, *e) && !e->manual) break;
  }
  // Released waiters carry their result in pulsed, so clearing the signal before they run does not
  // lose the wake-up.
  e->signaled = false;
  return TRUE;
}

HANDLE CreateMutex(LPSECURITY_ATTRIBUTES, BOOL initialOwner, LPCSTR name) {
  return createNamed<Mutex>(name, Object::Kind::Mutex, [&] {
    auto m = std::make_shared<Mutex>();
    if (initialOwner) m->acquire(GetCurrentThreadId());
    return m;
  });
}

HANDLE OpenMutex(DWORD, BOOL, LPCSTR name) { return openNamed(name, Object::Kind::Mutex); }

BOOL ReleaseMutex(HANDLE mutex) {
  DWORD tid = GetCurrentThreadId();
  std::lock_guard lock(kernelLock());
  auto m = lookupAs<Mutex>(mutex, Object::Kind::Mutex);
  if (!m) return FALSE;
  if (m->owner != tid) {
    SetLastError(ERROR_NOT_OWNER);
    return FALSE;
  }
  // Waiters are woken at the outermost release; until then the caller still owns the mutex.
  if (--m->recursion == 0) {
    m->owner = 0;
    m->changed();
  }
  return TRUE;
}

HANDLE CreateSemaphore(LPSECURITY_ATTRIBUTES, LONG initialCount, LONG maximumCount, LPCSTR name) {
  if (maximumCount <= 0 || initialCount < 0 || initialCount > maximumCount) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  return createNamed<Semaphore>(name, Object::Kind::Semaphore,
                                [&] { return std::make_shared<Semaphore>(initialCount, maximumCount); });
}

BOOL ReleaseSemaphore(HANDLE semaphore, LONG releaseCount, LPLONG previousCount) {
  std::lock_guard lock(kernelLock());
  auto s = lookupAs<Semaphore>(semaphore, Object::Kind::Semaphore);
  if (!s) return FALSE;
  // Comparing with the free room avoids overflow in count + releaseCount. With maximum 10 and
  // count 8, a release of 3 exceeds the room of 2 and fails, leaving the count at 8.
  if (releaseCount <= 0 || releaseCount > s->maximum - s->count) {
    SetLastError(releaseCount <= 0 ? ERROR_INVALID_PARAMETER : ERROR_TOO_MANY_POSTS);
    return FALSE;
  }
  if (previousCount) *previousCount = s->count;
  s->count += releaseCount;
  s->changed();
  return TRUE;
}

BOOL CloseHandle(HANDLE object) {
  ObjectPtr last;  // freed after the lock is released
  std::lock_guard lock(kernelLock());
  last = win::detail::lookupHandle(object);
  // Drops this one handle; the object lives on while another handle or a running wait refers to
  // it.
  if (!last || !win::detail::removeHandle(object)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  return TRUE;
}

BOOL DuplicateHandle(HANDLE object, HANDLE* out) {
  std::lock_guard lock(kernelLock());
  ObjectPtr o = win::detail::lookupHandle(object);
  if (!o || !out) {
    SetLastError(o ? ERROR_INVALID_PARAMETER : ERROR_INVALID_HANDLE);
    return FALSE;
  }
  *out = win::detail::addHandle(o);
  return TRUE;
}

DWORD WaitForSingleObject(HANDLE object, DWORD timeoutMs) { return waitFor(&object, 1, false, timeoutMs); }

DWORD WaitForMultipleObjects(DWORD count, const HANDLE* objects, BOOL waitAll, DWORD timeoutMs) {
  return waitFor(objects, count, waitAll != 0, timeoutMs);
}

void Sleep(DWORD ms) {
  if (ms == 0)
    std::this_thread::yield();
  else
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// Returns the value after the change, while InterlockedExchange returns the one before: from 5, an
// increment gives 6, and an exchange with 9 gives 5.
LONG InterlockedIncrement(LONG volatile* value) { return __atomic_add_fetch(value, 1, __ATOMIC_SEQ_CST); }
LONG InterlockedDecrement(LONG volatile* value) { return __atomic_sub_fetch(value, 1, __ATOMIC_SEQ_CST); }
LONG InterlockedExchange(LONG volatile* target, LONG value) {
  return __atomic_exchange_n(target, value, __ATOMIC_SEQ_CST);
}
