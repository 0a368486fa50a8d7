// SIGTERM while the talk redirect dialog talks with a device, above a modal main window: the
// dialog ends without its Exit button and still ends every talk, stops the microphone and
// releases its coders when its window goes.
#include <dlg_talk_mr.h>

#include <fake_main_window.h>
#include <shell/client_records.h>

#include <MVNetSDK.h>
#include <mfc/simulate.h>
#include <mfc/stop_signals.h>
#include <mvdevsim/sim.h>

#include <gtest/gtest.h>
#include <testsupport/sim_device.h>
#include <testsupport/tone.h>

#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>

namespace {

namespace fs = std::filesystem;
constexpr UINT kHost = 9301;
// The template has no controls: the host is there only to run an outer modal loop for the talk
// dialog to nest in.
MFC_DIALOG_TEMPLATE({kHost, "host", 400, 300, mfc::Units::Pixels, 0, {}});

TEST(TalkRedirectStop, SigtermEndsTheTalksAndTheAudioAsExitDoes) {
  const fs::path dir = fs::temp_directory_path() / ("talk_mr_stop_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  auto tone = testsupport::sineTone(1000, 16000, 16000 * 30);
  // Each sample takes two bytes, so the stream length is twice the element count.
  std::ofstream(dir / "mic.raw", std::ios::binary)
      .write(reinterpret_cast<const char*>(tone.data()), static_cast<std::streamsize>(tone.size() * 2));
  // SDL reads these variables when its audio starts, so they must be set before the dialog opens
  // the microphone or speaker.
  setenv("SDL_AUDIODRIVER", "disk", 1);
  setenv("SDL_DISKAUDIOFILEIN", (dir / "mic.raw").c_str(), 1);
  setenv("SDL_DISKAUDIOFILE", (dir / "played.raw").c_str(), 1);
  mfc::ensureApplication();
  ResetClientRecords();
  ASSERT_TRUE(MVNET_Init());
  client::testing::FakeMainWindow main;
  mfc::ScriptedPrompts prompts;
  mfc::setPromptService(&prompts);
  auto config = testsupport::simDevice("a", 4, 3);
  config.audioChannels = 1;
  mvdevsim::Simulator sim(mvdevsim::SimConfig{{config}});
  ASSERT_TRUE(sim.start());
  // A reference into the global table, so the handle checks below see what the dialog itself
  // stores there.
  DEVICE_RECORD& d = g_DeviceTable[0];
  MVNET_DEVICEINFO_V30 info{};
  d.loginId = MVNET_Login_V30("127.0.0.1", sim.port(0), "admin", "12345", &info);
  ASSERT_GE(d.loginId, 0);
  d.deviceIndex = 0;
  d.channelCount = 4;
  d.audioChannelCount = info.audioChannelCount;
  d.deviceType = info.deviceType;
  std::snprintf(d.name, sizeof d.name, "dev0");

  // The first modal dialog stands for the main window.
  CDialog host(kHost);
  // The handler ends the host only. Nothing in this test calls EndDialog on the talk dialog, so
  // its IDCANCEL below has to come from the stop itself.
  mfc::installStopSignals([&] { host.EndDialog(IDCANCEL); });
  CDlgTalkMR* talk = nullptr;
  INT_PTR talkResult = 0;
  bool wasTalking = false, micWasOpen = false;
  prompts.onModal[IDD_DLG_TALK_MR] = [&](CDialog& dlg) {
    auto& t = static_cast<CDlgTalkMR&>(dlg);
    mfc::simulate::click(t.GetDlgItem(IDC_MR_START), POINT{20, 10});
    ASSERT_TRUE(mfc::simulate::clickTreeItem(&t.tree(), t.tree().GetRootItem()));
    ASSERT_GE(d.voiceTalkHandles[0], 0);
    // 8000 samples are half a second at 16 kHz, so audio is really flowing when the signal
    // arrives.
    ASSERT_TRUE(sim.waitForVoiceReceived(0, 1, 8000, 10000));
    // Both flags are taken before the signal is raised. Without them the checks after the stop
    // would also pass for a dialog that had never talked.
    wasTalking = t.talking();
    micWasOpen = t.soundInOpen();
    std::raise(SIGTERM);
  };
  prompts.onModal[kHost] = [&](CDialog&) {
    CDlgTalkMR dlg(0);
    talk = &dlg;
    talkResult = dlg.DoModal();
    // These run after DoModal returns but while `dlg` still exists, so they prove that the release
    // happens with the window and not in the destructor.
    EXPECT_FALSE(dlg.soundInOpen());
    EXPECT_FALSE(dlg.codersHeld());
    EXPECT_FALSE(dlg.decoding());
    talk = nullptr;
  };
  EXPECT_EQ(host.DoModal(), IDCANCEL);
  EXPECT_TRUE(wasTalking);
  EXPECT_TRUE(micWasOpen);
  EXPECT_EQ(talkResult, IDCANCEL);
  EXPECT_EQ(d.voiceTalkHandles[0], -1);
  // The device side may notice the end of a link a little later, hence the wait of up to 5
  // seconds. It comes before MVNET_Cleanup so that the cleanup cannot be what closed the links.
  EXPECT_TRUE(mfc::pumpUntil([&] { return sim.voiceLinks(0) == 0; }, 5000));
  MVNET_Cleanup();
  sim.stop();
  fs::remove_all(dir);
}

}  // namespace
