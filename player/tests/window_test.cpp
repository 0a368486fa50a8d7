// The main window: keys, the controls after commands, geometry of the real window, full screen,
// the play list with its modes and drops, start-up, and the small dialogs.
#include "player_fixture.h"

#include <QCursor>
#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <QSlider>
#include <QTableWidget>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QWidget>

#include <set>

#include <mfc/simulate.h>
#include <win/files.h>

#include "dshow_engine.h"
#include "play_list_rules.h"
#include "tool_dialogs.h"

using namespace player;
using namespace playertest;
using mfc::simulate::kCtrl;

namespace {

RECT rectOf(CWnd& w) {
  RECT r;
  w.GetWindowRect(&r);
  return r;
}

TEST_F(PlayerTest, KeysDriveThePlayer) {
  run(path("clip.mp4"), [&](CPlayerDlg& dlg) {
    ASSERT_EQ(dlg.playState, kPlaying);
    CDShowGraph* g = graphOf(dlg);
    ASSERT_NE(g, nullptr);
    mfc::simulate::key(&dlg, VK_SPACE);
    EXPECT_EQ(dlg.playState, kPaused);
    EXPECT_TRUE(g->IsPaused());
    const double at = g->GetPosition();
    mfc::simulate::key(&dlg, VK_RIGHT);
    EXPECT_GT(g->GetPosition(), at) << "one picture on";
    mfc::simulate::key(&dlg, VK_RIGHT, kCtrl);
    EXPECT_GT(g->GetPosition(), 1.5) << "Ctrl+Right: to the end";
    mfc::simulate::key(&dlg, VK_LEFT, kCtrl);
    EXPECT_EQ(g->GetPosition(), 0.0) << "Ctrl+Left: to the start";
    mfc::simulate::key(&dlg, VK_SPACE);
    EXPECT_EQ(dlg.playState, kPlaying);
    // Volume keys while sound is on (the fresh play turned it on): 6553 a step from the middle,
    // 10 at the bottom; muted by the sound button, Up changes nothing.
    ASSERT_EQ(dlg.soundOn, 1);
    ASSERT_EQ(dlg.volume.GetPos(), 32767);
    for (int want : {26214, 19661, 13108, 6555, 10}) {
      mfc::simulate::key(&dlg, VK_DOWN);
      EXPECT_EQ(dlg.volume.GetPos(), want);
    }
    mfc::simulate::key(&dlg, VK_UP);
    EXPECT_EQ(dlg.volume.GetPos(), 6563);
    pressButton(dlg, IDC_SOUND);
    ASSERT_EQ(dlg.soundOn, 0);
    mfc::simulate::key(&dlg, VK_UP);
    EXPECT_EQ(dlg.volume.GetPos(), 6563);
    pressButton(dlg, IDC_SOUND);
    ASSERT_EQ(dlg.soundOn, 1);
    // F2 and Esc: full screen in and out; Ctrl+C and Ctrl+O are ignored in full screen.
    mfc::simulate::key(&dlg, VK_F2);
    EXPECT_EQ(dlg.fullScreen, 1);
    EXPECT_TRUE(mfc::isFrameless(&dlg));
    mfc::simulate::key(&dlg, 'C', kCtrl);
    EXPECT_NE(dlg.holder, nullptr);
    mfc::simulate::key(&dlg, VK_ESCAPE);
    EXPECT_EQ(dlg.fullScreen, 0);
    EXPECT_FALSE(mfc::isFrameless(&dlg));
    // Zoom keys.
    mfc::simulate::key(&dlg, '3', kCtrl);
    RECT pic;
    dlg.picture.GetClientRect(&pic);
    EXPECT_TRUE(mfc::menuItemState(dlg.mainMenu(), ID_ZOOM_200, MF_BYCOMMAND) & MF_CHECKED);
    mfc::simulate::key(&dlg, '2', kCtrl);
    EXPECT_TRUE(mfc::menuItemState(dlg.mainMenu(), ID_ZOOM_100, MF_BYCOMMAND) & MF_CHECKED);
    EXPECT_FALSE(mfc::menuItemState(dlg.mainMenu(), ID_ZOOM_200, MF_BYCOMMAND) & MF_CHECKED);
    // '.' stops; Space then plays again; full screen is refused while stopped.
    mfc::simulate::key(&dlg, VK_OEM_PERIOD);
    EXPECT_EQ(dlg.playState, kStopped);
    EXPECT_EQ(dlg.statusText, "停止");
    mfc::simulate::key(&dlg, VK_F2);
    EXPECT_EQ(dlg.fullScreen, 0);
    mfc::simulate::key(&dlg, VK_RIGHT);
    EXPECT_EQ(dlg.playState, kStopped) << "no steps while stopped";
    mfc::simulate::key(&dlg, VK_SPACE);
    EXPECT_EQ(dlg.playState, kPlaying);
    // Ctrl+L does nothing for graph media (locate is greyed); Ctrl+O asks for a file and, on
    // cancel, changes nothing; Ctrl+C closes.
    mfc::simulate::key(&dlg, 'L', kCtrl);
    EXPECT_EQ(dlg.locateDlg, nullptr);
    const size_t asked = prompts_.fileRequests.size();
    mfc::simulate::key(&dlg, 'O', kCtrl);
    EXPECT_EQ(prompts_.fileRequests.size(), asked + 1);
    EXPECT_EQ(prompts_.fileRequests.back().defaultExt, "mpg");
    EXPECT_EQ(dlg.playState, kPlaying);
    mfc::simulate::key(&dlg, 'C', kCtrl);
    EXPECT_EQ(dlg.holder, nullptr);
    EXPECT_EQ(dlg.playState, kNone);
    EXPECT_EQ(dlg.statusText, "准备就绪");
    // Enter and Esc never close the window.
    mfc::simulate::key(&dlg, VK_RETURN);
    mfc::simulate::key(&dlg, VK_ESCAPE);
    EXPECT_TRUE(dlg.IsWindowVisible());
  });
}

TEST_F(PlayerTest, ControlsFollowThePlayStateAndTheMenusTheMedia) {
  run("", [&](CPlayerDlg& dlg) {
    CMenu* menu = dlg.mainMenu();
    ASSERT_NE(menu, nullptr);
    auto greyed = [&](UINT id) { return (mfc::menuItemState(menu, id, MF_BYCOMMAND) & MF_GRAYED) != 0; };
    EXPECT_TRUE(greyed(ID_FILE_CLOSE));
    EXPECT_FALSE(dlg.button(IDC_PLAY).IsWindowEnabled());
    EXPECT_EQ(dlg.button(IDC_PLAY).iconIn(), 159);
    ASSERT_TRUE(openAndPlay(dlg, path("clip.mp4")));
    dlg.UpdateControls();
    EXPECT_EQ(dlg.button(IDC_PLAY).iconIn(), 158);
    EXPECT_EQ(dlg.button(IDC_PLAY).GetCheck(), 1);
    EXPECT_EQ(dlg.button(IDC_SNAPSHOT).iconOut(), 146);
    EXPECT_FALSE(greyed(ID_FILE_CLOSE));
    EXPECT_TRUE(greyed(ID_CTRL_LOCATE)) << "graph media cannot locate";
    EXPECT_TRUE(greyed(ID_CTRL_STEPBACK));
    EXPECT_TRUE(greyed(ID_VIEW_WATERMARK));
    CMenu* options = menu->GetSubMenu(static_cast<int>(kOptionsMenu));
    EXPECT_TRUE(mfc::menuItemState(options, kOptTimerPos, MF_BYPOSITION) & MF_GRAYED);
    // Clicking a check-box button toggles its look; the window then resets it from the state.
    mfc::simulate::click(&dlg.button(IDC_STOP), POINT{5, 5});
    EXPECT_EQ(dlg.playState, kStopped);
    EXPECT_EQ(dlg.button(IDC_STOP).GetCheck(), 1);
    EXPECT_EQ(dlg.button(IDC_STOP).iconIn(), 169);
    EXPECT_FALSE(dlg.button(IDC_STEP).IsWindowEnabled());
    // Sound button: tooltip follows.
    pressButton(dlg, IDC_PLAY);
    ASSERT_EQ(dlg.playState, kPlaying);
    const int sound = dlg.soundOn;
    mfc::simulate::click(&dlg.button(IDC_SOUND), POINT{5, 5});
    EXPECT_NE(dlg.soundOn, sound);
    EXPECT_EQ(dlg.tips.tipText(&dlg.button(IDC_SOUND)), dlg.soundOn ? "静音" : "声音");
    // A recording enables what only Movira media have.
    ASSERT_TRUE(openAndPlay(dlg, recording_.path));
    EXPECT_FALSE(greyed(ID_VIEW_WATERMARK));
    EXPECT_FALSE(greyed(ID_CTRL_VIDEO));
    EXPECT_TRUE(mfc::menuItemState(options, kOptTimerPos, MF_BYPOSITION) & MF_GRAYED);
    EXPECT_FALSE(mfc::menuItemState(options, kOptBFramePos, MF_BYPOSITION) & MF_GRAYED);
    // Standard media after a recording: what only Movira media have is greyed again.
    ASSERT_TRUE(openAndPlay(dlg, path("clip.mp4")));
    for (UINT id : {ID_VIEW_STATISTICS, ID_VIEW_REGION, ID_VIEW_WATERMARK, ID_CTRL_STEPBACK, ID_CTRL_VIDEO})
      EXPECT_TRUE(greyed(id)) << id;
    ASSERT_TRUE(openAndPlay(dlg, recording_.path));
    // Stay on top.
    ASSERT_TRUE(chooseMenu(dlg, "视图", "始终"));
    EXPECT_TRUE(mfc::isTopmost(&dlg));
    EXPECT_TRUE(mfc::menuItemState(menu, ID_TOP_ALWAYS, MF_BYCOMMAND) & MF_CHECKED);
    ASSERT_TRUE(chooseMenu(dlg, "视图", "从不"));
    EXPECT_FALSE(mfc::isTopmost(&dlg));
    // The timer is chosen while nothing is open; the choice waits for the next file.
    ASSERT_TRUE(chooseMenu(dlg, "文件", "关闭"));
    ASSERT_TRUE(chooseMenu(dlg, "选项", "Timer_2"));
    EXPECT_TRUE(mfc::menuItemState(menu, ID_TIMER_2, MF_BYCOMMAND) & MF_CHECKED);
  });
}

TEST_F(PlayerTest, WindowGeometryFollowsThePicture) {
  run("", [&](CPlayerDlg& dlg) {
    dlg.SizeWindowToPicture(352, 288);
    RECT pic;
    dlg.picture.GetClientRect(&pic);
    EXPECT_EQ(pic.right, 352);
    EXPECT_EQ(pic.bottom, 288);
    // With nothing open every update sizes the window for 352 x 288 again; with a file open the
    // list's growth and shrink stay.
    ASSERT_TRUE(openAndPlay(dlg, path("clip.mp4")));
    const int before = rectOf(dlg).right - rectOf(dlg).left;
    dlg.ToggleList();
    EXPECT_EQ(dlg.listShown, 1);
    EXPECT_TRUE(dlg.playList.IsWindowVisible());
    EXPECT_EQ(dlg.tips.tipText(&dlg.button(IDC_LISTTOGGLE)), "隐藏列表");
    dlg.ToggleList();
    EXPECT_EQ(dlg.listShown, 0);
    EXPECT_FALSE(dlg.playList.IsWindowVisible());
    EXPECT_EQ((rectOf(dlg).right - rectOf(dlg).left) - before, 16);
    // Narrow client: the step buttons and the snapshot go first.
    dlg.CloseMedia();
    const int top = dlg.clientTop();
    dlg.MoveWindow(0, 0, 300, 400 + top);
    dlg.LayoutControls();
    EXPECT_TRUE(dlg.button(IDC_LAST).IsWindowVisible());
    EXPECT_FALSE(dlg.button(IDC_STEP).IsWindowVisible());
    EXPECT_FALSE(dlg.button(IDC_SNAPSHOT).IsWindowVisible());
    // Full screen only while playing or paused; a stop from the keyboard leaves it.
    dlg.CloseMedia();
    dlg.UpdateControls();
    dlg.ToggleFullScreen();
    EXPECT_EQ(dlg.fullScreen, 0);
    ASSERT_TRUE(openAndPlay(dlg, path("clip.mp4")));
    dlg.ToggleFullScreen();
    EXPECT_EQ(dlg.fullScreen, 1);
    dlg.picture.GetClientRect(&pic);
    RECT client;
    dlg.GetClientRect(&client);
    EXPECT_EQ(pic.right, client.right);
    EXPECT_EQ(pic.bottom, client.bottom);
    EXPECT_FALSE(dlg.button(IDC_PLAY).IsWindowVisible());
    mfc::simulate::key(&dlg, VK_OEM_PERIOD);
    EXPECT_EQ(dlg.fullScreen, 0);
    EXPECT_FALSE(mfc::isFrameless(&dlg));
    EXPECT_TRUE(dlg.button(IDC_PLAY).IsWindowVisible());
  });
}

TEST_F(PlayerTest, PlayListModesAndDeletion) {
  run("", [&](CPlayerDlg& dlg) {
    const std::string a = path("clip.mp4"), b = path("second.mp4"), c = path("clip.avi");
    prompts_.fileAnswers.push_back(a + "\n" + b + "\n" + c + "\n" + a);
    ASSERT_TRUE(mfc::simulate::clickControl(&dlg, IDC_LISTTOGGLE));
    ASSERT_EQ(dlg.listShown, 1);
    pressButton(dlg, IDC_LISTADD);
    EXPECT_TRUE(prompts_.fileRequests.back().multiSelect) << "the chooser lets the user pick several files";
    ASSERT_EQ(dlg.listPaths(), (std::vector<std::string>{a, b, c})) << "the same path is never listed twice";
    EXPECT_EQ(dlg.playList.GetItemText(0, 0), CString("clip.mp4"));
    EXPECT_EQ(dlg.playState, kNone) << "adding plays nothing";
    // Each row added takes the one selection: the last one added is the only row selected.
    std::vector<int> selected;
    for (int i = 0; i < dlg.playList.GetItemCount(); ++i)
      if (dlg.playList.GetItemState(i, LVIS_SELECTED) & LVIS_SELECTED) selected.push_back(i);
    EXPECT_EQ(selected, std::vector<int>{2});
    ASSERT_TRUE(openAndPlay(dlg, a));
    EXPECT_EQ(dlg.playList.ItemColor(0), RGB(255, 255, 255));
    EXPECT_EQ(dlg.playList.ItemColor(1), RGB(0, 0, 0));
    // Sequential: the next row plays at the end; after the last, nothing without loop.
    dlg.SendMessage(WM_FILE_END);
    EXPECT_EQ(dlg.currentPath, b);
    dlg.currentPath = c;
    EXPECT_EQ(dlg.GetNextFile(), "");
    auto chooseMode = [&](UINT item) {
      prompts_.menuAnswers.push_back(item);
      pressButton(dlg, IDC_PLAYMODE);
    };
    chooseMode(ID_MODE_LOOP);
    EXPECT_EQ(dlg.loopMode, 1);
    EXPECT_TRUE(mfc::menuItemState(dlg.button(IDC_PLAYMODE).menu(), ID_MODE_LOOP, MF_BYCOMMAND) & MF_CHECKED);
    EXPECT_EQ(dlg.GetNextFile(), a);
    // (Single mode with loop at a recording's real end: recording_end_test.cpp.)
    chooseMode(ID_MODE_SINGLE);
    EXPECT_EQ(dlg.playMode, kSingle);
    // The mode button (shown with the list) drops its menu down; the choice reaches the window.
    ASSERT_TRUE(dlg.button(IDC_PLAYMODE).IsWindowVisible());
    prompts_.menuAnswers.push_back(ID_MODE_SEQUENTIAL);
    mfc::simulate::click(&dlg.button(IDC_PLAYMODE), POINT{5, 5});
    mfc::processEvents(0);
    EXPECT_EQ(dlg.playMode, kSequential);
    ASSERT_FALSE(prompts_.menus.empty());
    // Delete the selected rows: three adjacent ones (a click on the first, Shift and a click on the
    // third), the one playing closes it.
    ASSERT_TRUE(mfc::simulate::clickListItem(&dlg.playList, 0));
    auto* table = qobject_cast<QTableWidget*>(dlg.playList.widget());
    ASSERT_NE(table, nullptr);
    const QRect third = table->visualItemRect(table->item(2, 0));
    const QPoint at = table->viewport()->mapTo(table, third.center());
    mfc::simulate::click(&dlg.playList, POINT{at.x(), at.y()}, mfc::simulate::Button::Left, mfc::simulate::kShift);
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(dlg.playList.GetItemState(i, LVIS_SELECTED) & LVIS_SELECTED) << i;
    pressButton(dlg, IDC_LISTDELETE);
    EXPECT_EQ(dlg.playList.GetItemCount(), 0);
    EXPECT_EQ(dlg.playState, kNone);
    // A file opened with Ctrl+O (not listed) has no next file.
    prompts_.fileAnswers.push_back(a);
    mfc::simulate::key(&dlg, 'O', kCtrl);
    EXPECT_EQ(dlg.playState, kPlaying);
    EXPECT_FALSE(dlg.IsInPlayList(a));
    EXPECT_EQ(dlg.GetNextFile(), "");
  });
}

TEST_F(PlayerTest, DroppedFilesAreProbedListedAndPlayed) {
  run("", [&](CPlayerDlg& dlg) {
    // The second of two unrecognised: the first is listed, the second reported, nothing plays.
    mfc::simulate::dropFiles(&dlg, {path("clip.mp4"), path("notes.txt")}, POINT{50, 80});
    EXPECT_EQ(dlg.listPaths(), std::vector<std::string>{path("clip.mp4")});
    ASSERT_EQ(prompts_.boxTexts(), std::vector<std::string>{"不识别的媒体类型!"});
    EXPECT_EQ(dlg.playState, kNone);
    // A recognised last file dropped on the picture plays.
    mfc::simulate::dropFiles(&dlg, {path("clip.avi")}, POINT{50, 80});
    EXPECT_EQ(dlg.playState, kPlaying);
    EXPECT_EQ(dlg.currentPath, path("clip.avi"));
    // Dropped on the shown list it only adds, and the playing file goes on.
    dlg.ToggleList();
    RECT list;
    dlg.playList.GetWindowRect(&list);
    dlg.ScreenToClient(&list);
    mfc::simulate::dropFiles(&dlg, {path("second.mp4")}, POINT{list.left + 5, list.top + 5});
    EXPECT_TRUE(dlg.IsInPlayList(path("second.mp4")));
    EXPECT_EQ(dlg.playState, kPlaying);
    EXPECT_EQ(dlg.mediaType, kMediaGraph);
  });
}

// A file dropped on the list while a recording plays is only probed: the recording stays the
// playing file, so deleting the dropped row leaves it playing and the watermark still opens.
// While nothing is open the picture area shows the idle picture; a file playing replaces it.
TEST_F(PlayerTest, TheIdlePictureShowsWhileNothingIsOpen) {
  run("", [&](CPlayerDlg& dlg) {
    CBitmap idle;
    idle.LoadBitmap(IDB_NOPICTURE);
    const QImage want = idle.image().convertToFormat(QImage::Format_RGB32);
    auto shown = [&] {
      mfc::processEvents(20);
      return dlg.picture.widget()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    };
    QImage before = shown();
    ASSERT_GE(before.width(), 100);
    ASSERT_GE(before.height(), 100);
    EXPECT_EQ(before.copy(0, 0, 100, 100), want.copy(0, 0, 100, 100));
    ASSERT_TRUE(openAndPlay(dlg, path("clip.mp4")));
    dlg.UpdateControls();
    EXPECT_FALSE(showsBitmap(&dlg.picture, IDB_NOPICTURE));
    ASSERT_TRUE(chooseMenu(dlg, "文件", "关闭"));
    EXPECT_EQ(dlg.playState, kNone);
    EXPECT_EQ(shown().copy(0, 0, 100, 100), want.copy(0, 0, 100, 100));
  });
}

// A focused icon button that the play state disables hands the focus on to the next control.
TEST_F(PlayerTest, ADisabledIconButtonPassesTheFocusOn) {
  run("", [&](CPlayerDlg& dlg) {
    ASSERT_TRUE(openAndPlay(dlg, path("clip.mp4")));
    dlg.UpdateControls();
    mfc::simulate::click(&dlg.button(IDC_STEP), POINT{5, 5});
    mfc::processEvents(20);
    ASSERT_EQ(CWnd::GetFocus(), &dlg.button(IDC_STEP));
    mfc::simulate::key(&dlg, VK_OEM_PERIOD);  // '.': stop, and step is disabled
    mfc::processEvents(20);
    ASSERT_EQ(dlg.playState, kStopped);
    EXPECT_FALSE(dlg.button(IDC_STEP).IsWindowEnabled());
    CWnd* focus = CWnd::GetFocus();
    EXPECT_NE(focus, &dlg.button(IDC_STEP));
    EXPECT_NE(focus, nullptr);
    if (focus != nullptr) EXPECT_TRUE(focus->IsWindowEnabled());
  });
}

// The volume slider's channel is a wedge: white along the bottom and up the right edge, grey
// from the top-right corner back to the bottom-left one, the thumb drawn as the slider draws it.
TEST_F(PlayerTest, TheVolumeSliderShowsItsWedge) {
  run("", [&](CPlayerDlg& dlg) {
    mfc::processEvents(20);
    const QImage img = dlg.volume.widget()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const RECT w = dlg.volume.WedgeRect();
    ASSERT_GT(w.right - w.left, 20);
    ASSERT_GT(w.bottom - w.top, 4);
    auto near = [&](int x, int y, QRgb want) {
      for (int dy = -1; dy <= 1; ++dy)
        if (y + dy >= 0 && y + dy < img.height() && (img.pixel(x, y + dy) & 0xFFFFFF) == (want & 0xFFFFFF)) return true;
      return false;
    };
    const QRgb white = qRgb(255, 255, 255), grey = qRgb(128, 128, 128);
    // A quarter in from the left, away from the thumb in the middle.
    const int x = w.left + (w.right - w.left) / 4;
    EXPECT_TRUE(near(x, w.bottom, white));
    EXPECT_TRUE(near(w.right, (w.top + w.bottom) / 2, white));
    const int diagonalY = w.top + (w.right - x) * (w.bottom - w.top) / (w.right - w.left);
    EXPECT_TRUE(near(x, diagonalY, grey)) << x << "," << diagonalY;
  });
}

TEST_F(PlayerTest, DroppingOnTheListLeavesThePlayingFileAlone) {
  run("", [&](CPlayerDlg& dlg) {
    mfc::simulate::dropFiles(&dlg, {recording_.path}, POINT{50, 80});
    ASSERT_EQ(dlg.playState, kPlaying);
    ASSERT_EQ(dlg.mediaType, kMediaLibrary);
    dlg.ToggleList();
    RECT list;
    dlg.playList.GetWindowRect(&list);
    dlg.ScreenToClient(&list);
    mfc::simulate::dropFiles(&dlg, {path("second.mp4")}, POINT{list.left + 5, list.top + 5});
    EXPECT_EQ(dlg.listPaths(), (std::vector<std::string>{recording_.path, path("second.mp4")}));
    EXPECT_EQ(dlg.currentPath, recording_.path);
    EXPECT_EQ(dlg.mediaType, kMediaLibrary);
    // The watermark window opens for the recording.
    ASSERT_TRUE(chooseMenu(dlg, "视图", "水印"));
    ASSERT_NE(dlg.watermarkDlg, nullptr);
    EXPECT_NE(dlg.watermarkDlg->m_hWnd, nullptr);
    // Deleting the dropped row: the recording plays on.
    for (int i = 0; i < dlg.playList.GetItemCount(); ++i) dlg.playList.SetItemState(i, 0, LVIS_SELECTED);
    ASSERT_TRUE(mfc::simulate::clickListItem(&dlg.playList, 1));
    mfc::simulate::click(&dlg.button(IDC_LISTDELETE), POINT{5, 5});
    EXPECT_EQ(dlg.listPaths(), std::vector<std::string>{recording_.path});
    EXPECT_EQ(dlg.playState, kPlaying);
    EXPECT_EQ(dlg.mediaType, kMediaLibrary);
  });
}

TEST_F(PlayerTest, StartedWithAnUnrecognisedFile) {
  run(path("notes.txt"), [&](CPlayerDlg& dlg) {
    EXPECT_EQ(lastBox(), "不识别的媒体类型!");
    EXPECT_EQ(dlg.playState, kNone);
    EXPECT_EQ(dlg.playList.GetItemCount(), 0);
  });
}

TEST_F(PlayerTest, AboutStatisticsAndTheToolDialogs) {
  run(recording_.path, [&](CPlayerDlg& dlg) {
    std::string about;
    prompts_.onModal[IDD_ABOUTBOX] = [&](CDialog& d) {
      CString t;
      d.GetDlgItemText(IDC_ABOUT_TEXT, t);
      about = std::string(t);
      d.EndDialog(IDOK);
    };
    ASSERT_TRUE(chooseMenu(dlg, "帮助", "关于"));
    const DWORD v = Movik_GetSdkVersion();
    char want[128];
    std::snprintf(want, sizeof want, "Reelto_CN.exe 版本: 6.0.0.4\n\rMovira.dll    版本: %x.%x.%x.%x", v >> 24,
                  (v >> 16) & 0xFF, (v >> 8) & 0xFF, v & 0xFF);
    EXPECT_EQ(about, want);
    int rows = 0;
    std::string firstLabel;
    prompts_.onModal[IDD_STATISTICS] = [&](CDialog& d) {
      auto& s = static_cast<CDlgStatistics&>(d);
      rows = s.list.GetItemCount();
      firstLabel = std::string(s.list.GetItemText(0, 0));
      d.EndDialog(IDOK);
    };
    ASSERT_TRUE(chooseMenu(dlg, "视图", "统计信息"));
    const LONG devices = Movik_GetDDrawDeviceTotalNums();
    EXPECT_EQ(rows, (devices > 0 ? 1 + 2 * devices : 1) + 9);
    EXPECT_EQ(firstLabel, devices > 0 ? "显卡数" : "只有主显示设备");
    // Video control from the menu: the brightness slider dragged moves the picture's brightness
    // with it; 重置 puts every value at 64 at once; Esc and Enter close the window and 视频设置 is
    // offered again.
    ASSERT_TRUE(chooseMenu(dlg, "控制", "视频设置"));
    ASSERT_NE(dlg.videoDlg, nullptr);
    ASSERT_NE(dlg.videoDlg->m_hWnd, nullptr);
    CDlgVideoControl& video = *dlg.videoDlg;
    EXPECT_TRUE(mfc::menuItemState(dlg.mainMenu(), ID_CTRL_VIDEO, MF_BYCOMMAND) & MF_GRAYED);
    // The brightness thumb dragged 40 pixels.
    const POINT thumb = mfc::simulate::sliderThumb(video.sliders[0]);
    mfc::simulate::press(&video.sliders[0], thumb);
    for (int i = 1; i <= 4; ++i) mfc::simulate::move(&video.sliders[0], POINT{thumb.x, thumb.y - 10 * i}, 0, true);
    mfc::simulate::release(&video.sliders[0], POINT{thumb.x, thumb.y - 40});
    mfc::processEvents(0);
    int b = 0, c = 0, s = 0, h = 0;
    Movik_GetColor(dlg.port, 0, &b, &c, &s, &h);
    EXPECT_NE(video.sliders[0].GetPos(), 64);
    EXPECT_EQ(b, video.sliders[0].GetPos());
    EXPECT_EQ((std::vector<int>{c, s, h}), (std::vector<int>{64, 64, 64}));
    ASSERT_TRUE(mfc::simulate::clickControl(&video, IDC_VC_RESET));
    Movik_GetColor(dlg.port, 0, &b, &c, &s, &h);
    EXPECT_EQ((std::vector<int>{b, c, s, h}), (std::vector<int>{64, 64, 64, 64}));
    EXPECT_EQ(video.sliders[0].GetPos(), 64);
    mfc::simulate::key(&video, VK_ESCAPE);
    mfc::processEvents(20);
    EXPECT_EQ(video.m_hWnd, nullptr);
    EXPECT_FALSE(mfc::menuItemState(dlg.mainMenu(), ID_CTRL_VIDEO, MF_BYCOMMAND) & MF_GRAYED);
    // Opened again, Enter in a slider closes it the same way (the values are set as they move).
    ASSERT_TRUE(chooseMenu(dlg, "控制", "视频设置"));
    ASSERT_NE(video.m_hWnd, nullptr);
    mfc::simulate::click(&video.sliders[1], mfc::simulate::sliderThumb(video.sliders[1]));
    mfc::simulate::key(&video, VK_RETURN);
    mfc::processEvents(20);
    EXPECT_EQ(video.m_hWnd, nullptr);
    EXPECT_FALSE(mfc::menuItemState(dlg.mainMenu(), ID_CTRL_VIDEO, MF_BYCOMMAND) & MF_GRAYED)
        << "视频设置 is offered again";
    // The watermark window shows a record in its texts (the day left-justified) and blanks on
    // stop.
    ASSERT_TRUE(chooseMenu(dlg, "视图", "水印"));
    ASSERT_NE(dlg.watermarkDlg, nullptr);
    ASSERT_NE(dlg.watermarkDlg->m_hWnd, nullptr);
    BYTE record[17] = {};
    const uint32_t t = (9u << 26) | (3u << 22) | (5u << 17) | (14u << 12) | (25u << 6) | 1u;
    std::memcpy(record, &t, 4);
    const int32_t serial = 4242;
    std::memcpy(record + 4, &serial, 4);
    const BYTE mac[6] = {0x00, 0x4d, 0x56, 0x0a, 0xbc, 0x01};
    std::memcpy(record + 8, mac, 6);
    record[14] = 3;
    record[15] = 7;
    record[16] = 1;
    WatermarkBuffer::store(record);
    ASSERT_TRUE(runClock([&] {
      CString g;
      dlg.watermarkDlg->GetDlgItemText(IDC_WM_TIME, g);
      return g == CString("2009-03-5  14:25:01");
    }, 500));
    CString text;
    dlg.watermarkDlg->GetDlgItemText(IDC_WM_MAC, text);
    EXPECT_EQ(text, CString("00:4d:56:0a:bc:01"));
    dlg.watermarkDlg->GetDlgItemText(IDC_WM_SN, text);
    EXPECT_EQ(text, CString("4242"));
    dlg.watermarkDlg->GetDlgItemText(IDC_WM_CHAN, text);
    EXPECT_EQ(text, CString("1"));
    pressButton(dlg, IDC_STOP);
    ASSERT_EQ(dlg.playState, kStopped);
    dlg.watermarkDlg->GetDlgItemText(IDC_WM_SN, text);
    EXPECT_EQ(text, CString(" "));
    runClock([] { return false; }, 300);
    dlg.watermarkDlg->GetDlgItemText(IDC_WM_SN, text);
    EXPECT_EQ(text, CString(" ")) << "the buffer was zeroed: nothing to show again";
  });
}

}  // namespace

