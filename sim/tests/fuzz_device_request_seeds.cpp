// Seeds of the device-request fuzzer: requests as the network library frames them, one for
// each operation, and an arming link's attach frame.
#include <testsupport/fuzz_seeds.h>

#include <mvnet/proto_dev.h>

#include <cstring>
#include <string>

int main(int argc, char** argv) {
  return testsupport::seedMain(argc, argv, [](testsupport::SeedCorpus& corpus) {
    using namespace mvnet::proto;
    for (uint32_t op = static_cast<uint32_t>(DeviceOp::Reboot); op <= static_cast<uint32_t>(DeviceOp::SendTo232); ++op) {
      DeviceRequestMsg m{};
      m.op = op;
      m.channel = 1;
      m.arg[0] = 1;
      m.arg[1] = 2;
      std::vector<uint8_t> bytes(sizeof m);
      const char input[] = "\x01\x02\x03\x04ptz";
      const bool withInput = op == static_cast<uint32_t>(DeviceOp::TransPtz) ||
                             op == static_cast<uint32_t>(DeviceOp::SendToSerial) ||
                             op == static_cast<uint32_t>(DeviceOp::SendTo232);
      if (withInput) m.inSize = sizeof input - 1;
      std::memcpy(bytes.data(), &m, sizeof m);
      if (withInput) bytes.insert(bytes.end(), input, input + m.inSize);
      corpus.add("op" + std::to_string(op), bytes);
    }
    // Domes: tracking modes (the set with its 24-byte record) and behaviour keys.
    for (uint32_t op = static_cast<uint32_t>(DeviceOp::GetTrackMode); op <= static_cast<uint32_t>(DeviceOp::SetBehaviorKey); ++op) {
      DeviceRequestMsg m{};
      m.op = op;
      m.channel = 1;
      m.arg[0] = 255;
      m.outSize = op == static_cast<uint32_t>(DeviceOp::GetTrackMode) ? 24 : op == static_cast<uint32_t>(DeviceOp::GetBehaviorKey) ? 4 : 0;
      std::vector<uint8_t> bytes(sizeof m);
      if (op == static_cast<uint32_t>(DeviceOp::SetTrackMode)) m.inSize = 24;
      std::memcpy(bytes.data(), &m, sizeof m);
      bytes.resize(sizeof m + m.inSize, 0);
      corpus.add("op" + std::to_string(op), bytes);
    }
    // The IP-camera protocol list and the format jobs (arg0: disk 1, then job 1).
    for (auto op : {DeviceOp::GetIpcProtoList, DeviceOp::FormatDisk, DeviceOp::FormatProgress}) {
      DeviceRequestMsg m{};
      m.op = static_cast<uint32_t>(op);
      m.arg[0] = 1;
      m.outSize = op == DeviceOp::GetIpcProtoList ? 1084 : op == DeviceOp::FormatDisk ? 4 : 12;
      corpus.add("op" + std::to_string(m.op), bytesOf(m));
    }
    StreamTokenMsg token{};
    for (size_t i = 0; i < sizeof token.token; ++i) token.token[i] = static_cast<uint8_t>(0x41 + i);
    token.token[0] |= 1;  // odd first byte: the fuzzer sends it as an attach frame
    corpus.add("attach", bytesOf(token));
  });
}
