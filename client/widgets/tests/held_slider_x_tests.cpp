// A position slider that a timer keeps up to date, dragged by the X pointer as a person drags it
// (run under cmake/run-under-xvfb.sh).
#include <widgets/held_slider.h>

#include <gtest/gtest.h>

#include <QApplication>
#include <QGuiApplication>
#include <QWidget>

#include <cstdlib>
#include <vector>

#include <mfc/simulate.h>
#include <testsupport/x_server.h>

namespace {

namespace x11 = testsupport::x11;
using mfc::Kind;

constexpr UINT kPlayer = 9211;
constexpr UINT kProgress = 1001;
constexpr UINT_PTR kTick = 1;
// clang-format off
MFC_DIALOG_TEMPLATE({kPlayer, "player", 420, 100, mfc::Units::Pixels, 0, {
  {kProgress, Kind::Slider, "", 10, 30, 400, 30, mfc::kNoTickMarks},
}});
// clang-format on

// A playing page: its timer shows the play position unless the user holds the thumb, and the
// release seeks to where the user let go.
class PlayerDlg : public CDialog {
 public:
  PlayerDlg() : CDialog(kPlayer) {}
  client::HeldSlider progress;
  int playing = 10;
  std::vector<int> seeks;
  int ticks = 0;
  int ticksHeld = 0;
  void DoDataExchange(CDataExchange* dx) override {
    CDialog::DoDataExchange(dx);
    DDX_Control(dx, kProgress, progress);
  }
  BOOL OnInitDialog() override {
    CDialog::OnInitDialog();
    progress.SetRange(0, 100);
    progress.SetPos(playing);
    SetTimer(kTick, 40);
    return TRUE;
  }
  void OnTimer(UINT_PTR) {
    ++ticks;
    if (progress.Held()) ++ticksHeld;
    progress.ShowPos(playing);
  }
  void OnHScroll(UINT code, UINT, CScrollBar*) {
    if (progress.Scrolled(code)) {
      seeks.push_back(progress.GetPos());
      playing = progress.GetPos();
    }
  }
  DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(PlayerDlg, CDialog)
  ON_WM_TIMER()
  ON_WM_HSCROLL()
END_MESSAGE_MAP()

// Dragged by the pointer from 10 % to 60 % while the timer runs, in even steps or in one move
// held over several ticks, the thumb stays under the pointer (the timer leaves it alone) and the
// one seek at the release is to 60 %.
TEST(HeldSliderX, ThumbDraggedByThePointerSeeksOnceToWhereThePointerLetGo) {
  mfc::ensureApplication();
  ASSERT_EQ(QGuiApplication::platformName(), "xcb") << "run under cmake/run-under-xvfb.sh";
  ASSERT_TRUE(x11::available());
  for (const int steps : {12, 1}) {
    SCOPED_TRACE(steps);
    x11::parkPointer();
    PlayerDlg d;
    ASSERT_TRUE(d.Create(kPlayer, nullptr));
    d.SetWindowPos(nullptr, 100, 100, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    d.ShowWindow(SW_SHOW);
    ASSERT_TRUE(mfc::pumpUntil([&] { return d.widget()->isVisible() && d.ticks > 2; }, 5000));
    namespace sim = mfc::simulate;
    const POINT thumb = sim::sliderThumb(d.progress), end = sim::sliderPointOf(d.progress, 60);
    const QPoint from = d.progress.widget()->mapToGlobal(QPoint(thumb.x, thumb.y));
    const QPoint to = d.progress.widget()->mapToGlobal(QPoint(end.x, end.y));
    std::vector<int> missed;  // the moves after which the thumb was not under the pointer
    int event = 0;
    x11::drag(from.x(), from.y(), to.x(), to.y(), steps, [&] {
      const int move = ++event - 2;  // the pointer placed, the button pressed, then the moves
      if (move < 1 || move > steps) {
        mfc::processEvents(30);
        return;
      }
      const int want = 10 + 50 * move / steps;
      if (!mfc::pumpUntil([&] { return std::abs(d.progress.GetPos() - want) <= 1; }, 3000)) missed.push_back(move);
      // Held still at the end over ticks of the timer.
      if (const int ticks = d.ticksHeld; move == steps) mfc::pumpUntil([&] { return d.ticksHeld >= ticks + 3; }, 3000);
    });
    x11::parkPointer();
    ASSERT_TRUE(mfc::pumpUntil([&] { return !d.seeks.empty(); }, 3000));
    mfc::processEvents(100);
    EXPECT_TRUE(missed.empty()) << ::testing::PrintToString(missed);
    EXPECT_GE(d.ticksHeld, 3) << "the timer ticked while the thumb was held";
    ASSERT_EQ(d.seeks.size(), 1u);
    EXPECT_NEAR(d.seeks[0], 60, 1);
    d.DestroyWindow();
  }
}

}  // namespace
