/*
 * Collects one packet at a time in a buffer sized once for the header and the largest allowed
 * payload. The caller fills missing() and reports the count to commit(), which moves from header
 * to payload; feed() runs that loop over bytes already at hand. A complete packet blocks further
 * input until reset().
 */
#include <streamproto/packet_reader.h>

#include <algorithm>
#include <cstring>

namespace mv::streamproto {

PacketReader::PacketReader(int32_t payloadLimit)
    : limit_(std::max<int32_t>(payloadLimit, 0)), buffer_(kHeaderSize + static_cast<size_t>(limit_)) {}

void PacketReader::reset() {
  inHeader_ = true;
  complete_ = false;
  read_ = 0;
}

void PacketReader::wipe() {
  std::fill(buffer_.begin(), buffer_.end(), uint8_t{0});
  // The reading position and the complete flag stay, so reset() is still needed before the next
  // packet.
  header_ = PacketHeader{};
}

std::span<uint8_t> PacketReader::missing() {
  if (complete_) return {};
  if (inHeader_) return {buffer_.data() + read_, kHeaderSize - read_};
  size_t want = static_cast<size_t>(header_.length);
  return {buffer_.data() + kHeaderSize + read_, want - read_};
}

std::span<const uint8_t> PacketReader::payload() const {
  if (!complete_) return {};
  // A PT_STATUS length was never checked against limit_, so it must not size the span.
  return {buffer_.data() + kHeaderSize, static_cast<size_t>(header_.type == PT_STATUS ? 0 : header_.length)};
}

PacketReader::Step PacketReader::commit(size_t n) {
  if (complete_) return Step::Complete;
  size_t room = missing().size();
  read_ += std::min(n, room);
  if (inHeader_) {
    if (read_ < kHeaderSize) return Step::Incomplete;
    header_ = decodeHeader(buffer_.data());
    // From here read_ counts payload bytes; after a discard it is the start of the next header.
    read_ = 0;
    if (header_.sync != PACKET_SYNC) return Step::Discarded;
    if (header_.type == PT_STATUS) {
      complete_ = true;
      return Step::Complete;
    }
    if (header_.length < 0 || header_.length > limit_) return Step::Discarded;
    if (header_.length == 0) {
      complete_ = true;
      return Step::Complete;
    }
    inHeader_ = false;
    return Step::Incomplete;
  }
  if (read_ < static_cast<size_t>(header_.length)) return Step::Incomplete;
  complete_ = true;
  return Step::Complete;
}

PacketReader::Step PacketReader::feed(std::span<const uint8_t> bytes, size_t* used) {
  size_t pos = 0;
  Step last = Step::Incomplete;
  while (pos < bytes.size()) {
    auto dst = missing();
    if (dst.empty()) break;
    size_t n = std::min(dst.size(), bytes.size() - pos);
    std::memcpy(dst.data(), bytes.data() + pos, n);
    pos += n;
    last = commit(n);
    // Bytes past this packet stay with the caller: 20 bytes holding a 4-byte payload give *used =
    // 16.
    if (last == Step::Complete) break;
    if (last == Step::Discarded) break;
  }
  if (used) *used = pos;
  return last;
}

}  // namespace mv::streamproto
