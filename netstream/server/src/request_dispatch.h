// What one complete request from a viewer does. Kept apart from sockets and threads so that the
// rules (admission, identification, the message slot) can be driven directly, by tests and by the
// fuzzer, through the same code the accept thread runs.
#pragma once

#include <cstdint>
#include <span>

#include <QXServer.h>
#include <streamproto/packet.h>

namespace qxserver {

constexpr int kConnections = 96;
constexpr size_t kSlotData = 1024;

// The last text or request of one viewer, read with QX_ServerReadLastMessageEx.
struct MessageEntry {
  char sender[16];
  uint8_t data[kSlotData];
  uint16_t length;
};

// Request-side fields of one connection.
struct RequestState {
  int index = 0;
  char peerText[16] = {};
  uint8_t channelByte = 255;  // from the last accepted PT_START
  uint8_t linkMode = 0;
  bool ipPassed = false;      // a PT_HELLO passed the address check
  bool loginPassed = false;   // a PT_LOGIN passed the password check
  bool helloUdp = false;      // the PT_HELLO asked for UDP frames
  uint16_t helloPort = 0;     // the u16 port value of that PT_HELLO
  bool identified = false;
  int32_t virtualChannel = -1;
  MessageEntry slot{};

  bool admitted() const { return ipPassed && loginPassed; }
  // The channel used in notifications: the virtual channel when identified, else the channel byte.
  int notifyChannel() const { return identified ? virtualChannel : channelByte; }
  // The channel whose frames and status blocks this viewer gets; -1 = none (not admitted yet).
  int effectiveChannel() const {
    if (!admitted()) return -1;
    if (identified) return virtualChannel;
    return channelByte == 255 ? -1 : channelByte;
  }
};

struct RequestSettings {
  uint8_t channelCount = 0;
  uint32_t disableMask = 0;
  bool notifySet = false;
  CheckIpCallback checkIp = nullptr;
  CheckPasswordCallback checkPassword = nullptr;
  CheckPasswordExCallback checkPasswordEx = nullptr;
};

// What a request may do outside its connection's fields.
class RequestEffects {
 public:
  virtual ~RequestEffects() = default;
  virtual void send(const mv::streamproto::PacketHeader& h, std::span<const uint8_t> payload) = 0;
  virtual void close(bool sendClosing) = 0;
  virtual void notify(WPARAM code, LPARAM lParam) = 0;
  virtual void resetSendFailures() = 0;
  // Channel, link mode, admission or identification changed.
  virtual void routingChanged() = 0;
  // The viewer asked for UDP frames; a join that came first may now be attached.
  virtual void wantsUdp() = 0;
};

// Handles one complete request (header plus exactly header.length payload bytes).
void dispatchRequest(RequestState& st, const RequestSettings& settings,
                     const mv::streamproto::PacketHeader& h, std::span<const uint8_t> payload,
                     RequestEffects& fx);

}  // namespace qxserver
