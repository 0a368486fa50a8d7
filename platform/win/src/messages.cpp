// Window targets and thread message queues. HWNDs are slot indices with a generation, so a
// destroyed target's handle is recognised as stale; callers only ever reach a target through the
// table, under its lock, holding a reference.
#include <win/messages.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

#include <win/clock.h>
#include <win/sync.h>
#include <win/timer.h>

#include "internal.h"

namespace {

// Declared early because SendState refers to the queue of the waiting thread, while an Entry in
// that queue can refer to a SendState.
struct ThreadQueue;

// Shared by the waiting sender and the queued entry, so it outlives whichever lets go first. Read
// and written under State::lock; result counts only once done is true.
struct SendState {
  bool done = false;
  LRESULT result = 0;
  std::shared_ptr<ThreadQueue> sender;  // woken when done
};

// seq comes from one process-wide counter, so entries in different queues can be put in order of
// arrival.
struct Entry {
  MSG msg;
  uint64_t seq;
  std::shared_ptr<SendState> send;  // set for a message sent from another thread
};

// Holds messages posted to the thread itself; those for a window wait in its Target. GetMessage
// and SendMessage both sleep on cv. Quit is a flag and not an entry, so it comes after waiting
// messages, and repeated requests merge into one with the latest code.
struct ThreadQueue {
  std::deque<Entry> posted;
  std::condition_variable cv;
  bool quit = false;
  int quitCode = 0;
};

// Reached through shared_ptr, so a thread that is inside a handler or waiting keeps it alive after
// destroyTarget has cleared the slot. Such a thread must look at dead after each stretch without
// the lock.
struct Target {
  HWND hwnd = nullptr;
  DWORD owner = 0;
  win::TargetOptions options;
  std::deque<Entry> queue;
  std::condition_variable cv;  // takeMessage waiters
  bool dead = false;
  std::vector<DWORD> callers;  // threads running its wake or handler right now
};
using TargetPtr = std::shared_ptr<Target>;

// The generation goes up when the target is destroyed, so an old handle no longer matches after
// the slot is reused.
struct Slot {
  uint32_t generation = 1;
  TargetPtr target;
};

// One lock guards all slots, targets and queues. callsDone is signalled whenever a count in
// Target::callers drops.
struct State {
  std::mutex lock;
  std::condition_variable callsDone;
  std::vector<Slot> targetSlots;
  std::vector<uint32_t> freeSlots;
  std::unordered_map<DWORD, std::shared_ptr<ThreadQueue>> queues;
  uint64_t nextSeq = 1;
};

// Never destroyed: threads still running at exit may post.
State& state() {
  static State& s = *new State;
  return s;
}

using Lock = std::unique_lock<std::mutex>;

// Needs State::lock. The low 32 bits hold index + 1 and the high 32 bits the generation, so
// 0x100000001 is slot 0 in generation 1.
TargetPtr findTarget(HWND h) {
  auto value = reinterpret_cast<uint64_t>(h);
  // A low half of zero wraps to the largest 64-bit value, which the size check then rejects.
  uint64_t index = (value & 0xFFFFFFFFu) - 1;
  auto generation = static_cast<uint32_t>(value >> 32);
  auto& targetSlots = state().targetSlots;
  if (value == 0 || index >= targetSlots.size() || targetSlots[index].generation != generation) return nullptr;
  return targetSlots[index].target;
}

// Null means the thread has no queue, either because it never got one or because dropThreadQueue
// removed it. SendMessage uses this to avoid waiting on an ended thread.
std::shared_ptr<ThreadQueue> findQueue(DWORD tid) {
  auto it = state().queues.find(tid);
  return it == state().queues.end() ? nullptr : it->second;
}

// Callers keep the returned reference while they wait, so the queue stays valid even if its map
// entry is erased.
std::shared_ptr<ThreadQueue> ensureQueue(DWORD tid) {
  auto& q = state().queues[tid];
  if (!q) q = std::make_shared<ThreadQueue>();
  return q;
}

// Must run under State::lock, because nextSeq is a plain counter and entries have to be appended
// in the order of their numbers.
Entry makeEntry(HWND h, UINT msg, WPARAM w, LPARAM l, std::shared_ptr<SendState> send = nullptr) {
  return Entry{MSG{h, msg, w, l, GetTickCount(), POINT{0, 0}}, state().nextSeq++, std::move(send)};
}

// Both bounds at zero mean no filter; otherwise both ends are included.
bool inFilter(UINT msg, UINT filterMin, UINT filterMax) {
  return (filterMin == 0 && filterMax == 0) || (msg >= filterMin && msg <= filterMax);
}

// Call with State::lock held. The sender shares its condition variable with other events, so it
// checks done again after each wake.
void complete(const std::shared_ptr<SendState>& send, LRESULT result) {
  send->done = true;
  send->result = result;
  if (send->sender) send->sender->cv.notify_all();
}

// Runs fn outside the lock while the target counts the call, so destroyTarget can wait for it.
template <class Fn>
void callOut(Lock& lk, const TargetPtr& t, Fn fn) {
  DWORD tid = GetCurrentThreadId();
  t->callers.push_back(tid);
  lk.unlock();
  // The destructor takes the lock again and drops the count even when fn throws, so callers of
  // callOut hold the lock on either way out.
  struct Relock {
    Lock& lk;
    const TargetPtr& t;
    DWORD tid;
    ~Relock() {
      lk.lock();
      // Removes a single occurrence. A handler that sends to its own target lists the thread
      // twice, and the outer call must stay counted.
      t->callers.erase(std::find(t->callers.begin(), t->callers.end(), tid));
      state().callsDone.notify_all();
    }
  } relock{lk, t, tid};
  fn();
}

// The lock is released while the handler runs, so iterators and references into the shared state
// must not be used after this call.
LRESULT callHandler(Lock& lk, const TargetPtr& t, const MSG& m) {
  LRESULT result = 0;
  if (t->dead || !t->options.handler) return 0;
  callOut(lk, t, [&] { result = t->options.handler(m.hwnd, m.message, m.wParam, m.lParam); });
  return result;
}

// Queues an entry on the target and wakes everyone who may read it.
void enqueue(Lock& lk, const TargetPtr& t, Entry entry) {
  t->queue.push_back(std::move(entry));
  // takeMessage waiters sleep on the target's variable, while the owner sleeps on its thread
  // queue's, so both need a signal.
  t->cv.notify_all();
  if (auto q = findQueue(t->owner)) q->cv.notify_all();
  // Runs last, when the entry is already visible to whoever it wakes. The lock is open meanwhile,
  // so on return the entry may be taken or the target destroyed.
  if (t->options.wake) callOut(lk, t, [&] { t->options.wake(); });
}

bool post(HWND h, UINT msg, WPARAM w, LPARAM l, bool coalesceTimer) {
  Lock lk(state().lock);
  TargetPtr t = findTarget(h);
  if (!t) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return false;
  }
  // Only the timer id is compared. The entry already queued keeps its own callback, and the caller
  // is told the post succeeded.
  if (coalesceTimer && std::any_of(t->queue.begin(), t->queue.end(), [&](const Entry& e) {
        return !e.send && e.msg.message == WM_TIMER && e.msg.wParam == w;
      }))
    return true;
  enqueue(lk, t, makeEntry(h, msg, w, l));
  return true;
}

