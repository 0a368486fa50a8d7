// Alarms, arming links and exceptions: the network library against the simulator on loopback.
#include <MVNetSDK.h>
#include <mvdevsim/alarms.h>
#include <mvdevsim/sim.h>
#include <mvnet/proto.h>

#include <gtest/gtest.h>
#include <testsupport/sim_device.h>

#include "poll_until.h"
#include <testsupport/free_port.h>
#include <turbojpeg.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>

namespace {

using namespace std::chrono_literals;

// The serial is built from the name, so "yard" reports "SN-yard" and the listener test can tell
// which device an alarm came from.
mvdevsim::DeviceConfig device(const std::string& address, const std::string& name) {
  mvdevsim::DeviceConfig c = testsupport::simDevice(name, 4, 40);
  c.address = address;
  c.serial = "SN-" + name;
  c.alarmIn = 4;
  c.alarmOut = 2;
  return c;
}

struct Alarm {
  LONG command;
  MVNET_ALARMER who;
  std::vector<char> data;
  std::vector<uint8_t> picture;  // 0x1102: what the record's pointer pointed at
};

// What the callbacks saw, waited for with bounded waits.
struct Seen {
  // Guards both lists. The callbacks take it to append, so a test must hold it while it walks
  // through them.
  std::mutex m;
  std::condition_variable cv;
  std::vector<Alarm> alarms;
  std::vector<std::tuple<DWORD, LONG, LONG>> exceptions;

