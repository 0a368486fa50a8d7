// The device's own log: what the simulator notes as it serves a login, and the network library's
// log search against it on loopback (filters, busy answers, failures, raw entries, the close).
#include <MVNetSDK.h>
#include <mvdevsim/sim.h>

#include <gtest/gtest.h>
#include <testsupport/sim_device.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// Checks the log a simulated device keeps and the library calls that search it. The fixture starts
// a simulator, sets the device's clock and logs in, so the log already holds an entry when a test
// body begins. The tests fill the log by real calls or by adding entries directly, then compare
// what the simulator holds or what a search returns. A search has a fixed order: open it, ask for
// the next row until the answer is neither a row nor busy, then close the handle.
DEVICE_LOG_RECORD entry(uint32_t major, uint32_t minor, DEVICE_TIME t) {
  DEVICE_LOG_RECORD r{};
  r.logTime = t;
  r.majorType = major;
  r.minorType = minor;
  return r;
}

class DeviceLogTest : public ::testing::Test {
 protected:
  // The clock is set before the login because the login writes the first entry, which would
  // otherwise carry another time. If an ASSERT fails here, the test body does not run.
  void SetUp() override {
    ASSERT_TRUE(sim_.start(&err_)) << err_;
    ASSERT_TRUE(MVNET_Init());
    log().setClock(DEVICE_TIME{2026, 12, 16, 9, 0, 0});
    MVNET_DEVICEINFO_V30 info{};
    id_ = MVNET_Login_V30("127.0.0.1", sim_.port(0), "admin", "12345", &info);
    ASSERT_GE(id_, 0);
  }
  void TearDown() override {
    MVNET_Cleanup();
    sim_.stop();
  }
  mvdevsim::DeviceLog& log() { return sim_.deviceLog(0); }

  // last tells a search that ended from one that failed: a refused open leaves its negative handle
  // there, a broken search its negative answer. error is filled only when last is negative.
  struct Found {
    std::vector<DEVICE_LOG_RECORD> rows;
    int busy = 0;
    LONG last = 0;
    DWORD error = 0;
  };
  // Every result of a search, then its close.
  Found search(LONG mode, DWORD major, DWORD minor, DEVICE_TIME from, DEVICE_TIME to,
               BOOL smart = FALSE) {
    Found f;
    const LONG h = MVNET_FindDVRLog_V30(id_, mode, major, minor, &from, &to, smart);
    if (h < 0) {
      f.last = h;
      f.error = MVNET_GetLastError();
      return f;
    }
    // The bound keeps a device that answers busy for ever from hanging the test; busy answers use
    // up rounds just as rows do.
    for (int i = 0; i < 10000; ++i) {
      auto r = std::make_unique<DEVICE_LOG_RECORD>();
      f.last = MVNET_FindNextLog_V30(h, r.get());
      if (f.last == MVNET_LOG_ISFINDING) {
        ++f.busy;
        continue;
      }
      if (f.last != MVNET_LOG_SUCCESS) break;
      f.rows.push_back(*r);
    }
    // The error is read before the close, which is a library call too and could replace it. The
    // handle has to be closed even after a failed search.
    if (f.last < 0) f.error = MVNET_GetLastError();
    EXPECT_TRUE(MVNET_FindLogClose_V30(h));
    return f;
  }
  static std::vector<uint32_t> minors(const Found& f) {
    std::vector<uint32_t> out;
    for (const auto& r : f.rows) out.push_back(r.minorType);
    return out;
  }

