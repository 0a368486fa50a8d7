// The keyboard check (mfc::simulate::keyboardFaults) over the real program's windows as they open:
// the main window and its panes in every mode the layout walk goes through, and every modal dialog
// the main window's buttons, menus and panes open, on an X server of its own without a window
// manager, the pointer kept off the windows.
#include <QCursor>
#include <QApplication>
#include <QGuiApplication>
#include <QPushButton>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <resource.h>
#include <analysis_resource.h>
#include <dome_resource.h>
#include <dlg_output.h>
#include <dlg_ptz_control.h>
#include <mfc/simulate.h>

#include "main_window_walk.h"

namespace {

namespace sim = mfc::simulate;

using Known = sim::KnownFinding;
// Controls that are mouse-only on purpose, with the reason: the only findings never to be fixed.
constexpr const char* kPtzHold = "a PTZ button: the camera moves while it is held and stops when it is let go";
// The PTZ buttons of the LF dialog and of the dome-track dialog, and the ten of 云台控制.
std::vector<Known> ptzButtons() {
  std::vector<Known> out;
  for (UINT dialog : {IDD_DLG_LF_CFG, IDD_DLG_DOME_TRACK_CFG})
    for (int id : {IDC_BTN_PTZ_LEFT, IDC_BTN_PTZ_RIGHT, IDC_BTN_PTZ_UP, IDC_BTN_PTZ_DOWN, IDC_BTN_ZOOM_IN, IDC_BTN_ZOOM_OUT})
      out.push_back({"press", dialog, id, kPtzHold});
  for (const auto& c : CDlgPTZControl::kPTZControls) out.push_back({"press", IDD_DLG_PTZ_CONTROL, c.id, kPtzHold});
  return out;
}
const std::vector<Known> kMouseOnly = ptzButtons();

// Findings of the check that stand until the layer or the page that owns them is mended: rule,
// dialog, control and the file to mend. An entry the check no longer finds fails the test too:
// remove it. A "kept" entry that stays names the step of its page's rule that loads the controls.
const std::vector<Known> kKnown = {};

// The modal dialogs the walk opens.
const std::set<UINT> kWalkOpens = {145, 161, 175, 184, 194, 196, 252, 254, 259, 260, 265, 266, 267, 271, 272, 275,
                                   276, 277, 280, 281, 283, 304, 307, 312, 313, 314, 318, 319, 321, 322, 325, 330,
                                   331, 332, 336, 337, 472, 477, 478, 479, 480, 481, 482, 483, 484, 486, 487, 489,
                                   490, 491, 492, 493, 494};

class Keyboard : public mwtest::SimMainWindowTest {
 protected:
  std::string opener_;  // where the dialog opening now was opened from
};

// The walk's prompts, with one answer of its own: what a page's buttons took (复制 marks records)
// is dropped (否) when a tab turn or another device would read the page again, as by a user who
// does not mean to save it; every other prompt goes to the scripted prompts.
class DropUnsaved : public mfc::PromptService {
 public:
  explicit DropUnsaved(mfc::ScriptedPrompts& s) : s_(s) { mfc::setPromptService(this); }
  ~DropUnsaved() override { mfc::setPromptService(&s_); }
  int messageBox(const mfc::MessageBoxRequest& r) override {
    if (r.text.find("重新读取页面会丢失") == std::string::npos) return s_.messageBox(r);
    s_.boxes.push_back(r);
    return IDNO;
  }
  std::optional<std::string> chooseFile(const mfc::FileRequest& r) override { return s_.chooseFile(r); }
  std::optional<std::string> chooseFolder(const mfc::FolderRequest& r) override { return s_.chooseFolder(r); }
  UINT popupMenu(const mfc::MenuRequest& r) override { return s_.popupMenu(r); }
  void modalShown(CDialog& d) override { s_.modalShown(d); }

