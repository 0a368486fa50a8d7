// The player's window run as the program runs it (modal, scripted prompts) on the settable clock,
// with media made for the tests: a recording saved through the network library from mvdevsim,
// recordings written as the card writes them, and standard media written with FFmpeg's libraries.
#pragma once

#include <MVNetSDK.h>
#include <Movira.h>
#include <gtest/gtest.h>
#include <mvdevsim/sim.h>
#include <mvnet/stream_header.h>
#include <mvnet/watermark.h>
#include <streamfmt/frame_parser.h>
#include <streamfmt/frame_writer.h>
#include <testsupport/made_once.h>
#include <videoenc/test_picture.h>
#include <videoenc/video_encoder.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include <QImage>
#include <QMenu>
#include <QMenuBar>
#include <QPixmap>
#include <QSlider>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QString>
#include <QWidget>

#include <mfc/app.h>
#include <mfc/prompt.h>
#include <mfc/simulate.h>
#include <win/clock.h>

#include "dshow_engine.h"
#include "player_app.h"
#include "player_dlg.h"
#include "test_media.h"

namespace playertest {

namespace fs = std::filesystem;

constexpr uint32_t kSceneStart = 3600;  // 01:00:00
constexpr int kRecordedFrames = 60;

// What the recording holds: each video frame's time stamp (the scene's frame number x 40 ms).
struct Recording {
  std::string path;
  std::vector<uint32_t> videoStamps;
  int watermarkFrames = 0;
};

inline std::atomic<int> gFramesSeen{0};
inline void CALLBACK countFrames(LONG, DWORD type, BYTE* data, DWORD size, void*) {
  if (type == MVNET_STREAMDATA && size >= 16 && (data[6] & 7) == 1) ++gFramesSeen;  // pictures only
}

// What a recording holds, read back from its file.
inline Recording readRecording(const fs::path& path) {
  Recording r;
  r.path = path.string();
  std::ifstream in(r.path, std::ios::binary);
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
  size_t at = mvnet::kStreamHeaderSize;
  while (at + sizeof(streamfmt::FrameHeader) <= bytes.size()) {
    streamfmt::FrameHeader h;
    if (!streamfmt::readFrameHeader(std::span<const uint8_t>(bytes).subspan(at), h)) break;
    // The player counts from the first key frame; pictures before it cannot be shown.
    if (h.mediaKind() == 1 && (h.keyFlag() || !r.videoStamps.empty())) r.videoStamps.push_back(h.timeStamp);
    if (h.mediaKind() == mvnet::kWatermarkKind) ++r.watermarkFrames;
    at += h.frameSize();
  }
  return r;
}

// Records channel 1 of a simulated device the way the client records it (the library's save).
inline Recording recordFromSimulator(const fs::path& path, const mvdevsim::DeviceConfig& device) {
  mvdevsim::Simulator sim(mvdevsim::SimConfig{{device}});
  if (!sim.start()) return Recording{path.string()};
  MVNET_Init();
  MVNET_DEVICEINFO_V30 info{};
  const LONG login = MVNET_Login_V30("127.0.0.1", sim.port(0), "admin", "12345", &info);
  if (login < 0) return Recording{path.string()};
  MVNET_CLIENTINFO ci{};
  ci.channel = 1;
  gFramesSeen = 0;
  const LONG play = MVNET_RealPlay_V30(login, &ci, countFrames, nullptr, TRUE);
  if (play >= 0) {
    std::string name = path.string();
    MVNET_SaveRealData(play, name.data());
    const int start = gFramesSeen.load();
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (gFramesSeen.load() < start + kRecordedFrames + 5 && std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    MVNET_StopSaveRealData(play);
    MVNET_StopRealPlay(play);
  }
  MVNET_Logout_V30(login);
  return readRecording(path);
}

// A recording of `frames` test pictures of width x height as the card writes one: the stream
// header, then the video frames (a key frame every 25, 40 ms apart). Empty when the size is not
// one of the card's PAL formats.
inline std::string writeRecording(const fs::path& path, int width, int height, int frames) {
  int code = -1;
  for (unsigned c = 0; c < streamfmt::PictureFormatTable.size(); ++c) {
    const auto& e = streamfmt::PictureFormatTable[c];
    if (e.width == width && e.height == height && e.standard == 2) code = static_cast<int>(c);
  }
  if (code < 0) return "";
  mvnet::StreamHeader h{};
  std::memcpy(h.magic, mvnet::kStreamMagic, 4);
  h.version = mvnet::kStreamHeaderVersion;
  h.size = mvnet::kStreamHeaderSize;
  h.channel = 1;
  h.pictureFormat = static_cast<uint8_t>(code);
  h.width = static_cast<uint16_t>(width);
  h.height = static_cast<uint16_t>(height);
  h.framesPerSecond = 25;
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(&h), sizeof h);
  streamfmt::FrameWriter writer;
  mv::videoenc::EncoderSettings settings;
  settings.keepDescription = false;
  mv::videoenc::VideoEncoder encoder(width, height, settings);
  for (int i = 0; i < frames; ++i) {
    const auto coded = encoder.encode(mv::videoenc::makeTestPicture(width, height, i), i % 25 == 0);
    streamfmt::DspVideoFrame in;
    in.format = static_cast<streamfmt::PictureFormat>(code);
    in.keyByte = coded.key ? 1 : 0;
    in.typeByte = coded.key ? 1 : 3;
    in.timeStamp = static_cast<uint32_t>(1000 + 40 * i);
    in.payload = coded.payload;
    in.payloadLength = static_cast<uint32_t>(coded.payload.size());
    const auto f = writer.video(in);
    if (!f) return "";
    const auto bytes = f->bytes();
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
  return out ? path.string() : "";
}

inline mvdevsim::DeviceConfig simDevice() {
  mvdevsim::DeviceConfig d;
  d.address = "127.0.0.1";
  d.port = 0;
  d.name = "rec";
  d.serial = "SN0042";
  d.analogChannels = 1;
  d.users = {{"admin", "12345"}};
  d.sceneStartSeconds = kSceneStart;
  return d;
}

// PSNR of a 24-bit BMP file image's luma against a planar picture's luma.
inline double bmpLumaPsnr(const std::vector<uint8_t>& bmp, const std::vector<uint8_t>& luma, int w, int h) {
  if (bmp.size() < 54 + static_cast<size_t>(w) * h * 3) return 0;
  const size_t row = (static_cast<size_t>(w) * 3 + 3) & ~size_t{3};
  double se = 0;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const uint8_t* p = &bmp[54 + static_cast<size_t>(h - 1 - y) * row + static_cast<size_t>(x) * 3];
      const double d = 16 + 0.257 * p[2] + 0.504 * p[1] + 0.098 * p[0] - luma[static_cast<size_t>(y) * w + x];
      se += d * d;
    }
  return 10 * std::log10(255.0 * 255.0 * w * h / std::max(se, 1.0));
}

inline std::vector<uint8_t> readFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), {});
}

