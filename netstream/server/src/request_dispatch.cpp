#include "request_dispatch.h"

#include <algorithm>
#include <cstring>

namespace qxserver {

using namespace mv::streamproto;

namespace {

void sendStatus(RequestEffects& fx, const RequestSettings& s, uint32_t mask) {
  fx.send(makeHeader(PT_STATUS, s.channelCount, 0, static_cast<int32_t>(mask)), {});
}

void setSlotSender(RequestState& st) { std::memcpy(st.slot.sender, st.peerText, sizeof st.slot.sender); }

// Copies a NUL-terminated field of at most `width` bytes into out (width + 1 bytes) and returns its
// length; bytes after the first NUL are not looked at.
int copyField(const uint8_t* field, size_t width, char* out) {
  size_t n = 0;
  while (n < width && field[n] != 0) ++n;
  std::memcpy(out, field, n);
  out[n] = '\0';
  return static_cast<int>(n);
}

void handleHello(RequestState& st, const RequestSettings& s, const PacketHeader& h,
                 std::span<const uint8_t> payload, RequestEffects& fx) {
  if (payload.size() < 2) return;  // the u16 port value is required
  // The address check comes first, so a refused viewer leaves no trace with the application.
  int ipResult = 1;
  if (s.checkIp) ipResult = s.checkIp(h.channel, st.peerText);
  if (ipResult == -1) {
    st.ipPassed = false;
    fx.close(true);
    return;
  }
  st.ipPassed = true;
  st.helloUdp = h.sub == static_cast<uint8_t>(LinkMode::Udp);
  st.helloPort = readU16(payload.data());
  // The link mode the viewer announced holds until its PT_START names one.
  if (st.channelByte == 255) st.linkMode = h.sub;
  if (s.notifySet && payload.size() > 2) {
    st.identified = true;
    st.virtualChannel = st.index + s.channelCount;
    setSlotSender(st);
    writeU32(st.slot.data, static_cast<uint32_t>(st.virtualChannel));
    // The text after the port value, cut to what fits with its terminating NUL.
    auto text = payload.subspan(2);
    size_t room = kSlotData - 4 - 1;
    size_t n = 0;
    while (n < text.size() && n < room && text[n] != 0) ++n;
    std::memcpy(st.slot.data + 4, text.data(), n);
    st.slot.data[4 + n] = 0;
    st.slot.length = static_cast<uint16_t>(4 + n + 1);
    fx.notify(QX_NOTIFY_IDENTIFIED, st.index);
  }
  fx.routingChanged();
  if (st.helloUdp) fx.wantsUdp();
  if (ipResult != 0) sendStatus(fx, s, 0);
}

void handleLogin(RequestState& st, const RequestSettings& s, const PacketHeader& h,
                 std::span<const uint8_t> payload, RequestEffects& fx) {
  if (payload.size() < kLoginPayload) return;  // a short login is no login
  char user[kLoginUserField + 1];
  char password[kLoginPasswordField + 1];
  int userLen = copyField(payload.data(), kLoginUserField, user);
  int passwordLen = copyField(payload.data() + kLoginUserField, kLoginPasswordField, password);
  int result = 0;
  if (s.checkPassword) result = s.checkPassword(user, userLen, password, passwordLen);
  if (s.checkPasswordEx) result = s.checkPasswordEx(user, userLen, password, passwordLen, h.channel);
  // Credentials do not outlive the check.
  std::fill(std::begin(password), std::end(password), '\0');
  std::fill(std::begin(user), std::end(user), '\0');
  if (result == -1) {
    st.loginPassed = false;
    fx.close(true);
    return;
  }
  st.loginPassed = true;
  fx.routingChanged();
}

}  // namespace

void dispatchRequest(RequestState& st, const RequestSettings& s, const PacketHeader& h,
                     std::span<const uint8_t> payload, RequestEffects& fx) {
  const bool admitted = st.admitted();
  switch (h.type) {
    case PT_START: {
      if (!admitted || !s.notifySet || h.channel >= s.channelCount) return;
      if (h.channel < 32 && (s.disableMask >> h.channel) & 1u) return;  // channel disabled
      st.channelByte = h.channel;
      st.linkMode = h.sub;
      fx.routingChanged();
      fx.notify(QX_NOTIFY_START, st.notifyChannel());
      return;
    }
    case PT_STOP:
      if (!admitted || !s.notifySet || h.channel >= s.channelCount) return;
      fx.notify(QX_NOTIFY_STOP, st.notifyChannel());
      return;
    case PT_LOGIN:
      handleLogin(st, s, h, payload, fx);
      return;
    case PT_TEXT: {
      if (!admitted || !s.notifySet || payload.empty() || payload.size() > kMaxText) return;
      setSlotSender(st);
      std::memcpy(st.slot.data, payload.data(), payload.size());
      st.slot.length = static_cast<uint16_t>(payload.size());
      fx.notify(QX_NOTIFY_TEXT, st.index);
      return;
    }
    case PT_KEEPALIVE:
      fx.resetSendFailures();
      return;
    case PT_HELLO:
      handleHello(st, s, h, payload, fx);
      return;
    case PT_BYE:
      fx.close(false);
      return;
    case PT_STATUS_QUERY:
      sendStatus(fx, s, s.disableMask);
      return;
    case PT_SET_CHANNEL_STATUS: {
      if (!admitted || !st.identified || payload.size() < 4) return;
      setSlotSender(st);
      writeU32(st.slot.data, static_cast<uint32_t>(st.virtualChannel));
      writeU32(st.slot.data + 4, h.sub);
      std::memcpy(st.slot.data + 8, payload.data(), 4);
      st.slot.length = 12;
      fx.notify(QX_NOTIFY_SET_STATUS, st.index);
      return;
    }
    case PT_GET_CHANNEL_STATUS:
      if (!admitted || !st.identified) return;
      setSlotSender(st);
      writeU32(st.slot.data, static_cast<uint32_t>(st.virtualChannel));
      st.slot.length = 4;
      fx.notify(QX_NOTIFY_GET_STATUS, st.index);
      return;
    default:
      return;  // read in full and ignored
  }
}

}  // namespace qxserver
