// The playback page in the real main window at its real size, against the device simulator,
// used only through input: a remote file searched, downloaded with its progress bar in view and
// played; playback by time shown full screen by a double click on its picture and back.
#include <mirovar_dlg.h>

#include <commands_resource.h>
#include <dlg_log_search.h>
#include <dlg_play_event.h>
#include <dlg_play_local_file.h>
#include <dlg_play_remote_time.h>
#include <dlg_play_remote_file.h>
#include <dlg_playback.h>

#include <MVNetSDK.h>
#include <mvdevsim/recordings.h>
#include <win/files.h>

#include <gtest/gtest.h>

#include "full_screen_check.h"
#include "main_window_fixture.h"
#include "real_window.h"

#include <playback/remote_files.h>

#include <QTableWidget>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <fstream>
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
  // The main window against one simulated device, then `check` in it.
  void runWith(const mvdevsim::DeviceConfig& device, const std::function<void(CMirovarDlg&)>& check) {
    start({device});
    mwtest::namedSimEntry(0, sim_->port(0));
    mwtest::runMainWindow(prompts_, mwtest::closedPortCommandLine(), check);
  }
  // ... a recorder of four cameras with these recordings.
  void runWith(std::vector<mvdevsim::Recording> recordings, const std::function<void(CMirovarDlg&)>& check) {
    mvdevsim::DeviceConfig device = testsupport::simDevice("sim", 4);
    device.recordings = std::move(recordings);
    runWith(device, check);
  }
  void TearDown() override {
    SimMainWindowTest::TearDown();
    win::drives::remove('D');
    fs::remove_all(root_);
  }
  fs::path root_;
};

// The shipped recorder 前门录像机 (its channels, recordings and log as the bundled simulator has
// them) at the tests' address, port and user.
mvdevsim::DeviceConfig shippedRecorder() {
  std::string error;
  const auto config = mvdevsim::loadConfig(MVDEVSIM_DEFAULT_CONFIG, &error);
  EXPECT_TRUE(config && !config->devices.empty()) << error;
  if (!config || config->devices.empty()) return testsupport::simDevice("sim", 4);
  mvdevsim::DeviceConfig d = config->devices.front();
  const mvdevsim::DeviceConfig test = testsupport::simDevice(d.name, d.analogChannels);
  d.address = test.address;
  d.port = test.port;
  d.users = test.users;
  return d;
}

// Cells of these columns whose text the column cuts ("row,column: text"), with rows present.
std::vector<std::string> cutCells(CListCtrl& list, std::initializer_list<int> columns) {
  auto* table = qobject_cast<QTableWidget*>(list.widget());
  std::vector<std::string> cut;
  if (table == nullptr) return {"not a report list"};
  EXPECT_GT(table->rowCount(), 0);
  // An item view leaves a focus-frame margin and one pixel on each side of a cell's text.
  const int margin = 2 * (table->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, table) + 1);
  for (int r = 0; r < table->rowCount(); ++r)
    for (int c : columns) {
      QTableWidgetItem* it = table->item(r, c);
      if (it == nullptr) continue;
      const int needs = table->fontMetrics().horizontalAdvance(it->text()) + margin;
      if (needs > table->columnWidth(c))
        cut.push_back(std::to_string(r) + "," + std::to_string(c) + ": " + it->text().toStdString() + " (" +
                      std::to_string(needs) + " > " + std::to_string(table->columnWidth(c)) + ")");
    }
  return cut;
}

// A picture of a page for review, when MV_PLAYBACK_SHOTS names a folder.
void shot(CWnd& page, const char* name) {
  if (const char* dir = std::getenv("MV_PLAYBACK_SHOTS")) {
    mfc::processEvents(20);
    page.widget()->grab().save(QString("%1/%2.png").arg(dir, name));
  }
}

// Whether a video area shows a picture (more than its one background colour).
bool showsPicture(QWidget* video) {
  mfc::processEvents(20);
  const QImage img = video->grab().toImage().convertToFormat(QImage::Format_RGB32);
  const int inset = 4;  // the frame's border
  const QRgb first = img.pixel(inset, inset);
  for (int y = inset; y < img.height() - inset; y += 3)
    for (int x = inset; x < img.width() - inset; x += 3)
      if (img.pixel(x, y) != first) return true;
  return false;
}

// A double click on a playing page's picture fills the screen with it and nothing else; the next
// one gives every control of the window back where it was.
void fullScreenAndBack(CMirovarDlg& dlg, CWnd& page, UINT videoId, const BOOL& fullScreen) {
  QWidget* top = dlg.widget();
  QWidget* video = page.GetDlgItem(videoId)->widget();
  const auto before = fullscreen::shown(top);
  RECT r{};
  page.GetDlgItem(videoId)->GetClientRect(&r);
  sim::doubleClick(page.GetDlgItem(videoId), POINT{r.right / 2, r.bottom / 2});
  ASSERT_TRUE(fullScreen);
  mfc::processEvents(20);
  const auto faults = fullscreen::faults(top, video);
  EXPECT_TRUE(faults.empty()) << ::testing::PrintToString(faults);
  if (const char* dir = std::getenv("MV_PLAYBACK_SHOTS")) {
    QScreen* s = top->screen();
    if (s) s->grabWindow(0).save(QString("%1/full_%2.png").arg(dir).arg(videoId));
  }
  page.GetDlgItem(videoId)->GetClientRect(&r);
  sim::doubleClick(page.GetDlgItem(videoId), POINT{r.right / 2, r.bottom / 2});
  ASSERT_FALSE(fullScreen);
  mfc::processEvents(20);
  const auto diff = fullscreen::differences(before, fullscreen::shown(top));
  EXPECT_TRUE(diff.empty()) << ::testing::PrintToString(diff);
  EXPECT_TRUE(rw::layoutFaults(top, dlg.GetDlgItem(IDC_STATIC_VIDEO_AREA)->widget()).empty());
}

