// Top-level windows on a real X server without a window manager (run under
// cmake/run-under-xvfb.sh): full screen, the place of modeless windows and the keyboard focus, as
// the server has them. Keys of the focus tests are the server's own (xdotool through the XTEST
// extension), with the pointer parked away from the windows opened, so they go where the X input
// focus is; the controls' own keys go through mfc::simulate, their windows having the X focus.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QScreen>
#include <QApplication>
#include <QDir>
#include <QFontMetrics>
#include <QFile>
#include <QComboBox>
#include <QFileDialog>
#include <QHeaderView>
#include <QTreeView>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QUrl>
#include <QLineEdit>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QTimer>
#include <QWidget>

#include <functional>

#include <mfc/mfc.h>
#include <mfc/simulate.h>
#include <testsupport/x_server.h>
#include <win/files.h>

#include "x_keyboard.h"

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

// A top-level dialog of a template, shown and holding the keyboard.
::testing::AssertionResult openWithKeyboard(CDialog& d, UINT id) {
  if (!d.Create(id, nullptr)) return ::testing::AssertionFailure() << "dialog " << id << " not created";
  d.ShowWindow(SW_SHOW);
  if (!hasKeyboard(d)) return ::testing::AssertionFailure() << focusDescription();
  return ::testing::AssertionSuccess();
}

std::string text(CWnd* w) { return w != nullptr ? std::string(w->GetWindowTextString().GetString()) : "?"; }

bool textBecomes(CWnd* w, const std::string& want) {
  return mfc::pumpUntil([&] { return text(w) == want; }, 5000);
}

using xkeyboard::whenReady;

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
    if (!hasKeyboard(d)) {
      ADD_FAILURE() << focusDescription();
      d.EndDialog(IDABORT);  // no key could end it
      return;
    }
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

// A text without blanks or hyphens wider than the screen (a device's description) wraps inside
// the box, as Windows' box breaks a word at its edge: the label shows it on several lines and
// whole (as much ink as the text drawn on one unbounded line), not cut off at the label's edges.
TEST_F(Focus, AMessageBoxWrapsAWordWiderThanTheScreen) {
  const QString word = "LOCALCFGPARM" + QString(300, 'x') + "END";
  bool seen = false;
  QRect shown, screen;
  QImage picture;
  QFont font;
  owner.onF3 = [&] {
    whenReady(
        [] {
          auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
          return box != nullptr && box->isVisible();
        },
        [&] {
          auto* box = static_cast<QMessageBox*>(QApplication::activeModalWidget());
          mfc::processEvents(20);
          seen = true;
          shown = box->frameGeometry();
          screen = box->screen()->availableGeometry();
          if (auto* label = box->findChild<QLabel*>("qt_msgbox_label")) {
            picture = label->grab().toImage().convertToFormat(QImage::Format_RGB32);
            font = label->font();
          }
          box->reject();
        });
    owner.MessageBox(word.toStdString().c_str(), "日志", MB_OK);
  };
  xKeys("F3");
  ASSERT_TRUE(mfc::pumpUntil([&] { return seen; }, 10000));
  EXPECT_TRUE(screen.contains(shown)) << shown.x() << "," << shown.y() << " " << shown.width() << "x" << shown.height()
                                      << " on " << screen.width() << "x" << screen.height();
  ASSERT_FALSE(picture.isNull());
  const QRgb background = picture.pixel(0, 0);
  auto ink = [background](const QImage& img) {
    int n = 0, lines = 0;
    bool inLine = false;
    for (int y = 0; y < img.height(); ++y) {
      bool row = false;
      for (int x = 0; x < img.width(); ++x)
        if (img.pixel(x, y) != background) ++n, row = true;
      if (row && !inLine) ++lines;
      inLine = row;
    }
    return std::pair{n, lines};
  };
  const QFontMetrics fm(font);
  QImage whole(fm.horizontalAdvance(word) + 20, fm.height() + 10, QImage::Format_RGB32);
  whole.fill(background);
  {
    QPainter p(&whole);
    p.setFont(font);
    p.setPen(Qt::black);
    p.drawText(10, 5 + fm.ascent(), word);
  }
  const auto [shownInk, lines] = ink(picture);
  const int wholeInk = ink(whole).first;
  EXPECT_GE(lines, 2) << "the word wraps";
  EXPECT_GE(shownInk * 10, wholeInk * 9) << "the text shows whole: " << shownInk << " of " << wholeInk;
}

