// Record files of a simulated device: the catalogue, the files made from the live scene at the
// recorded clock, and the service of searches, locks, downloads and playbacks.
#include <mvdevsim/recordings.h>

#include <mvdevsim/sim.h>

#include "device_status.h"
#include "device_time.h"
#include "served_file.h"

#include <audiocodec/adpcm_codec.h>
#include <mvnet/proto.h>
#include <mvnet/proto_file.h>
#include <mvnet/stream_header.h>
#include <streamfmt/frame_writer.h>
#include <videoenc/video_encoder.h>

#include "search_cursor.h"

#include <algorithm>
#include <chrono>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <deque>
#include <future>
#include <list>

#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>
#include <thread>
#include <utility>

namespace mvdevsim {
namespace {

namespace proto = mvnet::proto;
using proto::FileOp;
using detail::secondsOf;
using detail::timeOf;
using detail::validTime;
using namespace detail::status;
using detail::kIoTimeoutMs;

// Bound on grants opened but not yet redeemed by a link. The grant map is ordered by token bytes,
// so at the bound the entry with the lowest token goes, whatever its age.
constexpr size_t kMaxFileGrants = 64;
constexpr detail::NextCodes kFileCodes{MVNET_ISFINDING, MVNET_FILE_NOFIND, MVNET_NOMOREFILE,
                                       MVNET_FILE_SUCCESS};
// The CIF size of a PAL picture. The header and the coded frames both name PictureFormat::PalCif,
// so these numbers and that format have to change together.
constexpr int kRecordingWidth = 352, kRecordingHeight = 288;
// Longest single wait for a control message in serve, and so how long an idle or waiting link may
// take to notice a stop request.
constexpr int kIdlePollMs = 20;

// Clears the whole field first, so no stale bytes follow the text, and cuts the text to width - 1
// so a zero byte ends it: 40 characters in a 32-byte field leave 31. The width must be at least 1,
// because width - 1 would wrap.
void copyField(char* field, size_t width, const std::string& text) {
  std::memset(field, 0, width);
  std::memcpy(field, text.data(), std::min(text.size(), width - 1));
}

// Head and data go out as one frame, so the receiver gets the position together with the bytes it
// describes. A timeout counts as failure just like a closed link, and the callers then end the
// link.
bool sendPiece(int fd, const proto::FileDataMsg& head, std::span<const uint8_t> bytes) {
  std::vector<uint8_t> p(sizeof(head) + bytes.size());
  std::memcpy(p.data(), &head, sizeof(head));
  if (!bytes.empty()) std::memcpy(p.data() + sizeof(head), bytes.data(), bytes.size());
  return proto::sendFrame(fd, proto::kFileData, 0, p, kIoTimeoutMs) == proto::IoResult::Ok;
}

}  // namespace

// The key that the catalogue, the caches, the tests' own files and the grants share. It is built
// from channel and start alone: channel 1 at 2024-03-05 08:00:00 gives ch01_20240305080000. Two
// recordings that differ only in length, type or card get the same name, and a lookup takes the
// first of them.
std::string recordingName(const Recording& r) {
  char name[64];
  std::snprintf(name, sizeof(name), "ch%02d_%04u%02u%02u%02u%02u%02u", r.channel, r.start.year,
                r.start.month, r.start.day, r.start.hour, r.start.minute, r.start.second);
  return name;
}

// Two recordings for each of at most four channels: 20 s at 08:00:00, unlocked, and 10 s at
// 12:30:00, locked and of type 1. The second starts as a copy of the first, so its day, channel
// and zero seconds come from there. With startChannel 1 and six analog channels the result is
// eight entries on channels 1 to 4.
std::vector<Recording> defaultRecordings(int startChannel, int analogChannels, DEVICE_TIME today) {
  std::vector<Recording> out;
  for (int i = 0; i < std::min(analogChannels, 4); ++i) {
    Recording a;
    a.channel = startChannel + i;
    a.start = today;
    a.start.hour = 8, a.start.minute = 0, a.start.second = 0;
    a.seconds = 20;
    a.type = 0;
    Recording b = a;
    b.start.hour = 12, b.start.minute = 30;
    b.seconds = 10;
    b.type = 1;
    b.locked = true;
    out.push_back(a);
    out.push_back(b);
  }
  return out;
}

// The seventh conversion is there to catch trailing text: "2024-03-05 08:00:00x" converts seven
// items and is refused, while trailing blanks are skipped and still leave six. The range of the
// values is checked afterwards by validTime.
std::optional<DEVICE_TIME> parseDeviceTime(const std::string& text) {
  DEVICE_TIME t{};
  char tail = 0;
  if (std::sscanf(text.c_str(), " %u-%u-%u %u:%u:%u %c", &t.year, &t.month, &t.day, &t.hour,
                  &t.minute, &t.second, &tail) != 6)
    return std::nullopt;
  if (!validTime(t)) return std::nullopt;
  return t;
}

// Gives one item more than there are commas, with blanks and tabs trimmed: "1, a ,,b" becomes "1",
// "a", "" and "b". An empty value gives a single empty item, so callers can go by the item count.
std::vector<std::string> configItems(const std::string& value) {
  std::vector<std::string> items;
  size_t from = 0;
  for (;;) {
    size_t comma = value.find(',', from);
    std::string item = value.substr(from, comma == std::string::npos ? std::string::npos : comma - from);
    const size_t b = item.find_first_not_of(" \t"), e = item.find_last_not_of(" \t");
    items.push_back(b == std::string::npos ? std::string() : item.substr(b, e - b + 1));
    if (comma == std::string::npos) break;
    from = comma + 1;
  }
  return items;
}

// Leaves *out untouched on failure. errno is cleared beforehand because strtol sets it on overflow
// but does not reset it. The test for an empty text is needed because strtol stops at its
// terminating zero, which would otherwise pass as a complete number 0.
bool configNumber(const std::string& t, long lo, long hi, long* out) {
  char* end = nullptr;
  errno = 0;
  long v = std::strtol(t.c_str(), &end, 10);
  if (t.empty() || *end != 0 || errno != 0 || v < lo || v > hi) return false;
  *out = v;
  return true;
}

// Items in order: channel, start, seconds, type, then optionally locked and card, as in "1, today
// 08:00:00, 20, 0, 1, 1234". One bad item refuses the whole line. A card can be given only after a
// locked item of 0 or 1, since an empty item there is not a number.
std::optional<Recording> parseRecordLine(const std::string& value) {
  const std::vector<std::string> items = configItems(value);
  if (items.size() < 4 || items.size() > 6) return std::nullopt;
  const auto number = configNumber;
  Recording r;
  long v = 0;
  if (!number(items[0], 1, 255, &v)) return std::nullopt;
  r.channel = static_cast<int32_t>(v);
  // "today HH:MM:SS": that time of the day the configuration is read (the local date).
  std::string when = items[1];
  if (when.rfind("today ", 0) == 0) {
    std::time_t now = std::time(nullptr);
    std::tm tm{};
    ::localtime_r(&now, &tm);
    char date[16];
    std::snprintf(date, sizeof(date), "%04d-%02d-%02d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday);
    // Cutting the five letters of "today" keeps the blank behind it, so the date and the time join
    // into the form parseDeviceTime reads.
    when = date + when.substr(5);
  }
  auto t = parseDeviceTime(when);
  if (!t) return std::nullopt;
  r.start = *t;
  if (!number(items[2], 1, 86400, &v)) return std::nullopt;
  r.seconds = static_cast<uint32_t>(v);
  if (!number(items[3], 0, 9, &v)) return std::nullopt;
  r.type = static_cast<uint32_t>(v);
  if (items.size() > 4) {
    if (!number(items[4], 0, 1, &v)) return std::nullopt;
    r.locked = v == 1;
  }
  if (items.size() > 5) {
    if (items[5].size() > 31) return std::nullopt;
    r.card = items[5];
  }
  return r;
}

namespace detail {

// The header is the plain memory image of the struct, with the fields not set here left zero.
// Parts are placed from kStreamHeaderSize on, so the struct's size has to equal that constant or
// the positions of the pieces would be off.
std::vector<uint8_t> recordingHeader(int32_t channel) {
  mvnet::StreamHeader head{};
  std::memcpy(head.magic, mvnet::kStreamMagic, 4);
  head.version = mvnet::kStreamHeaderVersion;
  head.size = mvnet::kStreamHeaderSize;
  head.channel = channel;
  head.pictureFormat = static_cast<uint8_t>(streamfmt::PictureFormat::PalCif);
  head.width = kRecordingWidth;
  head.height = kRecordingHeight;
  head.framesPerSecond = kLiveFramesPerSecond;
  head.audioSampleRate = audiocodec::kSampleRate;
  head.audioChannels = 1;
  head.audioBitsPerSample = 16;
  const auto* hb = reinterpret_cast<const uint8_t*>(&head);
  return {hb, hb + sizeof(head)};
}

}  // namespace detail

namespace {

// A coded frame with its index entry. piece.size has to follow the frame's size whenever the
// payload changes, and piece.offset is not known until makeRecordedSecond lays the frames out.
struct CodedFrame {
  streamfmt::StreamFrame frame;
  RecordingFile::Piece piece;
};

// The frames of one second, coded with quantiser `qp` (or coarser where a picture needs it).
std::vector<CodedFrame> codeSecond(const Recording& r, uint32_t second, int qp) {
  // Encoder, writer and audio codec are created afresh for this one second, so nothing carries
  // over from the second before. That lets seconds be made in any order and on several threads at
  // once with the same result.
  mv::videoenc::EncoderSettings es;
  es.qp = qp;
  es.maxPayload = streamfmt::kMaxPayload;
  es.keepDescription = false;
  mv::videoenc::VideoEncoder encoder(kRecordingWidth, kRecordingHeight, es);
  streamfmt::FrameWriter writer;
  audiocodec::AdpcmCodec* codec = nullptr;
  audiocodec::AdpcmCodecCreate(&codec, audiocodec::kModePcm16);
  const int64_t start = secondsOf(r.start);
  const int64_t clock = start + second;
  const DEVICE_TIME now = timeOf(clock);
  const uint32_t startOfDay = r.start.hour * 3600 + r.start.minute * 60 + r.start.second;
  const int first = static_cast<int>(second) * kLiveFramesPerSecond;
  // Counted from the start of the file rather than of this second, so the tone's phase runs on
  // across the boundary between two seconds made separately.
  int64_t sample = int64_t{first} * audiocodec::kSamplesPerBlock;
  std::vector<CodedFrame> out;
  uint32_t pictures = static_cast<uint32_t>(first);
  auto add = [&](streamfmt::StreamFrame sf, bool video, bool key, uint32_t millis) {
    // Frame numbers run on over the whole file, from 1.
    sf.header.frameNumber = static_cast<uint32_t>(first) + sf.header.frameNumber;
    RecordingFile::Piece p;
    p.size = static_cast<uint32_t>(sf.size());
    p.video = video;
    p.key = key;
    if (video) ++pictures;
    // The number of pictures up to and including this piece. A sound piece carries the count of
    // the picture it follows, which is why serve takes one off for a picture but not for sound
    // when it reports what has been played.
    p.videoFrame = pictures;
    p.millis = millis;
    p.clock = clock;
    out.push_back({std::move(sf), p});
  };
  for (int j = 0; j < kLiveFramesPerSecond; ++j) {
    const int i = first + j;
    // The position from the start of the file, multiplied in 64 bits so that a long recording does
    // not overflow. At 25 pictures a second, picture 30 lies at 1200 ms.
    const uint32_t millis = static_cast<uint32_t>(int64_t{i} * 1000 / kLiveFramesPerSecond);
    // The first picture of the second is requested as a key picture, so that playback can begin at
    // any second without the pictures before it.
    auto coded = encoder.encode(livePicture(r.channel, kRecordingWidth, kRecordingHeight, i, startOfDay), j == 0);
    std::vector<uint8_t> payload = std::move(coded.payload);
    // The recording's date takes the first four bytes of the payload, so there must be at least
    // four to write to. For 2024-03-05 the word is 40 << 16 | 3 << 8 | 5, which is 0x280305. The
    // time goes separately in timeWord, where 08:00:05 is 0x080005.
    if (payload.size() < 4) payload.resize(4);
    const uint32_t dateWord = (now.year - 1984) << 16 | now.month << 8 | now.day;
    std::memcpy(payload.data(), &dateWord, 4);
    streamfmt::DspVideoFrame in;
    in.format = streamfmt::PictureFormat::PalCif;
    in.keyByte = coded.key ? 1 : 0;
    in.typeByte = coded.key ? 1 : 3;
    in.timeStamp = millis;
    in.timeWord = now.hour << 16 | now.minute << 8 | now.second;
    in.payload = payload;
    in.payloadLength = static_cast<uint32_t>(payload.size());
    if (auto sf = writer.video(in)) add(std::move(*sf), true, coded.key, millis);
    // 40 ms of the tone with each picture.
    int16_t pcm[audiocodec::kSamplesPerBlock];
    for (int k = 0; k < audiocodec::kSamplesPerBlock; ++k, ++sample)
      pcm[k] = static_cast<int16_t>(8000 * std::sin(2 * M_PI * 1000.0 * sample / audiocodec::kSampleRate));
    uint8_t block[audiocodec::kAdpcmPayloadSize] = {};
    audiocodec::AdpcmCodecEncode(codec, pcm, block, audiocodec::kSamplesPerBlock);
    streamfmt::DspAudioFrame a;
    a.timeStamp = millis;
    a.payload = block;
    a.payloadLength = sizeof(block);
    if (auto sf = writer.audio(a)) add(std::move(*sf), false, false, millis);
  }
  audiocodec::AdpcmCodecFree(codec);
  return out;
}

uint64_t bytesOf(const std::vector<CodedFrame>& frames) {
  uint64_t n = 0;
  for (const auto& f : frames) n += f.frame.size();
  return n;
}

}  // namespace

uint64_t recordingFileSize(const Recording& r) {
  // Works without coding anything, because makeRecordedSecond pads its output towards a fixed
  // number of bytes per second. Searches, grants and part positions rest on this figure. A file
  // set by setFile has its own size, which sizeOf looks up first.
  return mvnet::kStreamHeaderSize + uint64_t{r.seconds} * kRecordedSecondBytes;
}

RecordedSecond makeRecordedSecond(const Recording& r, uint32_t second) {
  std::vector<CodedFrame> frames;
  // Codes the whole second again with a quantiser two steps coarser until the frames fit the
  // second's share of bytes, and keeps the first result that fits. The loop ends at 31 at the
  // latest. The std::min below keeps the subtraction from wrapping when the frames are not smaller
  // than the share.
  for (int qp = mv::videoenc::EncoderSettings{}.qp; qp <= 31; qp += 2) {
    frames = codeSecond(r, second, qp);
    if (bytesOf(frames) <= kRecordedSecondBytes) break;
  }
  // The rest of the second's bytes as zero words behind the last pictures' coded data, within
  // each payload's 16-bit length.
  uint64_t rest = kRecordedSecondBytes - std::min(kRecordedSecondBytes, bytesOf(frames));
  // Works backwards from the last picture and passes over sound frames, whose payloads stay as
  // coded. When one picture has no more room, what is left goes to the picture before it.
  for (auto it = frames.rbegin(); it != frames.rend() && rest > 0; ++it) {
    if (!it->piece.video) continue;
    auto& f = it->frame;
    // Room is rounded down to whole 32-bit words: 10 free bytes count as 8.
    const uint64_t room = (streamfmt::kMaxPayload - f.payload.size()) & ~uint64_t{3};
    const uint64_t add = std::min(rest, room);
    f.payload.resize(f.payload.size() + add, 0);
    // The lengthened payload changes the frame's size, so the length in its header and the size in
    // its index entry are both set again.
    f.header.payloadLength = static_cast<uint16_t>(f.payload.size());
    it->piece.size = static_cast<uint32_t>(f.size());
    rest -= add;
  }
  RecordedSecond s;
  s.offset = mvnet::kStreamHeaderSize + uint64_t{second} * kRecordedSecondBytes;
  s.bytes.reserve(kRecordedSecondBytes);
  for (auto& f : frames) {
    // Offsets are assigned after the padding, because padding moves the frames behind it. They
    // count from the start of the file, not of the second, so makeRecordingFile can join the
    // seconds without adjusting them.
    f.piece.offset = s.offset + s.bytes.size();
    f.frame.appendTo(s.bytes);
    s.pieces.push_back(f.piece);
  }
  return s;
}

// Joins the seconds in order, which leaves the pieces sorted by offset; MadeRecording::part relies
// on that when it cuts a second out of a whole file by binary search.
RecordingFile makeRecordingFile(const Recording& r) {
  RecordingFile f;
  f.bytes = detail::recordingHeader(r.channel);
  f.bytes.reserve(recordingFileSize(r));
  for (uint32_t k = 0; k < r.seconds; ++k) {
    RecordedSecond s = makeRecordedSecond(r, k);
    f.bytes.insert(f.bytes.end(), s.bytes.begin(), s.bytes.end());
    for (const auto& p : s.pieces) f.videoFrames += p.video ? 1 : 0;
    f.pieces.insert(f.pieces.end(), s.pieces.begin(), s.pieces.end());
  }
  return f;
}

namespace detail {
namespace {

// Serves a file held in memory as a single part: the leading header bytes apart, and one part for
// what follows them. A file shorter than a header becomes header alone, with an empty part.
class WholeFile : public ServedFile {
 public:
  WholeFile(std::shared_ptr<const RecordingFile> f, uint32_t seconds) : file_(std::move(f)) {
    size_ = file_->bytes.size();
    videoFrames_ = file_->videoFrames;
    seconds_ = seconds;
    const size_t head = std::min<size_t>(mvnet::kStreamHeaderSize, file_->bytes.size());
    header_.assign(file_->bytes.begin(), file_->bytes.begin() + static_cast<std::ptrdiff_t>(head));
    auto p = std::make_shared<FilePart>();
    p->offset = head;
    p->bytes = std::span<const uint8_t>(file_->bytes).subspan(head);
    p->pieces = file_->pieces;
    // The part's spans point into the file's own vectors, so the part has to hold the file as long
    // as anyone holds the part.
    p->keep = file_;
    part_ = std::move(p);
  }
  size_t partCount() const override { return 1; }
  size_t partAt(uint64_t) const override { return 0; }
  std::shared_ptr<const FilePart> part(size_t) override { return part_; }

 private:
  std::shared_ptr<const RecordingFile> file_;
  std::shared_ptr<const FilePart> part_;
};

// Serves a recording one second per part, making a second when it is asked for. Size, picture
// count and header follow from the recording's length and channel, so opening one costs no coding.
class MadeRecording : public ServedFile {
 public:
  MadeRecording(const Recording& r, SecondSource source) : r_(r), source_(std::move(source)) {
    size_ = recordingFileSize(r);
    videoFrames_ = r.seconds * kLiveFramesPerSecond;
    seconds_ = r.seconds;
    header_ = recordingHeader(r.channel);
  }
  size_t partCount() const override { return r_.seconds; }
  bool madeBySeconds() const override { return true; }
  // Offsets in the header belong to the first part and offsets past the end to the last, so the
  // result is a valid index whenever there is a part. The test for zero seconds also keeps seconds
  // - 1 from wrapping.
  size_t partAt(uint64_t offset) const override {
    if (offset < mvnet::kStreamHeaderSize || r_.seconds == 0) return 0;
    return static_cast<size_t>(std::min<uint64_t>((offset - mvnet::kStreamHeaderSize) / kRecordedSecondBytes,
                                                  r_.seconds - 1));
  }
  std::shared_ptr<const FilePart> part(size_t k) override {
    const uint64_t at = mvnet::kStreamHeaderSize + k * kRecordedSecondBytes;
    // A kept whole file is used only when its size is the computed one, since the cut below takes
    // the second at its computed position.
    if (auto whole = source_.whole(); whole && whole->bytes.size() == size_) {
      // Made whole before: the second's bytes of that file.
      auto p = std::make_shared<FilePart>();
      p->offset = at;
      p->bytes = std::span<const uint8_t>(whole->bytes).subspan(at, kRecordedSecondBytes);
      auto byOffset = [](const RecordingFile::Piece& piece, uint64_t o) { return piece.offset < o; };
      // The pieces that start in the half-open range from this second's first byte to the next
      // second's first byte. A piece starting exactly on the upper edge belongs to the next part.
      auto from = std::lower_bound(whole->pieces.begin(), whole->pieces.end(), at, byOffset);
      auto to = std::lower_bound(from, whole->pieces.end(), at + kRecordedSecondBytes, byOffset);
      p->pieces = std::span<const RecordingFile::Piece>(whole->pieces)
                      .subspan(static_cast<size_t>(from - whole->pieces.begin()), static_cast<size_t>(to - from));
      p->keep = std::move(whole);
      return p;
    }
    // The making is handed over as a function, so the source can answer from what it has kept, or
    // wait for another link that is making the same second, without running it.
    return source_.second(static_cast<uint32_t>(k), [&] {
      RecordedSecond s = makeRecordedSecond(r_, static_cast<uint32_t>(k));
      return ownPart(s.offset, std::move(s.bytes), std::move(s.pieces));
    });
  }

 private:
  Recording r_;
  SecondSource source_;
};

}  // namespace

std::shared_ptr<const FilePart> ownPart(uint64_t offset, std::vector<uint8_t> bytes,
                                        std::vector<RecordingFile::Piece> pieces) {
  struct Held {
    std::vector<uint8_t> bytes;
    std::vector<RecordingFile::Piece> pieces;
  };
  // The vectors move to their final place before the spans are taken, since the spans must point
  // at what the part keeps alive. Moving held into keep comes last because held is null
  // afterwards.
  auto held = std::make_shared<Held>(Held{std::move(bytes), std::move(pieces)});
  auto p = std::make_shared<FilePart>();
  p->offset = offset;
  p->bytes = held->bytes;
  p->pieces = held->pieces;
  p->keep = std::move(held);
  return p;
}

std::shared_ptr<ServedFile> servedWhole(std::shared_ptr<const RecordingFile> file, uint32_t seconds) {
  return std::make_shared<WholeFile>(std::move(file), seconds);
}

std::shared_ptr<ServedFile> servedRecording(const Recording& r, SecondSource source) {
  return std::make_shared<MadeRecording>(r, std::move(source));
}

}  // namespace detail

// One mutex guards everything here. Functions ending in Locked, and trimCache and forget, expect
// it to be held; the others take it themselves. It is not recursive, so a function that takes it
// must not be called under it, and the slow coding of pictures is done outside it.
struct Recordings::Impl {
  struct Transfer {
    int fd = -1;
    std::shared_ptr<PlaybackState> state;  // playbacks only
  };

  mutable std::mutex m;
  std::vector<Recording> catalogue;
  // Whole files made for callers of file(), most recently used at the front.
  std::list<std::pair<std::string, std::shared_ptr<const RecordingFile>>> cache;
  size_t cacheBound = 256u << 20;
  // Sum of the sizes of the files in cache. Each insertion and removal has to adjust it, or
  // trimCache would drop too much or too little. The tests' own files are not counted.
  size_t cached = 0;
  // Tests' own files, served instead of what the device makes.
  std::map<std::string, std::shared_ptr<const RecordingFile>> own;
  // The seconds links made last, most recent at the front: two links of one recording (a
  // playback and a download, or a seek back) do not make a second twice.
  static constexpr size_t kKeptSeconds = 128;
  // Keyed by recording name and second. The entry goes in before the second is made, so its future
  // may still be pending when another link finds it.
  std::list<std::pair<std::pair<std::string, uint32_t>, std::shared_future<std::shared_ptr<const detail::FilePart>>>>
      seconds;
  int busyAnswers = 0;
  int failAfter = -1;
  uint64_t rate = 0;
  std::optional<uint64_t> breakAfter;
  detail::SearchTable<Recording> finds;
  // A grant ties a random token, given out by open or addGrant, to what the link may fetch. admit
  // takes it out again, so one token opens one link.
  std::map<std::array<uint8_t, proto::kStreamTokenSize>, Grant> grants;
  std::list<Transfer> links;
  // States stay here after their link has ended, so a finished playback can still be looked at;
  // admit keeps the latest 64.
  std::vector<std::shared_ptr<PlaybackState>> playbacks;

  // Returns a copy, so the caller can go on using the recording after releasing the lock.
  std::optional<Recording> findLocked(const std::string& name) const {
    for (const auto& r : catalogue)
      if (recordingName(r) == name) return r;
    return std::nullopt;
  }

  void trimCache() {
    // Drops the least recently used file first: with a bound of 100 and files of 60 and 50 at
    // front and back, the 50 goes and 60 remain. A single file over the bound is dropped as well.
    // Whoever holds a dropped file keeps it through the shared pointer.
    while (cached > cacheBound && !cache.empty()) {
      cached -= cache.back().second->bytes.size();
      cache.pop_back();
    }
  }

  // A catalogue entry came or went: what was made under its name is not its any more.
  void forget(const std::string& name) {
    std::erase_if(seconds, [&](const auto& e) { return e.first.first == name; });
    for (auto it = cache.begin(); it != cache.end(); ++it)
      if (it->first == name) {
        cached -= it->second->bytes.size();
        cache.erase(it);
        break;
      }
  }

  std::shared_ptr<const RecordingFile> cachedLocked(const std::string& name) {
    for (auto it = cache.begin(); it != cache.end(); ++it) {
      if (it->first != name) continue;
      // splice relinks the list node without copying, so the iterator is still good for the return
      // below.
      cache.splice(cache.begin(), cache, it);
      return it->second;
    }
    return nullptr;
  }

  // Looks at the tests' own file first, then at the cache, then makes the file from its catalogue
  // entry. The making runs without the lock so that other requests go on meanwhile, which is why
  // the cache is checked again before inserting. The caller gets the file even when trimCache has
  // just dropped it. An unknown name gives null.
  std::shared_ptr<const RecordingFile> file(const std::string& name) {
    std::optional<Recording> r;
    {
      std::lock_guard lk(m);
      if (auto it = own.find(name); it != own.end()) return it->second;
      if (auto f = cachedLocked(name)) return f;
      r = findLocked(name);
    }
    if (!r) return nullptr;
    auto made = std::make_shared<const RecordingFile>(makeRecordingFile(*r));
    std::lock_guard lk(m);
    if (auto f = cachedLocked(name)) return f;  // made meanwhile by another caller
    cache.emplace_front(name, made);
    cached += made->bytes.size();
    trimCache();
    return made;
  }

  // What a link of the recording is served: its own file, or the recording a second at a time
  // (from a whole file made before when one is kept).
  std::shared_ptr<detail::ServedFile> served(const Recording& r) {
    // Whether the own file or the made recording is served is settled here, so a later setFile
    // does not change a link already opened. The functions below capture this, so the Impl must
    // outlive the served file and the threads using it.
    const std::string name = recordingName(r);
    std::lock_guard lk(m);
    if (auto it = own.find(name); it != own.end()) return detail::servedWhole(it->second, r.seconds);
    detail::SecondSource source;
    source.whole = [this, name] {
      std::lock_guard lk(m);
      return cachedLocked(name);
    };
    source.second = [this, name](uint32_t k, const std::function<std::shared_ptr<const detail::FilePart>()>& make) {
      std::promise<std::shared_ptr<const detail::FilePart>> making;
      std::shared_future<std::shared_ptr<const detail::FilePart>> kept;
      {
        std::lock_guard lk(m);
        for (auto it = seconds.begin(); it != seconds.end(); ++it) {
          if (it->first.first != name || it->first.second != k) continue;
          seconds.splice(seconds.begin(), seconds, it);
          kept = it->second;
          break;
        }
        if (!kept.valid()) {
          // The first to ask for a second leaves a future in the list and then makes the second
          // with the lock released. Anyone asking meanwhile finds that future. Dropping the oldest
          // entry ends only the list's hold on it; waiting links have their own copies of the
          // future.
          seconds.emplace_front(std::pair{name, k}, making.get_future().share());
          if (seconds.size() > kKeptSeconds) seconds.pop_back();
        }
      }
      // This waits for the link that is making the second, so it has to happen after the lock is
      // released: with the lock held, the maker could not reach the list or a cached file.
      if (kept.valid()) return kept.get();
      auto made = make();
      making.set_value(made);
      return made;
    };
    return detail::servedRecording(r, std::move(source));
  }

  // Takes the lock itself, so it and findData must be called without it; findNext therefore builds
  // its answer after its locked block.
  uint64_t sizeOf(const Recording& r) {
    std::lock_guard lk(m);
    if (auto it = own.find(recordingName(r)); it != own.end()) return it->second->bytes.size();
    return recordingFileSize(r);
  }

  FILE_FIND_DATA findData(const Recording& r) {
    FILE_FIND_DATA d{};
    copyField(d.fileName, sizeof(d.fileName), recordingName(r));
    d.startTime = r.start;
    // Computed through seconds, so that a recording running past midnight ends on the next day.
    d.stopTime = timeOf(secondsOf(r.start) + r.seconds);
    // Answered at once, nothing made: the size comes from the length.
    d.fileSize = static_cast<uint32_t>(std::min<uint64_t>(sizeOf(r), UINT32_MAX));
    copyField(d.cardNumber, sizeof(d.cardNumber), r.card);
    d.locked = r.locked ? 1 : 0;
    return d;
  }

  uint32_t findStart(std::span<const uint8_t> in, std::vector<uint8_t>* out,
                     const std::function<bool(int32_t)>& hasChannel) {
    FILE_SEARCH_COND c;
    if (in.size() != sizeof(c)) return kParameterError;
    std::memcpy(&c, in.data(), sizeof(c));
    if (!hasChannel(c.channel)) return kChannelError;
    if (!validTime(c.startTime) || !validTime(c.stopTime)) return kParameterError;
    const int64_t from = secondsOf(c.startTime), to = secondsOf(c.stopTime);
    if (to < from) return kParameterError;
    const std::string card = proto::fieldText(c.cardNumber, sizeof(c.cardNumber));
    std::lock_guard lk(m);
    if (finds.full()) return kParameterError;
    std::vector<Recording> matches;
    for (const auto& r : catalogue) {
      const int64_t s = secondsOf(r.start), e = s + r.seconds;
      // A recording that ends exactly when the search begins is left out, while one that starts
      // exactly when the search ends is included. One from 08:00:00 to 08:00:20 is missed by a
      // search from 08:00:20 but found by a search up to 08:00:00.
      if (r.channel != c.channel || e <= from || s > to) continue;
      // 0xFF in the type or the lock state means that it does not matter.
      if (c.fileType != 0xFF && c.fileType != r.type) continue;
      if (c.lockState != 0xFF && c.lockState != (r.locked ? 1u : 0u)) continue;
      if (c.useCardNumber && card != r.card) continue;
      matches.push_back(r);
    }
    // Oldest first; the stable sort leaves recordings with the same start in catalogue order.
    std::stable_sort(matches.begin(), matches.end(), [](const Recording& a, const Recording& b) {
      return secondsOf(a.start) < secondsOf(b.start);
    });
    // The search holds copies of its matches, so recordings added, removed or locked afterwards do
    // not change what it returns.
    finds.open(std::move(matches), busyAnswers, out);
    return kOk;
  }

  uint32_t findNext(uint32_t id, std::vector<uint8_t>* out) {
    proto::FindNextMsg msg{};
    std::optional<Recording> give;
    {
      std::lock_guard lk(m);
      auto next = finds.next(id, busyAnswers, failAfter, kFileCodes);
      if (!next) return kParameterError;
      if (next->gaveUp) return kReceiveFailed;  // a search that fails midway
      msg.result = next->result;
      give = std::move(next->give);
    }
    if (give) msg.data = findData(*give);  // made outside the lock
    const auto* b = reinterpret_cast<const uint8_t*>(&msg);
    out->assign(b, b + sizeof(msg));
    return kOk;
  }

  uint32_t setLock(std::span<const uint8_t> in, bool lock) {
    const std::string name = proto::fieldText(reinterpret_cast<const char*>(in.data()),
                                              std::min<size_t>(in.size(), 100));
    std::lock_guard lk(m);
    for (auto& r : catalogue) {
      if (recordingName(r) != name) continue;
      r.locked = lock;
      return kOk;
    }
    return MVNET_FILE_NOT_FOUND;
  }

  // Mode 0 asks for a download and mode 1 for a playback; an unknown name is reported before a bad
  // mode. The lock is taken twice because served takes it itself in between. The grant keeps the
  // served file, so the link gets the file opened here even if the recording is removed first.
  uint32_t open(int32_t mode, std::span<const uint8_t> in, std::vector<uint8_t>* out) {
    const std::string name = proto::fieldText(reinterpret_cast<const char*>(in.data()),
                                              std::min<size_t>(in.size(), 100));
    std::optional<Recording> r;
    {
      std::lock_guard lk(m);
      r = findLocked(name);
    }
    if (!r) return MVNET_FILE_NOT_FOUND;
    if (mode != 0 && mode != 1) return kParameterError;
    auto f = served(*r);
    proto::FileGrantMsg g{};
    proto::randomNonce(std::span<uint8_t, proto::kNonceSize>(g.token, proto::kNonceSize));
    g.size = f->size();
    g.seconds = r->seconds;
    g.videoFrames = f->videoFrames();
    g.start = r->start;
    {
      std::lock_guard lk(m);
      std::array<uint8_t, proto::kStreamTokenSize> t;
      std::memcpy(t.data(), g.token, t.size());
      if (grants.size() >= kMaxFileGrants) grants.erase(grants.begin());
      grants[t] = Grant{name, mode == 1, f};
    }
    const auto* b = reinterpret_cast<const uint8_t*>(&g);
    out->assign(b, b + sizeof(g));
    return kOk;
  }
};

Recordings::Recordings(std::vector<Recording> catalogue) : impl_(std::make_unique<Impl>()) {
  impl_->catalogue = std::move(catalogue);
}
Recordings::~Recordings() = default;

void Recordings::add(const Recording& r) {
  std::lock_guard lk(impl_->m);
  // A file set or made earlier under this name would be found before the new entry is consulted,
  // so both are dropped.
  impl_->own.erase(recordingName(r));
  impl_->forget(recordingName(r));
  impl_->catalogue.push_back(r);
}
bool Recordings::remove(const std::string& name) {
  std::lock_guard lk(impl_->m);
  auto& c = impl_->catalogue;
  auto it = std::find_if(c.begin(), c.end(), [&](const Recording& r) { return recordingName(r) == name; });
  if (it == c.end()) return false;
  c.erase(it);
  impl_->own.erase(name);
  impl_->forget(name);
  return true;
}
std::vector<Recording> Recordings::list() const {
  std::lock_guard lk(impl_->m);
  return impl_->catalogue;
}
std::optional<Recording> Recordings::find(const std::string& name) const {
  std::lock_guard lk(impl_->m);
  return impl_->findLocked(name);
}
std::shared_ptr<const RecordingFile> Recordings::file(const std::string& name) {
  return impl_->file(name);
}
std::shared_ptr<detail::ServedFile> Recordings::served(const Recording& r) { return impl_->served(r); }
// Accepts a file only for a name in the catalogue. Links opened earlier go on with what they were
// given, and the new file stays until add, remove or another setFile with the same name.
bool Recordings::setFile(const std::string& name, RecordingFile file) {
  auto given = std::make_shared<const RecordingFile>(std::move(file));
  std::lock_guard lk(impl_->m);
  if (!impl_->findLocked(name)) return false;
  impl_->own[name] = std::move(given);
  return true;
}

void Recordings::setCacheBound(size_t bytes) {
  std::lock_guard lk(impl_->m);
  impl_->cacheBound = bytes;
  impl_->trimCache();
}
size_t Recordings::cachedBytes() const {
  std::lock_guard lk(impl_->m);
  return impl_->cached;
}
void Recordings::setBusyAnswers(int count) {
  std::lock_guard lk(impl_->m);
  impl_->busyAnswers = std::max(0, count);
}
void Recordings::failFindAfter(int files) {
  std::lock_guard lk(impl_->m);
  impl_->failAfter = files;
}
// A link reads the rate once when it starts, so a change applies to later links. Zero means
// unpaced. Playbacks follow the recording's clock and do not use it.
void Recordings::setTransferRate(uint64_t bytesPerSecond) {
  std::lock_guard lk(impl_->m);
  impl_->rate = bytesPerSecond;
}
// The next link to start takes the limit and clears it, so one link is broken and the following
// ones run normally.
void Recordings::breakNextLinkAfter(uint64_t bytes) {
  std::lock_guard lk(impl_->m);
  impl_->breakAfter = bytes;
}
int Recordings::openFinds() const {
  std::lock_guard lk(impl_->m);
  return impl_->finds.count();
}
std::vector<PlaybackState> Recordings::playbacks() const {
  std::lock_guard lk(impl_->m);
  std::vector<PlaybackState> out;
  // Copied under the lock because serve writes to these states under it while a playback runs.
  for (const auto& p : impl_->playbacks) out.push_back(*p);
  return out;
}
int Recordings::dropFileLinks() {
  std::lock_guard lk(impl_->m);
  // The sockets are shut down but not closed, as their links still use them; the next read or send
  // of a link then fails and its loop ends.
  for (const auto& l : impl_->links) ::shutdown(l.fd, SHUT_RDWR);
  return static_cast<int>(impl_->links.size());
}

// An operation that matches no case falls out of the switch and gives nothing, which sets it apart
// from a file operation that was handled and answered with an error code.
std::optional<uint32_t> Recordings::request(uint32_t op, int32_t arg0, std::span<const uint8_t> in,
                                            std::vector<uint8_t>* out,
                                            const std::function<bool(int32_t)>& hasChannel) {
  switch (static_cast<FileOp>(op)) {
    case FileOp::FindStart:
      return impl_->findStart(in, out, hasChannel);
    case FileOp::FindNext:
      return impl_->findNext(static_cast<uint32_t>(arg0), out);
    case FileOp::FindClose: {
      std::lock_guard lk(impl_->m);
      return impl_->finds.close(static_cast<uint32_t>(arg0)) ? kOk : kParameterError;
    }
    case FileOp::Lock:
    case FileOp::Unlock:
      return impl_->setLock(in, static_cast<FileOp>(op) == FileOp::Lock);
    case FileOp::Open:
      return impl_->open(arg0, in, out);
    case FileOp::OpenByTime:
      return openByTime(arg0, in, out, hasChannel);
  }
  return std::nullopt;
}

// The token must hold at least kStreamTokenSize bytes, as the copy reads that many without looking
// at the span's length.
void Recordings::addGrant(std::span<const uint8_t> token, Grant g) {
  std::array<uint8_t, proto::kStreamTokenSize> t;
  std::memcpy(t.data(), token.data(), t.size());
  std::lock_guard lk(impl_->m);
  if (impl_->grants.size() >= kMaxFileGrants) impl_->grants.erase(impl_->grants.begin());
  impl_->grants[t] = std::move(g);
}

int64_t deviceSeconds(const DEVICE_TIME& t) { return secondsOf(t); }
bool validDeviceTime(const DEVICE_TIME& t) { return validTime(t); }
DEVICE_TIME deviceTimeOf(int64_t seconds) { return timeOf(seconds); }

std::optional<Recordings::Grant> Recordings::admit(std::span<const uint8_t> token) {
  if (token.size() != proto::kStreamTokenSize) return std::nullopt;
  std::array<uint8_t, proto::kStreamTokenSize> t;
  std::memcpy(t.data(), token.data(), t.size());
  std::lock_guard lk(impl_->m);
  auto it = impl_->grants.find(t);
  if (it == impl_->grants.end()) return std::nullopt;
  Grant g = std::move(it->second);
  // Taken out before the link is served, so the same token is refused a second time. The playback
  // state is created here rather than on opening, so the list of playbacks shows those whose link
  // arrived.
  impl_->grants.erase(it);
  if (g.playback) {
    g.state = std::make_shared<PlaybackState>();
    g.state->name = g.name;
    g.state->open = true;
    g.state->spanChannel = g.spanChannel;
    g.state->spanStart = g.spanStart;
    g.state->spanStop = g.spanStop;
    impl_->playbacks.push_back(g.state);
    if (impl_->playbacks.size() > 64) impl_->playbacks.erase(impl_->playbacks.begin());
  }
  return g;
}

namespace {

// The parts a link has at hand: the one it reads and the next few, made ahead on threads of
// their own while the link sends, as a recorder reads ahead on its disk (one second takes about a
// fifth of a second to make: several at once keep up with a fast playback).
class PartReader {
 public:
  static constexpr size_t kAhead = 8;
  static constexpr int kAheadNice = 5;
  explicit PartReader(std::shared_ptr<detail::ServedFile> f) : file_(std::move(f)) {}
  ~PartReader() {
    // Threads making parts reach into the Recordings object through the source functions, so none
    // may still be running once the link is gone.
    for (auto& [k, f] : ahead_) f.wait();
  }
  detail::ServedFile& file() { return *file_; }
  // Piece k (null past the last); the ones after it start being made.
  const detail::FilePart* at(size_t k) {
    if (k >= file_->partCount()) return nullptr;
    // The pointer returned stays good until a call with another index replaces the current part.
    // serve asks for the same part once per piece and more, so this path is the usual one.
    if (current_ && currentIndex_ == k) return current_.get();
    // Moving on takes what was made ahead for it; a seek elsewhere lets that go.
    while (!ahead_.empty() && ahead_.front().first < k) ahead_.pop_front();
    if (!ahead_.empty() && ahead_.front().first == k) {
      current_ = ahead_.front().second.get();
      ahead_.pop_front();
    } else {
      // A future from std::async waits in its destructor, so letting the queue go takes until the
      // parts under way are done.
      ahead_.clear();
      current_ = file_->part(k);
    }
    currentIndex_ = k;
    // The queue holds consecutive indexes. After a jump to part 5 it is filled with 6 to 13;
    // moving on to 6 takes that one out and adds 14.
    for (size_t next = ahead_.empty() ? k + 1 : ahead_.back().first + 1;
         next < file_->partCount() && next <= k + kAhead; ++next) {
      auto f = file_;
      // The thread holds the file through its own pointer. Each part runs on a thread of its own,
      // and Linux applies the nice value to the thread named by its id, so the lowered priority
      // does not reach the link.
      ahead_.emplace_back(next, std::async(std::launch::async, [f, next] {
                            // Behind the link's own sending (and the client's decoding beside it).
                            ::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), kAheadNice);
                            return f->part(next);
                          }));
    }
    return current_.get();
  }

 private:
  std::shared_ptr<detail::ServedFile> file_;
  std::shared_ptr<const detail::FilePart> current_;
  size_t currentIndex_ = 0;
  std::deque<std::pair<size_t, std::future<std::shared_ptr<const detail::FilePart>>>> ahead_;
};

}  // namespace

