// The network library as a real client of the simulator on loopback.
#include <MVNetSDK.h>
#include <mvdevsim/sim.h>
#include <mvnet/proto.h>

#include <gtest/gtest.h>
#include <testsupport/sim_device.h>
#include <testsupport/free_port.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>

namespace {

using mvdevsim::Event;

// Runs the network library as a client of two simulated devices and checks logins, records,
// alarms, broken links, cleanup and name lookup from both ends: the return value with the last
// error, and the events or records the simulator kept. The second device is a copy of the first
// with its own name, serial, channel count and users, so a mix-up between them shows. The fixture
// starts the simulator before the library and stops them in reverse. Callbacks hand their data to
// the waiting test through Received, under its mutex. The configuration parser is tested without a
// device.
mvdevsim::SimConfig twoDevices() {
  mvdevsim::DeviceConfig a = testsupport::simDevice("front", 4);
  a.serial = "MV0820080430001";
  a.ipChannels = 2;
  a.audioChannels = 1;
  a.alarmIn = 4;
  a.alarmOut = 2;
  a.disks = 1;
  a.users = {{"admin", "12345"}, {"guest", ""}};
  // Copied once the first device is complete, so only the values set below differ.
  mvdevsim::DeviceConfig b = a;
  b.name = "back";
  b.serial = "SN-B";
  b.analogChannels = 16;
  // The same user name with another password, so a login checked against the wrong device's table
  // is noticed.
  b.users = {{"admin", "other"}};
  return {{a, b}};
}

using testsupport::freePort;

class SdkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(sim_.start(&err_)) << err_;
    ASSERT_TRUE(MVNET_Init());
  }
  // The library logs out first, while the devices can still take the logout.
  void TearDown() override {
    MVNET_Cleanup();
    sim_.stop();
  }
  // Returns the login ID or a negative value. The information is optional for the test, so a
  // scratch record stands in when none is wanted.
  LONG login(size_t dev, const char* user, const char* pass, MVNET_DEVICEINFO_V30* info = nullptr) {
    MVNET_DEVICEINFO_V30 tmp{};
    return MVNET_Login_V30("127.0.0.1", sim_.port(dev), user, pass, info ? info : &tmp);
  }
  mvdevsim::Simulator sim_{twoDevices()};
  std::string err_;
};

TEST_F(SdkTest, LoginFillsTheDeviceInformation) {
  MVNET_DEVICEINFO_V30 info;
  // Filled with a pattern, so the fields checked below cannot pass unless the login wrote them,
  // the serial number's terminating zero included.
  std::memset(&info, 0xCC, sizeof(info));
  LONG id = login(0, "admin", "12345", &info);
  ASSERT_GE(id, 0) << MVNET_GetLastError();
  EXPECT_EQ(MVNET_GetLastError(), MVNET_NOERROR);
  EXPECT_STREQ(info.serialNumber, "MV0820080430001");
  EXPECT_EQ(info.analogChannelCount, 4);
  EXPECT_EQ(info.ipChannelCount, 2);
  EXPECT_EQ(info.startChannel, 1);
  EXPECT_EQ(info.alarmInCount, 4);
  EXPECT_EQ(info.alarmOutCount, 2);
  EXPECT_EQ(info.diskCount, 1);
  EXPECT_EQ(info.deviceType, 3);
  EXPECT_EQ(info.audioChannelCount, 1);
  // Each device checks its own user table.
  EXPECT_LT(login(1, "admin", "12345"), 0);
  EXPECT_GE(login(1, "admin", "other"), 0);
  // Events are kept per device: the failed login on device 1 does not appear here, and the first
  // entry is the login made above.
  auto ev = sim_.events(0);
  ASSERT_FALSE(ev.empty());
  EXPECT_EQ(ev[0].kind, Event::LoginOk);
  EXPECT_EQ(ev[0].user, "admin");
}

