#include "stream_input.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include <streamfmt/stream_frame.h>

#include "display.h"
#include "library.h"
#include "playback_hooks.h"
#include "port_decoder.h"
#include "sound.h"

namespace qxplay {

namespace {

// Storage behind each port's videoBase. A call that is refused leaves nothing behind (its caller
// feeds those bytes again), so nothing of a call is carried over unless the call was taken.
struct StreamSide {
  Buffer buffer;
};
// One audio frame (header and 168 payload bytes), skipped by the first call's sync search.
constexpr size_t kAudioFrameBytes = 16 + 168;
StreamSide gStream[kPortCount];

enum class Step { NeedMore, Continue, Error };

bool needStream(LONG port) {
  if (!validPort(port)) return false;
  if (portOf(port).streamOpen) return true;
  setError(port, kNoStream);
  return false;
}

streamfmt::FrameHeader headerAt(const uint8_t* at) {
  streamfmt::FrameHeader h;
  std::memcpy(&h, at, sizeof h);
  return h;
}

// Everything waiting is lost and the next call searches for a sync word again.
void emptyBuffer(LONG port) {
  PortRecord& p = portOf(port);
  p.needKeyFrame = 1;
  p.videoRead = p.videoStart;
  p.videoBytes = 0;
  p.audioBytes = 0;
  sideOf(port).syncFound = 0;
}

void makeCodec() {
  std::lock_guard g(lib().codecLock);
  if (lib().audioCodec == nullptr && audiocodec::AdpcmCodecCreate(&lib().audioCodec, audiocodec::kModePcm16) != 0)
    lib().audioCodec = nullptr;
}

BOOL setUpMode0(LONG port) {
  PortRecord& p = portOf(port);
  {
    std::lock_guard g(sideOf(port).portLock);
    StreamSide& s = gStream[port];
    const size_t bytes = size_t{p.streamFrames} * kStreamFrameBytes;
    if (s.buffer.capacity != bytes && !s.buffer.allocate(bytes)) {
      p.videoBase = p.videoStart = p.videoRead = nullptr;
      setError(port, kOutOfMemory);
      return 0;
    }
    p.videoBase = p.videoStart = p.videoRead = s.buffer.get();
    p.width = kCifWidth;
    p.height = kCifHeight;
    if (!ensurePicture(p)) {
      setError(port, kOutOfMemory);
      return 0;
    }
  }
  if (!makePortDecoder(port, kCifWidth, kCifHeight)) {
    setError(port, kOutOfMemory);
    return 0;
  }
  makeCodec();
  if (lib().audioCodec == nullptr) {
    setError(port, kCodecFailed);
    return 0;
  }
  std::lock_guard g(sideOf(port).portLock);
  if (!ensurePcm(p)) {
    setError(port, kOutOfMemory);
    return 0;
  }
  p.decoderCreated = 1;
  p.videoBytes = 0;
  p.streamMode = kStreamMode0;
  p.streamOpen = 1;
  p.needKeyFrame = 1;
  return 1;
}

BOOL setUpMode1(LONG port, DWORD size) {
  PortRecord& p = portOf(port);
  {
    std::lock_guard g(sideOf(port).portLock);
    p.streamFrames = size;
    p.ringSize = size;
    if (p.width == 0 || p.height == 0) {
      p.width = kCifWidth;
      p.height = kCifHeight;
    }
    if (!ensurePicture(p)) {
      setError(port, kOutOfMemory);
      return 0;
    }
  }
  if (!p.netPlayer.start(size, p.picture)) return 0;
  p.streamOpen = 1;
  return 1;
}

// One frame from videoRead.
Step frameStep(LONG port) {
  PortRecord& p = portOf(port);
  if (p.videoBytes < 16) return Step::NeedMore;
  std::memcpy(p.frameHeader, p.videoRead, 16);
  const streamfmt::FrameHeader h = headerAt(p.videoRead);
  if (h.sync != streamfmt::FRAME_SYNC) {
    emptyBuffer(port);
    return Step::Error;
  }
  const int32_t total = 16 + int32_t{h.payloadLength};
  if (h.mediaKind() == static_cast<uint8_t>(streamfmt::MediaKind::Video)) {
    if (p.needKeyFrame) {
      if (h.frameType != static_cast<uint8_t>(streamfmt::FrameType::KeyVideo)) {
        emptyBuffer(port);
        return Step::Continue;
      }
      p.needKeyFrame = 0;
    }
    const auto& f = streamfmt::pictureFormatEntry(h.pictureFormat());
    if (f.width != p.width || f.height != p.height) {
      if (!makePortDecoder(port, f.width, f.height)) {
        emptyBuffer(port);
        return Step::Error;
      }
    }
    if (p.videoBytes < total) return Step::NeedMore;
    p.videoRead += 16;
    p.videoBytes -= 16;
    uint8_t* payload = p.videoRead;
    if (h.payloadLength >= 4) {
      if (h.frameType == static_cast<uint8_t>(streamfmt::FrameType::KeyVideo)) std::memcpy(&p.lastKeyDate, payload, 4);
      const uint32_t word = uint32_t{h.payloadLength} + h.frameType;
      std::memcpy(payload, &word, 4);
    }
    if (decodeIntoPicture(port, payload, h.payloadLength, postFilterFlags(port, h.keyFlag())) == 0) {
      // The call is refused, so none of its bytes may stay: the stream starts again from the
      // next sync word (and key frame).
      emptyBuffer(port);
      return Step::Error;
    }
    p.videoRead += h.payloadLength;
    p.videoBytes -= h.payloadLength;
    p.videoStamp = static_cast<int32_t>(h.timeStamp);
    presentPicture(port);
    return Step::Continue;
  }
  if (h.mediaKind() == static_cast<uint8_t>(streamfmt::MediaKind::Audio)) {
    if (p.videoBytes < total) return Step::NeedMore;
    p.videoRead += 16;
    p.videoBytes -= 16;
    p.audioStamp = static_cast<int32_t>(h.timeStamp);
    if (p.soundOn && p.pcm != nullptr) {
      const size_t bytes = decodeAudioPayload(p.videoRead, h.payloadLength, p.pcm, p.pcmBuffer.capacity);
      std::lock_guard a(sideOf(port).audioLock);
      for (size_t at = 0; at + kSoundBlockBytes <= bytes; at += kSoundBlockBytes) handOffAudio(port, p.pcm + at);
    }
    p.videoRead += h.payloadLength;
    p.videoBytes -= h.payloadLength;
    return Step::Continue;
  }
  // Unknown kind: dropped with everything waiting. Kept at the head it would refuse every later
  // call, and a caller that feeds refused bytes again could never get past it.
  emptyBuffer(port);
  return Step::Error;
}

BOOL feedMode0(LONG port, const uint8_t* data, uint32_t length) {
  PortRecord& p = portOf(port);
  if (p.playState != kPlaying) {
    setError(port, kNotAllowed);
    return 0;
  }
  std::lock_guard g(sideOf(port).portLock);
  StreamSide& s = gStream[port];
  if (p.videoStart == nullptr) return 0;
  const uint64_t threshold = uint64_t{p.width} * p.height * 3 / 2 * 10;
  const uint64_t after = uint64_t(p.videoBytes) + length;
  if (after >= threshold || after > s.buffer.capacity) {
    emptyBuffer(port);
    return 0;
  }
  // The waiting bytes move to the front only when the new ones would not fit behind them.
  if (size_t(p.videoRead - p.videoStart) + after > s.buffer.capacity) {
    if (p.videoBytes > 0) std::memmove(p.videoStart, p.videoRead, p.videoBytes);
    p.videoRead = p.videoStart;
  }
  std::memcpy(p.videoRead + p.videoBytes, data, length);
  p.videoBytes += static_cast<int32_t>(length);
  for (;;) {
    switch (frameStep(port)) {
      case Step::NeedMore: return 1;
      case Step::Error: return 0;
      case Step::Continue: break;
    }
    if (!sideOf(port).syncFound) {
      // A dropped frame emptied the buffer; what this call brought is gone with it.
      return 1;
    }
  }
}

// The first call's search decides whether the call is taken: not with fewer than 16 bytes,
// exactly 16 not beginning with the sync word, or no sync word with a whole header behind it.
// An audio frame found is stepped over while more than a header's worth follows it, so a call
// whose audio frames are followed by bytes without a frame is refused too. Result: where the
// first sync word lies (the stream is taken from there), or -1 when the call is refused.
long firstFrameOffset(const uint8_t* data, uint32_t length) {
  const auto& sync = streamfmt::kFrameSyncBytes;
  if (length < 16) return -1;
  if (length == 16) return std::equal(sync.begin(), sync.end(), data) ? 0 : -1;
  long first = -1;
  size_t from = 0;
  for (;;) {
    size_t at = from;
    while (at + 16 <= length && !std::equal(sync.begin(), sync.end(), data + at)) ++at;
    if (at + 16 > length) return -1;
    if (first < 0) first = static_cast<long>(at);
    const streamfmt::FrameHeader h = headerAt(data + at);
    const bool audio = h.frameType == static_cast<uint8_t>(streamfmt::FrameType::Audio);
    if (audio && at + kAudioFrameBytes < length && length - (at + kAudioFrameBytes) > 16) {
      from = at + kAudioFrameBytes;
      continue;
    }
    return first;
  }
}

}  // namespace

uint32_t postFilterFlags(LONG port, bool keyFlag) {
  if (!keyFlag) return 1;
  if (portOf(port).picQuality == 0 && lib().playingPorts >= lib().maxHighQuality) return 1;
  return 0;
}

size_t streamBufferSize(LONG port) {
  return validPort(port) && portOf(port).videoBase != nullptr ? gStream[port].buffer.capacity : 0;
}

void startOrResumeNetPlayer(LONG port) {
  PortRecord& p = portOf(port);
  if (!p.streamOpen) return;
  if (p.netPlayer.state() == kStopped && !p.netPlayer.start(p.ringSize, p.picture)) return;
  p.netPlayer.resume();
}

void pauseNetPlayer(LONG port) { portOf(port).netPlayer.pause(); }
void netPlayerFaster(LONG port) { portOf(port).netPlayer.faster(); }
void netPlayerSlower(LONG port) { portOf(port).netPlayer.slower(); }
void netPlayerStep(LONG port) { portOf(port).netPlayer.step(); }

}  // namespace qxplay

