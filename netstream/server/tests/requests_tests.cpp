// Viewer requests over a real loopback connection: status answers, framing, admission,
// identification and the message slot.
#include <cstring>
#include <string>

#include "server_fixture.h"

using namespace peer;

namespace {
// The callbacks are plain function pointers with no context argument, so their results come in
// through globals that each table row sets.
int gIpResult = 1, gPwResult = 1, gPwExResult = 1;
std::string gUser, gPassword;
// Starts at -1, which no login here carries, so a check that did not run cannot pass for channel
// 2.
int gPwExChannel = -1;
int checkIp(int, const char*) { return gIpResult; }
int checkPw(const char* u, int ul, const char* p, int pl) {
  // Copied by the length the server passes, not up to a NUL: a length that took in the NUL or
  // padding would make the later comparison with "admin" fail.
  gUser.assign(u, ul);
  gPassword.assign(p, pl);
  return gPwResult;
}
int checkPwEx(const char*, int, const char*, int, int channel) {
  gPwExChannel = channel;
  return gPwExResult;
}
}  // namespace

TEST_F(ServerTest, StatusCarriesChannelCountAndDisableMask) {
  startServer(4, 6);  // enable bytes 1,1,1,1 then 0
  TcpPeer v;
  ASSERT_TRUE(v.connect(port_));
  auto accepted = v.read();
  ASSERT_TRUE(accepted);
  EXPECT_EQ(accepted->type, kStatus);
  EXPECT_EQ(accepted->channel, 6);
  // A set bit marks a disabled channel. Channels 0 to 3 are enabled, so bits 0 to 3 are clear;
  // every bit above is set, including those past the count of 6.
  EXPECT_EQ(static_cast<uint32_t>(accepted->length), 0xFFFFFFF0u);
  // A hello is answered with the count and 0; a query with the mask again.
  ASSERT_TRUE(v.send(hello(kLinkTcp)));
  auto afterHello = v.readType(kStatus);
  ASSERT_TRUE(afterHello);
  EXPECT_EQ(afterHello->length, 0);
  QX_ServerSetChannelStatus(2, 0);
  QX_ServerSetChannelStatus(0, 0);
  QX_ServerSetChannelStatus(0, 1);
  ASSERT_TRUE(v.send(header(kStatusQuery, 0, 0, 0)));
  auto query = v.readType(kStatus);
  ASSERT_TRUE(query);
  // Disabling channel 2 sets bit 2 (0xF0 + 0x04 = 0xF4 in the low byte). Channel 0 was disabled
  // and enabled again, so its bit is clear.
  EXPECT_EQ(static_cast<uint32_t>(query->length), 0xFFFFFFF4u);
}

TEST_F(ServerTest, BadHeadersCostExactlyTwelveBytes) {
  startServer();
  TcpPeer v;
  ASSERT_TRUE(v.connect(port_));
  ASSERT_TRUE(v.readType(kStatus));
  // A bad sync, a too long and a negative length: each is dropped alone, so the query right after
  // each is still found and answered (a reader that skipped more would miss it).
  for (const Bytes& bad : {header(kStatusQuery, 0, 0, 0, 0x55AAAA54), header(kText, 0, 0, 1025),
                           header(kText, 0, 0, 0xFFFFFFFFu)}) {
    // The bad header and the good query go out in one send, so they lie back to back in the stream
    // and the query is found only if exactly 12 bytes were dropped.
    Bytes b = bad;
    Bytes q = header(kStatusQuery, 0, 0, 0);
    b.insert(b.end(), q.begin(), q.end());
    ASSERT_TRUE(v.send(b));
    // A plain read, not a search by type: the very next packet has to be the status answer.
    auto p = v.read();
    ASSERT_TRUE(p);
    EXPECT_EQ(p->type, kStatus);
  }
  // Unknown types are read in full: the payload's bytes are not taken for a header.
  Bytes odd = packet(0x42, 0, 0, header(kStatusQuery, 0, 0, 0));
  Bytes q = header(kStatusQuery, 0, 0, 0);
  odd.insert(odd.end(), q.begin(), q.end());
  ASSERT_TRUE(v.send(odd));
  ASSERT_TRUE(v.readType(kStatus));
  EXPECT_TRUE(v.quietFor(100)) << "one answer only";
}

