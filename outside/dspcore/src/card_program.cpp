// The capture card's processor program: host commands, parameter block and the data it produces.
#include <dspcore/card_program.h>

#include <audiocodec/adpcm_codec.h>
#include <tmsim/driver.h>
#include <videoenc/test_picture.h>
#include <videoenc/video_encoder.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <ctime>
#include <map>
#include <optional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <thread>

namespace dspcore::card {

using namespace qxcard;

namespace {

using Clock = std::chrono::steady_clock;
constexpr char kHostComm[] = "HostCommMsg";

// Shared by the test's threads and the program threads, with entries keyed by DSP number. Tests
// supply faults, motion patterns and block sizes; the program supplies the command log, overlay
// state and preview counts. Access goes through m. What the program recorded stays after its run
// ends, until clearHooks() empties it.
struct Hooks {
  std::mutex m;
  std::map<std::pair<int, uint32_t>, CommandFault> faults;
  std::map<int, std::vector<uint32_t>> motion;
  std::map<int, uint32_t> blockSize;
  std::map<int, std::vector<uint32_t>> seen;
  std::map<int, OverlayState> overlay;
  std::map<int, int> previews;
};
// The mutex is not recursive: code holding it must not call burnOsd(), overlay() or the public
// accessors below, which lock it themselves.
Hooks& hooks() {
  static Hooks h;
  return h;
}

struct AckEntry {
  uint32_t command;
  int32_t ack;
};
// An ack of 0 marks a known command without acknowledgement, while a command missing here looks up
// as -1. command() replies just for positive values: 7 is answered with 1011, 30 (ack 0) and 5
// (not listed) with nothing.
constexpr AckEntry kAcks[] = {
    {1, 0},     {2, 1001},  {3, 1002},  {7, 1011},  {8, 1008},  {9, 1009},  {10, 1007}, {11, 1006},
    {12, 1013}, {13, 1012}, {14, 1014}, {15, 1016}, {16, 1015}, {17, 1017}, {18, 1031}, {21, 1034},
    {22, 1035}, {23, 1046}, {24, 1019}, {25, 1020}, {26, 1021}, {27, 1022}, {29, 1025}, {30, 0},
    {31, 1028}, {32, 1029}, {33, 1037}, {34, 1038}, {35, 1040}, {39, 1045}, {40, 1047}, {41, 1048},
    {42, 1049}, {43, 1050}, {44, 1051}, {45, 1052}, {46, 1053}, {47, 1054}, {53, 0},    {54, 1060},
    {55, 1061}, {56, 1063},
};

// Copies through memcpy because p may be unaligned; the word is taken in the host's own byte
// order.
uint32_t rd32(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}
void wr32(uint8_t* p, uint32_t v) { std::memcpy(p, &v, 4); }

// The flag bytes are the only hand-over between the program and the host: data is complete
// before a flag is raised (release), and the host's clearing is seen before rewriting (acquire).
uint8_t flagOf(uint8_t* sync, int i) { return std::atomic_ref<uint8_t>(sync[i]).load(std::memory_order_acquire); }
void raise(uint8_t* sync, int i) { std::atomic_ref<uint8_t>(sync[i]).store(1, std::memory_order_release); }

// One thread does all the work: run() prepares and announces the parameter block, then alternates
// between taking at most one host command and one round of production. Commands flip the stream
// switches and bind the pointers to the shared areas; produce() checks them and fills an area once
// the host has cleared its flag. Because commands and production take turns on the same thread,
// the members need no lock, whereas the hooks() data does.
class CardProgram {
 public:
  CardProgram(Crt& crt, std::stop_token stop) : crt_(crt), stop_(std::move(stop)), dsp_(crt.info().dsp) {}

  void run() {
    uint32_t size = kParamBlockSize + 116;
    {
      std::lock_guard lock(hooks().m);
      if (auto it = hooks().blockSize.find(dsp_); it != hooks().blockSize.end()) size = it->second;
    }
    // The announced size can be overridden, but the memory behind it never gets smaller than the
    // normal size, since the program uses its fixed offsets whatever it told the host. Announcing
    // 16 still reserves kParamBlockSize + 116 bytes.
    uint32_t room = std::max(size, kParamBlockSize + 116);
    blockAddress_ = crt_.alloc(room);
    logoAddress_ = crt_.alloc(kLogoBufferSize);
    // Without room for both buffers the program ends before the 1005 message, so the host is never
    // given a block address.
    if (!blockAddress_ || !logoAddress_) return;
    block_ = crt_.host(blockAddress_, room);
    boardClock_ = crt_.time();
    started_ = Clock::now();
    std::memset(block_, 0, room);
    defaults();
    // Goes out only once the block is zeroed and holds its defaults: the host may write settings
    // as soon as it knows the address, and a later memset would wipe them.
    reply(1005, blockAddress_, size);
    while (!stop_.stop_requested()) {
      uint32_t m[tmsim::kMessageWords] = {};
      // The wait of at most 2 ms paces the loop. produce() runs whether or not a command came, so
      // an idle program still looks at its deadlines every few milliseconds.
      if (tmsim::dsp::receive(dsp_, kHostComm, m, std::chrono::milliseconds(2), stop_)) {
        if (!command(m)) return;
      }
      produce();
    }
  }

