// The broadcast and talk-redirect dialogs opened from the real main window ("其他"), against the
// device simulator, used only through input: a channel counts however the user ticks it (a click
// on its label or its box, Space on the item the arrow keys selected), and a talk stopped while
// the microphone runs is never sent to again.
#include <mirovar_dlg.h>

#include <broad_cast.h>
#include <commands_resource.h>
#include <dlg_talk_mr.h>
#include <dlg_voice_talk.h>

#include <MVNetSDK.h>

#include <gtest/gtest.h>
#include <testsupport/tone.h>

#include "main_window_fixture.h"
#include "real_window.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
namespace sim = mfc::simulate;

class RealWindowVoice : public mwtest::SimMainWindowTest {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("mv_rw_voice_" + std::to_string(::getpid()));
    fs::create_directories(dir_);
    auto tone = testsupport::sineTone(1000, 16000, 16000 * 60);
    std::ofstream(dir_ / "mic.raw", std::ios::binary)
        .write(reinterpret_cast<const char*>(tone.data()), static_cast<std::streamsize>(tone.size() * 2));
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILEIN", (dir_ / "mic.raw").c_str(), 1);
    setenv("SDL_DISKAUDIOFILE", (dir_ / "played.raw").c_str(), 1);
    SimMainWindowTest::SetUp();
    auto device = testsupport::simDevice("two", 4);
    device.audioChannels = 2;
    start({device});
    mwtest::namedSimEntry(0, sim_->port(0));
  }
  void TearDown() override {
    SimMainWindowTest::TearDown();
    fs::remove_all(dir_);
  }
  // Logs device 0 in by a click in the tree and opens a dialog of the "其他" menu.
  static void openFromOtherMenu(CMirovarDlg& dlg, mfc::ScriptedPrompts& prompts, UINT command) {
    auto mw = mwtest::fields(dlg);
    ASSERT_TRUE(sim::clickTreeItem(&mw.m_treeDevice, dlg.FindDeviceItem(0)));
    ASSERT_TRUE(mwtest::waitFor([&] { return g_DeviceTable[0].loginId >= 0; }));
    prompts.menuAnswers.push_back(command);
    ASSERT_TRUE(rw::clickItem(dlg, IDC_BTN_OTHER));
  }
  // Rows of the operation list whose text starts with `prefix`.
  static int loggedRows(CMirovarDlg& dlg, const std::string& prefix) {
    mfc::processEvents(20);  // rows posted from the sound thread
    auto mw = mwtest::fields(dlg);
    int n = 0;
    for (int i = 0; i < mw.m_listOperation.GetItemCount(); ++i)
      n += std::string(mw.m_listOperation.GetItemText(i, 3).GetString()).rfind(prefix, 0) == 0;
    return n;
  }
  // A picture of a dialog for review, where MV_VOICE_SHOTS names a folder.
  static void shot(CDialog& d, const char* name) {
    if (const char* dir = std::getenv("MV_VOICE_SHOTS")) {
      mfc::processEvents(20);
      d.widget()->grab().save(QString("%1/%2.png").arg(dir).arg(name));
    }
  }
  fs::path dir_;
};

// Ends a dialog when a test hook leaves, also by a failed assertion, so that a failure fails the
// test instead of leaving the modal loop running.
struct EndsDialog {
  CDialog& dialog;
  bool handedOn = false;  // the rest runs later in the dialog's loop (mwtest::whileOpen) and ends it
  ~EndsDialog() {
    if (!handedOn && dialog.GetSafeHwnd()) dialog.EndDialog(IDCANCEL);
  }
};

// The device item and its two audio channels.
struct VoiceItems {
  HTREEITEM device, first, second;
};
VoiceItems itemsOf(CTreeCtrl& tree) {
  HTREEITEM device = tree.GetChildItem(tree.GetRootItem());
  HTREEITEM first = tree.GetChildItem(device);
  return {device, first, tree.GetNextSiblingItem(first)};
}

