// Movira over its own copy of the player engine, built with a port table as large as Movira's: a
// Movira port is the engine port of the same number, so every window of the largest grid plays at
// once. Callbacks go through trampolines that give them Movira's types and user values.
#include <Movira.h>
#include <MoviraCalls.h>

#include <QXPlaySDK.h>
#include <ddraw/ddraw.h>

#include <algorithm>
#include <array>
#include <deque>
#include <optional>
#include <cmath>
#include <span>
#include <string>
#include <atomic>
#include <cstring>
#include <mutex>
#include <vector>

#include <jpeg/jpeg_encoder.h>
#include <mvnet/stream_header.h>
#include <mvnet/watermark.h>
#include <streamfmt/frame_parser.h>
#include <streamfmt/stream_frame.h>
#include <win/files.h>
#include <win/messages.h>

#include <fcntl.h>
#include <unistd.h>

#include "colour.h"
#include "display.h"
#include "file_player.h"
#include "library.h"  // the engine's own state: pictures and the shared sound reach its ports
#include "port_decoder.h"
#include "sound.h"
#include "sound_mix.h"

static_assert(qxplay::kPortCount == kMovikPortCount, "one engine port per Movira port");

namespace movira {
namespace {

constexpr int kAskedStop = 0, kAskedPlay = 1, kAskedPause = 2;

struct Port {
  bool handedOut = false;  // by Movik_GetPort (the file port counts as always available)
  std::atomic<DWORD> lastError{MOVIK_NOERROR};
  std::atomic<MovikDisplayCallBack> display{nullptr};
  std::atomic<MovikDecCallBack> decoded{nullptr};
  std::atomic<MovikDrawFun> draw{nullptr};
  std::atomic<LONG> drawUser{0};
  std::atomic<MovikFileRefCallBack> fileRef{nullptr};
  std::atomic<DWORD> fileRefUser{0};
  std::atomic<DWORD> ddrawDevice{1};
  std::atomic<bool> soundShared{false};
  // The stand-alone player's settings.
  std::atomic<HWND> encWindow{nullptr};
  std::atomic<UINT> encMessage{0};
  std::atomic<uint64_t> lastSize{0};  // width << 32 | height of the last picture told
  std::atomic<BOOL> deflash{0};
  // What the caller last asked of the file: the engine stops a file at its end by itself, while
  // for the caller it still plays (or is paused) there.
  std::atomic<int> asked{0};
  std::atomic<HWND> playWindow{nullptr};
  std::atomic<MovikWatermarkCallBack> watermark{nullptr};
  std::atomic<LONG_PTR> watermarkUser{0};
  std::mutex colourLock;
  int colour[4] = {64, 64, 64, 64};  // brightness, contrast, saturation, hue
  uint64_t adjustedHash = 0;         // of the last picture the colour was applied to
  // Watermarks taken out of the stream, handed to the callback as their pictures are shown; for
  // a file, every watermark of the file with the number of video frames before it.
  std::mutex watermarkLock;
  std::deque<mvnet::WatermarkRecord> pendingMarks;
  std::vector<std::pair<uint32_t, mvnet::WatermarkRecord>> fileMarks;
  size_t fileMarkShown = SIZE_MAX;
};

void writeOut(const uint8_t* block) { qxplay::lib().soundOut.write(block); }

struct Library {
  std::mutex m;          // hand-out
  std::mutex soundLock;  // the sound calls, one at a time
  std::array<Port, kMovikPortCount> ports;
  std::atomic<LONG> displayDevices{0};
  std::atomic<int> sharing{0};  // ports in the shared sound
  SoundMixer mixer{writeOut};
};

Library& lib() {
  static Library* l = new Library;  // outlives callers' static destruction
  return *l;
}

bool validPort(LONG port) { return port >= 0 && port < kMovikPortCount; }

// The tests' observer of the position calls (MoviraCalls.h); without one a call costs one load.
std::atomic<MovikCallObserver> gObserver{nullptr};
std::atomic<void*> gObserverUser{nullptr};

BOOL observed(const char* name, LONG port, BOOL ok, std::initializer_list<double> args = {}) {
  if (MovikCallObserver o = gObserver.load(std::memory_order_acquire)) {
    MOVIK_CALL call{name, port, {0, 0}, 0, ok};
    for (double a : args)
      if (call.argCount < 2) call.args[call.argCount++] = a;
    o(&call, gObserverUser.load(std::memory_order_acquire));
  }
  return ok;
}

BOOL fail(LONG port, DWORD error) {
  if (validPort(port)) lib().ports[port].lastError = error;
  return FALSE;
}

// A port the caller may use: handed out, or the file port. Sets the error otherwise.
bool usable(LONG port) {
  if (!validPort(port)) return fail(port, MOVIK_PARA_OVER), false;
  if (port == kMovikFilePort) return true;
  std::lock_guard lk(lib().m);
  if (!lib().ports[port].handedOut) return fail(port, MOVIK_ORDER_ERROR), false;
  return true;
}

// While any port shares the sound, every sounding port's blocks are mixed.
void audioOut(LONG port, const uint8_t* block) {
  if (lib().sharing.load() > 0)
    lib().mixer.add(port, block);
  else
    writeOut(block);
}

uint64_t hashOf(const uint8_t* data, size_t n) {
  uint64_t h = 1469598103934665603ull;
  for (size_t i = 0; i < n; ++i) h = (h ^ data[i]) * 1099511628211ull;
  return h;
}

// The port's colour settings on the picture about to be shown, in place (64 everywhere leaves it
// as decoded). A redraw presents the same picture again: it is recognised by its hash and not
// adjusted twice.
void applyColour(LONG port, Port& mp, qxplay::PortRecord& p) {
  int c[4];
  {
    std::lock_guard g(mp.colourLock);
    std::copy(std::begin(mp.colour), std::end(mp.colour), c);
  }
  if (c[0] == 64 && c[1] == 64 && c[2] == 64 && c[3] == 64) return;
  // The adjusted picture is the one shown: it is packed for the change.
  if (!qxplay::packPicture(port)) return;  // false: no picture of width x height is held
  const size_t luma = size_t{p.width} * p.height, bytes = luma * 3 / 2;
  if (hashOf(p.picture, bytes) == mp.adjustedHash) return;
  uint8_t y[256];
  for (int v = 0; v < 256; ++v) y[v] = static_cast<uint8_t>(std::clamp((v - 128) * c[1] / 64 + 128 + (c[0] - 64) * 2, 0, 255));
  for (size_t i = 0; i < luma; ++i) p.picture[i] = y[p.picture[i]];
  // Hue turns the colour plane by up to a quarter turn either way; saturation scales it.
  const double angle = (c[3] - 64) * 3.14159265358979 / 128.0;
  const int cs = static_cast<int>(std::lround(std::cos(angle) * c[2] * 16)), sn = static_cast<int>(std::lround(std::sin(angle) * c[2] * 16));
  uint8_t* cb = p.picture + luma;
  uint8_t* cr = cb + luma / 4;
  for (size_t i = 0; i < luma / 4; ++i) {
    const int u = cb[i] - 128, v = cr[i] - 128;
    cb[i] = static_cast<uint8_t>(std::clamp(128 + (u * cs - v * sn) / 1024, 0, 255));
    cr[i] = static_cast<uint8_t>(std::clamp(128 + (u * sn + v * cs) / 1024, 0, 255));
  }
  mp.adjustedHash = hashOf(p.picture, bytes);
}

// The watermark that belongs to the picture about to be shown, if any, to the callback.
void handOverWatermark(LONG port, Port& mp, const qxplay::PortRecord& p) {
  MovikWatermarkCallBack cb = mp.watermark.load();
  if (cb == nullptr) return;
  std::optional<mvnet::WatermarkRecord> mark;
  {
    std::lock_guard g(mp.watermarkLock);
    if (!mp.pendingMarks.empty()) {
      mark = mp.pendingMarks.front();
      mp.pendingMarks.pop_front();
    } else if (!mp.fileMarks.empty()) {
      // The last watermark at or before the shown frame, once each time it changes.
      const uint32_t shown = p.playedFrames;
      size_t at = SIZE_MAX;
      for (size_t i = 0; i < mp.fileMarks.size() && mp.fileMarks[i].first <= shown; ++i) at = i;
      if (at != SIZE_MAX && at != mp.fileMarkShown) {
        mark = mp.fileMarks[at].second;
        mp.fileMarkShown = at;
      }
    }
  }
  if (!mark) return;
  mvnet::WatermarkRecord record = *mark;
  void* info[1] = {&record};  // the callback's info starts with a pointer to the record
  cb(port, info, mp.watermarkUser.load());
}

// Every picture a port decodes for showing gets the port's colour settings and goes to its
// display callback, in planar 4:2:0; a new picture size is told to the window asking for it.
void onPicture(LONG port) {
  if (!validPort(port)) return;
  Port& mp = lib().ports[port];
  qxplay::PortRecord& p = qxplay::portOf(port);
  applyColour(port, mp, p);
  handOverWatermark(port, mp, p);
  if (HWND w = mp.encWindow.load()) {
    const uint64_t size = uint64_t{p.width} << 32 | p.height;
    if (mp.lastSize.exchange(size) != size) PostMessage(w, mp.encMessage.load(), static_cast<WPARAM>(port), 0);
  }
  MovikDisplayCallBack cb = mp.display.load();
  if (!cb || !qxplay::packPicture(port)) return;
  const size_t bytes = size_t{p.width} * p.height * 3 / 2;
  cb(port, reinterpret_cast<char*>(p.picture), static_cast<LONG>(bytes), static_cast<LONG>(p.width),
     static_cast<LONG>(p.height), p.videoStamp, QXPLAY_T_YV12, 0);
}

void CALLBACK onDecoded(LONG port, char* buffer, LONG size, DEC_FRAME_INFO* info, LONG a, LONG b) {
  if (!validPort(port) || !info) return;
  MOVIK_FRAME_INFO mi{info->width, info->height, info->stamp, info->type,
                      info->type == QXPLAY_T_AUDIO16 ? info->rate.sampleRate
                                                     : static_cast<LONG>(info->rate.frameRate)};
  if (auto cb = lib().ports[port].decoded.load()) cb(port, buffer, size, &mi, a, b);
}

void CALLBACK onDraw(LONG port, HDC dc, LONG_PTR) {
  if (!validPort(port)) return;
  const Port& p = lib().ports[port];
  if (auto cb = p.draw.load()) cb(port, dc, p.drawUser.load());
}

void CALLBACK onFileRef(LONG port, DWORD_PTR) {
  if (!validPort(port)) return;
  const Port& p = lib().ports[port];
  if (auto cb = p.fileRef.load()) cb(port, p.fileRefUser.load());
}

// Result of an engine call, its failure kept as the port's last error.
BOOL result(LONG port, BOOL ok) {
  lib().ports[port].lastError = ok ? MOVIK_NOERROR : QXPlay_GetLastError(port);
  return ok ? TRUE : FALSE;
}

template <class F>
BOOL forward(LONG port, F&& call) {
  if (!usable(port)) return FALSE;
  return result(port, call(port));
}

// Takes the port out of the shared sound; the output closes when no port sounds any more.
// Under soundLock.
bool leaveShare(LONG port) {
  Port& p = lib().ports[port];
  if (!p.soundShared.exchange(false)) return false;
  qxplay::portOf(port).soundOn = 0;
  qxplay::sideOf(port).soundSelected = 0;
  lib().mixer.flush();
  if (--lib().sharing == 0) {
    bool anySounding = false;
    for (LONG i = 0; i < kMovikPortCount && !anySounding; ++i) anySounding = qxplay::portOf(i).soundOn != 0;
    if (!anySounding) QXPlay_StopSound();
  }
  return true;
}

void endShares() {
  for (LONG i = 0; i < kMovikPortCount; ++i) lib().ports[i].soundShared = false;
  lib().sharing = 0;
  lib().mixer.clear();
}

// Stops and closes what the port still holds and forgets its callbacks.
void release(LONG port) {
  {
    std::lock_guard s(lib().soundLock);
    leaveShare(port);
  }
  QXPlay_SetDisplayCallBack(port, nullptr);
  QXPlay_SetDecCallBack(port, nullptr);
  QXPlay_RigisterDrawFun(port, nullptr, 0);
  QXPlay_SetFileRefCallBack(port, nullptr, 0);
  QXPlay_Stop(port);
  QXPlay_CloseStream(port);
  QXPlay_CloseFile(port);
  Port& p = lib().ports[port];
  p.display = nullptr;
  p.decoded = nullptr;
  p.draw = nullptr;
  p.fileRef = nullptr;
  p.ddrawDevice = 1;
  p.encWindow = nullptr;
  p.lastSize = 0;
  p.deflash = 0;
  p.asked = kAskedStop;
  p.playWindow = nullptr;
  p.watermark = nullptr;
  {
    std::lock_guard w(p.watermarkLock);
    p.pendingMarks.clear();
    p.fileMarks.clear();
    p.fileMarkShown = SIZE_MAX;
  }
  std::lock_guard c(p.colourLock);
  std::fill(std::begin(p.colour), std::end(p.colour), 64);
}

// The port's shown picture, copied under its lock; false when it has none.
bool copyPicture(LONG port, std::vector<uint8_t>& out, int& width, int& height) {
  const qxplay::PortRecord& p = qxplay::portOf(port);
  std::lock_guard g(qxplay::sideOf(port).portLock);
  if (!qxplay::packPicture(port)) return false;
  const size_t bytes = size_t{p.width} * p.height * 3 / 2;
  out.assign(p.picture, p.picture + bytes);
  width = static_cast<int>(p.width);
  height = static_cast<int>(p.height);
  return true;
}

// A file the engine stopped at its end by itself, while its caller still plays or pauses it: it
// holds its last picture and the whole file counts as played.
bool atItsEnd(LONG port) {
  if (!validPort(port)) return false;
  const qxplay::PortRecord& p = qxplay::portOf(port);
  return lib().ports[port].asked.load() != kAskedStop && p.fileOpen && p.streamMode == qxplay::kFileMode &&
         p.playState.load() == qxplay::kStopped;
}

// Starts a file at its end again, paused when its caller had paused it (or `paused`), and runs
// the move that puts it where the caller asked. All of it under the port's lock, so the play
// thread shows nothing of the file's start before the move.
template <class Move>
BOOL moveFromTheEnd(LONG port, bool paused, Move&& move) {
  qxplay::stopPlayThread(port);  // joins the thread that played the file to its end
  std::lock_guard g(qxplay::sideOf(port).portLock);
  Port& mp = lib().ports[port];
  qxplay::PortRecord& p = qxplay::portOf(port);
  // It goes on as from a play that never ended: at the speed it ended at, its time counted from
  // the same first picture, and with no key frame awaited (the move decodes up to the frame).
  const auto speed = p.speedIndex;
  const auto base = p.playedBase;
  if (!QXPlay_Play(port, mp.playWindow.load())) return FALSE;
  p.speedIndex = speed;
  p.needKeyFrame = 0;
  p.firstAnchor = 0;
  p.playedBase = base;
  if (paused || mp.asked.load() == kAskedPause) {
    QXPlay_Pause(port, 1);
    mp.asked = kAskedPause;
  }
  return move();
}

// A move of a file's position: at the file's end it starts the file again from there.
template <class Move>
BOOL moveFile(LONG port, Move&& move) {
  if (!atItsEnd(port)) return move();
  return moveFromTheEnd(port, false, move);
}

}  // namespace
}  // namespace movira