namespace {

TEST_F(PlayerTest, RegionDisplayPausesAndTogglesPlayWithItsButton) {
  run(recording_.path, [&](CPlayerDlg& dlg) {
    ASSERT_EQ(dlg.mediaType, kMediaLibrary);
    CMenu* menu = dlg.mainMenu();
    CString text;
    ASSERT_TRUE(chooseMenu(dlg, "视图", "区域显示"));
    ASSERT_NE(dlg.regionDlg, nullptr);
    EXPECT_TRUE(dlg.regionDlg->isOpen);
    EXPECT_EQ(dlg.playState, kPaused) << "opening pauses";
    menu->GetMenuString(ID_VIEW_REGION, text, MF_BYCOMMAND);
    EXPECT_EQ(text, CString("取消区域显示"));
    EXPECT_TRUE(dlg.regionDlg->editing);
    // The zoom slider's ends show their pictures; the window keeps its 280 x 350 minimum.
    CBitmap small, large;
    small.LoadBitmap(IDB_ZOOM_SMALL);
    large.LoadBitmap(IDB_ZOOM_LARGE);
    mfc::processEvents(20);
    for (auto [id, bitmap] : {std::pair{IDC_RG_SMALL, &small}, std::pair{IDC_RG_LARGE, &large}}) {
      const QImage shown = dlg.regionDlg->GetDlgItem(id)->widget()->grab().toImage().convertToFormat(QImage::Format_ARGB32);
      const QImage want = bitmap->image().convertToFormat(QImage::Format_ARGB32);
      ASSERT_EQ(shown.size(), want.size()) << id;
      // Where the picture is opaque the frame shows it exactly.
      int opaque = 0, same = 0;
      for (int y = 0; y < want.height(); ++y)
        for (int x = 0; x < want.width(); ++x)
          if (qAlpha(want.pixel(x, y)) == 255) {
            ++opaque;
            same += (want.pixel(x, y) & 0xFFFFFF) == (shown.pixel(x, y) & 0xFFFFFF);
          }
      EXPECT_GT(opaque, 10) << id;
      EXPECT_EQ(same, opaque) << id;
    }
    RECT before{};
    dlg.regionDlg->GetWindowRect(&before);
    dlg.regionDlg->MoveWindow(before.left, before.top, 120, 150);
    mfc::processEvents(20);
    RECT after{};
    dlg.regionDlg->GetWindowRect(&after);
    EXPECT_GE(after.right - after.left, 280);
    EXPECT_GE(after.bottom - after.top, 350);
    dlg.regionDlg->MoveWindow(before.left, before.top, before.right - before.left, before.bottom - before.top);
    // Its OK button plays (and locks the frame), then pauses again.
    ASSERT_TRUE(mfc::simulate::clickControl(dlg.regionDlg.get(), IDOK));
    mfc::processEvents(0);
    EXPECT_EQ(dlg.playState, kPlaying);
    EXPECT_FALSE(dlg.regionDlg->editing);
    dlg.regionDlg->GetDlgItemText(IDOK, text);
    EXPECT_EQ(text, CString("设置"));
    ASSERT_TRUE(mfc::simulate::clickControl(dlg.regionDlg.get(), IDOK));
    mfc::processEvents(0);
    EXPECT_EQ(dlg.playState, kPaused);
    EXPECT_TRUE(dlg.regionDlg->editing);
    // Closing through the menu plays again.
    ASSERT_TRUE(chooseMenu(dlg, "视图", "取消区域显示"));
    EXPECT_FALSE(dlg.regionDlg->isOpen);
    EXPECT_EQ(dlg.playState, kPlaying);
    menu->GetMenuString(ID_VIEW_REGION, text, MF_BYCOMMAND);
    EXPECT_EQ(text, CString("区域显示"));
  });
}

TEST_F(PlayerTest, DisplayDevicesAndTheContextMenu) {
  run(path("clip.mp4"), [&](CPlayerDlg& dlg) {
    CMenu* menu = dlg.mainMenu();
    EXPECT_EQ(mfc::menuItemState(menu, ID_DEVICE_PLACEHOLDER, MF_BYCOMMAND), static_cast<UINT>(-1));
    EXPECT_TRUE(mfc::menuItemState(menu, ID_DEVICE_FIRST, MF_BYCOMMAND) & MF_CHECKED);
    // A click in the picture area opens the context menu; while stopped only play and the speeds.
    pressButton(dlg, IDC_STOP);
    ASSERT_EQ(dlg.playState, kStopped);
    prompts_.menuAnswers.push_back(0);
    RECT pic;
    dlg.picture.GetWindowRect(&pic);
    dlg.ScreenToClient(&pic);
    mfc::simulate::click(&dlg, POINT{pic.left + 10, pic.top + 10}, mfc::simulate::Button::Right);
    ASSERT_FALSE(prompts_.menus.empty());
    const auto& items = prompts_.menus.back().items;
    auto state = [&](UINT id) -> UINT {
      std::vector<const std::vector<mfc::MenuItem>*> todo{&items};
      while (!todo.empty()) {
        auto* l = todo.back();
        todo.pop_back();
        for (const auto& m : *l) {
          if (m.flags & MF_POPUP) todo.push_back(&m.items);
          else if (m.id == id) return m.flags;
        }
      }
      return static_cast<UINT>(-1);
    };
    EXPECT_FALSE(state(ID_CM_PLAYPAUSE) & MF_GRAYED);
    EXPECT_FALSE(state(ID_CM_FASTER) & MF_GRAYED);
    EXPECT_TRUE(state(ID_CM_STOP) & MF_GRAYED);
    EXPECT_TRUE(state(ID_CM_VOLUP) & MF_GRAYED);
    EXPECT_TRUE(state(ID_CM_FULLSCREEN) & MF_GRAYED);
    EXPECT_TRUE(state(ID_CM_MUTE) & MF_CHECKED) << "sound is off";
    // Chosen from the menu: play again.
    prompts_.menuAnswers.push_back(ID_CM_PLAYPAUSE);
    mfc::simulate::click(&dlg, POINT{pic.left + 10, pic.top + 10}, mfc::simulate::Button::Right);
    mfc::processEvents(0);
    EXPECT_EQ(dlg.playState, kPlaying);
    // The context menu's volume steps, while sound is on (the play turned it on): down from 6563
    // (reached by the keys) to 0, up by 6553, and 静音 turns the sound off.
    ASSERT_EQ(dlg.soundOn, 1);
    for (int i = 0; i < 5; ++i) mfc::simulate::key(&dlg, VK_DOWN);
    mfc::simulate::key(&dlg, VK_UP);
    ASSERT_EQ(dlg.volume.GetPos(), 6563);
    auto choose = [&](UINT item) {
      prompts_.menuAnswers.push_back(item);
      mfc::simulate::click(&dlg, POINT{pic.left + 10, pic.top + 10}, mfc::simulate::Button::Right);
      mfc::processEvents(0);
    };
    choose(ID_CM_VOLDOWN);
    EXPECT_EQ(dlg.volume.GetPos(), 0);
    choose(ID_CM_VOLUP);
    EXPECT_EQ(dlg.volume.GetPos(), 6553);
    choose(ID_CM_MUTE);
    EXPECT_EQ(dlg.soundOn, 0);
    choose(ID_CM_VOLUP);
    EXPECT_EQ(dlg.volume.GetPos(), 6553) << "no volume steps while muted";
  });
}

}  // namespace

