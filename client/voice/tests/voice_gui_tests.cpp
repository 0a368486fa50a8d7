// The voice dialogs against the device simulator, the PC's audio through SDL's disk driver: the
// microphone reads a 1 kHz tone from a file this test writes, the speaker writes another file.
#include <broad_cast.h>
#include <dlg_talk_mr.h>
#include <dlg_voice_talk.h>

#include <fake_main_window.h>
#include <shell/alarm_proc.h>
#include <shell/client_records.h>

#include <MVNetSDK.h>
#include <mfc/simulate.h>
#include <mvdevsim/sim.h>

#include <gtest/gtest.h>
#include <testsupport/sim_device.h>
#include <testsupport/tone.h>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <ostream>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Power of one frequency in a stretch of samples (Goertzel), relative to the stretch's power.
double share(const std::vector<int16_t>& s, double hz, int rate = 16000) {
  double w = 2 * M_PI * hz / rate, c = 2 * std::cos(w), s1 = 0, s2 = 0, total = 0;
  for (int16_t v : s) {
    double s0 = v + c * s1 - s2;
    s2 = s1;
    s1 = s0;
    total += double(v) * v;
  }
  double p = s1 * s1 + s2 * s2 - c * s1 * s2;
  return total > 0 ? 2 * p / (total * s.size()) : 0;
}

// Ends a dialog when a test hook leaves, also by a failed assertion, so that a failure fails the
// test instead of leaving the modal loop running.
struct EndsDialog {
  CDialog& dialog;
  ~EndsDialog() { dialog.EndDialog(IDCANCEL); }
};

