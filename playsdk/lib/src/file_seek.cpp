// Moves of a file port: to a share of the file, a frame ordinal or a time, with the index or by
// estimate without it, and the step back through the back-play cache.
#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <vector>

#include <streamfmt/frame_parser.h>
#include <streamfmt/stream_frame.h>

#include "block_reader.h"
#include "display.h"
#include "file_player.h"
#include "library.h"

namespace qxplay {
namespace {

using streamfmt::FRAME_SYNC;
constexpr uint32_t kScanWindow = 655360;
constexpr size_t kWalkBlock = size_t{256} << 10;  // walks over a group of pictures or so

struct SeekHead {
  uint32_t sync;
  uint16_t length;
  uint8_t flags;
  uint8_t type;
  uint32_t number;
  uint32_t stamp;
};
static_assert(sizeof(SeekHead) == 16);

// A file open in file mode (error 14); the moves do nothing on a stopped port.
bool movable(LONG port) {
  PortRecord& p = portOf(port);
  if (!p.fileOpen || p.streamMode != kFileMode) {
    setError(port, kNoFile);
    return false;
  }
  return p.playState != kStopped;
}

// What a move checks before it moves, in this order.
struct MoveChecks {
  bool rangeFirst;  // the argument is tested before the file checks
  bool needsIndex;  // the finished index is required (error 16 before)
};

// The checks every move starts with: a valid port, the argument in range (error 1), a file open
// in file mode on a port that is not stopped, and the index where needed. The port's record, or
// null when the move ends here with 0.
template <typename InRange>
PortRecord* beginMove(LONG port, MoveChecks checks, InRange inRange) {
  if (!validPort(port)) return nullptr;
  PortRecord& p = portOf(port);
  auto rangeOk = [&] {
    if (inRange(p)) return true;
    setError(port, kBadParameter);
    return false;
  };
  if (checks.rangeFirst && !rangeOk()) return nullptr;
  if (!movable(port)) return nullptr;
  if (!checks.rangeFirst && !rangeOk()) return nullptr;
  if (checks.needsIndex && !p.indexComplete) {
    setError(port, kNotAllowed);
    return nullptr;
  }
  return &p;
}
constexpr auto kAnyArgument = [](const PortRecord&) { return true; };

void seekReset(PortRecord& p, uint32_t frames, uint32_t time) {
  ++p.bufferGeneration;
  p.videoFrames = p.videoBytes = 0;
  p.videoRead = p.videoStart;
  p.audioFrames = p.audioBytes = 0;
  p.audioRead = p.audioBuf;
  p.playedFrames = frames;
  p.playedTime = time;
  p.reading = 1;
  restartClock(p);
}

void silentDecode(LONG port, uint32_t counter) {
  PortRecord& p = portOf(port);
  StepOptions o{false, false, true, &counter, false, true};
  while (counter > 0) {
    restartClock(p);
    if (fileStep(port, o) != StepResult::Continue) break;
  }
}

// Last key video frame of buf (n bytes): its place, frame number and stamp.
bool lastKeyIn(const uint8_t* buf, size_t n, size_t& place, SeekHead& out) {
  if (n <= 16) return false;
  for (long q = static_cast<long>(n) - 17; q >= 0; --q) {
    SeekHead h;
    std::memcpy(&h, buf + q, 16);
    if (h.sync != FRAME_SYNC || h.length > n - static_cast<size_t>(q)) continue;
    if ((h.flags & 7) == 1 && h.type == 1) {
      place = static_cast<size_t>(q);
      out = h;
      return true;
    }
    q -= 16;
  }
  return false;
}

void moveTo(LONG port, uint32_t offset, uint32_t frames, uint32_t time) {
  PortRecord& p = portOf(port);
  seekTo(p.fileHandle, offset);
  seekReset(p, frames, time);
}

// The frame header at pos; false at the file end or where no sync is.
bool headAt(BlockReader& reader, uint64_t pos, SeekHead& out) {
  size_t have;
  const uint8_t* b = reader.at(pos, 16, have);
  if (have < 16) return false;
  std::memcpy(&out, b, 16);
  return out.sync == FRAME_SYNC;
}

// Any header at pos, sync or not; false at the file end.
bool unitAt(BlockReader& reader, uint64_t pos, SeekHead& out) {
  size_t have;
  const uint8_t* b = reader.at(pos, 16, have);
  if (have < 16) return false;
  std::memcpy(&out, b, 16);
  return true;
}

}  // namespace

// The file position of video frame n, buffers untouched.
BOOL seekToFrame(LONG port, uint32_t n) {
  PortRecord& p = portOf(port);
  std::lock_guard guard(sideOf(port).portLock);
  KeyNode k;
  if (!keyAtFrame(port, n, k)) return 0;
  uint64_t pos = k.offset;
  uint32_t passed = 0;
  SeekHead h;
  BlockReader reader(p.fileHandle, kWalkBlock);
  while (reader.ok() && passed < n - std::min(n, k.frame) && headAt(reader, pos, h)) {
    if (h.type != 4) ++passed;
    pos += 16 + h.length;
  }
  seekTo(p.fileHandle, pos);
  return 1;
}

}  // namespace qxplay

