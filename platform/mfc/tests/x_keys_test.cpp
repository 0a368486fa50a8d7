// Keys as a person gives them, through the X server (run under cmake/run-under-xvfb.sh): a held
// key with the server's auto-repeat, the system keys and the menu bar, and the context-menu keys.
// Every key goes by XTEST (xdotool) to where the X input focus is, the pointer parked off the
// windows; the fixtures see what their pages would: the messages their PreTranslateMessage and
// maps receive.
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QWidget>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include <mfc/mfc.h>
#include <mfc/window_extras.h>
#include <testsupport/x_server.h>

#include "x_keyboard.h"

namespace {

namespace x11 = testsupport::x11;
using mfc::Kind;

struct KeyMsg {
  UINT message;
  UINT vk;
  LPARAM lParam;
  HWND hwnd;
};

bool repeated(const KeyMsg& m) { return (m.lParam & 0x40000000) != 0; }

class XKeys : public xkeyboard::Test {
 protected:
  static bool holdsKeyboard(CWnd& w) { return hasKeyboard(w.widget()); }
};

bool focusIs(CWnd* w) {
  return mfc::pumpUntil([&] { return w != nullptr && CWnd::GetFocus() == w; }, 3000);
}

// --- a held key ------------------------------------------------------------------------------------

constexpr UINT kHeld = 9601;
constexpr UINT kPush = 11;
constexpr UINT kCheck = 12;
constexpr UINT kSlider = 13;
constexpr UINT kBoxTree = 14;
// clang-format off
MFC_DIALOG_TEMPLATE({kHeld, "held", 400, 260, mfc::Units::Pixels, 0, {
  {kPush, Kind::Button, "按住", 10, 10, 80, 26, 0},
  {kCheck, Kind::Check, "勾选", 10, 50, 100, 22, 0},
  {kSlider, Kind::Slider, "", 10, 90, 240, 30, 0},
  {kBoxTree, Kind::Tree, "", 10, 130, 240, 100, mfc::kCheckBoxes},
}});
// clang-format on

class HeldDlg : public CDialog {
 public:
  HeldDlg() : CDialog(kHeld) {}
  BOOL OnInitDialog() override {
    CDialog::OnInitDialog();
    auto* tree = static_cast<CTreeCtrl*>(GetDlgItem(kBoxTree));
    tree->SelectItem(tree->InsertItem("通道1"));
    return TRUE;
  }
  bool treeTicked() {
    auto* tree = static_cast<CTreeCtrl*>(GetDlgItem(kBoxTree));
    return tree->GetCheck(tree->GetRootItem()) != FALSE;
  }
  std::vector<KeyMsg> keys;
  int clicks = 0;
  int toggles = 0;
  std::vector<UINT> scrolls;

  BOOL PreTranslateMessage(MSG* msg) override {
    if (msg->message >= WM_KEYDOWN && msg->message <= WM_SYSKEYUP)
      keys.push_back({msg->message, static_cast<UINT>(msg->wParam), msg->lParam, msg->hwnd});
    return CDialog::PreTranslateMessage(msg);
  }
  void OnPush() { ++clicks; }
  void OnCheck() { ++toggles; }
  void OnHScroll(UINT code, UINT, CScrollBar*) { scrolls.push_back(code); }
  int count(UINT message, bool repeat) const {
    int n = 0;
    for (const KeyMsg& k : keys) n += k.message == message && repeated(k) == repeat;
    return n;
  }
  int scrollCount(UINT code) const {
    int n = 0;
    for (UINT c : scrolls) n += c == code;
    return n;
  }
  DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(HeldDlg, CDialog)
  ON_BN_CLICKED(kPush, OnPush)
  ON_BN_CLICKED(kCheck, OnCheck)
  ON_WM_HSCROLL()
END_MESSAGE_MAP()

// Counts the key presses a widget's own Qt handling takes as first presses (a widget that skips
// Qt's repeats, as a hold button does, acts on each of them).
class FirstPresses : public QObject {
 public:
  explicit FirstPresses(QWidget* w) : QObject(w) { w->installEventFilter(this); }
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() == QEvent::KeyPress && !static_cast<QKeyEvent*>(e)->isAutoRepeat()) ++count;
    return false;
  }
  int count = 0;
};

