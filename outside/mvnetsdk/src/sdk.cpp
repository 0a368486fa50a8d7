// The exported calls of the network device library over our own protocol (mvnet/proto.h).
#include "library.h"
#include "live_local.h"

#include "devlinks.h"
#include "searches.h"
#include "voice_links.h"
#include "device_tools.h"

using namespace mvnet::detail;
using namespace mvnet;

// Calls are counted: the first starts the dispatcher and the device watch, later ones only add to
// initCount. After two calls the first MVNET_Cleanup brings the count to 1 and ends nothing, the
// second ends everything.
MVNET_API BOOL MVNET_Init() {
  // Taken before lib().m, as in MVNET_Cleanup. Cleanup lets go of lib().m during its teardown but
  // keeps this one, so a call arriving meanwhile waits until the old dispatcher has stopped before
  // it starts it again.
  std::lock_guard life(lib().lifecycle);
  std::lock_guard lk(lib().m);
  if (!lib().initialised) {
    lib().dispatcher.start();
    lib().initialised = true;
    startDeviceWatch();
  }
  ++lib().initCount;
  tlsError = MVNET_NOERROR;
  return TRUE;
}

MVNET_API BOOL MVNET_Cleanup() {
  std::lock_guard life(lib().lifecycle);
  std::map<LONG, std::shared_ptr<Session>> sessions;
  std::map<LONG, std::unique_ptr<Listener>> listeners;
  {
    std::lock_guard lk(lib().m);
    if (!lib().initialised) return fail(MVNET_NOT_INITIALISED);
    if (--lib().initCount > 0) return ok();
    lib().initialised = false;
    // Moved out under the lock, so no lookup finds a session or listener from here on, while the
    // ending below runs without lib().m and leaves it free for threads that have to be waited for.
    sessions.swap(lib().sessions);
    listeners.swap(lib().listeners);
  }
  // Every session is marked ended before the first link is stopped. The flag is set under the
  // session's io lock and the wake-up follows, so a waiter that tests it under that lock cannot
  // miss it.
  for (auto& [id, s] : sessions) {
    std::lock_guard lk(s->io);
    s->ended = true;
  }
  for (auto& [id, s] : sessions) s->changed.notify_all();
  // The value -1 stands for all logins in these calls; MVNET_Logout_V30 makes them with one login
  // id.
  stopUpgradesOf(-1);
  stopPlaysOf(-1);
  stopVoiceOf(-1);
  closeFilesOf(-1);
  closeFormatHandlesOf(-1);
  forgetLogSearchesOf(-1);
  stopDeviceWatch();
  closeDeviceLinksOf(-1);
  // The result is dropped here, where a logout reports it: one session that ends badly must not
  // keep the others from ending.
  for (auto& [id, s] : sessions) endSession(*s, false);
  listeners.clear();  // stops and joins each
  reapStoppedPlays();
  lib().dispatcher.stop();
  // A later MVNET_Init starts without callbacks, so the program must set them again. The log
  // settings and the show mode are kept.
  std::lock_guard lk(lib().m);
  lib().msgCallback = nullptr;
  lib().excCallback = nullptr;
  return ok();
}

MVNET_API DWORD MVNET_GetSDKBuildVersion() { return kVersion; }

// To be read right after the call that failed: successful calls set the value back to
// MVNET_NOERROR.
MVNET_API DWORD MVNET_GetLastError() { return tlsError; }

// Null asks for the text of the last error. The cast only serves the exported signature; the text
// is const and the caller must not write to it.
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

// Callback and user change under one lock, so a reader holding it never pairs a new callback with
// the old user. Null is accepted and removes the callback. No initialisation is asked for, so this
// may come before MVNET_Init.
MVNET_API BOOL MVNET_SetDVRMessageCallBack_V30(MVNET_MSGCALLBACK callback, void* user) {
  std::lock_guard lk(lib().m);
  lib().msgCallback = callback;
  lib().msgUser = user;
  tlsError = MVNET_NOERROR;
  return TRUE;
}

