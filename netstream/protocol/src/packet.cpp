/*
 * Builds packet headers and converts them to and from their 12 wire bytes. Nothing is validated
 * here: decodeHeader returns whatever the bytes say, so callers check sync and length.
 */
#include <streamproto/packet.h>

namespace mv::streamproto {

PacketHeader makeHeader(uint8_t type, uint8_t channel, uint8_t sub, int32_t length) {
  return PacketHeader{PACKET_SYNC, type, channel, sub, 0, length};
}

uint16_t readU16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

uint32_t readU32(const uint8_t* p) {
  // Each byte is widened first, since p[3] << 24 as an int could reach the sign bit.
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
         (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

void writeU16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}

void writeU32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

void encodeHeader(const PacketHeader& h, uint8_t out[kHeaderSize]) {
  writeU32(out, h.sync);
  out[4] = h.type;
  out[5] = h.channel;
  out[6] = h.sub;
  out[7] = h.reserved;
  writeU32(out + 8, static_cast<uint32_t>(h.length));
}

PacketHeader decodeHeader(const uint8_t in[kHeaderSize]) {
  PacketHeader h{};
  h.sync = readU32(in);
  h.type = in[4];
  h.channel = in[5];
  h.sub = in[6];
  h.reserved = in[7];
  // Bytes FF FF FF FF become -1, so a range check needs a lower bound too.
  h.length = static_cast<int32_t>(readU32(in + 8));
  return h;
}

}  // namespace mv::streamproto
