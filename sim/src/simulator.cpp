/*
 * Runs simulated devices on real TCP sockets. One door thread accepts connections for all devices
 * and takes them through login or the attach of a granted link; each admitted connection then
 * moves to a thread of its own. A session answers configuration requests from the device's record
 * map and hands out stream tokens, which a later connection presents to get its live stream. The
 * device's mutex guards what these threads and the Simulator calls share, such as records, grants,
 * streams and events. start() opens the listeners before the door thread runs, and stop() joins
 * the threads before it closes them.
 */
#include <mvdevsim/sim.h>

#include "channel_records.h"
#include "analysis.h"
#include "analyser_slots.h"
#include "port_alarm_records.h"
#include "device_control.h"
#include "live_encoder.h"
#include "disk_jobs.h"
#include "ip_access.h"

#include <mvnet/atm_records.h>
#include <mvnet/commands.h>
#include <mvnet/disk_records.h>
#include <mvnet/proto.h>
#include <mvnet/proto_file.h>
#include <mvnet/records.h>
#include <mvnet/stream_header.h>
#include <streamfmt/frame_writer.h>
#include <videoenc/test_picture.h>
#include <videoenc/video_encoder.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <ctime>
#include <cstring>
#include <functional>
#include <list>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <stop_token>
#include <thread>

namespace mvdevsim {
namespace {

namespace proto = mvnet::proto;

using namespace detail::status;

using detail::kIoTimeoutMs;
// Also the longest a quiet session goes between two looks at its queued notices, and the length of
// the pause when descriptors run out.
constexpr int kServePollMs = 100;  // how often the listening and link loops look for a stop
constexpr int kMaxSessionsPerDevice = 128;  // logged-in sessions
constexpr int kMaxStreamsPerDevice = 512;
// At this bound a new grant pushes out the oldest one; the request itself is not refused.
constexpr size_t kMaxStreamGrants = 1024;
// A connection that has neither logged in nor attached a granted link by then is closed.
constexpr auto kAdmitWithin = std::chrono::seconds(5);
// Connections waiting at the door of all devices; the longest waiting one makes room for more.
constexpr size_t kMaxKnocks = 1024;
// The door thread's few small answers go into an empty socket buffer.
constexpr int kDoorSendMs = 1000;

// There is no timer behind this: grants past this age are swept out when the next stream is
// requested on the device.
constexpr auto kPendingStreamLife = std::chrono::seconds(10);

// A stream granted on a session and not yet attached.
struct PendingStream {
  int32_t channel = 0;
  bool sub = false;
  // Taken from the steady clock, so a change of the wall clock neither ages a grant nor renews it.
  std::chrono::steady_clock::time_point granted;
};

// One attached stream, shared by its own thread and the sessions. forceKey is atomic because the
// stream thread takes it without the device's lock. The fd may be shut down by others while the
// stream is in Device::streams, since streamLoop takes the stream off that list before the
// descriptor is closed.
struct LiveStream {
  int32_t channel = 0;
  bool sub = false;
  std::atomic<bool> forceKey{false};
  int fd = -1;  // the stream link (for dropping it and for the work state's client addresses)
};

// What one device's sessions, streams and Simulator calls work on together. m is not recursive:
// addEvent and most hooks given to the control object lock it themselves, so they must not be
// called by a thread that already holds it.
struct Device {
  DeviceConfig cfg;
  int listenFd = -1;
  uint16_t boundPort = 0;
  mutable std::mutex m;
  mutable std::condition_variable eventsChanged;
  // A record that is not kept per channel lies under channel 0. Reads and writes both find it by
  // the read command.
  std::map<std::pair<uint32_t, int32_t>, std::vector<uint8_t>> records;  // (get command, channel)
  // Each entry is used up by the first request it answers. Keyed by the read command, it strikes a
  // read or a write of the record, whichever comes first.
  std::map<uint32_t, uint32_t> failNext;  // get command -> error
  struct RequestFault {
    uint32_t command;
    int32_t channel;  // -1 any
    int remaining;    // requests until it strikes (1 = the next)
    uint32_t error;
  };
  std::vector<RequestFault> requestFaults;
  std::vector<uint32_t> unsupported;  // get commands answered "not supported"
  std::vector<ConfigWrite> writes;
  uint32_t loginFault = 0;
  int replyDelayMs = 0;
  std::vector<Event> events;
  // A descriptor enters when it is accepted and leaves before it is closed. Otherwise dropLinks
  // could shut down an unrelated connection that got the same number.
  std::list<int> links;  // every open connection (for dropLinks)
  // checkLogin takes a place and leaveSession gives it back. Every way out after a successful
  // login has to reach leaveSession.
  int sessions = 0;      // logged in
  // Counted when the attach is accepted, before the stream's thread has run, so for a moment it
  // can be ahead of streams.size().
  int streamLinks = 0;   // attached live streams
  // Keyed by the token itself. An attach removes its entry, so a token works once.
  std::map<std::array<uint8_t, proto::kStreamTokenSize>, PendingStream> pending;
  std::list<std::shared_ptr<LiveStream>> streams;
  size_t keepSentFrames = 0;                        // frames each new stream keeps (0: none)
  bool holdStreams = false;                         // attached streams wait before their header
  bool smallMainStreams = false;                    // main streams that start are sent at QCIF
  // The _any kind, because the wait in streamLoop also takes a stop token and has to end when the
  // simulator stops.
  std::condition_variable_any streamsReleased;
  std::list<std::shared_ptr<SentLiveStream>> sent;  // what the last streams sent
  std::unique_ptr<detail::DeviceControl> control;  // power, commands, PTZ, arming, serial
  std::unique_ptr<Recordings> files;               // record files and their links
  // Set under m by the write and taken by a session after it has sent its reply, so the client
  // hears the answer before its link goes.
  bool rebootAfterReply = false;  // a write changed what the device restarts for
  std::unique_ptr<DeviceEvents> eventSearch;       // what the event search finds
  std::unique_ptr<DeviceLog> log = std::make_unique<DeviceLog>();  // the device's own log
};

// The peer of the session the calling link thread serves (the device's log names it).
thread_local std::string tlsSessionPeer;

// The IPv4 address at the other end, or an empty string when the socket no longer has a peer or
// the address cannot be written out.
std::string peerText(int fd) {
  sockaddr_in sa{};
  socklen_t len = sizeof(sa);
  char text[INET_ADDRSTRLEN] = {};
  if (::getpeername(fd, reinterpret_cast<sockaddr*>(&sa), &len) != 0 ||
      !::inet_ntop(AF_INET, &sa.sin_addr, text, sizeof(text)))
    return {};
  return text;
}

// The channel numbers a device streams: its analog channels and its IP channels that are online.
bool streamsChannel(const DeviceConfig& c, int32_t channel) {
  if (detail::isAnalogChannel(c, channel)) return true;
  const int ip = detail::ipChannelOf(c, channel);
  // 0 stands for "not an IP channel", so IP channel numbers count from 1, as the two lists in the
  // configuration do.
  if (ip == 0) return false;
  auto listed = [](const std::vector<int>& l, int n) {
    return std::find(l.begin(), l.end(), n) != l.end();
  };
  return !listed(c.offlineIpChannels, ip) && !listed(c.unconfiguredIpChannels, ip);
}

// Recordings named in the configuration win. Without them the device gets the default set dated
// today, so a search over the current day has something to find.
std::unique_ptr<Recordings> makeRecordings(const DeviceConfig& cfg) {
  if (!cfg.recordings.empty()) return std::make_unique<Recordings>(cfg.recordings);
  std::time_t now = std::time(nullptr);
  std::tm tm{};
  ::localtime_r(&now, &tm);
  // std::tm counts years from 1900 and months from 0: 124 and 0 become 2024 and January as 1.
  const DEVICE_TIME today{static_cast<uint32_t>(tm.tm_year + 1900),
                          static_cast<uint32_t>(tm.tm_mon + 1), static_cast<uint32_t>(tm.tm_mday),
                          0, 0, 0};
  return std::make_unique<Recordings>(defaultRecordings(cfg.startChannel, cfg.analogChannels, today));
}

// Seconds since local midnight: 14:30:05 gives 50400 + 1800 + 5 = 52205.
uint32_t timeOfDayNow() {
  std::time_t now = std::time(nullptr);
  std::tm tm{};
  ::localtime_r(&now, &tm);
  return static_cast<uint32_t>(tm.tm_hour * 3600 + tm.tm_min * 60 + tm.tm_sec);
}

// The DSP's date word of today: years since 1984 << 16 | month << 8 | day.
uint32_t dspDateWordToday() {
  std::time_t now = std::time(nullptr);
  std::tm tm{};
  ::localtime_r(&now, &tm);
  // For 15 March 2024 this is 40 << 16 | 3 << 8 | 15, or 0x0028030F.
  return static_cast<uint32_t>((tm.tm_year + 1900 - 1984) << 16 | (tm.tm_mon + 1) << 8 | tm.tm_mday);
}

// Fills the record map with the factory defaults. It runs for a new device and again, with m held
// by the caller, when the defaults are restored, so it must not lock m itself. The second run is
// also why the unsupported list is searched before the command is added: it would otherwise be
// listed twice.
void initRecords(Device& d) {
  // A recorder of type 90 reports no local ATM port.
  if (d.cfg.deviceType == 90 && std::find(d.unsupported.begin(), d.unsupported.end(), mvnet::atmrec::kGetPort) ==
                                    d.unsupported.end())
    d.unsupported.push_back(mvnet::atmrec::kGetPort);
  for (const auto& c : mvnet::commandTable()) {
    // Zeros are the default for each field that nothing below sets.
    std::vector<uint8_t> rec(c.size, 0);
    uint32_t size = c.size;
    std::memcpy(rec.data(), &size, 4);  // every record starts with its size word
    if (c.getCommand == MVNET_GET_NETCFG_V30) {
      proto::copyText(reinterpret_cast<char*>(rec.data() + mvnet::layout::kNetCfgMulticastOffset),
                      16, d.cfg.multicast.empty() ? "0.0.0.0" : d.cfg.multicast);
    } else if (c.getCommand == MVNET_GET_IPPARACFG_V31) {
      auto* ip = reinterpret_cast<MVNET_IPPARACFG_V31*>(rec.data());
      // The second bound is the length of the array in the record; a device configured with more
      // channels must not write past it.
      for (int i = 0; i < d.cfg.analogChannels && i < 32; ++i) ip->analogEnable[i] = 1;
      auto listed = [](const std::vector<int>& l, int n) {
        return std::find(l.begin(), l.end(), n) != l.end();
      };
      // IP channel j comes from IP device j+1, channel 1 there.
      for (int j = 0; j < d.cfg.ipChannels && j < 32; ++j) {
        MVNET_IPDEVINFO& dev = ip->devices[j];
        dev.inUse = 1;
        proto::copyText(dev.userName, sizeof(dev.userName), "admin");
        proto::copyText(dev.ipAddress, sizeof(dev.ipAddress),
                        "192.168.1." + std::to_string(100 + j));
        dev.port = 8000;
        MVNET_IPCHANINFO& ch = ip->channels[j];
        // The IP device entry is already filled in at this point. Only the channel stays zero, so
        // the record shows a device in use whose channel is not set up.
        if (listed(d.cfg.unconfiguredIpChannels, j + 1)) continue;
        ch.ipDeviceNumber = static_cast<uint8_t>(j + 1);
        ch.channelOnDevice = 1;
        // An offline channel is still assigned to its IP device; it differs from an online one in
        // this flag alone.
        ch.online = listed(d.cfg.offlineIpChannels, j + 1) ? 0 : 1;
      }
    } else if (c.getCommand == MVNET_GET_IPALARMINCFG || c.getCommand == MVNET_GET_IPALARMOUTCFG) {
      bool in = c.getCommand == MVNET_GET_IPALARMINCFG;
      // 128 inputs or 64 outputs are as many entries as are ever written, whatever the
      // configuration asks for.
      int used = std::min(in ? d.cfg.ipAlarmIn : d.cfg.ipAlarmOut, in ? 128 : 64);
      // At least 1, because the loop divides by it even when the device has no IP channels.
      int devices = std::max(1, std::min(d.cfg.ipChannels, 32));
      // Entry n: alarm (n / devices) + 1 of IP device (n % devices) + 1.
      for (int n = 0; n < used; ++n) {
        auto* e = reinterpret_cast<MVNET_IPALARMINFO*>(rec.data() + 4 + n * sizeof(MVNET_IPALARMINFO));
        // With 4 devices, entry 6 is alarm 6 / 4 + 1 = 2 of device 6 % 4 + 1 = 3: first one alarm
        // of each device, then the next one of each.
        e->ipDeviceNumber = static_cast<uint8_t>(n % devices + 1);
        e->alarmOnDevice = static_cast<uint8_t>(n / devices + 1);
      }
    }
    // From here on a default that exists replaces the whole record built above. The order counts:
    // where two of these steps have a record for the same command, the later one stays.
    if (auto r = detail::controlDefaultRecord(d.cfg, c.getCommand)) rec = std::move(*r);
    if (c.getCommand == MVNET_GET_USERCFG_V30) rec = detail::defaultUserTable(d.cfg);
    if (auto r = detail::deviceDefaultRecord(d.cfg, c.getCommand)) rec = std::move(*r);
    if (c.getCommand == MVNET_GET_HDCFG) rec = detail::defaultHdRecord(d.cfg);
    if (c.getCommand == MVNET_GET_HDGROUP_CFG) rec = detail::defaultHdGroupRecord(d.cfg);
    const mvnet::ChannelKind kind = mvnet::channelKind(c);
    // Asked for channel 0, this suits only records kept once per device. The per-channel kinds ask
    // again below with their own numbers.
    if (auto own = detail::portAlarmDefaultRecord(c.getCommand, 0); own && kind == mvnet::ChannelKind::Device)
      rec = std::move(*own);
    // Channel 0 is the key recordKey builds for this kind, so the two have to agree.
    if (kind == mvnet::ChannelKind::Device) {
      d.records[{c.getCommand, 0}] = std::move(rec);
      continue;
    }
    if (kind == mvnet::ChannelKind::AlarmIndex) {  // one record per alarm input or output in use
      const bool in = c.getCommand == MVNET_GET_ALARMINCFG_V30;
      // The second half of the key is an alarm number here, not a channel. An alarm that is not in
      // use gets no record, so a request for it ends in a channel error.
      for (int32_t i : in ? detail::alarmInputsInUse(d.cfg) : detail::alarmOutputsInUse(d.cfg)) {
        auto own = detail::portAlarmDefaultRecord(c.getCommand, i);
        // rec is copied, not moved, since the next round may need it again.
        d.records[{c.getCommand, i}] = own ? std::move(*own) : rec;
      }
      continue;
    }
    auto put = [&](int32_t channel) {
      // The channel's own default goes first, then the port alarm one, and the record built above
      // serves when neither exists.
      auto own = detail::channelDefaultRecord(d.cfg, c.getCommand, channel);
      if (!own) own = detail::portAlarmDefaultRecord(c.getCommand, channel);
      d.records[{c.getCommand, channel}] = own ? std::move(*own) : rec;
    };
    for (int i = 0; i < d.cfg.analogChannels; ++i) put(d.cfg.startChannel + i);
    // Records of this kind have no entry for IP channels, so asking for one gives a channel error.
    if (kind == mvnet::ChannelKind::AnalogChannel) continue;
    // IP channels are numbered from 32 above the first analog one: with a start channel of 1 the
    // first IP channel is 33.
    for (int i = 0; i < d.cfg.ipChannels; ++i) put(d.cfg.startChannel + 32 + i);
  }
  // These come after the loop because it assigns whole records and would overwrite what they put
  // in the map.
  detail::seedAnalysisRecords(d.cfg, d.records);
  detail::seedDomeRecords(d.cfg, d.records);
  detail::seedAnalyserRecords(d.cfg, d.records);
}

// Records not kept per channel answer whatever channel number the caller gives (0 or -1).
std::pair<uint32_t, int32_t> recordKey(const mvnet::CommandInfo& c, int32_t channel) {
  const mvnet::ChannelKind kind = mvnet::channelKind(c);
  const bool perChannel = kind != mvnet::ChannelKind::Device;
  // The read command is the key even for a write, so both commands of a pair reach the same
  // record.
  return {c.getCommand, perChannel ? channel : 0};
}

}  // namespace

// The running state behind Simulator. Link threads hold references to Device objects and to this
// Impl, so both have to outlive them; the destructor of Simulator sees to that by calling stop().
struct Simulator::Impl {
  explicit Impl(SimConfig c) {
    for (auto& dc : c.devices) {
      auto d = std::make_unique<Device>();
      d->cfg = std::move(dc);
      // The records exist before the control object is made, whose hooks read and edit them.
      initRecords(*d);
      d->control = makeControl(*d);
      d->files = makeRecordings(d->cfg);
      // The event search keeps a raw pointer to the recordings, so they are made first and are not
      // replaced afterwards.
      d->eventSearch = std::make_unique<DeviceEvents>(
          EventSource{d->files.get(), d->cfg.startChannel, d->cfg.alarmIn}, d->cfg.behaviours);
      devices.push_back(std::move(d));
    }
  }

