/*
 * Turns alarm records pushed by a device into changes of the device table and a list of effects,
 * and answers SDK exceptions through a host interface. An incoming record is first checked and
 * copied to the heap by CopyAlarm, then read by ProcAlarm, and the copy is released with
 * FreeAlarmCopy. ProcAlarm touches no window: log lines, channel states and the saved picture's
 * path go back to the caller in AlarmEffects. HandleSdkException is a separate path that finds the
 * device or window behind a login or handle and logs or stops what broke. Both paths work on
 * g_DeviceTable.
 */
#include <shell/alarm_proc.h>

#include <shell/client_helpers.h>
#include <shell/client_records.h>
#include <shell/log_writer.h>

#include <win/files.h>

#include <arpa/inet.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <new>

// -1 means that no such voice handle is set; HandleSdkException then looks for a failed voice
// handle in the device table instead.
LONG g_lVoiceComHandle = -1;

namespace client {

namespace {

// Number of the next alarm picture. It runs across devices and picks the picture folder, see
// analysisAlarm.
int gPictureCounter = 0;

// Text of a fixed-width record field. Such a field may fill its array without a terminator, so the
// read is bounded by the array size.
template <size_t N>
std::string field(const char (&text)[N]) {
  return std::string(text, strnlen(text, N));
}

// Returns the selected text as a string. It passes through a 256-byte buffer, so keep the literals
// given here shorter than that.
std::string lang(const char* chinese, const char* english) {
  char text[256];
  SelectLangText(text, chinese, english);
  return text;
}

// Channel numbers worked out from a record can fall outside the table, so they are tested here
// before they index dev.channels.
bool validChannel(int c) { return c >= 0 && c < MAX_CHANNELS; }

// Marks a channel as alarmed; WM_CHANNEL_STATE only when the mark is new.
void markChannel(DEVICE_RECORD& dev, int c, AlarmEffects& fx) {
  if (!validChannel(c)) return;
  // The old mark has to be tested before it is set below; in the other order no channel would
  // count as new.
  if (!dev.channels[c].alarm) fx.channelStates.push_back(c);
  dev.channels[c].alarm = 1;
}

// The alarm records of 0x1100 (int32 flags, 16 per list) and 0x4000 (byte flags), read alike.
struct AlarmLists {
  int32_t type, input;
  bool v30;
  // The three lists are borrowed from the record that ProcAlarm holds on its stack, so an
  // AlarmLists must not outlive that call.
  const void* relate;
  const void* channels;
  const void* disks;
  int channelCount, diskCount;
  // The flag width follows v30: entry 3 is byte 3 of a V30 list, but bytes 12 to 15 of the older
  // one. The caller keeps i below the matching count.
  bool flag(const void* list, int i) const {
    return v30 ? static_cast<const uint8_t*>(list)[i] != 0
               : static_cast<const int32_t*>(list)[i] != 0;
  }
};

// Builds the log text of an alarm by its type and marks the channels named by types 2, 3, 6 and 7.
// Each type gives one line, pushed at the end, except type 5, which pushes its own lines and
// returns early.
void alarmText(DEVICE_RECORD& dev, const AlarmLists& a, AlarmEffects& fx) {
  std::string s;
  auto appendChannels = [&] {
    for (int i = 0; i < a.channelCount; ++i) {
      if (!a.flag(a.channels, i)) continue;
      markChannel(dev, i, fx);
      s += " " + field(dev.channels[i].name);
    }
  };
  auto appendDisks = [&](const char* fmt) {
    for (int i = 0; i < a.diskCount; ++i)
      if (a.flag(a.disks, i)) s += FormatText(fmt, i);
  };
  switch (a.type) {
    case 0:
      // The input number is the device's word: any 32-bit value, widened before the + 1.
      s = lang("开关量报警 报警输入", "Switch alarm input") + std::to_string(int64_t{a.input} + 1);
      s += a.v30 ? lang(",触发通道录像:", "Invoke record Channel:")
                 : lang(",触发通道录像:", ", Invoke record Channel:");
      // Related channels are listed by device number and not marked as alarmed: with startChannel
      // 1, entry 0 prints as 1.
      for (int i = 0; i < a.channelCount; ++i)
        if (a.flag(a.relate, i)) s += FormatText(" %d,", dev.startChannel + i);
      break;
    case 1:
      s = a.v30 ? lang("硬盘满报警", "HD is full:") : lang("硬盘满报警:", "HDD is Full:");
      appendDisks(" HDD%d ");
      break;
    case 2:
      s = a.v30 ? lang("视频信号丢失报警", "The signal lost")
                : lang("视频信号丢失报警:", "The video signal lost:");
      appendChannels();
      break;
    case 3:
      s = lang("移动侦测报警", "motion detection");
      appendChannels();
      break;
    case 4:
      s = a.v30 ? lang("硬盘未格式化报警", "not formatted")
                : lang("硬盘未格式化报警", "HDD not formatted:");
      appendDisks(" HDD%d");
      break;
    // A disk error gives one line for each flagged disk, or a single fallback line when no disk is
    // flagged.
    case 5: {
      bool any = false;
      for (int i = 0; i < a.diskCount; ++i) {
        if (!a.flag(a.disks, i)) continue;
        any = true;
        fx.lines.push_back(lang("读写硬盘出错", "failed to read and write HDD") +
                           FormatText("HDD%d ", i));
      }
      if (!any) fx.lines.push_back(a.v30 ? lang("未接硬盘出错报警", "No HDD")
                                         : lang("未接硬盘出错报警", "no HDD"));
      // Leaves before the common push below, which would add an empty line after the disk lines.
      return;
    }
    case 6:
      s = lang("发生遮挡报警", "Mask alarm");
      appendChannels();
      break;
    case 7:
      s = lang("制式不匹配", "input and output video standard not match");
      appendChannels();
      break;
    case 8:
      s = lang("非法访问", "illegal access");
      break;
    default:
      s = lang("未知报警类型:", "Unknown Alarm Type:");
      // The V30 form also prints the type in network byte order: on a little-endian host type 9
      // gives 0x9 and 150994944 (9 shifted left by 24 bits).
      if (a.v30)
        s += FormatText(" 0x%x-htonl%d", static_cast<unsigned>(a.type),
                    static_cast<int>(htonl(static_cast<uint32_t>(a.type))));
      else
        s += FormatText(" 0x%x", static_cast<unsigned>(a.type));
      break;
  }
  fx.lines.push_back(s);
}

// Logs a rule alarm, adds debug lines for its target and event data, and saves the picture if
// there is one. The record must come from CopyAlarm, because r.picture is read here and has to
// point into that same block.
void analysisAlarm(int d, const MVNET_VCA_RULE_ALARM& r, const SYSTEMTIME& now,
                   AlarmEffects& fx) {
  DEVICE_RECORD& dev = g_DeviceTable[d];
  // The device numbers its channels from startChannel, the table from 0: channel 33 with
  // startChannel 33 is entry 0.
  int c = static_cast<int>(r.channel) - dev.startChannel;
  if (validChannel(c)) {
    dev.channels[c].alarm = 1;
    // Pushed even if the channel was marked before, unlike in markChannel, so each rule alarm on a
    // valid channel reports its state.
    fx.channelStates.push_back(c);
  }
  const std::string ip = field(r.deviceIP), rule = field(r.ruleName);
  fx.lines.push_back(FormatText("DevIP:[%s]TargetID[%d]RuleID[%d]RuleName[%s]RelativeTime[%d]"
                            "AbsTime[%d] piclen[%d]",
                            ip.c_str(), r.targetId, r.ruleId, rule.c_str(), r.relativeTime,
                            r.absoluteTime, static_cast<int>(r.pictureLength)));
  fx.debugLines.push_back(FormatText("\nNET_VCA_DEV_INFO：DevIP[%s]Port[%d]Channel[%d]\n", ip.c_str(),
                                 r.devicePort, r.channel));
  fx.debugLines.push_back(FormatText("MVNET_VCA_TARGET_INFO:ID[%d]RECT[%f][%f][%f][%f]\n", r.targetId,
                                 r.targetRect[0], r.targetRect[1], r.targetRect[2],
                                 r.targetRect[3]));
  // eventParam is raw bytes whose layout depends on eventType. The values are copied out with
  // memcpy, which needs no alignment and breaks no aliasing rule.
  auto f32 = [&](size_t at) {
    float v;
    std::memcpy(&v, r.eventParam + at, 4);
    return static_cast<double>(v);
  };
  auto i32 = [&](size_t at) {
    int32_t v;
    std::memcpy(&v, r.eventParam + at, 4);
    return v;
  };
  switch (r.eventType) {
    // Layout of this event: four floats for the two end points at bytes 0 to 15, an int32
    // direction at 16 and one sensitivity byte at 20.
    case 1:
      fx.debugLines.push_back(FormatText(
          "VCA_TRAVERSE_PLANE:struRul:strart[%f][%f]end[%f][%f]\ndwCrossDirection:[%d]"
          "bySensitivity[%d]\n",
          f32(0), f32(4), f32(8), f32(12), i32(16), r.eventParam[20]));
      break;
    // These events share one layout: an int32 point count at byte 0, then x and y floats, 8 bytes
    // a point, from byte 4.
    case 2: case 4: case 8: case 16: case 32: case 64: case 128: case 256: {
      int points = i32(0);
      // The count comes from the device and drives the reads below, so it is held to 0..10. With
      // 10 points the last float read starts at 8 + 9 * 8 = 80 and ends at byte 83.
      if (points < 0) points = 0;
      if (points > 10) points = 10;
      std::string s;
      for (int p = 0; p < points; ++p)
        s += FormatText("[%f][%f]", f32(4 + p * 8), f32(8 + p * 8));
      fx.debugLines.push_back(s + "\n");
      break;
    }
    default:
      break;
  }
  if (r.pictureLength == 0 || !r.picture) return;
  // The number is used up even if the file is not written later. Pictures 0 to 999 go to the
  // folder ending in [1], picture 1000 to [2], since 1000 / 1000 + 1 = 2.
  const int n = gPictureCounter++;
  const std::string base = field(LOCAL_SETTINGS.pictureDir);
  // The address becomes part of a folder name, so separators and other reserved characters in it
  // are replaced first.
  const std::string folder =
      FormatText("%s\\%s[%d]", base.c_str(), SafeFileNamePart(dev.address, sizeof(dev.address)).c_str(),
             n / 1000 + 1);
  // The result is not checked because the folder usually exists already; if it is really missing,
  // opening the file fails and the picture is skipped.
  CreateDirectory(folder.c_str(), nullptr);
  const std::string path = FormatText(
      "%s\\LocalTime[%4.4d%2.2d%2.2d%2.2d%2.2d%2.2d%3.3d]TargetID[%d]RuleName[%s][%d].jpg",
      folder.c_str(), now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute, now.wSecond,
      now.wMilliseconds, r.targetId, SafeFileNamePart(r.ruleName, sizeof(r.ruleName)).c_str(),
      r.relativeTime);
  // The file must land in the folder made for it, whatever the texts held.
  auto hostFolder = win::toHostPath(folder);
  auto hostFile = win::toHostPath(path);
  // Both paths are normalised before they are compared, so dots or doubled separators do not make
  // equal folders look different. A path that has no host form is dropped as well.
  if (!hostFolder || !hostFile ||
      std::filesystem::path(*hostFile).parent_path().lexically_normal() !=
          std::filesystem::path(*hostFolder).lexically_normal())
    return;
  FILE* f = win::openFile(path, "wb");
  if (!f) return;  // a picture that cannot be written is skipped
  bool ok = std::fwrite(r.picture, 1, r.pictureLength, f) == r.pictureLength;
  // fclose stands on the left of && so that the file is closed after a short write too. Its result
  // counts because buffered data may fail to reach the disk only at this point.
  ok = std::fclose(f) == 0 && ok;
  // The path is reported only for a completely written picture; otherwise picturePath stays as it
  // was.
  if (ok) fx.picturePath = path;
}

// Logs the people-counting result: mode 0 holds the counts of a single frame, mode 1 those of a
// period with start and end time. The channel is marked as in analysisAlarm, on every record.
void countingAlarm(int d, const MVNET_PDC_ALARM& r, AlarmEffects& fx) {
  DEVICE_RECORD& dev = g_DeviceTable[d];
  int c = static_cast<int>(r.channel) - dev.startChannel;
  if (validChannel(c)) {
    dev.channels[c].alarm = 1;
    fx.channelStates.push_back(c);
  }
  const std::string ip = field(r.deviceIP);
  if (r.mode == 0) {
    fx.lines.push_back(FormatText("DevIP:[%s]Port[%d]Channel[%d]单帧:Channel[%d]LeaveNum[%d]EnterNum[%d]",
                              ip.c_str(), r.devicePort, r.deviceChannel, r.channel, r.leaveCount,
                              r.enterCount));
  } else if (r.mode == 1) {
    // Both times are six int32 values in the order year, month, day, hour, minute, second.
    const int32_t* s = r.startTime;
    const int32_t* e = r.endTime;
    fx.lines.push_back(FormatText(
        "DevIP:[%s]Port[%d]Channel[%d]:时间段:Start Y[%d]M[%d]D[%d]H[%d]M[%d]S[%d]  End "
        "Y[%d]M[%d]D[%d]H[%d]M[%d]S[%d]Channel[%d]LeaveNum[%d]EnterNum[%d]",
        ip.c_str(), r.devicePort, r.deviceChannel, s[0], s[1], s[2], s[3], s[4], s[5], e[0], e[1],
        e[2], e[3], e[4], e[5], r.channel, r.leaveCount, r.enterCount));
  } else {
    // Another mode still pushes one line, though an empty one, so each counting record yields
    // exactly one.
    fx.lines.push_back("");
  }
}

// Takes over the IP channel configuration pushed by a device. The analog, channel and device
// tables decide whether something changed; the alarm inputs and outputs are copied along with such
// a change. The log line is written in either case.
void ipParams(DEVICE_RECORD& dev, const MVNET_IPPARA_ALARM_V31& r, AlarmEffects& fx) {
  MVNET_IPPARACFG_V31& cfg = dev.ipParaCfg;
  bool changed = std::memcmp(cfg.analogEnable, r.analogEnable, sizeof(r.analogEnable)) != 0 ||
                 std::memcmp(cfg.channels, r.channels, sizeof(r.channels)) != 0 ||
                 std::memcmp(cfg.devices, r.devices, sizeof(r.devices)) != 0;
  if (changed) {
    std::memcpy(cfg.devices, r.devices, sizeof(r.devices));
    std::memcpy(cfg.analogEnable, r.analogEnable, sizeof(r.analogEnable));
    std::memcpy(cfg.channels, r.channels, sizeof(r.channels));
    std::memcpy(dev.ipAlarmInCfg.inputs, r.alarmInputs, sizeof(r.alarmInputs));
    std::memcpy(dev.ipAlarmOutCfg.outputs, r.alarmOutputs, sizeof(r.alarmOutputs));
    // Set only after the five tables are copied, so whoever acts on the flag finds the new values
    // in the device table.
    fx.ipParamsChanged = true;
  }
  fx.lines.push_back("ip parameter v31 is channged!");
}

// The same for the older record, whose device entries have another layout. They are therefore
// compared field by field and converted, not copied as a block.
void ipParamsOld(DEVICE_RECORD& dev, const MVNET_IPPARA_ALARM& r, AlarmEffects& fx) {
  MVNET_IPPARACFG_V31& cfg = dev.ipParaCfg;
  bool changed = std::memcmp(cfg.analogEnable, r.analogEnable, sizeof(r.analogEnable)) != 0 ||
                 std::memcmp(cfg.channels, r.channels, sizeof(r.channels)) != 0;
  for (int i = 0; i < 32; ++i) {
    const MVNET_IPDEVINFO_OLD& in = r.devices[i];
    MVNET_IPDEVINFO& kept = cfg.devices[i];
    // The enable fields are compared as truth values, because inUse is stored as 0 or 1 while the
    // record may hold another non-zero value.
    bool same = (in.enable != 0) == (kept.inUse != 0) && in.port == kept.port &&
                std::memcmp(in.userName, kept.userName, sizeof(in.userName)) == 0 &&
                std::memcmp(in.password, kept.password, sizeof(in.password)) == 0 &&
                std::memcmp(in.ipAddress, kept.ipAddress, sizeof(in.ipAddress)) == 0;
    // The older record has no domain name, so one left from a newer push is cleared. This alone
    // does not count as a change.
    if (same)
      std::memset(kept.domainName, 0, sizeof(kept.domainName));
    else
      changed = true;
  }
  if (changed) {
    // The older entry carries no protocol or domain name: those of the new form start empty.
    for (int i = 0; i < 32; ++i) {
      const MVNET_IPDEVINFO_OLD& in = r.devices[i];
      MVNET_IPDEVINFO& out = cfg.devices[i];
      // Resets the whole entry first, so that no field of the previous device survives where the
      // older record has nothing to put.
      out = MVNET_IPDEVINFO{};
      out.inUse = in.enable != 0;
      std::memcpy(out.userName, in.userName, sizeof(in.userName));
      std::memcpy(out.password, in.password, sizeof(in.password));
      std::memcpy(out.ipAddress, in.ipAddress, sizeof(in.ipAddress));
      std::memcpy(out.reserved2, in.ipv6, sizeof(in.ipv6));
      out.port = in.port;
    }
    std::memcpy(cfg.analogEnable, r.analogEnable, sizeof(r.analogEnable));
    std::memcpy(cfg.channels, r.channels, sizeof(r.channels));
    std::memcpy(dev.ipAlarmInCfg.inputs, r.alarmInputs, sizeof(r.alarmInputs));
    std::memcpy(dev.ipAlarmOutCfg.outputs, r.alarmOutputs, sizeof(r.alarmOutputs));
    fx.ipParamsChanged = true;
  }
  fx.lines.push_back("ip parameter is channged!");
}

}  // namespace

// Gives the exact size of a known record, 0 for an unknown command. CopyAlarm refuses what is 0
// here, so a new alarm kind needs a line here as well as a case in ProcAlarm.
size_t AlarmRecordLength(LONG command) {
  switch (command) {
    case MVNET_COMM_ALARM: return sizeof(MVNET_ALARMINFO);
    case MVNET_COMM_ALARM_V30: return sizeof(MVNET_ALARMINFO_V30);
    case MVNET_COMM_ALARM_RULE: return sizeof(MVNET_VCA_RULE_ALARM);
    case MVNET_COMM_ALARM_PDC: return sizeof(MVNET_PDC_ALARM);
    case MVNET_COMM_TRADEINFO: return sizeof(MVNET_TRADEINFO);
    case MVNET_COMM_IPCCFG: return sizeof(MVNET_IPPARA_ALARM);
    case MVNET_COMM_IPCCFG_V31: return sizeof(MVNET_IPPARA_ALARM_V31);
    default: return 0;
  }
}

// Finds the device by the address in the alarm, -1 when none matches. If two entries share an
// address, the lower index wins.
int FindAlarmDevice(const MVNET_ALARMER& alarmer) {
  const std::string ip = field(alarmer.deviceIP);
  // An empty address would match the first table entry without an address.
  if (ip.empty()) return -1;
  for (int i = 0; i < MAX_DEVICES; ++i)
    if (field(g_DeviceTable[i].address) == ip) return i;
  return -1;
}

// Decides whether a configuration push may change device d. The device must be logged in, and the
// alarm must carry either its login id or -1, which stands for no id: with loginId 3 in the table,
// -1 and 3 pass and 4 does not.
bool AcceptIpParamPush(const MVNET_ALARMER& alarmer, int d) {
  if (d < 0 || d >= MAX_DEVICES) return false;
  const LONG login = g_DeviceTable[d].loginId;
  if (login < 0) return false;
  return alarmer.loginId == -1 || alarmer.loginId == login;
}

// Copies a record so that it can be handled after the SDK's buffer is gone. Returns nullptr for an
// unknown command, a length that differs from the record's size, an unusable picture or lack of
// memory. The caller owns the result and releases it with FreeAlarmCopy.
char* CopyAlarm(LONG command, const char* buffer, DWORD length) {
  const size_t size = AlarmRecordLength(command);
  if (size == 0 || !buffer || length != size) return nullptr;
  if (command != MVNET_COMM_ALARM_RULE) {
    char* copy = new (std::nothrow) char[size];
    if (copy) std::memcpy(copy, buffer, size);
    return copy;
  }
  // Works on a local record because the buffer has no promised alignment, and because its picture
  // pointer has to be replaced before the record goes into the block.
  MVNET_VCA_RULE_ALARM rule;
  std::memcpy(&rule, buffer, sizeof(rule));
  // The limit is tested before the length enters the allocation size below.
  if (rule.pictureLength > kMaxAlarmPicture) return nullptr;
  if (rule.pictureLength > 0 && !rule.picture) return nullptr;
  // The record and its picture in one block, so that every copy is freed alike, whoever holds it.
  char* copy = new (std::nothrow) char[sizeof(rule) + rule.pictureLength];
  if (!copy) return nullptr;
  uint8_t* picture = rule.pictureLength > 0 ? reinterpret_cast<uint8_t*>(copy + sizeof(rule)) : nullptr;
  if (picture) std::memcpy(picture, rule.picture, rule.pictureLength);
  // Points at the picture inside the block, or to null without one. The pointer from the SDK would
  // dangle once its buffer is released.
  rule.picture = picture;
  std::memcpy(copy, &rule, sizeof(rule));
  return copy;
}

// Must stay delete[], matching the new char[] in CopyAlarm; a null pointer is allowed.
void FreeAlarmCopy(char* copy) { delete[] copy; }

// Applies one copied record to device d and returns what the caller has to show or post. The copy
// must have the length that belongs to the command, as CopyAlarm ensures, since it is not checked
// again. It is not freed here. A bad index or null copy gives empty effects.
AlarmEffects ProcAlarm(int d, LONG command, const char* copy, const SYSTEMTIME& now) {
  AlarmEffects fx;
  if (d < 0 || d >= MAX_DEVICES || !copy) return fx;
  DEVICE_RECORD& dev = g_DeviceTable[d];
  // Reports the device state only on the step from 0 to 1, so repeated alarms do not post it
  // again.
  auto markDevice = [&] {
    if (dev.alarmState == 0) {
      dev.alarmState = 1;
      fx.postDeviceState = true;
    }
  };
  switch (command) {
    case MVNET_COMM_ALARM: {
      MVNET_ALARMINFO r;
      std::memcpy(&r, copy, sizeof(r));
      markDevice();
      // The older record has 16 channels and 16 disks, with int32 flags.
      alarmText(dev, {r.alarmType, r.alarmInputNumber, false, r.alarmRelateChannel, r.channel,
                      r.diskNumber, 16, 16},
                fx);
      break;
    }
    case MVNET_COMM_ALARM_V30: {
      MVNET_ALARMINFO_V30 r;
      std::memcpy(&r, copy, sizeof(r));
      markDevice();
      // The V30 record has 64 channels and 33 disks, with byte flags.
      alarmText(dev, {r.alarmType, r.alarmInputNumber, true, r.alarmRelateChannel, r.channel,
                      r.diskNumber, 64, 33},
                fx);
      break;
    }
    case MVNET_COMM_ALARM_RULE:
      // Read in place, not copied to a local: storage from new char[] is aligned for such a
      // record, and the picture lies in the same block.
      analysisAlarm(d, *reinterpret_cast<const MVNET_VCA_RULE_ALARM*>(copy), now, fx);
      break;
    case MVNET_COMM_ALARM_PDC: {
      MVNET_PDC_ALARM r;
      std::memcpy(&r, copy, sizeof(r));
      countingAlarm(d, r, fx);
      break;
    }
    case MVNET_COMM_TRADEINFO: {
      MVNET_TRADEINFO r;
      std::memcpy(&r, copy, sizeof(r));
      fx.lines.push_back(lang("收到卡号信息", "receive trade card number") + field(r.cardNumber));
      break;
    }
    case MVNET_COMM_IPCCFG_V31: {
      // Held on the heap to keep this large record off the stack.
      auto r = std::make_unique<MVNET_IPPARA_ALARM_V31>();
      std::memcpy(r.get(), copy, sizeof(*r));
      ipParams(dev, *r, fx);
      break;
    }
    case MVNET_COMM_IPCCFG: {
      auto r = std::make_unique<MVNET_IPPARA_ALARM>();
      std::memcpy(r.get(), copy, sizeof(*r));
      ipParamsOld(dev, *r, fx);
      break;
    }
    default:
      break;
  }
  return fx;
}

// Sets the number of the next picture: after a call with 1000, saving continues in the folder
// ending in [2].
void SetAlarmPictureCounter(int value) { gPictureCounter = value; }

// Makes device text usable as one part of a file name: control characters and those reserved by
// Windows become '_', so "a/b:c" turns into "a_b_c". Bytes from 0x80 up pass unchanged, which
// keeps multi-byte text whole.
std::string SafeFileNamePart(const char* text, size_t width) {
  std::string s(text, strnlen(text, width));
  for (char& c : s) {
    unsigned char u = static_cast<unsigned char>(c);
    if (u < 0x20 || std::strchr("\\/:*?\"<>|", c)) c = '_';
  }
  return s;
}

// Logs an SDK exception and stops what it has broken. d is the device with this login, or -1 when
// there is none, and is then logged as -1.
void HandleSdkException(DWORD type, LONG loginId, LONG handle, ExceptionHost& host) {
  int d = -1;
  if (loginId >= 0)
    for (int i = 0; i < MAX_DEVICES; ++i)
      if (g_DeviceTable[i].loginId == loginId) {
        d = i;
        break;
      }
  // Finds the device that holds the handle in the given member. A negative handle is refused,
  // because it would match entries whose handle is unset.
  auto deviceWith = [&](int32_t DEVICE_RECORD::*member) {
    if (handle < 0) return -1;
    for (int i = 0; i < MAX_DEVICES; ++i)
      if (g_DeviceTable[i].*member == handle) return i;
    return -1;
  };
  switch (type) {
    case MVNET_EXCEPTION_EXCHANGE:
      host.log(d, LOG_LEVEL_SDK_FAIL, "EXCEPTION_EXCHANGE");
      break;
    case MVNET_EXCEPTION_AUDIOEXCHANGE:
      if (g_lVoiceComHandle == -1) {
        for (int i = 0; i < MAX_DEVICES; ++i) {
          DEVICE_RECORD& dev = g_DeviceTable[i];
          // A device has two voice talk slots, and the failed handle may sit in either.
          for (int a = 0; a < 2; ++a) {
            if (handle < 0 || dev.voiceTalkHandles[a] != handle) continue;
            host.log(i, LOG_LEVEL_SDK_FAIL, FormatText("AUDIOEXCHANGE mr dev[%d]exception[%d]", d,
                                                   static_cast<int>(type)));
            if (host.stopVoiceCom(handle)) {
              host.log(i, LOG_LEVEL_SDK_OK, FormatText("MVNET_StopVoiceCom audioindex[%d]", a));
              // Cleared only after a successful stop; after a failed one the handle stays in the
              // table.
              dev.voiceTalkHandles[a] = -1;
            } else {
              host.log(i, LOG_LEVEL_SDK_FAIL, FormatText("MVNET_StopVoiceCom audioindex[%d]", a));
            }
          }
        }
      } else if (g_lVoiceComHandle == handle) {
        host.log(d, LOG_LEVEL_SDK_FAIL, FormatText("EXCEPTION_AUDIOEXCHANGE vt dev[%d]", d));
      }
      break;
    case MVNET_EXCEPTION_ALARM: {
      int a = deviceWith(&DEVICE_RECORD::alarmHandle);
      if (a >= 0)
        host.log(a, LOG_LEVEL_SDK_FAIL, "alarm fortify exception!");
      else
        host.log(d, LOG_LEVEL_SDK_FAIL,
                 FormatText("ALARM dev[%d]exception[%d]", d, static_cast<int>(type)));
      break;
    }
    case MVNET_EXCEPTION_PREVIEW: {
      int w = handle >= 0 ? host.windowOfLiveHandle(handle) : -1;
      if (w >= 0) {
        host.windowLog(w, LOG_LEVEL_SDK_FAIL, "preview exception!");
        // The recording is stopped before the preview it belongs to.
        if (host.windowRecords(w)) host.stopWindowRecord(w);
        host.stopWindowPreview(w);
      } else {
        host.log(d, LOG_LEVEL_SDK_FAIL,
                 FormatText("PREVIEW dev[%d]exception[%d]", d, static_cast<int>(type)));
      }
      break;
    }
    case MVNET_EXCEPTION_SERIAL: {
      int s = deviceWith(&DEVICE_RECORD::serialHandle);
      if (s >= 0)
        host.log(s, LOG_LEVEL_SDK_FAIL, "serial transparent exception!!");
      else
        host.log(d, LOG_LEVEL_SDK_FAIL, FormatText("EXCEPTION_SERIAL dev[%d]", d));
      break;
    }
    case MVNET_EXCEPTION_RECONNECT: {
      // A reconnect is only logged; preview and recording of the window are left running.
      int w = handle >= 0 ? host.windowOfLiveHandle(handle) : -1;
      if (w >= 0)
        host.windowLog(w, LOG_LEVEL_SDK_OK, "preview reconneting!");
      else
        host.log(d, LOG_LEVEL_SDK_FAIL, FormatText("preview RECONNECT dev[%d]", d));
      break;
    }
    case MVNET_EXCEPTION_ALARMRECONNECT: {
      int a = deviceWith(&DEVICE_RECORD::alarmHandle);
      if (a >= 0)
        host.log(a, LOG_LEVEL_SDK_OK, "alarm Fortify reconnecting!!");
      else
        host.log(d, LOG_LEVEL_SDK_FAIL, FormatText("ALARMRECONNECT dev[%d]", d));
      break;
    }
    case MVNET_EXCEPTION_SERIALRECONNECT:
      if (d >= 0)
        host.log(d, LOG_LEVEL_SDK_OK, "serial transparent reconnecting!");
      else
        host.log(d, LOG_LEVEL_SDK_OK,
                 FormatText("SERIALRECONNECT dev[%d]exception[0x%x]", d, static_cast<unsigned>(type)));
      break;
    case MVNET_EXCEPTION_SERIALRECONSUCCESS:
      host.log(d, LOG_LEVEL_SDK_OK, FormatText("EXCEPTION_SERIALRECONSUCCESS dev[%d]", d));
      break;
    case MVNET_EXCEPTION_PLAYBACK:
      host.log(d, LOG_LEVEL_SDK_FAIL,
               FormatText("EXCEPTION_PLAYBACK dev[%d] exception[0x%x]", d, static_cast<unsigned>(type)));
      break;
    case MVNET_EXCEPTION_DISKFMT:
      host.log(d, LOG_LEVEL_SDK_FAIL, FormatText("EXCEPTION_DISKFMT dev[%d]DISKFMT exception[0x%x]", d,
                                             static_cast<unsigned>(type)));
      break;
    case MVNET_EXCEPTION_PASSIVEDECODE:
      host.stopPassiveDecode(handle);
      break;
    case MVNET_EXCEPTION_SAVEFAILED: {
      int w = handle >= 0 ? host.windowOfLiveHandle(handle) : -1;
      // A failed write matters only to a window that is still recording; otherwise the exception
      // is just logged.
      if (w >= 0 && host.windowRecords(w)) {
        host.windowLog(w, LOG_LEVEL_SDK_FAIL, "local record write failed");
        host.recordWriteFailed(w);
      } else {
        host.log(d, LOG_LEVEL_SDK_FAIL, FormatText("SAVEFAILED dev[%d] handle[%d]", d, static_cast<int>(handle)));
      }
      break;
    }
    default:
      host.log(d, LOG_LEVEL_SDK_FAIL,
               FormatText("else exception dev[%d]exception[0x%x]", d, static_cast<unsigned>(type)));
      break;
  }
}

}  // namespace client
