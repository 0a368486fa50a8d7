// Stream delivery: the service threads, the channel rings, ReadStreamData and the image stream.
#include "card_state.h"

#include <qxcard/card_layout.h>
#include <win/clock.h>
#include <win/messages.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace qx {
namespace {

// One start of the service threads. A thread that outlives DeInitDSPs' wait (its callback
// blocks) keeps this record alive and, once the callback returns, sees `stop` and ends without
// touching the card again; a later start has a record of its own.
struct ServiceRun {
  // Set once by stopServiceThreads and polled by both threads through stopped(). It is never
  // reset, since a restart makes a new record.
  std::atomic<bool> stop{false};
  std::mutex m;
  std::condition_variable ended;
  // Written and read under `m`; `ended` is notified after either one changes, so a waiter has to
  // test its own flag.
  bool streamEnded = false, imageEnded = false;
};
std::shared_ptr<ServiceRun> gServiceRun;
// Set only on the two service threads and null on all others, which is what onServiceThread tests.
// The raw pointer stays valid because the thread function holds its own shared_ptr to the record.
thread_local ServiceRun* tServiceRun = nullptr;

// Reads tServiceRun without a null check, so call it only on a service thread that has already set
// the pointer.
bool stopped() { return tServiceRun->stop.load(std::memory_order_acquire); }

// Marks the thread's end for the waiting DeInitDSPs, however the thread leaves.
struct EndMark {
  // Shared ownership keeps the mutex alive until the destructor body has released it, even if this
  // thread is the last holder of the record.
  std::shared_ptr<ServiceRun> run;
  bool ServiceRun::*flag;
  ~EndMark() {
    std::lock_guard lock(run->m);
    run.get()->*flag = true;
    run->ended.notify_all();
  }
};

using streamfmt::DspAudioFrame;
using streamfmt::DspVideoFrame;
using streamfmt::StreamFrame;

constexpr uint32_t kDspHeader = 16;
constexpr uint32_t kVideoRoom = qxcard::kVideoBitsSize - kDspHeader;
// The smaller of 65535 and the room left in the video area behind the DSP header.
constexpr uint32_t kMaxPayload = std::min<uint32_t>(0xFFFF, kVideoRoom);

uint8_t* sync(ChannelState& c) { return static_cast<uint8_t*>(c.msgSync.host); }
// Acquire order makes sure that data read after seeing the flag set is not older than the flag.
// Bytes 0, 1, 3 and 4 announce preview, video, audio and motion; 16 + channel announces an image.
uint8_t flagOf(ChannelState& c, int i) {
  return std::atomic_ref<uint8_t>(sync(c)[i]).load(std::memory_order_acquire);
}
// Release order keeps the reads of the shared area ahead of the store, so clear a flag only after
// the data has been copied out or given up.
void clearFlag(ChannelState& c, int i) { std::atomic_ref<uint8_t>(sync(c)[i]).store(0, std::memory_order_release); }

// Copied bytewise because an audio frame may start at an unaligned offset, after a payload whose
// length is not a multiple of 4.
uint32_t rd32(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

// One DSP frame of an area, bounded by the area.
struct DspFrameView {
  const uint8_t* header = nullptr;
  uint32_t length = 0;
};
bool frameAt(const uint8_t* area, uint32_t areaSize, uint32_t offset, DspFrameView* out) {
  // The offset is tested first so that the subtraction cannot wrap. With an area of 100 bytes,
  // offset 90 leaves 10 bytes, too few for a header, and is refused.
  if (offset > areaSize || areaSize - offset < kDspHeader) return false;
  const uint32_t length = rd32(area + offset + 4);
  // The length word comes from shared memory and is checked against what lies behind the header:
  // area 100 and offset 20 allow a payload of at most 64 bytes. Later copies rely on this check.
  if (length > areaSize - offset - kDspHeader || length > 0xFFFF) return false;
  out->header = area + offset;
  out->length = length;
  return true;
}

// Accepts the single frame at the start of the video area if its payload has 4 to kMaxPayload
// bytes.
bool videoFrame(ChannelState& c, DspFrameView* out) {
  return frameAt(static_cast<uint8_t*>(c.videoBits.host), qxcard::kVideoBitsSize, 0, out) &&
         out->length <= kMaxPayload && out->length >= 4;
}

// The audio group's frames; the count from the first frame, the walk bounded by the area.
std::vector<DspFrameView> audioGroup(ChannelState& c) {
  std::vector<DspFrameView> frames;
  const auto* area = static_cast<uint8_t*>(c.audioBits.host);
  DspFrameView f;
  if (!frameAt(area, qxcard::kAudioBitsSize, 0, &f)) return frames;
  // Byte 9 of the first header holds the number of frames. It is not trusted for bounds; frameAt
  // checks each step of the walk.
  const uint32_t count = area[9];
  uint32_t offset = 0;
  // An empty frame ends the group: no audio block is empty, so the rest is not the DSP's data.
  for (uint32_t k = 0; k < count && frameAt(area, qxcard::kAudioBitsSize, offset, &f) && f.length; ++k) {
    frames.push_back(f);
    // Frames lie back to back: two payloads of 40 bytes put the frames at offsets 0 and 56.
    offset += kDspHeader + f.length;
  }
  return frames;
}

// Turns a DSP header and its payload into a stream frame through the channel's writer. The picture
// format comes from the channel state, not from the header. The payload must directly follow the
// header in memory, and an empty result means the writer refused the frame.
std::optional<StreamFrame> buildVideo(ChannelState& c, ChannelCounters& k, const uint8_t* header, uint32_t length) {
  DspVideoFrame in;
  in.format = static_cast<streamfmt::PictureFormat>(c.pictureFormat);
  in.keyByte = header[11];
  in.typeByte = header[8];
  in.timeStamp = rd32(header + 12);
  in.timeWord = rd32(header + 0);
  in.payload = {header + kDspHeader, length};
  in.payloadLength = length;
  return k.writer.video(in);
}

std::optional<StreamFrame> buildAudio(ChannelCounters& k, const uint8_t* header, uint32_t length) {
  DspAudioFrame in;
  in.timeStamp = rd32(header + 12);
  in.payload = {header + kDspHeader, length};
  in.payloadLength = length;
  return k.writer.audio(in);
}

// ---- ring ----
uint32_t ringFree(const ChannelState::Ring& r) {
  return r.write < r.read ? static_cast<uint32_t>(r.read - r.write)
                          : static_cast<uint32_t>(r.read - r.write) + kRingSize;
}
// Does not check for room; ringWrite does that first. A copy that reaches the end is split: with
// 10 bytes left before `end`, 30 bytes go in as 10 and then 20 from `start`.
void ringPut(ChannelState::Ring& r, const uint8_t* data, uint32_t n) {
  while (n) {
    const uint32_t run = std::min<uint32_t>(n, static_cast<uint32_t>(r.end - r.write));
    std::memcpy(r.write, data, run);
    r.write += run;
    if (r.write == r.end) r.write = r.start;
    data += run;
    n -= run;
  }
}
// Mirror of ringPut; a null `out` skips the bytes. It does not test how much is stored, so callers
// must take exactly what ringWrite put in for that kind of entry.
void ringTake(ChannelState::Ring& r, uint8_t* out, uint32_t n) {
  while (n) {
    const uint32_t run = std::min<uint32_t>(n, static_cast<uint32_t>(r.end - r.read));
    if (out) {
      std::memcpy(out, r.read, run);
      out += run;
    }
    r.read += run;
    if (r.read == r.end) r.read = r.start;
    n -= run;
  }
}
// An entry of kind byte + the given parts; refused unless 4 bytes stay free beyond it.
bool ringWrite(ChannelState& c, uint8_t kind, const uint8_t* a, uint32_t an, const uint8_t* b, uint32_t bn) {
  auto& r = c.ring;
  if (!r.allocated) return false;
  // The 4 spare bytes keep `write` from catching up with `read`, which would make a full ring look
  // empty. A video payload of 1000 bytes needs 1 + 16 + 1000 + 4 = 1021 free bytes.
  if (ringFree(r) < 1 + an + bn + 4) return false;
  ringPut(r, &kind, 1);
  ringPut(r, a, an);
  if (bn) ringPut(r, b, bn);
  return true;
}

// The channel index travels in wParam. The message carries no data; the application fetches it
// with ReadStreamData.
void post(int i) {
  CardGlobals& g = card();
  if (g.postToThread)
    PostThreadMessage(g.notifyThread, g.notifyMessage, static_cast<WPARAM>(i), 0);
  else
    PostMessage(g.notifyWindow, g.notifyMessage, static_cast<WPARAM>(i), 0);
}
// A registered stream callback takes precedence: while one is set, nothing goes through the ring,
// even if a window or thread is registered too.
bool messageMode() {
  CardGlobals& g = card();
  return !g.streamCallback && (g.notifyWindow || g.notifyThread);
}

// Runs the application's callback with `kind` set, which tells a ReadStreamData call made inside
// it which area to read: 1 audio, 2 video, 3 motion. The ready flag is not cleared here but by
// that read, so a callback that does not read is called again on the next pass.
void callback(int i, int kind) {
  CardGlobals& g = card();
  g.counters[i].kind = kind;
  g.streamCallback(static_cast<uint32_t>(i), g.streamUser);
  if (stopped()) return;  // the card may be gone by now
  g.counters[i].kind = 0;
}

void serveVideo(int i, ChannelState& c, ChannelCounters& k) {
  CardGlobals& g = card();
  ++k.videoSeen;
  if (!c.videoCapture) return;
  if (g.streamCallback) return callback(i, 2);
  if (!messageMode()) return;
  DspFrameView f;
  {
    // readMessageMode takes the same lock, so the ring pointers are moved by one side at a time.
    win::CsLock lock(g.channelLocks[i]);
    if (!videoFrame(c, &f)) {
      ++k.dropped;
      clearFlag(c, 1);
    } else if (ringWrite(c, 1, f.header, kDspHeader, f.header + kDspHeader, f.length)) {
      // Reached only once the frame is in the ring. If the ring was full the flag stays set, and
      // the same frame is tried again on a later pass.
      clearFlag(c, 1);
    }
  }
  // With a threshold of 3, messages go out at counts 3, 6 and 9. The threshold must not be zero;
  // SetupNotifyThreshold admits 1 to 10.
  if (k.videoSeen % static_cast<uint32_t>(k.threshold) == 0) post(i);
}

void serveAudio(int i, ChannelState& c, ChannelCounters& k) {
  CardGlobals& g = card();
  ++k.audioSeen;
  if (!c.audioCapture) return;
  if (g.streamCallback) return callback(i, 1);
  if (!messageMode()) return;
  win::CsLock lock(g.channelLocks[i]);
  auto frames = audioGroup(c);
  // Starts as true so that a group without one usable frame is released instead of being offered
  // forever.
  bool last = true;
  for (const DspFrameView& f : frames) {
    last = ringWrite(c, 2, f.header, kDspHeader, f.header + kDspHeader, f.length);
    if (!last) break;
    // Posted once per frame, not per group: a group of three frames sends three messages when the
    // count meets the threshold.
    if (k.audioSeen % static_cast<uint32_t>(k.threshold) == 0) post(i);
  }
  // A group that did not fit whole is offered again from its first frame.
  if (last) clearFlag(c, 3);
}

void serveMotion(int i, ChannelState& c, ChannelCounters& k) {
  CardGlobals& g = card();
  ++k.motionSeen;
  if (!c.motionOn) return;
  // With a divisor of 5, records 5, 10, 15 and so on are passed on and the others released unread.
  // The lower bound of 1 avoids a division by zero.
  if (k.motionSeen % static_cast<uint32_t>(std::max(1, k.motionDivisor)) != 0) return clearFlag(c, 4);
  if (g.streamCallback) return callback(i, 3);
  if (!messageMode()) return;
  {
    win::CsLock lock(g.channelLocks[i]);
    const auto* area = static_cast<uint8_t*>(c.motionDetect.host);
    // The block count comes from shared memory; the limit keeps the copy below within
    // kMaxMotionBlocks words.
    const uint32_t n = std::min(rd32(area + 4), qxcard::kMaxMotionBlocks);
    uint8_t head[8];
    // The entry stores the byte length, then the block count, then the blocks. For 99 blocks that
    // is 396, 99 and 396 bytes of data.
    const uint32_t l = 4 * n;
    std::memcpy(head, &l, 4);
    std::memcpy(head + 4, &n, 4);
    ringWrite(c, 3, head, 8, area + 8, l);  // a record that does not fit is lost
    clearFlag(c, 4);
  }
  post(i);
}

// Polls the flags of the open channels about once per Sleep(1) and hands what is ready to the
// preview, video, audio and motion handlers. The application's stream callback runs on this
// thread, so while it blocks no channel is served.
void streamService(std::shared_ptr<ServiceRun> run, uint32_t dspCount) {
  CardGlobals& g = card();
  tServiceRun = run.get();
  EndMark mark{run, &ServiceRun::streamEnded};
  for (uint64_t pass = 1; !stopped(); ++pass) {
    previewPassBegin(pass);
    if (pass % 20 == 0)
      for (uint32_t d = 0; d < dspCount;) {
        ChannelState& c = g.channels[d];
        // Guards the index: a boardFirst outside the channel array falls back to the channel
        // itself.
        const bool head = c.boardFirst >= 0 && c.boardFirst < kMaxChannels;
        if (std::atomic_ref<uint8_t>(c.open).load(std::memory_order_acquire))
          writeHostTime(head ? g.channels[c.boardFirst] : c);
        // Goes from board to board: with 4 channels each, d is 0, 4, 8. The minimum of 1 keeps a
        // zero count from looping forever.
        d += std::max<uint32_t>(1, c.boardCount);
      }
    for (uint32_t d = 0; d < dspCount; ++d) {
      ChannelState& c = g.channels[d];
      if (!std::atomic_ref<uint8_t>(c.open).load(std::memory_order_acquire) || !c.msgSync.host) continue;
      ChannelCounters& k = g.counters[d];
      const int i = static_cast<int>(d);
      if (pass % 20 == 0 && c.previewOn) previewRectCheck(i);
      if (flagOf(c, 0) == 1) previewPicture(i);
      if (flagOf(c, 1) == 1) serveVideo(i, c, k);
      if (stopped()) return;  // after a callback: DeInitDSPs may have gone on without this thread
      if (flagOf(c, 3) == 1) serveAudio(i, c, k);
      if (stopped()) return;
      if (flagOf(c, 4) == 1) serveMotion(i, c, k);
      if (stopped()) return;
    }
    previewPassEnd();
    // Counted only when a pass is complete; waitServicePasses relies on that.
    ++g.streamPasses;
    Sleep(1);
  }
}

// Serves the image flags on a thread of its own, so a slow image callback does not hold up the
// stream thread.
void imageService(std::shared_ptr<ServiceRun> run, uint32_t dspCount) {
  CardGlobals& g = card();
  tServiceRun = run.get();
  EndMark mark{run, &ServiceRun::imageEnded};
  while (!stopped()) {
    for (uint32_t d = 0; d < dspCount; ++d) {
      ChannelState& c = g.channels[d];
      if (!c.imageStream || !c.open || !c.msgSync.host || flagOf(c, 16 + static_cast<int>(d)) != 1) continue;
      if (g.imageCallback) g.imageCallback(d, g.imageUser);
      if (stopped()) return;
      // Cleared after the callback returns, so the flag stays set while the application works on
      // the picture.
      clearFlag(c, 16 + static_cast<int>(d));
    }
    ++g.imagePasses;
    Sleep(1);
  }
}

// Serves ReadStreamData from inside the stream callback, copying straight from the shared areas
// without the ring. The kind set by callback() selects the area, and its flag must still be set,
// so a second read in the same callback normally finds no data.
CardStatus readCallbackMode(int i, ChannelState& c, uint8_t* out, uint32_t* length, uint32_t* frameType) {
  ChannelCounters& k = card().counters[i];
  const int kind = k.kind.load();
  if (kind == 2 && flagOf(c, 1) == 1) {
    DspFrameView f;
    if (!videoFrame(c, &f)) {
      ++k.dropped;
      clearFlag(c, 1);
      *length = 0;
      return QX_ERR_NO_DATA;
    }
    const uint32_t needed = f.length + 16;
    // The flag stays set, so the caller can come back with a larger buffer for the same frame. A
    // payload of 1000 bytes asks for 1016.
    if (*length < needed) {
      *length = needed;
      return QX_ERR_BUFFER_SMALL;
    }
    auto frame = buildVideo(c, k, f.header, f.length);
    if (!frame) {
      // A type byte the stream has no place for: the frame is released and counted.
      ++k.dropped;
      clearFlag(c, 1);
      *length = 0;
      return QX_ERR_NO_DATA;
    }
    *length = static_cast<uint32_t>(frame->copyTo(out, *length));
    *frameType = frame->header.frameType;
    clearFlag(c, 1);
    ++k.videoDelivered;
    return QX_OK;
  }
  if (kind == 1 && flagOf(c, 3) == 1) {
    auto frames = audioGroup(c);
    uint32_t needed = 0;
    // The whole group is returned by one call: two payloads of 40 bytes need 112 bytes.
    for (auto& f : frames) needed += f.length + 16;
    if (*length < needed) {
      *length = needed;
      return QX_ERR_BUFFER_SMALL;
    }
    uint32_t at = 0;
    for (auto& f : frames) {
      auto frame = buildAudio(k, f.header, f.length);
      // A refused frame is left out and the next one takes its place, so the final length can be
      // less than `needed`.
      if (!frame) continue;
      at += static_cast<uint32_t>(frame->copyTo(out + at, *length - at));
      ++k.audioDelivered;
    }
    *length = at;
    *frameType = 4;
    clearFlag(c, 3);
    return QX_OK;
  }
  if (kind == 3 && flagOf(c, 4) == 1) {
    const auto* area = static_cast<uint8_t*>(c.motionDetect.host);
    const uint32_t n = std::min(rd32(area + 4), qxcard::kMaxMotionBlocks);
    const uint32_t needed = 4 * n + 4;
    // Saved first because *length is overwritten with the needed size in both outcomes. For 99
    // blocks that is 4 + 396 = 400 bytes.
    const uint32_t capacity = *length;
    *length = needed;
    if (capacity < needed) return QX_ERR_BUFFER_SMALL;
    std::memcpy(out, &n, 4);
    std::memcpy(out + 4, area + 8, 4 * n);
    *frameType = 5;
    clearFlag(c, 4);
    return QX_OK;
  }
  *length = 0;
  return QX_ERR_NO_DATA;
}

// Takes one entry per call from the ring that the stream thread fills, and builds the stream frame
// only now, on the caller's thread.
CardStatus readMessageMode(int i, ChannelState& c, uint8_t* out, uint32_t* length, uint32_t* frameType) {
  CardGlobals& g = card();
  ChannelCounters& k = g.counters[i];
  win::CsLock lock(g.channelLocks[i]);
  auto& r = c.ring;
  if (!r.allocated || r.read == r.write) {
    *length = 0;
    return QX_ERR_NO_DATA;
  }
  // Taking bytes moves the read pointer. If the buffer proves too small it is set back here, so
  // the next call finds the entry whole.
  uint8_t* mark = r.read;
  uint8_t kind = 0;
  ringTake(r, &kind, 1);
  if (kind == 1 || kind == 2) {
    uint8_t header[kDspHeader];
    ringTake(r, header, kDspHeader);
    // frameAt checked this length before the entry was stored, so it matches the payload bytes in
    // the ring.
    const uint32_t payload = rd32(header + 4);
    const uint32_t needed = payload + 16;
    if (*length < needed) {
      r.read = mark;
      *length = needed;
      return QX_ERR_BUFFER_SMALL;
    }
    // The payload may wrap around the end of the ring, but the builders need header and payload in
    // one piece.
    std::vector<uint8_t> dsp(kDspHeader + payload);
    std::memcpy(dsp.data(), header, kDspHeader);
    ringTake(r, dsp.data() + kDspHeader, payload);
    auto frame = kind == 1 ? buildVideo(c, k, dsp.data(), payload) : buildAudio(k, dsp.data(), payload);
    // The entry has already left the ring, so the frame is lost and counted; the next call
    // continues with the following entry.
    if (!frame) {
      ++k.dropped;
      *length = 0;
      return QX_ERR_NO_DATA;
    }
    *length = static_cast<uint32_t>(frame->copyTo(out, *length));
    *frameType = kind == 1 ? frame->header.frameType : 4;
    if (kind == 1)
      ++k.videoDelivered;
    else
      ++k.audioDelivered;
    return QX_OK;
  }
  if (kind == 3) {
    uint8_t head[8];
    ringTake(r, head, 8);
    const uint32_t l = rd32(head);
    const uint32_t needed = l + 4;
    if (*length < needed) {
      r.read = mark;
      *length = needed;
      return QX_ERR_BUFFER_SMALL;
    }
    // Only the count is passed on, followed by the blocks; the stored byte length serves to find
    // the entry's size.
    std::memcpy(out, head + 4, 4);
    ringTake(r, out + 4, l);
    *length = needed;
    *frameType = 5;
    return QX_OK;
  }
  *length = 0;
  return QX_ERR_NO_DATA;
}

}  // namespace

// Both threads receive their own shared_ptr to one new record, so it outlives gServiceRun if a
// thread is slow to end.
void startServiceThreads(uint32_t dspCount) {
  CardGlobals& g = card();
  g.stopThreads = false;
  gServiceRun = std::make_shared<ServiceRun>();
  g.streamThread = std::thread(streamService, gServiceRun, dspCount);
  g.imageThread = std::thread(imageService, gServiceRun, dspCount);
}

bool onServiceThread() { return tServiceRun != nullptr; }

// Waits until each running service thread has completed two more passes. The first may have begun
// before the call and acted on old state; the second began after it. From a count of 100 it waits
// for 102.
void waitServicePasses() {
  CardGlobals& g = card();
  // A service thread must not wait for its own passes, which cannot advance while it is in here.
  const auto self = std::this_thread::get_id();
  const bool stream = g.streamThread.joinable() && g.streamThread.get_id() != self;
  const bool image = g.imageThread.joinable() && g.imageThread.get_id() != self;
  const uint64_t s0 = g.streamPasses, i0 = g.imagePasses;
  // Bounded to 500 turns, so a thread stuck in a callback cannot hang the caller.
  for (int k = 0; k < 500 && !g.stopThreads; ++k) {
    if ((!stream || g.streamPasses >= s0 + 2) && (!image || g.imagePasses >= i0 + 2)) return;
    Sleep(1);
  }
}

void stopServiceThreads() {
  CardGlobals& g = card();
  g.stopThreads = true;
  // Moving the record out makes a second call return at once.
  std::shared_ptr<ServiceRun> run = std::move(gServiceRun);
  if (!run) return;
  run->stop.store(true, std::memory_order_release);
  // Applies to each thread in turn, so two blocked threads cost twice this time.
  const auto wait = std::chrono::milliseconds(g.serviceStopWaitMs);
  auto finish = [&](std::thread& t, bool ServiceRun::*ended) {
    if (!t.joinable()) return;
    std::unique_lock lock(run->m);
    // When called from a service thread's own callback, that thread's flag cannot be set yet; the
    // wait runs out and the thread is detached instead of joining itself.
    const bool done = run->ended.wait_for(lock, wait, [&] { return run.get()->*ended; });
    lock.unlock();
    if (done)
      t.join();
    else
      t.detach();  // blocked in the application's callback: it ends by itself
  };
  finish(g.streamThread, &ServiceRun::streamEnded);
  finish(g.imageThread, &ServiceRun::imageEnded);
}

}  // namespace qx

