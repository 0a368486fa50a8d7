/*
 * Converts between the texts of a stream source form and the fixed-width record the library takes.
 * Building checks the numbers and list choices first, then fills a local record and copies it out
 * whole; reading back goes field by field the other way. The field and number helpers also serve
 * as general tools for bounded text.
 */
#include <decoder/stream_source.h>

#include <algorithm>
#include <cstring>

namespace decoder {

void copyField(char* field, size_t width, std::string_view text) {
  if (width == 0) return;
  std::memset(field, 0, width);
  // One byte is kept for the terminating zero. With width 5 and "ab" plus a three-byte character,
  // n starts at 4, backs off over two continuation bytes to 2, and only "ab" is copied.
  size_t n = std::min(text.size(), width - 1);
  // Back off to the start of the character that would be cut.
  if (n < text.size())
    while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
  std::memcpy(field, text.data(), n);
}

std::string fieldText(const char* field, size_t width) {
  // strnlen stops at the width, so a field filled to its last byte without a zero is still read
  // within bounds.
  return std::string(field, strnlen(field, width));
}

bool parseNumber(std::string_view text, long lo, long hi, long* out) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  // Nine digits at most fit a 32-bit long, so the loop cannot overflow. Leading zeros count
  // towards the nine.
  if (text.empty() || text.size() > 9) return false;
  long v = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + (c - '0');
  }
  if (v < lo || v > hi) return false;
  *out = v;
  return true;
}

// The checks run in a fixed order and the first failure is the one reported. The final assignment
// replaces the whole record, so the caller must set the first DWORD after this call, not before.
FormError buildStreamSource(const StreamSourceForm& form, MVNET_PU_STREAMCFG* out) {
  long port = 0, channel = 0, serverPort = 0;
  if (!parseNumber(form.port, 1, 65535, &port)) return FormError::Port;
  if (!parseNumber(form.channel, 0, 255, &channel)) return FormError::Channel;
  if (form.useServer && !parseNumber(form.serverPort, 1, 65535, &serverPort))
    return FormError::ServerPort;
  if (form.transport < 0 || form.transport > 3) return FormError::Transport;
  if (form.stream < 0 || form.stream > 1) return FormError::Stream;
  if (form.useServer && (form.serverTransport < 0 || form.serverTransport > 1))
    return FormError::ServerTransport;
  MVNET_PU_STREAMCFG r{};
  r.byUseStreamServer = form.useServer ? 1 : 0;
  r.byChannel = static_cast<uint8_t>(channel);
  r.byTransProtocol = static_cast<uint8_t>(form.transport);
  r.byTransMode = static_cast<uint8_t>(form.stream);
  copyField(r.sDevIP, form.address);
  r.wDevPort = static_cast<uint16_t>(port);
  copyField(r.sUserName, form.user);
  copyField(r.sPassword, form.password);
  if (form.useServer) {
    r.wStreamServerPort = static_cast<uint16_t>(serverPort);
    r.byStreamServerTransport = static_cast<uint8_t>(form.serverTransport);
    copyField(r.sStreamServerIP, form.serverAddress);
  }
  *out = r;
  return FormError::None;
}

StreamSourceForm streamSourceForm(const MVNET_PU_STREAMCFG& r) {
  StreamSourceForm f;
  f.address = fieldText(r.sDevIP);
  f.port = std::to_string(r.wDevPort);
  f.channel = std::to_string(r.byChannel);
  f.user = fieldText(r.sUserName);
  f.password = fieldText(r.sPassword);
  // Taken as stored, even outside the form's choices: a transport of 7 stays 7 here, and
  // buildStreamSource then refuses it.
  f.transport = r.byTransProtocol;
  f.stream = r.byTransMode;
  f.useServer = r.byUseStreamServer != 0;
  // Without a server the form keeps its defaults, whatever the record's server fields hold.
  if (f.useServer) {
    f.serverAddress = fieldText(r.sStreamServerIP);
    f.serverPort = std::to_string(r.wStreamServerPort);
    f.serverTransport = r.byStreamServerTransport;
  }
  return f;
}

LangText formErrorText(FormError e) {
  switch (e) {
    case FormError::Port:
    case FormError::ServerPort:
      return {"非法的端口号!", "Invalid port!"};
    case FormError::Channel:
      return {"非法的通道号!", "Invalid channel!"};
    case FormError::Transport:
      return {"请选择连接协议!", "Choose the transport!"};
    case FormError::Stream:
      return {"请选择连接模式!", "Choose the stream!"};
    case FormError::ServerTransport:
      return {"请选择流媒体服务器协议!", "Choose the stream server's transport!"};
    case FormError::None:
      break;
  }
  return {"", ""};
}

int clampCount(int count, int most, bool* clamped) {
  // A negative count becomes 0 and is not reported as clamped. most must not be negative, since
  // std::clamp needs its bounds in order.
  const int n = std::clamp(count, 0, most);
  if (clamped) *clamped = count > most;
  return n;
}

}  // namespace decoder
