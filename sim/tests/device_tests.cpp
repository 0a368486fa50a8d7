// Device commands, work state, abilities, alarm outputs, PTZ and the transparent serial channel:
// the network library against the simulator on loopback.
#include <MVNetSDK.h>
#include <mvdevsim/sim.h>

#include <gtest/gtest.h>
#include <testsupport/sim_device.h>

#include "poll_until.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>

namespace {

using namespace std::chrono_literals;
using mvdevsim::Event;
using mvdevsim::PtzAction;

// Drives the library's device calls against three simulated devices and checks both sides: what a
// call answers and what the simulator recorded. The fixture starts the devices, registers an
// exception callback and logs in to the first; tests log in to the others when they need them.
// Callbacks store what they get in structures guarded by a mutex, and the tests wait on the
// condition variable. Effects that may come after a call has returned are awaited by polling the
// simulator.
mvdevsim::DeviceConfig device(int type) {
  mvdevsim::DeviceConfig c = testsupport::simDevice("dev" + std::to_string(type), 4, type);
  c.serial = "SN" + std::to_string(type);
  // IP channel n is number 32 + n in calls and index 31 + n in the work state, so the offline IP
  // channel 2 is number 34 and index 33.
  c.ipChannels = 3;
  c.offlineIpChannels = {2};
  c.audioChannels = 1;
  c.alarmIn = 4;
  c.alarmOut = 2;
  c.ipAlarmOut = 3;
  c.disks = 2;
  return c;
}

using simtest::pollUntil;

// The callback adds to seen while a test may be reading it, so both must hold m. Entries are not
// removed during a test.
struct Exceptions {
  std::mutex m;
  std::condition_variable cv;
  std::vector<std::pair<DWORD, LONG>> seen;
};
// user is the pointer given at registration, the fixture's exc_. The entry is stored under the
// lock before the notify, so a woken test finds it.
void onException(DWORD type, LONG loginId, LONG, void* user) {
  auto* e = static_cast<Exceptions*>(user);
  std::lock_guard lk(e->m);
  e->seen.emplace_back(type, loginId);
  e->cv.notify_all();
}

class DeviceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(sim_.start(&err_)) << err_;
    ASSERT_TRUE(MVNET_Init());
    MVNET_SetExceptionCallBack_V30(0, nullptr, onException, &exc_);
    id_ = login(0);
    ASSERT_GE(id_, 0);
  }
  // The library holds a pointer to exc_, so it is shut down here, before the fixture's members are
  // destroyed.
  void TearDown() override {
    MVNET_Cleanup();
    sim_.stop();
  }
  LONG login(size_t dev) {
    MVNET_DEVICEINFO_V30 info{};
    return MVNET_Login_V30("127.0.0.1", sim_.port(dev), "admin", "12345", &info);
  }
  // A probe of whether a login works: the record itself is thrown away, and false means that the
  // device is away or the login is gone.
  bool netcfgReadable(LONG id) {
    std::vector<uint8_t> net(mvnet::layout::kNetCfgSize);
    return MVNET_GetDVRConfig(id, MVNET_GET_NETCFG_V30, 0, net.data(), net.size(), nullptr);
  }
  // Looks through everything seen so far, so an exception that came before the wait counts as
  // well. For the same reason a second wait for the same login returns at once on the old entry.
  // Gives up after 5 seconds.
  bool waitExchangeException(LONG id) {
    std::unique_lock lk(exc_.m);
    return exc_.cv.wait_for(lk, 5s, [&] {
      return std::find(exc_.seen.begin(), exc_.seen.end(),
                       std::make_pair(MVNET_EXCEPTION_EXCHANGE, id)) != exc_.seen.end();
    });
  }
  // Devices: 0 a recorder (type 3), 1 an analyser (40), 2 a decoder (4).
  mvdevsim::Simulator sim_{mvdevsim::SimConfig{{device(3), device(40), device(4)}}};
  std::string err_;
  Exceptions exc_;
  LONG id_ = -1;
};