using namespace qx;

extern "C" {

// Switches to callback delivery and drops any window or thread registration. The user pointer is
// written before the function because the stream thread tests the function first.
CardStatus RegisterStreamReadCallback(StreamReadCallback fn, void* user) {
  if (!fn) return QX_ERR_ARGUMENT;
  CardGlobals& g = card();
  g.notifyWindow = nullptr;
  g.notifyThread = 0;
  g.notifyMessage = 0;
  g.postToThread = false;
  g.streamUser = user;
  g.streamCallback = fn;
  return QX_OK;
}

// Replaces a thread registration but leaves a stream callback in place, which then still takes
// precedence.
CardStatus RegisterMessageNotifyHandle(HWND window, UINT message) {
  if (!window) return QX_ERR_ARGUMENT;
  CardGlobals& g = card();
  g.notifyMessage = message;
  g.postToThread = false;
  g.notifyThread = 0;
  g.notifyWindow = window;
  return QX_OK;
}

CardStatus RegisterMessageNotifyHandleEx(DWORD threadId, UINT message) {
  if (!threadId) return QX_ERR_ARGUMENT;
  CardGlobals& g = card();
  g.notifyMessage = message;
  g.postToThread = true;
  g.notifyWindow = nullptr;
  g.notifyThread = threadId;
  return QX_OK;
}

CardStatus SetupNotifyThreshold(uint32_t handle, int32_t n) {
  ChannelState* c = checkHandle(handle, true);
  if (!c) return QX_ERR_HANDLE;
  if (n < 1 || n > 10) return QX_ERR_ARGUMENT;
  card().counters[c - card().channels].threshold = n;
  return QX_OK;
}

// A null buffer is accepted only with *length 0, which serves as a size query: a waiting frame
// then gives QX_ERR_BUFFER_SMALL and the size it needs.
CardStatus ReadStreamData(uint32_t handle, void* buffer, uint32_t* length, uint32_t* frameType) {
  ChannelState* c = checkHandle(handle, true);
  if (!c) return QX_ERR_HANDLE;
  if (!length || !frameType || (!buffer && *length)) return QX_ERR_ARGUMENT;
  const int i = static_cast<int>(c - card().channels);
  auto* out = static_cast<uint8_t*>(buffer);
  if (card().streamCallback) return readCallbackMode(i, *c, out, length, frameType);
  if (messageMode()) return readMessageMode(i, *c, out, length, frameType);
  *length = 0;
  return QX_ERR_NO_DATA;
}

CardStatus RegisterImageStreamCallback(ImageStreamCallback fn, void* user) {
  if (!fn) return QX_ERR_ARGUMENT;
  card().imageUser = user;
  card().imageCallback = fn;
  return QX_OK;
}

namespace {
// Sends the on or off command and records the new state only when the card confirms it.
// imageService skips the channel while that state is 0.
CardStatus imageStream(uint32_t handle, uint32_t on, uint32_t rate, uint32_t width, uint32_t height, uint32_t flag,
                       uint32_t physical) {
  ChannelState* c = checkHandle(handle, true);
  if (!c) return QX_ERR_HANDLE;
  const int i = static_cast<int>(c - card().channels);
  GroupLock lock(i);
  uint32_t reply[6] = {};
  CardStatus st = QX_OK;
  uint32_t state = 0;
  if (on) {
    state = flag ? 2 : 1;
    // Height goes in the upper half and width in the lower: 352 x 288 gives 0x01200160, and a set
    // flag adds the top bit, 0x81200160.
    const uint32_t size = (height << 16) + (width & 0xFFFF) + (flag ? 0x80000000u : 0);
    // The channel number is sent counted from 1, since a first word of 0 switches the stream off.
    st = hostCommand(i, 56, {static_cast<uint32_t>(i + 1), rate, size, physical}, nullptr, &reply);
  } else {
    st = hostCommand(i, 56, {0}, nullptr, &reply);
  }
  // This acknowledgement's word 1 is the state taken, not a status.
  if (reply[0] != 1063) return st == QX_OK ? QX_ERR_COMMAND : st;
  if (reply[1] != state) return QX_ERR_COMMAND;
  c->imageStream = state;
  return QX_OK;
}
// Size of one picture slot, at 2 bytes per pixel; 352 x 288 fills it exactly.
constexpr uint32_t kPictureBytes = 202752;
// Channels share four slots by index modulo 4: channel 6 uses slot 2, at byte 405504.
void* slotBuffer(int i) {
  CardGlobals& g = card();
  return g.previewHost ? g.previewHost + static_cast<uint32_t>(i % 4) * kPictureBytes : nullptr;
}

}  // namespace

CardStatus SetImageStream(uint32_t handle, uint32_t on, uint32_t rate, uint32_t width, uint32_t height,
                          void** bufferOut, uint32_t flag) {
  ChannelState* c = checkHandle(handle, true);
  if (!c) return QX_ERR_HANDLE;
  const int i = static_cast<int>(c - card().channels);
  // Discards a picture still flagged from the previous setting.
  clearFlag(*c, 16 + i);
  if (on) {
    if (rate < 1 || rate > 25 || !bufferOut) return QX_ERR_ARGUMENT;
    // Computed in 64 bits, as a 32-bit product of large sizes could wrap and pass the test.
    if (uint64_t{width} * height * 2 > kPictureBytes) return QX_ERR_ARGUMENT;
    *bufferOut = c->pictureBuffer;
    // Must stay the same offset as in slotBuffer, which gives the host address of the same slot.
    const uint32_t slot = static_cast<uint32_t>(i % 4) * 202752;
    return imageStream(handle, on, rate, width, height, flag, card().previewPhysical + slot);
  }
  return imageStream(handle, 0, 0, 0, 0, 0, 0);
}

// Like SetImageStream, but pictures go into the caller's buffer, which must stay valid until the
// stream is switched off successfully.
CardStatus SetImageStreamEx(uint32_t handle, uint32_t on, uint32_t rate, uint32_t width, uint32_t height,
                            void* buffer) {
  ChannelState* c = checkHandle(handle, true);
  if (!c) return QX_ERR_HANDLE;
  const int i = static_cast<int>(c - card().channels);
  clearFlag(*c, 16 + i);
  if (!on) {
    CardStatus st = imageStream(handle, 0, 0, 0, 0, 0, 0);
    // Back to the channel's own slot, so that nothing is written into the caller's buffer later.
    if (st == QX_OK) c->pictureBuffer = slotBuffer(i);
    return st;
  }
  if (rate < 1 || rate > 25 || !buffer) return QX_ERR_ARGUMENT;
  if (uint64_t{width} * height * 2 > kPictureBytes) return QX_ERR_ARGUMENT;
  uint32_t physical = 0;
  // The full 202752 bytes are translated whatever the picture size, so the buffer must be that
  // large even for small pictures.
  if (TMManTranslateAddress(buffer, 202752, &physical) != statusSuccess || physical == 0) return QX_ERR_ARGUMENT;
  c->pictureBuffer = buffer;
  return imageStream(handle, on, rate, width, height, 0, physical);
}

// Reads the packed time that follows the 16 bytes at the start of a delivered frame, so at least
// 20 bytes must be readable. Frames whose media kind is not 1 are refused.
CardStatus GetDataAbsoluteTime(const void* frame, SYSTEMTIME* systemTime) {
  if (!frame || !systemTime) return QX_ERR_ARGUMENT;
  streamfmt::FrameHeader h;
  std::memcpy(&h, frame, sizeof h);
  if (h.sync != streamfmt::FRAME_SYNC || h.mediaKind() != 1) return QX_ERR_NOT_SUPPORTED;
  streamfmt::PackedDateTime p;
  std::memcpy(&p.value, static_cast<const uint8_t*>(frame) + 16, 4);
  const auto f = p.unpack();
  systemTime->wYear = static_cast<WORD>(f.year);
  systemTime->wMonth = static_cast<WORD>(f.month);
  systemTime->wDay = static_cast<WORD>(f.day);
  systemTime->wHour = static_cast<WORD>(f.hour);
  systemTime->wMinute = static_cast<WORD>(f.minute);
  systemTime->wSecond = static_cast<WORD>(f.second);
  systemTime->wMilliseconds = 0;
  return QX_OK;
}

// Fills five words, so `stats` must have room for them. The first two count frames handed to the
// application, not frames seen on the card.
CardStatus GetFramesStatistics(uint32_t handle, uint32_t* stats) {
  ChannelState* c = checkHandle(handle, true);
  if (!c) return QX_ERR_HANDLE;
  if (!stats) return QX_ERR_ARGUMENT;
  const auto& k = card().counters[c - card().channels];
  stats[0] = k.videoDelivered;
  stats[1] = k.audioDelivered;
  stats[2] = 0;
  stats[3] = 0;
  stats[4] = blockWord(*c, 32);
  return QX_OK;
}

}  // extern "C"