namespace {

TEST_F(PlayerTest, StatusTimerSliderClicksAndSnapshotsOnDriveC) {
  const fs::path c = dir_ / "driveC";
  fs::create_directories(c);
  win::drives::set('C', c.string());
  run(path("clip.mp4"), [&](CPlayerDlg& dlg) {
    ASSERT_EQ(dlg.playState, kPlaying);
    CDShowGraph* g = graphOf(dlg);
    ASSERT_TRUE(runClock([&] { return g->GetPosition() >= 1.0 && dlg.timeText != ""; }, 3000));
    EXPECT_EQ(dlg.statusText, "正在播放");
    EXPECT_EQ(dlg.timeText.substr(0, 4), "0/0 ");
    EXPECT_EQ(dlg.timeText.substr(dlg.timeText.size() - 9), "/00:00:02");
    EXPECT_GT(dlg.progress.GetPos(), 50);
    dlg.CmdFaster();
    runClock([] { return false; }, 600);
    EXPECT_EQ(dlg.statusText, "速度 X 2");
    // A click a quarter along the volume slider puts the thumb there.
    RECT r;
    dlg.volume.GetClientRect(&r);
    mfc::simulate::click(&dlg.volume, POINT{r.right / 4, r.bottom / 2});
    EXPECT_NEAR(dlg.volume.GetPos(), 65534 / 4, 65534 / 40);
    // Without a save folder snapshots go to the root of drive C.
    dlg.savePath.clear();
    dlg.CmdSnapshot();
    EXPECT_TRUE(fs::exists(c / "capture00.bmp"));
  });
  win::drives::remove('C');
}

}  // namespace