TEST_F(DeviceTest, RebootBreaksTheLoginsUntilTheDeviceIsBack) {
  // A second login to the same device: the reboot is asked for through one of them, but both must
  // get the exception.
  LONG other = login(0);
  ASSERT_GE(other, 0);
  sim_.setRestartDelayMs(0, 60000);  // stays away until the test lets it come back
  ASSERT_TRUE(MVNET_RebootDVR(id_));
  EXPECT_EQ(sim_.reboots(0), 1);
  ASSERT_TRUE(waitExchangeException(id_));
  ASSERT_TRUE(waitExchangeException(other));
  EXPECT_FALSE(sim_.isUp(0));
  EXPECT_FALSE(netcfgReadable(id_));
  EXPECT_EQ(login(0), -1);  // away
  sim_.powerOn(0);
  ASSERT_TRUE(sim_.waitUntilUp(0, 5000));
  // A new login works as soon as the device is up, while id_ and other depend on the library's own
  // retry and are therefore polled further down.
  LONG again = login(0);
  EXPECT_GE(again, 0);
  EXPECT_TRUE(netcfgReadable(again));
  // The library logs its broken logins in again.
  EXPECT_TRUE(pollUntil([&] { return netcfgReadable(id_) && netcfgReadable(other); }, 10s));
  EXPECT_TRUE(MVNET_Logout_V30(id_));
  EXPECT_FALSE(netcfgReadable(id_));  // a login logged out stays out
}

TEST_F(DeviceTest, RebootComesBackByItselfShutDownDoesNot) {
  sim_.setRestartDelayMs(0, 20);
  ASSERT_TRUE(MVNET_RebootDVR(id_));
  ASSERT_TRUE(sim_.waitUntilUp(0, 5000));
  LONG again = login(0);
  ASSERT_GE(again, 0);
  ASSERT_TRUE(MVNET_ShutDownDVR(again));
  EXPECT_EQ(sim_.shutdowns(0), 1);
  ASSERT_TRUE(waitExchangeException(again));
  // The wait of 100 ms is five times the restart delay of 20 ms, so a device that took the
  // shutdown for a reboot would be back by now.
  EXPECT_FALSE(sim_.waitUntilUp(0, 100));
  EXPECT_EQ(login(0), -1);
  sim_.powerOn(0);
  EXPECT_GE(login(0), 0);
  // The shutdown broke this login; once the device is up, the library brings it back under the
  // same handle.
  EXPECT_TRUE(pollUntil([&] { return netcfgReadable(again); }, 10s));
  // A command to a login that is gone fails and says so.
  ASSERT_TRUE(MVNET_Logout_V30(again));
  EXPECT_FALSE(MVNET_RebootDVR(again));
  EXPECT_FALSE(MVNET_RebootDVR(-1));
  EXPECT_EQ(MVNET_GetLastError(), MVNET_INVALID_HANDLE);
}

TEST_F(DeviceTest, RestoreSetsTheRecordsBackAndKeepsTheLogin) {
  MVNET_PREVIEWCFG_V30 pv{};
  DWORD got = 0;
  ASSERT_TRUE(MVNET_GetDVRConfig(id_, MVNET_GET_PREVIEWCFG_V30, 0, &pv, sizeof(pv), &got));
  // The record as the device first gave it; the restore must bring back exactly these bytes.
  const MVNET_PREVIEWCFG_V30 original = pv;
  pv.previewNumber = 9;
  ASSERT_TRUE(MVNET_SetDVRConfig(id_, MVNET_SET_PREVIEWCFG_V30, 0, &pv, sizeof(pv)));
  ASSERT_TRUE(MVNET_SetAlarmOut(id_, 1, 1));
  ASSERT_TRUE(MVNET_RestoreConfig(id_));
  EXPECT_EQ(sim_.restores(0), 1);
  // This read goes through the login made before the restore, which shows that the login survived
  // it.
  ASSERT_TRUE(MVNET_GetDVRConfig(id_, MVNET_GET_PREVIEWCFG_V30, 0, &pv, sizeof(pv), &got));
  EXPECT_EQ(std::memcmp(&pv, &original, sizeof(pv)), 0);
  EXPECT_EQ(sim_.alarmOutputs(0)[1], 0);
  EXPECT_TRUE(sim_.isUp(0));
}

