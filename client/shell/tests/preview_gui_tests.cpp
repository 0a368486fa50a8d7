// Live preview in the preview windows of the main window (offscreen), against the device simulator:
// what the windows paint, the stream callbacks, selection, enlarging, 3D zoom and sound.
#include <dlg_local_config.h>
#include <dlg_output.h>
#include <mirovar_dlg.h>

#include <shell/client_helpers.h>

#include <Movira.h>
#include <tamcard_sim.h>
#include <MVNetSDK.h>
#include <mfc/simulate.h>
#include <mvdevsim/sim.h>
#include <mvnet/proto.h>
#include <mvnet/stream_header.h>

#include <audio/wave_out.h>
#include <audiocodec/audio_payloads.h>
#include <gdi/bitmap.h>
#include <win/files.h>

#include <QEvent>
#include <QImage>
#include <QWidget>

#include <gtest/gtest.h>
#include <testsupport/psnr.h>
#include <testsupport/audio_frames.h>

#include "main_window_fixture.h"
#include "record_fixture.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <string>
#include <vector>

namespace {

namespace sim = mfc::simulate;
using Clock = std::chrono::steady_clock;
using mwtest::freePort;

constexpr uint32_t kSceneStart = 9 * 3600 + 15 * 60;  // 09:15:00
constexpr int kCifW = 352, kCifH = 288;
constexpr double kPsnrFloor = 28.0;

mvdevsim::DeviceConfig simDevice(int analog) {
  mvdevsim::DeviceConfig d = testsupport::simDevice("cam", analog);
  d.serial = "SNcam";
  d.sceneStartSeconds = kSceneStart;
  return d;
}

QImage painted(CWnd& w) {
  mfc::processEvents(20);
  return w.widget()->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

// Studio-range BT.601 luma of what the window shows (the player's own conversion run backwards).
std::vector<uint8_t> lumaOf(const QImage& img, int width, int height) {
  std::vector<uint8_t> y(static_cast<size_t>(width) * height);
  for (int row = 0; row < height; ++row) {
    const QRgb* line = reinterpret_cast<const QRgb*>(img.constScanLine(row));
    for (int x = 0; x < width; ++x) {
      const int r = qRed(line[x]), g = qGreen(line[x]), b = qBlue(line[x]);
      y[static_cast<size_t>(row) * width + x] =
          static_cast<uint8_t>(std::clamp(16 + ((66 * r + 129 * g + 25 * b + 128) >> 8), 0, 255));
    }
  }
  return y;
}

// The source's luma clamped to the studio range the painted picture was converted from.
double psnr(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
  testsupport::PsnrAccumulator acc;
  for (size_t i = 0; i < a.size(); ++i) acc.add(a[i], std::clamp<int>(b[i], 16, 235));
  return acc.db();
}

// The device's source pictures of one channel, made once per frame number.
class Scene {
 public:
  explicit Scene(int channel) : channel_(channel) {}
  // The best match of a painted picture among the frames sent so far.
  double bestPsnr(const QImage& img, int lastFrame) {
    if (img.width() < kCifW || img.height() < kCifH) return 0;
    const auto y = lumaOf(img, kCifW, kCifH);
    double best = 0;
    for (int f = 0; f <= lastFrame; ++f) best = std::max(best, psnr(y, source(f)));
    return best;
  }

 private:
  const std::vector<uint8_t>& source(int frame) {
    auto it = cache_.find(frame);
    if (it == cache_.end())
      it = cache_.emplace(frame, mvdevsim::livePicture(channel_, kCifW, kCifH, frame, kSceneStart).y).first;
    return it->second;
  }
  int channel_;
  std::map<int, std::vector<uint8_t>> cache_;
};

// Fraction of the pixels of a horizontal run that have this colour (within the rounding of the
// colour conversions on the way).
double runShare(const QImage& img, int y, int x0, int x1, QRgb colour) {
  int hits = 0;
  for (int x = x0; x < x1; ++x) {
    const QRgb p = img.pixel(x, y);
    hits += std::abs(qRed(p) - qRed(colour)) <= 4 && std::abs(qGreen(p) - qGreen(colour)) <= 4 &&
            std::abs(qBlue(p) - qBlue(colour)) <= 4;
  }
  return static_cast<double>(hits) / (x1 - x0);
}

// The test's own drawing over the shown picture: a solid magenta block.
void drawBlock(LONG, HDC dc, LONG) {
  RECT r{20, 20, 60, 50};
  HBRUSH b = CreateSolidBrush(RGB(255, 0, 255));
  FillRect(dc, &r, b);
  DeleteObject(b);
}
void drawBlockSdk(LONG handle, HDC dc, DWORD) { drawBlock(handle, dc, 0); }

// A temporary drive C with the client's folders; snapshots land in its "pic".
struct PictureDrive {
  recordtest::TempRoot root;
  PictureDrive() {
    win::drives::set('C', root.path().string());
    mwtest::useClientDirsOnC();
    std::filesystem::create_directories(pictures());
  }
  std::filesystem::path pictures() const { return root.path() / "pic"; }
  std::vector<std::filesystem::path> shots() const {
    std::vector<std::filesystem::path> all;
    for (auto& e : std::filesystem::directory_iterator(pictures())) all.push_back(e.path());
    std::sort(all.begin(), all.end());
    return all;
  }
};

class Preview : public mwtest::SimMainWindowTest {
 protected:
  void start(int analog = 4) {
    sim_ = std::make_unique<mvdevsim::Simulator>(mvdevsim::SimConfig{{simDevice(analog)}});
    ASSERT_TRUE(sim_->start());
    mwtest::namedSimEntry(0, sim_->port(0));
  }
  // Runs the main window with device 0 logged in; `check` runs once it is up, then the previews
  // stop and the exit path ends the window.
  void run(const std::function<void(CMirovarDlg&)>& check) {
    mwtest::runMainWindow(prompts_, mwtest::closedPortCommandLine(), [&](CMirovarDlg& dlg) {
      dlg.LoginDeviceSync(0, dlg.FindDeviceItem(0));
      ASSERT_GE(g_DeviceTable[0].loginId, 0);
      check(dlg);
      for (CDlgOutput& o : g_OutputWindows) o.StopPreview();
    });
  }
  CHANNEL_RECORD* channel(int c) { return &g_DeviceTable[0].channels[c]; }
  // Window i at CIF size in the video area, shown.
  CDlgOutput& cifWindow(int i) {
    CDlgOutput& w = g_OutputWindows[i];
    w.MoveWindow(5, 5, kCifW, kCifH);
    w.ShowWindow(SW_SHOW);
    mfc::processEvents(20);
    return w;
  }
  bool logged(CMirovarDlg& dlg, const char* state, const std::string& text) {
    auto mw = mwtest::fields(dlg);
    mfc::processEvents(20);
    for (int i = 0; i < mw.m_listOperation.GetItemCount(); ++i)
      if (mw.m_listOperation.GetItemText(i, 2) == CString(state) &&
          std::string(mw.m_listOperation.GetItemText(i, 3).GetString()).find(text) !=
              std::string::npos)
        return true;
    return false;
  }
  // Waits (real time, bounded) until the window shows the channel's scene.
  double waitForScene(CDlgOutput& w, int deviceChannel, Clock::time_point started) {
    Scene scene(deviceChannel);
    double best = 0;
    mfc::pumpUntil(
        [&] {
          const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - started).count();
          const int lastFrame = static_cast<int>(ms * mvdevsim::kLiveFramesPerSecond / 1000) + 10;
          best = scene.bestPsnr(painted(w), lastFrame);
          return best > kPsnrFloor;
        },
        20000);
    return best;
  }
};

// Double-click on a channel's preview: the window paints the device's decoded scene, drawing
// callbacks draw over it, a Ctrl-drag shows its rectangle, and stopping leaves the window empty.
TEST_F(Preview, ClientDecodeShowsTheDeviceScene) {
  start();
  run([&](CMirovarDlg& dlg) {
    CDlgOutput& w = cifWindow(0);
    const auto started = Clock::now();
    const LONG handle = w.StartPreview(channel(1), dlg.FindChanItem(0, 1));
    ASSERT_GE(handle, 0) << MVNET_GetLastError();
    EXPECT_EQ(g_DeviceTable[0].channels[1].previewHandle, handle);
    EXPECT_EQ(w.m_struChanInfo.channelIndex, 1);
    EXPECT_TRUE(logged(dlg, "SUCC", "MVNET_RealPlay_V30 Camera2 stream[0] pro[0]"));
    EXPECT_GT(waitForScene(w, 2, started), kPsnrFloor);
    EXPECT_GE(w.m_lPort.load(), 0);
    EXPECT_EQ(std::memcmp(w.m_byStreamHeader, mvnet::kStreamMagic, 4), 0);

    // A draw callback's drawing lies over the picture.
    ASSERT_TRUE(Movik_RigisterDrawFun(w.m_lPort, drawBlock, 0));
    EXPECT_TRUE(mfc::pumpUntil([&] { return runShare(painted(w), 35, 20, 60, qRgb(255, 0, 255)) == 1.0; }))
        << std::hex << painted(w).pixel(30, 35);
    ASSERT_TRUE(Movik_RigisterDrawFun(w.m_lPort, nullptr, 0));

    // Ctrl-drag: the zoom rectangle's sunken top edge is drawn while the drag runs.
    sim::press(&w, {100, 80}, sim::Button::Left, sim::kCtrl);
    sim::move(&w, {220, 160}, sim::kCtrl, true);
    EXPECT_EQ(g_ZoomRect.left, 100);
    EXPECT_EQ(g_ZoomRect.bottom, 160);
    EXPECT_TRUE(mfc::pumpUntil(
        [&] { return runShare(painted(w), 80, 101, 219, qRgb(160, 160, 160)) > 0.95; }));
    sim::release(&w, {220, 160}, sim::Button::Left, sim::kCtrl);
    EXPECT_TRUE(logged(dlg, "SUCC", "MVNET_PTZSelZoomIn[72][70][159][141]count[4]"));
    EXPECT_EQ(g_ZoomRect.right, 0);
    EXPECT_EQ(g_ZoomStartPoint.x, 0);

    EXPECT_EQ(w.StopPreview(), TRUE);
    EXPECT_EQ(w.m_lPlayHandle.load(), -1);
    EXPECT_EQ(w.m_lPort.load(), -1);
    EXPECT_EQ(g_DeviceTable[0].channels[1].previewHandle, -1);
    EXPECT_EQ(w.m_struChanInfo.deviceIndex, -1);
    EXPECT_TRUE(mfc::pumpUntil([&] { return sim_->liveStreams(0) == 0; }));
    EXPECT_TRUE(mfc::pumpUntil([&] { return runShare(painted(w), 144, 0, kCifW, qRgb(255, 255, 255)) == 1.0; }))
        << "a stopped window paints empty";
    EXPECT_TRUE(logged(dlg, "SUCC", "MVNET_StopRealPlay"));
  });
}

// The network library decodes and draws into the window itself: the same scene, drawing over it,
// a pause that holds the picture, the window selected, sound through the library and a 3D zoom
// sent on the live handle.
TEST_F(Preview, LibraryDecodeShowsTheDeviceScene) {
  start();
  g_bSdkDecode = 1;
  run([&](CMirovarDlg& dlg) {
    CDlgOutput& w = cifWindow(2);
    w.m_iNetDelayBufNum = 6;
    const auto started = Clock::now();
    const LONG handle = w.StartPreview(channel(0), dlg.FindChanItem(0, 0));
    ASSERT_GE(handle, 0) << MVNET_GetLastError();
    EXPECT_EQ(mwtest::fields(dlg).m_iCurWndIndex, 2) << "library decode selects the window";
    EXPECT_EQ(w.m_lPort.load(), -1) << "no player port of the client's own";
    EXPECT_GT(waitForScene(w, 1, started), kPsnrFloor);
    EXPECT_FALSE(logged(dlg, "FAIL", "MVNET_SetPlayerBufNumber"));

    ASSERT_TRUE(MVNET_RigisterDrawFun(handle, drawBlockSdk, 0));
    EXPECT_TRUE(mfc::pumpUntil([&] { return runShare(painted(w), 35, 20, 60, qRgb(255, 0, 255)) == 1.0; }));
    ASSERT_TRUE(MVNET_RigisterDrawFun(handle, nullptr, 0));

    // Paused, the picture holds still; resumed, the scene moves on.
    w.PauseRestartPreview();
    EXPECT_EQ(w.m_bPaused, 1);
    EXPECT_TRUE(logged(dlg, "SUCC", "MVNET_RealPlayPause"));
    mfc::processEvents(300);
    const QImage held = painted(w);
    mfc::processEvents(400);
    EXPECT_EQ(painted(w), held);
    w.PauseRestartPreview();
    EXPECT_EQ(w.m_bPaused, 0);
    EXPECT_TRUE(logged(dlg, "SUCC", "MVNET_RealPlayRestart"));
    EXPECT_TRUE(mfc::pumpUntil([&] { return painted(w) != held; }));

    prompts_.menuAnswers.push_back(ID_MENU_SOUND);
    sim::click(&w, {10, 10}, sim::Button::Right);
    EXPECT_EQ(w.m_bSound, 1);
    EXPECT_FALSE(logged(dlg, "FAIL", "MVNET_OpenSound"));
    prompts_.menuAnswers.push_back(ID_MENU_SOUND);
    sim::click(&w, {10, 10}, sim::Button::Right);
    EXPECT_EQ(w.m_bSound, 0);
    EXPECT_FALSE(logged(dlg, "FAIL", "MVNET_CloseSound"));

    // A drag from (100, 80) to (20, 10) of the CIF window zooms up and left.
    sim::press(&w, {100, 80}, sim::Button::Left, sim::kCtrl);
    sim::move(&w, {20, 10}, sim::kCtrl, true);
    sim::release(&w, {20, 10}, sim::Button::Left, sim::kCtrl);
    EXPECT_TRUE(logged(dlg, "SUCC", "MVNET_PTZSelZoomIn[72][70][14][8]count[1]"));
    EXPECT_TRUE(prompts_.boxes.empty());
    // A Ctrl-release without a Ctrl-drag sends nothing.
    sim::press(&w, {100, 80});
    sim::release(&w, {150, 120}, sim::Button::Left, sim::kCtrl);
    EXPECT_TRUE(prompts_.boxes.empty());

    EXPECT_EQ(w.StopPreview(), TRUE);
    EXPECT_TRUE(mfc::pumpUntil([&] { return sim_->liveStreams(0) == 0; }));
  });
}

// Client decode onto the decoder card: the stream header opens a card stream on the window's
// decode channel with the window's place and buffer, the card decodes the device's scene, and the
// stop closes it. A window past the card's decode channels gets no stream and drops its data.
TEST_F(Preview, CardModeFeedsTheCardStream) {
  start();
  run([&](CMirovarDlg& dlg) {
    tamcard::resetCard(2, 4);
    LOCAL_SETTINGS.useDecodeCard = 1;
    g_bCardActive = 1;
    CDlgOutput& w = g_OutputWindows[3];
    w.m_iNetDelayBufNum = 45;
    w.m_iDispLeft = 268;
    w.m_iDispTop = 5;
    w.m_iDispWidth = 259;
    w.m_iDispHeight = 204;
    ASSERT_GE(w.StartPreview(channel(1), dlg.FindChanItem(0, 1)), 0);
    ASSERT_TRUE(mfc::pumpUntil([&] { return w.m_lCardStream != -1; }));
    const LONG cs = w.m_lCardStream;
    EXPECT_EQ(w.m_lPort.load(), -1);
    tamcard::StreamState st;
    ASSERT_TRUE(mfc::pumpUntil([&] { return tamcard::stream(cs, &st) && st.framesDecoded >= 5; }));
    EXPECT_TRUE(st.playing);
    EXPECT_EQ(st.bufferSeconds, 5u);
    EXPECT_EQ(st.display.showOnScreen, 1);
    EXPECT_EQ(st.display.toVideoOutput, 1);
    EXPECT_EQ(st.display.left, 268);
    EXPECT_EQ(st.display.width, 259);
    EXPECT_EQ(st.display.height, 204);
    ASSERT_EQ(st.luma.size(), static_cast<size_t>(kCifW) * kCifH);
    Scene scene(2);
    double best = 0;
    std::vector<uint8_t> luma = st.luma;
    for (int f = 0; f < 25 * 20 && best <= kPsnrFloor; ++f) {
      auto src = mvdevsim::livePicture(2, kCifW, kCifH, f, kSceneStart).y;
      best = std::max(best, psnr(luma, src));
    }
    EXPECT_GT(best, kPsnrFloor);
    EXPECT_TRUE(logged(dlg, "SUCC", "HW_OpenStream buf[5]"));

    // Window 5 has no decode channel on a four-channel card.
    CDlgOutput& far = g_OutputWindows[5];
    ASSERT_GE(far.StartPreview(channel(2), dlg.FindChanItem(0, 2)), 0);
    EXPECT_TRUE(mfc::pumpUntil([&] { return logged(dlg, "FAIL", "HW_SetStreamOpenMode err["); }));
    EXPECT_TRUE(logged(dlg, "FAIL", "HW_ChannelOpen err[1]"));
    EXPECT_EQ(far.m_lCardStream.load(), -1);
    EXPECT_FALSE(logged(dlg, "FAIL", "HW_InputData"));

    EXPECT_EQ(w.StopPreview(), TRUE);
    EXPECT_EQ(w.m_lCardStream.load(), -1);
    EXPECT_FALSE(tamcard::stream(cs, &st));
    const auto calls = tamcard::calls();
    auto has = [&](const std::string& prefix) {
      return std::any_of(calls.begin(), calls.end(), [&](const std::string& c) { return c.rfind(prefix, 0) == 0; });
    };
    EXPECT_TRUE(has("HW_Stop(" + std::to_string(cs)));
    EXPECT_TRUE(has("HW_CloseStream(" + std::to_string(cs)));
    LOCAL_SETTINGS.useDecodeCard = 0;
    g_bCardActive = 0;
  });
}

// One channel plays in one window only; stopping an idle window calls nothing.
TEST_F(Preview, ChannelShownElsewhereIsRefused) {
  start();
  run([&](CMirovarDlg& dlg) {
    CDlgOutput& a = g_OutputWindows[0];
    CDlgOutput& b = g_OutputWindows[1];
    EXPECT_EQ(b.StopPreview(), FALSE) << "no channel";
    const LONG ha = a.StartPreview(channel(0), dlg.FindChanItem(0, 0));
    ASSERT_GE(ha, 0);
    sim_->clearEvents(0);
    EXPECT_LT(b.StartPreview(channel(0), dlg.FindChanItem(0, 0)), 0);
    EXPECT_TRUE(logged(dlg, "FAIL", "MVNET_RealPlay_V30 chanindex[0] stream[0] pro[0]"));
    EXPECT_EQ(b.m_lPlayHandle.load(), -1);
    EXPECT_EQ(b.m_struChanInfo.deviceIndex, -1);
    EXPECT_EQ(a.m_lPlayHandle.load(), ha);
    EXPECT_EQ(g_DeviceTable[0].channels[0].previewHandle, ha);
    mfc::processEvents(50);
    for (const auto& e : sim_->events(0)) EXPECT_NE(e.kind, mvdevsim::Event::RealPlay);
    // Starting another channel in a previewing window stops the first one.
    const LONG h2 = a.StartPreview(channel(2), dlg.FindChanItem(0, 2));
    ASSERT_GE(h2, 0);
    EXPECT_EQ(g_DeviceTable[0].channels[0].previewHandle, -1);
    EXPECT_EQ(g_DeviceTable[0].channels[2].previewHandle, h2);
    EXPECT_GE(b.StartPreview(channel(0), dlg.FindChanItem(0, 0)), 0);
  });
}

// The data callback on its own: what it opens, what it drops and what it logs.
TEST_F(Preview, StreamCallbackOpensOnHeadersAndDropsDataBeforeThem) {
  start();
  run([&](CMirovarDlg& dlg) {
    auto mw = mwtest::fields(dlg);
    CDlgOutput& w = g_OutputWindows[7];
    int index = 7;
    std::vector<BYTE> frame(64, 0x11);
    mfc::processEvents(100);  // the login's rows
    const int rows = mw.m_listOperation.GetItemCount();
    // Data before any header, or for a window index outside the table, is dropped silently.
    PreviewDataCallback(1, 2, frame.data(), static_cast<DWORD>(frame.size()), &index);
    PreviewDataCallback(1, 3, frame.data(), static_cast<DWORD>(frame.size()), &index);
    int bad = 512;
    PreviewDataCallback(1, 1, frame.data(), static_cast<DWORD>(frame.size()), &bad);
    PreviewDataCallback(1, 1, frame.data(), static_cast<DWORD>(frame.size()), nullptr);
    StandardDataCallback(1, 1, frame.data(), static_cast<DWORD>(frame.size()), 7);  // not enabled
    mfc::processEvents(50);
    EXPECT_EQ(w.m_lPort.load(), -1);
    EXPECT_EQ(mw.m_listOperation.GetItemCount(), rows);

    // A header of length 0 opens a port without a stream; data then fails and is logged.
    PreviewDataCallback(1, 1, frame.data(), 0, &index);
    const LONG empty = w.m_lPort;
    ASSERT_GE(empty, 0);
    EXPECT_TRUE(logged(dlg, "SUCC", "winindex[7] Movik_GetPort"));
    PreviewDataCallback(1, 2, frame.data(), static_cast<DWORD>(frame.size()), &index);
    EXPECT_TRUE(logged(dlg, "FAIL", "winindex[7] Movik_InputData err["));

    // A real header (longer than the room for it) reopens the decoder: the old port is given
    // back before the new one is taken, so nothing leaks.
    mvnet::StreamHeader h{};
    std::memcpy(h.magic, mvnet::kStreamMagic, 4);
    h.version = mvnet::kStreamHeaderVersion;
    h.size = mvnet::kStreamHeaderSize;
    h.channel = 1;
    h.width = kCifW;
    h.height = kCifH;
    h.framesPerSecond = 25;
    std::vector<BYTE> header(60, 0x77);
    std::memcpy(header.data(), &h, sizeof(h));
    for (int round = 0; round < 2; ++round) {
      PreviewDataCallback(1, 1, header.data(), static_cast<DWORD>(header.size()), &index);
      EXPECT_EQ(w.m_lPort.load(), empty) << "round " << round;
    }
    EXPECT_EQ(std::memcmp(w.m_byStreamHeader, header.data(), kStreamHeaderBytes), 0);
    LONG next = -1;
    ASSERT_TRUE(Movik_GetPort(&next));
    EXPECT_EQ(next, empty + 1);
    Movik_FreePort(next);
    // The standard callback feeds the same path once enabled.
    g_bStdDataCallback = 1;
    StandardDataCallback(1, 1, frame.data(), 0, 7);
    EXPECT_EQ(w.m_lPort.load(), empty);
    g_bStdDataCallback = 0;
    Movik_Stop(w.m_lPort);
    Movik_CloseStream(w.m_lPort);
    Movik_FreePort(w.m_lPort.exchange(-1));
  });
}

// A click selects a window (green border, its buffer in the network-delay list); double-clicks
// on a previewing window run grid -> one window -> full screen -> grid; an idle window's
// double-click in the grid does nothing.
TEST_F(Preview, SelectionAndEnlarging) {
  start();
  run([&](CMirovarDlg& dlg) {
    auto mw = mwtest::fields(dlg);
    CWnd* area = dlg.GetDlgItem(IDC_STATIC_VIDEO_AREA);
    g_OutputWindows[2].m_iNetDelayBufNum = 45;
    sim::click(&g_OutputWindows[2], {10, 10});
    EXPECT_EQ(mw.m_iCurWndIndex, 2);
    EXPECT_TRUE(logged(dlg, "SUCC", "winindex[2] win change"));
    EXPECT_EQ(mw.m_comboNetDelay.GetCurSel(), 4);
    EXPECT_TRUE(mw.m_comboNetDelay.IsWindowEnabled());
    auto borderColour = [&](int i) {
      RECT r;
      g_OutputWindows[i].GetWindowRect(&r);
      area->ScreenToClient(&r);
      QImage img = painted(*area);
      return img.pixel(r.right, (r.top + r.bottom) / 2) & 0xFFFFFF;  // the gap right of it
    };
    EXPECT_EQ(borderColour(2), 0x00FF00u);
    EXPECT_EQ(borderColour(0), qRgb(125, 125, 116) & 0xFFFFFFu);

    sim::doubleClick(&g_OutputWindows[1], {10, 10});
    EXPECT_EQ(mw.m_iCurWndIndex, 1);
    EXPECT_EQ(LOCAL_SETTINGS.singleWindow, 0) << "an idle window in the grid";

    CDlgOutput& w = g_OutputWindows[0];
    ASSERT_GE(w.StartPreview(channel(0), dlg.FindChanItem(0, 0)), 0);
    EXPECT_FALSE(mw.m_comboNetDelay.IsWindowEnabled());
    struct Step {
      int single, windowFull, gridFull;
    } steps[] = {{1, 0, 0}, {1, 1, 0}, {0, 0, 0}};
    for (const auto& s : steps) {
      sim::doubleClick(&w, {20, 20});
      EXPECT_EQ(LOCAL_SETTINGS.singleWindow, s.single);
      EXPECT_EQ(LOCAL_SETTINGS.windowFullScreen, s.windowFull);
      EXPECT_EQ(LOCAL_SETTINGS.gridFullScreen, s.gridFull);
    }
    EXPECT_EQ(mw.m_iCurWndIndex, 0);
    EXPECT_TRUE(w.IsWindowVisible());
    EXPECT_TRUE(g_OutputWindows[3].IsWindowVisible()) << "the grid is back";
  });
}

// Paints seen by a widget.
class PaintCounter : public QObject {
 public:
  explicit PaintCounter(QWidget* w) { w->installEventFilter(this); }
  int paints = 0;

