// The remote configuration in the real main window at its real size, against the device
// simulator, driven as a person at the keyboard drives it: keys through the X server (the pointer
// parked off the window), question boxes shown for real and answered by keys, and what the device
// holds read back from the simulator.
#include <mirovar_dlg.h>

#include <commands_resource.h>
#include <config_resource.h>
#include <alarm_resource.h>
#include <atm_resource.h>
#include <dlg_fortify.h>
#include <dlg_remote_advance_net_config.h>
#include <channel_alarm_dialog.h>
#include <dlg_remote_cfg.h>
#include <dlg_remote_record_schedule.h>
#include <dlg_remote_video_lost.h>
#include <dlg_check_time.h>
#include <ipdisk_resource.h>
#include <dlg_harddisk_cfg.h>
#include <dlg_ip_access_cfg.h>
#include <dlg_upgrade.h>
#include <tools_resource.h>
#include <port_resource.h>

#include <config/ip_access.h>
#include <mfc/prompt.h>
#include <mvnet/atm_records.h>
#include <mvnet/channel_records.h>
#include <mvnet/device_records.h>
#include <mvnet/port_alarm_records.h>
#include <mvnet/proto_dev.h>
#include <mvdevsim/tool_files.h>
#include <win/files.h>

#include <gtest/gtest.h>
#include <testsupport/x_server.h>

#include "real_window_config_fixture.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPointer>
#include <QScreen>
#include <QTabBar>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTimer>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

namespace x11 = testsupport::x11;
using mwtest::waitFor;

unsigned long xid(QWidget* w) { return static_cast<unsigned long>(w->winId()); }

// Message boxes shown as the program shows them, for the user to answer by keys; the modal hooks
// and every other prompt stay scripted.
class ShownBoxes : public mfc::ScriptedPrompts {
 public:
  int messageBox(const mfc::MessageBoxRequest& request) override {
    boxes.push_back(request);
    return mfc::QtPrompts().messageBox(request);
  }
};

// The message box on screen, if one is.
QMessageBox* shownBox() {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* b = qobject_cast<QMessageBox*>(w); b != nullptr && b->isVisible()) return b;
  return nullptr;
}

// MV_CONFIG_SHOTS=<folder>: the screen as the server shows it, as `name`.png.
void screenShot(const std::string& name) {
  const char* dir = std::getenv("MV_CONFIG_SHOTS");
  if (dir == nullptr || *dir == '\0') return;
  mfc::processEvents(200);
  x11::run("import -window root '" + std::string(dir) + "/" + name + ".png'");
}


// Where a person clicks a tree item (its text) or a list row (its first shown cell), on the screen.
QPoint treeItemPoint(CTreeCtrl& tree, HTREEITEM item) {
  RECT r{};
  if (!tree.GetItemRect(item, &r, TRUE)) return {};
  return tree.widget()->mapToGlobal(QPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2));
}
QPoint listRowPoint(CListCtrl& list, int row) {
  auto* t = dynamic_cast<QTableWidget*>(list.widget());
  if (t == nullptr || row < 0 || row >= t->rowCount()) return {};
  t->scrollToItem(t->item(row, 0));
  const QRect r = t->visualRect(t->model()->index(row, 0));
  return t->viewport()->mapToGlobal(r.center());
}
QPoint centreOf(CWnd* control) { return control->widget()->mapToGlobal(control->widget()->rect().center()); }
void clickAt(QPoint at, int button = 1) {
  x11::click(at.x(), at.y(), button);
  x11::parkPointer();
}

class RealWindowConfigKeys : public RealWindowConfigTest {
 protected:
  void SetUp() override {
    RealWindowConfigTest::SetUp();
    ASSERT_EQ(QGuiApplication::platformName(), "xcb") << "run under cmake/run-under-xvfb.sh";
    ASSERT_TRUE(x11::available());
  }
  // The main window up on the server with device 0 logged in and its remote configuration shown;
  // `body` uses it.
  void inRemoteConfig(const std::function<void(CMirovarDlg&, CDlgRemoteCfg&)>& body) {
    mwtest::runMainWindow(boxes_, mwtest::closedPortCommandLine(), [&](CMirovarDlg& dlg) {
      ASSERT_TRUE(waitFor([&] { return x11::window(xid(dlg.widget())).viewable; }, 5000));
      x11::parkPointer();
      ASSERT_NO_FATAL_FAILURE(loginByClick(dlg));
      ASSERT_NO_FATAL_FAILURE(openPane(dlg, IDC_CA_REMOTE));
      body(dlg, *mwtest::fields(dlg).m_pDlgRemoteCfg);
    });
  }
  // The keyboard in `control`: a click with the X pointer on it, the pointer parked again.
  static void clickWithPointer(CWnd* control) {
    QWidget* w = control->widget();
    const QPoint at = w->mapToGlobal(w->rect().center());
    x11::click(at.x(), at.y());
    x11::parkPointer();
    ASSERT_TRUE(waitFor([&] { return QApplication::focusWidget() == w || w->isAncestorOf(QApplication::focusWidget()); }, 5000));
  }
  static bool focusIn(CWnd* control) {
    return waitFor([&] {
      QWidget* f = QApplication::focusWidget();
      return f != nullptr && (f == control->widget() || control->widget()->isAncestorOf(f));
    }, 5000);
  }
  // The address of the serial page's shown channel, typed and taken with the RS-485 确定 by keys.
  static void confirmAddressByKeys(CSubDlgSerialCfg& page, int address) {
    ASSERT_NO_FATAL_FAILURE(clickWithPointer(page.GetDlgItem(IDC_SC_ADDRESS)));
    x11::keys("End BackSpace BackSpace BackSpace");
    x11::type(std::to_string(address));
    ASSERT_TRUE(waitFor([&] { return text(page, IDC_SC_ADDRESS) == std::to_string(address); }, 5000));
    x11::keys("Tab");
    ASSERT_TRUE(focusIn(page.GetDlgItem(IDC_SC_SET_485))) << "Tab from the address reaches 确定";
    x11::keys("space");
    ASSERT_TRUE(waitFor([&] { return page.UnsentValues(); }, 5000));
  }
  // `keys` pressed; each of the `boxes` message boxes that come is answered by the next of
  // `answers` ("y", "n", "Escape"; Return once they are used up), the first after a screenshot
  // named `shot`. The texts of the boxes, in order.
  std::vector<std::string> pressAndAnswer(const std::string& keys, size_t boxes, std::vector<std::string> answers,
                                          const std::string& shot) {
    return doAndAnswer([&] { x11::keys(keys); }, boxes, std::move(answers), shot);
  }
  std::vector<std::string> doAndAnswer(const std::function<void()>& action, size_t boxes,
                                       std::vector<std::string> answers, const std::string& shot) {
    std::vector<std::string> asked;
    QTimer timer;
    timer.setInterval(20);
    // The box answered last, while it lives: the next box may be made at the same address.
    QPointer<QMessageBox> last;
    QObject::connect(&timer, &QTimer::timeout, [&] {
      QMessageBox* box = shownBox();
      // The box has the keyboard: the answer goes where the server sends keys.
      if (box == nullptr || box == last || x11::inputFocus() != xid(box)) return;
      last = box;
      asked.push_back(box->text().toStdString());
      if (asked.size() == 1) screenShot(shot);
      const size_t n = asked.size() - 1;
      x11::keys(n < answers.size() ? answers[n] : "Return");
    });
    timer.start();
    action();
    const bool done = waitFor([&] { return asked.size() >= boxes && shownBox() == nullptr; }, 8000);
    EXPECT_TRUE(done) << "boxes answered: " << asked.size() << ", X focus " << x11::inputFocus()
                      << (shownBox() ? ", a box shown without the keyboard" : "");
    if (QMessageBox* box = shownBox()) box->reject();
    timer.stop();
    mfc::processEvents(100);
    return asked;
  }
  // Ctrl+Tab from the page, the question answered by `answer` (是 brings the saved message too):
  // the question's text ("" for none).
  std::string turnPageAndAnswer(const std::string& answer, const std::string& shot) {
    const auto asked = pressAndAnswer("ctrl+Tab", answer == "y" ? 2 : 1, {answer}, shot);
    return asked.empty() ? "" : asked[0];
  }
  bool recordHolds(uint32_t command, int channel, const std::string& value) const {
    const auto r = sim_->record(0, command, channel);
    return std::search(r.begin(), r.end(), value.begin(), value.end()) != r.end();
  }
  uint8_t deviceAddress(int channel) const {
    const auto r = sim_->record(0, MVNET_GET_DECODERCFG_V30, g_DeviceTable[0].startChannel + channel);
    return r.size() > mvnet::portrec::kDecAddress ? r[mvnet::portrec::kDecAddress] : 0xFF;
  }
  bool decoderWritten() const {
    for (const auto& w : sim_->configWrites(0))
      if (w.command == MVNET_SET_DECODERCFG_V30) return true;
    return false;
  }

  // The dialog a menu of the main window opens, `body` run in it.
  void useMenuDialog(CMirovarDlg& dlg, UINT button, UINT menu, UINT dialog, const std::function<void(CDialog&)>& body) {
    bool ran = false;
    boxes_.onModal[dialog] = [&](CDialog& d) {
      body(d);
      ran = true;
    };
    boxes_.menuAnswers.push_back(menu);
    if (button != 0) {
      ASSERT_TRUE(rw::clickItem(dlg, button));
    } else {
      // The device's second channel right-clicked in the tree (the device opened first).
      auto& tree = mwtest::fields(dlg).m_treeDevice;
      const HTREEITEM device = dlg.FindDeviceItem(0);
      tree.Expand(device, TVE_EXPAND);
      const HTREEITEM first = tree.GetChildItem(device);
      const HTREEITEM second = first != nullptr ? tree.GetNextSiblingItem(first) : nullptr;
      ASSERT_NE(second, nullptr);
      const QPoint at = treeItemPoint(tree, second);
      x11::click(at.x(), at.y(), 3);
      waitFor([&] { return ran; }, 10000);
      x11::parkPointer();
    }
    EXPECT_TRUE(ran) << dialog;
  }
  // `key` held 2 s with a person's auto-repeat (after 300 ms, 30 a second) where the keyboard is,
  // then let go. A box that shows meanwhile is answered by `answer` once the key is up and the box
  // has the keyboard: the boxes' texts, in order.
  std::vector<std::string> holdAndAnswer(const std::string& key, UINT vk, const std::string& answer) {
    x11::autoRepeatRate(300, 30);
    std::vector<std::string> asked;
    bool up = false;
    QElapsedTimer since;
    QTimer timer;
    timer.setInterval(20);
    QMessageBox* last = nullptr;
    // From whatever loop runs (a box the hold opened has its own).
    QObject::connect(&timer, &QTimer::timeout, [&] {
      if (!up && since.elapsed() >= 2000) {
        x11::keyUp(key);
        up = true;
      }
      if (!up || GetKeyState(static_cast<int>(vk)) < 0) return;
      QMessageBox* box = shownBox();
      // Boxes the repeats stacked without the keyboard: closed, so that the test ends and fails.
      if (box != nullptr && since.elapsed() > 20000) {
        asked.push_back("(not answered) " + box->text().toStdString());
        box->reject();
        return;
      }
      if (box == nullptr || box == last || x11::inputFocus() != xid(box)) return;
      last = box;
      asked.push_back(box->text().toStdString());
      screenShot("held-" + key + "-" + std::to_string(asked.size()));
      x11::keys(answer);
    });
    timer.start();
    x11::keyDown(key);
    since.start();
    EXPECT_TRUE(waitFor([&] { return up && GetKeyState(static_cast<int>(vk)) >= 0 && shownBox() == nullptr; }, 30000));
    timer.stop();
    x11::autoRepeatRate();
    if (QMessageBox* box = shownBox()) box->reject();
    return asked;
  }
  int simEvents(mvdevsim::Event::Kind kind) const {
    int n = 0;
    for (const auto& e : sim_->events(0)) n += e.kind == kind;
    return n;
  }

  ShownBoxes boxes_;
};

const char kLeaveQuestion[] = "页面上按“确定”应用的修改还没有用“保存参数”保存";

// A serial value taken with 确定 and the tab turned by keys: the question comes before the page
// would be read again. 是 sends the value to the device; 否 drops it, and coming back and saving
// sends nothing of it.
TEST_F(RealWindowConfigKeys, ATabTurnAsksForSerialValuesConfirmedAndNotSaved) {
  start({testsupport::simDevice("sim", 4)});
  mwtest::namedSimEntry(0, sim_->port(0));
  inRemoteConfig([&](CMirovarDlg&, CDlgRemoteCfg& host) {
    CSubDlgSerialCfg& serial = host.m_subDlgSerialCfg;
    ASSERT_NO_FATAL_FAILURE(showTab(host, 2, serial));
    const int channel = serial.currentChannel();
    const uint8_t before = deviceAddress(channel);
    ASSERT_NE(before, 7);
    ASSERT_NE(before, 9);

    // 是: saved first, then the next page.
    ASSERT_NO_FATAL_FAILURE(confirmAddressByKeys(serial, 7));
    sim_->clearConfigWrites(0);
    const std::string asked = turnPageAndAnswer("y", "serial-leave-question");
    EXPECT_NE(asked.find(kLeaveQuestion), std::string::npos) << asked;
    EXPECT_EQ(deviceAddress(channel), 7) << "是 sends the confirmed value";
    EXPECT_EQ(host.currentTab(), 3);
    EXPECT_TRUE(host.m_subDlgAlarmCfg.IsWindowVisible());

    // 否: dropped; back on the serial tab, 保存参数 sends nothing of it.
    x11::keys("ctrl+shift+Tab");
    ASSERT_TRUE(waitFor([&] { return serial.IsWindowVisible() != FALSE; }, 5000));
    EXPECT_EQ(text(serial, IDC_SC_ADDRESS), "7") << "read again from the device";
    ASSERT_NO_FATAL_FAILURE(confirmAddressByKeys(serial, 9));
    EXPECT_NE(turnPageAndAnswer("n", "serial-leave-dropped").find(kLeaveQuestion), std::string::npos);
    EXPECT_EQ(host.currentTab(), 3);
    x11::keys("ctrl+shift+Tab");
    ASSERT_TRUE(waitFor([&] { return serial.IsWindowVisible() != FALSE; }, 5000));
    EXPECT_EQ(text(serial, IDC_SC_ADDRESS), "7");
    EXPECT_FALSE(serial.UnsentValues());
    sim_->clearConfigWrites(0);
    doAndAnswer([&] { rw::clickItem(host, IDC_BTN_SAVE_PARAM); }, 1, {}, "serial-save-after-drop");
    EXPECT_FALSE(decoderWritten());
    EXPECT_EQ(deviceAddress(channel), 7);

    // 取消: the page stays as it is, its value still to be saved.
    ASSERT_NO_FATAL_FAILURE(confirmAddressByKeys(serial, 9));
    EXPECT_NE(turnPageAndAnswer("Escape", "serial-leave-stay").find(kLeaveQuestion), std::string::npos);
    EXPECT_EQ(host.currentTab(), 2);
    EXPECT_TRUE(serial.IsWindowVisible());
    EXPECT_EQ(text(serial, IDC_SC_ADDRESS), "9");
    EXPECT_TRUE(serial.UnsentValues());
    EXPECT_FALSE(decoderWritten());
  });
}

