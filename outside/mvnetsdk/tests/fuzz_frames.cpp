// Bytes from a peer through the frame readers (whole, and in pieces of a size the input's first
// byte chooses, read between the pieces as a link's polls do) and the alarm decoder.
#include <mvnet/proto.h>

#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace {

void useFrame(const mvnet::proto::Frame& f) {
  mvnet::proto::AlarmMsg head;
  std::vector<char> alarm;
  if (mvnet::proto::decodeAlarm(f, &head, &alarm)) {
    volatile size_t s = std::strlen(head.alarmer.deviceIP) + alarm.size();
    (void)s;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Small inputs fit the socket buffer: write all, then close so the reader sees the end.
  const size_t n = size > 65536 ? 65536 : size;
  int sv[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM, 0, sv) != 0) return 0;
  if (n) (void)!::write(sv[1], data, n);
  ::close(sv[1]);
  mvnet::proto::Frame f;
  while (mvnet::proto::recvFrame(sv[0], &f, 0) == mvnet::proto::IoResult::Ok) useFrame(f);
  ::close(sv[0]);

  if (::socketpair(AF_UNIX, SOCK_STREAM, 0, sv) != 0) return 0;
  const size_t piece = n ? data[0] % 64 + 1 : 1;
  mvnet::proto::FrameReader reader;
  bool open = true;
  for (size_t at = 0; open && at < n; at += piece) {
    (void)!::write(sv[1], data + at, piece < n - at ? piece : n - at);
    for (;;) {
      mvnet::proto::IoResult r = reader.readAvailable(sv[0], &f);
      if (r == mvnet::proto::IoResult::Ok) {
        useFrame(f);
        continue;
      }
      open = r == mvnet::proto::IoResult::Timeout;
      break;
    }
  }
  ::close(sv[1]);
  while (open && reader.readAvailable(sv[0], &f) == mvnet::proto::IoResult::Ok) useFrame(f);
  ::close(sv[0]);
  return 0;
}
