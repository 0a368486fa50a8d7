// A simulated device for tests: a recorder on 127.0.0.1 with a port the simulator picks, the
// user admin / 12345 and `analogChannels` cameras from channel 1. Tests set what else they need
// (type, serial, IP channels, alarms, users, ...) on the copy they get.
#pragma once

#include <mvdevsim/sim.h>

#include <string>

namespace testsupport {

constexpr const char* kSimUser = "admin";
constexpr const char* kSimPassword = "12345";

inline mvdevsim::DeviceConfig simDevice(const std::string& name, int analogChannels = 4,
                                        int deviceType = 3) {
  mvdevsim::DeviceConfig d;
  d.address = "127.0.0.1";
  d.port = 0;
  d.name = name;
  d.deviceType = deviceType;
  d.analogChannels = analogChannels;
  d.startChannel = 1;
  d.users = {{kSimUser, kSimPassword}};
  return d;
}

}  // namespace testsupport
