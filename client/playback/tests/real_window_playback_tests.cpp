// The playback page in the real main window at its real size, against the device simulator,
// used only through input: a remote file searched, downloaded with its progress bar in view and
// played; playback by time shown full screen by a double click on its picture and back.
#include <mirovar_dlg.h>

#include <commands_resource.h>
#include <dlg_log_search.h>
#include <dlg_playback.h>

#include <MVNetSDK.h>
#include <mvdevsim/recordings.h>
#include <win/files.h>

#include <gtest/gtest.h>

#include "main_window_fixture.h"
#include "real_window.h"

#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
namespace sim = mfc::simulate;

// Today's recordings of channel 1, so that the pages' default span (today) finds them.
mvdevsim::Recording today(uint32_t hour, uint32_t seconds) {
  SYSTEMTIME t;
  GetLocalTime(&t);
  mvdevsim::Recording r;
  r.channel = 1;
  r.start = DEVICE_TIME{t.wYear, t.wMonth, t.wDay, hour, 0, 0};
  r.seconds = seconds;
  r.type = 0;
  return r;
}

class RealWindowPlayback : public mwtest::SimMainWindowTest {
 protected:
  void SetUp() override {
    SimMainWindowTest::SetUp();
    root_ = fs::temp_directory_path() / ("mv_rw_pb_" + std::to_string(::getpid()));
    fs::remove_all(root_);
    fs::create_directories(root_ / "dl");
    fs::create_directories(root_ / "pic");
    win::drives::set('D', root_.string());
    std::strcpy(LOCAL_SETTINGS.downloadDir, "D:\\dl");
    std::strcpy(LOCAL_SETTINGS.pictureDir, "D:\\pic");
  }
  void TearDown() override {
    SimMainWindowTest::TearDown();
    win::drives::remove('D');
    fs::remove_all(root_);
  }
  // The user double-clicks the middle of a page's picture; the picture frame, a static control,
  // passes the mouse on to the page under it.
  static void doubleClickPicture(CWnd* picture) {
    RECT r{};
    picture->GetClientRect(&r);
    sim::doubleClick(picture, POINT{r.right / 2, r.bottom / 2});
  }
  fs::path root_;
};

TEST_F(RealWindowPlayback, SearchDownloadPlayAndFullScreen) {
  mvdevsim::DeviceConfig device = testsupport::simDevice("sim", 4);
  device.recordings = {today(1, 3), today(2, 4)};
  start({device});
  mwtest::namedSimEntry(0, sim_->port(0));
  mwtest::runMainWindow(prompts_, mwtest::closedPortCommandLine(), [&](CMirovarDlg& dlg) {
    auto mw = mwtest::fields(dlg);
    QWidget* top = dlg.widget();
    ASSERT_TRUE(sim::clickTreeItem(&mw.m_treeDevice, dlg.FindDeviceItem(0)));
    ASSERT_TRUE(mwtest::waitFor([&] { return g_DeviceTable[0].loginId >= 0; }));
    ASSERT_TRUE(rw::clickItem(dlg, IDC_BTN_PLAYBACK));
    CDlgPlayBack& pane = *mw.m_pDlgPlayBack;
    CDlgPlayRemoteFile& files = pane.m_dlgPlayRemoteFile;
    ASSERT_TRUE(files.IsWindowVisible());

    // Search: the two files of channel 1.
    ASSERT_TRUE(rw::clickItem(files, IDC_PB_BTN_SEARCH));
    ASSERT_TRUE(mwtest::waitFor([&] { return !files.m_bSearching; }));
    ASSERT_EQ(files.m_listFile.GetItemCount(), 2) << ::testing::PrintToString(prompts_.boxTexts()) << " "
                                                  << files.m_comboChannel.GetCount() << " "
                                                  << files.m_comboChannel.GetCurSel();

    // Download the second, slowly enough to watch: the bar is whole and moves.
    QWidget* list = files.m_listFile.widget();
    ASSERT_TRUE(rw::reaches(top, rw::rectIn(list, top).center(), list));
    ASSERT_TRUE(sim::clickListItem(&files.m_listFile, 1));
    sim_->recordings(0).setTransferRate(40000);
    ASSERT_TRUE(rw::clickItem(files, IDC_PB_BTN_DOWNLOAD));
    ASSERT_TRUE(files.m_bDownloading);
    QWidget* bar = files.m_progressDownload.widget();
    ASSERT_TRUE(mwtest::waitFor([&] {
      const int pos = files.m_progressDownload.GetPos();
      return pos > 0 && pos < 100;
    }, 20000));
    EXPECT_TRUE(bar->isVisible());
    EXPECT_TRUE(rw::reaches(top, rw::rectIn(bar, top).center(), bar));
    EXPECT_TRUE(rw::layoutFaults(top, dlg.GetDlgItem(IDC_STATIC_VIDEO_AREA)->widget()).empty());
    ASSERT_TRUE(mwtest::waitFor([&] { return !files.m_bDownloading; }, 30000));
    EXPECT_EQ(prompts_.boxTexts().back(), "下载完毕!");
    EXPECT_EQ(files.m_progressDownload.GetPos(), 100);
    size_t downloaded = 0;
    for (const auto& e : fs::directory_iterator(root_ / "dl")) downloaded += fs::file_size(e.path());
    EXPECT_GT(downloaded, 0u);

    // Play the first: the device streams it.
    ASSERT_TRUE(sim::clickListItem(&files.m_listFile, 0));
    ASSERT_TRUE(rw::clickItem(files, IDC_PB_BTN_PLAY));
    ASSERT_GE(files.m_lPlayHandle, 0);
    ASSERT_TRUE(mwtest::waitFor([&] { return !sim_->recordings(0).playbacks().empty(); }));
    ASSERT_TRUE(rw::clickItem(files, IDC_PB_BTN_STOP));

    // Playback by time: a double click on its picture fills the screen, the next one gives the
    // pane back its place.
    auto* tabs = static_cast<CTabCtrl*>(pane.GetDlgItem(IDC_PB_TAB_PLAYBACK));
    ASSERT_TRUE(rw::clickTab(*tabs, 2));
    CDlgPlayRemoteTime& byTime = pane.m_dlgPlayRemoteTime;
    ASSERT_TRUE(byTime.IsWindowVisible());
    ASSERT_TRUE(rw::clickItem(byTime, IDC_PT_BTN_PLAY));
    ASSERT_GE(byTime.m_lPlayHandle, 0);
    QWidget* video = byTime.GetDlgItem(IDC_PT_STATIC_VIDEO)->widget();
    const QRect before = rw::rectIn(video, top);
    doubleClickPicture(byTime.GetDlgItem(IDC_PT_STATIC_VIDEO));
    ASSERT_TRUE(byTime.m_bFullScreen);
    EXPECT_GT(video->width(), before.width());
    EXPECT_FALSE(byTime.m_btnPlay.IsWindowVisible());
    doubleClickPicture(byTime.GetDlgItem(IDC_PT_STATIC_VIDEO));
    ASSERT_FALSE(byTime.m_bFullScreen);
    EXPECT_EQ(rw::rectIn(video, top), before);
    EXPECT_TRUE(byTime.m_btnPlay.IsWindowVisible());
    ASSERT_TRUE(rw::clickItem(byTime, IDC_PT_BTN_STOP));
  });
}