  // Static, so that sim_'s initialiser can call it while the fixture is still being built. The
  // recording covers 08:00:00 to 08:00:01 on channel 1, the span the first test asks for by time.
  static mvdevsim::DeviceConfig config() {
    auto c = testsupport::simDevice("log", 4);
    mvdevsim::Recording r;  // one short file: made quickly even in a sanitizer build
    r.channel = 1;
    r.start = DEVICE_TIME{2026, 12, 16, 8, 0, 0};
    r.seconds = 1;
    c.recordings = {r};
    return c;
  }
  mvdevsim::Simulator sim_{mvdevsim::SimConfig{{config()}}};
  std::string err_;
  LONG id_ = -1;
  const DEVICE_TIME day0_{2026, 12, 16, 0, 0, 0}, day1_{2026, 12, 16, 23, 59, 59};
};

TEST_F(DeviceLogTest, TheDeviceLogsWhatItDoesForItsUsers) {
  std::vector<uint8_t> net(mvnet::findCommand(MVNET_GET_NETCFG_V30)->size);
  DWORD got = 0;
  ASSERT_TRUE(MVNET_GetDVRConfig(id_, MVNET_GET_NETCFG_V30, 0, net.data(), net.size(), &got));
  ASSERT_TRUE(MVNET_SetDVRConfig(id_, MVNET_SET_NETCFG_V30, 0, net.data(), net.size()));
  std::string name = mvdevsim::recordingName(sim_.recordings(0).list().at(0));
  ASSERT_TRUE(MVNET_LockFileByName(id_, name.data()));
  const LONG play = MVNET_PlayBackByName(id_, name.data(), nullptr);
  ASSERT_GE(play, 0);
  MVNET_StopPlayBack(play);
  // Playbacks and downloads by time, downloads by name: each is noted with what it asked for.
  DEVICE_TIME from{2026, 12, 16, 8, 0, 0}, to{2026, 12, 16, 8, 0, 1};
  const LONG byTime = MVNET_PlayBackByTime(id_, 1, &from, &to, nullptr);
  ASSERT_GE(byTime, 0);
  MVNET_StopPlayBack(byTime);
  const auto dir = std::filesystem::temp_directory_path() / ("devlog_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  std::string byName = (dir / "n.mp4").string(), bySpan = (dir / "t.mp4").string();
  const LONG get = MVNET_GetFileByName(id_, name.data(), byName.data());
  ASSERT_GE(get, 0);
  MVNET_StopGetFile(get);
  const LONG getSpan = MVNET_GetFileByTime(id_, 1, &from, &to, bySpan.data());
  ASSERT_GE(getSpan, 0);
  MVNET_StopGetFile(getSpan);
  std::filesystem::remove_all(dir);
  // A refused span (it ends before it starts) is not noted.
  EXPECT_LT(MVNET_PlayBackByTime(id_, 1, &to, &from, nullptr), 0);
  // The reboot comes last because it breaks the login the calls above need; the log is then read
  // from the simulator directly.
  ASSERT_TRUE(MVNET_RebootDVR(id_));

  const auto all = log().entries();
  std::vector<uint32_t> codes;
  for (const auto& e : all) codes.push_back(e.minorType);
  // In call order: login 0x70, read 0x76, write 0x77, lock 0x84, playback by name 0x7F and by time
  // 0x80, the two downloads with the same two codes, reboot 0x7B. The stops and the refused span
  // add nothing.
  EXPECT_EQ(codes, (std::vector<uint32_t>{0x70, 0x76, 0x77, 0x84, 0x7F, 0x80, 0x7F, 0x80, 0x7B}));
  EXPECT_EQ(std::string(all[0].netUser), "admin");
  EXPECT_EQ(std::string(all[0].remoteHost), "127.0.0.1");
  EXPECT_EQ(all[0].majorType, 3u);
  EXPECT_EQ(all[1].parameterType, 0x8u);
  EXPECT_EQ(all[2].parameterType, 0x8u);
  // Playback and download share a minor type, so only the word at the start of the text tells them
  // apart. A request by name carries channel 0, one by time the channel it asked for.
  const struct {
    size_t at;
    uint32_t channel;
    std::string text;
  } files[] = {
      {4, 0, name},
      {5, 1, "2026-12-16 08:00:00 - 2026-12-16 08:00:01"},
      {6, 0, "download " + name},
      {7, 1, "download 2026-12-16 08:00:00 - 2026-12-16 08:00:01"},
  };
  for (const auto& f : files) {
    SCOPED_TRACE(f.text);
    EXPECT_EQ(std::string(all[f.at].info, all[f.at].infoLength), f.text);
    EXPECT_EQ(all[f.at].channel, f.channel);
    EXPECT_EQ(std::string(all[f.at].netUser), "admin");
    EXPECT_EQ(all[f.at].majorType, 3u);
  }
  EXPECT_EQ(all[8].logTime.hour, 9u);
}

TEST_F(DeviceLogTest, SearchesFilterByModeMajorMinorTimeAndSmart) {
  // The login's own entry is removed, or it would turn up in the unfiltered results.
  log().clear();
  log().add(entry(1, 0x03, {2026, 12, 16, 8, 0, 0}));
  log().add(entry(2, 0x23, {2026, 12, 16, 9, 0, 0}));
  log().add(entry(3, 0x70, {2026, 12, 16, 10, 0, 0}));
  log().add(entry(4, 0xA2, {2026, 12, 16, 11, 0, 0}));
  log().add(entry(4, 0xA1, {2026, 12, 17, 8, 0, 0}));
  const DEVICE_TIME t9{2026, 12, 16, 9, 0, 0}, t10{2026, 12, 16, 10, 0, 0};
  // Mode 0 applies neither filter, 1 filters by type, 2 by time and 3 by both; a major or minor
  // type of 0 matches every value.
  struct Case {
    LONG mode;
    DWORD major, minor;
    DEVICE_TIME from, to;
    BOOL smart;
    std::vector<uint32_t> want;
  } cases[] = {
      {0, 3, 0x70, t9, t9, FALSE, {0x03, 0x23, 0x70, 0xA2, 0xA1}},  // mode 0: types and times ignored
      {1, 4, 0, t9, t9, FALSE, {0xA2, 0xA1}},
      {1, 4, 0xA1, t9, t9, FALSE, {0xA1}},
      {1, 0, 0, t9, t9, FALSE, {0x03, 0x23, 0x70, 0xA2, 0xA1}},
      {2, 1, 0, t9, t10, FALSE, {0x23, 0x70}},  // the span's ends count, types do not
      {2, 0, 0, day0_, day1_, FALSE, {0x03, 0x23, 0x70, 0xA2}},
      {3, 3, 0, day0_, day1_, FALSE, {0x70}},
      {3, 2, 0x24, day0_, day1_, FALSE, {}},
      {0, 0, 0, t9, t9, TRUE, {0xA2}},
  };
  // The smart case expects 0xA2 alone. 0xA1 has the same major type 4 and mode 0 ignores its date,
  // so only the smart flag can have left it out.
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "mode " << c.mode << " major " << c.major << " minor " << c.minor);
    const Found f = search(c.mode, c.major, c.minor, c.from, c.to, c.smart);
    EXPECT_EQ(minors(f), c.want);
    // A search without a match answers NOFIND; after at least one row the end is NOMORE. Major 2
    // with minor 0x24 gets the first, as the one entry of major 2 has minor 0x23.
    EXPECT_EQ(f.last, c.want.empty() ? MVNET_LOG_NOFIND : MVNET_LOG_NOMORE);
  }
}

