// The network device library over our own protocol (mvnet/proto.h).
#include <MVNetSDK.h>

#include <mvnet/proto.h>
#include <mvnet/stream_header.h>

#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

namespace mvnet {
namespace {

namespace proto = mvnet::proto;

constexpr int kConnectTimeoutMs = 3000;
constexpr int kReplyTimeoutMs = 5000;
constexpr int kLogoutTimeoutMs = 1000;
constexpr size_t kMaxSessions = 4096;
constexpr size_t kMaxListeners = 16;
constexpr size_t kMaxAlarmLinks = 64;  // devices pushing to one listener at once
constexpr DWORD kVersion = 0x01000001;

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
    default: return "unknown error";
  }
}

// Runs callbacks on one library thread, in order.
class Dispatcher {
 public:
  void start() {
    thread_ = std::jthread([this](std::stop_token st) { run(st); });
  }
  void stop() {
    if (!thread_.joinable()) return;
    thread_.request_stop();
    cv_.notify_all();
    thread_.join();
    std::lock_guard lk(m_);
    jobs_.clear();
  }
  void post(std::function<void()> job) {
    {
      std::lock_guard lk(m_);
      if (!thread_.joinable()) return;
      jobs_.push_back(std::move(job));
    }
    cv_.notify_one();
  }

 private:
  void run(std::stop_token st) {
    for (;;) {
      std::function<void()> job;
      {
        std::unique_lock lk(m_);
        cv_.wait(lk, [&] { return st.stop_requested() || !jobs_.empty(); });
        if (st.stop_requested()) return;
        job = std::move(jobs_.front());
        jobs_.pop_front();
      }
      job();
    }
  }
  std::mutex m_;
  std::condition_variable cv_;
  std::deque<std::function<void()>> jobs_;
  std::jthread thread_;
};

struct Session {
  LONG id = -1;
  int fd = -1;
  std::string host;  // where stream links are made
  uint16_t port = 0;
  std::mutex io;  // one request at a time on the link
  uint32_t seq = 2;
  bool broken = false;
};

// A TCP listener that devices connect to for pushing alarms.
class Listener {
 public:
  Listener(int fd, MVNET_MSGCALLBACK cb, void* user) : fd_(fd), cb_(cb), user_(user) {}
  ~Listener() { stop(); }
  void start() {
    thread_ = std::jthread([this](std::stop_token st) { run(st); });
  }
  void stop() {
    if (thread_.joinable()) {
      thread_.request_stop();
      thread_.join();
    }
    for (int c : links_) proto::closeSocket(c);
    links_.clear();
    proto::closeSocket(fd_);
    fd_ = -1;
  }

 private:
  void run(std::stop_token st);
  void handleFrame(const proto::Frame& f);

  int fd_;
  MVNET_MSGCALLBACK cb_;
  void* user_;
  std::vector<int> links_;
  std::jthread thread_;
};

constexpr size_t kMaxRealPlays = 1024;
constexpr int kStreamPollMs = 50;

// One live stream: its own link to the device and the thread that reads it and calls back.
struct RealPlay {
  LONG id = -1;
  LONG loginId = -1;
  std::string host;
  uint16_t port = 0;
  std::array<uint8_t, proto::kStreamTokenSize> token{};
  int fd = -1;  // the stream link; owned by the thread once it runs
  std::mutex cbm;
  MVNET_REALDATACALLBACK callback = nullptr;
  void* user = nullptr;
  MVNET_STDDATACALLBACK stdCallback = nullptr;
  DWORD stdUser = 0;
  std::atomic<bool> finished{false};
  std::jthread thread;
};

struct Library {
  std::mutex m;
  bool initialised = false;
  std::map<LONG, std::shared_ptr<Session>> sessions;
  std::map<LONG, std::unique_ptr<Listener>> listeners;
  std::map<LONG, std::shared_ptr<RealPlay>> realPlays;
  // Streams stopped from their own callback: joined later, from another thread.
  std::vector<std::shared_ptr<RealPlay>> stoppedPlays;
  MVNET_MSGCALLBACK msgCallback = nullptr;
  void* msgUser = nullptr;
  MVNET_EXCEPTIONCALLBACK excCallback = nullptr;
  void* excUser = nullptr;
  DWORD logLevel = 0;
  std::string logFolder;
  DWORD showMode = 0;
  COLORREF colorKey = 0;
  Dispatcher dispatcher;
};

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