using namespace qxplay;

// Moves to a share 0.0..1.0 of the file; needs the index.
BOOL QXPlay_SetPlayPos(LONG port, float position) {
  PortRecord* move = beginMove(port, {.rangeFirst = true, .needsIndex = true},
                               [&](const PortRecord&) { return position >= 0.0f && position <= 1.0f; });
  if (move == nullptr) return 0;
  PortRecord& p = *move;
  {
    std::lock_guard guard(sideOf(port).portLock);
    p.backCache.clear();
  }
  int fd = ::open(fileSideOf(port).hostPath.c_str(), O_RDONLY);
  if (fd < 0) return 0;
  uint32_t target = static_cast<uint32_t>(static_cast<double>(p.fileLength) * position);
  KeyNode k;
  if (!keyAtOffset(port, target, k)) {
    ::close(fd);
    return 0;
  }
  uint32_t keys = 0;
  if (k.offset < target) {
    uint64_t pos = k.offset;
    SeekHead h;
    BlockReader reader(fd, kWalkBlock);
    while (reader.ok() && pos < target && headAt(reader, pos, h)) {
      if (h.type == 1) ++keys;
      pos += 16 + h.length;
    }
  }
  ::close(fd);
  std::lock_guard guard(sideOf(port).portLock);
  moveTo(port, k.offset, k.frame, k.time);
  if (keys > 0) silentDecode(port, keys);
  fileSideOf(port).afterBack = false;
  return 1;
}

// The same as SetPlayPos with the index; without it, from the last key frame in the 640 KiB
// before the estimated place.
BOOL QXPlay_SetPlayPosEx(LONG port, float position) {
  PortRecord* move = beginMove(port, {.rangeFirst = true, .needsIndex = false}, [&](const PortRecord&) {
    return position >= 0.000001f && position <= 0.999999f;
  });
  if (move == nullptr) return 0;
  PortRecord& p = *move;
  if (p.indexComplete) return QXPlay_SetPlayPos(port, position);
  if (p.fileLength < 32768) return 0;
  std::lock_guard guard(sideOf(port).portLock);
  uint32_t state = p.playState.exchange(kPaused);
  BOOL result = 0;
  uint64_t target = static_cast<uint64_t>(static_cast<double>(p.fileLength) * position);
  uint64_t start = target > kScanWindow ? target - kScanWindow : 0;
  FileSide& f = fileSideOf(port);
  if (start <= f.firstFrameOffset) {
    moveTo(port, f.firstFrameOffset, 0, 0);
    silentDecode(port, 1);
    result = 1;
  } else {
    int fd = ::open(fileSideOf(port).hostPath.c_str(), O_RDONLY);
    if (fd < 0) {
      setError(port, kFileOpenFailed);
    } else {
      std::vector<uint8_t> buf;
      buf.resize(kScanWindow);
      long n = readAt(fd, start, buf.data(), buf.size());
      ::close(fd);
      size_t place;
      SeekHead h;
      if (n > 16 && lastKeyIn(buf.data(), static_cast<size_t>(n), place, h)) {
        moveTo(port, static_cast<uint32_t>(start + place), h.number - p.firstFrameNumber, h.stamp - p.firstStamp);
        silentDecode(port, 1);
        result = 1;
      }
    }
  }
  p.playState = state;
  f.afterBack = false;
  return result;
}

