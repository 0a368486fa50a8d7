// Device login into a private copy and the channel table, against the device simulator.
#include <shell/client_records.h>
#include <shell/device_login.h>

#include <MVNetSDK.h>
#include <mvdevsim/sim.h>

#include <gtest/gtest.h>
#include <testsupport/sim_device.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

// Collects log lines for later checks. The sink that fills it takes the same mutex, because in the
// parallel test many login threads share one log writer. has() matches any substring, so a test
// can name just the part of a line it cares about.
struct Logged {
  std::mutex m;
  std::vector<std::string> lines;
  bool has(const std::string& piece) {
    std::lock_guard lk(m);
    for (const auto& l : lines)
      if (l.find(piece) != std::string::npos) return true;
    return false;
  }
};

class DeviceLogin : public ::testing::Test {
 protected:
  // The client's records and settings are global, so they are reset before the sink and the SDK
  // are set up. With debugOutput on and logToFile off, log text reaches logged_ through the sink.
  void SetUp() override {
    ResetClientRecords();
    LOCAL_SETTINGS.logToFile = 0;
    LOCAL_SETTINGS.debugOutput = 1;
    log_.setDebugSink([this](const std::string& s) {
      std::lock_guard lk(logged_.m);
      logged_.lines.push_back(s);
    });
    MVNET_Init();
  }
  void TearDown() override {
    MVNET_Cleanup();
    // sim_ is still null if a test ends before start(). A test may also have stopped the simulator
    // itself, so stop() can run a second time here.
    if (sim_) sim_->stop();
  }
  void start(std::vector<mvdevsim::DeviceConfig> devices) {
    sim_ = std::make_unique<mvdevsim::Simulator>(mvdevsim::SimConfig{devices});
    ASSERT_TRUE(sim_->start());
  }
  // Entry i pointing at simulator device i.
  DEVICE_RECORD entryFor(size_t i, const char* password = "12345") {
    DEVICE_RECORD r;
    r.deviceIndex = static_cast<int>(i);
    // Deliberately unlike any count a simulated login gives here, so the parallel test can tell an
    // untouched entry (1) from a published one (6).
    r.channelCount = 1;
    std::strcpy(r.address, "127.0.0.1");
    std::strcpy(r.name, "dev");
    std::strcpy(r.userName, "admin");
    std::strcpy(r.password, password);
    // Reads the port from the running simulator, so start() must come first.
    r.port = sim_->port(i);
    return r;
  }
  client::LogWriter log_;
  Logged logged_;
  std::unique_ptr<mvdevsim::Simulator> sim_;
};

// start is the device's own number for its first channel and shows up in camera names: device(0,
// 3, 5) yields IPCamera5 to IPCamera7. The serial depends on the counts alone, so devices of equal
// shape share it.
mvdevsim::DeviceConfig device(int analog, int ip, int start = 1) {
  mvdevsim::DeviceConfig d = testsupport::simDevice("", analog, 0);
  d.ipChannels = ip;
  d.startChannel = start;
  d.serial = "SN-" + std::to_string(analog) + "-" + std::to_string(ip);
  d.multicast = "239.1.2.3";
  return d;
}

// Names and states of the 64 entries: a channel is "" when free (-1).
struct Want {
  // Position in the fixed table: analogue channels fill 0 to 31 and IP channels 32 to 63, whatever
  // number of each the device has.
  int index;
  const char* name;
  int enabled;
  int icon;
};