  template <class Pred>
  bool waitFor(Pred p, std::chrono::milliseconds t = 5s) {
    std::unique_lock lk(m);
    return cv.wait_for(lk, t, [&] { return p(); });
  }
  // True for n or more; a test that must rule out extra alarms has to check the exact size
  // afterwards.
  bool waitAlarms(size_t n) { return waitFor([&] { return alarms.size() >= n; }); }
  bool waitException(DWORD type) {
    return waitFor([&] {
      return std::any_of(exceptions.begin(), exceptions.end(),
                         [&](const auto& e) { return std::get<0>(e) == type; });
    });
  }
  std::tuple<DWORD, LONG, LONG> exception(DWORD type) {
    std::lock_guard lk(m);
    for (auto& e : exceptions)
      if (std::get<0>(e) == type) return e;
    // Matches no expected tuple, as the tests compare against ids and handles of 0 or more. A
    // missing exception therefore shows up as a failed comparison.
    return {0, -2, -2};
  }
};

using simtest::pollUntil;

void onAlarm(LONG command, MVNET_ALARMER* who, char* info, DWORD len, void* user) {
  auto* s = static_cast<Seen*>(user);
  // The alarmer and the record are copied here, so the tests don't depend on the callback's
  // buffers afterwards. A length of 0 gives an empty vector.
  Alarm a{command, *who, std::vector<char>(info, info + len), {}};
  // The length matters as well as the command: a short rule record is passed on as it came and has
  // no complete picture pointer to read.
  if (command == MVNET_COMM_ALARM_RULE && len == sizeof(MVNET_VCA_RULE_ALARM)) {
    MVNET_VCA_RULE_ALARM rec;
    // Copied into a local record because info is a plain char buffer with no promised alignment.
    std::memcpy(&rec, info, sizeof(rec));
    // The picture is taken while the callback runs. The pointer also stays in data, but the tests
    // don't follow it there.
    if (rec.picture) a.picture.assign(rec.picture, rec.picture + rec.pictureLength);
  }
  std::lock_guard lk(s->m);
  s->alarms.push_back(std::move(a));
  s->cv.notify_all();
}

void onException(DWORD type, LONG loginId, LONG handle, void* user) {
  auto* s = static_cast<Seen*>(user);
  std::lock_guard lk(s->m);
  s->exceptions.emplace_back(type, loginId, handle);
  s->cv.notify_all();
}

using testsupport::freePort;

// One record of every alarm kind, as the device sends it, with the length the callback gets.
struct Kind {
  LONG command;
  std::vector<uint8_t> wire;
  // Differs from wire.size() for the rule alarm: on the wire the picture follows the record, while
  // the callback gets a fixed-size record with a pointer to it.
  size_t delivered;
};

std::vector<Kind> everyKind(const std::vector<uint8_t>& jpeg) {
  MVNET_ALARMINFO_V30 motion{};
  motion.alarmType = 3;
  motion.channel[1] = motion.channel[3] = 1;
  MVNET_ALARMINFO old{};
  old.alarmType = 5;
  MVNET_VCA_RULE_ALARM rule{};
  rule.size = 340;
  rule.targetId = 77;
  std::strcpy(rule.ruleName, "cross");
  rule.channel = 2;
  MVNET_PDC_ALARM pdc{};
  pdc.mode = 0;
  pdc.enterCount = 9;
  MVNET_TRADEINFO card{};
  std::strcpy(card.cardNumber, "6222000011112222");
  auto ipOld = mvdevsim::alarmRecord(MVNET_COMM_IPCCFG);
  auto ip = mvdevsim::alarmRecord(MVNET_COMM_IPCCFG_V31);
  ip[9472] = 1;
  // The order is relied on by the arming test, which takes entry 1 as the V30 alarm and entry 2 as
  // the rule alarm with its picture.
  return {
      {MVNET_COMM_ALARM, mvdevsim::recordBytes(old), 216},
      {MVNET_COMM_ALARM_V30, mvdevsim::recordBytes(motion), 268},
      {MVNET_COMM_ALARM_RULE, mvdevsim::vcaRuleAlarmWire(rule, jpeg), sizeof(MVNET_VCA_RULE_ALARM)},
      {MVNET_COMM_ALARM_PDC, mvdevsim::recordBytes(pdc), 344},
      {MVNET_COMM_TRADEINFO, mvdevsim::recordBytes(card), 88},
      {MVNET_COMM_IPCCFG, ipOld, 12448},
      {MVNET_COMM_IPCCFG_V31, ip, 14496},
  };
}

// The picture decodes as the JPEG of the channel's scene (libjpeg-turbo as the oracle).
void expectJpeg(const std::vector<uint8_t>& jpeg, int width, int height) {
  tjhandle h = tjInitDecompress();
  // An ASSERT in a helper leaves the helper, not the test that called it.
  ASSERT_NE(h, nullptr);
  int w = 0, ht = 0, sub = 0, cs = 0;
  EXPECT_EQ(tjDecompressHeader3(h, jpeg.data(), jpeg.size(), &w, &ht, &sub, &cs), 0);
  EXPECT_EQ(w, width);
  EXPECT_EQ(ht, height);
  // Three bytes per pixel with no row padding, matching the pitch of 0 passed below: 352 x 288
  // needs 304128 bytes.
  std::vector<uint8_t> rgb(static_cast<size_t>(w) * ht * 3);
  EXPECT_EQ(tjDecompress2(h, jpeg.data(), jpeg.size(), rgb.data(), w, 0, ht, TJPF_RGB, 0), 0);
  tjDestroy(h);
}

// Gives each test its own two simulated devices and a freshly started library whose callbacks both
// write to seen_. Device 0 is "front" and device 1 is "yard", on separate loopback addresses so
// that the alarmer's address tells them apart.
class AlarmTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(sim_.start(&err_)) << err_;
    ASSERT_TRUE(MVNET_Init());
    // Registered before any test logs in, so an alarm or exception raised right after login is not
    // missed.
    MVNET_SetDVRMessageCallBack_V30(onAlarm, &seen_);
    MVNET_SetExceptionCallBack_V30(0, nullptr, onException, &seen_);
  }
  void TearDown() override {
    // The library closes while the devices still run, so stopping the simulator doesn't look like
    // a lost link. seen_ is still alive here for any late callback.
    MVNET_Cleanup();
    sim_.stop();
  }
  LONG login(size_t dev) {
    MVNET_DEVICEINFO_V30 info{};
    return MVNET_Login_V30(sim_.device(dev).address.c_str(), sim_.port(dev), "admin", "12345",
                           &info);
  }
  mvdevsim::Simulator sim_{
      mvdevsim::SimConfig{{device("127.0.0.1", "front"), device("127.0.0.2", "yard")}}};
  std::string err_;
  Seen seen_;
};