using namespace movira;

MOVIK_API BOOL Movik_GetPort(LONG* port) {
  if (!port) return FALSE;
  std::lock_guard lk(lib().m);
  for (LONG i = 0; i < kMovikPortCount; ++i) {
    if (i == kMovikFilePort || lib().ports[i].handedOut) continue;
    lib().ports[i].handedOut = true;
    lib().ports[i].lastError = MOVIK_NOERROR;
    *port = i;
    return TRUE;
  }
  *port = -1;
  return FALSE;
}

MOVIK_API BOOL Movik_FreePort(LONG port) {
  if (!validPort(port) || port == kMovikFilePort) return fail(port, MOVIK_PARA_OVER);
  if (!usable(port)) return FALSE;
  release(port);
  std::lock_guard lk(lib().m);
  lib().ports[port].handedOut = false;
  lib().ports[port].lastError = MOVIK_NOERROR;
  return TRUE;
}

MOVIK_API DWORD Movik_GetLastError(LONG port) {
  return validPort(port) ? lib().ports[port].lastError.load() : MOVIK_PARA_OVER;
}

MOVIK_API DWORD Movik_GetSdkVersion() { return QXPlay_GetSdkVersion(); }

MOVIK_API BOOL Movik_SetStreamOpenMode(LONG port, DWORD mode) {
  return forward(port, [&](LONG q) { return QXPlay_SetStreamOpenMode(q, mode); });
}
MOVIK_API BOOL Movik_OpenStream(LONG port, BYTE* header, DWORD headerLength, DWORD poolSize) {
  return forward(port, [&](LONG q) { return QXPlay_OpenStream(q, header, headerLength, poolSize); });
}
// Feeds stream bytes to the engine with the watermark frames taken out (the engine's stream
// mode 0 would keep a kind it does not know at the head of its buffer and stop); each watermark
// waits for the next picture shown.
BOOL inputWithoutWatermarks(LONG port, BYTE* data, DWORD length) {
  if (data == nullptr || length == 0) return QXPlay_InputData(port, data, length);
  std::span<const uint8_t> in(data, length);
  std::vector<uint8_t> rest;
  bool found = false;
  size_t copied = 0, at = 0;
  while (at + 16 <= in.size()) {
    if (auto mark = mvnet::readWatermarkFrame(in.subspan(at))) {
      if (!found) rest.reserve(in.size());
      found = true;
      rest.insert(rest.end(), in.begin() + static_cast<ptrdiff_t>(copied), in.begin() + static_cast<ptrdiff_t>(at));
      at += 16 + mvnet::kWatermarkRecordSize;
      copied = at;
      Port& mp = lib().ports[port];
      std::lock_guard g(mp.watermarkLock);
      if (mp.pendingMarks.size() < 64) mp.pendingMarks.push_back(*mark);
      continue;
    }
    streamfmt::FrameHeader h;
    if (!streamfmt::readFrameHeader(in.subspan(at), h)) break;  // not at a frame: passed on whole
    at += h.frameSize();
  }
  if (!found) return QXPlay_InputData(port, data, length);
  rest.insert(rest.end(), in.begin() + static_cast<ptrdiff_t>(copied), in.end());
  if (rest.empty()) return TRUE;
  return QXPlay_InputData(port, rest.data(), static_cast<DWORD>(rest.size()));
}

