// Recording end to end: a preview window of the main window records simulated live video over
// three record-file lengths on the settable clock; every file plays back through the player
// library with its frames in order, and the split lost no frame (offscreen).
#include <dlg_output.h>
#include <mirovar_dlg.h>

#include <shell/client_helpers.h>

#include <MVNetSDK.h>
#include <QXPlaySDK.h>
#include <mfc/simulate.h>
#include <mvdevsim/sim.h>
#include <mvnet/proto.h>
#include <mvnet/stream_header.h>
#include <streamfmt/frame_parser.h>
#include <win/clock.h>
#include <win/files.h>
#include <win/messages.h>

#include <gtest/gtest.h>

#include <QImage>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <vector>

#include "main_window_fixture.h"
#include "record_fixture.h"

namespace {

namespace fs = std::filesystem;
using mwtest::freePort;

std::vector<uint8_t> readAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// The video frames of a record file (after its stream header), in file order.
struct FileFrames {
  std::vector<uint32_t> numbers;
  std::vector<uint32_t> stamps;
  std::vector<bool> key;
};
FileFrames videoFrames(const std::vector<uint8_t>& bytes) {
  FileFrames f;
  std::span<const uint8_t> data(bytes);
  size_t at = streamfmt::findFrameSync(data, 0);
  while (at != streamfmt::kNoSync && at < data.size()) {
    streamfmt::FrameHeader h;
    if (!streamfmt::readFrameHeader(data.subspan(at), h) || at + h.frameSize() > data.size()) break;
    if (h.mediaKind() == 1) {
      f.numbers.push_back(h.frameNumber);
      f.stamps.push_back(h.timeStamp);
      f.key.push_back(h.keyFlag());
    }
    at += h.frameSize();
  }
  return f;
}

std::mutex gDecodedLock;
std::vector<LONG> gDecoded;
void CALLBACK noteDecoded(LONG, char*, LONG, DEC_FRAME_INFO* info, LONG, LONG) {
  if (!info || info->type != QXPLAY_T_YV12) return;
  std::lock_guard lk(gDecodedLock);
  gDecoded.push_back(info->stamp);
}

// The stamps of every picture the player library decodes playing the file to its end.
std::vector<LONG> playBack(const fs::path& path) {
  {
    std::lock_guard lk(gDecodedLock);
    gDecoded.clear();
  }
  constexpr LONG kPort = 9;
  std::string name = path.string();
  EXPECT_EQ(QXPlay_OpenFile(kPort, name.data()), 1);
  EXPECT_EQ(QXPlay_SetDecCallBack(kPort, noteDecoded), 1);
  HWND target = win::createQueueTarget();
  EXPECT_EQ(QXPlay_SetFileEndMsg(kPort, target, 0x8123), 1);
  EXPECT_EQ(QXPlay_Play(kPort, nullptr), 1);
  MSG msg{};
  bool ended = false;
  for (int i = 0; i < 20000 && !ended; ++i) {
    win::clock::advance(20);
    ended = win::takeMessage(target, &msg, 1);
  }
  EXPECT_TRUE(ended) << name;
  QXPlay_SetDecCallBack(kPort, nullptr);
  QXPlay_Stop(kPort);
  QXPlay_CloseFile(kPort);
  win::destroyTarget(target);
  std::lock_guard lk(gDecodedLock);
  return gDecoded;
}

TEST(RecordEndToEnd, ThreeRecordFileLengthsPlayBackWhole) {
  mfc::ensureApplication();
  ResetClientRecords();
  recordtest::TempRoot root;
  win::drives::clear();
  win::drives::set('C', root.path().string(), 1ull << 32);
  mwtest::useClientDirsOnC();
  LOCAL_SETTINGS.logToFile = 0;
  LOCAL_SETTINGS.recordFileMinutes = 1;
  LOCAL_SETTINGS.alarmListenPort = freePort();
  mvdevsim::Simulator sim(mvdevsim::SimConfig{{testsupport::simDevice("rec", 2)}});
  ASSERT_TRUE(sim.start());
  ASSERT_TRUE(MVNET_Init());
  DEVICE_RECORD& r = mwtest::simEntry(0, sim.port(0));
  std::strcpy(r.name, "rec");
  // 2009-03-05 14:25:01.
  win::clock::useManual(1000, (14308LL * 86400 + 14 * 3600 + 25 * 60 + 1) * 1000);

  const fs::path day = root.path() / "mpeg4record" / "2009-03-05";
  mfc::ScriptedPrompts prompts;
  mwtest::runMainWindow(prompts, mwtest::closedPortCommandLine(), [&](CMirovarDlg& dlg) {
    auto mw = mwtest::fields(dlg);
    ASSERT_TRUE(mfc::simulate::clickTreeItem(&mw.m_treeDevice, dlg.FindDeviceItem(0)));
    ASSERT_GE(r.loginId, 0);
    CDlgOutput& w = g_OutputWindows[0];
    ASSERT_GE(w.StartPreview(&r.channels[0], dlg.FindChanItem(0, 0)), 0);
    ASSERT_TRUE(dlg.PrepareRecordDir());
    w.StartLocalRecord();
    ASSERT_EQ(w.m_bRecord, 1);
    EXPECT_TRUE(fs::exists(day / "127.0.0.1_01_0_20090305_142501.mp4"));
    auto files = [&] {
      std::vector<fs::path> v;
      for (auto& e : fs::directory_iterator(day)) v.push_back(e.path());
      std::sort(v.begin(), v.end());
      return v;
    };
    for (int piece = 0; piece < 3; ++piece) {
      // Live video arrives in real time; then a record-file length passes on the clock.
      std::vector<fs::path> now = files();
      ASSERT_EQ(now.size(), static_cast<size_t>(piece + 1));
      const fs::path current = now.back();
      ASSERT_TRUE(mfc::pumpUntil([&] { return videoFrames(readAll(current)).numbers.size() >= 30; }));
      if (piece == 2) break;
      for (int s = 0; s < 70 && files().size() == now.size(); s += 2) {
        win::clock::advance(2000);
        mfc::processEvents(5);
      }
      ASSERT_EQ(files().size(), now.size() + 1) << "no split after a record-file length";
    }
    w.StopLocalRecord();
    EXPECT_EQ(w.m_bRecord, 0);
    // A snapshot request: the next shown picture is saved as a BMP, once.
    fs::create_directories(root.path() / "pic");
    g_PreviewCaptureFlags[0] = 1;
    EXPECT_TRUE(mfc::pumpUntil([&] { return g_PreviewCaptureFlags[0].load() == 0; }));
    std::vector<fs::path> shots;
    for (auto& e : fs::directory_iterator(root.path() / "pic")) shots.push_back(e.path());
    ASSERT_EQ(shots.size(), 1u);
    EXPECT_EQ(shots[0].filename().string().rfind("Preview_127.0.0.1_01_20090305_14", 0), 0u)
        << shots[0];
    EXPECT_EQ(shots[0].extension(), ".bmp");
    QImage shot(QString::fromStdString(shots[0].string()));
    EXPECT_EQ(shot.width(), 352);  // the main stream's CIF picture
    EXPECT_EQ(shot.height(), 288);
    w.StopPreview();
  });
  MVNET_Cleanup();
  sim.stop();

  std::vector<fs::path> recorded;
  for (auto& e : fs::directory_iterator(day)) recorded.push_back(e.path());
  std::sort(recorded.begin(), recorded.end());
  ASSERT_EQ(recorded.size(), 3u);
  // Across the files the frame numbers run on without a gap: no split lost a frame.
  uint32_t last = 0;
  QXPlay_InitDDraw(nullptr);
  for (const fs::path& p : recorded) {
    SCOPED_TRACE(p.filename().string());
    FileFrames f = videoFrames(readAll(p));
    ASSERT_FALSE(f.numbers.empty());
    if (last) EXPECT_EQ(f.numbers.front(), last + 1);
    for (size_t i = 1; i < f.numbers.size(); ++i) ASSERT_EQ(f.numbers[i], f.numbers[i - 1] + 1);
    last = f.numbers.back();
    // The player decodes every picture from the file's first key frame on, in order.
    size_t firstKey = std::find(f.key.begin(), f.key.end(), true) - f.key.begin();
    ASSERT_LT(firstKey, f.key.size());
    std::vector<LONG> decoded = playBack(p);
    std::vector<LONG> want(f.stamps.begin() + static_cast<long>(firstKey), f.stamps.end());
    EXPECT_EQ(decoded.size(), want.size());
    EXPECT_TRUE(std::is_sorted(decoded.begin(), decoded.end()));
    EXPECT_EQ(std::vector<LONG>(decoded.begin(), decoded.end()),
              std::vector<LONG>(want.begin(), want.end()));
  }
  QXPlay_RealeseDDraw();
  win::clock::useReal();
  win::drives::reload();
}

bool operationLogged(CMirovarDlg& dlg, const char* state, const std::string& text) {
  auto mw = mwtest::fields(dlg);
  for (int i = 0; i < mw.m_listOperation.GetItemCount(); ++i)
    if (mw.m_listOperation.GetItemText(i, 2) == CString(state) &&
        std::string(mw.m_listOperation.GetItemText(i, 3).GetString()).rfind(text, 0) == 0)
      return true;
  return false;
}

// Drives C: and D: (D: only when dCapacity > 0) on folders of a temp root, the record range
// over them, a simulated one-channel device as entry 0 and the clock stopped at 2009-03-05
// 14:25:01; run() starts the main window recording that channel in window 0 on drive C:.
class TwoDriveRecording {
 public:
  TwoDriveRecording(uint64_t cCapacity, uint64_t dCapacity) {
    mfc::ensureApplication();
    ResetClientRecords();
    win::drives::clear();
    fs::create_directories(c);
    fs::create_directories(d);
    win::drives::set('C', c.string(), cCapacity);
    if (dCapacity) win::drives::set('D', d.string(), dCapacity);
    mwtest::useClientDirsOnC();
    LOCAL_SETTINGS.logToFile = 0;
    LOCAL_SETTINGS.recordDriveStart = 0;
    LOCAL_SETTINGS.recordDriveEnd = dCapacity ? 1 : 0;
    LOCAL_SETTINGS.alarmListenPort = freePort();
    started = sim.start() && MVNET_Init();
    entry = &mwtest::simEntry(0, sim.port(0));
    win::clock::useManual(1000, (14308LL * 86400 + 14 * 3600 + 25 * 60 + 1) * 1000);
  }
  ~TwoDriveRecording() {
    MVNET_Cleanup();
    sim.stop();
    win::clock::useReal();
    win::drives::reload();
  }
  void run(const std::function<void(CMirovarDlg&, CDlgOutput&)>& check) {
    ASSERT_TRUE(started);
    mwtest::runMainWindow(prompts, mwtest::closedPortCommandLine(), [&](CMirovarDlg& dlg) {
      ASSERT_EQ(mwtest::fields(dlg).m_cRecordDrive, 'C');
      ASSERT_TRUE(mfc::simulate::clickTreeItem(&mwtest::fields(dlg).m_treeDevice, dlg.FindDeviceItem(0)));
      CDlgOutput& w = g_OutputWindows[0];
      ASSERT_GE(w.StartPreview(&entry->channels[0], dlg.FindChanItem(0, 0)), 0);
      ASSERT_TRUE(dlg.PrepareRecordDir());
      w.StartLocalRecord();
      ASSERT_EQ(w.m_bRecord, 1);
      check(dlg, w);
      w.StopPreview();
    });
  }

