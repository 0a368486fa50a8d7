// What the configuration's real-window tests share: the main window against the device simulator,
// and the user's ways into its pages (a click in the tree, 配置 and a pane button, typing where an
// edit is shown).
#pragma once

#include <mirovar_dlg.h>

#include <dlg_remote_cfg.h>

#include <commands_resource.h>

#include <gtest/gtest.h>

#include "main_window_fixture.h"
#include "real_window.h"

#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QTimer>

#include <cstdlib>
#include <string>
#include <mfc/simulate.h>

class RealWindowConfigTest : public mwtest::SimMainWindowTest {
 protected:
  // Device 0 logged in by a click in the tree.
  static void loginByClick(CMirovarDlg& dlg) {
    auto mw = mwtest::fields(dlg);
    ASSERT_TRUE(mfc::simulate::clickTreeItem(&mw.m_treeDevice, dlg.FindDeviceItem(0)));
    ASSERT_TRUE(mwtest::waitFor([&] { return g_DeviceTable[0].loginId >= 0; }));
  }
  // 配置, then one of the configuration page's buttons.
  static void openPane(CMirovarDlg& dlg, UINT button) {
    auto mw = mwtest::fields(dlg);
    ASSERT_TRUE(rw::clickItem(dlg, IDC_BTN_CONFIG));
    ASSERT_TRUE(rw::clickItem(*mw.m_pDlgConfigAll, button));
  }
  // A recorder with two alarm inputs and outputs, in the simulator and the device table.
  void startWithAlarms() {
    mvdevsim::DeviceConfig device = testsupport::simDevice("sim", 4);
    device.alarmIn = 2;
    device.alarmOut = 2;
    start({device});
    mwtest::namedSimEntry(0, sim_->port(0));
  }
  // The user clicks the host's tab `tab`, which shows `page`.
  static void showTab(CDlgRemoteCfg& host, int tab, CDialog& page) {
    ASSERT_TRUE(rw::clickTab(*static_cast<CTabCtrl*>(host.GetDlgItem(IDC_TAB_REMOTE_CFG)), tab));
    ASSERT_TRUE(mwtest::waitFor([&] { return page.IsWindowVisible() != FALSE; }));
  }
  // The user ticks a check box that is not ticked yet.
  static void tick(CDialog& d, UINT id) {
    if (d.IsDlgButtonChecked(id) != BST_CHECKED) ASSERT_TRUE(rw::clickItem(d, int(id))) << id;
    ASSERT_EQ(d.IsDlgButtonChecked(id), UINT(BST_CHECKED)) << id;
  }
  // The user types into an edit of a page where it is shown and in reach, replacing its text.
  static void typeInto(CDialog& page, UINT id, const char* value) {
    CWnd* edit = page.GetDlgItem(id);
    ASSERT_NE(edit, nullptr) << id;
    ASSERT_TRUE(rw::clickControl(edit)) << "edit " << id << " out of reach";
    mfc::simulate::typeText(static_cast<CEdit*>(edit), value);
  }
  // The caption a person reads a control by: the visible text nearest left of it on its row
  // ("" when there is none within a few pixels).
  static std::string captionLeftOf(CDialog& d, UINT id) {
    QWidget* top = d.widget();
    const QRect c = rw::rectIn(d.GetDlgItem(id)->widget(), top);
    std::string best;
    int bestGap = 13;
    for (QLabel* l : top->findChildren<QLabel*>()) {
      if (!l->isVisible() || l->text().isEmpty()) continue;
      const QRect r = rw::rectIn(l, top);
      if (r.top() >= c.bottom() || r.bottom() <= c.top() || r.right() >= c.left()) continue;
      if (c.left() - r.right() < bestGap) {
        bestGap = c.left() - r.right();
        best = l->text().toStdString();
      }
    }
    return best;
  }
  // A click where a user points into a date or time picker's text: on its character `at`.
  static void clickIntoPicker(CDateTimeCtrl* picker, int at) {
    auto* field = picker->widget()->findChild<QLineEdit*>();
    ASSERT_NE(field, nullptr);
    field->setCursorPosition(0);
    const QFontMetrics m(field->font());
    const int x = field->inputMethodQuery(Qt::ImCursorRectangle).toRect().center().x() +
                  m.horizontalAdvance(field->text().left(at)) + m.horizontalAdvance(field->text().at(at)) / 2;
    const QPoint p = field->mapTo(picker->widget(), QPoint(x, field->height() / 2));
    mfc::simulate::click(picker, POINT{p.x(), p.y()});
  }
  // Leaves a modal dialog to run on after its hook returns: if it is still open `ms` later, it did
  // not end, `stillOpen` is set and `exit` clicked.
  static void closeLater(CDialog& d, UINT exit, bool& stillOpen, int ms = 300) {
    QPointer<QWidget> w = d.widget();
    CDialog* dialog = &d;
    QTimer::singleShot(ms, [w, dialog, exit, &stillOpen] {
      if (!w || !w->isVisible()) return;
      stillOpen = true;
      rw::clickItem(*dialog, int(exit));
    });
  }
  // MV_CONFIG_SHOTS=<folder>: a picture of the window `w` lies in, as `name`.png.
  static void shoot(CWnd& w, const std::string& name) {
    const char* dir = std::getenv("MV_CONFIG_SHOTS");
    if (dir == nullptr || *dir == 0) return;
    mfc::processEvents(300);
    QWidget* q = w.widget();
    (q->isWindow() ? q : q->window())->grab().toImage().save(QString::fromStdString(std::string(dir) + "/" + name + ".png"));
  }
  static std::string text(CDialog& page, UINT id) {
    CString t;
    page.GetDlgItemText(id, t);
    return t.GetString();
  }
};