// A name taken with the alarm page's 确定, then another device clicked in the tree, and again
// reached by an arrow: each time the question comes before the device changes, and 取消 leaves
// the tree's selection and the current device on the page's device. 刷新, a value set and saved,
// and 重启 then each act on that device on the simulator, and on no other.
TEST_F(RealWindowConfigKeys, CancelBeforeADeviceChangeKeepsTheTreeAndTheCommandsOnThePagesDevice) {
  mvdevsim::DeviceConfig first = testsupport::simDevice("sim", 4), second = testsupport::simDevice("second", 4);
  first.alarmIn = second.alarmIn = 2;
  first.alarmOut = second.alarmOut = 2;
  start({first, second});
  mwtest::namedSimEntry(0, sim_->port(0));
  mwtest::namedSimEntry(1, sim_->port(1));
  inRemoteConfig([&](CMirovarDlg& dlg, CDlgRemoteCfg& host) {
    auto& tree = mwtest::fields(dlg).m_treeDevice;
    CSubDlgAlarmCfg& alarm = host.m_subDlgAlarmCfg;
    ASSERT_NO_FATAL_FAILURE(showTab(host, 3, alarm));
    typeInto(alarm, IDC_AC_IN_NAME, "hall");
    ASSERT_TRUE(rw::clickItem(alarm, IDC_AC_IN_OK));
    ASSERT_TRUE(alarm.UnsentValues());
    const HTREEITEM own = dlg.FindDeviceItem(0), other = dlg.FindDeviceItem(1);
    auto onPagesDevice = [&](const char* how) {
      EXPECT_EQ(tree.GetSelectedItem(), own) << how;
      EXPECT_EQ(dlg.GetCurDeviceIndex(), 0) << how;
      EXPECT_EQ(alarm.HeldDevice(), 0) << how;
      EXPECT_EQ(text(alarm, IDC_AC_IN_NAME), "hall") << how;
    };

    // A click on the other device, through the server: asked; 取消.
    RECT r{};
    ASSERT_TRUE(tree.GetItemRect(other, &r, TRUE));
    const QPoint at = tree.widget()->mapToGlobal(QPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2));
    auto asked = doAndAnswer([&] {
      x11::click(at.x(), at.y());
      x11::parkPointer();
    }, 1, {"Escape"}, "device-question-click");
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_NE(asked[0].find(kLeaveQuestion), std::string::npos) << asked[0];
    onPagesDevice("after the click");
    EXPECT_LT(g_DeviceTable[1].loginId, 0) << "the click that was called off logged in";

    // An arrow from the page's device onto the other one: asked; 取消.
    ASSERT_TRUE(focusIn(&tree));
    asked = pressAndAnswer("Down", 1, {"Escape"}, "device-question-arrow");
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_NE(asked[0].find(kLeaveQuestion), std::string::npos) << asked[0];
    onPagesDevice("after the arrow");
    screenShot("device-question-cancelled");

    // 刷新: asked, 否; the page is read again from its own device only.
    sim_->clearEvents(0);
    sim_->clearEvents(1);
    asked = doAndAnswer([&] { rw::clickItem(host, IDC_BTN_REFRESH); }, 1, {"n"}, "device-refresh");
    ASSERT_EQ(asked.size(), 1u);
    auto reads = [&](size_t device) {
      int n = 0;
      for (const auto& e : sim_->events(device)) n += e.kind == mvdevsim::Event::GetConfig;
      return n;
    };
    EXPECT_GT(reads(0), 0);
    EXPECT_EQ(reads(1), 0);
    EXPECT_NE(text(alarm, IDC_AC_IN_NAME), "hall");

    // A value set and saved reaches the page's device.
    typeInto(alarm, IDC_AC_IN_NAME, "porch");
    ASSERT_TRUE(rw::clickItem(alarm, IDC_AC_IN_OK));
    sim_->clearConfigWrites(0);
    sim_->clearConfigWrites(1);
    asked = doAndAnswer([&] { rw::clickItem(host, IDC_BTN_SAVE_PARAM); }, 1, {}, "device-saved");
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].rfind("参数保存成功", 0), 0u) << asked[0];
    EXPECT_TRUE(recordHolds(MVNET_GET_ALARMINCFG_V30, 0, "porch"));
    EXPECT_FALSE(sim_->configWrites(0).empty());
    EXPECT_TRUE(sim_->configWrites(1).empty());

    // 重启, confirmed: the page's device restarts, the other does not.
    asked = doAndAnswer([&] { rw::clickItem(host, IDC_BTN_REBOOT); }, 2, {"Return", "Return"}, "device-reboot");
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_TRUE(waitFor([&] { return sim_->reboots(0) == 1; }, 5000));
    EXPECT_EQ(sim_->reboots(1), 0);
  });
}

// 校时 and 布防/撤防 opened from 管理, and Space pressed first in their device tree: the tree
// selected its first item (所有设备) as it took the keyboard, Space ticks it and so the logged-in
// device under it, and the dialog's action reaches that device on the simulator.
TEST_F(RealWindowConfigKeys, SpaceFirstInTheTimeAndArmingTreesTicksTheDeviceTheActionReaches) {
  start({testsupport::simDevice("sim", 4)});
  mwtest::namedSimEntry(0, sim_->port(0));
  const struct {
    const char* name;
    UINT menu, dialog, tree, action;
    const char* done;
    std::function<bool()> reached;
  } cases[] = {
      {"校时", ID_MENU_CHECK_TIME, IDD_DLG_CHECK_TIME, IDC_CT_TREE, IDC_CT_CHECK, "校时完成!",
       [&] {
         for (const auto& w : sim_->configWrites(0))
           if (w.command == MVNET_SET_TIMECFG) return true;
         return false;
       }},
      {"布防", ID_MENU_FORTIFY, IDD_DLG_FORTIFY, IDC_FT_TREE, IDC_FT_ARM, "布防撤防完成!",
       [&] { return sim_->waitForArmedLinks(0, 1, 5000); }},
  };
  mwtest::runMainWindow(boxes_, mwtest::closedPortCommandLine(), [&](CMirovarDlg& dlg) {
    ASSERT_TRUE(waitFor([&] { return x11::window(xid(dlg.widget())).viewable; }, 5000));
    x11::parkPointer();
    ASSERT_NO_FATAL_FAILURE(loginByClick(dlg));
    for (const auto& c : cases) {
      SCOPED_TRACE(c.name);
      sim_->clearConfigWrites(0);
      bool ran = false;
      boxes_.onModal[c.dialog] = [&](CDialog& d) {
        ran = true;
        // A failed step ends the dialog all the same.
        [&] {
          auto* tree = static_cast<CTreeCtrl*>(d.GetDlgItem(c.tree));
          ASSERT_TRUE(focusIn(tree)) << "the tree has the keyboard as the dialog opens";
          const HTREEITEM root = tree->GetRootItem(), device = tree->GetChildItem(root);
          ASSERT_NE(device, nullptr);
          x11::keys("space");
          ASSERT_TRUE(waitFor([&] { return tree->GetCheck(device) != FALSE; }, 3000)) << "Space ticked no device";
          EXPECT_TRUE(tree->GetCheck(root));
          EXPECT_EQ(tree->GetSelectedItem(), root);
          screenShot(std::string("space-first-") + (c.dialog == IDD_DLG_CHECK_TIME ? "check-time" : "arming"));
          QWidget* b = d.GetDlgItem(c.action)->widget();
          const QPoint at = b->mapToGlobal(b->rect().center());
          const auto asked = doAndAnswer([&] {
            x11::click(at.x(), at.y());
            x11::parkPointer();
          }, 1, {"Return"}, std::string("space-first-done-") + (c.dialog == IDD_DLG_CHECK_TIME ? "check-time" : "arming"));
          EXPECT_EQ(asked, std::vector<std::string>{c.done});
          EXPECT_TRUE(c.reached()) << "the ticked device was not reached";
        }();
        d.EndDialog(IDCANCEL);
      };
      boxes_.menuAnswers.push_back(c.menu);
      ASSERT_TRUE(rw::clickItem(dlg, IDC_BTN_MANAGE));
      EXPECT_TRUE(waitFor([&] { return ran; }, 5000));
    }
  });
}

// Where the keyboard is, as a person would name it: in the host's tab row, on one of its buttons,
// in its page `tab`, or elsewhere.
std::string keyboardAt(CDlgRemoteCfg& host) {
  QWidget* f = QApplication::focusWidget();
  if (f == nullptr) return "nowhere";
  if (f == host.GetDlgItem(IDC_TAB_REMOTE_CFG)->widget() ||
      (host.GetDlgItem(IDC_TAB_REMOTE_CFG)->widget()->isAncestorOf(f) && qobject_cast<QTabBar*>(f)))
    return "tab row";
  for (UINT id : {IDC_BTN_REBOOT, IDC_BTN_REFRESH, IDC_BTN_SAVE_PARAM})
    if (f == host.GetDlgItem(id)->widget()) return host.GetDlgItem(id)->GetWindowTextString().GetString();
  for (int t = 0; t < CDlgRemoteCfg::kTabs; ++t) {
    CDialog* page = t == 0 ? static_cast<CDialog*>(&host.m_subDlgDeviceCfg)
                    : t == 1 ? static_cast<CDialog*>(&host.m_subDlgChanCfg)
                    : t == 2 ? static_cast<CDialog*>(&host.m_subDlgSerialCfg)
                             : nullptr;
    if (page != nullptr && page->widget()->isAncestorOf(f)) return "page " + std::to_string(t);
  }
  return host.widget()->isAncestorOf(f) ? "host" : "outside";
}

// From the device tree, Tab walks into the host: its tab row, then the page shown, then 重启, 刷新
// and 保存参数; Shift+Tab from the tree reaches the page too. Ctrl+Tab from the page turns it, twice
// in a row, and the keyboard stays in the host.
TEST_F(RealWindowConfigKeys, TabFromTheTreeReachesTheHostsPageAndCtrlTabTurnsPagesTwice) {
  start({testsupport::simDevice("sim", 4)});
  mwtest::namedSimEntry(0, sim_->port(0));
  inRemoteConfig([&](CMirovarDlg& dlg, CDlgRemoteCfg& host) {
    ASSERT_NO_FATAL_FAILURE(showTab(host, 0, host.m_subDlgDeviceCfg));
    auto& tree = mwtest::fields(dlg).m_treeDevice;
    auto fromTheTree = [&] {
      ASSERT_NO_FATAL_FAILURE(clickWithPointer(&tree));
      ASSERT_TRUE(focusIn(&tree));
    };
    auto press = [&](const std::string& key) {
      QWidget* before = QApplication::focusWidget();
      x11::keys(key);
      waitFor([&] { return QApplication::focusWidget() != before; }, 2000);
    };
    // Tab: the host's stops in the order met.
    ASSERT_NO_FATAL_FAILURE(fromTheTree());
    std::vector<std::string> met;
    for (int i = 0; i < 150; ++i) {
      press("Tab");
      const std::string at = keyboardAt(host);
      if (at == "outside" || at == "nowhere") {
        if (!met.empty()) break;
        continue;
      }
      if (met.empty() || met.back() != at) met.push_back(at);
      if (at == "page 0" && met.size() == 2) screenShot("host-reached-by-tab");
    }
    EXPECT_EQ(met, (std::vector<std::string>{"tab row", "page 0", "重启", "刷新", "保存参数"}))
        << ::testing::PrintToString(met);

    // Shift+Tab from the tree.
    ASSERT_NO_FATAL_FAILURE(fromTheTree());
    bool reached = false;
    for (int i = 0; i < 150 && !reached; ++i) {
      press("shift+Tab");
      reached = keyboardAt(host) == "page 0";
    }
    EXPECT_TRUE(reached) << "Shift+Tab from the tree reaches the page";

    // Ctrl+Tab twice from the page.
    ASSERT_EQ(keyboardAt(host), "page 0");
    x11::keys("ctrl+Tab");
    EXPECT_TRUE(waitFor([&] { return host.currentTab() == 1 && host.m_subDlgChanCfg.IsWindowVisible(); }, 5000));
    EXPECT_TRUE(waitFor([&] { const auto at = keyboardAt(host); return at != "outside" && at != "nowhere"; }, 3000))
        << keyboardAt(host);
    x11::keys("ctrl+Tab");
    EXPECT_TRUE(waitFor([&] { return host.currentTab() == 2 && host.m_subDlgSerialCfg.IsWindowVisible(); }, 5000))
        << "tab " << host.currentTab();
    EXPECT_TRUE(waitFor([&] { const auto at = keyboardAt(host); return at != "outside" && at != "nowhere"; }, 3000))
        << keyboardAt(host);
    screenShot("host-after-two-ctrl-tabs");
  });
}

// The alarm page's output group by Tab, as it shows: the output's row, then the schedule (the
// group's left column), then the right column down to 触发报警输出; Tab never goes back up into
// the schedule from there.
TEST_F(RealWindowConfigKeys, TabWalksTheAlarmOutputsGroupAsItShows) {
  start({testsupport::simDevice("sim", 4)});
  mwtest::namedSimEntry(0, sim_->port(0));
  inRemoteConfig([&](CMirovarDlg&, CDlgRemoteCfg& host) {
    CSubDlgAlarmCfg& page = host.m_subDlgAlarmCfg;
    ASSERT_NO_FATAL_FAILURE(showTab(host, 3, page));
    ASSERT_NO_FATAL_FAILURE(clickWithPointer(page.GetDlgItem(IDC_AC_OUT)));
    auto focusedId = [&] {
      CWnd* f = CWnd::GetFocus();
      return f != nullptr && f->GetParent() == &page ? f->GetDlgCtrlID() : 0;
    };
    std::vector<int> walk{focusedId()};
    for (int i = 0; i < 80 && walk.back() != 0; ++i) {
      const int at = walk.back();
      x11::keys("Tab");
      waitFor([&] { return focusedId() != at; }, 2000);
      if (focusedId() == walk.front()) break;
      walk.push_back(focusedId());
    }
    screenShot("alarm-page-tab-walk");
    auto at = [&](int id) { return std::find(walk.begin(), walk.end(), id) - walk.begin(); };
    const std::vector<int> shown{IDC_AC_OUT, IDC_AC_OUT_DELAY, IDC_AC_OUT_NAME, IDC_AC_DAY,
                                 static_cast<int>(client::config::kScheduleEditIds[0]), static_cast<int>(client::config::kScheduleEditIds[31]),
                                 IDC_AC_DAY_COPY_TO, IDC_AC_OUT_COPY_TO, IDC_AC_MANUAL_VALUE, IDC_AC_MANUAL};
    for (size_t i = 0; i < shown.size(); ++i) {
      ASSERT_LT(at(shown[i]), static_cast<long>(walk.size())) << shown[i] << " is no stop: " << ::testing::PrintToString(walk);
      if (i > 0) EXPECT_LT(at(shown[i - 1]), at(shown[i])) << ::testing::PrintToString(walk);
    }
  });
}

// 添加邮件接收方 opened by keys from 高级网络配置 has the keyboard: typed text lands in it, Esc
// closes it, and the opener, which has the keyboard again, hears the next key.
TEST_F(RealWindowConfigKeys, TheReceiverDialogOpenedByKeysTakesTheKeyboardAndGivesItBack) {
  start({testsupport::simDevice("sim", 4)});
  mwtest::namedSimEntry(0, sim_->port(0));
  inRemoteConfig([&](CMirovarDlg&, CDlgRemoteCfg& host) {
    CSubDlgDeviceCfg& device = host.m_subDlgDeviceCfg;
    ASSERT_NO_FATAL_FAILURE(showTab(host, 0, device));
    bool advancedRan = false, receiverRan = false;
    QPointer<QWidget> receiver, advanced;
    boxes_.onModal[IDD_DLG_EMAIL_ADD_RECEIVER] = [&](CDialog& d) {
      receiverRan = true;
      QWidget* w = d.widget();
      EXPECT_TRUE(waitFor([&] { return x11::inputFocus() == xid(w); }, 5000)) << "X focus " << x11::inputFocus();
      EXPECT_TRUE(focusIn(d.GetDlgItem(IDC_AR_NAME)));
      x11::type("ops");
      EXPECT_TRUE(waitFor([&] { return text(d, IDC_AR_NAME) == "ops"; }, 5000)) << text(d, IDC_AR_NAME);
      screenShot("mail-receiver-typed");
      x11::keys("Escape");
      receiver = w;
    };
    boxes_.onModal[IDD_DLG_ADVANCE_NET_CONFIG] = [&](CDialog& d) {
      advancedRan = true;
      QWidget* w = d.widget();
      ASSERT_NO_FATAL_FAILURE(clickWithPointer(d.GetDlgItem(IDC_AN_MAIL_RECEIVERS)));
      x11::keys("Tab");
      ASSERT_TRUE(focusIn(d.GetDlgItem(IDC_AN_MAIL_ADD))) << "Tab from the receivers reaches 添加";
      x11::keys("space");
      ASSERT_TRUE(waitFor([&] { return receiverRan && (receiver.isNull() || !receiver->isVisible()); }, 5000))
          << "Esc closes 添加邮件接收方";
      EXPECT_EQ(static_cast<CListCtrl*>(d.GetDlgItem(IDC_AN_MAIL_RECEIVERS))->GetItemCount(), 0) << "nothing added";
      // The opener has the keyboard again, on 添加, and the next key reaches it.
      EXPECT_TRUE(waitFor([&] { return x11::inputFocus() == xid(w); }, 5000)) << "X focus " << x11::inputFocus();
      EXPECT_TRUE(focusIn(d.GetDlgItem(IDC_AN_MAIL_ADD)));
      x11::keys("Tab");
      EXPECT_TRUE(focusIn(d.GetDlgItem(IDC_AN_MAIL_DELETE)));
      x11::keys("Escape");
      advanced = w;
    };
    QWidget* button = device.GetDlgItem(IDC_DC_ADVANCED_NET)->widget();
    const QPoint at = button->mapToGlobal(button->rect().center());
    x11::click(at.x(), at.y());
    x11::parkPointer();
    EXPECT_TRUE(waitFor([&] { return advancedRan && (advanced.isNull() || !advanced->isVisible()); }, 8000))
        << "Esc closes 高级网络配置";
    EXPECT_TRUE(receiverRan);
    EXPECT_TRUE(waitFor([&] { return x11::inputFocus() == xid(button->window()); }, 5000)) << "X focus " << x11::inputFocus();
  });
}

// A dialog that shows one item of a list at a time (a day, a text area, a DDNS server type), as the
// user meets it: what the shown item's field is typed with, the list's two items used, the way
// in and the way to send what was stored, and what the device holds for an item.
struct ShownItemDialog {
  const char* name;
  UINT dialog, list;
  int items[2];
  UINT field;
  // Makes the shown item's field editable (untick 全天录像, tick 显示字符), as the user would.
  std::function<void(CDialog&)> prepare;
  // What the field shows for an item nothing was stored in.
  std::string untouched;
  // Of the values typed ("" for a number field).
  const char* prefix;
};

const char kOtherItemQuestion[] = "重新显示页面会丢失这些修改";

void clickButton(CDialog& d, UINT id) { clickAt(centreOf(d.GetDlgItem(id))); }
// The user clicks a check box until it shows `on`.
void tickByClick(CDialog& d, UINT id, bool on) {
  if ((d.IsDlgButtonChecked(id) == BST_CHECKED) == on) return;
  clickButton(d, id);
  ASSERT_TRUE(waitFor([&] { return (d.IsDlgButtonChecked(id) == BST_CHECKED) == on; }, 5000)) << id;
}