TEST_F(DeviceTest, ManualRecordingShowsInTheWorkState) {
  // Returns the indices of the channels that record. Index i is channel i + 1, so channel 2 shows
  // as 1.
  auto recording = [&] {
    auto ws = std::make_unique<DEVICE_WORK_STATE>();
    EXPECT_TRUE(MVNET_GetDVRWorkState_V30(id_, ws.get())) << MVNET_GetLastError();
    std::vector<int> on;
    for (int i = 0; i < 64; ++i)
      if (ws->channels[i].recordState) on.push_back(i);
    return on;
  };
  EXPECT_TRUE(recording().empty());
  ASSERT_TRUE(MVNET_StartDVRRecord(id_, 2, 0));
  EXPECT_EQ(recording(), (std::vector<int>{1}));
  EXPECT_TRUE(sim_.isRecording(0, 2));
  // 0xffff: every analogue channel and every IP channel that is online (IP channel 2 is not).
  ASSERT_TRUE(MVNET_StartDVRRecord(id_, 0xffff, 0));
  EXPECT_EQ(recording(), (std::vector<int>{0, 1, 2, 3, 32, 34}));
  ASSERT_TRUE(MVNET_StopDVRRecord(id_, 1));
  EXPECT_EQ(recording(), (std::vector<int>{1, 2, 3, 32, 34}));
  ASSERT_TRUE(MVNET_StopDVRRecord(id_, 0xffff));
  EXPECT_TRUE(recording().empty());
  // Each number misses the usable channels: 0 is below the first, 5 is past the four analogue
  // ones, 34 is the offline IP channel 2, and 36 is past the last IP channel, 35.
  for (LONG bad : {0, 5, 34, 1 + 32 + 3}) {
    EXPECT_FALSE(MVNET_StartDVRRecord(id_, bad, 0)) << bad;
    EXPECT_EQ(MVNET_GetLastError(), MVNET_CHANNEL_ERROR) << bad;
  }
  auto ev = sim_.events(0);
  EXPECT_TRUE(std::any_of(ev.begin(), ev.end(), [](const Event& e) {
    return e.kind == Event::DeviceRequest && e.channel == 0xffff && e.status == 0;
  }));
}

TEST_F(DeviceTest, WorkStateFields) {
  sim_.setDeviceState(0, 1);
  // The signal is set by channel number, so 3 shows at index 2. The alarm input is set by index,
  // so 2 shows at index 2 as well.
  sim_.setSignalLost(0, 3, true);
  sim_.setAlarmInput(0, 2, true);
  ASSERT_TRUE(MVNET_SetAlarmOut(id_, 0, 1));
  MVNET_CLIENTINFO ci{1, 0, nullptr, nullptr};
  LONG play = MVNET_RealPlay_V30(id_, &ci, nullptr, nullptr, TRUE);
  ASSERT_GE(play, 0);
  // The play call may return before the device counts the stream; without this wait the link count
  // below could still be 0.
  ASSERT_TRUE(pollUntil([&] { return sim_.liveStreams(0) == 1; }));
  auto ws = std::make_unique<DEVICE_WORK_STATE>();
  // Filled with a pattern first, so that a field left unwritten shows up as 0xCC bytes instead of
  // passing for zero.
  std::memset(ws.get(), 0xCC, sizeof(*ws));
  ASSERT_TRUE(MVNET_GetDVRWorkState_V30(id_, ws.get()));
  EXPECT_EQ(ws->deviceState, 1u);
  EXPECT_GT(ws->disks[0].capacity, 0u);
  EXPECT_GT(ws->disks[1].capacity, 0u);
  EXPECT_EQ(ws->disks[2].capacity, 0u);
  EXPECT_EQ(ws->channels[0].linkCount, 1u);
  EXPECT_STREQ(ws->channels[0].clientIP[0], "127.0.0.1");
  EXPECT_GT(ws->channels[0].bitRate, 0u);
  EXPECT_EQ(ws->channels[1].linkCount, 0u);
  EXPECT_EQ(ws->channels[2].signalState, 1);  // channel 3 lost
  EXPECT_EQ(ws->channels[33].signalState, 1);  // IP channel 2 offline
  EXPECT_EQ(ws->channels[32].ipLinkCount, 1u);
  EXPECT_EQ(ws->alarmInStates[2], 1);
  EXPECT_EQ(ws->alarmOutStates[0], 1);
  EXPECT_EQ(ws->audioChanStates[0], 0);    // present and free
  EXPECT_EQ(ws->audioChanStates[1], 255);  // not present
  EXPECT_TRUE(MVNET_StopRealPlay(play));
  // A decoder keeps no work state.
  LONG dec = login(2);
  ASSERT_GE(dec, 0);
  EXPECT_FALSE(MVNET_GetDVRWorkState_V30(dec, ws.get()));
  EXPECT_EQ(MVNET_GetLastError(), MVNET_DEVICE_NOT_SUPPORTED);
  EXPECT_FALSE(MVNET_GetDVRWorkState_V30(id_, nullptr));
}