// The cases are near misses: a password one character short, one too long, an empty one, a user
// name in another case, an unknown user, and a password given for an account that has none.
TEST_F(SdkTest, WrongUserOrPasswordIsErrorOne) {
  const struct {
    const char* user;
    const char* pass;
  } cases[] = {
      {"admin", "1234"}, {"admin", "123456"}, {"admin", ""}, {"Admin", "12345"},
      {"nobody", "12345"}, {"guest", "x"},
  };
  for (const auto& c : cases) {
    LONG id = login(0, c.user, c.pass);
    EXPECT_EQ(id, -1) << c.user << "/" << c.pass;
    EXPECT_EQ(MVNET_GetLastError(), MVNET_PASSWORD_ERROR) << c.user << "/" << c.pass;
  }
  EXPECT_GE(login(0, "guest", ""), 0);  // an empty password is a password like any other
  auto ev = sim_.events(0);
  // One failure per case, so every wrong attempt reached the device and the final good login added
  // none.
  EXPECT_EQ(std::count_if(ev.begin(), ev.end(), [](const Event& e) { return e.kind == Event::LoginFailed; }),
            static_cast<long>(std::size(cases)));
}

TEST_F(SdkTest, LoginFailuresBeforeTheDevice) {
  // An empty address is refused as a bad parameter before any connection is tried.
  EXPECT_EQ(MVNET_Login_V30("", sim_.port(0), "admin", "12345", nullptr), -1);
  EXPECT_EQ(MVNET_GetLastError(), MVNET_PARAMETER_ERROR);
  // Nothing listens on a free port, so the connection itself fails.
  EXPECT_EQ(MVNET_Login_V30("127.0.0.1", freePort(), "admin", "12345", nullptr), -1);
  EXPECT_EQ(MVNET_GetLastError(), MVNET_CONNECT_FAILED);
  sim_.setLoginFault(0, MVNET_DEVICE_REFUSED);
  EXPECT_EQ(login(0, "admin", "12345"), -1);
  EXPECT_EQ(MVNET_GetLastError(), MVNET_DEVICE_REFUSED);
  // The fault stays in force until it is cleared with 0, unlike the failures set by failNext,
  // which answer once.
  sim_.setLoginFault(0, 0);
  EXPECT_GE(login(0, "admin", "12345"), 0);
}

// A raw device on loopback that records everything the library sends during a login.
TEST_F(SdkTest, PasswordNeverTravels) {
  // Port 0 lets the system choose one, which comes back through the pointer.
  uint16_t port = 0;
  int lfd = mvnet::proto::listenTcp("127.0.0.1", 0, &port);
  ASSERT_GE(lfd, 0);
  // Filled by the device thread and read by the test only after the join, so it needs no lock.
  std::vector<uint8_t> seen;
  std::jthread device([&] {
    // Each wait on the device side is bounded to 5 seconds, so the join below returns even when
    // the library never connects.
    pollfd p{lfd, POLLIN, 0};
    if (::poll(&p, 1, 5000) != 1) return;
    int c = ::accept4(lfd, nullptr, nullptr, SOCK_NONBLOCK);
    namespace proto = mvnet::proto;
    proto::Frame f;
    // The exchange has a fixed order: begin from the client, challenge from the device, proof from
    // the client, result from the device. Only what the client sends goes into seen.
    if (proto::recvFrame(c, &f, 5000) != proto::IoResult::Ok) return;
    seen.insert(seen.end(), f.payload.begin(), f.payload.end());
    // A fixed challenge, so the test can compute the same proof afterwards.
    proto::ChallengeMsg ch{};
    proto::sendFrame(c, proto::MsgType::Challenge, f.seq, proto::bytesOf(ch), 5000);
    if (proto::recvFrame(c, &f, 5000) != proto::IoResult::Ok) return;
    seen.insert(seen.end(), f.payload.begin(), f.payload.end());
    proto::LoginResultMsg res{};
    // Status 1 refuses the login and reaches the caller as MVNET_PASSWORD_ERROR.
    res.status = 1;
    proto::sendFrame(c, proto::MsgType::LoginResult, f.seq, proto::bytesOf(res), 5000);
    ::close(c);
  });
  const std::string secret = "Very-Secret-Pw";
  EXPECT_EQ(MVNET_Login_V30("127.0.0.1", port, "admin", secret.c_str(), nullptr), -1);
  EXPECT_EQ(MVNET_GetLastError(), MVNET_PASSWORD_ERROR);
  // Has to come before seen is read; the thread may still be adding to it until then.
  device.join();
  ::close(lfd);
  // The exact size shows that the client sent these two messages and nothing more before the
  // result.
  ASSERT_EQ(seen.size(), sizeof(mvnet::proto::LoginBeginMsg) + sizeof(mvnet::proto::LoginProofMsg));
  EXPECT_EQ(std::search(seen.begin(), seen.end(), secret.begin(), secret.end()), seen.end());
  // The proof is the keyed hash the device can check, not a function of the user alone.
  std::array<uint8_t, 32> zero{};
  auto want = mvnet::proto::loginProof(secret, zero, "admin");
  // The offset is a plain number: a change to the size of the begin message, or to the place of
  // the proof in the second message, moves it.
  EXPECT_TRUE(std::equal(want.begin(), want.end(), seen.begin() + 32));
}

