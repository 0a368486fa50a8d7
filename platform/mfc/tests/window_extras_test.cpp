// Drops, tooltips, icon copies, the menu bar, topmost and frameless windows.
#include <mfc/window_extras.h>

#include <QImage>
#include <QMenu>
#include <QMenuBar>
#include <QWidget>
#include <gtest/gtest.h>

#include <mfc/mfc.h>
#include <mfc/simulate.h>

#include "test_dialogs.h"

namespace {

using namespace testdlg;

constexpr UINT kBarMenu = 9101;
// A namespace-scope object, so it is constructed before the tests run. The popups have id 0 and
// are reached by position: the second menu is 1 on the bar, and its own submenu is again 1 within
// it.
const mfc::MenuTemplateRegistrar kBar(kBarMenu, {
    {0, "文件", MF_POPUP, {{40001, "打开"}, {40002, "关闭", MF_GRAYED}}},
    {0, "选项", MF_POPUP, {{40010, "一"}, {0, "子", MF_POPUP, {{40011, "二"}}}, {40012, "三", MF_CHECKED}}},
});

// Keeps what its handlers receive, for the cases to compare: the paths and point of a drop, and
// the ids of menu commands.
class DropDialog : public CDialog {
 public:
  DropDialog() : CDialog(kDialog) {}
  std::vector<std::string> files;
  std::vector<UINT> commands;
  POINT at{};
  UINT shortLength = 0;
  std::string cut;
  DECLARE_MESSAGE_MAP()