// Handles the oldest message sent from another thread to a target owned by tid.
bool handleOneSent(Lock& lk, DWORD tid) {
  TargetPtr best;
  std::deque<Entry>::iterator bestIt;
  for (auto& slot : state().targetSlots) {
    const TargetPtr& t = slot.target;
    if (!t || t->owner != tid) continue;
    // Entries are appended in seq order, so the first sent one is the oldest in its queue, and
    // only these firsts are compared across targets. With 7 in one queue and 5 in another, 5 is
    // handled.
    auto it = std::find_if(t->queue.begin(), t->queue.end(), [](const Entry& e) { return e.send != nullptr; });
    if (it != t->queue.end() && (!best || it->seq < bestIt->seq)) {
      best = t;
      bestIt = it;
    }
  }
  if (!best) return false;
  // Taken out of the queue before the handler runs, because the queue can change while the lock is
  // open.
  Entry e = std::move(*bestIt);
  best->queue.erase(bestIt);
  // If the target is destroyed during the call, destroyTarget no longer finds this entry, so
  // completing it here is what releases the sender.
  complete(e.send, callHandler(lk, best, e.msg));
  return true;
}

// Finds the oldest posted message for GetMessage/PeekMessage on thread tid.
bool takePosted(ThreadQueue& q, DWORD tid, HWND filter, UINT fMin, UINT fMax, bool remove, MSG* out) {
  // bestIt has a meaning only while bestQueue is set, which is why the comparison below tests the
  // pointer first.
  std::deque<Entry>* bestQueue = nullptr;
  std::deque<Entry>::iterator bestIt;
  auto consider = [&](std::deque<Entry>& queue) {
    for (auto it = queue.begin(); it != queue.end(); ++it) {
      if (it->send || !inFilter(it->msg.message, fMin, fMax)) continue;
      if (!bestQueue || it->seq < bestIt->seq) {
        bestQueue = &queue;
        bestIt = it;
      }
      // The queue is in seq order, so its first match is its oldest and the rest need no look.
      return;
    }
  };
  // With a window filter, messages posted to the thread itself are left out.
  if (filter) {
    if (TargetPtr t = findTarget(filter)) consider(t->queue);
  } else {
    consider(q.posted);
    for (auto& slot : state().targetSlots)
      if (slot.target && slot.target->owner == tid) consider(slot.target->queue);
  }
  if (!bestQueue) return false;
  *out = bestIt->msg;
  if (remove) bestQueue->erase(bestIt);
  return true;
}