 private:
  // Settings in force until the host writes its own. The 2 in byte 49 is not 1, so height() gives
  // 288 lines, and the zeroed word at 20 makes width() give 352. The words at 40 and 44 become the
  // encoder's key interval and qp.
  void defaults() {
    block_[49] = 2;
    float fps = 25.0f;
    std::memcpy(block_ + 36, &fps, 4);
    wr32(block_ + 40, 25);
    wr32(block_ + 44, 6);
    wr32(block_ + 0, 1);  // signal present
  }

  void reply(uint32_t code, uint32_t w1 = 0, uint32_t w2 = 0) {
    uint32_t m[tmsim::kMessageWords] = {code, w1, w2, 0, 0, 0};
    tmsim::dsp::send(dsp_, kHostComm, m);
  }

  // Null when the area is not found or is smaller than want; a command that binds an area stores
  // that null, and the matching stream then stays silent in produce().
  uint8_t* area(const char* name, uint32_t want) {
    uint32_t address = 0, size = 0;
    if (!tmsim::dsp::findArea(dsp_, name, &address, &size) || size < want) return nullptr;
    return static_cast<uint8_t*>(crt_.host(address, size));
  }

  // False when the program is to end.
  bool command(const uint32_t (&m)[tmsim::kMessageWords]) {
    const uint32_t code = m[0];
    {
      std::lock_guard lock(hooks().m);
      // Logged before anything else, so the exit command and commands swallowed by a fault show up
      // in commandsSeen() too.
      hooks().seen[dsp_].push_back(code);
    }
    if (code == 1) {
      crt_.exit(0);
      return false;
    }
    const int32_t ack = acknowledgementOf(code);
    std::optional<CommandFault> fault;
    {
      std::lock_guard lock(hooks().m);
      auto it = hooks().faults.find({dsp_, code});
      if (it != hooks().faults.end()) {
        // Copied first, because the entry may be erased on the next line. A count of 2 hits two
        // commands and lets the third through; a count of 0 or less is not decremented, so that
        // fault stays until it is cleared.
        fault = it->second;
        if (it->second.count > 0 && --it->second.count == 0) hooks().faults.erase(it);
      }
    }
    uint32_t status = 0;
    if (fault) {
      switch (fault->kind) {
        case FaultKind::NoReply:
          // Leaves before apply(), so the command is neither carried out nor acknowledged.
          return true;
        case FaultKind::Status:
          status = fault->status;
          break;
        case FaultKind::Delay: {
          // Holds up the whole loop, production included. Sleeping in 1 ms steps lets a stop
          // request cut the delay short; the command is then carried out and acknowledged as
          // usual.
          auto until = Clock::now() + std::chrono::milliseconds(fault->delayMs);
          while (Clock::now() < until && !stop_.stop_requested()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
          break;
        }
        case FaultKind::StaleFirst:
          reply(1001, 0);  // an acknowledgement of an earlier exchange, still queued
          break;
      }
    }
    uint32_t w1 = status, w2 = 0;
    // A non-zero injected status counts as a refusal, so apply() is skipped and the state stays as
    // it was. Command 31 with 0x53 in the status's low byte still goes through, because apply()
    // must then switch audio off even if it was running.
    if (status == 0 || (code == 31 && (status & 0xFF) == 0x53)) w1 = apply(m, status, &w2);
    if (ack > 0) reply(static_cast<uint32_t>(ack), w1, w2);
    return true;
  }

  // Carries out an accepted command; returns the reply's word 1 (the status, or a value).
  uint32_t apply(const uint32_t (&m)[tmsim::kMessageWords], uint32_t status, uint32_t* w2) {
    switch (m[0]) {
      case 11: sync_ = area("MsgSyncID", kMsgSyncSize); break;
      case 10: motionArea_ = area("MotionDetectMem", kMotionSize); break;
      case 7: video_ = area("VideoBitsMem", kVideoBitsSize); break;
      case 8: preview_ = area("PreviewMem", kPreviewSize); break;
      case 9: audio_ = area("AudioBitsMem", kAudioBitsSize); break;
      // Word 1 of this reply is the buffer's address instead of a status, and word 2 its size.
      case 13: *w2 = kLogoBufferSize; return logoAddress_;
      case 2: open_ = true; break;
      case 3: open_ = videoOn_ = audioOn_ = motionOn_ = false; break;
      case 16:
        videoOn_ = true;
        // Dropping the encoder makes videoFrame() build a new one and force a key picture; with
        // the frame number back at 0, a started stream opens with a key picture stamped 0 ms.
        encoder_.reset();
        frame_ = 0;
        nextVideo_ = Clock::now();
        break;
      case 17: videoOn_ = false; break;
      case 31:
        audioOn_ = (status & 0xFF) != 0x53;
        nextAudio_ = Clock::now();
        break;
      case 32: audioOn_ = false; break;
      case 33: motionOn_ = true; nextMotion_ = Clock::now(); break;
      case 34: motionOn_ = false; break;
      case 21: case 22: case 24: case 25: case 26: encoder_.reset(); break;  // rebuilt from the block
      case 43: forceKey_ = true; break;
      case 12: pictureAddress_ = m[1]; break;
      case 14: previewOn_ = true; nextPreview_ = Clock::now(); break;
      case 15: previewOn_ = false; break;
      case 47: writePicture(); break;
      case 23: case 39: case 40: case 41: case 42: case 44: case 45: case 46: case 54: case 55: overlay(m); break;
      case 35: {
        const uint32_t n = sizeof kBoardId - 1;
        wr32(block_ + kBlockBoardIdLength, n);
        std::memcpy(block_ + kBlockBoardId, kBoardId, n);
        break;
      }
      case 56: {
        const uint32_t on = m[1];
        // While non-zero, this address takes precedence over pictureAddress_ in writePicture();
        // switching off returns it to 0, and the address from command 12 counts again.
        streamAddress_ = on ? m[4] : 0;
        return on == 0 ? 0 : ((m[3] & 0x80000000u) ? 2 : 1);
      }
      default: break;
    }
    return status;
  }

  int width() const { return rd32(block_ + 20) == 1 ? 176 : 352; }
  // Byte 49 and the word at 20 are read afresh on each call: 1 in both gives 176 x 120, 1 in
  // neither gives 352 x 288.
  int height() const {
    const bool ntsc = block_[49] == 1;
    const bool qcif = rd32(block_ + 20) == 1;
    return ntsc ? (qcif ? 120 : 240) : (qcif ? 144 : 288);
  }
  // NaN, infinity and rates outside 1 to 30 fall back to 25, which matters because produce() and
  // videoFrame() divide by the result.
  float rate() const {
    float fps;
    std::memcpy(&fps, block_ + 36, 4);
    return std::isfinite(fps) && fps >= 1.0f && fps <= 30.0f ? fps : 25.0f;
  }

  // The DSP's calendar: the host's local time when it has written one into the block (the
  // board's first DSP gets it), else the board clock read at start, running on.
  void dateTime(uint32_t* date, uint32_t* time) const {
    uint16_t year;
    std::memcpy(&year, block_ + 12, 2);
    // A block the host has not dated holds year 0 and falls through to the board clock. The limit
    // also keeps the packed year from going negative: 5 March 2024 becomes 40 << 16 | 3 << 8 | 5,
    // or 0x00280305.
    if (year >= 1984) {
      *date = static_cast<uint32_t>(year - 1984) << 16 | uint32_t{block_[14]} << 8 | block_[15];
      *time = uint32_t{block_[17]} << 16 | uint32_t{block_[18]} << 8 | block_[19];
      return;
    }
    const auto elapsed = std::chrono::duration_cast<std::chrono::seconds>(Clock::now() - started_).count();
    std::time_t now = static_cast<std::time_t>(boardClock_ + elapsed);
    std::tm t{};
    gmtime_r(&now, &t);
    *date = static_cast<uint32_t>(t.tm_year + 1900 - 1984) << 16 | static_cast<uint32_t>(t.tm_mon + 1) << 8 |
            static_cast<uint32_t>(t.tm_mday);
    *time = static_cast<uint32_t>(t.tm_hour) << 16 | static_cast<uint32_t>(t.tm_min) << 8 |
            static_cast<uint32_t>(t.tm_sec);
  }

  void produce() {
    if (!sync_ || !open_) return;
    const auto now = Clock::now();
    // A set flag means the host has not taken the last frame yet, so the next one waits instead of
    // overwriting it. The other streams follow the same rule with their own flags.
    if (videoOn_ && video_ && now >= nextVideo_ && flagOf(sync_, 1) == 0) {
      nextVideo_ += std::chrono::microseconds(static_cast<int64_t>(1e6 / rate()));
      // After a stall the deadline jumps to now, so missed frames are not made up. At 25 fps the
      // step is 40000 microseconds; without this line a stall of one second would be followed by a
      // burst of about 25 frames.
      if (nextVideo_ < now) nextVideo_ = now;
      videoFrame();
    }
    if (audioOn_ && audio_ && now >= nextAudio_ && flagOf(sync_, 3) == 0) {
      nextAudio_ += std::chrono::milliseconds(40 * kAudioFramesPerGroup);
      if (nextAudio_ < now) nextAudio_ = now;
      audioGroup();
    }
    if (previewOn_ && now >= nextPreview_ && flagOf(sync_, 0) == 0) {
      nextPreview_ = now + std::chrono::milliseconds(40);
      drawPreview();
    }
    if (motionOn_ && motionArea_ && now >= nextMotion_ && flagOf(sync_, 4) == 0) {
      nextMotion_ = now + std::chrono::milliseconds(100);
      motionRecord();
    }
  }

  void videoFrame() {
    const int w = width(), h = height();
    try {
      // Rebuilds after a command has dropped the encoder, and also when the host has changed the
      // size in the block without one.
      if (!encoder_ || encoder_->width() != w || encoder_->height() != h) {
        mv::videoenc::EncoderSettings s;
        // The clamp sees the signed value: 0xFFFFFFFF turns into -1 and ends up as 1, not 31.
        s.qp = std::clamp(static_cast<int>(rd32(block_ + 44)), 1, 31);
        s.keyInterval = std::clamp(static_cast<int>(rd32(block_ + 40)), 0, 400);
        encoder_ = std::make_unique<mv::videoenc::VideoEncoder>(w, h, s);
        forceKey_ = true;
      }
      auto scene = scenePicture(dsp_, frame_, w, h);
      burnOsd(scene);
      auto picture = encoder_->encode(scene, forceKey_);
      forceKey_ = false;
      // The date word takes the place of the coded picture's first word (its length and kind,
      // which the frame header repeats and from which players rebuild it).
      const uint32_t length = static_cast<uint32_t>(picture.payload.size());
      // The date word overwrites four payload bytes, so a shorter picture cannot carry it; one too
      // large for the area with its 16-byte header is dropped as well. No flag goes up and frame_
      // stays, so the next attempt uses the same frame number.
      if (length < 4 || length + 16 > kVideoBitsSize) return;
      uint32_t date, time;
      dateTime(&date, &time);
      wr32(video_ + 0, time);
      wr32(video_ + 4, length);
      video_[8] = picture.key ? 1 : 3;
      video_[9] = 0;
      video_[10] = 0;
      video_[11] = picture.key ? 1 : 0;
      // The stamp is in milliseconds and comes from the frame number, not the clock: frame 50 at
      // 25 fps gives 2000.
      wr32(video_ + 12, static_cast<uint32_t>(std::lround(frame_ * 1000.0 / rate())));
      std::memcpy(video_ + 16, picture.payload.data(), picture.payload.size());
      // Has to come after the payload copy, which would otherwise overwrite the date.
      wr32(video_ + 16, date);
      ++frame_;
      raise(sync_, 1);
    } catch (const std::invalid_argument&) {
      videoOn_ = false;  // a size the encoder does not take: the program stops producing
    }
  }

  void audioGroup() {
    audiocodec::AdpcmCodec* codec = nullptr;
    // One codec serves all groups of a run, so the coding continues from group to group. If
    // creation fails, adpcm_ stays empty and the next group tries again.
    if (!adpcm_) {
      if (audiocodec::AdpcmCodecCreate(&codec, audiocodec::kModePcm16) != 0) return;
      adpcm_.reset(codec);
    }
    uint32_t at = 0;
    for (uint32_t f = 0; f < kAudioFramesPerGroup; ++f) {
      int16_t samples[audiocodec::kSamplesPerBlock];
      for (int s = 0; s < audiocodec::kSamplesPerBlock; ++s) {
        // sample_ runs on across blocks and groups, which keeps the tone free of phase jumps. The
        // pitch tells the DSPs apart: 300 Hz for DSP 0, 500 Hz for DSP 2.
        const double t = (sample_++) / 8000.0;
        samples[s] = static_cast<int16_t>(8000 * std::sin(2 * M_PI * (300.0 + 100.0 * dsp_) * t));
      }
      uint8_t* fr = audio_ + at;
      const int n = audiocodec::AdpcmCodecEncode(adpcm_.get(), samples, fr + 16, audiocodec::kSamplesPerBlock);
      wr32(fr + 0, 0);
      // Frames lie back to back, so a reader needs this length to find the next header: with n =
      // 160 the second frame starts at byte 176.
      wr32(fr + 4, static_cast<uint32_t>(n));
      fr[8] = 0;
      fr[9] = static_cast<uint8_t>(kAudioFramesPerGroup);
      fr[10] = fr[11] = 0;
      wr32(fr + 12, static_cast<uint32_t>(audioStamp_));
      audioStamp_ += 40;
      at += 16 + static_cast<uint32_t>(n);
    }
    raise(sync_, 3);
  }

  void motionRecord() {
    // With no pattern set, the record holds 396 zero words; 396 is 22 x 18, the number of 16 x 16
    // blocks in a 352 x 288 picture.
    std::vector<uint32_t> blocks(396, 0);
    {
      std::lock_guard lock(hooks().m);
      if (auto it = hooks().motion.find(dsp_); it != hooks().motion.end()) blocks = it->second;
    }
    const uint32_t n = std::min<uint32_t>(static_cast<uint32_t>(blocks.size()), kMaxMotionBlocks);
    // The length in bytes comes first, then the block count: n = 3 writes 12 and 3. An empty
    // pattern writes two zeros and still raises the flag.
    wr32(motionArea_ + 0, 4 * n);
    wr32(motionArea_ + 4, n);
    if (n) std::memcpy(motionArea_ + 8, blocks.data(), 4 * n);
    raise(sync_, 4);
  }

  // The current scene picture as UYVY rows into the picture buffer (the image stream's buffer
  // while one runs).
  void writePicture() {
    // The width stays 352 whatever size the video stream has, so the buffer must hold 352 * 288 *
    // 2 = 202752 bytes, or 168960 with 240 lines.
    const int w = 352, h = block_[49] == 1 ? 240 : 288;
    const uint32_t address = streamAddress_ ? streamAddress_ : pictureAddress_;
    auto* out = static_cast<uint8_t*>(tmsim::dsp::view(dsp_, address, static_cast<uint32_t>(w * h * 2)));
    if (!out) return;
    auto p = scenePicture(dsp_, frame_, w, h);
    burnOsd(p);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w / 2; ++x) {
        uint8_t* d = out + (static_cast<size_t>(y) * w + 2 * x) * 2;
        // Chroma is halved in both directions: two rows share a chroma row and each pixel pair
        // shares one U and one V. Row 5, pair 3 reads chroma row 2, column 3.
        const size_t ci = static_cast<size_t>(y / 2) * p.chromaWidth() + x;
        d[0] = p.u[ci];
        d[1] = p.y[static_cast<size_t>(y) * w + 2 * x];
        d[2] = p.v[ci];
        d[3] = p.y[static_cast<size_t>(y) * w + 2 * x + 1];
      }
  }