const ShownItemDialog kShownItemDialogs[] = {
    {"RecordScheduleDay", IDD_DLG_REMOTE_RECORD_SCHEDULE, IDC_RS_DAY, {0, 1}, client::config::kScheduleEditIds[2],
     [](CDialog& d) { tickByClick(d, IDC_RS_ALL_DAY, false); }, "0", ""},
    {"OsdTextArea", IDD_DLG_REMOTE_SHOW_STRING, IDC_SS_AREA, {0, 1}, IDC_SS_TEXT,
     [](CDialog& d) { tickByClick(d, IDC_SS_SHOW, true); }, "", "v"},
    {"DdnsServerType", IDD_DLG_ADVANCE_NET_CONFIG, IDC_AN_DDNS_TYPE, {2, 3}, IDC_AN_DDNS_USER, [](CDialog&) {}, "", "v"},
    // The custom protocol's rule editor: the card number's and the amount's 出现次数.
    {"AtmRuleMainType", IDD_DLG_ATM_CONFIG, IDC_AM_MAIN_TYPE, {0, 1}, IDC_AM_OCCURRENCES, [](CDialog&) {}, "0", ""},
};

// The user clicks the drop list and then item `index` of its open list.
void chooseByClick(CComboBox& c, int index) {
  auto* box = qobject_cast<QComboBox*>(c.widget());
  ASSERT_NE(box, nullptr);
  clickAt(centreOf(&c));
  QAbstractItemView* view = box->view();
  ASSERT_TRUE(waitFor([&] { return view->isVisible(); }, 5000)) << "the list opens";
  const QModelIndex item = view->model()->index(index, box->modelColumn());
  const QPoint at = view->viewport()->mapToGlobal(QPoint(view->viewport()->width() / 2, view->visualRect(item).center().y()));
  clickAt(at);
}
// The user clicks the drop list, closes its list with Esc and presses the arrow toward `index`.
void chooseByKey(CComboBox& c, int index) {
  auto* box = qobject_cast<QComboBox*>(c.widget());
  ASSERT_NE(box, nullptr);
  clickAt(centreOf(&c));
  ASSERT_TRUE(waitFor([&] { return box->view()->isVisible(); }, 5000));
  x11::keys("Escape");
  ASSERT_TRUE(waitFor([&] { return !box->view()->isVisible() && box->hasFocus(); }, 5000));
  x11::keys(index > c.GetCurSel() ? "Down" : "Up");
}
// The steps in order: how the other item is chosen, and the answer (取消 leaves the list where it was).
struct ShownItemStep {
  bool byKey;
  const char* answer;
};
const ShownItemStep kShownItemSteps[] = {{false, "Escape"}, {false, "y"}, {false, "n"},
                                         {true, "n"},       {true, "Escape"}, {true, "y"}};

class ShownItemChange : public RealWindowConfigKeys, public ::testing::WithParamInterface<size_t> {};

// A value typed into the shown item and another item then chosen by a click in the open list and
// by the arrow key: each time the question comes first. 取消 leaves the list on the item with the
// value still typed, asking nothing more; 是 stores it as the dialog's own button would and shows
// the other item; 否 drops it and shows the other item. What reached the device after the
// dialog's store and send holds the values of 是 and none of the others.
TEST_P(ShownItemChange, OverTypedValuesAsksAndEachAnswerDoesWhatItSays) {
  using namespace mvnet::chanrec;
  const ShownItemDialog& c = kShownItemDialogs[GetParam()];
  startWithAlarms();
  auto combo = [](CDialog& d, UINT id) { return static_cast<CComboBox*>(d.GetDlgItem(id)); };
  const auto& steps = kShownItemSteps;
  auto typeField = [&](CDialog& d, UINT id, const std::string& value) {
    clickAt(centreOf(d.GetDlgItem(id)));
    ASSERT_TRUE(focusIn(d.GetDlgItem(id)));
    x11::keys("ctrl+a");
    x11::type(value);
    ASSERT_TRUE(waitFor([&] { return text(d, id) == value; }, 5000)) << text(d, id);
  };
  // What the device holds for item k of dialog c, as the field shows it.
  auto onDevice = [&](int k) -> std::string {
    const int item = c.items[k];
    if (c.dialog == IDD_DLG_REMOTE_RECORD_SCHEDULE)
      return std::to_string(sim_->record(0, MVNET_GET_RECORDCFG_V30, 1).at(recordSegment(item, 0) + 2));
    if (c.dialog == IDD_DLG_ATM_CONFIG) {
      using namespace mvnet::atmrec;
      return std::to_string(sim_->record(0, kGetFrameFormatV30, 0).at((item == 0 ? kFvCard : kFvAmount) + kRuOccurrences));
    }
    const bool osd = c.dialog == IDD_DLG_REMOTE_SHOW_STRING;
    const auto r = osd ? sim_->record(0, MVNET_GET_SHOWSTRING_V30, 1) : sim_->record(0, MVNET_GET_DDNSCFG_V30, 0);
    const size_t at = osd ? showStringArea(item) + kSsText : 4 + size_t(item) * 188;
    return r.size() > at ? std::string(reinterpret_cast<const char*>(r.data() + at)) : "(no record)";
  };
  if (c.dialog == IDD_DLG_ATM_CONFIG) {  // the custom protocol, for its rule editor
    auto r = sim_->record(0, mvnet::atmrec::kGetFrameFormatV30, 0);
    wr32(r.data() + mvnet::atmrec::kFvProtocol, mvnet::atmrec::kCustomProtocol);
    ASSERT_TRUE(sim_->setRecord(0, mvnet::atmrec::kGetFrameFormatV30, 0, r));
  }
  // The ATM dialog opens from 其他, which stands on the preview page.
  auto inWindow = [&](const std::function<void(CMirovarDlg&, CDlgRemoteCfg&)>& body) {
    if (c.dialog != IDD_DLG_ATM_CONFIG) return inRemoteConfig(body);
    mwtest::runMainWindow(boxes_, mwtest::closedPortCommandLine(), [&](CMirovarDlg& dlg) {
      ASSERT_TRUE(waitFor([&] { return x11::window(xid(dlg.widget())).viewable; }, 5000));
      x11::parkPointer();
      ASSERT_NO_FATAL_FAILURE(loginByClick(dlg));
      body(dlg, *mwtest::fields(dlg).m_pDlgRemoteCfg);
    });
  };
  inWindow([&](CMirovarDlg& main, CDlgRemoteCfg& host) {
    {
      std::string stored[2] = {c.untouched, c.untouched};  // what each item holds as stored
      bool ran = false;
      QPointer<QWidget> shownDialog;
      boxes_.onModal[c.dialog] = [&](CDialog& d) {
        ran = true;
        shownDialog = d.widget();
        // A step that failed leaves the dialog open: it is ended so that the run goes on.
        struct EndLeftOpen {
          CDialog& d;
          ~EndLeftOpen() {
            if (!d.ended()) d.EndDialog(IDCANCEL);
          }
        } endLeftOpen{d};
        ASSERT_TRUE(waitFor([&] { return x11::inputFocus() == xid(d.widget()); }, 5000));
        CComboBox& list = *combo(d, c.list);
        if (c.dialog == IDD_DLG_ADVANCE_NET_CONFIG) {
          ASSERT_NO_FATAL_FAILURE(tickByClick(d, IDC_AN_DDNS_ON, true));
          ASSERT_NO_FATAL_FAILURE(chooseByClick(list, c.items[0]));  // nothing typed yet: nothing asked
          ASSERT_TRUE(waitFor([&] { return list.GetCurSel() == c.items[0]; }, 5000));
        }
        ASSERT_EQ(list.GetCurSel(), c.items[0]);
        int shown = 0;  // of c.items
        int n = 0;
        for (const ShownItemStep& s : steps) {
          const std::string value = c.prefix + std::to_string(11 + n++);
          SCOPED_TRACE(std::string(s.byKey ? "key " : "click ") + s.answer + " " + value);
          ASSERT_NO_FATAL_FAILURE(c.prepare(d));
          ASSERT_NO_FATAL_FAILURE(typeField(d, c.field, value));
          const int other = 1 - shown;
          const auto asked = doAndAnswer(
              [&] {
                if (s.byKey) chooseByKey(list, c.items[other]);
                else chooseByClick(list, c.items[other]);
              },
              1, {s.answer}, std::string(c.name) + "-question");
          ASSERT_EQ(asked.size(), 1u) << "one question before the other item is shown";
          EXPECT_NE(asked[0].find(kOtherItemQuestion), std::string::npos) << asked[0];
          const bool moves = std::string(s.answer) != "Escape";
          if (std::string(s.answer) == "y") stored[shown] = value;
          if (moves) shown = other;
          EXPECT_TRUE(waitFor([&] { return list.GetCurSel() == c.items[shown]; }, 5000)) << list.GetCurSel();
          EXPECT_EQ(text(d, c.field), moves ? stored[shown] : value);
        }
        // What the items hold goes out: the dialog's store and send.
        if (c.dialog == IDD_DLG_REMOTE_RECORD_SCHEDULE) {
          clickButton(d, IDC_RS_EXIT);
        } else if (c.dialog == IDD_DLG_REMOTE_SHOW_STRING) {
          clickButton(d, IDC_SS_OK);
          ASSERT_TRUE(waitFor([&] { return onDevice(0) == stored[0]; }, 5000)) << "确定 sends the texts";
          clickButton(d, IDC_SS_CANCEL);
        } else if (c.dialog == IDD_DLG_ATM_CONFIG) {
          clickButton(d, IDC_AM_RULE_OK);
          const auto saved = doAndAnswer([&] { clickButton(d, IDOK); }, 1, {}, "atm-sent");
          EXPECT_EQ(saved, std::vector<std::string>{"Config successfully, it will take effect after reboot"});
          clickButton(d, IDCANCEL);
        } else {
          clickButton(d, IDC_AN_DDNS_OK);
          doAndAnswer([&] { clickButton(d, IDC_AN_SAVE); }, 1, {}, "ddns-saved");
          clickButton(d, IDCANCEL);
        }
      };
      if (c.dialog == IDD_DLG_ATM_CONFIG) {
        boxes_.menuAnswers.push_back(ID_MENU_ATM);
        ASSERT_TRUE(rw::clickItem(main, IDC_BTN_OTHER));
      } else if (c.dialog == IDD_DLG_ADVANCE_NET_CONFIG) {
        ASSERT_NO_FATAL_FAILURE(showTab(host, 0, host.m_subDlgDeviceCfg));
        clickButton(host.m_subDlgDeviceCfg, IDC_DC_ADVANCED_NET);
      } else {
        CSubDlgChanCfg& page = host.m_subDlgChanCfg;
        ASSERT_NO_FATAL_FAILURE(showTab(host, 1, page));
        if (c.dialog == IDD_DLG_REMOTE_RECORD_SCHEDULE) ASSERT_NO_FATAL_FAILURE(tickByClick(page, IDC_CC_RECORD_ON, true));
        clickButton(page, c.dialog == IDD_DLG_REMOTE_RECORD_SCHEDULE ? IDC_CC_RECORD_SCHEDULE : IDC_CC_SHOW_STRING);
      }
      ASSERT_TRUE(waitFor([&] { return ran && (shownDialog.isNull() || !shownDialog->isVisible()); }, 20000))
          << "the dialog opens and closes";
      boxes_.onModal.erase(c.dialog);
      if (c.dialog == IDD_DLG_REMOTE_RECORD_SCHEDULE) {
        clickButton(host.m_subDlgChanCfg, IDC_CC_SET_CHANNEL);
        doAndAnswer([&] { clickButton(host, IDC_BTN_SAVE_PARAM); }, 1, {}, "schedule-saved");
      }
      EXPECT_EQ(onDevice(0), stored[0]);
      EXPECT_EQ(onDevice(1), stored[1]);
    }
  });
}

INSTANTIATE_TEST_SUITE_P(Dialogs, ShownItemChange, ::testing::Range<size_t>(0, std::size(kShownItemDialogs)),
                         [](const ::testing::TestParamInfo<size_t>& i) { return kShownItemDialogs[i.param].name; });

// A text position beyond its 16-bit field, typed into the OSD text dialog and sent by 确定: the
// range box, nothing sent; the largest position arrives whole.
TEST_F(RealWindowConfigKeys, AnOsdTextPositionBeyondItsFieldIsRefusedAndNothingIsSent) {
  using namespace mvnet::chanrec;
  startWithAlarms();
  auto positionOnDevice = [&] {
    const auto r = sim_->record(0, MVNET_GET_SHOWSTRING_V30, 1);
    const size_t at = showStringArea(0) + kSsX;
    return r.size() > at + 1 ? r[at] | r[at + 1] << 8 : -1;
  };
  inRemoteConfig([&](CMirovarDlg&, CDlgRemoteCfg& host) {
    const int before = positionOnDevice();
    bool ran = false;
    QPointer<QWidget> shown;
    boxes_.onModal[IDD_DLG_REMOTE_SHOW_STRING] = [&](CDialog& d) {
      ran = true;
      shown = d.widget();
      struct EndLeftOpen {
        CDialog& d;
        ~EndLeftOpen() {
          if (!d.ended()) d.EndDialog(IDCANCEL);
        }
      } endLeftOpen{d};
      ASSERT_TRUE(waitFor([&] { return x11::inputFocus() == xid(d.widget()); }, 5000));
      ASSERT_NO_FATAL_FAILURE(tickByClick(d, IDC_SS_SHOW, true));
      auto typeX = [&](const std::string& value) {
        clickAt(centreOf(d.GetDlgItem(IDC_SS_X)));
        ASSERT_TRUE(focusIn(d.GetDlgItem(IDC_SS_X)));
        x11::keys("ctrl+a");
        x11::type(value);
        ASSERT_TRUE(waitFor([&] { return text(d, IDC_SS_X) == value; }, 5000)) << text(d, IDC_SS_X);
      };
      ASSERT_NO_FATAL_FAILURE(typeX("70000"));
      const auto asked = doAndAnswer([&] { clickButton(d, IDC_SS_OK); }, 1, {"Return"}, "osd-position-refused");
      ASSERT_EQ(asked.size(), 1u) << "the range box";
      EXPECT_NE(asked[0].find("65535"), std::string::npos) << asked[0];
      EXPECT_FALSE(d.ended()) << "the dialog stays for the value to be mended";
      EXPECT_EQ(positionOnDevice(), before) << "a refused position sends nothing";
      ASSERT_NO_FATAL_FAILURE(typeX("65535"));
      clickButton(d, IDC_SS_OK);
      EXPECT_TRUE(waitFor([&] { return positionOnDevice() == 65535; }, 5000)) << positionOnDevice();
      clickButton(d, IDC_SS_CANCEL);
    };
    CSubDlgChanCfg& page = host.m_subDlgChanCfg;
    ASSERT_NO_FATAL_FAILURE(showTab(host, 1, page));
    clickButton(page, IDC_CC_SHOW_STRING);
    ASSERT_TRUE(waitFor([&] { return ran && (shown.isNull() || !shown->isVisible()); }, 20000));
    boxes_.onModal.erase(IDD_DLG_REMOTE_SHOW_STRING);
  });
}

const char kIpPaneQuestion[] = "页面上的修改还没有用“保存”保存";
const char kDiskPaneQuestion[] = "页面上的修改还没有用“设置”保存";

// Two recorders, device 0 logged in, the main window up with the configuration pane `button`
// shown; `body` uses it.
class PaneDeviceChange : public RealWindowConfigKeys {
 protected:
  void inPane(UINT button, const std::function<void(CMirovarDlg&, CTreeCtrl&)>& body) {
    auto first = testsupport::simDevice("sim", 4);
    first.disks = disks_;
    first.ipChannels = ipChannels_;
    start({first, testsupport::simDevice("second", 4)});
    mwtest::namedSimEntry(0, sim_->port(0));
    mwtest::namedSimEntry(1, sim_->port(1));
    mwtest::runMainWindow(boxes_, mwtest::closedPortCommandLine(), [&](CMirovarDlg& dlg) {
      ASSERT_TRUE(waitFor([&] { return x11::window(xid(dlg.widget())).viewable; }, 5000));
      x11::parkPointer();
      ASSERT_NO_FATAL_FAILURE(loginByClick(dlg));
      ASSERT_NO_FATAL_FAILURE(openPane(dlg, button));
      body(dlg, mwtest::fields(dlg).m_treeDevice);
    });
  }
  // A click through the server on a channel item of device 0: chosen, and nothing asked.
  static void clickOwnChannel(CMirovarDlg& dlg, CTreeCtrl& tree, int channel) {
    // The device's channels shown, as its expand button shows them.
    tree.Expand(dlg.FindDeviceItem(0), TVE_EXPAND);
    mfc::processEvents(50);
    HTREEITEM item = dlg.FindChanItem(0, channel);
    ASSERT_NE(item, nullptr);
    clickAt(treeItemPoint(tree, item));
    ASSERT_TRUE(waitFor([&] { return dlg.GetCurChanIndex() == channel; }, 5000)) << "the click chose no channel";
    mfc::processEvents(100);
  }
  int disks_ = 1;  // of device 0
  int ipChannels_ = 0;  // of device 0, each assigned to an IP device
};

