/*
 * Runs a search on a worker thread and hands its results to the owner as queued events. The worker
 * calls next until it reports an end or a failure, or a stop is requested; wake tells the owner
 * that the queue is no longer empty, and take empties it. The state is shared between owner and
 * worker, so a worker that outlives the owner keeps what it uses.
 */
#include <analysis/pdc_flow_search.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <mutex>
#include <thread>

namespace client::analysis {

namespace {

std::string timeText(const DEVICE_TIME& t) {
  char s[64];
  std::snprintf(s, sizeof(s), "%04u-%02u-%02u %02u:%02u:%02u", t.year, t.month, t.day, t.hour, t.minute,
                t.second);
  return s;
}

constexpr LONG kFound = 1000, kNothing = 1001, kBusy = 1002, kEnd = 1003;

}  // namespace

FlowRowText FormatFlowRow(int number, const MVNET_PDC_QUERY& q) {
  char n[16], leave[32], enter[32];
  std::snprintf(n, sizeof(n), "%d", number);
  std::snprintf(leave, sizeof(leave), "离开%u人", q.leaveNum);
  std::snprintf(enter, sizeof(enter), "进入%u人", q.enterNum);
  return {n, timeText(q.start), timeText(q.end), leave, enter};
}

struct PeopleFlowSearch::State {
  NextFn next;
  CloseFn close;
  std::function<void()> wake;
  std::atomic<bool> done{false};
  std::mutex m;
  std::condition_variable ended;
  std::deque<FlowEvent> events;
  std::jthread thread;

  void push(FlowEvent e) {
    std::function<void()> w;
    {
      std::lock_guard lk(m);
      // One busy line stands for a run of busy answers.
      if (e.kind == FlowEvent::Busy && !events.empty() && events.back().kind == FlowEvent::Busy) return;
      // Wake is called only when the queue goes from empty to filled; later events wait for the
      // same take.
      if (events.empty()) w = wake;
      events.push_back(std::move(e));
    }
    // Called after unlocking, so wake may itself call take without a deadlock.
    if (w) w();
  }

  // Codes other than found and busy finish the search. A stop noticed at the head of the loop ends
  // it without a Finished event.
  void run(const std::stop_token& stop) {
    MVNET_PDC_QUERY q{};
    int rows = 0;
    bool busyShown = false;
    while (!stop.stop_requested()) {
      q = {};
      const LONG code = next(&q);
      if (code == kFound) {
        push({FlowEvent::Row, FormatFlowRow(++rows, q)});
        busyShown = false;
        continue;
      }
      if (code == kBusy) {
        // The flag keeps a long wait to one busy line even if take emptied the queue meanwhile;
        // the next row resets it.
        if (!busyShown) push({FlowEvent::Busy});
        busyShown = true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        continue;
      }
      FlowEvent f{FlowEvent::Finished};
      f.ended = code == kNothing || code == kEnd;
      f.message = f.ended ? kFlowEndText : kFlowFailedText;
      f.showBox = !stop.stop_requested();
      push(std::move(f));
      break;
    }
    // Close runs on the worker before done is set, so once finished() is true it has returned.
    if (close) close();
    {
      // Setting done under the lock keeps a waiter from testing it and then missing the
      // notification.
      std::lock_guard lk(m);
      done = true;
    }
    ended.notify_all();
  }
};

PeopleFlowSearch::PeopleFlowSearch(NextFn next, CloseFn close, std::function<void()> wake)
    : state_(std::make_shared<State>()) {
  state_->next = std::move(next);
  state_->close = std::move(close);
  state_->wake = std::move(wake);
  // The worker holds the state too: left to end by itself, it still has what it uses.
  state_->thread = std::jthread([s = state_](std::stop_token st) { s->run(st); });
}

PeopleFlowSearch::~PeopleFlowSearch() {
  requestStop();
  {
    std::unique_lock lk(state_->m);
    // The wait is bounded because a stop request cannot interrupt a call to next that is still
    // blocking.
    state_->ended.wait_for(lk, std::chrono::seconds(5), [&] { return state_->done.load(); });
  }
  if (!state_->thread.joinable()) return;
  if (state_->done.load()) {
    state_->thread.join();
  } else {
    std::fprintf(stderr, "people-flow search worker did not end; left running\n");
    {
      std::lock_guard lk(state_->m);
      // With wake cleared, later pushes by the detached worker only fill its own queue.
      state_->wake = nullptr;
    }
    state_->thread.detach();
  }
}

void PeopleFlowSearch::requestStop() { state_->thread.request_stop(); }
bool PeopleFlowSearch::stopRequested() const { return state_->thread.get_stop_token().stop_requested(); }
bool PeopleFlowSearch::finished() const { return state_->done.load(); }

std::vector<FlowEvent> PeopleFlowSearch::take() {
  std::lock_guard lk(state_->m);
  std::vector<FlowEvent> out(std::make_move_iterator(state_->events.begin()),
                             std::make_move_iterator(state_->events.end()));
  state_->events.clear();
  return out;
}

// Waits for the worker without asking it to stop; false means the time ran out and the thread
// still runs.
bool PeopleFlowSearch::join(int timeoutMs, const std::function<void()>& pump) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (!state_->done.load()) {
    // The pump runs before the lock is taken, so it may call take.
    if (pump) pump();
    std::unique_lock lk(state_->m);
    if (state_->ended.wait_for(lk, std::chrono::milliseconds(10), [&] { return state_->done.load(); })) break;
    if (std::chrono::steady_clock::now() >= until) return false;
  }
  if (state_->thread.joinable()) state_->thread.join();
  return true;
}

}  // namespace client::analysis