  // The scene, scaled to the size the host set, in its pixel format and pitch.
  void drawPreview() {
    const uint32_t size = rd32(block_ + kBlockPreviewSize), format = rd32(block_ + kBlockPreviewFormat);
    const int w = static_cast<int>(size >> 16), h = static_cast<int>(size & 0xFFFF);
    const uint32_t code = format & 0xFFFF, pitch = format >> 16;
    const int bytes = code == 128 || code == 8 || code == 4 ? 2 : code == 16 ? 3 : code == 32 ? 4 : code == 2 ? 1 : 0;
    // Zero bytes per pixel stands for a format code not handled here, and a pitch below one row
    // would make rows overlap. In these cases nothing is drawn, the flag stays down and the next
    // attempt comes 40 ms later.
    if (w <= 0 || h <= 0 || bytes == 0 || pitch < static_cast<uint32_t>(w * bytes)) return;
    // The last row needs only its pixels: a picture at the bottom of a desktop-sized surface ends
    // at the surface's end.
    const uint32_t span = pitch * static_cast<uint32_t>(h - 1) + static_cast<uint32_t>(w * bytes);
    auto* out = static_cast<uint8_t*>(tmsim::dsp::view(dsp_, rd32(block_ + kBlockPreviewAddress), span));
    if (!out) return;
    const int sh = block_[49] == 1 ? 240 : 288;
    auto p = scenePicture(dsp_, previewFrame_++, 352, sh);
    burnOsd(p);
    for (int y = 0; y < h; ++y) {
      const int sy = y * sh / h;
      uint8_t* row = out + static_cast<size_t>(y) * pitch;
      for (int x = 0; x < w; ++x) {
        const int sx = x * 352 / w;
        const int Y = p.y[static_cast<size_t>(sy) * 352 + sx];
        const size_t ci = static_cast<size_t>(sy / 2) * p.chromaWidth() + sx / 2;
        const int U = p.u[ci], V = p.v[ci];
        if (code == 128) {
          // Even columns carry U and odd ones V, each followed by its own luma, which gives the
          // UYVY order.
          row[2 * x] = static_cast<uint8_t>(x % 2 ? V : U);
          row[2 * x + 1] = static_cast<uint8_t>(Y);
          continue;
        }
        // Expands luma 16..235 to full-range RGB. White, Y = 235 with neutral chroma, gives 1.164
        // * 219 = 254.9, which clip() truncates to 254.
        const double c = Y - 16, d = U - 128, e = V - 128;
        auto clip = [](double v) { return static_cast<uint32_t>(std::clamp(v, 0.0, 255.0)); };
        const uint32_t r = clip(1.164 * c + 1.596 * e), g = clip(1.164 * c - 0.392 * d - 0.813 * e),
                       b = clip(1.164 * c + 2.017 * d);
        uint32_t v = 0;
        switch (code) {
          // Packs 5, 6 and 5 bits: r = 255, g = 128, b = 0 becomes 31 << 11 | 32 << 5 = 0xFC00.
          case 8: v = (r >> 3) << 11 | (g >> 2) << 5 | b >> 3; break;
          case 4: v = (r >> 3) << 10 | (g >> 3) << 5 | b >> 3; break;
          case 2: v = (r >> 5) << 5 | (g >> 5) << 2 | b >> 6; break;
          default: v = r << 16 | g << 8 | b; break;
        }
        // Takes the low bytes of v, so on a little-endian host blue comes first: code 16 stores b,
        // g, r and code 32 adds a zero byte.
        std::memcpy(row + x * bytes, &v, static_cast<size_t>(bytes));
      }
    }
    {
      std::lock_guard lock(hooks().m);
      // Stored before the flag is raised, so whoever sees the flag finds a count that includes
      // this picture.
      hooks().previews[dsp_] = previewFrame_;
    }
    raise(sync_, 0);
  }