// Sends one alarm of every kind to a listening port and checks the size, content and sender of
// each as the callback got them.
TEST_F(AlarmTest, ListenerGetsEveryKindAtItsSizeFromTheRealPeer) {
  const auto jpeg = mvdevsim::alarmPicture(2);
  ASSERT_GT(jpeg.size(), 100u);
  const auto kinds = everyKind(jpeg);
  const uint16_t port = freePort();
  LONG h = MVNET_StartListen_V30("", port, onAlarm, &seen_);
  ASSERT_GE(h, 0);
  // Device 1 lives on 127.0.0.2 but claims another address in its alarmer text.
  for (const auto& k : kinds)
    ASSERT_TRUE(sim_.pushAlarmTo(1, "127.0.0.1", port, k.command, k.wire, "10.9.9.9")) << k.command;
  // The lock is taken after the wait, since waitAlarms locks the same mutex.
  ASSERT_TRUE(seen_.waitAlarms(kinds.size()));
  std::lock_guard lk(seen_.m);
  for (const auto& k : kinds) {
    // Found by command and not by position, so the test makes no claim about the order in which a
    // listener hands over separate pushes.
    auto it = std::find_if(seen_.alarms.begin(), seen_.alarms.end(),
                           [&](const Alarm& a) { return a.command == k.command; });
    ASSERT_NE(it, seen_.alarms.end()) << std::hex << k.command;
    EXPECT_EQ(it->data.size(), k.delivered) << std::hex << k.command;
    // Must be the address the device really sends from, not the one claimed in the push.
    EXPECT_STREQ(it->who.deviceIP, "127.0.0.2");
    EXPECT_STREQ(it->who.deviceName, "yard");
    EXPECT_STREQ(it->who.serialNumber, "SN-yard");
    // An alarm that comes in through a listener belongs to no login.
    EXPECT_EQ(it->who.loginId, -1);
    // The rule alarm is left out because its delivered record holds a pointer where the wire form
    // carries the picture; it is checked field by field below.
    if (k.command != MVNET_COMM_ALARM_RULE) {
      EXPECT_TRUE(std::equal(k.wire.begin(), k.wire.end(),
                             reinterpret_cast<const uint8_t*>(it->data.data())));
    }
  }
  // Not compared with end() because the loop above has already asserted that each kind arrived.
  auto rule = std::find_if(seen_.alarms.begin(), seen_.alarms.end(),
                           [](const Alarm& a) { return a.command == MVNET_COMM_ALARM_RULE; });
  MVNET_VCA_RULE_ALARM rec;
  std::memcpy(&rec, rule->data.data(), sizeof(rec));
  EXPECT_EQ(rec.targetId, 77);
  EXPECT_STREQ(rec.ruleName, "cross");
  EXPECT_EQ(rec.pictureLength, jpeg.size());
  EXPECT_EQ(rule->picture, jpeg);
  expectJpeg(rule->picture, 352, 288);
  EXPECT_TRUE(MVNET_StopListen_V30(h));
}

// Pins down two behaviours: a record of the wrong length is handed on at the length it came with,
// while a rule alarm whose picture length can't be right is not delivered at all.
TEST_F(AlarmTest, MalformedRecordsKeepTheirLengthAndBadPicturesAreDropped) {
  const uint16_t port = freePort();
  ASSERT_GE(MVNET_StartListen_V30("127.0.0.1", port, onAlarm, &seen_), 0);
  MVNET_VCA_RULE_ALARM rule{};
  auto lying = mvdevsim::vcaRuleAlarmWire(rule, std::vector<uint8_t>(100, 7));
  // One byte is enough to change, as both 100 and 200 fit in the low byte of the length.
  lying[316] = 200;  // says 200 picture bytes, carries 100
  auto huge = mvdevsim::vcaRuleAlarmWire(rule, {});
  // The smallest length over the limit, with no picture bytes behind it.
  const uint32_t tooBig = mvnet::layout::kMaxAlarmPicture + 1;
  std::memcpy(&huge[316], &tooBig, 4);
  const struct {
    LONG command;
    std::vector<uint8_t> wire;
    long delivered;  // -1: dropped
  } cases[] = {
      {MVNET_COMM_ALARM_V30, std::vector<uint8_t>(100, 1), 100},    // short
      {MVNET_COMM_ALARM_V30, std::vector<uint8_t>(300, 1), 300},    // oversize
      {MVNET_COMM_ALARM, std::vector<uint8_t>(215, 1), 215},
      {MVNET_COMM_ALARM_RULE, std::vector<uint8_t>(200, 1), 200},   // short of the record
      {MVNET_COMM_ALARM_RULE, lying, -1},
      {MVNET_COMM_ALARM_RULE, huge, -1},
      {MVNET_COMM_TRADEINFO, {}, 0},
  };
  size_t expected = 0;
  for (const auto& c : cases) {
    ASSERT_TRUE(sim_.pushAlarmTo(0, "127.0.0.1", port, c.command, c.wire));
    // Five of the seven cases count, the empty trade record among them; the two with bad picture
    // lengths don't. With the closing alarm, six are expected.
    if (c.delivered >= 0) ++expected;
  }
  // A well-formed alarm last: every one before it has been handled when it arrives.
  ASSERT_TRUE(sim_.pushAlarmTo(0, "127.0.0.1", port, MVNET_COMM_ALARM_PDC,
                               mvdevsim::alarmRecord(MVNET_COMM_ALARM_PDC)));
  ASSERT_TRUE(seen_.waitFor([&] {
    return std::any_of(seen_.alarms.begin(), seen_.alarms.end(),
                       [](const Alarm& a) { return a.command == MVNET_COMM_ALARM_PDC; });
  }));
  ASSERT_TRUE(seen_.waitAlarms(expected + 1));
  std::lock_guard lk(seen_.m);
  // The wait above accepts more than the expected number, so the exact size is what shows that the
  // two bad pictures were dropped.
  EXPECT_EQ(seen_.alarms.size(), expected + 1);
  for (const auto& a : seen_.alarms) {
    if (a.command != MVNET_COMM_ALARM_RULE) continue;
    EXPECT_EQ(a.data.size(), 200u);  // only the short one, passed on as it came
  }
}

