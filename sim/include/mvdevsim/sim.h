// The device simulator: any number of virtual network devices in one process, each listening on
// its own loopback address and port and speaking the network library's protocol (mvnet/proto.h).
// Starts from a configuration file (mvdevsim) or inside a test on an ephemeral port.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include <videoenc/picture.h>

#include <mvdevsim/recordings.h>
#include <mvdevsim/events.h>
#include <mvdevsim/decoder.h>
#include <mvdevsim/people_counter.h>
#include <mvdevsim/device_log.h>

namespace mvdevsim {

struct UserAccount {
  std::string name;
  std::string password;
};

// A wireless access point a device sees: work mode 0 manage, 1 ad-hoc; security 0 none, 1 wep,
// 2 wpa-psk; signal strength in per cent; rate in Mbit/s.
struct AccessPoint {
  std::string ssid;  // at most 31 characters
  uint32_t mode = 0;
  uint32_t security = 0;
  uint32_t channel = 1;
  uint32_t strength = 0;
  uint32_t rate = 54;
};
constexpr size_t kMaxAccessPoints = 20;
// "SSID, MODE, SECURITY, CHANNEL, STRENGTH, RATE" (mode 0..1, security 0..2, channel 1..14,
// strength 0..100, rate 1..1000); nullopt when it is not one.
std::optional<AccessPoint> parseAccessPointLine(const std::string& value);

struct DeviceConfig {
  std::string address = "127.0.0.1";
  uint16_t port = 8000;  // 0 = ephemeral (tests)
  int deviceType = 0;
  std::string name;
  std::string serial;
  int analogChannels = 4;
  int startChannel = 1;
  int ipChannels = 0;
  int audioChannels = 1;
  int alarmIn = 0;
  int alarmOut = 0;
  int disks = 1;
  std::string multicast = "0.0.0.0";
  std::vector<UserAccount> users;
  // IP channels (numbers 1..ipChannels) the recorder reports as not connected, and those with no
  // IP device configured at all.
  std::vector<int> offlineIpChannels;
  std::vector<int> unconfiguredIpChannels;
  // Entries of the IP alarm-input (at most 128) and alarm-output (at most 64) records in use.
  int ipAlarmIn = 0;
  int ipAlarmOut = 0;
  // Clock time (seconds of the day) of every live stream's first picture; -1: the local time of
  // day when the stream starts.
  int64_t sceneStartSeconds = -1;
  // Channels whose live streams carry a watermark once a second (none by default, so streams and
  // recordings stay as they are).
  std::vector<int> watermarkChannels;
  // Serial ports (by serial index: 1 the RS-232 port, or an RS-485 channel) that send back what
  // they are sent.
  std::vector<int> serialEcho;
  // Analysers (types 40-42, 62-64, 66, 110): analysis channels (-1: as many as video channels,
  // at most 18), the channels of each analysis type (-1: all), rules per channel and the events
  // the channels may offer.
  int vcaChannels = -1;
  int vcaPlate = -1, vcaBasic = -1, vcaAdvanced = -1, vcaFull = -1, vcaAtm = -1;
  int vcaRules = 8;
  uint32_t vcaEventMask = 0xFFFFFFFF;
  // Record files ("record" lines); none: the default catalogue (defaultRecordings, today).
  std::vector<Recording> recordings;
  // Behaviour-analysis events the event search finds ("behaviour" lines).
  std::vector<BehaviourEvent> behaviours;
  // A decoder's outputs and timing (device types 4, 20, 27, 28, 102).
  DecoderConfig decoder;
  // The wireless access points the device sees ("accessPoint" lines; at most 20).
  std::vector<AccessPoint> accessPoints;
};

// The watermark a device's channel sends with picture `frame` of a scene that started at
// startSeconds of the day `dateWord` (years since 1984 << 16 | month << 8 | day).
std::vector<uint8_t> liveWatermarkFrame(const DeviceConfig& device, int deviceIndex, int channel, int frame,
                                        uint32_t startSeconds, uint32_t dateWord, uint32_t frameNumber);

// Live streams: the main stream is CIF, the sub stream QCIF, 25 pictures a second.
constexpr int kLiveFramesPerSecond = 25;
// Picture `frame` of a channel's live scene: the moving test scene (a loop of kLiveLoopFrames)
// with a caption box at the top left showing the channel's name (liveChannelName) and the scene's
// clock (liveClockText).
constexpr int kLiveLoopFrames = 10 * kLiveFramesPerSecond;
mv::videoenc::Picture livePicture(int channel, int width, int height, int frame,
                                  uint32_t startSeconds);
// Channel numbers from this one are named as IP channels.
constexpr int kFirstIpChannel = 33;
// "CAMERA 01" for channel 1, "IPCAMERA 01" for channel 33.
std::string liveChannelName(int channel);
// "HH:MM:SS" of picture `frame` of a scene that starts at startSeconds of the day.
std::string liveClockText(int frame, uint32_t startSeconds);

// --- Device control state the tests read (see Simulator's control block) ---
struct CruisePoint {
  int preset = 0;
  int dwell = 0;
  int speed = 0;
};
// One accepted PTZ request of a channel, in arrival order.
struct PtzAction {
  enum Kind { Control, Preset, Cruise, Track, Trans, SelZoom } kind = Control;
  int command = 0;
  int stop = 0;
  int speed = 0;   // Control: 0 = the default speed
  int value = 0;   // Preset: the preset; Cruise: the input
  int route = 0;
  int point = 0;
  bool viaPreview = false;  // sent through a live stream's handle
  std::vector<uint8_t> bytes;  // Trans: the raw bytes; SelZoom: the 20-byte frame
};
struct PtzState {
  int moving = 0;  // the continuous command now running, 0 = none
  int speed = 0;   // its speed (0 = default)
  std::vector<int> presets;  // presets set, ascending
  int lastGoto = 0;          // preset last gone to
  std::map<int, std::array<CruisePoint, 32>> routes;  // route -> points 1..32
  int runningRoute = -1;
  bool trackRecording = false;
  bool trackRecorded = false;
  bool trackRunning = false;
  std::vector<PtzAction> actions;  // the last 1000
  // A dome's position: moved by position writes, PTZ commands and selected-area zooms.
  int pan = 0, tilt = 0, zoom = 1;
};
// Bytes the client sent to a serial port.
struct SerialReceived {
  bool viaChannel = false;  // through a transparent channel (else a direct send)
  int serialType = 0;       // 1 RS-232, 2 RS-485
  int serialIndex = 0;
  std::vector<uint8_t> bytes;
};

// The last JPEG picture a device took on request.
struct JpegCapture {
  int32_t channel = 0;
  int sizeCode = 0;
  int qualityCode = 0;
  uint32_t sceneSeconds = 0;  // the scene's clock second pictured
  size_t bytes = 0;
};

// The firmware a device runs after an upgrade: the pack's fields and its payload's SHA-256
// (the payload is kept as bytes, never run).
struct FirmwareInstall {
  int installs = 0;
  uint32_t deviceType = 0, language = 0, version = 0, buildDate = 0;
  size_t payloadBytes = 0;
  std::array<uint8_t, 32> payloadSha256{};
};

// One configuration write a device was sent, as it came, with the status it was answered.
struct ConfigWrite {
  uint32_t command = 0;
  int32_t channel = 0;
  std::vector<uint8_t> bytes;
  uint32_t status = 0;
  std::string user;
};

struct SimConfig {
  std::vector<DeviceConfig> devices;
};

// What one live stream of a device sent (Simulator::keepSentLiveStreams), each block as it went
// on the wire and so as the library hands it to a data callback: the stream header (the
// MVNET_SYSHEAD block) and the stream's frames (its MVNET_STREAMDATA blocks) in order, each put
// here before it is sent.
struct SentLiveStream {
  int32_t channel = 0;
  bool sub = false;
  std::vector<uint8_t> header;
  std::vector<std::vector<uint8_t>> frames;  // the first ones, up to the number kept
  bool ended = false;                        // it sends no more
};

// Configuration text: one section per device ("[device...]"), "key = value" lines, '#' or ';'
// comments. Keys: address, port, type, name, serial, channels, startChannel, ipChannels,
// audioChannels, alarmIn, alarmOut, disks, multicast, user (repeatable, "name:password"),
// offlineIp and unconfiguredIp (comma-separated IP channel numbers), ipAlarmIn, ipAlarmOut,
// watermark (comma-separated channel numbers), serialEcho (comma-separated serial indexes);
// analysers: vcaChannels, vcaPlate, vcaBasic,
// vcaAdvanced, vcaFull, vcaAtm, vcaRules, vcaEvents;
// record (repeatable, see parseRecordLine); behaviour (repeatable, see parseBehaviourLine);
// accessPoint (repeatable, see parseAccessPointLine);
// a decoder's keys (mvdevsim/decoder.h).
std::optional<SimConfig> parseConfig(const std::string& text, std::string* error);
std::optional<SimConfig> loadConfig(const std::string& path, std::string* error);

// What a device was asked, in arrival order (for tests of the client's call order).
struct Event {
  enum Kind {
    LoginOk, LoginFailed, Logout, GetConfig, SetConfig, LinkClosed,
    RealPlay,      // a live stream asked for (channel; status)
    StreamEnded,   // a live stream stopped sending (channel)
    MakeKeyFrame,  // channel; status
    // Device control: command = the request's operation number (mvnet/proto_dev.h DeviceOp).
    DeviceRequest,
    AlarmChanOpened, AlarmChanClosed,  // an arming link attached / ended
    SerialOpened, SerialClosed,        // a transparent serial link attached / ended (command = type)
  } kind;
  std::string user;  // logins
  uint32_t command = 0;
  int32_t channel = 0;
  uint32_t status = 0;  // the library error number answered
};

class Simulator {
 public:
  explicit Simulator(SimConfig config);
  ~Simulator();
  Simulator(const Simulator&) = delete;
  Simulator& operator=(const Simulator&) = delete;