// 禁用 pressed on an analogue row of the IP-access pane, then a channel of the same device clicked
// in the tree: the pane is not read again and keeps the change. Another device clicked: asked
// first, and 取消 keeps the change, the tree's selection and the current device. A right click on
// the other device asks too: 取消 opens no menu and changes nothing; 是 saves the change on the
// pane's device (and on no other), then the menu opens for the device clicked.
TEST_F(PaneDeviceChange, TheIpAccessPaneKeepsItsChangesThroughTreeClicksAndAsksBeforeAnotherDevice) {
  inPane(IDC_CA_IP_ACCESS, [&](CMirovarDlg& dlg, CTreeCtrl& tree) {
    CDlgIPAccessCfg& pane = *dlg.ipAccessPane();
    auto& rows = *static_cast<CListCtrl*>(pane.GetDlgItem(IDC_IA_LIST));
    ASSERT_TRUE(waitFor([&] { return rows.GetItemCount() > 1 && rows.GetItemText(1, 5) == "是"; }, 5000));
    clickAt(listRowPoint(rows, 1));
    ASSERT_TRUE(waitFor([&] { return text(pane, IDC_IA_ENABLE) == "禁用"; }, 5000));
    clickAt(centreOf(pane.GetDlgItem(IDC_IA_ENABLE)));
    ASSERT_TRUE(waitFor([&] { return rows.GetItemText(1, 5) == "否"; }, 5000));

    ASSERT_NO_FATAL_FAILURE(clickOwnChannel(dlg, tree, 0));
    EXPECT_EQ(rows.GetItemText(1, 5), "否") << "a click on the pane's own device read the pane again";
    EXPECT_TRUE(boxes_.boxes.empty()) << boxes_.boxTexts().front();
    const HTREEITEM chosen = tree.GetSelectedItem();

    auto unchanged = [&](const char* how) {
      EXPECT_EQ(tree.GetSelectedItem(), chosen) << how;
      EXPECT_EQ(dlg.GetCurDeviceIndex(), 0) << how;
      EXPECT_EQ(rows.GetItemText(1, 5), "否") << how;
      EXPECT_TRUE(pane.Changed()) << how;
    };
    const QPoint other = treeItemPoint(tree, dlg.FindDeviceItem(1));
    auto asked = doAndAnswer([&] { clickAt(other); }, 1, {"Escape"}, "ip-pane-device-question");
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_NE(asked[0].find(kIpPaneQuestion), std::string::npos) << asked[0];
    unchanged("after the click");
    EXPECT_LT(g_DeviceTable[1].loginId, 0) << "the click that was called off logged in";

    asked = doAndAnswer([&] { clickAt(other, 3); }, 1, {"Escape"}, "ip-pane-right-click-question");
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_NE(asked[0].find(kIpPaneQuestion), std::string::npos) << asked[0];
    unchanged("after the right click");
    EXPECT_TRUE(boxes_.menus.empty()) << "a menu opened for a device the user stayed off";

    // 是: the question, the reboot warning, the saved message.
    sim_->clearConfigWrites(0);
    sim_->clearConfigWrites(1);
    asked = doAndAnswer([&] { clickAt(other, 3); }, 3, {"y", "Return", "Return"}, "ip-pane-right-click-save");
    ASSERT_EQ(asked.size(), 3u) << ::testing::PrintToString(asked);
    EXPECT_EQ(asked[2], "IPC配置设置成功!请刷新!");
    const auto rec = sim_->record(0, MVNET_GET_IPPARACFG_V31, 0);
    ASSERT_GT(rec.size(), offsetof(MVNET_IPPARACFG_V31, analogEnable) + 1);
    EXPECT_EQ(rec[offsetof(MVNET_IPPARACFG_V31, analogEnable) + 1], 0);
    EXPECT_TRUE(sim_->configWrites(1).empty()) << "the other device got the pane's change";
    EXPECT_TRUE(waitFor([&] { return boxes_.menus.size() == 1; }, 5000)) << "no menu after 是";
    EXPECT_EQ(dlg.GetCurDeviceIndex(), 1);
    EXPECT_EQ(tree.GetSelectedItem(), dlg.FindDeviceItem(1));
    EXPECT_FALSE(pane.Changed());
  });
}

// A channel unticked in the disk pane's group list (not sent), then another channel of the same
// device clicked in the tree: the tick stays off. Another device clicked: asked first; 取消 keeps
// the tick and the device, 是 sends the group record to the pane's device and to no other.
TEST_F(PaneDeviceChange, TheDiskPaneKeepsItsTicksThroughTreeClicksAndSendsThemOnYes) {
  inPane(IDC_CA_HARDDISK, [&](CMirovarDlg& dlg, CTreeCtrl& tree) {
    CDlgHardDiskCfg& pane = *dlg.hardDiskPane();
    auto& channels = *static_cast<CListCtrl*>(pane.GetDlgItem(IDC_HD_CHANNELS));
    ASSERT_TRUE(waitFor([&] { return channels.GetItemCount() > 1; }, 5000));
    const int channel = static_cast<int>(channels.GetItemData(1));
    ASSERT_TRUE(channels.GetCheck(1)) << "the group records channel " << channel;
    clickAt(listRowPoint(channels, 1));
    ASSERT_TRUE(waitFor([&] { return !channels.GetCheck(1); }, 5000));

    ASSERT_NO_FATAL_FAILURE(clickOwnChannel(dlg, tree, 1));
    EXPECT_FALSE(channels.GetCheck(1)) << "a click on the pane's own device read the pane again";
    EXPECT_TRUE(boxes_.boxes.empty());
    const HTREEITEM chosen = tree.GetSelectedItem();

    const QPoint other = treeItemPoint(tree, dlg.FindDeviceItem(1));
    auto asked = doAndAnswer([&] { clickAt(other); }, 1, {"Escape"}, "disk-pane-device-question");
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_NE(asked[0].find(kDiskPaneQuestion), std::string::npos) << asked[0];
    EXPECT_EQ(tree.GetSelectedItem(), chosen);
    EXPECT_EQ(dlg.GetCurDeviceIndex(), 0);
    EXPECT_FALSE(channels.GetCheck(1));

    sim_->clearConfigWrites(0);
    sim_->clearConfigWrites(1);
    asked = doAndAnswer([&] { clickAt(other); }, 2, {"y", "Return"}, "disk-pane-device-save");
    ASSERT_EQ(asked.size(), 2u) << ::testing::PrintToString(asked);
    EXPECT_EQ(asked[1], "保存参数成功,请重启!");
    const auto rec = sim_->record(0, MVNET_GET_HDGROUP_CFG, 0);
    ASSERT_GE(rec.size(), sizeof(MVNET_HDGROUP_CFG));
    EXPECT_EQ(reinterpret_cast<const MVNET_HDGROUP_CFG*>(rec.data())->groups[0].channels[channel], 0);
    EXPECT_TRUE(sim_->configWrites(1).empty()) << "the other device got the pane's ticks";
    EXPECT_TRUE(waitFor([&] { return dlg.GetCurDeviceIndex() == 1; }, 5000));
  });
}

// 浏览 of the upgrade asks the chooser for the first drive's folder, and the path chosen (in drive
// form) goes into 升级文件. During the upgrade the user types into 升级文件: the poll's ticks
// that follow leave the typed text.
TEST_F(RealWindowConfigKeys, TheUpgradesPollLeavesWhatTheUserTypesIntoTheFile) {
  QTemporaryDir root;
  ASSERT_TRUE(root.isValid());
  win::drives::clear();
  win::drives::set('C', root.path().toStdString());
  mvdevsim::FirmwarePack pack;
  pack.deviceType = 3;
  pack.version = 4 << 16 | 2;
  pack.payload.assign(9000, 0xA5);
  const auto bytes = mvdevsim::writeFirmwarePack(pack);
  std::ofstream(root.filePath("fw.pack").toStdString(), std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  start({testsupport::simDevice("sim", 4)});
  mwtest::namedSimEntry(0, sim_->port(0));
  sim_->setUpgradeStepMs(0, 60000);  // the device stays upgrading until told otherwise
  LOCAL_SETTINGS.showSuccessLog = 1;
  mwtest::runMainWindow(boxes_, mwtest::closedPortCommandLine(), [&](CMirovarDlg& dlg) {
    ASSERT_TRUE(waitFor([&] { return x11::window(xid(dlg.widget())).viewable; }, 5000));
    x11::parkPointer();
    ASSERT_NO_FATAL_FAILURE(loginByClick(dlg));
    CListCtrl& log = mwtest::fields(dlg).m_listOperation;
    auto polls = [&] {
      int n = 0;
      for (int r = 0; r < log.GetItemCount(); ++r) n += log.GetItemText(r, 3).Find("MVNET_GetUpgradeProgress") == 0;
      return n;
    };
    bool ran = false;
    boxes_.onModal[IDD_DLG_UPGRADE] = [&](CDialog& d) {
      ran = true;
      auto& up = static_cast<CDlgUpgrade&>(d);
      [&] {
        boxes_.fileAnswers.push_back("C:\\fw.pack");
        clickAt(centreOf(d.GetDlgItem(IDC_UG_BROWSE)));
        ASSERT_TRUE(waitFor([&] { return text(d, IDC_UG_FILE) == "C:\\fw.pack"; }, 5000)) << text(d, IDC_UG_FILE);
        ASSERT_EQ(boxes_.fileRequests.size(), 1u);
        EXPECT_EQ(boxes_.fileRequests[0].initialDir, "C:\\") << "the chooser opens on the first drive";
        clickAt(centreOf(d.GetDlgItem(IDC_UG_UPGRADE)));
        ASSERT_TRUE(waitFor([&] { return up.m_bUpgrading && polls() > 0; }, 10000));
        ASSERT_NO_FATAL_FAILURE(clickWithPointer(d.GetDlgItem(IDC_UG_FILE)));
        x11::keys("End");
        x11::type("NEXT");
        ASSERT_TRUE(waitFor([&] { return text(d, IDC_UG_FILE) == "C:\\fw.packNEXT"; }, 5000)) << text(d, IDC_UG_FILE);
        const int before = polls();
        ASSERT_TRUE(waitFor([&] { return polls() >= before + 2; }, 10000)) << "the poll stopped";
        EXPECT_EQ(text(d, IDC_UG_FILE), "C:\\fw.packNEXT") << "the poll wrote over the typed text";
        EXPECT_EQ(text(d, IDC_UG_STATUS), "状态：正在升级设备，请等待......");
        screenShot("upgrade-typed-during-poll");
      }();
      // The device reports a failure: the upgrade ends and 退出 closes the dialog.
      sim_->setUpgradeOutcome(0, 3);
      waitFor([&] { return !up.m_bUpgrading; }, 10000);
      d.EndDialog(IDCANCEL);
    };
    boxes_.menuAnswers.push_back(ID_MENU_UPGRADE);
    ASSERT_TRUE(rw::clickItem(dlg, IDC_BTN_MANAGE));
    EXPECT_TRUE(waitFor([&] { return ran; }, 5000));
  });
  win::drives::reload();
}

// Space held 2 s on a record channel of an alarm input's handling ticks it once, and the page
// stores the tick it shows: the device's input records that channel after 确定 and 保存参数.
TEST_F(RealWindowConfigKeys, SpaceHeldOnAnAlarmRecordChannelStoresTheTickItShows) {
  startWithAlarms();
  using namespace mvnet::portrec;
  const auto before = sim_->record(0, MVNET_GET_ALARMINCFG_V30, 0);
  ASSERT_GT(before.size(), kAiRecord + 1);
  bool shown = before[kAiRecord] != 0;
  inRemoteConfig([&](CMirovarDlg&, CDlgRemoteCfg& host) {
    CSubDlgAlarmCfg& page = host.m_subDlgAlarmCfg;
    ASSERT_NO_FATAL_FAILURE(showTab(host, 3, page));
    ASSERT_NO_FATAL_FAILURE(tick(page, IDC_AC_HANDLING_ON));
    bool ran = false;
    boxes_.onModal[IDD_DLG_REMOTE_ALARM_IN_HANDLE] = [&](CDialog& d) {
      ran = true;
      auto* tree = static_cast<CTreeCtrl*>(d.GetDlgItem(IDC_AH_RECORD_TREE));
      HTREEITEM first = tree->GetRootItem();
      ASSERT_NE(first, nullptr);
      ASSERT_EQ(tree->GetCheck(first) != FALSE, shown);
      // A click on the label: the tree has the keyboard on that channel.
      RECT r{};
      ASSERT_TRUE(tree->GetItemRect(first, &r, TRUE));
      const QPoint at = tree->widget()->mapToGlobal(QPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2));
      x11::click(at.x(), at.y());
      x11::parkPointer();
      // The click on the label toggles the box too, at its release.
      ASSERT_TRUE(waitFor([&] { return focusIn(tree) && tree->GetSelectedItem() == first && (tree->GetCheck(first) != FALSE) != shown; }, 5000));
      const bool clicked = !shown;
      ASSERT_TRUE(holdAndAnswer("space", VK_SPACE, "Return").empty());
      shown = tree->GetCheck(first) != FALSE;
      EXPECT_NE(shown, clicked) << "a held Space toggles the box once";
      screenShot("alarm-record-held-space");
      ASSERT_TRUE(rw::clickItem(d, IDC_AH_OK));
    };
    ASSERT_TRUE(rw::clickItem(page, IDC_AC_HANDLING));
    ASSERT_TRUE(ran);
    ASSERT_TRUE(rw::clickItem(page, IDC_AC_IN_OK));
    doAndAnswer([&] { rw::clickItem(host, IDC_BTN_SAVE_PARAM); }, 1, {"Return"}, "alarm-record-saved");
  });
  const auto after = sim_->record(0, MVNET_GET_ALARMINCFG_V30, 0);
  ASSERT_GT(after.size(), kAiRecord + 1);
  EXPECT_EQ(after[kAiRecord] != 0, shown) << "the device records what the box showed";
}

// Enter held 2 s in the main window's menu dialogs does the dialog's action once: one arming, one
// text sent, a format question that stays open for its answer (取消: nothing formats), and one JPEG
// capture of a channel (one request, one file). Each box the action shows stays open until it is
// answered after the release.
TEST_F(RealWindowConfigKeys, EnterHeldInTheMenuDialogsActsOnce) {
  auto nvr = testsupport::simDevice("sim", 4);
  nvr.disks = 1;
  start({nvr});
  mwtest::namedSimEntry(0, sim_->port(0));
  // The pictures' folder, C:\Pictures.
  const auto c = std::filesystem::temp_directory_path() / ("mv_rw_keys_jpeg_" + std::to_string(::getpid()));
  std::filesystem::remove_all(c);
  std::filesystem::create_directories(c / "Pictures");
  win::drives::set('C', c.string());
  std::snprintf(LOCAL_SETTINGS.pictureDir, sizeof(LOCAL_SETTINGS.pictureDir), "C:\\Pictures");
  auto pictures = [&] {
    size_t n = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(c / "Pictures")) ++n;
    return n;
  };
  auto focusByPointer = [&](CDialog& d, UINT id) { ASSERT_NO_FATAL_FAILURE(clickWithPointer(d.GetDlgItem(id))); };
  const struct {
    const char* name;
    UINT button, menu, dialog, exit;  // button 0: the menu of the device's second channel in the tree
    std::function<void(CDialog&)> before;  // gives the keyboard to where Enter is held
    std::vector<std::string> boxes;         // the boxes answered after the release
    std::function<void(CDialog&)> after;    // the device saw one action
  } cases[] = {
      {"arming: Enter in the tree", IDC_BTN_MANAGE, ID_MENU_FORTIFY, IDD_DLG_FORTIFY, IDC_FT_EXIT,
       [&](CDialog& d) {
         auto& f = static_cast<CDlgFortify&>(d);
         RECT r{};
         ASSERT_TRUE(f.m_tree.GetItemRect(f.m_tree.GetRootItem(), &r, TRUE));
         const QPoint at = f.m_tree.widget()->mapToGlobal(QPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2));
         x11::click(at.x(), at.y());
         x11::parkPointer();
         ASSERT_TRUE(waitFor([&] { return focusIn(&f.m_tree); }, 5000));
       },
       {"布防撤防完成!"},
       [&](CDialog&) {
         EXPECT_EQ(simEvents(mvdevsim::Event::AlarmChanOpened), 1);
         EXPECT_EQ(simEvents(mvdevsim::Event::AlarmChanClosed), 0);
         EXPECT_EQ(sim_->armedLinks(0), 1) << "left armed";
       }},
      {"transparent serial: Enter in the text (发送)", IDC_BTN_OTHER, ID_MENU_SERIAL_TRANS, IDD_DLG_SERIAL_TRANS,
       IDC_ST_EXIT,
       [&](CDialog& d) {
         EXPECT_EQ(doAndAnswer([&] { rw::clickItem(d, IDC_ST_START); }, 1, {"Return"}, "serial-started"),
                   std::vector<std::string>{"success to start!"});
         typeInto(d, IDC_ST_TEXT, "held");
         focusByPointer(d, IDC_ST_TEXT);
       },
       {"success to send!"},
       [&](CDialog& d) {
         EXPECT_EQ(sim_->serialReceived(0).size(), 1u);
         doAndAnswer([&] { rw::clickItem(d, IDC_ST_STOP); }, 1, {"Return"}, "serial-stopped");
       }},
      {"format: Enter on 格式化", IDC_BTN_MANAGE, ID_MENU_FORMAT, IDD_DLG_FORMAT_HD, IDC_FH_EXIT,
       [&](CDialog& d) {
         // Tab to the button (a click would press it).
         for (int i = 0; i < 8 && CWnd::GetFocus() != d.GetDlgItem(IDC_FH_FORMAT); ++i) {
           x11::keys("Tab");
           waitFor([&] { return CWnd::GetFocus() == d.GetDlgItem(IDC_FH_FORMAT); }, 300);
         }
         ASSERT_TRUE(focusIn(d.GetDlgItem(IDC_FH_FORMAT)));
       },
       {"确定要格式化硬盘?"},
       [&](CDialog&) { EXPECT_EQ(sim_->formatsRunning(0), 0) << "a repeat answered the question"; }},
      {"JPEG capture: Enter on 抓图", 0, ID_MENU_JPEG, IDD_DLG_JPEG_SNATCH, IDC_JS_CANCEL,
       [&](CDialog& d) {
         x11::parkPointer();
         for (int i = 0; i < 6 && CWnd::GetFocus() != d.GetDlgItem(IDC_JS_CAPTURE); ++i) {
           x11::keys("Tab");
           waitFor([&] { return CWnd::GetFocus() == d.GetDlgItem(IDC_JS_CAPTURE); }, 300);
         }
         ASSERT_TRUE(focusIn(d.GetDlgItem(IDC_JS_CAPTURE)));
       },
       {"JPEG capture succ C:\\Pictures\\JPEG_"},
       [&](CDialog&) {
         int captures = 0;
         for (const auto& e : sim_->events(0))
           captures += e.kind == mvdevsim::Event::DeviceRequest &&
                       e.command == static_cast<uint32_t>(mvnet::proto::DeviceOp::CaptureJpeg);
         EXPECT_EQ(captures, 1) << "captures asked for";
         EXPECT_EQ(pictures(), 1u) << "pictures saved";
       }},
  };
  mwtest::runMainWindow(boxes_, mwtest::closedPortCommandLine(), [&](CMirovarDlg& dlg) {
    ASSERT_TRUE(waitFor([&] { return x11::window(xid(dlg.widget())).viewable; }, 5000));
    x11::parkPointer();
    ASSERT_NO_FATAL_FAILURE(loginByClick(dlg));
    for (const auto& c : cases) {
      SCOPED_TRACE(c.name);
      sim_->clearEvents(0);
      useMenuDialog(dlg, c.button, c.menu, c.dialog, [&](CDialog& d) {
        ASSERT_TRUE(waitFor([&] { return x11::inputFocus() == xid(d.widget()); }, 5000));
        ASSERT_NO_FATAL_FAILURE(c.before(d));
        // 取消 (Esc) to a question; Return takes the box of a done action.
        const std::string answer = c.boxes.front().find('?') != std::string::npos ? "Escape" : "Return";
        const auto asked = holdAndAnswer("Return", VK_RETURN, answer);
        EXPECT_EQ(asked.size(), c.boxes.size()) << ::testing::PrintToString(asked);
        for (size_t i = 0; i < std::min(asked.size(), c.boxes.size()); ++i) {
          // The box may break a long path with zero-width spaces; the text read is without them.
          std::string said = asked[i];
          for (size_t at; (at = said.find("\u200B")) != std::string::npos;) said.erase(at, 3);
          EXPECT_EQ(said.rfind(c.boxes[i], 0), 0u) << said;
        }
        ASSERT_NO_FATAL_FAILURE(c.after(d));
        EXPECT_TRUE(d.IsWindowVisible()) << "the hold ended the dialog";
        ASSERT_TRUE(rw::clickItem(d, c.exit));
      });
    }
  });
  win::drives::reload();
  std::filesystem::remove_all(c);
}