// Follows an arming link through its life: alarms arrive in order and carry the login id, an
// explicit close stops them, and a logout closes a link that is still armed.
TEST_F(AlarmTest, ArmingLinkCarriesAlarmsUntilClosed) {
  LONG id = login(1);
  ASSERT_GE(id, 0);
  LONG arm = MVNET_SetupAlarmChan_V30(id);
  ASSERT_GE(arm, 0) << MVNET_GetLastError();
  // The device has to count the link before anything is pushed, because pushAlarm returns how many
  // armed links it reached and the loop below expects 1.
  ASSERT_TRUE(sim_.waitForArmedLinks(1, 1, 5000));
  const auto kinds = everyKind(mvdevsim::alarmPicture(1, 176, 144));
  for (const auto& k : kinds) EXPECT_EQ(sim_.pushAlarm(1, k.command, k.wire), 1);
  ASSERT_TRUE(seen_.waitAlarms(kinds.size()));
  {
    std::lock_guard lk(seen_.m);
    for (size_t i = 0; i < kinds.size(); ++i) {
      // One link: in order.
      EXPECT_EQ(seen_.alarms[i].command, kinds[i].command);
      EXPECT_EQ(seen_.alarms[i].data.size(), kinds[i].delivered);
      EXPECT_EQ(seen_.alarms[i].who.loginId, id);
      EXPECT_EQ(seen_.alarms[i].who.loginIdValid, 1);
      EXPECT_STREQ(seen_.alarms[i].who.deviceIP, "127.0.0.2");
    }
    // Entry 2 of everyKind is the rule alarm. The smaller size asked for above shows that the
    // picture is the one sent, not a fixed one.
    expectJpeg(seen_.alarms[2].picture, 176, 144);
  }
  ASSERT_TRUE(MVNET_CloseAlarmChan_V30(arm));
  // The handle is gone after the first close, so a second close must fail and not touch another
  // link.
  EXPECT_FALSE(MVNET_CloseAlarmChan_V30(arm));
  EXPECT_EQ(MVNET_GetLastError(), MVNET_INVALID_HANDLE);
  ASSERT_TRUE(sim_.waitForArmedLinks(1, 0, 5000));
  // Reaches 0 links, which shows that the close took effect on the device and not just in the
  // library.
  EXPECT_EQ(sim_.pushAlarm(1, MVNET_COMM_ALARM_V30, kinds[1].wire), 0);
  // A closed arming link raises nothing; re-arming works, and logout disarms.
  LONG again = MVNET_SetupAlarmChan_V30(id);
  ASSERT_GE(again, 0);
  ASSERT_TRUE(sim_.waitForArmedLinks(1, 1, 5000));
  ASSERT_TRUE(MVNET_Logout_V30(id));
  ASSERT_TRUE(sim_.waitForArmedLinks(1, 0, 5000));
  // Fails because the logout has already closed the link and given up its handle.
  EXPECT_FALSE(MVNET_CloseAlarmChan(again));
  std::lock_guard lk(seen_.m);
  EXPECT_TRUE(seen_.exceptions.empty());
}