// Holds a key for 2 s of the server's auto-repeat (while the program runs), then lets it go;
// false when GetKeyState said the key was up at some point of the hold.
bool hold(const std::string& key, UINT vk, HeldDlg& d) {
  d.keys.clear();
  x11::keyDown(key);
  bool down = true;
  // About 30 repeats come in 2 s: wait for them rather than for the time.
  mfc::pumpUntil(
      [&] {
        if (!d.keys.empty() && GetKeyState(static_cast<int>(vk)) >= 0) down = false;
        return d.count(WM_KEYDOWN, true) >= 30;
      },
      6000);
  x11::keyUp(key);
  mfc::pumpUntil([&] { return d.count(WM_KEYUP, false) + d.count(WM_KEYUP, true) >= 1; }, 3000);
  mfc::processEvents(50);
  return down;
}

// A held key reaches the page as on Windows: the first key-down, repeated key-downs with the
// previous-state bit and a repeat count of one, and one key-up at the real release, while
// GetKeyState says the key is down all along. The controls take it as one hold: Space clicks a
// push button once and ticks a check box or a tree's box once, an arrow moves a slider on every
// repeat and ends the move once.
TEST_F(XKeys, AHeldKeyRepeatsItsKeyDownAndGoesUpOnceAndTheControlsTakeOneHold) {
  x11::autoRepeat(true);
  HeldDlg d;
  ASSERT_TRUE(d.Create(kHeld, nullptr));
  d.ShowWindow(SW_SHOW);
  ASSERT_TRUE(holdsKeyboard(d));
  ASSERT_TRUE(focusIs(d.GetDlgItem(kPush)));

  struct Case {
    UINT control;
    const char* key;
    UINT vk;
  };
  for (const Case& c : {Case{kPush, "space", VK_SPACE}, Case{kCheck, "space", VK_SPACE}, Case{kSlider, "Right", VK_RIGHT},
                        Case{kBoxTree, "space", VK_SPACE}}) {
    SCOPED_TRACE(c.control);
    if (CWnd::GetFocus() != d.GetDlgItem(c.control)) {
      x11::keys("Tab");
      ASSERT_TRUE(focusIs(d.GetDlgItem(c.control)));
    }
    const int clicksBefore = d.clicks, togglesBefore = d.toggles;
    d.scrolls.clear();
    auto* firsts = new FirstPresses(d.GetDlgItem(c.control)->widget());
    EXPECT_TRUE(hold(c.key, c.vk, d)) << "GetKeyState says the key went up while held";
    EXPECT_EQ(d.count(WM_KEYDOWN, false), 1);
    EXPECT_GE(d.count(WM_KEYDOWN, true), 20);
    EXPECT_EQ(d.count(WM_KEYUP, false) + d.count(WM_KEYUP, true), 1);
    EXPECT_EQ(firsts->count, 1) << "the control's own handling took repeats as new presses";
    for (size_t i = 0; i < d.keys.size(); ++i) {
      const KeyMsg& k = d.keys[i];
      const bool sound = k.vk == c.vk && k.hwnd == d.GetDlgItem(c.control)->m_hWnd &&
                         (k.message == WM_KEYUP ? i + 1 == d.keys.size() : LOWORD(k.lParam) == 1);
      EXPECT_TRUE(sound) << "message " << i << ": " << std::hex << k.message << " key " << k.vk << " lParam " << k.lParam;
      if (!sound) break;
    }
    if (c.control == kPush) EXPECT_EQ(d.clicks - clicksBefore, 1);
    if (c.control == kCheck) {
      EXPECT_EQ(d.toggles - togglesBefore, 1);
      EXPECT_EQ(static_cast<CButton*>(d.GetDlgItem(kCheck))->GetCheck(), BST_CHECKED);
    }
    if (c.control == kBoxTree) EXPECT_TRUE(d.treeTicked()) << "a held Space toggles the box once";
    if (c.control == kSlider) {
      EXPECT_EQ(d.scrollCount(TB_ENDTRACK), 1);
      EXPECT_EQ(d.scrollCount(TB_LINEDOWN), d.count(WM_KEYDOWN, false) + d.count(WM_KEYDOWN, true));
    }
  }
  d.DestroyWindow();
}

// --- system keys and the menu bar ------------------------------------------------------------------

constexpr UINT kMenuWindow = 9602;
constexpr UINT kMenuBar = 9603;
constexpr UINT kPlay = 21;
// clang-format off
MFC_DIALOG_TEMPLATE({kMenuWindow, "menus", 500, 300, mfc::Units::Pixels, 0, {
  {kPlay, Kind::Button, "播放", 10, 40, 80, 26, 0},
}});
const mfc::MenuTemplateRegistrar kMenus(kMenuBar, {
  {0, "文件", MF_POPUP, {{101, "打开"}, {102, "关闭"}, {0, "", MF_SEPARATOR}, {103, "退出"}}},
  {0, "视图", MF_POPUP, {{201, "全屏"}, {202, "统计信息"}}},
  {0, "&Tools", MF_POPUP, {{301, "设置"}}},
});
// clang-format on