TEST_F(ServerTest, AdmissionNeedsHelloAndLoginToPassTheirChecks) {
  struct Case {
    const char* name;
    // These say which callbacks are installed; ip, pw and pwEx below are what they return. In the
    // rows a negative result refuses. An address result of 0 admits the viewer but leaves its
    // hello unanswered.
    bool setIp, setPw, setPwEx;
    int ip, pw, pwEx;
    bool sendHello, sendLogin;
    bool shortLogin;
    // Both false means the connection stays open while its requests are ignored, as after a
    // missing hello or a short login.
    bool admitted, refused;
  } cases[] = {
      {"no checks", false, false, false, 0, 0, 0, true, true, false, true, false},
      {"login without hello", false, false, false, 0, 0, 0, false, true, false, false, false},
      {"hello without login", false, false, false, 0, 0, 0, true, false, false, false, false},
      {"short login", false, false, false, 0, 0, 0, true, true, true, false, false},
      {"address refused", true, false, false, -1, 0, 0, true, true, false, false, true},
      {"address accepted silently", true, false, false, 0, 0, 0, true, true, false, true, false},
      {"password refused", false, true, false, 0, -1, 0, true, true, false, false, true},
      {"second check decides: pass", false, true, true, 0, -1, 5, true, true, false, true, false},
      {"second check decides: refuse", false, true, true, 0, 1, -1, true, true, false, false, true},
  };
  startServer();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    gIpResult = c.ip;
    gPwResult = c.pw;
    gPwExResult = c.pwEx;
    // One server runs through all the rows, so a check the row does not use has to be removed with
    // null or the previous row's would still apply.
    QX_ServerCheckIP(c.setIp ? checkIp : nullptr);
    QX_ServerCheckPassword(c.setPw ? checkPw : nullptr);
    QX_ServerCheckPasswordEx(c.setPwEx ? checkPwEx : nullptr);
    TcpPeer v;
    ASSERT_TRUE(v.connect(port_));
    ASSERT_TRUE(v.readType(kStatus));
    if (c.sendHello) {
      ASSERT_TRUE(v.send(hello(kLinkTcp)));
      // The hello's answer is read here because sync() below takes the first status packet for its
      // own. A silently accepted address sends no such answer, and a refused viewer may be closed
      // instead.
      if (!c.refused && !(c.setIp && c.ip == 0)) ASSERT_TRUE(v.readType(kStatus));
    }
    if (c.sendLogin) {
      Bytes l = login("admin", "secret", 2);
      // Skips the 12-byte header and drops the payload's last byte, then packs the rest again, so
      // the header's length agrees with the shortened payload.
      if (c.shortLogin) l = packet(kLogin, 2, 0, Bytes(l.begin() + 12, l.end() - 1));
      ASSERT_TRUE(v.send(l));
    }
    if (c.refused) {
      // When the password is refused, the hello's status answer is still unread at this point, so
      // this read has to pass over it to reach the closing packet.
      ASSERT_TRUE(v.readType(kClosing));
      EXPECT_TRUE(v.closedWithin(5000));
      EXPECT_FALSE(notifyPending(QX_NOTIFY_START));
      continue;
    }
    ASSERT_TRUE(v.send(start(1, kLinkTcp)));
    // Status queries are answered even before admission, so this works in every row that gets
    // here.
    sync(v);
    if (c.admitted) {
      auto m = waitNotify(QX_NOTIFY_START);
      ASSERT_TRUE(m);
      EXPECT_EQ(m->lParam, 1);
      Bytes f = frame(1, 1, 100);
      QX_ServerWriteData(1, f.data(), static_cast<int>(f.size()), 1, 0);
      auto p = v.readType(kVideo);
      ASSERT_TRUE(p);
      EXPECT_EQ(p->payload, f);
    } else {
      EXPECT_FALSE(notifyPending(QX_NOTIFY_START));
      // Texts and channel-status requests are ignored too.
      ASSERT_TRUE(v.send(packet(kText, 1, 0, Bytes{'x'})));
      // Without this wait the check below could run before the server had read the text, and would
      // pass for the wrong reason.
      sync(v);
      EXPECT_FALSE(notifyPending(QX_NOTIFY_TEXT));
    }
  }
  // The callbacks saw the credentials cut at their NULs, and the login's channel byte.
  EXPECT_EQ(gUser, "admin");
  EXPECT_EQ(gPassword, "secret");
  EXPECT_EQ(gPwExChannel, 2);
}

TEST_F(ServerTest, StartRules) {
  startServer(4, 6);  // channels 4 and 5 exist but are disabled
  auto v = viewer(3);
  auto m = waitNotify(QX_NOTIFY_START);
  ASSERT_TRUE(m);
  EXPECT_EQ(m->lParam, 3);
  for (uint8_t ch : {4, 6}) {  // disabled; beyond the count
    ASSERT_TRUE(v->send(start(ch, kLinkTcp)));
    sync(*v);
    EXPECT_FALSE(notifyPending(QX_NOTIFY_START)) << int(ch);
  }
  // Still on channel 3.
  Bytes f = frame(1, 1, 64);
  // The frame goes to channel 3: it arrives only if the two rejected starts left the earlier
  // choice in place.
  QX_ServerWriteData(3, f.data(), static_cast<int>(f.size()), 1, 0);
  ASSERT_TRUE(v->readType(kVideo));
  // Without a notification message a start changes nothing.
  QX_ServerSetMessage(nullptr, 0);
  auto w = viewer(2);
  QX_ServerWriteData(2, f.data(), static_cast<int>(f.size()), 1, 0);
  sync(*w);
  EXPECT_TRUE(w->quietFor(100));
}