  // Binds every device's address and port and starts serving. False (and *error) when a device
  // cannot be bound; nothing is left running then.
  bool start(std::string* error = nullptr);
  void stop();

  size_t deviceCount() const;
  const DeviceConfig& device(size_t index) const;
  uint16_t port(size_t index) const;  // the bound port

  // --- control interface ---
  // A configuration record as the device holds it (empty for an unknown command or channel).
  std::vector<uint8_t> record(size_t index, uint32_t command, int32_t channel) const;
  bool setRecord(size_t index, uint32_t command, int32_t channel, std::span<const uint8_t> data);
  // The next request with this command (read or write number) fails with `error`.
  void failNext(size_t index, uint32_t command, uint32_t error);
  // Every login fails with `error` until cleared with 0.
  void setLoginFault(size_t index, uint32_t error);
  // Requests of logged-in sessions are answered only after this delay (0 = at once).
  void setReplyDelayMs(size_t index, int ms);
  // Breaks every open link of the device: the library reports an exchange exception (and makes
  // its links again, the device being still there).
  void dropLinks(size_t index);
  // Takes the device off the network, as a power cut or a pulled cable does: every link breaks
  // and connections are turned away until restoreDevice.
  void dropDevice(size_t index);
  void restoreDevice(size_t index);
  // Pushes an alarm to a listener, as a device configured to report to a host does: connecting
  // from the device's own address, as pushAlarmTo.
  bool sendAlarm(size_t index, const std::string& host, uint16_t port, int32_t command,
                 std::span<const uint8_t> data);
  int openLinks(size_t index) const;
  // Live streams now sending.
  int liveStreams(size_t index) const;
  // The live streams of the device that start from now on keep what they send: the header and
  // the first `frames` frames of each (0, the start: nothing is kept). The last
  // kSentLiveStreamsKept streams are kept, in the order they started.
  static constexpr size_t kSentLiveStreamsKept = 16;
  void keepSentLiveStreams(size_t index, size_t frames);
  std::vector<SentLiveStream> sentLiveStreams(size_t index) const;
  // While held, a live stream of the device that is attached (and so among liveStreams) sends
  // nothing, not even its header, until the hold is lifted; then it starts as it would have: so a
  // test can have a client's data callback registered before its stream's first block comes.
  void holdLiveStreams(size_t index, bool hold);
  // Main streams of the device that start from now on are sent at the sub stream's picture size
  // (QCIF), as after the channel's resolution was lowered.
  void setSmallMainStreams(size_t index, bool small);
  // The address-resolution server: answers a device name or serial number with the device's
  // address and bound port. Listens on 127.0.0.1:port (0 = ephemeral); returns the bound port, or 0
  // when it cannot listen. Stopped by stop(). Must be called after start().
  uint16_t startResolveServer(uint16_t port = 0);
  std::vector<Event> events(size_t index) const;
  void clearEvents(size_t index);
  // Waits up to timeoutMs until the device holds at least `count` events.
  bool waitForEvents(size_t index, size_t count, int timeoutMs) const;

