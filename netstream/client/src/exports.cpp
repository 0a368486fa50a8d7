// The library's C entry points. No C++ exception leaves them; every export that takes a handle
// looks it up under the handle-table lock.
#include <arpa/inet.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

#include <poll.h>
#include <unistd.h>

#include <QXClient.h>
#include <ddraw/ddraw.h>
#include <streamproto/guarded.h>
#include <win/files.h>

#include "client.h"
#include "player_binding.h"

using namespace mv::streamproto;
using qxclient::Client;
using qxclient::ClientConnection;

namespace {
Client& cl() { return Client::instance(); }


// The request carries the link mode and, as a two-byte payload, the handle's UDP port, whichever
// link mode is in use. False means the request was not sent, and callers must then leave the
// handle as not started.
bool sendStart(ClientConnection& c) {
  uint8_t port[2];
  writeU16(port, c.udpPortValue);
  return c.sendPacket(PT_START, c.linkMode, {port, 2});
}

// Serves as both the wait for one reply and the step by which the caller's timeout runs down, so
// it also sets how often the request is repeated.
constexpr int kChannelStatusPollMs = 200;
}  // namespace

QXCLIENT_API int QX_ClientStart(ClientStartParams* params, ClientDataCallback callback) {
  return guarded([&] { return cl().start(params, callback); }, -1);
}

QXCLIENT_API BOOL QX_ClientStop(int handle) {
  return guarded([&] { return cl().stop(handle) ? TRUE : FALSE; }, FALSE);
}

QXCLIENT_API int QX_ClientGetState(int handle) {
  auto c = cl().find(handle);
  return c ? c->state.load() : 0;
}

// Multicast only opens the gate for frames that already arrive; the other link modes ask the
// server first and then start the player. If the player refuses, the handle gives up its port,
// queues and feed thread, so a later call on it fails at the port check.
QXCLIENT_API BOOL QX_ClientStartCapture(int handle) {
  return guarded([&]() -> BOOL {
    auto c = cl().find(handle);
    if (!c) return FALSE;
    const int port = c->playerPort.load();
    if (c->linkMode == QX_LINK_MULTICAST) {
      // Nothing to ask of the server: the group carries the frames. The player starts here, once
      // per port; a second start after a stop of capture only lets the feed go on.
      if (port < 0) return FALSE;  // the port went with the connection
      if (!c->playerPlaying.load()) {
        if (!qxclient::player().Play(port, c->window)) return FALSE;
        c->playerPlaying = true;
      }
      c->started = true;
      // In multicast mode feedStep leaves the queues alone while this is false, so this flag lets
      // frames through to the player.
      c->mcastFeed = true;
      return TRUE;
    }
    if (!sendStart(*c)) return FALSE;
    if (port < 0) return FALSE;  // the port went with an earlier stop of capture
    if (qxclient::player().Play(port, c->window)) {
      c->playerPlaying = true;
      // Set only after Play has succeeded, because feedStep returns at once while it is false;
      // frames that arrive between the request and this point wait in the queues.
      c->started = true;
      return TRUE;
    }
    // The port goes first, here, while the feed thread still runs: from the player's own
    // callback, the feed thread's release would wait for this thread while it waits for that one.
    cl().releasePort(*c, true);
    c->video.clear();
    c->audio.clear();
    c->started = false;
    // The flag must fall before the wake: a feed thread woken while it still reads true would go
    // back to waiting for a tick.
    c->feedRunning = false;
    cl().tick.wakeAll();
    if (c->feedThread.joinable() && c->feedThread.get_id() != std::this_thread::get_id()) c->feedThread.join();
    return FALSE;
  }, FALSE);
}

