#include <decoder/passive_slots.h>

#include <atomic>
#include <condition_variable>
#include <stop_token>
#include <cstdio>
#include <thread>
#include <vector>

namespace decoder {

// A file read in a loop into a passive handle. Shared with its thread, so a feeder left to end
// alone keeps what it reads.
struct FileFeeder {
  LONG passiveHandle = -1;
  std::string fileName;
  std::FILE* file = nullptr;
  std::mutex m;
  std::condition_variable_any cv;
  bool done = false;
  std::jthread thread;

  ~FileFeeder() {
    if (file) std::fclose(file);
  }

  void run(std::stop_token st) {
    std::vector<char> buffer(kFeederBlock);
    bool resend = false;
    size_t n = 0;
    while (!st.stop_requested()) {
      if (!resend) {
        n = std::fread(buffer.data(), 1, buffer.size(), file);
        if (n == 0 && std::ferror(file)) break;
      }
      if (n > 0) {
        MVNET_MatrixGetPassiveDecodeStatus(passiveHandle);  // the answer is not used
        const bool sent =
            MVNET_MatrixSendData(passiveHandle, buffer.data(), static_cast<DWORD>(n)) != FALSE;
        std::unique_lock lk(m);
        cv.wait_for(lk, st, std::chrono::milliseconds(kFeederPauseMs), [] { return false; });
        resend = !sent;
      } else {
        // End of the file: again from its start, while the file is there.
        std::fclose(file);
        file = std::fopen(fileName.c_str(), "rb");
        if (!file) break;
      }
    }
    std::lock_guard lk(m);
    done = true;
    cv.notify_all();
  }
};

PassiveSlots& passiveSlots() {
  static PassiveSlots slots;
  return slots;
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

PassiveSlot& PassiveSlots::slot(LONG decoderLogin, DWORD decChan) {
  std::lock_guard lk(m_);
  return slots_[{decoderLogin, decChan}];
}

bool PassiveSlots::has(LONG decoderLogin, DWORD decChan) const {
  std::lock_guard lk(m_);
  auto it = slots_.find({decoderLogin, decChan});
  return it != slots_.end() && it->second.passiveHandle >= 0;
}

bool PassiveSlots::startFeeder(PassiveSlot& s) {
  auto f = std::make_shared<FileFeeder>();
  f->passiveHandle = s.passiveHandle;
  f->fileName = s.fileName;
  f->file = std::fopen(s.fileName.c_str(), "rb");
  if (!f->file) return false;
  FileFeeder* raw = f.get();
  // The thread holds its own reference: a feeder left to end alone outlives the slot.
  f->thread = std::jthread([raw, keep = f](std::stop_token st) { raw->run(st); });
  s.feeder = std::move(f);
  return true;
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
