// A hold ends with the focus or the mouse, as on Windows: the control that loses the keyboard hears
// WM_KILLFOCUS and the one that gains it WM_SETFOCUS; the pressed control that loses the mouse
// before its release hears WM_CAPTURECHANGED. A hold button (a camera turning while it is held)
// that stops on either is never left running. Keys and the pointer go through the X server
// (run under cmake/run-under-xvfb.sh), the pointer parked off the window between steps.
#include <gtest/gtest.h>

#include <QApplication>
#include <QGuiApplication>
#include <QWidget>

#include <functional>
#include <string>

#include <mfc/mfc.h>
#include <testsupport/x_server.h>

namespace {

namespace x11 = testsupport::x11;
using mfc::Kind;

constexpr UINT kHoldDlg = 9701;
constexpr UINT kOtherDlg = 9702;
constexpr UINT kHold = 21;
constexpr UINT kNext = 22;
// clang-format off
MFC_DIALOG_TEMPLATE({kHoldDlg, "hold", 320, 160, mfc::Units::Pixels, 0, {
  {kHold, Kind::Button, "按住", 20, 20, 90, 30, 0},
  {kNext, Kind::Button, "下一个", 130, 20, 90, 30, 0},
}});
MFC_DIALOG_TEMPLATE({kOtherDlg, "other", 200, 100, mfc::Units::Pixels, 0, {
  {IDCANCEL, Kind::Button, "退出", 100, 60, 80, 26, 0},
}});
// clang-format on

// Starts on its press (the mouse's or a first Space), stops on the release or on losing the focus
// or the mouse; what it heard, in order: D/U the mouse, S/R Space, K WM_KILLFOCUS, C
// WM_CAPTURECHANGED.
class HoldButton : public CButton {
 public:
  std::string heard;
  int starts = 0;
  int stops = 0;
  CWnd* focusTo = nullptr;  // what WM_KILLFOCUS named

 protected:
  void start() {
    if (held_) return;
    held_ = true;
    ++starts;
  }
  void stop() {
    if (!held_) return;
    held_ = false;
    ++stops;
  }
  void OnLButtonDown(UINT, CPoint) {
    heard += 'D';
    start();
  }
  void OnLButtonUp(UINT, CPoint) {
    heard += 'U';
    stop();
  }
  void OnKillFocus(CWnd* next) {
    heard += 'K';
    focusTo = next;
    stop();
  }
  void OnCaptureChanged(CWnd*) {
    heard += 'C';
    stop();
  }
  BOOL PreTranslateMessage(MSG* msg) override {
    if (msg->wParam == VK_SPACE && msg->message == WM_KEYDOWN && (msg->lParam & 0x40000000) == 0) {
      heard += 'S';
      start();
    } else if (msg->wParam == VK_SPACE && msg->message == WM_KEYUP) {
      heard += 'R';
      stop();
    }
    return CButton::PreTranslateMessage(msg);
  }
  DECLARE_MESSAGE_MAP()

 private:
  bool held_ = false;
};

BEGIN_MESSAGE_MAP(HoldButton, CButton)
  ON_WM_LBUTTONDOWN()
  ON_WM_LBUTTONUP()
  ON_WM_KILLFOCUS()
  ON_WM_CAPTURECHANGED()
END_MESSAGE_MAP()

// The next button notes the focus it gains.
class FocusButton : public CButton {
 public:
  CWnd* focusFrom = reinterpret_cast<CWnd*>(1);  // what WM_SETFOCUS named; 1: none came

 protected:
  void OnSetFocus(CWnd* previous) { focusFrom = previous; }
  DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(FocusButton, CButton)
  ON_WM_SETFOCUS()
END_MESSAGE_MAP()

class HoldDlg : public CDialog {
 public:
  HoldDlg() : CDialog(kHoldDlg) {}
  HoldButton hold;
  FocusButton next;

