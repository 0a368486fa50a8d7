#include <gtest/gtest.h>

#include <QComboBox>
#include <QSlider>
#include <QTableWidget>
#include <QTest>

#include <cstring>
#include <thread>

#include <gdi/window.h>
#include <mfc/simulate.h>

#include "test_dialogs.h"

using namespace testdlg;

namespace {

std::vector<std::string> gEvents;

class ControlsDlg : public CDialog {
 public:
  ControlsDlg() : CDialog(kDialog) {}
  CComboBox mode;
  CSliderCtrl slider;
  CListCtrl list;
  int sliderPosInRelease = -1;
  void DoDataExchange(CDataExchange* dx) override {
    DDX_Control(dx, kMode, mode);
    DDX_Control(dx, kSlider, slider);
    DDX_Control(dx, kList, list);
  }
  void OnModeChange() { gEvents.push_back("selchange " + std::to_string(mode.GetCurSel())); }
  void OnHScroll(UINT code, UINT pos, CScrollBar* bar) {
    if (bar == &slider) gEvents.push_back("hscroll " + std::to_string(code) + " " + std::to_string(pos));
  }
  void OnSliderReleased(NMHDR*, LRESULT*) {
    sliderPosInRelease = slider.GetPos();
    gEvents.push_back("released");
  }
  DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(ControlsDlg, CDialog)
  ON_CBN_SELCHANGE(kMode, OnModeChange)
  ON_WM_HSCROLL()
  ON_NOTIFY(NM_RELEASEDCAPTURE, kSlider, OnSliderReleased)
END_MESSAGE_MAP()

struct ControlsFixture : ::testing::Test {
  mfc::ScriptedPrompts prompts;
  ControlsDlg dlg;
  void SetUp() override {
    gEvents.clear();
    ASSERT_TRUE(dlg.Create(kDialog, nullptr));
    dlg.ShowWindow(SW_SHOW);
  }
  void TearDown() override { dlg.DestroyWindow(); }
};

using Combo = ControlsFixture;

TEST_F(Combo, KeepsNoSelectionAndNotifiesOnlyUserChanges) {
  CComboBox& c = dlg.mode;
  EXPECT_EQ(c.GetCurSel(), CB_ERR);  // template items, nothing selected
  c.ResetContent();
  EXPECT_EQ(c.AddString("1"), 0);  // Qt would select the first item added; Windows does not
  EXPECT_EQ(c.GetCurSel(), -1);
  EXPECT_EQ(c.AddString("4"), 1);
  EXPECT_EQ(c.InsertString(0, "0"), 0);
  EXPECT_EQ(c.InsertString(9, "x"), CB_ERR);
  EXPECT_EQ(c.SetCurSel(2), 2);
  EXPECT_EQ(c.SetItemData(2, 0xDEADBEEFCAFEull), 0);
  EXPECT_EQ(c.GetItemData(2), 0xDEADBEEFCAFEull);
  EXPECT_EQ(c.GetItemData(7), static_cast<DWORD_PTR>(CB_ERR));
  EXPECT_EQ(c.InsertString(0, "-"), 0);
  EXPECT_EQ(c.GetCurSel(), 3);  // the selection follows its item
  EXPECT_EQ(c.GetItemData(3), 0xDEADBEEFCAFEull);
  EXPECT_EQ(c.DeleteString(3), 3);
  EXPECT_EQ(c.GetCurSel(), -1);  // its item is gone
  EXPECT_EQ(c.SetCurSel(-1), CB_ERR);
  EXPECT_TRUE(gEvents.empty());  // none of that was the user
  // The user picks with the keyboard: one notification, the new index already readable.
  c.SetCurSel(0);
  QTest::keyClick(c.widget(), Qt::Key_Down);
  EXPECT_EQ(gEvents, std::vector<std::string>{"selchange 1"});
  CString text;
  EXPECT_EQ(c.GetLBText(1, text), 1);
  EXPECT_EQ(text, "0");
  EXPECT_EQ(c.FindStringExact(-1, "1"), 2);
  EXPECT_TRUE(mfc::simulate::chooseComboItem(&c, 2));
  EXPECT_TRUE(mfc::simulate::chooseComboItem(&c, 2));  // the same item again: no change, no message
  EXPECT_FALSE(mfc::simulate::chooseComboItem(&c, -1));
  EXPECT_EQ(gEvents, (std::vector<std::string>{"selchange 1", "selchange 2"}));
}

using ReportList = ControlsFixture;

TEST_F(ReportList, InsertAtTopKeepsNewestFirstWithItsData) {
  CListCtrl& l = dlg.list;
  l.InsertColumn(0, "", LVCFMT_LEFT, 0);
  l.InsertColumn(1, "时间", LVCFMT_LEFT, 120);
  l.InsertColumn(2, "状态", LVCFMT_LEFT, 40);
  l.SetExtendedStyle(l.GetExtendedStyle() | LVS_EX_GRIDLINES | LVS_EX_FULLROWSELECT);
  EXPECT_EQ(l.GetHeaderCtrl()->GetItemCount(), 3);
  for (int i = 0; i < 5; ++i) {
    ASSERT_EQ(l.InsertItem(0, ""), 0);
    l.SetItemText(0, 1, ("t" + std::to_string(i)).c_str());
    l.SetItemData(0, static_cast<DWORD_PTR>(100 + i));
  }
  EXPECT_EQ(l.InsertItem(99, "end"), 5);  // past the end appends
  EXPECT_EQ(l.InsertItem(-1, "bad"), -1);
  ASSERT_EQ(l.GetItemCount(), 6);
  EXPECT_EQ(l.GetItemText(0, 1), "t4");
  EXPECT_EQ(l.GetItemText(4, 1), "t0");
  EXPECT_EQ(l.GetItemData(0), 104u);
  EXPECT_EQ(l.GetItemData(4), 100u);
  EXPECT_EQ(l.GetItemText(5, 0), "end");
  EXPECT_EQ(l.GetItemText(9, 0), "");
  EXPECT_FALSE(l.SetItemText(9, 1, "x"));
  auto* table = static_cast<QTableWidget*>(l.widget());
  EXPECT_TRUE(table->showGrid());
  EXPECT_EQ(table->selectionBehavior(), QAbstractItemView::SelectRows);
  EXPECT_EQ(l.GetNextItem(-1, LVNI_SELECTED), -1);
  l.SetItemState(2, LVIS_SELECTED, LVIS_SELECTED);
  EXPECT_EQ(l.GetNextItem(-1, LVNI_SELECTED), 2);
  POSITION pos = l.GetFirstSelectedItemPosition();
  EXPECT_EQ(l.GetNextSelectedItem(pos), 2);
  EXPECT_EQ(pos, nullptr);
  EXPECT_TRUE(l.DeleteItem(0));
  EXPECT_EQ(l.GetItemText(0, 1), "t3");
  EXPECT_TRUE(l.DeleteAllItems());
  EXPECT_EQ(l.GetItemCount(), 0);
  EXPECT_EQ(l.GetColumnCount(), 3);
}

// Home and End choose the first and the last row, as in a list view (a table's would move along
// the row and leave the row the user acts on where it was).
TEST_F(ReportList, HomeAndEndChooseTheFirstAndTheLastRow) {
  CListCtrl& l = dlg.list;
  l.InsertColumn(0, "名称", LVCFMT_LEFT, 80);
  l.InsertColumn(1, "大小", LVCFMT_LEFT, 80);
  l.SetExtendedStyle(l.GetExtendedStyle() | LVS_EX_FULLROWSELECT);
  for (int i = 0; i < 5; ++i) l.InsertItem(i, ("f" + std::to_string(i)).c_str());
  l.SetItemState(2, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
  l.widget()->setFocus();
  QTest::keyClick(l.widget(), Qt::Key_End);
  EXPECT_EQ(l.GetNextItem(-1, LVNI_SELECTED), 4);
  QTest::keyClick(l.widget(), Qt::Key_Home);
  EXPECT_EQ(l.GetNextItem(-1, LVNI_SELECTED), 0);
  QTest::keyClick(l.widget(), Qt::Key_Down);
  EXPECT_EQ(l.GetNextItem(-1, LVNI_SELECTED), 1);
}

// A check box and a radio button take a click anywhere in their rectangle, past the end of their
// text too, as on Windows.
using Buttons = ControlsFixture;

TEST_F(Buttons, CheckBoxesAndRadioButtonsTakeAClickAnywhereInTheirRectangle) {
  auto* log = static_cast<CButton*>(dlg.GetDlgItem(kLog));
  auto* radio = static_cast<CButton*>(dlg.GetDlgItem(kRadioC));
  ASSERT_NE(log, nullptr);
  ASSERT_NE(radio, nullptr);
  const int before = log->GetCheck();
  mfc::simulate::click(&dlg, POINT{10 + 115, 130 + 11});  // far right of 本地日志's rectangle
  EXPECT_NE(log->GetCheck(), before);
  mfc::simulate::click(&dlg, POINT{110 + 37, 160 + 11});  // right of the C
  EXPECT_EQ(radio->GetCheck(), BST_CHECKED);
}

using Slider = ControlsFixture;

TEST_F(Slider, DragScrollsAndReleaseNotifiesOnce) {
  CSliderCtrl& s = dlg.slider;
  s.SetRange(1, 100);
  s.SetPos(50);
  EXPECT_EQ(s.GetPos(), 50);
  EXPECT_TRUE(gEvents.empty());
  s.SetPos(500);
  EXPECT_EQ(s.GetPos(), 100);  // clamped to the range
  s.SetPos(50);
  QWidget* w = s.widget();
  // Drag the thumb from the middle to the right, then let go.
  QPoint middle(w->width() / 2, w->height() / 2);
  QTest::mousePress(w, Qt::LeftButton, {}, middle);
  QTest::mouseMove(w, QPoint(w->width() * 3 / 4, middle.y()));
  EXPECT_EQ(std::count(gEvents.begin(), gEvents.end(), "released"), 0);  // dragging alone
  QTest::mouseRelease(w, Qt::LeftButton, {}, QPoint(w->width() * 3 / 4, middle.y()));
  ASSERT_GE(gEvents.size(), 3u);
  EXPECT_EQ(gEvents.front().rfind("hscroll " + std::to_string(TB_THUMBTRACK) + " ", 0), 0u);
  EXPECT_EQ(gEvents[gEvents.size() - 2], "hscroll " + std::to_string(TB_ENDTRACK) + " " + std::to_string(s.GetPos()));
  EXPECT_EQ(gEvents.back(), "released");
  EXPECT_GT(dlg.sliderPosInRelease, 60);
  EXPECT_EQ(std::count(gEvents.begin(), gEvents.end(), "released"), 1);
}

// A key that moves the thumb ends its move when released; any other key released over the slider
// (one its window takes for itself) ends nothing, so the owner does not seek on it.
TEST_F(Slider, OnlyTheKeysThatMoveTheThumbEndAMove) {
  CSliderCtrl& s = dlg.slider;
  s.SetRange(0, 100);
  s.SetPos(50);
  QWidget* w = s.widget();
  const std::string end = "hscroll " + std::to_string(TB_ENDTRACK) + " ";
  struct Case { Qt::Key key; bool ends; } cases[] = {
      {Qt::Key_Right, true}, {Qt::Key_Home, true}, {Qt::Key_PageDown, true}, {Qt::Key_A, false}, {Qt::Key_Shift, false}};
  for (const Case& c : cases) {
    gEvents.clear();
    QTest::keyClick(w, c.key);
    EXPECT_EQ(std::count_if(gEvents.begin(), gEvents.end(), [&](const std::string& e) { return e.rfind(end, 0) == 0; }),
              c.ends ? 1 : 0)
        << c.key;
  }
}

using SmallControls = ControlsFixture;

TEST_F(SmallControls, IpSpinProgressAndDateKeepTheirValues) {
  mfc::ScriptedPrompts local;
  constexpr UINT kIpDlg = 9100;
  mfc::registerDialogTemplate({kIpDlg, "", 300, 200, mfc::Units::Pixels, 0,
                               {{1, mfc::Kind::IPAddress, "", 10, 10, 150, 22, 0},
                                {2, mfc::Kind::Edit, "", 10, 40, 60, 22, 0},
                                {3, mfc::Kind::Spin, "", 70, 40, 16, 22, mfc::kSetBuddyInt},
                                {4, mfc::Kind::Progress, "", 10, 70, 150, 16, 0},
                                {5, mfc::Kind::Date, "", 10, 100, 150, 22, 0},
                                {6, mfc::Kind::Time, "", 10, 130, 150, 22, 0}}});
  CDialog d(kIpDlg);
  ASSERT_TRUE(d.Create(kIpDlg, nullptr));
  auto* ip = static_cast<CIPAddressCtrl*>(d.GetDlgItem(1));
  EXPECT_TRUE(ip->IsBlank());
  ip->SetAddress(MAKEIPADDRESS(192, 168, 1, 64));
  DWORD a = 0;
  EXPECT_EQ(ip->GetAddress(a), 4);
  EXPECT_EQ(a, MAKEIPADDRESS(192, 168, 1, 64));
  EXPECT_EQ(ip->GetWindowTextString(), "192.168.1.64");
  ip->SetWindowText("10.0.0.7");
  EXPECT_EQ(ip->GetAddress(a), 4);
  EXPECT_EQ(a, MAKEIPADDRESS(10, 0, 0, 7));

  auto* spin = static_cast<CSpinButtonCtrl*>(d.GetDlgItem(3));
  spin->SetRange32(0, 3);
  spin->SetPos(2);
  spin->Step(+1);
  spin->Step(+1);  // stops at the top
  EXPECT_EQ(spin->GetPos(), 3);
  EXPECT_EQ(d.GetDlgItemInt(2), 3u);  // the buddy shows it

  auto* progress = static_cast<CProgressCtrl*>(d.GetDlgItem(4));
  progress->SetRange32(0, 100);
  progress->SetPos(130);
  EXPECT_EQ(progress->GetPos(), 100);

  auto* date = static_cast<CDateTimeCtrl*>(d.GetDlgItem(5));
  CTime when(2009, 3, 31, 23, 59, 58);
  EXPECT_TRUE(date->SetTime(when));
  CTime back;
  EXPECT_EQ(date->GetTime(back), GDT_VALID);
  EXPECT_EQ(back.GetYear(), 2009);
  EXPECT_EQ(back.GetMonth(), 3);
  EXPECT_EQ(back.GetDay(), 31);
  SYSTEMTIME st{};
  static_cast<CDateTimeCtrl*>(d.GetDlgItem(6))->SetTime(when);
  static_cast<CDateTimeCtrl*>(d.GetDlgItem(6))->GetTime(&st);
  EXPECT_EQ(st.wHour, 23);
  EXPECT_EQ(st.wSecond, 58);
  d.DestroyWindow();
}

// As in the Windows control, the user types a dotted address into the first field: a period goes
// on to the next field (and does nothing in an empty field or the last one).
TEST_F(SmallControls, AnAddressIsTypedWithItsPeriods) {
  constexpr UINT kIpTyped = 9190;
  mfc::registerDialogTemplate({kIpTyped, "", 300, 100, mfc::Units::Pixels, 0,
                               {{1, mfc::Kind::IPAddress, "", 10, 10, 160, 22, 0}}});
  CDialog d(kIpTyped);
  ASSERT_TRUE(d.Create(kIpTyped, nullptr));
  d.ShowWindow(SW_SHOW);
  auto* ip = static_cast<CIPAddressCtrl*>(d.GetDlgItem(1));
  auto typeInto = [&](const char* text) {
    mfc::simulate::click(ip, POINT{10, 11});  // into the first field
    for (const char* c = text; *c; ++c)
      mfc::simulate::key(&d, *c == '.' ? VK_OEM_PERIOD : static_cast<UINT>(*c));
  };
  typeInto("192.168.1.64");
  DWORD a = 0;
  EXPECT_EQ(ip->GetAddress(a), 4);
  EXPECT_EQ(a, MAKEIPADDRESS(192, 168, 1, 64));
  // Typed again from the first field: each period selects the next field's digits to type over;
  // a period in an empty field and one after the last field change nothing.
  ip->SetAddress(MAKEIPADDRESS(10, 20, 30, 40));
  mfc::simulate::click(ip, POINT{10, 11});
  mfc::simulate::key(&d, 'A', MK_CONTROL);
  mfc::simulate::key(&d, VK_DELETE);
  typeInto(".127.0.0.1.");
  EXPECT_EQ(ip->GetAddress(a), 4);
  EXPECT_EQ(a, MAKEIPADDRESS(127, 0, 0, 1));
  EXPECT_EQ(ip->GetWindowTextString(), "127.0.0.1");
  d.DestroyWindow();
}

TEST_F(SmallControls, DrawingOutsidePaintShowsUntilInvalidated) {
  CWnd* video = dlg.GetDlgItem(kVideo);
  ASSERT_NE(video, nullptr);
  CDC* dc = video->GetDC();
  ASSERT_NE(dc, nullptr);
  CPen green(PS_SOLID, 2, RGB(0, 255, 0));
  dc->SelectObject(&green);
  dc->SelectStockObject(HOLLOW_BRUSH);
  dc->Rectangle(10, 10, 60, 50);
  dc->SelectObject(static_cast<CPen*>(nullptr));
  video->ReleaseDC(dc);
  QImage shot = video->widget()->grab().toImage();
  EXPECT_EQ(shot.pixelColor(10, 30), QColor(0, 255, 0));
  EXPECT_NE(shot.pixelColor(30, 30), QColor(0, 255, 0));
  // Drawing and painting leave the wipe count; an invalidation changes it.
  const uint64_t drawn = mfc::canvasWipes(video);
  EXPECT_NE(drawn, 0u);
  dc = video->GetDC();
  dc->Rectangle(12, 12, 20, 20);
  video->ReleaseDC(dc);
  mfc::processEvents();
  EXPECT_EQ(mfc::canvasWipes(video), drawn);
  video->Invalidate();
  EXPECT_NE(mfc::canvasWipes(video), drawn);
  EXPECT_EQ(mfc::canvasWipes(nullptr), 0u);
  shot = video->widget()->grab().toImage();
  EXPECT_NE(shot.pixelColor(10, 30), QColor(0, 255, 0));
}

// The DirectDraw stand-in writes a window's pictures in place, on its own thread: nothing shows
// before a frame ends, a picture replaced before the window painted it is dropped whole and
// counted, and the window shows the last whole picture.
TEST_F(SmallControls, PicturesWrittenInPlaceShowWholeOrAreDroppedWhole) {
  CWnd* video = dlg.GetDlgItem(kVideo);
  HWND h = video->m_hWnd;
  std::shared_ptr<gdi::WindowSink> sink = gdi::windowSink(h);
  ASSERT_NE(sink, nullptr);
  const auto fillRows = [](const gdi::FrameTarget& t, int from, int to, uint32_t bgra) {
    for (int y = from; y < to; ++y)
      for (int x = 0; x < t.width; ++x) std::memcpy(t.bits + y * t.stride + x * 4, &bgra, 4);
  };
  constexpr uint32_t kRed = 0xFFC00000u, kGreen = 0xFF00C000u, kBlue = 0xFF0000C0u;
  gdi::PictureCounts before;
  ASSERT_TRUE(gdi::windowPictureCounts(h, &before));
  std::thread display([&] {
    for (uint32_t colour : {kRed, kGreen}) {
      gdi::FrameTarget t;
      ASSERT_TRUE(sink->beginFrame(352, 288, &t));
      ASSERT_EQ(t.width, 352);
      fillRows(t, 0, t.height, colour);
      sink->endFrame(false);
    }
  });
  display.join();
  mfc::processEvents();
  EXPECT_EQ(video->widget()->grab().toImage().pixelColor(100, 100), QColor(0, 0xC0, 0));
  gdi::PictureCounts after;
  ASSERT_TRUE(gdi::windowPictureCounts(h, &after));
  EXPECT_EQ(after.presented - before.presented, 2u);
  EXPECT_EQ(after.dropped - before.dropped, 1u) << "the red picture was never shown";
  EXPECT_EQ(after.shown - before.shown, 1u);

  // Half written: the window still shows the last whole picture.
  gdi::FrameTarget t;
  ASSERT_TRUE(sink->beginFrame(352, 288, &t));
  fillRows(t, 0, 144, kBlue);
  mfc::processEvents();
  QImage shot = video->widget()->grab().toImage();
  EXPECT_EQ(shot.pixelColor(100, 10), QColor(0, 0xC0, 0));
  EXPECT_EQ(shot.pixelColor(100, 280), QColor(0, 0xC0, 0));
  fillRows(t, 144, 288, kBlue);
  sink->endFrame(false);
  mfc::processEvents();
  shot = video->widget()->grab().toImage();
  EXPECT_EQ(shot.pixelColor(100, 10), QColor(0, 0, 0xC0));
  EXPECT_EQ(shot.pixelColor(100, 280), QColor(0, 0, 0xC0));
  ASSERT_TRUE(gdi::windowPictureCounts(h, &after));
  EXPECT_EQ(after.dropped - before.dropped, 1u);

  // A frame let go is never shown, and the next one can begin.
  ASSERT_TRUE(sink->beginFrame(352, 288, &t));
  fillRows(t, 0, 288, kRed);
  sink->cancelFrame();
  mfc::processEvents();
  EXPECT_EQ(video->widget()->grab().toImage().pixelColor(100, 100), QColor(0, 0, 0xC0));
  ASSERT_TRUE(sink->beginFrame(352, 288, &t));
  sink->cancelFrame();
  gdi::PictureCounts last;
  ASSERT_TRUE(gdi::windowPictureCounts(h, &last));
  EXPECT_EQ(last.presented, after.presented);
}

TEST_F(SmallControls, LibraryThreadPresentsPicturesIntoAWindowByHandle) {
  CWnd* video = dlg.GetDlgItem(kVideo);
  HWND h = video->m_hWnd;
  RECT client{};
  ASSERT_TRUE(gdi::windowClientRect(h, &client));
  EXPECT_EQ(client.right, 352);
  EXPECT_EQ(client.bottom, 288);
  EXPECT_TRUE(gdi::windowVisible(h));
  std::thread library([h] {
    QImage frame(176, 144, QImage::Format_RGB32);
    frame.fill(QColor(200, 0, 0));
    EXPECT_TRUE(gdi::presentToWindow(h, frame));
    frame.fill(Qt::black);  // the window kept its own copy
    RECT corner{0, 0, 20, 20};
    QImage blue(4, 4, QImage::Format_RGB32);
    blue.fill(Qt::blue);
    EXPECT_TRUE(gdi::presentToWindow(h, blue, &corner));
  });
  library.join();
  mfc::processEvents();
  QImage shot = video->widget()->grab().toImage();
  EXPECT_EQ(shot.pixelColor(10, 10), QColor(Qt::blue));
  EXPECT_NE(shot.pixelColor(100, 100), QColor(200, 0, 0)) << "only the last picture shows";

  // A shared picture is kept without a copy, yet what the caller writes into its QImage afterwards
  // (here over raw bits, as a producer reusing its picture does) does not reach the window.
  QImage reused(352, 288, QImage::Format_RGB32);
  std::thread producer([&] {
    reused.fill(QColor(0, 0, 200));
    EXPECT_TRUE(gdi::presentSharedToWindow(h, reused));
    std::memset(reused.bits(), 0xFF, static_cast<size_t>(reused.sizeInBytes()));
  });
  producer.join();
  mfc::processEvents();
  shot = video->widget()->grab().toImage();
  EXPECT_EQ(shot.pixelColor(100, 100), QColor(0, 0, 200));

  // Pictures for several windows at once, from several threads: every window shows its own.
  struct Target {
    HWND window;
    QColor colour;
  } targets[] = {{h, QColor(0, 150, 0)}, {dlg.m_hWnd, QColor(150, 0, 150)}};
  std::vector<std::thread> presenters;
  for (const Target& t : targets)
    presenters.emplace_back([t] {
      QImage picture(64, 64, QImage::Format_RGB32);
      picture.fill(t.colour);
      RECT corner{0, 0, 8, 8};
      for (int i = 0; i < 50; ++i) EXPECT_TRUE(gdi::presentSharedToWindow(t.window, picture, &corner));
    });
  for (auto& p : presenters) p.join();
  mfc::processEvents();
  EXPECT_EQ(video->widget()->grab().toImage().pixelColor(2, 2), targets[0].colour);
  EXPECT_EQ(dlg.widget()->grab().toImage().pixelColor(2, 2), targets[1].colour);
  HWND handle = dlg.m_hWnd;
  dlg.DestroyWindow();
  QImage late(4, 4, QImage::Format_RGB32);
  EXPECT_FALSE(gdi::presentToWindow(h, late));
  EXPECT_FALSE(gdi::windowClientRect(handle, &client));
}

}  // namespace