// In multicast mode this is a pause that keeps the port and the feed thread, so capture can start
// again. In the other modes it is final for playback: the port is released and the feed thread
// ends.
QXCLIENT_API BOOL QX_ClientStopCapture(int handle) {
  return guarded([&]() -> BOOL {
    auto c = cl().find(handle);
    if (!c) return FALSE;
    {
      // The lock ends with this block, before the join below. A picture callback on the feed
      // thread may call QX_ClientStopCaptureFile, which takes the same lock, and holding it
      // through the join would leave both threads waiting.
      std::lock_guard lk(c->fileLock);
      if (c->captureFileOn.load() && c->captureFile) {
        c->captureFileOn = false;
        std::fclose(c->captureFile);
        c->captureFile = nullptr;
      }
    }
    if (c->linkMode == QX_LINK_MULTICAST) {
      // The reader keeps queueing while the feed is held. Once the video queue is full, queueVideo
      // drops frames and asks for a key frame, so a long pause resumes at the next key frame that
      // finds room.
      c->mcastFeed = false;
      return TRUE;
    }
    // When the stop cannot be sent, playback stays as it was, but the capture file is already
    // closed.
    if (!c->sendPacket(PT_STOP, 0)) return FALSE;
    // The port goes first, here, while the feed thread still runs: from the player's own
    // callback, the feed thread's release would wait for this thread while it waits for that one.
    cl().releasePort(*c, true);
    c->video.clear();
    c->audio.clear();
    c->started = false;
    c->feedRunning = false;
    cl().tick.wakeAll();
    // The picture callback runs on the feed thread, and a thread cannot join itself. Called from
    // there, the join is skipped and feedLoop ends by itself once the callback returns and it sees
    // the flag.
    if (c->feedThread.joinable() && c->feedThread.get_id() != std::this_thread::get_id()) c->feedThread.join();
    return TRUE;
  }, FALSE);
}

QXCLIENT_API BOOL QX_ClientStartCaptureFile(int handle, const char* fileName) {
  return guarded([&]() -> BOOL {
    auto c = cl().find(handle);
    if (!c || !fileName) return FALSE;
    std::lock_guard lk(c->fileLock);
    // The old file is switched off and closed before the new one is opened, so the same name can
    // be used again (its content is truncated) and a failed open leaves recording off.
    c->captureFileOn = false;
    if (c->captureFile) std::fclose(c->captureFile);
    c->captureFile = win::openFile(fileName, "wb+");
    if (!c->captureFile) return FALSE;
    // A group viewer asks nothing of the server: the group carries the frames, and the server has
    // no way to send to it (it would close the viewer after its failed sends).
    if (!c->started.load() && c->linkMode != QX_LINK_MULTICAST) {
      if (!sendStart(*c)) {
        std::fclose(c->captureFile);
        c->captureFile = nullptr;
        return FALSE;
      }
      // From here feedStep passes frames to the player port as well as the readers writing them to
      // the file.
      c->started = true;  // the player is not started here
    }
    c->captureFileOn = true;
    return TRUE;
  }, FALSE);
}

QXCLIENT_API BOOL QX_ClientStopCaptureFile(int handle) {
  auto c = cl().find(handle);
  if (!c) return FALSE;
  std::lock_guard lk(c->fileLock);
  // A second stop, or one after QX_ClientStopCapture has closed the file, reports FALSE.
  if (!c->captureFileOn.load()) return FALSE;
  c->captureFileOn = false;
  if (c->captureFile) std::fclose(c->captureFile);
  c->captureFile = nullptr;
  return TRUE;
}

