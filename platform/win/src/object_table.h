// The kernel object table: HANDLE values name reference-counted objects (events, mutexes,
// semaphores, threads) that waits can block on. One lock guards every object's state, which keeps
// waits on several objects (wait-all) simple and atomic.
#pragma once

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <win/types.h>

namespace win::detail {

std::mutex& kernelLock();

class Object;
using ObjectPtr = std::shared_ptr<Object>;

// One blocked WaitFor... call; registered on each object it waits for.
struct Waiter {
  std::condition_variable cv;
  DWORD tid = 0;
  bool waitAll = false;
  const std::vector<ObjectPtr>* objects = nullptr;
  int pulsed = -1;  // set by a pulse: the result index it released the waiter with
};

class Object {
 public:
  enum class Kind { Event, Mutex, Semaphore, Thread };
  explicit Object(Kind k) : kind(k) {}
  virtual ~Object() = default;
  // The members below are called with kernelLock held.
  virtual bool signaledFor(DWORD tid) const = 0;
  // Takes the object for tid (resets an auto-reset event, owns a mutex, counts a semaphore down).
  // Returns true when it was a mutex abandoned by its previous owner.
  virtual bool acquire(DWORD /*tid*/) { return false; }
  // Wakes the waiters so they look again.
  void changed() {
    for (Waiter* w : waiters) w->cv.notify_one();
  }

  const Kind kind;
  std::string name;
  std::vector<Waiter*> waiters;
};

// Handle table (all with kernelLock held). Handles carry a tag so they are told apart from
// handles of other tables.
HANDLE addHandle(ObjectPtr object);
ObjectPtr lookupHandle(HANDLE h);
bool removeHandle(HANDLE h);
void forEachObject(const std::function<void(Object&)>& fn);

// Named objects share one namespace. findNamed returns null when no live object has the name.
ObjectPtr findNamed(const std::string& name);
void addNamed(const std::string& name, const ObjectPtr& object);

// Blocks (lock held, released while waiting) until the objects are signalled for the calling
// thread, the timeout passes or a pulse releases the waiter. Returns a WAIT_... result.
DWORD waitOn(std::unique_lock<std::mutex>& lock, const std::vector<ObjectPtr>& objects, bool waitAll,
             DWORD timeoutMs);
// A pulse of `object` releases `w` if it can be satisfied now; returns whether it did.
bool releaseByPulse(Waiter& w, Object& object);

}  // namespace win::detail
