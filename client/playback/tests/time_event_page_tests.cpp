// The by-time and event pages of the playback pane, on the real windows (offscreen), against
// mvdevsim on loopback with scripted prompts and the manual clock driving timers 12 and 13.
#include "pane_fixture.h"
#include "user_input.h"

#include <QTableWidget>

#include <Movira.h>
#include <ddraw/ddraw.h>
#include <mfc/simulate.h>

namespace {

using namespace pane_test;
MFC_DIALOG_TEMPLATE({kHost, "host", 960, 660, mfc::Units::Pixels, 0, {}});

// The structures are compared byte by byte, which is right only as long as DEVICE_TIME has no
// padding between its fields.
bool same(const DEVICE_TIME& a, const DEVICE_TIME& b) { return std::memcmp(&a, &b, sizeof(a)) == 0; }

// The tests drive the pages as a user would, through clicks and handlers, and then compare the
// page with what the simulated device received. By-time tests use sim_.recordings(0), event tests
// use events().
class TimeEventTest : public PaneFixture {
 protected:
  TimeEventTest() : PaneFixture(config()) {}
  static mvdevsim::DeviceConfig config() {
    auto c = testsupport::simDevice("pt", 4);
    c.ipChannels = 4;
    // The device also has 4 alarm inputs, which the event page lists in place of the channels when
    // that type is chosen.
    c.alarmIn = 4;
    // Channel 1: a motion recording 08:00:00-08:00:40 and one at 08:01:00 (6 s).
    c.recordings = {rec(1, 8, 0, 40, 1), rec(1, 8, 1, 6, 0), rec(2, 8, 0, 2, 2)};
    return c;
  }
  void SetUp() override {
    // The base must come first, because sim_ is used in the loop below.
    PaneFixture::SetUp();
    // The device makes a recording's file on first use; made here, no request waits for it.
    for (const auto& r : sim_.recordings(0).list()) sim_.recordings(0).file(mvdevsim::recordingName(r));
  }
  // A moment is split over a date control and a time control, so both members of a pair get the
  // same value. UpdateData(FALSE) then puts them into the controls.
  static void setSpan(CDlgPlayRemoteTime& p, CTime from, CTime to) {
    p.m_ctDateStart = p.m_ctTimeStart = from;
    p.m_ctDateStop = p.m_ctTimeStop = to;
    p.UpdateData(FALSE);
  }
  static CTime at(int h, int m, int s) { return CTime(2026, 12, 16, h, m, s); }
  // The user's click on item `item` of the event page's channel list: on its text or on its box.
  static void clickChannel(CDlgPlayEvent& p, int item, bool onBox = false) {
    // The click has to land on a real point, so the list's underlying Qt table is used to find
    // where the row is drawn.
    auto* t = dynamic_cast<QTableWidget*>(p.m_listChannels.widget());
    ASSERT_NE(t, nullptr);
    // A row scrolled out of view has no usable position, so it is brought into view before its
    // rectangle is read.
    t->scrollToItem(t->item(item, 0));
    // The row's rectangle is in viewport coordinates, while HitTest takes a point of the whole
    // widget, header included; hence the mapping.
    const int y = t->viewport()->mapTo(t, t->visualRect(t->model()->index(item, 0)).center()).y();
    for (int x = 0; x < t->width(); ++x) {
      UINT flags = 0;
      // The scan goes from left to right and stops at the first x that lies on this row and in the
      // wanted part, the check box or the rest.
      if (p.m_listChannels.HitTest(CPoint(x, y), &flags) == item && ((flags & LVHT_ONITEMSTATEICON) != 0) == onBox) {
        // The click goes a little to the right of that first point, 2 pixels into the box or 30
        // into the text, to keep off the edge between the two.
        mfc::simulate::click(&p.m_listChannels, POINT{onBox ? x + 2 : x + 30, y});
        return;
      }
    }
    // Without this a failed scan would pass as a click that changed nothing.
    ADD_FAILURE() << "no point on row " << item;
  }
  static bool search(CDlgPlayEvent& p) {
    p.OnBtnSearch();
    return mfc::pumpUntil([&] { return !p.m_bSearching; });
  }
  // As the handler gets no header, the selection set just before it is what tells it the row.
  static void chooseRow(CDlgPlayEvent& p, int row) {
    p.m_listEvents.SetItemState(row, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    LRESULT r = 0;
    p.OnClickEventList(nullptr, &r);
  }
  static std::vector<std::string> items(CListCtrl& l, int column = 0) {
    std::vector<std::string> out;
    for (int i = 0; i < l.GetItemCount(); ++i) out.push_back(l.GetItemText(i, column).GetString());
    return out;
  }
  mvdevsim::DeviceEvents& events() { return sim_.eventSearch(0); }
};

TEST_F(TimeEventTest, ByTimePlaysTheSpansScenesAndTimer12EndsIt) {
  withPane([&](CDlgPlayBack& pane) {
    showPage(pane, 2);
    CDlgPlayRemoteTime& p = pane.m_dlgPlayRemoteTime;
    EXPECT_TRUE(p.IsWindowVisible());
    EXPECT_TRUE(p.m_btnDownload.IsWindowEnabled());
    auto sink = std::make_shared<ddraw::MemoryWindowSink>(RECT{0, 0, 352, 288});
    ddraw::registerWindowSink(p.m_hPlayWnd, sink);

    // A reversed span goes to the device as it is and is refused.
    setSpan(p, at(8, 0, 30), at(8, 0, 0));
    // The page does not check the order of the times itself: the request is made and logged with
    // 2, while the accepted one further down is logged with 1.
    p.OnBtnPlay();
    EXPECT_EQ(prompts_.boxTexts().back(), "远程回放失败");
    EXPECT_EQ(p.m_lPlayHandle, -1);
    EXPECT_TRUE(logged(2, "MVNET_PlayBackByTime ChanNum[1]"));

    // The reversed times are replaced by a 3-second span inside the first recording, short enough
    // to reach its end soon.
    setSpan(p, at(8, 0, 20), at(8, 0, 23));
    p.OnBtnPlay();
    ASSERT_GE(p.m_lPlayHandle, 0);
    EXPECT_TRUE(logged(1, "MVNET_PlayBackByTime ChanNum[1]"));
    EXPECT_EQ(pane.currentPlaybackHandle(), p.m_lPlayHandle);
    ASSERT_TRUE(sink->waitFrames(5, 20000));
    auto f = sink->lastFrame();
    ASSERT_EQ(f.width, 352);
    // 8 * 3600 + 20 is 28820, the second of the day at which the span starts. Playback from the
    // start of the file would show the scene of 28800 instead.
    EXPECT_GT(bestScenePsnr(lumaOf(f), 1, 8 * 3600 + 20), 28.0);  // 08:00:20's scene
    auto state = sim_.recordings(0).playbacks().back();
    EXPECT_TRUE(state.audio);
    EXPECT_EQ(state.volume, 0x7FFFu);

    p.OnBtnPlay();  // pause
    EXPECT_TRUE(p.m_bPaused);
    ASSERT_TRUE(mfc::pumpUntil([&] { return sim_.recordings(0).playbacks().back().paused; }));
    // A full period of the timer passes while the playback is paused. It must not be taken for the
    // end, so the handle stays valid.
    tick(5000);  // timer 12 while paused: the position only
    EXPECT_GE(p.m_lPlayHandle, 0);
    EXPECT_TRUE(logged(1, "MVNET_PLAYPAUSE"));
    p.OnBtnPlay();  // resume
    EXPECT_FALSE(p.m_bPaused);
    EXPECT_TRUE(logged(1, "MVNET_PLAYRESTART"));
    p.m_sliderVolume.SetPos(40);
    // MFC passes a slider to OnHScroll as a CScrollBar pointer, so the test does the same, and the
    // page compares the pointer to know which slider moved.
    p.OnHScroll(TB_THUMBTRACK, 40, reinterpret_cast<CScrollBar*>(&p.m_sliderVolume));
    // Each step of the slider is worth 655 on the device, so position 40 must arrive as 26200.
    ASSERT_TRUE(mfc::pumpUntil([&] { return sim_.recordings(0).playbacks().back().volume == 40u * 655; }));
    EXPECT_TRUE(logged(1, "MVNET_PLAYAUDIOVOLUME cam0"));

    // Timer 12 (every 5 s on the manual clock) ends it at 100 %.
    p.OnBtnFast();
    p.OnBtnFast();
    ASSERT_TRUE(advanceUntil([&] { return p.m_lPlayHandle < 0; }, 1000, 1000));
    EXPECT_EQ(prompts_.boxTexts().back(), "按时间回放结束");
    EXPECT_TRUE(logged(1, "MVNET_PLAYGETPOS pos[100]"));
    EXPECT_FALSE(p.m_btnStop.IsWindowEnabled());
    EXPECT_TRUE(p.m_btnPlay.IsWindowEnabled());
    ddraw::unregisterWindowSink(p.m_hPlayWnd);
  });
}

TEST_F(TimeEventTest, ByTimeDownloadIsTheSimulatorsSpanAndPlaysOnPort99) {
  withPane([&](CDlgPlayBack& pane) {
    showPage(pane, 2);
    CDlgPlayRemoteTime& p = pane.m_dlgPlayRemoteTime;
    // The span runs across the gap between the two recordings, from 08:00:30 in the first to
    // 08:01:03 in the second.
    setSpan(p, at(8, 0, 30), at(8, 1, 3));
    sim_.recordings(0).setTransferRate(300000);
    p.OnBtnDownload();
    ASSERT_TRUE(p.m_bDownloading);
    EXPECT_EQ(p.m_btnDownload.GetWindowTextString(), CString("停止下载"));
    // The name carries the times that were asked for, not those of the recordings found in the
    // span.
    const std::string name = "127.0.0.1_01_D20261216080030_20261216080103.mp4";
    EXPECT_TRUE(logged(1, "MVNET_GetFileByTime file[D:\\dl\\" + name + "]"));
    ASSERT_TRUE(advanceUntil([&] { return !p.m_bDownloading; }, 1000));
    EXPECT_EQ(prompts_.boxTexts().back(), "按时间下载结束");
    const fs::path file = dir_ / "dl" / name;
    // These are the same two moments as in setSpan above, in the device's own form. They must be
    // changed together, or the comparison of the bytes fails.
    DEVICE_TIME from{2026, 12, 16, 8, 0, 30}, to{2026, 12, 16, 8, 1, 3};
    EXPECT_EQ(readFile(file), sim_.recordings(0).spanFile(1, from, to).file->bytes);
    // The open call gets a writable character pointer, so the path is kept in a string that is not
    // const.
    std::string path = file.string();
    ASSERT_TRUE(Movik_OpenFile(99, path.data()));
    // Only recorded time counts: 10 seconds from the first file and 3 from the second make 13,
    // although the span is 33 seconds long.
    EXPECT_EQ(Movik_GetFileTime(99), 13u);  // 08:00:30-08:00:40 and 08:01:00-08:01:03
    // The port is closed before the file is removed below, since an open file may refuse to be
    // deleted.
    Movik_CloseFile(99);

    // Stopped by the button or at exit: no file; a reversed span: the box.
    fs::remove(file);
    // The slow rate keeps both downloads below unfinished until they are stopped, so the empty
    // folder shows that their partial files were deleted.
    sim_.recordings(0).setTransferRate(20000);
    p.OnBtnDownload();
    ASSERT_TRUE(p.m_bDownloading);
    p.OnBtnDownload();
    EXPECT_FALSE(p.m_bDownloading);
    p.OnBtnDownload();
    ASSERT_TRUE(p.m_bDownloading);
    p.StopDownloadAtExit();
    EXPECT_FALSE(p.m_bDownloading);
    EXPECT_TRUE(fs::is_empty(dir_ / "dl"));
    setSpan(p, at(8, 1, 3), at(8, 0, 30));
    p.OnBtnDownload();
    EXPECT_EQ(prompts_.boxTexts().back(), "按时间下载失败");
    EXPECT_TRUE(fs::is_empty(dir_ / "dl"));
  });
}

TEST_F(TimeEventTest, ByTimeFullScreenCoversTheScreenAndStopPlayPutsItBack) {
  withPane([&](CDlgPlayBack& pane) {
    showPage(pane, 2);
    CDlgPlayRemoteTime& p = pane.m_dlgPlayRemoteTime;
    CWnd* video = p.GetDlgItem(IDC_PT_STATIC_VIDEO);
    RECT videoBefore{}, paneBefore{};
    // Both rectangles are taken before full screen, because the way back is checked against the
    // exact former places and not just for being smaller again.
    video->GetWindowRect(&videoBefore);
    pane.GetWindowRect(&paneBefore);
    doubleClickAt(p, {50, 50});  // no playback: nothing
    EXPECT_FALSE(p.m_bFullScreen);
    setSpan(p, at(8, 0, 0), at(8, 0, 30));
    p.OnBtnPlay();
    ASSERT_GE(p.m_lPlayHandle, 0);
    // x = 700 lies to the right of the video, so even with a playback running the double click
    // must do nothing.
    doubleClickAt(p, {700, 50});  // outside the video area
    EXPECT_FALSE(p.m_bFullScreen);
    doubleClickAt(p, {50, 50});  // on the video area
    ASSERT_TRUE(p.m_bFullScreen);
    EXPECT_TRUE(main_.fullScreen);
    RECT client{};
    video->GetClientRect(&client);
    POINT origin{0, 0};
    // The origin of the client area is turned into screen coordinates, so the checks cover the
    // picture itself and leave out the window's border.
    video->ClientToScreen(&origin);
    const RECT& screen = p.m_fullScreen.screen();
    EXPECT_EQ(origin.x, screen.left);
    EXPECT_EQ(origin.y, screen.top);
    EXPECT_EQ(client.right, screen.right - screen.left);
    EXPECT_EQ(client.bottom, screen.bottom - screen.top);
    EXPECT_FALSE(p.m_btnPlay.IsWindowVisible());
    EXPECT_FALSE(p.GetDlgItem(IDC_PT_DATE_START)->IsWindowVisible());

    // Stopping has to leave full screen too. Otherwise the video would go on covering the screen
    // with its controls hidden.
    p.StopPlay();  // as timer 12 at the end does
    EXPECT_FALSE(p.m_bFullScreen);
    EXPECT_FALSE(main_.fullScreen);
    RECT videoAfter{}, paneAfter{};
    video->GetWindowRect(&videoAfter);
    pane.GetWindowRect(&paneAfter);
    EXPECT_EQ(std::memcmp(&videoAfter, &videoBefore, sizeof(RECT)), 0);
    EXPECT_EQ(std::memcmp(&paneAfter, &paneBefore, sizeof(RECT)), 0);
    EXPECT_TRUE(p.m_btnPlay.IsWindowVisible());
    // The return must restore the visibility each control had before. Showing them without
    // distinction would bring up Step, which was hidden.
    EXPECT_FALSE(p.m_btnStep.IsWindowVisible());  // hidden before, hidden after
  });
}

TEST_F(TimeEventTest, EventConditionBytesAfterClicks) {
  withPane([&](CDlgPlayBack& pane) {
    showPage(pane, 3);
    CDlgPlayEvent& p = pane.m_dlgPlayEvent;
    // The count is set before the type is changed below, since the list of alarm inputs is built
    // at that change.
    g_DeviceTable[0].alarmInCount = 4;
    // 4 analogue and 4 IP channels from channel 1.
    EXPECT_EQ(items(p.m_listChannels),
              (std::vector<std::string>{"All Chans", "Camera1", "Camera2", "Camera3", "Camera4",
                                        "IPCamera1", "IPCamera2", "IPCamera3", "IPCamera4"}));
    // Lists the indexes that are set in the condition. The part that counts depends on the type:
    // 160 entries for alarm inputs, 64 for channels.
    auto selected = [&] {
      std::vector<int> out;
      for (int i = 0; i < (p.m_struEventCond.majorType == 1 ? 160 : 64); ++i)
        if (p.m_struEventCond.selection[i]) out.push_back(i);
      return out;
    };
    const auto rule = [&] { return reinterpret_cast<const uint8_t*>(&p.m_struEventCond)[kEventRuleIdOffset]; };
    using V = std::vector<int>;
    clickChannel(p, 2);  // Camera2
    EXPECT_EQ(selected(), (V{1}));
    // Item 0 is the All entry, so Camera2 at item 2 has index 1. The IP channels start at index
    // 32, so IPCamera2 at item 6 has index 33, one less than its channel number 34.
    clickChannel(p, 6);  // IPCamera2: index 33
    EXPECT_EQ(selected(), (V{1, 33}));
    clickChannel(p, 2, true);  // off again, on its box
    EXPECT_EQ(selected(), (V{33}));
    EXPECT_FALSE(p.m_listChannels.GetCheck(2));
    // All sets the entries of the listed channels only: 0 to 3 and 32 to 35. The indexes between
    // them belong to no channel and stay clear.
    clickChannel(p, 0);  // All on
    EXPECT_EQ(selected(), (V{0, 1, 2, 3, 32, 33, 34, 35}));
    EXPECT_TRUE(p.m_listChannels.GetCheck(4));
    clickChannel(p, 0);  // All off
    EXPECT_EQ(selected(), V{});
    // This tick is left in place on purpose; it must survive the visit to the alarm inputs and be
    // there again under Behaviour.
    clickChannel(p, 1);
    // The alarm inputs are ticked apart from the channels: none yet.
    p.m_comboMajor.SetCurSel(1);
    p.OnSelChangeMajor();
    EXPECT_EQ(selected(), V{});
    EXPECT_EQ(p.m_struEventCond.majorType, 1);
    EXPECT_EQ(items(p.m_listChannels),
              (std::vector<std::string>{"All AlarmIn", "AlarmIn1", "AlarmIn2", "AlarmIn3", "AlarmIn4"}));
    // AlarmIn3 gives index 2. Were the ticks shared, Camera3 would be found ticked after the next
    // change of type.
    clickChannel(p, 3);
    EXPECT_EQ(selected(), (V{2}));
    // Behaviour lists the channels again, with the tick given before the change.
    p.m_comboMajor.SetCurSel(2);
    p.OnSelChangeMajor();
    EXPECT_TRUE(p.m_comboRule.IsWindowVisible());
    EXPECT_EQ(p.m_comboMinor.GetCount(), 11);
    EXPECT_TRUE(p.m_listChannels.GetCheck(1));
    EXPECT_FALSE(p.m_listChannels.GetCheck(3));  // the alarm input's byte is not a channel's
    EXPECT_EQ(selected(), (V{0}));
    // In both combos the value is one less than the item: item 4 gives minor type 3 and item 5
    // gives rule 4.
    p.m_comboMinor.SetCurSel(4);  // 入侵, 3
    p.m_comboRule.SetCurSel(5);   // rule 4
    ASSERT_TRUE(search(p));
    EXPECT_EQ(selected(), (V{0}));
    EXPECT_EQ(rule(), 4);
    EXPECT_EQ(p.m_struEventCond.minorType, 3);
    const EVENT_SEARCH_COND sent = events().conditions().back();
    // The condition the device received is compared byte for byte with the page's own, so a field
    // lost or changed on the way would show.
    EXPECT_EQ(std::memcmp(&sent, &p.m_struEventCond, sizeof(sent)), 0);
    EXPECT_TRUE(same(sent.startTime, DEVICE_TIME{2026, 12, 16, 0, 0, 0}));
    EXPECT_TRUE(same(sent.stopTime, DEVICE_TIME{2026, 12, 16, 23, 59, 59}));
    EXPECT_EQ(prompts_.boxTexts().back(), "Finish to get file list, but There is no record file");
    // A refresh that takes another channel keeps the type and the ticks the user gave; the rule
    // byte is the list's again at the next search.
    main_.curChannel = 1;
    p.RefreshPage();
    EXPECT_EQ(p.m_comboMajor.GetCurSel(), 2);
    EXPECT_EQ(p.m_struEventCond.majorType, 2);
    EXPECT_EQ(selected(), (V{0}));
    EXPECT_TRUE(p.m_listChannels.GetCheck(1));
    // Rule 4 was written by the search. The refresh builds the condition anew with 0, although the
    // type and the ticks are carried over.
    EXPECT_EQ(rule(), 0);
  });
}

TEST_F(TimeEventTest, EventRowsFromCraftedResults) {
  withPane([&](CDlgPlayBack& pane) {
    showPage(pane, 3);
    CDlgPlayEvent& p = pane.m_dlgPlayEvent;
    // Builds a zeroed result with a fixed span of 30 seconds. Entries 0 and 5 of its channels are
    // set, which the list must show as " 0, 5,".
    auto event = [](uint16_t major, uint16_t minor, uint32_t source) {
      EVENT_SEARCH_RESULT e{};
      e.majorType = major;
      e.minorType = minor;
      e.startTime = DEVICE_TIME{2026, 12, 16, 8, 0, 0};
      e.stopTime = DEVICE_TIME{2026, 12, 16, 8, 0, 30};
      e.source = source;
      e.channels[0] = e.channels[5] = 1;
      return e;
    };
    auto behaviour = event(2, 3, 2);
    behaviour.ruleId = 4;
    // Four bytes are copied without a terminator; the zeroed structure supplies it.
    std::memcpy(behaviour.ruleName, "door", 4);
    auto unnamed = event(2, 30, 3);
    // The name fills its field to the end, so the row must show exactly its 32 characters and read
    // nothing behind them.
    std::memset(unnamed.ruleName, 'r', sizeof(unnamed.ruleName));  // no end inside its field
    // The five cover the known types and the fallbacks: minor type 30 has no name and shows its
    // number, and major type 7 is listed as unknown with an empty source text.
    events().answerNextSearch({event(0, 0, 1), event(1, 0, 3), behaviour, unnamed, event(7, 0, 0)});
    events().setBusyAnswers(2);
    ASSERT_TRUE(search(p));
    EXPECT_EQ(items(p.m_listEvents, 0),
              (std::vector<std::string>{"Motdet", "AlarmIn ", "Vca Behavior INTRUSION", "Vca Behavior 30",
                                        "Unknown Event7"}));
    EXPECT_EQ(items(p.m_listEvents, 3),
              (std::vector<std::string>{"1", "3", "ch2 rule4 door",
                                        "ch3 rule0 " + std::string(32, 'r'), ""}));
    EXPECT_EQ(p.m_listEvents.GetItemText(0, 1), CString("20261216080000"));
    EXPECT_EQ(p.m_listEvents.GetItemText(0, 2), CString("20261216080030"));
    EXPECT_EQ(p.m_listEvents.GetItemText(4, 4), CString(" 0, 5,"));
    EXPECT_TRUE(logged(1, "MVNET_FindNextFile_V30 file num[5]"));
    EXPECT_EQ(prompts_.boxTexts().back(), "Finish to get file list, and documents have all been listed");
    EXPECT_EQ(events().openFinds(), 0);
    // A finished search chooses no row by itself, so Play stays off until the user clicks one.
    EXPECT_FALSE(p.m_btnPlay.IsWindowEnabled());

    // A stop keeps the rows listed so far and adds none after it.
    events().answerNextSearch({event(0, 0, 1)});
    // The device only answers that it is busy, so no row has been listed when the search is
    // stopped. The count of 0 at the end also shows that the five earlier rows were cleared.
    events().setBusyAnswers(1000000);
    p.OnBtnSearch();
    EXPECT_TRUE(p.m_bSearching);
    p.OnBtnSearch();
    EXPECT_FALSE(p.m_bSearching);
    events().setBusyAnswers(0);
    mfc::processEvents(100);
    EXPECT_EQ(p.m_listEvents.GetItemCount(), 0);
    EXPECT_EQ(events().openFinds(), 0);
  });
}

TEST_F(TimeEventTest, AnEventPlaysItsWidenedSpanEveryTime) {
  withPane([&](CDlgPlayBack& pane) {
    showPage(pane, 3);
    CDlgPlayEvent& p = pane.m_dlgPlayEvent;
    clickChannel(p, 1);  // Camera1
    ASSERT_TRUE(search(p));
    // Of channel 1's two recordings only the one made by motion counts as an event, so one row is
    // expected.
    ASSERT_EQ(items(p.m_listEvents), (std::vector<std::string>{"Motdet"}));
    EXPECT_EQ(p.m_listEvents.GetItemText(0, 2), CString("20261216080040"));
    EXPECT_FALSE(p.m_btnPlay.IsWindowEnabled());
    // The row's span as the device would give it: 08:00:00-08:00:30.
    p.m_listEvents.SetItemText(0, 2, "20261216080030");

    p.OnBtnPlay();  // no row chosen
    EXPECT_EQ(prompts_.boxTexts().back(), "请选择要播放的文件!");
    EXPECT_EQ(p.m_lPlayHandle, -1);
    // The second round proves that the widening doesn't add up. 08:00:00-08:00:30 with 5 seconds
    // on each side is 07:59:55-08:00:35 both times; had the widened span been stored, the second
    // would start at 07:59:50.
    for (int i = 0; i < 2; ++i) {
      chooseRow(p, 0);
      LRESULT r = 0;
      // In the second round the first playback is still running, so the double click must end it
      // and start the new one.
      p.OnDblClickEventList(nullptr, &r);
      ASSERT_GE(p.m_lPlayHandle, 0) << i;
      const auto s = sim_.recordings(0).playbacks().back();
      EXPECT_EQ(s.spanChannel, 1);
      EXPECT_TRUE(same(s.spanStart, DEVICE_TIME{2026, 12, 16, 7, 59, 55})) << i;
      EXPECT_TRUE(same(s.spanStop, DEVICE_TIME{2026, 12, 16, 8, 0, 35})) << i;
      EXPECT_TRUE(p.m_btnStop.IsWindowEnabled());
    }
    EXPECT_TRUE(logged(1, "MVNET_PlayBackByTime ChanNum[1]"));
    // Full screen as on the by-time page, with the controls of its list hidden; a stop ends it.
    doubleClickAt(p, {50, 50});
    EXPECT_TRUE(p.m_bFullScreen);
    EXPECT_TRUE(main_.fullScreen);
    EXPECT_FALSE(p.m_listEvents.IsWindowVisible());
    p.OnBtnStop();
    EXPECT_FALSE(main_.fullScreen);
    EXPECT_TRUE(p.m_listEvents.IsWindowVisible());
    EXPECT_EQ(p.m_lPlayHandle, -1);
    EXPECT_TRUE(p.m_btnPlay.IsWindowEnabled());
    EXPECT_EQ(pane.currentPlaybackHandle(), -1);  // the event page moves no player

    // Seconds outside 0..60: the range box, nothing played.
    const size_t boxes = prompts_.boxTexts().size();
    p.GetDlgItem(IDC_PE_EDIT_PREPOST)->SetWindowText("61");
    p.OnBtnPlay();
    EXPECT_EQ(p.m_lPlayHandle, -1);
    ASSERT_GT(prompts_.boxTexts().size(), boxes);
    EXPECT_EQ(prompts_.boxTexts().back(), "请输入 0 到 60 之间的整数。");
    // The field goes back to a value inside the range, so that the pane is closed with valid
    // input.
    p.GetDlgItem(IDC_PE_EDIT_PREPOST)->SetWindowText("5");
  });
}

}  // namespace