TEST_F(DeviceTest, Abilities) {
  LONG vca = login(1);
  ASSERT_GE(vca, 0);
  char out[88];
  // Type 256 takes 44 bytes and is answered by the analyser only; type 529 takes 88 and is
  // answered by both devices. A wrong size such as 43 is a size error, but 0 is a parameter error.
  const struct {
    LONG login;
    DWORD type;
    DWORD size;
    DWORD error;  // 0 = success
  } cases[] = {
      {vca, 256, 44, 0},
      {id_, 256, 44, MVNET_DEVICE_NOT_SUPPORTED},  // not an analyser
      {vca, 256, 43, MVNET_SIZE_ERROR},
      {id_, 529, 88, 0},
      {vca, 529, 88, 0},
      {id_, 529, 44, MVNET_SIZE_ERROR},
      {id_, 77, 88, MVNET_DEVICE_NOT_SUPPORTED},
      {-1, 529, 88, MVNET_INVALID_HANDLE},
      {id_, 529, 0, MVNET_PARAMETER_ERROR},
  };
  for (const auto& c : cases) {
    std::memset(out, 0x5A, sizeof(out));
    BOOL ok = MVNET_GetDeviceAbility(c.login, c.type, nullptr, 0, out, c.size);
    EXPECT_EQ(ok != FALSE, c.error == 0) << c.type << "/" << c.size;
    if (!ok) EXPECT_EQ(MVNET_GetLastError(), c.error) << c.type << "/" << c.size;
  }
  // The loop's last case refilled the buffer with 0x5A and then failed, so byte 44, the first past
  // the record, must still hold that value after this call.
  ASSERT_TRUE(MVNET_GetDeviceAbility(vca, 256, nullptr, 0, out, 44));
  MVNET_VCA_DEV_ABILITY ab;
  std::memcpy(&ab, out, sizeof(ab));
  EXPECT_EQ(ab.data[5], 4);  // analysis channels
  EXPECT_EQ(out[44], 0x5A);  // nothing past the record
}

TEST_F(DeviceTest, RecordsRoundTrip) {
  struct Rec {
    DWORD get, set, size;
  };
  const Rec recs[] = {{MVNET_GET_TIMECFG, MVNET_SET_TIMECFG, 24},
                      {MVNET_GET_PREVIEWCFG_V30, MVNET_SET_PREVIEWCFG_V30, 24},
                      {MVNET_GET_AUXOUTCFG_V30, MVNET_SET_AUXOUTCFG_V30, 92},
                      {MVNET_GET_VCA_CTRLCFG, MVNET_SET_VCA_CTRLCFG, 148}};
  for (const auto& r : recs) {
    std::vector<uint8_t> buf(r.size), back(r.size);
    DWORD got = 0;
    ASSERT_TRUE(MVNET_GetDVRConfig(id_, r.get, 0, buf.data(), r.size, &got)) << r.get;
    EXPECT_EQ(got, r.size);
    // The first four bytes stay as read, which keeps the size word valid in records that begin
    // with one. The rest gets i * 7 plus the command number, cut to a byte, so neighbouring bytes
    // differ and a shifted record would not compare equal.
    for (size_t i = 4; i < buf.size(); ++i) buf[i] = static_cast<uint8_t>(i * 7 + r.get);
    ASSERT_TRUE(MVNET_SetDVRConfig(id_, r.set, 0, buf.data(), r.size)) << r.set;
    EXPECT_EQ(sim_.record(0, r.get, 0), buf);
    ASSERT_TRUE(MVNET_GetDVRConfig(id_, r.get, 0, back.data(), r.size, &got));
    EXPECT_EQ(back, buf);
    EXPECT_FALSE(MVNET_SetDVRConfig(id_, r.set, 0, buf.data(), r.size - 1));
    EXPECT_EQ(MVNET_GetLastError(), MVNET_SIZE_ERROR);
  }
  // A device's clock record starts as its local time (not a size word).
  DEVICE_TIME t{};
  // The loop above has overwritten sim_'s clock record with the pattern, so the start value is
  // taken from a new simulator. It is not started, as record() reads without the network.
  mvdevsim::Simulator fresh(mvdevsim::SimConfig{{device(3)}});
  auto clock = fresh.record(0, MVNET_GET_TIMECFG, 0);
  ASSERT_EQ(clock.size(), sizeof(DEVICE_TIME));
  std::memcpy(&t, clock.data(), sizeof(t));
  EXPECT_GE(t.year, 2024u);
  EXPECT_GE(t.month, 1u);
  EXPECT_LE(t.month, 12u);
}