using namespace qxplay;

// Opens a stream of frames fed from memory; header and headerLength are not read. 1 open.
BOOL QXPlay_OpenStream(LONG port, BYTE*, DWORD, DWORD size) {
  if (!validPort(port)) return 0;
  PortRecord& p = portOf(port);
  if (p.streamMode == kFileMode) return 0;
  p.headerLength = kHeaderLength;
  sideOf(port).syncFound = 0;
  BOOL ok = 0;
  if (p.streamMode == kStreamMode1) {
    ok = setUpMode1(port, size);
  } else {
    if (size >= kMinStreamFrames && size <= kMaxStreamFrames) p.streamFrames = size;
    ok = setUpMode0(port);
  }
  uint32_t playing = lib().playingPorts;
  while (playing < kPortCount && !lib().playingPorts.compare_exchange_weak(playing, playing + 1)) {
  }
  return ok;
}
BOOL QXPlay_OpenStreamEx(LONG port, BYTE* header, DWORD headerLength, DWORD size) {
  return QXPlay_OpenStream(port, header, headerLength, size);
}

// Feeds bytes of the stream in any cut; non-zero when they were taken.
BOOL QXPlay_InputData(LONG port, BYTE* data, DWORD length) {
  if (!needStream(port)) return 0;
  if (data == nullptr || length == 0) {
    setError(port, kBadParameter);
    return 0;
  }
  PortRecord& p = portOf(port);
  if (p.streamMode == kStreamMode1) {
    if (!sideOf(port).syncFound) {
      // The first call must hold a sync word: fewer than a header's bytes, or a header's bytes
      // that are not one, are refused; longer bytes without one are dropped. Once a call is
      // taken, the splitter finds each later sync itself, also when it is cut between two calls.
      if (firstFrameOffset(data, length) < 0) return length <= 16 ? 0 : 1;
      p.decoderKind = 0;
      p.headerLength = kHeaderLength;
      p.netPlayer.resetSplit();
      sideOf(port).syncFound = 1;
    }
    return p.netPlayer.feed(data, length);
  }
  if (p.streamMode != kStreamMode0) return 0;
  if (p.playState != kPlaying) {
    setError(port, kNotAllowed);
    return 0;
  }
  if (!sideOf(port).syncFound) {
    // Refused calls keep nothing. A taken call goes on from its first sync word: bytes before it
    // cannot be parsed, and handing them on would refuse this call (and the same bytes fed again)
    // forever.
    const long at = firstFrameOffset(data, length);
    if (at < 0) return 0;
    p.decoderKind = 0;
    p.headerLength = kHeaderLength;
    sideOf(port).syncFound = 1;
    return feedMode0(port, data + at, static_cast<uint32_t>(length - static_cast<uint32_t>(at)));
  }
  return feedMode0(port, data, length);
}

