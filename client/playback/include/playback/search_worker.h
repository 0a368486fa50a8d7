// A device search on its own thread, for searches whose "next" call answers 1000 (a row), 1001
// (nothing found), 1002 (still searching), 1003 (no more) or a failure. The worker only calls
// the library and queues tagged results; the GUI thread takes them (take()), dropping those of
// an older generation. stop() asks the worker to end, waits a bounded time for it (joining it),
// then closes the find; a worker that ends by itself closes it too, once.
#pragma once

#include <MVNetSDK.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace client::playback {

template <class RowT>
class SearchWorker {
 public:
  struct Result {
    enum Kind { Row, NoFile, NoMore, Failed } kind = Row;
    unsigned generation = 0;
    RowT row{};
  };
  // One call of the library's next function: its result, *row filled for 1000.
  using Fetch = std::function<LONG(LONG find, RowT* row)>;
  // The library's close: false when it failed.
  using Close = std::function<bool(LONG find)>;
  // notify: called on the worker after each queued result (the GUI posts itself a message).
  SearchWorker(Fetch fetch, Close close, std::function<void()> notify)
      : fetch_(std::move(fetch)), close_(std::move(close)), notify_(std::move(notify)) {}
  ~SearchWorker() { stop(); }
  SearchWorker(const SearchWorker&) = delete;
  SearchWorker& operator=(const SearchWorker&) = delete;

  static constexpr int kBusyPauseMs = 5;

  // Starts a search on an open find: the new generation, or 0 when the thread cannot start (the
  // find is closed then).
  unsigned start(LONG find) {
    stop();
    auto run = std::make_shared<Run>();
    run->find = find;
    run->generation = ++generation_;
    run->fetch = fetch_;
    run->close = close_;
    run->notify = notify_;
    try {
      run->thread = std::thread([run] { run->work(); });
    } catch (const std::system_error&) {
      run->closeFind();
      return 0;
    }
    std::lock_guard lk(m_);
    run_ = run;
    return run->generation;
  }

  // Ends the running search (if any): no result of it is taken after this returns. True when
  // the worker ended within the bound (it is left to end by itself otherwise). *closeFailed:
  // this stop closed the find and the library refused.
  bool stop(int boundMs = 2000, bool* closeFailed = nullptr) {
    if (closeFailed) *closeFailed = false;
    std::shared_ptr<Run> run;
    {
      std::lock_guard lk(m_);
      run = std::move(run_);
    }
    if (!run) return true;
    ++generation_;
    bool ended;
    {
      std::unique_lock lk(run->m);
      run->stopRequested = true;
      run->queue.clear();
      ended = run->cv.wait_for(lk, std::chrono::milliseconds(boundMs), [&] { return run->ended; });
    }
    if (ended)
      run->thread.join();
    else
      run->thread.detach();  // it ends after its library call, on its own Run
    const bool failed = run->closeFind() == CloseResult::Failed;
    if (closeFailed) *closeFailed = failed;
    return ended;
  }

  // Results queued for the current generation, in order; older ones are dropped.
  std::vector<Result> take() {
    std::vector<Result> out;
    std::lock_guard lk(m_);
    if (!run_) return out;
    bool finished = false;
    {
      std::lock_guard rl(run_->m);
      for (auto& r : run_->queue)
        if (r.generation == generation_) out.push_back(std::move(r));
      run_->queue.clear();
      finished = !out.empty() && out.back().kind != Result::Row;
    }
    if (finished) {  // its last result is in: the worker is at its end
      auto run = std::move(run_);
      std::unique_lock rl(run->m);
      run->cv.wait(rl, [&] { return run->ended; });
      rl.unlock();
      run->thread.join();
    }
    return out;
  }

  bool running() const {
    std::lock_guard lk(m_);
    return run_ != nullptr;
  }
  unsigned generation() const { return generation_; }

 private:
  enum class CloseResult { Closed, Failed, Already };
  // Shared with its worker, so a worker left behind by a bounded stop touches nothing else.
  struct Run {
    LONG find = -1;
    unsigned generation = 0;
    Fetch fetch;
    Close close;
    std::function<void()> notify;
    std::atomic<bool> stopRequested{false};
    std::mutex m;
    std::condition_variable cv;
    std::deque<Result> queue;
    bool ended = false;
    bool closed = false;
    std::thread thread;
    CloseResult closeFind() {
      std::lock_guard lk(m);
      if (closed) return CloseResult::Already;
      closed = true;
      return close(find) ? CloseResult::Closed : CloseResult::Failed;
    }
    void post(Result r) {
      {
        std::lock_guard lk(m);
        if (stopRequested) return;
        queue.push_back(std::move(r));
      }
      if (notify) notify();
    }
    void work() {
      while (!stopRequested) {
        Result res;
        res.generation = generation;
        const LONG r = fetch(find, &res.row);
        if (stopRequested) break;
        if (r == 1002) {
          std::this_thread::sleep_for(std::chrono::milliseconds(kBusyPauseMs));
          continue;
        }
        if (r == 1000) {
          post(std::move(res));
          continue;
        }
        res.row = RowT{};
        res.kind = r == 1001 ? Result::NoFile : r == 1003 ? Result::NoMore : Result::Failed;
        post(std::move(res));
        break;
      }
      closeFind();
      std::lock_guard lk(m);
      ended = true;
      cv.notify_all();
    }
  };

  Fetch fetch_;
  Close close_;
  std::function<void()> notify_;
  mutable std::mutex m_;
  std::atomic<unsigned> generation_{0};
  std::shared_ptr<Run> run_;
};

// The event search of the event page.
class EventSearch : public SearchWorker<EVENT_SEARCH_RESULT> {
 public:
  explicit EventSearch(std::function<void()> notify)
      : SearchWorker(
            [](LONG find, EVENT_SEARCH_RESULT* e) {
              *e = {};  // every result starts from a zeroed record
              return MVNET_FindNextEvent(find, e);
            },
            [](LONG find) { return MVNET_FindClose(find) != FALSE; }, std::move(notify)) {}
};

}  // namespace client::playback