MOVIK_API BOOL Movik_InputData(LONG port, BYTE* data, DWORD length) {
  return forward(port, [&](LONG q) { return inputWithoutWatermarks(q, data, length); });
}
// The second data kind of the network library's callback carries the same StreamFrames.
MOVIK_API BOOL Movik_InputVideoData(LONG port, BYTE* data, DWORD length) {
  return forward(port, [&](LONG q) { return inputWithoutWatermarks(q, data, length); });
}
MOVIK_API BOOL Movik_CloseStream(LONG port) {
  return forward(port, [&](LONG q) { return QXPlay_CloseStream(q); });
}
// The display buffer counts for files read ahead; a live stream plays from its pool, so once a
// stream or file is open the call changes nothing and still succeeds (callers set it after
// Movik_Play).
MOVIK_API BOOL Movik_SetDisplayBuf(LONG port, DWORD frames) {
  if (!usable(port)) return FALSE;
  QXPlay_SetDisplayBuf(port, frames);
  lib().ports[port].lastError = MOVIK_NOERROR;
  return TRUE;
}
MOVIK_API BOOL Movik_SetOverlayMode(LONG port, BOOL overlay, COLORREF colorKey) {
  return forward(port, [&](LONG q) { return QXPlay_SetOverlayMode(q, overlay, colorKey); });
}
MOVIK_API BOOL Movik_ThrowBFrameNum(LONG port, DWORD count) {
  return forward(port, [&](LONG q) { return QXPlay_ThrowBFrameNum(q, count); });
}
// A file at its end plays on there, in the same window: it holds its last picture (a move or a
// stop and play starts it again).
MOVIK_API BOOL Movik_Play(LONG port, HWND window) {
  return forward(port, [&](LONG q) {
    if (atItsEnd(q) && window == lib().ports[q].playWindow.load()) {
      lib().ports[q].asked = kAskedPlay;
      return TRUE;
    }
    const BOOL ok = QXPlay_Play(q, window);
    if (ok) {
      lib().ports[q].playWindow = window;
      lib().ports[q].asked = kAskedPlay;
    }
    return ok;
  });
}
MOVIK_API BOOL Movik_Stop(LONG port) {
  return forward(port, [&](LONG q) {
    lib().ports[q].asked = kAskedStop;
    return QXPlay_Stop(q);
  });
}
MOVIK_API BOOL Movik_Pause(LONG port, DWORD pause) {
  return forward(port, [&](LONG q) {
    const BOOL ok = QXPlay_Pause(q, pause);
    Port& mp = lib().ports[q];
    if (ok && mp.asked.load() != kAskedStop) mp.asked = pause ? kAskedPause : kAskedPlay;
    return ok;
  });
}
// Shows the picture held again, with the display regions as they are now: paused, or at a file's
// end (where the engine has stopped by itself and would refuse).
BOOL refresh(LONG port) {
  if (!atItsEnd(port)) return QXPlay_RefreshPlay(port);
  qxplay::presentPicture(port);
  return TRUE;
}
MOVIK_API BOOL Movik_RefreshPlay(LONG port) { return forward(port, refresh); }

