// A TCP proxy on loopback that passes every connection on to a target, both ways, and cuts what
// it passes into pieces with pauses between them: a frame arrives in parts, as over a slow or
// congested network. The first piece is short, so frame headers are cut too.
#pragma once

#include <mvnet/proto.h>

#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <list>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace simtest {

class DelayProxy {
 public:
  DelayProxy(std::string targetHost, uint16_t targetPort, std::chrono::milliseconds pause)
      : host_(std::move(targetHost)), targetPort_(targetPort), pause_(pause) {
    listenFd_ = mvnet::proto::listenTcp("127.0.0.1", 0, &port_);
    if (listenFd_ >= 0) accepter_ = std::jthread([this](std::stop_token st) { acceptLoop(st); });
  }
  ~DelayProxy() {
    accepter_ = {};
    std::lock_guard lk(m_);
    pumps_.clear();  // each stops and joins
    for (int fd : fds_) mvnet::proto::closeSocket(fd);
    mvnet::proto::closeSocket(listenFd_);
  }
  uint16_t port() const { return port_; }
  bool ok() const { return listenFd_ >= 0; }

 private:
  void acceptLoop(std::stop_token st) {
    while (!st.stop_requested()) {
      pollfd p{listenFd_, POLLIN, 0};
      if (::poll(&p, 1, 20) <= 0) continue;
      int c = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
      if (c < 0) continue;
      int up = mvnet::proto::connectTcp(host_, targetPort_, 3000);
      if (up < 0) {
        mvnet::proto::closeSocket(c);
        continue;
      }
      std::lock_guard lk(m_);
      fds_.push_back(c);
      fds_.push_back(up);
      pumps_.emplace_back([this, c, up](std::stop_token pst) { pump(pst, c, up); });
      pumps_.emplace_back([this, c, up](std::stop_token pst) { pump(pst, up, c); });
    }
  }

  // Passes from -> to in pieces: 7 bytes, then half of the rest, then the rest, pausing between.
  void pump(std::stop_token st, int from, int to) {
    std::vector<uint8_t> buf(256 * 1024);
    while (!st.stop_requested()) {
      pollfd p{from, POLLIN, 0};
      if (::poll(&p, 1, 20) <= 0) continue;
      ssize_t n = ::recv(from, buf.data(), buf.size(), MSG_DONTWAIT);
      if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) break;
      if (n < 0) continue;
      size_t at = 0, total = static_cast<size_t>(n);
      const size_t cuts[] = {std::min<size_t>(7, total), std::max<size_t>(7, total / 2), total};
      for (size_t cut : cuts) {
        cut = std::min(cut, total);
        if (cut <= at) continue;
        if (at > 0) std::this_thread::sleep_for(pause_);
        if (!sendAll(to, buf.data() + at, cut - at)) return halfClose(to);
        at = cut;
      }
    }
    halfClose(to);
  }
  static bool sendAll(int fd, const uint8_t* p, size_t n) {
    while (n > 0) {
      ssize_t k = ::send(fd, p, n, MSG_NOSIGNAL);
      if (k < 0 && errno == EINTR) continue;
      if (k <= 0) return false;
      p += k;
      n -= static_cast<size_t>(k);
    }
    return true;
  }
  static void halfClose(int fd) { ::shutdown(fd, SHUT_WR); }

  std::string host_;
  uint16_t targetPort_;
  std::chrono::milliseconds pause_;
  uint16_t port_ = 0;
  int listenFd_ = -1;
  std::mutex m_;
  std::vector<int> fds_;
  std::list<std::jthread> pumps_;
  std::jthread accepter_;
};

}  // namespace simtest