  // Draws the OSD text into a picture as the DSP shows it: ink takes the brightness as its luma.
  // CIF pictures get the 16-high glyphs at the line's place, smaller ones the small glyphs at half
  // of it. Date and time fields keep their room but are not drawn (the program has no digits).
  void burnOsd(mv::videoenc::Picture& p) const {
    bool on;
    uint8_t brightness;
    OsdLine lines[2];
    {
      std::lock_guard lock(hooks().m);
      auto it = hooks().overlay.find(dsp_);
      if (it == hooks().overlay.end() || !it->second.osdOn) return;
      on = it->second.osdOn;
      brightness = it->second.brightness;
      // The lines are copied so that the drawing below runs without the lock and cannot meet a
      // half-changed overlay.
      lines[0] = it->second.lines[0];
      lines[1] = it->second.lines[1];
    }
    if (!on) return;
    // Widths of the fields with tags 0 to 10, used just to move x on. The two tables differ in
    // entry 6 alone, 48 against 36.
    static constexpr int kFieldCif[11] = {32, 16, 24, 16, 16, 24, 48, 16, 32, 16, 16};
    static constexpr int kFieldQcif[11] = {32, 16, 24, 16, 16, 24, 36, 16, 32, 16, 16};
    const bool cif = p.width >= 352;
    auto draw = [&](const uint8_t* bits, int x0, int y0, int w, int h, int rowBytes) {
      for (int r = 0; r < h; ++r)
        for (int c = 0; c < w; ++c) {
          const int x = x0 + c, y = y0 + r;
          // Clipping goes pixel by pixel, so a glyph that crosses the picture's edge is drawn in
          // part.
          if (x < 0 || y < 0 || x >= p.width || y >= p.height) continue;
          // The top bit is the leftmost pixel: column 9 tests 0x40 in the row's second byte.
          if (bits[r * rowBytes + c / 8] & (0x80 >> (c % 8))) p.y[static_cast<size_t>(y) * p.width + x] = brightness;
        }
    };
    for (const OsdLine& l : lines) {
      int x = static_cast<int>(cif ? l.x : l.x / 2);
      const int y = static_cast<int>(cif ? l.y : l.y / 2);
      const size_t n = std::min<size_t>(cif ? l.cifCount : l.qcifCount, l.records.size());
      for (size_t k = 0; k < n; ++k) {
        const OsdRecord& r = l.records[k];
        // Each glyph record holds two sizes. The 24 bytes are 16 one-byte rows for 8 x 16, then 8
        // for 8 x 8; the 56 bytes of tag 12 are 32 for 16 x 16, then 24 for 12 x 12 at two bytes a
        // row.
        if (r.tag == 11 && r.glyphs.size() == 24) {
          cif ? draw(r.glyphs.data(), x, y, 8, 16, 1) : draw(r.glyphs.data() + 16, x, y, 8, 8, 1);
          x += 8;
        } else if (r.tag == 12 && r.glyphs.size() == 56) {
          cif ? draw(r.glyphs.data(), x, y, 16, 16, 2) : draw(r.glyphs.data() + 32, x, y, 12, 12, 2);
          x += cif ? 16 : 12;
        } else if (r.tag <= 10) {
          x += cif ? kFieldCif[r.tag] : kFieldQcif[r.tag];
        }
      }
    }
  }

