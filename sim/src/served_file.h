// What a download or playback link of a simulated device serves: a file of a size known when it
// is opened, read a part at a time as a recorder reads its disk. A part of a recording the
// device made is one second of it, made when the link first needs it. Internal to sim/.
#pragma once

#include <mvdevsim/recordings.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <vector>

namespace mvdevsim::detail {

// Consecutive bytes of a served file and the pieces (StreamFrames) they hold; offsets are the
// file's. The first part starts right after the stream header.
struct FilePart {
  uint64_t offset = 0;
  std::span<const uint8_t> bytes;
  std::span<const RecordingFile::Piece> pieces;
  std::shared_ptr<const void> keep;  // what the spans point into
};
// A part that holds its own bytes and pieces.
std::shared_ptr<const FilePart> ownPart(uint64_t offset, std::vector<uint8_t> bytes,
                                        std::vector<RecordingFile::Piece> pieces);

class ServedFile {
 public:
  virtual ~ServedFile() = default;
  uint64_t size() const { return size_; }
  uint32_t videoFrames() const { return videoFrames_; }
  uint32_t seconds() const { return seconds_; }
  // The 40-byte stream header the file starts with.
  std::span<const uint8_t> header() const { return header_; }
  virtual size_t partCount() const = 0;
  // The part holding this offset (the first for an offset in the header, the last past the end).
  virtual size_t partAt(uint64_t offset) const = 0;
  // Piece k, made now when it is not at hand; null when the file is no longer there.
  virtual std::shared_ptr<const FilePart> part(size_t k) = 0;
  // True when part k is second k of a recording the device makes (kRecordedSecondBytes each).
  virtual bool madeBySeconds() const { return false; }

 protected:
  uint64_t size_ = 0;
  uint32_t videoFrames_ = 0;
  uint32_t seconds_ = 0;
  std::vector<uint8_t> header_;
};

// A file whose bytes are all there (a test's own file): one part.
std::shared_ptr<ServedFile> servedWhole(std::shared_ptr<const RecordingFile> file, uint32_t seconds);
// Where a recording's seconds come from: a whole file made before for a caller, else the
// seconds links read last (a few, as a recorder's disk cache holds), where one a link is making
// is waited for by another that asks for it rather than made twice.
struct SecondSource {
  std::function<std::shared_ptr<const RecordingFile>()> whole;
  std::function<std::shared_ptr<const FilePart>(
      uint32_t second, const std::function<std::shared_ptr<const FilePart>()>& make)>
      second;
};
// A recording the device makes a second at a time.
std::shared_ptr<ServedFile> servedRecording(const Recording& r, SecondSource source);

// The stream header of every recording of a channel.
std::vector<uint8_t> recordingHeader(int32_t channel);

}  // namespace mvdevsim::detail
