/*
 * Checks how configuration text becomes the simulator's list of devices, and how bad text is
 * refused. Most tests hand a string to parseConfig, and the last one loads a file through
 * loadConfig. The result tests false on a refusal, and the error string then gives the reason,
 * with a line number where a single line is to blame. No simulator is started and the tests share
 * no state.
 */
#include <mvdevsim/sim.h>

#include <gtest/gtest.h>

namespace {

TEST(SimConfig, ReadsDevicesWithTheirUsers) {
  std::string err;
  auto cfg = mvdevsim::parseConfig(R"(# two devices
[device1]
address = 127.0.0.2
port = 8001
type = 3
name = 前门
serial = SN1
channels = 8
startChannel = 1
ipChannels = 2
alarmIn = 4
alarmOut = 2
disks = 1
user = admin:12345
user = guest:a:b

[device2]
name = second
)", &err);
  ASSERT_TRUE(cfg) << err;
  ASSERT_EQ(cfg->devices.size(), 2u);
  const auto& d = cfg->devices[0];
  EXPECT_EQ(d.address, "127.0.0.2");
  EXPECT_EQ(d.port, 8001);
  EXPECT_EQ(d.deviceType, 3);
  EXPECT_EQ(d.name, "前门");
  EXPECT_EQ(d.analogChannels, 8);
  EXPECT_EQ(d.ipChannels, 2);
  ASSERT_EQ(d.users.size(), 2u);
  EXPECT_EQ(d.users[1].name, "guest");
  EXPECT_EQ(d.users[1].password, "a:b");  // only the first colon splits
  // The second section gives only a name. Its port and address are the defaults, not the values
  // set in the section before it.
  EXPECT_EQ(cfg->devices[1].port, 8000);
  EXPECT_EQ(cfg->devices[1].address, "127.0.0.1");
}

TEST(SimConfig, RefusesBadFiles) {
  const struct {
    const char* text;
    const char* why;
  } cases[] = {
      {"", "no [device] section"},
      {"name = x\n", "line 1: key outside a [device] section"},
      {"[device]\nchannels = 33\n", "line 2: bad value for channels"},
      {"[device]\nport = 8000x\n", "line 2: bad value for port"},
      {"[device]\nuser = admin\n", "line 2: user needs name:password"},
      {"[device]\ncolour = red\n", "line 2: unknown key colour"},
      {"[other]\n", "line 1: unknown section [other]"},
      {"[device\n", "line 1: unterminated section"},
      {"[device]\naccessPoint = net, 2, 0, 1, 50, 54\n", "line 2: bad value for accessPoint"},
      {"[device]\naccessPoint = net, 0, 3, 1, 50, 54\n", "line 2: bad value for accessPoint"},
      {"[device]\naccessPoint = net, 0, 0, 15, 50, 54\n", "line 2: bad value for accessPoint"},
      {"[device]\naccessPoint = net, 0, 0, 1, 101, 54\n", "line 2: bad value for accessPoint"},
      {"[device]\naccessPoint = , 0, 0, 1, 50, 54\n", "line 2: bad value for accessPoint"},
      {"[device]\naccessPoint = 0123456789012345678901234567890123, 0, 0, 1, 50, 54\n",
       "line 2: bad value for accessPoint"},
      {"[device]\naccessPoint = net, 0, 0, 1, 50\n", "line 2: bad value for accessPoint"},
  };
  // Messages are compared in full, with lines counted from 1. The accessPoint cases each spoil one
  // field: mode 2, security 3, channel 15, strength 101, an empty name, a name of 34 characters,
  // and a missing rate.
  for (const auto& c : cases) {
    std::string err;
    EXPECT_FALSE(mvdevsim::parseConfig(c.text, &err)) << c.text;
    EXPECT_EQ(err, c.why) << c.text;
  }
}

// Access points: each line one, in order; twenty at most (the record holds no more).
TEST(SimConfig, AccessPointLines) {
  std::string text = "[device]\naccessPoint = Lobby, 1, 2, 6, 92, 54\n";
  // The error pointer may be null when the caller doesn't want the reason.
  auto cfg = mvdevsim::parseConfig(text, nullptr);
  ASSERT_TRUE(cfg);
  ASSERT_EQ(cfg->devices[0].accessPoints.size(), 1u);
  const mvdevsim::AccessPoint& a = cfg->devices[0].accessPoints[0];
  EXPECT_EQ(a.ssid, "Lobby");
  EXPECT_EQ(a.mode, 1u);
  EXPECT_EQ(a.security, 2u);
  EXPECT_EQ(a.channel, 6u);
  EXPECT_EQ(a.strength, 92u);
  EXPECT_EQ(a.rate, 54u);
  for (int i = 1; i < 20; ++i) text += "accessPoint = net" + std::to_string(i) + ", 0, 0, 1, 50, 54\n";
  ASSERT_TRUE(mvdevsim::parseConfig(text, nullptr));
  std::string err;
  EXPECT_FALSE(mvdevsim::parseConfig(text + "accessPoint = one-more, 0, 0, 1, 50, 54\n", &err));
  EXPECT_EQ(err, "line 22: bad value for accessPoint");
}

// The path comes from the build as a macro. A device without users would let nobody log in, so
// each one must have at least one.
TEST(SimConfig, ShippedDefaultFileLoads) {
  std::string err;
  auto cfg = mvdevsim::loadConfig(MVDEVSIM_DEFAULT_CONFIG, &err);
  ASSERT_TRUE(cfg) << err;
  EXPECT_GE(cfg->devices.size(), 2u);
  for (const auto& d : cfg->devices) EXPECT_FALSE(d.users.empty()) << d.name;
}

}  // namespace
