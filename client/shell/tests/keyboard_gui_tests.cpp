// The keyboard check (mfc::simulate::keyboardFaults) over the real program's windows as they open:
// the main window and its panes in every mode the layout walk goes through, and every modal dialog
// the main window's buttons, menus and panes open, on an X server of its own without a window
// manager, the pointer kept off the windows.
#include <QCursor>
#include <QApplication>
#include <QGuiApplication>
#include <QPushButton>

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <resource.h>
#include <analysis_resource.h>
#include <dome_resource.h>

#include "main_window_walk.h"

namespace {

namespace sim = mfc::simulate;

// Controls that are mouse-only on purpose, with the reason: the only findings never to be fixed.
struct MouseOnly {
  const char* rule;
  UINT dialog;
  int control;
  const char* why;
};
constexpr const char* kPtzHold = "a PTZ button: the camera moves while it is held and stops when it is let go";
const std::vector<MouseOnly> kMouseOnly = {
    {"press", IDD_DLG_LF_CFG, IDC_BTN_PTZ_LEFT, kPtzHold},   {"press", IDD_DLG_LF_CFG, IDC_BTN_PTZ_RIGHT, kPtzHold},
    {"press", IDD_DLG_LF_CFG, IDC_BTN_PTZ_UP, kPtzHold},     {"press", IDD_DLG_LF_CFG, IDC_BTN_PTZ_DOWN, kPtzHold},
    {"press", IDD_DLG_LF_CFG, IDC_BTN_ZOOM_IN, kPtzHold},    {"press", IDD_DLG_LF_CFG, IDC_BTN_ZOOM_OUT, kPtzHold},
};

// Findings of the check that stand until the page that owns them is mended: rule, dialog, control
// and the file to mend. An entry the check no longer finds fails the test too: remove it.
struct Known {
  const char* rule;
  UINT dialog;
  int control;
  const char* owner;
};
const std::vector<Known> kKnown = {};

std::string keyOf(const std::string& finding) {
  const size_t colon = finding.find(':');
  return colon == std::string::npos ? finding : finding.substr(0, colon);
}
std::string keyOf(const char* rule, UINT dialog, int control) {
  return std::string(rule) + " " + std::to_string(dialog) + " " + std::to_string(control);
}

class Keyboard : public mwtest::SimMainWindowTest {};

// Devices of the walk beyond the modes' own: a decoder (its pane opens the decoder dialogs).
constexpr int kDecoder = 5;
// Menu items that end a session or change a device for good (reboot, format, ...): they ask before
// they act and open no window of their own.
const std::set<UINT> kNotChosen = {ID_MENU_LOGOUT, ID_MENU_DELETE, ID_MENU_REBOOT, ID_MENU_SHUTDOWN, ID_MENU_RESTORE,
                                   ID_MENU_FORMAT};

TEST_F(Keyboard, EveryWindowCanBeDrivenByKeys) {
  ASSERT_EQ(QGuiApplication::platformName(), "xcb") << "run under cmake/run-under-xvfb.sh";
  QCursor::setPos(1360, 760);  // off every window: without a window manager the pointer gives the focus
  std::vector<mvdevsim::DeviceConfig> devices = walk::modeDevices();
  auto decoder = testsupport::simDevice("decoder", 4, 102);
  decoder.startChannel = 1;
  decoder.disks = 0;
  devices.push_back(decoder);
  start(devices);
  for (size_t i = 0; i < devices.size(); ++i) mwtest::namedSimEntry(static_cast<int>(i), sim_->port(i));

  std::map<std::string, std::string> found;  // finding -> where it was seen first
  auto check = [&](CDialog& d, const std::string& where) {
    for (std::string& f : sim::keyboardFaults(d)) found.emplace(std::move(f), where);
  };
  // Any modal dialog: checked as it shows, then left (its cancel button, else ended).
  std::string opener;
  prompts_.onAnyModal = [&](CDialog& d) {
    check(d, opener);
    if (!d.ended() && !sim::clickControl(&d, IDCANCEL)) d.EndDialog(IDCANCEL);
    if (!d.ended()) d.EndDialog(IDCANCEL);
  };
  // A confirmation asked on the way is refused.
  auto refuseBoxes = [&] { prompts_.boxAnswers.assign(2000, IDCANCEL); };

  mwtest::runMainWindow(prompts_, mwtest::closedPortCommandLine(), [&](CMirovarDlg& dlg) {
    auto mw = mwtest::fields(dlg);
    QWidget* top = dlg.widget();
    // The main window is checked last: Enter and Esc in it may end it.
    walk::everyMode(dlg, prompts_, [&](CDialog& d, RECT, const std::string& layout) {
      if (&d != &dlg) check(d, layout);
    });
    ASSERT_TRUE(sim::clickControl(&dlg, IDC_BTN_RECORD_ALL));
    refuseBoxes();
    // Each push button of a pane shown: what it opens is checked as it opens.
    auto pressAll = [&](CDialog& pane, const std::string& where) {
      check(pane, where);
      for (CWnd* c : std::vector<CWnd*>(pane.controls())) {
        QWidget* w = c->widget();
        if (w == nullptr || !w->isVisible() || !w->isEnabled() || !qobject_cast<QPushButton*>(w)) continue;
        if (!pane.widget()->isVisible()) break;
        opener = where + " button " + std::to_string(c->GetDlgCtrlID());
        sim::clickControl(&pane, c->GetDlgCtrlID());
        mfc::processEvents(20);
      }
    };
    // The menus of the main window for a logged-in device: each item chosen once.
    auto everyItem = [&](const std::function<void()>& open, const std::string& where) {
      prompts_.menus.clear();
      open();
      if (prompts_.menus.empty()) return;
      std::vector<UINT> ids;
      std::function<void(const std::vector<mfc::MenuItem>&)> collect = [&](const std::vector<mfc::MenuItem>& items) {
        for (const mfc::MenuItem& i : items) {
          if (i.flags & MF_POPUP) collect(i.items);
          else if (i.id != 0 && !(i.flags & MF_GRAYED) && !kNotChosen.count(i.id)) ids.push_back(i.id);
        }
      };
      collect(prompts_.menus.back().items);
      for (UINT id : ids) {
        opener = where + " item " + std::to_string(id);
        prompts_.menuAnswers.push_back(id);
        open();
        mfc::processEvents(20);
        prompts_.menuAnswers.clear();
      }
    };
    for (int device : {0, 2, 3, 4, kDecoder}) {
      ASSERT_NO_FATAL_FAILURE(walk::login(dlg, device));
      const std::string where = "device " + std::to_string(device);
      everyItem([&] { sim::clickControl(&dlg, IDC_BTN_OTHER); }, where + " 其他");
      everyItem([&] { sim::clickControl(&dlg, IDC_BTN_MANAGE); }, where + " 管理");
      everyItem([&] { sim::clickTreeItem(&mw.m_treeDevice, dlg.FindDeviceItem(device), sim::Button::Right); },
                where + " tree menu");
      opener = where + " 智能配置";
      sim::clickControl(&dlg, IDC_BTN_VCA);
    }
    everyItem([&] { sim::clickTreeItem(&mw.m_treeDevice, dlg.FindChanItem(0, 0), sim::Button::Right); },
              "channel tree menu");
    everyItem([&] { sim::clickTreeBlank(&mw.m_treeDevice, sim::Button::Right); }, "empty tree menu");
    // Enter in the main window shows its test button.
    top->activateWindow();
    mfc::pumpUntil([&] { return QApplication::activeWindow() == top; }, 500);
    sim::key(&dlg, VK_RETURN);
    mfc::processEvents(20);
    for (UINT button : {IDC_BTN_TEST, IDC_BTN_LIST_CONFIG}) {
      opener = "main window button " + std::to_string(button);
      sim::clickControl(&dlg, button);
    }
    // The configuration panes of a recorder and of the decoder, each tab's page pressed through.
    for (int device : {0, kDecoder}) {
      ASSERT_NO_FATAL_FAILURE(walk::login(dlg, device));
      ASSERT_TRUE(sim::clickControl(&dlg, IDC_BTN_CONFIG));
      mfc::processEvents(50);
      if (mw.m_pDlgConfigAll->GetDlgItem(IDC_CA_REMOTE)->IsWindowEnabled())
        ASSERT_TRUE(sim::clickControl(mw.m_pDlgConfigAll, IDC_CA_REMOTE));
      CDlgRemoteCfg& host = *mw.m_pDlgRemoteCfg;
      auto* tabs = static_cast<CTabCtrl*>(host.GetDlgItem(IDC_TAB_REMOTE_CFG));
      for (int t = 0; t < tabs->GetItemCount(); ++t) {
        ASSERT_TRUE(walk::clickTab(*tabs, t));
        mfc::processEvents(30);
        std::map<CDialog*, RECT> rooms;
        walk::collectLiveDialogs(top, &rooms);
        for (auto& [d, room] : rooms)
          if (d != &host && host.widget()->isAncestorOf(d->widget()) && d->widget()->isVisible())
            pressAll(*d, "device " + std::to_string(device) + " tab " + std::to_string(t));
        refuseBoxes();
      }
      for (UINT pane : {IDC_CA_LOCAL, IDC_CA_IP_ACCESS, IDC_CA_HARDDISK}) {
        ASSERT_TRUE(sim::clickControl(mw.m_pDlgConfigAll, pane));
        mfc::processEvents(30);
        std::map<CDialog*, RECT> rooms;
        walk::collectLiveDialogs(top, &rooms);
        for (auto& [d, room] : rooms)
          if (d != mw.m_pDlgConfigAll && d != &dlg && d->widget()->isVisible() && !host.widget()->isAncestorOf(d->widget()))
            pressAll(*d, "configuration pane " + std::to_string(pane));
        refuseBoxes();
      }
      ASSERT_TRUE(sim::clickControl(mw.m_pDlgConfigAll, IDC_CA_PREVIEW));
      mfc::processEvents(30);
    }
    prompts_.boxAnswers.clear();
    check(dlg, "main window");
  });
  prompts_.onAnyModal = nullptr;

  // Each finding is a fault unless the table of known ones or the mouse-only list holds it.
  std::map<std::string, const Known*> known;
  for (const Known& k : kKnown) known[keyOf(k.rule, k.dialog, k.control)] = &k;
  std::set<std::string> exempt;
  for (const MouseOnly& m : kMouseOnly) exempt.insert(keyOf(m.rule, m.dialog, m.control));
  std::set<std::string> seen;
  std::ostringstream report;
  for (const auto& [f, where] : found) {
    const std::string key = keyOf(f);
    seen.insert(key);
    if (exempt.count(key) || known.count(key)) continue;
    ADD_FAILURE() << f << " (" << where << ")";
    report << f << " (" << where << ")\n";
  }
  for (const auto& [key, k] : known)
    if (!seen.count(key)) ADD_FAILURE() << "no longer found, remove it from the table: " << key << " (" << k->owner << ")";
  for (const std::string& key : exempt)
    if (!seen.count(key)) ADD_FAILURE() << "a mouse-only control no longer found: " << key;
  if (const char* out = std::getenv("MV_KEYBOARD_FINDINGS")) {
    std::FILE* file = std::fopen(out, "w");
    if (file != nullptr) {
      for (const auto& [f, where] : found) std::fprintf(file, "%s\t%s\n", f.c_str(), where.c_str());
      std::fclose(file);
    }
  }
}

}  // namespace