// Answers from an open connection to the same address where it can; otherwise it connects briefly,
// waits for the server's status packet and says goodbye. A result of 0 also stands for an
// unresolved address or a failed connection.
QXCLIENT_API DWORD QX_ClientGetServerChanNum(const char* serverAddress) {
  return guarded([&]() -> DWORD {
    uint32_t addr = 0;
    if (!resolveIpv4(serverAddress, &addr)) return 0;
    DWORD known = 0;
    bool found = false;
    cl().forEachConnection([&](ClientConnection& c) {
      // A stored count of 100 or more is taken as not known, so the search goes on to other
      // connections and at last to a probe.
      if (!found && c.serverAddr == addr && c.serverChannelCount.load() < 100) {
        known = static_cast<DWORD>(c.serverChannelCount.load());
        found = true;
      }
    });
    if (found) return known;
    int fd = connectWithTimeout(addr, cl().defaultPort.load(), cl().connectTimeoutS.load() * 1000);
    if (fd < 0) return 0;
    // A probe that receives no status packet leaves 0 here. The returns above do not touch the
    // value, which then keeps what the last status packet wrote.
    cl().serverStatus = 0;
    uint8_t h[kHeaderSize] = {};
    size_t got = 0;
    uint8_t count = 0;
    // Four polls of 500 ms bound the wait to about 2 s after connecting. A header that comes in
    // two pieces uses two rounds, and a poll that times out uses one.
    for (int round = 0; round < 4; ++round) {
      pollfd p{fd, POLLIN, 0};
      if (::poll(&p, 1, 500) != 1) continue;
      ssize_t n = ::recv(fd, h + got, sizeof h - got, MSG_DONTWAIT);
      if (n <= 0) break;
      got += static_cast<size_t>(n);
      if (got < sizeof h) continue;
      got = 0;
      const PacketHeader ph = decodeHeader(h);
      count = ph.channel;
      if (ph.sync == PACKET_SYNC && ph.type == PT_STATUS) {
        // In a status packet the header's length field holds the status value, not a payload size.
        cl().serverStatus = static_cast<uint32_t>(ph.length);
        break;
      }
    }
    uint8_t bye[kHeaderSize];
    encodeHeader(makeHeader(PT_BYE, 0, 0, 0), bye);
    sendAll(fd, bye, sizeof bye, 1000);
    ::close(fd);
    return count;
  }, 0);
}

QXCLIENT_API BOOL QX_ClientCommandtoServer(const char* serverAddress, const char* text, int length) {
  return guarded([&] { return cl().postText(serverAddress, text, length) ? TRUE : FALSE; }, FALSE);
}

QXCLIENT_API BOOL QX_ClientCommandtoServer_Handle(int handle, const char* text, int length) {
  return guarded([&]() -> BOOL {
    auto c = cl().find(handle);
    if (!c) return FALSE;
    // The handle only supplies the server's address text; the message then takes the same path as
    // QX_ClientCommandtoServer.
    return cl().postText(c->serverText, text, length) ? TRUE : FALSE;
  }, FALSE);
}

QXCLIENT_API int QX_ClientStartup(UINT message, HWND window) {
  cl().setNotification(message, window);
  if (qxclient::playerBound()) qxclient::player().InitDDraw(window);
  return 0;
}

QXCLIENT_API BOOL QX_ClientCleanup() {
  if (qxclient::playerBound()) qxclient::player().RealeseDDraw();
  return TRUE;
}

QXCLIENT_API void QX_ClientReadLastMessage(char* sender, char* text, WORD* length) {
  guarded([&] {
    cl().messages.takeOldest(sender, text, length);
    return 0;
  }, 0);
}

QXCLIENT_API BOOL QX_ClientAudioVolume(WORD volume) {
  return qxclient::playerBound() ? qxclient::player().SetVolume(0, volume) : FALSE;
}

QXCLIENT_API BOOL QX_ClientAudioStart(int handle) {
  auto c = cl().find(handle);
  if (!c || !qxclient::playerBound()) return FALSE;
  // Emptied before the flag goes up: queueAudio turns frames away while sound is off, so playback
  // begins with new sound rather than leftovers.
  c->audio.clear();
  c->audioEnabled = true;
  const int port = c->playerPort.load();
  return port >= 0 ? qxclient::player().PlaySound(port) : FALSE;
}

// Works on all connections at once, since the player's StopSound takes no port.
QXCLIENT_API BOOL QX_ClientAudioStop() {
  cl().forEachConnection([](ClientConnection& c) {
    c.audioEnabled = false;
    c.audio.clear();
  });
  return qxclient::playerBound() ? qxclient::player().StopSound() : FALSE;
}