// Logs in to four device shapes in turn. Each case names a few sample entries, and the closing
// loop then checks all entries for being used or free.
TEST_F(DeviceLogin, ChannelTablesOfAnalogueMixedAndIPOnlyDevices) {
  auto offline = device(4, 4);
  // These lists count IP channels from 1, so channel 2 is table entry 32 + 2 - 1 = 33 and channel
  // 4 is entry 35.
  offline.offlineIpChannels = {2};
  offline.unconfiguredIpChannels = {4};
  start({device(8, 0), device(4, 4), device(0, 3, 5), offline});
  const struct {
    size_t sim;
    std::vector<Want> present;
    // A table index, not the device's channel number: 0 when there are analogue channels, 32 for
    // the IP-only device even though its numbering starts at 5.
    int firstChannel;
  } cases[] = {
      {0, {{0, "Camera1", 1, 6}, {7, "Camera8", 1, 6}}, 0},
      {1,
       {{0, "Camera1", 1, 6}, {3, "Camera4", 1, 6}, {32, "IPCamera1", 1, 6},
        {35, "IPCamera4", 1, 6}},
       0},
      {2, {{32, "IPCamera5", 1, 6}, {34, "IPCamera7", 1, 6}}, 32},
      // IP channel 2 is offline (shown, not available), 4 has no IP device (not enabled).
      {3, {{33, "IPCamera2", 1, 13}, {35, "IPCamera4", 0, 13}, {34, "IPCamera3", 1, 6}}, 0},
  };
  for (const auto& c : cases) {
    auto out = std::make_unique<DEVICE_RECORD>();
    // A value success must overwrite, so the check for 0 below shows that the login really wrote
    // it.
    DWORD error = 99;
    LONG id = client::LoginIntoCopy(entryFor(c.sim), static_cast<int>(c.sim), *out, log_, &error);
    ASSERT_GE(id, 0) << c.sim;
    EXPECT_EQ(error, 0u);
    const auto& cfg = sim_->device(c.sim);
    EXPECT_EQ(out->channelCount, cfg.analogChannels + cfg.ipChannels);
    EXPECT_EQ(out->ipChannelCount, cfg.ipChannels);
    EXPECT_EQ(out->firstChannel, c.firstChannel) << c.sim;
    EXPECT_STREQ(out->multicastAddress, "239.1.2.3");
    EXPECT_EQ(out->treeIcon, 2);
    EXPECT_TRUE(out->ipConfigResult);
    for (const Want& w : c.present) {
      const CHANNEL_RECORD& ch = out->channels[w.index];
      EXPECT_STREQ(ch.name, w.name) << c.sim << " " << w.index;
      EXPECT_EQ(ch.channelIndex, w.index);
      EXPECT_EQ(ch.deviceIndex, static_cast<int>(c.sim));
      EXPECT_EQ(ch.enabled, w.enabled) << w.name;
      EXPECT_EQ(ch.treeIcon, w.icon) << w.name;
    }
    // Every entry that is neither an analogue nor an IP channel of the device is free.
    for (int i = 0; i < MAX_CHANNELS; ++i) {
      // For 4 analogue and 4 IP channels, entries 0 to 3 and 32 to 35 exist and the other 56 must
      // be free.
      bool exists = i < cfg.analogChannels || (i >= 32 && i < 32 + cfg.ipChannels);
      EXPECT_EQ(out->channels[i].channelIndex == -1, !exists) << c.sim << " " << i;
      if (!exists) EXPECT_STREQ(out->channels[i].name, "");
    }
    MVNET_Logout_V30(id);
  }
}

TEST_F(DeviceLogin, FailedIPChannelReadGivesAnalogueCameras) {
  start({device(4, 0, 1)});
  // Only the read of the IP-channel block fails, with error 11. The login itself must still
  // succeed and fall back to analogue channels.
  sim_->failNext(0, MVNET_GET_IPPARACFG_V31, 11);
  auto out = std::make_unique<DEVICE_RECORD>();
  // A stale value, so the later check for 0 proves that the login sets the field even on this
  // path.
  out->firstChannel = 7;
  LONG id = client::LoginIntoCopy(entryFor(0), 0, *out, log_, nullptr);
  ASSERT_GE(id, 0);
  EXPECT_FALSE(out->ipConfigResult);
  EXPECT_EQ(out->firstChannel, 0);
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(out->channels[i].enabled, 1);
    EXPECT_EQ(out->channels[i].name, "Camera" + std::to_string(i + 1));
  }
  EXPECT_EQ(out->channels[4].channelIndex, -1);
  EXPECT_TRUE(logged_.has("FAIL MVNET_GET_IPPARACFG_V31"));
  // Without the IP-channel block the alarm blocks are not asked for.
  bool askedAlarms = false;
  for (const auto& e : sim_->events(0))
    askedAlarms |= e.kind == mvdevsim::Event::GetConfig && e.command == MVNET_GET_IPALARMINCFG;
  EXPECT_FALSE(askedAlarms);
  MVNET_Logout_V30(id);
}

