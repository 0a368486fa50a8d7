// Alarms and links beside the session: the session watcher, arming links, the transparent serial
// channel and the delivery of alarm records.
#include "devlinks.h"

#include <arpa/inet.h>
#include <netinet/in.h>

using namespace mvnet;
using namespace mvnet::detail;

namespace mvnet::detail {

// As the object is never destroyed, no destructor joins its threads. The watcher is ended by
// stopDeviceWatch() and the links by closeDeviceLinksOf().
DevLib& devlib() {
  static DevLib* d = new DevLib;  // outlives static destruction of callers
  return *d;
}

// Any failure, or a peer that is not IPv4, gives an empty string, which deliverAlarm() turns into
// ipValid = 0.
std::string peerAddress(int fd) {
  sockaddr_in sa{};
  socklen_t len = sizeof(sa);
  if (fd < 0 || ::getpeername(fd, reinterpret_cast<sockaddr*>(&sa), &len) != 0 ||
      sa.sin_family != AF_INET)
    return {};
  char text[INET_ADDRSTRLEN] = {};
  ::inet_ntop(AF_INET, &sa.sin_addr, text, sizeof(text));
  return text;
}

// The result says whether the frame was a notice, not whether it was raised: one of the wrong size
// is swallowed, so that the watcher does not log it as stray. watchSessions() calls this with the
// session's io lock held.
bool handleNotice(const Session& s, const proto::Frame& f) {
  if (f.type != proto::kNotice) return false;
  if (f.payload.size() != sizeof(proto::NoticeMsg)) return true;  // ours, but not readable
  proto::NoticeMsg n;
  std::memcpy(&n, f.payload.data(), sizeof(n));
  logLine(2, "login %d: device notice 0x%x handle %d", s.id, n.exceptionType, n.handle);
  raiseException(n.exceptionType, s.id, n.handle);
  return true;
}

// Runs the callback on the calling thread. The record, the picture and the alarmer belong to this
// call chain, so a callback that needs them later has to copy them.
void deliverAlarm(MVNET_MSGCALLBACK cb, void* user, proto::AlarmMsg& head, std::vector<char>& data,
                  const std::string& peerIP, LONG loginId) {
  if (!cb) return;
  MVNET_ALARMER& who = head.alarmer;
  // The device's own word on its address is not trusted: the socket says where it came from.
  proto::copyText(who.deviceIP, sizeof(who.deviceIP), peerIP);
  who.ipValid = peerIP.empty() ? 0 : 1;
  who.loginId = loginId;
  who.loginIdValid = loginId >= 0 ? 1 : 0;
  if (head.command == MVNET_COMM_ALARM_RULE && data.size() >= layout::kVcaRuleAlarmWireSize) {
    MVNET_VCA_RULE_ALARM rec{};
    // On the wire the picture's bytes follow the fixed part, while the struct holds a pointer to
    // them. The copy therefore stops before that pointer, which is filled in further down with an
    // address of this process.
    std::memcpy(&rec, data.data(), offsetof(MVNET_VCA_RULE_ALARM, picture));
    // Cannot wrap, as the size was checked above. With 500 bytes after the fixed part, the record
    // must state a pictureLength of exactly 500 or it is dropped.
    const size_t pictureBytes = data.size() - layout::kVcaRuleAlarmWireSize;
    if (rec.pictureLength > layout::kMaxAlarmPicture || rec.pictureLength != pictureBytes) {
      logLine(1, "alarm 0x1102 from %s: picture length %u does not match its %zu bytes; dropped",
              peerIP.c_str(), rec.pictureLength, pictureBytes);
      return;
    }
    std::vector<uint8_t> picture(data.begin() + layout::kVcaRuleAlarmWireSize, data.end());
    // Points into the local vector, so it is good only until the callback returns.
    rec.picture = picture.empty() ? nullptr : picture.data();
    cb(head.command, &who, reinterpret_cast<char*>(&rec), sizeof(rec), user);
    return;
  }
  cb(head.command, &who, data.empty() ? nullptr : data.data(), static_cast<DWORD>(data.size()),
     user);
}

namespace {

// Guards no data: the mutex is there because the condition variable needs one. The _any kind is
// used because its wait accepts a stop token.
std::mutex watchM;
std::condition_variable_any watchCv;

// Reads what a device sends on its idle sessions: notices are raised; a session the device
// closed is marked broken at once (its login then fails until it is logged in again) and raises an
// exchange exception. A notice that comes in pieces is kept between polls.
void watchSessions(std::stop_token st) {
  while (!st.stop_requested()) {
    std::vector<std::shared_ptr<Session>> sessions;
    {
      // The list is copied so that lib().m is not held during the poll and the reads. The shared
      // pointers keep a session alive even if it is logged out meanwhile.
      std::lock_guard lk(lib().m);
      for (auto& [id, s] : lib().sessions) sessions.push_back(s);
    }
    std::vector<pollfd> fds;
    std::vector<std::shared_ptr<Session>> who;
    for (auto& s : sessions) {
      // A session busy with a request is left out of this round rather than waited for. The lock
      // is let go again before the poll, so what was checked here has to be checked once more
      // afterwards.
      std::unique_lock lk(s->io, std::try_to_lock);
      if (!lk || s->broken || s->fd < 0) continue;
      fds.push_back({s->fd, POLLIN, 0});
      who.push_back(s);
    }
    if (fds.empty()) {
      std::unique_lock lk(watchM);
      // The predicate is always false, so this ends only when the time is up or a stop is asked
      // for, and a stop wakes it at once. The poll below has no such wake-up and can hold a stop
      // back for up to kWatchPollMs.
      watchCv.wait_for(lk, st, std::chrono::milliseconds(kWatchPollMs), [] { return false; });
      continue;
    }
    if (::poll(fds.data(), fds.size(), kWatchPollMs) < 0) continue;
    bool waited = false;  // a readable link a request holds
    for (size_t i = 0; i < fds.size(); ++i) {
      Session& s = *who[i];
      std::jthread oldReconnector;  // joined after s.io is let go
      DWORD err = MVNET_NOERROR;
      {
        std::unique_lock lk(s.io, std::try_to_lock);
        if (!lk) {
          waited = waited || fds[i].revents != 0;
          continue;
        }
        // The descriptor may have been replaced while the lock was free. A session in mid-frame is
        // read even with nothing new to read, since that is how its reader finds that the frame's
        // deadline has passed.
        if (s.broken || s.fd != fds[i].fd || (!fds[i].revents && !s.reader.midFrame())) continue;
        // Reads until the socket is dry, so several notices that came together are handled in one
        // round.
        for (;;) {
          proto::Frame f;
          proto::IoResult r = s.reader.readAvailable(s.fd, &f);
          if (r == proto::IoResult::Timeout) break;
          if (r == proto::IoResult::Ok) {
            if (!handleNotice(s, f))
              logLine(2, "login %d: stray frame %u ignored", s.id, static_cast<unsigned>(f.type));
            continue;
          }
          err = ioError(r);
          oldReconnector = markSessionBroken(s);
          break;
        }
      }
      // Called after the scope above has released s.io.
      if (err != MVNET_NOERROR) sessionBrokeNotice(s, err);
    }
    if (waited) {  // readable, but a request holds the link: let it read first
      std::unique_lock lk(watchM);
      // Without this pause the poll would return at once for the same unread bytes, and the loop
      // would spin until the request had read them.
      watchCv.wait_for(lk, st, std::chrono::milliseconds(5), [] { return false; });
    }
  }
}

// Opens the link granted by `op` on a login: the connection after its attach frame was
// accepted, or -1 and the error.
int openGrantedLink(LONG loginId, proto::DeviceOp op, int32_t arg0, proto::MsgType attach,
                    DWORD* error) {
  auto s = findSession(loginId);
  if (!s) {
    *error = MVNET_INVALID_HANDLE;
    return -1;
  }
  proto::StreamTokenMsg grant{};
  // The grant comes back over the login's own connection; the link then gets a connection of its
  // own to the same host and port, opened with that grant.
  DWORD err = deviceRequest(loginId, op, 0, {arg0, 0, 0, 0}, 0, {}, &grant, sizeof(grant));
  if (err != MVNET_NOERROR) {
    *error = err;
    return -1;
  }
  return attachWithToken(s->host, s->port, attach, grant, error);
}

// The next frame on a link's connection; false when the link is to stop or its connection broke
// (then marked broken). A frame in pieces is kept across polls; only its deadline breaks the link.
bool nextLinkFrame(std::stop_token st, DeviceLink& l, proto::FrameReader& reader, proto::Frame* f) {
  while (!st.stop_requested()) {
    proto::IoResult r = reader.read(l.fd, f, kWatchPollMs);
    // No frame within kWatchPollMs is normal. These short waits are what let the loop notice a
    // stop, so stopping a link can take about that long.
    if (r == proto::IoResult::Timeout) continue;
    if (r == proto::IoResult::Ok) return true;
    l.broken = true;
    return false;
  }
  return false;
}

// The exceptions of one kind of link: lost for good, being made again, back (0: none).
struct LinkExceptions {
  const char* what;
  DWORD lost, reconnecting, back;
};
constexpr LinkExceptions kAlarmExceptions{"arming", MVNET_EXCEPTION_ALARM,
                                          MVNET_EXCEPTION_ALARMRECONNECT, 0};
constexpr LinkExceptions kSerialExceptions{"serial", MVNET_EXCEPTION_SERIAL,
                                           MVNET_EXCEPTION_SERIALRECONNECT,
                                           MVNET_EXCEPTION_SERIALRECONSUCCESS};

// After a link's connection broke: makes it again on its login (true, the new connection in
// place) or tells that it is lost (false). A link stopped on purpose tells nothing.
bool remakeLink(std::stop_token st, DeviceLink& l, const LinkExceptions& ex) {
  {
    // MVNET_SerialSend() checks and uses the descriptor under the same lock. Without it a send
    // could reach a number that was closed here and already given to another socket.
    std::lock_guard lk(l.wm);
    proto::closeSocket(l.fd);
    l.fd = -1;
  }
  if (st.stop_requested()) return false;
  logLine(1, "%s link %d of login %d lost", ex.what, l.id, l.loginId);
  // A login that no longer lives cannot grant a new link, so no attempt is made. Only a refused
  // one raises the lost exception; otherwise the link ends silently.
  if (const SessionFate fate = sessionFate(l.loginId); fate != SessionFate::Lives) {
    if (fate == SessionFate::Refused) raiseException(ex.lost, l.loginId, l.id);
    return false;
  }
  raiseException(ex.reconnecting, l.loginId, l.id);
  const bool serial = l.kind == DeviceLink::Kind::Serial;
  // Each attempt asks for a fresh grant, as the first opening did, and a serial link asks for its
  // old serialType again. MVNET_NOERROR from the lambda means that the new connection is in place.
  const Relink how = relink(st, l.loginId, [&] {
    DWORD err = MVNET_NOERROR;
    int fd = openGrantedLink(l.loginId,
                             serial ? proto::DeviceOp::SerialStart : proto::DeviceOp::AlarmChanStart,
                             serial ? l.serialType : 0,
                             serial ? proto::kSerialAttach : proto::kAlarmAttach, &err);
    if (fd < 0) return err;
    // Descriptor and broken flag change under one lock, so a sender does not see the new
    // connection still marked as broken.
    std::lock_guard lk(l.wm);
    l.fd = fd;
    l.peerIP = peerAddress(fd);
    l.broken = false;
    return DWORD{MVNET_NOERROR};
  });
  if (how == Relink::Back) {
    logLine(1, "%s link %d of login %d made again", ex.what, l.id, l.loginId);
    if (ex.back) raiseException(ex.back, l.loginId, l.id);
    return true;
  }
  // Lost is the one failure that is raised; with other outcomes the link just ends.
  if (how == Relink::Lost) raiseException(ex.lost, l.loginId, l.id);
  return false;
}

// Closes a link's connection as its thread ends.
void endLink(DeviceLink& l) {
  {
    std::lock_guard lk(l.wm);
    proto::closeSocket(l.fd);
    l.fd = -1;
  }
  // Set last, once the descriptor is closed: after this the thread does not touch the link again.
  l.finished = true;
}

void runAlarmLink(std::stop_token st, DeviceLink& l) {
  do {
    // A new reader for each connection, so that half a frame from the broken one is not joined to
    // bytes of the next.
    proto::FrameReader reader;
    proto::Frame f;
    while (nextLinkFrame(st, l, reader, &f)) {
      proto::AlarmMsg head;
      std::vector<char> data;
      // A frame that is not a whole alarm is skipped and the link goes on.
      if (!proto::decodeAlarm(f, &head, &data)) continue;
      MVNET_MSGCALLBACK cb;
      void* user;
      {
        // The callback is copied under the lock and run without it, so it may call library
        // functions that take lib().m. A callback set later applies from the next alarm on.
        std::lock_guard lk(lib().m);
        cb = lib().msgCallback;
        user = lib().msgUser;
      }
      // A stop may have been asked for while the frame was being read; such an alarm is no longer
      // delivered.
      if (!st.stop_requested()) deliverAlarm(cb, user, head, data, l.peerIP, l.loginId);
    }
  } while (remakeLink(st, l, kAlarmExceptions));
  endLink(l);
}

void runSerialLink(std::stop_token st, DeviceLink& l) {
  do {
    proto::FrameReader reader;
    proto::Frame f;
    while (nextLinkFrame(st, l, reader, &f)) {
      proto::SerialDataMsg head;
      if (f.type != proto::kSerialData || f.payload.size() < sizeof(head)) continue;
      std::memcpy(&head, f.payload.data(), sizeof(head));
      if (head.length > proto::kMaxSerialData || head.length != f.payload.size() - sizeof(head))
        continue;  // not a whole serial frame: nothing of it reaches the caller
      MVNET_SERIALDATACALLBACK cb;
      DWORD user;
      {
        // Read anew for each frame, because stopLink() clears serialCb when the link is stopped
        // from its own callback.
        std::lock_guard lk(l.cbm);
        cb = l.serialCb;
        user = l.serialUser;
      }
      // The data pointer leads into the frame's payload, so it is good only during the call. With
      // no callback the data is read and dropped, which keeps the connection drained.
      if (cb && !st.stop_requested())
        cb(l.id, reinterpret_cast<char*>(f.payload.data() + sizeof(head)), head.length, user);
    }
  } while (remakeLink(st, l, kSerialExceptions));
  endLink(l);
}

void reapZombies() { reapFinished(devlib().m, devlib().zombies); }

// Stops one link: joined here, or, from its own callback, left to end after it returns.
void stopLink(std::shared_ptr<DeviceLink> l) {
  l->thread.request_stop();
  // A thread cannot join itself. The link goes to the zombies instead, whose shared pointer keeps
  // it alive, since its thread still works on it by reference until the callback has returned and
  // the loop has ended.
  if (l->thread.get_id() == std::this_thread::get_id()) {
    {
      std::lock_guard lk(l->cbm);
      l->serialCb = nullptr;
    }
    std::lock_guard lk(devlib().m);
    devlib().zombies.push_back(std::move(l));
    return;
  }
  // After the join no callback of this link is running. Callers must not hold devlib().m here,
  // because a callback may itself be waiting for it, in findLink() for example.
  if (l->thread.joinable()) l->thread.join();
}

LONG addLink(std::map<LONG, std::shared_ptr<DeviceLink>>& map, size_t limit,
             std::shared_ptr<DeviceLink> l, void (*run)(std::stop_token, DeviceLink&)) {
  std::lock_guard lk(devlib().m);
  l->id = freeId(map, limit);
  // No free id: the thread was not started, so the descriptor still belongs to the caller, who
  // closes it.
  if (l->id < 0) return -1;
  DeviceLink& ref = *l;
  // Started with the lock held, so a callback that uses its handle at once waits in findLink()
  // until the link is in the map. The thread gets a reference because l is moved away on the next
  // line.
  l->thread = std::jthread([&ref, run](std::stop_token st) { run(st, ref); });
  map.emplace(l->id, std::move(l));
  return ref.id;
}

// Finding and removing happen under one lock, so of two threads closing the same handle one gets
// the link and the other null, reported as MVNET_INVALID_HANDLE.
std::shared_ptr<DeviceLink> takeLink(std::map<LONG, std::shared_ptr<DeviceLink>>& map, LONG id) {
  std::lock_guard lk(devlib().m);
  auto it = map.find(id);
  if (it == map.end()) return nullptr;
  auto l = std::move(it->second);
  map.erase(it);
  return l;
}

std::shared_ptr<DeviceLink> findLink(std::map<LONG, std::shared_ptr<DeviceLink>>& map, LONG id) {
  std::lock_guard lk(devlib().m);
  auto it = map.find(id);
  // The shared pointer keeps the link's memory valid for the caller even if it is stopped
  // meanwhile; its descriptor may then be -1.
  return it == map.end() ? nullptr : it->second;
}

BOOL closeAlarmChan(LONG handle) {
  auto l = takeLink(devlib().alarmChans, handle);
  if (!l) return fail(MVNET_INVALID_HANDLE);
  stopLink(std::move(l));
  reapZombies();
  return ok();
}

}  // namespace

void startDeviceWatch() {
  std::lock_guard lk(devlib().m);
  // A second call while the watcher exists does nothing; after stopDeviceWatch() a new one can be
  // started.
  if (!devlib().watcher.joinable())
    devlib().watcher = std::jthread([](std::stop_token st) { watchSessions(st); });
}

void stopDeviceWatch() {
  std::jthread w;
  {
    std::lock_guard lk(devlib().m);
    // Moved out under the lock and joined outside it. A second stop finds an empty thread and
    // returns.
    w = std::move(devlib().watcher);
  }
  if (w.joinable()) {
    w.request_stop();
    w.join();
  }
}

void closeDeviceLinksOf(LONG loginId) {
  std::vector<std::shared_ptr<DeviceLink>> links;
  {
    std::lock_guard lk(devlib().m);
    for (auto* map : {&devlib().alarmChans, &devlib().serialChans}) {
      for (auto it = map->begin(); it != map->end();) {
        // A negative loginId closes the links of every login.
        if (loginId < 0 || it->second->loginId == loginId) {
          links.push_back(std::move(it->second));
          it = map->erase(it);
        } else {
          ++it;
        }
      }
    }
  }
  // Stopped only now, with the lock released: stopLink() may take it itself, or join a thread that
  // is waiting for it.
  for (auto& l : links) stopLink(std::move(l));
  reapZombies();
}

}  // namespace mvnet::detail

