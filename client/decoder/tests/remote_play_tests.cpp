// Remote playback: the button table without windows, and the dialog against the simulated
// decoder playing a simulated recording of the simulated recorder to its end (the slider's seek:
// real_window_decoder_tests.cpp).
#include <dlg_mat_remote_play.h>

#include "decoder_fixture.h"

#include <decoder/remote_play.h>

#include <algorithm>
#include <mfc/simulate.h>

namespace {

using namespace dectest;
using decoder::PlayButton;
using decoder::PlayFlags;
using mvnet::proto::MatrixOp;

// Each row gives the state before a press to commandFor, and that state with the command's outcome
// to afterCommand. A refused command leaves the flags as they were: from {true, true}, PlayPause
// sends 4 and drops the pause only when ok is true.
TEST(RemotePlayFlags, ButtonsByStateAndResult) {
  const struct {
    PlayFlags before;
    PlayButton button;
    bool ok;
    uint32_t command;
    PlayFlags after;
  } cases[] = {
      {{false, false}, PlayButton::PlayPause, true, 1, {true, false}},
      {{false, false}, PlayButton::PlayPause, false, 1, {false, false}},
      {{true, false}, PlayButton::PlayPause, true, 3, {true, true}},
      {{true, false}, PlayButton::PlayPause, false, 3, {true, false}},
      {{true, true}, PlayButton::PlayPause, true, 4, {true, false}},
      {{true, true}, PlayButton::PlayPause, false, 4, {true, true}},
      {{true, true}, PlayButton::Stop, true, 2, {false, false}},
      {{true, false}, PlayButton::Stop, false, 2, {true, false}},
  };
  for (const auto& c : cases) {
    // One button covers three commands, chosen by the flags: 1 when idle, 3 when playing, 4 when
    // paused. Stop sends 2 from either playing state.
    EXPECT_EQ(decoder::commandFor(c.before, c.button).command, c.command);
    EXPECT_EQ(decoder::afterCommand(c.before, c.button, c.ok), c.after)
        << c.before.playing << c.before.paused << c.ok;
  }
  using decoder::Progress;
  // This call and the Finished one below differ only in the flags, so the same numbers count as an
  // end only while something plays, paused or not.
  EXPECT_EQ(decoder::progressOf({false, false}, true, 3, true, 21), Progress::Idle);
  EXPECT_EQ(decoder::progressOf({true, false}, true, 2, false, 0), Progress::NotDecodingYet);
  EXPECT_EQ(decoder::progressOf({true, true}, true, 3, true, 21), Progress::Finished);
  // With 0 as the second argument there is no ratio to form, so the result is -1. 1 of 3 is 33.3
  // percent, cut to 33.
  EXPECT_EQ(decoder::sliderPos(3, 0), -1);
  EXPECT_EQ(decoder::sliderPos(1, 3), 33);
}

TEST_F(DecoderPageTest, RemotePlayRunsToItsEndOnceAndClosingStops) {
  const std::string port = std::to_string(recorderPort());
  // Registered before withPage presses the button that opens the dialog; the checks inside run
  // while it is open.
  prompts_.onModal[IDD_DLG_MAT_REMOTE_PLAY] = [&](CDialog& dlg) {
    auto& d = dynamic_cast<CDlgMatRemotePlay&>(dlg);
    EXPECT_FALSE(d.m_btnStop.IsWindowEnabled());
    EXPECT_FALSE(d.m_startDate.IsWindowEnabled());
    mfc::simulate::typeText(&d.m_editIP, "127.0.0.1");
    mfc::simulate::typeText(&d.m_editPort, port.c_str());
    mfc::simulate::typeText(&d.m_editPassword, testsupport::kSimPassword);
    mfc::simulate::typeText(&d.m_editFile, "ch01_0007.mp4");
    press(d, IDC_RP_SET);
    // Read back from the simulated decoder, so this checks what IDC_RP_SET stored there and not
    // just what the fields hold.
    const auto rp = dec_->remotePlay(kFirstDec);
    EXPECT_STREQ(rp.source.sFileName, "ch01_0007.mp4");
    EXPECT_EQ(rp.source.wDVRPort, recorderPort());
    EXPECT_EQ(rp.source.dwPlayMode, 0u);

    press(d, IDC_RP_PLAY);
    EXPECT_TRUE(d.m_flags.playing);
    EXPECT_TRUE(d.m_btnStop.IsWindowEnabled());
    press(d, IDC_RP_PLAY);  // pause
    EXPECT_TRUE(d.m_flags.paused);
    // The failure applies to the next such command only, so the second press on resume below goes
    // through.
    dec_->failNext(op(MatrixOp::RemotePlayControl), 7);
    press(d, IDC_RP_PLAY);  // resume refused: still paused
    EXPECT_TRUE(d.m_flags.paused);
    press(d, IDC_RP_PLAY);  // resume
    EXPECT_FALSE(d.m_flags.paused);
    // Progress until the end: one "回放结束", however many ticks follow.
    for (int i = 0; i < 500 && d.m_flags.playing; ++i) {
      d.Progress();
      Sleep(10);
    }
    EXPECT_FALSE(d.m_flags.playing);
    // Ticks after the end must change nothing: the count of boxes at the bottom would show a
    // second message.
    for (int i = 0; i < 3; ++i) d.Progress();
    EXPECT_EQ(d.m_slider.GetPos(), 0);
    EXPECT_FALSE(d.m_btnStop.IsWindowEnabled());

    // Closing while playing stops first.
    press(d, IDC_RP_PLAY);
    ASSERT_TRUE(d.m_flags.playing);
    press(d, IDCANCEL);
  };
  withPage([&](CSubDlgMatDecCfg& page) { press(page, IDC_BTN_REMOTE_PLAY); });
  // 1, 3 and 4 are play, pause and the accepted resume; the last 1 and 2 are the second play and
  // the stop sent by closing. Running to the end by itself sends no 2.
  const auto cmds = dec_->remotePlay(kFirstDec).commands;
  // The refused resume never reached the decoder's player.
  EXPECT_EQ(cmds, (std::vector<uint32_t>{1, 3, 4, 1, 2}));
  const auto boxes = prompts_.boxTexts();
  EXPECT_EQ(std::count(boxes.begin(), boxes.end(), "回放结束"), 1);
  // The whole list is compared, so the second play and the close must not bring up a box of their
  // own.
  EXPECT_EQ(boxes, (std::vector<std::string>{"设置成功",
                                             "Error: MVNET_MatrixSetRemotePlayControl = 7",
                                             "回放结束"}));
}

}  // namespace
