// Packet layout, TCP framing and the UDP forms, checked against byte strings written out by hand
// from the protocol's tables.
#include <gtest/gtest.h>

#include <cstring>
#include <numeric>
#include <vector>

#include <streamproto/datagram.h>
#include <streamproto/packet.h>
#include <streamproto/packet_reader.h>

using namespace mv::streamproto;
using Bytes = std::vector<uint8_t>;

namespace {

// Writes the 12 header bytes by hand: sync at 0, type at 4, channel at 5, sub at 6, a zero at 7,
// length at 8. The length is unsigned here so that a case can pass the bit pattern of a negative
// one.
Bytes header(uint8_t type, uint8_t ch, uint8_t sub, uint32_t len, uint32_t sync = PACKET_SYNC) {
  Bytes b(12, 0);
  writeU32(b.data(), sync);
  b[4] = type;
  b[5] = ch;
  b[6] = sub;
  writeU32(b.data() + 8, len);
  return b;
}

Bytes cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

struct Seen {
  uint8_t type;
  Bytes payload;
};

// Runs the reader over `stream`, delivering it in pieces of `chunk` bytes.
std::vector<Seen> readAll(const Bytes& stream, int32_t limit, size_t chunk, int* discarded) {
  PacketReader r(limit);
  std::vector<Seen> out;
  *discarded = 0;
  size_t pos = 0;
  while (pos < stream.size()) {
    size_t used = 0;
    size_t n = std::min(chunk, stream.size() - pos);
    // feed reports how many bytes it used. The position moves by that count and not by n, so bytes
    // of the next packet in the same piece are offered again.
    auto step = r.feed({stream.data() + pos, n}, &used);
    pos += used;
    if (step == PacketReader::Step::Discarded) ++*discarded;
    if (step == PacketReader::Step::Complete) {
      // The payload is copied out before reset() readies the reader for the next packet.
      out.push_back({r.header().type, Bytes(r.payload().begin(), r.payload().end())});
      r.reset();
    }
  }
  // Catches a stream that stops inside a packet, which would otherwise only show as a missing
  // entry.
  EXPECT_TRUE(r.inHeader());
  EXPECT_EQ(r.bytesRead(), 0u) << "stream must end on a packet boundary";
  return out;
}

}  // namespace

// The sync bytes 55 AA AA 55 read the same in both directions, so it is the length that proves the
// byte order: 0x01020304 goes out as 04 03 02 01. The last check shows that the length is decoded
// as signed.
TEST(PacketHeaderTest, WireLayoutIsLittleEndian) {
  uint8_t b[12];
  encodeHeader(makeHeader(PT_VIDEO, 3, 1, 0x01020304), b);
  const uint8_t want[12] = {0x55, 0xAA, 0xAA, 0x55, 0x66, 3, 1, 0, 0x04, 0x03, 0x02, 0x01};
  EXPECT_EQ(0, std::memcmp(b, want, 12));
  PacketHeader h = decodeHeader(want);
  EXPECT_EQ(h.sync, PACKET_SYNC);
  EXPECT_EQ(h.length, 0x01020304);
  EXPECT_EQ(decodeHeader(header(PT_START, 0, 0, 0xFFFFFFFFu).data()).length, -1);
}

// Each stream ends with the same good text packet, so a reader that skips too many or too few
// bytes after a bad header loses it. The status case carries 0xFFFFFFF0 in the length field, which
// is -16 as a length and would be refused for any other type.
TEST(PacketReaderTest, FramingRules) {
  const Bytes text = {'h', 'i', '!'};
  const Bytes good = cat({header(PT_TEXT, 0, 0, 3), text});
  // types lists the completed packets in order, and discarded counts the refused headers: two bad
  // ones give 2, for 24 bytes skipped.
  struct Case {
    const char* name;
    Bytes stream;
    int32_t limit;
    std::vector<uint8_t> types;
    int discarded;
  } cases[] = {
      {"bad sync costs 12 bytes", cat({header(PT_TEXT, 0, 0, 3, 0x55AAAA56), good}), 1024, {PT_TEXT}, 1},
      {"length above limit costs 12 bytes", cat({header(PT_TEXT, 0, 0, 1025), good}), 1024, {PT_TEXT}, 1},
      {"negative length costs 12 bytes", cat({header(PT_TEXT, 0, 0, 0xFFFFFFFFu), good}), 1024, {PT_TEXT}, 1},
      {"length at the limit is read", cat({header(PT_TEXT, 0, 0, 1024), Bytes(1024, 'x'), good}), 1024,
       {PT_TEXT, PT_TEXT}, 0},
      {"status with a mask has no payload",
       cat({header(PT_STATUS, 4, 0, 0xFFFFFFF0u), good}), 43008, {PT_STATUS, PT_TEXT}, 0},
      {"zero length completes with the header", cat({header(PT_KEEPALIVE, 0, 0, 0), good}), 1024,
       {PT_KEEPALIVE, PT_TEXT}, 0},
      {"unknown types are read in full", cat({header(0x42, 0, 0, 5), Bytes(5, 0x55), good}), 1024,
       {0x42, PT_TEXT}, 0},
      // The 12 discarded bytes are taken as they come: the good packet right after is found again.
      {"two bad headers in a row", cat({header(1, 0, 0, 0, 0), header(1, 0, 0, 5000), good}), 1024,
       {PT_TEXT}, 2},
  };
  for (const auto& c : cases) {
    // Pieces of 1 byte split every field, pieces of 5 cross the 12-byte header boundary, and 4096
    // holds the longest stream here (1051 bytes) in one piece.
    for (size_t chunk : {size_t{1}, size_t{5}, size_t{4096}}) {
      int discarded = 0;
      auto seen = readAll(c.stream, c.limit, chunk, &discarded);
      // Must be an ASSERT: the loop indexes both lists by one count, and back() needs an element.
      ASSERT_EQ(seen.size(), c.types.size()) << c.name << " chunk " << chunk;
      for (size_t i = 0; i < seen.size(); ++i) EXPECT_EQ(seen[i].type, c.types[i]) << c.name;
      EXPECT_EQ(seen.back().payload, text) << c.name;
      EXPECT_EQ(discarded, c.discarded) << c.name;
    }
  }
}