// NFS配置 with a wrong address typed, another disk chosen in the dropped 磁盘号 list by Down and
// Return: the address box comes once, and the one Return that closes it does nothing else (neither
// a second choice in the list nor 确定, either of which checks the address again and shows the box
// a second time, nor a save).
TEST_F(RealWindowConfigKeys, TheReturnThatClosesTheNfsAddressBoxIsTheBoxsAlone) {
  start({testsupport::simDevice("sim", 4)});
  mwtest::namedSimEntry(0, sim_->port(0));
  inRemoteConfig([&](CMirovarDlg&, CDlgRemoteCfg& host) {
    CSubDlgDeviceCfg& device = host.m_subDlgDeviceCfg;
    ASSERT_NO_FATAL_FAILURE(showTab(host, 0, device));
    bool ran = false;
    QPointer<QWidget> nfs;
    std::vector<std::string> asked;
    int disk = -1;
    boxes_.onModal[IDD_DLG_NET_DISK_CFG] = [&](CDialog& d) {
      ran = true;
      nfs = d.widget();
      ASSERT_TRUE(waitFor([&] { return x11::inputFocus() == xid(d.widget()); }, 5000));
      ASSERT_NO_FATAL_FAILURE(clickWithPointer(d.GetDlgItem(IDC_ND_IP)));
      x11::keys("ctrl+a");
      x11::type("999.1.1.1");
      ASSERT_TRUE(waitFor([&] { return text(d, IDC_ND_IP) == "999.1.1.1"; }, 5000)) << text(d, IDC_ND_IP);
      auto* list = qobject_cast<QComboBox*>(d.GetDlgItem(IDC_ND_DISK)->widget());
      ASSERT_NE(list, nullptr);
      clickAt(centreOf(d.GetDlgItem(IDC_ND_DISK)));
      ASSERT_TRUE(waitFor([&] { return list->view()->window()->isVisible(); }, 5000)) << "the click dropped no list";
      asked = pressAndAnswer("Down Return", 1, {"Return"}, "nfs-address-box");
      ASSERT_TRUE(waitFor([&] { return x11::inputFocus() == xid(d.widget()); }, 5000));
      disk = static_cast<CComboBox*>(d.GetDlgItem(IDC_ND_DISK))->GetCurSel();
      x11::keys("Escape");
    };
    clickAt(centreOf(device.GetDlgItem(IDC_DC_NET_DISK)));
    EXPECT_TRUE(waitFor([&] { return ran && (nfs.isNull() || !nfs->isVisible()); }, 15000)) << "Esc closes NFS配置";
    EXPECT_EQ(asked, std::vector<std::string>{"IP地址有误"});
    EXPECT_EQ(disk, 0) << "the refused choice goes back";
    for (const auto& w : sim_->configWrites(0)) EXPECT_NE(w.command, MVNET_SET_NET_DISKCFG) << "a save was sent";
  });
}

// --- what the user typed and the page's button has not taken -------------------------------------

// The user's typing at a control, replacing its text, through the server.
void typeOver(CWnd* edit, const std::string& value) {
  QWidget* w = edit->widget();
  const QPoint at = w->mapToGlobal(w->rect().center());
  x11::click(at.x(), at.y());
  x11::parkPointer();
  waitFor([&] { return QApplication::focusWidget() == w; }, 5000);
  x11::keys("ctrl+a");
  x11::type(value);
  waitFor([&] { return edit->GetWindowTextString() == CString(value.c_str()); }, 5000);
}
const char kNotApplied[] = "页面上的修改还没有按“";
// Where a person clicks a check box: on its box.
QPoint checkBoxPoint(CWnd* check) { return check->widget()->mapToGlobal(QPoint(8, check->widget()->height() / 2)); }

// A name typed and not applied on the device page (a tab turn and back) and on the channel page
// (another device clicked in the tree): the question names the page's own button before the page is
// filled again. 是 applies it as that button does (and, where the change would drop it, the next
// question saves it); 否 drops it; 取消 stays with the typing and asks nothing more.
TEST_F(RealWindowConfigKeys, TypingNotAppliedIsAskedForBeforeThePageIsFilledAgain) {
  mvdevsim::DeviceConfig first = testsupport::simDevice("sim", 4), second = testsupport::simDevice("second", 4);
  start({first, second});
  mwtest::namedSimEntry(0, sim_->port(0));
  mwtest::namedSimEntry(1, sim_->port(1));
  inRemoteConfig([&](CMirovarDlg& dlg, CDlgRemoteCfg& host) {
    auto& tree = mwtest::fields(dlg).m_treeDevice;
    auto clickDevice = [&](int d) { clickAt(treeItemPoint(tree, dlg.FindDeviceItem(d))); };
    auto deviceName = [&](size_t d) {
      const auto r = sim_->record(d, MVNET_GET_DEVICECFG, 0);
      return std::string(reinterpret_cast<const char*>(r.data() + 4), strnlen(reinterpret_cast<const char*>(r.data() + 4), 32));
    };
    CSubDlgChanCfg& chan = host.m_subDlgChanCfg;
    auto channelName = [&](size_t d) {
      const auto r = sim_->record(d, MVNET_GET_PICCFG_V30, g_DeviceTable[d].startChannel + chan.currentChannel());
      const char* p = reinterpret_cast<const char*>(r.data() + mvnet::chanrec::kPicName);
      return std::string(p, strnlen(p, mvnet::chanrec::kPicNameSize));
    };
    const struct {
      const char* name;
      int tab;
      CDialog& page;
      UINT edit;
      const char* button;
      std::function<void()> reload, back;
      std::function<bool()> reloaded;
      std::function<std::string()> onDevice;  // what device 0 holds
      size_t savedBoxes;  // the boxes 是 brings: the question, and where it would drop, saving
    } cases[] = {
        {"device page, tab turn", 0, host.m_subDlgDeviceCfg, IDC_DC_NAME, "确定",
         [&] { x11::keys("ctrl+Tab"); },
         [&] {
           x11::keys("ctrl+shift+Tab");
           waitFor([&] { return host.m_subDlgDeviceCfg.IsWindowVisible() != FALSE; }, 5000);
         },
         [&] { return host.currentTab() == 1; }, [&] { return deviceName(0); }, 1},
        {"channel page, another device", 1, chan, IDC_CC_NAME, "设置当前通道", [&] { clickDevice(1); },
         [&] {
           clickDevice(0);
           waitFor([&] { return chan.cachedDeviceIndex() == 0; }, 5000);
         },
         [&] { return dlg.GetCurDeviceIndex() == 1 && chan.cachedDeviceIndex() == 1; }, [&] { return channelName(0); }, 3},
    };
    for (const auto& c : cases) {
      ASSERT_NO_FATAL_FAILURE(showTab(host, c.tab, c.page));
      for (const std::string answer : {"y", "n", "Escape"}) {
        SCOPED_TRACE(std::string(c.name) + ", answered " + answer);
        const std::string before = c.onDevice();
        const std::string typed = "typed" + answer.substr(0, 1), shownBefore = text(c.page, c.edit);
        typeOver(c.page.GetDlgItem(c.edit), typed);
        ASSERT_EQ(text(c.page, c.edit), typed);
        const size_t boxes = answer == "y" ? c.savedBoxes : 1;
        const auto asked = doAndAnswer(c.reload, boxes, {answer, "y"}, std::string("not-applied-") + c.name + "-" + answer);
        ASSERT_EQ(asked.size(), boxes) << ::testing::PrintToString(asked);
        EXPECT_NE(asked[0].find(std::string(kNotApplied) + c.button + "”应用"), std::string::npos) << asked[0];
        if (answer == "Escape") {
          EXPECT_FALSE(c.reloaded());
          EXPECT_EQ(host.currentTab(), c.tab);
          EXPECT_EQ(dlg.GetCurDeviceIndex(), 0);
          EXPECT_EQ(text(c.page, c.edit), typed) << "取消 keeps the typing";
          EXPECT_EQ(c.onDevice(), before);
          typeOver(c.page.GetDlgItem(c.edit), shownBefore);  // as shown: nothing left to ask about
          continue;
        }
        EXPECT_TRUE(waitFor(c.reloaded, 5000));
        c.back();
        if (answer == "y") {
          EXPECT_EQ(text(c.page, c.edit), typed) << "是 applied it";
          if (c.savedBoxes == 1)  // nothing dropped it: 保存参数 sends it
            doAndAnswer([&] { rw::clickItem(host, IDC_BTN_SAVE_PARAM); }, 1, {}, "not-applied-saved");
          EXPECT_EQ(c.onDevice(), typed);
        } else {
          EXPECT_EQ(text(c.page, c.edit), c.onDevice()) << "否 dropped it";
          EXPECT_EQ(c.onDevice(), "typedy");
        }
      }
    }
  });
}

// A channel name typed and not applied on the channel page, then another channel of the same
// device chosen in the tree by a click and by an arrow: the question comes while the tree still
// highlights the page's channel. 取消 leaves the tree's selection, the current channel and the page
// on that channel with the typing; 是 applies it to that channel, 否 drops it, and both show the
// channel chosen. Whatever the answer, the page shows the channel the tree highlights, and
// 保存参数 stores to the device the names 是 applied, each on its own channel.
TEST_F(RealWindowConfigKeys, AnotherChannelInTheTreeAsksFirstAndThePageStaysOnTheHighlightedChannel) {
  start({testsupport::simDevice("sim", 4)});
  mwtest::namedSimEntry(0, sim_->port(0));
  inRemoteConfig([&](CMirovarDlg& dlg, CDlgRemoteCfg& host) {
    auto& tree = mwtest::fields(dlg).m_treeDevice;
    CSubDlgChanCfg& page = host.m_subDlgChanCfg;
    ASSERT_NO_FATAL_FAILURE(showTab(host, 1, page));
    auto nameOnDevice = [&](int k) {
      const auto r = sim_->record(0, MVNET_GET_PICCFG_V30, g_DeviceTable[0].startChannel + k);
      const char* p = reinterpret_cast<const char*>(r.data() + mvnet::chanrec::kPicName);
      return std::string(p, strnlen(p, mvnet::chanrec::kPicNameSize));
    };
    // The device's channels shown, as its expand button shows them; channel 0 clicked: nothing asked.
    tree.Expand(dlg.FindDeviceItem(0), TVE_EXPAND);
    mfc::processEvents(50);
    auto asked = doAndAnswer([&] { clickAt(treeItemPoint(tree, dlg.FindChanItem(0, 0))); }, 0, {}, "");
    ASSERT_TRUE(asked.empty()) << ::testing::PrintToString(asked);
    ASSERT_TRUE(waitFor([&] { return dlg.GetCurChanIndex() == 0 && page.currentChannel() == 0; }, 5000));
    std::string held[2] = {text(page, IDC_CC_NAME), ""};  // what each channel holds in the page
    // The steps: typed on the channel shown (or the typing kept), how the other channel is chosen
    // (a click, or Down from channel 0 with the tree holding the keyboard), the answer.
    const struct {
      bool type, byKey;
      const char* answer;
    } steps[] = {{true, false, "Escape"}, {false, true, "Escape"}, {false, true, "y"}, {true, false, "n"},
                 {true, false, "Escape"}, {false, true, "n"},      {true, false, "y"}};
    int shown = 0, n = 0;
    std::string typed;
    for (const auto& s : steps) {
      if (s.type) {
        typed = "cam" + std::to_string(11 + n++);
        typeOver(page.GetDlgItem(IDC_CC_NAME), typed);
        ASSERT_EQ(text(page, IDC_CC_NAME), typed);
      }
      SCOPED_TRACE(std::string(s.byKey ? "key " : "click ") + s.answer + " " + typed);
      const int other = 1 - shown;
      if (s.byKey) ASSERT_EQ(shown, 0) << "Down goes from channel 0 to channel 1";
      asked = doAndAnswer(
          [&] {
            if (s.byKey) x11::keys("Down");
            else clickAt(treeItemPoint(tree, dlg.FindChanItem(0, other)));
          },
          1, {s.answer}, std::string("channel-tree-") + s.answer);
      ASSERT_EQ(asked.size(), 1u) << ::testing::PrintToString(asked);
      EXPECT_NE(asked[0].find(std::string(kNotApplied) + "设置当前通道”应用"), std::string::npos) << asked[0];
      const bool moves = std::string(s.answer) != "Escape";
      if (std::string(s.answer) == "y") held[shown] = typed;
      if (moves) shown = other;
      ASSERT_TRUE(waitFor([&] { return page.currentChannel() == shown; }, 5000)) << page.currentChannel();
      if (held[shown].empty()) held[shown] = text(page, IDC_CC_NAME);  // first shown: as read
      EXPECT_EQ(tree.GetSelectedItem(), dlg.FindChanItem(0, shown)) << "the tree highlights the page's channel";
      EXPECT_EQ(dlg.GetCurChanIndex(), shown);
      EXPECT_EQ(text(page, IDC_CC_NAME), moves ? held[shown] : typed);
      ASSERT_TRUE(focusIn(&tree)) << "the keyboard stays in the tree";
    }
    doAndAnswer([&] { rw::clickItem(host, IDC_BTN_SAVE_PARAM); }, 1, {}, "channel-tree-saved");
    EXPECT_EQ(nameOnDevice(0), held[0]);
    EXPECT_EQ(nameOnDevice(1), held[1]);
    EXPECT_EQ(held[0], "cam11");
    EXPECT_EQ(held[1], "cam14");
  });
}