TEST_F(DeviceLogTest, RefusedSearchesBusyAnswersAndAFailureMidway) {
  // from lies after to. The two calls that swap them have a valid span and are refused for mode 4
  // and for major type 5.
  const DEVICE_TIME from{2026, 12, 16, 10, 0, 0}, to{2026, 12, 16, 9, 0, 0};
  EXPECT_EQ(search(2, 0, 0, from, to).error, MVNET_PARAMETER_ERROR);  // reversed span
  EXPECT_EQ(search(4, 0, 0, to, from).error, MVNET_PARAMETER_ERROR);
  EXPECT_EQ(search(1, 5, 0, to, from).error, MVNET_PARAMETER_ERROR);
  EXPECT_EQ(search(0, 0, 0, from, to).last, MVNET_LOG_NOMORE);  // the span plays no part

  log().clear();
  for (int i = 0; i < 3; ++i) log().add(entry(3, 0x76, {2026, 12, 16, 9, 0, 0}));
  log().setBusyAnswers(2);
  Found f = search(0, 0, 0, day0_, day1_);
  EXPECT_EQ(f.rows.size(), 3u);
  // Two busy answers for each of four requests, three rows and the end: 2 * 4 = 8.
  EXPECT_EQ(f.busy, 8);  // before each entry and before the end
  log().setBusyAnswers(0);
  // The two rows read before the failure stay valid, and the third request fails. search() still
  // closes the handle, hence no open find at the end.
  log().failFindAfter(2);
  f = search(0, 0, 0, day0_, day1_);
  EXPECT_EQ(f.rows.size(), 2u);
  EXPECT_EQ(f.last, -1);
  EXPECT_EQ(f.error, MVNET_RECEIVE_FAILED);
  EXPECT_EQ(log().openFinds(), 0);
}