MOVIK_API BOOL Movik_SetFileRefCallBack(LONG port, MovikFileRefCallBack callback, DWORD user) {
  if (!usable(port)) return FALSE;
  lib().ports[port].fileRefUser = user;
  lib().ports[port].fileRef = callback;
  return result(port, QXPlay_SetFileRefCallBack(port, callback ? onFileRef : nullptr, 0));
}
// Our recordings start with the 40-byte stream header, or (cut or written by the card) with a
// frame header; anything else is refused at once, so a caller can hand it to another player.
bool isOurRecording(const char* path) {
  const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  uint8_t head[mvnet::kStreamHeaderSize];
  size_t got = 0;
  while (got < sizeof head) {
    const ssize_t n = ::read(fd, head + got, sizeof head - got);
    if (n <= 0) break;
    got += static_cast<size_t>(n);
  }
  ::close(fd);
  mvnet::StreamHeader sh;
  if (mvnet::readStreamHeader(std::span<const uint8_t>(head, got), &sh)) return true;
  streamfmt::FrameHeader fh;
  return streamfmt::readFrameHeader(std::span<const uint8_t>(head, got), fh) && streamfmt::isKnownFrame(fh);
}

// The watermarks of a recording, each with the number of video frames before it. Frames are
// walked by their headers (every length checked against the file); the walk ends at the first
// place that is not a frame.
std::vector<std::pair<uint32_t, mvnet::WatermarkRecord>> fileWatermarks(const char* path) {
  std::vector<std::pair<uint32_t, mvnet::WatermarkRecord>> marks;
  const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return marks;
  uint8_t head[mvnet::kStreamHeaderSize];
  mvnet::StreamHeader sh;
  off_t at = ::pread(fd, head, sizeof head, 0) == static_cast<ssize_t>(sizeof head) &&
                     mvnet::readStreamHeader(std::span<const uint8_t>(head, sizeof head), &sh)
                 ? static_cast<off_t>(mvnet::kStreamHeaderSize)
                 : 0;
  uint32_t videoFrames = 0;
  uint8_t frame[16 + mvnet::kWatermarkRecordSize];
  for (int guard = 0; guard < 10000000; ++guard) {
    const ssize_t n = ::pread(fd, frame, sizeof frame, at);
    streamfmt::FrameHeader h;
    if (n < 16 || !streamfmt::readFrameHeader(std::span<const uint8_t>(frame, static_cast<size_t>(n)), h)) break;
    if (auto mark = mvnet::readWatermarkFrame(std::span<const uint8_t>(frame, static_cast<size_t>(n))))
      marks.emplace_back(videoFrames, *mark);
    else if (h.mediaKind() == static_cast<uint8_t>(streamfmt::MediaKind::Video))
      ++videoFrames;
    at += static_cast<off_t>(h.frameSize());
  }
  ::close(fd);
  return marks;
}

