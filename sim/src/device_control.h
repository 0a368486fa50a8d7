// One simulated device's control side: power (reboot, shut down), restore, manual recording,
// work state, abilities, alarm outputs, PTZ, arming links, serial links and device notices.
// The core simulator calls it from its link threads; the Simulator's control block reads it.
// Internal to sim/.
#pragma once

#include <mvdevsim/decoder.h>
#include <mvdevsim/people_counter.h>
#include <mvdevsim/sim.h>

#include "device_status.h"
#include "dome.h"
#include "disk_jobs.h"
#include "device_tools.h"
#include "voice_peer.h"

#include <mvnet/proto.h>
#include <mvnet/proto_dev.h>

#include <condition_variable>
#include <deque>
#include <functional>
#include <list>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <stop_token>
#include <thread>

namespace mvdevsim::detail {

// Channel numbers from the network are any 32-bit value: these compare before any arithmetic.
// The IP channel number (from 1) of a device channel number, or 0 when it is none.
int ipChannelOf(const DeviceConfig& cfg, int32_t channel);
bool isAnalogChannel(const DeviceConfig& cfg, int32_t channel);

// What the control side needs of the core device.
struct DeviceHooks {
  std::function<void()> dropAllLinks;                   // shut down every open link
  std::function<int(int32_t channel)> dropStreams;      // the stream links of a channel (-1 all)
  std::function<std::vector<std::string>(int32_t channel)> streamPeers;  // their peer addresses
  std::function<void()> restoreRecords;                 // every record back to its default
  std::function<void(Event)> addEvent;
  std::function<uint16_t()> boundPort;
  std::function<bool(const std::string& user, size_t right)> userHasRight;  // a user-entry byte
  std::function<std::vector<uint8_t>(uint32_t command, int32_t channel)> readRecord;
  // A change made in place to the device's record of a read command (channel 0).
  std::function<void(uint32_t getCommand, const std::function<void(std::vector<uint8_t>&)>&)> editRecord;
  ToolHooks tools;  // the records the configuration file and the upgrade reach
};

// The default record of a read command where the control side has one (time, preview, aux).
std::optional<std::vector<uint8_t>> controlDefaultRecord(const DeviceConfig& cfg,
                                                         uint32_t getCommand);

class DeviceControl {
 public:
  DeviceControl(const DeviceConfig& cfg, DeviceHooks hooks);
  ~DeviceControl();

  // --- called by the core's link threads ---
  bool down() const;
  void loggedIn(int fd);
  // Sends the notices queued for this session link.
  void idle(int fd);
  void linkClosed(int fd);
  // Serves a device request of a logged-in session; false when the frame is not one.
  bool request(int fd, const mvnet::proto::Frame& f, const std::string& user);
  // An arming or serial link's attach frame: its grant when the token is good (the link is told
  // it is accepted), else nothing (told it is refused, when the frame is an attach frame at all).
  struct Grant {
    bool serial = false;
    int serialType = 0;
    std::chrono::steady_clock::time_point at;
    std::optional<VoicePeer::Grant> voice;  // a voice link
  };
  static bool isAttach(const mvnet::proto::Frame& f);
  std::optional<Grant> admit(int fd, const mvnet::proto::Frame& f);
  // Serves an accepted arming or serial link until it ends.
  void serveAttached(std::stop_token st, int fd, const Grant& g);
  // admit and serveAttached in one; false when the frame attaches neither.
  bool attach(std::stop_token st, int fd, const mvnet::proto::Frame& f);