// A window whose key handling takes every key-down, as a player's does: the menus must be reached
// by the system keys, which such a handler passes on.
class MenuDlg : public CDialog {
 public:
  MenuDlg() : CDialog(kMenuWindow) {}
  std::vector<KeyMsg> keys;
  std::vector<UINT> commands;
  int closes = 0;

  BOOL OnInitDialog() override {
    CDialog::OnInitDialog();
    mfc::setMenuBar(this, kMenuBar);
    return TRUE;
  }
  BOOL PreTranslateMessage(MSG* msg) override {
    if (msg->message >= WM_KEYDOWN && msg->message <= WM_SYSKEYUP)
      keys.push_back({msg->message, static_cast<UINT>(msg->wParam), msg->lParam, msg->hwnd});
    if (msg->message == WM_KEYDOWN) return TRUE;
    return CDialog::PreTranslateMessage(msg);
  }
  void OnMenu(UINT id) { commands.push_back(id); }
  void OnCancel() override { ++closes; }
  size_t keyDowns() const {
    size_t n = 0;
    for (const KeyMsg& k : keys) n += k.message == WM_KEYDOWN || k.message == WM_SYSKEYDOWN;
    return n;
  }
  bool saw(UINT message, UINT vk) const {
    for (const KeyMsg& k : keys)
      if (k.message == message && k.vk == vk) return true;
    return false;
  }
  DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(MenuDlg, CDialog)
  ON_COMMAND_RANGE(101, 399, OnMenu)
END_MESSAGE_MAP()

bool inMenuMode() {
  return mfc::pumpUntil([] { return qobject_cast<QMenuBar*>(QApplication::focusWidget()) != nullptr; }, 3000);
}
bool menuOpen() {
  return mfc::pumpUntil([] { return qobject_cast<QMenu*>(QApplication::activePopupWidget()) != nullptr; }, 3000);
}

// F10, or Alt pressed and released alone, puts the window in menu mode although its handler takes
// every key-down; the menu's loop then takes the arrows, Enter and Esc (the handler hears none of
// them), and an item chosen by Enter sends its command. Alt+letter opens the menu with '&' before
// that letter; Alt+F4 closes the window.
TEST_F(XKeys, SystemKeysReachTheMenuBarPastAHandlerThatTakesEveryKeyDown) {
  struct Case {
    const char* name;
    std::vector<std::string> keys;  // after the key that enters menu mode
    const char* enter;
    UINT command;
  };
  const Case cases[] = {
      {"F10, Enter opens the first menu, Enter takes its first item", {"Return", "Return"}, "F10", 101},
      {"Alt alone, the arrows to another menu's item", {"Right", "Down", "Down", "Return"}, "alt", 202},
      {"the arrows go round the bar and back", {"Left", "Left", "Left", "Down", "Return"}, "F10", 101},
      {"Alt and a letter open that menu", {"Return"}, "alt+t", 301},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MenuDlg d;
    ASSERT_TRUE(d.Create(kMenuWindow, nullptr));
    d.ShowWindow(SW_SHOW);
    ASSERT_TRUE(holdsKeyboard(d));
    ASSERT_TRUE(focusIs(d.GetDlgItem(kPlay)));
    x11::keys(c.enter);
    if (std::string(c.enter) == "alt+t") {
      EXPECT_TRUE(menuOpen());
      EXPECT_TRUE(d.saw(WM_SYSKEYDOWN, 'T'));
    } else {
      EXPECT_TRUE(inMenuMode());
      const UINT vk = std::string(c.enter) == "F10" ? VK_F10 : VK_MENU;
      EXPECT_TRUE(d.saw(WM_SYSKEYDOWN, vk) && d.saw(WM_SYSKEYUP, vk));
    }
    // (The release of the last key may come after the menu has closed, to the window, as it
    // does on Windows.)
    const size_t heard = d.keyDowns();
    for (const std::string& k : c.keys) {
      x11::keys(k);
      mfc::processEvents(30);
    }
    EXPECT_TRUE(mfc::pumpUntil([&] { return !d.commands.empty(); }, 3000));
    EXPECT_EQ(d.commands, std::vector<UINT>{c.command});
    EXPECT_EQ(d.keyDowns(), heard) << "the window heard keys the menu took";
    d.DestroyWindow();
  }

  // Menu mode shows its menu highlighted; Esc leaves it: the window hears the next key again.
  // Alt+F4 closes the window.
  MenuDlg d;
  ASSERT_TRUE(d.Create(kMenuWindow, nullptr));
  d.ShowWindow(SW_SHOW);
  ASSERT_TRUE(holdsKeyboard(d));
  auto* bar = d.widget()->findChild<QMenuBar*>();
  ASSERT_NE(bar, nullptr);
  const QRect first = bar->actionGeometry(bar->actions().front());
  const QPoint inside(first.left() + 2, first.center().y());
  const QColor plain = bar->grab().toImage().pixelColor(inside);
  x11::keys("F10");
  ASSERT_TRUE(inMenuMode());
  EXPECT_NE(bar->grab().toImage().pixelColor(inside), plain) << "the highlighted menu looks as before";
  x11::keys("Escape");
  EXPECT_TRUE(mfc::pumpUntil([&] { return CWnd::GetFocus() == d.GetDlgItem(kPlay); }, 3000));
  x11::keys("space");
  EXPECT_TRUE(mfc::pumpUntil([&] { return d.saw(WM_KEYDOWN, VK_SPACE); }, 3000));
  EXPECT_TRUE(d.commands.empty());
  x11::keys("alt+F4");
  EXPECT_TRUE(mfc::pumpUntil([&] { return d.closes == 1; }, 3000));
  EXPECT_TRUE(d.commands.empty());
  d.DestroyWindow();
}

// The decorations (Motif's bits: 0x2 border ... 0x8 title) that a window's _MOTIF_WM_HINTS, as the
// server holds them, ask a window manager for; all of them when the hints name none.
constexpr long kTitle = 0x8;
long decorations(const std::string& window) {
  constexpr long kAll = 0x7E;
  const std::string text = x11::run("xprop -id " + window + " _MOTIF_WM_HINTS 2>/dev/null");
  const size_t eq = text.find(" = ");
  if (eq == std::string::npos) return kAll;
  long v[3] = {0, 0, 0};
  if (std::sscanf(text.c_str() + eq + 3, "%li, %li, %li", &v[0], &v[1], &v[2]) != 3) return -1;
  if ((v[0] & 0x2) == 0) return kAll;
  return (v[2] & 0x1) ? kAll & ~v[2] : v[2];  // 0x1 inverts the list
}

// A window that loses its frame and gets it back (full screen and back) stays the same native
// window, its hints telling a window manager to draw no frame, then the whole frame: it keeps
// the keyboard, F10 still lights its first menu and Down opens it, Esc leaves the menus and the
// window hears the next key. Without a frame its bar is hidden and F10 enters no menu mode.
TEST_F(XKeys, MenuBarStillTakesMenuModeAfterTheFrameGoesAndComesBack) {
  MenuDlg d;
  ASSERT_TRUE(d.Create(kMenuWindow, nullptr));
  d.ShowWindow(SW_SHOW);
  ASSERT_TRUE(holdsKeyboard(d));
  auto* bar = d.widget()->findChild<QMenuBar*>();
  ASSERT_NE(bar, nullptr);
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    const std::string window = std::to_string(d.widget()->winId());
    mfc::setFrameless(&d, true);
    mfc::processEvents(500);
    // A window manager draws the frame the window's hints ask for: none now.
    EXPECT_EQ(decorations(window), 0);
    // Frameless, the bar is hidden: F10 does not enter a menu mode nobody sees.
    EXPECT_TRUE(holdsKeyboard(d));
    x11::keys("F10");
    x11::keys("space");
    EXPECT_TRUE(mfc::pumpUntil([&] { return d.saw(WM_KEYDOWN, VK_SPACE); }, 3000)) << "a key went to a hidden bar";
    EXPECT_EQ(qobject_cast<QMenuBar*>(QApplication::focusWidget()), nullptr);
    d.keys.clear();
    mfc::setFrameless(&d, false);
    EXPECT_TRUE(decorations(window) & kTitle) << "no title bar back";
    ASSERT_TRUE(holdsKeyboard(d));
    const QRect first = bar->actionGeometry(bar->actions().front());
    const QPoint inside(first.left() + 2, first.center().y());
    const QColor plain = bar->grab().toImage().pixelColor(inside);
    x11::keys("F10");
    ASSERT_TRUE(inMenuMode());
    EXPECT_EQ(bar->activeAction(), bar->actions().front());
    EXPECT_NE(bar->grab().toImage().pixelColor(inside), plain) << "the first menu is not lit";
    x11::keys("Down");
    EXPECT_TRUE(menuOpen());
    // Esc closes the menu (the bar keeps the keyboard), a second Esc leaves menu mode; each waits
    // for the first to be seen, as a person's eyes do (the menu's grab takes keys sent meanwhile).
    x11::keys("Escape");
    EXPECT_TRUE(mfc::pumpUntil([&] { return QApplication::activePopupWidget() == nullptr; }, 3000));
    x11::keys("Escape");
    EXPECT_TRUE(mfc::pumpUntil([&] { return qobject_cast<QMenuBar*>(QApplication::focusWidget()) == nullptr; }, 3000));
    x11::keys("space");
    EXPECT_TRUE(mfc::pumpUntil([&] { return d.saw(WM_KEYDOWN, VK_SPACE); }, 3000)) << "the window lost the next key";
    EXPECT_TRUE(d.commands.empty());
    d.keys.clear();
  }
  // Staying on top, and no longer, is changed on the same window: the keyboard and the bar stay.
  for (bool on : {true, false}) {
    SCOPED_TRACE(on ? "on top" : "no longer on top");
    mfc::setTopmost(&d, on);
    EXPECT_EQ(mfc::isTopmost(&d), on);
    ASSERT_TRUE(holdsKeyboard(d));
    x11::keys("F10");
    ASSERT_TRUE(inMenuMode());
    x11::keys("Escape");
    EXPECT_TRUE(mfc::pumpUntil([&] { return qobject_cast<QMenuBar*>(QApplication::focusWidget()) == nullptr; }, 3000));
    x11::keys("space");
    EXPECT_TRUE(mfc::pumpUntil([&] { return d.saw(WM_KEYDOWN, VK_SPACE); }, 3000)) << "the window lost the next key";
    d.keys.clear();
  }
  d.DestroyWindow();
}