TEST_F(RealWindowVoice, BroadcastChannelsFollowClicksAndKeys) {
  mwtest::runMainWindow(prompts_, mwtest::closedPortCommandLine(), [&](CMirovarDlg& dlg) {
    bool ran = false;
    prompts_.onModal[IDD_DLG_BROADCAST] = [&](CDialog& d) {
      auto& bc = static_cast<CBroadCast&>(d);
      EndsDialog end{d};
      CTreeCtrl& tree = bc.tree();
      const VoiceItems it = itemsOf(tree);
      const int32_t* handles = g_DeviceTable[0].broadcastHandles;
      ASSERT_TRUE(rw::clickItem(bc, IDC_BC_START));
      ASSERT_TRUE(LOCAL_SETTINGS.broadcastOn);
      // A click on the first channel's label joins it.
      ASSERT_TRUE(sim::clickTreeItem(&tree, it.first));
      EXPECT_TRUE(tree.GetCheck(it.first));
      ASSERT_GE(handles[0], 0);
      EXPECT_TRUE(mwtest::waitFor([&] { return sim_->voiceLinks(0) == 1; }));
      // Space on it leaves it: the box and the broadcast agree.
      sim::key(&tree, VK_SPACE);
      EXPECT_FALSE(tree.GetCheck(it.first));
      EXPECT_EQ(handles[0], -1);
      EXPECT_EQ(g_DeviceTable[0].broadcastSelected[0], 0);
      EXPECT_TRUE(mwtest::waitFor([&] { return sim_->voiceLinks(0) == 0; }));
      // Down to the second channel, Space joins it.
      sim::key(&tree, VK_DOWN);
      ASSERT_EQ(tree.GetSelectedItem(), it.second);
      sim::key(&tree, VK_SPACE);
      EXPECT_TRUE(tree.GetCheck(it.second));
      EXPECT_GE(handles[1], 0);
      // Up twice to the device, Space carries both channels with it.
      sim::key(&tree, VK_UP);
      sim::key(&tree, VK_UP);
      ASSERT_EQ(tree.GetSelectedItem(), it.device);
      sim::key(&tree, VK_SPACE);
      EXPECT_TRUE(tree.GetCheck(it.device));
      EXPECT_TRUE(tree.GetCheck(it.first));
      EXPECT_TRUE(tree.GetCheck(it.second));
      EXPECT_GE(handles[0], 0);
      EXPECT_GE(handles[1], 0);
      EXPECT_TRUE(mwtest::waitFor([&] { return sim_->voiceLinks(0) == 2; }));
      shot(bc, "broadcast");
      // A click on the device's box leaves both; the box shows it.
      ASSERT_TRUE(sim::clickTreeItem(&tree, it.device, sim::Button::Left, true));
      EXPECT_FALSE(tree.GetCheck(it.device));
      EXPECT_FALSE(tree.GetCheck(it.first));
      EXPECT_EQ(handles[0], -1);
      EXPECT_EQ(handles[1], -1);
      ASSERT_TRUE(rw::clickItem(bc, IDC_BC_START));  // 停止广播
      ran = true;
      ASSERT_TRUE(rw::clickItem(bc, IDC_BC_EXIT));
    };
    openFromOtherMenu(dlg, prompts_, ID_MENU_BROADCAST);
    EXPECT_TRUE(ran);
    EXPECT_TRUE(mwtest::waitFor([&] { return sim_->voiceLinks(0) == 0; }));
  });
}

TEST_F(RealWindowVoice, TalkRedirectChannelsFollowKeysAndStopCleanly) {
  mwtest::runMainWindow(prompts_, mwtest::closedPortCommandLine(), [&](CMirovarDlg& dlg) {
    bool ran = false;
    prompts_.onModal[IDD_DLG_TALK_MR] = [&](CDialog& d) {
      auto& mr = static_cast<CDlgTalkMR&>(d);
      EndsDialog end{d};
      CTreeCtrl& tree = mr.tree();
      const VoiceItems it = itemsOf(tree);
      int32_t* handles = g_DeviceTable[0].voiceTalkHandles;
      ASSERT_TRUE(rw::clickItem(mr, IDC_MR_START));  // the microphone runs
      ASSERT_TRUE(mr.talking());
      // Rounds of talk and stop on the first channel, by the box or the label, then Space or a click;
      // each stop comes while the microphone sends to the talk.
      for (int round = 0; round < 8; ++round) {
        SCOPED_TRACE(round);
        ASSERT_TRUE(sim::clickTreeItem(&tree, it.first, sim::Button::Left, round % 2 == 0));
        ASSERT_TRUE(tree.GetCheck(it.first));
        ASSERT_GE(handles[0], 0);
        const size_t heard = sim_->voiceReceived(0, 1).size();
        ASSERT_TRUE(sim_->waitForVoiceReceived(0, 1, heard + 1600, 10000));
        if (round % 3 == 2) {
          ASSERT_TRUE(sim::clickTreeItem(&tree, it.first));
        } else {
          sim::key(&tree, VK_SPACE);
        }
        EXPECT_FALSE(tree.GetCheck(it.first));
        EXPECT_EQ(handles[0], -1);
        EXPECT_TRUE(mwtest::waitFor([&] { return sim_->voiceLinks(0) == 0; }));
      }
      EXPECT_EQ(loggedRows(dlg, "MVNET_VoiceComSendData"), 0);
      // Down and Space talk on the second channel; Exit ends it.
      sim::key(&tree, VK_DOWN);
      ASSERT_EQ(tree.GetSelectedItem(), it.second);
      sim::key(&tree, VK_SPACE);
      EXPECT_TRUE(tree.GetCheck(it.second));
      EXPECT_GE(handles[1], 0);
      shot(mr, "talk_redirect");
      ran = true;
      ASSERT_TRUE(rw::clickItem(mr, IDC_MR_EXIT));
    };
    openFromOtherMenu(dlg, prompts_, ID_MENU_TALK_MR);
    EXPECT_TRUE(ran);
    EXPECT_EQ(g_DeviceTable[0].voiceTalkHandles[1], -1);
    EXPECT_EQ(loggedRows(dlg, "MVNET_VoiceComSendData"), 0);
  });
}

