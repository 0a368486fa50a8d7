// The main window's preview grid against the device simulator (offscreen): layouts, the
// window-count box, play-all with its pages, cycle preview on the settable clock and the decoder
// card's start on the simulated card.
#include <mirovar_dlg.h>

#include <dlg_output.h>
#include <shell/client_helpers.h>
#include <shell/play_list.h>
#include <shell/preview_grid.h>

#include <MVNetSDK.h>
#include <mfc/simulate.h>
#include <mvdevsim/sim.h>
#include <mvnet/proto.h>
#include <tamcard_sim.h>
#include <win/clock.h>

#include <gtest/gtest.h>

#include "main_window_fixture.h"

#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

namespace sim = mfc::simulate;
using mwtest::freePort;
using mwtest::waitFor;

RECT placeOf(CWnd& w) {
  RECT r;
  w.GetWindowRect(&r);
  w.GetParent()->ScreenToClient(&r);
  return r;
}

class Grid : public mwtest::SimMainWindowTest {
 protected:
  void SetUp() override {
    SimMainWindowTest::SetUp();
    g_PlayListCount = 0;
    g_PlayListPos = 0;
  }
  void TearDown() override {
    SimMainWindowTest::TearDown();
    win::clock::useReal();
  }
  // One simulated device per entry of `channels`, in table entries 0, 1, ...
  void startDevices(std::vector<int> channels) {
    std::vector<mvdevsim::DeviceConfig> devices;
    for (size_t i = 0; i < channels.size(); ++i) {
      mvdevsim::DeviceConfig d = testsupport::simDevice("d" + std::to_string(i), channels[i]);
      d.serial = "SN" + d.name;
      devices.push_back(d);
    }
    sim_ = std::make_unique<mvdevsim::Simulator>(mvdevsim::SimConfig{devices});
    ASSERT_TRUE(sim_->start());
    for (size_t i = 0; i < channels.size(); ++i) mwtest::namedSimEntry(static_cast<int>(i), sim_->port(i));
  }
  void run(const std::function<void(CMirovarDlg&)>& check) {
    mwtest::runMainWindow(prompts_, mwtest::closedPortCommandLine(), check);
  }
  void login(CMirovarDlg& dlg, int d) {
    dlg.LoginDeviceSync(d, dlg.FindDeviceItem(d));
    ASSERT_GE(g_DeviceTable[d].loginId, 0);
  }
  // "d:c" of what each of the first n windows shows ("-" when idle).
  static std::vector<std::string> shown(int n) {
    std::vector<std::string> out;
    for (int i = 0; i < n; ++i) {
      const CDlgOutput& o = g_OutputWindows[i];
      out.push_back(o.m_lPlayHandle < 0 ? "-"
                                        : std::to_string(o.m_struChanInfo.deviceIndex) + ":" +
                                              std::to_string(o.m_struChanInfo.channelIndex));
    }
    return out;
  }
  static int previews() {
    int n = 0;
    for (const CDlgOutput& o : g_OutputWindows) n += o.m_lPlayHandle >= 0;
    return n;
  }
  static bool logged(CMirovarDlg& dlg, const char* text) {
    auto mw = mwtest::fields(dlg);
    for (int i = 0; i < mw.m_listOperation.GetItemCount(); ++i)
      if (mw.m_listOperation.GetItemText(i, 3) == CString(text)) return true;
    return false;
  }
};