 protected:
  void DoDataExchange(CDataExchange* dx) override {
    CDialog::DoDataExchange(dx);
    DDX_Control(dx, kHold, hold);
    DDX_Control(dx, kNext, next);
  }
};

class XHold : public ::testing::Test {
 protected:
  void SetUp() override {
    mfc::ensureApplication();
    ASSERT_EQ(QGuiApplication::platformName(), "xcb") << "run under cmake/run-under-xvfb.sh";
    ASSERT_TRUE(x11::available());
    x11::parkPointer();
    x11::autoRepeat(true);
    ASSERT_TRUE(d.Create(kHoldDlg, nullptr));
    d.SetWindowPos(nullptr, 100, 60, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    d.ShowWindow(SW_SHOW);
    ASSERT_TRUE(mfc::pumpUntil(
        [&] {
          QWidget* f = QApplication::focusWidget();
          return x11::inputFocus() == static_cast<unsigned long>(d.widget()->winId()) && f != nullptr &&
                 f->window() == d.widget();
        },
        5000))
        << "the dialog has no keyboard";
    d.hold.SetFocus();
    ASSERT_TRUE(mfc::pumpUntil([&] { return CWnd::GetFocus() == &d.hold; }, 3000));
    d.hold.heard.clear();
  }
  void TearDown() override {
    other.DestroyWindow();
    d.DestroyWindow();
  }
  // The left button pressed on the hold button and kept down, `dx` from its centre (presses in
  // one place in quick succession would make a double click).
  void pressHold(int dx) {
    RECT r{};
    d.hold.GetWindowRect(&r);
    x11::pointerTo((r.left + r.right) / 2 + dx, (r.top + r.bottom) / 2);
    x11::buttonDown();
    ASSERT_TRUE(mfc::pumpUntil([&] { return d.hold.starts == 1; }, 5000)) << d.hold.heard;
  }

 public:
  HoldDlg d;
  CDialog other;
};

// Space held, then Tab: the button hears WM_KILLFOCUS naming the next control, which hears
// WM_SETFOCUS naming it, and the hold ends before Space is let go; the release adds nothing.
TEST_F(XHold, SpaceHeldThenTabEndsTheHoldByTheFocusLeaving) {
  x11::keyDown("space");
  ASSERT_TRUE(mfc::pumpUntil([&] { return d.hold.starts == 1; }, 5000)) << d.hold.heard;
  x11::keys("Tab");
  EXPECT_TRUE(mfc::pumpUntil([&] { return d.hold.stops == 1; }, 5000)) << "the hold outlived the focus: " << d.hold.heard;
  x11::keyUp("space");
  mfc::processEvents(100);
  EXPECT_EQ(d.hold.heard, "SK");
  EXPECT_EQ(d.hold.focusTo, &d.next);
  EXPECT_EQ(d.next.focusFrom, &d.hold);
  EXPECT_EQ(d.hold.starts, 1);
  EXPECT_EQ(d.hold.stops, 1);
}

// The mouse held on the button, and then the mouse is taken from it some other way than its own
// release: the button hears WM_CAPTURECHANGED (after WM_KILLFOCUS where the focus leaves too) and
// the hold ends while the button is still down; the release adds no second stop.
TEST_F(XHold, TheMouseHeldEndsTheHoldWhenTheCaptureGoes) {
  struct Case {
    const char* what;
    std::function<void(XHold&)> take;
    const char* heard;  // between the press and the release
  };
  const Case cases[] = {
      // (not x11::keys: its --clearmodifiers lets the mouse button go first)
      {"Tab", [](XHold&) { x11::keyDown("Tab"); x11::keyUp("Tab"); }, "DKC"},
      {"a window opens", [](XHold& t) {
         ASSERT_TRUE(t.other.Create(kOtherDlg, nullptr));
         t.other.ShowWindow(SW_SHOW);
       }, "DC"},
      {"the button is disabled", [](XHold& t) { t.d.hold.EnableWindow(FALSE); }, "DKC"},
      {"the window is hidden", [](XHold& t) { t.d.ShowWindow(SW_HIDE); }, "DC"},
  };
  int dx = -30;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    d.hold.starts = d.hold.stops = 0;
    d.hold.heard.clear();
    pressHold(dx);
    dx += 15;
    c.take(*this);
    EXPECT_TRUE(mfc::pumpUntil([&] { return d.hold.stops == 1; }, 5000)) << "the hold outlived the capture: " << d.hold.heard;
    // The focus may follow (a window opened takes it): what came first is the capture's end.
    EXPECT_EQ(d.hold.heard.substr(0, std::string(c.heard).size()), c.heard);
    x11::buttonUp();
    x11::parkPointer();
    // The release handled before what follows (a late one would be heard in the next case); the
    // hidden window, the last case, hears none.
    const bool last = &c == &cases[std::size(cases) - 1];
    if (last)
      mfc::processEvents(100);
    else
      ASSERT_TRUE(mfc::pumpUntil([] { return QGuiApplication::mouseButtons() == Qt::NoButton; }, 5000));
    EXPECT_EQ(d.hold.starts, 1);
    EXPECT_EQ(d.hold.stops, 1);
    if (last) break;
    // Back as it was for the next case: no other window, the button enabled and focused.
    other.DestroyWindow();
    d.hold.EnableWindow(TRUE);
    ASSERT_TRUE(mfc::pumpUntil([&] { return x11::inputFocus() == static_cast<unsigned long>(d.widget()->winId()); }, 5000));
    d.hold.SetFocus();
    ASSERT_TRUE(mfc::pumpUntil([&] { return CWnd::GetFocus() == &d.hold; }, 3000));
  }
}

}  // namespace
