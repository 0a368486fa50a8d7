// The server's process-wide state: settings, the 96 connections, the accept, UDP control and
// sender threads. One instance per process, as the library's exports imply.
//
// Threads: the accept thread reads every connection's requests; the UDP control thread serves
// port + 1; a few sender workers each own a fixed share of the connections (index modulo the
// worker count) and are the only writers of those sockets. A worker never blocks on one viewer: a
// full socket buffer parks that connection until it is writable, and UDP datagrams are paced by
// timers, so one slow viewer delays nobody.
//
// Locks: a connection's stateLock guards its socket's lifetime and its request fields; its lock
// guards the frame rings, the outgoing control queue and the delivery fields. Order: stateLock
// before lock; pendingLock before any stateLock; no thread holds two connections' stateLocks
// except the accept thread while a callback of the application runs.
//
// UDP joins carry no token: they are matched by source endpoint (udp_join.h). What remains open is
// a peer that shares the viewer's address and whose join reaches the server first while the
// viewer's own join matches by address alone (a viewer that sends from an unbound socket): that
// peer gets the stream. A viewer whose join comes from the port it announced in its hello (as our
// client's does) always gets its own.
#pragma once

#include <netinet/in.h>

#include <atomic>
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
#include "shared_packet.h"
#include "udp_join.h"

namespace qxserver {

constexpr size_t kVideoSlotBytes = mv::streamproto::kHeaderSize + mv::streamproto::kMaxVideoFrame;
constexpr size_t kAudioSlotBytes = mv::streamproto::kHeaderSize + mv::streamproto::kMaxAudioFrame;
constexpr size_t kMaxControlQueued = 64;
constexpr uint32_t kWakeTag = 0xFFFFFFFFu;  // epoll data of a worker's own wake-up

enum class Life : int { Free = 0, Open = 1, Closing = 2 };

// The packet a connection's sender worker is sending; only that worker touches it.
struct Outgoing {
  bool active = false;
  bool isControl = false;
  bool video = false;
  bool udp = false;
  SharedPacket* frame = nullptr;  // the worker's own reference
  std::vector<uint8_t> control;
  const uint8_t* data = nullptr;
  size_t size = 0;
  size_t done = 0;  // bytes (TCP) or datagrams (UDP) already sent
  sockaddr_in dest{};
  uint64_t startedMs = 0;
  uint64_t notBeforeUs = 0;  // UDP: the next datagram not before this time
  // Scheduling by the worker.
  bool blocked = false;    // waiting for the socket to become writable
  uint64_t wakeAtUs = 0;   // 0: no timer
  bool preferAudio = false;
  bool noticeSent = false;
};

struct Connection {
  int index = 0;

  // Back to a fresh session's values (both locks held): requests, reader, peer, rings, counters.
  void clearSession();

  // Socket lifetime and requests. Only the connection's sender thread closes its socket.
  std::recursive_mutex stateLock;
  std::atomic<Life> life{Life::Free};
  std::atomic<int> fd{-1};
  uint32_t peerAddr = 0;  // host order
  uint64_t session = 0;   // changes with every accepted connection in this slot
  uint64_t acceptedAtMs = 0;
  RequestState req;
  mv::streamproto::PacketReader reader{mv::streamproto::kServerPayloadLimit};

  // Delivery.
  std::mutex lock;
  std::atomic<int> effective{-1};
  uint8_t linkMode = 0;
  bool hasUdpDest = false;
  sockaddr_in udpDest{};
  uint64_t udpWaitUntilMs = 0;  // a UDP viewer not joined yet keeps its frames until then
  bool needKey = true;
  uint32_t overflow = 0;
  uint64_t dropped = 0;  // frames lost to full slots
  uint8_t videoRead = 0, videoCount = 0, audioRead = 0, audioCount = 0;
  std::deque<std::vector<uint8_t>> control;  // whole packets, sent before frames
  bool closeRequested = false;
  bool closeNotice = false;
  uint64_t closeDeadlineMs = 0;
  std::atomic<uint32_t> sendFailures{0};
  std::unique_ptr<SharedPacket*[]> videoRing, audioRing;
  int ringSize = 0;
  // Releases every queued frame (lock held).
  void dropQueued();

  Outgoing out;
};

// One sender worker: its connections' pending bits, its wake-up and the sockets it waits on.
struct SenderWorker {
  std::thread thread;
  int epollFd = -1;
  int wakeFd = -1;
  std::atomic<uint64_t> pending[2] = {0, 0};  // connection index bits
  std::atomic<bool> asleep{false};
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

  // Test hooks (not exported): listen address for both sockets, UDP readiness, loss counts, the
  // admission time limit, injected UDP send errors.
  void setListenAddress(uint32_t hostOrder) { listenAddress_ = hostOrder; }
  bool udpReady() const { return udpFd_ >= 0; }
  uint64_t droppedFrames(int index);
  std::atomic<uint32_t> admissionLimitMs{10000};
  // The next `count` datagrams after `after` more fail with `error`.
  void failUdpSends(int after, int count, int error);

  Connection& connection(int i) { return conns_[i]; }
  RequestSettings requestSettings();

  // Queues a whole packet for the connection's sender; false when closing or full.
  bool queueControl(Connection& c, const mv::streamproto::PacketHeader& h, std::span<const uint8_t> payload);
  // Asks the connection's sender to close it (stateLock held).
  void requestClose(Connection& c, bool sendClosing);
  // Recomputes the delivery fields from the request fields (stateLock held).
  void updateRouting(Connection& c);
  // Tells the connection's sender worker it has work.
  void kick(Connection& c);

 private:
  Server();
  enum class Turn { Idle, Again, Blocked, Timed };
  void acceptLoop();
  int closeUnadmitted();  // returns ms until the next admission deadline (at most 1000)
  void udpLoop();
  void workerLoop(SenderWorker& w, int first);
  Turn serveSender(Connection& c, uint64_t nowUs);
  bool pickPacket(Connection& c, uint64_t nowUs, Turn& turn);
  Turn sendTcp(Connection& c, uint64_t nowUs);
  Turn sendUdp(Connection& c, uint64_t nowUs);
  Turn countFailure(Connection& c, uint64_t nowUs);
  void finishPacket(Connection& c);
  void dropOutgoing(Connection& c);
  ssize_t udpSend(const uint8_t* data, size_t size, const sockaddr_in& dest);
  void acceptNew();
  void serveConnection(Connection& c);
  void finishClose(Connection& c);
  void handleJoin(const sockaddr_in& src);
  void handleLeave(const sockaddr_in& src);
  void waitForJoin(Connection& c);
  void applyMatches(const std::vector<JoinMatch>& matches);  // pendingLock held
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
  std::vector<std::unique_ptr<SenderWorker>> workers_;
  PacketPool videoPool_{kVideoSlotBytes};
  PacketPool audioPool_{kAudioSlotBytes};
  std::atomic<int> udpFaultAfter_{0}, udpFaultCount_{0}, udpFaultError_{0};
  std::mutex notifyLock_;
  Notification notification_;

  std::mutex pendingLock_;
  UdpJoinMatcher joins_;
  uint64_t sessions_ = 0;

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
uint64_t nowUs();

}  // namespace qxserver