TEST_F(ServerTest, HelloWithTextIdentifiesTheViewer) {
  startServer(4, 4);
  TcpPeer plain;  // index 0, no text
  ASSERT_TRUE(plain.connect(port_));
  ASSERT_TRUE(plain.readType(kStatus));
  ASSERT_TRUE(plain.send(hello(kLinkTcp)));
  ASSERT_TRUE(plain.readType(kStatus));
  // The status answer just read shows that the hello was handled, so a missing notification is not
  // merely a late one.
  EXPECT_FALSE(notifyPending(QX_NOTIFY_IDENTIFIED));

  // The first viewer stays connected and keeps index 0. With 4 channels, this one's virtual
  // channel is 1 + 4 = 5.
  TcpPeer v;  // index 1
  ASSERT_TRUE(v.connect(port_));
  ASSERT_TRUE(v.readType(kStatus));
  ASSERT_TRUE(v.send(hello(kLinkTcp, "door-3")));
  ASSERT_TRUE(v.readType(kStatus));
  auto m = waitNotify(QX_NOTIFY_IDENTIFIED);
  ASSERT_TRUE(m);
  // The notification's lParam is the connection's index, which also selects the message slot read
  // below.
  ASSERT_EQ(m->lParam, 1);
  char sender[16];
  uint8_t data[1024];
  WORD len = 0;
  QX_ServerReadLastMessageEx(1, sender, reinterpret_cast<char*>(data), &len);
  EXPECT_STREQ(sender, "127.0.0.1");
  // Four bytes of channel number, then the six characters of "door-3" and their NUL.
  ASSERT_EQ(len, 4 + 7);
  EXPECT_EQ(u32(data), 5u) << "virtual channel = index + channel count";
  EXPECT_STREQ(reinterpret_cast<char*>(data + 4), "door-3");

  // Once admitted, frames and status requests use the virtual channel.
  ASSERT_TRUE(v.send(login("", "")));
  ASSERT_TRUE(v.send(packet(kSetChannelStatus, 0, 2, Bytes{0x78, 0x56, 0x34, 0x12})));
  ASSERT_TRUE(waitNotify(QX_NOTIFY_SET_STATUS));
  QX_ServerReadLastMessageEx(1, sender, reinterpret_cast<char*>(data), &len);
  // Three 32-bit values: the virtual channel, the 2 from the request's header and the four payload
  // bytes, lowest byte first.
  ASSERT_EQ(len, 12);
  EXPECT_EQ(u32(data), 5u);
  EXPECT_EQ(u32(data + 4), 2u);
  EXPECT_EQ(u32(data + 8), 0x12345678u);
  // A short status request is dropped, reading nothing stale.
  ASSERT_TRUE(v.send(packet(kSetChannelStatus, 0, 1, Bytes{1, 2})));
  ASSERT_TRUE(v.send(header(kGetChannelStatus, 0, 0, 0)));
  auto g = waitNotify(QX_NOTIFY_GET_STATUS);
  ASSERT_TRUE(g);
  EXPECT_FALSE(notifyPending(QX_NOTIFY_SET_STATUS));
  Bytes block(48);
  // Bytes 1 to 48 all differ and none is zero, so a shifted, cut or cleared copy would show. The
  // call takes no length, so the block must hold all 48.
  for (size_t i = 0; i < block.size(); ++i) block[i] = static_cast<uint8_t>(i + 1);
  QX_ServerApplyChannelStatus(5, block.data());
  auto st = v.readType(kChannelStatus);
  ASSERT_TRUE(st);
  EXPECT_EQ(st->payload, block);
  Bytes f = frame(1, 9, 80);
  // This viewer sent no start; frames written to virtual channel 5 reach it all the same.
  QX_ServerWriteData(5, f.data(), static_cast<int>(f.size()), 1, 0);
  auto p = v.readType(kVideo);
  ASSERT_TRUE(p);
  EXPECT_EQ(p->payload, f);
}

