// The simulated devices in the real client's main window (offscreen): an alarm of a device that
// is not on the machine's first loopback address reaches the alarm list and the tree, and the
// decoder card's pictures reach the preview windows they are shown at.
#include <dlg_output.h>
#include <mirovar_dlg.h>

#include <shell/client_helpers.h>
#include <shell/device_login.h>

#include <MVNetSDK.h>
#include <mfc/simulate.h>
#include <mvdevsim/sim.h>
#include <tamcard_sim.h>

#include <QImage>
#include <QWidget>

#include <gtest/gtest.h>
#include <testsupport/psnr.h>

#include "main_window_fixture.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

namespace sim = mfc::simulate;
using Clock = std::chrono::steady_clock;

template <typename R>
std::vector<uint8_t> bytesOf(const R& r) {
  std::vector<uint8_t> v(sizeof(r));
  std::memcpy(v.data(), &r, sizeof(r));
  return v;
}

class BundledDevicesInTheClient : public mwtest::SimMainWindowTest {
 protected:
  void TearDown() override {
    SimMainWindowTest::TearDown();
    tamcard::resetCard(2, 4);
  }
  // Device entry 0 is the simulator's device 0 at its own address; the main window runs with it.
  void run(const std::function<void(CMirovarDlg&)>& check) {
    DEVICE_RECORD& r = mwtest::namedSimEntry(0, sim_->port(0));
    std::strcpy(r.address, sim_->device(0).address.c_str());
    mwtest::runMainWindow(prompts_, mwtest::closedPortCommandLine(), check);
  }
  // The alarm list's texts, oldest first.
  static std::vector<std::string> alarmRows(CMirovarDlg& dlg) {
    auto mw = mwtest::fields(dlg);
    std::vector<std::string> rows;
    for (int i = mw.m_listAlarm.GetItemCount() - 1; i >= 0; --i)
      rows.emplace_back(mw.m_listAlarm.GetItemText(i, 2).GetString());
    return rows;
  }
};

// A device on 127.0.0.9 pushes a motion alarm to the client's listener, as `alarm` of mvdevsim
// --control does: the client knows the device by the connection's peer, so the alarm is the
// device's, with its text in the alarm list and the alarm icons on its channel and itself.
TEST_F(BundledDevicesInTheClient, AlarmOfADeviceOffTheFirstLoopbackAddressIsListedAndMarked) {
  auto d = testsupport::simDevice("alarmer", 4);
  d.address = "127.0.0.9";
  d.serial = "SN9";
  start({d});
  run([&](CMirovarDlg& dlg) {
    auto mw = mwtest::fields(dlg);
    ASSERT_TRUE(sim::clickTreeItem(&mw.m_treeDevice, dlg.FindDeviceItem(0)));
    ASSERT_GE(g_DeviceTable[0].loginId, 0);
    MVNET_ALARMINFO_V30 motion{};
    motion.alarmType = 3;
    motion.channel[2] = 1;
    ASSERT_TRUE(sim_->sendAlarm(0, "127.0.0.1", static_cast<uint16_t>(LOCAL_SETTINGS.alarmListenPort),
                                0x4000, bytesOf(motion)));
    ASSERT_TRUE(mfc::pumpUntil([&] { return mw.m_listAlarm.GetItemCount() >= 2; }));
    mfc::processEvents(50);
    EXPECT_EQ(alarmRows(dlg),
              (std::vector<std::string>{"alarm host get alarm[4000] from device[127.0.0.9] "
                                        "name[alarmer] mac:0:4d:56:0:0:0 serial:SN9",
                                        "移动侦测报警 Camera3"}));
    EXPECT_EQ(mwtest::treeImage(dlg, dlg.FindChanItem(0, 2)), client::ChannelTreeIcon(false, false, true));
    EXPECT_EQ(mwtest::treeImage(dlg, dlg.FindChanItem(0, 1)), client::ChannelTreeIcon(false, false, false));
    EXPECT_EQ(mwtest::treeImage(dlg, dlg.FindDeviceItem(0)), client::DeviceTreeIcon(true, false, true));
  });
}

constexpr uint32_t kSceneStart = 10 * 3600;  // 10:00:00
constexpr int kCifW = 352, kCifH = 288;
constexpr int kBlocksX = 22, kBlocksY = 18;  // 16 x 16 pixels of the source each

