// Playback and download by time on a simulated device: a channel's recordings in a span, served
// as one file (the stream header once, then the recordings' frames back to back, numbered and
// stamped as one stream).
#include <mvdevsim/recordings.h>

#include <mvnet/play_by_time.h>
#include <mvnet/proto.h>
#include <mvnet/proto_file.h>
#include <mvnet/stream_header.h>
#include <streamfmt/stream_frame.h>

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstring>

namespace mvdevsim {
namespace {

namespace proto = mvnet::proto;

constexpr uint32_t kParameterError = 3;
constexpr uint32_t kChannelError = 10;
constexpr uint32_t kFrameMillis = 1000 / 25;

}  // namespace

void Recordings::setSpanBound(uint32_t seconds) { spanBound_ = seconds; }

Recordings::Span Recordings::spanFile(int32_t channel, const DEVICE_TIME& start,
                                      const DEVICE_TIME& stop) {
  Span out;
  if (!validDeviceTime(start) || !validDeviceTime(stop)) return out.status = kParameterError, out;
  const int64_t from = deviceSeconds(start), to = deviceSeconds(stop);
  if (to < from) return out.status = kParameterError, out;
  std::vector<Recording> in;
  uint64_t seconds = 0;
  for (const Recording& r : list()) {
    const int64_t s = deviceSeconds(r.start), e = s + r.seconds;
    if (r.channel != channel || s >= to || e <= from) continue;
    in.push_back(r);
    seconds += static_cast<uint64_t>(std::min(e, to) - std::max(s, from));
  }
  if (in.empty()) return out.status = MVNET_SPAN_EMPTY, out;
  if (seconds > spanBound_) return out.status = MVNET_SPAN_TOO_LONG, out;
  std::stable_sort(in.begin(), in.end(), [](const Recording& a, const Recording& b) {
    return deviceSeconds(a.start) < deviceSeconds(b.start);
  });

  RecordingFile span;
  uint32_t millis = 0;  // of the span, the recordings back to back
  uint32_t videoNumber = 0, audioNumber = 0;
  for (size_t i = 0; i < in.size(); ++i) {
    auto f = file(recordingName(in[i]));
    if (!f || f->bytes.size() < mvnet::kStreamHeaderSize) continue;
    if (span.bytes.empty())
      span.bytes.assign(f->bytes.begin(), f->bytes.begin() + mvnet::kStreamHeaderSize);
    // The first recording from its key picture at or before the start; the others whole.
    size_t first = 0;
    for (size_t k = 0; k < f->pieces.size(); ++k) {
      const auto& p = f->pieces[k];
      if (p.clock >= 0 && p.clock > from) break;
      if (p.video && p.key) first = k;
    }
    if (first >= f->pieces.size()) continue;
    const uint32_t base = f->pieces[first].millis;
    uint32_t last = millis;
    for (size_t k = first; k < f->pieces.size(); ++k) {
      RecordingFile::Piece p = f->pieces[k];
      if (p.clock >= 0 && p.clock >= to) break;
      const uint8_t* b = f->bytes.data() + p.offset;
      p.offset = span.bytes.size();
      span.bytes.insert(span.bytes.end(), b, b + p.size);
      p.millis = millis + (p.millis - base);
      last = p.millis;
      // One stream: frame numbers and time stamps run on from one recording into the next.
      if (p.size >= sizeof(streamfmt::FrameHeader)) {
        const uint32_t number = p.video ? ++videoNumber : ++audioNumber;
        std::memcpy(span.bytes.data() + p.offset + offsetof(streamfmt::FrameHeader, frameNumber), &number, 4);
        std::memcpy(span.bytes.data() + p.offset + offsetof(streamfmt::FrameHeader, timeStamp), &p.millis, 4);
      }
      if (p.video) p.videoFrame = ++span.videoFrames;
      else p.videoFrame = span.videoFrames;
      span.pieces.push_back(p);
    }
    millis = last + kFrameMillis;
  }
  if (span.pieces.empty()) return out.status = MVNET_SPAN_EMPTY, out;
  out.seconds = (millis + 999) / 1000;
  out.file = std::move(span);
  return out;
}

std::optional<uint32_t> Recordings::openByTime(int32_t mode, std::span<const uint8_t> in,
                                               std::vector<uint8_t>* out,
                                               const std::function<bool(int32_t)>& hasChannel) {
  proto::ByTimeMsg m;
  if (in.size() != sizeof(m) || (mode != 0 && mode != 1)) return kParameterError;
  std::memcpy(&m, in.data(), sizeof(m));
  if (!hasChannel(m.channel)) return kChannelError;
  Span s = spanFile(m.channel, m.start, m.stop);
  if (!s.file) return s.status;
  proto::FileGrantMsg g{};
  proto::randomNonce(std::span<uint8_t, proto::kNonceSize>(g.token, proto::kNonceSize));
  g.size = s.file->bytes.size();
  g.seconds = s.seconds;
  g.videoFrames = s.file->videoFrames;
  const int64_t clock = s.file->pieces.front().clock;
  g.start = clock >= 0 ? deviceTimeOf(clock) : m.start;
  char name[64];
  std::snprintf(name, sizeof(name), "ch%02d by time", m.channel);
  Grant grant{name, mode == 1, std::make_shared<const RecordingFile>(std::move(*s.file)), nullptr,
              m.channel, m.start, m.stop};
  addGrant(std::span<const uint8_t>(g.token, proto::kStreamTokenSize), std::move(grant));
  const auto* b = reinterpret_cast<const uint8_t*>(&g);
  out->assign(b, b + sizeof(g));
  return 0u;
}

}  // namespace mvdevsim
