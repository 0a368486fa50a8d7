// Feeds arbitrary bytes to the scanner and, in pieces, to the splitter; both must agree on the
// frames they find and never read outside what they were given.
#include <streamfmt/frame_parser.h>

#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace streamfmt;
  if (size < 1) return 0;
  const Framing framing = (data[0] & 1) ? Framing::AnyKind : Framing::KnownOnly;
  const std::size_t piece = 1 + data[0] / 2;
  const std::span<const uint8_t> bytes(data + 1, size - 1);

  std::vector<std::vector<uint8_t>> scanned;
  FrameScanner scan(bytes, framing);
  FrameView v;
  while (scan.next(v)) {
    if (v.offset + v.frame.size() > bytes.size()) std::abort();
    if (v.frame.size() != v.header.frameSize()) std::abort();
    if (framing == Framing::KnownOnly && !isKnownFrame(v.header)) std::abort();
    scanned.push_back(v.toFrame().bytes());
  }

  FrameSplitter split(framing);
  std::size_t n = 0;
  for (std::size_t at = 0; at < bytes.size(); at += piece) {
    split.push(bytes.subspan(at, std::min(piece, bytes.size() - at)));
    StreamFrame f;
    while (split.next(f)) {
      // The splitter may resynchronise differently only after a truncated frame start, which
      // the scanner reports as the end; up to there both see the same frames.
      if (n < scanned.size() && f.bytes() != scanned[n]) std::abort();
      ++n;
    }
    if (split.buffered() > bytes.size()) std::abort();
  }
  if (n < scanned.size()) std::abort();
  return 0;
}