  // --- alarms, exceptions, device commands, PTZ and serial links ---
  // Pushes one alarm (the record's bytes as they go on the wire) over every arming link of the
  // device; returns the number of links it went on.
  int pushAlarm(size_t index, int32_t command, std::span<const uint8_t> data);
  // Pushes one alarm to a listener, connecting from the device's own address. claimedIP: the
  // address text the device writes into its alarmer (empty = its real address).
  bool pushAlarmTo(size_t index, const std::string& host, uint16_t port, int32_t command,
                   std::span<const uint8_t> data, const std::string& claimedIP = {});
  int armedLinks(size_t index) const;
  bool waitForArmedLinks(size_t index, int count, int timeoutMs) const;
  // Tells every logged-in session of the device to raise exception `type` with `handle`;
  // returns the number of sessions told.
  int raiseException(size_t index, uint32_t type, int32_t handle);
  // Breaks links: the live streams of a device channel (-1 every channel), the arming links, the
  // serial links. Each returns the number of links broken.
  int dropPreview(size_t index, int32_t channel = -1);
  int dropAlarmLinks(size_t index);
  int dropSerialLinks(size_t index);
  // Power: a reboot keeps the device away for the restart delay (default 300 ms); a shut-down
  // device stays away until powerOn.
  bool isUp(size_t index) const;
  bool waitUntilUp(size_t index, int timeoutMs) const;
  void setRestartDelayMs(size_t index, int ms);
  void powerOn(size_t index);
  int reboots(size_t index) const;
  int shutdowns(size_t index) const;
  int restores(size_t index) const;
  // Restarts of the analysis library asked for, by analysis channel.
  int vcaRestarts(size_t index, int32_t channel) const;
  // Manual recording by device channel number.
  bool isRecording(size_t index, int32_t channel) const;
  // Alarm output states 0..95.
  std::array<uint8_t, 96> alarmOutputs(size_t index) const;
  // Work-state values the device reports.
  void setDeviceState(size_t index, uint32_t state);
  void setSignalLost(size_t index, int32_t channel, bool lost);
  void setAlarmInput(size_t index, int input, bool active);
  PtzState ptz(size_t index, int32_t channel) const;
  // Transparent serial: what the client sent, and data the ports send to every open channel
  // (returns the number of channels it went to).
  std::vector<SerialReceived> serialReceived(size_t index) const;
  int serialLinks(size_t index) const;
  bool waitForSerialReceived(size_t index, size_t count, int timeoutMs) const;
  int pushSerial(size_t index, int32_t serialIndex, std::span<const uint8_t> data);
  // A port with echo on sends back every block it is sent (through a channel or directly) on
  // every open channel; the ports of the device's "serialEcho" key start with it on.
  void setSerialEcho(size_t index, int32_t serialIndex, bool on);
  // Domes: a channel's tracking mode (MVNET_TRACK_MODE, 24 bytes), a behaviour-analysis key's
  // value (none when never set), and a fault for the next device request of `op`
  // (mvnet::proto::DeviceOp), once.
  std::vector<uint8_t> trackMode(size_t index, int32_t channel) const;
  void setTrackMode(size_t index, int32_t channel, std::span<const uint8_t> mode);
  std::optional<uint32_t> behaviorKey(size_t index, int32_t channel, uint32_t key) const;
  void failNextRequest(size_t index, uint32_t op, uint32_t error);
  // The PTZ_PROTOCOL_LIST the device answers (4,016 bytes; its count may exceed the entries).
  bool setPtzProtocolList(size_t index, std::span<const uint8_t> list);

