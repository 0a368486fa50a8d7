// Window timers and multimedia timers on one scheduler. Due times are absolute ticks of
// win::clock, so periodic timers do not drift. With the real clock a timer thread fires them;
// with the manual clock win::clock::advance does, on its caller's thread.
#include <win/timer.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include <win/clock.h>
#include <win/messages.h>
#include <win/sync.h>

#include "internal.h"

namespace {

struct Timer {
  bool media = false;
  // Window timer.
  HWND hwnd = nullptr;
  UINT_PTR windowId = 0;
  TIMERPROC proc = nullptr;
  // Multimedia timer.
  LPTIMECALLBACK callback = nullptr;
  DWORD_PTR user = 0;
  UINT flags = 0;
  bool periodic = true;

  uint64_t period = 0;
  uint64_t due = 0;
};

struct Running {
  UINT key;
  DWORD tid;
};

struct Scheduler {
  std::mutex lock;
  std::condition_variable changed;  // wakes the timer thread
  std::condition_variable idle;     // a callback has returned
  std::map<UINT, Timer> timers;     // key = multimedia timer id; window timers get keys too
  std::vector<Running> running;
  UINT nextKey = 1;
  bool threadStarted = false;
};

// Never destroyed: the timer thread runs until the process ends.
Scheduler& scheduler() {
  static Scheduler& s = *new Scheduler;
  return s;
}

// The next timer to fire: earliest due time, then the one created first.
std::map<UINT, Timer>::iterator earliest(Scheduler& s) {
  return std::min_element(s.timers.begin(), s.timers.end(), [](const auto& a, const auto& b) {
    return a.second.due != b.second.due ? a.second.due < b.second.due : a.first < b.first;
  });
}

uint64_t nextDue(const Timer& t, uint64_t now) {
  uint64_t next = t.due + t.period;
  // Fell behind by whole periods (a long callback, a stalled host): skip them, keep the phase.
  if (next <= now) next += ((now - next) / t.period + 1) * t.period;
  return next;
}

void timerThread() {
  Scheduler& s = scheduler();
  std::unique_lock lock(s.lock);
  for (;;) {
    if (win::clock::isManual() || s.timers.empty()) {
      s.changed.wait(lock);
      continue;
    }
    uint64_t due = earliest(s)->second.due;
    uint64_t now = win::clock::tickMs();
    if (due > now) {
      // Tick ms are CLOCK_MONOTONIC, as steady_clock is.
      s.changed.wait_until(lock, std::chrono::steady_clock::time_point(std::chrono::milliseconds(due)));
      continue;
    }
    lock.unlock();
    win::detail::fireOneDueTimer(now);
    lock.lock();
  }
}

// Called with the scheduler lock held after a change to the timers.
void scheduled(Scheduler& s) {
  if (!s.threadStarted) {
    s.threadStarted = true;
    std::thread(timerThread).detach();
  }
  s.changed.notify_all();
}

UINT newKey(Scheduler& s) {
  UINT key;
  do {
    key = s.nextKey++;
  } while (key == 0 || s.timers.count(key));
  return key;
}

}  // namespace