// The message number and the window are ignored; only the callback and its user are kept.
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
  // The comma records the error and then returns -1. The plain result of fail would be 0, which
  // the id checks below count as a usable handle.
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
    // The socket was opened before the lock was taken and no Listener holds it yet, so it must be
    // closed here.
    proto::closeSocket(fd);
    return fail(MVNET_NO_RESOURCES), -1;
  }
  auto l = std::make_unique<Listener>(fd, callback, user);
  // Started before it enters the table, and under the lock, so a stop by handle cannot find a
  // listener that is not running.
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
  // Stopped outside lib().m, since stopping joins the listener's thread. The entry is already
  // gone, so a second stop of the handle gets MVNET_INVALID_HANDLE.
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
  // Filled apart from the caller's record and copied only when the session is in the table, so a
  // failed login leaves *info as it was.
  MVNET_DEVICEINFO_V30 got{};
  DWORD err = MVNET_NOERROR;
  int fd = openSession(address, port, user, password, &got, &err);
  if (fd < 0) {
    if (err == MVNET_CONNECT_FAILED)
      logLine(1, "cannot connect to %s:%u", address, port);
    else
      logLine(1, "login %s:%u failed: %s", address, port, errorText(err));
    return fail(err), -1;
  }
  auto s = std::make_shared<Session>();
  s->fd = fd;
  s->host = address;
  s->port = port;
  s->user = user;
  s->password = password;
  {
    std::lock_guard lk(lib().m);
    // openSession ran without the lock, so a cleanup may have emptied the table meanwhile. A
    // session added now would outlive it; the new socket is closed instead.
    if (!lib().initialised) {
      proto::closeSocket(fd);
      return fail(MVNET_NOT_INITIALISED), -1;
    }
    s->id = newLoginId();
    if (s->id < 0) {
      proto::closeSocket(fd);
      return fail(MVNET_TOO_MANY_LINKS), -1;
    }
    lib().sessions.emplace(s->id, s);
  }
  if (info) *info = got;
  logLine(2, "login %s:%u -> %d", address, port, s->id);
  tlsError = MVNET_NOERROR;
  return s->id;
}

// The table entry goes first, so new calls with this id fail at once, while the shared pointer
// keeps the session alive until its plays, voice, files and links have ended.
MVNET_API BOOL MVNET_Logout_V30(LONG loginId) {
  std::shared_ptr<Session> s;
  {
    std::lock_guard lk(lib().m);
    auto it = lib().sessions.find(loginId);
    if (it == lib().sessions.end()) return fail(MVNET_INVALID_HANDLE);
    s = it->second;
    lib().sessions.erase(it);
  }
  {
    // No link of it is made again from here on.
    std::lock_guard lk(s->io);
    s->ended = true;
  }
  s->changed.notify_all();
  stopUpgradesOf(loginId);
  stopPlaysOf(loginId);
  stopVoiceOf(loginId);
  closeFilesOf(loginId);
  closeFormatHandlesOf(loginId);
  forgetLogSearchesOf(loginId);
  closeDeviceLinksOf(loginId);
  // The login is gone whatever comes back here: an error is reported, but a second logout finds no
  // handle.
  const DWORD refused = endSession(*s, true);
  return refused == MVNET_NOERROR ? ok() : fail(refused);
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
  // A reply of another size than the record is no record: the caller's buffer stays as it was.
  if (data.size() != size) return fail(MVNET_BAD_DATA);
  std::memcpy(buffer, data.data(), data.size());
  if (returned) *returned = static_cast<DWORD>(data.size());
  return ok();
}

MVNET_API BOOL MVNET_SetDVRConfig(LONG loginId, DWORD command, LONG channel, void* buffer,
                                  DWORD size) {
  // The record travels behind the request header in one payload, so the limit is smaller by the
  // header's size. MVNET_GetDVRConfig needs no such room, as its reply is the bare record.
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

// Needs no login: it makes its own connection, sends one request, reads one reply and closes.
// Either the name or the serial number is enough.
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
    // One byte of the field is left for the end mark, and text stops at the first zero: 6 bytes
    // "cam", zero, "xy" give "cam". Without a zero, find returns npos and substr keeps the whole
    // text.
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
  // Closed before the result is looked at, so none of the returns below has a socket to care for.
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
  auto extras = info->window ? newWindowExtras(info->window) : newLiveExtras();
  if (!extras) return -1;  // error set
  return startRealPlay(loginId, *info, callback, user, blocked, std::move(extras));
}