 protected:
  LRESULT OnDrop(WPARAM w, LPARAM) {
    auto drop = reinterpret_cast<HDROP>(w);
    // The index 0xFFFFFFFF asks for the number of files instead of a name.
    const UINT n = DragQueryFile(drop, 0xFFFFFFFFu, nullptr, 0);
    for (UINT i = 0; i < n; ++i) {
      // With no buffer the call returns the length without the closing zero. "/tmp/b.avi" gives
      // 10, so the next call is told 11 bytes, the last being the string's own terminator.
      const UINT len = DragQueryFile(drop, i, nullptr, 0);
      std::string s(len, '\0');
      EXPECT_EQ(DragQueryFile(drop, i, s.data(), len + 1), len);
      files.push_back(s);
    }
    // Five bytes hold four characters and the zero, so a first path beginning "/tmp/" is cut to
    // "/tmp" and the call returns 4.
    char small[5];
    shortLength = DragQueryFile(drop, 0, small, sizeof small);
    cut = small;
    DragQueryPoint(drop, &at);
    // Releases the drop handle, so it must come after the last query.
    DragFinish(drop);
    return 0;
  }
  void OnCommandRange(UINT id) { commands.push_back(id); }
};

BEGIN_MESSAGE_MAP(DropDialog, CDialog)
  ON_MESSAGE(WM_DROPFILES, OnDrop)
  ON_COMMAND_RANGE(40001, 40012, OnCommandRange)
END_MESSAGE_MAP()

TEST(WindowExtras, DroppedFilesReachTheWindowThatAcceptsThem) {
  DropDialog dlg;
  ASSERT_TRUE(dlg.Create(kDialog, nullptr));
  mfc::simulate::dropFiles(&dlg, {"/tmp/a.mp4"}, POINT{3, 4});
  EXPECT_TRUE(dlg.files.empty()) << "not accepted yet";
  DragAcceptFiles(dlg.m_hWnd, TRUE);
  mfc::simulate::dropFiles(&dlg, {"/tmp/录像 1.mp4", "/tmp/b.avi"}, POINT{30, 40});
  EXPECT_EQ(dlg.files, (std::vector<std::string>{"/tmp/录像 1.mp4", "/tmp/b.avi"}));
  EXPECT_EQ(dlg.at.x, 30);
  EXPECT_EQ(dlg.at.y, 40);
  EXPECT_EQ(dlg.shortLength, 4u) << "a short buffer gets what fits and the zero";
  EXPECT_EQ(dlg.cut, "/tmp");
  DragAcceptFiles(dlg.m_hWnd, FALSE);
  // Emptied so that the check below sees only the third drop, made after acceptance was withdrawn.
  dlg.files.clear();
  mfc::simulate::dropFiles(&dlg, {"/tmp/c.mp4"}, POINT{1, 1});
  EXPECT_TRUE(dlg.files.empty());
  dlg.DestroyWindow();
}

TEST(WindowExtras, MenuBarSendsCommandsAndReadsStatesByPosition) {
  DropDialog dlg;
  ASSERT_TRUE(dlg.Create(kDialog, nullptr));
  EXPECT_EQ(mfc::menuBarOf(&dlg), nullptr);
  CMenu* menu = mfc::setMenuBar(&dlg, kBarMenu);
  ASSERT_NE(menu, nullptr);
  EXPECT_EQ(mfc::menuBarOf(&dlg), menu);
  EXPECT_GT(mfc::menuBarHeight(&dlg), 0);
  // A search by command goes down into the submenus: both ids lie one level below the bar's menu.
  EXPECT_TRUE(mfc::menuItemState(menu, 40002, MF_BYCOMMAND) & MF_GRAYED);
  EXPECT_TRUE(mfc::menuItemState(menu, 40012, MF_BYCOMMAND) & MF_CHECKED);
  CMenu* options = menu->GetSubMenu(1);
  ASSERT_NE(options, nullptr);
  EXPECT_TRUE(mfc::menuItemState(options, 1, MF_BYPOSITION) & MF_POPUP);
  // This entry is the nested popup; having no id of its own, it can be greyed only by position.
  options->EnableMenuItem(1, MF_BYPOSITION | MF_GRAYED);
  EXPECT_TRUE(mfc::menuItemState(options, 1, MF_BYPOSITION) & MF_GRAYED);
  // An id that no item has, and a position past the last one (2), both give -1 instead of a set of
  // flags.
  EXPECT_EQ(mfc::menuItemState(menu, 49999, MF_BYCOMMAND), static_cast<UINT>(-1));
  EXPECT_EQ(mfc::menuItemState(options, 9, MF_BYPOSITION), static_cast<UINT>(-1));
  // Choosing an item of the bar (its menu built from the model as it opens) sends the command;
  // a greyed one cannot be chosen.
  auto* bar = dlg.widget()->findChild<QMenuBar*>();
  ASSERT_NE(bar, nullptr);
  QMenu* file = bar->actions().at(0)->menu();
  ASSERT_NE(file, nullptr);
  // Sent by hand, since the menu is never really opened here; the entries looked at next are built
  // in answer to this signal.
  emit file->aboutToShow();
  ASSERT_EQ(file->actions().size(), 2);
  EXPECT_FALSE(file->actions().at(1)->isEnabled());
  file->actions().at(0)->trigger();
  mfc::processEvents(20);
  // One command exactly, sent once.
  EXPECT_EQ(dlg.commands, std::vector<UINT>{40001});
  // Frameless: the bar goes with the frame and comes back.
  mfc::setFrameless(&dlg, true);
  EXPECT_TRUE(mfc::isFrameless(&dlg));
  EXPECT_EQ(mfc::menuBarHeight(&dlg), 0);
  mfc::setFrameless(&dlg, false);
  EXPECT_FALSE(mfc::isFrameless(&dlg));
  EXPECT_GT(mfc::menuBarHeight(&dlg), 0);
  // Topmost keeps size and place.
  RECT before, after;
  dlg.GetWindowRect(&before);
  mfc::setTopmost(&dlg, true);
  EXPECT_TRUE(mfc::isTopmost(&dlg));
  dlg.GetWindowRect(&after);
  EXPECT_EQ(after.right - after.left, before.right - before.left);
  mfc::setTopmost(&dlg, false);
  EXPECT_FALSE(mfc::isTopmost(&dlg));
  dlg.DestroyWindow();
}

TEST(WindowExtras, IconCopiesAndTooltips) {
  // One pixel for each question: a colour with three different channels, black, a half-transparent
  // white and a very dark tone.
  QImage img(2, 2, QImage::Format_ARGB32);
  img.setPixel(0, 0, qRgba(200, 100, 40, 255));
  img.setPixel(1, 0, qRgba(0, 0, 0, 255));
  img.setPixel(0, 1, qRgba(255, 255, 255, 128));
  img.setPixel(1, 1, qRgba(8, 4, 0, 255));
  mfc::registerIcon(9201, img);
  EXPECT_EQ(LoadIconResource(9299), nullptr);
  HICON icon = LoadIconResource(9201);
  ASSERT_NE(icon, nullptr);
  HICON grey = mfc::greyIconCopy(icon);
  HICON dark = mfc::darkerIconCopy(icon);
  const QImage& g = *mfc::iconImage(grey);
  // 59.8 + 58.7 + 4.56 = 123.06, cut to 123 by the cast.
  const int level = static_cast<int>(0.299 * 200 + 0.587 * 100 + 0.114 * 40);
  EXPECT_EQ(qRed(g.pixel(0, 0)), level);
  EXPECT_EQ(qGreen(g.pixel(0, 0)), level);
  EXPECT_EQ(g.pixel(1, 0), qRgba(0, 0, 0, 255)) << "black stays black";
  EXPECT_EQ(qAlpha(g.pixel(0, 1)), 128);
  const QImage& d = *mfc::iconImage(dark);
  // Each channel keeps three quarters: 200 to 150, 100 to 75, 40 to 30, and 8 to 6 in the dark
  // pixel.
  EXPECT_EQ(qRed(d.pixel(0, 0)), 150);
  EXPECT_EQ(qGreen(d.pixel(0, 0)), 75);
  EXPECT_EQ(qBlue(d.pixel(0, 0)), 30);
  EXPECT_EQ(qRed(d.pixel(1, 1)), 6);
  // g and d refer to the images of these two copies, so every read through them stands before
  // this.
  DestroyIcon(grey);
  DestroyIcon(dark);

  DropDialog dlg;
  ASSERT_TRUE(dlg.Create(kDialog, nullptr));
  CWnd* button = dlg.GetDlgItem(kApply);
  // An opaque red icon, drawn by the button itself: flat, sunken when checked, grey when disabled.
  QImage red(8, 8, QImage::Format_ARGB32);
  red.fill(qRgba(255, 0, 0, 255));
  mfc::registerIcon(9202, red);
  HICON redIcon = LoadIconResource(9202);
  mfc::setButtonIcons(button, redIcon, nullptr);
  // The handle goes at once, yet the shots below still expect the red: the button must not depend
  // on the caller's icon.
  DestroyIcon(redIcon);
  QWidget* bw = button->widget();
  const QPalette pal = bw->palette();
  // Draws the button anew on each call, so it must be called again after each change of state. The
  // centre pixel shows the icon, the corner pixel the edge.
  auto look = [&] { return bw->grab().toImage(); };
  QImage shot = look();
  const QPoint centre(shot.width() / 2, shot.height() / 2);
  EXPECT_EQ(QColor(shot.pixel(centre)), QColor(255, 0, 0));
  EXPECT_EQ(QColor(shot.pixel(0, 0)).rgb(), pal.color(QPalette::Button).rgb()) << "no edge while left alone";
  mfc::setButtonChecked(button, true);
  shot = look();
  EXPECT_EQ(QColor(shot.pixel(0, 0)).rgb(), pal.color(QPalette::Dark).rgb()) << "sunken while checked";
  mfc::setButtonChecked(button, false);
  button->EnableWindow(FALSE);
  shot = look();
  // Not the weighted grey of greyIconCopy, which would turn this red into 76 (0.299 * 255).
  EXPECT_EQ(QColor(shot.pixel(centre)), QColor(128, 128, 128)) << "embossed grey while disabled";
  button->EnableWindow(TRUE);
  mfc::setButtonIcons(button, icon, nullptr);
  DestroyIcon(icon);
  CToolTipCtrl tips;
  tips.Create(&dlg);
  tips.AddTool(button, "播放");
  EXPECT_EQ(tips.tipText(button), "播放");
  EXPECT_EQ(button->widget()->toolTip().toStdString(), "播放");
  tips.UpdateTipText("暂停", button);
  EXPECT_EQ(button->widget()->toolTip().toStdString(), "暂停");
  tips.Activate(FALSE);
  // Deactivating takes the tip off the widget but keeps its text, which comes back below without
  // being set again.
  EXPECT_TRUE(button->widget()->toolTip().isEmpty());
  tips.Activate(TRUE);
  EXPECT_EQ(button->widget()->toolTip().toStdString(), "暂停");
  dlg.DestroyWindow();
}

}  // namespace
