// One configuration record of a device as a page holds it: the bytes as read, whether the read
// succeeded, whether the operator changed it, and for which (device index, login ID) it was read.
// A record is sent only when it was read and changed for the same key, so nothing that was never
// read, or was read for another login, reaches a device.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace client::config {

// The (device index, login ID) a record was read for.
struct RecordKey {
  int deviceIndex = -1;
  long loginId = -1;
  bool operator==(const RecordKey&) const = default;
};

template <size_t Size>
struct ConfigRecord {
  static constexpr size_t kSize = Size;
  std::array<uint8_t, Size> bytes{};
  bool valid = false;    // read from the device for `key`
  bool changed = false;  // edited since, not yet sent
  RecordKey key;

  uint8_t* data() { return bytes.data(); }
  const uint8_t* data() const { return bytes.data(); }
  // Before a read: zeroed and not valid; the changed flag stays with the caller's decision.
  void startRead(RecordKey k) {
    bytes.fill(0);
    valid = false;
    key = k;
  }
  // The read's result: a failed read leaves zeros and a record that is never sent.
  void finishRead(bool ok) {
    valid = ok;
    if (!ok) bytes.fill(0);
  }
  bool sendableFor(RecordKey k) const { return valid && changed && key == k; }
};

}  // namespace client::config
