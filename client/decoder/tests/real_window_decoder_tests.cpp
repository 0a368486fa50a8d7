// Decoder management in the real main window at its real size, against a simulated recorder (the
// source) and a simulated decoder (type 102), used only through input: the decoder is logged in by
// a click in the device tree, 配置 and the "多路解码器配置" tab are clicked, each of the nine
// decoder dialogs is opened with its button and looked at whole, and passive decoding, the remote
// playback slider and the transparent channels are driven as a user drives them.
//
// MV_DECODER_SCREENS=<folder> saves a picture of the tab page and of every dialog there.
#include <mirovar_dlg.h>

#include <commands_resource.h>
#include <config_resource.h>
#include <dlg_local_config.h>
#include <dlg_remote_cfg.h>
#include <dlg_log_search.h>
#include <playlog_resource.h>

#include <dlg_mat_dec_chan_status.h>
#include <dlg_mat_dec_device_status.h>
#include <dlg_mat_display_chan.h>
#include <dlg_mat_loop_decode.h>
#include <dlg_mat_passive_decode.h>
#include <dlg_mat_remote_play.h>
#include <dlg_mat_tran_chan_cfg.h>
#include <dlg_upload_logo.h>
#include <sub_dlg_mat_dec_cfg.h>

#include <decoder/passive_slots.h>
#include <decoder/stream_source.h>
#include <mvdevsim/decoder.h>
#include <mvnet/proto_matrix.h>
#include <win/files.h>

#include <gtest/gtest.h>

#include "main_window_fixture.h"
#include "real_window.h"
#include "real_window_x.h"

#include <QAbstractItemView>
#include <QAbstractScrollArea>
#include <QComboBox>
#include <QApplication>
#include <QLineEdit>
#include <QScrollBar>
#include <QTabBar>
#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace {

namespace sim = mfc::simulate;

constexpr int kRecorder = 0;  // the simulator's devices
constexpr int kDecoder = 1;
constexpr int kEntry = 0;  // the decoder's entry in the client's device table
constexpr int kFirstDec = 1;
constexpr const char* kLongPassword = "0123456789abcdef";

std::string joined(const std::vector<std::string>& v) {
  std::string s;
  for (const auto& l : v) s += "\n  " + l;
  return s;
}

// A picture of what the user sees, when pictures are asked for.
void screenshot(QWidget* w, const std::string& name) {
  const char* dir = std::getenv("MV_DECODER_SCREENS");
  if (!dir || !*dir) return;
  std::filesystem::create_directories(dir);
  w->grab().save(QString::fromStdString(std::string(dir) + "/" + name + ".png"), "PNG");
}

// A dialog at its real size: every control whole and reachable where it is clicked.
void expectWhole(CDialog& d, const std::string& name) {
  const auto faults = rw::layoutFaults(d.widget());
  EXPECT_TRUE(faults.empty()) << name << ":" << joined(faults);
  screenshot(d.widget(), name);
}

// Where the user clicks a control, in its own coordinates; false when it is hidden, disabled or
// something else lies there.
bool userPoint(CWnd* c, POINT* local) {
  QWidget* w = c ? c->widget() : nullptr;
  if (!w || !w->isVisible() || !w->isEnabled()) return false;
  QWidget* top = w->window();
  const QPoint p = rw::clickPoint(w, top);
  if (!rw::reaches(top, p, w)) return false;
  const QPoint l = w->mapFrom(top, p);
  *local = POINT{l.x(), l.y()};
  return true;
}

// The user clicks a control of a dialog (through the window system, as a mouse does).
bool press(CWnd& dlg, UINT id) {
  CWnd* c = dlg.GetDlgItem(static_cast<int>(id));
  POINT p{};
  if (!userPoint(c, &p)) return false;
  sim::click(c, p);
  return true;
}

// The user clicks a tab of a tab control where it is shown.
bool clickTab(CTabCtrl& tab, int index) {
  QWidget* w = tab.widget();
  auto* bar = w ? w->findChild<QTabBar*>() : nullptr;
  if (!bar || !bar->isVisible() || index < 0 || index >= bar->count()) return false;
  QWidget* top = w->window();
  const QPoint p = bar->mapTo(top, bar->tabRect(index).center());
  if (!rw::reaches(top, p, bar)) return false;
  const QPoint l = w->mapFrom(top, p);
  sim::click(&tab, POINT{l.x(), l.y()});
  return tab.GetCurSel() == index;
}

// The user picks an item of a drop list that is shown and reachable.
bool choose(CComboBox& combo, int index) {
  POINT p{};
  return userPoint(&combo, &p) && sim::chooseComboItem(&combo, index);
}

// The user types into an edit that is shown and reachable.
bool type(CEdit& edit, const std::string& text) {
  POINT p{};
  if (!userPoint(&edit, &p)) return false;
  sim::typeText(&edit, text.c_str());
  return true;
}

// The user clicks into the first field of an address control and types the dotted address.
bool typeAddress(CWnd& dlg, CIPAddressCtrl& ip, const std::string& address) {
  const auto fields = ip.widget()->findChildren<QLineEdit*>();
  if (fields.size() != 4) return false;
  QWidget* top = ip.widget()->window();
  const QPoint p = fields[0]->mapTo(top, fields[0]->rect().center());
  if (!rw::reaches(top, p, fields[0])) return false;
  const QPoint l = ip.widget()->mapFrom(top, p);
  sim::click(&ip, POINT{l.x(), l.y()});
  for (char c : address) sim::key(&dlg, c == '.' ? VK_OEM_PERIOD : static_cast<UINT>(c));
  return true;
}

std::string recordingFile(const std::string& tag, size_t size) {
  const auto path = std::filesystem::temp_directory_path() /
                    ("decoder_real_window_" + tag + "_" + std::to_string(::getpid()) + ".mp4");
  std::vector<char> bytes(size);
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(i * 13 + i / 999);
  std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(size));
  return path.string();
}

class RealWindowDecoder : public mwtest::SimMainWindowTest {
 protected:
  void SetUp() override {
    mwtest::SimMainWindowTest::SetUp();
    // The decoder as sim/devices.ini's 监控中心解码器: decode channels 1-4, 1 VGA and 4 BNC outputs.
    auto decoder = testsupport::simDevice("decoder", 4, decoderType_);
    decoder.startChannel = kFirstDec;
    decoder.audioChannels = 1;
    decoder.disks = 0;
    decoder.serial = "MV10220080430005";
    // Its remote recordings: five minutes, played at their own pace.
    decoder.decoder.playSeconds = 300;
    decoder.decoder.playStepMs = 1000;
    auto recorder = testsupport::simDevice("recorder", 2);
    recorder.users.push_back({"keeper", kLongPassword});  // as long as a source password may be
    start({recorder, decoder});
    dec_ = sim_->decoder(kDecoder);
    ASSERT_NE(dec_, nullptr);
    mwtest::namedSimEntry(kEntry, sim_->port(kDecoder));
  }
  void TearDown() override {
    decoder::passiveSlots().endAll();
    mwtest::SimMainWindowTest::TearDown();
  }
  uint16_t recorderPort() const { return sim_->port(kRecorder); }

  // What the user does in a dialog once it shows; a failed step closes it, so nothing waits on it.
  void onDialog(UINT id, std::function<void(CDialog&)> body) {
    prompts_.onModal[id] = [body](CDialog& d) {
      body(d);
      if (::testing::Test::HasFailure()) d.EndDialog(IDCANCEL);
    };
  }

  // What the user does next once the hook has returned, when the dialog is still open then (a
  // dialog ended in the hook goes when it returns).
  static void whileOpen(CDialog& d, std::function<void(CDialog&)> next) {
    QPointer<QWidget> open = d.widget();
    QTimer::singleShot(100, [open, &d, next] {
      if (open) next(d);
    });
  }

  // The main window runs; `body` runs once the decoder's tab is shown.
  void onDecoderTab(const std::function<void(CMirovarDlg&, CSubDlgMatDecCfg&)>& body) {
    mwtest::runMainWindow(prompts_, mwtest::closedPortCommandLine(), [&](CMirovarDlg& dlg) {
      CSubDlgMatDecCfg* page = openDecoderTab(dlg);
      ASSERT_NE(page, nullptr);
      body(dlg, *page);
    });
  }
  // The user opens a decoder dialog with its button on the tab; `body` is what the user does in it.
  template <class Dialog>
  void inDialog(CSubDlgMatDecCfg& page, UINT button, UINT id, std::function<void(Dialog&)> body) {
    onDialog(id, [body](CDialog& shown) { body(dynamic_cast<Dialog&>(shown)); });
    ASSERT_TRUE(press(page, button));
  }

  // Logs the decoder in with a click in the tree, then 配置, 远程配置 and the decoder's tab.
  CSubDlgMatDecCfg* openDecoderTab(CMirovarDlg& dlg) {
    auto mw = mwtest::fields(dlg);
    if (!sim::clickTreeItem(&mw.m_treeDevice, dlg.FindDeviceItem(kEntry))) return nullptr;
    if (!mwtest::waitFor([&] { return g_DeviceTable[kEntry].loginId >= 0; })) return nullptr;
    if (!press(dlg, IDC_BTN_CONFIG)) return ADD_FAILURE() << "配置", nullptr;
    // 配置 opens the last pane, the remote configuration at first; its button is disabled while
    // it is the pane shown.
    CDlgRemoteCfg& host = *mw.m_pDlgRemoteCfg;
    if (mw.m_pDlgConfigAll->GetDlgItem(IDC_CA_REMOTE)->IsWindowEnabled() && !press(*mw.m_pDlgConfigAll, IDC_CA_REMOTE))
      return ADD_FAILURE() << "远程配置", nullptr;
    if (!host.IsWindowVisible()) return ADD_FAILURE() << "the remote configuration pane", nullptr;
    if (!clickTab(*static_cast<CTabCtrl*>(host.GetDlgItem(IDC_TAB_REMOTE_CFG)), 7)) return ADD_FAILURE() << "tab", nullptr;
    CSubDlgMatDecCfg& page = host.m_subDlgMatDecCfg;
    if (!mwtest::waitFor([&] { return page.IsWindowVisible() != FALSE; })) return nullptr;
    return &page;
  }
  // The user logs the decoder out with the tree's menu (注销) and in again with a click.
  void logoutWithTheMenu(CMirovarDlg& dlg) {
    auto mw = mwtest::fields(dlg);
    prompts_.menuAnswers.push_back(ID_MENU_LOGOUT);
    ASSERT_TRUE(sim::clickTreeItem(&mw.m_treeDevice, dlg.FindDeviceItem(kEntry), sim::Button::Right));
    ASSERT_EQ(g_DeviceTable[kEntry].loginId, -1);
  }
  void loginWithAClick(CMirovarDlg& dlg) {
    auto mw = mwtest::fields(dlg);
    ASSERT_TRUE(sim::clickTreeItem(&mw.m_treeDevice, dlg.FindDeviceItem(kEntry)));
    ASSERT_TRUE(mwtest::waitFor([&] { return g_DeviceTable[kEntry].loginId >= 0; }));
  }

  // The decoder's channel of the library, logged in beside the client (to set the decoder up).
  LONG sideLogin() const {
    return MVNET_Login_V30("127.0.0.1", sim_->port(kDecoder), testsupport::kSimUser,
                           testsupport::kSimPassword, nullptr);
  }
  static uint32_t op(mvnet::proto::MatrixOp o) { return static_cast<uint32_t>(o); }
  CDlgRemoteCfg& host(CMirovarDlg& dlg) { return *mwtest::fields(dlg).m_pDlgRemoteCfg; }

  int decoderType_ = 102;
  mvdevsim::Decoder* dec_ = nullptr;
};

// The same decoder as the model with HDMI, DVI and a third BNC output (type 28).
class RealWindowDecoderType28 : public RealWindowDecoder {
 protected:
  RealWindowDecoderType28() { decoderType_ = 28; }
};

std::string textOf(const CWnd& w) {
  CString t;
  w.GetWindowText(t);
  return t.GetString();
}

// The row of the operation log with exactly this text: its state and error columns.
struct LogRow {
  std::string state, error;
};
std::optional<LogRow> logRow(CMirovarDlg& dlg, const std::string& text) {
  auto mw = mwtest::fields(dlg);
  for (int i = 0; i < mw.m_listOperation.GetItemCount(); ++i)
    if (std::string(mw.m_listOperation.GetItemText(i, 3).GetString()) == text)
      return LogRow{mw.m_listOperation.GetItemText(i, 2).GetString(), mw.m_listOperation.GetItemText(i, 5).GetString()};
  return std::nullopt;
}

TEST_F(RealWindowDecoder, TheTabAndTheNineDialogsAreWholeAndOpenWithTheirButtons) {
  onDecoderTab([&](CMirovarDlg& dlg, CSubDlgMatDecCfg& page) {
    EXPECT_TRUE(page.IsWindowEnabled());
    EXPECT_EQ(page.m_listDecChan.GetCount(), 4);
    mfc::processEvents(30);
    const auto faults = rw::layoutFaults(dlg.widget(), dlg.GetDlgItem(IDC_STATIC_VIDEO_AREA)->widget());
    EXPECT_TRUE(faults.empty()) << "decoder tab:" << joined(faults);
    screenshot(dlg.widget(), "main_window_decoder_tab");
    screenshot(page.widget(), "decoder_tab_page");

    // The enable group, used on the page itself: 开 for decode channel 3.
    ASSERT_TRUE(choose(page.m_listDecChan, 2));
    ASSERT_TRUE(choose(page.m_listDecOther, 1));
    ASSERT_TRUE(press(page, IDC_BTN_SET_ENABLE));
    EXPECT_EQ(dec_->decChanEnable(kFirstDec + 2), 1u);

    // Each dialog as it opens, then (where its first state leaves controls disabled) as the user
    // makes it: those controls enabled, whole and reachable too.
    using Prepare = std::function<void(CDialog&)>;
    auto combo = [](CDialog& d, UINT id) -> CComboBox& { return *static_cast<CComboBox*>(d.GetDlgItem(id)); };
    // Enter, pressed where the user types (`enterIn`, an edit clicked or a list chosen), leaves
    // every dialog open (the cycle dialog's stores its entry: a test of its own).
    const struct {
      UINT button, dialog, exit;
      const char* name;
      Prepare prepare;
      UINT enterIn;
    } dialogs[] = {
        {IDC_BTN_DYNAMIC_DECODE, IDD_DLG_MAT_DYNAMIC_DECODE, IDCANCEL, "dynamic_decode",
         [](CDialog& d) { ASSERT_TRUE(press(d, IDC_DYN_USE_SERVER)); }, IDC_DYN_DEV_IP},
        {IDC_BTN_LOOP_DECODE, IDD_DLG_MAT_LOOP_DECODE, IDCANCEL, "loop_decode",
         [](CDialog& d) {
           ASSERT_TRUE(press(d, IDC_LOOP_ENTRY_ON));
           ASSERT_TRUE(press(d, IDC_LOOP_USE_SERVER));
         },
         0},
        {IDC_BTN_PASSIVE_DECODE, IDD_DLG_MAT_PASSIVE_DECODE, IDCANCEL, "passive_decode", nullptr, IDC_PD_PORT},
        {IDC_BTN_REMOTE_PLAY, IDD_DLG_MAT_REMOTE_PLAY, IDCANCEL, "remote_play",
         [](CDialog& d) { ASSERT_TRUE(press(d, IDC_RP_BY_TIME)); }, IDC_RP_IP},
        {IDC_BTN_DISPLAY_CHAN, IDD_DLG_MAT_DISPLAY_CHAN, IDC_DISP_EXIT, "display_chan",
         [&](CDialog& d) {
           ASSERT_TRUE(choose(combo(d, IDC_DISP_OUTPUT), 0));  // VGA 1
           ASSERT_TRUE(choose(combo(d, IDC_DISP_SUB_WINDOW), 0));
         },
         IDC_DISP_SUB_WINDOW},
        {IDC_BTN_TRAN_CHAN, IDD_DLG_MAT_TRAN_CHAN_CFG, IDC_TRAN_EXIT, "tran_chan", nullptr, IDC_TRAN_IP},
        {IDC_BTN_DEC_CHAN_STATUS, IDD_DLG_MAT_DEC_CHAN_STATUS, IDCANCEL, "dec_chan_status", nullptr, IDC_CS_DEC_CHAN},
        {IDC_BTN_DEVICE_STATUS, IDD_DLG_MAT_DEC_DEVICE_STATUS, IDCANCEL, "dec_device_status", nullptr, IDC_DS_OUTPUT},
        {IDC_BTN_UPLOAD_LOGO, IDD_DLG_UPLOAD_LOGO, IDC_LOGO_EXIT, "upload_logo",
         [&](CDialog& d) { ASSERT_TRUE(choose(combo(d, IDC_LOGO_DEC_CHAN), 0)); }, IDC_LOGO_PATH},
    };
    for (const auto& d : dialogs) {
      SCOPED_TRACE(d.name);
      bool closed = false, stayed = false;
      onDialog(d.dialog, [&](CDialog& shown) {
        expectWhole(shown, d.name);
        if (d.prepare) {
          ASSERT_NO_FATAL_FAILURE(d.prepare(shown));
          expectWhole(shown, std::string(d.name) + "_used");
        }
        if (d.enterIn == 0) {
          closed = press(shown, d.exit);
          stayed = true;
          return;
        }
        auto* list = dynamic_cast<CComboBox*>(shown.GetDlgItem(static_cast<int>(d.enterIn)));
        if (list)
          ASSERT_TRUE(choose(*list, std::max(0, list->GetCurSel())));
        else
          ASSERT_TRUE(press(shown, d.enterIn));
        sim::key(&shown, VK_RETURN);
        whileOpen(shown, [&](CDialog& open) {
          stayed = true;
          closed = press(open, d.exit);
        });
      });
      const size_t opened = prompts_.modalDialogs.size();
      ASSERT_TRUE(press(page, d.button));
      ASSERT_EQ(prompts_.modalDialogs.size(), opened + 1);
      EXPECT_EQ(prompts_.modalDialogs.back(), d.dialog);
      EXPECT_TRUE(stayed) << "Enter ended the dialog";
      EXPECT_TRUE(closed) << "its exit button";
    }
  });
  EXPECT_EQ(prompts_.boxTexts(), std::vector<std::string>{"设置成功"});
}