// Leaves the quit flag alone, so GetMessage and PeekMessage each decide whether to clear it.
void quitMessage(ThreadQueue& q, MSG* out) {
  *out = MSG{nullptr, WM_QUIT, static_cast<WPARAM>(q.quitCode), 0, GetTickCount(), POINT{0, 0}};
}

}  // namespace

namespace win::detail {

void createThreadQueue(DWORD tid) {
  std::lock_guard lk(state().lock);
  ensureQueue(tid);
}

void dropThreadQueue(DWORD tid) {
  std::lock_guard lk(state().lock);
  // Erasing the queue and releasing the senders happen under one hold of the lock. A later
  // SendMessage finds no queue and returns 0 instead of waiting.
  state().queues.erase(tid);
  // Nobody will pump this thread's targets any more: release whoever waits on a send to them.
  for (auto& slot : state().targetSlots) {
    if (!slot.target || slot.target->owner != tid) continue;
    auto& queue = slot.target->queue;
    for (auto it = queue.begin(); it != queue.end();) {
      // Only sent entries are removed. Posted ones stay, since another thread can still collect
      // them with takeMessage.
      if (it->send) {
        complete(it->send, 0);
        it = queue.erase(it);
      } else {
        ++it;
      }
    }
  }
}

// The callback travels in lParam, from where DispatchMessage calls it.
bool postTimerMessage(HWND hWnd, UINT_PTR id, TIMERPROC proc) {
  return post(hWnd, WM_TIMER, id, reinterpret_cast<LPARAM>(proc), true);
}

}  // namespace win::detail

BOOL PostMessage(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  // Without a window the message goes to the calling thread. Its queue is created first because
  // PostThreadMessage fails for a thread that has none.
  if (!hWnd) {
    win::detail::createThreadQueue(GetCurrentThreadId());
    return PostThreadMessage(GetCurrentThreadId(), msg, wParam, lParam);
  }
  return post(hWnd, msg, wParam, lParam, false) ? TRUE : FALSE;
}

LRESULT SendMessage(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  DWORD tid = GetCurrentThreadId();
  Lock lk(state().lock);
  TargetPtr t = findTarget(hWnd);
  if (!t) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  // With no handler there is nobody to produce a result, so the message is queued like a posted
  // one and the call does not wait.
  if (!t->options.handler) {
    enqueue(lk, t, makeEntry(hWnd, msg, wParam, lParam));
    return 0;
  }
  // Called directly: waiting on our own queue would mean waiting for ourselves.
  if (t->owner == tid) return callHandler(lk, t, MSG{hWnd, msg, wParam, lParam, GetTickCount(), POINT{0, 0}});
  if (!findQueue(t->owner)) return 0;  // its thread has ended: nobody would handle it
  auto me = ensureQueue(tid);
  auto send = std::make_shared<SendState>();
  send->sender = me;
  enqueue(lk, t, makeEntry(hWnd, msg, wParam, lParam, send));
  while (!send->done) {
    // Serve messages sent to our own targets meanwhile, so two threads sending to each other
    // do not deadlock.
    if (handleOneSent(lk, tid)) continue;
    // No wakeup is lost here. When handleOneSent returns false it has not released the lock, so
    // nothing can arrive between that check and this wait.
    me->cv.wait(lk);
  }
  return send->result;
}

