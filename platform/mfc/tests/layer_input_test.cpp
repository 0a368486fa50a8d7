// The layer as a user meets it: input sent to the widget under the pointer (what Qt's own
// dispatch picks), with the placement and notification rules of the Windows controls.
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QFileDialog>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QElapsedTimer>
#include <QItemSelectionModel>
#include <QListView>
#include <QTimer>

#include <string>
#include <vector>

#include <mfc/check_boxes.h>
#include <mfc/simulate.h>

#include "test_dialogs.h"

namespace {

using mfc::Kind;
// Drives dialogs built from in-code templates with synthetic Qt input and checks what their
// handlers and windows show afterwards. Most tests create a dialog by template id, show it, send
// events through the helpers below, QTest or mfc::simulate, and compare a counter or a list of
// strings that the message-map handlers filled. Since handlers write down state at the moment they
// run, those lists pin the order of notifications as well as their content. The file chooser tests
// work differently: a timer plays the user inside a real QFileDialog while the request is running.
constexpr UINT kComboDialog = 9101;
constexpr UINT kCombo = 1101;
constexpr UINT kBelow = 1102;
constexpr UINT kMoved = 1103;

// clang-format off
MFC_DIALOG_TEMPLATE({kComboDialog, "combo", 300, 260, mfc::Units::Pixels, 0, {
  {kBelow, Kind::Button, "below", 10, 40, 120, 24, 0},
  {kCombo, Kind::DropList, "a\nb\nc\nd\ne\nf\ng\nh\ni\nj\nk\nl", 10, 10, 120, 110, 0},
  {kMoved, Kind::DropList, "x\ny", 150, 10, 120, 24, 0},
}});
// clang-format on

// The widget Qt's dispatch gives a mouse event at a point of a window (the deepest child that
// takes mouse input there), and the point in its coordinates.
QWidget* userWidgetAt(QWidget* top, QPoint at, QPoint* local) {
  QWidget* w = top->childAt(at);
  // childAt gives null where no child takes the point, and the window itself then receives the
  // event.
  if (w == nullptr) w = top;
  *local = w->mapFrom(top, at);
  return w;
}

// The target is looked up afresh for each event, with no mouse grab as in a real drag, so a press,
// move and release reach the same widget only if their points lie over the same one. The buttons
// argument is the state after the event, so callers pass Qt::NoButton for a release; a move has no
// causing button, whatever the caller gives.
void userMouse(QWidget* top, QEvent::Type type, QPoint at, Qt::MouseButtons buttons = Qt::LeftButton,
             Qt::KeyboardModifiers mods = {}, Qt::MouseButton button = Qt::LeftButton) {
  QPoint local;
  QWidget* w = userWidgetAt(top, at, &local);
  QMouseEvent e(type, QPointF(local), QPointF(w->mapToGlobal(local)), type == QEvent::MouseMove ? Qt::NoButton : button,
                buttons, mods);
  // sendEvent delivers at once and does not take ownership, so the event can live on the stack and
  // the handlers have run when this returns.
  QApplication::sendEvent(w, &e);
}

void userClick(QWidget* top, QPoint at, Qt::KeyboardModifiers mods = {}) {
  userMouse(top, QEvent::MouseButtonPress, at, Qt::LeftButton, mods);
  userMouse(top, QEvent::MouseButtonRelease, at, Qt::NoButton, mods);
}

// Qt replaces the second press of a double click with MouseButtonDblClick, so the sequence is
// press, release, double click, release.
void userDoubleClick(QWidget* top, QPoint at) {
  userClick(top, at);
  userMouse(top, QEvent::MouseButtonDblClick, at);
  userMouse(top, QEvent::MouseButtonRelease, at, Qt::NoButton);
}

class ComboDlg : public CDialog {
 public:
  ComboDlg() : CDialog(kComboDialog) {}
  int belowClicks = 0;
  void OnBelow() { ++belowClicks; }
  DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(ComboDlg, CDialog)
  ON_BN_CLICKED(kBelow, OnBelow)
END_MESSAGE_MAP()

TEST(DropDownCombo, TheGivenHeightIsTheListsAndTheFieldCoversNoNeighbour) {
  // Declared before the dialog so that it is destroyed after it, on an early ASSERT return too.
  mfc::ScriptedPrompts prompts;
  ComboDlg dlg;
  ASSERT_TRUE(dlg.Create(kComboDialog, nullptr));
  dlg.ShowWindow(SW_SHOW);
  auto* combo = static_cast<CComboBox*>(dlg.GetDlgItem(kCombo));
  // A widget of another class gives null here, and the assertion below stops the test before it is
  // used.
  auto* field = dynamic_cast<QComboBox*>(combo->widget());
  ASSERT_NE(field, nullptr);
  CRect r;
  combo->GetWindowRect(&r);
  EXPECT_LE(r.Height(), field->sizeHint().height());
  // The template puts the field's top at y 10 and the button's at y 40, so a field shorter than 30
  // ends above the button.
  EXPECT_LT(r.Height(), 30);

  // The button laid below the field, under the combo's given height, takes the click.
  userClick(dlg.widget(), QPoint(60, 52));
  // The point (60,52) lies in the button (y 40 to 64) and also in the combo's template rectangle
  // (y 10 to 120). The count reaches 1 only if the combo's window does not take up its full
  // template height.
  EXPECT_EQ(dlg.belowClicks, 1);

  // The dropped list is bounded by the given height.
  combo->ShowDropDown(TRUE);
  // The view sits inside a popup window of its own, and the height to check is that window's, not
  // the view's.
  QWidget* popup = field->view()->window();
  ASSERT_TRUE(popup->isVisible());
  // The 110 pixels of the template cover field and list together: a field 24 high leaves at most
  // 86 for the popup. Twelve entries of, say, 16 pixels would want 192, so the limit has something
  // to cut.
  EXPECT_LE(popup->height(), 110 - r.Height());
  // The lower bound keeps a collapsed popup from passing the check above; at least one row has to
  // fit.
  EXPECT_GE(popup->height(), field->view()->sizeHintForRow(0));
  combo->ShowDropDown(FALSE);

  // MoveWindow and SetWindowPos give the list's height too.
  CWnd* moved = dlg.GetDlgItem(kMoved);
  // The height of 200 here, and 300 in the later call, must not change the closed field, which
  // stays as high as the first combo's. The width is applied as given.
  moved->MoveWindow(150, 60, 120, 200);
  CRect m;
  moved->GetWindowRect(&m);
  EXPECT_EQ(m.Height(), r.Height());
  EXPECT_EQ(m.Width(), 120);
  moved->SetWindowPos(nullptr, 150, 100, 100, 300, SWP_NOZORDER);
  moved->GetWindowRect(&m);
  EXPECT_EQ(m.Height(), r.Height());
  EXPECT_EQ(m.Width(), 100);
  dlg.DestroyWindow();
}


// --- statics, frames and group boxes --------------------------------------------------------

constexpr UINT kMouseDialog = 9102;
// The frame covers x 10 to 186 and y 10 to 154, so the double click and both ends of the drag in
// the test fall inside it.
constexpr UINT kPicture = 1111;
constexpr UINT kLabel = 1112;
constexpr UINT kGroup = 1113;

// clang-format off
MFC_DIALOG_TEMPLATE({kMouseDialog, "mouse", 400, 300, mfc::Units::Pixels, 0, {
  {kGroup, Kind::GroupBox, "group", 200, 150, 180, 120, 0},
  {kPicture, Kind::Frame, "", 10, 10, 176, 144, mfc::kBorder},
  {kLabel, Kind::Static, "label", 220, 180, 100, 20, 0},
}});
// clang-format on

class MouseDlg : public CDialog {
 public:
  MouseDlg() : CDialog(kMouseDialog) {}
  std::vector<std::string> seen;
  // Builds entries such as "down 20,30 ctrl left", with ctrl always before left because the
  // expected strings depend on that order. A release carries no left, since the button is already
  // up in its flags.
  void note(const char* what, UINT flags, CPoint p) {
    seen.push_back(std::string(what) + " " + std::to_string(p.x) + "," + std::to_string(p.y) +
                   ((flags & MK_CONTROL) ? " ctrl" : "") + ((flags & MK_LBUTTON) ? " left" : ""));
  }
  void OnLButtonDown(UINT f, CPoint p) { note("down", f, p); }
  void OnLButtonUp(UINT f, CPoint p) { note("up", f, p); }
  void OnLButtonDblClk(UINT f, CPoint p) { note("dbl", f, p); }
  void OnMouseMove(UINT f, CPoint p) { note("move", f, p); }
  DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(MouseDlg, CDialog)
  ON_WM_LBUTTONDOWN()
  ON_WM_LBUTTONUP()
  ON_WM_LBUTTONDBLCLK()
  ON_WM_MOUSEMOVE()
END_MESSAGE_MAP()

TEST(TransparentControls, TheDialogGetsTheMouseOverFramesLabelsAndGroupBoxes) {
  mfc::ScriptedPrompts prompts;
  MouseDlg dlg;
  ASSERT_TRUE(dlg.Create(kMouseDialog, nullptr));
  dlg.ShowWindow(SW_SHOW);
  QWidget* top = dlg.widget();
  // A double click and a Ctrl+drag over the picture frame, as Qt dispatches them.
  userDoubleClick(top, QPoint(50, 60));
  userMouse(top, QEvent::MouseButtonPress, QPoint(20, 30), Qt::LeftButton, Qt::ControlModifier);
  userMouse(top, QEvent::MouseMove, QPoint(80, 90), Qt::LeftButton, Qt::ControlModifier);
  userMouse(top, QEvent::MouseButtonRelease, QPoint(80, 90), Qt::NoButton, Qt::ControlModifier);
  EXPECT_EQ(dlg.seen, (std::vector<std::string>{"down 50,60 left", "up 50,60", "dbl 50,60 left", "up 50,60",
                                                "down 20,30 ctrl left", "move 80,90 ctrl left", "up 80,90 ctrl"}));
  // Inside a group box, and over a label even when the event is sent to the label itself.
  dlg.seen.clear();
  // This point is inside the group box (200,150 to 380,270) but below the label, which ends at y
  // 200, so only the group box could get in the way.
  userClick(top, QPoint(300, 250));
  QWidget* label = dlg.GetDlgItem(kLabel)->widget();
  // The first element spells out std::pair, which fixes the list's element type and lets the
  // others be plain braces.
  for (auto [type, buttons] : {std::pair{QEvent::MouseButtonPress, Qt::LeftButton}, {QEvent::MouseButtonRelease, Qt::NoButton},
                               {QEvent::MouseButtonDblClick, Qt::LeftButton}, {QEvent::MouseButtonRelease, Qt::NoButton}}) {
    // Sent straight to the label, bypassing the lookup by position. The label stands at (220,180),
    // so its local point (5,5) must reach the dialog as (225,185).
    QMouseEvent e(type, QPointF(5, 5), QPointF(label->mapToGlobal(QPoint(5, 5))), Qt::LeftButton, buttons, {});
    QApplication::sendEvent(label, &e);
  }
  EXPECT_EQ(dlg.seen, (std::vector<std::string>{"down 300,250 left", "up 300,250", "down 225,185 left", "up 225,185",
                                                "dbl 225,185 left", "up 225,185"}));
  dlg.DestroyWindow();
}

// --- check boxes in lists and trees ---------------------------------------------------------

constexpr UINT kCheckDialog = 9103;
constexpr UINT kChecks = 1121;
constexpr UINT kCheckTree = 1122;

// clang-format off
MFC_DIALOG_TEMPLATE({kCheckDialog, "checks", 420, 260, mfc::Units::Pixels, 0, {
  {kChecks, Kind::Report, "", 10, 10, 190, 200, mfc::kCheckBoxes},
  {kCheckTree, Kind::Tree, "", 210, 10, 190, 200, mfc::kCheckBoxes},
}});
// clang-format on

class CheckDlg : public CDialog {
 public:
  CheckDlg() : CDialog(kCheckDialog) {}
  CListCtrl list;
  CTreeCtrl tree;
  std::vector<std::string> events;
  // The tree's handler returns this as its NM_CLICK result; non-zero asks the control to leave the
  // box as it is.
  LRESULT treeClickAnswer = 0;
  // The result given to LVN_ITEMCHANGING; TRUE refuses the change, so no "changed" entry should
  // follow.
  LRESULT changingAnswer = 0;
  void DoDataExchange(CDataExchange* dx) override {
    // Binds the members to the controls the template created. The fixture uses both right after
    // Create, so this exchange has to run during creation.
    DDX_Control(dx, kChecks, list);
    DDX_Control(dx, kCheckTree, tree);
  }
  // One digit per row from the top: "010" means only row 1 is checked. Handlers call it while they
  // run, so each entry shows whether the box had already changed at that moment.
  std::string listChecks() {
    std::string s;
    for (int i = 0; i < list.GetItemCount(); ++i) s += list.GetCheck(i) ? '1' : '0';
    return s;
  }
  void OnListClick(NMHDR*, LRESULT*) { events.push_back("click " + listChecks()); }
  void OnListKey(NMHDR* h, LRESULT*) {
    events.push_back("key " + std::to_string(reinterpret_cast<NMLVKEYDOWN*>(h)->wVKey) + " " + listChecks());
  }
  void OnChanging(NMHDR* h, LRESULT* r) {
    auto* nm = reinterpret_cast<NMLISTVIEW*>(h);
    // The state image index sits in bits 12 to 15, with 1 for an unchecked box and 2 for a checked
    // one: 0x2000 masked and shifted gives 2, so "1>2" means being checked. Unlike OnChanged,
    // nothing is filtered here, so changes of selection or focus that are announced get an entry
    // too; tests clear the list after label clicks for that reason.
    events.push_back("changing " + std::to_string(nm->iItem) + " " + std::to_string((nm->uOldState & LVIS_STATEIMAGEMASK) >> 12) +
                     ">" + std::to_string((nm->uNewState & LVIS_STATEIMAGEMASK) >> 12) + " " + listChecks());
    *r = changingAnswer;
  }
  void OnChanged(NMHDR* h, LRESULT*) {
    auto* nm = reinterpret_cast<NMLISTVIEW*>(h);
    if ((nm->uNewState & LVIS_STATEIMAGEMASK) == (nm->uOldState & LVIS_STATEIMAGEMASK)) return;  // selection only
    events.push_back("changed " + std::to_string(nm->iItem) + " " + std::to_string((nm->uOldState & LVIS_STATEIMAGEMASK) >> 12) +
                     ">" + std::to_string((nm->uNewState & LVIS_STATEIMAGEMASK) >> 12) + " " + listChecks());
  }
  void OnTreeClick(NMHDR*, LRESULT* r) {
    // Reads the box before the control acts on the answer, so the entry holds the state from
    // before the click.
    events.push_back("tclick " + std::to_string(tree.GetCheck(tree.GetRootItem())));
    *r = treeClickAnswer;
  }
  void OnTreeKey(NMHDR* h, LRESULT*) {
    events.push_back("tkey " + std::to_string(reinterpret_cast<NMTVKEYDOWN*>(h)->wVKey) + " " +
                     std::to_string(tree.GetCheck(tree.GetSelectedItem())));
  }
  DECLARE_MESSAGE_MAP()
};

// The list and the tree both send NM_CLICK; the control id in each entry decides which handler
// gets it.
BEGIN_MESSAGE_MAP(CheckDlg, CDialog)
  ON_NOTIFY(NM_CLICK, kChecks, OnListClick)
  ON_NOTIFY(LVN_KEYDOWN, kChecks, OnListKey)
  ON_NOTIFY(LVN_ITEMCHANGING, kChecks, OnChanging)
  ON_NOTIFY(LVN_ITEMCHANGED, kChecks, OnChanged)
  ON_NOTIFY(NM_CLICK, kCheckTree, OnTreeClick)
  ON_NOTIFY(TVN_KEYDOWN, kCheckTree, OnTreeKey)
END_MESSAGE_MAP()

struct CheckBoxes : ::testing::Test {
  mfc::ScriptedPrompts prompts;
  CheckDlg dlg;
  void SetUp() override {
    ASSERT_TRUE(dlg.Create(kCheckDialog, nullptr));
    dlg.ShowWindow(SW_SHOW);
    dlg.list.InsertColumn(0, "name", LVCFMT_LEFT, 150);
    for (int i = 0; i < 3; ++i) dlg.list.InsertItem(i, ("row" + std::to_string(i)).c_str());
    // Gives the starting pattern "010", so the tests have both a checked and an unchecked row to
    // toggle. The first test compares the events without clearing them, so it passes only if this
    // setup leaves no entry behind.
    dlg.list.SetCheck(1, TRUE);
    dlg.tree.InsertItem("channel");
    mfc::processEvents();
  }
  void TearDown() override { dlg.DestroyWindow(); }
  // A point of the dialog on a row's check box (found through the list's hit test) or its label.
  QPoint onRow(int row, bool onBox) {
    auto* t = dynamic_cast<QTableWidget*>(dlg.list.widget());
    const QRect cell = t->visualRect(t->model()->index(row, 0));
    // visualRect answers in viewport coordinates while the hit test takes the list's own, and the
    // header shifts the two apart; mapTo adds that offset.
    const int y = t->viewport()->mapTo(t, cell.center()).y();
    for (int x = 0; x < t->width(); ++x) {
      UINT flags = 0;
      // Scans from the left for the first x whose hit matches the wanted part. For a box, 2 pixels
      // more step in from its edge: a first hit at x 4 gives 6. For a label, the first match may
      // lie left of the box, so 40 pixels more carry the point past it.
      if (dlg.list.HitTest(CPoint(x, y), &flags) == row && ((flags & LVHT_ONITEMSTATEICON) != 0) == onBox)
        return dlg.list.widget()->mapTo(dlg.widget(), QPoint(onBox ? x + 2 : x + 40, y));
    }
    // The ASSERT macros cannot be used in a function that returns a value, so this records a
    // failure and the caller goes on with the point (0,0).
    ADD_FAILURE() << "no such point on row " << row;
    return {};
  }
  QPoint onTreeBox() {
    HTREEITEM item = dlg.tree.GetRootItem();
    RECT r{};
    // FALSE asks for the whole line instead of the text alone; the box lies left of the text and
    // the scan would miss it otherwise.
    dlg.tree.GetItemRect(item, &r, FALSE);
    const int y = (r.top + r.bottom) / 2;
    for (int x = r.left; x < r.right; ++x) {
      UINT flags = 0;
      if (dlg.tree.HitTest(CPoint(x, y), &flags) == item && (flags & TVHT_ONITEMSTATEICON) != 0)
        return dlg.tree.widget()->mapTo(dlg.widget(), QPoint(x + 2, y));
    }
    ADD_FAILURE() << "no box";
    return {};
  }
};

TEST_F(CheckBoxes, AClickOnAListsBoxNotifiesThenTogglesThenReportsTheStateImage) {
  userClick(dlg.widget(), onRow(0, true));
  // The first two entries still show "010" and only the last shows "110": the click and the
  // question come before the toggle, the report after it.
  EXPECT_EQ(dlg.events, (std::vector<std::string>{"click 010", "changing 0 1>2 010", "changed 0 1>2 110"}));
  dlg.events.clear();
  userClick(dlg.widget(), onRow(1, true));
  EXPECT_EQ(dlg.listChecks(), "100");
  // A click on the label leaves the box; an answer of TRUE to LVN_ITEMCHANGING keeps it.
  userClick(dlg.widget(), onRow(2, false));
  EXPECT_EQ(dlg.listChecks(), "100");
  dlg.changingAnswer = TRUE;
  dlg.events.clear();
  userClick(dlg.widget(), onRow(2, true));
  // With the change refused, the sequence stops after "changing" and row 2 stays unchecked.
  EXPECT_EQ(dlg.events, (std::vector<std::string>{"click 100", "changing 2 1>2 100"}));
  EXPECT_EQ(dlg.listChecks(), "100");
}

TEST_F(CheckBoxes, SpaceSendsTheKeyFirstThenToggles) {
  userClick(dlg.widget(), onRow(1, false));  // row 1 focused
  dlg.events.clear();
  // The key goes to whichever widget has the focus, so this relies on the label click above having
  // focused the list. Row 1 starts checked, hence 2>1 in the expected entries.
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
  EXPECT_EQ(dlg.events, (std::vector<std::string>{"key 32 010", "changing 1 2>1 010", "changed 1 2>1 000"}));

  // The tree: the key is told while the box still shows its old state.
  dlg.tree.SelectItem(dlg.tree.GetRootItem());
  dlg.tree.SetFocus();
  dlg.events.clear();
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
  // The entry ends in 0 although the box is checked by the next line, so the handler ran before
  // the toggle.
  EXPECT_EQ(dlg.events, (std::vector<std::string>{"tkey 32 0"}));
  EXPECT_TRUE(dlg.tree.GetCheck(dlg.tree.GetRootItem()));
}

TEST_F(CheckBoxes, ATreeClickAnsweredNonZeroKeepsTheBox) {
  userClick(dlg.widget(), onTreeBox());
  EXPECT_TRUE(dlg.tree.GetCheck(dlg.tree.GetRootItem()));
  dlg.treeClickAnswer = 1;
  userClick(dlg.widget(), onTreeBox());
  EXPECT_TRUE(dlg.tree.GetCheck(dlg.tree.GetRootItem()));
  // The first click is answered 0 and checks the box; the second finds it checked and is answered
  // 1, so it stays checked. Without the second entry, a click that never arrived would look the
  // same as a refused one.
  EXPECT_EQ(dlg.events, (std::vector<std::string>{"tclick 0", "tclick 1"}));
}

// --- owned windows ----------------------------------------------------------------------------

constexpr UINT kOwnerDialog = 9104;
constexpr UINT kToolDialog = 9105;
constexpr UINT kToolDigits = 1131;

// clang-format off
MFC_DIALOG_TEMPLATE({kOwnerDialog, "owner", 500, 400, mfc::Units::Pixels, 0, {}});
MFC_DIALOG_TEMPLATE({kToolDialog, "tool", 200, 100, mfc::Units::Pixels, 0, {
  {kToolDigits, Kind::Edit, "", 10, 10, 120, 22, 0},
}});
// clang-format on

// A main window that takes every key and click that passes its filter, as a player's does.
class GreedyOwner : public CDialog {
 public:
  GreedyOwner() : CDialog(kOwnerDialog) {}
  int eaten = 0;
  // TRUE marks the message as handled, so it goes no further to the control it was meant for.
  // Other messages take the normal dialog path.
  BOOL PreTranslateMessage(MSG* msg) override {
    if (msg->message == WM_KEYDOWN || msg->message == WM_LBUTTONDOWN) {
      ++eaten;
      return TRUE;
    }
    return CDialog::PreTranslateMessage(msg);
  }
};

TEST(OwnedWindows, KeysAndClicksOfAToolWindowAreItsOwn) {
  mfc::ScriptedPrompts prompts;
  GreedyOwner owner;
  ASSERT_TRUE(owner.Create(kOwnerDialog, nullptr));
  owner.ShowWindow(SW_SHOW);
  CDialog tool(kToolDialog);
  ASSERT_TRUE(tool.Create(kToolDialog, &owner));
  tool.ShowWindow(SW_SHOW);
  // The tool has an owner but must be a top-level window of its own, not a child widget inside the
  // owner.
  ASSERT_TRUE(tool.widget()->isWindow());
  CWnd* edit = tool.GetDlgItem(kToolDigits);
  // The point falls in the edit field (10,10 to 130,32). Both this press and the four keys after
  // it would raise owner.eaten if they passed through the owner's filter.
  userClick(tool.widget(), QPoint(30, 20));
  QTest::keyClicks(edit->widget(), "1055");
  EXPECT_EQ(std::string(edit->GetWindowTextString().GetString()), "1055");
  EXPECT_EQ(owner.eaten, 0);
  // The owner's own controls still pass its filter.
  QTest::keyClick(owner.widget(), Qt::Key_Left);
  // Shows that the filter does count keys, which gives the zero above its meaning.
  EXPECT_EQ(owner.eaten, 1);
  tool.DestroyWindow();
  owner.DestroyWindow();
}

// --- where modal dialogs open -----------------------------------------------------------------

constexpr UINT kModalDialog = 9106;
// clang-format off
MFC_DIALOG_TEMPLATE({kModalDialog, "modal", 200, 120, mfc::Units::Pixels, 0, {}});
// clang-format on

class PlacedDlg : public CDialog {
 public:
  PlacedDlg(CWnd* owner, bool placeItself) : CDialog(kModalDialog, owner), placeItself_(placeItself) {}
  BOOL OnInitDialog() override {
    CDialog::OnInitDialog();
    // The base class has finished its own initialisation by now. SWP_NOSIZE makes the zero width
    // and height ignored, so only the position changes.
    if (placeItself_) SetWindowPos(nullptr, 5, 6, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    return TRUE;
  }

 private:
  bool placeItself_;
};

TEST(ModalPlacement, ADialogOpensCentredOnItsOwnerUnlessItPlacedItself) {
  mfc::ScriptedPrompts prompts;
  CDialog owner(kOwnerDialog);
  ASSERT_TRUE(owner.Create(kOwnerDialog, nullptr));
  owner.SetWindowPos(nullptr, 100, 50, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
  owner.ShowWindow(SW_SHOW);
  QPoint shownAt;
  // Keyed by template id, so the same callback serves both dialogs below. It runs while the dialog
  // is open, notes where it stands and ends it, which lets DoModal return IDOK.
  prompts.onModal[kModalDialog] = [&](CDialog& d) {
    CRect r;
    d.GetWindowRect(&r);
    shownAt = QPoint(r.left, r.top);
    d.EndDialog(IDOK);
  };
  const QRect o(owner.widget()->mapToGlobal(QPoint(0, 0)), owner.widget()->size());
  PlacedDlg centred(&owner, false);
  EXPECT_EQ(centred.DoModal(), IDOK);
  // Half of the 200 by 120 template is 100 and 60. An owner of 500 by 400 with its client area at
  // (100,50) has its QRect centre at (349,249); a dialog centred there opens near (250,190), far
  // from the (5,6) of the second case.
  EXPECT_NEAR(shownAt.x() + 100, o.center().x(), 4);  // the window frame aside
  EXPECT_NEAR(shownAt.y() + 60, o.center().y(), 4);
  PlacedDlg placed(&owner, true);
  EXPECT_EQ(placed.DoModal(), IDOK);
  EXPECT_EQ(shownAt, QPoint(5, 6));
  owner.DestroyWindow();
}

// --- the file chooser ------------------------------------------------------------------------

TEST(FileChooser, AMultiSelectRequestReturnsOnePathPerLine) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  for (const char* name : {"a.mp4", "b.mp4"}) {
    QFile f(dir.filePath(QString::fromLatin1(name)));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  }
  // The user picks both files in the chooser (the Qt one: no scripted prompts here).
  QFileDialog::FileMode mode = QFileDialog::Directory;
  QElapsedTimer waited;
  waited.start();
  QTimer timer;
  // Runs from the event loop while the chooser is open and captures locals by reference, so the
  // timer must not outlive them; it is stopped as soon as the request returns.
  QObject::connect(&timer, &QTimer::timeout, [&] {
    for (QWidget* w : QApplication::topLevelWidgets()) {
      auto* d = qobject_cast<QFileDialog*>(w);
      if (d == nullptr || !d->isVisible()) continue;
      // The variable starts as Directory, so the later check for ExistingFiles also fails if no
      // chooser ever appeared.
      mode = d->fileMode();
      if (waited.elapsed() > 10000) {
        d->reject();  // a chooser that never offers the pair ends the test
        continue;
      }
      // The chooser reads the folder in the background; the user picks both names once they show
      // in its list.
      auto* view = d->findChild<QListView*>(QStringLiteral("listView"));
      // Rows are counted under the view's root, the folder on show, not in the whole model. With
      // fewer than two the callback leaves, and the next tick tries again.
      if (view == nullptr || view->model() == nullptr || view->model()->rowCount(view->rootIndex()) < 2) continue;
      view->selectionModel()->select(QItemSelection(view->model()->index(0, 0, view->rootIndex()),
                                                    view->model()->index(1, 0, view->rootIndex())),
                                     QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
      // accept is protected in QFileDialog but public in QDialog; the call is virtual, so
      // QFileDialog's own version still runs.
      static_cast<QDialog*>(d)->accept();  // QFileDialog checks the names here
    }
  });
  // Has to start before chooseFile, which returns only once the timer callback has accepted or
  // rejected the chooser.
  timer.start(20);
  mfc::FileRequest r;
  r.open = true;
  r.multiSelect = true;
  r.initialDir = dir.path().toStdString();
  r.filter = "Video (*.mp4)|*.mp4||";
  const auto chosen = mfc::prompts().chooseFile(r);
  timer.stop();
  EXPECT_EQ(mode, QFileDialog::ExistingFiles);
  ASSERT_TRUE(chosen.has_value());
  // In the order of the chooser's list, which sorts its rows only once it has read them all.
  QStringList lines = QString::fromStdString(*chosen).split(QLatin1Char('\n'));
  lines.sort();
  EXPECT_EQ(lines, QStringList({dir.filePath("a.mp4"), dir.filePath("b.mp4")}));
}

// "*.*" lists every file, those without a dot too, as on Windows: the user can pick "README".
TEST(FileChooser, StarDotStarMatchesNamesWithoutADot) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  for (const char* name : {"README", "a.txt"}) {
    QFile f(dir.filePath(QString::fromLatin1(name)));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  }
  QStringList listed;
  QElapsedTimer waited;
  waited.start();
  QTimer timer;
  QObject::connect(&timer, &QTimer::timeout, [&] {
    for (QWidget* w : QApplication::topLevelWidgets()) {
      auto* d = qobject_cast<QFileDialog*>(w);
      if (d == nullptr || !d->isVisible()) continue;
      auto* view = d->findChild<QListView*>(QStringLiteral("listView"));
      if (view == nullptr || view->model() == nullptr) continue;
      const QModelIndex root = view->rootIndex();
      // Rebuilt on each tick because the folder's rows arrive over time. After a failure it holds
      // the last names seen, which the assertion below prints.
      listed.clear();
      for (int i = 0; i < view->model()->rowCount(root); ++i) listed << view->model()->index(i, 0, root).data().toString();
      if (waited.elapsed() > 3000 || listed.contains(QStringLiteral("README"))) {
        // Names were added in row order, so the position in the list is also the row in the model.
        // It is -1 only when the three seconds ran out without README, and the rejection then
        // leaves the request with no path.
        const int row = static_cast<int>(listed.indexOf(QStringLiteral("README")));
        if (row < 0) {
          d->reject();
          continue;
        }
        view->selectionModel()->select(view->model()->index(row, 0, root),
                                       QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        static_cast<QDialog*>(d)->accept();
      }
    }
  });
  timer.start(20);
  mfc::FileRequest r;
  r.open = true;
  r.initialDir = dir.path().toStdString();
  r.filter = "All (*.*)|*.*||";
  const auto chosen = mfc::prompts().chooseFile(r);
  timer.stop();
  ASSERT_TRUE(chosen.has_value()) << listed.join(QLatin1Char(',')).toStdString();
  EXPECT_EQ(QString::fromStdString(*chosen), dir.filePath(QStringLiteral("README")));
}

// --- spin buttons ---------------------------------------------------------------------------

constexpr UINT kSpinDialog = 9107;
// The control is 18 wide and 40 high, so the test's points (9,8) and (9,32) fall in its upper and
// lower halves, one arrow each.
constexpr UINT kSpin = 1301;
// clang-format off
MFC_DIALOG_TEMPLATE({kSpinDialog, "spin", 200, 100, mfc::Units::Pixels, 0, {
  {kSpin, Kind::Spin, "", 20, 20, 18, 40, 0},
}});
// clang-format on

class SpinDlg : public CDialog {
 public:
  SpinDlg() : CDialog(kSpinDialog) {}
  std::vector<int> deltas;
  std::vector<int> scrolls;
  void OnDelta(NMHDR* nm, LRESULT* result) {
    // Notes the proposed step; the zero result lets the control carry it out.
    deltas.push_back(reinterpret_cast<NMUPDOWN*>(nm)->iDelta);
    *result = 0;
  }
  void OnVScroll(UINT code, UINT pos, CScrollBar*) {
    // Only position reports are kept, so other scroll codes do not disturb the expected list.
    if (code == SB_THUMBPOSITION) scrolls.push_back(static_cast<int>(pos));
  }
  DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(SpinDlg, CDialog)
  ON_NOTIFY(UDN_DELTAPOS, kSpin, OnDelta)
  ON_WM_VSCROLL()
END_MESSAGE_MAP()

// A spin whose range no one set has Windows' default, 100 down to 0: the up arrow moves toward
// the maximum 0, so it lowers the position (and proposes -1), the down arrow raises it.
TEST(SpinButtons, TheDefaultRangeRunsFrom100DownTo0SoUpLowersThePosition) {
  mfc::ScriptedPrompts prompts;
  SpinDlg d;
  ASSERT_TRUE(d.Create(kSpinDialog, nullptr));
  d.ShowWindow(SW_SHOW);
  auto* spin = static_cast<CSpinButtonCtrl*>(d.GetDlgItem(kSpin));
  // Neither -1 matches the expected 100 and 0, so a call that wrote nothing would be noticed.
  int lower = -1, upper = -1;
  spin->GetRange32(lower, upper);
  EXPECT_EQ(lower, 100);
  EXPECT_EQ(upper, 0);
  spin->SetPos(50);
  mfc::simulate::click(spin, POINT{9, 8});  // the up arrow
  EXPECT_EQ(spin->GetPos(), 49);
  mfc::simulate::click(spin, POINT{9, 32});  // the down arrow
  mfc::simulate::click(spin, POINT{9, 32});
  EXPECT_EQ(spin->GetPos(), 51);
  EXPECT_EQ(d.deltas, (std::vector<int>{-1, 1, 1}));
  // From 50, one step up gives 49 and two steps down give 50 and 51. SetPos(50) itself must send
  // no scroll message, or the list would start with 50.
  EXPECT_EQ(d.scrolls, (std::vector<int>{49, 50, 51}));
  // A range set the usual way round gives the arrows their usual sense.
  spin->SetRange32(0, 10);
  spin->SetPos(5);
  mfc::simulate::click(spin, POINT{9, 8});
  EXPECT_EQ(spin->GetPos(), 6);
  d.DestroyWindow();
}

// --- report list headers --------------------------------------------------------------------

constexpr UINT kHeaderDialog = 9108;
constexpr UINT kHeaderList = 1302;
// clang-format off
MFC_DIALOG_TEMPLATE({kHeaderDialog, "header", 400, 200, mfc::Units::Pixels, 0, {
  {kHeaderList, Kind::Report, "", 10, 10, 380, 180, 0},
}});
// clang-format on

class HeaderDlg : public CDialog {
 public:
  HeaderDlg() : CDialog(kHeaderDialog) {}
  // Kept in order of arrival, so the test checks the sequence of the clicks as well as their
  // columns.
  std::vector<std::pair<int, int>> clicks;  // iItem, iSubItem
  void OnColumnClick(NMHDR* nm, LRESULT* result) {
    const auto* lv = reinterpret_cast<NMLISTVIEW*>(nm);
    clicks.emplace_back(lv->iItem, lv->iSubItem);
    *result = 0;
  }
  DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(HeaderDlg, CDialog)
  ON_NOTIFY(LVN_COLUMNCLICK, kHeaderList, OnColumnClick)
END_MESSAGE_MAP()

// A click on a header section tells the parent the column (item -1), and selects nothing.
TEST(ReportHeader, AClickOnASectionSendsTheColumnClickWithItsColumn) {
  mfc::ScriptedPrompts prompts;
  HeaderDlg d;
  ASSERT_TRUE(d.Create(kHeaderDialog, nullptr));
  d.ShowWindow(SW_SHOW);
  auto* list = static_cast<CListCtrl*>(d.GetDlgItem(kHeaderList));
  // Three columns of 100 pixels fit in the list's 380, so the section of column 2 is in view
  // without scrolling.
  for (int c = 0; c < 3; ++c) list->InsertColumn(c, "列", LVCFMT_LEFT, 100);
  list->InsertItem(0, "a");
  list->InsertItem(1, "b");
  ASSERT_TRUE(mfc::simulate::clickListHeader(list, 2));
  ASSERT_TRUE(mfc::simulate::clickListHeader(list, 0));
  EXPECT_EQ(d.clicks, (std::vector<std::pair<int, int>>{{-1, 2}, {-1, 0}}));
  // The two rows exist so that a header click would have something to select by mistake.
  EXPECT_EQ(list->GetSelectedCount(), 0u);
  d.DestroyWindow();
}

}  // namespace
