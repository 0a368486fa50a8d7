// Links over a slow network, beside silent or hostile peers, and links the device drops: the
// network library against the simulator on loopback.
#include <MVNetSDK.h>
#include <mvdevsim/sim.h>
#include <mvnet/proto.h>
#include <mvnet/proto_dev.h>

#include <gtest/gtest.h>

#include "poll_until.h"
#include <testsupport/free_port.h>

#include "delay_proxy.h"

#include <dirent.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <cstring>
#include <map>
#include <mutex>
#include <thread>
#include <tuple>
#include <vector>

namespace {

using namespace std::chrono_literals;
namespace proto = mvnet::proto;

// What the callbacks saw, waited for with bounded waits.
struct Seen {
  std::mutex m;
  std::condition_variable cv;
  std::vector<std::tuple<DWORD, LONG, LONG>> exceptions;
  std::map<LONG, int> headers, frames;  // per live handle
  std::vector<LONG> alarms;
  std::vector<std::vector<uint8_t>> serial;

  template <class Pred>
  bool waitFor(Pred p, std::chrono::milliseconds t = 10s) {
    std::unique_lock lk(m);
    return cv.wait_for(lk, t, [&] { return p(); });
  }
  bool has(DWORD type, LONG handle) {
    return std::any_of(exceptions.begin(), exceptions.end(), [&](const auto& e) {
      return std::get<0>(e) == type && std::get<2>(e) == handle;
    });
  }
  bool waitException(DWORD type, LONG handle) { return waitFor([&] { return has(type, handle); }); }
  // The exception types raised for one handle (the session's own carry its login ID), in order.
  std::vector<DWORD> typesOf(LONG handle, std::initializer_list<DWORD> kinds) {
    std::lock_guard lk(m);
    std::vector<DWORD> out;
    for (auto& [type, login, h] : exceptions)
      if (h == handle && std::find(kinds.begin(), kinds.end(), type) != kinds.end())
        out.push_back(type);
    return out;
  }
  bool any(DWORD type) {
    std::lock_guard lk(m);
    return std::any_of(exceptions.begin(), exceptions.end(),
                       [&](const auto& e) { return std::get<0>(e) == type; });
  }
};
Seen* gSeen = nullptr;  // the serial callback's user value is a DWORD

void onException(DWORD type, LONG loginId, LONG handle, void* user) {
  auto* s = static_cast<Seen*>(user);
  std::lock_guard lk(s->m);
  s->exceptions.emplace_back(type, loginId, handle);
  s->cv.notify_all();
}
void onAlarm(LONG command, MVNET_ALARMER*, char*, DWORD, void* user) {
  auto* s = static_cast<Seen*>(user);
  std::lock_guard lk(s->m);
  s->alarms.push_back(command);
  s->cv.notify_all();
}
void onData(LONG handle, DWORD type, BYTE*, DWORD, void* user) {
  auto* s = static_cast<Seen*>(user);
  std::lock_guard lk(s->m);
  (type == MVNET_SYSHEAD ? s->headers : s->frames)[handle]++;
  s->cv.notify_all();
}
void onSerial(LONG, char* data, DWORD size, DWORD) {
  std::lock_guard lk(gSeen->m);
  gSeen->serial.emplace_back(data, data + size);
  gSeen->cv.notify_all();
}

using simtest::pollUntil;

int threadCount() {
  int n = 0;
  if (DIR* d = ::opendir("/proc/self/task")) {
    while (dirent* e = ::readdir(d)) n += e->d_name[0] != '.';
    ::closedir(d);
  }
  return n;
}

mvdevsim::DeviceConfig device(const std::string& address) {
  mvdevsim::DeviceConfig c;
  c.address = address;
  c.port = 0;
  c.deviceType = 3;
  c.name = "dev-" + address;
  c.serial = "SN-" + address;
  c.analogChannels = 4;
  c.startChannel = 1;
  c.alarmIn = 4;
  c.alarmOut = 2;
  c.users = {{"admin", "12345"}};
  return c;
}

const std::vector<uint8_t> kMotion = [] {
  std::vector<uint8_t> rec(268, 0);
  rec[0] = 3;
  return rec;
}();

class LinkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string err;
    ASSERT_TRUE(sim_.start(&err)) << err;
    ASSERT_TRUE(MVNET_Init());
    gSeen = &seen_;
    MVNET_SetExceptionCallBack_V30(0, nullptr, onException, &seen_);
    MVNET_SetDVRMessageCallBack_V30(onAlarm, &seen_);
  }
  void TearDown() override {
    MVNET_Cleanup();
    sim_.stop();
    gSeen = nullptr;
  }
  LONG login(uint16_t port) {
    MVNET_DEVICEINFO_V30 info{};
    return MVNET_Login_V30("127.0.0.1", port, "admin", "12345", &info);
  }
  bool netcfgReadable(LONG id) {
    std::vector<uint8_t> net(mvnet::layout::kNetCfgSize);
    return MVNET_GetDVRConfig(id, MVNET_GET_NETCFG_V30, 0, net.data(), net.size(), nullptr);
  }
  // A login with a live stream (channel 1), an arming link and a serial link, all running.
  struct Links {
    LONG id = -1, play = -1, arm = -1, serial = -1;
  };
  Links openAll(uint16_t port) {
    Links l;
    l.id = login(port);
    EXPECT_GE(l.id, 0);
    MVNET_CLIENTINFO ci{1, 0, nullptr, nullptr};
    l.play = MVNET_RealPlay_V30(l.id, &ci, onData, &seen_, TRUE);
    l.arm = MVNET_SetupAlarmChan_V30(l.id);
    l.serial = MVNET_SerialStart(l.id, 1, onSerial, 0);
    EXPECT_GE(l.play, 0);
    EXPECT_GE(l.arm, 0);
    EXPECT_GE(l.serial, 0);
    EXPECT_TRUE(seen_.waitFor([&] { return seen_.headers[l.play] == 1; }));
    EXPECT_TRUE(sim_.waitForArmedLinks(0, 1, 10000));
    EXPECT_TRUE(pollUntil([&] { return sim_.serialLinks(0) == 1; }));
    return l;
  }
  // Every link of `l` carries again: an alarm, serial data both ways, a request, stream frames.
  void expectAllCarry(const Links& l) {
    const size_t alarms = seen_.alarms.size(), serial = seen_.serial.size();
    EXPECT_EQ(sim_.pushAlarm(0, MVNET_COMM_ALARM_V30, kMotion), 1);
    EXPECT_TRUE(seen_.waitFor([&] { return seen_.alarms.size() > alarms; }));
    const uint8_t bytes[] = {1, 2, 3};
    EXPECT_EQ(sim_.pushSerial(0, 1, bytes), 1);
    EXPECT_TRUE(seen_.waitFor([&] { return seen_.serial.size() > serial; }));
    const size_t got = sim_.serialReceived(0).size();
    char out[] = "ab";
    EXPECT_TRUE(MVNET_SerialSend(l.serial, 1, out, 2));
    EXPECT_TRUE(sim_.waitForSerialReceived(0, got + 1, 10000));
    EXPECT_TRUE(netcfgReadable(l.id));
    int frames = 0;
    {
      std::lock_guard lk(seen_.m);
      frames = seen_.frames[l.play];
    }
    EXPECT_TRUE(seen_.waitFor([&] { return seen_.frames[l.play] >= frames + 10; }));
  }

  mvdevsim::Simulator sim_{mvdevsim::SimConfig{{device("127.0.0.1")}}};
  Seen seen_;
};