// Passive decoding started on two decode channels (a file fed in a loop, the recorder's live
// data) ends when the user logs the decoder out; logged in again, the dialog starts both afresh
// (and an empty file's ended feeder is not in the way of the next file).
TEST_F(RealWindowDecoder, PassiveDecodingEndsAtTheDecodersLogoutAndStartsAgainAfterLogin) {
  const std::string file = recordingFile("passive", decoder::kFeederBlock * 3);
  const std::string empty = recordingFile("passive_empty", 0);
  const std::string port = std::to_string(recorderPort());
  // The decoder's open passive handle of a decode channel (the library numbers handles afresh).
  auto openSink = [&](int decChan) -> std::optional<mvdevsim::PassiveSink> {
    for (const auto& s : dec_->passiveSinks())
      if (s.open && s.decChan == decChan) return s;
    return std::nullopt;
  };
  auto openSinks = [&] {
    const auto all = dec_->passiveSinks();
    return std::count_if(all.begin(), all.end(), [](const auto& s) { return s.open; });
  };
  // 开始被动解码 on decode channel 1 with the file and on decode channel 2 with the recorder's
  // live channel 1, data flowing into both.
  // With `emptyFirst`, an empty file is sent first: its feeder ends by itself, and the user's
  // next 开始发送数据 (pressed again until data flows: while a feeder runs it does nothing) sends
  // the real file.
  auto startBoth = [&](CDlgMatPassiveDecode& d, bool emptyFirst) {
    ASSERT_TRUE(choose(d.m_comboDecChan, 0));
    ASSERT_TRUE(choose(d.m_comboKind, 1));
    ASSERT_TRUE(press(d, IDC_PD_START));
    const auto fileSink = openSink(kFirstDec);
    ASSERT_TRUE(fileSink.has_value());
    if (emptyFirst) {
      ASSERT_TRUE(type(d.m_editFile, empty));
      ASSERT_TRUE(press(d, IDC_PD_START_SEND));
    }
    ASSERT_TRUE(type(d.m_editFile, file));
    bool flowing = false;
    for (int i = 0; i < 50 && !flowing; ++i) {
      ASSERT_TRUE(press(d, IDC_PD_START_SEND));
      flowing = dec_->waitForPassiveBytes(fileSink->handle, 1, 200);
    }
    ASSERT_TRUE(flowing);
    ASSERT_TRUE(dec_->waitForPassiveBytes(fileSink->handle, decoder::kFeederBlock * 2, 10000));
    ASSERT_TRUE(choose(d.m_comboDecChan, 1));
    ASSERT_TRUE(choose(d.m_comboKind, 0));
    ASSERT_TRUE(press(d, IDC_PD_START));
    ASSERT_TRUE(openSink(kFirstDec + 1).has_value());
    ASSERT_TRUE(typeAddress(d, d.m_ipDev, "127.0.0.1"));
    DWORD address = 0;
    d.m_ipDev.GetAddress(address);
    EXPECT_EQ(address, MAKEIPADDRESS(127, 0, 0, 1));
    ASSERT_TRUE(type(d.m_editDevPort, port));
    ASSERT_TRUE(type(d.m_editPassword, testsupport::kSimPassword));
    ASSERT_TRUE(press(d, IDC_PD_LOGIN));
    ASSERT_TRUE(press(d, IDC_PD_START_SEND));
    ASSERT_TRUE(dec_->waitForFrames(kFirstDec + 1, 2, 10000));
    EXPECT_EQ(sim_->liveStreams(kRecorder), 1);
  };
  const std::vector<std::string> started{"Start Passive Decode Success", "Start Passive Decode Success"};
  onDecoderTab([&](CMirovarDlg& dlg, CSubDlgMatDecCfg& page) {
    inDialog<CDlgMatPassiveDecode>(page, IDC_BTN_PASSIVE_DECODE, IDD_DLG_MAT_PASSIVE_DECODE, [&](auto& d) {
      ASSERT_NO_FATAL_FAILURE(startBoth(d, false));
      ASSERT_TRUE(press(d, IDCANCEL));
    });
    // Closing the dialog leaves both running.
    EXPECT_EQ(openSinks(), 2);
    EXPECT_EQ(sim_->liveStreams(kRecorder), 1);
    EXPECT_EQ(prompts_.boxTexts(), started);

    // The logout ends both: the feeder stops, the live source goes, the handles close.
    ASSERT_NO_FATAL_FAILURE(logoutWithTheMenu(dlg));
    EXPECT_TRUE(mwtest::waitFor([&] { return sim_->liveStreams(kRecorder) == 0; }));
    EXPECT_EQ(openSinks(), 0);
    // The client holds nothing of them any more (the feeder joined, the source gone).
    for (DWORD c : {DWORD{kFirstDec}, DWORD{kFirstDec + 1}}) EXPECT_FALSE(decoder::passiveSlots().has(kEntry, c)) << c;

    // Logged in again with a click (the tab follows the tree), the dialog starts the same decode
    // channels afresh, and stops them.
    ASSERT_NO_FATAL_FAILURE(loginWithAClick(dlg));
    EXPECT_EQ(page.m_lLoginID, g_DeviceTable[kEntry].loginId);
    prompts_.boxes.clear();
    inDialog<CDlgMatPassiveDecode>(page, IDC_BTN_PASSIVE_DECODE, IDD_DLG_MAT_PASSIVE_DECODE, [&](auto& d) {
      ASSERT_NO_FATAL_FAILURE(startBoth(d, true));
      ASSERT_TRUE(press(d, IDC_PD_STOP));
      ASSERT_TRUE(choose(d.m_comboDecChan, 0));
      ASSERT_TRUE(press(d, IDC_PD_STOP));
      ASSERT_TRUE(press(d, IDCANCEL));
    });
    EXPECT_EQ(openSinks(), 0);
    EXPECT_TRUE(mwtest::waitFor([&] { return sim_->liveStreams(kRecorder) == 0; }));
    // The empty file's feeder ended, said once in the operation log (from its thread, so the
    // line comes when the window has taken the message).
    auto mw = mwtest::fields(dlg);
    const std::string line = "passive decoding: the file \"" + empty + "\" is empty; its feeder ended";
    EXPECT_TRUE(mwtest::waitFor([&] { return mwtest::operationLogged(dlg, "FAIL", line); }));
    int lines = 0;
    for (int i = 0; i < mw.m_listOperation.GetItemCount(); ++i)
      if (std::string(mw.m_listOperation.GetItemText(i, 3).GetString()) == line) ++lines;
    EXPECT_EQ(lines, 1);
    EXPECT_TRUE(mwtest::operationLogged(dlg, "FAIL", line));
  });
  EXPECT_EQ(prompts_.boxTexts(),
            (std::vector<std::string>{"Start Passive Decode Success", "Start Passive Decode Success",
                                      "Stop Passive decode success", "Stop Passive decode success"}));
  std::filesystem::remove(file);
  std::filesystem::remove(empty);
}

// One drag of the remote playback slider is one seek: its release sends command 12 once, with
// the position where it was let go.
TEST_F(RealWindowDecoder, ASliderDragSeeksOnceAtItsRelease) {
  const std::string port = std::to_string(recorderPort());
  onDecoderTab([&](CMirovarDlg&, CSubDlgMatDecCfg& page) {
    inDialog<CDlgMatRemotePlay>(page, IDC_BTN_REMOTE_PLAY, IDD_DLG_MAT_REMOTE_PLAY, [&](auto& d) {
      ASSERT_TRUE(type(d.m_editIP, "127.0.0.1"));
      ASSERT_TRUE(type(d.m_editPort, port));
      ASSERT_TRUE(type(d.m_editPassword, testsupport::kSimPassword));
      ASSERT_TRUE(type(d.m_editFile, "ch01_0007.mp4"));
      ASSERT_TRUE(press(d, IDC_RP_SET));
      ASSERT_TRUE(press(d, IDC_RP_PLAY));
      ASSERT_TRUE(d.m_slider.IsWindowEnabled());
      expectWhole(d, "remote_play_playing");  // the control buttons and the slider enabled
      POINT at{};
      ASSERT_TRUE(userPoint(&d.m_slider, &at));
      RECT r;
      d.m_slider.GetClientRect(&r);
      const int y = at.y;
      // The thumb sits at the left end; it is taken there and let go near the middle.
      sim::press(&d.m_slider, {3, y});
      sim::move(&d.m_slider, {r.right / 4, y}, 0, true);
      sim::move(&d.m_slider, {r.right / 2, y}, 0, true);
      sim::release(&d.m_slider, {r.right / 2, y});
      const int pos = d.m_slider.GetPos();
      EXPECT_GT(pos, 0);
      const auto cmds = dec_->remotePlay(kFirstDec).commands;
      EXPECT_EQ(std::count(cmds.begin(), cmds.end(), MVNET_PLAYSETPOS), 1) << ::testing::PrintToString(cmds);
      ASSERT_TRUE(press(d, IDCANCEL));
    });
  });
  const auto cmds = dec_->remotePlay(kFirstDec).commands;
  // Start, the one seek, and the stop of the closing dialog.
  EXPECT_EQ(cmds, (std::vector<uint32_t>{1, MVNET_PLAYSETPOS, 2}));
  EXPECT_EQ(prompts_.boxTexts(), std::vector<std::string>{"设置成功"});
}

// The remote playback dialog with a file of the recorder set and playing on decode channel 1,
// its progress shown.
void startRemotePlay(CDlgMatRemotePlay& d, uint16_t recorderPort) {
  ASSERT_TRUE(type(d.m_editIP, "127.0.0.1"));
  ASSERT_TRUE(type(d.m_editPort, std::to_string(recorderPort)));
  ASSERT_TRUE(type(d.m_editPassword, testsupport::kSimPassword));
  ASSERT_TRUE(type(d.m_editFile, "ch01_0007.mp4"));
  ASSERT_TRUE(press(d, IDC_RP_SET));
  ASSERT_TRUE(press(d, IDC_RP_PLAY));
  ASSERT_TRUE(mwtest::waitFor([&] { return !textOf(d.m_progress).empty(); }, 8000)) << "progress";
}

// The progress timer leaves a thumb the user holds where it is, and the release seeks there once;
// a key moves the thumb and seeks once too.
TEST_F(RealWindowDecoder, TheProgressTimerLeavesAHeldThumbAndTheReleaseSeeksThere) {
  onDecoderTab([&](CMirovarDlg&, CSubDlgMatDecCfg& page) {
    inDialog<CDlgMatRemotePlay>(page, IDC_BTN_REMOTE_PLAY, IDD_DLG_MAT_REMOTE_PLAY, [&](auto& d) {
      ASSERT_NO_FATAL_FAILURE(startRemotePlay(d, recorderPort()));
      const int held = rw::holdThumbOverATickAndRelease(d.m_slider, &d.m_progress);
      auto seeks = [&] {
        const auto cmds = dec_->remotePlay(kFirstDec).commands;
        return std::count(cmds.begin(), cmds.end(), MVNET_PLAYSETPOS);
      };
      EXPECT_EQ(seeks(), 1);
      // The decoder plays from where the thumb was let go (300 seconds: 3 a step).
      const uint32_t at = dec_->remotePlay(kFirstDec).playedSeconds;
      EXPECT_GE(at, static_cast<uint32_t>(held * 3));
      EXPECT_LT(at, static_cast<uint32_t>(held * 3 + 10));
      // The thumb has the keyboard now: one step right is one seek, one step further.
      sim::key(&d.m_slider, VK_RIGHT);
      EXPECT_EQ(d.m_slider.GetPos(), held + 1);
      EXPECT_EQ(seeks(), 2);
      EXPECT_GE(dec_->remotePlay(kFirstDec).playedSeconds, static_cast<uint32_t>((held + 1) * 3));
      screenshot(d.widget(), "remote_play_seeked");
      ASSERT_TRUE(press(d, IDCANCEL));
    });
  });
  EXPECT_FALSE(dec_->remotePlay(kFirstDec).playing) << "退出 stops it";
}

