/*
 * Finds StreamFrames in raw bytes and cuts them out. findFrameSync locates candidates, frameAt
 * filters them by framing and passes them to parseFrame, and the scanner and the splitter loop
 * over that pair until they meet a frame, a shortage or the end. The scanner lends views into the
 * caller's bytes, while the splitter buffers its input and returns copies. Both keep their
 * position between calls, so a shortage leaves them at the same frame start.
 */
#include <streamfmt/frame_parser.h>

#include <algorithm>
#include <cstring>

namespace streamfmt {

std::size_t findFrameSync(std::span<const uint8_t> data, std::size_t from) {
  // The size is tested first because size() - 4 would wrap around for shorter data.
  if (data.size() < 4 || from > data.size() - 4) return kNoSync;
  const uint8_t* begin = data.data();
  const uint8_t* p = begin + from;
  // With 20 bytes last is 16, so memchr looks no further than index 18 and s[3] stays inside the
  // data at 19.
  const uint8_t* last = begin + data.size() - 4;  // last place a sync can start
  while (p <= last) {
    // 0x01 is the rarest byte of the four in picture data: look for it, then check around.
    const auto* hit = static_cast<const uint8_t*>(std::memchr(p + 2, 0x01, static_cast<std::size_t>(last - p) + 1));
    if (hit == nullptr) return kNoSync;
    const uint8_t* s = hit - 2;
    if (s[0] == 0x00 && s[1] == 0x00 && s[3] == 0x89) return static_cast<std::size_t>(s - begin);
    p = s + 1;
  }
  return kNoSync;
}

std::size_t resyncOffset(std::span<const uint8_t> unit) {
  // Starts at 1 so that the reader moves on. A 16-byte unit without a sync gives 13, where the
  // first three bytes of a cut-off sync could lie.
  const std::size_t j = findFrameSync(unit, 1);
  return j != kNoSync ? j : unit.size() - 3;
}

bool readFrameHeader(std::span<const uint8_t> data, FrameHeader& out) {
  if (data.size() < sizeof(FrameHeader)) return false;
  FrameHeader h;
  std::memcpy(&h, data.data(), sizeof h);
  if (h.sync != FRAME_SYNC) return false;
  out = h;
  return true;
}

bool readVideoDateTime(std::span<const uint8_t> data, PackedDateTime& out) {
  FrameHeader h;
  if (!readFrameHeader(data, h)) return false;
  if (h.mediaKind() != static_cast<uint8_t>(MediaKind::Video)) return false;
  // Twenty bytes are enough; the rest of the payload need not be there. The payloadLength test
  // keeps the word from being taken out of whatever follows a shorter payload.
  if (h.payloadLength < 4 || data.size() < sizeof(FrameHeader) + 4) return false;
  std::memcpy(&out.value, data.data() + sizeof(FrameHeader), 4);
  return true;
}

StreamFrame FrameView::toFrame() const {
  StreamFrame f;
  f.header = header;
  const auto p = payload();
  f.payload.assign(p.begin(), p.end());
  return f;
}

ParseResult parseFrame(std::span<const uint8_t> data, FrameView& out) {
  if (data.empty()) return ParseResult::NeedMore;
  // Compares as many sync bytes as there are: a lone 00 gives NeedMore, a lone 01 NoSync.
  const std::size_t have = std::min<std::size_t>(data.size(), 4);
  if (std::memcmp(data.data(), kFrameSyncBytes.data(), have) != 0) return ParseResult::NoSync;
  if (data.size() < sizeof(FrameHeader)) return ParseResult::NeedMore;
  FrameHeader h;
  std::memcpy(&h, data.data(), sizeof h);
  if (data.size() < h.frameSize()) return ParseResult::NeedMore;
  out.header = h;
  out.offset = 0;
  out.frame = data.first(h.frameSize());
  return ParseResult::Frame;
}

namespace {

// A sync hit at pos: Frame, NeedMore, or NoSync when the framing rejects the header.
ParseResult frameAt(std::span<const uint8_t> data, std::size_t pos, Framing framing, FrameView& out) {
  const auto rest = data.subspan(pos);
  // The kind is judged before the length, or a false sync with a large length field would give
  // NeedMore and stall the search.
  if (rest.size() >= sizeof(FrameHeader) && framing == Framing::KnownOnly) {
    FrameHeader h;
    std::memcpy(&h, rest.data(), sizeof h);
    if (!isKnownFrame(h)) return ParseResult::NoSync;
  }
  const ParseResult r = parseFrame(rest, out);
  if (r == ParseResult::Frame) out.offset = pos;
  return r;
}

}  // namespace

bool FrameScanner::next(FrameView& out) {
  truncated_ = false;
  while (pos_ < data_.size()) {
    const std::size_t s = findFrameSync(data_, pos_);
    if (s == kNoSync) {
      skipped_ += data_.size() - pos_;
      pos_ = data_.size();
      return false;
    }
    skipped_ += s - pos_;
    pos_ = s;
    switch (frameAt(data_, pos_, framing_, out)) {
      case ParseResult::Frame:
        pos_ += out.frame.size();
        return true;
      case ParseResult::NeedMore:
        // pos_ stays on the frame start, so the tail is not counted as skipped and another call
        // ends here again.
        truncated_ = true;
        return false;
      case ParseResult::NoSync:
        // Gives up one byte only, since a real sync may begin inside the rejected header.
        ++skipped_;
        ++pos_;
        break;
    }
  }
  return false;
}

void FrameSplitter::push(std::span<const uint8_t> data) {
  compact();
  buf_.insert(buf_.end(), data.begin(), data.end());
}

bool FrameSplitter::next(StreamFrame& out) {
  const std::span<const uint8_t> all(buf_);
  while (head_ < buf_.size()) {
    std::size_t s = findFrameSync(all, head_);
    if (s == kNoSync) {
      // Nothing here can start a frame, except perhaps a sync cut off at the end.
      const std::size_t keep = std::min<std::size_t>(buf_.size() - head_, 3);
      // Ten unread bytes without a sync count 7 as skipped and keep 3; a repeated call then adds
      // 0.
      skipped_ += buf_.size() - head_ - keep;
      head_ = buf_.size() - keep;
      return false;
    }
    skipped_ += s - head_;
    head_ = s;
    FrameView v;
    switch (frameAt(all, head_, framing_, v)) {
      case ParseResult::Frame:
        // Copied out because v points into buf_, which the next push may move.
        out = v.toFrame();
        head_ += v.frame.size();
        return true;
      case ParseResult::NeedMore:
        return false;
      case ParseResult::NoSync:
        ++skipped_;
        ++head_;
        break;
    }
  }
  return false;
}

void FrameSplitter::clear() {
  buf_.clear();
  head_ = 0;
}

void FrameSplitter::compact() {
  if (head_ == 0) return;
  if (head_ >= buf_.size()) {
    buf_.clear();
  } else {
    buf_.erase(buf_.begin(), buf_.begin() + static_cast<std::ptrdiff_t>(head_));
  }
  head_ = 0;
}

}  // namespace streamfmt