MVNET_API LONG MVNET_SetupAlarmChan_V30(LONG loginId) {
  if (!initialised()) return fail(MVNET_NOT_INITIALISED), -1;
  DWORD err = MVNET_NOERROR;
  int fd = openGrantedLink(loginId, proto::DeviceOp::AlarmChanStart, 0, proto::kAlarmAttach, &err);
  // The comma expression records the error through fail() and still returns -1, the invalid
  // handle.
  if (fd < 0) return fail(err), -1;
  auto l = std::make_shared<DeviceLink>();
  l->kind = DeviceLink::Kind::Alarm;
  l->loginId = loginId;
  // Filled in before addLink(), whose new thread starts reading from the descriptor at once.
  l->fd = fd;
  l->peerIP = peerAddress(fd);
  LONG id = addLink(devlib().alarmChans, kMaxAlarmChans, l, runAlarmLink);
  if (id < 0) {
    // The link's thread never ran, so endLink() will not close this descriptor.
    proto::closeSocket(fd);
    return fail(MVNET_NO_RESOURCES), -1;
  }
  logLine(2, "login %d armed: alarm channel %d", loginId, id);
  tlsError = MVNET_NOERROR;
  return id;
}

MVNET_API BOOL MVNET_CloseAlarmChan_V30(LONG alarmHandle) { return closeAlarmChan(alarmHandle); }