// While a file plays, pause, seek and stop go to the decode channel that plays it, whatever the
// user does with 解码通道; Enter does not end the dialog past the stop that 退出 and Esc run.
TEST_F(RealWindowDecoder, CommandsGoToTheChannelThatPlaysAndEnterDoesNotSkipTheStop) {
  onDecoderTab([&](CMirovarDlg&, CSubDlgMatDecCfg& page) {
    inDialog<CDlgMatRemotePlay>(page, IDC_BTN_REMOTE_PLAY, IDD_DLG_MAT_REMOTE_PLAY, [&](auto& d) {
      ASSERT_NO_FATAL_FAILURE(startRemotePlay(d, recorderPort()));
      // The user tries to choose decode channel 2 while channel 1 plays.
      choose(d.m_comboDecChan, 1);
      EXPECT_EQ(d.m_comboDecChan.GetCurSel(), 0) << "解码通道 shows the channel that plays";
      expectWhole(d, "remote_play_channel_held");
      ASSERT_TRUE(press(d, IDC_RP_PLAY));  // pause
      EXPECT_TRUE(dec_->remotePlay(kFirstDec).paused);
      ASSERT_TRUE(press(d, IDC_RP_PLAY));  // resume
      ASSERT_TRUE(press(d, IDC_RP_STOP));
      EXPECT_FALSE(dec_->remotePlay(kFirstDec).playing);
      EXPECT_EQ(d.m_comboDecChan.GetCurSel(), 0);
      EXPECT_TRUE(d.m_comboDecChan.IsWindowEnabled()) << "chosen again once stopped";

      // Playing again, Enter in an edit leaves the dialog open (an ended dialog goes once this
      // returns); Esc then stops, and closes it.
      ASSERT_TRUE(press(d, IDC_RP_PLAY));
      ASSERT_TRUE(dec_->remotePlay(kFirstDec).playing);
      ASSERT_TRUE(type(d.m_editUser, "admin"));
      sim::key(&d, VK_RETURN);
      whileOpen(d, [](CDialog& open) { sim::key(&open, VK_ESCAPE); });
    });
  });
  EXPECT_EQ(dec_->remotePlay(kFirstDec).commands,
            (std::vector<uint32_t>{MVNET_PLAYSTART, MVNET_PLAYPAUSE, MVNET_PLAYRESTART, MVNET_PLAYSTOP,
                                   MVNET_PLAYSTART, MVNET_PLAYSTOP}));
  EXPECT_FALSE(dec_->remotePlay(kFirstDec).playing);
  EXPECT_TRUE(dec_->remotePlay(kFirstDec + 1).commands.empty());
}

// Transparent channels: one row edited in the form changes one entry of the decoder's table, 设置
// succeeds, and the decoder makes the channel to the recorder's serial port.
TEST_F(RealWindowDecoder, OneRowEditChangesOneEntryAndTheChannelIsMade) {
  // The decoder's table before: entry 5 already names another device.
  {
    const LONG login = MVNET_Login_V30("127.0.0.1", sim_->port(kDecoder), testsupport::kSimUser,
                                       testsupport::kSimPassword, nullptr);
    ASSERT_GE(login, 0);
    MVNET_MATRIX_TRAN_CHAN_INFO_V30 table{};
    table.dwSize = sizeof(table);
    std::strcpy(table.struTranInfo[5].sDesIP, "10.9.9.9");
    std::strcpy(table.struTranInfo[5].sPassword, "abc");
    table.struTranInfo[5].wDesPort = 8000;
    ASSERT_TRUE(MVNET_MatrixSetTranInfo_V30(login, &table));
    MVNET_Logout_V30(login);
  }
  const auto before = dec_->tranInfo();
  const std::string port = std::to_string(recorderPort());
  onDecoderTab([&](CMirovarDlg&, CSubDlgMatDecCfg& page) {
    inDialog<CDlgMatTranChanCfg>(page, IDC_BTN_TRAN_CHAN, IDD_DLG_MAT_TRAN_CHAN_CFG, [&](auto& d) {
      ASSERT_EQ(d.m_list.GetItemCount(), 64);
      EXPECT_EQ(d.m_list.GetItemText(5, 3), CString("10.9.9.9"));
      EXPECT_EQ(d.m_list.GetItemText(5, 8), CString("***"));  // never the password itself
      EXPECT_EQ(d.m_list.GetItemText(5, 5), CString(""));      // remote port 0 is none of the two
      ASSERT_TRUE(press(d, IDC_TRAN_SET_DUAL));                 // nothing selected
      ASSERT_TRUE(sim::clickListItem(&d.m_list, 5));
      CString shownIP;
      d.m_editIP.GetWindowText(shownIP);
      EXPECT_EQ(shownIP, CString("10.9.9.9"));

      ASSERT_TRUE(sim::clickListItem(&d.m_list, 2));
      ASSERT_TRUE(choose(d.m_comboEnable, 1));
      ASSERT_TRUE(choose(d.m_comboLocal, 1));
      ASSERT_TRUE(type(d.m_editIP, "127.0.0.1"));
      ASSERT_TRUE(type(d.m_editPort, port));
      ASSERT_TRUE(type(d.m_editUser, testsupport::kSimUser));
      ASSERT_TRUE(type(d.m_editPassword, testsupport::kSimPassword));
      // The empty entry's row put index 0 into every list: the serial settings are chosen again.
      ASSERT_TRUE(choose(d.m_comboBaud, 10));
      ASSERT_TRUE(choose(d.m_comboDataBits, 3));
      ASSERT_TRUE(press(d, IDC_TRAN_MODIFY));
      ASSERT_TRUE(press(d, IDC_TRAN_SET_DUAL));
      CString dual;
      d.m_editDual232.GetWindowText(dual);
      EXPECT_EQ(dual, CString("3"));
      ASSERT_TRUE(press(d, IDC_TRAN_SET));

      // The decoder makes the channel after its reply.
      EXPECT_TRUE(mwtest::waitFor([&] { return dec_->tranInfo().struTranInfo[2].byIsEstablished == 1; }));
      const auto after = dec_->tranInfo();
      for (int j = 0; j < 64; ++j) {
        if (j == 2) continue;
        EXPECT_EQ(std::memcmp(&after.struTranInfo[j], &before.struTranInfo[j], 224), 0) << j;
      }
      const auto& e = after.struTranInfo[2];
      EXPECT_EQ(e.byEnable, 1);
      EXPECT_EQ(e.bySurChanType, 1);
      EXPECT_EQ(e.byDesChanType, 1);
      EXPECT_EQ(e.wDesPort, recorderPort());
      EXPECT_EQ(e.byBaudRate, 10);
      EXPECT_EQ(e.byDataBit, 3);
      EXPECT_EQ(after.by232IsDualChan, 3);

      // Full duplex above 64 is refused, nothing sent.
      const int sets = dec_->calls(static_cast<uint32_t>(mvnet::proto::MatrixOp::SetTranInfo));
      ASSERT_TRUE(type(d.m_editDual485, "65"));
      ASSERT_TRUE(press(d, IDC_TRAN_SET));
      EXPECT_EQ(dec_->calls(static_cast<uint32_t>(mvnet::proto::MatrixOp::SetTranInfo)), sets);
      ASSERT_TRUE(press(d, IDC_TRAN_EXIT));
    });
  });
  EXPECT_EQ(prompts_.boxTexts(),
            (std::vector<std::string>{"请先选中一项", "设置成功", "非法的全双工通道序号!"}));
  // The decoder's greeting came out of the recorder's serial port.
  ASSERT_TRUE(sim_->waitForSerialReceived(kRecorder, 1, 5000));
  const auto got = sim_->serialReceived(kRecorder);
  EXPECT_EQ(std::string(got[0].bytes.begin(), got[0].bytes.end()), "MVDEC TRAN 3");
}

// A row chosen with the arrow keys is loaded into the form as a clicked one: 添加/修改 then
// writes that row's own values back, not those of the row clicked before.
TEST_F(RealWindowDecoder, ARowChosenByTheKeysIsTheRowTheFormShows) {
  {
    const LONG login = sideLogin();
    ASSERT_GE(login, 0);
    MVNET_MATRIX_TRAN_CHAN_INFO_V30 table{};
    table.dwSize = sizeof(table);
    const struct {
      const char *address, *user;
      uint16_t port;
    } entries[] = {{"10.1.1.1", "first", 8001}, {"10.2.2.2", "second", 8002}};
    for (int j = 0; j < 2; ++j) {
      auto& e = table.struTranInfo[j];
      std::strcpy(e.sDesIP, entries[j].address);
      std::strcpy(e.sUserName, entries[j].user);
      e.wDesPort = entries[j].port;
      e.byDesChanType = 1;
      e.byBaudRate = 9;
      e.byDataBit = 3;
    }
    ASSERT_TRUE(MVNET_MatrixSetTranInfo_V30(login, &table));
    MVNET_Logout_V30(login);
  }
  const auto before = dec_->tranInfo();
  onDecoderTab([&](CMirovarDlg&, CSubDlgMatDecCfg& page) {
    inDialog<CDlgMatTranChanCfg>(page, IDC_BTN_TRAN_CHAN, IDD_DLG_MAT_TRAN_CHAN_CFG, [&](auto& d) {
      ASSERT_TRUE(sim::clickListItem(&d.m_list, 1));
      EXPECT_EQ(textOf(d.m_editIP), "10.2.2.2");
      // Up to entry 1: its values in the form; switched on and written back.
      sim::key(&d.m_list, VK_UP);
      EXPECT_EQ(textOf(d.m_editIP), "10.1.1.1");
      EXPECT_EQ(textOf(d.m_editUser), "first");
      EXPECT_EQ(textOf(d.m_editPort), "8001");
      ASSERT_TRUE(choose(d.m_comboEnable, 1));
      ASSERT_TRUE(press(d, IDC_TRAN_MODIFY));
      ASSERT_TRUE(press(d, IDC_TRAN_SET));
      expectWhole(d, "tran_chan_row_by_keys");
      ASSERT_TRUE(press(d, IDC_TRAN_EXIT));
    });
  });
  EXPECT_EQ(prompts_.boxTexts(), std::vector<std::string>{"设置成功"});
  const auto after = dec_->tranInfo();
  const auto& first = after.struTranInfo[0];
  EXPECT_EQ(first.byEnable, 1);
  EXPECT_STREQ(first.sDesIP, "10.1.1.1");
  EXPECT_STREQ(first.sUserName, "first");
  EXPECT_EQ(first.wDesPort, 8001);
  for (int j = 1; j < 64; ++j)
    EXPECT_EQ(std::memcmp(&after.struTranInfo[j], &before.struTranInfo[j], sizeof(after.struTranInfo[j])), 0) << j;
}

// 设置 never says "设置成功" over what was typed into the form and not taken with 添加/修改: it
// asks. Yes takes it and it reaches the device; No sets without it and says which; Cancel sends
// nothing.
TEST_F(RealWindowDecoder, TheTransparentSetAsksAboutTheFormNotTaken) {
  onDecoderTab([&](CMirovarDlg&, CSubDlgMatDecCfg& page) {
    inDialog<CDlgMatTranChanCfg>(page, IDC_BTN_TRAN_CHAN, IDD_DLG_MAT_TRAN_CHAN_CFG, [&](auto& d) {
      ASSERT_TRUE(sim::clickListItem(&d.m_list, 3));
      ASSERT_TRUE(type(d.m_editIP, "10.4.4.4"));
      prompts_.boxAnswers.push_back(IDYES);
      ASSERT_TRUE(press(d, IDC_TRAN_SET));
      EXPECT_STREQ(dec_->tranInfo().struTranInfo[3].sDesIP, "10.4.4.4");
      ASSERT_TRUE(type(d.m_editUser, "operator"));
      prompts_.boxAnswers.push_back(IDNO);
      ASSERT_TRUE(press(d, IDC_TRAN_SET));
      EXPECT_STREQ(dec_->tranInfo().struTranInfo[3].sUserName, "");
      const int sets = dec_->calls(op(mvnet::proto::MatrixOp::SetTranInfo));
      prompts_.boxAnswers.push_back(IDCANCEL);
      ASSERT_TRUE(press(d, IDC_TRAN_SET));
      EXPECT_EQ(dec_->calls(op(mvnet::proto::MatrixOp::SetTranInfo)), sets);
      ASSERT_TRUE(press(d, IDC_TRAN_EXIT));
    });
  });
  auto asked = [](const std::string& fields) {
    return "第4项有未添加/修改的修改(" + fields + "), 是否先添加/修改再设置?";
  };
  EXPECT_EQ(prompts_.boxTexts(), (std::vector<std::string>{asked("IP地址"), "设置成功", asked("用户名"),
                                                           "设置成功\n未保存的修改: 用户名", asked("用户名")}));
}

// After 刷新 the page's value lists show nothing of the channel shown before: a channel whose
// read then fails is not switched by 设置 to the old channel's state.
TEST_F(RealWindowDecoder, AfterARefreshThePageShowsNoValueOfTheChannelBefore) {
  onDecoderTab([&](CMirovarDlg& dlg, CSubDlgMatDecCfg& page) {
    // Decode channel 1 switched to the opposite of channel 2's state, its scaling read (真实显示)
    // and set to 缩放显示.
    const uint32_t second = dec_->decChanEnable(kFirstDec + 1);
    ASSERT_LE(second, 1u);
    ASSERT_TRUE(choose(page.m_listDecChan, 0));
    ASSERT_TRUE(choose(page.m_listDecOther, 1 - static_cast<int>(second)));
    ASSERT_TRUE(press(page, IDC_BTN_SET_ENABLE));
    ASSERT_TRUE(choose(page.m_listDecChan2, 0));
    ASSERT_TRUE(choose(page.m_listDecOther2, 1));
    ASSERT_TRUE(press(page, IDC_BTN_SET_SCALE));
    ASSERT_EQ(dec_->decChanEnable(kFirstDec), 1 - second);
    ASSERT_EQ(dec_->decChanCfg(kFirstDec).byScaling, 1);

    ASSERT_TRUE(press(host(dlg), IDC_BTN_REFRESH));
    EXPECT_EQ(page.m_listDecChan.GetCurSel(), -1);
    EXPECT_EQ(page.m_listDecOther.GetCurSel(), -1) << "the state of decode channel 1";
    EXPECT_EQ(page.m_listDecOther2.GetCurSel(), -1) << "缩放显示 of decode channel 1";
    screenshot(page.widget(), "decoder_tab_page_refreshed");

    // Decode channel 2's reads fail: its values are unknown, and 设置 sends nothing.
    dec_->failNext(op(mvnet::proto::MatrixOp::GetDecChanEnable), 23);
    ASSERT_TRUE(choose(page.m_listDecChan, 1));
    EXPECT_EQ(page.m_listDecOther.GetCurSel(), -1);
    const int sets = dec_->calls(op(mvnet::proto::MatrixOp::SetDecChanEnable));
    ASSERT_TRUE(press(page, IDC_BTN_SET_ENABLE));
    EXPECT_EQ(dec_->calls(op(mvnet::proto::MatrixOp::SetDecChanEnable)), sets);
    EXPECT_EQ(dec_->decChanEnable(kFirstDec + 1), second);
    dec_->failNext(op(mvnet::proto::MatrixOp::GetDecChanCfg), 23);
    ASSERT_TRUE(choose(page.m_listDecChan2, 1));
    EXPECT_EQ(page.m_listDecOther2.GetCurSel(), -1);
  });
  EXPECT_EQ(prompts_.boxTexts(),
            (std::vector<std::string>{"设置成功", "设置成功", "Error: MVNET_MatrixGetDecChanEnable = 23",
                                      "Error: MVNET_MatrixGetDecChanCfg = 23"}));
}