TEST_F(DeviceLogTest, RawEntriesPassWholeAndHandlesCloseOnce) {
  log().clear();
  auto raw = std::make_unique<DEVICE_LOG_RECORD>();
  std::memset(raw.get(), 'x', sizeof(*raw));  // no text ends inside its field
  raw->majorType = 9;
  raw->minorType = 0xFFFF;
  raw->infoLength = 50000;
  // The fill covers the time as well, so it is no real date; the entry is found because mode 0
  // ignores the span. Comparing all bytes shows that nothing on the way trims or ends a field.
  log().add(*raw);
  const Found f = search(0, 0, 0, day0_, day1_);
  ASSERT_EQ(f.rows.size(), 1u);
  EXPECT_EQ(std::memcmp(&f.rows[0], raw.get(), sizeof(*raw)), 0);

  const LONG h = MVNET_FindDVRLog_V30(id_, 0, 0, 0, const_cast<DEVICE_TIME*>(&day0_),
                                      const_cast<DEVICE_TIME*>(&day1_), FALSE);
  ASSERT_GE(h, 0);
  EXPECT_LT(h, 0x10000);
  EXPECT_EQ(log().openFinds(), 1);
  EXPECT_TRUE(MVNET_FindLogClose_V30(h));
  EXPECT_EQ(log().openFinds(), 0);
  EXPECT_FALSE(MVNET_FindLogClose_V30(h));
  EXPECT_EQ(MVNET_GetLastError(), MVNET_INVALID_HANDLE);
  DEVICE_LOG_RECORD* none = nullptr;
  // The handle is already closed here, so the real record and the null pointer get the same
  // refusal.
  EXPECT_EQ(MVNET_FindNextLog_V30(h, raw.get()), -1);
  EXPECT_EQ(MVNET_FindNextLog_V30(h, none), -1);

  // A logout forgets the login's searches: their handles are refused, not kept forever.
  const LONG open = MVNET_FindDVRLog_V30(id_, 0, 0, 0, const_cast<DEVICE_TIME*>(&day0_),
                                         const_cast<DEVICE_TIME*>(&day1_), FALSE);
  ASSERT_GE(open, 0);
  ASSERT_TRUE(MVNET_Logout_V30(id_));
  EXPECT_EQ(MVNET_FindNextLog_V30(open, raw.get()), -1);
  EXPECT_EQ(MVNET_GetLastError(), MVNET_INVALID_HANDLE);
  EXPECT_FALSE(MVNET_FindLogClose_V30(open));
  const auto all = log().entries();
  EXPECT_EQ(all.back().minorType, 0x71u);  // the device logged the logout
}

}  // namespace