// The user picks a combo item where the combo is shown.
void pick(CComboBox& combo, int item) {
  QWidget* w = combo.widget();
  ASSERT_TRUE(w->isVisible());
  QWidget* top = w->window();
  ASSERT_TRUE(rw::reaches(top, rw::clickPoint(w, top), w));
  ASSERT_TRUE(sim::chooseComboItem(&combo, item));
}

TEST_F(RealWindowPlayback, EventAndDeviceLogSearches) {
  start({testsupport::simDevice("sim", 4)});
  mwtest::namedSimEntry(0, sim_->port(0));
  mwtest::runMainWindow(prompts_, mwtest::closedPortCommandLine(), [&](CMirovarDlg& dlg) {
    auto mw = mwtest::fields(dlg);
    ASSERT_TRUE(sim::clickTreeItem(&mw.m_treeDevice, dlg.FindDeviceItem(0)));
    ASSERT_TRUE(mwtest::waitFor([&] { return g_DeviceTable[0].loginId >= 0; }));

    // The device log (管理 > 日志查询), at its own size: every entry of today.
    std::vector<std::string> minors;
    prompts_.onModal[IDD_DLG_LOG_SEARCH] = [&](CDialog& d) {
      auto& log = static_cast<CDlgLogSearch&>(d);
      const auto faults = rw::layoutFaults(log.widget());
      EXPECT_TRUE(faults.empty()) << ::testing::PrintToString(faults);
      pick(log.m_comboMode, 0);
      ASSERT_TRUE(rw::clickItem(log, IDC_LOG_BTN_SEARCH));
      ASSERT_TRUE(mwtest::waitFor([&] { return !log.m_bSearching; }));
      for (int i = 0; i < log.m_listLog.GetItemCount(); ++i) minors.push_back(log.m_listLog.GetItemText(i, 3).GetString());
      ASSERT_TRUE(rw::clickItem(log, IDC_LOG_BTN_EXIT));
    };
    prompts_.menuAnswers.push_back(ID_MENU_LOG_SEARCH);
    ASSERT_TRUE(rw::clickItem(dlg, IDC_BTN_MANAGE));
    ASSERT_FALSE(minors.empty());
    EXPECT_EQ(minors[0], "REMOTE_LOGIN");

    // Event search: motion on Camera1; the device's answer fills the list.
    ASSERT_TRUE(rw::clickItem(dlg, IDC_BTN_PLAYBACK));
    CDlgPlayBack& pane = *mw.m_pDlgPlayBack;
    auto* tabs = static_cast<CTabCtrl*>(pane.GetDlgItem(IDC_PB_TAB_PLAYBACK));
    ASSERT_TRUE(rw::clickTab(*tabs, 3));
    CDlgPlayEvent& events = pane.m_dlgPlayEvent;
    ASSERT_TRUE(events.IsWindowVisible());
    pick(events.m_comboMajor, 0);
    QWidget* channels = events.m_listChannels.widget();
    QWidget* top = dlg.widget();
    ASSERT_TRUE(rw::reaches(top, rw::rectIn(channels, top).center(), channels));
    ASSERT_TRUE(sim::clickListItem(&events.m_listChannels, 1));
    ASSERT_TRUE(events.m_listChannels.GetCheck(1));
    SYSTEMTIME t;
    GetLocalTime(&t);
    EVENT_SEARCH_RESULT e{};
    e.majorType = 0;
    e.startTime = DEVICE_TIME{t.wYear, t.wMonth, t.wDay, 1, 0, 0};
    e.stopTime = DEVICE_TIME{t.wYear, t.wMonth, t.wDay, 1, 0, 30};
    e.source = 1;
    e.channels[0] = 1;
    sim_->eventSearch(0).answerNextSearch({e, e});
    ASSERT_TRUE(rw::clickItem(events, IDC_PE_BTN_SEARCH));
    ASSERT_TRUE(mwtest::waitFor([&] { return !events.m_bSearching; }));
    EXPECT_EQ(events.m_listEvents.GetItemCount(), 2);
    EXPECT_EQ(sim_->eventSearch(0).conditions().back().selection[0], 1);
  });
}

}  // namespace