TEST_F(ServerTest, LongIdentificationTextIsCutWithItsNul) {
  startServer();
  TcpPeer v;
  ASSERT_TRUE(v.connect(port_));
  ASSERT_TRUE(v.readType(kStatus));
  // Two bytes come before the text in a hello's payload, so 2 + 1022 makes 1024, while a header
  // announcing 1025 is dropped.
  Bytes p = {0, 0};
  p.insert(p.end(), 1022, 'a');  // no NUL at all, the longest a request may be
  ASSERT_TRUE(v.send(packet(kHello, 0, kLinkTcp, p)));
  ASSERT_TRUE(waitNotify(QX_NOTIFY_IDENTIFIED));
  char data[1024];
  WORD len = 0;
  QX_ServerReadLastMessageEx(0, nullptr, data, &len);
  // 4 bytes of channel number + 1019 characters + the NUL fill the 1024 bytes, so three of the
  // 1022 characters are lost.
  ASSERT_EQ(len, 1024);
  EXPECT_EQ(data[1023], '\0');
  EXPECT_EQ(std::strlen(data + 4), 1019u);
}

TEST_F(ServerTest, TextsAndCommandsTravelBothWays) {
  startServer();
  // Its own loopback address lets the calls below, which pick a viewer by address, tell a match
  // from a miss.
  auto v = viewer(2, "127.0.0.3");
  ASSERT_TRUE(v->send(packet(kText, 2, 0, Bytes{'h', 'e', 'y'})));
  auto m = waitNotify(QX_NOTIFY_TEXT);
  ASSERT_TRUE(m);
  char sender[16];
  char text[1024];
  WORD len = 0;
  QX_ServerReadLastMessageEx(static_cast<int>(m->lParam), sender, text, &len);
  EXPECT_STREQ(sender, "127.0.0.3");
  // The text was sent without a NUL, so it is bounded by the returned length.
  EXPECT_EQ(std::string(text, len), "hey");

  EXPECT_TRUE(QX_ServerStringToClient("127.0.0.3", "abc", 3));
  EXPECT_FALSE(QX_ServerStringToClient("127.0.0.4", "abc", 3));
  // A length of 1024 is refused. The literal holds only four bytes, so the refusal has to come
  // before any copying.
  EXPECT_FALSE(QX_ServerStringToClient("127.0.0.3", "abc", 1024));
  auto p = v->readType(kMessage);
  ASSERT_TRUE(p);
  EXPECT_EQ(std::string(p->payload.begin(), p->payload.end()), "abc");
  // Only the command's low byte travels: 0x1234 arrives as 0x34. The second argument matches the
  // channel this viewer started; with 1, which nobody started, the call fails.
  EXPECT_TRUE(QX_ServerCommandToClient(0x1234, 2));
  EXPECT_FALSE(QX_ServerCommandToClient(7, 1));
  p = v->readType(kMessage);
  ASSERT_TRUE(p);
  EXPECT_EQ(p->payload, Bytes{0x34});
  EXPECT_TRUE(QX_ServerSendMessage("127.0.0.3", "side", 4));
  p = v->readType(kMessage);
  ASSERT_TRUE(p);
  EXPECT_EQ(std::string(p->payload.begin(), p->payload.end()), "side");

  // Resetting the channel ends its viewer's connection: a closing packet comes first, then the
  // close.
  QX_ServerResetChannel(2);
  ASSERT_TRUE(v->readType(kClosing));
  EXPECT_TRUE(v->closedWithin(5000));
}

TEST_F(ServerTest, ByeFreesTheConnection) {
  startServer();
  auto v = viewer(0);
  WORD count = 0;
  EXPECT_TRUE(QX_ServerGetState(&count));
  EXPECT_EQ(count, 1);
  ASSERT_TRUE(v->send(header(kBye, 0, 0, 0)));
  EXPECT_TRUE(v->closedWithin(5000));
  // The peer can see the close before the slot is free, so the count is polled, for about 5
  // seconds at most (500 x 10 ms).
  for (int i = 0; i < 500 && count != 0; ++i) {
    QX_ServerGetState(&count);
    if (count) ::usleep(10000);  // the sender thread frees the slot
  }
  EXPECT_EQ(count, 0);
}

TEST_F(ServerTest, IncompleteHeaderIsAnsweredWithNoData) {
  startServer();
  TcpPeer v;
  ASSERT_TRUE(v.connect(port_));
  ASSERT_TRUE(v.readType(kStatus));
  Bytes q = header(kStatusQuery, 0, 0, 0);
  // Five of the header's 12 bytes: the four of the sync and the type.
  ASSERT_TRUE(v.send(Bytes(q.begin(), q.begin() + 5)));
  auto p = v.read();
  ASSERT_TRUE(p);
  EXPECT_EQ(p->type, kNoData);
  // The rest of the header completes the request.
  ASSERT_TRUE(v.send(Bytes(q.begin() + 5, q.end())));
  p = v.read();
  ASSERT_TRUE(p);
  EXPECT_EQ(p->type, kStatus);
}
