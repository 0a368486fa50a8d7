// The server's process-wide state: settings, the 96 connections, the accept, UDP control and
// sender threads. One instance per process, as the library's exports imply.
//
// Locks: a connection's stateLock guards its socket's lifetime and its request fields; its lock
// guards the frame rings, the outgoing control queue and the delivery fields. Order: stateLock
// before lock; pendingLock before any stateLock; no thread holds two connections' stateLocks
// except the accept thread while a callback of the application runs.
#pragma once

#include <netinet/in.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <thread>
#include <vector>

#include <QXServer.h>
#include <streamproto/packet.h>
#include <streamproto/packet_reader.h>

#include "request_dispatch.h"

namespace qxserver {

constexpr size_t kVideoSlotBytes = mv::streamproto::kHeaderSize + mv::streamproto::kMaxVideoFrame;
constexpr size_t kAudioSlotBytes = mv::streamproto::kHeaderSize + mv::streamproto::kMaxAudioFrame;
constexpr size_t kMaxControlQueued = 64;

enum class Life : int { Free = 0, Open = 1, Closing = 2 };

struct Connection {
  int index = 0;

  // Socket lifetime and requests. Only the connection's sender thread closes its socket.
  std::recursive_mutex stateLock;
  std::atomic<Life> life{Life::Free};
  std::atomic<int> fd{-1};
  uint32_t peerAddr = 0;  // host order
  RequestState req;
  mv::streamproto::PacketReader reader{mv::streamproto::kServerPayloadLimit};

  // Delivery.
  std::mutex lock;
  std::condition_variable wake;
  bool signaled = false;
  std::atomic<int> effective{-1};
  uint8_t linkMode = 0;
  bool hasUdpDest = false;
  sockaddr_in udpDest{};
  bool needKey = true;
  uint32_t overflow = 0;
  uint64_t dropped = 0;  // frames lost to full slots
  uint8_t videoRead = 0, videoCount = 0, audioRead = 0, audioCount = 0;
  std::deque<std::vector<uint8_t>> control;  // whole packets, sent before frames
  bool closeRequested = false;
  bool closeNotice = false;
  std::atomic<uint32_t> sendFailures{0};
  std::unique_ptr<uint8_t[]> videoSlots, audioSlots;
  std::unique_ptr<uint16_t[]> videoLen, audioLen;
  std::thread sender;
};

struct Notification {
  HWND window = nullptr;
  DWORD threadId = 0;
  UINT message = 0;
  bool byThread = false;
};

class Server {
 public:
  static Server& instance();
  ~Server();

  // Settings (exports).
  std::atomic<uint16_t> port{0};
  std::atomic<uint16_t> secondPort{0};
  std::atomic<uint8_t> channelCount{0};
  std::atomic<uint32_t> disableMask{0};
  std::atomic<uint32_t> maxSendFailures{5};
  std::atomic<int> bufNum{25};
  std::atomic<CheckIpCallback> checkIp{nullptr};
  std::atomic<CheckPasswordCallback> checkPassword{nullptr};
  std::atomic<CheckPasswordExCallback> checkPasswordEx{nullptr};
  std::atomic<ChannelStartCallback> startCallback{nullptr};
  std::atomic<ChannelStopCallback> stopCallback{nullptr};
  std::atomic<uint8_t> ttl{0};
  std::mutex groupsLock;
  struct Group {
    char address[32] = {};
    uint16_t port = 0;
  } groups[kConnections];

  void setNotification(const Notification& n);
  bool notificationSet();
  // False when no notification message is set or the post failed.
  bool notify(WPARAM code, LPARAM lParam);

  bool start(const ServerStartParams* params);
  void stop();
  bool started() const { return started_.load(); }
  int connectionsInUse();

  // Frame path.
  void writeData(int channel, const uint8_t* data, int length, int kind);

  // Control packets to viewers chosen by `match`; true if any was queued.
  template <class Match>
  bool sendToViewers(Match&& match, const mv::streamproto::PacketHeader& h, std::span<const uint8_t> payload);
  void resetChannel(int channel);
  void readSlot(int index, char* sender, char* data, WORD* length);

  // Test hooks (not exported): listen address for both sockets, UDP readiness, loss counts.
  void setListenAddress(uint32_t hostOrder) { listenAddress_ = hostOrder; }
  bool udpReady() const { return udpFd_ >= 0; }
  uint64_t droppedFrames(int index);

  Connection& connection(int i) { return conns_[i]; }
  RequestSettings requestSettings();

  // Queues a whole packet for the connection's sender; false when closing or full.
  bool queueControl(Connection& c, const mv::streamproto::PacketHeader& h, std::span<const uint8_t> payload);
  // Asks the connection's sender to close it (stateLock held).
  void requestClose(Connection& c, bool sendClosing);
  // Recomputes the delivery fields from the request fields (stateLock held).
  void updateRouting(Connection& c);

 private:
  Server();
  void acceptLoop();
  void udpLoop();
  void senderLoop(Connection& c);
  void acceptNew();
  void serveConnection(Connection& c);
  void finishClose(Connection& c);
  void handleJoin(const sockaddr_in& src);
  void handleLeave(const sockaddr_in& src);
  void attachPendingJoin(Connection& c);
  void answerStatusDatagram(const sockaddr_in& src);
  void wakeThreads();
  void releaseResources();

  Connection conns_[kConnections];
  std::mutex lifecycle_;
  std::atomic<bool> started_{false};
  std::atomic<bool> running_{false};         // accept and UDP threads
  std::atomic<bool> sendersRunning_{false};
  std::shared_mutex deliveryLock_;           // shared: writeData; exclusive: slot (de)allocation
  int ringSize_ = 0;
  int listenFd_ = -1;
  int udpFd_ = -1;
  int wakeFd_ = -1;
  uint32_t listenAddress_ = INADDR_ANY;
  std::thread acceptThread_;
  std::thread udpThread_;
  std::mutex notifyLock_;
  Notification notification_;

  struct PendingJoin {
    sockaddr_in src;
    uint64_t atMs;
  };
  std::mutex pendingLock_;
  std::vector<PendingJoin> pending_;

  friend class ConnectionEffects;
};

template <class Match>
bool Server::sendToViewers(Match&& match, const mv::streamproto::PacketHeader& h,
                           std::span<const uint8_t> payload) {
  bool any = false;
  for (auto& c : conns_) {
    std::lock_guard sl(c.stateLock);
    if (c.life.load() != Life::Open || !c.req.admitted() || !match(c)) continue;
    any = queueControl(c, h, payload) || any;
  }
  return any;
}

uint64_t nowMs();

}  // namespace qxserver
