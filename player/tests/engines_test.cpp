// The two engines in the running window: engine choice, a recording through Movira to its last
// frame with steps, locate and snapshots, standard media through the graph with rates, volume
// and snapshots, and the files that are refused.
#include "player_fixture.h"

#include <mfc/simulate.h>

#include <QApplication>
#include <QKeyEvent>
#include <QWidget>

#include "dshow_engine.h"
#include "movik_engine.h"
#include "tool_dialogs.h"

#include <algorithm>
#include <iterator>

using namespace player;
using namespace playertest;

namespace {

TEST_F(PlayerTest, EngineChoiceKeepsTheStateAndRefusesWhatNoEngineTakes) {
  run("", [&](CPlayerDlg& dlg) {
    EXPECT_EQ(dlg.statusText, "准备就绪");
    EXPECT_EQ(dlg.playState, kNone);
    struct Case {
      std::string file;
      int type;
    };
    const Case cases[] = {{recording_.path, kMediaLibrary}, {path("clip.mp4"), kMediaGraph}, {path("clip.avi"), kMediaGraph},
                          {path("notes.txt"), kMediaNone}, {path("missing.mp4"), kMediaNone}};
    for (const Case& c : cases) {
      dlg.currentPath = c.file;
      dlg.playState = kPaused;
      dlg.speedLevel = 3;
      EXPECT_EQ(dlg.ProbeMediaType(), c.type != kMediaNone ? 1 : 0) << c.file;
      EXPECT_EQ(dlg.mediaType, c.type) << c.file;
      EXPECT_EQ(dlg.playState, kPaused);
      EXPECT_EQ(dlg.speedLevel, 3);
    }
    dlg.playState = kNone;
    dlg.speedLevel = 0;
    // A refused file leaves the player closed with the box.
    EXPECT_EQ(openAndPlay(dlg, path("notes.txt")), false);
    EXPECT_EQ(lastBox(), "不识别的媒体类型!");
    EXPECT_EQ(dlg.holder, nullptr);
    EXPECT_EQ(dlg.playState, kNone);
    dlg.currentPath.clear();
    EXPECT_EQ(dlg.ProbeMediaType(), 0);
    EXPECT_EQ(lastBox(), "文件名为空");
    // With nothing open every command does nothing and asks nothing.
    const size_t boxes = prompts_.boxes.size();
    for (UINT vk : {static_cast<UINT>(VK_SPACE), static_cast<UINT>(VK_LEFT), static_cast<UINT>(VK_RIGHT), VK_OEM_PERIOD, VK_F2})
      mfc::simulate::key(&dlg, vk);
    dlg.CmdPlay();
    dlg.CmdFaster();
    dlg.CmdSnapshot();
    EXPECT_FALSE(chooseMenu(dlg, "控制", "最末帧")) << "greyed";
    mfc::simulate::key(&dlg, 'C', mfc::simulate::kCtrl);
    EXPECT_EQ(dlg.playState, kNone);
    EXPECT_EQ(dlg.speedLevel, 0);
    EXPECT_EQ(prompts_.boxes.size(), boxes);
  });
}

TEST_F(PlayerTest, RecordingPlaysThroughMoviraToItsLastFrame) {
  run(recording_.path, [&](CPlayerDlg& dlg) {
    ASSERT_EQ(dlg.mediaType, kMediaLibrary);
    EXPECT_TRUE(dlg.IsInPlayList(recording_.path)) << "a recognised file on the command line is listed";
    EXPECT_EQ(dlg.playState, kPlaying);
    EXPECT_GE(dlg.totalSeconds, 2);
    ASSERT_TRUE(mfc::pumpUntil([&] { return dlg.indexReady == 1; }));
    EXPECT_EQ(dlg.totalFrames, static_cast<int>(recording_.videoStamps.size()));
    CMenu* menu = dlg.mainMenu();
    EXPECT_FALSE(mfc::menuItemState(menu, ID_CTRL_LOCATE, MF_BYCOMMAND) & MF_GRAYED);
    // Play to the end: every picture is shown once, in order, up to the last, and the frame
    // counter reached the total on the way.
    dlg.AppendToPlayList(path("clip.mp4"));
    watchShown(dlg.port);
    dlg.holder->GotoStart();
    const LONG lastStamp = static_cast<LONG>(recording_.videoStamps.back());
    int highest = 0;
    ASSERT_TRUE(runMovira(dlg, [&] {
      int s = 0, f = 0;
      if (dlg.holder && dlg.holder->GetPlayedTime(&s, &f)) highest = std::max(highest, f);
      const auto shown = shownStamps();
      return !shown.empty() && shown.back() == lastStamp;
    })) << highest << " of " << dlg.totalFrames;
    // A picture already on its way when the play went back to the start may still be shown
    // first; from the last showing of the first picture on, every one comes in order.
    const auto shown = shownStamps();
    const auto first = std::find(shown.rbegin(), shown.rend(), static_cast<LONG>(recording_.videoStamps.front()));
    ASSERT_NE(first, shown.rend()) << "the first picture is shown after going to the start";
    EXPECT_TRUE(std::is_sorted(std::prev(first.base()), shown.end()));
    EXPECT_GE(highest, dlg.totalFrames - 1);
    // Movira's end-of-file message reaches the window, which plays the next file of the list.
    EXPECT_TRUE(runMovira(dlg, [&] { return dlg.currentPath == path("clip.mp4"); }, 20));
    EXPECT_EQ(dlg.mediaType, kMediaGraph);
  });
}

// The speed through pause and resume, from the buttons: Fast, Fast, Pause, Play resumes at +2
// replayed to the library; a single step sets the level back to 0, and so does the
// resume after it.
TEST_F(PlayerTest, RecordingSpeedSurvivesPauseAndAStepResetsIt) {
  run(recording_.path, [&](CPlayerDlg& dlg) {
    ASSERT_EQ(dlg.mediaType, kMediaLibrary);
    ASSERT_TRUE(mfc::pumpUntil([&] { return dlg.indexReady == 1; }));
    auto press = [&](UINT id) {
      mfc::simulate::click(&dlg.button(id), POINT{5, 5});
      mfc::processEvents(0);
    };
    press(IDC_FASTER);
    press(IDC_FASTER);
    EXPECT_EQ(dlg.speedLevel, 2);
    press(IDC_PAUSE);
    ASSERT_EQ(dlg.playState, kPaused);
    press(IDC_PLAY);
    ASSERT_EQ(dlg.playState, kPlaying);
    EXPECT_EQ(dlg.speedLevel, 2);
    press(IDC_STEP);
    EXPECT_EQ(dlg.playState, kPaused);
    EXPECT_EQ(dlg.speedLevel, 0);
    press(IDC_PLAY);
    EXPECT_EQ(dlg.speedLevel, 0);
  });
}

TEST_F(PlayerTest, RecordingStepsLocatesAndSnapshotsMatchTheSource) {
  const fs::path shots = dir_ / "shots";
  fs::create_directories(shots);
  run(recording_.path, [&](CPlayerDlg& dlg) {
    ASSERT_EQ(dlg.mediaType, kMediaLibrary);
    ASSERT_TRUE(mfc::pumpUntil([&] { return dlg.indexReady == 1; }));
    dlg.savePath = shots.string();
    dlg.CmdPause();
    ASSERT_EQ(dlg.playState, kPaused);
    // GotoEnd: the last frame; then steps back and forth.
    ASSERT_TRUE(dlg.holder->GotoEnd());
    int s = 0, last = 0;
    dlg.holder->GetPlayedTime(&s, &last);
    EXPECT_GE(last, dlg.totalFrames - 1);
    dlg.holder->StepBackward();
    int f = 0;
    dlg.holder->GetPlayedTime(&s, &f);
    EXPECT_EQ(f, last - 1);
    dlg.holder->StepForward();
    dlg.holder->GetPlayedTime(&s, &f);
    EXPECT_EQ(f, last);
    EXPECT_EQ(dlg.playState, kPaused);
    // Locate (from the menu) by frame and by time, and their bounds.
    ASSERT_TRUE(chooseMenu(dlg, "控制", "定位"));
    ASSERT_NE(dlg.locateDlg, nullptr);
    ASSERT_NE(dlg.locateDlg->m_hWnd, nullptr);
    EXPECT_TRUE(mfc::menuItemState(dlg.mainMenu(), ID_CTRL_LOCATE, MF_BYCOMMAND) & MF_GRAYED);
    CDlgFileLocate& loc = *dlg.locateDlg;
    {
      // The user's digits reach the dialog's edit; the main window's keys are not the dialog's.
      CWnd* edit = loc.GetDlgItem(IDC_LOC_VALUE);
      ASSERT_NE(edit, nullptr);
      const CString shown = edit->GetWindowTextString();
      edit->SetWindowText("");
      for (auto [key, text] : {std::pair{Qt::Key_2, "2"}, {Qt::Key_5, "5"}}) {
        QKeyEvent down(QEvent::KeyPress, key, Qt::NoModifier, QString::fromLatin1(text));
        QApplication::sendEvent(edit->widget(), &down);
        QKeyEvent up(QEvent::KeyRelease, key, Qt::NoModifier, QString::fromLatin1(text));
        QApplication::sendEvent(edit->widget(), &up);
      }
      EXPECT_EQ(std::string(edit->GetWindowTextString().GetString()), "25");
      edit->SetWindowText(shown);
    }
    EXPECT_EQ(loc.fileFrames, static_cast<unsigned>(dlg.totalFrames));
    // As the user does it: a way chosen, the digits typed into the edit, then "定位".
    auto locate = [&](UINT way, const char* digits) {
      mfc::simulate::click(loc.GetDlgItem(way), POINT{3, 3});
      auto* edit = static_cast<CEdit*>(loc.GetDlgItem(IDC_LOC_VALUE));
      mfc::simulate::click(edit, POINT{3, 3});
      mfc::simulate::key(edit, VK_END);
      for (int i = 0; i < 8; ++i) mfc::simulate::key(edit, VK_BACK);
      for (const char* c = digits; *c != 0; ++c) mfc::simulate::key(edit, static_cast<UINT>(*c));
      mfc::simulate::click(loc.GetDlgItem(IDC_LOC_GO), POINT{3, 3});
      mfc::processEvents(20);
    };
    locate(IDC_LOC_FRAME, "10");
    dlg.holder->GetPlayedTime(&s, &f);
    EXPECT_EQ(f, 10);
    EXPECT_EQ(Movik_GetCurrentFrameNum(dlg.port), 10u);
    locate(IDC_LOC_TIME, "1");
    dlg.holder->GetPlayedTime(&s, &f);
    EXPECT_EQ(s, 1);
    // Enter after the digits locates as 定位 does, and the window stays.
    mfc::simulate::click(loc.GetDlgItem(IDC_LOC_FRAME), POINT{3, 3});
    mfc::simulate::typeText(static_cast<CEdit*>(loc.GetDlgItem(IDC_LOC_VALUE)), "12");
    mfc::simulate::key(loc.GetDlgItem(IDC_LOC_VALUE), VK_RETURN);
    mfc::processEvents(20);
    EXPECT_EQ(Movik_GetCurrentFrameNum(dlg.port), 12u);
    ASSERT_NE(loc.m_hWnd, nullptr);
    const size_t boxes = prompts_.boxes.size();
    // The bounds, on a file of 100 frames and 60 s.
    loc.fileFrames = 100;
    loc.fileSeconds = 60;
    locate(IDC_LOC_FRAME, "99");
    EXPECT_EQ(prompts_.boxes.size(), boxes);
    locate(IDC_LOC_FRAME, "100");
    EXPECT_EQ(lastBox(), "输入帧数超出范围!");
    locate(IDC_LOC_TIME, "60");
    EXPECT_EQ(prompts_.boxes.size(), boxes + 1);
    locate(IDC_LOC_TIME, "61");
    EXPECT_EQ(lastBox(), "输入时间超出范围!");
    EXPECT_EQ(prompts_.boxes.size(), boxes + 2);
    // 退出 closes it (Esc the same, the next time it opens).
    ASSERT_TRUE(mfc::simulate::clickControl(&loc, IDOK));
    mfc::processEvents(20);
    EXPECT_EQ(dlg.locateDlg->m_hWnd, nullptr);
    EXPECT_FALSE(mfc::menuItemState(dlg.mainMenu(), ID_CTRL_LOCATE, MF_BYCOMMAND) & MF_GRAYED);
    mfc::simulate::key(&dlg, 'L', mfc::simulate::kCtrl);
    ASSERT_NE(dlg.locateDlg->m_hWnd, nullptr);
    mfc::simulate::click(loc.GetDlgItem(IDC_LOC_VALUE), POINT{3, 3});
    mfc::simulate::key(&loc, VK_ESCAPE);
    mfc::processEvents(20);
    EXPECT_EQ(dlg.locateDlg->m_hWnd, nullptr);
    EXPECT_FALSE(mfc::menuItemState(dlg.mainMenu(), ID_CTRL_LOCATE, MF_BYCOMMAND) & MF_GRAYED);

    // Snapshots of the picture shown: BMP then JPEG, numbered apart; an existing name is skipped.
    ASSERT_TRUE(dlg.holder->GotoStart());
    dlg.holder->StepForward();
    dlg.holder->GetPlayedTime(&s, &f);
    std::ofstream(shots / "capture00.bmp") << "kept";
    dlg.CmdSnapshot();
    ASSERT_TRUE(fs::exists(shots / "capture01.bmp"));
    EXPECT_EQ(dlg.bmpCount, 2);
    EXPECT_EQ(readFile(shots / "capture00.bmp").size(), 4u);
    ASSERT_TRUE(chooseMenu(dlg, "选项", "JPEG"));
    dlg.CmdSnapshot();
    ASSERT_TRUE(fs::exists(shots / "capture00.jpg"));
    EXPECT_EQ(dlg.jpegCount, 1);
    const auto bmp = readFile(shots / "capture01.bmp");
    // The shown frame's scene picture is the best match among its neighbours, above the floor.
    const int index = std::clamp(f, 0, static_cast<int>(recording_.videoStamps.size()) - 1);
    const int scene = static_cast<int>(recording_.videoStamps[static_cast<size_t>(index)] / 40);
    double best = 0;
    for (int k = std::max(0, scene - 3); k <= scene + 3; ++k) {
      const auto pic = mvdevsim::livePicture(1, 352, 288, k, kSceneStart);
      best = std::max(best, bmpLumaPsnr(bmp, pic.y, 352, 288));
    }
    EXPECT_GT(best, 28.0);
    const auto jpg = readFile(shots / "capture00.jpg");
    ASSERT_GT(jpg.size(), 4u);
    EXPECT_EQ(jpg[0], 0xFF);
    EXPECT_EQ(jpg[1], 0xD8);
  });
}

TEST_F(PlayerTest, GraphPlaysStandardMediaToTheLastPicture) {
  const fs::path shots = dir_ / "graph_shots";
  fs::create_directories(shots);
  for (const char* file : {"clip.mp4", "clip.avi"}) {
    SCOPED_TRACE(file);
    run(path(file), [&](CPlayerDlg& dlg) {
      ASSERT_EQ(dlg.mediaType, kMediaGraph);
      EXPECT_EQ(dlg.playState, kPlaying);
      EXPECT_EQ(dlg.totalSeconds, 2);
      EXPECT_EQ(dlg.pictureWidth, 352);
      CDShowGraph* g = graphOf(dlg);
      ASSERT_NE(g, nullptr);
      // Run to the end (the graph's end event reaches the window as the file-end message).
      const double duration = g->GetDuration();
      ASSERT_TRUE(runClock([&] { return g->GetPosition() >= duration; }, 5000));
      mfc::processEvents(0);
      dlg.savePath = shots.string();
      ASSERT_TRUE(chooseMenu(dlg, "选项", "JPEG"));  // the graph writes BMP whatever is chosen
      dlg.CmdSnapshot();
      // Each run numbers from 0 and skips the files of the runs before.
      ASSERT_GE(dlg.bmpCount, 1);
      const auto oracle = testmedia::decodeAll(path(file));
      const auto bmp = readFile(shots / (std::string("capture0") + std::to_string(dlg.bmpCount - 1) + ".bmp"));
      ASSERT_GE(bmp.size(), 54u + 352 * 288 * 3);
      EXPECT_EQ(bmp[0], 'B');
      EXPECT_GT(testmedia::psnr(testmedia::dibToBgrx(bmp.data() + 54, 352, 288), oracle.back().bgrx), 40.0);
    });
  }
}

TEST_F(PlayerTest, GraphRatesVolumeAndStepBackDoNothingHarmful) {
  run(path("clip.mp4"), [&](CPlayerDlg& dlg) {
    ASSERT_EQ(dlg.mediaType, kMediaGraph);
    CDShowGraph* g = graphOf(dlg);
    ASSERT_NE(g, nullptr);
    double rate = 0;
    dlg.CmdSlower();
    dlg.CmdSlower();
    EXPECT_EQ(dlg.speedLevel, -1);
    g->seeking->GetRate(&rate);
    EXPECT_EQ(rate, 0.5);
    dlg.CmdFaster();
    EXPECT_EQ(dlg.speedLevel, 0);
    g->seeking->GetRate(&rate);
    EXPECT_EQ(rate, 1.0);
    // Faster while paused plays again in the engine's view.
    dlg.CmdPause();
    dlg.CmdFaster();
    EXPECT_EQ(dlg.playState, kPlaying);
    EXPECT_EQ(dlg.speedLevel, 1);
    dlg.CmdPause();
    dlg.CmdPlay();  // plays at normal speed again
    EXPECT_EQ(dlg.speedLevel, 0);
    // Rate 2 takes half the clock time.
    dlg.holder->GotoStart();
    dlg.CmdFaster();
    g->seeking->GetRate(&rate);
    EXPECT_EQ(rate, 2.0);
    const uint64_t t0 = win::clock::tickMs();
    const double duration = g->GetDuration();
    ASSERT_TRUE(runClock([&] { return g->GetPosition() >= duration; }, 5000));
    EXPECT_NEAR(static_cast<double>(win::clock::tickMs() - t0), duration * 1000 / 2, 30.0);
    // Volume: below 6553 the floor, full at the top.
    for (int v : {0, 100, 6552}) {
      dlg.holder->SetVolume(v, 1);
      LONG got = 1;
      g->audio->get_Volume(&got);
      EXPECT_EQ(got, -5000) << v;
    }
    dlg.holder->SetVolume(65534, 1);
    LONG got = 1;
    g->audio->get_Volume(&got);
    EXPECT_EQ(got, 0);
    // Stepping back returns success and changes nothing.
    dlg.CmdPause();
    const double at = g->GetPosition();
    EXPECT_EQ(dlg.holder->StepBackward(), 1);
    EXPECT_EQ(g->GetPosition(), at);
  });
}

TEST_F(PlayerTest, ShortAndAudioOnlyMedia) {
  run("", [&](CPlayerDlg& dlg) {
    // Exactly one second is refused by the graph engine.
    CDShowEngine engine(&dlg);
    EXPECT_EQ(engine.OpenFile(path("one.mp4").c_str()), 0);
    EXPECT_EQ(dlg.totalSeconds, 0);
    engine.CloseFile();
    // Through the window: refused whole, nothing left half open.
    EXPECT_FALSE(openAndPlay(dlg, path("one.mp4")));
    EXPECT_EQ(lastBox(), "不识别的媒体类型!");
    EXPECT_EQ(dlg.holder, nullptr);
    EXPECT_EQ(dlg.playState, kNone);
    // Audio only: the size message, then it plays to its end.
    ASSERT_TRUE(openAndPlay(dlg, path("tone.m4a")));
    EXPECT_EQ(lastBox(), "获取图像大小失败或者该文件为音频");
    EXPECT_EQ(dlg.playState, kPlaying);
    CDShowGraph* g = graphOf(dlg);
    ASSERT_NE(g, nullptr);
    const double duration = g->GetDuration();
    EXPECT_TRUE(runClock([&] { return g->GetPosition() >= duration; }, 5000));
  });
}

}  // namespace

