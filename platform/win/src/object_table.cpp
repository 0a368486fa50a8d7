// Handle table, names and the wait engine shared by all kernel objects.
#include "object_table.h"

#include <algorithm>
#include <chrono>
#include <optional>
#include <unordered_map>

#include <win/messages.h>
#include <win/sync.h>

namespace win::detail {
namespace {

// Kernel handles look like 0x4B__________ : the tag keeps them apart from other handle tables.
constexpr uint64_t kHandleTag = 0x4BULL << 40;
// The low 40 bits hold the serial, so the first handle, with serial 1, is 0x4B0000000001.
constexpr uint64_t kSerialMask = (1ULL << 40) - 1;

struct Table {
  std::mutex lock;
  std::unordered_map<uint64_t, ObjectPtr> handles;
  // Weak, so a name does not keep its object alive; handles and running waits do that.
  std::unordered_map<std::string, std::weak_ptr<Object>> names;
  uint64_t nextSerial = 1;
};

// Never destroyed: threads still running at exit may use it.
Table& table() {
  static Table& t = *new Table;
  return t;
}

std::optional<DWORD> trySatisfy(const std::vector<ObjectPtr>& objects, bool waitAll, DWORD tid) {
  if (!waitAll) {
    for (size_t i = 0; i < objects.size(); ++i) {
      // Index order decides between several signalled objects: the lowest one is taken and the
      // rest stay untouched. An abandoned mutex at index 2 gives WAIT_ABANDONED_0 + 2.
      if (objects[i]->signaledFor(tid)) {
        bool abandoned = objects[i]->acquire(tid);
        return (abandoned ? WAIT_ABANDONED_0 : WAIT_OBJECT_0) + static_cast<DWORD>(i);
      }
    }
    return std::nullopt;
  }
  // Check every object before acquiring one, since a failed wait-all must leave no mutex owned and
  // no semaphore count used up.
  for (const auto& o : objects)
    if (!o->signaledFor(tid)) return std::nullopt;
  std::optional<DWORD> abandonedAt;
  for (size_t i = 0; i < objects.size(); ++i)
    if (objects[i]->acquire(tid) && !abandonedAt) abandonedAt = static_cast<DWORD>(i);
  return abandonedAt ? WAIT_ABANDONED_0 + *abandonedAt : WAIT_OBJECT_0;
}

}  // namespace

// The table functions below do not lock for themselves: the mutex is not recursive, and their
// callers already hold it.
std::mutex& kernelLock() { return table().lock; }

HANDLE addHandle(ObjectPtr object) {
  Table& t = table();
  uint64_t value = kHandleTag | (t.nextSerial++ & kSerialMask);
  t.handles.emplace(value, std::move(object));
  return reinterpret_cast<HANDLE>(value);
}

ObjectPtr lookupHandle(HANDLE h) {
  auto value = reinterpret_cast<uint64_t>(h);
  if ((value & ~kSerialMask) != kHandleTag) return nullptr;
  auto it = table().handles.find(value);
  return it == table().handles.end() ? nullptr : it->second;
}

bool removeHandle(HANDLE h) { return table().handles.erase(reinterpret_cast<uint64_t>(h)) > 0; }

// fn must not add or remove handles, because the map is being walked while it runs.
void forEachObject(const std::function<void(Object&)>& fn) {
  for (auto& [value, object] : table().handles) fn(*object);
}

ObjectPtr findNamed(const std::string& name) {
  auto it = table().names.find(name);
  if (it == table().names.end()) return nullptr;
  ObjectPtr object = it->second.lock();
  if (!object) table().names.erase(it);
  return object;
}

void addNamed(const std::string& name, const ObjectPtr& object) {
  object->name = name;
  table().names[name] = object;
}

DWORD waitOn(std::unique_lock<std::mutex>& lock, const std::vector<ObjectPtr>& objects, bool waitAll,
             DWORD timeoutMs) {
  using Clock = std::chrono::steady_clock;
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  Waiter w;
  w.tid = GetCurrentThreadId();
  w.waitAll = waitAll;
  w.objects = &objects;
  bool registered = false;
  DWORD result;
  for (;;) {
    // Look at the pulse first: releaseByPulse has already acquired what a wait-all needs, and
    // trySatisfy would acquire it a second time.
    if (w.pulsed >= 0) {
      result = WAIT_OBJECT_0 + static_cast<DWORD>(w.pulsed);
      break;
    }
    if (auto r = trySatisfy(objects, waitAll, w.tid)) {
      result = *r;
      break;
    }
    // Tested after trySatisfy, so a timeout of 0 still takes an object that is signalled now.
    if (timeoutMs == 0 || (timeoutMs != INFINITE && Clock::now() >= deadline)) {
      result = WAIT_TIMEOUT;
      break;
    }
    if (!registered) {
      // The lock is held from the failed check until the condition variable releases it, so no
      // change can slip in between unnoticed.
      for (const auto& o : objects) o->waiters.push_back(&w);
      registered = true;
    }
    if (timeoutMs == INFINITE)
      w.cv.wait(lock);
    else
      w.cv.wait_until(lock, deadline);
  }
  if (registered) {
    // w lives on this stack frame, so no object may keep a pointer to it after the return.
    for (const auto& o : objects) std::erase(o->waiters, &w);
  }
  return result;
}

bool releaseByPulse(Waiter& w, Object& object) {
  // A waiter already released by one pulse must not use up another.
  if (w.pulsed >= 0) return false;
  const auto& objects = *w.objects;
  int index = -1;
  for (size_t i = 0; i < objects.size(); ++i)
    if (objects[i].get() == &object) index = static_cast<int>(i);
  if (index < 0) return false;
  if (!w.waitAll) {
    // With a wait on A, B and E, pulsing E stores 2, and waitOn returns WAIT_OBJECT_0 + 2.
    w.pulsed = index;
  } else {
    // Wait-all: the pulse counts only if every other object is signalled right now.
    for (const auto& o : objects)
      if (o.get() != &object && !o->signaledFor(w.tid)) return false;
    for (const auto& o : objects)
      if (o.get() != &object) o->acquire(w.tid);
    w.pulsed = 0;
  }
  w.cv.notify_one();
  return true;
}

}  // namespace win::detail