  // Held by pointer, so a Device keeps its address when the vector grows in the constructor and
  // references to it stay valid.
  std::vector<std::unique_ptr<Device>> devices;
  std::jthread acceptThread;
  int resolveFd = -1;
  std::jthread resolveThread;
  std::mutex linkThreadsM;
  struct LinkThread {
    // Shared with the thread itself, which sets it as its last act. handOver reads it to find
    // entries whose join will not hold it up.
    std::shared_ptr<std::atomic<bool>> done = std::make_shared<std::atomic<bool>>(false);
    std::jthread thread;
  };
  std::list<LinkThread> linkThreads;
  bool running = false;

  // The log is told first, outside the lock, with the peer of the session the calling thread
  // serves; that text is empty on other threads. Waiters are woken after the lock is released, so
  // they do not wake just to block on it.
  void addEvent(Device& d, Event e) {
    d.log->noteEvent(e, tlsSessionPeer);
    {
      std::lock_guard lk(d.m);
      d.events.push_back(std::move(e));
    }
    d.eventsChanged.notify_all();
  }

  std::unique_ptr<detail::DeviceControl> makeControl(Device& d);
  detail::ToolHooks toolHooks(Device& d);

  // A connection that has neither logged in nor attached a granted link yet. The door thread
  // serves all of them from one poll; each keeps its partial frame between polls.
  struct Knock {
    Device* d = nullptr;
    int fd = -1;
    proto::FrameReader reader;
    // The admission time counts from here and later traffic does not extend it. As entries are
    // appended, the front of the list is the longest waiting one.
    std::chrono::steady_clock::time_point since;
    // Once the challenge is out, a login proof is the one message still accepted on the
    // connection.
    bool challenged = false;
    std::string user;
    std::array<uint8_t, proto::kNonceSize> nonce{};
  };
  std::list<Knock> knocks;  // the door thread's own
  std::chrono::steady_clock::time_point acceptPausedUntil{};

  // Each pass polls all listeners and waiting connections, moves the waiting ones on, and then
  // accepts new ones. The work is done on this one thread, so the sockets are non-blocking and
  // sends have a short limit.
  void doorLoop(std::stop_token st) {
    while (!st.stop_requested()) {
      std::vector<pollfd> fds;
      // While accepting is paused the listeners ask for no events. The connection still in the
      // queue would otherwise wake the poll at once, over and over.
      const short listen = std::chrono::steady_clock::now() < acceptPausedUntil ? 0 : POLLIN;
      // Listeners come first, so entry n belongs to device n and the waiting connections begin at
      // devices.size().
      for (auto& d : devices) fds.push_back({d->listenFd, listen, 0});
      for (auto& k : knocks) fds.push_back({k.fd, POLLIN, 0});
      // An interrupted poll goes back to the loop's test, so a stop request is still noticed.
      if (::poll(fds.data(), fds.size(), kServePollMs) < 0) continue;
      const auto now = std::chrono::steady_clock::now();
      // i moves on every round, also when an entry is erased, and so stays on the poll result of
      // the same connection. This holds only as long as nothing else changes the list during the
      // walk.
      size_t i = devices.size();
      for (auto it = knocks.begin(); it != knocks.end(); ++i) {
        // A connection in the middle of a frame is tried again even without a new poll event.
        Step step = Step::Wait;
        if (it->d->control->down())
          step = Step::Close;  // a device going away answers nobody
        else if (fds[i].revents || it->reader.midFrame())
          step = admit(*it);
        if (step == Step::Wait && now - it->since > kAdmitWithin) step = Step::Close;
        if (step == Step::Wait) {
          ++it;
          continue;
        }
        // A handed-over connection only leaves the list; its descriptor now belongs to the link
        // thread.
        if (step == Step::Close) closeKnock(*it);
        it = knocks.erase(it);
      }
      // Accepting waits until the walk is over, because acceptAll adds entries to the list and may
      // drop its oldest.
      for (size_t n = 0; n < devices.size(); ++n)
        if (fds[n].revents & POLLIN) acceptAll(*devices[n], now);
    }
    for (auto& k : knocks) closeKnock(k);
    knocks.clear();
  }

