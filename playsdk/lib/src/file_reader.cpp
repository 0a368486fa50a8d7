// Recorded files on a port: open (first frame, totals from head and tail), the key-frame index
// built in the background, its lookups, the file getters and close.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <ctime>
#include <limits>
#include <mutex>
#include <optional>

#include <streamfmt/frame_parser.h>
#include <streamfmt/stream_frame.h>
#include <win/files.h>

#include "block_reader.h"
#include "display.h"
#include "file_player.h"
#include "library.h"
#include "port_decoder.h"
#include "sound.h"

namespace qxplay {
namespace {

using streamfmt::FRAME_SYNC;

// Freed only by the unload, after its threads are joined (freeFileSides), whatever the order in
// which the statics go.
FileSide* gFileSides = new FileSide[kPortCount];

constexpr uint8_t kVideo = 1;
constexpr uint8_t kAudio = 2;
constexpr uint8_t kKeyType = 1;
constexpr uint32_t kAudioSlotBytes = 0x7EA0;
constexpr size_t kIndexBlock = size_t{512} << 10;
constexpr unsigned kPublishBlocks = 8;
// How far ahead of the walk a page of the block is touched (see stepRun).
constexpr size_t kPageAhead = 8192;

struct Head {
  uint32_t sync;
  uint16_t length;
  uint8_t flags;
  uint8_t type;
  uint32_t number;
  uint32_t stamp;
  uint32_t word0;  // first payload word (the date of a video frame)
  uint8_t kind() const { return flags & 7; }
};
static_assert(sizeof(Head) == 20);

Head headAt(const uint8_t* b) {
  Head h;
  std::memcpy(&h, b, sizeof h);
  return h;
}

constexpr size_t kUnit = 20;  // a header and the first payload word

size_t resyncStep(const uint8_t* unit) { return streamfmt::resyncOffset(std::span(unit, kUnit)); }

int64_t secondsOf(uint32_t date) {
  std::tm t{};
  t.tm_year = static_cast<int>(date & 63) + 100;
  t.tm_mon = static_cast<int>((date >> 6) & 15) - 1;
  t.tm_mday = static_cast<int>((date >> 10) & 31);
  t.tm_hour = static_cast<int>((date >> 15) & 31);
  t.tm_min = static_cast<int>((date >> 20) & 63);
  t.tm_sec = static_cast<int>((date >> 26) & 63);
  return static_cast<int64_t>(timegm(&t));
}

uint32_t nodeTime(uint32_t largest, uint32_t first) {
  return largest >= first ? largest - first : first - largest + 0x7FFFFFFFu;
}

// First video frame from the scan start. False on a short read.
bool findFirstFrame(LONG port, int fd) {
  PortRecord& p = portOf(port);
  uint64_t pos = lib().fileHeadSize;
  BlockReader reader(fd, size_t{64} << 10);
  if (!reader.ok()) return false;
  for (;;) {
    size_t have;
    const uint8_t* unit = reader.at(pos, kUnit, have);
    if (have < kUnit) return false;
    if (!streamfmt::isFrameSync(unit)) {
      pos += resyncStep(unit);
      continue;
    }
    Head h = headAt(unit);
    if (h.kind() == kAudio) {
      pos += 16 + h.length;
      continue;
    }
    if (h.kind() != kVideo) {
      pos += 20;
      continue;
    }
    FileSide& f = fileSideOf(port);
    f.firstFrameOffset = static_cast<uint32_t>(pos);
    // Recorders of the first years wrote a 512 KiB head that the date marks; the offset found
    // is this file's own either way, so other ports are not moved by it.
    if (h.type == kKeyType && (h.word0 & 63) >= 3) p.firstKeyDate = h.word0;
    lib().firstFrameOffset = f.firstFrameOffset;
    const auto& e = streamfmt::pictureFormatEntry(h.flags >> 4);
    p.width = e.width;
    p.height = e.height;
    p.decoderKind = 0;
    p.headerLength = kHeaderLength;
    return true;
  }
}

// Totals from the head and the tail of the file.
bool scanTotals(LONG port, int fd) {
  PortRecord& p = portOf(port);
  FileSide& f = fileSideOf(port);
  p.firstFrameNumber = 0;
  p.firstStamp = 0;
  off_t end = lseek(fd, 0, SEEK_END);
  if (end < 0 || end > 0xFFFFFFFFLL) return false;
  uint64_t size = static_cast<uint64_t>(end);
  uint64_t chunk = std::min<uint64_t>(size, 32768);

  uint64_t pos = f.firstFrameOffset;
  bool haveKey = false;
  BlockReader reader(fd, size_t{64} << 10);
  if (!reader.ok()) return false;
  for (;;) {
    size_t have;
    const uint8_t* unit = reader.at(pos, kUnit, have);
    if (have < kUnit) break;
    Head h = headAt(unit);
    if (h.sync != FRAME_SYNC) return false;
    if (h.kind() == kVideo && h.type == kKeyType) {
      p.firstFrameNumber = h.number;
      p.firstStamp = h.stamp;
      p.firstKeyDate = h.word0;
      p.firstKeyOffset = static_cast<uint32_t>(pos);
      haveKey = true;
      break;
    }
    pos += 16 + h.length;
  }
  if (!haveKey) p.firstKeyOffset = f.firstFrameOffset;

  std::vector<uint8_t> buf(chunk);
  bool done = false, noted = false, foundKey = false;
  uint32_t number = 0, stamp = 0, date = 0;
  for (uint64_t k = 1; !done && chunk > 0 && (k - 1) * chunk < size; ++k) {
    uint64_t stop = size - (k - 1) * chunk;
    uint64_t start = stop > chunk ? stop - chunk : 0;
    long n = readAt(fd, start, buf.data(), static_cast<size_t>(stop - start));
    if (n < 16) return false;
    for (long q = n - 16; q >= 0; --q) {
      const uint8_t* b = buf.data() + q;
      if (!streamfmt::isFrameSync(b)) continue;
      streamfmt::FrameHeader fh;
      std::memcpy(&fh, b, 16);
      if (fh.payloadLength > static_cast<uint64_t>(n - q)) continue;
      if (fh.mediaKind() == kVideo) {
        if (fh.frameType == kKeyType && q + 20 <= n) {
          number = fh.frameNumber;
          stamp = fh.timeStamp;
          std::memcpy(&date, b + 16, 4);
          foundKey = done = true;
          break;
        }
        if (!noted) {
          number = fh.frameNumber;
          stamp = fh.timeStamp;
          noted = true;
        }
        if (fh.timeStamp > p.firstStamp) {
          number = fh.frameNumber;
          stamp = fh.timeStamp;
          done = true;
          break;
        }
      } else {
        q -= 16;
      }
    }
  }
  if (!done && !noted) return false;
  uint32_t duration;
  if (foundKey) {
    p.tailKeyDate = date;
    int64_t d = (secondsOf(date) - secondsOf(p.firstKeyDate)) * 1000;
    duration = d > 0 && d < 0xFFFFFFFFLL ? static_cast<uint32_t>(d) : 0;
    p.firstStamp = 0;
  } else {
    duration = stamp >= p.firstStamp ? stamp - p.firstStamp : stamp;
  }
  p.totalFrames = number > p.firstFrameNumber ? number - p.firstFrameNumber : number;
  p.fileTime = duration;
  p.fileLength = static_cast<uint32_t>(size);
  return true;
}

// What a run of frames read one after another adds to the index: counts, the key frames in it
// and the largest stamp, all relative to the run, so that runs walked side by side are added to
// the index in file order afterwards. The counts are kept apart from the key list so that they
// stay in registers while the run is walked.
struct RunKey {
  uint32_t offset;   // file offset of its header
  uint32_t before;   // video frames of the run before it
  uint32_t largest;  // largest video stamp of the run up to it
  uint32_t stamp, date;
};
struct RunCounts {
  uint64_t payload = 0, frames = 0;
  uint32_t video = 0, largest = 0;
  uint32_t lastAudio;  // length of the last audio frame, or kNoAudioYet
  bool sawAudio = false;
};
// No frame is this long: the length of the last audio frame before there was one.
constexpr uint32_t kNoAudioYet = 0x10000;

// Takes the frame at block + at (a whole header is there) into the run and moves at past it;
// false, with at unchanged, at bytes that are no frame. Video and audio take turns and audio
// frames keep one length: after a video frame the header after the next is known at once, so the
// walk goes on from there and checks the audio header beside it, waiting on video headers only.
[[gnu::always_inline]] inline bool stepRun(RunCounts& r, std::vector<RunKey>& keys, const uint8_t* block, size_t have,
                                           size_t& at, uint64_t base) {
  const uint8_t* unit = block + at;
  if (!streamfmt::isFrameSync(unit)) [[unlikely]]
    return false;
  uint16_t length;
  std::memcpy(&length, unit + 4, 2);
  const uint8_t kind = unit[6] & 7;
  // A frame is shorter than a page, and a header just read in is slow to reach: touching the
  // page two ahead has it near by the time the walk gets there.
  if (at + kPageAhead < have) __builtin_prefetch(block + at + kPageAhead);
  const size_t next = at + 16u + length;
  r.payload += length;
  ++r.frames;
  if (kind == kVideo) {
    uint32_t stamp;
    std::memcpy(&stamp, unit + 12, 4);
    r.largest = std::max(r.largest, stamp);
    if (unit[7] == kKeyType) [[unlikely]] {
      uint32_t date;
      std::memcpy(&date, unit + 16, 4);
      keys.push_back(RunKey{static_cast<uint32_t>(base + at), r.video, r.largest, stamp, date});
    }
    ++r.video;
    if (const size_t after = next + 16u + r.lastAudio; after + kUnit <= have) {
      __builtin_prefetch(block + after);
      const uint8_t* audio = block + next;
      uint16_t audioLength;
      std::memcpy(&audioLength, audio + 4, 2);
      if (streamfmt::isFrameSync(audio) && (audio[6] & 7) == kAudio && audioLength == r.lastAudio) [[likely]] {
        r.payload += r.lastAudio;
        ++r.frames;
        at = after;
        return true;
      }
    }
  } else if (kind == kAudio) {
    r.lastAudio = length;
    r.sawAudio = true;
  }
  at = next;
  return true;
}

// Where a second walk may begin in block[from, have): the first sync word there with room for a
// header, or kNoSync; past an audio frame, the frame after it (the first walk steps over audio
// frames that follow video frames, but lands on every video frame). A sync word inside a payload
// is found out when the first walk, arriving, does not land on it.
size_t secondStart(const uint8_t* block, size_t have, size_t from) {
  size_t at = streamfmt::findFrameSync(std::span(block, have), from);
  if (at == streamfmt::kNoSync || at + kUnit > have) return streamfmt::kNoSync;
  if ((block[at + 6] & 7) == kAudio) {
    uint16_t length;
    std::memcpy(&length, block + at + 4, 2);
    if (const size_t next = at + 16u + length; next + kUnit <= have && streamfmt::isFrameSync(block + next)) at = next;
  }
  return at;
}

// A block is walked by two runs side by side (the second from its middle) once this much is left:
// each waits on its own headers, so the two waits overlap.
constexpr size_t kSplitBytes = size_t{64} << 10;

// The key-frame index of the port's file, read through its own descriptor.
void buildIndex(std::stop_token stop, LONG port, std::string path) {
  std::unique_lock building(lib().indexLock);
  PortRecord& p = portOf(port);
  FileSide& f = fileSideOf(port);
  if (p.indexComplete) return;
  int fd = ::open(path.c_str(), O_RDONLY);
  if (fd < 0) {
    std::lock_guard guard(sideOf(port).portLock);
    p.fileLength = p.fileTime = p.totalFrames = 0;
    p.indexComplete = 1;
    return;
  }
  uint64_t pos = f.firstFrameOffset;
  uint32_t ordinal = 0, first = 0, largest = 0;
  long last = 0;
  bool haveNode = false;
  // Large aligned reads and a walk over the headers in memory: the index of a large file costs
  // about what reading it costs. Blocks stay small enough for the core's own cache (512 KiB: a
  // quarter as many reads as 128 KiB, and the headers still found there); nodes go to the shared
  // index every kPublishBlocks blocks, so that its lock and growth are paid seldom while lookups
  // lag the walk by a few MiB at most.
  BlockReader reader(fd, kIndexBlock);
  unsigned blocksUnpublished = 0;
  const uint32_t headerLength = p.headerLength;
  std::vector<KeyNode> nodes;
  auto publish = [&] {
    if (nodes.empty()) return;
    std::lock_guard guard(f.indexGuard);
    f.index.insert(f.index.end(), nodes.begin(), nodes.end());
    nodes.clear();
  };
  uint32_t lastAudio = kNoAudioYet;
  uint64_t payloadBytes = 0, frames = 0;
  // A run's frames join the index in file order: key nodes numbered on from the video frames
  // before them, counted from the first key frame of the file.
  auto add = [&](const RunCounts run, const std::vector<RunKey>& keys) {
    uint32_t counted = 0;  // video frames of the run before the first key frame of the file
    if (!haveNode) counted = keys.empty() ? run.video : keys.front().before;
    for (const RunKey& k : keys) {
      if (!haveNode) {
        first = k.stamp;
        p.hasVideo = 1;
        haveNode = true;
      }
      nodes.push_back(KeyNode{k.offset, ordinal + k.before - counted, nodeTime(std::max(largest, k.largest), first), k.date});
    }
    ordinal += run.video - counted;
    largest = std::max(largest, run.largest);
    payloadBytes += run.payload;
    frames += run.frames;
    if (run.sawAudio) {
      lastAudio = run.lastAudio;
      p.hasAudio = 1;
    }
  };
  std::vector<RunKey> keysOne, keysTwo;
  while (reader.ok() && !stop.stop_requested()) {
    size_t have;
    const uint8_t* block = reader.at(pos, kUnit, have);
    if (have < kUnit) {
      last = static_cast<long>(have);
      break;
    }
    size_t at = 0;
    while (at + kUnit <= have) {
      if (!streamfmt::isFrameSync(block + at)) [[unlikely]] {
        at += resyncStep(block + at);
        continue;
      }
      RunCounts one{.lastAudio = lastAudio};
      keysOne.clear();
      const size_t middle = have - at > kSplitBytes ? secondStart(block, have, at + (have - at) / 2) : streamfmt::kNoSync;
      const bool split = middle != streamfmt::kNoSync;
      RunCounts two{.lastAudio = lastAudio};
      keysTwo.clear();
      size_t at2 = middle;
      bool second = split;
      // The first run up to the second one's start, or alone to the block's end.
      while (at < (split ? middle : have) && at + kUnit <= have && stepRun(one, keysOne, block, have, at, pos))
        if (second) second = at2 + kUnit <= have && stepRun(two, keysTwo, block, have, at2, pos);
      add(one, keysOne);
      // No second run, or it began inside a frame, or the first one stopped short of it.
      if (!split || at != middle) continue;
      while (second) second = at2 + kUnit <= have && stepRun(two, keysTwo, block, have, at2, pos);
      add(two, keysTwo);
      at = at2;
    }
    pos += at;
    if (++blocksUnpublished == kPublishBlocks) {
      publish();
      blocksUnpublished = 0;
    }
  }
  const uint64_t bytes = payloadBytes + frames * headerLength;
  publish();
  ::close(fd);
  if (!haveNode || stop.stop_requested()) return;
  {
    std::lock_guard guard(sideOf(port).portLock);
    p.totalFrames = ordinal;
    p.fileTime = nodeTime(largest, first);
    p.fileLength = static_cast<uint32_t>(bytes + static_cast<uint64_t>(std::max(last, 0L)));
    p.indexComplete = 1;
  }
  if (QXPlayFileRefCallBack cb = sideOf(port).fileRefCallBack) cb(port, p.fileRefUser);
}

void freeIndex(LONG port) {
  FileSide& f = fileSideOf(port);
  // From the file-ref callback, the index thread's last act: it touches the index no more.
  joinUnlessSelf(f.indexThread);
  joinUnlessSelf(f.retiredIndex);
  std::lock_guard guard(f.indexGuard);
  f.index.clear();
  f.index.shrink_to_fit();
  portOf(port).indexComplete = 0;
}

bool prepareBuffers(LONG port) {
  PortRecord& p = portOf(port);
  FileSide& f = fileSideOf(port);
  std::lock_guard guard(sideOf(port).portLock);
  p.videoCapacity = 2;
  p.audioCapacity = 2;
  size_t videoBytes = size_t{p.width} * p.height * 3 / 2 * 2;
  if (!f.videoBuffer.allocate(videoBytes) || !ensurePicture(p)) {
    setError(port, kOutOfMemory);
    return false;
  }
  f.videoBufferBytes = static_cast<uint32_t>(videoBytes);
  p.videoStart = p.videoRead = f.videoBuffer.get();
  if (!makePortDecoder(port, p.width, p.height)) {
    if (p.decoderKind > 1) return false;
    setError(port, kOutOfMemory);
    return false;
  }
  p.videoFrames = p.videoBytes = 0;
  p.playedFrames = p.playedTime = 0;
  p.lastStamp = 0;
  {
    std::lock_guard codec(lib().codecLock);
    if (lib().audioCodec == nullptr) {
      if (audiocodec::AdpcmCodecCreate(&lib().audioCodec, audiocodec::kModeMuLaw) != 0 || lib().audioCodec == nullptr) {
        lib().audioCodec = nullptr;
        setError(port, kCodecFailed);
        return false;
      }
    }
  }
  size_t audioBytes = size_t{p.audioCapacity} * kAudioSlotBytes;
  if (!f.audioBuffer.allocate(audioBytes) || !ensurePcm(p)) {
    setError(port, kOutOfMemory);
    return false;
  }
  f.audioBufferBytes = static_cast<uint32_t>(audioBytes);
  p.audioBuf = p.audioRead = f.audioBuffer.get();
  p.audioFrames = p.audioBytes = 0;
  return true;
}

bool needFileMode(LONG port) {
  if (!validPort(port)) return false;
  PortRecord& p = portOf(port);
  if (p.fileOpen && p.streamMode == kFileMode) return true;
  setError(port, kNoFile);
  return false;
}

}  // namespace

FileSide& fileSideOf(LONG port) { return gFileSides[port]; }

void endFilePorts() {
  if (gFileSides == nullptr) return;
  for (LONG port = 0; port < kPortCount; ++port) {
    stopPlayThread(port);
    FileSide& f = gFileSides[port];
    joinUnlessSelf(f.indexThread);
    joinUnlessSelf(f.retiredIndex);
  }
}

void freeFileSides() {
  endFilePorts();
  delete[] gFileSides;
  gFileSides = nullptr;
}

long readAt(int fd, uint64_t offset, void* buffer, size_t length) {
  size_t done = 0;
  auto* out = static_cast<uint8_t*>(buffer);
  while (done < length) {
    ssize_t n = ::pread(fd, out + done, length - done, static_cast<off_t>(offset + done));
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  return static_cast<long>(done);
}

bool seekTo(int fd, uint64_t offset) { return ::lseek(fd, static_cast<off_t>(offset), SEEK_SET) >= 0; }
uint64_t tellOf(int fd) {
  off_t at = ::lseek(fd, 0, SEEK_CUR);
  return at < 0 ? 0 : static_cast<uint64_t>(at);
}

bool keyAtOffset(LONG port, uint32_t offset, KeyNode& out) {
  FileSide& f = fileSideOf(port);
  std::lock_guard guard(f.indexGuard);
  if (f.index.empty()) return false;
  out = f.index.front();
  for (const KeyNode& k : f.index) {
    if (k.offset > offset) break;
    out = k;
  }
  return true;
}

bool keyAtFrame(LONG port, uint32_t frame, KeyNode& out) {
  FileSide& f = fileSideOf(port);
  std::lock_guard guard(f.indexGuard);
  if (f.index.empty()) return false;
  out = f.index.front();
  for (size_t i = 1; i < f.index.size() && f.index[i].frame < frame; ++i) out = f.index[i];
  return true;
}

bool keyNextFrame(LONG port, uint32_t frame, KeyNode& out) {
  FileSide& f = fileSideOf(port);
  std::lock_guard guard(f.indexGuard);
  for (const KeyNode& k : f.index)
    if (k.frame >= frame) {
      out = k;
      return true;
    }
  return false;
}

bool keyAtTime(LONG port, uint32_t time, KeyNode& out) {
  FileSide& f = fileSideOf(port);
  std::lock_guard guard(f.indexGuard);
  if (f.index.empty()) return false;
  uint32_t base = f.index.front().time;
  out = f.index.front();
  for (size_t i = 1; i < f.index.size(); ++i) {
    if (f.index[i].time - base >= time) return true;
    out = f.index[i];
  }
  return true;
}

bool keyNextTime(LONG port, uint32_t time, KeyNode& out) {
  FileSide& f = fileSideOf(port);
  std::lock_guard guard(f.indexGuard);
  if (f.index.empty()) return false;
  uint32_t base = f.index.front().time;
  for (size_t i = 1; i < f.index.size(); ++i)
    if (f.index[i].time - base >= time) {
      out = f.index[i];
      return true;
    }
  return false;
}

}  // namespace qxplay

using namespace qxplay;

// Opens a recorded file on the port: first frame and totals found, buffers and decoder ready,
// the index built in the background. 1 = opened.
BOOL QXPlay_OpenFile(LONG port, LPSTR path) {
  if (!validPort(port)) return 0;
  PortRecord& p = portOf(port);
  FileSide& f = fileSideOf(port);
  if (p.fileOpen || path == nullptr) {
    setError(port, kFileOpenFailed);
    return 0;
  }
  freeIndex(port);
  if (p.fileHandle >= 0) ::close(p.fileHandle);
  // Callers name files as on Windows ("C:\..."); a name outside the drive table fails like a
  // missing file.
  std::optional<std::string> host = win::toHostPath(path);
  // Without O_NONBLOCK a FIFO's open waits for a writer; only a regular file is a recording.
  p.fileHandle = host ? ::open(host->c_str(), O_RDONLY | O_NONBLOCK) : -1;
  struct stat st {};
  if (p.fileHandle >= 0 && (::fstat(p.fileHandle, &st) != 0 || !S_ISREG(st.st_mode))) {
    ::close(p.fileHandle);
    p.fileHandle = -1;
  }
  if (p.fileHandle < 0) {
    setError(port, kFileOpenFailed);
    return 0;
  }
  p.totalFrames = p.fileTime = p.fileLength = 0;
  p.width = p.height = 0;
  p.playState = kStopped;
  p.speedIndex = 4;
  p.indexComplete = 0;
  p.firstKeyOffset = 0;
  p.firstKeyDate = 0;
  f.skippedFrames = 0;
  f.backStepValid = false;
  if (!findFirstFrame(port, p.fileHandle) || !scanTotals(port, p.fileHandle)) return 0;
  p.hasVideo = 1;
  p.hasAudio = 1;
  p.streamMode = kFileMode;
  std::snprintf(p.fileName, sizeof p.fileName, "%s", path);
  f.hostPath = std::move(*host);
  if (lib().fileFrameIndex != 0 && sideOf(port).streamBufCallBack == nullptr) {
    retireIfSelf(f.indexThread, f.retiredIndex);
    f.indexThread = std::jthread(buildIndex, port, f.hostPath);
  }
  if (!prepareBuffers(port)) return 0;
  seekTo(p.fileHandle, p.firstKeyOffset);
  p.streamMode = kFileMode;
  ++lib().openFiles;
  p.fileOpen = 1;
  return 1;
}

// Closes the port's file: play ends, the index thread ends and is joined, buffers are freed.
BOOL QXPlay_CloseFile(LONG port) {
  if (!validPort(port)) return 0;
  PortRecord& p = portOf(port);
  FileSide& f = fileSideOf(port);
  if (!p.fileOpen) {
    if (f.indexThread.joinable()) freeIndex(port);
    setError(port, kNoFile);
    return 0;
  }
  stopPlayThread(port);
  if (p.soundOn) resetSoundOutput();
  freeIndex(port);
  PortSide& s = sideOf(port);
  s.decCallBack = nullptr;
  s.streamBufCallBack = nullptr;
  s.streamBufUser = 0;
  p.decodeVideo = 1;
  destroyPortDecoder(port);
  {
    std::lock_guard guard(s.portLock);
    p.backCache.clear();
    f.videoBuffer.reset();
    f.audioBuffer.reset();
    p.videoStart = p.videoRead = nullptr;
    p.audioBuf = p.audioRead = nullptr;
    p.videoFrames = p.audioFrames = p.videoBytes = p.audioBytes = 0;
    releasePicture(p);
    p.pcmBuffer.reset();
    p.pcm = nullptr;
  }
  {
    std::lock_guard guard(lib().displayLock);
    releaseSurface(port);
  }
  if (p.fileHandle >= 0) ::close(p.fileHandle);
  p.fileHandle = -1;
  if (lib().openFiles > 0) --lib().openFiles;
  p.fileOpen = 0;
  return 1;
}

DWORD QXPlay_GetFileTime(LONG port) { return needFileMode(port) ? portOf(port).fileTime : 0; }
DWORD QXPlay_GetFileTotalFrames(LONG port) { return needFileMode(port) ? portOf(port).totalFrames : 0; }
DWORD QXPlay_GetFileLength(LONG port) { return needFileMode(port) ? portOf(port).fileLength : 0; }
DWORD QXPlay_GetCurrentFrameRate(LONG port) {
  if (!validPort(port) || portOf(port).fileTime == 0) return 0;
  return static_cast<DWORD>(static_cast<int32_t>(portOf(port).totalFrames * 1000) /
                            static_cast<int32_t>(portOf(port).fileTime));
}

namespace {
// {offset, frame, time} of the key frame chosen by frame ordinal (type 1) or time (type 2).
BOOL keyFramePos(LONG port, DWORD value, DWORD type, QXPLAY_FRAME_POS* out, bool next) {
  if (!validPort(port)) return 0;
  PortRecord& p = portOf(port);
  if (!p.fileOpen) {
    setError(port, kNoFile);
    return 0;
  }
  if (p.streamMode != kFileMode) {
    setError(port, next ? kNoFile : kNotAllowed);
    return 0;
  }
  if (out == nullptr || (!next && ((type == 1 && value >= p.totalFrames) || (type == 2 && value > p.fileTime))) ||
      (type != 1 && type != 2)) {
    setError(port, kBadParameter);
    return 0;
  }
  KeyNode k;
  bool found = type == 1 ? (next ? keyNextFrame(port, value, k) : keyAtFrame(port, value, k))
                         : (next ? keyNextTime(port, value, k) : keyAtTime(port, value, k));
  if (!found) {
    if (next) *out = QXPLAY_FRAME_POS{};
    setError(port, kNoKeyFrame);
    return 0;
  }
  *out = QXPLAY_FRAME_POS{k.offset, k.frame, k.time};
  return 1;
}
}  // namespace

BOOL QXPlay_GetKeyFramePos(LONG port, DWORD value, DWORD type, QXPLAY_FRAME_POS* out) {
  return keyFramePos(port, value, type, out, false);
}
BOOL QXPlay_GetNextKeyFramePos(LONG port, DWORD value, DWORD type, QXPLAY_FRAME_POS* out) {
  return keyFramePos(port, value, type, out, true);
}

// Date of a key frame (or the first/last key date) as a SYSTEMTIME; a PlayError code.
LONG QXPlay_GetAbsoluteTime(LONG port, DWORD value, DWORD type, SYSTEMTIME* time) {
  if (!validPort(port) || time == nullptr) return kBadParameter;
  PortRecord& p = portOf(port);
  if (!p.fileOpen || p.streamMode != kFileMode) return kNoFile;
  uint32_t date;
  if (type == 1 || type == 2) {
    if ((type == 1 && value >= p.totalFrames) || (type == 2 && value > p.fileTime)) return kBadParameter;
    KeyNode k;
    if (!(type == 1 ? keyAtFrame(port, value, k) : keyAtTime(port, value, k))) return kNoKeyFrame;
    date = k.date;
  } else {
    date = value != 0 ? p.lastKeyDate : p.firstKeyDate;
  }
  time->wYear = static_cast<WORD>((date & 63) + 2000);
  time->wMonth = static_cast<WORD>((date >> 6) & 15);
  time->wDay = static_cast<WORD>((date >> 10) & 31);
  time->wHour = static_cast<WORD>((date >> 15) & 31);
  time->wMinute = static_cast<WORD>((date >> 20) & 63);
  time->wSecond = static_cast<WORD>((date >> 26) & 63);
  time->wMilliseconds = 0;
  return kNoError;
}

// Where the scan for a file's first frame starts; returns the first-frame offset of the file
// opened last.
DWORD QXPlay_SetFileHeadSize(DWORD size) {
  lib().fileHeadSize = size;
  return lib().firstFrameOffset;
}
// Whether opens build the key-frame index; returns the former setting.
LONG QXPlay_SetFileFrameIndex(LONG flag) { return lib().fileFrameIndex.exchange(flag); }

// Called from the index thread once the index is complete (at once when it is already).
BOOL QXPlay_SetFileRefCallBack(LONG port, QXPlayFileRefCallBack callback, DWORD_PTR user) {
  if (!validPort(port)) return 0;
  sideOf(port).fileRefCallBack = callback;
  portOf(port).fileRefUser = user;
  if (callback != nullptr && portOf(port).fileOpen && portOf(port).indexComplete) callback(port, user);
  return 1;
}

namespace {

bool writeAll(int fd, const uint8_t* data, size_t length) {
  while (length > 0) {
    ssize_t n = ::write(fd, data, length);
    if (n <= 0) return false;
    data += n;
    length -= static_cast<size_t>(n);
  }
  return true;
}

// The key frame a copy starts from, found without the index: the last whose date is not after
// the start second.
bool scanStart(int fd, uint64_t from, int64_t startTime, uint64_t& offset, uint32_t& date) {
  bool found = false;
  uint64_t pos = from;
  BlockReader reader(fd);
  while (reader.ok()) {
    size_t have;
    const uint8_t* unit = reader.at(pos, kUnit, have);
    if (have < kUnit) break;
    Head h = headAt(unit);
    if (h.sync != FRAME_SYNC) break;
    if (h.kind() == kVideo && h.type == kKeyType) {
      if (secondsOf(h.word0) > startTime) break;
      offset = pos;
      date = h.word0;
      found = true;
    }
    pos += 16 + h.length;
  }
  return found;
}

std::mutex gSaveExGuard;
void CALLBACK ignoreFrames(LONG, BYTE*, DWORD, DWORD, DWORD_PTR) {}

}  // namespace

// Copies the open file from the key frame at or before startSecond up to and including the
// first key frame after endSecond (endSecond below 1: to the end). 1 = bad argument, 14 = no
// file, 0 = nothing copied (or the copy failed), else the bytes written.
LONG QXPlay_SaveToFile(LONG port, char* fileName, LONG startSecond, LONG endSecond) {
  if (!validPort(port) || fileName == nullptr) return kBadParameter;
  PortRecord& p = portOf(port);
  if (!p.fileOpen || p.streamMode != kFileMode) return kNoFile;
  const int64_t duration = p.fileTime;
  const int64_t end = endSecond < 1 ? duration : endSecond;
  if (startSecond < 0 || startSecond >= end || startSecond >= (duration + 999) / 1000) return kBadParameter;
  std::optional<std::string> target = win::toHostPath(fileName);
  if (!target) return 0;
  int in = ::open(fileSideOf(port).hostPath.c_str(), O_RDONLY);
  if (in < 0) return 0;
  const int64_t base = secondsOf(p.firstKeyDate);
  const int64_t endTime = base + end;
  uint64_t start = 0;
  uint32_t startDate = 0;
  bool found;
  if (p.indexComplete) {
    KeyNode k;
    found = keyAtTime(port, static_cast<uint32_t>(startSecond) * 1000u, k);
    start = k.offset;
    startDate = k.date;
  } else {
    found = scanStart(in, fileSideOf(port).firstFrameOffset, base + startSecond, start, startDate);
  }
  if (!found || (startDate & 63) == 0) {
    ::close(in);
    return 0;
  }
  int out = ::open(target->c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (out < 0) {
    ::close(in);
    return 0;
  }
  struct stat made{};
  const bool regular = ::fstat(out, &made) == 0 && S_ISREG(made.st_mode);
  // Frames are read through large blocks and written in large pieces, not one call per frame.
  BlockReader reader(in);
  std::vector<uint8_t> pending;
  constexpr size_t kWriteChunk = size_t{1} << 20;
  pending.reserve(kWriteChunk + BlockReader::kMaxRecord);
  uint64_t pos = start, written = 0;
  bool failed = !reader.ok();
  while (!failed) {
    size_t have;
    const uint8_t* frame = reader.at(pos, 16, have);
    if (have < 16) break;
    Head h;
    std::memcpy(&h, frame, 16);
    if (h.sync != FRAME_SYNC) break;
    frame = reader.at(pos, 16u + h.length, have);
    if (have < 16u + h.length) break;
    pending.insert(pending.end(), frame, frame + 16 + h.length);
    if (pending.size() >= kWriteChunk) {
      failed = !writeAll(out, pending.data(), pending.size());
      pending.clear();
    }
    written += 16u + h.length;
    pos += 16u + h.length;
    uint32_t date = 0;
    if (h.length >= 4) std::memcpy(&date, frame + 16, 4);
    if (h.kind() == kVideo && h.type == kKeyType && secondsOf(date) > endTime) break;
  }
  if (!failed && !pending.empty()) failed = !writeAll(out, pending.data(), pending.size());
  ::close(in);
  if (::close(out) != 0) failed = true;
  // A short copy is not a copy: the caller must not take a truncated file for the range.
  if (failed) {
    if (regular) ::unlink(target->c_str());
    return 0;
  }
  return static_cast<LONG>(std::min<uint64_t>(written, std::numeric_limits<LONG>::max()));
}

// The same on a file not open: borrowed for the copy on the highest free port from 127 down,
// without index or decoding.
LONG QXPlay_SaveToFileEx(char* sourcePath, char* fileName, LONG startSecond, LONG endSecond) {
  if (sourcePath == nullptr) return 0;
  std::optional<std::string> source = win::toHostPath(sourcePath);
  if (!source) return 0;
  std::lock_guard guard(gSaveExGuard);
  LONG port = kPortCount - 1;
  while (port >= 1 && portOf(port).fileOpen) --port;
  if (port < 1) return 0;
  QXPlay_SetStreamBufCallBack(port, ignoreFrames, 0);
  if (QXPlay_OpenFile(port, source->data()) != 1) {
    PortSide& s = sideOf(port);
    s.streamBufCallBack = nullptr;
    s.streamBufUser = 0;
    portOf(port).decodeVideo = 1;
    return 0;
  }
  LONG result = QXPlay_SaveToFile(port, fileName, startSecond, endSecond);
  QXPlay_CloseFile(port);
  return result;
}
