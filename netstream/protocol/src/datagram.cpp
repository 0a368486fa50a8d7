/*
 * Cuts a packet into UDP datagrams and checks the two forms that stand alone, control datagrams
 * and whole multicast packets. Cutting copies nothing: the spans point into the caller's packet.
 */
#include <streamproto/datagram.h>

#include <algorithm>

namespace mv::streamproto {

std::span<const uint8_t> datagramAt(std::span<const uint8_t> packet, size_t i, size_t maxDatagram) {
  if (maxDatagram == 0) return {};
  size_t start = i * maxDatagram;
  // The division catches a product that wrapped around. With 3000 bytes and 1400 per datagram, i =
  // 2 yields the last 200 bytes and i = 3 nothing.
  if (start >= packet.size() || start / maxDatagram != i) return {};
  return packet.subspan(start, std::min(maxDatagram, packet.size() - start));
}

void makeControlDatagram(uint8_t type, uint8_t out[kHeaderSize]) {
  encodeHeader(makeHeader(type, 0, 0, static_cast<int32_t>(kHeaderSize)), out);
}

std::optional<PacketHeader> parseControlDatagram(std::span<const uint8_t> datagram) {
  if (datagram.size() != kHeaderSize) return std::nullopt;
  PacketHeader h = decodeHeader(datagram.data());
  if (h.sync != PACKET_SYNC || h.length != static_cast<int32_t>(kHeaderSize)) return std::nullopt;
  return h;
}

bool isWholePacketDatagram(std::span<const uint8_t> datagram) {
  if (datagram.size() < kHeaderSize) return false;
  PacketHeader h = decodeHeader(datagram.data());
  return h.sync == PACKET_SYNC && h.length >= 0 &&
         static_cast<size_t>(h.length) == datagram.size() - kHeaderSize;
}

}  // namespace mv::streamproto
