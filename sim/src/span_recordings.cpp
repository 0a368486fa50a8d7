// Playback and download by time on a simulated device: a channel's recordings in a span, served
// as one file (the stream header once, then the recordings' frames back to back, numbered and
// stamped as one stream), a second at a time as the recordings are.
#include <mvdevsim/recordings.h>

#include <mvdevsim/sim.h>

#include <mvnet/play_by_time.h>
#include <mvnet/proto.h>
#include <mvnet/proto_file.h>
#include <mvnet/stream_header.h>
#include <streamfmt/stream_frame.h>

#include "device_status.h"
#include "served_file.h"

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstring>

namespace mvdevsim {
namespace {

namespace proto = mvnet::proto;

using namespace detail::status;

// 40 ms, one picture at 25 a second. It stands for the length of a run's last piece, so the next
// run does not begin on the same time stamp.
constexpr uint32_t kFrameMillis = 1000 / 25;

// A run of one recording's pieces in the span: part `part` of its file, pieces [first, last), and
// where they go in the span's numbering and time.
struct Run {
  std::shared_ptr<detail::ServedFile> source;
  size_t part = 0;
  // `last` may lie past the end of the part: SIZE_MAX means all of its pieces, and
  // SpanFile::part() stops at the real count.
  size_t first = 0, last = 0;
  uint32_t sourceMillis = 0;  // the first piece's time in its recording
  uint64_t offset = 0;        // in the span
  uint64_t bytes = 0;
  // Totals of the runs before this one. Numbers are raised before use, so a run with videoBefore
  // 50 starts at picture 51.
  uint32_t videoBefore = 0, audioBefore = 0, millisBefore = 0;
};

// Holds only the list of runs; bytes are copied and renumbered when a part is asked for. Runs must
// be in rising offset order, as partAt() searches them by halves and the size comes from the last
// one.
class SpanFile : public detail::ServedFile {
 public:
  SpanFile(std::vector<Run> runs, std::vector<uint8_t> header, uint32_t videos, uint32_t millis,
           int64_t firstClock)
      : runs_(std::move(runs)), firstClock_(firstClock) {
    header_ = std::move(header);
    size_ = runs_.empty() ? header_.size() : runs_.back().offset + runs_.back().bytes;
    videoFrames_ = videos;
    // Rounded up: 2040 ms counts as 3 seconds.
    seconds_ = (millis + 999) / 1000;
  }
  // The recorded second of the first picture; -1: unknown.
  int64_t firstClock() const { return firstClock_; }
  size_t partCount() const override { return runs_.size(); }
  // Finds the first run starting beyond the offset and steps back one. With runs at 100 and 600,
  // offset 599 gives part 0 and 600 gives part 1; an offset inside the stream header also gives 0.
  size_t partAt(uint64_t offset) const override {
    auto it = std::upper_bound(runs_.begin(), runs_.end(), offset,
                               [](uint64_t o, const Run& r) { return o < r.offset; });
    return it == runs_.begin() ? 0 : static_cast<size_t>(it - runs_.begin()) - 1;
  }
  std::shared_ptr<const detail::FilePart> part(size_t k) override {
    const Run& run = runs_.at(k);
    auto from = run.source->part(run.part);
    if (!from) return nullptr;
    std::vector<uint8_t> bytes;
    bytes.reserve(run.bytes);
    std::vector<RecordingFile::Piece> pieces;
    uint32_t video = run.videoBefore, audio = run.audioBefore;
    for (size_t i = run.first; i < run.last && i < from->pieces.size(); ++i) {
      RecordingFile::Piece p = from->pieces[i];
      // Piece offsets count from the start of the source file, while `bytes` holds just this part,
      // so the part's own offset comes off first.
      const uint8_t* b = from->bytes.data() + (p.offset - from->offset);
      p.offset = run.offset + bytes.size();
      const size_t at = bytes.size();
      bytes.insert(bytes.end(), b, b + p.size);
      // With sourceMillis 7000 and millisBefore 4000, a piece at 7040 moves to 4040.
      p.millis = run.millisBefore + (p.millis - run.sourceMillis);
      // One stream: frame numbers and time stamps run on from one recording into the next.
      if (p.size >= sizeof(streamfmt::FrameHeader)) {
        // Pieces too short for a frame header are copied unchanged and take no number.
        // servedSpan() counts by the same test for file recordings, which keeps the next run's
        // numbers in step.
        const uint32_t number = p.video ? ++video : ++audio;
        std::memcpy(bytes.data() + at + offsetof(streamfmt::FrameHeader, frameNumber), &number, 4);
        std::memcpy(bytes.data() + at + offsetof(streamfmt::FrameHeader, timeStamp), &p.millis, 4);
      }
      // A sound piece carries the number of the latest picture before it.
      p.videoFrame = video;
      pieces.push_back(p);
    }
    return detail::ownPart(run.offset, std::move(bytes), std::move(pieces));
  }

