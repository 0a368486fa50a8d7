#include <playback/remote_files.h>

#include <shell/alarm_proc.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>

namespace client::playback {

FileRow fileRowOf(const FILE_FIND_DATA& d) {
  FileRow r;
  r.name.assign(d.fileName, strnlen(d.fileName, sizeof(d.fileName)));
  r.size = d.fileSize;
  r.start = d.startTime;
  r.stop = d.stopTime;
  r.locked = d.locked;
  return r;
}

std::string sizeText(uint32_t size) {
  char t[32];
  if (size < 1024)
    std::snprintf(t, sizeof(t), "%u", size);
  else if (size < 1048576)
    std::snprintf(t, sizeof(t), "%uK", size / 1024);
  else
    std::snprintf(t, sizeof(t), "%uM", size / 1048576);
  return t;
}

std::string timeText(const DEVICE_TIME& t) {
  char s[64];
  std::snprintf(s, sizeof(s), "%04u%02u%02u%02u%02u%02u", t.year % 10000, t.month % 100, t.day % 100,
                t.hour % 100, t.minute % 100, t.second % 100);
  return s;
}

std::string lockText(uint8_t locked, bool english) {
  if (locked == 1) return english ? "Lock" : "锁定";
  if (locked == 0) return english ? "Unlock" : "未锁";
  return {};
}

int searchChannelNumber(int s, int k, int n, int p) {
  if (p <= 0) return s + k;
  if (n - p == 0) return s + k + 32;
  if (k < n - p) return s + k;
  return s + 32 + (k - (n - p));
}

std::string addressForFileName(const std::string& address) {
  return SafeFileNamePart(address.c_str(), address.size());
}

std::string downloadLocalName(const std::string& downloadDir, const std::string& address,
                              int channelNumber, const std::string& startText,
                              const std::string& stopText) {
  char tail[128];
  std::snprintf(tail, sizeof(tail), "_%02d_D%s_%s.mp4", channelNumber, startText.c_str(),
                stopText.c_str());
  return downloadDir + "\\" + addressForFileName(address) + tail;
}

std::string playTimeText(uint32_t played, uint32_t total, const std::string& name) {
  char t[400];
  std::snprintf(t, sizeof(t), "%02u:%02u:%02u/%02u:%02u:%02u  %s", (played / 3600) % 24,
                (played % 3600) / 60, played % 60, total / 3600, (total % 3600) / 60, total % 60,
                name.c_str());
  return t;
}

// One worker: its find handle, stop flag, results and whether it has ended. Shared with the
// thread, so a worker left behind by a bounded stop touches nothing of the page.
struct FileSearch::Run {
  LONG find = -1;
  unsigned generation = 0;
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
    MVNET_FindClose_V30(find);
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
      FILE_FIND_DATA d{};
      const LONG r = MVNET_FindNextFile_V30(find, &d);
      if (stopRequested) break;
      if (r == MVNET_ISFINDING) {
        std::this_thread::sleep_for(std::chrono::milliseconds(kBusyPauseMs));
        continue;
      }
      Result res;
      res.generation = generation;
      if (r == MVNET_FILE_SUCCESS) {
        res.row = fileRowOf(d);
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

FileSearch::FileSearch(std::function<void()> notify) : notify_(std::move(notify)) {}

FileSearch::~FileSearch() { stop(); }

unsigned FileSearch::start(LONG findHandle) {
  stop();
  auto run = std::make_shared<Run>();
  run->find = findHandle;
  run->generation = ++generation_;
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

bool FileSearch::stop(int boundMs) {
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

std::vector<FileSearch::Result> FileSearch::take() {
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

bool FileSearch::running() const {
  std::lock_guard lk(m_);
  return run_ != nullptr;
}

}  // namespace client::playback
