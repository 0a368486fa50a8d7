// File playback: the play thread, the reader that keeps two frames of each kind ahead, the frame
// step with its pacing rules, the speed and single-step controls and the progress getters.
#include <unistd.h>

#include <chrono>
#include <cstring>

#include <streamfmt/frame_parser.h>
#include <streamfmt/stream_frame.h>
#include <win/win.h>

#include "display.h"
#include "file_player.h"
#include "library.h"
#include "stream_input.h"
#include "playback_hooks.h"
#include "port_decoder.h"
#include "sound.h"

namespace qxplay {
namespace {

// Header in front of every buffered frame, copied straight from file bytes, so field order and
// sizes must stay as they are. The length covers the payload only. The low three bits of flags
// give the kind (1 video, 2 audio), and type 1 marks a key frame.
struct PlayHeader {
  uint32_t sync;
  uint16_t length;
  uint8_t flags;
  uint8_t type;
  uint32_t number;
  int32_t stamp;
};
static_assert(sizeof(PlayHeader) == 16);

// Copies the bytes out because frames lie back to back with payloads of any length, so a header
// may be unaligned.
PlayHeader playHeaderAt(const uint8_t* b) {
  PlayHeader h;
  std::memcpy(&h, b, sizeof h);
  return h;
}

// Speed-ups scale the clock in the same wrapping arithmetic as its reading.
int32_t times(int32_t v, uint32_t k) { return static_cast<int32_t>(static_cast<uint32_t>(v) * k); }

// Turns real milliseconds into stream milliseconds for the speed index. At index 2, 1000 ms become
// 250, so a frame due at 250 is reached after one second.
int32_t scaled(int32_t elapsed, int32_t step) {
  switch (step) {
    case 1: return elapsed / 8;
    case 2: return elapsed / 4;
    case 3: return elapsed / 2;
    case 5: return times(elapsed, 2);
    case 6: return times(elapsed, 4);
    case 7:
    case 8: return times(elapsed, 8);
    default: return elapsed;
  }
}

// Thins out the pictures shown at the fast speeds: every 2nd at index 5, every 4th at 6, every 6th
// at 7. Index 8 needs no thinning here because frameStep decodes only key frames there.
bool shownAtStep(int32_t step, uint32_t playedFrames) {
  if (step >= 5 && step <= 7) return playedFrames % static_cast<uint32_t>(2 * step - 8) == 0;
  return true;
}

// Appends one frame of n payload bytes read from the file to a buffer; a frame that does not fit
// is passed over and counted. False on a short payload read.
bool appendFrame(LONG port, const uint8_t* header, uint16_t length, uint8_t* start, uint8_t*& read, int32_t& bytes,
                 int32_t& frames, uint32_t capacity) {
  PortRecord& p = portOf(port);
  // Counts from the buffer start, so space before the read pointer is taken as used until compact
  // moves the data down.
  size_t used = static_cast<size_t>(read - start) + static_cast<size_t>(bytes);
  if (start == nullptr || used + 16 + length > capacity) {
    fileSideOf(port).skippedFrames++;
    ::lseek(p.fileHandle, length, SEEK_CUR);
    return true;
  }
  uint8_t* at = read + bytes;
  std::memcpy(at, header, 16);
  // The counts grow only after a full read, so a cut-off frame never becomes visible to the step.
  if (::read(p.fileHandle, at + 16, length) != static_cast<ssize_t>(length)) return false;
  bytes += 16 + length;
  ++frames;
  return true;
}

// Moves the unread bytes to the buffer start. The ranges can overlap, hence memmove. Pointers into
// the old place are stale afterwards.
void compact(uint8_t* start, uint8_t*& read, int32_t bytes) {
  if (start == nullptr || read == start) return;
  std::memmove(start, read, static_cast<size_t>(bytes));
  read = start;
}

// Keeps the buffers filled. False when the file end or a read failure was met.
bool fill(LONG port) {
  PortRecord& p = portOf(port);
  FileSide& f = fileSideOf(port);
  if (!p.reading) return true;
  // Refills only once one kind has run out.
  if (p.videoFrames > 0 && p.audioFrames > 0) return true;
  compact(p.videoStart, p.videoRead, p.videoBytes);
  compact(p.audioBuf, p.audioRead, p.audioBytes);
  // Stops as soon as either kind reaches its capacity, so a file without audio cannot read on
  // without limit while audioFrames stays 0.
  while (p.videoFrames < static_cast<int32_t>(p.videoCapacity) && p.audioFrames < static_cast<int32_t>(p.audioCapacity)) {
    uint8_t* h = p.frameHeader;
    if (::read(p.fileHandle, h, 16) != 16) {
      // From here on fill returns true at once. Frames still buffered are played, and then
      // frameStep reports Finished.
      p.reading = 0;
      // With frames still buffered the played time follows them to the end.
      if (p.videoFrames <= 0 && p.audioFrames <= 0) p.playedTime = p.fileTime;
      return false;
    }
    PlayHeader fh = playHeaderAt(h);
    if (fh.sync == streamfmt::FRAME_SYNC) {
      uint8_t kind = fh.flags & 7;
      bool ok = true;
      if (kind == 1)
        ok = appendFrame(port, h, fh.length, p.videoStart, p.videoRead, p.videoBytes, p.videoFrames, f.videoBufferBytes);
      else if (kind == 2)
        ok = appendFrame(port, h, fh.length, p.audioBuf, p.audioRead, p.audioBytes, p.audioFrames, f.audioBufferBytes);
      if (!ok) {
        p.reading = 0;
        return false;
      }
    } else {
      // The next read starts where a sync may be: inside the unit or cut off at its end.
      const size_t j = streamfmt::resyncOffset(std::span(h, 16));
      ::lseek(p.fileHandle, -static_cast<off_t>(16 - j), SEEK_CUR);
    }
    if (!p.reading) return true;
  }
  return true;
}

// Consumes the frame at the read pointer. The size must be the whole frame, header included, or
// the next header is read from the wrong place.
void dropFrame(uint8_t*& read, int32_t& bytes, int32_t& frames, uint32_t size) {
  read += size;
  bytes -= static_cast<int32_t>(size);
  --frames;
}

// Handles at most one audio and one video frame, audio first. A frame is played when its due time,
// counted from the anchor stamp, is not later than the scaled clock. Otherwise it stays buffered,
// and Continue is returned as well. Runs under the port lock taken by fileStep.
StepResult frameStep(LONG port, const StepOptions& o) {
  PortRecord& p = portOf(port);
  PortSide& side = sideOf(port);
  if (p.videoFrames <= 0 && p.audioFrames <= 0) return StepResult::Finished;
  // A callback may seek or play again from the start: the frame in hand is then gone.
  const uint32_t generation = p.bufferGeneration;
  // After a callback has reset the buffers, the old counts are gone. Dropping the frame then would
  // push them below zero, so each check returns first.
  auto buffersReset = [&] { return p.bufferGeneration != generation; };
  int32_t now = static_cast<int32_t>(timeGetTime());
  int32_t elapsed = 0;
  // Zero means the clock is not running: this step starts it with nothing elapsed.
  if (p.clockStart == 0) {
    p.clockStart = p.clockNow = now;
  } else {
    p.clockNow = now;
    int32_t step = p.speedIndex >= 1 && p.speedIndex <= 8 ? p.speedIndex : 4;
    elapsed = scaled(WrapSub(now, p.clockStart), step);
    p.soundOn = step == 4 ? side.soundSelected.load() : 0;
  }
  // The next buffered frame becomes the zero point of the clock, video before audio. With anchor
  // 5000, a stamp of 5040 is due 40 ms after the clock start.
  if (p.reanchor) {
    if (p.videoFrames > 0)
      p.anchor = playHeaderAt(p.videoRead).stamp;
    else if (p.audioFrames > 0)
      p.anchor = playHeaderAt(p.audioRead).stamp;
    p.reanchor = 0;
    // Only a play from the start moves the base of the played time here. After a pause or speed
    // change the base stays, so the time runs on.
    if (p.firstAnchor) {
      p.firstAnchor = 0;
      p.playedBase = p.anchor;
    }
  }

  if (p.audioFrames > 0) {
    PlayHeader h = playHeaderAt(p.audioRead);
    int32_t s = h.stamp;
    p.audioStamp = s;
    p.audioFrameNumber = h.number;
    int32_t c = p.correction;
    // A forward jump of over 2000 ms is taken out of the wait. With anchor 0, last stamp 1000 and
    // stamp 5000, the correction is 4000 and the frame is due at 1000. It stays local, as only the
    // video part stores a correction.
    if (p.hasLast && s > p.lastStamp && WrapSub(s, p.lastStamp) > 2000) c = WrapAdd(WrapSub(c, p.lastStamp), s);
    // A stamp before the anchor normally wraps to a negative due time and plays at once: anchor
    // 1000, stamp 900 and no correction give 100 + 0x7FFFFFFF, which is negative as a signed
    // value.
    int32_t due = s >= p.anchor ? WrapSub(WrapSub(s, p.anchor), c)
                                : static_cast<int32_t>(static_cast<uint32_t>(p.anchor) - static_cast<uint32_t>(p.correction) -
                                                       static_cast<uint32_t>(s) + 0x7FFFFFFFu);
    if (!(o.paced && due > elapsed)) {
      uint32_t size = 16u + h.length;
      if (side.streamBufCallBack != nullptr) side.streamBufCallBack(port, p.audioRead, size, 4, side.streamBufUser);
      if (buffersReset()) return StepResult::Continue;
      if (p.soundOn && p.pcm != nullptr) {
        std::lock_guard audio(side.audioLock);
        size_t n = decodeAudioPayload(p.audioRead + 16, h.length, p.pcm, p.pcmBuffer.capacity);
        if (n >= kSoundBlockBytes) handOffAudio(port, p.pcm);
      }
      if (buffersReset()) return StepResult::Continue;
      dropFrame(p.audioRead, p.audioBytes, p.audioFrames, size);
      // Audio only ever moves the played time forward. While a key frame is awaited, the base
      // follows the audio stamp instead.
      if (o.audioTime) {
        int32_t d = StampDiff(p.audioStamp, p.playedBase);
        if (!p.needKeyFrame) {
          if (d > static_cast<int32_t>(p.playedTime)) p.playedTime = static_cast<uint32_t>(d);
        } else {
          p.playedBase = p.audioStamp;
        }
      }
    }
  }

  if (p.videoFrames <= 0) return StepResult::Continue;
  PlayHeader h = playHeaderAt(p.videoRead);
  uint32_t size = 16u + h.length;
  int32_t s = h.stamp;
  p.videoStamp = s;
  // After a start, video frames ahead of the first key frame are dropped undecoded, but they still
  // count as played.
  if (p.needKeyFrame) {
    p.playedBase = s;
    if (h.type != 1) {
      dropFrame(p.videoRead, p.videoBytes, p.videoFrames, size);
      ++p.playedFrames;
      if (o.counting && o.counter != nullptr && *o.counter > 0) --*o.counter;
      return StepResult::Continue;
    }
    p.needKeyFrame = 0;
    // The elapsed time of this step was computed before the restart. If the key frame is not due
    // by it, the next step anchors on this same frame and finds it due at 0.
    restartClock(p);
  }
  int32_t c = p.correction;
  int32_t due;
  if (s < p.anchor) {
    // A fall of more than 5000 ms below the last stamp, such as 90000 to 1000, is taken as a new
    // time line with its own anchor and base.
    if (WrapSub(s, p.lastStamp) < -5000) {
      p.anchor = p.playedBase = s;
      p.correction = c = 0;
      p.clockStart = 0;
      if (o.paced) return StepResult::Continue;  // due 1 ms after the restarted clock
      due = 0;
    } else {
      due = static_cast<int32_t>(static_cast<uint32_t>(p.anchor) - static_cast<uint32_t>(c) - static_cast<uint32_t>(s) +
                                 0x7FFFFFFFu);
    }
  } else {
    // The wait is cut only if frame numbers are missing too. From stamp 1000, number 25, to stamp
    // 4000, number 60, 3000 is added to the correction, making the frame due when its predecessor
    // was. With consecutive numbers the gap is waited out.
    if (p.hasLast && s > p.lastStamp && s - p.lastStamp > 1020 && h.number - p.lastFrameNumber > 1)
      c = WrapAdd(c, WrapSub(s, p.lastStamp));
    due = WrapSub(WrapSub(s, p.anchor), c);
  }
  // The new correction is not stored yet, so the next step works it out again from the same
  // values.
  if (o.paced && due > elapsed) return StepResult::Continue;

  uint8_t* payload = p.videoRead + 16;
  p.lastFrameNumber = h.number;
  // The first payload word of a key frame is saved before it is overwritten with length plus type,
  // for example 1000 + 1 = 1001. The callback and the decoder both get the rewritten word, so this
  // must stay ahead of them.
  if (h.length >= 4) {
    if (h.type == 1) std::memcpy(&p.lastKeyDate, payload, 4);
    uint32_t word0 = static_cast<uint32_t>(h.length) + h.type;
    std::memcpy(payload, &word0, 4);
  }
  if (side.streamBufCallBack != nullptr) side.streamBufCallBack(port, p.videoRead, size, h.type, side.streamBufUser);
  if (buffersReset()) return StepResult::Continue;
  const auto& format = streamfmt::pictureFormatEntry(h.flags >> 4);
  // A change of picture size within the file needs a new decoder before this frame is decoded.
  if (format.width != p.width || format.height != p.height) {
    if (!makePortDecoder(port, format.width, format.height)) {
      dropFrame(p.videoRead, p.videoBytes, p.videoFrames, size);
      return StepResult::Failed;
    }
  }
  bool decoded = false;
  BackCacheEntry* entry = nullptr;
  // At index 8 other frames skip decoding, yet they are still dropped, counted and timed below.
  if (!(p.speedIndex == 8 && h.type != 1) && p.decodeVideo) {
    uint32_t flags = ((h.flags & 8) == 0 || (p.picQuality == 0 && lib().playingPorts >= lib().maxHighQuality)) ? 1 : 0;
    if (p.decoder != nullptr && h.length > 0) {
      if (decodeIntoPicture(port, payload, h.length, flags) == 0) {
        dropFrame(p.videoRead, p.videoBytes, p.videoFrames, size);
        return StepResult::Failed;
      }
      decoded = true;
      // The picture is cached at 12 bits per pixel, so 352 x 288 takes 152064 bytes. Its frame
      // count and time are filled in further down, once this frame has been counted.
      if (o.toCache && packPicture(port)) {
        BackCacheEntry e;
        e.picture.assign(p.picture, p.picture + size_t{p.width} * p.height * 3 / 2);
        p.backCache.push(std::move(e));
        entry = p.backCache.front();
      }
      if (o.display && shownAtStep(p.speedIndex, p.playedFrames)) presentPicture(port);
      if (buffersReset()) return StepResult::Continue;
    }
  }
  (void)decoded;
  dropFrame(p.videoRead, p.videoBytes, p.videoFrames, size);
  ++p.playedFrames;
  if (o.counting && o.counter != nullptr && *o.counter > 0) --*o.counter;
  if (entry != nullptr) entry->playedFrames = p.playedFrames;
  int32_t d = StampDiff(p.videoStamp, p.playedBase);
  // A stamp that does not move the time forward still adds 40 ms. With base 1000 and stamp 1080, a
  // played time of 40 becomes 80, while one of 80 becomes 120.
  if (static_cast<int32_t>(p.playedTime) < d)
    p.playedTime = static_cast<uint32_t>(d);
  else
    p.playedTime += 40;
  if (entry != nullptr) entry->playedTime = p.playedTime;
  // Stored only for a frame that was used up, as the jump tests compare with the last played
  // frame.
  p.lastStamp = s;
  p.hasLast = 1;
  p.correction = c;
  return StepResult::Continue;
}

// Body of the play thread: one step per round, then a short wait, until the state is stopped or a
// stop is requested. A failed step ends it just like the file end, with the end message posted
// after the port lock is released.
void playLoop(std::stop_token stop, LONG port) {
  PortRecord& p = portOf(port);
  FileSide& f = fileSideOf(port);
  holdPacing();
  struct Release {
    ~Release() { releasePacing(); }
  } pacing;
  // The count feeds the quality choice in frameStep, so it must be lowered again on leaving.
  if (lib().playingPorts < kPortCount) ++lib().playingPorts;
  while (p.playState != kStopped && !stop.stop_requested()) {
    if (p.playState == kPlaying) {
      StepResult r;
      {
        // The state is read again under the port lock, so a pause or stop that has returned
        // is never followed by one more step (and one more picture).
        std::lock_guard guard(sideOf(port).portLock);
        if (p.playState != kPlaying) continue;
        r = fileStep(port, StepOptions{});
        if (r != StepResult::Continue) p.playState = kStopped;
      }
      if (r != StepResult::Continue) {
        postEndMessage(port);
        break;
      }
    }
    if (p.playState == kPaused) {
      std::unique_lock lock(f.stateGuard);
      f.stateCv.wait_for(lock, std::chrono::milliseconds(100), [&] { return p.playState != kPaused || stop.stop_requested(); });
    } else if (HANDLE e = lib().pacingEvent; e != nullptr) {
      WaitForSingleObject(e, 5);
    } else {
      std::unique_lock lock(f.stateGuard);
      f.stateCv.wait_for(lock, std::chrono::milliseconds(5));
    }
  }
  if (lib().playingPorts > 0) --lib().playingPorts;
}

// Sets kNoFile for a valid port without a file in file mode; an invalid port number just gives
// false.
bool fileModeOnly(LONG port) {
  if (!validPort(port)) return false;
  PortRecord& p = portOf(port);
  if (p.fileOpen && p.streamMode == kFileMode) return true;
  setError(port, kNoFile);
  return false;
}

}  // namespace

// Makes the next step start the clock at the next buffered frame. Without it, time spent paused
// would count as elapsed and the frames would rush out to catch up.
void restartClock(PortRecord& p) {
  p.clockStart = 0;
  p.reanchor = 1;
  p.correction = 0;
  p.hasLast = 0;
}

StepResult fileStep(LONG port, const StepOptions& o) {
  PortRecord& p = portOf(port);
  // playLoop and QXPlay_OneByOne already hold this lock when they call, so it has to be a
  // recursive one.
  std::lock_guard guard(sideOf(port).portLock);
  if (p.videoStart == nullptr || p.fileHandle < 0) return StepResult::Failed;
  // The frames read before the file end still play; the end is reported once none is left.
  if (!fill(port) && p.videoFrames <= 0 && p.audioFrames <= 0) {
    if (o.counting && o.counter != nullptr && *o.counter > 0) --*o.counter;
    p.playedTime += 40;
    return StepResult::EndOfData;
  }
  return frameStep(port, o);
}

// The state must be changed before this call. Passing through the guard keeps a waiter that has
// just tested its condition from missing the notification.
void wakePlayThread(LONG port) {
  FileSide& f = fileSideOf(port);
  { std::lock_guard lock(f.stateGuard); }
  f.stateCv.notify_all();
}

// The state is set first, so that the thread sees it once either of its waits is ended. The caller
// must not hold the port lock: the thread needs it for a step, and the join would never finish.
void stopPlayThread(LONG port) {
  PortRecord& p = portOf(port);
  FileSide& f = fileSideOf(port);
  p.playState = kStopped;
  setPacingEvent();
  wakePlayThread(port);
  joinUnlessSelf(f.playThread);
}

// The target is a thread id or a window handle, depending on the library's poster setting; zero
// means no message. The port number travels in WPARAM.
void postEndMessage(LONG port) {
  PortRecord& p = portOf(port);
  if (p.endMsgTarget == 0) return;
  if (lib().endMsgPoster == EndMsgPoster::PostThreadMessageA)
    PostThreadMessage(static_cast<DWORD>(p.endMsgTarget), p.endMsg, static_cast<WPARAM>(port), 0);
  else
    PostMessage(reinterpret_cast<HWND>(p.endMsgTarget), p.endMsg, static_cast<WPARAM>(port), 0);
}

// Starts a stopped port from the beginning, resumes a paused one, and puts a playing one back to
// normal speed.
BOOL playFile(LONG port) {
  PortRecord& p = portOf(port);
  FileSide& f = fileSideOf(port);
  // After backward steps, play goes on from the frame number now in playedFrames, so the file is
  // positioned there first.
  if (!p.backCache.empty() || f.afterBack) {
    {
      std::lock_guard guard(sideOf(port).portLock);
      p.backCache.clear();
    }
    f.afterBack = false;
    QXPlay_SetCurrentFrameNum(port, p.playedFrames);
  }
  switch (p.playState.load()) {
    case kStopped: {
      p.speedIndex = 4;
      // Called from a callback of the play thread (a stop, then a play): that thread's loop
      // plays on from the start set here.
      const bool onPlayThread = !joinUnlessSelf(f.playThread);
      {
        // What the thread starts from is set here, so a move made right after the start is
        // not undone by the thread's own start.
        std::lock_guard guard(sideOf(port).portLock);
        // Tells a frameStep further up the call stack that its frame is gone.
        ++p.bufferGeneration;
        p.videoRead = p.videoStart;
        p.audioRead = p.audioBuf;
        p.reading = 1;
        p.clockNow = p.videoStamp = 0;
        p.videoBytes = p.videoFrames = p.audioFrames = p.audioBytes = 0;
        p.playedFrames = p.playedTime = 0;
        p.clockStart = p.anchor = p.playedBase = p.lastStamp = p.correction = 0;
        p.reanchor = 1;
        p.firstAnchor = 1;
        p.hasLast = 0;
        p.needKeyFrame = 1;
        KeyNode first;
        // Used while the index has no entry yet.
        uint32_t at = p.firstKeyOffset;
        {
          std::lock_guard index(f.indexGuard);
          if (!f.index.empty()) at = f.index.front().offset;
        }
        (void)first;
        seekTo(p.fileHandle, at);
      }
      // Must come before the thread is made, since playLoop leaves at once when it finds the
      // stopped state.
      p.playState = kPlaying;
      if (!onPlayThread) f.playThread = std::jthread(playLoop, port);
      break;
    }
    case kPaused:
      restartClock(p);
      p.playState = kPlaying;
      wakePlayThread(port);
      break;
    default:
      restartClock(p);
      p.speedIndex = 4;
      return 1;
  }
  if (p.overlaySurface && p.playWindow != nullptr) paintColourKey(p.playWindow);
  return 1;
}

}  // namespace qxplay