 protected:
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() == QEvent::Paint) ++paints;
    return false;
  }
};

// The video area keeps the borders drawn on it: once the grid has been painted it stays still
// (a window's paint does not draw its border again and so repaint the area and every window on
// it), and after the area is invalidated the windows' paints draw their borders again.
TEST_F(Preview, GridPaintsSettleAndBordersReturnAfterInvalidation) {
  start();
  run([&](CMirovarDlg& dlg) {
    CWnd* area = dlg.GetDlgItem(IDC_STATIC_VIDEO_AREA);
    PaintCounter counter(area->widget());
    auto borderColour = [&](int i) {
      RECT r;
      g_OutputWindows[i].GetWindowRect(&r);
      area->ScreenToClient(&r);
      return painted(*area).pixel(r.right, (r.top + r.bottom) / 2) & 0xFFFFFF;  // the gap right of it
    };
    mwtest::fields(dlg).m_iWndCount = 16;
    dlg.ArrangeOutputWindows(16);
    sim::click(&g_OutputWindows[2], {10, 10});
    for (const char* after : {"a selection", "an invalidation of the area"}) {
      SCOPED_TRACE(after);
      EXPECT_EQ(borderColour(0), qRgb(125, 125, 116) & 0xFFFFFFu);
      EXPECT_EQ(borderColour(2), 0x00FF00u);
      mfc::processEvents();
      const int settled = counter.paints;
      mfc::processEvents();
      mfc::processEvents();
      EXPECT_EQ(counter.paints, settled) << "the grid keeps repainting itself";
      area->Invalidate();
    }
  });
}