TEST_F(DeviceTest, AlarmOutputsAndAudioMode) {
  ASSERT_TRUE(MVNET_SetAlarmOut(id_, 1, 1));
  ASSERT_TRUE(MVNET_SetAlarmOut(id_, 33, 1));  // an IP output
  MVNET_ALARMOUTSTATUS_V30 st{};
  ASSERT_TRUE(MVNET_GetAlarmOut_V30(id_, &st));
  for (int i = 0; i < 96; ++i) EXPECT_EQ(st.output[i], (i == 1 || i == 33) ? 1 : 0) << i;
  // 0xff switches every output the device has: the two local ones at 0 and 1 and the three IP ones
  // at 32 to 34. The places between and after them stay 0.
  ASSERT_TRUE(MVNET_SetAlarmOut(id_, 0xff, 1));
  ASSERT_TRUE(MVNET_GetAlarmOut_V30(id_, &st));
  for (int i = 0; i < 96; ++i)
    EXPECT_EQ(st.output[i], (i < 2 || (i >= 32 && i < 35)) ? 1 : 0) << i;
  EXPECT_EQ(sim_.alarmOutputs(0)[34], 1);
  // Outputs 2 and 35 are the first past each group, and 96 is the first past the status array. A
  // good output with the value 2 is a parameter error, so the two mistakes can be told apart.
  const struct {
    LONG port, value;
    DWORD error;
  } bad[] = {{2, 1, MVNET_CHANNEL_ERROR}, {35, 1, MVNET_CHANNEL_ERROR}, {96, 0, MVNET_CHANNEL_ERROR},
             {-1, 0, MVNET_CHANNEL_ERROR}, {0, 2, MVNET_PARAMETER_ERROR}};
  for (const auto& b : bad) {
    EXPECT_FALSE(MVNET_SetAlarmOut(id_, b.port, b.value)) << b.port;
    EXPECT_EQ(MVNET_GetLastError(), b.error) << b.port;
  }
  EXPECT_FALSE(MVNET_GetAlarmOut_V30(id_, nullptr));
  EXPECT_TRUE(MVNET_SetAudioMode(1));
  EXPECT_TRUE(MVNET_SetAudioMode(2));
  EXPECT_FALSE(MVNET_SetAudioMode(0));
  EXPECT_FALSE(MVNET_SetAudioMode(3));
}

TEST_F(DeviceTest, PtzMovementWithSpeedByLoginAndByPreview) {
  // Command 21 with stop 0 starts a movement and with stop 1 ends it. moving holds the running
  // command's number, or 0 for none.
  ASSERT_TRUE(MVNET_PTZControlWithSpeed_Other(id_, 2, 21, 0, 3));
  auto p = sim_.ptz(0, 2);
  EXPECT_EQ(p.moving, 21);
  EXPECT_EQ(p.speed, 3);
  ASSERT_TRUE(MVNET_PTZControlWithSpeed_Other(id_, 2, 21, 1, 3));
  EXPECT_EQ(sim_.ptz(0, 2).moving, 0);
  // The call without a speed is recorded as speed 0. The same 0 passed by hand to the call with a
  // speed is refused below.
  ASSERT_TRUE(MVNET_PTZControl_Other(id_, 2, 11, 0));  // default speed
  EXPECT_EQ(sim_.ptz(0, 2).speed, 0);
  EXPECT_EQ(sim_.ptz(0, 2).moving, 11);
  ASSERT_TRUE(MVNET_PTZControl_Other(id_, 2, 24, 1));  // stopping another command keeps this one
  EXPECT_EQ(sim_.ptz(0, 2).moving, 11);

  // By the handle of a live stream: the stream's channel, marked as coming through a preview.
  MVNET_CLIENTINFO ci{3, 0, nullptr, nullptr};
  LONG play = MVNET_RealPlay_V30(id_, &ci, nullptr, nullptr, TRUE);
  ASSERT_GE(play, 0);
  ASSERT_TRUE(MVNET_PTZControlWithSpeed(play, 23, 0, 7));
  ASSERT_TRUE(MVNET_PTZControl_EX(play, 23, 1));
  ASSERT_TRUE(MVNET_PTZControl(play, 29, 0));
  p = sim_.ptz(0, 3);
  ASSERT_EQ(p.actions.size(), 3u);
  EXPECT_TRUE(p.actions[0].viaPreview);
  EXPECT_EQ(p.actions[0].speed, 7);
  EXPECT_EQ(p.actions[1].stop, 1);
  EXPECT_EQ(p.moving, 29);
  EXPECT_FALSE(sim_.ptz(0, 2).actions[0].viaPreview);

  // Speeds 0 and 8 lie on either side of the range, command 8 belongs to the preset call, and stop
  // takes only 0 or 1. The missing channel 9 has an error of its own.
  const struct {
    LONG channel;
    DWORD command, stop, speed;
    DWORD error;
  } bad[] = {{2, 21, 0, 0, MVNET_PARAMETER_ERROR}, {2, 21, 0, 8, MVNET_PARAMETER_ERROR},
             {2, 8, 0, 1, MVNET_PARAMETER_ERROR},  {2, 21, 2, 1, MVNET_PARAMETER_ERROR},
             {9, 21, 0, 1, MVNET_CHANNEL_ERROR}};
  for (const auto& b : bad) {
    EXPECT_FALSE(MVNET_PTZControlWithSpeed_Other(id_, b.channel, b.command, b.stop, b.speed));
    EXPECT_EQ(MVNET_GetLastError(), b.error) << b.command << "/" << b.speed;
  }
  EXPECT_TRUE(MVNET_StopRealPlay(play));
  EXPECT_FALSE(MVNET_PTZControl(play, 21, 0));
  EXPECT_EQ(MVNET_GetLastError(), MVNET_INVALID_HANDLE);
  EXPECT_FALSE(MVNET_PTZControl_Other(id_ + 7, 2, 21, 0));
  EXPECT_EQ(MVNET_GetLastError(), MVNET_INVALID_HANDLE);
}