TEST_F(SdkTest, ConfigurationRecordsRoundTrip) {
  LONG id = login(0, "admin", "12345");
  ASSERT_GE(id, 0);
  std::vector<uint8_t> net(mvnet::layout::kNetCfgSize);
  DWORD got = 0;
  ASSERT_TRUE(MVNET_GetDVRConfig(id, MVNET_GET_NETCFG_V30, 0, net.data(), net.size(), &got));
  EXPECT_EQ(got, net.size());
  EXPECT_STREQ(reinterpret_cast<char*>(&net[mvnet::layout::kNetCfgMulticastOffset]), "0.0.0.0");
  std::strcpy(reinterpret_cast<char*>(&net[mvnet::layout::kNetCfgMulticastOffset]), "239.1.2.3");
  // A second change far from the text, so the comparison below covers more than one field.
  net[100] = 0x5A;
  ASSERT_TRUE(MVNET_SetDVRConfig(id, MVNET_SET_NETCFG_V30, 0, net.data(), net.size()));
  // The whole record is compared, which also catches bytes changed by accident on the way.
  EXPECT_EQ(sim_.record(0, MVNET_GET_NETCFG_V30, 0), net);
  std::vector<uint8_t> again(net.size());
  // This record belongs to the device and not to a channel, so -1 reads back what was written
  // under 0.
  ASSERT_TRUE(MVNET_GetDVRConfig(id, MVNET_GET_NETCFG_V30, -1, again.data(), again.size(), &got));
  EXPECT_EQ(again, net);

  MVNET_IPPARACFG_V31 ip{};
  ASSERT_TRUE(MVNET_GetDVRConfig(id, MVNET_GET_IPPARACFG_V31, 0, &ip, sizeof(ip), &got));
  EXPECT_EQ(ip.size, sizeof(ip));
  // The device has 4 analogue channels, so index 3 is the last one enabled and index 4 the first
  // one off.
  EXPECT_EQ(ip.analogEnable[3], 1);
  EXPECT_EQ(ip.analogEnable[4], 0);
}