TEST_F(DeviceLogin, WrongPasswordAndNetworkFailureLeaveTheCopyAlone) {
  start({device(4, 0)});
  auto out = std::make_unique<DEVICE_RECORD>();
  std::strcpy(out->name, "untouched");
  DWORD error = 0;
  EXPECT_EQ(client::LoginIntoCopy(entryFor(0, "wrong"), 0, *out, log_, &error), -1);
  EXPECT_EQ(error, MVNET_PASSWORD_ERROR);
  EXPECT_STREQ(out->name, "untouched");
  EXPECT_TRUE(logged_.has("FAIL MVNET_Login_V30"));
  // Built before stop() because entryFor() asks the simulator for its port; afterwards nothing
  // serves that port.
  DEVICE_RECORD closed = entryFor(0);
  sim_->stop();
  EXPECT_EQ(client::LoginIntoCopy(closed, 0, *out, log_, &error), -1);
  // error still holds the password error from the first attempt, so this also shows that the
  // second failure replaced it. The exact network code is left open.
  EXPECT_NE(error, MVNET_PASSWORD_ERROR);
  EXPECT_NE(error, 0u);
}

TEST_F(DeviceLogin, IPAlarmBlocksAreLoggedAndTheirTextStaysBounded) {
  auto d = device(0, 2);
  d.ipAlarmIn = 3;
  d.ipAlarmOut = 1;
  start({d});
  auto out = std::make_unique<DEVICE_RECORD>();
  LONG id = client::LoginIntoCopy(entryFor(0), 0, *out, log_, nullptr);
  ASSERT_GE(id, 0);
  // Entry n: IP device n % 2 + 1, alarm n / 2 + 1.
  EXPECT_TRUE(logged_.has("SUCC MVNET_GET_IPALARMINCFG:0[1-1]1[2-1]2[1-2] "));
  EXPECT_TRUE(logged_.has("SUCC MVNET_GET_IPALARMOUTCFG-0[1-1] "));
  // Entry 2 is IP device 2 % 2 + 1 = 1, alarm 2 / 2 + 1 = 2, matching the piece 2[1-2] in the log.
  EXPECT_EQ(out->ipAlarmInCfg.inputs[2].ipDeviceNumber, 1);
  MVNET_Logout_V30(id);

  MVNET_IPALARMINFO all[128] = {};
  // Wide numbers make the text overflow: 10 pieces of 9 characters, 90 of 10 and 28 of 11 come to
  // 1298, so a limit of 1024 has to cut it.
  for (int n = 0; n < 128; ++n) all[n] = {32, 255, {}};
  std::string text = client::IpAlarmText(all, 128, 1024);
  EXPECT_LT(text.size(), 1024u);
  EXPECT_EQ(text.back(), ']');  // whole pieces only
  EXPECT_EQ(text.rfind("[32-255]"), text.size() - 8);
}

// Login-all: one thread per device builds its entry privately and publishes it whole under the
// table lock, while a reader takes entries under the same lock and never sees one half rebuilt.
TEST_F(DeviceLogin, ParallelLoginsPublishWholeEntries) {
  constexpr int kDevices = 48;
  std::vector<mvdevsim::DeviceConfig> devices(kDevices, device(4, 2));
  start(devices);
  for (int i = 0; i < kDevices; ++i) g_DeviceTable[i] = entryFor(static_cast<size_t>(i));
  std::mutex table;
  std::atomic<int> published{0};
  std::atomic<bool> torn{false};
  std::vector<std::jthread> threads;
  for (int i = 0; i < kDevices; ++i) {
    threads.emplace_back([&, i] {
      DEVICE_RECORD current;
      {
        // The lock covers just the copy, so the slow network logins can run side by side.
        std::lock_guard lk(table);
        current = g_DeviceTable[i];
      }
      auto out = std::make_unique<DEVICE_RECORD>();
      // A failed login publishes nothing, which leaves published short of kDevices and fails the
      // test.
      if (client::LoginIntoCopy(current, i, *out, log_, nullptr) < 0) return;
      std::lock_guard lk(table);
      g_DeviceTable[i] = *out;
      ++published;
    });
  }
  auto reader = std::jthread([&](std::stop_token st) {
    while (!st.stop_requested()) {
      for (int i = 0; i < kDevices; ++i) {
        std::lock_guard lk(table);
        const DEVICE_RECORD& d = g_DeviceTable[i];
        // A logged-in entry must show 4 + 2 = 6 channels and the name of its second IP channel at
        // 32 + 1. A mix of old and new data breaks one of the two.
        if (d.loginId >= 0 && (d.channelCount != 6 || std::strcmp(d.channels[33].name, "IPCamera2")))
          torn = true;
        if (d.loginId < 0 && d.channelCount != 1) torn = true;
      }
    }
  });
  // Destroying the jthreads joins them. The reader is stopped only after that, so it runs
  // alongside the logins until the last one is published.
  threads.clear();
  reader.request_stop();
  reader.join();
  EXPECT_EQ(published.load(), kDevices);
  EXPECT_FALSE(torn.load());
  for (int i = 0; i < kDevices; ++i) {
    EXPECT_GE(g_DeviceTable[i].loginId, 0) << i;
    EXPECT_EQ(g_DeviceTable[i].deviceIndex, i);
    MVNET_Logout_V30(g_DeviceTable[i].loginId);
  }
}

