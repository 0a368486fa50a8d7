// A drop-down list's keys through the X server (run under cmake/run-under-xvfb.sh, the pointer
// parked off the window): the keys that open its list, and a message box its owner shows for a
// choice, whose closing key is the box's alone.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPointer>

#include <QTimer>

#include <string>

#include <mfc/mfc.h>
#include <testsupport/x_server.h>

#include "x_keyboard.h"

namespace combo_keys {

namespace x11 = testsupport::x11;
using mfc::Kind;

constexpr UINT kPickDialog = 9840;
constexpr UINT kPick = 11;
constexpr UINT kText = 12;
// clang-format off
MFC_DIALOG_TEMPLATE({kPickDialog, "pick", 360, 200, mfc::Units::Pixels, 0, {
  {kPick, Kind::DropList, "1\n2\n3", 10, 10, 100, 120, 0},
  {kText, Kind::Edit, "", 130, 10, 160, 22, 0},
  {IDOK, Kind::DefButton, "确定", 10, 160, 80, 26, 0},
  {IDCANCEL, Kind::Button, "退出", 100, 160, 80, 26, 0},
}});
// clang-format on

// A dialog whose drop-down list refuses every choice with a box (as a page that checks a typed
// field before it shows another entry), and whose default button counts its presses.
class PickDlg : public CDialog {
 public:
  PickDlg() : CDialog(kPickDialog) {}
  UINT boxOn = CBN_SELCHANGE;  // the notification that shows the box
  UINT boxType = MB_OK | MB_ICONEXCLAMATION;
  bool place = false;
  int boxes = 0, oks = 0, cancels = 0, selChanges = 0, closeUps = 0, dropDowns = 0;