// The context menu's sound item, exclusive sound, and the menu of an idle window.
TEST_F(Preview, SoundFromTheContextMenu) {
  start();
  run([&](CMirovarDlg& dlg) {
    CDlgOutput& a = g_OutputWindows[0];
    CDlgOutput& b = g_OutputWindows[1];
    ASSERT_GE(a.StartPreview(channel(0), dlg.FindChanItem(0, 0)), 0);
    ASSERT_GE(b.StartPreview(channel(1), dlg.FindChanItem(0, 1)), 0);
    ASSERT_TRUE(mfc::pumpUntil([&] { return a.m_lPort >= 0 && b.m_lPort >= 0; }));
    auto menuTexts = [&] {
      std::vector<std::string> t;
      for (const auto& i : prompts_.menus.back().items) t.push_back(i.text);
      return t;
    };
    prompts_.menuAnswers.push_back(ID_MENU_SOUND);
    sim::click(&a, {10, 10}, sim::Button::Right);
    ASSERT_FALSE(prompts_.menus.empty());
    EXPECT_EQ(menuTexts(), (std::vector<std::string>{"", "打开声音", "多窗口全屏"}));
    EXPECT_EQ(a.m_bSound, 1);
    EXPECT_TRUE(logged(dlg, "SUCC", "StartSound"));
    prompts_.menuAnswers.push_back(ID_MENU_SOUND);
    sim::click(&b, {10, 10}, sim::Button::Right);
    EXPECT_EQ(b.m_bSound, 1);
    EXPECT_EQ(a.m_bSound, 0) << "exclusive sound belongs to one window";
    prompts_.menuAnswers.push_back(ID_MENU_SOUND);
    sim::click(&b, {10, 10}, sim::Button::Right);
    EXPECT_EQ(menuTexts()[1], "关闭声音");
    EXPECT_EQ(b.m_bSound, 0);
    EXPECT_TRUE(logged(dlg, "SUCC", "StopSound"));

    // An idle window still offers sound; opening it fails and is logged.
    CDlgOutput& idle = g_OutputWindows[3];
    prompts_.menuAnswers.push_back(ID_MENU_SOUND);
    sim::click(&idle, {10, 10}, sim::Button::Right);
    EXPECT_EQ(menuTexts()[1], "打开声音");
    EXPECT_EQ(idle.m_bSound, 0);
    EXPECT_TRUE(logged(dlg, "FAIL", "MVNET_OpenSound"));
  });
}