// Rows of the operation list whose text starts with `prefix`.
int loggedRows(CMirovarDlg& dlg, const std::string& prefix) {
  auto mw = mwtest::fields(dlg);
  int n = 0;
  for (int i = 0; i < mw.m_listOperation.GetItemCount(); ++i)
    n += std::string(mw.m_listOperation.GetItemText(i, 3).GetString()).rfind(prefix, 0) == 0;
  return n;
}

// Logs device 0 in by a click in the tree.
bool logInByTree(CMirovarDlg& dlg) {
  auto mw = mwtest::fields(dlg);
  return sim::clickTreeItem(&mw.m_treeDevice, dlg.FindDeviceItem(0)) &&
         mwtest::waitFor([&] { return g_DeviceTable[0].loginId >= 0; });
}

// Logs device 0 in by a click in the tree and opens the playback pane on tab `tab`.
CDlgPlayBack& openPlayback(CMirovarDlg& dlg, int tab) {
  auto mw = mwtest::fields(dlg);
  EXPECT_TRUE(logInByTree(dlg));
  EXPECT_TRUE(rw::clickItem(dlg, IDC_BTN_PLAYBACK));
  CDlgPlayBack& pane = *mw.m_pDlgPlayBack;
  if (tab != 0) EXPECT_TRUE(rw::clickTab(*static_cast<CTabCtrl*>(pane.GetDlgItem(IDC_PB_TAB_PLAYBACK)), tab));
  return pane;
}

// A motion event on channel index 0 of today, hh:00:ss to hh:00:ss.
EVENT_SEARCH_RESULT motionToday(uint32_t hour, uint32_t startSecond, uint32_t stopSecond) {
  SYSTEMTIME t;
  GetLocalTime(&t);
  EVENT_SEARCH_RESULT e{};
  e.startTime = DEVICE_TIME{t.wYear, t.wMonth, t.wDay, hour, 0, startSecond};
  e.stopTime = DEVICE_TIME{t.wYear, t.wMonth, t.wDay, hour, 0, stopSecond};
  e.source = 1;
  e.channels[0] = 1;
  return e;
}

// Seconds of today's hh:mm:ss on the device's clock.
int64_t secondsToday(uint32_t hour, uint32_t minute, uint32_t second) {
  SYSTEMTIME t;
  GetLocalTime(&t);
  return mvdevsim::deviceSeconds(DEVICE_TIME{t.wYear, t.wMonth, t.wDay, hour, minute, second});
}

CTime pickerTime(CDateTimeCtrl& picker) {
  CTime t;
  picker.GetTime(t);
  return t;
}

// The user edits a time picker with the keyboard: a click into it, then Down on the section
// under the click.
void editByKeys(CDateTimeCtrl& picker) {
  QWidget* w = picker.widget();
  RECT r{0, 0, w->width(), w->height()};
  sim::click(&picker, POINT{r.right / 4, r.bottom / 2});
  sim::key(&picker, VK_DOWN);
}