namespace win::detail {

std::optional<uint64_t> earliestTimerDue() {
  Scheduler& s = scheduler();
  std::lock_guard lock(s.lock);
  if (s.timers.empty()) return std::nullopt;
  return earliest(s)->second.due;
}

bool fireOneDueTimer(uint64_t now) {
  Scheduler& s = scheduler();
  std::unique_lock lock(s.lock);
  auto it = earliest(s);
  if (it == s.timers.end() || it->second.due > now) return false;
  const UINT key = it->first;
  const Timer t = it->second;
  if (t.media && !t.periodic)
    s.timers.erase(it);
  else
    it->second.due = nextDue(t, now);

  if (!t.media) {
    lock.unlock();
    if (!postTimerMessage(t.hwnd, t.windowId, t.proc)) {
      lock.lock();
      s.timers.erase(key);  // its window is gone
    }
    return true;
  }
  s.running.push_back({key, GetCurrentThreadId()});
  lock.unlock();
  if (t.flags & TIME_CALLBACK_EVENT_SET)
    SetEvent(reinterpret_cast<HANDLE>(t.callback));
  else if (t.flags & TIME_CALLBACK_EVENT_PULSE)
    PulseEvent(reinterpret_cast<HANDLE>(t.callback));
  else
    t.callback(key, 0, t.user, 0, 0);
  lock.lock();
  auto self = std::find_if(s.running.begin(), s.running.end(), [&](const Running& r) { return r.key == key; });
  s.running.erase(self);
  s.idle.notify_all();
  return true;
}

void rebaseTimers(uint64_t oldNow, uint64_t newNow) {
  Scheduler& s = scheduler();
  std::lock_guard lock(s.lock);
  for (auto& [key, t] : s.timers) t.due = newNow + (t.due > oldNow ? t.due - oldNow : 0);
  s.changed.notify_all();
}

}  // namespace win::detail

UINT_PTR SetTimer(HWND hWnd, UINT_PTR id, UINT elapseMs, TIMERPROC proc) {
  if (!IsWindow(hWnd)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  uint64_t period = std::clamp<UINT>(elapseMs, USER_TIMER_MINIMUM, 0x7FFFFFFF);
  Scheduler& s = scheduler();
  std::lock_guard lock(s.lock);
  auto it = std::find_if(s.timers.begin(), s.timers.end(), [&](const auto& entry) {
    return !entry.second.media && entry.second.hwnd == hWnd && entry.second.windowId == id;
  });
  Timer& t = it != s.timers.end() ? it->second : s.timers[newKey(s)];
  t.hwnd = hWnd;
  t.windowId = id;
  t.proc = proc;
  t.period = period;
  t.due = win::clock::tickMs() + period;
  scheduled(s);
  return id;
}

BOOL KillTimer(HWND hWnd, UINT_PTR id) {
  Scheduler& s = scheduler();
  std::lock_guard lock(s.lock);
  auto it = std::find_if(s.timers.begin(), s.timers.end(), [&](const auto& entry) {
    return !entry.second.media && entry.second.hwnd == hWnd && entry.second.windowId == id;
  });
  if (it == s.timers.end()) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  s.timers.erase(it);
  return TRUE;
}

MMRESULT timeSetEvent(UINT delayMs, UINT, LPTIMECALLBACK proc, DWORD_PTR user, UINT flags) {
  if (!proc || delayMs == 0) return 0;
  Scheduler& s = scheduler();
  std::lock_guard lock(s.lock);
  UINT key = newKey(s);
  Timer& t = s.timers[key];
  t.media = true;
  t.callback = proc;
  t.user = user;
  t.flags = flags;
  t.periodic = (flags & TIME_PERIODIC) != 0;
  t.period = delayMs;
  t.due = win::clock::tickMs() + delayMs;
  scheduled(s);
  return key;
}

MMRESULT timeKillEvent(UINT timerId) {
  const DWORD tid = GetCurrentThreadId();
  Scheduler& s = scheduler();
  std::unique_lock lock(s.lock);
  auto it = s.timers.find(timerId);
  bool known = it != s.timers.end() && it->second.media;
  if (known) s.timers.erase(it);
  auto runningElsewhere = [&] {
    return std::any_of(s.running.begin(), s.running.end(),
                       [&](const Running& r) { return r.key == timerId && r.tid != tid; });
  };
  bool runningHere = std::any_of(s.running.begin(), s.running.end(), [&](const Running& r) { return r.key == timerId; });
  if (!known && !runningHere) return TIMERR_NOCANDO;
  // From inside its own callback we must not wait for ourselves.
  s.idle.wait(lock, [&] { return !runningElsewhere(); });
  return TIMERR_NOERROR;
}

MMRESULT timeBeginPeriod(UINT) { return TIMERR_NOERROR; }
MMRESULT timeEndPeriod(UINT) { return TIMERR_NOERROR; }
