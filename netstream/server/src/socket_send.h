// Sending one whole packet on a viewer's socket. Partial TCP sends are finished (a packet is never
// left half-sent on a connection that stays open) within a time limit; UDP packets leave as
// datagrams of at most 1400 bytes, 1 ms apart.
#pragma once

#include <netinet/in.h>

#include <atomic>
#include <cstddef>
#include <cstdint>

namespace qxserver {

enum class SendResult {
  Sent,
  WouldBlock,  // nothing sent: the socket's buffer is full
  Failed,      // nothing sent: an error
  Broken,      // part of the packet went out and the rest could not follow: the stream is out of step
};

// waitMs: how long a full buffer may hold the packet up, at its start (0: report WouldBlock) and in
// its middle (always waited for, up to this limit).
SendResult sendTcpPacket(int fd, const uint8_t* data, size_t size, int waitAtStartMs, int limitMs,
                         const std::atomic<bool>& running);
SendResult sendUdpPacket(int udpFd, const sockaddr_in& dest, const uint8_t* data, size_t size,
                         const std::atomic<bool>& running);
// Waits until the socket can take more bytes (or the time passes).
void waitWritable(int fd, int timeoutMs);

}  // namespace qxserver