// A key move logs its device in only once the keys rest; a command pressed before that acts on
// the device logged in all the same: the decoder page's 解码设备状态 clicked right after an arrow
// onto the logged-out decoder, and 管理's 日志查询 right after an arrow onto the logged-out
// recorder (keys and the pointer through the X server).
TEST_F(RealWindowDecoder, ACommandRightAfterAnArrowActsOnTheDeviceLoggedIn) {
  namespace x11 = testsupport::x11;
  ASSERT_TRUE(x11::available()) << "run under cmake/run-under-xvfb.sh";
  x11::parkPointer();
  constexpr int kRecorderEntry = kEntry + 1;
  mwtest::namedSimEntry(kRecorderEntry, recorderPort());
  onDecoderTab([&](CMirovarDlg& dlg, CSubDlgMatDecCfg& page) {
    auto mw = mwtest::fields(dlg);
    CTreeCtrl& tree = mw.m_treeDevice;
    auto clickItem = [&](HTREEITEM item) {
      RECT r{};
      ASSERT_TRUE(tree.GetItemRect(item, &r, TRUE));
      const POINT at{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
      ASSERT_TRUE(rwx::click(tree, &at));
    };
    auto screenPoint = [](CWnd& c) {
      QWidget* w = c.widget();
      return w->mapToGlobal(w->rect().center());
    };
    // The decoder logged out; the recorder clicked (and so logged in), the keyboard in the tree.
    ASSERT_NO_FATAL_FAILURE(logoutWithTheMenu(dlg));
    ASSERT_NO_FATAL_FAILURE(clickItem(dlg.FindDeviceItem(kRecorderEntry)));
    ASSERT_TRUE(mwtest::waitFor([&] { return g_DeviceTable[kRecorderEntry].loginId >= 0 && !page.IsWindowEnabled(); }));
    ASSERT_TRUE(mwtest::waitFor([&] { return QApplication::focusWidget() == tree.widget(); }));

    // Up onto the decoder, and at once the page's 解码设备状态.
    LONG statusLogin = -2;
    onDialog(IDD_DLG_MAT_DEC_DEVICE_STATUS, [&](CDialog& d) {
      statusLogin = static_cast<CDlgMatDecDeviceStatus&>(d).m_lLoginID;
      d.EndDialog(IDCANCEL);
    });
    prompts_.boxes.clear();
    const QPoint status = screenPoint(*page.GetDlgItem(IDC_BTN_DEVICE_STATUS));
    x11::keys("Up");
    x11::click(status.x(), status.y());
    x11::parkPointer();
    ASSERT_TRUE(mwtest::waitFor([&] { return statusLogin != -2; }, 8000)) << "解码设备状态 did not open";
    EXPECT_GE(g_DeviceTable[kEntry].loginId, 0);
    EXPECT_EQ(statusLogin, g_DeviceTable[kEntry].loginId);
    EXPECT_TRUE(prompts_.boxTexts().empty()) << ::testing::PrintToString(prompts_.boxTexts());

    // The recorder logged out by its menu; Up to the decoder, Down onto the recorder, and at once
    // 管理 and 日志查询.
    prompts_.menuAnswers.push_back(ID_MENU_LOGOUT);
    ASSERT_TRUE(sim::clickTreeItem(&tree, dlg.FindDeviceItem(kRecorderEntry), sim::Button::Right));
    ASSERT_LT(g_DeviceTable[kRecorderEntry].loginId, 0);
    ASSERT_TRUE(mwtest::waitFor([&] { return QApplication::focusWidget() == tree.widget(); }));
    ASSERT_TRUE(rwx::keys("Up"));
    ASSERT_EQ(tree.GetSelectedItem(), dlg.FindDeviceItem(kEntry));
    bool searchable = false;
    LONG logLogin = -2;
    prompts_.onModal[IDD_DLG_LOG_SEARCH] = [&](CDialog& d) {
      auto& log = static_cast<CDlgLogSearch&>(d);
      logLogin = log.m_lLoginID;
      searchable = log.GetDlgItem(IDC_LOG_BTN_SEARCH)->IsWindowEnabled() != FALSE;
      log.OnBtnExit();
    };
    prompts_.menuAnswers.push_back(ID_MENU_LOG_SEARCH);
    const QPoint manage = screenPoint(*dlg.GetDlgItem(IDC_BTN_MANAGE));
    x11::keys("Down");
    x11::click(manage.x(), manage.y());
    x11::parkPointer();
    ASSERT_TRUE(mwtest::waitFor([&] { return logLogin != -2; }, 8000)) << "日志查询 did not open";
    EXPECT_GE(g_DeviceTable[kRecorderEntry].loginId, 0);
    EXPECT_EQ(logLogin, g_DeviceTable[kRecorderEntry].loginId);
    EXPECT_TRUE(searchable) << "日志查询 opened disabled";
  });
}

// Choosing a device that is not a decoder greys the page and takes the decoder's channels and
// values away with it.
TEST_F(RealWindowDecoder, ANonDecoderDeviceLeavesNothingOfTheDecoderShown) {
  mwtest::namedSimEntry(kEntry + 1, recorderPort());
  onDecoderTab([&](CMirovarDlg& dlg, CSubDlgMatDecCfg& page) {
    ASSERT_TRUE(choose(page.m_listDecChan, 1));
    ASSERT_TRUE(choose(page.m_listDecChan2, 1));
    ASSERT_GE(page.m_listDecOther.GetCurSel(), 0);
    ASSERT_GE(page.m_listDecOther2.GetCurSel(), 0);
    auto mw = mwtest::fields(dlg);
    ASSERT_TRUE(sim::clickTreeItem(&mw.m_treeDevice, dlg.FindDeviceItem(kEntry + 1)));
    ASSERT_TRUE(mwtest::waitFor([&] { return !page.IsWindowEnabled(); }));
    EXPECT_EQ(page.m_listDecChan.GetCount(), 0);
    EXPECT_EQ(page.m_listDecChan2.GetCount(), 0);
    EXPECT_EQ(page.m_listDecOther.GetCurSel(), -1);
    EXPECT_EQ(page.m_listDecOther2.GetCurSel(), -1);
    EXPECT_EQ(page.m_lLoginID, -1);
    screenshot(page.widget(), "decoder_tab_page_not_a_decoder");
    // The decoder again: its channels, nothing chosen.
    ASSERT_TRUE(sim::clickTreeItem(&mw.m_treeDevice, dlg.FindDeviceItem(kEntry)));
    ASSERT_TRUE(mwtest::waitFor([&] { return page.IsWindowEnabled() != FALSE; }));
    EXPECT_EQ(page.m_listDecChan.GetCount(), 4);
    EXPECT_EQ(page.m_listDecOther.GetCurSel(), -1);
  });
}

// An unused cycle entry shows an empty form: ticking 启用 starts from nothing, so the entry the
// user fills does not take the stream server of the entry shown before.
TEST_F(RealWindowDecoder, AnUnusedCycleEntryStartsEmpty) {
  const std::string port = std::to_string(recorderPort());
  onDecoderTab([&](CMirovarDlg&, CSubDlgMatDecCfg& page) {
    inDialog<CDlgMatLoopDecode>(page, IDC_BTN_LOOP_DECODE, IDD_DLG_MAT_LOOP_DECODE, [&](auto& d) {
      // Entry 1 through a stream server.
      ASSERT_TRUE(press(d, IDC_LOOP_ENTRY_ON));
      ASSERT_TRUE(type(d.m_editDevIP, "127.0.0.1"));
      ASSERT_TRUE(type(d.m_editDevPort, port));
      ASSERT_TRUE(type(d.m_editUser, testsupport::kSimUser));
      ASSERT_TRUE(type(d.m_editPassword, testsupport::kSimPassword));
      ASSERT_TRUE(type(d.m_editDevChan, "1"));
      ASSERT_TRUE(press(d, IDC_LOOP_USE_SERVER));
      ASSERT_TRUE(type(d.m_editServerIP, "10.0.0.5"));
      ASSERT_TRUE(type(d.m_editServerPort, "554"));
      ASSERT_TRUE(press(d, IDC_LOOP_STORE));
      // Entry 2, unused: nothing of entry 1 in its form, also once 启用 is ticked.
      ASSERT_TRUE(choose(d.m_comboEntry, 1));
      ASSERT_TRUE(press(d, IDC_LOOP_ENTRY_ON));
      for (CEdit* e : {&d.m_editDevIP, &d.m_editDevPort, &d.m_editUser, &d.m_editPassword, &d.m_editDevChan,
                       &d.m_editServerIP, &d.m_editServerPort})
        EXPECT_EQ(textOf(*e), "") << e->GetDlgCtrlID();
      EXPECT_EQ(d.m_checkUseServer.GetCheck(), BST_UNCHECKED);
      expectWhole(d, "loop_decode_unused_entry");
      // The user fills it without a server and writes the list.
      ASSERT_TRUE(type(d.m_editDevIP, "127.0.0.1"));
      ASSERT_TRUE(type(d.m_editDevPort, port));
      ASSERT_TRUE(type(d.m_editUser, testsupport::kSimUser));
      ASSERT_TRUE(type(d.m_editPassword, testsupport::kSimPassword));
      ASSERT_TRUE(type(d.m_editDevChan, "2"));
      ASSERT_TRUE(type(d.m_editTime, "5"));
      ASSERT_TRUE(press(d, IDC_LOOP_WRITE));
      ASSERT_TRUE(press(d, IDCANCEL));
    });
  });
  EXPECT_EQ(prompts_.boxTexts(), std::vector<std::string>{"保存成功"});
  const auto loop = dec_->loopInfo(kFirstDec);
  EXPECT_EQ(loop.dwPoolTime, 5u);
  const auto& first = loop.struchanConInfo[0];
  EXPECT_EQ(first.byUseStreamServer, 1);
  EXPECT_STREQ(first.sStreamServerIP, "10.0.0.5");
  EXPECT_EQ(first.byChannel, 1);
  const auto& second = loop.struchanConInfo[1];
  EXPECT_EQ(second.dwSize, 1u);
  EXPECT_EQ(second.byChannel, 2);
  EXPECT_EQ(second.wDevPort, recorderPort());
  EXPECT_EQ(second.byUseStreamServer, 0);
  EXPECT_STREQ(second.sStreamServerIP, "");
  EXPECT_EQ(second.wStreamServerPort, 0);
}

// The cycle dialog shows what it stores: a new entry's 连接协议 and 连接模式 show TCP and 主码流,
// an entry whose transport none of the items names must be given one; Enter stores the entry as
// 确定 does; and the cycle switch set with 设置 is the one shown for its channel afterwards.
TEST_F(RealWindowDecoder, TheCycleDialogShowsWhatItStoresAndTheSwitchItSet) {
  const std::string port = std::to_string(recorderPort());
  {
    // Entry 3 of decode channel 1 names a transport (9) that no item of 连接协议 shows.
    const LONG login = sideLogin();
    ASSERT_GE(login, 0);
    MVNET_MATRIX_LOOP_DEC_CHAN_INFO_V30 loop{};
    loop.dwSize = sizeof(loop);
    loop.dwPoolTime = 7;
    auto& e = loop.struchanConInfo[2];
    e.dwSize = 1;
    std::strcpy(e.sDevIP, "127.0.0.9");
    e.wDevPort = 8000;
    e.byChannel = 1;
    e.byTransProtocol = 9;
    ASSERT_TRUE(MVNET_MatrixSetLoopDecChanInfo_V30(login, kFirstDec, &loop));
    MVNET_Logout_V30(login);
  }
  onDecoderTab([&](CMirovarDlg&, CSubDlgMatDecCfg& page) {
    inDialog<CDlgMatLoopDecode>(page, IDC_BTN_LOOP_DECODE, IDD_DLG_MAT_LOOP_DECODE, [&](auto& d) {
      // Entry 2, new: ticked, its lists show what it will be stored with.
      ASSERT_TRUE(choose(d.m_comboEntry, 1));
      ASSERT_TRUE(press(d, IDC_LOOP_ENTRY_ON));
      EXPECT_EQ(d.m_comboTransport.GetCurSel(), 0) << "连接协议 TCP";
      EXPECT_EQ(d.m_comboStream.GetCurSel(), 0) << "连接模式 主码流";
      expectWhole(d, "loop_decode_new_entry");
      ASSERT_TRUE(type(d.m_editDevIP, "127.0.0.1"));
      ASSERT_TRUE(type(d.m_editDevPort, port));
      ASSERT_TRUE(type(d.m_editUser, testsupport::kSimUser));
      ASSERT_TRUE(type(d.m_editPassword, testsupport::kSimPassword));
      ASSERT_TRUE(choose(d.m_comboStream, 1));
      ASSERT_TRUE(type(d.m_editDevChan, "2"));
      // Enter in the last field stores the entry.
      sim::key(&d, VK_RETURN);
      // Entry 3: its transport is none of the items; 确定 asks for one and stores nothing.
      ASSERT_TRUE(choose(d.m_comboEntry, 2));
      EXPECT_EQ(d.m_comboTransport.GetCurSel(), -1);
      ASSERT_TRUE(press(d, IDC_LOOP_STORE));
      ASSERT_TRUE(choose(d.m_comboTransport, 1));
      ASSERT_TRUE(press(d, IDC_LOOP_STORE));
      // Back on entry 2: what Enter stored.
      ASSERT_TRUE(choose(d.m_comboEntry, 1));
      EXPECT_EQ(textOf(d.m_editDevChan), "2");
      EXPECT_EQ(d.m_comboStream.GetCurSel(), 1);
      ASSERT_TRUE(press(d, IDC_LOOP_WRITE));

      // The switch of decode channel 1 set 开; after another channel it still shows 开.
      ASSERT_TRUE(choose(d.m_comboSwitchChan, 0));
      ASSERT_TRUE(choose(d.m_comboSwitch, 1));
      ASSERT_TRUE(press(d, IDC_LOOP_SET));
      ASSERT_TRUE(choose(d.m_comboSwitchChan, 1));
      ASSERT_TRUE(choose(d.m_comboSwitchChan, 0));
      EXPECT_EQ(d.m_comboSwitch.GetCurSel(), 1) << "轮循开关 of decode channel 1";
      ASSERT_TRUE(press(d, IDCANCEL));
    });
  });
  EXPECT_EQ(prompts_.boxTexts(), (std::vector<std::string>{"请选择连接协议!", "保存成功", "设置成功!"}));
  EXPECT_EQ(dec_->loopEnable(kFirstDec), 1u);
  const auto loop = dec_->loopInfo(kFirstDec);
  EXPECT_EQ(loop.dwPoolTime, 7u);
  const auto& second = loop.struchanConInfo[1];
  EXPECT_EQ(second.dwSize, 1u);
  EXPECT_EQ(second.byChannel, 2);
  EXPECT_EQ(second.wDevPort, recorderPort());
  EXPECT_EQ(second.byTransProtocol, 0);
  EXPECT_EQ(second.byTransMode, 1);
  const auto& third = loop.struchanConInfo[2];
  EXPECT_STREQ(third.sDevIP, "127.0.0.9");
  EXPECT_EQ(third.byTransProtocol, 1);
}

// The channel status shows each channel's own source: the greyed server fields of a channel
// without a server are empty, and a channel whose information could not be read shows nothing
// of the channel shown before.
TEST_F(RealWindowDecoder, TheChannelStatusShowsOnlyTheChosenChannelsSource) {
  const uint16_t closed = mwtest::freePort();  // the sources are not there: only the records count
  auto source = [&](const char* address, int channel, const char* server) {
    MVNET_PU_STREAMCFG r{};
    r.dwSize = sizeof(r);
    std::strcpy(r.sDevIP, address);
    r.wDevPort = closed;
    r.byChannel = static_cast<uint8_t>(channel);
    std::strcpy(r.sUserName, "admin");
    if (server) {
      r.byUseStreamServer = 1;
      std::strcpy(r.sStreamServerIP, server);
      r.wStreamServerPort = 554;
    }
    return r;
  };
  {
    const LONG login = sideLogin();
    ASSERT_GE(login, 0);
    auto withServer = source("127.0.0.21", 1, "127.0.0.30");
    auto without = source("127.0.0.22", 2, nullptr);
    ASSERT_TRUE(MVNET_MatrixStartDynamic_V30(login, kFirstDec, &withServer));
    ASSERT_TRUE(MVNET_MatrixStartDynamic_V30(login, kFirstDec + 1, &without));
    MVNET_Logout_V30(login);
  }
  onDecoderTab([&](CMirovarDlg&, CSubDlgMatDecCfg& page) {
    auto expectShown = [&](CDlgMatDecChanStatus& d, const MVNET_PU_STREAMCFG& r) {
      EXPECT_EQ(textOf(d.m_editDevIP), decoder::fieldText(r.sDevIP));
      EXPECT_EQ(textOf(d.m_editDevChan), r.sDevIP[0] ? std::to_string(r.byChannel) : "");
      EXPECT_EQ(d.m_checkUseServer.GetCheck(), r.byUseStreamServer ? BST_CHECKED : BST_UNCHECKED);
      EXPECT_EQ(textOf(d.m_editServerIP), decoder::fieldText(r.sStreamServerIP));
      EXPECT_EQ(textOf(d.m_editServerPort), r.byUseStreamServer ? std::to_string(r.wStreamServerPort) : "");
    };
    inDialog<CDlgMatDecChanStatus>(page, IDC_BTN_DEC_CHAN_STATUS, IDD_DLG_MAT_DEC_CHAN_STATUS, [&](auto& d) {
      expectShown(d, dec_->channel(kFirstDec).source);
      ASSERT_TRUE(choose(d.m_comboDecChan, 1));
      expectShown(d, dec_->channel(kFirstDec + 1).source);
      EXPECT_FALSE(d.m_editServerIP.IsWindowEnabled());
      expectWhole(d, "dec_chan_status_without_server");
      ASSERT_TRUE(press(d, IDCANCEL));
    });

    // Decode channel 1's information cannot be read: the dialog opens on channel 2, and going to
    // channel 1 shows an empty form, not channel 2's source.
    dec_->failNext(op(mvnet::proto::MatrixOp::GetDecChanInfo), 23);
    inDialog<CDlgMatDecChanStatus>(page, IDC_BTN_DEC_CHAN_STATUS, IDD_DLG_MAT_DEC_CHAN_STATUS, [&](auto& d) {
      expectShown(d, dec_->channel(kFirstDec + 1).source);
      EXPECT_EQ(d.m_comboDecChan.GetCurSel(), 1) << "the channel d";
      ASSERT_TRUE(choose(d.m_comboDecChan, 0));
      expectShown(d, MVNET_PU_STREAMCFG{});
      ASSERT_TRUE(press(d, IDCANCEL));
    });
  });
}

// The two status dialogs only show the device: what shows state cannot be changed by the user (a
// change would stand until the next read), and a refresh keeps the row the user chose and the
// place the list was scrolled to.
TEST_F(RealWindowDecoder, TheStatusDialogsShowTheDeviceAndKeepTheUsersPlace) {
  dec_->setTalkState(0x02);
  {
    const LONG login = sideLogin();
    ASSERT_GE(login, 0);
    MVNET_PU_STREAMCFG r{};
    r.dwSize = sizeof(r);
    std::strcpy(r.sDevIP, "127.0.0.21");
    r.wDevPort = mwtest::freePort();
    r.byChannel = 1;
    r.byUseStreamServer = 1;
    std::strcpy(r.sStreamServerIP, "127.0.0.30");
    r.wStreamServerPort = 554;
    ASSERT_TRUE(MVNET_MatrixStartDynamic_V30(login, kFirstDec, &r));
    MVNET_Logout_V30(login);
  }
  auto scrolled = [](CListCtrl& l) {
    return qobject_cast<QAbstractScrollArea*>(l.widget())->verticalScrollBar()->value();
  };
  onDecoderTab([&](CMirovarDlg&, CSubDlgMatDecCfg& page) {
    inDialog<CDlgMatDecDeviceStatus>(page, IDC_BTN_DEVICE_STATUS, IDD_DLG_MAT_DEC_DEVICE_STATUS, [&](auto& d) {
      EXPECT_EQ(d.m_comboTalk1.GetCurSel(), 0);
      EXPECT_EQ(d.m_comboTalk2.GetCurSel(), 1);
      choose(d.m_comboTalk1, 1);  // the user tries to switch voice talk 1 here
      EXPECT_EQ(d.m_comboTalk1.GetCurSel(), 0) << "语音对讲1 as the device has it";
      // The last alarm row, chosen by the keys: the list scrolled down to it.
      ASSERT_TRUE(sim::clickListItem(&d.m_listAlarm, 1));
      for (int i = 0; i < 10 && d.m_listAlarm.GetNextItem(-1, LVNI_SELECTED) != 31; ++i)
        sim::key(&d.m_listAlarm, VK_NEXT);
      ASSERT_EQ(d.m_listAlarm.GetNextItem(-1, LVNI_SELECTED), 31);
      const int at = scrolled(d.m_listAlarm);
      ASSERT_GT(at, 0);
      dec_->setTalkState(0x01);
      ASSERT_TRUE(press(d, IDC_DS_REFRESH));
      EXPECT_EQ(d.m_comboTalk1.GetCurSel(), 1);
      EXPECT_EQ(d.m_comboTalk2.GetCurSel(), 0);
      EXPECT_EQ(d.m_listAlarm.GetNextItem(-1, LVNI_SELECTED), 31);
      EXPECT_EQ(scrolled(d.m_listAlarm), at);
      EXPECT_EQ(d.m_listAlarm.GetItemCount(), 32);
      EXPECT_EQ(d.m_listDecChan.GetItemCount(), 4);
      expectWhole(d, "dec_device_status_refreshed");
      ASSERT_TRUE(press(d, IDCANCEL));
    });

    inDialog<CDlgMatDecChanStatus>(page, IDC_BTN_DEC_CHAN_STATUS, IDD_DLG_MAT_DEC_CHAN_STATUS, [&](auto& d) {
      const auto source = dec_->channel(kFirstDec).source;
      ASSERT_EQ(d.m_checkUseServer.GetCheck(), BST_CHECKED);
      // The user tries the check box, the server's transport and a picker.
      press(d, IDC_CS_USE_SERVER);
      choose(d.m_comboServerTransport, 1);
      SYSTEMTIME before{}, after{};
      d.m_startDate.GetTime(&before);
      if (press(d, IDC_CS_START_DATE)) sim::key(&d.m_startDate, VK_UP);
      d.m_startDate.GetTime(&after);
      EXPECT_EQ(d.m_checkUseServer.GetCheck(), source.byUseStreamServer ? BST_CHECKED : BST_UNCHECKED);
      EXPECT_EQ(d.m_comboServerTransport.GetCurSel(), source.byStreamServerTransport);
      EXPECT_EQ(after.wDay, before.wDay);
      EXPECT_EQ(after.wYear, before.wYear);
      expectWhole(d, "dec_chan_status_server");
      ASSERT_TRUE(press(d, IDCANCEL));
    });
  });
}

// A file feeder that ends by itself says so in the operation log when it ends, as the client's
// own failure (no library error beside it); the dialog opened again shows the slot's 文件流.
TEST_F(RealWindowDecoder, AFileFeedersEndIsLoggedWhenItEndsAndTheReopenedDialogShowsTheSlotsKind) {
  const std::string file = recordingFile("passive_kind", decoder::kFeederBlock * 2);
  const std::string empty = recordingFile("passive_kind_empty", 0);
  const std::string line = "passive decoding: the file \"" + empty + "\" is empty; its feeder ended";
  onDecoderTab([&](CMirovarDlg& dlg, CSubDlgMatDecCfg& page) {
    inDialog<CDlgMatPassiveDecode>(page, IDC_BTN_PASSIVE_DECODE, IDD_DLG_MAT_PASSIVE_DECODE, [&](auto& d) {
      ASSERT_TRUE(choose(d.m_comboKind, 1));
      ASSERT_TRUE(press(d, IDC_PD_START));
      ASSERT_TRUE(type(d.m_editFile, empty));
      ASSERT_TRUE(press(d, IDC_PD_START_SEND));
      // Nothing more is pressed: the line comes when the feeder ends.
      ASSERT_TRUE(mwtest::waitFor([&] { return logRow(dlg, line).has_value(); }));
      const auto row = logRow(dlg, line);
      EXPECT_EQ(row->state, "FAIL");
      EXPECT_EQ(row->error, "");
      ASSERT_TRUE(press(d, IDCANCEL));
    });
    ASSERT_EQ(dec_->passiveSinks().size(), 1u);
    const auto sink = dec_->passiveSinks()[0];
    EXPECT_EQ(sink.mode.byStreamType, 2);

    inDialog<CDlgMatPassiveDecode>(page, IDC_BTN_PASSIVE_DECODE, IDD_DLG_MAT_PASSIVE_DECODE, [&](auto& d) {
      EXPECT_EQ(d.m_comboKind.GetCurSel() + 1, sink.mode.byStreamType) << "码流类型";
      expectWhole(d, "passive_decode_reopened");
      // The slot sends the file the user gives now.
      ASSERT_TRUE(type(d.m_editFile, file));
      ASSERT_TRUE(press(d, IDC_PD_START_SEND));
      EXPECT_TRUE(dec_->waitForPassiveBytes(sink.handle, decoder::kFeederBlock, 10000));
      ASSERT_TRUE(press(d, IDC_PD_STOP));
      ASSERT_TRUE(press(d, IDCANCEL));
    });
    int lines = 0;
    auto mw = mwtest::fields(dlg);
    for (int i = 0; i < mw.m_listOperation.GetItemCount(); ++i)
      if (std::string(mw.m_listOperation.GetItemText(i, 3).GetString()) == line) ++lines;
    EXPECT_EQ(lines, 1);
  });
  EXPECT_EQ(prompts_.boxTexts(),
            (std::vector<std::string>{"Start Passive Decode Success", "Stop Passive decode success"}));
  std::filesystem::remove(file);
  std::filesystem::remove(empty);
}

// A drive-form path typed into 录像文件 or the logo's path opens the file through the drive table;
// a file that cannot be opened is said, not left unsent without a word.
TEST_F(RealWindowDecoder, DriveFormPathsOpenThroughTheDriveTableAndAMissingFileIsSaid) {
  const auto drive = std::filesystem::temp_directory_path() / ("decoder_drive_" + std::to_string(::getpid()));
  std::filesystem::create_directories(drive);
  win::drives::set('C', drive.string());
  std::filesystem::rename(recordingFile("drive", decoder::kFeederBlock * 2), drive / "x.mp4");
  const std::vector<char> bmp(1500, 'L');
  std::ofstream(drive / "logo.bmp", std::ios::binary).write(bmp.data(), static_cast<std::streamsize>(bmp.size()));
  onDecoderTab([&](CMirovarDlg&, CSubDlgMatDecCfg& page) {
    inDialog<CDlgMatPassiveDecode>(page, IDC_BTN_PASSIVE_DECODE, IDD_DLG_MAT_PASSIVE_DECODE, [&](auto& d) {
      ASSERT_TRUE(choose(d.m_comboKind, 1));
      ASSERT_TRUE(press(d, IDC_PD_START));
      ASSERT_EQ(dec_->passiveSinks().size(), 1u);
      ASSERT_TRUE(type(d.m_editFile, "C:\\none.mp4"));
      ASSERT_TRUE(press(d, IDC_PD_START_SEND));
      ASSERT_TRUE(type(d.m_editFile, "C:\\x.mp4"));
      ASSERT_TRUE(press(d, IDC_PD_START_SEND));
      EXPECT_TRUE(dec_->waitForPassiveBytes(dec_->passiveSinks()[0].handle, decoder::kFeederBlock * 2, 10000));
      ASSERT_TRUE(press(d, IDC_PD_STOP));
      ASSERT_TRUE(press(d, IDCANCEL));
    });
    inDialog<CDlgUploadLogo>(page, IDC_BTN_UPLOAD_LOGO, IDD_DLG_UPLOAD_LOGO, [&](auto& d) {
      ASSERT_TRUE(choose(d.m_comboDecChan, 1));
      ASSERT_TRUE(type(d.m_editPath, "C:\\none.bmp"));
      ASSERT_TRUE(press(d, IDC_LOGO_UPLOAD));
      ASSERT_TRUE(type(d.m_editPath, "C:\\logo.bmp"));
      ASSERT_TRUE(press(d, IDC_LOGO_UPLOAD));
      ASSERT_TRUE(press(d, IDC_LOGO_EXIT));
    });
  });
  EXPECT_EQ(prompts_.boxTexts(),
            (std::vector<std::string>{"Start Passive Decode Success", "无法打开录像文件!",
                                      "Stop Passive decode success", "无法打开LOGO文件!", "Upload logo succ"}));
  EXPECT_EQ(dec_->logo(kFirstDec + 1).picture, std::vector<uint8_t>(bmp.begin(), bmp.end()));
  win::drives::remove('C');
  std::filesystem::remove_all(drive);
}

// 设置 after a failed read of the transparent channels says the read's error again, whatever the
// library's last error is by then; nothing is written.
TEST_F(RealWindowDecoder, SetAfterAFailedReadShowsTheReadsError) {
  onDecoderTab([&](CMirovarDlg&, CSubDlgMatDecCfg& page) {
    dec_->failNext(op(mvnet::proto::MatrixOp::GetTranInfo), 23);
    inDialog<CDlgMatTranChanCfg>(page, IDC_BTN_TRAN_CHAN, IDD_DLG_MAT_TRAN_CHAN_CFG, [&](auto& d) {
      EXPECT_EQ(d.m_list.GetItemCount(), 0);
      // Another call of the library meanwhile (as the main window's) succeeds.
      DWORD on = 0;
      ASSERT_TRUE(MVNET_MatrixGetDecChanEnable(g_DeviceTable[kEntry].loginId, kFirstDec, &on));
      ASSERT_TRUE(press(d, IDC_TRAN_SET));
      expectWhole(d, "tran_chan_read_failed");
      ASSERT_TRUE(press(d, IDC_TRAN_EXIT));
    });
  });
  EXPECT_EQ(prompts_.boxTexts(), (std::vector<std::string>{"Error: MVNET_MatrixGetTranInfo = 23",
                                                           "Error: MVNET_MatrixGetTranInfo = 23"}));
  EXPECT_EQ(dec_->calls(op(mvnet::proto::MatrixOp::SetTranInfo)), 0);
}

// 保存参数 never says "Set Success" over changes 确定 has not taken: it asks. Yes takes them and
// they reach the device; No saves without them and says which; Cancel sends nothing.
TEST_F(RealWindowDecoder, TheDisplaySaveAsksAboutChangesNotConfirmed) {
  constexpr int kVga1 = kFirstDec;  // the library's number of output VGA 1
  const auto before = dec_->displayCfg(kVga1);
  const int sets = dec_->calls(op(mvnet::proto::MatrixOp::SetDisplayCfg));
  onDecoderTab([&](CMirovarDlg&, CSubDlgMatDecCfg& page) {
    inDialog<CDlgMatDisplayChan>(page, IDC_BTN_DISPLAY_CHAN, IDD_DLG_MAT_DISPLAY_CHAN, [&](auto& shown) {
      auto combo = [&](UINT id) -> CComboBox& { return *static_cast<CComboBox*>(shown.GetDlgItem(id)); };
      ASSERT_TRUE(choose(combo(IDC_DISP_OUTPUT), 0));
      // A picture mode other than the stored one, saved without 确定: the user agrees.
      CComboBox& mode = combo(IDC_DISP_MODE);
      const int other = mode.FindStringExact(-1, before.dwWindowMode == 9 ? "4" : "9");
      ASSERT_GE(other, 0);
      ASSERT_TRUE(choose(mode, other));
      prompts_.boxAnswers.push_back(IDYES);
      ASSERT_TRUE(press(shown, IDC_DISP_SAVE));
      EXPECT_EQ(dec_->displayCfg(kVga1).dwWindowMode, before.dwWindowMode == 9 ? 4u : 9u);
      // Another standard, saved without it: the device keeps its own, and the user hears so.
      CComboBox& standard = combo(IDC_DISP_STANDARD);
      const uint8_t kept = dec_->displayCfg(kVga1).byVedioFormat;
      ASSERT_TRUE(choose(standard, kept == 1 ? 1 : 0));
      prompts_.boxAnswers.push_back(IDNO);
      ASSERT_TRUE(press(shown, IDC_DISP_SAVE));
      EXPECT_EQ(dec_->displayCfg(kVga1).byVedioFormat, kept);
      expectWhole(shown, "display_chan_unconfirmed");
      // Cancelled: nothing is sent.
      const int now = dec_->calls(op(mvnet::proto::MatrixOp::SetDisplayCfg));
      prompts_.boxAnswers.push_back(IDCANCEL);
      ASSERT_TRUE(press(shown, IDC_DISP_SAVE));
      EXPECT_EQ(dec_->calls(op(mvnet::proto::MatrixOp::SetDisplayCfg)), now);
      // Confirmed with 确定, the save asks nothing.
      ASSERT_TRUE(press(shown, IDC_DISP_STORE));
      ASSERT_TRUE(press(shown, IDC_DISP_SAVE));
      EXPECT_EQ(dec_->displayCfg(kVga1).byVedioFormat, kept == 1 ? 2 : 1);
      ASSERT_TRUE(press(shown, IDC_DISP_EXIT));
    });
  });
  auto asked = [](const std::string& fields) { return "显示通道配置有未确定的修改(" + fields + "), 是否先确定再保存?"; };
  EXPECT_EQ(prompts_.boxTexts(),
            (std::vector<std::string>{asked("画面模式"), "Set Success", asked("视频制式"),
                                      "Set Success\n未保存的修改: 视频制式", asked("视频制式"), "Set Success"}));
  EXPECT_EQ(dec_->calls(op(mvnet::proto::MatrixOp::SetDisplayCfg)), sets + 3);
}

// On a type-28 decoder the outputs after the BNC ones (HDMI, DVI and the third BNC) zoom and
// restore their sub-windows on the display channels that follow the BNC outputs' (9 + their
// place after the VGA outputs); their records are saved through the first decode channel.
TEST_F(RealWindowDecoderType28, ExtraOutputsZoomOnTheDisplayChannelsAfterTheBncOnes) {
  onDecoderTab([&](CMirovarDlg&, CSubDlgMatDecCfg& page) {
    inDialog<CDlgMatDisplayChan>(page, IDC_BTN_DISPLAY_CHAN, IDD_DLG_MAT_DISPLAY_CHAN, [&](auto& shown) {
      auto combo = [&](UINT id) -> CComboBox& { return *static_cast<CComboBox*>(shown.GetDlgItem(id)); };
      CComboBox& outputs = combo(IDC_DISP_OUTPUT);
      // VGA 1, BNC 1-4, then HDMI, DVI, BNC.
      ASSERT_EQ(outputs.GetCount(), 8);
      const struct {
        int item;
        UINT button;
        int32_t command;
        int subWindow;
      } cases[] = {
          {5, IDC_DISP_ZOOM, 1, 0}, {5, IDC_DISP_RESTORE, 2, 0}, {6, IDC_DISP_ZOOM, 1, 1}, {7, IDC_DISP_RESTORE, 2, 0},
          {1, IDC_DISP_ZOOM, 1, 0},  // the first BNC output, for comparison
      };
      for (const auto& c : cases) {
        SCOPED_TRACE(c.item);
        ASSERT_TRUE(choose(outputs, c.item));
        ASSERT_TRUE(choose(combo(IDC_DISP_SUB_WINDOW), c.subWindow));
        ASSERT_TRUE(press(shown, c.button));
        EXPECT_EQ(dec_->lastDisplayControl(),
                  (std::vector<int32_t>{c.item - 1 + 9, c.command, kFirstDec + c.subWindow}));
      }
      ASSERT_TRUE(choose(outputs, 5));
      expectWhole(shown, "display_chan_type28_hdmi");
      ASSERT_TRUE(press(shown, IDC_DISP_EXIT));
    });
  });
  EXPECT_EQ(prompts_.boxTexts(), std::vector<std::string>{});
}

// The keyboard and the pointer of the X server (the program runs under cmake/run-under-xvfb.sh).

int focusId() {
  CWnd* f = CWnd::GetFocus();
  return f ? f->GetDlgCtrlID() : 0;
}

// The user clicks row `row` of a report list through the X server.
bool clickRowX(CListCtrl& list, int row) {
  auto* table = qobject_cast<QAbstractItemView*>(list.widget());
  if (!table || row >= table->model()->rowCount()) return false;
  const QRect r = table->visualRect(table->model()->index(row, 0));
  const QPoint p = table->viewport()->mapTo(table, r.center());
  const POINT at{p.x(), p.y()};
  return rwx::click(list, &at);
}

// Tab, pressed from a list of the dialog, visits these controls (the form, the buttons) and never
// leaves the list's chosen row for another.
std::vector<int> tabWalk(CDialog& d, int presses) {
  std::vector<int> ids;
  for (int i = 0; i < presses; ++i) {
    if (!rwx::keys("Tab")) break;
    ids.push_back(focusId());
  }
  return ids;
}
bool visited(const std::vector<int>& walk, int id) { return std::find(walk.begin(), walk.end(), id) != walk.end(); }

// Tab out of the decoder state's lists reaches 子窗口号, 刷新 and 退出; out of the transparent
// channels' list the form, 添加/修改, 设置 and 退出, and no Tab chooses another entry.
TEST_F(RealWindowDecoder, TabOutOfTheStatusAndTransparentListsReachesTheirButtons) {
  ASSERT_TRUE(testsupport::x11::available()) << "run under cmake/run-under-xvfb.sh";
  testsupport::x11::parkPointer();
  onDecoderTab([&](CMirovarDlg&, CSubDlgMatDecCfg& page) {
    inDialog<CDlgMatDecDeviceStatus>(page, IDC_BTN_DEVICE_STATUS, IDD_DLG_MAT_DEC_DEVICE_STATUS, [&](auto& d) {
      ASSERT_TRUE(rwx::hasKeyboard(d));
      ASSERT_TRUE(rwx::click(d.m_listDecChan));
      ASSERT_EQ(focusId(), static_cast<int>(IDC_DS_DEC_CHAN_LIST));
      const auto walk = tabWalk(d, 12);
      for (int id : {int(IDC_DS_OUTPUT), int(IDC_DS_REFRESH), int(IDCANCEL)})
        EXPECT_TRUE(visited(walk, id)) << id << " in " << ::testing::PrintToString(walk);
      screenshot(d.widget(), "keys_device_status_tab");
      ASSERT_TRUE(press(d, IDCANCEL));
    });
    inDialog<CDlgMatTranChanCfg>(page, IDC_BTN_TRAN_CHAN, IDD_DLG_MAT_TRAN_CHAN_CFG, [&](auto& d) {
      ASSERT_TRUE(rwx::hasKeyboard(d));
      ASSERT_TRUE(clickRowX(d.m_list, 2));
      ASSERT_EQ(focusId(), static_cast<int>(IDC_TRAN_LIST));
      const int row = d.m_list.GetSelectionMark();
      const std::string ip = textOf(d.m_editIP);
      const auto walk = tabWalk(d, 30);
      for (int id : {int(IDC_TRAN_ENABLE), int(IDC_TRAN_IP), int(IDC_TRAN_MODIFY), int(IDC_TRAN_SET), int(IDC_TRAN_EXIT)})
        EXPECT_TRUE(visited(walk, id)) << id << " in " << ::testing::PrintToString(walk);
      EXPECT_EQ(d.m_list.GetSelectionMark(), row);
      EXPECT_EQ(textOf(d.m_editIP), ip) << "the form still shows the chosen entry";
      screenshot(d.widget(), "keys_tran_chan_tab");
      ASSERT_TRUE(press(d, IDC_TRAN_EXIT));
    });
  });
}

// 停止 pressed by keys disables itself: the keyboard goes to 播放, the button pressed next, so
// that the next Space plays again (it went to 退出, and a Space would have closed the dialog).
TEST_F(RealWindowDecoder, AfterStopByKeysTheKeyboardIsOnPlay) {
  ASSERT_TRUE(testsupport::x11::available()) << "run under cmake/run-under-xvfb.sh";
  testsupport::x11::parkPointer();
  onDecoderTab([&](CMirovarDlg&, CSubDlgMatDecCfg& page) {
    inDialog<CDlgMatRemotePlay>(page, IDC_BTN_REMOTE_PLAY, IDD_DLG_MAT_REMOTE_PLAY, [&](auto& d) {
      ASSERT_TRUE(rwx::hasKeyboard(d));
      ASSERT_NO_FATAL_FAILURE(startRemotePlay(d, recorderPort()));
      ASSERT_EQ(focusId(), IDC_RP_PLAY) << "the click left the keyboard on 播放";
      testsupport::x11::keys("Tab");
      ASSERT_TRUE(mfc::pumpUntil([&] { return focusId() == IDC_RP_STOP; }, 3000)) << focusId();
      testsupport::x11::keys("space");
      ASSERT_TRUE(mfc::pumpUntil([&] { return !dec_->remotePlay(kFirstDec).playing; }, 5000));
      mfc::processEvents(100);
      EXPECT_EQ(focusId(), IDC_RP_PLAY);
      screenshot(d.widget(), "keys_remote_play_stopped");
      testsupport::x11::keys("space");
      EXPECT_TRUE(mfc::pumpUntil([&] { return dec_->remotePlay(kFirstDec).playing; }, 5000)) << "Space plays again";
      EXPECT_TRUE(d.IsWindowVisible());
      if (d.IsWindowVisible()) ASSERT_TRUE(press(d, IDCANCEL));
    });
  });
}

// An arrow held on the remote playback slider moves the thumb while held and seeks once, at the
// release; the thumb dragged by the pointer to 60 % of the bar seeks the decoder to 60 %.
TEST_F(RealWindowDecoder, AHeldArrowAndAPointerDragOfTheSliderEachSeekOnce) {
  ASSERT_TRUE(testsupport::x11::available()) << "run under cmake/run-under-xvfb.sh";
  testsupport::x11::parkPointer();
  onDecoderTab([&](CMirovarDlg&, CSubDlgMatDecCfg& page) {
    inDialog<CDlgMatRemotePlay>(page, IDC_BTN_REMOTE_PLAY, IDD_DLG_MAT_REMOTE_PLAY, [&](auto& d) {
      ASSERT_TRUE(rwx::hasKeyboard(d));
      ASSERT_NO_FATAL_FAILURE(startRemotePlay(d, recorderPort()));
      auto seeks = [&] {
        const auto cmds = dec_->remotePlay(kFirstDec).commands;
        return std::count(cmds.begin(), cmds.end(), MVNET_PLAYSETPOS);
      };
      CSliderCtrl& slider = d.m_slider;
      // The pointer drags the thumb to 60 %: the decoder plays from there (300 seconds).
      const POINT from = sim::sliderThumb(slider), to = sim::sliderPointOf(slider, 60);
      ASSERT_TRUE(rwx::drag(slider.widget(), QPoint(from.x, from.y), QPoint(to.x, to.y)));
      EXPECT_NEAR(slider.GetPos(), 60, 3);
      EXPECT_EQ(seeks(), 1);
      EXPECT_NEAR(static_cast<double>(dec_->remotePlay(kFirstDec).playedSeconds), 180.0, 9.0);
      screenshot(d.widget(), "keys_remote_play_dragged");

      // The drag left the keyboard on the slider: Right held for a while.
      ASSERT_EQ(focusId(), static_cast<int>(slider.GetDlgCtrlID()));
      const int before = slider.GetPos();
      testsupport::x11::autoRepeat(true);
      testsupport::x11::keyDown("Right");
      mfc::pumpUntil([] { return false; }, 1500);
      const int releases = rwx::Arrivals::get().keyReleases;
      testsupport::x11::keyUp("Right");
      ASSERT_TRUE(mfc::pumpUntil([&] { return rwx::Arrivals::get().keyReleases > releases; }, 3000));
      mfc::processEvents();
      EXPECT_GT(slider.GetPos(), before + 3) << "the thumb moved while held";
      EXPECT_EQ(seeks(), 2);
      ASSERT_TRUE(press(d, IDCANCEL));
    });
  });
}

// The user clicks a drop list and then item `index` of its open list, through the X server.
// True once the press went to that item and the list closed: a list closing is no proof, a press
// beside it or on another row closes it too (what the dialog makes of the choice is the dialog's:
// it may ask, and keep the item it had).
bool chooseX(CComboBox& c, int index) {
  auto* box = qobject_cast<QComboBox*>(c.widget());
  if (!box || index < 0 || index >= box->count() || !rwx::click(c)) return false;
  QAbstractItemView* view = box->view();
  if (!mfc::pumpUntil([&] { return view->isVisible(); }, 3000)) return false;
  const QModelIndex item = view->model()->index(index, box->modelColumn());
  view->scrollTo(item);
  // The point is taken from where Qt put the list; the click goes where the server shows it. On a
  // busy machine the server maps or places the list's window a while after Qt shows it.
  QWidget* list = view->window();
  const unsigned long id = static_cast<unsigned long>(list->winId());
  const bool placed = mfc::pumpUntil(
      [&] {
        const auto s = testsupport::x11::window(id);
        return s.viewable && QRect(s.x, s.y, s.width, s.height) == list->geometry();
      },
      5000);
  if (!placed) return false;
  mfc::processEvents();
  // The item's middle row, in the middle of the list shown (an item may be wider than a narrow list).
  const QPoint at = view->viewport()->mapToGlobal(QPoint(view->viewport()->width() / 2, view->visualRect(item).center().y()));
  int pressedRow = -1;
  const auto seen = QObject::connect(view, &QAbstractItemView::pressed, view, [&](const QModelIndex& i) { pressedRow = i.row(); });
  const int before = rwx::Arrivals::get().buttonReleases;
  testsupport::x11::click(at.x(), at.y());
  const bool ok = rwx::released(before);
  testsupport::x11::parkPointer();
  QObject::disconnect(seen);
  const bool closed = ok && mfc::pumpUntil([&] { return !view->isVisible(); }, 3000);
  if (closed && pressedRow != index) ADD_FAILURE() << "the click meant for item " << index << " pressed " << pressedRow;
  return closed && pressedRow == index;
}

// The user clicks into an edit, selects what it holds and types `text` over it (X server).
bool typeX(CEdit& e, const std::string& text) {
  if (!rwx::click(e) || !rwx::keys("ctrl+a")) return false;
  testsupport::x11::type(text);
  return mfc::pumpUntil([&] { return textOf(e) == text; }, 5000);
}

bool pressX(CWnd& dlg, UINT id) {
  CWnd* b = dlg.GetDlgItem(static_cast<int>(id));
  return b && rwx::click(*b);
}

// Shift+Tab until the keyboard is on control `id`.
bool focusByKeys(UINT id) {
  for (int i = 0; i < 30 && focusId() != static_cast<int>(id); ++i)
    if (!rwx::keys("shift+Tab")) return false;
  return focusId() == static_cast<int>(id);
}

// A selection that loads a form, as the user drives it: the dialog, the selection a value is
// set for (`from`) and the next one (`to`, where Down from `from` goes), and what reached the
// decoder.
struct Selection {
  const char* name;
  UINT button, dialog, control;   // the tab's button, the template, the selecting control
  int from, to;
  const char* saved;              // the save's success box
  std::function<void()> reset;    // the decoder's record as every case starts from
  std::function<bool(CDialog&)> setValue;          // `from` chosen, the value set
  std::function<bool(CDialog&, int)> select;       // by click
  std::function<int(CDialog&)> selected;
  std::function<bool(CDialog&)> showsValue;
  std::function<bool(CDialog&)> save;              // confirmed and saved
  std::function<bool()> deviceHasValue;
};

int questions(const mfc::ScriptedPrompts& p) {
  return static_cast<int>(std::count_if(p.boxes.begin(), p.boxes.end(), [](const auto& b) {
    return (b.type & 0xF) == MB_YESNOCANCEL;
  }));
}

// On the decoder with more than one display output (type 28).
class RealWindowDecoderSelection : public RealWindowDecoder {
 protected:
  RealWindowDecoderSelection() { decoderType_ = 28; }
  template <class D>
  static D& as(CDialog& d) { return dynamic_cast<D&>(d); }
  static CComboBox& combo(CDialog& d, UINT id) { return *static_cast<CComboBox*>(d.GetDlgItem(static_cast<int>(id))); }

  void withSide(const std::function<void(LONG)>& body) {
    const LONG login = sideLogin();
    ASSERT_GE(login, 0);
    body(login);
    MVNET_Logout_V30(login);
  }
  static MVNET_MATRIX_LOOP_DEC_CHAN_INFO_V30 threeSources() {
    MVNET_MATRIX_LOOP_DEC_CHAN_INFO_V30 loop{};
    loop.dwSize = sizeof(loop);
    loop.dwPoolTime = 5;
    for (int j = 0; j < 3; ++j) {
      auto& e = loop.struchanConInfo[j];
      e.dwSize = 1;
      std::snprintf(e.sDevIP, sizeof(e.sDevIP), "127.0.0.%d", 4 + j);
      e.wDevPort = 8000;
      e.byChannel = 1;
    }
    return loop;
  }
  void resetLoop() {
    withSide([&](LONG login) {
      auto loop = threeSources();
      for (DWORD c : {DWORD{kFirstDec}, DWORD{kFirstDec + 1}}) ASSERT_TRUE(MVNET_MatrixSetLoopDecChanInfo_V30(login, c, &loop));
    });
  }
  void resetDisplay() {
    withSide([&](LONG login) {
      MVNET_MATRIX_DISPLAY_CFG r{};
      ASSERT_TRUE(MVNET_MatrixGetDisplayCfg(login, kFirstDec, &r));
      r.byVedioFormat = 2;
      r.byJoinDecChan[1] = 2;
      r.dwWindowMode = 9;
      ASSERT_TRUE(MVNET_MatrixSetDisplayCfg(login, kFirstDec, &r));
    });
  }

  // Decode channels 2 and 3 switched off and shown at their real size.
  void resetPageGroups() {
    withSide([&](LONG login) {
      for (DWORD c : {DWORD{kFirstDec + 1}, DWORD{kFirstDec + 2}}) {
        ASSERT_TRUE(MVNET_MatrixSetDecChanEnable(login, c, 0));
        MVNET_MATRIX_DEC_CHAN_CFG r{};
        r.dwSize = sizeof(r);
        ASSERT_TRUE(MVNET_MatrixGetDecChanCfg(login, c, &r));
        r.byScaling = 0;
        ASSERT_TRUE(MVNET_MatrixSetDecChanCfg(login, c, &r));
      }
    });
  }
  // What the user does in the selection's dialog, or on the page itself for the page's groups.
  void inForm(CSubDlgMatDecCfg& page, const Selection& sel, const std::function<void(CDialog&)>& body) {
    if (sel.button == 0) return body(page);
    inDialog<CDialog>(page, sel.button, sel.dialog, body);
  }

  std::vector<Selection> selections() {
    const char* const kIP = "127.0.0.7";
    auto loopEntry = [this](int j) { return std::string(dec_->loopInfo(kFirstDec).struchanConInfo[j].sDevIP); };
    auto clickCombo = [](UINT id) { return [id](CDialog& d, int i) { return chooseX(combo(d, id), i); }; };
    auto selectedOf = [](UINT id) { return [id](CDialog& d) { return combo(d, id).GetCurSel(); }; };
    // The page's own groups (no dialog: button 0): the channel chosen and its value read with 获取,
    // then the other value chosen.
    auto pageGroup = [](UINT chan, UINT get, UINT value) {
      return [=](CDialog& d) { return chooseX(combo(d, chan), 1) && pressX(d, get) && chooseX(combo(d, value), 1); };
    };
    return {
        {"decode channel switch", 0, 0, IDC_LIST_DEC_CHAN, 1, 2, "设置成功",
         [this] { resetPageGroups(); },
         pageGroup(IDC_LIST_DEC_CHAN, IDC_BTN_GET_ENABLE, IDC_LIST_DEC_OTHER),
         clickCombo(IDC_LIST_DEC_CHAN), selectedOf(IDC_LIST_DEC_CHAN),
         [](CDialog& d) { return combo(d, IDC_LIST_DEC_OTHER).GetCurSel() == 1; },
         [](CDialog& d) { return pressX(d, IDC_BTN_SET_ENABLE); },
         [this] { return dec_->decChanEnable(kFirstDec + 1) == 1; }},
        {"decode channel scaling", 0, 0, IDC_LIST_DEC_CHAN2, 1, 2, "设置成功",
         [this] { resetPageGroups(); },
         pageGroup(IDC_LIST_DEC_CHAN2, IDC_BTN_GET_SCALE, IDC_LIST_DEC_OTHER2),
         clickCombo(IDC_LIST_DEC_CHAN2), selectedOf(IDC_LIST_DEC_CHAN2),
         [](CDialog& d) { return combo(d, IDC_LIST_DEC_OTHER2).GetCurSel() == 1; },
         [](CDialog& d) { return pressX(d, IDC_BTN_SET_SCALE); },
         [this] { return dec_->decChanCfg(kFirstDec + 1).byScaling == 1; }},
        {"transparent channel row", IDC_BTN_TRAN_CHAN, IDD_DLG_MAT_TRAN_CHAN_CFG, IDC_TRAN_LIST, 2, 3, "设置成功",
         [this] {
           withSide([](LONG login) {
             MVNET_MATRIX_TRAN_CHAN_INFO_V30 t{};
             t.dwSize = sizeof(t);
             for (int j = 2; j <= 3; ++j) {
               std::strcpy(t.struTranInfo[j].sDesIP, "10.3.3.3");
               t.struTranInfo[j].wDesPort = 8000;
               t.struTranInfo[j].byDesChanType = 1;
             }
             ASSERT_TRUE(MVNET_MatrixSetTranInfo_V30(login, &t));
           });
         },
         [](CDialog& d) { return clickRowX(as<CDlgMatTranChanCfg>(d).m_list, 2) && typeX(as<CDlgMatTranChanCfg>(d).m_editPort, "9000"); },
         [](CDialog& d, int row) { return clickRowX(as<CDlgMatTranChanCfg>(d).m_list, row); },
         [](CDialog& d) { return as<CDlgMatTranChanCfg>(d).m_list.GetNextItem(-1, LVNI_SELECTED); },
         [](CDialog& d) { return textOf(as<CDlgMatTranChanCfg>(d).m_editPort) == "9000"; },
         [](CDialog& d) { return pressX(d, IDC_TRAN_MODIFY) && pressX(d, IDC_TRAN_SET); },
         [this] { return dec_->tranInfo().struTranInfo[2].wDesPort == 9000; }},
        {"cycle connection entry", IDC_BTN_LOOP_DECODE, IDD_DLG_MAT_LOOP_DECODE, IDC_LOOP_ENTRY, 1, 2, "保存成功",
         [this] { resetLoop(); },
         [kIP](CDialog& d) { return chooseX(combo(d, IDC_LOOP_ENTRY), 1) && typeX(as<CDlgMatLoopDecode>(d).m_editDevIP, kIP); },
         clickCombo(IDC_LOOP_ENTRY), selectedOf(IDC_LOOP_ENTRY),
         [kIP](CDialog& d) { return textOf(as<CDlgMatLoopDecode>(d).m_editDevIP) == kIP; },
         [](CDialog& d) { return pressX(d, IDC_LOOP_WRITE); },
         [=] { return loopEntry(1) == kIP; }},
        // An entry stored with 确定 and not written yet, and another decode channel read over it.
        {"cycle decode channel", IDC_BTN_LOOP_DECODE, IDD_DLG_MAT_LOOP_DECODE, IDC_LOOP_DEC_CHAN, 0, 1, "保存成功",
         [this] { resetLoop(); },
         [kIP](CDialog& d) { return typeX(as<CDlgMatLoopDecode>(d).m_editDevIP, kIP) && pressX(d, IDC_LOOP_STORE); },
         clickCombo(IDC_LOOP_DEC_CHAN), selectedOf(IDC_LOOP_DEC_CHAN),
         [kIP](CDialog& d) { return textOf(as<CDlgMatLoopDecode>(d).m_editDevIP) == kIP; },
         [](CDialog& d) { return pressX(d, IDC_LOOP_WRITE); },
         [=] { return loopEntry(0) == kIP; }},
        {"cycle switch channel", IDC_BTN_LOOP_DECODE, IDD_DLG_MAT_LOOP_DECODE, IDC_LOOP_SWITCH_CHAN, 0, 1, "设置成功!",
         [this] {
           withSide([](LONG login) {
             for (DWORD c : {DWORD{kFirstDec}, DWORD{kFirstDec + 1}}) ASSERT_TRUE(MVNET_MatrixSetLoopDecChanEnable(login, c, 0));
           });
         },
         [](CDialog& d) { return chooseX(combo(d, IDC_LOOP_SWITCH), 1); },
         clickCombo(IDC_LOOP_SWITCH_CHAN), selectedOf(IDC_LOOP_SWITCH_CHAN),
         [](CDialog& d) { return combo(d, IDC_LOOP_SWITCH).GetCurSel() == 1; },
         [](CDialog& d) { return pressX(d, IDC_LOOP_SET); },
         [this] { return dec_->loopEnable(kFirstDec) == 1; }},
        {"display sub-window", IDC_BTN_DISPLAY_CHAN, IDD_DLG_MAT_DISPLAY_CHAN, IDC_DISP_SUB_WINDOW, 1, 2, "Set Success",
         [this] { resetDisplay(); },
         [](CDialog& d) {
           return chooseX(combo(d, IDC_DISP_OUTPUT), 0) && chooseX(combo(d, IDC_DISP_SUB_WINDOW), 1) &&
                  chooseX(combo(d, IDC_DISP_JOIN_CHAN), 3);
         },
         clickCombo(IDC_DISP_SUB_WINDOW), selectedOf(IDC_DISP_SUB_WINDOW),
         [](CDialog& d) { return combo(d, IDC_DISP_JOIN_CHAN).GetCurSel() == 3; },
         [](CDialog& d) { return pressX(d, IDC_DISP_STORE) && pressX(d, IDC_DISP_SAVE); },
         [this] { return dec_->displayCfg(kFirstDec).byJoinDecChan[1] == kFirstDec + 3; }},
        {"display output", IDC_BTN_DISPLAY_CHAN, IDD_DLG_MAT_DISPLAY_CHAN, IDC_DISP_OUTPUT, 0, 1, "Set Success",
         [this] { resetDisplay(); },
         [](CDialog& d) { return chooseX(combo(d, IDC_DISP_OUTPUT), 0) && chooseX(combo(d, IDC_DISP_STANDARD), 0); },
         clickCombo(IDC_DISP_OUTPUT), selectedOf(IDC_DISP_OUTPUT),
         [](CDialog& d) { return combo(d, IDC_DISP_STANDARD).GetCurSel() == 0; },
         [](CDialog& d) { return pressX(d, IDC_DISP_STORE) && pressX(d, IDC_DISP_SAVE); },
         [this] { return dec_->displayCfg(kFirstDec).byVedioFormat == 1; }},
    };
  }
};

// A value set in a form and another row, entry, sub-window, decode channel or output chosen (by a
// click, or by Down with the keyboard on the list), on the decoder page's switch and scaling groups
// as in its dialogs: the user is asked first. Yes takes the value
// (as 添加/修改 or 确定 would) and moves, and it reaches the decoder; No moves without it, and the
// decoder keeps its own; Cancel stays where the value was set, which the form still shows. Coming
// back and saving asks nothing more.
TEST_F(RealWindowDecoderSelection, ANewSelectionAsksBeforeTheFormDropsWhatTheUserSet) {
  ASSERT_TRUE(testsupport::x11::available()) << "run under cmake/run-under-xvfb.sh";
  testsupport::x11::parkPointer();
  const struct {
    bool byKey;
    int answer;
  } moves[] = {{false, IDYES}, {false, IDNO}, {false, IDCANCEL}, {true, IDYES}, {true, IDNO}, {true, IDCANCEL}};
  const auto all = selections();
  onDecoderTab([&](CMirovarDlg&, CSubDlgMatDecCfg& page) {
    for (const Selection& sel : all) {
      for (const auto& m : moves) {
        const std::string here = std::string(sel.name) + (m.byKey ? ", by Down" : ", by a click") +
                                 (m.answer == IDYES ? ", Yes" : m.answer == IDNO ? ", No" : ", Cancel");
        SCOPED_TRACE(here);
        ASSERT_NO_FATAL_FAILURE(sel.reset());
        prompts_.boxes.clear();
        prompts_.boxAnswers.clear();
        inForm(page, sel, [&](CDialog& d) {
          ASSERT_TRUE(rwx::hasKeyboard(d));
          ASSERT_TRUE(sel.setValue(d));
          ASSERT_TRUE(sel.showsValue(d));
          ASSERT_EQ(questions(prompts_), 0);
          prompts_.boxAnswers.push_back(m.answer);
          if (m.byKey) {
            ASSERT_TRUE(focusByKeys(sel.control));
            ASSERT_TRUE(rwx::keys("Down"));
          } else {
            ASSERT_TRUE(sel.select(d, sel.to));
          }
          prompts_.boxAnswers.clear();
          EXPECT_EQ(questions(prompts_), 1) << "asked before the form was loaded again";
          const bool stays = m.answer == IDCANCEL;
          EXPECT_EQ(sel.selected(d), stays ? sel.from : sel.to);
          if (stays) EXPECT_TRUE(sel.showsValue(d)) << "the form still shows what was set";
          if (!stays) ASSERT_TRUE(sel.select(d, sel.from));
          EXPECT_EQ(sel.showsValue(d), m.answer != IDNO);
          ASSERT_TRUE(sel.save(d));
          EXPECT_EQ(questions(prompts_), 1) << "coming back and saving ask nothing";
          ASSERT_FALSE(prompts_.boxes.empty());
          EXPECT_EQ(prompts_.boxes.back().text, sel.saved);
          if (sel.button != 0) ASSERT_TRUE(pressX(d, IDCANCEL) || pressX(d, IDC_TRAN_EXIT) || pressX(d, IDC_DISP_EXIT));
        });
        EXPECT_EQ(sel.deviceHasValue(), m.answer != IDNO);
        if (::testing::Test::HasFatalFailure()) return;
      }
    }
  });
}

// The user clicks tab `index` of a tab control through the X server.
bool clickTabX(CTabCtrl& tab, int index) {
  QWidget* w = tab.widget();
  auto* bar = w ? w->findChild<QTabBar*>() : nullptr;
  if (!bar || index < 0 || index >= bar->count()) return false;
  const QPoint at = bar->mapTo(w, bar->tabRect(index).center());
  const POINT local{at.x(), at.y()};
  return rwx::click(tab, &local);
}

// The user clicks an item of the device tree through the X server.
bool clickTreeX(CTreeCtrl& tree, HTREEITEM item) {
  RECT r{};
  if (!item || !tree.GetItemRect(item, &r, TRUE)) return false;
  const POINT at{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
  return rwx::click(tree, &at);
}

// Values chosen in both groups of the decoder page and not set, and the page about to be filled
// again: by a turn to another tab, by a click on another device in the tree or on the decoder
// itself, by 刷新. The user is
// asked once, naming both groups. 是 sets both on the decoder, as each 设置 would, 否 drops them;
// both then go on, and coming back asks nothing. 取消 keeps the tab, the tree's device and the
// values shown, and sends nothing.
TEST_F(RealWindowDecoderSelection, LeavingTheDecoderPageAsksAboutTheValuesNotSet) {
  ASSERT_TRUE(testsupport::x11::available()) << "run under cmake/run-under-xvfb.sh";
  testsupport::x11::parkPointer();
  constexpr int kRecorderEntry = kEntry + 1;
  mwtest::namedSimEntry(kRecorderEntry, recorderPort());
  enum Way { kTabTurn, kTreeClick, kSameClick, kRefresh };
  const struct {
    Way way;
    int answer;
  } cases[] = {{kTabTurn, IDYES},   {kTabTurn, IDNO},   {kTabTurn, IDCANCEL},  {kTreeClick, IDYES},
               {kTreeClick, IDNO},  {kTreeClick, IDCANCEL}, {kSameClick, IDYES}, {kSameClick, IDNO},
               {kSameClick, IDCANCEL}, {kRefresh, IDYES}, {kRefresh, IDNO}, {kRefresh, IDCANCEL}};
  onDecoderTab([&](CMirovarDlg& dlg, CSubDlgMatDecCfg& page) {
    CDlgRemoteCfg& h = host(dlg);
    CTreeCtrl& tree = mwtest::fields(dlg).m_treeDevice;
    ASSERT_TRUE(rwx::hasKeyboard(page));
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.way == kTabTurn     ? "a tab turn"
                               : c.way == kTreeClick ? "a tree click"
                               : c.way == kSameClick ? "a click on the decoder itself"
                                                     : "刷新") +
                   (c.answer == IDYES ? ", Yes" : c.answer == IDNO ? ", No" : ", Cancel"));
      ASSERT_NO_FATAL_FAILURE(resetPageGroups());
      // 通道 2 read as 关 and 开 chosen; its scaling read as 真实显示 and 缩放显示 chosen.
      ASSERT_TRUE(chooseX(page.m_listDecChan, 1) && pressX(page, IDC_BTN_GET_ENABLE));
      ASSERT_EQ(page.m_listDecOther.GetCurSel(), 0);
      ASSERT_TRUE(chooseX(page.m_listDecOther, 1));
      ASSERT_TRUE(chooseX(page.m_listDecChan2, 1) && pressX(page, IDC_BTN_GET_SCALE));
      ASSERT_EQ(page.m_listDecOther2.GetCurSel(), 0);
      ASSERT_TRUE(chooseX(page.m_listDecOther2, 1));
      prompts_.boxes.clear();
      prompts_.boxAnswers = {c.answer};
      switch (c.way) {
        case kTabTurn: ASSERT_TRUE(clickTabX(h.m_tabRemoteCfg, 0)); break;
        case kTreeClick: ASSERT_TRUE(clickTreeX(tree, dlg.FindDeviceItem(kRecorderEntry))); break;
        case kSameClick: ASSERT_TRUE(clickTreeX(tree, dlg.FindDeviceItem(kEntry))); break;
        case kRefresh: ASSERT_TRUE(pressX(h, IDC_BTN_REFRESH)); break;
      }
      prompts_.boxAnswers.clear();
      EXPECT_EQ(questions(prompts_), 1) << "asked before the page was filled again";
      if (!prompts_.boxes.empty()) {
        const std::string& asked = prompts_.boxes.front().text;
        EXPECT_NE(asked.find("解码通道开关(通道 2)"), std::string::npos) << asked;
        EXPECT_NE(asked.find("解码通道缩放控制(通道 2)"), std::string::npos) << asked;
      }
      if (c.answer == IDCANCEL) {
        EXPECT_EQ(h.currentTab(), 7);
        EXPECT_EQ(h.m_tabRemoteCfg.GetCurSel(), 7);
        EXPECT_TRUE(page.IsWindowVisible());
        EXPECT_EQ(tree.GetSelectedItem(), dlg.FindDeviceItem(kEntry));
        EXPECT_EQ(dlg.GetCurDeviceIndex(), kEntry);
        EXPECT_EQ(page.m_listDecChan.GetCurSel(), 1) << "the values stay as chosen";
        EXPECT_EQ(page.m_listDecOther.GetCurSel(), 1);
        EXPECT_EQ(page.m_listDecChan2.GetCurSel(), 1);
        EXPECT_EQ(page.m_listDecOther2.GetCurSel(), 1);
      } else if (c.way == kTabTurn) {
        EXPECT_EQ(h.currentTab(), 0);
      } else if (c.way == kTreeClick) {
        EXPECT_EQ(dlg.GetCurDeviceIndex(), kRecorderEntry);
      }
      // Back on the decoder's page: after 是 or 否 it shows nothing chosen and asks nothing more.
      if (h.currentTab() != 7) ASSERT_TRUE(clickTabX(h.m_tabRemoteCfg, 7));
      if (dlg.GetCurDeviceIndex() != kEntry) ASSERT_TRUE(clickTreeX(tree, dlg.FindDeviceItem(kEntry)));
      ASSERT_TRUE(mwtest::waitFor([&] { return h.currentTab() == 7 && page.IsWindowVisible() && page.IsWindowEnabled(); }));
      if (c.answer != IDCANCEL) {
        EXPECT_EQ(page.m_listDecChan.GetCurSel(), -1);
        EXPECT_EQ(page.m_listDecOther.GetCurSel(), -1);
      }
      EXPECT_EQ(questions(prompts_), 1) << "coming back asks nothing";
      const bool set = c.answer == IDYES;
      EXPECT_EQ(dec_->decChanEnable(kFirstDec + 1), set ? 1u : 0u);
      EXPECT_EQ(dec_->decChanCfg(kFirstDec + 1).byScaling, set ? 1 : 0);
      if (::testing::Test::HasFatalFailure()) return;
    }
    // A right click on the decoder itself fills nothing again: no question, the values stay.
    ASSERT_NO_FATAL_FAILURE(resetPageGroups());
    ASSERT_TRUE(pressX(page, IDC_BTN_GET_SCALE) && pressX(page, IDC_BTN_GET_ENABLE) && chooseX(page.m_listDecOther, 1));
    prompts_.boxes.clear();
    prompts_.menus.clear();
    RECT r{};
    ASSERT_TRUE(tree.GetItemRect(dlg.FindDeviceItem(kEntry), &r, TRUE));
    const QPoint at = tree.widget()->mapToGlobal(QPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2));
    const int before = rwx::Arrivals::get().buttonReleases;
    testsupport::x11::click(at.x(), at.y(), 3);
    ASSERT_TRUE(rwx::released(before));
    testsupport::x11::parkPointer();
    ASSERT_TRUE(mwtest::waitFor([&] { return !prompts_.menus.empty() || !prompts_.boxes.empty(); }));
    EXPECT_EQ(questions(prompts_), 0);
    EXPECT_EQ(prompts_.menus.size(), 1u) << "the device's menu opened";
    EXPECT_EQ(page.m_listDecChan.GetCurSel(), 1);
    EXPECT_EQ(page.m_listDecOther.GetCurSel(), 1);
  });
}

