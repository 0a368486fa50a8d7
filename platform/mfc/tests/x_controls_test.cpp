// The controls' own keys and drags as a person gives them: keys and the pointer through the X
// server (xdotool), the pointer parked off the window between drags, each control in a small
// dialog shown at its real size (run under cmake/run-under-xvfb.sh).
#include <gtest/gtest.h>

#include <QApplication>
#include <QCalendarWidget>
#include <QToolButton>
#include <QScrollBar>
#include <QLineEdit>
#include <QAbstractScrollArea>
#include <QGuiApplication>
#include <QPushButton>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <QScreen>

#include <string>
#include <vector>

#include <mfc/check_list.h>
#include <mfc/mfc.h>
#include <mfc/simulate.h>
#include <testsupport/x_server.h>

namespace {

namespace x11 = testsupport::x11;
using mfc::Kind;

class XControls : public ::testing::Test {
 protected:
  void SetUp() override {
    mfc::ensureApplication();
    ASSERT_EQ(QGuiApplication::platformName(), "xcb") << "run under cmake/run-under-xvfb.sh";
    ASSERT_TRUE(x11::available());
    x11::parkPointer();
  }
};

// The dialog shown at a fixed place, holding the X input focus and Qt's.
::testing::AssertionResult openWithKeyboard(CDialog& d, UINT id) {
  if (!d.Create(id, nullptr)) return ::testing::AssertionFailure() << "dialog " << id << " not created";
  d.SetWindowPos(nullptr, 100, 60, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
  d.ShowWindow(SW_SHOW);
  QWidget* w = d.widget();
  const bool ok = mfc::pumpUntil(
      [&] {
        QWidget* f = QApplication::focusWidget();
        return x11::inputFocus() == static_cast<unsigned long>(w->winId()) && f != nullptr && f->window() == w;
      },
      5000);
  if (!ok) return ::testing::AssertionFailure() << "the dialog has no keyboard";
  return ::testing::AssertionSuccess();
}

int focusId() {
  CWnd* f = CWnd::GetFocus();
  return f != nullptr ? f->GetDlgCtrlID() : 0;
}

// Keys through the server; the ones in `names` one after another, each given time to arrive.
void press(const std::string& names) {
  x11::keys(names);
  mfc::processEvents(30);
}

bool focusBecomes(int id) { return mfc::pumpUntil([&] { return focusId() == id; }, 3000); }

// --- tab stops ------------------------------------------------------------------------------------

constexpr UINT kStopsDialog = 9801;
constexpr UINT kFirst = 1001;
constexpr UINT kReport = 1002;
constexpr UINT kTree = 1003;
constexpr UINT kListBox = 1004;
constexpr UINT kCheckList = 1005;
constexpr UINT kIp = 1006;
constexpr UINT kDate = 1007;
constexpr UINT kSlider = 1008;
constexpr UINT kDrop = 1009;
// clang-format off
MFC_DIALOG_TEMPLATE({kStopsDialog, "stops", 640, 300, mfc::Units::Pixels, 0, {
  {kFirst, Kind::Edit, "", 10, 10, 120, 22, 0},
  {kReport, Kind::Report, "", 10, 40, 200, 110, 0},
  {kTree, Kind::Tree, "", 220, 40, 130, 110, 0},
  {kListBox, Kind::ListBox, "一\n二\n三", 360, 40, 120, 110, 0},
  {kCheckList, Kind::ListBox, "", 490, 40, 120, 110, 0},
  {kIp, Kind::IPAddress, "", 10, 160, 160, 24, 0},
  {kDate, Kind::Date, "", 180, 160, 120, 24, 0},
  {kSlider, Kind::Slider, "", 310, 160, 200, 30, 0},
  {kDrop, Kind::DropList, "a\nb", 10, 200, 120, 100, 0},
  {IDOK, Kind::DefButton, "确定", 10, 260, 80, 26, 0},
  {IDCANCEL, Kind::Button, "取消", 100, 260, 80, 26, 0},
}});
// clang-format on

class StopsDlg : public CDialog {
 public:
  StopsDlg() : CDialog(kStopsDialog) {}
  CListCtrl report;
  CTreeCtrl tree;
  CListBox list;
  CCheckListBox checks;
  void DoDataExchange(CDataExchange* dx) override {
    CDialog::DoDataExchange(dx);
    DDX_Control(dx, kReport, report);
    DDX_Control(dx, kTree, tree);
    DDX_Control(dx, kListBox, list);
    DDX_Control(dx, kCheckList, checks);
  }
  BOOL OnInitDialog() override {
    CDialog::OnInitDialog();
    report.InsertColumn(0, "名称", LVCFMT_LEFT, 90);
    report.InsertColumn(1, "值", LVCFMT_LEFT, 90);
    for (int i = 0; i < 4; ++i) {
      report.InsertItem(i, ("行" + std::to_string(i)).c_str());
      report.SetItemText(i, 1, "v");
    }
    report.SetItemState(1, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    HTREEITEM root = tree.InsertItem("根", 0, 0);
    tree.InsertItem("子", 0, 0, root);
    tree.SelectItem(root);
    list.SetCurSel(2);
    checks.AddString("甲");
    checks.AddString("乙");
    checks.SetCurSel(1);
    return TRUE;
  }
};

// Tab and Shift+Tab go from each control to the next and previous tab stop and round: a report
// list, a tree, list boxes, an IP address control (one stop for its four fields) and a date picker
// (one stop for its fields) keep none of them, and the rows chosen stay chosen.
TEST_F(XControls, TabAndShiftTabGoFromStopToStopAndLeaveTheChosenRowsAlone) {
  StopsDlg d;
  ASSERT_TRUE(openWithKeyboard(d, kStopsDialog));
  ASSERT_EQ(focusId(), static_cast<int>(kFirst));
  const std::vector<int> order{kReport, kTree, kListBox, kCheckList, kIp, kDate, kSlider, kDrop, IDOK, IDCANCEL, kFirst};
  std::vector<int> forward, backward;
  for (size_t i = 0; i < order.size(); ++i) {
    press("Tab");
    focusBecomes(order[i]);
    forward.push_back(focusId());
  }
  EXPECT_EQ(forward, order);
  for (size_t i = order.size() - 1; i-- > 0;) {
    press("shift+Tab");
    focusBecomes(order[i]);
    backward.push_back(focusId());
  }
  press("shift+Tab");
  focusBecomes(kFirst);
  backward.push_back(focusId());
  const std::vector<int> reversed{IDCANCEL, IDOK, kDrop, kSlider, kDate, kIp, kCheckList, kListBox, kTree, kReport, kFirst};
  EXPECT_EQ(backward, reversed);
  if (const char* dir = std::getenv("MV_SHOTS")) d.widget()->grab().save(QString::fromUtf8(dir) + "/tab_stops.png");
  EXPECT_EQ(d.report.GetNextItem(-1, LVNI_SELECTED), 1);
  EXPECT_EQ(d.report.GetNextItem(1, LVNI_SELECTED), -1);
  EXPECT_EQ(d.report.GetNextItem(-1, LVNI_FOCUSED), 1);
  EXPECT_EQ(d.tree.GetSelectedItem(), d.tree.GetRootItem());
  EXPECT_EQ(d.list.GetCurSel(), 2);
  EXPECT_EQ(d.checks.GetCurSel(), 1);
  d.DestroyWindow();
}

// --- dragging a slider's thumb -------------------------------------------------------------------

constexpr UINT kSliderDialog = 9802;
constexpr UINT kBar = 1101;
// clang-format off
MFC_DIALOG_TEMPLATE({kSliderDialog, "slider", 420, 120, mfc::Units::Pixels, 0, {
  {kFirst, Kind::Edit, "", 10, 10, 120, 22, 0},
  {kBar, Kind::Slider, "", 10, 50, 400, 30, mfc::kNoTickMarks},
}});
// clang-format on

class SliderDlg : public CDialog {
 public:
  SliderDlg() : CDialog(kSliderDialog) {}
  CSliderCtrl bar;
  struct Scroll {
    UINT code;
    int pos;
  };
  std::vector<Scroll> scrolls;
  void DoDataExchange(CDataExchange* dx) override {
    CDialog::DoDataExchange(dx);
    DDX_Control(dx, kBar, bar);
  }
  void OnHScroll(UINT code, UINT, CScrollBar* b) {
    if (b == reinterpret_cast<CScrollBar*>(&bar)) scrolls.push_back({code, bar.GetPos()});
  }
  int count(UINT code) const {
    int n = 0;
    for (const Scroll& s : scrolls) n += s.code == code;
    return n;
  }
  DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(SliderDlg, CDialog)
  ON_WM_HSCROLL()
END_MESSAGE_MAP()

// A person's drag of a slider's thumb by the X pointer, from the thumb at `from` to where the
// thumb at `to` would be, the pointer parked again afterwards.
void dragThumb(CSliderCtrl& slider, int from, int to) {
  namespace sim = mfc::simulate;
  const int was = slider.GetPos();
  slider.SetPos(from);
  const POINT thumb = sim::sliderThumb(slider);
  slider.SetPos(was);
  const POINT end = sim::sliderPointOf(slider, to);
  const QPoint a = slider.widget()->mapToGlobal(QPoint(thumb.x, thumb.y));
  const QPoint b = slider.widget()->mapToGlobal(QPoint(end.x, end.y));
  x11::drag(a.x(), a.y(), b.x(), b.y(), 12, [] { mfc::processEvents(30); });
  x11::parkPointer();
}

// The thumb follows the pointer through the drag and is where the pointer let go: the
// moves come as TB_THUMBTRACK, the release as one TB_THUMBPOSITION at that place and one
// TB_ENDTRACK.
TEST_F(XControls, ASliderThumbDraggedByThePointerEndsWhereThePointerLetsGo) {
  SliderDlg d;
  ASSERT_TRUE(openWithKeyboard(d, kSliderDialog));
  d.bar.SetRange(0, 100);
  d.bar.SetPos(10);
  dragThumb(d.bar, 10, 60);
  ASSERT_TRUE(mfc::pumpUntil([&] { return d.count(TB_ENDTRACK) > 0; }, 3000));
  EXPECT_NEAR(d.bar.GetPos(), 60, 1);
  EXPECT_GT(d.count(TB_THUMBTRACK), 3);
  EXPECT_EQ(d.count(TB_THUMBPOSITION), 1);
  EXPECT_EQ(d.count(TB_ENDTRACK), 1);
  ASSERT_GE(d.scrolls.size(), 2u);
  EXPECT_EQ(d.scrolls[d.scrolls.size() - 2].code, static_cast<UINT>(TB_THUMBPOSITION));
  EXPECT_NEAR(d.scrolls[d.scrolls.size() - 2].pos, 60, 1);
  EXPECT_EQ(d.scrolls.back().code, static_cast<UINT>(TB_ENDTRACK));
  d.DestroyWindow();
}

// --- report lists by keys ---------------------------------------------------------------------------

constexpr UINT kListsDialog = 9803;
constexpr UINT kMulti = 1201;
constexpr UINT kSingle = 1202;
// clang-format off
MFC_DIALOG_TEMPLATE({kListsDialog, "lists", 460, 200, mfc::Units::Pixels, 0, {
  {kFirst, Kind::Edit, "", 10, 10, 120, 22, 0},
  {kMulti, Kind::Report, "", 10, 40, 200, 140, 0},
  {kSingle, Kind::Report, "", 230, 40, 200, 140, mfc::kSingleSel},
}});
// clang-format on

class ListsDlg : public CDialog {
 public:
  ListsDlg() : CDialog(kListsDialog) {}
  CListCtrl multi, single;
  struct Change {
    UINT id;
    int item;
    UINT newState;
  };
  std::vector<Change> changes;
  void DoDataExchange(CDataExchange* dx) override {
    CDialog::DoDataExchange(dx);
    DDX_Control(dx, kMulti, multi);
    DDX_Control(dx, kSingle, single);
  }
  BOOL OnInitDialog() override {
    CDialog::OnInitDialog();
    for (CListCtrl* l : {&multi, &single}) {
      l->SetExtendedStyle(LVS_EX_FULLROWSELECT);
      l->InsertColumn(0, "文件", LVCFMT_LEFT, 150);
      for (int i = 0; i < 5; ++i) l->InsertItem(i, ("f" + std::to_string(i)).c_str());
    }
    return TRUE;
  }
  void OnChanged(UINT id, NMHDR* nm, LRESULT* result) {
    auto* lv = reinterpret_cast<NMLISTVIEW*>(nm);
    changes.push_back({id, lv->iItem, lv->uNewState});
    *result = 0;
  }
  std::vector<int> selected(CListCtrl& l) const {
    std::vector<int> rows;
    for (int i = l.GetNextItem(-1, LVNI_SELECTED); i >= 0; i = l.GetNextItem(i, LVNI_SELECTED)) rows.push_back(i);
    return rows;
  }
  DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(ListsDlg, CDialog)
  ON_NOTIFY_RANGE(LVN_ITEMCHANGED, kMulti, kSingle, OnChanged)
END_MESSAGE_MAP()

// In a list with no focused row the first Down chooses the first row; Space chooses the focused
// row (Ctrl+Down moves only the focus) and tells the owner; a single-selection list holds one
// selected row however Shift and the arrows go, and refuses to select all.
TEST_F(XControls, ReportListKeysChooseRowsAsAListViewDoes) {
  ListsDlg d;
  ASSERT_TRUE(openWithKeyboard(d, kListsDialog));
  press("Tab");
  ASSERT_TRUE(focusBecomes(kMulti));
  press("Down");
  ASSERT_TRUE(mfc::pumpUntil([&] { return !d.changes.empty(); }, 3000));
  EXPECT_EQ(d.selected(d.multi), std::vector<int>{0});
  EXPECT_EQ(d.multi.GetNextItem(-1, LVNI_FOCUSED), 0);
  EXPECT_EQ(d.changes.back().item, 0);
  press("ctrl+Down");
  EXPECT_EQ(d.multi.GetNextItem(-1, LVNI_FOCUSED), 1);
  EXPECT_EQ(d.selected(d.multi), std::vector<int>{0});
  d.changes.clear();
  press("space");
  ASSERT_TRUE(mfc::pumpUntil([&] { return !d.changes.empty(); }, 3000));
  EXPECT_EQ(d.selected(d.multi), std::vector<int>{1});
  EXPECT_EQ(d.changes.back().id, kMulti);
  EXPECT_EQ(d.changes.back().item, 1);
  EXPECT_TRUE(d.changes.back().newState & LVIS_SELECTED);
  press("shift+Down");
  EXPECT_EQ(d.selected(d.multi), (std::vector<int>{1, 2})) << "a list without LVS_SINGLESEL extends the range";

  press("Tab");
  ASSERT_TRUE(focusBecomes(kSingle));
  press("Down");
  press("shift+Down");
  press("shift+Down");
  EXPECT_EQ(d.selected(d.single), std::vector<int>{2});
  press("shift+End");
  EXPECT_EQ(d.selected(d.single), std::vector<int>{4});
  press("shift+Home");
  EXPECT_EQ(d.selected(d.single), std::vector<int>{0});
  EXPECT_FALSE(d.single.SetItemState(-1, LVIS_SELECTED, LVIS_SELECTED));
  EXPECT_TRUE(d.single.SetItemState(3, LVIS_SELECTED, LVIS_SELECTED));
  EXPECT_EQ(d.selected(d.single), std::vector<int>{3});
  d.DestroyWindow();
}

// --- Home and End ---------------------------------------------------------------------------------

constexpr UINT kEndsDialog = 9807;
constexpr UINT kWide = 1211;
constexpr UINT kClock = 1212;
constexpr UINT kDay = 1213;
// clang-format off
MFC_DIALOG_TEMPLATE({kEndsDialog, "ends", 460, 240, mfc::Units::Pixels, 0, {
  {kFirst, Kind::Edit, "", 10, 10, 120, 22, 0},
  {kWide, Kind::Report, "", 10, 40, 240, 150, 0},
  {kClock, Kind::Time, "", 270, 40, 120, 24, 0},
  {kDay, Kind::Date, "", 270, 80, 120, 24, 0},
}});
// clang-format on

class EndsDlg : public CDialog {
 public:
  EndsDlg() : CDialog(kEndsDialog) {}
  CListCtrl wide;
  void DoDataExchange(CDataExchange* dx) override {
    CDialog::DoDataExchange(dx);
    DDX_Control(dx, kWide, wide);
  }
  BOOL OnInitDialog() override {
    CDialog::OnInitDialog();
    wide.SetExtendedStyle(LVS_EX_FULLROWSELECT);
    for (int c = 0; c < 3; ++c) wide.InsertColumn(c, ("列" + std::to_string(c)).c_str(), LVCFMT_LEFT, 150);
    for (int i = 0; i < 30; ++i) wide.InsertItem(i, ("行" + std::to_string(i)).c_str());
    static_cast<CDateTimeCtrl*>(GetDlgItem(kClock))->SetTime(CTime(2024, 2, 10, 12, 34, 56));
    static_cast<CDateTimeCtrl*>(GetDlgItem(kDay))->SetTime(CTime(2024, 2, 10, 12, 34, 56));
    return TRUE;
  }
};

QString shownText(CWnd* picker) {
  auto* field = picker->widget()->findChild<QLineEdit*>();
  return field != nullptr ? field->text() : QString();
}

// In a list wider than its window and with no focused row, End chooses the last row and Home the
// first, the list going up and down, not sideways. In a picker, Home and End set the selected
// field to its lowest and highest value and leave it selected: digits typed next go into it.
TEST_F(XControls, HomeAndEndGoToTheListsEndsAndThePickersFieldsEnds) {
  EndsDlg d;
  ASSERT_TRUE(openWithKeyboard(d, kEndsDialog));
  press("Tab");
  ASSERT_TRUE(focusBecomes(kWide));
  auto* view = qobject_cast<QAbstractScrollArea*>(d.wide.widget());
  ASSERT_NE(view, nullptr);
  ASSERT_GT(view->horizontalScrollBar()->maximum(), 0) << "the list is not wider than its window";
  press("End");
  ASSERT_TRUE(mfc::pumpUntil([&] { return d.wide.GetNextItem(-1, LVNI_SELECTED) >= 0; }, 3000));
  EXPECT_EQ(d.wide.GetNextItem(-1, LVNI_SELECTED), 29);
  EXPECT_EQ(d.wide.GetNextItem(-1, LVNI_FOCUSED), 29);
  EXPECT_EQ(view->horizontalScrollBar()->value(), 0) << "End scrolled the list sideways";
  press("Home");
  EXPECT_TRUE(mfc::pumpUntil([&] { return d.wide.GetNextItem(-1, LVNI_SELECTED) == 0; }, 3000));
  EXPECT_EQ(view->horizontalScrollBar()->value(), 0);
  press("End");  // from a focused row
  EXPECT_TRUE(mfc::pumpUntil([&] { return d.wide.GetNextItem(-1, LVNI_SELECTED) == 29; }, 3000));
  EXPECT_EQ(view->horizontalScrollBar()->value(), 0) << "End scrolled the list sideways";

  CWnd* clock = d.GetDlgItem(kClock);
  CWnd* day = d.GetDlgItem(kDay);
  press("Tab");
  ASSERT_TRUE(focusBecomes(kClock));
  press("Right Home");
  EXPECT_TRUE(mfc::pumpUntil([&] { return shownText(clock) == "12:00:56"; }, 3000)) << shownText(clock).toStdString();
  x11::type("42");
  EXPECT_TRUE(mfc::pumpUntil([&] { return shownText(clock) == "12:42:56"; }, 3000)) << shownText(clock).toStdString();
  press("Tab");
  ASSERT_TRUE(focusBecomes(kDay));
  press("Right Right End");
  EXPECT_TRUE(mfc::pumpUntil([&] { return shownText(day) == "2024-02-29"; }, 3000)) << shownText(day).toStdString();
  press("Home");
  x11::type("15");
  EXPECT_TRUE(mfc::pumpUntil([&] { return shownText(day) == "2024-02-15"; }, 3000)) << shownText(day).toStdString();
  d.DestroyWindow();
}

// Times and dates typed whole, separators and all, land in their picker's fields: a separator
// goes to the next field (or nothing, where the digits before it filled theirs and moved on) and
// never to the next control.
TEST_F(XControls, ATimeOrDateTypedWithItsSeparatorsStaysInItsPicker) {
  EndsDlg d;
  ASSERT_TRUE(openWithKeyboard(d, kEndsDialog));
  CWnd* clock = d.GetDlgItem(kClock);
  CWnd* day = d.GetDlgItem(kDay);
  const struct {
    UINT picker;
    const char* typed;
    const char* shown;
  } cases[] = {{kClock, "12:30:05", "12:30:05"}, {kClock, "1:2:30", "01:02:30"}, {kDay, "2026-12-18", "2026-12-18"},
               {kDay, "2025/1/9", "2025-01-09"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    CWnd* picker = c.picker == kClock ? clock : day;
    picker->SetFocus();
    ASSERT_TRUE(focusBecomes(c.picker));
    press("Left Left Left");  // the first field
    x11::type(c.typed);
    // The value the picker holds (its text may show a last field still open to a second digit).
    auto held = [&] {
      CTime t;
      static_cast<CDateTimeCtrl*>(picker)->GetTime(t);
      char text[32];
      if (c.picker == kClock)
        std::snprintf(text, sizeof text, "%02d:%02d:%02d", t.GetHour(), t.GetMinute(), t.GetSecond());
      else
        std::snprintf(text, sizeof text, "%04d-%02d-%02d", t.GetYear(), t.GetMonth(), t.GetDay());
      return std::string(text);
    };
    EXPECT_TRUE(mfc::pumpUntil([&] { return held() == c.shown; }, 3000)) << held();
    EXPECT_TRUE(focusBecomes(c.picker)) << "the typing left the picker";
  }
  d.DestroyWindow();
}

// --- the drop-down calendar of a date picker ------------------------------------------------------

constexpr UINT kCalendarDialog = 9809;
constexpr UINT kCalClock = 1221;
constexpr UINT kCalDay = 1222;
// clang-format off
MFC_DIALOG_TEMPLATE({kCalendarDialog, "calendar", 420, 300, mfc::Units::Pixels, 0, {
  {kCalClock, Kind::Time, "", 10, 10, 120, 24, 0},
  {kCalDay, Kind::Date, "", 150, 10, 120, 24, 0},
  {IDOK, Kind::DefButton, "确定", 10, 260, 80, 26, 0},
  {IDCANCEL, Kind::Button, "取消", 100, 260, 80, 26, 0},
}});
// clang-format on

class CalendarDlg : public CDialog {
 public:
  CalendarDlg() : CDialog(kCalendarDialog) {}
  int clockChanges = 0;
  int dayChanges = 0;
  int oks = 0;
  int cancels = 0;
  bool offFirst = false;
  void OnClock(NMHDR*, LRESULT* result) {
    ++clockChanges;
    *result = 0;
  }
  void OnDay(NMHDR*, LRESULT* result) {
    ++dayChanges;
    *result = 0;
  }
  void OnOK() override { ++oks; }
  void OnCancel() override { ++cancels; }
  BOOL OnInitDialog() override {
    CDialog::OnInitDialog();
    for (UINT id : {kCalClock, kCalDay}) static_cast<CDateTimeCtrl*>(GetDlgItem(id))->SetTime(CTime(2024, 2, 10, 12, 34, 56));
    // As a dialog whose pickers wait for a mode to be chosen: off, then on again.
    if (offFirst) {
      GetDlgItem(kCalDay)->EnableWindow(FALSE);
      GetDlgItem(kCalDay)->EnableWindow(TRUE);
    }
    return TRUE;
  }
  // The value a picker holds.
  std::string held(UINT id) {
    CTime t;
    static_cast<CDateTimeCtrl*>(GetDlgItem(id))->GetTime(t);
    char text[32];
    if (id == kCalClock)
      std::snprintf(text, sizeof text, "%02d:%02d:%02d", t.GetHour(), t.GetMinute(), t.GetSecond());
    else
      std::snprintf(text, sizeof text, "%04d-%02d-%02d", t.GetYear(), t.GetMonth(), t.GetDay());
    return text;
  }
  DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CalendarDlg, CDialog)
  ON_NOTIFY(DTN_DATETIMECHANGE, kCalClock, OnClock)
  ON_NOTIFY(DTN_DATETIMECHANGE, kCalDay, OnDay)
END_MESSAGE_MAP()

// The month calendar dropped in a popup window, or null.
QCalendarWidget* droppedCalendar() {
  QWidget* p = QApplication::activePopupWidget();
  return p != nullptr && p->isVisible() ? p->findChild<QCalendarWidget*>() : nullptr;
}

// F4, Alt+Down and Alt+Up drop a date picker's calendar, as on Windows, and leave its value (and
// the selected year) alone. The calendar has the keyboard and speaks the layer's language: Right
// and Enter pick the next day and close it (one change told); Esc closes only the calendar and
// leaves the value, though Right went over another day before it. Neither key reaches the dialog.
// A click on the drop button gives the same. A picker that was disabled a while (a dialog whose
// mode switches it off and on), in a modeless or a modal dialog, has a calendar with the keyboard
// from its first drop too, not only once a day has been clicked in it.
void dropAndPickInAModalDialog(const std::string& drop);

TEST_F(XControls, F4AndAltArrowsDropADatePickersCalendarAndNeverStepItsField) {
  struct Case {
    const char* drop;
    bool modal;  // in a dialog run by DoModal, its picker off and on again first
    bool offFirst;
  };
  for (const Case& c : {Case{"F4", false, false}, Case{"alt+Down", false, false}, Case{"alt+Up", false, false},
                        Case{"click", false, false}, Case{"F4", false, true}, Case{"F4", true, true},
                        Case{"alt+Down", true, true}, Case{"alt+Up", true, true}, Case{"click", true, true}}) {
    const std::string drop = c.drop;
    SCOPED_TRACE(drop + (c.modal ? ", modal" : "") + (c.offFirst ? ", the picker off and on first" : ""));
    if (c.modal) {
      dropAndPickInAModalDialog(drop);
      continue;
    }
    CalendarDlg d;
    d.offFirst = c.offFirst;
    ASSERT_TRUE(openWithKeyboard(d, kCalendarDialog));
    d.GetDlgItem(kCalDay)->SetFocus();
    ASSERT_TRUE(focusBecomes(kCalDay));
    press("Left Left Left");  // the year
    QWidget* picker = d.GetDlgItem(kCalDay)->widget();
    auto dropIt = [&] {
      if (drop == "click") {
        const QPoint button = picker->mapToGlobal(QPoint(picker->width() - 6, picker->height() / 2));
        x11::click(button.x(), button.y());
      } else {
        x11::keys(drop);
      }
    };
    dropIt();
    const bool dropped = mfc::pumpUntil([] { return droppedCalendar() != nullptr; }, 5000);
    EXPECT_TRUE(dropped) << "no calendar";
    EXPECT_EQ(d.held(kCalDay), "2024-02-10");
    EXPECT_EQ(d.dayChanges, 0);
    if (!dropped) {
      d.DestroyWindow();
      continue;
    }
    const auto names = droppedCalendar()->findChildren<QToolButton*>();
    EXPECT_TRUE(std::any_of(names.begin(), names.end(), [](QToolButton* b) { return b->text() == "二月"; }))
        << "the month is not named in Chinese";
    x11::keys("Right Return");
    EXPECT_TRUE(mfc::pumpUntil([&] { return droppedCalendar() == nullptr && d.held(kCalDay) == "2024-02-11"; }, 5000))
        << d.held(kCalDay);
    EXPECT_TRUE(focusBecomes(kCalDay));
    // The next Enter, the calendar closed, is the dialog's: once it has come, the one that picked
    // has been handled whole.
    x11::keys("Return");
    EXPECT_TRUE(mfc::pumpUntil([&] { return d.oks > 0; }, 5000));
    EXPECT_EQ(d.oks, 1) << "the Enter that picked the day pressed the default button too";
    EXPECT_EQ(d.dayChanges, 1);

    dropIt();
    ASSERT_TRUE(mfc::pumpUntil([] { return droppedCalendar() != nullptr; }, 5000)) << "no calendar the second time";
    x11::keys("Right Escape");
    EXPECT_TRUE(mfc::pumpUntil([] { return droppedCalendar() == nullptr; }, 5000));
    EXPECT_TRUE(focusBecomes(kCalDay));
    x11::keys("Escape");  // the dialog's, as above
    EXPECT_TRUE(mfc::pumpUntil([&] { return d.cancels > 0; }, 5000));
    EXPECT_EQ(d.cancels, 1) << "the Esc that closed the calendar cancelled the dialog too";
    EXPECT_EQ(d.held(kCalDay), "2024-02-11");
    EXPECT_EQ(d.dayChanges, 1);
    d.DestroyWindow();
    x11::parkPointer();
  }
}

// The picker of a modal dialog, driven from inside its loop: the drop, then Right and Enter pick
// the next day.
void dropAndPickInAModalDialog(const std::string& drop) {
  CalendarDlg d;
  d.offFirst = true;
  int step = 0;
  std::string seen;
  QTimer drive;
  drive.setInterval(20);
  QObject::connect(&drive, &QTimer::timeout, [&] {
    QWidget* w = d.widget();
    if (w == nullptr) return;
    QWidget* picker = d.GetDlgItem(kCalDay)->widget();
    switch (step) {
      case 0:  // the dialog holds the keyboard
        if (x11::inputFocus() != static_cast<unsigned long>(w->winId()) || QApplication::focusWidget() == nullptr ||
            QApplication::focusWidget()->window() != w)
          return;
        d.GetDlgItem(kCalDay)->SetFocus();
        step = 1;
        return;
      case 1:
        if (focusId() != kCalDay) return;
        if (drop == "click") {
          const QPoint button = picker->mapToGlobal(QPoint(picker->width() - 6, picker->height() / 2));
          x11::click(button.x(), button.y());
        } else {
          x11::keys(drop);
        }
        step = 2;
        return;
      case 2:
        if (droppedCalendar() == nullptr) return;
        x11::keys("Right Return");
        step = 3;
        return;
      case 3:
        if (droppedCalendar() != nullptr || d.held(kCalDay) != "2024-02-11") return;
        step = 4;
        d.EndDialog(IDABORT);
        return;
      default: return;
    }
  });
  // Only for a test that goes wrong: whatever is open closes.
  QTimer stuck;
  stuck.setSingleShot(true);
  QObject::connect(&stuck, &QTimer::timeout, [&] {
    QWidget* f = QApplication::focusWidget();
    seen = d.held(kCalDay) + ", focus " + (f != nullptr ? f->metaObject()->className() : "none");
    if (QWidget* p = QApplication::activePopupWidget()) p->close();
    d.EndDialog(IDABORT);
  });
  drive.start();
  stuck.start(20000);
  d.DoModal();
  EXPECT_EQ(step, 4) << "stuck at step " << step << ": " << seen;
  if (step == 4) EXPECT_EQ(d.dayChanges, 1);
  EXPECT_EQ(d.oks, 0) << "the Enter that picked the day pressed the default button too";
  x11::parkPointer();
}

// In a time picker (no calendar) Alt+Down and Alt+Up do nothing; plain Up steps the field.
TEST_F(XControls, AltArrowsDoNothingInATimePicker) {
  CalendarDlg d;
  ASSERT_TRUE(openWithKeyboard(d, kCalendarDialog));
  ASSERT_TRUE(focusBecomes(kCalClock));
  press("Left Left Left");  // the hour
  x11::keys("alt+Down alt+Up alt+Down Up");
  EXPECT_TRUE(mfc::pumpUntil([&] { return d.held(kCalClock) == "13:34:56"; }, 5000)) << d.held(kCalClock);
  EXPECT_EQ(d.clockChanges, 1);
  EXPECT_EQ(droppedCalendar(), nullptr);
  d.DestroyWindow();
}

// A list box with nothing chosen keeps nothing chosen when Tab reaches it (no LBN_SELCHANGE), and
// the first Down chooses its first item, as on Windows.
constexpr UINT kBoxDialog = 9806;
// clang-format off
MFC_DIALOG_TEMPLATE({kBoxDialog, "box", 300, 160, mfc::Units::Pixels, 0, {
  {kFirst, Kind::Edit, "", 10, 10, 120, 22, 0},
  {kListBox, Kind::ListBox, "一\n二\n三", 10, 40, 120, 110, 0},
}});
// clang-format on

class BoxDlg : public CDialog {
 public:
  BoxDlg() : CDialog(kBoxDialog) {}
  int changes = 0;
  void OnChange() { ++changes; }
  DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(BoxDlg, CDialog)
  ON_LBN_SELCHANGE(kListBox, OnChange)
END_MESSAGE_MAP()

TEST_F(XControls, AListBoxWithNothingChosenTakesItsFirstItemByTheFirstDown) {
  BoxDlg d;
  ASSERT_TRUE(openWithKeyboard(d, kBoxDialog));
  press("Tab");
  ASSERT_TRUE(focusBecomes(kListBox));
  auto* box = static_cast<CListBox*>(d.GetDlgItem(kListBox));
  EXPECT_EQ(box->GetCurSel(), LB_ERR);
  EXPECT_EQ(d.changes, 0) << "taking the focus chose nothing";
  press("Down");
  ASSERT_TRUE(mfc::pumpUntil([&] { return d.changes > 0; }, 3000));
  EXPECT_EQ(box->GetCurSel(), 0);
  EXPECT_EQ(d.changes, 1);
  d.DestroyWindow();
}

// --- the IP address control ------------------------------------------------------------------------

constexpr UINT kIpDialog = 9804;
constexpr UINT kAfter = 1302;
// clang-format off
MFC_DIALOG_TEMPLATE({kIpDialog, "ip", 300, 100, mfc::Units::Pixels, 0, {
  {kFirst, Kind::Edit, "", 10, 10, 120, 22, 0},
  {kIp, Kind::IPAddress, "", 10, 40, 160, 24, 0},
  {kAfter, Kind::Edit, "", 10, 70, 120, 22, 0},
}});
// clang-format on

class IpDlg : public CDialog {
 public:
  IpDlg() : CDialog(kIpDialog) {}
  CIPAddressCtrl ip;
  void DoDataExchange(CDataExchange* dx) override {
    CDialog::DoDataExchange(dx);
    DDX_Control(dx, kIp, ip);
  }
  std::string address() {
    BYTE b[4];
    ip.GetAddress(b[0], b[1], b[2], b[3]);
    return std::to_string(b[0]) + "." + std::to_string(b[1]) + "." + std::to_string(b[2]) + "." + std::to_string(b[3]);
  }
};

// The screen point in the middle of the IP control's field `field` (0 to 3).
QPoint ipField(CIPAddressCtrl& ip, int field) {
  QWidget* w = ip.widget();
  const int width = w->width() / 4;
  return w->mapToGlobal(QPoint(field * width + width / 2, w->height() / 2));
}

// What a person types into an IP address control lands in its fields as in the Windows control:
// '.' and a full field move on, a field above 255 holds 255, Left and Right cross from field to
// field, and an address typed after a click into any field of a blank control lands whole.
TEST_F(XControls, AnAddressTypedIntoTheIpControlLandsInItsFields) {
  struct Case {
    const char* what;
    const char* start;  // the address set first ("" for a blank control)
    int clickField;     // the field clicked into, -1 to come in by Tab
    const char* keys;   // keys after the typing, "" for none
    const char* typed;
    const char* then;   // typed after the keys
    const char* want;
  };
  const Case cases[] = {
      {"periods", "", -1, "", "10.1.2.3", "", "10.1.2.3"},
      {"full fields", "", -1, "", "192168001002", "", "192.168.1.2"},
      {"a period after a full field", "", -1, "", "192.168.1.2", "", "192.168.1.2"},
      {"above 255", "", -1, "", "300.1.1.1", "", "255.1.1.1"},
      {"a click in the second field of a blank control", "", 1, "", "127.0.0.1", "", "127.0.0.1"},
      {"a click in the last field of a zero address", "0.0.0.0", 3, "", "127.0.0.1", "", "127.0.0.1"},
      {"Left at a field's start", "", -1, "Left Left", "1.2.3.4", "9", "1.2.39.4"},
      {"Right at a field's end", "1.2.3.4", -1, "Right Right", "", "5", "1.52.3.4"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    IpDlg d;
    ASSERT_TRUE(openWithKeyboard(d, kIpDialog));
    if (*c.start != '\0') {
      DWORD a = 0;
      unsigned b[4];
      std::sscanf(c.start, "%u.%u.%u.%u", &b[0], &b[1], &b[2], &b[3]);
      a = MAKEIPADDRESS(b[0], b[1], b[2], b[3]);
      d.ip.SetAddress(a);
    }
    if (c.clickField >= 0) {
      const QPoint at = ipField(d.ip, c.clickField);
      x11::click(at.x(), at.y());
      x11::parkPointer();
    } else {
      press("Tab");
    }
    ASSERT_TRUE(focusBecomes(kIp));
    if (*c.typed != '\0') x11::type(c.typed);
    if (*c.keys != '\0') press(c.keys);
    if (*c.then != '\0') x11::type(c.then);
    EXPECT_TRUE(mfc::pumpUntil([&] { return d.address() == c.want; }, 3000)) << d.address();
    press("Tab");
    EXPECT_TRUE(focusBecomes(kAfter)) << "one Tab leaves the control";
    d.DestroyWindow();
  }
}

// --- trackbar keys ------------------------------------------------------------------------------------

// On a horizontal trackbar Right, Down and Page Down raise the position, Left, Up and Page Up
// lower it, Home and End go to the ends; each key ends with one TB_ENDTRACK at its release.
TEST_F(XControls, HorizontalTrackbarKeysMoveAsOnWindows) {
  struct Case {
    const char* key;
    UINT code;
    int want;  // from 50, with a line of 1 and a page of 10
  };
  const Case cases[] = {
      {"Right", TB_LINEDOWN, 51}, {"Down", TB_LINEDOWN, 51},  {"Left", TB_LINEUP, 49},  {"Up", TB_LINEUP, 49},
      {"Next", TB_PAGEDOWN, 60},  {"Prior", TB_PAGEUP, 40},   {"Home", TB_TOP, 0},      {"End", TB_BOTTOM, 100},
  };
  SliderDlg d;
  ASSERT_TRUE(openWithKeyboard(d, kSliderDialog));
  d.bar.SetRange(0, 100);
  d.bar.SetLineSize(1);
  EXPECT_EQ(d.bar.SetPageSize(-1), 20) << "a new trackbar's page";
  EXPECT_EQ(d.bar.SetPageSize(10), 20) << "-1 gives the default page back";
  press("Tab");
  ASSERT_TRUE(focusBecomes(kBar));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    d.bar.SetPos(50);
    d.scrolls.clear();
    press(c.key);
    ASSERT_TRUE(mfc::pumpUntil([&] { return d.count(TB_ENDTRACK) > 0; }, 3000));
    EXPECT_EQ(d.bar.GetPos(), c.want);
    ASSERT_EQ(d.scrolls.size(), 2u);
    EXPECT_EQ(d.scrolls[0].code, c.code);
    EXPECT_EQ(d.scrolls[0].pos, c.want);
    EXPECT_EQ(d.scrolls[1].code, static_cast<UINT>(TB_ENDTRACK));
  }
  d.DestroyWindow();
}

// --- the default push button ---------------------------------------------------------------------------

constexpr UINT kButtonsDialog = 9805;
constexpr UINT kPlain = 1401;
// clang-format off
MFC_DIALOG_TEMPLATE({kButtonsDialog, "buttons", 300, 100, mfc::Units::Pixels, 0, {
  {kFirst, Kind::Edit, "", 10, 10, 120, 22, 0},
  {kPlain, Kind::Button, "定位", 10, 60, 80, 26, 0},
  {IDOK, Kind::DefButton, "确定", 100, 60, 80, 26, 0},
  {IDCANCEL, Kind::Button, "取消", 190, 60, 80, 26, 0},
}});
// clang-format on

// The template's default button looks like one; a push button that takes the focus takes the look
// over, and it goes back to the default button when the focus leaves the push buttons.
TEST_F(XControls, TheDefaultButtonsLookGoesToAFocusedPushButtonAndBack) {
  CDialog d(kButtonsDialog);
  ASSERT_TRUE(openWithKeyboard(d, kButtonsDialog));
  auto looks = [&] {
    std::string s;
    for (UINT id : {kPlain, static_cast<UINT>(IDOK), static_cast<UINT>(IDCANCEL)})
      s += qobject_cast<QPushButton*>(d.GetDlgItem(id)->widget())->isDefault() ? "D" : "-";
    return s;
  };
  EXPECT_EQ(looks(), "-D-");
  if (const char* dir = std::getenv("MV_SHOTS")) d.widget()->grab().save(QString::fromUtf8(dir) + "/default_button.png");
  const std::pair<const char*, const char*> steps[] = {
      {"Tab", "D--"}, {"Tab", "-D-"}, {"Tab", "--D"}, {"Tab", "-D-"}, {"shift+Tab", "--D"},
  };
  for (const auto& [key, want] : steps) {
    press(key);
    EXPECT_TRUE(mfc::pumpUntil([&] { return looks() == want; }, 3000)) << key << " gave " << looks() << " for " << want;
    if (const char* dir = std::getenv("MV_SHOTS"); dir != nullptr && std::string(want) == "D--")
      d.widget()->grab().save(QString::fromUtf8(dir) + "/default_button_moved.png");
  }
  d.DestroyWindow();
}

// --- a refused field ---------------------------------------------------------------------------------

constexpr UINT kRefuseDialog = 9808;
// clang-format off
MFC_DIALOG_TEMPLATE({kRefuseDialog, "refuse", 300, 100, mfc::Units::Pixels, 0, {
  {kFirst, Kind::Edit, "", 10, 10, 120, 22, 0},
  {IDOK, Kind::Button, "OK", 10, 50, 80, 24, 0},
}});
// clang-format on

class RefuseDlg : public CDialog {
 public:
  RefuseDlg() : CDialog(kRefuseDialog) {}
  BYTE value = 0;
  bool taken = false;
  void DoDataExchange(CDataExchange* dx) override {
    CDialog::DoDataExchange(dx);
    DDX_Text(dx, kFirst, value);
  }
  void OnOK() override { taken = UpdateData(TRUE) != FALSE; }
};

// A value the field refuses: after its box the edit has the focus with its whole text selected, as
// on Windows, so that what the user types next replaces the refused value instead of adding to it.
TEST_F(XControls, ARefusedEditHasTheFocusWithItsTextSelected) {
  mfc::ScriptedPrompts prompts;
  RefuseDlg d;
  ASSERT_TRUE(openWithKeyboard(d, kRefuseDialog));
  ASSERT_TRUE(focusBecomes(kFirst));
  CString text;
  press("End shift+Home");
  x11::type("300");
  ASSERT_TRUE(mfc::pumpUntil([&] { d.GetDlgItemText(kFirst, text); return text == "300"; }, 3000)) << text.GetString();
  press("Tab");
  ASSERT_TRUE(focusBecomes(IDOK));
  press("space");
  ASSERT_TRUE(mfc::pumpUntil([&] { return !prompts.boxes.empty(); }, 3000));
  EXPECT_EQ(prompts.boxTexts(), std::vector<std::string>{"请输入 0 到 255 之间的整数。"});
  ASSERT_TRUE(focusBecomes(kFirst));
  x11::type("25");
  EXPECT_TRUE(mfc::pumpUntil([&] { d.GetDlgItemText(kFirst, text); return text == "25"; }, 3000))
      << "the edit reads " << text.GetString();
  press("Return");
  EXPECT_TRUE(mfc::pumpUntil([&] { return d.taken; }, 3000));
  EXPECT_EQ(d.value, 25);
  d.DestroyWindow();
}

}  // namespace