TEST_F(SdkTest, ConfigurationErrors) {
  LONG id = login(0, "admin", "12345");
  ASSERT_GE(id, 0);
  // Larger than every size tried below, so a wrong size is refused for its value and never
  // overruns the buffer.
  std::vector<uint8_t> buf(20000);
  DWORD got = 0;
  // The record is 1956 bytes, so 1955 and 1957 miss it by one on either side, while 0 counts as a
  // bad parameter. id + 1 is a number no login has, as this test makes only one.
  const struct {
    LONG login;
    DWORD command;
    DWORD size;
    DWORD error;
  } cases[] = {
      {id, MVNET_GET_NETCFG_V30, 1955, MVNET_SIZE_ERROR},
      {id, MVNET_GET_NETCFG_V30, 1957, MVNET_SIZE_ERROR},
      {id, 4242, 16, MVNET_UNSUPPORTED},
      {id, MVNET_SET_NETCFG_V30, 1956, MVNET_UNSUPPORTED},  // a write number on a read
      {id + 1, MVNET_GET_NETCFG_V30, 1956, MVNET_INVALID_HANDLE},
      {-1, MVNET_GET_NETCFG_V30, 1956, MVNET_INVALID_HANDLE},
      {id, MVNET_GET_NETCFG_V30, 0, MVNET_PARAMETER_ERROR},
  };
  for (const auto& c : cases) {
    EXPECT_FALSE(MVNET_GetDVRConfig(c.login, c.command, 0, buf.data(), c.size, &got)) << c.command;
    EXPECT_EQ(MVNET_GetLastError(), c.error) << c.command << " size " << c.size;
  }
  EXPECT_FALSE(MVNET_SetDVRConfig(id, MVNET_SET_NETCFG_V30, 0, buf.data(), 1000));
  EXPECT_EQ(MVNET_GetLastError(), MVNET_SIZE_ERROR);
  // An injected fault answers once; the link stays usable.
  sim_.failNext(0, MVNET_GET_NETCFG_V30, MVNET_DEVICE_REFUSED);
  EXPECT_FALSE(MVNET_GetDVRConfig(id, MVNET_GET_NETCFG_V30, 0, buf.data(), 1956, &got));
  EXPECT_EQ(MVNET_GetLastError(), MVNET_DEVICE_REFUSED);
  // A null pointer asks for the text of this thread's last error.
  EXPECT_STRNE(MVNET_GetErrorMsg(nullptr), "");
  EXPECT_TRUE(MVNET_GetDVRConfig(id, MVNET_GET_NETCFG_V30, 0, buf.data(), 1956, &got));
  // A successful call clears the error left by the one before.
  EXPECT_EQ(MVNET_GetLastError(), MVNET_NOERROR);
}

TEST_F(SdkTest, LogoutEndsTheLogin) {
  LONG id = login(0, "admin", "12345");
  ASSERT_GE(id, 0);
  ASSERT_TRUE(MVNET_Logout_V30(id));
  // The closing of the link is seen by the device after the logout message, so the test waits for
  // all three events before it reads them.
  ASSERT_TRUE(sim_.waitForEvents(0, 3, 5000));
  auto ev = sim_.events(0);
  EXPECT_EQ(ev[0].kind, Event::LoginOk);
  EXPECT_EQ(ev[1].kind, Event::Logout);
  EXPECT_EQ(ev[2].kind, Event::LinkClosed);
  std::vector<uint8_t> buf(1956);
  EXPECT_FALSE(MVNET_GetDVRConfig(id, MVNET_GET_NETCFG_V30, 0, buf.data(), buf.size(), nullptr));
  EXPECT_EQ(MVNET_GetLastError(), MVNET_INVALID_HANDLE);
  // The ID is dead after the first logout, so a second one fails like any unknown handle.
  EXPECT_FALSE(MVNET_Logout_V30(id));
  EXPECT_EQ(MVNET_GetLastError(), MVNET_INVALID_HANDLE);
}

TEST_F(SdkTest, LastErrorIsPerThread) {
  EXPECT_EQ(login(0, "admin", "bad"), -1);
  ASSERT_EQ(MVNET_GetLastError(), MVNET_PASSWORD_ERROR);
  // A value no call here returns, so the check below shows that the thread stored its own result.
  DWORD other = 99;
  std::thread([&] {
    LONG id = login(0, "admin", "12345");
    other = MVNET_GetLastError();
    MVNET_Logout_V30(id);
  }).join();
  EXPECT_EQ(other, MVNET_NOERROR);
  // The successful login on the other thread has cleared only that thread's error.
  EXPECT_EQ(MVNET_GetLastError(), MVNET_PASSWORD_ERROR);
  LONG one = MVNET_PASSWORD_ERROR;
  EXPECT_STREQ(MVNET_GetErrorMsg(&one), "wrong user name or password");
}