 private:
  std::vector<Run> runs_;
  int64_t firstClock_;
};

}  // namespace

void Recordings::setSpanBound(uint32_t seconds) { spanBound_ = seconds; }

// Returns null with the reason in *status, or the file with *status 0. Nothing is copied into the
// span here; the runs only record where its pieces lie.
std::shared_ptr<detail::ServedFile> Recordings::servedSpan(int32_t channel, const DEVICE_TIME& start,
                                                           const DEVICE_TIME& stop, uint32_t* status) {
  *status = 0;
  if (!validDeviceTime(start) || !validDeviceTime(stop)) return *status = kParameterError, nullptr;
  const int64_t from = deviceSeconds(start), to = deviceSeconds(stop);
  if (to < from) return *status = kParameterError, nullptr;
  std::vector<Recording> in;
  uint64_t seconds = 0;
  for (const Recording& r : list()) {
    const int64_t s = deviceSeconds(r.start), e = s + r.seconds;
    // Both ends are half open: a recording covering 100 to 160 is left out of a span from 160 to
    // 200.
    if (r.channel != channel || s >= to || e <= from) continue;
    in.push_back(r);
    seconds += static_cast<uint64_t>(std::min(e, to) - std::max(s, from));
  }
  if (in.empty()) return *status = MVNET_SPAN_EMPTY, nullptr;
  // Only time really recorded counts, so a long span with few recordings can pass. Checked before
  // any recording is opened.
  if (seconds > spanBound_) return *status = MVNET_SPAN_TOO_LONG, nullptr;
  std::stable_sort(in.begin(), in.end(), [](const Recording& a, const Recording& b) {
    return deviceSeconds(a.start) < deviceSeconds(b.start);
  });

  std::vector<Run> runs;
  std::vector<uint8_t> header;
  uint64_t offset = 0;
  uint32_t millis = 0;  // of the span, the recordings back to back
  uint32_t videos = 0, audios = 0;
  int64_t firstClock = -1;
  // Stamps the run with the totals so far, then moves them on, so calls must come in playing
  // order.
  auto add = [&](Run run, uint32_t runVideos, uint32_t runAudios, uint32_t runMillis) {
    run.offset = offset;
    run.videoBefore = videos;
    run.audioBefore = audios;
    run.millisBefore = millis;
    offset += run.bytes;
    videos += runVideos;
    audios += runAudios;
    millis += runMillis;
    runs.push_back(std::move(run));
  };
  for (const Recording& r : in) {
    auto f = served(r);
    if (f->header().size() < mvnet::kStreamHeaderSize) continue;
    // Only the first usable header is kept. Offsets start after it, so this must come before the
    // first add().
    if (header.empty()) {
      header.assign(f->header().begin(), f->header().end());
      offset = header.size();
    }
    const int64_t s = deviceSeconds(r.start);
    if (f->madeBySeconds()) {
      // Made by the device: whole seconds from the one holding `from` (it starts with a key
      // picture) up to the one holding `to`, nothing made yet.
      const int64_t a = std::max<int64_t>(0, from - s), b = std::min<int64_t>(r.seconds, to - s);
      if (runs.empty() && a < b) firstClock = s + a;
      // Each second becomes its own run. For a recording starting at 100 and a span from 130 to
      // 135, k goes from 30 to 34.
      for (int64_t k = a; k < b; ++k)
        add(Run{f, static_cast<size_t>(k), 0, SIZE_MAX, static_cast<uint32_t>(k * 1000), 0, kRecordedSecondBytes},
            kLiveFramesPerSecond, kLiveFramesPerSecond, 1000);
      continue;
    }
    // A file of its own: from its key picture at or before `from`, up to `to`.
    auto p = f->part(0);
    if (!p) continue;
    // Stays 0 when no key picture is found by `from`, so the run then begins at the file's first
    // piece.
    size_t first = 0;
    for (size_t k = 0; k < p->pieces.size(); ++k) {
      const auto& piece = p->pieces[k];
      // A negative clock is unknown and does not end the search. With key pictures at 10, 12 and
      // 14 and `from` at 13, the one at 12 is taken.
      if (piece.clock >= 0 && piece.clock > from) break;
      if (piece.video && piece.key) first = k;
    }
    // True only for a part without pieces; the lines below index pieces[first].
    if (first >= p->pieces.size()) continue;
    if (runs.empty()) firstClock = p->pieces[first].clock;
    Run run{f, 0, first, first, p->pieces[first].millis};
    uint32_t runVideos = 0, runAudios = 0, lastMillis = run.sourceMillis;
    for (; run.last < p->pieces.size(); ++run.last) {
      const auto& piece = p->pieces[run.last];
      if (piece.clock >= 0 && piece.clock >= to) break;
      run.bytes += piece.size;
      (piece.video ? runVideos : runAudios) += piece.size >= sizeof(streamfmt::FrameHeader) ? 1 : 0;
      lastMillis = piece.millis;
    }
    // Pieces from 7000 to 8960 ms give 1960 + 40 = 2000 ms.
    add(std::move(run), runVideos, runAudios, lastMillis - p->pieces[first].millis + kFrameMillis);
  }
  if (runs.empty()) return *status = MVNET_SPAN_EMPTY, nullptr;
  return std::make_shared<SpanFile>(std::move(runs), std::move(header), videos, millis, firstClock);
}

Recordings::Span Recordings::spanFile(int32_t channel, const DEVICE_TIME& start,
                                      const DEVICE_TIME& stop) {
  Span out;
  auto f = servedSpan(channel, start, stop, &out.status);
  if (!f) return out;
  RecordingFile whole;
  whole.bytes.assign(f->header().begin(), f->header().end());
  for (size_t k = 0; k < f->partCount(); ++k) {
    auto p = f->part(k);
    // One part that cannot be had fails the whole span, rather than leaving a gap that would put
    // later offsets out.
    if (!p) return out.status = MVNET_SPAN_EMPTY, out;
    whole.bytes.insert(whole.bytes.end(), p->bytes.begin(), p->bytes.end());
    // The pieces already carry offsets in the span, so joining the parts in order needs no
    // adjustment.
    whole.pieces.insert(whole.pieces.end(), p->pieces.begin(), p->pieces.end());
  }
  whole.videoFrames = f->videoFrames();
  out.seconds = f->seconds();
  out.file = std::move(whole);
  return out;
}

// Returns 0 with the grant message in `out`, or an error status with `out` untouched.
std::optional<uint32_t> Recordings::openByTime(int32_t mode, std::span<const uint8_t> in,
                                               std::vector<uint8_t>* out,
                                               const std::function<bool(int32_t)>& hasChannel) {
  proto::ByTimeMsg m;
  if (in.size() != sizeof(m) || (mode != 0 && mode != 1)) return kParameterError;
  std::memcpy(&m, in.data(), sizeof(m));
  if (!hasChannel(m.channel)) return kChannelError;
  uint32_t status = 0;
  auto f = servedSpan(m.channel, m.start, m.stop, &status);
  if (!f) return status;
  proto::FileGrantMsg g{};
  proto::randomNonce(std::span<uint8_t, proto::kNonceSize>(g.token, proto::kNonceSize));
  // Everything needed from `f` is read before it is moved into the grant below.
  g.size = f->size();
  g.seconds = f->seconds();
  g.videoFrames = f->videoFrames();
  // The cast holds because servedSpan() makes nothing but SpanFile.
  const int64_t clock = static_cast<SpanFile&>(*f).firstClock();
  // May be earlier than the time asked for, since a file run starts at a key picture; an unknown
  // clock falls back to the requested start.
  g.start = clock >= 0 ? deviceTimeOf(clock) : m.start;
  char name[64];
  std::snprintf(name, sizeof(name), "ch%02d by time", m.channel);
  Grant grant{name, mode == 1, std::move(f), nullptr, m.channel, m.start, m.stop};
  addGrant(std::span<const uint8_t>(g.token, proto::kStreamTokenSize), std::move(grant));
  const auto* b = reinterpret_cast<const uint8_t*>(&g);
  out->assign(b, b + sizeof(g));
  return 0u;
}

}  // namespace mvdevsim
