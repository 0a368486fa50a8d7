// Record files on the device: the search (one request per result), locks, downloads to a local
// file and playback by name, each transfer on its own link with a thread that reads it.
#include "devlinks.h"
#include "live_local.h"

#include <mvnet/proto_file.h>
#include <win/files.h>

#include <Movira.h>

#include <cstdio>
#include <functional>
#include <filesystem>

using namespace mvnet;
using namespace mvnet::detail;
using proto::FileOp;

namespace {

constexpr size_t kMaxFinds = 64;
constexpr size_t kMaxFileLinks = 256;
// Size of the name field as sent, closing zero included, which leaves 99 characters for the name.
constexpr size_t kNameBytes = 100;

// The map key is the handle the caller holds; deviceId is the device's own number for the search,
// sent back with each next and close.
struct Find {
  LONG loginId = -1;
  uint32_t deviceId = 0;
};

// One download or playback.
struct FileLink {
  LONG id = -1;
  LONG loginId = -1;
  bool playback = false;
  std::string name;
  uint64_t size = 0;
  uint32_t seconds = 0, frames = 0;
  int fd = -1;
  std::mutex wm;  // control frames, one at a time
  // Download: the local file (host paths).
  std::string target, part;
  FILE* out = nullptr;  // owned by the thread once it runs
  // Progress, from the link's thread.
  std::atomic<uint64_t> got{0};     // download: bytes written; playback: file offset reached
  std::atomic<uint32_t> videoFrame{0}, played{0};
  // The position calls turn ended into 100 and broken into 200. stopping tells the thread that its
  // end was asked for, so it is not reported as a break.
  std::atomic<bool> started{false}, ended{false}, broken{false}, stopping{false};
  std::mutex osdM;
  DEVICE_TIME osd{};
  bool haveOsd = false;
  // Playback: what the library shows and saves.
  RealPlay view;  // holds the extras liveDeliver feeds
  std::mutex cbm;
  MVNET_PLAYDATACALLBACK callback = nullptr;
  void* user = nullptr;
  // Declared last and so destroyed first: a jthread asks for a stop and joins while the members
  // its thread uses still exist.
  std::jthread thread;
};

struct FileLib {
  std::mutex m;
  std::map<LONG, Find> finds;
  std::map<LONG, std::shared_ptr<FileLink>> links;
};
FileLib& files() {
  static FileLib* f = new FileLib;  // outlives static destruction of callers
  return *f;
}


// File operations travel as device requests. The meaning of arg0 depends on op: 1 for playback or
// 0 for download when opening, the device's search number for next and close. A result of 0 is
// success.
DWORD fileRequest(LONG loginId, FileOp op, int32_t arg0, std::span<const uint8_t> in, void* out,
                  uint32_t outSize) {
  return deviceRequest(loginId, static_cast<proto::DeviceOp>(op), 0, {arg0, 0, 0, 0}, 0, in, out,
                       outSize);
}

// The device name as sent: cut to its field, empty refused.
bool nameBytes(const char* name, std::vector<uint8_t>* out) {
  if (!name) return false;
  // Stopping at 99 leaves a zero in the 100-byte field, so openFile can read the buffer as a C
  // string. A 120-character name goes out as its first 99.
  const size_t n = strnlen(name, kNameBytes - 1);
  if (n == 0) return false;
  out->assign(kNameBytes, 0);
  std::memcpy(out->data(), name, n);
  return true;
}

// The shared pointer lets a call finish with a link that closeLink removes meanwhile; sendControl
// then meets fd -1 and fails.
std::shared_ptr<FileLink> findLink(LONG handle) {
  std::lock_guard lk(files().m);
  auto it = files().links.find(handle);
  return it == files().links.end() ? nullptr : it->second;
}

bool sendControl(FileLink& l, uint32_t code, uint32_t value) {
  proto::FileControlMsg c{code, value};
  // Callers on several threads would otherwise mix the bytes of their frames. closeLink sets fd to
  // -1 under the same lock, so no frame goes to a closed descriptor.
  std::lock_guard lk(l.wm);
  if (l.fd < 0) return false;
  return proto::sendFrame(l.fd, proto::kFileControl, 0, proto::bytesOf(c), kReplyTimeoutMs) ==
         proto::IoResult::Ok;
}

// Reads the link until it ends: the file's pieces to the local file, or the stream to the
// player and the caller.
void runLink(std::stop_token st, FileLink& l) {
  proto::FrameReader reader;
  bool whole = false;
  while (!st.stop_requested()) {
    proto::Frame f;
    proto::IoResult r = reader.read(l.fd, &f, kStreamPollMs);
    // A timeout ends one wait and not the link; it brings the loop back to the stop request.
    if (r == proto::IoResult::Timeout) continue;
    if (r != proto::IoResult::Ok) break;
    if (f.type == proto::kFileEnd) {
      whole = true;
      // The end frame finishes a download. A playback's link stays up, because a seek can make
      // data flow again.
      if (!l.playback) break;
      l.ended = true;
      continue;
    }
    if (f.type != proto::kFileData || f.payload.size() < sizeof(proto::FileDataMsg)) break;
    proto::FileDataMsg h;
    std::memcpy(&h, f.payload.data(), sizeof(h));
    if (h.endOffset > l.size) break;  // not this file
    const size_t n = f.payload.size() - sizeof(h);
    if (!l.playback) {
      // Pieces must join without gap or overlap: with got at 4096, a piece of 1000 bytes has to
      // carry endOffset 5096. Anything else ends the download as broken.
      if (h.kind != 0 || h.endOffset != l.got + n) break;
      if (std::fwrite(f.payload.data() + sizeof(h), 1, n, l.out) != n) break;
      l.got = h.endOffset;
      continue;
    }
    std::vector<uint8_t> data(f.payload.begin() + sizeof(h), f.payload.end());
    if (h.kind != 1 && h.kind != 2) break;
    l.ended = false;  // a seek after the end plays on
    l.got = h.endOffset;
    // Clamped to the totals given when the file was opened, so the frame and time calls cannot
    // report more than the file holds.
    l.videoFrame = std::min(h.videoFrame, l.frames);
    l.played = std::min(h.playedSeconds, l.seconds);
    if (h.kind == 2) {
      std::lock_guard lk(l.osdM);
      l.osd = h.osd;
      l.haveOsd = true;
    }
    const DWORD type = h.kind == 1 ? MVNET_SYSHEAD : MVNET_STREAMDATA;
    {
      // Held during the callback, so once MVNET_SetPlayDataCallBack returns, the callback it
      // replaced is no longer running. The caller gets each piece before the player does.
      std::lock_guard lk(l.cbm);
      if (l.callback)
        l.callback(l.id, type, data.data(), static_cast<DWORD>(data.size()), l.user);
    }
    liveDeliver(l.view, type, data);
  }
  if (!l.playback) {
    // The end frame alone is not enough: the bytes written must match the announced size. The
    // close must succeed as well, since buffered bytes may fail to reach the disk only then.
    const bool done = whole && l.got == l.size;
    const bool closed = std::fclose(l.out) == 0;
    l.out = nullptr;
    if (done && closed && std::rename(l.part.c_str(), l.target.c_str()) == 0) {
      logLine(2, "file %d: %s downloaded", l.id, l.name.c_str());
      l.ended = true;  // 100 % only once the file is in place
    } else {
      std::remove(l.part.c_str());  // never a half file under the real name
      if (!l.stopping) l.broken = true;
    }
    return;
  }
  // A playback gets here by a failed read, a malformed piece or a stop. The first two raise the
  // exception, a stop stays silent.
  if (!l.stopping && !st.stop_requested()) {
    l.broken = true;
    raiseException(MVNET_EXCEPTION_PLAYBACK, l.loginId, l.id);
  }
}

// Opens a file on the device (by name, or a span by time: `op` and its request bytes) and its
// link: the handle or -1.
LONG openLink(LONG loginId, FileOp op, const std::vector<uint8_t>& request, std::string name,
              bool playback, std::shared_ptr<FileLink> l) {
  // A download refused on the way leaves no local file.
  auto refuse = [&](DWORD err) {
    if (l->out) {
      std::fclose(l->out);
      l->out = nullptr;
      std::remove(l->part.c_str());
    }
    fail(err);
    return -1;
  };
  // The callers pass an empty request for a missing name or time and leave the refusal to this
  // place, where the local file is cleaned up too.
  if (request.empty()) return refuse(MVNET_PARAMETER_ERROR);
  proto::FileGrantMsg g{};
  // Opening takes two connections: a request on the login brings the token, size and totals, then
  // a new link to the same host attaches with that token. The session is looked up in between, as
  // the address comes from it and the login may have ended.
  if (DWORD err = fileRequest(loginId, op, playback ? 1 : 0, request, &g, sizeof(g)))
    return refuse(err);
  auto s = findSession(loginId);
  if (!s) return refuse(MVNET_INVALID_HANDLE);
  proto::StreamTokenMsg token;
  std::memcpy(token.token, g.token, sizeof(token.token));
  DWORD err = 0;
  const int fd = attachWithToken(s->host, s->port, proto::kFileAttach, token, &err);
  if (fd < 0) return refuse(err);
  l->loginId = loginId;
  l->playback = playback;
  l->name = std::move(name);
  l->size = g.size;
  l->seconds = g.seconds;
  l->frames = g.videoFrames;
  l->fd = fd;
  {
    std::lock_guard lk(files().m);
    // Chosen and entered under one lock, so two opens cannot get the same handle. A negative id
    // means that no place was free.
    l->id = freeId(files().links, kMaxFileLinks);
    if (l->id >= 0) files().links[l->id] = l;
  }
  if (l->id < 0) {
    proto::closeSocket(fd);
    return refuse(MVNET_NO_RESOURCES);
  }
  // The handle is in place before the thread starts, because the thread passes it to callbacks and
  // log lines from its first piece on.
  if (l->view.extras) setLiveHandle(*l->view.extras, l->id);
  // A bare pointer, since a shared one would let the thread keep its own link alive. closeLink
  // joins the thread before it lets the link go.
  FileLink* raw = l.get();
  l->thread = std::jthread([raw](std::stop_token st) { runLink(st, *raw); });
  ok();
  return l->id;
}

LONG openFile(LONG loginId, const char* deviceName, bool playback, std::shared_ptr<FileLink> l) {
  std::vector<uint8_t> name;
  // A refused name becomes an empty request, so that openLink refuses it and removes the local
  // file.
  if (!nameBytes(deviceName, &name)) name.clear();
  std::string text = name.empty() ? std::string() : reinterpret_cast<const char*>(name.data());
  return openLink(loginId, FileOp::Open, name, std::move(text), playback, std::move(l));
}

// The request of a span; empty when a time is missing.
std::vector<uint8_t> spanRequest(LONG channel, const DEVICE_TIME* start, const DEVICE_TIME* stop) {
  if (!start || !stop) return {};
  proto::ByTimeMsg m{static_cast<int32_t>(channel), *start, *stop};
  auto b = proto::bytesOf(m);
  return {b.begin(), b.end()};
}

std::string spanName(LONG channel, const DEVICE_TIME* start) {
  char t[64];
  // The remainders hold each date field to its printed width, four digits for the year and two for
  // the others, so odd input cannot stretch the text beyond the buffer.
  std::snprintf(t, sizeof(t), "ch%02d by time from %04u%02u%02u%02u%02u%02u", static_cast<int>(channel),
                start->year % 10000, start->month % 100, start->day % 100, start->hour % 100,
                start->minute % 100, start->second % 100);
  return t;
}

// A download's link: the local file made as ".part" first, then the link opened by `open`.
LONG download(LONG loginId, const char* localName,
              const std::function<LONG(std::shared_ptr<FileLink>)>& open) {
  if (!initialised()) return fail(MVNET_NOT_INITIALISED), -1;
  // One test with two errors: a missing local name gives MVNET_PARAMETER_ERROR; otherwise it is
  // the login that was not found.
  if (!localName || !*localName || !findSession(loginId))
    return fail(localName && *localName ? MVNET_INVALID_HANDLE : MVNET_PARAMETER_ERROR), -1;
  auto l = std::make_shared<FileLink>();
  auto host = win::toHostPath(localName);
  if (!host) return fail(MVNET_FILE_ERROR), -1;
  l->target = *host;
  l->part = *host + ".part";
  // Made before the device is asked, so a path that cannot be written costs no request. openLink
  // removes the file on a refusal; later the link's thread owns it.
  l->out = std::fopen(l->part.c_str(), "wb");
  if (!l->out) return fail(MVNET_FILE_ERROR), -1;
  return open(std::move(l));
}

// A playback's link shown in `window` (none: nothing shown), opened by `open`.
LONG playback(HWND window, const std::function<LONG(std::shared_ptr<FileLink>)>& open) {
  if (!initialised()) return fail(MVNET_NOT_INITIALISED), -1;
  auto l = std::make_shared<FileLink>();
  // Extras are made with or without a window, so the playback calls can use view.extras without a
  // null test. If the opening is refused, dropping the link closes them and frees the player port.
  l->view.extras = window ? newWindowExtras(window) : newLiveExtras();
  if (!l->view.extras) return -1;  // no player port free
  return open(std::move(l));
}

// Ends a link: its thread joined, the socket closed; no callback of it runs after this.
BOOL closeLink(LONG handle, bool playback) {
  std::shared_ptr<FileLink> l;
  {
    std::lock_guard lk(files().m);
    auto it = files().links.find(handle);
    // The kind is compared as well, so MVNET_StopGetFile cannot end a playback nor
    // MVNET_StopPlayBack a download. Of two calls closing the same handle, the second no longer
    // finds it.
    if (it == files().links.end() || it->second->playback != playback)
      return fail(MVNET_INVALID_HANDLE);
    l = std::move(it->second);
    files().links.erase(it);
  }
  // Set before the shutdown, which makes the thread's read fail; otherwise the thread would take
  // its end for a broken link and report it.
  l->stopping = true;
  {
    std::lock_guard lk(l->wm);
    ::shutdown(l->fd, SHUT_RDWR);
  }
  // Joined with files().m and wm released: a data callback running in the thread may call the
  // library again and need them.
  if (l->thread.joinable()) {
    l->thread.request_stop();
    l->thread.join();
  }
  if (l->view.extras) closeExtras(*l->view.extras);
  // Closed after the join, so the descriptor's number cannot be reused while the thread still
  // reads from it.
  std::lock_guard lk(l->wm);
  proto::closeSocket(l->fd);
  l->fd = -1;
  return ok();
}

}  // namespace