// A right click on another channel of the page's device asks as a left click does: 取消 opens no
// menu and leaves the tree, the current channel and the page on the page's channel with the typing;
// 否 drops it, the menu opens, and the page shows the channel the menu acts on.
TEST_F(RealWindowConfigKeys, ARightClickOnAnotherChannelAsksAndThePageFollowsTheHighlightedChannel) {
  start({testsupport::simDevice("sim", 4)});
  mwtest::namedSimEntry(0, sim_->port(0));
  inRemoteConfig([&](CMirovarDlg& dlg, CDlgRemoteCfg& host) {
    auto& tree = mwtest::fields(dlg).m_treeDevice;
    CSubDlgChanCfg& page = host.m_subDlgChanCfg;
    ASSERT_NO_FATAL_FAILURE(showTab(host, 1, page));
    tree.Expand(dlg.FindDeviceItem(0), TVE_EXPAND);
    mfc::processEvents(50);
    ASSERT_TRUE(doAndAnswer([&] { clickAt(treeItemPoint(tree, dlg.FindChanItem(0, 0))); }, 0, {}, "").empty());
    ASSERT_TRUE(waitFor([&] { return dlg.GetCurChanIndex() == 0 && page.currentChannel() == 0; }, 5000));
    typeOver(page.GetDlgItem(IDC_CC_NAME), "camR");
    boxes_.menus.clear();
    auto asked = doAndAnswer([&] { clickAt(treeItemPoint(tree, dlg.FindChanItem(0, 1)), 3); }, 1, {"Escape"},
                             "channel-rclick-cancel");
    ASSERT_EQ(asked.size(), 1u) << "a right click on another channel asked nothing";
    mfc::processEvents(200);
    EXPECT_TRUE(boxes_.menus.empty()) << "取消 opened the menu";
    EXPECT_EQ(tree.GetSelectedItem(), dlg.FindChanItem(0, 0));
    EXPECT_EQ(dlg.GetCurChanIndex(), 0);
    EXPECT_EQ(page.currentChannel(), 0);
    EXPECT_EQ(text(page, IDC_CC_NAME), "camR");
    asked = doAndAnswer([&] { clickAt(treeItemPoint(tree, dlg.FindChanItem(0, 1)), 3); }, 1, {"n"},
                        "channel-rclick-no");
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_TRUE(waitFor([&] { return boxes_.menus.size() == 1; }, 5000)) << "no menu after 否";
    EXPECT_TRUE(waitFor([&] { return page.currentChannel() == 1; }, 5000)) << "the page stayed on channel 0";
    EXPECT_EQ(tree.GetSelectedItem(), dlg.FindChanItem(0, 1));
    EXPECT_EQ(dlg.GetCurChanIndex(), 1);
  });
}

// An entry changed on the page and not applied, and another entry chosen with the arrow on the
// closed list: the exception type (a tick) and the user (a name). 是 applies it to the entry shown
// so far, 否 drops it, 取消 shows that entry again with the change; only what 是 applied reaches the
// device with 保存参数.
TEST_F(RealWindowConfigKeys, AnotherEntryChosenOnThePageAsksForItsChangesNotApplied) {
  auto device = testsupport::simDevice("sim", 4);
  device.alarmOut = 2;
  start({device});
  mwtest::namedSimEntry(0, sim_->port(0));
  inRemoteConfig([&](CMirovarDlg&, CDlgRemoteCfg& host) {
    CSubDlgExceptionCfg& exception = host.m_subDlgExceptionCfg;
    CSubDlgUserCfg& users = host.m_subDlgUserCfg;
    auto soundOf = [&](int type) {  // entry `type`'s 声音警告 bit as the device holds it
      return (mvnet::chanrec::rd32(sim_->record(0, MVNET_GET_EXCEPTIONCFG_V30, 0).data() + 4 + size_t(type) * 100) >> 1) & 1;
    };
    auto userName = [&](int user) {
      const auto r = sim_->record(0, MVNET_GET_USERCFG_V30, 0);
      const char* p = reinterpret_cast<const char*>(r.data() + mvnet::chanrec::userEntry(user));
      return std::string(p, strnlen(p, 16));
    };
    const struct {
      const char* name;
      int tab;
      CDialog& page;
      UINT combo;
      int entry;                          // the entry the change is made on
      std::function<void(const std::string&)> change;  // to a new value; "" undoes it
      std::function<std::string()> shown;  // the change as the page shows it
      std::function<std::string()> held;   // and as the device holds it
    } cases[] = {
        {"exception type", 5, exception, IDC_EX_TYPE, 0,
         [&](const std::string&) {  // a toggle
           const UINT was = exception.IsDlgButtonChecked(IDC_EX_SOUND);
           clickAt(checkBoxPoint(exception.GetDlgItem(IDC_EX_SOUND)));
           waitFor([&] { return exception.IsDlgButtonChecked(IDC_EX_SOUND) != was; }, 5000);
         },
         [&] { return std::to_string(exception.IsDlgButtonChecked(IDC_EX_SOUND)); },
         [&] { return std::to_string(soundOf(0)); }},
        {"user", 4, users, IDC_UC_USER, 1, [&](const std::string& v) { typeOver(users.GetDlgItem(IDC_UC_NAME), v); },
         [&] { return text(users, IDC_UC_NAME); }, [&] { return userName(1); }},
    };
    for (const auto& c : cases) {
      ASSERT_NO_FATAL_FAILURE(showTab(host, c.tab, c.page));
      auto* combo = static_cast<CComboBox*>(c.page.GetDlgItem(c.combo));
      // The list closed, with the keyboard: Down and Up choose.
      auto keysToTheList = [&] {
        if (QApplication::focusWidget() == combo->widget()) return true;
        auto* list = qobject_cast<QComboBox*>(combo->widget());
        if (list == nullptr) return false;
        clickAt(centreOf(combo));
        waitFor([&] { return list->view()->isVisible(); }, 5000);
        x11::keys("Escape");
        return waitFor([&] { return !list->view()->isVisible(); }, 5000) && focusIn(combo);
      };
      ASSERT_TRUE(keysToTheList());
      // An arrow on the list: the boxes it brought (each answered by Return), once the choice moved.
      auto arrow = [&](const char* key) {
        const int was = combo->GetCurSel();
        return doAndAnswer([&] {
          x11::keys(key);
          waitFor([&] { return combo->GetCurSel() != was; }, 5000);
        }, 0, {}, "");
      };
      for (const std::string answer : {"y", "n", "Escape"}) {
        SCOPED_TRACE(std::string(c.name) + ", answered " + answer);
        // On the entry, with nothing changed: an arrow asks nothing.
        while (combo->GetCurSel() != c.entry) ASSERT_TRUE(arrow(combo->GetCurSel() < c.entry ? "Down" : "Up").empty());
        const std::string held = c.held(), shownBefore = c.shown();
        c.change("name" + answer.substr(0, 1));
        const std::string changed = c.shown();
        ASSERT_NE(changed, shownBefore);
        ASSERT_TRUE(keysToTheList());
        const auto asked = pressAndAnswer("Down", 1, {answer}, std::string("entry-not-applied-") + c.name + "-" + answer);
        ASSERT_EQ(asked.size(), 1u);
        EXPECT_NE(asked[0].find(std::string(kNotApplied) + "确定”应用"), std::string::npos) << asked[0];
        if (answer == "Escape") {
          EXPECT_EQ(combo->GetCurSel(), c.entry);
          EXPECT_EQ(c.shown(), changed) << "取消 keeps the change";
        } else {
          EXPECT_EQ(combo->GetCurSel(), c.entry + 1);
          ASSERT_TRUE(arrow("Up").empty()) << "asked again";
          EXPECT_EQ(c.shown(), answer == "y" ? changed : shownBefore);
        }
        // Saved (what 取消 kept not applied: 否, save without it).
        const bool kept = answer == "Escape";
        doAndAnswer([&] { rw::clickItem(host, IDC_BTN_SAVE_PARAM); }, kept ? 2 : 1,
                    kept ? std::vector<std::string>{"n"} : std::vector<std::string>{}, "");
        EXPECT_EQ(c.held(), answer == "y" ? changed : held);
        if (kept) {
          // As shown before: nothing left to ask about.
          if (c.name == std::string("user")) typeOver(users.GetDlgItem(IDC_UC_NAME), shownBefore);
          else c.change("");
          ASSERT_EQ(c.shown(), shownBefore);
        }
        ASSERT_TRUE(keysToTheList());
      }
    }
  });
}

// The alarm page shows one alarm input, one alarm output and one day of that output's schedule at
// a time, the serial page one channel's RS-485 port. A name (a time, an address) typed for the one
// shown and another chosen by a click in the open list and by the arrow key: the question comes
// first each time. 是 stores it as the form's own button
// does (确定, 确定日期设置) and shows the other one; 否 drops it and shows the other one; 取消 leaves
// the list where it was with the typing, asking nothing more. After the form's 确定 and 保存参数 the
// device holds what 是 stored and nothing else typed.
TEST_F(RealWindowConfigKeys, AnotherAlarmInputOutputDayOrSerialChannelAsksBeforeItReplacesWhatWasTyped) {
  using namespace mvnet::portrec;
  startWithAlarms();
  auto nameOf = [&](uint32_t command, int index) {
    const auto r = sim_->record(0, command, index);
    if (r.size() < kAiName + kAiNameSize) return std::string("(no record)");
    const char* p = reinterpret_cast<const char*>(r.data() + kAiName);
    return std::string(p, strnlen(p, kAiNameSize));
  };
  const struct {
    const char* name;
    int tab;  // 3 the alarm page, 2 the serial page
    UINT list, field, store;
    const char* button;  // the one the question names
    const char* prefix;  // of the values typed
    std::function<std::string(int)> onDevice;  // what the device holds for item k of the list
  } cases[] = {
      {"input", 3, IDC_AC_IN, IDC_AC_IN_NAME, IDC_AC_IN_OK, "确定", "in", [&](int k) { return nameOf(MVNET_GET_ALARMINCFG_V30, k); }},
      {"output", 3, IDC_AC_OUT, IDC_AC_OUT_NAME, IDC_AC_OUT_OK, "确定", "out",
       [&](int k) { return nameOf(MVNET_GET_ALARMOUTCFG_V30, k); }},
      // Segment 1's stop hour of output 0 on day k.
      {"day", 3, IDC_AC_DAY, client::config::kScheduleEditIds[2], IDC_AC_OUT_OK, "确定日期设置", "",
       [&](int k) {
         const auto r = sim_->record(0, MVNET_GET_ALARMOUTCFG_V30, 0);
         const size_t at = kAoSchedule + size_t(k) * 8 * 4 + 2;
         return r.size() > at ? std::to_string(r[at]) : std::string("(no record)");
       }},
      // The decoder address of channel k.
      {"serial channel", 2, IDC_SC_CHANNEL, IDC_SC_ADDRESS, IDC_SC_SET_485, "确定", "",
       [&](int k) { return std::to_string(deviceAddress(k)); }},
  };
  inRemoteConfig([&](CMirovarDlg&, CDlgRemoteCfg& host) {
    auto runCase = [&](const auto& c) {
      CDialog& page = c.tab == 3 ? static_cast<CDialog&>(host.m_subDlgAlarmCfg) : host.m_subDlgSerialCfg;
      ASSERT_NO_FATAL_FAILURE(showTab(host, c.tab, page));
      CComboBox& list = *static_cast<CComboBox*>(page.GetDlgItem(c.list));
      ASSERT_EQ(list.GetCurSel(), 0);
      std::string stored[2] = {c.onDevice(0), c.onDevice(1)};  // what each item holds as stored
      ASSERT_EQ(text(page, c.field), stored[0]);
      int shown = 0, n = 0;
      for (const ShownItemStep& s : kShownItemSteps) {
        const std::string value = c.prefix + std::to_string(11 + n++);
        SCOPED_TRACE(std::string(s.byKey ? "key " : "click ") + s.answer + " " + value);
        typeOver(page.GetDlgItem(c.field), value);
        ASSERT_EQ(text(page, c.field), value);
        const int other = 1 - shown;
        const auto asked = doAndAnswer(
            [&] {
              if (s.byKey) chooseByKey(list, other);
              else chooseByClick(list, other);
            },
            1, {s.answer}, std::string("alarm-") + c.name + "-question");
        ASSERT_EQ(asked.size(), 1u) << "one question before the other one is shown";
        EXPECT_NE(asked[0].find(std::string(kNotApplied) + c.button + "”应用"), std::string::npos) << asked[0];
        EXPECT_NE(asked[0].find(kOtherItemQuestion), std::string::npos) << asked[0];
        const bool moves = std::string(s.answer) != "Escape";
        if (std::string(s.answer) == "y") stored[shown] = value;
        if (moves) shown = other;
        EXPECT_TRUE(waitFor([&] { return list.GetCurSel() == shown; }, 5000)) << list.GetCurSel();
        EXPECT_EQ(text(page, c.field), moves ? stored[shown] : value);
      }
      clickButton(page, c.store);
      doAndAnswer([&] { clickButton(host, IDC_BTN_SAVE_PARAM); }, 1, {}, std::string("alarm-") + c.name + "-saved");
      EXPECT_EQ(c.onDevice(0), stored[0]);
      EXPECT_EQ(c.onDevice(1), stored[1]);
    };
    for (const auto& c : cases) {
      SCOPED_TRACE(c.name);
      runCase(c);
    }
  });
}

// --- numbers out of their fields' ranges -------------------------------------------------------------

// The channel page's I-frame interval, OSD and name positions (16 bits) and keeping days (32 bits
// but the device's "not supported"): a number beyond the field's range is refused with the range box at 设置当前通道 and at 复制, and
// nothing of the channel is stored or sent; the largest number the field holds reaches the device
// whole.
TEST_F(RealWindowConfigKeys, ChannelNumbersBeyondTheirRangeAreRefusedAndNothingIsStored) {
  start({testsupport::simDevice("sim", 4)});
  mwtest::namedSimEntry(0, sim_->port(0));
  using namespace mvnet::chanrec;
  inRemoteConfig([&](CMirovarDlg&, CDlgRemoteCfg& host) {
    CSubDlgChanCfg& page = host.m_subDlgChanCfg;
    ASSERT_NO_FATAL_FAILURE(showTab(host, 1, page));
    for (UINT id : {IDC_CC_SHOW_OSD, IDC_CC_SHOW_NAME})
      if (page.IsDlgButtonChecked(id) != BST_CHECKED) {
        clickAt(checkBoxPoint(page.GetDlgItem(id)));
        ASSERT_TRUE(waitFor([&] { return page.IsDlgButtonChecked(id) == BST_CHECKED; }, 5000)) << id;
      }
    const int channel = page.currentChannel(), deviceChannel = g_DeviceTable[0].startChannel + channel;
    const char k16[] = "请输入 0 到 65535 之间的整数。", kDays[] = "请输入 0 到 4294967294 之间的整数。";
    const struct {
      UINT id;
      const char* beyond;
      const char* box;
      const char* largest;
      uint32_t command;
      size_t offset;
      bool wide;
    } cases[] = {
        {IDC_CC_IFRAME, "70000", k16, "65535", MVNET_GET_COMPRESSCFG_V30, kStreamRecord + kSpIFrame, false},
        {IDC_CC_KEEP_DAYS, "4294967296", kDays, "4000000000", MVNET_GET_RECORDCFG_V30, kRecKeepDays, true},
        // The device's own "not supported" would leave the field disabled after the next read.
        {IDC_CC_KEEP_DAYS, "4294967295", kDays, "4294967294", MVNET_GET_RECORDCFG_V30, kRecKeepDays, true},
        {IDC_CC_OSD_X, "70000", k16, "65535", MVNET_GET_PICCFG_V30, kPicOsdX, false},
        {IDC_CC_OSD_Y, "65536", k16, "65535", MVNET_GET_PICCFG_V30, kPicOsdY, false},
        {IDC_CC_NAME_X, "99999", k16, "65535", MVNET_GET_PICCFG_V30, kPicNameX, false},
        {IDC_CC_NAME_Y, "70000", k16, "65535", MVNET_GET_PICCFG_V30, kPicNameY, false},
    };
    auto held = [&](uint32_t command, size_t offset, bool wide) {
      const auto r = sim_->record(0, command, deviceChannel);
      return wide ? rd32(r.data() + offset) : uint32_t(rd16(r.data() + offset));
    };
    CWnd* set = page.GetDlgItem(IDC_CC_SET_CHANNEL);
    for (const auto& c : cases) {
      SCOPED_TRACE(c.beyond);
      const uint32_t before = held(c.command, c.offset, c.wide);
      typeOver(page.GetDlgItem(c.id), c.beyond);
      auto asked = doAndAnswer([&] { clickAt(centreOf(set)); }, 1, {}, std::string("range-") + c.beyond);
      ASSERT_EQ(asked, std::vector<std::string>{c.box});
      EXPECT_FALSE(page.channelChanged(channel)) << "stored though refused";
      EXPECT_TRUE(focusIn(page.GetDlgItem(c.id))) << "the refused field has the keyboard";
      // 保存参数 saves without it (否 to applying it first).
      asked = doAndAnswer([&] { rw::clickItem(host, IDC_BTN_SAVE_PARAM); }, 2, {"n"}, "");
      EXPECT_EQ(held(c.command, c.offset, c.wide), before) << "sent though refused";
      // The largest number the field holds goes whole.
      typeOver(page.GetDlgItem(c.id), c.largest);
      asked = doAndAnswer([&] { clickAt(centreOf(set)); }, 0, {}, "");
      EXPECT_TRUE(asked.empty()) << ::testing::PrintToString(asked);
      ASSERT_TRUE(page.channelChanged(channel));
      doAndAnswer([&] { rw::clickItem(host, IDC_BTN_SAVE_PARAM); }, 1, {}, "");
      EXPECT_EQ(held(c.command, c.offset, c.wide), std::stoul(c.largest));
    }
    // 复制 to every channel with a position beyond its range copies nothing.
    ASSERT_TRUE(page.GetDlgItem(IDC_CC_COPY)->IsWindowEnabled());
    typeOver(page.GetDlgItem(IDC_CC_OSD_X), "70000");
    ASSERT_EQ(static_cast<CComboBox*>(page.GetDlgItem(IDC_CC_COPY_TO))->GetCurSel(), 0);  // 全部通道
    const auto asked = doAndAnswer([&] { clickAt(centreOf(page.GetDlgItem(IDC_CC_COPY))); }, 1, {}, "range-copy");
    EXPECT_EQ(asked, std::vector<std::string>{k16});
    for (int i = 0; i < 4; ++i) EXPECT_FALSE(page.channelChanged(i)) << "channel " << i;
  });
}