  // Reads a 10-byte head (x, y and the two counts), then records of a tag byte plus 24, 56 or 0
  // glyph bytes within 1300 bytes. Tags 11, 12, 11 start at 0, 25 and 82. An unknown tag has no
  // known length, so parsing stops there and keeps the records read so far.
  static OsdLine parseLine(const uint8_t* at) {
    OsdLine l;
    l.x = rd32(at);
    l.y = rd32(at + 4);
    l.cifCount = at[8];
    l.qcifCount = at[9];
    const uint8_t* s = at + 10;
    // Both picture sizes draw from the start of the same record list, so the larger count decides
    // how much to read.
    const int n = std::max(l.cifCount, l.qcifCount);
    uint32_t pos = 0;
    for (int k = 0; k < n && pos < 1300; ++k) {
      OsdRecord r;
      r.tag = s[pos];
      const uint32_t size = r.tag == 11 ? 24 : r.tag == 12 ? 56 : r.tag <= 10 ? 0 : 0xFFFF;
      if (size == 0xFFFF || pos + 1 + size > 1300) break;
      r.glyphs.assign(s + pos + 1, s + pos + 1 + size);
      l.records.push_back(std::move(r));
      pos += 1 + size;
    }
    return l;
  }

  void overlay(const uint32_t (&m)[tmsim::kMessageWords]) {
    std::lock_guard lock(hooks().m);
    OverlayState& o = hooks().overlay[dsp_];
    switch (m[0]) {
      case 39: o.osdOn = m[1] != 0; o.osdDate = m[2]; o.osdTime = m[3]; o.osdDayOfWeek = m[4]; break;
      case 23:
        o.brightness = block_[136];
        o.displayMode = block_[137];
        o.lines[0] = parseLine(block_ + 140);
        // The first line starts at 140 and takes up to 10 + 1300 bytes, ending at 1450; the second
        // starts on the next word boundary, 1452.
        o.lines[1] = parseLine(block_ + 136 + 1316);
        break;
      case 40: o.logoMode = block_[2764]; o.logoKey = rd32(block_ + 2784); break;
      case 41: {
        o.logoOn = true;
        o.logoWidth = rd32(block_ + 2768);
        o.logoHeight = rd32(block_ + 2772);
        o.logoY = rd32(block_ + 2776);
        o.logoX = rd32(block_ + 2780);
        // Multiplied in 64 bits before the cap: 65536 x 65536 would wrap to 0 in 32 bits, and here
        // it yields the full buffer size.
        const uint32_t n = std::min<uint64_t>(uint64_t{o.logoWidth} * o.logoHeight * 2, kLogoBufferSize);
        const auto* logo = static_cast<const uint8_t*>(crt_.host(logoAddress_, kLogoBufferSize));
        o.logo.assign(logo, logo + n);
        break;
      }
      case 42: o.logoOn = false; break;
      // Two rows of four words from 2792 on; r = 1, k = 2 reads the word at 2816.
      case 44: for (int r = 0; r < 2; ++r) for (int k = 0; k < 4; ++k) o.masks[r][k] = rd32(block_ + 2792 + 16 * r + 4 * k); break;
      case 45: o.maskOn = true; break;
      case 46: o.maskOn = false; break;
      case 54: o.language = m[1]; break;
      case 55: {
        const auto* pic = static_cast<const uint8_t*>(tmsim::dsp::view(dsp_, m[1], 202752));
        // 202752 bytes are 352 x 288 pixels of two bytes. If the address cannot be viewed, the
        // earlier picture is kept.
        if (pic) o.defaultPicture.assign(pic, pic + 202752);
        break;
      }
      default: break;
    }
  }

