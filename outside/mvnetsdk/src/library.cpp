// The library's shared state, links, listener and stream threads.
#include "library.h"

#include <limits>

#include <mvnet/buffered_frame_reader.h>
#include <win/files.h>

#include "devlinks.h"

#include <cerrno>

namespace mvnet::detail {

// Each thread keeps its own last error, so a failure on one thread does not overwrite the result
// another is about to read. Exports set it through fail() and ok().
thread_local DWORD tlsError = MVNET_NOERROR;

BOOL fail(DWORD error) {
  tlsError = error;
  return FALSE;
}
// Clears the error as well as returning TRUE, so a success does not leave an earlier failure of
// the same thread behind.
BOOL ok() {
  tlsError = MVNET_NOERROR;
  return TRUE;
}

// Returns string literals: the caller frees nothing and may keep the pointer. A code without a
// case of its own reads as "unknown error", never null.
const char* errorText(DWORD error) {
  switch (error) {
    case MVNET_NOERROR: return "no error";
    case MVNET_PASSWORD_ERROR: return "wrong user name or password";
    case MVNET_NOT_INITIALISED: return "library not initialised";
    case MVNET_PARAMETER_ERROR: return "invalid parameter";
    case MVNET_CONNECT_FAILED: return "cannot connect to the device";
    case MVNET_SEND_FAILED: return "sending to the device failed";
    case MVNET_RECEIVE_FAILED: return "no answer from the device";
    case MVNET_VERSION_MISMATCH: return "protocol version not supported by the device";
    case MVNET_BAD_DATA: return "the device sent invalid data";
    case MVNET_INVALID_HANDLE: return "unknown login ID or handle";
    case MVNET_CHANNEL_ERROR: return "channel number out of range";
    case MVNET_UNSUPPORTED: return "command not supported";
    case MVNET_SIZE_ERROR: return "buffer size does not match the record";
    case MVNET_LISTEN_FAILED: return "cannot listen on the port";
    case MVNET_NO_RESOURCES: return "out of resources";
    case MVNET_DEVICE_REFUSED: return "the device refused the request";
    case MVNET_TOO_MANY_LINKS: return "too many links";
    case MVNET_FILE_ERROR: return "cannot create or write the file";
    case MVNET_NO_RIGHT: return "the user has no right to do this";
    case MVNET_DISK_FORMATING: return "the disk is being formatted";
    case MVNET_UPGRADE_BUSY: return "an upgrade is running";
    case MVNET_CONFIG_FILE_BAD: return "the device refused the configuration file";
    case MVNET_CONFIG_FILE_MISMATCH: return "the configuration file is of another device type or channel layout";
    default: return "unknown error";
  }
}

LONG newLoginId() {
  static LONG next = 0;  // never reset: not even by the last MVNET_Cleanup
  // Besides limiting the sessions, this makes the search below end: with fewer than kMaxSessions
  // IDs taken, a free one is always found.
  if (lib().sessions.size() >= kMaxSessions) return -1;
  for (;;) {
    const LONG id = next;
    // Moves on before the check, so the next call starts behind the ID given out now. After the
    // highest LONG the count starts again at 0, and never turns negative, since -1 means failure.
    next = next == std::numeric_limits<LONG>::max() ? 0 : next + 1;
    // Matters only after the count has wrapped: an ID still held by a long-lived session is
    // skipped.
    if (!lib().sessions.count(id)) return id;
  }
}

Library& lib() {
  static Library* l = new Library;  // outlives static destruction of callers
  return *l;
}

// Library's own log; never given a password.
void logLine(DWORD level, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
// Takes lib().m to read the settings, so it must not be called with that mutex held. Formatting
// and writing happen after the lock is released, so a slow disk does not hold up other users of
// the library state.
void logLine(DWORD level, const char* fmt, ...) {
  std::string folder;
  {
    std::lock_guard lk(lib().m);
    // A line is written when its level is at most the configured one: with logLevel 1, level 1
    // lines appear and level 2 lines do not. At 0 both are dropped.
    if (lib().logLevel < level) return;
    folder = lib().logFolder;
  }
  char text[512];
  va_list ap;
  va_start(ap, fmt);
  // Text longer than 511 characters is cut off, not overrun.
  std::vsnprintf(text, sizeof(text), fmt, ap);
  va_end(ap);
  std::time_t now = std::time(nullptr);
  std::tm tm{};
  ::localtime_r(&now, &tm);
  char stamp[32];
  std::strftime(stamp, sizeof(stamp), "%Y-%m-%d %H:%M:%S", &tm);
  if (folder.empty()) {
    std::fprintf(stderr, "%s MVNET %s\n", stamp, text);
    return;
  }
  char name[32];
  // The name carries the local date, so a new file begins with the first line after midnight. The
  // leading slash joins it to the folder.
  std::strftime(name, sizeof(name), "/MVNetSDK_%Y%m%d.log", &tm);
  // Opened in append mode and closed again for each line, so no handle stays open between lines.
  // If the file cannot be opened, the line is dropped without an error to the caller.
  if (FILE* f = win::openFile(folder + name, "a")) {
    std::fprintf(f, "%s %s\n", stamp, text);
    std::fclose(f);
  }
}

// Takes lib().m, so the caller must not hold it. The callback and its user pointer are copied when
// the event is queued: replacing the callback later does not redirect events already waiting. With
// no callback set, the event is discarded.
void raiseException(DWORD type, LONG loginId, LONG handle) {
  std::lock_guard lk(lib().m);
  auto cb = lib().excCallback;
  void* user = lib().excUser;
  if (!cb) return;
  lib().dispatcher.post([=] { cb(type, loginId, handle, user); });
}

// Returns a shared owner, so the session stays alive for the caller even if a logout removes it
// from the map meanwhile. Null means the ID is unknown or logged out. Must not be called under
// lib().m.
std::shared_ptr<Session> findSession(LONG id) {
  std::lock_guard lk(lib().m);
  auto it = lib().sessions.find(id);
  return it == lib().sessions.end() ? nullptr : it->second;
}

DWORD ioError(proto::IoResult r) {
  switch (r) {
    case proto::IoResult::Ok: return MVNET_NOERROR;
    // A timeout, a stalled frame and a closed link all come out as "no answer", which
    // worthRetrying() treats as passing.
    case proto::IoResult::Timeout:
    case proto::IoResult::Stalled:
    case proto::IoResult::Closed: return MVNET_RECEIVE_FAILED;
    case proto::IoResult::BadVersion: return MVNET_VERSION_MISMATCH;
    case proto::IoResult::BadFrame: return MVNET_BAD_DATA;
    case proto::IoResult::Error: return MVNET_SEND_FAILED;
  }
  // Reached only by a value outside the listed results.
  return MVNET_BAD_DATA;
}

int retryPauseMs(int attempt) {
  constexpr int n = static_cast<int>(std::size(kRetryPausesMs));
  // Clamping keeps any attempt number inside the table: 0 gives 200 ms, 2 gives 1000 ms, and 4 or
  // more gives 3000 ms.
  return kRetryPausesMs[std::clamp(attempt, 0, n - 1)];
}

bool pauseFor(std::stop_token st, int ms) {
  std::mutex m;
  std::condition_variable_any cv;
  std::unique_lock lk(m);
  // The predicate is always false, so a spurious wakeup does not shorten the pause; only the
  // timeout or the stop token ends it. The mutex and condition variable are local because no other
  // thread notifies them.
  cv.wait_for(lk, st, std::chrono::milliseconds(ms), [] { return false; });
  return !st.stop_requested();
}

// Errors not listed, such as a wrong password or a version mismatch, would come back the same on
// another try, so reconnectSession() and relink() give up on them.
bool worthRetrying(DWORD error) {
  switch (error) {
    case MVNET_CONNECT_FAILED:
    case MVNET_SEND_FAILED:
    case MVNET_RECEIVE_FAILED:
    case MVNET_BAD_DATA:
    case MVNET_DEVICE_REFUSED:  // a grant that went stale while the device came back
    case MVNET_TOO_MANY_LINKS:
    case MVNET_NO_RESOURCES:
      return true;
    default:
      return false;
  }
}

// The login takes two round trips: the user name goes out, the device answers with a challenge,
// and a proof computed from the password and the nonce goes back, so the password itself is not
// sent. Works on its arguments alone and takes no session lock, so a reconnect can run it while
// others use the session. Every failure after the connect closes the socket.
int openSession(const std::string& host, uint16_t port, const std::string& user,
                const std::string& password, MVNET_DEVICEINFO_V30* info, DWORD* error) {
  int fd = proto::connectTcp(host, port, kConnectTimeoutMs);
  if (fd < 0) {
    *error = MVNET_CONNECT_FAILED;
    return -1;
  }
  auto failWith = [&](DWORD e) {
    proto::closeSocket(fd);
    *error = e;
    return -1;
  };
  proto::LoginBeginMsg begin{};
  proto::copyText(begin.userName, sizeof(begin.userName), user);
  proto::IoResult r = proto::sendFrame(fd, proto::MsgType::LoginBegin, 1, proto::bytesOf(begin),
                                       kReplyTimeoutMs);
  if (r != proto::IoResult::Ok) return failWith(MVNET_SEND_FAILED);
  proto::Frame f;
  r = proto::recvFrame(fd, &f, kReplyTimeoutMs);
  if (r != proto::IoResult::Ok) return failWith(ioError(r));
  if (f.type == proto::MsgType::VersionError) return failWith(MVNET_VERSION_MISMATCH);
  // The exact size check must come before the proof: the span below reads kNonceSize bytes from
  // the payload without checking its length.
  if (f.type != proto::MsgType::Challenge || f.payload.size() != sizeof(proto::ChallengeMsg))
    return failWith(MVNET_BAD_DATA);
  proto::LoginProofMsg proofMsg{};
  auto proof = proto::loginProof(
      password, std::span<const uint8_t, proto::kNonceSize>(f.payload.data(), proto::kNonceSize),
      user);
  std::memcpy(proofMsg.proof, proof.data(), proof.size());
  r = proto::sendFrame(fd, proto::MsgType::LoginProof, 2, proto::bytesOf(proofMsg), kReplyTimeoutMs);
  if (r != proto::IoResult::Ok) return failWith(MVNET_SEND_FAILED);
  r = proto::recvFrame(fd, &f, kReplyTimeoutMs);
  if (r != proto::IoResult::Ok) return failWith(ioError(r));
  if (f.type != proto::MsgType::LoginResult || f.payload.size() != sizeof(proto::LoginResultMsg))
    return failWith(MVNET_BAD_DATA);
  proto::LoginResultMsg result;
  std::memcpy(&result, f.payload.data(), sizeof(result));
  // The device's own status is passed on unchanged, so a login refused for its password stays
  // distinguishable from a broken link.
  if (result.status != MVNET_NOERROR) return failWith(result.status);
  // The serial number comes from the network and may fill its field completely; the forced
  // terminator lets callers read it as a C string.
  result.info.serialNumber[sizeof(result.info.serialNumber) - 1] = 0;
  // A reconnect passes null here, as it has no caller waiting for the device information.
  if (info) *info = result.info;
  return fd;
}

namespace {

// Logs the session in again until it is back, ended or refused.
void reconnectSession(std::stop_token st, Session& s) {
  for (int attempt = 0; !st.stop_requested(); ++attempt) {
    // The first attempt runs at once; attempt 1 waits 200 ms, attempt 2 500 ms, and from attempt 5
    // on 3000 ms each time.
    if (attempt > 0 && !pauseFor(st, retryPauseMs(attempt - 1))) break;
    DWORD err = MVNET_NOERROR;
    // Runs without s.io, since connecting and waiting for replies can take seconds. Host, user and
    // password can be read here unlocked because endSession() wipes the password only after
    // joining this thread.
    int fd = openSession(s.host, s.port, s.user, s.password, nullptr, &err);
    if (fd < 0 && worthRetrying(err)) continue;
    if (fd >= 0)
      logLine(1, "login %d: logged in again", s.id);
    else
      logLine(1, "login %d: the device refused to log in again (error %u)", s.id, err);
    {
      std::lock_guard lk(s.io);
      s.reconnecting = false;
      // A logout may have come while the login was under way. The new socket is then closed below
      // instead of being given to an ended session.
      if (fd >= 0 && !s.ended) {
        s.fd = fd;
        // Bytes left from the old link would be taken as the start of the first frame on the new
        // one.
        s.reader.reset();
        // The login used sequence numbers 1 and 2, so the first request on the new link goes out
        // as 3.
        s.seq = 2;
        s.broken = false;
        ++s.relogins;
      } else {
        proto::closeSocket(fd);
        // Final: markSessionBroken() starts no further reconnector once this is set, and
        // waitSessionUp() stops waiting.
        if (fd < 0) s.refused = true;
      }
    }
    s.changed.notify_all();
    return;
  }
  // Reached only on a stop.
  std::lock_guard lk(s.io);
  s.reconnecting = false;
}

}  // namespace

// The caller must hold s.io. Only one reconnector runs at a time, and none starts for an ended or
// refused session. The thread captures the session by reference, so the session has to outlive it.
std::jthread markSessionBroken(Session& s) {
  s.broken = true;
  proto::closeSocket(s.fd);
  s.fd = -1;
  s.reader.reset();
  std::jthread old;
  if (!s.ended && !s.refused && !s.reconnecting) {
    s.reconnecting = true;
    // Moved out first, because assigning over a joinable jthread would stop and join it right
    // here, with s.io held.
    old = std::move(s.reconnector);
    s.reconnector = std::jthread([&s](std::stop_token st) { reconnectSession(st, s); });
  }
  s.changed.notify_all();
  return old;
}

// Logs and queues an exception, both of which take lib().m. Called after s.io is released, so the
// two mutexes are not held together.
void sessionBrokeNotice(const Session& s, DWORD error) {
  logLine(1, "link of login %d broken (error %u)", s.id, error);
  raiseException(MVNET_EXCEPTION_EXCHANGE, s.id, s.id);
}

bool waitSessionUp(Session& s, std::stop_token st) {
  std::unique_lock lk(s.io);
  // Wakes on any final state as well as on success, so that a logout or a refusal does not leave
  // the waiter hanging. The stop token ends the wait too.
  s.changed.wait(lk, st, [&] { return !s.broken || s.ended || s.refused; });
  return !st.stop_requested() && !s.broken && !s.ended;
}

DWORD endSession(Session& s, bool waitGoodbye) {
  std::jthread reconnector;
  DWORD refused = MVNET_NOERROR;
  {
    std::lock_guard lk(s.io);
    // Set before anything else under the lock: from here on no new reconnector is started, and one
    // already logging in discards its socket.
    s.ended = true;
    if (!s.broken) {
      uint32_t seq = ++s.seq;
      if (proto::sendFrame(s.fd, proto::MsgType::Logout, seq, {}, kLogoutTimeoutMs) ==
              proto::IoResult::Ok &&
          waitGoodbye) {
        // The device's goodbye. A device that answers with an error refused the logout; the
        // link ends all the same.
        proto::Frame reply;
        proto::ReplyMsg head{};
        if (s.reader.read(s.fd, &reply, kLogoutTimeoutMs) == proto::IoResult::Ok &&
            reply.type == proto::MsgType::Reply && reply.payload.size() >= sizeof(head)) {
          std::memcpy(&head, reply.payload.data(), sizeof(head));
          refused = head.status;
        }
      }
    }
    proto::closeSocket(s.fd);
    s.fd = -1;
    s.broken = true;
    // Taken out under the lock but joined after it, since the reconnecting thread needs s.io to
    // finish and would deadlock with a join made here.
    reconnector = std::move(s.reconnector);
  }
  s.changed.notify_all();
  if (reconnector.joinable()) {  // outside the lock it takes
    reconnector.request_stop();
    reconnector.join();
  }
  std::lock_guard lk(s.io);
  // Only after the join: until then the reconnecting thread may still be reading the password.
  std::fill(s.password.begin(), s.password.end(), '\0');
  return refused;
}

namespace {
// Why a wait for the session ended without it: a logout (or a stop) ends links quietly, a
// refused login loses them.
Relink endOfWait(const Session& s, std::stop_token st) {
  return st.stop_requested() || s.ended ? Relink::Stopped : Relink::Lost;
}
}  // namespace

// Looks at the session's flags, not at whether its link is up: a session in the middle of
// reconnecting counts as Lives.
SessionFate sessionFate(LONG loginId) {
  auto s = findSession(loginId);
  if (!s) return SessionFate::LoggedOut;
  std::lock_guard lk(s->io);
  if (s->ended) return SessionFate::LoggedOut;
  return s->refused ? SessionFate::Refused : SessionFate::Lives;
}

Relink relink(std::stop_token st, LONG loginId, const std::function<DWORD()>& attempt) {
  auto s = findSession(loginId);
  if (!s) return Relink::Stopped;  // logged out
  for (int n = 0;; ++n) {
    // A false result means stop, logout or refusal, none of which reverts, so reading the flags
    // again under a new lock gives a consistent answer.
    if (!waitSessionUp(*s, st)) {
      std::lock_guard lk(s->io);
      return endOfWait(*s, st);
    }
    // Called with no lock held, as the attempt may go through exchange(), which locks s.io itself.
    const DWORD err = attempt();
    if (err == MVNET_NOERROR) return Relink::Back;
    // A stop during the attempt can make it fail; checking the stop first keeps this from being
    // reported as a lost link.
    if (st.stop_requested()) return Relink::Stopped;
    if (!worthRetrying(err)) return Relink::Lost;
    if (!pauseFor(st, retryPauseMs(n))) return Relink::Stopped;
  }
}

// One request and its reply on a session. Returns the library error (0 when the device
// answered with success) and the reply's data.
DWORD exchange(Session& s, proto::MsgType type, std::span<const uint8_t> payload,
               std::vector<uint8_t>* data) {
  std::jthread oldReconnector;  // joined last, once s.io is let go
  bool broke = false;
  DWORD err = MVNET_NOERROR;
  {
    // Held from the send to the reply, so requests from several threads queue up and each reads
    // its own answer.
    std::lock_guard lk(s.io);
    // Fails at once instead of waiting for the reconnect. The break was already announced by the
    // call that found it, so no second notice goes out.
    if (s.broken) return MVNET_RECEIVE_FAILED;
    uint32_t seq = ++s.seq;
    proto::IoResult r = proto::sendFrame(s.fd, type, seq, payload, kReplyTimeoutMs);
    proto::Frame reply;
    if (r == proto::IoResult::Ok) r = s.reader.read(s.fd, &reply, kReplyTimeoutMs);
    // Device notices may come before the reply.
    while (r == proto::IoResult::Ok && handleNotice(s, reply))
      r = s.reader.read(s.fd, &reply, kReplyTimeoutMs);
    if (r != proto::IoResult::Ok) {
      err = r == proto::IoResult::Error ? MVNET_SEND_FAILED : ioError(r);
      // A timeout breaks the link too: the late reply would otherwise be read as the answer to the
      // next request.
      broke = true;
    } else if (reply.type != proto::MsgType::Reply || reply.seq != seq ||
               reply.payload.size() < sizeof(proto::ReplyMsg)) {
      err = MVNET_BAD_DATA;
      broke = true;  // the link is out of step; no later reply can be trusted
    } else {
      proto::ReplyMsg head;
      std::memcpy(&head, reply.payload.data(), sizeof(head));
      // A refusal by the device is an ordinary answer: its status is returned, the link stays up
      // and data is left untouched.
      err = head.status;
      if (err == MVNET_NOERROR && data)
        data->assign(reply.payload.begin() + sizeof(head), reply.payload.end());
    }
    if (broke) oldReconnector = markSessionBroken(s);
  }
  // Only now, with s.io released, are the log and the exception callback involved. The old
  // reconnector is joined after this, on return.
  if (broke) sessionBrokeNotice(s, err);
  return err;
}

bool initialised() {
  std::lock_guard lk(lib().m);
  return lib().initialised;
}

void Listener::run(std::stop_token st) {
  while (!st.stop_requested()) {
    std::vector<pollfd> fds;
    // While accepting is paused the socket is polled for no events, so waiting connections do not
    // make poll return at once. It keeps slot 0, so links_[i] is always at fds[i + 1].
    fds.push_back({fd_, static_cast<short>(Clock::now() < acceptPausedUntil_ ? 0 : POLLIN), 0});
    for (const auto& l : links_) fds.push_back({l.fd, POLLIN, 0});
    // Nothing wakes the poll on a stop request, so the 100 ms timeout bounds how long stop() waits
    // for an idle listener. It also lets the quiet times below be checked without traffic.
    int n = ::poll(fds.data(), fds.size(), 100);
    if (n < 0) continue;
    const auto now = Clock::now();
    std::vector<Link> keep;
    keep.reserve(links_.size() + 1);
    for (size_t i = 0; i < links_.size(); ++i) {
      Link& l = links_[i];
      bool open = true;
      // A link in the middle of a frame is served even without new data, so that its reader can
      // notice a frame that has stalled.
      if (fds[i + 1].revents || l.reader.midFrame()) open = serve(l);
      if (open) {
        const auto quiet = std::chrono::milliseconds(l.proven ? kAlarmLinkIdleMs : kAlarmLinkFirstMs);
        // Measured from the last whole frame, not the last byte, so a peer trickling single bytes
        // does not keep its place. A new link gets 10 seconds, a proven one 300.
        open = now - l.lastWhole < quiet;
      }
      if (open)
        keep.push_back(std::move(l));
      else
        proto::closeSocket(l.fd);
    }
    links_.swap(keep);
    // After the links were served and swapped, because accepting changes links_ and would upset
    // the index match with fds.
    if (fds[0].revents & POLLIN) accept();
  }
}

// Needs at least one link; both callers see to that.
void Listener::makeRoom() {
  // The link quiet longest goes, one that never delivered first.
  auto victim = std::min_element(links_.begin(), links_.end(), [](const Link& a, const Link& b) {
    // Unproven sorts before proven whatever the times: an unproven link accepted a second ago goes
    // before a proven one quiet for four minutes. Times decide only between links of the same
    // kind.
    if (a.proven != b.proven) return !a.proven;
    return a.lastWhole < b.lastWhole;
  });
  proto::closeSocket(victim->fd);
  links_.erase(victim);
}

void Listener::accept() {
  // Everything waiting, so that a burst of connections does not wait a poll each.
  for (;;) {
    // The loop ends when accept4 finds nobody waiting, so the listening socket must be
    // non-blocking; otherwise this call would hold up every link. The new sockets are non-blocking
    // for the same reason.
    int c = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (c < 0) {
      if (errno != EMFILE && errno != ENFILE) return;
      // Out of descriptors: a link makes room, or listening pauses rather than spin.
      if (links_.empty()) {
        acceptPausedUntil_ = Clock::now() + std::chrono::milliseconds(100);
        return;
      }
      makeRoom();
      continue;
    }
    if (links_.size() >= kMaxAlarmLinks) makeRoom();  // room for the newcomer
    Link l;
    l.fd = c;
    // Starts the 10 seconds a new link has to deliver its first whole frame.
    l.lastWhole = Clock::now();
    links_.push_back(std::move(l));
  }
}

bool Listener::serve(Link& l) {
  for (;;) {
    proto::Frame f;
    proto::IoResult r = l.reader.readAvailable(l.fd, &f);
    // Here a timeout means that no further whole frame has arrived yet; the partial one stays in
    // the link's reader for the next round.
    if (r == proto::IoResult::Timeout) return true;
    if (r != proto::IoResult::Ok) return false;  // closed, stalled, or not our protocol
    l.proven = true;
    l.lastWhole = Clock::now();
    handleFrame(f, l.fd);
  }
}

void Listener::handleFrame(const proto::Frame& f, int link) {
  proto::AlarmMsg head;
  std::vector<char> data;
  // A frame that does not decode as an alarm is skipped, and the link stays open.
  if (!proto::decodeAlarm(f, &head, &data)) return;
  deliverAlarm(cb_, user_, head, data, peerAddress(link), -1);
}

// Connects to a device, presents a grant's token in an `attach` frame and waits for the accepting
// reply: the link's socket, or -1 and the error (the socket closed).
int attachWithToken(const std::string& host, uint16_t port, proto::MsgType attach,
                    const proto::StreamTokenMsg& token, DWORD* error) {
  int fd = proto::connectTcp(host, port, kConnectTimeoutMs);
  if (fd < 0) {
    *error = MVNET_CONNECT_FAILED;
    return -1;
  }
  proto::IoResult r = proto::sendFrame(fd, attach, 1, proto::bytesOf(token), kReplyTimeoutMs);
  proto::Frame reply;
  if (r == proto::IoResult::Ok) r = proto::recvFrame(fd, &reply, kReplyTimeoutMs);
  // Covers the send and the receive alike; the reply is looked at only if both succeeded.
  DWORD err = ioError(r);
  if (err == MVNET_NOERROR) {
    proto::ReplyMsg head{};
    if (reply.type != proto::MsgType::Reply || reply.payload.size() != sizeof(head)) {
      err = MVNET_BAD_DATA;
    } else {
      std::memcpy(&head, reply.payload.data(), sizeof(head));
      // The device's own status is replaced by one code that worthRetrying() accepts, so relink()
      // comes back with a fresh grant instead of giving up on a stale token.
      if (head.status != MVNET_NOERROR) err = MVNET_DEVICE_REFUSED;
    }
  }
  if (err != MVNET_NOERROR) {
    proto::closeSocket(fd);
    *error = err;
    return -1;
  }
  return fd;
}

// Opens the stream link for a granted stream: -1 and the error when the device is gone or refuses.
int attachStream(const RealPlay& p, DWORD* error) {
  proto::StreamTokenMsg msg;
  std::memcpy(msg.token, p.token.data(), p.token.size());
  return attachWithToken(p.host, p.port, proto::MsgType::StreamAttach, msg, error);
}

void deliver(RealPlay& p, DWORD type, std::vector<uint8_t>& data) {
  MVNET_REALDATACALLBACK cb;
  void* user;
  MVNET_STDDATACALLBACK stdCb;
  DWORD stdUser;
  {
    // Copied under the lock and called outside it: stopPlay() takes the same mutex when a callback
    // stops its own stream, and would deadlock if it were still held.
    std::lock_guard lk(p.cbm);
    cb = p.callback;
    user = p.user;
    stdCb = p.stdCallback;
    stdUser = p.stdUser;
  }
  const DWORD size = static_cast<DWORD>(data.size());
  // The library's own showing and saving first: what a callback has seen is in the file.
  if (p.extras) liveDeliver(p, type, data);
  if (cb) cb(p.id, type, data.data(), size, user);
  // A stop from inside the first callback holds for the second one too.
  if (stdCb && !p.thread.get_stop_token().stop_requested())
    stdCb(p.id, type, data.data(), size, stdUser);
}

// The old token is not used again: each try asks the session for a new grant first. The previous
// link must already be closed, since p.fd is overwritten.
DWORD regrantStream(RealPlay& p) {
  auto s = findSession(p.loginId);
  if (!s) return MVNET_INVALID_HANDLE;
  proto::RealPlayRequestMsg req{p.channel, p.linkMode};
  std::vector<uint8_t> grant;
  DWORD err = exchange(*s, proto::MsgType::RealPlayStart, proto::bytesOf(req), &grant);
  if (err != MVNET_NOERROR) return err;
  // Checked before the copy, which reads a whole token from the reply.
  if (grant.size() != sizeof(proto::StreamTokenMsg)) return MVNET_BAD_DATA;
  std::memcpy(p.token.data(), grant.data(), p.token.size());
  p.fd = attachStream(p, &err);
  return p.fd >= 0 ? MVNET_NOERROR : err;
}

void runRealPlay(std::stop_token st, RealPlay& p) {
  // A stream may be started without its link; the thread then makes it, so the starter need not
  // wait for the device.
  if (p.fd < 0) {
    DWORD err = MVNET_NOERROR;
    p.fd = attachStream(p, &err);
    if (p.fd < 0) {
      logLine(1, "real play %d: no stream link (error %u)", p.id, err);
      p.finished = true;
      return;
    }
  }
  // One stream link after another: a link the device dropped is asked for again, and the new
  // link starts with its own stream header.
  for (;;) {
    // Everything the socket holds is taken at once, and the frame's memory serves the next one.
    // Nothing else writes to a live link: the reader waits inside its receives.
    const bool blocking = proto::waitInReceive(p.fd, kStreamPollMs);
    proto::BufferedFrameReader reader(proto::kFrameDeadlineMs, blocking ? proto::BufferedFrameReader::Wait::InReceive
                                                                        : proto::BufferedFrameReader::Wait::Poll);
    proto::Frame f;
    // Reset for each link: stream data is held back until that link's own header has been
    // delivered.
    bool headerSeen = false;
    while (!st.stop_requested()) {
      proto::IoResult r = reader.read(p.fd, &f, kStreamPollMs);
      // The short timeout only gives the loop a chance to see a stop request; a quiet stream is
      // not an error.
      if (r == proto::IoResult::Timeout) continue;
      if (r != proto::IoResult::Ok) break;
      if (f.type == proto::MsgType::StreamHeader) {
        if (f.payload.size() != kStreamHeaderSize) continue;  // not a header of ours
        headerSeen = true;
        deliver(p, MVNET_SYSHEAD, f.payload);
      } else if (f.type == proto::MsgType::StreamData && headerSeen && !f.payload.empty()) {
        deliver(p, MVNET_STREAMDATA, f.payload);
      }
    }
    proto::closeSocket(p.fd);
    p.fd = -1;
    if (st.stop_requested()) break;
    logLine(1, "real play %d: stream link lost", p.id);
    // Asked before the reconnect notice: a logout ends the stream quietly, and a refused login is
    // reported as a lost preview without announcing a reconnect first.
    if (const SessionFate fate = sessionFate(p.loginId); fate != SessionFate::Lives) {
      if (fate == SessionFate::Refused) raiseException(MVNET_EXCEPTION_PREVIEW, p.loginId, p.id);
      break;
    }
    raiseException(MVNET_EXCEPTION_RECONNECT, p.loginId, p.id);
    const Relink how = relink(st, p.loginId, [&] { return regrantStream(p); });
    if (how == Relink::Back) {
      logLine(1, "real play %d: stream link made again", p.id);
      continue;
    }
    if (how == Relink::Lost) raiseException(MVNET_EXCEPTION_PREVIEW, p.loginId, p.id);
    break;
  }
  // Set last, because reapFinished() takes it as the sign that joining this thread will not wait
  // long.
  p.finished = true;
}

// Joins streams stopped from their own callbacks, except one running this very call.
void reapStoppedPlays() { reapFinished(lib().m, lib().stoppedPlays); }

// Stops one stream: joined here, or, from its own thread, left to finish after the callback.
void stopPlay(std::shared_ptr<RealPlay> p) {
  // Requested before anything else, so deliver() skips the second callback when the first one
  // stopped the stream.
  p->thread.request_stop();
  if (p->extras) liveStop(*p);
  // A thread cannot join itself. The callbacks are cleared instead, and the stream is parked in
  // stoppedPlays, which keeps the object alive while its thread unwinds and leaves the join to
  // another thread.
  if (p->thread.get_id() == std::this_thread::get_id()) {
    {
      std::lock_guard lk(p->cbm);
      p->callback = nullptr;
      p->stdCallback = nullptr;
    }
    std::lock_guard lk(lib().m);
    lib().stoppedPlays.push_back(std::move(p));
    return;
  }
  if (p->thread.joinable()) p->thread.join();
  // The join comes first because a running thread owns the socket; once it has ended, p->fd is -1
  // and there is nothing left to close.
  if (p->fd >= 0) {  // never started
    proto::closeSocket(p->fd);
    p->fd = -1;
  }
}

// Removes and stops every stream of a login (every stream when loginId < 0).
void stopPlaysOf(LONG loginId) {
  std::vector<std::shared_ptr<RealPlay>> plays;
  {
    std::lock_guard lk(lib().m);
    for (auto it = lib().realPlays.begin(); it != lib().realPlays.end();) {
      if (loginId < 0 || it->second->loginId == loginId) {
        plays.push_back(std::move(it->second));
        it = lib().realPlays.erase(it);
      } else {
        ++it;
      }
    }
  }
  // Outside lib().m: a stream's thread may need that mutex to log or raise an exception before it
  // can end, so joining it under the lock could deadlock.
  for (auto& p : plays) stopPlay(std::move(p));
}

}  // namespace mvnet::detail
