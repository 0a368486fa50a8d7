// Top-level windows on a real X server without a window manager (run under
// cmake/run-under-xvfb.sh): full screen, the place of modeless windows and the keyboard focus, as
// the server has them. Keys here are the server's own (xdotool through the XTEST extension), with
// the pointer parked away from the windows, so they go where the X input focus is.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QScreen>
#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QTemporaryDir>
#include <QUrl>
#include <QLineEdit>
#include <QMessageBox>
#include <QTimer>
#include <QWidget>

#include <functional>

#include <mfc/mfc.h>
#include <testsupport/x_server.h>
#include <win/files.h>

namespace {

namespace x11 = testsupport::x11;
using mfc::Kind;

constexpr UINT kMain = 9701;
constexpr UINT kOther = 9702;
constexpr UINT kTool = 9703;
// clang-format off
MFC_DIALOG_TEMPLATE({kMain, "main", 600, 400, mfc::Units::Pixels, 0, {
  {1, Kind::Button, "按钮", 10, 10, 80, 24, 0},
}});
MFC_DIALOG_TEMPLATE({kOther, "other", 300, 200, mfc::Units::Pixels, 0, {}});
MFC_DIALOG_TEMPLATE({kTool, "tool", 200, 120, mfc::Units::Pixels, 0, {}});
constexpr UINT kOwner = 9704;
constexpr UINT kTyped = 9705;
constexpr UINT kToolTyped = 9706;
constexpr UINT kLabel = 11;
constexpr UINT kFirstEdit = 12;
constexpr UINT kSecondEdit = 13;
MFC_DIALOG_TEMPLATE({kOwner, "owner", 600, 400, mfc::Units::Pixels, 0, {
  {kLabel, Kind::Static, "名称", 10, 12, 60, 20, 0},
  {kFirstEdit, Kind::Edit, "", 80, 10, 160, 22, 0},
  {kSecondEdit, Kind::Edit, "", 80, 40, 160, 22, 0},
}});
MFC_DIALOG_TEMPLATE({kTyped, "typed", 300, 160, mfc::Units::Pixels, 0, {
  {kLabel, Kind::Static, "名称", 10, 12, 60, 20, 0},
  {kFirstEdit, Kind::Edit, "", 80, 10, 160, 22, 0},
  {IDOK, Kind::DefButton, "确定", 80, 120, 80, 26, 0},
  {IDCANCEL, Kind::Button, "取消", 170, 120, 80, 26, 0},
}});
MFC_DIALOG_TEMPLATE({kToolTyped, "tool typed", 300, 160, mfc::Units::Pixels, mfc::kVisible, {
  {kFirstEdit, Kind::Edit, "", 80, 10, 160, 22, 0},
  {kSecondEdit, Kind::Edit, "", 80, 40, 160, 22, 0},
}});
// clang-format on

unsigned long xid(CWnd& w) { return static_cast<unsigned long>(w.widget()->winId()); }

bool placedAt(CWnd& w, int x, int y, int width, int height) {
  return mfc::pumpUntil(
      [&] {
        const x11::WindowState s = x11::window(xid(w));
        return s.viewable && s.x == x && s.y == y && s.width == width && s.height == height;
      },
      5000);
}

std::string describe(CWnd& w) {
  const x11::WindowState s = x11::window(xid(w));
  return std::to_string(s.width) + "x" + std::to_string(s.height) + "+" + std::to_string(s.x) + "+" +
         std::to_string(s.y) + (s.viewable ? " viewable" : " not viewable");
}

// Whether `upper` comes to lie above `lower` in the server's stacking (the program's requests
// reach the server as its events are handled).
bool above(CWnd& upper, CWnd& lower) {
  return mfc::pumpUntil(
      [&] {
        const auto order = x11::stacking();
        const int u = x11::stackIndex(order, xid(upper)), l = x11::stackIndex(order, xid(lower));
        return u >= 0 && l >= 0 && u > l;
      },
      3000);
}

// --- the keyboard as the server has it -------------------------------------------------------------

unsigned long xFocus() { return std::strtoul(x11::run("xdotool getwindowfocus 2>/dev/null").c_str(), nullptr, 10); }
void xKeys(const std::string& keys) { x11::run("xdotool key --clearmodifiers " + keys + " 2>/dev/null"); }
void xType(const std::string& text) { x11::run("xdotool type --delay 20 '" + text + "' 2>/dev/null"); }
// The pointer at a screen point (off the windows a test opens): without a window manager and
// without a focus set, the keys would go to the window under it.
void parkPointer(int x, int y) {
  x11::run("xdotool mousemove " + std::to_string(x) + " " + std::to_string(y) + " 2>/dev/null");
}

// Whether the server gives the keyboard to w, and Qt's focus is in it.
bool hasKeyboard(QWidget* w) {
  return mfc::pumpUntil(
      [&] {
        QWidget* f = QApplication::focusWidget();
        return xFocus() == static_cast<unsigned long>(w->winId()) && f != nullptr && f->window() == w;
      },
      5000);
}
bool hasKeyboard(CWnd& w) { return hasKeyboard(w.widget()); }

std::string focusDescription() {
  QWidget* f = QApplication::focusWidget();
  return "X focus " + std::to_string(xFocus()) + ", Qt focus " +
         (f != nullptr ? f->metaObject()->className() + std::string(" in ") + std::to_string(f->window()->winId())
                       : std::string("none"));
}

std::string text(CWnd* w) { return w != nullptr ? std::string(w->GetWindowTextString().GetString()) : "?"; }

bool textBecomes(CWnd* w, const std::string& want) {
  return mfc::pumpUntil([&] { return text(w) == want; }, 5000);
}

// Runs `step` once `ready` holds, from the event loop that a modal window runs.
void whenReady(std::function<bool()> ready, std::function<void()> step) {
  auto* timer = new QTimer;
  timer->setInterval(20);
  QObject::connect(timer, &QTimer::timeout, [timer, ready, step] {
    if (!ready()) return;
    timer->stop();
    timer->deleteLater();
    step();
  });
  timer->start();
}

// A chooser or box the test could not drive is closed after a while, so that nothing waits on it.
void closeModalsAfter(int ms) {
  QTimer::singleShot(ms, [] {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* d = qobject_cast<QDialog*>(w); d != nullptr && d->isVisible()) d->reject();
  });
}

