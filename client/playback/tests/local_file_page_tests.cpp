// The local record file page (page 1 of the playback pane) on the real windows (offscreen):
// temp-folder drives holding recordings and downloads named as the client names them, the
// search tables, deletion with scripted answers, and playback on the player's fixed port with
// the manual clock driving timer 7 and the player's pace.
#include <dlg_playback.h>

#include "user_input.h"

#include <fake_main_window.h>
#include <mvdevsim/recordings.h>
#include <playback/local_files.h>
#include <playback/remote_files.h>
#include <shell/record_drives.h>
#include <win/clock.h>
#include <win/files.h>

#include <Movira.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <thread>

namespace {

namespace fs = std::filesystem;
constexpr UINT kHost = 9243;
MFC_DIALOG_TEMPLATE({kHost, "host", 960, 660, mfc::Units::Pixels, 0, {}});

using client::playback::LocalTime;

void writeBytes(const fs::path& p, const std::vector<uint8_t>& bytes) {
  fs::create_directories(p.parent_path());
  std::ofstream out(p, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// A recording of the simulator's scene: what the device sends, as the client stores it.
const mvdevsim::RecordingFile& scene() {
  static const mvdevsim::RecordingFile file = [] {
    mvdevsim::Recording r;
    r.channel = 1;
    r.start = DEVICE_TIME{2026, 12, 16, 8, 0, 0};
    r.seconds = 3;
    return mvdevsim::makeRecordingFile(r);
  }();
  return file;
}
const std::vector<uint8_t>& sceneFile() { return scene().bytes; }

class LocalPageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    mfc::ensureApplication();
    ResetClientRecords();
    DEVICE_RECORD& d = g_DeviceTable[0];
    d.deviceIndex = 0;
    d.loginId = 0;
    std::strcpy(d.address, "127.0.0.1");
    d.channelCount = 8;
    d.ipChannelCount = 4;
    d.startChannel = 1;
    main_.curDevice = 0;
    main_.curChannel = 0;
    main_.fixedDrives = "DE";
    dir_ = fs::temp_directory_path() / ("pb_local_" + std::to_string(::getpid()));
    fs::remove_all(dir_);
    for (const char* sub : {"D/dl", "D/pic", "E"}) fs::create_directories(dir_ / sub);
    win::drives::set('D', (dir_ / "D").string());
    win::drives::set('E', (dir_ / "E").string());
    std::strcpy(LOCAL_SETTINGS.downloadDir, "D:\\dl");
    std::strcpy(LOCAL_SETTINGS.pictureDir, "D:\\pic");
    LOCAL_SETTINGS.recordDriveStart = 0;
    LOCAL_SETTINGS.recordDriveEnd = 7;  // beyond the drives found: clamped
    // The client's own names for them.
    const SYSTEMTIME t{2026, 12, 3, 16, 8, 0, 0, 0};
    auto record = [&](char drive, const char* day, const char* address, int channel) {
      const std::string dir = std::string(1, drive) + ":\\mpeg4record\\" + day + "\\";
      const std::string name = client::RecordFileName(dir.c_str(), address, channel, 0, t);
      writeBytes(*win::toHostPath(name), sceneFile());
      return name;
    };
    rec1_ = record('D', "2026-12-16", "127.0.0.1", 1);
    rec2_ = record('D', "2009-01-01", "127.0.0.1", 2);  // a date folder that does not fit its files
    rec33_ = record('E', "2026-12-16", "127.0.0.1", 33);
    other_ = record('D', "2026-12-16", "10.0.0.9", 1);
    dl1_ = client::playback::downloadLocalName(LOCAL_SETTINGS.downloadDir, "127.0.0.1", 1,
                                               "20261216080000", "20261216080003");
    dl34_ = client::playback::downloadLocalName(LOCAL_SETTINGS.downloadDir, "127.0.0.1", 34,
                                                "20261216080000", "20261216080003");
    writeBytes(*win::toHostPath(dl1_), sceneFile());
    writeBytes(*win::toHostPath(dl34_), std::vector<uint8_t>(1234567, 0));
    win::clock::useManual(1000, 1797415200000LL);
  }
  void TearDown() override {
    win::clock::useReal();
    win::drives::remove('D');
    win::drives::remove('E');
    fs::remove_all(dir_);
  }
  void withPage(const std::function<void(CDlgPlayLocalFile&, CDlgPlayBack&)>& body) {
    prompts_.onModal[kHost] = [&](CDialog& host) {
      CDlgPlayBack pane;
      ASSERT_TRUE(pane.Create(IDD_DLG_PLAYBACK, &host));
      pane.ShowWindow(SW_SHOW);
      pane.m_iCurPage = 1;
      pane.ShowCurrentPage();
      body(pane.m_dlgPlayLocalFile, pane);
      pane.StopAllPlayback();
      pane.DestroyWindow();
      host.EndDialog(IDOK);
    };
    CDialog host(kHost);
    EXPECT_EQ(host.DoModal(), IDOK);
  }
  static void span(CDlgPlayLocalFile& p, int fromYear, int toYear) {
    p.m_ctDateStart = p.m_ctTimeStart = CTime(fromYear, 1, 1, 0, 0, 0);
    p.m_ctDateStop = p.m_ctTimeStop = CTime(toYear, 12, 31, 23, 59, 59);
    p.UpdateData(FALSE);
  }
  static std::set<std::string> listed(CDlgPlayLocalFile& p) {
    std::set<std::string> out;
    for (int i = 0; i < p.m_listFile.GetItemCount(); ++i) out.insert(p.m_listFile.GetItemText(i, 0).GetString());
    return out;
  }
  static int rowOf(CDlgPlayLocalFile& p, const std::string& path) {
    for (int i = 0; i < p.m_listFile.GetItemCount(); ++i)
      if (p.m_listFile.GetItemText(i, 0).GetString() == path) return i;
    return -1;
  }
  static void select(CDlgPlayLocalFile& p, int row) {
    for (int i = 0; i < p.m_listFile.GetItemCount(); ++i) p.m_listFile.SetItemState(i, 0, LVIS_SELECTED);
    p.m_listFile.SetItemState(row, LVIS_SELECTED, LVIS_SELECTED);
  }
  bool logged(int level, const std::string& text) const {
    return std::any_of(main_.logs.begin(), main_.logs.end(),
                       [&](const auto& l) { return l.level == level && l.text == text; });
  }
  static size_t bmpCount(const fs::path& dir) {
    size_t n = 0;
    for (const auto& e : fs::directory_iterator(dir)) n += e.path().extension() == ".bmp";
    return n;
  }
  // Steps the manual clock (timers and the player's pace), letting the player's threads work.
  static bool advanceUntil(const std::function<bool()>& cond, int step = 40, int maxSteps = 500) {
    for (int i = 0; i < maxSteps; ++i) {
      if (cond()) return true;
      win::clock::advance(step);
      mfc::processEvents(5);
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return cond();
  }

  mfc::ScriptedPrompts prompts_;
  client::testing::FakeMainWindow main_;
  fs::path dir_;
  std::string rec1_, rec2_, rec33_, other_, dl1_, dl34_;
};

TEST_F(LocalPageTest, SearchTables) {
  withPage([&](CDlgPlayLocalFile& p, CDlgPlayBack&) {
    EXPECT_TRUE(p.IsWindowVisible());
    EXPECT_FALSE(p.m_btnPlay.IsWindowEnabled());
    const struct {
      int type;
      bool all;
      int channelIndex;
      int fromYear, toYear;
      std::set<std::string> want;
    } cases[] = {
        {0, false, 0, 2000, 2099, {rec1_, dl1_}},
        {1, false, 0, 2000, 2099, {rec1_}},
        {2, false, 0, 2000, 2099, {}},  // alarm recordings: none are kept apart
        {3, false, 0, 2000, 2099, {dl1_}},
        {0, false, 1, 2000, 2099, {rec2_}},  // found in whichever date folder it lies
        {0, false, -1, 2000, 2099, {rec1_, rec2_, rec33_, dl1_, dl34_}},  // real IP numbers 33..36
        {3, false, 33, 2000, 2099, {dl34_}},                              // IPCamera2
        {1, true, 0, 2000, 2099, {rec1_, rec2_, rec33_, other_, dl1_, dl34_}},
        {0, true, 5, 2009, 2009, {dl1_, dl34_}},  // downloads whatever their times
        {0, false, -1, 2009, 2009, {}},
    };
    for (const auto& c : cases) {
      SCOPED_TRACE(::testing::Message() << "type " << c.type << " all " << c.all << " channel " << c.channelIndex);
      p.m_comboFileType.SetCurSel(c.type);
      p.m_bAllFiles = c.all;
      p.m_iChanIndex = c.channelIndex;
      span(p, c.fromYear, c.toYear);
      const size_t boxes = prompts_.boxes.size();
      p.OnBtnSearch();
      EXPECT_EQ(listed(p), c.want);
      ASSERT_EQ(prompts_.boxes.size(), boxes + 1);
      EXPECT_EQ(prompts_.boxes.back().text, "文件查找结束");
      EXPECT_EQ(p.m_btnPlay.IsWindowEnabled(), !c.want.empty());
    }
    EXPECT_TRUE(logged(1, "Find 5 local record files"));
    EXPECT_TRUE(logged(1, "The finded file name: " + rec33_));

    // Sizes: a recording's in bytes, a download's in thousands and the rest.
    p.m_comboFileType.SetCurSel(0);
    p.m_bAllFiles = FALSE;
    p.m_iChanIndex = -1;
    span(p, 2000, 2099);
    p.OnBtnSearch();
    const int r = rowOf(p, rec1_), d = rowOf(p, dl34_);
    ASSERT_GE(r, 0);
    ASSERT_GE(d, 0);
    EXPECT_EQ(p.m_listFile.GetItemText(r, 1), CString(std::to_string(sceneFile().size()).c_str()));
    EXPECT_EQ(p.m_listFile.GetItemText(r, 2), CString("正常"));
    EXPECT_EQ(p.m_listFile.GetItemText(d, 1), CString("1234,567"));
    EXPECT_EQ(p.m_listFile.GetItemText(d, 2), CString("Download"));
    EXPECT_EQ(p.m_listFile.GetItemText(r, 3).GetLength(), 17);  // "%Y%m%d %H:%M:%S"

    // A span that ends before it starts: nothing happens, not even a box.
    const size_t boxes = prompts_.boxes.size();
    span(p, 2030, 2020);
    p.OnBtnSearch();
    EXPECT_EQ(listed(p).size(), 5u);
    EXPECT_EQ(prompts_.boxes.size(), boxes);
  });
}

TEST_F(LocalPageTest, DeleteAndDeleteAllAskFirstAndKeepRowsThatCannotGo) {
  withPage([&](CDlgPlayLocalFile& p, CDlgPlayBack&) {
    p.m_iChanIndex = -1;
    span(p, 2000, 2099);
    p.OnBtnSearch();
    ASSERT_EQ(p.m_listFile.GetItemCount(), 5);
    select(p, rowOf(p, rec2_));
    prompts_.boxAnswers.push_back(IDCANCEL);
    p.OnBtnDelete();
    EXPECT_EQ(prompts_.boxes.back().text, "确定删除此文件吗?");
    EXPECT_EQ(prompts_.boxes.back().caption, "Warning!");
    EXPECT_TRUE(fs::exists(*win::toHostPath(rec2_)));
    prompts_.boxAnswers.push_back(IDOK);
    p.OnBtnDelete();
    EXPECT_FALSE(fs::exists(*win::toHostPath(rec2_)));
    EXPECT_EQ(rowOf(p, rec2_), -1);
    EXPECT_TRUE(logged(1, "Delete Mp4 szFileName = " + rec2_));

    // A file gone before the delete: the box names it and its row stays.
    fs::remove(*win::toHostPath(rec33_));
    select(p, rowOf(p, rec33_));
    prompts_.boxAnswers.push_back(IDOK);
    p.OnBtnDelete();
    EXPECT_EQ(prompts_.boxes.back().text, "不能删除文件:" + rec33_ + "!");
    EXPECT_GE(rowOf(p, rec33_), 0);

    prompts_.boxAnswers.push_back(IDCANCEL);
    p.OnBtnDeleteAll();
    EXPECT_EQ(prompts_.boxes.back().text, "确定删除所有文件吗?");
    EXPECT_EQ(p.m_listFile.GetItemCount(), 4);
    prompts_.boxAnswers.push_back(IDOK);
    p.OnBtnDeleteAll();
    EXPECT_EQ(listed(p), (std::set<std::string>{rec33_}));
    EXPECT_EQ(prompts_.boxes.back().text, "不能删除文件:" + rec33_ + "!");
    EXPECT_FALSE(fs::exists(*win::toHostPath(rec1_)));
    EXPECT_FALSE(fs::exists(*win::toHostPath(dl34_)));
    EXPECT_TRUE(logged(1, "OnBnClickedBtnDeleteAllLocalFile iCount = 4"));
  });
}

TEST_F(LocalPageTest, PlaysStepsSeeksCapturesAndStopsAtTheEnd) {
  withPage([&](CDlgPlayLocalFile& p, CDlgPlayBack& pane) {
    span(p, 2000, 2099);
    p.m_comboFileType.SetCurSel(1);
    p.OnBtnSearch();
    ASSERT_EQ(p.m_listFile.GetItemCount(), 1);
    const size_t boxes = prompts_.boxes.size();
    p.OnBtnPlay();  // no row chosen
    EXPECT_EQ(prompts_.boxes.back().text, "请选择要播放的文件");
    EXPECT_EQ(prompts_.boxes.size(), boxes + 1);
    select(p, 0);
    p.OnBtnPlay();
    ASSERT_TRUE(p.m_bPlaying);
    EXPECT_TRUE(logged(1, "Play file[" + rec1_ + "] m_iChanIndex[0]"));
    EXPECT_EQ(p.m_dwTotalTime, 3u);
    EXPECT_TRUE(p.m_btnStop.IsWindowEnabled());
    // The step back waits for the player's index.
    ASSERT_TRUE(mfc::pumpUntil([&] { return p.m_btnStepBack.IsWindowEnabled(); }));

    p.OnBtnPlay();  // pause
    EXPECT_TRUE(p.m_bPaused);
    p.OnBtnStep();  // resumes, then one frame
    EXPECT_FALSE(p.m_bPaused);
    EXPECT_TRUE(p.m_bStepping);
    p.OnBtnStepBack();
    p.OnBtnPlay();  // normal play again
    EXPECT_FALSE(p.m_bStepping);

    // One BMP per press, named by the address and channel the file's name carries.
    p.OnBtnCapture();
    ASSERT_TRUE(advanceUntil([&] { return bmpCount(dir_ / "D" / "pic") == 1; }));
    advanceUntil([] { return false; }, 40, 10);
    EXPECT_EQ(bmpCount(dir_ / "D" / "pic"), 1u);
    p.OnBtnCapture();
    ASSERT_TRUE(advanceUntil([&] { return bmpCount(dir_ / "D" / "pic") == 2; }));
    for (const auto& e : fs::directory_iterator(dir_ / "D" / "pic"))
      EXPECT_EQ(e.path().filename().string().rfind("Picture_127.0.0.1_01_2026", 0), 0u) << e.path();

    // Full screen: the pane grows past the screen's edges and the video area's client area
    // alone covers the screen (its border off it); back, everything is where it was.
    CWnd* video = p.GetDlgItem(IDC_PB_STATIC_VIDEO);
    RECT before{}, paneBefore{}, after{}, paneAfter{};
    video->GetWindowRect(&before);
    pane.GetWindowRect(&paneBefore);
    const int sw = GetSystemMetrics(SM_CXSCREEN), sh = GetSystemMetrics(SM_CYSCREEN);
    ASSERT_FALSE(paneBefore.left == -30 && paneBefore.top == -30);  // the move is seen
    pane_test::doubleClickAt(p, {700, 50});  // outside the video area
    EXPECT_FALSE(p.m_bFullScreen);
    pane_test::doubleClickAt(p, {50, 50});  // on the video area
    ASSERT_TRUE(p.m_bFullScreen);
    EXPECT_TRUE(main_.fullScreen);
    EXPECT_FALSE(p.m_listFile.IsWindowVisible());
    EXPECT_FALSE(p.m_btnPlay.IsWindowVisible());
    RECT grown{}, client{};
    const RECT wantGrown{-30, -30, sw + 30, sh + 30};
    pane.GetWindowRect(&grown);
    EXPECT_EQ(std::memcmp(&grown, &wantGrown, sizeof(RECT)), 0)
        << grown.left << "," << grown.top << "," << grown.right << "," << grown.bottom;
    video->GetClientRect(&client);
    POINT origin{0, 0};
    video->ClientToScreen(&origin);
    EXPECT_EQ(origin.x, 0);
    EXPECT_EQ(origin.y, 0);
    EXPECT_EQ(client.right, sw);
    EXPECT_EQ(client.bottom, sh);
    p.OnLButtonDblClk(0, CPoint(5, 5));  // anywhere: the video area covers the screen
    EXPECT_FALSE(p.m_bFullScreen);
    EXPECT_FALSE(main_.fullScreen);
    EXPECT_TRUE(p.m_listFile.IsWindowVisible());
    video->GetWindowRect(&after);
    pane.GetWindowRect(&paneAfter);
    EXPECT_EQ(std::memcmp(&after, &before, sizeof(RECT)), 0);
    EXPECT_EQ(std::memcmp(&paneAfter, &paneBefore, sizeof(RECT)), 0);
    p.OnLButtonDblClk(0, CPoint(50, 50));  // in again: the end below leaves it
    ASSERT_TRUE(p.m_bFullScreen);

    p.m_sliderProgress.SetPos(50);
    LRESULT res = 0;
    p.OnReleaseProgress(nullptr, &res);
    EXPECT_TRUE(logged(1, "Movik_SetPlayedTimeEx 1500"));
    p.m_sliderVolume.SetPos(1000);
    p.OnReleaseVolume(nullptr, &res);
    EXPECT_TRUE(logged(1, "Movik_SetVolume"));

    // The end stops the playback and leaves full screen; the last time text stays. It comes by
    // the player's end message: at the end this player reads a position a little past 1 (its
    // length counts the frames, not the file's header), outside timer 7's band.
    ASSERT_TRUE(advanceUntil([&] { return !p.m_bPlaying; }, 100, 400)) << [&] {
      std::string s;
      for (const auto& l : main_.logs) s += l.text + "\n";
      return s;
    }();
    CString text;
    p.GetDlgItem(IDC_PB_STATIC_PLAY_TIME)->GetWindowText(text);
    EXPECT_EQ(std::string(text.GetString()).substr(8), "/00:00:03");
    EXPECT_FALSE(p.m_btnStop.IsWindowEnabled());
    EXPECT_TRUE(p.m_btnPlay.IsWindowEnabled());
    EXPECT_EQ(Movik_GetFileTime(kMovikFilePort), 0u);  // closed
    EXPECT_FALSE(p.m_bFullScreen);
    EXPECT_FALSE(main_.fullScreen);
    video->GetWindowRect(&after);
    pane.GetWindowRect(&paneAfter);
    EXPECT_EQ(std::memcmp(&after, &before, sizeof(RECT)), 0);
    EXPECT_EQ(std::memcmp(&paneAfter, &paneBefore, sizeof(RECT)), 0);
  });
}

TEST_F(LocalPageTest, ARefreshWhilePlayingFreesThePortAndBadFilesAreRefused) {
  // A file that opens and holds no time (its header and one picture), and one that is no
  // recording at all.
  const auto& full = sceneFile();
  std::vector<uint8_t> shortFile(full.begin(), full.begin() + 40);
  for (const auto& piece : scene().pieces)
    if (piece.video) {
      shortFile.insert(shortFile.end(), full.begin() + static_cast<long>(piece.offset),
                       full.begin() + static_cast<long>(piece.offset + piece.size));
      break;
    }
  writeBytes(dir_ / "D" / "dl" / "127.0.0.1_01_Dshort.mp4", shortFile);
  writeBytes(dir_ / "D" / "dl" / "127.0.0.1_01_Dempty.mp4", {});
  withPage([&](CDlgPlayLocalFile& p, CDlgPlayBack& pane) {
    span(p, 2000, 2099);
    p.m_comboFileType.SetCurSel(3);
    p.OnBtnSearch();
    ASSERT_EQ(p.m_listFile.GetItemCount(), 3);
    // An empty file: the player does not open it; the box tells it as a file without time.
    const size_t boxes = prompts_.boxes.size();
    select(p, rowOf(p, "D:\\dl\\127.0.0.1_01_Dempty.mp4"));
    p.OnBtnPlay();
    EXPECT_FALSE(p.m_bPlaying);
    EXPECT_TRUE(std::any_of(main_.logs.begin(), main_.logs.end(), [](const auto& l) {
      return l.level == 2 && l.text.rfind("Movik_OpenFile ", 0) == 0;
    }));
    ASSERT_EQ(prompts_.boxes.size(), boxes + 1);
    EXPECT_EQ(prompts_.boxes.back().text, "文件大小为0");
    // A file that is gone fails the open alone, without a box.
    fs::remove(dir_ / "D" / "dl" / "127.0.0.1_01_Dempty.mp4");
    p.OnBtnPlay();
    EXPECT_FALSE(p.m_bPlaying);
    EXPECT_EQ(prompts_.boxes.size(), boxes + 1);
    select(p, rowOf(p, "D:\\dl\\127.0.0.1_01_Dshort.mp4"));
    p.OnBtnPlay();
    EXPECT_FALSE(p.m_bPlaying);
    ASSERT_EQ(prompts_.boxes.size(), boxes + 2);
    EXPECT_EQ(prompts_.boxes.back().text, "文件大小为0");
    EXPECT_EQ(Movik_GetFileTime(kMovikFilePort), 0u);  // closed again

    select(p, rowOf(p, dl1_));
    p.OnBtnPlay();
    ASSERT_TRUE(p.m_bPlaying);
    EXPECT_GT(Movik_GetFileTime(kMovikFilePort), 0u);
    pane.ShowCurrentPage();  // the page shown again: the list and what plays stay
    EXPECT_TRUE(p.m_bPlaying);
    EXPECT_EQ(p.m_listFile.GetItemCount(), 3);
    main_.curChannel = 1;
    pane.ShowCurrentPage();  // a click on another channel in playback mode refreshes the page
    EXPECT_FALSE(p.m_bPlaying);
    EXPECT_EQ(Movik_GetFileTime(kMovikFilePort), 0u);
    EXPECT_EQ(p.m_listFile.GetItemCount(), 0);
  });
}

TEST_F(LocalPageTest, AnAddressHoldingUnderscoresSurvivesAPlay) {
  // Addresses the client writes into names with "_" of their own (an IPv6 address made safe).
  const SYSTEMTIME t{2026, 12, 3, 16, 8, 0, 0, 0};
  withPage([&](CDlgPlayLocalFile& p, CDlgPlayBack& pane) {
    for (const char* address : {"fe80::1", "cam_1_a"}) {
      SCOPED_TRACE(address);
      const std::string safe = client::playback::addressForFileName(address);
      const std::string name = client::RecordFileName("D:\\mpeg4record\\2026-12-16\\", address, 1, 0, t);
      writeBytes(*win::toHostPath(name), sceneFile());
      std::strcpy(g_DeviceTable[0].address, address);
      pane.ShowCurrentPage();
      span(p, 2000, 2099);
      p.m_comboFileType.SetCurSel(1);
      p.OnBtnSearch();
      ASSERT_EQ(listed(p), (std::set<std::string>{name}));
      select(p, 0);
      p.OnBtnPlay();
      ASSERT_TRUE(p.m_bPlaying);
      EXPECT_EQ(p.m_szDeviceAddress, safe);
      fs::remove_all(dir_ / "D" / "pic");
      fs::create_directories(dir_ / "D" / "pic");
      p.OnBtnCapture();
      ASSERT_TRUE(advanceUntil([&] { return bmpCount(dir_ / "D" / "pic") == 1; }));
      for (const auto& e : fs::directory_iterator(dir_ / "D" / "pic"))
        EXPECT_EQ(e.path().filename().string().rfind("Picture_" + safe + "_01_2026", 0), 0u) << e.path();
      p.OnBtnStop();
      p.OnBtnSearch();  // the page still searches by the whole address
      EXPECT_EQ(listed(p), (std::set<std::string>{name}));
    }
  });
}

TEST(LocalFiles, NamesTellTheirAddressAndChannel) {
  EXPECT_EQ(client::playback::channelOfFileName("D:\\x\\127.0.0.1_01_0_20261216_080000.mp4", "127.0.0.1"), 1);
  EXPECT_EQ(client::playback::channelOfFileName("D:\\dl\\10.0.0.9_34_D2026_2026.mp4", "127.0.0.1"), 34);
  EXPECT_EQ(client::playback::channelOfFileName("a_b_07_0_x.mp4", "a_b"), 7);  // an address with '_'
  EXPECT_EQ(client::playback::channelOfFileName("D:\\x\\127.0.0.1_101_0_x.mp4", "127.0.0.1"), 101);
  EXPECT_EQ(client::playback::channelOfFileName("D:\\x\\noname.mp4", ""), -1);
  const struct {
    const char* path;
    const char* pageAddress;
    const char* address;
  } addresses[] = {
      {"D:\\x\\10.0.0.9_01_0_x.mp4", "127.0.0.1", "10.0.0.9"},  // another device's file
      {"D:\\x\\fe80__1_01_0_x.mp4", "fe80__1", "fe80__1"},      // a safe IPv6 address
      {"D:\\dl\\cam_1_a_07_D2026_2026.mp4", "cam_1_a", "cam_1_a"},
      {"D:\\x\\fe80__2_01_0_x.mp4", "fe80__1", "fe80"},  // not the page's: up to the first "_"
      {"D:\\x\\noname.mp4", "", ""},
  };
  for (const auto& a : addresses)
    EXPECT_EQ(client::playback::addressOfFileName(a.path, a.pageAddress), a.address) << a.path;
  EXPECT_EQ(client::playback::localSearchChannels(1, 8, 4, -1), (std::vector<int>{1, 2, 3, 4, 33, 34, 35, 36}));
  EXPECT_EQ(client::playback::localSearchChannels(1, 4, 4, -1), (std::vector<int>{33, 34, 35, 36}));
  EXPECT_EQ(client::playback::localSearchChannels(2, 8, 4, 33), (std::vector<int>{35}));
  EXPECT_EQ(client::playback::localPlayTimeText(3725, 7261), "01:02:05/02:01:01");
  EXPECT_TRUE(client::playback::localFileEnded(1.0f));
  EXPECT_FALSE(client::playback::localFileEnded(0.99f));
  // The client writes unsafe addresses as their safe names, and the page searches by those.
  const SYSTEMTIME t{2026, 12, 3, 16, 8, 0, 0, 0};
  EXPECT_EQ(client::RecordFileName("D:\\r\\", "cam/1:a", 1, 0, t), "D:\\r\\cam_1_a_01_0_20261216_080000.mp4");
  EXPECT_EQ(client::playback::addressForFileName("cam/1:a"), "cam_1_a");
}

}  // namespace
