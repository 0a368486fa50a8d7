/*
 * Checks the waitable objects (events, mutexes, semaphores), their names and handles, and critical
 * sections. Most checks use a wait of 0 ms as a probe, and such a probe is not neutral: a
 * successful one consumes an auto-reset event, lowers a semaphore or takes a mutex, so the order
 * of the checks matters. Where a thread has to be blocked first, the test polls win::waitersOf
 * before it signals. Ownership is tested from short-lived threads, because the owner itself could
 * simply take the object again.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include <win/win.h>

#include "core_support.h"

using wintest::eventually;

namespace {

// Expects a free mutex as its argument and takes it without waiting. The check runs on the new
// thread, which becomes the owner.
DWORD takeMutexAndExit(LPVOID arg) {
  EXPECT_EQ(WaitForSingleObject(static_cast<HANDLE>(arg), 0), WAIT_OBJECT_0);
  return 0;  // ends still owning it
}

}  // namespace

TEST(Events, ManualStaysSignalledAutoResetsOnRelease) {
  struct Case {
    BOOL manual;
    // What a second wait gives after the first one succeeded: still signalled for manual reset, a
    // timeout for auto-reset.
    DWORD secondWait;
  };
  for (Case c : {Case{TRUE, WAIT_OBJECT_0}, Case{FALSE, WAIT_TIMEOUT}}) {
    HANDLE e = CreateEvent(nullptr, c.manual, TRUE, nullptr);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(WaitForSingleObject(e, 0), WAIT_OBJECT_0) << c.manual;
    EXPECT_EQ(WaitForSingleObject(e, 0), c.secondWait) << c.manual;
    // Clears the manual event; the auto-reset one is already clear, and resetting it again still
    // succeeds.
    EXPECT_TRUE(ResetEvent(e));
    EXPECT_EQ(WaitForSingleObject(e, 0), WAIT_TIMEOUT);
    CloseHandle(e);
  }
}

TEST(Events, TimedWaitTimesOutAndSetWakesAWaiter) {
  HANDLE e = CreateEvent(nullptr, FALSE, FALSE, nullptr);
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(WaitForSingleObject(e, 60), WAIT_TIMEOUT);
  EXPECT_GE(wintest::elapsedMs(start), 60);

  // Differs from the expected WAIT_OBJECT_0, which is 0, so a waiter that never stored a result
  // cannot pass.
  std::atomic<DWORD> result{0xDEAD};
  std::thread waiter([&] { result = WaitForSingleObject(e, INFINITE); });
  // Without this the event could be set before the thread waits, and the test would pass without
  // any waiter having been woken.
  ASSERT_TRUE(eventually([&] { return win::waitersOf(e) == 1; }));
  SetEvent(e);
  waiter.join();
  EXPECT_EQ(result, WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(e, 0), WAIT_TIMEOUT) << "the release consumed the auto-reset event";
  CloseHandle(e);
}

TEST(Events, PulseReleasesPresentWaitersAndLeavesTheEventReset) {
  for (BOOL manual : {TRUE, FALSE}) {
    HANDLE e = CreateEvent(nullptr, manual, FALSE, nullptr);
    EXPECT_TRUE(PulseEvent(e));
    EXPECT_EQ(WaitForSingleObject(e, 0), WAIT_TIMEOUT) << "a pulse with no waiters is lost";

    std::atomic<int> released{0};
    // Adds 1 for a release and 0 for a timeout, so the sum counts the threads the event let go.
    std::thread a([&] { released += WaitForSingleObject(e, 5000) == WAIT_OBJECT_0; });
    std::thread b([&] { released += WaitForSingleObject(e, 5000) == WAIT_OBJECT_0; });
    // Both threads must be blocked before the pulse, since a pulse is not remembered for a thread
    // that comes later.
    ASSERT_TRUE(eventually([&] { return win::waitersOf(e) == 2; }));
    PulseEvent(e);
    // A pulse frees both waiters of a manual-reset event but just one of an auto-reset event,
    // which leaves one waiting.
    int expected = manual ? 2 : 1;
    ASSERT_TRUE(eventually([&] { return released == expected; })) << manual;
    EXPECT_EQ(win::waitersOf(e), manual ? 0u : 1u);
    EXPECT_EQ(released, expected);
    // Otherwise the remaining thread would sit out its 5000 ms before the join returns.
    if (!manual) SetEvent(e);  // the other one
    a.join();
    b.join();
    EXPECT_EQ(WaitForSingleObject(e, 0), WAIT_TIMEOUT) << manual;
    CloseHandle(e);
  }
}

TEST(Waits, MultipleAnyReportsTheLowestSignalledIndex) {
  // Manual reset keeps each event signalled across the waits, so index 2 is still set when index 1
  // joins it and the result moves from 2 to 1.
  HANDLE e[3] = {CreateEvent(nullptr, TRUE, FALSE, nullptr), CreateEvent(nullptr, TRUE, FALSE, nullptr),
                 CreateEvent(nullptr, TRUE, FALSE, nullptr)};
  EXPECT_EQ(WaitForMultipleObjects(3, e, FALSE, 0), WAIT_TIMEOUT);
  SetEvent(e[2]);
  EXPECT_EQ(WaitForMultipleObjects(3, e, FALSE, 0), WAIT_OBJECT_0 + 2);
  SetEvent(e[1]);
  EXPECT_EQ(WaitForMultipleObjects(3, e, FALSE, 0), WAIT_OBJECT_0 + 1);
  for (HANDLE h : e) CloseHandle(h);
}

TEST(Waits, WaitAllTakesNothingUntilEverythingIsSignalled) {
  // Both are auto-reset and the first starts signalled, so a wait-all that took objects one by one
  // would use it up and then time out.
  HANDLE e[2] = {CreateEvent(nullptr, FALSE, TRUE, nullptr), CreateEvent(nullptr, FALSE, FALSE, nullptr)};
  EXPECT_EQ(WaitForMultipleObjects(2, e, TRUE, 20), WAIT_TIMEOUT);
  EXPECT_EQ(WaitForSingleObject(e[0], 0), WAIT_OBJECT_0) << "a partial wait-all must not consume";

  // The probe above consumed the first event, so it is signalled again; now only the second holds
  // the waiter back.
  SetEvent(e[0]);
  std::atomic<DWORD> result{0xDEAD};
  std::thread waiter([&] { result = WaitForMultipleObjects(2, e, TRUE, 5000); });
  // Seeing a waiter on the second event shows that the wait-all is blocked although the first is
  // signalled.
  ASSERT_TRUE(eventually([&] { return win::waitersOf(e[1]) == 1; }));
  SetEvent(e[1]);
  waiter.join();
  EXPECT_EQ(result, WAIT_OBJECT_0);
  EXPECT_EQ(WaitForMultipleObjects(2, e, FALSE, 0), WAIT_TIMEOUT) << "both auto-reset events consumed";
  for (HANDLE h : e) CloseHandle(h);
}

TEST(Waits, BadOrClosedHandlesFail) {
  // Created signalled, so the failures below come from the closed handle and not from the event's
  // state.
  HANDLE closed = CreateEvent(nullptr, TRUE, TRUE, nullptr);
  ASSERT_TRUE(CloseHandle(closed));
  HANDLE good = CreateEvent(nullptr, TRUE, TRUE, nullptr);
  for (HANDLE bad : {static_cast<HANDLE>(nullptr), closed, INVALID_HANDLE_VALUE, reinterpret_cast<HANDLE>(0x1234)}) {
    SetLastError(0);
    EXPECT_EQ(WaitForSingleObject(bad, 0), WAIT_FAILED) << bad;
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    // The good handle comes first and is signalled, so it alone would satisfy a wait for any; the
    // bad one still fails the whole call.
    HANDLE pair[2] = {good, bad};
    EXPECT_EQ(WaitForMultipleObjects(2, pair, FALSE, 0), WAIT_FAILED) << "even with a signalled one";
    EXPECT_FALSE(SetEvent(bad));
  }
  EXPECT_FALSE(CloseHandle(closed));
  // A count of 0 is refused, even with a valid pointer.
  EXPECT_EQ(WaitForMultipleObjects(0, &good, FALSE, 0), WAIT_FAILED);
  CloseHandle(good);
}

TEST(Waits, ClosingAHandleDuringAWaitKeepsTheObjectAlive) {
  HANDLE e = CreateEvent(nullptr, TRUE, FALSE, nullptr);
  HANDLE dup = nullptr;
  ASSERT_TRUE(DuplicateHandle(e, &dup));
  std::atomic<DWORD> result{0xDEAD};
  std::thread waiter([&] { result = WaitForSingleObject(e, 5000); });
  // The thread waits through e but is counted through dup, as both name one object. Closing e
  // before the thread is blocked could make its wait fail on a dead handle.
  ASSERT_TRUE(eventually([&] { return win::waitersOf(dup) == 1; }));
  CloseHandle(e);
  SetEvent(dup);
  waiter.join();
  EXPECT_EQ(result, WAIT_OBJECT_0);
  CloseHandle(dup);
}

TEST(Mutexes, RecursiveOwnershipAndRelease) {
  // Created owned, so the hold count is 1; the wait below raises it to 2 and two releases are
  // needed.
  HANDLE m = CreateMutex(nullptr, TRUE, nullptr);
  EXPECT_EQ(WaitForSingleObject(m, 0), WAIT_OBJECT_0) << "the owner takes it again";
  // Runs on a fresh thread, as the owner's own wait would succeed. The join comes before r is
  // read, and it also means the thread has ended when the result is returned.
  auto otherWait = [m] {
    DWORD r;
    std::thread([&] { r = WaitForSingleObject(m, 0); }).join();
    return r;
  };
  EXPECT_TRUE(ReleaseMutex(m));
  EXPECT_EQ(otherWait(), WAIT_TIMEOUT) << "still held once";
  EXPECT_TRUE(ReleaseMutex(m));
  SetLastError(0);
  // A third release has no hold left to give back.
  EXPECT_FALSE(ReleaseMutex(m));
  EXPECT_EQ(GetLastError(), ERROR_NOT_OWNER);
  EXPECT_EQ(otherWait(), WAIT_OBJECT_0);
  // An abandoned result still grants ownership, which is why the release after it succeeds.
  EXPECT_EQ(WaitForSingleObject(m, 0), WAIT_ABANDONED) << "that thread ended owning it";
  EXPECT_TRUE(ReleaseMutex(m));
  CloseHandle(m);
}

TEST(Mutexes, OwnerThreadEndingAbandonsTheMutex) {
  HANDLE m = CreateMutex(nullptr, FALSE, nullptr);
  HANDLE e = CreateEvent(nullptr, TRUE, FALSE, nullptr);
  HANDLE t = CreateThread(nullptr, 0, takeMutexAndExit, m, 0, nullptr);
  // The mutex counts as abandoned once its owner has ended, so wait for the thread first.
  ASSERT_EQ(WaitForSingleObject(t, 5000), WAIT_OBJECT_0);
  HANDLE both[2] = {e, m};
  // The event at index 0 is not signalled; the mutex at index 1 gives WAIT_ABANDONED_0 + 1 and is
  // now held by this thread.
  EXPECT_EQ(WaitForMultipleObjects(2, both, FALSE, 0), WAIT_ABANDONED_0 + 1);
  EXPECT_EQ(WaitForSingleObject(m, 0), WAIT_OBJECT_0) << "reported once; now ours";
  // Two waits succeeded here, so two releases balance them.
  EXPECT_TRUE(ReleaseMutex(m));
  EXPECT_TRUE(ReleaseMutex(m));
  for (HANDLE h : {m, e, t}) CloseHandle(h);
}

TEST(Semaphores, CountAndMaximum) {
  // Starts at 1 with a maximum of 2. One wait brings it to 0, and releasing 2 then fills it and
  // reports 0 as the previous count.
  HANDLE s = CreateSemaphore(nullptr, 1, 2, nullptr);
  EXPECT_EQ(WaitForSingleObject(s, 0), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(s, 0), WAIT_TIMEOUT);
  LONG previous = -1;
  EXPECT_TRUE(ReleaseSemaphore(s, 2, &previous));
  EXPECT_EQ(previous, 0);
  SetLastError(0);
  // 2 + 1 would pass the maximum, so the release fails and the count stays 2, as the two
  // successful waits and the timeout after them show.
  EXPECT_FALSE(ReleaseSemaphore(s, 1, &previous));
  EXPECT_EQ(GetLastError(), ERROR_TOO_MANY_POSTS);
  EXPECT_EQ(WaitForSingleObject(s, 0), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(s, 0), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(s, 0), WAIT_TIMEOUT);
  // An initial count above the maximum creates nothing.
  EXPECT_EQ(CreateSemaphore(nullptr, 3, 2, nullptr), nullptr);
  CloseHandle(s);
}

TEST(NamedObjects, SecondCreateOpensTheSameObject) {
  HANDLE a = CreateEvent(nullptr, TRUE, FALSE, "core-test-event");
  EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
  // Asks for auto-reset, but the name exists: the call returns a second handle to the first event
  // and ignores the new settings.
  HANDLE b = CreateEvent(nullptr, FALSE, FALSE, "core-test-event");
  EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
  ASSERT_NE(b, nullptr);
  EXPECT_NE(a, b);
  SetEvent(b);
  EXPECT_EQ(WaitForSingleObject(a, 0), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(a, 0), WAIT_OBJECT_0) << "keeps the first creation's manual reset";

  EXPECT_EQ(CreateMutex(nullptr, FALSE, "core-test-event"), nullptr) << "a name of another kind";
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  HANDLE opened = OpenEvent(EVENT_ALL_ACCESS, FALSE, "core-test-event");
  ASSERT_NE(opened, nullptr);
  // The name lives as long as a handle to the object is open, so all three must be closed before
  // the lookup below can fail.
  for (HANDLE h : {a, b, opened}) CloseHandle(h);
  EXPECT_EQ(OpenEvent(EVENT_ALL_ACCESS, FALSE, "core-test-event"), nullptr) << "gone with its last handle";
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);

  HANDLE m1 = CreateMutex(nullptr, FALSE, "core-test-mutex");
  HANDLE m2 = OpenMutex(MUTEX_ALL_ACCESS, FALSE, "core-test-mutex");
  EXPECT_EQ(WaitForSingleObject(m1, 0), WAIT_OBJECT_0);
  DWORD other;
  // Takes the mutex through the other handle and from another thread, since this thread already
  // owns it and would succeed.
  std::thread([&] { other = WaitForSingleObject(m2, 0); }).join();
  EXPECT_EQ(other, WAIT_TIMEOUT);
  // Ownership belongs to the thread, not to a handle, so a hold taken through m1 can be released
  // through m2.
  ReleaseMutex(m2);
  CloseHandle(m1);
  CloseHandle(m2);
}

TEST(CriticalSections, AreRecursiveAndExcludeOtherThreads) {
  CRITICAL_SECTION cs;
  InitializeCriticalSection(&cs);
  EnterCriticalSection(&cs);
  EXPECT_TRUE(TryEnterCriticalSection(&cs));
  auto otherTry = [&] {
    BOOL got;
    std::thread([&] {
      got = TryEnterCriticalSection(&cs);
      // The thread that entered must also leave; otherwise the section would stay held after the
      // probe.
      if (got) LeaveCriticalSection(&cs);
    }).join();
    return got;
  };
  // Entered twice, so the first leave still keeps other threads out and the second lets them in.
  LeaveCriticalSection(&cs);
  EXPECT_FALSE(otherTry());
  LeaveCriticalSection(&cs);
  EXPECT_TRUE(otherTry());
  DeleteCriticalSection(&cs);
}