// Display capability bits of the primary display driver: 0x80 always; 0x01 the probe succeeded;
// 0x02 it blits, 0x04 it blits with colour conversion; 0x08/0x10 it shrinks in X/Y, 0x20/0x40 it
// stretches in X/Y.
QXCLIENT_API DWORD QX_ClientIsSupport() {
  return guarded([] {
    DWORD bits = 0x80;
    ddraw::Device* device = nullptr;
    if (ddraw::createDevice(nullptr, &device) != ddraw::kOk || !device) return bits;
    if (device->setCooperativeLevel(nullptr, ddraw::kCoopNormal) != ddraw::kOk) {
      device->release();
      return bits;
    }
    ddraw::HardwareCaps caps;
    const bool read = device->getCaps(&caps, nullptr) == ddraw::kOk;
    // Released before the result is tested, so both outcomes give the device back.
    device->release();
    if (!read) return bits;
    // A driver that blits, also with colour conversion, but cannot scale gives 0x80 + 0x01 + 0x02
    // + 0x04 = 0x87.
    bits |= 0x01;
    if (caps.caps & ddraw::kCapsBlt) bits |= 0x02;
    if (caps.caps & ddraw::kCapsBltFourcc) bits |= 0x04;
    if (caps.fxCaps & ddraw::kFxShrinkX) bits |= 0x08;
    if (caps.fxCaps & ddraw::kFxShrinkY) bits |= 0x10;
    if (caps.fxCaps & ddraw::kFxStretchX) bits |= 0x20;
    if (caps.fxCaps & ddraw::kFxStretchY) bits |= 0x40;
    return bits;
  }, static_cast<DWORD>(0x80));
}

QXCLIENT_API BOOL QX_ClientSetNetPort(DWORD serverPort, DWORD udpPortBase) {
  // Both values are cut to 16 bits before the test, so 65536 counts as 0. The call is refused only
  // when both are 0; a single 0 is stored as given.
  const uint16_t sp = static_cast<uint16_t>(serverPort), base = static_cast<uint16_t>(udpPortBase);
  if (sp == 0 && base == 0) return FALSE;
  cl().defaultPort = sp;
  cl().udpPortBase = base;
  cl().startCounter = 0;
  return TRUE;
}

QXCLIENT_API BOOL QX_ClientSetTTL(DWORD ttl) {
  // Only the low 8 bits count: 256 becomes 0 and is refused, 257 becomes 1. The value is written
  // to every group slot, not to one handle.
  const uint8_t t = static_cast<uint8_t>(ttl);
  if (t == 0) return FALSE;
  std::lock_guard lk(cl().groupsLock);
  for (auto& g : cl().groups) g.ttl = t;
  return TRUE;
}

QXCLIENT_API BOOL QX_ClientSetPlayDelay(int handle, DWORD seconds) {
  auto c = cl().find(handle);
  if (!c) return FALSE;
  // The seconds are cut to 16 bits before the cap applies, so 65537 counts as 1.
  const uint32_t ms = std::min<uint32_t>(static_cast<uint16_t>(seconds), qxclient::kMaxPlayDelaySeconds) * 1000;
  c->playDelayMs = ms;
  // feedStep stops checking the delay once this is true, so it must be worked out again here or a
  // longer delay would have no effect on a handle that is already playing.
  c->delaySatisfied = cl().delayReached(c->playerPort.load(), ms);
  return TRUE;
}

QXCLIENT_API BOOL QX_ClientSetQuality(int handle, DWORD quality) {
  auto c = cl().find(handle);
  if (!c || !qxclient::playerBound()) return FALSE;
  const int port = c->playerPort.load();
  return port >= 0 ? qxclient::player().SetPicQuality(port, static_cast<BOOL>(quality)) : FALSE;
}

QXCLIENT_API BOOL QX_ClientSetCapPicCallBack(int handle, CapturePictureCallback callback) {
  return guarded([&]() -> BOOL {
    auto c = cl().find(handle);
    if (!c) return FALSE;
    if (!callback) {
      c->pictureCallbackOn = false;
      cl().pictureCallback = nullptr;  // for every handle
      return TRUE;
    }
    {
      std::lock_guard lk(c->pictureLock);
      // Allocated once and then kept, because feedStep uses the pointer after letting go of the
      // lock. The non-throwing new turns a lack of memory into FALSE.
      if (!c->picture) c->picture.reset(new (std::nothrow) uint8_t[qxclient::maxPictureBytes()]);
      if (!c->picture) return FALSE;
    }
    c->pictureCallbackOn = true;
    // One callback serves all handles, so setting it replaces the one given for another handle;
    // pictureCallbackOn selects the handles that report.
    cl().pictureCallback = callback;
    return TRUE;
  }, FALSE);
}