MOVIK_API BOOL Movik_OpenFile(LONG port, char* path) {
  if (!usable(port)) return FALSE;
  lib().ports[port].asked = kAskedStop;
  // Callers name files as on Windows ("C:\..."); a name outside the drive table is refused like
  // a file that is not ours.
  const std::optional<std::string> host = path ? win::toHostPath(path) : std::nullopt;
  if (!host || !isOurRecording(host->c_str())) return fail(port, MOVIK_NOT_SUPPORT);
  const BOOL ok = QXPlay_OpenFile(port, path);
  if (ok) {
    auto marks = fileWatermarks(host->c_str());
    Port& mp = lib().ports[port];
    {
      std::lock_guard g(mp.watermarkLock);
      mp.pendingMarks.clear();
      mp.fileMarks = std::move(marks);
      mp.fileMarkShown = SIZE_MAX;
    }
    if (!mp.fileMarks.empty()) qxplay::setPictureHook(onPicture);
  }
  return result(port, ok);
}
MOVIK_API BOOL Movik_CloseFile(LONG port) {
  if (!usable(port)) return FALSE;
  lib().ports[port].asked = kAskedStop;
  {
    Port& mp = lib().ports[port];
    std::lock_guard g(mp.watermarkLock);
    mp.fileMarks.clear();
    mp.fileMarkShown = SIZE_MAX;
  }
  const BOOL ok = QXPlay_CloseFile(port);
  if (ok) {
    // Its display regions go with the file (a window closed after it cannot turn its region off
    // any more): the next file shows whole, and nowhere else.
    qxplay::PortRecord& p = qxplay::portOf(port);
    std::lock_guard g(qxplay::lib().displayLock);
    for (qxplay::DisplayRegion& r : p.regions) {
      r.enabled = 0;
      r.window = nullptr;
    }
  }
  return result(port, ok);
}
// Seconds, rounded up: a file with any length to play is not taken for an empty one.
MOVIK_API DWORD Movik_GetFileTime(LONG port) {
  if (!usable(port)) return 0;
  const DWORD ms = QXPlay_GetFileTime(port);
  return ms / 1000 + (ms % 1000 != 0 ? 1 : 0);
}
MOVIK_API BOOL Movik_Fast(LONG port) {
  return forward(port, [&](LONG q) { return QXPlay_Fast(q); });
}
MOVIK_API BOOL Movik_Slow(LONG port) {
  return forward(port, [&](LONG q) { return QXPlay_Slow(q); });
}
// A step leaves the port paused on the frame it shows: a playing port is paused first (the player
// below steps only a paused one), as callers that step from play expect.
MOVIK_API BOOL Movik_OneByOne(LONG port) {
  return observed("Movik_OneByOne", port, forward(port, [&](LONG q) {
                    QXPlay_Pause(q, 1);
                    const BOOL ok = QXPlay_OneByOne(q);
                    if (ok && lib().ports[q].asked.load() != kAskedStop) lib().ports[q].asked = kAskedPause;
                    return ok;
                  }));
}
// At the file's end the step back starts from its last picture: the file is started again,
// paused, at the frame count it had played.
MOVIK_API BOOL Movik_OneByOneBack(LONG port) {
  return observed("Movik_OneByOneBack", port, forward(port, [&](LONG q) {
                    auto back = [&] {
                      QXPlay_Pause(q, 1);
                      const BOOL ok = QXPlay_OneByOneBack(q);
                      if (ok && lib().ports[q].asked.load() != kAskedStop) lib().ports[q].asked = kAskedPause;
                      return ok;
                    };
                    if (!atItsEnd(q) || !qxplay::portOf(q).indexComplete) return back();
                    const DWORD played = qxplay::portOf(q).playedFrames;
                    return moveFromTheEnd(q, true, [&] { return QXPlay_SetCurrentFrameNum(q, played) && back(); });
                  }));
}
// The player's position counts the file's head too, so past the last frame it runs a little over
// 1; callers wait for 1 itself to know the end.
MOVIK_API float Movik_GetPlayPos(LONG port) {
  return usable(port) ? std::min(QXPlay_GetPlayPos(port), 1.0f) : 0.0f;
}
// Whole seconds played.
// Whole seconds played; at the file's end, the whole file.
MOVIK_API DWORD Movik_GetPlayedTime(LONG port) {
  if (!usable(port)) return 0;
  if (atItsEnd(port)) return Movik_GetFileTime(port);
  return QXPlay_GetPlayedTime(port) / 1000;
}
MOVIK_API BOOL Movik_SetPlayedTimeEx(LONG port, DWORD milliseconds) {
  return observed("Movik_SetPlayedTimeEx", port, forward(port, [&](LONG q) {
                    // A time past the end is refused before a file at its end is started again.
                    if (milliseconds > qxplay::portOf(q).fileTime) return QXPlay_SetPlayedTimeEx(q, milliseconds);
                    return moveFile(q, [&] { return QXPlay_SetPlayedTimeEx(q, milliseconds); });
                  }),
                  {double(milliseconds)});
}