TEST_F(RealWindowPlayback, SearchDownloadPlayAndFullScreen) {
  runWith({today(1, 3), today(2, 4)}, [&](CMirovarDlg& dlg) {
    auto mw = mwtest::fields(dlg);
    QWidget* top = dlg.widget();
    ASSERT_TRUE(logInByTree(dlg));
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
    QWidget* filePicture = files.GetDlgItem(IDC_PB_STATIC_VIDEO)->widget();
    ASSERT_TRUE(mwtest::waitFor([&] { return showsPicture(filePicture); }));
    ASSERT_TRUE(rw::clickItem(files, IDC_PB_BTN_STOP));
    EXPECT_FALSE(showsPicture(filePicture));

    // Playback by time: a double click on its picture fills the screen, the next one gives the
    // window back; the stop leaves the background, not the last picture.
    auto* tabs = static_cast<CTabCtrl*>(pane.GetDlgItem(IDC_PB_TAB_PLAYBACK));
    ASSERT_TRUE(rw::clickTab(*tabs, 2));
    CDlgPlayRemoteTime& byTime = pane.m_dlgPlayRemoteTime;
    ASSERT_TRUE(byTime.IsWindowVisible());
    ASSERT_TRUE(rw::clickItem(byTime, IDC_PT_BTN_PLAY));
    ASSERT_GE(byTime.m_lPlayHandle, 0);
    QWidget* video = byTime.GetDlgItem(IDC_PT_STATIC_VIDEO)->widget();
    ASSERT_TRUE(mwtest::waitFor([&] { return showsPicture(video); }));
    fullScreenAndBack(dlg, byTime, IDC_PT_STATIC_VIDEO, byTime.m_bFullScreen);
    EXPECT_TRUE(byTime.m_btnPlay.IsWindowVisible());
    ASSERT_TRUE(rw::clickItem(byTime, IDC_PT_BTN_STOP));
    EXPECT_FALSE(showsPicture(video));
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

// The user asks the event page for motion on Camera1; the device answers with `found`.
void searchMotionOnCamera1(CDlgPlayEvent& events, mvdevsim::Simulator& device,
                           std::vector<EVENT_SEARCH_RESULT> found) {
  pick(events.m_comboMajor, 0);
  ASSERT_TRUE(sim::clickListItem(&events.m_listChannels, 1));
  device.eventSearch(0).answerNextSearch(std::move(found));
  ASSERT_TRUE(rw::clickItem(events, IDC_PE_BTN_SEARCH));
  ASSERT_TRUE(mwtest::waitFor([&] { return !events.m_bSearching; }));
}

TEST_F(RealWindowPlayback, EventAndDeviceLogSearches) {
  runWith(std::vector<mvdevsim::Recording>{}, [&](CMirovarDlg& dlg) {
    auto mw = mwtest::fields(dlg);
    ASSERT_TRUE(logInByTree(dlg));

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
    const EVENT_SEARCH_RESULT e = motionToday(1, 0, 30);
    sim_->eventSearch(0).answerNextSearch({e, e});
    ASSERT_TRUE(rw::clickItem(events, IDC_PE_BTN_SEARCH));
    ASSERT_TRUE(mwtest::waitFor([&] { return !events.m_bSearching; }));
    EXPECT_EQ(events.m_listEvents.GetItemCount(), 2);
    CString caption;
    events.GetDlgItemText(IDC_PE_BTN_SEARCH, caption);
    EXPECT_EQ(caption, CString("查找"));  // back to its caption, in the client's language
    EXPECT_EQ(sim_->eventSearch(0).conditions().back().selection[0], 1);
  });
}

// Enter in the device log dialog searches (the default button), it does not end the dialog; Enter
// on a row chosen by the arrows shows that row's description as a double click does.
TEST_F(RealWindowPlayback, DeviceLogByEnter) {
  runWith(std::vector<mvdevsim::Recording>{}, [&](CMirovarDlg& dlg) {
    ASSERT_TRUE(logInByTree(dlg));
    bool searched = false;
    prompts_.onModal[IDD_DLG_LOG_SEARCH] = [&](CDialog& d) {
      auto& log = static_cast<CDlgLogSearch&>(d);
      pick(log.m_comboMode, 0);
      sim::key(&log.m_comboMode, VK_RETURN);
      ASSERT_TRUE(log.IsWindowVisible());
      ASSERT_TRUE(mwtest::waitFor([&] { return log.m_listLog.GetItemCount() > 1 && !log.m_bSearching; }));
      searched = true;
      const std::vector<DEVICE_LOG_RECORD> entries = sim_->deviceLog(0).entries();
      ASSERT_GT(entries.size(), 1u);
      ASSERT_TRUE(sim::clickListItem(&log.m_listLog, 0));
      sim::key(&log.m_listLog, VK_DOWN);
      const size_t boxes = prompts_.boxes.size();
      sim::key(&log.m_listLog, VK_RETURN);
      ASSERT_TRUE(log.IsWindowVisible());
      ASSERT_EQ(prompts_.boxes.size(), boxes + 1);
      const DEVICE_LOG_RECORD& second = entries[1];
      EXPECT_EQ(prompts_.boxes.back().text,
                std::string(second.info, std::min<size_t>(second.infoLength, strnlen(second.info, sizeof(second.info)))));
      shot(log, "log_enter");
      ASSERT_TRUE(rw::clickItem(log, IDC_LOG_BTN_EXIT));
    };
    prompts_.menuAnswers.push_back(ID_MENU_LOG_SEARCH);
    ASSERT_TRUE(rw::clickItem(dlg, IDC_BTN_MANAGE));
    EXPECT_TRUE(searched);
  });
}

// Space and the arrow keys tick channels of the event page as a click does: what the list shows
// ticked is what the device is asked for.
TEST_F(RealWindowPlayback, EventChannelsCountHoweverTicked) {
  runWith(std::vector<mvdevsim::Recording>{}, [&](CMirovarDlg& dlg) {
    CDlgPlayEvent& events = openPlayback(dlg, 3).m_dlgPlayEvent;
    ASSERT_TRUE(events.IsWindowVisible());
    pick(events.m_comboMajor, 0);
    CListCtrl& list = events.m_listChannels;
    ASSERT_EQ(list.GetItemCount(), 5);  // All Chans, Camera1 to Camera4
    auto searched = [&] {
      sim_->eventSearch(0).answerNextSearch({});
      EXPECT_TRUE(rw::clickItem(events, IDC_PE_BTN_SEARCH));
      EXPECT_TRUE(mwtest::waitFor([&] { return !events.m_bSearching; }));
      const uint8_t* sel = sim_->eventSearch(0).conditions().back().selection;
      return std::vector<int>{sel[0], sel[1], sel[2], sel[3], sel[4]};
    };
    auto shown = [&] { return std::vector<int>{list.GetCheck(1), list.GetCheck(2), list.GetCheck(3), list.GetCheck(4), 0}; };
    ASSERT_TRUE(sim::clickListItem(&list, 1));  // the label: Camera1
    sim::key(&list, VK_DOWN);
    sim::key(&list, VK_SPACE);  // Camera2
    sim::key(&list, VK_UP);
    sim::key(&list, VK_SPACE);  // Camera1 off again
    EXPECT_EQ(shown(), (std::vector<int>{0, 1, 0, 0, 0}));
    EXPECT_EQ(searched(), shown());
    // Space on "All Chans" ticks every channel.
    ASSERT_TRUE(sim::clickListItem(&list, 4));  // Camera4's label: on
    EXPECT_EQ(shown(), (std::vector<int>{0, 1, 0, 1, 0}));
    for (int i = 0; i < 4; ++i) sim::key(&list, VK_UP);  // to "All Chans"
    sim::key(&list, VK_SPACE);
    EXPECT_EQ(shown(), (std::vector<int>{1, 1, 1, 1, 0}));
    EXPECT_EQ(searched(), shown());
  });
}

// A click on an event row keeps the seconds the user typed: the device is asked for the event
// widened by them, on every play of the row.
TEST_F(RealWindowPlayback, EventRowClickKeepsTheTypedSeconds) {
  runWith({today(1, 6)}, [&](CMirovarDlg& dlg) {  // a recording inside the widened span
    CDlgPlayEvent& events = openPlayback(dlg, 3).m_dlgPlayEvent;
    searchMotionOnCamera1(events, *sim_, {motionToday(1, 0, 30)});
    ASSERT_EQ(events.m_listEvents.GetItemCount(), 1);
    sim::typeText(static_cast<CEdit*>(events.GetDlgItem(IDC_PE_EDIT_PREPOST)), "10");
    ASSERT_TRUE(sim::clickListItem(&events.m_listEvents, 0));
    EXPECT_EQ(std::string(events.GetDlgItem(IDC_PE_EDIT_PREPOST)->GetWindowTextString().GetString()), "10");
    ASSERT_TRUE(sim::clickListItem(&events.m_listEvents, 0, sim::Button::Left, true));  // plays it
    ASSERT_TRUE(mwtest::waitFor([&] { return !sim_->recordings(0).playbacks().empty(); }))
        << ::testing::PrintToString(prompts_.boxTexts());
    ASSERT_TRUE(sim::clickListItem(&events.m_listEvents, 0, sim::Button::Left, true));  // again
    ASSERT_TRUE(mwtest::waitFor([&] { return sim_->recordings(0).playbacks().size() == 2; }));
    QWidget* video = events.GetDlgItem(IDC_PE_STATIC_VIDEO)->widget();
    ASSERT_TRUE(mwtest::waitFor([&] { return showsPicture(video); }));
    fullScreenAndBack(dlg, events, IDC_PE_STATIC_VIDEO, events.m_bFullScreen);
    for (const auto& p : sim_->recordings(0).playbacks()) {
      EXPECT_EQ(mvdevsim::deviceSeconds(p.spanStart), secondsToday(0, 59, 50));
      EXPECT_EQ(mvdevsim::deviceSeconds(p.spanStop), secondsToday(1, 0, 40));
    }
    ASSERT_TRUE(rw::clickItem(events, IDC_PE_BTN_STOP));
    EXPECT_FALSE(showsPicture(video));
  });
}

// A row click and a running download leave the search span as the user edited it.
TEST_F(RealWindowPlayback, RemoteFileRowClickAndDownloadKeepTheSpan) {
  runWith({today(1, 3), today(2, 4)}, [&](CMirovarDlg& dlg) {
    CDlgPlayRemoteFile& files = openPlayback(dlg, 0).m_dlgPlayRemoteFile;
    ASSERT_TRUE(rw::clickItem(files, IDC_PB_BTN_SEARCH));
    ASSERT_TRUE(mwtest::waitFor([&] { return !files.m_bSearching; }));
    ASSERT_EQ(files.m_listFile.GetItemCount(), 2);
    const CTime shipped = pickerTime(files.m_timeStop);
    editByKeys(files.m_timeStop);
    const CTime edited = pickerTime(files.m_timeStop);
    ASSERT_NE(edited.GetTime(), shipped.GetTime());
    ASSERT_TRUE(sim::clickListItem(&files.m_listFile, 1));
    EXPECT_EQ(pickerTime(files.m_timeStop).GetTime(), edited.GetTime());
    // During a download, edited again; timer 9 moves the bar only.
    sim_->recordings(0).setTransferRate(40000);
    ASSERT_TRUE(rw::clickItem(files, IDC_PB_BTN_DOWNLOAD));
    ASSERT_TRUE(mwtest::waitFor([&] { return files.m_progressDownload.GetPos() > 0; }, 20000));
    editByKeys(files.m_timeStart);
    const CTime startEdited = pickerTime(files.m_timeStart);
    const int at = files.m_progressDownload.GetPos();
    ASSERT_TRUE(mwtest::waitFor([&] { return files.m_progressDownload.GetPos() > at || !files.m_bDownloading; }, 20000));
    EXPECT_EQ(pickerTime(files.m_timeStart).GetTime(), startEdited.GetTime());
    EXPECT_EQ(pickerTime(files.m_timeStop).GetTime(), edited.GetTime());
    ASSERT_TRUE(mwtest::waitFor([&] { return !files.m_bDownloading; }, 30000));
    EXPECT_EQ(pickerTime(files.m_timeStart).GetTime(), startEdited.GetTime());
  });
}

// A drag of the progress thumb held over a tick of timer 8 seeks where the user lets go.
TEST_F(RealWindowPlayback, RemoteFileHeldSliderSeeksWhereReleased) {
  runWith({today(1, 8)}, [&](CMirovarDlg& dlg) {
    CDlgPlayRemoteFile& files = openPlayback(dlg, 0).m_dlgPlayRemoteFile;
    ASSERT_TRUE(rw::clickItem(files, IDC_PB_BTN_SEARCH));
    ASSERT_TRUE(mwtest::waitFor([&] { return !files.m_bSearching; }));
    ASSERT_EQ(files.m_listFile.GetItemCount(), 1);
    sim_->recordings(0).setTransferRate(20000);  // the playback lasts
    ASSERT_TRUE(sim::clickListItem(&files.m_listFile, 0));
    ASSERT_TRUE(rw::clickItem(files, IDC_PB_BTN_PLAY));
    ASSERT_GE(files.m_lPlayHandle, 0);
    CWnd* timeText = files.GetDlgItem(IDC_PB_STATIC_PLAY_TIME);
    ASSERT_TRUE(mwtest::waitFor([&] { return !timeText->GetWindowTextString().IsEmpty(); }));
    CSliderCtrl& slider = files.m_sliderProgress;
    const int before = slider.GetPos();
    ASSERT_LT(before, 40);
    // Timer 8 ticks while the thumb is held.
    const int held = rw::holdThumbOverATickAndRelease(slider, timeText);
    EXPECT_EQ(loggedRows(dlg, "MVNET_PLAYSETPOS[" + std::to_string(held) + "]"), 1);
    // The seek reaches the device on its link, after the page sent it.
    EXPECT_TRUE(mwtest::waitFor([&] { return sim_->recordings(0).playbacks().back().seeks >= 1; }));
    EXPECT_EQ(sim_->recordings(0).playbacks().back().seeks, 1);
    ASSERT_TRUE(rw::clickItem(files, IDC_PB_BTN_STOP));
  });
}

// The local page: a download of the device found and played; a held thumb seeks where the user
// lets go; full screen shows the picture only; showing the tab again keeps the list and what
// plays; the stop leaves the background.
TEST_F(RealWindowPlayback, LocalFileHeldSliderFullScreenAndTabs) {
  start({testsupport::simDevice("sim", 4)});
  mwtest::namedSimEntry(0, sim_->port(0));
  mvdevsim::Recording r = today(1, 20);
  const mvdevsim::RecordingFile file = mvdevsim::makeRecordingFile(r);
  const std::string name = client::playback::downloadLocalName(LOCAL_SETTINGS.downloadDir, "127.0.0.1", 1,
                                                               "20261216010000", "20261216010020");
  {
    std::ofstream out(*win::toHostPath(name), std::ios::binary);
    out.write(reinterpret_cast<const char*>(file.bytes.data()), static_cast<std::streamsize>(file.bytes.size()));
  }
  mwtest::runMainWindow(prompts_, mwtest::closedPortCommandLine(), [&](CMirovarDlg& dlg) {
    CDlgPlayBack& pane = openPlayback(dlg, 1);
    CDlgPlayLocalFile& local = pane.m_dlgPlayLocalFile;
    ASSERT_TRUE(local.IsWindowVisible());
    ASSERT_TRUE(rw::clickItem(local, IDC_LF_BTN_SEARCH));
    ASSERT_EQ(local.m_listFile.GetItemCount(), 1);
    ASSERT_TRUE(sim::clickListItem(&local.m_listFile, 0));
    ASSERT_TRUE(rw::clickItem(local, IDC_PB_BTN_PLAY));
    ASSERT_TRUE(local.m_bPlaying);
    QWidget* video = local.GetDlgItem(IDC_PB_STATIC_VIDEO)->widget();
    ASSERT_TRUE(mwtest::waitFor([&] { return showsPicture(video); }));

    // Held over a tick of timer 7, released at 60 %.
    CSliderCtrl& slider = local.m_sliderProgress;
    CWnd* timeText = local.GetDlgItem(IDC_PB_STATIC_PLAY_TIME);
    ASSERT_TRUE(mwtest::waitFor([&] { return !timeText->GetWindowTextString().IsEmpty(); }));
    const int held = rw::holdThumbOverATickAndRelease(slider, timeText);
    EXPECT_EQ(loggedRows(dlg, "Movik_SetPlayedTimeEx " + std::to_string(held * 20 * 10)), 1);

    fullScreenAndBack(dlg, local, IDC_PB_STATIC_VIDEO, local.m_bFullScreen);

    // Another tab and back: the search stays, and so does what plays.
    auto* tabs = static_cast<CTabCtrl*>(pane.GetDlgItem(IDC_PB_TAB_PLAYBACK));
    ASSERT_TRUE(rw::clickTab(*tabs, 2));
    ASSERT_TRUE(rw::clickTab(*tabs, 1));
    EXPECT_EQ(local.m_listFile.GetItemCount(), 1);
    EXPECT_TRUE(local.m_bPlaying);
    ASSERT_TRUE(rw::clickItem(local, IDC_PB_BTN_STOP));
    EXPECT_FALSE(showsPicture(video));

    // Enter on the row plays it as a double click does.
    ASSERT_TRUE(sim::clickListItem(&local.m_listFile, 0));
    sim::key(&local.m_listFile, VK_RETURN);
    EXPECT_TRUE(local.m_bPlaying);
    EXPECT_TRUE(mwtest::waitFor([&] { return showsPicture(video); }));
    shot(local, "local_enter");
    ASSERT_TRUE(rw::clickItem(local, IDC_PB_BTN_STOP));
  });
}

}  // namespace

namespace {

// The file names of a remote-file page's rows, in order.
std::vector<std::string> rowNames(CListCtrl& list) {
  std::vector<std::string> names;
  for (int i = 0; i < list.GetItemCount(); ++i) names.push_back(list.GetItemText(i, 0).GetString());
  return names;
}

int highlighted(CListCtrl& list) {
  POSITION pos = list.GetFirstSelectedItemPosition();
  return pos ? list.GetNextSelectedItem(pos) : -1;
}

// The remote-file list follows the row chosen by the keys: 锁定 locks, 播放 and Enter play the
// highlighted file on the device; while a file plays, a click on another row leaves the time text
// naming the one that plays.
TEST_F(RealWindowPlayback, RemoteFileRowChosenByKeys) {
  runWith({today(1, 3), today(2, 3), today(3, 3)}, [&](CMirovarDlg& dlg) {
    CDlgPlayRemoteFile& files = openPlayback(dlg, 0).m_dlgPlayRemoteFile;
    ASSERT_TRUE(rw::clickItem(files, IDC_PB_BTN_SEARCH));
    ASSERT_TRUE(mwtest::waitFor([&] { return !files.m_bSearching; }));
    CListCtrl& list = files.m_listFile;
    const std::vector<std::string> names = rowNames(list);
    ASSERT_EQ(names.size(), 3u);
    auto locked = [&](int row) { return sim_->recordings(0).find(names[row])->locked; };

    ASSERT_TRUE(sim::clickListItem(&list, 0));
    sim::key(&list, VK_DOWN);
    ASSERT_EQ(highlighted(list), 1);
    shot(files, "remote_keys_down");
    ASSERT_TRUE(rw::clickItem(files, IDC_PB_BTN_LOCK));
    EXPECT_TRUE(locked(1));
    EXPECT_FALSE(locked(0));
    sim::key(&list, VK_DOWN);
    ASSERT_EQ(highlighted(list), 2);
    ASSERT_TRUE(rw::clickItem(files, IDC_PB_BTN_LOCK));
    EXPECT_TRUE(locked(2));
    // The lock button names what it does to the highlighted file.
    sim::key(&list, VK_UP);
    EXPECT_EQ(files.GetDlgItem(IDC_PB_BTN_LOCK)->GetWindowTextString(), CString("未锁"));
    sim::key(&list, VK_UP);
    ASSERT_EQ(highlighted(list), 0);
    EXPECT_EQ(files.GetDlgItem(IDC_PB_BTN_LOCK)->GetWindowTextString(), CString("锁定"));
    ASSERT_TRUE(rw::clickItem(files, IDC_PB_BTN_LOCK));
    EXPECT_TRUE(locked(0));

    // 播放: the highlighted first file plays.
    sim_->recordings(0).setTransferRate(20000);  // the playback lasts
    ASSERT_TRUE(rw::clickItem(files, IDC_PB_BTN_PLAY));
    ASSERT_TRUE(mwtest::waitFor([&] { return !sim_->recordings(0).playbacks().empty(); }));
    EXPECT_EQ(sim_->recordings(0).playbacks().back().name, names[0]);

    // A click on another row while it plays: the time text still names the file that plays.
    ASSERT_TRUE(sim::clickListItem(&list, 2));
    CWnd* timeText = files.GetDlgItem(IDC_PB_STATIC_PLAY_TIME);
    const CString before = timeText->GetWindowTextString();
    ASSERT_TRUE(mwtest::waitFor([&] { return timeText->GetWindowTextString() != before; }, 5000));
    const std::string text = timeText->GetWindowTextString().GetString();
    EXPECT_NE(text.find(names[0]), std::string::npos) << text;
    EXPECT_EQ(text.find(names[2]), std::string::npos) << text;
    shot(files, "remote_click_while_playing");

    // A typed letter moves to the next row it begins; Enter plays it as a double click does.
    sim::key(&list, VK_UP);
    sim::key(&list, VK_UP);
    ASSERT_EQ(highlighted(list), 0);
    sim::key(&list, 'C');
    ASSERT_EQ(highlighted(list), 1);
    sim::key(&list, VK_RETURN);
    ASSERT_TRUE(mwtest::waitFor([&] { return sim_->recordings(0).playbacks().size() == 2; }));
    EXPECT_EQ(sim_->recordings(0).playbacks().back().name, names[1]);
    EXPECT_TRUE(files.IsWindowVisible());
    EXPECT_TRUE(mwtest::waitFor([&] { return showsPicture(files.GetDlgItem(IDC_PB_STATIC_VIDEO)->widget()); }));
    shot(files, "remote_enter");
    ASSERT_TRUE(rw::clickItem(files, IDC_PB_BTN_STOP));
  });
}

// The event list follows the row chosen by the keys: after a search, choosing a row makes 播放
// usable, and 播放 and Enter play the highlighted event's span.
TEST_F(RealWindowPlayback, EventRowChosenByKeys) {
  runWith({today(1, 6), today(2, 6)}, [&](CMirovarDlg& dlg) {
    CDlgPlayEvent& events = openPlayback(dlg, 3).m_dlgPlayEvent;
    searchMotionOnCamera1(events, *sim_, {motionToday(1, 10, 12), motionToday(2, 10, 12)});
    CListCtrl& list = events.m_listEvents;
    ASSERT_EQ(list.GetItemCount(), 2);
    EXPECT_FALSE(events.m_btnPlay.IsWindowEnabled());
    auto spanStart = [&] { return mvdevsim::deviceSeconds(sim_->recordings(0).playbacks().back().spanStart); };
    auto startOf = [&](uint32_t hour) { return secondsToday(hour, 0, 5); };

    ASSERT_TRUE(sim::clickListItem(&list, 0));
    EXPECT_TRUE(events.m_btnPlay.IsWindowEnabled());
    sim::key(&list, VK_DOWN);
    ASSERT_EQ(highlighted(list), 1);
    shot(events, "event_keys_down");
    ASSERT_TRUE(rw::clickItem(events, IDC_PE_BTN_PLAY));
    ASSERT_TRUE(mwtest::waitFor([&] { return !sim_->recordings(0).playbacks().empty(); }))
        << ::testing::PrintToString(prompts_.boxTexts());
    EXPECT_EQ(spanStart(), startOf(2));
    ASSERT_TRUE(rw::clickItem(events, IDC_PE_BTN_STOP));

    // Up and Enter: the first event plays as a double click plays it.
    sim::key(&list, VK_UP);
    ASSERT_EQ(highlighted(list), 0);
    sim::key(&list, VK_RETURN);
    ASSERT_TRUE(mwtest::waitFor([&] { return sim_->recordings(0).playbacks().size() == 2; }))
        << ::testing::PrintToString(prompts_.boxTexts());
    EXPECT_EQ(spanStart(), startOf(1));
    EXPECT_GE(events.m_lPlayHandle, 0);
    EXPECT_TRUE(mwtest::waitFor([&] { return showsPicture(events.GetDlgItem(IDC_PE_STATIC_VIDEO)->widget()); }));
    shot(events, "event_enter");
    ASSERT_TRUE(rw::clickItem(events, IDC_PE_BTN_STOP));
  });
}

// After a search on another 通道号 than the tree's channel, another tab and back keep the rows,
// the playback and the running download.
TEST_F(RealWindowPlayback, RemoteFilePageKeepsItsWorkOverTabs) {
  mvdevsim::DeviceConfig device = testsupport::simDevice("sim", 4);
  mvdevsim::Recording a = today(1, 8), b = today(2, 4);
  a.channel = b.channel = 2;
  b.locked = true;
  device.recordings = {a, b};
  runWith(device, [&](CMirovarDlg& dlg) {
    CDlgPlayBack& pane = openPlayback(dlg, 0);
    CDlgPlayRemoteFile& files = pane.m_dlgPlayRemoteFile;
    pick(files.m_comboChannel, 1);  // Camera2
    ASSERT_TRUE(rw::clickItem(files, IDC_PB_BTN_SEARCH));
    ASSERT_TRUE(mwtest::waitFor([&] { return !files.m_bSearching; }));
    ASSERT_EQ(files.m_listFile.GetItemCount(), 2);
    sim_->recordings(0).setTransferRate(50000);  // the download runs over the tab switches
    ASSERT_TRUE(sim::clickListItem(&files.m_listFile, 0));
    ASSERT_TRUE(rw::clickItem(files, IDC_PB_BTN_PLAY));
    ASSERT_TRUE(mwtest::waitFor([&] { return !sim_->recordings(0).playbacks().empty(); }));
    ASSERT_TRUE(sim::clickListItem(&files.m_listFile, 1));
    ASSERT_TRUE(rw::clickItem(files, IDC_PB_BTN_DOWNLOAD));
    ASSERT_TRUE(files.m_bDownloading);

    auto* tabs = static_cast<CTabCtrl*>(pane.GetDlgItem(IDC_PB_TAB_PLAYBACK));
    ASSERT_TRUE(rw::clickTab(*tabs, 1));
    ASSERT_TRUE(rw::clickTab(*tabs, 0));
    EXPECT_EQ(files.m_listFile.GetItemCount(), 2);
    EXPECT_EQ(files.m_comboChannel.GetCurSel(), 1);
    EXPECT_GE(files.m_lPlayHandle, 0);
    EXPECT_TRUE(sim_->recordings(0).playbacks().back().open);
    EXPECT_EQ(sim_->recordings(0).playbacks().size(), 1u);
    EXPECT_TRUE(files.m_bDownloading);
    EXPECT_TRUE(mwtest::waitFor([&] { return showsPicture(files.GetDlgItem(IDC_PB_STATIC_VIDEO)->widget()); }));
    shot(files, "remote_after_tabs");
    ASSERT_TRUE(mwtest::waitFor([&] { return !files.m_bDownloading; }, 30000));
    ASSERT_FALSE(prompts_.boxTexts().empty());
    EXPECT_EQ(prompts_.boxTexts().back(), "下载完毕!");
    ASSERT_TRUE(rw::clickItem(files, IDC_PB_BTN_STOP));

    // The search's choices stay too: locked files only, after another tab.
    pick(files.m_comboLockState, 2);
    ASSERT_TRUE(rw::clickTab(*tabs, 2));
    ASSERT_TRUE(rw::clickTab(*tabs, 0));
    ASSERT_TRUE(rw::clickItem(files, IDC_PB_BTN_SEARCH));
    ASSERT_TRUE(mwtest::waitFor([&] { return !files.m_bSearching; }));
    EXPECT_EQ(rowNames(files.m_listFile), std::vector<std::string>{mvdevsim::recordingName(b)});
  });
}

// The event page shown again after another tab keeps its type, its ticks, its rows and what
// plays: the next search asks the device for the same alarm input.
TEST_F(RealWindowPlayback, EventPageKeepsItsChoicesOverTabs) {
  mvdevsim::DeviceConfig device = testsupport::simDevice("sim", 4);
  device.alarmIn = 2;
  device.recordings = {today(1, 6)};
  runWith(device, [&](CMirovarDlg& dlg) {
    CDlgPlayBack& pane = openPlayback(dlg, 3);
    CDlgPlayEvent& events = pane.m_dlgPlayEvent;
    pick(events.m_comboMajor, 1);  // 报警输入
    ASSERT_TRUE(sim::clickListItem(&events.m_listChannels, 1));  // AlarmIn1
    EVENT_SEARCH_RESULT e = motionToday(1, 0, 2);
    e.majorType = 1;  // an alarm input's
    sim_->eventSearch(0).answerNextSearch({e});
    ASSERT_TRUE(rw::clickItem(events, IDC_PE_BTN_SEARCH));
    ASSERT_TRUE(mwtest::waitFor([&] { return !events.m_bSearching; }));
    ASSERT_EQ(events.m_listEvents.GetItemCount(), 1);
    ASSERT_TRUE(sim::clickListItem(&events.m_listEvents, 0, sim::Button::Left, true));
    ASSERT_TRUE(mwtest::waitFor([&] { return !sim_->recordings(0).playbacks().empty(); }));

    auto* tabs = static_cast<CTabCtrl*>(pane.GetDlgItem(IDC_PB_TAB_PLAYBACK));
    ASSERT_TRUE(rw::clickTab(*tabs, 0));
    ASSERT_TRUE(rw::clickTab(*tabs, 3));
    EXPECT_EQ(events.m_listEvents.GetItemCount(), 1);
    EXPECT_GE(events.m_lPlayHandle, 0);
    EXPECT_TRUE(sim_->recordings(0).playbacks().back().open);
    EXPECT_TRUE(mwtest::waitFor([&] { return showsPicture(events.GetDlgItem(IDC_PE_STATIC_VIDEO)->widget()); }));
    shot(events, "event_after_tabs");
    sim_->eventSearch(0).answerNextSearch({});
    ASSERT_TRUE(rw::clickItem(events, IDC_PE_BTN_SEARCH));
    ASSERT_TRUE(mwtest::waitFor([&] { return !events.m_bSearching; }));
    const EVENT_SEARCH_COND asked = sim_->eventSearch(0).conditions().back();
    EXPECT_EQ(asked.majorType, 1);
    EXPECT_EQ(asked.selection[0], 1);
    ASSERT_TRUE(rw::clickItem(events, IDC_PE_BTN_STOP));
  });
}

// The lists' cells show the shipped recorder's data whole: the remote files, the local page's
// size and type, the device log's minor type and remote host.
TEST_F(RealWindowPlayback, ListCellsHoldTheShippedData) {
  runWith(shippedRecorder(), [&](CMirovarDlg& dlg) {
    CDlgPlayBack& pane = openPlayback(dlg, 0);
    CDlgPlayRemoteFile& files = pane.m_dlgPlayRemoteFile;
    ASSERT_TRUE(rw::clickItem(files, IDC_PB_BTN_SEARCH));
    ASSERT_TRUE(mwtest::waitFor([&] { return !files.m_bSearching; }));
    EXPECT_EQ(cutCells(files.m_listFile, {0, 1, 2, 3, 4}), std::vector<std::string>{});
    shot(files, "remote_rows");
    // A download, then the local page lists it.
    ASSERT_TRUE(sim::clickListItem(&files.m_listFile, 0));
    ASSERT_TRUE(rw::clickItem(files, IDC_PB_BTN_DOWNLOAD));
    ASSERT_TRUE(mwtest::waitFor([&] { return !files.m_bDownloading; }, 30000));
    auto* tabs = static_cast<CTabCtrl*>(pane.GetDlgItem(IDC_PB_TAB_PLAYBACK));
    ASSERT_TRUE(rw::clickTab(*tabs, 1));
    CDlgPlayLocalFile& local = pane.m_dlgPlayLocalFile;
    ASSERT_TRUE(rw::clickItem(local, IDC_LF_BTN_SEARCH));
    ASSERT_GE(local.m_listFile.GetItemCount(), 1);
    EXPECT_EQ(cutCells(local.m_listFile, {0, 1, 2, 3, 4}), std::vector<std::string>{});
    shot(local, "local_rows");

    // The device log of today (管理 > 日志查询), the download above among it.
    prompts_.onModal[IDD_DLG_LOG_SEARCH] = [&](CDialog& d) {
      auto& log = static_cast<CDlgLogSearch&>(d);
      pick(log.m_comboMode, 0);
      ASSERT_TRUE(rw::clickItem(log, IDC_LOG_BTN_SEARCH));
      ASSERT_TRUE(mwtest::waitFor([&] { return !log.m_bSearching; }));
      EXPECT_EQ(cutCells(log.m_listLog, {0, 1, 2, 3, 4}), std::vector<std::string>{});
      shot(log, "log_rows");
      ASSERT_TRUE(rw::clickItem(log, IDC_LOG_BTN_EXIT));
    };
    prompts_.menuAnswers.push_back(ID_MENU_LOG_SEARCH);
    ASSERT_TRUE(rw::clickItem(dlg, IDC_BTN_MANAGE));
  });
}

}  // namespace