namespace mvnet::detail {
// Ends every file link and search of a login (all of them when loginId < 0).
void closeFilesOf(LONG loginId) {
  // Gathered first and closed after the lock is released, since closeLink takes files().m itself
  // and erases from the map being walked. Each handle travels with its kind, which closeLink
  // checks.
  std::vector<std::pair<LONG, bool>> ends;
  {
    std::lock_guard lk(files().m);
    for (auto it = files().finds.begin(); it != files().finds.end();)
      it = (loginId < 0 || it->second.loginId == loginId) ? files().finds.erase(it) : std::next(it);
    for (const auto& [id, l] : files().links)
      if (loginId < 0 || l->loginId == loginId) ends.emplace_back(id, l->playback);
  }
  for (auto [id, playback] : ends) closeLink(id, playback);
}
}  // namespace mvnet::detail

MVNET_API LONG MVNET_FindFile_V30(LONG loginId, FILE_SEARCH_COND* condition) {
  if (!condition) return fail(MVNET_PARAMETER_ERROR), -1;
  uint32_t deviceId = 0;
  // Asked before files().m is taken, so a slow device does not hold up calls on other files.
  if (DWORD err = fileRequest(loginId, FileOp::FindStart, 0, proto::bytesOf(*condition), &deviceId, 4))
    return fail(err), -1;
  std::lock_guard lk(files().m);
  LONG id = freeId(files().finds, kMaxFinds);
  if (id < 0) return fail(MVNET_NO_RESOURCES), -1;
  files().finds[id] = {loginId, deviceId};
  ok();
  return id;
}