class VoiceDialogs : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("voice_dlg_" + std::to_string(::getpid()));
    fs::create_directories(dir_);
    auto tone = testsupport::sineTone(1000, 16000, 16000 * 30);
    std::ofstream(dir_ / "mic.raw", std::ios::binary)
        .write(reinterpret_cast<const char*>(tone.data()), static_cast<std::streamsize>(tone.size() * 2));
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILEIN", (dir_ / "mic.raw").c_str(), 1);
    setenv("SDL_DISKAUDIOFILE", (dir_ / "played.raw").c_str(), 1);
    mfc::ensureApplication();
    ResetClientRecords();
    g_lVoiceComHandle = -1;
    ASSERT_TRUE(MVNET_Init());
  }
  void TearDown() override {
    MVNET_Cleanup();
    if (sim_) sim_->stop();
    fs::remove_all(dir_);
  }
  void start(std::vector<mvdevsim::DeviceConfig> devices) {
    sim_ = std::make_unique<mvdevsim::Simulator>(mvdevsim::SimConfig{std::move(devices)});
    ASSERT_TRUE(sim_->start());
  }
  static mvdevsim::DeviceConfig device(const char* name, int audio, int type = 3) {
    auto c = testsupport::simDevice(name, 4, type);
    c.audioChannels = audio;
    return c;
  }
  // Logs device `sim` in as entry `index` of the device table.
  void login(int index, size_t sim) {
    DEVICE_RECORD& d = g_DeviceTable[index];
    MVNET_DEVICEINFO_V30 info{};
    d.loginId = MVNET_Login_V30("127.0.0.1", sim_->port(sim), "admin", "12345", &info);
    ASSERT_GE(d.loginId, 0);
    d.deviceIndex = index;
    d.channelCount = 4;
    d.audioChannelCount = info.audioChannelCount;
    d.deviceType = info.deviceType;
    std::snprintf(d.name, sizeof d.name, "dev%d", index);
  }
  uint8_t audioState(int index, int channel) {
    auto ws = std::make_unique<DEVICE_WORK_STATE>();
    if (!MVNET_GetDVRWorkState_V30(g_DeviceTable[index].loginId, ws.get())) return 0xEE;
    return ws->audioChanStates[channel];
  }
  std::vector<int16_t> played() {
    std::ifstream f(dir_ / "played.raw", std::ios::binary);
    std::vector<char> b((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    std::vector<int16_t> s(b.size() / 2);
    std::memcpy(s.data(), b.data(), s.size() * 2);
    return s;
  }
  // The loud part of what was played.
  std::vector<int16_t> playedSound() {
    std::vector<int16_t> out;
    for (int16_t v : played())
      if (std::abs(v) > 200 || !out.empty()) out.push_back(v);
    while (!out.empty() && std::abs(out.back()) < 200) out.pop_back();
    return out;
  }
  std::string status(CDialog& d) { return std::string(d.GetDlgItem(IDC_VT_STATUS)->GetWindowTextString().GetString()); }

  fs::path dir_;
  std::unique_ptr<mvdevsim::Simulator> sim_;
  client::testing::FakeMainWindow main_;
  mfc::ScriptedPrompts prompts_;
};

// Talk on Audio2: the device hears the microphone's 1 kHz, the speaker plays the device's tone,
// the channel shows used; closing keeps the talk, reopening shows it, the stop button ends it.
TEST_F(VoiceDialogs, TalkOnAudio2CarriesBothWaysAndOutlivesTheDialog) {
  start({device("two", 2)});
  login(0, 0);
  sim_->setVoiceTone(0, 600);
  prompts_.onModal[IDD_DLG_VOICE_TALK] = [&](CDialog& d) {
    auto& dlg = static_cast<CDlgVoiceTalk&>(d);
    EndsDialog end{dlg};
    auto* list = static_cast<CComboBox*>(dlg.GetDlgItem(IDC_VT_CHANNEL));
    ASSERT_EQ(list->GetCount(), 2);
    EXPECT_EQ(status(dlg), "状态:未使用");
    ASSERT_TRUE(mfc::simulate::chooseComboItem(list, 1));
    ASSERT_TRUE(mfc::simulate::clickControl(&dlg, IDC_VT_START));
    ASSERT_GE(g_lVoiceComHandle, 0);
    EXPECT_EQ(status(dlg), "状态:已使用");
    EXPECT_FALSE(dlg.GetDlgItem(IDC_VT_START)->IsWindowEnabled());
    EXPECT_FALSE(list->IsWindowEnabled());
    EXPECT_TRUE(dlg.GetDlgItem(IDC_VT_STOP)->IsWindowEnabled());
    ASSERT_TRUE(sim_->waitForVoiceReceived(0, 2, 16000, 10000));
  };
  CDlgVoiceTalk(0).DoModal();
  EXPECT_GE(g_lVoiceComHandle, 0);  // closing keeps the talk
  EXPECT_EQ(audioState(0, 1), 1);
  auto heard = sim_->voiceReceived(0, 2);
  heard.erase(heard.begin(), heard.begin() + 3200);
  EXPECT_NEAR(testsupport::toneFrequency(heard, 16000), 1000, 20);
  // The talk runs on without the dialog; two seconds of it in all leave the speaker
  // enough of the device's tone even when the machine is busy.
  ASSERT_TRUE(sim_->waitForVoiceReceived(0, 2, 32000, 10000));

  prompts_.onModal[IDD_DLG_VOICE_TALK] = [&](CDialog& d) {
    auto& dlg = static_cast<CDlgVoiceTalk&>(d);
    EndsDialog end{dlg};
    // The running talk holds the buttons and the channel list (no other channel can be picked
    // while it runs); the status text tells the first channel's state, free: the talk is on
    // Audio2.
    EXPECT_FALSE(dlg.GetDlgItem(IDC_VT_START)->IsWindowEnabled());
    EXPECT_FALSE(dlg.GetDlgItem(IDC_VT_CHANNEL)->IsWindowEnabled());
    EXPECT_TRUE(dlg.GetDlgItem(IDC_VT_STOP)->IsWindowEnabled());
    EXPECT_EQ(status(dlg), "状态:未使用");
    ASSERT_TRUE(mfc::simulate::clickControl(&dlg, IDC_VT_STOP));
    EXPECT_EQ(g_lVoiceComHandle, -1);
    EXPECT_EQ(status(dlg), "状态:未使用");
    EXPECT_TRUE(dlg.GetDlgItem(IDC_VT_CHANNEL)->IsWindowEnabled());
  };
  CDlgVoiceTalk(0).DoModal();
  EXPECT_EQ(audioState(0, 1), 0);
  MVNET_Cleanup();  // the speaker's file is whole once every device is closed
  ASSERT_TRUE(MVNET_Init());
  auto sound = playedSound();
  ASSERT_GT(sound.size(), 16000u);
  EXPECT_NEAR(testsupport::toneFrequency(sound, 16000), 600, 20);
  EXPECT_TRUE(main_.logs.size() >= 2);
}

// A refused start tells the operator; three audio channels give no list entry; a decoder's talk
// byte fills the table the dialog reads.
TEST_F(VoiceDialogs, RefusedStartsOddChannelCountsAndDecoders) {
  start({device("one", 1), device("dec", 2, 4)});
  login(0, 0);
  login(1, 1);
  sim_->refuseVoiceStart(0, MVNET_DEVICE_REFUSED);
  prompts_.onModal[IDD_DLG_VOICE_TALK] = [&](CDialog& d) {
    auto& dlg = static_cast<CDlgVoiceTalk&>(d);
    dlg.OnBtnStart();
    dlg.EndDialog(IDCANCEL);
  };
  CDlgVoiceTalk(0).DoModal();
  EXPECT_EQ(g_lVoiceComHandle, -1);
  ASSERT_FALSE(prompts_.boxTexts().empty());
  EXPECT_EQ(prompts_.boxTexts().back(), "语音对讲失败");
  EXPECT_EQ(main_.logs.back().text.rfind("MVNET_StartVoiceCom_V30 audio index[0]", 0), 0u);

  g_DeviceTable[0].audioChannelCount = 3;
  int entries = -1;
  prompts_.onModal[IDD_DLG_VOICE_TALK] = [&](CDialog& d) {
    entries = static_cast<CComboBox*>(d.GetDlgItem(IDC_VT_CHANNEL))->GetCount();
    d.EndDialog(IDCANCEL);
  };
  CDlgVoiceTalk(0).DoModal();
  EXPECT_EQ(entries, 0);

  // The decoder: audio channel 2 held by a talk of our own.
  LONG talk = MVNET_StartVoiceCom_MR_V30(g_DeviceTable[1].loginId, 2, nullptr, nullptr);
  ASSERT_GE(talk, 0);
  std::string first, second;
  prompts_.onModal[IDD_DLG_VOICE_TALK] = [&](CDialog& d) {
    first = status(d);
    mfc::simulate::chooseComboItem(static_cast<CComboBox*>(d.GetDlgItem(IDC_VT_CHANNEL)), 1);
    second = status(d);
    d.EndDialog(IDCANCEL);
  };
  CDlgVoiceTalk(1).DoModal();
  EXPECT_EQ(g_AudioChanState[0], 0);
  EXPECT_EQ(g_AudioChanState[1], 1);
  EXPECT_EQ(first, "状态:未使用");
  EXPECT_EQ(second, "状态:已使用");
  EXPECT_EQ(main_.logs.back().text, "MVNET_GetDVRWorkState_V30 before Voice Talk");
  MVNET_StopVoiceCom(talk);
}

std::string itemText(CDialog& d, UINT id) { return d.GetDlgItem(id)->GetWindowTextString().GetString(); }

struct TreeRow {
  int depth;
  std::string text;
  int number;
  bool checked;
  bool operator==(const TreeRow&) const = default;
};
std::ostream& operator<<(std::ostream& o, const TreeRow& r) {
  return o << r.depth << " " << r.text << " " << r.number << " " << r.checked;
}
std::vector<TreeRow> rows(CTreeCtrl& t) {
  std::vector<TreeRow> out;
  std::function<void(HTREEITEM, int)> walk = [&](HTREEITEM i, int depth) {
    for (; i; i = t.GetNextSiblingItem(i)) {
      out.push_back({depth, t.GetItemText(i).GetString(), static_cast<int>(t.GetItemData(i)), t.GetCheck(i) != 0});
      walk(t.GetChildItem(i), depth + 1);
    }
  };
  walk(t.GetRootItem(), 0);
  return out;
}
HTREEITEM findItem(CTreeCtrl& t, int number) {
  HTREEITEM found = nullptr;
  std::function<void(HTREEITEM)> walk = [&](HTREEITEM i) {
    for (; i && !found; i = t.GetNextSiblingItem(i)) {
      if (static_cast<int>(t.GetItemData(i)) == number) found = i;
      walk(t.GetChildItem(i));
    }
  };
  walk(t.GetRootItem());
  return found;
}

// The tree by login state and channel state; the first start joins what is selected, clicks
// while it runs join or leave one channel, the stop leaves no member; a talk blocks the start.
TEST_F(VoiceDialogs, BroadcastTreeJoinsAndLeavesChannels) {
  start({device("two", 2), device("one", 1), device("three", 2)});
  login(0, 0);
  login(1, 1);
  login(3, 2);
  g_DeviceTable[1].audioChannelCount = 2;  // the device reports 255 for the second
  g_DeviceTable[3].audioChannelCount = 3;  // the records hold two
  DEVICE_RECORD& away = g_DeviceTable[2];
  away.channelCount = 4;
  std::strcpy(away.name, "away");
  g_DeviceTable[0].broadcastSelected[1] = 1;
  LONG busy = MVNET_StartVoiceCom_MR_V30(g_DeviceTable[3].loginId, 1, nullptr, nullptr);
  ASSERT_GE(busy, 0);

  prompts_.onModal[IDD_DLG_BROADCAST] = [&](CDialog& d) {
    auto& dlg = static_cast<CBroadCast&>(d);
    const std::vector<TreeRow> want = {
        {0, "所有设备", 0, false},
        {1, "dev0", 2000, false},
        {2, "audio1-not used", 3000, false},
        {2, "audio2-not used", 3001, true},
        {1, "dev1", 2001, false},
        {2, "audio1-not used", 3000, false},
        {2, "audio2", 3001, false},
        {1, "away", 1002, false},
        {1, "dev3", 2003, false},
        {2, "audio1-used", 3100, false},
        {2, "audio2-not used", 3001, false},
    };
    EXPECT_EQ(rows(dlg.tree()), want);
    EXPECT_EQ(itemText(dlg, IDC_BC_START), "开始广播");

    g_lVoiceComHandle = 5;  // a talk runs
    dlg.OnBtnStart();
    EXPECT_EQ(prompts_.boxTexts().back(), "有设备正在对讲，请先停止!");
    EXPECT_FALSE(LOCAL_SETTINGS.broadcastOn);
    g_lVoiceComHandle = -1;

    dlg.OnBtnStart();
    ASSERT_TRUE(LOCAL_SETTINGS.broadcastOn);
    EXPECT_EQ(itemText(dlg, IDC_BC_START), "停止广播");
    EXPECT_LT(g_DeviceTable[0].broadcastHandles[0], 0);
    ASSERT_GE(g_DeviceTable[0].broadcastHandles[1], 0);  // the selected one joined
    ASSERT_TRUE(sim_->waitForVoiceReceived(0, 2, 3200, 10000));

    // A click on dev1's first channel label joins it; on its check box again leaves it.
    HTREEITEM dev1 = findItem(dlg.tree(), 2001);
    HTREEITEM ch = dlg.tree().GetChildItem(dev1);
    ASSERT_TRUE(mfc::simulate::clickTreeItem(&dlg.tree(), ch));
    EXPECT_TRUE(dlg.tree().GetCheck(ch));
    EXPECT_EQ(g_DeviceTable[1].broadcastSelected[0], 1);
    ASSERT_GE(g_DeviceTable[1].broadcastHandles[0], 0);
    ASSERT_TRUE(mfc::simulate::clickTreeItem(&dlg.tree(), ch, mfc::simulate::Button::Left, true));
    EXPECT_FALSE(dlg.tree().GetCheck(ch));
    EXPECT_EQ(g_DeviceTable[1].broadcastHandles[0], -1);
    // The used channel of dev3: only its own selection changes.
    HTREEITEM used = dlg.tree().GetChildItem(findItem(dlg.tree(), 2003));
    ASSERT_TRUE(mfc::simulate::clickTreeItem(&dlg.tree(), used));
    EXPECT_EQ(g_DeviceTable[3].broadcastSelected[0], 1);
    EXPECT_EQ(g_DeviceTable[3].broadcastSelected[1], 0);
    EXPECT_EQ(g_DeviceTable[3].broadcastHandles[0], -1);  // the device refused: the talk holds it

    dlg.OnBtnStart();
    EXPECT_FALSE(LOCAL_SETTINGS.broadcastOn);
    EXPECT_EQ(itemText(dlg, IDC_BC_START), "开始广播");
    for (int i : {0, 1, 3})
      for (int a = 0; a < 2; ++a) EXPECT_EQ(g_DeviceTable[i].broadcastHandles[a], -1) << i << "/" << a;
    d.EndDialog(IDCANCEL);
  };
  CBroadCast().DoModal();
  EXPECT_EQ(sim_->voiceLinks(0), 0);
  EXPECT_EQ(sim_->voiceLinks(1), 0);
  MVNET_StopVoiceCom(busy);
}

// Talk media redirect with two devices: the microphone reaches both, both tones play, and Exit
// leaves no talk handle or link behind.
TEST_F(VoiceDialogs, TalkRedirectWithTwoDevices) {
  start({device("a", 1), device("b", 1)});
  login(0, 0);
  login(1, 1);
  sim_->setVoiceTone(0, 500);
  sim_->setVoiceTone(1, 1500);
  prompts_.onModal[IDD_DLG_TALK_MR] = [&](CDialog& d) {
    auto& dlg = static_cast<CDlgTalkMR&>(d);
    ASSERT_EQ(dlg.tree().GetItemText(dlg.tree().GetRootItem()), CString("All Devices"));
    dlg.OnBtnTalk();
    EXPECT_EQ(itemText(dlg, IDC_MR_START), "Stop Talk MR");
    ASSERT_TRUE(mfc::simulate::clickTreeItem(&dlg.tree(), dlg.tree().GetRootItem()));
    ASSERT_GE(g_DeviceTable[0].voiceTalkHandles[0], 0);
    ASSERT_GE(g_DeviceTable[1].voiceTalkHandles[0], 0);
    EXPECT_TRUE(dlg.tree().GetCheck(dlg.tree().GetChildItem(findItem(dlg.tree(), 2001))));
    ASSERT_TRUE(sim_->waitForVoiceReceived(0, 1, 16000, 10000));
    ASSERT_TRUE(sim_->waitForVoiceReceived(1, 1, 16000, 10000));
    ASSERT_TRUE(mfc::pumpUntil([&] { return dlg.decoding(); }, 5000));
    mfc::pumpUntil([] { return false; }, 1500);  // let the speaker play a while
    dlg.OnBtnExit();
  };
  CDlgTalkMR(0).DoModal();
  for (int i : {0, 1}) EXPECT_EQ(g_DeviceTable[i].voiceTalkHandles[0], -1);
  EXPECT_TRUE(mfc::pumpUntil([&] { return sim_->voiceLinks(0) == 0 && sim_->voiceLinks(1) == 0; }, 5000));
  for (size_t dev : {0u, 1u}) {
    auto heard = sim_->voiceReceived(dev, 1);
    heard.erase(heard.begin(), heard.begin() + 3200);
    EXPECT_NEAR(testsupport::toneFrequency(heard, 16000), 1000, 20) << dev;
  }
  auto sound = playedSound();
  ASSERT_GT(sound.size(), 8000u);
  // Frames of the two devices pass one decoder in turn: each tone keeps a good share, nothing
  // between them does.
  EXPECT_GT(share(sound, 500), 0.02) << share(sound, 500);
  EXPECT_GT(share(sound, 1500), 0.02) << share(sound, 1500);
  EXPECT_LT(share(sound, 3000), 0.01) << share(sound, 3000);
}

// Device audio that keeps coming while the dialog exits (a talk whose stop failed) and after it
// has gone is dropped without touching the dialog.
TEST_F(VoiceDialogs, TalkRedirectAudioDuringAndAfterExitIsDropped) {
  start({device("a", 1)});
  login(0, 0);
  std::atomic<bool> stop{false};
  std::atomic<int> sent{0};
  std::thread late([&] {
    std::vector<char> frame(80, 0x11);
    while (!stop) {
      VoiceMRDataCallback(0, frame.data(), 80, 1, nullptr);
      ++sent;
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
  });
  prompts_.onModal[IDD_DLG_TALK_MR] = [&](CDialog& d) {
    auto& dlg = static_cast<CDlgTalkMR&>(d);
    dlg.OnBtnTalk();
    ASSERT_TRUE(mfc::pumpUntil([&] { return dlg.decoding(); }, 5000));
    dlg.OnBtnExit();
    EXPECT_FALSE(dlg.decoding());
  };
  CDlgTalkMR(0).DoModal();
  const int atExit = sent;
  ASSERT_TRUE(mfc::pumpUntil([&] { return sent > atExit + 100; }, 5000));
  stop = true;
  late.join();
}

}  // namespace
