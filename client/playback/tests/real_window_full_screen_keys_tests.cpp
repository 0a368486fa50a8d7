// Each playback page's full screen used by the keyboard of the X server, in the real main window
// against the device simulator, the pointer parked off the window: a double click on the playing
// picture fills the screen with it; then Tab, Left, Right and Space reach no control under the
// picture (the tab row among them, where an arrow would turn the page), the picture stays over the
// screen and plays on; Esc gives the window back as it was, still playing, with the keyboard where
// it was; Alt+Enter there fills the screen again; when the playback ends the window comes back
// with the tab row on the page that shows.
//
// MV_PLAYBACK_SHOTS=<folder> saves the screen after the keys, after Esc and after the end.
#include <mirovar_dlg.h>

#include <commands_resource.h>
#include <dlg_play_event.h>
#include <dlg_play_local_file.h>
#include <dlg_play_remote_time.h>
#include <dlg_playback.h>

#include <MVNetSDK.h>
#include <mfc/sight.h>
#include <mvdevsim/recordings.h>
#include <win/files.h>

#include <gtest/gtest.h>

#include "full_screen_check.h"
#include "main_window_fixture.h"
#include "real_window_x.h"

#include <playback/remote_files.h>

#include <QGuiApplication>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

namespace playback_full_screen_keys {

namespace fs = std::filesystem;
namespace sim = mfc::simulate;
namespace x11 = testsupport::x11;

DEVICE_TIME todayAt(uint32_t hour, uint32_t minute, uint32_t second) {
  SYSTEMTIME t;
  GetLocalTime(&t);
  return DEVICE_TIME{t.wYear, t.wMonth, t.wDay, hour, minute, second};
}

mvdevsim::Recording today(uint32_t hour, uint32_t seconds) {
  mvdevsim::Recording r;
  r.channel = 1;
  r.start = todayAt(hour, 0, 0);
  r.seconds = seconds;
  r.type = 0;
  return r;
}

void screen(const std::string& name) {
  const char* dir = std::getenv("MV_PLAYBACK_SHOTS");
  if (dir == nullptr || *dir == '\0') return;
  mfc::processEvents(50);
  x11::run("import -window root '" + std::string(dir) + "/" + name + ".png'");
}

// Whether a video area shows a picture (more than its one background colour).
bool showsPicture(QWidget* video) {
  mfc::processEvents(20);
  const QImage img = video->grab().toImage().convertToFormat(QImage::Format_RGB32);
  const int inset = 4;
  const QRgb first = img.pixel(inset, inset);
  for (int y = inset; y < img.height() - inset; y += 3)
    for (int x = inset; x < img.width() - inset; x += 3)
      if (img.pixel(x, y) != first) return true;
  return false;
}

// A double click of the X pointer in the middle of a widget, then the pointer parked.
bool doubleClick(QWidget* w) {
  const QPoint p = w->mapToGlobal(w->rect().center());
  const int before = rwx::Arrivals::get().buttonReleases;
  x11::pointerTo(p.x(), p.y());
  x11::xdotool("click --repeat 2 --delay 80 1");
  const bool ok = rwx::released(before, 2);
  x11::parkPointer();
  return ok;
}

std::string nameOf(QWidget* w) {
  if (w == nullptr) return "(none)";
  CWnd* c = CWnd::GetFocus();
  return std::string(w->metaObject()->className()) + "#" + std::to_string(c ? c->GetDlgCtrlID() : 0) + " \"" +
         (c ? c->GetWindowTextString().GetString() : "") + "\"";
}

// A page of the pane with a full screen, and its tab.
struct Page {
  const char* name;
  int tab;
};

class PlaybackFullScreenKeys : public mwtest::SimMainWindowTest, public ::testing::WithParamInterface<Page> {
 protected:
  void SetUp() override {
    SimMainWindowTest::SetUp();
    ASSERT_EQ(QGuiApplication::platformName(), "xcb") << "run under cmake/run-under-xvfb.sh";
    ASSERT_TRUE(x11::available());
    x11::parkPointer();
    root_ = fs::temp_directory_path() / ("mv_pb_fs_keys_" + std::to_string(::getpid()));
    fs::remove_all(root_);
    fs::create_directories(root_ / "dl");
    win::drives::set('D', root_.string());
    std::strcpy(LOCAL_SETTINGS.downloadDir, "D:\\dl");
  }
  void TearDown() override {
    SimMainWindowTest::TearDown();
    win::drives::remove('D');
    fs::remove_all(root_);
  }
  fs::path root_;
};

TEST_P(PlaybackFullScreenKeys, KeysLeaveThePicturePlayingAndTheEndShowsThePageTheRowNames) {
  const Page& page = GetParam();
  const mvdevsim::Recording recording = today(1, 24);
  mvdevsim::DeviceConfig device = testsupport::simDevice("sim", 4);
  device.recordings = {recording};
  start({device});
  mwtest::namedSimEntry(0, sim_->port(0));
  if (page.tab == 1) {  // a file downloaded before, for the local page
    const mvdevsim::RecordingFile file = mvdevsim::makeRecordingFile(recording);
    const std::string name = client::playback::downloadLocalName(LOCAL_SETTINGS.downloadDir, "127.0.0.1", 1,
                                                                 "20261216010000", "20261216010024");
    std::ofstream out(*win::toHostPath(name), std::ios::binary);
    out.write(reinterpret_cast<const char*>(file.bytes.data()), static_cast<std::streamsize>(file.bytes.size()));
  }
  mwtest::runMainWindow(prompts_, mwtest::closedPortCommandLine(), [&](CMirovarDlg& dlg) {
    auto mw = mwtest::fields(dlg);
    QWidget* top = dlg.widget();
    ASSERT_TRUE(rwx::hasKeyboard(dlg));
    ASSERT_TRUE(sim::clickTreeItem(&mw.m_treeDevice, dlg.FindDeviceItem(0)));
    ASSERT_TRUE(mwtest::waitFor([&] { return g_DeviceTable[0].loginId >= 0; }));
    ASSERT_TRUE(rwx::click(*dlg.GetDlgItem(IDC_BTN_PLAYBACK)));
    CDlgPlayBack& pane = *mw.m_pDlgPlayBack;
    auto* tabs = static_cast<CTabCtrl*>(pane.GetDlgItem(IDC_PB_TAB_PLAYBACK));
    QTabBar* bar = tabs->widget()->findChild<QTabBar*>();
    ASSERT_NE(bar, nullptr);
    const QPoint tabAt = bar->mapTo(tabs->widget(), bar->tabRect(page.tab).center());
    const POINT at{tabAt.x(), tabAt.y()};
    ASSERT_TRUE(rwx::click(*tabs, &at));
    ASSERT_EQ(pane.currentPage(), page.tab);

    // Playing, by the page's own way.
    CDialog* shown = nullptr;
    UINT videoId = 0;
    const BOOL* fullScreen = nullptr;
    std::function<bool()> playing;
    std::function<std::string()> progress;  // changes while it plays
    if (page.tab == 2) {
      CDlgPlayRemoteTime& byTime = pane.m_dlgPlayRemoteTime;
      shown = &byTime, videoId = IDC_PT_STATIC_VIDEO, fullScreen = &byTime.m_bFullScreen;
      ASSERT_TRUE(rwx::click(*byTime.GetDlgItem(IDC_PT_BTN_PLAY)));
      playing = [&byTime] { return byTime.m_lPlayHandle >= 0; };
    } else if (page.tab == 3) {
      CDlgPlayEvent& events = pane.m_dlgPlayEvent;
      shown = &events, videoId = IDC_PE_STATIC_VIDEO, fullScreen = &events.m_bFullScreen;
      ASSERT_TRUE(sim::chooseComboItem(&events.m_comboMajor, 0));
      ASSERT_TRUE(sim::clickListItem(&events.m_listChannels, 1));  // Camera1
      EVENT_SEARCH_RESULT e{};
      e.startTime = todayAt(1, 0, 0);
      e.stopTime = todayAt(1, 0, 19);
      e.source = 1;
      e.channels[0] = 1;
      sim_->eventSearch(0).answerNextSearch({e});
      ASSERT_TRUE(rwx::click(*events.GetDlgItem(IDC_PE_BTN_SEARCH)));
      ASSERT_TRUE(mwtest::waitFor([&] { return !events.m_bSearching; }));
      ASSERT_EQ(events.m_listEvents.GetItemCount(), 1);
      ASSERT_TRUE(sim::clickListItem(&events.m_listEvents, 0, sim::Button::Left, true));
      playing = [&events] { return events.m_lPlayHandle >= 0; };
    } else {
      CDlgPlayLocalFile& local = pane.m_dlgPlayLocalFile;
      shown = &local, videoId = IDC_PB_STATIC_VIDEO, fullScreen = &local.m_bFullScreen;
      ASSERT_TRUE(rwx::click(*local.GetDlgItem(IDC_LF_BTN_SEARCH)));
      ASSERT_EQ(local.m_listFile.GetItemCount(), 1);
      ASSERT_TRUE(sim::clickListItem(&local.m_listFile, 0));
      ASSERT_TRUE(rwx::click(*local.GetDlgItem(IDC_PB_BTN_PLAY)));
      playing = [&local] { return local.m_bPlaying != FALSE; };
    }
    if (page.tab != 1) {
      progress = [this] {
        const auto p = sim_->recordings(0).playbacks();
        return p.empty() ? std::string() : std::to_string(p.back().videoFrame);
      };
    } else {
      CWnd* time = shown->GetDlgItem(IDC_PB_STATIC_PLAY_TIME);
      progress = [time] { return std::string(time->GetWindowTextString().GetString()); };
    }
    ASSERT_TRUE(playing());
    QWidget* video = shown->GetDlgItem(videoId)->widget();
    ASSERT_TRUE(mwtest::waitFor([&] { return showsPicture(video); }));
    const auto before = fullscreen::shown(top);

    ASSERT_TRUE(doubleClick(video));
    ASSERT_TRUE(mwtest::waitFor([&] { return *fullScreen != FALSE; }));
    mfc::processEvents(20);
    ASSERT_TRUE(fullscreen::faults(top, video).empty()) << ::testing::PrintToString(fullscreen::faults(top, video));
    QWidget* f = QApplication::focusWidget();
    EXPECT_TRUE(f == nullptr || !mfc::outOfSight(f)) << "the keyboard under the picture: " << nameOf(f);

    for (const char* key : {"Tab", "Left", "Right", "space", "Tab", "Right", "shift+Tab", "Left"}) {
      SCOPED_TRACE(key);
      const std::string was = progress();
      ASSERT_TRUE(rwx::keys(key));
      f = QApplication::focusWidget();
      EXPECT_TRUE(f == nullptr || !mfc::outOfSight(f)) << "the keyboard under the picture: " << nameOf(f);
      EXPECT_EQ(tabs->GetCurSel(), page.tab);
      EXPECT_TRUE(*fullScreen);
      EXPECT_TRUE(playing());
      const auto faults = fullscreen::faults(top, video);
      EXPECT_TRUE(faults.empty()) << ::testing::PrintToString(faults);
      EXPECT_TRUE(mwtest::waitFor([&] { return progress() != was; })) << "it plays on";
      if (std::string(key) == "space") EXPECT_TRUE(showsPicture(video));
    }
    EXPECT_TRUE(showsPicture(video));
    screen(std::string("full_screen_keys_") + page.name);

    // Esc leaves it: every control back where it was, the playback going on, the keyboard in the
    // page again.
    {
      const std::string was = progress();
      // Held, as a person may: its first press leaves, its repeats do nothing more (the main
      // window's Esc would otherwise go on to hide its test button).
      CWnd* testButton = dlg.GetDlgItem(IDC_BTN_TEST);
      const bool testShown = testButton->IsWindowVisible();
      testsupport::x11::autoRepeatRate(300, 30);
      testsupport::x11::keyDown("Escape");
      EXPECT_TRUE(mwtest::waitFor([&] { return !*fullScreen; })) << "Esc leaves the full screen";
      mfc::processEvents(600);  // the repeats come
      testsupport::x11::keyUp("Escape");
      EXPECT_TRUE(mwtest::waitFor([&] { return GetKeyState(VK_ESCAPE) >= 0; }));
      testsupport::x11::autoRepeatRate();
      EXPECT_EQ(testButton->IsWindowVisible(), testShown) << "the held Esc's repeats hid the test button";
      mfc::processEvents(20);
      const auto diff = fullscreen::differences(before, fullscreen::shown(top));
      EXPECT_TRUE(diff.empty()) << ::testing::PrintToString(diff);
      EXPECT_EQ(tabs->GetCurSel(), page.tab);
      EXPECT_TRUE(shown->IsWindowVisible());
      EXPECT_TRUE(playing());
      EXPECT_TRUE(mwtest::waitFor([&] { return progress() != was; })) << "it plays on";
      f = QApplication::focusWidget();
      EXPECT_TRUE(f != nullptr && shown->widget()->isAncestorOf(f)) << "the keyboard: " << nameOf(f);
      screen(std::string("full_screen_keys_esc_") + page.name);
    }
    // Alt+Enter from the page fills the screen again.
    ASSERT_TRUE(rwx::keys("alt+Return"));
    EXPECT_TRUE(*fullScreen) << "Alt+Enter enters the full screen";
    mfc::processEvents(20);
    EXPECT_TRUE(fullscreen::faults(top, video).empty()) << ::testing::PrintToString(fullscreen::faults(top, video));
    EXPECT_TRUE(playing());

    // The end gives the window back, on the page the row names.
    ASSERT_TRUE(mwtest::waitFor([&] { return !*fullScreen; }, 60000));
    mfc::processEvents(50);
    EXPECT_EQ(tabs->GetCurSel(), page.tab);
    EXPECT_EQ(pane.currentPage(), page.tab);
    EXPECT_TRUE(shown->IsWindowVisible());
    const auto diff = fullscreen::differences(before, fullscreen::shown(top));
    EXPECT_TRUE(diff.empty()) << ::testing::PrintToString(diff);
    screen(std::string("full_screen_keys_end_") + page.name);
  });
}

INSTANTIATE_TEST_SUITE_P(Pages, PlaybackFullScreenKeys,
                         ::testing::Values(Page{"LocalFile", 1}, Page{"ByTime", 2}, Page{"Event", 3}),
                         [](const ::testing::TestParamInfo<Page>& info) { return std::string(info.param.name); });

}  // namespace playback_full_screen_keys
