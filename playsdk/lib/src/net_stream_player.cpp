/*
 * Cuts a raw byte stream into headed frames, buffers them in two rings and plays them at the pace
 * of their time stamps. feed() runs on the caller's thread and splits into the rings; run() is the
 * sole reader and keeps at most one frame of each kind in hand. Control passes through state_ and
 * steps_, changed under waitLock_ and signalled by wake_. start() must come before feed(), and it
 * leaves the player paused until resume() or step(). Where feedLock_ and ringsLock_ are both
 * needed, feedLock_ is taken first.
 */
#include "net_stream_player.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include <streamfmt/stream_frame.h>
#include <win/win.h>

#include "display.h"
#include "library.h"
#include "port_decoder.h"
#include "sound.h"

namespace qxplay {

namespace {

constexpr uint32_t kAdpcmBlock = 168;
// Set on a player thread that stopped its own player from a callback.
thread_local bool tEndedFromCallback = false;
// Caps the stamp gap that is waited for, so a jump in the stamps holds playback for 2000 ms at
// normal speed, not for the whole jump.
constexpr uint32_t kMaxLagMs = 2000;

streamfmt::FrameHeader headerOf(const uint8_t* frame) {
  streamfmt::FrameHeader h;
  std::memcpy(&h, frame, sizeof h);
  return h;
}

// a comes before b on the wrapping millisecond scale.
bool before(uint32_t a, uint32_t b) { return static_cast<int32_t>(a - b) < 0; }

// One step of the sync-word matcher: how many bytes of 00 00 01 89 are matched after b.
uint32_t matchSync(uint32_t matched, uint8_t b) {
  // matched must be below 4 on entry; split() calls this only while fewer than four bytes are
  // held.
  if (b == streamfmt::kFrameSyncBytes[matched]) return matched + 1;
  if (b != 0) return 0;
  return matched == 2 ? 2 : 1;  // 00 00 00 keeps two; 00 00 01 00 keeps one
}

// Byte totals per ring, headers included: a whole frame with a 1000-byte payload adds 1016.
struct SplitNeed {
  uint64_t video = 0;
  uint64_t audio = 0;
};

// Runs the split over data from state st. With rings null nothing is written and need sums
// what each ring would receive. False when a ring write fails.
bool split(SplitState& st, const uint8_t* data, uint32_t n, StreamRingBuffer* video, StreamRingBuffer* audio,
           SplitNeed& need) {
  uint32_t i = 0;
  while (i < n) {
    if (!st.inFrame) {
      if (st.collected < 4) {
        st.collected = matchSync(st.collected, data[i]);
        // The matched bytes equal the start of the sync word, so the header is refilled from the
        // constant; this also holds when a mismatch shortens the match.
        if (st.collected > 0) std::memcpy(st.header, streamfmt::kFrameSyncBytes.data(), st.collected);
        ++i;
        continue;
      }
      // A header may span feeds: with 4 bytes held and 5 left in the data, 9 are kept and the next
      // feed supplies the other 7.
      uint32_t take = std::min(16 - st.collected, n - i);
      std::memcpy(st.header + st.collected, data + i, take);
      st.collected += take;
      i += take;
      if (st.collected < 16) break;
      streamfmt::FrameHeader h = headerOf(st.header);
      st.collected = 0;
      // An empty frame is dropped. (The 16-bit length field cannot announce more than the
      // player's largest payload, so no header is too long to keep.)
      if (h.payloadLength == 0) continue;
      st.inFrame = true;
      st.headerFiled = false;
      st.payloadLeft = h.payloadLength;
      continue;
    }
    const bool isAudio = headerOf(st.header).mediaKind() == static_cast<uint8_t>(streamfmt::MediaKind::Audio);
    StreamRingBuffer* ring = isAudio ? audio : video;
    uint64_t& sum = isAudio ? need.audio : need.video;
    // The header is filed together with the first payload bytes. When a feed ends right after a
    // header, it waits in st.header, and headerFiled keeps later pieces of the same frame from
    // filing it again.
    if (!st.headerFiled) {
      if (ring != nullptr && ring->write(st.header, 16) != 16) return false;
      sum += 16;
      st.headerFiled = true;
    }
    uint32_t take = std::min(st.payloadLeft, n - i);
    if (ring != nullptr && ring->write(data + i, take) != take) return false;
    sum += take;
    i += take;
    st.payloadLeft -= take;
    if (st.payloadLeft == 0) st.inFrame = false;
  }
  return true;
}

}  // namespace

StreamRingBuffer::StreamRingBuffer(uint32_t capacity, uint32_t frameLimit)
    : capacity_(std::max(capacity, kMinAudioRing)), frameLimit_(frameLimit) {
  // The extra byte lets capacity_ bytes be stored while read_ == write_ still means empty.
  storageSize_ = capacity_ + 1;
  storage_.reset(new (std::nothrow) uint8_t[storageSize_]);
  if (!storage_) capacity_ = storageSize_ = 0;
}

uint32_t StreamRingBuffer::used() const {
  std::lock_guard g(lock_);
  return usedLocked();
}

void StreamRingBuffer::clear() {
  std::lock_guard g(lock_);
  read_ = write_ = 0;
}

uint32_t StreamRingBuffer::write(const uint8_t* data, uint32_t n) {
  if (data == nullptr || n < 1 || !storage_) return 0;
  std::lock_guard g(lock_);
  if (capacity_ - usedLocked() < n) return 0;
  // A write may wrap: with storageSize_ 28673, write_ 28670 and n 16, 3 bytes go to the end, 13 to
  // the start, and write_ becomes 13.
  uint32_t first = std::min(n, storageSize_ - write_);
  std::memcpy(storage_.get() + write_, data, first);
  std::memcpy(storage_.get(), data + first, n - first);
  write_ = (write_ + n) % storageSize_;
  return n;
}

// The caller holds lock_ and has checked that n bytes are stored from this position.
void StreamRingBuffer::copyOut(uint32_t from, uint8_t* out, uint32_t n) const {
  uint32_t first = std::min(n, storageSize_ - from);
  std::memcpy(out, storage_.get() + from, first);
  std::memcpy(out + first, storage_.get(), n - first);
}

int StreamRingBuffer::readFrame(uint8_t* out, uint32_t outSize) {
  if (!storage_) return 0;
  std::lock_guard g(lock_);
  uint32_t used = usedLocked();
  if (used < 16) return 0;
  uint8_t head[16];
  copyOut(read_, head, 16);
  // read_ must stand on a header here. That holds because split() files header and payload in
  // order and each removal takes a whole frame.
  uint32_t total = uint32_t{headerOf(head).payloadLength} + 16;
  if (used < total) return 0;
  if (total > frameLimit_ || total > outSize) {
    // Kept at the head it would stall its ring for good; it goes, and is counted.
    read_ = (read_ + total) % storageSize_;
    ++dropped_;
    return total > frameLimit_ ? -1 : -2;
  }
  copyOut(read_, out, total);
  read_ = (read_ + total) % storageSize_;
  return static_cast<int>(total);
}

bool NetStreamPlayer::start(uint32_t size, uint8_t* picture) {
  if (picture == nullptr) return false;
  stop();
  totalSize_ = std::max(size, kMinVideoRing);
  // Audio gets 8% of the size: 1638400 gives 131072. The product is taken in 64 bits because sizes
  // from 134217728 up would overflow 32.
  audioSize_ = static_cast<uint32_t>(uint64_t{totalSize_} * 32 / 400);
  {
    std::lock_guard g(ringsLock_);
    video_ = std::make_unique<VideoRing>(totalSize_);
    audio_ = std::make_unique<AudioRing>(std::max(audioSize_, kMinAudioRing));
    if (!video_->valid() || !audio_->valid()) {
      video_.reset();
      audio_.reset();
      return false;
    }
  }
  speed_ = 1.0f;
  picture_ = picture;
  resetSplit();
  steps_ = 0;
  // Must be set before the thread starts, since run() quits as soon as it sees kStopped.
  state_ = kPaused;
  // The thread gets plain ring pointers, so stop() may move the owning pointers to the retired
  // members while it still reads. The rings must outlive the thread.
  thread_ = std::jthread([this, v = video_.get(), a = audio_.get()](std::stop_token st) { run(st, v, a); });
  return true;
}

void NetStreamPlayer::reapRetired() {
  if (!joinUnlessSelf(retired_)) return;
  retiredVideo_.reset();
  retiredAudio_.reset();
}

void NetStreamPlayer::stop() {
  {
    // Changing the state under waitLock_ keeps the thread from missing the wake-up between testing
    // its condition and going to sleep.
    std::lock_guard g(waitLock_);
    state_ = kStopped;
  }
  reapRetired();
  const bool self = thread_.joinable() && thread_.get_id() == std::this_thread::get_id();
  if (thread_.joinable()) {
    thread_.request_stop();
    wake_.notify_all();
  }
  if (!self) joinUnlessSelf(thread_);
  speed_ = 1.0f;
  // Taken after the join: a callback on the player thread may be waiting for these locks, in
  // bytesWaiting() for example, and joining with them held would deadlock.
  std::lock_guard f(feedLock_);
  std::lock_guard g(ringsLock_);
  if (self) {
    tEndedFromCallback = true;
    // The thread reads these rings until it is back from its callback and leaves run().
    retired_ = std::move(thread_);
    retiredVideo_ = std::move(video_);
    retiredAudio_ = std::move(audio_);
  }
  thread_ = std::jthread();
  video_.reset();
  audio_.reset();
  split_ = SplitState{};
}

void NetStreamPlayer::pause() {
  std::lock_guard g(waitLock_);
  if (thread_.joinable() && state_ == kPlaying) state_ = kPaused;
}

void NetStreamPlayer::resume() {
  {
    std::lock_guard g(waitLock_);
    if (!thread_.joinable() || state_ != kPaused) return;
    state_ = kPlaying;
  }
  wake_.notify_all();
}

void NetStreamPlayer::step() {
  {
    std::lock_guard g(waitLock_);
    if (!thread_.joinable() || state_ != kPaused) return;
    ++steps_;
  }
  wake_.notify_all();
}

// speed_ multiplies the waiting time, so a smaller value plays faster: at 0.5 a 40 ms gap lasts 20
// ms. Halving stops at 0.25, and slower() stops at 4.
void NetStreamPlayer::faster() {
  if (speed_ > 0.25f) speed_ = speed_ * 0.5f;
}
void NetStreamPlayer::slower() {
  if (speed_ < 4.0f) speed_ = speed_ * 2.0f;
}

bool NetStreamPlayer::restart() {
  if (state_ == kStopped || totalSize_ == 0 || picture_ == nullptr) return true;
  // Saved first because stop() resets speed and state, and start() always leaves the player
  // paused.
  const float speed = speed_;
  const uint32_t state = state_;
  const uint32_t size = totalSize_;
  uint8_t* picture = picture_;
  stop();
  if (!start(size, picture)) return false;
  speed_ = speed;
  if (state != kPaused) resume();
  return true;
}

uint32_t NetStreamPlayer::bytesWaiting() const {
  std::lock_guard g(ringsLock_);
  if (!video_ || !audio_) return 0;
  return video_->used() + audio_->used();
}
uint32_t NetStreamPlayer::videoRingCapacity() const {
  std::lock_guard g(ringsLock_);
  return video_ ? video_->capacity() : 0;
}
uint32_t NetStreamPlayer::audioRingCapacity() const {
  std::lock_guard g(ringsLock_);
  return audio_ ? audio_->capacity() : 0;
}
uint64_t NetStreamPlayer::droppedFrames() const {
  std::lock_guard g(ringsLock_);
  return (video_ ? video_->dropped() : 0) + (audio_ ? audio_->dropped() : 0);
}

void NetStreamPlayer::resetSplit() {
  std::lock_guard f(feedLock_);
  split_ = SplitState{};
}

int NetStreamPlayer::feed(const uint8_t* data, uint32_t n) {
  if (data == nullptr || n == 0 || n >= totalSize_ || state_ == kStopped) return 0;
  std::lock_guard f(feedLock_);
  std::lock_guard g(ringsLock_);
  if (!video_ || !audio_) return 0;
  // A dry run on a copy of the state: if the bytes don't fit, split_ is unchanged and the caller
  // can offer the same bytes again.
  SplitState trial = split_;
  SplitNeed need;
  split(trial, data, n, nullptr, nullptr, need);
  // Both rings must have room or nothing is taken. The player thread only removes data, so room
  // found here is still there for the real split below.
  if (need.video > video_->freeBytes() || need.audio > audio_->freeBytes()) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return 0;
  }
  SplitNeed done;
  split(split_, data, n, video_.get(), audio_.get(), done);  // only this thread writes: it fits
  return 1;
}

