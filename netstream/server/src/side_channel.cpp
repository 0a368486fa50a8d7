#include "side_channel.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include <streamproto/packet.h>

#include "server.h"

namespace qxserver {

using namespace mv::streamproto;

namespace {
constexpr int kDirectConnectMs = 3000;
constexpr size_t kMaxAddressText = 31;
constexpr size_t kMaxQueuedJobs = 256;
}  // namespace

MessageList& serverMessages() {
  static MessageList list;
  return list;
}

void MessageList::append(const char* sender, const uint8_t* text, size_t length) {
  Entry e{};
  std::strncpy(e.sender, sender, sizeof e.sender - 1);
  e.text.assign(reinterpret_cast<const char*>(text), std::min<size_t>(length, kMaxText));
  std::lock_guard lk(lock_);
  entries_.push_back(std::move(e));
}

void MessageList::takeOldest(char* sender, char* text, WORD* length) {
  Entry e;
  {
    std::lock_guard lk(lock_);
    if (entries_.empty()) {
      if (length) *length = 0;
      return;
    }
    e = std::move(entries_.front());
    entries_.pop_front();
  }
  if (sender) std::memcpy(sender, e.sender, sizeof e.sender);
  if (text) std::memcpy(text, e.text.data(), e.text.size());
  if (length) *length = static_cast<WORD>(e.text.size());
}

CommandSender& CommandSender::instance() {
  static CommandSender sender;
  return sender;
}

// The server is created first so that it outlives this thread.
CommandSender::CommandSender() : directPort_(kClientTextPort) { (void)Server::instance(); }

CommandSender::~CommandSender() {
  {
    std::lock_guard lk(lock_);
    stopping_ = true;
  }
  wake_.notify_all();
  if (thread_.joinable()) thread_.join();
}

bool CommandSender::post(const char* address, const char* text, size_t length) {
  if (!address || !text) return false;
  std::lock_guard lk(lock_);
  if (stopping_ || jobs_.size() >= kMaxQueuedJobs) return false;
  if (!thread_.joinable()) {
    try {
      thread_ = std::thread([this] { run(); });
    } catch (const std::system_error&) {
      return false;
    }
  }
  jobs_.push_back({std::string(address, strnlen(address, kMaxAddressText)), std::string(text, length)});
  wake_.notify_one();
  return true;
}

void CommandSender::run() {
  std::unique_lock lk(lock_);
  while (!stopping_) {
    wake_.wait(lk, [&] { return stopping_ || !jobs_.empty(); });
    if (stopping_) break;
    Job job = std::move(jobs_.front());
    jobs_.pop_front();
    lk.unlock();
    deliver(job.address, job.text);
    lk.lock();
  }
}

void CommandSender::deliver(const std::string& address, const std::string& text) {
  in_addr a{};
  if (::inet_pton(AF_INET, address.c_str(), &a) != 1) return;
  const uint32_t peer = ntohl(a.s_addr);
  Server& s = Server::instance();
  // Over the address's stream connections when it has any.
  if (!text.empty() && text.size() <= static_cast<size_t>(kMaxText)) {
    bool any = s.sendToViewers([&](Connection& c) { return c.peerAddr == peer; },
                               makeHeader(PT_MESSAGE, 0, 0, static_cast<int32_t>(text.size())),
                               {reinterpret_cast<const uint8_t*>(text.data()), text.size()});
    if (any) return;
  }
  // Otherwise straight to the client application's side-channel port.
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) return;
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_addr = a;
  to.sin_port = htons(directPort_);
  bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) == 0;
  if (!ok && errno == EINPROGRESS) {
    pollfd p{fd, POLLOUT, 0};
    int err = 0;
    socklen_t len = sizeof err;
    ok = ::poll(&p, 1, kDirectConnectMs) == 1 && ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) == 0 && err == 0;
  }
  if (ok) {
    size_t off = 0;
    while (off < text.size()) {
      ssize_t n = ::send(fd, text.data() + off, text.size() - off, MSG_NOSIGNAL);
      if (n > 0) {
        off += static_cast<size_t>(n);
        continue;
      }
      if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
        pollfd p{fd, POLLOUT, 0};
        if (::poll(&p, 1, kDirectConnectMs) == 1) continue;
      }
      break;
    }
    ::shutdown(fd, SHUT_RDWR);
  }
  ::close(fd);
}

}  // namespace qxserver