// Moves to frame ordinal n (0..totalFrames); needs the index.
BOOL QXPlay_SetCurrentFrameNum(LONG port, DWORD n) {
  PortRecord* move = beginMove(port, {.rangeFirst = false, .needsIndex = true},
                               [&](const PortRecord& r) { return n <= r.totalFrames; });
  if (move == nullptr) return 0;
  PortRecord& p = *move;
  KeyNode k;
  if (!keyAtFrame(port, n, k)) return 0;
  std::lock_guard guard(sideOf(port).portLock);
  p.backCache.clear();
  moveTo(port, k.offset, k.frame, k.time);
  silentDecode(port, n - std::min<uint32_t>(n, k.frame));
  fileSideOf(port).afterBack = false;
  return 1;
}

// Without the index: a search over the frame numbers in the headers, from an estimate of the
// place. The search is bounded: the estimate only moves back, and the reads are capped.
BOOL QXPlay_SetCurrentFrameNumEx(LONG port, DWORD n) {
  PortRecord* move = beginMove(port, {.rangeFirst = false, .needsIndex = false}, kAnyArgument);
  if (move == nullptr) return 0;
  PortRecord& p = *move;
  if (p.indexComplete) return QXPlay_SetCurrentFrameNum(port, n);
  if (p.totalFrames == 0 || p.fileLength == 0) return 0;
  std::lock_guard guard(sideOf(port).portLock);
  uint64_t saved = tellOf(p.fileHandle);
  const double perFrame = 1638.4;
  uint64_t e = static_cast<uint64_t>(static_cast<double>(p.fileLength) * n / p.totalFrames);
  if (e > 16384) e -= 16384;
  uint64_t pos = e;
  bool noted = false;
  SeekHead key{};
  uint64_t keyAt = 0;
  uint32_t passed = 0;
  // Every unit moves forward and every restart moves the estimate strictly back, so this ends;
  // the cap bounds damaged files with frame numbers that never reach n.
  uint64_t budget = uint64_t{p.fileLength} / 4 + 100000;
  BlockReader reader(p.fileHandle, kWalkBlock);
  if (!reader.ok()) return 0;
  for (;;) {
    if (budget-- == 0) {
      seekTo(p.fileHandle, saved);
      return 0;
    }
    SeekHead h;
    if (!unitAt(reader, pos, h)) {
      seekTo(p.fileHandle, saved);
      return 0;
    }
    if (h.sync != FRAME_SYNC) {
      pos += streamfmt::resyncOffset(std::span(reinterpret_cast<const uint8_t*>(&h), 16));
      continue;
    }
    uint8_t kind = h.flags & 7;
    if (kind != 1) {
      pos += kind == 2 ? 16u + h.length : 16u;
      continue;
    }
    if (h.number < n) {
      uint64_t jump = static_cast<uint64_t>((n - h.number) * perFrame);
      if (n - h.number >= 101 && pos + 16 + jump < p.fileLength) {
        pos += 16 + jump;
        noted = false;
        passed = 0;
        continue;
      }
    } else {
      if (noted && key.stamp != 0 && (passed > 0 || h.type == 1)) break;
      if (!noted || (passed == 0 && h.type != 1)) {
        if (e == 0) {
          seekTo(p.fileHandle, saved);
          return 0;
        }
        uint64_t back = static_cast<uint64_t>((100 - std::min<uint32_t>(passed, 99)) * perFrame);
        e = e > back ? e - back : 0;
        pos = e;
        noted = false;
        passed = 0;
        continue;
      }
    }
    if (h.type == 1) {
      key = h;
      keyAt = pos;
      noted = true;
    }
    pos += 16 + h.length;
    ++passed;
  }
  p.backCache.clear();
  moveTo(port, static_cast<uint32_t>(keyAt), key.number, key.stamp);
  silentDecode(port, n > key.number ? n - key.number : 0);
  fileSideOf(port).afterBack = false;
  return 1;
}