  // --- configuration faults and the journal of writes ---
  // The nth request (1 = the next) with exactly this command number (a read or a write number)
  // and device channel number (-1: any channel) fails with `error`; once.
  void failRequest(size_t index, uint32_t command, int32_t channel, int nth, uint32_t error);
  // Reads and writes of the command's record are answered "not supported" (23) until cleared.
  void setUnsupported(size_t index, uint32_t command, bool unsupported = true);
  // Every configuration write, in arrival order, with what it was answered.
  std::vector<ConfigWrite> configWrites(size_t index) const;
  void clearConfigWrites(size_t index);

  // Voice talk: the links holding audio channels, what audio channel 1 or 2 heard (16 kHz PCM),
  // the tone the device speaks on every link (500 Hz at start), breaking every voice link, and
  // answering the next voice start with `error`.
  int voiceLinks(size_t index) const;
  std::vector<int16_t> voiceReceived(size_t index, int audioChannel) const;
  bool waitForVoiceReceived(size_t index, int audioChannel, size_t samples, int timeoutMs) const;
  void setVoiceTone(size_t index, double hz);
  int dropVoiceLinks(size_t index);
  void refuseVoiceStart(size_t index, uint32_t error);

  // --- JPEG pictures on request ---
  std::optional<JpegCapture> lastJpegCapture(size_t index) const;
  // The next capture request, or the next logout, is answered with `error`.
  void failNextCapture(size_t index, uint32_t error);
  void failNextLogout(size_t index, uint32_t error);

