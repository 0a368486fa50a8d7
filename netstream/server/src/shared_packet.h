// One frame packet (header + StreamFrame) shared by every viewer of its channel: the capture
// application's frame is copied once, and each viewer's ring holds a reference. Buffers come back
// to a free list when the last reference goes, so the steady state allocates nothing per frame.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

namespace qxserver {

struct SharedPacket {
  std::atomic<uint32_t> refs{0};
  uint32_t size = 0;  // header + frame bytes
  class PacketPool* pool = nullptr;
  uint8_t* data() { return reinterpret_cast<uint8_t*>(this + 1); }
  const uint8_t* data() const { return reinterpret_cast<const uint8_t*>(this + 1); }

  void addRef() { refs.fetch_add(1, std::memory_order_relaxed); }
  void release();
};

// Buffers of one capacity. Thread-safe.
class PacketPool {
 public:
  explicit PacketPool(size_t capacity) : capacity_(capacity) {}
  ~PacketPool();
  PacketPool(const PacketPool&) = delete;
  PacketPool& operator=(const PacketPool&) = delete;

  // A buffer with one reference (the caller's); nullptr when memory runs out.
  SharedPacket* acquire();
  size_t capacity() const { return capacity_; }

 private:
  friend struct SharedPacket;
  void giveBack(SharedPacket* p);

  const size_t capacity_;
  std::mutex lock_;
  std::vector<SharedPacket*> free_;
};

}  // namespace qxserver
