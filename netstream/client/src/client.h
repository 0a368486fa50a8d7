// The client library's process-wide state (handle table, settings, player ports, the feed tick,
// the keep-alive thread, the side channel) and one handle's connection record.
//
// Locks: tableLock guards the 32 slots (a slot holds a shared reference, so an export that found
// a connection may finish with it after the slot was emptied); portLock guards the player-port
// table and its time stamps; each connection's tcpLock guards its TCP socket's lifetime and its
// sends; each frame queue has its own lock. No lock is held while a thread is joined.
#pragma once

#include <netinet/in.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <thread>

#include <win/timer.h>

#include <QXClient.h>
#include <streamproto/packet.h>
#include <streamproto/packet_reader.h>
#include <streamproto/side_channel.h>

namespace qxclient {

constexpr int kSlots = 32;
constexpr int kFirstHandle = 32;
constexpr int kFirstPort = 32;
constexpr int kQueueSlots = 25;
constexpr int kInitialChannelCount = 256;
constexpr uint32_t kInitialPlayDelayMs = 200;
constexpr uint32_t kMaxPlayDelaySeconds = 4;
constexpr uint32_t kFeedTickMs = 40;
constexpr uint32_t kKeepAliveMs = 3000;
constexpr int kDefaultConnectTimeoutS = 10;
constexpr DWORD kUdpStreamBytes = 409600;
constexpr DWORD kStreamFrames = 25;
constexpr int kTcpReceiveBuffer = 49164;
constexpr int kUdpReceiveBuffer = 1 << 20;
constexpr size_t kReceiveBytes = mv::streamproto::kHeaderSize + mv::streamproto::kMaxVideoFrame;
// Room for the largest picture of the frame format's table as 32-bit pixels.
size_t maxPictureBytes();

// A queue of up to 25 whole frames of at most slotBytes each. One reader thread fills it, the
// feed thread empties it; other threads may clear it.
class FrameQueue {
 public:
  explicit FrameQueue(size_t slotBytes) : slotBytes_(slotBytes) {}
  bool allocate();  // false when the memory cannot be had
  bool full();
  int count();
  // Copies the frame into the slot after the last; false when full, too large or not allocated.
  bool push(const uint8_t* data, size_t size);
  // Copies the oldest frame out (out holds slotBytes) and removes it; its size, 0 when empty.
  size_t pop(uint8_t* out);
  void clear();

 private:
  size_t slotBytes_;
  std::mutex lock_;
  std::unique_ptr<uint8_t[]> slots_;
  uint32_t lengths_[kQueueSlots] = {};
  int read_ = 0;
  int count_ = 0;
};

// Gathers the UDP datagrams of one packet: each packet begins at the start of the buffer with a
// datagram that begins with the packet header. A lost datagram spoils only the packet being
// gathered: the next header starts afresh, and bytes past the announced size drop the packet.
class UdpGatherer {
 public:
  UdpGatherer() : buffer_(new uint8_t[kReceiveBytes]) {}
  // The whole packet (header and payload) when this datagram completes one; valid until the next
  // push. Empty otherwise.
  std::span<const uint8_t> push(std::span<const uint8_t> datagram);
  size_t fill() const { return fill_; }

 private:
  std::unique_ptr<uint8_t[]> buffer_;
  size_t fill_ = 0;
  size_t expected_ = 0;
};

struct ClientConnection {
  ClientConnection() = default;
  ClientConnection(const ClientConnection&) = delete;
  ClientConnection& operator=(const ClientConnection&) = delete;
  ~ClientConnection();

  int handle = -1;
  int slot = -1;
  uint32_t serverAddr = 0;  // host order
  char serverText[16] = {};
  uint16_t serverPort = 0;
  int channel = 0;
  uint8_t linkMode = QX_LINK_TCP;
  uint16_t udpPortValue = 0;
  bool identified = false;
  HWND window = nullptr;
  std::atomic<int> serverChannelCount{kInitialChannelCount};
  std::atomic<int> state{QX_CLIENT_NEW};
  std::atomic<int> playerPort{-1};

