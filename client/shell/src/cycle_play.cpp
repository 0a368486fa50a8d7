/*
 * Turns a one-second multimedia timer into page changes. The timer callback counts a second and
 * wakes the cycle thread, which adds the seconds up and calls the nextPage hook when the interval
 * in LOCAL_SETTINGS is reached. Both hooks run on that thread and get the generation number of
 * their run; passed to IsCurrent, it tells whether that run has since been stopped or replaced.
 */
#include <shell/cycle_play.h>

#include <shell/client_records.h>

#include <win/sync.h>
#include <win/thread.h>
#include <win/timer.h>

#include <algorithm>
#include <atomic>

namespace client {

bool CycleRunning() { return std::atomic_ref<int32_t>(LOCAL_SETTINGS.cycleRunning).load() != 0; }

void SetCycleRunning(bool on) { std::atomic_ref<int32_t>(LOCAL_SETTINGS.cycleRunning).store(on ? 1 : 0); }

struct CyclePlayer::State {
  win::Thread thread;
  HANDLE tick = nullptr;          // auto-reset: a second has passed
  std::atomic<int> pending{0};    // seconds passed and not yet counted by the thread
  MMRESULT timer = 0;
  std::atomic<unsigned> generation{0};
  State() { tick = CreateEvent(nullptr, FALSE, FALSE, nullptr); }
  ~State() { CloseHandle(tick); }
};

void CyclePlayer::onSecond(UINT, UINT, DWORD_PTR user, DWORD_PTR, DWORD_PTR) {
  auto* s = reinterpret_cast<State*>(user);
  // The count carries what the event cannot: three seconds during a slow hook leave one signal,
  // but pending is 3 and the thread counts them all.
  s->pending.fetch_add(1);
  SetEvent(s->tick);
}

CyclePlayer::CyclePlayer() : state_(std::make_shared<State>()) {}

CyclePlayer::~CyclePlayer() { Stop(); }

void CyclePlayer::Start(Hooks hooks) {
  Stop();
  State* s = state_.get();
  const unsigned generation = s->generation.load();
  s->pending = 0;
  ResetEvent(s->tick);
  // The periodic second is made here, on the caller's thread, so that no second is lost before
  // the thread runs; State outlives it (Stop kills it first).
  s->timer = timeSetEvent(1000, 10, onSecond, reinterpret_cast<DWORD_PTR>(s), TIME_PERIODIC);
  s->thread.start(
      [s, hooks = std::move(hooks), generation](std::stop_token stop, HANDLE stopEvent) {
        int seconds = 0;
        const HANDLE events[2] = {stopEvent, s->tick};
        while (!stop.stop_requested()) {
          DWORD w = WaitForMultipleObjects(2, events, FALSE, INFINITE);
          // The stop event has index 0 and so wins when both are signalled; a failed wait ends the
          // loop too.
          if (w != WAIT_OBJECT_0 + 1) break;
          for (int n = s->pending.exchange(0); n > 0 && !stop.stop_requested(); --n) {
            if (!CycleRunning()) {
              if (hooks.stopped) hooks.stopped(generation);
              return;
            }
            // Read anew each second, so a changed setting takes effect within the running
            // interval. With 5, every fifth second turns the page.
            const int interval =
                std::max(1, std::atomic_ref<int32_t>(LOCAL_SETTINGS.cycleSeconds).load());
            if (++seconds >= interval) {
              seconds = 0;
              if (hooks.nextPage) hooks.nextPage(generation);
            }
          }
        }
      },
      "CyclePlayThread");
}

void CyclePlayer::Stop() {
  State* s = state_.get();
  // The thread ends before the generation moves on, so no hook runs with a number that is already
  // out of date.
  s->thread.stop(INFINITE);
  if (s->timer) timeKillEvent(s->timer);
  s->timer = 0;
  s->generation.fetch_add(1);
}

bool CyclePlayer::Running() const { return state_->thread.running(); }

bool CyclePlayer::IsCurrent(unsigned generation) const {
  return state_->generation.load() == generation;
}

}  // namespace client