BOOL IsWindow(HWND hWnd) {
  std::lock_guard lk(state().lock);
  return findTarget(hWnd) ? TRUE : FALSE;
}

// Does not create a queue, so a thread that never got one, or has dropped it, gives
// ERROR_INVALID_THREAD_ID.
BOOL PostThreadMessage(DWORD threadId, UINT msg, WPARAM wParam, LPARAM lParam) {
  std::lock_guard lk(state().lock);
  auto q = findQueue(threadId);
  if (!q) {
    SetLastError(ERROR_INVALID_THREAD_ID);
    return FALSE;
  }
  q->posted.push_back(makeEntry(nullptr, msg, wParam, lParam));
  q->cv.notify_all();
  return TRUE;
}

// Each round tries sent messages, then posted ones, then the quit flag, and only then sleeps.
// Returns 1 for a message, 0 for WM_QUIT and -1 for an error, so a plain truth test takes an error
// for a message.
BOOL GetMessage(LPMSG msg, HWND hWnd, UINT filterMin, UINT filterMax) {
  if (!msg) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return -1;
  }
  DWORD tid = GetCurrentThreadId();
  Lock lk(state().lock);
  auto q = ensureQueue(tid);
  for (;;) {
    // Checked again each round because the window can be destroyed while a handler runs or this
    // thread sleeps; destroyTarget wakes the owner for this.
    if (hWnd && !findTarget(hWnd)) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return -1;
    }
    if (handleOneSent(lk, tid)) continue;
    if (takePosted(*q, tid, hWnd, filterMin, filterMax, true, msg)) return msg->message == WM_QUIT ? 0 : 1;
    // Quit ignores both filters and is cleared here, so one PostQuitMessage ends one loop.
    if (q->quit) {
      q->quit = false;
      quitMessage(*q, msg);
      return 0;
    }
    q->cv.wait(lk);
  }
}

BOOL PeekMessage(LPMSG msg, HWND hWnd, UINT filterMin, UINT filterMax, UINT removeFlags) {
  if (!msg) return FALSE;
  DWORD tid = GetCurrentThreadId();
  Lock lk(state().lock);
  auto q = ensureQueue(tid);
  // Sent messages are all handled first, even when the call then returns FALSE.
  while (handleOneSent(lk, tid)) {
  }
  bool remove = (removeFlags & PM_REMOVE) != 0;
  if (takePosted(*q, tid, hWnd, filterMin, filterMax, remove, msg)) return TRUE;
  if (q->quit) {
    quitMessage(*q, msg);
    // Without PM_REMOVE the flag stays set and the next call reports quit again.
    if (remove) q->quit = false;
    return TRUE;
  }
  return FALSE;
}

void PostQuitMessage(int exitCode) {
  std::lock_guard lk(state().lock);
  auto q = ensureQueue(GetCurrentThreadId());
  q->quit = true;
  q->quitCode = exitCode;
  q->cv.notify_all();
}

LRESULT DispatchMessage(const MSG* msg) {
  if (!msg) return 0;
  // A timer callback is called without the lock and without looking up the window, so it also
  // works for a null hwnd.
  if (msg->message == WM_TIMER && msg->lParam != 0) {
    reinterpret_cast<TIMERPROC>(msg->lParam)(msg->hwnd, WM_TIMER, msg->wParam, GetTickCount());
    return 0;
  }
  Lock lk(state().lock);
  TargetPtr t = findTarget(msg->hwnd);
  return t ? callHandler(lk, t, *msg) : 0;
}

BOOL TranslateMessage(const MSG*) { return FALSE; }