MVNET_API BOOL MVNET_CloseAlarmChan(LONG alarmHandle) { return closeAlarmChan(alarmHandle); }

MVNET_API LONG MVNET_SerialStart(LONG loginId, LONG serialType, MVNET_SERIALDATACALLBACK callback,
                                 DWORD user) {
  if (!initialised()) return fail(MVNET_NOT_INITIALISED), -1;
  // Refused before the device is asked, so a wrong type costs no request.
  if (serialType != 1 && serialType != 2) return fail(MVNET_PARAMETER_ERROR), -1;
  DWORD err = MVNET_NOERROR;
  int fd = openGrantedLink(loginId, proto::DeviceOp::SerialStart, serialType, proto::kSerialAttach,
                           &err);
  if (fd < 0) return fail(err), -1;
  auto l = std::make_shared<DeviceLink>();
  l->kind = DeviceLink::Kind::Serial;
  l->loginId = loginId;
  l->fd = fd;
  l->peerIP = peerAddress(fd);
  l->serialType = serialType;
  l->serialCb = callback;
  l->serialUser = user;
  LONG id = addLink(devlib().serialChans, kMaxSerialChans, l, runSerialLink);
  if (id < 0) {
    proto::closeSocket(fd);
    return fail(MVNET_NO_RESOURCES), -1;
  }
  tlsError = MVNET_NOERROR;
  return id;
}