bool NetStreamPlayer::nap(int ms) {
  std::unique_lock g(waitLock_);
  // resume() and step() also signal wake_, but the condition sends the thread back to sleep for
  // the rest of the time.
  wake_.wait_for(g, std::chrono::milliseconds(ms), [this] { return state_ == kStopped; });
  return state_ != kStopped;
}

bool NetStreamPlayer::holdWhilePaused() {
  std::unique_lock g(waitLock_);
  // A stop ends this wait too and returns false, so callers must test for it afterwards.
  wake_.wait(g, [this] { return state_ != kPaused || steps_ > 0; });
  if (state_ == kPaused && steps_ > 0) {
    --steps_;
    return true;
  }
  return false;
}

void NetStreamPlayer::makeDecoderFor(uint8_t pictureFormat) {
  const auto& f = streamfmt::pictureFormatEntry(pictureFormat);
  width_ = f.width;
  height_ = f.height;
  makePortDecoder(port_, width_, height_);
}

void NetStreamPlayer::showVideo(uint8_t* frame) {
  streamfmt::FrameHeader h = headerOf(frame);
  uint8_t* payload = frame + 16;
  if (h.payloadLength >= 4) {
    uint32_t word = uint32_t{h.payloadLength} + h.frameType;
    std::memcpy(payload, &word, 4);
  }
  const PortRecord& p = portOf(port_);
  // The flag is 0 only for a frame with its key flag set, and then only if picQuality is nonzero
  // or fewer than maxHighQuality ports are playing.
  uint32_t flags = (!h.keyFlag() || (p.picQuality == 0 && lib().playingPorts >= lib().maxHighQuality)) ? 1 : 0;
  decodeIntoPicture(port_, payload, h.payloadLength, flags);
  portOf(port_).videoStamp = static_cast<int32_t>(h.timeStamp);
  presentPicture(port_);
}

