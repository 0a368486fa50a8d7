// The player's unit of work: 128 ports, each a PortRecord, with the per-port values kept beside
// the records and the library-wide state.
#pragma once

#include <atomic>
#include <cstdint>
#include <forward_list>
#include <memory>
#include <mutex>
#include <vector>

#include <QXPlaySDK.h>
#include <ddraw/ddraw.h>
#include <videodec/video_decoder.h>
#include <win/win.h>

#include "net_stream_player.h"
#include "play_error.h"

namespace qxplay {

// The player library has 128 ports; a build of the same engine for another library may ask for
// a larger table.
#ifndef QXPLAY_PORT_COUNT
#define QXPLAY_PORT_COUNT 128
#endif
inline constexpr int kPortCount = QXPLAY_PORT_COUNT;
static_assert(kPortCount >= 128, "the engine's own callers use ports up to 127");
inline constexpr int kRegionCount = 16;
inline constexpr uint32_t kHeaderLength = 16;
// The largest picture of the picture-format table; every per-picture buffer is sized for it.
inline constexpr uint32_t kMaxWidth = 704;
inline constexpr uint32_t kMaxHeight = 576;
inline constexpr size_t kPictureBytes = size_t{kMaxWidth} * kMaxHeight * 3 / 2;
inline constexpr size_t kPcmBytes = 32000;
inline constexpr uint32_t kCifWidth = 352;
inline constexpr uint32_t kCifHeight = 288;

// Stream modes and play states.
inline constexpr uint32_t kStreamMode0 = 0;
inline constexpr uint32_t kStreamMode1 = 1;
inline constexpr uint32_t kFileMode = 2;
inline constexpr uint32_t kStopped = 0;
inline constexpr uint32_t kPaused = 1;
inline constexpr uint32_t kPlaying = 2;

struct DisplayRegion {
  LONG left = 0;
  LONG top = 0;
  LONG right = 0;
  LONG bottom = 0;
  HWND window = nullptr;
  uint32_t enabled = 0;
};

// One decoded picture of the back-play cache (filled by the back step).
struct BackCacheEntry {
  std::vector<uint8_t> picture;
  uint32_t playedTime = 0;
  uint32_t playedFrames = 0;
};

// The back-play frame cache: push and pop at the front.
class BackPlayCache {
 public:
  void push(BackCacheEntry entry) { entries_.push_front(std::move(entry)); }
  void pop() {
    if (!entries_.empty()) entries_.pop_front();
  }
  BackCacheEntry* front() { return entries_.empty() ? nullptr : &entries_.front(); }
  bool empty() const { return entries_.empty(); }
  void clear() { entries_.clear(); }

 private:
  std::forward_list<BackCacheEntry> entries_;
};

// Owned byte buffer with its capacity, so every reader can bound its copy.
struct Buffer {
  std::unique_ptr<uint8_t[]> data;
  size_t capacity = 0;