// Closes the stream, stopping its player and freeing its buffers and decoder.
BOOL QXPlay_CloseStream(LONG port) {
  if (!needStream(port)) return 0;
  PortRecord& p = portOf(port);
  if (p.playState != kStopped) {
    p.playState = kStopped;
    setPacingEvent();
  }
  if (p.streamMode == kStreamMode1) p.netPlayer.stop();
  uint32_t playing = lib().playingPorts;
  while (playing > 0 && !lib().playingPorts.compare_exchange_weak(playing, playing - 1)) {
  }
  sideOf(port).syncFound = 0;
  p.streamOpen = 0;
  p.headerLength = 0;
  sideOf(port).decCallBack = nullptr;
  sideOf(port).streamBufCallBack = nullptr;
  sideOf(port).streamBufUser = 0;
  p.decodeVideo = 1;
  {
    std::lock_guard g(sideOf(port).portLock);
    // A mode-0 decoder would otherwise outlive the stream until the next open (and be lost when
    // the library is unloaded first); a file still open on the port keeps the one it plays with.
    if (!p.fileOpen) destroyPortDecoder(port);
    gStream[port].buffer.reset();
    p.videoBase = p.videoStart = p.videoRead = nullptr;
    p.videoBytes = 0;
    releasePicture(p);
  }
  std::lock_guard d(lib().displayLock);
  releaseSurface(port);
  return 1;
}
BOOL QXPlay_CloseStreamEx(LONG port) { return QXPlay_CloseStream(port); }

// Stream mode 1: bytes waiting in the player's rings.
DWORD QXPlay_GetSourceBufferRemain(LONG port) {
  if (!validPort(port)) return 0;
  PortRecord& p = portOf(port);
  if (p.streamMode == kStreamMode1) return p.netPlayer.bytesWaiting();
  setError(port, kNotAllowed);
  return 0;
}

// Drops everything the mode-0 stream buffer holds; the next call searches for a sync word.
BOOL QXPlay_ResetSourceBuffer(LONG port) {
  if (!validPort(port)) return 1;
  PortRecord& p = portOf(port);
  std::lock_guard g(sideOf(port).portLock);
  if (p.videoBase == nullptr || p.videoRead == nullptr || p.width == 0 || p.height == 0) return 0;
  emptyBuffer(port);
  return 1;
}

// Stream mode 1: starts the player again with empty rings, keeping its speed and run state.
BOOL QXPlay_ResetSourceBufFlag(LONG port) {
  if (!validPort(port)) return 0;
  PortRecord& p = portOf(port);
  if (p.streamMode != kStreamMode1) return port;
  return p.netPlayer.restart() ? 1 : 0;
}
