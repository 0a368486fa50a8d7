#include <gtest/gtest.h>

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
  DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(VideoWnd, CWnd)
  ON_WM_LBUTTONDOWN()
  ON_WM_LBUTTONUP()
  ON_WM_RBUTTONDOWN()
END_MESSAGE_MAP()

class HostDlg : public CDialog {
 public:
  HostDlg() : CDialog(kDialog) {}
  VideoWnd video;
  bool eatRightButton = false;
  std::vector<std::string> filtered;
  void DoDataExchange(CDataExchange* dx) override { DDX_Control(dx, kVideo, video); }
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

TEST(Input, MouseMessagesInClientCoordinatesPassTheFilterFirst) {
  mfc::ScriptedPrompts prompts;
  HostDlg dlg;
  ASSERT_TRUE(dlg.Create(kDialog, nullptr));
  dlg.ShowWindow(SW_SHOW);
  QWidget* w = dlg.video.widget();
  QTest::mousePress(w, Qt::LeftButton, Qt::ControlModifier, QPoint(100, 80));
  QTest::mouseRelease(w, Qt::LeftButton, Qt::ControlModifier, QPoint(20, 10));
  QTest::mouseClick(w, Qt::LeftButton, {}, QPoint(5, 6));
  EXPECT_EQ(dlg.video.seen, (std::vector<std::string>{"down 100,80 ctrl", "up 20,10 ctrl", "down 5,6", "up 5,6"}));
  EXPECT_TRUE(dlg.video.ctrlByKeyState);  // Ctrl was down at the first press
  dlg.eatRightButton = true;
  QTest::mouseClick(w, Qt::RightButton, {}, QPoint(7, 7));
  EXPECT_EQ(dlg.video.seen.size(), 4u);  // consumed by the dialog's filter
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
  dlg.DestroyWindow();
}

}  // namespace