// --- a device added in the client ----------------------------------------------------------------

// A recorder with IP alarm outputs added by 添加设备 from the tree root: the exception page's output
// tree lists its IP outputs at once, without the alarm page opened first.
TEST_F(RealWindowConfigKeys, ADeviceAddedListsItsIpAlarmOutputs) {
  auto nvr = testsupport::simDevice("nvr", 4, 81);
  nvr.ipChannels = 2;
  nvr.alarmOut = 2;
  nvr.ipAlarmOut = 2;
  start({nvr});
  mwtest::runMainWindow(boxes_, mwtest::closedPortCommandLine(), [&](CMirovarDlg& dlg) {
    ASSERT_TRUE(waitFor([&] { return x11::window(xid(dlg.widget())).viewable; }, 5000));
    x11::parkPointer();
    auto& tree = mwtest::fields(dlg).m_treeDevice;
    bool added = false;
    boxes_.onModal[IDD_DLG_ADD_DEVICE] = [&](CDialog& d) {
      ASSERT_TRUE(waitFor([&] { return x11::inputFocus() == xid(d.widget()); }, 5000));
      QWidget* ip = d.GetDlgItem(IDC_IP_DEVICE)->widget();
      const auto fields = ip->findChildren<QLineEdit*>();
      ASSERT_EQ(fields.size(), 4);
      for (int i = 0; i < 4; ++i) {
        const QPoint at = fields[i]->mapToGlobal(fields[i]->rect().center());
        x11::click(at.x(), at.y());
        x11::keys("ctrl+a");
        x11::type(i == 0 ? "127" : i == 3 ? "1" : "0");
      }
      x11::parkPointer();
      typeOver(d.GetDlgItem(IDC_EDIT_PORT), std::to_string(sim_->port(0)));
      typeOver(d.GetDlgItem(IDC_EDIT_PASSWORD), testsupport::kSimPassword);
      clickAt(centreOf(d.GetDlgItem(IDC_BTN_ADD)));
      added = waitFor([&] { return d.ended(); }, 5000);
      if (!added) d.EndDialog(IDCANCEL);
    };
    clickAt(treeItemPoint(tree, tree.GetRootItem()), 3);
    ASSERT_TRUE(waitFor([&] { return added; }, 10000)) << "not added";
    ASSERT_GE(g_DeviceTable[0].loginId, 0);
    ASSERT_NO_FATAL_FAILURE(openPane(dlg, IDC_CA_REMOTE));
    CDlgRemoteCfg& host = *mwtest::fields(dlg).m_pDlgRemoteCfg;
    ASSERT_NO_FATAL_FAILURE(showTab(host, 5, host.m_subDlgExceptionCfg));
    auto* outputs = static_cast<CTreeCtrl*>(host.m_subDlgExceptionCfg.GetDlgItem(IDC_EX_TREE));
    std::vector<std::string> items;
    for (HTREEITEM i = outputs->GetRootItem(); i; i = outputs->GetNextSiblingItem(i)) {
      items.push_back(outputs->GetItemText(i).GetString());
      for (HTREEITEM c = outputs->GetChildItem(i); c; c = outputs->GetNextSiblingItem(c))
        items.push_back(outputs->GetItemText(c).GetString());
    }
    screenShot("added-device-exception-outputs");
    for (const char* ipOut : {"IPAlarmOut1", "IPAlarmOut2"})
      EXPECT_NE(std::find(items.begin(), items.end(), ipOut), items.end()) << ipOut << " in " << ::testing::PrintToString(items);
  });
}

// Another page of the main window, then 配置 again: the host shows its page filled again.
void showConfigAgain(CMirovarDlg& dlg, CDlgRemoteCfg& host) {
  ASSERT_TRUE(rw::clickItem(dlg, IDC_BTN_PLAYBACK));
  ASSERT_TRUE(waitFor([&] { return !host.IsWindowVisible(); }, 5000));
  ASSERT_TRUE(rw::clickItem(dlg, IDC_BTN_CONFIG));
}

// A transaction code typed, another 类型 chosen by a key (the code typed is kept for the type
// left) and another code typed; the user answers 否 to the question the refill asks, by a tab turn
// or by 配置 again. Both codes go: the page shows the device's codes, a refill asks
// nothing more, and 确定 with 保存参数 sends the codes the device held.
TEST_F(RealWindowConfigKeys, NoToTheRefillsQuestionDropsEveryTransactionCodeTyped) {
  using namespace mvnet::atmrec;
  auto code = [](const std::vector<uint8_t>& r, int slot) {
    const size_t at = kFfCodes + size_t(slot) * kFfCodeSize;
    if (r.size() < at + kFfCodeSize) return std::string("(short)");
    const char* c = reinterpret_cast<const char*>(r.data() + at);
    return std::string(c, strnlen(c, kFfCodeSize));
  };
  const struct {
    const char* name;
    bool byTab;  // the question comes from a tab turn, or from 配置 again
  } cases[] = {{"tab-turn", true}, {"config-again", false}};
  start({testsupport::simDevice("sim", 4)});
  mwtest::namedSimEntry(0, sim_->port(0));
  const auto before = sim_->record(0, kGetFrameFormat, 0);
  ASSERT_EQ(code(before, 0), "C0");
  ASSERT_EQ(code(before, 1), "C1");
  inRemoteConfig([&](CMirovarDlg& dlg, CDlgRemoteCfg& host) {
    CSubDlgATMInfoCfg& page = host.m_subDlgATMInfoCfg;
    auto configAgain = [&] { showConfigAgain(dlg, host); };
    for (const auto& c : cases) {
      SCOPED_TRACE(c.name);
      if (host.currentTab() != 6) ASSERT_NO_FATAL_FAILURE(showTab(host, 6, page));
      // Read from the device, the first type shown.
      doAndAnswer([&] { rw::clickItem(host, IDC_BTN_REFRESH); }, 0, {}, std::string("atm-read-") + c.name);
      ASSERT_TRUE(page.GetDlgItem(IDC_AT_CODE)->IsWindowVisible());
      ASSERT_EQ(text(page, IDC_AT_CODE), "C0");
      auto* trade = static_cast<CComboBox*>(page.GetDlgItem(IDC_AT_TRADE));
      typeOver(page.GetDlgItem(IDC_AT_CODE), "QQ");
      x11::keys("shift+Tab");
      ASSERT_TRUE(focusIn(trade)) << "shift+Tab from 代码 reaches 类型";
      x11::keys("Down");
      ASSERT_TRUE(waitFor([&] { return trade->GetCurSel() == 1; }, 5000)) << "取款";
      ASSERT_EQ(text(page, IDC_AT_CODE), "C1");
      typeOver(page.GetDlgItem(IDC_AT_CODE), "WW");

      const auto asked = doAndAnswer([&] {
        if (c.byTab)
          rw::clickTab(host.m_tabRemoteCfg, 5);
        else
          configAgain();
      }, 1, {"n"}, std::string("atm-codes-dropped-") + c.name);
      ASSERT_EQ(asked.size(), 1u);
      EXPECT_NE(asked[0].find(kNotApplied), std::string::npos) << asked[0];
      if (c.byTab) ASSERT_NO_FATAL_FAILURE(showTab(host, 6, page));
      ASSERT_TRUE(waitFor([&] { return page.IsWindowVisible() != FALSE; }, 5000));
      const int shown = trade->GetCurSel();
      ASSERT_TRUE(shown == 0 || shown == 1) << shown;
      EXPECT_EQ(text(page, IDC_AT_CODE), shown == 0 ? "C0" : "C1") << "the type shown, with the device's code";
      EXPECT_FALSE(page.UnappliedEdits());

      // Nothing is left to ask about.
      for (const char* shot : {"atm-config-again", "atm-config-twice"}) {
        EXPECT_TRUE(doAndAnswer(configAgain, 0, {}, shot).empty());
        ASSERT_TRUE(waitFor([&] { return page.IsWindowVisible() != FALSE; }, 5000));
      }

      ASSERT_TRUE(rw::clickItem(page, IDC_AT_OK));
      sim_->clearConfigWrites(0);
      const auto saved = doAndAnswer([&] { rw::clickItem(host, IDC_BTN_SAVE_PARAM); }, 1, {}, "atm-codes-saved");
      ASSERT_EQ(saved.size(), 1u);
      EXPECT_EQ(saved[0], "参数保存成功.需要重启后方生效");
      const auto after = sim_->record(0, kGetFrameFormat, 0);
      for (int k = 0; k < kFfCodeSlots; ++k) EXPECT_EQ(code(after, k), code(before, k)) << "slot " << k;
    }
  });
}

// The alarm input's handling check clicked (stored in the record at once, unmarked), and 否
// answered to the tab turn's question: back on the page the check is as the device has it, 配置
// again asks nothing, and 确定 with 保存参数 leaves the device's handling as it was.
TEST_F(RealWindowConfigKeys, NoToTheTabTurnsQuestionDropsTheAlarmHandlingClicked) {
  startWithAlarms();
  const auto before = sim_->record(0, MVNET_GET_ALARMINCFG_V30, 0);
  ASSERT_GT(before.size(), mvnet::portrec::kAiHandlingOn);
  const UINT held = before[mvnet::portrec::kAiHandlingOn] ? BST_CHECKED : BST_UNCHECKED;
  inRemoteConfig([&](CMirovarDlg& dlg, CDlgRemoteCfg& host) {
    CSubDlgAlarmCfg& page = host.m_subDlgAlarmCfg;
    ASSERT_NO_FATAL_FAILURE(showTab(host, 3, page));
    ASSERT_EQ(page.currentInput(), 0);
    ASSERT_EQ(page.IsDlgButtonChecked(IDC_AC_HANDLING_ON), held);
    ASSERT_TRUE(rw::clickItem(page, IDC_AC_HANDLING_ON));
    ASSERT_NE(page.IsDlgButtonChecked(IDC_AC_HANDLING_ON), held);
    const auto asked = doAndAnswer([&] { rw::clickTab(host.m_tabRemoteCfg, 5); }, 1, {"n"}, "alarm-handling-dropped");
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_NE(asked[0].find(kNotApplied), std::string::npos) << asked[0];
    ASSERT_NO_FATAL_FAILURE(showTab(host, 3, page));
    EXPECT_EQ(page.IsDlgButtonChecked(IDC_AC_HANDLING_ON), held);
    EXPECT_FALSE(page.UnappliedEdits());
    EXPECT_TRUE(doAndAnswer([&] { showConfigAgain(dlg, host); }, 0, {}, "alarm-config-again").empty());
    ASSERT_TRUE(waitFor([&] { return page.IsWindowVisible() != FALSE; }, 5000));
    ASSERT_TRUE(rw::clickItem(page, IDC_AC_IN_OK));
    EXPECT_EQ(doAndAnswer([&] { rw::clickItem(host, IDC_BTN_SAVE_PARAM); }, 1, {}, "alarm-saved").size(), 1u);
  });
  const auto after = sim_->record(0, MVNET_GET_ALARMINCFG_V30, 0);
  ASSERT_GT(after.size(), mvnet::portrec::kAiHandlingOn);
  EXPECT_EQ(after[mvnet::portrec::kAiHandlingOn], before[mvnet::portrec::kAiHandlingOn]);
}

// The device shown on the channel or the exception page deleted from the tree's menu: the page
// shows no device, and turning the tab or choosing the other device asks nothing (the page held
// no edits, only the records of a device gone).
TEST_F(RealWindowConfigKeys, AfterTheShownDeviceIsDeletedItsEmptyPageAsksNothing) {
  start({testsupport::simDevice("a", 4), testsupport::simDevice("b", 4)});
  mwtest::namedSimEntry(0, sim_->port(0));
  mwtest::namedSimEntry(1, sim_->port(1));
  inRemoteConfig([&](CMirovarDlg& dlg, CDlgRemoteCfg& host) {
    auto& tree = mwtest::fields(dlg).m_treeDevice;
    // The channel page with device 0, then the exception page with device 1.
    for (int device : {0, 1}) {
      const int tab = device == 0 ? 1 : 5;
      SCOPED_TRACE(tab);
      CDialog& page = tab == 1 ? static_cast<CDialog&>(host.m_subDlgChanCfg) : static_cast<CDialog&>(host.m_subDlgExceptionCfg);
      if (device == 1) {
        EXPECT_TRUE(doAndAnswer([&] { clickAt(treeItemPoint(tree, dlg.FindDeviceItem(1))); }, 0, {}, "other-device").empty());
        ASSERT_TRUE(waitFor([&] { return dlg.GetCurDeviceIndex() == 1 && g_DeviceTable[1].loginId >= 0; }, 5000));
      }
      ASSERT_NO_FATAL_FAILURE(showTab(host, tab, page));
      ASSERT_TRUE(waitFor([&] { return page.IsWindowEnabled() != FALSE; }, 5000));
      boxes_.menuAnswers.push_back(ID_MENU_DELETE);
      const auto confirmed =
          doAndAnswer([&] { clickAt(treeItemPoint(tree, dlg.FindDeviceItem(device)), 3); }, 1, {"Return"}, "delete-shown");
      ASSERT_EQ(confirmed.size(), 1u) << ::testing::PrintToString(confirmed);
      ASSERT_EQ(dlg.FindDeviceItem(device), nullptr);
      ASSERT_TRUE(waitFor([&] { return !page.IsWindowEnabled(); }, 5000));
      const auto asked = doAndAnswer([&] { rw::clickTab(host.m_tabRemoteCfg, 4); }, 0, {"Escape"}, "tab-after-delete");
      EXPECT_TRUE(asked.empty()) << ::testing::PrintToString(asked);
      EXPECT_EQ(host.currentTab(), 4);
    }
  });
}

// The RS-232 确定 pressed (the record marked), then a telephone number set in the dial-up dialog by
// keys and its 设置; the user answers 否 to the question of 保存参数, or of a tab turn (and 是 to
// saving). The record goes out with the number the device held, and nothing more is asked.
TEST_F(RealWindowConfigKeys, NoToTheApplyQuestionKeepsTheDialUpNumberOffTheDevice) {
  using namespace mvnet::portrec;
  auto phone = [&] {
    const auto r = sim_->record(0, MVNET_GET_RS232CFG_V30, 0);
    if (r.size() < kPppPhone + kPppPhoneSize) return std::string("(short)");
    const char* p = reinterpret_cast<const char*>(r.data() + kPppPhone);
    return std::string(p, strnlen(p, kPppPhoneSize));
  };
  const struct {
    const char* name;
    bool byTab;  // the tab turned, or 保存参数
  } cases[] = {{"save", false}, {"tab-turn", true}};
  start({testsupport::simDevice("sim", 4)});
  mwtest::namedSimEntry(0, sim_->port(0));
  const std::string held = phone();
  inRemoteConfig([&](CMirovarDlg&, CDlgRemoteCfg& host) {
    CSubDlgSerialCfg& page = host.m_subDlgSerialCfg;
    int n = 0;
    for (const auto& c : cases) {
      SCOPED_TRACE(c.name);
      if (host.currentTab() != 2) ASSERT_NO_FATAL_FAILURE(showTab(host, 2, page));
      ASSERT_TRUE(page.IsWindowEnabled());
      clickButton(page, IDC_SC_SET_232);
      ASSERT_TRUE(waitFor([&] { return page.UnsentValues(); }, 5000));
      const std::string number = "555077" + std::to_string(n++);
      bool set = false;
      boxes_.onModal[IDD_DLG_PPP_CFG] = [&](CDialog& d) {
        typeOver(d.GetDlgItem(IDC_PPP_PHONE), number);
        clickButton(d, IDC_PPP_SET);
        set = true;
      };
      clickButton(page, IDC_SC_PPP);
      ASSERT_TRUE(waitFor([&] { return set && page.IsWindowEnabled() && page.UnappliedEdits(); }, 8000))
          << "the number set in the dial-up dialog";
      sim_->clearConfigWrites(0);
      const auto asked = c.byTab ? doAndAnswer([&] { rw::clickTab(host.m_tabRemoteCfg, 3); }, 3, {"n", "y"},
                                               "serial-dialup-tab-dropped")
                                 : doAndAnswer([&] { clickButton(host, IDC_BTN_SAVE_PARAM); }, 2, {"n"},
                                               "serial-dialup-save-dropped");
      ASSERT_EQ(asked.size(), c.byTab ? 3u : 2u) << ::testing::PrintToString(asked);
      EXPECT_NE(asked[0].find(kNotApplied), std::string::npos) << asked[0];
      if (c.byTab) EXPECT_NE(asked[1].find(kLeaveQuestion), std::string::npos) << asked[1];
      EXPECT_EQ(asked.back().rfind("参数保存成功", 0), 0u) << asked.back();
      bool sent = false;
      for (const auto& w : sim_->configWrites(0)) sent |= w.command == MVNET_SET_RS232CFG_V30;
      EXPECT_TRUE(sent) << "the record marked by 确定 goes out";
      EXPECT_EQ(phone(), held) << "the number the user chose not to send";
    }
  });
}

