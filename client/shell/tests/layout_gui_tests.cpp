// The main window as shown at its start-up size (offscreen): every control lies inside the
// window, the log area's list shows rows, and captions fit their controls in the dialog font; and
// every template of the program at the size it is shown.
#include <mirovar_dlg.h>

#include <analyser_resource.h>
#include <analysis_resource.h>
#include <atm_resource.h>
#include <commands_resource.h>
#include <config_resource.h>
#include <dome_resource.h>
#include <dlg_playback.h>
#include <dlg_remote_cfg.h>
#include <play_time_event_resource.h>

#include <QAbstractButton>
#include <QFontMetrics>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QRadioButton>
#include <QTabBar>
#include <QTableWidget>
#include <QTreeWidget>
#include <QWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <mfc/simulate.h>

#include "main_window_walk.h"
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
// Controls of one template that share a place: the dialog shows one of them at a time (its own
// code, which a bare template does not run; the layouts the code gives are checked whole below).
struct SharedPlace {
  UINT dialog;
  std::set<int> controls;
  const char* why;
};
// The value row of the rule dialogs: each rule type shows its own label, edit and hint there.
std::set<int> ruleValueRow(std::set<int> hints) {
  for (int id : {IDC_STATIC_INTRUSION, IDC_EDIT_INTRUSION, IDC_STATIC_DURATION, IDC_EDIT_DURATION,
                 IDC_STATIC_RUN_DISTANCE, IDC_EDIT_RUN_DISTANCE, IDC_STATIC_DENSITY, IDC_EDIT_DENSITY,
                 IDC_STATIC_CARD_DURATION, IDC_EDIT_CARD_DURATION, IDC_STATIC_INTRUSION_HINT,
                 IDC_STATIC_DURATION_HINT, IDC_STATIC_RUN_DISTANCE_HINT, IDC_STATIC_DENSITY_HINT})
    hints.insert(id);
  return hints;
}
const std::vector<SharedPlace> kSharedPlaces = {
    {IDD_DLG_VCA_BEHAVIOR_CFG, ruleValueRow({IDC_STATIC_DURATION_HINT2, IDC_STATIC_CARD_DURATION_HINT}),
     "the value row of each rule type, one type shown"},
    {IDD_DLG_VCA_SCENE_CFG, ruleValueRow({IDC_STATIC_DURATION_HINT2, IDC_STATIC_CARD_DURATION_HINT}),
     "the value row of each rule type, one type shown"},
    {IDD_DLG_VCA_ANALYZER_CFG, ruleValueRow({IDC_STATIC_VORN_STICKER_HINT, IDC_STATIC_VORN_CARD_HINT}),
     "the value row of each rule type, one type shown"},
};

// "overlap <dialog> <a>: ... and <b> at ..." of two controls that share a place in a bare template.
bool sharesPlace(const std::string& fault, std::set<UINT>* used) {
  std::istringstream in(fault);
  std::string rule, rest;
  UINT dialog = 0;
  int a = 0, b = 0;
  char colon = 0;
  in >> rule >> dialog >> a >> colon;
  if (rule != "overlap") return false;
  const size_t and_ = fault.find(" and ");
  if (and_ == std::string::npos) return false;
  b = std::atoi(fault.c_str() + and_ + 5);
  for (const SharedPlace& p : kSharedPlaces) {
    if (p.dialog == dialog && p.controls.count(a) && p.controls.count(b)) {
      used->insert(dialog);
      return true;
    }
  }
  return false;
}

namespace sim = mfc::simulate;

// What the check found, each fault with the layout it was first seen in.
using Faults = std::map<std::string, std::string>;

void addFaults(Faults* faults, CDialog& d, RECT room, const std::string& layout) {
  for (std::string& f : sim::layoutFaults(d, room)) faults->emplace(std::move(f), layout);
}

// The IDs of the templates the real program carries.
TEST_F(Layout, EveryTemplateFitsTheRoomItIsShownIn) {
  const std::vector<UINT> listed = mfc::simulate::programTemplates(MV08_PATH);
  const std::set<UINT> program(listed.begin(), listed.end());
  ASSERT_GT(program.size(), 20u) << "MV08 did not list its templates";
  for (UINT id : program) EXPECT_NE(mfc::findDialogTemplate(id), nullptr) << "template " << id << " is not in this test";
  start(walk::modeDevices());
  for (size_t i = 0; i < walk::modeDevices().size(); ++i) mwtest::namedSimEntry(static_cast<int>(i), sim_->port(i));
  Faults faults;
  std::set<UINT> seenLive;
  mwtest::runMainWindow(prompts_, mwtest::closedPortCommandLine(), [&](CMirovarDlg& dlg) {
    QWidget* top = dlg.widget();
    ASSERT_NE(top, nullptr);
    ASSERT_EQ(top->size(), QSize(950, 700));
    walk::everyMode(dlg, prompts_, [&](CDialog& d, RECT room, const std::string& layout) {
      if (layout == walk::kAsOpened) seenLive.insert(d.templateId());
      addFaults(&faults, d, room, layout);
      if (const char* dir = std::getenv("MV_LAYOUT_DIR")) {  // each layout pictured for review
        QString name = QString::fromStdString(std::to_string(d.templateId()) + " " + layout);
        d.widget()->grab().save(QString("%1/%2.png").arg(dir, name.replace(' ', '_')));
      }
    });
  });
  // The rest (modal dialogs, tool windows, pages opened on demand) at their own size.
  for (UINT id : mfc::dialogTemplateIds()) {
    const mfc::DialogTemplate* t = mfc::findDialogTemplate(id);
    if (!t || t->cx <= 0 || t->cy <= 0 || seenLive.count(id)) continue;
    CDialog dlg(id);
    ASSERT_TRUE(dlg.Create(id, nullptr)) << id;
    if (const char* dir = std::getenv("MV_LAYOUT_DIR"))
      dlg.widget()->grab().save(QString("%1/%2.png").arg(dir).arg(id));
    addFaults(&faults, dlg, RECT{0, 0, dlg.widget()->width(), dlg.widget()->height()}, "bare template");
    dlg.DestroyWindow();
  }
  std::set<UINT> used;
  for (const auto& [f, layout] : faults)
    if (!sharesPlace(f, &used)) ADD_FAILURE() << f << " (" << layout << ")";
  for (const SharedPlace& p : kSharedPlaces)
    if (!used.count(p.dialog)) std::printf("no longer needed: %u shared place\n", p.dialog);
}

}  // namespace
