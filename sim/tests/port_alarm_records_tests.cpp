// The serial-port, decoder and alarm records, the PTZ protocol list and the rights that guard the
// serial channel and the alarm outputs: the network library against the simulator on loopback.
#include <MVNetSDK.h>
#include <mvdevsim/sim.h>
#include <mvnet/atm_records.h>
#include <mvnet/channel_records.h>
#include <mvnet/port_alarm_records.h>

#include <gtest/gtest.h>
#include <testsupport/sim_device.h>

#include <cstring>
#include <vector>

namespace {

using namespace mvnet::portrec;
using mvnet::chanrec::kUserCfgSize;
using mvnet::chanrec::rd32;
using mvnet::chanrec::userEntry;
using mvnet::chanrec::wr32;

// Checks the serial, decoder, alarm, PTZ and ATM calls of the network library against one
// simulated device with a few ports of each kind. SetUp gives the device known counts, from which
// the tests derive the indexes that must exist and those just past the end. Tests then read and
// write through the library and confirm the result in the simulator's stored records and alarm
// outputs. The last test stands apart from the fixture because it needs another device type.
class PortAlarmRecords : public ::testing::Test {
 protected:
  void SetUp() override {
    auto c = testsupport::simDevice("ports", 4);
    c.ipChannels = 2;
    c.alarmIn = 3;
    c.alarmOut = 2;
    c.ipAlarmIn = 2;
    c.ipAlarmOut = 1;
    // Added behind the administrator, so the guest is entry 1 of the user table; the rights test
    // relies on that position.
    c.users.push_back({"guest", "guest1"});
    sim_ = std::make_unique<mvdevsim::Simulator>(mvdevsim::SimConfig{{c}});
    ASSERT_TRUE(sim_->start());
    ASSERT_TRUE(MVNET_Init());
  }
  void TearDown() override {
    // Ends the logins while the simulator still answers.
    MVNET_Cleanup();
    sim_->stop();
  }
  LONG login(const char* user = "admin", const char* password = "12345") {
    MVNET_DEVICEINFO_V30 info{};
    return MVNET_Login_V30("127.0.0.1", sim_->port(0), user, password, &info);
  }
  // True only when the call succeeds and reports the full size, so a short answer counts as a
  // failure.
  bool get(LONG id, DWORD command, LONG channel, size_t size) {
    std::vector<uint8_t> r(size);
    DWORD got = 0;
    return MVNET_GetDVRConfig(id, command, channel, r.data(), DWORD(size), &got) && got == size;
  }
  std::unique_ptr<mvdevsim::Simulator> sim_;
};

TEST_F(PortAlarmRecords, RecordsExistWhereTheDeviceHasThePortOrAlarm) {
  const LONG id = login();
  ASSERT_GE(id, 0);
  EXPECT_TRUE(get(id, MVNET_GET_RS232CFG_V30, 0, kRs232Size));
  // One byte short is refused; the size must match the record.
  EXPECT_FALSE(get(id, MVNET_GET_RS232CFG_V30, 0, kRs232Size - 1));
  // Decoders: the analogue channels 1..4 and the IP channels 33, 34.
  for (LONG ch : {1, 4, 33, 34}) EXPECT_TRUE(get(id, MVNET_GET_DECODERCFG_V30, ch, kDecoderSize)) << ch;
  // Channel 5 lies in the gap: the 4 analogue channels end at 4 and the IP channels start at 33.
  EXPECT_FALSE(get(id, MVNET_GET_DECODERCFG_V30, 5, kDecoderSize));
  // Alarm inputs 0..2 and IP inputs 32, 33; outputs 0, 1 and 32.
  const struct {
    DWORD command;
    LONG index;
    size_t size;
    bool exists;
  } cases[] = {{MVNET_GET_ALARMINCFG_V30, 0, kAlarmInSize, true},
               {MVNET_GET_ALARMINCFG_V30, 2, kAlarmInSize, true},
               {MVNET_GET_ALARMINCFG_V30, 3, kAlarmInSize, false},
               {MVNET_GET_ALARMINCFG_V30, 33, kAlarmInSize, true},
               {MVNET_GET_ALARMINCFG_V30, 34, kAlarmInSize, false},
               {MVNET_GET_ALARMOUTCFG_V30, 1, kAlarmOutSize, true},
               {MVNET_GET_ALARMOUTCFG_V30, 2, kAlarmOutSize, false},
               {MVNET_GET_ALARMOUTCFG_V30, 32, kAlarmOutSize, true},
               {MVNET_GET_ALARMOUTCFG_V30, 33, kAlarmOutSize, false}};
  for (const auto& c : cases) EXPECT_EQ(get(id, c.command, c.index, c.size), c.exists) << c.command << "/" << c.index;

  // Each alarm index keeps its own record.
  std::vector<uint8_t> in(kAlarmInSize);
  // Reads the record first, so that the write below changes the name and leaves the other fields
  // as they were. The pointer for the returned length may be null.
  ASSERT_TRUE(MVNET_GetDVRConfig(id, MVNET_GET_ALARMINCFG_V30, 1, in.data(), DWORD(in.size()), nullptr));
  // Five bytes: the four letters and the terminating zero.
  std::memcpy(in.data() + kAiName, "door", 5);
  ASSERT_TRUE(MVNET_SetDVRConfig(id, MVNET_SET_ALARMINCFG_V30, 1, in.data(), DWORD(in.size())));
  EXPECT_EQ(sim_->record(0, MVNET_GET_ALARMINCFG_V30, 1), in);
  EXPECT_NE(sim_->record(0, MVNET_GET_ALARMINCFG_V30, 0), in);
}

TEST_F(PortAlarmRecords, ThePtzProtocolListIsTheDevicesAndSettable) {
  const LONG id = login();
  ASSERT_GE(id, 0);
  PTZ_PROTOCOL_LIST list{};
  ASSERT_TRUE(MVNET_GetPTZProtocol(id, &list));
  EXPECT_EQ(list.size, kPtzListSize);
  // Fatal, because the next check reads entry 3.
  ASSERT_GT(list.count, 3u);
  // Takes exactly seven characters, as a name need not be terminated.
  EXPECT_EQ(std::string(list.protocols[3].name, 7), "Pelco-p");

  std::vector<uint8_t> mine(kPtzListSize, 0);
  // An entry is a 32-bit type followed by the name at offset 4.
  wr32(mine.data() + ptzEntry(0), 77);
  std::memcpy(mine.data() + ptzEntry(0) + 4, "ABCDEFGHIJKLMNOP", 16);  // not terminated
  wr32(mine.data() + kPtzCount, 9999);                                 // above capacity
  ASSERT_TRUE(sim_->setPtzProtocolList(0, mine));
  ASSERT_TRUE(MVNET_GetPTZProtocol(id, &list));
  EXPECT_EQ(list.protocols[0].type, 77u);
  // The count arrives as the device sent it, even above the capacity of the array, so a caller has
  // to bound it before looping over the entries.
  EXPECT_EQ(list.count, 9999u);
  EXPECT_FALSE(MVNET_GetPTZProtocol(id, nullptr));
  EXPECT_FALSE(MVNET_GetPTZProtocol(-1, &list));
}

TEST_F(PortAlarmRecords, SerialAndAlarmOutputNeedTheirRemoteRights) {
  const LONG admin = login();
  const LONG guest = login("guest", "guest1");
  ASSERT_GE(admin, 0);
  ASSERT_GE(guest, 0);
  char data[] = "hi";
  // Both calls succeed at first, which ties the later refusals to the changed user record.
  EXPECT_TRUE(MVNET_SetAlarmOut(guest, 0, 1));
  EXPECT_TRUE(MVNET_SendTo232Port(guest, data, 2));

  std::vector<uint8_t> users = sim_->record(0, MVNET_GET_USERCFG_V30, 0);
  ASSERT_EQ(users.size(), kUserCfgSize);
  users[userEntry(1) + 89] = 0;  // 远程控制本地输出
  users[userEntry(1) + 90] = 0;  // 远程控制串口
  // Changed while the guest is logged in: the refusals below show that rights are checked at each
  // call, not fixed at login.
  ASSERT_TRUE(sim_->setRecord(0, MVNET_GET_USERCFG_V30, 0, users));
  // Output 1, since output 0 was already switched on above; its state must stay 0 after the
  // refusal.
  EXPECT_FALSE(MVNET_SetAlarmOut(guest, 1, 1));
  EXPECT_EQ(MVNET_GetLastError(), MVNET_NO_RIGHT);
  EXPECT_EQ(sim_->alarmOutputs(0)[1], 0);
  EXPECT_FALSE(MVNET_SendTo232Port(guest, data, 2));
  EXPECT_EQ(MVNET_GetLastError(), MVNET_NO_RIGHT);
  EXPECT_FALSE(MVNET_SendToSerialPort(guest, 2, 1, data, 2));
  // This call returns a handle, so a refusal is a negative value and not FALSE.
  EXPECT_LT(MVNET_SerialStart(guest, 1, nullptr, 0), 0);
  EXPECT_EQ(MVNET_GetLastError(), MVNET_NO_RIGHT);
  // The administrator keeps every right.
  EXPECT_TRUE(MVNET_SetAlarmOut(admin, 1, 1));
  EXPECT_EQ(sim_->alarmOutputs(0)[1], 1);
  // The same port the guest was refused, so the port itself is usable.
  const LONG h = MVNET_SerialStart(admin, 1, nullptr, 0);
  EXPECT_GE(h, 0);
  if (h >= 0) EXPECT_TRUE(MVNET_SerialStop(h));
}

TEST_F(PortAlarmRecords, TheAtmCallsReadAndWriteTheirRecordsAndAnswer23WhereNotFitted) {
  using namespace mvnet::atmrec;
  const LONG id = login();
  ASSERT_GE(id, 0);
  uint16_t port = 0;
  ASSERT_TRUE(MVNET_GetATMPortCFG(id, &port));
  EXPECT_EQ(port, 9000);
  ATM_FRAME_FORMAT f{};
  ASSERT_TRUE(MVNET_ClientGetframeformat(id, &f));
  EXPECT_EQ(rd32(f.bytes), kFrameSize);
  // Nine bytes: eight characters and the terminating zero.
  std::memcpy(f.bytes + kFfIp, "10.9.9.9", 9);
  ASSERT_TRUE(MVNET_ClientSetframeformat(id, &f));
  EXPECT_EQ(sim_->record(0, kGetFrameFormat, 0), std::vector<uint8_t>(f.bytes, f.bytes + sizeof(f.bytes)));
  ATM_FRAME_FORMAT_V30 v{};
  ASSERT_TRUE(MVNET_GetAtmFrameFormat_V30(id, 0, &v));
  EXPECT_EQ(v.bytes[kFvOn], 1);
  ASSERT_TRUE(MVNET_SetAtmFrameFormat_V30(id, 0, &v));
  ATM_PROTOCOL_LIST list{};
  ASSERT_TRUE(MVNET_GetAtmProtocol(id, &list));
  EXPECT_EQ(rd32(list.bytes + kPlTables[2]), 3u);
  EXPECT_EQ(rd32(list.bytes + kPlCustom), kCustomProtocol);

  // Not fitted: 23, and the caller's buffer stays.
  sim_->setUnsupported(0, kGetFrameFormatV30);
  // The device's value was 1, so a 7 that survives the failed call proves that the buffer was not
  // written.
  v.bytes[kFvOn] = 7;
  EXPECT_FALSE(MVNET_GetAtmFrameFormat_V30(id, 0, &v));
  EXPECT_EQ(MVNET_GetLastError(), MVNET_DEVICE_NOT_SUPPORTED);
  EXPECT_EQ(v.bytes[kFvOn], 7);
  EXPECT_FALSE(MVNET_GetATMPortCFG(id, nullptr));
}

// Builds its own simulator because the fixture's device has an ATM port. Only the port call is
// refused here; the older frame format call still works on this type.
TEST(PortAlarmRecordsType90, ARecorderOfType90HasNoAtmPort) {
  auto c = testsupport::simDevice("t90", 2, 90);
  mvdevsim::Simulator sim(mvdevsim::SimConfig{{c}});
  ASSERT_TRUE(sim.start());
  ASSERT_TRUE(MVNET_Init());
  MVNET_DEVICEINFO_V30 info{};
  const LONG id = MVNET_Login_V30("127.0.0.1", sim.port(0), "admin", "12345", &info);
  ASSERT_GE(id, 0);
  // A marker that has to survive the refused call.
  uint16_t port = 1;
  EXPECT_FALSE(MVNET_GetATMPortCFG(id, &port));
  EXPECT_EQ(MVNET_GetLastError(), MVNET_DEVICE_NOT_SUPPORTED);
  EXPECT_EQ(port, 1);
  ATM_FRAME_FORMAT f{};
  EXPECT_TRUE(MVNET_ClientGetframeformat(id, &f));
  MVNET_Cleanup();
  sim.stop();
}

}  // namespace