// Calls the rebuild directly, without a simulator. Operator settings must survive, while state
// tied to the earlier session (alarm handle, recording flag) is cleared.
TEST(DeviceEntry, LoginKeepsOperatorFieldsAndClampsCounts) {
  auto old = std::make_unique<DEVICE_RECORD>();
  std::strcpy(old->name, "front");
  std::strcpy(old->address, "10.0.0.9");
  std::strcpy(old->userName, "admin");
  std::strcpy(old->password, "pw");
  old->port = 8100;
  old->alarmHandle = 5;
  // The top bit is set, so the value is negative as int32_t and must come through unchanged.
  old->channels[3].linkMode = static_cast<int32_t>(0x80000001u);
  old->channels[3].jpegSize = 2;
  old->channels[3].jpegQuality = 0;
  old->channels[3].recording = 1;
  MVNET_DEVICEINFO_V30 info{};
  std::memset(info.serialNumber, 'S', sizeof(info.serialNumber));  // no terminator
  info.analogChannelCount = 200;
  info.ipChannelCount = 40;
  info.startChannel = 1;
  info.deviceType = 3;
  // The entry rebuilt in place from itself.
  client::RebuildEntryFromLogin(*old, *old, 4, 17, info);
  EXPECT_EQ(old->loginId, 17);
  EXPECT_EQ(old->deviceIndex, 4);
  EXPECT_STREQ(old->name, "front");
  EXPECT_STREQ(old->address, "10.0.0.9");
  EXPECT_STREQ(old->password, "pw");
  EXPECT_EQ(old->port, 8100);
  EXPECT_EQ(old->alarmHandle, -1);
  // 200 analogue channels are clamped to 32 and 40 IP channels to 32, giving 64 in total.
  EXPECT_EQ(old->channelCount, 64);
  EXPECT_EQ(old->ipChannelCount, 32);
  // All 48 source bytes are 'S', so the copy has to supply its own terminator.
  EXPECT_EQ(std::string(old->serialNumber), std::string(48, 'S'));
  EXPECT_EQ(old->channels[3].linkMode, static_cast<int32_t>(0x80000001u));
  EXPECT_EQ(old->channels[3].jpegSize, 2);
  EXPECT_EQ(old->channels[3].jpegQuality, 0);
  EXPECT_EQ(old->channels[3].recording, 0);
  // The clamped counts never reach past the table.
  client::BuildChannelTable(*old, 4);
  // Entries 31 and 63 are the last of the analogue and IP halves, so both are filled right to the
  // end.
  EXPECT_STREQ(old->channels[31].name, "Camera32");
  EXPECT_STREQ(old->channels[63].name, "IPCamera32");
}

// A logged-out device shows 1 whatever its other flags. Once logged in the icon is 2, plus 1 if
// armed, plus 2 on alarm: all three give 5.
TEST(TreeIcons, DeviceAndChannelStates) {
  const struct {
    bool logged, armed, alarm;
    int icon;
  } devices[] = {{false, false, false, 1}, {false, true, true, 1}, {true, false, false, 2},
                 {true, true, false, 3},   {true, false, true, 4}, {true, true, true, 5}};
  for (const auto& d : devices)
    EXPECT_EQ(client::DeviceTreeIcon(d.logged, d.armed, d.alarm), d.icon)
        << d.logged << d.armed << d.alarm;
  // Without an alarm the icon is 6, plus 1 for preview, plus 2 for recording. An alarm gives 10,
  // 11 with preview and 12 with preview and recording; alarm and recording without preview gives
  // 6.
  const struct {
    bool preview, recording, alarm;
    int icon;
  } channels[] = {{false, false, false, 6}, {true, false, false, 7}, {false, true, false, 8},
                  {true, true, false, 9},   {false, false, true, 10}, {true, false, true, 11},
                  {true, true, true, 12},   {false, true, true, 6}};
  for (const auto& c : channels)
    EXPECT_EQ(client::ChannelTreeIcon(c.preview, c.recording, c.alarm), c.icon)
        << c.preview << c.recording << c.alarm;
}

}  // namespace
