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