LONG freeId(const auto& map, size_t limit) {
  LONG id = 0;
  for (const auto& [k, v] : map) {
    if (k != id) break;
    ++id;
  }
  return static_cast<size_t>(id) < limit ? id : -1;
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
      handleFrame(f);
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

void Listener::handleFrame(const proto::Frame& f) {
  proto::AlarmMsg head;
  std::vector<char> data;
  if (!proto::decodeAlarm(f, &head, &data)) return;
  if (cb_) cb_(head.command, &head.alarmer, data.empty() ? nullptr : data.data(),
               static_cast<DWORD>(data.size()), user_);
}

// Opens the stream link for a granted stream: -1 and the error when the device is gone or refuses.
int attachStream(const RealPlay& p, DWORD* error) {
  int fd = proto::connectTcp(p.host, p.port, kConnectTimeoutMs);
  if (fd < 0) {
    *error = MVNET_CONNECT_FAILED;
    return -1;
  }
  proto::StreamTokenMsg msg;
  std::memcpy(msg.token, p.token.data(), p.token.size());
  proto::IoResult r =
      proto::sendFrame(fd, proto::MsgType::StreamAttach, 1, proto::bytesOf(msg), kReplyTimeoutMs);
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
      if (!st.stop_requested()) logLine(1, "real play %d: stream link lost", p.id);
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
void reapStoppedPlays() {
  std::vector<std::shared_ptr<RealPlay>> done;
  {
    std::lock_guard lk(lib().m);
    auto& list = lib().stoppedPlays;
    for (auto it = list.begin(); it != list.end();) {
      if ((*it)->thread.get_id() != std::this_thread::get_id() && (*it)->finished) {
        done.push_back(std::move(*it));
        it = list.erase(it);
      } else {
        ++it;
      }
    }
  }
  done.clear();  // joins each
}

// Stops one stream: joined here, or, from its own thread, left to finish after the callback.
void stopPlay(std::shared_ptr<RealPlay> p) {
  p->thread.request_stop();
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

}  // namespace
}  // namespace mvnet

using namespace mvnet;

MVNET_API BOOL MVNET_Init() {
  std::lock_guard lk(lib().m);
  if (!lib().initialised) {
    lib().dispatcher.start();
    lib().initialised = true;
  }
  tlsError = MVNET_NOERROR;
  return TRUE;
}

MVNET_API BOOL MVNET_Cleanup() {
  std::map<LONG, std::shared_ptr<Session>> sessions;
  std::map<LONG, std::unique_ptr<Listener>> listeners;
  {
    std::lock_guard lk(lib().m);
    if (!lib().initialised) return fail(MVNET_NOT_INITIALISED);
    lib().initialised = false;
    sessions.swap(lib().sessions);
    listeners.swap(lib().listeners);
  }
  stopPlaysOf(-1);
  for (auto& [id, s] : sessions) {
    std::lock_guard lk(s->io);
    if (!s->broken)
      proto::sendFrame(s->fd, proto::MsgType::Logout, ++s->seq, {}, kLogoutTimeoutMs);
    proto::closeSocket(s->fd);
    s->fd = -1;
    s->broken = true;
  }
  listeners.clear();  // stops and joins each
  reapStoppedPlays();
  lib().dispatcher.stop();
  std::lock_guard lk(lib().m);
  lib().msgCallback = nullptr;
  lib().excCallback = nullptr;
  return ok();
}

MVNET_API DWORD MVNET_GetSDKBuildVersion() { return kVersion; }

MVNET_API DWORD MVNET_GetLastError() { return tlsError; }

MVNET_API char* MVNET_GetErrorMsg(LONG* errorNumber) {
  DWORD e = errorNumber ? static_cast<DWORD>(*errorNumber) : tlsError;
  return const_cast<char*>(errorText(e));
}

MVNET_API BOOL MVNET_SetLogToFile(DWORD level, const char* folder, BOOL /*autoDelete*/) {
  if (level > 3) return fail(MVNET_PARAMETER_ERROR);
  std::lock_guard lk(lib().m);
  lib().logLevel = level;
  lib().logFolder = folder ? folder : "";
  return ok();
}

MVNET_API BOOL MVNET_SetShowMode(DWORD mode, COLORREF colorKey) {
  if (mode > 1) return fail(MVNET_PARAMETER_ERROR);
  std::lock_guard lk(lib().m);
  lib().showMode = mode;
  lib().colorKey = colorKey;
  return ok();
}

MVNET_API BOOL MVNET_SetDVRMessageCallBack_V30(MVNET_MSGCALLBACK callback, void* user) {
  std::lock_guard lk(lib().m);
  lib().msgCallback = callback;
  lib().msgUser = user;
  tlsError = MVNET_NOERROR;
  return TRUE;
}

MVNET_API BOOL MVNET_SetExceptionCallBack_V30(UINT, HWND, MVNET_EXCEPTIONCALLBACK callback,
                                              void* user) {
  std::lock_guard lk(lib().m);
  lib().excCallback = callback;
  lib().excUser = user;
  tlsError = MVNET_NOERROR;
  return TRUE;
}

MVNET_API LONG MVNET_StartListen_V30(const char* address, WORD port, MVNET_MSGCALLBACK callback,
                                     void* user) {
  if (!initialised()) return fail(MVNET_NOT_INITIALISED), -1;
  std::string addr = address ? address : "";
  if (addr == "0.0.0.0") addr.clear();
  int fd = proto::listenTcp(addr, port, nullptr);
  if (fd < 0) {
    logLine(1, "cannot listen on %s:%u", addr.empty() ? "*" : addr.c_str(), port);
    return fail(MVNET_LISTEN_FAILED), -1;
  }
  std::lock_guard lk(lib().m);
  LONG id = freeId(lib().listeners, kMaxListeners);
  if (id < 0) {
    proto::closeSocket(fd);
    return fail(MVNET_NO_RESOURCES), -1;
  }
  auto l = std::make_unique<Listener>(fd, callback, user);
  l->start();
  lib().listeners.emplace(id, std::move(l));
  tlsError = MVNET_NOERROR;
  return id;
}

MVNET_API BOOL MVNET_StopListen_V30(LONG listenHandle) {
  std::unique_ptr<Listener> l;
  {
    std::lock_guard lk(lib().m);
    auto it = lib().listeners.find(listenHandle);
    if (it == lib().listeners.end()) return fail(MVNET_INVALID_HANDLE);
    l = std::move(it->second);
    lib().listeners.erase(it);
  }
  l->stop();
  return ok();
}

MVNET_API LONG MVNET_Login_V30(const char* address, WORD port, const char* userName,
                               const char* password, MVNET_DEVICEINFO_V30* info) {
  if (!initialised()) return fail(MVNET_NOT_INITIALISED), -1;
  if (!address || !*address || !userName || !password)
    return fail(MVNET_PARAMETER_ERROR), -1;
  std::string user = proto::fieldText(userName, sizeof(proto::LoginBeginMsg::userName) - 1);
  logLine(2, "login %s:%u user %s", address, port, user.c_str());
  int fd = proto::connectTcp(address, port, kConnectTimeoutMs);
  if (fd < 0) {
    logLine(1, "cannot connect to %s:%u", address, port);
    return fail(MVNET_CONNECT_FAILED), -1;
  }
  auto failWith = [&](DWORD e) {
    proto::closeSocket(fd);
    logLine(1, "login %s:%u failed: %s", address, port, errorText(e));
    return fail(e), -1;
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
  if (result.status != MVNET_NOERROR) return failWith(result.status);

  auto s = std::make_shared<Session>();
  s->fd = fd;
  s->host = address;
  s->port = port;
  {
    std::lock_guard lk(lib().m);
    if (!lib().initialised) {
      proto::closeSocket(fd);
      return fail(MVNET_NOT_INITIALISED), -1;
    }
    s->id = freeId(lib().sessions, kMaxSessions);
    if (s->id < 0) {
      proto::closeSocket(fd);
      return fail(MVNET_TOO_MANY_LINKS), -1;
    }
    lib().sessions.emplace(s->id, s);
  }
  result.info.serialNumber[sizeof(result.info.serialNumber) - 1] = 0;
  if (info) *info = result.info;
  logLine(2, "login %s:%u -> %d", address, port, s->id);
  tlsError = MVNET_NOERROR;
  return s->id;
}

MVNET_API BOOL MVNET_Logout_V30(LONG loginId) {
  std::shared_ptr<Session> s;
  {
    std::lock_guard lk(lib().m);
    auto it = lib().sessions.find(loginId);
    if (it == lib().sessions.end()) return fail(MVNET_INVALID_HANDLE);
    s = it->second;
    lib().sessions.erase(it);
  }
  stopPlaysOf(loginId);
  std::lock_guard lk(s->io);
  if (!s->broken) {
    uint32_t seq = ++s->seq;
    if (proto::sendFrame(s->fd, proto::MsgType::Logout, seq, {}, kLogoutTimeoutMs) ==
        proto::IoResult::Ok) {
      proto::Frame reply;
      proto::recvFrame(s->fd, &reply, kLogoutTimeoutMs);  // the device's goodbye; not needed
    }
  }
  proto::closeSocket(s->fd);
  s->fd = -1;
  s->broken = true;
  return ok();
}

MVNET_API BOOL MVNET_GetDVRConfig(LONG loginId, DWORD command, LONG channel, void* buffer,
                                  DWORD size, DWORD* returned) {
  if (!buffer || size == 0 || size > proto::kMaxPayload) return fail(MVNET_PARAMETER_ERROR);
  auto s = findSession(loginId);
  if (!s) return fail(MVNET_INVALID_HANDLE);
  proto::ConfigRequestMsg req{command, channel, size};
  std::vector<uint8_t> data;
  DWORD err = exchange(*s, proto::MsgType::GetConfig, proto::bytesOf(req), &data);
  if (err != MVNET_NOERROR) return fail(err);
  if (data.size() > size) return fail(MVNET_BAD_DATA);
  std::memcpy(buffer, data.data(), data.size());
  if (returned) *returned = static_cast<DWORD>(data.size());
  return ok();
}

MVNET_API BOOL MVNET_SetDVRConfig(LONG loginId, DWORD command, LONG channel, void* buffer,
                                  DWORD size) {
  if (!buffer || size == 0 || size > proto::kMaxPayload - sizeof(proto::ConfigRequestMsg))
    return fail(MVNET_PARAMETER_ERROR);
  auto s = findSession(loginId);
  if (!s) return fail(MVNET_INVALID_HANDLE);
  proto::ConfigRequestMsg req{command, channel, size};
  std::vector<uint8_t> payload(sizeof(req) + size);
  std::memcpy(payload.data(), &req, sizeof(req));
  std::memcpy(payload.data() + sizeof(req), buffer, size);
  DWORD err = exchange(*s, proto::MsgType::SetConfig, payload, nullptr);
  return err == MVNET_NOERROR ? ok() : fail(err);
}

MVNET_API BOOL MVNET_GetDVRIPByResolveSvr_EX(const char* serverIP, WORD serverPort,
                                             const BYTE* deviceName, WORD nameLength,
                                             const BYTE* serialNumber, WORD serialLength,
                                             char* address, DWORD* port) {
  if (!initialised()) return fail(MVNET_NOT_INITIALISED);
  if (!serverIP || !*serverIP || !address || !port) return fail(MVNET_PARAMETER_ERROR);
  proto::ResolveRequestMsg req{};
  // The lengths are the caller's; each text is cut to its field.
  auto take = [](const BYTE* p, WORD n, size_t width) {
    if (!p) return std::string();
    std::string t(reinterpret_cast<const char*>(p), std::min<size_t>(n, width - 1));
    return t.substr(0, t.find('\0'));
  };
  std::string name = take(deviceName, nameLength, sizeof(req.deviceName));
  std::string serial = take(serialNumber, serialLength, sizeof(req.serialNumber));
  if (name.empty() && serial.empty()) return fail(MVNET_PARAMETER_ERROR);
  proto::copyText(req.deviceName, sizeof(req.deviceName), name);
  proto::copyText(req.serialNumber, sizeof(req.serialNumber), serial);
  int fd = proto::connectTcp(serverIP, serverPort, kConnectTimeoutMs);
  if (fd < 0) return fail(MVNET_CONNECT_FAILED);
  proto::IoResult r =
      proto::sendFrame(fd, proto::MsgType::ResolveRequest, 1, proto::bytesOf(req), kReplyTimeoutMs);
  proto::Frame f;
  if (r == proto::IoResult::Ok) r = proto::recvFrame(fd, &f, kReplyTimeoutMs);
  proto::closeSocket(fd);
  if (r != proto::IoResult::Ok) return fail(ioError(r));
  if (f.type != proto::MsgType::ResolveReply || f.payload.size() != sizeof(proto::ResolveReplyMsg))
    return fail(MVNET_BAD_DATA);
  proto::ResolveReplyMsg rep;
  std::memcpy(&rep, f.payload.data(), sizeof(rep));
  if (rep.status != MVNET_NOERROR) return fail(rep.status);
  // The caller's buffer holds 32 bytes (the address text of the resolve record).
  proto::copyText(address, 32, proto::fieldText(rep.address, sizeof(rep.address)));
  *port = rep.port;
  return ok();
}

MVNET_API LONG MVNET_RealPlay_V30(LONG loginId, MVNET_CLIENTINFO* info,
                                  MVNET_REALDATACALLBACK callback, void* user, BOOL blocked) {
  if (!initialised()) return fail(MVNET_NOT_INITIALISED), -1;
  if (!info) return fail(MVNET_PARAMETER_ERROR), -1;
  if (info->window) return fail(MVNET_UNSUPPORTED), -1;  // the library does not draw by itself
  auto s = findSession(loginId);
  if (!s) return fail(MVNET_INVALID_HANDLE), -1;
  reapStoppedPlays();
  proto::RealPlayRequestMsg req{info->channel, static_cast<uint32_t>(info->linkMode)};
  std::vector<uint8_t> grant;
  DWORD err = exchange(*s, proto::MsgType::RealPlayStart, proto::bytesOf(req), &grant);
  if (err != MVNET_NOERROR) return fail(err), -1;
  if (grant.size() != sizeof(proto::StreamTokenMsg)) return fail(MVNET_BAD_DATA), -1;
  auto p = std::make_shared<RealPlay>();
  p->loginId = loginId;
  p->host = s->host;
  p->port = s->port;
  std::memcpy(p->token.data(), grant.data(), p->token.size());
  p->callback = callback;
  p->user = user;
  if (blocked) {
    p->fd = attachStream(*p, &err);
    if (p->fd < 0) return fail(err), -1;
  }
  {
    std::lock_guard lk(lib().m);
    if (!lib().initialised) {
      proto::closeSocket(p->fd);
      return fail(MVNET_NOT_INITIALISED), -1;
    }
    p->id = freeId(lib().realPlays, kMaxRealPlays);
    if (p->id < 0) {
      proto::closeSocket(p->fd);
      return fail(MVNET_NO_RESOURCES), -1;
    }
    // The thread starts under the lock, so a stop of this handle finds it running.
    RealPlay& ref = *p;
    p->thread = std::jthread([&ref](std::stop_token st) { runRealPlay(st, ref); });
    lib().realPlays.emplace(p->id, p);
  }
  logLine(2, "real play %d: login %d channel %d%s", p->id, loginId, info->channel,
          (req.linkMode & 0x80000000u) ? " sub stream" : "");
  tlsError = MVNET_NOERROR;
  return p->id;
}

MVNET_API BOOL MVNET_StopRealPlay(LONG realHandle) {
  std::shared_ptr<RealPlay> p;
  {
    std::lock_guard lk(lib().m);
    auto it = lib().realPlays.find(realHandle);
    if (it == lib().realPlays.end()) return fail(MVNET_INVALID_HANDLE);
    p = std::move(it->second);
    lib().realPlays.erase(it);
  }
  stopPlay(std::move(p));
  reapStoppedPlays();
  return ok();
}

MVNET_API BOOL MVNET_SetStandardDataCallBack(LONG realHandle, MVNET_STDDATACALLBACK callback,
                                             DWORD user) {
  std::shared_ptr<RealPlay> p;
  {
    std::lock_guard lk(lib().m);
    auto it = lib().realPlays.find(realHandle);
    if (it == lib().realPlays.end()) return fail(MVNET_INVALID_HANDLE);
    p = it->second;
  }
  std::lock_guard lk(p->cbm);
  p->stdCallback = callback;
  p->stdUser = user;
  return ok();
}

MVNET_API BOOL MVNET_MakeKeyFrame(LONG loginId, LONG channel) {
  auto s = findSession(loginId);
  if (!s) return fail(MVNET_INVALID_HANDLE);
  proto::MakeKeyFrameMsg req{channel};
  DWORD err = exchange(*s, proto::MsgType::MakeKeyFrame, proto::bytesOf(req), nullptr);
  return err == MVNET_NOERROR ? ok() : fail(err);
}
