// Configuration text through the simulator's parser.
#include <mvdevsim/sim.h>

#include <cstddef>
#include <cstdint>
#include <string>

// The explicit size keeps zero bytes inside the text; refused text is a normal outcome.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string err;
  auto cfg = mvdevsim::parseConfig(std::string(reinterpret_cast<const char*>(data), size), &err);
  if (cfg) {
    // Volatile keeps this read from being optimised away.
    volatile size_t n = cfg->devices.size();
    (void)n;
  }
  return 0;
}
