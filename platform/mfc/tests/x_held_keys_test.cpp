// Keys that act once per press, held through the X server with its auto-repeat (run under
// cmake/run-under-xvfb.sh, the pointer parked off the windows): Enter and Esc act once however long
// they are held, and a window that a held key opened or gave the keyboard back to does not take
// that hold.
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPointer>

#include <string>

#include <mfc/mfc.h>
#include <testsupport/x_server.h>

#include "x_keyboard.h"

namespace held_keys {

namespace x11 = testsupport::x11;
using mfc::Kind;

constexpr UINT kOnceDialog = 9620;
constexpr UINT kInnerDialog = 9621;
constexpr UINT kCapture = 11;
constexpr UINT kFormat = 12;
constexpr UINT kOpen = 13;
constexpr UINT kText = 14;
constexpr UINT kTree = 15;
constexpr UINT kList = 16;
constexpr UINT kInnerText = 21;
// clang-format off
MFC_DIALOG_TEMPLATE({kOnceDialog, "once", 520, 300, mfc::Units::Pixels, 0, {
  {kCapture, Kind::Button, "抓图", 10, 10, 80, 26, 0},
  {kFormat, Kind::Button, "格式化", 100, 10, 80, 26, 0},
  {kOpen, Kind::Button, "设置", 190, 10, 80, 26, 0},
  {kText, Kind::Edit, "", 10, 50, 160, 22, 0},
  {kTree, Kind::Tree, "", 10, 90, 160, 150, 0},
  {kList, Kind::Report, "", 180, 90, 160, 150, 0},
  {IDOK, Kind::DefButton, "发送", 10, 260, 80, 26, 0},
}});
MFC_DIALOG_TEMPLATE({kInnerDialog, "inner", 300, 140, mfc::Units::Pixels, 0, {
  {kInnerText, Kind::Edit, "", 10, 10, 160, 22, 0},
  {IDOK, Kind::DefButton, "确定", 10, 100, 80, 26, 0},
  {IDCANCEL, Kind::Button, "取消", 100, 100, 80, 26, 0},
}});
// clang-format on

class InnerDlg : public CDialog {
 public:
  explicit InnerDlg(CWnd* parent) : CDialog(kInnerDialog, parent) {}
};

class OnceDlg : public CDialog {
 public:
  OnceDlg() : CDialog(kOnceDialog) {}
  int captures = 0, asked = 0, sends = 0, cancels = 0, treeReturns = 0, listReturns = 0;
  int answer = 0;
  INT_PTR innerResult = 0;
  QPointer<QWidget> inner;