TEST_F(Grid, LayoutsNormalOneWindowAndWholeScreen) {
  run([&](CMirovarDlg& dlg) {
    auto mw = mwtest::fields(dlg);
    dlg.ArrangeOutputs(9);
    // The video area is 785 x 560; the grid keeps the 5-pixel margin on every side, inside the
    // area, where the frames drawn around the windows are seen.
    const int xs[] = {5, 264, 523}, ys[] = {5, 189, 373};
    for (int i = 0; i < 9; ++i) {
      CDlgOutput& o = g_OutputWindows[i];
      ASSERT_TRUE(o.IsWindowVisible()) << i;
      RECT r = placeOf(o);
      EXPECT_EQ(r.left, xs[i % 3]) << i;
      EXPECT_EQ(r.top, ys[i / 3]) << i;
      EXPECT_EQ(r.right - r.left, 255);
      EXPECT_EQ(r.bottom - r.top, 180);
      EXPECT_EQ(o.m_iDispLeft, xs[i % 3]);
      EXPECT_EQ(o.m_iDispHeight, 180);
    }
    EXPECT_FALSE(g_OutputWindows[9].IsWindowVisible());

    // One window: the selected one fills the video area, alone.
    mw.m_iCurWndIndex = 4;
    LOCAL_SETTINGS.singleWindow = 1;
    dlg.ArrangeOutputs(1);
    RECT r = placeOf(g_OutputWindows[4]);
    EXPECT_EQ(r.left, 5);
    EXPECT_EQ(r.right - r.left, 775);
    EXPECT_EQ(r.bottom - r.top, 550);
    EXPECT_FALSE(g_OutputWindows[0].IsWindowVisible());
    LOCAL_SETTINGS.singleWindow = 0;

    // The grid over the whole screen starts at the corner.
    LOCAL_SETTINGS.gridFullScreen = 1;
    dlg.ArrangeOutputs(4);
    const int w = (mw.m_iScreenWidth - 4) / 2;
    EXPECT_EQ(g_OutputWindows[0].m_iDispLeft, 0);
    EXPECT_EQ(g_OutputWindows[1].m_iDispLeft, w + 4);
    EXPECT_EQ(g_OutputWindows[1].m_iDispWidth, w);
    LOCAL_SETTINGS.gridFullScreen = 0;

    // Zero windows: logged, nothing moves.
    dlg.ArrangeOutputs(0);
    EXPECT_TRUE(waitFor([&] { return logged(dlg, "ArrangeOutputs number=0!"); }));
    EXPECT_TRUE(g_OutputWindows[3].IsWindowVisible());
  });
}

TEST_F(Grid, WindowCountBoxArrangesOrRefusesWhilePreviewing) {
  startDevices({4});
  run([&](CMirovarDlg& dlg) {
    auto mw = mwtest::fields(dlg);
    struct Case {
      int position, windows;
    } cases[] = {{2, 9}, {14, 225}, {0, 1}};
    for (const Case& c : cases) {
      ASSERT_TRUE(sim::chooseComboItem(&mw.m_comboWndNum, c.position));
      EXPECT_EQ(mw.m_iWndCount, c.windows);
      EXPECT_EQ(mw.m_iCurWndIndex, 0);
      EXPECT_TRUE(g_OutputWindows[c.windows - 1].IsWindowVisible());
      EXPECT_FALSE(g_OutputWindows[c.windows].IsWindowVisible());
    }
    ASSERT_TRUE(sim::chooseComboItem(&mw.m_comboWndNum, 1));
    login(dlg, 0);
    ASSERT_GE(g_OutputWindows[0].StartPreview(&g_DeviceTable[0].channels[0],
                                              dlg.FindChanItem(0, 0)), 0);
    size_t boxes = prompts_.boxes.size();
    EXPECT_FALSE(sim::chooseComboItem(&mw.m_comboWndNum, 2)) << "refused while a window previews";
    ASSERT_EQ(prompts_.boxes.size(), boxes + 1);
    EXPECT_EQ(prompts_.boxes.back().text, "请先停止播放");
    EXPECT_EQ(mw.m_iWndCount, 4);
    EXPECT_EQ(mw.m_comboWndNum.GetCurSel(), 1);
    EXPECT_FALSE(g_OutputWindows[4].IsWindowVisible());
    dlg.StopAllPreviews();
  });
}

