/*
 * Answers the control side of a simulated device: it runs client requests against in-memory state,
 * sends alarms and serial data out on attached links, and lets a test set faults and read back
 * what happened. A request frame enters through request(), which checks size and right, has
 * handle() or a helper object do the work, and sends the reply. Arming, serial and voice links
 * start with a token given out by a request; the client hands it back in an attach frame, admit()
 * checks it, and serveAttached() then holds the calling thread until the link ends. State shared
 * between threads lies under m_, and each link has its own wm around its socket. Where both are
 * needed m_ is taken first, and sends and the outside hooks run without m_.
 */
#include "device_control.h"
#include "port_alarm_records.h"

#include "analysis.h"
#include "people_counter_records.h"
#include "record_bytes.h"

#include <mvnet/commands.h>
#include <mvnet/disk_records.h>
#include <mvnet/proto_matrix.h>
#include <mvnet/proto_pdc.h>
#include <mvnet/records.h>
#include <mvdevsim/scene_jpeg.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <utility>

namespace mvdevsim::detail {
namespace {

namespace proto = mvnet::proto;
using proto::DeviceOp;

using namespace status;

constexpr int kLinkPollMs = 50;  // how often an arming or serial link looks for its end
// When this many grants are waiting, grant() drops the oldest one instead of refusing the new one.
constexpr size_t kMaxLinkGrants = 256;
constexpr size_t kMaxLinksOfAKind = 64;  // arming links, serial links
constexpr size_t kMaxPtzActions = 1000;
// Received serial entries beyond this push out the oldest, so serialReceived_ never grows past
// 1000.
constexpr size_t kMaxSerialKept = 1000;
// As the channel of StartRecord or StopRecord this means the whole list from allChannels().
constexpr uint32_t kAllChannels = 0xffff;
// Lies above the highest output index, 95, so it can't be mistaken for a single output in
// SetAlarmOut.
constexpr int32_t kAllOutputs = 0xff;

// Sets up the voice peer and refuses WorkState. The decoder_ object is created by a different
// test, isDecoderType(), so a change to the type list has to consider both.
bool isDecoder(int type) {
  return type == 4 || type == 20 || type == 27 || type == 28 || type == 102;
}
bool isAnalyser(int type) {
  return (type >= 40 && type <= 42) || (type >= 62 && type <= 64) || type == 66 || type == 110;
}
// Commands that PtzControl accepts as start and stop pairs. The numbers between the ranges are
// refused there; 8 and 9, for instance, are handled as preset commands.
bool continuousCommand(int c) { return (c >= 2 && c <= 7) || (c >= 11 && c <= 16) || (c >= 21 && c <= 29); }

bool listed(const std::vector<int>& l, int n) { return std::find(l.begin(), l.end(), n) != l.end(); }

// The status takes the first four bytes and the data follows at byte 4, while the buffer is sized
// by ReplyMsg, so the two agree only while ReplyMsg is exactly four bytes long. False means that
// the frame could not be sent in full.
bool sendReply(int fd, uint32_t seq, uint32_t status, std::span<const uint8_t> data = {}) {
  std::vector<uint8_t> p(sizeof(proto::ReplyMsg) + data.size());
  std::memcpy(p.data(), &status, 4);
  if (!data.empty()) std::memcpy(p.data() + 4, data.data(), data.size());
  return proto::sendFrame(fd, proto::MsgType::Reply, seq, p, kIoTimeoutMs) == proto::IoResult::Ok;
}

std::string peerOf(int fd) {
  sockaddr_in sa{};
  socklen_t len = sizeof(sa);
  if (::getpeername(fd, reinterpret_cast<sockaddr*>(&sa), &len) != 0) return {};
  char t[INET_ADDRSTRLEN] = {};
  ::inet_ntop(AF_INET, &sa.sin_addr, t, sizeof(t));
  return t;
}

}  // namespace

// Builds a default record for three get commands. An empty optional tells the caller that there is
// no default here, which is different from an empty record.
std::optional<std::vector<uint8_t>> controlDefaultRecord(const DeviceConfig& cfg,
                                                         uint32_t getCommand) {
  switch (getCommand) {
    case MVNET_GET_TIMECFG: {
      std::time_t now = std::time(nullptr);
      std::tm tm{};
      ::localtime_r(&now, &tm);
      // tm counts years from 1900 and months from 0, so 124 and 0 become 2024 and 1.
      DEVICE_TIME t{static_cast<uint32_t>(tm.tm_year + 1900), static_cast<uint32_t>(tm.tm_mon + 1),
                    static_cast<uint32_t>(tm.tm_mday), static_cast<uint32_t>(tm.tm_hour),
                    static_cast<uint32_t>(tm.tm_min), static_cast<uint32_t>(tm.tm_sec)};
      return bytesOf(t);
    }
    case MVNET_GET_PREVIEWCFG_V30: {
      MVNET_PREVIEWCFG_V30 p{};
      p.size = sizeof(p);
      p.previewNumber = 1;
      p.enableAudio = cfg.audioChannels > 0 ? 1 : 0;
      p.switchTime = 5;
      // With 4 analog channels the order is 1, 2, 3, 4, and the 12 places left over hold 0xff.
      for (int i = 0; i < 16; ++i) p.previewOrder[i] = static_cast<uint8_t>(i < cfg.analogChannels ? i + 1 : 0xff);
      return bytesOf(p);
    }
    case MVNET_GET_AUXOUTCFG_V30: {
      MVNET_AUXOUTCFG_V30 a{};
      a.size = sizeof(a);
      a.auxSwitchTime = 1;
      a.alarmChanSwitchTime = 1;
      return bytesOf(a);
    }
    default:
      return std::nullopt;
  }
}

// The hooks parameter is moved into hooks_ first, so the body has to read hooks_, never hooks. The
// callbacks made below capture this, so the object must stay at one address while they can run.
DeviceControl::DeviceControl(const DeviceConfig& cfg, DeviceHooks hooks)
    : cfg_(cfg), hooks_(std::move(hooks)), voice_(cfg.audioChannels, isDecoder(cfg.deviceType)),
      serialEcho_(cfg.serialEcho.begin(), cfg.serialEcho.end()) {
  if (cfg.deviceType == kPeopleCounterType)
    counter_ = std::make_unique<PeopleCounter>(analysisChannels(cfg), [this](int32_t channel) {
      return hooks_.readRecord ? hooks_.readRecord(MVNET_GET_CALIBRATION, channel) : std::vector<uint8_t>{};
    });
  // The tools share the device's rights check unless their own hook was already set.
  if (!hooks_.tools.userHasRight) hooks_.tools.userHasRight = hooks_.userHasRight;
  tools_ = std::make_unique<DeviceTools>(cfg, hooks_.tools);
  if (isDecoderType(cfg.deviceType)) {
    DecoderConfig dc = cfg.decoder;
    dc.linkAddress = cfg.address;
    // The decoder reports exceptions through raiseException(), which locks m_, so decoder_ must
    // not be called with m_ held if it may report one.
    decoder_ = std::make_unique<Decoder>(dc, cfg.startChannel, cfg.analogChannels,
                                         cfg.deviceType, [this](uint32_t type, int32_t handle) {
                                           raiseException(type, handle);
                                         });
  }
}

// The timer thread locks m_ when its delay ends, so joining it under m_ could deadlock. It is
// moved out under the lock and joined after; the jthread destructor also requests a stop, which
// cuts the wait short.
DeviceControl::~DeviceControl() {
  std::jthread t;
  {
    std::lock_guard lk(m_);
    t = std::move(upTimer_);
  }
}  // t joins

bool DeviceControl::down() const {
  std::lock_guard lk(m_);
  return down_;
}

// The index expression creates an empty queue if there is none and keeps an existing one.
// raiseException() reaches only sockets that have an entry here.
void DeviceControl::loggedIn(int fd) {
  std::lock_guard lk(m_);
  notices_[fd];
}

// Sends the notices that piled up for this socket. The queue is swapped out under the lock and
// sent without it, so a slow client doesn't hold up other threads. A notice whose send fails is
// not queued again.
void DeviceControl::idle(int fd) {
  std::deque<proto::NoticeMsg> q;
  {
    std::lock_guard lk(m_);
    auto it = notices_.find(fd);
    if (it == notices_.end() || it->second.empty()) return;
    q.swap(it->second);
  }
  for (const auto& n : q) proto::sendFrame(fd, proto::kNotice, 0, proto::bytesOf(n), kIoTimeoutMs);
}

// The system may give the same descriptor number to a later connection, which must not inherit
// these notices.
void DeviceControl::linkClosed(int fd) {
  tools_->linkClosed(fd);
  std::lock_guard lk(m_);
  notices_.erase(fd);
}

// Turns a channel number into a 1-based IP channel, or 0 if it isn't one. With startChannel 1 and
// 4 IP channels, 33 gives 1, 36 gives 4 and 37 gives 0. The 64-bit sums keep extreme channel
// numbers from overflowing.
int ipChannelOf(const DeviceConfig& cfg, int32_t channel) {
  const int64_t first = int64_t{cfg.startChannel} + 32;
  const int64_t ip = int64_t{channel} - first + 1;
  return ip >= 1 && ip <= cfg.ipChannels ? static_cast<int>(ip) : 0;
}

bool isAnalogChannel(const DeviceConfig& cfg, int32_t channel) {
  return channel >= cfg.startChannel &&
         int64_t{channel} < int64_t{cfg.startChannel} + cfg.analogChannels;
}

// True for analog channels and for IP channels that are configured, even if these are offline.
bool DeviceControl::hasChannel(int32_t ch) const {
  if (isAnalogChannel(cfg_, ch)) return true;
  const int ip = ipChannelOf(cfg_, ch);
  return ip != 0 && !listed(cfg_.unconfiguredIpChannels, ip);
}

// Narrows hasChannel() by the offline IP channels. An analog channel has ip 0 and passes as it is.
bool DeviceControl::hasStreamingChannel(int32_t ch) const {
  if (!hasChannel(ch)) return false;
  const int ip = ipChannelOf(cfg_, ch);
  return ip == 0 || !listed(cfg_.offlineIpChannels, ip);
}

// Analog channels are cut at 32 because IP numbers begin at startChannel + 32; more would run into
// them. Offline and unconfigured IP channels are left out.
std::vector<int32_t> DeviceControl::allChannels() const {
  std::vector<int32_t> all;
  for (int i = 0; i < std::min(cfg_.analogChannels, 32); ++i) all.push_back(cfg_.startChannel + i);
  for (int i = 0; i < std::min(cfg_.ipChannels, 32); ++i)
    if (hasStreamingChannel(cfg_.startChannel + 32 + i)) all.push_back(cfg_.startChannel + 32 + i);
  return all;
}

// Issues a random token that admit() accepts once, and only for the kind of link given by serial.
// It locks m_ itself, so the caller must not hold it.
DeviceControl::Token DeviceControl::grant(bool serial, int serialType) {
  Token t;
  proto::randomNonce(std::span<uint8_t, proto::kNonceSize>(t.data(), proto::kNonceSize));
  const auto now = std::chrono::steady_clock::now();
  std::lock_guard lk(m_);
  // Expired grants go before the count is checked, so that they don't cost a live grant its place.
  std::erase_if(grants_, [&](const auto& e) { return now - e.second.at > kGrantLife; });
  if (grants_.size() >= kMaxLinkGrants) {  // the oldest grant makes room
    grants_.erase(std::min_element(grants_.begin(), grants_.end(), [](const auto& a, const auto& b) {
      return a.second.at < b.second.at;
    }));
  }
  grants_[t] = {serial, serialType, now};
  return t;
}

// The caller must hold m_. Only activity is stopped: presets, routes and recorded tracks stay, as
// over a restart.
void DeviceControl::resetState() {
  recording_.clear();
  for (auto& [ch, p] : ptz_) {
    p.moving = 0;
    p.speed = 0;
    p.runningRoute = -1;
    p.trackRunning = false;
    p.trackRecording = false;
  }
}

// Takes the device down and, if comeBack is set, starts a timer that brings it up again after
// restartDelayMs_. The caller must not hold m_.
void DeviceControl::goDown(bool comeBack) {
  {
    std::lock_guard lk(m_);
    down_ = true;
    resetState();
    notices_.clear();
    // Tokens given out before the device went down must not open a link afterwards.
    grants_.clear();
  }
  // Called without m_, because links that end lock it themselves to remove their entries.
  hooks_.dropAllLinks();
  // Without a timer the device stays down until powerOn() is called.
  if (!comeBack) return;
  std::jthread old;
  int delay;
  {
    std::lock_guard lk(m_);
    // Moved out so that the join below can happen without m_, which the old timer needs in order
    // to finish.
    old = std::move(upTimer_);
    delay = restartDelayMs_;
  }
  old = std::jthread();  // an earlier restart: stopped and joined outside our lock
  std::lock_guard lk(m_);
  upTimer_ = std::jthread([this, delay](std::stop_token st) {
    std::mutex wm;
    std::condition_variable_any wcv;
    std::unique_lock wl(wm);
    // The predicate is always false, so a stray wake-up doesn't end the wait, and wait_for returns
    // false both on a stop and at the end of the delay. stop_requested() tells the two apart:
    // after a stop the device must not be marked as up.
    if (!wcv.wait_for(wl, st, std::chrono::milliseconds(delay), [] { return false; }) &&
        st.stop_requested())
      return;
    std::lock_guard lk2(m_);
    down_ = false;
    // Wakes waitUntilUp(), which watches down_ on the same condition variable.
    cv_.notify_all();
  });
}

// The serial channel and the manual alarm outputs need their remote rights.
bool DeviceControl::rightFor(uint32_t op, const std::string& user) const {
  size_t right = 0;
  switch (static_cast<DeviceOp>(op)) {
    case DeviceOp::SerialStart:
    case DeviceOp::SendToSerial:
    case DeviceOp::SendTo232: right = kRightSerial; break;
    case DeviceOp::SetAlarmOut: right = kRightAlarmOutput; break;
    case DeviceOp::WorkState: right = kRightStatus; break;
    case DeviceOp::FormatDisk:
    case DeviceOp::FormatProgress: right = kRightUpgradeFormat; break;
    case DeviceOp::AlarmChanStart: right = kRightAlarmUpload; break;
    // Operations not listed need no right at this point. That includes operations of the tools,
    // which get the user name and a rights hook of their own.
    default: return true;
  }
  // Without a hook there are no user rights to check, and every user may go on.
  return !hooks_.userHasRight || hooks_.userHasRight(user, right);
}

// Replaces the list that GetPtzProtocol returns. A list of the wrong size is refused and the old
// one kept, since the reply has to have exactly this size.
bool DeviceControl::setPtzProtocolList(std::span<const uint8_t> list) {
  if (list.size() != mvnet::portrec::kPtzListSize) return false;
  std::lock_guard lk(m_);
  ptzProtocols_.assign(list.begin(), list.end());
  return true;
}

// Handles one request frame from start to reply. False means that the frame is of another type and
// was not touched; a request that is refused still returns true, because it has been answered.
bool DeviceControl::request(int fd, const proto::Frame& f, const std::string& user) {
  if (f.type != proto::kDeviceRequest) return false;
  proto::DeviceRequestMsg req{};
  // Stays in place if the payload is too short or its length doesn't fit the header, as no branch
  // below then sets another status.
  uint32_t status = kBadData;
  std::vector<uint8_t> out;
  bool toolReboot = false;  // a tool's request after which the device restarts
  if (f.payload.size() >= sizeof(req)) {
    std::memcpy(&req, f.payload.data(), sizeof(req));
    // The length must match exactly: an inSize of 10 needs a payload of sizeof(req) + 10 bytes,
    // neither more nor less. The limit depends on the operation.
    if (req.inSize <= proto::maxRequestInput(req.op) && f.payload.size() == sizeof(req) + req.inSize) {
      std::span<const uint8_t> in(f.payload.data() + sizeof(req), req.inSize);
      // The right is checked before any handler runs, so a refused request changes no state.
      if (!rightFor(req.op, user))
        status = kNoRight;
      else if (DeviceTools::owns(req.op))
        status = tools_->handle(fd, req, in, &out, user, &toolReboot);
      else
        status = handle(req, in, &out);
      // The client states how many bytes it expects. For an outSize of 100, a result of 60 bytes
      // passes only with kReplyUpTo, and one of 101 fails either way. This check covers every
      // handler, so a wrong length never reaches the client as success.
      const bool upTo = (req.flags & proto::kReplyUpTo) != 0;
      if (status == kOk && (upTo ? out.size() > req.outSize : out.size() != req.outSize)) {
        status = kSizeError;
        out.clear();
      }
      // Handlers may have filled part of the output before failing; an error reply carries the
      // status alone.
      if (status != kOk) out.clear();
    }
  }
  // Recorded before the reply goes out, so the event exists by the time the client hears the
  // answer. If the payload was too short for a header, op and channel are 0.
  hooks_.addEvent({Event::DeviceRequest, user, req.op, req.channel, status});
  const bool leaving = status == kOk && (req.op == static_cast<uint32_t>(DeviceOp::Reboot) ||
                                         req.op == static_cast<uint32_t>(DeviceOp::ShutDown) || toolReboot);
  if (leaving) {  // away from the moment the caller hears the answer
    std::lock_guard lk(m_);
    down_ = true;
    // The Reboot operation is counted in handle(); a restart caused by a tool is counted here.
    if (toolReboot) ++reboots_;
  }
  sendReply(fd, f.seq, status, out);
  // Comes after the reply because goDown() drops the links, this one included. After ShutDown no
  // timer is started.
  if (leaving) goDown(req.op != static_cast<uint32_t>(DeviceOp::ShutDown));
  return true;
}

// Picks the handler for a request, and the order matters. Voice, decoder status, people counting
// and matrix operations are served first, so planted faults don't touch them; then come
// requestFaults_, dome_ and finally the switch. Handlers fill out and return a status, and
// request() checks the length.
uint32_t DeviceControl::handle(const proto::DeviceRequestMsg& req, std::span<const uint8_t> in,
                               std::vector<uint8_t>* out) {
  const int32_t a0 = req.arg[0], a1 = req.arg[1];
  if (static_cast<DeviceOp>(req.op) == proto::kVoiceStart) {
    VoicePeer::Token t;
    const uint32_t st = voice_.start(a0, a1, &t);
    if (st == kOk) out->assign(t.begin(), t.end());
    return st;
  }
  // A decoder's whole state comes from its decoder side, its talk byte joined by the voice peer's.
  if (decoder_ && req.op == proto::kDecoderStatusOp) {
    const uint32_t st = decoder_->handleRequest(req.op, req.channel, req.arg, in, out);
    std::vector<uint8_t> talk;
    // The talk byte is merged only if both answers have the same size, which keeps the offset
    // inside both buffers.
    if (st == kOk && voice_.decoderStatus(&talk) == kOk && talk.size() == out->size())
      (*out)[offsetof(MVNET_MATRIX_DEVICE_STATUS, talkState)] |=
          talk[offsetof(MVNET_MATRIX_DEVICE_STATUS, talkState)];
    return st;
  }
  // Reached only on a device without decoder_, where the voice peer answers alone.
  if (static_cast<DeviceOp>(req.op) == proto::kDecoderStatus) return voice_.decoderStatus(out);
  if (proto::isPeopleCountingOp(req.op))
    return counter_ ? counter_->handleRequest(req.op, req.channel, req.arg, in, req.outSize, out) : kNotSupported;
  // Matrix operations are recognised by their input limit. Ability is shared with other device
  // types, so only the decoder's own ability number goes to decoder_; the others fall through to
  // the switch.
  if (proto::maxRequestInput(req.op) == proto::kMaxMatrixInput ||
      (decoder_ && req.op == static_cast<uint32_t>(DeviceOp::Ability) &&
       static_cast<uint32_t>(a0) == mvnet::layout::kAbilityDecoder)) {
    if (!decoder_) return kNotSupported;
    return decoder_->handleRequest(req.op, req.channel, req.arg, in, out);
  }
  {
    std::lock_guard lk(m_);
    // A planted fault works once: it is taken out here, so the next request with this operation
    // runs normally. The error is copied first because erasing makes f invalid.
    if (auto f = requestFaults_.find(req.op); f != requestFaults_.end()) {
      const uint32_t error = f->second;
      requestFaults_.erase(f);
      return error;
    }
  }
  // An empty result means that the operation isn't the dome's and the switch goes on. Analysis
  // channels count from 1 whatever startChannel is, so they are accepted next to the ordinary
  // numbers.
  if (auto st = dome_.request(req, in, out, hasChannel(req.channel) ||
                                                (req.channel >= 1 && req.channel <= analysisChannels(cfg_))))
    return *st;
  switch (static_cast<DeviceOp>(req.op)) {
    // Only counted here. request() takes the device down once the reply has been sent.
    case DeviceOp::Reboot: {
      std::lock_guard lk(m_);
      ++reboots_;
      return kOk;
    }
    case DeviceOp::ShutDown: {
      std::lock_guard lk(m_);
      ++shutdowns_;
      return kOk;
    }
    case DeviceOp::RestoreConfig: {
      // The hook runs before m_ is taken, in line with the other hooks.
      hooks_.restoreRecords();
      std::lock_guard lk(m_);
      ++restores_;
      resetState();
      alarmOut_.fill(0);
      // Goes further than resetState(): the presets, routes and action history are dropped too.
      ptz_.clear();
      dome_.reset();
      return kOk;
    }
    case DeviceOp::StartRecord:
    case DeviceOp::StopRecord: {
      const bool start = static_cast<DeviceOp>(req.op) == DeviceOp::StartRecord;
      std::vector<int32_t> chans;
      // The whole list can be empty, which still counts as success, while a single channel that
      // can't stream is an error.
      if (static_cast<uint32_t>(req.channel) == kAllChannels)
        chans = allChannels();
      else if (hasStreamingChannel(req.channel))
        chans = {req.channel};
      else
        return kChannelError;
      std::lock_guard lk(m_);
      for (int32_t c : chans) start ? (void)recording_.insert(c) : (void)recording_.erase(c);
      return kOk;
    }
    case DeviceOp::WorkState:
      if (isDecoder(cfg_.deviceType)) return kNotSupported;
      if (req.outSize != sizeof(DEVICE_WORK_STATE)) return kSizeError;
      *out = workState();
      return kOk;
    case DeviceOp::Ability: {
      if (static_cast<uint32_t>(a0) == mvnet::layout::kAbilityVcaDev ||
          static_cast<uint32_t>(a0) == mvnet::layout::kAbilityVcaChan)
        return analysisAbility(cfg_, static_cast<uint32_t>(a0), in, req.outSize, out);
      // The answer is zeros except for the first four bytes, which hold its own size.
      if (static_cast<uint32_t>(a0) == mvnet::layout::kAbilitySdkLog) {
        if (req.outSize != mvnet::layout::kAbilitySdkLogSize) return kSizeError;
        out->assign(mvnet::layout::kAbilitySdkLogSize, 0);
        const uint32_t size = static_cast<uint32_t>(out->size());
        std::memcpy(out->data(), &size, 4);
        return kOk;
      }
      return kNotSupported;
    }
    case DeviceOp::VcaRestartLib: {
      // Analysis channels are numbered from 1, not from startChannel.
      if (req.channel < 1 || req.channel > analysisChannels(cfg_)) return kChannelError;
      std::lock_guard lk(m_);
      ++vcaRestarts_[req.channel];
      return kOk;
    }
    case DeviceOp::GetAlarmOut: {
      if (req.outSize != sizeof(MVNET_ALARMOUTSTATUS_V30)) return kSizeError;
      std::lock_guard lk(m_);
      // request() compares this length with outSize, so alarmOut_ has to stay as long as
      // MVNET_ALARMOUTSTATUS_V30.
      out->assign(alarmOut_.begin(), alarmOut_.end());
      return kOk;
    }
    case DeviceOp::SetAlarmOut: {
      if (a1 != 0 && a1 != 1) return kParameterError;
      // Local outputs take indexes 0 to 31 and IP outputs 32 to 95. With 4 local and 2 IP outputs,
      // 0 to 3 and 32 to 33 exist. The limits of 32 and 64 keep every accepted index inside the 96
      // entries of alarmOut_.
      const int ipOut = std::clamp(cfg_.ipAlarmOut, 0, 64);
      auto exists = [&](int p) {
        return (p >= 0 && p < std::min(cfg_.alarmOut, 32)) || (p >= 32 && p < 32 + ipOut);
      };
      std::lock_guard lk(m_);
      if (a0 == kAllOutputs) {
        for (int p = 0; p < 96; ++p)
          if (exists(p)) alarmOut_[p] = static_cast<uint8_t>(a1);
        return kOk;
      }
      if (!exists(a0)) return kChannelError;
      alarmOut_[a0] = static_cast<uint8_t>(a1);
      return kOk;
    }
    case DeviceOp::PtzControl:
    case DeviceOp::PtzPreset:
    case DeviceOp::PtzCruise:
    case DeviceOp::PtzTrack:
    case DeviceOp::TransPtz:
    case DeviceOp::SelZoomIn:
      return ptzRequest(req, in);
    // A route that was never set is answered with zeros, not with an error. The casts to a byte
    // lose nothing, because ptzRequest() takes no point value above 255.
    case DeviceOp::GetCruise: {
      if (!hasChannel(req.channel)) return kChannelError;
      if (a0 < 0 || a0 > 255) return kParameterError;
      if (req.outSize != sizeof(MVNET_CRUISE_RET)) return kSizeError;
      MVNET_CRUISE_RET r{};
      std::lock_guard lk(m_);
      auto p = ptz_.find(req.channel);
      if (p != ptz_.end()) {
        auto it = p->second.routes.find(a0);
        if (it != p->second.routes.end())
          for (int i = 0; i < 32; ++i)
            r.points[i] = {static_cast<uint8_t>(it->second[i].preset),
                           static_cast<uint8_t>(it->second[i].dwell),
                           static_cast<uint8_t>(it->second[i].speed), 0};
      }
      *out = bytesOf(r);
      return kOk;
    }
    // The reply is only a token. The link itself opens when the client sends it in an attach
    // frame, which admit() checks.
    case DeviceOp::AlarmChanStart: {
      if (req.outSize != sizeof(proto::StreamTokenMsg)) return kSizeError;
      Token t = grant(false, 0);
      out->assign(t.begin(), t.end());
      return kOk;
    }
    case DeviceOp::SerialStart: {
      // The type is stored in the grant and later becomes the serialType of the link.
      if (a0 != 1 && a0 != 2) return kParameterError;
      if (req.outSize != sizeof(proto::StreamTokenMsg)) return kSizeError;
      Token t = grant(true, a0);
      out->assign(t.begin(), t.end());
      return kOk;
    }
    case DeviceOp::GetPtzProtocol: {
      if (req.outSize != mvnet::portrec::kPtzListSize) return kSizeError;
      std::lock_guard lk(m_);
      // Filled on first use, so a list set earlier by setPtzProtocolList() is not overwritten.
      if (ptzProtocols_.empty()) ptzProtocols_ = defaultPtzProtocolList();
      *out = ptzProtocols_;
      return kOk;
    }
    case DeviceOp::CaptureJpeg:
      return captureJpeg(req, out);
    case DeviceOp::FormatDisk:
    case DeviceOp::FormatProgress:
      return diskRequest(req, out);
    case DeviceOp::GetIpcProtoList:
      return ipcProtocolList(req, out);
    case DeviceOp::SendToSerial:
    case DeviceOp::SendTo232: {
      // SendTo232 carries no port, so it stands for type 1, index 1. SendToSerial names both in
      // its arguments.
      const bool direct232 = static_cast<DeviceOp>(req.op) == DeviceOp::SendTo232;
      const int type = direct232 ? 1 : a0;
      const int index = direct232 ? 1 : a1;
      if (type != 1 && type != 2) return kParameterError;
      // RS-485 ports are the channels' PTZ ports.
      if (type == 2 && !isAnalogChannel(cfg_, index)) return kChannelError;
      bool echo;
      {
        std::lock_guard lk(m_);
        if (serialReceived_.size() >= kMaxSerialKept) serialReceived_.erase(serialReceived_.begin());
        serialReceived_.push_back({false, type, index, {in.begin(), in.end()}});
        // Read under the lock but acted on after it, because pushSerial() locks m_ itself.
        echo = serialEcho_.count(index) != 0;
        cv_.notify_all();
      }
      // An echoing port's answer goes out on the open transparent channels.
      if (echo) pushSerial(index, in);
      return kOk;
    }
  }
  return kUnsupported;
}

// Draws a picture of the channel's scene and remembers its parameters. Returns kSizeError if the
// picture is longer than the client's buffer; lastCapture_ then keeps the previous success.
uint32_t DeviceControl::captureJpeg(const proto::DeviceRequestMsg& req,
                                    std::vector<uint8_t>* out) {
  {
    std::lock_guard lk(m_);
    // A planted fault is used up by the next capture, even one that names a channel that doesn't
    // exist. 0 means that none is set.
    if (uint32_t fault = std::exchange(captureFault_, 0)) return fault;
  }
  if (!hasChannel(req.channel)) return kChannelError;
  const auto size = jpegPictureSize(req.arg[0]);
  const auto quality = jpegQuality(req.arg[1]);
  if (!size || !quality) return kParameterError;
  // Read once and used both for the drawing and for lastCapture_, so the record names the very
  // second shown in the picture.
  const uint32_t second = sceneSecondNow(cfg_);
  *out = sceneJpeg(req.channel, size->width, size->height, second, *quality);
  if (out->empty() || out->size() > req.outSize) return kSizeError;
  std::lock_guard lk(m_);
  lastCapture_ = JpegCapture{req.channel, req.arg[0], req.arg[1], second, out->size()};
  return kOk;
}

std::optional<JpegCapture> DeviceControl::lastJpegCapture() const {
  std::lock_guard lk(m_);
  return lastCapture_;
}

void DeviceControl::failNextCapture(uint32_t error) {
  std::lock_guard lk(m_);
  captureFault_ = error;
}

void DeviceControl::failNextLogout(uint32_t error) {
  std::lock_guard lk(m_);
  logoutFault_ = error;
}

// Hands out the planted logout error once; later calls return 0 until failNextLogout() sets
// another.
uint32_t DeviceControl::logoutStatus() {
  std::lock_guard lk(m_);
  return std::exchange(logoutFault_, 0);
}

// Checks a PTZ command, applies it to the channel's state and adds it to the action history.
// Refused commands return early and leave no entry there. These operations have no output, so
// outSize must be 0.
uint32_t DeviceControl::ptzRequest(const proto::DeviceRequestMsg& req, std::span<const uint8_t> in) {
  if (!hasChannel(req.channel)) return kChannelError;
  if (req.outSize != 0) return kSizeError;
  const int cmd = req.arg[0];
  PtzAction act;
  act.viaPreview = (req.flags & proto::kViaPreview) != 0;
  act.command = cmd;
  std::lock_guard lk(m_);
  // Creates a blank state on first use. The reference holds only while m_ is held, since
  // RestoreConfig clears the map.
  PtzState& p = ptz_[req.channel];
  switch (static_cast<DeviceOp>(req.op)) {
    case DeviceOp::PtzControl: {
      const int stop = req.arg[1], speed = req.arg[2];
      if (!continuousCommand(cmd) || (stop != 0 && stop != 1) || speed < 0 || speed > 7)
        return kParameterError;
      act.kind = PtzAction::Control;
      act.stop = stop;
      act.speed = speed;
      // A new movement ends a running route or track. A stop counts only for the command that is
      // moving: with 21 running, a stop for 23 changes nothing but is still recorded.
      if (stop == 0) {
        movePtz(p, cmd);
        p.moving = cmd;
        p.speed = speed;
        p.runningRoute = -1;
        p.trackRunning = false;
      } else if (p.moving == cmd) {
        p.moving = 0;
        p.speed = 0;
      }
      break;
    }
    case DeviceOp::PtzPreset: {
      const int preset = req.arg[1];
      if (preset < 1 || preset > 255) return kParameterError;
      act.kind = PtzAction::Preset;
      act.value = preset;
      // The presets are kept sorted and without duplicates, so this one search tells whether the
      // number is known and where to insert it.
      auto it = std::lower_bound(p.presets.begin(), p.presets.end(), preset);
      const bool known = it != p.presets.end() && *it == preset;
      if (cmd == 8) {
        if (!known) p.presets.insert(it, preset);
      } else if (cmd == 9) {
        if (known) p.presets.erase(it);
      } else if (cmd == 39) {
        // A goto also ends a movement and a running route.
        p.lastGoto = preset;
        p.moving = 0;
        p.runningRoute = -1;
      } else {
        return kParameterError;
      }
      break;
    }
    case DeviceOp::PtzCruise: {
      const int route = req.arg[1], point = req.arg[2], input = req.arg[3];
      if (route < 0 || route > 255) return kParameterError;
      act.kind = PtzAction::Cruise;
      act.route = route;
      act.point = point;
      act.value = input;
      // Commands 30 to 33 edit one point of a route and need a point from 1 to 32; 37 and 38 start
      // and stop a route and ignore the point. The checks come before the route is touched, so a
      // bad value doesn't create one.
      const bool pointCmd = cmd >= 30 && cmd <= 33;
      if (pointCmd && (point < 1 || point > 32)) return kParameterError;
      if (cmd == 30 && (input < 1 || input > 255)) return kParameterError;
      if ((cmd == 31 || cmd == 32) && (input < 0 || input > 255)) return kParameterError;
      if (pointCmd) {
        // Points count from 1 on the wire and from 0 in the array, so point 32 is entry 31. A
        // route named for the first time starts with blank points.
        CruisePoint& cp = p.routes[route][point - 1];
        if (cmd == 30) cp.preset = input;
        if (cmd == 31) cp.dwell = input;
        if (cmd == 32) cp.speed = input;
        if (cmd == 33) cp = {};
      } else if (cmd == 37) {
        p.runningRoute = route;
        p.moving = 0;
      } else if (cmd == 38) {
        // Stopping a route that isn't the running one leaves the running one alone.
        if (p.runningRoute == route) p.runningRoute = -1;
      } else {
        return kParameterError;
      }
      break;
    }
    case DeviceOp::PtzTrack:
      act.kind = PtzAction::Track;
      if (cmd == 34) {
        p.trackRecording = true;
      } else if (cmd == 35) {
        // A track counts as recorded only if 34 had started the recording; a lone 35 has no effect
        // on the state.
        if (p.trackRecording) p.trackRecorded = true;
        p.trackRecording = false;
      } else if (cmd == 36) {
        p.trackRunning = true;
        p.moving = 0;
      } else {
        return kParameterError;
      }
      break;
    case DeviceOp::TransPtz:
      if (in.empty() || in.size() > 256) return kParameterError;
      act.kind = PtzAction::Trans;
      act.bytes.assign(in.begin(), in.end());
      break;
    case DeviceOp::SelZoomIn:
      if (in.size() != sizeof(SEL_ZOOM_FRAME)) return kParameterError;
      act.kind = PtzAction::SelZoom;
      act.bytes.assign(in.begin(), in.end());
      {
        SEL_ZOOM_FRAME frame;
        // Copied out because the bytes of the payload need not be aligned for the struct.
        std::memcpy(&frame, in.data(), sizeof(frame));
        zoomToFrame(p, frame);
      }
      break;
    default:
      return kUnsupported;
  }
  // The history keeps the latest 1000 actions and drops the oldest.
  if (p.actions.size() >= kMaxPtzActions) p.actions.erase(p.actions.begin());
  p.actions.push_back(std::move(act));
  return kOk;
}

// Collects the state reply from the hooks, the disk record and our own fields. The struct is
// cleared with memset so that its padding also goes out as zeros.
std::vector<uint8_t> DeviceControl::workState() {
  auto ws = std::make_unique<DEVICE_WORK_STATE>();
  std::memset(ws.get(), 0, sizeof(*ws));
  // Stream peers come from the core first: its lock is never taken under ours.
  std::map<int32_t, std::vector<std::string>> peers;
  // Each channel's slot is its distance from startChannel, so 0 to 31 are analog and 32 to 63 IP.
  // Channels that don't exist get no entry in peers, and their slots stay zero.
  for (int i = 0; i < 64; ++i) {
    const int32_t ch = cfg_.startChannel + i;
    if (hasChannel(ch)) peers[ch] = hooks_.streamPeers(ch);
  }
  // The record hook is also called before m_ is taken.
  fillDiskStates(hooks_.readRecord ? hooks_.readRecord(MVNET_GET_HDCFG, 0) : defaultHdRecord(cfg_), ws->disks);
  std::lock_guard lk(m_);
  ws->deviceState = deviceState_;
  for (auto& [ch, list] : peers) {
    MVNET_CHANNELSTATE_V30& c = ws->channels[ch - cfg_.startChannel];
    const bool ip = ch - cfg_.startChannel >= 32;
    c.recordState = recording_.count(ch) ? 1 : 0;
    // 1 means no signal: either setSignalLost() said so or the channel can't stream, as with an
    // offline IP channel.
    c.signalState = (signalLost_.count(ch) || !hasStreamingChannel(ch)) ? 1 : 0;
    c.linkCount = static_cast<uint32_t>(list.size());
    // A fixed rate stands in as soon as there is a viewer; nothing is measured.
    c.bitRate = list.empty() ? 0 : 512000;
    // There is room for six addresses, while linkCount gives the full number. With 8 viewers it
    // says 8 and the first six are listed.
    for (size_t j = 0; j < list.size() && j < 6; ++j)
      proto::copyText(c.clientIP[j], sizeof(c.clientIP[j]), list[j]);
    c.ipLinkCount = ip && hasStreamingChannel(ch) ? 1 : 0;
  }
  std::memcpy(ws->alarmInStates, alarmIn_.data(), alarmIn_.size());
  std::memcpy(ws->alarmOutStates, alarmOut_.data(), alarmOut_.size());
  ws->audioChanStates[0] = voice_.state(0);
  ws->audioChanStates[1] = voice_.state(1);
  auto b = proto::bytesOf(*ws);
  return {b.begin(), b.end()};
}

bool DeviceControl::isAttach(const proto::Frame& f) {
  return f.type == proto::kAlarmAttach || f.type == proto::kSerialAttach || f.type == proto::kVoiceAttach;
}

// Checks the token of an attach frame and answers it. A grant comes back only after the OK reply
// has been sent, and the caller must then pass it to serveAttached(). An empty result means a
// refusal, a failed send or a frame of another type.
std::optional<DeviceControl::Grant> DeviceControl::admit(int fd, const proto::Frame& f) {
  if (!isAttach(f)) return std::nullopt;
  if (f.type == proto::kVoiceAttach) {
    auto v = voice_.admit(fd, f);
    if (!sendReply(fd, f.seq, v ? kOk : kPasswordError)) {
      // The voice peer has already admitted this link, so it must be released if the client can't
      // be told.
      if (v) voice_.release(*v);
      return std::nullopt;
    }
    if (!v) return std::nullopt;
    Grant g;
    g.voice = *v;
    return g;
  }
  const bool serial = f.type == proto::kSerialAttach;
  std::optional<Grant> g;
  uint32_t status = kPasswordError;
  if (f.payload.size() == sizeof(Token)) {
    Token t;
    std::memcpy(t.data(), f.payload.data(), t.size());
    std::lock_guard lk(m_);
    auto it = grants_.find(t);
    // A token shown for the wrong kind of link is refused but stays valid for its own kind.
    if (it != grants_.end() && it->second.serial == serial) {
      g = it->second;
      // The token is spent even if the link limit then refuses it, so the client must ask for a
      // new one.
      grants_.erase(it);
      status = (serial ? serialLinks_ : alarmLinks_).size() < kMaxLinksOfAKind ? kOk : kTooManyLinks;
    }
  }
  if (status != kOk) {
    sendReply(fd, f.seq, status);
    return std::nullopt;
  }
  if (!sendReply(fd, f.seq, kOk)) return std::nullopt;
  return g;
}

// Blocks until the link ends or a stop is requested, so it needs a thread that may wait that long.
void DeviceControl::serveAttached(std::stop_token st, int fd, const Grant& g) {
  if (g.voice) return voice_.serve(st, fd, *g.voice);
  if (g.serial)
    serveSerialLink(st, fd, g.serialType);
  else
    serveAlarmLink(st, fd);
}

// True means that the frame was an attach frame and has been dealt with, even if it was refused.
bool DeviceControl::attach(std::stop_token st, int fd, const proto::Frame& f) {
  if (!isAttach(f)) return false;
  if (auto g = admit(fd, f)) serveAttached(st, fd, *g);
  return true;
}

// Registers the link so that pushAlarm() can reach it, then only waits for its end. Alarms are
// sent from other threads; frames from the client are read and thrown away.
void DeviceControl::serveAlarmLink(std::stop_token st, int fd) {
  auto link = std::make_shared<Link>();
  link->fd = fd;
  {
    std::lock_guard lk(m_);
    alarmLinks_.push_back(link);
    cv_.notify_all();
  }
  hooks_.addEvent({Event::AlarmChanOpened, {}, 0, 0, 0});
  proto::FrameReader reader;
  while (!st.stop_requested()) {
    proto::Frame f;
    // The short timeout lets the loop notice a stop request while the client is silent.
    proto::IoResult r = reader.read(fd, &f, kLinkPollMs);
    if (r == proto::IoResult::Timeout || r == proto::IoResult::Ok) continue;  // nothing to read
    break;
  }
  {
    // pushAlarm() may still hold a copy of this link. Taking wm waits for a send in progress, and
    // -1 keeps later ones off a descriptor number that may soon belong to another connection.
    std::lock_guard wl(link->wm);
    link->fd = -1;
  }
  {
    // Taken only after wm is released: dropAlarmLinks() locks m_ and then wm, so holding both in
    // the other order here could deadlock.
    std::lock_guard lk(m_);
    alarmLinks_.remove(link);
    cv_.notify_all();
  }
  hooks_.addEvent({Event::AlarmChanClosed, {}, 0, 0, 0});
}

// Like the alarm link, but frames from the client are recorded for serialReceived() and may be
// echoed.
void DeviceControl::serveSerialLink(std::stop_token st, int fd, int serialType) {
  auto link = std::make_shared<Link>();
  link->fd = fd;
  link->serialType = serialType;
  {
    std::lock_guard lk(m_);
    serialLinks_.push_back(link);
    cv_.notify_all();
  }
  hooks_.addEvent({Event::SerialOpened, {}, static_cast<uint32_t>(serialType), 0, 0});
  proto::FrameReader reader;
  while (!st.stop_requested()) {
    proto::Frame f;
    proto::IoResult r = reader.read(fd, &f, kLinkPollMs);
    if (r == proto::IoResult::Timeout) continue;
    if (r != proto::IoResult::Ok) break;
    proto::SerialDataMsg head;
    // A frame of another type or with a wrong length is skipped and the link stays open.
    if (f.type != proto::kSerialData || f.payload.size() < sizeof(head)) continue;
    std::memcpy(&head, f.payload.data(), sizeof(head));
    if (head.length > proto::kMaxSerialData || head.length != f.payload.size() - sizeof(head))
      continue;
    std::span<const uint8_t> data(f.payload.data() + sizeof(head), f.payload.size() - sizeof(head));
    bool echo;
    {
      std::lock_guard lk(m_);
      if (serialReceived_.size() >= kMaxSerialKept) serialReceived_.erase(serialReceived_.begin());
      serialReceived_.push_back({true, serialType, head.serialIndex, {data.begin(), data.end()}});
      echo = serialEcho_.count(head.serialIndex) != 0;
      cv_.notify_all();
    }
    // The echo goes to every open serial link, not only the one the data came from, and needs m_
    // to be free.
    if (echo) pushSerial(head.serialIndex, data);
  }
  {
    // As for alarm links, this keeps pushSerial() off the descriptor from here on, and wm is
    // released before m_ is taken.
    std::lock_guard wl(link->wm);
    link->fd = -1;
  }
  {
    std::lock_guard lk(m_);
    serialLinks_.remove(link);
    cv_.notify_all();
  }
  hooks_.addEvent({Event::SerialClosed, {}, static_cast<uint32_t>(serialType), 0, 0});
}

// Fills the header that tells the receiver which device raised the alarm. The address and the last
// MAC byte come from the caller, so one simulator can appear as several devices.
proto::AlarmMsg DeviceControl::alarmHead(int32_t command, size_t length, const std::string& ip,
                                         uint8_t macLast) const {
  proto::AlarmMsg head{};
  head.command = command;
  head.length = static_cast<uint32_t>(length);
  head.alarmer.loginId = -1;
  head.alarmer.serialValid = head.alarmer.nameValid = head.alarmer.macValid = 1;
  head.alarmer.ipValid = head.alarmer.portValid = 1;
  proto::copyText(head.alarmer.serialNumber, sizeof(head.alarmer.serialNumber), cfg_.serial);
  proto::copyText(head.alarmer.deviceName, sizeof(head.alarmer.deviceName), cfg_.name);
  proto::copyText(head.alarmer.deviceIP, sizeof(head.alarmer.deviceIP), ip);
  head.alarmer.port = hooks_.boundPort();
  const uint8_t mac[6] = {0x00, 0x4D, 0x56, 0x00, 0x00, macLast};
  std::memcpy(head.alarmer.mac, mac, 6);
  return head;
}

namespace {
std::vector<uint8_t> alarmFrame(const proto::AlarmMsg& head, std::span<const uint8_t> data) {
  std::vector<uint8_t> p(sizeof(head) + data.size());
  std::memcpy(p.data(), &head, sizeof(head));
  if (!data.empty()) std::memcpy(p.data() + sizeof(head), data.data(), data.size());
  return p;
}
}  // namespace

// Sends an alarm to each armed link and returns how many took it. Data too large for one frame
// goes to none and gives 0.
int DeviceControl::pushAlarm(int32_t command, std::span<const uint8_t> data) {
  if (data.size() > proto::kMaxPayload - sizeof(proto::AlarmMsg)) return 0;
  auto p = alarmFrame(alarmHead(command, data.size(), cfg_.address, 0), data);
  std::vector<std::shared_ptr<Link>> links;
  {
    std::lock_guard lk(m_);
    // Copied so that m_ is free during the sends, each of which may take up to kIoTimeoutMs. The
    // shared pointers keep a link object alive if it closes meanwhile.
    links.assign(alarmLinks_.begin(), alarmLinks_.end());
  }
  int sent = 0;
  for (auto& l : links) {
    std::lock_guard wl(l->wm);
    if (l->fd >= 0 &&
        proto::sendFrame(l->fd, proto::MsgType::Alarm, 0, p, kIoTimeoutMs) == proto::IoResult::Ok)
      ++sent;
  }
  return sent;
}

// Delivers one alarm over a connection of its own, without an armed link. claimedIP changes only
// the address written in the header; the connection still comes from cfg_.address.
bool DeviceControl::pushAlarmTo(const std::string& host, uint16_t port, int32_t command,
                                std::span<const uint8_t> data, const std::string& claimedIP,
                                uint8_t macLast) {
  if (data.size() > proto::kMaxPayload - sizeof(proto::AlarmMsg)) return false;
  auto p = alarmFrame(
      alarmHead(command, data.size(), claimedIP.empty() ? cfg_.address : claimedIP, macLast), data);
  int fd = proto::connectTcpFrom(cfg_.address, host, port, kIoTimeoutMs);
  if (fd < 0) return false;
  bool ok = proto::sendFrame(fd, proto::MsgType::Alarm, 1, p, kIoTimeoutMs) == proto::IoResult::Ok;
  proto::closeSocket(fd);
  return ok;
}

int DeviceControl::armedLinks() const {
  std::lock_guard lk(m_);
  return static_cast<int>(alarmLinks_.size());
}

// Waits for exactly this number of links, so it also serves to wait until they have closed, with
// 0.
bool DeviceControl::waitForArmedLinks(int count, int timeoutMs) const {
  std::unique_lock lk(m_);
  return cv_.wait_for(lk, std::chrono::milliseconds(timeoutMs),
                      [&] { return static_cast<int>(alarmLinks_.size()) == count; });
}

// Only queues the notice; idle() sends it later. Returns the number of logged-in links that will
// get it.
int DeviceControl::raiseException(uint32_t type, int32_t handle) {
  std::lock_guard lk(m_);
  for (auto& [fd, q] : notices_) q.push_back({type, handle});
  return static_cast<int>(notices_.size());
}

// Shuts the sockets down without closing them. That ends the read in serveAlarmLink(), which then
// removes its own link, so the list may still be full when this returns.
int DeviceControl::dropAlarmLinks() {
  std::lock_guard lk(m_);
  int n = 0;
  for (auto& l : alarmLinks_) {
    std::lock_guard wl(l->wm);
    if (l->fd >= 0 && ::shutdown(l->fd, SHUT_RDWR) == 0) ++n;
  }
  return n;
}

int DeviceControl::dropSerialLinks() {
  std::lock_guard lk(m_);
  int n = 0;
  for (auto& l : serialLinks_) {
    std::lock_guard wl(l->wm);
    if (l->fd >= 0 && ::shutdown(l->fd, SHUT_RDWR) == 0) ++n;
  }
  return n;
}

bool DeviceControl::waitUntilUp(int timeoutMs) const {
  std::unique_lock lk(m_);
  return cv_.wait_for(lk, std::chrono::milliseconds(timeoutMs), [&] { return !down_; });
}

// A negative delay becomes 0. goDown() copies the value, so a timer already waiting keeps its old
// delay.
void DeviceControl::setRestartDelayMs(int ms) {
  std::lock_guard lk(m_);
  restartDelayMs_ = std::max(ms, 0);
}

void DeviceControl::powerOn() {
  std::lock_guard lk(m_);
  down_ = false;
  cv_.notify_all();
}

void DeviceControl::takeDown() { goDown(false); }

int DeviceControl::reboots() const {
  std::lock_guard lk(m_);
  return reboots_;
}
int DeviceControl::shutdowns() const {
  std::lock_guard lk(m_);
  return shutdowns_;
}
// A channel that was never restarted gives 0 and gets no entry.
int DeviceControl::vcaRestarts(int32_t channel) const {
  std::lock_guard lk(m_);
  auto it = vcaRestarts_.find(channel);
  return it == vcaRestarts_.end() ? 0 : it->second;
}

int DeviceControl::restores() const {
  std::lock_guard lk(m_);
  return restores_;
}

bool DeviceControl::isRecording(int32_t channel) const {
  std::lock_guard lk(m_);
  return recording_.count(channel) != 0;
}

std::array<uint8_t, 96> DeviceControl::alarmOutputs() const {
  std::lock_guard lk(m_);
  return alarmOut_;
}

void DeviceControl::setDeviceState(uint32_t state) {
  std::lock_guard lk(m_);
  deviceState_ = state;
}

void DeviceControl::setSignalLost(int32_t channel, bool lost) {
  std::lock_guard lk(m_);
  lost ? (void)signalLost_.insert(channel) : (void)signalLost_.erase(channel);
}

void DeviceControl::setAlarmInput(int input, bool active) {
  if (input < 0 || input >= static_cast<int>(alarmIn_.size())) return;
  std::lock_guard lk(m_);
  alarmIn_[input] = active ? 1 : 0;
}

// Returns a copy, so the caller can read it without the lock; a channel without commands gives a
// blank state.
PtzState DeviceControl::ptz(int32_t channel) const {
  std::lock_guard lk(m_);
  auto it = ptz_.find(channel);
  return it == ptz_.end() ? PtzState{} : it->second;
}

std::vector<SerialReceived> DeviceControl::serialReceived() const {
  std::lock_guard lk(m_);
  return serialReceived_;
}

int DeviceControl::serialLinks() const {
  std::lock_guard lk(m_);
  return static_cast<int>(serialLinks_.size());
}

// Counts the entries still kept, earlier ones included. A count above kMaxSerialKept can never be
// reached and runs into the timeout.
bool DeviceControl::waitForSerialReceived(size_t count, int timeoutMs) const {
  std::unique_lock lk(m_);
  return cv_.wait_for(lk, std::chrono::milliseconds(timeoutMs),
                      [&] { return serialReceived_.size() >= count; });
}

void DeviceControl::setSerialEcho(int32_t serialIndex, bool on) {
  std::lock_guard lk(m_);
  if (on)
    serialEcho_.insert(serialIndex);
  else
    serialEcho_.erase(serialIndex);
}

// Sends the data to every serial link, whatever its type; the index in the header tells the client
// which port it came from. Returns how many links took it, and 0 for data over the limit. It locks
// m_, so the caller must not hold it.
int DeviceControl::pushSerial(int32_t serialIndex, std::span<const uint8_t> data) {
  if (data.size() > proto::kMaxSerialData) return 0;
  std::vector<uint8_t> p(sizeof(proto::SerialDataMsg) + data.size());
  proto::SerialDataMsg head{serialIndex, static_cast<uint32_t>(data.size())};
  std::memcpy(p.data(), &head, sizeof(head));
  if (!data.empty()) std::memcpy(p.data() + sizeof(head), data.data(), data.size());
  std::vector<std::shared_ptr<Link>> links;
  {
    std::lock_guard lk(m_);
    // Copied for the same reason as in pushAlarm(): a slow client must not block m_.
    links.assign(serialLinks_.begin(), serialLinks_.end());
  }
  int sent = 0;
  for (auto& l : links) {
    std::lock_guard wl(l->wm);
    if (l->fd >= 0 && proto::sendFrame(l->fd, proto::kSerialData, 0, p, kIoTimeoutMs) ==
                          proto::IoResult::Ok)
      ++sent;
  }
  return sent;
}

}  // namespace mvdevsim::detail
