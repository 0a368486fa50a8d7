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

namespace sim = mfc::simulate;

// What the check found, each fault with the layout it was first seen in.
using Faults = std::map<std::string, std::string>;

void addFaults(Faults* faults, CDialog& d, RECT room, const std::string& layout) {
  for (std::string& f : sim::layoutFaults(d, room)) faults->emplace(std::move(f), layout);
}

// Every layout a dialog takes as the user goes through the items of `lists`: each item of the
// first list and, with it chosen, every item of the next, and so on; a list not shown or not
// enabled in a layout is passed over there.
void walkLayouts(CDialog& d, const std::function<RECT()>& room, std::vector<int> lists, const std::string& layout,
                 Faults* faults) {
  mfc::processEvents(10);
  addFaults(faults, d, room(), layout);
  if (const char* dir = std::getenv("MV_LAYOUT_DIR")) {  // each layout pictured for review
    QString name = QString::fromStdString(std::to_string(d.templateId()) + " " + layout);
    d.widget()->grab().save(QString("%1/%2.png").arg(dir, name.replace(' ', '_')));
  }
  if (lists.empty()) return;
  const int id = lists.front();
  lists.erase(lists.begin());
  auto* c = static_cast<CComboBox*>(d.GetDlgItem(id));
  if (c == nullptr || c->widget() == nullptr || !c->widget()->isVisible() || !c->IsWindowEnabled()) {
    walkLayouts(d, room, lists, layout, faults);
    return;
  }
  const int chosen = c->GetCurSel();
  for (int i = 0; i < c->GetCount(); ++i) {
    const std::string here = layout + " list " + std::to_string(id) + " item " + std::to_string(i);
    EXPECT_TRUE(sim::chooseComboItem(c, i)) << here;
    walkLayouts(d, room, lists, here, faults);
  }
  if (chosen >= 0) sim::chooseComboItem(c, chosen);
}

RECT clientRoom(CDialog& d) {
  RECT r{};
  d.GetClientRect(&r);
  return r;
}

mvdevsim::DeviceConfig analyser(const char* name, int type, int channels, int vcaChannels) {
  mvdevsim::DeviceConfig d = testsupport::simDevice(name, channels, type);
  d.vcaChannels = vcaChannels;
  d.alarmOut = type == 62 || type == 63 ? 2 : 0;
  d.sceneStartSeconds = 10 * 3600;
  return d;
}

// The user clicks tab `index` of a tab control.
bool clickTab(CTabCtrl& tab, int index) {
  auto* bar = tab.widget() != nullptr ? tab.widget()->findChild<QTabBar*>() : nullptr;
  if (bar == nullptr || index < 0 || index >= bar->count()) return false;
  const QPoint p = bar->mapTo(tab.widget(), bar->tabRect(index).center());
  sim::click(&tab, POINT{p.x(), p.y()});
  mfc::processEvents(20);
  return true;
}