  uint8_t* get() const { return data.get(); }
  bool allocate(size_t bytes) {
    data.reset(new (std::nothrow) uint8_t[bytes]());
    capacity = data ? bytes : 0;
    return data != nullptr;
  }
  void reset() {
    data.reset();
    capacity = 0;
  }
};

struct PortRecord {
  ddraw::Surface* surface = nullptr;
  uint32_t overlayWanted = 1;
  HWND playWindow = nullptr;
  uintptr_t endMsgTarget = 0;  // window handle or thread id
  uint32_t endMsg = 0;
  uint32_t streamMode = kStreamMode1;
  int32_t fileHandle = -1;
  uint8_t fileOpen = 0;
  uint8_t streamOpen = 0;
  uint32_t ringSize = 0;
  uint32_t headerLength = kHeaderLength;
  uint32_t decoderKind = 0;
  DisplayRegion regions[kRegionCount];
  uint8_t hasVideo = 0;
  uint8_t hasAudio = 0;
  uint8_t decodeVideo = 1;
  std::atomic<uint8_t> soundOn{0};
  uint8_t reading = 0;
  // Moved on by every reset of the file buffers (seek, play from the start): a step that called
  // out and finds it changed leaves the buffers as they now are.
  std::atomic<uint32_t> bufferGeneration{0};
  VideoDecoder* decoder = nullptr;
  uint8_t decoderCreated = 0;
  uint32_t picQuality = 0;
  uint32_t width = 0;
  uint32_t height = 0;
  uint8_t needKeyFrame = 0;
  BackPlayCache backCache;
  uint8_t* videoStart = nullptr;
  uint8_t* picture = nullptr;  // points into pictureBuffer when a picture exists
  uint8_t* videoRead = nullptr;
  uint8_t* videoBase = nullptr;
  int32_t videoFrames = 0;
  int32_t videoBytes = 0;
  uint32_t videoCapacity = 2;
  uint32_t audioCapacity = 2;
  int32_t speedIndex = 4;
  std::atomic<uint32_t> playState{kStopped};
  uint32_t fileLength = 0;
  uint32_t fileTime = 0;
  uint32_t totalFrames = 0;
  uint32_t playedFrames = 0;
  uint32_t playedTime = 0;
  HANDLE stopEvent = nullptr;
  HANDLE playThread = nullptr;
  HANDLE indexThread = nullptr;
  uint8_t frameHeader[20] = {};
  uint32_t lastKeyDate = 0;
  uint32_t firstKeyDate = 0;
  uint32_t tailKeyDate = 0;
  uint32_t firstFrameNumber = 0;
  uint32_t firstStamp = 0;
  int32_t clockStart = 0;
  int32_t clockNow = 0;
  int32_t videoStamp = 0;
  int32_t audioStamp = 0;
  int32_t playedBase = 0;
  uint8_t firstAnchor = 0;
  int32_t anchor = 0;
  uint8_t reanchor = 0;
  int32_t lastStamp = 0;
  uint8_t hasLast = 0;
  int32_t correction = 0;
  int32_t audioFrames = 0;
  int32_t audioBytes = 0;
  uint8_t* audioRead = nullptr;
  uint8_t* audioBuf = nullptr;
  uint8_t* pcm = nullptr;  // points into pcmBuffer
  void* indexHead = nullptr;
  void* indexTail = nullptr;
  uint8_t indexComplete = 0;
  uint32_t firstKeyOffset = 0;
  uint32_t lastFrameNumber = 0;
  uint32_t audioFrameNumber = 0;
  uint32_t streamFrames = 2;
  DWORD_PTR fileRefUser = 0;
  NetStreamPlayer netPlayer;
  char fileName[MAX_PATH] = {};

  // Storage behind picture and pcm: picture holds at least width x height x 3/2 bytes whenever
  // it is not null.
  Buffer pictureBuffer;
  // A decoded picture stays in the decoder's planes (decodedPlanes) until something asks for the
  // packed one: packPicture writes it into picture then. While this is set, picture holds an
  // older picture; everything that writes picture itself clears it.
  std::atomic<bool> pictureInDecoder{false};
  VideoDecodedPlanes decodedPlanes{};
  Buffer pcmBuffer;
  // The display path chosen when the surface was made.
  bool yuy2Path = false;
  bool planarPath = false;  // an I420 surface over the picture: the blit converts what it shows
  bool overlaySurface = false;
  bool hasDisplayPath = false;
  uint32_t surfaceWidth = 0;
  uint32_t surfaceHeight = 0;
};

// Values kept beside the records, one per port.
struct PortSide {
  std::atomic<uint32_t> lastError{0};
  std::atomic<uint8_t> syncFound{0};
  std::atomic<uint8_t> soundSelected{0};
  QXPlayDecCallBack decCallBack = nullptr;
  QXPlayDisplayCallBack displayCallBack = nullptr;
  QXPlayDrawFun drawFun = nullptr;
  LONG_PTR drawUser = 0;
  QXPlayFileRefCallBack fileRefCallBack = nullptr;
  QXPlayStreamBufCallBack streamBufCallBack = nullptr;
  DWORD_PTR streamBufUser = 0;
  // Both live as long as the library is loaded: a lock that a caller's thread may still be
  // waiting on is never destroyed at library end.
  std::recursive_mutex portLock;
  std::recursive_mutex audioLock;
};

}  // namespace qxplay