// Shared sound: a preview marks its window's sound on; stopping the preview takes the mark with
// it, so the idle window's 打开声音 tries to open sound (and fails, logged) instead of closing a
// sound that is not there.
TEST_F(Preview, SharedSoundMarkEndsWithThePreview) {
  start();
  run([&](CMirovarDlg& dlg) {
    auto mw = mwtest::fields(dlg);
    ASSERT_TRUE(sim::clickControl(&dlg, IDC_BTN_CONFIG));
    ASSERT_TRUE(sim::clickControl(mw.m_pDlgConfigAll, IDC_CA_LOCAL));
    ASSERT_TRUE(sim::chooseComboItem(static_cast<CComboBox*>(mw.m_pDlgLocalConfig->GetDlgItem(IDC_LC_SOUND_MODE)), 1));
    ASSERT_EQ(g_bSoundShare, 1);
    ASSERT_TRUE(sim::clickControl(mw.m_pDlgConfigAll, IDC_CA_PREVIEW));
    CDlgOutput& w = g_OutputWindows[0];
    HTREEITEM item = dlg.FindChanItem(0, 0);
    ASSERT_NE(item, nullptr);
    mw.m_treeDevice.Expand(dlg.FindDeviceItem(0), TVE_EXPAND);
    ASSERT_TRUE(sim::doubleClickTreeItem(&mw.m_treeDevice, item));
    ASSERT_TRUE(w.IsPreviewing());
    ASSERT_TRUE(mfc::pumpUntil([&] { return w.m_lPort >= 0; }));
    EXPECT_EQ(w.m_bSound, 1);
    ASSERT_TRUE(sim::doubleClickTreeItem(&mw.m_treeDevice, item));
    ASSERT_FALSE(w.IsPreviewing());
    EXPECT_EQ(w.m_bSound, 0);
    prompts_.menuAnswers.push_back(ID_MENU_SOUND);
    sim::click(&w, {10, 10}, sim::Button::Right);
    ASSERT_FALSE(prompts_.menus.empty());
    EXPECT_EQ(prompts_.menus.back().items[1].text, "打开声音");
    EXPECT_FALSE(logged(dlg, "FAIL", "MVNET_CloseSoundShare"));
    EXPECT_TRUE(logged(dlg, "FAIL", "MVNET_OpenSoundShare"));
  });
}