class XServer : public ::testing::Test {
 protected:
  void SetUp() override {
    mfc::ensureApplication();
    ASSERT_EQ(QGuiApplication::platformName(), "xcb") << "run under cmake/run-under-xvfb.sh";
    ASSERT_TRUE(x11::available());
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    ASSERT_EQ(screen, QRect(0, 0, 1366, 768));
  }
};

// Entering full screen covers the whole screen and stacks the window over the program's others
// (the windows it owns stay over it); leaving gives back its place, its size and the stacking.
TEST_F(XServer, FullScreenCoversTheScreenAndLeavingGivesBackPlaceSizeAndStacking) {
  CDialog main(kMain);
  ASSERT_TRUE(main.Create(kMain, nullptr));
  main.SetWindowPos(nullptr, 100, 80, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
  main.ShowWindow(SW_SHOW);
  ASSERT_TRUE(placedAt(main, 100, 80, 600, 400)) << describe(main);
  CDialog tool(kTool);
  ASSERT_TRUE(tool.Create(kTool, &main));
  tool.SetWindowPos(nullptr, 150, 150, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
  tool.ShowWindow(SW_SHOW);
  CDialog other(kOther);
  ASSERT_TRUE(other.Create(kOther, nullptr));
  other.SetWindowPos(nullptr, 500, 300, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
  other.ShowWindow(SW_SHOW);
  ASSERT_TRUE(placedAt(other, 500, 300, 300, 200)) << describe(other);
  ASSERT_TRUE(placedAt(tool, 150, 150, 200, 120)) << describe(tool);
  ASSERT_TRUE(above(other, main));

  EXPECT_TRUE(main.ShowWindowFullScreen(TRUE));
  EXPECT_TRUE(placedAt(main, 0, 0, 1366, 768)) << describe(main);
  RECT r;
  main.GetWindowRect(&r);
  EXPECT_EQ(r.left, 0);
  EXPECT_EQ(r.right, 1366);
  EXPECT_EQ(r.bottom, 768);
  EXPECT_TRUE(above(main, other));
  EXPECT_TRUE(above(tool, main)) << "an owned window stays above its owner";

  EXPECT_TRUE(main.ShowWindowFullScreen(FALSE));
  EXPECT_TRUE(placedAt(main, 100, 80, 600, 400)) << describe(main);
  EXPECT_TRUE(above(other, main));
  EXPECT_TRUE(above(tool, main));
  WINDOWPLACEMENT p{};
  ASSERT_TRUE(main.GetWindowPlacement(&p));
  EXPECT_EQ(p.rcNormalPosition.left, 100);
  EXPECT_EQ(p.rcNormalPosition.right - p.rcNormalPosition.left, 600);
  tool.DestroyWindow();
  other.DestroyWindow();
  main.DestroyWindow();
}

// A modeless owned window that does not place itself opens at its owner's client corner, kept
// on the screen, as Windows places a dialog whose template gives no position; not at the
// screen's corner, where the X server puts a window no window manager places.
TEST_F(XServer, AnOwnedWindowThatDoesNotPlaceItselfOpensAtItsOwnersCornerOnTheScreen) {
  CDialog main(kMain);
  ASSERT_TRUE(main.Create(kMain, nullptr));
  main.SetWindowPos(nullptr, 300, 120, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
  main.ShowWindow(SW_SHOW);
  ASSERT_TRUE(placedAt(main, 300, 120, 600, 400)) << describe(main);
  CDialog tool(kTool);
  ASSERT_TRUE(tool.Create(kTool, &main));
  tool.ShowWindow(SW_SHOW);
  EXPECT_TRUE(placedAt(tool, 300, 120, 200, 120)) << describe(tool);
  tool.DestroyWindow();
  // An owner near the screen's far corner: the window stays whole on the screen.
  main.SetWindowPos(nullptr, 1250, 700, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
  ASSERT_TRUE(placedAt(main, 1250, 700, 600, 400)) << describe(main);
  CDialog late(kTool);
  ASSERT_TRUE(late.Create(kTool, &main));
  late.ShowWindow(SW_SHOW);
  EXPECT_TRUE(placedAt(late, 1366 - 200, 768 - 120, 200, 120)) << describe(late);
  late.DestroyWindow();
  main.DestroyWindow();
}

// --- the keyboard focus ----------------------------------------------------------------------------

// The owner opens its windows by keys: Enter (its IDOK) a modal dialog, F2 a modeless one, F3 a
// message box of the prompt service.
class OwnerDlg : public CDialog {
 public:
  OwnerDlg() : CDialog(kOwner) {}
  std::function<void()> onEnter, onF2, onF3;
  void OnOK() override {
    if (onEnter) onEnter();
  }
  BOOL PreTranslateMessage(MSG* msg) override {
    if (msg->message == WM_KEYDOWN && msg->wParam == VK_F2 && onF2) {
      onF2();
      return TRUE;
    }
    if (msg->message == WM_KEYDOWN && msg->wParam == VK_F2 + 1 && onF3) {
      onF3();
      return TRUE;
    }
    return CDialog::PreTranslateMessage(msg);
  }
};

// The second edit is the set-up's choice (OnInitDialog answers FALSE).
class ChoosingDlg : public CDialog {
 public:
  ChoosingDlg(UINT id, CWnd* owner) : CDialog(id, owner) {}
  BOOL OnInitDialog() override {
    CDialog::OnInitDialog();
    if (CWnd* e = GetDlgItem(kSecondEdit)) e->SetFocus();
    return FALSE;
  }
};

class Focus : public XServer {
 protected:
  void SetUp() override {
    XServer::SetUp();
    // Over the owner's lower left corner, where none of the windows it opens lies.
    parkPointer(110, 470);
    ASSERT_TRUE(owner.Create(kOwner, nullptr));
    owner.SetWindowPos(nullptr, 100, 80, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    owner.ShowWindow(SW_SHOW);
    ASSERT_TRUE(placedAt(owner, 100, 80, 600, 400)) << describe(owner);
    // A shown window takes the keyboard, its first control the focus: typed into with no click.
    ASSERT_TRUE(hasKeyboard(owner)) << focusDescription();
    xType("5");
    ASSERT_TRUE(textBecomes(owner.GetDlgItem(kFirstEdit), "5"));
    // The user moves on to the second edit, which the owner gives back the focus to.
    xKeys("Tab");
    ASSERT_TRUE(mfc::pumpUntil([&] { return CWnd::GetFocus() == owner.GetDlgItem(kSecondEdit); }, 3000));
  }
  void TearDown() override { owner.DestroyWindow(); }

  // The owner has the keyboard again, in the control that had it: typing goes on there.
  void expectOwnerTypesOn(const char* more, const char* want) {
    EXPECT_TRUE(hasKeyboard(owner)) << focusDescription();
    xType(more);
    EXPECT_TRUE(textBecomes(owner.GetDlgItem(kSecondEdit), want)) << text(owner.GetDlgItem(kSecondEdit));
  }

  OwnerDlg owner;
};

// A modal dialog opened by Enter is typed into with no click, Esc ends it, and the owner's
// control has the keyboard again.
TEST_F(Focus, AModalDialogOpenedByKeysTakesTheKeyboardAndGivesItBack) {
  mfc::ScriptedPrompts prompts;
  std::string typed;
  INT_PTR result = 0;
  prompts.onModal[kTyped] = [&](CDialog& d) {
    EXPECT_TRUE(hasKeyboard(d)) << focusDescription();
    EXPECT_EQ(CWnd::GetFocus(), d.GetDlgItem(kFirstEdit));
    xType("42");
    textBecomes(d.GetDlgItem(kFirstEdit), "42");
    typed = text(d.GetDlgItem(kFirstEdit));
    xKeys("Escape");
  };
  bool opened = false;
  owner.onEnter = [&] {
    opened = true;
    CDialog typedDlg(kTyped, &owner);
    result = typedDlg.DoModal();
  };
  xType("7");
  xKeys("Return");
  ASSERT_TRUE(mfc::pumpUntil([&] { return result != 0; }, 10000));
  EXPECT_TRUE(opened);
  EXPECT_EQ(typed, "42");
  EXPECT_EQ(result, IDCANCEL);
  expectOwnerTypesOn("8", "78");
}

// A modeless window opened by a key takes the keyboard in the control its set-up chose; when it
// is closed (Esc hides it) the owner has it again.
TEST_F(Focus, AModelessWindowTakesTheKeyboardInTheControlItsSetUpChoseAndGivesItBack) {
  mfc::ScriptedPrompts prompts;
  ChoosingDlg tool(kToolTyped, &owner);
  owner.onF2 = [&] { tool.Create(kToolTyped, &owner); };
  xKeys("F2");
  ASSERT_TRUE(mfc::pumpUntil([&] { return tool.widget() != nullptr && tool.widget()->isVisible(); }, 5000));
  EXPECT_TRUE(hasKeyboard(tool)) << focusDescription();
  EXPECT_EQ(CWnd::GetFocus(), tool.GetDlgItem(kSecondEdit));
  xType("19");
  EXPECT_TRUE(textBecomes(tool.GetDlgItem(kSecondEdit), "19"));
  xKeys("Escape");
  ASSERT_TRUE(mfc::pumpUntil([&] { return !tool.IsWindowVisible(); }, 5000));
  expectOwnerTypesOn("3", "3");
  // Shown again, and then destroyed while it has the keyboard.
  tool.ShowWindow(SW_SHOW);
  EXPECT_TRUE(hasKeyboard(tool)) << focusDescription();
  tool.DestroyWindow();
  expectOwnerTypesOn("4", "34");
}

// A message box of the prompt service takes the keyboard: Enter answers it, and the owner's
// control has the keyboard again.
TEST_F(Focus, AMessageBoxTakesTheKeyboardAndGivesItBack) {
  int answer = 0;
  bool boxHadKeyboard = false;
  owner.onF3 = [&] {
    whenReady(
        [] { return qobject_cast<QMessageBox*>(QApplication::activeModalWidget()) != nullptr; },
        [&] {
          QWidget* box = QApplication::activeModalWidget();
          boxHadKeyboard = hasKeyboard(box);
          if (!boxHadKeyboard) ADD_FAILURE() << focusDescription();
          xKeys(boxHadKeyboard ? "Return" : "");
          if (!boxHadKeyboard) static_cast<QMessageBox*>(box)->reject();
        });
    answer = owner.MessageBox("继续吗?", "问", MB_YESNO);
  };
  xKeys("F3");
  ASSERT_TRUE(mfc::pumpUntil([&] { return answer != 0; }, 10000));
  EXPECT_TRUE(boxHadKeyboard);
  EXPECT_EQ(answer, IDYES);
  expectOwnerTypesOn("6", "6");
}

// The folder chooser takes the keyboard, opens in the first drive's folder with every drive's
// folder beside its list, and takes a folder typed in drive form.
TEST_F(Focus, TheFolderChooserOpensOnTheFirstDriveAndTakesAFolderTypedInDriveForm) {
  QTemporaryDir root;
  ASSERT_TRUE(root.isValid());
  const QString c = root.filePath("C"), d = root.filePath("D");
  ASSERT_TRUE(QDir().mkpath(c + "/DL2") && QDir().mkpath(d));
  win::drives::clear();
  win::drives::set('C', c.toStdString());
  win::drives::set('D', d.toStdString());
  bool chooserHadKeyboard = false, done = false;
  QString startedIn;
  QStringList places;
  std::string chosen;
  owner.onF2 = [&] {
    closeModalsAfter(15000);
    whenReady([] { return qobject_cast<QFileDialog*>(QApplication::activeModalWidget()) != nullptr; },
              [&] {
                auto* chooser = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
                chooserHadKeyboard = hasKeyboard(chooser);
                startedIn = chooser->directory().absolutePath();
                for (const QUrl& u : chooser->sidebarUrls()) places << u.toLocalFile();
                if (!chooserHadKeyboard) ADD_FAILURE() << focusDescription();
                xType("C:\\DL2");
                xKeys("Return");
              });
    BROWSEINFO bi{};
    bi.hwndOwner = owner.m_hWnd;
    bi.lpszTitle = "选择目录";
    char path[MAX_PATH] = {};
    if (LPITEMIDLIST list = SHBrowseForFolder(&bi)) {
      SHGetPathFromIDList(list, path);
      CoTaskMemFree(list);
    }
    chosen = path;
    done = true;
  };
  xKeys("F2");
  ASSERT_TRUE(mfc::pumpUntil([&] { return done; }, 20000));
  EXPECT_TRUE(chooserHadKeyboard);
  EXPECT_EQ(startedIn.toStdString(), QDir(c).absolutePath().toStdString());
  EXPECT_EQ(places.join(' ').toStdString(), (c + ' ' + d).toStdString());
  EXPECT_EQ(chosen, "C:\\DL2");
  expectOwnerTypesOn("9", "9");
  win::drives::reload();
}

}  // namespace
