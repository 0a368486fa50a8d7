// The playback pane in the real main window by the keyboard of the X server, against the device
// simulator: Tab and Shift+Tab go only where the user sees something, out of every list to the
// buttons beside it, a held arrow or a dragged thumb seeks once, where it is let go, and what the
// user chose for a search stays over another channel or device in the tree.
//
// MV_PLAYBACK_SHOTS=<folder> saves the screen at each page with the focus Tab left shown.
#include <mirovar_dlg.h>

#include <commands_resource.h>
#include <dlg_play_event.h>
#include <dlg_play_local_file.h>
#include <dlg_play_remote_file.h>
#include <dlg_play_remote_time.h>
#include <dlg_playback.h>
#include <dlg_log_search.h>

#include <MVNetSDK.h>
#include <mvdevsim/recordings.h>
#include <win/files.h>

#include <gtest/gtest.h>

#include "main_window_fixture.h"
#include "real_window.h"
#include "real_window_x.h"

#include <QGuiApplication>
#include <QScreen>
#include <QTableWidget>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
namespace sim = mfc::simulate;
namespace x11 = testsupport::x11;

mvdevsim::Recording today(uint32_t channel, uint32_t hour, uint32_t seconds) {
  SYSTEMTIME t;
  GetLocalTime(&t);
  mvdevsim::Recording r;
  r.channel = channel;
  r.start = DEVICE_TIME{t.wYear, t.wMonth, t.wDay, hour, 0, 0};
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

// How the focused control is named in a message.
std::string nameOf(QWidget* w) {
  if (w == nullptr) return "(none)";
  CWnd* c = w == QApplication::focusWidget() ? CWnd::GetFocus() : nullptr;
  std::string text = c ? c->GetWindowTextString().GetString() : "";
  return std::string(w->metaObject()->className()) + "#" + std::to_string(c ? c->GetDlgCtrlID() : 0) + " \"" +
         text + "\"";
}

class PlaybackKeys : public mwtest::SimMainWindowTest {
 protected:
  void SetUp() override {
    SimMainWindowTest::SetUp();
    ASSERT_EQ(QGuiApplication::platformName(), "xcb") << "run under cmake/run-under-xvfb.sh";
    ASSERT_TRUE(x11::available());
    x11::parkPointer();
    root_ = fs::temp_directory_path() / ("mv_pb_keys_" + std::to_string(::getpid()));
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
  // The main window against a recorder of four cameras with these recordings; device 0 is logged
  // in with a click in the tree, and 历史录像 shows the pane.
  void run(std::vector<mvdevsim::Recording> recordings, const std::function<void(CMirovarDlg&, CDlgPlayBack&)>& body) {
    mvdevsim::DeviceConfig device = testsupport::simDevice("sim", 4);
    device.recordings = std::move(recordings);
    run(device, body);
  }
  void run(const mvdevsim::DeviceConfig& device, const std::function<void(CMirovarDlg&, CDlgPlayBack&)>& body) {
    run(std::vector<mvdevsim::DeviceConfig>{device}, body);
  }
  // As above with these devices in the tree, in this order; only the first is logged in.
  void run(std::vector<mvdevsim::DeviceConfig> devices, const std::function<void(CMirovarDlg&, CDlgPlayBack&)>& body) {
    const size_t count = devices.size();
    start(std::move(devices));
    for (size_t i = 0; i < count; ++i) mwtest::namedSimEntry(static_cast<int>(i), sim_->port(i));
    mwtest::runMainWindow(prompts_, mwtest::closedPortCommandLine(), [&](CMirovarDlg& dlg) {
      auto mw = mwtest::fields(dlg);
      ASSERT_TRUE(rwx::hasKeyboard(dlg)) << "the main window has the keyboard";
      ASSERT_TRUE(sim::clickTreeItem(&mw.m_treeDevice, dlg.FindDeviceItem(0)));
      ASSERT_TRUE(mwtest::waitFor([&] { return g_DeviceTable[0].loginId >= 0; }));
      ASSERT_TRUE(rwx::click(*dlg.GetDlgItem(IDC_BTN_PLAYBACK)));
      CDlgPlayBack& pane = *mw.m_pDlgPlayBack;
      ASSERT_TRUE(pane.IsWindowVisible());
      body(dlg, pane);
    });
  }
  // The user clicks tab `index` of the pane's tab row.
  static bool showTab(CDlgPlayBack& pane, int index) {
    auto* tabs = static_cast<CTabCtrl*>(pane.GetDlgItem(IDC_PB_TAB_PLAYBACK));
    QTabBar* bar = tabs->widget()->findChild<QTabBar*>();
    if (!bar) return false;
    const QPoint p = bar->mapTo(tabs->widget(), bar->tabRect(index).center());
    const POINT at{p.x(), p.y()};
    return rwx::click(*tabs, &at) && pane.currentPage() == index;
  }
  fs::path root_;
};

// The page of the pane shown as tab `index`.
CDialog& pageOf(CDlgPlayBack& pane, int index) {
  switch (index) {
    case 1: return pane.m_dlgPlayLocalFile;
    case 2: return pane.m_dlgPlayRemoteTime;
    case 3: return pane.m_dlgPlayEvent;
    default: return pane.m_dlgPlayRemoteFile;
  }
}

// Whether the focus lies on a control of the main window that the pane covers: one outside the
// pane whose rectangle meets the pane's.
bool coveredByThePane(CMirovarDlg& dlg, CDlgPlayBack& pane, QWidget* focus) {
  if (focus == nullptr || pane.widget()->isAncestorOf(focus) || focus == pane.widget()) return false;
  QWidget* top = dlg.widget();
  if (!top->isAncestorOf(focus)) return false;
  const QRect paneRect(pane.widget()->mapTo(top, QPoint(0, 0)), pane.widget()->size());
  const QRect r(focus->mapTo(top, QPoint(0, 0)), focus->size());
  return paneRect.intersects(r);
}

// From every page, neither Tab nor Shift+Tab, pressed until the focus comes round again (or 60
// times), ever lands on the device tree or another control that the pane lies over.
TEST_F(PlaybackKeys, NoTabReachesWhatThePaneCovers) {
  run({today(1, 1, 3)}, [&](CMirovarDlg& dlg, CDlgPlayBack& pane) {
    auto mw = mwtest::fields(dlg);
    for (int tab = 0; tab < 4; ++tab) {
      SCOPED_TRACE("page " + std::to_string(tab));
      ASSERT_TRUE(showTab(pane, tab));
      CDialog& page = pageOf(pane, tab);
      ASSERT_TRUE(page.IsWindowVisible());
      CWnd* start = page.GetDlgItem(tab == 3 ? IDC_PE_DATE_START : IDC_PB_DATE_START);
      ASSERT_NE(start, nullptr);
      ASSERT_TRUE(rwx::click(*start));
      ASSERT_TRUE(start->widget()->isAncestorOf(QApplication::focusWidget()) ||
                  start->widget() == QApplication::focusWidget());
      for (const char* key : {"shift+Tab", "Tab"}) {
        QWidget* first = QApplication::focusWidget();
        std::vector<std::string> walk;
        bool left = false;
        for (int i = 0; i < 60; ++i) {
          ASSERT_TRUE(rwx::keys(key));
          QWidget* f = QApplication::focusWidget();
          walk.push_back(nameOf(f));
          ASSERT_FALSE(coveredByThePane(dlg, pane, f)) << key << " " << i + 1 << ": " << ::testing::PrintToString(walk);
          left = left || f != first;
          if (left && f == first) break;
        }
        if (tab == 0 && std::string(key) == "Tab") screen("keys_remote_file_tab_walk");
      }
    }
  });
}

// A download runs to its end while the user presses Shift+Tab and the arrows around the page:
// none of them reaches the tree (where an arrow would choose another channel and stop it) or the
// download's own button.
TEST_F(PlaybackKeys, ADownloadRunsToItsEndWhileKeysArePressed) {
  run({today(1, 1, 3), today(1, 2, 4)}, [&](CMirovarDlg& dlg, CDlgPlayBack& pane) {
    CDlgPlayRemoteFile& files = pane.m_dlgPlayRemoteFile;
    ASSERT_TRUE(rwx::click(*files.GetDlgItem(IDC_PB_BTN_SEARCH)));
    ASSERT_TRUE(mwtest::waitFor([&] { return !files.m_bSearching && files.m_listFile.GetItemCount() == 2; }));
    ASSERT_TRUE(sim::clickListItem(&files.m_listFile, 1));
    sim_->recordings(0).setTransferRate(20000);
    ASSERT_TRUE(rwx::click(*files.GetDlgItem(IDC_PB_BTN_DOWNLOAD)));
    ASSERT_TRUE(files.m_bDownloading);
    const int channel = dlg.GetCurChanIndex();
    const int device = dlg.GetCurDeviceIndex();
    ASSERT_TRUE(rwx::click(*files.GetDlgItem(IDC_PB_DATE_START)));
    int pressed = 0;
    while (files.m_bDownloading && pressed < 60) {
      ASSERT_TRUE(rwx::keys("shift+Tab"));
      QWidget* f = QApplication::focusWidget();
      EXPECT_FALSE(coveredByThePane(dlg, pane, f)) << pressed << ": " << nameOf(f);
      // An arrow wherever the focus is but on a button (where it would only move to the next).
      if (!qobject_cast<QAbstractButton*>(f)) ASSERT_TRUE(rwx::keys("Down"));
      ++pressed;
    }
    EXPECT_GT(pressed, 5) << "the download ran while keys were pressed";
    ASSERT_TRUE(mwtest::waitFor([&] { return !files.m_bDownloading; }, 60000));
    EXPECT_EQ(prompts_.boxTexts().back(), "下载完毕!") << ::testing::PrintToString(prompts_.boxTexts());
    EXPECT_EQ(dlg.GetCurDeviceIndex(), device);
    EXPECT_EQ(dlg.GetCurChanIndex(), channel);
    size_t downloaded = 0;
    for (const auto& e : fs::directory_iterator(root_ / "dl")) downloaded += fs::file_size(e.path());
    EXPECT_GT(downloaded, 0u);
  });
}

// The user clicks row `row` of a report list (its first column) through the X server.
bool clickRow(CListCtrl& list, int row) {
  auto* table = qobject_cast<QTableWidget*>(list.widget());
  if (!table || row >= table->rowCount()) return false;
  const QRect r = table->visualRect(table->model()->index(row, 0));
  const QPoint p = table->viewport()->mapTo(table, r.center());
  const POINT at{p.x(), p.y()};
  return rwx::click(list, &at);
}
// The user clicks a list below its rows (it takes the focus, no row is chosen).
bool clickBelowRows(CListCtrl& list) {
  QWidget* w = list.widget();
  const POINT at{w->width() / 2, w->height() - 12};
  return rwx::click(list, &at);
}

bool focusIs(CWnd& page, UINT id) {
  CWnd* c = page.GetDlgItem(static_cast<int>(id));
  QWidget* f = QApplication::focusWidget();
  return c && f && (f == c->widget() || c->widget()->isAncestorOf(f));
}
int focusId() {
  CWnd* f = CWnd::GetFocus();
  return f ? f->GetDlgCtrlID() : 0;
}

// Tab out of the remote-file list reaches 查找 and then 下载, which Space presses: the download
// starts on the device; out of the local-file list it reaches 查找, out of the event list the play
// controls, and Shift+Tab goes back into the list each time.
TEST_F(PlaybackKeys, TabOutOfEachListReachesTheButtonsBesideIt) {
  run({today(1, 1, 3), today(1, 2, 4)}, [&](CMirovarDlg&, CDlgPlayBack& pane) {
    CDlgPlayRemoteFile& files = pane.m_dlgPlayRemoteFile;
    ASSERT_TRUE(rwx::click(*files.GetDlgItem(IDC_PB_BTN_SEARCH)));
    ASSERT_TRUE(mwtest::waitFor([&] { return !files.m_bSearching && files.m_listFile.GetItemCount() == 2; }));
    ASSERT_TRUE(clickRow(files.m_listFile, 1));
    ASSERT_TRUE(focusIs(files, IDC_PB_LIST_FILES));
    ASSERT_TRUE(rwx::keys("Tab"));
    EXPECT_TRUE(focusIs(files, IDC_PB_BTN_SEARCH)) << focusId();
    ASSERT_TRUE(rwx::keys("Tab"));
    ASSERT_TRUE(focusIs(files, IDC_PB_BTN_DOWNLOAD)) << focusId();
    screen("keys_remote_file_download_focused");
    sim_->recordings(0).setTransferRate(20000);
    ASSERT_TRUE(rwx::keys("space"));
    EXPECT_TRUE(files.m_bDownloading);
    auto received = [&] {
      size_t bytes = 0;
      for (const auto& e : fs::directory_iterator(root_ / "dl")) bytes += fs::file_size(e.path());
      return bytes;
    };
    EXPECT_TRUE(mwtest::waitFor([&] { return received() > 0; })) << "the device's bytes arrive";
    ASSERT_TRUE(rwx::keys("space"));  // 停止下载
    EXPECT_FALSE(files.m_bDownloading);
    ASSERT_TRUE(rwx::keys("shift+Tab shift+Tab"));
    EXPECT_TRUE(focusIs(files, IDC_PB_LIST_FILES)) << focusId();

    // The local files: the list, then 查找.
    ASSERT_TRUE(showTab(pane, 1));
    CDlgPlayLocalFile& local = pane.m_dlgPlayLocalFile;
    ASSERT_TRUE(clickBelowRows(local.m_listFile));
    ASSERT_TRUE(focusIs(local, IDC_LF_LIST_FILES)) << focusId();
    ASSERT_TRUE(rwx::keys("Tab"));
    EXPECT_TRUE(focusIs(local, IDC_LF_BTN_SEARCH)) << focusId();
    screen("keys_local_file_search_focused");
    ASSERT_TRUE(rwx::keys("shift+Tab"));
    EXPECT_TRUE(focusIs(local, IDC_LF_LIST_FILES)) << focusId();

    // The events: the list, then the play controls below the picture.
    ASSERT_TRUE(showTab(pane, 3));
    CDlgPlayEvent& events = pane.m_dlgPlayEvent;
    ASSERT_TRUE(clickBelowRows(*static_cast<CListCtrl*>(events.GetDlgItem(IDC_PE_LIST_EVENTS))));
    ASSERT_TRUE(focusIs(events, IDC_PE_LIST_EVENTS)) << focusId();
    ASSERT_TRUE(rwx::keys("Tab"));
    const std::vector<int> playControls{IDC_PE_BTN_PLAY,  IDC_PE_BTN_STOP,    IDC_PE_BTN_SLOW,      IDC_PE_BTN_FAST,
                                        IDC_PE_BTN_STEP,  IDC_PE_BTN_CAPTURE, IDC_PE_BTN_SOUND,     IDC_PE_SLIDER_VOLUME,
                                        IDC_PE_BTN_SAVE,  IDC_PE_BTN_STOP_SAVE, IDC_PE_EDIT_PREPOST};
    EXPECT_NE(std::find(playControls.begin(), playControls.end(), focusId()), playControls.end()) << focusId();
    screen("keys_event_play_controls_focused");
    ASSERT_TRUE(rwx::keys("shift+Tab"));
    EXPECT_TRUE(focusIs(events, IDC_PE_LIST_EVENTS)) << focusId();
  });
}

// In the device log search, Tab out of the log list comes round to 查询类型 and Shift+Tab reaches
// 退出, which Space presses.
TEST_F(PlaybackKeys, TabOutOfTheDeviceLogReachesItsButtons) {
  run({today(1, 1, 3)}, [&](CMirovarDlg& dlg, CDlgPlayBack&) {
    bool shown = false;
    prompts_.onModal[IDD_DLG_LOG_SEARCH] = [&](CDialog& d) {
      auto& log = static_cast<CDlgLogSearch&>(d);
      shown = true;
      ASSERT_TRUE(rwx::hasKeyboard(log));
      ASSERT_TRUE(rwx::click(*log.GetDlgItem(IDC_LOG_BTN_SEARCH)));
      ASSERT_TRUE(mwtest::waitFor([&] { return !log.m_bSearching; }));
      ASSERT_TRUE(clickBelowRows(log.m_listLog));
      ASSERT_TRUE(focusIs(log, IDC_LOG_LIST)) << focusId();
      ASSERT_TRUE(rwx::keys("Tab"));
      EXPECT_TRUE(focusIs(log, IDC_LOG_COMBO_MODE)) << focusId();
      ASSERT_TRUE(rwx::keys("shift+Tab shift+Tab"));
      ASSERT_TRUE(focusIs(log, IDC_LOG_BTN_EXIT)) << focusId();
      screen("keys_device_log_exit_focused");
      ASSERT_TRUE(rwx::keys("space"));
    };
    prompts_.menuAnswers.push_back(ID_MENU_LOG_SEARCH);
    ASSERT_TRUE(rwx::click(*dlg.GetDlgItem(IDC_BTN_MANAGE)));
    EXPECT_TRUE(shown);
  });
}

// The remote-file page playing a file of `seconds` seconds, slowly enough to work on it.
void playFirstFile(CDlgPlayRemoteFile& files, mvdevsim::Simulator& device) {
  ASSERT_TRUE(rwx::click(*files.GetDlgItem(IDC_PB_BTN_SEARCH)));
  ASSERT_TRUE(mwtest::waitFor([&] { return !files.m_bSearching && files.m_listFile.GetItemCount() == 1; }));
  device.recordings(0).setTransferRate(20000);
  ASSERT_TRUE(clickRow(files.m_listFile, 0));
  ASSERT_TRUE(rwx::click(*files.GetDlgItem(IDC_PB_BTN_PLAY)));
  ASSERT_GE(files.m_lPlayHandle, 0);
  CWnd* timeText = files.GetDlgItem(IDC_PB_STATIC_PLAY_TIME);
  ASSERT_TRUE(mwtest::waitFor([&] { return !timeText->GetWindowTextString().IsEmpty(); }));
}

// An arrow held on the progress slider (the server repeating it) moves the thumb while it is
// held and seeks once, where it is let go.
TEST_F(PlaybackKeys, AHeldArrowOnTheProgressSliderSeeksOnceAtTheRelease) {
  run({today(1, 1, 8)}, [&](CMirovarDlg&, CDlgPlayBack& pane) {
    CDlgPlayRemoteFile& files = pane.m_dlgPlayRemoteFile;
    ASSERT_NO_FATAL_FAILURE(playFirstFile(files, *sim_));
    // From 播放 back to the slider above it.
    ASSERT_TRUE(focusIs(files, IDC_PB_BTN_PLAY)) << focusId();
    ASSERT_TRUE(rwx::keys("shift+Tab"));
    ASSERT_TRUE(focusIs(files, IDC_PB_SLIDER_PROGRESS)) << focusId();
    const int seeks = sim_->recordings(0).playbacks().back().seeks;
    const int before = files.m_sliderProgress.GetPos();
    x11::autoRepeat(true);
    x11::keyDown("Right");
    mfc::pumpUntil([] { return false; }, 1500);  // held: the server repeats it
    const int releases = rwx::Arrivals::get().keyReleases;
    x11::keyUp("Right");
    ASSERT_TRUE(mfc::pumpUntil([&] { return rwx::Arrivals::get().keyReleases > releases; }, 3000));
    mfc::processEvents();
    EXPECT_GT(files.m_sliderProgress.GetPos(), before + 3) << "the thumb moved while held";
    // The seek reaches the device on its link, after the page sent it.
    EXPECT_TRUE(mwtest::waitFor([&] { return sim_->recordings(0).playbacks().back().seeks >= seeks + 1; }));
    EXPECT_EQ(sim_->recordings(0).playbacks().back().seeks, seeks + 1);
    ASSERT_TRUE(rwx::click(*files.GetDlgItem(IDC_PB_BTN_STOP)));
  });
}

// The progress thumb dragged by the pointer from where it is to 60 % of the bar seeks there.
TEST_F(PlaybackKeys, TheProgressThumbDraggedByThePointerSeeksWhereItIsLetGo) {
  // Long enough for a seek to land within a per cent of where it aims (it lands on a second).
  run({today(1, 1, 200)}, [&](CMirovarDlg&, CDlgPlayBack& pane) {
    CDlgPlayRemoteFile& files = pane.m_dlgPlayRemoteFile;
    ASSERT_NO_FATAL_FAILURE(playFirstFile(files, *sim_));
    CSliderCtrl& slider = files.m_sliderProgress;
    const int seeks = sim_->recordings(0).playbacks().back().seeks;
    const POINT from = sim::sliderThumb(slider), to = sim::sliderPointOf(slider, 60);
    ASSERT_TRUE(rwx::drag(slider.widget(), QPoint(from.x, from.y), QPoint(to.x, to.y)));
    EXPECT_NEAR(slider.GetPos(), 60, 3);
    // The seek reaches the device on its link, after the page sent it.
    EXPECT_TRUE(mwtest::waitFor([&] { return sim_->recordings(0).playbacks().back().seeks >= seeks + 1; }));
    EXPECT_EQ(sim_->recordings(0).playbacks().back().seeks, seeks + 1);
    // The device goes on sending from 60 % of the file (once its sender has taken the seek).
    const double size = static_cast<double>(mvdevsim::recordingFileSize(today(1, 1, 200)));
    auto share = [&] { return 100.0 * static_cast<double>(sim_->recordings(0).playbacks().back().nextOffset) / size; };
    EXPECT_TRUE(mwtest::waitFor([&] { return share() > 50; }));
    EXPECT_NEAR(share(), 60, 3);
    screen("keys_remote_file_dragged");
    ASSERT_TRUE(rwx::click(*files.GetDlgItem(IDC_PB_BTN_STOP)));
  });
}

// The user clicks channel `channel` (0-based) of a device in the device tree; -1 clicks the
// device's own item.
bool clickTreeChannel(CMirovarDlg& dlg, int channel, int device = 0) {
  CTreeCtrl& tree = mwtest::fields(dlg).m_treeDevice;
  HTREEITEM item = dlg.FindDeviceItem(device);
  if (channel >= 0) item = item ? tree.GetChildItem(item) : nullptr;
  for (int i = 0; item && i < channel; ++i) item = tree.GetNextSiblingItem(item);
  if (!item || !tree.EnsureVisible(item)) return false;
  RECT r{};
  if (!tree.GetItemRect(item, &r, TRUE)) return false;
  const POINT at{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
  return rwx::click(tree, &at) && tree.GetSelectedItem() == item;
}

// A download started on the remote-file page goes on while the user looks at another camera:
// 实时录像, another channel in the tree, 历史录像 again; the page shows the new channel (its list
// empty) with 停止下载 still up, and the file arrives whole, as the device has it.
TEST_F(PlaybackKeys, ADownloadGoesOnOverAnotherTreeChannel) {
  const mvdevsim::Recording recording = today(1, 1, 4);
  run({recording}, [&](CMirovarDlg& dlg, CDlgPlayBack& pane) {
    CDlgPlayRemoteFile& files = pane.m_dlgPlayRemoteFile;
    ASSERT_TRUE(rwx::click(*files.GetDlgItem(IDC_PB_BTN_SEARCH)));
    ASSERT_TRUE(mwtest::waitFor([&] { return !files.m_bSearching && files.m_listFile.GetItemCount() == 1; }));
    ASSERT_TRUE(clickRow(files.m_listFile, 0));
    sim_->recordings(0).setTransferRate(20000);  // some 12 seconds for the file
    ASSERT_TRUE(rwx::click(*files.GetDlgItem(IDC_PB_BTN_DOWNLOAD)));
    ASSERT_TRUE(files.m_bDownloading);
    const int before = dlg.GetCurChanIndex();

    ASSERT_TRUE(rwx::click(*dlg.GetDlgItem(IDC_BTN_RECORD_ALL)));
    ASSERT_FALSE(pane.IsWindowVisible());
    ASSERT_TRUE(clickTreeChannel(dlg, 2));  // Camera3
    ASSERT_NE(dlg.GetCurChanIndex(), before);
    ASSERT_TRUE(rwx::click(*dlg.GetDlgItem(IDC_BTN_PLAYBACK)));
    ASSERT_TRUE(files.IsWindowVisible());
    EXPECT_EQ(files.m_listFile.GetItemCount(), 0) << "the new channel's page";
    EXPECT_TRUE(files.m_bDownloading) << "the download goes on";
    EXPECT_EQ(std::string(files.GetDlgItem(IDC_PB_BTN_DOWNLOAD)->GetWindowTextString().GetString()), "停止下载");
    EXPECT_TRUE(files.GetDlgItem(IDC_PB_PROGRESS_DOWNLOAD)->IsWindowVisible());

    ASSERT_TRUE(mwtest::waitFor([&] { return !files.m_bDownloading; }, 60000));
    EXPECT_EQ(prompts_.boxTexts().back(), "下载完毕!") << ::testing::PrintToString(prompts_.boxTexts());
    std::vector<fs::path> got;
    for (const auto& e : fs::directory_iterator(root_ / "dl")) got.push_back(e.path());
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].filename().string().substr(0, 13), "127.0.0.1_01_") << got[0];
    std::ifstream in(got[0], std::ios::binary);
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_TRUE(bytes == mvdevsim::makeRecordingFile(recording).bytes) << bytes.size() << " bytes";
  });
}

// The user chooses 主类型 by the keys (the list closed, the arrows on it).
bool focusMajorType(CDlgPlayEvent& events) {
  return rwx::click(events.m_comboMajor) && rwx::keys("Escape") && focusIs(events, IDC_PE_COMBO_MAJOR);
}

// On the event page the ticks of each kind stay over changes of 主类型: the channels ticked come
// back under 移动侦测 and 行为分析, the alarm inputs under 报警输入, and 查找 asks the device for
// the ticks of the type chosen, none of the other kind's.
TEST_F(PlaybackKeys, EventTicksStayOverMajorTypeChanges) {
  mvdevsim::DeviceConfig device = testsupport::simDevice("sim", 4);
  device.alarmIn = 2;
  run(device, [&](CMirovarDlg&, CDlgPlayBack& pane) {
    ASSERT_TRUE(showTab(pane, 3));
    CDlgPlayEvent& events = pane.m_dlgPlayEvent;
    CListCtrl& list = events.m_listChannels;
    auto ticks = [&] {
      std::vector<int> out;
      for (int i = 1; i < list.GetItemCount(); ++i) out.push_back(list.GetCheck(i) ? 1 : 0);
      return out;
    };
    using V = std::vector<int>;
    ASSERT_EQ(list.GetItemCount(), 5);  // All Chans, Camera1 to Camera4
    ASSERT_TRUE(clickRow(list, 4));     // Camera4, on its name
    ASSERT_TRUE(rwx::keys("Up Up space"));  // Camera2, by Space
    ASSERT_EQ(ticks(), (V{0, 1, 0, 1}));

    ASSERT_TRUE(focusMajorType(events));
    ASSERT_TRUE(rwx::keys("Down"));  // 报警输入
    ASSERT_EQ(events.m_comboMajor.GetCurSel(), 1);
    ASSERT_EQ(list.GetItemCount(), 3);  // All AlarmIn, AlarmIn1, AlarmIn2
    EXPECT_EQ(ticks(), (V{0, 0}));
    ASSERT_TRUE(clickRow(list, 1));  // AlarmIn1
    ASSERT_EQ(ticks(), (V{1, 0}));

    ASSERT_TRUE(focusMajorType(events));
    ASSERT_TRUE(rwx::keys("Down"));  // 行为分析
    ASSERT_EQ(events.m_comboMajor.GetCurSel(), 2);
    EXPECT_EQ(ticks(), (V{0, 1, 0, 1})) << "the channels ticked before";
    ASSERT_TRUE(rwx::keys("Up"));  // 报警输入
    EXPECT_EQ(ticks(), (V{1, 0})) << "the alarm input ticked before";
    ASSERT_TRUE(rwx::keys("Up"));  // 移动侦测
    EXPECT_EQ(ticks(), (V{0, 1, 0, 1}));

    auto searched = [&] {
      sim_->eventSearch(0).answerNextSearch({});
      EXPECT_TRUE(rwx::click(*events.GetDlgItem(IDC_PE_BTN_SEARCH)));
      EXPECT_TRUE(mwtest::waitFor([&] { return !events.m_bSearching; }));
      const EVENT_SEARCH_COND c = sim_->eventSearch(0).conditions().back();
      std::vector<int> out{c.majorType};
      for (int i = 0; i < 4; ++i) out.push_back(c.selection[i]);
      return out;
    };
    EXPECT_EQ(searched(), (V{0, 0, 1, 0, 1}));
    ASSERT_TRUE(focusMajorType(events));
    ASSERT_TRUE(rwx::keys("Down"));  // 报警输入
    EXPECT_EQ(searched(), (V{1, 1, 0, 0, 0}));
  });
}

// The user chooses item `item` of a closed drop-down list by the arrows on it.
bool pickByKeys(CWnd& page, CComboBox& combo, int item) {
  if (!rwx::click(combo) || !rwx::keys("Escape") || !focusIs(page, combo.GetDlgCtrlID())) return false;
  for (int guard = 0; combo.GetCurSel() != item && guard < 32; ++guard)
    if (!rwx::keys(combo.GetCurSel() < item ? "Down" : "Up")) return false;
  return combo.GetCurSel() == item;
}

// 实时录像, a click in the device tree (a channel, or a device's own item), 历史录像 again.
bool lookElsewhereAndBack(CMirovarDlg& dlg, CDlgPlayBack& pane, int device, int channel) {
  if (!rwx::click(*dlg.GetDlgItem(IDC_BTN_RECORD_ALL)) || pane.IsWindowVisible()) return false;
  if (!clickTreeChannel(dlg, channel, device)) return false;
  if (!mwtest::waitFor([&] { return g_DeviceTable[device].loginId >= 0; })) return false;
  return rwx::click(*dlg.GetDlgItem(IDC_BTN_PLAYBACK)) && pane.IsWindowVisible() &&
         dlg.GetCurDeviceIndex() == device;
}

// What the user clicks in the device tree between two looks at a playback page, and the ticks
// the event page then lists (Camera1.., AlarmIn1..) of those given (Camera2, Camera4, AlarmIn2).
// The first device has four cameras and two alarm inputs, the second two cameras and one input.
struct TreeMove {
  const char* name;
  int device, channel;  // -1: the device's own item
  std::vector<int> channels, alarms;
};
const TreeMove kTreeMoves[] = {
    {"AnotherChannelOfTheDevice", 0, 2, {0, 1, 0, 1}, {0, 1}},
    {"AnotherDevice", 1, -1, {0, 1}, {0}},
};

void PrintTo(const TreeMove& move, std::ostream* os) { *os << move.name; }

class PlaybackTreeMoves : public PlaybackKeys, public ::testing::WithParamInterface<TreeMove> {};

// Another tree channel or another device does not take back what the user chose on the event
// page: 主类型, 次类型 and 规则ID stay, and so do the ticked channels and alarm inputs that the
// device shown still lists (another device drops only those it has not). The next 查找 asks the
// device shown for them.
TEST_P(PlaybackTreeMoves, EventChoicesStay) {
  using V = std::vector<int>;
  const TreeMove& c = GetParam();
  mvdevsim::DeviceConfig first = testsupport::simDevice("first", 4), second = testsupport::simDevice("second", 2);
  first.alarmIn = 2;
  second.alarmIn = 1;
  run(std::vector<mvdevsim::DeviceConfig>{first, second}, [&](CMirovarDlg& dlg, CDlgPlayBack& pane) {
    ASSERT_TRUE(showTab(pane, 3));
    CDlgPlayEvent& events = pane.m_dlgPlayEvent;
    CListCtrl& list = events.m_listChannels;
    auto ticks = [&] {
      V out;
      for (int i = 1; i < list.GetItemCount(); ++i) out.push_back(list.GetCheck(i) ? 1 : 0);
      return out;
    };
    ASSERT_TRUE(clickRow(list, 2));  // Camera2
    ASSERT_TRUE(clickRow(list, 4));  // Camera4
    ASSERT_TRUE(pickByKeys(events, events.m_comboMajor, 1));  // 报警输入
    ASSERT_TRUE(clickRow(list, 2));  // AlarmIn2
    ASSERT_EQ(ticks(), (V{0, 1}));
    ASSERT_TRUE(pickByKeys(events, events.m_comboMajor, 2));  // 行为分析
    ASSERT_TRUE(pickByKeys(events, events.m_comboMinor, 4));  // 入侵
    ASSERT_TRUE(pickByKeys(events, events.m_comboRule, 5));   // rule 4
    ASSERT_EQ(ticks(), (V{0, 1, 0, 1}));

    ASSERT_TRUE(lookElsewhereAndBack(dlg, pane, c.device, c.channel));
    ASSERT_TRUE(events.IsWindowVisible());
    EXPECT_EQ(events.m_comboMajor.GetCurSel(), 2);
    EXPECT_EQ(events.m_comboMinor.GetCurSel(), 4);
    EXPECT_EQ(events.m_comboRule.GetCurSel(), 5);
    EXPECT_TRUE(events.m_comboRule.IsWindowVisible());
    EXPECT_EQ(ticks(), c.channels);

    // What 查找 sends: the type, the rule and each of the 64 channel bytes.
    auto searched = [&] {
      sim_->eventSearch(c.device).answerNextSearch({});
      EXPECT_TRUE(rwx::click(*events.GetDlgItem(IDC_PE_BTN_SEARCH)));
      EXPECT_TRUE(mwtest::waitFor([&] { return !events.m_bSearching; }));
      const auto asked = sim_->eventSearch(c.device).conditions();
      return asked.empty() ? EVENT_SEARCH_COND{} : asked.back();
    };
    auto selection = [](const EVENT_SEARCH_COND& cond, size_t n) {
      return V(cond.selection, cond.selection + n);
    };
    auto padded = [](V v, size_t n) {
      v.resize(n, 0);
      return v;
    };
    const EVENT_SEARCH_COND behaviour = searched();
    EXPECT_EQ(behaviour.majorType, 2);
    EXPECT_EQ(behaviour.minorType, 3);
    EXPECT_EQ(reinterpret_cast<const uint8_t*>(&behaviour)[kEventRuleIdOffset], 4);
    EXPECT_EQ(selection(behaviour, 64), padded(c.channels, 64));

    ASSERT_TRUE(pickByKeys(events, events.m_comboMajor, 1));  // 报警输入
    EXPECT_EQ(ticks(), c.alarms);
    const EVENT_SEARCH_COND alarm = searched();
    EXPECT_EQ(alarm.majorType, 1);
    EXPECT_EQ(selection(alarm, 160), padded(c.alarms, 160));
  });
}

// Another tree channel keeps the remote-file page's filters: 录像类型, 文件属性, 按卡号 and the
// card number; so does another device that can search by card. The next 查找 lists only the
// file they select, of the channel in 通道号.
TEST_P(PlaybackTreeMoves, RemoteFileFiltersStay) {
  const TreeMove& c = GetParam();
  // On Camera1 of each: one file of type 2, locked, card 1234 at `hour`, and one differing in
  // each, in the hours after it.
  auto device = [](const char* name, uint32_t hour) {
    mvdevsim::DeviceConfig d = testsupport::simDevice(name, 4, 2);
    mvdevsim::Recording wanted = today(1, hour, 4);
    wanted.type = 2;
    wanted.locked = true;
    wanted.card = "1234";
    mvdevsim::Recording otherType = wanted, unlocked = wanted, otherCard = wanted;
    otherType.type = 1;
    otherType.start.hour = hour + 1;
    unlocked.locked = false;
    unlocked.start.hour = hour + 2;
    otherCard.card = "5678";
    otherCard.start.hour = hour + 3;
    d.recordings = {wanted, otherType, unlocked, otherCard};
    return d;
  };
  const std::vector<mvdevsim::DeviceConfig> devices{device("first", 1), device("second", 5)};
  run(devices, [&](CMirovarDlg& dlg, CDlgPlayBack& pane) {
    CDlgPlayRemoteFile& files = pane.m_dlgPlayRemoteFile;
    ASSERT_TRUE(files.IsWindowVisible());
    ASSERT_TRUE(rwx::click(*files.GetDlgItem(IDC_PB_CHK_BY_CARD)));
    ASSERT_TRUE(files.IsDlgButtonChecked(IDC_PB_CHK_BY_CARD));
    ASSERT_TRUE(rwx::click(*files.GetDlgItem(IDC_PB_EDIT_CARD)));
    ASSERT_TRUE(rwx::keys("1 2 3 4"));
    ASSERT_TRUE(pickByKeys(files, files.m_comboFileType, 3));   // 接近报警: type 2
    ASSERT_TRUE(pickByKeys(files, files.m_comboLockState, 2));  // 锁定

    ASSERT_TRUE(lookElsewhereAndBack(dlg, pane, c.device, c.channel));
    ASSERT_TRUE(files.IsWindowVisible());
    EXPECT_TRUE(files.IsDlgButtonChecked(IDC_PB_CHK_BY_CARD));
    EXPECT_TRUE(files.GetDlgItem(IDC_PB_EDIT_CARD)->IsWindowEnabled());
    EXPECT_EQ(std::string(files.GetDlgItem(IDC_PB_EDIT_CARD)->GetWindowTextString().GetString()), "1234");
    EXPECT_EQ(files.m_comboFileType.GetCount(), 11) << "the list of a search by card";
    EXPECT_EQ(files.m_comboFileType.GetCurSel(), 3);
    EXPECT_EQ(files.m_comboLockState.GetCurSel(), 2);
    EXPECT_EQ(files.m_comboChannel.GetCurSel(), 0);

    ASSERT_TRUE(rwx::click(*files.GetDlgItem(IDC_PB_BTN_SEARCH)));
    ASSERT_TRUE(mwtest::waitFor([&] { return !files.m_bSearching; }));
    ASSERT_EQ(files.m_listFile.GetItemCount(), 1);
    const std::string start = files.m_listFile.GetItemText(0, 2).GetString();
    EXPECT_EQ(start.substr(8, 2), c.device == 0 ? "01" : "05") << "the file the filters select, of the device shown";
  });
}

// A device that cannot search by card takes 按卡号 off and lists the plain record types; the type
// chosen that the plain list has too (移动侦测) and 文件属性 stay, and 查找 asks for them.
TEST_F(PlaybackKeys, RemoteFileFiltersThatStillApplyStayOnADeviceWithoutCards) {
  mvdevsim::DeviceConfig byCard = testsupport::simDevice("atm", 4, 2), plain = testsupport::simDevice("plain", 4);
  mvdevsim::Recording wanted = today(1, 5, 4);
  wanted.type = 1;  // 移动侦测
  wanted.locked = true;
  mvdevsim::Recording otherType = wanted, unlocked = wanted;
  otherType.type = 0;
  otherType.start.hour = 6;
  unlocked.locked = false;
  unlocked.start.hour = 7;
  plain.recordings = {wanted, otherType, unlocked};
  run(std::vector<mvdevsim::DeviceConfig>{byCard, plain}, [&](CMirovarDlg& dlg, CDlgPlayBack& pane) {
    CDlgPlayRemoteFile& files = pane.m_dlgPlayRemoteFile;
    ASSERT_TRUE(rwx::click(*files.GetDlgItem(IDC_PB_CHK_BY_CARD)));
    ASSERT_TRUE(files.IsDlgButtonChecked(IDC_PB_CHK_BY_CARD));
    ASSERT_TRUE(pickByKeys(files, files.m_comboFileType, 2));   // 移动侦测
    ASSERT_TRUE(pickByKeys(files, files.m_comboLockState, 2));  // 锁定

    ASSERT_TRUE(lookElsewhereAndBack(dlg, pane, 1, -1));
    EXPECT_FALSE(files.IsDlgButtonChecked(IDC_PB_CHK_BY_CARD));
    EXPECT_FALSE(files.GetDlgItem(IDC_PB_CHK_BY_CARD)->IsWindowEnabled());
    EXPECT_EQ(files.m_comboFileType.GetCount(), 9) << "the plain list";
    EXPECT_EQ(files.m_comboFileType.GetCurSel(), 2);
    EXPECT_EQ(files.m_comboLockState.GetCurSel(), 2);
    ASSERT_TRUE(rwx::click(*files.GetDlgItem(IDC_PB_BTN_SEARCH)));
    ASSERT_TRUE(mwtest::waitFor([&] { return !files.m_bSearching; }));
    ASSERT_EQ(files.m_listFile.GetItemCount(), 1);
    EXPECT_EQ(std::string(files.m_listFile.GetItemText(0, 2).GetString()).substr(8, 2), "05");
  });
}

INSTANTIATE_TEST_SUITE_P(Clicks, PlaybackTreeMoves, ::testing::ValuesIn(kTreeMoves),
                         [](const ::testing::TestParamInfo<TreeMove>& info) { return std::string(info.param.name); });

}  // namespace