  // --- control interface ---
  VoicePeer& voice() { return voice_; }
  int pushAlarm(int32_t command, std::span<const uint8_t> data);
  bool pushAlarmTo(const std::string& host, uint16_t port, int32_t command,
                   std::span<const uint8_t> data, const std::string& claimedIP, uint8_t macLast);
  int armedLinks() const;
  bool waitForArmedLinks(int count, int timeoutMs) const;
  int raiseException(uint32_t type, int32_t handle);
  int dropAlarmLinks();
  int dropSerialLinks();
  bool waitUntilUp(int timeoutMs) const;
  void setRestartDelayMs(int ms);
  void powerOn();
  // Away until powerOn, as after a shut-down (not counted as one).
  void takeDown();
  int reboots() const;
  int shutdowns() const;
  int restores() const;
  int vcaRestarts(int32_t channel) const;
  bool isRecording(int32_t channel) const;
  std::array<uint8_t, 96> alarmOutputs() const;
  void setDeviceState(uint32_t state);
  void setSignalLost(int32_t channel, bool lost);
  void setAlarmInput(int input, bool active);
  PtzState ptz(int32_t channel) const;
  std::vector<SerialReceived> serialReceived() const;
  int serialLinks() const;
  bool waitForSerialReceived(size_t count, int timeoutMs) const;
  int pushSerial(int32_t serialIndex, std::span<const uint8_t> data);
  void setSerialEcho(int32_t serialIndex, bool on);
  bool setPtzProtocolList(std::span<const uint8_t> list);
  std::optional<JpegCapture> lastJpegCapture() const;
  void failNextCapture(uint32_t error);
  void failNextLogout(uint32_t error);
  // The status a logout is answered with (a fault set by failNextLogout, once).
  uint32_t logoutStatus();
  // Domes (dome.cpp): a channel's position, a position write (action 1 moves), the tracking
  // modes and keys, and a fault for the next request of an op.
  MVNET_PTZPOS ptzPosition(int32_t channel) const;
  uint32_t setPtzPosition(int32_t channel, const MVNET_PTZPOS& pos);
  // An analogue channel, or an IP channel that is configured (a position write needs one).
  bool hasChannel(int32_t channel) const;
  DomeState& dome() { return dome_; }
  void failNextRequest(uint32_t op, uint32_t error);
  // The decoder side of a decoder device, else null.
  Decoder* decoder() { return decoder_.get(); }
  // The counting side of a people counter (type 110), else null.
  PeopleCounter* peopleCounter() { return counter_.get(); }
  // Disk format jobs, the IP-camera protocol list (1,084 bytes), and a restart the device makes
  // by itself (after a change that needs one).
  DiskJobs& disks() { return disks_; }
  bool setIpcProtocolList(std::span<const uint8_t> list);
  void reboot();
  DeviceTools& tools() { return *tools_; }

 private:
  struct Link {
    int fd = -1;
    std::mutex wm;  // pushes come from control calls
    int serialType = 0;
  };
  using Token = std::array<uint8_t, mvnet::proto::kStreamTokenSize>;

  bool hasStreamingChannel(int32_t channel) const;
  std::vector<int32_t> allChannels() const;
  bool rightFor(uint32_t op, const std::string& user) const;
  uint32_t handle(const mvnet::proto::DeviceRequestMsg& req, std::span<const uint8_t> in,
                  std::vector<uint8_t>* out);
  uint32_t ptzRequest(const mvnet::proto::DeviceRequestMsg& req, std::span<const uint8_t> in);
  uint32_t captureJpeg(const mvnet::proto::DeviceRequestMsg& req, std::vector<uint8_t>* out);
  uint32_t diskRequest(const mvnet::proto::DeviceRequestMsg& req, std::vector<uint8_t>* out);
  uint32_t ipcProtocolList(const mvnet::proto::DeviceRequestMsg& req, std::vector<uint8_t>* out);
  std::vector<uint8_t> workState();
  Token grant(bool serial, int serialType);
  void goDown(bool comeBack);
  void resetState();
  mvnet::proto::AlarmMsg alarmHead(int32_t command, size_t length, const std::string& ip,
                                   uint8_t macLast) const;
  void serveAlarmLink(std::stop_token st, int fd);
  void serveSerialLink(std::stop_token st, int fd, int serialType);

  const DeviceConfig cfg_;
  DeviceHooks hooks_;
  VoicePeer voice_;
  mutable std::mutex m_;
  mutable std::condition_variable cv_;
  bool down_ = false;
  int restartDelayMs_ = 300;
  int reboots_ = 0, shutdowns_ = 0, restores_ = 0;
  std::map<int32_t, int> vcaRestarts_;  // analysis channel -> restarts
  std::set<int32_t> recording_;
  std::array<uint8_t, 96> alarmOut_{};
  std::array<uint8_t, 160> alarmIn_{};
  uint32_t deviceState_ = 0;
  std::set<int32_t> signalLost_;
  std::map<int32_t, PtzState> ptz_;
  std::map<Token, Grant> grants_;
  std::list<std::shared_ptr<Link>> alarmLinks_;
  std::list<std::shared_ptr<Link>> serialLinks_;
  std::vector<SerialReceived> serialReceived_;
  std::set<int32_t> serialEcho_;  // ports that send back what they are sent
  std::map<int, std::deque<mvnet::proto::NoticeMsg>> notices_;  // logged-in session fd -> queue
  std::optional<JpegCapture> lastCapture_;
  uint32_t captureFault_ = 0, logoutFault_ = 0;
  std::vector<uint8_t> ptzProtocols_;
  DomeState dome_;
  std::map<uint32_t, uint32_t> requestFaults_;  // op -> error, once
  DiskJobs disks_;
  std::vector<uint8_t> ipcProtocols_;
  std::jthread upTimer_;
  std::unique_ptr<PeopleCounter> counter_;
  std::unique_ptr<DeviceTools> tools_;
  std::unique_ptr<Decoder> decoder_;  // last: its links end first
};

}  // namespace mvdevsim::detail
