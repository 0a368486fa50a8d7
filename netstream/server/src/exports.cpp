// The library's C entry points. No C++ exception leaves them.
#include <arpa/inet.h>

#include <algorithm>
#include <cstring>

#include <QXServer.h>
#include <streamproto/guarded.h>
#include <streamproto/packet.h>

#include "server.h"
#include "side_channel.h"

using namespace mv::streamproto;
using qxserver::Connection;
using qxserver::kConnections;
using qxserver::Server;

namespace {
Server& srv() { return Server::instance(); }


// Checked while length is still signed; -1 cast to size_t would become a huge size.
bool validText(const char* text, int length) { return text && length >= 1 && length <= kMaxText; }
}  // namespace

QXSERVER_API BOOL QX_ServerStart(ServerStartParams* params) {
  return guarded([&] { return srv().start(params) ? TRUE : FALSE; }, FALSE);
}

QXSERVER_API BOOL QX_ServerStop() {
  return guarded([&] {
    // The lambda and the fallback given to guarded are both TRUE, so the result tells the caller
    // nothing about how the stop went.
    srv().stop();
    return TRUE;
  }, TRUE);
}

QXSERVER_API BOOL QX_ServerGetState(WORD* count) {
  // The count is written whether or not the server is started, and a null pointer skips it.
  if (count) *count = static_cast<WORD>(srv().connectionsInUse());
  return srv().started() ? TRUE : FALSE;
}

QXSERVER_API BOOL QX_ServerCommandToClient(DWORD command, signed char channel) {
  if (channel < 0 || channel >= kConnections) return FALSE;
  return guarded([&] {
    // Only the low byte is sent: 0x1234 goes out as 0x34.
    uint8_t byte = static_cast<uint8_t>(command);
    return srv().sendToViewers([&](Connection& c) { return c.req.channelByte == static_cast<uint8_t>(channel); },
                               makeHeader(PT_MESSAGE, 0, 0, 1), {&byte, 1}) ? TRUE : FALSE;
  }, FALSE);
}

QXSERVER_API void QX_ServerSetMessage(HWND window, UINT message) {
  // Window and thread share one setting, told apart by the last field, so the latest call of
  // either function replaces the other's target.
  srv().setNotification({window, 0, message, false});
}

QXSERVER_API void QX_ServerSetMessageEx(DWORD threadId, UINT message) {
  srv().setNotification({nullptr, threadId, message, true});
}

QXSERVER_API void QX_ServerCheckIP(CheckIpCallback callback) { srv().checkIp = callback; }
QXSERVER_API void QX_ServerCheckPassword(CheckPasswordCallback callback) { srv().checkPassword = callback; }
QXSERVER_API void QX_ServerCheckPasswordEx(CheckPasswordExCallback callback) { srv().checkPasswordEx = callback; }
QXSERVER_API void QX_ServerSetStart(ChannelStartCallback callback) { srv().startCallback = callback; }
QXSERVER_API void QX_ServerSetStop(ChannelStopCallback callback) { srv().stopCallback = callback; }

// The last argument is ignored, and the lambda returns 0 only because guarded wants a value.
QXSERVER_API void QX_ServerWriteData(int channel, const void* data, int length, int kind, int) {
  guarded([&] {
    srv().writeData(channel, static_cast<const uint8_t*>(data), length, kind);
    return 0;
  }, 0);
}

QXSERVER_API void QX_ServerWriteDataEx(int channel, const void* data, int length, int kind, int unused, int) {
  QX_ServerWriteData(channel, data, length, kind, unused);
}

QXSERVER_API void QX_ServerReadLastMessage(char* sender, char* text, WORD* length) {
  qxserver::serverMessages().takeOldest(sender, text, length);
}

QXSERVER_API void QX_ServerReadLastMessageEx(int index, char* sender, char* data, WORD* length) {
  srv().readSlot(index, sender, data, length);
}

QXSERVER_API BOOL QX_ServerStringToClient(const char* ipText, const char* text, int length) {
  if (!ipText || !validText(text, length)) return FALSE;
  in_addr a{};
  // Accepts numeric addresses only; a host name gives FALSE with nothing sent.
  if (::inet_pton(AF_INET, ipText, &a) != 1) return FALSE;
  // Brought to host order to match peerAddr. The test looks at the address alone, so several
  // viewers behind one address each get the text.
  const uint32_t peer = ntohl(a.s_addr);
  return guarded([&] {
    return srv().sendToViewers([&](Connection& c) { return c.peerAddr == peer; },
                               makeHeader(PT_MESSAGE, 0, 0, length),
                               {reinterpret_cast<const uint8_t*>(text), static_cast<size_t>(length)}) ? TRUE : FALSE;
  }, FALSE);
}

QXSERVER_API BOOL QX_ServerStringToClient_other(signed char channel, const char* text, int length) {
  if (channel < 0 || channel >= kConnections || !validText(text, length)) return FALSE;
  return guarded([&] {
    // Matches the raw channelByte of the connection, unlike QX_ServerApplyChannelStatus, which
    // goes by effectiveChannel().
    return srv().sendToViewers([&](Connection& c) { return c.req.channelByte == static_cast<uint8_t>(channel); },
                               makeHeader(PT_MESSAGE, 0, 0, length),
                               {reinterpret_cast<const uint8_t*>(text), static_cast<size_t>(length)}) ? TRUE : FALSE;
  }, FALSE);
}