TEST(FrameReader, KeepsAFrameAcrossReadsUntilItsDeadline) {
  int sv[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
  const uint8_t body[5] = {1, 2, 3, 4, 5};
  proto::FrameHeader h{proto::kMagic, proto::kVersion, static_cast<uint16_t>(proto::MsgType::Reply),
                       9, sizeof(body)};
  std::vector<uint8_t> wire(sizeof(h) + sizeof(body));
  std::memcpy(wire.data(), &h, sizeof(h));
  std::memcpy(wire.data() + sizeof(h), body, sizeof(body));
  proto::FrameReader reader(300);
  proto::Frame f;
  // Byte by byte, each read finding nothing more: the frame grows until it is whole.
  for (size_t i = 0; i + 1 < wire.size(); ++i) {
    ASSERT_EQ(::send(sv[1], &wire[i], 1, 0), 1);
    ASSERT_EQ(reader.readAvailable(sv[0], &f), proto::IoResult::Timeout) << i;
  }
  ASSERT_EQ(::send(sv[1], &wire.back(), 1, 0), 1);
  ASSERT_EQ(reader.readAvailable(sv[0], &f), proto::IoResult::Ok);
  EXPECT_EQ(f.seq, 9u);
  EXPECT_EQ(f.payload, std::vector<uint8_t>(body, body + sizeof(body)));
  // Half a frame and then nothing: only the frame's deadline ends it.
  ASSERT_EQ(::send(sv[1], wire.data(), 10, 0), 10);
  EXPECT_EQ(reader.read(sv[0], &f, 50), proto::IoResult::Timeout);
  EXPECT_TRUE(reader.midFrame());
  EXPECT_EQ(reader.read(sv[0], &f, 2000), proto::IoResult::Stalled);
  // The stateless reader says so at once: what came of a frame is never taken for nothing.
  ASSERT_EQ(::send(sv[1], wire.data(), 10, 0), 10);
  EXPECT_EQ(proto::recvFrame(sv[0], &f, 50), proto::IoResult::Stalled);
  ::close(sv[0]);
  ::close(sv[1]);
}

TEST_F(LinkTest, FramesThatArriveInPiecesKeepEveryLink) {
  simtest::DelayProxy proxy("127.0.0.1", sim_.port(0), 40ms);
  ASSERT_TRUE(proxy.ok());
  Links l = openAll(proxy.port());
  ASSERT_GE(l.id, 0);
  // More than a second of pictures, each cut in pieces on the way: not one link breaks.
  EXPECT_TRUE(seen_.waitFor([&] { return seen_.frames[l.play] >= 30; }, 20s));
  expectAllCarry(l);
  std::lock_guard lk(seen_.m);
  EXPECT_TRUE(seen_.exceptions.empty()) << std::get<0>(seen_.exceptions.front());
}

TEST_F(LinkTest, SilentConnectionsNeitherLockLoginsOutNorHoldThreads) {
  const int threadsBefore = threadCount();
  std::vector<int> silent;
  for (int i = 0; i < 130; ++i) {
    int fd = proto::connectTcp("127.0.0.1", sim_.port(0), 3000);
    ASSERT_GE(fd, 0);
    silent.push_back(fd);
  }
  // Some begin a frame and never end it.
  const uint8_t part[7] = {'M', 'V', 'N', 'P', 1, 0, 1};
  for (int i = 0; i < 5; ++i) ASSERT_EQ(::send(silent[i], part, sizeof(part), MSG_NOSIGNAL), 7);
  ASSERT_TRUE(pollUntil([&] { return sim_.openLinks(0) == 130; }));
  EXPECT_LE(threadCount(), threadsBefore + 4);

  LONG id = login(sim_.port(0));
  ASSERT_GE(id, 0) << MVNET_GetLastError();
  EXPECT_TRUE(netcfgReadable(id));
  // Within a few seconds each of them is closed.
  for (int fd : silent) {
    pollfd p{fd, POLLIN, 0};
    ASSERT_EQ(::poll(&p, 1, 10000), 1);
    char c;
    EXPECT_LE(::recv(fd, &c, 1, MSG_DONTWAIT), 0);
    proto::closeSocket(fd);
  }
  EXPECT_TRUE(pollUntil([&] { return sim_.openLinks(0) == 1; }));
  // Logged-in sessions are what the device limits.
  std::vector<LONG> ids{id};
  for (int i = 1; i < 128; ++i) {
    ids.push_back(login(sim_.port(0)));
    ASSERT_GE(ids.back(), 0) << i;
  }
  EXPECT_EQ(login(sim_.port(0)), -1);
  EXPECT_EQ(MVNET_GetLastError(), MVNET_TOO_MANY_LINKS);
  ASSERT_TRUE(MVNET_Logout_V30(ids.back()));
  EXPECT_TRUE(pollUntil([&] { return login(sim_.port(0)) >= 0; }));
}

TEST_F(LinkTest, ChannelNumbersFromTheEdgesOfTheirRangeAreRefused) {
  LONG id = login(sim_.port(0));
  ASSERT_GE(id, 0);
  for (LONG ch : {LONG{INT_MIN}, LONG{INT_MIN + 1}, LONG{-33}, LONG{INT_MAX - 31}, LONG{INT_MAX}}) {
    SCOPED_TRACE(ch);
    MVNET_CLIENTINFO ci{ch, 0, nullptr, nullptr};
    EXPECT_EQ(MVNET_RealPlay_V30(id, &ci, nullptr, nullptr, TRUE), -1);
    EXPECT_EQ(MVNET_GetLastError(), MVNET_CHANNEL_ERROR);
    EXPECT_FALSE(MVNET_MakeKeyFrame(id, ch));
    EXPECT_FALSE(MVNET_PTZControl_Other(id, ch, 21, 0));
    EXPECT_EQ(MVNET_GetLastError(), MVNET_CHANNEL_ERROR);
    EXPECT_FALSE(MVNET_StartDVRRecord(id, ch, 0));
    char b[] = "x";
    EXPECT_FALSE(MVNET_SendToSerialPort(id, 2, static_cast<DWORD>(ch), b, 1));
    EXPECT_EQ(MVNET_GetLastError(), MVNET_CHANNEL_ERROR);
  }
  EXPECT_TRUE(netcfgReadable(id));
}

TEST_F(LinkTest, ADeviceThatComesBackGetsEveryLinkAgain) {
  Links l = openAll(sim_.port(0));
  ASSERT_GE(l.id, 0);
  sim_.dropDevice(0);
  ASSERT_TRUE(seen_.waitException(MVNET_EXCEPTION_EXCHANGE, l.id));
  ASSERT_TRUE(seen_.waitException(MVNET_EXCEPTION_RECONNECT, l.play));
  ASSERT_TRUE(seen_.waitException(MVNET_EXCEPTION_ALARMRECONNECT, l.arm));
  ASSERT_TRUE(seen_.waitException(MVNET_EXCEPTION_SERIALRECONNECT, l.serial));
  EXPECT_FALSE(netcfgReadable(l.id));
  sim_.clearEvents(0);
  sim_.restoreDevice(0);
  // The stream starts again with a stream header of its own; the serial link says it is back.
  EXPECT_TRUE(seen_.waitFor([&] { return seen_.headers[l.play] == 2; }));
  EXPECT_TRUE(seen_.waitException(MVNET_EXCEPTION_SERIALRECONSUCCESS, l.serial));
  EXPECT_TRUE(sim_.waitForArmedLinks(0, 1, 10000));
  EXPECT_TRUE(pollUntil([&] { return sim_.serialLinks(0) == 1 && sim_.liveStreams(0) == 1; }));
  expectAllCarry(l);
  // Once logged in again, under the same login ID.
  const auto ev = sim_.events(0);
  EXPECT_EQ(std::count_if(ev.begin(), ev.end(), [](auto& e) { return e.kind == mvdevsim::Event::LoginOk; }), 1);
  // Each link told its story in order, and nothing told the caller to give a link up.
  EXPECT_EQ(seen_.typesOf(l.play, {MVNET_EXCEPTION_PREVIEW, MVNET_EXCEPTION_RECONNECT}),
            std::vector<DWORD>{MVNET_EXCEPTION_RECONNECT});
  EXPECT_EQ(seen_.typesOf(l.serial, {MVNET_EXCEPTION_SERIAL, MVNET_EXCEPTION_SERIALRECONNECT,
                                     MVNET_EXCEPTION_SERIALRECONSUCCESS}),
            (std::vector<DWORD>{MVNET_EXCEPTION_SERIALRECONNECT, MVNET_EXCEPTION_SERIALRECONSUCCESS}));
  EXPECT_EQ(seen_.typesOf(l.arm, {MVNET_EXCEPTION_ALARM, MVNET_EXCEPTION_ALARMRECONNECT}),
            std::vector<DWORD>{MVNET_EXCEPTION_ALARMRECONNECT});
  EXPECT_TRUE(MVNET_StopRealPlay(l.play));
  EXPECT_TRUE(MVNET_CloseAlarmChan_V30(l.arm));
  EXPECT_TRUE(MVNET_SerialStop(l.serial));
  EXPECT_TRUE(MVNET_Logout_V30(l.id));
}

TEST_F(LinkTest, LinksOfALoginTheDeviceNoLongerTakesAreGivenUp) {
  Links l = openAll(sim_.port(0));
  ASSERT_GE(l.id, 0);
  sim_.setLoginFault(0, MVNET_PASSWORD_ERROR);  // the password was changed meanwhile
  sim_.dropLinks(0);
  ASSERT_TRUE(seen_.waitException(MVNET_EXCEPTION_PREVIEW, l.play));
  ASSERT_TRUE(seen_.waitException(MVNET_EXCEPTION_ALARM, l.arm));
  ASSERT_TRUE(seen_.waitException(MVNET_EXCEPTION_SERIAL, l.serial));
  EXPECT_FALSE(netcfgReadable(l.id));
  EXPECT_EQ(MVNET_GetLastError(), MVNET_RECEIVE_FAILED);
  EXPECT_FALSE(seen_.any(MVNET_EXCEPTION_SERIALRECONSUCCESS));
  EXPECT_TRUE(MVNET_StopRealPlay(l.play));
  EXPECT_TRUE(MVNET_Logout_V30(l.id));
}

// An alarm frame as a device sends it to a listener.
std::vector<uint8_t> alarmFrame(const std::vector<uint8_t>& record) {
  proto::AlarmMsg head{};
  head.command = MVNET_COMM_ALARM_V30;
  head.length = static_cast<uint32_t>(record.size());
  proto::copyText(head.alarmer.deviceIP, sizeof(head.alarmer.deviceIP), "127.0.0.1");
  proto::FrameHeader h{proto::kMagic, proto::kVersion, static_cast<uint16_t>(proto::MsgType::Alarm),
                       1, static_cast<uint32_t>(sizeof(head) + record.size())};
  std::vector<uint8_t> f(sizeof(h) + sizeof(head) + record.size());
  std::memcpy(f.data(), &h, sizeof(h));
  std::memcpy(f.data() + sizeof(h), &head, sizeof(head));
  std::memcpy(f.data() + sizeof(h) + sizeof(head), record.data(), record.size());
  return f;
}

TEST_F(LinkTest, ListenerServesRealAlarmsBesideSlowAndIdlePeers) {
  const uint16_t port = static_cast<uint16_t>(testsupport::freePort());
  LONG h = MVNET_StartListen_V30("127.0.0.1", port, onAlarm, &seen_);
  ASSERT_GE(h, 0);
  std::vector<int> peers;
  // Twenty peers that send one byte and wait, then more idle links than the listener keeps.
  for (int i = 0; i < 20 + 70; ++i) {
    int fd = proto::connectTcp("127.0.0.1", port, 3000);
    ASSERT_GE(fd, 0);
    if (i < 20) ASSERT_EQ(::send(fd, "M", 1, MSG_NOSIGNAL), 1);
    peers.push_back(fd);
  }
  // A device whose alarm arrives in pieces, each later than a poll.
  std::jthread slow([&, port] {
    int fd = proto::connectTcp("127.0.0.1", port, 3000);
    const auto f = alarmFrame(kMotion);
    for (size_t at = 0; fd >= 0 && at < f.size(); at += 100) {
      ::send(fd, f.data() + at, std::min<size_t>(100, f.size() - at), MSG_NOSIGNAL);
      std::this_thread::sleep_for(150ms);
    }
    proto::closeSocket(fd);
  });
  std::this_thread::sleep_for(50ms);  // the slow device connects before the real one
  ASSERT_TRUE(sim_.pushAlarmTo(0, "127.0.0.1", port, MVNET_COMM_ALARM_V30, kMotion));
  EXPECT_TRUE(seen_.waitFor([&] { return seen_.alarms.size() >= 1; }, 3s));
  slow.join();
  EXPECT_TRUE(seen_.waitFor([&] { return seen_.alarms.size() == 2; }, 3s));
  for (int fd : peers) proto::closeSocket(fd);
  EXPECT_TRUE(MVNET_StopListen_V30(h));
}

}  // namespace