// Stamps of the pictures Movira shows on a port, in order (from its display callback).
inline std::mutex gShownLock;
inline std::vector<LONG> gShown;
inline void CALLBACK noteShown(LONG, char*, LONG, LONG, LONG, LONG stamp, LONG, LONG) {
  std::lock_guard g(gShownLock);
  gShown.push_back(stamp);
}
inline std::vector<LONG> shownStamps() {
  std::lock_guard g(gShownLock);
  return gShown;
}
inline void watchShown(LONG port) {
  {
    std::lock_guard g(gShownLock);
    gShown.clear();
  }
  Movik_SetDisplayCallBack(port, noteShown);
}

// The item of `menu` or of its submenus (each opened on the way) with this text, or null.
inline QAction* menuItem(QMenu* menu, const QString& text) {
  emit menu->aboutToShow();
  for (QAction* a : menu->actions()) {
    if (a->menu() != nullptr) {
      if (!a->isEnabled()) continue;
      if (QAction* found = menuItem(a->menu(), text)) return found;
    } else if (a->text().trimmed() == text) {
      return a;
    }
  }
  return nullptr;
}

// The user opens the menu bar's menu `top` and chooses `item` there or in one of its submenus;
// false when either is missing or the item is greyed.
inline bool chooseMenu(CDialog& window, const char* top, const char* item) {
  auto* bar = window.widget() ? window.widget()->findChild<QMenuBar*>() : nullptr;
  if (bar == nullptr) return false;
  for (QAction* t : bar->actions()) {
    if (t->text() != QString::fromUtf8(top) || t->menu() == nullptr) continue;
    QAction* a = menuItem(t->menu(), QString::fromUtf8(item));
    if (a == nullptr || !a->isEnabled()) return false;
    a->trigger();
    mfc::processEvents(20);
    return true;
  }
  return false;
}

// A picture of the window for review, when MV_PLAYER_SHOTS names a folder (run under Xvfb).
inline void shoot(CWnd& window, const std::string& name) {
  const char* dir = std::getenv("MV_PLAYER_SHOTS");
  if (dir == nullptr || *dir == 0 || window.widget() == nullptr) return;
  mfc::processEvents(200);
  window.widget()->grab().toImage().save(QString::fromStdString(std::string(dir) + "/" + name + ".png"));
}

// A click on one of the main window's icon buttons.
inline void pressButton(player::CPlayerDlg& dlg, UINT id) {
  mfc::simulate::click(&dlg.button(id), POINT{5, 5});
  mfc::processEvents(0);
}


// The graph of the graph engine playing now, or null.
inline player::CDShowGraph* graphOf(player::CPlayerDlg& dlg) {
  auto* e = dlg.holder ? dynamic_cast<player::CDShowEngine*>(dlg.holder->engine()) : nullptr;
  return e ? e->graph() : nullptr;
}