TEST_F(Grid, PlayAllPagesTheChannelsOfEveryLoggedInDevice) {
  startDevices({6, 4, 2});
  run([&](CMirovarDlg& dlg) {
    auto mw = mwtest::fields(dlg);
    login(dlg, 0);
    login(dlg, 1);  // device 2 stays logged out
    ASSERT_TRUE(sim::chooseComboItem(&mw.m_comboWndNum, 1));  // 4 windows
    CWnd* play = dlg.GetDlgItem(IDC_BTN_PLAY);
    sim::click(play, {5, 5});
    EXPECT_EQ(shown(4), (std::vector<std::string>{"0:0", "0:1", "0:2", "0:3"}));
    EXPECT_EQ(g_bPlayAll, 1);
    EXPECT_EQ(LOCAL_SETTINGS.morePages, 1);
    EXPECT_EQ(mw.m_btnPlay.GetWindowTextString(), CString("停 止"));
    EXPECT_FALSE(mw.m_comboWndNum.IsWindowEnabled());
    EXPECT_TRUE(waitFor([&] { return logged(dlg, "StartPlayAll:Total Chan Number= 10"); }));
    EXPECT_TRUE(waitFor([&] { return sim_->liveStreams(0) == 4; }));

    // A channel shown in one window is refused in another; the first keeps it.
    EXPECT_LT(g_OutputWindows[5].StartPreview(&g_DeviceTable[0].channels[1],
                                              dlg.FindChanItem(0, 1)), 0);
    EXPECT_EQ(shown(2)[1], "0:1");

    // The cycle's pages: 4-7, 8-9 (two windows left idle), then the first page again.
    const std::vector<std::vector<std::string>> pages = {
        {"0:4", "0:5", "1:0", "1:1"}, {"1:2", "1:3", "-", "-"}, {"0:0", "0:1", "0:2", "0:3"}};
    for (const auto& page : pages) {
      dlg.CyclePage();
      EXPECT_EQ(shown(4), page);
    }
    EXPECT_TRUE(waitFor([&] { return sim_->liveStreams(0) == 4 && sim_->liveStreams(1) == 0; }));

    sim::click(play, {5, 5});  // stop
    EXPECT_EQ(previews(), 0);
    EXPECT_EQ(g_bPlayAll, 0);
    EXPECT_EQ(LOCAL_SETTINGS.cyclePaused, 1);
    EXPECT_EQ(mw.m_btnPlay.GetWindowTextString(), CString("播 放"));
    EXPECT_TRUE(mw.m_comboWndNum.IsWindowEnabled());
    EXPECT_TRUE(waitFor([&] { return sim_->liveStreams(0) == 0; }));
  });
}

TEST_F(Grid, PlayAllWithoutLoggedInDevicesDoesNothing) {
  startDevices({4});
  run([&](CMirovarDlg& dlg) {
    auto mw = mwtest::fields(dlg);
    const int rows = mw.m_listOperation.GetItemCount();
    sim::click(dlg.GetDlgItem(IDC_BTN_PLAY), {5, 5});
    mfc::processEvents(50);
    EXPECT_EQ(previews(), 0);
    EXPECT_EQ(g_bPlayAll, 0);
    EXPECT_EQ(mw.m_listOperation.GetItemCount(), rows);
  });
}

TEST_F(Grid, CyclePreviewTurnsPagesOnTheClockAndStopsWithinASecond) {
  startDevices({10});
  run([&](CMirovarDlg& dlg) {
    auto mw = mwtest::fields(dlg);
    login(dlg, 0);
    ASSERT_TRUE(sim::chooseComboItem(&mw.m_comboWndNum, 1));
    win::clock::useManual(win::clock::tickMs(), win::clock::localUnixMs());
    LOCAL_SETTINGS.cyclePlay = 1;
    LOCAL_SETTINGS.cycleSeconds = 5;
    dlg.StartPlayAll();
    ASSERT_EQ(LOCAL_SETTINGS.cycleRunning, 1);
    EXPECT_EQ(shown(4), (std::vector<std::string>{"0:0", "0:1", "0:2", "0:3"}));
    win::clock::advance(4000);
    mfc::processEvents(50);
    EXPECT_EQ(shown(1)[0], "0:0");  // not yet
    win::clock::advance(1000);
    ASSERT_TRUE(waitFor([] { return shown(1)[0] == "0:4"; }));
    win::clock::advance(5000);
    ASSERT_TRUE(waitFor([] { return shown(1)[0] == "0:8"; }));
    EXPECT_EQ(shown(4), (std::vector<std::string>{"0:8", "0:9", "-", "-"}));

    // The play button while the cycle runs: the cycle thread stops the previews itself.
    sim::click(dlg.GetDlgItem(IDC_BTN_PLAY), {5, 5});
    EXPECT_EQ(LOCAL_SETTINGS.cycleRunning, 0);
    EXPECT_EQ(previews(), 2);
    win::clock::advance(1000);
    ASSERT_TRUE(waitFor([] { return previews() == 0; }));
    EXPECT_EQ(mw.m_btnPlay.GetWindowTextString(), CString("播 放"));
    ASSERT_TRUE(waitFor([&] { return !mw.m_cycle.Running(); }));
  });
}

