// Stream input in both modes: frames fed in any cut play the same pictures; the network stream
// player keeps audio and video on their stamps against the settable clock.
#include <gtest/gtest.h>
#include <testsupport/psnr.h>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <audiocodec/adpcm_codec.h>
#include <streamfmt/frame_writer.h>
#include <videoenc/test_picture.h>
#include <videoenc/video_encoder.h>
#include <win/clock.h>

#include "player_fixture.h"
#include "recording.h"
#include "stream_input.h"

using namespace qxplay;
using namespace qxplay::testing;

namespace {

constexpr LONG kPort = 9;

struct Shown {
  LONG type;
  LONG stamp;
  size_t hash;
  uint64_t tick;
};
std::mutex gLock;
std::vector<Shown> gShown;

void CALLBACK recordDecoded(LONG, char* buffer, LONG size, DEC_FRAME_INFO* info, LONG, LONG) {
  size_t n = info->type == QXPLAY_T_AUDIO16 ? kSoundBlockBytes : static_cast<size_t>(size);
  std::string_view bytes(buffer, n);
  std::lock_guard g(gLock);
  gShown.push_back({info->type, info->stamp, std::hash<std::string_view>{}(bytes), win::clock::tickMs()});
}

std::vector<Shown> shown(LONG type) {
  std::lock_guard g(gLock);
  std::vector<Shown> out;
  for (const Shown& s : gShown)
    if (s.type == type) out.push_back(s);
  return out;
}

// Encoded test pictures (the first a key frame) and ADPCM blocks with a tone per block, as the
// card's frame writer packs them. Stamps start at 1000, 40 ms apart; audio halfway between.
struct Material {
  std::vector<streamfmt::StreamFrame> video;
  std::vector<streamfmt::StreamFrame> audio;
  std::vector<std::vector<uint8_t>> sources;  // luma of each picture
  std::vector<size_t> pcmHash;                // what each audio block decodes to
};

Material makeMaterial(int pictures, int blocks, int keyEvery = 0) {
  Material m;
  streamfmt::FrameWriter writer;
  mv::videoenc::EncoderSettings settings;
  settings.keyInterval = keyEvery;
  mv::videoenc::VideoEncoder encoder(352, 288, settings);
  for (int i = 0; i < pictures; ++i) {
    mv::videoenc::Picture pic = mv::videoenc::makeTestPicture(352, 288, i);
    auto coded = encoder.encode(pic, i == 0);
    streamfmt::DspVideoFrame in;
    in.keyByte = coded.key ? 1 : 0;
    in.typeByte = coded.key ? 1 : 3;
    in.timeStamp = 1000 + 40 * i;
    in.payload = coded.payload;
    in.payloadLength = static_cast<uint32_t>(coded.payload.size());
    m.video.push_back(*writer.video(in));
    m.sources.push_back(pic.y);
  }
  audiocodec::AdpcmCodec* codec = nullptr;
  EXPECT_EQ(audiocodec::AdpcmCodecCreate(&codec, audiocodec::kModePcm16), 0);
  for (int b = 0; b < blocks; ++b) {
    int16_t samples[320];
    for (int s = 0; s < 320; ++s) samples[s] = static_cast<int16_t>(3000 * std::sin(s * 0.05 * (b + 1)));
    std::vector<uint8_t> block(168);
    EXPECT_EQ(audiocodec::AdpcmCodecEncode(codec, samples, block.data(), 320), 168);
    streamfmt::DspAudioFrame in;
    in.timeStamp = 1020 + 40 * b;
    in.payload = block;
    in.payloadLength = 168;
    m.audio.push_back(*writer.audio(in));
    int16_t decoded[320];
    EXPECT_EQ(audiocodec::AdpcmCodecDecode(nullptr, block.data(), decoded, 168), 320);
    m.pcmHash.push_back(std::hash<std::string_view>{}(std::string_view(reinterpret_cast<char*>(decoded), 640)));
  }
  audiocodec::AdpcmCodecFree(codec);
  return m;
}
const Material& material() {
  static const Material m = makeMaterial(5, 5);
  return m;
}

// Video and audio interleaved by stamp.
std::vector<uint8_t> streamBytes(const Material& m, bool withVideo = true, bool withAudio = true) {
  std::vector<uint8_t> out;
  size_t v = 0, a = 0;
  while ((withVideo && v < m.video.size()) || (withAudio && a < m.audio.size())) {
    bool takeVideo = withVideo && v < m.video.size() &&
                     (!withAudio || a >= m.audio.size() || m.video[v].header.timeStamp <= m.audio[a].header.timeStamp);
    (takeVideo ? m.video[v++] : m.audio[a++]).appendTo(out);
  }
  return out;
}

class StreamInput : public ::testing::Test {
 protected:
  void SetUp() override {
    resetLibrary();
    std::lock_guard g(gLock);
    gShown.clear();
  }
  void TearDown() override {
    QXPlay_StopSound();
    if (portOf(kPort).streamOpen) QXPlay_CloseStream(kPort);
    win::clock::useReal();
  }
  void openMode0(DWORD size = 25) {
    ASSERT_EQ(QXPlay_SetStreamOpenMode(kPort, 0), 1);
    ASSERT_EQ(QXPlay_OpenStream(kPort, nullptr, 0, size), 1);
    ASSERT_EQ(QXPlay_SetDecCallBack(kPort, recordDecoded), 1);
    ASSERT_EQ(QXPlay_Play(kPort, nullptr), 1);
  }
  // A fresh mode-0 stream with nothing shown yet.
  void reopenMode0() {
    if (portOf(kPort).streamOpen) QXPlay_CloseStream(kPort);
    {
      std::lock_guard g(gLock);
      gShown.clear();
    }
    openMode0();
  }
  // Feeds bytes in pieces whose sizes come from cut, as a careful caller does: a refused piece is
  // fed again together with the next one. Every byte must be taken in the end.
  void feed(const std::vector<uint8_t>& bytes, const std::function<size_t()>& cut) {
    std::vector<uint8_t> pending;
    for (size_t at = 0; at < bytes.size();) {
      size_t n = std::min(cut(), bytes.size() - at);
      pending.insert(pending.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at),
                     bytes.begin() + static_cast<std::ptrdiff_t>(at + n));
      at += n;
      if (QXPlay_InputData(kPort, pending.data(), static_cast<DWORD>(pending.size())) != 0) pending.clear();
      ASSERT_LT(pending.size(), 4096u) << "refused again and again at " << at;
    }
    ASSERT_TRUE(pending.empty()) << "the last bytes were refused";
  }
};