QXSERVER_API void QX_ServerResetChannel(int channel) {
  if (channel < 0 || channel >= kConnections) return;
  guarded([&] {
    srv().resetChannel(channel);
    return 0;
  }, 0);
}

QXSERVER_API BOOL QX_ServerSetNetPort(DWORD port, DWORD secondPort) {
  // Ports keep their low 16 bits, so 70000 is stored as 4464; the result is TRUE for any value.
  srv().port = static_cast<uint16_t>(port);
  srv().secondPort = static_cast<uint16_t>(secondPort);
  return TRUE;
}

QXSERVER_API BOOL QX_ServerSetTTL(DWORD ttl) {
  // The low byte is what gets tested and stored: 256 is refused as 0, and 257 is taken as 1.
  uint8_t t = static_cast<uint8_t>(ttl);
  if (t == 0) return FALSE;
  srv().ttl = t;
  return TRUE;
}

QXSERVER_API BOOL QX_ServerSetBufNum(DWORD, DWORD count) {
  // Cut to 16 bits before the range test, so 65546 counts as 10 and is taken. A refused value
  // leaves the earlier one in place.
  uint16_t n = static_cast<uint16_t>(count);
  if (n < 10 || n > 100) return FALSE;
  srv().bufNum = n;  // takes effect at the next start
  return TRUE;
}

QXSERVER_API void QX_ServerSetIBPMode(DWORD) {}

// Only judges the values, with both bounds exclusive: a from 301 to 9999 and b from 2 to 49 give
// TRUE. Nothing is stored.
QXSERVER_API BOOL QX_ServerSetWait(int a, int b) { return (a > 300 && a < 10000 && b > 1 && b < 50) ? TRUE : FALSE; }
QXSERVER_API BOOL QX_ServerChangeChanType(DWORD, DWORD) { return TRUE; }
QXSERVER_API BOOL QX_ServerChanUser(DWORD, DWORD) { return TRUE; }
QXSERVER_API void QX_ServerSetCapIFrame(DWORD) {}
QXSERVER_API DWORD QX_ServerGetSdkVersion() { return kSdkVersion; }

QXSERVER_API BOOL QX_ServerCastGroup(DWORD, DWORD index, const char* groupAddress, DWORD port) {
  if (index >= static_cast<DWORD>(kConnections)) return FALSE;
  // Address and port change under one lock, so a reader that takes it too never sees the new
  // address with the old port.
  std::lock_guard lk(srv().groupsLock);
  auto& g = srv().groups[index];
  // Clearing first and copying at most size - 1 characters keeps the address NUL-terminated. A
  // null groupAddress leaves it empty, while the port is still stored.
  std::memset(g.address, 0, sizeof g.address);
  if (groupAddress) std::strncpy(g.address, groupAddress, sizeof g.address - 1);
  g.port = static_cast<uint16_t>(port);
  return TRUE;
}

QXSERVER_API BOOL QX_ServerMaxUser(DWORD, DWORD) { return TRUE; }
QXSERVER_API void QX_ServerSetChannelCount(BYTE count) { srv().channelCount = count; }

QXSERVER_API BOOL QX_ServerSetChannelStatus(int channel, int enabled) {
  if (channel < 0 || channel >= 32) return FALSE;
  // A set bit means disabled: channel 3 has mask 0x8, which enabling clears and disabling sets.
  // The change is a single atomic step, so calls for different channels do not undo each other.
  uint32_t bit = 1u << channel;
  if (enabled)
    srv().disableMask.fetch_and(~bit);
  else
    srv().disableMask.fetch_or(bit);
  return TRUE;
}

// The caller must supply kChannelStatusBlockSize readable bytes, since no length is passed to
// check. Whether a viewer was reached is not reported.
QXSERVER_API void QX_ServerApplyChannelStatus(int channel, const void* block) {
  if (channel < 0 || channel >= kConnections || !block) return;
  guarded([&] {
    srv().sendToViewers([&](Connection& c) { return c.req.effectiveChannel() == channel; },
                        makeHeader(PT_CHANNEL_STATUS, 0, 0, static_cast<int32_t>(kChannelStatusBlockSize)),
                        {static_cast<const uint8_t*>(block), kChannelStatusBlockSize});
    return 0;
  }, 0);
}

QXSERVER_API BOOL QX_ServerSendMessage(const char* ipText, const char* text, int length) {
  if (!ipText || !text || length < 0) return FALSE;
  // A longer text is cut to kServerPayloadLimit, not refused as in the functions that use
  // validText, and a length of 0 is let through as well.
  size_t n = std::min<size_t>(static_cast<size_t>(length), kServerPayloadLimit);
  // TRUE means that the text was queued; the result of the later delivery does not come back here.
  return guarded([&] { return qxserver::CommandSender::instance().post(ipText, text, n) ? TRUE : FALSE; }, FALSE);
}