// What the callbacks collect. They run while the test waits, so each access during that time holds
// m, and each addition signals cv.
struct Received {
  std::mutex m;
  std::condition_variable cv;
  std::vector<std::pair<LONG, std::string>> alarms;  // command, device IP
  std::vector<std::vector<char>> data;
  std::vector<std::pair<DWORD, LONG>> exceptions;
};

// Copies the address and the data into its own strings and vectors, so nothing kept here points
// into the caller's buffers after the return.
void onAlarm(LONG command, MVNET_ALARMER* who, char* info, DWORD len, void* user) {
  auto* r = static_cast<Received*>(user);
  std::lock_guard lk(r->m);
  r->alarms.emplace_back(command, who->deviceIP);
  r->data.emplace_back(info, info + len);
  r->cv.notify_all();
}
// Keeps the type and the login ID and leaves the third argument unused.
void onException(DWORD type, LONG loginId, LONG, void* user) {
  auto* r = static_cast<Received*>(user);
  std::lock_guard lk(r->m);
  r->exceptions.emplace_back(type, loginId);
  r->cv.notify_all();
}

TEST_F(SdkTest, ListenerDeliversPushedAlarms) {
  Received r;
  uint16_t port = freePort();
  LONG h = MVNET_StartListen_V30("127.0.0.1", port, onAlarm, &r);
  ASSERT_GE(h, 0);
  // A second listener on the same port cannot start.
  EXPECT_EQ(MVNET_StartListen_V30("127.0.0.1", port, onAlarm, &r), -1);
  EXPECT_EQ(MVNET_GetLastError(), MVNET_LISTEN_FAILED);
  // The two alarms differ in command and in length, 268 against 216 bytes, so each can be told
  // apart whatever the order of arrival.
  std::vector<uint8_t> rec(268, 0);
  rec[0] = 3;  // motion
  ASSERT_TRUE(sim_.sendAlarm(0, "127.0.0.1", port, 0x4000, rec));
  ASSERT_TRUE(sim_.sendAlarm(1, "127.0.0.1", port, 0x1100, std::vector<uint8_t>(216, 1)));
  {
    std::unique_lock lk(r.m);
    // The condition is tested before waiting and after each wake-up, so alarms that came before
    // the lock was taken are not missed.
    ASSERT_TRUE(r.cv.wait_for(lk, std::chrono::seconds(5), [&] { return r.alarms.size() == 2; }));
  }
  // Two links: either may be read first.
  std::sort(r.alarms.begin(), r.alarms.end());
  EXPECT_EQ(r.alarms[0], (std::pair<LONG, std::string>{0x1100, "127.0.0.1"}));
  EXPECT_EQ(r.alarms[1].first, 0x4000);
  // Finds the motion record by its length, since its index in data need not match the one in
  // alarms.
  size_t big = r.data[0].size() == 268 ? 0 : 1;
  EXPECT_EQ(r.data[big].size(), 268u);
  EXPECT_EQ(r.data[big][0], 3);
  ASSERT_TRUE(MVNET_StopListen_V30(h));
  // With the listener gone the simulator cannot deliver, which it reports as false.
  EXPECT_FALSE(sim_.sendAlarm(0, "127.0.0.1", port, 0x4000, rec));
  EXPECT_FALSE(MVNET_StopListen_V30(h));
}

