#include "side_channel.h"

#include <arpa/inet.h>

#include <chrono>
#include <cstring>
#include <mutex>
#include <thread>

#include <QXServer.h>
#include <streamproto/packet.h>

#include "server.h"

namespace qxserver {

using namespace mv::streamproto;

namespace {
constexpr int kDirectConnectMs = 3000;
constexpr int kNotifyRetries = 3;
constexpr int kNotifyRetryPauseMs = 20;

struct SideChannel {
  std::mutex lock;
  TextListener listener;
  // The lParam of code 0: the last sender's address text, valid until the next text arrives.
  char lastSender[16] = {};
};

SideChannel& sideChannel() {
  static SideChannel channel;
  return channel;
}
}  // namespace

MessageList& serverMessages() {
  static MessageList list;
  return list;
}

CommandSender& CommandSender::instance() {
  static CommandSender sender;
  return sender;
}

// The server is created first so that it outlives this thread.
CommandSender::CommandSender()
    : directPort_(kClientTextPort), queue_([this](const std::string& a, const std::string& t) { deliver(a, t); }) {
  (void)Server::instance();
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
  deliverText(peer, directPort_, reinterpret_cast<const uint8_t*>(text.data()), text.size(), kDirectConnectMs);
}

bool startSideChannel(uint16_t port, uint32_t bindHostOrder) {
  SideChannel& sc = sideChannel();
  std::lock_guard lk(sc.lock);
  (void)Server::instance();  // outlives the listener
  return sc.listener.start(port, bindHostOrder, [&sc](const char* sender, uint32_t, const uint8_t* text, size_t n) {
    Server& s = Server::instance();
    if (!s.notificationSet()) return;  // without a notification message texts are dropped
    serverMessages().append(sender, text, n);
    std::memcpy(sc.lastSender, sender, sizeof sc.lastSender);
    const LPARAM where = reinterpret_cast<LPARAM>(sc.lastSender);
    for (int attempt = 0; attempt <= kNotifyRetries; ++attempt) {
      if (s.notify(QX_NOTIFY_SIDE_TEXT, where)) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(kNotifyRetryPauseMs));
    }
  });
}

void stopSideChannel() {
  SideChannel& sc = sideChannel();
  std::lock_guard lk(sc.lock);
  sc.listener.stop();
}

}  // namespace qxserver
