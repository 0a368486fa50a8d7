// Playback by name shown in a window: the recorded scene at the recorded clock, read back from
// the window's display sink, its capture and its saved stream (played by the player library).
#include "bmp_luma.h"
#include "live_view_support.h"
#include "poll_until.h"

#include <Movira.h>
#include <ddraw/ddraw.h>

#include <filesystem>

namespace {

using namespace livetest;
namespace fs = std::filesystem;

// No real window stands behind this value. It only has to be the same in the sink's registration
// and in the playback call.
const HWND kWindow = reinterpret_cast<HWND>(0x6A201);
constexpr uint32_t kRecordStart = 8 * 3600;  // the recording's clock: 08:00:00

// One recording of 6 seconds on channel 1. Its name, which the test asks for, follows from the
// channel and the start.
mvdevsim::SimConfig recorder() {
  auto d = testsupport::simDevice("files", 4);
  mvdevsim::Recording r;
  r.channel = 1;
  r.start = DEVICE_TIME{2026, 12, 16, 8, 0, 0};
  r.seconds = 6;
  d.recordings = {r};
  return {{d}};
}

// Puts a memory sink in place of the window, so a test can read back what the playback drew.
class FileWindowTest : public DeviceTest {
 protected:
  FileWindowTest() : DeviceTest(recorder()) {}
  void SetUp() override {
    DeviceTest::SetUp();
    // The sink is as large as the pictures it is compared with, so no scaling blurs the match.
    sink_ = std::make_shared<ddraw::MemoryWindowSink>(RECT{0, 0, 352, 288});
    ddraw::registerWindowSink(kWindow, sink_);
    // The process id keeps test processes running side by side out of each other's directory.
    dir_ = fs::temp_directory_path() / ("mvnet_file_view_" + std::to_string(::getpid()));
    fs::create_directories(dir_);
  }
  void TearDown() override {
    // The base goes down first, while the sink and the directory a playback may still use are
    // there.
    DeviceTest::TearDown();
    ddraw::unregisterWindowSink(kWindow);
    fs::remove_all(dir_);
  }
  // The best match of the shown picture against the recording's pictures 0..lastFrame.
  double shownMatch(int lastFrame) {
    auto f = sink_->lastFrame();
    if (f.width != 352 || f.height != 288) return 0;
    auto shown = lumaOf(f.bgrx.data(), f.width, f.height, 4, f.width * 4);
    double best = 0;
    for (int i = 0; i <= lastFrame; ++i) {
      auto src = mvdevsim::livePicture(1, 352, 288, i, kRecordStart);
      best = std::max(best, psnr(shown, src.y));
    }
    return best;
  }
  std::shared_ptr<ddraw::MemoryWindowSink> sink_;
  fs::path dir_;
};

TEST_F(FileWindowTest, ShowsTheRecordedSceneCapturesAndSaves) {
  char name[] = "ch01_20261216080000";
  const LONG h = MVNET_PlayBackByName(login_, name, kWindow);
  ASSERT_GE(h, 0) << MVNET_GetLastError();
  const int port = MVNET_GetPlayBackPlayerIndex(h);
  EXPECT_GE(port, 0);
  ASSERT_TRUE(MVNET_PlayBackControl(h, MVNET_PLAYSTART, 0, nullptr));
  ASSERT_TRUE(MVNET_PlayBackControl(h, MVNET_PLAYSTARTAUDIO, 0, nullptr));
  const std::string saved = (dir_ / "saved.mp4").string();
  ASSERT_TRUE(MVNET_PlayBackSaveData(h, const_cast<char*>(saved.c_str())));
  ASSERT_TRUE(sink_->waitFrames(10, 20000));
  DWORD frames = 0;
  ASSERT_TRUE(MVNET_PlayBackControl(h, MVNET_PLAYGETFRAME, 0, &frames));
  // The count is read before the sink, and the playback runs on meanwhile, so one more picture is
  // allowed for.
  EXPECT_GT(shownMatch(static_cast<int>(frames) + 1), 28.0);

  const std::string bmp = (dir_ / "shot.bmp").string();
  ASSERT_TRUE(MVNET_PlayBackCaptureFile(h, const_cast<char*>(bmp.c_str()))) << MVNET_GetLastError();
  int w = 0, ht = 0;
  std::vector<uint8_t> captured;
  ASSERT_TRUE(decodeBmp(bmp, &w, &ht, &captured));
  EXPECT_EQ(w, 352);
  // Read again after the capture, so the range covers the pictures that came in the meantime.
  ASSERT_TRUE(MVNET_PlayBackControl(h, MVNET_PLAYGETFRAME, 0, &frames));
  double best = 0;
  for (int i = 0; i <= static_cast<int>(frames) + 1; ++i)
    best = std::max(best, psnr(captured, mvdevsim::livePicture(1, 352, 288, i, kRecordStart).y));
  EXPECT_GT(best, 28.0);

  DEVICE_TIME osd{};
  ASSERT_TRUE(MVNET_GetPlayBackOsdTime(h, &osd));
  EXPECT_EQ(osd.hour, 8u);
  // With 30 pictures come, 30 / 25 gives second 1.
  EXPECT_EQ(osd.second, frames / 25);  // the second of the picture last come

  ASSERT_TRUE(MVNET_StopPlayBackSave(h));
  ASSERT_TRUE(MVNET_RefreshPlay(h));
  ASSERT_TRUE(MVNET_StopPlayBack(h));
  // Stopping gives up the player port along with the playback.
  EXPECT_EQ(MVNET_GetPlayBackPlayerIndex(h), -1);

  // The saved stream is a file the player opens and counts pictures in.
  LONG filePort = -1;
  ASSERT_TRUE(Movik_GetPort(&filePort));
  ASSERT_TRUE(Movik_OpenFile(filePort, const_cast<char*>(saved.c_str()))) << Movik_GetLastError(filePort);
  EXPECT_GE(Movik_GetFileTotalFrames(filePort), 10u);
  Movik_CloseFile(filePort);
  Movik_FreePort(filePort);
}

}  // namespace
