// A simulator started with the test's devices and the network library logged in to its first
// one, for tests of the library against the simulator on loopback.
#pragma once

#include <MVNetSDK.h>
#include <mvdevsim/sim.h>

#include <gtest/gtest.h>
#include <testsupport/sim_device.h>

#include <string>
#include <utility>

namespace simtest {

class SimLoginTest : public ::testing::Test {
 protected:
  explicit SimLoginTest(mvdevsim::SimConfig config) : sim_(std::move(config)) {}
  void SetUp() override {
    std::string err;
    ASSERT_TRUE(sim_.start(&err)) << err;
    ASSERT_TRUE(MVNET_Init());
    beforeLogin();
    MVNET_DEVICEINFO_V30 info{};
    id_ = MVNET_Login_V30("127.0.0.1", sim_.port(0), testsupport::kSimUser,
                          testsupport::kSimPassword, &info);
    ASSERT_GE(id_, 0);
  }
  void TearDown() override {
    MVNET_Cleanup();
    sim_.stop();
  }
  // What a test sets on the library before it logs in (callbacks that must see the login).
  virtual void beforeLogin() {}
  mvdevsim::Simulator sim_;
  LONG id_ = -1;
};

}  // namespace simtest
