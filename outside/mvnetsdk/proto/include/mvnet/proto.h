// The wire protocol between the network device library and devices (the simulator): framed
// binary messages over TCP, little-endian, versioned.
//
// Every message is a 16-byte FrameHeader and `length` bytes of payload. A session is one TCP
// connection: LOGIN_BEGIN -> CHALLENGE -> LOGIN_PROOF -> LOGIN_RESULT, then requests, each answered
// by one reply with the same sequence number, until LOGOUT or close. Devices push alarms by
// connecting to a listener and sending ALARM frames.
#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <mvnet/records.h>

namespace mvnet::proto {

constexpr uint32_t kMagic = 0x504E564D;  // "MVNP"
constexpr uint16_t kVersion = 1;
// Largest payload either side accepts; anything longer is a protocol error.
constexpr uint32_t kMaxPayload = 1u << 20;

enum class MsgType : uint16_t {
  LoginBegin = 1,
  Challenge = 2,
  LoginProof = 3,
  LoginResult = 4,
  Logout = 5,
  GetConfig = 6,
  SetConfig = 7,
  Reply = 8,  // status (+ data for GetConfig)
  Alarm = 9,
  VersionError = 10,
  ResolveRequest = 11,  // to an address-resolution server, on its own connection
  ResolveReply = 12,
  RealPlayStart = 13,  // on the session: a live stream of one channel; the reply grants a token
  StreamAttach = 14,   // first frame of a new connection that carries the granted stream
  StreamHeader = 15,   // device -> library on a stream link: the 40-byte stream header
  StreamData = 16,     // device -> library on a stream link: one StreamFrame
  MakeKeyFrame = 17,   // on the session: the channel's streams send a key picture next
};

#pragma pack(push, 1)
struct FrameHeader {
  uint32_t magic;
  uint16_t version;
  uint16_t type;
  uint32_t seq;
  uint32_t length;
};
static_assert(sizeof(FrameHeader) == 16);

struct LoginBeginMsg {
  char userName[32];
};
static_assert(sizeof(LoginBeginMsg) == 32);

constexpr size_t kNonceSize = 32;
constexpr size_t kProofSize = 32;

struct ChallengeMsg {
  uint8_t nonce[kNonceSize];
};
static_assert(sizeof(ChallengeMsg) == 32);

struct LoginProofMsg {
  uint8_t proof[kProofSize];
};
static_assert(sizeof(LoginProofMsg) == 32);

struct LoginResultMsg {
  uint32_t status;  // library error number, 0 = logged in
  uint32_t reserved;
  MVNET_DEVICEINFO_V30 info;
};
static_assert(sizeof(LoginResultMsg) == 88);

struct ConfigRequestMsg {
  uint32_t command;
  int32_t channel;
  uint32_t size;  // GetConfig: the caller's buffer size; SetConfig: the bytes that follow
};
static_assert(sizeof(ConfigRequestMsg) == 12);

struct ReplyMsg {
  uint32_t status;  // 0 = done, else a library error number; data follows on success
};
static_assert(sizeof(ReplyMsg) == 4);

struct AlarmMsg {
  int32_t command;
  uint32_t length;  // alarm bytes that follow
  MVNET_ALARMER alarmer;
};
static_assert(sizeof(AlarmMsg) == 240);
// Name or serial number (either may be empty, not both) to a device's address.
struct ResolveRequestMsg {
  char deviceName[64];
  char serialNumber[48];
};
static_assert(sizeof(ResolveRequestMsg) == 112);

struct ResolveReplyMsg {
  uint32_t status;  // 0 = found, else a library error number
  char address[32];
  uint32_t port;
};
static_assert(sizeof(ResolveReplyMsg) == 40);
constexpr size_t kStreamTokenSize = 32;

struct RealPlayRequestMsg {
  int32_t channel;
  uint32_t linkMode;  // bit 31: sub-stream; low byte: transport (only TCP is carried)
};
static_assert(sizeof(RealPlayRequestMsg) == 8);

// Reply data of RealPlayStart, and the payload of StreamAttach.
struct StreamTokenMsg {
  uint8_t token[kStreamTokenSize];
};
static_assert(sizeof(StreamTokenMsg) == 32);

struct MakeKeyFrameMsg {
  int32_t channel;
};
static_assert(sizeof(MakeKeyFrameMsg) == 4);
#pragma pack(pop)

struct Frame {
  MsgType type{};
  uint32_t seq = 0;
  std::vector<uint8_t> payload;
};

// Stalled: a frame began and was not whole within its deadline (the link is out of step).
enum class IoResult { Ok, Closed, Timeout, Error, BadFrame, BadVersion, Stalled };

// Once a frame's first byte has come, the whole frame must be in within this time. Polls of a
// link are much shorter: a frame that arrives in pieces across polls is kept, not lost.
constexpr int kFrameDeadlineMs = 10000;

// Sends one frame whole (header and payload), waiting up to timeoutMs for the socket.
IoResult sendFrame(int fd, MsgType type, uint32_t seq, std::span<const uint8_t> payload,
                   int timeoutMs);
// Receives one frame, waiting up to timeoutMs for all of it (Stalled when part of it came). A
// wrong magic or an oversize length gives BadFrame, another version BadVersion (out->seq then
// holds the peer's sequence number). For request and reply; links read across polls use a
// FrameReader.
IoResult recvFrame(int fd, Frame* out, int timeoutMs);

// The frames of one connection as their bytes come, in any pieces and over any number of calls:
// what has come of a frame is kept between calls. It reads no byte past the frame it is on, so a
// connection can be handed on between frames. Results as recvFrame; Timeout means "not whole
// yet", Stalled that the frame begun was not whole within the frame deadline.
class FrameReader {
 public:
  using Clock = std::chrono::steady_clock;
  explicit FrameReader(int frameDeadlineMs = kFrameDeadlineMs) : deadlineMs_(frameDeadlineMs) {}
  // Takes what the socket holds without waiting.
  IoResult readAvailable(int fd, Frame* out);
  // As readAvailable, waiting up to waitMs for the frame to become whole.
  IoResult read(int fd, Frame* out, int waitMs);
  bool midFrame() const { return got_ > 0; }
  // When the frame begun must be whole (meaningful while midFrame()).
  Clock::time_point frameDeadline() const {
    return began_ + std::chrono::milliseconds(deadlineMs_);
  }
  // Forgets a partial frame (a new connection follows).
  void reset();

