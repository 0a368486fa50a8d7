// A recording played to its real end through the window: the status reads the whole file, every
// way to a frame (the first-frame button, Ctrl+Left, the menu's first frame, locate, the step
// back) goes there and plays again, and the single mode with loop starts it again by itself.
#include "player_fixture.h"

#include <mfc/simulate.h>

#include "controls_look.h"
#include "play_list_rules.h"
#include "tool_dialogs.h"

using namespace player;
using namespace playertest;
using mfc::simulate::kCtrl;

namespace {

class RecordingEnd : public PlayerTest {
 protected:
  // What the status shows once the whole recording has played.
  static std::string endText(const CPlayerDlg& dlg) {
    return timeText(dlg.totalFrames, dlg.totalFrames, dlg.totalSeconds, dlg.totalHour, dlg.totalMin, dlg.totalSec);
  }
  static bool playToTheEnd(CPlayerDlg& dlg) {
    return runMovira(dlg, [&] { return dlg.timeText == endText(dlg); });
  }
  static int shownFrame(const CPlayerDlg& dlg) { return static_cast<int>(Movik_GetCurrentFrameNum(dlg.port)); }
  // Playing again from `from` on: the status says so and the frames run on past `from` + 10.
  static bool playsOnFrom(CPlayerDlg& dlg, int from) {
    if (shownFrame(dlg) < from || shownFrame(dlg) > from + 2) {
      ADD_FAILURE() << "at frame " << shownFrame(dlg) << ", asked " << from;
      return false;
    }
    return runMovira(dlg, [&] {
      const int statusFrame = dlg.timeText.empty() ? -1 : std::atoi(dlg.timeText.c_str());
      return dlg.playState == kPlaying && dlg.statusText == "正在播放" && statusFrame > from + 10 &&
             statusFrame < dlg.totalFrames;
    });
  }
};

TEST_F(RecordingEnd, AtItsEndARecordingGoesToTheFrameAskedAndPlaysAgain) {
  run(recording_.path, [&](CPlayerDlg& dlg) {
    ASSERT_EQ(dlg.mediaType, kMediaLibrary);
    ASSERT_TRUE(mfc::pumpUntil([&] { return dlg.indexReady == 1; }));
    const int n = dlg.totalFrames;
    ASSERT_GE(n, kRecordedFrames);

    ASSERT_TRUE(playToTheEnd(dlg)) << dlg.statusText << " " << dlg.timeText;
    EXPECT_EQ(dlg.statusText, "正在播放");
    EXPECT_EQ(dlg.progress.GetPos(), 200) << "the whole file played";
    shoot(dlg, "recording_end");

    pressButton(dlg, IDC_FIRST);
    ASSERT_TRUE(playsOnFrom(dlg, 0)) << "first-frame button";
    ASSERT_TRUE(playToTheEnd(dlg));

    mfc::simulate::key(&dlg, VK_LEFT, kCtrl);
    ASSERT_TRUE(playsOnFrom(dlg, 0)) << "Ctrl+Left";
    ASSERT_TRUE(playToTheEnd(dlg));

    ASSERT_TRUE(chooseMenu(dlg, "控制", "第一帧"));
    ASSERT_TRUE(playsOnFrom(dlg, 0)) << "the menu's first frame";
    ASSERT_TRUE(playToTheEnd(dlg));

    // Locate: frame 30 typed into the locate window.
    mfc::simulate::key(&dlg, 'L', kCtrl);
    ASSERT_NE(dlg.locateDlg, nullptr);
    ASSERT_NE(dlg.locateDlg->m_hWnd, nullptr);
    CDlgFileLocate& locate = *dlg.locateDlg;
    mfc::simulate::typeText(static_cast<CEdit*>(locate.GetDlgItem(IDC_LOC_VALUE)), "30");
    ASSERT_TRUE(mfc::simulate::clickControl(&locate, IDC_LOC_GO));
    mfc::processEvents(0);
    EXPECT_TRUE(prompts_.boxes.empty()) << lastBox();
    ASSERT_TRUE(playsOnFrom(dlg, 30)) << "locate";
    ASSERT_TRUE(mfc::simulate::clickControl(&locate, IDOK));
    mfc::processEvents(0);
    ASSERT_TRUE(playToTheEnd(dlg));

    // One frame back from the last picture: paused there, and Space plays on from it.
    RECT pic;
    dlg.picture.GetClientRect(&pic);
    mfc::simulate::click(&dlg.picture, POINT{pic.right / 2, pic.bottom / 2});
    mfc::simulate::key(&dlg, VK_LEFT);
    EXPECT_EQ(dlg.playState, kPaused);
    EXPECT_EQ(shownFrame(dlg), n - 1);
    mfc::simulate::key(&dlg, VK_SPACE);
    EXPECT_EQ(dlg.playState, kPlaying);
    ASSERT_TRUE(playToTheEnd(dlg));
  });
}

// A sound change never moves the recording: after it was played to its end, sought back (by the
// progress bar's thumb, by locate, by a step) and played to its end again, paused and stepped back,
// each Up and Down and the context menu's volume leave the frame and the picture where they were.
TEST_F(RecordingEnd, SoundChangesLeaveTheFrameWhereItIs) {
  run(recording_.path, [&](CPlayerDlg& dlg) {
    ASSERT_EQ(dlg.mediaType, kMediaLibrary);
    ASSERT_TRUE(mfc::pumpUntil([&] { return dlg.indexReady == 1; }));
    ASSERT_EQ(dlg.soundOn, 1) << "a fresh play turns the sound on";
    auto picture = [&] {
      mfc::processEvents(20);
      return dlg.picture.widget()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    };
    auto statusFrame = [&] {
      runClock([] { return false; }, 520);  // the status timer ticks (paused: the file stays)
      return std::atoi(dlg.timeText.c_str());
    };
    RECT pic;
    dlg.picture.GetClientRect(&pic);
    const POINT middle{pic.right / 2, pic.bottom / 2};
    // The ways back from the end.
    auto dragBack = [&] {
      RECT bar;
      dlg.progress.GetClientRect(&bar);
      const POINT thumb = mfc::simulate::sliderThumb(dlg.progress);
      const POINT to{bar.right / 2, thumb.y};
      mfc::simulate::press(&dlg.progress, thumb);
      for (int i = 1; i <= 4; ++i) mfc::simulate::move(&dlg.progress, POINT{thumb.x + (to.x - thumb.x) * i / 4, thumb.y}, 0, true);
      mfc::simulate::release(&dlg.progress, to);
      mfc::processEvents(0);
    };
    auto locateBack = [&] {
      mfc::simulate::key(&dlg, 'L', kCtrl);
      ASSERT_TRUE(dlg.locateDlg && dlg.locateDlg->m_hWnd != nullptr);
      CDlgFileLocate& locate = *dlg.locateDlg;
      mfc::simulate::typeText(static_cast<CEdit*>(locate.GetDlgItem(IDC_LOC_VALUE)), "20");
      ASSERT_TRUE(mfc::simulate::clickControl(&locate, IDC_LOC_GO));
      ASSERT_TRUE(mfc::simulate::clickControl(&locate, IDOK));
      mfc::processEvents(0);
    };
    auto stepBack = [&] {
      mfc::simulate::click(&dlg.picture, middle);
      for (int i = 0; i < 20; ++i) mfc::simulate::key(&dlg, VK_LEFT);
      mfc::simulate::key(&dlg, VK_SPACE);
    };
    const struct {
      const char* name;
      std::function<void()> back;
    } ways[] = {{"drag", dragBack}, {"locate", locateBack}, {"step", stepBack}};
    for (const auto& way : ways) {
      SCOPED_TRACE(way.name);
      ASSERT_TRUE(playToTheEnd(dlg));
      way.back();
      ASSERT_LT(shownFrame(dlg), dlg.totalFrames - 10) << "back";
      ASSERT_TRUE(runMovira(dlg, [&] { return dlg.playState == kPlaying && dlg.timeText != endText(dlg); }))
          << "the status follows";
      ASSERT_TRUE(playToTheEnd(dlg));
      mfc::simulate::key(&dlg, VK_SPACE);
      ASSERT_EQ(dlg.playState, kPaused);
      mfc::simulate::key(&dlg, VK_LEFT);
      ASSERT_EQ(dlg.playState, kPaused);
      const int at = shownFrame(dlg);
      ASSERT_GE(at, dlg.totalFrames - 3);
      ASSERT_EQ(statusFrame(), at);
      const QImage before = picture();
      ASSERT_TRUE(dlg.soundOn);
      int volume = dlg.volume.GetPos();
      // Up three times, Down three times, and the context menu's 升高 and 降低 (a right click on
      // the picture).
      const struct {
        UINT key, menuItem;
        bool louder;
      } changes[] = {{VK_UP, 0, true},    {VK_UP, 0, true},    {VK_UP, 0, true},         {VK_DOWN, 0, false},
                     {VK_DOWN, 0, false}, {VK_DOWN, 0, false}, {0, ID_CM_VOLUP, true}, {0, ID_CM_VOLDOWN, false}};
      int n = 0;
      for (const auto& c : changes) {
        ++n;
        if (c.key != 0) {
          mfc::simulate::key(&dlg, c.key);
        } else {
          prompts_.menuAnswers.push_back(c.menuItem);
          mfc::simulate::click(&dlg.picture, middle, mfc::simulate::Button::Right);
          mfc::processEvents(0);
        }
        EXPECT_EQ(dlg.volume.GetPos() > volume, c.louder) << "change " << n << ": the volume moved";
        volume = dlg.volume.GetPos();
        EXPECT_EQ(dlg.playState, kPaused) << "change " << n;
        EXPECT_EQ(shownFrame(dlg), at) << "change " << n;
        EXPECT_EQ(statusFrame(), at) << "change " << n;
        EXPECT_TRUE(picture() == before) << "change " << n << ": the picture stays";
      }
      shoot(dlg, std::string("sound_paused_after_") + way.name);
      // The steps go on from there, one frame each way.
      mfc::simulate::key(&dlg, VK_LEFT);
      EXPECT_EQ(shownFrame(dlg), at - 1);
      EXPECT_FALSE(picture() == before);
      mfc::simulate::key(&dlg, VK_RIGHT);
      EXPECT_EQ(shownFrame(dlg), at);
      mfc::simulate::key(&dlg, VK_SPACE);
      ASSERT_EQ(dlg.playState, kPlaying);
    }
    // Playing, the file goes on forward from where it was at each change.
    mfc::simulate::key(&dlg, VK_LEFT, kCtrl);
    ASSERT_EQ(dlg.playState, kPlaying);
    ASSERT_TRUE(runMovira(dlg, [&] { return shownFrame(dlg) >= 20; }));
    for (UINT key : {VK_UP, VK_DOWN}) {
      const int from = shownFrame(dlg);
      mfc::simulate::key(&dlg, key);
      EXPECT_GE(shownFrame(dlg), from) << key;
      runMovira(dlg, [] { return false; }, 1);
      EXPECT_GE(std::atoi(dlg.timeText.c_str()), from) << key;
    }
    shoot(dlg, "sound_playing");
  });
}

// Single mode with loop: at its real end the recording starts again at its first frame, also
// after Ctrl+Right has taken it to its last; without loop it stays at its end.
TEST_F(RecordingEnd, SingleModeWithLoopStartsTheRecordingAgain) {
  run("", [&](CPlayerDlg& dlg) {
    mfc::simulate::dropFiles(&dlg, {recording_.path}, POINT{50, 80});
    ASSERT_EQ(dlg.mediaType, kMediaLibrary);
    ASSERT_TRUE(mfc::pumpUntil([&] { return dlg.indexReady == 1; }));
    const int n = dlg.totalFrames;
    ASSERT_TRUE(mfc::simulate::clickControl(&dlg, IDC_LISTTOGGLE));
    for (UINT choice : {ID_MODE_SINGLE, ID_MODE_LOOP}) {
      prompts_.menuAnswers.push_back(choice);
      pressButton(dlg, IDC_PLAYMODE);
    }
    ASSERT_EQ(dlg.playMode, kSingle);
    ASSERT_EQ(dlg.loopMode, 1);

    // Round and round: the last frames seen, then the first ones again.
    auto startsAgain = [&] {
      bool sawTheEnd = false;
      return runMovira(dlg, [&] {
        const int f = shownFrame(dlg);
        if (f >= n - 1) sawTheEnd = true;
        return sawTheEnd && f > 0 && f < 10 && dlg.playState == kPlaying;
      });
    };
    ASSERT_TRUE(startsAgain()) << "at frame " << shownFrame(dlg);
    EXPECT_EQ(dlg.currentPath, recording_.path);
    ASSERT_TRUE(startsAgain()) << "and again";

    mfc::simulate::key(&dlg, VK_RIGHT, kCtrl);
    EXPECT_GE(shownFrame(dlg), n - 1) << "Ctrl+Right: the last frame";
    ASSERT_TRUE(startsAgain()) << "after Ctrl+Right, at frame " << shownFrame(dlg);

    // Without loop the recording stays at its end.
    prompts_.menuAnswers.push_back(ID_MODE_LOOP);
    pressButton(dlg, IDC_PLAYMODE);
    ASSERT_EQ(dlg.loopMode, 0);
    ASSERT_TRUE(playToTheEnd(dlg));
    runMovira(dlg, [] { return false; }, 2);
    EXPECT_EQ(dlg.timeText, endText(dlg));
    EXPECT_EQ(shownFrame(dlg), n);
  });
}

}  // namespace
