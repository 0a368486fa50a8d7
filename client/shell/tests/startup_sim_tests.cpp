// The start-up device probe against the device simulator.
#include <shell/client_helpers.h>
#include <shell/client_records.h>
#include <shell/startup.h>

#include <MVNetSDK.h>
#include <mvdevsim/sim.h>

#include <gtest/gtest.h>
#include <testsupport/sim_device.h>

namespace {

using mvdevsim::Event;

// Runs the probe over a real local connection to a simulated device with eight channels of its own
// and two IP channels. Tests read the outcome in two places: entry 0 of the device table and the
// simulator's event list.
class StartupProbe : public ::testing::Test {
 protected:
  void SetUp() override {
    mvdevsim::DeviceConfig d = testsupport::simDevice("sim", 8);
    d.serial = "MV0820080430001";
    d.ipChannels = 2;
    d.alarmIn = 4;
    d.alarmOut = 2;
    d.disks = 1;
    d.audioChannels = 1;
    sim_ = std::make_unique<mvdevsim::Simulator>(mvdevsim::SimConfig{{d}});
    ASSERT_TRUE(sim_->start());
    ResetClientRecords();
    MVNET_Init();
  }
  // The SDK is shut down while the simulator is still running, the reverse of the order in SetUp.
  void TearDown() override {
    MVNET_Cleanup();
    sim_->stop();
  }
  // Builds the line as address, name, Base64 password and port. The port is asked of the running
  // simulator, so this works only after SetUp has started it.
  COMMAND_LINE_VALUES cmd(const char* password) {
    std::string line = "127.0.0.1 前门 " + Base64Encode(password) + " " +
                       std::to_string(sim_->port(0));
    return ParseCommandLine(line, "");
  }
  std::unique_ptr<mvdevsim::Simulator> sim_;
};

TEST_F(StartupProbe, FillsEntryZeroAndLogsOutAgain) {
  ASSERT_TRUE(client::ProbeStartupDevice(cmd("12345"), "admin"));
  // Login and logout are the first two events; the third is awaited, but its kind is not checked.
  ASSERT_TRUE(sim_->waitForEvents(0, 3, 5000));
  auto ev = sim_->events(0);
  EXPECT_EQ(ev[0].kind, Event::LoginOk);
  EXPECT_EQ(ev[0].user, "admin");
  EXPECT_EQ(ev[1].kind, Event::Logout);
  const DEVICE_RECORD& d = g_DeviceTable[0];
  EXPECT_EQ(d.deviceIndex, 0);
  EXPECT_EQ(d.loginId, -1);  // the probe's login is not kept
  EXPECT_STREQ(d.name, "前门");
  EXPECT_STREQ(d.address, "127.0.0.1");
  EXPECT_STREQ(d.userName, "admin");
  // The command line carried the password in Base64; the table holds it decoded.
  EXPECT_STREQ(d.password, "12345");
  EXPECT_STREQ(d.serialNumber, "MV0820080430001");
  EXPECT_STREQ(d.multicastAddress, "0.0.0.0");
  // The eight channels and the two IP channels together, so indexes 0 to 9 are filled and index 10
  // keeps its reset value.
  EXPECT_EQ(d.channelCount, 10);
  EXPECT_EQ(d.ipChannelCount, 2);
  EXPECT_EQ(d.startChannel, 1);
  EXPECT_EQ(d.deviceType, 3);
  EXPECT_EQ(d.alarmInCount, 4);
  EXPECT_EQ(d.alarmOutCount, 2);
  EXPECT_EQ(d.diskCount, 1);
  EXPECT_EQ(d.audioChannelCount, 1);
  EXPECT_EQ(d.port, sim_->port(0));
  for (int i = 0; i < 10; ++i) {
    EXPECT_EQ(d.channels[i].channelIndex, i);
    EXPECT_EQ(d.channels[i].enabled, 1);
    EXPECT_STREQ(d.channels[i].name, "Camera1");
  }
  EXPECT_EQ(d.channels[10].channelIndex, -1);
  // Besides logging out, the probe must have closed its connection.
  EXPECT_EQ(sim_->openLinks(0), 0);
}

TEST_F(StartupProbe, LeavesEntryZeroFreeWhenItCannotLogIn) {
  const struct {
    const char* user;
    const char* password;
    // Whether the device sees a login at all. With an empty user or password the probe gives up
    // before that, so the event list must stay empty.
    bool attempted;
  } cases[] = {{"admin", "wrong", true}, {"", "12345", false}, {"admin", "", false}};
  for (const auto& c : cases) {
    // Drops the previous case's events, which would otherwise satisfy the wait or break the check
    // for an empty list.
    sim_->clearEvents(0);
    EXPECT_FALSE(client::ProbeStartupDevice(cmd(c.password), c.user)) << c.user << c.password;
    EXPECT_EQ(g_DeviceTable[0].channelCount, -1);
    EXPECT_EQ(g_DeviceTable[0].deviceIndex, -1);
    if (c.attempted) {
      ASSERT_TRUE(sim_->waitForEvents(0, 1, 5000));
      EXPECT_EQ(sim_->events(0)[0].kind, Event::LoginFailed);
    } else {
      EXPECT_TRUE(sim_->events(0).empty());
    }
  }
}

}  // namespace
