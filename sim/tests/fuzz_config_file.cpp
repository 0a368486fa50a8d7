// A configuration file is outside input to the device: any bytes are refused or applied whole,
// never read past.
#include "fuzz_tool_files.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto recs = fuzztools::records();
  mvdevsim::detail::DeviceTools tools(fuzztools::device(), fuzztools::hooks(recs));
  const std::span<const uint8_t> bytes(data, size);
  (void)mvdevsim::readConfigFile(bytes);
  if (fuzztools::put(tools, mvnet::proto::kPutConfigFile, bytes))
    fuzztools::request(tools, mvnet::proto::DeviceOp::ApplyConfigFile, {});
  return 0;
}
