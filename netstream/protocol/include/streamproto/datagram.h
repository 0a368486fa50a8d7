// UDP forms of the stream protocol.
//  - Frames over UDP: one packet (header + payload) cut into consecutive datagrams of at most 1400
//    bytes; only the first begins with the header.
//  - Multicast: every datagram is one whole packet.
//  - Control datagrams to the server's port + 1: exactly 12 bytes, header only, length field 12.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include <streamproto/packet.h>

namespace mv::streamproto {

// Number of datagrams a packet of `packetBytes` needs.
constexpr size_t datagramCount(size_t packetBytes, size_t maxDatagram = kMaxDatagram) {
  return (packetBytes + maxDatagram - 1) / maxDatagram;
}

// The i-th datagram of a packet (empty past the end).
std::span<const uint8_t> datagramAt(std::span<const uint8_t> packet, size_t i,
                                    size_t maxDatagram = kMaxDatagram);

// A control datagram of the given type (PT_UDP_JOIN, PT_UDP_LEAVE, PT_STATUS_QUERY).
void makeControlDatagram(uint8_t type, uint8_t out[kHeaderSize]);
// The header of a valid control datagram: exactly 12 bytes, PACKET_SYNC and length field 12.
std::optional<PacketHeader> parseControlDatagram(std::span<const uint8_t> datagram);

// True when the datagram is one whole multicast packet: PACKET_SYNC and length field equal to its
// size minus 12.
bool isWholePacketDatagram(std::span<const uint8_t> datagram);

}  // namespace mv::streamproto
