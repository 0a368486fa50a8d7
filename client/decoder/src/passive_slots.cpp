#include <decoder/passive_slots.h>

#include <win/files.h>

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <stop_token>
#include <system_error>
#include <thread>
#include <vector>

namespace decoder {

// A file read in a loop into a passive handle. Shared with its thread, so a feeder left to end
// alone keeps what it reads.
struct FileFeeder {
  LONG passiveHandle = -1;
  std::string fileName;  // as the user gave it (the log names it so)
  std::string hostPath;  // where it lies: a drive-form name through the drive table
  std::FILE* file = nullptr;
  std::mutex m;
  std::condition_variable_any cv;
  bool done = false;
  std::function<void(const char*)> log;  // told once, from the thread, why it ended by itself
  std::jthread thread;

  ~FileFeeder() {
    if (file) std::fclose(file);
  }

  void run(std::stop_token st) {
    std::vector<char> buffer(kFeederBlock);
    bool resend = false;
    size_t n = 0;
    size_t sinceOpen = 0;  // bytes read since the file was last opened
    std::string why;
    while (!st.stop_requested()) {
      if (!resend) {
        n = std::fread(buffer.data(), 1, buffer.size(), file);
        if (n == 0 && std::ferror(file)) {
          why = "cannot be read";
          break;
        }
        sinceOpen += n;
      }
      if (n > 0) {
        MVNET_MatrixGetPassiveDecodeStatus(passiveHandle);  // the answer is not used
        const bool sent =
            MVNET_MatrixSendData(passiveHandle, buffer.data(), static_cast<DWORD>(n)) != FALSE;
        std::unique_lock lk(m);
        cv.wait_for(lk, st, std::chrono::milliseconds(kFeederPauseMs), [] { return false; });
        resend = !sent;
      } else {
        // End of the file: again from its start, while the file is there and has bytes (an
        // empty file would be opened again and again without a pause).
        std::fclose(file);
        file = nullptr;
        if (sinceOpen == 0) {
          why = "is empty";
          break;
        }
        file = std::fopen(hostPath.c_str(), "rb");
        if (!file) {
          why = "is gone";
          break;
        }
        sinceOpen = 0;
      }
    }
    // Said when it happens (not at the user's next press), and only when nobody stopped it.
    if (!st.stop_requested() && !why.empty() && log) {
      const std::string line = "passive decoding: the file \"" + fileName + "\" " + why + "; its feeder ended";
      log(line.c_str());
    }
    std::lock_guard lk(m);
    done = true;
    cv.notify_all();
  }
};

PassiveSlots& passiveSlots() {
  static PassiveSlots table;
  return table;
}

PassiveSlots::~PassiveSlots() {
  // A feeder still running at the very end (endAll not called) is left to the process's end; its
  // thread holds what it uses.
  for (auto& [k, s] : slots_)
    if (s.feeder && s.feeder->thread.joinable()) {
      s.feeder->thread.request_stop();
      s.feeder->thread.detach();
    }
}

PassiveSlot& PassiveSlots::slot(int device, DWORD decChan) {
  std::lock_guard lk(m_);
  return slots_[{device, decChan}];
}

bool PassiveSlots::has(int device, DWORD decChan) const {
  std::lock_guard lk(m_);
  auto it = slots_.find({device, decChan});
  return it != slots_.end() && it->second.passiveHandle >= 0;
}

PassiveSlots::FeederStart PassiveSlots::startFeeder(PassiveSlot& s) {
  auto f = std::make_shared<FileFeeder>();
  f->passiveHandle = s.passiveHandle;
  f->fileName = s.fileName;
  f->log = log;
  const auto host = win::toHostPath(s.fileName);
  if (!host) return FeederStart::NoFile;
  f->hostPath = *host;
  f->file = std::fopen(f->hostPath.c_str(), "rb");
  if (!f->file) return FeederStart::NoFile;
  FileFeeder* raw = f.get();
  // The thread holds its own reference: a feeder left to end alone outlives the slot.
  try {
    f->thread = std::jthread([raw, keep = f](std::stop_token st) { raw->run(st); });
  } catch (const std::system_error&) {
    return FeederStart::NoThread;
  }
  s.feeder = std::move(f);
  return FeederStart::Started;
}

bool PassiveSlots::feederRunning(PassiveSlot& s) {
  if (!s.feeder) return false;
  {
    std::lock_guard lk(s.feeder->m);
    if (!s.feeder->done) return true;
  }
  std::shared_ptr<FileFeeder> f = std::move(s.feeder);
  f->thread.join();
  return false;
}

bool PassiveSlots::stopFeeder(PassiveSlot& s) {
  if (!s.feeder) return true;
  std::shared_ptr<FileFeeder> f = std::move(s.feeder);
  f->thread.request_stop();
  bool ended;
  {
    std::unique_lock lk(f->m);
    ended = f->cv.wait_for(lk, std::chrono::milliseconds(kFeederStopWaitMs), [&] { return f->done; });
  }
  if (ended) {
    f->thread.join();
  } else {
    if (log) log("passive decoding: the file feeder did not stop in time and ends alone");
    f->thread.detach();  // it holds its own reference and ends at its next pass
  }
  return ended;
}

void PassiveSlots::endSource(PassiveSlot& s) {
  if (s.realHandle >= 0) {
    MVNET_SetRealDataCallBack(s.realHandle, nullptr, nullptr);
    MVNET_StopRealPlay(s.realHandle);
    s.realHandle = -1;
  }
  if (s.sourceLogin >= 0) {
    MVNET_Logout(s.sourceLogin);
    s.sourceLogin = -1;
  }
}

bool PassiveSlots::freeHandle(LONG passiveHandle) {
  if (passiveHandle < 0) return false;
  PassiveSlot* found = nullptr;
  {
    std::lock_guard lk(m_);
    for (auto& [k, s] : slots_)
      if (s.passiveHandle == passiveHandle) found = &s;
  }
  if (!found) {
    MVNET_MatrixStopPassiveDecode(passiveHandle);  // not ours: the library's handle goes all the same
    return false;
  }
  endSource(*found);
  stopFeeder(*found);
  MVNET_MatrixStopPassiveDecode(passiveHandle);
  *found = PassiveSlot{};
  return true;
}

void PassiveSlots::endLogin(LONG decoderLogin) {
  if (decoderLogin < 0) return;
  std::vector<PassiveSlot*> started;
  {
    std::lock_guard lk(m_);
    for (auto& [k, s] : slots_)
      if (s.decoderLogin == decoderLogin) started.push_back(&s);
  }
  for (PassiveSlot* s : started) {
    // The data stops before the handle it goes to.
    endSource(*s);
    stopFeeder(*s);
    if (s->passiveHandle >= 0) MVNET_MatrixStopPassiveDecode(s->passiveHandle);
    *s = PassiveSlot{};
  }
}

void PassiveSlots::endAll() {
  std::vector<PassiveSlot*> all;
  {
    std::lock_guard lk(m_);
    for (auto& [k, s] : slots_) all.push_back(&s);
  }
  for (PassiveSlot* s : all) {
    endSource(*s);
    stopFeeder(*s);
    if (s->passiveHandle >= 0) MVNET_MatrixStopPassiveDecode(s->passiveHandle);
    *s = PassiveSlot{};
  }
}

void PassiveRealDataCallback(LONG, DWORD, BYTE* buffer, DWORD size, void* user) {
  const auto* s = static_cast<const PassiveSlot*>(user);
  if (!s || s->passiveHandle < 0 || !buffer || size == 0) return;
  MVNET_MatrixSendData(s->passiveHandle, reinterpret_cast<char*>(buffer), size);
}

}  // namespace decoder
