// The sample devices of the shipped sim/devices.ini as a new user meets them: every device logs in
// and answers the reads of every page its type serves (configuration panes, the decoder page and
// its dialogs, the analysis dialogs, the voice and maintenance tools). A read succeeds, or the
// device answers "not fitted" (MVNET_DEVICE_NOT_SUPPORTED) where its type lacks the function.
// Every device takes back the configuration it exports; the recorder's hour plays at once.
#include <MVNetSDK.h>
#include <mvdevsim/sim.h>
#include <mvnet/channel_records.h>
#include <mvnet/commands.h>
#include <mvnet/device_records.h>
#include <win/files.h>

#include <gtest/gtest.h>

#include "poll_until.h"

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <algorithm>
#include <ctime>
#include <map>
#include <optional>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

bool isDecoder(int t) { return t == 4 || t == 20 || t == 27 || t == 28 || t == 102; }

// A read the client makes for a page, and whether the device's type may lack it.
struct Read {
  std::string what;
  std::function<BOOL()> call;
  bool mayBeNotFitted = false;
};

class ShippedDevices : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string err;
    auto cfg = mvdevsim::loadConfig(MVDEVSIM_DEFAULT_CONFIG, &err);
    ASSERT_TRUE(cfg) << err;
    // The shipped addresses, any free port: the test runs beside a running scripts/run.
    for (auto& d : cfg->devices) d.port = 0;
    sim_ = std::make_unique<mvdevsim::Simulator>(*cfg);
    ASSERT_TRUE(sim_->start(&err)) << err;
    ASSERT_TRUE(MVNET_Init());
  }
  void TearDown() override {
    MVNET_Cleanup();
    if (sim_) sim_->stop();
    if (!drive_.empty()) {
      win::drives::reload();
      std::filesystem::remove_all(drive_);
    }
  }
  // A fresh folder of the test's own as drive C:, where the library writes the files it gets.
  const std::filesystem::path& driveC() {
    drive_ = std::filesystem::temp_directory_path() / ("mv_shipped_" + std::to_string(::getpid()));
    std::filesystem::remove_all(drive_);
    std::filesystem::create_directories(drive_);
    win::drives::set('C', drive_.string());
    return drive_;
  }

  BOOL config(LONG id, uint32_t command, LONG channel) {
    const auto* c = mvnet::findCommand(command);
    if (!c) return FALSE;
    std::vector<uint8_t> buf(c->size);
    DWORD got = 0;
    return MVNET_GetDVRConfig(id, command, channel, buf.data(), c->size, &got);
  }

  // The configuration panes (配置), the voice tools and the maintenance reads every type has.
  void commonReads(LONG id, const mvdevsim::DeviceConfig& d, std::vector<Read>* reads) {
    for (uint32_t c : {MVNET_GET_DEVICECFG, MVNET_GET_NETCFG_V30, MVNET_GET_USERCFG_V30,
                       MVNET_GET_EXCEPTIONCFG_V30, MVNET_GET_RS232CFG_V30, MVNET_GET_HDCFG})
      reads->push_back({"config " + std::to_string(c), [=, this] { return config(id, c, 0); }});
    std::vector<int> channels;
    for (int i = 0; i < d.analogChannels; ++i) channels.push_back(d.startChannel + i);
    for (int i = 0; i < d.ipChannels; ++i) channels.push_back(33 + i);
    for (int ch : channels)
      for (uint32_t c : {MVNET_GET_PICCFG_V30, MVNET_GET_COMPRESSCFG_V30, MVNET_GET_RECORDCFG_V30})
        reads->push_back({"channel " + std::to_string(ch) + " config " + std::to_string(c),
                          [=, this] { return config(id, c, ch); }});
    for (int i = 0; i < d.analogChannels; ++i)
      reads->push_back({"RS-485 of channel " + std::to_string(d.startChannel + i),
                        [=, this] { return config(id, MVNET_GET_DECODERCFG_V30, d.startChannel + i); }});
    for (int i = 0; i < d.alarmIn; ++i)
      reads->push_back({"alarm input " + std::to_string(i),
                        [=, this] { return config(id, MVNET_GET_ALARMINCFG_V30, i); }});
    for (int i = 0; i < d.alarmOut; ++i)
      reads->push_back({"alarm output " + std::to_string(i),
                        [=, this] { return config(id, MVNET_GET_ALARMOUTCFG_V30, i); }});
    // A decoder keeps no work state (the voice talk reads its own status instead).
    reads->push_back({"work state", [=] {
                        DEVICE_WORK_STATE s{};
                        return MVNET_GetDVRWorkState_V30(id, &s);
                      },
                      isDecoder(d.deviceType)});
    reads->push_back({"log search", [=] {
                        DEVICE_TIME from{2000, 1, 1, 0, 0, 0}, to{2037, 12, 31, 23, 59, 59};
                        const LONG h = MVNET_FindDVRLog_V30(id, 0, 0, 0, &from, &to, FALSE);
                        if (h < 0) return FALSE;
                        DEVICE_LOG_RECORD r{};
                        LONG code = 0;
                        for (int i = 0; i < 10000; ++i)
                          if ((code = MVNET_FindNextLog_V30(h, &r)) != 1000 && code != 1002) break;
                        MVNET_FindLogClose_V30(h);
                        return code == 1001 || code == 1003 ? TRUE : FALSE;
                      }});
  }

  // The decoder page (多路解码器配置) and its nine dialogs.
  void decoderReads(LONG id, std::vector<Read>* reads) {
    MVNET_DECODER_ABILITY ab{};
    ASSERT_TRUE(MVNET_GetDeviceAbility(id, mvnet::layout::kAbilityDecoder, nullptr, 0,
                                       reinterpret_cast<char*>(&ab), sizeof(ab)));
    const int count = ab.byDecChanNum, first = ab.byStartChan, vga = ab.byVGANums, bnc = ab.byBNCNums;
    // Without decode channels the page's lists are empty and most dialogs have nothing to act on.
    EXPECT_GT(count, 0);
    bool cycle = false, passive = false;
    for (int i = 0; i < count; ++i) {
      const DWORD c = static_cast<DWORD>(first + i);
      const std::string n = " of decode channel " + std::to_string(c);
      reads->push_back({"enable" + n, [=] { DWORD v = 0; return MVNET_MatrixGetDecChanEnable(id, c, &v); }});
      reads->push_back({"scaling" + n, [=] {
                          MVNET_MATRIX_DEC_CHAN_CFG r{};
                          r.dwSize = sizeof(r);
                          return MVNET_MatrixGetDecChanCfg(id, c, &r);
                        }});
      reads->push_back({"cycle switch" + n, [=] { DWORD v = 0; return MVNET_MatrixGetLoopDecChanEnable(id, c, &v); }});
      reads->push_back({"remote play status" + n, [=] {
                          MVNET_MATRIX_REMOTE_PLAY_STATUS s{};
                          return MVNET_MatrixGetRemotePlayStatus(id, c, &s);
                        }});
      reads->push_back({"status" + n, [=] {
                          MVNET_MATRIX_DEC_CHAN_STATUS s{};
                          s.dwSize = sizeof(s);
                          return MVNET_MatrixGetDecChanStatus(id, c, &s);
                        }});
      MVNET_MATRIX_LOOP_DEC_CHAN_INFO_V30 loop{};
      EXPECT_TRUE(MVNET_MatrixGetLoopDecChanInfo_V30(id, c, &loop)) << c;
      for (const auto& e : loop.struchanConInfo) cycle = cycle || e.dwSize != 0;
      MVNET_MATRIX_DEC_CHAN_INFO_V30 info{};
      info.streamInfo.dwSize = sizeof(info);
      EXPECT_TRUE(MVNET_MatrixGetDecChanInfo_V30(id, c, &info)) << c;
      passive = passive || info.dwGetStreamMode == 2;
    }
    // Something for the cycle dialog and the channel status to show.
    EXPECT_TRUE(cycle);
    EXPECT_TRUE(passive);
    reads->push_back({"cycle switches", [=] { DWORD m = 0; return MVNET_MatrixGetLoopDecEnable(id, &m); }});
    reads->push_back({"device status", [=] {
                        MVNET_MATRIX_DEVICE_STATUS s{};
                        return MVNET_MatrixGetDeviceStatus(id, &s);
                      }});
    reads->push_back({"transparent channels", [=] {
                        MVNET_MATRIX_TRAN_CHAN_INFO_V30 t{};
                        return MVNET_MatrixGetTranInfo_V30(id, &t);
                      }});
    for (int i = 0; i < vga + bnc; ++i) {
      const DWORD disp = static_cast<DWORD>(i < vga ? first + i : 9 + i - vga);
      reads->push_back({"display " + std::to_string(disp), [=] {
                          MVNET_MATRIX_DISPLAY_CFG r{};
                          return MVNET_MatrixGetDisplayCfg(id, disp, &r);
                        }});
    }
  }

  // 智能配置 with the device selected: the dialog its type opens, as it reads on opening.
  void analysisReads(LONG id, const mvdevsim::DeviceConfig& d, std::vector<Read>* reads) {
    const int type = d.deviceType;
    int channels = 0;
    if (type != 66) {
      uint8_t ab[44] = {};
      ASSERT_TRUE(MVNET_GetDeviceAbility(id, 256, nullptr, 0, reinterpret_cast<char*>(ab), sizeof(ab)));
      channels = ab[4];
      // Without analysis channels the dialog has no channel to show.
      EXPECT_GT(channels, 0);
    }
    uint8_t ctrl[148] = {};
    DWORD got = 0;
    ASSERT_TRUE(MVNET_GetDVRConfig(id, MVNET_GET_VCA_CTRLCFG, 0, ctrl, sizeof(ctrl), &got));
    auto entry = [&](int c) { return ctrl + mvnet::layout::vcaCtrlEntryOffset(c); };
    for (int c = 1; c <= channels; ++c) {
      const std::string n = " of analysis channel " + std::to_string(c);
      if (type == 62 || type == 63 || type == 64) {
        char in[4] = {static_cast<char>(entry(c)[1]), static_cast<char>(entry(c)[3]), 0, 0};
        reads->push_back({"channel ability" + n, [=] {
                            MVNET_VCA_CHAN_ABILITY a{};
                            char q[4];
                            std::memcpy(q, in, 4);
                            return MVNET_GetDeviceAbility(id, 272, q, 4, reinterpret_cast<char*>(&a), sizeof(a));
                          }});
        reads->push_back({"overlay" + n, [=] {
                            MVNET_VCA_DRAW_MODE m{};
                            return MVNET_GetVCADrawMode(id, c, &m);
                          }});
      }
      std::vector<uint32_t> records;
      if (type == 62 || type == 63)
        records = {MVNET_GET_RULECFG, MVNET_GET_VCA_MASK_REGION, MVNET_GET_VCA_ENTER_REGION};
      if (type == 64)
        records = {MVNET_GET_VORN_BEHAVIORCFG, MVNET_GET_VORN_MASK_REGION, MVNET_GET_VORN_ENTER_REGION,
                   MVNET_GET_VORN_STREAMCFG};
      if (type == 40) records = {MVNET_GET_POSITION_RULE, MVNET_GET_PTZPOS, MVNET_GET_TRACK_CFG};
      if (type == 110) records = {MVNET_GET_PDC_RULECFG, MVNET_GET_PU_STREAMCFG, MVNET_GET_CALIBRATION};
      for (uint32_t r : records)
        reads->push_back({"record " + std::to_string(r) + n, [=, this] { return config(id, r, c); }});
      if (type == 110)
        reads->push_back({"people flow" + n, [=] {
                            DEVICE_TIME from{2000, 1, 1, 0, 0, 0}, to{2037, 12, 31, 23, 59, 59};
                            const LONG h = MVNET_FindPDCInfo(id, c, &from, &to);
                            if (h < 0) return FALSE;
                            MVNET_PDC_QUERY q{};
                            LONG code = 0;
                            for (int i = 0; i < 100000; ++i)
                              if ((code = MVNET_FindNextPDCInfo(h, &q)) != 1000 && code != 1002) break;
                            MVNET_FindLogClose_V30(h);
                            return code == 1001 || code == 1003 ? TRUE : FALSE;
                          }});
    }
    if (type == 66) {
      // The cash-machine detector reads the rule of each panel-mode ATM channel.
      int detect = 0;
      for (int i = 0; i < d.analogChannels; ++i) {
        const uint8_t* e = entry(i + 1);
        if (!e[0] || e[1] != 5 || e[3] != 0) continue;
        ++detect;
        reads->push_back({"detection rule of channel " + std::to_string(d.startChannel + i),
                          [=, this] { return config(id, MVNET_GET_DETECT_RULECFG, d.startChannel + i); }});
      }
      EXPECT_GT(detect, 0);
    }
  }

  // The first shipped device of a type, logged in: its index and login ID.
  std::pair<size_t, LONG> loginFirst(int type) {
    for (size_t i = 0; i < sim_->deviceCount(); ++i) {
      const auto& d = sim_->device(i);
      if (d.deviceType != type) continue;
      MVNET_DEVICEINFO_V30 info{};
      return {i, MVNET_Login_V30(d.address.c_str(), sim_->port(i), d.users[0].name.c_str(),
                                 d.users[0].password.c_str(), &info)};
    }
    ADD_FAILURE() << "no shipped device of type " << type;
    return {0, -1};
  }

  std::unique_ptr<mvdevsim::Simulator> sim_;
  std::filesystem::path drive_;
};