// A switch chosen and not set stays with the decoder across its 注销: 设置 meanwhile fails with its
// box (nothing dropped unasked), and once a click has logged it in again, 是 of the question or 设置
// reaches it under its new login. 删除 asks about the choice first and leaves the page greyed.
TEST_F(RealWindowDecoderSelection, AChoiceNotSetOutlivesALogoutAndDeletingTheDecoderAsksFirst) {
  ASSERT_TRUE(testsupport::x11::available()) << "run under cmake/run-under-xvfb.sh";
  testsupport::x11::parkPointer();
  onDecoderTab([&](CMirovarDlg& dlg, CSubDlgMatDecCfg& page) {
    CTreeCtrl& tree = mwtest::fields(dlg).m_treeDevice;
    auto chooseOn = [&] {  // 通道 2 read as 关, 开 chosen
      ASSERT_NO_FATAL_FAILURE(resetPageGroups());
      ASSERT_TRUE(chooseX(page.m_listDecChan, 1) && pressX(page, IDC_BTN_GET_ENABLE));
      ASSERT_EQ(page.m_listDecOther.GetCurSel(), 0);
      ASSERT_TRUE(chooseX(page.m_listDecOther, 1));
    };
    const uint32_t channel = kFirstDec + 1;

    // 注销, then a click logs it in: the page asks, and 是 sets the switch on the decoder.
    ASSERT_NO_FATAL_FAILURE(chooseOn());
    ASSERT_NO_FATAL_FAILURE(logoutWithTheMenu(dlg));
    EXPECT_EQ(page.m_listDecOther.GetCurSel(), 1);
    prompts_.boxes.clear();
    prompts_.boxAnswers = {IDYES};
    ASSERT_NO_FATAL_FAILURE(loginWithAClick(dlg));
    EXPECT_TRUE(mwtest::waitFor([&] { return dec_->decChanEnable(channel) == 1; })) << "是 set it under the new login";
    EXPECT_EQ(questions(prompts_), 1);

    // 注销, then 设置: the failure box, the choice kept. Logged in again, 取消 keeps it, and 设置 sets it.
    ASSERT_NO_FATAL_FAILURE(chooseOn());
    ASSERT_NO_FATAL_FAILURE(logoutWithTheMenu(dlg));
    prompts_.boxes.clear();
    prompts_.boxAnswers.clear();
    ASSERT_TRUE(pressX(page, IDC_BTN_SET_ENABLE));
    ASSERT_TRUE(mwtest::waitFor([&] { return !prompts_.boxes.empty(); })) << "a 设置 that cannot reach the decoder says so";
    EXPECT_NE(prompts_.boxes.back().text.find("MVNET_MatrixSetDecChanEnable"), std::string::npos) << prompts_.boxes.back().text;
    EXPECT_EQ(page.m_listDecChan.GetCurSel(), 1);
    EXPECT_EQ(page.m_listDecOther.GetCurSel(), 1);
    prompts_.boxAnswers = {IDCANCEL};
    ASSERT_NO_FATAL_FAILURE(loginWithAClick(dlg));
    EXPECT_EQ(page.m_listDecOther.GetCurSel(), 1);
    prompts_.boxAnswers.clear();
    ASSERT_TRUE(pressX(page, IDC_BTN_SET_ENABLE));
    EXPECT_TRUE(mwtest::waitFor([&] { return dec_->decChanEnable(channel) == 1; })) << "设置 after the new login";

    // 删除 asks about the choice before the decoder goes; 否 drops it and the page shows no device.
    ASSERT_NO_FATAL_FAILURE(chooseOn());
    prompts_.boxes.clear();
    prompts_.boxAnswers = {IDOK, IDNO};
    prompts_.menuAnswers.push_back(ID_MENU_DELETE);
    ASSERT_TRUE(sim::clickTreeItem(&tree, dlg.FindDeviceItem(kEntry), sim::Button::Right));
    EXPECT_EQ(questions(prompts_), 1);
    EXPECT_EQ(dlg.FindDeviceItem(kEntry), nullptr);
    EXPECT_TRUE(mwtest::waitFor([&] { return !page.IsWindowEnabled(); })) << "the page shows no device";
    EXPECT_EQ(dec_->decChanEnable(channel), 0u);
  });
}