// Writes a 24-bit BMP from 32-bit pixels whose rows run from top to bottom. A null picture is
// accepted when either side is 0, as no pixel is read then.
QXCLIENT_API BOOL QX_ClientSavePicFile(const BYTE* picture, DWORD, DWORD width, DWORD height, DWORD,
                                       const char* fileName) {
  if (!fileName || (!picture && width && height)) return FALSE;
  // BMP rows are padded to a multiple of 4 bytes: width 5 needs 15 bytes, and (15 + 3) & ~3 gives
  // 16.
  const uint64_t rowSize = (static_cast<uint64_t>(width) * 3 + 3) & ~uint64_t{3};
  const uint64_t imageSize = rowSize * height;
  // BMP keeps sizes in 32 bits and its sides as signed numbers. For sides up to 0x7FFFFFFF the
  // 64-bit product cannot wrap, so the size test can be relied on for each pair that passes the
  // other two.
  if (imageSize + 54 > 0xFFFFFFFFu || width > 0x7FFFFFFF || height > 0x7FFFFFFF) return FALSE;  // no BMP holds it
  FILE* f = win::openFile(fileName, "wb+");
  if (!f) return FALSE;
  uint8_t head[54] = {};
  auto put16 = [&](size_t at, uint16_t v) { writeU16(head + at, v); };
  auto put32 = [&](size_t at, uint32_t v) { writeU32(head + at, v); };
  // A 14-byte file header and a 40-byte info header make the 54 bytes; fields not set stay 0,
  // which means no compression and no palette.
  put16(0, 0x4D42);
  put32(2, static_cast<uint32_t>(54 + imageSize));
  put32(10, 54);
  put32(14, 40);
  put32(18, width);
  put32(22, height);
  put16(26, 1);
  put16(28, 24);
  put32(34, static_cast<uint32_t>(imageSize));
  bool ok = std::fwrite(head, 1, sizeof head, f) == sizeof head;
  std::vector<uint8_t> row(static_cast<size_t>(rowSize), 0);
  // A positive height means the bottom row is stored first, so the source is read from its last
  // row up: height 2 gives y = 1, then 0.
  for (uint64_t y = height; ok && y-- > 0;) {
    const BYTE* src = picture + y * width * 4;
    // Drops the fourth byte of each pixel. The padding at the row's end stays 0 because no pixel
    // is ever written there.
    for (uint64_t x = 0; x < width; ++x) std::memcpy(&row[x * 3], src + x * 4, 3);
    ok = std::fwrite(row.data(), 1, row.size(), f) == row.size();
  }
  // Closing flushes buffered data and can fail on a full disk, so it counts towards the result; it
  // stands first so that the file is closed even after a failed write.
  ok = std::fclose(f) == 0 && ok;
  return ok ? TRUE : FALSE;
}

QXCLIENT_API DWORD QX_ClientGetFrameNum(int handle) {
  auto c = cl().find(handle);
  // Counts frames taken from the video queue for the player, including those the player refused.
  return c ? c->framesFed.load() : 0;
}

QXCLIENT_API DWORD QX_ClientGetSdkVersion() { return kSdkVersion; }

QXCLIENT_API BOOL QX_ClientCastGroup(DWORD index, const char* groupAddress, DWORD port) {
  if (index >= static_cast<DWORD>(qxclient::kSlots) || !groupAddress) return FALSE;
  in_addr a{};
  if (::inet_pton(AF_INET, groupAddress, &a) != 1) return FALSE;
  std::lock_guard lk(cl().groupsLock);
  cl().groups[index].address = ntohl(a.s_addr);
  cl().groups[index].port = static_cast<uint16_t>(port);
  return TRUE;
}

QXCLIENT_API int QX_ClientSetConnectTimeout(int seconds) {
  // A value outside 1 to 60 changes nothing, so passing 0 simply reads the current setting.
  if (seconds >= 1 && seconds <= 60) cl().connectTimeoutS = seconds;
  return cl().connectTimeoutS.load();
}

QXCLIENT_API DWORD QX_ClientGetServerStatus(const char* serverAddress, DWORD* status) {
  DWORD r = QX_ClientGetServerChanNum(serverAddress) & 0xFFFF;
  // The status is shared by the whole library. If the count came from an open connection, no probe
  // was made and this is the last status received from whichever server sent one.
  if (status) *status = cl().serverStatus.load();
  return r;
}

