// Recorded files for the tests and the benchmark: encoded I/P pictures of the moving test
// pattern with its clock, optional audio frames, written as StreamFrames back to back.
#pragma once

#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include <streamfmt/frame_writer.h>
#include <streamfmt/stream_frame.h>
#include <videoenc/test_picture.h>
#include <videoenc/video_encoder.h>

namespace qxplay::testing {

// Builds a recording in memory from encoded test pictures and optional audio, with the positions a
// test needs to check an index against. makeRecording encodes picture after picture, packs each
// through one FrameWriter and appends it to the bytes, followed by its audio frame if asked for.
// Stamps advance 40 ms a picture from firstStamp, and writeFile puts the finished bytes on disk.
// audioLengths must not be empty when audio is on, since it is indexed modulo its size.
struct RecordingOptions {
  int frames = 100;
  int keyInterval = 25;
  streamfmt::PictureFormat format = streamfmt::PictureFormat::PalQcif;
  bool audio = false;
  uint32_t firstStamp = 5000;
  int formatChangeAt = -1;  // from this frame on, the other picture size
  int leadingAudio = 0;     // audio frames before the first picture
  std::vector<uint32_t> audioLengths{328};  // payload lengths of the audio frames, in turn
};

struct Recording {
  std::vector<uint8_t> bytes;
  std::vector<uint32_t> videoOffsets;  // of every video FrameHeader
  std::vector<int> keyFrames;          // ordinals of the key frames
};

// A frame the writer refuses adds nothing to the recording.
inline void appendAudio(streamfmt::FrameWriter& w, Recording& r, uint32_t stamp, uint32_t length = 328) {
  std::vector<uint8_t> payload(length, 0x80);
  auto f = w.audio(streamfmt::DspAudioFrame{stamp, payload, length});
  if (f) f->appendTo(r.bytes);
}

inline Recording makeRecording(const RecordingOptions& o) {
  Recording r;
  streamfmt::FrameWriter writer;
  auto sizeOf = [](streamfmt::PictureFormat f) { return streamfmt::pictureFormatEntry(static_cast<unsigned>(f)); };
  // Any format but PalCif changes to PalCif; PalCif itself changes to PalQcif.
  streamfmt::PictureFormat other =
      o.format == streamfmt::PictureFormat::PalCif ? streamfmt::PictureFormat::PalQcif : streamfmt::PictureFormat::PalCif;
  // Counts back from the first picture: three frames before stamp 5000 get 4880, 4920 and 4960.
  // The arithmetic is unsigned, so 40 * leadingAudio must not exceed firstStamp.
  for (int i = 0; i < o.leadingAudio; ++i) appendAudio(writer, r, o.firstStamp - 40u * (o.leadingAudio - i));
  std::unique_ptr<mv::videoenc::VideoEncoder> enc;
  streamfmt::PictureFormat current = o.format;
  int sinceKey = 0;
  for (int i = 0; i < o.frames; ++i) {
    streamfmt::PictureFormat want = (o.formatChangeAt >= 0 && i >= o.formatChangeAt) ? other : o.format;
    // An encoder is built for one picture size, so a change of size needs a new one, and its first
    // picture is requested as a key frame.
    bool newSize = !enc || want != current;
    current = want;
    auto e = sizeOf(current);
    mv::videoenc::EncoderSettings s;
    s.keyInterval = 0;
    if (newSize) enc = std::make_unique<mv::videoenc::VideoEncoder>(e.width, e.height, s);
    bool key = newSize || sinceKey >= o.keyInterval;
    auto coded = enc->encode(mv::videoenc::makeTestPicture(e.width, e.height, i), key);
    // Follows what the encoder really produced, not what was requested. The key frame itself
    // counts as 1, so an interval of 25 requests keys at 0, 25 and 50.
    sinceKey = coded.key ? 1 : sinceKey + 1;
    uint32_t stamp = o.firstStamp + 40u * static_cast<uint32_t>(i);
    streamfmt::DspVideoFrame v;
    v.format = current;
    v.keyByte = coded.key ? 1 : 0;
    v.typeByte = coded.key ? 1 : 3;
    v.timeStamp = stamp;
    v.payload = coded.payload;
    v.payloadLength = static_cast<uint32_t>(coded.payload.size());
    auto f = writer.video(v);
    if (!f) continue;
    int second = i * 40 / 1000;
    uint32_t date = streamfmt::PackedDateTime::pack({2026, 12, 15, 12, 0, second}).value;
    // The clock overwrites the first four payload bytes, 25 pictures to the second, and has to be
    // in place before the frame is appended.
    std::memcpy(f->payload.data(), &date, 4);
    if (coded.key) r.keyFrames.push_back(i);
    // Taken before the append, when the current size is the offset at which this frame's header
    // will start.
    r.videoOffsets.push_back(static_cast<uint32_t>(r.bytes.size()));
    f->appendTo(r.bytes);
    if (o.audio) appendAudio(writer, r, stamp, o.audioLengths[static_cast<size_t>(i) % o.audioLengths.size()]);
  }
  return r;
}

inline void writeFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace qxplay::testing
