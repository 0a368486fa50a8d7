// Loopback ports for tests that must name a port before anything listens on it: a setting the
// program listens on later, a server's fixed pair, a port that has to stay closed.
//
// They come from below the kernel's ephemeral range. A port taken from that range (bind to 0)
// and closed again can be handed to another test's outgoing connection or listener before this
// test binds it, so parallel test runs took each other's ports now and then.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <random>

namespace testsupport {

// The lowest port the kernel hands out on its own (bind to 0, outgoing connections).
inline int ephemeralLow() {
  int low = 32768, high = 60999;
  if (FILE* f = std::fopen("/proc/sys/net/ipv4/ip_local_port_range", "r")) {
    if (std::fscanf(f, "%d %d", &low, &high) != 2) low = 32768;
    std::fclose(f);
  }
  return low;
}

// True when nothing holds `port` on any address (a plain bind succeeds).
inline bool portIsFree(uint16_t port) {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) return false;
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_ANY);
  a.sin_port = htons(port);
  bool ok = ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  ::close(fd);
  return ok;
}

// The first of `count` consecutive free ports (the stream server also serves port + 1).
inline uint16_t freePorts(int count) {
  int low = 10000;
  int high = ephemeralLow() - count;
  if (high <= low + 1000) {  // hardly any room below the range: any unprivileged port
    low = 1024;
    high = 65535 - count;
  }
  static std::mt19937 pick(std::random_device{}() ^ static_cast<unsigned>(::getpid()));
  std::uniform_int_distribution<int> start(low, high);
  for (;;) {
    int first = start(pick);
    bool free = true;
    for (int i = 0; i < count && free; ++i) free = portIsFree(static_cast<uint16_t>(first + i));
    if (free) return static_cast<uint16_t>(first);
  }
}

inline uint16_t freePort() { return freePorts(1); }

}  // namespace testsupport
