// Seeds of the people-counter fuzzer: one request of each operation with the sizes the library
// gives, followed by a calibration record of two boxes.
#include <testsupport/fuzz_seeds.h>

#include <mvnet/proto_pdc.h>

#include <cstring>
#include <string>

// Each seed is laid out as the fuzzer reads it: the request, its input bytes, then the calibration
// record.
int main(int argc, char** argv) {
  return testsupport::seedMain(argc, argv, [](testsupport::SeedCorpus& corpus) {
    using namespace mvnet::proto;
    // Added to every seed, since the fuzzer takes whatever follows the input as the stored record.
    MVNET_CALIBRATION cal{};
    cal.size = sizeof cal;
    cal.block.rectCount = 2;
    cal.block.rects[0] = {0.4f, 0.1f, 0.1f, 0.2f};
    cal.block.rects[1] = {0.3f, 0.5f, 0.2f, 0.4f};
    const PdcSpanMsg span{{2026, 5, 4, 8, 0, 0}, {2026, 5, 4, 11, 0, 0}};
    const NORM_POINT at{0.5f, 0.5f};
    const struct {
      DeviceOp op;
      uint32_t outSize;
      const void* in;
      uint32_t inSize;
    } ops[] = {{kPdcFindStart, 4, &span, sizeof span},
               {kPdcFindNext, sizeof(PdcNextMsg), nullptr, 0},
               {kPdcFindClose, 0, nullptr, 0},
               {kPdcResetCounter, 0, nullptr, 0},
               {kPdcVerify, sizeof(NORM_RECT), &at, sizeof at}};
    for (const auto& o : ops) {
      DeviceRequestMsg m{};
      // The fuzzer works out the operation as 75 + op % 5, so the offset is stored: 76 is written
      // as 1 and read back as 76.
      m.op = static_cast<uint32_t>(o.op) - 75;
      m.channel = 1;
      m.arg[0] = 1;
      m.outSize = o.outSize;
      // Marks where the input ends and the calibration record begins; a wrong size would shift the
      // record.
      m.inSize = o.inSize;
      std::vector<uint8_t> bytes(sizeof m);
      std::memcpy(bytes.data(), &m, sizeof m);
      // Operations without input go straight from the request to the record.
      if (o.in) bytes.insert(bytes.end(), static_cast<const uint8_t*>(o.in), static_cast<const uint8_t*>(o.in) + o.inSize);
      const auto* c = reinterpret_cast<const uint8_t*>(&cal);
      bytes.insert(bytes.end(), c, c + sizeof cal);
      corpus.add("op" + std::to_string(static_cast<uint32_t>(o.op)), bytes);
    }
  });
}