TEST_F(DeviceTest, PresetsCruisesAndTracks) {
  // Command 8 stores a preset, 9 removes it and 39 moves to it. Storing 5, 1 and 255 and then
  // removing 5 leaves 1 and 255.
  for (DWORD preset : {5u, 1u, 255u}) ASSERT_TRUE(MVNET_PTZPreset_Other(id_, 1, 8, preset));
  ASSERT_TRUE(MVNET_PTZPreset_Other(id_, 1, 9, 5));
  ASSERT_TRUE(MVNET_PTZPreset_Other(id_, 1, 39, 255));
  auto p = sim_.ptz(0, 1);
  EXPECT_EQ(p.presets, (std::vector<int>{1, 255}));
  EXPECT_EQ(p.lastGoto, 255);
  // Presets run from 1 to 255. Cut to one byte, 256 would become 0 and 257 would become 1, so the
  // check has to come before any narrowing.
  for (DWORD bad : {0u, 256u, 257u}) {
    EXPECT_FALSE(MVNET_PTZPreset_Other(id_, 1, 8, bad)) << bad;
    EXPECT_EQ(MVNET_GetLastError(), MVNET_PARAMETER_ERROR);
  }

  // Route 3: point 1 -> preset 4, dwell 2, speed 30; point 32 -> preset 9; then point 1 cleared.
  ASSERT_TRUE(MVNET_PTZCruise_Other(id_, 1, 30, 3, 1, 4));
  // Command 30 sets a point's preset, 31 its dwell, 32 its speed, and 33 clears the point. Points
  // count from 1 but the result array from 0, so point 32 is read at index 31.
  ASSERT_TRUE(MVNET_PTZCruise_Other(id_, 1, 31, 3, 1, 2));
  ASSERT_TRUE(MVNET_PTZCruise_Other(id_, 1, 32, 3, 1, 30));
  ASSERT_TRUE(MVNET_PTZCruise_Other(id_, 1, 30, 3, 32, 9));
  MVNET_CRUISE_RET r{};
  ASSERT_TRUE(MVNET_GetPTZCruise(id_, 1, 3, &r));
  EXPECT_EQ(r.points[0].presetNumber, 4);
  EXPECT_EQ(r.points[0].dwell, 2);
  EXPECT_EQ(r.points[0].speed, 30);
  EXPECT_EQ(r.points[31].presetNumber, 9);
  ASSERT_TRUE(MVNET_PTZCruise_Other(id_, 1, 37, 3, 0, 0));
  EXPECT_EQ(sim_.ptz(0, 1).runningRoute, 3);
  ASSERT_TRUE(MVNET_PTZCruise_Other(id_, 1, 38, 3, 0, 0));
  EXPECT_EQ(sim_.ptz(0, 1).runningRoute, -1);
  ASSERT_TRUE(MVNET_PTZCruise_Other(id_, 1, 33, 3, 1, 4));
  // Clearing point 1 must not move the others up: point 32 stays at index 31.
  ASSERT_TRUE(MVNET_GetPTZCruise(id_, 1, 3, &r));
  EXPECT_EQ(r.points[0].presetNumber, 0);
  EXPECT_EQ(r.points[31].presetNumber, 9);
  ASSERT_TRUE(MVNET_GetPTZCruise(id_, 1, 200, &r));  // an empty route reads as zeros
  EXPECT_EQ(r.points[31].presetNumber, 0);
  // Points outside 1 to 32, presets 0 and 256, a dwell of 256 and an unknown command. input is a
  // WORD, so 256 reaches the check unchanged.
  const struct {
    DWORD command;
    BYTE point;
    WORD input;
  } bad[] = {{30, 0, 4}, {30, 33, 4}, {30, 1, 0}, {30, 1, 256}, {31, 1, 256}, {40, 1, 1}};
  for (const auto& b : bad) {
    EXPECT_FALSE(MVNET_PTZCruise_Other(id_, 1, b.command, 3, b.point, b.input)) << b.command;
    EXPECT_EQ(MVNET_GetLastError(), MVNET_PARAMETER_ERROR);
  }
  EXPECT_FALSE(MVNET_GetPTZCruise(id_, 1, 256, &r));
  EXPECT_FALSE(MVNET_GetPTZCruise(id_, 1, -1, &r));

  // 34 starts recording a track, 35 ends it and 36 runs it. 37 is a cruise command and is refused
  // here.
  ASSERT_TRUE(MVNET_PTZTrack_Other(id_, 1, 34));
  EXPECT_TRUE(sim_.ptz(0, 1).trackRecording);
  ASSERT_TRUE(MVNET_PTZTrack_Other(id_, 1, 35));
  ASSERT_TRUE(MVNET_PTZTrack_Other(id_, 1, 36));
  p = sim_.ptz(0, 1);
  EXPECT_FALSE(p.trackRecording);
  EXPECT_TRUE(p.trackRecorded);
  EXPECT_TRUE(p.trackRunning);
  EXPECT_FALSE(MVNET_PTZTrack_Other(id_, 1, 37));

  // The same through a preview handle, with the raw bytes and the zoom frame.
  MVNET_CLIENTINFO ci{4, 0, nullptr, nullptr};
  // Channel 4 has had no action yet, so its list begins with this stream's calls: preset, cruise,
  // track, raw bytes and zoom, then the zoom by login at index 5.
  LONG play = MVNET_RealPlay_V30(id_, &ci, nullptr, nullptr, TRUE);
  ASSERT_GE(play, 0);
  ASSERT_TRUE(MVNET_PTZPreset_EX(play, 8, 7));
  ASSERT_TRUE(MVNET_PTZCruise(play, 30, 1, 2, 7));
  ASSERT_TRUE(MVNET_PTZTrack_EX(play, 34));
  char pelco[8] = {char(0xA0), 0, 0, 7, 0, 0x63, char(0xAF), 0x6B};
  ASSERT_TRUE(MVNET_TransPTZ_EX(play, pelco, sizeof(pelco)));
  SEL_ZOOM_FRAME zoom{10, 20, 200, 220, 4};
  ASSERT_TRUE(MVNET_PTZSelZoomIn(play, &zoom));
  ASSERT_TRUE(MVNET_PTZSelZoomIn_EX(id_, 4, &zoom));
  p = sim_.ptz(0, 4);
  EXPECT_EQ(p.presets, (std::vector<int>{7}));
  // Route 1, point 2: routes are indexed by their number, points by their number less one.
  EXPECT_EQ(p.routes[1][1].preset, 7);
  ASSERT_EQ(p.actions.size(), 6u);
  EXPECT_EQ(p.actions[3].kind, PtzAction::Trans);
  EXPECT_EQ(p.actions[3].bytes, std::vector<uint8_t>(pelco, pelco + 8));
  EXPECT_TRUE(p.actions[3].viaPreview);
  EXPECT_EQ(p.actions[4].kind, PtzAction::SelZoom);
  EXPECT_EQ(p.actions[4].bytes.size(), sizeof(SEL_ZOOM_FRAME));
  EXPECT_FALSE(p.actions[5].viaPreview);
  EXPECT_FALSE(MVNET_TransPTZ_EX(play, pelco, 0));
  // The array has just 8 bytes, so the size of 257 must be refused before the bytes are read.
  EXPECT_FALSE(MVNET_TransPTZ_EX(play, pelco, 257));
  EXPECT_TRUE(MVNET_StopRealPlay(play));
}