MVNET_API LONG MVNET_FindNextFile_V30(LONG findHandle, FILE_FIND_DATA* data) {
  if (!data) return fail(MVNET_PARAMETER_ERROR), -1;
  Find f;
  {
    std::lock_guard lk(files().m);
    auto it = files().finds.find(findHandle);
    if (it == files().finds.end()) return fail(MVNET_INVALID_HANDLE), -1;
    // Copied so that the lock is not held while the device answers.
    f = it->second;
  }
  proto::FindNextMsg msg{};
  if (DWORD err = fileRequest(f.loginId, FileOp::FindNext, static_cast<int32_t>(f.deviceId), {},
                              &msg, sizeof(msg)))
    return fail(err), -1;
  // The status comes from the device, so its range is checked before it is handed on. The caller's
  // record is filled only on MVNET_FILE_SUCCESS and otherwise keeps what it held.
  if (msg.result < MVNET_FILE_SUCCESS || msg.result > MVNET_NOMOREFILE) return fail(MVNET_BAD_DATA), -1;
  if (msg.result == MVNET_FILE_SUCCESS) *data = msg.data;
  ok();
  return static_cast<LONG>(msg.result);
}

MVNET_API BOOL MVNET_FindClose_V30(LONG findHandle) {
  Find f;
  {
    std::lock_guard lk(files().m);
    auto it = files().finds.find(findHandle);
    if (it == files().finds.end()) return fail(MVNET_INVALID_HANDLE);
    f = it->second;
    // The local handle goes first, which frees its place whatever the device answers.
    files().finds.erase(it);
  }
  // The device forgets a search it gave up itself; that is no failure of the close.
  fileRequest(f.loginId, FileOp::FindClose, static_cast<int32_t>(f.deviceId), {}, nullptr, 0);
  return ok();
}