namespace {

// What the engines show reaches the picture area on screen: for both engines the area holds the
// moving picture, not its empty background.
TEST_F(PlayerTest, PicturesReachThePictureArea) {
  for (const std::string& file : {path("clip.mp4"), recording_.path}) {
    SCOPED_TRACE(file);
    run(file, [&](CPlayerDlg& dlg) {
      ASSERT_NE(dlg.playState, kNone);
      if (dlg.mediaType == kMediaGraph) {
        CDShowGraph* g = graphOf(dlg);
        runClock([&] { return g->GetPosition() > 0.5; }, 2000);
      } else {
        runMovira(dlg, [&] { return Movik_GetCurrentFrameNum(dlg.port) > 5; });
      }
      mfc::processEvents(50);
      const QImage shown = dlg.picture.widget()->grab().toImage();
      ASSERT_FALSE(shown.isNull());
      std::set<QRgb> colours;
      for (int y = 0; y < shown.height(); y += 7)
        for (int x = 0; x < shown.width(); x += 7) colours.insert(shown.pixel(x, y));
      EXPECT_GT(colours.size(), 50u);
    });
  }
}

}  // namespace

namespace {

// Dragging the divider moves the boundary between picture and list; the next layout brings back
// the standard list width.
TEST_F(PlayerTest, DividerDragResizesPictureAndList) {
  run(path("clip.mp4"), [&](CPlayerDlg& dlg) {
    dlg.ToggleList();
    RECT divider;
    dlg.GetDlgItem(IDC_DIVIDER)->GetWindowRect(&divider);
    dlg.ScreenToClient(&divider);
    // Above the list's toggle button, which lies over the divider's middle.
    const POINT on{divider.left + 3, divider.top + 30};
    RECT pic;
    dlg.picture.GetClientRect(&pic);
    const int before = pic.right;
    mfc::simulate::press(&dlg, on);
    EXPECT_EQ(dlg.splitterDrag, 1);
    mfc::simulate::move(&dlg, POINT{on.x - 60, on.y}, 0, true);
    dlg.picture.GetClientRect(&pic);
    EXPECT_EQ(pic.right, on.x - 60 - 2);
    RECT list;
    dlg.playList.GetClientRect(&list);
    EXPECT_GT(list.right, 180);
    mfc::simulate::release(&dlg, POINT{on.x - 60, on.y});
    EXPECT_EQ(dlg.splitterDrag, 0);
    // Too close to the left edge: nothing moves.
    mfc::simulate::press(&dlg, POINT{on.x - 60, on.y});
    mfc::simulate::move(&dlg, POINT{100, on.y}, 0, true);
    dlg.picture.GetClientRect(&pic);
    EXPECT_EQ(pic.right, on.x - 60 - 2);
    mfc::simulate::release(&dlg, POINT{100, on.y});
    dlg.LayoutControls();
    dlg.picture.GetClientRect(&pic);
    EXPECT_EQ(pic.right, before);
  });
}

}  // namespace

