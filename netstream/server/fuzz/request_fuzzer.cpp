// Viewer bytes through the server's request reader and dispatcher, in pieces of varying size,
// with the application's checks answering from the input. Checks the reader's bounds and the
// message slot's bounds.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include <streamproto/packet_reader.h>

#include "request_dispatch.h"

using namespace mv::streamproto;

namespace {
// Global because the checks are plain function pointers with no context argument; set again for
// each input before the first dispatch.
int gAnswer = 1;
int checkIp(int, const char* ip) { return std::strlen(ip) < 16 ? gAnswer : 2; }
// Aborts unless each length matches its string, so a missing NUL or a wrong count shows up as a
// crash.
int checkPw(const char* u, int ul, const char* p, int pl) {
  if (static_cast<int>(std::strlen(u)) != ul || static_cast<int>(std::strlen(p)) != pl || ul > 80 || pl > 40) std::abort();
  return gAnswer;
}

// Stands in for the connection: output is checked and dropped, and close() only sets the flag that
// ends the input loop.
class NullEffects final : public qxserver::RequestEffects {
 public:
  bool closed = false;
  void send(const PacketHeader& h, std::span<const uint8_t> payload) override {
    if (h.sync != PACKET_SYNC || payload.size() > 1024) std::abort();
  }
  void close(bool) override { closed = true; }
  void notify(WPARAM, LPARAM) override {}
  void resetSendFailures() override {}
  void routingChanged() override {}
  void wantsUdp() override {}
};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const uint8_t mode = data[0];
  // Gives pieces of 1 to 64 bytes; a second byte of 11 means 12.
  const size_t chunk = 1 + data[1] % 64;
  data += 2;
  size -= 2;

  qxserver::RequestState st;
  // One byte feeds several settings, so their bits overlap: 0xC3 gives index 3, 3 channels, both
  // checks set and the answer -1.
  st.index = mode % 96;
  std::strcpy(st.peerText, "127.0.0.1");
  qxserver::RequestSettings s;
  s.channelCount = mode & 0x1F;
  s.disableMask = 0x0F0F0F0Fu;
  s.notifySet = (mode & 0x20) != 0;
  s.checkIp = (mode & 0x40) ? checkIp : nullptr;
  s.checkPassword = (mode & 0x80) ? checkPw : nullptr;
  gAnswer = (mode & 3) == 3 ? -1 : (mode & 3);

  PacketReader reader(kServerPayloadLimit);
  NullEffects fx;
  size_t pos = 0;
  while (pos < size && !fx.closed) {
    auto dst = reader.missing();
    // With no room to fill, n would be 0 and the loop would not end.
    if (dst.empty() || dst.size() > kServerPayloadLimit + kHeaderSize) std::abort();
    size_t n = std::min(std::min(chunk, dst.size()), size - pos);
    std::memcpy(dst.data(), data + pos, n);
    pos += n;
    if (reader.commit(n) == PacketReader::Step::Complete) {
      // A status packet uses its length field for a mask, so its payload has to be empty.
      if (reader.payload().size() != static_cast<size_t>(reader.header().type == PT_STATUS ? 0 : reader.header().length))
        std::abort();
      qxserver::dispatchRequest(st, s, reader.header(), reader.payload(), fx);
      reader.reset();
      if (st.slot.length > qxserver::kSlotData) std::abort();
    }
  }
  return 0;
}