void NetStreamPlayer::playAudio(uint8_t* frame) {
  PortRecord& p = portOf(port_);
  if (!p.soundOn || headerOf(frame).payloadLength < kAdpcmBlock) return;
  int16_t samples[kSoundBlockBytes / 2] = {};
  {
    std::lock_guard g(lib().codecLock);
    int n = audiocodec::AdpcmCodecDecode(lib().audioCodec, frame + 16, samples, kAdpcmBlock);
    // The decoder's result is counted in 16-bit samples, hence the doubling; anything but one full
    // sound block is discarded.
    if (n * 2 != static_cast<int>(kSoundBlockBytes)) return;
  }
  std::lock_guard a(sideOf(port_).audioLock);
  p.audioStamp = static_cast<int32_t>(headerOf(frame).timeStamp);
  handOffAudio(port_, reinterpret_cast<uint8_t*>(samples));
}

void NetStreamPlayer::run(std::stop_token stop, StreamRingBuffer* videoRing, StreamRingBuffer* audioRing) {
  std::vector<uint8_t> video(kFrameBufferBytes);
  std::vector<uint8_t> audio(kFrameBufferBytes);
  auto running = [&] { return !stop.stop_requested() && state_ != kStopped; };
  bool haveVideo = false;
  bool haveAudio = false;
  // The first frame that is not older stays in hand: it is due to be played.
  auto dropAudioOlderThan = [&](uint32_t stamp) {
    for (;;) {
      int got = audioRing->readFrame(audio.data(), kFrameBufferBytes);
      if (got < 0) continue;
      if (got == 0) return;
      if (!before(headerOf(audio.data()).timeStamp, stamp)) {
        haveAudio = true;
        return;
      }
    }
  };

  // A first step() also gets past this point, so it leads to the first key frame being shown while
  // the player stays paused.
  holdWhilePaused();
  // The first key frame.
  bool readAny = false;
  uint32_t lastStamp = 0;
  for (;;) {
    // Leaving during this search skips destroyPortDecoder(), as this thread has not made a decoder
    // yet.
    if (!running()) return;
    int got = videoRing->readFrame(video.data(), kFrameBufferBytes);
    if (got > 0) {
      streamfmt::FrameHeader h = headerOf(video.data());
      if (h.frameType == static_cast<uint8_t>(streamfmt::FrameType::KeyVideo)) break;
      readAny = true;
      lastStamp = h.timeStamp;
      continue;
    }
    if (got < 0) continue;
    // Audio is thinned out along with the skipped video. Otherwise its ring could fill up, and
    // feed() would then refuse the bytes that bring the key frame.
    if (readAny) {
      dropAudioOlderThan(lastStamp);
      readAny = false;
    }
    if (!nap(5)) return;
  }
  streamfmt::FrameHeader key = headerOf(video.data());
  // clock_ and base_ form a pair: the frame stamped base_ was due at tick clock_, and later due
  // times are measured from there.
  clock_ = timeGetTime();
  base_ = key.timeStamp;
  makeDecoderFor(key.pictureFormat());
  {
    std::lock_guard g(lib().codecLock);
    if (lib().audioCodec == nullptr && audiocodec::AdpcmCodecCreate(&lib().audioCodec, audiocodec::kModePcm16) != 0)
      lib().audioCodec = nullptr;
  }
  showVideo(video.data());
  if (!haveAudio || before(headerOf(audio.data()).timeStamp, base_)) {
    haveAudio = false;
    dropAudioOlderThan(base_);
  }
  // Relies on unsigned wrap: with base_ 1000, stamp 990 gives 4294967286 and counts as older.
  // Stamps up to 0x0FFFFFFF ms ahead, about 74 hours, are accepted.
  auto olderThanBase = [&](uint32_t stamp) { return stamp - base_ >= 0x10000000u; };
  while (running()) {
    bool stepping = false;
    if (state_ == kPaused) {
      stepping = holdWhilePaused();
      if (!running()) break;
    }
    while (!haveAudio) {
      int got = audioRing->readFrame(audio.data(), kFrameBufferBytes);
      if (got < 0) continue;
      if (got == 0) break;
      haveAudio = !olderThanBase(headerOf(audio.data()).timeStamp);
    }
    while (!haveVideo) {
      int got = videoRing->readFrame(video.data(), kFrameBufferBytes);
      if (got < 0) continue;
      if (got == 0) break;
      streamfmt::FrameHeader h = headerOf(video.data());
      if (olderThanBase(h.timeStamp)) continue;
      haveVideo = true;
      const auto& f = streamfmt::pictureFormatEntry(h.pictureFormat());
      // The decoder is replaced before this frame is shown, because its picture size differs from
      // the current one.
      if (f.width != width_ || f.height != height_) makeDecoderFor(h.pictureFormat());
    }
    if (!haveVideo && !haveAudio) {
      if (!nap(10)) break;
      continue;
    }
    const uint32_t vStamp = haveVideo ? headerOf(video.data()).timeStamp : 0;
    const uint32_t aStamp = haveAudio ? headerOf(audio.data()).timeStamp : 0;
    // The earlier of the two stamps in hand sets the next due time.
    uint32_t r = haveVideo && haveAudio ? (before(aStamp, vStamp) ? aStamp : vStamp) : (haveVideo ? vStamp : aStamp);
    uint32_t lag = before(r, base_) ? 0 : std::min(r - base_, kMaxLagMs);
    const float speed = speed_;
    const uint32_t wait = static_cast<uint32_t>(static_cast<float>(lag) * speed);
    const uint32_t now = timeGetTime();
    // Frames may go out up to 5 ms early: for a wait of 40, 34 ms elapsed naps again and 35 plays.
    // The frames stay in hand during the nap, and a step skips the wait.
    if (now - clock_ + 5 < wait && !stepping) {
      if (!nap(10)) break;
      continue;
    }
    // Frames less than 5 ms apart go out in one cycle: with r at 1000, a video stamp of 1004 is
    // shown now and 1005 is left for later. A step shows the video regardless.
    if (haveVideo && (before(vStamp, r + 5) || stepping)) {
      showVideo(video.data());
      haveVideo = false;
    }
    if (haveAudio && before(aStamp, r + 5)) {
      // At other speeds the audio is dropped unheard, which still keeps it level with the video.
      if (speed == 1.0f && !stepping) playAudio(audio.data());
      haveAudio = false;
    }
    // Advancing by the planned wait keeps small delays from adding up: due at 5040 but played at
    // 5047, the next gap still counts from 5040. After 2000 ms or more, such as a long pause, the
    // clock restarts at now so playback doesn't race to catch up.
    if (now - clock_ < kMaxLagMs && !stepping)
      clock_ += wait;
    else
      clock_ = now;
    base_ = r;
  }
  // Ended from its own callback, the port's decoder is no longer this thread's: the stream's
  // close frees it, or a player started since uses it.
  if (!tEndedFromCallback) destroyPortDecoder(port_);
}

}  // namespace qxplay