 private:
  int deadlineMs_;
  FrameHeader head_{};
  size_t got_ = 0;  // bytes of the frame so far, header included
  std::vector<uint8_t> payload_;
  Clock::time_point began_{};
};

// An ALARM frame's head and data, checked: the length word must match the bytes that follow and
// the alarmer's texts are cut to end inside their fields. False for anything else.
bool decodeAlarm(const Frame& frame, AlarmMsg* head, std::vector<char>* data);

// The login proof: HMAC-SHA256 keyed with the password over the nonce and the user name.
std::array<uint8_t, kProofSize> loginProof(std::string_view password,
                                          std::span<const uint8_t, kNonceSize> nonce,
                                          std::string_view userName);
bool proofsEqual(std::span<const uint8_t> a, std::span<const uint8_t> b);  // constant time
void randomNonce(std::span<uint8_t, kNonceSize> out);

// Sockets. Addresses are dotted IPv4 texts or host names.
int connectTcp(const std::string& host, uint16_t port, int timeoutMs);  // -1 on failure
// As connectTcp, from a given local address (a peer that knows its callers by their address sees
// this one); empty `local` = any.
int connectTcpFrom(const std::string& local, const std::string& host, uint16_t port,
                   int timeoutMs);
// Binds and listens; empty address = every local address. *boundPort gets the actual port.
int listenTcp(const std::string& address, uint16_t port, uint16_t* boundPort);
void closeSocket(int fd);

// Copies a text into a fixed field: cut to width - 1 and zero-padded.
void copyText(char* field, size_t width, std::string_view text);
// Reads a fixed text field up to its first zero or its width.
std::string fieldText(const char* field, size_t width);

template <class T>
std::span<const uint8_t> bytesOf(const T& v) {
  return {reinterpret_cast<const uint8_t*>(&v), sizeof(T)};
}

}  // namespace mvnet::proto