  BOOL OnInitDialog() override {
    CDialog::OnInitDialog();
    pick()->SetCurSel(0);
    if (place) SetWindowPos(nullptr, 100, 60, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    pick()->SetFocus();
    return FALSE;
  }
  CComboBox* pick() { return static_cast<CComboBox*>(GetDlgItem(kPick)); }
  void refuse() {
    ++boxes;
    AfxMessageBox("IP地址有误", boxType);
    pick()->SetCurSel(0);
  }
  void OnSelChange() {
    ++selChanges;
    if (boxOn == CBN_SELCHANGE) refuse();
  }
  void OnCloseUp() {
    ++closeUps;
    if (boxOn == CBN_CLOSEUP) refuse();
  }
  void OnDropDown() { ++dropDowns; }
  void OnOK() override { ++oks; }
  void OnCancel() override { ++cancels; }
  DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(PickDlg, CDialog)
  ON_CBN_SELCHANGE(kPick, OnSelChange)
  ON_CBN_CLOSEUP(kPick, OnCloseUp)
  ON_CBN_DROPDOWN(kPick, OnDropDown)
END_MESSAGE_MAP()

// Counts the releases of Return the server delivers to this program, whichever window has the
// keyboard: a key's handling is over once its release has come.
class ReturnReleases : public QObject {
 public:
  ReturnReleases() { QCoreApplication::instance()->installEventFilter(this); }
  bool eventFilter(QObject*, QEvent* e) override {
    if (!e->spontaneous() || (e->type() != QEvent::KeyRelease && e->type() != QEvent::KeyPress)) return false;
    auto* k = static_cast<QKeyEvent*>(e);
    if (k->key() != Qt::Key_Return || (k == last_ && k->timestamp() == lastTime_)) return false;
    if (e->type() == QEvent::KeyPress) {
      ++presses;  // X's detectable auto-repeat sends a held key's repeats as presses Qt does not mark
      last_ = k;
      lastTime_ = k->timestamp();
      return false;
    }
    if (k->isAutoRepeat()) return false;
    last_ = k;
    lastTime_ = k->timestamp();
    ++count;
    return false;
  }
  int count = 0;
  int presses = 0;

 private:
  const QKeyEvent* last_ = nullptr;
  quint64 lastTime_ = 0;
};

class XCombo : public xkeyboard::Test {
 protected:
  static ::testing::AssertionResult open(PickDlg& d) {
    if (!d.Create(kPickDialog, nullptr)) return ::testing::AssertionFailure() << "not created";
    d.SetWindowPos(nullptr, 100, 60, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    d.ShowWindow(SW_SHOW);
    if (!hasKeyboard(d.widget())) return ::testing::AssertionFailure() << focusDescription();
    d.pick()->SetFocus();
    if (!mfc::pumpUntil([&] { return CWnd::GetFocus() == d.pick(); }, 3000))
      return ::testing::AssertionFailure() << "the list has no focus";
    return ::testing::AssertionSuccess();
  }
  static QComboBox* comboOf(PickDlg& d) { return qobject_cast<QComboBox*>(d.pick()->widget()); }
  static bool dropped(PickDlg& d) {
    QComboBox* c = comboOf(d);
    return c != nullptr && c->view()->window()->isVisible();
  }
  // The box that has the keyboard, as the server and Qt see it.
  static QMessageBox* boxWithKeyboard() {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (box == nullptr || !box->isVisible() || x11::inputFocus() != static_cast<unsigned long>(box->winId())) return nullptr;
    QWidget* f = QApplication::focusWidget();
    return f != nullptr && f->window() == box ? box : nullptr;
  }
};

// A box its owner shows for a choice from the list, the list dropped or closed, the box shown at
// the selection change or at the list's close, the dialog modal as a settings dialog is: one Return
// closes the box and does nothing else, neither in the owner dialog (its default button) nor a
// second box. Every step runs from the loop that runs then (the dialog's, the box's).
TEST_F(XCombo, TheReturnThatClosesABoxShownForAChoiceIsTheBoxsAlone) {
  struct Case {
    const char* name;
    UINT boxOn;
    const char* choose;  // the key that takes the row Down went to, in the dropped list ("": Down on the closed list)
    bool chooserHeld;    // that key held down until the box has closed
    bool returnHeld;     // the box's Return let go only once the box has closed
    UINT boxType = MB_OK | MB_ICONEXCLAMATION;
  };
  for (const Case& c : {Case{"dropped, Return, selection change", CBN_SELCHANGE, "Return", false, false},
                        Case{"dropped, Return, selection change, box's Return held", CBN_SELCHANGE, "Return", false, true},
                        Case{"dropped, F4 held, selection change", CBN_SELCHANGE, "F4", true, false},
                        // A question whose default button would act on the device.
                        Case{"dropped, Return held, selection change", CBN_SELCHANGE, "Return", true, false,
                             MB_YESNOCANCEL | MB_ICONQUESTION},
                        Case{"dropped, Return held, close-up", CBN_CLOSEUP, "Return", true, false,
                             MB_YESNOCANCEL | MB_ICONQUESTION},
                        Case{"dropped, Return, close-up", CBN_CLOSEUP, "Return", false, false},
                        Case{"dropped, Return, close-up, box's Return held", CBN_CLOSEUP, "Return", false, true},
                        Case{"closed, Down, selection change", CBN_SELCHANGE, "", false, false}}) {
    SCOPED_TRACE(c.name);
    PickDlg d;
    d.boxOn = c.boxOn;
    d.boxType = c.boxType;
    d.place = true;
    ReturnReleases releases;
    const bool byPopup = *c.choose != '\0';
    const int wantReleases = std::string(c.choose) == "Return" ? 2 : 1;
    bool chose = false, boxHadKeyboard = false, closed = false, chooserUp = !c.chooserHeld;
    bool boxOpenThroughTheHold = true;
    int oksAfterBox = -1, boxesAfterBox = -1, chosen = -1;
    std::string stuck;
    auto inDialog = [&] {
      QWidget* f = QApplication::focusWidget();
      return d.widget() != nullptr && QApplication::activeModalWidget() == d.widget() &&
             x11::inputFocus() == static_cast<unsigned long>(d.widget()->winId()) && f != nullptr &&
             f->window() == d.widget();
    };
    xkeyboard::whenReady([&] { return inDialog() && CWnd::GetFocus() == d.pick(); },
                         [&] {
                           if (!byPopup) {
                             chose = true;
                             x11::keys("Down");
                             return;
                           }
                           const QPoint at = comboOf(d)->mapToGlobal(comboOf(d)->rect().center());
                           x11::click(at.x(), at.y());
                           x11::parkPointer();
                           xkeyboard::whenReady([&] { return dropped(d); },
                                                [&] {
                                                  chose = true;
                                                  x11::keys("Down");
                                                  if (c.chooserHeld)
                                                    x11::keyDown(c.choose);
                                                  else
                                                    x11::keys(c.choose);
                                                });
                         });
    xkeyboard::whenReady([&] { return boxWithKeyboard() != nullptr; },
                         [&] {
                           boxHadKeyboard = true;
                           auto boxGone = [] { return qobject_cast<QMessageBox*>(QApplication::activeModalWidget()) == nullptr; };
                           if (c.chooserHeld && std::string(c.choose) == "Return") {
                             // The Return that chose is held on over the box: its repeats are not the
                             // box's. A fresh press after its release closes the box.
                             const int before = releases.presses;
                             xkeyboard::whenReady([&, before, boxGone] { return releases.presses >= before + 5 || boxGone(); },
                                                  [&, boxGone] {
                                                    boxOpenThroughTheHold = !boxGone();
                                                    x11::keyUp("Return");
                                                    chooserUp = true;
                                                    xkeyboard::whenReady([&, boxGone] { return releases.count >= 1 || boxGone(); },
                                                                         [] { x11::keys("Return"); });
                                                  });
                             return;
                           }
                           if (c.chooserHeld)
                             xkeyboard::whenReady(boxGone, [&] {
                               x11::keyUp(c.choose);
                               chooserUp = true;
                             });
                           if (!c.returnHeld) {
                             x11::keys("Return");
                             return;
                           }
                           x11::keyDown("Return");
                           xkeyboard::whenReady(boxGone, [] { x11::keyUp("Return"); });
                         });
    // The box's Return has come and gone: what it did is done. The dialog's next Return is its
    // default button's.
    xkeyboard::whenReady([&] { return boxHadKeyboard && chooserUp && releases.count >= wantReleases && inDialog(); },
                         [&] {
                           oksAfterBox = d.oks;
                           boxesAfterBox = d.boxes;
                           x11::keys("Return");
                           xkeyboard::whenReady([&] { return d.oks > oksAfterBox; }, [&] {
                             closed = true;
                             chosen = d.pick()->GetCurSel();
                             d.EndDialog(IDABORT);
                           });
                         });
    // Only for a test that goes wrong: whatever is open closes.
    QTimer::singleShot(20000, [&] {
      if (closed) return;
      stuck = focusDescription();
      if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) box->done(0);
      QTimer::singleShot(0, [&] { d.EndDialog(IDABORT); });
    });
    d.DoModal();
    ASSERT_TRUE(closed) << "stuck: " << stuck << ", chose " << chose << ", box " << boxHadKeyboard << ", boxes "
                        << d.boxes << ", oks " << d.oks << ", releases " << releases.count;
    EXPECT_TRUE(boxOpenThroughTheHold) << "the held Return that chose answered the box";
    EXPECT_EQ(boxesAfterBox, 1);
    EXPECT_EQ(oksAfterBox, 0) << "the Return that closed the box pressed the dialog's default button too";
    EXPECT_EQ(d.oks, 1);
    EXPECT_EQ(d.boxes, 1);
    EXPECT_EQ(d.cancels, 0);
    if (c.boxOn == CBN_SELCHANGE) EXPECT_EQ(chosen, 0) << "the refused choice stays refused";
  }
}

// A closed drop-down list opens by F4, Alt+Down and Alt+Up, as on Windows; Space, a character the
// list has no item for, leaves it closed and its choice alone.
TEST_F(XCombo, AClosedListOpensByF4AndAltArrowsNotBySpace) {
  struct Case {
    const char* keys;
    bool opens;
  };
  for (const Case& c : {Case{"F4", true}, Case{"alt+Down", true}, Case{"alt+Up", true}, Case{"space", false}}) {
    SCOPED_TRACE(c.keys);
    PickDlg d;
    ASSERT_TRUE(open(d));
    x11::keys(c.keys);
    if (c.opens) {
      ASSERT_TRUE(mfc::pumpUntil([&] { return dropped(d); }, 5000));
      EXPECT_EQ(d.dropDowns, 1);
      // The same key again closes it, the choice unchanged.
      x11::keys(c.keys);
      EXPECT_TRUE(mfc::pumpUntil([&] { return !dropped(d) && d.closeUps == 1; }, 5000));
    } else {
      // Type into the edit after: once that text is in, the Space before it has been handled.
      x11::keys("Tab");
      ASSERT_TRUE(mfc::pumpUntil([&] { return CWnd::GetFocus() == d.GetDlgItem(kText); }, 5000))
          << "the list took the Tab: it is dropped";
      EXPECT_TRUE(typesInto(d.GetDlgItem(kText), "ok", "ok"));
      EXPECT_EQ(d.dropDowns, 0);
    }
    EXPECT_FALSE(dropped(d));
    EXPECT_EQ(d.pick()->GetCurSel(), 0);
    EXPECT_EQ(d.selChanges, 0);
    EXPECT_EQ(d.oks + d.cancels, 0);
    d.DestroyWindow();
  }
}

}  // namespace combo_keys