// Client decode: a snapshot asked for before the window's stream is open is saved from its first
// pictures, and one asked for while it plays from the next; each once, as a BMP of the scene.
TEST_F(Preview, ClientDecodeSnapshotsBeforeAndDuringThePreview) {
  PictureDrive drive;
  start();
  run([&](CMirovarDlg& dlg) {
    auto shots = [&] { return drive.shots(); };
    auto expectScene = [&](const std::filesystem::path& file) {
      std::ifstream in(file, std::ios::binary);
      std::vector<uint8_t> bmp{std::istreambuf_iterator<char>(in), {}};
      ASSERT_EQ(bmp.size(), gdi::kBitmapHeader24Bytes + size_t{kCifW} * kCifH * 3) << file;
      QImage shot(kCifW, kCifH, QImage::Format_RGB32);
      for (int y = 0; y < kCifH; ++y)
        for (int x = 0; x < kCifW; ++x) {
          const uint8_t* p = &bmp[gdi::kBitmapHeader24Bytes + (size_t(kCifH - 1 - y) * kCifW + x) * 3];
          shot.setPixel(x, y, qRgb(p[2], p[1], p[0]));
        }
      EXPECT_GT(Scene(2).bestPsnr(shot, 25 * 30), kPsnrFloor) << file;
    };
    CDlgOutput& w = cifWindow(0);
    g_PreviewCaptureFlags[0] = 1;
    ASSERT_GE(w.StartPreview(channel(1), dlg.FindChanItem(0, 1)), 0) << MVNET_GetLastError();
    ASSERT_TRUE(mfc::pumpUntil([&] { return g_PreviewCaptureFlags[0].load() == 0; }, 20000));
    ASSERT_EQ(shots().size(), 1u);
    EXPECT_EQ(shots()[0].filename().string().rfind("Preview_127.0.0.1_02_", 0), 0u) << shots()[0];
    expectScene(shots()[0]);
    mfc::processEvents(200);
    EXPECT_EQ(shots().size(), 1u) << "one picture for one request";

    g_PreviewCaptureFlags[0] = 1;
    ASSERT_TRUE(mfc::pumpUntil([&] { return g_PreviewCaptureFlags[0].load() == 0; }, 20000));
    ASSERT_EQ(shots().size(), 2u);
    expectScene(shots()[1]);
    EXPECT_EQ(w.StopPreview(), TRUE);
  });
}

