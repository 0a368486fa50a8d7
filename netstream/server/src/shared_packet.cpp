/*
 * Recycles packet buffers: acquire hands one out with one reference, and the last release puts it
 * on the free list.
 */
#include "shared_packet.h"

#include <new>

namespace qxserver {

void SharedPacket::release() {
  // fetch_sub returns the old count, so 1 means the last reference went.
  if (refs.fetch_sub(1, std::memory_order_acq_rel) == 1) pool->giveBack(this);
}

PacketPool::~PacketPool() {
  // Reaches only returned buffers, so every reference must be released first.
  for (SharedPacket* p : free_) {
    p->~SharedPacket();
    ::operator delete(p);
  }
}

SharedPacket* PacketPool::acquire() {
  SharedPacket* p = nullptr;
  {
    std::lock_guard lk(lock_);
    if (!free_.empty()) {
      p = free_.back();
      free_.pop_back();
    }
  }
  if (!p) {
    void* mem = ::operator new(sizeof(SharedPacket) + capacity_, std::nothrow);
    if (!mem) return nullptr;
    p = new (mem) SharedPacket;
    p->pool = this;
  }
  p->refs.store(1, std::memory_order_relaxed);
  p->size = 0;
  return p;
}

void PacketPool::giveBack(SharedPacket* p) {
  std::lock_guard lk(lock_);
  free_.push_back(p);
}

}  // namespace qxserver
