// The playback pane and its remote-file page, on the real windows (offscreen), against mvdevsim
// on loopback with scripted prompts and the manual clock driving timers 8 and 9.
#include "pane_fixture.h"

#include <ddraw/ddraw.h>

namespace {

using namespace pane_test;
MFC_DIALOG_TEMPLATE({kHost, "host", 960, 660, mfc::Units::Pixels, 0, {}});

// config() is handed to the base constructor, which runs before this object has members of its
// own; that is why it is static. A test body reaches the simulated device through sim_, with index
// 0 for this one device.
class PageTest : public PaneFixture {
 protected:
  PageTest() : PaneFixture(config()) {}
  static mvdevsim::DeviceConfig config() {
    auto c = testsupport::simDevice("pb", 4);
    c.ipChannels = 4;
    // rec() takes channel, hour, minute, length in seconds, type and, last, the lock. So channel 1
    // has files at 08:00:00 (6 s), 09:00:00 (2 s, type 1, locked) and 09:30:00 (2 s), and channel
    // 34 has one at 08:00:00. The tests rely on these names, lengths and row numbers, so a change
    // here moves their expected values.
    c.recordings = {rec(1, 8, 0, 6, 0), rec(1, 9, 0, 2, 1, true), rec(1, 9, 30, 2, 2),
                    rec(34, 8, 0, 2, 0)};
    return c;
  }
  // The button only starts the search, so messages are pumped until the page drops m_bSearching.
  // The result is false if the pump gives up first. Call it with no search running, since the same
  // button stops a running one.
  static bool search(CDlgPlayRemoteFile& p) {
    p.OnBtnSearch();
    return mfc::pumpUntil([&] { return !p.m_bSearching; });
  }
  static std::vector<std::string> names(CDlgPlayRemoteFile& p) {
    std::vector<std::string> out;
    for (int i = 0; i < p.m_listFile.GetItemCount(); ++i)
      out.push_back(p.m_listFile.GetItemText(i, 0).GetString());
    return out;
  }
  // The click handler is called directly with no notification header, so it has to find the row
  // through the list's own selection. The state must therefore be set before the call.
  static void select(CDlgPlayRemoteFile& p, int row) {
    p.m_listFile.SetItemState(row, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    LRESULT r = 0;
    p.OnClickList(nullptr, &r);
  }
};

// The channel list has 8 items, 4 analogue and 4 IP. Item 5 is the second IP channel, which the
// device knows as 34 and not as 6.
TEST_F(PageTest, SearchListsTheMatchingRowsThroughBusyAnswers) {
  withPane([&](CDlgPlayBack& pane) {
    CDlgPlayRemoteFile& p = pane.m_dlgPlayRemoteFile;
    EXPECT_TRUE(p.IsWindowVisible());
    EXPECT_EQ(p.m_comboChannel.GetCount(), 8);
    // Busy answers must make the search ask again. If the page took one for the end or for an
    // error, the first case would come up short or a box would appear.
    sim_.recordings(0).setBusyAnswers(3);
    const struct {
      int channelItem, typeItem, lockItem;
      std::vector<std::string> names;
    } cases[] = {
        {0, 0, 0, {"ch01_20261216080000", "ch01_20261216090000", "ch01_20261216093000"}},
        {0, 2, 0, {"ch01_20261216090000"}},                          // type 1
        {0, 0, 2, {"ch01_20261216090000"}},                          // locked
        {0, 0, 1, {"ch01_20261216080000", "ch01_20261216093000"}},  // unlocked
        {5, 0, 0, {"ch34_20261216080000"}},                          // IPCamera2 is channel 34
    };
    // Each case sets the three combos afresh, so none depends on the one before. Comparing the
    // full list of names also shows that a new search clears the rows of the previous one.
    for (const auto& c : cases) {
      p.m_comboChannel.SetCurSel(c.channelItem);
      p.m_comboFileType.SetCurSel(c.typeItem);
      p.m_comboLockState.SetCurSel(c.lockItem);
      ASSERT_TRUE(search(p));
      EXPECT_EQ(names(p), c.names) << c.channelItem << "/" << c.typeItem << "/" << c.lockItem;
    }
    // The last case left the channel combo on item 5, so the combos go back to the first items to
    // list channel 1's three files again for the column checks.
    p.m_comboFileType.SetCurSel(0);
    p.m_comboLockState.SetCurSel(0);
    p.m_comboChannel.SetCurSel(0);
    ASSERT_TRUE(search(p));
    // Row 1 is the 09:00:00 file. Its size column must be the shortened text of the byte count the
    // device really holds, so the expected value is worked out from the file and not written down.
    EXPECT_EQ(p.m_listFile.GetItemText(1, 1), CString(client::playback::sizeText(
                                                  sim_.recordings(0).file("ch01_20261216090000")->bytes.size())
                                                  .c_str()));
    EXPECT_EQ(p.m_listFile.GetItemText(1, 2), CString("20261216090000"));
    // The stop time is the start plus the recording's 2 seconds: 09:00:00 becomes 09:00:02.
    EXPECT_EQ(p.m_listFile.GetItemText(1, 3), CString("20261216090002"));
    EXPECT_EQ(p.m_listFile.GetItemText(1, 4), CString("锁定"));
    EXPECT_TRUE(logged(1, "MVNET_FindNextFile_V30 file num[3]"));
    EXPECT_TRUE(prompts_.boxes.empty());
    // A search that has ended must have closed its find on the device; a handle left behind by one
    // of the six searches above would be counted here.
    EXPECT_EQ(sim_.recordings(0).openFinds(), 0);
  });
}

TEST_F(PageTest, NothingFoundAMidwayFailureAndAStop) {
  withPane([&](CDlgPlayBack& pane) {
    CDlgPlayRemoteFile& p = pane.m_dlgPlayRemoteFile;
    p.m_comboChannel.SetCurSel(2);  // Camera3: no files
    ASSERT_TRUE(search(p));
    // An empty result is a normal end: it is logged with a count of 0, shows no box and leaves
    // Play disabled.
    EXPECT_TRUE(logged(1, "MVNET_FindNextFile_V30 file num[0]"));
    EXPECT_TRUE(prompts_.boxes.empty());
    EXPECT_FALSE(p.m_btnPlay.IsWindowEnabled());

    p.m_comboChannel.SetCurSel(0);
    // The device hands out one row and then fails. The row already received stays in the list, and
    // the failure is told by a box.
    sim_.recordings(0).failFindAfter(1);
    ASSERT_TRUE(search(p));
    EXPECT_EQ(p.m_listFile.GetItemCount(), 1);
    // Exactly one box so far also proves that the empty search before it raised none.
    ASSERT_EQ(prompts_.boxTexts().size(), 1u);
    EXPECT_EQ(prompts_.boxTexts()[0], "由于服务器忙,或网络故障,获取文件列表异常终止");
    // The failure setting stays on until changed, so it is switched off with -1 before the next
    // search.
    sim_.recordings(0).failFindAfter(-1);

    // With so many busy answers the search cannot finish by itself, which leaves it running for
    // the second press to stop.
    sim_.recordings(0).setBusyAnswers(1000000);
    p.OnBtnSearch();
    EXPECT_TRUE(p.m_bSearching);
    EXPECT_EQ(p.GetDlgItem(IDC_PB_BTN_SEARCH)->GetWindowTextString(), CString("停止查找"));
    p.OnBtnSearch();  // stop
    EXPECT_FALSE(p.m_bSearching);
    // The device could now answer with rows, and the pumping below gives a late one time to
    // arrive. The count of 0 shows that none was added and that the row of the failed search was
    // cleared when this one started.
    sim_.recordings(0).setBusyAnswers(0);
    mfc::processEvents(100);
    EXPECT_EQ(p.m_listFile.GetItemCount(), 0);  // none after the stop
    EXPECT_EQ(sim_.recordings(0).openFinds(), 0);

    // A reversed span: the box, nothing listed.
    p.m_ctDateStop = CTime(2026, 12, 15, 0, 0, 0);
    // UpdateData(FALSE) copies the members into the controls. Without it the date control would
    // keep its old value, and the search would not see the reversed span.
    p.UpdateData(FALSE);
    p.OnBtnSearch();
    EXPECT_EQ(prompts_.boxTexts().back(), "获取文件列表失败!");
    EXPECT_FALSE(p.m_bSearching);
  });
}

TEST_F(PageTest, DownloadProgressOnTimer9AndTheFileAsTheDeviceHasIt) {
  withPane([&](CDlgPlayBack& pane) {
    CDlgPlayRemoteFile& p = pane.m_dlgPlayRemoteFile;
    // No row has been chosen yet, so the page asks for one and starts nothing.
    p.OnBtnDownload();
    EXPECT_EQ(prompts_.boxTexts().back(), "请选择要下载的文件");
    ASSERT_TRUE(search(p));
    select(p, 1);
    EXPECT_EQ(p.m_dwFileSize, sim_.recordings(0).file("ch01_20261216090000")->bytes.size());
    // The rate is limited so that the transfer lasts over several timer ticks. At full speed the
    // progress might jump from 0 to 100, and the check for a value in between would fail.
    sim_.recordings(0).setTransferRate(300000);
    p.OnBtnDownload();
    ASSERT_TRUE(p.m_bDownloading);
    std::vector<int> progress;
    // The position is noted before the end is tested, so the list holds one reading for each step,
    // the last one included.
    ASSERT_TRUE(advanceUntil([&] {
      progress.push_back(p.m_progressDownload.GetPos());
      return !p.m_bDownloading;
    }, 200));
    EXPECT_EQ(prompts_.boxTexts().back(), "下载完毕!");
    EXPECT_EQ(p.m_progressDownload.GetPos(), 100);
    EXPECT_TRUE(std::any_of(progress.begin(), progress.end(), [](int v) { return v > 0 && v < 100; }));
    // The name is built from the device address, the channel in two digits, and the start and stop
    // times. The page works with the path D:\dl, as the log line below shows, while the test finds
    // the file under dir_.
    const fs::path want = dir_ / "dl" / "127.0.0.1_01_D20261216090000_20261216090002.mp4";
    EXPECT_EQ(readFile(want), sim_.recordings(0).file("ch01_20261216090000")->bytes);
    EXPECT_TRUE(logged(1, "Download file name: D:\\dl\\127.0.0.1_01_D20261216090000_20261216090002.mp4"));

    // Broken off: the box, no file.
    fs::remove(want);
    // The link fails after part of the file has come over. The page must report it and also delete
    // the partial file, which could otherwise pass for a complete recording.
    sim_.recordings(0).breakNextLinkAfter(50000);
    p.OnBtnDownload();
    ASSERT_TRUE(advanceUntil([&] { return !p.m_bDownloading; }, 200));
    EXPECT_EQ(prompts_.boxTexts().back(), "由于网络原因或DVR忙,下载异常终止!");
    EXPECT_TRUE(fs::is_empty(dir_ / "dl"));

    // Stopped by the button: no file.
    sim_.recordings(0).setTransferRate(20000);
    p.OnBtnDownload();
    ASSERT_TRUE(p.m_bDownloading);
    p.OnBtnDownload();
    EXPECT_FALSE(p.m_bDownloading);
    EXPECT_TRUE(fs::is_empty(dir_ / "dl"));
  });
}

TEST_F(PageTest, LockFlipsTheRowAndTheDevice) {
  withPane([&](CDlgPlayBack& pane) {
    CDlgPlayRemoteFile& p = pane.m_dlgPlayRemoteFile;
    // Pressed before a search, there is no row to lock, and the page only asks for one.
    p.OnBtnLock();
    EXPECT_EQ(prompts_.boxTexts().back(), "选择一个文件");
    ASSERT_TRUE(search(p));
    select(p, 0);
    // The caption names what the button will do next, not the present state: an unlocked file
    // offers the lock, and after locking it offers the unlock.
    EXPECT_EQ(p.GetDlgItem(IDC_PB_BTN_LOCK)->GetWindowTextString(), CString("锁定"));
    p.OnBtnLock();
    // The lock is read from the simulator's own record as well as from the row, so a page that
    // changed only its list would fail here.
    EXPECT_TRUE(sim_.recordings(0).find("ch01_20261216080000")->locked);
    EXPECT_EQ(p.m_listFile.GetItemText(0, 4), CString("锁定"));
    EXPECT_EQ(p.GetDlgItem(IDC_PB_BTN_LOCK)->GetWindowTextString(), CString("解锁"));
    // The row is not clicked again between the two presses, so the page must have updated its own
    // idea of the lock after the first one. Otherwise it would send the same lock twice.
    p.OnBtnLock();
    EXPECT_FALSE(sim_.recordings(0).find("ch01_20261216080000")->locked);
    EXPECT_EQ(p.m_listFile.GetItemText(0, 4), CString("未锁"));
  });
}

TEST_F(PageTest, PlaysTheRecordingAndItsControlsReachTheDevice) {
  withPane([&](CDlgPlayBack& pane) {
    CDlgPlayRemoteFile& p = pane.m_dlgPlayRemoteFile;
    // The sink receives the pictures drawn to the play window, so the test can look at them
    // offscreen. It is registered before playback starts so that the first frames are not missed.
    auto sink = std::make_shared<ddraw::MemoryWindowSink>(RECT{0, 0, 352, 288});
    ddraw::registerWindowSink(p.m_hPlayWnd, sink);
    ASSERT_TRUE(search(p));
    p.OnBtnPlay();
    EXPECT_EQ(prompts_.boxTexts().back(), "请选择要播放的文件!");
    select(p, 0);
    p.OnBtnPlay();
    ASSERT_GE(p.m_lPlayHandle, 0);
    EXPECT_TRUE(p.m_btnStop.IsWindowEnabled());
    EXPECT_TRUE(logged(1, "MVNET_PlayBackByName[ch01_20261216080000]"));
    // A freshly clicked row plays from its beginning. The later steps show that the slider can
    // leave another start offset behind.
    EXPECT_TRUE(logged(1, "MVNET_PLAYSTART offset[0]"));
    ASSERT_TRUE(sink->waitFrames(5, 20000));
    {
      auto f = sink->lastFrame();
      ASSERT_EQ(f.width, 352);
      // 8 * 3600 is 28800, the second of the day for 08:00:00. The picture is compared by likeness
      // and not by equality, because coding a video changes its pixels slightly.
      EXPECT_GT(bestScenePsnr(lumaOf(f), 1, 8 * 3600), 28.0);  // the recorded second's scene
    }
    tick(1000);  // timer 8: totals, the time text, the OSD time
    // 150 frames over the 6-second recording are 25 frames a second.
    EXPECT_TRUE(logged(1, "MVNET_GETTOTALFRAMES 150"));
    const std::string text = p.GetDlgItem(IDC_PB_STATIC_PLAY_TIME)->GetWindowTextString().GetString();
    // The first 8 characters are the elapsed time, which depends on how far playback has come, so
    // only the total and the file name are compared.
    EXPECT_EQ(text.substr(8), "/00:00:06  ch01_20261216080000");
    EXPECT_TRUE(std::any_of(main_.logs.begin(), main_.logs.end(), [](const auto& l) {
      // The prefix stops before the last digit of the seconds, so it accepts times from 08:00:00
      // to 08:00:09.
      return l.text.rfind("OSDTime: 2026121608000", 0) == 0;
    }));

    p.OnBtnPlay();  // pause
    EXPECT_TRUE(p.m_bPaused);
    // The commands reach the device with a delay, so the test pumps and waits for the device's
    // state and doesn't read it at once.
    ASSERT_TRUE(mfc::pumpUntil([&] { return sim_.recordings(0).playbacks().back().paused; }));
    p.OnBtnPlay();  // resume
    EXPECT_FALSE(p.m_bPaused);
    // Two steps faster and one slower leave the speed at 0 + 1 + 1 - 1 = 1.
    p.OnBtnFast();
    p.OnBtnFast();
    p.OnBtnSlow();
    ASSERT_TRUE(mfc::pumpUntil([&] { return sim_.recordings(0).playbacks().back().speed == 1; }));
    p.OnBtnStep();
    ASSERT_TRUE(mfc::pumpUntil([&] { return sim_.recordings(0).playbacks().back().holding; }));
    // After a single step, Play does not pause. It ends the hold and returns to speed 0, whatever
    // speed was set before the step.
    p.OnBtnPlay();  // normal speed
    ASSERT_TRUE(mfc::pumpUntil([&] {
      auto s = sim_.recordings(0).playbacks().back();
      return s.speed == 0 && !s.holding;
    }));
    EXPECT_TRUE(logged(1, "MVNET_PLAYNORMAL"));
    p.OnBtnSound();
    ASSERT_TRUE(mfc::pumpUntil([&] { return !sim_.recordings(0).playbacks().back().audio; }));
    EXPECT_FALSE(p.m_sliderVolume.IsWindowEnabled());

    // Capture: one BMP in the picture folder.
    p.OnBtnCapture();
    int bmps = 0;
    // The comparison yields 0 or 1, so the sum counts the BMP files.
    for (const auto& e : fs::directory_iterator(dir_ / "pic")) bmps += e.path().extension() == ".bmp";
    EXPECT_EQ(bmps, 1);

    // Save: Cancel writes nothing; a chosen path gets the stream.
    prompts_.fileAnswers.push_back(std::nullopt);
    p.OnBtnSave();
    EXPECT_FALSE(p.m_bSaving);
    prompts_.fileAnswers.push_back((dir_ / "saved.mp4").string());
    p.OnBtnSave();
    EXPECT_TRUE(p.m_bSaving);
    // The frame number is noted so that the wait covers at least six further frames; only then is
    // there a stream to find in the saved file.
    const uint32_t from = sim_.recordings(0).playbacks().back().videoFrame;
    ASSERT_TRUE(mfc::pumpUntil([&] { return sim_.recordings(0).playbacks().back().videoFrame > from + 5; }));
    p.OnBtnStopSave();
    EXPECT_EQ(prompts_.boxTexts().back(), "停止保存成功");
    EXPECT_GT(fs::file_size(dir_ / "saved.mp4"), 40u);

    // Release of the progress slider at 37 seeks; at 100 stops.
    p.m_sliderProgress.SetPos(37);
    LRESULT r = 0;
    p.OnReleaseProgress(nullptr, &r);
    ASSERT_TRUE(mfc::pumpUntil([&] { return sim_.recordings(0).playbacks().back().seeks == 1; }));
    // The division comes first and drops the remainder. For a size of 1999 this gives 37 * 19 =
    // 703, not 739, so the order of the two operations must match the page's.
    EXPECT_EQ(p.m_dwStartOffset, 37 * (p.m_dwFileSize / 100));
    p.m_sliderProgress.SetPos(100);
    p.OnReleaseProgress(nullptr, &r);
    EXPECT_EQ(p.m_lPlayHandle, -1);
    EXPECT_TRUE(p.m_btnPlay.IsWindowEnabled());

    // Played again without a row click: from the offset the slider set last.
    p.OnBtnPlay();
    ASSERT_GE(p.m_lPlayHandle, 0);
    // By the same arithmetic the offset at 100 can lie up to 99 bytes before the end: 1900 for a
    // size of 1999. The line is accepted under either log number.
    EXPECT_TRUE(logged(1, "MVNET_PLAYSTART offset[" + std::to_string(100 * (p.m_dwFileSize / 100)) + "]") ||
                logged(2, "MVNET_PLAYSTART offset[" + std::to_string(100 * (p.m_dwFileSize / 100)) + "]"));
    p.StopPlay();

    // The end of the file stops the playback on timer 8.
    select(p, 0);
    p.OnBtnPlay();
    ASSERT_GE(p.m_lPlayHandle, 0);
    p.OnBtnFast();
    p.OnBtnFast();
    p.OnBtnFast();
    ASSERT_TRUE(advanceUntil([&] { return p.m_lPlayHandle < 0; }, 1000, 100));
    EXPECT_TRUE(logged(1, "MVNET_PLAYGETPOS cam0 pos = 100"));

    // A dropped link: the box, stopped.
    p.OnBtnPlay();
    ASSERT_GE(p.m_lPlayHandle, 0);
    // Waiting for a few frames makes sure the link is dropped during a running playback and not
    // while it is still starting.
    ASSERT_TRUE(mfc::pumpUntil([&] { return sim_.recordings(0).playbacks().back().videoFrame > 2; }));
    sim_.recordings(0).dropFileLinks();
    ASSERT_TRUE(advanceUntil([&] { return p.m_lPlayHandle < 0; }, 1000, 50));
    EXPECT_EQ(prompts_.boxTexts().back(), "由于网络原因或DVR忙,回放异常终止!");
    // The sink is taken off while the window handle is still valid, before the pane is torn down.
    ddraw::unregisterWindowSink(p.m_hPlayWnd);
  });
}

TEST_F(PageTest, ContainerShowsTheCurrentPageAndStopsEveryPage) {
  withPane([&](CDlgPlayBack& pane) {
    EXPECT_EQ(pane.m_tabPlayBack.GetItemCount(), 4);
    CDialog* pages[] = {&pane.m_dlgPlayRemoteFile, &pane.m_dlgPlayLocalFile, &pane.m_dlgPlayRemoteTime,
                        &pane.m_dlgPlayEvent};
    // Pages 0 to 3 are the real ones; 7 is an index without a page. For 7 the tab first goes back
    // to page 0, then the bad index is forced in, and page 0 must remain the only one shown.
    for (int page : {0, 1, 2, 3, 7}) {
      const int before = page < 4 ? page : 0;
      pane.m_tabPlayBack.SetCurSel(page < 4 ? page : 0);
      LRESULT r = 0;
      // Setting the tab from code sends no change notification, so the handler is called by hand.
      pane.OnSelChangeTab(nullptr, &r);
      if (page == 7) {
        pane.m_iCurPage = 7;
        pane.ShowCurrentPage();  // nothing changes
      }
      for (int i = 0; i < 4; ++i)
        EXPECT_EQ(pages[i]->IsWindowVisible() != 0, i == before) << page << " " << i;
    }
    EXPECT_EQ(pane.m_dlgPlayLocalFile.m_iDeviceIndex, 0);  // each page refreshed for the tree's device
    EXPECT_EQ(pane.m_dlgPlayRemoteTime.m_iDeviceIndex, 0);
    EXPECT_EQ(pane.m_dlgPlayEvent.m_iDeviceIndex, 0);
    EXPECT_EQ(pane.currentPlaybackHandle(), -1);

    // The loop left m_iCurPage at 7, so a valid page is put back before everything is stopped.
    pane.m_iCurPage = 0;
    pane.StopAllPlayback();
    EXPECT_FALSE(pane.IsWindowVisible());
    for (CDialog* d : pages) EXPECT_FALSE(d->IsWindowVisible());

    // No device chosen: the remote-file page is still shown and keeps its controls.
    main_.curDevice = -1;
    // With no device there is nothing to load, and the refresh reports this by returning false.
    EXPECT_FALSE(pane.m_dlgPlayRemoteFile.RefreshPage());
  });
}

}  // namespace