std::vector<char> readFile(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::vector<char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

DEVICE_TIME today(uint32_t hour, uint32_t minute, uint32_t second) {
  std::time_t now = std::time(nullptr);
  std::tm tm{};
  ::localtime_r(&now, &tm);
  return DEVICE_TIME{static_cast<uint32_t>(tm.tm_year + 1900), static_cast<uint32_t>(tm.tm_mon + 1),
                     static_cast<uint32_t>(tm.tm_mday), hour, minute, second};
}

TEST_F(ShippedDevices, EveryDeviceAnswersThePagesItsTypeServes) {
  std::set<int> types;
  for (size_t i = 0; i < sim_->deviceCount(); ++i) {
    const auto& d = sim_->device(i);
    SCOPED_TRACE(d.name + " (type " + std::to_string(d.deviceType) + ")");
    types.insert(d.deviceType);
    ASSERT_FALSE(d.users.empty());
    MVNET_DEVICEINFO_V30 info{};
    const LONG id = MVNET_Login_V30(d.address.c_str(), sim_->port(i), d.users[0].name.c_str(),
                                    d.users[0].password.c_str(), &info);
    ASSERT_GE(id, 0) << MVNET_GetLastError();
    EXPECT_EQ(info.deviceType, d.deviceType);
    std::vector<Read> reads;
    commonReads(id, d, &reads);
    if (isDecoder(d.deviceType)) decoderReads(id, &reads);
    const int t = d.deviceType;
    if (t == 40 || t == 62 || t == 63 || t == 64 || t == 66 || t == 110) analysisReads(id, d, &reads);
    for (const Read& r : reads) {
      if (r.call()) continue;
      const DWORD error = MVNET_GetLastError();
      if (r.mayBeNotFitted && error == MVNET_DEVICE_NOT_SUPPORTED) continue;
      ADD_FAILURE() << r.what << ": error " << error;
    }
    EXPECT_TRUE(MVNET_Logout_V30(id));
  }
  // A sample of every type a page is opened for: recorders, encoders, network recorders,
  // decoders, and each analysis dialog's types.
  for (int t : {3, 30, 81, 102, 40, 62, 63, 64, 66, 110}) EXPECT_TRUE(types.count(t)) << t;
}

// The shipped decoder's remote playback can be watched: a recording of minutes, played at its own
// pace (a second a second), that pauses and seeks.
TEST_F(ShippedDevices, DecoderRemotePlaybackLastsMinutesAtItsOwnPace) {
  using Clock = std::chrono::steady_clock;
  const auto [index, id] = loginFirst(102);
  ASSERT_GE(id, 0) << MVNET_GetLastError();
  const auto [recorder, unused] = loginFirst(3);
  (void)unused;
  const auto& source = sim_->device(recorder);
  const LONG decChan = sim_->device(index).startChannel;
  MVNET_MATRIX_REMOTE_PLAY rp{};
  rp.dwSize = sizeof(rp);
  std::strcpy(rp.sDVRIP, source.address.c_str());
  rp.wDVRPort = sim_->port(recorder);
  rp.byChannel = 1;
  std::strcpy(rp.sUserName, source.users[0].name.c_str());
  std::strcpy(rp.sPassword, source.users[0].password.c_str());
  std::strcpy(rp.sFileName, "ch01_0001.mp4");
  ASSERT_TRUE(MVNET_MatrixSetRemotePlay(id, decChan, &rp));
  ASSERT_TRUE(MVNET_MatrixSetRemotePlayControl(id, decChan, MVNET_PLAYSTART, 0, nullptr));
  MVNET_MATRIX_REMOTE_PLAY_STATUS st{};
  auto played = [&](uint32_t seconds) {
    return simtest::pollUntil([&] {
      return MVNET_MatrixGetRemotePlayStatus(id, decChan, &st) && st.dwPlayedTime >= seconds;
    }, std::chrono::seconds(15));
  };
  ASSERT_TRUE(played(1));
  const auto first = Clock::now();
  ASSERT_TRUE(played(3));
  EXPECT_GE(Clock::now() - first, std::chrono::milliseconds(1800)) << "two seconds of recording";
  EXPECT_GE(st.dwTotalTime, 120u);
  EXPECT_NE(st.dwPlayState, static_cast<DWORD>(MVNET_REMOTE_PLAY_FINISHED));

  // Paused it holds; a seek to the middle lands there; resumed it goes on from there.
  ASSERT_TRUE(MVNET_MatrixSetRemotePlayControl(id, decChan, MVNET_PLAYPAUSE, 0, nullptr));
  ASSERT_TRUE(MVNET_MatrixSetRemotePlayControl(id, decChan, MVNET_PLAYSETPOS, 50, nullptr));
  ASSERT_TRUE(MVNET_MatrixGetRemotePlayStatus(id, decChan, &st));
  EXPECT_EQ(st.dwPlayedTime, st.dwTotalTime / 2);
  ASSERT_TRUE(MVNET_MatrixSetRemotePlayControl(id, decChan, MVNET_PLAYRESTART, 0, nullptr));
  EXPECT_TRUE(played(st.dwTotalTime / 2 + 1));
  EXPECT_TRUE(MVNET_MatrixSetRemotePlayControl(id, decChan, MVNET_PLAYSTOP, 0, nullptr));
  EXPECT_TRUE(MVNET_Logout_V30(id));
}

// The shipped encoder with wireless sees a few access points: every security kind, both work
// modes, and strengths from strong to weak, as the wireless dialog lists them.
TEST_F(ShippedDevices, WirelessDeviceSeesAccessPointsOfEverySecurityKind) {
  using namespace mvnet::aplist;
  using mvnet::chanrec::rd32;
  const auto [index, id] = loginFirst(30);
  ASSERT_GE(id, 0) << MVNET_GetLastError();
  std::vector<uint8_t> r(sizeof(MVNET_AP_INFO_LIST));
  DWORD got = 0;
  ASSERT_TRUE(MVNET_GetDVRConfig(id, MVNET_GET_AP_INFO_LIST, 0, r.data(), DWORD(r.size()), &got));
  const uint32_t n = rd32(r.data() + kCount);
  ASSERT_GE(n, 3u);
  ASSERT_LE(n, static_cast<uint32_t>(kMaxEntries));
  std::set<uint32_t> security, modes, strengths;
  std::set<std::string> names;
  for (uint32_t i = 0; i < n; ++i) {
    const uint8_t* e = r.data() + kEntries + i * kEntrySize;
    const std::string ssid(reinterpret_cast<const char*>(e), strnlen(reinterpret_cast<const char*>(e), 32));
    EXPECT_FALSE(ssid.empty()) << i;
    names.insert(ssid);
    modes.insert(rd32(e + 32));
    security.insert(rd32(e + 36));
    EXPECT_GE(rd32(e + 40), 1u) << ssid;  // a channel
    strengths.insert(rd32(e + 44));
    EXPECT_GT(rd32(e + 48), 0u) << ssid;  // a rate
  }
  EXPECT_EQ(names.size(), n) << "each its own name";
  EXPECT_EQ(security, (std::set<uint32_t>{0, 1, 2}));
  EXPECT_EQ(modes, (std::set<uint32_t>{0, 1}));
  EXPECT_GE(strengths.size(), 3u);
  EXPECT_GE(*strengths.rbegin() - *strengths.begin(), 50u) << "strong and weak";
  EXPECT_TRUE(MVNET_Logout_V30(id));
}

// Every shipped device takes back the configuration file it gives (配置文件导入出: 导出, then
// 导入到勾选的设备 with the file just made), and the file it gives afterwards is the same one.
TEST_F(ShippedDevices, EveryDeviceImportsTheConfigurationItExports) {
  const std::filesystem::path dir = driveC();
  for (size_t i = 0; i < sim_->deviceCount(); ++i) {
    const auto& d = sim_->device(i);
    SCOPED_TRACE(d.name + " (type " + std::to_string(d.deviceType) + ")");
    MVNET_DEVICEINFO_V30 info{};
    const LONG id = MVNET_Login_V30(d.address.c_str(), sim_->port(i), d.users[0].name.c_str(),
                                    d.users[0].password.c_str(), &info);
    ASSERT_GE(id, 0) << MVNET_GetLastError();
    char exported[] = "C:\\exported.cfg", again[] = "C:\\again.cfg";
    ASSERT_TRUE(MVNET_GetConfigFile(id, exported)) << MVNET_GetLastError();
    EXPECT_TRUE(MVNET_SetConfigFile(id, exported)) << "error " << MVNET_GetLastError();
    EXPECT_EQ(sim_->configImports(i), 1);
    ASSERT_TRUE(sim_->waitUntilUp(i, 5000));
    ASSERT_TRUE(MVNET_GetConfigFile(id, again)) << MVNET_GetLastError();
    EXPECT_EQ(readFile(dir / "again.cfg"), readFile(dir / "exported.cfg"));
    EXPECT_TRUE(MVNET_Logout_V30(id));
  }
}

// The shipped recorder has an hour-long recording; a search lists it at once, with its length.
TEST_F(ShippedDevices, RecorderListsAnHourLongRecordingAtOnce) {
  const auto [index, id] = loginFirst(3);
  ASSERT_GE(id, 0) << MVNET_GetLastError();
  std::time_t now = std::time(nullptr);
  std::tm tm{};
  ::localtime_r(&now, &tm);
  const uint32_t y = tm.tm_year + 1900, mo = tm.tm_mon + 1, d = tm.tm_mday;
  FILE_SEARCH_COND c{};
  c.channel = 4;
  c.fileType = 0xFF;
  c.lockState = 0xFF;
  c.startTime = DEVICE_TIME{y, mo, d, 0, 0, 0};
  c.stopTime = DEVICE_TIME{y, mo, d, 23, 59, 59};
  const LONG h = MVNET_FindFile_V30(id, &c);
  ASSERT_GE(h, 0) << MVNET_GetLastError();
  int64_t longest = 0;
  LONG code = 0;
  FILE_FIND_DATA f{};
  for (int i = 0; i < 1000; ++i) {
    code = MVNET_FindNextFile_V30(h, &f);
    if (code == MVNET_ISFINDING) continue;
    if (code != MVNET_FILE_SUCCESS) break;
    const int64_t secs = mvdevsim::deviceSeconds(f.stopTime) - mvdevsim::deviceSeconds(f.startTime);
    longest = std::max(longest, secs);
    EXPECT_GT(f.fileSize, 0u);
  }
  EXPECT_EQ(code, MVNET_NOMOREFILE);
  EXPECT_TRUE(MVNET_FindClose_V30(h));
  EXPECT_GE(longest, 3600);
  EXPECT_EQ(sim_->recordings(index).cachedBytes(), 0u) << "nothing made for the search";
  EXPECT_TRUE(MVNET_Logout_V30(id));
}

// The shipped recorder's hour on channel 4 plays and downloads at once, by name and by time, as
// a recorder reads its disk: a second of it is made when a link comes to it, and nothing keeps
// the whole hour. A seek to the middle shows 14:30.
TEST_F(ShippedDevices, RecorderPlaysAndDownloadsItsHourAtOnce) {
  const std::filesystem::path dir = driveC();
  const auto [index, id] = loginFirst(3);
  ASSERT_GE(id, 0) << MVNET_GetLastError();
  mvdevsim::Recordings& files = sim_->recordings(index);
  std::optional<mvdevsim::Recording> hour;
  for (const auto& r : files.list())
    if (r.channel == 4 && r.seconds == 3600) hour = r;
  ASSERT_TRUE(hour);
  std::string name = mvdevsim::recordingName(*hour);
  auto osdAt = [](LONG h, uint32_t minute) {
    return simtest::pollUntil([&] {
      DEVICE_TIME osd{};
      return MVNET_GetPlayBackOsdTime(h, &osd) && osd.hour == 14 && osd.minute == minute;
    });
  };
  auto playsAndSeeks = [&](LONG h) {
    ASSERT_GE(h, 0) << MVNET_GetLastError();
    DWORD total = 0;
    ASSERT_TRUE(MVNET_PlayBackControl(h, MVNET_GETTOTALTIME, 0, &total));
    EXPECT_EQ(total, 3600u);
    ASSERT_TRUE(MVNET_PlayBackControl(h, MVNET_PLAYSTART, 0, nullptr));
    EXPECT_TRUE(osdAt(h, 0)) << "the first pictures";
    ASSERT_TRUE(MVNET_PlayBackControl(h, MVNET_PLAYSETPOS, 50, nullptr));
    EXPECT_TRUE(osdAt(h, 30)) << "the middle of the hour";
    EXPECT_TRUE(MVNET_StopPlayBack(h));
  };
  {
    SCOPED_TRACE("by name");
    playsAndSeeks(MVNET_PlayBackByName(id, name.data(), nullptr));
  }
  DEVICE_TIME from = today(14, 0, 0), to = today(15, 0, 0);
  {
    SCOPED_TRACE("by time");
    playsAndSeeks(MVNET_PlayBackByTime(id, 4, &from, &to, nullptr));
  }

  // A download's first second is on the disk while the rest is still to come.
  const mvdevsim::RecordedSecond first = mvdevsim::makeRecordedSecond(*hour, 0);
  const size_t head = static_cast<size_t>(first.offset);
  char local[] = "C:\\hour.mp4", span[] = "C:\\span.mp4";
  const std::pair<LONG, const char*> downloads[] = {
      {MVNET_GetFileByName(id, name.data(), local), "hour.mp4.part"},
      {MVNET_GetFileByTime(id, 4, &from, &to, span), "span.mp4.part"},
  };
  for (const auto& [h, partName] : downloads) {
    SCOPED_TRACE(partName);
    ASSERT_GE(h, 0) << MVNET_GetLastError();
    ASSERT_TRUE(MVNET_PlayBackControl(h, MVNET_PLAYSTART, 0, nullptr));
    const auto part = dir / partName;
    std::vector<char> got;
    EXPECT_TRUE(simtest::pollUntil([&] {
      std::error_code ec;
      if (std::filesystem::file_size(part, ec) < head + first.bytes.size() || ec) return false;
      got = readFile(part);
      return true;
    }));
    const int pos = MVNET_GetDownloadPos(h);
    EXPECT_GE(pos, 0);
    EXPECT_LT(pos, 100);
    EXPECT_TRUE(MVNET_StopGetFile(h));
    ASSERT_GE(got.size(), head + first.bytes.size());
    EXPECT_TRUE(std::equal(first.bytes.begin(), first.bytes.end(), reinterpret_cast<const uint8_t*>(got.data()) + head));
  }
  EXPECT_EQ(files.cachedBytes(), 0u) << "no whole file made";
  EXPECT_TRUE(MVNET_Logout_V30(id));
}

}  // namespace
