// Reelto_CN's menu bar by the keyboard alone, on a real X server without a window manager (run
// under cmake/run-under-xvfb.sh): F10, or Alt pressed and released alone, puts the bar in menu
// mode, the arrows go along it and down a menu, Enter chooses; each window a command opens is
// used and closed by keys, and the main window has the keyboard back. The keys are the server's
// (XTEST), the pointer parked off every window.
#include "player_fixture.h"

#include <QApplication>
#include <QFileDialog>
#include <QMenu>
#include <QMenuBar>
#include <QTimer>

#include <testsupport/x_server.h>
#include <mfc/simulate.h>
#include <win/files.h>

#include "tool_dialogs.h"

using namespace player;
using namespace playertest;

namespace {

namespace x11 = testsupport::x11;

// Whether the server gives the keyboard to the window, and Qt's focus is in it.
bool menuHasKeyboard(CWnd& w) {
  return mfc::pumpUntil(
      [&] {
        QWidget* f = QApplication::focusWidget();
        return w.widget() != nullptr && x11::inputFocus() == static_cast<unsigned long>(w.widget()->winId()) &&
               f != nullptr && f->window() == w.widget();
      },
      5000);
}

QMenu* openMenu() { return qobject_cast<QMenu*>(QApplication::activePopupWidget()); }
std::string titleOf(QMenu* m) { return m != nullptr ? m->title().toStdString() : std::string(); }
std::string activeItem() {
  QMenu* m = openMenu();
  return m != nullptr && m->activeAction() != nullptr ? m->activeAction()->text().toStdString() : std::string();
}

// The real file chooser in place of the scripted one; boxes and modal windows stay scripted.
class RealFileChooser : public mfc::PromptService {
 public:
  explicit RealFileChooser(mfc::ScriptedPrompts& scripted) : scripted_(scripted) { mfc::setPromptService(this); }
  ~RealFileChooser() override { mfc::setPromptService(&scripted_); }
  int messageBox(const mfc::MessageBoxRequest& r) override { return scripted_.messageBox(r); }
  std::optional<std::string> chooseFile(const mfc::FileRequest& r) override { return real_.chooseFile(r); }
  std::optional<std::string> chooseFolder(const mfc::FolderRequest& r) override { return scripted_.chooseFolder(r); }
  UINT popupMenu(const mfc::MenuRequest& r) override { return scripted_.popupMenu(r); }
  void modalShown(CDialog& d) override { scripted_.modalShown(d); }