TEST_F(AlarmTest, ArmingNeedsALogin) {
  // No login is made in this test, so 5 names nothing.
  EXPECT_EQ(MVNET_SetupAlarmChan_V30(5), -1);
  EXPECT_EQ(MVNET_GetLastError(), MVNET_INVALID_HANDLE);
  EXPECT_FALSE(MVNET_CloseAlarmChan_V30(-1));
}

TEST_F(AlarmTest, DeviceRaisesEachExceptionTypeForALoginAndAHandle) {
  LONG id = login(0);
  ASSERT_GE(id, 0);
  const DWORD types[] = {0x8000, 0x8001, 0x8002, 0x8003, 0x8004, 0x8005, 0x8006,
                         0x8007, 0x8008, 0x8010, 0x8011, 0x8012};
  // Once a request has been answered the device holds the session as logged in.
  std::vector<uint8_t> net(mvnet::layout::kNetCfgSize);
  ASSERT_TRUE(MVNET_GetDVRConfig(id, MVNET_GET_NETCFG_V30, 0, net.data(), net.size(), nullptr));
  // Each type gets its own handle value, 40 for 0x8000 up to 58 for 0x8012, so a notice paired
  // with the wrong handle is noticed.
  for (DWORD t : types) ASSERT_EQ(sim_.raiseException(0, t, static_cast<int32_t>(t - 0x8000 + 40)), 1);
  ASSERT_TRUE(seen_.waitFor([&] { return seen_.exceptions.size() >= std::size(types); }));
  {
    std::lock_guard lk(seen_.m);
    // Compared by position: the notices must come out in the order they were raised, each with the
    // login id of the session it came through.
    for (size_t i = 0; i < std::size(types); ++i)
      EXPECT_EQ(seen_.exceptions[i],
                std::make_tuple(types[i], id, static_cast<LONG>(types[i] - 0x8000 + 40)));
  }
  // A notice that arrives during a request is raised too, and the request still gets its reply.
  sim_.raiseException(0, 0x8011, 5);
  EXPECT_TRUE(MVNET_GetDVRConfig(id, MVNET_GET_NETCFG_V30, 0, net.data(), net.size(), nullptr));
  ASSERT_TRUE(seen_.waitFor([&] { return seen_.exceptions.size() >= std::size(types) + 1; }));
  EXPECT_EQ(seen_.exceptions.back(), std::make_tuple(DWORD{0x8011}, id, LONG{5}));
}