using namespace qxplay;

namespace {
BOOL changeSpeed(LONG port, int delta) {
  if (!validPort(port)) return 0;
  PortRecord& p = portOf(port);
  if (p.streamMode == kStreamMode1) {
    delta > 0 ? netPlayerFaster(port) : netPlayerSlower(port);
    return 1;
  }
  if (p.streamMode == kStreamMode0 || p.playState != kPlaying) {
    setError(port, kNotAllowed);
    return 0;
  }
  // At either end of the range the call returns 0 without setting an error.
  if ((delta > 0 && p.speedIndex >= 8) || (delta < 0 && p.speedIndex <= 1)) return 0;
  p.speedIndex += delta;
  // The whole time since the clock start is scaled by the current speed. Without a restart, going
  // from index 4 to 5 after 10 s would jump from 10000 to 20000 and release a burst of frames.
  restartClock(p);
  return 1;
}
}  // namespace

// One speed step faster (up to 8 x); file ports only while playing.
BOOL QXPlay_Fast(LONG port) { return changeSpeed(port, 1); }
// One speed step slower (down to 1/8).
BOOL QXPlay_Slow(LONG port) { return changeSpeed(port, -1); }

// One frame forward on a paused file port; at the file end the port stops and the end-of-file
// message is posted.
BOOL QXPlay_OneByOne(LONG port) {
  if (!validPort(port)) return 0;
  PortRecord& p = portOf(port);
  FileSide& f = fileSideOf(port);
  if (p.streamMode == kStreamMode1) {
    netPlayerStep(port);
    return 1;
  }
  if (p.streamMode == kStreamMode0 || p.playState != kPaused) {
    setError(port, kNotAllowed);
    return 0;
  }
  if (!p.backCache.empty() || f.afterBack) {
    {
      std::lock_guard guard(sideOf(port).portLock);
      p.backCache.clear();
    }
    f.afterBack = false;
    QXPlay_SetCurrentFrameNum(port, p.playedFrames);
  }
  StepResult r = StepResult::Continue;
  {
    std::lock_guard guard(sideOf(port).portLock);
    restartClock(p);
    // From zero, the step sets the time to the frame's distance from the base, even if that is
    // less than before.
    p.playedTime = 0;
    uint32_t counter = 1;
    StepOptions o{true, false, true, &counter, false, false};
    // A pass that handles only audio leaves the counter at 1, so the loop goes on to the next
    // video frame.
    while (counter > 0) {
      r = fileStep(port, o);
      if (r != StepResult::Continue) break;
    }
  }
  // Done after the port lock is released, because a stop may have to wait for the play thread,
  // which takes that lock.
  if (r == StepResult::Finished) {
    QXPlay_Stop(port);
    postEndMessage(port);
  }
  return 1;
}