// On the decoder card: the capture button saves the card's own picture of the selected window
// (the device's scene), and the window's sound menu plays the card stream's sound on the
// computer's sound output.
TEST_F(Preview, CardSnapshotAndCardSound) {
  PictureDrive drive;
  start();
  run([&](CMirovarDlg& dlg) {
    tamcard::resetCard(2, 4);
    LOCAL_SETTINGS.useDecodeCard = 1;
    g_bCardActive = 1;
    CDlgOutput& w = cifWindow(1);
    ASSERT_GE(w.StartPreview(channel(0), dlg.FindChanItem(0, 0)), 0);
    ASSERT_TRUE(mfc::pumpUntil([&] { return w.m_lCardStream != -1; }));
    const LONG cs = w.m_lCardStream;
    tamcard::StreamState st;
    ASSERT_TRUE(mfc::pumpUntil([&] { return tamcard::stream(cs, &st) && st.framesDecoded >= 5; }));

    mwtest::fields(dlg).m_iCurWndIndex = 1;
    static_cast<CButton*>(dlg.GetDlgItem(IDC_BTN_CAPTURE))->Click();
    const std::vector<std::filesystem::path> shots = drive.shots();
    ASSERT_EQ(shots.size(), 1u);
    EXPECT_EQ(shots[0].filename().string().rfind("PreviewCard_127.0.0.1_01_", 0), 0u) << shots[0];
    std::ifstream in(shots[0], std::ios::binary);
    std::vector<uint8_t> bmp{std::istreambuf_iterator<char>(in), {}};
    ASSERT_EQ(bmp.size(), gdi::kBitmapHeader24Bytes + size_t{kCifW} * kCifH * 3);
    QImage shot(kCifW, kCifH, QImage::Format_RGB32);
    for (int y = 0; y < kCifH; ++y)
      for (int x = 0; x < kCifW; ++x) {
        const uint8_t* p = &bmp[gdi::kBitmapHeader24Bytes + (size_t(kCifH - 1 - y) * kCifW + x) * 3];
        shot.setPixel(x, y, qRgb(p[2], p[1], p[0]));
      }
    Scene scene(1);
    EXPECT_GT(scene.bestPsnr(shot, 25 * 30), kPsnrFloor);
    EXPECT_EQ(g_PreviewCaptureFlags[1].load(), 0);  // the card took the picture: nothing waits for the player

    prompts_.menuAnswers.push_back(ID_MENU_SOUND);
    sim::click(&w, {10, 10}, sim::Button::Right);
    EXPECT_EQ(w.m_bSound, 1);
    const auto calls = tamcard::calls();
    for (std::string want : {"SetDecoderAudioOutput(1, 1, 0) => 0", "HW_SetAudioPreview(1, 1) => 0",
                             "HW_SetVolume(1, 32750) => 0"})
      EXPECT_NE(std::find(calls.begin(), calls.end(), want), calls.end()) << want;
    ASSERT_TRUE(tamcard::stream(cs, &st));
    ASSERT_NE(st.sound, nullptr);
    EXPECT_EQ(st.volume, 32750);
    // The device's audio frames, as its stream callback hands them over one frame at a time.
    int index = 1;
    constexpr int kBlocks = 6;
    for (auto& bytes : testsupport::adpcmToneFrames(kBlocks).frames)
      PreviewDataCallback(w.m_lPlayHandle, MVNET_STREAMDATA, bytes.data(), static_cast<DWORD>(bytes.size()), &index);
    audio::DeviceStats stats;
    EXPECT_TRUE(mfc::pumpUntil([&] {
      return audio::deviceStats(st.sound, &stats) &&
             stats.bytesPlayed >= uint64_t{kBlocks} * audiocodec::kSamplesPerBlock * 2;
    }));
    ASSERT_TRUE(tamcard::stream(cs, &st));
    EXPECT_EQ(st.audioBlocksPlayed, uint64_t{kBlocks});

    prompts_.menuAnswers.push_back(ID_MENU_SOUND);
    sim::click(&w, {10, 10}, sim::Button::Right);
    EXPECT_EQ(w.m_bSound, 0);
    ASSERT_TRUE(tamcard::stream(cs, &st));
    EXPECT_EQ(st.sound, nullptr);
    EXPECT_TRUE(logged(dlg, "SUCC", "StopSound"));
    EXPECT_EQ(w.StopPreview(), TRUE);
    LOCAL_SETTINGS.useDecodeCard = 0;
    g_bCardActive = 0;
  });
  win::drives::reload();
}

}  // namespace
