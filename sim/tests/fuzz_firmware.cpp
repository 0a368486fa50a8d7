// A firmware pack is outside input to the device: any bytes are refused or taken whole, never
// read past.
#include "fuzz_tool_files.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto recs = fuzztools::records();
  mvdevsim::detail::DeviceTools tools(fuzztools::device(), fuzztools::hooks(recs));
  tools.setUpgradeStepMs(0);
  const std::span<const uint8_t> bytes(data, size);
  (void)mvdevsim::readFirmwarePack(bytes);
  using Op = mvnet::proto::DeviceOp;
  if (fuzztools::put(tools, mvnet::proto::kPutFirmware, bytes) && fuzztools::request(tools, Op::StartUpgrade, {}) == 0)
    fuzztools::request(tools, Op::UpgradeState, {}, {}, sizeof(mvnet::proto::UpgradeStateMsg));
  return 0;
}