// Mean studio-range luma of each block of a picture (the picture cut into kBlocksX x kBlocksY
// blocks whatever its size), so that a scaled picture compares with its source whatever the
// scaling did to single pixels.
std::vector<uint8_t> blockMeans(const std::vector<uint8_t>& luma, int width, int height) {
  std::vector<uint8_t> out(kBlocksX * kBlocksY);
  for (int by = 0; by < kBlocksY; ++by)
    for (int bx = 0; bx < kBlocksX; ++bx) {
      const int x0 = bx * width / kBlocksX, x1 = (bx + 1) * width / kBlocksX;
      const int y0 = by * height / kBlocksY, y1 = (by + 1) * height / kBlocksY;
      long sum = 0, n = 0;
      for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x, ++n) sum += luma[static_cast<size_t>(y) * width + x];
      out[static_cast<size_t>(by) * kBlocksX + bx] = static_cast<uint8_t>(n ? sum / n : 0);
    }
  return out;
}

std::vector<uint8_t> windowLuma(CWnd& w, int* width, int* height) {
  const QImage img = w.widget()->grab().toImage().convertToFormat(QImage::Format_RGB32);
  *width = img.width();
  *height = img.height();
  std::vector<uint8_t> y(static_cast<size_t>(img.width()) * img.height());
  for (int row = 0; row < img.height(); ++row) {
    const QRgb* line = reinterpret_cast<const QRgb*>(img.constScanLine(row));
    for (int x = 0; x < img.width(); ++x)
      y[static_cast<size_t>(row) * img.width() + x] = static_cast<uint8_t>(std::clamp(
          16 + ((66 * qRed(line[x]) + 129 * qGreen(line[x]) + 25 * qBlue(line[x]) + 128) >> 8), 0, 255));
  }
  return y;
}

// A channel's source pictures, as block means, made once per frame number.
class SceneBlocks {
 public:
  explicit SceneBlocks(int channel) : channel_(channel) {}
  // The best PSNR of the window's picture among the source frames up to `lastFrame`.
  double best(CWnd& w, int lastFrame) {
    int width = 0, height = 0;
    const auto luma = windowLuma(w, &width, &height);
    if (width < kBlocksX || height < kBlocksY) return 0;
    const auto shown = blockMeans(luma, width, height);
    double best = 0;
    for (int f = std::max(0, lastFrame - 2 * mvdevsim::kLiveLoopFrames); f <= lastFrame; ++f)
      best = std::max(best, testsupport::psnr(shown, source(f)));
    return best;
  }

 private:
  const std::vector<uint8_t>& source(int frame) {
    auto it = cache_.find(frame);
    if (it == cache_.end()) {
      auto y = mvdevsim::livePicture(channel_, kCifW, kCifH, frame, kSceneStart).y;
      for (auto& v : y) v = std::clamp<uint8_t>(v, 16, 235);
      it = cache_.emplace(frame, blockMeans(y, kCifW, kCifH)).first;
    }
    return it->second;
  }
  int channel_;
  std::map<int, std::vector<uint8_t>> cache_;
};

// Decoder-card mode, as the client starts with the card in use: a double click on the device
// previews its four channels through the card, and each preview window shows its channel's
// moving picture, as the card's overlay shows it at the window's place.
TEST_F(BundledDevicesInTheClient, DecoderCardPicturesShowInTheirPreviewWindows) {
  auto d = testsupport::simDevice("cam", 4);
  d.sceneStartSeconds = kSceneStart;
  start({d});
  tamcard::resetCard(2, 4);
  LOCAL_SETTINGS.useDecodeCard = 1;
  run([&](CMirovarDlg& dlg) {
    ASSERT_EQ(g_bCardActive, 1);
    auto mw = mwtest::fields(dlg);
    const auto started = Clock::now();
    ASSERT_TRUE(sim::doubleClickTreeItem(&mw.m_treeDevice, dlg.FindDeviceItem(0)));
    ASSERT_GE(g_DeviceTable[0].loginId, 0);
    auto framesSoFar = [&] {
      const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - started).count();
      return static_cast<int>(ms * mvdevsim::kLiveFramesPerSecond / 1000) + 10;
    };
    for (int i = 0; i < 4; ++i) {
      CDlgOutput& w = g_OutputWindows[i];
      SceneBlocks scene(i + 1);
      double best = 0;
      EXPECT_TRUE(mfc::pumpUntil([&] { return (best = scene.best(w, framesSoFar())) > 30.0; }, 20000))
          << "window " << i << " best " << best;
    }
    // Moving: the picture changes while it plays.
    int width = 0, height = 0;
    const auto before = windowLuma(g_OutputWindows[0], &width, &height);
    EXPECT_TRUE(mfc::pumpUntil([&] { return windowLuma(g_OutputWindows[0], &width, &height) != before; }));
    for (CDlgOutput& o : g_OutputWindows) o.StopPreview();
  });
}

}  // namespace