  BOOL OnInitDialog() override {
    CDialog::OnInitDialog();
    auto* tree = static_cast<CTreeCtrl*>(GetDlgItem(kTree));
    tree->SelectItem(tree->InsertItem("通道1"));
    auto* list = static_cast<CListCtrl*>(GetDlgItem(kList));
    list->InsertColumn(0, "名称", LVCFMT_LEFT, 120);
    list->InsertItem(0, "行0");
    list->SetItemState(0, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    return TRUE;
  }
  void OnCapture() { ++captures; }
  void OnFormat() {
    ++asked;
    answer = AfxMessageBox("确定要格式化硬盘?", MB_YESNO | MB_ICONQUESTION);
  }
  void OnOpen() {
    InnerDlg d(this);
    innerResult = d.DoModal();
  }
  int escapeMessages = 0;  // Esc's key messages this dialog's PreTranslateMessage saw
  BOOL PreTranslateMessage(MSG* msg) override {
    if ((msg->message == WM_KEYDOWN || msg->message == WM_KEYUP) && msg->wParam == VK_ESCAPE) ++escapeMessages;
    return CDialog::PreTranslateMessage(msg);
  }
  void OnOK() override { ++sends; }
  void OnCancel() override { ++cancels; }
  void OnTreeReturn(NMHDR*, LRESULT* result) {
    ++treeReturns;
    *result = 0;
  }
  void OnListReturn(NMHDR*, LRESULT* result) {
    ++listReturns;
    *result = 0;
  }
  int actions() const { return captures + asked + sends + cancels + treeReturns + listReturns; }
  DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(OnceDlg, CDialog)
  ON_BN_CLICKED(kCapture, OnCapture)
  ON_BN_CLICKED(kFormat, OnFormat)
  ON_BN_CLICKED(kOpen, OnOpen)
  ON_NOTIFY(NM_RETURN, kTree, OnTreeReturn)
  ON_NOTIFY(NM_RETURN, kList, OnListReturn)
END_MESSAGE_MAP()

// Counts the presses and releases of one key the server delivers to this program, whichever
// window has the keyboard.
class KeyCount : public QObject {
 public:
  explicit KeyCount(int key) : key_(key) { QCoreApplication::instance()->installEventFilter(this); }
  bool eventFilter(QObject*, QEvent* e) override {
    if (!e->spontaneous() || (e->type() != QEvent::KeyPress && e->type() != QEvent::KeyRelease)) return false;
    auto* k = static_cast<QKeyEvent*>(e);
    // The same event on its way to a parent counts once.
    if (k->key() != key_ || (k == last_ && k->timestamp() == lastTime_ && e->type() == lastType_)) return false;
    last_ = k;
    lastTime_ = k->timestamp();
    lastType_ = e->type();
    if (e->type() == QEvent::KeyPress) ++presses;
    if (e->type() == QEvent::KeyRelease && !k->isAutoRepeat()) ++releases;
    return false;
  }
  int presses = 0, releases = 0;

 private:
  int key_;
  const QKeyEvent* last_ = nullptr;
  quint64 lastTime_ = 0;
  QEvent::Type lastType_ = QEvent::None;
};

class XHeldKeys : public xkeyboard::Test {
 protected:
  void SetUp() override {
    xkeyboard::Test::SetUp();
    // A person's keyboard: repeats after 300 ms, 30 a second.
    x11::autoRepeatRate(300, 30);
  }
  void TearDown() override { x11::autoRepeatRate(); }

  // Holds `name` 2 s and lets it go once that time is over and the server's repeats have come,
  // from whatever event loop runs then (a box or dialog the hold opened has its own). Returns at
  // once; `count` sees the release.
  static void hold(const std::string& name, KeyCount& count) {
    auto since = std::make_shared<QElapsedTimer>();
    x11::keyDown(name);
    since->start();
    xkeyboard::whenReady([since, &count] { return since->elapsed() >= 2000 && count.presses >= 20; },
                         [name] { x11::keyUp(name); });
  }

  static bool tabTo(CDialog& d, UINT id) {
    for (int i = 0; i < 10 && CWnd::GetFocus() != d.GetDlgItem(id); ++i) {
      x11::keys("Tab");
      mfc::pumpUntil([&] { return CWnd::GetFocus() == d.GetDlgItem(id); }, 500);
    }
    return CWnd::GetFocus() == d.GetDlgItem(id);
  }
};

// Enter held on a focused push button, in an edit (the dialog's default button), and in a tree and
// a report list whose owner handles NM_RETURN: one action each.
TEST_F(XHeldKeys, EnterHeldActsOncePerPress) {
  struct Case {
    UINT focus;
    int OnceDlg::*counter;
  };
  for (const Case& c : {Case{kCapture, &OnceDlg::captures}, Case{kText, &OnceDlg::sends},
                        Case{kTree, &OnceDlg::treeReturns}, Case{kList, &OnceDlg::listReturns}}) {
    SCOPED_TRACE(c.focus);
    OnceDlg d;
    ASSERT_TRUE(d.Create(kOnceDialog, nullptr));
    d.ShowWindow(SW_SHOW);
    ASSERT_TRUE(hasKeyboard(d.widget())) << focusDescription();
    ASSERT_TRUE(tabTo(d, c.focus));
    KeyCount count(Qt::Key_Return);
    hold("Return", count);
    ASSERT_TRUE(mfc::pumpUntil([&] { return count.releases == 1; }, 15000));
    EXPECT_GE(count.presses, 20) << "the server repeated the held key";
    EXPECT_EQ(d.*c.counter, 1);
    EXPECT_EQ(d.actions(), 1) << "captures " << d.captures << ", sends " << d.sends << ", tree " << d.treeReturns
                              << ", list " << d.listReturns;
    d.DestroyWindow();
  }
}

// Enter held on a button that asks a question: the question stays open after the release, and
// the next Return answers it.
TEST_F(XHeldKeys, AHeldKeyLeavesTheBoxItOpenedOpen) {
  OnceDlg d;
  ASSERT_TRUE(d.Create(kOnceDialog, nullptr));
  d.ShowWindow(SW_SHOW);
  ASSERT_TRUE(hasKeyboard(d.widget())) << focusDescription();
  ASSERT_TRUE(tabTo(d, kFormat));
  KeyCount count(Qt::Key_Return);
  bool openAfterRelease = false;
  // The box's own loop runs while it is open: the steps that follow run from there.
  xkeyboard::whenReady([&] { return count.releases == 1; },
                       [&] {
                         auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
                         openAfterRelease = box != nullptr && box->isVisible();
                         if (box != nullptr) x11::keys("Return");
                       });
  hold("Return", count);
  ASSERT_TRUE(mfc::pumpUntil([&] { return count.releases == 2 && QApplication::activeModalWidget() == nullptr; }, 20000))
      << "the next Return answers the box";
  EXPECT_TRUE(openAfterRelease) << "a repeat of the key that opened the box answered it";
  EXPECT_EQ(d.asked, 1);
  EXPECT_EQ(d.actions(), 1);
  d.DestroyWindow();
}

// Esc held in a dialog opened from a dialog closes that dialog only: the owner, which has the
// keyboard again while the key is still down, does not take the hold.
TEST_F(XHeldKeys, EscHeldClosesTheInnerDialogOnly) {
  OnceDlg d;
  ASSERT_TRUE(d.Create(kOnceDialog, nullptr));
  d.ShowWindow(SW_SHOW);
  ASSERT_TRUE(hasKeyboard(d.widget())) << focusDescription();
  ASSERT_TRUE(tabTo(d, kOpen));
  KeyCount count(Qt::Key_Escape);
  xkeyboard::whenReady(
      [&] {
        QWidget* m = QApplication::activeModalWidget();
        return m != nullptr && m != d.widget() && testsupport::x11::inputFocus() == static_cast<unsigned long>(m->winId());
      },
      [&] { hold("Escape", count); });
  x11::keys("space");
  ASSERT_TRUE(mfc::pumpUntil([&] { return d.innerResult != 0 && count.releases == 1; }, 20000));
  EXPECT_EQ(d.innerResult, IDCANCEL);
  EXPECT_GE(count.presses, 20);
  EXPECT_EQ(d.cancels, 0) << "the owner took the repeats of the Esc that closed the inner dialog";
  EXPECT_EQ(d.escapeMessages, 0) << "the owner's page heard the hold that closed the inner dialog";
  EXPECT_TRUE(d.widget()->isVisible());
  d.DestroyWindow();
}

}  // namespace held_keys