namespace win {

HWND createTarget(TargetOptions options) {
  DWORD tid = GetCurrentThreadId();
  std::lock_guard lk(state().lock);
  // SendMessage takes an owner without a queue for an ended thread, so the queue must exist before
  // the handle is handed out.
  ensureQueue(tid);
  State& s = state();
  uint32_t index;
  if (!s.freeSlots.empty()) {
    index = s.freeSlots.back();
    s.freeSlots.pop_back();
  } else {
    index = static_cast<uint32_t>(s.targetSlots.size());
    s.targetSlots.emplace_back();
  }
  // Taken after emplace_back, which can move the slots in memory.
  Slot& slot = s.targetSlots[index];
  auto t = std::make_shared<Target>();
  // Adding 1 keeps the low half from being zero. Slot 2 in generation 1 becomes 0x100000003.
  t->hwnd = reinterpret_cast<HWND>((static_cast<uint64_t>(slot.generation) << 32) | (index + 1ULL));
  t->owner = tid;
  t->options = std::move(options);
  slot.target = t;
  return t->hwnd;
}

HWND createQueueTarget() { return createTarget({}); }

void destroyTarget(HWND hWnd) {
  DWORD tid = GetCurrentThreadId();
  Lock lk(state().lock);
  TargetPtr t = findTarget(hWnd);
  if (!t) return;
  auto index = static_cast<uint32_t>((reinterpret_cast<uint64_t>(hWnd) & 0xFFFFFFFFu) - 1);
  Slot& slot = state().targetSlots[index];
  slot.target.reset();
  // Skips 0 on wraparound, so the high half of a handle is never zero.
  if (++slot.generation == 0) slot.generation = 1;
  state().freeSlots.push_back(index);
  // Tells threads that already hold a reference, which the slot change cannot reach.
  t->dead = true;
  for (Entry& e : t->queue)
    if (e.send) complete(e.send, 0);
  t->queue.clear();
  t->cv.notify_all();
  if (auto q = findQueue(t->owner)) q->cv.notify_all();
  // Wait for wake/handler calls on other threads: after return nothing calls into the owner.
  state().callsDone.wait(lk, [&] {
    // The calling thread's own entries are ignored. Otherwise a handler that destroys its own
    // target would wait for itself to return.
    return std::all_of(t->callers.begin(), t->callers.end(), [tid](DWORD c) { return c == tid; });
  });
}

bool takeMessage(HWND hWnd, MSG* out, DWORD timeoutMs) {
  // Fixed once, so wakes without a usable message do not lengthen the wait. A timeout of 0 checks
  // the queue once and returns.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  Lock lk(state().lock);
  TargetPtr t = findTarget(hWnd);
  if (!t) return false;
  for (;;) {
    if (t->dead) return false;
    // Skips messages sent from other threads, whose senders need a handler's result.
    auto it = std::find_if(t->queue.begin(), t->queue.end(), [](const Entry& e) { return !e.send; });
    if (it != t->queue.end()) {
      *out = it->msg;
      t->queue.erase(it);
      return true;
    }
    if (timeoutMs == INFINITE)
      t->cv.wait(lk);
    else if (std::chrono::steady_clock::now() >= deadline)
      return false;
    else
      t->cv.wait_until(lk, deadline);
  }
}

size_t dispatchPending(HWND hWnd) {
  Lock lk(state().lock);
  TargetPtr t = findTarget(hWnd);
  if (!t || !t->options.handler) return 0;
  size_t n = t->queue.size();  // only what is queued now: a handler that posts to itself ends too
  size_t handled = 0;
  // Tested each time because a handler runs without the lock and may destroy the target or empty
  // its queue.
  while (n-- > 0 && !t->dead && !t->queue.empty()) {
    Entry e = std::move(t->queue.front());
    t->queue.pop_front();
    LRESULT r = callHandler(lk, t, e.msg);
    // Sent messages are served here too, so their senders get the handler's result.
    if (e.send) complete(e.send, r);
    ++handled;
  }
  return handled;
}

// Counts sent messages as well as posted ones.
size_t pendingCount(HWND hWnd) {
  std::lock_guard lk(state().lock);
  TargetPtr t = findTarget(hWnd);
  return t ? t->queue.size() : 0;
}

}  // namespace win
