// A people counter's requests are outside input to the device: any operation, channel, search
// id, span, point and sizes, and any stored calibration record, must be answered or refused
// without reading past them. The input: one request (DeviceRequestMsg and its bytes), then the
// calibration record the check reads.
#include <mvdevsim/people_counter.h>

#include <mvnet/proto_pdc.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace mvnet::proto;
  DeviceRequestMsg m{};
  if (size < sizeof m) return 0;
  std::memcpy(&m, data, sizeof m);
  data += sizeof m;
  size -= sizeof m;
  const size_t inSize = m.inSize < size ? m.inSize : size;
  std::vector<uint8_t> stored(data + inSize, data + size);
  mvdevsim::PeopleCounter counter(2, [&](int32_t) { return stored; });
  // Every operation of the range, whatever the op word says, and a search to step through.
  const uint32_t op = 75 + m.op % 5;
  std::vector<uint8_t> out;
  counter.handleRequest(op, m.channel, m.arg, std::span(data, inSize), m.outSize, &out);
  PdcSpanMsg span{{2026, 1, 1, 0, 0, 0}, {2026, 1, 1, 5, 0, 0}};
  std::vector<uint8_t> id;
  const int32_t none[4] = {};
  if (counter.handleRequest(static_cast<uint32_t>(kPdcFindStart), 1, none,
                            std::span(reinterpret_cast<const uint8_t*>(&span), sizeof span), 4, &id) == 0 &&
      id.size() == 4) {
    int32_t arg[4] = {};
    std::memcpy(&arg[0], id.data(), 4);
    for (int i = 0; i < 8; ++i)
      counter.handleRequest(static_cast<uint32_t>(kPdcFindNext), 0, arg, {}, m.outSize, &out);
  }
  return 0;
}