// Cuts an alarm, a serial and a preview link in turn while the login stays up. Each must come back
// under its old handle and report that handle in its exception.
TEST_F(AlarmTest, DroppedLinksAreMadeAgainAndSaySoWithTheirHandles) {
  LONG id = login(0);
  ASSERT_GE(id, 0);
  LONG arm = MVNET_SetupAlarmChan_V30(id);
  ASSERT_GE(arm, 0);
  LONG serial = MVNET_SerialStart(id, 1, nullptr, 0);
  ASSERT_GE(serial, 0);
  // Channel 2, which is why dropPreview finds nothing on channel 3 and one stream on channel 2.
  MVNET_CLIENTINFO ci{2, 0, nullptr, nullptr};
  LONG play = MVNET_RealPlay_V30(id, &ci, nullptr, nullptr, TRUE);
  ASSERT_GE(play, 0);
  ASSERT_TRUE(sim_.waitForArmedLinks(0, 1, 5000));
  // The drop calls below return how many links they cut, so all three must be known to the device
  // first or those counts would be 0.
  ASSERT_TRUE(pollUntil([&] { return sim_.serialLinks(0) == 1 && sim_.liveStreams(0) == 1; }));

  EXPECT_EQ(sim_.dropAlarmLinks(0), 1);
  ASSERT_TRUE(seen_.waitException(MVNET_EXCEPTION_ALARMRECONNECT));
  EXPECT_EQ(seen_.exception(MVNET_EXCEPTION_ALARMRECONNECT),
            std::make_tuple(MVNET_EXCEPTION_ALARMRECONNECT, id, arm));
  const std::vector<uint8_t> motion(268, 3);
  // Pushes made before the link is back reach 0 links and deliver nothing, so the call is repeated
  // until one gets through.
  ASSERT_TRUE(pollUntil([&] { return sim_.pushAlarm(0, MVNET_COMM_ALARM_V30, motion) == 1; }));
  EXPECT_TRUE(seen_.waitAlarms(1));
  EXPECT_EQ(sim_.dropSerialLinks(0), 1);
  // Waits for the success notice, which ends the sequence; the reconnect notice is expected to be
  // in the list by then and is read without a wait of its own.
  ASSERT_TRUE(seen_.waitException(MVNET_EXCEPTION_SERIALRECONSUCCESS));
  EXPECT_EQ(seen_.exception(MVNET_EXCEPTION_SERIALRECONNECT),
            std::make_tuple(MVNET_EXCEPTION_SERIALRECONNECT, id, serial));
  EXPECT_EQ(seen_.exception(MVNET_EXCEPTION_SERIALRECONSUCCESS),
            std::make_tuple(MVNET_EXCEPTION_SERIALRECONSUCCESS, id, serial));
  EXPECT_EQ(sim_.dropPreview(0, 3), 0);  // another channel
  EXPECT_EQ(sim_.dropPreview(0, 2), 1);
  ASSERT_TRUE(seen_.waitException(MVNET_EXCEPTION_RECONNECT));
  EXPECT_EQ(seen_.exception(MVNET_EXCEPTION_RECONNECT), std::make_tuple(MVNET_EXCEPTION_RECONNECT, id, play));
  // One event from the first play and one from the remade stream. The notice can come before the
  // device has logged the second request, hence the polling.
  ASSERT_TRUE(pollUntil([&] {
    auto ev = sim_.events(0);
    return std::count_if(ev.begin(), ev.end(), [](auto& e) { return e.kind == mvdevsim::Event::RealPlay; }) == 2;
  }));
  // The handles from before the drops must still close their links, so a reconnect may not give
  // out new ones.
  EXPECT_TRUE(MVNET_CloseAlarmChan_V30(arm));
  EXPECT_TRUE(MVNET_SerialStop(serial));
  EXPECT_TRUE(MVNET_StopRealPlay(play));
  std::vector<uint8_t> net(mvnet::layout::kNetCfgSize);
  EXPECT_TRUE(MVNET_GetDVRConfig(id, MVNET_GET_NETCFG_V30, 0, net.data(), net.size(), nullptr));
  // The login itself was fine throughout, and no link was given up.
  std::lock_guard lk(seen_.m);
  for (DWORD t : {MVNET_EXCEPTION_EXCHANGE, MVNET_EXCEPTION_ALARM, MVNET_EXCEPTION_SERIAL,
                  MVNET_EXCEPTION_PREVIEW})
    EXPECT_EQ(std::count_if(seen_.exceptions.begin(), seen_.exceptions.end(),
                            [&](const auto& e) { return std::get<0>(e) == t; }),
              0) << t;
}

TEST_F(AlarmTest, AnIdleLoginLearnsAtOnceThatTheDeviceWentAway) {
  LONG id = login(0);
  ASSERT_GE(id, 0);
  sim_.dropDevice(0);
  // No request is made between the drop and this wait, so the exception can't be the result of a
  // failed call.
  ASSERT_TRUE(seen_.waitException(MVNET_EXCEPTION_EXCHANGE));
  // For the login itself the handle field repeats the login id.
  EXPECT_EQ(seen_.exception(MVNET_EXCEPTION_EXCHANGE),
            std::make_tuple(MVNET_EXCEPTION_EXCHANGE, id, id));
  std::vector<uint8_t> net(mvnet::layout::kNetCfgSize);
  EXPECT_FALSE(MVNET_GetDVRConfig(id, MVNET_GET_NETCFG_V30, 0, net.data(), net.size(), nullptr));
  EXPECT_EQ(MVNET_GetLastError(), MVNET_RECEIVE_FAILED);
  // Back on the network: the same login works again.
  sim_.restoreDevice(0);
  // Retried because the session may need time to come back. The old id is used throughout, with no
  // second login.
  EXPECT_TRUE(pollUntil([&] {
    return MVNET_GetDVRConfig(id, MVNET_GET_NETCFG_V30, 0, net.data(), net.size(), nullptr) != FALSE;
  }, 10s));
  EXPECT_TRUE(MVNET_Logout_V30(id));
}

}  // namespace