// Moves to a time in milliseconds (0..fileTime); needs the index.
BOOL QXPlay_SetPlayedTime(LONG port, DWORD t) {
  PortRecord* move = beginMove(port, {.rangeFirst = false, .needsIndex = true},
                               [&](const PortRecord& r) { return t <= r.fileTime; });
  if (move == nullptr) return 0;
  PortRecord& p = *move;
  KeyNode k;
  if (!keyAtTime(port, t, k)) return 0;
  std::lock_guard guard(sideOf(port).portLock);
  p.backCache.clear();
  moveTo(port, k.offset, k.frame, k.time);
  StepOptions o{false, false, false, nullptr, false, true};
  while (p.playedTime < t) {
    restartClock(p);
    if (fileStep(port, o) != StepResult::Continue) break;
  }
  fileSideOf(port).afterBack = false;
  return 1;
}

// The same with the index; without it, by share of the file.
BOOL QXPlay_SetPlayedTimeEx(LONG port, DWORD t) {
  PortRecord* move = beginMove(port, {.rangeFirst = false, .needsIndex = false},
                               [&](const PortRecord& r) { return t <= r.fileTime; });
  if (move == nullptr) return 0;
  PortRecord& p = *move;
  if (p.indexComplete) return QXPlay_SetPlayedTime(port, t);
  if (p.fileTime == 0) return 0;
  return QXPlay_SetPlayPosEx(port, static_cast<float>(static_cast<double>(t) / static_cast<double>(p.fileTime)));
}

// One frame back on a paused file port: the group of pictures before the frame shown is decoded
// into the back-play cache once, and its pictures are then shown one by one.
BOOL QXPlay_OneByOneBack(LONG port) {
  if (!validPort(port)) return 0;
  PortRecord& p = portOf(port);
  FileSide& f = fileSideOf(port);
  if (!p.fileOpen || p.streamMode != kFileMode) {
    setError(port, kNoFile);
    return 0;
  }
  if (p.playState != kPaused) {
    setError(port, kNotAllowed);
    return 0;
  }
  std::lock_guard guard(sideOf(port).portLock);
  uint32_t n = p.playedFrames;
  if (n == 0) return 1;
  uint32_t target = n - 1;
  bool useCache = !p.backCache.empty() && (p.indexComplete || (f.backStepValid && f.backStep.frame <= target));
  if (!useCache) {
    KeyNode start;
    if (p.indexComplete) {
      if (!keyAtFrame(port, target, start)) return 0;
    } else {
      int fd = ::open(fileSideOf(port).hostPath.c_str(), O_RDONLY);
      if (fd < 0) {
        setError(port, kFileOpenFailed);
        return 0;
      }
      uint64_t q = tellOf(p.fileHandle);
      size_t w = static_cast<size_t>(std::min<uint64_t>(q, kScanWindow));
      std::vector<uint8_t> buf(w);
      long got = readAt(fd, q - w, buf.data(), w);
      ::close(fd);
      size_t place;
      SeekHead h;
      if (got <= 16 || !lastKeyIn(buf.data(), static_cast<size_t>(got), place, h)) return 0;
      start = KeyNode{static_cast<uint32_t>(q - w + place), h.number - p.firstFrameNumber, h.stamp - p.firstStamp, 0};
      if (start.frame > target) return 0;
    }
    f.backStep = start;
    f.backStepValid = true;
    p.backCache.clear();
    moveTo(port, start.offset, start.frame, start.time);
    uint32_t counter = target - std::min(target, start.frame);
    StepOptions o{false, false, true, &counter, true, false};
    while (counter > 0) {
      restartClock(p);
      if (fileStep(port, o) != StepResult::Continue) break;
    }
  }
  f.afterBack = true;
  if (BackCacheEntry* e = p.backCache.front()) {
    size_t bytes = std::min(e->picture.size(), p.pictureBuffer.capacity);
    if (p.picture != nullptr) {
      std::memcpy(p.picture, e->picture.data(), bytes);
      p.pictureInDecoder = false;
    }
    presentPicture(port);
    p.playedFrames = e->playedFrames;
    p.playedTime = e->playedTime;
    p.backCache.pop();
  }
  return 1;
}