  recordtest::TempRoot root;
  const fs::path c = root.path() / "C", d = root.path() / "D";
  mvdevsim::Simulator sim{mvdevsim::SimConfig{{mwtest::simDevice("rec", 1)}}};
  bool started = false;
  DEVICE_RECORD* entry = nullptr;
  mfc::ScriptedPrompts prompts;
};

// A recording window on a drive that fills: the free-space check moves it to the next drive by
// a split; when that one fills too, recording stops.
TEST(RecordEndToEnd, FullDrivesSwitchThenStop) {
  TwoDriveRecording t(1ull << 32, 1ull << 32);
  t.run([&](CMirovarDlg& dlg, CDlgOutput& w) {
    auto mw = mwtest::fields(dlg);
    auto fiveSeconds = [&] {
      for (int i = 0; i < 5; ++i) {
        win::clock::advance(1000);
        mfc::processEvents(5);
      }
    };
    // C fills up: the next check records on D, in a new file.
    win::drives::set('C', t.c.string(), client::kRecordDriveMinFree - 1);
    fiveSeconds();
    EXPECT_EQ(mw.m_cRecordDrive, 'D');
    EXPECT_TRUE(mfc::pumpUntil([&] { return operationLogged(dlg, "SUCC", "switch to Hard disk partitionD"); }));
    EXPECT_EQ(w.m_bRecord, 1);
    EXPECT_TRUE(fs::exists(t.d / "mpeg4record" / "2009-03-05"));
    EXPECT_FALSE(fs::is_empty(t.d / "mpeg4record" / "2009-03-05"));
    // D fills up too, without automatic deletion: recording stops.
    win::drives::set('D', t.d.string(), client::kRecordDriveMinFree - 1);
    fiveSeconds();
    EXPECT_EQ(w.m_bRecord, 0);
    EXPECT_EQ(t.entry->channels[0].recording, 0);
    EXPECT_EQ(LOCAL_SETTINGS.recordDrivesFull, 1);
    EXPECT_TRUE(mfc::pumpUntil([&] {
      return operationLogged(dlg, "FAIL", "客户端录像硬盘驱动器已满，无法继续录像");
    }));
  });
  EXPECT_TRUE(t.prompts.boxTexts().empty());
}

// A drive that fills while a window records: the refused write is noticed at once (the clock
// stands still, so no free-space check runs): the failure is logged and the disk-full rules
// apply, a switch to the next drive by a split, or with no other drive the stop.
TEST(RecordEndToEnd, AWriteRefusedByAFullDriveSwitchesOrStopsAtOnce) {
  for (const bool secondDrive : {true, false}) {
    SCOPED_TRACE(secondDrive ? "C, then D" : "C only");
    // C takes some 48 KiB of recording, then refuses; nothing checks its space before that.
    TwoDriveRecording t(48 * 1024, secondDrive ? 1ull << 32 : 0);
    t.run([&](CMirovarDlg& dlg, CDlgOutput& w) {
      ASSERT_TRUE(mfc::pumpUntil([&] { return operationLogged(dlg, "FAIL", "local record write failed"); }, 20000));
      mfc::processEvents(20);
      EXPECT_TRUE(operationLogged(dlg, "SUCC", "2009-03-05 14:25:01 HD PartitionC is Full"));
      if (secondDrive) {
        EXPECT_EQ(mwtest::fields(dlg).m_cRecordDrive, 'D');
        EXPECT_TRUE(operationLogged(dlg, "SUCC", "switch to Hard disk partitionD"));
        EXPECT_EQ(w.m_bRecord, 1);
        const fs::path dayD = t.d / "mpeg4record" / "2009-03-05";
        ASSERT_TRUE(fs::is_directory(dayD));
        ASSERT_FALSE(fs::is_empty(dayD));
        const fs::path onD = fs::directory_iterator(dayD)->path();
        EXPECT_TRUE(mfc::pumpUntil([&] { return videoFrames(readAll(onD)).numbers.size() >= 10; }));
      } else {
        EXPECT_EQ(w.m_bRecord, 0);
        EXPECT_EQ(t.entry->channels[0].recording, 0);
        EXPECT_EQ(LOCAL_SETTINGS.recordDrivesFull, 1);
        EXPECT_TRUE(operationLogged(dlg, "FAIL", "客户端录像硬盘驱动器已满，无法继续录像"));
      }
      // What C holds up to the refused write is a readable recording.
      const fs::path dayC = t.c / "mpeg4record" / "2009-03-05";
      ASSERT_FALSE(fs::is_empty(dayC));
      EXPECT_GT(videoFrames(readAll(fs::directory_iterator(dayC)->path())).numbers.size(), 0u);
    });
  }
}

}  // namespace
