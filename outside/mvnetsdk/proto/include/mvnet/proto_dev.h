// Device control on the wire, beside the core messages of mvnet/proto.h: device requests on the
// session (commands, PTZ, queries), notices the device pushes on the session, and the arming and
// transparent-serial links. Numbers from 100 keep clear of the core message types.
//
// Arming: DeviceRequest op AlarmChanStart grants a token; the library opens a new connection whose
// first frame is AlarmAttach(token); the device answers with a Reply and then pushes ALARM frames
// (AlarmMsg, as to a listener) on it until either side closes it.
// Serial: op SerialStart grants a token; SerialAttach(token) opens the link; then SerialData frames
// go both ways.
#pragma once

#include <cstdint>

#include <mvnet/proto.h>

namespace mvnet::proto {

constexpr MsgType kDeviceRequest = static_cast<MsgType>(100);
constexpr MsgType kNotice = static_cast<MsgType>(101);  // device -> library, unsolicited
constexpr MsgType kAlarmAttach = static_cast<MsgType>(102);
constexpr MsgType kSerialAttach = static_cast<MsgType>(103);
constexpr MsgType kSerialData = static_cast<MsgType>(104);

// Numbers of device requests and link messages, one range per part so none is given twice:
// DeviceOp 1..39 (here), voice 40..49 (proto_voice.h), PTZ protocol list 50, files 60..69
// (proto_file.h), dome and keyword analysis 70..74, people counting 75..79, IP channels and
// disks 80..84, device tools (keys, time, configuration files, upgrade) 85..99, events and
// playback by time 150..154, the device log 155..159, decoders 200.. (proto_matrix.h); link
// messages 100..104 (here), voice 110..111, files 120..127, device tools 130..139.
enum class DeviceOp : uint32_t {
  Reboot = 1,
  ShutDown = 2,
  RestoreConfig = 3,
  StartRecord = 4,   // channel (0xffff all), arg0 record type
  StopRecord = 5,    // channel (0xffff all)
  WorkState = 6,     // out: DEVICE_WORK_STATE
  Ability = 7,       // arg0 ability type; in: the query; out: the ability record
  GetAlarmOut = 8,   // out: MVNET_ALARMOUTSTATUS_V30
  SetAlarmOut = 9,   // arg0 port (0xff all), arg1 value
  PtzControl = 10,   // channel, arg0 command, arg1 stop, arg2 speed (0 = default)
  PtzPreset = 11,    // channel, arg0 command, arg1 preset
  PtzCruise = 12,    // channel, arg0 command, arg1 route, arg2 point, arg3 input
  PtzTrack = 13,     // channel, arg0 command
  GetCruise = 14,    // channel, arg0 route; out: MVNET_CRUISE_RET
  TransPtz = 15,     // channel; in: the raw bytes
  SelZoomIn = 16,    // channel; in: SEL_ZOOM_FRAME
  AlarmChanStart = 17,  // out: StreamTokenMsg
  SerialStart = 18,     // arg0 serial type; out: StreamTokenMsg
  SendToSerial = 19,    // arg0 serial type, arg1 serial index; in: the bytes
  SendTo232 = 20,       // in: the bytes
  CaptureJpeg = 21,     // channel, arg0 size code, arg1 quality code; out: the JPEG file's
                        // bytes (kReplyUpTo: at most outSize)
  VcaRestartLib = 22,   // channel: the analysis channel
  GetTrackMode = 70,    // channel; out: MVNET_TRACK_MODE
  SetTrackMode = 71,    // channel; in: MVNET_TRACK_MODE
  GetBehaviorKey = 72,  // channel, arg0 key 0..255; out: the 32-bit value
  SetBehaviorKey = 73,  // channel, arg0 key 0..255, arg1 the value
  // Device tools (mvnet/tool_ops.h says what each carries).
  ClickKey = 85,
  LockPanel = 86,
  UnLockPanel = 87,
  GetConfigFile = 88,
  PutBegin = 89,
  PutChunk = 90,
  ApplyConfigFile = 91,
  StartUpgrade = 92,
  UpgradeState = 93,
  GetPtzProtocol = 50,  // out: PTZ_PROTOCOL_LIST
  GetIpcProtoList = 80,  // out: MVNET_IPC_PROTO_LIST
  FormatDisk = 81,       // arg0 disk number (0xff all); out: FormatJobMsg
  FormatProgress = 82,   // arg0 job; out: FormatProgressMsg
};

// Flags of DeviceRequestMsg::flags.
constexpr uint32_t kViaPreview = 1;  // a PTZ request made through a live stream's handle
constexpr uint32_t kReplyUpTo = 2;   // the reply data may be shorter than outSize

#pragma pack(push, 1)
struct DeviceRequestMsg {
  uint32_t op;
  int32_t channel;
  int32_t arg[4];
  uint32_t flags;
  uint32_t outSize;  // the reply data the caller takes (exactly this on success)
  uint32_t inSize;   // bytes that follow
};
static_assert(sizeof(DeviceRequestMsg) == 36);

struct NoticeMsg {
  uint32_t exceptionType;
  int32_t handle;  // as the device was told to give it
};
static_assert(sizeof(NoticeMsg) == 8);

struct SerialDataMsg {
  int32_t serialIndex;  // the port's channel (1 for RS-232)
  uint32_t length;      // bytes that follow
};
static_assert(sizeof(SerialDataMsg) == 8);

// A format job the device started, and where it stands.
struct FormatJobMsg {
  int32_t job;
};
static_assert(sizeof(FormatJobMsg) == 4);
struct FormatProgressMsg {
  int32_t currentDisk;
  int32_t position;  // 0..100
  int32_t state;     // 0 running, 1 done, 2 abnormal end
};
static_assert(sizeof(FormatProgressMsg) == 12);
#pragma pack(pop)

// Largest input of one device request and largest data of one serial frame.
constexpr uint32_t kMaxRequestInput = 4096;
constexpr uint32_t kMaxSerialData = 4096;

}  // namespace mvnet::proto