TEST_F(Grid, DecoderCardSetsTheWindowCountAndTheOutputs) {
  struct Case {
    int displays, decoders;
    int windows;
  } cases[] = {{4, 3, 4}, {8, 20, 16}, {1, 1, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.decoders);
    tamcard::resetCard(c.displays, c.decoders);
    run([&](CMirovarDlg& dlg) {
      auto mw = mwtest::fields(dlg);
      ASSERT_TRUE(dlg.InitDecodeCard());
      g_bCardActive = 1;
      EXPECT_EQ(mw.m_iCardChannels, std::min(c.decoders, 16));
      EXPECT_EQ(mw.m_iWndCount, c.windows);
      EXPECT_EQ(client::WindowCountForPosition(mw.m_comboWndNum.GetCurSel()), c.windows);
      EXPECT_FALSE(mw.m_comboWndNum.IsWindowEnabled());
      EXPECT_EQ(tamcard::displayChannel(0).regions.size(), c.displays >= 2 ? 4u : 0u);
      dlg.ReleaseDecodeCard();
    });
  }
}

TEST_F(Grid, MissingCardIsShownAndTriedAgainOnTheWayBackToPreview) {
  tamcard::resetCard(2, 0);
  run([&](CMirovarDlg& dlg) {
    auto mw = mwtest::fields(dlg);
    EXPECT_FALSE(dlg.InitDecodeCard());
    ASSERT_FALSE(prompts_.boxes.empty());
    EXPECT_EQ(prompts_.boxes.back().text, "请插入解码卡");
    EXPECT_TRUE(waitFor([&] { return logged(dlg, "Decoder Card Channel Num=0"); }));
    EXPECT_TRUE(mw.m_comboWndNum.IsWindowEnabled());

    // Back from another page with the card in place now: it starts.
    tamcard::resetCard(2, 4);
    LOCAL_SETTINGS.useDecodeCard = 1;
    mw.m_iPage = 1;
    sim::click(dlg.GetDlgItem(IDC_BTN_RECORD_ALL), {5, 5});
    EXPECT_EQ(mw.m_iPage, 0);
    EXPECT_EQ(g_bCardActive, 1);
    EXPECT_EQ(mw.m_iWndCount, 4);
    EXPECT_TRUE(g_OutputWindows[3].IsWindowVisible());

    // And with the card switched off it is released on the next way back.
    LOCAL_SETTINGS.useDecodeCard = 0;
    mw.m_iPage = 2;
    sim::click(dlg.GetDlgItem(IDC_BTN_RECORD_ALL), {5, 5});
    EXPECT_EQ(g_bCardActive, 0);
    EXPECT_TRUE(mw.m_comboWndNum.IsWindowEnabled());
  });
}

TEST_F(Grid, FullScreenTakesTheSelectedWindowToTheScreenAndBack) {
  run([&](CMirovarDlg& dlg) {
    auto mw = mwtest::fields(dlg);
    mw.m_iCurWndIndex = 2;
    LOCAL_SETTINGS.windowFullScreen = 1;
    dlg.FullScreen(TRUE);
    RECT r = placeOf(g_OutputWindows[2]);
    EXPECT_EQ(r.left, 0);
    EXPECT_EQ(r.right - r.left, mw.m_iScreenWidth);
    EXPECT_EQ(r.bottom - r.top, mw.m_iScreenHeight);
    EXPECT_TRUE(g_OutputWindows[2].IsWindowVisible());
    EXPECT_FALSE(g_OutputWindows[0].IsWindowVisible());
    EXPECT_FALSE(mw.m_listOperation.IsWindowVisible());
    RECT area = placeOf(*dlg.GetDlgItem(IDC_STATIC_VIDEO_AREA));
    EXPECT_EQ(area.right - area.left, mw.m_iScreenWidth);

    LOCAL_SETTINGS.windowFullScreen = 0;
    dlg.FullScreen(FALSE);
    area = placeOf(*dlg.GetDlgItem(IDC_STATIC_VIDEO_AREA));
    EXPECT_EQ(area.left, 5);
    EXPECT_EQ(area.right - area.left, 785);
    EXPECT_TRUE(mw.m_listOperation.IsWindowVisible());
    for (int i = 0; i < mw.m_iWndCount; ++i) EXPECT_TRUE(g_OutputWindows[i].IsWindowVisible()) << i;
    EXPECT_EQ(placeOf(g_OutputWindows[2]).left, 5);  // back in the grid: 4 windows, row 2
  });
}