 private:
  mfc::ScriptedPrompts& scripted_;
  mfc::QtPrompts real_;
};

class PlayerMenuKeys : public PlayerTest {
 protected:
  static void SetUpTestSuite() {
    prepare("reelto_menu_keys_");
    file_ = writeRecording(dir_ / "menu.mp4", 352, 288, 75);
  }
  void SetUp() override {
    if (!x11::available()) GTEST_SKIP() << "needs the X server of cmake/run-under-xvfb.sh";
    PlayerTest::SetUp();
    x11::parkPointer();
  }
  // Menu mode entered by `enter` ("F10" or "Alt_L"), `right` steps along the bar, Down into the
  // menu, Down until `item` is the active one (Right into a submenu when `sub` names its item
  // there), Enter.
  static ::testing::AssertionResult choose(const std::string& enter, int right, const std::string& item,
                                          const std::string& sub = "") {
    x11::keys(enter);
    std::string along;
    for (int i = 0; i < right; ++i) along += "Right ";
    x11::keys(along + "Down");
    if (!mfc::pumpUntil([] { return openMenu() != nullptr; }, 5000))
      return ::testing::AssertionFailure() << enter << " and Down open no menu";
    for (int i = 0; i < 20 && activeItem() != item; ++i) {
      const std::string at = activeItem();
      x11::keys("Down");
      mfc::pumpUntil([&] { return activeItem() != at; }, 1000);
    }
    if (activeItem() != item)
      return ::testing::AssertionFailure() << "Down never reaches " << item << " in " << titleOf(openMenu());
    if (!sub.empty()) {
      QMenu* parent = openMenu();
      x11::keys("Right");
      if (!mfc::pumpUntil([&] { return openMenu() != parent && openMenu() != nullptr; }, 5000))
        return ::testing::AssertionFailure() << "Right opens no submenu of " << item;
      for (int i = 0; i < 10 && activeItem() != sub; ++i) {
        const std::string at = activeItem();
        x11::keys("Down");
        mfc::pumpUntil([&] { return activeItem() != at; }, 1000);
      }
      if (activeItem() != sub) return ::testing::AssertionFailure() << "Down never reaches " << sub;
    }
    x11::keys("Return");
    if (!mfc::pumpUntil([] { return openMenu() == nullptr; }, 5000))
      return ::testing::AssertionFailure() << "Enter leaves the menu open";
    return ::testing::AssertionSuccess();
  }
  // A modal window that a command opens: it has the keyboard, and `key` closes it.
  void closesBy(UINT id, const std::string& key, int* opened) {
    prompts_.onModal[id] = [this, id, key, opened](CDialog& d) {
      ++*opened;
      EXPECT_TRUE(menuHasKeyboard(d)) << id << " opened from the menu has the keyboard";
      shoot(d, "menu_keys_" + std::to_string(id));
      x11::keys(key);
      EXPECT_TRUE(mfc::pumpUntil([&] { return d.ended(); }, 5000)) << key << " closes " << id;
      if (!d.ended()) d.EndDialog(IDCANCEL);
    };
  }
  // A modeless window a command opened: it has the keyboard, `close` (Esc, or Tab to its close
  // button `button` and Space) closes it, the main window has the keyboard again.
  static void escCloses(CPlayerDlg& dlg, CDialog* w, const char* what, int button = 0) {
    ASSERT_TRUE(mfc::pumpUntil([&] { return w != nullptr && w->m_hWnd != nullptr && w->IsWindowVisible(); }, 5000))
        << what << " opens";
    EXPECT_TRUE(menuHasKeyboard(*w)) << what << " has the keyboard";
    shoot(*w, std::string("menu_keys_") + what);
    if (button == 0) {
      x11::keys("Escape");
    } else {
      auto focused = [&] {
        QWidget* f = QApplication::focusWidget();
        CWnd* c = f != nullptr ? mfc::simulate::windowOf(f) : nullptr;
        return c != nullptr ? c->GetDlgCtrlID() : 0;
      };
      for (int i = 0; i < 20 && focused() != button; ++i) {
        const int at = focused();
        x11::keys("Tab");
        mfc::pumpUntil([&] { return focused() != at; }, 1000);
      }
      EXPECT_EQ(focused(), button) << "Tab reaches the close button of " << what;
      x11::keys("space");
    }
    EXPECT_TRUE(mfc::pumpUntil([&] { return w->m_hWnd == nullptr || !w->IsWindowVisible(); }, 5000))
        << "Esc closes " << what;
    EXPECT_TRUE(menuHasKeyboard(dlg)) << "the player has the keyboard after " << what;
  }
  static inline std::string file_;
};

// F10 then Enter opens the first menu (文件), Esc leaves it; Alt alone then the arrows reach the
// 选项 menu's snapshot format, and Enter chooses JPEG.
TEST_F(PlayerMenuKeys, F10OrAltAloneThenTheArrowsAndEnter) {
  ASSERT_FALSE(file_.empty());
  run(file_, [&](CPlayerDlg& dlg) {
    ASSERT_TRUE(mfc::pumpUntil([&] { return dlg.indexReady == 1; }));
    ASSERT_TRUE(menuHasKeyboard(dlg));
    x11::keys("F10 Return");
    ASSERT_TRUE(mfc::pumpUntil([] { return openMenu() != nullptr; }, 5000)) << "F10 then Enter opens a menu";
    EXPECT_EQ(titleOf(openMenu()), "文件");
    shoot(dlg, "menu_keys_f10_enter");
    // Esc closes the menu and a second Esc leaves menu mode, typed at once: the second reaches
    // the closing menu's window first.
    x11::keys("Escape Escape");
    ASSERT_TRUE(mfc::pumpUntil([] { return openMenu() == nullptr; }, 5000));
    EXPECT_TRUE(mfc::pumpUntil([] { return qobject_cast<QMenuBar*>(QApplication::focusWidget()) == nullptr; }, 5000))
        << "the bar kept the keyboard after Esc";
    ASSERT_TRUE(menuHasKeyboard(dlg));

    ASSERT_TRUE(choose("Alt_L", 3, "设置抓图格式", " JPEG"));
    // The menu posts its command: it runs once the loop takes it, after the menu has closed.
    EXPECT_TRUE(mfc::pumpUntil([&] { return dlg.snapshotFormat == 1; }, 5000)) << dlg.snapshotFormat;
    EXPECT_TRUE(mfc::menuItemState(dlg.mainMenu(), ID_SNAP_JPEG, MF_BYCOMMAND) & MF_CHECKED);
    EXPECT_TRUE(menuHasKeyboard(dlg)) << "the player has the keyboard after the menu";
    // The keys are the player's again: Space pauses.
    const int before = dlg.playState;
    x11::keys("space");
    EXPECT_TRUE(mfc::pumpUntil([&] { return dlg.playState != before; }, 5000));

    // F10 again leaves menu mode, as Esc does: 文件 is no longer lit and Space is the player's.
    x11::keys("F10");
    ASSERT_TRUE(mfc::pumpUntil([] { return qobject_cast<QMenuBar*>(QApplication::focusWidget()) != nullptr; }, 5000));
    x11::keys("F10");
    EXPECT_TRUE(mfc::pumpUntil([] { return qobject_cast<QMenuBar*>(QApplication::focusWidget()) == nullptr; }, 5000))
        << "the bar kept the keyboard after the second F10";
    EXPECT_EQ(dlg.widget()->findChild<QMenuBar*>()->activeAction(), nullptr) << "文件 stays lit";
    const int toggled = dlg.playState;
    x11::keys("space");
    EXPECT_TRUE(mfc::pumpUntil([&] { return dlg.playState != toggled; }, 5000)) << "Space went to the bar";
  });
}

// Full screen and back, by F2 twice or by a double click on the picture and '.': the window keeps
// the keyboard (its native window is the same one all along), Space is the player's again, and
// F10 then Down opens 文件.
TEST_F(PlayerMenuKeys, TheKeysAndTheMenuBarAreThePlayersAfterFullScreenAndBack) {
  ASSERT_FALSE(file_.empty());
  struct Case {
    const char* name;
    bool byMouse;  // a double click on the picture goes in, '.' comes out; else F2 and F2
  };
  const Case cases[] = {{"F2, F2", false}, {"double click on the picture, '.'", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    run(file_, [&](CPlayerDlg& dlg) {
      ASSERT_TRUE(mfc::pumpUntil([&] { return dlg.indexReady == 1; }));
      ASSERT_TRUE(menuHasKeyboard(dlg));
      const auto native = dlg.widget()->winId();
      if (c.byMouse) {
        RECT r;
        dlg.picture.GetWindowRect(&r);
        x11::pointerTo((r.left + r.right) / 2, (r.top + r.bottom) / 2);
        x11::run("xdotool click --repeat 2 --delay 60 1 2>/dev/null");
      } else {
        x11::keys("F2");
      }
      ASSERT_TRUE(mfc::pumpUntil([&] { return dlg.fullScreen != 0; }, 5000)) << "no full screen";
      x11::parkPointer();
      // (Full screen hides the control that had the focus: the server's focus is what counts.)
      EXPECT_TRUE(mfc::pumpUntil([&] { return x11::inputFocus() == static_cast<unsigned long>(native); }, 5000))
          << "full screen";
      x11::keys(c.byMouse ? "period" : "F2");
      ASSERT_TRUE(mfc::pumpUntil([&] { return dlg.fullScreen == 0; }, 5000)) << "still full screen";
      EXPECT_EQ(dlg.widget()->winId(), native) << "the window was replaced";
      EXPECT_TRUE(mfc::pumpUntil([&] { return x11::inputFocus() == static_cast<unsigned long>(native); }, 5000))
          << "back from full screen";
      const int before = dlg.playState;
      x11::keys("space");
      EXPECT_TRUE(mfc::pumpUntil([&] { return dlg.playState != before; }, 5000)) << "Space was lost";
      x11::keys("F10");
      x11::keys("Down");
      ASSERT_TRUE(mfc::pumpUntil([] { return openMenu() != nullptr; }, 5000)) << "F10 then Down opens no menu";
      EXPECT_EQ(titleOf(openMenu()), "文件");
      x11::keys("Escape");
      ASSERT_TRUE(mfc::pumpUntil([] { return openMenu() == nullptr; }, 5000));
      x11::keys("Escape");
      EXPECT_TRUE(mfc::pumpUntil([] { return qobject_cast<QMenuBar*>(QApplication::focusWidget()) == nullptr; }, 5000))
          << "the bar kept the keyboard";
      const int paused = dlg.playState;
      x11::keys("space");
      EXPECT_TRUE(mfc::pumpUntil([&] { return dlg.playState != paused; }, 5000)) << "Space was lost after the menu";
    });
  }
}

// 文件 -> 打开 by keys, with the real chooser: it opens on drive C, the user types the recording's
// name there and Enter, the chooser answers in drive form ("C:\menu.mp4"), and the player opens
// and plays that recording (no "不识别的媒体类型!").
TEST_F(PlayerMenuKeys, OpenThroughTheRealChooserPlaysARecordingOfDriveC) {
  ASSERT_FALSE(file_.empty());
  win::drives::clear();
  win::drives::set('C', dir_.string());
  RealFileChooser chooser(prompts_);
  bool answered = false;
  run("", [&](CPlayerDlg& dlg) {
    ASSERT_TRUE(menuHasKeyboard(dlg));
    // The chooser runs its own loop: the keys go in from a timer of that loop once it has the keyboard.
    QTimer typing;
    QObject::connect(&typing, &QTimer::timeout, [&] {
      auto* d = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
      QWidget* f = QApplication::focusWidget();
      if (d == nullptr || x11::inputFocus() != static_cast<unsigned long>(d->winId()) || f == nullptr ||
          f->window() != d)
        return;
      typing.stop();
      x11::type("menu.mp4");
      x11::keys("Return");
      answered = true;
    });
    typing.start(20);
    // A chooser the keys did not reach is closed after a while, so that nothing waits on it.
    QTimer::singleShot(30000, [] {
      if (auto* d = qobject_cast<QFileDialog*>(QApplication::activeModalWidget())) d->reject();
    });
    ASSERT_TRUE(choose("F10", 0, "打开"));
    ASSERT_TRUE(mfc::pumpUntil([&] { return answered && (dlg.playState == kPlaying || !prompts_.boxes.empty()); }, 20000))
        << "answered " << answered << ", boxes: " << ::testing::PrintToString(prompts_.boxTexts());
    EXPECT_EQ(dlg.currentPath, "C:\\menu.mp4");
    EXPECT_EQ(dlg.mediaType, kMediaLibrary);
    EXPECT_EQ(Movik_GetFileTime(dlg.port), 3u);
    EXPECT_TRUE(prompts_.boxTexts().empty()) << prompts_.boxTexts().front();
    EXPECT_TRUE(dlg.IsInPlayList("C:\\menu.mp4"));
    EXPECT_TRUE(menuHasKeyboard(dlg)) << "the player has the keyboard after the chooser";
  });
  win::drives::reload();
}

// Every command of the bar that opens a window, chosen by keys, and that window used and closed by
// keys; 退出 last closes the player.
TEST_F(PlayerMenuKeys, EveryWindowOfTheMenuOpensAndClosesByKeys) {
  ASSERT_FALSE(file_.empty());
  int stats = 0, about = 0, help = 0;
  closesBy(IDD_STATISTICS, "Escape", &stats);
  closesBy(IDD_ABOUTBOX, "Return", &about);
  closesBy(IDD_HELP, "Escape", &help);
  bool closed = false;
  run(file_, [&](CPlayerDlg& dlg) {
    ASSERT_TRUE(mfc::pumpUntil([&] { return dlg.indexReady == 1; }));
    ASSERT_TRUE(menuHasKeyboard(dlg));

    ASSERT_TRUE(choose("F10", 1, "统计信息"));
    EXPECT_TRUE(mfc::pumpUntil([&] { return stats == 1; }, 5000));
    EXPECT_TRUE(menuHasKeyboard(dlg)) << "after 统计信息";

    ASSERT_TRUE(choose("F10", 1, "水印"));
    escCloses(dlg, dlg.watermarkDlg.get(), "watermark", IDC_WM_CLOSE);

    ASSERT_TRUE(choose("Alt_L", 2, "视频设置"));
    escCloses(dlg, dlg.videoDlg.get(), "video");

    ASSERT_TRUE(choose("F10", 1, "区域显示"));
    escCloses(dlg, dlg.regionDlg.get(), "region");

    ASSERT_TRUE(choose("F10", 4, "关于"));
    EXPECT_TRUE(mfc::pumpUntil([&] { return about == 1; }, 5000));
    ASSERT_TRUE(choose("Alt_L", 4, "操作说明"));
    EXPECT_TRUE(mfc::pumpUntil([&] { return help == 1; }, 5000));
    EXPECT_TRUE(menuHasKeyboard(dlg)) << "after the help";

    ASSERT_TRUE(choose("F10", 0, "退出"));
    closed = mfc::pumpUntil([&] { return dlg.ended(); }, 5000);
  });
  EXPECT_TRUE(closed) << "退出 closes the player";
}

}  // namespace