MVNET_API BOOL MVNET_SerialSend(LONG serialHandle, LONG serialIndex, char* data, DWORD size) {
  if (size > MVNET_MAX_SERIAL_SEND || (size > 0 && !data)) return fail(MVNET_PARAMETER_ERROR);
  auto l = findLink(devlib().serialChans, serialHandle);
  if (!l) return fail(MVNET_INVALID_HANDLE);
  std::vector<uint8_t> payload(sizeof(proto::SerialDataMsg) + size);
  proto::SerialDataMsg head{serialIndex, size};
  std::memcpy(payload.data(), &head, sizeof(head));
  if (size) std::memcpy(payload.data() + sizeof(head), data, size);
  // Held over the whole send, so frames of two callers do not mix and remakeLink() cannot close
  // the descriptor under it. While a lost link is being made again the descriptor is -1, and the
  // call fails at once instead of waiting.
  std::lock_guard lk(l->wm);
  if (l->fd < 0 || l->broken) return fail(MVNET_SEND_FAILED);
  if (proto::sendFrame(l->fd, proto::kSerialData, 0, payload, kReplyTimeoutMs) !=
      proto::IoResult::Ok)
    return fail(MVNET_SEND_FAILED);
  return ok();
}

MVNET_API BOOL MVNET_SerialStop(LONG serialHandle) {
  auto l = takeLink(devlib().serialChans, serialHandle);
  if (!l) return fail(MVNET_INVALID_HANDLE);
  stopLink(std::move(l));
  reapZombies();
  return ok();
}