TEST_F(Grid, KeyFrameButtonAsksTheSelectedWindowsChannel) {
  startDevices({4});
  run([&](CMirovarDlg& dlg) {
    login(dlg, 0);
    CWnd* button = dlg.GetDlgItem(IDC_BTN_KEY_FRAME);
    ASSERT_NE(button, nullptr);
    auto keyFrames = [&] {
      int n = 0;
      for (const auto& e : sim_->events(0)) n += e.kind == mvdevsim::Event::MakeKeyFrame;
      return n;
    };
    sim::click(button, {5, 5});  // idle window: nothing asked
    mfc::processEvents(50);
    EXPECT_EQ(keyFrames(), 0);
    mwtest::fields(dlg).m_iCurWndIndex = 1;
    ASSERT_GE(g_OutputWindows[1].StartPreview(&g_DeviceTable[0].channels[2], dlg.FindChanItem(0, 2)), 0);
    const int before = keyFrames();  // the start asks for one itself
    sim::click(button, {5, 5});
    ASSERT_TRUE(waitFor([&] { return keyFrames() == before + 1; }));
    const auto events = sim_->events(0);
    for (auto it = events.rbegin(); it != events.rend(); ++it)
      if (it->kind == mvdevsim::Event::MakeKeyFrame) {
        EXPECT_EQ(it->channel, 3);  // start channel 1 + index 2
        break;
      }
    EXPECT_TRUE(waitFor([&] { return logged(dlg, "MVNET_MakeKeyFrame"); }));
    EXPECT_TRUE(prompts_.boxes.empty());
    dlg.StopAllPreviews();
  });
}

TEST_F(Grid, TreeDoubleClicksPlayAndStopChannelsAndDevices) {
  startDevices({6});
  run([&](CMirovarDlg& dlg) {
    auto mw = mwtest::fields(dlg);
    ASSERT_TRUE(sim::chooseComboItem(&mw.m_comboWndNum, 1));  // 4 windows
    // A device fills the visible windows with its first channels (logging it in first) ...
    ASSERT_TRUE(sim::doubleClickTreeItem(&mw.m_treeDevice, dlg.FindDeviceItem(0)));
    ASSERT_GE(g_DeviceTable[0].loginId, 0);
    EXPECT_EQ(shown(5), (std::vector<std::string>{"0:0", "0:1", "0:2", "0:3", "-"}));
    EXPECT_EQ(g_DeviceTable[0].devicePreviewOn, 1);
    EXPECT_TRUE(waitFor([&] { return sim_->liveStreams(0) == 4; }));
    // ... and a second double click stops them.
    ASSERT_TRUE(sim::doubleClickTreeItem(&mw.m_treeDevice, dlg.FindDeviceItem(0)));
    EXPECT_EQ(previews(), 0);
    EXPECT_EQ(g_DeviceTable[0].devicePreviewOn, 0);

    // A channel plays in the selected window, and stops on the next double click. The device
    // double clicked stayed collapsed: the user opens it first.
    EXPECT_FALSE(mw.m_treeDevice.GetItemState(dlg.FindDeviceItem(0), TVIS_EXPANDED) & TVIS_EXPANDED);
    sim::key(&mw.m_treeDevice, VK_RIGHT);
    mw.m_iCurWndIndex = 2;
    ASSERT_TRUE(sim::doubleClickTreeItem(&mw.m_treeDevice, dlg.FindChanItem(0, 4)));
    EXPECT_EQ(shown(4), (std::vector<std::string>{"-", "-", "0:4", "-"}));
    ASSERT_TRUE(sim::doubleClickTreeItem(&mw.m_treeDevice, dlg.FindChanItem(0, 4)));
    EXPECT_EQ(previews(), 0);
    EXPECT_TRUE(waitFor([&] { return sim_->liveStreams(0) == 0; }));
    EXPECT_TRUE(prompts_.boxes.empty());
  });
}

