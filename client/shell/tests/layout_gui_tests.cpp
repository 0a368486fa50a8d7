// The main window as shown at its start-up size (offscreen): every control lies inside the
// window, the log area's list shows rows, and captions fit their controls in the dialog font.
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

#include <cstdlib>
#include <string>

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

// Every dialog template of the client: its controls lie inside it and their captions fit.
TEST(Templates, EveryControlInsideItsDialogWithItsCaptionWhole) {
  mfc::ensureApplication();
  int dialogs = 0;
  for (UINT id = 1; id < 65536; ++id) {
    const mfc::DialogTemplate* t = mfc::findDialogTemplate(id);
    if (!t || t->cx <= 0 || t->cy <= 0) continue;
    ++dialogs;
    CDialog dlg(id);
    ASSERT_TRUE(dlg.Create(id, nullptr)) << id;
    const QRect inside(0, 0, dlg.widget()->width(), dlg.widget()->height());
    if (const char* dir = std::getenv("MV_LAYOUT_DIR"))
      dlg.widget()->grab().save(QString("%1/%2.png").arg(dir).arg(id));
    for (CWnd* c : dlg.controls()) {
      QWidget* w = c->widget();
      if (!w || w->isHidden()) continue;
      EXPECT_TRUE(inside.contains(w->geometry()))
          << "dialog " << id << " control " << c->GetDlgCtrlID() << " at " << w->geometry().x()
          << "," << w->geometry().y() << " " << w->width() << "x" << w->height();
      if (auto* b = qobject_cast<QAbstractButton*>(w)) {
        const int room = b->width() - (qobject_cast<QAbstractButton*>(b)->isCheckable() ? 20 : 4);
        EXPECT_LE(b->fontMetrics().horizontalAdvance(b->text()), room)
            << "dialog " << id << " control " << c->GetDlgCtrlID() << " " << b->text().toStdString();
      } else if (auto* l = qobject_cast<QLabel*>(w); l && !l->wordWrap()) {
        EXPECT_LE(l->fontMetrics().horizontalAdvance(l->text()), l->width())
            << "dialog " << id << " label " << c->GetDlgCtrlID() << " " << l->text().toStdString();
      }
    }
    dlg.DestroyWindow();
  }
  EXPECT_GT(dialogs, 10);
}

}  // namespace