class PlayerTest : public ::testing::Test {
 protected:
  // The program's resources, and the tests' folder `dir_` (named by `prefix` and the process).
  static void prepare(const char* prefix) {
    mfc::ensureApplication();
    player::prepareResources();
    dir_ = fs::temp_directory_path() / (prefix + std::to_string(::getpid()));
    fs::create_directories(dir_);
  }
  // The media every test of the window reads, made into `dir`: "" or what went wrong.
  static std::string makeMedia(const fs::path& dir) {
    const auto file = [&](const char* name) { return (dir / name).string(); };
    for (const testmedia::MediaPlan& plan :
         {testmedia::MediaPlan{.path = file("clip.mp4")}, testmedia::MediaPlan{.path = file("second.mp4"), .frames = 30},
          testmedia::MediaPlan{.path = file("clip.avi"), .pcmAudio = true},
          testmedia::MediaPlan{.path = file("tone.m4a"), .video = false},
          testmedia::MediaPlan{.path = file("one.mp4"), .audio = false, .frames = 25}})
      if (std::string e = testmedia::make(plan); !e.empty()) return plan.path + ": " + e;
    std::ofstream(file("notes.txt")) << "not media";
    if (recordFromSimulator(dir / "rec.mp4", simDevice()).videoStamps.size() < static_cast<size_t>(kRecordedFrames))
      return "the simulator's recording is short";
    // The shipped 前门录像机, on a port of its own here.
    std::string error;
    const auto shipped = mvdevsim::loadConfig(SHIPPED_DEVICES, &error);
    if (!shipped || shipped->devices.empty()) return "no shipped devices: " + error;
    mvdevsim::DeviceConfig marked = shipped->devices.front();
    if (marked.name != "前门录像机") return "the first shipped device is " + marked.name;
    marked.address = "127.0.0.1";
    marked.port = 0;
    marked.users = {{"admin", "12345"}};
    marked.sceneStartSeconds = kSceneStart;
    if (recordFromSimulator(dir / "marked.mp4", marked).videoStamps.size() < static_cast<size_t>(kRecordedFrames))
      return "the shipped device's recording is short";
    return "";
  }
  // Each process works on its own copy: tests write beside the media and delete from them.
  static void SetUpTestSuite() {
    prepare("reelto_");
    std::string error;
    const fs::path made = testsupport::madeOnce(PLAYER_MEDIA_CACHE, makeMedia, &error);
    ASSERT_FALSE(made.empty()) << error;
    for (const auto& e : fs::directory_iterator(made))
      if (e.path().filename() != ".made") fs::copy_file(e.path(), dir_ / e.path().filename());
    recording_ = readRecording(dir_ / "rec.mp4");
    marked_ = readRecording(dir_ / "marked.mp4");
    ASSERT_GE(recording_.videoStamps.size(), static_cast<size_t>(kRecordedFrames));
    ASSERT_GE(marked_.videoStamps.size(), static_cast<size_t>(kRecordedFrames));
  }
  static void TearDownTestSuite() { fs::remove_all(dir_); }
  static std::string path(const char* name) { return (dir_ / name).string(); }

  void SetUp() override {
    win::clock::useManual(1000, 0);
    player::WatermarkBuffer::clear();
  }
  void TearDown() override { win::clock::useReal(); }

  // Runs the main window modally with `startPath` on its command line and `check` inside.
  void run(const std::string& startPath, const std::function<void(player::CPlayerDlg&)>& check) {
    prompts_.onModal[player::IDD_PLAYER] = [&](CDialog& d) {
      auto& dlg = static_cast<player::CPlayerDlg&>(d);
      check(dlg);
      dlg.SendMessage(WM_CLOSE);
    };
    player::CPlayerDlg dlg;
    dlg.currentPath = startPath;
    dlg.DoModal();
  }

  // Moves the clock in steps of `stepMs` (events handled after each) until done() or limitMs.
  static bool runClock(const std::function<bool()>& done, uint64_t limitMs, uint64_t stepMs = 10) {
    for (uint64_t t = 0; t <= limitMs; t += stepMs) {
      mfc::processEvents(0);
      if (done()) return true;
      win::clock::advance(stepMs);
    }
    mfc::processEvents(0);
    return done();
  }

  // A Movira file plays on Movira's own thread: the clock moves one frame time only once the
  // frame shown has changed, so it never runs ahead of what was shown.
  static bool runMovira(player::CPlayerDlg& dlg, const std::function<bool()>& done, int seconds = 60) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    DWORD last = Movik_GetCurrentFrameNum(dlg.port);
    while (std::chrono::steady_clock::now() < until) {
      mfc::processEvents(0);
      if (done()) return true;
      const DWORD now = Movik_GetCurrentFrameNum(dlg.port);
      if (now != last || dlg.playState != player::kPlaying) {
        last = now;
        win::clock::advance(40);
      } else {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        win::clock::advance(1);
      }
    }
    return done();
  }

  std::string lastBox() const { return prompts_.boxes.empty() ? std::string() : prompts_.boxes.back().text; }

  static bool openAndPlay(player::CPlayerDlg& dlg, const std::string& file) {
    dlg.currentPath = file;
    return dlg.OpenAndPlay() == 1;
  }

  static inline fs::path dir_;
  static inline Recording recording_;
  static inline Recording marked_;  // channel 1 of the shipped 前门录像机, with its watermarks
  mfc::ScriptedPrompts prompts_;
};

}  // namespace playertest