// Runs one link to its end on the calling thread. Each turn of the loop handles waiting controls
// first, then sends at most one piece. The playing state lives in locals, and update copies it to
// the shared PlaybackState under the lock. The socket is not closed here.
void Recordings::serve(std::stop_token st, int fd, const Grant& g) {
  using Clock = std::chrono::steady_clock;
  auto reader = std::make_unique<PartReader>(g.file);
  detail::ServedFile& file = reader->file();
  const uint64_t size = file.size();
  std::shared_ptr<PlaybackState> ps;
  std::optional<uint64_t> breakAt;
  uint64_t rate;
  {
    std::lock_guard lk(impl_->m);
    impl_->links.push_back({fd, nullptr});
    breakAt = std::exchange(impl_->breakAfter, std::nullopt);
    rate = impl_->rate;
    ps = g.state;
  }
  const std::optional<Recording> rec = find(g.name);
  const int64_t recStart = rec ? secondsOf(rec->start) : 0;
  uint64_t sent = 0;  // bytes of this link
  bool started = false, paused = false, holding = false, ended = false;
  int speed = 0;
  size_t part = 0, piece = 0;  // playback: next piece, piece `piece` of part `part`
  uint64_t offset = 0;         // download: next byte
  Clock::time_point base{};    // playback pacing: when piece `baseMillis` was due
  uint32_t baseMillis = 0;
  bool stepPending = false;
  // The next piece to play; null at the end.
  auto next = [&]() -> const RecordingFile::Piece* {
    // Steps over parts that are used up or have no pieces, so after sending it is enough to add
    // one to piece. Reaching a new part may wait until that part is made.
    for (;;) {
      const detail::FilePart* p = reader->at(part);
      if (!p) return nullptr;
      if (piece < p->pieces.size()) return &p->pieces[piece];
      ++part;
      piece = 0;
    }
  };
  proto::FrameReader frames;
  auto update = [&] {
    if (!ps) return;
    // Done before taking the lock, because getting the next piece may make a part, and that takes
    // the same lock.
    const RecordingFile::Piece* p = ended ? nullptr : next();
    std::lock_guard lk(impl_->m);
    ps->started = started;
    ps->paused = paused;
    ps->holding = holding;
    ps->speed = speed;
    ps->nextOffset = p ? p->offset : size;
    // Pictures played so far. When the next piece is picture 11, ten have gone out; when it is the
    // sound behind picture 11, eleven have.
    ps->videoFrame = p ? p->videoFrame - (p->video ? 1 : 0) : file.videoFrames();
    ps->ended = ended;
  };
  // Playback from the key picture at or before a file offset.
  auto seekTo = [&](uint64_t off) {
    // The search stays within one part. In a recording made by seconds each part begins with a key
    // picture, so an offset inside a second finds one there; with no match, play starts at the
    // part's first piece.
    part = file.partAt(off);
    piece = 0;
    if (const detail::FilePart* p = reader->at(part))
      for (size_t i = 0; i < p->pieces.size() && p->pieces[i].offset <= off; ++i)
        if (p->pieces[i].video && p->pieces[i].key) piece = i;
  };
  // Makes the next piece due now. It has to follow a change of speed or position and the end of a
  // pause: otherwise due times would still count from the old base, and after a ten-second pause
  // ten seconds of pieces would go out in a burst.
  auto rebase = [&] {
    base = Clock::now();
    const RecordingFile::Piece* p = next();
    baseMillis = p ? p->millis : 0;
  };
  bool linkUp = true;
  auto control = [&](const proto::FileControlMsg& c) {
    if (ps) {
      std::lock_guard lk(impl_->m);
      // Codes are logged even when they change nothing, such as a second start or a position over
      // 100.
      ps->codes.push_back(c.code);
      if (c.code == MVNET_PLAYSTARTAUDIO) ps->audio = true;
      if (c.code == MVNET_PLAYSTOPAUDIO) ps->audio = false;
      if (c.code == MVNET_PLAYAUDIOVOLUME) ps->volume = c.value;
      if (c.code == MVNET_PLAYSETPOS && c.value <= 100) ++ps->seeks;
    }
    switch (c.code) {
      case MVNET_PLAYSTART:
        if (started) break;
        started = true;
        if (g.playback) {
          // The value is a file offset here, and a playback moves to the key picture before it.
          // The header goes out ahead of the first piece, whatever the offset. For a download the
          // value is the exact byte to go on from, cut to the file's size.
          seekTo(c.value);
          proto::FileDataMsg h{};
          h.kind = 1;
          linkUp = sendPiece(fd, h, file.header());
          rebase();
        } else {
          offset = std::min<uint64_t>(c.value, size);
        }
        break;
      case MVNET_PLAYPAUSE: paused = true; break;
      case MVNET_PLAYRESTART: paused = false; rebase(); break;
      // Speed is an exponent of two between -4 and 4, which makes playback run from a sixteenth to
      // sixteen times the normal rate.
      case MVNET_PLAYFAST: speed = std::min(speed + 1, 4); holding = false; rebase(); break;
      case MVNET_PLAYSLOW: speed = std::max(speed - 1, -4); holding = false; rebase(); break;
      case MVNET_PLAYNORMAL: speed = 0; holding = false; paused = false; rebase(); break;
      // Playback holds after this, but the pending step lets pieces through until one picture has
      // been sent.
      case MVNET_PLAYFRAME: holding = true; stepPending = true; break;
      case MVNET_PLAYSETPOS:
        if (c.value <= 100 && g.playback) {
          // The value is a percentage of the file in bytes, so 50 of 1000000 seeks to 500000.
          // Clearing ended lets a playback that had reached its end play on.
          seekTo(size * c.value / 100);
          ended = false;
          rebase();
        }
        break;
      default: break;
    }
    update();
  };
  while (!st.stop_requested() && linkUp) {
    // Controls first; wait for them only while nothing is due.
    const bool streaming = started && !ended && !(g.playback && (paused || (holding && !stepPending)));
    proto::Frame f;
    // While something can be sent, this takes only what has already arrived; otherwise it waits a
    // short while, so that an idle link does not spin.
    proto::IoResult r = streaming ? frames.readAvailable(fd, &f) : frames.read(fd, &f, kIdlePollMs);
    if (r == proto::IoResult::Ok) {
      if (f.type == proto::kFileControl && f.payload.size() == sizeof(proto::FileControlMsg)) {
        proto::FileControlMsg c;
        std::memcpy(&c, f.payload.data(), sizeof(c));
        control(c);
      }
      // Goes back for more controls before sending, so several that arrived together all take
      // effect before the next piece.
      continue;
    }
    if (r != proto::IoResult::Timeout) break;  // the library closed the link
    if (!streaming) continue;
    if (!g.playback) {
      // The bytes at `offset`: the header, or the part holding them.
      std::span<const uint8_t> at;
      const std::span<const uint8_t> head = file.header();
      if (offset < head.size()) {
        at = head.subspan(offset);
      } else {
        const detail::FilePart* p = reader->at(file.partAt(offset));
        if (!p || offset < p->offset || offset - p->offset >= p->bytes.size()) break;  // not there
        at = p->bytes.subspan(offset - p->offset);
      }
      // Paced: pieces of a tenth of a second, so progress shows between them.
      const uint64_t chunk = rate > 0 ? std::clamp<uint64_t>(rate / 10, 4096, proto::kFilePieceBytes)
                                      : proto::kFilePieceBytes;
      // The span ends with the header or with the part, so one message does not run across that
      // border; the next turn goes on from the new offset.
      const uint64_t n = std::min<uint64_t>({chunk, size - offset, at.size()});
      proto::FileDataMsg h{};
      h.kind = 0;
      h.endOffset = offset + n;
      if (breakAt && sent + n > *breakAt) {
        // The link gets exactly the set number of bytes: with a limit of 10000, 8192 sent and 4096
        // next, 1808 more go out. No end message follows, so the client sees a broken transfer and
        // not a finished one.
        const uint64_t part = *breakAt - sent;
        if (part > 0) {
          h.endOffset = offset + part;
          sendPiece(fd, h, at.first(part));
        }
        break;  // broken off
      }
      if (!sendPiece(fd, h, at.first(n))) break;
      offset += n;
      sent += n;
      if (offset >= size) {
        proto::sendFrame(fd, proto::kFileEnd, 0, {}, kIoTimeoutMs);
        // The loop goes on idling after the end message, so it is the other side, or a stop
        // request, that ends the link.
        ended = true;
      } else if (rate > 0) {
        // Sleeps as long as the bytes just sent take at the rate. At 10000 bytes a second the
        // smallest chunk of 4096 goes out and is followed by 409.6 ms of sleep.
        std::this_thread::sleep_for(std::chrono::microseconds(n * 1000000 / rate));
      }
      continue;
    }
    const RecordingFile::Piece* pp = next();
    if (!pp) {
      proto::sendFrame(fd, proto::kFileEnd, 0, {}, kIoTimeoutMs);
      ended = true;
      update();
      continue;
    }
    // A copy, because the pointer belongs to the reader's current part, which a move to another
    // part may release.
    const RecordingFile::Piece p = *pp;
    if (!stepPending) {
      // Due when the recording's clock, run at the speed, reaches it.
      const double factor = std::ldexp(1.0, speed);
      // With the base at 1000 ms, a piece at 3000 ms is due one second after the base at speed 1
      // and four seconds after it at speed -1.
      const auto due = base + std::chrono::microseconds(static_cast<int64_t>(
                                  (static_cast<double>(p.millis) - baseMillis) * 1000.0 / factor));
      if (Clock::now() < due) {
        proto::Frame cf;
        auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(due - Clock::now()).count();
        // Waits on the link rather than sleeping, so a pause or a seek acts at once. The wait is
        // cut to the poll time so that a stop request is noticed too.
        proto::IoResult cr = frames.read(fd, &cf, static_cast<int>(std::clamp<int64_t>(wait, 0, kIdlePollMs)));
        if (cr == proto::IoResult::Ok) {
          if (cf.type == proto::kFileControl && cf.payload.size() == sizeof(proto::FileControlMsg)) {
            proto::FileControlMsg c;
            std::memcpy(&c, cf.payload.data(), sizeof(c));
            control(c);
          }
        } else if (cr != proto::IoResult::Timeout) {
          break;
        }
        // Starts the turn over instead of sending, since a control may have changed the position,
        // the speed or whether anything should play at all.
        continue;
      }
    }
    const detail::FilePart* holder = reader->at(part);
    proto::FileDataMsg h{};
    h.kind = 2;
    h.endOffset = p.offset + p.size;
    h.videoFrame = p.videoFrame;
    h.playedSeconds = p.millis / 1000;
    // The time shown comes from the piece when it carries a clock. A negative clock means it has
    // none, and the recording's start plus the time played is used.
    h.osd = timeOf(p.clock >= 0 ? p.clock : recStart + p.millis / 1000);
    // A playback is broken off between pieces: one that would pass the limit is not sent in part,
    // unlike in a download.
    if (breakAt && sent + p.size > *breakAt) break;
    // Piece offsets count from the start of the file, so the part's own offset is taken off to
    // find the bytes within it.
    if (!sendPiece(fd, h, std::span(holder->bytes.data() + (p.offset - holder->offset), p.size))) break;
    sent += p.size;
    ++piece;
    // Sound ahead of the picture goes out with the step; the step is over once a picture has been
    // sent.
    if (stepPending && p.video) stepPending = false;
    update();
  }
  // Done before taking the lock: the threads being waited for need that lock to finish, so waiting
  // with it held would never end.
  reader.reset();  // what it was making ahead is done: the link is over
  std::lock_guard lk(impl_->m);
  impl_->links.remove_if([fd](const Impl::Transfer& t) { return t.fd == fd; });
  if (ps) ps->open = false;
}

}  // namespace mvdevsim