MOVIK_API BOOL Movik_PlaySound(LONG port) {
  if (!usable(port)) return FALSE;
  std::lock_guard s(lib().soundLock);
  endShares();
  return result(port, QXPlay_PlaySound(port));
}
MOVIK_API BOOL Movik_StopSound() {
  std::lock_guard s(lib().soundLock);
  endShares();
  return QXPlay_StopSound();
}
MOVIK_API BOOL Movik_PlaySoundShare(LONG port) {
  if (!usable(port)) return FALSE;
  std::lock_guard s(lib().soundLock);
  qxplay::setAudioOutHook(audioOut);
  Port& p = lib().ports[port];
  if (p.soundShared) return result(port, TRUE);
  // The first sounding port opens the output (and silences any port that had it alone).
  if (lib().sharing == 0 && !QXPlay_PlaySound(port)) return result(port, FALSE);
  p.soundShared = true;
  ++lib().sharing;
  qxplay::sideOf(port).soundSelected = 1;
  qxplay::portOf(port).soundOn = 1;
  return result(port, TRUE);
}
MOVIK_API BOOL Movik_StopSoundShare(LONG port) {
  if (!usable(port)) return FALSE;
  std::lock_guard s(lib().soundLock);
  if (!leaveShare(port)) return fail(port, MOVIK_ORDER_ERROR);
  return result(port, TRUE);
}
MOVIK_API BOOL Movik_SetVolume(LONG port, WORD volume) {
  // The engine's device volume runs 0..10000.
  const DWORD v = static_cast<DWORD>(volume) * 10000u / 0xFFFFu;
  return forward(port, [&](LONG q) { return QXPlay_SetVolume(q, v); });
}

MOVIK_API BOOL Movik_SetDisplayCallBack(LONG port, MovikDisplayCallBack callback) {
  if (!usable(port)) return FALSE;
  qxplay::setPictureHook(onPicture);
  lib().ports[port].display = callback;
  lib().ports[port].lastError = MOVIK_NOERROR;
  return TRUE;
}
MOVIK_API BOOL Movik_SetDecCallBack(LONG port, MovikDecCallBack callback) {
  if (!usable(port)) return FALSE;
  lib().ports[port].decoded = callback;
  return result(port, QXPlay_SetDecCallBack(port, callback ? onDecoded : nullptr));
}
MOVIK_API BOOL Movik_RigisterDrawFun(LONG port, MovikDrawFun callback, LONG user) {
  if (!usable(port)) return FALSE;
  lib().ports[port].drawUser = user;
  lib().ports[port].draw = callback;
  return result(port, QXPlay_RigisterDrawFun(port, callback ? onDraw : nullptr, 0));
}
MOVIK_API BOOL Movik_ConvertToBmpFile(char* picture, LONG size, LONG width, LONG height,
                                      LONG type, char* fileName) {
  return QXPlay_ConvertToBmpFile(picture, size, width, height, type, fileName);
}

MOVIK_API BOOL Movik_InitDDrawDevice() {
  lib().displayDevices = ddraw::displayDeviceCount();
  return lib().displayDevices > 0 ? TRUE : FALSE;
}
MOVIK_API LONG Movik_GetDDrawDeviceTotalNums() { return lib().displayDevices; }
// Device 0 is the primary display, like device 1 (callers number their devices from either).
MOVIK_API BOOL Movik_SetDDrawDevice(LONG port, DWORD device) {
  if (!usable(port)) return FALSE;
  if (device == 0) device = 1;
  if (device > static_cast<DWORD>(std::max<LONG>(lib().displayDevices.load(), 1)))
    return fail(port, MOVIK_PARA_OVER);
  // The engine shows on the one simulated adapter; the choice is kept for the port.
  lib().ports[port].ddrawDevice = device;
  lib().ports[port].lastError = MOVIK_NOERROR;
  return TRUE;
}

// ---- Further calls of the stand-alone player ----

