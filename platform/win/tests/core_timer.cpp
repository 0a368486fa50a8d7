/*
 * Checks tick counts, local time, window timers, multimedia timers and FILETIME conversion, partly
 * on a clock moved by hand and partly on the real one. Under the manual clock, advance() makes
 * timers due: window timers leave WM_TIMER messages that drain() collects, while multimedia timers
 * call record() on the advancing thread. Both paths yield Fired lists that are compared whole,
 * order included. The clock is shared state, so the fixture puts the real one back after each
 * test. The real-timer tests get their callbacks on another thread and meet them through events
 * and atomics.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <ctime>
#include <mutex>
#include <thread>
#include <vector>

#include <win/win.h>

#include "core_support.h"

namespace {

// 2024-02-28 23:59:59.900 local, a Wednesday.
constexpr int64_t kStartLocalMs = 1709164799900LL;

// Ticks start at 1000, so an expected tick of 1030 means 30 ms after SetUp. Going back to the real
// clock in TearDown matters to the plain TESTs below, which need time to pass by itself.
class ManualClock : public testing::Test {
 protected:
  void SetUp() override { win::clock::useManual(1000, kStartLocalMs); }
  void TearDown() override { win::clock::useReal(); }
};

struct Fired {
  UINT_PTR id;
  DWORD tick;
  // Lets a whole vector of firings be compared in one EXPECT_EQ, so a wrong order fails just as a
  // wrong tick does.
  bool operator==(const Fired&) const = default;
};

// Empties the target's queue and keeps the time stamped in each message. The wait of 0 ends the
// loop once nothing is queued, which matters because manual time would not move during a wait.
std::vector<Fired> drain(HWND h) {
  std::vector<Fired> out;
  MSG m;
  while (win::takeMessage(h, &m, 0)) {
    EXPECT_EQ(m.message, WM_TIMER);
    out.push_back({m.wParam, m.time});
  }
  return out;
}

// Receives multimedia callbacks through the user argument of timeSetEvent. The thread field keeps
// the id of the latest caller and stays 0 until a callback has run.
struct Recorder {
  std::mutex lock;
  std::vector<Fired> calls;
  DWORD thread = 0;
};

void CALLBACK record(UINT id, UINT, DWORD_PTR user, DWORD_PTR, DWORD_PTR) {
  auto* r = reinterpret_cast<Recorder*>(user);
  std::lock_guard g(r->lock);
  // The tick is read inside the callback, so the list shows what the clock said during the call
  // and not where advance() ended up.
  r->calls.push_back({id, GetTickCount()});
  r->thread = GetCurrentThreadId();
}

}  // namespace

TEST_F(ManualClock, TimeFunctionsFollowTheClock) {
  EXPECT_EQ(GetTickCount(), 1000u);
  EXPECT_EQ(timeGetTime(), 1000u);
  SYSTEMTIME st;
  GetLocalTime(&st);
  EXPECT_EQ(st.wYear, 2024);
  EXPECT_EQ(st.wMonth, 2);
  EXPECT_EQ(st.wDay, 28);
  EXPECT_EQ(st.wDayOfWeek, 3);
  EXPECT_EQ(st.wMilliseconds, 900);
  // 900 ms + 150 ms passes midnight by 50 ms, which moves the date as well as the ticks.
  win::clock::advance(150);
  EXPECT_EQ(GetTickCount(), 1150u);
  EXPECT_EQ(GetTickCount64(), 1150u);
  GetLocalTime(&st);
  EXPECT_EQ(st.wDay, 29) << "leap day";
  EXPECT_EQ(st.wHour, 0);
  EXPECT_EQ(st.wMilliseconds, 50);
}

TEST_F(ManualClock, WindowTimersFireInDueOrder) {
  HWND h = win::createQueueTarget();
  ASSERT_EQ(SetTimer(h, 1, 30, nullptr), 1u);
  ASSERT_EQ(SetTimer(h, 2, 50, nullptr), 2u);
  std::vector<Fired> got;
  // Fifteen steps of 10 ms end at 1150. Draining after each step keeps a timer's ticks apart,
  // since an unread tick holds back further ones. At 1150 both timers are due (5 x 30 and 3 x 50),
  // and timer 1 comes first.
  for (int step = 0; step < 15; ++step) {
    win::clock::advance(10);
    for (const Fired& f : drain(h)) got.push_back(f);
  }
  EXPECT_EQ(got, (std::vector<Fired>{{1, 1030}, {2, 1050}, {1, 1060}, {1, 1090}, {2, 1100}, {1, 1120},
                                     {1, 1150}, {2, 1150}}));
  KillTimer(h, 1);
  KillTimer(h, 2);
  win::destroyTarget(h);
}

TEST_F(ManualClock, ResetRestartsAndKillStops) {
  HWND h = win::createQueueTarget();
  SetTimer(h, 5, 50, nullptr);
  win::clock::advance(40);
  SetTimer(h, 5, 50, nullptr);  // restart: next at 1090, not 1050
  // Now at 1080, past the old due time of 1050 but short of the new one, so an empty queue shows
  // that the first schedule was dropped.
  win::clock::advance(40);
  EXPECT_TRUE(drain(h).empty());
  win::clock::advance(10);
  EXPECT_EQ(drain(h), (std::vector<Fired>{{5, 1090}}));
  EXPECT_TRUE(KillTimer(h, 5));
  // Ten periods pass after the kill without a message, and the second KillTimer fails because the
  // id is gone.
  win::clock::advance(500);
  EXPECT_TRUE(drain(h).empty());
  EXPECT_FALSE(KillTimer(h, 5));
  win::destroyTarget(h);
}

TEST_F(ManualClock, UnpumpedTimerDoesNotFloodTheQueue) {
  HWND h = win::createQueueTarget();
  SetTimer(h, 1, 10, nullptr);
  // A hundred periods pass unread, yet one message is pending: a timer does not post again while
  // its earlier tick is still queued.
  win::clock::advance(1000);
  EXPECT_EQ(win::pendingCount(h), 1u);
  KillTimer(h, 1);
  win::destroyTarget(h);
}

TEST_F(ManualClock, TimersOfADestroyedTargetStopQuietly) {
  HWND h = win::createQueueTarget();
  SetTimer(h, 1, 10, nullptr);
  win::destroyTarget(h);
  win::clock::advance(100);
  EXPECT_FALSE(KillTimer(h, 1)) << "dropped when its window went away";
  // A destroyed target cannot get a new timer either; SetTimer reports that with 0.
  EXPECT_EQ(SetTimer(h, 1, 10, nullptr), 0u);
}

TEST_F(ManualClock, MultimediaTimersRunOnTheAdvancingThreadInDueOrder) {
  Recorder r;
  UINT periodic = timeSetEvent(5, 1, record, reinterpret_cast<DWORD_PTR>(&r), TIME_PERIODIC);
  UINT once = timeSetEvent(12, 1, record, reinterpret_cast<DWORD_PTR>(&r), TIME_ONESHOT);
  ASSERT_NE(periodic, 0u);
  ASSERT_NE(once, 0u);
  // One step of 20 ms must still stop at each due time: the one-shot sees 1012, between the
  // periodic calls at 1010 and 1015. The list can be read without the lock because the callbacks
  // ran on this thread, inside advance().
  win::clock::advance(20);
  EXPECT_EQ(r.calls, (std::vector<Fired>{{periodic, 1005}, {periodic, 1010}, {once, 1012}, {periodic, 1015},
                                         {periodic, 1020}}));
  EXPECT_EQ(r.thread, GetCurrentThreadId());
  EXPECT_EQ(timeKillEvent(once), TIMERR_NOCANDO) << "a one-shot is gone after firing";
  r.calls.clear();
  // From 1020 to 2020 there are 1000 / 5 = 200 periods, and none may be merged, unlike window
  // timer messages.
  win::clock::advance(1000);
  EXPECT_EQ(r.calls.size(), 200u) << "one big step still fires every period";
  EXPECT_EQ(timeKillEvent(periodic), TIMERR_NOERROR);
  win::clock::advance(100);
  EXPECT_EQ(r.calls.size(), 200u);
}

TEST(Clock, RealClockMatchesTheHost) {
  EXPECT_FALSE(win::clock::isManual());
  DWORD a = GetTickCount();
  Sleep(20);
  DWORD b = GetTickCount();
  // The subtraction is unsigned, so the difference stays right even if the tick count wraps
  // between the two reads.
  EXPECT_GE(b - a, 20u);
  time_t now = time(nullptr);
  tm local{};
  localtime_r(&now, &local);
  SYSTEMTIME st;
  GetLocalTime(&st);
  FILETIME ours;
  ASSERT_TRUE(SystemTimeToFileTime(&st, &ours));
  // SYSTEMTIME puts the weekday before the day of the month. tm counts years from 1900 and months
  // from 0, hence the two offsets, and has no milliseconds, so the host side can lag by up to a
  // second more.
  SYSTEMTIME host{static_cast<WORD>(local.tm_year + 1900), static_cast<WORD>(local.tm_mon + 1),
                  static_cast<WORD>(local.tm_wday), static_cast<WORD>(local.tm_mday),
                  static_cast<WORD>(local.tm_hour), static_cast<WORD>(local.tm_min),
                  static_cast<WORD>(local.tm_sec), 0};
  FILETIME theirs;
  ASSERT_TRUE(SystemTimeToFileTime(&host, &theirs));
  // FILETIME counts units of 100 ns, so 10000000 of them make one second.
  auto value = [](FILETIME f) { return (static_cast<int64_t>(f.dwHighDateTime) << 32) | f.dwLowDateTime; };
  EXPECT_LT(std::llabs(value(ours) - value(theirs)), 5 * 10000000LL) << "within 5 s";
  // Compared separately because the weekday plays no part in SystemTimeToFileTime and the check
  // above cannot notice a wrong one.
  EXPECT_EQ(st.wDayOfWeek, local.tm_wday);
}

TEST(Clock, FileTimeConversions) {
  struct Case {
    SYSTEMTIME st;
    uint64_t fileTime;
  };
  // The weekdays must be the true ones: the conversion back computes them, and the memcmp below
  // covers all eight fields.
  const Case cases[] = {
      {{1601, 1, 1, 1, 0, 0, 0, 0}, 0},
      {{1970, 1, 4, 1, 0, 0, 0, 0}, 116444736000000000ULL},
      {{2000, 2, 2, 29, 12, 34, 56, 789}, 125963012967890000ULL},
      {{2038, 1, 2, 19, 3, 14, 8, 0}, 137919572480000000ULL},
  };
  for (const Case& c : cases) {
    FILETIME ft;
    ASSERT_TRUE(SystemTimeToFileTime(&c.st, &ft)) << c.st.wYear;
    EXPECT_EQ((static_cast<uint64_t>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime, c.fileTime) << c.st.wYear;
    SYSTEMTIME back;
    ASSERT_TRUE(FileTimeToSystemTime(&ft, &back));
    EXPECT_EQ(memcmp(&back, &c.st, sizeof back), 0) << c.st.wYear;
  }
  // In turn: 29 February in a common year, month 13, hour 24, and a year before 1601, where
  // FILETIME starts.
  for (SYSTEMTIME bad : {SYSTEMTIME{2023, 2, 0, 29, 0, 0, 0, 0}, SYSTEMTIME{2024, 13, 0, 1, 0, 0, 0, 0},
                         SYSTEMTIME{2024, 1, 0, 1, 24, 0, 0, 0}, SYSTEMTIME{1600, 1, 0, 1, 0, 0, 0, 0}}) {
    FILETIME ft;
    EXPECT_FALSE(SystemTimeToFileTime(&bad, &ft)) << bad.wYear << "-" << bad.wMonth << "-" << bad.wDay;
  }
}

// Due times are absolute: callback n is never before start + n periods, however late another was.
TEST(RealTimers, PeriodicMultimediaTimerIsNeverEarly) {
  struct Ticks {
    DWORD at[20] = {};
    std::atomic<int> n{0};
    HANDLE done = CreateEvent(nullptr, TRUE, FALSE, nullptr);
  } ticks;
  auto cb = [](UINT, UINT, DWORD_PTR user, DWORD_PTR, DWORD_PTR) {
    auto* t = reinterpret_cast<Ticks*>(user);
    int n = t->n++;
    // The timer keeps running until it is killed, so calls after the twentieth must not write past
    // the array.
    if (n < 20) t->at[n] = timeGetTime();
    if (n == 19) SetEvent(t->done);
  };
  const DWORD start = timeGetTime();
  UINT id = timeSetEvent(5, 1, cb, reinterpret_cast<DWORD_PTR>(&ticks), TIME_PERIODIC);
  ASSERT_EQ(WaitForSingleObject(ticks.done, 10000), WAIT_OBJECT_0);
  // Killing comes before the array is read and before ticks goes out of scope, because the
  // callback holds a pointer to it.
  EXPECT_EQ(timeKillEvent(id), TIMERR_NOERROR);
  // Callback 0 may not come before start + 5 nor callback 19 before start + 100. As start is read
  // before the timer is set, the bound holds whatever the setup takes.
  for (DWORD n = 0; n < 20; ++n) EXPECT_GE(ticks.at[n] - start, (n + 1) * 5) << "callback " << n;
  CloseHandle(ticks.done);
}

TEST(RealTimers, KillWaitsForARunningCallback) {
  struct Blocker {
    HANDLE inside = CreateEvent(nullptr, TRUE, FALSE, nullptr);
    // Manual reset keeps this event set once signalled, so a later periodic callback passes
    // straight through instead of blocking.
    HANDLE release = CreateEvent(nullptr, TRUE, FALSE, nullptr);
    std::atomic<bool> running{false};
  } b;
  auto cb = [](UINT, UINT, DWORD_PTR user, DWORD_PTR, DWORD_PTR) {
    auto* x = reinterpret_cast<Blocker*>(user);
    // Set before the inside event, so the test thread finds it true once its wait is over.
    x->running = true;
    SetEvent(x->inside);
    WaitForSingleObject(x->release, 10000);
    x->running = false;
  };
  UINT id = timeSetEvent(1, 1, cb, reinterpret_cast<DWORD_PTR>(&b), TIME_PERIODIC);
  ASSERT_EQ(WaitForSingleObject(b.inside, 5000), WAIT_OBJECT_0);
  HANDLE killed = CreateEvent(nullptr, TRUE, FALSE, nullptr);
  // Starts true so that only the value loaded after timeKillEvent returns can make the final check
  // pass.
  std::atomic<bool> runningAtReturn{true};
  // The kill is expected to block until release is set, so it needs a thread of its own; on the
  // test thread it would hold up the very SetEvent it waits for.
  std::thread killer([&] {
    timeKillEvent(id);
    runningAtReturn = b.running.load();
    SetEvent(killed);
  });
  EXPECT_EQ(WaitForSingleObject(killed, 50), WAIT_TIMEOUT) << "returned while the callback ran";
  SetEvent(b.release);
  killer.join();
  EXPECT_FALSE(runningAtReturn);
  for (HANDLE h : {b.inside, b.release, killed}) CloseHandle(h);
}

TEST(RealTimers, KillFromInsideItsOwnCallbackReturns) {
  struct Self {
    std::atomic<UINT> id{0};
    std::atomic<int> calls{0};
    HANDLE done = CreateEvent(nullptr, TRUE, FALSE, nullptr);
    std::atomic<MMRESULT> result{0xFFFF};
  } self;
  auto cb = [](UINT id, UINT, DWORD_PTR user, DWORD_PTR, DWORD_PTR) {
    auto* s = reinterpret_cast<Self*>(user);
    if (++s->calls == 1) {
      // Uses the id handed to the callback, because the first call can arrive before timeSetEvent
      // has returned and self.id is stored.
      s->result = timeKillEvent(id);
      SetEvent(s->done);
    }
  };
  self.id = timeSetEvent(2, 1, cb, reinterpret_cast<DWORD_PTR>(&self), TIME_PERIODIC);
  ASSERT_EQ(WaitForSingleObject(self.done, 5000), WAIT_OBJECT_0);
  EXPECT_EQ(self.result, TIMERR_NOERROR);
  timeKillEvent(self.id);  // returns once that callback has left
  // Ten periods of 2 ms, time enough for a timer that survived to raise the count.
  Sleep(20);
  EXPECT_EQ(self.calls, 1) << "killed for good";
  CloseHandle(self.done);
}

TEST(RealTimers, WindowTimerPostsAtItsPeriod) {
  HWND h = win::createQueueTarget();
  // Taken before SetTimer: starting the timer thread may take a while under load.
  auto start = std::chrono::steady_clock::now();
  SetTimer(h, 9, 20, nullptr);
  MSG m{};
  ASSERT_TRUE(win::takeMessage(h, &m, 5000));
  EXPECT_EQ(m.message, WM_TIMER);
  EXPECT_EQ(m.wParam, 9u);
  EXPECT_GE(wintest::elapsedMs(start), 15) << "tick granularity is 1 ms";
  KillTimer(h, 9);
  win::destroyTarget(h);
}