  // Sockets. The TCP socket is closed only under tcpLock; the UDP and multicast sockets only once
  // their reader has ended.
  std::mutex tcpLock;
  int tcpFd = -1;
  int udpFd = -1;
  int mcastFd = -1;
  ip_mreq mcastGroup{};
  int wakeFd = -1;  // readable while the readers are asked to end

  std::atomic<bool> tcpRunning{false}, udpRunning{false}, mcastRunning{false}, feedRunning{false};
  std::atomic<bool> started{false};
  std::atomic<bool> mcastFeed{false};
  std::atomic<bool> playerPlaying{false};  // QXPlay_Play succeeded on the handle's port
  std::atomic<uint64_t> tickDone{0};  // last feed-tick generation the feed thread finished
  std::thread tcpThread, udpThread, mcastThread, feedThread;

  std::mutex statusLock;
  std::condition_variable statusArrived;
  uint8_t channelStatus[mv::streamproto::kChannelStatusBlockSize] = {};
  uint32_t statusCounter = 0;

  std::atomic<bool> pictureCallbackOn{false};
  std::mutex pictureLock;
  std::unique_ptr<uint8_t[]> picture;
  DWORD pictureSize = 0, pictureWidth = 0, pictureHeight = 0, pictureStamp = 0;

  std::mutex fileLock;
  FILE* captureFile = nullptr;
  std::atomic<bool> captureFileOn{false};

  ClientDataCallback dataCallback = nullptr;

  std::atomic<bool> needKey{true};
  std::atomic<bool> delaySatisfied{true};
  std::atomic<uint32_t> playDelayMs{kInitialPlayDelayMs};
  std::atomic<uint32_t> framesFed{0};
  FrameQueue video{static_cast<size_t>(mv::streamproto::kMaxVideoFrame)};
  FrameQueue audio{static_cast<size_t>(mv::streamproto::kMaxAudioFrame)};
  std::atomic<bool> audioEnabled{false};

  bool loginFlag = false;
  char userName[80] = {};

  mv::streamproto::PacketReader tcpReader{mv::streamproto::kClientPayloadLimit};
  UdpGatherer udpGather;
  std::unique_ptr<uint8_t[]> datagram{new uint8_t[kReceiveBytes]};
  std::unique_ptr<uint8_t[]> feedBuffer{new uint8_t[mv::streamproto::kMaxVideoFrame]};

  // Sends one packet on the TCP connection; false when it is closed or the send failed.
  bool sendPacket(uint8_t type, uint8_t sub, std::span<const uint8_t> payload = {});
  void closeTcp();
  void wakeReaders();
  void appendToCaptureFile(const uint8_t* data, size_t size);
};

// The feed tick: a generation count raised every 40 ms by a periodic multimedia timer. Every feed
// thread waits for a generation it has not seen, so no thread misses a tick another consumed.
class FeedTick {
 public:
  void start();
  void stop();
  uint64_t generation();
  // Waits for a generation after `seen`, or until running turns false; returns the generation.
  uint64_t waitAfter(uint64_t seen, const std::atomic<bool>& running);
  void wakeAll();
  // Feed threads report each finished step; tests wait until their condition holds.
  void reportDone();
  bool waitUntil(const std::function<bool()>& done, int timeoutMs);

 private:
  static void onTimer(UINT, UINT, DWORD_PTR user, DWORD_PTR, DWORD_PTR);
  std::mutex lock_;
  std::condition_variable changed_;
  std::condition_variable done_;
  uint64_t generation_ = 0;
  UINT timer_ = 0;
};

struct PortEntry {
  bool inUse = false;
  bool fresh = true;
  uint32_t first = 0;
  uint32_t newest = 0;
};

struct GroupEntry {
  uint32_t address = 0;  // host order
  uint16_t port = 0;
  uint8_t ttl = 0;
};

class Client {
 public:
  static Client& instance();
  ~Client();