TEST_F(SdkTest, BrokenLinkRaisesAnExchangeExceptionAndTheLoginComesBack) {
  Received r;
  // Registered before the login, so a break at any time after it is reported.
  ASSERT_TRUE(MVNET_SetExceptionCallBack_V30(0, nullptr, onException, &r));
  LONG id = login(0, "admin", "12345");
  ASSERT_GE(id, 0);
  // Removes the first login from the list, so the events counted later all belong to the break and
  // the return.
  sim_.clearEvents(0);
  sim_.dropLinks(0);
  {
    std::unique_lock lk(r.m);
    ASSERT_TRUE(r.cv.wait_for(lk, std::chrono::seconds(5), [&] { return !r.exceptions.empty(); }));
    EXPECT_EQ(r.exceptions[0], (std::pair<DWORD, LONG>{MVNET_EXCEPTION_EXCHANGE, id}));
  }
  // The device is still there: the library logs in again under the same login ID.
  ASSERT_TRUE(sim_.waitForEvents(0, 2, 10000));  // the dropped link closed, a new login
  std::vector<uint8_t> buf(1956);
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  bool read = false;
  // The device can record the new login before the library is ready to use the link, so reads may
  // still fail for a moment. They are repeated every 10 ms for up to 10 seconds.
  while (!read && std::chrono::steady_clock::now() < until) {
    read = MVNET_GetDVRConfig(id, MVNET_GET_NETCFG_V30, 0, buf.data(), buf.size(), nullptr);
    if (!read) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_TRUE(read);
  const auto ev = sim_.events(0);
  // Exactly one: the library must not log in several times for a single break.
  EXPECT_EQ(std::count_if(ev.begin(), ev.end(), [](const Event& e) { return e.kind == Event::LoginOk; }), 1);
}

TEST_F(SdkTest, CleanupLogsEveryDeviceOut) {
  ASSERT_GE(login(0, "admin", "12345"), 0);
  ASSERT_GE(login(1, "admin", "other"), 0);
  ASSERT_TRUE(MVNET_Cleanup());
  for (size_t d = 0; d < 2; ++d) {
    ASSERT_TRUE(sim_.waitForEvents(d, 3, 5000));
    // The events of a device are login, logout and closed link, so index 1 is the logout. A link
    // that was merely dropped would have no such entry.
    EXPECT_EQ(sim_.events(d)[1].kind, Event::Logout) << d;
  }
  EXPECT_EQ(login(0, "admin", "12345"), -1);
  EXPECT_EQ(MVNET_GetLastError(), MVNET_NOT_INITIALISED);
  // Starts the library again, so the Cleanup in TearDown finds it as after any other test.
  ASSERT_TRUE(MVNET_Init());
}

// Programs that each start and end the library on their own threads (a host of several clients):
// a start while another thread still tears the library down waits for the teardown, never hangs
// it, and leaves a working library.
TEST_F(SdkTest, StartsAndEndsOnOtherThreadsTakeTurns) {
  // Undoes the Init from SetUp. Otherwise the threads would not begin with a library that is down,
  // and their calls would not reach a full start and teardown.
  ASSERT_TRUE(MVNET_Cleanup());
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([] {
      // Four threads with 40 rounds each make 160 pairs of start and end, enough for the two to
      // overlap often. The results are not checked, because another thread may end the library in
      // between.
      for (int i = 0; i < 40; ++i) {
        MVNET_Init();
        MVNET_Cleanup();
      }
    });
  // A deadlock between a start and a teardown would show here, as a join that never returns.
  for (auto& t : threads) t.join();
  ASSERT_TRUE(MVNET_Init());
  EXPECT_GE(login(0, "admin", "12345"), 0);
}

}  // namespace

