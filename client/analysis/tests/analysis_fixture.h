// The analysis dialogs' tests: a simulated analyser (type 62 with two analysis channels unless
// a test gives another device) on loopback, logged in through the network library, its
// device-table entry and the main window's analysis records as the main window's analysis button
// reads them, and scripted prompts.
#pragma once

#include <MVNetSDK.h>
#include <mfc/mfc.h>
#include <mvdevsim/sim.h>
#include <mvnet/commands.h>

#include <QImage>
#include <QWidget>

#include <gtest/gtest.h>
#include <testsupport/sim_device.h>

#include <fake_main_window.h>

#include <cstring>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

namespace analysis_test {

constexpr int kDevice = 0;

inline mvdevsim::SimConfig analyserConfig() {
  auto d = testsupport::simDevice("vca62", 4, 62);
  d.vcaChannels = 2;
  d.alarmOut = 4;
  d.sceneStartSeconds = 10 * 3600;
  return mvdevsim::SimConfig{{d}};
}

// Scripted prompts that also note the thread of every box: boxes come from the GUI thread only,
// whatever a draw callback on the library's thread asked for.
class GuiThreadPrompts : public mfc::ScriptedPrompts {
 public:
  int messageBox(const mfc::MessageBoxRequest& r) override {
    if (std::this_thread::get_id() != gui_) ++offThread;
    return ScriptedPrompts::messageBox(r);
  }
  int offThread = 0;

 private:
  std::thread::id gui_ = std::this_thread::get_id();
};

class AnalysisDialogTest : public ::testing::Test {
 protected:
  AnalysisDialogTest() = default;
  // Another device in the table's first entry: its simulator and its type.
  AnalysisDialogTest(mvdevsim::SimConfig config, int type) : sim_(std::move(config)), type_(type) {}
  void SetUp() override {
    mfc::ensureApplication();
    ResetClientRecords();
    std::string err;
    ASSERT_TRUE(sim_.start(&err)) << err;
    ASSERT_TRUE(MVNET_Init());
    MVNET_DEVICEINFO_V30 info{};
    login_ = MVNET_Login_V30("127.0.0.1", sim_.port(0), testsupport::kSimUser,
                             testsupport::kSimPassword, &info);
    ASSERT_GE(login_, 0);
    DEVICE_RECORD& dev = g_DeviceTable[kDevice];
    dev.deviceIndex = kDevice;
    dev.loginId = login_;
    dev.deviceType = type_;
    dev.channelCount = 4;
    dev.startChannel = 1;
    dev.alarmOutCount = 4;
    main_.curDevice = kDevice;
    ASSERT_TRUE(MVNET_GetDeviceAbility(login_, 256, nullptr, 0,
                                       reinterpret_cast<char*>(&main_.vcaAbility), 44));
    DWORD got = 0;
    ASSERT_TRUE(MVNET_GetDVRConfig(login_, MVNET_GET_VCA_CTRLCFG, 0, &main_.vcaCtrlCfg, 148, &got));
  }
  void TearDown() override {
    EXPECT_EQ(prompts_.offThread, 0) << "a box from another thread than the GUI's";
    MVNET_Logout_V30(login_);
    MVNET_Cleanup();
    sim_.stop();
    ResetClientRecords();
  }
  template <class T>
  T deviceRecord(uint32_t command, int channel) {
    T r{};
    auto bytes = sim_.record(0, command, channel);
    EXPECT_EQ(bytes.size(), sizeof(T));
    if (bytes.size() == sizeof(T)) std::memcpy(&r, bytes.data(), sizeof(T));
    return r;
  }
  template <class T>
  void setDeviceRecord(uint32_t command, int channel, const T& r) {
    ASSERT_TRUE(sim_.setRecord(0, command, channel,
                               std::span(reinterpret_cast<const uint8_t*>(&r), sizeof(T))));
  }
  static QImage grab(CWnd& w) {
    mfc::processEvents(20);
    return w.widget()->grab().toImage().convertToFormat(QImage::Format_RGB32);
  }
  // Pixels of `rgb` (within 40 on each channel) along row y between x0 and x1.
  static int colourRun(const QImage& img, int y, int x0, int x1, QRgb rgb) {
    int n = 0;
    for (int x = x0; x < x1 && x < img.width(); ++x) {
      QRgb p = img.pixel(x, y);
      if (std::abs(qRed(p) - qRed(rgb)) < 40 && std::abs(qGreen(p) - qGreen(rgb)) < 40 &&
          std::abs(qBlue(p) - qBlue(rgb)) < 40)
        ++n;
    }
    return n;
  }

  mvdevsim::Simulator sim_{analyserConfig()};
  int type_ = 62;
  client::testing::FakeMainWindow main_;
  GuiThreadPrompts prompts_;
  LONG login_ = -1;
};

}  // namespace analysis_test