// Enter starts what each voice dialog is for (the talk, the broadcast, the talk redirect) and
// never closes the dialog: a second Enter stops the talk from 停止对讲, which then has the
// keyboard, and changes nothing in the other two.
TEST_F(RealWindowVoice, EnterStartsAndClosesNothing) {
  mwtest::runMainWindow(prompts_, mwtest::closedPortCommandLine(), [&](CMirovarDlg& dlg) {
    int ran = 0;
    prompts_.onModal[IDD_DLG_VOICE_TALK] = [&](CDialog& d) {
      EndsDialog end{d};
      ASSERT_TRUE(sim::chooseComboItem(static_cast<CComboBox*>(d.GetDlgItem(IDC_VT_CHANNEL)), 1));
      sim::key(&d, VK_RETURN);
      EXPECT_GE(g_lVoiceComHandle, 0);
      // The keyboard is on 停止对讲 now: Enter there stops the talk, nothing closes.
      ASSERT_EQ(CWnd::GetFocus(), d.GetDlgItem(IDC_VT_STOP));
      sim::key(&d, VK_RETURN);
      EXPECT_EQ(g_lVoiceComHandle, -1);
      end.handedOn = true;
      mwtest::whileOpen(d, [&] {
        ++ran;
        shot(d, "voice_talk_enter");
        EXPECT_TRUE(rw::clickItem(d, IDC_VT_EXIT));
      });
    };
    openFromOtherMenu(dlg, prompts_, ID_MENU_VOICE_TALK);
    EXPECT_EQ(ran, 1);
    EXPECT_EQ(g_lVoiceComHandle, -1);

    prompts_.onModal[IDD_DLG_BROADCAST] = [&](CDialog& d) {
      auto& bc = static_cast<CBroadCast&>(d);
      EndsDialog end{d};
      ASSERT_TRUE(sim::clickTreeItem(&bc.tree(), itemsOf(bc.tree()).first));
      sim::key(&d, VK_RETURN);
      EXPECT_TRUE(LOCAL_SETTINGS.broadcastOn);
      EXPECT_TRUE(mwtest::waitFor([&] { return sim_->voiceLinks(0) == 1; }));
      sim::key(&d, VK_RETURN);
      EXPECT_TRUE(LOCAL_SETTINGS.broadcastOn);
      shot(d, "broadcast_enter");
      end.handedOn = true;
      mwtest::whileOpen(d, [&] {
        ++ran;
        EXPECT_TRUE(rw::clickItem(bc, IDC_BC_START));  // 停止广播
        EXPECT_TRUE(rw::clickItem(bc, IDC_BC_EXIT));
      });
    };
    openFromOtherMenu(dlg, prompts_, ID_MENU_BROADCAST);
    EXPECT_EQ(ran, 2);
    EXPECT_FALSE(LOCAL_SETTINGS.broadcastOn);

    prompts_.onModal[IDD_DLG_TALK_MR] = [&](CDialog& d) {
      auto& mr = static_cast<CDlgTalkMR&>(d);
      EndsDialog end{d};
      ASSERT_TRUE(sim::clickTreeItem(&mr.tree(), itemsOf(mr.tree()).device));
      sim::key(&d, VK_RETURN);
      EXPECT_TRUE(mr.talking());
      sim::key(&d, VK_RETURN);
      EXPECT_TRUE(mr.talking());
      end.handedOn = true;
      mwtest::whileOpen(d, [&] {
        ++ran;
        EXPECT_TRUE(rw::clickItem(mr, IDC_MR_EXIT));
      });
    };
    openFromOtherMenu(dlg, prompts_, ID_MENU_TALK_MR);
    EXPECT_EQ(ran, 3);
  });
}

}  // namespace