  struct CodecFree {
    void operator()(audiocodec::AdpcmCodec* c) const { audiocodec::AdpcmCodecFree(c); }
  };

  Crt& crt_;
  std::stop_token stop_;
  int dsp_;
  uint32_t blockAddress_ = 0, logoAddress_ = 0, pictureAddress_ = 0, streamAddress_ = 0;
  uint8_t* block_ = nullptr;
  // Views into DSP memory that the program does not own; each is null until its command has bound
  // the area.
  uint8_t *sync_ = nullptr, *motionArea_ = nullptr, *video_ = nullptr, *preview_ = nullptr, *audio_ = nullptr;
  bool previewOn_ = false;
  int previewFrame_ = 0;
  Clock::time_point nextPreview_{};
  bool open_ = false, videoOn_ = false, audioOn_ = false, motionOn_ = false, forceKey_ = false;
  // Empty means the next video frame builds an encoder from the parameter block, which is how
  // changed settings take effect.
  std::unique_ptr<mv::videoenc::VideoEncoder> encoder_;
  std::unique_ptr<audiocodec::AdpcmCodec, CodecFree> adpcm_;
  int frame_ = 0;
  uint64_t sample_ = 0, audioStamp_ = 0;
  Clock::time_point nextVideo_{}, nextAudio_{}, nextMotion_{}, started_{};
  int64_t boardClock_ = 0;
};

}  // namespace

int32_t acknowledgementOf(uint32_t command) {
  for (const AckEntry& e : kAcks)
    if (e.command == command) return e.ack;
  return -1;
}

// Replaces a fault already set for the same DSP and command, along with what was left of its
// count.
void injectCommandFault(int dsp, uint32_t command, const CommandFault& fault) {
  std::lock_guard lock(hooks().m);
  hooks().faults[{dsp, command}] = fault;
}
void clearCommandFaults() {
  std::lock_guard lock(hooks().m);
  hooks().faults.clear();
}
void setMotionPattern(int dsp, std::vector<uint32_t> blocks) {
  std::lock_guard lock(hooks().m);
  hooks().motion[dsp] = std::move(blocks);
}
// Read once at the start of run(), so it has to be set before the DSP's program starts.
void setAnnouncedBlockSize(int dsp, uint32_t size) {
  std::lock_guard lock(hooks().m);
  hooks().blockSize[dsp] = size;
}
std::vector<uint32_t> commandsSeen(int dsp) {
  std::lock_guard lock(hooks().m);
  return hooks().seen[dsp];
}
// Running programs keep their own state: the OSD vanishes until the host sends its overlay
// commands again, and the next preview stores the program's running total, not 1.
void clearHooks() {
  std::lock_guard lock(hooks().m);
  hooks().faults.clear();
  hooks().motion.clear();
  hooks().blockSize.clear();
  hooks().seen.clear();
  hooks().overlay.clear();
  hooks().previews.clear();
}
int previewPicturesDrawn(int dsp) {
  std::lock_guard lock(hooks().m);
  return hooks().previews[dsp];
}
OverlayState overlayState(int dsp) {
  std::lock_guard lock(hooks().m);
  return hooks().overlay[dsp];
}

mv::videoenc::Picture scenePicture(int channel, int frame, int width, int height) {
  mv::videoenc::Picture p = mv::videoenc::makeTestPicture(width, height, frame);
  // One 8 x 8 mark per channel number (channel 0: one mark), on a dark strip.
  for (int y = 0; y < 16 && y < height; ++y)
    for (int x = 0; x < width && x < 16 * 12; ++x) p.y[static_cast<size_t>(y) * width + x] = 16;
  // Marks sit 16 pixels apart and are 8 wide: channel 2 gets columns 4..11, 20..27 and 36..43.
  // From channel 11 on the strip is full, so higher channels look alike.
  for (int k = 0; k <= channel && k < 12; ++k)
    for (int y = 4; y < 12 && y < height; ++y)
      for (int x = 4 + 16 * k; x < 12 + 16 * k && x < width; ++x) p.y[static_cast<size_t>(y) * width + x] = 235;
  return p;
}

void runCardProgram(Crt& crt, std::stop_token stop) { CardProgram(crt, std::move(stop)).run(); }

}  // namespace dspcore::card