// Share of the file read so far (0.0 while stopped).
float QXPlay_GetPlayPos(LONG port) {
  if (!fileModeOnly(port)) return 0.0f;
  PortRecord& p = portOf(port);
  if (p.playState == kStopped || p.fileLength == 0) return 0.0f;
  std::lock_guard guard(sideOf(port).portLock);
  // This is the reading position, which runs ahead of the picture shown by the frames still
  // buffered.
  return static_cast<float>(static_cast<double>(tellOf(p.fileHandle)) / p.fileLength);
}

// File position in bytes.
DWORD QXPlay_GetPlayedLength(LONG port) {
  if (!validPort(port)) return 0;
  PortRecord& p = portOf(port);
  // A complete index is enough to pass; with no open file handle the result is then 0.
  if (!p.indexComplete && !(p.fileOpen && p.streamMode == kFileMode)) {
    setError(port, kNoFile);
    return 0;
  }
  std::lock_guard guard(sideOf(port).portLock);
  return p.fileHandle >= 0 ? static_cast<DWORD>(tellOf(p.fileHandle)) : 0;
}

// Milliseconds from the played-time base. A stopped port gives 0 without an error.
DWORD QXPlay_GetPlayedTime(LONG port) {
  return fileModeOnly(port) && portOf(port).playState != kStopped ? portOf(port).playedTime : 0;
}
DWORD QXPlay_GetPlayedTimeEx(LONG port) { return QXPlay_GetPlayedTime(port); }
// Includes frames that were passed over undecoded, so it can exceed the number of pictures shown.
DWORD QXPlay_GetPlayedFrames(LONG port) {
  return fileModeOnly(port) && portOf(port).playState != kStopped ? portOf(port).playedFrames : 0;
}
DWORD QXPlay_GetCurrentFrameNum(LONG port) { return QXPlay_GetPlayedFrames(port); }