  // --- record files: the catalogue, searches, downloads, playbacks ---
  Recordings& recordings(size_t index);
  // What the event search of device `index` finds.
  DeviceEvents& eventSearch(size_t index);
  // --- hardware decoders ---
  // The decoder side of a decoder device (mvdevsim/decoder.h), null for other types.
  Decoder* decoder(size_t index);
  // --- people counters ---
  // The counting side of a people counter (type 110, mvdevsim/people_counter.h), null for others.
  PeopleCounter* peopleCounter(size_t index);

  // --- disks and IP channels ---
  // Format jobs advance one percent of a disk every msPerPercent (20 at start; 0 ends a job at
  // its next progress query); failFormat ends the job that formats `disk` abnormally there.
  void setFormatPaceMs(size_t index, int msPerPercent);
  void failFormat(size_t index, int32_t disk);
  int formatsRunning(size_t index) const;
  // The MVNET_IPC_PROTO_LIST the device answers (1,084 bytes; its count may exceed the entries).
  bool setIpcProtocolList(size_t index, std::span<const uint8_t> list);
  // After a write of the IP-channel record, a channel is online when its IP device is another
  // simulated device (address or domain name, and port) with that channel; a write that changes
  // the analogue channels' enables restarts the device once the write is answered.
  // --- device tools: front panel, configuration file, firmware upgrade (device_tools.cpp) ---
  std::vector<int> keyLog(size_t index) const;  // key codes pressed, in order
  bool panelLocked(size_t index) const;
  FirmwareInstall firmware(size_t index) const;  // the last pack installed
  int configImports(size_t index) const;         // configuration files taken
  // Each step of an upgrade adds 10 to its progress after `ms` (0: done at the first poll).
  void setUpgradeStepMs(size_t index, int ms);
  // The state the next upgrades end with instead of their own (none: their own).
  void setUpgradeOutcome(size_t index, std::optional<int32_t> state);
  void setFirmwareLanguage(size_t index, uint32_t language);  // mvdevsim/tool_files.h
  // --- the device's own log: its entries, the search's faults ---
  DeviceLog& deviceLog(size_t index);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace mvdevsim