namespace {

// Watermarks are off by default; the shipped 前门录像机's channels carry one a second, and a
// recording of it plays in the player with the watermark window (opened from the menu) showing
// the simulator's time, serial, MAC and channel; its 关闭 button closes it.
TEST_F(PlayerTest, WatermarkedRecordingPlaysAndShowsItsWatermark) {
  EXPECT_EQ(recording_.watermarkFrames, 0);
  EXPECT_GE(marked_.watermarkFrames, 2);
  EXPECT_LE(marked_.watermarkFrames, static_cast<int>(marked_.videoStamps.size()) / 25 + 2);
  run(marked_.path, [&](CPlayerDlg& dlg) {
    ASSERT_EQ(dlg.mediaType, kMediaLibrary);
    ASSERT_TRUE(mfc::pumpUntil([&] { return dlg.indexReady == 1; }));
    EXPECT_EQ(dlg.totalFrames, static_cast<int>(marked_.videoStamps.size())) << "the watermarks are no pictures";
    ASSERT_TRUE(chooseMenu(dlg, "视图", "水印"));
    ASSERT_NE(dlg.watermarkDlg, nullptr);
    ASSERT_NE(dlg.watermarkDlg->m_hWnd, nullptr);
    CDlgWatermark& mark = *dlg.watermarkDlg;
    EXPECT_TRUE(mfc::menuItemState(dlg.mainMenu(), ID_VIEW_WATERMARK, MF_BYCOMMAND) & MF_GRAYED);
    CString sn, mac, chan, type, when;
    ASSERT_TRUE(runMovira(dlg, [&] {
      mark.GetDlgItemText(IDC_WM_SN, sn);
      return sn != CString(" ");
    })) << "the window's timer shows the watermark";
    EXPECT_EQ(sn, CString("820080430")) << "the serial's first nine digits";
    mark.GetDlgItemText(IDC_WM_MAC, mac);
    EXPECT_EQ(mac, CString("00:4d:56:00:00:00"));
    mark.GetDlgItemText(IDC_WM_CHAN, chan);
    EXPECT_EQ(chan, CString("1"));
    mark.GetDlgItemText(IDC_WM_TYPE, type);
    EXPECT_EQ(type, CString("3"));
    mark.GetDlgItemText(IDC_WM_TIME, when);
    // The scene's clock (01:00:0x) on today's date.
    const std::string t(when);
    ASSERT_EQ(t.size(), 19u) << t;
    EXPECT_EQ(t.substr(11, 7), "01:00:0") << t;
    std::time_t now = std::time(nullptr);
    std::tm tm{};
    ::localtime_r(&now, &tm);
    char year[8];
    std::snprintf(year, sizeof year, "%04d", tm.tm_year + 1900);
    EXPECT_EQ(t.substr(0, 4), year);
    shoot(mark, "watermark");
    // Esc and Enter close nothing; a click on 关闭 closes it, and 水印 is offered again.
    for (UINT key : {VK_ESCAPE, VK_RETURN}) {
      mfc::simulate::key(&mark, key);
      mfc::processEvents(20);
      ASSERT_NE(mark.m_hWnd, nullptr) << key;
      EXPECT_TRUE(mark.IsWindowVisible()) << key;
    }
    ASSERT_TRUE(mfc::simulate::clickControl(&mark, IDC_WM_CLOSE));
    mfc::processEvents(20);
    EXPECT_EQ(mark.m_hWnd, nullptr);
    EXPECT_FALSE(mfc::menuItemState(dlg.mainMenu(), ID_VIEW_WATERMARK, MF_BYCOMMAND) & MF_GRAYED);
    // And it plays to its last frame.
    watchShown(dlg.port);
    const LONG lastStamp = static_cast<LONG>(marked_.videoStamps.back());
    EXPECT_TRUE(runMovira(dlg, [&] {
      const auto shown = shownStamps();
      return !shown.empty() && shown.back() == lastStamp;
    }));
  });
}

}  // namespace

