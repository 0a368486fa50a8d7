// A simulated device's record files: the catalogue of each channel, the files themselves (made
// on demand from the channel's scene at the recorded clock, the same bytes every time), and what
// the tests set and read of searches, downloads and playbacks.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <stop_token>
#include <string>
#include <vector>

#include <mvnet/records.h>

namespace mvdevsim {

namespace detail {
class ServedFile;
}

struct Recording {
  int32_t channel = 1;  // device channel number
  DEVICE_TIME start{};  // recorded start (local clock of the device)
  uint32_t seconds = 10;
  uint32_t type = 0;  // 0..9
  bool locked = false;
  std::string card;  // card number (at most 31 characters)
};

// "ch01_20261216080000": channel and start, the name a file is known by.
std::string recordingName(const Recording& r);
// The default catalogue of a device whose configuration lists none: two files of each analog
// channel (at most four channels) on `today`.
std::vector<Recording> defaultRecordings(int startChannel, int analogChannels, DEVICE_TIME today);
// Parses "YYYY-MM-DD HH:MM:SS"; nullopt when it is no valid date and time.
std::optional<DEVICE_TIME> parseDeviceTime(const std::string& text);

// A configuration value's comma-separated items, blanks trimmed.
std::vector<std::string> configItems(const std::string& value);
// A decimal number within lo..hi.
bool configNumber(const std::string& text, long lo, long hi, long* out);

// A configuration line's value "channel, YYYY-MM-DD HH:MM:SS, seconds, type[, locked][, card]"
// (seconds 1..86400, type 0..9, locked 0 or 1; the date may be "today", the local date when the
// line is read); nullopt when it is not one.
std::optional<Recording> parseRecordLine(const std::string& value);

// One made file: its bytes and where its pieces are.
struct RecordingFile {
  struct Piece {
    uint64_t offset = 0;   // of the StreamFrame in the file
    uint32_t size = 0;
    bool video = false;
    bool key = false;
    uint32_t videoFrame = 0;  // pictures up to and with this piece
    uint32_t millis = 0;      // from the recording's start
    int64_t clock = -1;       // its recorded second (device clock, seconds since 1970); -1: unknown
  };
  std::vector<uint8_t> bytes;  // the 40-byte stream header, then the StreamFrames
  std::vector<Piece> pieces;
  uint32_t videoFrames = 0;
};
// Every second of a recording takes these bytes of its file, as on a recorder writing at a
// constant rate: the pictures of a second are coded (more coarsely when they would not fit) and
// the last ones carry the rest as padding behind their coded data, which decoders skip. So a
// file's size is known from its length before any of it is made, a search lists it at once with
// the size a download then gets, and a seek to a share of the file lands at that share of the
// time.
// (The scene's seconds code to 56 800 to 58 800 bytes, pictures and sound, on every channel and
// at any time of the day.)
constexpr uint64_t kRecordedSecondBytes = 62000;
static_assert(kRecordedSecondBytes % 4 == 0, "padding is added in payload words");
// The size of a recording's file: the stream header and its seconds.
uint64_t recordingFileSize(const Recording& r);
// Second `second` of a recording as its file holds it (offsets are the file's): CIF, 25 pictures
// of the channel's live scene from that recorded second on, each with its recorded date and time,
// the first a key picture, and a 1 kHz tone's ADPCM blocks. The same bytes every time.
struct RecordedSecond {
  uint64_t offset = 0;
  std::vector<uint8_t> bytes;
  std::vector<RecordingFile::Piece> pieces;
};
RecordedSecond makeRecordedSecond(const Recording& r, uint32_t second);
// The whole file of a recording: the stream header, then its seconds. A device serves it a
// second at a time; this makes all of them (an hour takes minutes).
RecordingFile makeRecordingFile(const Recording& r);

// What a test reads of a playback the device serves.
struct PlaybackState {
  std::string name;
  bool started = false;
  bool paused = false;
  bool holding = false;  // a frame step shows one picture and holds
  int speed = 0;         // -4 (1/16) .. 4 (16 times)
  bool audio = false;
  uint32_t volume = 0;
  uint64_t nextOffset = 0;  // file offset of the next piece to send
  uint32_t videoFrame = 0;  // pictures sent
  int seeks = 0;
  std::vector<uint32_t> codes;  // control codes in arrival order
  bool ended = false;      // the end of the file was sent
  bool open = false;       // the link is still up
  // A playback by time: the channel and span asked for (channel 0 for a file by name).
  int32_t spanChannel = 0;
  DEVICE_TIME spanStart{}, spanStop{};
};

// Seconds since 1970 of a device time taken as UTC (only differences and order matter).
int64_t deviceSeconds(const DEVICE_TIME& t);
DEVICE_TIME deviceTimeOf(int64_t seconds);
// A date and time that exist (years 1970..2100).
bool validDeviceTime(const DEVICE_TIME& t);

class Recordings {
 public:
  explicit Recordings(std::vector<Recording> catalogue);
  ~Recordings();
  Recordings(const Recordings&) = delete;
  Recordings& operator=(const Recordings&) = delete;

