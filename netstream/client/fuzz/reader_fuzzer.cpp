// Server bytes through the client's readers: the TCP framing and packet handling, the UDP
// gathering and the multicast checks, on one handle's queues and time stamps.
#include <cstddef>
#include <cstdint>

#include <client_testing.h>

using namespace mv::streamproto;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static qxclient::Client& cl = qxclient::testing::client();
  if (size < 1) return 0;
  // One handle for every input (its buffers are large); each input starts it afresh.
  static auto* c = [] {
    auto* conn = new qxclient::ClientConnection;
    conn->video.allocate();
    conn->audio.allocate();
    conn->audioEnabled = true;
    conn->playerPort = 32;
    return conn;
  }();
  c->video.clear();
  c->audio.clear();
  c->needKey = true;
  c->tcpReader.reset();
  c->udpGather = qxclient::UdpGatherer();
  c->linkMode = data[0] % 3;
  const uint8_t* p = data + 1;
  size_t left = size - 1;

  // The stream as TCP bytes, and the same bytes cut into datagrams of varying sizes.
  PacketReader& r = c->tcpReader;
  size_t used = 0;
  for (size_t at = 0; at < left; at += used) {
    auto step = r.feed({p + at, left - at}, &used);
    if (step == PacketReader::Step::Complete) {
      cl.handleTcpPacket(*c, r.header(), r.payload());
      r.reset();
    }
    if (used == 0) break;
  }
  size_t at = 0;
  while (at < left) {
    size_t n = std::min<size_t>(left - at, 1 + (p[at] * 7) % 1400);
    std::span<const uint8_t> d(p + at, n);
    auto packet = c->udpGather.push(d);
    if (!packet.empty()) cl.handleDatagramPacket(*c, packet, false);
    cl.handleMulticastDatagram(*c, d);
    at += n;
  }
  while (c->video.pop(c->feedBuffer.get()) > 0) {
  }
  return 0;
}
