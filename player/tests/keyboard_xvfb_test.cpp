// Reelto_CN's keyboard on a real X server without a window manager (run under
// cmake/run-under-xvfb.sh): the keys are the server's own (xdotool through the XTEST extension),
// sent with the pointer parked off every window, so they go where the X input focus is.
#include "player_fixture.h"

#include <QApplication>

#include <testsupport/x_server.h>

#include "tool_dialogs.h"

using namespace player;
using namespace playertest;

namespace {

namespace x11 = testsupport::x11;

// Whether the server gives the keyboard to the window and Qt's focus is in it.
bool hasKeyboard(CWnd& w) {
  return mfc::pumpUntil(
      [&] {
        QWidget* f = QApplication::focusWidget();
        return w.widget() != nullptr && x11::inputFocus() == static_cast<unsigned long>(w.widget()->winId()) && f != nullptr &&
               f->window() == w.widget();
      },
      5000);
}

class PlayerKeyboard : public PlayerTest {
 protected:
  // Only a recording written as the card writes one: 75 frames of 352 x 288.
  static void SetUpTestSuite() {
    prepare("reelto_keys_");
    file_ = writeRecording(dir_ / "steps.mp4", 352, 288, 75);
  }
  void SetUp() override {
    if (!x11::available()) GTEST_SKIP() << "needs the X server of cmake/run-under-xvfb.sh";
    PlayerTest::SetUp();
    // Bottom right of the screen, where no window of the player lies.
    x11::parkPointer();
  }
  static inline std::string file_;
};

// Ctrl+L opens the locate window, which takes the keyboard; Esc closes it, the main window has the
// keyboard again, and the arrows step the recording one frame back and forth, picture and all.
TEST_F(PlayerKeyboard, EscClosesTheLocateWindowAndTheArrowsStepTheFileAgain) {
  ASSERT_FALSE(file_.empty());
  run(file_, [&](CPlayerDlg& dlg) {
    ASSERT_EQ(dlg.mediaType, kMediaLibrary);
    ASSERT_TRUE(mfc::pumpUntil([&] { return dlg.indexReady == 1; }));
    ASSERT_TRUE(hasKeyboard(dlg)) << "the player's window, shown, has the keyboard";
    x11::keys("space");
    ASSERT_TRUE(mfc::pumpUntil([&] { return dlg.playState == kPaused; }, 5000));
    auto frame = [&] { return static_cast<int>(Movik_GetCurrentFrameNum(dlg.port)); };
    auto picture = [&] {
      mfc::processEvents(20);
      return dlg.picture.widget()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    };
    if (frame() < 2) {
      x11::keys("Right Right");
      ASSERT_TRUE(mfc::pumpUntil([&] { return frame() >= 2; }, 5000));
    }

    x11::keys("ctrl+l");
    ASSERT_TRUE(mfc::pumpUntil([&] { return dlg.locateDlg && dlg.locateDlg->m_hWnd != nullptr; }, 5000));
    CDlgFileLocate& locate = *dlg.locateDlg;
    ASSERT_TRUE(hasKeyboard(locate)) << "the locate window, opened by keys, has the keyboard";
    shoot(locate, "keys_locate_opened");
    const int at = frame();
    x11::keys("Escape");
    ASSERT_TRUE(mfc::pumpUntil([&] { return locate.m_hWnd == nullptr; }, 5000)) << "Esc closes it";
    EXPECT_FALSE(mfc::menuItemState(dlg.mainMenu(), ID_CTRL_LOCATE, MF_BYCOMMAND) & MF_GRAYED);
    ASSERT_TRUE(hasKeyboard(dlg)) << "the keyboard is the player's again";
    EXPECT_EQ(frame(), at);

    const QImage before = picture();
    x11::keys("Left");
    ASSERT_TRUE(mfc::pumpUntil([&] { return frame() == at - 1; }, 5000)) << "Left: one back, at " << frame();
    EXPECT_EQ(dlg.playState, kPaused);
    const QImage back = picture();
    EXPECT_FALSE(back == before) << "the picture one frame back";
    runMovira(dlg, [] { return false; }, 1);  // the status timer ticks
    EXPECT_EQ(dlg.statusText, "暂停");
    EXPECT_EQ(std::atoi(dlg.timeText.c_str()), at - 1) << dlg.timeText;
    shoot(dlg, "keys_stepped_back");
    x11::keys("Right");
    ASSERT_TRUE(mfc::pumpUntil([&] { return frame() == at; }, 5000)) << "Right: one on, at " << frame();
    EXPECT_FALSE(picture() == back);
    shoot(dlg, "keys_stepped_on");
  });
}

}  // namespace
