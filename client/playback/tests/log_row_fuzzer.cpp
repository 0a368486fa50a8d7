// Device-supplied log entries, whatever their bytes, through the row texts of the log search.
#include <playback/device_log.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto r = std::make_unique<DEVICE_LOG_RECORD>();
  std::memset(r.get(), 0, sizeof(*r));
  std::memcpy(r.get(), data, std::min(size, sizeof(*r)));
  for (bool english : {false, true}) {
    const auto row = client::playback::logRowOf(*r, english);
    if (row.description.size() > sizeof(r->info) || row.remote.size() > 16 + 2 * 16 + 64) __builtin_trap();
  }
  return 0;
}
