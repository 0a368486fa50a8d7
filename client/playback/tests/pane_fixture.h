// The playback pane on the real windows (offscreen), against mvdevsim on loopback with scripted
// prompts and the manual clock driving the pages' timers: what every page test shares.
#pragma once

#include <dlg_playback.h>

#include <fake_main_window.h>
#include <mvdevsim/sim.h>
#include <win/clock.h>
#include <win/files.h>

#include <gtest/gtest.h>
#include <testsupport/psnr.h>
#include <testsupport/sim_device.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

namespace pane_test {

namespace fs = std::filesystem;
constexpr UINT kHost = 9241;
constexpr int64_t kNowMs = 1797415200000LL;  // 2026-12-16 10:00:00 local

inline mvdevsim::Recording rec(int32_t ch, uint32_t hour, uint32_t minute, uint32_t seconds,
                               uint32_t type, bool locked = false) {
  mvdevsim::Recording r;
  r.channel = ch;
  r.start = DEVICE_TIME{2026, 12, 16, hour, minute, 0};
  r.seconds = seconds;
  r.type = type;
  r.locked = locked;
  return r;
}

inline std::vector<uint8_t> readFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// The luma of a shown picture (BGRX), as the scene's oracle pictures have it.
template <class Frame>
std::vector<uint8_t> lumaOf(const Frame& f) {
  std::vector<uint8_t> y(static_cast<size_t>(f.width) * f.height);
  for (size_t i = 0; i < y.size(); ++i) {
    const uint8_t* px = &f.bgrx[i * 4];
    y[i] = static_cast<uint8_t>(
        std::clamp(16 + (65.738 * px[2] + 129.057 * px[1] + 25.064 * px[0]) / 256, 0.0, 255.0));
  }
  return y;
}
// The best PSNR of a CIF picture's luma against the first `frames` pictures of a channel's scene
// from `startSeconds` of the day.
inline double bestScenePsnr(const std::vector<uint8_t>& y, int channel, uint32_t startSeconds,
                            int frames = 60) {
  double best = 0;
  for (int i = 0; i < frames; ++i)
    best = std::max(best, testsupport::psnr(y, mvdevsim::livePicture(channel, 352, 288, i, startSeconds).y));
  return best;
}

// A device of 4 analogue and 4 IP channels from channel 1, logged in as device 0 of the table.
class PaneFixture : public ::testing::Test {
 protected:
  explicit PaneFixture(mvdevsim::DeviceConfig c) : sim_(mvdevsim::SimConfig{{std::move(c)}}) {}
  void SetUp() override {
    mfc::ensureApplication();
    ResetClientRecords();
    ASSERT_TRUE(sim_.start(&err_)) << err_;
    ASSERT_TRUE(MVNET_Init());
    MVNET_DEVICEINFO_V30 info{};
    DEVICE_RECORD& d = g_DeviceTable[0];
    d.deviceIndex = 0;
    d.loginId = MVNET_Login_V30("127.0.0.1", sim_.port(0), "admin", "12345", &info);
    ASSERT_GE(d.loginId, 0);
    std::strcpy(d.address, "127.0.0.1");
    d.channelCount = 8;
    d.ipChannelCount = 4;
    d.startChannel = 1;
    for (int i = 0; i < 8; ++i) std::snprintf(d.channels[i].name, sizeof(d.channels[i].name), "cam%d", i);
    main_.curDevice = 0;
    main_.curChannel = 0;
    dir_ = fs::temp_directory_path() / ("pb_page_" + std::to_string(::getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "dl");
    fs::create_directories(dir_ / "pic");
    win::drives::set('D', dir_.string());
    std::strcpy(LOCAL_SETTINGS.downloadDir, "D:\\dl");
    std::strcpy(LOCAL_SETTINGS.pictureDir, "D:\\pic");
    win::clock::useManual(1000, kNowMs);
  }
  void TearDown() override {
    win::clock::useReal();
    MVNET_Cleanup();
    sim_.stop();
    win::drives::remove('D');
    fs::remove_all(dir_);
  }
  // Runs body with the pane created inside a modal host, as the main window holds it.
  void withPane(const std::function<void(CDlgPlayBack&)>& body) {
    prompts_.onModal[kHost] = [&](CDialog& host) {
      CDlgPlayBack pane;
      ASSERT_TRUE(pane.Create(IDD_DLG_PLAYBACK, &host));
      pane.ShowWindow(SW_SHOW);
      pane.ShowCurrentPage();
      body(pane);
      pane.StopAllPlayback();
      pane.m_dlgPlayRemoteFile.StopDownloadAtExit();
      pane.m_dlgPlayRemoteTime.StopDownloadAtExit();
      pane.DestroyWindow();
      host.EndDialog(IDOK);
    };
    CDialog host(kHost);
    EXPECT_EQ(host.DoModal(), IDOK);
  }
  // Makes page `page` the current one, as the tab row does.
  static void showPage(CDlgPlayBack& pane, int page) {
    pane.m_tabPlayBack.SetCurSel(page);
    LRESULT r = 0;
    pane.OnSelChangeTab(nullptr, &r);
  }
  bool logged(int level, const std::string& text) const {
    return std::any_of(main_.logs.begin(), main_.logs.end(),
                       [&](const auto& l) { return l.level == level && l.text == text; });
  }
  // The manual clock moves on; the timers that fell due run.
  static void tick(int ms) {
    win::clock::advance(ms);
    mfc::processEvents(20);
  }
  // Steps the manual clock by `step` ms until cond holds, letting the library's threads work.
  static bool advanceUntil(const std::function<bool()>& cond, int step, int maxSteps = 400) {
    for (int i = 0; i < maxSteps; ++i) {
      if (cond()) return true;
      tick(step);
      std::this_thread::sleep_for(std::chrono::milliseconds(10));  // the device's pace is real time
    }
    return cond();
  }

  mfc::ScriptedPrompts prompts_;
  client::testing::FakeMainWindow main_;
  mvdevsim::Simulator sim_;
  std::string err_;
  fs::path dir_;
};

}  // namespace pane_test