MVNET_API BOOL MVNET_LockFileByName(LONG loginId, char* deviceFileName) {
  std::vector<uint8_t> name;
  if (!nameBytes(deviceFileName, &name)) return fail(MVNET_PARAMETER_ERROR);
  return result(fileRequest(loginId, FileOp::Lock, 0, name, nullptr, 0));
}

MVNET_API BOOL MVNET_UnlockFileByName(LONG loginId, char* deviceFileName) {
  std::vector<uint8_t> name;
  if (!nameBytes(deviceFileName, &name)) return fail(MVNET_PARAMETER_ERROR);
  return result(fileRequest(loginId, FileOp::Unlock, 0, name, nullptr, 0));
}

MVNET_API LONG MVNET_GetFileByName(LONG loginId, char* deviceFileName, char* localName) {
  return download(loginId, localName, [&](std::shared_ptr<FileLink> l) {
    return openFile(loginId, deviceFileName, false, std::move(l));
  });
}

MVNET_API LONG MVNET_GetFileByTime(LONG loginId, LONG channel, DEVICE_TIME* start,
                                   DEVICE_TIME* stop, char* localName) {
  // Checked ahead of download(), so a missing time does not even create the local file.
  if (!start || !stop) return fail(MVNET_PARAMETER_ERROR), -1;
  return download(loginId, localName, [&](std::shared_ptr<FileLink> l) {
    return openLink(loginId, FileOp::OpenByTime, spanRequest(channel, start, stop),
                    spanName(channel, start), false, std::move(l));
  });
}

