// Thread identity and the work done when a thread ends.
//
// The id lives in a trivially destructible thread_local, and the end-of-thread work hangs on a
// pthread key. A thread_local with a destructor would register it with the loader on first use,
// which takes the loader lock: a thread started from a library constructor would then block there
// while holding one of this layer's locks, and the constructor would deadlock against it.
#include <pthread.h>

#include <atomic>
#include <cstdint>

#include <win/messages.h>

#include "internal.h"

namespace {

std::atomic<DWORD> gNextThreadId{0x1000};

thread_local DWORD tId = 0;
thread_local bool tFinished = false;

void onThreadExit(void*) { win::detail::finishCurrentThread(); }

pthread_key_t exitKey() {
  static pthread_key_t key = [] {
    pthread_key_t k;
    pthread_key_create(&k, onThreadExit);
    return k;
  }();
  return key;
}

void setId(DWORD id) {
  tId = id;
  // Any non-null value makes the key's destructor run when the thread ends.
  pthread_setspecific(exitKey(), reinterpret_cast<void*>(static_cast<uintptr_t>(id)));
}

}  // namespace

namespace win::detail {

DWORD allocateThreadId() { return gNextThreadId.fetch_add(4); }

void adoptThreadId(DWORD id) { setId(id); }

void finishCurrentThread() {
  if (tFinished || tId == 0) return;
  tFinished = true;
  abandonMutexesOf(tId);
  dropThreadQueue(tId);
}

}  // namespace win::detail

DWORD GetCurrentThreadId() {
  if (tId == 0) setId(win::detail::allocateThreadId());
  return tId;
}
