// What the firmware and configuration-file fuzzers share: a device's tools with hooks over a small
// record table, and the bytes handed over as a client sends them (in pieces, then applied).
#pragma once

#include "../src/device_tools.h"

#include <cstring>
#include <map>

namespace fuzztools {

namespace proto = mvnet::proto;

inline mvdevsim::DeviceConfig device() {
  mvdevsim::DeviceConfig c;
  c.deviceType = 90;
  c.ipChannels = 1;
  return c;
}

// Records (read command, channel) -> bytes of the sizes a device keeps.
inline std::map<std::pair<uint32_t, int32_t>, std::vector<uint8_t>> records() {
  return {{{100, 0}, std::vector<uint8_t>(132, 1)}, {{1040, 1}, std::vector<uint8_t>(116, 2)},
          {{1040, 2}, std::vector<uint8_t>(116, 3)}, {{118, 0}, std::vector<uint8_t>(24, 4)}};
}

inline mvdevsim::detail::ToolHooks hooks(std::map<std::pair<uint32_t, int32_t>, std::vector<uint8_t>>& recs) {
  mvdevsim::detail::ToolHooks h;
  h.exportRecords = [&recs] {
    std::vector<mvdevsim::ConfigFileRecord> out;
    for (const auto& [k, v] : recs) out.push_back({k.first, k.second, v});
    return out;
  };
  h.importRecords = [&recs](const std::vector<mvdevsim::ConfigFileRecord>& in, const std::string&, bool*) -> uint32_t {
    for (const auto& r : in) {
      auto it = recs.find({r.command, r.channel});
      if (it == recs.end() || it->second.size() != r.bytes.size()) return mvdevsim::detail::toolstatus::kBadFile;
    }
    for (const auto& r : in) recs[{r.command, r.channel}] = r.bytes;
    return 0;
  };
  h.installVersion = [](uint32_t, uint32_t) {};
  h.userHasRight = [](const std::string&, size_t) { return true; };
  return h;
}

inline uint32_t request(mvdevsim::detail::DeviceTools& t, mvnet::proto::DeviceOp op, std::array<int32_t, 4> args,
                        std::span<const uint8_t> in = {}, uint32_t outSize = 0) {
  proto::DeviceRequestMsg req{};
  req.op = static_cast<uint32_t>(op);
  std::memcpy(req.arg, args.data(), sizeof(req.arg));
  req.outSize = outSize;
  req.inSize = static_cast<uint32_t>(in.size());
  std::vector<uint8_t> out;
  bool reboot = false;
  return t.handle(7, req, in, &out, "fuzz", &reboot);
}

// Sends `bytes` as `kind` in 4 KiB pieces, as the library does.
inline bool put(mvdevsim::detail::DeviceTools& t, int32_t kind, std::span<const uint8_t> bytes) {
  using Op = mvnet::proto::DeviceOp;
  if (request(t, Op::PutBegin, {kind, static_cast<int32_t>(bytes.size()), 0, 0}) != 0) return false;
  for (size_t at = 0; at < bytes.size(); at += proto::kMaxRequestInput) {
    const auto part = bytes.subspan(at, std::min<size_t>(proto::kMaxRequestInput, bytes.size() - at));
    if (request(t, Op::PutChunk, {kind, static_cast<int32_t>(at), 0, 0}, part) != 0) return false;
  }
  return true;
}

}  // namespace fuzztools
