// Alarm records: which copies are accepted, what each command and alarm type logs and marks,
// where analysis pictures go, and what each exception type does.
#include <shell/alarm_proc.h>
#include <shell/client_records.h>

#include <win/files.h>

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <vector>

#include "record_fixture.h"

namespace {

namespace fs = std::filesystem;

// Owns the result of CopyAlarm for one scope and frees it on leaving. data is null when the record
// was refused. Objects of this type must not be copied, or the same block would be freed twice.
struct Copy {
  LONG command;
  char* data;
  explicit Copy(LONG c, const void* rec, size_t len)
      : command(c), data(client::CopyAlarm(c, static_cast<const char*>(rec), static_cast<DWORD>(len))) {}
  ~Copy() { client::FreeAlarmCopy(data); }
};

// Puts one logged-in device into slot 2, so code that wrongly used slot 0 would show up.
// startChannel is 1, so channel number 1 in a record means index 0, whose name is Camera1.
class Alarms : public ::testing::Test {
 protected:
  void SetUp() override {
    // The device table and settings are global; without this, marks from one test would reach the
    // next.
    ResetClientRecords();
    DEVICE_RECORD& d = g_DeviceTable[2];
    d.deviceIndex = 2;
    d.channelCount = 8;
    d.startChannel = 1;
    d.loginId = 5;
    std::strcpy(d.address, "10.1.2.3");
    for (int i = 0; i < 64; ++i) {
      d.channels[i].deviceIndex = 2;
      d.channels[i].channelIndex = i;
      std::snprintf(d.channels[i].name, sizeof(d.channels[i].name), "Camera%d", i + 1);
    }
  }
  // Sends a record the whole way, through CopyAlarm at its exact size and then ProcAlarm for
  // device 2. The time is fixed at 2009-03-05 14:25:01, because it becomes part of picture file
  // names.
  template <typename R>
  client::AlarmEffects proc(LONG command, const R& r) {
    Copy c(command, &r, sizeof(r));
    EXPECT_NE(c.data, nullptr);
    return client::ProcAlarm(2, command, c.data, recordtest::at(2009, 3, 5, 14, 25, 1));
  }
};

TEST_F(Alarms, OnlyRecordsOfTheirKindsLengthAreCopied) {
  // The lengths are written out as numbers to pin the record layouts. 0x1102 uses sizeof because
  // its record holds a pointer, whose width depends on the platform.
  const std::pair<LONG, size_t> kinds[] = {
      {0x1100, 216}, {0x4000, 268}, {0x1102, sizeof(MVNET_VCA_RULE_ALARM)}, {0x1103, 344},
      {0x1500, 88},  {0x4001, 12448}, {0x4002, 14496}};
  // Larger than the longest record plus one byte, so the oversized attempts still lie inside the
  // buffer.
  std::vector<char> buf(20000, 0);
  for (auto [command, size] : kinds) {
    SCOPED_TRACE(command);
    EXPECT_EQ(client::AlarmRecordLength(command), size);
    for (size_t len : {size - 1, size + 1, size_t{0}}) {
      Copy c(command, buf.data(), len);
      EXPECT_EQ(c.data, nullptr) << len;
    }
    // All bytes are zero here, so the analysis record announces no picture and its null pointer is
    // accepted.
    Copy ok(command, buf.data(), size);
    EXPECT_NE(ok.data, nullptr);
  }
  // 216 is a valid length for 0x1100, so the refusal comes from the unknown command alone.
  Copy unknown(0x1234, buf.data(), 216);
  EXPECT_EQ(unknown.data, nullptr);
  Copy none(0x1100, nullptr, 216);
  EXPECT_EQ(none.data, nullptr);

  // An analysis picture: copied with the record, bounded, and present when its length says so.
  uint8_t jpeg[4] = {0xFF, 0xD8, 0xFF, 0xD9};
  MVNET_VCA_RULE_ALARM r{};
  r.pictureLength = sizeof(jpeg);
  r.picture = jpeg;
  {
    Copy c(0x1102, &r, sizeof(r));
    ASSERT_NE(c.data, nullptr);
    auto* copied = reinterpret_cast<MVNET_VCA_RULE_ALARM*>(c.data);
    // The picture must have its own memory, because the caller's buffer need not outlive the call.
    EXPECT_NE(copied->picture, jpeg);
    EXPECT_EQ(std::memcmp(copied->picture, jpeg, 4), 0);
  }
  r.picture = nullptr;
  // Four bytes are announced but the pointer is null, so the whole record is refused.
  EXPECT_EQ(Copy(0x1102, &r, sizeof(r)).data, nullptr);
  r.picture = jpeg;
  // The pointer is valid again, which leaves the length as the sole reason to refuse. That has to
  // happen before any copying, as jpeg holds just 4 bytes.
  r.pictureLength = client::kMaxAlarmPicture + 1;
  EXPECT_EQ(Copy(0x1102, &r, sizeof(r)).data, nullptr);
}

// Runs each alarm type through both record forms, 0x4000 and the older 0x1100. The expected texts
// are kept apart because they differ in places, for instance by a colon for types 1 and 2.
TEST_F(Alarms, AlarmTypesGiveTheirLines) {
  // channels, disks and relate list the zero-based entries to set to 1; v30 and old are the lines
  // expected from the newer and the older record.
  struct Case {
    int type;
    std::vector<int> channels, disks, relate;
    std::vector<std::string> v30, old;
  };
  // Type 5 gives one line per disk, and a different line when no disk is marked. For the unknown
  // type 9, the newer form also shows the value with its four bytes reversed: 0x09000000 is
  // 150994944.
  const Case cases[] = {
      {0, {}, {}, {0, 2}, {"开关量报警 报警输入4,触发通道录像: 1, 3,"}, {"开关量报警 报警输入4,触发通道录像: 1, 3,"}},
      {1, {}, {0, 2}, {}, {"硬盘满报警 HDD0  HDD2 "}, {"硬盘满报警: HDD0  HDD2 "}},
      {2, {0}, {}, {}, {"视频信号丢失报警 Camera1"}, {"视频信号丢失报警: Camera1"}},
      {3, {1, 3}, {}, {}, {"移动侦测报警 Camera2 Camera4"}, {"移动侦测报警 Camera2 Camera4"}},
      {4, {}, {1}, {}, {"硬盘未格式化报警 HDD1"}, {"硬盘未格式化报警 HDD1"}},
      {5, {}, {0, 3}, {}, {"读写硬盘出错HDD0 ", "读写硬盘出错HDD3 "}, {"读写硬盘出错HDD0 ", "读写硬盘出错HDD3 "}},
      {5, {}, {}, {}, {"未接硬盘出错报警"}, {"未接硬盘出错报警"}},
      {6, {5}, {}, {}, {"发生遮挡报警 Camera6"}, {"发生遮挡报警 Camera6"}},
      {7, {}, {}, {}, {"制式不匹配"}, {"制式不匹配"}},
      {8, {}, {}, {}, {"非法访问"}, {"非法访问"}},
      {9, {}, {}, {}, {"未知报警类型: 0x9-htonl150994944"}, {"未知报警类型: 0x9"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    MVNET_ALARMINFO_V30 v{};
    MVNET_ALARMINFO o{};
    v.alarmType = o.alarmType = c.type;
    // Input 3 is zero-based and appears as 4 in the text, just as related channels 0 and 2 appear
    // as 1 and 3.
    v.alarmInputNumber = o.alarmInputNumber = 3;
    for (int ch : c.channels) v.channel[ch] = 1, o.channel[ch] = 1;
    for (int dk : c.disks) v.diskNumber[dk] = 1, o.diskNumber[dk] = 1;
    for (int r : c.relate) v.alarmRelateChannel[r] = 1, o.alarmRelateChannel[r] = 1;
    EXPECT_EQ(proc(0x4000, v).lines, c.v30);
    EXPECT_EQ(proc(0x1100, o).lines, c.old);
  }
}

TEST_F(Alarms, AlarmInputNumbersAtTheEdgesOfTheirRange) {
  // The number is the device's word; the line shows it plus 1 without overflowing.
  for (auto [input, text] : {std::pair<int32_t, const char*>{INT32_MAX, "2147483648"},
                             {INT32_MIN, "-2147483647"}, {-1, "0"}}) {
    // alarmType stays 0, the alarm input, and no related channel is set, so nothing follows the
    // colon.
    MVNET_ALARMINFO_V30 v{};
    v.alarmInputNumber = input;
    EXPECT_EQ(proc(0x4000, v).lines,
              std::vector<std::string>{std::string("开关量报警 报警输入") + text + ",触发通道录像:"});
  }
}

TEST_F(Alarms, MotionOnTwoChannelsMarksBothAndTheDeviceOnce) {
  MVNET_ALARMINFO_V30 v{};
  v.alarmType = 3;
  v.channel[1] = v.channel[3] = 1;
  client::AlarmEffects fx = proc(0x4000, v);
  EXPECT_EQ(fx.lines, std::vector<std::string>{"移动侦测报警 Camera2 Camera4"});
  EXPECT_EQ(fx.channelStates, (std::vector<int>{1, 3}));
  EXPECT_TRUE(fx.postDeviceState);
  // The device carries one mark however many of its channels raise the alarm.
  EXPECT_EQ(g_DeviceTable[2].alarmState, 1);
  EXPECT_EQ(g_DeviceTable[2].channels[1].alarm, 1);
  EXPECT_EQ(g_DeviceTable[2].channels[3].alarm, 1);
  EXPECT_EQ(g_DeviceTable[2].channels[2].alarm, 0);
  // Again: the marks stand, nothing to post.
  fx = proc(0x4000, v);
  // Both results report changes of a mark, so a repeated alarm must leave them empty.
  EXPECT_TRUE(fx.channelStates.empty());
  EXPECT_FALSE(fx.postDeviceState);
}

TEST_F(Alarms, CountingCardAndIpParameterRecords) {
  MVNET_PDC_ALARM p{};
  p.mode = 0;
  p.channel = 2;
  std::memcpy(p.deviceIP, "10.1.2.3AAAAAAAA", 16);  // a full field without its end
  p.devicePort = 8000;
  p.deviceChannel = 2;
  p.leaveCount = 4;
  p.enterCount = 9;
  client::AlarmEffects fx = proc(0x1103, p);
  EXPECT_EQ(fx.lines, std::vector<std::string>{
                          "DevIP:[10.1.2.3AAAAAAAA]Port[8000]Channel[2]单帧:Channel[2]LeaveNum[4]EnterNum[9]"});
  // Channel 2 in the record is index 1, because numbering starts at startChannel.
  EXPECT_EQ(fx.channelStates, std::vector<int>{1});
  // A mode without a text of its own still gives one line, an empty one.
  p.mode = 7;
  EXPECT_EQ(proc(0x1103, p).lines, std::vector<std::string>{""});

  MVNET_TRADEINFO t{};
  std::memset(t.cardNumber, '7', sizeof(t.cardNumber));  // no end in the field
  // Reading must end at the field's 48 characters instead of running on into what follows.
  EXPECT_EQ(proc(0x1500, t).lines, std::vector<std::string>{"收到卡号信息" + std::string(48, '7')});

  auto ip = std::make_unique<MVNET_IPPARA_ALARM_V31>();
  *ip = MVNET_IPPARA_ALARM_V31{};
  fx = proc(0x4002, *ip);
  // An all-zero push equals the freshly reset configuration. The line is logged all the same; the
  // flag alone tells whether something changed.
  EXPECT_FALSE(fx.ipParamsChanged);  // the same as kept
  EXPECT_EQ(fx.lines, std::vector<std::string>{"ip parameter v31 is channged!"});
  ip->channels[0].ipDeviceNumber = 1;
  ip->alarmInputs[5].ipDeviceNumber = 1;
  std::strcpy(ip->devices[0].ipAddress, "10.9.9.9");
  fx = proc(0x4002, *ip);
  EXPECT_TRUE(fx.ipParamsChanged);
  EXPECT_STREQ(g_DeviceTable[2].ipParaCfg.devices[0].ipAddress, "10.9.9.9");
  EXPECT_EQ(g_DeviceTable[2].ipParaCfg.channels[0].ipDeviceNumber, 1);
  // One push feeds two places: channels and devices go to ipParaCfg, alarm inputs to ipAlarmInCfg.
  EXPECT_EQ(g_DeviceTable[2].ipAlarmInCfg.inputs[5].ipDeviceNumber, 1);

  // The older form: an unchanged entry loses its domain name; a changed one is carried over.
  auto old = std::make_unique<MVNET_IPPARA_ALARM>();
  *old = MVNET_IPPARA_ALARM{};
  // Matches the older record to what the previous push left behind, so that the comparison finds
  // no difference.
  std::memcpy(old->channels, ip->channels, sizeof(old->channels));
  old->devices[0].enable = 0;
  std::strcpy(old->devices[0].ipAddress, "10.9.9.9");
  std::strcpy(g_DeviceTable[2].ipParaCfg.devices[0].domainName, "cam.example");
  fx = proc(0x4001, *old);
  EXPECT_FALSE(fx.ipParamsChanged);
  // The domain name is cleared even though no change is reported.
  EXPECT_STREQ(g_DeviceTable[2].ipParaCfg.devices[0].domainName, "");
  EXPECT_EQ(fx.lines, std::vector<std::string>{"ip parameter is channged!"});
  old->devices[1].enable = 1;
  old->devices[1].port = 8001;
  fx = proc(0x4001, *old);
  EXPECT_TRUE(fx.ipParamsChanged);
  // The older record's enable arrives in the kept configuration as inUse.
  EXPECT_EQ(g_DeviceTable[2].ipParaCfg.devices[1].inUse, 1);
  EXPECT_EQ(g_DeviceTable[2].ipParaCfg.devices[1].port, 8001);
}

TEST_F(Alarms, AnalysisPicturesStayInTheirFolder) {
  recordtest::TempRoot root;
  // Maps drive C to a temporary folder, so the Windows paths under test end up there.
  win::drives::set('C', root.path().string());
  fs::create_directories(root.path() / "Picture");
  std::strcpy(LOCAL_SETTINGS.pictureDir, "C:\\Picture");
  uint8_t jpeg[5] = {0xFF, 0xD8, 1, 0xFF, 0xD9};
  MVNET_VCA_RULE_ALARM r{};
  r.channel = 3;
  r.ruleId = 2;
  r.targetId = 17;
  r.relativeTime = 99;
  std::strcpy(r.deviceIP, "10.1.2.3");
  // Path separators, a colon and parent steps in a name supplied by the device. The log line keeps
  // them as they are; in the file name each backslash, slash and colon becomes an underscore while
  // the dots stay.
  std::strcpy(r.ruleName, "..\\..\\..\\evil/x:y");
  r.pictureLength = sizeof(jpeg);
  r.picture = jpeg;
  // The counter is global and selects the numbered folder, so it is set to make [1] predictable.
  client::SetAlarmPictureCounter(0);
  client::AlarmEffects fx = proc(0x1102, r);
  EXPECT_EQ(fx.lines, std::vector<std::string>{
                          "DevIP:[10.1.2.3]TargetID[17]RuleID[2]RuleName[..\\..\\..\\evil/x:y]"
                          "RelativeTime[99]AbsTime[0] piclen[5]"});
  EXPECT_EQ(fx.channelStates, std::vector<int>{2});
  // The name is built from the local time down to milliseconds, the target, the cleaned rule name
  // and the relative time 99.
  EXPECT_EQ(fx.picturePath,
            "C:\\Picture\\10.1.2.3[1]\\LocalTime[20090305142501000]TargetID[17]"
            "RuleName[.._.._.._evil_x_y][99].jpg");
  std::vector<fs::path> files;
  // Searches the whole root, not just the expected folder, so a picture that strayed elsewhere
  // below it would raise the count.
  for (auto& e : fs::recursive_directory_iterator(root.path()))
    if (e.is_regular_file()) files.push_back(e.path());
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(files[0].parent_path(), root.path() / "Picture" / "10.1.2.3[1]");
  EXPECT_EQ(fs::file_size(files[0]), sizeof(jpeg));

  // The 1,001st picture goes to the next folder.
  client::SetAlarmPictureCounter(1000);
  fx = proc(0x1102, r);
  EXPECT_NE(fx.picturePath.find("\\10.1.2.3[2]\\"), std::string::npos);
  EXPECT_TRUE(fs::is_directory(root.path() / "Picture" / "10.1.2.3[2]"));
  win::drives::reload();
}

// Records what the exception handling did.
class FakeExceptionHost : public client::ExceptionHost {
 public:
  void log(int d, int level, const std::string& text) override {
    done.push_back("log " + std::to_string(d) + " " + std::to_string(level) + " " + text);
  }
  int windowOfLiveHandle(LONG handle) override { return handle == 40 ? 7 : -1; }
  void windowLog(int w, int level, const std::string& text) override {
    done.push_back("window " + std::to_string(w) + " " + std::to_string(level) + " " + text);
  }
  bool windowRecords(int) override { return recording; }
  void stopWindowRecord(int w) override { done.push_back("stop record " + std::to_string(w)); }
  void stopWindowPreview(int w) override { done.push_back("stop preview " + std::to_string(w)); }
  bool stopVoiceCom(LONG h) override {
    done.push_back("stop voice " + std::to_string(h));
    return voiceStops;
  }
  void stopPassiveDecode(LONG h) override { done.push_back("stop decode " + std::to_string(h)); }
  void recordWriteFailed(int w) override { done.push_back("write failed " + std::to_string(w)); }
  bool recording = true;
  bool voiceStops = true;
  std::vector<std::string> done;
};

TEST_F(Alarms, EachExceptionTypeDoesWhatItsRowSays) {
  // The three handles differ, so a match with the wrong kind of handle would be noticed.
  g_DeviceTable[2].alarmHandle = 11;
  g_DeviceTable[2].serialHandle = 12;
  g_DeviceTable[2].voiceTalkHandles[1] = 13;
  using V = std::vector<std::string>;
  // Each row gives the exception type, the login and handle reported with it, and the exact
  // actions expected. Login 9 belongs to no device and shows as -1. Some lines print the type in
  // decimal, so 32769 is 0x8001.
  const struct {
    DWORD type;
    LONG login, handle;
    V done;
  } cases[] = {
      {0x8000, 5, 5, {"log 2 2 EXCEPTION_EXCHANGE"}},
      {0x8001, 5, 13, {"log 2 2 AUDIOEXCHANGE mr dev[2]exception[32769]", "stop voice 13",
                       "log 2 1 MVNET_StopVoiceCom audioindex[1]"}},
      {0x8002, 5, 11, {"log 2 2 alarm fortify exception!"}},
      {0x8002, 5, 99, {"log 2 2 ALARM dev[2]exception[32770]"}},
      {0x8003, 5, 40, {"window 7 2 preview exception!", "stop record 7", "stop preview 7"}},
      {0x8003, 9, 41, {"log -1 2 PREVIEW dev[-1]exception[32771]"}},
      {0x8004, 5, 12, {"log 2 2 serial transparent exception!!"}},
      {0x8004, 5, 99, {"log 2 2 EXCEPTION_SERIAL dev[2]"}},
      {0x8005, 5, 40, {"window 7 1 preview reconneting!"}},
      {0x8005, 5, 41, {"log 2 2 preview RECONNECT dev[2]"}},
      {0x8006, 5, 11, {"log 2 1 alarm Fortify reconnecting!!"}},
      {0x8006, 5, 99, {"log 2 2 ALARMRECONNECT dev[2]"}},
      {0x8007, 5, 12, {"log 2 1 serial transparent reconnecting!"}},
      {0x8007, 9, 12, {"log -1 1 SERIALRECONNECT dev[-1]exception[0x8007]"}},
      {0x8008, 5, 12, {"log 2 1 EXCEPTION_SERIALRECONSUCCESS dev[2]"}},
      {0x8010, 5, 3, {"log 2 2 EXCEPTION_PLAYBACK dev[2] exception[0x8010]"}},
      {0x8011, 5, 3, {"log 2 2 EXCEPTION_DISKFMT dev[2]DISKFMT exception[0x8011]"}},
      {0x8012, 5, 3, {"stop decode 3"}},
      {0x8013, 5, 40, {"window 7 2 local record write failed", "write failed 7"}},
      {0x8013, 5, 41, {"log 2 2 SAVEFAILED dev[2] handle[41]"}},
      {0x8099, 5, 3, {"log 2 2 else exception dev[2]exception[0x8099]"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.type << " handle " << std::dec << c.handle);
    // A new host for each row starts with an empty list, while changes to the device table carry
    // over.
    FakeExceptionHost host;
    client::HandleSdkException(c.type, c.login, c.handle, host);
    EXPECT_EQ(host.done, c.done);
  }
  // A voice talk that was stopped has its handle set to -1 in the device's slot.
  EXPECT_EQ(g_DeviceTable[2].voiceTalkHandles[1], -1);

  // A preview exception of a window that does not record stops only the preview; a voice talk
  // that cannot be stopped keeps its handle; the talk dialog's own talk is only logged.
  FakeExceptionHost host;
  host.recording = false;
  client::HandleSdkException(0x8003, 5, 40, host);
  EXPECT_EQ(host.done, (V{"window 7 2 preview exception!", "stop preview 7"}));
  host.done.clear();
  host.voiceStops = false;
  g_DeviceTable[2].voiceTalkHandles[0] = 14;
  client::HandleSdkException(0x8001, 5, 14, host);
  // The text is the same as on success; the level, 2 instead of 1, marks the failure.
  EXPECT_EQ(host.done.back(), "log 2 2 MVNET_StopVoiceCom audioindex[0]");
  EXPECT_EQ(g_DeviceTable[2].voiceTalkHandles[0], 14);
  host.done.clear();
  // Slot 0 still holds 14 as well, so this shows that the dialog's handle is checked before the
  // device's slots.
  g_lVoiceComHandle = 14;
  client::HandleSdkException(0x8001, 5, 14, host);
  EXPECT_EQ(host.done, V{"log 2 2 EXCEPTION_AUDIOEXCHANGE vt dev[2]"});
  // Put back because the variable is global and outlives this test.
  g_lVoiceComHandle = -1;
}

TEST_F(Alarms, IpParameterPushesOnlyFromTheLoggedInDevice) {
  MVNET_ALARMER a{};
  std::strcpy(a.deviceIP, "10.1.2.3");
  a.loginId = -1;  // through the listener: the address is the connection's peer
  EXPECT_EQ(client::FindAlarmDevice(a), 2);
  EXPECT_TRUE(client::AcceptIpParamPush(a, 2));
  a.loginId = 5;  // its own arming channel
  EXPECT_TRUE(client::AcceptIpParamPush(a, 2));
  a.loginId = 6;  // the arming channel of another login
  EXPECT_FALSE(client::AcceptIpParamPush(a, 2));
  // With the device logged out, a matching address is no longer enough.
  g_DeviceTable[2].loginId = -1;
  a.loginId = -1;
  EXPECT_FALSE(client::AcceptIpParamPush(a, 2));
  std::memset(a.deviceIP, '1', sizeof(a.deviceIP));  // no end in the field
  // An address that fills its field without a terminator matches no device.
  EXPECT_EQ(client::FindAlarmDevice(a), -1);
}

}  // namespace
