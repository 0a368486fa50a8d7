// Where the keyboard goes between a program's windows, as a person's keys find it on an X server
// without a window manager (cmake/run-under-xvfb.sh): keys and text through the server (XTEST),
// the pointer parked off every window, the focus judged by the server's input focus and Qt's.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFileDialog>
#include <QGuiApplication>
#include <QMessageBox>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include <mfc/mfc.h>
#include <testsupport/x_server.h>

#include "x_keyboard.h"

namespace ownerfocus {

namespace x11 = testsupport::x11;

using mfc::Kind;

constexpr UINT kMainDlg = 9901;
constexpr UINT kOpenerDlg = 9902;
constexpr UINT kNestedDlg = 9903;
constexpr UINT kToolDlg = 9904;
constexpr UINT kFirst = 1401;
constexpr UINT kSecond = 1402;
// clang-format off
MFC_DIALOG_TEMPLATE({kMainDlg, "主窗口", 640, 420, mfc::Units::Pixels, 0, {
  {kFirst, Kind::Edit, "", 10, 10, 160, 22, 0},
}});
MFC_DIALOG_TEMPLATE({kOpenerDlg, "高级", 360, 200, mfc::Units::Pixels, 0, {
  {kFirst, Kind::Edit, "", 10, 10, 160, 22, 0},
  {kSecond, Kind::Edit, "", 10, 40, 160, 22, 0},
  {IDOK, Kind::DefButton, "确定", 180, 160, 80, 26, 0},
  {IDCANCEL, Kind::Button, "取消", 270, 160, 80, 26, 0},
}});
MFC_DIALOG_TEMPLATE({kNestedDlg, "添加", 300, 150, mfc::Units::Pixels, 0, {
  {kFirst, Kind::Edit, "", 10, 10, 160, 22, 0},
  {IDOK, Kind::DefButton, "确定", 120, 110, 80, 26, 0},
  {IDCANCEL, Kind::Button, "取消", 210, 110, 80, 26, 0},
}});
MFC_DIALOG_TEMPLATE({kToolDlg, "区域", 300, 150, mfc::Units::Pixels, mfc::kVisible, {
  {kFirst, Kind::Edit, "", 10, 10, 160, 22, 0},
  {IDCANCEL, Kind::Button, "退出", 210, 110, 80, 26, 0},
}});
// clang-format on

// Real boxes and choosers; a modal dialog of this layer runs the step given for its template.
class RealPrompts : public mfc::QtPrompts {
 public:
  RealPrompts() { mfc::setPromptService(this); }
  ~RealPrompts() override { mfc::setPromptService(nullptr); }
  std::map<UINT, std::function<void(CDialog&)>> onModal;
  void modalShown(CDialog& d) override {
    if (auto it = onModal.find(d.templateId()); it != onModal.end()) it->second(d);
  }
};

// The opener: F2 opens a modal dialog, F3 a message box, F4 a file chooser and F5 a modeless
// window, each with no parent named, as the program's dialogs open theirs.
class OpenerDlg : public CDialog {
 public:
  OpenerDlg() : CDialog(kOpenerDlg) {}
  INT_PTR nestedResult = 0;
  int boxAnswer = 0;
  INT_PTR chooserResult = 0;
  CDialog tool{kToolDlg};
  BOOL PreTranslateMessage(MSG* msg) override {
    if (msg->message == WM_KEYDOWN) {
      switch (msg->wParam) {
        case VK_F1 + 1: {
          CDialog nested(kNestedDlg);
          nestedResult = nested.DoModal();
          return TRUE;
        }
        case VK_F1 + 2: boxAnswer = AfxMessageBox("请输入邮件地址!"); return TRUE;
        case VK_F1 + 3: {
          CFileDialog chooser(TRUE, nullptr, nullptr, 0, "All (*.*)|*.*||");
          chooserResult = chooser.DoModal();
          return TRUE;
        }
        case VK_F1 + 4: tool.Create(kToolDlg, nullptr); return TRUE;
        default: break;
      }
    }
    return CDialog::PreTranslateMessage(msg);
  }
};

class MainDlg : public CDialog {
 public:
  MainDlg() : CDialog(kMainDlg) {}
  std::function<void()> onEnter;
  void OnOK() override {
    if (onEnter) onEnter();
  }
};

class Owners : public xkeyboard::Test {
 protected:
  void SetUp() override {
    xkeyboard::Test::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_TRUE(main.Create(kMainDlg, nullptr));
    app.m_pMainWnd = &main;
    main.SetWindowPos(nullptr, 40, 30, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    main.ShowWindow(SW_SHOW);
    ASSERT_TRUE(hasKeyboard(main.widget())) << focusDescription();
  }
  void TearDown() override {
    app.m_pMainWnd = nullptr;
    main.DestroyWindow();
  }
  CWinApp app{"owners"};
  MainDlg main;
};

// Every window a modal dialog opens with no parent named belongs to that dialog: it opens with
// the keyboard (typed text and Esc or Enter reach it), and when it closes the dialog's control
// that had the focus has the keyboard again. At the end the main window's control has it.
TEST_F(Owners, WhatAModalDialogOpensWithNoParentTakesTheKeyboardAndGivesItBackToTheDialog) {
  RealPrompts prompts;
  OpenerDlg opener;
  std::string steps;  // one letter for each window that was driven to its end by keys
  prompts.onModal[kNestedDlg] = [&](CDialog& d) {
    if (!hasKeyboard(d.widget())) {
      ADD_FAILURE() << "nested dialog: " << focusDescription();
      d.EndDialog(IDABORT);
      return;
    }
    EXPECT_TRUE(typesInto(d.GetDlgItem(kFirst), "a@b.cn", "a@b.cn"));
    x11::keys("Escape");
    steps += 'd';
  };
  // A box or chooser has the keyboard: the key given answers it (else it is closed so that nothing
  // waits on it).
  auto answerByKey = [&](auto isIt, const char* key, char step) {
    xkeyboard::whenReady([isIt] { return isIt(QApplication::activeModalWidget()); },
              [&steps, key, step] {
                QWidget* w = QApplication::activeModalWidget();
                if (hasKeyboard(w)) {
                  x11::keys(key);
                  steps += step;
                } else {
                  ADD_FAILURE() << step << ": " << focusDescription();
                  static_cast<QDialog*>(w)->reject();
                }
              });
  };
  prompts.onModal[kOpenerDlg] = [&](CDialog& a) {
    if (!hasKeyboard(a.widget())) {
      ADD_FAILURE() << "opener: " << focusDescription();
      a.EndDialog(IDABORT);
      return;
    }
    EXPECT_TRUE(typesInto(a.GetDlgItem(kFirst), "1", "1"));
    x11::keys("Tab");
    std::string want = "2";
    EXPECT_TRUE(typesInto(a.GetDlgItem(kSecond), "2", want));
    // The keyboard is back in the opener's second edit after each window.
    auto backInOpener = [&](const char* what) {
      SCOPED_TRACE(what);
      EXPECT_TRUE(hasKeyboard(a.widget())) << focusDescription();
      EXPECT_EQ(CWnd::GetFocus(), a.GetDlgItem(kSecond));
      want += "3";
      EXPECT_TRUE(typesInto(a.GetDlgItem(kSecond), "3", want));
    };

    x11::keys("F2");
    EXPECT_TRUE(mfc::pumpUntil([&] { return opener.nestedResult != 0; }, 15000));
    EXPECT_EQ(opener.nestedResult, IDCANCEL);
    backInOpener("after the nested dialog");

    answerByKey([](QWidget* w) { return qobject_cast<QMessageBox*>(w) != nullptr; }, "Return", 'b');
    x11::keys("F3");
    EXPECT_TRUE(mfc::pumpUntil([&] { return opener.boxAnswer != 0; }, 15000));
    EXPECT_EQ(opener.boxAnswer, IDOK);
    backInOpener("after the message box");

    answerByKey([](QWidget* w) { return qobject_cast<QFileDialog*>(w) != nullptr; }, "Escape", 'c');
    x11::keys("F4");
    EXPECT_TRUE(mfc::pumpUntil([&] { return opener.chooserResult != 0; }, 15000));
    EXPECT_EQ(opener.chooserResult, IDCANCEL);
    backInOpener("after the chooser");

    x11::keys("F5");
    if (mfc::pumpUntil([&] { return opener.tool.IsWindowVisible(); }, 5000) && hasKeyboard(opener.tool.widget())) {
      EXPECT_TRUE(typesInto(opener.tool.GetDlgItem(kFirst), "7", "7"));
      x11::keys("Escape");
      if (mfc::pumpUntil([&] { return !opener.tool.IsWindowVisible(); }, 5000)) steps += 't';
    } else {
      ADD_FAILURE() << "modeless window: " << focusDescription();
    }
    opener.tool.DestroyWindow();
    backInOpener("after the modeless window");
    if (hasKeyboard(a.widget())) {
      x11::keys("Escape");
    } else {
      a.EndDialog(IDABORT);  // no key could end it
    }
  };
  INT_PTR result = 0;
  main.onEnter = [&] { result = opener.DoModal(); };
  x11::keys("Return");
  ASSERT_TRUE(mfc::pumpUntil([&] { return result != 0; }, 60000));
  EXPECT_EQ(result, IDCANCEL);
  EXPECT_EQ(steps, "dbct");
  EXPECT_TRUE(hasKeyboard(main.widget())) << focusDescription();
  EXPECT_TRUE(typesInto(main.GetDlgItem(kFirst), "9", "9"));
}

// A click on a window a modal dialog blocks leaves the keyboard with the dialog, as the disabled
// owner does on Windows: the X input focus stays in (or comes back to) the dialog, and what is
// typed next lands in its edit. Clicked: the main window under a modal dialog, then, with a dialog
// opened from that one, the main window and the first dialog. Esc still closes each.
TEST_F(Owners, AClickOnABlockedOwnerLeavesTheKeyboardWithTheModalDialog) {
  RealPrompts prompts;
  OpenerDlg opener;
  // Clicks at the given screen points, each followed by text typed: it lands in `edit` of `d`.
  auto clicksLeaveTheKeyboard = [&](CDialog& d, CWnd* edit, std::string typed, const std::vector<POINT>& at) {
    for (const POINT& p : at) {
      SCOPED_TRACE(d.templateId());
      xkeyboard::ServerClicks clicks;
      EXPECT_TRUE(clicks.click(p.x, p.y)) << "the click reached the program";
      mfc::processEvents(20);  // what the click posted
      EXPECT_TRUE(hasKeyboard(d.widget())) << focusDescription();
      EXPECT_EQ(x11::inputFocus(), static_cast<unsigned long>(d.widget()->winId()));
      typed += "x";
      EXPECT_TRUE(typesInto(edit, "x", typed));
    }
  };
  // A point near a window's bottom left corner, `in` pixels inside it.
  auto corner = [](CWnd& w, int in) {
    RECT r{};
    w.GetWindowRect(&r);
    return POINT{r.left + in, r.bottom - in};
  };
  prompts.onModal[kNestedDlg] = [&](CDialog& n) {
    if (!hasKeyboard(n.widget())) {
      ADD_FAILURE() << "nested dialog: " << focusDescription();
      n.EndDialog(IDABORT);
      return;
    }
    clicksLeaveTheKeyboard(n, n.GetDlgItem(kFirst), "", {corner(main, 20), corner(*n.GetParent(), 8)});
    if (hasKeyboard(n.widget())) x11::keys("Escape");
    else n.EndDialog(IDABORT);
  };
  prompts.onModal[kOpenerDlg] = [&](CDialog& a) {
    if (!hasKeyboard(a.widget())) {
      ADD_FAILURE() << "opener: " << focusDescription();
      a.EndDialog(IDABORT);
      return;
    }
    EXPECT_TRUE(typesInto(a.GetDlgItem(kFirst), "1", "1"));
    clicksLeaveTheKeyboard(a, a.GetDlgItem(kFirst), "1", {corner(main, 20), corner(main, 50)});
    x11::keys("F2");
    EXPECT_TRUE(mfc::pumpUntil([&] { return opener.nestedResult != 0; }, 20000));
    EXPECT_EQ(opener.nestedResult, IDCANCEL);
    if (hasKeyboard(a.widget())) x11::keys("Escape");
    else a.EndDialog(IDABORT);
  };
  INT_PTR result = 0;
  main.onEnter = [&] { result = opener.DoModal(); };
  x11::keys("Return");
  ASSERT_TRUE(mfc::pumpUntil([&] { return result != 0; }, 40000));
  EXPECT_EQ(result, IDCANCEL);
  EXPECT_TRUE(hasKeyboard(main.widget())) << focusDescription();
}

// A tool window that hands over to another: F3 shows the next one and then hides itself.
class HandingDlg : public CDialog {
 public:
  HandingDlg() : CDialog(kToolDlg) {}
  CDialog next{kNestedDlg};
  BOOL PreTranslateMessage(MSG* msg) override {
    if (msg->message == WM_KEYDOWN && msg->wParam == VK_F1 + 2) {
      next.Create(kNestedDlg, GetParent());
      next.ShowWindow(SW_SHOW);
      ShowWindow(SW_HIDE);
      return TRUE;
    }
    return CDialog::PreTranslateMessage(msg);
  }
};

// A window shown while the active one is being hidden keeps the keyboard: the hidden window's
// owner does not take it back. When that one goes too, the owner has it again.
TEST_F(Owners, AWindowShownWhileTheActiveOneIsHiddenKeepsTheKeyboard) {
  HandingDlg tool;
  ASSERT_TRUE(tool.Create(kToolDlg, &main));
  ASSERT_TRUE(hasKeyboard(tool.widget())) << focusDescription();
  x11::keys("F3");
  ASSERT_TRUE(mfc::pumpUntil([&] { return tool.next.IsWindowVisible() && !tool.IsWindowVisible(); }, 5000));
  EXPECT_TRUE(hasKeyboard(tool.next.widget())) << focusDescription();
  EXPECT_TRUE(typesInto(tool.next.GetDlgItem(kFirst), "5", "5"));
  x11::keys("Escape");
  ASSERT_TRUE(mfc::pumpUntil([&] { return !tool.next.IsWindowVisible(); }, 5000));
  EXPECT_TRUE(hasKeyboard(main.widget())) << focusDescription();
  EXPECT_TRUE(typesInto(main.GetDlgItem(kFirst), "6", "6"));
  tool.next.DestroyWindow();
  tool.DestroyWindow();
}

// A modeless tool window that takes a number: Enter checks it (a refused number shows the range
// box) and F3 shows a box of its own, as the player's tool windows do.
class NumberToolDlg : public CDialog {
 public:
  NumberToolDlg() : CDialog(kToolDlg) {}
  UINT value = 0;
  int checks = 0;
  void DoDataExchange(CDataExchange* dx) override {
    CDialog::DoDataExchange(dx);
    DDX_Text(dx, kFirst, value);
  }
  void OnOK() override {
    ++checks;
    UpdateData(TRUE);
  }
  BOOL PreTranslateMessage(MSG* msg) override {
    if (msg->message == WM_KEYDOWN && msg->wParam == VK_F1 + 2) {
      AfxMessageBox("输入帧数超出范围!");
      return TRUE;
    }
    return CDialog::PreTranslateMessage(msg);
  }
};

// A box a modeless window raises (its refused field's, its own) belongs to it: once answered, the
// window has the keyboard back, and what is typed goes to its field, not to the main window.
TEST_F(Owners, ABoxFromAModelessWindowGivesTheKeyboardBackToIt) {
  RealPrompts prompts;
  for (const char* way : {"refused number", "own box"}) {
    SCOPED_TRACE(way);
    NumberToolDlg tool;
    ASSERT_TRUE(tool.Create(kToolDlg, &main));
    ASSERT_TRUE(hasKeyboard(tool.widget())) << focusDescription();
    CWnd* edit = tool.GetDlgItem(kFirst);
    edit->SetFocus();
    ASSERT_TRUE(mfc::pumpUntil([&] { return CWnd::GetFocus() == edit; }, 3000));
    const bool refused = std::string(way) == "refused number";
    x11::keys("ctrl+a");  // over the 0 the window shows
    if (refused) ASSERT_TRUE(typesInto(edit, "99999999999", "99999999999"));
    // The box runs its own loop: it is answered from there, once it has the keyboard.
    bool answered = false;
    xkeyboard::whenReady(
        [] {
          auto* box = qobject_cast<QMessageBox*>(QApplication::activeWindow());
          return box != nullptr && x11::inputFocus() == static_cast<unsigned long>(box->winId());
        },
        [&] {
          answered = true;
          x11::keys("Return");
        });
    // Only for a test that goes wrong: a box that never has the keyboard is closed.
    QTimer stuck;
    stuck.setSingleShot(true);
    QObject::connect(&stuck, &QTimer::timeout, [] {
      if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) box->done(0);
    });
    stuck.start(15000);
    x11::keys(refused ? "Return" : "F3");
    ASSERT_TRUE(mfc::pumpUntil([&] { return answered && QApplication::activeModalWidget() == nullptr; }, 20000))
        << focusDescription();
    ASSERT_TRUE(answered) << "the box never had the keyboard";
    EXPECT_TRUE(hasKeyboard(tool.widget())) << "the box gave the keyboard to " << focusDescription();
    // The refused field has its text selected: what is typed replaces it.
    EXPECT_TRUE(typesInto(edit, "12", "12"));
    EXPECT_EQ(text(main.GetDlgItem(kFirst)), "");
    tool.DestroyWindow();
    ASSERT_TRUE(hasKeyboard(main.widget())) << focusDescription();
  }
}

}  // namespace ownerfocus