MOVIK_API BOOL Movik_SetTimerType(LONG port, DWORD type, DWORD reserved) {
  return forward(port, [&](LONG q) { return QXPlay_SetTimerType(q, type, reserved); });
}
MOVIK_API BOOL Movik_GetTimerType(LONG port, DWORD* type, DWORD* reserved) {
  return forward(port, [&](LONG q) { return QXPlay_GetTimerType(q, type, reserved); });
}
MOVIK_API BOOL Movik_SetEncChangeMsg(LONG port, HWND window, UINT message) {
  if (!usable(port)) return FALSE;
  qxplay::setPictureHook(onPicture);
  lib().ports[port].encMessage = message;
  lib().ports[port].lastSize = 0;
  lib().ports[port].encWindow = window;
  return result(port, TRUE);
}
MOVIK_API BOOL Movik_SetPicQuality(LONG port, BOOL highQuality) {
  return forward(port, [&](LONG q) { return QXPlay_SetPicQuality(q, highQuality); });
}
MOVIK_API BOOL Movik_GetPictureQuality(LONG port, BOOL* highQuality) {
  return forward(port, [&](LONG q) { return QXPlay_GetPictureQuality(q, highQuality); });
}
MOVIK_API BOOL Movik_SetDeflash(LONG port, BOOL on) {
  if (!usable(port)) return FALSE;
  lib().ports[port].deflash = on ? 1 : 0;
  return result(port, TRUE);
}
MOVIK_API BOOL Movik_SetFileEndMsg(LONG port, HWND window, UINT message) {
  return forward(port, [&](LONG q) { return QXPlay_SetFileEndMsg(q, window, message); });
}
MOVIK_API DWORD Movik_GetFileTotalFrames(LONG port) { return usable(port) ? QXPlay_GetFileTotalFrames(port) : 0; }
MOVIK_API BOOL Movik_GetPictureSize(LONG port, LONG* width, LONG* height) {
  return forward(port, [&](LONG q) { return QXPlay_GetPictureSize(q, width, height); });
}
// Frames are numbered from 0: the last of a file's n frames is n - 1, and a larger number is
// refused (the engine below would take n, a place after the last picture).
BOOL setCurrentFrame(LONG port, DWORD frame) {
  if (!usable(port)) return FALSE;
  // Without the index the engine refuses anyway (and its count may still grow).
  if (qxplay::portOf(port).indexComplete && frame >= QXPlay_GetFileTotalFrames(port)) return fail(port, MOVIK_PARA_OVER);
  if (!qxplay::portOf(port).indexComplete) return result(port, QXPlay_SetCurrentFrameNum(port, frame));
  return result(port, moveFile(port, [&] { return QXPlay_SetCurrentFrameNum(port, frame); }));
}
MOVIK_API BOOL Movik_SetCurrentFrameNum(LONG port, DWORD frame) {
  return observed("Movik_SetCurrentFrameNum", port, setCurrentFrame(port, frame), {double(frame)});
}
// At the file's end, every frame it played.
MOVIK_API DWORD Movik_GetCurrentFrameNum(LONG port) {
  if (!usable(port)) return 0;
  if (atItsEnd(port)) return qxplay::portOf(port).playedFrames;
  return QXPlay_GetCurrentFrameNum(port);
}
MOVIK_API BOOL Movik_SetPlayPos(LONG port, float position) {
  return observed("Movik_SetPlayPos", port, forward(port, [&](LONG q) {
                    // Refused as the engine refuses it, before a file at its end is started again.
                    if (!(position >= 0.0f && position <= 1.0f) || !qxplay::portOf(q).indexComplete)
                      return QXPlay_SetPlayPos(q, position);
                    return moveFile(q, [&] { return QXPlay_SetPlayPos(q, position); });
                  }),
                  {double(position)});
}
MOVIK_API BOOL Movik_SetCheckWatermarkCallBack(LONG port, MovikWatermarkCallBack callback, LONG_PTR user) {
  if (!usable(port)) return FALSE;
  qxplay::setPictureHook(onPicture);
  lib().ports[port].watermarkUser = user;
  lib().ports[port].watermark = callback;
  return result(port, TRUE);
}

MOVIK_API BOOL Movik_GetBMP(LONG port, BYTE* buffer, DWORD size, DWORD* count) {
  if (!usable(port)) return FALSE;
  if (!buffer || !count) return fail(port, MOVIK_PARA_OVER);
  std::vector<uint8_t> picture;
  int w = 0, h = 0;
  if (!copyPicture(port, picture, w, h)) return fail(port, MOVIK_ORDER_ERROR);
  const uint32_t row = (static_cast<uint32_t>(w) * 3 + 3) & ~3u, image = row * static_cast<uint32_t>(h);
  const uint32_t total = 54 + image;
  if (total > size) return fail(port, MOVIK_PARA_OVER);
  std::vector<uint8_t> rgb(image);
  if (!qxplay::convertToRgb(rgb.data(), static_cast<int>(row), picture.data(), w, h, 24)) return fail(port, MOVIK_NOT_SUPPORT);
  gdi::writeBitmapHeader24(buffer, w, h, row);
  for (int y = 0; y < h; ++y)  // bottom-up
    std::memcpy(buffer + 54 + static_cast<size_t>(h - 1 - y) * row, rgb.data() + static_cast<size_t>(y) * row, row);
  *count = total;
  return result(port, TRUE);
}

MOVIK_API BOOL Movik_GetJPEG(LONG port, BYTE* buffer, DWORD size, DWORD* count) {
  if (!usable(port)) return FALSE;
  if (!buffer || !count) return fail(port, MOVIK_PARA_OVER);
  std::vector<uint8_t> picture;
  int w = 0, h = 0;
  if (!copyPicture(port, picture, w, h)) return fail(port, MOVIK_ORDER_ERROR);
  const size_t n = jpeg::EncodeJpegMemory(buffer, size, picture.data(), w, h, 80);
  if (n == 0) return fail(port, MOVIK_PARA_OVER);
  *count = static_cast<DWORD>(n);
  return result(port, TRUE);
}

