/*
 * Exercises message targets and per-thread message queues through the Win32-style calls. A target
 * is created either with a wake callback and a handler or as a plain queue; posts wait until they
 * are taken, peeked or dispatched, while a send to a handler returns the handler's result. Tests
 * with several threads line them up through events, joins or bounded polling before they read what
 * another thread wrote. Worker loops around GetMessage end on WM_QUIT, so a test posts one before
 * it stops its worker.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include <win/win.h>

#include "core_support.h"

using wintest::eventually;

TEST(WindowTargets, PostedMessagesArriveInOrderWithTheirFields) {
  HWND h = win::createQueueTarget();
  ASSERT_TRUE(IsWindow(h));
  // lParam runs 0, -1, -2, so the queue has to keep a negative value intact as well as the order.
  for (WPARAM i = 0; i < 3; ++i) ASSERT_TRUE(PostMessage(h, WM_USER + 1, i, -static_cast<LPARAM>(i)));
  EXPECT_EQ(win::pendingCount(h), 3u);
  for (WPARAM i = 0; i < 3; ++i) {
    MSG m{};
    ASSERT_TRUE(win::takeMessage(h, &m, 0));
    EXPECT_EQ(m.hwnd, h);
    EXPECT_EQ(m.message, WM_USER + 1);
    EXPECT_EQ(m.wParam, i);
    EXPECT_EQ(m.lParam, -static_cast<LPARAM>(i));
  }
  // Three posts and three takes leave nothing, so a fourth take has to fail.
  MSG m{};
  EXPECT_FALSE(win::takeMessage(h, &m, 10));
  win::destroyTarget(h);
}

TEST(WindowTargets, StaleHandlesFailCleanlyEvenWhenTheSlotIsReused) {
  HWND old = win::createQueueTarget();
  // Left pending on purpose: if the new target inherited the old queue, the count of reused at the
  // end would show this message.
  PostMessage(old, WM_USER, 0, 0);
  win::destroyTarget(old);
  HWND reused = win::createQueueTarget();
  EXPECT_NE(reused, old);
  for (HWND bad : {old, static_cast<HWND>(nullptr), reinterpret_cast<HWND>(0x7777777700000001)}) {
    SetLastError(0);
    EXPECT_FALSE(IsWindow(bad));
    // Null is left out of the post check because Win32 PostMessage takes a null window to mean the
    // calling thread's own queue, not a bad handle.
    if (bad) {
      EXPECT_FALSE(PostMessage(bad, WM_USER, 0, 0));
      EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
    }
    EXPECT_EQ(SendMessage(bad, WM_USER, 0, 0), 0);
    MSG m;
    EXPECT_FALSE(win::takeMessage(bad, &m, 0));
    EXPECT_EQ(win::pendingCount(bad), 0u);
  }
  EXPECT_EQ(win::pendingCount(reused), 0u) << "nothing of the old target leaked into the new one";
  win::destroyTarget(old);  // twice: harmless
  win::destroyTarget(reused);
}

// Posters on other threads race the destruction; after destroyTarget returns the target's wake
// callback must never run again, so its owner may free what it captured (ASan checks the rest).
TEST(WindowTargets, DestroyWhilePostingNeverCallsIntoTheOwnerAfterwards) {
  struct Owner {
    std::atomic<int> wakes{0};
    std::atomic<bool> gone{false};
    std::atomic<bool> calledAfterDestroy{false};
  };
  auto* owner = new Owner;
  // Kept outside Owner because it is read after the owner is deleted. The wake callback holds a
  // reference to it, so it must also outlive the posters.
  std::atomic<bool> wrongCall{false};
  win::TargetOptions options;
  options.wake = [owner, &wrongCall] {
    if (owner->gone) wrongCall = true;
    ++owner->wakes;
  };
  HWND h = win::createTarget(options);
  std::atomic<bool> stop{false};
  std::vector<std::thread> posters;
  for (int i = 0; i < 3; ++i)
    posters.emplace_back([&] {
      while (!stop) PostMessage(h, WM_USER, 0, 0);
    });
  // More than 100 wakes show that posters are really at work, so the destruction below runs
  // against live posts.
  ASSERT_TRUE(eventually([&] { return owner->wakes > 100; }));
  win::destroyTarget(h);
  owner->gone = true;
  // The owner is freed while the posters still run, and stop is set afterwards. Posts therefore
  // keep hitting the dead handle, and a late wake would touch freed memory.
  delete owner;
  stop = true;
  for (auto& t : posters) t.join();
  EXPECT_FALSE(wrongCall);
}

TEST(SendMessage, SameThreadRunsTheHandlerAtOnce) {
  std::vector<UINT> seen;
  // The empty first member means no wake callback. The handler doubles wParam, so the send of 21
  // below must return 42, which shows that the handler's result comes back to the sender.
  HWND h = win::createTarget({{}, [&](HWND, UINT msg, WPARAM w, LPARAM) -> LRESULT {
                                seen.push_back(msg);
                                return static_cast<LRESULT>(w * 2);
                              }});
  EXPECT_EQ(SendMessage(h, WM_USER + 7, 21, 0), 42);
  EXPECT_EQ(seen, std::vector<UINT>{WM_USER + 7});
  PostMessage(h, WM_USER + 8, 1, 0);
  EXPECT_EQ(seen.size(), 1u) << "a post waits for the pump";
  EXPECT_EQ(win::dispatchPending(h), 1u);
  EXPECT_EQ(seen.back(), WM_USER + 8);
  win::destroyTarget(h);

  HWND queue = win::createQueueTarget();
  // With no handler to answer, the send returns 0 at once, yet the message still lands in the
  // queue.
  EXPECT_EQ(SendMessage(queue, WM_USER, 0, 0), 0);
  EXPECT_EQ(win::pendingCount(queue), 1u) << "a queue target only queues";
  win::destroyTarget(queue);
}

TEST(SendMessage, CrossThreadWaitsForTheOwnersPump) {
  // Auto-reset, so the first wait uses up the signal and the same event can announce the second
  // send further down.
  HANDLE woken = CreateEvent(nullptr, FALSE, FALSE, nullptr);
  const DWORD mainThread = GetCurrentThreadId();
  std::atomic<DWORD> handlerThread{0};
  HWND h = win::createTarget({[woken] { SetEvent(woken); }, [&](HWND, UINT, WPARAM w, LPARAM) -> LRESULT {
                                handlerThread = GetCurrentThreadId();
                                return static_cast<LRESULT>(w + 1);
                              }});
  std::atomic<LRESULT> result{-1};
  std::thread sender([&] { result = SendMessage(h, WM_USER, 41, 0); });
  // The wake callback tells us the send has arrived. Nothing pumps before dispatchPending, so
  // result must still hold its initial -1.
  ASSERT_EQ(WaitForSingleObject(woken, 5000), WAIT_OBJECT_0);
  EXPECT_EQ(result, -1) << "must not return before the owner handled it";
  EXPECT_EQ(win::dispatchPending(h), 1u);
  sender.join();
  EXPECT_EQ(result, 42);
  // The handler ran on the thread that created the target, not on the sender's, and 41 + 1 came
  // back across threads.
  EXPECT_EQ(handlerThread, mainThread);

  // The target goes away before its owner pumps: the sender is released with 0.
  std::thread late([&] { result = SendMessage(h, WM_USER, 1, 0); });
  ASSERT_EQ(WaitForSingleObject(woken, 5000), WAIT_OBJECT_0);
  win::destroyTarget(h);
  late.join();
  // The first send left 42 here, so 0 can only come from the second one.
  EXPECT_EQ(result, 0);
  CloseHandle(woken);
}

// The worker pumps with GetMessage; its handler sends back to the main thread, which is itself
// blocked in SendMessage and must serve that meanwhile.
TEST(SendMessage, OwnerInGetMessageHandlesItAndMutualSendsDoNotDeadlock) {
  HWND mainTarget = win::createTarget({{}, [](HWND, UINT, WPARAM, LPARAM) -> LRESULT { return 10; }});
  HANDLE ready = CreateEvent(nullptr, TRUE, FALSE, nullptr);
  HWND workerTarget = nullptr;
  win::Thread worker;
  worker.start([&](std::stop_token, HANDLE) {
    // Created inside the body because the creating thread owns the target and has to be the one
    // that pumps it.
    workerTarget = win::createTarget(
        {{}, [&](HWND, UINT, WPARAM, LPARAM) -> LRESULT { return SendMessage(mainTarget, WM_USER, 0, 0) + 1; }});
    SetEvent(ready);
    MSG m;
    while (GetMessage(&m, nullptr, 0, 0) > 0) DispatchMessage(&m);
    win::destroyTarget(workerTarget);
  });
  // workerTarget is a plain variable written by the worker; it may be read only after ready is
  // set.
  ASSERT_EQ(WaitForSingleObject(ready, 5000), WAIT_OBJECT_0);
  // The main target answers 10 and the worker adds 1. The sum 11 is reached only if the nested
  // send was served while this call was blocked.
  EXPECT_EQ(SendMessage(workerTarget, WM_USER, 0, 0), 11);
  PostThreadMessage(worker.id(), WM_QUIT, 0, 0);
  EXPECT_TRUE(worker.stop(5000));
  win::destroyTarget(mainTarget);
  CloseHandle(ready);
}

TEST(ThreadQueues, PostingToAThreadWithoutAQueueFails) {
  DWORD bare = 0;
  // After the join the thread has ended, and it never called a message function, so its id names
  // no queue.
  std::thread([&] { bare = GetCurrentThreadId(); }).join();
  SetLastError(0);
  EXPECT_FALSE(PostThreadMessage(bare, WM_USER, 0, 0));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_THREAD_ID);
}

TEST(ThreadQueues, WorkerReceivesInOrderUntilQuit) {
  std::vector<WPARAM> got;
  // GetMessage returns a positive value, 0 or -1, so -2 stands for "loop not finished" and a final
  // 0 proves that WM_QUIT ended it.
  std::atomic<BOOL> last{-2};
  win::Thread worker;
  ASSERT_TRUE(worker.start([&](std::stop_token, HANDLE) {
    MSG m;
    BOOL r;
    while ((r = GetMessage(&m, nullptr, 0, 0)) > 0) got.push_back(m.wParam);
    last = r;
  }));
  const DWORD id = worker.id();
  for (WPARAM i = 1; i <= 5; ++i) ASSERT_TRUE(PostThreadMessage(id, WM_USER, i, 0));
  ASSERT_TRUE(PostThreadMessage(id, WM_QUIT, 0, 0));
  // got has no lock. The worker appends to it until its loop ends, so it is read only after stop
  // has succeeded.
  ASSERT_TRUE(worker.stop(5000));
  EXPECT_EQ(got, (std::vector<WPARAM>{1, 2, 3, 4, 5}));
  EXPECT_EQ(last, 0);
  EXPECT_FALSE(PostThreadMessage(id, WM_USER, 0, 0)) << "its queue ended with it";
}

TEST(ThreadQueues, GetMessageMergesThreadAndTargetMessagesInPostOrder) {
  std::vector<std::pair<HWND, UINT>> got;
  std::atomic<DWORD> workerId{0};
  HANDLE ready = CreateEvent(nullptr, TRUE, FALSE, nullptr);
  HWND target = nullptr;
  win::Thread worker;
  worker.start([&](std::stop_token, HANDLE) {
    target = win::createQueueTarget();
    SetEvent(ready);
    MSG m;
    while (GetMessage(&m, nullptr, 0, 0) > 0) got.emplace_back(m.hwnd, m.message);
    win::destroyTarget(target);
  });
  ASSERT_EQ(WaitForSingleObject(ready, 5000), WAIT_OBJECT_0);
  PostThreadMessage(worker.id(), WM_USER + 1, 0, 0);
  PostMessage(target, WM_USER + 2, 0, 0);
  PostThreadMessage(worker.id(), WM_USER + 3, 0, 0);
  // WM_QUIT posted to the target, not the thread, makes GetMessage return 0 too. The loop ends
  // before recording it, which leaves three entries.
  PostMessage(target, WM_QUIT, 0, 0);
  ASSERT_TRUE(worker.stop(5000));
  // Thread messages carry a null hwnd, which tells them apart from those of the target.
  EXPECT_EQ(got, (std::vector<std::pair<HWND, UINT>>{
                     {nullptr, WM_USER + 1}, {target, WM_USER + 2}, {nullptr, WM_USER + 3}}));
  CloseHandle(ready);
}

TEST(ThreadQueues, PeekFiltersAndQuitComesLast) {
  MSG m{};
  EXPECT_FALSE(PeekMessage(&m, nullptr, 0, 0, PM_REMOVE));  // creates the queue
  PostThreadMessage(GetCurrentThreadId(), WM_USER + 1, 0, 0);
  PostThreadMessage(GetCurrentThreadId(), WM_USER + 2, 0, 0);
  PostQuitMessage(7);
  // The range holds just WM_USER + 2 and so passes over the older WM_USER + 1. PM_NOREMOVE leaves
  // the match queued, and the next peek finds it again.
  ASSERT_TRUE(PeekMessage(&m, nullptr, WM_USER + 2, WM_USER + 2, PM_NOREMOVE));
  EXPECT_EQ(m.message, WM_USER + 2);
  ASSERT_TRUE(PeekMessage(&m, nullptr, WM_USER + 2, WM_USER + 2, PM_REMOVE));
  ASSERT_EQ(GetMessage(&m, nullptr, 0, 0), TRUE);
  EXPECT_EQ(m.message, WM_USER + 1);
  // The quit arrives after the remaining post, returns 0 and carries the exit code 7 in wParam. It
  // is delivered once, so the last peek finds nothing.
  EXPECT_EQ(GetMessage(&m, nullptr, 0, 0), 0);
  EXPECT_EQ(m.message, WM_QUIT);
  EXPECT_EQ(m.wParam, 7u);
  EXPECT_FALSE(PeekMessage(&m, nullptr, 0, 0, PM_REMOVE));
}
