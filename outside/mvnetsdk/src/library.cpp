// The library's shared state, links, listener and stream threads.
#include "library.h"

#include "devlinks.h"

namespace mvnet::detail {

thread_local DWORD tlsError = MVNET_NOERROR;

BOOL fail(DWORD error) {
  tlsError = error;
  return FALSE;
}
BOOL ok() {
  tlsError = MVNET_NOERROR;
  return TRUE;
}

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
    default: return "unknown error";
  }
}

Library& lib() {
  static Library* l = new Library;  // outlives static destruction of callers
  return *l;
}

// Library's own log; never given a password.
void logLine(DWORD level, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
void logLine(DWORD level, const char* fmt, ...) {
  std::string folder;
  {
    std::lock_guard lk(lib().m);
    if (lib().logLevel < level) return;
    folder = lib().logFolder;
  }
  char text[512];
  va_list ap;
  va_start(ap, fmt);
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
  std::strftime(name, sizeof(name), "/MVNetSDK_%Y%m%d.log", &tm);
  if (FILE* f = std::fopen((folder + name).c_str(), "a")) {
    std::fprintf(f, "%s %s\n", stamp, text);
    std::fclose(f);
  }
}

void raiseException(DWORD type, LONG loginId, LONG handle) {
  std::lock_guard lk(lib().m);
  auto cb = lib().excCallback;
  void* user = lib().excUser;
  if (!cb) return;
  lib().dispatcher.post([=] { cb(type, loginId, handle, user); });
}

std::shared_ptr<Session> findSession(LONG id) {
  std::lock_guard lk(lib().m);
  auto it = lib().sessions.find(id);
  return it == lib().sessions.end() ? nullptr : it->second;
}

DWORD ioError(proto::IoResult r) {
  switch (r) {
    case proto::IoResult::Ok: return MVNET_NOERROR;
    case proto::IoResult::Timeout:
    case proto::IoResult::Closed: return MVNET_RECEIVE_FAILED;
    case proto::IoResult::BadVersion: return MVNET_VERSION_MISMATCH;
    case proto::IoResult::BadFrame: return MVNET_BAD_DATA;
    case proto::IoResult::Error: return MVNET_SEND_FAILED;
  }
  return MVNET_BAD_DATA;
}

// One request and its reply on a session. Returns the library error (0 when the device
// answered with success) and the reply's data.
DWORD exchange(Session& s, proto::MsgType type, std::span<const uint8_t> payload,
               std::vector<uint8_t>* data) {
  bool broke = false;
  DWORD err = MVNET_NOERROR;
  {
    std::lock_guard lk(s.io);
    if (s.broken) return MVNET_RECEIVE_FAILED;
    uint32_t seq = ++s.seq;
    proto::IoResult r = proto::sendFrame(s.fd, type, seq, payload, kReplyTimeoutMs);
    proto::Frame reply;
    if (r == proto::IoResult::Ok) r = proto::recvFrame(s.fd, &reply, kReplyTimeoutMs);
    // Device notices may come before the reply.
    while (r == proto::IoResult::Ok && handleNotice(s, reply))
      r = proto::recvFrame(s.fd, &reply, kReplyTimeoutMs);
    if (r != proto::IoResult::Ok) {
      err = r == proto::IoResult::Error ? MVNET_SEND_FAILED : ioError(r);
      broke = true;
    } else if (reply.type != proto::MsgType::Reply || reply.seq != seq ||
               reply.payload.size() < sizeof(proto::ReplyMsg)) {
      err = MVNET_BAD_DATA;
      broke = true;  // the link is out of step; no later reply can be trusted
    } else {
      proto::ReplyMsg head;
      std::memcpy(&head, reply.payload.data(), sizeof(head));
      err = head.status;
      if (err == MVNET_NOERROR && data)
        data->assign(reply.payload.begin() + sizeof(head), reply.payload.end());
    }
    if (broke) {
      s.broken = true;
      proto::closeSocket(s.fd);
      s.fd = -1;
    }
  }
  if (broke) {
    logLine(1, "link of login %d broken (error %u)", s.id, err);
    raiseException(MVNET_EXCEPTION_EXCHANGE, s.id, s.id);
  }
  return err;
}

bool initialised() {
  std::lock_guard lk(lib().m);
  return lib().initialised;
}

void Listener::run(std::stop_token st) {
  while (!st.stop_requested()) {
    std::vector<pollfd> fds;
    fds.push_back({fd_, POLLIN, 0});
    for (int c : links_) fds.push_back({c, POLLIN, 0});
    int n = ::poll(fds.data(), fds.size(), 100);
    if (n <= 0) continue;
    std::vector<int> keep;
    for (size_t i = 1; i < fds.size(); ++i) {
      int c = fds[i].fd;
      if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) {
        keep.push_back(c);
        continue;
      }
      proto::Frame f;
      if (proto::recvFrame(c, &f, 1000) != proto::IoResult::Ok) {
        proto::closeSocket(c);  // closed, or a peer that does not speak the protocol
        continue;
      }
      handleFrame(f, c);
      keep.push_back(c);
    }
    if (fds[0].revents & POLLIN) {
      int c = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
      if (c >= 0) {
        if (keep.size() < kMaxAlarmLinks)
          keep.push_back(c);
        else
          proto::closeSocket(c);
      }
    }
    links_.swap(keep);
  }
}

void Listener::handleFrame(const proto::Frame& f, int link) {
  proto::AlarmMsg head;
  std::vector<char> data;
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
  DWORD err = ioError(r);
  if (err == MVNET_NOERROR) {
    proto::ReplyMsg head{};
    if (reply.type != proto::MsgType::Reply || reply.payload.size() != sizeof(head)) {
      err = MVNET_BAD_DATA;
    } else {
      std::memcpy(&head, reply.payload.data(), sizeof(head));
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

void runRealPlay(std::stop_token st, RealPlay& p) {
  if (p.fd < 0) {
    DWORD err = MVNET_NOERROR;
    p.fd = attachStream(p, &err);
    if (p.fd < 0) {
      logLine(1, "real play %d: no stream link (error %u)", p.id, err);
      p.finished = true;
      return;
    }
  }
  bool headerSeen = false;
  while (!st.stop_requested()) {
    proto::Frame f;
    proto::IoResult r = proto::recvFrame(p.fd, &f, kStreamPollMs);
    if (r == proto::IoResult::Timeout) continue;
    if (r != proto::IoResult::Ok) {
      if (!st.stop_requested()) {
        logLine(1, "real play %d: stream link lost", p.id);
        raiseException(MVNET_EXCEPTION_PREVIEW, p.loginId, p.id);
      }
      break;
    }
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
  p.finished = true;
}

// Joins streams stopped from their own callbacks, except one running this very call.
void reapStoppedPlays() { reapFinished(lib().m, lib().stoppedPlays); }

// Stops one stream: joined here, or, from its own thread, left to finish after the callback.
void stopPlay(std::shared_ptr<RealPlay> p) {
  p->thread.request_stop();
  if (p->extras) liveStop(*p);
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
  for (auto& p : plays) stopPlay(std::move(p));
}

}  // namespace mvnet::detail
