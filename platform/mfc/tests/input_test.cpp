#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <QTest>

#include "test_dialogs.h"

using namespace testdlg;

namespace {

// A preview-like child window handling its own mouse messages.
class VideoWnd : public CWnd {
 public:
  std::vector<std::string> seen;
  bool ctrlByKeyState = false;
  void OnLButtonDown(UINT flags, CPoint p) {
    ctrlByKeyState = ctrlByKeyState || GetKeyState(VK_CONTROL) < 0;
    seen.push_back("down " + std::to_string(p.x) + "," + std::to_string(p.y) + ((flags & MK_CONTROL) ? " ctrl" : ""));
  }
  void OnLButtonUp(UINT flags, CPoint p) {
    seen.push_back("up " + std::to_string(p.x) + "," + std::to_string(p.y) + ((flags & MK_CONTROL) ? " ctrl" : ""));
  }
  void OnRButtonDown(UINT, CPoint) { seen.push_back("rdown"); }
  void OnMouseMove(UINT, CPoint) { seen.push_back("move"); }
  DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(VideoWnd, CWnd)
  ON_WM_LBUTTONDOWN()
  ON_WM_LBUTTONUP()
  ON_WM_RBUTTONDOWN()
  ON_WM_MOUSEMOVE()
END_MESSAGE_MAP()

class HostDlg : public CDialog {
 public:
  HostDlg() : CDialog(kDialog) {}
  VideoWnd video;  // a child window of its own over the template's frame (frames pass the mouse on)
  bool eatRightButton = false;
  std::vector<std::string> filtered;
  BOOL OnInitDialog() override {
    CDialog::OnInitDialog();
    return video.CreateChild(this, kVideo + 100, RECT{200, 10, 552, 298}, TRUE);
  }
  BOOL PreTranslateMessage(MSG* msg) override {
    if (msg->message == WM_RBUTTONDOWN || msg->message == WM_LBUTTONDOWN) {
      filtered.push_back(std::string(msg->hwnd == video.m_hWnd ? "video " : "other ") +
                         std::to_string(msg->message) + " pt " + std::to_string(msg->pt.x) + "," + std::to_string(msg->pt.y));
      if (msg->message == WM_RBUTTONDOWN && eatRightButton) return TRUE;
    }
    if (msg->message == WM_KEYDOWN && msg->wParam == VK_RETURN) {
      filtered.push_back("enter");
      return TRUE;  // the main window keeps Enter for itself
    }
    return CDialog::PreTranslateMessage(msg);
  }
};

std::vector<std::string> buttons(const std::vector<std::string>& seen) {
  std::vector<std::string> out;
  for (const auto& s : seen) {
    if (s != "move") out.push_back(s);
  }
  return out;
}

TEST(Input, MouseMessagesInClientCoordinatesPassTheFilterFirst) {
  mfc::ScriptedPrompts prompts;
  HostDlg dlg;
  ASSERT_TRUE(dlg.Create(kDialog, nullptr));
  dlg.ShowWindow(SW_SHOW);
  QWidget* w = dlg.video.widget();
  QTest::mousePress(w, Qt::LeftButton, Qt::ControlModifier, QPoint(100, 80));
  QTest::mouseRelease(w, Qt::LeftButton, Qt::ControlModifier, QPoint(20, 10));
  QTest::mouseClick(w, Qt::LeftButton, {}, QPoint(5, 6));
  EXPECT_EQ(buttons(dlg.video.seen), (std::vector<std::string>{"down 100,80 ctrl", "up 20,10 ctrl", "down 5,6", "up 5,6"}));
  EXPECT_TRUE(dlg.video.ctrlByKeyState);  // Ctrl was down at the first press
  dlg.eatRightButton = true;
  QTest::mouseClick(w, Qt::RightButton, {}, QPoint(7, 7));
  EXPECT_EQ(buttons(dlg.video.seen).size(), 4u);  // consumed by the dialog's filter
  ASSERT_EQ(dlg.filtered.size(), 3u);
  QPoint global = w->mapToGlobal(QPoint(100, 80));
  EXPECT_EQ(dlg.filtered[0], "video " + std::to_string(WM_LBUTTONDOWN) + " pt " + std::to_string(global.x()) + "," +
                                 std::to_string(global.y()));
  POINT cursor{};
  GetCursorPos(&cursor);
  dlg.video.ScreenToClient(&cursor);
  EXPECT_EQ(cursor.x, 7);
  EXPECT_EQ(cursor.y, 7);
  // Keys reach the filter of the dialog from a focused control; consumed ones go no further.
  QTest::keyClick(dlg.GetDlgItem(kName)->widget(), Qt::Key_Return);
  EXPECT_EQ(dlg.filtered.back(), "enter");
  // Input in a window of another kind (a message box, a menu) above the dialog is not the dialog's.
  size_t before = dlg.filtered.size();
  {
    QWidget foreign(dlg.widget(), Qt::Dialog);
    foreign.show();
    QTest::keyClick(&foreign, Qt::Key_Return);
    QTest::mouseClick(&foreign, Qt::RightButton, {}, QPoint(3, 3));
  }
  EXPECT_EQ(dlg.filtered.size(), before);
  dlg.DestroyWindow();
}

TEST(Input, EveryMoveReachesTheWindow) {
  mfc::ScriptedPrompts prompts;
  HostDlg dlg;
  ASSERT_TRUE(dlg.Create(kDialog, nullptr));
  dlg.ShowWindow(SW_SHOW);
  QWidget* w = dlg.video.widget();
  for (int i = 0; i < 5; ++i) {
    QMouseEvent move(QEvent::MouseMove, QPointF(10 + i, 10), w->mapToGlobal(QPointF(10 + i, 10)), Qt::NoButton,
                     Qt::NoButton, Qt::ControlModifier);
    QApplication::sendEvent(w, &move);  // the same stack slot each time, as Qt's own dispatch uses
  }
  EXPECT_EQ(std::count_if(dlg.video.seen.begin(), dlg.video.seen.end(), [](const std::string& s) { return s == "move"; }), 5);
  dlg.DestroyWindow();
}

}  // namespace