namespace {

// Damaged media play up to the damage, then the graph's abort closes them; a snapshot that cannot
// be written says so and counts nothing.
TEST_F(PlayerTest, DamagedMediaCloseAndFailedSnapshotsAreReported) {
  const std::string cut = path("cut.mp4");
  ASSERT_EQ(testmedia::make({.path = cut, .faststart = true}), "");
  fs::resize_file(cut, fs::file_size(cut) / 2);
  run(cut, [&](CPlayerDlg& dlg) {
    ASSERT_EQ(dlg.mediaType, kMediaGraph);
    ASSERT_EQ(dlg.playState, kPlaying);
    EXPECT_TRUE(runClock([&] { return dlg.holder == nullptr; }, 5000)) << "the abort closes the media";
    EXPECT_EQ(dlg.playState, kNone);
    EXPECT_EQ(dlg.statusText, "准备就绪");
  });
  run(recording_.path, [&](CPlayerDlg& dlg) {
    ASSERT_EQ(dlg.mediaType, kMediaLibrary);
    dlg.savePath = (dir_ / "no" / "such" / "folder").string();
    const size_t boxes = prompts_.boxes.size();
    dlg.CmdSnapshot();
    EXPECT_EQ(dlg.bmpCount, 0);
    ASSERT_EQ(prompts_.boxes.size(), boxes + 1);
    EXPECT_NE(lastBox().find("capture00.bmp"), std::string::npos) << lastBox();
  });
}

}  // namespace
