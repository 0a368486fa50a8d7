// The device tools' tests: three simulated devices (a recorder "rec", a type-90 recorder "nvr",
// and "off", which stays logged out), entries 0..2 of the device table, drive C: in a folder of
// the test's own, and each dialog run modally with the test's steps inside it.
#pragma once

#include <fake_main_window.h>

#include <MVNetSDK.h>
#include <mfc/simulate.h>
#include <mvdevsim/sim.h>
#include <win/files.h>

#include <gtest/gtest.h>
#include <testsupport/sim_device.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace tools_tests {

namespace fs = std::filesystem;

// Builds the client's state for a dialog test: SetUp points drive C: at a fresh folder, starts the
// simulator, fills the device table from the simulated devices and logs two of them in. A test
// hands its steps to `run`, then reads what reached a device through `requests` and `writes`, and
// what the client reported through `logged` and `boxes`. Table entry d and simulated device d are
// the same device, and the helpers' indexes rely on that pairing.
class ToolsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    mfc::ensureApplication();
    ResetClientRecords();
    // The process ID keeps test programs running side by side out of each other's folder; the
    // removal below clears what an earlier process with the same ID left.
    dir_ = fs::temp_directory_path() / ("mv_tools_gui_" + std::to_string(::getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    win::drives::set('C', dir_.string());
    auto rec = testsupport::simDevice("rec", 4);
    auto nvr = testsupport::simDevice("nvr", 4, 90);
    nvr.address = "127.0.0.2";
    auto off = testsupport::simDevice("off", 2);
    off.address = "127.0.0.3";
    sim_ = std::make_unique<mvdevsim::Simulator>(mvdevsim::SimConfig{{rec, nvr, off}});
    ASSERT_TRUE(sim_->start());
    for (size_t i = 0; i < 3; ++i) sim_->setRestartDelayMs(i, 50);
    ASSERT_TRUE(MVNET_Init());
    for (int d = 0; d < 3; ++d) {
      DEVICE_RECORD& r = g_DeviceTable[d];
      const auto& cfg = sim_->device(static_cast<size_t>(d));
      r.deviceIndex = d;
      r.deviceType = cfg.deviceType;
      r.channelCount = cfg.analogChannels;
      r.startChannel = 1;
      std::snprintf(r.name, sizeof(r.name), "%s", cfg.name.c_str());
      std::snprintf(r.address, sizeof(r.address), "%s", cfg.address.c_str());
      for (int c = 0; c < cfg.analogChannels; ++c) {
        r.channels[c].deviceIndex = d;
        r.channels[c].channelIndex = c;
        r.channels[c].enabled = 1;
      }
      // Entry 2 gets a name, an address and channels but no login, which gives the dialogs a
      // listed device that they must leave alone.
      if (d < 2) {
        MVNET_DEVICEINFO_V30 info{};
        r.loginId = MVNET_Login_V30(cfg.address.c_str(), sim_->port(static_cast<size_t>(d)), testsupport::kSimUser,
                                    testsupport::kSimPassword, &info);
        ASSERT_GE(r.loginId, 0);
      }
    }
    main_.curDevice = 0;
  }
  void TearDown() override {
    // A test may have switched to the manual clock, which would otherwise stay frozen for the
    // tests after it.
    win::clock::useReal();
    MVNET_Cleanup();
    sim_->stop();
    // Drops the mapping of C: set up for this test before the folder behind it is removed.
    win::drives::reload();
    ResetClientRecords();
    fs::remove_all(dir_);
  }
  // Runs `steps` inside the dialog once it is shown, then ends it.
  template <class Dlg>
  void run(Dlg& dlg, UINT id, const std::function<void(Dlg&)>& steps) {
    // `id` must be the template of Dlg itself, as the cast inside is unchecked. The dialog object
    // belongs to the caller, so its members can still be read after this returns.
    prompts_.onModal[id] = [&](CDialog& shown) {
      steps(static_cast<Dlg&>(shown));
      shown.EndDialog(IDCANCEL);
    };
    dlg.DoModal();
  }
  static void click(CDialog& d, UINT id) { static_cast<CButton*>(d.GetDlgItem(id))->Click(); }
  static bool enabled(CDialog& d, UINT id) { return d.GetDlgItem(id)->IsWindowEnabled() != FALSE; }
  static std::string text(CDialog& d, UINT id) {
    CString t;
    d.GetDlgItemText(id, t);
    return t.GetString();
  }
  // The tree's items: root first, then the devices in order.
  static std::vector<HTREEITEM> items(CTreeCtrl& tree) {
    // Table entry d sits at index d + 1, so index 3 is "off". Only direct children of the root are
    // walked.
    std::vector<HTREEITEM> out{tree.GetRootItem()};
    for (HTREEITEM c = tree.GetChildItem(out[0]); c; c = tree.GetNextSiblingItem(c)) out.push_back(c);
    return out;
  }
  // One number per item in the order of `items`: {1, 1, 0, 0} means that the root and "rec" are
  // checked.
  static std::vector<int> checks(CTreeCtrl& tree) {
    std::vector<int> out;
    for (HTREEITEM i : items(tree)) out.push_back(tree.GetCheck(i) ? 1 : 0);
    return out;
  }
  static int image(CTreeCtrl& tree, HTREEITEM item) {
    int image = -1, selected = -1;
    tree.GetItemImage(item, image, selected);
    return image;
  }
  // Device requests of one operation a device was asked.
  size_t requests(size_t dev, uint32_t op) {
    auto ev = sim_->events(dev);
    return static_cast<size_t>(std::count_if(ev.begin(), ev.end(), [&](const mvdevsim::Event& e) {
      return e.kind == mvdevsim::Event::DeviceRequest && e.command == op;
    }));
  }
  size_t writes(size_t dev, uint32_t command) {
    auto w = sim_->configWrites(dev);
    return static_cast<size_t>(
        std::count_if(w.begin(), w.end(), [&](const auto& x) { return x.command == command; }));
  }
  bool logged(int level, const std::string& line) const {
    // Level and text must match in the same entry, and the text as a whole, so a longer line that
    // merely contains it does not count.
    return std::any_of(main_.logs.begin(), main_.logs.end(),
                       [&](const auto& l) { return l.level == level && l.text == line; });
  }
  std::vector<std::string> boxes() const { return prompts_.boxTexts(); }
  fs::path dir_;
  std::unique_ptr<mvdevsim::Simulator> sim_;
  client::testing::FakeMainWindow main_;
  mfc::ScriptedPrompts prompts_;
};

}  // namespace tools_tests
