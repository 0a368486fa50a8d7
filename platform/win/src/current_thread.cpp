// Thread identity and the work done when a thread ends.
#include <atomic>

#include <win/messages.h>

#include "internal.h"

namespace {

std::atomic<DWORD> gNextThreadId{0x1000};

struct ThreadRecord {
  DWORD id = 0;
  bool finished = false;
  // Runs for every thread that used the layer, including threads it did not start.
  ~ThreadRecord() {
    if (id != 0 && !finished) win::detail::finishCurrentThread();
  }
};
thread_local ThreadRecord tThread;

}  // namespace

namespace win::detail {

DWORD allocateThreadId() { return gNextThreadId.fetch_add(4); }

void adoptThreadId(DWORD id) { tThread.id = id; }

void finishCurrentThread() {
  if (tThread.finished || tThread.id == 0) return;
  tThread.finished = true;
  abandonMutexesOf(tThread.id);
  dropThreadQueue(tThread.id);
}

}  // namespace win::detail

DWORD GetCurrentThreadId() {
  if (tThread.id == 0) tThread.id = win::detail::allocateThreadId();
  return tThread.id;
}
