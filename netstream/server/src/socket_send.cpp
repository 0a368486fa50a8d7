/*
 * Sends one packet and reports how far it got, so that a caller can tell a packet that never
 * started from one cut off midway. TCP bytes go out in as many non-blocking pieces as the kernel
 * takes, with short polls in between; a UDP packet goes out datagram by datagram. Both give up
 * once the running flag drops.
 */
#include "socket_send.h"

#include <poll.h>
#include <sys/socket.h>

#include <cerrno>
#include <chrono>
#include <thread>

#include <streamproto/datagram.h>

#include "server.h"

namespace qxserver {

void waitWritable(int fd, int timeoutMs) {
  pollfd p{fd, POLLOUT, 0};
  ::poll(&p, 1, timeoutMs);
}

SendResult sendTcpPacket(int fd, const uint8_t* data, size_t size, int waitAtStartMs, int limitMs,
                         const std::atomic<bool>& running) {
  size_t off = 0;
  const uint64_t start = nowMs();
  while (off < size) {
    ssize_t n = ::send(fd, data + off, size - off, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n > 0) {
      off += static_cast<size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    const bool full = n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == ENOBUFS);
    if (!full) return off == 0 ? SendResult::Failed : SendResult::Broken;
    const uint64_t waited = nowMs() - start;
    // The time runs from the call, not from the last progress. With waitAtStartMs 0 and limitMs
    // 2000, a full buffer at offset 0 returns WouldBlock at once, while after one sent byte it is
    // waited on until 2000 ms.
    const int limit = off == 0 ? waitAtStartMs : limitMs;
    if (!running || waited >= static_cast<uint64_t>(limit))
      return off == 0 ? SendResult::WouldBlock : SendResult::Broken;
    // waited is below limit here, so the difference cannot wrap; the 50 ms cap lets the loop
    // notice a stop soon.
    waitWritable(fd, static_cast<int>(std::min<uint64_t>(limit - waited, 50)));
  }
  return SendResult::Sent;
}

SendResult sendUdpPacket(int udpFd, const sockaddr_in& dest, const uint8_t* data, size_t size,
                         const std::atomic<bool>& running) {
  std::span<const uint8_t> packet(data, size);
  const size_t count = mv::streamproto::datagramCount(size);
  for (size_t i = 0; i < count; ++i) {
    if (i > 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (!running) return i == 0 ? SendResult::Failed : SendResult::Broken;
    auto d = mv::streamproto::datagramAt(packet, i);
    ssize_t n;
    do {
      n = ::sendto(udpFd, d.data(), d.size(), MSG_NOSIGNAL, reinterpret_cast<const sockaddr*>(&dest), sizeof dest);
    } while (n < 0 && errno == EINTR);
    if (n != static_cast<ssize_t>(d.size())) return i == 0 ? SendResult::Failed : SendResult::Broken;
  }
  return SendResult::Sent;
}

}  // namespace qxserver
