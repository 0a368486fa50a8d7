// The analysis dialogs' fixture: the real main window at its real size against simulated
// analysers, each dialog opened as the user opens it and checked whole, and what the devices
// received read back.
#pragma once
#include <mirovar_dlg.h>

#include <analyser_resource.h>
#include <analysis_resource.h>
#include <atm_resource.h>
#include <commands_resource.h>
#include <dome_resource.h>
#include <pdc_resource.h>

#include <MVNetSDK.h>
#include <mvnet/commands.h>
#include <mvnet/dome_records.h>
#include <mvnet/pdc_records.h>
#include <mvnet/vorn_records.h>
#include <win/files.h>

#include <gtest/gtest.h>

#include "main_window_fixture.h"
#include "real_window.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QTableWidget>
#include <QImage>
#include <QScreen>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace analysistest {

namespace sim = mfc::simulate;

inline mvdevsim::DeviceConfig analyser(const char* name, int type, int channels, int vcaChannels) {
  mvdevsim::DeviceConfig d = testsupport::simDevice(name, channels, type);
  d.vcaChannels = vcaChannels;
  d.alarmOut = type == 66 || type == 62 || type == 63 ? 2 : 0;
  d.sceneStartSeconds = 10 * 3600;
  return d;
}

// An analyser box (type 64) with the two front devices its slots pull from.
inline std::vector<mvdevsim::DeviceConfig> analyserBox() {
  return {analyser("box", 64, 0, 2), testsupport::simDevice("front1", 2), testsupport::simDevice("front2", 1)};
}