// missing() gives the space still to be filled and commit() says how much of it was. The 12-byte
// header is filled as 7 and 5, after which the reader asks for just the 120 payload bytes.
TEST(PacketReaderTest, NeverAsksForMoreThanThePacketLacks) {
  PacketReader r(1024);
  EXPECT_EQ(r.missing().size(), 12u);
  Bytes h = header(PT_LOGIN, 0, 0, 120);
  std::memcpy(r.missing().data(), h.data(), 7);
  EXPECT_EQ(r.commit(7), PacketReader::Step::Incomplete);
  EXPECT_EQ(r.missing().size(), 5u);
  std::memcpy(r.missing().data(), h.data() + 7, 5);
  EXPECT_EQ(r.commit(5), PacketReader::Step::Incomplete);
  EXPECT_FALSE(r.inHeader());
  EXPECT_EQ(r.missing().size(), 120u);
  EXPECT_EQ(r.commit(500), PacketReader::Step::Complete) << "excess is clamped";
  EXPECT_EQ(r.payload().size(), 120u);
  EXPECT_TRUE(r.missing().empty());
}

// Header and payload make 43020 bytes, which is 30 datagrams of 1400 and a last one of 1020.
TEST(DatagramTest, MaximalVideoPacketTakes31Datagrams) {
  Bytes packet = cat({header(PT_VIDEO, 0, 1, 43008), Bytes(43008)});
  // The values wrap every 256 bytes, and 1400 is no multiple of 256, so pieces swapped or taken
  // from a wrong offset do not join back to the packet.
  std::iota(packet.begin() + 12, packet.end(), uint8_t{0});
  ASSERT_EQ(datagramCount(packet.size()), 31u);
  Bytes joined;
  for (size_t i = 0; i < 31; ++i) {
    auto d = datagramAt(packet, i);
    EXPECT_EQ(d.size(), i < 30 ? 1400u : 1020u) << i;
    joined.insert(joined.end(), d.begin(), d.end());
  }
  // An index past the end gives an empty piece.
  EXPECT_TRUE(datagramAt(packet, 31).empty());
  EXPECT_EQ(joined, packet);
  EXPECT_EQ(datagramCount(1400), 1u);
  EXPECT_EQ(datagramCount(1401), 2u);
}

// In a control datagram the length field is 12 and so counts the header itself, while in the
// stream packets above it counts the payload alone. A 0 there is refused.
TEST(DatagramTest, ControlDatagramChecks) {
  uint8_t join[12];
  makeControlDatagram(PT_UDP_JOIN, join);
  EXPECT_EQ(Bytes(join, join + 12), header(PT_UDP_JOIN, 0, 0, 12));
  struct Case {
    const char* name;
    Bytes d;
    bool ok;
  } cases[] = {
      {"join", header(PT_UDP_JOIN, 0, 0, 12), true},
      {"length field 0", header(PT_UDP_JOIN, 0, 0, 0), false},
      {"wrong sync", header(PT_UDP_JOIN, 0, 0, 12, 0x12345678), false},
      {"longer than a header", cat({header(PT_UDP_JOIN, 0, 0, 12), Bytes{0}}), false},
      {"short", Bytes(11, 0x55), false},
  };
  for (const auto& c : cases) EXPECT_EQ(parseControlDatagram(c.d).has_value(), c.ok) << c.name;
}

// The datagram size must equal header plus declared length: 12 + 20 passes, while declaring 21
// with 20 bytes present fails. Eight bytes cannot even hold a header.
TEST(DatagramTest, MulticastDatagramIsOneWholePacket) {
  EXPECT_TRUE(isWholePacketDatagram(cat({header(PT_VIDEO, 0, 1, 20), Bytes(20)})));
  EXPECT_FALSE(isWholePacketDatagram(cat({header(PT_VIDEO, 0, 1, 21), Bytes(20)})));
  EXPECT_FALSE(isWholePacketDatagram(cat({header(PT_VIDEO, 0, 1, 20, 0), Bytes(20)})));
  EXPECT_FALSE(isWholePacketDatagram(Bytes(8)));
  EXPECT_TRUE(isWholePacketDatagram(header(PT_NO_DATA, 0, 0, 0)));
}