// Frame by frame, byte by byte, in random cuts and behind garbage: the same decoded pictures.
TEST_F(StreamInput, AnyCutOfTheInputPlaysTheSamePictures) {
  const Material& m = material();
  const std::vector<uint8_t> bytes = streamBytes(m, true, false);
  openMode0();
  for (const auto& f : m.video) {
    auto b = f.bytes();
    ASSERT_EQ(QXPlay_InputData(kPort, b.data(), static_cast<DWORD>(b.size())), 1);
  }
  const std::vector<Shown> expected = shown(QXPLAY_T_YV12);
  ASSERT_EQ(expected.size(), m.video.size());
  EXPECT_GT(testsupport::psnr(portOf(kPort).picture, m.sources.back().data(), m.sources.back().size()), 30.0) << "the last picture is the source's";
  for (size_t i = 0; i < m.video.size(); ++i) EXPECT_EQ(expected[i].stamp, static_cast<LONG>(m.video[i].header.timeStamp));

  std::mt19937 rng(7);
  struct Case {
    const char* name;
    std::vector<uint8_t> prefix;
    std::function<size_t()> cut;
  };
  const Case cases[] = {
      {"byte at a time", {}, [] { return size_t{1}; }},
      {"random chunks", {}, [&] { return std::uniform_int_distribution<size_t>(1, 5000)(rng); }},
      {"garbage first, one call", {1, 2, 0, 0, 1, 7, 0, 0, 0, 9}, [] { return size_t{1} << 30; }},
      {"garbage first, small cuts", {0, 0, 1, 0, 0, 0, 1, 0x88, 0xff}, [] { return size_t{3}; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    reopenMode0();
    std::vector<uint8_t> input = c.prefix;
    input.insert(input.end(), bytes.begin(), bytes.end());
    feed(input, c.cut);
    std::vector<Shown> got = shown(QXPLAY_T_YV12);
    ASSERT_EQ(got.size(), expected.size());
    for (size_t i = 0; i < got.size(); ++i) EXPECT_EQ(got[i].hash, expected[i].hash) << i;
  }
}

std::mutex gIndexGuard;
std::condition_variable gIndexCv;
bool gIndexDone = false;
void CALLBACK indexDone(LONG, DWORD_PTR) {
  std::lock_guard lock(gIndexGuard);
  gIndexDone = true;
  gIndexCv.notify_all();
}

// The frames written to a file and stepped through on a file port decode to the same pictures,
// in the same order, as the same bytes fed to a stream byte by byte or in random cuts.
TEST_F(StreamInput, StreamInputPlaysTheSamePicturesAsTheFile) {
  constexpr LONG kFilePort = 3;
  const Material m = makeMaterial(12, 0, 5);  // keys at 0, 5 and 10
  const std::vector<uint8_t> bytes = streamBytes(m, true, false);
  const std::filesystem::path path =
      std::filesystem::temp_directory_path() / ("qxplay_stream_vs_file_" + std::to_string(::getpid()) + ".mp4");
  writeFile(path.string(), bytes);

  win::clock::useManual(100000, 0);
  {
    std::lock_guard lock(gIndexGuard);
    gIndexDone = false;
  }
  ASSERT_EQ(QXPlay_SetFileRefCallBack(kFilePort, indexDone, 0), 1);
  ASSERT_EQ(QXPlay_OpenFile(kFilePort, const_cast<char*>(path.string().c_str())), 1);
  {
    std::unique_lock lock(gIndexGuard);
    ASSERT_TRUE(gIndexCv.wait_for(lock, std::chrono::seconds(20), [] { return gIndexDone; }));
  }
  ASSERT_EQ(QXPlay_GetFileTotalFrames(kFilePort), static_cast<DWORD>(m.video.size()));
  ASSERT_EQ(QXPlay_Play(kFilePort, nullptr), 1);
  ASSERT_EQ(QXPlay_Pause(kFilePort, 1), 1);
  ASSERT_EQ(QXPlay_SetCurrentFrameNum(kFilePort, 0), 1);
  ASSERT_EQ(QXPlay_SetDecCallBack(kFilePort, recordDecoded), 1);
  {
    std::lock_guard g(gLock);
    gShown.clear();
  }
  // Steps until the file end stops the port (bounded).
  for (size_t i = 0; i < m.video.size() + 2 && portOf(kFilePort).playState == kPaused; ++i) QXPlay_OneByOne(kFilePort);
  const std::vector<Shown> fromFile = shown(QXPLAY_T_YV12);
  QXPlay_CloseFile(kFilePort);
  std::filesystem::remove(path);
  ASSERT_EQ(fromFile.size(), m.video.size());
  for (size_t i = 0; i < fromFile.size(); ++i)
    EXPECT_EQ(fromFile[i].stamp, static_cast<LONG>(m.video[i].header.timeStamp)) << i;

  std::mt19937 rng(5);
  struct Case {
    const char* name;
    std::function<size_t()> cut;
  };
  const Case cases[] = {
      {"byte at a time", [] { return size_t{1}; }},
      {"random chunks", [&] { return std::uniform_int_distribution<size_t>(1, 4000)(rng); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    reopenMode0();
    feed(bytes, c.cut);
    const std::vector<Shown> fromStream = shown(QXPLAY_T_YV12);
    ASSERT_EQ(fromStream.size(), fromFile.size());
    for (size_t i = 0; i < fromStream.size(); ++i) {
      EXPECT_EQ(fromStream[i].hash, fromFile[i].hash) << i;
      EXPECT_EQ(fromStream[i].stamp, fromFile[i].stamp) << i;
    }
  }
}

// Frames lost before the first key frame and in the middle: playing starts at the key frame and
// goes on past the hole.
TEST_F(StreamInput, LostFramesDoNotStopPlaying) {
  const Material m = makeMaterial(6, 0, 3);  // keys at 0 and 3
  openMode0();
  const size_t order[] = {1, 2, 3, 5};        // 0 and 4 lost
  for (size_t i : order) {
    auto b = m.video[i].bytes();
    QXPlay_InputData(kPort, b.data(), static_cast<DWORD>(b.size()));
    if (i < 3) EXPECT_EQ(portOf(kPort).needKeyFrame, 1) << "still waiting for a key frame";
  }
  std::vector<Shown> got = shown(QXPLAY_T_YV12);
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].stamp, static_cast<LONG>(m.video[3].header.timeStamp));
  EXPECT_EQ(got[1].stamp, static_cast<LONG>(m.video[5].header.timeStamp));
}

// Audio alone plays every block as the codec decodes it; audio beside video keeps its order.
TEST_F(StreamInput, AudioOnlyAndMixedStreams) {
  const Material& m = material();
  ASSERT_EQ(QXPlay_PlaySound(kPort), 1);
  for (bool withVideo : {false, true}) {
    SCOPED_TRACE(withVideo ? "mixed" : "audio only");
    reopenMode0();
    std::mt19937 rng(3);
    feed(streamBytes(m, withVideo, true), [&] { return std::uniform_int_distribution<size_t>(1, 700)(rng); });
    std::vector<Shown> audio = shown(QXPLAY_T_AUDIO16);
    ASSERT_EQ(audio.size(), m.audio.size());
    for (size_t i = 0; i < audio.size(); ++i) {
      EXPECT_EQ(audio[i].hash, m.pcmHash[i]) << i;
      EXPECT_EQ(audio[i].stamp, static_cast<LONG>(m.audio[i].header.timeStamp));
    }
    EXPECT_EQ(shown(QXPLAY_T_YV12).size(), withVideo ? m.video.size() : 0u);
  }
}

TEST_F(StreamInput, Mode0RefusalsAndResynchronisation) {
  const Material& m = material();
  ASSERT_EQ(QXPlay_SetStreamOpenMode(kPort, 0), 1);
  ASSERT_EQ(QXPlay_OpenStream(kPort, nullptr, 0, 1), 1);
  EXPECT_EQ(streamBufferSize(kPort), 2 * kStreamFrameBytes) << "size 1 keeps the default";
  auto key = m.video[0].bytes();
  EXPECT_EQ(QXPlay_InputData(kPort, key.data(), static_cast<DWORD>(key.size())), 0);
  EXPECT_EQ(QXPlay_GetLastError(kPort), kNotAllowed) << "not playing yet";
  EXPECT_EQ(QXPlay_GetSourceBufferRemain(kPort), 0u);
  EXPECT_EQ(QXPlay_GetLastError(kPort), kNotAllowed);
  EXPECT_EQ(QXPlay_InputData(kPort, nullptr, 5), 0);
  EXPECT_EQ(QXPlay_GetLastError(kPort), kBadParameter);
  QXPlay_CloseStream(kPort);
  EXPECT_EQ(QXPlay_InputData(kPort, key.data(), 16), 0);
  EXPECT_EQ(QXPlay_GetLastError(kPort), kNoStream);
  openMode0(25);
  EXPECT_EQ(streamBufferSize(kPort), 25 * kStreamFrameBytes);

  // A frame of unknown kind is refused and leaves nothing behind: the next frame plays.
  streamfmt::StreamFrame odd = m.video[0];
  odd.header.flags = (odd.header.flags & ~streamfmt::kFlagKindMask) | 5;
  auto oddBytes = odd.bytes();
  EXPECT_EQ(QXPlay_InputData(kPort, oddBytes.data(), static_cast<DWORD>(oddBytes.size())), 0);
  EXPECT_EQ(portOf(kPort).videoBytes, 0);
  EXPECT_EQ(QXPlay_InputData(kPort, key.data(), static_cast<DWORD>(key.size())), 1);
  EXPECT_EQ(shown(QXPLAY_T_YV12).size(), 1u);
  EXPECT_EQ(QXPlay_ResetSourceBuffer(kPort), 1);

  // Bytes without a sync word where a header belongs empty the buffer; the next frame plays.
  std::vector<uint8_t> junk(40, 0x55);
  EXPECT_EQ(QXPlay_InputData(kPort, junk.data(), static_cast<DWORD>(junk.size())), 0);
  EXPECT_EQ(sideOf(kPort).syncFound, 0);
  EXPECT_EQ(QXPlay_InputData(kPort, key.data(), static_cast<DWORD>(key.size())), 1);
  EXPECT_EQ(shown(QXPLAY_T_YV12).size(), 2u);

  // More than ten pictures waiting is dropped and resynchronises.
  std::vector<uint8_t> big(kStreamFrameBytes * 10, 0);
  std::memcpy(big.data(), key.data(), 16);
  EXPECT_EQ(QXPlay_InputData(kPort, big.data(), static_cast<DWORD>(big.size())), 0);
  EXPECT_EQ(portOf(kPort).videoBytes, 0);
  EXPECT_EQ(QXPlay_InputData(kPort, key.data(), static_cast<DWORD>(key.size())), 1);
  EXPECT_EQ(shown(QXPLAY_T_YV12).size(), 3u);
}

// The first call after an open or a resynchronisation: what is refused, what is accepted, and
// that a refused call leaves nothing behind for the same bytes fed again.
TEST_F(StreamInput, FirstCallSyncSearch) {
  const Material& m = material();
  const auto key = m.video[0].bytes();
  const auto audio = m.audio[0].bytes();
  ASSERT_EQ(audio.size(), 184u);
  auto concat = [](std::initializer_list<std::vector<uint8_t>> parts) {
    std::vector<uint8_t> out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
  };
  const std::vector<uint8_t> noSync(40, 0x55);
  struct Case {
    const char* name;
    std::vector<uint8_t> first;
    BOOL result;
  } cases[] = {
      {"15 bytes beginning with the sync word", std::vector<uint8_t>(key.begin(), key.begin() + 15), 0},
      {"40 bytes without a sync word", noSync, 0},
      {"16 bytes without the sync word first", std::vector<uint8_t>(key.begin() + 1, key.begin() + 17), 0},
      {"an audio frame, then more than a header without a sync word", concat({audio, noSync}), 0},
      {"16 bytes beginning with the sync word", std::vector<uint8_t>(key.begin(), key.begin() + 16), 1},
      {"two audio frames, then a video frame", concat({audio, audio, key}), 1},
      {"bytes before the first frame", concat({{1, 2, 3, 0, 0, 1}, key}), 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    reopenMode0();
    std::vector<uint8_t> first = c.first;
    EXPECT_EQ(QXPlay_InputData(kPort, first.data(), static_cast<DWORD>(first.size())), c.result);
    EXPECT_EQ(sideOf(kPort).syncFound, c.result);
    if (c.result == 0) {
      EXPECT_EQ(portOf(kPort).videoBytes, 0) << "a refused call keeps nothing";
      // The caller feeds the bytes again, now with the whole frame behind them when they were its
      // beginning; only the frame plays, once.
      std::vector<uint8_t> again = key;
      ASSERT_EQ(QXPlay_InputData(kPort, again.data(), static_cast<DWORD>(again.size())), 1);
    } else if (first.size() == 16) {
      std::vector<uint8_t> rest(key.begin() + 16, key.end());
      ASSERT_EQ(QXPlay_InputData(kPort, rest.data(), static_cast<DWORD>(rest.size())), 1);
    }
    EXPECT_EQ(shown(QXPLAY_T_YV12).size(), 1u);
  }
}

class NetStream : public StreamInput {
 protected:
  void openMode1(DWORD size = 409600) {
    ASSERT_EQ(QXPlay_SetStreamOpenMode(kPort, 1), 1);
    ASSERT_EQ(QXPlay_OpenStream(kPort, nullptr, 0, size), 1);
    ASSERT_EQ(QXPlay_SetDecCallBack(kPort, recordDecoded), 1);
  }
  // Waits (bounded) until pred holds.
  static bool eventually(const std::function<bool()>& pred) {
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!pred()) {
      if (std::chrono::steady_clock::now() > until) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
  }
};

TEST_F(NetStream, RingsAndSplitter) {
  struct Sizes {
    DWORD open;
    uint32_t video, audio;
  };
  for (Sizes s : {Sizes{409600, 1638400, 131072}, Sizes{3276800, 3276800, 262144}}) {
    openMode1(s.open);
    EXPECT_EQ(portOf(kPort).netPlayer.videoRingCapacity(), s.video);
    EXPECT_EQ(portOf(kPort).netPlayer.audioRingCapacity(), s.audio);
    QXPlay_CloseStream(kPort);
  }
  openMode1();
  const Material& m = material();
  auto frame = m.audio[0].bytes();
  // The first call must hold a sync word: short calls and a header's bytes without one are
  // refused (the caller may feed them again), longer bytes without one are dropped.
  std::vector<uint8_t> noSync(100, 0x42);
  struct First {
    const char* name;
    std::vector<uint8_t> bytes;
    BOOL result;
  } firsts[] = {
      {"fewer than a header", std::vector<uint8_t>(frame.begin(), frame.begin() + 15), 0},
      {"a header's bytes without the sync", std::vector<uint8_t>(noSync.begin(), noSync.begin() + 16), 0},
      {"longer, without the sync", noSync, 1},
  };
  for (const First& f : firsts) {
    EXPECT_EQ(QXPlay_InputData(kPort, const_cast<uint8_t*>(f.bytes.data()), static_cast<DWORD>(f.bytes.size())), f.result)
        << f.name;
    EXPECT_EQ(sideOf(kPort).syncFound.load(), 0) << f.name;
    EXPECT_EQ(QXPlay_GetSourceBufferRemain(kPort), 0u) << f.name;
  }
  // A whole header is taken; the frame's payload follows in later calls.
  EXPECT_EQ(QXPlay_InputData(kPort, frame.data(), 16), 1);
  EXPECT_EQ(sideOf(kPort).syncFound.load(), 1);
  EXPECT_EQ(QXPlay_InputData(kPort, frame.data() + 16, static_cast<DWORD>(frame.size() - 16)), 1);
  EXPECT_EQ(QXPlay_GetSourceBufferRemain(kPort), frame.size());

  // Later, garbage and a sync cut between calls: 00 00 | 01 89.
  std::vector<uint8_t> lead = {0x11, 0x00, 0x00};
  lead.insert(lead.end(), frame.begin(), frame.begin() + 2);
  EXPECT_EQ(QXPlay_InputData(kPort, lead.data(), static_cast<DWORD>(lead.size())), 1);
  EXPECT_EQ(QXPlay_InputData(kPort, frame.data() + 2, 7), 1);
  EXPECT_EQ(QXPlay_InputData(kPort, frame.data() + 9, 9), 1);
  EXPECT_EQ(QXPlay_GetSourceBufferRemain(kPort), frame.size() + 18u) << "the header and the first two payload bytes";
  EXPECT_EQ(QXPlay_InputData(kPort, frame.data() + 18, static_cast<DWORD>(frame.size() - 18)), 1);
  EXPECT_EQ(QXPlay_GetSourceBufferRemain(kPort), 2 * frame.size());

  // Rings full: nothing is taken and the same bytes can come again.
  auto key = m.video[0].bytes();
  DWORD taken = 0;
  while (QXPlay_InputData(kPort, key.data(), static_cast<DWORD>(key.size())) == 1) taken += key.size();
  EXPECT_EQ(QXPlay_GetSourceBufferRemain(kPort), taken + 2 * frame.size());
  EXPECT_GT(taken + key.size(), 1638400u);
  EXPECT_EQ(QXPlay_ResetSourceBufFlag(kPort), 1);
  EXPECT_EQ(QXPlay_GetSourceBufferRemain(kPort), 0u);
  EXPECT_EQ(QXPlay_InputData(kPort, key.data(), static_cast<DWORD>(key.size())), 1);
}

// Audio and video leave the player on their stamps: nothing before its time on the settable
// clock, everything due once the clock has passed it, pictures the same as mode 0 decodes.
TEST_F(NetStream, AudioAndVideoKeepInStepWithTheClock) {
  const Material& m = material();
  win::clock::useManual(50000, 0);
  ASSERT_EQ(QXPlay_PlaySound(kPort), 1);
  openMode1();
  // A non-key frame first is dropped; so is audio older than the key frame.
  streamfmt::StreamFrame early = m.video[1];
  early.header.timeStamp = 900;
  early.header.frameType = 3;
  std::vector<uint8_t> bytes = early.bytes();
  auto rest = streamBytes(m);
  bytes.insert(bytes.end(), rest.begin(), rest.end());
  std::mt19937 rng(11);
  feed(bytes, [&] { return std::uniform_int_distribution<size_t>(1, 3000)(rng); });
  EXPECT_EQ(QXPlay_GetSourceBufferRemain(kPort), bytes.size()) << "nothing leaves before play";

  const uint64_t start = win::clock::tickMs();
  ASSERT_EQ(QXPlay_Play(kPort, nullptr), 1);
  ASSERT_TRUE(eventually([] { return shown(QXPLAY_T_YV12).size() == 1; }));
  for (uint64_t elapsed = 0; elapsed <= 200; elapsed += 10) {
    // Everything stamped up to elapsed + 5 ms past the key frame is due by now.
    size_t videoDue = 0, audioDue = 0;
    for (const auto& f : m.video) videoDue += f.header.timeStamp - 1000 <= elapsed + 5;
    for (const auto& f : m.audio) audioDue += f.header.timeStamp - 1000 <= elapsed + 5;
    ASSERT_TRUE(eventually([&] {
      return shown(QXPLAY_T_YV12).size() >= videoDue && shown(QXPLAY_T_AUDIO16).size() >= audioDue;
    })) << elapsed;
    win::clock::advance(10);
  }
  std::vector<Shown> video = shown(QXPLAY_T_YV12);
  std::vector<Shown> audio = shown(QXPLAY_T_AUDIO16);
  ASSERT_EQ(video.size(), m.video.size());
  ASSERT_EQ(audio.size(), m.audio.size());
  for (const Shown& s : video) EXPECT_GE(s.tick - start + 5, static_cast<uint64_t>(s.stamp - 1000)) << s.stamp;
  for (const Shown& s : audio) EXPECT_GE(s.tick - start + 5, static_cast<uint64_t>(s.stamp - 1000)) << s.stamp;
  for (size_t i = 0; i < audio.size(); ++i) EXPECT_EQ(audio[i].hash, m.pcmHash[i]) << i;

  // The same pictures as the caller's-thread mode decodes.
  std::vector<size_t> hashes;
  for (const Shown& s : video) hashes.push_back(s.hash);
  reopenMode0();
  feed(streamBytes(m, true, false), [] { return size_t{1} << 30; });
  std::vector<Shown> direct = shown(QXPLAY_T_YV12);
  ASSERT_EQ(direct.size(), hashes.size());
  for (size_t i = 0; i < hashes.size(); ++i) EXPECT_EQ(direct[i].hash, hashes[i]) << i;
}

// A gap in the stamps is waited for two seconds at most; a single step shows the next picture
// at once and plays no sound.
TEST_F(NetStream, GapsAreCappedAndStepsShowOnePicture) {
  const Material& m = material();
  win::clock::useManual(80000, 0);
  ASSERT_EQ(QXPlay_PlaySound(kPort), 1);
  openMode1();
  std::vector<uint8_t> bytes;
  m.video[0].appendTo(bytes);
  streamfmt::StreamFrame late = m.video[1];
  late.header.timeStamp = 4000;  // three seconds on
  late.appendTo(bytes);
  feed(bytes, [] { return size_t{1} << 30; });
  const uint64_t start = win::clock::tickMs();
  ASSERT_EQ(QXPlay_Play(kPort, nullptr), 1);
  ASSERT_TRUE(eventually([] { return shown(QXPLAY_T_YV12).size() == 1; }));
  win::clock::advance(1995);
  ASSERT_TRUE(eventually([] { return shown(QXPLAY_T_YV12).size() == 2; }));
  EXPECT_EQ(shown(QXPLAY_T_YV12)[1].tick - start, 1995u) << "two seconds less the 5 ms margin";

  ASSERT_EQ(QXPlay_Pause(kPort, 1), 1);
  bytes.clear();
  const uint32_t stamps[] = {9000, 9000, 9040};  // video, audio, video: far ahead of the clock
  streamfmt::StreamFrame frames[] = {m.video[2], m.audio[0], m.video[3]};
  for (int i = 0; i < 3; ++i) {
    frames[i].header.timeStamp = stamps[i];
    frames[i].appendTo(bytes);
  }
  feed(bytes, [] { return size_t{1} << 30; });
  for (size_t n : {3u, 4u}) {
    ASSERT_EQ(QXPlay_OneByOne(kPort), 1);
    ASSERT_TRUE(eventually([n] { return shown(QXPLAY_T_YV12).size() >= n; }));
  }
  EXPECT_EQ(shown(QXPLAY_T_YV12)[2].stamp, 9000) << "a step does not wait for the stamp";
  EXPECT_EQ(shown(QXPLAY_T_YV12)[3].stamp, 9040);
  EXPECT_TRUE(shown(QXPLAY_T_AUDIO16).empty()) << "steps play no sound";

  const float expected[] = {0.5f, 0.25f, 0.25f};
  for (float e : expected) {
    EXPECT_EQ(QXPlay_Fast(kPort), 1);
    EXPECT_EQ(portOf(kPort).netPlayer.speed(), e);
  }
  for (int i = 0; i < 5; ++i) EXPECT_EQ(QXPlay_Slow(kPort), 1);
  EXPECT_EQ(portOf(kPort).netPlayer.speed(), 4.0f) << "4.0 is the slowest";
}

// The stream closed or restarted from the player thread's own picture callback.
std::atomic<int> gCallKind{0};  // 1 close, 2 restart
std::atomic<bool> gCallReturned{false};
std::atomic<BOOL> gCallResult{-1};
void CALLBACK callOnFirstPicture(LONG port, char* buffer, LONG size, DEC_FRAME_INFO* info, LONG total, LONG played) {
  recordDecoded(port, buffer, size, info, total, played);
  if (info->type != QXPLAY_T_YV12) return;
  switch (gCallKind.exchange(0)) {
    case 1: gCallResult = QXPlay_CloseStream(port); break;
    case 2: gCallResult = QXPlay_ResetSourceBufFlag(port); break;
    default: return;
  }
  gCallReturned = true;
}

TEST_F(NetStream, CloseAndRestartFromThePictureCallbackReturn) {
  const Material& m = material();
  for (int kind : {1, 2}) {
    SCOPED_TRACE(kind == 1 ? "CloseStream" : "ResetSourceBufFlag");
    gCallReturned = false;
    gCallKind = kind;
    openMode1();
    ASSERT_EQ(QXPlay_SetDecCallBack(kPort, callOnFirstPicture), 1);
    feed(streamBytes(m), [] { return size_t{1} << 30; });
    ASSERT_EQ(QXPlay_Play(kPort, nullptr), 1);
    ASSERT_TRUE(eventually([] { return gCallReturned.load(); })) << "the call never returned";
    EXPECT_EQ(gCallResult.load(), 1);
    if (kind == 1) {
      EXPECT_EQ(portOf(kPort).streamOpen, 0u);
      continue;
    }
    // Restarted with empty rings, the player plays what comes next.
    const size_t before = shown(QXPLAY_T_YV12).size();
    feed(streamBytes(m), [] { return size_t{1} << 30; });
    EXPECT_TRUE(eventually([&] { return shown(QXPLAY_T_YV12).size() > before; }));
    QXPlay_CloseStream(kPort);
  }
}

}  // namespace
