// The host with its device-wide pages against simulated devices: devices 0..n-1 of the table
// logged in to the simulator's devices, the host inside a modal frame as the main window holds it,
// and what reached each device from its journal of writes.
#pragma once

#include <mfc/simulate.h>

#include "sim_host_fixture.h"

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace devpages {

constexpr UINT kFrame = 9202;

class DevicePages : public cfgtest::SimHostTest {
 protected:
  DevicePages() : SimHostTest(kFrame) {}
  using SimHostTest::start;
  void start() {
    auto c = testsupport::simDevice("devpage", 4);
    c.serial = "SN-DEVPAGE";
    c.users.push_back({"guest", "guest1"});
    start({c});
  }
  // Table entry i logged in to simulated device i; it becomes the current device.
  void login(int i, const char* user = testsupport::kSimUser,
             const char* password = testsupport::kSimPassword) {
    std::snprintf(g_DeviceTable[i].userName, sizeof(g_DeviceTable[i].userName), "%s", user);
    loginEntry(i, {0, 1, 2, 3}, user, password);
  }
  static std::string text(CDialog& d, UINT id) {
    CString t;
    d.GetDlgItemText(id, t);
    return t.str();
  }
  static bool visible(CDialog& d, UINT id) { return d.GetDlgItem(id)->IsWindowVisible(); }
  static bool enabled(CDialog& d, UINT id) { return d.GetDlgItem(id)->IsWindowEnabled(); }
  // The write commands that reached device i, in order.
  std::vector<uint32_t> written(size_t i) const {
    std::vector<uint32_t> out;
    for (const auto& w : sim_->configWrites(i)) out.push_back(w.command);
    return out;
  }
  std::vector<uint8_t> lastWrite(size_t i, uint32_t command) const {
    std::vector<uint8_t> out;
    for (const auto& w : sim_->configWrites(i))
      if (w.command == command) out = w.bytes;
    return out;
  }
  std::string lastBox() const {
    auto t = prompts_.boxTexts();
    return t.empty() ? std::string() : t.back();
  }
};

}  // namespace devpages