MVNET_API BOOL MVNET_SendToSerialPort(LONG loginId, DWORD serialType, DWORD serialIndex,
                                      char* data, DWORD size) {
  if ((serialType != 1 && serialType != 2) || size > MVNET_MAX_SERIAL_SEND || (size > 0 && !data))
    return fail(MVNET_PARAMETER_ERROR);
  // Goes over the login's own connection as a single request, so no handle from
  // MVNET_SerialStart() is needed.
  DWORD err = deviceRequest(loginId, proto::DeviceOp::SendToSerial, 0,
                            {static_cast<int32_t>(serialType), static_cast<int32_t>(serialIndex), 0, 0},
                            0, {reinterpret_cast<const uint8_t*>(data), size}, nullptr, 0);
  return err == MVNET_NOERROR ? ok() : fail(err);
}

MVNET_API BOOL MVNET_SendTo232Port(LONG loginId, char* data, DWORD size) {
  if (size > MVNET_MAX_SERIAL_SEND || (size > 0 && !data)) return fail(MVNET_PARAMETER_ERROR);
  // Names no port: the four arguments are zero, and just the bytes are passed on.
  DWORD err = deviceRequest(loginId, proto::DeviceOp::SendTo232, 0, {0, 0, 0, 0}, 0,
                            {reinterpret_cast<const uint8_t*>(data), size}, nullptr, 0);
  return err == MVNET_NOERROR ? ok() : fail(err);
}
