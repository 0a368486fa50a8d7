/*
 * Checks raw threads made by CreateThread and the win::Thread wrapper. The raw thread bodies
 * report through their exit code, read once the thread handle is signalled, and an event gate lets
 * a test hold a body at a known point. The wrapper tests cover both ways of asking a body to stop
 * and the case where it does not obey in time.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <memory>

#include <win/win.h>

#include "core_support.h"

namespace {

struct Gate {
  HANDLE go = CreateEvent(nullptr, TRUE, FALSE, nullptr);
  std::atomic<bool> ran{false};
  // Closes the event the body waits on, so a test lets the thread finish before its Gate leaves
  // scope.
  ~Gate() { CloseHandle(go); }
};

DWORD waitForGate(LPVOID arg) {
  auto* gate = static_cast<Gate*>(arg);
  // Set before the wait, so a test can tell "never started" from "started and held at the gate".
  gate->ran = true;
  WaitForSingleObject(gate->go, 5000);
  return 42;
}

// Hands the first message's wParam back as the exit code, so a test can see which message arrived.
DWORD echoOneMessage(LPVOID) {
  MSG m;
  GetMessage(&m, nullptr, 0, 0);
  return static_cast<DWORD>(m.wParam);
}

}  // namespace

TEST(CreateThread, HandleIsSignalledAtTheEndAndCarriesTheExitCode) {
  Gate gate;
  DWORD id = 0;
  HANDLE t = CreateThread(nullptr, 0, waitForGate, &gate, 0, &id);
  ASSERT_NE(t, nullptr);
  EXPECT_NE(id, 0u);
  DWORD code = 0;
  // The gate is still closed, so the thread cannot have ended and its exit code reads
  // STILL_ACTIVE.
  EXPECT_EQ(WaitForSingleObject(t, 20), WAIT_TIMEOUT);
  ASSERT_TRUE(GetExitCodeThread(t, &code));
  EXPECT_EQ(code, STILL_ACTIVE);
  SetEvent(gate.go);
  ASSERT_EQ(WaitForSingleObject(t, 5000), WAIT_OBJECT_0);
  ASSERT_TRUE(GetExitCodeThread(t, &code));
  EXPECT_EQ(code, 42u);
  CloseHandle(t);
  EXPECT_FALSE(GetExitCodeThread(t, &code));
}

TEST(CreateThread, SuspendedRunsOnlyAfterResume) {
  Gate gate;
  // The gate is opened beforehand, so suspension is the one thing that can hold the thread back.
  SetEvent(gate.go);
  HANDLE t = CreateThread(nullptr, 0, waitForGate, &gate, CREATE_SUSPENDED, nullptr);
  EXPECT_EQ(WaitForSingleObject(t, 30), WAIT_TIMEOUT);
  EXPECT_FALSE(gate.ran);
  // Returns the suspend count from before the call: 1 for a thread created suspended.
  EXPECT_EQ(ResumeThread(t), 1u);
  EXPECT_EQ(WaitForSingleObject(t, 5000), WAIT_OBJECT_0);
  EXPECT_TRUE(gate.ran);
  CloseHandle(t);
}

TEST(CreateThread, QueueExistsBeforeTheThreadRuns) {
  DWORD id = 0;
  HANDLE t = CreateThread(nullptr, 0, echoOneMessage, nullptr, CREATE_SUSPENDED, &id);
  // The thread has not run a single instruction of its body yet, but the post must succeed and 77
  // must come back as the exit code.
  EXPECT_TRUE(PostThreadMessage(id, WM_USER, 77, 0));
  ResumeThread(t);
  ASSERT_EQ(WaitForSingleObject(t, 5000), WAIT_OBJECT_0);
  DWORD code = 0;
  GetExitCodeThread(t, &code);
  EXPECT_EQ(code, 77u);
  CloseHandle(t);
}

TEST(WinThread, StopsThroughTokenOrEvent) {
  enum class Watch { Token, Event };
  for (Watch watch : {Watch::Token, Watch::Event}) {
    win::Thread thread;
    std::atomic<DWORD> seenId{0};
    ASSERT_TRUE(thread.start([&](std::stop_token token, HANDLE stopEvent) {
      seenId = GetCurrentThreadId();
      if (watch == Watch::Event) {
        WaitForSingleObject(stopEvent, INFINITE);
      } else {
        while (!token.stop_requested()) Sleep(1);
      }
    }));
    EXPECT_TRUE(thread.running());
    EXPECT_FALSE(thread.start([](std::stop_token, HANDLE) {})) << "already running";
    // Saved while the thread runs, to compare with what the body saw once stop has ended it.
    const DWORD id = thread.id();
    EXPECT_TRUE(thread.stop(5000));
    EXPECT_FALSE(thread.running());
    EXPECT_EQ(seenId, id);
  }
}

// A body that ignores the stop request: stop() gives up, reports it, and leaves the thread
// detached; everything the body still uses (its captures, the stop event) stays valid.
TEST(WinThread, ThreadThatWillNotEndIsReportedAndKeptAlive) {
  // Held by shared_ptr and captured by value, so the body keeps it alive even after the Thread
  // object is gone.
  struct Shared {
    HANDLE release = CreateEvent(nullptr, TRUE, FALSE, nullptr);
    HANDLE finished = CreateEvent(nullptr, TRUE, FALSE, nullptr);
    std::atomic<DWORD> stopEventState{0xDEAD};
  };
  auto shared = std::make_shared<Shared>();
  {
    win::Thread stubborn;
    stubborn.start(
        [shared](std::stop_token, HANDLE stopEvent) {
          WaitForSingleObject(shared->release, 10000);
          shared->stopEventState = WaitForSingleObject(stopEvent, 0);
          SetEvent(shared->finished);
        },
        "stubborn");
    // Capture has to begin before stop, which writes the report with the thread's name when its 50
    // ms run out.
    testing::internal::CaptureStderr();
    auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(stubborn.stop(50));
    EXPECT_GE(wintest::elapsedMs(start), 50);
    std::string report = testing::internal::GetCapturedStderr();
    EXPECT_NE(report.find("stubborn"), std::string::npos) << report;
    EXPECT_FALSE(stubborn.running());
  }  // the Thread object is gone; the thread is not
  // Now the body goes on and probes its stop event, after the Thread object has been destroyed. It
  // stores the result before setting finished, so the value is ready once the wait below returns.
  SetEvent(shared->release);
  ASSERT_EQ(WaitForSingleObject(shared->finished, 5000), WAIT_OBJECT_0);
  EXPECT_EQ(shared->stopEventState, WAIT_OBJECT_0) << "its stop event is still the same, signalled";
}
