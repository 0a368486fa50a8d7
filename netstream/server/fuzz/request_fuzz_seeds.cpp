// Seeds of the request fuzzer: a viewer's session as the stream client sends it (hello, login,
// start, a text, status queries, keep-alive, stop, bye), behind the mode and piece-size bytes.
#include <testsupport/fuzz_seeds.h>
#include <testsupport/stream_packets.h>

#include <cstring>

int main(int argc, char** argv) {
  return testsupport::seedMain(argc, argv, [](testsupport::SeedCorpus& corpus) {
    using namespace mv::streamproto;
    std::vector<uint8_t> session;
    const uint8_t port[] = {0x30, 0x75, 'h', 'i'};
    testsupport::appendPacket(session, PT_HELLO, 0, static_cast<uint8_t>(LinkMode::Tcp), port);
    uint8_t login[kLoginPayload] = {};
    std::memcpy(login, "admin", 5);
    std::memcpy(login + kLoginUserField, "12345", 5);
    testsupport::appendPacket(session, PT_LOGIN, 0, 0, login);
    const uint8_t mode[] = {1, 0};
    testsupport::appendPacket(session, PT_START, 1, static_cast<uint8_t>(LinkMode::Tcp), mode);
    const char text[] = "hello from the viewer";
    testsupport::appendPacket(session, PT_TEXT, 1, 0, {reinterpret_cast<const uint8_t*>(text), sizeof text - 1});
    testsupport::appendPacket(session, PT_STATUS_QUERY, 0, 0, {});
    const uint8_t status[] = {1, 0, 0, 0};
    testsupport::appendPacket(session, PT_SET_CHANNEL_STATUS, 1, 2, status);
    testsupport::appendPacket(session, PT_GET_CHANNEL_STATUS, 1, 0, {});
    testsupport::appendPacket(session, PT_KEEPALIVE, 0, 0, {});
    testsupport::appendPacket(session, PT_STOP, 1, 0, {});
    testsupport::appendPacket(session, PT_BYE, 0, 0, {});
    // Mode byte: 0xA5 = every check set, notification on, answers 1; then pieces of 12 and 64.
    const uint8_t all[] = {0xA5, 11}, plain[] = {0x21, 63};
    corpus.add("session-checked", testsupport::concat({all, session}));
    corpus.add("session-open", testsupport::concat({plain, session}));
  });
}