// 被动解码: visiting a started decode channel shows its stream kind, and coming back to an idle
// one shows what the form held for it again: the next start sends the kind the user chose there.
TEST_F(RealWindowDecoder, AStartedPassiveChannelShownLeavesTheFormsOwnKindAndFile) {
  ASSERT_TRUE(testsupport::x11::available()) << "run under cmake/run-under-xvfb.sh";
  testsupport::x11::parkPointer();
  onDecoderTab([&](CMirovarDlg&, CSubDlgMatDecCfg& page) {
    inDialog<CDlgMatPassiveDecode>(page, IDC_BTN_PASSIVE_DECODE, IDD_DLG_MAT_PASSIVE_DECODE, [&](auto& d) {
      ASSERT_TRUE(rwx::hasKeyboard(d));
      // Decode channel 3 started as a file stream.
      ASSERT_TRUE(chooseX(d.m_comboDecChan, 2) && chooseX(d.m_comboKind, 1));
      ASSERT_TRUE(pressX(d, IDC_PD_START));
      ASSERT_TRUE(mwtest::waitFor([&] { return decoder::passiveSlots().has(kEntry, kFirstDec + 2); }));
      // Decode channel 2: a live stream and another file chosen, then channel 3 and back.
      ASSERT_TRUE(chooseX(d.m_comboDecChan, 1) && chooseX(d.m_comboKind, 0));
      ASSERT_TRUE(typeX(d.m_editFile, "C:\\other.mp4"));
      ASSERT_TRUE(chooseX(d.m_comboDecChan, 2));
      EXPECT_EQ(d.m_comboKind.GetCurSel(), 1) << "the started channel shows its own kind";
      ASSERT_TRUE(chooseX(d.m_comboDecChan, 1));
      EXPECT_EQ(d.m_comboKind.GetCurSel(), 0) << "the kind chosen for the idle channel came back";
      EXPECT_EQ(textOf(d.m_editFile), "C:\\other.mp4");
      ASSERT_TRUE(pressX(d, IDC_PD_START));
      ASSERT_TRUE(mwtest::waitFor([&] { return decoder::passiveSlots().has(kEntry, kFirstDec + 1); }));
      for (const auto& sink : dec_->passiveSinks())
        if (sink.open && sink.decChan == static_cast<int32_t>(kFirstDec + 1)) EXPECT_EQ(sink.mode.byStreamType, 1) << "a live stream";
      for (int chan : {1, 2}) {
        ASSERT_TRUE(chooseX(d.m_comboDecChan, chan));
        ASSERT_TRUE(pressX(d, IDC_PD_STOP));
      }
      ASSERT_TRUE(pressX(d, IDCANCEL));
    });
  });
}