// The IDs of the templates the real program carries.
TEST_F(Layout, EveryTemplateFitsTheRoomItIsShownIn) {
  const std::vector<UINT> listed = mfc::simulate::programTemplates(MV08_PATH);
  const std::set<UINT> program(listed.begin(), listed.end());
  ASSERT_GT(program.size(), 20u) << "MV08 did not list its templates";
  for (UINT id : program) EXPECT_NE(mfc::findDialogTemplate(id), nullptr) << "template " << id << " is not in this test";
  // Devices whose pages and dialogs take layouts of their own: a host with transaction input
  // (with and without port support), a behaviour analyser, a dome and an analyser box.
  start({testsupport::simDevice("atm", 4), testsupport::simDevice("atm90", 4, 90), analyser("vca62", 62, 4, 2),
         analyser("dome40", 40, 2, 1), analyser("box", 64, 0, 2)});
  for (int i = 0; i < 5; ++i) mwtest::namedSimEntry(i, sim_->port(static_cast<size_t>(i)));
  Faults faults;
  std::set<UINT> seenLive;
  mwtest::runMainWindow(prompts_, mwtest::closedPortCommandLine(), [&](CMirovarDlg& dlg) {
    QWidget* top = dlg.widget();
    ASSERT_NE(top, nullptr);
    ASSERT_EQ(top->size(), QSize(950, 700));
    auto mw = mwtest::fields(dlg);
    auto login = [&](int device) {
      ASSERT_TRUE(sim::clickTreeItem(&mw.m_treeDevice, dlg.FindDeviceItem(device)));
      ASSERT_TRUE(mwtest::waitFor([&] { return g_DeviceTable[device].loginId >= 0; })) << device;
    };
    // The rule dialogs: every analysis type, and in each every rule (event) type with the
    // controls it shows.
    auto rules = [&](int device, UINT id, std::vector<int> lists) {
      SCOPED_TRACE("dialog " + std::to_string(id) + " of device " + std::to_string(device));
      ASSERT_NO_FATAL_FAILURE(login(device));
      int opened = 0;
      prompts_.onModal[id] = [&, lists](CDialog& d) {
        ++opened;
        walkLayouts(d, [&] { return clientRoom(d); }, lists, "device " + std::to_string(device), &faults);
        if (!sim::clickControl(&d, IDCANCEL)) {
          ADD_FAILURE() << "the exit button of " << id << " is out of reach";
          d.EndDialog(IDCANCEL);
        }
      };
      ASSERT_TRUE(sim::clickControl(&dlg, IDC_BTN_VCA));
      EXPECT_EQ(opened, 1);
      prompts_.onModal.erase(id);
    };
    rules(2, IDD_DLG_VCA_BEHAVIOR_CFG, {IDC_CMB_EVENT_TYPE});
    rules(3, IDD_DLG_VCA_SCENE_CFG, {IDC_CMB_EVENT_TYPE});
    rules(4, IDD_DLG_VCA_ANALYZER_CFG, {IDC_CMB_VCA_TYPE, IDC_CMB_VORN_ATM_MODE, IDC_CMB_EVENT_TYPE});
    // The transaction page of each host in every input mode, in the room the remote
    // configuration gives it.
    for (int device : {0, 1}) {
      SCOPED_TRACE("transaction page of device " + std::to_string(device));
      ASSERT_NO_FATAL_FAILURE(login(device));
      ASSERT_TRUE(sim::clickControl(&dlg, IDC_BTN_CONFIG));
      mfc::processEvents(50);
      ASSERT_TRUE(sim::clickControl(mw.m_pDlgConfigAll, IDC_CA_REMOTE));
      mfc::processEvents(50);
      CDlgRemoteCfg& host = *mw.m_pDlgRemoteCfg;
      ASSERT_TRUE(clickTab(*static_cast<CTabCtrl*>(host.GetDlgItem(IDC_TAB_REMOTE_CFG)), 6));
      CDialog& page = host.m_subDlgATMInfoCfg;
      ASSERT_TRUE(page.widget()->isVisible());
      auto room = [&] {
        std::map<CDialog*, RECT> r;
        collectLiveDialogs(top, &r);
        return r[&page];
      };
      walkLayouts(page, room, {IDC_AT_INPUT_MODE}, "device " + std::to_string(device), &faults);
      // 压缩参数类型 of the channel page: each stream's view (the event stream shows its own list).
      ASSERT_TRUE(clickTab(*static_cast<CTabCtrl*>(host.GetDlgItem(IDC_TAB_REMOTE_CFG)), 1));
      CDialog& channel = host.m_subDlgChanCfg;
      auto channelRoom = [&] {
        std::map<CDialog*, RECT> r;
        collectLiveDialogs(top, &r);
        return r[&channel];
      };
      walkLayouts(channel, channelRoom, {IDC_CC_VIEW}, "device " + std::to_string(device), &faults);
      // 解码器类型 of the serial page: every decoder type with its fields.
      ASSERT_TRUE(clickTab(*static_cast<CTabCtrl*>(host.GetDlgItem(IDC_TAB_REMOTE_CFG)), 2));
      CDialog& serial = host.m_subDlgSerialCfg;
      auto serialRoom = [&] {
        std::map<CDialog*, RECT> r;
        collectLiveDialogs(top, &r);
        return r[&serial];
      };
      walkLayouts(serial, serialRoom, {IDC_SC_PROTOCOL}, "device " + std::to_string(device), &faults);
      ASSERT_TRUE(sim::clickControl(mw.m_pDlgConfigAll, IDC_CA_PREVIEW));  // back to the tree
      mfc::processEvents(50);
    }
    ASSERT_EQ(mw.m_iPage, 0) << "the configuration pane's 预览 did not go back";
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
      addFaults(&faults, *d, room, "as opened");
    }
    // The by-event page of the playback pane in each event type, with the fields it shows.
    CDlgPlayBack& playback = *dlg.playBackPane();
    ASSERT_TRUE(clickTab(playback.m_tabPlayBack, 3));
    ASSERT_TRUE(playback.m_dlgPlayEvent.widget()->isVisible());
    const RECT eventRoom = rooms[&playback.m_dlgPlayEvent];
    walkLayouts(playback.m_dlgPlayEvent, [&] { return eventRoom; }, {IDC_PE_COMBO_MAJOR}, "playback", &faults);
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