// The alarm input's handling check clicked, or a day of the output confirmed with 确定日期设置
// (both stored in the item's record at once) and its name typed; another input (output) chosen by
// a key and 否 answered. That item's 确定 and 保存参数 then leave what the device held for the
// first one, and send the second's name.
TEST_F(RealWindowConfigKeys, NoToTheAlarmItemQuestionDropsWhatTheLeftItemsRecordHeld) {
  using namespace mvnet::portrec;
  startWithAlarms();
  const struct {
    const char* name;
    UINT list, nameField, ok;
    uint32_t command;
    size_t byte;  // of the first item's record, that the edit changes
  } cases[] = {
      {"input", IDC_AC_IN, IDC_AC_IN_NAME, IDC_AC_IN_OK, MVNET_GET_ALARMINCFG_V30, kAiHandlingOn},
      {"output", IDC_AC_OUT, IDC_AC_OUT_NAME, IDC_AC_OUT_OK, MVNET_GET_ALARMOUTCFG_V30, kAoSchedule + 2},
  };
  inRemoteConfig([&](CMirovarDlg&, CDlgRemoteCfg& host) {
    CSubDlgAlarmCfg& page = host.m_subDlgAlarmCfg;
    for (const auto& c : cases) {
      SCOPED_TRACE(c.name);
      ASSERT_NO_FATAL_FAILURE(showTab(host, 3, page));
      const auto before = sim_->record(0, c.command, 0);
      ASSERT_GT(before.size(), c.byte);
      CComboBox& list = *static_cast<CComboBox*>(page.GetDlgItem(c.list));
      ASSERT_EQ(list.GetCurSel(), 0);
      if (c.list == IDC_AC_IN) {
        clickButton(page, IDC_AC_HANDLING_ON);
        ASSERT_TRUE(waitFor([&] { return (page.IsDlgButtonChecked(IDC_AC_HANDLING_ON) != 0) != (before[c.byte] != 0); }, 5000));
      } else {
        ASSERT_NE(before[c.byte], 20);
        typeOver(page.GetDlgItem(client::config::kScheduleEditIds[2]), "20");
        clickButton(page, IDC_AC_DAY_OK);
        typeOver(page.GetDlgItem(c.nameField), "zz");
      }
      ASSERT_TRUE(page.UnappliedEdits());
      const auto asked = doAndAnswer([&] { chooseByKey(list, 1); }, 1, {"n"}, std::string("alarm-item-dropped-") + c.name);
      ASSERT_EQ(asked.size(), 1u);
      EXPECT_NE(asked[0].find(kOtherItemQuestion), std::string::npos) << asked[0];
      ASSERT_TRUE(waitFor([&] { return list.GetCurSel() == 1; }, 5000));
      typeOver(page.GetDlgItem(c.nameField), "gate");
      clickButton(page, c.ok);
      ASSERT_TRUE(waitFor([&] { return page.UnsentValues(); }, 5000));
      doAndAnswer([&] { clickButton(host, IDC_BTN_SAVE_PARAM); }, 1, {}, std::string("alarm-item-saved-") + c.name);
      const auto after = sim_->record(0, c.command, 0);
      ASSERT_GT(after.size(), c.byte);
      EXPECT_EQ(after[c.byte], before[c.byte]) << "what 否 dropped reached the device";
      EXPECT_TRUE(recordHolds(c.command, 1, "gate")) << "the second item's 确定";
    }
  });
}

// An edit pending in the IP-access pane (禁用 of an analogue channel) or the disk pane (a channel
// unticked from the group): the pane's own 刷新 asks first. 取消 keeps the edit; 否 reads the
// device again.
struct PaneRefreshCase {
  const char* name;
  UINT pane, list, refresh;
  const char* question;
};
const PaneRefreshCase kPaneRefreshCases[] = {{"IpAccess", IDC_CA_IP_ACCESS, IDC_IA_LIST, IDC_IA_REFRESH, kIpPaneQuestion},
                                             {"Disk", IDC_CA_HARDDISK, IDC_HD_CHANNELS, IDC_HD_REFRESH, kDiskPaneQuestion}};
class PaneRefresh : public PaneDeviceChange, public ::testing::WithParamInterface<size_t> {};

TEST_P(PaneRefresh, ThePanesOwnRefreshAsksBeforeItDropsAnEdit) {
  const PaneRefreshCase& c = kPaneRefreshCases[GetParam()];
  inPane(c.pane, [&](CMirovarDlg& dlg, CTreeCtrl&) {
    const bool ip = c.pane == IDC_CA_IP_ACCESS;
    CDialog& pane = ip ? static_cast<CDialog&>(*dlg.ipAccessPane()) : *dlg.hardDiskPane();
    auto& rows = *static_cast<CListCtrl*>(pane.GetDlgItem(c.list));
    const auto edited = [&] { return ip ? rows.GetItemText(1, 5) == "否" : !rows.GetCheck(1); };
    ASSERT_TRUE(waitFor([&] { return rows.GetItemCount() > 1 && !edited(); }, 5000));
    clickAt(listRowPoint(rows, 1));
    if (ip) {
      ASSERT_TRUE(waitFor([&] { return text(pane, IDC_IA_ENABLE) == "禁用"; }, 5000));
      clickButton(pane, IDC_IA_ENABLE);
    }
    ASSERT_TRUE(waitFor(edited, 5000));
    for (const char* answer : {"Escape", "n"}) {
      SCOPED_TRACE(answer);
      const auto asked =
          doAndAnswer([&] { clickButton(pane, c.refresh); }, 1, {answer}, std::string("pane-refresh-") + c.name);
      ASSERT_EQ(asked.size(), 1u) << "刷新 over an edit asks";
      EXPECT_NE(asked[0].find(c.question), std::string::npos) << asked[0];
      if (std::string(answer) == "n")
        EXPECT_TRUE(waitFor([&] { return rows.GetItemCount() > 1 && !edited(); }, 5000)) << "read again";
      else
        EXPECT_TRUE(edited()) << "取消 keeps the edit";
    }
    EXPECT_TRUE(sim_->configWrites(0).empty());
  });
}
INSTANTIATE_TEST_SUITE_P(Panes, PaneRefresh, ::testing::Range<size_t>(0, std::size(kPaneRefreshCases)),
                         [](const auto& info) { return std::string(kPaneRefreshCases[info.param].name); });

// 冗余 chosen for disk 1 and not taken by 确定, then another disk row chosen by a click or the
// arrow: the question comes first. 取消 leaves the row and the choice; 否 shows the other disk and
// drops the choice; 是 takes it for disk 1 as 确定 does, and 设置 sends it. A tree click over a
// choice asks too.
TEST_F(PaneDeviceChange, AnotherDiskRowAsksBeforeItDropsTheAttributeChosen) {
  disks_ = 2;
  inPane(IDC_CA_HARDDISK, [&](CMirovarDlg& dlg, CTreeCtrl& tree) {
    CDlgHardDiskCfg& pane = *dlg.hardDiskPane();
    auto& disks = *static_cast<CListCtrl*>(pane.GetDlgItem(IDC_HD_LIST));
    ASSERT_TRUE(waitFor([&] { return disks.GetItemCount() == 2; }, 5000));
    ASSERT_EQ(pane.disks().hd[1].hdAttr, 0) << "disk 1 is 普通";
    const auto selectedRow = [&] {
      POSITION pos = disks.GetFirstSelectedItemPosition();
      return pos ? disks.GetNextSelectedItem(pos) : -1;
    };
    const auto redundantShown = [&] { return pane.IsDlgButtonChecked(IDC_HD_ATTR_REDUNDANT) == BST_CHECKED; };
    // (Disk 1 may be shown already, with the choice a 取消 kept.)
    auto chooseRedundantOnDisk1 = [&] {
      clickAt(listRowPoint(disks, 1));
      ASSERT_TRUE(waitFor([&] { return selectedRow() == 1; }, 5000));
      clickButton(pane, IDC_HD_ATTR_REDUNDANT);
      ASSERT_TRUE(waitFor(redundantShown, 5000));
    };
    const struct {
      bool byKey;
      const char* answer;
    } steps[] = {{false, "Escape"}, {true, "Escape"}, {false, "n"}, {true, "y"}};
    for (const auto& s : steps) {
      SCOPED_TRACE(std::string(s.byKey ? "key " : "click ") + s.answer);
      ASSERT_NO_FATAL_FAILURE(chooseRedundantOnDisk1());
      const auto asked = doAndAnswer(
          [&] {
            if (!s.byKey) return clickAt(listRowPoint(disks, 0));
            clickAt(listRowPoint(disks, 1));  // the keyboard in the list, on the row shown
            x11::keys("Up");
          },
          1, {s.answer}, std::string("disk-row-") + s.answer);
      ASSERT_EQ(asked.size(), 1u) << "another row over a choice asks";
      EXPECT_NE(asked[0].find(kNotApplied), std::string::npos) << asked[0];
      mfc::processEvents(100);
      const std::string answer = s.answer;
      if (answer == "Escape") {
        EXPECT_EQ(selectedRow(), 1) << "取消 puts the row back";
        EXPECT_TRUE(redundantShown()) << "取消 keeps the choice";
        EXPECT_EQ(pane.disks().hd[1].hdAttr, 0);
      } else {
        EXPECT_TRUE(waitFor([&] { return selectedRow() == 0; }, 5000));
        EXPECT_EQ(pane.disks().hd[1].hdAttr, answer == "y" ? 1 : 0);
      }
    }
    EXPECT_EQ(boxes_.boxes.size(), std::size(steps)) << "one question each, none asked twice";
    sim_->clearConfigWrites(0);
    const auto saved = doAndAnswer([&] { clickButton(pane, IDC_HD_SET); }, 1, {}, "disk-row-set");
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_EQ(saved[0], "保存参数成功,请重启!");
    const auto rec = sim_->record(0, MVNET_GET_HDCFG, 0);
    ASSERT_GE(rec.size(), sizeof(MVNET_HDCFG));
    EXPECT_EQ(reinterpret_cast<const MVNET_HDCFG*>(rec.data())->hd[1].hdAttr, 1) << "是 stored 冗余 on disk 1";

    // A choice not taken is asked about before another device too.
    clickAt(listRowPoint(disks, 0));
    clickButton(pane, IDC_HD_ATTR_READONLY);
    ASSERT_TRUE(waitFor([&] { return pane.IsDlgButtonChecked(IDC_HD_ATTR_READONLY) == BST_CHECKED; }, 5000));
    const auto asked = doAndAnswer([&] { clickAt(treeItemPoint(tree, dlg.FindDeviceItem(1))); }, 1, {"Escape"},
                                   "disk-row-tree");
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_NE(asked[0].find(kDiskPaneQuestion), std::string::npos) << asked[0];
    EXPECT_EQ(dlg.GetCurDeviceIndex(), 0);
  });
}

// An address typed (and a protocol chosen) for the IP channel shown, not taken by 修改, then
// another assigned row chosen by a click or the arrow: the question comes first. 取消 leaves the
// row, the address and the protocol; 否 shows the other row's own; 是 takes them for the row shown
// as 修改 does, and 保存 sends them. 刷新 and another device ask over such an edit too.
TEST_F(PaneDeviceChange, AnotherIpRowAsksBeforeItDropsTheAddressTyped) {
  ipChannels_ = 2;
  inPane(IDC_CA_IP_ACCESS, [&](CMirovarDlg& dlg, CTreeCtrl& tree) {
    CDlgIPAccessCfg& pane = *dlg.ipAccessPane();
    auto& rows = *static_cast<CListCtrl*>(pane.GetDlgItem(IDC_IA_LIST));
    auto& protocols = *static_cast<CComboBox*>(pane.GetDlgItem(IDC_IA_PROTOCOL));
    constexpr int kShown = 5, kOther = 4;  // IPCamera02 and IPCamera01, after 4 analogue rows
    ASSERT_TRUE(waitFor([&] { return rows.GetItemCount() == 6 && rows.GetItemText(kShown, 2) == "192.168.1.101"; }, 5000));
    const std::string typed = "127.0.0.9";
    const auto selectedRow = [&] {
      POSITION pos = rows.GetFirstSelectedItemPosition();
      return pos ? rows.GetNextSelectedItem(pos) : -1;
    };
    // The address and protocol the copy holds for IP channel j.
    const auto held = [](const MVNET_IPPARACFG_V31& cfg, int j) {
      const int d = client::config::IpDeviceOf(cfg, j);
      return d == 0 ? std::string("-") : client::config::IpDeviceAddress(cfg.devices[d - 1]) + "/" +
                                             std::to_string(cfg.devices[d - 1].protocolType);
    };
    // A port typed is no edit of the row: it stays for the next row, unasked.
    clickAt(listRowPoint(rows, kShown));
    ASSERT_TRUE(waitFor([&] { return pane.selectedRow() == kShown; }, 5000));
    typeOver(pane.GetDlgItem(IDC_IA_PORT), "8001");
    clickAt(listRowPoint(rows, kOther));
    ASSERT_TRUE(waitFor([&] { return pane.selectedRow() == kOther; }, 5000));
    EXPECT_TRUE(boxes_.boxes.empty()) << boxes_.boxTexts().front();
    EXPECT_EQ(text(pane, IDC_IA_PORT), "8001");
    typeOver(pane.GetDlgItem(IDC_IA_PORT), "8000");
    const struct {
      bool byKey;
      const char* answer;
      bool protocol;  // 松下 chosen too
    } steps[] = {{false, "Escape", false}, {true, "Escape", true}, {false, "n", true}, {true, "y", true}};
    for (const auto& s : steps) {
      SCOPED_TRACE(std::string(s.byKey ? "key " : "click ") + s.answer);
      // (The row may be shown already, with what a 取消 kept.)
      clickAt(listRowPoint(rows, kShown));
      ASSERT_TRUE(waitFor([&] { return pane.selectedRow() == kShown; }, 5000));
      typeOver(pane.GetDlgItem(IDC_IA_ADDRESS), typed);
      ASSERT_EQ(text(pane, IDC_IA_ADDRESS), typed);
      if (s.protocol && protocols.GetCurSel() != 1) {
        ASSERT_NO_FATAL_FAILURE(chooseByKey(protocols, 1));
        ASSERT_TRUE(waitFor([&] { return protocols.GetCurSel() == 1; }, 5000));
      }
      const auto asked = doAndAnswer(
          [&] {
            if (!s.byKey) return clickAt(listRowPoint(rows, kOther));
            clickAt(listRowPoint(rows, kShown));  // the keyboard in the list, on the row shown
            x11::keys("Up");
          },
          1, {s.answer}, std::string("ip-row-") + s.answer);
      ASSERT_EQ(asked.size(), 1u) << "another row over a typed address asks";
      EXPECT_NE(asked[0].find(std::string(kNotApplied) + "修改”应用"), std::string::npos) << asked[0];
      mfc::processEvents(100);
      const std::string answer = s.answer;
      if (answer == "Escape") {
        EXPECT_EQ(selectedRow(), kShown) << "取消 puts the row back";
        EXPECT_EQ(pane.selectedRow(), kShown);
        EXPECT_EQ(text(pane, IDC_IA_ADDRESS), typed) << "取消 keeps the typing";
        EXPECT_EQ(protocols.GetCurSel(), s.protocol ? 1 : 0);
        EXPECT_EQ(held(pane.copy(), 1), "192.168.1.101/0");
      } else {
        EXPECT_TRUE(waitFor([&] { return selectedRow() == kOther && pane.selectedRow() == kOther; }, 5000));
        EXPECT_EQ(text(pane, IDC_IA_ADDRESS), "192.168.1.100") << "the other row shows its own";
        EXPECT_EQ(protocols.GetCurSel(), 0);
        EXPECT_EQ(held(pane.copy(), 1), answer == "y" ? typed + "/1" : "192.168.1.101/0");
        EXPECT_EQ(rows.GetItemText(kShown, 2), answer == "y" ? typed.c_str() : "192.168.1.101");
      }
    }
    EXPECT_EQ(boxes_.boxes.size(), std::size(steps)) << "one question each, none asked twice";
    EXPECT_EQ(held(pane.copy(), 0), "192.168.1.100/0") << "the row moved to is as it was";
    sim_->clearConfigWrites(0);
    const auto saved = doAndAnswer([&] { clickButton(pane, IDC_IA_SAVE); }, 1, {}, "ip-row-save");
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_EQ(saved[0], "IPC配置设置成功!请刷新!");
    const auto rec = sim_->record(0, MVNET_GET_IPPARACFG_V31, 0);
    ASSERT_EQ(rec.size(), sizeof(MVNET_IPPARACFG_V31));
    MVNET_IPPARACFG_V31 onDevice{};
    std::memcpy(&onDevice, rec.data(), sizeof(onDevice));
    EXPECT_EQ(held(onDevice, 1), typed + "/1") << "是 then 保存 sent the address typed";
    EXPECT_EQ(held(onDevice, 0), "192.168.1.100/0");

    // An address typed for the row shown is asked about before 刷新 and another device too.
    clickAt(listRowPoint(rows, kOther));
    ASSERT_TRUE(waitFor([&] { return pane.selectedRow() == kOther; }, 5000));
    typeOver(pane.GetDlgItem(IDC_IA_ADDRESS), typed);
    auto asked = doAndAnswer([&] { clickButton(pane, IDC_IA_REFRESH); }, 1, {"Escape"}, "ip-row-refresh");
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_NE(asked[0].find(kIpPaneQuestion), std::string::npos) << asked[0];
    EXPECT_EQ(pane.selectedRow(), kOther);
    EXPECT_EQ(text(pane, IDC_IA_ADDRESS), typed);
    asked = doAndAnswer([&] { clickAt(treeItemPoint(tree, dlg.FindDeviceItem(1))); }, 1, {"Escape"}, "ip-row-tree");
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_NE(asked[0].find(kIpPaneQuestion), std::string::npos) << asked[0];
    EXPECT_EQ(dlg.GetCurDeviceIndex(), 0);
    EXPECT_EQ(text(pane, IDC_IA_ADDRESS), typed);
  });
}

}  // namespace