// A second F10, or Alt pressed and released alone again, leaves menu mode as Esc does: nothing is
// highlighted, the control that had the keyboard has it back, and Space is the window's again.
// Space in menu mode does nothing (it opens no menu, and the window does not hear it). Each key
// waits for the last one's effect to be seen, as a person's eyes do.
TEST_F(XKeys, TheKeyThatEntersMenuModeLeavesItAndSpaceIsTheWindowsAgain) {
  struct Step {
    const char* key;
    bool menuAfter;      // in menu mode after the key
    bool opens = false;  // a menu open after it
  };
  struct Case {
    const char* name;
    std::vector<Step> steps;
    size_t spaces;  // the window's WM_KEYDOWN VK_SPACE
  };
  const Case cases[] = {
      {"F10 F10 space", {{"F10", true}, {"F10", false}, {"space", false}}, 1},
      {"alt alt space", {{"alt", true}, {"alt", false}, {"space", false}}, 1},
      {"F10 space Escape space", {{"F10", true}, {"space", true}, {"Escape", false}, {"space", false}}, 1},
      // With a menu open the same keys close it and leave menu mode, as Windows' menu loop ends.
      {"F10 Down F10 space", {{"F10", true}, {"Down", true, true}, {"F10", false}, {"space", false}}, 1},
      {"alt Down alt space", {{"alt", true}, {"Down", true, true}, {"alt", false}, {"space", false}}, 1},
      {"F10 Down space F10 space", {{"F10", true}, {"Down", true, true}, {"space", true, true}, {"F10", false}, {"space", false}}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MenuDlg d;
    ASSERT_TRUE(d.Create(kMenuWindow, nullptr));
    d.ShowWindow(SW_SHOW);
    ASSERT_TRUE(holdsKeyboard(d));
    ASSERT_TRUE(focusIs(d.GetDlgItem(kPlay)));
    auto* bar = d.widget()->findChild<QMenuBar*>();
    ASSERT_NE(bar, nullptr);
    auto left = [&] {
      return mfc::pumpUntil(
          [&] {
            return QApplication::focusWidget() != bar && bar->activeAction() == nullptr &&
                   QApplication::activePopupWidget() == nullptr;
          },
          3000);
    };
    auto spaces = [&] {
      size_t n = 0;
      for (const KeyMsg& k : d.keys) n += k.message == WM_KEYDOWN && k.vk == VK_SPACE;
      return n;
    };
    for (const Step& s : c.steps) {
      SCOPED_TRACE(s.key);
      x11::keys(s.key);
      if (std::string(s.key) == "space") {
        if (!s.menuAfter) EXPECT_TRUE(mfc::pumpUntil([&] { return spaces() != 0; }, 3000)) << "Space was lost";
      } else if (s.opens) {
        ASSERT_TRUE(menuOpen());
        EXPECT_EQ(bar->activeAction(), bar->actions().front());
      } else if (s.menuAfter) {
        ASSERT_TRUE(inMenuMode());
        EXPECT_EQ(bar->activeAction(), bar->actions().front());
      } else {
        EXPECT_TRUE(left()) << "still in menu mode";
        EXPECT_TRUE(focusIs(d.GetDlgItem(kPlay))) << "the control lost the keyboard";
      }
    }
    EXPECT_EQ(spaces(), c.spaces);
    EXPECT_TRUE(left()) << "the bar kept the keyboard";
    EXPECT_TRUE(d.commands.empty());
    d.DestroyWindow();
  }
}

// --- the context-menu keys ---------------------------------------------------------------------------

constexpr UINT kItems = 9604;
constexpr UINT kWindowMenu = 9605;
constexpr UINT kTree = 31;
constexpr UINT kList = 32;
constexpr UINT kButton = 33;
constexpr UINT kEdit = 34;
constexpr UINT kAdd = 501;
constexpr UINT kDelete = 502;
// clang-format off
MFC_DIALOG_TEMPLATE({kItems, "items", 480, 240, mfc::Units::Pixels, 0, {
  {kTree, Kind::Tree, "", 10, 10, 200, 200, 0},
  {kList, Kind::Report, "", 230, 10, 230, 200, 0},
}});
MFC_DIALOG_TEMPLATE({kWindowMenu, "window menu", 480, 240, mfc::Units::Pixels, 0, {
  {kButton, Kind::Button, "确定", 10, 10, 80, 26, 0},
  {kTree, Kind::Tree, "", 10, 40, 200, 180, 0},
  {kEdit, Kind::Edit, "", 230, 10, 160, 22, 0},
}});
// clang-format on

// Where a right-click handler found the cursor, and where its menu opened.
struct MenuSeen {
  POINT cursor{};
  DWORD messagePos = 0;
  QPoint popupAt{-1, -1};
};

// The keys pressed in a context menu once it is open: its second item taken.
const char* gMenuKeys = "Down Down Return";

// Waits, from the loop a menu runs, for the menu, notes where it is, then presses gMenuKeys.
void takeSecondItemWhenOpen(MenuSeen* seen) {
  xkeyboard::whenReady([] { return qobject_cast<QMenu*>(QApplication::activePopupWidget()) != nullptr; },
                       [seen] {
                         seen->popupAt = QApplication::activePopupWidget()->geometry().topLeft();
                         x11::keys(gMenuKeys);
                       });
}

UINT menuAtCursor(CWnd* owner, MenuSeen* seen) {
  GetCursorPos(&seen->cursor);
  seen->messagePos = GetMessagePos();
  CMenu menu;
  menu.CreatePopupMenu();
  menu.AppendMenu(MF_STRING, kAdd, "添加设备");
  menu.AppendMenu(MF_STRING, kDelete, "删除");
  takeSecondItemWhenOpen(seen);
  return static_cast<UINT>(menu.TrackPopupMenu(TPM_LEFTALIGN | TPM_RIGHTBUTTON | TPM_RETURNCMD, seen->cursor.x, seen->cursor.y, owner));
}

// The owner knows only the right click, as the device tree's does: it opens its menu at the cursor.
class ItemsDlg : public CDialog {
 public:
  ItemsDlg() : CDialog(kItems) {}
  MenuSeen seen;
  HTREEITEM hitItem = nullptr;
  int listItem = -2;
  POINT listPoint{};
  std::vector<UINT> chosen;

  void OnTreeRClick(NMHDR*, LRESULT* result) {
    auto* tree = static_cast<CTreeCtrl*>(GetDlgItem(kTree));
    POINT p;
    GetCursorPos(&p);
    tree->ScreenToClient(&p);
    hitItem = tree->HitTest(CPoint(p.x, p.y));
    chosen.push_back(menuAtCursor(this, &seen));
    *result = 0;
  }
  void OnListRClick(NMHDR* nm, LRESULT* result) {
    auto* item = reinterpret_cast<NMITEMACTIVATE*>(nm);
    listItem = item->iItem;
    listPoint = item->ptAction;
    chosen.push_back(menuAtCursor(this, &seen));
    *result = 0;
  }
  DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(ItemsDlg, CDialog)
  ON_NOTIFY(NM_RCLICK, kTree, OnTreeRClick)
  ON_NOTIFY(NM_RCLICK, kList, OnListRClick)
END_MESSAGE_MAP()

// The window handles WM_CONTEXTMENU itself (and the tree's right click as well).
class WindowMenuDlg : public CDialog {
 public:
  WindowMenuDlg() : CDialog(kWindowMenu) {}
  std::vector<std::pair<CWnd*, CPoint>> contextMenus;
  int rightClicks = 0;
  void OnContextMenu(CWnd* wnd, CPoint p) { contextMenus.emplace_back(wnd, p); }
  void OnTreeRClick(NMHDR*, LRESULT* result) {
    ++rightClicks;
    *result = 0;
  }
  DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(WindowMenuDlg, CDialog)
  ON_WM_CONTEXTMENU()
  ON_NOTIFY(NM_RCLICK, kTree, OnTreeRClick)
END_MESSAGE_MAP()

// F10, or Alt alone, in an open context menu closes it as Esc does: no command, the keyboard back
// on the control it opened for. (A menu that stays open keeps the test in its loop until ctest's
// timeout.)
TEST_F(XKeys, F10OrAltInAContextMenuClosesIt) {
  for (const char* key : {"F10", "alt"}) {
    SCOPED_TRACE(key);
    gMenuKeys = key;
    ItemsDlg d;
    ASSERT_TRUE(d.Create(kItems, nullptr));
    auto* tree = static_cast<CTreeCtrl*>(d.GetDlgItem(kTree));
    tree->SelectItem(tree->InsertItem("设备树"));
    d.ShowWindow(SW_SHOW);
    ASSERT_TRUE(holdsKeyboard(d));
    ASSERT_TRUE(focusIs(tree));
    x11::keys("shift+F10");
    EXPECT_TRUE(mfc::pumpUntil([&] { return d.chosen.size() == 1; }, 5000)) << "the menu stayed open";
    if (!d.chosen.empty()) EXPECT_EQ(d.chosen.back(), 0u);
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
    EXPECT_TRUE(focusIs(tree));
    d.DestroyWindow();
  }
  gMenuKeys = "Down Down Return";
}

// Shift+F10 and the Menu key open a focused tree's or list's right-click menu at its focused item
// when the owner handles only the right click: the handler reads the item's centre as the cursor
// and finds the item there, the menu opens at it and its items are chosen by keys.
TEST_F(XKeys, ContextMenuKeysOpenARightClickMenuAtTheFocusedItem) {
  for (const char* key : {"shift+F10", "Menu"}) {
    SCOPED_TRACE(key);
    ItemsDlg d;
    ASSERT_TRUE(d.Create(kItems, nullptr));
    auto* tree = static_cast<CTreeCtrl*>(d.GetDlgItem(kTree));
    HTREEITEM root = tree->InsertItem("设备树");
    tree->InsertItem("设备一", root);
    HTREEITEM second = tree->InsertItem("设备二", root);
    tree->Expand(root, TVE_EXPAND);
    tree->SelectItem(second);
    auto* list = static_cast<CListCtrl*>(d.GetDlgItem(kList));
    list->InsertColumn(0, "文件", LVCFMT_LEFT, 200);
    for (int i = 0; i < 3; ++i) list->InsertItem(i, ("文件" + std::to_string(i)).c_str());
    list->SetItemState(2, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    d.ShowWindow(SW_SHOW);
    ASSERT_TRUE(holdsKeyboard(d));
    ASSERT_TRUE(focusIs(tree));

    x11::keys(key);
    ASSERT_TRUE(mfc::pumpUntil([&] { return d.chosen.size() == 1; }, 5000));
    EXPECT_EQ(d.chosen.back(), kDelete);
    EXPECT_EQ(d.hitItem, second) << "the cursor read in the handler is not on the focused item";
    EXPECT_EQ(d.seen.popupAt, QPoint(d.seen.cursor.x, d.seen.cursor.y)) << "the menu opened away from the item";
    EXPECT_EQ(d.seen.messagePos, static_cast<DWORD>(MAKELONG(d.seen.cursor.x, d.seen.cursor.y)));

    x11::keys("Tab");
    ASSERT_TRUE(focusIs(list));
    x11::keys(key);
    ASSERT_TRUE(mfc::pumpUntil([&] { return d.chosen.size() == 2; }, 5000));
    EXPECT_EQ(d.chosen.back(), kDelete);
    EXPECT_EQ(d.listItem, 2);
    POINT at = d.seen.cursor;
    list->ScreenToClient(&at);
    EXPECT_EQ(list->HitTest(CPoint(at.x, at.y)), 2) << "the cursor read in the handler is not on the focused row";
    EXPECT_EQ(d.listPoint.x, at.x);
    EXPECT_EQ(d.listPoint.y, at.y);
    EXPECT_EQ(d.seen.popupAt, QPoint(d.seen.cursor.x, d.seen.cursor.y));
    d.DestroyWindow();
  }
}

// A window that handles WM_CONTEXTMENU gets it from the focused control, its children's passed on
// to it, with both coordinates -1; a tree there sends no right click for the keys. An edit opens
// its own menu.
TEST_F(XKeys, ContextMenuKeysSendTheWindowWmContextMenuWithNoPlace) {
  WindowMenuDlg d;
  ASSERT_TRUE(d.Create(kWindowMenu, nullptr));
  auto* tree = static_cast<CTreeCtrl*>(d.GetDlgItem(kTree));
  tree->SelectItem(tree->InsertItem("根"));
  d.ShowWindow(SW_SHOW);
  ASSERT_TRUE(holdsKeyboard(d));
  ASSERT_TRUE(focusIs(d.GetDlgItem(kButton)));
  struct Case {
    const char* key;
    UINT control;
  };
  for (const Case& c : {Case{"shift+F10", kButton}, Case{"Menu", kButton}, Case{"shift+F10", kTree}, Case{"Menu", kTree}}) {
    SCOPED_TRACE(std::string(c.key) + " on " + std::to_string(c.control));
    if (CWnd::GetFocus() != d.GetDlgItem(c.control)) {
      x11::keys("Tab");
      ASSERT_TRUE(focusIs(d.GetDlgItem(c.control)));
    }
    d.contextMenus.clear();
    x11::keys(c.key);
    ASSERT_TRUE(mfc::pumpUntil([&] { return !d.contextMenus.empty(); }, 3000));
    mfc::processEvents(50);
    ASSERT_EQ(d.contextMenus.size(), 1u);
    EXPECT_EQ(d.contextMenus[0].first, d.GetDlgItem(c.control));
    EXPECT_EQ(d.contextMenus[0].second, CPoint(-1, -1));
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
  }
  EXPECT_EQ(d.rightClicks, 0);

  // An edit keeps the keys for a menu of its own, the system's edit menu in the client's language,
  // by the keys and by the right button; its items work.
  x11::keys("Tab");
  ASSERT_TRUE(focusIs(d.GetDlgItem(kEdit)));
  x11::type("abc");
  ASSERT_TRUE(mfc::pumpUntil([&] { return d.GetDlgItem(kEdit)->GetWindowTextString() == "abc"; }, 3000));
  d.contextMenus.clear();
  const std::vector<std::string> items{"撤消(&U)", "", "剪切(&T)", "复制(&C)", "粘贴(&P)", "删除(&D)", "", "全选(&A)"};
  auto shownItems = [] {
    std::vector<std::string> out;
    if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget()))
      for (QAction* a : menu->actions()) out.push_back(a->isSeparator() ? "" : a->text().toStdString());
    return out;
  };
  for (const char* key : {"shift+F10", "Menu", "right button"}) {
    SCOPED_TRACE(key);
    if (std::string(key) == "right button") {
      CRect r;
      d.GetDlgItem(kEdit)->GetWindowRect(&r);
      x11::click(r.CenterPoint().x, r.CenterPoint().y, 3);
      x11::parkPointer();
    } else {
      x11::keys(key);
    }
    EXPECT_TRUE(menuOpen());
    EXPECT_EQ(shownItems(), items);
    x11::keys("Escape");
    EXPECT_TRUE(mfc::pumpUntil([] { return QApplication::activePopupWidget() == nullptr; }, 3000));
  }
  x11::keys("shift+F10");
  ASSERT_TRUE(menuOpen());
  x11::keys("a");  // 全选
  ASSERT_TRUE(mfc::pumpUntil([] { return QApplication::activePopupWidget() == nullptr; }, 3000));
  x11::keys("shift+F10");
  ASSERT_TRUE(menuOpen());
  x11::keys("d");  // 删除
  EXPECT_TRUE(mfc::pumpUntil([&] { return d.GetDlgItem(kEdit)->GetWindowTextString().IsEmpty(); }, 3000));
  EXPECT_TRUE(d.contextMenus.empty());
  d.DestroyWindow();
}

}  // namespace