// A box the blocked owner asks for while a modal dialog runs belongs to the dialog: when it is
// answered, the dialog has the keyboard again (Esc then ends it).
TEST_F(Focus, ABoxOverAModalDialogGivesTheKeyboardBackToTheDialog) {
  mfc::ScriptedPrompts scripted;
  INT_PTR result = 0;
  bool boxHadKeyboard = false, dialogHadKeyboardAgain = false;
  scripted.onModal[kTyped] = [&](CDialog& d) {
    EXPECT_TRUE(hasKeyboard(d)) << focusDescription();
    mfc::setPromptService(nullptr);  // the Qt box
    whenReady([] { return qobject_cast<QMessageBox*>(QApplication::activeModalWidget()) != nullptr; },
              [&] {
                boxHadKeyboard = hasKeyboard(QApplication::activeModalWidget());
                if (!boxHadKeyboard) ADD_FAILURE() << focusDescription();
                xKeys("Return");
              });
    owner.MessageBox("非法的端口号!", "问", MB_OK);
    mfc::setPromptService(&scripted);
    dialogHadKeyboardAgain = hasKeyboard(d);
    if (dialogHadKeyboardAgain) {
      xKeys("Escape");
    } else {
      ADD_FAILURE() << focusDescription();
      d.EndDialog(IDABORT);
    }
  };
  owner.onEnter = [&] {
    CDialog typedDlg(kTyped, &owner);
    result = typedDlg.DoModal();
  };
  closeModalsAfter(15000);
  xKeys("Return");
  ASSERT_TRUE(mfc::pumpUntil([&] { return result != 0; }, 20000));
  EXPECT_TRUE(boxHadKeyboard);
  EXPECT_TRUE(dialogHadKeyboardAgain);
  EXPECT_EQ(result, IDCANCEL);
  expectOwnerTypesOn("2", "2");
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
                if (const char* out = std::getenv("MV_FOCUS_SHOT")) chooser->grab().save(QString::fromUtf8(out));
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

// A path typed in drive form into the file chooser opens that file through the drive table (Qt's
// own chooser would take it for a name in the folder shown); a folder typed so is shown. The
// chooser answers in drive form, as the programs show and keep paths, and a chooser of several
// files (Reelto_CN's add-to-list) takes a typed path as the one-file chooser does.
TEST_F(Focus, TheFileChooserOpensAFileTypedInDriveFormAndAnswersInDriveForm) {
  QTemporaryDir root;
  ASSERT_TRUE(root.isValid());
  const QString c = root.filePath("C");
  ASSERT_TRUE(QDir().mkpath(c + "/rec/sub"));
  QFile file(c + "/rec/a.mp4");
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.close();
  win::drives::clear();
  win::drives::set('C', c.toStdString());
  for (const bool several : {false, true}) {
    SCOPED_TRACE(several ? "several files" : "one file");
    bool done = false;
    QString shownAfterFolder, startedIn, lookInAtStart, lookInAfterFolder;
    std::string chosen;
    owner.onF2 = [&] {
      closeModalsAfter(20000);
      whenReady([] { return qobject_cast<QFileDialog*>(QApplication::activeModalWidget()) != nullptr; },
                [&] {
                  auto* chooser = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
                  if (!hasKeyboard(chooser)) ADD_FAILURE() << focusDescription();
                  startedIn = chooser->directory().absolutePath();
                  // The folder shown in 查找范围, in drive form as the user types and reads paths.
                  auto* lookIn = chooser->findChild<QComboBox*>(QStringLiteral("lookInCombo"));
                  auto lookInText = [lookIn] { return lookIn != nullptr ? lookIn->currentText() : QString(); };
                  lookInAtStart = lookInText();
                  // The details of a file are shown whole.
                  xType("C:\\rec");
                  xKeys("Return");
                  auto* view = chooser->findChild<QTreeView*>(QStringLiteral("treeView"));
                  QModelIndex fileRow;  // a.mp4's row (the folder's has no size)
                  const bool listed = view != nullptr && mfc::pumpUntil([&] {
                    for (int row = 0; row < view->model()->rowCount(view->rootIndex()); ++row)
                      if (QModelIndex i = view->model()->index(row, 1, view->rootIndex()); !i.data().toString().isEmpty())
                        fileRow = i;
                    return fileRow.isValid();
                  }, 5000);
                  if (!listed) ADD_FAILURE() << "C:\\rec is not listed in the details";
                  // The text and the item's margins (the focus frame's, 3 pixels a side).
                  for (int column = 1; listed && column < view->header()->count(); ++column) {
                    const QString shown = fileRow.siblingAtColumn(column).data().toString();
                    EXPECT_GE(view->columnWidth(column), QFontMetrics(view->font()).horizontalAdvance(shown) + 6)
                        << "column " << column << " cuts " << shown.toStdString();
                  }
                  xType("C:\\rec\\sub");
                  xKeys("Return");
                  mfc::pumpUntil([&] { return chooser->directory().absolutePath().endsWith("/rec/sub"); }, 3000);
                  shownAfterFolder = chooser->directory().absolutePath();
                  mfc::pumpUntil([&] { return lookInText() == "C:\\rec\\sub"; }, 3000);
                  lookInAfterFolder = lookInText();
                  xType("C:\\rec\\a.mp4");
                  xKeys("Return");
                });
      if (several) {
        mfc::FileRequest r;
        r.owner = owner.m_hWnd;
        r.open = true;
        r.multiSelect = true;
        r.filter = "录像文件(*.mp4)|*.mp4||";
        chosen = mfc::prompts().chooseFile(r).value_or("");
      } else {
        CFileDialog dialog(TRUE, nullptr, nullptr, OFN_FILEMUSTEXIST, "录像文件(*.mp4)|*.mp4||", &owner);
        if (dialog.DoModal() == IDOK) chosen = dialog.GetPathName().GetString();
      }
      done = true;
    };
    xKeys("F2");
    ASSERT_TRUE(mfc::pumpUntil([&] { return done; }, 30000));
    EXPECT_EQ(shownAfterFolder.toStdString(), QDir(c + "/rec/sub").absolutePath().toStdString());
    EXPECT_EQ(chosen, "C:\\rec\\a.mp4");
    EXPECT_EQ(lookInAfterFolder.toStdString(), "C:\\rec\\sub");
    if (!several) EXPECT_EQ(lookInAtStart.toStdString(), "C:\\");
    // A CFileDialog without a folder of its own opens on the first drive, not in the program's folder.
    if (!several) EXPECT_EQ(startedIn.toStdString(), QDir(c).absolutePath().toStdString());
  }
  win::drives::reload();
}

// --- controls the keyboard drives ------------------------------------------------------------------
// Input through mfc::simulate (Qt's own entry points), the windows having the X focus.

constexpr UINT kEnterDialog = 9109;
constexpr UINT kEnterList = 1311;
constexpr UINT kEnterTree = 1312;
constexpr UINT kPlainList = 1313;
constexpr UINT kEnterEdit = 1314;
// clang-format off
MFC_DIALOG_TEMPLATE({kEnterDialog, "enter", 520, 260, mfc::Units::Pixels, 0, {
  {kEnterList, Kind::Report, "", 10, 10, 160, 150, 0},
  {kEnterTree, Kind::Tree, "", 180, 10, 160, 150, 0},
  {kPlainList, Kind::Report, "", 350, 10, 160, 150, 0},
  {kEnterEdit, Kind::Edit, "", 10, 170, 160, 22, 0},
  {IDOK, Kind::DefButton, "确定", 10, 220, 80, 26, 0},
}});
// clang-format on

class EnterDlg : public CDialog {
 public:
  EnterDlg() : CDialog(kEnterDialog) {}
  std::vector<UINT> returns;  // the controls that sent NM_RETURN
  int oks = 0;
  void OnOK() override { ++oks; }
  void OnReturn(UINT id, NMHDR* nm, LRESULT* result) {
    EXPECT_EQ(nm->idFrom, id);
    returns.push_back(id);
    *result = 0;
  }
  DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(EnterDlg, CDialog)
  ON_NOTIFY_RANGE(NM_RETURN, kEnterList, kEnterTree, OnReturn)
END_MESSAGE_MAP()

// Enter in a list or tree whose owner handles NM_RETURN for it goes to the control, which tells
// the owner; the dialog is not confirmed. In a list nobody asked it of, and in an edit, Enter
// still confirms the dialog.
TEST_F(XServer, EnterInAListOrTreeWhoseOwnerHandlesNmReturnGoesToTheControl) {
  mfc::ScriptedPrompts prompts;
  EnterDlg d;
  ASSERT_TRUE(openWithKeyboard(d, kEnterDialog));
  auto* list = static_cast<CListCtrl*>(d.GetDlgItem(kEnterList));
  auto* plain = static_cast<CListCtrl*>(d.GetDlgItem(kPlainList));
  auto* tree = static_cast<CTreeCtrl*>(d.GetDlgItem(kEnterTree));
  for (CListCtrl* l : {list, plain}) {
    l->InsertColumn(0, "列", LVCFMT_LEFT, 120);
    l->InsertItem(0, "a");
    l->InsertItem(1, "b");
  }
  HTREEITEM root = tree->InsertItem("根", 0, 0);
  // The tree fits its column to the item on a later pass of the event loop.
  ASSERT_TRUE(mfc::pumpUntil(
      [&] {
        RECT r{};
        UINT flags = 0;
        return tree->GetItemRect(root, &r, TRUE) && tree->HitTest(CPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2), &flags) == root;
      },
      3000));
  EXPECT_TRUE(d.handlesNotify(NM_RETURN, kEnterList));
  EXPECT_FALSE(d.handlesNotify(NM_RETURN, kPlainList));
  EXPECT_FALSE(d.handlesNotify(NM_CLICK, kEnterList));

  ASSERT_TRUE(mfc::simulate::clickListItem(list, 1));
  mfc::simulate::key(&d, VK_RETURN);
  EXPECT_EQ(d.returns, std::vector<UINT>{kEnterList});
  EXPECT_EQ(d.oks, 0);
  ASSERT_TRUE(mfc::simulate::clickTreeItem(tree, root));
  mfc::simulate::key(&d, VK_RETURN);
  EXPECT_EQ(d.returns, (std::vector<UINT>{kEnterList, kEnterTree}));
  EXPECT_EQ(d.oks, 0);

  ASSERT_TRUE(mfc::simulate::clickListItem(plain, 0));
  mfc::simulate::key(&d, VK_RETURN);
  EXPECT_EQ(d.oks, 1);
  ASSERT_TRUE(mfc::simulate::clickControl(&d, kEnterEdit));
  mfc::simulate::key(&d, VK_RETURN);
  EXPECT_EQ(d.oks, 2);
  EXPECT_EQ(d.returns.size(), 2u);
  d.DestroyWindow();
}

// --- date and time pickers ---------------------------------------------------------------------

constexpr UINT kPickerDialog = 9110;
constexpr UINT kTimePicker = 1321;
constexpr UINT kDatePicker = 1322;
// clang-format off
MFC_DIALOG_TEMPLATE({kPickerDialog, "pickers", 300, 100, mfc::Units::Pixels, 0, {
  {kTimePicker, Kind::Time, "", 10, 10, 120, 24, 0},
  {kDatePicker, Kind::Date, "", 150, 10, 120, 24, 0},
}});
// clang-format on

class PickerDlg : public CDialog {
 public:
  PickerDlg() : CDialog(kPickerDialog) {}
  std::vector<UINT> changes;
  void OnChange(UINT id, NMHDR*, LRESULT* result) {
    changes.push_back(id);
    *result = 0;
  }
  DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(PickerDlg, CDialog)
  ON_NOTIFY_RANGE(DTN_DATETIMECHANGE, kTimePicker, kDatePicker, OnChange)
END_MESSAGE_MAP()

// Digits typed after a click into a section of a picker go into that section, as after Tab: the
// click selects the section under it.
TEST_F(XServer, DigitsTypedAfterAClickIntoAPickersSectionGoIntoIt) {
  struct Case {
    UINT id;
    int at;              // a character of the clicked section in the shown text
    const char* digits;
    const char* shown;   // the text afterwards
  };
  const Case cases[] = {
      {kTimePicker, 4, "45", "12:45:00"},  // minutes
      {kTimePicker, 0, "09", "09:30:00"},  // hours
      {kDatePicker, 9, "07", "2024-05-07"},  // day
      {kDatePicker, 6, "11", "2024-11-20"},  // month
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shown);
    mfc::ScriptedPrompts prompts;
    PickerDlg d;
    ASSERT_TRUE(openWithKeyboard(d, kPickerDialog));
  ASSERT_TRUE(hasKeyboard(d)) << focusDescription();
    auto* picker = static_cast<CDateTimeCtrl*>(d.GetDlgItem(c.id));
    picker->SetTime(CTime(2024, 5, 20, 12, 30, 0));
    auto* field = picker->widget()->findChild<QLineEdit*>();
    ASSERT_NE(field, nullptr);
    // The middle of the character, where a user clicks (measured from the caret at the start).
    field->setCursorPosition(0);
    const QFontMetrics m(field->font());
    const int x = field->inputMethodQuery(Qt::ImCursorRectangle).toRect().center().x() + m.horizontalAdvance(field->text().left(c.at)) +
                  m.horizontalAdvance(field->text().at(c.at)) / 2;
    const QPoint p = field->mapTo(picker->widget(), QPoint(x, field->height() / 2));
    mfc::simulate::click(picker, POINT{p.x(), p.y()});
    for (const char* k = c.digits; *k != '\0'; ++k) mfc::simulate::key(&d, static_cast<UINT>(*k));
    EXPECT_EQ(field->text().toStdString(), c.shown);
    EXPECT_FALSE(d.changes.empty());
    d.DestroyWindow();
  }
}

// --- tab controls --------------------------------------------------------------------------------

constexpr UINT kTabDialog = 9111;
constexpr UINT kTabs = 1331;
constexpr UINT kPageEdit = 1332;
// clang-format off
MFC_DIALOG_TEMPLATE({kTabDialog, "tabs", 400, 240, mfc::Units::Pixels, 0, {
  {kTabs, Kind::Tab, "", 10, 10, 380, 220, 0},
  {kPageEdit, Kind::Edit, "", 30, 60, 160, 22, 0},
}});
// clang-format on

class TabDlg : public CDialog {
 public:
  TabDlg() : CDialog(kTabDialog) {}
  std::vector<std::string> heard;  // "changing 0", "change 1"
  bool refuse = false;
  CTabCtrl* tabs() { return static_cast<CTabCtrl*>(GetDlgItem(kTabs)); }
  void OnChanging(NMHDR*, LRESULT* result) {
    heard.push_back("changing " + std::to_string(tabs()->GetCurSel()));
    *result = refuse ? 1 : 0;
  }
  void OnChange(NMHDR*, LRESULT* result) {
    heard.push_back("change " + std::to_string(tabs()->GetCurSel()));
    *result = 0;
  }
  DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(TabDlg, CDialog)
  ON_NOTIFY(TCN_SELCHANGING, kTabs, OnChanging)
  ON_NOTIFY(TCN_SELCHANGE, kTabs, OnChange)
END_MESSAGE_MAP()

// A click on a tab takes the focus and turns the page; the arrows then turn it too (no further
// than the last), Ctrl+Tab and Ctrl+Shift+Tab from a page's control turn it round; each change
// asks first (a refusal keeps the page) and then tells.
TEST_F(XServer, AClickOnATabTakesTheFocusSoTheArrowsAndCtrlTabTurnThePages) {
  mfc::ScriptedPrompts prompts;
  TabDlg d;
  ASSERT_TRUE(openWithKeyboard(d, kTabDialog));
  CTabCtrl* tabs = d.tabs();
  for (const char* t : {"一", "二", "三"}) tabs->InsertItem(tabs->GetItemCount(), t);
  tabs->SetCurSel(0);
  ASSERT_TRUE(mfc::simulate::clickControl(&d, kPageEdit));
  ASSERT_EQ(CWnd::GetFocus(), d.GetDlgItem(kPageEdit));
  RECT r;
  ASSERT_TRUE(tabs->GetItemRect(1, &r));
  mfc::simulate::click(tabs, POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2});
  EXPECT_EQ(tabs->GetCurSel(), 1);
  EXPECT_EQ(CWnd::GetFocus(), tabs);
  mfc::simulate::key(&d, VK_RIGHT);
  mfc::simulate::key(&d, VK_RIGHT);  // already the last
  EXPECT_EQ(tabs->GetCurSel(), 2);
  mfc::simulate::key(&d, VK_LEFT);
  EXPECT_EQ(tabs->GetCurSel(), 1);
  EXPECT_EQ(d.heard, (std::vector<std::string>{"changing 0", "change 1", "changing 1", "change 2", "changing 2",
                                               "change 1"}));
  d.heard.clear();
  ASSERT_TRUE(mfc::simulate::clickControl(&d, kPageEdit));
  mfc::simulate::key(&d, VK_TAB, mfc::simulate::kCtrl);
  mfc::simulate::key(&d, VK_TAB, mfc::simulate::kCtrl);  // round to the first
  EXPECT_EQ(tabs->GetCurSel(), 0);
  mfc::simulate::key(&d, VK_TAB, mfc::simulate::kCtrl | mfc::simulate::kShift);
  EXPECT_EQ(tabs->GetCurSel(), 2);
  EXPECT_EQ(CWnd::GetFocus(), d.GetDlgItem(kPageEdit));
  EXPECT_EQ(d.heard, (std::vector<std::string>{"changing 1", "change 2", "changing 2", "change 0", "changing 0",
                                               "change 2"}));
  d.heard.clear();
  d.refuse = true;
  mfc::simulate::key(&d, VK_TAB, mfc::simulate::kCtrl);
  ASSERT_TRUE(tabs->GetItemRect(0, &r));
  mfc::simulate::click(tabs, POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2});
  mfc::simulate::key(&d, VK_LEFT);
  EXPECT_EQ(tabs->GetCurSel(), 2);
  EXPECT_EQ(d.heard, (std::vector<std::string>{"changing 2", "changing 2", "changing 2"}));
  d.DestroyWindow();
}

}  // namespace