 private:
  mfc::ScriptedPrompts& s_;
};

// What a dialog shows of its template now: each control of it and of the dialogs it holds, shown,
// enabled or neither. The same dialog opened for another device of the same kind shows the same.
std::string layoutOf(CDialog& d) {
  std::map<CDialog*, RECT> inner;
  walk::collectLiveDialogs(d.widget(), &inner);
  std::string s;
  auto add = [&](CDialog& x) {
    s += std::to_string(x.templateId()) + ":";
    for (CWnd* c : x.controls()) {
      const QWidget* w = c->widget();
      s += std::to_string(c->GetDlgCtrlID()) + (w == nullptr ? "-" : !w->isVisible() ? "h" : w->isEnabled() ? "e" : "d") + " ";
    }
  };
  add(d);
  for (auto& [c, room] : inner)
    if (c->widget()->isVisible()) add(*c);
  return s;
}

// A button that leaves its window (退出, 关闭, 取消, 确定): not pressed on the way through a window.
bool closesWindow(CWnd* c) {
  const std::string text = c->GetWindowTextString().GetString();
  for (const char* w : {"退出", "关闭", "取消", "返回", "确定", "Exit", "Close", "Cancel", "OK"})
    if (text.find(w) != std::string::npos) return true;
  return false;
}

// Devices of the walk beyond the modes' own: a decoder (its pane opens the decoder dialogs), an ATM
// detection box and a people counter (智能配置 opens their dialogs, and those theirs).
constexpr int kDecoder = 5;
constexpr int kAtmBox = 6;
constexpr int kCounter = 7;
// Menu items that end a session or change a device for good (reboot, format, ...): they ask before
// they act and open no window of their own.
const std::set<UINT> kNotChosen = {ID_MENU_LOGOUT, ID_MENU_DELETE, ID_MENU_REBOOT, ID_MENU_SHUTDOWN, ID_MENU_RESTORE,
                                   ID_MENU_FORMAT};

TEST_F(Keyboard, EveryWindowCanBeDrivenByKeys) {
  ASSERT_EQ(QGuiApplication::platformName(), "xcb") << "run under cmake/run-under-xvfb.sh";
  QCursor::setPos(1360, 760);  // off every window: without a window manager the pointer gives the focus
  DropUnsaved dropUnsaved(prompts_);
  std::vector<mvdevsim::DeviceConfig> devices = walk::modeDevices();
  auto decoder = testsupport::simDevice("decoder", 4, 102);
  decoder.startChannel = 1;
  decoder.disks = 0;
  devices.push_back(decoder);
  devices.push_back(walk::analyser("atm66", 66, 4, -1));
  devices.push_back(walk::analyser("pdc110", 110, 2, 2));
  start(devices);
  const auto began = std::chrono::steady_clock::now();
  for (size_t i = 0; i < devices.size(); ++i) mwtest::namedSimEntry(static_cast<int>(i), sim_->port(i));

  std::map<std::string, std::string> found;  // finding -> where it was seen first
  std::set<UINT> checkedOnce;          // dialogs whose keys were held
  std::set<std::string> orderChecked;  // dialogs whose tab order was walked, by where it was seen
  std::set<std::string> layoutsWalked;  // the layouts those walks went through
  std::set<std::string> layoutsPressed;  // modal dialogs' layouts whose buttons were pressed through
  auto note = [&](std::vector<std::string> faults, const std::string& where) {
    for (std::string& f : faults) found.emplace(std::move(f), where);
  };
  auto check = [&](CDialog& d, const std::string& where,
                   unsigned rules = sim::kAllRules & ~(sim::kRuleKept | sim::kRuleEsc)) {
    // A top-level window pictured as it opened, the focus where it lies (MV_KEYBOARD_SHOTS names a folder).
    if (const char* dir = std::getenv("MV_KEYBOARD_SHOTS"); dir != nullptr && d.widget()->isWindow()) {
      mfc::processEvents(50);
      d.widget()->grab().save(QString("%1/%2.png").arg(dir).arg(d.templateId()));
    }
    // The focus, held keys and the context keys once per dialog, the tab order once per dialog and
    // device (a rule dialog's layouts differ in a few fields, and the walk takes dozens of them) and
    // not again in a layout it was walked in.
    // Seen again (another layout): what a layout changes, the stops shown and what lies over them.
    if ((rules & sim::kRuleRepeat) != 0 && !checkedOnce.insert(d.templateId()).second)
      rules &= sim::kRuleList | sim::kRulePress | sim::kRuleEnter | sim::kRuleClose | sim::kRuleTab | sim::kRuleCovered;
    // Another device of the same kind shows the same layout: its order is the one walked already.
    if (!orderChecked.insert(std::to_string(d.templateId()) + " " + where.substr(0, where.find(" list "))).second ||
        ((rules & sim::kRuleTab) != 0 && d.widget()->isWindow() && !layoutsWalked.insert(layoutOf(d)).second))
      rules &= ~sim::kRuleTab;
    note(sim::keyboardFaults(d, rules), where);
  };
  // A click that may open a modal dialog: once it is closed, the X input focus is back in `opener`.
  auto pressOpening = [&](CWnd& back, const std::function<void()>& press) {
    const size_t before = prompts_.modalDialogs.size();
    press();
    if (prompts_.modalDialogs.size() > before) note(sim::focusBackFaults(prompts_.modalDialogs[before], back), opener_);
  };
  // Any modal dialog: checked as it shows, its buttons pressed by Space in each layout it shows
  // (what they open is checked in turn, one level deep), what the user types kept over its choices,
  // then left by its cancel button, else ended.
  std::string& opener = opener_;
  int depth = 0;
  std::set<UINT> keptDone;
  std::set<UINT> escDone;
  std::set<std::pair<UINT, int>> heldButtons;  // buttons held once: dialog, control
  prompts_.onAnyModal = [&](CDialog& d) {
    // Its buttons once per layout: what they open for one device they open for another of its kind.
    const bool pressed = depth == 0 && !layoutsPressed.insert(layoutOf(d)).second;
    check(d, opener);
    if (depth == 0 && !d.ended() && !pressed) {
      ++depth;
      const std::string from = opener;
      for (CWnd* c : std::vector<CWnd*>(d.controls())) {
        QWidget* w = c->widget();
        const int id = c->GetDlgCtrlID();
        if (id == IDOK || id == IDCANCEL || w == nullptr || !w->isVisible() || !w->isEnabled() ||
            !qobject_cast<QPushButton*>(w) || closesWindow(c))
          continue;
        // By keys, as a person opens what a dialog opens: the first time a button is met, a held
        // key on it, one action whatever opens meanwhile (Enter and Space by turns); in the
        // dialog's other layouts one press of Space (the walk keeps to its time).
        opener = from + " > " + std::to_string(d.templateId()) + " button " + std::to_string(id);
        const bool hold = heldButtons.insert({d.templateId(), id}).second;
        const char* key = (heldButtons.size() % 2) == 1 ? "Return" : "space";
        pressOpening(d, [&] {
          std::vector<std::string> held;
          const bool pressed = hold ? sim::holdByServerKeys(c, key, &held) : sim::pressByServerKeys(c);
          if (!pressed) sim::clickControl(&d, id);
          note(held, opener);
        });
        mfc::processEvents(10);
        if (d.ended() || !d.widget()->isVisible()) break;
      }
      opener = from;
      --depth;
    }
    if (!d.ended() && keptDone.insert(d.templateId()).second) note(sim::keyboardFaults(d, sim::kRuleKept), opener);
    // Esc held once per dialog: it leaves by it, and its opener hears nothing of the hold.
    if (!d.ended() && escDone.insert(d.templateId()).second) note(sim::keyboardFaults(d, sim::kRuleEsc), opener);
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
        if (w == nullptr || !w->isVisible() || !w->isEnabled() || !qobject_cast<QPushButton*>(w) || closesWindow(c))
          continue;
        if (!pane.widget()->isVisible()) break;
        opener = where + " button " + std::to_string(c->GetDlgCtrlID());
        pressOpening(dlg, [&] { sim::clickControl(&pane, c->GetDlgCtrlID()); });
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
    for (int device : {0, 2, 3, 4, kDecoder, kAtmBox, kCounter}) {
      ASSERT_NO_FATAL_FAILURE(walk::login(dlg, device));
      const std::string where = "device " + std::to_string(device);
      everyItem([&] { sim::clickControl(&dlg, IDC_BTN_OTHER); }, where + " 其他");
      everyItem([&] { sim::clickControl(&dlg, IDC_BTN_MANAGE); }, where + " 管理");
      everyItem([&] { sim::clickTreeItem(&mw.m_treeDevice, dlg.FindDeviceItem(device), sim::Button::Right); },
                where + " tree menu");
      opener = where + " 智能配置";
      pressOpening(dlg, [&] { sim::clickControl(&dlg, IDC_BTN_VCA); });
    }
    HTREEITEM channel = mw.m_treeDevice.GetChildItem(dlg.FindDeviceItem(0));
    mw.m_treeDevice.EnsureVisible(channel);
    everyItem([&] { sim::clickTreeItem(&mw.m_treeDevice, channel, sim::Button::Right); }, "channel tree menu");
    opener = "tree root";  // a right click on the root adds a device
    sim::clickTreeItem(&mw.m_treeDevice, mw.m_treeDevice.GetRootItem(), sim::Button::Right);
    // Enter in the main window shows its test button (Enter in the tree is the tree's: the keyboard
    // goes to the log's radio first).
    ASSERT_TRUE(sim::clickControl(&dlg, IDC_RADIO_LOCAL_LOG));
    mfc::pumpUntil([&] { return QApplication::activeWindow() == top; }, 500);
    sim::key(&dlg, VK_RETURN);
    mfc::processEvents(20);
    for (UINT button : {IDC_BTN_TEST, IDC_BTN_LIST_CONFIG}) {
      opener = "main window button " + std::to_string(button);
      sim::clickControl(&dlg, button);
    }
    prompts_.boxAnswers.clear();
    // The main window's tab order and what lies over its stops on each of its pages.
    for (int page : {1, 2, 0}) {
      ASSERT_TRUE(sim::clickControl(&dlg, page == 2 ? IDC_BTN_PLAYBACK : IDC_BTN_CONFIG));
      mfc::processEvents(50);
      if (page == 0) ASSERT_TRUE(sim::clickControl(mw.m_pDlgConfigAll, IDC_CA_PREVIEW));
      mfc::processEvents(50);
      ASSERT_EQ(mw.m_iPage, page);
      check(dlg, "main window page " + std::to_string(page), sim::kRuleTab | sim::kRuleCovered);
    }
    // What lies over the controls in the main window's other modes: each log list enlarged (a
    // click on its header), the one-window full screen and the multi-window one.
    for (int which : {0, 1}) {
      ASSERT_TRUE(sim::clickControl(&dlg, which == 0 ? IDC_RADIO_LOCAL_LOG : IDC_RADIO_ALARM_INFO));
      CListCtrl& list = which == 0 ? mw.m_listOperation : mw.m_listAlarm;
      ASSERT_TRUE(sim::clickListHeader(&list, 1));
      ASSERT_TRUE(mw.m_iListEnlarged[which]);
      check(dlg, "main window, log list " + std::to_string(which) + " enlarged", sim::kRuleCovered);
      ASSERT_TRUE(sim::clickListHeader(&list, 1));
    }
    ASSERT_TRUE(sim::clickControl(&dlg, IDC_RADIO_LOCAL_LOG));
    ASSERT_TRUE(sim::chooseComboItem(&mw.m_comboWndNum, 1));  // four windows
    ASSERT_TRUE(sim::doubleClickTreeItem(&mw.m_treeDevice, dlg.FindDeviceItem(0)));
    auto doubleClickWindow = [](CDlgOutput& o) {
      RECT c;
      o.GetClientRect(&c);
      sim::doubleClick(&o, POINT{c.right / 2, c.bottom / 2});
      mfc::processEvents(20);
    };
    doubleClickWindow(g_OutputWindows[1]);  // one window
    doubleClickWindow(g_OutputWindows[1]);  // full screen
    ASSERT_EQ(LOCAL_SETTINGS.windowFullScreen, 1);
    check(dlg, "main window, one window full screen", sim::kRuleCovered);
    doubleClickWindow(g_OutputWindows[1]);
    ASSERT_EQ(LOCAL_SETTINGS.windowFullScreen, 0);
    prompts_.menuAnswers.push_back(ID_MENU_MULTI_FULLSCREEN);
    {
      RECT c;
      g_OutputWindows[0].GetClientRect(&c);
      sim::click(&g_OutputWindows[0], POINT{c.right / 2, c.bottom / 2}, sim::Button::Right);
    }
    prompts_.menuAnswers.clear();
    ASSERT_EQ(LOCAL_SETTINGS.gridFullScreen, 1);
    mfc::processEvents(20);
    check(dlg, "main window, multi-window full screen", sim::kRuleCovered);
    doubleClickWindow(g_OutputWindows[1]);
    ASSERT_EQ(LOCAL_SETTINGS.gridFullScreen, 0);
    dlg.StopAllPreviews();
    // The playback page by time in its full screen, while a recording of the device plays.
    ASSERT_TRUE(sim::clickControl(&dlg, IDC_BTN_PLAYBACK));
    mfc::processEvents(30);
    CDlgPlayBack& playback = *dlg.playBackPane();
    ASSERT_TRUE(walk::clickTab(playback.m_tabPlayBack, 2));
    CDlgPlayRemoteTime& byTime = playback.m_dlgPlayRemoteTime;
    ASSERT_TRUE(sim::clickControl(&byTime, IDC_PT_BTN_PLAY));
    ASSERT_GE(byTime.m_lPlayHandle, 0) << "the page by time does not play";
    auto doubleClickVideo = [&] {
      CWnd* video = byTime.GetDlgItem(IDC_PT_STATIC_VIDEO);
      RECT r;
      video->GetClientRect(&r);
      sim::doubleClick(video, POINT{r.right / 2, r.bottom / 2});
      mfc::processEvents(20);
    };
    doubleClickVideo();
    ASSERT_TRUE(byTime.m_bFullScreen);
    check(dlg, "playback by time, full screen", sim::kRuleCovered);
    doubleClickVideo();
    ASSERT_FALSE(byTime.m_bFullScreen);
    ASSERT_TRUE(sim::clickControl(&byTime, IDC_PT_BTN_STOP));
    // Back to the preview page for the main window's own check.
    ASSERT_TRUE(sim::clickControl(&dlg, IDC_BTN_CONFIG));
    mfc::processEvents(30);
    ASSERT_TRUE(sim::clickControl(mw.m_pDlgConfigAll, IDC_CA_PREVIEW));
    mfc::processEvents(30);
    check(dlg, "main window");
  });
  std::printf("[ walk ] %lld s over %zu dialogs\n",
              static_cast<long long>(std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - began).count()),
              prompts_.modalDialogs.size());
  prompts_.onAnyModal = nullptr;
  // The walk reaches every dialog it reached when the table was made (a step that stops opening
  // one would otherwise hide its findings).
  const std::set<UINT> opened(prompts_.modalDialogs.begin(), prompts_.modalDialogs.end());
  for (UINT id : kWalkOpens) EXPECT_TRUE(opened.count(id)) << "the walk no longer opens dialog " << id;

  // Each finding is a fault unless the table of known ones or the mouse-only list holds it.
  std::vector<Known> table = kKnown;
  table.insert(table.end(), kMouseOnly.begin(), kMouseOnly.end());
  for (const std::string& f : sim::unknownAndStale(found, table)) ADD_FAILURE() << f;
  if (const char* out = std::getenv("MV_KEYBOARD_FINDINGS")) {
    std::FILE* file = std::fopen(out, "w");
    if (file != nullptr) {
      for (const auto& [f, where] : found) std::fprintf(file, "%s\t%s\n", f.c_str(), where.c_str());
      std::fclose(file);
    }
  }
}

}  // namespace