namespace mvnet::detail {

// Asks for the stream over the login's session, which answers with a token; the play keeps the
// token with the host and port for a connection of its own. The handle is given out only when the
// play is in the table.
LONG startRealPlay(LONG loginId, const MVNET_CLIENTINFO& info, MVNET_REALDATACALLBACK callback,
                   void* user, BOOL blocked, std::shared_ptr<LiveExtras> extras) {
  auto s = findSession(loginId);
  if (!s) return fail(MVNET_INVALID_HANDLE), -1;
  reapStoppedPlays();
  proto::RealPlayRequestMsg req{info.channel, static_cast<uint32_t>(info.linkMode)};
  std::vector<uint8_t> grant;
  DWORD err = exchange(*s, proto::MsgType::RealPlayStart, proto::bytesOf(req), &grant);
  if (err != MVNET_NOERROR) return fail(err), -1;
  if (grant.size() != sizeof(proto::StreamTokenMsg)) return fail(MVNET_BAD_DATA), -1;
  auto p = std::make_shared<RealPlay>();
  p->loginId = loginId;
  p->channel = info.channel;
  p->linkMode = static_cast<DWORD>(info.linkMode);
  p->host = s->host;
  p->port = s->port;
  std::memcpy(p->token.data(), grant.data(), p->token.size());
  p->callback = callback;
  p->user = user;
  p->extras = std::move(extras);
  // A blocked call attaches here and so returns the attach error itself. Otherwise the thread
  // starts without a socket from here, and a valid handle does not yet mean that a stream runs.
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
    // Set before the thread starts, because saving names the play by this handle in its log lines
    // and in MVNET_EXCEPTION_SAVEFAILED.
    setLiveHandle(*p->extras, p->id);
    // The thread starts under the lock, so a stop of this handle finds it running.
    RealPlay& ref = *p;
    // The thread holds a plain reference and does not keep the play alive, so the play must be
    // held by a shared pointer until the thread has ended.
    p->thread = std::jthread([&ref](std::stop_token st) { runRealPlay(st, ref); });
    lib().realPlays.emplace(p->id, p);
  }
  logLine(2, "real play %d: login %d channel %d%s", p->id, loginId, info.channel,
          (req.linkMode & 0x80000000u) ? " sub stream" : "");
  tlsError = MVNET_NOERROR;
  return p->id;
}

// The returned pointer keeps the play alive even when a stop removes it from the table right
// after. Null means an unknown handle; no error is set here.
std::shared_ptr<RealPlay> findPlay(LONG realHandle) {
  std::lock_guard lk(lib().m);
  auto it = lib().realPlays.find(realHandle);
  return it == lib().realPlays.end() ? nullptr : it->second;
}

}  // namespace mvnet::detail

MVNET_API BOOL MVNET_StopRealPlay(LONG realHandle) {
  std::shared_ptr<RealPlay> p;
  {
    std::lock_guard lk(lib().m);
    auto it = lib().realPlays.find(realHandle);
    if (it == lib().realPlays.end()) return fail(MVNET_INVALID_HANDLE);
    p = std::move(it->second);
    lib().realPlays.erase(it);
  }
  // Outside lib().m, which the ending thread may need. Of two stops for one handle only the first
  // gets here, as it took the entry out.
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
  // The table lock is already released; the play's own cbm keeps callback and user together.
  std::lock_guard lk(p->cbm);
  p->stdCallback = callback;
  p->stdUser = user;
  return ok();
}

// Works on a login and channel, not on a play handle. It matters to saving too: a stopped file
// stays open until the next key picture or its bounds.
MVNET_API BOOL MVNET_MakeKeyFrame(LONG loginId, LONG channel) {
  auto s = findSession(loginId);
  if (!s) return fail(MVNET_INVALID_HANDLE);
  proto::MakeKeyFrameMsg req{channel};
  DWORD err = exchange(*s, proto::MsgType::MakeKeyFrame, proto::bytesOf(req), nullptr);
  return err == MVNET_NOERROR ? ok() : fail(err);
}
