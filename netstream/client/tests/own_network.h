// For a test program that multicasts: it moves into a network namespace of its own before
// anything else runs and gives its loopback a multicast route, so nothing leaves the machine; and
// a sender of datagrams to a group over that loopback. Include from one test file per program.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sched.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {
std::string namespaceProblem;

bool enterOwnNetwork() {
  if (::unshare(CLONE_NEWNET) != 0) {
    namespaceProblem = std::string("no network namespace of our own: ") + std::strerror(errno);
    return false;
  }
  if (std::system("ip link set lo up && ip link set lo multicast on && "
                  "ip route add 224.0.0.0/4 dev lo src 127.0.0.1") != 0) {
    namespaceProblem = "the loopback of the namespace takes no multicast route";
    return false;
  }
  return true;
}
// Before main, so that every thread and socket of the program lives in the new namespace.
const bool kInOwnNetwork = enterOwnNetwork();

// Sends datagrams to one group and port over the loopback.
class GroupSocket {
 public:
  GroupSocket(const char* group, uint16_t port) {
    fd_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    in_addr lo{htonl(INADDR_LOOPBACK)};
    ::setsockopt(fd_, IPPROTO_IP, IP_MULTICAST_IF, &lo, sizeof lo);
    unsigned char loop = 1;
    ::setsockopt(fd_, IPPROTO_IP, IP_MULTICAST_LOOP, &loop, sizeof loop);
    to_.sin_family = AF_INET;
    to_.sin_port = htons(port);
    ::inet_pton(AF_INET, group, &to_.sin_addr);
  }
  ~GroupSocket() { ::close(fd_); }
  GroupSocket(const GroupSocket&) = delete;
  GroupSocket& operator=(const GroupSocket&) = delete;

  bool send(const std::vector<uint8_t>& d) {
    return ::sendto(fd_, d.data(), d.size(), 0, reinterpret_cast<const sockaddr*>(&to_),
                    sizeof to_) == static_cast<ssize_t>(d.size());
  }

 private:
  int fd_;
  sockaddr_in to_{};
};
}  // namespace
