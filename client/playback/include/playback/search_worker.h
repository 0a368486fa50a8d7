// A device search running on its own thread (find handle, worker, generation), for the file and
// the event searches. The worker only calls the library and queues tagged results; the GUI
// thread takes them (take()), dropping those of an older generation. stop() asks the worker to
// end, waits a bounded time for it, then closes the find.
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

template <class T>
class SearchWorker {
 public:
  struct Result {
    enum Kind { Row, NoFile, NoMore, Failed } kind = Row;
    unsigned generation = 0;
    T row{};
  };
  // One result of the library: MVNET_FILE_SUCCESS (row filled) .. MVNET_NOMOREFILE, else failed.
  using Next = std::function<LONG(LONG find, T* row)>;
  using Close = std::function<void(LONG find)>;
  // notify: called on the worker after each queued result (the GUI posts itself a message).
  SearchWorker(Next next, Close close, std::function<void()> notify)
      : next_(std::move(next)), close_(std::move(close)), notify_(std::move(notify)) {}
  ~SearchWorker() { stop(); }
  SearchWorker(const SearchWorker&) = delete;
  SearchWorker& operator=(const SearchWorker&) = delete;

  // Starts a search on an open find handle: the new generation, or 0 when the thread cannot
  // start (the find is closed then).
  unsigned start(LONG findHandle) {
    stop();
    auto run = std::make_shared<Run>();
    run->find = findHandle;
    run->generation = ++generation_;
    run->next = next_;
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
  // the worker ended within the bound (it is left to end by itself otherwise).
  bool stop(int boundMs = 2000) {
    std::shared_ptr<Run> run;
    {
      std::lock_guard lk(m_);
      run = std::move(run_);
    }
    if (!run) return true;
    ++generation_;  // anything still posted is stale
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
    run->closeFind();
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
    if (finished) {
      // Its last result is in: the worker is at its end; join it and forget it.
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
  // Pause between "still searching" answers.
  static constexpr int kBusyPauseMs = 5;

 private:
  // One worker: its find handle, stop flag, results and whether it has ended. Shared with the
  // thread, so a worker left behind by a bounded stop touches nothing of the page.
  struct Run {
    LONG find = -1;
    unsigned generation = 0;
    Next next;
    Close close;
    std::function<void()> notify;
    std::atomic<bool> stopRequested{false};
    std::mutex m;
    std::condition_variable cv;
    std::deque<Result> queue;
    bool ended = false;
    bool closed = false;  // the find handle was closed
    std::thread thread;
    void closeFind() {
      std::lock_guard lk(m);
      if (closed) return;
      closed = true;
      close(find);
    }
    // Queues a result unless the search was stopped; then tells the page.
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
        const LONG r = next(find, &res.row);
        if (stopRequested) break;
        if (r == MVNET_ISFINDING) {
          std::this_thread::sleep_for(std::chrono::milliseconds(kBusyPauseMs));
          continue;
        }
        if (r == MVNET_FILE_SUCCESS) {
          post(std::move(res));
          continue;
        }
        res.kind = r == MVNET_FILE_NOFIND ? Result::NoFile
                   : r == MVNET_NOMOREFILE ? Result::NoMore
                                           : Result::Failed;
        post(std::move(res));
        break;
      }
      closeFind();
      std::lock_guard lk(m);
      ended = true;
      cv.notify_all();
    }
  };

  Next next_;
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
            [](LONG find) { MVNET_FindClose(find); }, std::move(notify)) {}
};

}  // namespace client::playback