  // Handles.
  std::shared_ptr<ClientConnection> find(int handle);
  int start(const ClientStartParams* params, ClientDataCallback callback);
  bool stop(int handle);
  int handlesInUse();
  template <class F>
  void forEachConnection(F&& f);

  // Settings.
  std::atomic<uint16_t> defaultPort{0};
  std::atomic<uint16_t> udpPortBase{0};
  std::atomic<uint16_t> startCounter{0};
  std::atomic<uint32_t> serverStatus{0};
  std::atomic<int> connectTimeoutS{kDefaultConnectTimeoutS};
  std::atomic<CapturePictureCallback> pictureCallback{nullptr};
  std::mutex groupsLock;
  GroupEntry groups[kSlots];

  void setNotification(UINT message, HWND window);
  // Posts wParam 10 with the sender's IPv4 address (network byte order); false when none is set or
  // the post failed.
  bool notifyText(uint32_t senderHostOrder);
  bool notificationSet();

  // Player ports and their time stamps.
  int acquirePort(uint8_t linkMode);
  // Closes the handle's stream (stopping the player first when asked) and frees its port.
  void releasePort(ClientConnection& c, bool stopPlayer);
  void stampArrived(int port, uint32_t stamp, bool tcpRule);
  bool delayReached(int port, uint32_t delayMs);
  PortEntry portEntry(int port);

  // Side channel.
  mv::streamproto::MessageList messages;
  bool startSideChannel(uint16_t port, uint32_t bindHostOrder);
  void stopSideChannel();
  bool postText(const char* address, const char* text, int length);
  void setServerTextPort(uint16_t port) { serverTextPort_ = port; }

  FeedTick tick;

  // Reader steps (also driven directly by tests and the fuzzer).
  void handleTcpPacket(ClientConnection& c, const mv::streamproto::PacketHeader& h, std::span<const uint8_t> payload);
  void handleDatagramPacket(ClientConnection& c, std::span<const uint8_t> packet, bool multicast);
  void handleMulticastDatagram(ClientConnection& c, std::span<const uint8_t> datagram);
  bool queueVideo(ClientConnection& c, const uint8_t* frame, size_t size, bool key);
  bool queueAudio(ClientConnection& c, const uint8_t* frame, size_t size);
  void feedStep(ClientConnection& c);

 private:
  Client();
  void tcpReaderLoop(std::shared_ptr<ClientConnection> c);
  void udpReaderLoop(std::shared_ptr<ClientConnection> c);
  void mcastReaderLoop(std::shared_ptr<ClientConnection> c);
  // Ticks after generation `from` (read when the handle starts) are the thread's to feed.
  void feedLoop(std::shared_ptr<ClientConnection> c, uint64_t from);
  void keepAliveLoop(std::stop_token st);
  bool joinMulticast(ClientConnection& c);
  void stopFeed(ClientConnection& c);
  void stopAll();

  std::mutex tableLock_;
  std::shared_ptr<ClientConnection> slots_[kSlots];
  std::mutex startLock_;
  std::mutex portLock_;
  PortEntry ports_[kSlots];
  std::mutex notifyLock_;
  UINT notifyMessage_ = 0;
  HWND notifyWindow_ = nullptr;

  mv::streamproto::TextListener listener_;
  std::mutex listenerLock_;
  uint16_t serverTextPort_ = mv::streamproto::kServerTextPort;
  mv::streamproto::TextJobQueue commands_;

  std::mutex keepAliveLock_;
  std::condition_variable_any keepAliveWake_;
  uint64_t keepAliveTicks_ = 0;
  UINT keepAliveTimer_ = 0;
  std::jthread keepAlive_;
};

template <class F>
void Client::forEachConnection(F&& f) {
  std::shared_ptr<ClientConnection> list[kSlots];
  {
    std::lock_guard lk(tableLock_);
    for (int i = 0; i < kSlots; ++i) list[i] = slots_[i];
  }
  for (auto& c : list)
    if (c) f(*c);
}

// Host-order address as dotted text.
inline void addressText(uint32_t hostOrder, char out[16]) { mv::streamproto::formatIpv4(hostOrder, out); }

}  // namespace qxclient