namespace {

TEST_F(SdkTest, IPServerResolvesNameOrSerial) {
  uint16_t server = sim_.startResolveServer();
  ASSERT_NE(server, 0);
  // Connections that never ask hold up nobody.
  std::vector<int> silent;
  // Held open until the end of the test, so every lookup below has to be answered beside three
  // idle connections.
  for (int i = 0; i < 3; ++i) silent.push_back(mvnet::proto::connectTcp("127.0.0.1", server, 3000));
  auto bytes = [](const char* s) { return reinterpret_cast<const BYTE*>(s); };
  // A lookup goes by name or, when that is empty, by serial. Only nameLength characters count:
  // "backyard" with 4 is "back", which is device 1. With neither given, the call is refused as a
  // bad parameter.
  const struct {
    const char* name;
    const char* serial;
    WORD nameLength;  // the caller's length, which may cut the text
    size_t device;    // expected device, or -1
    DWORD error;
  } cases[] = {
      {"front", "", 5, 0, 0},
      {"", "SN-B", 0, 1, 0},
      {"backyard", "", 4, 1, 0},  // "back"
      {"nobody", "", 6, size_t(-1), MVNET_CHANNEL_ERROR},
      {"", "", 0, size_t(-1), MVNET_PARAMETER_ERROR},
  };
  for (const auto& c : cases) {
    char address[32];
    // Filled with letters, so the string comparison passes only if the call wrote the terminating
    // zero too.
    std::memset(address, 'x', sizeof(address));
    DWORD port = 0;
    BOOL ok = MVNET_GetDVRIPByResolveSvr_EX("127.0.0.1", server, bytes(c.name), c.nameLength,
                                            bytes(c.serial),
                                            static_cast<WORD>(std::strlen(c.serial)), address, &port);
    // BOOL is an integer type, so it is compared with FALSE to get a plain true or false.
    EXPECT_EQ(ok != FALSE, c.device != size_t(-1)) << c.name << c.serial;
    if (c.device != size_t(-1)) {
      EXPECT_STREQ(address, "127.0.0.1");
      EXPECT_EQ(port, sim_.port(c.device));
    } else {
      EXPECT_EQ(MVNET_GetLastError(), c.error) << c.name;
    }
  }
  // No server there.
  char address[32];
  DWORD port = 0;
  // The serial may be null when its length is 0.
  EXPECT_FALSE(MVNET_GetDVRIPByResolveSvr_EX("127.0.0.1", freePort(), bytes("front"), 5, nullptr, 0,
                                             address, &port));
  EXPECT_EQ(MVNET_GetLastError(), MVNET_CONNECT_FAILED);
  for (int fd : silent) mvnet::proto::closeSocket(fd);
}

// Lists are split at commas, with spaces allowed around the numbers. 64 IP alarm outputs are
// accepted and 65 refused; a list fails as a whole when one entry is no number.
TEST(SimConfig, IPChannelKeys) {
  std::string err;
  auto cfg = mvdevsim::parseConfig(
      "[device]\nipChannels = 4\nofflineIp = 2, 4\nunconfiguredIp = 3\nipAlarmIn = 128\n"
      "ipAlarmOut = 64\n",
      &err);
  ASSERT_TRUE(cfg) << err;
  EXPECT_EQ(cfg->devices[0].offlineIpChannels, (std::vector<int>{2, 4}));
  EXPECT_EQ(cfg->devices[0].unconfiguredIpChannels, (std::vector<int>{3}));
  EXPECT_EQ(cfg->devices[0].ipAlarmIn, 128);
  for (const char* bad : {"[device]\nofflineIp = 33\n", "[device]\nofflineIp = 1,x\n",
                          "[device]\nipAlarmOut = 65\n"})
    EXPECT_FALSE(mvdevsim::parseConfig(bad, &err)) << bad;
}

// Each [device] line opens a new device, so the key in the second section must not reach the
// first. Channels count from 1, which makes 0 an error.
TEST(SimConfig, WatermarkChannels) {
  std::string err;
  auto cfg = mvdevsim::parseConfig("[device]\nchannels = 4\n[device]\nwatermark = 1, 3\n", &err);
  ASSERT_TRUE(cfg) << err;
  EXPECT_TRUE(cfg->devices[0].watermarkChannels.empty()) << "off unless asked for";
  EXPECT_EQ(cfg->devices[1].watermarkChannels, (std::vector<int>{1, 3}));
  EXPECT_FALSE(mvdevsim::parseConfig("[device]\nwatermark = 0\n", &err));
  EXPECT_FALSE(mvdevsim::parseConfig("[device]\nwatermark = a\n", &err));
}

}  // namespace