class RealWindowAnalysis : public mwtest::SimMainWindowTest {
 protected:
  // Drive C: of a folder of the test's own, for the pictures the calibration captures.
  void SetUp() override {
    SimMainWindowTest::SetUp();
    root_ = std::filesystem::temp_directory_path() /
            ("mv_rw_analysis_" + std::to_string(::getpid()) + "_" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(root_);
    std::filesystem::create_directories(root_);
    win::drives::set('C', root_.string());
    mwtest::useClientDirsOnC();
  }
  void TearDown() override {
    SimMainWindowTest::TearDown();
    win::drives::reload();
    std::filesystem::remove_all(root_);
  }
  // The devices in the tree as entries 0.. (the first `inTree` of the simulator's), the main
  // window up and `body` run in it.
  void run(size_t inTree, const std::function<void(CMirovarDlg&)>& body) {
    for (size_t i = 0; i < inTree; ++i) mwtest::namedSimEntry(static_cast<int>(i), sim_->port(i));
    mwtest::runMainWindow(prompts_, mwtest::closedPortCommandLine(), body);
  }
  // The user clicks the device in the tree; it is logged in and selected.
  static void login(CMirovarDlg& dlg, int device) {
    auto mw = mwtest::fields(dlg);
    ASSERT_TRUE(sim::clickTreeItem(&mw.m_treeDevice, dlg.FindDeviceItem(device)));
    ASSERT_TRUE(mwtest::waitFor([&] { return g_DeviceTable[device].loginId >= 0; }));
    ASSERT_EQ(mw.m_iCurDeviceIndex, device);
  }

  // While dialog `id` is up: it is checked whole at its size, pictured for review when
  // MV_ANALYSIS_SHOTS names a folder, then `body` uses it and the user's `exit` button ends it
  // (0: Esc, for a dialog without one); should that button be out of reach, the dialog is ended
  // all the same, so that no test waits on it.
  void onDialog(UINT id, int exit, const std::function<void(CDialog&)>& body) {
    prompts_.onModal[id] = [this, id, exit, body](CDialog& d) {
      ++opened_[id];
      expectWhole(d);
      shoot(d, std::to_string(id));
      body(d);
      if (exit == 0) {  // a dialog without an exit button: the user presses Esc
        sim::key(&d, VK_ESCAPE);
        return;
      }
      if (!rw::clickItem(d, exit)) {
        ADD_FAILURE() << "the exit button of dialog " << id << " is out of reach";
        d.EndDialog(IDCANCEL);
      }
    };
  }
  void expectWhole(CDialog& d) {
    mfc::processEvents(20);
    const auto faults = rw::layoutFaults(d.widget());
    EXPECT_TRUE(faults.empty()) << d.templateId() << " " << ::testing::PrintToString(faults);
    RECT room;
    d.GetClientRect(&room);
    const auto shown = sim::layoutFaults(d, room);
    EXPECT_TRUE(shown.empty()) << ::testing::PrintToString(shown);
    if (checkLists_) {
      const auto lists = dropListFaults(d);
      EXPECT_TRUE(lists.empty()) << d.templateId() << " " << ::testing::PrintToString(lists);
    }
  }
  // The rule's controls of each event type the user can choose (a value, its hints, the line's
  // direction) are whole and in reach as well.
  void eachEventWhole(CDialog& d) {
    CComboBox* events = combo(d, IDC_CMB_EVENT_TYPE);
    const bool lists = std::exchange(checkLists_, false);
    for (int i = 0; i < events->GetCount(); ++i) {
      ASSERT_TRUE(sim::chooseComboItem(events, i)) << i;
      SCOPED_TRACE("event item " + std::to_string(i));
      expectWhole(d);
      shoot(d, std::to_string(d.templateId()) + "_event" + std::to_string(i));
    }
    checkLists_ = lists;
  }
  // Every drop list the user opens shows all its items, on the screen; Esc closes it again.
  static std::vector<std::string> dropListFaults(CDialog& d) {
    std::vector<std::string> faults;
    const QRect screen = d.widget()->screen()->geometry();
    for (QComboBox* c : d.widget()->findChildren<QComboBox*>()) {
      if (!c->isVisible() || !c->isEnabled() || c->count() == 0) continue;
      CWnd* w = sim::windowOf(c);
      const std::string name = "combo " + std::to_string(w->GetDlgCtrlID());
      const int before = c->currentIndex();
      if (!rw::clickControl(w)) {
        faults.push_back(name + " out of reach");
        continue;
      }
      QWidget* popup = QApplication::activePopupWidget();
      if (popup == nullptr) {
        faults.push_back(name + " opens no list");
        continue;
      }
      mfc::processEvents(20);
      QAbstractItemView* view = c->view();
      int rows = 0;
      for (int i = 0; i < c->count(); ++i) {
        const QRect r = view->visualRect(view->model()->index(i, 0));
        rows += r.height() > 0 && r.top() >= 0 && r.bottom() < view->viewport()->height();
      }
      if (rows < c->count())
        faults.push_back(name + " shows " + std::to_string(rows) + " of its " + std::to_string(c->count()) + " items");
      if (!screen.contains(popup->geometry())) faults.push_back(name + "'s list runs off the screen");
      sim::key(w, VK_ESCAPE);
      if (QApplication::activePopupWidget() == popup) faults.push_back(name + "'s list stays open");
      if (c->currentIndex() != before) faults.push_back(name + " changed by opening it");
    }
    return faults;
  }
  static void shoot(CDialog& d, const std::string& name) {
    const char* dir = std::getenv("MV_ANALYSIS_SHOTS");
    if (dir == nullptr || *dir == 0) return;
    mfc::processEvents(1000);
    d.widget()->grab().toImage().save(QString::fromStdString(std::string(dir) + "/" + name + ".png"));
  }

  // The user types into an edit where it is shown, replacing its text.
  static void typeInto(CDialog& d, int id, const char* text) {
    CWnd* edit = d.GetDlgItem(id);
    ASSERT_NE(edit, nullptr) << id;
    ASSERT_TRUE(rw::clickControl(edit)) << "edit " << id << " out of reach";
    sim::typeText(static_cast<CEdit*>(edit), text);
  }
  static CComboBox* combo(CDialog& d, int id) { return static_cast<CComboBox*>(d.GetDlgItem(id)); }
  // The item of a combo whose data is `value` (-1: none).
  static int itemOf(CComboBox* c, DWORD_PTR value) {
    for (int i = 0; i < c->GetCount(); ++i)
      if (c->GetItemData(i) == value) return i;
    return -1;
  }
  // A click with Ctrl held on a dialog's picture, at a point of the picture.
  static void ctrlClick(CDialog& d, int picture, POINT at, sim::Button b = sim::Button::Left) {
    sim::click(d.GetDlgItem(picture), at, b, sim::kCtrl);
  }
  bool boxShown(const std::string& text) const {
    const auto t = prompts_.boxTexts();
    return std::find(t.begin(), t.end(), text) != t.end();
  }
  std::vector<uint32_t> writes(size_t device) const {
    std::vector<uint32_t> w;
    for (const auto& c : sim_->configWrites(device)) w.push_back(c.command);
    return w;
  }
  template <class T>
  T record(size_t device, uint32_t command, int channel) const {
    T r{};
    const auto bytes = sim_->record(device, command, channel);
    EXPECT_EQ(bytes.size(), sizeof(T));
    if (bytes.size() == sizeof(T)) std::memcpy(&r, bytes.data(), sizeof(T));
    return r;
  }

  template <class T>
  void setRecord(size_t device, uint32_t command, int channel, const T& r) {
    ASSERT_TRUE(sim_->setRecord(device, command, channel, std::span(reinterpret_cast<const uint8_t*>(&r), sizeof(T))));
  }
  static std::string textOf(CDialog& d, int id) {
    CString t;
    d.GetDlgItemText(id, t);
    return t.GetString();
  }
  static bool checked(CDialog& d, int id) { return d.IsDlgButtonChecked(id) == BST_CHECKED; }
  // The user holds a button down with the mouse, then lets it go.
  static void holdButton(CDialog& d, int id, const std::function<void()>& whileHeld) {
    CWnd* b = d.GetDlgItem(id);
    ASSERT_NE(b, nullptr) << id;
    RECT r;
    b->GetClientRect(&r);
    const POINT mid{r.right / 2, r.bottom / 2};
    sim::press(b, mid);
    whileHeld();
    sim::release(b, mid);
  }
  // The continuous PTZ commands a dome channel received, in order.
  std::vector<mvdevsim::PtzAction> ptzControls(size_t device, int channel) const {
    std::vector<mvdevsim::PtzAction> out;
    for (const auto& a : sim_->ptz(device, channel).actions)
      if (a.kind == mvdevsim::PtzAction::Control) out.push_back(a);
    return out;
  }
  // A dome's tracking mode as the device holds it.
  void setTrackMode(size_t device, int channel, uint8_t mode) {
    MVNET_TRACK_MODE m{};
    m.size = sizeof(m);
    m.mode = mode;
    sim_->setTrackMode(device, channel, std::span(reinterpret_cast<const uint8_t*>(&m), sizeof(m)));
  }
  uint8_t trackMode(size_t device, int channel) const {
    const auto bytes = sim_->trackMode(device, channel);
    return bytes.size() > 4 ? bytes[4] : 0xFF;
  }

  // The caption a person reads a value by: the text just left of the control on its row, or else
  // just above it ("" when there is none).
  static std::string captionOf(CDialog& d, int id) {
    QWidget* top = d.widget();
    const QRect c = rw::rectIn(d.GetDlgItem(id)->widget(), top);
    std::string best;
    int bestGap = 1 << 30;
    for (QLabel* l : top->findChildren<QLabel*>()) {
      if (!l->isVisible() || l->text().isEmpty()) continue;
      const QRect r = rw::rectIn(l, top);
      const bool sameRow = r.top() < c.bottom() && r.bottom() > c.top();
      const bool sameColumn = r.left() < c.right() && r.right() > c.left();
      int gap = -1;
      if (sameRow && r.right() < c.left() && c.left() - r.right() <= 12) gap = c.left() - r.right();
      else if (sameColumn && r.bottom() < c.top() && c.top() - r.bottom() <= 8) gap = 100 + c.top() - r.bottom();
      if (gap >= 0 && gap < bestGap) {
        bestGap = gap;
        best = l->text().toStdString();
      }
    }
    return best;
  }
  void expectCaptions(CDialog& d, const std::vector<std::pair<int, std::string>>& want) {
    for (const auto& [id, caption] : want) EXPECT_EQ(captionOf(d, id), caption) << d.templateId() << " " << id;
  }

  // Pixels of a window's picture that `is` takes, from `from` on in steps of `step`, n at most.
  template <typename Is>
  static int pixelRun(CWnd* w, QPoint from, QPoint step, int n, Is is) {
    const QImage img = w->widget()->grab().toImage();
    int count = 0;
    for (QPoint p = from; n-- > 0 && img.rect().contains(p); p += step) count += is(img.pixel(p));
    return count;
  }
  // In the rule colour (yellow) down column x from y0 to y1.
  static int yellowRun(CWnd* w, int x, int y0, int y1) {
    return pixelRun(w, {x, y0}, {0, 1}, y1 - y0,
                    [](QRgb p) { return qRed(p) > 215 && qGreen(p) > 215 && qBlue(p) < 40; });
  }
  // In the calibration colour (green) down column x, give or take the column a fraction's
  // rounding moves it, from y0 to y1.
  static int greenRun(CWnd* w, int x, int y0, int y1) {
    int most = 0;
    for (int c = x - 1; c <= x + 1; ++c)
      most = std::max(most, pixelRun(w, {c, y0}, {0, 1}, y1 - y0,
                                     [](QRgb p) { return qGreen(p) > 200 && qRed(p) < 60 && qBlue(p) < 60; }));
    return most;
  }
  // In black along row y from x0 to x1.
  static int blackRun(CWnd* w, int y, int x0, int x1) {
    return pixelRun(w, {x0, y}, {1, 0}, x1 - x0, [](QRgb p) { return qRed(p) < 40 && qGreen(p) < 40 && qBlue(p) < 40; });
  }

  // 智能配置 of the main window for the selected device.
  static void vcaButton(CMirovarDlg& dlg) { ASSERT_TRUE(rw::clickItem(dlg, IDC_BTN_VCA)); }
  // An item of the 其他 menu.
  void otherMenu(CMirovarDlg& dlg, UINT item) {
    prompts_.menuAnswers.push_back(item);
    prompts_.menus.clear();
    ASSERT_TRUE(rw::clickItem(dlg, IDC_BTN_OTHER));
    ASSERT_EQ(prompts_.menus.size(), 1u);
    const auto& items = prompts_.menus[0].items;
    EXPECT_TRUE(std::any_of(items.begin(), items.end(), [&](const mfc::MenuItem& m) { return m.id == item; }));
  }

  std::filesystem::path root_;
  bool checkLists_ = false;
  std::map<UINT, int> opened_;
};

}  // namespace analysistest