// A source password of 16 characters is typed whole and logs the source in.
TEST_F(RealWindowDecoder, ASixteenCharacterSourcePasswordIsTypedAndLogsIn) {
  ASSERT_TRUE(testsupport::x11::available()) << "run under cmake/run-under-xvfb.sh";
  testsupport::x11::parkPointer();
  const std::string port = std::to_string(recorderPort());
  onDecoderTab([&](CMirovarDlg&, CSubDlgMatDecCfg& page) {
    inDialog<CDlgMatPassiveDecode>(page, IDC_BTN_PASSIVE_DECODE, IDD_DLG_MAT_PASSIVE_DECODE, [&](auto& d) {
      ASSERT_TRUE(rwx::hasKeyboard(d));
      ASSERT_TRUE(pressX(d, IDC_PD_START));
      ASSERT_TRUE(typeAddress(d, d.m_ipDev, "127.0.0.1"));
      ASSERT_TRUE(typeX(d.m_editDevPort, port));
      ASSERT_TRUE(typeX(d.m_editUser, "keeper"));
      ASSERT_TRUE(rwx::click(d.m_editPassword) && rwx::keys("ctrl+a"));
      const std::string typed = std::string(kLongPassword) + "x";
      const int releases = rwx::Arrivals::get().keyReleases;
      testsupport::x11::type(typed);
      ASSERT_TRUE(mfc::pumpUntil([&] { return rwx::Arrivals::get().keyReleases >= releases + static_cast<int>(typed.size()); }, 5000));
      mfc::processEvents();
      EXPECT_EQ(textOf(d.m_editPassword), kLongPassword) << "16 characters kept, the 17th refused";
      ASSERT_TRUE(pressX(d, IDC_PD_LOGIN));
      EXPECT_GE(decoder::passiveSlots().slot(kEntry, kFirstDec).sourceLogin, 0);
      ASSERT_TRUE(pressX(d, IDC_PD_STOP));
      ASSERT_TRUE(pressX(d, IDCANCEL));
    });
  });
  EXPECT_EQ(prompts_.boxTexts(),
            (std::vector<std::string>{"Start Passive Decode Success", "Stop Passive decode success"}));
}

}  // namespace
