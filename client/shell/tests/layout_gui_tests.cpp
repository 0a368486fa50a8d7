// The main window as shown at its start-up size (offscreen): every control lies inside the
// window, the log area's list shows rows, and captions fit their controls in the dialog font; and
// every template of the program at the size it is shown.
#include <mirovar_dlg.h>

#include <QAbstractButton>
#include <QFontMetrics>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QRadioButton>
#include <QTableWidget>
#include <QTreeWidget>
#include <QWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <mfc/simulate.h>

#include "main_window_fixture.h"

namespace {

class Layout : public mwtest::SimMainWindowTest {};

TEST_F(Layout, MainWindowControlsLieInsideAndCaptionsFit) {
  mwtest::runMainWindow(prompts_, mwtest::closedPortCommandLine(), [&](CMirovarDlg& dlg) {
    dlg.AddLog(-1, 1, "a row");
    dlg.AddLog(-1, 2, "another row");
    mfc::processEvents(50);
    QWidget* top = dlg.widget();
    ASSERT_NE(top, nullptr);
    ASSERT_EQ(top->size(), QSize(950, 700));
    const QImage shot = top->grab().toImage();
    if (const char* out = std::getenv("MV_LAYOUT_SHOT")) shot.save(out);
    const QRect inside(0, 0, 950, 700);
    int checked = 0;
    for (QWidget* w : top->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
      if (!w->isVisible()) continue;
      ++checked;
      EXPECT_TRUE(inside.contains(w->geometry())) << w->metaObject()->className() << " "
                                                  << w->objectName().toStdString() << " at "
                                                  << w->geometry().x() << "," << w->geometry().y()
                                                  << " " << w->width() << "x" << w->height();
      if (auto* b = qobject_cast<QAbstractButton*>(w)) {
        const int room = b->width() - (qobject_cast<QRadioButton*>(b) ? 20 : 4);
        EXPECT_LE(b->fontMetrics().horizontalAdvance(b->text()), room) << b->text().toStdString();
      }
    }
    EXPECT_GT(checked, 20);
    // No two of the window's own controls overlap (the preview windows lie on the video area).
    std::vector<QWidget*> shown;
    for (CWnd* c : dlg.controls())
      if (c->widget() && c->widget()->isVisible() && c->GetDlgCtrlID() != IDC_STATIC_VIDEO_AREA)
        shown.push_back(c->widget());
    for (size_t i = 0; i < shown.size(); ++i)
      for (size_t j = i + 1; j < shown.size(); ++j)
        EXPECT_FALSE(shown[i]->geometry().intersects(shown[j]->geometry()))
            << shown[i]->metaObject()->className() << " " << shown[i]->geometry().x() << ","
            << shown[i]->geometry().y() << " and " << shown[j]->metaObject()->className() << " "
            << shown[j]->geometry().x() << "," << shown[j]->geometry().y();
    // The operation list shows its header and at least two whole rows; "SUCC" fits its column.
    auto* list = qobject_cast<QTableWidget*>(mwtest::fields(dlg).m_listOperation.widget());
    ASSERT_NE(list, nullptr);
    ASSERT_GE(list->rowCount(), 2);
    const int rowsShown = list->viewport()->height() / list->rowHeight(0);
    EXPECT_GE(rowsShown, 2);
    EXPECT_LE(list->fontMetrics().horizontalAdvance("SUCC") + 6, list->columnWidth(2));
    // The tree's items are whole: a long one makes the tree scroll sideways, it is not cut.
    auto* tree = qobject_cast<QTreeWidget*>(mwtest::fields(dlg).m_treeDevice.widget());
    ASSERT_NE(tree, nullptr);
    EXPECT_EQ(tree->textElideMode(), Qt::ElideNone);
    QTreeWidgetItem* root = tree->topLevelItem(0);
    ASSERT_NE(root, nullptr);
    EXPECT_GE(tree->header()->sectionSize(0),
              tree->fontMetrics().horizontalAdvance(root->text(0)) + tree->iconSize().width());
  });
}

// Every dialog template of the program, at the size it is shown: a pane or page at the room its
// host gives it in the real main window (after the configuration and playback pages were opened
// with the mouse), any other dialog at its own size. A user must see every shown control whole
// with its whole caption, no control over another, and drop-down fields of the font's height.
struct Allowed {
  UINT dialog;
  const char* rule;
  const char* why;
};
// Templates that break a rule, once each, with the reason.
const std::vector<Allowed> kAllowed = {
    // The rule dialogs keep the parameter fields of every rule type at one place; the dialog shows
    // those of the chosen type only (its own code, which a bare template does not run).
    {482, "overlap", "one place for the fields of each rule type, one type shown"},
    {484, "overlap", "one place for the fields of each rule type, one type shown"},
    {492, "overlap", "one place for the fields of each rule type, one type shown"},
};

bool isAllowed(const std::string& fault, std::set<std::pair<UINT, std::string>>* used) {
  std::istringstream in(fault);
  std::string rule;
  UINT dialog = 0;
  in >> rule >> dialog;
  for (const Allowed& a : kAllowed) {
    if (a.dialog == dialog && rule == a.rule) {
      used->insert({dialog, rule});
      return true;
    }
  }
  return false;
}

// Every dialog of the layer inside `top` (shown or not) with the part of it its hosts leave visible.
void collectLiveDialogs(QWidget* top, std::map<CDialog*, RECT>* rooms) {
  for (QWidget* w : top->findChildren<QWidget*>()) {
    auto* d = dynamic_cast<CDialog*>(mfc::simulate::windowOf(w));
    if (d == nullptr || d->widget() != w || d->templateId() == 0) continue;
    QRect room = w->rect();
    for (QWidget* p = w->parentWidget(); p != nullptr; p = p->parentWidget()) {
      room &= QRect(w->mapFrom(p, QPoint(0, 0)), p->size());
      if (p == top) break;
    }
    (*rooms)[d] = RECT{room.left(), room.top(), room.left() + room.width(), room.top() + room.height()};
  }
}

// The IDs of the templates the real program carries.
TEST_F(Layout, EveryTemplateFitsTheRoomItIsShownIn) {
  const std::vector<UINT> listed = mfc::simulate::programTemplates(MV08_PATH);
  const std::set<UINT> program(listed.begin(), listed.end());
  ASSERT_GT(program.size(), 20u) << "MV08 did not list its templates";
  for (UINT id : program) EXPECT_NE(mfc::findDialogTemplate(id), nullptr) << "template " << id << " is not in this test";
  std::vector<std::string> faults;
  std::set<UINT> seenLive;
  mwtest::runMainWindow(prompts_, mwtest::closedPortCommandLine(), [&](CMirovarDlg& dlg) {
    QWidget* top = dlg.widget();
    ASSERT_NE(top, nullptr);
    ASSERT_EQ(top->size(), QSize(950, 700));
    std::map<CDialog*, RECT> rooms;
    collectLiveDialogs(top, &rooms);  // the preview page
    ASSERT_TRUE(mfc::simulate::clickControl(&dlg, IDC_BTN_CONFIG));
    mfc::processEvents(50);
    ASSERT_EQ(mwtest::fields(dlg).m_iPage, 1) << "the configuration button did not open its page";
    collectLiveDialogs(top, &rooms);
    ASSERT_TRUE(mfc::simulate::clickControl(&dlg, IDC_BTN_PLAYBACK));
    mfc::processEvents(50);
    ASSERT_EQ(mwtest::fields(dlg).m_iPage, 2) << "the playback button did not open its page";
    collectLiveDialogs(top, &rooms);
    rooms[&dlg] = RECT{0, 0, 950, 700};
    for (auto& [d, room] : rooms) {
      seenLive.insert(d->templateId());
      for (std::string& f : mfc::simulate::layoutFaults(*d, room)) faults.push_back(std::move(f));
    }
  });
  // The rest (modal dialogs, tool windows, pages opened on demand) at their own size.
  for (UINT id : mfc::dialogTemplateIds()) {
    const mfc::DialogTemplate* t = mfc::findDialogTemplate(id);
    if (!t || t->cx <= 0 || t->cy <= 0 || seenLive.count(id)) continue;
    CDialog dlg(id);
    ASSERT_TRUE(dlg.Create(id, nullptr)) << id;
    if (const char* dir = std::getenv("MV_LAYOUT_DIR"))
      dlg.widget()->grab().save(QString("%1/%2.png").arg(dir).arg(id));
    for (std::string& f : mfc::simulate::layoutFaults(dlg, RECT{0, 0, dlg.widget()->width(), dlg.widget()->height()}))
      faults.push_back(std::move(f));
    dlg.DestroyWindow();
  }
  std::sort(faults.begin(), faults.end());
  faults.erase(std::unique(faults.begin(), faults.end()), faults.end());
  std::set<std::pair<UINT, std::string>> used;
  for (const std::string& f : faults)
    if (!isAllowed(f, &used)) ADD_FAILURE() << f;
  for (const Allowed& a : kAllowed)
    if (!used.count({a.dialog, a.rule})) std::printf("no longer needed: %u %s\n", a.dialog, a.rule);
}

}  // namespace