  // Accepts until accept4 fails. A failure other than a shortage of descriptors, such as an empty
  // queue, ends the round until the next poll.
  void acceptAll(Device& d, std::chrono::steady_clock::time_point now) {
    for (;;) {
      // Non-blocking, so one slow client cannot hold the thread that serves everybody else at the
      // door.
      int c = ::accept4(d.listenFd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
      if (c < 0) {
        if (errno != EMFILE && errno != ENFILE) return;
        // Out of descriptors: the longest waiting connection gives its own up; with none to
        // give, the door stops listening a while rather than spin on a listener it cannot take.
        if (knocks.empty()) {
          acceptPausedUntil = now + std::chrono::milliseconds(kServePollMs);
          return;
        }
        // This frees one descriptor, and the next round tries the same accept again.
        closeKnock(knocks.front());
        knocks.pop_front();
        continue;
      }
      if (d.control->down()) {  // a rebooting or shut-down device answers nobody
        proto::closeSocket(c);
        continue;
      }
      if (knocks.size() >= kMaxKnocks) {  // the longest waiting makes room
        closeKnock(knocks.front());
        knocks.pop_front();
      }
      {
        std::lock_guard lk(d.m);
        // Listed before it has logged in, so dropLinks also reaches connections still at the door.
        d.links.push_back(c);
      }
      Knock& k = knocks.emplace_back();
      k.d = &d;
      k.fd = c;
      k.since = now;
    }
  }

  // Closes the socket but leaves the entry in the list for the caller to remove. The event carries
  // an empty user when the connection never began a login.
  void closeKnock(Knock& k) {
    {
      std::lock_guard lk(k.d->m);
      k.d->links.remove(k.fd);
    }
    proto::closeSocket(k.fd);
    addEvent(*k.d, {Event::LinkClosed, k.user});
  }

  // It tells who has the descriptor next: the door keeps it, the door closes it, or a link thread
  // has taken it over.
  enum class Step { Wait, Close, HandedOver };

  // The frames a waiting connection sent: a login in its steps, or the attach frame of a granted
  // stream, arming or serial link. Anything else closes it.
  Step admit(Knock& k) {
    Device& d = *k.d;
    // One read can bring more than one frame, so frames are taken until the reader has no complete
    // one left. The state in k carries a login on from one poll to the next.
    for (;;) {
      proto::Frame f;
      proto::IoResult r = k.reader.readAvailable(k.fd, &f);
      if (r == proto::IoResult::Timeout) return Step::Wait;
      if (r == proto::IoResult::BadVersion) {
        proto::sendFrame(k.fd, proto::MsgType::VersionError, f.seq, {}, kDoorSendMs);
        return Step::Close;
      }
      if (r != proto::IoResult::Ok) return Step::Close;
      if (!k.challenged) {
        // The control object is asked before the other attach kinds. An empty answer means either
        // "not mine" or "refused", and isAttach below tells the two apart.
        if (auto grant = d.control->admit(k.fd, f)) {
          handOver(d, k.fd, {}, [this, &d, g = *grant](std::stop_token lst, int fd) {
            d.control->serveAttached(lst, fd, g);
          });
          return Step::HandedOver;
        }
        if (d.control->isAttach(f)) return Step::Close;  // refused, and told so
        if (f.type == proto::kFileAttach) return attachFile(d, k.fd, f);
        if (f.type == proto::MsgType::StreamAttach &&
            f.payload.size() == sizeof(proto::StreamTokenMsg))
          return attachStream(d, k.fd, f);
        // The exact size is required before the copy, so a short payload is not read past its end.
        if (f.type != proto::MsgType::LoginBegin || f.payload.size() != sizeof(proto::LoginBeginMsg))
          return Step::Close;
        proto::LoginBeginMsg b;
        std::memcpy(&b, f.payload.data(), sizeof(b));
        k.user = proto::fieldText(b.userName, sizeof(b.userName));
        // New for each login, so a proof made for one connection does not fit another.
        proto::randomNonce(k.nonce);
        k.challenged = true;
        proto::ChallengeMsg ch;
        std::memcpy(ch.nonce, k.nonce.data(), k.nonce.size());
        if (proto::sendFrame(k.fd, proto::MsgType::Challenge, f.seq, proto::bytesOf(ch),
                             kDoorSendMs) != proto::IoResult::Ok)
          return Step::Close;
        continue;
      }
      if (f.type != proto::MsgType::LoginProof || f.payload.size() != sizeof(proto::LoginProofMsg))
        return Step::Close;  // not our protocol's order: drop the link
      proto::LoginResultMsg res{};
      res.status = checkLogin(d, k.user, k.nonce, f.payload);  // takes a session place when ok
      if (res.status == kOk) fillInfo(d, &res.info);
      // The door serves many connections in turn, so the peer is named just for this event and
      // cleared again.
      tlsSessionPeer = peerText(k.fd);
      // Noted before the answer goes out: a client that has its login result can count on the
      // event being there.
      addEvent(d, {res.status == kOk ? Event::LoginOk : Event::LoginFailed, k.user, 0, 0,
                   res.status});
      tlsSessionPeer.clear();
      const bool sent = proto::sendFrame(k.fd, proto::MsgType::LoginResult, f.seq,
                                         proto::bytesOf(res), kDoorSendMs) == proto::IoResult::Ok;
      if (res.status != kOk) return Step::Close;
      // checkLogin has taken a session place and no thread will be started to give it back, so it
      // is returned here.
      if (!sent) {
        leaveSession(d);
        return Step::Close;
      }
      // Copied, because the caller erases k as soon as this function reports the hand-over.
      const std::string user = k.user;
      handOver(d, k.fd, user, [this, &d, user](std::stop_token lst, int fd) {
        serveSession(lst, d, fd, user);
        leaveSession(d);
      });
      return Step::HandedOver;
    }
  }

  // Exchanges a token for a running stream. The token is used up even when the device is at its
  // limit, so the client then has to ask for a new one.
  Step attachStream(Device& d, int fd, const proto::Frame& f) {
    std::array<uint8_t, proto::kStreamTokenSize> token;
    std::memcpy(token.data(), f.payload.data(), token.size());
    std::optional<PendingStream> granted;
    // The answer that stands when the token is unknown or already used.
    uint32_t status = kPasswordError;
    {
      std::lock_guard lk(d.m);
      auto it = d.pending.find(token);
      if (it != d.pending.end()) {
        granted = it->second;
        d.pending.erase(it);
        // The place is taken under the same lock as the test, so the count cannot pass the limit.
        status = d.streamLinks < kMaxStreamsPerDevice ? kOk : kTooManyLinks;
        if (status == kOk) ++d.streamLinks;
      }
    }
    // The positive reply is sent as part of this test. If it fails, status is still kOk and the
    // place is given back; if the attach was refused, the refusal goes out instead and no place
    // was taken.
    if (status != kOk || !replyOn(fd, f.seq, kOk)) {
      if (status != kOk) replyOn(fd, f.seq, status);
      if (status == kOk) {
        std::lock_guard lk(d.m);
        --d.streamLinks;
      }
      return Step::Close;
    }
    handOver(d, fd, {}, [this, &d, g = *granted](std::stop_token lst, int sfd) {
      // streamLoop takes the device's lock itself, so it is taken here only after the loop has
      // ended.
      streamLoop(lst, d, sfd, g);
      std::lock_guard lk(d.m);
      --d.streamLinks;
    });
    return Step::HandedOver;
  }

  // A download or playback link: the grant's file served until the link ends.
  Step attachFile(Device& d, int fd, const proto::Frame& f) {
    auto g = d.files->admit(f.payload);
    if (!g) {
      replyOn(fd, f.seq, kBadData);
      return Step::Close;
    }
    // The reply goes out before the thread starts, so the client reads it ahead of the first bytes
    // of the file.
    if (!replyOn(fd, f.seq, kOk)) return Step::Close;
    handOver(d, fd, {}, [&d, g = std::move(*g)](std::stop_token lst, int lfd) {
      d.files->serve(lst, lfd, g);
    });
    return Step::HandedOver;
  }

  // A device request of the file operations: whether the reply went out; nullopt when the
  // request is not one of them.
  std::optional<bool> serveFileRequest(Device& d, int fd, const proto::Frame& f,
                                       const std::string& user) {
    // nullopt sends the frame on to the control object, so a malformed request is not answered
    // here.
    if (f.type != proto::kDeviceRequest || f.payload.size() < sizeof(proto::DeviceRequestMsg))
      return std::nullopt;
    proto::DeviceRequestMsg req;
    std::memcpy(&req, f.payload.data(), sizeof(req));
    // The payload has to be the fixed part plus exactly the input it declares; the span below
    // relies on that.
    if (req.inSize > proto::kMaxRequestInput || f.payload.size() != sizeof(req) + req.inSize)
      return std::nullopt;
    std::vector<uint8_t> out;
    std::span<const uint8_t> in(f.payload.data() + sizeof(req), req.inSize);
    // Three handlers are asked in turn: recordings, event search, log. One that does not know the
    // operation gives nullopt and the next is tried.
    auto status = d.files->request(req.op, req.arg[0], in, &out,
                                   [&d](int32_t ch) { return streamsChannel(d.cfg, ch); });
    if (!status) status = d.eventSearch->request(req.op, req.arg[0], in, &out);
    if (!status) status = d.log->request(req.op, req.arg[0], in, &out);
    if (!status) return std::nullopt;
    if (*status == kOk) d.log->noteFileRequest(req.op, req.arg[0], in, user, tlsSessionPeer);
    // The client has stated how much output it expects. Any other length becomes a size error, and
    // an error reply carries no data.
    if (*status == kOk && out.size() != req.outSize) *status = detail::status::kSizeError;
    if (*status != kOk) out.clear();
    addEvent(d, {Event::DeviceRequest, user, req.op, req.channel, *status});
    return replyOn(fd, f.seq, *status, out);
  }

  // The reply is the 4-byte status word followed directly by the data. false means it did not go
  // out, and callers then end the link.
  static bool replyOn(int fd, uint32_t seq, uint32_t status, std::span<const uint8_t> data = {}) {
    std::vector<uint8_t> p(sizeof(proto::ReplyMsg) + data.size());
    std::memcpy(p.data(), &status, 4);
    if (!data.empty()) std::memcpy(p.data() + 4, data.data(), data.size());
    return proto::sendFrame(fd, proto::MsgType::Reply, seq, p, kIoTimeoutMs) == proto::IoResult::Ok;
  }

  void leaveSession(Device& d) {
    std::lock_guard lk(d.m);
    --d.sessions;
  }

  // An admitted connection gets its own thread until it ends; the device's list of open links
  // (already holding it) lets it go when it does.
  void handOver(Device& d, int fd, std::string user, std::function<void(std::stop_token, int)> serve) {
    std::lock_guard lk(linkThreadsM);
    // Erasing an entry joins its thread. As the flag is the last thing a thread sets, the join is
    // short and the door is not held up.
    linkThreads.remove_if([](const LinkThread& t) { return t.done->load(); });  // joins them
    auto& t = linkThreads.emplace_back();
    // done is captured by value and so keeps the flag alive on its own, apart from the list entry.
    t.thread = std::jthread([this, &d, fd, user = std::move(user), serve = std::move(serve),
                             done = t.done](std::stop_token lst) {
      serve(lst, fd);
      // Told while the descriptor is still open, so the number cannot yet belong to another
      // connection.
      d.control->linkClosed(fd);
      {
        std::lock_guard lk2(d.m);
        d.links.remove(fd);
      }
      proto::closeSocket(fd);
      addEvent(d, {Event::LinkClosed, user});
      // This has to stay last: after it another thread may join this one and erase its entry.
      done->store(true);
    });
  }

  // A logged-in session: requests, each answered with the same sequence number, until logout or
  // close. Notices queued for the session go out between requests.
  void serveSession(std::stop_token st, Device& d, int fd, const std::string& user) {
    tlsSessionPeer = peerText(fd);  // this thread serves this session alone
    d.control->loggedIn(fd);
    auto reply = [&](uint32_t seq, uint32_t status, std::span<const uint8_t> data = {}) {
      return replyOn(fd, seq, status, data);
    };
    proto::FrameReader reader;
    while (!st.stop_requested()) {
      // Called before every wait, so notices still go out to a client that sends nothing.
      d.control->idle(fd);
      proto::Frame f;
      proto::IoResult r = reader.read(fd, &f, kServePollMs);
      // No complete frame yet: go round again to look for a stop and for notices.
      if (r == proto::IoResult::Timeout) continue;
      if (r == proto::IoResult::BadVersion) {
        proto::sendFrame(fd, proto::MsgType::VersionError, f.seq, {}, kIoTimeoutMs);
        break;
      }
      if (r != proto::IoResult::Ok) break;
      // Away (rebooting, shut down): what was still on its way is not served.
      if (d.control->down()) break;
      int delay;
      {
        std::lock_guard lk(d.m);
        // Copied out so that the sleep below does not hold the device's lock.
        delay = d.replyDelayMs;
      }
      if (delay > 0) std::this_thread::sleep_for(std::chrono::milliseconds(delay));


      if (f.type == proto::MsgType::Logout) {
        // Whatever the status is, the session ends after this reply.
        const uint32_t status = d.control->logoutStatus();
        addEvent(d, {Event::Logout, user, 0, 0, status});
        reply(f.seq, status);
        break;
      }
      // A longer payload is fine here: what follows the fixed part is the record to write.
      if ((f.type == proto::MsgType::GetConfig || f.type == proto::MsgType::SetConfig) &&
          f.payload.size() >= sizeof(proto::ConfigRequestMsg)) {
        proto::ConfigRequestMsg req;
        std::memcpy(&req, f.payload.data(), sizeof(req));
        std::span<const uint8_t> data(f.payload.data() + sizeof(req),
                                      f.payload.size() - sizeof(req));
        bool isGet = f.type == proto::MsgType::GetConfig;
        std::vector<uint8_t> out;
        uint32_t status = isGet ? getConfig(d, req, &out) : setConfig(d, req, data, user);
        addEvent(d, {isGet ? Event::GetConfig : Event::SetConfig, user, req.command, req.channel,
                     status});
        const bool sent = reply(f.seq, status, out);
        bool restart = false;
        {
          std::lock_guard lk(d.m);
          // The flag belongs to the device, not the session. Reading and clearing it in one step
          // under the lock means one write leads to one restart.
          restart = std::exchange(d.rebootAfterReply, false);
        }
        if (restart) d.control->reboot();  // after the caller heard its answer
        if (!sent || restart) break;
        continue;
      }
      if (f.type == proto::MsgType::RealPlayStart &&
          f.payload.size() == sizeof(proto::RealPlayRequestMsg)) {
        proto::RealPlayRequestMsg req;
        std::memcpy(&req, f.payload.data(), sizeof(req));
        proto::StreamTokenMsg grant{};
        uint32_t status = kOk;
        // The channel is checked before a token is made, so a refused request leaves nothing in
        // the grant table.
        if (!streamsChannel(d.cfg, req.channel)) {
          status = kChannelError;
        } else {
          proto::randomNonce(std::span<uint8_t, proto::kNonceSize>(grant.token, proto::kNonceSize));
          std::array<uint8_t, proto::kStreamTokenSize> token;
          std::memcpy(token.data(), grant.token, token.size());
          const auto now = std::chrono::steady_clock::now();
          std::lock_guard lk(d.m);
          std::erase_if(d.pending, [&](const auto& e) { return now - e.second.granted > kPendingStreamLife; });
          if (d.pending.size() >= kMaxStreamGrants) {  // the oldest grant makes room
            auto oldest = std::min_element(d.pending.begin(), d.pending.end(), [](const auto& a, const auto& b) {
              return a.second.granted < b.second.granted;
            });
            d.pending.erase(oldest);
          }
          // The top bit of linkMode asks for the sub stream; the other bits play no part here. The
          // grant is stored before the reply goes out, so it is there however fast the client
          // attaches.
          d.pending[token] = {req.channel, (req.linkMode & 0x80000000u) != 0, now};
        }
        addEvent(d, {Event::RealPlay, user, 0, req.channel, status});
        if (!reply(f.seq, status, status == kOk ? proto::bytesOf(grant) : std::span<const uint8_t>{}))
          break;
        continue;
      }
      if (f.type == proto::MsgType::MakeKeyFrame && f.payload.size() == sizeof(proto::MakeKeyFrameMsg)) {
        proto::MakeKeyFrameMsg req;
        std::memcpy(&req, f.payload.data(), sizeof(req));
        uint32_t status = streamsChannel(d.cfg, req.channel) ? kOk : kChannelError;
        // Main streams only. Each one takes the flag when it codes its next picture.
        if (status == kOk) {
          std::lock_guard lk(d.m);
          for (auto& ls : d.streams)
            if (ls->channel == req.channel && !ls->sub) ls->forceKey = true;
        }
        addEvent(d, {Event::MakeKeyFrame, user, 0, req.channel, status});
        if (!reply(f.seq, status)) break;
        continue;
      }
      // Three outcomes: not a file request goes on below, a reply that went out goes to the next
      // frame, and a failed reply ends the session.
      if (auto served = serveFileRequest(d, fd, f, user)) {
        if (!*served) break;
        continue;
      }
      if (d.control->request(fd, f, user)) continue;
      // Nobody knew the request. The client is told so and the session stays open.
      reply(f.seq, kBadData);
    }
  }

  // Sends the granted stream until the library closes the link or the simulator stops: the header,
  // then one picture every 1/25 s, each a StreamFrame with the picture's date and time.
  int indexOf(const Device& d) const {
    // Found by address, as a Device does not carry its own number.
    for (size_t i = 0; i < devices.size(); ++i)
      if (devices[i].get() == &d) return static_cast<int>(i);
    return 0;
  }

  // Registers the stream, waits while streams are held, and sends the header and then pictures at
  // a fixed pace. A failed send or a stop request leads to the block at the end that takes the
  // stream off the list, so no path may return before it.
  void streamLoop(std::stop_token st, Device& d, int fd, const PendingStream& grant) {
    auto live = std::make_shared<LiveStream>();
    live->channel = grant.channel;
    live->sub = grant.sub;
    live->fd = fd;
    int64_t startCfg;
    bool small = grant.sub;
    std::shared_ptr<SentLiveStream> kept;  // what it sends, when the device keeps that
    size_t keepFrames = 0;
    {
      std::unique_lock lk(d.m);
      // Listed before the wait, so a held stream already counts in liveStreams and can be dropped.
      d.streams.push_back(live);
      // The wait also ends on a stop request. The header is then still sent, and the picture loop
      // ends before its first round.
      d.streamsReleased.wait(lk, st, [&] { return !d.holdStreams; });
      // These settings are read once, so changing them affects streams that start later and not
      // this one.
      startCfg = d.cfg.sceneStartSeconds;
      small = small || d.smallMainStreams;
      keepFrames = d.keepSentFrames;
      if (keepFrames > 0) {
        kept = std::make_shared<SentLiveStream>();
        kept->channel = grant.channel;
        kept->sub = grant.sub;
        d.sent.push_back(kept);
        // The stream that falls off may still be running. It goes on writing to its own shared
        // object, which no longer shows up in sentLiveStreams.
        if (d.sent.size() > Simulator::kSentLiveStreamsKept) d.sent.pop_front();
      }
    }
    // Kept before it is sent, so a block the library has is always among those kept.
    auto keep = [&](std::span<const uint8_t> block, bool header) {
      // The header is kept whole, and blocks only up to the number asked for. The lock is needed
      // because sentLiveStreams copies these objects from other threads.
      if (!kept) return;
      std::lock_guard lk(d.m);
      if (header)
        kept->header.assign(block.begin(), block.end());
      else if (kept->frames.size() < keepFrames)
        kept->frames.emplace_back(block.begin(), block.end());
    };
    const int w = small ? 176 : 352, h = small ? 144 : 288;
    const auto format = small ? streamfmt::PictureFormat::PalQcif : streamfmt::PictureFormat::PalCif;
    // A configured start gives the same scene on every run; a negative one follows the clock.
    const uint32_t start = startCfg >= 0 ? static_cast<uint32_t>(startCfg % 86400) : timeOfDayNow();
    mvnet::StreamHeader head{};
    std::memcpy(head.magic, mvnet::kStreamMagic, 4);
    head.version = mvnet::kStreamHeaderVersion;
    head.size = mvnet::kStreamHeaderSize;
    head.channel = grant.channel;
    head.pictureFormat = static_cast<uint8_t>(format);
    // Taken from the grant and not from the size: a main stream sent small still says it is the
    // main one.
    head.subStream = grant.sub ? 1 : 0;
    head.width = static_cast<uint16_t>(w);
    head.height = static_cast<uint16_t>(h);
    head.framesPerSecond = kLiveFramesPerSecond;
    keep(proto::bytesOf(head), true);
    if (proto::sendFrame(fd, proto::MsgType::StreamHeader, 0, proto::bytesOf(head), kIoTimeoutMs) ==
        proto::IoResult::Ok) {
      LiveEncoder encoder(grant.channel, w, h, start, streamfmt::kMaxPayload);
      streamfmt::FrameWriter writer;
      const uint32_t dateWord = dspDateWordToday();
      // At 25 pictures a second this is 40000 microseconds.
      const auto period = std::chrono::microseconds(1000000 / kLiveFramesPerSecond);
      auto next = std::chrono::steady_clock::now();
      // Local to this stream and notified by nobody: the pair serves as a sleep that a stop
      // request can cut short.
      std::mutex waitM;
      std::condition_variable_any waitCv;
      const bool watermarked = std::find(d.cfg.watermarkChannels.begin(), d.cfg.watermarkChannels.end(),
                                         grant.channel) != d.cfg.watermarkChannels.end();
      uint32_t watermarks = 0;
      for (int frame = 0; !st.stop_requested(); ++frame) {
        // Once a second, ahead of the picture it marks.
        if (watermarked && frame % kLiveFramesPerSecond == 0) {
          // At 25 pictures a second this comes ahead of pictures 0, 25 and 50, with the counter
          // running 1, 2, 3.
          const auto mark = liveWatermarkFrame(d.cfg, indexOf(d), grant.channel, frame, start,
                                               dateWord, ++watermarks);
          keep(mark, false);
          if (proto::sendFrame(fd, proto::MsgType::StreamData, 0, mark, kIoTimeoutMs) !=
              proto::IoResult::Ok)
            break;
        }
        // exchange clears the request as it reads it, so one request gives one key picture. The
        // first picture is always a key picture, because a decoder has nothing earlier to build
        // on.
        const bool force = live->forceKey.exchange(false) || frame == 0;
        auto coded = encoder.encode(frame, force);
        // As the card's processor delivers it: the coded picture with its first word (the
        // decoder's header word, which players rebuild from the frame's length and type) given
        // over to the date.
        std::vector<uint8_t> payload = std::move(coded.payload);
        // Makes room for the date word when the coded picture is shorter than 4 bytes.
        if (payload.size() < 4) payload.resize(4);
        std::memcpy(payload.data(), &dateWord, 4);
        // Scene time moves on with the picture count and not with the clock: start 86399 and
        // picture 25 give 86400 % 86400 = 0, midnight.
        const uint32_t t = (start + static_cast<uint32_t>(frame / kLiveFramesPerSecond)) % 86400;
        streamfmt::DspVideoFrame in;
        in.format = format;
        in.keyByte = coded.key ? 1 : 0;
        in.typeByte = coded.key ? 1 : 3;
        // Milliseconds since the stream began: picture 3 gives 3000 / 25 = 120.
        in.timeStamp = static_cast<uint32_t>(frame * 1000 / kLiveFramesPerSecond);
        // Hour, minute and second each get a byte: 14:30:05 is 0x0E1E05.
        in.timeWord = (t / 3600) << 16 | (t / 60 % 60) << 8 | t % 60;
        in.payload = payload;
        in.payloadLength = static_cast<uint32_t>(payload.size());
        auto sf = writer.video(in);
        // A picture the writer does not accept is left out, and the pace goes on as before.
        if (sf) {
          const std::vector<uint8_t> bytes = sf->bytes();
          keep(bytes, false);
          if (proto::sendFrame(fd, proto::MsgType::StreamData, 0, bytes, kIoTimeoutMs) !=
              proto::IoResult::Ok)
            break;  // the library closed the stream
        }
        // The schedule is absolute. A slow picture does not shift the later ones; they follow
        // without a pause until the stream has caught up.
        next += period;
        std::unique_lock lk(waitM);
        // The condition is never true, so the wait ends at the set time or on a stop request.
        waitCv.wait_until(lk, st, next, [] { return false; });
      }
    }
    {
      std::lock_guard lk(d.m);
      // Off the list while the descriptor is still open. After this no other thread can shut it
      // down through the list.
      d.streams.remove(live);
      if (kept) kept->ended = true;
    }
    addEvent(d, {Event::StreamEnded, {}, 0, grant.channel, 0});
  }

  // One request per connection: the name or serial number of one of our devices. Every
  // connection is served from one poll, so a silent one holds up nobody; it is closed after the
  // admission time.
  void resolveLoop(std::stop_token st) {
    struct Asker {
      int fd;
      proto::FrameReader reader;
      std::chrono::steady_clock::time_point since;
    };
    std::list<Asker> askers;
    while (!st.stop_requested()) {
      // The listener is entry 0, so the waiting connections start at 1.
      std::vector<pollfd> fds{{resolveFd, POLLIN, 0}};
      for (auto& a : askers) fds.push_back({a.fd, POLLIN, 0});
      if (::poll(fds.data(), fds.size(), kServePollMs) < 0) continue;
      const auto now = std::chrono::steady_clock::now();
      size_t i = 1;
      for (auto it = askers.begin(); it != askers.end(); ++i) {
        proto::Frame f;
        proto::IoResult r = proto::IoResult::Timeout;
        if (fds[i].revents || it->reader.midFrame()) r = it->reader.readAvailable(it->fd, &f);
        // Within the admission time an incomplete request goes on waiting. In every other case the
        // connection is closed below, after an answer if a whole frame came.
        if (r == proto::IoResult::Timeout && now - it->since < kAdmitWithin) {
          ++it;
          continue;
        }
        if (r == proto::IoResult::Ok) answerResolve(it->fd, f);
        proto::closeSocket(it->fd);
        it = askers.erase(it);
      }
      if (!(fds[0].revents & POLLIN)) continue;
      for (;;) {
        int c = ::accept4(resolveFd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        // errno is read here, before another call can change it.
        const bool starved = c < 0 && (errno == EMFILE || errno == ENFILE);
        // With descriptors used up, a waiting connection can be closed to free one and the accept
        // tried again. With none waiting, there is nothing to give up.
        if (c < 0 && (!starved || askers.empty())) break;
        if (starved || askers.size() >= kMaxKnocks) {  // the longest waiting makes room
          proto::closeSocket(askers.front().fd);
          askers.pop_front();
        }
        if (c >= 0) askers.push_back({c, proto::FrameReader{}, now});
      }
    }
    for (auto& a : askers) proto::closeSocket(a.fd);
  }

  // A frame of another type or size gets no answer, and the caller closes the connection.
  void answerResolve(int c, const proto::Frame& f) {
    if (f.type != proto::MsgType::ResolveRequest || f.payload.size() != sizeof(proto::ResolveRequestMsg))
      return;
    proto::ResolveRequestMsg req;
    std::memcpy(&req, f.payload.data(), sizeof(req));
    std::string name = proto::fieldText(req.deviceName, sizeof(req.deviceName));
    std::string serial = proto::fieldText(req.serialNumber, sizeof(req.serialNumber));
    proto::ResolveReplyMsg rep{};
    // The answer for an unknown device; a match below replaces it.
    rep.status = kChannelError;
    for (auto& d : devices) {
      // An empty field in the request matches nothing. Without that test it would match the first
      // device that has no name or serial number.
      bool match = (!name.empty() && d->cfg.name == name) ||
                   (!serial.empty() && d->cfg.serial == serial);
      if (!match) continue;
      rep.status = kOk;
      proto::copyText(rep.address, sizeof(rep.address), d->cfg.address);
      // The port the listener really got, which can differ from the configured one.
      rep.port = d->boundPort;
      break;
    }
    proto::sendFrame(c, proto::MsgType::ResolveReply, f.seq, proto::bytesOf(rep), kDoorSendMs);
  }

  uint32_t checkLogin(Device& d, const std::string& user,
                      const std::array<uint8_t, proto::kNonceSize>& nonce,
                      const std::vector<uint8_t>& proof) {
    std::lock_guard lk(d.m);
    // The tests run from the injected fault to the user, the proof and then the session limit. So
    // on a full device a wrong password is still reported as a wrong password.
    if (d.loginFault != kOk) return d.loginFault;
    // The device's user table says who may log in (its writes change that at once).
    const auto& table = d.records[{MVNET_GET_USERCFG_V30, 0}];
    const int entry = detail::userEntryOf(table, user);
    if (entry < 0) return kPasswordError;  // an unknown user looks like a wrong password
    auto want = proto::loginProof(detail::userPassword(table, entry), nonce, user);
    if (!proto::proofsEqual(want, proof)) return kPasswordError;
    // Only logged-in sessions count: connections that never log in are closed at the door.
    if (d.sessions >= kMaxSessionsPerDevice) return kTooManyLinks;
    // The place is taken together with the kOk answer, in the same lock as the limit test.
    ++d.sessions;
    return kOk;
  }

  void fillInfo(const Device& d, MVNET_DEVICEINFO_V30* info) {
    // Zeroed first, so fields not set below go out as 0 and not as leftover memory.
    std::memset(info, 0, sizeof(*info));
    proto::copyText(info->serialNumber, sizeof(info->serialNumber), d.cfg.serial);
    info->alarmInCount = static_cast<uint8_t>(d.cfg.alarmIn);
    info->alarmOutCount = static_cast<uint8_t>(d.cfg.alarmOut);
    info->diskCount = static_cast<uint8_t>(d.cfg.disks);
    info->deviceType = static_cast<uint8_t>(d.cfg.deviceType);
    info->analogChannelCount = static_cast<uint8_t>(d.cfg.analogChannels);
    info->startChannel = static_cast<uint8_t>(d.cfg.startChannel);
    info->audioChannelCount = static_cast<uint8_t>(d.cfg.audioChannels);
    info->ipChannelCount = static_cast<uint8_t>(d.cfg.ipChannels);
  }

  // A fault set with failNext answers the command once.
  bool takeFault(Device& d, const mvnet::CommandInfo* c, const proto::ConfigRequestMsg& req,
                 uint32_t* error) {
    // The caller holds the device's lock. Counted faults come first, then the unsupported list,
    // then the one-time fault; the first that applies answers, and those behind it stay as they
    // are.
    for (auto it = d.requestFaults.begin(); it != d.requestFaults.end(); ++it) {
      if (it->command != req.command || (it->channel != -1 && it->channel != req.channel))
        continue;
      // With remaining at 3, two matching requests bring it to 2 and 1 and pass on, and the third
      // is answered with the error.
      if (--it->remaining > 0) continue;
      *error = it->error;
      d.requestFaults.erase(it);
      return true;
    }
    // Unlike the faults around it this is not used up, and it covers both the read and the write
    // command of the record.
    if (c && std::find(d.unsupported.begin(), d.unsupported.end(), c->getCommand) !=
                 d.unsupported.end()) {
      *error = kNotSupported;
      return true;
    }
    // A command the table does not know goes by its own number, the same key failNext stores it
    // under.
    uint32_t key = c ? c->getCommand : req.command;
    auto it = d.failNext.find(key);
    if (it == d.failNext.end()) return false;
    *error = it->second;
    d.failNext.erase(it);
    return true;
  }

  uint32_t getConfig(Device& d, const proto::ConfigRequestMsg& req, std::vector<uint8_t>* out) {
    const auto* c = mvnet::findCommand(req.command);
    std::lock_guard lk(d.m);
    uint32_t fault;
    // Faults are looked at before the command is checked, so they can be set for commands the
    // device does not know.
    if (takeFault(d, c, req, &fault)) return fault;
    // findCommand also finds the record by its write command, which must not serve as a read.
    if (!c || c->getCommand != req.command) return kUnsupported;
    if (req.size != c->size) return kSizeError;
    if (c->getCommand == MVNET_GET_PTZPOS) {  // where the dome points now
      // The stored position is not sent, but its record still decides whether the channel exists.
      if (d.records.find(recordKey(*c, req.channel)) == d.records.end()) return kChannelError;
      // The control object is called with the device's lock held, so ptzPosition must not reach a
      // hook that locks it again.
      const MVNET_PTZPOS pos = d.control->ptzPosition(req.channel);
      out->resize(sizeof(pos));
      std::memcpy(out->data(), &pos, sizeof(pos));
      return kOk;
    }
    auto it = d.records.find(recordKey(*c, req.channel));
    if (it == d.records.end()) return kChannelError;
    *out = it->second;
    return kOk;
  }

  uint32_t setConfig(Device& d, const proto::ConfigRequestMsg& req, std::span<const uint8_t> data,
                     const std::string& user) {
    const auto* c = mvnet::findCommand(req.command);
    // One lock spans the checks, the change and the note of it, so the list of writes has the
    // order in which they took effect.
    std::lock_guard lk(d.m);
    const uint32_t status = writeRecord(d, c, req, data, user);
    // Refused writes are noted too, with the status that was answered.
    d.writes.push_back({req.command, req.channel, {data.begin(), data.end()}, status, user});
    return status;
  }

  uint32_t writeRecord(Device& d, const mvnet::CommandInfo* c, const proto::ConfigRequestMsg& req,
                       std::span<const uint8_t> data, const std::string& user) {
    uint32_t fault;
    if (takeFault(d, c, req, &fault)) return fault;
    // A read-only record has its read command in both places.
    if (!c || c->setCommand != req.command || c->setCommand == c->getCommand) return kUnsupported;
    // Any nonzero status is a refusal, and nothing has been changed at that point.
    if (const uint32_t refused = writeRefusal(d, *c, req.channel, req.size, data, user)) return refused;
    return applyWrite(d, *c, req.channel, data, &d.rebootAfterReply);
  }

  // Why `user` may not write `data` to the record, or kOk; changes nothing. A configuration
  // import asks this of every record before it applies any.
  uint32_t writeRefusal(Device& d, const mvnet::CommandInfo& c, int32_t channel, uint32_t declaredSize,
                        std::span<const uint8_t> data, const std::string& user) {
    const auto& table = d.records[{MVNET_GET_USERCFG_V30, 0}];
    const int entry = detail::userEntryOf(table, user);
    // The size is settled first because the comparison of user tables below needs a whole table. A
    // user without the right hears about the right and not about the size.
    if (declaredSize != c.size || data.size() != c.size) {
      if (!detail::userMaySetParameters(table, entry)) return kNoRight;
      return kSizeError;
    }
    // Users other than the administrator may change only their own password and allowed
    // addresses in the user table; every other record needs the set-parameters right.
    if (c.getCommand == MVNET_GET_USERCFG_V30 && entry != 0) {
      if (!detail::userTableChangeAllowed(table, data, entry)) return kNoRight;
    } else if (!detail::userMaySetParameters(table, entry)) {
      return kNoRight;
    }
    // IP channels need the remote IP-access right as well.
    if (c.getCommand == MVNET_GET_IPPARACFG_V31 && !detail::userHasRight(table, entry, detail::kRightIpAccess))
      return kNoRight;
    // Checked after the rights, so a user who may not write does not learn which channels exist.
    if (d.records.find(recordKey(c, channel)) == d.records.end()) return kChannelError;
    if (c.getCommand == MVNET_GET_PTZPOS && !d.control->hasChannel(channel)) return kChannelError;
    // Whether the switch is allowed depends on its present setting, so the stored record is passed
    // along with the new one.
    if (c.getCommand == MVNET_GET_VCA_CTRLCFG)
      return detail::analysisSwitchRefusal(d.cfg, d.records[recordKey(c, channel)], data);
    return kOk;
  }

  // Applies a write writeRefusal let through, with what it does besides storing the bytes.
  // *restart is set when the device restarts once the answer has gone.
  uint32_t applyWrite(Device& d, const mvnet::CommandInfo& c, int32_t channel, std::span<const uint8_t> data,
                      bool* restart) {
    // The caller holds the lock and has had the write checked. Sizes and rights are not looked at
    // again here.
    auto it = d.records.find(recordKey(c, channel));
    if (it == d.records.end()) return kChannelError;
    // Nothing is stored in the record: the control object holds the position, and getConfig reads
    // it from there.
    if (c.getCommand == MVNET_GET_PTZPOS) {  // moves the dome
      MVNET_PTZPOS pos;
      std::memcpy(&pos, data.data(), sizeof(pos));
      return d.control->setPtzPosition(channel, pos);
    }
    if (c.getCommand == MVNET_GET_IPPARACFG_V31) {
      // Worked on as a copy, because the old record is needed beside the new one until the restart
      // question below is settled.
      std::vector<uint8_t> after(data.begin(), data.end());
      detail::markIpChannelsOnline(after, it->second, ipPeersOf(d));
      *restart = detail::analogEnablesChanged(it->second, after);
      it->second = std::move(after);
      return kOk;
    }
    it->second.assign(data.begin(), data.end());
    return kOk;
  }

  // The other simulated devices, as IP devices a recorder may take channels from.
  std::vector<detail::IpPeer> ipPeersOf(const Device& self) const {
    // A device that does not listen cannot be reached and is left out. The device itself is no
    // source for its own IP channels.
    std::vector<detail::IpPeer> peers;
    for (const auto& o : devices)
      if (o.get() != &self && o->listenFd >= 0)
        peers.push_back({o->cfg.address, o->boundPort, o->cfg.analogChannels});
    return peers;
  }
};

// Builds the devices with their records; sockets and threads wait for start().
Simulator::Simulator(SimConfig config) : impl_(std::make_unique<Impl>(std::move(config))) {}

// Threads refer to the devices, so they have to be joined before impl_ goes.
Simulator::~Simulator() { stop(); }

bool Simulator::start(std::string* error) {
  // Starting twice is harmless and reports success.
  if (impl_->running) return true;
  for (auto& d : impl_->devices) {
    d->listenFd = proto::listenTcp(d->cfg.address, d->cfg.port, &d->boundPort);
    if (d->listenFd < 0) {
      // The text is built before the clean-up below, whose calls could change errno.
      if (error)
        *error = "cannot listen on " + d->cfg.address + ":" + std::to_string(d->cfg.port) + ": " +
                 std::strerror(errno);
      // All devices or none: listeners already opened are closed again, and a later start() begins
      // afresh.
      for (auto& o : impl_->devices) {
        proto::closeSocket(o->listenFd);
        o->listenFd = -1;
      }
      return false;
    }
  }
  // Once every device listens, the analyser boxes' slots name the devices they pull from.
  std::vector<detail::FrontDevice> fronts;
  for (auto& d : impl_->devices) {
    if (detail::isAnalyserBox(d->cfg)) continue;
    // Needs the port the listener really got, which is why this pass comes after every device
    // listens.
    detail::FrontDevice f{d->cfg.address, d->boundPort, {}, {}, d->cfg.startChannel};
    // The analyser boxes log in as the first configured user; without users both fields stay
    // empty.
    if (!d->cfg.users.empty()) {
      f.user = d->cfg.users[0].name;
      f.password = d->cfg.users[0].password;
    }
    fronts.push_back(std::move(f));
  }
  for (auto& d : impl_->devices) {
    if (!detail::isAnalyserBox(d->cfg)) continue;
    std::lock_guard lk(d->m);
    detail::nameFrontDevices(fronts, d->records);
  }
  // Set just before the door thread starts; start, stop and startResolveServer go by it.
  impl_->running = true;
  impl_->acceptThread = std::jthread([this](std::stop_token st) { impl_->doorLoop(st); });
  return true;
}

void Simulator::stop() {
  if (!impl_->running) return;
  // The door thread is the one that starts link threads. With it gone first, no new one can appear
  // while the rest are being stopped.
  impl_->acceptThread.request_stop();
  impl_->acceptThread.join();
  if (impl_->resolveThread.joinable()) {
    impl_->resolveThread.request_stop();
    impl_->resolveThread.join();
  }
  proto::closeSocket(impl_->resolveFd);
  impl_->resolveFd = -1;
  std::list<Impl::LinkThread> links;
  {
    std::lock_guard lk(impl_->linkThreadsM);
    // Moved out under the lock and joined without it, so the joins do not hold linkThreadsM.
    links.swap(impl_->linkThreads);
  }
  links.clear();  // each asks its link to stop and joins it
  // Closed last, when the thread that polled and accepted on them has ended.
  for (auto& d : impl_->devices) {
    proto::closeSocket(d->listenFd);
    d->listenFd = -1;
  }
  impl_->running = false;
}

size_t Simulator::deviceCount() const { return impl_->devices.size(); }
// at() throws std::out_of_range for an index with no device; the other calls that take an index do
// the same.
const DeviceConfig& Simulator::device(size_t index) const { return impl_->devices.at(index)->cfg; }
// 0 until the device has been started.
uint16_t Simulator::port(size_t index) const { return impl_->devices.at(index)->boundPort; }

// A copy of the stored bytes, found by either command of the record. An unknown command or channel
// gives an empty vector. For the dome position these are the stored bytes and not where the dome
// points.
std::vector<uint8_t> Simulator::record(size_t index, uint32_t command, int32_t channel) const {
  const auto* c = mvnet::findCommand(command);
  if (!c) return {};
  Device& d = *impl_->devices.at(index);
  std::lock_guard lk(d.m);
  auto it = d.records.find(recordKey(*c, channel));
  return it == d.records.end() ? std::vector<uint8_t>{} : it->second;
}

// Puts the bytes in directly: no rights, no faults, no restart and no entry in the list of writes.
// A record that does not exist is not created.
bool Simulator::setRecord(size_t index, uint32_t command, int32_t channel,
                          std::span<const uint8_t> data) {
  const auto* c = mvnet::findCommand(command);
  if (!c || data.size() != c->size) return false;
  Device& d = *impl_->devices.at(index);
  std::lock_guard lk(d.m);
  auto it = d.records.find(recordKey(*c, channel));
  if (it == d.records.end()) return false;
  it->second.assign(data.begin(), data.end());
  return true;
}

// Either command of the pair will do. Setting a second fault before the first has struck replaces
// it.
void Simulator::failNext(size_t index, uint32_t command, uint32_t error) {
  const auto* c = mvnet::findCommand(command);
  Device& d = *impl_->devices.at(index);
  std::lock_guard lk(d.m);
  d.failNext[c ? c->getCommand : command] = error;
}

void Simulator::failRequest(size_t index, uint32_t command, int32_t channel, int nth,
                            uint32_t error) {
  Device& d = *impl_->devices.at(index);
  std::lock_guard lk(d.m);
  // Faults add up here. The command is compared with the request's own number, so a read and a
  // write of one record are told apart, unlike with failNext. An nth below 1 counts as 1.
  d.requestFaults.push_back({command, channel, std::max(1, nth), error});
}

void Simulator::setUnsupported(size_t index, uint32_t command, bool unsupported) {
  const auto* c = mvnet::findCommand(command);
  const uint32_t key = c ? c->getCommand : command;
  Device& d = *impl_->devices.at(index);
  std::lock_guard lk(d.m);
  // Removed first in either case, so a command set twice is still listed once.
  std::erase(d.unsupported, key);
  if (unsupported) d.unsupported.push_back(key);
}

std::vector<ConfigWrite> Simulator::configWrites(size_t index) const {
  Device& d = *impl_->devices.at(index);
  std::lock_guard lk(d.m);
  return d.writes;
}

void Simulator::clearConfigWrites(size_t index) {
  Device& d = *impl_->devices.at(index);
  std::lock_guard lk(d.m);
  d.writes.clear();
}

void Simulator::setLoginFault(size_t index, uint32_t error) {
  Device& d = *impl_->devices.at(index);
  std::lock_guard lk(d.m);
  // Stays in force until it is set back to kOk. Sessions already logged in are not affected.
  d.loginFault = error;
}

void Simulator::setReplyDelayMs(size_t index, int ms) {
  Device& d = *impl_->devices.at(index);
  std::lock_guard lk(d.m);
  // Holds for requests on running sessions too, from the next one on. 0 or less means no delay.
  d.replyDelayMs = ms;
}

// Returns before the links are gone: each thread notices the closed connection, cleans up and
// takes its descriptor off the list, so openLinks falls a little later.
void Simulator::dropLinks(size_t index) {
  Device& d = *impl_->devices.at(index);
  std::lock_guard lk(d.m);
  // Shut down, not close: the link thread still owns the descriptor and closes it.
  for (int fd : d.links) ::shutdown(fd, SHUT_RDWR);
}

Recordings& Simulator::recordings(size_t index) { return *impl_->devices.at(index)->files; }
DeviceEvents& Simulator::eventSearch(size_t index) {
  return *impl_->devices.at(index)->eventSearch;
}
DeviceLog& Simulator::deviceLog(size_t index) { return *impl_->devices.at(index)->log; }
Decoder* Simulator::decoder(size_t index) {
  return impl_->devices.at(index)->control->decoder();
}
PeopleCounter* Simulator::peopleCounter(size_t index) {
  return impl_->devices.at(index)->control->peopleCounter();
}

void Simulator::dropDevice(size_t index) { impl_->devices.at(index)->control->takeDown(); }
void Simulator::restoreDevice(size_t index) { impl_->devices.at(index)->control->powerOn(); }

bool Simulator::sendAlarm(size_t index, const std::string& host, uint16_t port, int32_t command,
                          std::span<const uint8_t> data) {
  // From the device's own address: a listener knows the sender by the connection's peer.
  return pushAlarmTo(index, host, port, command, data);
}

uint16_t Simulator::startResolveServer(uint16_t port) {
  // 0 means it did not start: the simulator is not running, a resolve server is already there, or
  // the port could not be opened.
  if (!impl_->running || impl_->resolveFd >= 0) return 0;
  uint16_t bound = 0;
  impl_->resolveFd = proto::listenTcp("127.0.0.1", port, &bound);
  if (impl_->resolveFd < 0) return 0;
  impl_->resolveThread = std::jthread([this](std::stop_token st) { impl_->resolveLoop(st); });
  return bound;
}

// Counts every accepted connection, including those still waiting at the door.
int Simulator::openLinks(size_t index) const {
  Device& d = *impl_->devices.at(index);
  std::lock_guard lk(d.m);
  return static_cast<int>(d.links.size());
}

int Simulator::liveStreams(size_t index) const {
  Device& d = *impl_->devices.at(index);
  std::lock_guard lk(d.m);
  return static_cast<int>(d.streams.size());
}

void Simulator::keepSentLiveStreams(size_t index, size_t frames) {
  Device& d = *impl_->devices.at(index);
  std::lock_guard lk(d.m);
  // Applies to streams that start from now on; 0 keeps nothing for them.
  d.keepSentFrames = frames;
}

void Simulator::holdLiveStreams(size_t index, bool hold) {
  Device& d = *impl_->devices.at(index);
  {
    std::lock_guard lk(d.m);
    // Holds streams that have not sent their header yet; one already past that point runs on. The
    // flag changes under the lock, so a stream about to wait cannot miss the wake-up.
    d.holdStreams = hold;
  }
  d.streamsReleased.notify_all();
}

void Simulator::setSmallMainStreams(size_t index, bool small) {
  Device& d = *impl_->devices.at(index);
  std::lock_guard lk(d.m);
  d.smallMainStreams = small;
}

std::vector<SentLiveStream> Simulator::sentLiveStreams(size_t index) const {
  Device& d = *impl_->devices.at(index);
  std::lock_guard lk(d.m);
  std::vector<SentLiveStream> out;
  // The objects themselves are copied, as running streams go on adding to theirs after the lock is
  // released.
  for (const auto& s : d.sent) out.push_back(*s);
  return out;
}

std::vector<Event> Simulator::events(size_t index) const {
  Device& d = *impl_->devices.at(index);
  std::lock_guard lk(d.m);
  return d.events;
}

// waitForEvents counts from zero again after this.
void Simulator::clearEvents(size_t index) {
  Device& d = *impl_->devices.at(index);
  std::lock_guard lk(d.m);
  d.events.clear();
}

bool Simulator::waitForEvents(size_t index, size_t count, int timeoutMs) const {
  Device& d = *impl_->devices.at(index);
  std::unique_lock lk(d.m);
  // The count is the total since the last clear, not what is still to come. If it is already
  // reached the call returns true at once; false means the time ran out.
  return d.eventsChanged.wait_for(lk, std::chrono::milliseconds(timeoutMs),
                                  [&] { return d.events.size() >= count; });
}

// --- alarms, exceptions, device commands, PTZ and serial links (sim/src/device_control.cpp) ---

std::unique_ptr<detail::DeviceControl> Simulator::Impl::makeControl(Device& d) {
  // The control object reaches the device through these functions. Those that touch shared data
  // lock the device themselves.
  detail::DeviceHooks h;
  h.dropAllLinks = [&d] {
    std::lock_guard lk(d.m);
    for (int fd : d.links) ::shutdown(fd, SHUT_RDWR);
  };
  // A negative channel means every stream. The result counts the links that could be shut down;
  // the streams leave the list later, on their own threads.
  h.dropStreams = [&d](int32_t channel) {
    std::lock_guard lk(d.m);
    int n = 0;
    for (auto& ls : d.streams)
      if ((channel < 0 || ls->channel == channel) && ls->fd >= 0 && ::shutdown(ls->fd, SHUT_RDWR) == 0) ++n;
    return n;
  };
  h.streamPeers = [&d](int32_t channel) {
    std::vector<std::string> peers;
    std::lock_guard lk(d.m);
    for (auto& ls : d.streams) {
      if (ls->channel != channel || ls->fd < 0) continue;
      sockaddr_in sa{};
      socklen_t len = sizeof(sa);
      char text[INET_ADDRSTRLEN] = {};
      if (::getpeername(ls->fd, reinterpret_cast<sockaddr*>(&sa), &len) == 0)
        ::inet_ntop(AF_INET, &sa.sin_addr, text, sizeof(text));
      // A stream whose address cannot be read still gets an entry, an empty one.
      peers.emplace_back(text);
    }
    return peers;
  };
  h.restoreRecords = [&d] {
    std::lock_guard lk(d.m);
    // Clearing and refilling happen under one lock, so no reader finds the map empty.
    d.records.clear();
    initRecords(d);
  };
  h.addEvent = [this, &d](Event e) { addEvent(d, std::move(e)); };
  // Asked at the time of the call, since the port is not known yet when the control object is
  // made.
  h.boundPort = [&d] { return d.boundPort; };
  h.readRecord = [&d](uint32_t command, int32_t channel) {
    std::lock_guard lk(d.m);
    // Looked up as given, without recordKey: the caller passes the read command, and channel 0 for
    // a record of the whole device.
    auto it = d.records.find({command, channel});
    return it == d.records.end() ? std::vector<uint8_t>{} : it->second;
  };
  // Runs edit on the stored bytes with the lock held, so edit must not call another of these
  // hooks. It reaches only records kept under channel 0, and does nothing when there is none.
  h.editRecord = [&d](uint32_t getCommand, const std::function<void(std::vector<uint8_t>&)>& edit) {
    std::lock_guard lk(d.m);
    auto it = d.records.find({getCommand, 0});
    if (it != d.records.end()) edit(it->second);
  };
  h.userHasRight = [&d](const std::string& user, size_t right) {
    std::lock_guard lk(d.m);
    // Read from the user table at each call, so a change to the table counts at once.
    const auto& table = d.records[{MVNET_GET_USERCFG_V30, 0}];
    return detail::userHasRight(table, detail::userEntryOf(table, user), right);
  };
  h.tools = toolHooks(d);
  return std::make_unique<detail::DeviceControl>(d.cfg, std::move(h));
}

// The configuration file holds every record a client may write; an import names only such
// records, each with its own size, or changes nothing.
detail::ToolHooks Simulator::Impl::toolHooks(Device& d) {
  // A record whose two commands are equal is read-only, as in writeRecord.
  auto writable = [](const mvnet::CommandInfo* c) { return c && c->setCommand != c->getCommand; };
  detail::ToolHooks t;
  t.exportRecords = [&d, writable] {
    std::vector<ConfigFileRecord> out;
    // Held for the whole walk, so the file shows the records as they were at one moment.
    std::lock_guard lk(d.m);
    for (const auto& [key, bytes] : d.records)
      if (const auto* c = mvnet::findCommand(key.first); writable(c) && c->getCommand == key.first)
        out.push_back({key.first, key.second, bytes});
    return out;
  };
  // Each record goes in as a write of it by `user` would: the same rights, the same effects.
  t.importRecords = [this, &d, writable](const std::vector<ConfigFileRecord>& records, const std::string& user,
                                         bool* restart) {
    // Held from the first check to the last write, so the records that were checked are the ones
    // written.
    std::lock_guard lk(d.m);
    std::set<std::pair<uint32_t, int32_t>> seen;
    // The first of three passes. It looks at the form of the file alone: known commands, right
    // sizes, existing records, none named twice. The second asks for rights and the third writes,
    // so a file refused in either of the first two changes nothing.
    for (const auto& r : records) {
      const auto* c = mvnet::findCommand(r.command);
      if (!writable(c) || c->getCommand != r.command || r.bytes.size() != c->size) return detail::toolstatus::kBadFile;
      auto it = d.records.find({r.command, r.channel});
      if (it == d.records.end() || !seen.insert(it->first).second) return detail::toolstatus::kBadFile;
    }
    // The file holds a dome position for every channel, also for an IP channel with no IP device
    // (the device gives it when read): there is no dome to move, so the import takes the record
    // and changes nothing, where a write of it alone is refused. So a device takes back every
    // file it gave.
    auto noDome = [&d](const mvnet::CommandInfo& c, int32_t channel) {
      return c.getCommand == MVNET_GET_PTZPOS && !d.control->hasChannel(channel);
    };
    for (const auto& r : records) {
      const auto* c = mvnet::findCommand(r.command);
      if (noDome(*c, r.channel)) continue;
      // Judged by the user table as it stands before the import. A table inside the file cannot
      // give the importing user rights for the rest of it.
      if (const uint32_t refused = writeRefusal(d, *c, r.channel, c->size, r.bytes, user)) return refused;
    }
    for (const auto& r : records) {
      const auto* c = mvnet::findCommand(r.command);
      if (noDome(*c, r.channel)) continue;
      // A fresh flag for each record. applyWrite may set its flag back to false, so the results
      // are joined below and an earlier restart is not lost.
      bool again = false;
      const uint32_t status = applyWrite(d, *c, r.channel, r.bytes, &again);
      *restart = *restart || again;
      // Noted under the write command, although the file names records by the read command, so it
      // looks like a write sent by a client.
      d.writes.push_back({c->setCommand, r.channel, r.bytes, status, user});
    }
    return kOk;
  };
  t.installVersion = [&d](uint32_t version, uint32_t buildDate) {
    std::lock_guard lk(d.m);
    auto it = d.records.find({MVNET_GET_DEVICECFG, 0});
    // The two fields are set by their offsets in the structure, so a record of any other size is
    // left alone.
    if (it == d.records.end() || it->second.size() != sizeof(MVNET_DEVICECFG)) return;
    std::memcpy(it->second.data() + offsetof(MVNET_DEVICECFG, softwareVersion), &version, 4);
    std::memcpy(it->second.data() + offsetof(MVNET_DEVICECFG, softwareBuildDate), &buildDate, 4);
  };
  return t;
}

// --- device tools ---

std::vector<int> Simulator::keyLog(size_t index) const { return impl_->devices.at(index)->control->tools().keyLog(); }
bool Simulator::panelLocked(size_t index) const {
  return impl_->devices.at(index)->control->tools().panelLocked();
}
FirmwareInstall Simulator::firmware(size_t index) const {
  return impl_->devices.at(index)->control->tools().firmware();
}
int Simulator::configImports(size_t index) const {
  return impl_->devices.at(index)->control->tools().configImports();
}
void Simulator::setUpgradeStepMs(size_t index, int ms) {
  impl_->devices.at(index)->control->tools().setUpgradeStepMs(ms);
}
void Simulator::setUpgradeOutcome(size_t index, std::optional<int32_t> state) {
  impl_->devices.at(index)->control->tools().setUpgradeOutcome(state);
}
void Simulator::setFirmwareLanguage(size_t index, uint32_t language) {
  impl_->devices.at(index)->control->tools().setLanguage(language);
}

int Simulator::pushAlarm(size_t index, int32_t command, std::span<const uint8_t> data) {
  return impl_->devices.at(index)->control->pushAlarm(command, data);
}
bool Simulator::pushAlarmTo(size_t index, const std::string& host, uint16_t port, int32_t command,
                            std::span<const uint8_t> data, const std::string& claimedIP) {
  // The device's index goes along as a single byte.
  return impl_->devices.at(index)->control->pushAlarmTo(host, port, command, data, claimedIP,
                                                        static_cast<uint8_t>(index));
}
int Simulator::armedLinks(size_t index) const { return impl_->devices.at(index)->control->armedLinks(); }
bool Simulator::waitForArmedLinks(size_t index, int count, int timeoutMs) const {
  return impl_->devices.at(index)->control->waitForArmedLinks(count, timeoutMs);
}
int Simulator::raiseException(size_t index, uint32_t type, int32_t handle) {
  return impl_->devices.at(index)->control->raiseException(type, handle);
}
// A negative channel drops the live streams of all channels. Only the connection is shut down;
// each stream's own thread finds out when its next send fails, and then ends.
int Simulator::dropPreview(size_t index, int32_t channel) {
  Device& d = *impl_->devices.at(index);
  std::lock_guard lk(d.m);
  int n = 0;
  for (auto& ls : d.streams)
    if ((channel < 0 || ls->channel == channel) && ls->fd >= 0 && ::shutdown(ls->fd, SHUT_RDWR) == 0) ++n;
  return n;
}
int Simulator::dropAlarmLinks(size_t index) { return impl_->devices.at(index)->control->dropAlarmLinks(); }
int Simulator::dropSerialLinks(size_t index) { return impl_->devices.at(index)->control->dropSerialLinks(); }
// A device that is down keeps its listener, but the door closes whatever connects to it.
bool Simulator::isUp(size_t index) const { return !impl_->devices.at(index)->control->down(); }
bool Simulator::waitUntilUp(size_t index, int timeoutMs) const {
  return impl_->devices.at(index)->control->waitUntilUp(timeoutMs);
}
void Simulator::setRestartDelayMs(size_t index, int ms) {
  impl_->devices.at(index)->control->setRestartDelayMs(ms);
}
void Simulator::powerOn(size_t index) { impl_->devices.at(index)->control->powerOn(); }
int Simulator::reboots(size_t index) const { return impl_->devices.at(index)->control->reboots(); }
int Simulator::shutdowns(size_t index) const { return impl_->devices.at(index)->control->shutdowns(); }
int Simulator::vcaRestarts(size_t index, int32_t channel) const {
  return impl_->devices.at(index)->control->vcaRestarts(channel);
}
int Simulator::restores(size_t index) const { return impl_->devices.at(index)->control->restores(); }
bool Simulator::isRecording(size_t index, int32_t channel) const {
  return impl_->devices.at(index)->control->isRecording(channel);
}
std::array<uint8_t, 96> Simulator::alarmOutputs(size_t index) const {
  return impl_->devices.at(index)->control->alarmOutputs();
}
void Simulator::setDeviceState(size_t index, uint32_t state) {
  impl_->devices.at(index)->control->setDeviceState(state);
}
void Simulator::setSignalLost(size_t index, int32_t channel, bool lost) {
  impl_->devices.at(index)->control->setSignalLost(channel, lost);
}
void Simulator::setAlarmInput(size_t index, int input, bool active) {
  impl_->devices.at(index)->control->setAlarmInput(input, active);
}
PtzState Simulator::ptz(size_t index, int32_t channel) const {
  return impl_->devices.at(index)->control->ptz(channel);
}
std::vector<uint8_t> Simulator::trackMode(size_t index, int32_t channel) const {
  return impl_->devices.at(index)->control->dome().trackMode(channel);
}
void Simulator::setTrackMode(size_t index, int32_t channel, std::span<const uint8_t> mode) {
  impl_->devices.at(index)->control->dome().setTrackMode(channel, mode);
}
std::optional<uint32_t> Simulator::behaviorKey(size_t index, int32_t channel, uint32_t key) const {
  return impl_->devices.at(index)->control->dome().key(channel, key);
}
// This goes to the control object, whereas failNext covers the configuration records kept here.
void Simulator::failNextRequest(size_t index, uint32_t op, uint32_t error) {
  impl_->devices.at(index)->control->failNextRequest(op, error);
}
std::vector<SerialReceived> Simulator::serialReceived(size_t index) const {
  return impl_->devices.at(index)->control->serialReceived();
}
int Simulator::serialLinks(size_t index) const { return impl_->devices.at(index)->control->serialLinks(); }
bool Simulator::waitForSerialReceived(size_t index, size_t count, int timeoutMs) const {
  return impl_->devices.at(index)->control->waitForSerialReceived(count, timeoutMs);
}
bool Simulator::setPtzProtocolList(size_t index, std::span<const uint8_t> list) {
  return impl_->devices.at(index)->control->setPtzProtocolList(list);
}
int Simulator::pushSerial(size_t index, int32_t serialIndex, std::span<const uint8_t> data) {
  return impl_->devices.at(index)->control->pushSerial(serialIndex, data);
}

void Simulator::setSerialEcho(size_t index, int32_t serialIndex, bool on) {
  impl_->devices.at(index)->control->setSerialEcho(serialIndex, on);
}
std::optional<JpegCapture> Simulator::lastJpegCapture(size_t index) const {
  return impl_->devices.at(index)->control->lastJpegCapture();
}
void Simulator::failNextCapture(size_t index, uint32_t error) {
  impl_->devices.at(index)->control->failNextCapture(error);
}
// The status is for the answer only: serveSession ends the session after a logout whatever it
// says.
void Simulator::failNextLogout(size_t index, uint32_t error) {
  impl_->devices.at(index)->control->failNextLogout(error);
}

}  // namespace mvdevsim

// --- voice talk (sim/src/voice_peer.cpp) ---
namespace mvdevsim {
int Simulator::voiceLinks(size_t index) const { return impl_->devices.at(index)->control->voice().links(); }
std::vector<int16_t> Simulator::voiceReceived(size_t index, int audioChannel) const {
  return impl_->devices.at(index)->control->voice().received(audioChannel);
}
bool Simulator::waitForVoiceReceived(size_t index, int audioChannel, size_t samples, int timeoutMs) const {
  return impl_->devices.at(index)->control->voice().waitReceived(audioChannel, samples, timeoutMs);
}
void Simulator::setVoiceTone(size_t index, double hz) { impl_->devices.at(index)->control->voice().setTone(hz); }
int Simulator::dropVoiceLinks(size_t index) { return impl_->devices.at(index)->control->voice().drop(); }
void Simulator::refuseVoiceStart(size_t index, uint32_t error) {
  impl_->devices.at(index)->control->voice().refuseNextStart(error);
}
}  // namespace mvdevsim

namespace mvdevsim {

void Simulator::setFormatPaceMs(size_t index, int msPerPercent) {
  impl_->devices.at(index)->control->disks().setPaceMs(msPerPercent);
}
void Simulator::failFormat(size_t index, int32_t disk) {
  impl_->devices.at(index)->control->disks().failDisk(disk);
}
int Simulator::formatsRunning(size_t index) const {
  return impl_->devices.at(index)->control->disks().running();
}
bool Simulator::setIpcProtocolList(size_t index, std::span<const uint8_t> list) {
  return impl_->devices.at(index)->control->setIpcProtocolList(list);
}

}  // namespace mvdevsim
