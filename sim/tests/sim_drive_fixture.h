// A simulator with the library logged in to its first device (sim_login_fixture.h), and a fresh
// folder of the test's own as drive D:, where the client's downloads and saved files go.
#pragma once

#include <win/files.h>

#include <filesystem>
#include <string>
#include <utility>

#include <unistd.h>

#include "sim_login_fixture.h"

namespace simtest {

class SimDriveTest : public SimLoginTest {
 protected:
  // stem: the start of the folder's name (the process id follows, so parallel runs do not meet).
  SimDriveTest(mvdevsim::SimConfig config, std::string stem)
      : SimLoginTest(std::move(config)), stem_(std::move(stem)) {}
  void SetUp() override {
    SimLoginTest::SetUp();
    if (HasFatalFailure()) return;
    dir_ = std::filesystem::temp_directory_path() / (stem_ + std::to_string(::getpid()));
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
    win::drives::set('D', dir_.string());
  }
  void TearDown() override {
    SimLoginTest::TearDown();
    win::drives::remove('D');
    if (!dir_.empty()) std::filesystem::remove_all(dir_);
  }
  std::filesystem::path dir_;

 private:
  std::string stem_;
};

}  // namespace simtest