namespace {

// A 10-second clip, made at the first use.
std::string longClip(const std::string& path) {
  if (!fs::exists(path)) EXPECT_EQ(testmedia::make({.path = path, .frames = 250}), "");
  return path;
}

// The thumb of the progress bar is the user's while held: pressed, dragged to three quarters,
// held there for more than a second while the file plays on (the status timer ticks), and let
// go, it seeks to where it was let go.
TEST_F(PlayerTest, TheProgressBarIsDraggedWhilePlaying) {
  run(longClip(path("long.mp4")), [&](CPlayerDlg& dlg) {
    ASSERT_EQ(dlg.playState, kPlaying);
    ASSERT_GE(dlg.totalSeconds, 9);
    CDShowGraph* g = graphOf(dlg);
    ASSERT_NE(g, nullptr);
    ASSERT_TRUE(runClock([&] { return g->GetPosition() >= 1.0 && dlg.progress.GetPos() > 0; }, 3000));
    RECT bar;
    dlg.progress.GetClientRect(&bar);
    const POINT thumb = mfc::simulate::sliderThumb(dlg.progress);
    const POINT to{bar.right * 3 / 4, thumb.y};
    mfc::simulate::press(&dlg.progress, thumb);
    for (int i = 1; i <= 6; ++i) mfc::simulate::move(&dlg.progress, POINT{thumb.x + (to.x - thumb.x) * i / 6, thumb.y}, 0, true);
    const int held = dlg.progress.GetPos();
    EXPECT_NEAR(held, 150, 12);
    const double before = g->GetPosition();
    ASSERT_TRUE(runClock([&] { return g->GetPosition() >= before + 1.2; }, 3000)) << "it plays on";
    EXPECT_EQ(dlg.progress.GetPos(), held) << "the status timer leaves the held thumb alone";
    EXPECT_EQ(dlg.statusText, "正在播放");
    shoot(dlg, "progress_held");
    mfc::simulate::release(&dlg.progress, to);
    mfc::processEvents(0);
    const double want = static_cast<double>(progressSeconds(held, dlg.totalSeconds));
    EXPECT_NEAR(g->GetPosition(), want, 0.5) << "where it was let go";
    // Let go, the bar follows the playing file again.
    ASSERT_TRUE(runClock([&] { return g->GetPosition() >= want + 1.0; }, 3000));
    runClock([] { return false; }, 600);
    EXPECT_NEAR(dlg.progress.GetPos(), static_cast<int>(g->GetPosition() * 200 / dlg.totalSeconds), 12);
  });
}

// The cursor the user sees at a point of the main window: that of the control under it, or of
// the nearest window above it that has one (the arrow when none has).
Qt::CursorShape cursorAt(CPlayerDlg& dlg, CWnd& control, POINT at) {
  QWidget* top = dlg.widget();
  QWidget* w = control.widget();
  if (top == nullptr || w == nullptr) return Qt::BlankCursor;
  QWidget* under = top->childAt(top->mapFromGlobal(w->mapToGlobal(QPoint(at.x, at.y))));
  for (QWidget* c = under; c != nullptr; c = c->parentWidget())
    if (c->testAttribute(Qt::WA_SetCursor)) return c->cursor().shape();
  return Qt::ArrowCursor;
}

// With the list shown the mouse is a hand over the picture and west-east arrows over the divider,
// also while the divider is dragged; with the list hidden, the arrow.
TEST_F(PlayerTest, TheMouseShowsAHandOverThePictureAndArrowsOverTheDivider) {
  run(path("clip.mp4"), [&](CPlayerDlg& dlg) {
    CWnd& divider = *dlg.GetDlgItem(IDC_DIVIDER);
    const POINT mid{40, 40};
    EXPECT_EQ(cursorAt(dlg, dlg.picture, mid), Qt::ArrowCursor);
    EXPECT_EQ(cursorAt(dlg, divider, POINT{3, 30}), Qt::ArrowCursor);
    ASSERT_TRUE(mfc::simulate::clickControl(&dlg, IDC_LISTTOGGLE));
    ASSERT_EQ(dlg.listShown, 1);
    EXPECT_EQ(cursorAt(dlg, dlg.picture, mid), Qt::PointingHandCursor);
    EXPECT_EQ(cursorAt(dlg, divider, POINT{3, 30}), Qt::SizeHorCursor);
    // Dragged 60 pixels to the left, the divider stays under the mouse.
    RECT d;
    divider.GetWindowRect(&d);
    dlg.ScreenToClient(&d);
    const POINT on{d.left + 3, d.top + 30};
    mfc::simulate::press(&dlg, on);
    mfc::simulate::move(&dlg, POINT{on.x - 60, on.y}, 0, true);
    RECT now;
    divider.GetWindowRect(&now);
    dlg.ScreenToClient(&now);
    ASSERT_EQ(now.left, on.x - 60 - 3);
    EXPECT_EQ(cursorAt(dlg, divider, POINT{3, 30}), Qt::SizeHorCursor);
    mfc::simulate::release(&dlg, POINT{on.x - 60, on.y});
    ASSERT_TRUE(mfc::simulate::clickControl(&dlg, IDC_LISTTOGGLE));
    ASSERT_EQ(dlg.listShown, 0);
    EXPECT_EQ(cursorAt(dlg, dlg.picture, mid), Qt::ArrowCursor);
  });
}

// Where an icon is opaque, the picture shown has exactly its colours.
void expectShowsIcon(const QImage& shown, const QImage& icon, const char* where) {
  ASSERT_GE(shown.width(), icon.width()) << where;
  ASSERT_GE(shown.height(), icon.height()) << where;
  int opaque = 0, same = 0;
  for (int y = 0; y < icon.height(); ++y)
    for (int x = 0; x < icon.width(); ++x)
      if (qAlpha(icon.pixel(x, y)) == 255) {
        ++opaque;
        same += (icon.pixel(x, y) & 0xFFFFFF) == (shown.pixel(x, y) & 0xFFFFFF);
      }
  EXPECT_GT(opaque, 100) << where;
  EXPECT_EQ(same, opaque) << where;
}

// Icon 128 is the window's icon and the About box's.
TEST_F(PlayerTest, TheProgramsIconIsTheWindowsAndTheAboutBoxs) {
  HICON icon = LoadIconResource(IDR_MAINFRAME);
  ASSERT_NE(icon, nullptr);
  const QImage want = mfc::iconImage(icon)->convertToFormat(QImage::Format_ARGB32);
  DestroyIcon(icon);
  run("", [&](CPlayerDlg& dlg) {
    const QIcon windowIcon = dlg.widget()->windowIcon();
    EXPECT_FALSE(windowIcon.isNull());
    if (!windowIcon.isNull())
      expectShowsIcon(windowIcon.pixmap(want.size()).toImage().convertToFormat(QImage::Format_ARGB32), want, "window");
    bool shown = false;
    prompts_.onModal[IDD_ABOUTBOX] = [&](CDialog& d) {
      CWnd* frame = d.GetDlgItem(IDC_ABOUT_ICON);
      if (frame != nullptr) {
        mfc::processEvents(20);
        expectShowsIcon(frame->widget()->grab().toImage().convertToFormat(QImage::Format_ARGB32), want, "About box");
        shown = true;
        shoot(d, "about");
      }
      d.EndDialog(IDOK);
    };
    ASSERT_TRUE(chooseMenu(dlg, "帮助", "关于"));
    EXPECT_TRUE(shown) << "the About box has the icon";
  });
}

// A sound-only file opened after a recording: the picture area shows the idle picture, not the
// recording's last one, for as long as it plays; a video afterwards replaces it.
TEST_F(PlayerTest, SoundOnlyMediaAfterARecordingShowTheIdlePicture) {
  run(recording_.path, [&](CPlayerDlg& dlg) {
    ASSERT_EQ(dlg.mediaType, kMediaLibrary);
    ASSERT_TRUE(runMovira(dlg, [&] { return Movik_GetCurrentFrameNum(dlg.port) > 10; }));
    CBitmap idle;
    idle.LoadBitmap(IDB_NOPICTURE);
    const QImage want = idle.image().convertToFormat(QImage::Format_RGB32).copy(0, 0, 200, 200);
    auto shown = [&] {
      mfc::processEvents(20);
      return dlg.picture.widget()->grab().toImage().convertToFormat(QImage::Format_RGB32).copy(0, 0, 200, 200);
    };
    ASSERT_NE(shown(), want) << "the recording's picture";
    mfc::simulate::dropFiles(&dlg, {path("tone.m4a")}, POINT{50, 80});
    ASSERT_EQ(dlg.mediaType, kMediaGraph);
    ASSERT_EQ(dlg.playState, kPlaying);
    EXPECT_EQ(shown(), want);
    runClock([] { return false; }, 1200);
    EXPECT_EQ(shown(), want) << "while it plays";
    shoot(dlg, "sound_only");
    mfc::simulate::dropFiles(&dlg, {path("clip.mp4")}, POINT{50, 80});
    ASSERT_EQ(dlg.playState, kPlaying);
    EXPECT_FALSE(showsBitmap(&dlg.picture, IDB_NOPICTURE));
  });
}

// The sound button's tip names what a click does, also when playing afresh turned the sound on.
TEST_F(PlayerTest, TheSoundButtonsTipFollowsTheSound) {
  run(path("clip.mp4"), [&](CPlayerDlg& dlg) {
    auto tip = [&] { return dlg.tips.tipText(&dlg.button(IDC_SOUND)); };
    ASSERT_EQ(dlg.soundOn, 1) << "a fresh play turns the sound on";
    EXPECT_EQ(tip(), "静音");
    pressButton(dlg, IDC_SOUND);
    ASSERT_EQ(dlg.soundOn, 0);
    EXPECT_EQ(tip(), "声音");
    mfc::simulate::key(&dlg, VK_OEM_PERIOD);
    ASSERT_EQ(dlg.playState, kStopped);
    EXPECT_EQ(tip(), "声音");
    mfc::simulate::key(&dlg, VK_SPACE);
    ASSERT_EQ(dlg.playState, kPlaying);
    ASSERT_EQ(dlg.soundOn, 1);
    EXPECT_EQ(tip(), "静音");
    // A recording dropped on the picture: its sound as Movira turned it on.
    mfc::simulate::dropFiles(&dlg, {recording_.path}, POINT{50, 80});
    ASSERT_EQ(dlg.mediaType, kMediaLibrary);
    EXPECT_EQ(tip(), dlg.soundOn ? "静音" : "声音");
  });
}

}  // namespace
