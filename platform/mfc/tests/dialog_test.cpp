/*
 * Exercises modal and modeless dialogs, data exchange, posted messages, timers, template
 * registration and dialog-unit layout, mostly by driving real controls and then reading members,
 * handles or results back. ExchangeDlg is the common fixture: its exchange routine ties members to
 * controls, its counters record which handlers ran, and its two message handlers end a modal loop
 * with a chosen result. Exchange tests wrap it in Shown, which creates it modeless. Modal tests
 * put a callback in ScriptedPrompts::onModal, which acts as the user while DoModal runs, so it
 * must be set before that call.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QFontMetrics>
#include <QLineEdit>
#include <QTest>
#include <algorithm>
#include <atomic>

#include "test_dialogs.h"

using namespace testdlg;

namespace {

// Members bound to the template's controls by data exchange.
class ExchangeDlg : public CDialog {
 public:
  ExchangeDlg() : CDialog(kDialog) {}
  CString name;
  int count = 0;
  UINT port = 0;
  float gain = 0;
  int log = 0;
  // -1 stands for no button chosen in the group, and for no selection in the combo box below; 0
  // would mean the first entry.
  int radio = -1;
  int mode = -1;
  std::string password;
  int initCalls = 0;
  int okCalls = 0;
  int cancelCalls = 0;
  std::thread::id endThread;

  BOOL OnInitDialog() override {
    ++initCalls;
    return CDialog::OnInitDialog();
  }
  void OnOK() override {
    ++okCalls;
    CDialog::OnOK();
  }
  void OnCancel() override {
    ++cancelCalls;
    CDialog::OnCancel();
  }
  // One routine serves both directions: UpdateData(FALSE) writes the members to the controls and
  // UpdateData(TRUE) reads them back. The length check on name comes straight after the transfer
  // of name, because it judges the value just read and its refusal concerns that field.
  void DoDataExchange(CDataExchange* dx) override {
    DDX_Text(dx, kName, name);
    DDV_MaxChars(dx, name, 16);
    DDX_Text(dx, kCount, count);
    DDX_Text(dx, kPort, port);
    DDX_Text(dx, kGain, gain);
    DDX_Check(dx, kLog, log);
    DDX_Radio(dx, kRadioA, radio);
    DDX_CBIndex(dx, kMode, mode);
    DDX_Text(dx, kPassword, password);
  }
  // The posted WPARAM becomes the dialog's result, so posting 7 makes DoModal return 7. The thread
  // id is kept to show where the handler ran, whichever thread posted.
  LRESULT OnTestEnd(WPARAM w, LPARAM) {
    endThread = std::this_thread::get_id();
    EndDialog(static_cast<int>(w));
    return 0;
  }
  // The result carries the timer's id, so timer 5 ends the dialog with 105, which cannot be
  // mistaken for IDOK or IDCANCEL. Killing the timer first makes it fire once.
  void OnTimer(UINT_PTR id) {
    KillTimer(id);
    EndDialog(100 + static_cast<int>(id));
  }
  DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(ExchangeDlg, CDialog)
  ON_MESSAGE(WM_TEST_END, OnTestEnd)
  ON_WM_TIMER()
END_MESSAGE_MAP()

// Shows the dialog modeless (top-level) for exchange tests.
struct Shown {
  ExchangeDlg dlg;
  // Declared after dlg, so it exists before the constructor body creates the window, and it is
  // still there when the destructor body destroys the window.
  mfc::ScriptedPrompts prompts;
  Shown() { EXPECT_TRUE(dlg.Create(kDialog, nullptr)); }
  ~Shown() { dlg.DestroyWindow(); }
};

TEST(DataExchange, MembersRoundTripThroughControls) {
  Shown s;
  ExchangeDlg& d = s.dlg;
  d.name = "大门 Camera";
  d.count = -42;
  // Above 2147483647, so a conversion by way of a signed int would not bring it back.
  d.port = 4000000000u;
  d.gain = 0.25f;
  d.log = BST_CHECKED;
  d.radio = 2;
  d.mode = -1;
  d.password = "12345";
  ASSERT_TRUE(d.UpdateData(FALSE));
  CString text;
  d.GetDlgItemText(kCount, text);
  EXPECT_EQ(text, "-42");
  d.GetDlgItemText(kGain, text);
  EXPECT_EQ(text, "0.25");
  EXPECT_EQ(d.IsDlgButtonChecked(kRadioC), static_cast<UINT>(BST_CHECKED));
  EXPECT_EQ(d.IsDlgButtonChecked(kRadioA), static_cast<UINT>(BST_UNCHECKED));
  EXPECT_EQ(static_cast<CComboBox*>(d.GetDlgItem(kMode))->GetCurSel(), -1);

  // Every member is overwritten with something other than what the controls hold, so the checks
  // below pass only if UpdateData(TRUE) really reads the controls. That is why mode becomes 5: the
  // expected value is -1.
  d.name = "";
  d.count = 0;
  d.port = 0;
  d.gain = 0;
  d.log = 0;
  d.radio = -1;
  d.password.clear();
  d.mode = 5;
  ASSERT_TRUE(d.UpdateData(TRUE));
  EXPECT_EQ(d.name, "大门 Camera");
  EXPECT_EQ(d.count, -42);
  EXPECT_EQ(d.port, 4000000000u);
  EXPECT_FLOAT_EQ(d.gain, 0.25f);
  EXPECT_EQ(d.log, BST_CHECKED);
  EXPECT_EQ(d.radio, 2);
  EXPECT_EQ(d.mode, -1);  // no selection reads back as -1
  EXPECT_EQ(d.password, "12345");
  EXPECT_TRUE(s.prompts.boxes.empty());
}

TEST(DataExchange, RadioGroupsStopAtTheNextGroup) {
  Shown s;
  // Selecting a button outside the group must neither be read as a choice in radio nor be cleared
  // when radio is written.
  s.dlg.CheckDlgButton(kOther1, BST_CHECKED);  // another group
  ASSERT_TRUE(s.dlg.UpdateData(TRUE));
  EXPECT_EQ(s.dlg.radio, -1);
  s.dlg.radio = 0;
  s.dlg.UpdateData(FALSE);
  EXPECT_EQ(s.dlg.IsDlgButtonChecked(kOther1), static_cast<UINT>(BST_CHECKED));
  EXPECT_EQ(s.dlg.IsDlgButtonChecked(kRadioA), static_cast<UINT>(BST_CHECKED));
}

TEST(DataExchange, BadInputFailsWithAMessageAndKeepsMembers) {
  struct Case {
    UINT id;
    const char* text;
    const char* message;
  };
  // The values sit just past a limit where there is one: 4294967296 is one more than an unsigned
  // 32-bit maximum, and the name has 17 characters against 16. Empty text is refused for a number,
  // not read as 0.
  const Case cases[] = {
      {kCount, "12x", "请输入 -2147483648 到 2147483647 之间的整数。"},
      {kCount, "", "请输入 -2147483648 到 2147483647 之间的整数。"},
      {kCount, "99999999999", "请输入 -2147483648 到 2147483647 之间的整数。"},
      {kPort, "-1", "请输入 0 到 4294967295 之间的整数。"},
      {kPort, "4294967296", "请输入 0 到 4294967295 之间的整数。"},
      {kGain, "fast", "请输入一个数。"},
      {kName, "12345678901234567", "最多只能输入 16 个字符。"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Shown s;
    // Fills every field with valid text first, so the one bad text set below is the only cause of
    // refusal.
    s.dlg.UpdateData(FALSE);
    // Differs from the 0 now on screen, so a refused read that still stored something in count
    // would show.
    s.dlg.count = 7;
    s.dlg.SetDlgItemText(static_cast<int>(c.id), c.text);
    EXPECT_FALSE(s.dlg.UpdateData(TRUE));
    ASSERT_EQ(s.prompts.boxes.size(), 1u);
    EXPECT_EQ(s.prompts.boxes[0].text, c.message);
    if (c.id == kCount) EXPECT_EQ(s.dlg.count, 7);
  }
}

// Each integer field's refusal names its own range, from a byte's 0 to 255 up; the range checks
// likewise.
constexpr UINT kNarrowDialog = 9010;
// clang-format off
MFC_DIALOG_TEMPLATE({kNarrowDialog, "narrow", 300, 200, mfc::Units::Pixels, 0, {
  {1, mfc::Kind::Edit, "", 10, 10, 100, 22, 0},
  {2, mfc::Kind::Edit, "", 10, 40, 100, 22, 0},
  {3, mfc::Kind::Edit, "", 10, 70, 100, 22, 0},
  {4, mfc::Kind::Edit, "", 10, 100, 100, 22, 0},
  {5, mfc::Kind::Edit, "", 10, 130, 100, 22, 0},
}});
// clang-format on

class NarrowDlg : public CDialog {
 public:
  NarrowDlg() : CDialog(kNarrowDialog) {}
  BYTE scene = 0;
  WORD port = 0;
  short offset = 0;
  int seconds = 0;
  float gain = 0;
  // For the first three fields the member's type sets the range. The last two have an explicit
  // range check after the transfer: "61" is a valid int and is read, then refused against 0 to 60.
  void DoDataExchange(CDataExchange* dx) override {
    DDX_Text(dx, 1, scene);
    DDX_Text(dx, 2, port);
    DDX_Text(dx, 3, offset);
    DDX_Text(dx, 4, seconds);
    DDV_MinMaxInt(dx, seconds, 0, 60);
    DDX_Text(dx, 5, gain);
    DDV_MinMaxFloat(dx, gain, 0.5f, 2.5f);
  }
};

TEST(DataExchange, EachRefusalNamesTheFieldsRange) {
  const struct {
    int id;
    const char* text;
    const char* message;
  } cases[] = {
      {1, "300", "请输入 0 到 255 之间的整数。"},
      {1, "-1", "请输入 0 到 255 之间的整数。"},
      {2, "70000", "请输入 0 到 65535 之间的整数。"},
      {3, "40000", "请输入 -32768 到 32767 之间的整数。"},
      {4, "61", "请输入 0 到 60 之间的整数。"},
      {5, "3", "请输入 0.5 到 2.5 之间的数。"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    mfc::ScriptedPrompts prompts;
    NarrowDlg d;
    ASSERT_TRUE(d.Create(kNarrowDialog, nullptr));
    // This leaves "0" in the gain field, outside 0.5 to 2.5. The cases for fields 1 to 4 still
    // expect a single box, so the exchange has to stop at its first refusal and not go on to field
    // 5.
    d.UpdateData(FALSE);
    d.SetDlgItemText(c.id, c.text);
    EXPECT_FALSE(d.UpdateData(TRUE));
    ASSERT_EQ(prompts.boxes.size(), 1u);
    EXPECT_EQ(prompts.boxes[0].text, c.message);
    d.DestroyWindow();
  }
}

TEST(DoModal, EndDialogFromAPostedMessageReturnsItsResult) {
  mfc::ScriptedPrompts prompts;
  ExchangeDlg dlg;
  std::thread poster;
  prompts.onModal[kDialog] = [&](CDialog& d) {
    EXPECT_TRUE(d.widget()->isVisible());
    // The thread gets a copy of the handle and never touches the dialog object, which belongs to
    // the GUI thread.
    HWND h = d.m_hWnd;
    poster = std::thread([h] { PostMessage(h, WM_TEST_END, 7, 0); });
  };
  INT_PTR result = dlg.DoModal();
  // Needed before poster goes out of scope: destroying a std::thread that is still joinable
  // terminates the program.
  poster.join();
  EXPECT_EQ(result, 7);
  EXPECT_EQ(dlg.endThread, std::this_thread::get_id());  // handled on the GUI thread
  EXPECT_EQ(dlg.initCalls, 1);
  EXPECT_EQ(dlg.m_hWnd, nullptr);  // the window is gone after DoModal
  EXPECT_EQ(prompts.modalDialogs, std::vector<UINT>{kDialog});
}

TEST(DoModal, EndDialogFromATimerOnTheManualClock) {
  win::clock::useManual(1000, 0);
  mfc::ScriptedPrompts prompts;
  ExchangeDlg dlg;
  prompts.onModal[kDialog] = [](CDialog& d) {
    // The clock starts at 1000, so the timer is due at 3000. Advancing 1999 reaches 2999 and must
    // fire nothing; one more makes it due, and the loop inside DoModal delivers it after this
    // callback returns.
    ASSERT_EQ(d.SetTimer(5, 2000), 5u);
    win::clock::advance(1999);
    mfc::processEvents();
    EXPECT_NE(d.m_hWnd, nullptr);  // not due yet
    win::clock::advance(1);
  };
  EXPECT_EQ(dlg.DoModal(), 105);
  // The clock is shared by the process, so later tests would otherwise run on a stopped one.
  win::clock::useReal();
}

TEST(DoModal, NestedModalsUnwindInOrder) {
  mfc::ScriptedPrompts prompts;
  ExchangeDlg outer;
  INT_PTR innerResult = 0;
  prompts.onModal[kDialog] = [&](CDialog& d) {
    // Both dialogs use the same template id and hence the same callback; only the address tells
    // them apart. The outer one is ended after the inner DoModal has returned, so each result must
    // reach its own caller.
    if (&d == &outer) {
      ExchangeDlg inner;
      innerResult = inner.DoModal();  // the handler runs again for the inner one
      outer.EndDialog(IDOK);
    } else {
      d.EndDialog(3);
    }
  };
  EXPECT_EQ(outer.DoModal(), IDOK);
  EXPECT_EQ(innerResult, 3);
}

TEST(DoModal, OkRunsDataExchangeAndCancelDoesNot) {
  mfc::ScriptedPrompts prompts;
  {
    ExchangeDlg dlg;
    prompts.onModal[kDialog] = [](CDialog& d) {
      d.SetDlgItemText(kCount, "12");
      static_cast<CButton*>(d.GetDlgItem(IDOK))->Click();
    };
    EXPECT_EQ(dlg.DoModal(), IDOK);
    EXPECT_EQ(dlg.count, 12);
    EXPECT_EQ(dlg.okCalls, 1);
  }
  {
    ExchangeDlg dlg;
    prompts.onModal[kDialog] = [](CDialog& d) {
      d.SetDlgItemText(kCount, "12");
      QTest::keyClick(d.GetDlgItem(kCount)->widget(), Qt::Key_Escape);  // Esc is Cancel
    };
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
    // The edit held "12" when Esc came, so 0 shows that cancelling copied nothing into the member.
    EXPECT_EQ(dlg.count, 0);
    EXPECT_EQ(dlg.cancelCalls, 1);
  }
  {
    ExchangeDlg dlg;
    prompts.onModal[kDialog] = [](CDialog& d) {
      d.SetDlgItemText(kCount, "bad");
      static_cast<CButton*>(d.GetDlgItem(IDOK))->Click();  // refused: the dialog stays
      EXPECT_NE(d.m_hWnd, nullptr);
      d.SetDlgItemText(kCount, "5");
      QTest::keyClick(d.GetDlgItem(kName)->widget(), Qt::Key_Return);  // Enter is the default button
    };
    EXPECT_EQ(dlg.DoModal(), IDOK);
    EXPECT_EQ(dlg.count, 5);
    // The message comes from the first, refused OK; the Enter that followed succeeded with "5".
    EXPECT_EQ(prompts.boxTexts().back(), "请输入 -2147483648 到 2147483647 之间的整数。");
  }
}

TEST(DoModal, UnansweredModalIsCancelledSoNothingWaits) {
  mfc::ScriptedPrompts prompts;
  ExchangeDlg dlg;
  // No callback is registered for this dialog, so nothing ends it; ScriptedPrompts has to supply
  // the cancel or the test would hang.
  EXPECT_EQ(dlg.DoModal(), IDCANCEL);
}

TEST(Templates, ASecondTemplateWithATakenIdIsRefusedAndTheFirstStays) {
  constexpr UINT kId = 9370;
  EXPECT_TRUE(mfc::registerDialogTemplate({kId, "first", 200, 100, mfc::Units::Pixels, 0,
                                           {{1, mfc::Kind::Edit, "", 5, 5, 50, 20, 0}}}));
  EXPECT_FALSE(mfc::registerDialogTemplate({kId, "second", 300, 300, mfc::Units::Pixels, 0, {}}));
  const mfc::DialogTemplate* t = mfc::findDialogTemplate(kId);
  ASSERT_NE(t, nullptr);
  // Caption and control count both differ between the two registrations, so a replaced or merged
  // entry would be noticed.
  EXPECT_STREQ(t->caption, "first");
  EXPECT_EQ(t->controls.size(), 1u);
  const std::vector<UINT> ids = mfc::dialogTemplateIds();
  EXPECT_EQ(std::count(ids.begin(), ids.end(), kId), 1);
  const std::vector<UINT> refused = mfc::refusedDialogTemplates();
  EXPECT_EQ(std::count(refused.begin(), refused.end(), kId), 1);
}

TEST(Modeless, ChildPaneIsHiddenInsideItsParentAndKeepsKeysForIt) {
  mfc::ScriptedPrompts prompts;
  ExchangeDlg host;
  ASSERT_TRUE(host.Create(kDialog, nullptr));
  CDialog pane(kPane);
  ASSERT_TRUE(pane.Create(kPane, &host));
  EXPECT_EQ(pane.GetParent(), &host);
  EXPECT_EQ(pane.widget()->parentWidget(), host.widget());
  // isVisibleTo asks whether the pane would show if the host did. Plain isVisible would be false
  // here anyway, since the host has not been shown yet.
  EXPECT_FALSE(pane.widget()->isVisibleTo(host.widget()));
  host.ShowWindow(SW_SHOW);
  pane.ShowWindow(SW_SHOW);
  // Esc inside the pane: the pane lets it pass, the host cancels.
  QTest::keyClick(pane.GetDlgItem(kName)->widget(), Qt::Key_Escape);
  EXPECT_EQ(host.cancelCalls, 1);
  EXPECT_TRUE(pane.IsWindowVisible() || !host.IsWindowVisible());
  pane.DestroyWindow();
  host.DestroyWindow();
}

TEST(Modeless, PostingToADestroyedDialogFailsCleanly) {
  mfc::ScriptedPrompts prompts;
  auto dlg = std::make_unique<ExchangeDlg>();
  ASSERT_TRUE(dlg->Create(kDialog, nullptr));
  // Both handles are taken while the window exists, because they are needed after it is destroyed.
  HWND h = dlg->m_hWnd;
  HWND control = dlg->GetDlgItem(kName)->m_hWnd;
  ASSERT_TRUE(PostMessage(h, WM_TEST_END, 1, 0));  // queued, then the window goes
  dlg->DestroyWindow();
  EXPECT_FALSE(IsWindow(h));
  EXPECT_FALSE(IsWindow(control));
  // Clears any earlier error, so the code read below can only come from the failing PostMessage.
  SetLastError(0);
  EXPECT_FALSE(PostMessage(h, WM_TEST_END, 2, 0));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
  dlg.reset();  // the object goes too; a late wake-up must find nothing
  mfc::processEvents();
  EXPECT_EQ(CWnd::FromHandle(h), nullptr);
}

class SelfClosingDlg : public CDialog {
 public:
  SelfClosingDlg() : CDialog(kDialog) {}
  int closes = 0;
  LRESULT OnTestEnd(WPARAM, LPARAM) {
    ++closes;
    DestroyWindow();  // from inside its own message: the rest of the queue is dropped
    return 0;
  }
  DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(SelfClosingDlg, CDialog)
  ON_MESSAGE(WM_TEST_END, OnTestEnd)
END_MESSAGE_MAP()

TEST(Modeless, AWindowDestroyingItselfInAHandlerDropsTheRest) {
  mfc::ScriptedPrompts prompts;
  SelfClosingDlg dlg;
  ASSERT_TRUE(dlg.Create(kDialog, nullptr));
  HWND h = dlg.m_hWnd;
  // Both messages are queued before either is handled. The first destroys the window, so closes
  // must stay at 1.
  ASSERT_TRUE(PostMessage(h, WM_TEST_END, 0, 0));
  ASSERT_TRUE(PostMessage(h, WM_TEST_END, 0, 0));
  mfc::processEvents();
  EXPECT_EQ(dlg.closes, 1);
  EXPECT_EQ(dlg.m_hWnd, nullptr);
  EXPECT_FALSE(IsWindow(h));
}

}  // namespace

// A template in dialog units, laid out as Windows dialogs are (a button 50 x 14 units, a label
// 110 x 8), shows its captions whole in the layer's dialog font.
TEST(DialogUnits, CaptionsFitTheirControlsInTheDialogFont) {
  constexpr UINT kDuDialog = 9901;
  mfc::registerDialogTemplate({kDuDialog, "units", 200, 100, mfc::Units::DialogUnits, 0, {
      {1001, mfc::Kind::Button, "列表配置", 7, 7, 50, 14, 0},
      {1002, mfc::Kind::Static, "设备树(右击添加设备)", 7, 26, 110, 8, 0},
      {1003, mfc::Kind::Check, "报警信息", 7, 40, 50, 10, 0},
  }});
  EXPECT_EQ(QApplication::font().pixelSize(), 12);
  CDialog dlg(kDuDialog);
  ASSERT_TRUE(dlg.Create(kDuDialog, nullptr));
  const QFontMetrics m(QApplication::font());
  const struct {
    int id;
    int indicator;  // room the control keeps for its own decoration
  } controls[] = {{1001, 4}, {1002, 0}, {1003, 16}};
  for (const auto& c : controls) {
    QWidget* w = dlg.GetDlgItem(c.id)->widget();
    ASSERT_NE(w, nullptr);
    CString text;
    dlg.GetDlgItemText(c.id, text);
    // The caption's width in pixels plus the room for decoration must fit the control: a check box
    // gives up 16 pixels to its indicator, a plain label none.
    EXPECT_LE(m.horizontalAdvance(QString::fromUtf8(text.GetString())) + c.indicator, w->width()) << c.id;
    // One pixel less than the font's full line height is accepted.
    EXPECT_GE(w->height(), m.height() - 1) << c.id;
  }
  dlg.DestroyWindow();
}