MVNET_API int MVNET_GetDownloadPos(LONG fileHandle) {
  auto l = findLink(fileHandle);
  if (!l || l->playback) return fail(MVNET_INVALID_HANDLE), -1;
  ok();
  // Tested in this order, 200 for a broken download comes ahead of the rest. In between, 455 of
  // 1000 bytes gives 45, and 1000 of 1000 gives 99 until the rename is done. A size of 0 is
  // answered before the division.
  if (l->broken) return 200;
  if (l->ended) return 100;
  if (l->size == 0) return 0;
  // 100 only once the whole file is in place.
  return static_cast<int>(std::min<uint64_t>(99, l->got * 100 / l->size));
}

MVNET_API BOOL MVNET_StopGetFile(LONG fileHandle) { return closeLink(fileHandle, false); }

MVNET_API LONG MVNET_PlayBackByName(LONG loginId, char* deviceFileName, HWND window) {
  return playback(window, [&](std::shared_ptr<FileLink> l) {
    return openFile(loginId, deviceFileName, true, std::move(l));
  });
}

MVNET_API LONG MVNET_PlayBackByTime(LONG loginId, LONG channel, DEVICE_TIME* start,
                                    DEVICE_TIME* stop, HWND window) {
  if (!start || !stop) return fail(MVNET_PARAMETER_ERROR), -1;
  return playback(window, [&](std::shared_ptr<FileLink> l) {
    return openLink(loginId, FileOp::OpenByTime, spanRequest(channel, start, stop),
                    spanName(channel, start), true, std::move(l));
  });
}