QXCLIENT_API int QX_ClientGetConnectStatus(int* max) {
  if (max) *max = qxclient::kSlots;
  return cl().handlesInUse();
}

QXCLIENT_API BOOL QX_ClientGetChannelStatus(int handle, void* block, int timeoutMs) {
  return guarded([&]() -> BOOL {
    auto c = cl().find(handle);
    if (!c || !block || !c->identified) return FALSE;
    {
      std::lock_guard lk(c->statusLock);
      // Cleared under the lock so that a reply to an earlier call does not satisfy this one.
      c->statusCounter = 0;
    }
    // With 500 the rest goes 300, 100, -100: three requests and about 600 ms. With 0 there is
    // still one request and one 200 ms wait.
    long left = timeoutMs;  // signed: the wait ends at 0 or below
    for (;;) {
      // Sent before the lock is taken, since the TCP reader needs that lock to store the reply.
      c->sendPacket(PT_GET_CHANNEL_STATUS, 0);
      std::unique_lock lk(c->statusLock);
      if (c->statusArrived.wait_for(lk, std::chrono::milliseconds(kChannelStatusPollMs),
                                    [&] { return c->statusCounter != 0; })) {
        // The caller's block must hold kChannelStatusBlockSize bytes. Copying under the lock keeps
        // a new reply from changing the data halfway.
        std::memcpy(block, c->channelStatus, kChannelStatusBlockSize);
        return TRUE;
      }
      left -= kChannelStatusPollMs;
      if (left <= 0) return FALSE;
    }
  }, FALSE);
}

QXCLIENT_API BOOL QX_ClientSetChannelStatus(int handle, DWORD kind, DWORD value) {
  auto c = cl().find(handle);
  if (!c || !c->identified || kind < 1 || kind > 3) return FALSE;
  uint8_t v[4];
  writeU32(v, value);
  return c->sendPacket(PT_SET_CHANNEL_STATUS, static_cast<uint8_t>(kind), {v, 4}) ? TRUE : FALSE;
}

QXCLIENT_API DWORD QX_ClientGetPlayChannel(int handle) {
  auto c = cl().find(handle);
  // 255 covers both an unknown handle and one whose port has been released.
  if (!c) return 255;
  const int port = c->playerPort.load();
  return port >= 0 ? static_cast<DWORD>(port) : 255;
}

// Calls kept for callers of earlier versions; they change nothing.
QXCLIENT_API BOOL QX_ClientShut(DWORD, DWORD) { return FALSE; }
QXCLIENT_API BOOL QX_ClientSetBufferNum(DWORD, DWORD) { return FALSE; }
QXCLIENT_API BOOL QX_ClientSetWait(DWORD, DWORD) { return TRUE; }
QXCLIENT_API BOOL QX_ClientSetShowMode(DWORD, DWORD) { return TRUE; }
QXCLIENT_API BOOL QX_ClientThrowBFrame(DWORD, DWORD) { return TRUE; }
QXCLIENT_API BOOL QX_ClientCleanBuffer(DWORD, DWORD) { return TRUE; }
QXCLIENT_API BOOL QX_ClientSetDisplayType(DWORD, DWORD) { return TRUE; }
QXCLIENT_API BOOL QX_ClientAudioMode(DWORD) { return TRUE; }
QXCLIENT_API BOOL QX_ClientAudioStopShare(DWORD) { return TRUE; }
QXCLIENT_API BOOL QX_ClientAudioStartShare(DWORD) { return FALSE; }
QXCLIENT_API BOOL QX_ClientSetDecryptCallback(DWORD) { return FALSE; }
QXCLIENT_API BOOL QX_ClientRigisterDrawFun(DWORD, DWORD, DWORD) { return FALSE; }
QXCLIENT_API BOOL QX_ClientSetMR(DWORD, DWORD, DWORD) { return TRUE; }
QXCLIENT_API BOOL QX_ClientSetVideoPara(DWORD, DWORD, DWORD, DWORD, DWORD, DWORD) { return TRUE; }
QXCLIENT_API BOOL QX_ClientGetVideoPara(DWORD, DWORD, DWORD, DWORD, DWORD, DWORD) { return TRUE; }
