// Bytes from a peer through the frame reader and the alarm decoder.
#include <mvnet/proto.h>

#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  int sv[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM, 0, sv) != 0) return 0;
  // Small inputs fit the socket buffer: write all, then close so the reader sees the end.
  size_t n = size > 65536 ? 65536 : size;
  if (n) (void)!::write(sv[1], data, n);
  ::close(sv[1]);
  mvnet::proto::Frame f;
  while (mvnet::proto::recvFrame(sv[0], &f, 0) == mvnet::proto::IoResult::Ok) {
    mvnet::proto::AlarmMsg head;
    std::vector<char> alarm;
    if (mvnet::proto::decodeAlarm(f, &head, &alarm)) {
      volatile size_t s = std::strlen(head.alarmer.deviceIP) + alarm.size();
      (void)s;
    }
  }
  ::close(sv[0]);
  return 0;
}