  // --- control interface ---
  void add(const Recording& r);
  bool remove(const std::string& name);
  std::vector<Recording> list() const;
  std::optional<Recording> find(const std::string& name) const;
  // The file's bytes as the device serves them (made whole now when not cached).
  std::shared_ptr<const RecordingFile> file(const std::string& name);
  // Serves these bytes for a catalogue entry (a test's or benchmark's own file) until the entry
  // goes; false for a name not in the catalogue.
  bool setFile(const std::string& name, RecordingFile file);
  // Bytes of whole files made for file() kept (least recently used go first; default 256 MiB).
  // A link keeps only the second it serves and the next eight; the last 128 seconds made are kept.
  void setCacheBound(size_t bytes);
  size_t cachedBytes() const;
  // Every search answers "still searching" this many times before each of its results.
  void setBusyAnswers(int count);
  // A search fails (as a busy device's does) after giving this many files; -1: never.
  void failFindAfter(int files);
  // Downloads are sent at this many bytes a second (0: as fast as the link takes them).
  void setTransferRate(uint64_t bytesPerSecond);
  // The next download or playback link is broken off once this many bytes of it were sent.
  void breakNextLinkAfter(uint64_t bytes);
  int openFinds() const;
  // The playbacks served, oldest first (the last one is the newest).
  std::vector<PlaybackState> playbacks() const;
  // Breaks every download and playback link.
  int dropFileLinks();
  // The stream a playback or download by time of the span gets, made whole: the channel's
  // recordings back to back from the key picture at or before `start` up to `stop`; nullopt
  // with the refusal (no recording in the span, a reversed or invalid span, one too long).
  struct Span {
    std::optional<RecordingFile> file;
    uint32_t status = 0;
    uint32_t seconds = 0;
  };
  Span spanFile(int32_t channel, const DEVICE_TIME& start, const DEVICE_TIME& stop);
  // Longest span stream served at once, in seconds of recording (default 4 hours).
  void setSpanBound(uint32_t seconds);

  // --- served from the device's link threads ---
  // A device request of the file operations: its status and reply data; nullopt when the
  // request is none of them.
  std::optional<uint32_t> request(uint32_t op, int32_t arg0, std::span<const uint8_t> in,
                                  std::vector<uint8_t>* out,
                                  const std::function<bool(int32_t)>& hasChannel);
  // A file link's attach token: the grant's index when it is good.
  struct Grant {
    std::string name;
    bool playback = false;
    std::shared_ptr<detail::ServedFile> file;
    std::shared_ptr<PlaybackState> state;  // a playback's, listed from its admission on
    int32_t spanChannel = 0;  // by time: the span asked for
    DEVICE_TIME spanStart{}, spanStop{};
  };
  std::optional<Grant> admit(std::span<const uint8_t> token);
  // Serves an accepted file link until it ends.
  void serve(std::stop_token st, int fd, const Grant& g);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
  std::atomic<uint32_t> spanBound_{4 * 3600};
  std::optional<uint32_t> openByTime(int32_t mode, std::span<const uint8_t> in,
                                     std::vector<uint8_t>* out,
                                     const std::function<bool(int32_t)>& hasChannel);
  // The file a playback or download of the span is served, or the refusal.
  std::shared_ptr<detail::ServedFile> servedSpan(int32_t channel, const DEVICE_TIME& start,
                                                 const DEVICE_TIME& stop, uint32_t* status);
  // What is served for a catalogue entry: its own file, or the recording made a second at a time.
  std::shared_ptr<detail::ServedFile> served(const Recording& r);
  void addGrant(std::span<const uint8_t> token, Grant g);
};

}  // namespace mvdevsim