// What the serial callback received, shared with the test under m. The handle is kept beside the
// bytes to show which channel they came through.
struct SerialSeen {
  std::mutex m;
  std::condition_variable cv;
  std::vector<std::pair<LONG, std::vector<uint8_t>>> data;
  DWORD user = 0;
};
// The callback's user value is a DWORD, which cannot hold a 64-bit pointer, so the callback finds
// its target here. It must be set before a channel is opened.
SerialSeen* gSerial = nullptr;
void onSerial(LONG handle, char* data, DWORD size, DWORD user) {
  std::lock_guard lk(gSerial->m);
  gSerial->data.emplace_back(handle, std::vector<uint8_t>(data, data + size));
  gSerial->user = user;
  gSerial->cv.notify_all();
}

TEST_F(DeviceTest, TransparentSerialChannelBothWays) {
  SerialSeen seen;
  gSerial = &seen;
  LONG h = MVNET_SerialStart(id_, 2, onSerial, static_cast<DWORD>(id_ + 100));
  ASSERT_GE(h, 0) << MVNET_GetLastError();
  ASSERT_TRUE(pollUntil([&] { return sim_.serialLinks(0) == 1; }));
  // Bytes with a zero in the middle and one above 0x7f arrive whole.
  const std::vector<uint8_t> fromPort = {'o', 'k', 0, 0xAB, '!'};
  // The answer is the number of links reached. Without the wait above it could be 0, as the link
  // might not be up yet.
  EXPECT_EQ(sim_.pushSerial(0, 2, fromPort), 1);
  {
    std::unique_lock lk(seen.m);
    ASSERT_TRUE(seen.cv.wait_for(lk, 5s, [&] { return !seen.data.empty(); }));
    EXPECT_EQ(seen.data[0], std::make_pair(h, fromPort));
    EXPECT_EQ(seen.user, static_cast<DWORD>(id_ + 100));
  }
  char text[] = "PTZ\0tail";
  // The array has 9 bytes with its terminator, so sizeof(text) - 1 sends 8, including the zero
  // after PTZ; a length from strlen would send only 3.
  ASSERT_TRUE(MVNET_SerialSend(h, 3, text, sizeof(text) - 1));
  ASSERT_TRUE(MVNET_SerialSend(h, 3, text, 0));  // an empty send is a send
  std::vector<char> big(MVNET_MAX_SERIAL_SEND + 1, 'x');
  EXPECT_FALSE(MVNET_SerialSend(h, 3, big.data(), big.size()));
  EXPECT_EQ(MVNET_GetLastError(), MVNET_PARAMETER_ERROR);
  ASSERT_TRUE(MVNET_SendToSerialPort(id_, 2, 4, text, 3));
  // This call names no port type; the device sees the bytes as type 1.
  ASSERT_TRUE(MVNET_SendTo232Port(id_, text, 3));
  EXPECT_FALSE(MVNET_SendToSerialPort(id_, 2, 9, text, 3));  // no such channel
  EXPECT_EQ(MVNET_GetLastError(), MVNET_CHANNEL_ERROR);
  EXPECT_FALSE(MVNET_SendToSerialPort(id_, 3, 1, text, 3));
  EXPECT_EQ(MVNET_GetLastError(), MVNET_PARAMETER_ERROR);
  // Four sends arrive: two through the channel, the empty one among them, and two direct. The
  // refused calls add none.
  ASSERT_TRUE(sim_.waitForSerialReceived(0, 4, 5000));
  auto got = sim_.serialReceived(0);
  ASSERT_EQ(got.size(), 4u);
  // The channel's frames and the direct sends come on different links: compare by kind.
  std::vector<mvdevsim::SerialReceived> channel, direct;
  // The split keeps the order within each kind, so both lists can be checked by index.
  for (auto& g : got) (g.viaChannel ? channel : direct).push_back(g);
  ASSERT_EQ(channel.size(), 2u);
  EXPECT_EQ(channel[0].bytes, std::vector<uint8_t>(text, text + 8));
  EXPECT_EQ(channel[0].serialType, 2);
  EXPECT_EQ(channel[0].serialIndex, 3);
  EXPECT_TRUE(channel[1].bytes.empty());
  ASSERT_EQ(direct.size(), 2u);
  EXPECT_EQ(direct[0].serialType, 2);
  EXPECT_EQ(direct[0].serialIndex, 4);
  EXPECT_EQ(direct[1].serialType, 1);

  ASSERT_TRUE(MVNET_SerialStop(h));
  ASSERT_TRUE(pollUntil([&] { return sim_.serialLinks(0) == 0; }));
  EXPECT_EQ(sim_.pushSerial(0, 2, fromPort), 0);
  EXPECT_FALSE(MVNET_SerialSend(h, 3, text, 3));
  EXPECT_EQ(MVNET_GetLastError(), MVNET_INVALID_HANDLE);
  EXPECT_FALSE(MVNET_SerialStop(h));
  EXPECT_EQ(MVNET_SerialStart(id_, 3, onSerial, 0), -1);
  EXPECT_EQ(MVNET_GetLastError(), MVNET_PARAMETER_ERROR);
  // Logout closes a channel left open.
  ASSERT_GE(MVNET_SerialStart(id_, 1, onSerial, 0), 0);
  ASSERT_TRUE(pollUntil([&] { return sim_.serialLinks(0) == 1; }));
  ASSERT_TRUE(MVNET_Logout_V30(id_));
  ASSERT_TRUE(pollUntil([&] { return sim_.serialLinks(0) == 0; }));
  // seen ends with this test, so the global must not go on pointing at it.
  gSerial = nullptr;
}

}  // namespace