MVNET_API BOOL MVNET_SetPlayDataCallBack(LONG playHandle, MVNET_PLAYDATACALLBACK callback,
                                         void* user) {
  auto l = findLink(playHandle);
  if (!l || !l->playback) return fail(MVNET_INVALID_HANDLE);
  std::lock_guard lk(l->cbm);
  l->callback = callback;
  l->user = user;
  return ok();
}

// The first switch serves the codes a download shares with a playback, the second those of a
// playback alone. Progress and totals are answered from the link's own counters; pause, seek and
// sound go to the device first, and the view's state follows only once the frame was sent.
MVNET_API BOOL MVNET_PlayBackControl(LONG playHandle, DWORD code, DWORD input, DWORD* output) {
  auto l = findLink(playHandle);
  if (!l) return fail(MVNET_INVALID_HANDLE);
  // output is needed only by the codes that return a value, so null is refused here and not at the
  // top.
  auto give = [&](uint64_t v) {
    if (!output) return fail(MVNET_PARAMETER_ERROR);
    *output = static_cast<DWORD>(v);
    return ok();
  };
  auto send = [&](uint32_t value) {
    return sendControl(*l, code, value) ? ok() : fail(MVNET_SEND_FAILED);
  };
  switch (code) {
    case MVNET_PLAYSTART:
      if (l->started.exchange(true)) return fail(MVNET_PARAMETER_ERROR);
      if (input > l->size) return fail(MVNET_PARAMETER_ERROR);
      return send(input);
    case MVNET_PLAYGETPOS:
      if (l->broken) return give(200);
      if (!l->playback) return give(l->ended ? 100 : l->size ? std::min<uint64_t>(99, l->got * 100 / l->size) : 0);
      if (l->ended) return give(100);
      // For a playback got is the file offset reached and not a count of bytes received, so a seek
      // backwards lowers the position.
      return give(l->size ? std::min<uint64_t>(99, l->got * 100 / l->size) : 0);
    default:
      break;
  }
  if (!l->playback) return fail(MVNET_PARAMETER_ERROR);  // a download takes only these
  LiveExtras& e = *l->view.extras;
  switch (code) {
    case MVNET_PLAYPAUSE: {
      if (!send(0)) return FALSE;
      std::lock_guard lk(e.m);
      e.paused = true;
      return ok();
    }
    case MVNET_PLAYRESTART:
    case MVNET_PLAYNORMAL: {
      if (!send(0)) return FALSE;
      std::lock_guard lk(e.m);
      e.paused = false;
      return ok();
    }
    case MVNET_PLAYFAST:
    case MVNET_PLAYSLOW:
    case MVNET_PLAYFRAME:
      return send(0);
    case MVNET_PLAYSETPOS:
      // A seek target is a percentage of the file, unlike the start value, which is compared with
      // its size.
      if (input > 100) return fail(MVNET_PARAMETER_ERROR);
      if (!send(input)) return FALSE;
      {
        std::lock_guard lk(e.m);
        e.waitKey = true;  // the device goes on at a key picture
      }
      if (e.port >= 0) Movik_ResetBuffer(e.port, 1);  // what was queued before the seek goes
      return ok();
    case MVNET_PLAYSTARTAUDIO:
    case MVNET_PLAYSTOPAUDIO: {
      const bool on = code == MVNET_PLAYSTARTAUDIO;
      if (!send(0)) return FALSE;
      std::lock_guard lk(e.m);
      e.soundOn = on;
      // A playback's sound is always shared, also when the stream opens after this call.
      if (on) e.soundShared = true;
      // Before the stream opens the flags are enough; openWindowStream starts the shared sound
      // from them.
      if (e.streamOpen) {
        if (on) {
          if (!Movik_PlaySoundShare(e.port)) return fail(MVNET_UNSUPPORTED);
          Movik_SetVolume(e.port, e.volume);
        } else {
          Movik_StopSoundShare(e.port);
        }
      }
      return ok();
    }
    case MVNET_PLAYAUDIOVOLUME: {
      // The stored volume is a WORD, so a larger value is refused; the cast below would cut
      // 0x10000 to 0.
      if (input > 0xFFFF) return fail(MVNET_PARAMETER_ERROR);
      if (!send(input)) return FALSE;
      std::lock_guard lk(e.m);
      e.volume = static_cast<WORD>(input);
      if (e.streamOpen && e.soundOn) Movik_SetVolume(e.port, e.volume);
      return ok();
    }
    case MVNET_PLAYGETTIME:
      return give(l->played.load());
    case MVNET_PLAYGETFRAME:
      return give(l->videoFrame.load());
    case MVNET_GETTOTALFRAMES:
      return give(l->frames);
    case MVNET_GETTOTALTIME:
      return give(l->seconds);
    default:
      return fail(MVNET_PARAMETER_ERROR);
  }
}