MOVIK_API BOOL Movik_SetDisplayRegion(LONG port, DWORD region, RECT* rect, HWND window, BOOL enable) {
  return forward(port, [&](LONG q) { return QXPlay_SetDisplayRegion(q, region, rect, window, enable); });
}
MOVIK_API BOOL Movik_GetDisplayRegion(LONG port, DWORD region, RECT* rect, HWND* window, BOOL* enable) {
  if (!usable(port)) return FALSE;
  if (region >= static_cast<DWORD>(qxplay::kRegionCount)) return fail(port, MOVIK_PARA_OVER);
  const qxplay::PortRecord& p = qxplay::portOf(port);
  std::lock_guard g(qxplay::lib().displayLock);
  const qxplay::DisplayRegion& r = p.regions[region];
  if (rect) *rect = RECT{r.left, r.top, r.right, r.bottom};
  if (window) *window = region == 0 ? p.playWindow : r.window;
  if (enable) *enable = r.enabled != 0 ? TRUE : FALSE;
  return result(port, TRUE);
}
MOVIK_API BOOL Movik_RefreshPlayEx(LONG port, DWORD region) {
  return forward(port, [&](LONG q) { return atItsEnd(q) ? refresh(q) : QXPlay_RefreshPlayEx(q, region); });
}
// Kinds 1 and 2 empty the stream's source buffer (the stream then looks for the next frame);
// kinds 3 and 4 are the frames read ahead of a file, which the reader refills from the file at
// once, so dropping them would only lose pictures: they stay.
MOVIK_API BOOL Movik_ResetBuffer(LONG port, DWORD kind) {
  if (!usable(port)) return FALSE;
  if (kind < 1 || kind > 4) return fail(port, MOVIK_PARA_OVER);
  const qxplay::PortRecord& p = qxplay::portOf(port);
  if ((kind == 1 || kind == 2) && p.streamOpen) {
    if (p.streamMode == qxplay::kStreamMode1) QXPlay_ResetSourceBufFlag(port);
    else QXPlay_ResetSourceBuffer(port);
  }
  return result(port, TRUE);
}
MOVIK_API BOOL Movik_SetDisplayType(LONG port, LONG type) {
  return forward(port, [&](LONG q) { return QXPlay_SetDisplayType(q, type); });
}
// The colour settings of the port, applied to every picture it shows.
MOVIK_API BOOL Movik_GetColor(LONG port, DWORD, int* brightness, int* contrast, int* saturation, int* hue) {
  if (!usable(port)) return FALSE;
  Port& p = lib().ports[port];
  std::lock_guard c(p.colourLock);
  if (brightness) *brightness = p.colour[0];
  if (contrast) *contrast = p.colour[1];
  if (saturation) *saturation = p.colour[2];
  if (hue) *hue = p.colour[3];
  return result(port, TRUE);
}
MOVIK_API BOOL Movik_SetColor(LONG port, DWORD, int brightness, int contrast, int saturation, int hue) {
  if (!usable(port)) return FALSE;
  for (int v : {brightness, contrast, saturation, hue})
    if (v < 0 || v > 128) return fail(port, MOVIK_PARA_OVER);
  qxplay::setPictureHook(onPicture);
  Port& p = lib().ports[port];
  std::lock_guard c(p.colourLock);
  p.adjustedHash = 0;
  p.colour[0] = brightness;
  p.colour[1] = contrast;
  p.colour[2] = saturation;
  p.colour[3] = hue;
  return result(port, TRUE);
}
MOVIK_API LONG Movik_GetOverlayMode(LONG port) { return usable(port) ? QXPlay_GetOverlayMode(port) : 0; }
MOVIK_API COLORREF Movik_GetColorKey(LONG port) { return usable(port) ? QXPlay_GetColorKey(port) : 0; }
MOVIK_API DWORD Movik_GetDisplayBuf(LONG port) { return usable(port) ? QXPlay_GetDisplayBuf(port) : 0; }
MOVIK_API WORD Movik_GetVolume(LONG port) {
  // The engine's 0..10000, as the 16-bit volume Movik_SetVolume takes.
  return usable(port) ? static_cast<WORD>(std::min<DWORD>(QXPlay_GetVolume(port), 10000) * 0xFFFFu / 10000u) : 0;
}
// What the port's buffers hold: 1 and 2 the source bytes of video and audio (a stream's bytes
// not yet played count as video), 3 and 4 the video and audio frames read ahead.
MOVIK_API DWORD Movik_GetBufferValue(LONG port, DWORD kind) {
  if (!usable(port)) return 0;
  if (kind < 1 || kind > 4) {
    fail(port, MOVIK_PARA_OVER);
    return 0;
  }
  const qxplay::PortRecord& p = qxplay::portOf(port);
  if (p.streamOpen && kind == 1 && p.streamMode == qxplay::kStreamMode1) return QXPlay_GetSourceBufferRemain(port);
  std::lock_guard g(qxplay::sideOf(port).portLock);
  const int32_t v = kind == 1 ? p.videoBytes : kind == 2 ? p.audioBytes : kind == 3 ? p.videoFrames : p.audioFrames;
  return static_cast<DWORD>(std::max<int32_t>(v, 0));
}

// Index 0 is the primary display; 1..count are the devices in their order (the first of them the
// primary again), so callers counting from 0 or from 1 both find every device.
MOVIK_API BOOL Movik_GetDDrawDeviceInfo(LONG index, char* description, char* name, RECT* monitor) {
  ddraw::DisplayDeviceInfo info;
  if (index < 0 || !ddraw::enumDisplayDevice(static_cast<int>(index == 0 ? 0 : index - 1), &info)) return FALSE;
  constexpr size_t kText = 50;
  auto copyText = [&](char* to, const std::string& from) {
    if (!to) return;
    const size_t n = std::min(from.size(), kText - 1);
    std::memcpy(to, from.data(), n);
    to[n] = 0;
  };
  copyText(description, info.description);
  copyText(name, info.name);
  if (monitor) *monitor = info.monitor;
  return TRUE;
}
MOVIK_API BOOL Movik_SetDDrawDeviceEx(LONG port, DWORD region, DWORD device) {
  if (!usable(port)) return FALSE;
  if (device == 0) device = 1;
  if (region >= 16 || device > static_cast<DWORD>(ddraw::displayDeviceCount()))
    return fail(port, MOVIK_PARA_OVER);
  // One simulated adapter shows every region; the choice is kept as for Movik_SetDDrawDevice.
  if (region == 0) lib().ports[port].ddrawDevice = device;
  return result(port, TRUE);
}

MOVIK_API BOOL Movik_SetCallObserver(MovikCallObserver observer, void* user) {
  gObserver.store(nullptr, std::memory_order_release);
  gObserverUser.store(user, std::memory_order_release);
  gObserver.store(observer, std::memory_order_release);
  return TRUE;
}
