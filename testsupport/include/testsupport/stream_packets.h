// Stream packets as the stream server and client put them on the wire (header by the
// protocol's own encoder), for the seed corpora of their fuzzers.
#pragma once

#include <streamproto/packet.h>

#include <cstdint>
#include <span>
#include <vector>

namespace testsupport {

inline void appendPacket(std::vector<uint8_t>& out, uint8_t type, uint8_t channel, uint8_t sub,
                         std::span<const uint8_t> payload) {
  using namespace mv::streamproto;
  uint8_t header[kHeaderSize];
  encodeHeader(makeHeader(type, channel, sub, static_cast<int32_t>(payload.size())), header);
  out.insert(out.end(), header, header + kHeaderSize);
  out.insert(out.end(), payload.begin(), payload.end());
}

}  // namespace testsupport