MVNET_API BOOL MVNET_GetPlayBackOsdTime(LONG playHandle, DEVICE_TIME* osdTime) {
  auto l = findLink(playHandle);
  if (!l || !l->playback) return fail(MVNET_INVALID_HANDLE);
  if (!osdTime) return fail(MVNET_PARAMETER_ERROR);
  // The link's thread writes this time while callers read it; without the lock a copy could mix
  // fields of two times.
  std::lock_guard lk(l->osdM);
  if (!l->haveOsd) return fail(MVNET_RECEIVE_FAILED);  // nothing shown yet
  *osdTime = l->osd;
  return ok();
}

MVNET_API BOOL MVNET_PlayBackCaptureFile(LONG playHandle, char* fileName) {
  auto l = findLink(playHandle);
  if (!l || !l->playback) return fail(MVNET_INVALID_HANDLE);
  if (!fileName || !*fileName) return fail(MVNET_PARAMETER_ERROR);
  if (l->view.extras->kind != ViewKind::Window) return fail(MVNET_UNSUPPORTED);
  return captureShown(l->view.extras, playHandle, fileName);
}

MVNET_API BOOL MVNET_PlayBackSaveData(LONG playHandle, char* fileName) {
  auto l = findLink(playHandle);
  if (!l || !l->playback) return fail(MVNET_INVALID_HANDLE);
  if (!fileName || !*fileName) return fail(MVNET_PARAMETER_ERROR);
  // Saving hangs on the extras, so it works with or without a window: runLink feeds liveDeliver,
  // which hands each piece to the save first.
  return startSaveOf(l->view.extras, playHandle, fileName);
}

MVNET_API BOOL MVNET_StopPlayBackSave(LONG playHandle) {
  auto l = findLink(playHandle);
  if (!l || !l->playback) return fail(MVNET_INVALID_HANDLE);
  return stopSaveOf(l->view.extras, playHandle);
}

MVNET_API BOOL MVNET_RefreshPlay(LONG playHandle) {
  auto l = findLink(playHandle);
  if (!l || !l->playback) return fail(MVNET_INVALID_HANDLE);
  LiveExtras& e = *l->view.extras;
  std::lock_guard lk(e.m);
  // A repaint needs a player port with an open stream. e.m is held through the call, so
  // closeExtras cannot close that stream meanwhile.
  if (e.kind != ViewKind::Window || !e.streamOpen) return fail(MVNET_UNSUPPORTED);
  // A player that is not held itself shows the next picture anyway; one that is shows its last.
  Movik_RefreshPlay(e.port);
  return ok();
}

MVNET_API int MVNET_GetPlayBackPlayerIndex(LONG playHandle) {
  auto l = findLink(playHandle);
  if (!l || !l->playback) return fail(MVNET_INVALID_HANDLE), -1;
  if (l->view.extras->kind != ViewKind::Window) return fail(MVNET_UNSUPPORTED), -1;
  ok();
  return static_cast<int>(l->view.extras->port);
}

MVNET_API BOOL MVNET_StopPlayBack(LONG playHandle) { return closeLink(playHandle, true); }