// A double click on a channel of a device that is not logged in: the first click logs it in and
// rebuilds its node, the second lands on the same channel, which plays; nothing else opens.
TEST_F(Grid, ADoubleClickOnAChannelOfALoggedOutDevicePlaysIt) {
  startDevices({4, 4});
  run([&](CMirovarDlg& dlg) {
    auto mw = mwtest::fields(dlg);
    ASSERT_TRUE(sim::chooseComboItem(&mw.m_comboWndNum, 1));  // 4 windows
    login(dlg, 0);
    login(dlg, 1);
    // Logged out again: the channels stay in the tree, the device open.
    ASSERT_TRUE(dlg.Logout(0, dlg.FindDeviceItem(0)));
    ASSERT_LT(g_DeviceTable[0].loginId, 0);
    mw.m_treeDevice.Expand(dlg.FindDeviceItem(0), TVE_EXPAND);
    mw.m_treeDevice.Expand(dlg.FindDeviceItem(1), TVE_COLLAPSE);
    mfc::processEvents(20);
    mw.m_iCurWndIndex = 1;
    ASSERT_TRUE(sim::doubleClickTreeItem(&mw.m_treeDevice, dlg.FindChanItem(0, 2)));
    EXPECT_GE(g_DeviceTable[0].loginId, 0);
    EXPECT_EQ(shown(4), (std::vector<std::string>{"-", "0:2", "-", "-"}));
    EXPECT_EQ(mw.m_iCurDeviceIndex, 0);
    EXPECT_EQ(mw.m_iCurChanIndex, 2);
    EXPECT_EQ(mw.m_treeDevice.GetSelectedItem(), dlg.FindChanItem(0, 2));
    EXPECT_FALSE(mw.m_treeDevice.GetItemState(dlg.FindDeviceItem(1), TVIS_EXPANDED) & TVIS_EXPANDED);
    EXPECT_TRUE(prompts_.boxes.empty());
    dlg.StopAllPreviews();
  });
}

TEST_F(Grid, StartUpTimerPreviewsDeviceZero) {
  startDevices({2});
  run([&](CMirovarDlg& dlg) {
    ASSERT_TRUE(sim::chooseComboItem(&mwtest::fields(dlg).m_comboWndNum, 1));
    dlg.SetTimer(TIMER_STARTUP_PREVIEW, 1000, nullptr);
    ASSERT_TRUE(waitFor([] { return previews() == 2; }, 30000));
    EXPECT_EQ(shown(3), (std::vector<std::string>{"0:0", "0:1", "-"}));
    EXPECT_EQ(dlg.GetCurDeviceIndex(), 0);
    dlg.StopAllPreviews();
  });
}

TEST_F(Grid, MovingToTheSecondMonitorMovesTheLivePictures) {
  startDevices({2});
  run([&](CMirovarDlg& dlg) {
    auto mw = mwtest::fields(dlg);
    login(dlg, 0);
    ASSERT_GE(g_OutputWindows[0].StartPreview(&g_DeviceTable[0].channels[0], dlg.FindChanItem(0, 0)), 0);
    ASSERT_TRUE(waitFor([] { return g_OutputWindows[0].m_lPort.load() >= 0; }));
    RECT r{};
    dlg.GetWindowRect(&r);
    // Far enough right that the window's middle lies beyond the screen.
    dlg.MoveWindow(mw.m_iScreenWidth + 10, r.top, r.right - r.left, r.bottom - r.top);
    ASSERT_TRUE(waitFor([&] { return mw.m_iSecondMonitor == 1; }));
    // The one simulated display has no second device: the player says so, and the log shows it.
    EXPECT_TRUE(waitFor([&] {
      for (int i = 0; i < mw.m_listOperation.GetItemCount(); ++i)
        if (mw.m_listOperation.GetItemText(i, 3).Find("Movik_SetDDrawDevice output[0] err[") == 0)
          return true;
      return false;
    }));
    dlg.MoveWindow(0, 0, r.right - r.left, r.bottom - r.top);
    EXPECT_TRUE(waitFor([&] { return mw.m_iSecondMonitor == 0; }));
    dlg.StopAllPreviews();
  });
}

}  // namespace
